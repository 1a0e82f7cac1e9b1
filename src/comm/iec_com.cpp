#include "comm/iec_com.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qor {

namespace {

// Every look-up of the setup transfer uses this number; the launcher's table holds no other.
constexpr uint16_t cSetupController = 1;

}  // namespace

TIecCom::TIecCom(TIecTables& Tables) : FTables(Tables) {
  Reset();
}

void TIecCom::SetReceiving(bool On) {
  FReceiving = On;
  if (On) FSending = false;
}

void TIecCom::SetSending(bool On) {
  FSending = On;
  if (On) FReceiving = false;
}

void TIecCom::Reset() {
  State = 0;
  ControllerNumber = 1;
  ReadKind = 0;
  FReceiving = false;
  FSending = false;
  Length = 0;
  TimedOut = false;
  SetTimeouts(30000, 500);
}

void TIecCom::SetTimeouts(int32_t TotalMs, int32_t PollIntervalMs) {
  TimeoutMs = TotalMs;
  PollMs = std::max<int32_t>(PollIntervalMs, 1);
  TimeoutTicks = TimeoutMs / PollMs;
  PollsPerSecond = 1000.0f / static_cast<float>(PollMs);
  History.fill(-1);
  HistoryIndex = 0;
  LastPosition = 0;
  Rate = 0;
}

void TIecCom::Changed() {
  if (OnChange) OnChange(this);
}

void TIecCom::StartRead(int32_t Kind) {
  Reset();
  SetReceiving(true);
  ReadKind = Kind;
  FTables.PostReadRequest(cSetupController, static_cast<uint8_t>(Kind));
}

void TIecCom::StartErrorInfoRead() {
  Reset();
  SetReceiving(true);
  ReadKind = cIecReadErrorInfo;
  State = cErrorInfoStarting;
  // The editor clears Receiving here for devices that keep no error information.
  Changed();
  if (FReceiving) FTables.PostReadRequest(cSetupController, cIecReadErrorInfo);
}

void TIecCom::StartWrite(std::vector<uint16_t> Words, int32_t Count) {
  Reset();
  SetSending(true);
  Data = std::move(Words);
  // Never more words than the image holds.
  Length = std::clamp<int32_t>(Count, 0, static_cast<int32_t>(Data.size()));
  if (Length > UINT16_MAX) {
    // Cut to 16 bits it would be written in part and end as a success.
    State = cIecResultError;
    SetSending(false);
    Changed();
    return;
  }
  FTables.PostTransferRequest(cSetupController, Data.data(), static_cast<uint16_t>(Length),
                              cImageAsduType);
}

void TIecCom::KeepImage(std::vector<uint16_t> Words, int32_t Count) {
  FImage = std::move(Words);
  FImageLength = Count;
  Data = FImage;
  Length = Count;
}

void TIecCom::StartWriteFromHandler() {
  if (OnGetData) {
    OnGetData(this, Data, Length);
  } else {
    // Data now holds the header just read: writing it would overwrite the device's image.
    Data = std::move(FImage);
    Length = FImageLength;
  }
  FImage.clear();
  if (!Data.empty()) StartWrite(std::move(Data), Length);
}

bool TIecCom::Poll(bool StalledTooLong) {
  uint16_t position = 0;
  uint16_t length = 0;
  State = FTables.GetTransferState(cSetupController, position, length, Data);
  Position = position;
  Length = length;
  AddSample(Position);
  if (State == cIecQueryRunning && OldestSample() > 0) {
    // Progress within the last ten polls: the request may live a second longer.
    int channel = 1;
    int index = 1;
    if (FindController(channel, index)) {
      FTables.Access([channel](TIecTableData& Tables) {
        uint16_t& timeout = Tables.Channels[static_cast<std::size_t>(channel)].RequestTimeout;
        if (timeout < UINT16_MAX) ++timeout;
      });
    }
  }
  // The change handler reads the header or error information by this flag.
  if (State != cIecQueryRunning && StalledTooLong) TimedOut = true;
  Changed();
  return State == cIecQueryRunning;
}

