/*
 * Opens, closes and reopens the line of one channel and drives its thread from start to end.
 * Execute calls OpenLink, which takes one of three roads by link type and record 1's settings (104
 * client, 101 client or serial port), then enters AcquisitionLoop. Channel data sits in the shared
 * tables and is reached through WithChannel under their lock, while FState and FPoll belong to the
 * thread and have no lock. Waits go through Pause or PauseExact, which watch the stop event. Calls
 * meant for the main thread are posted to it as copies.
 */
#include "comm/iec_master.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "comm/iec_master_internal.h"

namespace qor {

// One mark for all channels of the process. The function-local static is built on first use, so it
// does not depend on the order in which source files are initialised.
std::atomic<bool>& IecReopeningMark() {
  static std::atomic<bool> mark{false};
  return mark;
}

namespace {

// The count starts at 0, so a poll on the descriptor stays quiet until Stop writes to it.
int CreateStopFd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw std::runtime_error("cannot create the IEC master's stop event");
  return fd;
}

}  // namespace

// Members are built in the order the class declares them, not the order of this list: FStopFd,
// FState and FPoll come before the layers that receive them. The lambdas hold this, so the layers
// must not outlive the object.
comm_IEC_acq::comm_IEC_acq(TIecTables& Tables, int Channel, const TIecLinkParams& Params,
                           TRTUParamImage& Image)
    : TThread("comm_IEC_acq", sizeof(comm_IEC_acq)),
      FTables(Tables),
      FImage(Image),
      FParams(Params),
      FChannel(Channel),
      FStopFd(CreateStopFd()),
      FRequests(
          Tables, Channel, Image, FPoll, FState, [this] { return Connected101(); },
          [this](uint32_t Ms) { return Pause(Ms); }),
      FAnswers(Tables, Channel, Image, FPoll, FState, [this] { RunCommonArrived(); }),
      FSerial(FStopFd),
      FLine101(
          Tables, Channel, FParams, FState, FSerial, FClient101,
          [this](const std::string& Text, int ChannelNumber, int Value) {
            Trace(Text, ChannelNumber, Value);
          },
          [this](uint32_t Ms) { return Pause(Ms); },
          [this](uint32_t Ms) { return PauseExact(Ms); }),
      FSession(
          Tables, Channel, FParams, FState, FClient104,
          [this](const std::string& Text, int ChannelNumber, int Value) {
            Trace(Text, ChannelNumber, Value);
          },
          [this](uint32_t Ms) { return Pause(Ms); },
          [this](const uint8_t* Asdu, std::size_t Count) {
            FAnswers.ProcessAsdu(8, Asdu, Count, 1);
            if (FOnAsdu) FOnAsdu(Asdu, Count, 1);
          }) {
  // Checked before the first table access, because WithChannel indexes Channels with FChannel. The
  // destructor does not run when a constructor throws, so the descriptor is closed by hand here.
  if (Channel < 1 || Channel > cIecChannelCount) {
    ::close(FStopFd);
    throw std::out_of_range("IEC channel out of range");
  }
  // A group of 0 falls back to the channel's own number: channel 3 without a group gets group 3.
  FLineGroup = WithChannel(
      [&](TIecChannel& ch, TIecTableData&) { return ch.LineGroup ? ch.LineGroup : Channel; });
  if (TMainThreadService* service = MainThread()) FMainLink = service->Link();
}

// The order matters: the thread is joined before the line objects go, since it uses them without a
// lock, and the stop descriptor is closed last because the serial port and both clients were given
// it.
comm_IEC_acq::~comm_IEC_acq() {
  Stop();
  TerminateAndWait();
  FSerial.Close();
  FClient104.reset();
  FClient101.reset();
  ::close(FStopFd);
}

// Passes in three cases: the thread has not started, it has finished, or the caller is that thread
// itself.
void comm_IEC_acq::CheckStateReachable() const {
  if (!Started() || Finished() || ThreadId() == static_cast<int>(::gettid())) return;
  throw std::logic_error("the IEC master's state is reached while its thread runs");
}

void comm_IEC_acq::Stop() {
  // The flag goes up before the event is written, so a wait woken by the event finds Terminated()
  // already true. PauseExact polls the event without reading it, so it stays signalled and later
  // pauses end at once too.
  Terminate();
  const eventfd_t one = 1;
  ::eventfd_write(FStopFd, one);
}

