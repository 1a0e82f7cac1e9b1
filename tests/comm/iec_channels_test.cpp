/*
 * Tests the mailbox in TIecTables, where one side posts a read or write for a controller number
 * and the channel's thread takes it. A post is stored in the channel, a take hands it over, the
 * state query reports progress, and ticks, abort and cancel end what is left. The tests play both
 * sides by calling the methods in turn, and write channel fields directly to reach states the
 * thread would otherwise set. Every mailbox test gets fresh tables from the fixture, so nothing
 * carries over between them.
 */
#include "comm/iec_channels.h"

#include <gtest/gtest.h>

#include <vector>

namespace qor {
namespace {

// Channel 1 active with controller 1 enabled, as the launcher sets it up.
class IecMailbox : public ::testing::Test {
 protected:
  // ControllerState is not set here, so a test that expects a take to succeed must first set it to
  // cIecStateOnline.
  void SetUp() override {
    tables.Access([](TIecTableData& data) {
      TIecChannel& ch = data.Channels[1];
      ch.ChannelNumber = 1;
      ch.LinkType = cIecLinkSerial;
      ch.BaudCode = 8;
      ch.ChannelActive = 1;
      ch.ControllerCount = 1;
      ch.Controllers[1].ControllerNumber = 1;
      ch.Controllers[1].ControllerEnabled = 1;
    });
  }

  // Runs Fn on one channel inside Access and passes its result on. Index is the place in the
  // channel array, not a controller number. The auto return type drops references, so the caller
  // gets a copy and not a view into the tables.
  template <class TFn>
  auto Channel(int Index, TFn Fn) {
    return tables.Access(
        [&](TIecTableData& data) { return Fn(data.Channels[static_cast<std::size_t>(Index)]); });
  }

  // Position, Length and Buffer are overwritten by the call, so tests fill them beforehand with
  // values that show whether it touched them.
  int Query(uint16_t Number, uint16_t& Position, uint16_t& Length, std::vector<uint16_t>& Buffer) {
    return tables.GetTransferState(Number, Position, Length, Buffer);
  }

  TIecTables tables;
};

TEST_F(IecMailbox, AnUnknownControllerChangesNothingAndAnswers250) {
  // The fixture only sets up controller 7's absence: its one numbered record is 1, so both posts
  // find no place to go.
  tables.PostReadRequest(7, 1);
  const uint16_t words[] = {1, 2};
  tables.PostTransferRequest(7, words, 2, 110);
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.RequestPosted + ch.TransferState; }), 0);
  // Values other than zero and a filled buffer, so the checks below prove that the query cleared
  // them.
  uint16_t position = 9, length = 9;
  std::vector<uint16_t> buffer(3);
  EXPECT_EQ(Query(7, position, length, buffer), cIecQueryNoController);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(buffer.empty());
}

TEST_F(IecMailbox, ADisabledRecordOrAnInactiveChannelIsNotFound) {
  // The two conditions are tested one at a time: first a disabled record on an active channel,
  // then an enabled record on an inactive channel.
  Channel(1, [](TIecChannel& ch) { ch.Controllers[1].ControllerEnabled = 0; });
  tables.PostReadRequest(1, 1);
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.RequestPosted; }), 0);
  Channel(1, [](TIecChannel& ch) {
    ch.Controllers[1].ControllerEnabled = 1;
    ch.ChannelActive = 0;
  });
  uint16_t position = 0, length = 0;
  std::vector<uint16_t> buffer;
  EXPECT_EQ(Query(1, position, length, buffer), cIecQueryNoController);
}

TEST_F(IecMailbox, AFoundControllerWithoutRequestAnswers251WithTheChannelsLength) {
  Channel(1, [](TIecChannel& ch) {
    // The two fields are treated differently: the length 9 is passed on, while the position 4 is
    // reported as 0.
    ch.TransferLength = 9;
    ch.TransferPosition = 4;
  });
  uint16_t position = 7, length = 0;
  std::vector<uint16_t> buffer(2);
  EXPECT_EQ(Query(1, position, length, buffer), cIecQueryNoRequest);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(length, 9);
  EXPECT_TRUE(buffer.empty());
}

