#pragma once

// The setup transfer over the IEC link as the editor drives it: reads of the configuration
// image, its header and the device's error information, writes of an image, reset codes and
// cancel. Requests go into the channel mailbox; the master thread carries them out, and two
// main-thread timers poll their state every 500 ms. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "comm/iec_channels.h"
#include "foundation/main_thread.h"

namespace qor {

class TIecCom {
 public:
  using TChangeEvent = std::function<void(TIecCom* Sender)>;
  // Asked for the image just before a write is posted; an empty Data refuses the write.
  using TGetDataEvent =
      std::function<void(TIecCom* Sender, std::vector<uint16_t>& Data, int32_t& Length)>;

  static constexpr int cHistorySize = 10;
  static constexpr uint8_t cImageAsduType = 110;
  static constexpr int32_t cErrorInfoStarting = 1000;  // State while an error read is started

  explicit TIecCom(TIecTables& Tables = IecChannels());
  TIecCom(const TIecCom&) = delete;
  TIecCom& operator=(const TIecCom&) = delete;

  uint16_t ControllerNumber = 1;
  TChangeEvent OnChange;
  // The mailbox state query's last answer (3 running, 0 ok, 1 error, 2 ended while receiving,
  // 250 no controller, 251 no request), or cErrorInfoStarting.
  int32_t State = 0;
  bool Receiving() const { return FReceiving; }
  bool Sending() const { return FSending; }
  // Each clears the other when set.
  void SetReceiving(bool On);
  void SetSending(bool On);
  std::array<int32_t, cHistorySize> History{};  // words per poll; -1 an empty slot
  int32_t Rate = 0;                             // bit/s
  int32_t HistoryIndex = 0;
  int32_t LastPosition = 0;
  int32_t TimeoutMs = 30000;
  int32_t TimeoutTicks = 60;
  float PollsPerSecond = 2;
  int32_t PollMs = 500;
  int32_t Position = 0;
  int32_t Length = 0;
  // A write's image, or the copy of the receive buffer the state query hands out for a read.
  std::vector<uint16_t> Data;
  int32_t ReadKind = 0;  // cIecReadImage, cIecReadHeader, cIecReadErrorInfo; 0 none
  bool TimedOut = false;
  TGetDataEvent OnGetData;
  // Set by the editor while the launcher shows the link as running.
  bool LinkOnline = false;

  void Reset();
  void SetTimeouts(int32_t TotalMs, int32_t PollIntervalMs);
  void StartRead(int32_t Kind);
  void StartErrorInfoRead();
  // An image the link cannot carry (over 65,535 words) is refused: State error, nothing posted.
  void StartWrite(std::vector<uint16_t> Words, int32_t Count);
  // The image kept for the write that follows a header read; the reads between overwrite Data.
  void KeepImage(std::vector<uint16_t> Words, int32_t Count);
  // Without an OnGetData handler the kept image is written.
  void StartWriteFromHandler();
  // True while the transfer runs. StalledTooLong: the caller counted too many polls without
  // progress; a transfer that ends now is marked TimedOut before its change is reported.
  bool Poll(bool StalledTooLong = false);
  void AddSample(int32_t NewPosition);
  int32_t OldestSample() const;
  // The first record with controller number 1 on any channel; true when that channel is a
  // serial or TCP client link. Channel and Index are 1 when there is none.
  bool FindController(int& Channel, int& Index);
  bool RequestReset(int Code);
  void CancelActive();

 private:
  void Changed();

  TIecTables& FTables;
  std::vector<uint16_t> FImage;
  int32_t FImageLength = 0;
  bool FReceiving = false;
  bool FSending = false;
};

class TIecComMain {
 public:
  explicit TIecComMain(TIecTables& Tables = IecChannels());
  virtual ~TIecComMain() = default;
  TIecComMain(const TIecComMain&) = delete;
  TIecComMain& operator=(const TIecComMain&) = delete;

  void SetControllerNumber(uint16_t Number) { FCom.ControllerNumber = Number; }
  void SetOnGetData(TIecCom::TGetDataEvent Handler) { FCom.OnGetData = std::move(Handler); }
  void SetOnChange(TIecCom::TChangeEvent Handler) { FCom.OnChange = std::move(Handler); }
  TIecCom& Com() { return FCom; }
  const TIecCom& Com() const { return FCom; }

 protected:
  TIecCom FCom;
};

class TIecComTimerBased : public TIecComMain {
 public:
  // Step timer tags: what follows a header read that ended well.
  static constexpr int cStepNone = 0;
  static constexpr int cStepErrorInfo = 3;
  static constexpr int cStepWrite = 11;

  // The timers run on Service (the process-wide main thread when none is given).
  explicit TIecComTimerBased(TIecTables& Tables = IecChannels(),
                             TMainThreadService* Service = nullptr);
  ~TIecComTimerBased() override;

  void ReadSetup();
  void ReadHeaderThen(int NextStep);
  void ReadHeader() { ReadHeaderThen(cStepNone); }
  void ReadErrorInfo() { ReadHeaderThen(cStepErrorInfo); }
  void WriteSetup(std::vector<uint16_t> Words, int32_t Count);
  bool SendReset(int Code) { return FCom.RequestReset(Code); }
  void Cancel() { FCom.CancelActive(); }

  bool PollTimerEnabled() const { return FPollTimer.Id != 0; }
  bool StepTimerEnabled() const { return FStepTimer.Id != 0; }
  int StepTag() const { return FStepTimer.Tag; }
  int IdlePolls() const { return FIdlePolls; }

 private:
  struct TTimer {
    TMainThreadService::TTimerId Id = 0;
    int Tag = 0;
  };
  void Enable(TTimer& Timer);
  void Disable(TTimer& Timer);
  void TimerFired(TTimer& Timer);

  TMainThreadService* FService;
  TTimer FPollTimer;
  TTimer FStepTimer;
  int FIdlePolls = 0;
};

}  // namespace qor
