#pragma once

// A timer for intervals a user sets or a peer relies on: its call never runs before the interval
// has passed. A QTimer may fire early (a coarse one up to 5 % of its interval, to align with
// others); this one checks its deadline when the QTimer fires and waits again for what is left.

#include <QTimer>

#include <chrono>
#include <functional>

namespace qor {

class TDeadlineTimer {
 public:
  using TClock = std::chrono::steady_clock;
  // What the deadlines are measured on; a test passes a clock it moves by hand.
  using TNow = std::function<TClock::time_point()>;

  explicit TDeadlineTimer(std::function<void()> Call = {}, TNow Now = {});
  TDeadlineTimer(const TDeadlineTimer&) = delete;
  TDeadlineTimer& operator=(const TDeadlineTimer&) = delete;

  void SetCall(std::function<void()> Call) { FCall = std::move(Call); }
  // Runs the call once Interval has passed; Repeating, again every Interval after that deadline.
  // A running timer starts anew.
  void Start(std::chrono::milliseconds Interval, bool Repeating = false);
  void Stop();
  bool IsActive() const { return FActive; }
  // Until the next call; zero when stopped or due.
  std::chrono::milliseconds Remaining() const;

  // What the QTimer runs when it fires; tests call it instead of waiting.
  void Fired();

 private:
  void Arm();
  TClock::time_point Now() const { return FNow ? FNow() : TClock::now(); }

  QTimer FTimer;
  TNow FNow;
  std::function<void()> FCall;
  TClock::time_point FDue{};
  std::chrono::milliseconds FInterval{0};
  bool FRepeating = false;
  bool FActive = false;
};

}  // namespace qor
