#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../comm/iec_fixture.h"
#include "../comm/iec_outstation.h"
#include "comm/iec_channels.h"
#include "comm/iec_com.h"
#include "comm/iec_master.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/status_bar.h"
#include "editor/dialogs/status_frames.h"
#include "editor/entry/launcher.h"
#include "editor/grids/grid.h"
#include "editor/helpers/launcher_iec_link.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/external_editor_lock.h"
#include "editor/roads/file_road.h"
#include "editor/roads/grid_refresher.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/serial_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "editor_fixture.h"
#include "formats/bin_format.h"
#include "formats/loader_saver.h"
#include "foundation/folders.h"
#include "foundation/progress.h"
#include "foundation/settings.h"
#include "frames_access.h"
#include "model/save_history.h"
#include "quiet_session.h"
#include "scoped_registration.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

// The groups a test fills through SetGroupWords before the road asks for them; a read finds its
// words only under the group it requests.
constexpr uint8_t kImageGroup = 36;
constexpr uint8_t kHeaderGroup = 35;
constexpr uint8_t kErrorGroup = 34;

// The image of a configuration of Product with Devices devices, as a device holds it.
std::vector<uint16_t> DeviceImage(const std::string& Product, int Devices) {
  // The editor's own saver makes the image, so its check word fits and a test can spoil it by
  // flipping bits.
  TKXSetupDataFile cfg;
  cfg.GetProductSettings().SetProductCode(Product);
  cfg.Clear();
  cfg.InsertDevices(nullptr, false, -1, Devices);
  std::vector<uint16_t> words;
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. After a failed save the words go back as they are.
  EXPECT_TRUE(cfg.Loader().SaveToImage(words, false, 3));
  return words;
}

// A header as a device sends it: the setup versions it takes and its firmware.
std::vector<uint16_t> Header(int Lowest, int Highest, uint16_t Firmware = 1200) {
  // Words that are not set below stay 0.
  std::vector<uint16_t> words(32, 0);
  words[0] = 600;  // the size of the device's image
  words[7] = 3;
  // Both versions share one word, the lowest in the high octet: 1 and 7 give 0x0107.
  words[8] = static_cast<uint16_t>(Lowest << 8 | Highest);
  words[9] = Firmware;
  return words;
}

// The editor with the IEC master of channel 1 running against the outstation on 127.0.0.1, as
// the launcher runs it.
class SerialRoads : public EditorTest {
 protected:
  // The order matters: the channel needs the port of a station that already exists, and the master
  // starts only once its channel is set up.
  void SetUp() override {
    EditorTest::SetUp();
    ShowFor("KXF");
    Station = std::make_unique<TIecOutstation>(TIecOutstation::c104Tcp);
    SetUpChannel(IecChannels(), cRoad104, Station->Port());
    Master = std::make_unique<comm_IEC_acq>(IecChannels(), 1, FastParams());
    Master->Start();
    // Online alone is not enough. Waiting for the first interrogation as well lets each test begin
    // on a settled link, and a failure here keeps the test body from running.
    ASSERT_TRUE(Until([] {
      return StateOf(IecChannels()) == cIecStateOnline &&
             OnChannel(IecChannels(),
                       [](TIecChannel& ch) { return ch.Controllers[1].InterrogationDone == 1; });
    }));
  }
  // The master goes first, so nothing works on the channel while it is put back to its defaults or
  // talks to a station that is gone. The tables are shared by the whole process, so a channel left
  // set up would reach the next test.
  void TearDown() override {
    Master.reset();
    IecChannels().Access([](TIecTableData& Data) { Data.Channels[1] = TIecChannel{}; });
    Station.reset();
    EditorTest::TearDown();
  }