void TIecCom::AddSample(int32_t NewPosition) {
  History[static_cast<std::size_t>(HistoryIndex)] = NewPosition - LastPosition;
  LastPosition = NewPosition;
  HistoryIndex = (HistoryIndex + 1) % cHistorySize;
  int64_t sum = 0;
  int count = 0;
  for (int32_t sample : History) {
    if (sample < 0) continue;
    sum += sample;
    ++count;
  }
  // Two octets a word, eight bits an octet.
  Rate = count == 0
             ? 0
             : static_cast<int32_t>(static_cast<double>(2 * sum) * PollsPerSecond * 8.0 / count);
}

int32_t TIecCom::OldestSample() const {
  return History[static_cast<std::size_t>(HistoryIndex)];
}

bool TIecCom::FindController(int& Channel, int& Index) {
  Channel = 1;
  Index = 1;
  return FTables.Access([&](TIecTableData& Tables) {
    for (int ch = 1; ch <= cIecChannelCount; ++ch) {
      const TIecChannel& channel = Tables.Channels[static_cast<std::size_t>(ch)];
      for (int c = 1; c <= cIecControllerCount; ++c) {
        if (channel.Controllers[static_cast<std::size_t>(c)].ControllerNumber != cSetupController)
          continue;
        Channel = ch;
        Index = c;
        return channel.LinkType == cIecLinkSerial || channel.LinkType == cIecLinkTcpClient;
      }
    }
    return false;
  });
}

bool TIecCom::RequestReset(int Code) {
  if (Code < 1 || Code > 5) return false;
  int channel = 1;
  int index = 1;
  if (!FindController(channel, index)) return false;
  FTables.Access([&](TIecTableData& Tables) {
    Tables.Channels[static_cast<std::size_t>(channel)]
        .Controllers[static_cast<std::size_t>(index)]
        .ResetCommand = static_cast<uint8_t>(Code);
  });
  return true;
}

void TIecCom::CancelActive() {
  if (FReceiving) {
    FTables.AbortReceive(cSetupController);
  } else if (FSending) {
    FTables.CancelTransfer(cSetupController);
  }
}

TIecComMain::TIecComMain(TIecTables& Tables) : FCom(Tables) {}

TIecComTimerBased::TIecComTimerBased(TIecTables& Tables, TMainThreadService* Service)
    : TIecComMain(Tables), FService(Service ? Service : MainThread()) {
  if (!FService) throw std::logic_error("the setup transfer needs the main-thread service");
}

TIecComTimerBased::~TIecComTimerBased() {
  Disable(FPollTimer);
  Disable(FStepTimer);
}

void TIecComTimerBased::Enable(TTimer& Timer) {
  if (Timer.Id != 0) return;
  Timer.Id = FService->StartRepeating(FCom.PollMs, [this, &Timer] { TimerFired(Timer); });
}

void TIecComTimerBased::Disable(TTimer& Timer) {
  if (Timer.Id == 0) return;
  FService->StopTimer(Timer.Id);
  Timer.Id = 0;
}

void TIecComTimerBased::ReadSetup() {
  FIdlePolls = 0;
  FCom.StartRead(cIecReadImage);
  Enable(FPollTimer);
}

void TIecComTimerBased::ReadHeaderThen(int NextStep) {
  FIdlePolls = 0;
  FCom.StartRead(cIecReadHeader);
  FStepTimer.Tag = NextStep;
  Enable(FStepTimer);
}

void TIecComTimerBased::WriteSetup(std::vector<uint16_t> Words, int32_t Count) {
  FCom.KeepImage(std::move(Words), Count);
  ReadHeaderThen(cStepWrite);
}

void TIecComTimerBased::TimerFired(TTimer& Timer) {
  if (FCom.Poll(FIdlePolls >= FCom.TimeoutTicks)) {
    if (FCom.OldestSample() > 0) FIdlePolls = 0;
    ++FIdlePolls;
    return;
  }
  Disable(Timer);
  if (FIdlePolls >= FCom.TimeoutTicks) FCom.TimedOut = true;
  if (FCom.State != cIecResultOk || &Timer != &FStepTimer) return;
  // A follow-up is a transfer of its own: it starts with no idle polls counted.
  if (Timer.Tag == cStepWrite) {
    FIdlePolls = 0;
    FCom.StartWriteFromHandler();
    // A refused write has nothing to poll; a poll would report the header read again.
    if (FCom.Sending()) Enable(FPollTimer);
  } else if (Timer.Tag == cStepErrorInfo) {
    FIdlePolls = 0;
    FCom.StartErrorInfoRead();
    Enable(FPollTimer);
  }
}

}  // namespace qor
