// The link layer of the IEC master: FT1.2 fixed frames, sending and receiving on the three
// roads, the serial line's housekeeping and the IEC 104 APCI.

#include <array>
#include <cstring>
#include <vector>

#include "comm/iec_frames.h"
#include "comm/iec_master.h"
#include "comm/iec_master_internal.h"

namespace qor {

namespace {

constexpr uint16_t cSeqModulo = cApciSeqModulo;
constexpr uint32_t cStartDtPatienceCalls = 5000;

}  // namespace

// --- sending -------------------------------------------------------------------------------

void comm_IEC_acq::SendFrame(const uint8_t* Buffer, std::size_t Length, int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return;
  const TChannelView view = View();
  const uint16_t protocol = ProtocolOf(Controller);
  if (protocol == cIecProtocol104) {
    SendFrame104(Buffer, Length, Controller);
    return;
  }
  if (Terminated()) return;
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    ch.Controllers[static_cast<std::size_t>(Controller)].FramesSent += 1;
  });
  if (IsTcp(view.LinkType)) {
    if (!Connected101()) return;
    std::string error;
    if (!FClient101->Write(Buffer, Length, error)) {
      Trace("IP101 Socket error", view.ChannelNumber, FClient101->LastError());
      Close101();
      return;
    }
    FClient101->WaitReadable(FParams.IecStreamTimeout101);
    return;
  }
  SendSerial(Buffer, Length, view.RtsControl != 0, view.CommDelay, protocol);
}

void comm_IEC_acq::SendSerial(const uint8_t* Buffer, std::size_t Length, bool RtsControl,
                              uint16_t CommDelay, uint16_t Protocol) {
  if (!FSerial.IsOpen()) return;
  if (RtsControl) {
    int status = 0;
    FSerial.ReadModemStatus(status);
    FSerial.SetRts(true);
    if (CommDelay) PauseExact(CommDelay);
    for (int i = 0; i < 41 && !FSerial.CtsOn(); ++i) {
      if (!Pause(5)) break;
    }
  }
  for (int i = 0; IecReopeningMark(); ++i) {
    if (i == 30) {
      IecReopeningMark() = false;
      break;
    }
    if (!Pause(300)) break;
  }
  std::vector<uint8_t> frame(Buffer, Buffer + Length);
  if (RtsControl) {
    // The two fill octets keep RTS up until the frame's last octet has left the line.
    frame.push_back(0xFF);
    frame.push_back(0xFF);
  }
  const bool written = FSerial.Write(frame.data(), frame.size()) == frame.size();
  if (!RtsControl) return;
  if (written) {
    // The queue-empty event comes after the write, so there is always at least one wait.
    for (int i = 0; i < 41; ++i) {
      if (!Pause(5) || FSerial.OutputQueueEmpty()) break;
    }
    const TIecSerialPort::TLineEvents events = FSerial.PollEvents();
    if (events.Break) {
      ClearLineBreak();
    } else if (events.LineError) {
      ReportLineErrors();
    }
    // Only what the driver still holds: a port that reports its queue empty while the octets
    // are on their way (a pseudo-terminal, some USB adapters) would lose them to the purge.
    if (!FSerial.OutputQueueEmpty()) FSerial.Purge(false, true);
    if (CommDelay) {
      PauseExact(CommDelay);
    } else if (Protocol == cIecProtocolShortRtsPause) {
      Pause(1);
    } else if (Protocol != cIecProtocolNoRtsPause) {
      Pause(4);
    }
  }
  FSerial.SetRts(false);
}

void comm_IEC_acq::MarkConnectionLost(bool With255) {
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

bool comm_IEC_acq::WriteApdu(const uint8_t* Data, std::size_t Count, TApduKind Kind,
                             int Controller) {
  const auto lost = [&] {
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.DataTransferStarted = 0; });
  };
  if (!Connected104()) {
    lost();
    MarkConnectionLost(true);
    return false;
  }
  std::size_t sent = 0;
  std::string error;
  if (!FClient104->Send(Data, Count, sent, error)) {
    lost();
    Trace("104 Socket error (Channel - ErrorCode)", View().ChannelNumber, FClient104->LastError());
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
  if (Kind == cApduU && Data[2] == cApciStartDtAct) FWaitingStartDtCon = true;
  FClient104->WaitReadable(FParams.IecStreamTimeout104);
  return true;
}

bool comm_IEC_acq::WriteU(uint8_t Function, int Controller) {
  const auto apdu = EncodeApciU(Function);
  return WriteApdu(apdu.data(), apdu.size(), cApduU, Controller);
}