  // Waits without blocking the road, whose timers need this thread's event loop. Done is tested
  // before the deadline in each round, so a condition that already holds returns true without
  // handling any event; a time-out returns false.
  static bool Until(const std::function<bool()>& Done, int Ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Also true before a transfer has begun. A test that waits on it must have started the transfer
  // already, or must add a condition that only the transfer can meet, such as an answered box.
  bool TransferIdle() const {
    return !Editor->Session().SerialRoad().IecCom().PollTimerEnabled() &&
           !Editor->Session().SerialRoad().IecCom().StepTimerEnabled();
  }
  std::string Status() const {
    return Editor->Session().StatusRoad().StatusMessage().toStdString();
  }
  // Type 110 ASDUs the outstation received.
  int ImageAsdusReceived() const {
    int n = 0;
    for (const auto& frame : Station->Frames()) {
      // An IEC 104 frame opens with a start octet, a length and four control octets, so the ASDU
      // type is at index 6. Frames of six octets carry no ASDU, and a clear low bit in the first
      // control octet marks an information frame.
      if (frame.size() > 6 && (frame[2] & 0x01) == 0 && frame[6] == TIecCom::cImageAsduType) ++n;
    }
    return n;
  }

  // Declared ahead of the master, so that member destruction, which runs in reverse, would also
  // end the master first.
  std::unique_ptr<TIecOutstation> Station;
  std::unique_ptr<comm_IEC_acq> Master;
};

TEST_F(SerialRoads, AReadLoadsTheDeviceImageAndKeepsItsWords) {
  const std::vector<uint16_t> image = DeviceImage("KXF", 3);
  Station->SetGroupWords(kImageGroup, image);
  const std::string copy = GetAppTempFolder() + "read.bin";
  // Removed beforehand, so that a file found later can only come from this read.
  std::filesystem::remove(copy);
  // A file name and a device count other than 3 are needed at the start; otherwise the checks
  // after the read would pass with nothing loaded.
  Editor->Session().SetCurrentFile(PathOf("old.csv"), cFileKindCSV);
  ASSERT_NE(Editor->Session().GetSetupData()->GetDevCount(), 3);

  Editor->Session().SerialRoad().ReadConfiguration1Click();
  // Checked before any event is pumped: the call itself locks the grid and enables Cancel, while
  // the transfer goes on in the event loop.
  EXPECT_FALSE(Editor->ObjectGrid()->isEnabled());
  EXPECT_TRUE(Control<QAction>(Editor, "CancelActiveTransfer1")->isEnabled());
  ASSERT_TRUE(Until([&] { return TransferIdle(); }));

  EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), 3);
  // A configuration read from a device belongs to no file, so the old name must be gone.
  EXPECT_EQ(Editor->Session().CurrentFileName(), "");
  EXPECT_EQ(Status(), "Success");
  EXPECT_TRUE(Editor->ObjectGrid()->isEnabled());
  EXPECT_FALSE(Control<QAction>(Editor, "CancelActiveTransfer1")->isEnabled());
  const std::string octets = ReadAll(copy);
  ASSERT_EQ(octets.size(), image.size() * 2);
  // The copy holds each word low octet first, so word n lies at octets 2n and 2n + 1; word 1 is at
  // 2 and 3.
  EXPECT_EQ(static_cast<uint8_t>(octets[2]), image[1] & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(octets[3]), image[1] >> 8);
}

TEST_F(SerialRoads, AnImageOfTenWordsOrLessIsNoConfiguration) {
  std::vector<uint16_t> tiny(10, 0);
  // Word 0 agrees with the number of words sent, so the size alone makes this image unfit.
  tiny[0] = 10;
  Station->SetGroupWords(kImageGroup, tiny);
  const std::string copy = GetAppTempFolder() + "read.bin";
  std::filesystem::remove(copy);
  const int devices = Editor->Session().GetSetupData()->GetDevCount();

  Editor->Session().SerialRoad().ReadConfiguration1Click();
  ASSERT_TRUE(Until([&] { return TransferIdle(); }));

  EXPECT_EQ(Status(), "Configuration size (10) invalid. Wrong device or settings?");
  // A refused image leaves the loaded configuration as it was and writes no copy, yet the window
  // must be unlocked as after a success.
  EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), devices);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_TRUE(Editor->ObjectGrid()->isEnabled());
  EXPECT_FALSE(Control<QAction>(Editor, "CancelActiveTransfer1")->isEnabled());
}

