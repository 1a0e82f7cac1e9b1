#include "editor/helpers/deadline_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>

namespace qor {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand: "at once" and "once due" are certain, whatever the machine.
struct TDeadlineHandClock {
  TDeadlineTimer::TClock::time_point Now{std::chrono::hours(1)};
  TDeadlineTimer::TNow Reader() {
    return [this] { return Now; };
  }
};

TEST(DeadlineTimer, AnEarlyFireWaitsForWhatIsLeft) {
  TDeadlineHandClock clock;
  int calls = 0;
  TDeadlineTimer timer([&] { ++calls; }, clock.Reader());
  timer.Start(10s);
  clock.Now += 4s;
  // A QTimer that fires before its interval has passed, as a coarse one may.
  timer.Fired();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(timer.IsActive());
  EXPECT_EQ(timer.Remaining(), 6s);
  clock.Now += 6s;
  timer.Fired();
  EXPECT_EQ(calls, 1);
}

TEST(DeadlineTimer, OnceDueItCallsOnceOrEveryIntervalWhenRepeating) {
  for (const bool repeating : {false, true}) {
    SCOPED_TRACE(repeating);
    TDeadlineHandClock clock;
    int calls = 0;
    TDeadlineTimer timer([&] { ++calls; }, clock.Reader());
    timer.Start(1ms, repeating);
    clock.Now += 1ms;
    timer.Fired();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer.IsActive(), repeating);
    // Fired again at once: the next deadline has not come (or there is none).
    timer.Fired();
    EXPECT_EQ(calls, 1);
    if (repeating) {
      clock.Now += 1ms;
      timer.Fired();
      EXPECT_EQ(calls, 2);
      // A loop that fell behind gets one call, and the next a whole interval later.
      clock.Now += 5ms;
      timer.Fired();
      timer.Fired();
      EXPECT_EQ(calls, 3);
      EXPECT_EQ(timer.Remaining(), 1ms);
    }
  }
}

TEST(DeadlineTimer, StoppedOrRestartedItDoesNotCall) {
  TDeadlineHandClock clock;
  int calls = 0;
  TDeadlineTimer timer([&] { ++calls; }, clock.Reader());
  timer.Start(0ms);
  timer.Stop();
  timer.Fired();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(timer.IsActive());
  EXPECT_EQ(timer.Remaining(), 0ms);
  // A start over a running timer counts from the new start.
  timer.Start(1ms);
  timer.Start(10s);
  clock.Now += 1ms;
  timer.Fired();
  EXPECT_EQ(calls, 0);
}

TEST(DeadlineTimer, TheLoopCallsItNoSoonerThanItsInterval) {
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point called{};
  TDeadlineTimer timer([&] { called = std::chrono::steady_clock::now(); });
  timer.Start(30ms);
  const QDeadlineTimer giveUp(60s);
  while (timer.IsActive() && !giveUp.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_FALSE(timer.IsActive());
  EXPECT_GE(called - started, 30ms);
}

}  // namespace
}  // namespace qor
