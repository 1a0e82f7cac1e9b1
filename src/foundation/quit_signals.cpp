/*
 * Carries a quit signal from its handler to the main thread. The handler sets a flag and writes
 * the signal's number into a pipe; a watcher thread blocked on that pipe reads it and posts the
 * callback. Long work can notice the flag sooner through ThrowIfQuitRequested, which throws only
 * on a thread where a TQuitCheck lives.
 */
#include "foundation/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "foundation/console_runner.h"

namespace qor {

namespace {

// The write end of the watcher's pipe, for the handler; -1 while none lives.
std::atomic<int> gSignalPipe{-1};
std::atomic<bool> gQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Only what a signal handler may do: the default action back for the next one, then one byte.
extern "C" void QuitSignalHandler(int Signal) {
  // The write below may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int signal : TQuitSignals::cSignals) ::sigaction(signal, &fallback, nullptr);
  gQuitRequested = true;
  const int pipe = gSignalPipe.load();
  const auto byte = static_cast<unsigned char>(Signal);
  if (pipe >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

const std::atomic<bool>& QuitRequested() {
  return gQuitRequested;
}

namespace {
// A count rather than a flag, so that the end of a nested check leaves the outer one in force.
thread_local int tQuitChecks = 0;
}  // namespace

TQuitCheck::TQuitCheck() {
  ++tQuitChecks;
}

TQuitCheck::~TQuitCheck() {
  --tQuitChecks;
}

void ThrowIfQuitRequested() {
  if (tQuitChecks > 0 && gQuitRequested.load(std::memory_order_relaxed)) throw EQuitRequested();
}

// Waits on the pipe, so that nothing polls; a 0 byte ends it.
class TQuitSignals::TWatcher : public TThread {
 public:
  TWatcher(int ReadEnd, int WriteEnd, std::function<void(int)> OnSignal)
      : TThread("TQuitSignalWatcher", sizeof(TWatcher)),
        FRead(ReadEnd),
        FWrite(WriteEnd),
        FOnSignal(std::move(OnSignal)) {}
  ~TWatcher() override {
    const unsigned char stop = 0;
    // Retried when interrupted: without the stop byte the watcher would stay blocked in read and
    // the wait below would not end.
    while (::write(FWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    TerminateAndWait();
    ::close(FRead);
    ::close(FWrite);
  }
  TWatcher(const TWatcher&) = delete;
  TWatcher& operator=(const TWatcher&) = delete;

 protected:
  void Execute() override {
    bool told = false;
    for (;;) {
      unsigned char byte = 0;
      const ssize_t got = ::read(FRead, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1 || byte == 0) return;
      // Handlers running on two threads at once may each write a byte; the callback is still
      // posted once.
      if (told) continue;
      told = true;
      MainThreadLink().Post([call = FOnSignal, signal = static_cast<int>(byte)] { call(signal); });
    }
  }

 private:
  const int FRead;
  const int FWrite;
  const std::function<void(int)> FOnSignal;
};

TQuitSignals::TQuitSignals(std::function<void(int Signal)> OnSignal) {
  if (gSignalPipe.load() != -1) throw std::logic_error("the quit signals are handled already");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the quit signals");
  FWatcher = std::make_unique<TWatcher>(ends[0], ends[1], std::move(OnSignal));
  FWatcher->Start();
  // Set before the handlers are installed, so that the first signal finds the pipe.
  gSignalPipe = ends[1];
  struct sigaction action {};
  action.sa_handler = QuitSignalHandler;
  sigemptyset(&action.sa_mask);
  // Holds back the other quit signals on this thread until the handler has written its byte.
  for (const int signal : cSignals) sigaddset(&action.sa_mask, signal);
  // Calls in other threads go on rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(cSignals); ++i) {
    ::sigaction(cSignals[i], &action, &FPrevious[i]);
  }
}

TQuitSignals::~TQuitSignals() {
  for (std::size_t i = 0; i < std::size(cSignals); ++i) {
    ::sigaction(cSignals[i], &FPrevious[i], nullptr);
  }
  // Follows the restored handling and precedes the closing of the pipe, so that a new signal finds
  // no closed descriptor.
  gSignalPipe = -1;
  FWatcher.reset();
  gQuitRequested = false;
}

}  // namespace qor
