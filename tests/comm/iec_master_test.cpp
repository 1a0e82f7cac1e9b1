#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/iec_master.h"
#include "foundation/main_thread.h"
#include "iec_fixture.h"
#include "iec_outstation.h"
#include "settle.h"

namespace qor {
namespace {

using test::HexText;
using test::TIecOutstation;

const std::string cStart = "53 74 61 72 74 20";

TEST(IecOpening, SerialPortNumbersNameTheirDevice) {
  struct Case {
    uint16_t PortNo;
    const char* Device;
    const char* Path;
  };
  const Case cases[] = {
      {1, "", "/dev/ttyS0"},           {7, "", "/dev/ttyS6"}, {12, "", "/dev/ttyS11"},
      {100, "", "/dev/ttyS99"},        {0, "", ""},           {101, "", ""},
      {3, "/dev/pts/9", "/dev/pts/9"},
  };
  for (const Case& c : cases) {
    TIecChannel channel;
    channel.PortNo = c.PortNo;
    channel.DevicePath = c.Device;
    EXPECT_EQ(comm_IEC_acq::SerialDevicePath(channel), c.Path) << c.PortNo;
  }
}

TEST(IecOpening, APortAbove100OpensNothing) {
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoadSerial, 101);
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.OpenLink();
  EXPECT_FALSE(master.ChannelOpen());
  EXPECT_FALSE(master.IsSerialOpen());
}

TEST(IecOpening, ASerialPortHearsStartFirstAndTheChannelStarts) {
  TIecOutstation station(TIecOutstation::c101Pty);
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.OpenLink();
  EXPECT_TRUE(master.ChannelOpen());
  EXPECT_TRUE(master.IsSerialOpen());
  EXPECT_TRUE(station.WaitFor([&] { return station.Received().size() >= 6; }));
  EXPECT_EQ(HexText(station.Received()), cStart);
  EXPECT_EQ(test::StateOf(tables), cIecStateUnknown);
  EXPECT_EQ(master.State().CurrentController, 1);
  EXPECT_TRUE(master.ControllerPollState(1).LinkResetNeeded);
  EXPECT_EQ(IecSerialOpenFailed().load(), 0);
}

TEST(IecOpening, ReopenWaitsForTheAttemptsAndForEveryControllerToBeUnreachable) {
  TIecOutstation station(TIecOutstation::c101Pty);
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  TIecLinkParams params = test::FastParams();
  params.IecOpenAttempts = 1;
  params.IecOpenPauseMs = 1;
  comm_IEC_acq master(tables, 1, params);
  master.OpenLink();
  // The reopening purges the line: the first greeting must have arrived.
  ASSERT_TRUE(station.WaitFor([&] { return station.Received().size() >= 6; }));
  const auto setState = [&](uint8_t State) {
    test::OnChannel(tables, [&](TIecChannel& ch) { ch.Controllers[1].ControllerState = State; });
  };
  setState(cIecStateNoConnection);
  EXPECT_FALSE(master.ReopenLink());  // first failure, within the attempts
  setState(cIecStateOnline);
  EXPECT_FALSE(master.ReopenLink());  // past the attempts, but the controller answers
  setState(cIecStateNoConnection);
  EXPECT_FALSE(master.ReopenLink());  // the count started again
  EXPECT_TRUE(master.ReopenLink());
  EXPECT_TRUE(station.WaitFor([&] { return station.Received().size() >= 12; }));
  EXPECT_EQ(HexText(station.Received()), cStart + " " + cStart);
  EXPECT_EQ(test::StateOf(tables), cIecStateNoConnection);  // kept while reopening
  EXPECT_TRUE(master.IsSerialOpen());
}

TEST(IecOpening, NetworkLinksAreNotReopened) {
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoad104, TIecOutstation::RefusedPort());
  TIecLinkParams params = test::FastParams();
  params.IecOpenAttempts = 0;
  comm_IEC_acq master(tables, 1, params);
  EXPECT_FALSE(master.ReopenLink());
}

// The thread with a pumped main thread, as the launcher runs it.
class IecMasterThread : public ::testing::Test {
 protected:
  void SetUp() override { SetMainThread(&main); }
  void TearDown() override {
    thread.reset();
    main.ProcessPending();
    SetMainThread(nullptr);
  }

  void Create(TIecLinkParams Params) {
    thread = std::make_unique<comm_IEC_acq>(tables, 1, Params);
    thread->SetInfoHandler([this](const std::string& Text) { infos.push_back(Text); });
    thread->SetEndHandler([this](int Channel, const std::string& Error) {
      ended = true;
      endChannel = Channel;
      endError = Error;
    });
  }

