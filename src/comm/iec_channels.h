#pragma once

// The IEC 60870-5 master's channel table, its request mailbox and the small helpers beside it.
// The table is shared by the main thread (posters, the launcher's one-second tick) and the
// master threads. Every operation on it runs whole under one mutex, and nothing waits, does
// I/O or calls the main thread while holding it; RTUParamImage has a mutex of its own, always
// taken after the table's.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qor {

constexpr int cIecChannelCount = 100;    // channels 1..100; entry 0 is never used
constexpr int cIecControllerCount = 32;  // controller records 1..32; record 0 stays empty
constexpr std::size_t cIecReceiveWords = 65536;
constexpr int cIecBaudCodeCount = 17;

// LinkType values.
constexpr uint8_t cIecLinkNone = 0;
constexpr uint8_t cIecLinkSerial = 1;
constexpr uint8_t cIecLinkTcpClient = 121;
constexpr uint8_t cIecLinkNetwork = 122;
constexpr uint8_t cIecLinkInternal11 = 11;
constexpr uint8_t cIecLinkInternal12 = 12;
constexpr uint8_t cIecLinkInternal14 = 14;
// What a read of the setup controller asks for (ReadKind).
constexpr uint8_t cIecReadImage = 1;
constexpr uint8_t cIecReadHeader = 2;
constexpr uint8_t cIecReadErrorInfo = 3;

// IecProtocol values.
constexpr uint16_t cIecProtocol101 = 0;
constexpr uint16_t cIecProtocol104 = 104;
// Serial protocols known only by the pause after a write with RTS control: 1 ms, or none.
constexpr uint16_t cIecProtocolShortRtsPause = 11;
constexpr uint16_t cIecProtocolNoRtsPause = 12;

// ControllerState values.
constexpr uint8_t cIecStateOnline = 0;
constexpr uint8_t cIecStateNoConnection = 1;
constexpr uint8_t cIecStateConnectionLost = 2;
constexpr uint8_t cIecStateDataTransfer = 9;
constexpr uint8_t cIecStateDataTransferFirst = 10;
constexpr uint8_t cIecStateLineFailed = 251;
constexpr uint8_t cIecStateUnknown = 255;

// TransferState values.
constexpr uint8_t cIecTransferNone = 0;
constexpr uint8_t cIecTransferPosted = 5;
constexpr uint8_t cIecTransferAllSent = 253;
constexpr uint8_t cIecTransferReadEnded = 254;
constexpr uint8_t cIecTransferWriteEnded = 255;
// TransferResult values.
constexpr uint8_t cIecResultOk = 0;
constexpr uint8_t cIecResultError = 1;
constexpr uint8_t cIecResultReceiving = 2;
// GetTransferState answers beside TransferResult.
constexpr int cIecQueryRunning = 3;
constexpr int cIecQueryNoRequest = 251;
constexpr int cIecQueryNoController = 250;

// Fixed request time-outs in seconds.
constexpr uint16_t cIecPostTimeout = 20;
constexpr uint16_t cIecNetworkWriteTimeout = 300;
constexpr uint16_t cIecNetworkHeaderReadTimeout = 35;
constexpr uint16_t cIecSerialHeaderReadTimeout = 5;

extern const std::array<uint32_t, cIecBaudCodeCount + 1> IecBaudRates;        // [1..17]
extern const std::array<uint16_t, cIecBaudCodeCount + 1> IecRequestTimeouts;  // [1..17]

struct TIecController {
  uint16_t ControllerNumber = 0;
  uint8_t ControllerEnabled = 0;
  uint16_t IecProtocol = 0;
  uint8_t LinkAddrLength = 0;
  uint16_t CommonAddrLength = 0;
  uint8_t ObjectAddrLength = 0;
  int32_t LinkAddr = 0;
  int32_t CommonAddr = 0;
  int32_t StationIndex = 0;
  uint8_t ClockSync = 0;
  int32_t ClockObjectAddress = 0;
  int32_t CommandAddress = 0;
  uint16_t CommandValue = 0;
  uint16_t CommandKind = 0;
  uint8_t CommandQualifier = 0;
  float FramesSent = 0;
  uint16_t LoopWord = 0;
  uint8_t ControllerState = 0;
  uint8_t InterrogationDone = 0;  // read by the launcher's station bookkeeping
  uint8_t TransferDone = 0;
  // The station refused the record's module transfer with a negative confirmation: its cause of
  // transmission, the P/N bit set (0: none). Cleared with TransferDone at each post.
  uint8_t RefusedCause = 0;
  uint8_t ResetCommand = 0;
  std::string ControllerName;  // up to 64 characters
  uint8_t EmptyAnswers = 0;
  uint8_t Answered = 0;
};

