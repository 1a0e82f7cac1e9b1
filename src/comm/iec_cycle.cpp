// The station cycle of the IEC master: one pass per request, the TCP supervision, the mailbox
// pickup and the bookkeeping of controllers that answer or do not.

#include <algorithm>
#include <array>
#include <string>

#include "comm/iec_master.h"
#include "comm/iec_master_internal.h"

namespace qor {

namespace {

// Consecutive misses before a controller on a link that is not TCP is marked as without
// connection; on TCP the first miss is enough.
constexpr uint8_t cNoAnswerLimit = 3;
constexpr int cInterrogationPatience = 200;
constexpr uint8_t cStepReset = 25;
constexpr uint8_t cStepInterrogation = 11;
constexpr uint8_t cStepClockThenInterrogation = 6;
// Partner channels of a line group are looked for among channels 1 to 20 only.
constexpr int cLineGroupChannels = 20;

}  // namespace

void comm_IEC_acq::SetAlive(uint8_t Value) {
  WithChannel([&](TIecChannel& ch, TIecTableData&) { ch.Alive = Value; });
}

void comm_IEC_acq::AcquisitionLoop() {
  while (CyclePass()) {
  }
}

// Runs at most one step of LinkState. A 101 poll goes 2 (send), 3 (receive), 5 (advance), 6
// (pre-poll checks) and back to 2; a 104 poll skips 3. It returns false only after termination; a
// closed channel or a failed reconnection still returns true, so the loop goes on.
bool comm_IEC_acq::CyclePass() {
  if (FLoopEnded) return false;
  if (!FEntered) {
    FEntered = true;
    if (FChannelOpen && !IsTcp(View().LinkType) && FSerial.IsOpen()) {
      // The second purge drops octets that arrived during the pause, so the first answer read is
      // not an old one.
      FSerial.Purge(true, true);
      Pause(1000);
      FSerial.Purge(true, true);
    }
    if (!FChannelOpen) {
      // A record's default state 0 means online, so on a channel that did not open all 32 records
      // must be set to unknown.
      WithChannel([](TIecChannel& ch, TIecTableData&) {
        for (int c = 1; c <= cIecControllerCount; ++c) {
          ch.Controllers[static_cast<std::size_t>(c)].ControllerState = cIecStateUnknown;
        }
      });
    }
  }
  SetAlive(0);
  if (Terminated()) {
    CloseChannel();
    // A further call returns at the top and does not close the channel a second time.
    FLoopEnded = true;
    return false;
  }
  const TChannelView view = View();
  const bool tcp = IsTcp(view.LinkType);
  if (!tcp && view.Rec1Protocol != cIecProtocol104 && !FSerial.IsOpen() && FChannelOpen) {
    Pause(1500);
    return true;
  }
  if (!FChannelOpen) {
    // Two halves, so that a false from the first Pause skips the second.
    if (Pause(5000)) Pause(5000);
    return true;
  }
  if (FState.RestartRequested) {
    FState.LinkState = 0;
    FState.RestartRequested = false;
  }
  bool skipToState = false;
  if (!SuperviseTcp(view, skipToState)) return true;
  const int current = FState.CurrentController;
  if (!skipToState) {
    FLine101.PollLineEvents(current);
    // This runs before the switch: a reset or interrogation scheduled here sets LinkState to 2 and
    // is polled in this same pass. A 101 controller is checked only in state 6, between two polls,
    // so an exchange under way is not disturbed.
    if (FState.LinkState == 6 || ProtocolOf(current) == cIecProtocol104) PrePollChecks(current);
  }
  switch (FState.LinkState) {
    case 0:
      Pause(100);
      FState.LinkState = 2;
      break;
    case 2:
      StepPoll(current);
      break;
    case 3:
      ReceiveAnswer();
      break;
    case 5:
      StepAdvance(current);
      break;
    case 6:
      FState.LinkState = FState.CurrentController != 0 ? 2 : 106;
      break;
    case 106:
      Pause(5000);
      Trace("Test - No valid controllers ", view.ChannelNumber, view.PortNo);
      FState.LinkState = 5;
      break;
    default:
      FState.LinkState = 0;
      break;
  }
  return true;
}

// False ends the pass. True lets it go on, and SkipToState then says that a reconnection was just
// tried, so line events and pre-poll checks are left out of this pass. The 104 road gives up after
// repeated failures; the 101 road keeps trying.
bool comm_IEC_acq::SuperviseTcp(const TChannelView& View, bool& SkipToState) {
  SkipToState = false;
  if (View.LinkType != cIecLinkTcpClient) return true;
  const uint16_t failures =
      WithChannel([](TIecChannel& ch, TIecTableData&) { return ch.ReconnectFailures; });
  // Every step clears the watchdog, so a reconnection wait never looks like a hung thread.
  const auto waitSteps = [&] {
    // The wait grows with the failures: 10 steps at 0 failures, 12 at 2.
    for (uint32_t i = 0; i < failures + 10u; ++i) {
      if (!Pause(FParams.IecRetryPauseSteps * 100)) return false;
      SetAlive(0);
    }
    return true;
  };
  const bool road104 = ProtocolOf(FState.CurrentController) == cIecProtocol104 &&
                       View.Rec1Enabled && FState.CurrentController == 1;
  if (road104) {
    if (Connected104()) return true;
    // A new connection starts the state machine over; the switch in this pass then runs state 0.
    FState.LinkState = 0;
    SetAlive(0);
    if (!waitSteps()) return false;
    // The count was read before this attempt: with 0, 1 and 2 the link is reopened, and with 3 the
    // channel gives up after its 13 wait steps.
    if (failures >= 3) {
      WithChannel([](TIecChannel& ch, TIecTableData&) { ch.GivenUp = 1; });
      Stop();
      return false;
    }
    // In IEC 104 data transfer has to be started anew on each connection, so the mark from the old
    // one must not survive.
    WithChannel([&](TIecChannel& ch, TIecTableData& data) {
      ++ch.ReconnectFailures;
      data.LinkSeconds[static_cast<std::size_t>(FChannel)] = 0;
      ch.DataTransferStarted = 0;
    });
    FState.Reopening = true;
    StartChannel(false);
    // Termination may have come meanwhile; then no new client is opened.
    if (!Terminated()) {
      Trace("104 Open #1 : ", View.ChannelNumber, View.PortNo);
      FClient104.reset();
      Open104Client();
    }
    Pause(100);
    SkipToState = true;
    return true;
  }
  if (Connected101()) return true;
  SetAlive(0);
  if (!waitSteps()) return false;
  // Capped at 3, so this road waits at most 13 steps and never reaches a give-up.
  WithChannel([](TIecChannel& ch, TIecTableData&) {
    if (ch.ReconnectFailures < 3) ++ch.ReconnectFailures;
  });
  ControllerNoAnswer();
  Open101Client();
  if (!Connected101()) {
    Pause(1000);
  } else {
    FState.Reopening = true;
    StartChannel(false);
  }
  Pause(100);
  SkipToState = true;
  return true;
}

// Schedules at most one thing, in this order: reset command, due interrogation, mailbox request.
// While LinkResetNeeded stands nothing is checked, so a step already scheduled is not overwritten.
// True means a step was scheduled.
bool comm_IEC_acq::PrePollChecks(int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return false;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  if (poll.LinkResetNeeded) return false;
  struct TRecord {
    uint8_t Reset;
    uint8_t State;
    bool ClockSync;
    bool Posted;
  };
  // The fields are copied out under the lock because the code below pauses, which is not allowed
  // while holding it.
  const TRecord rec = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    const TIecController& r = ch.Controllers[static_cast<std::size_t>(Controller)];
    return TRecord{r.ResetCommand, r.ControllerState, r.ClockSync != 0, ch.RequestPosted != 0};
  });
  // Codes 1 to 5 are those the setup transfer's RequestReset accepts; 6 to 99 are ignored here.
  if ((rec.Reset >= 1 && rec.Reset <= 5) || rec.Reset >= 100) {
    poll.NextStep = cStepReset;
    poll.LinkResetNeeded = true;
    FState.LinkState = 2;
    return true;
  }
  if (rec.State == cIecStateOnline) {
    if (poll.InterrogationPending) {
      Pause(50);
      // Counts only passes with the controller online. The 201st makes the interrogation due, and
      // the check below acts on it in the same pass.
      if (++poll.InterrogationWait > cInterrogationPatience) {
        poll.InterrogationDue = true;
        poll.InterrogationPending = false;
        poll.InterrogationWait = 0;
      }
    } else {
      poll.InterrogationWait = 0;
    }
  }
  if (poll.InterrogationDue) {
    poll.InterrogationDue = false;
    poll.NextStep = rec.ClockSync ? cStepClockThenInterrogation : cStepInterrogation;
    poll.LinkResetNeeded = true;
    FState.LinkState = 2;
    return true;
  }
  if (rec.Posted) {
    // The write is tried before the read.
    TakeWriteRequest();
    TakeReadRequest();
  }
  return false;
}

