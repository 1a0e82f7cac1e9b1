/*
 * A line edit that shows its text only while focused and keeps it off the clipboard. Copy and cut
 * keys are swallowed, and the handlers that may change the selection let QLineEdit work first,
 * then call DropSelectionCopy to withdraw what it offered.
 */
#include "linuxui/secret_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qor {

TSecretEdit::TSecretEdit(QWidget* Parent) : QLineEdit(Parent) {
  setEchoMode(QLineEdit::Password);
  setContextMenuPolicy(Qt::NoContextMenu);
  setDragEnabled(false);
}

void TSecretEdit::focusInEvent(QFocusEvent* Event) {
  // The plain text is shown only to the one typing it.
  setEchoMode(QLineEdit::Normal);
  QLineEdit::focusInEvent(Event);
  DropSelectionCopy();
}

void TSecretEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  DropSelectionCopy();
  deselect();
  setEchoMode(QLineEdit::Password);
}

// Accepting the event without passing it on stops QLineEdit from acting, so a cut deletes nothing
// either.
void TSecretEdit::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Copy) || Event->matches(QKeySequence::Cut)) {
    Event->accept();
    return;
  }
  QLineEdit::keyPressEvent(Event);
  DropSelectionCopy();
}

void TSecretEdit::mouseReleaseEvent(QMouseEvent* Event) {
  QLineEdit::mouseReleaseEvent(Event);
  DropSelectionCopy();
}

void TSecretEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
  QLineEdit::mouseDoubleClickEvent(Event);
  DropSelectionCopy();
}

void TSecretEdit::DropSelectionCopy() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || !clipboard->supportsSelection() || !clipboard->ownsSelection())
    return;
  const QString copied = clipboard->text(QClipboard::Selection);
  // Ownership holds for the whole application, so text selected in another widget is left alone
  // unless this edit contains it too.
  if (!copied.isEmpty() && text().contains(copied)) clipboard->clear(QClipboard::Selection);
}

}  // namespace qor
