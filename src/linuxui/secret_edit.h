#pragma once

// An edit for a secret (a PIN, a key, a password): bullets except while it has the focus, and
// its text never goes to the clipboard, neither by copy, cut or drag nor through the selection
// that X11 offers to other programs.

#include <QLineEdit>

namespace qor {

class TSecretEdit : public QLineEdit {
 public:
  explicit TSecretEdit(QWidget* Parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  // Takes back the selection clipboard when the edit has just put its text there.
  void DropSelectionCopy();
};

}  // namespace qor
