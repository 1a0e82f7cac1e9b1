// Every window the program can open, found from the program itself: the launcher's menu items,
// the editor each family item opens with every action of its menus, tool bars and grid popups,
// the registry of the grids' port and device dialogs and the makers of the windows that grid
// cells open; every registered Linux settings dialog must be among those reached. In each window,
// every push and tool button is pressed and a grid's first row double-clicked, and the windows they
// show are walked in turn; a button that is destructive or reaches beyond the test is listed with
// its reason. In each, every widget that takes input is driven or listed with the reason it is not.
// A number box of any kind takes a number beyond its range by keystrokes and leaves with Tab, and
// takes one below its range as a paste: each keeps what was typed, marked, for its dialog to refuse
// on OK.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/dialogs/developer_window.h"
#include "editor/dialogs/device_template_maker.h"
#include "editor/dialogs/field_guard.h"
#include "editor/dialogs/firmware_update_dialog.h"
#include "editor/dialogs/formula_help.h"
#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/ip_settings_dialog.h"
#include "editor/dialogs/load_error.h"
#include "editor/dialogs/log_form.h"
#include "editor/dialogs/modem_port_dialogs.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/protocol_subversion_dialog.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/dialogs/subtype_dialogs.h"
#include "editor/entry/launcher.h"
#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/recorded_questions.h"
#include "editor/session/editor_session.h"
#include "iec61850ui/iec61850ui.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxui/linuxui.h"
#include "linuxui/settings_dialog.h"
#include "linuxui/shared_widgets.h"
#include "model/device.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "scoped_registration.h"

