#pragma once

// A number box with up-down arrows that keeps what was typed or pasted. Qt's own drops a key that
// would take the text beyond the range or away from a number ("99999" becomes "9999", "-5"
// becomes "5"), and puts the last number in range back when the box is left or Enter is pressed:
// a number nobody typed would be saved without a word. Here the text stays as typed for its
// owner's check to refuse and name (TFieldGuard); value() remains the last number in range. The
// box is marked while its text is no number within the range.

#include <QSpinBox>

#include <functional>

class QLineEdit;

namespace qor {

class TTypedSpinBox : public QSpinBox {
 public:
  explicit TTypedSpinBox(QWidget* Parent = nullptr);

  // The text as typed, without prefix or suffix.
  QString Typed() const;
  // Shows Value, also one beyond the range (a value read from a file), as it is.
  void ShowValue(int Value);
  // The typed text is a whole number within the range.
  bool TypedInRange() const;
  // The edit inside, whose every change an owner may follow (the box's own textChanged leaves
  // out a text out of range).
  QLineEdit* Edit() const { return lineEdit(); }

  QValidator::State validate(QString& Input, int& Pos) const override;

 protected:
  void focusOutEvent(QFocusEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  // Runs Handle; a text out of range that it put a number in place of is put back.
  void KeepText(const std::function<void()>& Handle);
};

}  // namespace qor
