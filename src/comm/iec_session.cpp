// The IEC 104 link of the master: the APCI handshakes, the sequence numbers and the parser of
// what the socket delivers.

#include "comm/iec_session.h"

#include <cstring>
#include <utility>

#include "comm/iec_master_internal.h"

namespace qor {

namespace {

// Both sequence counters run from 0 to cSeqModulo - 1 and then start at 0 again, so a plain
// comparison of two of them goes wrong across the wrap; Unacknowledged shows the way to take a
// difference.
constexpr uint16_t cSeqModulo = cApciSeqModulo;
// Counted in calls of Process104Input, not in time. While a STARTDT act is unanswered,
// SendFrame104 does not repeat it until this many calls have passed.
constexpr uint32_t cStartDtPatienceCalls = 5000;

}  // namespace

// Tables, Params, State and Client are kept as references and must outlive the session. Client
// refers to the master's pointer itself, so a client the master puts in later is seen here without
// telling the session, and an empty pointer counts as not connected.
TIec104Session::TIec104Session(TIecTables& Tables, int Channel, const TIecLinkParams& Params,
                               TIecMasterState& State, std::unique_ptr<TIecTcpClient>& Client,
                               TTrace Trace, TPause Pause, TAsduSink Asdu)
    : FTables(Tables),
      FChannel(Channel),
      FParams(Params),
      FState(State),
      FClient(Client),
      FTrace(std::move(Trace)),
      FPause(std::move(Pause)),
      FAsdu(std::move(Asdu)) {}

// Fn(TIecChannel&, TIecTableData&) on the master's channel, under the table's lock.
template <class TFn>
decltype(auto) TIec104Session::WithChannel(TFn&& Fn) {
  // The callbacks in this file copy out what they need and return. None of them sends, pauses,
  // traces or enters WithChannel again, so the table's lock is held for a few assignments and not
  // across socket waits.
  return FTables.Access([&](TIecTableData& data) -> decltype(auto) {
    return Fn(data.Channels[static_cast<std::size_t>(FChannel)], data);
  });
}

// A copy taken under the lock, so that the trace calls can use the numbers after it is released.
TIec104Session::TLinkNames TIec104Session::Names() {
  return WithChannel([](TIecChannel& ch, TIecTableData&) {
    return TLinkNames{ch.ChannelNumber, ch.PortNo, ch.Suspended != 0};
  });
}

// FTestfrConfirmed starts as true, meaning that no test frame is outstanding; false would let
// SendFrame104 end the new link as soon as the seconds passed IecT1. The sequence numbers live in
// FState and are not touched here.
void TIec104Session::ResetFlags() {
  FApci.Reset();
  FWaitingStartDtCon = false;
  FTestfrConfirmed = true;
  FStopping = false;
  FStopRequested = false;
  FTestfrToAnswer = false;
  FStartDtCalls = 0;
}

// Half an APDU left from the old connection would otherwise be joined to the first octets of the
// new one, and the parser would lose the frame boundaries.
void TIec104Session::ResetInput() {
  FApci.Reset();
  FRxChunkAt = FRxChunkEnd = 0;
}

// The current controller decides for the whole channel: when its state is not one of those asked
// for, no record changes. Otherwise every enabled record becomes lost, since they share the one
// connection. Controllers are numbered from 1, and a current number outside 1..cIecControllerCount
// does nothing.
void TIec104Session::MarkConnectionLost(bool With255) {
  const int current = FState.CurrentController;
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    if (current < 1 || current > cIecControllerCount) return;
    const uint8_t state = ch.Controllers[static_cast<std::size_t>(current)].ControllerState;
    if (state != cIecStateOnline && !(With255 && state == cIecStateUnknown)) return;
    for (int c = 1; c <= cIecControllerCount; ++c) {
      TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
      if (rec.ControllerEnabled) rec.ControllerState = cIecStateConnectionLost;
    }
  });
}