TEST_F(SerialRoads, AnImageTheLoaderRefusesIsNoSuccess) {
  std::vector<uint16_t> image = DeviceImage("KXF", 3);
  image[image.size() / 2] ^= 0x5A5A;  // the check word no longer fits
  Station->SetGroupWords(kImageGroup, image);

  TModalAnswer answer;
  // Armed before the read, because a modal box runs its own event loop and would hold up the wait
  // until somebody answered it.
  answer.Arm(QMessageBox::Ok);
  Editor->Session().SerialRoad().ReadConfiguration1Click();
  ASSERT_TRUE(Until([&] { return TransferIdle(); }));

  EXPECT_EQ(Status(), "The configuration read from the device was not loaded");
  EXPECT_TRUE(Editor->ObjectGrid()->isEnabled());
  EXPECT_FALSE(Control<QAction>(Editor, "CancelActiveTransfer1")->isEnabled());
}

// The road reads the header first and then chooses the highest version the device takes, but no
// more than 3. A range of 1 to 2 gives 2 and 1 to 7 gives 3, while 4 to 9 has no version in common
// and ends in the mismatch box. The last row has a version that fits, but the user says No.
TEST_F(SerialRoads, AWriteTakesTheSetupVersionBothSidesKnowOrAsksAndStops) {
  struct Case {
    int Lowest, Highest;
    const char* Caption;  // the box the user answers
    QMessageBox::StandardButton Answer;
    int WrittenVersion;  // 0: nothing may reach the device
  };
  // clang-format off
  const Case cases[] = {
      {1, 2, "About To Overwrite Configuration", QMessageBox::Yes, 2},
      {1, 7, "About To Overwrite Configuration", QMessageBox::Yes, 3},
      {4, 9, "Device Version Mismatch",          QMessageBox::Ok,  0},
      {0, 0, "Device Version Mismatch",          QMessageBox::Ok,  0},
      {1, 3, "About To Overwrite Configuration", QMessageBox::No,  0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Lowest) + "/" + std::to_string(c.Highest));
    Station->SetGroupWords(kHeaderGroup, Header(c.Lowest, c.Highest));
    // One outstation serves all the rows and its record keeps growing, so only the difference from
    // these counts belongs to this row.
    const int asdusBefore = ImageAsdusReceived();
    const std::size_t writtenBefore = Station->Written().size();
    TModalAnswer answer;
    answer.Arm(c.Answer);

    Editor->Session().SerialRoad().WriteConfiguration1Click();
    // The history is marked by the call itself, before the header is in or the user has answered,
    // so this holds even for rows that send nothing.
    EXPECT_EQ(Editor->Session().GetSetupData()->SaveHistory().Medium, "COM");
    // Seen keeps the wait from ending before the box has come up and been answered.
    ASSERT_TRUE(Until([&] { return answer.Seen && TransferIdle(); }));
    EXPECT_EQ(answer.Caption.toStdString(), c.Caption);
    if (c.WrittenVersion == 0) {
      // The road is idle, so it posts nothing more: the header's read is the last request the
      // mailbox took, and no write can be on its way to the outstation.
      EXPECT_EQ(OnChannel(IecChannels(), [](TIecChannel& ch) { return ch.TransferState; }),
                cIecTransferReadEnded);
      EXPECT_EQ(ImageAsdusReceived(), asdusBefore);
      EXPECT_TRUE(Editor->ObjectGrid()->isEnabled());
      EXPECT_FALSE(Control<QAction>(Editor, "CancelActiveTransfer1")->isEnabled());
      continue;
    }
    const auto written = Station->Written();
    // Guards the index below. The record lists address and value in the order written, and the
    // image is sent from address 0, so the eighth new entry is word 7, which carries the setup
    // version.
    ASSERT_GT(written.size(), writtenBefore + 8);
    EXPECT_EQ(written[writtenBefore + 7].first, 7u);
    EXPECT_EQ(written[writtenBefore + 7].second, c.WrittenVersion);
    EXPECT_EQ(Status(), "Success");
    EXPECT_TRUE(Editor->ObjectGrid()->isEnabled());
  }
}

