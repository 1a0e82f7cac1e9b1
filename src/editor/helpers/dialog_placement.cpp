#include "editor/helpers/dialog_placement.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include <algorithm>

namespace qor {

namespace {

// The title bar's icon and buttons beside its caption.
constexpr int kTitleBarRoom = 140;

// Set on a dialog this filter placed: its next show places it anew.
constexpr const char* kPlacedProperty = "qorPlaced";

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
  const QWidget* owner =
      Dialog.parentWidget() != nullptr ? Dialog.parentWidget()->window() : nullptr;
  if (owner != nullptr && !owner->isVisible()) owner = nullptr;
  const QScreen* screen = owner != nullptr ? owner->screen() : Dialog.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  QRect place(QPoint(0, 0), Dialog.size());
  place.moveCenter(owner != nullptr ? owner->geometry().center() : area.center());
  if (area.isEmpty()) return place;
  // The frame as the owner's shows it: the title bar must stay on the screen.
  QMargins frame;
  if (owner != nullptr) {
    const QRect outer = owner->frameGeometry();
    const QRect inner = owner->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const QRect room = area.marginsRemoved(frame);
  place.moveLeft(std::max(room.left(), std::min(place.left(), room.right() - place.width() + 1)));
  place.moveTop(std::max(room.top(), std::min(place.top(), room.bottom() - place.height() + 1)));
  return place;
}

TDialogPlacement::TDialogPlacement() {
  if (qApp != nullptr) qApp->installEventFilter(this);
}

TDialogPlacement::~TDialogPlacement() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool TDialogPlacement::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::Show || Event->spontaneous()) return false;
  auto* dialog = qobject_cast<QDialog*>(Watched);
  if (dialog == nullptr || !dialog->isWindow()) return false;
  // The last place was this filter's: the dialog counts as not placed by its own code.
  if (dialog->property(kPlacedProperty).toBool()) dialog->setAttribute(Qt::WA_Moved, false);
  // The dialog's own show first, handed to it here (the filters made after this one have seen
  // the event already): what it shows sets its size.
  static_cast<QObject*>(dialog)->event(Event);
  // A layout changed by the show (a part shown, another hidden) gives the size now.
  if (QLayout* layout = dialog->layout()) layout->activate();
  const bool own = dialog->testAttribute(Qt::WA_Moved);
  if (!own) dialog->setGeometry(DialogPlace(*dialog));
  dialog->setProperty(kPlacedProperty, !own);
  return true;
}

}  // namespace qor
