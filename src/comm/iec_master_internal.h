#pragma once

// What the master's source files share and nobody else needs.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "comm/iec_asdu_codec.h"
#include "comm/iec_frames.h"
#include "comm/iec_master.h"

namespace qor {

// Frame octets and ASDU types that more than one of the master's files reads or writes.
inline constexpr uint8_t cStartFixed = cFt12StartFixed;
inline constexpr uint8_t cStartVariable = cFt12StartVariable;
inline constexpr uint8_t cPrm = cFt12Prm;
inline constexpr uint8_t cTypeInterrogation = cAsduInterrogation;
inline constexpr uint8_t cTypeClockSync = cAsduClockSync;
inline constexpr uint8_t cTypeResetProcess = cAsduResetProcess;
inline constexpr uint8_t cTypeParameter = cAsduParameter;

// The channel's line is a TCP connection rather than a serial port.
inline bool IsTcp(uint8_t LinkType) {
  return LinkType == cIecLinkTcpClient || LinkType == cIecLinkNetwork;
}

// The process-wide mark of a serial reopening in progress.
std::atomic<bool>& IecReopeningMark();

// The channel fields a step needs, read in one go under the table's lock.
struct comm_IEC_acq::TChannelView {
  uint8_t ChannelNumber = 0;
  uint8_t LinkType = 0;
  uint16_t PortNo = 0;
  uint8_t BaudCode = 1;
  uint8_t ParityCode = 0;
  uint8_t RtsControl = 0;
  uint8_t ControllerCount = 0;
  uint8_t Suspended = 0;
  uint16_t CommDelay = 0;
  bool Rec1Enabled = false;
  uint16_t Rec1Protocol = 0;
  std::string RemoteAddress;
  std::string DevicePath;
};

// Fn(TIecChannel&, TIecTableData&) on the thread's channel, under the table's lock.
template <class TFn>
decltype(auto) comm_IEC_acq::WithChannel(TFn&& Fn) {
  return FTables.Access([&](TIecTableData& data) -> decltype(auto) {
    return Fn(data.Channels[static_cast<std::size_t>(FChannel)], data);
  });
}

}  // namespace qor