// Firmware 165 and 295 get code 1 and firmware 164 gets code 2, so the rows sit on both sides of
// the border. Without the tick the same firmware 165 gets no reset at all.
TEST_F(SerialRoads, AWriteAsksForTheResetItsFirmwareTakesWhenTheOptionIsTicked) {
  struct Case {
    bool Ticked;
    uint16_t Firmware;
    uint8_t Code;  // 0: none asked for
  };
  // clang-format off
  const Case cases[] = {
      {false, 165, 0}, {true, 165, 1}, {true, 164, 2}, {true, 295, 1},
  };
  // clang-format on
  bool ticked = false;
  // The callback refers to the local ticked, so it must not stay registered after this test; the
  // option it replaces is kept to be put back.
  const TResetAfterSerialWriteOption saved =
      RegisterResetAfterSerialWrite([&ticked] { return ticked; });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Firmware));
    ticked = c.Ticked;
    Station->SetGroupWords(kHeaderGroup, Header(1, 3, c.Firmware));
    // Cleared, so that a code still standing from the row before is not taken for this row's
    // request.
    IecChannels().Access(
        [](TIecTableData& Data) { Data.Channels[1].Controllers[1].ResetCommand = 0; });
    TModalAnswer answer;
    answer.Arm(QMessageBox::Yes);
    Editor->Session().SerialRoad().WriteConfiguration1Click();
    ASSERT_TRUE(Until([&] { return answer.Seen && TransferIdle(); }));
    EXPECT_EQ(Status(), "Success");
    // The codes alternate, so the outstation's last reset is this row's once the master sent it.
    const auto asked = [&] {
      return OnChannel(IecChannels(),
                       [](TIecChannel& ch) { return ch.Controllers[1].ResetCommand; });
    };
    EXPECT_TRUE(Until(
        [&] {
          // The code may still be waiting in the table, or the master may already have taken it
          // and sent it, so either place counts. For code 0 there is nothing to look for at the
          // station and the table must read 0.
          return asked() == c.Code || (c.Code != 0 && Station->LastResetQualifier() == c.Code);
        },
        3000))
        << int(asked());
  }
  RegisterResetAfterSerialWrite(saved);
}