void comm_IEC_acq::SetTraceSink(TTraceSink Sink) {
  std::lock_guard lock(FTraceMutex);
  FTraceSink = std::move(Sink);
}

void comm_IEC_acq::Trace(const std::string& Text, int ChannelNumber, int Value) {
  // The sink runs with the mutex held, so once SetTraceSink returns the old sink is no longer
  // running. For the same reason a sink must not call Trace or SetTraceSink: the mutex is not
  // recursive.
  std::lock_guard lock(FTraceMutex);
  if (FTraceSink) FTraceSink(Text, ChannelNumber, Value);
}

// Copies the fields in one table access, so the caller can pause, connect or trace afterwards
// without holding the lock. The copy does not follow later changes, which is why CloseLink takes a
// second one after its pauses.
comm_IEC_acq::TChannelView comm_IEC_acq::View() {
  return WithChannel([](TIecChannel& ch, TIecTableData&) {
    TChannelView view;
    view.ChannelNumber = ch.ChannelNumber;
    view.LinkType = ch.LinkType;
    view.PortNo = ch.PortNo;
    // OpenSerial indexes the baud rate and time-out tables with this code, so a value outside
    // 1..cIecBaudCodeCount becomes 1.
    view.BaudCode = ch.BaudCode >= 1 && ch.BaudCode <= cIecBaudCodeCount ? ch.BaudCode : 1;
    view.ParityCode = ch.ParityCode;
    view.RtsControl = ch.RtsControl;
    // Capped so that loops over 1..ControllerCount stay inside the controller records and FPoll.
    view.ControllerCount = std::min<uint8_t>(ch.ControllerCount, cIecControllerCount);
    view.Suspended = ch.Suspended;
    view.CommDelay = ch.CommDelay;
    view.Rec1Enabled = ch.Controllers[1].ControllerEnabled != 0;
    view.Rec1Protocol = ch.Controllers[1].IecProtocol;
    view.RemoteAddress = ch.RemoteAddress;
    view.DevicePath = ch.DevicePath;
    return view;
  });
}

uint16_t comm_IEC_acq::ProtocolOf(int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return cIecProtocol101;
  return WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return ch.Controllers[static_cast<std::size_t>(Controller)].IecProtocol;
  });
}

// Waits up to Ms without scaling and returns false when stopped. The deadline is fixed at entry,
// so a signal does not lengthen the wait: 200 ms interrupted after 150 goes on for about 50.
bool comm_IEC_acq::PauseExact(uint32_t Ms) {
  pollfd fd = {FStopFd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // A deadline already reached still polls once with time-out 0, so PauseExact(0) is a plain
    // test for a stop.
    const int n = ::poll(&fd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n > 0) return false;
    if (n < 0 && errno == EINTR) continue;
    return !Terminated();
  }
}

bool comm_IEC_acq::Pause(uint32_t Ms) {
  // With a scale of 0.1, Pause(300) waits 30 ms, and Pause(1) rounds to 0 and just tests the stop
  // event.
  return PauseExact(static_cast<uint32_t>(std::lround(Ms * FParams.WaitScale)));
}

TMainThreadLink* comm_IEC_acq::MainLink() {
  // A started thread holds the link it was started with; before that, the one at creation.
  return Started() ? &MainThreadLink() : FMainLink.get();
}

void comm_IEC_acq::RunCommonArrived() {
  TMainThreadLink* link = MainLink();
  if (!link || !FOnCommonArrived) return;
  // The flag is shared because a stop can end the wait below while the posted hook has yet to run.
  // The hook then writes to a flag that still exists, not to a dead stack variable.
  auto done = std::make_shared<std::atomic<bool>>(false);
  link->Post([hook = FOnCommonArrived, done] {
    hook();
    *done = true;
  });
  // Waits for the hook as a synchronised call would, but a stop ends the wait.
  while (!*done && Pause(1)) {
  }
}

void comm_IEC_acq::PostInfo(const std::string& Text) {
  TMainThreadLink* link = MainLink();
  if (!link || !FOnInfo) return;
  // Does not wait for the handler. Handler and text travel as copies, so the posted call needs
  // nothing from this object.
  link->Post([handler = FOnInfo, Text] { handler(Text); });
}

