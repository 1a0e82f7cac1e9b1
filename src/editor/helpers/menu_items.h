#pragma once

// Every command of a window is in one of its menus, with its key shown there: tool buttons take
// no keyboard focus, and a key no menu shows is a key nobody finds. The helpers here tie a
// command to the menu item that gives it, so that a test can walk the window and find, for each
// tool button, tool bar action and key, the menu item.

class QAbstractButton;
class QAction;
class QChar;
class QMenu;
class QObject;
class QString;
class QToolButton;

namespace qor {

// Item gives Button's command: it clicks the button, is enabled and shown while the button is,
// and takes the button's key, which the menu then shows.
void GiveMenuItem(QAbstractButton& Button, QAction& Item);
// Item, a menu item of its own, runs the same command as Command (a tool bar action or button).
void SetMenuItem(QObject& Command, QAction& Item);
// The menu item that gives Command's command; null when none was set.
QAction* MenuItemOf(const QObject& Command);
// Menu, which Button drops down, goes into Parent as a sub-menu too (before Before, or last): the
// same menu, built as it opens, so the same commands. Checked as Parent opens, it is shown while
// the button offers it (the button may hold it on some pages only) and enabled while the button is.
void GiveDropDownItem(QToolButton& Button, QMenu& Menu, QMenu& Parent, QAction* Before = nullptr);
// An action that shows a state and runs no command needs no menu item.
void MarkShownOnly(QAction& Action);
bool IsShownOnly(const QObject& Action);

// The access letter of a menu text (the character after its first single "&", upper case); null
// when it has none.
QChar AccessLetterOf(const QString& Text);
// Gives each item of Menu and of its sub-menus that has no access letter one that no other item of
// its menu has: the first free letter that begins a word of its text, else any free letter or
// digit of it. Menus whose items are made or renamed as they open call it once they are built.
void GiveAccessLetters(QMenu& Menu);

}  // namespace qor
