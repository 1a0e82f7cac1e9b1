#include "editor/helpers/dialog_placement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace qor {

namespace {

// The title bar's icon and buttons beside its caption.
constexpr int kTitleBarRoom = 140;

// Set on a dialog this filter placed: its next show places it anew.
constexpr const char* kPlacedProperty = "qorPlaced";

QMargins FrameOf(const QWidget& Window) {
  const QRect outer = Window.frameGeometry();
  const QRect inner = Window.geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// The frame a window manager draws around Window: its own once shown; before, the largest the
// program's shown windows have, as a window manager frames them alike (a window that can be
// resized has the larger frame).
QMargins WindowFrame(const QWidget& Window) {
  if (Window.isVisible() && Window.frameGeometry() != Window.geometry()) return FrameOf(Window);
  QMargins largest;
  for (const QWidget* shown : QApplication::topLevelWidgets()) {
    if (!shown->isVisible() || shown == &Window) continue;
    const QMargins frame = FrameOf(*shown);
    largest = QMargins(std::max(largest.left(), frame.left()), std::max(largest.top(), frame.top()),
                       std::max(largest.right(), frame.right()),
                       std::max(largest.bottom(), frame.bottom()));
  }
  return largest;
}

QRect AvailableArea(const QWidget& Window) {
  const QScreen* screen = Window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Place moved, and cut down where it is larger, so that it lies inside Room.
QRect KeptInside(QRect Place, const QRect& Room) {
  Place.setSize(Place.size().boundedTo(Room.size()));
  Place.moveLeft(std::max(Room.left(), std::min(Place.left(), Room.right() - Place.width() + 1)));
  Place.moveTop(std::max(Room.top(), std::min(Place.top(), Room.bottom() - Place.height() + 1)));
  return Place;
}

// What a dialog's frames just loaded reaches its layouts through posted events: a child added to
// a shown widget is shown by a queued call, and a layout that changed tells the widget above it by
// a request that each pass of the event loop takes one level of widgets further up. Delivered
// now, deepest widget first, every layout up to the dialog's asks for what its content needs.
void DeliverPendingLayouts(QWidget* Dialog) {
  for (QWidget* widget : Dialog->findChildren<QWidget*>())
    QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
  std::vector<std::pair<int, QWidget*>> byDepth;
  for (QWidget* widget : Dialog->findChildren<QWidget*>()) {
    int depth = 0;
    for (const QWidget* up = widget; up != nullptr && up != Dialog; up = up->parentWidget())
      ++depth;
    byDepth.emplace_back(depth, widget);
  }
  std::stable_sort(byDepth.begin(), byDepth.end(),
                   [](const auto& A, const auto& B) { return A.first > B.first; });
  for (const auto& entry : byDepth)
    QCoreApplication::sendPostedEvents(entry.second, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(Dialog, QEvent::LayoutRequest);
}

}  // namespace

int CaptionWidth(const QWidget& Window) {
  QFont font = Window.font();
  font.setBold(true);
  const int wanted = QFontMetrics(font).horizontalAdvance(Window.windowTitle()) + kTitleBarRoom;
  const QScreen* screen = Window.screen();
  return screen != nullptr ? std::min(wanted, screen->availableGeometry().width() * 9 / 10)
                           : wanted;
}

QRect DialogPlace(const QWidget& Dialog) {
  // The window the user works in opened the dialog: a dialog that several windows open (the
  // launcher's and the editor's) opens over the one it was opened from. Without one, the window of
  // its parent.
  const QWidget* owner = QApplication::activeWindow();
  if (owner == &Dialog || (owner != nullptr && !owner->isVisible())) owner = nullptr;
  if (owner == nullptr && Dialog.parentWidget() != nullptr) owner = Dialog.parentWidget()->window();
  if (owner == &Dialog || (owner != nullptr && !owner->isVisible())) owner = nullptr;
  const QRect area = AvailableArea(owner != nullptr ? *owner : Dialog);
  QRect place(QPoint(0, 0), Dialog.size().boundedTo(DialogRoom(&Dialog)));
  place.moveCenter(owner != nullptr ? owner->geometry().center() : area.center());
  if (area.isEmpty()) return place;
  // The title bar must stay on the screen.
  return KeptInside(place, area.marginsRemoved(WindowFrame(Dialog)));
}

QSize DialogRoom(const QWidget* Dialog) {
  // The window frame and a task bar take some of the screen.
  QSize limit(1366 - 16, 768 - 72);
  if (const QScreen* screen = Dialog->screen())
    limit = limit.boundedTo(screen->availableGeometry().size() - QSize(16, 40));
  return limit;
}

void FitDialogToScreen(QWidget* Dialog) {
  DeliverPendingLayouts(Dialog);
  const QSize room = DialogRoom(Dialog).boundedTo(Dialog->maximumSize());
  QSize wanted = Dialog->sizeHint()
                     .expandedTo(Dialog->minimumSizeHint())
                     .expandedTo(Dialog->size())
                     .boundedTo(room);
  // A wrapped text takes more lines at a width below the one it asked for.
  if (const QLayout* layout = Dialog->layout(); layout != nullptr && layout->hasHeightForWidth())
    wanted.setHeight(std::max(wanted.height(), layout->totalHeightForWidth(wanted.width())));
  Dialog->resize(wanted.boundedTo(room));
}

void KeepOnScreen(QWidget& Window) {
  const QRect area = AvailableArea(Window);
  if (area.isEmpty()) return;
  const QRect kept = KeptInside(Window.geometry(), area.marginsRemoved(WindowFrame(Window)));
  if (kept != Window.geometry()) Window.setGeometry(kept);
}

TDialogPlacement::TDialogPlacement() {
  if (qApp != nullptr) qApp->installEventFilter(this);
}

TDialogPlacement::~TDialogPlacement() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool TDialogPlacement::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::Show || Event->spontaneous()) return false;
  auto* window = qobject_cast<QWidget*>(Watched);
  if (window == nullptr || !window->isWindow()) return false;
  // Menus, tool tips and the like place themselves.
  const Qt::WindowType type = window->windowType();
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) return false;
  auto* dialog = qobject_cast<QDialog*>(window);
  // The program's windows are dialogs and main windows; a bare widget shown as a window is a
  // test's or a tool's own.
  if (dialog == nullptr && qobject_cast<QMainWindow*>(window) == nullptr) return false;
  // The last place was this filter's: the dialog counts as not placed by its own code.
  if (dialog != nullptr && dialog->property(kPlacedProperty).toBool())
    dialog->setAttribute(Qt::WA_Moved, false);
  // The window's own show first, handed to it here (the filters made after this one have seen
  // the event already): what it shows sets its size.
  static_cast<QObject*>(window)->event(Event);
  // A layout changed by the show (a part shown, another hidden) gives the size now; a dialog's
  // frames may have loaded content a moment ago.
  if (dialog != nullptr) DeliverPendingLayouts(dialog);
  if (QLayout* layout = window->layout()) layout->activate();
  if (dialog == nullptr) {
    KeepOnScreen(*window);
    return true;
  }
  const bool own = dialog->testAttribute(Qt::WA_Moved);
  if (own) {
    KeepOnScreen(*dialog);
  } else {
    dialog->setGeometry(DialogPlace(*dialog));
  }
  dialog->setProperty(kPlacedProperty, !own);
  return true;
}

}  // namespace qor
