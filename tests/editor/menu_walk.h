#pragma once

// Rules every main window's menus keep, checked over what the window itself holds: its menu bar
// walked with every sub-menu, its tool bars, its tool buttons and every key found in its widget
// tree.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>

#include "editor/grids/grid.h"
#include "editor/helpers/menu_items.h"

namespace qor::test {

// Every item of the menu bar's menus and their sub-menus, and of the menu buttons in its corners.
inline std::set<const QAction*> MenuBarItems(QMainWindow& Window) {
  std::set<const QAction*> items;
  std::set<const QMenu*> walked;
  const auto walk = [&](const auto& Self, const QList<QAction*>& Actions) -> void {
    for (QAction* action : Actions) {
      items.insert(action);
      if (QMenu* menu = action->menu(); menu != nullptr && walked.insert(menu).second)
        Self(Self, menu->actions());
    }
  };
  walk(walk, Window.menuBar()->actions());
  for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
    QWidget* widget = Window.menuBar()->cornerWidget(corner);
    if (widget == nullptr) continue;
    for (QToolButton* button : widget->findChildren<QToolButton*>()) {
      if (QMenu* menu = button->menu(); menu != nullptr && walked.insert(menu).second)
        walk(walk, menu->actions());
    }
  }
  return items;
}

// The window an object works in: a popup menu's is its owner's.
inline QWidget* OwningWindow(QObject* Object) {
  while (Object != nullptr && !Object->isWidgetType()) Object = Object->parent();
  auto* widget = static_cast<QWidget*>(Object);
  while (auto* menu = qobject_cast<QMenu*>(widget)) widget = menu->parentWidget();
  return widget != nullptr ? widget->window() : nullptr;
}

inline std::string NameOf(const QObject* Object) {
  const QString name = Object->objectName();
  if (!name.isEmpty()) return name.toStdString();
  if (const auto* action = qobject_cast<const QAction*>(Object))
    return action->text().toStdString();
  return Object->metaObject()->className();
}

// Each command of a tool bar or a tool button, and each key, is given by an item of the menu bar,
// which shows the key; no key stands for two commands.
inline void ExpectEveryCommandInAMenu(QMainWindow& Window, const std::string& Label) {
  const std::set<const QAction*> items = MenuBarItems(Window);
  // The item that gives Command's command, which must be in the menus.
  const auto expectHeld = [&](QObject& Command) {
    QAction* item = MenuItemOf(Command);
    if (item == nullptr) item = qobject_cast<QAction*>(&Command);
    EXPECT_TRUE(item != nullptr && items.count(item) != 0)
        << Label << ": no menu item gives " << NameOf(&Command);
    return item;
  };
  std::set<QObject*> commands;
  for (QToolBar* bar : Window.findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      if (action->isSeparator() || IsShownOnly(*action)) continue;
      auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(action));
      auto* tool = qobject_cast<QToolButton*>(button);
      // A button placed as a widget of its own carries the command; else the action does.
      if (button != nullptr && (tool == nullptr || tool->defaultAction() == nullptr)) {
        commands.insert(button);
      } else {
        commands.insert(action);
      }
    }
  }
  // Tool buttons outside the bars. Left out: Qt's own (scroll arrows, a bar's extension), a
  // button that only opens its menu (it is a menu), an arrow that steps the edit beside it, and a
  // grid's own controls (its search row, which Find opens, and its cells' buttons, which its keys
  // reach).
  const auto inGrid = [](const QWidget* Widget) {
    for (; Widget != nullptr; Widget = Widget->parentWidget()) {
      if (dynamic_cast<const TQorGrid*>(Widget) != nullptr) return true;
    }
    return false;
  };
  for (QToolButton* button : Window.findChildren<QToolButton*>()) {
    if (button->objectName().isEmpty() || button->objectName().startsWith("qt_")) continue;
    if (button->defaultAction() != nullptr || qobject_cast<QToolBar*>(button->parentWidget()))
      continue;
    if ((button->menu() != nullptr && button->popupMode() == QToolButton::InstantPopup) ||
        button->arrowType() != Qt::NoArrow || inGrid(button))
      continue;
    if (OwningWindow(button) != &Window) continue;
    commands.insert(button);
  }
  std::map<QString, std::string> keys;
  const auto noteKey = [&](const QKeySequence& Key, const QObject* Owner) {
    if (Key.isEmpty()) return;
    const auto [at, added] = keys.emplace(Key.toString(), NameOf(Owner));
    EXPECT_TRUE(added) << Label << ": " << Key.toString().toStdString() << " stands for "
                       << at->second << " and " << NameOf(Owner);
  };
  for (QAction* action : Window.findChildren<QAction*>()) {
    if (action->shortcuts().isEmpty() || OwningWindow(action) != &Window) continue;
    for (const QKeySequence& key : action->shortcuts()) noteKey(key, action);
    commands.insert(action);
  }
  for (QAbstractButton* button : Window.findChildren<QAbstractButton*>()) {
    if (button->shortcut().isEmpty() || OwningWindow(button) != &Window) continue;
    noteKey(button->shortcut(), button);
    commands.insert(button);
  }
  for (QShortcut* shortcut : Window.findChildren<QShortcut*>()) {
    if (OwningWindow(shortcut) != &Window) continue;
    noteKey(shortcut->key(), shortcut);
    commands.insert(shortcut);
  }
  // A button's drop-down (the arrow beside it) is in the menus too: the same menu as a sub-menu,
  // or each of its items.
  for (QToolButton* button : Window.findChildren<QToolButton*>()) {
    QMenu* menu = button->menu();
    if (menu == nullptr || button->popupMode() == QToolButton::InstantPopup ||
        OwningWindow(button) != &Window || button->objectName().startsWith("qt_"))
      continue;
    bool held = items.count(menu->menuAction()) != 0;
    if (!held && !menu->actions().isEmpty()) {
      held = true;
      for (const QAction* action : menu->actions())
        held = held && (action->isSeparator() || items.count(action) != 0);
    }
    EXPECT_TRUE(held) << Label << ": the drop-down of " << NameOf(button) << " ("
                      << menu->objectName().toStdString() << ") is in no menu";
  }
  for (QObject* command : commands) {
    const QAction* item = expectHeld(*command);
    if (item == nullptr || item == command) continue;
    // The key belongs to the item, where the menu shows it.
    QKeySequence own;
    if (auto* action = qobject_cast<QAction*>(command)) own = action->shortcut();
    if (auto* button = qobject_cast<QAbstractButton*>(command)) own = button->shortcut();
    EXPECT_TRUE(own.isEmpty()) << Label << ": " << NameOf(command) << " keeps its key "
                               << own.toString().toStdString() << " from its menu item";
  }
  EXPECT_FALSE(commands.empty()) << Label;
}

