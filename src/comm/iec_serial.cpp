/*
 * Drives a serial line on Linux through one non-blocking descriptor, with the time-outs kept here
 * by poll instead of by the terminal driver. Open takes the port exclusively, one of the two
 * settings methods puts it in raw mode, and Read and Write then move octets until the count, a
 * time-out, an error or the stop ends them. FFd is shared by all of this: -1 means closed, and the
 * methods then do nothing or return a neutral result. SetTimeouts supplies the limits that later
 * transfers work with. A readable FStopFd cuts short each wait, so another thread can end a
 * transfer early.
 */
#include "comm/iec_serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace qor {

namespace {

using TClock = std::chrono::steady_clock;

// A rate without a termios constant falls back to 9600: 14400, for example, gives B9600.
speed_t SpeedOf(uint32_t Baud) {
  switch (Baud) {
    case 110:
      return B110;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 576000:
      return B576000;
    case 921600:
      return B921600;
    default:
      return B9600;
  }
}

// Rounds down to whole milliseconds and stops at 0, because poll takes a negative time-out as
// waiting forever.
int RemainingMs(TClock::time_point Deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for Events on Fd or the stop; the revents of Fd, 0 on time-out or stop.
short WaitFd(int Fd, int StopFd, short Events, int TimeoutMs, bool& Stopped) {
  pollfd fds[2] = {{Fd, Events, 0}, {StopFd, POLLIN, 0}};
  // A negative StopFd means there is no stop to watch, so only Fd is polled.
  const nfds_t count = StopFd >= 0 ? 2 : 1;
  for (;;) {
    const int n = ::poll(fds, count, TimeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    // The stop wins even when Fd is ready too. StopFd is only polled, not read, so it stays
    // signalled for the waits that follow.
    if (count == 2 && (fds[1].revents & POLLIN)) {
      Stopped = true;
      return 0;
    }
    return fds[0].revents;
  }
}

}  // namespace

TIecSerialPort::~TIecSerialPort() {
  Close();
}

bool TIecSerialPort::Open(const std::string& Path, std::string& Error) {
  Close();
  // O_NONBLOCK keeps open from waiting for carrier and makes full or empty queues answer EAGAIN,
  // which the Read and Write loops rely on. O_NOCTTY keeps the line from becoming the controlling
  // terminal.
  const int fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Error = std::strerror(errno);
    return false;
  }
  // Root passes TIOCEXCL; the lock keeps a second opener out all the same.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno must be read before close, which may overwrite it.
    Error = errno == EWOULDBLOCK ? "the port is in use" : std::strerror(errno);
    ::close(fd);
    return false;
  }
  ::ioctl(fd, TIOCEXCL);
  FFd = fd;
  // The driver's counters carry on across openings, so PollEvents has to take a new baseline.
  FHaveCounts = false;
  return true;
}

void TIecSerialPort::Close() {
  if (FFd < 0) return;
  // The exclusive mark outlives the descriptor on a terminal that stays open elsewhere.
  ::ioctl(FFd, TIOCNXCL);
  ::close(FFd);
  FFd = -1;
}

// Only probes whether the descriptor answers as a terminal; the settings read are dropped.
bool TIecSerialPort::ReadSettings() {
  termios tio{};
  return FFd >= 0 && ::tcgetattr(FFd, &tio) == 0;
}

// Sets 8 data bits and one stop bit without flow control. ParityCode 1 is odd, 2 is even, anything
// else none. With parity an octet takes 11 bits on the wire, so 10 octets at 9600 baud last about
// 11.5 ms.
void TIecSerialPort::ApplyLineSettings(uint32_t Baud, uint8_t ParityCode) {
  termios tio{};
  if (FFd < 0 || ::tcgetattr(FFd, &tio) != 0) return;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  if (ParityCode == 1 || ParityCode == 2) {
    tio.c_cflag |= PARENB;
    if (ParityCode == 1) tio.c_cflag |= PARODD;
    tio.c_iflag |= INPCK;
  }
  // With both at 0 the driver's read returns at once; Read does the waiting.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, SpeedOf(Baud));
  ::cfsetospeed(&tio, SpeedOf(Baud));
  ::tcsetattr(FFd, TCSANOW, &tio);
  SetRts(true);
}