// The button's query depends on the header as well: firmware 1200 has its words shown, while
// firmware 900 gets a box and an empty memo although the station holds the same text.
TEST_F(SerialRoads, ErrorInformationOfFourWordsOrLessHoldsNoErrors) {
  struct Case {
    uint16_t Firmware;
    std::vector<uint16_t> Words;
    // The text starts with the low octet of the size word, 6, and zero octets leave no trace. In
    // the table the literal is split after \x06, since a hexadecimal escape would otherwise take
    // in the E of E1.
    const char* Memo;
    const char* Box;  // the text of a box that comes, or none
  };
  // "E1 at 12" as a device sends it, two characters a word, low octet first.
  const std::vector<uint16_t> text = {6, 0x3145, 0x6120, 0x2074, 0x3231, 0};
  // clang-format off
  const Case cases[] = {
      {1200, {4, 0, 0, 0}, "There were no Errors",                      nullptr},
      {1200, text,         "Software Version: 1200\n\x06" "E1 at 12", nullptr},
      {900,  text,         "",
       "This version of KXD/QJ does not support Error Information reading."},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Memo);
    Station->SetGroupWords(kHeaderGroup, Header(1, 3, c.Firmware));
    Station->SetGroupWords(kErrorGroup, c.Words);
    // A marker that must be gone afterwards; it shows that the memo is really emptied when the
    // expected text is empty.
    Editor->Session().SerialRoad().StatusFrame()->SetErrorInformation(QStringLiteral("stale"));
    TModalAnswer answer;
    if (c.Box != nullptr) answer.Arm(QMessageBox::Ok);

    // The status frame of SSH devices is made when it first has something to show.
    if (auto* memo = Editor->findChild<QPlainTextEdit*>(QStringLiteral("Memo_Info"))) {
      memo->setPlainText(QStringLiteral("stale"));
    }
    // The status frame's own Update button.
    Editor->Session().SerialRoad().Frame_KXDStatus1->UpdateErrorInfoButton()->click();
    ASSERT_TRUE(Until([&] {
      return TransferIdle() && Editor->Session().SerialRoad().IecCom().Com().ReadKind == 3 &&
             (c.Box == nullptr || answer.Seen);
    }));
    EXPECT_EQ(Editor->Session().SerialRoad().Frame_KXDStatus1->ErrorInformation().toStdString(),
              c.Memo);
    // The status frame of SSH devices gets it too, under the time of the query.
    if (c.Box == nullptr) {
      // Looked up again, because the frame may not have existed before the click.
      auto* sshMemo = Editor->findChild<QPlainTextEdit*>(QStringLiteral("Memo_Info"));
      ASSERT_NE(sshMemo, nullptr);
      EXPECT_TRUE(sshMemo->toPlainText().startsWith(QStringLiteral("Query ")));
      EXPECT_TRUE(sshMemo->toPlainText().endsWith(QString::fromLatin1(c.Memo)));
    }
    if (c.Box != nullptr) {
      EXPECT_EQ(answer.Text.toStdString(), c.Box);
      EXPECT_FALSE(Editor->Session().SerialRoad().IecCom().Com().Receiving());
    } else {
      EXPECT_EQ(Status(), "Success");
    }
  }
}

TEST_F(SerialRoads, TheResetDialogSendsTheChosenCode) {
  TresetForm* shown = nullptr;
  // SendReset1Click does not return until the dialog is closed, so the choice is queued first and
  // runs inside the dialog's own event loop. If another window is on top, shown stays null and the
  // last check fails.
  QTimer::singleShot(0, [&shown] {
    auto* form = dynamic_cast<TresetForm*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    shown = form;
    // Index 2, the third entry, ends as reset code 3 in the table.
    TSmallDialogsTestAccess::ComboBoxCode(form)->setCurrentIndex(2);
    TSmallDialogsTestAccess::Button_OK(form)->click();
  });
  Editor->Session().SerialRoad().SendReset1Click();
  EXPECT_EQ(
      OnChannel(IecChannels(), [](TIecChannel& ch) { return ch.Controllers[1].ResetCommand; }), 3);
  // The road keeps the dialog it made.
  EXPECT_EQ(shown, &Editor->Session().SerialRoad().ResetForm());
}

// Over the USB interface the launcher's link starts again once a transfer has ended.
TEST_F(SerialRoads, AFinishedTransferRestartsTheLaunchersLinkOverTheUsbInterface) {
  int restarts = 0;
  // The registration lasts for this scope, which also bounds the life of the counter it refers to.
  TScopedRegistration<TLauncherIecLink> link(&RegisterLauncherIecLink,
                                             {nullptr, [&restarts] { ++restarts; }});
  bool& usb = AppSettings().Communication.KXFUSBInterface;
  const bool saved = std::exchange(usb, true);
  Station->SetGroupWords(kImageGroup, DeviceImage("KXF", 3));
  Editor->Session().SerialRoad().ReadConfiguration1Click();
  // The restart is part of the condition, as it may come after the timers stop. The count is then
  // checked for exactly one.
  const bool idle = Until([&] { return TransferIdle() && restarts > 0; });
  // Put back before the assertion, which would leave the test on failure and pass the changed
  // setting on to later tests.
  usb = saved;
  ASSERT_TRUE(idle);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), 3);
}

using IecStatus = EditorTest;

