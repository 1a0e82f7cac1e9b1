#pragma once

// What a keyboard user sees of the focus in a window: the Tab stops, each as Tab reaches it, and
// whether its look changes when the focus comes.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace qor::test {

inline void PressKey(QWidget* Target, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) {
  QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
  QApplication::sendEvent(Target, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Modifiers);
  QApplication::sendEvent(Target, &release);
}

inline std::string FocusName(const QWidget* Widget) {
  if (Widget == nullptr) return "(none)";
  const std::string name = Widget->objectName().toStdString();
  return name.empty() ? Widget->metaObject()->className() : name;
}

// The Tab stops of Window, which has the focus, from its focus widget on in Tab order, each
// reached by Tab.
inline std::vector<QWidget*> TabStops(QWidget& Window) {
  std::vector<QWidget*> stops;
  if (Window.focusWidget() == nullptr) {
    for (QWidget* at = Window.nextInFocusChain(); at != &Window; at = at->nextInFocusChain()) {
      if ((at->focusPolicy() & Qt::TabFocus) != 0 && at->isVisible() && at->isEnabled()) {
        at->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
  QWidget* first = Window.focusWidget();
  for (QWidget* at = first; at != nullptr && stops.size() < 200;) {
    stops.push_back(at);
    PressKey(at, Qt::Key_Tab);
    at = Window.focusWidget();
    if (at == first || at == stops.back()) break;
  }
  return stops;
}

// The Tab stops of Window whose look does not change when Tab brings the focus: the region
// around each is grabbed with the focus on it and again after Tab took the focus on.
inline std::vector<std::string> StopsWithoutVisibleFocus(QWidget& Window) {
  // A round of Tab first: a style draws the keyboard's focus only once the keyboard moved it.
  const std::vector<QWidget*> stops = TabStops(Window);
  if (stops.empty()) return {"no Tab stop"};
  std::vector<std::string> unseen;
  for (QWidget* stop : stops) {
    stop->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QRect around =
        QRect(stop->mapTo(&Window, QPoint(0, 0)), stop->size()).adjusted(-3, -3, 3, 3);
    const QImage focused = Window.grab(around).toImage();
    PressKey(stop, Qt::Key_Tab);
    QApplication::processEvents();
    if (Window.focusWidget() == stop) continue;  // a lone stop keeps the focus
    if (Window.grab(around).toImage() == focused) unseen.push_back(FocusName(stop));
  }
  return unseen;
}

}  // namespace qor::test
