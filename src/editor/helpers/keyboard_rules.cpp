#include "editor/helpers/keyboard_rules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

#include <cstdlib>

namespace qor {

namespace {

bool TurnTo(QTabBar& Bar, int Step, bool Wrap) {
  const int next = NextShownTab(Bar, Step, Wrap);
  if (next >= 0) Bar.setCurrentIndex(next);
  return true;
}

// The step a page key of a page control asks for; 0 for any other key.
int PageStep(const QKeyEvent& Key) {
  const Qt::KeyboardModifiers mods = Key.modifiers() & ~Qt::KeypadModifier;
  switch (Key.key()) {
    case Qt::Key_Tab:
      if (mods == Qt::ControlModifier) return 1;
      if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) return -1;
      return 0;
    case Qt::Key_Backtab:
      return mods == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
    case Qt::Key_PageDown:
      return mods == Qt::ControlModifier ? 1 : 0;
    case Qt::Key_PageUp:
      return mods == Qt::ControlModifier ? -1 : 0;
    default:
      return 0;
  }
}

bool IsTabStop(const QWidget& Widget) {
  return (Widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && Widget.focusProxy() == nullptr &&
         Widget.isVisible() && Widget.isEnabled();
}

// The next Tab stop of Widget's window after it (Next) or before it in the Tab order; null when
// none.
QWidget* NeighbourStop(QWidget& Widget, bool Next) {
  QWidget* at = &Widget;
  for (;;) {
    at = Next ? at->nextInFocusChain() : at->previousInFocusChain();
    if (at == nullptr || at == &Widget) return nullptr;
    if (at->window() == Widget.window() && IsTabStop(*at)) return at;
  }
}

// Whether a Tab stop inside Box comes first in the Tab order after it.
bool HoldsTabStop(QScrollArea& Box) {
  QWidget* next = NeighbourStop(Box, true);
  return next != nullptr && Box.isAncestorOf(next);
}

// A box that draws nothing when it has the focus: a scroll box for other widgets, a text box
// without a frame, an empty list (a list shows the focus on its current item).
bool DrawsNoFocus(const QWidget& Widget) {
  if (qobject_cast<const QScrollArea*>(&Widget) != nullptr) return true;
  if (const auto* view = qobject_cast<const QAbstractItemView*>(&Widget)) {
    return !view->currentIndex().isValid() &&
           (view->model() == nullptr || view->model()->rowCount(view->rootIndex()) == 0);
  }
  const auto* area = qobject_cast<const QAbstractScrollArea*>(&Widget);
  return area != nullptr && area->frameShape() == QFrame::NoFrame;
}

}  // namespace

int NextShownTab(const QTabBar& Bar, int Step, bool Wrap) {
  const int count = Bar.count();
  int at = Bar.currentIndex();
  for (int tried = 0; tried < count; ++tried) {
    at += Step;
    if (at < 0 || at >= count) {
      if (!Wrap) return -1;
      at = at < 0 ? count - 1 : 0;
    }
    if (at == Bar.currentIndex()) return -1;
    if (Bar.isTabVisible(at) && Bar.isTabEnabled(at)) return at;
  }
  return -1;
}

TKeyboardRules::TKeyboardRules() {
  if (qApp != nullptr) qApp->installEventFilter(this);
}

TKeyboardRules::~TKeyboardRules() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

void TKeyboardRules::FocusCame(QWidget& Widget, Qt::FocusReason Reason) {
  const bool keyboard = Reason == Qt::TabFocusReason || Reason == Qt::BacktabFocusReason ||
                        Reason == Qt::ShortcutFocusReason;
  // A box that Tab brings the focus to hands it on in the direction it came: into the box, or
  // past it backwards.
  if (auto* box = qobject_cast<QScrollArea*>(&Widget);
      box != nullptr && (Reason == Qt::TabFocusReason || Reason == Qt::BacktabFocusReason) &&
      HoldsTabStop(*box)) {
    if (QWidget* next = NeighbourStop(Widget, Reason == Qt::TabFocusReason)) {
      next->setFocus(Reason);
      return;
    }
  }
  if (keyboard && DrawsNoFocus(Widget)) {
    if (FFrame.isNull()) FFrame = new QFocusFrame(&Widget);
    FFrame->setWidget(&Widget);
    FFrame->show();
  } else if (!FFrame.isNull() && FFrame->widget() != nullptr && FFrame->widget() != &Widget) {
    FFrame->setWidget(nullptr);
  }
}

bool TKeyboardRules::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type == QEvent::FocusIn) {
    if (auto* widget = qobject_cast<QWidget*>(Watched); widget != nullptr && !widget->isWindow()) {
      FocusCame(*widget, static_cast<QFocusEvent*>(Event)->reason());
    }
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::Wheel) return false;
  if (auto* bar = qobject_cast<QTabBar*>(Watched); bar != nullptr && bar->isEnabled()) {
    if (type == QEvent::Wheel) {
      if (!bar->style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, bar)) {
        return false;
      }
      const QPoint delta = static_cast<QWheelEvent*>(Event)->angleDelta();
      const int along = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
      if (along == 0) return false;
      Event->accept();
      return TurnTo(*bar, along > 0 ? -1 : 1, false);
    }
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
      const bool back = (key->key() == Qt::Key_Left) != bar->isRightToLeft();
      Event->accept();
      return TurnTo(*bar, back ? -1 : 1, false);
    }
    return false;
  }
  if (type != QEvent::KeyPress) return false;
  // A page key that no widget inside took reaches the page control that holds it.
  auto* pages = qobject_cast<QTabWidget*>(Watched);
  if (pages == nullptr || !pages->isEnabled()) return false;
  const int step = PageStep(*static_cast<QKeyEvent*>(Event));
  if (step == 0) return false;
  // Pages within a page go round once, then the key turns the pages around them.
  QWidget* outer = pages->parentWidget();
  while (outer != nullptr && qobject_cast<QTabWidget*>(outer) == nullptr) {
    outer = outer->parentWidget();
  }
  const int next = NextShownTab(*pages->tabBar(), step, outer == nullptr);
  if (next < 0 && outer != nullptr) {
    Event->ignore();
    QApplication::sendEvent(pages->parentWidget(), Event);
    return true;
  }
  Event->accept();
  if (next >= 0) pages->tabBar()->setCurrentIndex(next);
  if (QApplication::focusWidget() == nullptr) pages->tabBar()->setFocus(Qt::TabFocusReason);
  return true;
}

}  // namespace qor