// The launcher's state word, handed over on every change and once when the editor is made.
TEST_F(IecStatus, TheImageFollowsTheLauncherAndMarksTheLinkOnline) {
  struct Case {
    // The match is exact: ROHELINE gives image 7, the only one that means online, while roheline
    // falls to 10 like the empty word.
    const char* Word;
    int Image;
  };
  // clang-format off
  const Case cases[] = {
      {"PUNANE", 8}, {"ROHELINE", 7}, {"KOLLANE", 9}, {"HALL", 10}, {"", 10}, {"roheline", 10},
  };
  // clang-format on
  for (const Case& c : cases) {
    Editor->Session().SerialRoad().SetIecStatusImage(c.Word);
    EXPECT_EQ(Editor->Session().SerialRoad().IecStatusImage(), c.Image) << c.Word;
    EXPECT_EQ(Editor->Session().SerialRoad().IecCom().Com().LinkOnline, c.Image == 7) << c.Word;
  }

  // No link is set up: neither road is on.
  TQorCommunicationIni& comm = AppSettings().Communication;
  // The settings are shared by the process, so the three flags are kept and restored at the end.
  const bool saved[] = {comm.UseSSH, comm.UseSerial, comm.UseNetwork};
  comm.UseSSH = comm.UseSerial = comm.UseNetwork = false;
  TForm2_main* launcher = GetForm2_main();
  launcher->SetIecState(2);
  EXPECT_EQ(Editor->Session().SerialRoad().IecStatusImage(), 7);
  EXPECT_TRUE(Editor->Session().SerialRoad().IecCom().Com().LinkOnline);
  // The new editor must show image 7 although the launcher's state has not changed since, so it
  // has to be given the state while it is being made. The fixture's pointer is renewed because the
  // old editor is gone.
  DestroyMainform_kxd();
  Editor = GetMainform_kxd();
  EXPECT_EQ(Editor->Session().SerialRoad().IecStatusImage(), 7);
  EXPECT_TRUE(Editor->Session().SerialRoad().IecCom().Com().LinkOnline);
  launcher->SetIecState(1);
  EXPECT_EQ(Editor->Session().SerialRoad().IecStatusImage(), 8);
  EXPECT_FALSE(Editor->Session().SerialRoad().IecCom().Com().LinkOnline);
  DestroyForm2_main();
  comm.UseSSH = saved[0];
  comm.UseSerial = saved[1];
  comm.UseNetwork = saved[2];
}

// A clock synchronisation carries the time the launcher last took, not the moment it is built.
TEST(IecLocalTime, TheMasterTakesThePCTimeFromTheSharedClock) {
  // Tables of its own keep this test off the shared channels.
  TIecTables tables;
  SetUpChannel(tables, cRoad104, TIecOutstation::RefusedPort());
  // The master is never started, so the frame is built here, on the test's thread.
  comm_IEC_acq master(tables, 1, FastParams());
  master.OpenLink();
  RefreshIecLocalClock();
  const TIecLocalClock clock = IecLocalClock();
  // Long enough for the milliseconds to differ if the frame took its time when built and not from
  // the shared clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int length = master.Requests().BuildClockSync(1);
  ASSERT_GT(length, 9);
  // The time starts nine octets before the end of the frame, so the assertion above keeps this
  // pointer inside the buffer.
  const uint8_t* time = master.ControllerPollState(1).SendBuffer.data() + length - 9;
  // Seconds and milliseconds are one number, low octet first: 12 s and 345 ms make 12345, sent as
  // 0x39, 0x30.
  EXPECT_EQ(time[0] | time[1] << 8, clock.Second * 1000 + clock.Milliseconds);
  EXPECT_EQ(time[2], clock.Minute);
  EXPECT_EQ(time[3], clock.Hour);
  // The whole octet is compared, so the upper bits, where this time format has room for the day of
  // the week, must be 0.
  EXPECT_EQ(time[4], clock.Day);
  EXPECT_EQ(time[5], clock.Month);
  // Only two digits of the year are sent: 2031 goes out as 31.
  EXPECT_EQ(time[6], clock.Year % 100);
}