std::string comm_IEC_acq::SerialDevicePath(const TIecChannel& Channel) {
  // The channel's own device wins whatever PortNo says. Otherwise port 3 gives /dev/ttyS2, and the
  // empty result for a port out of range makes OpenSerial count the attempt as failed.
  if (!Channel.DevicePath.empty()) return Channel.DevicePath;
  if (Channel.PortNo < 1 || Channel.PortNo > cIecChannelCount) return {};
  return "/dev/ttyS" + std::to_string(Channel.PortNo - 1);
}

int comm_IEC_acq::FirstEnabledController() {
  return WithChannel([](TIecChannel& ch, TIecTableData&) {
    for (int c = 1; c <= cIecControllerCount; ++c) {
      if (ch.Controllers[static_cast<std::size_t>(c)].ControllerEnabled) return c;
    }
    // 0 stands for no enabled controller; Open104Client tests for it before using the value as an
    // index.
    return 0;
  });
}

// Gives the thread its own copy of the addresses, so frames can be built without the table's lock.
// Lengths are capped at 3 because the octet arrays hold three.
void comm_IEC_acq::CopyAddresses(int Controller, const TIecController& Record) {
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  poll.LinkAddr = Record.LinkAddr;
  poll.LinkAddrLength = std::min<uint8_t>(Record.LinkAddrLength, 3);
  poll.CommonAddrLength =
      std::min<uint8_t>(static_cast<uint8_t>(Record.CommonAddrLength & 0xFF), 3);
  poll.ObjectAddrLength = std::min<uint8_t>(Record.ObjectAddrLength, 3);
  for (std::size_t i = 0; i < 3; ++i) {
    // Low octet first: link address 0x0105 becomes 05, 01, 00. The cast to unsigned keeps the
    // shift free of sign extension.
    poll.LinkAddrOctets[i] =
        static_cast<uint8_t>(static_cast<uint32_t>(Record.LinkAddr) >> (8 * i));
    poll.CommonAddrOctets[i] =
        static_cast<uint8_t>(static_cast<uint32_t>(Record.CommonAddr) >> (8 * i));
  }
}

void comm_IEC_acq::StampControllers() {
  const TIecLocalClock clock = IecLocalClock();
  const int count = View().ControllerCount;
  for (int c = 1; c <= count; ++c) {
    FPoll[static_cast<std::size_t>(c)].DateStamp = {
        static_cast<uint8_t>(clock.Hour), static_cast<uint8_t>(clock.Day),
        static_cast<uint8_t>(clock.Month), static_cast<uint8_t>(clock.Year % 100)};
  }
}

void comm_IEC_acq::StartChannel(bool /*WithStatus*/) {
  const int count = View().ControllerCount;
  for (int c = 1; c <= count; ++c) {
    TControllerPollState& poll = FPoll[static_cast<std::size_t>(c)];
    // Sends the controller through BuildStartupStep from its first step.
    poll.LinkResetNeeded = true;
    poll.NextStep = 0;
    poll.Fcb = false;
    poll.AnswerOk = true;
    // On a 104 link the start-up enters at step 7, which sends the clock only after an
    // acknowledgement. Nothing has been sent by then, so the flag has to begin as true.
    poll.AckReceived = true;
    poll.LinkStatusReceived = true;
    poll.PollReady = true;
    poll.NoAnswerCount = 0;
  }
  WithChannel([&](TIecChannel& ch, TIecTableData& data) {
    data.LinkSeconds[static_cast<std::size_t>(FChannel)] = 0;
    ch.DataTransferStarted = 0;
  });
  FSession.ResetFlags();
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    for (int c = 1; c <= count; ++c) {
      TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
      CopyAddresses(c, rec);
      TControllerPollState& poll = FPoll[static_cast<std::size_t>(c)];
      poll.FirstPass = true;
      // A reopening keeps the states the controllers had. That is why FState.Reopening is cleared
      // only further down, after this loop.
      if (!FState.Reopening) rec.ControllerState = cIecStateUnknown;
      poll.InterrogationDue = false;
      poll.InterrogationPending = false;
      poll.InterrogationRunning = false;
      poll.LinkLost = false;
    }
    // Intervals of 1 to 60 are multiplied by 60 with 2 added, larger ones are taken as they are: 0
    // gives 10, 5 gives 302, 60 gives 3602, 90 gives 90.
    if (ch.DialInterval == 0) {
      ch.ClockCountdown = 10;
    } else if (ch.DialInterval <= 60) {
      ch.ClockCountdown = ch.DialInterval * 60 + 2;
    } else {
      ch.ClockCountdown = ch.DialInterval;
    }
  });
  // Drops whatever transfer the thread had taken, so no block or read of the previous link is
  // continued on the new one.
  FState.TransferBlock = 0;
  FState.TransferController = 0;
  FState.ReadKindTaken = 0;
  FState.Reopening = false;
  FState.LinkState = 0;
}

