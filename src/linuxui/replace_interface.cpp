/*
 * Asks where the ports of an interface about to be removed should go, and moves them in a
 * name=value list of port ranges. ConfirmInterfaceRemoval lends the one shared form the list, the
 * candidates and the name, runs it modally, then takes the two pointers back. Showing the form
 * fills its fields from them; OK checks the chosen name first and only then rewrites the list, so
 * Cancel leaves it as it was.
 */
#include "linuxui/replace_interface.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/helpers/qt_services.h"
#include "linuxconf/safe_values.h"
#include "linuxui/settings_dialog.h"
#include "linuxui/shared_widgets.h"

namespace qor {

TForm_ReplaceIF::TForm_ReplaceIF(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("Form_ReplaceIF"));
  setWindowTitle("Replace %s");
  setMinimumSize(270, 125);
  // No higher limit: the reason OK gives for a refused name takes lines of its own.
  setMaximumWidth(350);
  auto* layout = new QVBoxLayout(this);
  Label_C1 = new QLabel("Interface %s is used by port(s):", this);
  Label_C1->setWordWrap(true);
  Label_portList = new QLabel("None", this);
  QFont bold = Label_portList->font();
  bold.setBold(true);
  Label_portList->setFont(bold);
  Label_C2 = new QLabel("Replace with Interface:", this);
  ComboBox_Interface = new QComboBox(this);
  ComboBox_Interface->setEditable(true);
  Label_Info = new QLabel(this);
  // Why OK refused a name: as long as it needs, never cut at the dialog's edge.
  Label_Info->setWordWrap(true);
  layout->addWidget(Label_C1);
  layout->addWidget(Label_portList);
  layout->addWidget(Label_C2);
  layout->addWidget(ComboBox_Interface);
  layout->addWidget(Label_Info);
  auto* buttons = new QHBoxLayout;
  Button_Cancel = new QPushButton("Cancel", this);
  Button_OK = new QPushButton("OK", this);
  Button_OK->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(Button_Cancel);
  buttons->addWidget(Button_OK);
  layout->addLayout(buttons);
  // The check runs before the list is touched. A refused name returns ahead of accept(), so the
  // dialog stays open with the reason shown and its size fitted to the longer label.
  connect(Button_OK, &QPushButton::clicked, this, [this] {
    // A name typed by hand is taken as typed, but only one a port's interface can be.
    const std::string why = WhyNotATarget(QStringToAnsi(ComboBox_Interface->currentText()));
    if (!why.empty()) {
      Label_Info->setText(AnsiToQString(why));
      FitDialogToScreen(this);
      ComboBox_Interface->setFocus();
      return;
    }
    Button_OKClick();
    accept();
  });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_ReplaceIF::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
  FitDialogToScreen(this);
}

// Runs at each show because the form is reused: title, labels, reason and choices of the previous
// question are replaced. The setters must therefore be called before exec().
void TForm_ReplaceIF::FormShow() {
  FRange.SetText(FPortsByInterface != nullptr ? GetValue(*FPortsByInterface, FInterfaceName)
                                              : std::string());
  const QString name = AnsiToQString(FInterfaceName);
  setWindowTitle("Replace " + name);
  Label_C1->setText(QString("Interface %1 is used by port(s):").arg(name));
  Label_portList->setText(AnsiToQString(FRange.GetText()));
  Label_Info->clear();
  ComboBox_Interface->clear();
  if (FCandidates != nullptr) {
    for (const std::string& candidate : *FCandidates) {
      if (candidate != FInterfaceName) ComboBox_Interface->addItem(AnsiToQString(candidate));
    }
  }
  // Sets the edit text only, so eth0 is proposed even when the choices above do not contain it.
  ComboBox_Interface->setEditText("eth0");
}

// Candidates are accepted as they stand; the name rule is applied only to a name that is not among
// them.
std::string TForm_ReplaceIF::WhyNotATarget(const std::string& Name) const {
  if (FCandidates != nullptr &&
      std::find(FCandidates->begin(), FCandidates->end(), Name) != FCandidates->end())
    return {};
  if (IsSafeInterfaceName(Name)) return {};
  return "\"" + Name +
         "\" is no interface name: 1 to 15 letters, digits, \"_\", \".\", \":\" or \"-\".";
}

// Merges the removed interface's ports into those the target already has. With ports 1 to 3 on
// eth1 and port 5 on eth0, replacing eth1 by eth0 gives eth0 the ports 1 to 3 and 5, and eth1 an
// empty value.
void TForm_ReplaceIF::Button_OKClick() {
  if (FPortsByInterface == nullptr) return;
  TLines& list = *FPortsByInterface;
  FRange.SetText(GetValue(list, FInterfaceName));
  const std::string target = QStringToAnsi(ComboBox_Interface->currentText());
  FRange.AddText(GetValue(list, target));
  SetValue(list, target, FRange.GetText());
  // When the target is the interface itself, its range was just written back under that name;
  // clearing it here would lose the ports.
  if (target != FInterfaceName) SetValue(list, FInterfaceName, "");
}

TForm_ReplaceIF* GetForm_ReplaceIF() {
  // The QPointer turns null if the form is deleted, so the next call makes a new one instead of
  // returning a dangling pointer.
  static QPointer<TForm_ReplaceIF> form;
  if (form.isNull()) {
    form = new TForm_ReplaceIF;
    KeepDialogUntilExit(form);
  }
  return form;
}

bool ConfirmInterfaceRemoval(TLines& PortsByInterface, const TLines& Candidates,
                             const std::string& Name) {
  if (GetValue(PortsByInterface, Name).empty()) return true;
  TForm_ReplaceIF* form = GetForm_ReplaceIF();
  form->SetCandidates(&Candidates);
  form->SetPortsByInterface(&PortsByInterface);
  form->SetInterfaceName(Name);
  const bool allow = form->exec() == QDialog::Accepted;
  // The form outlives this call but the lists belong to the caller, so it must not keep pointers
  // to them.
  form->SetCandidates(nullptr);
  form->SetPortsByInterface(nullptr);
  return allow;
}

}  // namespace qor