  bool Seen(const std::string& Info) {
    for (const std::string& text : infos) {
      if (text == Info) return true;
    }
    return false;
  }

  TPumpedMainThread main;
  TIecTables tables;
  std::vector<std::string> infos;
  bool ended = false;
  int endChannel = 0;
  std::string endError;
  std::unique_ptr<comm_IEC_acq> thread;
};

TEST_F(IecMasterThread, APortLockedByAnotherWaitsUntilItIsReleased) {
  TIecOutstation station(TIecOutstation::c101Pty);
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  const int other = ::open(station.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  Create(test::FastParams());
  thread->Start();
  EXPECT_TRUE(main.PumpUntil(
      [&] { return Seen("Failed To Open Port") && IecSerialOpenFailed().load() == 1; }, 30000));
  EXPECT_EQ(test::StateOf(tables), cIecStateLineFailed);
  EXPECT_TRUE(station.Received().empty());
  ::close(other);
  EXPECT_TRUE(main.PumpUntil([&] { return Seen("Port Open"); }, 30000));
  EXPECT_EQ(IecSerialOpenFailed().load(), 0);
  // The station cycle follows at once; the greeting itself may be purged by the reopening
  // before the outstation has read it.
  EXPECT_TRUE(station.WaitFor([&] { return station.Received().size() >= 6; }));
  thread->Stop();
  EXPECT_TRUE(main.PumpUntil([&] { return ended; }, 30000));
  EXPECT_EQ(endChannel, 1);
  EXPECT_EQ(endError, "");
}

// The state of a thread of this process as the kernel shows it ('S' while it sleeps in a wait).
char KernelState(int ThreadId) {
  std::ifstream in("/proc/self/task/" + std::to_string(ThreadId) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// Every wait watches the stop: a thread retrying a locked port for good ends at once.
TEST_F(IecMasterThread, StopEndsEveryWaitAtOnce) {
  TIecOutstation station(TIecOutstation::c101Pty);
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  const int other = ::open(station.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  TIecLinkParams params = test::FastParams();
  params.WaitScale = 200;  // the 600 ms before the next try become two minutes
  Create(params);
  std::atomic<bool> failed{false};
  thread->SetTraceSink([&](const std::string& Text, int, int) {
    if (Text.starts_with("Lower level channel to Failed")) failed = true;
  });
  thread->Start();
  // The open failed; what the thread sleeps in next is the wait before the next try.
  ASSERT_TRUE(
      test::PumpUntilSeen(main, [&] { return failed && KernelState(thread->ThreadId()) == 'S'; }));
  thread->Stop();
  EXPECT_TRUE(main.PumpUntil([&] { return ended; }, 30000)) << "the stop did not end the wait";
  ::close(other);
}

TEST_F(IecMasterThread, An104ThreadConnectsAndSaysGoodbyeWhenStopped) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  Create(test::FastParams());
  thread->Start();
  ASSERT_TRUE(station.WaitFor([&] { return station.Connected(); }));
  thread->Stop();
  EXPECT_TRUE(main.PumpUntil([&] { return ended; }, 30000));
  EXPECT_TRUE(station.WaitFor([&] { return !station.Connected(); }));
}

// The loop changes its state without a lock: another thread may reach it only around the run,
// the thread itself (its handlers too) at any time.
TEST_F(IecMasterThread, TheStateIsReachedFromElsewhereOnlyWhenTheThreadDoesNotRun) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  Create(test::FastParams());
  EXPECT_EQ(thread->State().LinkState, 0);
  std::atomic<int> reachedFromThread{0};
  thread->SetTraceSink([&](const std::string&, int, int) {
    reachedFromThread += thread->State().CotLength;
    (void)thread->ControllerPollState(1);
  });
  thread->Start();
  // The station sees the connection before the thread marks its channel open.
  ASSERT_TRUE(station.WaitFor([&] { return station.Connected() && thread->ChannelOpen(); }));
  EXPECT_THROW((void)thread->State(), std::logic_error);
  EXPECT_THROW((void)thread->ControllerPollState(1), std::logic_error);
  EXPECT_THROW((void)thread->IsConnected104(), std::logic_error);
  thread->Stop();
  EXPECT_TRUE(main.PumpUntil([&] { return ended; }, 30000));
  thread->WaitFor();
  EXPECT_EQ(endError, "");
  EXPECT_GT(reachedFromThread.load(), 0);
  EXPECT_EQ(thread->State().CotLength, 2);
  EXPECT_FALSE(thread->IsConnected104());
}

}  // namespace
}  // namespace qor
