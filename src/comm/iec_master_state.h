#pragma once

// The IEC master's per-controller and loop state, which its layers share on the master thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "comm/iec_channels.h"

namespace qor {

constexpr std::size_t cIecSendBufferSize = 5000;
constexpr std::size_t cIec104BufferSize = 257;  // start, length and at most 255 octets
constexpr uint16_t cIec104DefaultPort = 2404;

// The loop's view of one controller record (kept by the thread, set up by StartChannel).
struct TControllerPollState {
  bool LinkResetNeeded = false;
  uint8_t NextStep = 0;
  bool AnswerOk = false;
  bool AckReceived = false;
  bool LinkStatusReceived = false;
  bool ClassOneAvailable = false;
  bool DataFlowStop = false;
  bool LinkLost = false;
  bool InterrogationDue = false;
  bool InterrogationPending = false;
  int32_t InterrogationWait = 0;
  bool InterrogationRunning = false;
  uint8_t NoAnswerCount = 0;
  int32_t RetryCount = 0;
  int32_t PendingLength = 0;
  std::array<uint8_t, cIecSendBufferSize> SendBuffer{};

  // Link bookkeeping of the thread.
  uint8_t LinkAddrLength = 0;    // at most 3
  uint8_t CommonAddrLength = 0;  // at most 3
  uint8_t ObjectAddrLength = 0;  // at most 3
  int32_t LinkAddr = 0;          // the record's, for the shared frame count bit
  std::array<uint8_t, 3> LinkAddrOctets{};
  std::array<uint8_t, 3> CommonAddrOctets{};
  bool Fcb = false;
  bool PollReady = false;
  bool FirstPass = false;
  bool StartupInterrogation = false;
  bool ClockSent = false;
  bool TransferGroupRequested = false;
  bool TransferGroupRunning = false;
  int64_t LastPollMs = 0;
  // The PC's date at the opening: hour, day, month, year modulo 100.
  std::array<uint8_t, 4> DateStamp{};
};

// The loop's own fields, beside the per-controller records.
struct TIecMasterState {
  int CurrentController = 0;
  int TransferController = 0;
  int32_t TransferBlock = 0;
  uint16_t ReadKindTaken = 0;
  int32_t LinkState = 0;
  bool RestartRequested = false;
  int CotLength = 1;
  bool BlockConfirmed = false;
  int WaitCounter = 0;          // stays 0: nothing raises it
  bool ClassOneSwitch = false;  // stays off: nothing sets it
  bool DataArrived = false;
  bool Reopening = false;
  // IEC 104 sequence numbers.
  uint16_t SendSeq = 0;
  uint16_t ReceiveSeq = 0;
  uint16_t LastAckSeq = 0;
};

}  // namespace qor
