#include "foundation/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "foundation/main_thread.h"

namespace qor {
namespace {

void* HandlerOf(int Signal) {
  struct sigaction current {};
  ::sigaction(Signal, nullptr, &current);
  return reinterpret_cast<void*>(current.sa_handler);
}

// Only the first signal is raised here: the next would end the test's own process.
TEST(QuitSignals, TheFirstReachesTheMainThreadTheNextFindsTheDefaultAndAllComeBackAfter) {
  TPumpedMainThread main;
  SetMainThread(&main);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGHUP, &ignore, &previous);
  std::vector<int> seen;
  {
    TQuitSignals quit([&](int Signal) { seen.push_back(Signal); });
    EXPECT_THROW(TQuitSignals([](int) {}), std::logic_error);
    for (const int signal : TQuitSignals::cSignals) {
      EXPECT_NE(HandlerOf(signal), reinterpret_cast<void*>(SIG_DFL)) << signal;
      EXPECT_NE(HandlerOf(signal), reinterpret_cast<void*>(SIG_IGN)) << signal;
    }
    EXPECT_FALSE(QuitRequested());
    ASSERT_EQ(::raise(SIGHUP), 0);
    // Not in the handler: on the main thread, once it is served. Work that keeps the main
    // thread busy sees the request at once.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(QuitRequested());
    EXPECT_TRUE(main.PumpUntil([&] { return !seen.empty(); }, 30000));
    EXPECT_EQ(seen, std::vector<int>{SIGHUP});
    for (const int signal : TQuitSignals::cSignals) {
      EXPECT_EQ(HandlerOf(signal), reinterpret_cast<void*>(SIG_DFL)) << signal;
    }
  }
  EXPECT_FALSE(QuitRequested());
  EXPECT_EQ(HandlerOf(SIGHUP), reinterpret_cast<void*>(SIG_IGN));
  EXPECT_EQ(HandlerOf(SIGTERM), reinterpret_cast<void*>(SIG_DFL));
  ::sigaction(SIGHUP, &previous, nullptr);
  SetMainThread(nullptr);
}

}  // namespace
}  // namespace qor