void comm_IEC_acq::OpenLink() {
  FChannelOpen = false;
  FOpenFailures = 0;
  FState.LinkState = 0;
  StampControllers();
  // A reopening goes on with the controller that was current before it.
  if (!FState.Reopening) FState.CurrentController = FirstEnabledController();
  const TChannelView view = View();
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    for (int c = 1; c <= view.ControllerCount; ++c) {
      CopyAddresses(c, ch.Controllers[static_cast<std::size_t>(c)]);
    }
  });
  FState.CotLength = 1;
  if (view.Rec1Enabled && view.LinkType == cIecLinkTcpClient &&
      view.Rec1Protocol == cIecProtocol104) {
    // BuildVariableHeader reads this length for every ASDU head, so it is set before the first
    // request can be built.
    FState.CotLength = 2;
    // Must come before the connection attempt: StartChannel sets the states to unknown, and a
    // failed Open104Client then marks them as having no connection. In reverse order that mark
    // would be lost.
    StartChannel(true);
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.ReconnectFailures = 0; });
    Open104Client();
    FChannelOpen = true;
    return;
  }
  if (IsTcp(view.LinkType)) {
    StartChannel(true);
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.ReconnectFailures = 0; });
    Open101Client();
    FChannelOpen = true;
    return;
  }
  // If this condition fails too, nothing is opened and FChannelOpen stays false.
  if (view.Rec1Protocol != cIecProtocol104 && view.PortNo <= cIecChannelCount) OpenSerial();
}

// Retries until the port opens and its settings can be read, or until a stop. StartChannel runs at
// the end of both successful roads, but not when the port cannot be opened the second time.
void comm_IEC_acq::OpenSerial() {
  FChannelOpen = true;
  const TChannelView view = View();
  const std::string path =
      WithChannel([](TIecChannel& ch, TIecTableData&) { return SerialDevicePath(ch); });
  for (;;) {
    // The pause comes before every attempt on a USB interface, the first included.
    if (FParams.UsbInterface && !Pause(5000)) return;
    std::string error = "no port";
    const bool opened = !path.empty() && FSerial.Open(TIecLineTarget{path, {}, 0, 0}, error);
    if (!opened) {
      Trace("Lower level channel to Failed, channel & port :", view.ChannelNumber, view.PortNo);
      WithChannel([](TIecChannel& ch, TIecTableData&) {
        for (int c = 1; c <= cIecControllerCount; ++c) {
          ch.Controllers[static_cast<std::size_t>(c)].ControllerState = cIecStateLineFailed;
        }
      });
    }
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.Alive = 0; });
    if (Terminated()) return;
    // An open port whose settings cannot be read counts as a failure as well: it is closed below
    // and tried again.
    if (opened && FSerial.ReadSettings()) {
      IecSerialOpenFailed() = 0;
      PostInfo("Port Open");
      break;
    }
    Pause(600);
    PostInfo("Failed To Open Port");
    IecSerialOpenFailed() = 1;
    FSerial.Close();
    if (Terminated()) return;
  }
  // View has already limited the code, so it is a valid index for the rates and the time-out
  // tables.
  const auto code = static_cast<std::size_t>(view.BaudCode);
  const auto& tables = FParams.SerialTimeoutTables;
  auto setTimeouts = [&] {
    FSerial.SetTimeouts(tables[cReadInterval][code], tables[cReadMultiplier][code],
                        tables[cReadConstant][code], tables[cWriteMultiplier][code],
                        tables[cWriteConstant][code]);
  };
  if (FParams.UsbInterface) {
    // The driver keeps its speed and parity; the line is made raw and the channel starts as on
    // any other port, so the loop has working time-outs and a started channel.
    FSerial.ApplyRawKeepingDriverSettings();
    setTimeouts();
    StartChannel(false);
    return;
  }
  FSerial.ApplyLineSettings(IecBaudRates[code], view.ParityCode);
  Pause(100);
  static constexpr uint8_t cStart[] = {'S', 't', 'a', 'r', 't', ' '};
  FSerial.WriteNoWait(cStart, sizeof cStart);
  // Leaves the octets time to go out before the port is closed, as the write did not wait for
  // them.
  Pause(10);
  FSerial.Close();
  std::string error;
  if (!FSerial.Open(TIecLineTarget{path, {}, 0, 0}, error)) {
    // Someone took the port in between: the loop sees a closed port and idles.
    Trace("Lower level channel to Failed, channel & port :", view.ChannelNumber, view.PortNo);
    WithChannel([](TIecChannel& ch, TIecTableData&) {
      for (int c = 1; c <= cIecControllerCount; ++c) {
        ch.Controllers[static_cast<std::size_t>(c)].ControllerState = cIecStateLineFailed;
      }
    });
    IecSerialOpenFailed() = 1;
    PostInfo("Failed To Open Port");
    return;
  }
  // The port was closed in between, so the line settings are applied to the new descriptor again.
  FSerial.ApplyLineSettings(IecBaudRates[code], view.ParityCode);
  setTimeouts();
  StartChannel(false);
}

