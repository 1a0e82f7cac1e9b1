#pragma once

// An IEC 60870-5 outstation for the master's tests: IEC 104 or IEC 101 frames over TCP on
// 127.0.0.1 (port chosen by the system), or IEC 101 on a pseudo-terminal pair whose slave the
// outstation keeps open, so a master that closes and reopens the port hangs nothing up.
// It records every octet it receives, skips octets up to a frame, answers each act with its
// con and sends what a test asks for, at once, delayed, or not at all.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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

  // Port 0: the system chooses; another port lets a test bring a refused port to life.
  explicit TIecOutstation(TMode Mode, uint16_t Port = 0);
  ~TIecOutstation();
  TIecOutstation(const TIecOutstation&) = delete;
  TIecOutstation& operator=(const TIecOutstation&) = delete;

  uint16_t Port() const { return FPort; }                      // TCP modes
  const std::string& SlavePath() const { return FSlavePath; }  // pty mode

  // Switches.
  std::atomic<bool> Silent{false};       // answers nothing
  std::atomic<bool> NoTestfrCon{false};  // leaves TESTFR act unanswered
  std::atomic<uint8_t> LinkAddrLength{1};

  // Application layer: the field lengths it decodes and answers with (101: 1/1/2 by
  // default; a 104 outstation uses 2/2/3, set by the constructor).
  std::atomic<uint8_t> CotLength{1};
  std::atomic<uint8_t> CommonAddrLength{1};
  std::atomic<uint8_t> ObjectAddrLength{2};
  std::atomic<int> CommonAddr{1};
  // The words a group interrogation returns: 36 the image, 35 the header, 34 error information.
  void SetGroupWords(uint8_t Qualifier, std::vector<uint16_t> Words);
  // An I/O module's parameter table, by address (common words from 0xFC00): once set, a group 36
  // interrogation returns its words in place of the image, and parameter activations store
  // into it. A write to a skipped address is not taken: its echo carries the word kept.
  void SetModuleWords(std::map<uint32_t, uint16_t> Words);
  std::map<uint32_t, uint16_t> ModuleWords() const;
  void SkipModuleWrites(std::vector<uint32_t> Addresses);
  // What write blocks (type 110 or 128, cause 96) and module objects stored, by address.
  std::vector<std::pair<uint32_t, uint16_t>> Written() const;
  uint8_t LastResetQualifier() const { return FResetQualifier; }
  std::size_t BlocksReceived() const { return FBlocks; }
  // Faults, by block number (from 0) or word address; -1 is off.
  std::atomic<int> DropWord{-1};       // a group word that is not sent
  std::atomic<int> NegativeBlock{-1};  // confirmed with cause 71
  // Not 0: a group interrogation (34-36) is answered only with its ASDU sent back with this
  // cause (a negative one: P/N bit set).
  std::atomic<uint8_t> RefusedGroupCause{0};
  std::atomic<int> ChangeEcho{-1};       // the first word's echo is changed
  std::atomic<int> SkipEcho{-1};         // not confirmed at all
  std::atomic<bool> Applications{true};  // off: acts get no answers at all
  std::atomic<bool> IgnoreFirstInterrogation{false};
  std::atomic<int> SilentAfterFrames{-1};  // answers nothing once this many frames came
  // Answers nothing from the next frame on; the frames received so far, counted in the same step
  // so that none comes between the count and the silence.
  std::size_t SilenceFromNow();
  // A read's words from this index on and its termination are not sent, or a write's block of
  // this number is not echoed; the connection then closes after what went before.
  std::atomic<int> DisconnectMidTransfer{-1};
  std::atomic<bool> WordZeroLast{false};  // a group read sends word 0 after all others
  // IEC 101: the next answer with user data is spoilt once; the master's repetition of the
  // request gets it whole.
  enum TFault {
    cFaultNone,
    cFaultChecksum,
    cFaultPrm,
    cFaultLengths,
    cFaultFirstOctet,
    cFaultLinkAddress
  };
  std::atomic<int> Fault{cFaultNone};
  // The index in Frames() of the request whose answer was spoilt.
  std::size_t FaultedFrame() const { return FFaultedFrame; }

  // Sends octets once the worker gets to them; Delay defers them.
  void Send(std::vector<uint8_t> Octets, std::chrono::milliseconds Delay = {});
  // An I frame with the outstation's own sequence numbers around an ASDU.
  void SendIFrame(const std::vector<uint8_t>& Asdu);
  // Count such I frames in one write: they reach the master in one segment.
  void SendIFrames(const std::vector<uint8_t>& Asdu, int Count);
  // Closes the connection the master made.
  void Disconnect();

  std::vector<uint8_t> Received() const;
  // Frames received: IEC 104 APDUs, or IEC 101 frames and single characters.
  std::vector<std::vector<uint8_t>> Frames() const;
  std::size_t Connections() const { return FConnections; }
  bool Connected() const { return FConnected; }
  // Waits up to TimeoutMs for Done, checked every few milliseconds.
  bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 30000) const;
  // True once every queued send has been written.
  bool SendsDone() const;
  // TCP: every queued send has been written and the master's side has acknowledged it, so the
  // master's next read finds it. Pseudo-terminal: as SendsDone (see SlaveWaiting).
  bool Delivered() const;
  // Pseudo-terminal: the octets waiting to be read at the slave end.
  std::size_t SlaveWaiting() const;

  // A local port where nothing listens.
  static uint16_t RefusedPort();

 private:
  struct TOut {
    std::chrono::steady_clock::time_point Due;
    std::vector<uint8_t> Octets;
    bool Close = false;  // closes the connection once what went before is written
  };

  void Run();
  void OnOctets(const uint8_t* Data, std::size_t Count);
  void Parse104();
  void Parse101();
  void Answer(const std::vector<uint8_t>& Octets);  // under FMutex
  // Application answers to an ASDU from the master; under FMutex.
  std::vector<std::vector<uint8_t>> Application(const std::vector<uint8_t>& Asdu);
  void Reply(const std::vector<uint8_t>& Asdu);  // 101: class 1 queue; 104: an I frame
  std::vector<uint8_t> IFrameLocked(const std::vector<uint8_t>& Asdu);
  void Changed();
  // Closes the connection the master made; worker only. FConnFd changes under FMutex, so
  // Delivered may look at it.
  void CloseConnection();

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
  // IEC 101, per link address: the cons waiting for a class request, and the last answer,
  // given again on a repeated FCB.
  struct TSecondary {
    std::vector<std::vector<uint8_t>> Cons;
    std::vector<uint8_t> LastAnswer;
    int LastFcb = -1;
  };
  // By link address, its octets as they come.
  std::map<std::string, TSecondary> FSecondaries;
  TSecondary* FSecondary = nullptr;  // the one a frame is being answered for
  std::vector<std::pair<uint8_t, std::vector<uint16_t>>> FGroupWords;
  std::vector<std::pair<uint32_t, uint16_t>> FWritten;
  bool FModuleTable = false;
  std::map<uint32_t, uint16_t> FModuleWords;
  std::vector<uint32_t> FModuleSkips;
  std::atomic<uint8_t> FResetQualifier{0};
  std::atomic<std::size_t> FBlocks{0};
  bool FInterrogationSeen = false;
  bool FCloseAfterReplies = false;
  std::atomic<std::size_t> FFaultedFrame{0};
};

}  // namespace qor::test