namespace qor::test {
namespace {

// What a window is called in the table: its object name, else its class.
std::string InputWindowName(const QWidget& Window) {
  const QString name = Window.objectName();
  if (!name.isEmpty()) return name.toStdString();
  return std::string(Window.metaObject()->className()) + " \"" +
         Window.windowTitle().toStdString() + "\"";
}

// A field as the tables name it: its guard's name, else its class, object name and group.
std::string InputFieldKey(const QWidget& Widget) {
  const QVariant name = Widget.property(TFieldGuard::kFieldNameProperty);
  if (name.isValid()) return name.toString().toStdString();
  std::string where = Widget.metaObject()->className();
  if (!Widget.objectName().isEmpty()) where += " " + Widget.objectName().toStdString();
  for (const QWidget* up = Widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* box = qobject_cast<const QGroupBox*>(up)) {
      where += " in \"" + box->title().toStdString() + "\"";
      break;
    }
  }
  return where;
}

std::string InputActionName(const QAction& Action) {
  const QString name = Action.objectName();
  return (name.isEmpty() ? Action.text().remove(QLatin1Char('&')) : name).toStdString();
}

// Actions not triggered, each with its reason. An action that reaches beyond the test's own
// process or files, or ends the window the walk goes on in.
const std::map<std::string, std::string>& InputActionsNotTriggered() {
  static const std::map<std::string, std::string> reasons = {
      {"Exit1", "closes the editor the walk goes on in"},
      {"Exit", "closes the editor the walk goes on in"},
      {"ToolButton_WWW", "opens the device's web interface in a browser"},
      {"ToolButton_PLC", "starts the PLC editor, a program of its own"},
      {"menuPLC", "starts the PLC editor, a program of its own"},
      {"HelpContents1", "opens the help file in a browser"},
  };
  return reasons;
}

std::string InputButtonName(const QAbstractButton& Button) {
  const QString name = Button.objectName();
  return (name.isEmpty() ? Button.text().remove(QLatin1Char('&')) : name).toStdString();
}

// Push and tool buttons not pressed, by window and button, each with its reason: what they do
// is destructive (it removes what the walk goes on in) or reaches beyond the test's process.
const std::map<std::string, std::string>& InputButtonsNotPressed() {
  static const char* const fault =
      "raises a program fault on purpose, for the fault report; it opens no window";
  static const char* const update =
      "asks the update server, beyond the test's process; its answer goes to the memo";
  static const std::map<std::string, std::string> reasons = {
      {"SCPSettingsForm2 | Button_Putty", "starts PuTTY, a program of its own"},
      {"SCPSettingsForm2 | Button_OpenTerminal",
       "starts PuTTY on the device, a program of its own"},
      {"SCPSettingsForm2 | Button_ChangePassword", "changes the password on the device"},
      {"SCPSettingsForm2 | Button_Test", "logs in on the device"},
      {"SCPSettingsForm2 | Button_GetLogs", "fetches the device's logs"},
      {"SCPSettingsForm2 | Button_R1", "restarts a service on the device"},
      {"SCPSettingsForm2 | Button_R2", "restarts a service on the device"},
      {"SCPSettingsForm2 | Button_R3", "restarts a service on the device"},
      {"SCPSettingsForm2 | Button_Reboot", "reboots the device"},
      {"SSHUpdateForm | Button_UpdateFromFile", "sends a firmware file to the device"},
      {"SSHUpdateForm | Button_GetResult", "reads the update's result from the device"},
      {"removePort | ButtonRemove", "removes ports from the configuration walked, at once"},
      {"removePort | ButtonRemoveAll", "removes every port from the configuration walked, at once"},
      {"removeFormulaForm | ButtonRemove",
       "removes formulas from the configuration walked, at once"},
      {"resetForm | Button_OK", "resets the configuration walked"},
      {"Form_iec61850Load | Button_Remove",
       "removes the chosen IED's model from the configuration walked"},
      {"Mainform_kxd | ToolButton_Remove",
       "removes the chosen ports, devices, objects or formulas from the configuration walked, at "
       "once"},
      {"Mainform_kxd | ButtonUpdateKXDInfo", "reads the device's information over the IEC link"},
      {"Form_DebugTest | Button_EDivByZero", fault},
      {"Form_DebugTest | Button_Assert test", fault},
      {"Form_DebugTest | Button_check Qor upd.", update},
      {"Form_DebugTest | Button_check Dev. upd.", update},
      {"Form_DebugTest | Button_del obj.upaddr=0",
       "deletes every object whose upward address is 0 from the configuration walked"},
      {"Form_DebugTest | Button_del frm.upaddr=0",
       "deletes every formula whose upward address is 0 from the configuration walked"},
  };
  return reasons;
}

const char* const kRangeEditReason =
    "a range of ports that Enter ticks in the check list beside it; the ticks are what is saved";

// Grids of the grid class: each cell's editor and its check belong to the grid's binder.
const char* const kGridReason =
    "a grid: its cells' editors and checks are its binder's; the Linux dialogs' cells are typed by "
    "keys and OK'd in the dialogs' cell table, the editor's in the grids' own tests";

// Unguarded fields, by window and field, each with the reason it is not a row here.
const std::map<std::string, std::string>& InputFieldReasons() {
  static const std::map<std::string, std::string> reasons = {
      {"Form2_main | QLineEdit Edit_PC",
       "the product code to open, not saved: marked while it is no product code"},
      {"KXF_QJN_RedirForm | QLineEdit EditDevNo",
       "a device number sent to the device as a command, not saved; it takes digits only"},
      {"Form_prtGrouping | QLineEdit GEdit1 in \"Group 1\"", kRangeEditReason},
      {"Form_prtGrouping | QLineEdit GEdit1 in \"Group 2\"", kRangeEditReason},
      {"Form_prtGrouping | QLineEdit GEdit1 in \"Group 3\"", kRangeEditReason},
      {"Form_ForbPorts | QLineEdit GEdit1 in \"Select Forbidden Ports\"", kRangeEditReason},
      {"Form_AddRemForbPorts | QLineEdit Edit_PortList",
       "a list of ports to act on, not saved: OK names a list it cannot read and changes nothing"},
      {"Form_AddRemForbPorts | QLineEdit Edit_DeviceList",
       "a list of devices to act on, not saved: OK names a list it cannot read and changes "
       "nothing"},
      {"Form_DebugTest | QPlainTextEdit Memo1",
       "the developer window's output, written by its commands, not saved"},
      {"FormulaHelpForm | QTextEdit FormulaEdit",
       "the clicked formula's text: a syntax error and references to no object are marked red as "
       "typed, and a text the compiler refuses is named on closing and not stored"},
      {"ChatFileForm | QPlainTextEdit Memo1", "the modem chat script: any text is a script"},
      {"Mainform_kxd | QLineEdit searchEdit", "the text Find looks for in the grid, not saved"},
      {"Mainform_kxd | QPlainTextEdit Memo_conf",
       "the text of the Linux file chosen in the Linux tab: any text is a file's text"},
  };
  return reasons;
}

// Fields whose value OK checks: a bad one typed and left, then OK, keeps the window open and is
// named in it.
const std::set<std::string>& InputFieldsOKRefuses() {
  static const std::set<std::string> fields = {"Form_ReplaceIF | QComboBox"};
  return fields;
}

struct TFieldRow {
  std::string Window;
  std::string Field;
  // Empty when the field keeps what was typed; else what went wrong, or why it is listed.
  std::string Outcome;
};

class TInputWalk : public QObject {
 public:
  TInputWalk() { qApp->installEventFilter(this); }
  ~TInputWalk() override { qApp->removeEventFilter(this); }

