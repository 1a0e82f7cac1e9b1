#pragma once

// Waiting until a test's background work is over, so that a check that something did not
// happen looks at a state nothing can change any more.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "foundation/console_runner.h"
#include "foundation/main_thread.h"

namespace qor::test {

// Serves Main until Done holds, looking again every few milliseconds: a condition outside the
// main thread (a file, another process) wakes no pump. False after TimeoutMs of real time.
inline bool PumpUntilSeen(TPumpedMainThread& Main, const std::function<bool()>& Done,
                          int TimeoutMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Main.PumpUntil(Done, 10)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
  return true;
}

// Serves Main until every thread of the program (GlobalThreadList) but Keep is finished or
// not started, and a round of Main then runs nothing: what those threads handed over has run,
// and nothing it started is still going. False after TimeoutMs of real time.
inline bool SettleThreads(TPumpedMainThread& Main, const std::vector<const TThread*>& Keep = {},
                          int TimeoutMs = 30000) {
  const auto busy = [&] {
    bool found = false;
    GlobalThreadList().ForEachLocked([&](const TThread& thread) {
      const bool kept = std::find(Keep.begin(), Keep.end(), &thread) != Keep.end();
      if (!kept && thread.Started() && !thread.Finished()) found = true;
    });
    return found;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A finishing thread wakes the pump.
    if (left.count() <= 0 ||
        !Main.PumpUntil([&] { return !busy(); }, static_cast<int>(left.count()))) {
      return false;
    }
    if (Main.ProcessPending() == 0 && !busy()) return true;
  }
}

}  // namespace qor::test
