/*
 * Runs the launcher's IEC link as a whole: a test writes communication settings, starts the link,
 * calls the launcher's timer handlers and reads the outcome. That shows in three places: channel 1
 * of the shared table, which the link's thread also works on, the thread's slot in the launcher,
 * and the launcher's labels and pictures. What the thread brings about comes at a time of its own,
 * so the tests serve the main thread until it shows. Settings are in place before the link starts,
 * and the link is shut down before the launcher is freed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "../comm/iec_outstation.h"
#include "comm/iec_channels.h"
#include "comm/iec_com.h"
#include "comm/iec_master.h"
#include "editor/dialogs/iec_settings_dialog.h"
#include "editor/entry/launcher.h"
#include "foundation/main_thread.h"
#include "foundation/settings.h"
#include "frames_access.h"
#include "iec_link_fixture.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::TIecOutstation;

// The launcher with channel 1 set up from the test's settings; timer handlers are called by the
// tests. The settings and the current folder are put back afterwards.
class LauncherLink : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedComm = Snapshot();
    SavedDataFolder = AppSettings().Options.DataFolder;
    SavedCwd = fs::current_path();
    // The process id and the test's name keep the folders of tests that run at the same time
    // apart.
    Dir = fs::temp_directory_path() /
          ("qor-link-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    // StartIecLink finds timeouts.txt by the current folder, so the test must stand in Dir for its
    // own file to be read, and for no other to be.
    fs::current_path(Dir);
    Data = Dir / "data";
    // Set before the launcher is made, because making it already uses the option: LinkDefaults
    // finds the data folder created, although only Dir is created here.
    AppSettings().Options.DataFolder = Data.string();
    TQorCommunicationIni& comm = AppSettings().Communication;
    comm.UseSSH = false;
    comm.UseSerial = false;
    comm.UseNetwork = false;
    // A launcher left by an earlier test would keep what it took from the old settings; after this
    // call GetForm2_main has to make a new one.
    DestroyForm2_main();
    Launcher = GetForm2_main();
    // The wait for a thread's stop keeps the program's bound (WaitStepMs): it ends at the stop.
    // The threads' fixed pauses made short; the link's own time-outs stay.
    Launcher->IecLinkParams.WaitScale = 0.01;
  }
  void TearDown() override {
    // The thread is stopped first. Were it still running, it could write to the channel after the
    // reset below, and the next test would find its traces.
    Launcher->ShutdownIecLink();
    DestroyForm2_main();
    IecChannels().Access([](TIecTableData& data) { data.Channels[1] = TIecChannel{}; });
    Restore(SavedComm);
    AppSettings().Options.DataFolder = SavedDataFolder;
    // The process leaves Dir before the folder is removed from under it.
    fs::current_path(SavedCwd);
    fs::remove_all(Dir);
  }

  struct TComm {
    bool UseSSH, UseSerial, UseNetwork;
    std::string NetworkIP;
    int32_t NetworkPort, NetworkIEC, BaudRate, ASDUAddressLength, ObjectAddressLength;
  };
  // The braces fill TComm by position, not by name: a field added to the struct needs its value
  // here at the same place, and a line of its own in Restore.
  static TComm Snapshot() {
    const TQorCommunicationIni& c = AppSettings().Communication;
    return {c.UseSSH,     c.UseSerial, c.UseNetwork,        c.NetworkIP,          c.NetworkPort,
            c.NetworkIEC, c.BaudRate,  c.ASDUAddressLength, c.ObjectAddressLength};
  }
  static void Restore(const TComm& S) {
    TQorCommunicationIni& c = AppSettings().Communication;
    c.UseSSH = S.UseSSH;
    c.UseSerial = S.UseSerial;
    c.UseNetwork = S.UseNetwork;
    c.NetworkIP = S.NetworkIP;
    c.NetworkPort = S.NetworkPort;
    c.NetworkIEC = S.NetworkIEC;
    c.BaudRate = S.BaudRate;
    c.ASDUAddressLength = S.ASDUAddressLength;
    c.ObjectAddressLength = S.ObjectAddressLength;
  }
  // An IEC 104 or 101 link over TCP to Port on 127.0.0.1.
  static void Network(uint16_t Port, int32_t Iec) {
    TQorCommunicationIni& c = AppSettings().Communication;
    c.UseNetwork = true;
    c.NetworkIP = "127.0.0.1";
    c.NetworkPort = Port;
    c.NetworkIEC = Iec;
  }
  static TIecChannel Channel1() {
    // The lambda returns by value, so the copy is made within Access. The checks that follow look
    // at one state of the channel even while the thread goes on changing it.
    return IecChannels().Access([](TIecTableData& data) { return data.Channels[1]; });
  }
  // Serves the main thread in short slices: a change in the table wakes no pump.
  static bool Pump(const std::function<bool()>& Done, int Ms = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    // Done is asked before the clock, so a condition that already holds gives true even with Ms at
    // 0. A time-out is only returned, not reported: the caller has to put the call in an ASSERT or
    // EXPECT.
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The inner condition never holds, so the call comes back by its limit of 5 and Done is
      // asked again.
      MainThread()->PumpUntil([] { return false; }, 5);
    }
    return true;
  }
  void Write(const fs::path& File, const std::string& Text) {
    // Binary mode keeps "\r\n" as given. The unnamed stream closes at the end of the statement, so
    // the file is complete before the next timer call looks for it.
    std::ofstream(File, std::ios::binary) << Text;
  }
  std::string Info() const {
    return TLauncherTestAccess::Label_IEC_Info(Launcher)->text().toStdString();
  }
  // Equal cache keys mean copies of one and the same pixmap. The pixels are not compared: a
  // picture loaded a second time from the same file would count as another.
  static bool Shows(QLabel* Label, const QPixmap& Picture) {
    return Label->pixmap().cacheKey() == Picture.cacheKey();
  }

  TComm SavedComm{};
  std::string SavedDataFolder;
  fs::path SavedCwd;
  fs::path Dir;
  fs::path Data;
  TForm2_main* Launcher = nullptr;
};

TEST_F(LauncherLink, SettingsGiveChannel1AndItsThread) {
  const uint16_t refused = TIecOutstation::RefusedPort();
  struct Case {
    const char* Name;
    bool Network;
    int32_t Iec, Baud;
    uint8_t LinkType, Active, BaudCode;
    uint16_t Protocol;
  };
  // 9600 gives code 8 and 115200 gives code 12; 12345 matches no known rate and falls back to code
  // 1.
  const Case cases[] = {
      {"no link", false, 101, 9600, cIecLinkNone, 0, 8, cIecProtocol101},
      {"104 at 115200", true, 104, 115200, cIecLinkTcpClient, 1, 12, cIecProtocol104},
      {"101 over TCP, rate unknown", true, 101, 12345, cIecLinkTcpClient, 1, 1, cIecProtocol101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Network switches the option on but has no way to switch it off, so each round begins from
    // off whatever the round before left.
    AppSettings().Communication.UseNetwork = false;
    if (c.Network) Network(refused, c.Iec);
    AppSettings().Communication.BaudRate = c.Baud;
    // All rounds share one launcher: the third starts over the channel and the thread slot that
    // the second has used.
    Launcher->StartIecLink(true);
    const TIecChannel ch = Channel1();
    EXPECT_EQ(ch.LinkType, c.LinkType);
    EXPECT_EQ(ch.ChannelActive, c.Active);
    EXPECT_EQ(ch.BaudCode, c.BaudCode);
    EXPECT_EQ(ch.ChannelName, "KXB setup");
    EXPECT_EQ(ch.ControllerCount, 1);
    EXPECT_EQ(ch.Controllers[1].IecProtocol, c.Protocol);
    EXPECT_EQ(ch.Controllers[1].ControllerName, "KXB setup");
    EXPECT_EQ(ch.Controllers[1].ControllerEnabled, 1);
    EXPECT_EQ(ch.RemoteAddress, c.Network ? "127.0.0.1" : "");
    if (c.Network) {
      EXPECT_EQ(ch.PortNo, refused);
    }
    EXPECT_EQ(Launcher->IecThreadSlots[1].Running, c.Active == 1);
    EXPECT_EQ(Launcher->IecThreadSlots[1].Thread != nullptr, c.Active == 1);
    EXPECT_FALSE(TLauncherTestAccess::Label_IEC_Info(Launcher)->isHidden());
    EXPECT_EQ(Info(), "");
    // Not online: red once the thread has tried, grey with no link at all.
    Launcher->Timer3Timer();
    if (c.Active) {
      // The condition calls the handler itself, so that each slice looks at the table anew;
      // without the call IecState would keep the value of the first tick.
      EXPECT_TRUE(Pump([&] {
        Launcher->Timer3Timer();
        return Launcher->IecState == 1;
      }));
    }
    EXPECT_EQ(Launcher->IecState, c.Active ? 1 : 0);
    EXPECT_TRUE(
        Shows(TLauncherTestAccess::Image_IEC_Status(Launcher), Launcher->Image(c.Active ? 2 : 4)));
  }
}

TEST_F(LauncherLink, AnOutstationOnlineTurnsTheLinkGreenAndShutdownStopsItsThread) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  Network(station.Port(), 104);
  AppSettings().Communication.ASDUAddressLength = 2;
  AppSettings().Communication.ObjectAddressLength = 3;
  // Green only from what the thread found, not from a fresh table's zero: while the station
  // answers nothing, the thread can have found nothing.
  IecChannels().Access([](TIecTableData& data) {
    data.Channels[1].Controllers[1].ControllerState = cIecStateUnknown;
  });
  // Silenced before the start, so that there is no moment in which the thread could already have
  // had an answer when state 1 is checked below.
  station.Silent = true;
  Launcher->StartIecLink(true);
  Launcher->Timer3Timer();
  EXPECT_EQ(Launcher->IecState, 1);
  station.Silent = false;
  ASSERT_TRUE(Pump([&] {
    Launcher->Timer3Timer();
    return Launcher->IecState == 2;
  }));
  // The link came up over its first connection: the silent spell made the thread wait, not connect
  // again.
  EXPECT_EQ(station.Connections(), 1u);
  std::string colour;
  Launcher->GetIecStateText(colour);
  EXPECT_EQ(colour, "ROHELINE");
  EXPECT_EQ(TLauncherTestAccess::Label_IEC_Settings(Launcher)->text().toStdString(),
            std::to_string(station.Port()));
  EXPECT_TRUE(Shows(TLauncherTestAccess::Image_IEC_Status(Launcher), Launcher->Image(1)));

  // A minute's watch marks the running channel; its thread clears the mark as it loops.
  Launcher->Timer2Timer();
  EXPECT_TRUE(Pump([] { return Channel1().Alive == 0; }));

  // No pumping is needed after this call: it comes back with the thread ended. TearDown calls it
  // once more, so it has to bear being repeated.
  Launcher->ShutdownIecLink();
  EXPECT_FALSE(Launcher->IecThreadSlots[1].Running);
  EXPECT_TRUE(Launcher->IecThreadSlots[1].Ended);
  EXPECT_TRUE(Launcher->menuBar()->isEnabled());
  EXPECT_FALSE(Launcher->Timer3->isActive());
}

TEST_F(LauncherLink, StateWordsAndPictures) {
  struct Case {
    int State;
    const char* Text;
    std::size_t Image;
  };
  // 7 stands for a state outside 0 to 2. It takes the word and picture of state 1, so an
  // unforeseen value shows red and cannot pass for a link that is online.
  const Case cases[] = {{0, "HALL", 4}, {1, "PUNANE", 2}, {2, "ROHELINE", 1}, {7, "PUNANE", 2}};
  for (const Case& c : cases) {
    Launcher->SetIecState(c.State);
    std::string text;
    Launcher->GetIecStateText(text);
    EXPECT_EQ(text, c.Text);
    EXPECT_EQ(static_cast<std::size_t>(Launcher->GetIecStateImage()), c.Image);
    EXPECT_TRUE(Shows(TLauncherTestAccess::Image_IEC_Status(Launcher), Launcher->Image(c.Image)));
  }
}

TEST_F(LauncherLink, LinkDefaults) {
  const TIecLinkParams& p = Launcher->IecLinkParams;
  EXPECT_EQ(p.IecScheduleOffset, 1u);
  EXPECT_EQ(p.IecOpenAttempts, 0xFFFFFFFFu);
  EXPECT_EQ(p.IecStreamTimeout104, 20u);
  // The second index counts from 1, as the values of a line in timeouts.txt do: the first of them
  // lands in entry 1.
  const auto& t = p.SerialTimeoutTables;
  EXPECT_EQ(t[cReadConstant][1], 1800);
  EXPECT_EQ(t[cReadConstant][4], 1600);
  EXPECT_EQ(t[cReadMultiplier][6], 160);
  EXPECT_EQ(t[cWriteConstant][17], 15);
  EXPECT_EQ(Launcher->DataFolder, Data.string() + "/");
  struct stat st {};
  ASSERT_EQ(::stat(Data.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. 0700 gives the folder to its
  // owner alone, which is what ResolveDataFolder asks for in a later test.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LauncherLink, TimeoutsFileReplacesEntriesAndAWordStopsTheSetUp) {
  const auto defaults = TIecLinkParams::DefaultSerialTimeouts();
  // A heading line comes before its line of values. Comma, blank and tab all separate, and the
  // "\r" at the end does not spoil the last number: the entries become 7, 8 and 9.
  Write(Dir / "timeouts.txt", "Read interval\r\n7, 8\t9\r\n");
  Launcher->StartIecLink(true);
  auto tables = Launcher->IecLinkParams.SerialTimeoutTables;
  EXPECT_EQ(tables[cReadInterval][1], 7);
  EXPECT_EQ(tables[cReadInterval][2], 8);
  EXPECT_EQ(tables[cReadInterval][3], 9);
  // With the three replaced entries put back in this copy, one comparison shows that no other
  // entry of any table was changed.
  tables[cReadInterval][1] = defaults[cReadInterval][1];
  tables[cReadInterval][2] = defaults[cReadInterval][2];
  tables[cReadInterval][3] = defaults[cReadInterval][3];
  EXPECT_EQ(tables, defaults);

  // Twelve values at most; entries 13 to 17 keep theirs.
  TIecTimeoutTable table{};
  TForm2_main::ParseTimeoutLine("1 2 3 4 5 6 7 8 9 10 11 12 13 14", table);
  // The table began as zeros, so the 0 in entry 13 shows that the thirteenth value was dropped and
  // not stored.
  EXPECT_EQ(table[12], 12);
  EXPECT_EQ(table[13], 0);

  // A word stops the set-up before channel 1 is touched; the program runs on.
  Network(TIecOutstation::RefusedPort(), 104);
  // The fault lies in the second pair of lines, after a good first one: a single bad value is
  // enough to stop the whole start.
  Write(Dir / "timeouts.txt", "t1\n1 2\nt2\n5 five\n");
  Launcher->StartIecLink(true);
  EXPECT_EQ(Info(), "'five' is not a valid integer value");
  // The network link is set by now, yet the channel still has the type from the first start, which
  // had no link.
  EXPECT_EQ(Channel1().LinkType, cIecLinkNone);
  EXPECT_EQ(Launcher->IecThreadSlots[1].Thread, nullptr);
}

TEST_F(LauncherLink, CommandFileRestartsTheThreadsOrIsDropped) {
  Network(TIecOutstation::RefusedPort(), 104);
  Launcher->StartIecLink(true);
  // Kept only to compare addresses, never to reach the thread through it: the slot owns the thread
  // and may replace it.
  const comm_IEC_acq* first = Launcher->IecThreadSlots[1].Thread.get();
  ASSERT_NE(first, nullptr);

  // The file is removed although its content is no command, so that it is not looked at again on
  // each later tick.
  Write(Data / "Reset.cmp", "x");
  Launcher->Timer2Timer();
  EXPECT_FALSE(fs::exists(Data / "Reset.cmp"));
  EXPECT_FALSE(Launcher->RestartPending);
  EXPECT_EQ(Launcher->IecThreadSlots[1].Thread.get(), first);

  Write(Data / "Reset.cmp", "2");
  // A restart takes two handlers: this one takes the file and asks the threads to stop, and
  // Timer1Timer starts them again once they have ended.
  Launcher->Timer2Timer();
  EXPECT_FALSE(fs::exists(Data / "Reset.cmp"));
  EXPECT_TRUE(Launcher->RestartPending);
  EXPECT_EQ(Info(), "Stopping threads");
  // Nothing starts while the old thread runs; a second after its end the new one does.
  Launcher->Timer1Timer();
  EXPECT_TRUE(Launcher->RestartPending);
  ASSERT_TRUE(Pump([&] { return Launcher->IecThreadSlots[1].Ended; }));
  Launcher->Timer1Timer();
  EXPECT_FALSE(Launcher->RestartPending);
  EXPECT_TRUE(Launcher->IecThreadSlots[1].Running);
  EXPECT_FALSE(Launcher->IecThreadSlots[1].Ended);
  EXPECT_EQ(Channel1().LinkType, cIecLinkTcpClient);
}

// The link gave up on a station that was not there; once it is, the command file brings the link
// back: green, and no stop's text left over it.
TEST_F(LauncherLink, ARestartOfALinkThatGaveUpClearsTheStopsText) {
  const uint16_t port = TIecOutstation::RefusedPort();
  Network(port, 104);
  AppSettings().Communication.ASDUAddressLength = 2;
  AppSettings().Communication.ObjectAddressLength = 3;
  Launcher->StartIecLink(true);
  ASSERT_TRUE(Pump([&] { return Launcher->IecThreadSlots[1].Ended; }));
  ASSERT_EQ(Channel1().GivenUp, 1);
  EXPECT_EQ(Info(), cIecGaveUpInfo);

  TIecOutstation station(TIecOutstation::c104Tcp, port);
  Write(Data / "Reset.cmp", "2");
  Launcher->Timer2Timer();
  EXPECT_EQ(Info(), "Stopping threads");
  // One tick is enough here, since the old thread had ended before the command file came.
  Launcher->Timer1Timer();
  EXPECT_FALSE(Launcher->RestartPending);
  EXPECT_TRUE(Launcher->IecThreadSlots[1].Running);
  EXPECT_EQ(Info(), "");
  ASSERT_TRUE(Pump([&] {
    Launcher->Timer3Timer();
    return Launcher->IecState == 2;
  }));
  EXPECT_EQ(station.Connections(), 1u);
  EXPECT_EQ(Info(), "");
  EXPECT_FALSE(TLauncherTestAccess::Label_IEC_Info(Launcher)->isHidden());
}

// The settings file in the test's own folder, so that "Com." can save.
class LauncherGaveUp : public test::IecLinkFixture {
 protected:
  std::string Info() const {
    return TLauncherTestAccess::Label_IEC_Info(Launcher)->text().toStdString();
  }
};

// A 104 link that gave up stays down, as it should, but says so where the retries said nothing:
// red alone looks like a link still trying. Saving "Com." then reaches the station that is back.
TEST_F(LauncherGaveUp, TheInfoLineSaysTheLinkGaveUpAndAComSaveStartsItAgain) {
  const uint16_t port = TIecOutstation::RefusedPort();
  WriteIni(
      "UseSerial=False\nUseNetwork=True\nNetworkIEC=104\nASDUAddressLength=2\n"
      "ObjectAddressLength=3\nNetworkPort=" +
      std::to_string(port) + "\n");
  AppSettings().LoadIni();
  Launcher->StartIecLink(true);
  EXPECT_EQ(Info(), "");
  ASSERT_TRUE(Pump([&] { return Launcher->IecThreadSlots[1].Ended; }));
  ASSERT_EQ(Channel1().GivenUp, 1);
  // Ticks after the end must neither start the thread again nor wipe the line that tells why the
  // link is down.
  Launcher->Timer1Timer();
  Launcher->Timer3Timer();
  EXPECT_EQ(Launcher->IecState, 1);
  EXPECT_EQ(Info(), cIecGaveUpInfo);
  EXPECT_FALSE(Launcher->IecThreadSlots[1].Running);

  TIecOutstation station(TIecOutstation::c104Tcp, port);
  TKXBonlyForm* form = GetKXBonlyForm();
  form->show();
  // The handler returns true when the save went through; the empty list of boxes shows that it had
  // nothing to complain about.
  EXPECT_TRUE(form->Button1Click());
  EXPECT_TRUE(Recorder.Boxes.empty());
  EXPECT_EQ(Info(), "");
  EXPECT_TRUE(Launcher->IecThreadSlots[1].Running);
  EXPECT_EQ(Channel1().GivenUp, 0);
  ASSERT_TRUE(Online());
  EXPECT_EQ(station.Connections(), 1u);
  EXPECT_EQ(Info(), "");
}

TEST_F(LauncherLink, CommandFileOnlyFromAPrivateFolderAndNeverThroughALink) {
  // The target holds a valid restart command, so only the link in between can be the reason that
  // nothing happens.
  Write(Dir / "target", "2");
  fs::create_symlink(Dir / "target", Data / "Reset.cmp");
  Launcher->Timer2Timer();
  EXPECT_FALSE(Launcher->RestartPending);
  EXPECT_TRUE(fs::is_symlink(Data / "Reset.cmp"));

  const fs::path shared = Dir / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 0770);
  Write(shared / "Reset.cmp", "2");
  std::string why;
  EXPECT_EQ(ResolveDataFolder(shared.string(), &why), "");
  EXPECT_NE(why.find("not writable by others"), std::string::npos) << why;
  AppSettings().Options.DataFolder = shared.string();
  // The launcher took its folder when it was made; this call makes it read the changed option. A
  // refused folder leaves the name empty, and Timer2Timer then takes no command file.
  Launcher->SetIecLinkDefaults();
  EXPECT_EQ(Launcher->DataFolder, "");
  Launcher->Timer2Timer();
  EXPECT_FALSE(Launcher->RestartPending);
  EXPECT_TRUE(fs::exists(shared / "Reset.cmp"));
}

TEST_F(LauncherLink, AThreadThatOutlivesTheWaitIsReportedAndKeepsItsChannel) {
  // Against an outstation that answers, the thread has no end of its own (it gives up only on a
  // station it cannot reach): it ends at its stop and not before, however long the wait takes.
  TIecOutstation station(TIecOutstation::c104Tcp);
  Network(station.Port(), 104);
  Launcher->StartIecLink(true);
  const comm_IEC_acq* first = Launcher->IecThreadSlots[1].Thread.get();
  ASSERT_NE(first, nullptr);
  // Waited for without a stop: it runs on past the limit.
  Launcher->WaitStepMs = 1;
  Launcher->WaitIecThreadsStopped();
  EXPECT_EQ(Info(), "IEC thread of channel 1 did not stop");
  EXPECT_TRUE(Launcher->menuBar()->isEnabled());
  // Both flags are false at once: the slot no longer counts as running, but its thread is still
  // alive. A start must therefore look at Ended, or two threads would work on one channel.
  EXPECT_FALSE(Launcher->IecThreadSlots[1].Running);
  EXPECT_FALSE(Launcher->IecThreadSlots[1].Ended);

  Launcher->StartIecThreads();
  EXPECT_EQ(Launcher->IecThreadSlots[1].Thread.get(), first);
  EXPECT_FALSE(Launcher->IecThreadSlots[1].Running);

  Launcher->IecThreadSlots[1].Thread->Stop();
  ASSERT_TRUE(Pump([&] { return Launcher->IecThreadSlots[1].Ended; }));
  Launcher->StartIecThreads();
  // The new thread's address is not compared with the first one's, since a new object may lie
  // where a freed one was.
  EXPECT_TRUE(Launcher->IecThreadSlots[1].Running);
  EXPECT_FALSE(Launcher->IecThreadSlots[1].Ended);
}

TEST_F(LauncherLink, AnUntakenRequestClearsAfterTwentyTicks) {
  // A link that never comes online: the thread takes nothing.
  Network(TIecOutstation::RefusedPort(), 104);
  Launcher->StartIecLink(true);
  IecChannels().PostReadRequest(1, 1);
  // The loop makes 19 ticks, 1 to 19, with the request still posted after them; the call below is
  // the twentieth and clears it.
  for (int tick = 1; tick < 20; ++tick) Launcher->Timer1Timer();
  EXPECT_EQ(Channel1().RequestPosted, 1);
  Launcher->Timer1Timer();
  EXPECT_EQ(Channel1().RequestPosted, 0);
  EXPECT_EQ(Channel1().ReadTarget, 0);
}

TEST_F(LauncherLink, SshOffShowsDisabledInGrey) {
  Launcher->Timer3Timer();
  EXPECT_EQ(TLauncherTestAccess::Label_SSH_Info(Launcher)->text().toStdString(),
            "Connection disabled");
  EXPECT_TRUE(Shows(TLauncherTestAccess::Image_SSH_Status(Launcher), Launcher->Image(4)));
  EXPECT_FALSE(TLauncherTestAccess::SpeedButton_SSH_Read(Launcher)->isEnabled());
  EXPECT_TRUE(TLauncherTestAccess::SpeedButton_SSH_Dialog(Launcher)->isHidden());
  EXPECT_EQ(TLauncherTestAccess::Label_SSH_Info(Launcher)->textFormat(), Qt::PlainText);
}

TEST_F(LauncherLink, InformationFromAnotherThreadWaitsForTheMainThread) {
  Launcher->ShowIecInfo("-");
  std::thread worker([this] { Launcher->ShowIecInfo("Failed To Open Port <b>"); });
  // Joined before the check, so the worker's call is certainly over and the old text can only mean
  // that the new one is still waiting.
  worker.join();
  EXPECT_EQ(Info(), "-");
  ASSERT_TRUE(Pump([&] { return Info() != "-"; }));
  EXPECT_EQ(Info(), "Failed To Open Port <b>");
  EXPECT_EQ(TLauncherTestAccess::Label_IEC_Info(Launcher)->textFormat(), Qt::PlainText);
}

TEST_F(LauncherLink, TheLocalClockFollowsTheTimer) {
  // The tick takes the time between these two readings: a month may turn in between.
  const auto yearAndMonth = [](std::time_t Time) {
    std::tm local{};
    ::localtime_r(&Time, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1, the form in
    // which the clock holds them.
    return std::pair(local.tm_year + 1900, local.tm_mon + 1);
  };
  const auto before = yearAndMonth(std::time(nullptr));
  Launcher->Timer1Timer();
  const auto after = yearAndMonth(std::time(nullptr));
  const TIecLocalClock clock = IecLocalClock();
  const std::pair taken(static_cast<int>(clock.Year), static_cast<int>(clock.Month));
  EXPECT_TRUE(taken == before || taken == after)
      << taken.first << "-" << taken.second << " between " << before.first << "-" << before.second
      << " and " << after.first << "-" << after.second;
  EXPECT_LE(clock.Milliseconds, 999);
}

}  // namespace
}  // namespace qor
