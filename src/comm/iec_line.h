#pragma once

// The channel the IEC master's link talks over: a serial port or a TCP connection. The master
// reads and writes frames through it and never asks which kind it has; what only a serial line
// knows (RTS, purges, line events) stays on the serial port.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor {

// Where a line goes: a serial device, or an IPv4 address and port.
struct TIecLineTarget {
  std::string Path;
  std::string Address;
  uint16_t Port = 0;
  uint32_t TimeoutMs = 0;
};

class TIecLine {
 public:
  enum TReadEnd { cReadComplete, cReadTimedOut, cReadPeerClosed, cReadFailed };

  virtual ~TIecLine() = default;
  // False with the reason when the line cannot be had.
  virtual bool Open(const TIecLineTarget& Target, std::string& Error) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // Up to Count octets within the line's own waits; Got says how many came.
  virtual TReadEnd Read(uint8_t* Buffer, std::size_t Count, std::size_t& Got) = 0;
  // All octets; false with the reason when the line failed.
  virtual bool Write(const uint8_t* Data, std::size_t Count, std::string& Error) = 0;
  // The system's code of the last failure; 0 when none or unknown.
  virtual int LastError() const { return 0; }
};

}  // namespace qor
