#include "iec_outstation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace qor::test {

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

void SetNonBlocking(int Fd) { ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK); }

void WriteAll(int Fd, const std::vector<uint8_t>& Octets) {
  std::size_t done = 0;
  while (done < Octets.size()) {
    const ssize_t n = ::write(Fd, Octets.data() + done, Octets.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd fd = {Fd, POLLOUT, 0};
      ::poll(&fd, 1, 100);
    } else {
      return;
    }
  }
}

}  // namespace

TIecOutstation::TIecOutstation(TMode Mode) : FMode(Mode) {
  if (::pipe2(FWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  if (Mode == c101Pty) {
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CREAD | CLOCAL;
    char name[128] = {};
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
    socklen_t len = sizeof addr;
    if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListenFd, 4) != 0 ||
        ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("listen");
    }
    FPort = ntohs(addr.sin_port);
  }
  FWorker = std::thread([this] { Run(); });
}

TIecOutstation::~TIecOutstation() {
  FStop = true;
  Changed();
  FWorker.join();
  for (int fd : {FListenFd, FConnFd, FSlaveFd, FWakePipe[0], FWakePipe[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

uint16_t TIecOutstation::RefusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

void TIecOutstation::Changed() {
  const char one = 1;
  [[maybe_unused]] const ssize_t n = ::write(FWakePipe[1], &one, 1);
}

void TIecOutstation::Send(std::vector<uint8_t> Octets, std::chrono::milliseconds Delay) {
  {
    std::lock_guard lock(FMutex);
    FOutQueue.push_back({std::chrono::steady_clock::now() + Delay, std::move(Octets)});
  }
  Changed();
}

void TIecOutstation::SendSplit(const std::vector<uint8_t>& Octets, std::size_t At,
                               std::chrono::milliseconds Gap) {
  Send({Octets.begin(), Octets.begin() + static_cast<std::ptrdiff_t>(At)});
  Send({Octets.begin() + static_cast<std::ptrdiff_t>(At), Octets.end()}, Gap);
}

void TIecOutstation::SendIFrame(const std::vector<uint8_t>& Asdu) {
  std::vector<uint8_t> apdu;
  {
    std::lock_guard lock(FMutex);
    apdu = {0x68,
            static_cast<uint8_t>(Asdu.size() + 4),
            static_cast<uint8_t>((FSendSeq << 1) & 0xFF),
            static_cast<uint8_t>(FSendSeq >> 7),
            static_cast<uint8_t>((FReceiveSeq << 1) & 0xFF),
            static_cast<uint8_t>(FReceiveSeq >> 7)};
    FSendSeq = static_cast<uint16_t>((FSendSeq + 1) % 32768);
  }
  apdu.insert(apdu.end(), Asdu.begin(), Asdu.end());
  Send(std::move(apdu));
}

void TIecOutstation::Disconnect() {
  FDisconnect = true;
  Changed();
}

std::vector<uint8_t> TIecOutstation::Received() const {
  std::lock_guard lock(FMutex);
  return FReceived;
}

std::vector<std::vector<uint8_t>> TIecOutstation::Frames() const {
  std::lock_guard lock(FMutex);
  return FFrames;
}

bool TIecOutstation::SendsDone() const {
  std::lock_guard lock(FMutex);
  return FOutQueue.empty();
}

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
        timeout = std::min(timeout, std::max(0, static_cast<int>(left)));
      }
    }
    ::poll(fds.data(), fds.size(), timeout);
    char drain[64];
    while (::read(FWakePipe[0], drain, sizeof drain) > 0) {
    }
    if (FDisconnect.exchange(false) && FMode != c101Pty && FConnFd >= 0) {
      ::close(FConnFd);
      FConnFd = -1;
      FConnected = false;
    }
    for (const pollfd& fd : fds) {
      if (!fd.revents) continue;
      if (fd.fd == FListenFd) {
        const int conn = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn < 0) continue;
        if (FConnFd >= 0) ::close(FConnFd);
        FConnFd = conn;
        const int one = 1;
        ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(FMutex);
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
          ::close(FConnFd);
          FConnFd = -1;
          FConnected = false;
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
      {
        std::lock_guard lock(FMutex);
        if (FOutQueue.empty() || FOutQueue.front().Due > std::chrono::steady_clock::now()) break;
        octets = std::move(FOutQueue.front().Octets);
      }
      if (FConnFd >= 0) WriteAll(FConnFd, octets);
      std::lock_guard lock(FMutex);
      FOutQueue.pop_front();
    }
  }
}

