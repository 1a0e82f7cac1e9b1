#pragma once

// A quit request as the program gets one, for one scope: the quit signals are handled (on a
// pumped main thread of its own when none is set) and Raise sends SIGHUP to this process. The
// signal's default action never reaches the test: SIGHUP is ignored around the scope, and the
// handling, with QuitRequested(), ends with it.

#include <signal.h>

#include <memory>

#include "foundation/main_thread.h"
#include "foundation/quit_signals.h"

namespace qor::test {

class TQuitRequest {
 public:
  TQuitRequest() {
    if (MainThread() == nullptr) {
      FMain = std::make_unique<TPumpedMainThread>();
      SetMainThread(FMain.get());
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, &FPrevious);
    FSignals = std::make_unique<TQuitSignals>([](int) {});
  }
  ~TQuitRequest() {
    FSignals.reset();
    ::sigaction(SIGHUP, &FPrevious, nullptr);
    if (FMain) SetMainThread(nullptr);
  }
  TQuitRequest(const TQuitRequest&) = delete;
  TQuitRequest& operator=(const TQuitRequest&) = delete;

  // QuitRequested() holds from now on, until the scope ends.
  void Raise() { ::raise(SIGHUP); }

 private:
  std::unique_ptr<TPumpedMainThread> FMain;
  struct sigaction FPrevious {};
  std::unique_ptr<TQuitSignals> FSignals;
};

}  // namespace qor::test
