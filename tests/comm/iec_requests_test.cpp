/*
 * Drives the request builders of a channel master by hand and checks the octets they leave in the
 * send buffer. A test first shapes two stores: the channel record in the shared tables, and the
 * master's own poll state with its step number and answer flags. It then calls a builder, which
 * returns the frame's length, or 0 when there is nothing to send, and decodes the buffer at fixed
 * offsets. The tests set the flags that an answer would set; without them a sequence steps back or
 * polls instead. The buffer has to be read before the next build for the same controller.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/iec_master.h"
#include "iec_fixture.h"
#include "iec_outstation.h"

namespace qor {
namespace {

using test::HexText;

// A serial channel whose master is driven by hand: the builders need no open line.
class IecRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SetUpChannel(tables, test::cRoadSerial, 1);
    master = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams(), image);
    master->StartChannel(true);
  }

  TControllerPollState& Poll(int Controller = 1) { return master->ControllerPollState(Controller); }

  std::string Frame(int Controller, int Length) {
    return HexText(Poll(Controller).SendBuffer.data(), static_cast<std::size_t>(Length));
  }

  // "fn N" for a fixed frame, "type T Q" with the octet before the checksum for a variable one.
  std::string Describe(int Length) {
    // With one link address octet, a variable frame is 68 L L 68, control, address, and then the
    // type at offset 6. From the end, 16 comes last and the checksum before it, so Length - 3 is
    // the last data octet: 14 hex in an interrogation, giving "type 100 20".
    const auto& buffer = Poll().SendBuffer;
    // The length decides first, because the buffer can still hold an earlier frame when nothing
    // was built.
    if (Length <= 0) return "none";
    if (buffer[0] == 0x10) return "fn " + std::to_string(buffer[1] & 0x0F);
    return "type " + std::to_string(buffer[6]) + " " +
           std::to_string(buffer[static_cast<std::size_t>(Length) - 3]);
  }

  void SetState(uint8_t State) {
    test::OnChannel(tables, [&](TIecChannel& ch) { ch.Controllers[1].ControllerState = State; });
  }

  // After the start-up: online, no sequence running.
  void Online() {
    // Right after SetUp a build sends the first start-up step, so tests of later behaviour have to
    // change both stores: the state in the table, the reset flag and step in the poll state.
    SetState(cIecStateOnline);
    Poll().LinkResetNeeded = false;
    Poll().NextStep = 0;
  }

  TIecTables tables;
  TRTUParamImage image;
  // Declared last so that it is destroyed first, while the tables and the image it was built with
  // still exist.
  std::unique_ptr<comm_IEC_acq> master;
};

TEST_F(IecRequests, FixedFramesCarryTheFrameCountBitByTheirFunction) {
  test::OnChannel(tables, [](TIecChannel& ch) {
    ch.ControllerCount = 3;
    for (int c : {2, 3}) {
      TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
      rec.ControllerNumber = static_cast<uint16_t>(c);
      rec.ControllerEnabled = 1;
      rec.LinkAddrLength = 1;
      rec.LinkAddr = c == 3 ? 5 : 6;
    }
    ch.Controllers[1].LinkAddr = 5;  // one station behind records 1 and 3
  });
  master->StartChannel(true);
  struct Step {
    bool Plain;
    uint8_t Function;
    int Controller;
    const char* Frame;
  };
  // The control field is 40 hex for a request, 20 for the frame count bit, 10 for "bit valid",
  // plus the function: 7A is 40 + 20 + 10 + 10 decimal. Station 5 runs through the bits 1, 0, 1,
  // 0, 1 over its valid frames, whichever record asks. The checksum is control plus address,
  // modulo 256: 7A + 05 = 7F.
  const Step steps[] = {
      {false, 10, 3, "10 7A 05 7F 16"},  // after a reset the first FCB is 1
      {false, 10, 1, "10 5A 05 5F 16"},  // record 1 shares the station's bit
      {false, 11, 3, "10 7B 05 80 16"},
      {false, 9, 3, "10 49 05 4E 16"},  // no FCV, bit kept
      {false, 0, 3, "10 40 05 45 16"},
      {false, 3, 3, "10 53 05 58 16"},
      {false, 10, 2, "10 7A 06 80 16"},  // another station counts on its own
      {true, 2, 3, "10 72 05 77 16"},
      {true, 0x0B, 3, "10 0B 05 10 16"},  // the control field as given
  };
  for (const Step& s : steps) {
    const int length = s.Plain ? master->Requests().BuildPlainFixedFrame(s.Function, s.Controller)
                               : master->Requests().BuildFixedFrame(s.Function, s.Controller);
    EXPECT_EQ(Frame(s.Controller, length), s.Frame) << int(s.Function) << "/" << s.Controller;
  }
}

TEST_F(IecRequests, VariableFramesLayTheAsduOutForEachRoad) {
  // The checksum sums the nine octets from the control field on: 73 + 01 + 64 + 01 + 06 + 01 + 00
  // + 00 + 14 = F4 hex. The build runs before Frame's body, so the buffer is already filled when
  // it is read.
  EXPECT_EQ(Frame(1, master->Requests().BuildInterrogation(1, 20)),
            "68 09 09 68 73 01 64 01 06 01 00 00 14 F4 16");
  // The argument order differs from the interrogation's: here the code sent, 3, comes first and
  // the controller second. The control octet falls from 73 to 53 because the frame count bit has
  // turned.
  EXPECT_EQ(Frame(1, master->Requests().BuildResetProcess(3, 1)),
            "68 09 09 68 53 01 69 01 06 01 00 00 03 C8 16");
  // The 104 road: two cause octets, the record's two common and three address octets.
  TIecTables tables104;
  test::SetUpChannel(tables104, test::cRoad104, 2404);
  comm_IEC_acq master104(tables104, 1, test::FastParams());
  master104.OpenLink();  // nothing listens: the lengths are set all the same
  const int length = master104.Requests().BuildInterrogation(1, 20);
  // The three added octets raise the length from 09 to 0C. The builder still wraps the data in the
  // serial frame, with 68 in front and checksum and 16 behind, on this road too.
  EXPECT_EQ(
      HexText(master104.ControllerPollState(1).SendBuffer.data(), static_cast<std::size_t>(length)),
      "68 0C 0C 68 73 01 64 01 06 00 01 00 00 00 00 14 F4 16");
  // Fixed frames do not exist on the 104 road, so the builder reports nothing to send.
  EXPECT_EQ(master104.Requests().BuildFixedFrame(10, 1), 0);
}

TEST_F(IecRequests, StartUpWalksItsStepsInOrder) {
  std::vector<std::string> sent;
  for (int i = 0; i < 12; ++i) {
    const int length = master->Requests().BuildNextRequest(1);
    sent.push_back(Describe(length));
    // What a well-behaved outstation's answers set.
    Poll().LinkStatusReceived = true;
    // Setting all flags after each build keeps every step satisfied, whichever answer it checks.
    // The twelve builds are steps 0 to 11.
    Poll().AckReceived = true;
    Poll().AnswerOk = true;
  }
  const std::vector<std::string> expected = {"fn 9",  "fn 0",  "fn 10", "fn 10",
                                             "fn 11", "fn 10", "fn 10", "fn 11",
                                             "fn 10", "fn 11", "fn 10", "type 100 20"};
  EXPECT_EQ(sent, expected);
  EXPECT_FALSE(Poll().LinkResetNeeded);
  EXPECT_EQ(Poll().NextStep, 0);
  EXPECT_TRUE(Poll().InterrogationPending);
  EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), "fn 11");  // then class polls
}

TEST_F(IecRequests, AStepWithoutItsAnswerGoesBackWithoutSending) {
  struct Case {
    uint8_t StepBefore;
    // A pointer to member lets each row clear just one flag while the other two stay set, so the
    // step back can only come from that flag.
    bool TControllerPollState::*Missing;
    uint8_t StepAfter;
  };
  const Case cases[] = {
      {1, &TControllerPollState::LinkStatusReceived, 0},
      {2, &TControllerPollState::AnswerOk, 1},
      {11, &TControllerPollState::AckReceived, 1},
  };
  for (const Case& c : cases) {
    Poll().LinkResetNeeded = true;
    Poll().LinkStatusReceived = Poll().AnswerOk = Poll().AckReceived = true;
    Poll().NextStep = c.StepBefore;
    Poll().*c.Missing = false;
    // Length 0 means that this call only moves the step; the earlier request goes out on a later
    // call.
    EXPECT_EQ(master->Requests().BuildNextRequest(1), 0) << int(c.StepBefore);
    EXPECT_EQ(Poll().NextStep, c.StepAfter) << int(c.StepBefore);
  }
}

TEST_F(IecRequests, TheIec104StartUpCountsOnToTheInterrogation) {
  TIecTables tables104;
  test::SetUpChannel(tables104, test::cRoad104, 2404);
  comm_IEC_acq master104(tables104, 1, test::FastParams());
  master104.StartChannel(true);
  EXPECT_EQ(master104.Requests().BuildNextRequest(1), 0);  // no data transfer yet
  test::OnChannel(tables104, [](TIecChannel& ch) { ch.DataTransferStarted = 1; });
  EXPECT_EQ(master104.Requests().BuildNextRequest(1), 0);  // step 7
  EXPECT_EQ(master104.Requests().BuildNextRequest(1), 0);  // step 8, then 11
  // Length 0 alone would not show progress, so the step number is checked: 8 leads straight to 11,
  // the interrogation step that the serial start-up also ends with.
  EXPECT_EQ(master104.ControllerPollState(1).NextStep, 11);
  EXPECT_GT(master104.Requests().BuildNextRequest(1), 0);  // the interrogation
  EXPECT_FALSE(master104.ControllerPollState(1).LinkResetNeeded);
  EXPECT_EQ(master104.Requests().BuildNextRequest(1), 0);  // the 104 master only answers then
}

TEST_F(IecRequests, AnUnconnectedControllerIsAskedForItsLinkStatusThenReset) {
  Online();
  SetState(cIecStateNoConnection);
  EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), "fn 9");
  EXPECT_EQ(Poll().NextStep, 249);
  SetState(cIecStateOnline);
  // This flag is what step 249 waits for. With it the link reset (fn 0) follows, and then normal
  // class polling.
  Poll().LinkStatusReceived = true;
  EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), "fn 0");
  EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), "fn 11");
}

TEST_F(IecRequests, AConfigurationWriteGoesOutInBlocksUntilAllWordsAreSent) {
  Online();
  std::vector<uint16_t> words(100);
  // Each word holds 1000 hex plus its index, so a block sent from the wrong place shows at once:
  // the second block has to begin with 1025 hex at address 37.
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x1000 + i);
  tables.PostTransferRequest(1, words.data(), 100, 110);
  master->TakeWriteRequest();
  ASSERT_EQ(master->State().TransferBlock, 1);
  struct Block {
    int Words;
    int Ioa;
    bool operator==(const Block&) const = default;
  };
  std::vector<Block> blocks;
  // Building the last block sets TransferBlock to 0. If it did not, a fourth entry would appear in
  // blocks; the guard merely keeps a failure from looping forever.
  for (int guard = 0; guard < 10 && master->State().TransferBlock != 0; ++guard) {
    const int length = master->Requests().BuildNextRequest(1);
    const auto& b = Poll().SendBuffer;
    ASSERT_EQ(b[6], 110);
    ASSERT_EQ(b[8], 96);
    const int ioa = b[10] | (b[11] << 8);
    EXPECT_EQ(b[12] | (b[13] << 8), 0x1000 + ioa);
    EXPECT_EQ(b[14], 0x60);
    // A block names one start address and then three octets for each word, two of value and one of
    // 60 hex: 10 + 2 + 37 * 3 + 2 = 125. The count is masked with 7F above because its top bit
    // marks such a run.
    EXPECT_LE(length, 125);
    blocks.push_back({b[7] & 0x7F, ioa});
    if (blocks.size() == 1) {
      // The position moves on when a block is built, not when it is confirmed.
      EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.TransferPosition; }), 37);
      // Until the outstation confirms the block, the master polls class 1.
      EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), "fn 10");
    }
    master->State().BlockConfirmed = true;
  }
  EXPECT_EQ(blocks, (std::vector<Block>{{37, 0}, {37, 37}, {26, 74}}));
  test::OnChannel(tables, [](TIecChannel& ch) {
    EXPECT_EQ(ch.TransferState, cIecTransferAllSent);
    EXPECT_EQ(ch.RequestTimeout, 0);
    EXPECT_EQ(ch.TransferPosition, 100);
  });
}

TEST_F(IecRequests, ACancelledWriteSendsNoFurtherBlock) {
  Online();
  std::vector<uint16_t> words(100, 7);
  tables.PostTransferRequest(1, words.data(), 100, 110);
  master->TakeWriteRequest();
  // The 96 here is the 60 hex that closes the last word, not the cause of transmission, which has
  // the same value in this kind of write.
  EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), "type 110 96");
  tables.CancelTransfer(1);
  for (int i = 0; i < 3; ++i) {
    // Even a confirmation, which otherwise releases the next block, brings only fixed frames once
    // the transfer is cancelled.
    master->State().BlockConfirmed = true;
    EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)).rfind("fn ", 0), 0u) << i;
  }
}

TEST_F(IecRequests, AReadAsksForItsGroup) {
  struct Case {
    uint8_t Kind;
    const char* Request;
  };
  // The group falls as the kind rises: 37 - 1 = 36, 37 - 2 = 35, 37 - 3 = 34.
  for (const Case& c : {Case{1, "type 100 36"}, Case{2, "type 100 35"}, Case{3, "type 100 34"}}) {
    Online();
    tables.PostReadRequest(1, c.Kind);
    master->TakeReadRequest();
    EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), c.Request);
    EXPECT_TRUE(Poll().TransferGroupRequested);
    EXPECT_EQ(master->State().ReadKindTaken, 0);
  }
}

TEST_F(IecRequests, AResetCodeGoesOutAsResetProcessAtStep26) {
  Online();
  test::OnChannel(tables, [](TIecChannel& ch) { ch.Controllers[1].ResetCommand = 3; });
  Poll().NextStep = 25;  // as the loop enters the reset
  Poll().LinkResetNeeded = true;
  EXPECT_EQ(Describe(master->Requests().BuildNextRequest(1)), "type 105 3");
  // The code is cleared once it is built, so it goes out once. The reset flag stays set and the
  // step returns to 0, which makes the start-up run again.
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].ResetCommand; }),
            0);
  EXPECT_TRUE(Poll().LinkResetNeeded);
  EXPECT_EQ(Poll().NextStep, 0);
}

TEST_F(IecRequests, ModuleParametersGoOutSectionBySectionWithinTheBlockLimit) {
  Online();
  image.Access([](TRTUParamImageData& d) {
    d.RequestCommon = d.RequestAI = d.RequestDI = d.RequestDO = true;
    // Rows lie 16 addresses apart whatever their parameter count, so the second analog row starts
    // at FC50 and ends at FC58. The formulas follow the digital rows: FCA0 + 16 = FCB0.
    d.AIRows = 2, d.AIParams = 9, d.AIBase = 0xFC40;
    d.DIRows = 1, d.DIParams = 9, d.DIBase = 0xFCA0;
    d.FormulaRows = 1, d.FormulaWordsPerRow = 16;
    d.DORows = 1, d.DOParams = 6, d.DOBase = 0xFE20;
    d.CommonWords[11] = 0x1234;
    d.FormulaWords[0][0] = 0x0204;
    // Sending a word clears its mark, so all are set beforehand to show which words went out.
    d.CommonReceived.fill(1);
    for (auto& row : d.AIReceived) row.fill(1);
    for (auto& row : d.DIReceived) row.fill(1);
    for (auto& row : d.FormulaReceived) row.fill(1);
    for (auto& row : d.DOReceived) row.fill(1);
  });
  test::OnChannel(tables, [](TIecChannel& ch) {
    ch.WriteTarget = 1;  // the module editor posts without a configuration write
    ch.RequestPosted = 1;
    ch.RequestTimeout = 60;
  });
  master->TakeWriteRequest();
  struct Block {
    int Count;
    int First;
    int Last;
    bool operator==(const Block&) const = default;
  };
  std::vector<Block> blocks;
  std::vector<uint16_t> values;  // value of every element, to find the two marked ones
  for (int guard = 0; guard < 12 && master->State().TransferBlock != 0; ++guard) {
    const int length = master->Requests().BuildNextRequest(1);
    const auto& b = Poll().SendBuffer;
    ASSERT_EQ(b[6], 110);
    ASSERT_EQ(b[8], 6);
    EXPECT_LE(length, 117);
    const int count = b[7];
    // Each element carries its own address here: two octets of address, two of value and one of 60
    // hex. This lets a block cross the gaps between rows. The largest is 10 + 21 * 5 + 2 = 117
    // octets.
    const auto at = [&](int k) { return static_cast<std::size_t>(10 + 5 * k); };
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(b[at(k) + 4], 0x60);
      values.push_back(static_cast<uint16_t>(b[at(k) + 2] | (b[at(k) + 3] << 8)));
    }
    blocks.push_back(
        {count, b[at(0)] | (b[at(0) + 1] << 8), b[at(count - 1)] | (b[at(count - 1) + 1] << 8)});
    master->State().BlockConfirmed = true;
  }
  // The 9 digital words and 16 formula words share blocks: 21 of the 25 fill the first and 4 are
  // left over. The other sections do not join them, although the 12 common words leave room.
  EXPECT_EQ(blocks, (std::vector<Block>{{12, 0xFC00, 0xFC0B},
                                        {18, 0xFC40, 0xFC58},
                                        {21, 0xFCA0, 0xFCBB},
                                        {4, 0xFCBC, 0xFCBF},
                                        {6, 0xFE20, 0xFE25}}));
  ASSERT_EQ(values.size(), 61u);
  EXPECT_EQ(values[11], 0x1234);
  EXPECT_EQ(values[12 + 18 + 9], 0x0204);
  image.Access([](TRTUParamImageData& d) {
    EXPECT_EQ(d.CommonReceived[0] + d.CommonReceived[11], 0);
    EXPECT_EQ(d.CommonReceived[12], 1);  // not sent, not touched
    EXPECT_EQ(
        d.AIReceived[1][8] + d.DIReceived[0][8] + d.FormulaReceived[0][15] + d.DOReceived[0][5], 0);
    EXPECT_DOUBLE_EQ(d.Progress, 100.0);
  });
}

TEST_F(IecRequests, NextControllerTakesTheEnabledRecordsInTurn) {
  test::OnChannel(tables, [](TIecChannel& ch) {
    for (int c : {3, 5}) ch.Controllers[static_cast<std::size_t>(c)].ControllerEnabled = 1;
  });
  EXPECT_EQ(master->Requests().NextController(1), 3);
  EXPECT_EQ(master->Requests().NextController(3), 5);
  EXPECT_EQ(master->Requests().NextController(5), 1);
  // 0 stands for "no controller yet" and gives the first enabled record, just as the wrap from 5
  // does.
  EXPECT_EQ(master->Requests().NextController(0), 1);
  test::OnChannel(tables, [](TIecChannel& ch) {
    for (auto& rec : ch.Controllers) rec.ControllerEnabled = 0;
  });
  EXPECT_EQ(master->Requests().NextController(1), 0);
}

}  // namespace
}  // namespace qor
