/*
 * Runs two dialogs that each edit part of one port: the modem chat with its check period and DTR
 * option, and the SMS number with its daily limit and permissions. Each builds its widgets once,
 * loads them from FPort in showEvent and writes them back in OKClick, so the port has to be set
 * before the dialog is shown. OKClick collects the refused entries, asks the user to confirm them
 * and only then changes the port and marks the setup data as modified.
 */
#include "editor/dialogs/modem_port_dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document/editor_document.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/file_io.h"
#include "foundation/text_utils.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// A chat script is a few lines: anything larger, or no regular file, is not one.
constexpr std::uint64_t kMaxChatFileSize = 1024 * 1024;

// The port whose DTR line can power the modem.
constexpr int kDtrPortIndex = 1;

// Stops anything but digits from being typed, yet lets empty text and numbers of any length
// through; the range is left to the field guard. Parent owns the validator.
QValidator* DigitsOnly(QObject* Parent) {
  return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Parent);
}

// The check period is a signed 32-bit count of seconds; the daily SMS count one 16-bit word in
// the configuration file.
constexpr long long kLongestCheckPeriod = 0x7FFFFFFF;
// In decimal the two limits are 2147483647 and 65535.
constexpr long long kMostDailySms = 0xFFFF;

// The SMS number the device dials and the configuration files carry: digits, a leading "+"
// allowed; empty for none.
std::string WhyNoSmsNumber(const std::string& Text) {
  // Leaving here also keeps Text.front() below from being called on an empty string, which is
  // undefined.
  if (Text.empty()) return {};
  const std::string_view digits = std::string_view(Text).substr(Text.front() == '+' ? 1 : 0);
  // all_of is true for an empty range, so the test for emptiness is what refuses a lone "+".
  // "+123" is checked as "123" and passes; "12 3" and "12+3" do not.
  const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                 [](char C) { return C >= '0' && C <= '9'; });
  return ok ? std::string() : "is no phone number (digits, a leading + allowed)";
}

// "Port <n>" of the port the dialog edits.
std::string PortItem(const Port& Prt) {
  // Index counts from 0, so index 0 reads "Port 1".
  return fmt::format("Port {}", Prt.Index + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chat file

TChatFileDialog::TChatFileDialog(TEditorDocument& Document, QWidget* Parent)
    : TChatFileForm(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("ChatFileForm"));
  setWindowTitle(QStringLiteral("Modem Settings"));
  setSizeGripEnabled(true);
  // Kept in a member so that it can be replaced. The handler of the Open button takes an empty
  // function as no choice.
  FChooser = [](QWidget* Owner) { return QFileDialog::getOpenFileName(Owner); };

  auto* top = new QHBoxLayout;
  FOpen = new QPushButton(QStringLiteral("Open"), this);
  FOpen->setObjectName(QStringLiteral("Button1"));
  FOK = new QPushButton(QStringLiteral("OK"), this);
  FOK->setObjectName(QStringLiteral("Button2"));
  FDtr = new QCheckBox(QStringLiteral("Use DTR as power signal"), this);
  FDtr->setObjectName(QStringLiteral("CheckBoxDTR"));
  auto* periodLabel = new QLabel(QStringLiteral("Connection check period:"), this);
  FPeriod = new QLineEdit(this);
  FPeriod->setObjectName(QStringLiteral("Edit1"));
  FPeriod->setValidator(DigitsOnly(FPeriod));
  // Wide enough for the longest period it takes, whatever the window's width.
  FPeriod->setMinimumWidth(
      FPeriod->fontMetrics().horizontalAdvance(QString::number(kLongestCheckPeriod)) + 16);
  periodLabel->setBuddy(FPeriod);
  // The validator alone would let 2147483648 through, as it is all digits; this check refuses it.
  FFields.Add(FPeriod, "connection check period", checks::WholeNumber(0, kLongestCheckPeriod));
  top->addWidget(FOpen);
  top->addWidget(FOK);
  top->addWidget(FDtr);
  top->addStretch(1);
  top->addWidget(periodLabel);
  top->addWidget(FPeriod);

  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("Memo1"));
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(FMemo, 1);
  resize(560, 400);

  connect(FOpen, &QPushButton::clicked, this, [this] {
    const QString name = FChooser ? FChooser(this) : QString();
    if (!name.isEmpty()) OpenChatFile(name);
  });
  connect(FOK, &QPushButton::clicked, this, &TChatFileDialog::OKClick);
  // Also fires for setPlainText, so a script from the port or a file is marked as soon as it
  // appears. The mark blocks nothing; OKClick tests the text again.
  connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
    TFrame::SetControlValid(FMemo, CharactersAnsiLacks(FMemo->toPlainText()).empty());
  });
}

