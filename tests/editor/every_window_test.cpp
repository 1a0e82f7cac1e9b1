// Every window of the editor and the launcher on a laptop's screen (1366x768): each opens inside
// the screen's available area (on a real X display, the window manager's work area beside its
// panel), a dialog no larger than its room and centred over the window it was opened from, the
// first time and again, and none cuts a text or scrolls where the screen has room.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/ssh_session.h"
#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/dialogs/developer_window.h"
#include "editor/dialogs/device_settings_dialogs.h"
#include "editor/dialogs/device_template_maker.h"
#include "editor/dialogs/firmware_update_dialog.h"
#include "editor/dialogs/formula_help.h"
#include "editor/dialogs/iec_settings_dialog.h"
#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/ip_settings_dialog.h"
#include "editor/dialogs/load_error.h"
#include "editor/dialogs/log_form.h"
#include "editor/dialogs/modem_port_dialogs.h"
#include "editor/dialogs/options_dialog.h"
#include "editor/dialogs/order_code_dialog.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/protocol_subversion_dialog.h"
#include "editor/dialogs/redirection_dialog.h"
#include "editor/dialogs/rtu_modules.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/dialogs/status_bar.h"
#include "editor/dialogs/subtype_dialogs.h"
#include "editor/entry/launcher.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/file_road.h"
#include "editor_fixture.h"
#include "foundation/constants.h"
#include "foundation/ui_services.h"
#include "frames_access.h"
#include "iec61850ui/iec61850ui.h"
#include "iec61850ui/load_dialog.h"
#include "modal_answer.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "window_size_faults.h"

namespace qor::test {
namespace {

class EveryWindow : public EditorTest {
 protected:
  void TearDown() override {
    TSSHCom& ssh = TSSHCom::Instance();
    ssh.Query().Info().LoadFromLines({});
    ssh.State = 0;
    DestroyForm2_main();
    EditorTest::TearDown();
  }

  // A configuration with what the windows list at their widest: fourteen ports named by their
  // protocol (the last a master of IEC 60870), a web server, devices with long names.
  void FillConfiguration() {
    TKXSetupData& config = *Editor->Session().GetSetupData();
    config.ClearDevices();
    config.ClearPorts();
    config.InsertPorts(nullptr, -1, 15);
    for (int i = 0; i < 14; ++i) {
      Port& prt = *config.GetPrt(i);
      prt.SetProtocol(prIec60870Down);
      prt.SetComment("Substation west feeder " + std::to_string(i + 1));
    }
    config.GetPrt(14)->SetProtocol(prWebServer);
    // Redundant pairs, which the forbidden ports' names show.
    config.GetGeneralConf().SetPortMirroringText("1,2\r\n13,14\r\n");
    config.InsertDevices(nullptr, false, -1, 3);
    for (int i = 0; i < 3; ++i) {
      Device& dev = *config.GetDev(i);
      dev.PortIndex = 13;
      dev.SetInUse(true);
      dev.SetComment("Bay controller of the west busbar " + std::to_string(i + 1));
    }
    Editor->Session().RefreshGrids(nullptr);
  }
};

// A window manager on a busy machine may take its time; only a window that never comes fails.
constexpr int kWaitMs = 60000;

// Waits until Window is on the screen: on a real display it is mapped, framed and placed by the
// window manager after show returns, and a size it asked takes effect once the window manager
// confirms it.
void WaitShown(QWidget& Window) {
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QSize size = Window.size();
        return size == size.expandedTo(Window.minimumSize()).boundedTo(Window.maximumSize());
      },
      kWaitMs));
  QApplication::processEvents();
}

// Makes Window the one the user works in, as a click on it does.
void Activate(QWidget& Window) {
  // A window closed a moment ago may still be handing the focus on.
  QApplication::processEvents();
  // An owner hidden with the windows an earlier case left open is shown again first.
  if (!Window.isVisible()) {
    Window.show();
    WaitShown(Window);
  }
  Window.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Window; }, kWaitMs));
}