bool comm_IEC_acq::WriteS(int Controller) {
  const auto apdu = EncodeApciS(FState.ReceiveSeq);
  return WriteApdu(apdu.data(), apdu.size(), cApduS, Controller);
}

void comm_IEC_acq::Close104(const std::string& Text) {
  const TChannelView view = View();
  Trace(Text, view.ChannelNumber, view.PortNo);
  if (FClient104 && FClient104->Connected()) {
    FClient104->Close();
    Trace("104 Socket disconnected", view.ChannelNumber, view.PortNo);
    Trace("104 Free SocketStream", view.ChannelNumber, view.PortNo);
  }
  ResetParser();
}

void comm_IEC_acq::Close101() {
  if (!FClient101 || !FClient101->Connected()) return;
  const TChannelView view = View();
  FClient101->Close();
  Trace("IP101 Socket disconnected", view.ChannelNumber, view.PortNo);
  Trace("IP101 Free SocketStream", view.ChannelNumber, view.PortNo);
}

void comm_IEC_acq::SendFrame104(const uint8_t* Buffer, std::size_t Length, int Controller) {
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
  if (!state.Started && !FStopping) {
    Pause(100);
    clearSeconds();
    if (!FWaitingStartDtCon) WriteU(cApciStartDtAct, Controller);
    Pause(20);
    return;
  }
  if (!FTestfrConfirmed && state.Seconds > FParams.IecT1) FStopping = true;
  if (FStopping) {
    WriteU(cApciStopDtAct, Controller);
    Pause(200);
    Process104Input();
    Close104("104 Close #7 : ");
    FStopping = false;
    MarkConnectionLost(true);
    return;
  }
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
    const std::size_t count = EncodeApciI(apdu.data(), FState.SendSeq, FState.ReceiveSeq,
                                          Buffer + asduAt, Length - asduAt - 2);
    WriteApdu(apdu.data(), count, cApduI, Controller);
    return;
  }
  if (FState.ReceiveSeq >= FState.LastAckSeq + FParams.IecW ||
      FState.ReceiveSeq < FState.LastAckSeq) {
    WriteS(Controller);
  } else if (state.Seconds > FParams.IecT2 && FState.ReceiveSeq != FState.LastAckSeq) {
    WriteS(Controller);
    clearSeconds();
  } else if (state.Seconds > FParams.IecT3) {
    WriteU(cApciTestFrAct, Controller);
    FTestfrConfirmed = false;
    clearSeconds();
  }
}

// --- receiving -----------------------------------------------------------------------------

bool comm_IEC_acq::ReceiveBytes(uint8_t* Buffer, std::size_t Count, int Controller,
                                std::size_t& Received) {
  Received = 0;
  if (Count == 0 || Controller < 1 || Controller > cIecControllerCount) return Count == 0;
  const TChannelView view = View();
  if (ProtocolOf(Controller) == cIecProtocol104) return false;
  TIecLine* line = Line101(view);
  if (!line) return false;
  const TIecLine::TReadEnd end = line->Read(Buffer, Count, Received);
  if (end == TIecLine::cReadFailed || end == TIecLine::cReadPeerClosed) {
    if (end == TIecLine::cReadFailed) {
      Trace("IP101 Socket error", view.ChannelNumber, line->LastError());
    }
    Close101();
    Received = 0;
    return false;
  }
  return end == TIecLine::cReadComplete;
}

TIecLine* comm_IEC_acq::Line101(const TChannelView& View) {
  if (!IsTcp(View.LinkType)) return &FSerial;
  if (!Connected101()) return nullptr;
  FClient101->SetReadTimeout(FParams.IecStreamTimeout101);
  return FClient101.get();
}

void comm_IEC_acq::PollLineEvents(int /*Controller*/) {
  if (!FSerial.IsOpen() || View().RtsControl) return;
  const TIecSerialPort::TLineEvents events = FSerial.PollEvents();
  if (events.Break) ClearLineBreak();
  if (events.LineError) ReportLineErrors();
  if (events.Received) FState.DataArrived = true;
}

void comm_IEC_acq::ClearLineBreak() {
  if (!FSerial.IsOpen()) return;
  FSerial.ClearBreak();
  FSerial.PollEvents();
  FSerial.Purge(true, true);
}

void comm_IEC_acq::ReportLineErrors() {
  if (!FSerial.IsOpen()) return;
  FSerial.PollEvents();
  FSerial.Purge(true, true);
}

// --- IEC 104 receiving ---------------------------------------------------------------------

void comm_IEC_acq::ResetParser() {
  FApci.Reset();
}