void TChatFileDialog::OpenChatFile(const QString& FileName) {
  FChatFileName = FileName;
  // A FIFO, a device or a huge file counts as unreadable and leaves the memo alone.
  const TFileReadResult file = ReadRegularFile(QStringToAnsi(FileName), kMaxChatFileSize);
  // Only the memo is filled; the port gets the text when OK is clicked.
  if (file.Ok()) FMemo->setPlainText(AnsiToQString(file.Text));
}

void TChatFileDialog::showEvent(QShowEvent* Event) {
  if (FPort != nullptr) {
    FChatFileName = AnsiToQString(FPort->ChatFileName);
    FMemo->setPlainText(AnsiToQString(FPort->GetModemChatFile()));
    FPeriod->setText(QString::number(FPort->ConnectionCheckPeriod));
    setWindowTitle(QStringLiteral("Modem Settings: ") + FChatFileName);
    // Index 1 is the port shown as "Port 2". OKClick makes the same test, so the hidden box of
    // another port cannot change that port's setting.
    const bool dtrPort = FPort->Index == kDtrPortIndex;
    FDtr->setVisible(dtrPort);
    if (dtrPort) FDtr->setChecked(FPort->UseDtrAsPower != 0);
    // Comes after the period field is filled, so that the loaded number is not taken for an edit.
    FFields.Loaded();
  }
  TChatFileForm::showEvent(Event);
}

void TChatFileDialog::OKClick() {
  // Without a port the button does nothing and the dialog stays open.
  if (FPort == nullptr) return;
  std::vector<std::string> refused;
  FFields.Report(PortItem(*FPort), "port", refused);
  // The chat file is single-byte text: a character its code page lacks would become "?".
  const std::string lacking = CharactersAnsiLacks(FMemo->toPlainText());
  // The memo is not one of the guarded fields, so its refusal is added by hand to the same list
  // and one question covers both.
  if (!lacking.empty()) {
    refused.push_back(fmt::format(
        "{}: the modem chat holds characters that its code page (Windows-1252) lacks ({}); the "
        "port keeps its chat",
        PortItem(*FPort), lacking));
  }
  // Declining returns before the port has been changed, with the dialog still open for
  // corrections.
  if (!ConfirmRefusedFields(this, refused)) return;
  // Text and file name are saved together or not at all, so a new name cannot end up beside the
  // old chat. The settings below are saved either way.
  if (lacking.empty()) {
    FPort->SetModemChatFile(QStringToAnsi(FMemo->toPlainText()));
    FPort->ChatFileName = QStringToAnsi(FChatFileName);
  }
  if (FPort->Index == kDtrPortIndex) FPort->UseDtrAsPower = FDtr->isChecked() ? 1 : 0;
  // A text that does not parse as a number leaves the period as it was.
  FPort->ConnectionCheckPeriod =
      TryStrToInt(FFields.Text(FPeriod)).value_or(FPort->ConnectionCheckPeriod);
  if (TKXSetupData* setup = FDocument.GetSetupData()) setup->SetModified(true);
  accept();
}

// ---------------------------------------------------------------------------------------------
// SMS