// Window lies inside the available area with its frame, a dialog within its room and centred over
// Owner (where the area leaves room: an axis on which the frame touches the area's edge was moved
// inside), and it cuts no text.
void CheckPlace(QWidget& Window, const QWidget* Owner) {
  WaitShown(Window);
  const QRect area = Window.screen()->availableGeometry();
  const QRect frame = Window.frameGeometry();
  EXPECT_TRUE(area.contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
      << area.width() << "x" << area.height();
  if (qobject_cast<QDialog*>(&Window) != nullptr) {
    const QSize room = DialogRoom(&Window);
    EXPECT_LE(Window.width(), room.width());
    EXPECT_LE(Window.height(), room.height());
    if (Owner != nullptr) {
      const QPoint centre = Window.geometry().center();
      const QPoint owners = Owner->geometry().center();
      // The frame's estimate before the window manager draws it may be a few pixels more.
      constexpr int edge = 8;
      EXPECT_TRUE(std::abs(centre.x() - owners.x()) <= 2 || frame.left() <= area.left() + edge ||
                  frame.right() >= area.right() - edge)
          << "centre x " << centre.x() << ", its owner's " << owners.x();
      EXPECT_TRUE(std::abs(centre.y() - owners.y()) <= 2 || frame.top() <= area.top() + edge ||
                  frame.bottom() >= area.bottom() - edge)
          << "centre y " << centre.y() << ", its owner's " << owners.y();
    }
  }
  EXPECT_EQ(SizeFaults(Window), std::vector<std::string>{})
      << Window.width() << "x" << Window.height();
}

// Checks the next modal dialog (CheckPlace) once it is open, then closes it as Escape would.
class TModalCheck {
 public:
  explicit TModalCheck(const QWidget* Owner) : FOwner(Owner) { Poll(); }
  ~TModalCheck() { *FAlive = false; }
  TModalCheck(const TModalCheck&) = delete;
  TModalCheck& operator=(const TModalCheck&) = delete;
  bool Seen = false;

 private:
  void Poll() {
    QTimer::singleShot(5, [this, alive = FAlive] {
      if (!*alive) return;
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        Poll();
        return;
      }
      Seen = true;
      const QPointer<QDialog> open(dialog);
      CheckPlace(*dialog, FOwner);
      if (open) open->done(QDialog::Rejected);
    });
  }
  const QWidget* FOwner;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Each window opens inside the screen's available area, a dialog within its room and centred over
// the window it was opened from, and cuts no text: at its first show and again.
TEST_F(EveryWindow, EveryWindowOpensOnALaptopScreenAndCutsNoText) {
  // In the screen's own pixels: a larger font DPI (QT_FONT_DPI) scales the pixels the program
  // sees.
  const QString platform = QGuiApplication::platformName();
  const QScreen& screen = *QGuiApplication::primaryScreen();
  const auto ownPixels = [&](const QSize& Size) {
    return (QSizeF(Size) * screen.devicePixelRatio()).toSize();
  };
  if (platform == "offscreen") {
    ASSERT_EQ(ownPixels(screen.size()), QSize(1366, 768));
  } else if (platform == "xcb") {
    // tests/run_on_xdisplay.sh: the panel takes 32 pixels off the bottom.
    ASSERT_EQ(ownPixels(screen.availableGeometry().size()), QSize(1366, 736));
  }
  TSSHCom& ssh = TSSHCom::Instance();
  TKXSetupData* configuration = nullptr;
  // The SCL load dialog, as the program registers it.
  const TIec61850UIContext keptContext = SetIec61850UIContext(
      {[this]() -> TKXSetupData* { return Editor->Session().GetSetupData(); }});
  struct TSclKept {
    TIec61850UIContext Context;
    ~TSclKept() {
      DestroyIec61850Dialogs();
      SetIec61850UIContext(std::move(Context));
    }
  } sclKept{keptContext};

  enum class TOwner { Launcher, Editor };
  struct Case {
    const char* Name;
    // A window shown by its command; or, with Modal, a command that runs a modal dialog.
    std::function<QWidget*()> Open;
    TOwner Owner = TOwner::Editor;
    std::function<void()> Modal = nullptr;
  };
  TIntegerRangeList groups;
  std::vector<Case> cases = {
      {"Launcher",
       [&]() -> QWidget* {
         TForm2_main* launcher = GetForm2_main();
         ssh.Query().Info().LoadFromLines({"order_code=KXH-1112-R211-C", "QueryDone=1"});
         ssh.State = 1;
         launcher->UpdateSshStatus();
         EXPECT_EQ(TLauncherTestAccess::Label_SSH_Info(launcher)->text(),
                   "Connected: KXH-1112-R211-C");
         launcher->show();
         WaitShown(*launcher);
         // A longer code than the window was made for widens it.
         ssh.Query().Info().LoadFromLines({"order_code=KXH-1112-R211-C-S16-E4-G2", "QueryDone=1"});
         launcher->UpdateSshStatus();
         return launcher;
       },
       TOwner::Launcher},
      {"Editor", [&]() -> QWidget* { return Editor; }},
      {"IEC link settings", [] { return GetKXBonlyForm(); }, TOwner::Launcher},
      {"IEC link settings from the editor",
       [&]() -> QWidget* {
         Control<QAction>(Editor, "ToolButton_COMSettings")->trigger();
         return GetKXBonlyForm();
       }},
      {"Redirection", [] { return GetKXF_QJN_RedirForm(); }, TOwner::Launcher},
      {"RTU modules", [] { return GetRTUModules(); }, TOwner::Launcher},
      {"Add ports", [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().AddPort(); }},
      {"Remove ports",
       [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().RemovePort(); }},
      {"Add devices",
       [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().AddDevice(); }},
      {"Remove devices",
       [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().RemoveDevice(); }},
      {"Add formulas",
       [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().AddFormula(); }},
      {"Remove formulas",
       [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().RemoveFormula(); }},
      {"Add objects",
       [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().AddObject(); }},
      {"Remove objects",
       [&] { return Editor->Session().EditingRoad().AddRemoveDialogs().RemoveObject(); }},
      {"Port groups", [&] { return Editor->Session().PortGroupDialogs().GetPrtGroupingForm(); }},
      // Each kind of group shows other parts of the group dialog.
      {"Redundant pairs", nullptr, TOwner::Editor,
       [&] { Editor->Session().PortGroupDialogs().EditRedundantPairs(groups); }},
      {"Redundant Connections", nullptr, TOwner::Editor,
       [&] { Editor->Session().PortGroupDialogs().EditRedundantConnections(groups); }},
      {"Direct translation", nullptr, TOwner::Editor,
       [&] { Editor->Session().PortGroupDialogs().EditDirectTranslation(groups); }},
      {"Transparent connections", nullptr, TOwner::Editor,
       [&] { Editor->Session().PortGroupDialogs().EditTransparentConnections(groups); }},
      {"Forbidden ports", [&] { return Editor->Session().PortGroupDialogs().GetForbPortsForm(); }},
      {"Forbidden ports of ten",
       [&] { return Editor->Session().PortGroupDialogs().GetForbPortsForm10(); }},
      {"Add or remove forbidden ports",
       [&] { return Editor->Session().PortGroupDialogs().GetAddRemForbPortsForm(); }},
      {"Sub-type up",
       [&] { return Editor->Session().ObjectSubTypeDialogs().GetObjectSubTypeUpForm(); }},
      {"Sub-type down",
       [&] { return Editor->Session().ObjectSubTypeDialogs().GetObjectSubTypeDownForm(); }},
      {"General settings",
       [&] { return Editor->Session().SettingsDialogs().GetFormGeneralSettings(); }},
      {"Modem settings",
       [&] { return Editor->Session().SettingsDialogs().GetFormModemSettings(); }},
      {"Analog groups",
       [&] { return Editor->Session().SettingsDialogs().GetIntervalGroupsForm(); }},
      {"Options", [&] { return Editor->Session().SettingsDialogs().GetOptionsForm(); }},
      {"Modem chat",
       [&] {
         TChatFileDialog* dialog = Editor->Session().SettingsDialogs().GetChatFileForm();
         dialog->SetPort(configuration->GetPrt(0));
         return dialog;
       }},
      {"SMS",
       [&] {
         TSmsDialog* dialog = Editor->Session().SettingsDialogs().GetForm_SMS();
         dialog->SetPort(configuration->GetPrt(0));
         return dialog;
       }},
      {"Protocol sub-version",
       [&] {
         TprotSubVerForm* dialog = Editor->Session().PortDeviceDialogs().GetProtSubVer();
         dialog->SetDevice(configuration->GetDev(0));
         return dialog;
       }},
      {"Web server port IP settings",
       [&] {
         TForm_IPSettings3Form* dialog =
             Editor->Session().PortDeviceDialogs().GetForm_IPSettings3();
         dialog->SetPort(configuration->GetPrt(14));
         return dialog;
       }},
      {"Port IP settings",
       [&] {
         TForm_IPSettings3Form* dialog =
             Editor->Session().PortDeviceDialogs().GetForm_IPSettings3();
         dialog->SetPort(configuration->GetPrt(0));
         return dialog;
       }},
      {"Older port IP settings",
       [&] {
         TTcpIpForm2Form* dialog = Editor->Session().PortDeviceDialogs().GetTcpIpForm2();
         dialog->SetPort(configuration->GetPrt(0));
         return dialog;
       }},
      {"Tcp/Ip settings", [&] { return Editor->Session().PortDeviceDialogs().GetTcpIpForm(); }},
      {"Order code", [&] { return GetPropViewForm(Editor); }},
      {"Convert to", nullptr, TOwner::Editor,
       [&] { Control<QAction>(Editor, "menuConvertTo")->trigger(); }},
      {"Load ICD/SCD", [] { return GetForm_iec61850LoadForm(); }},
      {"Message box", nullptr, TOwner::Editor,
       [&] {
         ShowMessageBox(Editor,
                        "The Device does not support this Configuration program. Please use the "
                        "program that came with your Device or the program that came with "
                        "firmware update.",
                        "Warning", mb::MB_OK | mb::MB_ICONEXCLAMATION);
       }},
      {"Question without an owner", nullptr, TOwner::Editor,
       [] {
         ShowMessageBox(nullptr, "Save changes?", "Confirm",
                        mb::MB_YESNOCANCEL | mb::MB_ICONQUESTION);
       }},
      {"Help", [&] { return GetHelpForm(Editor); }},
      {"About", [&] { return GetAboutBox(Editor); }},
      {"Load errors",
       [&] {
         TconfLoadErrorForm* form = GetConfLoadErrorForm(Editor);
         form->AddLine(QStringLiteral("line 12: the value of Baud Rate is out of range"));
         return form;
       }},
      {"Log",
       [&] {
         TLogForm* form = GetLogForm(Editor);
         form->AddLine("OK", "Systems Started Successfully");
         return form;
       }},
      {"Formula help", [&] { return GetFormulaHelpForm(Editor->Session(), Editor); }},
      {"SSH settings", [&] { return GetSCPSettingsForm2(Editor); }},
      {"Firmware update", [&] { return GetSSHUpdateForm(Editor); }},
      {"Template maker", [&] { return Editor->Session().GetForm_TemplateMaker(); }},
      {"Developer window", [&] { return Editor->GetForm_DebugTest(); }},
      // Each kind of module hides other pages of the module window.
      {"RTU DI module",
       [] {
         GetRTUModules()->SelectDIModule();
         return GetRTUModules();
       },
       TOwner::Launcher},
      {"RTU AI module",
       [] {
         GetRTUModules()->SelectAIModule();
         return GetRTUModules();
       },
       TOwner::Launcher},
      {"RTU DO module",
       [] {
         GetRTUModules()->SelectDOModule();
         return GetRTUModules();
       },
       TOwner::Launcher},
      // Other products hide other pages of the editor; QJ shows its I/O frame.
      {"Editor for KXD",
       [&]() -> QWidget* {
         ShowFor("KXD");
         return Editor;
       }},
      {"Editor for QJW on its I/O page",
       [&]() -> QWidget* {
         ShowFor("QJW");
         Editor->Pages()->setCurrentWidget(Control<QWidget>(Editor, "QJIOPage"));
         return Editor;
       }},
  };
  // At the offscreen platform's font and at a desktop's larger one: no size takes a font for
  // granted.
  struct TFontKept {
    QFont Font = QApplication::font();
    ~TFontKept() { QApplication::setFont(Font); }
  } kept;
  QFont large = kept.Font;
  large.setPointSize(11);
  for (const QFont& font : {kept.Font, large}) {
    // Every window made anew at the font, as a desktop's font is there before the program.
    QApplication::setFont(font);
    DestroyForm2_main();
    DestroyMainform_kxd();
    DestroyIec61850Dialogs();
    Editor = GetMainform_kxd();
    ShowFor("KXH");
    FillConfiguration();
    configuration = Editor->Session().GetSetupData();
    // Each window opens afresh: those an earlier test left open are closed.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window != Editor && window->isVisible()) window->hide();
    }
    WaitShown(*Editor);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(font.pointSize()) + "pt");
      QWidget* owner = c.Owner == TOwner::Editor ? static_cast<QWidget*>(Editor) : GetForm2_main();
      if (c.Modal) {
        for (const char* show : {"first show", "second show"}) {
          SCOPED_TRACE(show);
          Activate(*owner);
          TModalCheck check(owner);
          c.Modal();
          EXPECT_TRUE(check.Seen);
        }
        continue;
      }
      // The user works in the owner when they give the command.
      if (owner->isVisible()) Activate(*owner);
      QWidget* window = c.Open();
      ASSERT_NE(window, nullptr);
      // A command may show its window itself (the IEC link settings from the editor's tool bar).
      const bool shownByCommand = window->isVisible() && window != Editor;
      for (const char* show : {"first show", "second show"}) {
        SCOPED_TRACE(show);
        const bool first = show[0] == 'f';
        // As the window manager gives the owner back its focus when a window closes.
        if (owner->isVisible() && owner != window && !(first && shownByCommand)) Activate(*owner);
        window->show();
        CheckPlace(*window, owner);
        // The editor stays; the launcher too after its second show, as the owner of its windows.
        if (window == Editor || (window == GetForm2_main() && !first)) break;
        window->hide();
        // A window shown again before the window manager has let it go is placed by the window
        // manager, as no user can.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->windowHandle()->isExposed(); }, kWaitMs));
        QApplication::processEvents();
        // Left where a window manager may put a window: half off the screen's lower right corner.
        const QRect area = window->screen()->availableGeometry();
        window->move(area.right() - window->width() / 2, area.bottom() - window->height() / 2);
      }
    }
    // The launcher's windows go with it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window != Editor && window->isVisible()) window->hide();
    }
  }
}