TEST_F(IecMailbox, ReadPostFillsTheRequestAndSetsThePostedFlag) {
  struct Case {
    uint8_t Kind;
    uint8_t ReadKind;
  };
  // Kinds 1 to 3 are kept; 0 and 9 lie outside and become 1. Nothing is taken between rounds, so
  // each post also replaces the one before.
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{0, 1}, Case{9, 1}}) {
    tables.PostReadRequest(1, c.Kind);
    Channel(1, [&](TIecChannel& ch) {
      EXPECT_EQ(ch.ReadKind, c.ReadKind) << int(c.Kind);
      EXPECT_EQ(ch.TransferResult, cIecResultReceiving);
      EXPECT_EQ(ch.TransferState, cIecTransferPosted);
      EXPECT_EQ(ch.ReadTarget, 1);
      // The time an untaken post may wait, counted down by Tick; taking the request replaces it
      // with a timeout for the transfer itself.
      EXPECT_EQ(ch.RequestTimeout, 20);
      EXPECT_EQ(ch.RequestPosted, 1);
    });
  }
}

TEST_F(IecMailbox, APostCopiesTheWordsAndASecondPostOverwritesTheFirst) {
  std::vector<uint16_t> first = {10, 11, 12};
  tables.PostTransferRequest(1, first.data(), 3, 110);
  first[0] = 99;  // the poster's memory is not the thread's
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.TransferData; }),
            (std::vector<uint16_t>{10, 11, 12}));
  const uint16_t second[] = {7, 8};
  tables.PostTransferRequest(1, second, 2, 128);
  Channel(1, [](TIecChannel& ch) {
    // The second post replaces the data as a whole: had it only written over the front, the old 12
    // would still follow 7 and 8.
    EXPECT_EQ(ch.TransferData, (std::vector<uint16_t>{7, 8}));
    EXPECT_EQ(ch.TransferLength, 2);
    EXPECT_EQ(ch.TransferAsduType, 128);
    EXPECT_EQ(ch.WriteTarget, 1);
    EXPECT_EQ(ch.TransferState, cIecTransferPosted);
  });
}

TEST_F(IecMailbox, StateQueryAnswersByTransferState) {
  struct Case {
    uint8_t State;
    uint8_t Result;
    int Answer;
    bool Buffer;  // a copy of the receive buffer handed over
  };
  // While a transfer is posted, the result tells reads from writes: Receiving hands over the
  // buffer, Ok does not. An ended write answers 0, 1 or 2 for Ok, Error or Receiving. An ended
  // read answers 0 with the buffer even after an error, and 2 without it while the result is still
  // Receiving.
  const Case cases[] = {
      {cIecTransferPosted, cIecResultReceiving, cIecQueryRunning, true},
      {cIecTransferPosted, cIecResultOk, cIecQueryRunning, false},
      {cIecTransferAllSent, cIecResultOk, cIecQueryRunning, false},
      {cIecTransferWriteEnded, cIecResultOk, 0, false},
      {cIecTransferWriteEnded, cIecResultError, 1, false},
      {cIecTransferWriteEnded, cIecResultReceiving, 2, false},
      {cIecTransferReadEnded, cIecResultOk, 0, true},
      {cIecTransferReadEnded, cIecResultReceiving, 2, false},  // unfinished: nothing to load
      {cIecTransferReadEnded, cIecResultError, 0, true},
  };
  // A mark in the shared receive buffer; finding it at index 3 shows that the words handed over
  // come from there.
  tables.Access([](TIecTableData& data) { data.ReceiveBuffer[3] = 0xBEEF; });
  for (const Case& c : cases) {
    Channel(1, [&](TIecChannel& ch) {
      ch.TransferState = c.State;
      ch.TransferResult = c.Result;
      ch.TransferPosition = 5;
      ch.TransferLength = 6;
    });
    uint16_t position = 0, length = 0;
    // One word is enough to tell the outcomes apart: size 1 means left alone, 0 emptied,
    // cIecReceiveWords filled.
    std::vector<uint16_t> buffer = {1};
    EXPECT_EQ(Query(1, position, length, buffer), c.Answer) << int(c.State) << "/" << int(c.Result);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(length, 6);
    if (c.Buffer) {
      ASSERT_EQ(buffer.size(), cIecReceiveWords);
      EXPECT_EQ(buffer[3], 0xBEEF);
    } else {
      // A running write leaves the caller's buffer alone; a finished one hands none.
      const bool ended = c.State == cIecTransferWriteEnded || c.State == cIecTransferReadEnded;
      EXPECT_EQ(buffer.size(), ended ? 0u : 1u);
    }
  }
}

TEST_F(IecMailbox, AbortReceiveEndsAReadOnlyAndFindsInactiveChannelsToo) {
  const uint16_t words[] = {1};
  tables.PostTransferRequest(1, words, 1, 110);
  // The pending transfer is a write, so the abort must leave it posted.
  tables.AbortReceive(1);
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.TransferState; }), cIecTransferPosted);
  tables.PostReadRequest(1, 1);
  // Posts and state queries skip an inactive channel, but the abort must still reach it, or a read
  // could not be ended once its channel is switched off.
  Channel(1, [](TIecChannel& ch) { ch.ChannelActive = 0; });
  tables.AbortReceive(1);
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.TransferState; }), cIecTransferReadEnded);
}