  // Windows walked elsewhere (the launcher, the editor) are not closed when shown.
  std::set<const QWidget*> Kept;
  std::vector<TFieldRow> Rows;
  // The names of the windows walked, in order.
  std::vector<std::string> Windows;
  std::set<const QWidget*> Walked;
  // The class-wide reasons used.
  std::set<std::string> Reasons;
  // The number boxes and up-down edits driven.
  int NumberBoxes = 0;
  // Windows shown by the last trigger.
  std::vector<QPointer<QWidget>> Shown;

  // Triggers Action; every window it shows is walked and closed.
  void Trigger(QAction* Action) {
    Shown.clear();
    Action->trigger();
    Settle();
  }

  void Settle() {
    while (FPending > 0) QApplication::processEvents();
  }

  // Walks the inputs of Window, on each page of its tab widgets, and presses the buttons on each
  // page: the windows they open are walked in turn.
  void Walk(QWidget* Window) {
    const std::string name = InputWindowName(*Window);
    Windows.push_back(name);
    Walked.insert(Window);
    // A window's buttons once, wherever it opens: a window a button of its own opens again ends.
    // The launcher and the editor are walked by the test itself, the editor once per family, whose
    // pages and frames differ.
    const bool press = Kept.count(Window) != 0 || Pressed.insert(name).second;
    const QPointer<QWidget> window(Window);
    std::set<const QWidget*> seen;
    std::set<const QWidget*> pressed;
    WalkShown(Window, name, seen);
    if (press) PressButtons(window, name, pressed);
    std::vector<QPointer<QTabWidget>> tabWidgets;
    for (QTabWidget* tabs : Window->findChildren<QTabWidget*>()) tabWidgets.emplace_back(tabs);
    for (const QPointer<QTabWidget>& tabs : tabWidgets) {
      if (window.isNull() || !window->isVisible()) return;
      if (tabs.isNull() || tabs->window() != Window || !tabs->isVisibleTo(Window)) continue;
      const int current = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        WalkShown(Window, name, seen);
        if (press) PressButtons(window, name, pressed);
        if (window.isNull() || !window->isVisible() || tabs.isNull()) return;
      }
      tabs->setCurrentIndex(current);
    }
  }

