#pragma once

// An IEC 60870-5 outstation for the master's tests: IEC 104 or IEC 101 frames over TCP on
// 127.0.0.1 (port chosen by the system), or IEC 101 on a pseudo-terminal pair whose slave the
// outstation keeps open, so a master that closes and reopens the port hangs nothing up.
// It records every octet it receives, skips octets up to a frame, answers each act with its
// con and sends what a test asks for, whole, split over time, or not at all.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qor::test {

// "68 04 0B 00 00 00" -> octets, and back.
std::vector<uint8_t> HexBytes(std::string_view Text);
std::string HexText(const uint8_t* Data, std::size_t Count);
inline std::string HexText(const std::vector<uint8_t>& Data) {
  return HexText(Data.data(), Data.size());
}

class TIecOutstation {
 public:
  enum TMode { c104Tcp, c101Tcp, c101Pty };

  explicit TIecOutstation(TMode Mode);
  ~TIecOutstation();
  TIecOutstation(const TIecOutstation&) = delete;
  TIecOutstation& operator=(const TIecOutstation&) = delete;

  uint16_t Port() const { return FPort; }        // TCP modes
  const std::string& SlavePath() const { return FSlavePath; }  // pty mode

  // Switches.
  std::atomic<bool> Silent{false};       // answers nothing
  std::atomic<bool> NoTestfrCon{false};  // leaves TESTFR act unanswered
  std::atomic<uint8_t> LinkAddrLength{1};

  // Sends octets once the worker gets to them; Delay defers them.
  void Send(std::vector<uint8_t> Octets, std::chrono::milliseconds Delay = {});
  // The octets in two parts, the second after Gap.
  void SendSplit(const std::vector<uint8_t>& Octets, std::size_t At, std::chrono::milliseconds Gap);
  // An I frame with the outstation's own sequence numbers around an ASDU.
  void SendIFrame(const std::vector<uint8_t>& Asdu);
  // Closes the connection the master made.
  void Disconnect();

  std::vector<uint8_t> Received() const;
  // Frames received: IEC 104 APDUs, or IEC 101 frames and single characters.
  std::vector<std::vector<uint8_t>> Frames() const;
  std::size_t Connections() const { return FConnections; }
  bool Connected() const { return FConnected; }
  // Waits up to TimeoutMs for Done, checked on every change.
  bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 5000) const;
  // True once every queued send has been written.
  bool SendsDone() const;

  // A local port where nothing listens.
  static uint16_t RefusedPort();

 private:
  struct TOut {
    std::chrono::steady_clock::time_point Due;
    std::vector<uint8_t> Octets;
  };

  void Run();
  void OnOctets(const uint8_t* Data, std::size_t Count);
  void Parse104();
  void Parse101();
  void Answer(const std::vector<uint8_t>& Octets);  // under FMutex
  void Changed();

  const TMode FMode;
  uint16_t FPort = 0;
  std::string FSlavePath;
  int FListenFd = -1;
  int FConnFd = -1;  // the accepted socket or the pty master
  int FSlaveFd = -1;
  int FWakePipe[2] = {-1, -1};
  std::thread FWorker;
  std::atomic<bool> FStop{false};
  std::atomic<std::size_t> FConnections{0};
  std::atomic<bool> FConnected{false};
  std::atomic<bool> FDisconnect{false};

  mutable std::mutex FMutex;
  mutable std::condition_variable FChangedCv;
  std::vector<uint8_t> FReceived;
  std::vector<uint8_t> FPending;  // received, not yet a whole frame
  std::vector<std::vector<uint8_t>> FFrames;
  std::deque<TOut> FOutQueue;
  uint16_t FSendSeq = 0;
  uint16_t FReceiveSeq = 0;
  std::vector<std::vector<uint8_t>> FCons;  // IEC 101: cons waiting for a class request
};

}  // namespace qor::test