void comm_IEC_acq::Open104Client() {
  FClient104 = std::make_unique<TIecTcpClient>("Client_to_104", FStopFd);
  // A new 104 connection counts its frames from 0 on both sides, and input left from the old one
  // must not be joined to the new stream.
  FState.SendSeq = 0;
  FState.ReceiveSeq = 0;
  FSession.ResetInput();
  WithChannel([&](TIecChannel& ch, TIecTableData& data) {
    data.LinkSeconds[static_cast<std::size_t>(FChannel)] = 0;
    ch.DataTransferStarted = 0;
  });
  const TChannelView view = View();
  if (!view.Rec1Enabled) return;
  const uint16_t port = view.PortNo ? view.PortNo : cIec104DefaultPort;
  std::string error;
  if (FClient104->Connect(view.RemoteAddress, port, FParams.ConnectTimeoutMs, error)) {
    Trace("104 Socket connected", view.ChannelNumber, view.PortNo);
    WithChannel([](TIecChannel& ch, TIecTableData&) { ch.ReconnectFailures = 0; });
    Pause(100);
    Pause(100);
    return;
  }
  Trace("104 Socket error (Channel - ErrorCode)", view.ChannelNumber, FClient104->LastError());
  Trace("104 Socket error #3 - " + error + " : ", view.ChannelNumber, view.PortNo);
  const int current = FState.CurrentController;
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    // Acts only if the current controller was online or unknown. Then every enabled controller in
    // one of these two states is marked, since all share the one connection.
    if (current < 1 || current > cIecControllerCount) return;
    const uint8_t state = ch.Controllers[static_cast<std::size_t>(current)].ControllerState;
    if (state != cIecStateOnline && state != cIecStateUnknown) return;
    for (int c = 1; c <= cIecControllerCount; ++c) {
      TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
      if (rec.ControllerEnabled &&
          (rec.ControllerState == cIecStateOnline || rec.ControllerState == cIecStateUnknown)) {
        rec.ControllerState = cIecStateNoConnection;
      }
    }
  });
}

void comm_IEC_acq::Open101Client() {
  FClient101 = std::make_unique<TIecTcpClient>("Client_to_101", FStopFd);
  const TChannelView view = View();
  std::string error;
  const TIecLineTarget target{{}, view.RemoteAddress, view.PortNo, FParams.ConnectTimeoutMs};
  // A failure leaves the client object in place, unconnected, and does not touch the controller
  // states.
  if (!FClient101->Open(target, error)) {
    Trace("IP101 Socket error", view.ChannelNumber, FClient101->LastError());
    Trace("IP101 Socket error #3 - " + error + " : ", view.ChannelNumber, view.PortNo);
    return;
  }
  Trace("IP101 Socket connected", view.ChannelNumber, view.PortNo);
  WithChannel([](TIecChannel& ch, TIecTableData&) { ch.ReconnectFailures = 0; });
  Pause(100);
  Pause(100);
}

