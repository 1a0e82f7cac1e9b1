#pragma once

// A TCP client for the IEC master ("Client_to_104", "Client_to_101"): a non-blocking socket
// driven by poll, every wait also ended by the thread's stop descriptor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "comm/iec_line.h"

namespace qor {

class TIecTcpClient : public TIecLine {
 public:
  TIecTcpClient(std::string Name, int StopFd) : FName(std::move(Name)), FStopFd(StopFd) {}
  ~TIecTcpClient() override { Close(); }
  TIecTcpClient(const TIecTcpClient&) = delete;
  TIecTcpClient& operator=(const TIecTcpClient&) = delete;

  // Connects to an IPv4 address within TimeoutMs. False with the reason (refused, time-out,
  // bad address, stopped).
  bool Connect(const std::string& Address, uint16_t Port, uint32_t TimeoutMs, std::string& Error);
  bool Connected() const { return FFd >= 0; }
  void Close() override;
  const std::string& Name() const { return FName; }
  // The system's code of the last failure (0 for a peer that closed).
  int LastError() const override { return FLastError; }

  // The line: Connect to Target's address and port; a read waits ReadTimeoutMs for each piece.
  bool Open(const TIecLineTarget& Target, std::string& Error) override;
  bool IsOpen() const override { return Connected(); }
  TReadEnd Read(uint8_t* Buffer, std::size_t Count, std::size_t& Got) override;
  bool Write(const uint8_t* Data, std::size_t Count, std::string& Error) override;
  void SetReadTimeout(uint32_t Ms) { FReadTimeoutMs = Ms; }

  // Writes all octets; false with the reason on an error (Sent says how far it came).
  bool Send(const uint8_t* Data, std::size_t Count, std::size_t& Sent, std::string& Error);
  // True when data (or the peer's close or an error) waits, within TimeoutMs; false on
  // time-out and stop.
  bool WaitReadable(uint32_t TimeoutMs);
  enum TReceive { cReceived, cNothing, cPeerClosed, cFailed };
  // What the socket holds now, without waiting.
  TReceive Receive(uint8_t* Buffer, std::size_t Size, std::size_t& Got, std::string& Error);

 private:
  std::string FName;
  int FStopFd;
  int FFd = -1;
  int FLastError = 0;
  uint32_t FReadTimeoutMs = 0;
};

}  // namespace qor
