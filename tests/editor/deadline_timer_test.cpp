#include "editor/helpers/deadline_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>

namespace qor {
namespace {

using namespace std::chrono_literals;

// Spins until the steady clock has passed the timer's deadline.
void WaitUntilDue(const TDeadlineTimer& Timer) {
  while (Timer.Remaining() > 0ms) {
  }
}

TEST(DeadlineTimer, AnEarlyFireWaitsForWhatIsLeft) {
  int calls = 0;
  TDeadlineTimer timer([&] { ++calls; });
  timer.Start(10s);
  // A QTimer that fires before its interval has passed, as a coarse one may.
  timer.Fired();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(timer.IsActive());
  EXPECT_GT(timer.Remaining(), 0ms);
  EXPECT_LE(timer.Remaining(), 10s);
}

TEST(DeadlineTimer, OnceDueItCallsOnceOrEveryIntervalWhenRepeating) {
  for (const bool repeating : {false, true}) {
    SCOPED_TRACE(repeating);
    int calls = 0;
    TDeadlineTimer timer([&] { ++calls; });
    timer.Start(1ms, repeating);
    WaitUntilDue(timer);
    timer.Fired();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer.IsActive(), repeating);
    // Fired again at once: the next deadline has not come (or there is none).
    timer.Fired();
    EXPECT_EQ(calls, 1);
    if (repeating) {
      WaitUntilDue(timer);
      timer.Fired();
      EXPECT_EQ(calls, 2);
    }
  }
}

TEST(DeadlineTimer, StoppedOrRestartedItDoesNotCall) {
  int calls = 0;
  TDeadlineTimer timer([&] { ++calls; });
  timer.Start(0ms);
  timer.Stop();
  timer.Fired();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(timer.IsActive());
  EXPECT_EQ(timer.Remaining(), 0ms);
  // A start over a running timer counts from the new start.
  timer.Start(1ms);
  timer.Start(10s);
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