struct TIecChannel {
  uint8_t ChannelNumber = 0;
  uint8_t LinkType = 0;
  uint16_t PortNo = 0;
  uint8_t BaudCode = 0;
  uint8_t ParityCode = 0;
  uint8_t LineGroup = 0;
  uint8_t DataTransferStarted = 0;
  uint8_t Suspended = 0;
  uint8_t RtsControl = 0;
  uint8_t ChannelActive = 0;
  uint8_t ControllerCount = 0;
  uint16_t CommDelay = 0;
  uint8_t CommandPending = 0;
  uint8_t CommandTimeout = 0;
  int32_t ClockCountdown = 0;
  // Mailbox.
  uint8_t RequestPosted = 0;
  uint8_t ReadKind = 0;
  uint16_t RequestTimeout = 0;
  uint16_t WriteTarget = 0;
  uint16_t ReadTarget = 0;
  std::vector<uint16_t> TransferData;  // the poster's words, copied at the post
  uint16_t TransferLength = 0;
  uint16_t TransferPosition = 0;
  uint8_t TransferState = 0;
  uint8_t TransferResult = 0;
  uint8_t TransferAsduType = 0;
  // Watchdog and link bookkeeping.
  uint8_t Alive = 0;
  uint8_t GivenUp = 0;
  std::string ChannelName;    // up to 64 characters
  std::string RemoteAddress;  // up to 20 characters
  // A serial device of its own in place of /dev/ttyS<PortNo-1>; empty for the numbered ports.
  std::string DevicePath;
  // Modem mode, dial-up, line groups and status points: nothing in this program sets them.
  int32_t DialInterval = 0;
  int32_t DialCountdown = 0;
  int32_t TimeValue = 0;
  int32_t PollInterval = 0;
  uint8_t LoopByte = 0;
  std::array<TIecController, cIecControllerCount + 1> Controllers{};
  uint16_t ReconnectFailures = 0;
};

// The shared state that the one mutex guards.
struct TIecTableData {
  std::array<TIecChannel, cIecChannelCount + 1> Channels{};
  std::vector<uint16_t> ReceiveBuffer = std::vector<uint16_t>(cIecReceiveWords);
  std::array<uint16_t, cIecChannelCount + 1> LinkSeconds{};  // IecLinkSeconds
};

// IecChannels, IecReceiveBuffer and IecLinkSeconds behind their mutex. Posters and the state
// query run on the main thread; a master thread reaches its channel through Access.
class TIecTables {
 public:
  TIecTables() = default;
  TIecTables(const TIecTables&) = delete;
  TIecTables& operator=(const TIecTables&) = delete;

  // Runs Fn(TIecTableData&) under the table's lock. Fn must not wait, do I/O or call back.
  template <class TFn>
  decltype(auto) Access(TFn&& Fn) {
    std::lock_guard lock(FMutex);
    return std::forward<TFn>(Fn)(FData);
  }

  // Mailbox, main thread side. A controller is found on the first active channel in its first
  // enabled record with that number; no match changes nothing.
  void PostReadRequest(uint16_t ControllerNumber, uint8_t Kind);
  void PostTransferRequest(uint16_t ControllerNumber, const uint16_t* Data, uint16_t Length,
                           uint8_t AsduType);
  // The RTU module editor's read or write of the module parameter image, for the record the
  // editor found (any channel, active or not): the record's TransferDone cleared, its number
  // the read or write target, the post marked. Returns the editor's countdown in seconds, the
  // request time-out of the channel's speed, five times that on network and internal links;
  // 0, with nothing posted, for a channel or record out of range.
  uint16_t PostModuleRequest(int Channel, int Record, bool Write);
  // 3 running, 0/1/2 a finished write's result, 0/2 a finished (or aborted) read, 251 no
  // request, 250 no such controller. Buffer receives a copy of IecReceiveBuffer where a read
  // hands it over, is emptied where there is none, and is left alone otherwise.
  int GetTransferState(uint16_t ControllerNumber, uint16_t& Position, uint16_t& Length,
                       std::vector<uint16_t>& Buffer);
  // Every channel with a record of that number, active or not. A write the thread still holds
  // (posted or awaiting its confirmation) is ended at once, so that the next state query
  // reports its end and a post not yet taken cannot be taken any more.
  void CancelTransfer(uint16_t ControllerNumber);
  void AbortReceive(uint16_t ControllerNumber);

