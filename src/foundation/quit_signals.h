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

#include <functional>
#include <memory>

namespace qor {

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