  // The windows each button opened, by the window and button pressed.
  std::map<std::string, std::set<std::string>> Opened;
  // The listed buttons met.
  std::set<std::string> ButtonsListed;
  int Presses = 0;
  // The fields driven to OK's refusal.
  std::set<std::string> OKRefused;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Show || Event->spontaneous()) return false;
    auto* window = qobject_cast<QWidget*>(Watched);
    if (window == nullptr || !window->isWindow() || !IsInputWindow(*window)) return false;
    if (window == FReshown) return false;
    Shown.emplace_back(window);
    if (Kept.count(window) != 0) return false;
    ++FPending;
    QMetaObject::invokeMethod(
        this,
        [this, shown = QPointer<QWidget>(window)] {
          // Counted down also when a button's fault unwinds the visit: the walk goes on.
          struct TDone {
            int& Pending;
            ~TDone() { --Pending; }
          } done{FPending};
          Visit(shown);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  // A dialog, a main window or a popup of the program's own; not Qt's parts of a field (a menu, a
  // combo's list, a completer's list, a tool tip).
  static bool IsInputWindow(const QWidget& Window) {
    if (qobject_cast<const QDialog*>(&Window) != nullptr ||
        qobject_cast<const QMainWindow*>(&Window) != nullptr)
      return true;
    if (qobject_cast<const QMenu*>(&Window) != nullptr ||
        qobject_cast<const QAbstractItemView*>(&Window) != nullptr ||
        Window.inherits("QComboBoxPrivateContainer") || Window.inherits("QTipLabel"))
      return false;
    const Qt::WindowType type = Window.windowType();
    return type == Qt::Window || type == Qt::Popup || type == Qt::Tool;
  }

  void Visit(const QPointer<QWidget>& Window) {
    if (Window.isNull() || !Window->isVisible()) return;
    if (qobject_cast<QFileDialog*>(Window.data()) != nullptr) {
      // Qt's own: the name it gives is checked by the road that takes it (the file roads' tests).
      Windows.push_back("QFileDialog");
    } else {
      Walk(Window);
    }
    if (Window.isNull()) return;
    if (auto* dialog = qobject_cast<QDialog*>(Window.data())) {
      // A dialog's own Cancel may ask first; the walk ends it as closing it does.
      dialog->QDialog::done(QDialog::Rejected);
    } else {
      Window->hide();
    }
  }

  // The push and tool buttons of the page shown that act on their own (not a dialog's OK or
  // Cancel, a number box's arrows, a tab bar's scroll, an action's or a menu's button).
  static std::vector<QPointer<QAbstractButton>> ButtonsShown(QWidget* Window) {
    std::vector<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton* button : Window->findChildren<QAbstractButton*>()) {
      if (button->window() != Window || !button->isVisibleTo(Window) || !button->isEnabled())
        continue;
      auto* tool = qobject_cast<QToolButton*>(button);
      if ((qobject_cast<QPushButton*>(button) == nullptr && tool == nullptr) ||
          button->isCheckable())
        continue;
      if (tool != nullptr && (tool->defaultAction() != nullptr || tool->menu() != nullptr))
        continue;
      bool part = false;
      for (QWidget* up = button->parentWidget(); up != nullptr && up != Window;
           up = up->parentWidget()) {
        if (qobject_cast<QDialogButtonBox*>(up) != nullptr ||
            qobject_cast<QAbstractSpinBox*>(up) != nullptr ||
            qobject_cast<QTabBar*>(up) != nullptr || dynamic_cast<TEditUpDown*>(up) != nullptr)
          part = true;
      }
      if (!part) buttons.emplace_back(button);
    }
    return buttons;
  }

  // Presses each button not pressed yet; the windows it shows are walked and closed by the time
  // its click returns or the events it queued are done.
  void PressButtons(const QPointer<QWidget>& Window, const std::string& Name,
                    std::set<const QWidget*>& Done) {
    for (const QPointer<QAbstractButton>& button : ButtonsShown(Window)) {
      if (Window.isNull() || !Window->isVisible()) return;
      if (button.isNull() || !button->isVisible() || !button->isEnabled()) continue;
      if (!Done.insert(button).second) continue;
      const std::string key = Name + " | " + InputButtonName(*button);
      if (InputButtonsNotPressed().count(key) != 0) {
        ButtonsListed.insert(key);
        continue;
      }
      if (!Press(Window, key, [&button] { button->click(); })) return;
    }
    // A grid's row double-clicked opens its item's window where it has one (a zone's editor).
    // The grid has no meta-object of its own.
    std::vector<QPointer<QWidget>> grids;
    for (QWidget* widget : Window->findChildren<QWidget*>()) {
      if (dynamic_cast<TQorGrid*>(widget) != nullptr) grids.emplace_back(widget);
    }
    for (const QPointer<QWidget>& found : grids) {
      if (Window.isNull() || !Window->isVisible()) return;
      auto* grid = dynamic_cast<TQorGrid*>(found.data());
      if (grid == nullptr) continue;
      if (grid->window() != Window || !grid->isVisibleTo(Window) || !grid->OnDblClickCell ||
          grid->RowCount() <= grid->FixedRows() || !Done.insert(grid).second)
        continue;
      const QPointer<QWidget> alive(grid);
      for (int col = grid->FixedCols(); col < grid->ColCount() && !alive.isNull(); ++col) {
        const std::string key = Name + " | " + grid->objectName().toStdString() + " double-click";
        if (!Press(Window, key, [&alive, grid, col] {
              if (!alive.isNull()) grid->OnDblClickCell(grid->FixedRows(), col);
            }))
          return;
      }
    }
  }

  // Runs Act; the windows it shows are walked and closed by the time it returns or the events it
  // queued are done. False when Act ended Window for good.
  bool Press(const QPointer<QWidget>& Window, const std::string& Key,
             const std::function<void()>& Act) {
    const size_t before = Shown.size();
    const int level = FPending;
    ++Presses;

    Act();
    while (FPending > level) QApplication::processEvents();
    for (size_t i = before; i < Shown.size(); ++i) {
      if (!Shown[i].isNull() && Shown[i] != Window.data())
        Opened[Key].insert(InputWindowName(*Shown[i]));
    }
    if (Window.isNull()) return false;
    // A button that ends its window (its own OK or Cancel): shown again for the next one.
    if (!Window->isVisible()) {
      FReshown = Window;
      Window->show();
      FReshown = nullptr;
    }
    return true;
  }

  void WalkShown(QWidget* Window, const std::string& Name, std::set<const QWidget*>& Seen) {
    for (QWidget* widget : Window->findChildren<QWidget*>()) {
      if (widget->window() != Window || !widget->isVisibleTo(Window) || !widget->isEnabled())
        continue;
      if (!Seen.insert(widget).second) continue;
      Field(Window, Name, widget);
    }
  }

  void Add(const std::string& Window, const QWidget& Widget, std::string Outcome) {
    Rows.push_back({Window, InputFieldKey(Widget), std::move(Outcome)});
  }

  void Field(QWidget* Window, const std::string& Name, QWidget* Widget) {
    if (auto* box = qobject_cast<QAbstractSpinBox*>(Widget)) {
      if (box->isReadOnly()) return;
      Add(Name, *box, DriveNumberBox(Window, box));
      return;
    }
    // A grid's or list's header takes no value.
    if (qobject_cast<QHeaderView*>(Widget) != nullptr) return;
    if (auto* edit = qobject_cast<QLineEdit*>(Widget)) {
      if (edit->isReadOnly()) return;
      QWidget* up = edit->parentWidget();
      // Part of a combo or a number box, which is the field.
      if (qobject_cast<QComboBox*>(up) != nullptr || qobject_cast<QAbstractSpinBox*>(up) != nullptr)
        return;
      if (auto* pair = dynamic_cast<TEditUpDown*>(up)) {
        Add(Name, *edit, DriveUpDownEdit(Window, pair));
        return;
      }
      Add(Name, *edit, Listed(Name, *edit));
      return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(Widget)) {
      // A choice list takes no value outside its items.
      if (!combo->isEditable()) return;
      if (InputFieldsOKRefuses().count(Name + " | " + InputFieldKey(*combo)) != 0) {
        Add(Name, *combo, DriveRefusedOnOK(Window, combo));
        return;
      }
      Add(Name, *combo, Listed(Name, *combo));
      return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(Widget)) {
      if (!text->isReadOnly()) Add(Name, *text, Listed(Name, *text));
      return;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(Widget)) {
      if (!rich->isReadOnly()) Add(Name, *rich, Listed(Name, *rich));
      return;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(Widget)) {
      if (qobject_cast<QTableView*>(view) != nullptr) {
        Add(Name, *view, {});
        Reasons.insert(kGridReason);
      } else if (view->editTriggers() != QAbstractItemView::NoEditTriggers &&
                 HasEditableItem(*view)) {
        Add(Name, *view, Listed(Name, *view));
      }
    }
  }

  // A list whose items only tick or choose takes no typed value.
  static bool HasEditableItem(const QAbstractItemView& View) {
    const QAbstractItemModel* model = View.model();
    if (model == nullptr) return false;
    for (int row = 0; row < model->rowCount(); ++row) {
      for (int column = 0; column < model->columnCount(); ++column) {
        if (model->flags(model->index(row, column)) & Qt::ItemIsEditable) return true;
      }
    }
    return false;
  }

  static std::string Listed(const std::string& Window, const QWidget& Widget) {
    const QVariant guarded = Widget.property(TFieldGuard::kFieldNameProperty);
    if (guarded.isValid()) return {};
    const auto found = InputFieldReasons().find(Window + " | " + InputFieldKey(Widget));
    if (found != InputFieldReasons().end()) return {};
    return "unguarded, and listed with no reason";
  }

  // Leaves the field as Tab does; where the window is not the active one, the field is told.
  static void Leave(QWidget* Field) {
    QTest::keyClick(Field, Qt::Key_Tab);
    if (Field->hasFocus() || QApplication::focusWidget() == Field) {
      QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
      QApplication::sendEvent(Field, &out);
    }
  }

  static void TypeOver(QWidget* Field, const QString& Text) {
    Field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Field, Text);
    Leave(Field);
  }

  static void PasteOver(QWidget* Field, const QString& Text) {
    QApplication::clipboard()->setText(Text);
    Field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
    Leave(Field);
  }

  // A number beyond the range, typed, then one below it, pasted: each stays as it was given, and
  // the box is marked.
  static std::string CheckKept(QWidget* Marked, const std::function<QString()>& Text,
                               const std::function<void(const QString&)>& Give,
                               const QString& Bad) {
    Give(Bad);
    if (Text() != Bad)
      return "\"" + Bad.toStdString() + "\" became \"" + Text().toStdString() + "\"";
    if (GetTag(Marked) != -1) return "\"" + Bad.toStdString() + "\" is not marked";
    return {};
  }

  // Beyond the range, and beyond a field's own rule near it: the range's end with a digit added,
  // where a key dropped would leave a number in range.
  static QString Over(qint64 Max) { return QString::number(Max) + QLatin1Char('9'); }
  static QString Under(qint64 Min) {
    return QStringLiteral("-") + QString::number(std::max<qint64>(Min < 0 ? -Min : Min, 1)) +
           QLatin1Char('9');
  }

  std::string DriveNumberBox(QWidget* Window, QAbstractSpinBox* Box) {
    ++NumberBoxes;
    Window->activateWindow();
    qint64 min = 0;
    qint64 max = 0;
    if (auto* spin = qobject_cast<QSpinBox*>(Box)) {
      min = spin->minimum();
      max = spin->maximum();
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(Box)) {
      if (real->maximum() > 1e15 || real->minimum() < -1e15)
        return {};  // every number the keyboard can give is in range
      min = static_cast<qint64>(real->minimum()) - 1;
      max = static_cast<qint64>(real->maximum()) + 1;
    } else if (qobject_cast<QDateTimeEdit*>(Box) != nullptr) {
      return {};  // each section of a date or time takes only its own digits
    }
    auto text = [Box] {
      QString shown = Box->text();
      if (auto* spin = qobject_cast<QSpinBox*>(Box)) return spin->cleanText();
      if (auto* real = qobject_cast<QDoubleSpinBox*>(Box)) return real->cleanText();
      return shown;
    };
    std::string fault = CheckKept(
        Box, text, [Box](const QString& Bad) { TypeOver(Box, Bad); }, Over(max));
    if (fault.empty()) {
      fault = CheckKept(
          Box, text, [Box](const QString& Bad) { PasteOver(Box, Bad); }, Under(min));
    }
    return fault;
  }

  // The bad value typed and left, then the window's default button: the window stays, a label of
  // it names the value, and the field gets back what it held.
  std::string DriveRefusedOnOK(QWidget* Window, QComboBox* Combo) {
    OKRefused.insert(InputWindowName(*Window) + " | " + InputFieldKey(*Combo));
    const QString held = Combo->currentText();
    const QString bad = QStringLiteral("eth0;reboot");
    Window->activateWindow();
    TypeOver(Combo, bad);
    QPushButton* ok = nullptr;
    for (QPushButton* button : Window->findChildren<QPushButton*>()) {
      if (button->isDefault() && button->isVisible()) ok = button;
    }
    if (ok == nullptr) return "no default button to press";
    const QPointer<QWidget> window(Window);
    ok->click();
    if (window.isNull() || !window->isVisible()) return "OK took \"" + bad.toStdString() + "\"";
    bool named = false;
    for (QLabel* label : Window->findChildren<QLabel*>())
      named = named || (label->isVisible() && label->text().contains(bad));
    Combo->setEditText(held);
    if (!named) return "OK refused \"" + bad.toStdString() + "\" without naming it";
    return {};
  }

  std::string DriveUpDownEdit(QWidget* Window, TEditUpDown* Pair) {
    ++NumberBoxes;
    Window->activateWindow();
    QLineEdit* edit = Pair->LineEdit();
    auto text = [edit] { return edit->text(); };
    std::string fault = CheckKept(
        edit, text, [edit](const QString& Bad) { TypeOver(edit, Bad); }, Over(Pair->Max()));
    if (fault.empty()) {
      fault = CheckKept(
          edit, text, [edit](const QString& Bad) { PasteOver(edit, Bad); }, Under(Pair->Min()));
    }
    return fault;
  }

  int FPending = 0;
  const QWidget* FReshown = nullptr;
  // The windows whose buttons were pressed, by name.
  std::set<std::string> Pressed;
};

class EveryInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyMainform_kxd();
    DestroyForm2_main();
  }
  void TearDown() override {
    DestroyMainform_kxd();
    DestroyLinuxDialogs();
    DestroyIec61850Dialogs();
    DestroyForm2_main();
  }

  TScopedRegistration<TLinuxUIContext> FLinuxContext{
      &SetLinuxUIContext,
      EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame)};
  TScopedRegistration<TIec61850UIContext> FSclContext{
      &SetIec61850UIContext,
      TIec61850UIContext{[] { return Mainform_kxdExists() ? GetCurrentSetupData() : nullptr; }}};
  // Questions are answered No: nothing is removed, saved or sent on a question.
  TRecordedQuestions FQuestions;
  TScopedRegistration<TUiServices*> FQuestionsGuard{SetUiServices, &FQuestions};
};

// Every action of the window that is enabled, once, with its menus' own updates first.
// An action an earlier one removed (a rebuilt menu) is null when its turn comes.
std::vector<QPointer<QAction>> InputActionsOf(QWidget& Window) {
  for (QMenu* menu : Window.findChildren<QMenu*>()) emit menu->aboutToShow();
  std::vector<QPointer<QAction>> actions;
  std::set<QAction*> seen;
  for (QAction* action : Window.findChildren<QAction*>()) {
    if (action->menu() != nullptr || action->isSeparator() || !seen.insert(action).second) continue;
    actions.push_back(action);
  }
  return actions;
}