TEST_F(IecMailbox, CancelReachesEveryChannelWithTheNumberActiveOrNot) {
  // The record sits at index 5 but carries number 1, so the cancel has to search by
  // ControllerNumber and not by index.
  Channel(2, [](TIecChannel& ch) {
    ch.Controllers[5].ControllerNumber = 1;  // inactive channel, disabled record
    ch.TransferLength = 40;
  });
  // Both lengths start above zero, so the 0 expected below can only come from the cancel.
  Channel(1, [](TIecChannel& ch) { ch.TransferLength = 30; });
  tables.CancelTransfer(1);
  for (int index : {1, 2}) {
    Channel(index, [&](TIecChannel& ch) {
      EXPECT_EQ(ch.TransferResult, cIecResultError) << index;
      EXPECT_EQ(ch.TransferLength, 0) << index;
    });
  }
}

// A cancelled write must end: the next query reports it, and the thread cannot take a post
// that is still waiting.
TEST_F(IecMailbox, CancelEndsAWriteTheThreadHoldsOrHasNotTaken) {
  for (uint8_t state : {cIecTransferPosted, cIecTransferAllSent}) {
    const uint16_t words[] = {1, 2, 3};
    tables.PostTransferRequest(1, words, 3, 110);
    Channel(1, [&](TIecChannel& ch) {
      // Stands in for the thread's progress: Posted is a write not yet taken, AllSent one whose
      // words have all gone out.
      ch.TransferState = state;
      // Online, so that the take below returns 0 because of the cancel; for a controller that is
      // not online it would return 0 anyway.
      ch.Controllers[1].ControllerState = cIecStateOnline;
    });
    tables.CancelTransfer(1);
    uint16_t position = 0, length = 0;
    std::vector<uint16_t> buffer;
    EXPECT_EQ(Query(1, position, length, buffer), cIecResultError) << int(state);
    EXPECT_EQ(tables.TakeWriteRequest(1), 0) << int(state);
    Channel(1, [&](TIecChannel& ch) {
      // The cancel empties the mailbox as well as ending the state, so no timeout is left for Tick
      // to run down.
      EXPECT_EQ(ch.RequestTimeout, 0);
      EXPECT_EQ(ch.WriteTarget, 0);
      EXPECT_EQ(ch.RequestPosted, 0);
    });
  }
}

TEST_F(IecMailbox, CancelLeavesARunningReadAndAFinishedWriteInTheirState) {
  tables.PostReadRequest(1, 1);
  // A posted write would be ended by this call; a posted read keeps its state, and so does the
  // ended read below.
  tables.CancelTransfer(1);
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.TransferState; }), cIecTransferPosted);
  Channel(1, [](TIecChannel& ch) { ch.TransferState = cIecTransferReadEnded; });
  tables.CancelTransfer(1);
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.TransferState; }), cIecTransferReadEnded);
}

TEST_F(IecMailbox, TwentyTicksDropAnUntakenPostAndKeepItsState) {
  tables.PostReadRequest(1, 1);
  // The post starts at 20, so 19 ticks leave 1 and the request still stands; the next tick reaches
  // 0 and drops it.
  for (int i = 0; i < 19; ++i) tables.Tick();
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.RequestPosted; }), 1);
  tables.Tick();
  Channel(1, [](TIecChannel& ch) {
    EXPECT_EQ(ch.RequestPosted, 0);
    EXPECT_EQ(ch.ReadTarget, 0);
    EXPECT_EQ(ch.WriteTarget, 0);
    EXPECT_EQ(ch.TransferState, cIecTransferPosted);
  });
  uint16_t position = 0, length = 0;
  std::vector<uint16_t> buffer;
  // Dropping the post does not end the transfer for the poster: the state is still Posted, so the
  // query goes on answering that it runs.
  EXPECT_EQ(Query(1, position, length, buffer), cIecQueryRunning);
}

TEST_F(IecMailbox, TickCountsLinkSecondsUpToTheLimitAndCommandTimeoutsDown) {
  tables.Access([](TIecTableData& data) {
    // One below the limit: the first tick reaches 32766 and the second must leave it there.
    data.LinkSeconds[1] = 32765;
    // Two ticks bring this to 0, which clears the pending command in the channel's controller
    // records, here in record 3, which the fixture never enabled.
    data.Channels[1].CommandTimeout = 2;
    data.Channels[1].Controllers[3].CommandKind = 45;
    data.Channels[1].Controllers[3].CommandAddress = 77;
  });
  tables.Tick();
  tables.Tick();
  tables.Access([](TIecTableData& data) {
    EXPECT_EQ(data.LinkSeconds[1], 32766);
    // Nothing set this entry up, yet it counts from 0 to 2, so the seconds run without an active
    // channel.
    EXPECT_EQ(data.LinkSeconds[100], 2);
    EXPECT_EQ(data.Channels[1].Controllers[3].CommandKind, 0);
    EXPECT_EQ(data.Channels[1].Controllers[3].CommandAddress, 0);
  });
}

