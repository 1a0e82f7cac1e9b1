// Every window of the editor and the launcher on a laptop's screen (1366x768): each opens inside
// the screen's available area, a dialog no larger than its room, the first time and again, and
// none cuts a text or scrolls where the screen has room.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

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
#include "editor/dialogs/subtype_dialogs.h"
#include "editor/entry/launcher.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/roads/editing_road.h"
#include "editor_fixture.h"
#include "foundation/constants.h"
#include "frames_access.h"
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

// Each window opens inside the screen's available area, a dialog within its room, and cuts no
// text: at its first show and again.
TEST_F(EveryWindow, EveryWindowOpensOnALaptopScreenAndCutsNoText) {
  if (QGuiApplication::platformName() == "offscreen") {
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
  }
  TSSHCom& ssh = TSSHCom::Instance();
  TKXSetupData* configuration = nullptr;

  struct Case {
    const char* Name;
    std::function<QWidget*()> Open;
  };
  std::vector<Case> cases = {
      {"Launcher",
       [&]() -> QWidget* {
         TForm2_main* launcher = GetForm2_main();
         ssh.Query().Info().LoadFromLines({"order_code=KXH-1112-R211-C", "QueryDone=1"});
         ssh.State = 1;
         launcher->UpdateSshStatus();
         EXPECT_EQ(TLauncherTestAccess::Label_SSH_Info(launcher)->text(),
                   "Connected: KXH-1112-R211-C");
         // A longer code than the window was made for widens it.
         ssh.Query().Info().LoadFromLines({"order_code=KXH-1112-R211-C-S16-E4-G2", "QueryDone=1"});
         launcher->UpdateSshStatus();
         return launcher;
       }},
      {"Editor", [&]() -> QWidget* { return Editor; }},
      {"IEC link settings", [] { return GetKXBonlyForm(); }},
      {"Redirection", [] { return GetKXF_QJN_RedirForm(); }},
      {"RTU modules", [] { return GetRTUModules(); }},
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
       }},
      {"RTU AI module",
       [] {
         GetRTUModules()->SelectAIModule();
         return GetRTUModules();
       }},
      {"RTU DO module",
       [] {
         GetRTUModules()->SelectDOModule();
         return GetRTUModules();
       }},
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
    Editor = GetMainform_kxd();
    ShowFor("KXH");
    FillConfiguration();
    configuration = Editor->Session().GetSetupData();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(font.pointSize()) + "pt");
      QWidget* window = c.Open();
      ASSERT_NE(window, nullptr);
      // Left where a window manager may put a window: half off the screen's lower right corner.
      if (window != Editor) {
        const QRect area = window->screen()->availableGeometry();
        window->move(area.right() - window->width() / 2, area.bottom() - window->height() / 2);
      }
      for (const char* show : {"first show", "second show"}) {
        SCOPED_TRACE(show);
        window->show();
        QApplication::processEvents();
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (qobject_cast<QDialog*>(window) != nullptr) {
          const QSize room = DialogRoom(window);
          EXPECT_LE(window->width(), room.width());
          EXPECT_LE(window->height(), room.height());
        }
        EXPECT_EQ(SizeFaults(*window), std::vector<std::string>{})
            << window->width() << "x" << window->height();
        if (window != Editor) window->hide();
      }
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

}  // namespace
}  // namespace qor::test