// The road alone, on a stand-in document: a read the user does not let replace the modified
// configuration starts no transfer and leaves the grids enabled; the road makes its actions on
// the view's window.
TEST(SerialRoad, AReadRefusedForAModifiedConfigurationStartsNothing) {
  TStandInDocument document;
  // Only a modified configuration makes the file road ask before it is replaced.
  document.Setup->SetModified(true);
  // The file road's question is cancelled.
  document.Answer = mb::IDCANCEL;
  TConfLoaderSaver loaderSaver;
  TProductConfSettings product;
  QMainWindow window;
  QWidget page;
  QProgressBar progress;
  TCustStatsBar statusBar;
  TQorGrid ports, devices, objects, formulas;
  // The view holds plain pointers to these locals. They are declared before the roads that use
  // them and so outlive them.
  TEditorView view;
  view.Window = &window;
  view.statusInfoPage = &page;
  view.ProgressBar1 = &progress;
  view.StatusBar1 = &statusBar;
  view.portConf = &ports;
  view.deviceConf = &devices;
  view.objectConf = &objects;
  view.formulaConf = &formulas;
  // The file road it asks is made with the roads that road calls; they need a tool bar.
  QToolBar toolBar;
  view.ToolBar_Main = &toolBar;
  // The reference writes each new separator back into the view's array.
  for (QAction*& separator : view.ToolButton_sep) separator = toolBar.addSeparator();
  // Each road takes references to earlier ones, which fixes the order: status before grids, grids
  // and tools before editing, then plc, file and at last the serial road.
  TPortGroupDialogs portGroups(document, &window);
  TSettingsDialogs settings(document, &window, nullptr, AppSettings().Options);
  TPortDeviceDialogs portDevices(document, &window);
  TQuietSession session;
  TProgressUpdater updater;
  TStatusRoad status(document, product, view, session);
  TGridRefresher grids(document, session, status, updater, view);
  QPlainTextEdit memo;
  TCheckRoad check(document, memo, [] {});
  TExternalEditorLock lock;
  TToolsRoad tools(document, session, status, lock, portGroups, settings, portDevices, view);
  TEditingRoad editing(document, session, grids, check, tools, lock, view);
  TPlcRoad plc(document, lock, editing, view);
  TFileRoad file(document, loaderSaver, product, session, status, plc, editing, view);
  TSerialRoad road(document, loaderSaver, product, session, status, grids, check, file, view);
  const TSerialRoad::TActions& actions = road.Actions();
  EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("ToolButton_COMRead")), actions.Read);
  EXPECT_FALSE(actions.Cancel->isEnabled());
  EXPECT_TRUE(actions.Read->isEnabled());
  // The status frame is made when first asked for, on the status page.
  EXPECT_EQ(road.Frame_KXDStatus1, nullptr);
  ASSERT_NE(road.StatusFrame(), nullptr);
  EXPECT_EQ(road.Frame_KXDStatus1->parent(), &page);

  // No events are pumped after this: the question and the refusal both happen within the trigger,
  // so the checks can follow at once.
  actions.Read->trigger();
  // An edit still open in a grid is finished even though the read is then refused.
  EXPECT_EQ(document.GridEditsFinished, 1);
  // Asked once, by the file road; nothing else was shown.
  ASSERT_EQ(document.Messages.size(), 1u);
  EXPECT_TRUE(document.Messages[0].starts_with("You are about to read in new configuration"))
      << document.Messages[0];
  EXPECT_TRUE(document.IsModified());
  for (const TQorGrid* grid : {&ports, &devices, &objects, &formulas}) {
    EXPECT_TRUE(grid->isEnabled());
  }
  EXPECT_FALSE(actions.Cancel->isEnabled());
  EXPECT_FALSE(road.IecCom().PollTimerEnabled());
}

}  // namespace
}  // namespace qor::test