  // The launcher's one-second housekeeping: link seconds up, command and request time-outs
  // down; a request time-out reaching 0 drops the untaken post and keeps TransferState.
  void Tick();

  // Mailbox, master thread side. The record (1..32) that takes the posted write or read of the
  // channel, or 0 while none can (no target, or its controller is not online).
  int TakeWriteRequest(int Channel);
  int TakeReadRequest(int Channel, uint16_t& ReadKindTaken, bool& TransferBlockCleared);

  // Network and internal links get the long request time-outs.
  static bool IsNetworkLink(uint8_t LinkType);

 private:
  std::mutex FMutex;
  TIecTableData FData;
};

// The process-wide table the launcher fills.
TIecTables& IecChannels();

// Process-wide marks of the master threads.
std::atomic<uint8_t>& IecSerialOpenFailed();
std::atomic<uint32_t>& IecWordsSent();

// The PC's local time as the launcher refreshes it, once a second and at each link start; the
// master threads take their time from here. It holds the time of its first use until then.
struct TIecLocalClock {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t DayOfWeek = 0;  // 0 Sunday
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Milliseconds = 0;
};
void RefreshIecLocalClock();
// A copy; safe from any thread.
TIecLocalClock IecLocalClock();

// RTU module parameter image (shared with the RTU module editor).
constexpr int cRTUCommonWordsSent = 12;  // a write of the common section sends words 0..11
struct TRTUParamImageData {
  static constexpr int cAIRowsMax = 12;
  static constexpr int cDIRowsMax = 24;
  static constexpr int cFormulaRowsMax = 24;
  static constexpr int cDORowsMax = 10;
  static constexpr int cRowWords = 16;
  using TRow = std::array<uint16_t, cRowWords>;
  using TRowMarks = std::array<uint8_t, cRowWords>;

  std::array<uint16_t, 16> CommonWords{};
  std::array<uint8_t, 16> CommonReceived{};
  std::array<TRow, cAIRowsMax> AIWords{};
  std::array<TRowMarks, cAIRowsMax> AIReceived{};
  std::array<TRow, cDIRowsMax> DIWords{};
  std::array<TRowMarks, cDIRowsMax> DIReceived{};
  std::array<TRow, cFormulaRowsMax> FormulaWords{};
  std::array<TRowMarks, cFormulaRowsMax> FormulaReceived{};
  std::array<TRow, cDORowsMax> DOWords{};
  std::array<TRowMarks, cDORowsMax> DOReceived{};
  int32_t AIRows = 0, AIParams = 0;
  int32_t DIRows = 0, DIParams = 0;
  int32_t FormulaRows = 0, FormulaWordsPerRow = 0;
  int32_t DORows = 0, DOParams = 0;
  int32_t AIBase = 0, DIBase = 0, DOBase = 0;
  bool RequestCommon = false, RequestAI = false, RequestDI = false, RequestDO = false;
  int32_t ReceivedCount = 0;
  int32_t ExpectedCount = 0;
  double Progress = 0;
  bool ReadPending = false;  // the editor's mark that a module read runs
};

class TRTUParamImage {
 public:
  template <class TFn>
  decltype(auto) Access(TFn&& Fn) {
    std::lock_guard lock(FMutex);
    return std::forward<TFn>(Fn)(FData);
  }

 private:
  std::mutex FMutex;
  TRTUParamImageData FData;
};

TRTUParamImage& RTUParamImage();

// What a refusal says: "negative confirmation, cause of transmission 47: unknown information
// object address", for a cause octet with the P/N bit.
std::string IecRefusalText(uint8_t Cause);

// Helpers of the table's unit.
void ByteToHex(uint8_t Value, std::string& Text);
void ByteToHexShort(uint8_t Value, std::string& Text);
void ZeroBuffer(void* Buffer, std::size_t Len);
void FillBuffer(void* Buffer, std::size_t Len, uint8_t Value);
// Packed BCD of 0..99.
uint8_t ByteToBcd(uint8_t Value);
// The legacy character-set text; the launcher clears it at creation.
void SetLegacyCharsetText(std::string Text);
// 186 (Baltic) for "baltic_charset", else 1 (default).
int GetFontCharset();

}  // namespace qor
