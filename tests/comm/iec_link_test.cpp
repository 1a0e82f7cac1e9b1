/*
 * Exercises the master's link layer for IEC 104 over TCP and for IEC 101 over TCP and a serial
 * line, against an outstation on a loopback socket or a pseudo-terminal. The parser tests feed
 * octets straight into the session, while the link tests open a connection and compare both ends:
 * the frames the station received, and the master's counters, channel table and traces. The tests
 * move the master themselves by calling its send and read methods, and move its timers by ticking
 * the tables. The station works at its own pace, so a test waits for it before relying on what it
 * sent or received.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/iec_line.h"
#include "comm/iec_master.h"
#include "comm/iec_serial.h"
#include "comm/iec_tcp.h"
#include "iec_fixture.h"
#include "iec_outstation.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using test::HexBytes;
using test::HexText;
using test::TIecOutstation;

// Gives SendFrame a valid pointer when the count is 0. Such a call carries no ASDU and just
// services the link: it may start it, acknowledge, test or close.
const uint8_t cNone[1] = {0};
// Each of these U frames is the start octet 68, the length 4 and four control octets. The third
// octet tells them apart, for instance 07 for STARTDT act and 0B for its con.
const std::string cStartDtAct = "68 04 07 00 00 00";
const std::string cStartDtCon = "68 04 0B 00 00 00";
const std::string cStopDtAct = "68 04 13 00 00 00";
const std::string cStopDtCon = "68 04 23 00 00 00";
const std::string cTestFrAct = "68 04 43 00 00 00";

// The APDU parser over octets as the socket delivers them.
TEST(Iec104Parser, FramesCountersAndHandOffFromHexChunks) {
  struct Case {
    const char* Name;
    // Each chunk is passed in a call of its own, as if one read had delivered it.
    std::vector<const char*> Chunks;
    uint64_t Skipped, BadLength, Mismatch, Ahead, I, S, U;
    bool Started;
    const char* Asdu;                            // handed to the ASDU processing, "" for none
    uint8_t State = cIecStateDataTransferFirst;  // of the controller once started
  };
  const Case cases[] = {
      {"STARTDT con", {"68 04 0B 00 00 00"}, 0, 0, 0, 0, 0, 0, 1, true, ""},
      {"garbage first", {"FF 00 16 68 04 0B 00 00 00"}, 3, 0, 0, 0, 0, 0, 1, true, ""},
      {"two in one read",
       {"68 04 83 00 00 00 68 04 0B 00 00 00"},
       0,
       0,
       0,
       0,
       0,
       0,
       2,
       true,
       "",
       cIecStateDataTransfer},
      {"split", {"68 04 0B", "00", "00 00"}, 0, 0, 0, 0, 0, 0, 1, true, ""},
      {"split after start", {"68", "04 0B 00 00 00"}, 0, 0, 0, 0, 0, 0, 1, true, ""},
      {"length 3 drops what is held", {"68 03 68 04 0B 00 00 00"}, 0, 1, 0, 0, 0, 0, 0, false, ""},
      {"length 3, then a good read",
       {"68 03 01", "68 04 0B 00 00 00"},
       0,
       1,
       0,
       0,
       0,
       0,
       1,
       true,
       ""},
      {"I frame in sequence",
       {"68 0E 00 00 00 00 64 01 07 00 01 00 00 00 00 14"},
       0,
       0,
       0,
       0,
       1,
       0,
       0,
       false,
       "01 64 01 07 00 01 00 00 00 00 14"},
      {"I frame with N(S) mismatch",
       {"68 0E 0A 00 00 00 64 01 0A 00 01 00 00 00 00 14"},
       0,
       0,
       1,
       0,
       1,
       0,
       0,
       false,
       "01 64 01 0A 00 01 00 00 00 00 14"},
      {"S frame acknowledging more than sent",
       {"68 04 01 00 06 00"},
       0,
       0,
       0,
       1,
       0,
       1,
       0,
       false,
       ""},
  };
  for (const Case& c : cases) {
    // Fresh tables and a fresh master for each case: counters start at zero and the first expected
    // N(S) is 0.
    TIecTables tables;
    test::SetUpChannel(tables, test::cRoad104, 2404);
    comm_IEC_acq master(tables, 1, test::FastParams());
    // OpenLink is not called, so there is no socket, and the chunks below are the session's only
    // input.
    master.StartChannel(true);
    std::string asdu;
    master.SetAsduHandler([&](const uint8_t* Data, std::size_t Count, int Controller) {
      EXPECT_EQ(Controller, 1);
      asdu = HexText(Data, Count);
    });
    for (const char* chunk : c.Chunks) {
      const std::vector<uint8_t> octets = HexBytes(chunk);
      master.Session().Process104Octets(octets.data(), octets.size());
    }
    const TIec104Counters& n = master.Session().Counters104();
    EXPECT_EQ(n.SkippedOctets, c.Skipped) << c.Name;
    EXPECT_EQ(n.BadLength, c.BadLength) << c.Name;
    EXPECT_EQ(n.SequenceMismatch, c.Mismatch) << c.Name;
    EXPECT_EQ(n.PeerAhead, c.Ahead) << c.Name;
    EXPECT_EQ(n.IFrames, c.I) << c.Name;
    EXPECT_EQ(n.SFrames, c.S) << c.Name;
    EXPECT_EQ(n.UFrames, c.U) << c.Name;
    EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.DataTransferStarted; }),
              c.Started ? 1 : 0)
        << c.Name;
    EXPECT_EQ(asdu, c.Asdu) << c.Name;
    // The controller state is compared only where data transfer started; for the other cases the
    // State column holds just its default.
    if (c.Started) {
      EXPECT_EQ(test::StateOf(tables), c.State) << c.Name;
    }
  }
}

TEST(Iec104Parser, TheLongestApduIsTakenWhole) {
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoad104, 2404);
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.StartChannel(true);
  std::size_t handed = 0;
  master.SetAsduHandler([&](const uint8_t*, std::size_t Count, int) { handed = Count; });
  std::vector<uint8_t> apdu = {0x68, 0xFF, 0, 0, 0, 0};
  // Length FF is 255, which with the start and length octets makes 257. Less the four control
  // octets, 251 octets of ASDU remain, and the one put in front gives the 252 expected below.
  apdu.resize(257, 0xAA);
  apdu.push_back(0x68);  // the start of the next one is kept
  master.Session().Process104Octets(apdu.data(), apdu.size());
  EXPECT_EQ(handed, 252u);
  EXPECT_EQ(master.Session().Counters104().IFrames, 1u);
}

// Each test begins with a connected socket on which data transfer has not started;
// StartDataTransfer does that where a test needs it.
class Iec104Link : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link layer alone: the outstation answers no ASDU.
    station.Applications = false;
    test::SetUpChannel(tables, test::cRoad104, station.Port());
    master = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams());
    // Set before OpenLink so that the traces of opening are recorded as well.
    master->SetTraceSink(trace.Sink());
    master->OpenLink();
    ASSERT_TRUE(master->IsConnected104());
    // The system can complete the master's connect before the station has accepted it, so both
    // ends are checked.
    ASSERT_TRUE(station.WaitFor([&] { return station.Connected(); }));
  }

  bool Started() {
    return test::OnChannel(tables, [](TIecChannel& ch) { return ch.DataTransferStarted != 0; });
  }

  // Services the link until Done holds; false after a generous limit. Each read waits for the
  // stream time-out at most.
  bool ReadUntil(const std::function<bool()>& Done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Done is tested before the first read, so a condition that already holds takes nothing from
    // the socket.
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      master->Session().Process104Input();
    }
    return true;
  }

  // The station's sends, once they wait in the master's socket: the next read takes them.
  void SendAndDeliver(const std::vector<uint8_t>& Octets) {
    station.Send(Octets);
    // A failed ASSERT leaves only this helper, not the test that called it. The failure is still
    // recorded. The same goes for StartDataTransfer.
    ASSERT_TRUE(station.WaitFor([&] { return station.Delivered(); }));
  }

  // The first send on a new link makes the master ask with STARTDT act, and the reads then pick up
  // the con. Frame lists compared after this therefore begin with cStartDtAct.
  void StartDataTransfer() {
    master->SendFrame(cNone, 0, 1);
    ASSERT_TRUE(ReadUntil([&] { return Started(); }));
  }

  // The frames the outstation received, as hex.
  std::vector<std::string> StationFrames() {
    std::vector<std::string> frames;
    for (const auto& frame : station.Frames()) frames.push_back(HexText(frame));
    return frames;
  }

  // Looks for the frame anywhere among those received and says nothing about order or extra
  // frames. Tests that care compare StationFrames as well.
  bool StationGot(const std::string& Frame) {
    return station.WaitFor([&] {
      for (const auto& f : station.Frames()) {
        if (HexText(f) == Frame) return true;
      }
      return false;
    });
  }

  // T1 and T3 are counted in table ticks, so a test passes a time-out at once instead of waiting
  // for it.
  void Ticks(int Count) {
    for (int i = 0; i < Count; ++i) tables.Tick();
  }

  // General interrogation as the builders lay it out for controller 1.
  std::vector<uint8_t> Interrogation() {
    // The builder writes into the controller's SendBuffer and returns the length used. The octets
    // are copied out, so a test can send the same request again. The qualifier 20 is the closing
    // 14 in the expected frames.
    const int length = master->Requests().BuildInterrogation(1, 20);
    const auto& buffer = master->ControllerPollState(1).SendBuffer;
    return {buffer.begin(), buffer.begin() + length};
  }

  // Members are destroyed in reverse order, so the master goes first, while the station, the
  // tables and the log behind its trace sink still exist.
  TIecOutstation station{TIecOutstation::c104Tcp};
  TIecTables tables;
  test::TTraceLog trace;
  std::unique_ptr<comm_IEC_acq> master;
};

TEST_F(Iec104Link, TheFirstSendAsksForStartDtAndFramesFlowAfterItsCon) {
  const std::vector<uint8_t> gi = Interrogation();
  master->SendFrame(gi.data(), gi.size(), 1);
  ASSERT_TRUE(StationGot(cStartDtAct));
  ASSERT_TRUE(ReadUntil([&] { return Started(); }));
  EXPECT_EQ(test::StateOf(tables), cIecStateDataTransferFirst);
  master->SendFrame(gi.data(), gi.size(), 1);
  master->SendFrame(gi.data(), gi.size(), 1);
  ASSERT_TRUE(StationGot("68 0E 02 00 00 00 64 01 06 00 01 00 00 00 00 14"));
  EXPECT_EQ(master->State().SendSeq, 2);
  // In the order sent: the first send's interrogation stayed back.
  EXPECT_EQ(StationFrames(), (std::vector<std::string>{
                                 cStartDtAct, "68 0E 00 00 00 00 64 01 06 00 01 00 00 00 00 14",
                                 "68 0E 02 00 00 00 64 01 06 00 01 00 00 00 00 14"}));
}

TEST_F(Iec104Link, SixIFramesInGiveAnSFrameOnTheNextServicingCall) {
  StartDataTransfer();
  const std::vector<uint8_t> asdu = HexBytes("01 01 03 00 01 00 05 00 00 01");
  for (int i = 0; i < 6; ++i) station.SendIFrame(asdu);
  // The frames may come in over several reads. The loop stops at six or more, and the next line
  // then insists on exactly six.
  ASSERT_TRUE(ReadUntil([&] { return master->State().ReceiveSeq >= 6; }));
  ASSERT_EQ(master->State().ReceiveSeq, 6);
  // Reading alone sends no acknowledgement here; this servicing call does. N(R) 6 is sent as 0C
  // 00, twice its value.
  master->SendFrame(cNone, 0, 1);
  EXPECT_TRUE(StationGot("68 04 01 00 0C 00"));
  EXPECT_EQ(master->State().LastAckSeq, 6);
}

// Twelve I frames that arrive in one read are taken six at a time: each six are acknowledged
// before the next are taken.
TEST_F(Iec104Link, ABurstOfTwelveIFramesIsAcknowledgedSixAtATime) {
  StartDataTransfer();
  const std::vector<uint8_t> asdu = HexBytes("01 01 03 00 01 00 05 00 00 01");
  station.SendIFrames(asdu, 12);
  // With all twelve waiting in the socket, a single read could take them all, which is the case
  // under test.
  ASSERT_TRUE(station.WaitFor([&] { return station.Delivered(); }));
  master->SendFrame(cNone, 0, 1);
  ASSERT_TRUE(StationGot("68 04 01 00 0C 00"));
  // Only six count as received although twelve have arrived. The next call takes the rest and
  // acknowledges N(R) 12, sent as 18 00.
  EXPECT_EQ(master->State().ReceiveSeq, 6);
  master->SendFrame(cNone, 0, 1);
  ASSERT_TRUE(StationGot("68 04 01 00 18 00"));
  EXPECT_EQ(StationFrames(),
            (std::vector<std::string>{cStartDtAct, "68 04 01 00 0C 00", "68 04 01 00 18 00"}));
  EXPECT_EQ(master->Session().Counters104().IFrames, 12u);
}

TEST_F(Iec104Link, ASilentLinkIsTestedAfterT3AndClosedWhenTheTestStaysUnconfirmedPastT1) {
  // Set before the link starts, so that the later TESTFR act gets no answer.
  station.NoTestfrCon = true;
  StartDataTransfer();
  // T3 has to be exceeded, not just reached: the call after 60 ticks sends nothing, and the one
  // after 61 sends the test.
  Ticks(60);
  master->SendFrame(cNone, 0, 1);
  Ticks(1);
  master->SendFrame(cNone, 0, 1);
  ASSERT_TRUE(StationGot(cTestFrAct));
  // Within T3 nothing went out: the test is the next frame after STARTDT act.
  EXPECT_EQ(StationFrames(), (std::vector<std::string>{cStartDtAct, cTestFrAct}));
  // The same edge for T1: 15 ticks after the test the link is still open, and the 16th closes it,
  // with STOPDT act sent on the way.
  Ticks(15);
  master->SendFrame(cNone, 0, 1);
  EXPECT_TRUE(master->IsConnected104());
  Ticks(1);
  master->SendFrame(cNone, 0, 1);
  EXPECT_TRUE(StationGot(cStopDtAct));
  EXPECT_EQ(StationFrames(), (std::vector<std::string>{cStartDtAct, cTestFrAct, cStopDtAct}));
  EXPECT_TRUE(trace.Contains("104 Close #7 : "));
  EXPECT_FALSE(master->IsConnected104());
}

TEST_F(Iec104Link, AConfirmedTestKeepsTheLinkOpen) {
  StartDataTransfer();
  Ticks(61);
  master->SendFrame(cNone, 0, 1);
  ASSERT_TRUE(StationGot(cTestFrAct));
  // The first U frame is STARTDT con, so the second is the answer to the test.
  ASSERT_TRUE(ReadUntil([&] { return master->Session().Counters104().UFrames >= 2; }));
  // 20 ticks are more than the 15 that T1 allows, so a test still pending would close the link at
  // the next call. They are also well short of T3, so no new test is due.
  Ticks(20);
  master->SendFrame(cNone, 0, 1);
  EXPECT_TRUE(master->IsConnected104());
  EXPECT_FALSE(trace.Contains("104 Close #7 : "));
}

TEST_F(Iec104Link, TheOutstationsStopDtActIsConfirmedAndClosesTheLink) {
  StartDataTransfer();
  // The STOPDT act must be waiting in the socket before the send, because that single call has to
  // read it, confirm it and close.
  SendAndDeliver(HexBytes(cStopDtAct));
  master->SendFrame(cNone, 0, 1);
  EXPECT_TRUE(StationGot(cStopDtCon));
  // A stop asked for by the outstation is traced as #8, while a T1 expiry gives #7.
  EXPECT_TRUE(trace.Contains("104 Close #8 : "));
  EXPECT_FALSE(master->IsConnected104());
  EXPECT_FALSE(Started());
}

TEST_F(Iec104Link, TheOutstationsTestFrActIsAnswered) {
  StartDataTransfer();
  SendAndDeliver(HexBytes(cTestFrAct));
  master->SendFrame(cNone, 0, 1);
  EXPECT_TRUE(StationGot("68 04 83 00 00 00"));
  // Once a further frame has been taken, the state has moved on from cIecStateDataTransferFirst,
  // which STARTDT con sets.
  EXPECT_EQ(test::StateOf(tables), cIecStateDataTransfer);
}

TEST_F(Iec104Link, CloseLinkSendsStopDtActAndCloses) {
  StartDataTransfer();
  master->CloseLink();
  EXPECT_TRUE(StationGot(cStopDtAct));
  const std::vector<std::string> texts = trace.Texts();
  const auto at = [&](const std::string& Text) {
    return std::find(texts.begin(), texts.end(), Text) - texts.begin();
  };
  EXPECT_LT(at("104 Close #5 : "), at("104 Close #7 : "));
  // A text that is not found gets the index past the end. The line above would therefore pass with
  // #7 missing; this one requires #7 to be there, and the two together require #5 as well.
  EXPECT_LT(at("104 Close #7 : "), static_cast<long>(texts.size()));
  EXPECT_TRUE(station.WaitFor([&] { return !station.Connected(); }));
}

// An APDU that arrives in parts, with a read that timed out between them, and two that arrive
// together.
TEST_F(Iec104Link, PartsOfAnApduAreKeptAcrossReadsAndMergedOnesAreBothTaken) {
  StartDataTransfer();
  std::vector<std::string> asdus;
  master->SetAsduHandler(
      [&](const uint8_t* Data, std::size_t Count, int) { asdus.push_back(HexText(Data, Count)); });
  const std::vector<uint8_t> frame = HexBytes("68 0E 00 00 00 00 64 01 07 00 01 00 00 00 00 14");
  // Five octets end inside the control field, so not even the six-octet header is complete.
  SendAndDeliver({frame.begin(), frame.begin() + 5});
  master->Session().Process104Input();
  master->Session().Process104Input();  // nothing more comes within the stream time-out
  EXPECT_TRUE(asdus.empty());
  SendAndDeliver({frame.begin() + 5, frame.end()});
  master->Session().Process104Input();
  ASSERT_EQ(asdus.size(), 1u);
  // This frame has N(S) 1, sent as 02 00, following the 0 of the frame delivered in parts.
  std::vector<uint8_t> merged = HexBytes("68 0E 02 00 00 00 64 01 0A 00 01 00 00 00 00 14");
  merged.insert(merged.end(), frame.begin(), frame.end());
  // Each frame has 16 octets, so the merged read has 32. Index 32 - 14 = 18 is the third octet of
  // the second frame, the low octet of N(S), and 04 there means 2.
  merged[merged.size() - 14] = 0x04;  // N(S) 2
  SendAndDeliver(merged);
  master->Session().Process104Input();
  // One ASDU from the split frame and two from the merged read. With N(S) running 0, 1, 2, no
  // mismatch may be counted.
  EXPECT_EQ(asdus.size(), 3u);
  EXPECT_EQ(master->Session().Counters104().SequenceMismatch, 0u);
}

TEST_F(Iec104Link, GarbageIsSkippedAndALengthOfThreeDropsTheRead) {
  StartDataTransfer();
  // Three stray octets, a good TESTFR con, a bad length, and another TESTFR con that is lost with
  // the rest of the read.
  SendAndDeliver(HexBytes("01 02 03 68 04 83 00 00 00 68 03 68 04 83 00 00 00"));
  master->Session().Process104Input();
  EXPECT_EQ(master->Session().Counters104().SkippedOctets, 3u);
  EXPECT_EQ(master->Session().Counters104().BadLength, 1u);
  EXPECT_EQ(master->Session().Counters104().UFrames, 2u);  // STARTDT con and the first TESTFR con
  EXPECT_TRUE(master->IsConnected104());
}

TEST_F(Iec104Link, ADisconnectedPeerClosesTheSocketAndTheNextSendStopsDataTransfer) {
  StartDataTransfer();
  station.Disconnect();
  // The read notices the closed connection and closes the master's socket. The data transfer flag
  // is looked at only after the next send, which clears it.
  ASSERT_TRUE(ReadUntil([&] { return !master->IsConnected104(); }));
  EXPECT_TRUE(trace.Contains("104 Close #1 - connection closed by the peer : "));
  const std::vector<uint8_t> gi = Interrogation();
  master->SendFrame(gi.data(), gi.size(), 1);
  EXPECT_FALSE(Started());
}

// Without STARTDT con the master stops waiting after 5000 servicing calls and asks again.
TEST(Iec104Silence, ASilentOutstationIsAskedForStartDtAgain) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  station.Silent = true;
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  TIecLinkParams params = test::FastParams();
  // With no wait per read the thousands of calls below finish quickly; at the usual 100 ms they
  // would take more than eight minutes.
  params.IecStreamTimeout104 = 0;
  comm_IEC_acq master(tables, 1, params);
  master.OpenLink();
  const auto acts = [&] {
    std::size_t count = 0;
    for (const auto& frame : station.Frames()) count += HexText(frame) == cStartDtAct;
    return count;
  };
  // What the master wrote to the socket, by its own count: a send returns once it is written.
  const auto sent = [&] {
    return test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].FramesSent; });
  };
  master.SendFrame(cNone, 0, 1);
  ASSERT_TRUE(station.WaitFor([&] { return acts() == 1; }));
  // These 4999 reads and the send after them make 5000 servicing calls, all still waiting for the
  // con. The send after that is the 5001st and asks again.
  for (int i = 0; i < 4999; ++i) master.Session().Process104Input();
  master.SendFrame(cNone, 0, 1);  // the 5000th call still waits
  EXPECT_EQ(sent(), 1.0f);
  master.SendFrame(cNone, 0, 1);
  EXPECT_EQ(sent(), 2.0f);
  EXPECT_TRUE(station.WaitFor([&] { return acts() == 2; }));
  // Exactly two frames: neither the reads nor the waiting send put anything else on the line.
  EXPECT_EQ(station.Frames().size(), 2u);
}

TEST(Iec104Open, ARefusedConnectionMarksTheControllersUnconnected) {
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoad104, TIecOutstation::RefusedPort());
  test::TTraceLog trace;
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.SetTraceSink(trace.Sink());
  master.OpenLink();
  EXPECT_FALSE(master.IsConnected104());
  // The channel counts as open even though the connection failed. The failure shows in the
  // controller state and the trace.
  EXPECT_TRUE(master.ChannelOpen());
  EXPECT_EQ(test::StateOf(tables), cIecStateNoConnection);
  EXPECT_TRUE(trace.Contains("104 Socket error #3 - Connection refused : "));
}

TEST(Iec104Open, WithRecordOneDisabledNoConnectionIsMade) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  // Changed after SetUpChannel, which enables the record, and before the master is made.
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].ControllerEnabled = 0; });
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.Open104Client();
  EXPECT_FALSE(master.IsConnected104());
  // A connection made after it queues behind any the master made: once the station has read
  // from that one, it has taken every connection before.
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(station.Port());
  ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const uint8_t mark = 0xA5;
  ASSERT_EQ(::send(probe, &mark, 1, MSG_NOSIGNAL), 1);
  // The station has received the mark and nothing else, and its one connection is the probe's own,
  // so the master made none.
  EXPECT_TRUE(station.WaitFor([&] { return station.Received() == std::vector<uint8_t>{mark}; }));
  EXPECT_EQ(station.Connections(), 1u);
  ::close(probe);
}

TEST(Iec104Open, PortZeroMeans2404) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(2404);
  // Lets the bind succeed while connections of an earlier run on this port still linger in
  // TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    // GTEST_SKIP returns from the test, so the socket has to be closed before it.
    GTEST_SKIP() << "127.0.0.1:2404 is taken";
  }
  TIecTables tables;
  // Port 0 in the table; the master must then connect to 2404, where the listener above waits.
  test::SetUpChannel(tables, test::cRoad104, 0);
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.OpenLink();
  EXPECT_TRUE(master.IsConnected104());
  // The connection is made; the listener may see it a moment later.
  pollfd ready = {fd, POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 30000), 1);
  // Non-blocking, so if poll timed out this fails at once instead of hanging the test.
  const int conn = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
  EXPECT_GE(conn, 0);
  if (conn >= 0) ::close(conn);
  ::close(fd);
}

// IEC 101 frames over TCP: sent as built, answers read back whole.
TEST(Iec101Tcp, FramesGoOutUnchangedAndAnswersAreReadBack) {
  TIecOutstation station(TIecOutstation::c101Tcp);
  TIecTables tables;
  test::SetUpChannel(tables, test::cRoad101Tcp, station.Port());
  comm_IEC_acq master(tables, 1, test::FastParams());
  master.OpenLink();
  ASSERT_TRUE(master.IsConnected101());
  // Function code 9 goes out as 49, which is 40 plus 9. The fourth octet is the sum of the two
  // before it: 49 + 01 = 4A. The answer follows the same rule: 0B + 01 = 0C.
  const int length = master.Requests().BuildFixedFrame(9, 1);
  master.SendFrame(master.ControllerPollState(1).SendBuffer.data(),
                   static_cast<std::size_t>(length), 1);
  // The answer waits for the master, however long the station took.
  ASSERT_TRUE(station.WaitFor([&] { return station.Frames().size() == 1 && station.Delivered(); }));
  EXPECT_EQ(HexText(station.Received()), "10 49 01 4A 16");
  uint8_t answer[5] = {};
  std::size_t received = 0;
  EXPECT_TRUE(master.Line101().ReceiveBytes(answer, 5, 1, received));
  EXPECT_EQ(HexText(answer, received), "10 0B 01 0C 16");
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].FramesSent; }),
            1.0f);
}

class IecSerialLink : public ::testing::Test {
 protected:
  // Called by each test instead of SetUp, because RTS control has to be in the table, and the wait
  // scale in the parameters, before the master is made.
  void Open(bool RtsControl) {
    test::SetUpChannel(tables, test::cRoadSerial, 1, station.SlavePath());
    test::OnChannel(tables, [&](TIecChannel& ch) { ch.RtsControl = RtsControl ? 1 : 0; });
    TIecLinkParams params = test::FastParams();
    // The output purge after a send takes what a pseudo-terminal still carries: real waits.
    if (RtsControl) params.WaitScale = 1;
    master = std::make_unique<comm_IEC_acq>(tables, 1, params);
    master->OpenLink();
    ASSERT_TRUE(master->IsSerialOpen());
    // Opening the port already sends six octets, before any frame. Waiting for them here keeps
    // them from arriving in the middle of a test.
    ASSERT_TRUE(station.WaitFor([&] { return station.Received().size() >= 6; }));
  }

  TIecOutstation station{TIecOutstation::c101Pty};
  TIecTables tables;
  std::unique_ptr<comm_IEC_acq> master;
};

TEST_F(IecSerialLink, RtsControlAppendsTwoFillOctets) {
  Open(true);
  const int length = master->Requests().BuildFixedFrame(9, 1);
  master->SendFrame(master->ControllerPollState(1).SendBuffer.data(),
                    static_cast<std::size_t>(length), 1);
  // 13 octets: six from opening, five of the frame and two of fill.
  EXPECT_TRUE(station.WaitFor([&] { return station.Received().size() >= 13; }));
  EXPECT_EQ(HexText(station.Received()), "53 74 61 72 74 20 10 49 01 4A 16 FF FF");
}

TEST_F(IecSerialLink, AShortAnswerEndsTheReadFalseWithWhatCame) {
  Open(false);
  station.Send(HexBytes("10 0B 01"));
  // All three octets are at the port before the read starts, so the read falls short because two
  // are missing, not because the station was slow.
  ASSERT_TRUE(station.WaitFor([&] { return station.SlaveWaiting() == 3; }));
  uint8_t answer[5] = {};
  std::size_t received = 0;
  EXPECT_FALSE(master->Line101().ReceiveBytes(answer, 5, 1, received));
  EXPECT_EQ(received, 3u);
  EXPECT_EQ(HexText(answer, 3), "10 0B 01");
}

TEST_F(IecSerialLink, AFrameAnsweredWholeIsReadWhole) {
  Open(false);
  const int length = master->Requests().BuildFixedFrame(9, 1);
  master->SendFrame(master->ControllerPollState(1).SendBuffer.data(),
                    static_cast<std::size_t>(length), 1);
  // The answer waits at the port, however long the station took.
  ASSERT_TRUE(station.WaitFor([&] { return station.SlaveWaiting() == 5; }));
  uint8_t answer[5] = {};
  std::size_t received = 0;
  EXPECT_TRUE(master->Line101().ReceiveBytes(answer, 5, 1, received));
  EXPECT_EQ(HexText(answer, received), "10 0B 01 0C 16");
}

// The channel interface the 101 roads read and write through, for each line it has.
TEST(IecLine, EachLineCarriesAFrameEachWayAndSaysHowAReadEnded) {
  struct Row {
    const char* Name;
    TIecOutstation::TMode Mode;
  };
  for (const Row& row :
       {Row{"TCP", TIecOutstation::c101Tcp}, Row{"serial", TIecOutstation::c101Pty}}) {
    TIecOutstation station(row.Mode);
    std::unique_ptr<TIecLine> line;
    // Sets how long a read waits, hiding that the two line classes have different calls for it. It
    // keeps a plain pointer to the object that line owns, so it may be used only while line
    // exists.
    std::function<void(uint32_t)> patience;
    TIecLineTarget target;
    if (row.Mode == TIecOutstation::c101Tcp) {
      auto client = std::make_unique<TIecTcpClient>("Client_to_101", -1);
      patience = [c = client.get()](uint32_t Ms) { c->SetReadTimeout(Ms); };
      line = std::move(client);
      target = {{}, "127.0.0.1", station.Port(), 5000};
    } else {
      auto port = std::make_unique<TIecSerialPort>();
      patience = [p = port.get()](uint32_t Ms) { p->SetTimeouts(Ms, 0, Ms, 0, 5000); };
      line = std::move(port);
      target = {station.SlavePath(), {}, 0, 0};
    }
    std::string error;
    ASSERT_TRUE(line->Open(target, error)) << row.Name << ": " << error;
    ASSERT_TRUE(line->IsOpen()) << row.Name;
    // The cast gives null for the TCP line, so only the serial port is put into raw mode.
    if (auto* port = dynamic_cast<TIecSerialPort*>(line.get()))
      port->ApplyRawKeepingDriverSettings();

    const std::vector<uint8_t> request = HexBytes("10 49 01 4A 16");
    ASSERT_TRUE(line->Write(request.data(), request.size(), error)) << row.Name << ": " << error;
    EXPECT_TRUE(station.WaitFor([&] { return station.Received().size() >= request.size(); }));
    EXPECT_EQ(HexText(station.Received()), "10 49 01 4A 16") << row.Name;

    uint8_t answer[8] = {};
    std::size_t got = 0;
    // A long wait, so that a slow station does not fail the test; the read ends as soon as the
    // five octets are there.
    patience(5000);
    EXPECT_EQ(line->Read(answer, 5, got), TIecLine::cReadComplete) << row.Name;
    EXPECT_EQ(HexText(answer, got), "10 0B 01 0C 16") << row.Name;
    // Nothing more comes: the read ends at the line's wait, with nothing.
    patience(50);
    EXPECT_EQ(line->Read(answer, 1, got), TIecLine::cReadTimedOut) << row.Name;
    EXPECT_EQ(got, 0u) << row.Name;

    // Only the TCP row checks for a closed peer. The wait is raised again so that the close ends
    // the read, not the 50 ms limit.
    if (row.Mode == TIecOutstation::c101Tcp) {
      station.Disconnect();
      patience(5000);
      EXPECT_EQ(line->Read(answer, 1, got), TIecLine::cReadPeerClosed) << row.Name;
    }
    line->Close();
    EXPECT_FALSE(line->IsOpen()) << row.Name;
  }
}

}  // namespace
}  // namespace qor