// A VLAN that a port uses, where the family has Linux settings: its Delete in the network settings
// asks where the port goes.
void GiveAPortAVLAN(TKXSetupData& Setup) {
  TLinuxConf* linux = GetLinuxConf(Setup);
  TLinuxConf_Network_ethX* eth0 =
      linux != nullptr ? linux->Network().FindInterface("eth0") : nullptr;
  if (eth0 == nullptr) return;
  eth0->VLANs().SetEntry(5, "10.5.0.1", 16);
  Port* port = Setup.InsertPortsSilent(nullptr, -1, 1);
  port->SetProtocol(prIec60870Up);
  port->SetCommunicationMode(kCommModeTcpIpServer);
  port->InterfaceName = "eth0.5";
  linux->GenerateNetworkFiles();
  linux->GenerateFirewallScript();
  linux->GenerateQorConfFiles();
}

TEST_F(EveryInputTest, EveryInputOfEveryWindowKeepsWhatWasTypedOrHasAReason) {
  RegisterLinuxUI(EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  RegisterIec61850UI({[] { return Mainform_kxdExists() ? GetCurrentSetupData() : nullptr; }});
  TInputWalk walk;
  TForm2_main* launcher = GetForm2_main();
  walk.Kept.insert(launcher);
  // The family items open this editor; it is walked here, not closed when shown.
  TMainform_kxd* editor = GetMainform_kxd();
  walk.Kept.insert(editor);
  launcher->show();
  walk.Walk(launcher);
  // The launcher's New opened the editor on its product code; the family items open it afresh.
  editor->Session().GetSetupData()->ClearModified();
  editor->hide();
  auto notTriggered = [&](QAction& Action) {
    const auto found = InputActionsNotTriggered().find(InputActionName(Action));
    return found != InputActionsNotTriggered().end();
  };
  for (const QPointer<QAction>& item : InputActionsOf(*launcher)) {
    if (item.isNull() || !item->isEnabled() || notTriggered(*item)) continue;
    SCOPED_TRACE("launcher: " + InputActionName(*item));
    walk.Trigger(item);
    if (!editor->isVisible()) continue;
    // A family's editor: every action of it, over the configuration it opened with.
    const std::string product = editor->Session().GetProductSettings().GetProductCode();
    GiveAPortAVLAN(*editor->Session().GetSetupData());
    walk.Walk(editor);
    for (const QPointer<QAction>& action : InputActionsOf(*editor)) {
      if (action.isNull() || !action->isEnabled() || !action->isVisible() || notTriggered(*action))
        continue;
      SCOPED_TRACE(product + ": " + InputActionName(*action));
      walk.Trigger(action);
    }
    // The grids' port and device dialogs, from the session and the registry, bound to a port
    // and a device.
    TKXSetupData& setup = *editor->Session().GetSetupData();
    if (setup.GetDevCount() == 0) setup.InsertDevices(nullptr, false, -1, 1);
    TEditorDialogGetters& getters = EditorDialogGetters();
    TPortDeviceDialogs& portDevices = editor->Session().PortDeviceDialogs();
    TSettingsDialogs& settings = editor->Session().SettingsDialogs();
    for (TDeviceDialog* dialog : std::initializer_list<TDeviceDialog*>{
             portDevices.GetProtSubVer(), getters.IEDPick ? getters.IEDPick() : nullptr,
             getters.BRCBConf ? getters.BRCBConf() : nullptr}) {
      if (dialog == nullptr || setup.GetDevCount() == 0) continue;
      dialog->SetDevice(setup.GetDev(0));
      dialog->show();
      walk.Settle();
    }
    for (TPortDialog* dialog : std::initializer_list<TPortDialog*>{
             portDevices.GetForm_IPSettings3(), portDevices.GetTcpIpForm2(),
             settings.GetChatFileForm(), settings.GetForm_SMS()}) {
      if (dialog == nullptr || setup.GetPrtCount() == 0) continue;
      dialog->SetPort(setup.GetPrt(0));
      dialog->show();
      walk.Settle();
    }
    // The windows the grids' cells and popups and the status bar open, from their makers.
    TEditorSession& session = editor->Session();
    for (QWidget* window : std::initializer_list<QWidget*>{
             session.PortGroupDialogs().GetForbPortsForm(),
             session.PortGroupDialogs().GetForbPortsForm10(),
             session.PortGroupDialogs().GetAddRemForbPortsForm(), session.GetForm_TemplateMaker(),
             editor->GetForm_DebugTest(), GetSSHUpdateForm(editor), GetLogForm(editor),
             GetConfLoadErrorForm(editor), GetFormulaHelpForm(session, editor),
             session.ObjectSubTypeDialogs().GetObjectSubTypeUpForm(),
             session.ObjectSubTypeDialogs().GetObjectSubTypeDownForm()}) {
      window->show();
      walk.Settle();
    }
    editor->Session().GetSetupData()->ClearModified();
    editor->hide();
  }

  // Each registered Linux dialog was reached by an action.
  for (int which = 0; which <= static_cast<int>(TLinuxDialog::Comtrade); ++which) {
    QDialog* dialog = GetLinuxDialog(static_cast<TLinuxDialog>(which));
    if (dialog != nullptr && walk.Walked.count(dialog) == 0)
      ADD_FAILURE() << "the registered dialog " << InputWindowName(*dialog)
                    << " is reached by no action";
  }
  std::ostringstream faults;
  for (const TFieldRow& row : walk.Rows) {
    if (!row.Outcome.empty())
      faults << row.Window << " | " << row.Field << ": " << row.Outcome << "\n";
  }
  EXPECT_EQ(faults.str(), "");
  // The windows whose number boxes rewrote what was typed are among those walked.
  for (const char* name : {"IntervalGroupsForm", "FormGeneralSettings", "addPort", "addObjectForm",
                           "NetworkSettingsForm", "Form_IPSettings3", "objectSybTypeUpForm",
                           "objectSybTypeDownForm", "Form_ReplaceIF"}) {
    EXPECT_NE(std::find(walk.Windows.begin(), walk.Windows.end(), name), walk.Windows.end())
        << name;
  }
  EXPECT_GT(walk.NumberBoxes, 0);
  for (const std::string& field : InputFieldsOKRefuses())
    EXPECT_EQ(walk.OKRefused.count(field), 1U) << "never driven: " << field;
  // Each button listed is one the walk met.
  for (const auto& entry : InputButtonsNotPressed()) {
    EXPECT_EQ(walk.ButtonsListed.count(entry.first), 1U) << "listed, never met: " << entry.first;
  }
  // Windows only a button or a row of another window opens are reached through it.
  std::set<std::string> opened;
  for (const auto& entry : walk.Opened) opened.insert(entry.second.begin(), entry.second.end());
  for (const char* name :
       {"QDialog \"Time Zones\"", "TimezoneForm", "Form_PropView", "Form_ReplaceIF"})
    EXPECT_EQ(opened.count(name), 1U) << name;
  // The launcher's and the editor's own buttons and rows are pressed too.
  for (const char* key : {"Form2_main | Button_OpenPC", "Form2_main | SpeedButton_SSH_Settings",
                          "Mainform_kxd | Form"})
    EXPECT_EQ(walk.Opened.count(key), 1U) << key;
  EXPECT_GT(walk.Presses, 0);
}

}  // namespace
}  // namespace qor::test
