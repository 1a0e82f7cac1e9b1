#pragma once

// The link parameters the launcher sets for the IEC master threads. A thread takes a copy when
// it is created, so the record never changes under a running thread.

#include <array>
#include <cstdint>

#include "comm/iec_channels.h"

namespace qor {

// Serial time-outs by baud code 1..17, in milliseconds.
using TIecTimeoutTable = std::array<uint16_t, cIecBaudCodeCount + 1>;

enum TIecSerialTimeoutTable {
  cReadInterval = 0,
  cReadMultiplier = 1,
  cReadConstant = 2,
  cWriteMultiplier = 3,
  cWriteConstant = 4,
};

struct TIecLinkParams {
  uint32_t IecStreamTimeout101 = 1000;  // ms
  uint32_t IecStreamTimeout104 = 20;    // ms
  uint32_t IecRetryPauseSteps = 6;      // steps of 100 ms
  uint32_t IecT1 = 15;                  // s
  uint32_t IecW = 6;
  uint32_t IecT2 = 1;   // s
  uint32_t IecT3 = 60;  // s
  uint32_t IecOpenAttempts = 0xFFFFFFFF;
  uint32_t IecOpenPauseMs = 2000;
  uint32_t IecScheduleOffset = 1;

  // SerialTimeoutTables: read interval, read multiplier, read constant, write multiplier,
  // write constant; "timeouts.txt" may replace entries.
  std::array<TIecTimeoutTable, 5> SerialTimeoutTables = DefaultSerialTimeouts();

  // A TCP connect gives up after this long.
  uint32_t ConnectTimeoutMs = 21000;
  // The launcher's KXFUSBInterface setting.
  bool UsbInterface = false;
  // Every fixed pause of the thread (100 ms after an open, 600 ms between open attempts, ...)
  // is multiplied by it; tests make it small. Time-outs above and link seconds are not scaled.
  double WaitScale = 1.0;

  static std::array<TIecTimeoutTable, 5> DefaultSerialTimeouts();
};

}  // namespace qor
