/*
 * Runs the master thread comm_IEC_acq against a scripted outstation, on a pseudo-terminal for 101
 * and over TCP for 104, and checks start-up, configuration transfers, faults and reconnection from
 * outside. Requests go in through the mailbox in TIecTables; results are read from the same table,
 * from the frames the station recorded and from the trace. The main thread is a pumped one, which
 * Until serves while a test waits. The IecAnswers tests start no thread: they load frames straight
 * into the answer side and look at the flags, counters and words it leaves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/iec_master.h"
#include "foundation/main_thread.h"
#include "iec_fixture.h"
#include "iec_outstation.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using test::HexBytes;
using test::TIecOutstation;

// The master thread against the outstation, with a pumped main thread as the launcher has.
class IecCycle : public ::testing::Test {
 protected:
  void SetUp() override { SetMainThread(&main); }
  void TearDown() override {
    // The master goes first, since it may still post to main; main is then emptied and taken out
    // before the fixture destroys it.
    thread.reset();
    main.ProcessPending();
    SetMainThread(nullptr);
  }

  // Sink: in place of the trace log's own.
  void Start(TIecLinkParams Params = test::FastParams(), comm_IEC_acq::TTraceSink Sink = nullptr) {
    thread = std::make_unique<comm_IEC_acq>(tables, 1, Params);
    // Sink and end handler are set between construction and Start, before the thread runs and can
    // use them.
    thread->SetTraceSink(Sink ? std::move(Sink) : trace.Sink());
    thread->SetEndHandler([this](int, const std::string&) { ended = true; });
    thread->Start();
  }

  // Pumps in short slices, so Done is seen as soon as it holds.
  bool Until(const std::function<bool()>& Done, int Ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      main.PumpUntil([] { return false; }, 5);
    }
    return true;
  }
  uint8_t InterrogationDone() {
    return test::OnChannel(tables,
                           [](TIecChannel& ch) { return ch.Controllers[1].InterrogationDone; });
  }
  // Both are asked for: a controller can be online with its start-up interrogation still open.
  bool Online() { return test::StateOf(tables) == cIecStateOnline && InterrogationDone() == 1; }
  // Stops the thread and waits until the station has read all it sent: its close comes last.
  void StopAndDrain(const TIecOutstation& Station) {
    // Once this has returned, Frames cannot grow, so counts of what went out are exact.
    thread->Stop();
    ASSERT_TRUE(Until([&] { return ended; }));
    ASSERT_TRUE(Station.WaitFor([&] { return !Station.Connected(); }));
  }

  // Polls the mailbox as the setup transfer does, until the request has ended.
  int Finish(uint16_t& Position, uint16_t& Length, std::vector<uint16_t>& Buffer) {
    // Stays cIecQueryRunning when the 30 seconds run out, so a caller that compares with an end
    // result fails.
    int state = cIecQueryRunning;
    Until(
        [&] {
          state = tables.GetTransferState(1, Position, Length, Buffer);
          return state != cIecQueryRunning;
        },
        30000);
    return state;
  }

  TPumpedMainThread main;
  TIecTables tables;
  test::TTraceLog trace;
  bool ended = false;
  std::unique_ptr<comm_IEC_acq> thread;
};

// The control field sits behind the one start octet of a fixed frame and behind 68 L L 68 of a
// variable one; its low four bits are the function. A variable frame must have at least five
// octets.
uint8_t FunctionOf(const std::vector<uint8_t>& Frame) {
  return Frame[0] == 0x10 ? Frame[1] & 0x0F : Frame[4] & 0x0F;
}

TEST_F(IecCycle, A101OutstationComesOnlineThroughTheStartupSequence) {
  TIecOutstation station(TIecOutstation::c101Pty);
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  const auto frames = station.Frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(FunctionOf(frames[0]), 9);  // status of link
  EXPECT_EQ(FunctionOf(frames[1]), 0);  // reset of the remote link
  bool interrogated = false;
  // In a variable frame with a one-octet link address the ASDU type is octet 6, and the octet
  // before checksum and end is the interrogation qualifier: type 100, qualifier 20.
  for (const auto& f : frames) {
    if (f[0] == 0x68 && f[6] == 100 && f.back() == 0x16 && f[f.size() - 3] == 20)
      interrogated = true;
  }
  EXPECT_TRUE(interrogated);
  EXPECT_FALSE(thread->Stopped());
}

TEST_F(IecCycle, An104OutstationStartsTransferAndOnlyTheInterrogationGoesOut) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  StopAndDrain(station);
  const auto frames = station.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(test::HexText(frames[0]), "68 04 07 00 00 00");
  int iFrames = 0;
  for (const auto& f : frames) {
    if ((f[2] & 0x01) == 0) {
      ++iFrames;
      EXPECT_EQ(f[6], 100);
      EXPECT_EQ(f.back(), 20);
    }
  }
  EXPECT_EQ(iFrames, 1);
}

TEST_F(IecCycle, ConfigurationReadsOver104) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  std::vector<uint16_t> image(1000);
  image[0] = 1000;
  for (std::size_t i = 1; i < image.size(); ++i) image[i] = static_cast<uint16_t>(i * 7 + 3);
  std::vector<uint16_t> header(32, 5);
  // 30000 is far from the 32 words that come, so a length check applied to a header would fail the
  // read.
  header[0] = 30000;
  station.SetGroupWords(36, image);
  station.SetGroupWords(35, header);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  uint16_t position = 0, length = 0;
  std::vector<uint16_t> buffer;

  tables.PostReadRequest(1, 1);
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  EXPECT_EQ(position, 1000);
  EXPECT_EQ(length, 1000);
  ASSERT_GE(buffer.size(), 1000u);
  EXPECT_EQ(std::vector<uint16_t>(buffer.begin(), buffer.begin() + 1000), image);

  // A header announces the image's length in its word 0: no length rule for it.
  tables.PostReadRequest(1, 2);
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  EXPECT_EQ(position, 32);
  EXPECT_EQ(buffer[0], 30000);
  // Word 40 of the image was 40 * 7 + 3 = 283, so a buffer that was not emptied would show it.
  EXPECT_EQ(buffer[40], 0);  // the image's word from the read before is gone

  // A word that never came leaves the read unfinished, and nothing is handed over.
  station.DropWord = 500;
  tables.PostReadRequest(1, 1);
  EXPECT_EQ(Finish(position, length, buffer), cIecResultReceiving);
  EXPECT_TRUE(buffer.empty());
  station.DropWord = -1;

  // Error information comes as group 14.
  station.SetGroupWords(34, {3, 0x0101, 0x0202});
  tables.PostReadRequest(1, 3);
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  EXPECT_EQ(position, 3);
  ASSERT_GE(buffer.size(), 3u);
  EXPECT_EQ(buffer[2], 0x0202);

  // Word 0 last: it still announces the length, and the position is the last address + 1.
  station.WordZeroLast = true;
  tables.PostReadRequest(1, 1);
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  // The last word stored was address 0, so the position is 0 + 1 although 1000 words are there;
  // completeness cannot be judged by the position.
  EXPECT_EQ(position, 1);
  EXPECT_EQ(length, 1000);
  ASSERT_GE(buffer.size(), 1000u);
  EXPECT_EQ(std::vector<uint16_t>(buffer.begin(), buffer.begin() + 1000), image);
  tables.PostReadRequest(1, 2);
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(buffer[0], 30000);
  EXPECT_EQ(buffer[31], 5);
}

TEST_F(IecCycle, ConfigurationWritesOver101EndByTheirEchoes) {
  struct Case {
    const char* Name;
    // Block numbers from 0, with -1 for none: the station refuses that block, alters its echo or
    // leaves the echo out.
    int NegativeBlock, ChangeEcho, SkipEcho;
    int Result;
  };
  // 100 words take three blocks, so 2 is the last. A refusal or a wrong echo must fail the write
  // wherever it falls, not just in the final block.
  const Case cases[] = {
      {"all echoed", -1, -1, -1, cIecResultOk},
      {"an echo changed", -1, 1, -1, cIecResultError},
      {"the last block refused", 2, -1, -1, cIecResultError},
      {"the first block refused", 0, -1, -1, cIecResultError},
      {"a middle block not echoed", -1, -1, 1, cIecResultError},
  };
  std::vector<uint16_t> words(100);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x1000 + i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIecOutstation station(TIecOutstation::c101Pty);
    station.NegativeBlock = c.NegativeBlock;
    station.ChangeEcho = c.ChangeEcho;
    station.SkipEcho = c.SkipEcho;
    // The table outlives a case; a fresh channel keeps the last one's results and states out.
    tables.Access([](TIecTableData& data) { data.Channels[1] = TIecChannel{}; });
    test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
    Start();
    ASSERT_TRUE(Until([&] { return Online(); }));
    tables.PostTransferRequest(1, words.data(), static_cast<uint16_t>(words.size()), 110);
    uint16_t position = 0, length = 0;
    std::vector<uint16_t> buffer;
    EXPECT_EQ(Finish(position, length, buffer), c.Result);
    const auto written = station.Written();
    // All 100 words reach the station in each case, those of a refused block too: the result is
    // drawn from the echoes, and a bad one does not stop the sending. Object addresses run on from
    // block to block.
    ASSERT_EQ(written.size(), words.size());
    EXPECT_EQ(written[0].first, 0u);
    EXPECT_EQ(written[37].first, 37u);
    EXPECT_EQ(written[74].first, 74u);
    EXPECT_EQ(written[99].second, words[99]);
    // The master has to end before the station, a local, takes its terminal away.
    thread.reset();
  }
}

TEST_F(IecCycle, ASilentSerialOutstationFailsAtTheThirdRequestAndReturns) {
  TIecOutstation station(TIecOutstation::c101Pty);
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  const std::size_t before = station.SilenceFromNow();
  ASSERT_TRUE(Until([&] { return test::StateOf(tables) == cIecStateNoConnection; }));
  // The request goes out three times unanswered, the master gives up, sends the pending request
  // once more on its first pass without a connection and then starts the link again with a
  // status request: four requests before it, however many more came before we looked.
  std::size_t restart = 0;
  ASSERT_TRUE(Until([&] {
    const auto frames = station.Frames();
    for (std::size_t i = before; i < frames.size(); ++i) {
      // Function 9, the link status request, marks the restart; the size is tested first because
      // FunctionOf reads octet 4 of a variable frame.
      if (frames[i].size() > 4 && FunctionOf(frames[i]) == 9) {
        restart = i;
        return true;
      }
    }
    return false;
  }));
  EXPECT_EQ(restart - before, 4u);
  const auto frames = station.Frames();
  // The repeats are the same octets, so the frame count bit has not been toggled between them.
  for (std::size_t i = before + 1; i < restart; ++i) EXPECT_EQ(frames[i], frames[before]);
  station.SilentAfterFrames = -1;
  EXPECT_TRUE(Until([&] { return test::StateOf(tables) == cIecStateOnline; }));
}

TEST_F(IecCycle, ASpoiltAnswerIsAskedForAgainWithTheSameFcbAndTheReadCompletes) {
  struct Case {
    const char* Name;
    TIecOutstation::TFault Fault;
    std::atomic<uint64_t> TIecAnswerCounters::*Counter;
  };
  const Case cases[] = {
      {"bad checksum", TIecOutstation::cFaultChecksum, &TIecAnswerCounters::BadChecksum},
      {"from a primary station", TIecOutstation::cFaultPrm, &TIecAnswerCounters::FromPrimary},
      {"lengths disagree", TIecOutstation::cFaultLengths, &TIecAnswerCounters::LengthMismatch},
      {"bad first octet", TIecOutstation::cFaultFirstOctet, &TIecAnswerCounters::BadStart},
      {"another link address", TIecOutstation::cFaultLinkAddress,
       &TIecAnswerCounters::WrongAddress},
  };
  std::vector<uint16_t> image(100);
  image[0] = 100;
  for (std::size_t i = 1; i < image.size(); ++i) image[i] = static_cast<uint16_t>(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIecOutstation station(TIecOutstation::c101Pty);
    station.SetGroupWords(36, image);
    tables.Access([](TIecTableData& data) { data.Channels[1] = TIecChannel{}; });
    test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
    Start();
    ASSERT_TRUE(Until([&] { return Online(); }));
    // Set once online, so that the fault meets the read and not the start-up.
    station.Fault = c.Fault;
    tables.PostReadRequest(1, 1);
    uint16_t position = 0, length = 0;
    std::vector<uint16_t> buffer;
    EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
    EXPECT_GE((thread->AnswerCounters().*c.Counter).load(), 1u);
    ASSERT_GE(buffer.size(), 100u);
    EXPECT_EQ(std::vector<uint16_t>(buffer.begin(), buffer.begin() + 100), image);
    // The request that got the spoilt answer goes out again unchanged, frame count bit and all.
    const auto frames = station.Frames();
    const std::size_t spoilt = station.FaultedFrame();
    ASSERT_LT(spoilt + 1, frames.size());
    // A request with the bit toggled would tell the outstation that its answer had arrived, and
    // the words in that answer would be lost.
    EXPECT_EQ(test::HexText(frames[spoilt + 1]), test::HexText(frames[spoilt]));
    thread.reset();
  }
}

TEST_F(IecCycle, TheLastCommonWordRunsTheHookOnTheMainThreadWithNoGuardHeld) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  // The parameter image is one for the whole process, so it is emptied here and again at the end
  // for the other tests.
  RTUParamImage().Access([](TRTUParamImageData& image) { image = TRTUParamImageData{}; });
  // Built by hand instead of with Start, as the hook has to be in place before the thread runs.
  thread = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams());
  uint16_t seen = 0;
  bool onMain = false;
  // The hook takes the image's guard itself. Were the master still holding it, this Access would
  // wait for a thread that is waiting for the hook.
  thread->SetCommonArrivedHook([&] {
    onMain = main.IsMainThread();
    // The image's guard is free: the editor takes it to load the words.
    seen = RTUParamImage().Access([](TRTUParamImageData& image) { return image.CommonWords[14]; });
  });
  thread->Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  // Type 6E, one object, cause 3, common address 1, object address 00FC0E with the value 1234:
  // FC0E is 14 above FC00, so the word lands in CommonWords[14], the last of them.
  station.SendIFrame(HexBytes("6E 01 03 00 01 00 0E FC 00 34 12 00"));
  ASSERT_TRUE(Until([&] { return seen != 0; }));
  EXPECT_EQ(seen, 0x1234);
  EXPECT_TRUE(onMain);
  RTUParamImage().Access([](TRTUParamImageData& image) { image = TRTUParamImageData{}; });
}

TEST_F(IecCycle, An104LinkGivesUpAfterThreeFailedReconnections) {
  test::SetUpChannel(tables, test::cRoad104, TIecOutstation::RefusedPort());
  Start();
  ASSERT_TRUE(Until([&] { return ended; }));
  int opens = 0;
  for (const std::string& text : trace.Texts()) opens += text == "104 Open #1 : ";
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.GivenUp; }), 1);
  EXPECT_TRUE(trace.Contains("IEC terminated, channel & port :"));
}

TEST_F(IecCycle, A101LinkOverTcpNeverGivesUp) {
  test::SetUpChannel(tables, test::cRoad101Tcp, TIecOutstation::RefusedPort());
  TIecLinkParams params = test::FastParams();
  Start(params);
  int attempts = 0;
  ASSERT_TRUE(Until([&] {
    attempts = 0;
    for (const std::string& text : trace.Texts()) attempts += text == "IP101 Socket error";
    // Six attempts are twice the three after which a 104 link stops.
    return attempts >= 6;
  }));
  EXPECT_FALSE(ended);
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.GivenUp; }), 0);
  // The count stands still at 3 while the attempts go on.
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.ReconnectFailures; }), 3);
}

TEST_F(IecCycle, ADisabledControllerIsReportedEveryPass) {
  TIecOutstation station(TIecOutstation::c101Pty);
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].ControllerEnabled = 0; });
  Start();
  EXPECT_TRUE(Until([&] { return trace.Contains("Test - No valid controllers "); }));
  thread.reset();
  // A frame written to the port after the thread's last write reaches the station after it.
  const std::vector<uint8_t> mark = HexBytes("10 49 07 50 16");
  // A terminal hands octets over in the order written, so once the mark is read, whatever the
  // master had sent would stand before it. O_NOCTTY keeps the terminal from becoming the process's
  // controlling one.
  const int port = ::open(station.SlavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(port, 0);
  EXPECT_EQ(::write(port, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
  ::close(port);
  ASSERT_TRUE(station.WaitFor([&] { return !station.Frames().empty(); }));
  // The mark alone, so nothing went out to the disabled controller. Its link address 7 sets it
  // apart from the master's own requests.
  EXPECT_EQ(station.Frames(), std::vector<std::vector<uint8_t>>{mark});
}

TEST_F(IecCycle, AnUnconfirmedInterrogationIsStartedAgain) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  // The station leaves the first request unanswered, so Online has to wait for the second.
  station.IgnoreFirstInterrogation = true;
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  StopAndDrain(station);
  int interrogations = 0;
  for (const auto& f : station.Frames()) {
    interrogations += (f[2] & 0x01) == 0 && f[6] == 100 && f.back() == 20;
  }
  EXPECT_EQ(interrogations, 2);
}

TEST_F(IecCycle, AsdusFromAnotherCommonAddressAreDroppedAndTheReadRunsOn) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  std::vector<uint16_t> image(100, 7);
  image[0] = 100;
  station.SetGroupWords(36, image);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  const auto receivedCount = [] {
    return RTUParamImage().Access([](TRTUParamImageData& i) { return i.ReceivedCount; });
  };
  const int32_t counted = receivedCount();
  // Changed after the start-up: from here on the station's ASDUs name common address 2, which no
  // controller of the channel has.
  station.CommonAddr = 2;
  tables.PostReadRequest(1, 1);
  // The confirmation, three blocks of words and the termination: all someone else's.
  ASSERT_TRUE(Until([&] { return thread->AnswerCounters().UnknownStation >= 5; }));
  uint16_t position = 0, length = 0;
  std::vector<uint16_t> buffer;
  EXPECT_EQ(tables.GetTransferState(1, position, length, buffer), cIecQueryRunning);
  EXPECT_EQ(position, 0);
  // 7 fills the image but for word 0, so a single block stored by mistake would show here.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 7), 0);
  EXPECT_EQ(receivedCount(), counted);
}

// A lost connection mid-transfer: the read is never reported whole, the write not as taken.
TEST_F(IecCycle, ATransferCutByALostConnectionNeverEndsAsDone) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  std::vector<uint16_t> image(1000);
  image[0] = 1000;
  for (std::size_t i = 1; i < image.size(); ++i) image[i] = static_cast<uint16_t>(i ^ 0x5A5A);
  station.SetGroupWords(36, image);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  uint16_t position = 0, length = 0;
  std::vector<uint16_t> buffer;

  // In a read this counts words; further down, for the write, it counts blocks.
  station.DisconnectMidTransfer = 500;
  tables.PostReadRequest(1, 1);
  // Waits for the second connection as well, since the state alone could still be the online of
  // the first.
  ASSERT_TRUE(Until(
      [&] { return station.Connections() == 2 && test::StateOf(tables) == cIecStateOnline; }));
  EXPECT_EQ(tables.GetTransferState(1, position, length, buffer), cIecQueryRunning);
  EXPECT_LE(position, 500);
  // The poster gives up and the request's time-out runs out; the next read gets it all.
  tables.AbortReceive(1);
  // An abandoned read reports cIecResultReceiving and gives no words, although some had arrived
  // before the cut.
  EXPECT_EQ(tables.GetTransferState(1, position, length, buffer), cIecResultReceiving);
  EXPECT_TRUE(buffer.empty());
  // Each Tick takes a second off the request's time-out; calling it here saves the wait.
  for (int s = 0; s < cIecNetworkWriteTimeout; ++s) tables.Tick();
  // The reopened link's start-up runs first, as for any read.
  ASSERT_TRUE(Until([&] { return Online(); }));
  tables.PostReadRequest(1, 1);
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  ASSERT_GE(buffer.size(), 1000u);
  EXPECT_EQ(std::vector<uint16_t>(buffer.begin(), buffer.begin() + 1000), image);

  // A write cut after its second block: the reopened link starts afresh, and the write stays
  // open until its poster cancels it as failed.
  std::vector<uint16_t> words(300);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x2000 + i);
  // The station's block count already stands at some value, so the cut is set relative to it.
  station.DisconnectMidTransfer = static_cast<int>(station.BlocksReceived()) + 1;
  tables.PostTransferRequest(1, words.data(), static_cast<uint16_t>(words.size()), 110);
  ASSERT_TRUE(Until(
      [&] { return station.Connections() == 3 && test::StateOf(tables) == cIecStateOnline; }));
  EXPECT_EQ(tables.GetTransferState(1, position, length, buffer), cIecQueryRunning);
  tables.CancelTransfer(1);
  EXPECT_EQ(tables.GetTransferState(1, position, length, buffer), cIecResultError);
}

TEST_F(IecCycle, AConnectionInBetweenClearsTheReconnectionCount) {
  const uint16_t port = TIecOutstation::RefusedPort();
  test::SetUpChannel(tables, test::cRoad104, port);
  // The third reconnection waits in its trace until the test has opened the port.
  struct TGate {
    std::atomic<bool> Open{false};
    int Reconnections = 0;  // the master's thread only
  };
  // Shared with the sink, since the master keeps the sink until TearDown, after this function's
  // locals are gone.
  const auto gate = std::make_shared<TGate>();
  Start(test::FastParams(),
        [gate, log = trace.Sink()](const std::string& Text, int Channel, int Value) {
          // Logged before the wait, or opens() would not see the third reconnection and the test
          // and the master would wait for each other.
          log(Text, Channel, Value);
          // The count rises on matching lines alone, since || stops at the first true side. The
          // third match goes on to the wait; later ones return here, as 4 is not 3.
          if (Text != "104 Open #1 : " || ++gate->Reconnections != 3) return;
          const auto deadline = std::chrono::steady_clock::now() + 30s;
          // The deadline frees the master if the test fails before it opens the gate.
          while (!gate->Open && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
          }
        });
  const auto opens = [&] {
    int n = 0;
    for (const std::string& text : trace.Texts()) n += text == "104 Open #1 : ";
    return n;
  };
  ASSERT_TRUE(Until([&] { return opens() == 3; }));
  {
    // Listens before the gate opens, so the held reconnection finds the port served; leaving the
    // block closes it again.
    TIecOutstation station(TIecOutstation::c104Tcp, port);
    gate->Open = true;
    ASSERT_TRUE(Until([&] { return Online(); }));
    EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.ReconnectFailures; }), 0);
  }
  // Three failed reconnections in a row again before it gives up.
  ASSERT_TRUE(Until([&] { return ended; }, 30000));
  // Two refused and one successful, then three refused: six. A count that had stayed at 2 would
  // have ended the thread at the fourth.
  EXPECT_EQ(opens(), 6);
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.GivenUp; }), 1);
}

TEST_F(IecCycle, AWritePostedWhileOfflineIsTakenOnceTheControllerAnswers) {
  TIecOutstation station(TIecOutstation::c101Pty);
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  station.Silent = true;
  ASSERT_TRUE(Until([&] { return test::StateOf(tables) == cIecStateNoConnection; }));
  std::vector<uint16_t> words(50, 0x4242);
  tables.PostTransferRequest(1, words.data(), static_cast<uint16_t>(words.size()), 110);
  // Several passes go by without the controller: the post waits.
  const std::size_t before = station.Frames().size();
  // Frames still grow, as the master goes on asking the silent controller, so three more show that
  // its loop has run on past the post.
  ASSERT_TRUE(Until([&] { return station.Frames().size() >= before + 3; }));
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.RequestPosted; }), 1);
  station.Silent = false;
  uint16_t position = 0, length = 0;
  std::vector<uint16_t> buffer;
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  // The 50 words arrive once: waiting offline loses none of them and sends no block twice.
  EXPECT_EQ(station.Written().size(), words.size());
}

TEST_F(IecCycle, A101TransferKeepsTheLoopOnItsController) {
  TIecOutstation station(TIecOutstation::c101Pty);
  test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
  test::OnChannel(tables, [](TIecChannel& ch) {
    ch.ControllerCount = 2;
    // A copy of controller 1 with its own number and link address 2, so the loop has a second
    // station to turn to.
    ch.Controllers[2] = ch.Controllers[1];
    ch.Controllers[2].ControllerNumber = 2;
    ch.Controllers[2].LinkAddr = 2;
  });
  Start();
  ASSERT_TRUE(Until([&] { return Online() && test::StateOf(tables, 2) == cIecStateOnline; }));
  std::vector<uint16_t> words(100);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i);
  tables.PostTransferRequest(1, words.data(), static_cast<uint16_t>(words.size()), 110);
  uint16_t position = 0, length = 0;
  std::vector<uint16_t> buffer;
  EXPECT_EQ(Finish(position, length, buffer), cIecResultOk);
  // From the first block to the last, every request goes to link address 1.
  const auto frames = station.Frames();
  const auto isBlock = [](const std::vector<uint8_t>& f) { return f[0] == 0x68 && f[6] == 110; };
  const auto first = std::find_if(frames.begin(), frames.end(), isBlock);
  // base() of the reverse search is one past the last block, so the range below includes that
  // block.
  const auto last = std::find_if(frames.rbegin(), frames.rend(), isBlock).base();
  ASSERT_TRUE(first != frames.end());
  int requests = 0;
  for (auto f = first; f != last; ++f) {
    // The link address stands behind the control field: octet 2 of a fixed frame, octet 5 of a
    // variable one.
    EXPECT_EQ((*f)[(*f)[0] == 0x10 ? 2 : 5], 1) << test::HexText(*f);
    ++requests;
  }
  // More than the three blocks of 100 words, so the polls between them were looked at as well.
  EXPECT_GT(requests, 3);
}

TEST_F(IecCycle, AStopEndsTheWaitForTheCommonWordsHook) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  RTUParamImage().Access([](TRTUParamImageData& image) { image = TRTUParamImageData{}; });
  thread = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams());
  thread->SetCommonArrivedHook([] {});
  thread->Start();
  ASSERT_TRUE(Until([&] { return Online(); }));
  station.SendIFrame(HexBytes("6E 01 03 00 01 00 0E FC 00 34 12 00"));
  // The main thread is not served from here on, so the hook waits.
  ASSERT_TRUE(station.WaitFor([] {
    return RTUParamImage().Access(
        [](TRTUParamImageData& image) { return image.CommonReceived[14]; });
  }));
  thread->Stop();
  // WaitFor is used here and above in place of Until because it does not pump: Until would run the
  // hook and so end the wait without the Stop.
  EXPECT_TRUE(station.WaitFor([&] { return thread->Finished(); }));
  RTUParamImage().Access([](TRTUParamImageData& image) { image = TRTUParamImageData{}; });
}

// --- answers and ASDUs, fed straight in ------------------------------------------------------

// A 101 frame with user data from the outstation around an ASDU (link address 1).
std::vector<uint8_t> UserData(const std::string& Asdu, uint8_t Control = 0x08) {
  // Control 08 is a secondary station's user data. Length and checksum both cover body, so the
  // ASDU 64 01 07 01 00 00 14 becomes 68 09 09 68, then 08 01 and the ASDU, then 8A 16. The length
  // is one octet, so body must stay within 255.
  std::vector<uint8_t> body = {Control, 0x01};
  const auto asdu = HexBytes(Asdu);
  body.insert(body.end(), asdu.begin(), asdu.end());
  std::vector<uint8_t> frame = {0x68, static_cast<uint8_t>(body.size()),
                                static_cast<uint8_t>(body.size()), 0x68};
  uint8_t sum = 0;
  for (uint8_t o : body) sum = static_cast<uint8_t>(sum + o);
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(sum);
  frame.push_back(0x16);
  return frame;
}

// Plays the master's loop by hand on the test's thread: OpenLink takes the addresses,
// CurrentController says whose answer is awaited, and Check puts a frame where the line would have
// left it. The thread is not started, so the state can be read without waiting.
class IecAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 101 opens nothing, but the thread takes the controller's addresses.
    test::SetUpChannel(tables, test::cRoadSerial, 101);
    master = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams());
    master->OpenLink();
    master->State().CurrentController = 1;
  }
  // True means that the frame is valid for controller 1; an ASDU inside it may still have been
  // dropped.
  bool Check(const std::vector<uint8_t>& Frame) {
    master->Answers().LoadAnswer(Frame.data(), Frame.size());
    return master->Answers().CheckSecondaryFrame(1);
  }
  TIecChannel Channel() {
    return test::OnChannel(tables, [](TIecChannel& ch) { return ch; });
  }

  TIecTables tables;
  std::unique_ptr<comm_IEC_acq> master;
};

TEST_F(IecAnswers, FramesAreCheckedAndEachRejectIsCounted) {
  struct Case {
    const char* Hex;
    bool Valid;
    std::atomic<uint64_t> TIecAnswerCounters::*Counter;
  };
  // The checksum and address rows have one thing wrong each. For 68 03 03 68 08 01 64 the sum is
  // 6D, so 6E is a bad checksum; with address 02 the sum is 6E, and the address alone is at fault.
  const Case cases[] = {
      {"E5", true, nullptr},
      {"A2", true, nullptr},
      {"10 0B 01 0C 16", true, nullptr},
      {"10 0B 01 0D 16", false, &TIecAnswerCounters::BadChecksum},
      {"10 0B 02 0D 16", false, &TIecAnswerCounters::WrongAddress},
      {"10 0B 01", false, &TIecAnswerCounters::Short},
      {"FF", false, &TIecAnswerCounters::BadStart},
      {"68 03 03 68 08 01 64 6E 16", false, &TIecAnswerCounters::BadChecksum},
      {"68 03 03 68 08 02 64 6E 16", false, &TIecAnswerCounters::WrongAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Hex);
    const uint64_t before = c.Counter ? (master->AnswerCounters().*c.Counter).load() : 0;
    EXPECT_EQ(Check(HexBytes(c.Hex)), c.Valid);
    if (c.Counter) {
      EXPECT_EQ((master->AnswerCounters().*c.Counter).load(), before + 1);
    }
  }
}

TEST_F(IecAnswers, ControlFieldsSetTheLinkFlags) {
  TControllerPollState& poll = master->ControllerPollState(1);
  poll.DataFlowStop = true;
  poll.AckReceived = false;
  EXPECT_TRUE(Check({0xE5}));
  EXPECT_TRUE(poll.AckReceived);
  EXPECT_FALSE(poll.DataFlowStop);
  // 3B is function 0B with bit 20, ACD, and bit 10, DFC.
  EXPECT_TRUE(Check(HexBytes("10 3B 01 3C 16")));  // status with ACD and DFC
  EXPECT_TRUE(poll.LinkStatusReceived);
  EXPECT_TRUE(poll.ClassOneAvailable);
  EXPECT_TRUE(poll.DataFlowStop);
  // 09 has both bits clear, but of the two flags just DataFlowStop follows at once.
  EXPECT_TRUE(Check(HexBytes("10 09 01 0A 16")));  // no data: ACD stays for the requests to clear
  EXPECT_TRUE(poll.ClassOneAvailable);
  EXPECT_FALSE(poll.DataFlowStop);
}

TEST_F(IecAnswers, AnInterrogationRunsFromConfirmationToTermination) {
  TControllerPollState& poll = master->ControllerPollState(1);
  // 101 here: COT one octet, common address one octet, object address two.
  EXPECT_TRUE(Check(UserData("64 01 07 01 00 00 14")));  // not pending: running all the same
  EXPECT_TRUE(poll.InterrogationRunning);
  // 8A is a sequence of ten: objects 100 to 109, one octet each, behind the address 64 00. A walk
  // that read an address for each would run out, and the overrun counter would show it.
  EXPECT_TRUE(Check(UserData("01 8A 14 01 64 00 01 01 01 01 01 01 01 01 01 01")));
  EXPECT_EQ(master->AnswerCounters().ObjectOverrun, 0u);
  EXPECT_TRUE(Check(UserData("1E 01 14 01 C8 00 01 10 27 05 0C 0F 06 1A")));
  // Cause 0A, the termination, is what sets InterrogationDone.
  EXPECT_TRUE(Check(UserData("64 01 0A 01 00 00 14")));
  EXPECT_FALSE(poll.InterrogationRunning);
  EXPECT_EQ(Channel().Controllers[1].InterrogationDone, 1);
}

TEST_F(IecAnswers, AsdusOfNoKnownStationAreDropped) {
  // Common address 2 is nobody's; an ASDU too short for its header is nothing.
  EXPECT_TRUE(Check(UserData("64 01 0A 02 00 00 14")));
  EXPECT_TRUE(Check(UserData("64 01")));
  // Check is true for both, since the frames themselves are in order; the counters tell the two
  // reasons apart.
  EXPECT_EQ(Channel().Controllers[1].InterrogationDone, 0);
  EXPECT_EQ(master->AnswerCounters().UnknownStation, 1u);
  EXPECT_EQ(master->AnswerCounters().ShortAsdu, 1u);
}

TEST_F(IecAnswers, ReadWordsAreStoredWithinTheOctetsReceived) {
  tables.PostReadRequest(1, 1);
  // The loop's part by hand: the controller's state is set and the posted read is taken, so that
  // the words that follow have a read to belong to.
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].ControllerState = 0; });
  master->TakeReadRequest();
  // Words 1 and 2 in sequence, then word 0 last: the position is the last address + 1.
  EXPECT_TRUE(Check(UserData("6E 82 24 01 01 00 11 11 00 22 22 00")));
  EXPECT_TRUE(Check(UserData("6E 01 24 01 00 00 03 00 00")));
  // Cause 24 is 36, group 16. Word 0 carried 3, which becomes the length, and being the last one
  // stored it puts the position at 0 + 1.
  TIecChannel ch = Channel();
  EXPECT_EQ(ch.TransferPosition, 1);
  EXPECT_EQ(ch.TransferLength, 3);
  // VSQ says three objects, two came: the two are stored, the walk ends there.
  EXPECT_TRUE(Check(UserData("6E 03 24 01 05 00 55 00 00 06 00 66 00 00")));
  EXPECT_EQ(master->AnswerCounters().ObjectOverrun, 1u);
  const auto words = tables.Access([](TIecTableData& data) { return data.ReceiveBuffer; });
  EXPECT_EQ(words[1], 0x1111);
  EXPECT_EQ(words[2], 0x2222);
  EXPECT_EQ(words[5], 0x55);
  EXPECT_EQ(words[6], 0x66);
  EXPECT_EQ(words[7], 0);
  // The termination finds words 3 and 4 missing below position 7.
  EXPECT_TRUE(Check(UserData("64 01 0A 01 00 00 24")));
  ch = Channel();
  EXPECT_EQ(ch.TransferState, cIecTransferReadEnded);
  EXPECT_EQ(ch.TransferResult, cIecResultReceiving);
  EXPECT_EQ(RTUParamImage().Access([](TRTUParamImageData& i) { return i.ReceivedCount; }) > 0,
            true);
}

TEST_F(IecAnswers, AReadTakenAfterAnUnfinishedWriteSendsItsInterrogation) {
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].ControllerState = 0; });
  master->State().TransferBlock = 38;  // a write that timed out in the middle
  tables.PostReadRequest(1, 1);
  master->TakeReadRequest();
  EXPECT_EQ(master->State().TransferBlock, 0);
  EXPECT_EQ(master->State().ReadKindTaken, 1);
}

TEST_F(IecAnswers, AGroup16EndWithoutAConfigurationReadEndsTheModuleRead) {
  test::OnChannel(tables, [](TIecChannel& ch) {
    // A running time-out with TransferState none: a group 16 request that did not come through the
    // configuration mailbox.
    ch.RequestTimeout = 20;
    ch.TransferState = cIecTransferNone;
  });
  EXPECT_TRUE(Check(UserData("64 01 0A 01 00 00 24")));
  const TIecChannel ch = Channel();
  // The end is noted in TransferDone and stops the time-out; the mailbox state is left alone.
  EXPECT_EQ(ch.Controllers[1].TransferDone, 1);
  EXPECT_EQ(ch.RequestTimeout, 0);
  EXPECT_EQ(ch.TransferState, cIecTransferNone);
}

TEST_F(IecAnswers, OnlyABlockConfirmationEndsAWrite) {
  const uint16_t words[2] = {0x0102, 0x0304};
  tables.PostTransferRequest(1, words, 2, 110);
  test::OnChannel(tables, [](TIecChannel& ch) { ch.TransferState = cIecTransferAllSent; });
  // An interrogation's termination in 253 ends nothing.
  EXPECT_TRUE(Check(UserData("64 01 0A 01 00 00 14")));
  EXPECT_EQ(Channel().TransferState, cIecTransferAllSent);
  // A refused block: the write ends, failed.
  EXPECT_TRUE(Check(UserData("6E 82 47 01 00 00 02 01 60 04 03 60")));
  EXPECT_EQ(Channel().TransferState, cIecTransferWriteEnded);
  // The echoed words 0102 and 0304 are the ones sent, so the negative bit in cause 47 is the one
  // reason for the failure.
  EXPECT_EQ(Channel().TransferResult, cIecResultError);
}

// A read and a write both run in TransferState 5: what belongs to one must not touch the other.
TEST_F(IecAnswers, AReadAndAWriteKeepToTheirOwnAnswers) {
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].ControllerState = 0; });
  const uint16_t words[3] = {3, 0x1111, 0x2222};
  tables.PostTransferRequest(1, words, 3, 110);
  master->TakeWriteRequest();
  // A word 0 would announce another length; a group's end would end the write as a read.
  EXPECT_TRUE(Check(UserData("6E 01 03 01 00 00 01 00 00")));
  EXPECT_TRUE(Check(UserData("64 01 0A 01 00 00 23")));
  // Cause 3 with the value 1 in word 0 would have made the length 1 and put 1 into the buffer;
  // cause 23 is 35, the end of group 15.
  TIecChannel ch = Channel();
  EXPECT_EQ(ch.TransferLength, 3);
  EXPECT_EQ(ch.TransferState, cIecTransferPosted);
  EXPECT_EQ(ch.TransferResult, cIecResultOk);
  EXPECT_EQ(tables.Access([](TIecTableData& data) { return data.ReceiveBuffer[0]; }), 0);

  // The write's words are still in the mailbox when a read follows: an echo does not fail it.
  tables.PostReadRequest(1, 1);
  master->TakeReadRequest();
  EXPECT_TRUE(Check(UserData("6E 01 24 01 00 00 02 00 00")));
  // An echo, cause 07, whose 9999 is not the 1111 sent as word 1: a write would fail on it, and
  // the read must neither fail nor keep it.
  EXPECT_TRUE(Check(UserData("6E 01 07 01 01 00 99 99 60")));
  EXPECT_TRUE(Check(UserData("6E 01 24 01 01 00 44 44 00")));
  EXPECT_TRUE(Check(UserData("64 01 0A 01 00 00 24")));
  ch = Channel();
  EXPECT_EQ(ch.TransferState, cIecTransferReadEnded);
  EXPECT_EQ(ch.TransferResult, cIecResultOk);
  EXPECT_EQ(tables.Access([](TIecTableData& data) { return data.ReceiveBuffer[1]; }), 0x4444);
}

TEST_F(IecAnswers, ParameterWordsOutsideTheCommonWordsGoToTheSections) {
  RTUParamImage().Access([](TRTUParamImageData& image) {
    image = TRTUParamImageData{};
    // FC0F is one past FC0E, the last common word, so the two objects below fall on either side of
    // the border.
    image.RequestAI = true;
    image.AIBase = 0xFC0F;
    image.AIRows = 1;
  });
  EXPECT_TRUE(Check(UserData("6E 02 03 01 0E FC 34 12 00 0F FC 78 56 00")));
  const auto image = RTUParamImage().Access([](TRTUParamImageData& i) { return i; });
  EXPECT_EQ(image.CommonWords[14], 0x1234);
  EXPECT_EQ(image.AIWords[0][0], 0x5678);
  EXPECT_EQ(image.AIReceived[0][0], 1);
  EXPECT_EQ(image.ReceivedCount, 2);
  RTUParamImage().Access([](TRTUParamImageData& i) { i = TRTUParamImageData{}; });
}

TEST(Iec104Asdus, AControllerWhoseLinkAddressIsNot1NeverMatches) {
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoad104, TIecOutstation::RefusedPort());
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].LinkAddr = 2; });
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.OpenLink();  // refused, but the addresses are taken
  // On 104 the leading 01 does not come from the wire; a link address of 1 stands in front of the
  // ASDU. A controller with link address 2 therefore does not match it.
  const auto asdu = HexBytes("01 64 01 0A 00 01 00 00 00 00 14");
  master.Answers().ProcessAsdu(8, asdu.data(), asdu.size(), 1);
  EXPECT_EQ(master.AnswerCounters().UnknownStation, 1u);
  // Changed in the table with no second OpenLink, so the match uses the address as it stands there
  // now.
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].LinkAddr = 1; });
  master.Answers().ProcessAsdu(8, asdu.data(), asdu.size(), 1);
  EXPECT_EQ(
      test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].InterrogationDone; }),
      1);
}

}  // namespace
}  // namespace qor