void comm_IEC_acq::StepPoll(int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) {
    FState.LinkState = 5;
    return;
  }
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  const auto stateOf = [&] {
    return WithChannel([&](TIecChannel& ch, TIecTableData&) {
      return ch.Controllers[static_cast<std::size_t>(Controller)].ControllerState;
    });
  };
  bool rebuild = false;
  if (stateOf() == cIecStateNoConnection) {
    ++poll.RetryCount;
    rebuild = poll.RetryCount > 1;
  } else {
    poll.RetryCount = 0;
  }
  // After a missing or bad answer AnswerOk is false and PendingLength still set, so the same frame
  // is sent again. For a controller without connection that holds for one poll: RetryCount 1
  // repeats the frame, and from 2 on each poll asks for a new request.
  if (poll.AnswerOk || poll.PendingLength == 0 || rebuild) {
    if (!View().Suspended) poll.PendingLength = FRequests.BuildNextRequest(Controller);
  }
  const bool road104 = ProtocolOf(Controller) == cIecProtocol104;
  if (poll.PendingLength > 0) {
    SendFrame(poll.SendBuffer.data(), static_cast<std::size_t>(poll.PendingLength), Controller);
  } else if (road104) {
    // The 104 session is called even with nothing to send, with length 0.
    Pause(10);
    poll.SendBuffer[0] = 0;
    SendFrame(poll.SendBuffer.data(), 0, Controller);
  }
  if (!road104) {
    FState.LinkState = 3;
    return;
  }
  FState.LinkState = 5;
  Pause(10);
  // 104 has no receive step here; the state left in the record after SendFrame tells how the
  // exchange went.
  const uint8_t state = stateOf();
  if (state == cIecStateConnectionLost) {
    ControllerNoAnswer();
  } else if (state == cIecStateDataTransfer || state == cIecStateDataTransferFirst) {
    ControllerAnswered();
  }
  // Makes the next 104 poll ask for a new request instead of repeating this one.
  poll.AnswerOk = true;
}