TEST_F(IecMailbox, TakingSetsTheRequestTimeoutByLinkAndBaudCode) {
  struct Case {
    uint8_t LinkType;
    uint8_t BaudCode;
    bool Read;
    uint8_t Kind;
    uint16_t Timeout;
  };
  // Baud code 12 cuts the write timeout from 300 to 60 on a serial link, while a TCP client keeps
  // 300 with the same code. For reads the kind matters too: kind 2 on serial with code 8 gives 5,
  // kind 3 over TCP gives 35, and kind 1 on serial with code 12 gives 60.
  const Case cases[] = {
      {cIecLinkSerial, 8, false, 0, 300},     {cIecLinkSerial, 12, false, 0, 60},
      {cIecLinkTcpClient, 12, false, 0, 300}, {cIecLinkSerial, 8, true, 2, 5},
      {cIecLinkTcpClient, 8, true, 3, 35},    {cIecLinkSerial, 12, true, 1, 60},
  };
  for (const Case& c : cases) {
    Channel(1, [&](TIecChannel& ch) {
      ch.LinkType = c.LinkType;
      ch.BaudCode = c.BaudCode;
      // Without this the take would return 0 and leave the post waiting.
      ch.Controllers[1].ControllerState = cIecStateOnline;
    });
    uint16_t kind = 0;
    bool blockCleared = false;
    if (c.Read) {
      tables.PostReadRequest(1, c.Kind);
      EXPECT_EQ(tables.TakeReadRequest(1, kind, blockCleared), 1);
      EXPECT_EQ(kind, c.Kind);
    } else {
      const uint16_t word = 1;
      tables.PostTransferRequest(1, &word, 1, 110);
      EXPECT_EQ(tables.TakeWriteRequest(1), 1);
    }
    Channel(1, [&](TIecChannel& ch) {
      EXPECT_EQ(ch.RequestTimeout, c.Timeout) << int(c.LinkType) << " " << int(c.BaudCode);
      EXPECT_EQ(ch.RequestPosted, 0);
      // Taking clears the flag and both targets, so the same request cannot be taken twice.
      EXPECT_EQ(ch.ReadTarget + ch.WriteTarget, 0);
    });
  }
}

TEST_F(IecMailbox, ARequestWaitsWhileItsControllerIsNotOnline) {
  const uint16_t word = 1;
  tables.PostTransferRequest(1, &word, 1, 110);
  Channel(1, [](TIecChannel& ch) { ch.Controllers[1].ControllerState = cIecStateNoConnection; });
  // A take that returns 0 does not use up the post: the flag stays 1, so the request is still
  // there when the controller comes online.
  EXPECT_EQ(tables.TakeWriteRequest(1), 0);
  EXPECT_EQ(Channel(1, [](TIecChannel& ch) { return ch.RequestPosted; }), 1);
}

TEST(IecHelpers, HexBcdAndCharset) {
  std::string text;
  ByteToHex(0xAF, text);
  EXPECT_EQ(text, "AF");
  // The text still holds "AF" from the call before, so this also shows that the result replaces it
  // and is not appended.
  ByteToHexShort(0x05, text);
  EXPECT_EQ(text, "05");
  // Each decimal digit gets its own four bits: 59 becomes 5 * 16 + 9 = 89, which is 0x59.
  EXPECT_EQ(ByteToBcd(59), 0x59);
  EXPECT_EQ(ByteToBcd(0), 0x00);
  uint8_t buffer[4] = {1, 2, 3, 4};
  // Fills three of the four bytes: index 2 is the last one written, and index 3 must keep its 4.
  FillBuffer(buffer, 3, 0x7E);
  EXPECT_EQ(buffer[2], 0x7E);
  EXPECT_EQ(buffer[3], 4);
  ZeroBuffer(buffer, 4);
  EXPECT_EQ(buffer[0] + buffer[3], 0);
  // The charset is kept between calls and not in an object, so the second call below has to
  // replace what this one set.
  SetLegacyCharsetText("baltic_charset");
  EXPECT_EQ(GetFontCharset(), 186);
  SetLegacyCharsetText("");
  EXPECT_EQ(GetFontCharset(), 1);
}

}  // namespace
}  // namespace qor