void comm_IEC_acq::Process104Input() {
  if (!Connected104() || ProtocolOf(FState.CurrentController) != cIecProtocol104) return;
  const bool started =
      WithChannel([](TIecChannel& ch, TIecTableData&) { return ch.DataTransferStarted != 0; });
  if (started || !FWaitingStartDtCon) {
    FStartDtCalls = 0;
  } else if (++FStartDtCalls > cStartDtPatienceCalls) {
    // No STARTDT con for this long: the next send asks again.
    FWaitingStartDtCon = false;
    FStartDtCalls = 0;
  }
  if (FRxChunkAt == FRxChunkEnd) {
    FRxChunkAt = FRxChunkEnd = 0;
    if (!FClient104->WaitReadable(FParams.IecStreamTimeout104)) return;
    std::size_t got = 0;
    std::string error;
    const auto result = FClient104->Receive(FRxChunk.data(), FRxChunk.size(), got, error);
    if (result == TIecTcpClient::cNothing) return;
    if (result != TIecTcpClient::cReceived) {
      if (result == TIecTcpClient::cFailed) {
        Trace("104 Socket error (Channel - ErrorCode)", View().ChannelNumber,
              FClient104->LastError());
      }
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
  if (!Connected104()) FRxChunkAt = FRxChunkEnd = 0;
}

uint16_t comm_IEC_acq::Unacknowledged() const {
  return static_cast<uint16_t>((FState.ReceiveSeq + cSeqModulo - FState.LastAckSeq) % cSeqModulo);
}

std::size_t comm_IEC_acq::Process104Octets(const uint8_t* Data, std::size_t Count) {
  for (std::size_t at = 0; at < Count;) {
    const TApciDecoder::TResult result = FApci.Feed(Data + at, Count - at);
    at += result.Taken;
    FCounters.SkippedOctets += result.Skipped;
    if (result.Event == TApciDecoder::cBadLength) {
      // What is held cannot be trusted, nor the rest of this delivery.
      ++FCounters.BadLength;
      return Count;
    }
    if (result.Event == TApciDecoder::cNeedMore) break;
    const uint16_t received = FState.ReceiveSeq;
    HandleApdu(FApci.Apdu(), FApci.ApduLength());
    // A handled APDU may have closed the connection; nothing after it is read.
    if (FClient104 && !FClient104->Connected()) return Count;
    // The window is full: the next send acknowledges before more I frames are taken.
    if (FState.ReceiveSeq != received && Unacknowledged() >= FParams.IecW) return at;
  }
  return Count;
}

void comm_IEC_acq::HandleApdu(const uint8_t* Apdu, std::size_t Count) {
  const TApci apci = DecodeApci(Apdu, Count);
  const uint8_t control = apci.Control;
  const bool iFormat = apci.Format == TApciFormat::cI;
  const bool sFormat = apci.Format == TApciFormat::cS;
  const TChannelView view = View();
  if (iFormat) {
    ++FCounters.IFrames;
    const uint16_t theirSend = apci.SendSeq;
    if (theirSend != FState.ReceiveSeq) {
      ++FCounters.SequenceMismatch;
      Trace("104 Received messages does not match to received from other party send_sequence_no ",
            view.ChannelNumber, theirSend);
    }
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
      Trace("104 Other party has got more messages than we have sent! ", view.ChannelNumber,
            theirReceive);
    }
  }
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
    WithChannel([&](TIecChannel&, TIecTableData& data) {
      data.LinkSeconds[static_cast<std::size_t>(FChannel)] = 0;
    });
    switch (control) {
      case cApciStartDtCon:
        WithChannel([](TIecChannel& ch, TIecTableData&) { ch.DataTransferStarted = 1; });
        FWaitingStartDtCon = false;
        setEnabled([](uint8_t state) {
          return state == cIecStateUnknown ? cIecStateDataTransferFirst : cIecStateDataTransfer;
        });
        break;
      case cApciStopDtAct:
        FStopRequested = true;
        break;
      case cApciStopDtCon: {
        const bool wasStarted = WithChannel([](TIecChannel& ch, TIecTableData&) {
          const bool started = ch.DataTransferStarted != 0;
          ch.DataTransferStarted = 0;
          return started;
        });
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
  if (!iFormat || view.Suspended || FStopping) return;
  // The ASDU with a one-octet link address of 1 in front, as a 101 frame would carry it.
  std::array<uint8_t, cIec104BufferSize> asdu{};
  const std::size_t asduLength = apci.AsduLength + 1;
  asdu[0] = 1;
  std::memcpy(asdu.data() + 1, apci.Asdu, apci.AsduLength);
  FAnswers.ProcessAsdu(8, asdu.data(), asduLength, 1);
  if (FOnAsdu) FOnAsdu(asdu.data(), asduLength, 1);
}

}  // namespace qor