TSmsDialog::TSmsDialog(TEditorDocument& Document, QWidget* Parent)
    : TForm_SMS(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("Form_SMS"));
  setWindowTitle(QStringLiteral("SMS"));

  FFrame = new QWidget(this);
  FFrame->setObjectName(QStringLiteral("Frame_SMS"));
  auto* grid = new QGridLayout(FFrame);
  FPhone = new QLineEdit(FFrame);
  FPhone->setObjectName(QStringLiteral("Edit_Phone"));
  FMaxCount = new QLineEdit(FFrame);
  FMaxCount->setObjectName(QStringLiteral("Edit_MaxSMSCount"));
  FAllowReboot = new QCheckBox(QStringLiteral("Allow reboot command"), FFrame);
  FAllowReboot->setObjectName(QStringLiteral("CheckBox_AllowReboot"));
  FAllowCommands = new QCheckBox(QStringLiteral("Allow commands (digital and analog)"), FFrame);
  FAllowCommands->setObjectName(QStringLiteral("CheckBox_AllowCommands"));
  grid->addWidget(new QLabel(QStringLiteral("Phone:"), FFrame), 0, 0);
  grid->addWidget(FPhone, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Max number of daily SMS'es:"), FFrame), 1, 0);
  grid->addWidget(FMaxCount, 1, 1);
  grid->addWidget(FAllowReboot, 2, 0, 1, 2);
  grid->addWidget(FAllowCommands, 3, 0, 1, 2);
  FFields.Add(FPhone, "phone", WhyNoSmsNumber);
  FFields.Add(FMaxCount, "max number of daily SMS'es", checks::WholeNumber(0, kMostDailySms));

  FForbid = new QCheckBox(QStringLiteral("Forbid this port for all objects"), this);
  FForbid->setObjectName(QStringLiteral("CheckBox_Forbid"));
  // showEvent does not set this box, so it starts ticked and then keeps the user's last choice for
  // as long as the dialog object lives.
  FForbid->setChecked(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("Button_OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("Button_Cancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FFrame);
  layout->addWidget(FForbid);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &TSmsDialog::OKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSmsDialog::showEvent(QShowEvent* Event) {
  // Without a port the SMS fields are greyed out, and OKClick then skips them.
  FFrame->setEnabled(FPort != nullptr);
  if (FPort != nullptr) {
    const ProtoSMSData& sms = FPort->SmsData;
    FPhone->setText(AnsiToQString(sms.PhoneNumber));
    FMaxCount->setText(QString::number(sms.MaxSMSCount));
    FAllowReboot->setChecked(sms.AllowReboot != 0);
    FAllowCommands->setChecked(sms.AllowCommands != 0);
    FFields.Loaded();
  }
  TForm_SMS::showEvent(Event);
}

// accept and reject both end here, so the port is let go however the dialog closes. A later
// showing without a new port then finds the fields disabled and cannot change the port edited
// before.
void TSmsDialog::done(int Result) {
  TForm_SMS::done(Result);
  FPort = nullptr;
}

void TSmsDialog::OKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (FFrame->isEnabled() && FPort != nullptr) {
    std::vector<std::string> refused;
    FFields.Report(PortItem(*FPort), "port", refused);
    // Asked before the first write, because sms below refers to the port's own data and each
    // assignment takes effect at once.
    if (!ConfirmRefusedFields(this, refused)) return;
    ProtoSMSData& sms = FPort->SmsData;
    sms.PhoneNumber = FFields.Text(FPhone);
    // If the text is no number, the limit the port held stays.
    sms.MaxSMSCount = TryStrToInt(FFields.Text(FMaxCount)).value_or(sms.MaxSMSCount);
    sms.AllowReboot = FAllowReboot->isChecked() ? 1 : 0;
    sms.AllowCommands = FAllowCommands->isChecked() ? 1 : 0;
    // The port is passed by its number counted from 1, as text: index 0 gives "1". Clearing the
    // box adds nothing, and it does not lift a ban set earlier.
    if (FForbid->isChecked() && setup != nullptr)
      setup->AddForbiddenPortsToAll(std::to_string(FPort->Index + 1));
  }
  if (setup != nullptr) setup->SetModified(true);
  accept();
}

}  // namespace qor