// A menu text as the user reads it: without the marks of its access letter.
inline QString ShownText(const QString& Text) {
  QString shown;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text.at(i) == '&' && i + 1 < Text.size()) ++i;
    shown += Text.at(i);
  }
  return shown;
}

// The access letter of a menu text: the character after the first single "&".
inline QChar AccessLetter(const QString& Text) {
  for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
    if (Text.at(i) != '&') continue;
    if (Text.at(i + 1) == '&') {
      ++i;
      continue;
    }
    return Text.at(i + 1).toUpper();
  }
  return {};
}

// Every shown item of the menu bar and of each of its menus, of the menus of its corners' buttons,
// and of each grid's popup as it opens on each column of the grid's first row (which the Menu key
// opens on the current cell), has an access letter no other shown item of the same menu has.
inline void ExpectAccessLettersOfTheirOwn(QMainWindow& Window, const std::string& Label) {
  std::set<const QMenu*> walked;
  const auto check = [&](const auto& Self, const QList<QAction*>& Actions,
                         const std::string& Where) -> void {
    std::map<QChar, QString> letters;
    for (QAction* action : Actions) {
      if (action->isSeparator() || !action->isVisible()) continue;
      const QString text = action->text();
      const QChar letter = AccessLetter(text);
      EXPECT_FALSE(letter.isNull()) << Label << " " << Where << ": " << text.toStdString();
      if (!letter.isNull()) {
        const auto [at, added] = letters.emplace(letter, text);
        EXPECT_TRUE(added) << Label << " " << Where << ": " << text.toStdString() << " and "
                           << at->second.toStdString() << " share "
                           << QString(letter).toStdString();
      }
      if (QMenu* menu = action->menu(); menu != nullptr && walked.insert(menu).second)
        Self(Self, menu->actions(), Where + " > " + text.toStdString());
    }
  };
  check(check, Window.menuBar()->actions(), "menu bar");
  for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
    QWidget* widget = Window.menuBar()->cornerWidget(corner);
    if (widget == nullptr) continue;
    for (QToolButton* button : widget->findChildren<QToolButton*>()) {
      if (QMenu* menu = button->menu(); menu != nullptr && walked.insert(menu).second)
        check(check, menu->actions(), "corner " + NameOf(button));
    }
  }
  for (QWidget* widget : Window.findChildren<QWidget*>()) {
    // The grid class has no meta-object of its own: found by its C++ class.
    auto* grid = dynamic_cast<TQorGrid*>(widget);
    QMenu* popup = grid != nullptr ? grid->PopupMenu() : nullptr;
    if (popup == nullptr || grid->RowCount() <= grid->FixedRows()) continue;
    const int row = grid->FixedRows();
    for (int col = grid->FixedCols(); col < grid->ColCount(); ++col) {
      // As the Menu key opens it on the current cell.
      grid->SetCurrentCell(col, row);
      if (grid->OnRightClickCell) grid->OnRightClickCell(row, col);
      emit popup->aboutToShow();
      // A popup rebuilt at each opening has new sub-menus each time.
      walked.clear();
      check(check, popup->actions(), fmt::format("popup of {} at column {}", NameOf(grid), col));
    }
  }
}

}  // namespace qor::test
