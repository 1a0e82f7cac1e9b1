#pragma once

// Keys and focus that hold in every window of the application, for as long as an object lives:
// - a tab bar's arrows and wheel, and Ctrl+Tab and Ctrl+PageDown (back: Ctrl+Shift+Tab,
//   Ctrl+PageUp) pressed anywhere inside a page control, reach the pages that show, never a
//   hidden one; Ctrl+PageDown turns pages as Ctrl+Tab does; pages within a page go as far as
//   their last (back: first) page, and the next key turns the pages around them;
// - the keyboard's focus shows wherever Tab brings it: a scroll box that holds Tab stops hands
//   the focus on to them, and a box that draws no focus of its own (a frameless text box, a scroll
//   box without Tab stops, an empty list) gets a focus frame.

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QTabBar;
class QWidget;

namespace qor {

// The next tab from the current one by Step (+1 or -1) that is visible and enabled; Wrap goes
// round past the ends. -1 when none.
int NextShownTab(const QTabBar& Bar, int Step, bool Wrap);

class TKeyboardRules : public QObject {
 public:
  TKeyboardRules();
  ~TKeyboardRules() override;
  TKeyboardRules(const TKeyboardRules&) = delete;
  TKeyboardRules& operator=(const TKeyboardRules&) = delete;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FocusCame(QWidget& Widget, Qt::FocusReason Reason);
  QPointer<QFocusFrame> FFrame;
};

}  // namespace qor
