#include "editor/helpers/menu_items.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QVariant>

namespace qor {

namespace {

constexpr const char* cMenuItemProperty = "qorMenuItem";
constexpr const char* cShownOnlyProperty = "qorShownOnly";

// Keeps the item's enabled and shown state with the button's.
class TMenuItemFollower : public QObject {
 public:
  TMenuItemFollower(QAbstractButton& Button, QAction& Item)
      : QObject(&Button), FButton(&Button), FItem(&Item) {
    Follow();
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::EnabledChange:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        Follow();
        break;
      default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  void Follow() {
    if (FButton.isNull() || FItem.isNull()) return;
    FItem->setEnabled(FButton->isEnabled());
    FItem->setVisible(!FButton->isHidden());
  }

  QPointer<QAbstractButton> FButton;
  QPointer<QAction> FItem;
};

}  // namespace

void GiveMenuItem(QAbstractButton& Button, QAction& Item) {
  SetMenuItem(Button, Item);
  if (!Button.shortcut().isEmpty()) {
    Item.setShortcut(Button.shortcut());
    // One key, one owner: the item's.
    Button.setShortcut(QKeySequence());
  }
  QObject::connect(&Item, &QAction::triggered, &Button, [button = &Button] { button->click(); });
  Button.installEventFilter(new TMenuItemFollower(Button, Item));
}

void SetMenuItem(QObject& Command, QAction& Item) {
  Command.setProperty(cMenuItemProperty, QVariant::fromValue(static_cast<QObject*>(&Item)));
}

QAction* MenuItemOf(const QObject& Command) {
  return qobject_cast<QAction*>(Command.property(cMenuItemProperty).value<QObject*>());
}

void MarkShownOnly(QAction& Action) {
  Action.setProperty(cShownOnlyProperty, true);
}

bool IsShownOnly(const QObject& Action) {
  return Action.property(cShownOnlyProperty).toBool();
}

}  // namespace qor
