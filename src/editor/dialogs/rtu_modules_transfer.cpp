/*
 * Connects the module window to the transfer object that runs the exchange with a module. Window
 * commands are forwarded to that object, and it calls back through its host interface to refill
 * fields and grids, show messages and progress, and ask questions. Both sides work on the same
 * module data, the window's FData. InitTransfer has to run before the other forwarding methods;
 * ConfigureTransfer alone tolerates a transfer that does not exist yet.
 */
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

#include "comm/rtu_transfer.h"
#include "editor/dialogs/rtu_modules.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ui_services.h"

namespace qor {

// The exchange with a module over the IEC link: the transfer and what it asks of the window.
struct TRTUModules::TTransfer : TRTUTransferHost {
  explicit TTransfer(TRTUModules& Owner) : Form(Owner), Transfer(Owner.FData, *this) {}

  char DecimalSeparator() const override { return Form.DecimalSeparator; }
  void CommonToControls() override { Form.CommonToControls(); }
  void GridsFilled() override {
    // What the module holds replaces what was typed.
    Form.ForgetRefusedCells();
    Form.RefreshGrids();
    Form.UpdateAnalogColumns();
  }
  void UpdateDoubleInputs() override { Form.UpdateDoubleInputs(); }
  void SetMessage(const std::string& Text) override { Form.SetMessage(Text); }
  void SetProgress(int Percent) override { Form.RTUProgressBar->setValue(Percent); }
  bool Confirm(const std::string& Question) override {
    // Any answer other than Yes, including a closed box, counts as a refusal.
    return ShowMessageBox(&Form, Question, "Confirm", mb::MB_ICONQUESTION | mb::MB_YESNO) ==
           mb::IDYES;
  }

  // The hidden controller field before each command.
  TRTUTransfer& Use() {
    // The field is read anew at each command, so a number edited since the last one takes effect.
    // Interrupt and CommonArrived bypass this and leave the transfer's controller text as it was.
    Transfer.SetControllerText(QStringToAnsi(Form.EditContrNr->text()));
    return Transfer;
  }

  // Declared before Transfer so that the reference is bound before Transfer's constructor receives
  // this object as its host.
  TRTUModules& Form;
  TRTUTransfer Transfer;
};

// Defined here because the header only forward-declares TTransfer, and delete needs the complete
// type.
void TRTUModules::TTransferDeleter::operator()(TTransfer* Transfer) const {
  delete Transfer;
}

void TRTUModules::InitTransfer() {
  FTransfer.reset(new TTransfer(*this));
  // The field shows whether some controller record has its number.
  connect(EditContrNr, &QLineEdit::textEdited, this, [this] {
    // textEdited fires for the user's typing but not for setText, so a number set by code leaves
    // the colour unchanged.
    QPalette palette = EditContrNr->palette();
    palette.setColor(QPalette::Base, FTransfer->Use().ControllerKnown() ? Qt::white : Qt::red);
    EditContrNr->setPalette(palette);
  });
  auto* load = new QPushButton(QStringLiteral("Load to controller"), PanelContrNr);
  load->setObjectName(QStringLiteral("Button8"));
  connect(load, &QPushButton::clicked, this, [this] {
    EndGridEdits();
    FTransfer->Use().StartCommonWrite(true);
  });
  auto* reset = new QPushButton(QStringLiteral("Reset + Clear"), PanelContrNr);
  reset->setObjectName(QStringLiteral("Button7"));
  connect(reset, &QPushButton::clicked, this, [this] {
    EndGridEdits();
    SendCommand(2);
  });
  // An explicitly hidden child stays hidden when its parent is shown, so these two buttons need
  // their own show call.
  load->hide();
  reset->hide();
}

void TRTUModules::ClearWriteSequence() {
  FTransfer->Transfer.Shown();
}

void TRTUModules::ConfigureTransfer() {
  if (FTransfer) FTransfer->Transfer.ConfigureModule();
}

void TRTUModules::StartRead() {
  FTransfer->Use().StartRead();
}
void TRTUModules::StartWrite() {
  FTransfer->Use().WriteCommand();
}
void TRTUModules::Interrupt() {
  FTransfer->Transfer.Interrupt();
}
void TRTUModules::SendCommand(int Code) {
  FTransfer->Use().SendCommand(Code);
}
void TRTUModules::Timer1Timer() {
  FTransfer->Use().Tick();
}
void TRTUModules::CommonArrived() {
  FTransfer->Transfer.CommonArrived();
}

}  // namespace qor
