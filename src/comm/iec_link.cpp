// The link layer of the IEC master: sending and receiving on the three roads and the serial
// line's housekeeping.

#include <array>
#include <cstring>
#include <vector>

#include "comm/iec_frames.h"
#include "comm/iec_master.h"
#include "comm/iec_master_internal.h"

namespace qor {

// --- sending -------------------------------------------------------------------------------

void comm_IEC_acq::SendFrame(const uint8_t* Buffer, std::size_t Length, int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return;
  const TChannelView view = View();
  const uint16_t protocol = ProtocolOf(Controller);
  if (protocol == cIecProtocol104) {
    FSession.SendFrame104(Buffer, Length, Controller);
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

void comm_IEC_acq::Close101() {
  if (!FClient101 || !FClient101->Connected()) return;
  const TChannelView view = View();
  FClient101->Close();
  Trace("IP101 Socket disconnected", view.ChannelNumber, view.PortNo);
  Trace("IP101 Free SocketStream", view.ChannelNumber, view.PortNo);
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

}  // namespace qor
