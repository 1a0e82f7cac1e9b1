#pragma once

// A serial port for the IEC master: termios and poll, every wait also ended by the thread's
// stop descriptor. Line-setting and modem-line calls that fail are ignored, as a port that does
// not know them (a pseudo-terminal, some USB adapters) still carries the frames.

#include <cstddef>
#include <cstdint>
#include <string>

#include "comm/iec_line.h"

namespace qor {

class TIecSerialPort : public TIecLine {
 public:
  // StopFd: readable once the thread is told to stop; -1 for none.
  explicit TIecSerialPort(int StopFd = -1) : FStopFd(StopFd) {}
  ~TIecSerialPort() override;
  TIecSerialPort(const TIecSerialPort&) = delete;
  TIecSerialPort& operator=(const TIecSerialPort&) = delete;

  // Read-write, not the controlling terminal, exclusive (TIOCEXCL, which root passes, and a
  // flock, which it does not). False with the reason when the device cannot be had.
  bool Open(const std::string& Path, std::string& Error);
  bool IsOpen() const override { return FFd >= 0; }
  void Close() override;
  // The line: the device at Target.Path; a read is tried twice, as a slow line may pause.
  bool Open(const TIecLineTarget& Target, std::string& Error) override;
  TReadEnd Read(uint8_t* Buffer, std::size_t Count, std::size_t& Got) override;
  bool Write(const uint8_t* Data, std::size_t Count, std::string& Error) override;
  // Reads the port's line settings: false when the handle is not a working terminal.
  bool ReadSettings();

  // Raw 8-bit line: no echo, no XON/XOFF, no line editing; the speed, CS8, the parity with
  // parity checking, one stop bit, RTS raised.
  void ApplyLineSettings(uint32_t Baud, uint8_t ParityCode);
  // Raw as above, keeping the driver's speed and parity.
  void ApplyRawKeepingDriverSettings();
  void SetTimeouts(uint32_t ReadInterval, uint32_t ReadMultiplier, uint32_t ReadConstant,
                   uint32_t WriteMultiplier, uint32_t WriteConstant);

  // Up to Count octets; ends at Count, at ReadMultiplier x Count + ReadConstant, at a gap
  // above ReadInterval after the first octet, or at the stop.
  std::size_t Read(uint8_t* Buffer, std::size_t Count);
  // The octets written within WriteMultiplier x Count + WriteConstant.
  std::size_t Write(const uint8_t* Data, std::size_t Count);
  // Hands the octets to the driver without waiting for them to leave.
  void WriteNoWait(const uint8_t* Data, std::size_t Count);

  void Purge(bool Input, bool Output);
  void SetRts(bool On);
  void SetDtr(bool On);
  bool CtsOn();
  bool ReadModemStatus(int& Status);
  bool OutputQueueEmpty();
  void ClearBreak();

  struct TLineEvents {
    bool Break = false;
    bool LineError = false;
    bool Received = false;
  };
  // Breaks and line errors since the last call (by the driver's counters) and whether octets
  // wait to be read.
  TLineEvents PollEvents();

 private:
  int FFd = -1;
  int FStopFd;
  uint32_t FReadInterval = 100, FReadMultiplier = 0, FReadConstant = 1000;
  uint32_t FWriteMultiplier = 0, FWriteConstant = 1000;
  bool FHaveCounts = false;
  int FBreaks = 0, FErrors = 0;
};

}  // namespace qor