void TIecSerialPort::ApplyRawKeepingDriverSettings() {
  termios tio{};
  if (FFd < 0 || ::tcgetattr(FFd, &tio) != 0) return;
  // Saved first because cfmakeraw clears PARENB. Stop bits and CRTSCTS stay as found, while the
  // data size becomes 8 bits.
  const tcflag_t parity = tio.c_cflag & (PARENB | PARODD);
  const tcflag_t parityCheck = tio.c_iflag & INPCK;
  const speed_t in = ::cfgetispeed(&tio);
  const speed_t out = ::cfgetospeed(&tio);
  ::cfmakeraw(&tio);
  tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(PARENB | PARODD)) | parity | CREAD | CLOCAL;
  tio.c_iflag = (tio.c_iflag & ~static_cast<tcflag_t>(IXON | IXOFF | IXANY)) | parityCheck;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, in);
  ::cfsetospeed(&tio, out);
  ::tcsetattr(FFd, TCSANOW, &tio);
}

void TIecSerialPort::SetTimeouts(uint32_t ReadInterval, uint32_t ReadMultiplier,
                                 uint32_t ReadConstant, uint32_t WriteMultiplier,
                                 uint32_t WriteConstant) {
  FReadInterval = ReadInterval;
  FReadMultiplier = ReadMultiplier;
  FReadConstant = ReadConstant;
  FWriteMultiplier = WriteMultiplier;
  FWriteConstant = WriteConstant;
}

std::size_t TIecSerialPort::Read(uint8_t* Buffer, std::size_t Count) {
  if (FFd < 0 || Count == 0) return 0;
  const auto start = TClock::now();
  // Limit for the whole read: multiplier 2, constant 100 and Count 10 give 120 ms.
  const auto total = start + std::chrono::milliseconds(FReadMultiplier * Count + FReadConstant);
  std::size_t got = 0;
  auto lastOctet = start;
  while (got < Count) {
    int wait = RemainingMs(total);
    if (got > 0) {
      const auto gapEnd = lastOctet + std::chrono::milliseconds(FReadInterval);
      // Once octets have arrived, a silence longer than FReadInterval ends the read with what it
      // has.
      if (TClock::now() > gapEnd) break;
      // The extra millisecond makes up for the rounding down, so poll wakes after the gap has
      // ended instead of spinning through its last fraction.
      wait = std::min(wait, RemainingMs(gapEnd) + 1);
    }
    if (wait <= 0 && TClock::now() >= total) break;
    bool stopped = false;
    const short ev = WaitFd(FFd, FStopFd, POLLIN, wait, stopped);
    if (stopped) break;
    if (ev & POLLIN) {
      const ssize_t n = ::read(FFd, Buffer + got, Count - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        lastOctet = TClock::now();
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;
    }
    // poll ignores the descriptor -1, so the pause below, at most 10 ms a round, can be ended
    // early only by the stop.
    if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
      // A hung-up line answers at once; wait out the time-out instead of spinning.
      if (!stopped) WaitFd(-1, FStopFd, 0, std::min(wait, 10), stopped);
      if (stopped) break;
    }
    if (TClock::now() >= total) break;
  }
  return got;
}

