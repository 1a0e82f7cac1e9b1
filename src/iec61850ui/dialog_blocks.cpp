#include "iec61850ui/dialog_blocks.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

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

}  // namespace qor
