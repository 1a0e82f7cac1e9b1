/*
 * Exercises the service that lets worker threads run code on the main thread, and its timers. Post
 * queues a call and returns, while Send waits for the call to finish; queued calls and due timers
 * run only while the main thread pumps, through ProcessPending or PumpUntil. Workers therefore
 * have to be joined after the pumping or release they depend on. Timers follow a clock that can be
 * passed in, which lets the tests move time by hand. The last tests cover how waiting senders and
 * links behave when the service ends.
 */
#include "foundation/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qor {
namespace {

TEST(PumpedMainThread, PostedCallsRunInOrderOnlyWhenPumped) {
  TPumpedMainThread main;
  std::vector<int> order;
  std::thread worker([&] {
    main.Post([&] { order.push_back(1); });
    main.Post([&] { order.push_back(2); });
  });
  // Joining before the third Post fixes the order, as both worker calls are then already queued.
  worker.join();
  main.Post([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(main.ProcessPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(PumpedMainThread, ACallThatPostsItselfWaitsForTheNextRound) {
  TPumpedMainThread main;
  int runs = 0;
  // The function captures itself by reference and queues a new copy on each run. A round takes
  // only what was queued when it began; otherwise ProcessPending would never return here.
  std::function<void()> again = [&] {
    ++runs;
    main.Post(again);
  };
  main.Post(again);
  EXPECT_EQ(main.ProcessPending(), 1u);
  EXPECT_EQ(main.ProcessPending(), 1u);
  EXPECT_EQ(runs, 2);
}

TEST(PumpedMainThread, SendFromAWorkerRunsOnTheMainThreadAndBlocksUntilDone) {
  TPumpedMainThread main;
  std::atomic<bool> returned{false};
  bool ranOnMain = false;
  std::string errorSeen;
  // Send blocks until the main thread pumps, so the test pumps first and joins later; joining
  // first would leave both threads waiting for each other.
  std::thread worker([&] {
    main.Send([&] { ranOnMain = main.IsMainThread(); });
    try {
      // The exception is thrown on the main thread but comes out of Send in the worker that asked
      // for the call.
      main.Send([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      errorSeen = e.what();
    }
    // Set before Wake, so that the pump finds the condition true when it looks again.
    returned = true;
    main.Wake();
  });
  EXPECT_TRUE(main.PumpUntil([&] { return returned.load(); }, 10000));
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(errorSeen, "boom");
}

// Another loop drives the pump: it hears of every change, and arms its own timer for NextDue.
TEST(PumpedMainThread, ChangeHookAndNextDueLetAnotherLoopDriveIt) {
  TPumpedMainThread::TTimePoint now{};
  // This clock stands still, so neither timer can fall due and NextDue can be compared exactly.
  TPumpedMainThread main([&] { return now; });
  std::atomic<int> changes{0};
  main.SetChangeHook([&] { ++changes; });
  EXPECT_FALSE(main.NextDue());

  main.Post([] {});
  EXPECT_EQ(changes, 1);
  const auto late = main.StartSingleShot(500, [] {});
  const auto early = main.StartRepeating(200, [] {});
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(main.NextDue(), now + std::chrono::milliseconds(200));
  // Stopping the earliest timer counts as a change, because the driving loop has to move its own
  // timer from 200 to 500 ms.
  main.StopTimer(early);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(main.NextDue(), now + std::chrono::milliseconds(500));

  // A worker's Send is announced before it waits, or the driving loop would never serve it.
  std::atomic<bool> sent{false};
  std::thread worker([&] {
    main.Send([] {});
    sent = true;
    main.Wake();
  });
  EXPECT_TRUE(main.PumpUntil([&] { return sent.load(); }, 10000));
  worker.join();
  // Only the Send added to the count of 4; running queued calls and Wake do not call the hook.
  EXPECT_EQ(changes, 5);
  main.StopTimer(late);
  EXPECT_FALSE(main.NextDue());
}

TEST(PumpedMainThread, EndSendsReleasesWaitingSendersBeforeTheServiceGoes) {
  TPumpedMainThread main;
  std::atomic<bool> queued{false};
  // The hook tells the test that the Send has been queued, so EndSends really has a sender to
  // release. Nothing pumps here, so the call could not finish in any other way.
  main.SetChangeHook([&] { queued = true; });
  std::string errorSeen;
  std::thread worker([&] {
    try {
      main.Send([] {});
    } catch (const std::runtime_error& e) {
      errorSeen = e.what();
    }
  });
  while (!queued) std::this_thread::yield();
  main.EndSends();
  worker.join();
  EXPECT_EQ(errorSeen, "the main thread service has ended");
  bool refused = false;
  // A Send begun after EndSends is refused too, instead of waiting for a pump that may not come.
  std::thread late([&] {
    try {
      main.Send([] {});
    } catch (const std::runtime_error&) {
      refused = true;
    }
  });
  late.join();
  EXPECT_TRUE(refused);
}

TEST(PumpedMainThread, SendOnTheMainThreadRunsDirectly) {
  TPumpedMainThread main;
  bool ran = false;
  // Queueing the call would block the one thread that could run it, so it runs at once and leaves
  // nothing pending.
  main.Send([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(main.ProcessPending(), 0u);
}

TEST(PumpedMainThread, WakeEndsAWaitWhoseConditionAWorkerChanged) {
  TPumpedMainThread main;
  std::atomic<bool> looked{false};
  std::atomic<bool> flag{false};
  std::thread worker([&] {
    // Only once the pump has found the condition false.
    while (!looked) std::this_thread::yield();
    flag = true;
    main.Wake();
  });
  // Without the wake the pump would sleep for the whole (long) limit.
  EXPECT_TRUE(main.PumpUntil(
      [&] {
        // Tells the worker that the pump has looked, so the flag changes only after a first false
        // answer.
        looked = true;
        return flag.load();
      },
      60000));
  worker.join();
}

TEST(PumpedMainThread, PumpUntilGivesUpAtTheTimeLimit) {
  TPumpedMainThread main;
  EXPECT_FALSE(main.PumpUntil([] { return false; }, 20));
}

TEST(PumpedMainThread, TimersFireOnceOrRepeatUntilStopped) {
  TPumpedMainThread main;
  int single = 0;
  int repeated = 0;
  int stopped = 0;
  main.StartSingleShot(1, [&] { ++single; });
  // Declared before the timer starts, so that the callback can capture it and stop its own timer
  // during the third run.
  TMainThreadService::TTimerId repeating = 0;
  repeating = main.StartRepeating(1, [&] {
    if (++repeated == 3) main.StopTimer(repeating);
  });
  main.StopTimer(main.StartSingleShot(1, [&] { ++stopped; }));
  main.StopTimer(12345);  // unknown ids are ignored

  EXPECT_TRUE(main.PumpUntil([&] { return repeated == 3 && single == 1; }, 10000));
  // Pumps a little longer, to give a timer that should be finished or stopped the chance to fire
  // wrongly.
  main.PumpUntil([] { return false; }, 20);
  EXPECT_EQ(single, 1);
  EXPECT_EQ(repeated, 3);
  EXPECT_EQ(stopped, 0);
}

// A clock for the timers that only the test moves.
class TManualClock {
 public:
  TPumpedMainThread::TClockFn Fn() {
    // The function refers back to this clock, so the clock must outlive the service; the tests
    // declare it first for that reason.
    return [this] { return cStart + std::chrono::milliseconds(FMs.load()); };
  }
  void Set(long long ms) { FMs = ms; }

 private:
  static constexpr TPumpedMainThread::TTimePoint cStart{std::chrono::hours(1)};
  // Atomic because one test moves the clock from a worker while the main thread reads it.
  std::atomic<long long> FMs{0};
};

TEST(PumpedMainThread, TimersFireWhenTheirClockPassesThemAndNotBefore) {
  TManualClock clock;
  TPumpedMainThread main(clock.Fn());
  std::vector<std::string> fired;
  main.StartSingleShot(25000, [&] { fired.push_back("25 s"); });
  // The next due time is counted from the firing, not from the missed due time. After 33000 the
  // timer is due at 44000, fires once at 60000 and is then due at 60000 + 11000 = 71000, not at
  // 66000.
  main.StartRepeating(11000, [&] { fired.push_back("11 s"); });
  struct Step {
    long long atMs;
    std::vector<std::string> fired;
  };
  // clang-format off
  const Step steps[] = {
      {0, {}},
      {10999, {}},
      {11000, {"11 s"}},
      {21999, {}},
      {22000, {"11 s"}},
      {24999, {}},
      {25000, {"25 s"}},
      {32999, {}},
      {33000, {"11 s"}},
      {60000, {"11 s"}},  // the rounds missed meanwhile are not made up
      {70999, {}},
      {71000, {"11 s"}},
  };
  // clang-format on
  for (const auto& step : steps) {
    clock.Set(step.atMs);
    fired.clear();
    main.ProcessPending();
    EXPECT_EQ(fired, step.fired) << "at " << step.atMs << " ms";
  }

  // Timers due in the same round fire in the order of their due times.
  TManualClock jump;
  TPumpedMainThread other(jump.Fn());
  fired.clear();
  // The later timer is started first, so that start order and due order differ.
  other.StartSingleShot(25000, [&] { fired.push_back("25 s"); });
  other.StartSingleShot(11000, [&] { fired.push_back("11 s"); });
  jump.Set(30000);
  // Fired timers count in the result just as posted calls do.
  EXPECT_EQ(other.ProcessPending(), 2u);
  EXPECT_EQ(fired, (std::vector<std::string>{"11 s", "25 s"}));
}

TEST(PumpedMainThread, PumpUntilFiresTimersByTheirClockAndLimitsInRealTime) {
  TManualClock clock;
  TPumpedMainThread main(clock.Fn());
  bool fired = false;
  main.StartSingleShot(11000, [&] { fired = true; });
  clock.Set(10999);
  // The timer's clock stays at 10999, yet the wait ends after 30 ms of real time. If the limit
  // followed the same clock, this call would hang.
  EXPECT_FALSE(main.PumpUntil([&] { return fired; }, 30));
  std::thread mover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.Set(11000);
    // Moving the clock does not itself rouse the pump, so the worker wakes it to look at the
    // timers again.
    main.Wake();
  });
  EXPECT_TRUE(main.PumpUntil([&] { return fired; }, 10000));
  mover.join();
}

// Refuses to pump once armed, so that a queued send is left waiting for the destructor.
class TArmablePump : public TPumpedMainThread {
 public:
  // Pumping is allowed only on the main thread, so once armed even the owning thread is refused
  // with a logic_error.
  bool IsMainThread() const override { return !armed && TPumpedMainThread::IsMainThread(); }
  std::atomic<bool> armed{false};
};

TEST(PumpedMainThread, DestroyingTheServiceReleasesAWaitingSenderWithAnError) {
  for (const bool throughLink : {false, true}) {
    auto main = std::make_unique<TArmablePump>();
    TArmablePump* service = main.get();
    const std::shared_ptr<TMainThreadLink> link = service->Link();
    bool ran = false;
    std::string errorSeen;
    std::thread worker;
    // The pump's wait ends once the send is queued and its sender waits; the round that would
    // run it is refused.
    EXPECT_THROW(service->PumpUntil(
                     [&] {
                       // The condition may be asked more than once, but the worker must start only
                       // once. Arming comes before the start, so no later round can run the send.
                       if (!worker.joinable()) {
                         service->armed = true;
                         worker = std::thread([&] {
                           try {
                             if (throughLink) {
                               link->Send([&] { ran = true; });
                             } else {
                               service->Send([&] { ran = true; });
                             }
                           } catch (const std::runtime_error& e) {
                             errorSeen = e.what();
                           }
                         });
                       }
                       return false;
                     },
                     -1),
                 std::logic_error);
    // Destroying the service is what releases the worker, so it has to come before the join.
    main.reset();
    worker.join();
    EXPECT_FALSE(ran) << throughLink;
    EXPECT_EQ(errorSeen, "the main thread service has ended") << throughLink;
  }
}

TEST(PumpedMainThread, ALinkOutlivesItsServiceAndThenReachesNothing) {
  auto main = std::make_unique<TPumpedMainThread>();
  const std::shared_ptr<TMainThreadLink> link = main->Link();
  bool ran = false;
  // Queued but not yet pumped when the service goes, so this call is dropped with it.
  link->Post([&] { ran = true; });
  EXPECT_TRUE(link->IsMainThread());
  EXPECT_FALSE(link->Ended());
  main.reset();

  EXPECT_TRUE(link->Ended());
  EXPECT_FALSE(link->IsMainThread());
  // After the end, Post and Wake do nothing, and PumpUntil answers false even for a condition that
  // holds. Send raises instead, because its caller counts on the call having run.
  link->Post([&] { ran = true; });
  link->Wake();
  EXPECT_FALSE(link->PumpUntil([] { return true; }, -1));
  std::string errorSeen;
  std::thread worker([&] {
    try {
      link->Send([&] { ran = true; });
    } catch (const std::runtime_error& e) {
      errorSeen = e.what();
    }
  });
  worker.join();
  EXPECT_EQ(errorSeen, "the main thread service has ended");
  EXPECT_FALSE(ran);
}

TEST(PumpedMainThread, PumpingFromAnotherThreadIsRefused) {
  TPumpedMainThread main;
  bool refused = false;
  std::thread worker([&] {
    // Caught inside the worker, since an exception leaving a thread's function would end the
    // program.
    try {
      main.ProcessPending();
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  worker.join();
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace qor
