/*
 * Builds groups of widgets for the SCL dialogs and words the message about a merge that met the
 * limits. The builders return their widgets, directly or through reference parameters, and Parent
 * owns them as Qt children, so callers must not delete them. No signals are connected here: each
 * dialog has to connect its own buttons and toggles.
 */
#include "iec61850ui/dialog_blocks.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <fmt/format.h>

#include <string>

#include "foundation/ui_services.h"
#include "model/setup_data.h"

namespace qor {

void AddCreateRow(QWidget* Parent, QHBoxLayout* Row, const QString& Caption, QCheckBox*& Create,
                  QToolButton*& Adv) {
  Create = new QCheckBox(Caption, Parent);
  Create->setObjectName(QStringLiteral("CheckBox_Create"));
  Adv = new QToolButton(Parent);
  Adv->setObjectName(QStringLiteral("SpeedButton_adv"));
  Adv->setText(QStringLiteral("Adv"));
  Adv->setCheckable(true);
  Row->addWidget(Create);
  // The stretch takes the spare width and so pushes "Adv" to the far end of the row.
  Row->addStretch(1);
  Row->addWidget(Adv);
}

QPlainTextEdit* NewInfoMemo(QWidget* Parent) {
  auto* memo = new QPlainTextEdit(Parent);
  memo->setObjectName(QStringLiteral("Memo_info"));
  memo->setReadOnly(true);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  return memo;
}

void AddOkCancel(QWidget* Parent, QHBoxLayout* Row, QPushButton*& OK, QPushButton*& Cancel) {
  OK = new QPushButton(QStringLiteral("OK"), Parent);
  OK->setObjectName(QStringLiteral("Button_OK"));
  Cancel = new QPushButton(QStringLiteral("Cancel"), Parent);
  Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Row->addWidget(OK);
  Row->addWidget(Cancel);
}

// Builds one general sentence, then a line for each kind left out. IEDs "A" and "B" with 3 objects
// at a limit of 100 give "No device for 2 IED(s) ...: A, B" and "3 object(s) not created, the
// limit of 100 objects is met". ObjectLimit serves the text only; nothing is checked against it.
void TellMergeLeftOut(QWidget* Parent, const T61850MergeLeftOut& LeftOut, int ObjectLimit) {
  if (!LeftOut.Any()) return;
  std::string text = "Not everything was taken: the configuration holds no more.";
  if (!LeftOut.IEDs.empty()) {
    std::string names;
    for (const std::string& name : LeftOut.IEDs) names += (names.empty() ? "" : ", ") + name;
    text += fmt::format("\r\nNo device for {} IED(s), the port or device limit is met: {}",
                        LeftOut.IEDs.size(), names);
  }
  if (LeftOut.Objects > 0) {
    text += fmt::format("\r\n{} object(s) not created, the limit of {} objects is met",
                        LeftOut.Objects, ObjectLimit);
  }
  ShowMessageBox(Parent, text, "IEC 61850", mb::MB_OK | mb::MB_ICONWARNING);
}

}  // namespace qor
