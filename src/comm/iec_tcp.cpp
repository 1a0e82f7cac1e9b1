/*
 * Keeps one non-blocking IPv4 socket and turns its calls into bounded waits. Connecting, sending
 * and reading go through Wait, which polls the socket together with the stop descriptor, so a
 * stopped thread does not sit out a time-out. Connect must succeed before octets flow, and Close
 * may be called at any time, also twice. The framed link uses Send, WaitReadable and Receive
 * directly, while Open, Read and Write offer the same socket as a plain line. A failing system
 * call leaves its code in FLastError, which Close does not clear.
 */
#include "comm/iec_tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qor {

namespace {

using TClock = std::chrono::steady_clock;

// Waits for Events on Fd or the stop: 1 ready, 0 time-out, -1 stopped.
int Wait(int Fd, int StopFd, short Events, int TimeoutMs, short& Revents) {
  pollfd fds[2] = {{Fd, Events, 0}, {StopFd, POLLIN, 0}};
  // Without a stop descriptor the second entry is left out of the poll.
  const nfds_t count = StopFd >= 0 ? 2 : 1;
  const auto deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    const int n = ::poll(fds, count, TimeoutMs);
    if (n < 0 && errno == EINTR) {
      // A signal interrupted the poll. It resumes with what is left until the deadline, as
      // starting over with the full time could stretch the wait without end.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
      TimeoutMs = left > 0 ? static_cast<int>(left) : 0;
      continue;
    }
    // A poll error other than an interruption is reported like a time-out.
    if (n <= 0) return 0;
    // The stop is looked at first and wins when the socket is ready as well.
    if (count == 2 && (fds[1].revents & POLLIN)) return -1;
    // This may hold an error or hang-up without the event asked for. The caller learns the cause
    // from its next call on the socket.
    Revents = fds[0].revents;
    return 1;
  }
}

}  // namespace

// The new socket stays in a local until the connection stands, so Connected() does not report a
// half-made one. Each failure path closes it and leaves both a code and a text.
bool TIecTcpClient::Connect(const std::string& Address, uint16_t Port, uint32_t TimeoutMs,
                            std::string& Error) {
  Close();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(Port);
  // Takes dotted IPv4 notation; a host name is refused, not looked up.
  if (::inet_pton(AF_INET, Address.c_str(), &addr.sin_addr) != 1) {
    FLastError = EINVAL;
    Error = "invalid IPv4 address \"" + Address + "\"";
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    FLastError = errno;
    Error = std::strerror(errno);
    return false;
  }
  // TCP_NODELAY sends small frames at once instead of holding them back to be merged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect; anything else is a real failure.
    if (errno != EINPROGRESS) {
      FLastError = errno;
      Error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    short revents = 0;
    const int ready = Wait(fd, FStopFd, POLLOUT, static_cast<int>(TimeoutMs), revents);
    int soError = 0;
    socklen_t len = sizeof soError;
    // The socket turns writable when the attempt ends, whether it succeeded or was refused;
    // SO_ERROR tells which.
    if (ready == 1) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (ready != 1 || soError != 0) {
      FLastError = ready == 0 ? ETIMEDOUT : ready < 0 ? ECANCELED : soError;
      Error = ready == 0 ? "connection timed out" : ready < 0 ? "stopped" : std::strerror(soError);
      ::close(fd);
      return false;
    }
  }
  FFd = fd;
  return true;
}

void TIecTcpClient::Close() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
}

// True with Sent below Count is a short write: the peer took nothing for five seconds, or the stop
// came. WriteApdu compares the two for this reason.
bool TIecTcpClient::Send(const uint8_t* Data, std::size_t Count, std::size_t& Sent,
                         std::string& Error) {
  Sent = 0;
  if (FFd < 0) {
    FLastError = ENOTCONN;
    Error = "not connected";
    return false;
  }
  while (Sent < Count) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error here; without it SIGPIPE would by default
    // end the process.
    const ssize_t n = ::send(FFd, Data + Sent, Count - Sent, MSG_NOSIGNAL);
    if (n > 0) {
      Sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      short revents = 0;
      // A peer that takes nothing for this long counts as a short write.
      if (Wait(FFd, FStopFd, POLLOUT, 5000, revents) == 1) continue;
      return true;
    }
    FLastError = errno;
    Error = std::strerror(errno);
    return false;
  }
  return true;
}

bool TIecTcpClient::WaitReadable(uint32_t TimeoutMs) {
  if (FFd < 0) return false;
  short revents = 0;
  return Wait(FFd, FStopFd, POLLIN, static_cast<int>(TimeoutMs), revents) == 1;
}

// Size must be above zero, because recv answers 0 for an empty buffer and that would be taken for
// a closed peer. With no socket the answer is cNothing, not an error.
TIecTcpClient::TReceive TIecTcpClient::Receive(uint8_t* Buffer, std::size_t Size, std::size_t& Got,
                                               std::string& Error) {
  Got = 0;
  if (FFd < 0) return cNothing;
  for (;;) {
    const ssize_t n = ::recv(FFd, Buffer, Size, MSG_DONTWAIT);
    if (n > 0) {
      Got = static_cast<std::size_t>(n);
      return cReceived;
    }
    if (n == 0) {
      FLastError = 0;
      Error = "connection closed by the peer";
      return cPeerClosed;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return cNothing;
    FLastError = errno;
    Error = std::strerror(errno);
    return cFailed;
  }
}

bool TIecTcpClient::Open(const TIecLineTarget& Target, std::string& Error) {
  return Connect(Target.Address, Target.Port, Target.TimeoutMs, Error);
}

TIecLine::TReadEnd TIecTcpClient::Read(uint8_t* Buffer, std::size_t Count, std::size_t& Got) {
  Got = 0;
  while (Got < Count) {
    // The time-out starts anew for each piece, so ten octets arriving singly may take almost ten
    // time-outs. A stop also ends the read as timed out, and Got tells how many octets came before
    // it.
    if (!WaitReadable(FReadTimeoutMs)) return cReadTimedOut;
    std::size_t piece = 0;
    std::string error;
    const TReceive result = Receive(Buffer + Got, Count - Got, piece, error);
    if (result == cFailed) return cReadFailed;
    if (result == cPeerClosed) return cReadPeerClosed;
    Got += piece;
  }
  return cReadComplete;
}

bool TIecTcpClient::Write(const uint8_t* Data, std::size_t Count, std::string& Error) {
  std::size_t sent = 0;
  return Send(Data, Count, sent, Error);
}

}  // namespace qor
