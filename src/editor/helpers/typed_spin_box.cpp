#include "editor/helpers/typed_spin_box.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>

#include "editor/helpers/interposers.h"

namespace qor {

TTypedSpinBox::TTypedSpinBox(QWidget* Parent) : QSpinBox(Parent) {
  setKeyboardTracking(true);
  // Marked while it holds no number in range; a guard connected later marks by its own rule.
  connect(lineEdit(), &QLineEdit::textChanged, this,
          [this] { TFrame::SetControlValid(this, TypedInRange()); });
}

QString TTypedSpinBox::Typed() const {
  return cleanText();
}

void TTypedSpinBox::ShowValue(int Value) {
  setValue(Value);
  if (value() != Value) lineEdit()->setText(prefix() + QString::number(Value) + suffix());
}

bool TTypedSpinBox::TypedInRange() const {
  QString text = lineEdit()->text();
  int pos = 0;
  return QSpinBox::validate(text, pos) == QValidator::Acceptable;
}

QValidator::State TTypedSpinBox::validate(QString& Input, int& Pos) const {
  const QValidator::State state = QSpinBox::validate(Input, Pos);
  return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

void TTypedSpinBox::focusOutEvent(QFocusEvent* Event) {
  // Qt's own would write the last number in range over the text.
  if (!TypedInRange()) {
    QWidget::focusOutEvent(Event);
    QCoreApplication::sendEvent(lineEdit(), Event);
    return;
  }
  QSpinBox::focusOutEvent(Event);
}

void TTypedSpinBox::showEvent(QShowEvent* Event) {
  // Qt's own would show the last number in range in place of the text.
  KeepText([&] { QSpinBox::showEvent(Event); });
}

void TTypedSpinBox::hideEvent(QHideEvent* Event) {
  // And when its window is hidden.
  KeepText([&] { QSpinBox::hideEvent(Event); });
}

void TTypedSpinBox::changeEvent(QEvent* Event) {
  // So would Qt's own when the window stops being the active one (a question about it opens).
  KeepText([&] { QSpinBox::changeEvent(Event); });
}

void TTypedSpinBox::KeepText(const std::function<void()>& Handle) {
  const QString text = lineEdit()->text();
  const bool kept = !TypedInRange();
  Handle();
  if (kept && lineEdit()->text() != text) lineEdit()->setText(text);
}

void TTypedSpinBox::keyPressEvent(QKeyEvent* Event) {
  // Enter goes to the dialog's default button with the text as typed; Qt's own would first put
  // the last number in range back.
  const int key = Event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !TypedInRange()) {
    Event->ignore();
    return;
  }
  QSpinBox::keyPressEvent(Event);
}

}  // namespace qor
