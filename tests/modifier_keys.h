#pragma once

// Without a real keyboard (offscreen), the application takes the modifiers of the last key press
// it was sent as the keys held: after a sent Shift+Tab, Shift stays held for every later check,
// and a grid then refuses to edit (Shift alone drives its fill-down).

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qor::test {

// A key press with no modifier, which no widget acts on: the keys held are none again.
inline void LetGoOfModifierKeys() {
  QWidget sink;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QApplication::sendEvent(&sink, &press);
}

}  // namespace qor::test