// The Ethernet address dialog keeps its width while the mask's bit count is typed: the mask
// beside it has room for its widest text from the start.
TEST_F(EveryWindow, TheEthernetDialogKeepsItsWidthWhileTheMaskIsTyped) {
  ShowFor("KXD");
  QDialog* dialog = Editor->Session().PortDeviceDialogs().GetTcpIpForm();
  dialog->show();
  QApplication::processEvents();
  auto* bits = dialog->findChild<QLineEdit*>(QStringLiteral("EditNetMask"));
  ASSERT_NE(bits, nullptr);
  const int width = dialog->width();
  for (const char* typed : {"8", "16", "24", "30", "32", "0"}) {
    bits->setText(QString::fromLatin1(typed));
    QApplication::processEvents();
    EXPECT_EQ(dialog->width(), width) << typed;
  }
  dialog->hide();
}

// Saving a new configuration untouched as CSV keeps the status bar one line high and the editor's
// layout where it is; what a panel cannot show on its line is in its tool tip.
TEST_F(EveryWindow, TheStatusBarKeepsOneLineWhenASaveReports) {
  ShowFor("KXH");
  WaitShown(*Editor);
  auto* bar = Editor->findChild<TCustStatsBar*>();
  ASSERT_NE(bar, nullptr);
  QWidget* pages = Editor->Pages();
  const int height = bar->height();
  const QRect place = pages->geometry();
  Editor->Session().SetCurrentFile(PathOf("current"), 0);
  TModalAnswer question;
  question.Arm(QMessageBox::Yes);
  TFileDialogAnswer dialog;
  dialog.Arm("new", "Comma");
  ASSERT_TRUE(Editor->Session().FileRoad().RunSaveDialog());
  Editor->Session().FileRoad().SaveFile();
  QApplication::processEvents();
  EXPECT_EQ(bar->height(), height);
  EXPECT_EQ(pages->geometry(), place);
  // A report of several lines, and one longer than the bar, as a save's error may be.
  Editor->Session().Log("ERROR", "The configuration was not written.\r\nline two\r\nline three " +
                                     std::string(300, 'x'));
  QApplication::processEvents();
  EXPECT_EQ(bar->height(), height);
  EXPECT_EQ(pages->geometry(), place);
  EXPECT_EQ(Editor->width(), place.width() + (Editor->width() - pages->width()));
  for (int i = 0; i < bar->PanelCount(); ++i) {
    const QLabel* panel = bar->Panel(i);
    EXPECT_FALSE(panel->text().contains(QLatin1Char('\n'))) << panel->text().toStdString();
    if (panel->text() != bar->PanelText(i)) EXPECT_EQ(panel->toolTip(), bar->PanelText(i));
  }
}

