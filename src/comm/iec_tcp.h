#pragma once

// A TCP client for the IEC master ("Client_to_104", "Client_to_101"): a non-blocking socket
// driven by poll, every wait also ended by the thread's stop descriptor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qor {

class TIecTcpClient {
 public:
  TIecTcpClient(std::string Name, int StopFd) : FName(std::move(Name)), FStopFd(StopFd) {}
  ~TIecTcpClient() { Close(); }
  TIecTcpClient(const TIecTcpClient&) = delete;
  TIecTcpClient& operator=(const TIecTcpClient&) = delete;

  // Connects to an IPv4 address within TimeoutMs. False with the reason (refused, time-out,
  // bad address, stopped).
  bool Connect(const std::string& Address, uint16_t Port, uint32_t TimeoutMs, std::string& Error);
  bool Connected() const { return FFd >= 0; }
  void Close();
  const std::string& Name() const { return FName; }
  // The system's code of the last failure (0 for a peer that closed).
  int LastError() const { return FLastError; }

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
};

}  // namespace qor