void comm_IEC_acq::StepAdvance(int Controller) {
  const TChannelView view = View();
  if (view.CommDelay > 0) Pause(view.CommDelay);
  const bool valid = Controller >= 1 && Controller <= cIecControllerCount &&
                     FPoll[static_cast<std::size_t>(Controller)].AnswerOk;
  if (!IsTcp(view.LinkType) && FSerial.IsOpen() && ProtocolOf(Controller) != cIecProtocol104) {
    // After a failed exchange the rest of a late answer may still arrive; purging again after the
    // pause keeps it from being read as the next controller's answer.
    if (!valid) {
      FSerial.Purge(true, true);
      Pause(1000);
      FSerial.Purge(true, true);
      Pause(16);
    } else {
      FSerial.Purge(true, true);
    }
  }
  // While a 101 module transfer runs, the cycle stays on its controller. Tick counts
  // RequestTimeout down, so a stalled transfer releases the cycle when it reaches 0.
  const bool transferHere = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return ch.RequestTimeout > 0 && Controller == FState.TransferController &&
           ch.Controllers[1].IecProtocol != cIecProtocol104;
  });
  if (!transferHere) FState.CurrentController = FRequests.NextController(Controller);
  FState.LinkState = 6;
}

// Hands the line to the first other channel of the same group. Both Suspended marks change under
// one lock, so no other thread sees the change half made. Without a partner nothing changes.
void comm_IEC_acq::LineGroupSwitchOver() {
  WithChannel([&](TIecChannel& own, TIecTableData& data) {
    for (int c = 1; c <= cLineGroupChannels; ++c) {
      if (c == FChannel) continue;
      TIecChannel& other = data.Channels[static_cast<std::size_t>(c)];
      // LineGroup 0 stands for the channel's own number: channel 3 with 0 and channel 5 with 3 are
      // both in group 3.
      const int group = other.LineGroup ? other.LineGroup : c;
      if (group != FLineGroup) continue;
      other.Suspended = 0;
      own.Suspended = 1;
      return;
    }
  });
}