// The one way out for I, S and U frames. The counters move after the whole APDU has been handed to
// the socket, so a failed send leaves the sequence numbers as they were. False means that the
// frame did not go out whole; the channel is then no longer marked as started.
bool TIec104Session::WriteApdu(const uint8_t* Data, std::size_t Count, TApduKind Kind,
                               int Controller) {
  const auto lost = [&] {
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.DataTransferStarted = 0; });
  };
  if (!Connected()) {
    lost();
    MarkConnectionLost(true);
    return false;
  }
  std::size_t sent = 0;
  std::string error;
  if (!FClient->Send(Data, Count, sent, error)) {
    lost();
    // The error code is traced before Close104, while it still belongs to the failed send.
    FTrace("104 Socket error (Channel - ErrorCode)", Names().ChannelNumber, FClient->LastError());
    Close104("104 Close #6 - " + error + " : ");
    MarkConnectionLost(false);
    return false;
  }
  if (sent != Count) {
    lost();
    MarkConnectionLost(true);
    return false;
  }
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    if (Controller >= 1 && Controller <= cIecControllerCount) {
      ch.Controllers[static_cast<std::size_t>(Controller)].FramesSent += 1;
    }
  });
  if (Kind == cApduI) FState.SendSeq = static_cast<uint16_t>((FState.SendSeq + 1) % cSeqModulo);
  if (Kind != cApduU) FState.LastAckSeq = FState.ReceiveSeq;
  // Octet 2 is the first control octet, after the start octet and the length.
  if (Kind == cApduU && Data[2] == cApciStartDtAct) FWaitingStartDtCon = true;
  // Gives the outstation up to the stream time-out to answer. The result is not needed, as the
  // next Process104Input reads whatever came.
  FClient->WaitReadable(FParams.IecStreamTimeout104);
  return true;
}

bool TIec104Session::WriteU(uint8_t Function, int Controller) {
  const auto apdu = EncodeApciU(Function);
  return WriteApdu(apdu.data(), apdu.size(), cApduU, Controller);
}

bool TIec104Session::WriteS(int Controller) {
  const auto apdu = EncodeApciS(FState.ReceiveSeq);
  return WriteApdu(apdu.data(), apdu.size(), cApduS, Controller);
}

// Text is traced even when the socket is already closed; the two disconnect lines appear when this
// call closes it. Octets still in FRxChunk are left alone, because a caller further up may be
// walking through them; Process104Input or ResetInput drops them.
void TIec104Session::Close104(const std::string& Text) {
  const TLinkNames view = Names();
  FTrace(Text, view.ChannelNumber, view.PortNo);
  if (FClient && FClient->Connected()) {
    FClient->Close();
    FTrace("104 Socket disconnected", view.ChannelNumber, view.PortNo);
    FTrace("104 Free SocketStream", view.ChannelNumber, view.PortNo);
  }
  FApci.Reset();
}

