/*
 * Plays the controlled station of an IEC 60870-5-101 or -104 link for tests, on a pseudo-terminal
 * or a loopback TCP port. One worker thread polls the line, cuts the input into frames, lets the
 * application layer build replies and writes what falls due in an output queue. Test threads only
 * queue octets, set switches or copy results, and wake the worker through a pipe. FMutex guards
 * the queue, the sequence numbers and the records; the parsing and answering methods run with it
 * already held, while the public calls take it themselves.
 */
#include "iec_outstation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace qor::test {

// Spaces are skipped between octets, so "53 74" and "5374" both give 0x53 0x74. A lone last digit
// counts as an octet of its own, and std::stoi throws on text that is not hexadecimal.
std::vector<uint8_t> HexBytes(std::string_view Text) {
  std::vector<uint8_t> octets;
  std::size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] == ' ') {
      ++i;
      continue;
    }
    octets.push_back(static_cast<uint8_t>(std::stoi(std::string(Text.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return octets;
}

// Upper case, two digits an octet and single spaces between, with none at the ends, so tests can
// compare the text literally. No octets give an empty string.
std::string HexText(const uint8_t* Data, std::size_t Count) {
  std::string text;
  char digits[4];
  for (std::size_t i = 0; i < Count; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", Data[i]);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

namespace {

void SetNonBlocking(int Fd) {
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

// Loops because a non-blocking descriptor may take only part of the octets at a time.
void WriteAll(int Fd, const std::vector<uint8_t>& Octets) {
  std::size_t done = 0;
  while (done < Octets.size()) {
    // A master that has gone must not end the test by SIGPIPE.
    ssize_t n = ::send(Fd, Octets.data() + done, Octets.size() - done, MSG_NOSIGNAL);
    // A pty is not a socket, so send() fails on it with ENOTSOCK and the same octets go through
    // write().
    if (n < 0 && errno == ENOTSOCK) n = ::write(Fd, Octets.data() + done, Octets.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The buffer is full: wait up to 100 ms for room, then try again from where the last write
      // ended.
      pollfd fd = {Fd, POLLOUT, 0};
      ::poll(&fd, 1, 100);
    } else {
      // The rest is dropped without an error; Run closes a lost TCP connection when its own read
      // fails.
      return;
    }
  }
}

}  // namespace

TIecOutstation::TIecOutstation(TMode Mode, uint16_t Port) : FMode(Mode) {
  if (Mode == c104Tcp) {
    CotLength = 2;
    CommonAddrLength = 2;
    ObjectAddrLength = 3;
  }
  // Non-blocking at both ends: the worker can drain the pipe until it is empty, and Changed never
  // hangs on a full one.
  if (::pipe2(FWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  if (Mode == c101Pty) {
    termios raw{};
    ::cfmakeraw(&raw);
    // cfmakeraw only adjusts flags of the zeroed structure, so the receiver has to be enabled and
    // the modem lines ignored explicitly.
    raw.c_cflag |= CREAD | CLOCAL;
    char name[128] = {};
    // The station talks on the pty's master end, FConnFd; the program under test opens the slave
    // by its path. FSlaveFd stays open until the destructor and serves SlaveWaiting.
    if (::openpty(&FConnFd, &FSlaveFd, name, &raw, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
    FSlavePath = name;
    SetNonBlocking(FConnFd);
    FConnected = true;
  } else {
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(Port);
    socklen_t len = sizeof addr;
    if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListenFd, 4) != 0 ||
        ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("listen");
    }
    // With Port 0 the kernel picks a free port, so the real number has to be read back from the
    // bound socket.
    FPort = ntohs(addr.sin_port);
  }
  // Started last, because Run uses the descriptors and the pipe set up above without waiting for
  // them.
  FWorker = std::thread([this] { Run(); });
}

// The stop flag is set before the wake-up so that the woken worker sees it, and the descriptors
// are closed only after the join, when nobody polls them any more.
TIecOutstation::~TIecOutstation() {
  FStop = true;
  Changed();
  FWorker.join();
  for (int fd : {FListenFd, FConnFd, FSlaveFd, FWakePipe[0], FWakePipe[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

uint16_t TIecOutstation::RefusedPort() {
  // Below the kernel's ephemeral range: a port handed out for a moment and closed again would be
  // the next outgoing connection's local port, in this or a concurrent run, and a station opened
  // on it later could not listen. Only another explicit pick can meet it, hence a random start.
  int low = 32768;
  // The first number in this file is the lower end of the ephemeral range; 32768 stands in when it
  // cannot be read.
  if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(range, "%d", &low) != 1) low = 32768;
    std::fclose(range);
  }
  const int first = 10000;
  // With low = 32768 the candidates are 10000 to 32767. A range that starts very low still leaves
  // 1000 ports to try.
  const int span = std::max(low - first, 1000);
  std::mt19937 pick(std::random_device{}());
  const int start = static_cast<int>(pick() % static_cast<unsigned>(span));
  for (int i = 0; i < span; ++i) {
    // The modulo wraps the search: with a span of 22768 and start 22767 it tries 32767 first and
    // then 10000, so each candidate is tried once.
    const auto port = static_cast<uint16_t>(first + (start + i) % span);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // A successful bind shows that no one holds the port. The socket never listens and is closed
    // at once, so a later connection is refused.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  throw std::runtime_error("no free port below the ephemeral range");
}

// Cuts short the worker's poll. The result of the write can be ignored: if the pipe is full, there
// is already something in it to wake the worker.
void TIecOutstation::Changed() {
  const char one = 1;
  [[maybe_unused]] const ssize_t n = ::write(FWakePipe[1], &one, 1);
}

// The delay sets the earliest time, not a place in the queue: entries leave in the order they were
// queued, so a delayed one also holds back those behind it.
void TIecOutstation::Send(std::vector<uint8_t> Octets, std::chrono::milliseconds Delay) {
  {
    std::lock_guard lock(FMutex);
    FOutQueue.push_back({std::chrono::steady_clock::now() + Delay, std::move(Octets)});
  }
  Changed();
}

// Needs FMutex held, and uses up a send sequence number, so every frame built here has to be sent,
// in the order of building.
std::vector<uint8_t> TIecOutstation::IFrameLocked(const std::vector<uint8_t>& Asdu) {
  std::vector<uint8_t> apdu;
  apdu.reserve(6 + Asdu.size());
  // The length counts the four control octets and the ASDU. Sequence numbers have 15 bits, shifted
  // left by one: 200 becomes 0x90 0x01, which is 400 with the low octet first.
  for (uint8_t octet :
       {uint8_t{0x68}, static_cast<uint8_t>(Asdu.size() + 4),
        static_cast<uint8_t>((FSendSeq << 1) & 0xFF), static_cast<uint8_t>(FSendSeq >> 7),
        static_cast<uint8_t>((FReceiveSeq << 1) & 0xFF), static_cast<uint8_t>(FReceiveSeq >> 7)}) {
    apdu.push_back(octet);
  }
  FSendSeq = static_cast<uint16_t>((FSendSeq + 1) % 32768);
  for (uint8_t octet : Asdu) apdu.push_back(octet);
  return apdu;
}

// The lock ends before Send, which takes FMutex itself.
void TIecOutstation::SendIFrame(const std::vector<uint8_t>& Asdu) {
  std::vector<uint8_t> apdu;
  {
    std::lock_guard lock(FMutex);
    apdu = IFrameLocked(Asdu);
  }
  Send(std::move(apdu));
}

// All frames become one queue entry and go out in one run of octets, so the master may find
// several APDUs in a single read.
void TIecOutstation::SendIFrames(const std::vector<uint8_t>& Asdu, int Count) {
  std::vector<uint8_t> apdus;
  {
    std::lock_guard lock(FMutex);
    for (int i = 0; i < Count; ++i) {
      const std::vector<uint8_t> apdu = IFrameLocked(Asdu);
      apdus.insert(apdus.end(), apdu.begin(), apdu.end());
    }
  }
  Send(std::move(apdus));
}

// Entries are appended, and Application uses the last one with a matching qualifier, so a later
// call replaces an earlier one.
void TIecOutstation::SetGroupWords(uint8_t Qualifier, std::vector<uint16_t> Words) {
  std::lock_guard lock(FMutex);
  FGroupWords.emplace_back(Qualifier, std::move(Words));
}

// From this call on, even with an empty map, qualifier 36 is answered from this table instead of
// the group words, and writes from the master change it.
void TIecOutstation::SetModuleWords(std::map<uint32_t, uint16_t> Words) {
  std::lock_guard lock(FMutex);
  FModuleTable = true;
  FModuleWords = std::move(Words);
}

std::map<uint32_t, uint16_t> TIecOutstation::ModuleWords() const {
  std::lock_guard lock(FMutex);
  return FModuleWords;
}

// A write to one of these addresses leaves the table's word as it was, and the echo carries that
// old word back.
void TIecOutstation::SkipModuleWrites(std::vector<uint32_t> Addresses) {
  std::lock_guard lock(FMutex);
  FModuleSkips = std::move(Addresses);
}

// Holds each address and value as the master sent them, including writes that the table then
// skipped.
std::vector<std::pair<uint32_t, uint16_t>> TIecOutstation::Written() const {
  std::lock_guard lock(FMutex);
  return FWritten;
}

// Only leaves a request; the worker closes the connection on its next round. A pty ignores it.
void TIecOutstation::Disconnect() {
  FDisconnect = true;
  Changed();
}

std::vector<uint8_t> TIecOutstation::Received() const {
  std::lock_guard lock(FMutex);
  return FReceived;
}

// Frames already received keep their answers. With 5 frames recorded it returns 5, the index in
// Frames() of the first one that will go unanswered.
std::size_t TIecOutstation::SilenceFromNow() {
  std::lock_guard lock(FMutex);
  SilentAfterFrames = static_cast<int>(FFrames.size());
  return FFrames.size();
}

std::vector<std::vector<uint8_t>> TIecOutstation::Frames() const {
  std::lock_guard lock(FMutex);
  return FFrames;
}

// An entry leaves the queue only after it has been written, so an empty queue means that nothing
// is still on its way out of the worker.
bool TIecOutstation::SendsDone() const {
  std::lock_guard lock(FMutex);
  return FOutQueue.empty();
}

bool TIecOutstation::Delivered() const {
  std::lock_guard lock(FMutex);
  if (!FOutQueue.empty()) return false;
  // On a pty, written counts as delivered; SlaveWaiting tells whether the octets have been read.
  if (FMode == c101Pty || FConnFd < 0) return true;
  // What the master's side has acknowledged is in its socket's receive queue.
  int unacknowledged = 0;
  return ::ioctl(FConnFd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
}

// Counts octets that the station has written and the master has not yet read from the slave side.
// It is 0 for a TCP station.
std::size_t TIecOutstation::SlaveWaiting() const {
  int waiting = 0;
  if (FSlaveFd < 0 || ::ioctl(FSlaveFd, TIOCINQ, &waiting) != 0) return 0;
  return static_cast<std::size_t>(waiting);
}

// Takes FMutex itself, so the caller must not hold it.
void TIecOutstation::CloseConnection() {
  std::lock_guard lock(FMutex);
  ::close(FConnFd);
  FConnFd = -1;
  FConnected = false;
}

// Done is called without FMutex, so it may use Received() and the other locking calls. It is
// tested before the deadline, hence at least once even with a timeout of 0.
bool TIecOutstation::WaitFor(const std::function<bool()>& Done, int TimeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TIecOutstation::Run() {
  while (!FStop) {
    // Rebuilt each round because accepting and closing change FConnFd.
    std::vector<pollfd> fds = {{FWakePipe[0], POLLIN, 0}};
    if (FListenFd >= 0) fds.push_back({FListenFd, POLLIN, 0});
    if (FConnFd >= 0) fds.push_back({FConnFd, POLLIN, 0});
    int timeout = 100;
    {
      std::lock_guard lock(FMutex);
      for (const TOut& out : FOutQueue) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              out.Due - std::chrono::steady_clock::now())
                              .count();
        // The wait ends when a queued entry falls due, at most 100 ms from now; overdue entries
        // give 0 rather than a negative timeout, which would wait for good.
        timeout = std::min(timeout, std::max(0, static_cast<int>(left)));
      }
    }
    ::poll(fds.data(), fds.size(), timeout);
    char drain[64];
    while (::read(FWakePipe[0], drain, sizeof drain) > 0) {
    }
    if (FDisconnect.exchange(false) && FMode != c101Pty && FConnFd >= 0) CloseConnection();
    for (const pollfd& fd : fds) {
      if (!fd.revents) continue;
      // The listener stands before the connection in the list. If a new connection replaces the
      // old one here, the old entry no longer equals FConnFd and its event is passed over.
      if (fd.fd == FListenFd) {
        const int conn = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn < 0) continue;
        const int one = 1;
        ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(FMutex);
        if (FConnFd >= 0) ::close(FConnFd);
        FConnFd = conn;
        // A new 104 connection counts from zero in both directions, and half a frame from the old
        // one must not run into its first octets. Received octets and frames stay recorded across
        // connections.
        FSendSeq = FReceiveSeq = 0;
        FPending.clear();
        ++FConnections;
        FConnected = true;
      } else if (fd.fd == FConnFd) {
        uint8_t buffer[1024];
        const ssize_t n = ::read(FConnFd, buffer, sizeof buffer);
        if (n > 0) {
          OnOctets(buffer, static_cast<std::size_t>(n));
        } else if (FMode != c101Pty && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
          CloseConnection();
        } else if (FMode == c101Pty && n < 0 && errno == EIO) {
          // The master has the slave closed for a moment: wait for it rather than spin.
          pollfd wake = {FWakePipe[0], POLLIN, 0};
          ::poll(&wake, 1, 5);
        }
      }
    }
    // What is due goes out now, in order.
    for (;;) {
      std::vector<uint8_t> octets;
      bool close = false;
      {
        std::lock_guard lock(FMutex);
        if (FOutQueue.empty() || FOutQueue.front().Due > std::chrono::steady_clock::now()) break;
        octets = std::move(FOutQueue.front().Octets);
        // The entry stays in the queue while it is written, so SendsDone and Delivered do not
        // report it too early. Other threads only append, so the front is still this entry at the
        // pop.
        close = FOutQueue.front().Close;
      }
      if (close && FConnFd >= 0 && FMode != c101Pty) {
        CloseConnection();
      } else if (FConnFd >= 0) {
        // Written without the lock, since WriteAll may wait for room and test threads must still
        // get at the records.
        WriteAll(FConnFd, octets);
      }
      std::lock_guard lock(FMutex);
      FOutQueue.pop_front();
    }
  }
}

// Holds FMutex through parsing and answering, so nothing called from here may use Send or
// CloseConnection. FPending keeps an incomplete frame until the rest arrives.
void TIecOutstation::OnOctets(const uint8_t* Data, std::size_t Count) {
  std::lock_guard lock(FMutex);
  FReceived.insert(FReceived.end(), Data, Data + Count);
  FPending.insert(FPending.end(), Data, Data + Count);
  if (FMode == c104Tcp) {
    Parse104();
  } else {
    Parse101();
  }
  if (FCloseAfterReplies) {
    FCloseAfterReplies = false;
    // Queued behind the replies just made, so they still go out before the connection is closed.
    FOutQueue.push_back({std::chrono::steady_clock::now(), {}, true});
  }
}

namespace {

// Spoils a variable frame (68 L L 68 C A ... CS 16) the way Fault says.
void Spoil(std::vector<uint8_t>& Frame, int Fault) {
  // Sums from the control octet up to the one before the checksum: 68 03 03 68 08 01 64 .. 16 gets
  // 6D. Faults that call it leave the checksum valid, so the master has to notice the changed
  // field itself.
  const auto resum = [&] {
    uint8_t sum = 0;
    for (std::size_t i = 4; i + 2 < Frame.size(); ++i) sum = static_cast<uint8_t>(sum + Frame[i]);
    Frame[Frame.size() - 2] = sum;
  };
  switch (Fault) {
    case TIecOutstation::cFaultChecksum:
      Frame[Frame.size() - 2] ^= 0xFF;
      break;
    case TIecOutstation::cFaultPrm:
      Frame[4] |= 0x40;
      resum();
      break;
    case TIecOutstation::cFaultLengths:
      // Only the second length octet changes, so the two copies disagree.
      Frame[2] ^= 0x01;
      break;
    case TIecOutstation::cFaultFirstOctet:
      Frame[0] = 0x55;
      break;
    case TIecOutstation::cFaultLinkAddress:
      Frame[5] ^= 0x02;
      resum();
      break;
    default:
      break;
  }
}

}  // namespace

void TIecOutstation::Answer(const std::vector<uint8_t>& Octets) {
  if (Silent) return;
  const int after = SilentAfterFrames;
  // The frame being answered is already in FFrames, hence the comparison with "greater than": at a
  // limit of 5 the fifth frame is answered and the sixth is not.
  if (after >= 0 && FFrames.size() > static_cast<std::size_t>(after)) return;
  std::vector<uint8_t> out = Octets;
  // Only a variable 101 frame can be spoiled. The fault stays armed through short answers, hits
  // one frame and is then cleared.
  if (FMode != c104Tcp && out.size() > 7 && out[0] == 0x68 && Fault != cFaultNone) {
    FFaultedFrame = FFrames.size() - 1;
    // Works on a copy. Parse101 remembers the intact answer, so a repeated request is given a good
    // frame.
    Spoil(out, Fault.exchange(cFaultNone));
  }
  FOutQueue.push_back({std::chrono::steady_clock::now(), std::move(out)});
}

// On 104 the station may send at any time. On 101 it speaks only when asked, so the ASDU waits
// until the master polls the link address now being handled.
void TIecOutstation::Reply(const std::vector<uint8_t>& Asdu) {
  if (FMode == c104Tcp) {
    Answer(IFrameLocked(Asdu));
  } else {
    FSecondary->Cons.push_back(Asdu);
  }
}

// Turns one ASDU from the master into the ASDUs to send back, in order; an empty result means no
// reply. Called with FMutex held.
std::vector<std::vector<uint8_t>> TIecOutstation::Application(const std::vector<uint8_t>& Asdu) {
  const std::size_t cotl = CotLength, cal = CommonAddrLength, oal = ObjectAddrLength;
  // Type, qualifier, cause and common address: 6 octets with the 104 lengths, 2 + 2 + 2. The first
  // object address follows.
  const std::size_t header = 2 + cotl + cal;
  std::vector<std::vector<uint8_t>> out;
  if (!Applications || Asdu.size() < header) return out;
  const uint8_t type = Asdu[0];
  const uint8_t vsq = Asdu[1];
  const uint8_t cot = Asdu[2] & 0x7F;
  const auto address = [&](uint32_t Value) {
    std::vector<uint8_t> octets;
    // Low octet first: 200 in three octets is C8 00 00.
    for (std::size_t i = 0; i < oal; ++i) octets.push_back(static_cast<uint8_t>(Value >> (8 * i)));
    return octets;
  };
  const auto readAddress = [&](std::size_t Pos) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < oal && Pos + i < Asdu.size(); ++i) {
      value |= static_cast<uint32_t>(Asdu[Pos + i]) << (8 * i);
    }
    return value;
  };
  const auto make = [&](uint8_t Type, uint8_t Vsq, uint8_t Cot, const std::vector<uint8_t>& Body) {
    std::vector<uint8_t> asdu = {Type, Vsq, Cot};
    if (cotl == 2) asdu.push_back(0);
    for (std::size_t i = 0; i < cal; ++i) {
      asdu.push_back(static_cast<uint8_t>(static_cast<uint32_t>(CommonAddr.load()) >> (8 * i)));
    }
    asdu.insert(asdu.end(), Body.begin(), Body.end());
    return asdu;
  };
  // The master's ASDU sent back with another cause, from this station's common address.
  const auto withCause = [&](uint8_t Cause) {
    std::vector<uint8_t> copy = Asdu;
    copy[2] = Cause;
    for (std::size_t i = 0; i < cal; ++i) {
      copy[2 + cotl + i] =
          static_cast<uint8_t>(static_cast<uint32_t>(CommonAddr.load()) >> (8 * i));
    }
    return copy;
  };
  if (type == 100 && cot == 6 && Asdu.size() >= header + oal + 1) {
    const uint8_t qoi = Asdu[header + oal];
    if (IgnoreFirstInterrogation && !FInterrogationSeen) {
      FInterrogationSeen = true;
      return out;
    }
    FInterrogationSeen = true;
    // A refused group gets this single answer, with neither confirmation nor termination.
    if (qoi >= 34 && qoi <= 36 && RefusedGroupCause != 0) {
      out.push_back(withCause(RefusedGroupCause));
      return out;
    }
    out.push_back(withCause(7));
    if (qoi == 20) {
      std::vector<uint8_t> points = address(100);
      points.insert(points.end(), 10, 0x01);
      // 0x8A is the sequence bit with a count of 10: one address, 100, followed by ten values for
      // points 100 to 109.
      out.push_back(make(1, 0x8A, 20, points));
      std::vector<uint8_t> timed = address(200);
      timed.push_back(0x01);
      timed.insert(timed.end(), {0x10, 0x27, 5, 12, 15, 6, 26});
      out.push_back(make(30, 1, 20, timed));
    } else if (qoi == 36 && FModuleTable) {
      // The module's words in address order, each with its address, 30 to an ASDU.
      std::vector<uint8_t> body;
      uint8_t count = 0;
      for (auto it = FModuleWords.begin(); it != FModuleWords.end();) {
        const auto a = address(it->first);
        body.insert(body.end(), a.begin(), a.end());
        body.insert(body.end(), {static_cast<uint8_t>(it->second & 0xFF),
                                 static_cast<uint8_t>(it->second >> 8), 0});
        ++it;
        // A full block or the last word closes the ASDU: 70 words go out as 30, 30 and 10.
        if (++count == 30 || it == FModuleWords.end()) {
          out.push_back(make(110, count, qoi, body));
          body.clear();
          count = 0;
        }
      }
    } else if (qoi >= 34 && qoi <= 36) {
      std::vector<uint16_t> words;
      for (const auto& [q, w] : FGroupWords) {
        if (q == qoi) words = w;
      }
      constexpr std::size_t cChunk = 40;
      std::size_t end = words.size();
      const int cut = DisconnectMidTransfer;
      // For a read this is the number of words to send before the break: with 100 words and a cut
      // at 50, words 0 to 39 and 40 to 49 go out. The switch is reset, so the next read runs to
      // its end.
      if (cut >= 0 && static_cast<std::size_t>(cut) < end) {
        DisconnectMidTransfer = -1;
        end = static_cast<std::size_t>(cut);
        FCloseAfterReplies = true;
      }
      const bool zeroLast = WordZeroLast && end > 0;
      // With zeroLast the blocks start at word 1, and word 0 follows in an ASDU of its own, so the
      // master gets it out of address order.
      for (std::size_t first = zeroLast ? 1 : 0, k = 0; first < end; first += cChunk, ++k) {
        const std::size_t last = std::min(end, first + cChunk);
        const int drop = DropWord;
        const bool dropHere = drop >= static_cast<int>(first) && drop < static_cast<int>(last);
        std::vector<uint8_t> body;
        uint8_t count = 0;
        // Blocks alternate between an address for each word and one address for a run. A block
        // with a dropped word needs single addresses, as in a run the gap would shift every word
        // after it.
        const bool sequence = k % 2 == 1 && !dropHere;
        for (std::size_t i = first; i < last; ++i) {
          if (static_cast<int>(i) == drop) continue;
          if (!sequence || i == first) {
            const auto a = address(static_cast<uint32_t>(i));
            body.insert(body.end(), a.begin(), a.end());
          }
          body.push_back(static_cast<uint8_t>(words[i] & 0xFF));
          body.push_back(static_cast<uint8_t>(words[i] >> 8));
          body.push_back(0);
          ++count;
        }
        out.push_back(make(110, static_cast<uint8_t>((sequence ? 0x80 : 0) | count), qoi, body));
      }
      if (zeroLast && DropWord != 0) {
        std::vector<uint8_t> body = address(0);
        body.insert(body.end(), {static_cast<uint8_t>(words[0] & 0xFF),
                                 static_cast<uint8_t>(words[0] >> 8), 0});
        out.push_back(make(110, 1, qoi, body));
      }
    }
    // Without the termination the master sees a transfer that was broken off.
    if (!FCloseAfterReplies) out.push_back(withCause(10));
    return out;
  }
  if ((type == 110 || type == 128) && (cot == 96 || cot == 6)) {
    const bool sequence = (vsq & 0x80) != 0;
    const std::size_t count = vsq & 0x7F;
    std::size_t pos = header;
    uint32_t a = 0;
    std::vector<std::pair<std::size_t, uint16_t>> kept;  // echo positions of words not taken
    for (std::size_t i = 0; i < count; ++i) {
      if (!sequence || i == 0) {
        a = readAddress(pos);
        pos += oal;
      } else {
        // In a sequence only the first object carries an address; each further one is the next
        // address up.
        ++a;
      }
      // Stops at an object that the ASDU does not hold completely, whatever count it announces.
      if (pos + 3 > Asdu.size()) break;
      const auto value = static_cast<uint16_t>(Asdu[pos] | (Asdu[pos + 1] << 8));
      FWritten.emplace_back(a, value);
      if (FModuleTable) {
        if (std::find(FModuleSkips.begin(), FModuleSkips.end(), a) != FModuleSkips.end()) {
          // The position stays valid in the echo, which is a copy of the same length. A skipped
          // address not yet in the table enters it with word 0.
          kept.emplace_back(pos, FModuleWords[a]);
        } else {
          FModuleWords[a] = value;
        }
      }
      pos += 3;
    }
    const int block = static_cast<int>(FBlocks++);
    // For writes the same switch names a block by its number, and that block gets no echo before
    // the close. Its words have been taken all the same.
    if (block == DisconnectMidTransfer) {
      DisconnectMidTransfer = -1;
      FCloseAfterReplies = true;
      return out;
    }
    if (block == SkipEcho) return out;
    // 71 is cause 7 with the negative bit 0x40 set.
    std::vector<uint8_t> echo = withCause(block == NegativeBlock ? 71 : 7);
    if (block == ChangeEcho && echo.size() > header + oal) echo[header + oal] ^= 0x01;
    for (const auto& [at, word] : kept) {
      echo[at] = static_cast<uint8_t>(word & 0xFF);
      echo[at + 1] = static_cast<uint8_t>(word >> 8);
    }
    out.push_back(echo);
    return out;
  }
  if (type == 105 && cot == 6 && Asdu.size() >= header + oal + 1) {
    FResetQualifier = Asdu[header + oal];
    out.push_back(withCause(7));
  } else if (cot == 6) {
    // Any other activation is simply confirmed; other causes get no reply.
    out.push_back(withCause(7));
  }
  return out;
}

void TIecOutstation::Parse104() {
  for (;;) {
    std::size_t skip = 0;
    while (skip < FPending.size() && FPending[skip] != 0x68) ++skip;
    // Octets before a start octet are dropped, so parsing finds its way again after noise.
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(skip));
    if (FPending.size() < 2) return;
    // The length octet does not count itself or the start octet.
    const std::size_t total = static_cast<std::size_t>(FPending[1]) + 2;
    if (FPending.size() < total) return;
    std::vector<uint8_t> apdu(FPending.begin(),
                              FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FFrames.push_back(apdu);
    if (apdu.size() < 6) continue;
    const uint8_t control = apdu[2];
    if ((control & 0x01) == 0) {
      // Counted before the replies are built, so that they acknowledge this frame.
      FReceiveSeq = static_cast<uint16_t>((FReceiveSeq + 1) % 32768);
      for (const auto& asdu : Application({apdu.begin() + 6, apdu.end()})) Reply(asdu);
      continue;
    }
    switch (control) {
      case 0x07:
        Answer({0x68, 0x04, 0x0B, 0, 0, 0});
        break;
      case 0x13:
        Answer({0x68, 0x04, 0x23, 0, 0, 0});
        break;
      case 0x43:
        if (!NoTestfrCon) Answer({0x68, 0x04, 0x83, 0, 0, 0});
        break;
      default:
        break;
    }
  }
}

void TIecOutstation::Parse101() {
  const std::size_t lal = LinkAddrLength;
  for (;;) {
    std::size_t skip = 0;
    while (skip < FPending.size() && FPending[skip] != 0x10 && FPending[skip] != 0x68) ++skip;
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(skip));
    if (FPending.empty()) return;
    std::size_t total = 0;
    if (FPending[0] == 0x10) {
      // Start, control, checksum and stop octets around the address: 5 octets with a one-octet
      // address.
      total = lal + 4;
    } else {
      if (FPending.size() < 4) return;
      // The length covers control, address and ASDU; the other six are 68 L L 68 in front and the
      // checksum and 16 behind.
      total = static_cast<std::size_t>(FPending[1]) + 6;
    }
    if (FPending.size() < total) return;
    std::vector<uint8_t> frame(FPending.begin(),
                               FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FFrames.push_back(frame);
    const bool fixed = frame[0] == 0x10;
    const uint8_t control = fixed ? frame[1] : frame[4];
    const std::vector<uint8_t> address(
        frame.begin() + (fixed ? 2 : 5),
        frame.begin() + (fixed ? 2 : 5) + static_cast<std::ptrdiff_t>(lal));
    const auto fixedAnswer = [&](uint8_t Control) {
      std::vector<uint8_t> answer = {0x10, Control};
      uint8_t sum = Control;
      for (uint8_t octet : address) {
        answer.push_back(octet);
        sum = static_cast<uint8_t>(sum + octet);
      }
      answer.push_back(sum);
      answer.push_back(0x16);
      return answer;
    };
    const uint8_t function = control & 0x0F;
    const bool fcv = (control & 0x10) != 0;
    const int fcb = (control >> 5) & 1;
    // Each link address has its own queue, last frame count bit and last answer, created on first
    // use, so one line can carry several stations.
    TSecondary& secondary = FSecondaries[std::string(address.begin(), address.end())];
    FSecondary = &secondary;
    std::vector<std::vector<uint8_t>>& cons = secondary.Cons;
    // A repeat must not run the request again: a write would be recorded twice and a polled ASDU
    // would be lost.
    if (fcv && fcb == secondary.LastFcb && !secondary.LastAnswer.empty()) {
      // The master repeats a request it got no answer to: the same answer again.
      Answer(secondary.LastAnswer);
      continue;
    }
    std::vector<uint8_t> answer;
    // 0x20 tells the master that data is waiting to be polled.
    const uint8_t acd = cons.empty() ? 0 : 0x20;
    switch (function) {
      case 9:
        answer = fixedAnswer(static_cast<uint8_t>(0x0B | acd));
        break;
      case 0:
        answer = fixedAnswer(0x00);
        // -1 matches neither 0 nor 1, so the first request after a reset is always taken as new.
        secondary.LastFcb = -1;
        secondary.LastAnswer.clear();
        break;
      case 10:
      case 11:
        if (!cons.empty()) {
          std::vector<uint8_t> asdu = cons.front();
          cons.erase(cons.begin());
          // Looked at after the removal, so the bit announces only what is left beyond this ASDU.
          std::vector<uint8_t> body = {static_cast<uint8_t>(0x08 | (cons.empty() ? 0 : 0x20))};
          body.insert(body.end(), address.begin(), address.end());
          body.insert(body.end(), asdu.begin(), asdu.end());
          answer = {0x68, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size()),
                    0x68};
          uint8_t sum = 0;
          for (uint8_t octet : body) sum = static_cast<uint8_t>(sum + octet);
          answer.insert(answer.end(), body.begin(), body.end());
          answer.push_back(sum);
          answer.push_back(0x16);
        } else {
          answer = fixedAnswer(0x09);
        }
        break;
      case 3:
        // The link layer acknowledges at once with a single octet; the application's replies wait
        // in the queue for the next polls.
        answer = {0xE5};
        if (!fixed && frame.size() >= 5 + lal + 2) {
          for (const auto& asdu : Application(
                   {frame.begin() + 5 + static_cast<std::ptrdiff_t>(lal), frame.end() - 2})) {
            Reply(asdu);
          }
        }
        break;
      default:
        break;
    }
    if (answer.empty()) continue;
    if (fcv) {
      secondary.LastFcb = fcb;
      secondary.LastAnswer = answer;
    }
    // The answer is remembered before it is sent, so it is there for the repeat even when Answer
    // keeps silent.
    Answer(answer);
  }
}

}  // namespace qor::test