// Counts a miss for the current controller and, once there are enough, marks it as without
// connection. On a 104 client link each call also tries the line group's partner.
void comm_IEC_acq::ControllerNoAnswer() {
  const int c = FState.CurrentController;
  if (c < 1 || c > cIecControllerCount) return;
  const TChannelView view = View();
  const uint16_t protocol = ProtocolOf(c);
  const bool tcp = IsTcp(view.LinkType);
  if (!tcp && FSerial.IsOpen() && protocol != cIecProtocol104) {
    FSerial.PollEvents();
    FSerial.Purge(true, true);
    Pause(100);
  }
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(c)];
  if (poll.NoAnswerCount < 254) ++poll.NoAnswerCount;
  if (!tcp) {
    if (poll.NoAnswerCount < cNoAnswerLimit) return;
  } else if (protocol == cIecProtocol104 && view.LinkType == cIecLinkTcpClient) {
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.DataTransferStarted = 0; });
    LineGroupSwitchOver();
  }
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
    if (rec.ControllerState != cIecStateNoConnection) rec.ControllerState = cIecStateNoConnection;
  });
  poll.LinkLost = true;
}

void comm_IEC_acq::ControllerAnswered() {
  const int c = FState.CurrentController;
  if (c < 1 || c > cIecControllerCount) return;
  // Only misses in a row count: two misses, an answer and two more misses leave a serial
  // controller online.
  FPoll[static_cast<std::size_t>(c)].NoAnswerCount = 0;
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
    if (rec.ControllerState != cIecStateOnline) rec.ControllerState = cIecStateOnline;
  });
}

void comm_IEC_acq::CloseChannel() {
  const TChannelView view = View();
  if (FSerial.IsOpen() || IsTcp(view.LinkType)) CloseLink();
  Trace("IEC terminated, channel & port :", view.ChannelNumber, view.PortNo);
  IecSerialOpenFailed() = 0;
}

// --- state 3 -------------------------------------------------------------------------------

void comm_IEC_acq::ReceiveFailed(std::atomic<uint64_t>& Counter) {
  ++Counter;
  ControllerNoAnswer();
  FState.LinkState = 5;
}

// Reads one FT1.2 frame piece by piece: the reader names the octets it still needs and judges what
// came, until the frame is complete or has failed. Each failure kind has its own counter.
void comm_IEC_acq::ReceiveAnswer() {
  const int c = FState.CurrentController;
  // Set first, so that every return below leads on to the advance step.
  FState.LinkState = 5;
  if (c < 1 || c > cIecControllerCount) return;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(c)];
  Pause(8);
  // Empties the previous answer, so that a failed read does not leave it in place.
  FAnswers.LoadAnswer(nullptr, 0);
  poll.AnswerOk = false;
  TFt12Reader reader(poll.LinkAddrLength);
  std::array<uint8_t, TFt12Reader::cCapacity> stage{};
  TFt12Status status = TFt12Status::cIncomplete;
  while (status == TFt12Status::cIncomplete) {
    std::size_t got = 0;
    FLine101.ReceiveBytes(stage.data(), reader.Needed(), c, got);
    status = reader.Take(stage.data(), got);
  }
  switch (status) {
    case TFt12Status::cComplete:
      break;
    case TFt12Status::cNoOctet:
      return ReceiveFailed(FAnswers.Counters().NoAnswer);
    case TFt12Status::cFromPrimary:
      return ReceiveFailed(FAnswers.Counters().FromPrimary);
    case TFt12Status::cLengthMismatch:
      return ReceiveFailed(FAnswers.Counters().LengthMismatch);
    case TFt12Status::cBadStart:
      ++FAnswers.Counters().BadStart;
      ControllerNoAnswer();
      Pause(10);
      // With a wrong start octet the frame's end is unknown, so everything received is dropped to
      // find the next start.
      if (FSerial.IsOpen()) FSerial.Purge(true, true);
      return;
    default:
      return ReceiveFailed(FAnswers.Counters().Short);
  }
  FAnswers.LoadAnswer(reader.Data(), reader.Size());
  poll.AnswerOk = FAnswers.CheckSecondaryFrame(c);
  if (poll.AnswerOk) {
    ControllerAnswered();
  } else {
    ControllerNoAnswer();
  }
}

// --- sending -------------------------------------------------------------------------------

void comm_IEC_acq::SendFrame(const uint8_t* Buffer, std::size_t Length, int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return;
  const TChannelView view = View();
  const uint16_t protocol = ProtocolOf(Controller);
  // Branches off before the termination check and the FramesSent count, which therefore apply here
  // only to the other protocols.
  if (protocol == cIecProtocol104) {
    FSession.SendFrame104(Buffer, Length, Controller);
    return;
  }
  if (Terminated()) return;
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    ch.Controllers[static_cast<std::size_t>(Controller)].FramesSent += 1;
  });
  if (IsTcp(view.LinkType)) {
    FLine101.SendTcp(Buffer, Length);
    return;
  }
  FLine101.SendSerial(Buffer, Length, view.RtsControl != 0, view.CommDelay, protocol);
}

}  // namespace qor
