// The IEC 101 roads of the master: sending and receiving on the serial port or the TCP client,
// and the serial line's housekeeping.

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "comm/iec_frames.h"
#include "comm/iec_line101.h"
#include "comm/iec_master_internal.h"

namespace qor {

// --- the line ------------------------------------------------------------------------------

TIec101Line::TIec101Line(TIecTables& Tables, int Channel, const TIecLinkParams& Params,
                         TIecMasterState& State, TIecSerialPort& Serial,
                         std::unique_ptr<TIecTcpClient>& Client, TTrace Trace, TPause Pause,
                         TPause PauseExact)
    : FTables(Tables),
      FChannel(Channel),
      FParams(Params),
      FState(State),
      FSerial(Serial),
      FClient(Client),
      FTrace(std::move(Trace)),
      FPause(std::move(Pause)),
      FPauseExact(std::move(PauseExact)) {}

// Fn(TIecChannel&, TIecTableData&) on the master's channel, under the table's lock.
template <class TFn>
decltype(auto) TIec101Line::WithChannel(TFn&& Fn) {
  // The callback runs while the lock is held, so it should hand back values, not references into
  // the table.
  return FTables.Access([&](TIecTableData& data) -> decltype(auto) {
    return Fn(data.Channels[static_cast<std::size_t>(FChannel)], data);
  });
}

// Copies the few channel fields needed, so that tracing and line access happen outside the lock.
TIec101Line::TLineNames TIec101Line::Names() {
  return WithChannel([](TIecChannel& ch, TIecTableData&) {
    return TLineNames{ch.ChannelNumber, ch.PortNo, ch.LinkType, ch.RtsControl != 0};
  });
}

// After a successful write it waits for readable data, bounded by the 101 stream time-out. A
// failed write closes the client, and without a connection the call does nothing.
void TIec101Line::SendTcp(const uint8_t* Buffer, std::size_t Length) {
  if (!Connected()) return;
  std::string error;
  if (!FClient->Write(Buffer, Length, error)) {
    // The error code is fetched before Close101 closes the client.
    FTrace("IP101 Socket error", Names().ChannelNumber, FClient->LastError());
    Close101();
    return;
  }
  FClient->WaitReadable(FParams.IecStreamTimeout101);
}

// --- sending -------------------------------------------------------------------------------

void TIec101Line::SendSerial(const uint8_t* Buffer, std::size_t Length, bool RtsControl,
                             uint16_t CommDelay, uint16_t Protocol) {
  // Past this point there is no early return while RTS is up: a stopped pause only leaves its
  // loop, and control still reaches the final SetRts(false).
  if (!FSerial.IsOpen()) return;
  if (RtsControl) {
    int status = 0;
    FSerial.ReadModemStatus(status);
    FSerial.SetRts(true);
    if (CommDelay) FPauseExact(CommDelay);
    // Waits for CTS in at most 41 pauses of 5, about 205 ms unscaled, then sends even if CTS has
    // not come.
    for (int i = 0; i < 41 && !FSerial.CtsOn(); ++i) {
      if (!FPause(5)) break;
    }
  }
  // Holds the frame back while the reopening mark is set. After 30 pauses of 300 it clears the
  // mark itself, so a mark left standing cannot block sending for good.
  for (int i = 0; IecReopeningMark(); ++i) {
    if (i == 30) {
      IecReopeningMark() = false;
      break;
    }
    if (!FPause(300)) break;
  }
  std::vector<uint8_t> frame(Buffer, Buffer + Length);
  if (RtsControl) {
    // The two fill octets keep RTS up until the frame's last octet has left the line.
    frame.push_back(0xFF);
    frame.push_back(0xFF);
  }
  // A partial write counts as failed; with RTS control it skips the draining and delays and goes
  // straight to dropping RTS.
  const bool written = FSerial.Write(frame.data(), frame.size()) == frame.size();
  if (!RtsControl) return;
  if (written) {
    // The queue-empty event comes after the write, so there is always at least one wait.
    for (int i = 0; i < 41; ++i) {
      if (!FPause(5) || FSerial.OutputQueueEmpty()) break;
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
    // RTS is held a little longer: a configured CommDelay wins, otherwise the protocol picks a
    // pause of 1, none, or 4.
    if (CommDelay) {
      FPauseExact(CommDelay);
    } else if (Protocol == cIecProtocolShortRtsPause) {
      FPause(1);
    } else if (Protocol != cIecProtocolNoRtsPause) {
      FPause(4);
    }
  }
  FSerial.SetRts(false);
}

// Calling it again is harmless, since an unconnected client returns at once without a trace. The
// client object itself stays with the master and is only closed.
void TIec101Line::Close101() {
  if (!FClient || !FClient->Connected()) return;
  const TLineNames view = Names();
  FClient->Close();
  FTrace("IP101 Socket disconnected", view.ChannelNumber, view.PortNo);
  FTrace("IP101 Free SocketStream", view.ChannelNumber, view.PortNo);
}

// --- receiving -----------------------------------------------------------------------------

bool TIec101Line::ReceiveBytes(uint8_t* Buffer, std::size_t Count, int Controller,
                               std::size_t& Received) {
  // True means all Count octets came. On a time-out the result is false but Received keeps the
  // number read, so a caller can use a short answer; after a failure or a close by the peer it is
  // 0.
  Received = 0;
  // Controllers are numbered from 1, and the check protects the array index below. A request for
  // no octets succeeds even with a number out of range.
  if (Count == 0 || Controller < 1 || Controller > cIecControllerCount) return Count == 0;
  const TLineNames view = Names();
  const bool road104 = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return ch.Controllers[static_cast<std::size_t>(Controller)].IecProtocol == cIecProtocol104;
  });
  if (road104) return false;
  TIecLine* line = Line101(view);
  if (!line) return false;
  const TIecLine::TReadEnd end = line->Read(Buffer, Count, Received);
  if (end == TIecLine::cReadFailed || end == TIecLine::cReadPeerClosed) {
    if (end == TIecLine::cReadFailed) {
      FTrace("IP101 Socket error", view.ChannelNumber, line->LastError());
    }
    // This closes only a connected TCP client; the serial port is left as it is.
    Close101();
    Received = 0;
    return false;
  }
  return end == TIecLine::cReadComplete;
}

// The pointer is borrowed, not owned. The read time-out is set on each lookup, so every read
// through the client runs with the 101 value.
TIecLine* TIec101Line::Line101(const TLineNames& Names) {
  if (!IsTcp(Names.LinkType)) return &FSerial;
  if (!Connected()) return nullptr;
  FClient->SetReadTimeout(FParams.IecStreamTimeout101);
  return FClient.get();
}

void TIec101Line::PollLineEvents(int /*Controller*/) {
  // Lines with RTS control are left out here; SendSerial polls their events after its write.
  if (!FSerial.IsOpen() || Names().RtsControl) return;
  const TIecSerialPort::TLineEvents events = FSerial.PollEvents();
  if (events.Break) ClearLineBreak();
  if (events.LineError) ReportLineErrors();
  // The flag is only raised here, never cleared.
  if (events.Received) FState.DataArrived = true;
}

void TIec101Line::ClearLineBreak() {
  if (!FSerial.IsOpen()) return;
  FSerial.ClearBreak();
  // Polls once more and drops the result, then purges both directions, so octets from around the
  // break are not taken for a frame.
  FSerial.PollEvents();
  FSerial.Purge(true, true);
}

void TIec101Line::ReportLineErrors() {
  if (!FSerial.IsOpen()) return;
  FSerial.PollEvents();
  FSerial.Purge(true, true);
}

}  // namespace qor