void TIec104Session::SendFrame104(const uint8_t* Buffer, std::size_t Length, int Controller) {
  // Input comes first, so that the decisions below rest on the flags, receive number and seconds
  // as the outstation's latest frames left them.
  Process104Input();
  // An IEC 101 variable frame of at most 255 APDU octets becomes an I frame.
  const bool isI = Length >= 8 && Length - 4 <= 255 && Buffer[0] == cStartVariable &&
                   Buffer[3] == cStartVariable;
  if (FTestfrToAnswer && !FStopping) {
    WriteU(cApciTestFrCon, Controller);
    FTestfrToAnswer = false;
    if (!isI) return;
  }
  struct TLink {
    bool Started;
    uint16_t Seconds;
    bool Suspended;
  };
  // Read after Process104Input, which may have changed the started flag and cleared the seconds.
  const auto link = [&] {
    return WithChannel([&](TIecChannel& ch, TIecTableData& data) {
      return TLink{ch.DataTransferStarted != 0,
                   data.LinkSeconds[static_cast<std::size_t>(FChannel)], ch.Suspended != 0};
    });
  };
  const auto clearSeconds = [&] {
    WithChannel([&](TIecChannel&, TIecTableData& data) {
      data.LinkSeconds[static_cast<std::size_t>(FChannel)] = 0;
    });
  };
  TLink state = link();
  // No data may pass before STARTDT is confirmed, so Buffer is not sent in this call. The act goes
  // out once; FWaitingStartDtCon then holds back repeats until the confirmation comes or
  // Process104Input gives up waiting.
  if (!state.Started && !FStopping) {
    FPause(100);
    clearSeconds();
    if (!FWaitingStartDtCon) WriteU(cApciStartDtAct, Controller);
    FPause(20);
    return;
  }
  // An unconfirmed test frame after more than IecT1 seconds means that the link is dead, and the
  // same path as a wanted stop ends it.
  if (!FTestfrConfirmed && state.Seconds > FParams.IecT1) FStopping = true;
  if (FStopping) {
    WriteU(cApciStopDtAct, Controller);
    FPause(200);
    // Picks up the STOPDT con if it came during the pause. HandleApdu then closes the socket
    // itself, and the Close104 below merely adds its trace line.
    Process104Input();
    Close104("104 Close #7 : ");
    FStopping = false;
    MarkConnectionLost(true);
    return;
  }
  // HandleApdu just notes the outstation's STOPDT act; the confirmation is sent from here, and the
  // connection is closed after it.
  if (FStopRequested) {
    FStopRequested = false;
    WriteU(cApciStopDtCon, Controller);
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.DataTransferStarted = 0; });
    Close104("104 Close #8 : ");
    MarkConnectionLost(true);
    return;
  }
  if (isI && state.Seconds <= FParams.IecT3) {
    if (state.Suspended) return;
    // The ASDU follows the frame's control field and one-octet link address; checksum and end
    // octet stay behind.
    constexpr std::size_t asduAt = cFt12VariableHeader + 2;
    std::array<uint8_t, cApduMax> apdu{};
    // Besides the leading octets, the count leaves out the last two: the checksum and the end
    // octet.
    const std::size_t count = EncodeApciI(apdu.data(), FState.SendSeq, FState.ReceiveSeq,
                                          Buffer + asduAt, Length - asduAt - 2);
    WriteApdu(apdu.data(), count, cApduI, Controller);
    return;
  }
  // With LastAckSeq 10 and IecW 8 the S frame goes out when ReceiveSeq reaches 18. A receive
  // number below the last acknowledged one means that the counter has wrapped, and it is
  // acknowledged at once without working out the distance.
  if (FState.ReceiveSeq >= FState.LastAckSeq + FParams.IecW ||
      FState.ReceiveSeq < FState.LastAckSeq) {
    WriteS(Controller);
  } else if (state.Seconds > FParams.IecT2 && FState.ReceiveSeq != FState.LastAckSeq) {
    WriteS(Controller);
    clearSeconds();
  } else if (state.Seconds > FParams.IecT3) {
    // The seconds are cleared so that IecT1 is measured from this test frame; the confirmation has
    // to arrive before they pass it.
    WriteU(cApciTestFrAct, Controller);
    FTestfrConfirmed = false;
    clearSeconds();
  }
}

// --- IEC 104 receiving ---------------------------------------------------------------------

