/*
 * Ties menu items to the buttons they stand for and gives menu entries their access letters.
 * Triggering an item clicks its button, while an event filter on the button carries enabled and
 * shown state back to the item. Drop-down entries have no filter and are brought up to date when
 * the parent menu is about to open. Links and marks are kept as dynamic properties on the objects
 * themselves.
 */
#include "editor/helpers/menu_items.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QVariant>

#include <set>

namespace qor {

namespace {

constexpr const char* cMenuItemProperty = "qorMenuItem";
constexpr const char* cShownOnlyProperty = "qorShownOnly";

// Keeps the item's enabled and shown state with the button's.
class TMenuItemFollower : public QObject {
 public:
  // A child of the button, so it goes when the button does. The first Follow is needed because
  // events report only later changes.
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
    // isHidden looks at the button's own state; isVisible would also be false while the window
    // around it is not shown.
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
  // Goes through click, so a disabled button ignores it and a checkable one toggles. With the
  // button as context, the connection ends with it.
  QObject::connect(&Item, &QAction::triggered, &Button, [button = &Button] { button->click(); });
  Button.installEventFilter(new TMenuItemFollower(Button, Item));
}

void GiveDropDownItem(QToolButton& Button, QMenu& Menu, QMenu& Parent, QAction* Before) {
  QAction* item = Parent.insertMenu(Before, &Menu);
  const auto follow = [button = QPointer<QToolButton>(&Button), menu = QPointer<QMenu>(&Menu),
                       item = QPointer<QAction>(item)] {
    if (button.isNull() || menu.isNull() || item.isNull()) return;
    // The entry shows only while this menu is the one set on the button, so menus that take turns
    // on one button don't appear together.
    item->setVisible(button->menu() == menu && !button->isHidden());
    item->setEnabled(button->isEnabled());
  };
  follow();
  QObject::connect(&Parent, &QMenu::aboutToShow, &Menu, follow);
  GiveAccessLetters(Parent);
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

// A doubled ampersand is a literal one and is skipped as a pair: "A && &b" gives B. An ampersand
// at the very end marks nothing.
QChar AccessLetterOf(const QString& Text) {
  for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
    if (Text.at(i) != QLatin1Char('&')) continue;
    if (Text.at(i + 1) == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return Text.at(i + 1).toUpper();
  }
  return {};
}

// Collects the letters already set in the whole menu before giving out new ones, so an early item
// can't take a later item's letter. Items that have a letter keep their text, so a repeated call
// changes nothing for them. Each submenu starts with its own set.
void GiveAccessLetters(QMenu& Menu) {
  const QList<QAction*> items = Menu.actions();
  std::set<char16_t> taken;
  for (const QAction* item : items) {
    const QChar letter = AccessLetterOf(item->text());
    if (!letter.isNull()) taken.insert(letter.unicode());
  }
  for (QAction* item : items) {
    if (item->isSeparator()) continue;
    if (QMenu* sub = item->menu()) GiveAccessLetters(*sub);
    const QString text = item->text();
    if (!AccessLetterOf(text).isNull()) continue;
    qsizetype at = -1;
    // Tries the starts of words first, then any letter or digit. With O taken, "Output" finds
    // nothing in the first round and becomes "O&utput" in the second.
    for (const bool wordStart : {true, false}) {
      for (qsizetype i = 0; i < text.size() && at < 0; ++i) {
        const QChar c = text.at(i);
        if (!c.isLetterOrNumber() || taken.count(c.toUpper().unicode()) != 0) continue;
        if (wordStart && i > 0 && text.at(i - 1).isLetterOrNumber()) continue;
        at = i;
      }
      if (at >= 0) break;
    }
    // A menu of more items than letters leaves the rest without one.
    if (at < 0) continue;
    taken.insert(text.at(at).toUpper().unicode());
    item->setText(text.left(at) + QLatin1Char('&') + text.mid(at));
  }
}

}  // namespace qor
