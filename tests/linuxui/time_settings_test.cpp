/*
 * Drives the NTP frame alone and then the whole time settings dialog, and checks the settings,
 * device files and questions that result. The frame tests pass a plain settings object through
 * Load, edits and Save. The dialog tests run modally: an action is queued, exec() starts, the
 * action edits widgets and closes the dialog, and the test reads the configuration afterwards. An
 * action must therefore close the dialog, and an expected question needs its answer armed before
 * accept(). The last tests cover the registered getters through which menu entries and the file
 * tree reach the dialogs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cell_typing.h"
#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "editor/modal_answer.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "foundation/time_zone.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/ntp_settings.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/list_grid.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/time_settings.h"
#include "linuxui/time_zone_forms.h"
#include "linuxui_fixture.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "test_access.h"

namespace qor::test {
namespace {

// Types into the host cell of server Row (from 0) and leaves it as Enter does.
void TypeHost(TFrame_NTP_Client_Server& Frame, int Row, const std::string& Text) {
  // The grid's row 0 is its header, hence the + 1: server 2 is typed into grid row 3.
  TypeCell(*TTimeSettingsTestAccess::AdvStringGrid_servers(Frame),
           TFrame_NTP_Client_Server::kHostCol, Row + 1, Text);
}

// The hosts of the server rows, the entry row last.
std::vector<std::string> Hosts(TFrame_NTP_Client_Server& Frame) {
  const TEditListGrid& grid = *TTimeSettingsTestAccess::AdvStringGrid_servers(Frame);
  std::vector<std::string> hosts;
  // Starts below the header and takes in the entry row, so two servers give three strings, the
  // last one empty.
  for (int row = 1; row < grid.RowCount(); ++row)
    hosts.push_back(grid.Cell(TFrame_NTP_Client_Server::kHostCol, row));
  return hosts;
}

// NTP is declared before Frame and so destroyed after it; Frame holds on to the pointer that Load
// is given, and Save() writes through it.
class NTPFrameTest : public testing::Test {
 protected:
  NTPFrameTest() { Frame.show(); }
  TLinuxConf_NTP NTP;
  TFrame_NTP_Client_Server Frame;
};

TEST_F(NTPFrameTest, LoadTakesTheHostsTheTimeoutAndTheStratum) {
  // The host is the word after "server"; options behind it, as on the first line, do not show in
  // the grid.
  NTP.ServerLines = {"server ntp1.example burst iburst", "server 10.0.0.1"};
  NTP.LocalClockLines = {"server 127.127.1.0", "fudge 127.127.1.0 stratum 5"};
  NTP.StartupTimeout = 7;
  Frame.Load(&NTP);
  EXPECT_EQ(Hosts(Frame), (std::vector<std::string>{"ntp1.example", "10.0.0.1", ""}));
  EXPECT_EQ(TTimeSettingsTestAccess::AdvStringGrid_servers(Frame)->CellText(0, 2), "server 2:");
  EXPECT_TRUE(TTimeSettingsTestAccess::CheckBox_NTPClient_enable(Frame)->isChecked());
  EXPECT_TRUE(TTimeSettingsTestAccess::CheckBox_NTPServer_enable(Frame)->isChecked());
  EXPECT_EQ(TTimeSettingsTestAccess::Edit_Timeout(Frame)->text(), "7");
  EXPECT_EQ(TTimeSettingsTestAccess::Edit_Stratum(Frame)->text(), "5");
  // The header and three rows.
  EXPECT_EQ(TTimeSettingsTestAccess::AdvStringGrid_servers(Frame)->height(),
            GridHeightForRows(*TTimeSettingsTestAccess::AdvStringGrid_servers(Frame), 3));

  // The same frame is loaded a second time, so hosts left over from the first load would show
  // here.
  NTP.ServerLines.clear();
  // A stratum that is no number gives 10, not the 5 of the load before.
  NTP.LocalClockLines = {"server 127.127.1.0", "fudge 127.127.1.0 stratum many"};
  Frame.Load(&NTP);
  EXPECT_EQ(Hosts(Frame), (std::vector<std::string>{""}));
  EXPECT_EQ(TTimeSettingsTestAccess::Edit_Stratum(Frame)->text(), "10");
  // The client's controls follow its box, the stratum the server's.
  EXPECT_FALSE(TTimeSettingsTestAccess::AdvStringGrid_servers(Frame)->isEnabled());
  EXPECT_FALSE(TTimeSettingsTestAccess::Edit_Timeout(Frame)->isEnabled());
  EXPECT_TRUE(TTimeSettingsTestAccess::Edit_Stratum(Frame)->isEnabled());
  TTimeSettingsTestAccess::CheckBox_NTPServer_enable(Frame)->click();
  EXPECT_FALSE(TTimeSettingsTestAccess::Edit_Stratum(Frame)->isEnabled());
}

TEST_F(NTPFrameTest, RowsComeWithTextAndGoWhenEmptied) {
  Frame.Load(&NTP);
  // With no server lines the client box is off and the grid disabled, so the box is switched on
  // before typing.
  TTimeSettingsTestAccess::CheckBox_NTPClient_enable(Frame)->click();
  // Text in the entry row adds an empty row below it, so index 1 exists once index 0 is typed, and
  // index 2 after that.
  TypeHost(Frame, 0, "a.example");
  TypeHost(Frame, 1, "b.example");
  TypeHost(Frame, 2, "c.example");
  EXPECT_EQ(Hosts(Frame), (std::vector<std::string>{"a.example", "b.example", "c.example", ""}));
  // Emptying a row above the entry row removes it, and c.example moves up from index 2 to 1.
  TypeHost(Frame, 1, "");
  EXPECT_EQ(Hosts(Frame), (std::vector<std::string>{"a.example", "c.example", ""}));
  // The last row emptied stays.
  TypeHost(Frame, 2, "");
  EXPECT_EQ(Hosts(Frame).size(), 3u);
  EXPECT_EQ(TTimeSettingsTestAccess::AdvStringGrid_servers(Frame)->height(),
            GridHeightForRows(*TTimeSettingsTestAccess::AdvStringGrid_servers(Frame), 3));
}

TEST_F(NTPFrameTest, SaveWritesServerAndLocalClockLines) {
  Frame.Load(&NTP);
  TTimeSettingsTestAccess::CheckBox_NTPClient_enable(Frame)->click();
  TypeHost(Frame, 0, "a.example");
  TypeHost(Frame, 1, "b.example");
  TTimeSettingsTestAccess::CheckBox_NTPServer_enable(Frame)->click();
  TTimeSettingsTestAccess::Edit_Timeout(Frame)->setText("30");
  EXPECT_EQ(Frame.Save(), &NTP);
  // A server typed here gets the options "burst iburst"; the empty entry row gives no line.
  EXPECT_EQ(NTP.ServerLines,
            (TLines{"server a.example burst iburst", "server b.example burst iburst"}));
  EXPECT_TRUE(NTP.ServersOn);
  // No stratum was typed: 10 is what the field holds when no local clock line gave another.
  EXPECT_EQ(NTP.LocalClockLines, (TLines{"server 127.127.1.0", "fudge 127.127.1.0 stratum 10"}));
  EXPECT_TRUE(NTP.LocalClockOn);
  EXPECT_EQ(NTP.StartupTimeout, 30);

  // Unchecked boxes empty the lines though the grid keeps its hosts.
  TTimeSettingsTestAccess::CheckBox_NTPClient_enable(Frame)->click();
  TTimeSettingsTestAccess::CheckBox_NTPServer_enable(Frame)->click();
  Frame.Save();
  EXPECT_TRUE(NTP.ServerLines.empty());
  EXPECT_FALSE(NTP.ServersOn);
  EXPECT_TRUE(NTP.LocalClockLines.empty());
  EXPECT_FALSE(NTP.LocalClockOn);
  EXPECT_EQ(Hosts(Frame).size(), 3u);
}

// ---------------------------------------------------------------------------------------------

class TimeSettingsTest : public LinuxUITest {
 protected:
  // Switches to another product, which decides the GPS ports the dialog offers. Linux is fetched
  // again so that it does not point to what was there before Clear(), and the modified flag is
  // cleared last, after the steps that could set it.
  void UseProduct(const char* Code) {
    Config.GetProductSettings().SetProductCode(Code);
    Config.Clear();
    Linux = GetLinuxConf(Config);
    Linux->GenerateNTPFiles();
    Config.ClearModified();
  }

  // Shows the dialog modally and runs Action inside it; Action closes it.
  int Run(std::function<void()> Action) {
    // Queued before exec(), which returns only when the dialog has closed; the other way round
    // Action would not run inside it. The result is Accepted or Rejected.
    WhenModal([Action](QWidget*) { Action(); });
    return Form.exec();
  }

  // Keyed by device path, so comparing two maps also notices a file that was added or removed and
  // names it by where it lives on the device.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (TLinuxConfFile* file : Linux->GetFileList()->Items())
      files[file->GetDevicePath()] = file->GetText();
    return files;
  }
  std::string Text(TLinuxConf::TRootFile File) const { return Linux->GetRootFile(File)->GetText(); }
  // click() toggles, so it is sent only when the box differs from On. It also sends clicked(), as
  // a user's click does, where setChecked() would not.
  void CheckClient(bool On) {
    if (TTimeSettingsTestAccess::CheckBox_NTPClient_enable(
            *TTimeSettingsTestAccess::Frame_NTP(Form))
            ->isChecked() != On)
      TTimeSettingsTestAccess::CheckBox_NTPClient_enable(*TTimeSettingsTestAccess::Frame_NTP(Form))
          ->click();
  }
  // Chooses by the port code stored with the item, as the position of a port in the list depends
  // on the product. For a code the product does not offer, findData gives -1 and the combo ends
  // with no selection.
  void SelectGPS(int Code) {
    TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->setCurrentIndex(
        TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->findData(Code));
  }

  TForm_Time_Settings Form;
};

TEST_F(TimeSettingsTest, ShowLoadsTheSettingsAndOKWritesThemInOrder) {
  TGeneralConf& general = Config.GetGeneralConf();
  general.DevInitTimeout = 45;
  // The local clock starts off and the client on with one server, so a single click on the server
  // box turns that side on.
  Linux->NTP().LocalClockLines.clear();
  Linux->NTP().LocalClockOn = false;
  Linux->NTP().ServerLines = {"server pool.example burst iburst"};
  Linux->NTP().ServersOn = true;
  Linux->GenerateNTPFiles();
  const int result = Run([&] {
    EXPECT_EQ(TTimeSettingsTestAccess::Edit_InitTimeout(Form)->text(), "45");
    EXPECT_EQ(Hosts(*TTimeSettingsTestAccess::Frame_NTP(Form)),
              (std::vector<std::string>{"pool.example", ""}));
    EXPECT_EQ(TTimeSettingsTestAccess::ComboBox_TZList(Form)->currentText(), "Tallinn,Estonia");
    TTimeSettingsTestAccess::Edit_InitTimeout(Form)->setText("120");
    TTimeSettingsTestAccess::CheckBox_NTPServer_enable(*TTimeSettingsTestAccess::Frame_NTP(Form))
        ->click();
    // Index 2 is the Stockholm zone, as the description read after the run shows.
    TTimeSettingsTestAccess::ComboBox_TZList(Form)->setCurrentIndex(2);
    Form.Buttons()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(general.DevInitTimeout, 120);
  EXPECT_EQ(Config.GetTimeZones().GetLocalZone()->GetDescription(), "Stockholm,Sweden");
  // POSIX counts hours west of UTC as positive, so one hour east is -1 and summer time -2. M3.5.0
  // is the last Sunday of March, M10.5.0 the last of October.
  EXPECT_EQ(Text(TLinuxConf::rfTZ), "CET-1CEST-2,M3.5.0/02:00:00,M10.5.0/03:00:00\r\n");
  const std::string conf = Text(TLinuxConf::rfNTPConf);
  EXPECT_NE(conf.find("server 127.127.1.0\r\nfudge 127.127.1.0 stratum 10\r\n"), std::string::npos)
      << conf;
  EXPECT_NE(conf.find("server pool.example burst iburst\r\n"), std::string::npos) << conf;
  EXPECT_TRUE(Config.IsModified());
  // Both scripts are generated, so they are parsed as shell to show that the new values left them
  // well formed.
  ExpectShellParses(*Linux->GetRootFile(TLinuxConf::rfNTPD));
  ExpectShellParses(*Linux->GetFirewallScript());
}

// A zone chosen gives the correction and the flag; an OK that keeps the zone loaded keeps both
// as read (here at odds with the zone). The program's rules count east of UTC positive, the
// device's POSIX rule west: the correction takes the program's sign.
TEST_F(TimeSettingsTest, TheLocalZoneGivesTheHourCorrectionAndTheDaylightFlag) {
  // Hours west wrap at 256: the -5 rule gives 251, the -1 rule 255. NoDaylight is 1 where the rule
  // has no summer part. A summer offset counts from standard time, so EST-5EDT+1 is -4 and becomes
  // EDT4 for the device; without a number it is one hour, so CET-1CEST gives CEST0.
  struct Case {
    const char* Rule;
    int Corr;
    int NoDaylight;
    const char* DeviceRule;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00", 1, 0,
       "CET-1CEST-2,M3.5.0/02:00:00,M10.5.0/03:00:00"},
      {"GMT0", 0, 1, "GMT0"},
      {"IST+5:30", 2, 1, "IST-5:30"},
      {"EST-5EDT+1,M3.2.0,M11.1.0", 251, 0, "EST5EDT4,M3.2.0,M11.1.0"},
      // The device's rule for Central Europe read as the program's: one hour west.
      {"CET-1CEST,M3.5.0,M10.5.0", 255, 0, "CET1CEST0,M3.5.0,M10.5.0"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // UTC is made local again on each pass, so choosing "Here" further down is a real change. The
    // text holds the name, then "##", then the rule.
    Config.GetTimeZones().SetLocalItem("UTC##UTC");
    Config.GetTimeZones().SetZone("Here", c.Rule);
    // None of the rules gives 7 for either field, so a value worked out anew by the first OK would
    // show.
    Config.GetGeneralConf().TimeZoneCorr = 7;
    Config.GetGeneralConf().DaySavNotInUse = 7;
    Run([&] { Form.accept(); });
    EXPECT_EQ(Config.GetGeneralConf().TimeZoneCorr, 7) << c.Rule;
    EXPECT_EQ(Config.GetGeneralConf().DaySavNotInUse, 7) << c.Rule;
    Run([&] {
      QComboBox* zones = TTimeSettingsTestAccess::ComboBox_TZList(Form);
      zones->setCurrentIndex(zones->findText("Here"));
      Form.accept();
    });
    EXPECT_EQ(Config.GetGeneralConf().TimeZoneCorr, c.Corr) << c.Rule;
    EXPECT_EQ(Config.GetGeneralConf().DaySavNotInUse, c.NoDaylight) << c.Rule;
    // One character more than the rule is compared: the "\r" shows that the line ends there and is
    // not the start of a longer rule.
    EXPECT_EQ(Linux->GetTZFile()->GetText().substr(0, std::string(c.DeviceRule).size() + 1),
              std::string(c.DeviceRule) + "\r")
        << c.Rule;
  }
}

TEST_F(TimeSettingsTest, OneGPSChoiceIsNamedInTheBoxWithoutAPortCombo) {
  // For this product there is a single port to choose, so the box itself carries its name and the
  // combo has nothing to offer.
  UseProduct("QJN");
  Run([&] {
    EXPECT_TRUE(TTimeSettingsTestAccess::GroupBox_GPS(Form)->isVisibleTo(&Form));
    EXPECT_FALSE(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->isVisibleTo(&Form));
    EXPECT_FALSE(TTimeSettingsTestAccess::Label_GPS_Port(Form)->isVisibleTo(&Form));
    EXPECT_EQ(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->text(), "C1");
    Form.reject();
  });
  // Without GPS choices the group is hidden and GPS off; an OK that changed nothing keeps what
  // was read, one that changed something saves GPS off.
  UseProduct("KXQ");
  Config.GetGeneralConf().EnableGPS = 1;
  // The order matters: the pass without an edit must leave EnableGPS at 1, so that the second pass
  // has something to switch off.
  for (bool edit : {false, true}) {
    Run([&] {
      EXPECT_FALSE(TTimeSettingsTestAccess::GroupBox_GPS(Form)->isVisibleTo(&Form));
      EXPECT_FALSE(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked());
      if (edit) TTimeSettingsTestAccess::Edit_InitTimeout(Form)->setText("31");
      Form.accept();
    });
    EXPECT_EQ(Config.GetGeneralConf().EnableGPS, edit ? 0 : 1);
  }
}

TEST_F(TimeSettingsTest, GPSOnC1ServesTimeAndOtherPortsExcludeTheNTPClient) {
  Config.GetGeneralConf().EnableGPS = 0;
  // Not a choice of this product: the first one is shown.
  Config.GetGeneralConf().SetGPSPort(1);
  Run([&] {
    EXPECT_EQ(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->count(), 3);
    EXPECT_EQ(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->currentText(), "Optical");
    EXPECT_EQ(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->itemText(2), "C1");
    EXPECT_TRUE(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->isVisibleTo(&Form));
    EXPECT_EQ(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->text(), "");
    EXPECT_FALSE(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->isEnabled());
    QCheckBox* client = TTimeSettingsTestAccess::CheckBox_NTPClient_enable(
        *TTimeSettingsTestAccess::Frame_NTP(Form));
    QCheckBox* server = TTimeSettingsTestAccess::CheckBox_NTPServer_enable(
        *TTimeSettingsTestAccess::Frame_NTP(Form));

    // Code 3 is C1. GPS switched on there turns the NTP server on as well and lets the client stay
    // on.
    SelectGPS(3);
    CheckClient(true);
    TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->click();
    EXPECT_TRUE(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked());
    EXPECT_TRUE(server->isChecked());
    EXPECT_TRUE(client->isChecked());
    EXPECT_TRUE(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->isEnabled());
    // Off again before the port changes, so that the next click switches GPS on at the new port.
    TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->click();

    // On a port other than C1, GPS and the client exclude each other: switching GPS on unchecks
    // the client and disables its grid.
    SelectGPS(0);
    TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->click();
    EXPECT_TRUE(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked());
    EXPECT_FALSE(client->isChecked());
    EXPECT_FALSE(
        TTimeSettingsTestAccess::AdvStringGrid_servers(*TTimeSettingsTestAccess::Frame_NTP(Form))
            ->isEnabled());
    // The same rule from the other side: the client goes on and takes GPS off.
    client->click();
    EXPECT_FALSE(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked());
    Form.accept();
  });
  // GPS ended off, yet the port chosen is saved: it was 1 before and is 0 now.
  EXPECT_EQ(Config.GetGeneralConf().EnableGPS, 0);
  EXPECT_EQ(Config.GetGeneralConf().GetGPSPort(), 0);
}

// GPS and the NTP client read both on stay so until the user switches one: an OK with nothing
// changed rewrites no file.
TEST_F(TimeSettingsTest, GPSAndTheNTPClientReadTogetherStayUntilTheUserSwitchesOne) {
  Config.GetGeneralConf().EnableGPS = 1;
  Config.GetGeneralConf().SetGPSPort(0);
  Linux->NTP().ServerLines = {"server pool.example burst iburst"};
  Linux->NTP().ServersOn = true;
  // The files are first brought in line with the settings, so a difference after the run comes
  // from the dialog.
  Linux->GenerateNTPFiles();
  Linux->GenerateGPSConf();
  const std::map<std::string, std::string> before = Files();
  Run([&] {
    EXPECT_TRUE(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked());
    Form.accept();
  });
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Config.GetGeneralConf().EnableGPS, 1);

  Run([&] {
    QCheckBox* client = TTimeSettingsTestAccess::CheckBox_NTPClient_enable(
        *TTimeSettingsTestAccess::Frame_NTP(Form));
    // Off and on again: the client ends as it began, but now the user has switched it on, and that
    // is what turns GPS off.
    client->click();
    client->click();
    EXPECT_FALSE(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked());
    Form.accept();
  });
  EXPECT_EQ(Config.GetGeneralConf().EnableGPS, 0);
}

TEST_F(TimeSettingsTest, MovingTheGPSPortResetsTheOldOneAndAFileSavedRightAfterHoldsBoth) {
  while (Config.GetPrtCount() < 4) Config.InsertPortsSilent(nullptr, -1, 1);
  for (int i = 0; i < 4; ++i) {
    // The four ports get a protocol other than GPS and a comment each, so the test can tell a port
    // that was reset from one left alone.
    Port* port = Config.Ports().GetItem(i);
    port->SetProtocol(prIec60870Down);
    port->SetComment("Line " + std::to_string(i + 1));
  }
  Config.GetGeneralConf().EnableGPS = 0;
  // A port given up by GPS falls back to the template's protocol. If that were prGps, the check on
  // the old port would pass without a reset.
  const int blank = Config.GetPortTemplate(0)->GetProtocol();
  ASSERT_NE(blank, prGps);
  // C4-RS485 is port 4, C1 port 1 on this product.
  struct Case {
    int Code;
    int GPSIndex;
    int OldIndex;
  };
  // Indexes count from 0 and -1 means that no port is given up. The first pass puts GPS on port 4;
  // the second moves it to port 1 and so has to free port 4.
  for (const Case& c : {Case{2, 3, -1}, Case{3, 0, 3}}) {
    SCOPED_TRACE(c.Code);
    Run([&] {
      SelectGPS(c.Code);
      // The second pass opens with GPS on from the first, and another click would switch it off.
      if (!TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked())
        TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->click();
      Form.accept();
    });
    // The process id in the name keeps test processes that run at the same time from sharing one
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qor-gps-" + std::to_string(::getpid()) + ".csv");
    // Saved right after OK and read into a second configuration, so the loop below can put the
    // same questions to the one in memory and the one from the file.
    TConfLoaderSaver saver;
    saver.SetData(&Config);
    int kind = 0;
    ASSERT_TRUE(saver.SaveToFile(file.string(), kind));
    TKXSetupData reopened;
    TConfLoaderSaver loader;
    loader.SetData(&reopened);
    ASSERT_TRUE(loader.OpenFile(file.string(), "KXH"));
    std::filesystem::remove(file);
    for (TKXSetupData* config : {&Config, &reopened}) {
      EXPECT_EQ(config->Ports().GetItem(c.GPSIndex)->GetProtocol(), prGps);
      if (c.OldIndex >= 0) {
        const Port* old = config->Ports().GetItem(c.OldIndex);
        EXPECT_EQ(old->GetProtocol(), blank);
        // The reset reaches the protocol but not the comment.
        EXPECT_EQ(old->GetComment(), "Line 4");
      }
      // Port 2 is not chosen in either pass and must come through untouched.
      EXPECT_EQ(config->Ports().GetItem(1)->GetProtocol(), prIec60870Down);
    }
  }
}

TEST_F(TimeSettingsTest, NumbersOutOfRangeAreNamedAndKeepTheirValues) {
  Config.GetGeneralConf().DevInitTimeout = 45;
  Linux->NTP().StartupTimeout = 7;
  Linux->GenerateNTPFiles();
  // clang-format off
  struct Case { QLineEdit* Edit; const char* Typed; std::string Named; };
  // Named is the whole line the question has to show: the text typed, the range and the value that
  // is kept.
  const Case cases[] = {
      {TTimeSettingsTestAccess::Edit_InitTimeout(Form), "99999",
       "Time settings: initialization timeout \"99999\" is no whole number in 0..32767; the device keeps 45"},
      {TTimeSettingsTestAccess::Edit_Stratum(*TTimeSettingsTestAccess::Frame_NTP(Form)), "12x", "NTP server: stratum \"12x\" is no whole number in 0..100; the server keeps 10"},
  };
  // clang-format on
  TModalAnswer yes;
  Run([&] {
    for (const Case& c : cases) {
      // With the old text selected, the first key replaces it; otherwise the digits would be added
      // to it.
      c.Edit->selectAll();
      // Typed key by key: every prefix of "99999" up to "9999" is within the range.
      QTest::keyClicks(c.Edit, c.Typed);
      // The tag is -1 as soon as the text is unusable, before OK is pressed. "12x" gets there with
      // its last key, as "12" is still a valid stratum.
      EXPECT_EQ(GetTag(c.Edit), -1) << c.Typed;
    }
    yes.Arm(QMessageBox::Yes);
    Form.accept();
  });
  for (const Case& c : cases) {
    // The line breaks on both sides make this match a complete line of the question, not a part of
    // one.
    EXPECT_NE(yes.Text.toStdString().find("\n" + c.Named + "\n"), std::string::npos)
        << c.Named << "\n"
        << yes.Text.toStdString();
  }
  EXPECT_EQ(Config.GetGeneralConf().DevInitTimeout, 45);
  // This field was not edited; the refused stratum in the same frame must not disturb it.
  EXPECT_EQ(Linux->NTP().StartupTimeout, 7);
}

TEST_F(TimeSettingsTest, UpDownsStepWithTheArrowKeysAndTakeNoTabStop) {
  Config.GetGeneralConf().DevInitTimeout = 45;
  Run([&] {
    // Qt reports a focus widget only for the active window, and the checks after Tab depend on it.
    Form.activateWindow();
    TTimeSettingsTestAccess::Edit_InitTimeout(Form)->setFocus();
    QTest::keyClick(TTimeSettingsTestAccess::Edit_InitTimeout(Form), Qt::Key_Up);
    EXPECT_EQ(TTimeSettingsTestAccess::Edit_InitTimeout(Form)->text(), "46");
    QTest::keyClick(TTimeSettingsTestAccess::Edit_InitTimeout(Form), Qt::Key_Tab);
    // A tool button in focus would mean that Tab had stopped at an up-down. The cast gives null
    // for other kinds of widget, so the next line also checks that the focus did leave the edit.
    EXPECT_EQ(qobject_cast<QToolButton*>(QApplication::focusWidget()), nullptr);
    EXPECT_NE(QApplication::focusWidget(), TTimeSettingsTestAccess::Edit_InitTimeout(Form));
    Form.reject();
  });
}

TEST_F(TimeSettingsTest, KXFWithGPSKeepsNoNTPClientAndWritesItsPort) {
  UseProduct("KXF");
  Config.GetGeneralConf().EnableGPS = 1;
  Config.GetGeneralConf().SetGPSPort(1);
  Linux->NTP().ServerLines = {"server pool.example burst iburst"};
  Linux->NTP().ServersOn = true;
  Linux->GenerateNTPFiles();
  // The server is in the file before the dialog opens, so its absence inside the run is the
  // dialog's doing.
  ASSERT_NE(Text(TLinuxConf::rfNTPConf).find("pool.example"), std::string::npos);
  Run([&] {
    // Shown: the client is gone from the files already.
    EXPECT_EQ(Text(TLinuxConf::rfNTPConf).find("pool.example"), std::string::npos);
    EXPECT_FALSE(TTimeSettingsTestAccess::CheckBox_NTPClient_enable(
                     *TTimeSettingsTestAccess::Frame_NTP(Form))
                     ->isChecked());
    EXPECT_TRUE(TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->isChecked());
    EXPECT_EQ(TTimeSettingsTestAccess::ComboBox_GPS_Port(Form)->currentText(), "3-RS232");
    // A change: OK writes the files (one with none keeps them as they were).
    TTimeSettingsTestAccess::Edit_InitTimeout(Form)->setText("31");
    Form.accept();
  });
  EXPECT_EQ(Text(TLinuxConf::rfNTPConf).find("burst iburst"), std::string::npos);
  // The file names the port by the combo's text, not by its code 1.
  EXPECT_EQ(Text(TLinuxConf::rfGPSConf), "GPSENABLED=yes\r\nPORT=3-RS232\r\n");
  ExpectShellParses(*Linux->GetRootFile(TLinuxConf::rfNTPD));
  ExpectShellParses(*Linux->GetFirewallScript());
}

// A saved server edited to a refused host keeps its line; a new one with a refused host is not
// added; the others are saved.
TEST_F(TimeSettingsTest, ARefusedHostIsNamedAndTheSavedServerStays) {
  // This line has "iburst" without "burst", unlike one written for a new server, so the end result
  // shows that the kept row keeps its own options.
  Linux->NTP().ServerLines = {"server pool.example iburst"};
  Linux->NTP().ServersOn = true;
  Linux->GenerateNTPFiles();
  const std::map<std::string, std::string> before = Files();
  TModalAnswer no;
  TModalAnswer yes;
  const int result = Run([&] {
    TFrame_NTP_Client_Server& frame = *TTimeSettingsTestAccess::Frame_NTP(Form);
    // Row 0 edits the saved server; rows 1 to 3 are new, one good, one a loopback address and one
    // a shell expression. The question counts from 1, so index 2 is named as row 3.
    TypeHost(frame, 0, "pool.ntp.org;reboot");
    TypeHost(frame, 1, "ntp2.example");
    TypeHost(frame, 2, "127.0.0.5");
    TypeHost(frame, 3, "$(reboot)");
    EXPECT_EQ(CellBackground(*TTimeSettingsTestAccess::AdvStringGrid_servers(frame),
                             TFrame_NTP_Client_Server::kHostCol, 1),
              cInvalidColor);
    // No keeps the dialog open with its cells as typed, which lets the same run call accept()
    // again and get Yes.
    no.Arm(QMessageBox::No);
    Form.accept();
    EXPECT_TRUE(no.Seen);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Hosts(frame), (std::vector<std::string>{"pool.ntp.org;reboot", "ntp2.example",
                                                      "127.0.0.5", "$(reboot)", ""}));
    EXPECT_EQ(Files(), before);
    yes.Arm(QMessageBox::Yes);
    Form.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "NTP client row 1: Server \"pool.ntp.org;reboot\" is no host name or address; the row "
            "keeps Server pool.example\n"
            "NTP client row 3: Server \"127.0.0.5\" is a loopback address; the new row is not "
            "added\n"
            "NTP client row 4: Server \"$(reboot)\" is no host name or address; the new row is not "
            "added\n"
            "Save the other changes?");
  // Hosts go into more than one file, ntp.conf and the ntpd script among them, so the whole list
  // is searched for the refused texts.
  for (const auto& [path, text] : Files()) {
    EXPECT_EQ(text.find("reboot"), std::string::npos) << path;
    EXPECT_EQ(text.find("127.0.0.5"), std::string::npos) << path;
  }
  EXPECT_EQ(Linux->NTP().ServerLines,
            (TLines{"server pool.example iburst", "server ntp2.example burst iburst"}));
  EXPECT_NE(Text(TLinuxConf::rfNTPD).find("NTPSERVERS=\"pool.example ntp2.example\""),
            std::string::npos)
      << Text(TLinuxConf::rfNTPD);
  ExpectShellParses(*Linux->GetRootFile(TLinuxConf::rfNTPD));
}

// A zone whose rule the device could not read (a file gave it) never becomes the local zone: the
// choice is named, and /etc/TZ and the local zone stay; the zone already local stays as read.
TEST_F(TimeSettingsTest, AZoneWithARefusedRuleIsNotMadeLocal) {
  TTimeZoneList& zones = Config.GetTimeZones();
  // Added behind the four zones the list starts with, which makes it zone 4 further down.
  zones.AddItem("Odd##U;REBOOT+2");
  const std::string tz = Text(TLinuxConf::rfTZ);
  const std::map<std::string, std::string> before = Files();
  TModalAnswer no;
  TModalAnswer yes;
  Run([&] {
    QComboBox* combo = TTimeSettingsTestAccess::ComboBox_TZList(Form);
    combo->setCurrentIndex(combo->findText("Odd"));
    // Clicking a box of the NTP frame keeps the zone chosen.
    TTimeSettingsTestAccess::CheckBox_NTPServer_enable(*TTimeSettingsTestAccess::Frame_NTP(Form))
        ->click();
    EXPECT_EQ(combo->currentText(), "Odd");
    no.Arm(QMessageBox::No);
    Form.accept();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Files(), before);
    yes.Arm(QMessageBox::Yes);
    Form.accept();
  });
  EXPECT_NE(no.Text.toStdString().find(
                "\nLocaltime: zone \"Odd\" rule \"U;REBOOT+2\" names its zone with other than "
                "capital letters A-Z; the device keeps Tallinn,Estonia\n"),
            std::string::npos)
      << no.Text.toStdString();
  // Even after Yes the first zone is still the local one: the refused choice is dropped while the
  // rest is saved.
  EXPECT_EQ(zones.GetLocalZone(), zones.GetZone(0));
  EXPECT_EQ(Text(TLinuxConf::rfTZ), tz);

  // Local already as a file gave it: kept, and /etc/TZ is not written from it.
  zones.SetLocalZone(zones.GetZone(4));
  ASSERT_EQ(zones.GetLocalZone()->GetDescription(), "Odd");
  // No question is expected here. One is armed all the same, so that an unwanted question gets an
  // answer instead of holding the test up, and Seen then reports it.
  TModalAnswer asked;
  asked.Arm(QMessageBox::Yes);
  Run([&] { Form.accept(); });
  EXPECT_FALSE(asked.Seen) << asked.Text.toStdString();
  EXPECT_EQ(zones.GetLocalZone()->GetRule(), "U;REBOOT+2");
  EXPECT_EQ(Text(TLinuxConf::rfTZ), tz);
}

TEST_F(TimeSettingsTest, CancelAfterEditsLeavesEveryFile) {
  // GPS starts off, so the click on its box below is a change to be undone like the others.
  Config.GetGeneralConf().EnableGPS = 0;
  const std::map<std::string, std::string> before = Files();
  const int result = Run([&] {
    CheckClient(true);
    TypeHost(*TTimeSettingsTestAccess::Frame_NTP(Form), 0, "ntp.example");
    TTimeSettingsTestAccess::CheckBox_NTPServer_enable(*TTimeSettingsTestAccess::Frame_NTP(Form))
        ->click();
    TTimeSettingsTestAccess::Edit_InitTimeout(Form)->setText("99");
    TTimeSettingsTestAccess::ComboBox_TZList(Form)->setCurrentIndex(3);
    TTimeSettingsTestAccess::CheckBox_GPS_enabled(Form)->click();
    Form.Buttons()->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(Config.IsModified());
  // The typed 99 is gone and the starting value 0 is still there.
  EXPECT_EQ(Config.GetGeneralConf().DevInitTimeout, 0);
  EXPECT_EQ(Config.GetTimeZones().GetLocalZone(), Config.GetTimeZones().GetZone(0));
}

// Puts back the getter it replaced.
TScopedRegistration<TDialogGetter> ScopedGetter(TLinuxDialog Which, TDialogGetter Getter) {
  // Which is bound into the setter, so the guard deals with one kind of dialog. The setter returns
  // the getter it replaced, and the guard needs that to restore it at the end of its life; the
  // caller therefore has to keep the returned object.
  return TScopedRegistration<TDialogGetter>(
      [Which](TDialogGetter G) { return RegisterLinuxDialogGetter(Which, std::move(G)); },
      std::move(Getter));
}

TEST_F(TimeSettingsTest, TheGettersMakeOneDialogEach) {
  // Emptied first, so the nullptr below is certain and the dialogs found later come from
  // RegisterTimeDialogs(). The guards also restore the earlier getters at the end, whatever was
  // registered in between.
  auto time = ScopedGetter(TLinuxDialog::Time, nullptr);
  auto zones = ScopedGetter(TLinuxDialog::TZList, nullptr);
  EXPECT_EQ(GetForm_Time_Settings(), nullptr);
  RegisterTimeDialogs();
  QDialog* settings = GetForm_Time_Settings();
  EXPECT_NE(dynamic_cast<TForm_Time_Settings*>(settings), nullptr);
  EXPECT_EQ(GetForm_Time_Settings(), settings);
  EXPECT_EQ(settings->windowTitle(), "Time Settings");
  QDialog* list = GetForm_TZList();
  EXPECT_NE(dynamic_cast<TForm_TZList*>(list), nullptr);
  EXPECT_EQ(GetForm_TZList(), list);
  EXPECT_EQ(list->windowTitle(), "Time Zones");

  // The Linux tab's time files open the time settings.
  TLinuxFilesFrame files;
  Frame = &files;
  files.BuildFileTree();
  for (const char* key : {"ntp.conf", "ntpd", "TZ"}) {
    TConfigElem* entry = files.FindEntry(key);
    ASSERT_NE(entry, nullptr) << key;
    ASSERT_TRUE(entry->GetFormGetter()) << key;
    // The first pair of brackets fetches the stored getter, the second runs it; it must give the
    // dialog already made, not another.
    EXPECT_EQ(entry->GetFormGetter()(), settings) << key;
  }
  // files is about to go out of scope, so the pointer to it is cleared first.
  Frame = nullptr;
}

// The list's OK under "Custom" changes the zones at once: the dialog's Cancel puts them and
// /etc/TZ back, its OK keeps them.
TEST_F(TimeSettingsTest, CustomTimeZoneOpensTheListAndTheComboFollowsIt) {
  // Declared before the guard, so the getter that refers to this list is withdrawn before the list
  // is destroyed.
  TForm_TZList zoneList;
  auto zones = ScopedGetter(TLinuxDialog::TZList, [&zoneList] { return &zoneList; });
  const std::string tz = Text(TLinuxConf::rfTZ);
  // Cancel comes first: it has to leave Tallinn as the local zone and the file as it was, which is
  // also where the second pass starts.
  for (bool ok : {false, true}) {
    Run([&] {
      // Queued before the click below, because that click opens the list as a second modal dialog
      // and returns only when the list has closed.
      WhenModal([](QWidget* Modal) {
        auto* list = dynamic_cast<TForm_TZList*>(Modal);
        ASSERT_NE(list, nullptr);
        TTimeZoneFormsTestAccess::ComboBox_TZList(*list->Frame())->setCurrentIndex(3);
        list->accept();
      });
      TTimeSettingsTestAccess::Button_CustomTimezone(Form)->click();
      // The combo already shows the list's choice while the settings dialog is still open, before
      // OK or Cancel decides on it.
      EXPECT_EQ(TTimeSettingsTestAccess::ComboBox_TZList(Form)->currentText(), "UTC");
      ok ? Form.accept() : Form.reject();
    });
    EXPECT_EQ(Config.GetTimeZones().GetLocalZone()->GetDescription(),
              ok ? "UTC" : "Tallinn,Estonia");
    if (!ok) EXPECT_EQ(Text(TLinuxConf::rfTZ), tz);
    if (ok) EXPECT_EQ(Text(TLinuxConf::rfTZ), "UTC0\r\n");
  }
}

// The editor's menu entries open the dialogs through their getters.
TEST(TimeMenuTest, TheEditorsEntriesOpenTheTimeDialogs) {
  // Both registrations stand before GetMainform_kxd(), so the editor is built with this context
  // and can make its Linux frame.
  TScopedRegistration<TLinuxUIContext> context(
      &SetLinuxUIContext,
      EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  TScopedRegistration<TLinuxConfFrameFactory> factory(
      &RegisterLinuxConfFrameFactory, [](QWidget* Parent) { return new TLinuxFilesFrame(Parent); });
  TForm_Time_Settings settings;
  TForm_TZList zoneList;
  // The getters refer to the two local dialogs. As the guards are declared after them, they go
  // first and no getter is left pointing to a dialog that no longer exists.
  auto time = ScopedGetter(TLinuxDialog::Time, [&settings] { return &settings; });
  auto zones = ScopedGetter(TLinuxDialog::TZList, [&zoneList] { return &zoneList; });
  // An editor left from before is dropped, so that the one fetched next is made under the
  // registrations above.
  DestroyMainform_kxd();
  TMainform_kxd* editor = GetMainform_kxd();
  editor->Session().GetProductSettings().SetProductCode("KXH");
  editor->ShowEditor();
  for (const char* name : {"GeneralSettings1", "Timezonecustomization1"}) {
    auto* action = editor->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(action->isEnabled()) << name;
    QWidget* shown = nullptr;
    // Queued before trigger(), which does not return while the dialog is open. The dialog is noted
    // and closed at once.
    WhenModal([&shown](QWidget* Modal) {
      shown = Modal;
      static_cast<QDialog*>(Modal)->reject();
    });
    action->trigger();
    // The two dialogs are of different classes, so both branches are cast to QWidget* to give the
    // conditional one type.
    EXPECT_EQ(shown, name == std::string("GeneralSettings1") ? static_cast<QWidget*>(&settings)
                                                             : static_cast<QWidget*>(&zoneList));
  }
  // Destroyed by hand while the dialogs and registrations it was built with still exist; they go
  // at the end of the scope.
  DestroyMainform_kxd();
}

}  // namespace
}  // namespace qor::test