void TIec104Session::Process104Input() {
  // Takes in at most one delivery of the socket per call. Octets left from an earlier delivery are
  // parsed before the socket is read again, which keeps the stream in order.
  const int current = FState.CurrentController;
  const bool road104 = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return current >= 1 && current <= cIecControllerCount &&
           ch.Controllers[static_cast<std::size_t>(current)].IecProtocol == cIecProtocol104;
  });
  if (!Connected() || !road104) return;
  const bool started =
      WithChannel([](TIecChannel& ch, TIecTableData&) { return ch.DataTransferStarted != 0; });
  // The count runs only while an act is unanswered and data transfer has not started; every other
  // call sets it back to 0.
  if (started || !FWaitingStartDtCon) {
    FStartDtCalls = 0;
  } else if (++FStartDtCalls > cStartDtPatienceCalls) {
    // No STARTDT con for this long: the next send asks again.
    FWaitingStartDtCon = false;
    FStartDtCalls = 0;
  }
  if (FRxChunkAt == FRxChunkEnd) {
    FRxChunkAt = FRxChunkEnd = 0;
    // A quiet line costs up to the stream time-out here, and a stop request ends the wait early.
    if (!FClient->WaitReadable(FParams.IecStreamTimeout104)) return;
    std::size_t got = 0;
    std::string error;
    const auto result = FClient->Receive(FRxChunk.data(), FRxChunk.size(), got, error);
    if (result == TIecTcpClient::cNothing) return;
    if (result != TIecTcpClient::cReceived) {
      if (result == TIecTcpClient::cFailed) {
        FTrace("104 Socket error (Channel - ErrorCode)", Names().ChannelNumber,
               FClient->LastError());
      }
      // Held octets are counted before Close104, which empties the parser. The text tells a break
      // between frames (0 held), one inside the six octets of the control header (1 to 5) and one
      // after it.
      const std::size_t held = FApci.Held();
      const char* text = held == 0  ? "104 Close #1 - "
                         : held < 6 ? "104 Close #12 - "
                                    : "104 Close #11 - ";
      Close104(text + error + " : ");
      MarkConnectionLost(true);
      return;
    }
    FRxChunkEnd = got;
  }
  // Octets after a full window wait here until the send procedure has acknowledged it.
  FRxChunkAt += Process104Octets(FRxChunk.data() + FRxChunkAt, FRxChunkEnd - FRxChunkAt);
  // The connection was closed while parsing; what is left of the old stream must not reach the
  // next one.
  if (!Connected()) FRxChunkAt = FRxChunkEnd = 0;
}

uint16_t TIec104Session::Unacknowledged() const {
  // Adding the modulus first keeps the difference from going below zero after a wrap: ReceiveSeq 2
  // with LastAckSeq at cSeqModulo - 3 gives 5.
  return static_cast<uint16_t>((FState.ReceiveSeq + cSeqModulo - FState.LastAckSeq) % cSeqModulo);
}

std::size_t TIec104Session::Process104Octets(const uint8_t* Data, std::size_t Count) {
  for (std::size_t at = 0; at < Count;) {
    const TApciDecoder::TResult result = FApci.Feed(Data + at, Count - at);
    at += result.Taken;
    FCounters.SkippedOctets += result.Skipped;
    if (result.Event == TApciDecoder::cBadLength) {
      // What is held cannot be trusted, nor the rest of this delivery.
      ++FCounters.BadLength;
      return Count;
    }
    // The delivery ended inside an APDU. The decoder holds the beginning, so the whole Count is
    // reported as taken.
    if (result.Event == TApciDecoder::cNeedMore) break;
    const uint16_t received = FState.ReceiveSeq;
    HandleApdu(FApci.Apdu(), FApci.ApduLength());
    // A handled APDU may have closed the connection; nothing after it is read.
    if (FClient && !FClient->Connected()) return Count;
    // The window is full: the next send acknowledges before more I frames are taken.
    if (FState.ReceiveSeq != received && Unacknowledged() >= FParams.IecW) return at;
  }
  return Count;
}