void comm_IEC_acq::CloseLink() {
  const TChannelView view = View();
  if (FSerial.IsOpen()) {
    // Reads FChannelOpen, so the flag is cleared at the very end of this method.
    if (FChannelOpen) FSerial.Purge(true, true);
    Pause(100);
    FSerial.Close();
  }
  if (FClient101) {
    if (FClient101->Connected()) {
      FLine101.Close101();
      Pause(100);
    }
    FClient101.reset();
  }
  if (FClient104) {
    Trace("104 Close #5 : ", view.ChannelNumber, view.PortNo);
    FSession.SetStopping(true);
    // The length passed is 0; the array is there to give a valid pointer.
    const uint8_t empty[1] = {0};
    SendFrame(empty, 0, FState.CurrentController);
    Pause(300);
    if (FClient104->Connected()) {
      const TChannelView again = View();
      FClient104->Close();
      Trace("104 Socket disconnected", again.ChannelNumber, again.PortNo);
      Trace("104 Free SocketStream", again.ChannelNumber, again.PortNo);
      Pause(300);
    }
    FClient104.reset();
    FSession.SetStopping(false);
  }
  FChannelOpen = false;
}

// Returns true only if the line was closed and opened again. With IecOpenAttempts at 3, the first
// three calls just count and the fourth goes on.
bool comm_IEC_acq::ReopenLink() {
  const TChannelView view = View();
  if (TIecTables::IsNetworkLink(view.LinkType)) return false;
  if (IecReopeningMark()) return false;
  ++FOpenFailures;
  if (FOpenFailures <= FParams.IecOpenAttempts) return false;
  bool expected = false;
  // The test above can be passed by two channels at once; the exchange lets one of them through.
  // Each later return has to clear the mark, or no serial channel could reopen again.
  if (!IecReopeningMark().compare_exchange_strong(expected, true)) return false;
  FOpenFailures = 0;
  // One enabled controller in another state than no connection is enough to leave the line alone.
  // The failure count has been cleared by then, so counting starts over.
  const bool someoneAnswers = WithChannel([](TIecChannel& ch, TIecTableData&) {
    for (int c = 1; c <= cIecControllerCount; ++c) {
      const TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
      if (rec.ControllerEnabled && rec.ControllerState != cIecStateNoConnection) return true;
    }
    return false;
  });
  if (someoneAnswers) {
    IecReopeningMark() = false;
    return false;
  }
  PauseExact(FParams.IecOpenPauseMs);
  CloseLink();
  Pause(200);
  // Set before OpenLink, which then keeps the current controller and the controller states.
  // StartChannel clears it.
  FState.Reopening = true;
  OpenLink();
  IecReopeningMark() = false;
  // The pause differs by port: port 4 waits 4 * 3 + 200 = 212 ms before scaling.
  Pause(static_cast<uint32_t>(view.PortNo) * 3 + 200);
  return true;
}

void comm_IEC_acq::TakeWriteRequest() {
  const int record = FTables.TakeWriteRequest(FChannel);
  if (record == 0) return;
  FState.TransferController = record;
  // The block field holds the number of the next word to send, counted from 1. With NextStep at 0,
  // the first call of BuildWriteStep steps to 1 and builds a block at once.
  FState.TransferBlock = 1;
  FPoll[static_cast<std::size_t>(record)].NextStep = 0;
  FRequests.ResetModuleTransfer();
}

void comm_IEC_acq::TakeReadRequest() {
  uint16_t kind = 0;
  bool blockCleared = false;
  const int record = FTables.TakeReadRequest(FChannel, kind, blockCleared);
  if (record == 0) return;
  // Whatever time-out runs: a write that did not end must not send its stale block in place
  // of the read's interrogation.
  FState.TransferBlock = 0;
  // BuildNextRequest serves the transfer when this controller's turn comes, and clears the kind
  // once the interrogation is built.
  FState.TransferController = record;
  FState.ReadKindTaken = kind;
  // The table cleared the receive buffer of a configuration read; its marks start afresh too.
  const bool configRead = WithChannel(
      [](TIecChannel& ch, TIecTableData&) { return ch.TransferState == cIecTransferPosted; });
  FAnswers.StartRead(kind, configRead);
}

// An exception ends the thread but not the process: its text goes to the end handler, and after a
// plain stop that text is empty. A second exception while closing is dropped, so the handler is
// still posted.
void comm_IEC_acq::Execute() {
  std::string error;
  try {
    FOpenFailures = 0;
    FState.RestartRequested = false;
    OpenLink();
    AcquisitionLoop();
  } catch (const std::exception& e) {
    error = e.what();
    try {
      CloseLink();
    } catch (...) {
    }
  }
  if (TMainThreadLink* link = MainLink(); link && FOnEnd) {
    link->Post([handler = FOnEnd, channel = FChannel, error] { handler(channel, error); });
  }
}

}  // namespace qor