void TIecOutstation::OnOctets(const uint8_t* Data, std::size_t Count) {
  std::lock_guard lock(FMutex);
  FReceived.insert(FReceived.end(), Data, Data + Count);
  FPending.insert(FPending.end(), Data, Data + Count);
  if (FMode == c104Tcp) {
    Parse104();
  } else {
    Parse101();
  }
}

void TIecOutstation::Answer(const std::vector<uint8_t>& Octets) {
  if (Silent) return;
  FOutQueue.push_back({std::chrono::steady_clock::now(), Octets});
}

void TIecOutstation::Parse104() {
  for (;;) {
    std::size_t skip = 0;
    while (skip < FPending.size() && FPending[skip] != 0x68) ++skip;
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(skip));
    if (FPending.size() < 2) return;
    const std::size_t total = static_cast<std::size_t>(FPending[1]) + 2;
    if (FPending.size() < total) return;
    std::vector<uint8_t> apdu(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FFrames.push_back(apdu);
    if (apdu.size() < 6) continue;
    const uint8_t control = apdu[2];
    if ((control & 0x01) == 0) {
      FReceiveSeq = static_cast<uint16_t>((FReceiveSeq + 1) % 32768);
      continue;
    }
    switch (control) {
      case 0x07: Answer({0x68, 0x04, 0x0B, 0, 0, 0}); break;
      case 0x13: Answer({0x68, 0x04, 0x23, 0, 0, 0}); break;
      case 0x43:
        if (!NoTestfrCon) Answer({0x68, 0x04, 0x83, 0, 0, 0});
        break;
      default: break;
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
      total = lal + 4;
    } else {
      if (FPending.size() < 4) return;
      total = static_cast<std::size_t>(FPending[1]) + 6;
    }
    if (FPending.size() < total) return;
    std::vector<uint8_t> frame(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(total));
    FFrames.push_back(frame);
    const bool fixed = frame[0] == 0x10;
    const uint8_t control = fixed ? frame[1] : frame[4];
    const std::vector<uint8_t> address(frame.begin() + (fixed ? 2 : 5),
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
    switch (control & 0x0F) {
      case 9: Answer(fixedAnswer(0x0B)); break;
      case 0: Answer(fixedAnswer(0x00)); break;
      case 10:
      case 11:
        if (!FCons.empty()) {
          std::vector<uint8_t> body = {0x08};
          body.insert(body.end(), address.begin(), address.end());
          body.insert(body.end(), FCons.front().begin(), FCons.front().end());
          FCons.erase(FCons.begin());
          std::vector<uint8_t> answer = {0x68, static_cast<uint8_t>(body.size()),
                                         static_cast<uint8_t>(body.size()), 0x68};
          uint8_t sum = 0;
          for (uint8_t octet : body) sum = static_cast<uint8_t>(sum + octet);
          answer.insert(answer.end(), body.begin(), body.end());
          answer.push_back(sum);
          answer.push_back(0x16);
          Answer(answer);
        } else {
          Answer({0xE5});
        }
        break;
      case 3:
        Answer({0xE5});
        // The ASDU (type, VSQ, cause, ...) behind control and address: an act gets its con.
        if (!fixed && frame.size() >= 5 + lal + 3 + 2 && frame[5 + lal + 2] == 6) {
          std::vector<uint8_t> con(frame.begin() + 5 + static_cast<std::ptrdiff_t>(lal), frame.end() - 2);
          con[2] = 7;
          FCons.push_back(con);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace qor::test