void TIec104Session::HandleApdu(const uint8_t* Apdu, std::size_t Count) {
  const TApci apci = DecodeApci(Apdu, Count);
  const uint8_t control = apci.Control;
  const bool iFormat = apci.Format == TApciFormat::cI;
  const bool sFormat = apci.Format == TApciFormat::cS;
  const TLinkNames view = Names();
  if (iFormat) {
    ++FCounters.IFrames;
    const uint16_t theirSend = apci.SendSeq;
    if (theirSend != FState.ReceiveSeq) {
      ++FCounters.SequenceMismatch;
      FTrace("104 Received messages does not match to received from other party send_sequence_no ",
             view.ChannelNumber, theirSend);
    }
    // The number counts frames received here and is not taken from the outstation's N(S).
    FState.ReceiveSeq = static_cast<uint16_t>((FState.ReceiveSeq + 1) % cSeqModulo);
  } else if (sFormat) {
    ++FCounters.SFrames;
  } else {
    ++FCounters.UFrames;
  }
  if (iFormat || sFormat) {
    const uint16_t theirReceive = apci.ReceiveSeq;
    if (theirReceive > FState.SendSeq && theirReceive - FState.SendSeq < 32718) {
      ++FCounters.PeerAhead;
      FTrace("104 Other party has got more messages than we have sent! ", view.ChannelNumber,
             theirReceive);
    }
  }
  // The two octets not counted are the start octet and the length. A length of 4 is a bare control
  // field without an ASDU, which takes in the S and U frames.
  const std::size_t apduLength = Count - 2;
  if (apduLength == 4) {
    const auto setEnabled = [&](auto Rule) {
      WithChannel([&](TIecChannel& ch, TIecTableData&) {
        for (int c = 1; c <= cIecControllerCount; ++c) {
          TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
          if (rec.ControllerEnabled) rec.ControllerState = Rule(rec.ControllerState);
        }
      });
    };
    // A sign of life from the outstation restarts the seconds that SendFrame104 holds against
    // IecT1, IecT2 and IecT3.
    WithChannel([&](TIecChannel&, TIecTableData& data) {
      data.LinkSeconds[static_cast<std::size_t>(FChannel)] = 0;
    });
    switch (control) {
      case cApciStartDtCon:
        WithChannel([](TIecChannel& ch, TIecTableData&) { ch.DataTransferStarted = 1; });
        FWaitingStartDtCon = false;
        setEnabled([](uint8_t state) {
          // A controller whose state was still unknown gets the separate first-transfer state, so
          // that a first start can be told from a resumed one.
          return state == cIecStateUnknown ? cIecStateDataTransferFirst : cIecStateDataTransfer;
        });
        break;
      case cApciStopDtAct:
        // Answers are not written from the parser: this flag and FTestfrToAnswer leave them to the
        // next SendFrame104.
        FStopRequested = true;
        break;
      case cApciStopDtCon: {
        const bool wasStarted = WithChannel([](TIecChannel& ch, TIecTableData&) {
          const bool started = ch.DataTransferStarted != 0;
          ch.DataTransferStarted = 0;
          return started;
        });
        // A confirmation while data transfer was not started changes nothing and leaves the socket
        // open.
        if (wasStarted) {
          Close104("104 Close #2 : ");
          setEnabled([](uint8_t) { return cIecStateConnectionLost; });
        }
        break;
      }
      case cApciTestFrAct:
        FTestfrToAnswer = true;
        setEnabled([](uint8_t) { return cIecStateDataTransfer; });
        break;
      case cApciTestFrCon:
        FTestfrConfirmed = true;
        setEnabled([](uint8_t) { return cIecStateDataTransfer; });
        break;
      default:
        break;
    }
    return;
  }
  // By now the receive number has moved on, so an ASDU dropped for a suspended channel or a
  // stopping link is still acknowledged.
  if (!iFormat || view.Suspended || FStopping) return;
  // The ASDU with a one-octet link address of 1 in front, as a 101 frame would carry it.
  std::array<uint8_t, cIec104BufferSize> asdu{};
  // One octet longer than the ASDU because of the address in front; cIec104BufferSize must leave
  // room for it.
  const std::size_t asduLength = apci.AsduLength + 1;
  asdu[0] = 1;
  std::memcpy(asdu.data() + 1, apci.Asdu, apci.AsduLength);
  if (FAsdu) FAsdu(asdu.data(), asduLength);
}

}  // namespace qor