std::size_t TIecSerialPort::Write(const uint8_t* Data, std::size_t Count) {
  if (FFd < 0) return 0;
  const auto deadline =
      TClock::now() + std::chrono::milliseconds(FWriteMultiplier * Count + FWriteConstant);
  std::size_t sent = 0;
  while (sent < Count) {
    // Writes first and waits for POLLOUT only when the queue takes nothing. A short count tells
    // the caller that an error, the time-out or the stop came first.
    const ssize_t n = ::write(FFd, Data + sent, Count - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    bool stopped = false;
    const short ev = WaitFd(FFd, FStopFd, POLLOUT, RemainingMs(deadline), stopped);
    if (stopped || !(ev & POLLOUT)) break;
  }
  return sent;
}

// A single attempt: octets that don't fit in the queue are dropped and the caller isn't told.
void TIecSerialPort::WriteNoWait(const uint8_t* Data, std::size_t Count) {
  if (FFd < 0) return;
  // The octets are on their way or lost; the port is reopened right after.
  if (::write(FFd, Data, Count) < 0) return;
}

void TIecSerialPort::Purge(bool Input, bool Output) {
  if (FFd < 0) return;
  if (Input && Output) {
    ::tcflush(FFd, TCIOFLUSH);
  } else if (Input) {
    ::tcflush(FFd, TCIFLUSH);
  } else if (Output) {
    ::tcflush(FFd, TCOFLUSH);
  }
}

void TIecSerialPort::SetRts(bool On) {
  int bits = TIOCM_RTS;
  if (FFd >= 0) ::ioctl(FFd, On ? TIOCMBIS : TIOCMBIC, &bits);
}

void TIecSerialPort::SetDtr(bool On) {
  int bits = TIOCM_DTR;
  if (FFd >= 0) ::ioctl(FFd, On ? TIOCMBIS : TIOCMBIC, &bits);
}

bool TIecSerialPort::ReadModemStatus(int& Status) {
  Status = 0;
  return FFd >= 0 && ::ioctl(FFd, TIOCMGET, &Status) == 0;
}

bool TIecSerialPort::CtsOn() {
  int status = 0;
  return ReadModemStatus(status) && (status & TIOCM_CTS);
}

bool TIecSerialPort::OutputQueueEmpty() {
  int pending = 0;
  // A closed or failing port counts as empty, so a caller waiting for the queue to drain isn't
  // held up.
  if (FFd < 0 || ::ioctl(FFd, TIOCOUTQ, &pending) != 0) return true;
  return pending == 0;
}

void TIecSerialPort::ClearBreak() {
  if (FFd >= 0) ::ioctl(FFd, TIOCCBRK);
}

TIecSerialPort::TLineEvents TIecSerialPort::PollEvents() {
  TLineEvents events;
  if (FFd < 0) return events;
  serial_icounter_struct counts{};
  if (::ioctl(FFd, TIOCGICOUNT, &counts) == 0) {
    const int errors = counts.frame + counts.parity + counts.overrun + counts.buf_overrun;
    // The counters only grow, so events are differences from the last call: an error sum going
    // from 3 to 5 sets LineError. The first call after Open only stores the baseline.
    if (FHaveCounts) {
      events.Break = counts.brk != FBreaks;
      events.LineError = errors != FErrors;
    }
    FBreaks = counts.brk;
    FErrors = errors;
    FHaveCounts = true;
  }
  int waiting = 0;
  events.Received = ::ioctl(FFd, FIONREAD, &waiting) == 0 && waiting > 0;
  return events;
}

bool TIecSerialPort::Open(const TIecLineTarget& Target, std::string& Error) {
  return Open(Target.Path, Error);
}

TIecLine::TReadEnd TIecSerialPort::Read(uint8_t* Buffer, std::size_t Count, std::size_t& Got) {
  Got = Read(Buffer, Count);
  // A second pass with fresh time-outs fetches the rest: if 4 of 10 octets came, it asks for 6. A
  // silent line thus costs the total time-out twice, and a stop is also reported as cReadTimedOut.
  if (Got < Count) Got += Read(Buffer + Got, Count - Got);
  return Got == Count ? cReadComplete : cReadTimedOut;
}

bool TIecSerialPort::Write(const uint8_t* Data, std::size_t Count, std::string& Error) {
  if (Write(Data, Count) == Count) return true;
  Error = "the line took not all octets";
  return false;
}

}  // namespace qor
