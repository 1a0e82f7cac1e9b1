#pragma once

// The signals that ask the program to end: SIGTERM, SIGINT and SIGHUP. Left to their default
// action they end the process on the spot, leaving the password file of the SSH tools, the work
// folder with the device's files and the tools' own processes behind. While a TQuitSignals
// lives, the first of them reaches its handler on the main thread instead (through the
// main-thread service, which must be set when it is made), so that the program ends its own
// way. The next one finds the default action again and ends the process at once, should the
// program's own end hang.
//
// One at a time, made and destroyed on the main thread.

#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace qor {

// Set by the first quit signal, in the handler itself, while a TQuitSignals lives: long work
// on the main thread (packing a snapshot) checks it, for the handler's call on the main thread
// waits until that work is over. Cleared when the TQuitSignals goes.
const std::atomic<bool>& QuitRequested();

// What long work throws when it gives up because the program was asked to end.
class EQuitRequested : public std::runtime_error {
 public:
  EQuitRequested() : std::runtime_error("The program is ending") {}
};

// Marks long work on this thread that gives up once the program is asked to end: while one
// lives, ThrowIfQuitRequested throws EQuitRequested after a quit signal. Elsewhere (a close,
// a destructor) the checks do nothing.
class TQuitCheck {
 public:
  TQuitCheck();
  ~TQuitCheck();
  TQuitCheck(const TQuitCheck&) = delete;
  TQuitCheck& operator=(const TQuitCheck&) = delete;
};
void ThrowIfQuitRequested();

class TQuitSignals {
 public:
  explicit TQuitSignals(std::function<void(int Signal)> OnSignal);
  // The signals' previous handling comes back.
  ~TQuitSignals();
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

  static constexpr int cSignals[] = {SIGTERM, SIGINT, SIGHUP};

 private:
  class TWatcher;
  std::unique_ptr<TWatcher> FWatcher;
  struct sigaction FPrevious[std::size(cSignals)];
};

}  // namespace qor
