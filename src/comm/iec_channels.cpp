/*
 * Holds the channel tables through which posters hand transfers to the thread that serves a
 * channel. A post writes the request into the channel, a take claims it once the addressed
 * controller is online, and GetTransferState lets the poster follow it, while Tick counts down the
 * timeouts. The TIecTables methods that touch the tables lock FMutex, and the helpers above them
 * expect it held. TransferResult also tells the direction: a posted read starts as receiving, a
 * posted write as ok. The rest is process-wide objects, text and byte helpers, and a local clock
 * kept under its own mutex.
 */
#include "comm/iec_channels.h"

#include <time.h>
#include <algorithm>
#include <cstring>

namespace qor {

// Indexed by baud code from 1; entry 0 only fills the unused code. The timeout table below shares
// the index, so both must keep the same order.
const std::array<uint32_t, cIecBaudCodeCount + 1> IecBaudRates = {
    0,     110,   200,   300,    600,    1200,   2400,   4800,   9600,
    19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600};

// Counted in calls of Tick, and shorter for faster lines: code 8 (9600 baud) gives 300, code 9
// (19200 baud) gives 150.
const std::array<uint16_t, cIecBaudCodeCount + 1> IecRequestTimeouts = {
    0, 9600, 9600, 4800, 2400, 1200, 600, 300, 300, 150, 120, 90, 60, 60, 60, 60, 60, 60};

namespace {

// The post's and the query's walk: active channels, enabled records, first match.
TIecChannel* FindActive(TIecTableData& Data, uint16_t ControllerNumber) {
  // The result points into the table, so it may be used only while the caller holds the lock.
  // Entry 0 of channels and records is not searched.
  for (int ch = 1; ch <= cIecChannelCount; ++ch) {
    TIecChannel& channel = Data.Channels[static_cast<std::size_t>(ch)];
    if (!channel.ChannelActive) continue;
    for (int c = 1; c <= cIecControllerCount; ++c) {
      const TIecController& rec = channel.Controllers[static_cast<std::size_t>(c)];
      if (rec.ControllerEnabled && rec.ControllerNumber == ControllerNumber) return &channel;
    }
  }
  return nullptr;
}

// The cancel's and the abort's walk: every channel with a record of that number.
template <class TFn>
void ForEachChannelWith(TIecTableData& Data, uint16_t ControllerNumber, TFn Fn) {
  // Unlike FindActive, this also reaches inactive channels and disabled records. Fn runs once per
  // matching record, so a channel that holds the number twice is visited twice.
  for (int ch = 1; ch <= cIecChannelCount; ++ch) {
    TIecChannel& channel = Data.Channels[static_cast<std::size_t>(ch)];
    for (int c = 1; c <= cIecControllerCount; ++c) {
      if (channel.Controllers[static_cast<std::size_t>(c)].ControllerNumber == ControllerNumber) {
        Fn(channel);
      }
    }
  }
}

// Network links have no baud rate and get a fixed time. A baud code outside the table falls back
// to code 1, the longest wait, rather than reading past the array.
uint16_t WriteTimeoutOf(const TIecChannel& Channel) {
  if (TIecTables::IsNetworkLink(Channel.LinkType)) return cIecNetworkWriteTimeout;
  const uint8_t code = Channel.BaudCode;
  return code >= 1 && code <= cIecBaudCodeCount ? IecRequestTimeouts[code] : IecRequestTimeouts[1];
}

// The first enabled, online record with that number.
int OnlineRecord(const TIecChannel& Channel, uint16_t Number) {
  // Records count from 1, which leaves 0 free to mean that none is online.
  for (int c = 1; c <= cIecControllerCount; ++c) {
    const TIecController& rec = Channel.Controllers[static_cast<std::size_t>(c)];
    if (rec.ControllerEnabled && rec.ControllerNumber == Number &&
        rec.ControllerState == cIecStateOnline) {
      return c;
    }
  }
  return 0;
}

}  // namespace

bool TIecTables::IsNetworkLink(uint8_t LinkType) {
  return LinkType == cIecLinkTcpClient || LinkType == cIecLinkNetwork ||
         LinkType == cIecLinkInternal11 || LinkType == cIecLinkInternal12 ||
         LinkType == cIecLinkInternal14;
}

// A number without an active channel and enabled record is dropped silently; the poster learns of
// it from GetTransferState. A new post overwrites the state of the channel's previous transfer.
void TIecTables::PostReadRequest(uint16_t ControllerNumber, uint8_t Kind) {
  std::lock_guard lock(FMutex);
  TIecChannel* channel = FindActive(FData, ControllerNumber);
  if (!channel) return;
  // Any kind other than header or error information becomes an image read.
  channel->ReadKind = Kind == cIecReadHeader || Kind == cIecReadErrorInfo ? Kind : cIecReadImage;
  channel->TransferResult = cIecResultReceiving;
  channel->TransferState = cIecTransferPosted;
  channel->TransferLength = 0;
  channel->TransferPosition = 0;
  channel->ReadTarget = ControllerNumber;
  // This time covers the wait for the thread; the take replaces it with the time for the transfer
  // itself.
  channel->RequestTimeout = cIecPostTimeout;
  channel->RequestPosted = 1;
}

void TIecTables::PostTransferRequest(uint16_t ControllerNumber, const uint16_t* Data,
                                     uint16_t Length, uint8_t AsduType) {
  std::lock_guard lock(FMutex);
  TIecChannel* channel = FindActive(FData, ControllerNumber);
  if (!channel) return;
  // Anything but receiving marks the transfer as a write for the query and the cancel.
  channel->TransferResult = cIecResultOk;
  // The words are copied: the thread never reads the poster's memory.
  channel->TransferData.assign(Data, Data + (Data ? Length : 0));
  // Taken from the copy, not from the argument: a null Data gives length 0 whatever Length says.
  channel->TransferLength = static_cast<uint16_t>(channel->TransferData.size());
  channel->TransferPosition = 0;
  channel->TransferState = cIecTransferPosted;
  channel->TransferAsduType = AsduType;
  channel->WriteTarget = ControllerNumber;
  channel->RequestTimeout = cIecPostTimeout;
  channel->RequestPosted = 1;
}

// Posts a transfer for one record and returns how long the caller should wait, or 0 for an index
// out of range. It leaves TransferState and RequestTimeout alone, which is how TakeReadRequest can
// tell it from a configuration read.
uint16_t TIecTables::PostModuleRequest(int Channel, int Record, bool Write) {
  if (Channel < 1 || Channel > cIecChannelCount || Record < 1 || Record > cIecControllerCount) {
    return 0;
  }
  std::lock_guard lock(FMutex);
  TIecChannel& channel = FData.Channels[static_cast<std::size_t>(Channel)];
  TIecController& rec = channel.Controllers[static_cast<std::size_t>(Record)];
  // Cleared under the same lock as the post, so the outcome of an earlier transfer cannot pass for
  // this one's.
  rec.TransferDone = 0;
  rec.RefusedCause = 0;
  const uint8_t code = channel.BaudCode;
  uint32_t seconds =
      code >= 1 && code <= cIecBaudCodeCount ? IecRequestTimeouts[code] : IecRequestTimeouts[1];
  const uint8_t link = channel.LinkType;
  if (link == cIecLinkInternal11 || link == cIecLinkInternal12 || link == cIecLinkTcpClient ||
      link == cIecLinkNetwork) {
    // The largest table value gives 9600 * 5 = 48000, which still fits the 16-bit result; the
    // clamp below matters only if the table grows.
    seconds *= 5;
  }
  (Write ? channel.WriteTarget : channel.ReadTarget) = rec.ControllerNumber;
  channel.RequestPosted = 1;
  return static_cast<uint16_t>(std::min<uint32_t>(seconds, 0xFFFF));
}

// Copies out under the lock, so position, length and words belong to the same moment.
int TIecTables::GetTransferState(uint16_t ControllerNumber, uint16_t& Position, uint16_t& Length,
                                 std::vector<uint16_t>& Buffer) {
  std::lock_guard lock(FMutex);
  const TIecChannel* channel = FindActive(FData, ControllerNumber);
  if (!channel) {
    Position = 0;
    Length = 0;
    Buffer.clear();
    return cIecQueryNoController;
  }
  Length = channel->TransferLength;
  switch (channel->TransferState) {
    case cIecTransferPosted:
    case cIecTransferAllSent:
      Position = channel->TransferPosition;
      // A running read shows the words received so far; for a running write the caller's buffer is
      // left as it was.
      if (channel->TransferResult == cIecResultReceiving) Buffer = FData.ReceiveBuffer;
      return cIecQueryRunning;
    case cIecTransferWriteEnded:
      Position = channel->TransferPosition;
      Buffer.clear();
      return channel->TransferResult;
    case cIecTransferReadEnded:
      Position = channel->TransferPosition;
      // An unfinished read hands over nothing.
      if (channel->TransferResult == cIecResultReceiving) {
        Buffer.clear();
      } else {
        Buffer = FData.ReceiveBuffer;
      }
      // Ended but still receiving is the mark that AbortReceive leaves.
      return channel->TransferResult == cIecResultReceiving ? cIecResultReceiving : cIecResultOk;
    default:
      Position = 0;
      Buffer.clear();
      return cIecQueryNoRequest;
  }
}

void TIecTables::CancelTransfer(uint16_t ControllerNumber) {
  std::lock_guard lock(FMutex);
  ForEachChannelWith(FData, ControllerNumber, [](TIecChannel& channel) {
    // Must be worked out before the result is overwritten below, because the result is what tells
    // a write from a read.
    const bool writeHeld = (channel.TransferState == cIecTransferPosted ||
                            channel.TransferState == cIecTransferAllSent) &&
                           channel.TransferResult != cIecResultReceiving;
    channel.TransferResult = cIecResultError;
    channel.TransferLength = 0;
    if (writeHeld) {
      // Ending the write also withdraws its request, so the thread cannot take it after the
      // cancel.
      channel.TransferState = cIecTransferWriteEnded;
      channel.RequestTimeout = 0;
      channel.RequestPosted = 0;
      channel.WriteTarget = 0;
    }
  });
}

void TIecTables::AbortReceive(uint16_t ControllerNumber) {
  std::lock_guard lock(FMutex);
  ForEachChannelWith(FData, ControllerNumber, [](TIecChannel& channel) {
    // The result stays at receiving on purpose: together with the ended state it tells
    // GetTransferState that the read was not finished.
    if (channel.TransferResult == cIecResultReceiving) {
      channel.TransferState = cIecTransferReadEnded;
    }
  });
}

void TIecTables::Tick() {
  std::lock_guard lock(FMutex);
  for (int ch = 1; ch <= cIecChannelCount; ++ch) {
    uint16_t& seconds = FData.LinkSeconds[static_cast<std::size_t>(ch)];
    // Stops at 32766, so a long silence cannot wrap round and look like a fresh count.
    if (seconds < 32766) ++seconds;
  }
  for (int ch = 1; ch <= cIecChannelCount; ++ch) {
    TIecChannel& channel = FData.Channels[static_cast<std::size_t>(ch)];
    // Zero means no countdown is running. On the step from 1 to 0 the pending commands of all the
    // channel's records are dropped.
    if (channel.CommandTimeout > 0) {
      if (--channel.CommandTimeout == 0) {
        for (int c = 1; c <= cIecControllerCount; ++c) {
          channel.Controllers[static_cast<std::size_t>(c)].CommandKind = 0;
          channel.Controllers[static_cast<std::size_t>(c)].CommandAddress = 0;
        }
      }
    }
    if (channel.RequestTimeout > 0) {
      // The same countdown serves a waiting request and, after a take, the transfer under way.
      // Expiry withdraws the request but does not touch TransferState.
      if (--channel.RequestTimeout == 0) {
        channel.RequestPosted = 0;
        channel.WriteTarget = 0;
        channel.ReadTarget = 0;
      }
    }
  }
}

// Returns the record to serve, or 0 when there is nothing to do. While the controller is offline
// the request stays posted, so a later call can still take it until Tick lets it expire.
int TIecTables::TakeWriteRequest(int Channel) {
  std::lock_guard lock(FMutex);
  TIecChannel& channel = FData.Channels.at(static_cast<std::size_t>(Channel));
  if (!channel.RequestPosted || channel.WriteTarget == 0) return 0;
  const int record = OnlineRecord(channel, channel.WriteTarget);
  if (record == 0) return 0;
  // Clearing the flag under the lock makes sure that a request is taken only once.
  channel.RequestPosted = 0;
  channel.RequestTimeout = WriteTimeoutOf(channel);
  channel.WriteTarget = 0;
  return record;
}

// ReadKindTaken is set only when a record is returned.
int TIecTables::TakeReadRequest(int Channel, uint16_t& ReadKindTaken, bool& TransferBlockCleared) {
  std::lock_guard lock(FMutex);
  TransferBlockCleared = false;
  TIecChannel& channel = FData.Channels.at(static_cast<std::size_t>(Channel));
  if (!channel.RequestPosted || channel.ReadTarget == 0) return 0;
  const int record = OnlineRecord(channel, channel.ReadTarget);
  if (record == 0) return 0;
  channel.RequestPosted = 0;
  // Must be read before the new timeout is stored below. Zero means no countdown was running, as
  // after a module request on an idle channel.
  TransferBlockCleared = channel.RequestTimeout == 0;
  const bool posted = channel.TransferState == cIecTransferPosted;
  if ((channel.ReadKind == cIecReadHeader || channel.ReadKind == cIecReadErrorInfo) && posted) {
    channel.RequestTimeout = IsNetworkLink(channel.LinkType) ? cIecNetworkHeaderReadTimeout
                                                             : cIecSerialHeaderReadTimeout;
  } else {
    channel.RequestTimeout = WriteTimeoutOf(channel);
  }
  // Without a posted configuration transfer, ReadKind may be left over from an earlier read, so an
  // image read is taken instead.
  ReadKindTaken = posted ? channel.ReadKind : cIecReadImage;
  channel.ReadTarget = 0;
  // No word of an earlier read may pass for one of this read.
  if (posted) std::fill(FData.ReceiveBuffer.begin(), FData.ReceiveBuffer.end(), 0);
  return record;
}

// One instance for the process, built on first use; the language makes that first call
// thread-safe. The three functions below work the same way.
TIecTables& IecChannels() {
  static TIecTables tables;
  return tables;
}

std::atomic<uint8_t>& IecSerialOpenFailed() {
  static std::atomic<uint8_t> failed{0};
  return failed;
}

std::atomic<uint32_t>& IecWordsSent() {
  static std::atomic<uint32_t> count{0};
  return count;
}

TRTUParamImage& RTUParamImage() {
  static TRTUParamImage image;
  return image;
}

std::string IecRefusalText(uint8_t Cause) {
  // Drops the test and P/N bits: 0x6D becomes 45, unknown cause of transmission. The text calls
  // every cause negative, so only refusals belong here.
  const int base = Cause & 0x3F;
  std::string text = "negative confirmation, cause of transmission " + std::to_string(base);
  switch (base) {
    case 7:
      return text + ": activation confirmation";
    case 10:
      return text + ": activation termination";
    case 44:
      return text + ": unknown type identification";
    case 45:
      return text + ": unknown cause of transmission";
    case 46:
      return text + ": unknown common address of ASDU";
    case 47:
      return text + ": unknown information object address";
    default:
      return text;
  }
}

void ByteToHex(uint8_t Value, std::string& Text) {
  static constexpr char cDigits[] = "0123456789ABCDEF";
  // Replaces the old text with exactly two digits, so 0x05 gives "05".
  Text.assign({cDigits[Value >> 4], cDigits[Value & 0x0F]});
}

void ByteToHexShort(uint8_t Value, std::string& Text) {
  ByteToHex(Value, Text);
}

void ZeroBuffer(void* Buffer, std::size_t Len) {
  // With length 0 the pointer is not used and may be null.
  if (Len) std::memset(Buffer, 0, Len);
}

void FillBuffer(void* Buffer, std::size_t Len, uint8_t Value) {
  if (Len) std::memset(Buffer, Value, Len);
}

// Two decimal digits fit, so Value must be 0 to 99: 59 becomes 0x59, but 100 would give 0xA0.
uint8_t ByteToBcd(uint8_t Value) {
  return static_cast<uint8_t>(((Value / 10) << 4) | (Value % 10));
}

namespace {
std::mutex& CharsetMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& CharsetText() {
  static std::string text;
  return text;
}
}  // namespace

void SetLegacyCharsetText(std::string Text) {
  std::lock_guard lock(CharsetMutex());
  CharsetText() = std::move(Text);
}

int GetFontCharset() {
  std::lock_guard lock(CharsetMutex());
  // The comparison is exact and case-sensitive; any other text gives 1.
  return CharsetText() == "baltic_charset" ? 186 : 1;
}

namespace {
TIecLocalClock ReadLocalClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  TIecLocalClock clock;
  // The C library counts years from 1900 and months from 0; weekdays stay as they come, with
  // Sunday as 0.
  clock.Year = static_cast<uint16_t>(local.tm_year + 1900);
  clock.Month = static_cast<uint16_t>(local.tm_mon + 1);
  clock.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
  clock.Day = static_cast<uint16_t>(local.tm_mday);
  clock.Hour = static_cast<uint16_t>(local.tm_hour);
  clock.Minute = static_cast<uint16_t>(local.tm_min);
  clock.Second = static_cast<uint16_t>(local.tm_sec);
  // Comes from the same reading as the seconds, so the two cannot disagree at a second's turn.
  clock.Milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
  return clock;
}
std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}
TIecLocalClock& ClockRecord() {
  // Filled on first use, so a reader that comes before any refresh still gets a real time. Callers
  // must hold ClockMutex.
  static TIecLocalClock clock = ReadLocalClock();
  return clock;
}
}  // namespace

void RefreshIecLocalClock() {
  // Read before locking, so readers do not wait for the system calls.
  const TIecLocalClock clock = ReadLocalClock();
  std::lock_guard lock(ClockMutex());
  ClockRecord() = clock;
}

// Returns a copy of the last refresh; the time stands still between refreshes.
TIecLocalClock IecLocalClock() {
  std::lock_guard lock(ClockMutex());
  return ClockRecord();
}

}  // namespace qor