// Tcp/Ip "Not Used": every field of the address and its label take no input and look it, the
// fields with the face of a button; "Configured As:" gives them back.
TEST_F(EveryWindow, TheEthernetDialogGreysWhatNotUsedLeavesOut) {
  ShowFor("KXD");
  QDialog* dialog = Editor->Session().PortDeviceDialogs().GetTcpIpForm();
  dialog->show();
  QApplication::processEvents();
  auto* notUsed = dialog->findChild<QRadioButton*>(QStringLiteral("RadioButtonNotConfigured"));
  auto* configured = dialog->findChild<QRadioButton*>(QStringLiteral("RadioButtonConfiguredAs"));
  ASSERT_NE(notUsed, nullptr);
  ASSERT_NE(configured, nullptr);
  const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
  for (QRadioButton* choice : {notUsed, configured}) {
    choice->click();
    const bool on = choice == configured;
    SCOPED_TRACE(on ? "configured" : "not used");
    for (const char* name : {"MaskEditIPAddress", "EditNetMask", "EditPort"}) {
      auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
      ASSERT_NE(field, nullptr) << name;
      EXPECT_EQ(field->isEnabled(), on) << name;
      EXPECT_EQ(field->palette().color(field->backgroundRole()) == face, !on) << name;
      auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
      if (QWidget* label = form != nullptr ? form->labelForField(field) : nullptr)
        EXPECT_EQ(label->isEnabled(), on) << name;
    }
  }
  dialog->hide();
}

}  // namespace
}  // namespace qor::test
