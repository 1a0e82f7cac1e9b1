#pragma once

// Where a window opens: a dialog centred over the window it was opened from (the active window;
// without one, its parent's window; the screen when there is none), the same place every time it
// opens, no larger than its room; every window inside the screen's available area, its title bar on
// the screen. The dialog's own show handling runs first, so a dialog that lays itself out for what
// it shows is placed at its final size. A dialog that places itself keeps its place.
//
// A dialog left to Qt opens where its window last was, taken as the place of its frame: under an
// X11 window manager that moves it down by its title bar's height each time it reopens.

#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace qor {

// The width a window needs for its caption whole beside the title bar's buttons, within the
// screen: a window manager cuts a caption wider than its window.
int CaptionWidth(const QWidget& Window);

// The window's place, in the coordinates of its client area.
QRect DialogPlace(const QWidget& Dialog);

// The largest size a dialog opens at: its screen, within 1366 x 768 (a laptop's screen), less the
// window frame and a task bar.
QSize DialogRoom(const QWidget* Dialog);

// A window keeps its place and size where they lie inside the screen's available area with its
// frame; where not, it is moved, and cut down where it is larger, to lie inside.
void KeepOnScreen(QWidget& Window);

// Sizes a dialog to what its content asks for, also content loaded a moment ago, never smaller than
// it is now, within its room and its own maximum; a wrapped text gets the lines it needs at the
// width it is given.
void FitDialogToScreen(QWidget* Dialog);

// Places every dialog of the application while it exists. Made before any other filter of the
// application, it sees a dialog's show last and hands it to the dialog itself.
class TDialogPlacement : public QObject {
 public:
  TDialogPlacement();
  ~TDialogPlacement() override;
  TDialogPlacement(const TDialogPlacement&) = delete;
  TDialogPlacement& operator=(const TDialogPlacement&) = delete;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

}  // namespace qor
