/*
 * Checks TIecCom, the state of a setup transfer, and TIecComTimerBased, which drives it from
 * timers on the main thread. They reach the master thread through the channel's mailbox in
 * TIecTables: a request is posted there, and each poll reads how far it has come. IecComPolls
 * replaces the master by direct edits to the table and moves the clock by hand; IecComTransfer
 * runs the real comm_IEC_acq against an outstation. A write or an error information read begins
 * with a read of the header, so each takes two requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "comm/iec_com.h"
#include "comm/iec_master.h"
#include "foundation/main_thread.h"
#include "iec_fixture.h"
#include "iec_outstation.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using test::TIecOutstation;

TEST(IecCom, TheRateCountsTwoOctetsAWordOverTheSamplesTaken) {
  TIecTables tables;
  TIecCom com(tables);
  EXPECT_EQ(com.OldestSample(), -1);
  com.AddSample(10);
  com.AddSample(20);
  com.AddSample(30);
  // Steps of 10 words a sample give 320, so a word per sample counts 32.
  EXPECT_EQ(com.Rate, 320);
  EXPECT_EQ(com.OldestSample(), -1);  // the ring is not full yet
  // Seven more samples make ten, 10 to 100, which fills the ring; OldestSample then gives 10
  // instead of -1.
  for (int position = 40; position <= 100; position += 10) com.AddSample(position);
  EXPECT_EQ(com.OldestSample(), 10);
  // A position that goes back is a negative sample, left out of the rate.
  com.AddSample(0);
  EXPECT_EQ(com.Rate, 320);
}

TEST(IecCom, ResetCodesReachOnlyASerialOrTcpClientController) {
  struct Case {
    uint8_t LinkType;
    int Code;
    bool Answer;
  };
  // Code 2 separates the two rules: it passes on a serial link and is refused with no link, while
  // 0 and 6 fail on the serial link itself.
  const Case cases[] = {
      {cIecLinkSerial, 0, false}, {cIecLinkSerial, 6, false},   {cIecLinkNone, 2, false},
      {cIecLinkSerial, 2, true},  {cIecLinkTcpClient, 5, true}, {cIecLinkNetwork, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.LinkType) << " code " << c.Code);
    TIecTables tables;
    test::SetUpChannel(tables, test::cRoadSerial, 1);
    // The record counts whether or not its channel is active.
    tables.Access([&](TIecTableData& data) {
      data.Channels[1].LinkType = c.LinkType;
      data.Channels[1].ChannelActive = 0;
    });
    TPumpedMainThread main;
    TIecComTimerBased com(tables, &main);
    EXPECT_EQ(com.SendReset(c.Code), c.Answer);
    EXPECT_EQ(
        test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].ResetCommand; }),
        c.Answer ? c.Code : 0);
  }
}

// The mailbox with no master thread behind it; the test plays the thread's part in the table.
class IecComPolls : public ::testing::Test {
 protected:
  // main reads the test's own clock, so a timer falls due by adding to now, with no waiting.
  IecComPolls() : main([this] { return now; }), com(tables, &main) {
    test::SetUpChannel(tables, test::cRoadSerial, 1);
  }

  // Moves the clock one poll period at a time and runs what is due after each step, so Count steps
  // are Count polls.
  void Polls(int Count) {
    for (int i = 0; i < Count; ++i) {
      now += 500ms;
      main.ProcessPending();
    }
  }
  // Leaves the mailbox as a read that has ended would: the request is gone, and the position
  // equals the length. The next poll picks it up.
  void ThreadEndsRead(uint8_t Result, uint16_t Words) {
    test::OnChannel(tables, [&](TIecChannel& ch) {
      ch.RequestPosted = 0;
      ch.ReadTarget = 0;
      ch.TransferState = cIecTransferReadEnded;
      ch.TransferResult = Result;
      ch.TransferPosition = Words;
      ch.TransferLength = Words;
      return 0;
    });
  }
  bool Idle() const { return !com.PollTimerEnabled() && !com.StepTimerEnabled(); }

  // The order matters: main's clock reads now, and com holds tables and main, so each is built
  // before its user and destroyed after it.
  TIecTables tables;
  TPumpedMainThread::TTimePoint now = std::chrono::steady_clock::now();
  TPumpedMainThread main;
  TIecComTimerBased com;
};

TEST_F(IecComPolls, SixtyIdlePollsTimeOutOneTransferButNotTheNext) {
  // The change that reports the end already carries the flag: the editor reads it there.
  bool endTimedOut = false;
  com.SetOnChange([&](TIecCom* Sender) {
    if (Sender->State != cIecQueryRunning) endTimedOut = Sender->TimedOut;
  });
  // Nothing moves in the table, so these polls are idle: after 60 the transfer still runs, and the
  // poll after the Cancel ends it with the flag set.
  com.ReadSetup();
  Polls(60);
  EXPECT_EQ(com.Com().State, cIecQueryRunning);
  EXPECT_FALSE(com.Com().TimedOut);
  com.Cancel();
  Polls(1);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(com.Com().State, cIecResultReceiving);
  EXPECT_TRUE(com.Com().TimedOut);
  EXPECT_TRUE(endTimedOut);
  com.SetOnChange(nullptr);

  // A write whose header comes at once: the editor sees a header that did not time out.
  bool headerTimedOut = true;
  com.SetOnGetData([&](TIecCom* Sender, std::vector<uint16_t>& Data, int32_t& Length) {
    headerTimedOut = Sender->TimedOut;
    Data = {1, 2, 3};
    Length = 3;
  });
  com.WriteSetup({}, 0);
  // The write's first request is the header read; the poll that finds it ended asks the handler
  // for the data and posts the write in the same pass.
  ThreadEndsRead(cIecResultOk, 32);
  Polls(1);
  EXPECT_FALSE(headerTimedOut);
  EXPECT_TRUE(com.PollTimerEnabled());
  EXPECT_TRUE(com.Com().Sending());
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.TransferData; }),
            (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.TransferAsduType; }), 110);
}

TEST_F(IecComPolls, ProgressWithinTenPollsKeepsATransferAliveAndItsRequestLonger) {
  com.ReadSetup();
  // 80 polls are more than the 60 idle ones above, so it is the words arriving one a poll that
  // keep the transfer alive.
  for (uint16_t words = 1; words <= 80; ++words) {
    test::OnChannel(tables, [&](TIecChannel& ch) { return ch.TransferPosition = words; });
    Polls(1);
  }
  EXPECT_EQ(com.IdlePolls(), 1);
  // The post's 20 s, one second more for each poll that saw progress nine polls back.
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.RequestTimeout; }), 20 + 71);
  ThreadEndsRead(cIecResultOk, 80);
  Polls(1);
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(com.Com().TimedOut);
  EXPECT_EQ(com.Com().Length, 80);
}

TEST_F(IecComPolls, WithoutAHandlerTheImageGivenIsWrittenAndOneTooLongIsRefused) {
  // The length given rules, not the vector's size: two of the three words go out.
  com.WriteSetup({0x1111, 0x2222, 0x3333}, 2);
  ThreadEndsRead(cIecResultOk, 32);  // the header read fills Data with its own words
  Polls(1);
  EXPECT_TRUE(com.Com().Sending());
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.TransferData; }),
            (std::vector<uint16_t>{0x1111, 0x2222}));

  // Emptied so that the image just sent cannot pass for one posted by the refused write.
  test::OnChannel(tables, [](TIecChannel& ch) { return ch.TransferData = {}; });
  com.Cancel();
  Polls(1);
  // 70000 words do not fit a 16-bit length; cut to one they would go out as 4464, so the write has
  // to end in error.
  com.WriteSetup(std::vector<uint16_t>(70000, 1), 70000);
  ThreadEndsRead(cIecResultOk, 32);
  Polls(2);
  EXPECT_EQ(com.Com().State, cIecResultError);
  EXPECT_FALSE(com.Com().Sending());
  EXPECT_TRUE(test::OnChannel(tables, [](TIecChannel& ch) { return ch.TransferData; }).empty());
  EXPECT_TRUE(Idle());

  // The editor refuses by leaving the data empty: nothing is posted and nothing polled.
  com.SetOnGetData([](TIecCom*, std::vector<uint16_t>& Data, int32_t&) { Data.clear(); });
  com.WriteSetup({1, 2}, 2);
  ThreadEndsRead(cIecResultOk, 32);
  Polls(1);
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(com.Com().Sending());
  EXPECT_TRUE(test::OnChannel(tables, [](TIecChannel& ch) { return ch.TransferData; }).empty());
}

TEST_F(IecComPolls, AHeaderThatFailsEndsTheRoad) {
  bool asked = false;
  com.SetOnGetData([&](TIecCom*, std::vector<uint16_t>&, int32_t&) { asked = true; });
  com.WriteSetup({7, 7}, 2);
  // The header ends incomplete, so the handler is not asked and no write target is set.
  ThreadEndsRead(cIecResultReceiving, 3);
  Polls(2);
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(asked);
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.WriteTarget; }), 0);

  // No controller 1 anywhere: the first poll answers 250 and nothing follows.
  tables.Access([](TIecTableData& data) { data.Channels[1] = TIecChannel{}; });
  com.ReadErrorInfo();
  Polls(1);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(com.Com().State, cIecQueryNoController);
  // Still 2: the header read comes first on this road too, and kind 3 is not reached.
  EXPECT_EQ(com.Com().ReadKind, 2);
}

TEST_F(IecComPolls, EveryResetTakesControllerNumberBackTo1) {
  // The 7 must not reach the mailbox; the request below goes to controller 1.
  com.SetControllerNumber(7);
  com.WriteSetup({1}, 1);
  EXPECT_EQ(com.Com().ControllerNumber, 1);
  EXPECT_EQ(com.Com().ReadKind, 2);
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.ReadTarget; }), 1);
}

// The master thread against the outstation on 127.0.0.1, with the timers on a pumped main thread.
class IecComTransfer : public ::testing::Test {
 protected:
  void SetUp() override { SetMainThread(&main); }
  void TearDown() override {
    // The master ends first, while main can still be reached; work left queued is run, and then
    // main is taken out before it is destroyed.
    thread.reset();
    main.ProcessPending();
    SetMainThread(nullptr);
  }
  bool Until(const std::function<bool()>& Done, int Ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The predicate is constantly false, so each pass pumps for its 5 ms and Done is looked at
      // in between.
      main.PumpUntil([] { return false; }, 5);
    }
    return true;
  }

  TPumpedMainThread main;
  TIecTables tables;
  std::unique_ptr<comm_IEC_acq> thread;
};

TEST_F(IecComTransfer, ReadsWritesAndReadsErrorInformationOver104) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  std::vector<uint16_t> image(600);
  image[0] = 600;
  for (std::size_t i = 1; i < image.size(); ++i) image[i] = static_cast<uint16_t>(i * 5 + 1);
  std::vector<uint16_t> header(32, 9);
  header[0] = 600;
  const std::vector<uint16_t> errors = {4, 0x11, 0x22, 0x33};
  // Causes 36, 35 and 34 are interrogation groups 16, 15 and 14: the setup image, its header and
  // the error information.
  station.SetGroupWords(36, image);
  station.SetGroupWords(35, header);
  station.SetGroupWords(34, errors);
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  thread = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams());
  thread->Start();
  ASSERT_TRUE(Until([&] {
    return test::StateOf(tables) == cIecStateOnline && test::OnChannel(tables, [](TIecChannel& ch) {
             return ch.Controllers[1].InterrogationDone;
           });
  }));

  TIecComTimerBased com(tables, &main);
  int changes = 0;
  com.SetOnChange([&](TIecCom*) { ++changes; });
  auto idle = [&] { return !com.PollTimerEnabled() && !com.StepTimerEnabled(); };

  com.ReadSetup();
  ASSERT_TRUE(Until(idle)) << com.Com().State << " at " << com.Com().Position;
  EXPECT_EQ(com.Com().State, cIecResultOk);
  EXPECT_TRUE(com.Com().Receiving());
  ASSERT_EQ(com.Com().Length, 600);
  EXPECT_EQ(std::vector<uint16_t>(com.Com().Data.begin(), com.Com().Data.begin() + 600), image);
  EXPECT_GT(changes, 0);
  EXPECT_FALSE(com.Com().TimedOut);

  std::vector<uint16_t> written(300);
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint16_t>(0x4000 + i);
  int headerWord = -1;
  com.SetOnGetData([&](TIecCom* Sender, std::vector<uint16_t>& Data, int32_t& Length) {
    // At this moment Data still holds the header just read, so word 0 is its 600.
    headerWord = Sender->Data.at(0);
    Data = written;
    Length = static_cast<int32_t>(written.size());
  });
  com.WriteSetup({}, 0);
  // Idle alone would also hold after a road that ended at its header; Sending shows that the
  // second half ran.
  ASSERT_TRUE(Until([&] { return idle() && com.Com().Sending(); }));
  EXPECT_EQ(headerWord, 600);
  EXPECT_EQ(com.Com().State, cIecResultOk);
  const auto stored = station.Written();
  ASSERT_EQ(stored.size(), written.size());
  EXPECT_EQ(stored.back().second, written.back());

  int startingSeen = 0;
  com.SetOnChange([&](TIecCom* Sender) {
    if (Sender->State == TIecCom::cErrorInfoStarting) ++startingSeen;
  });
  com.ReadErrorInfo();
  // Kind 3 follows the header's kind 2, with cErrorInfoStarting reported once on the way.
  ASSERT_TRUE(Until([&] { return idle() && com.Com().ReadKind == 3; }));
  EXPECT_EQ(startingSeen, 1);
  EXPECT_EQ(com.Com().State, cIecResultOk);
  ASSERT_GE(com.Com().Data.size(), errors.size());
  EXPECT_EQ(std::vector<uint16_t>(com.Com().Data.begin(), com.Com().Data.begin() + 4), errors);
}

}  // namespace
}  // namespace qor
