/*
 * Shows lines of text in a read-only memo and keeps the same lines in FLines, so that Lines and
 * IsEmpty answer from the list and not from the memo. One window is shared: GetConfLoadErrorForm
 * makes it when there is none, while ConfLoadErrorFormIfExists only looks.
 */
#include "editor/dialogs/load_error.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {
// A QPointer turns null when the window's parent deletes it, so the next request makes a new
// window and does not return a dangling pointer.
QPointer<TconfLoadErrorForm> gLoadErrorForm;
}

TconfLoadErrorForm::TconfLoadErrorForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("confLoadErrorForm"));
  setWindowTitle(QStringLiteral("Errors Captured During Reading"));
  resize(471, 150);
  auto* layout = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setBackgroundRole(QPalette::Button);
  layout->addWidget(Memo1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &QDialog::close);
}

QStringList TconfLoadErrorForm::Lines() const {
  return FLines;
}

void TconfLoadErrorForm::AddLine(const QString& Line) {
  FLines << Line;
  Memo1->appendPlainText(Line);
}

void TconfLoadErrorForm::ClearLines() {
  FLines.clear();
  Memo1->clear();
}

bool TconfLoadErrorForm::IsEmpty() const {
  return FLines.isEmpty();
}

TconfLoadErrorForm* GetConfLoadErrorForm(QWidget* Parent) {
  // Parent matters only when the window is made here; otherwise it is ignored.
  if (gLoadErrorForm.isNull()) gLoadErrorForm = new TconfLoadErrorForm(Parent);
  return gLoadErrorForm.data();
}

TconfLoadErrorForm* ConfLoadErrorFormIfExists() {
  return gLoadErrorForm.data();
}

}  // namespace qor
