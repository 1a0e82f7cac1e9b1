#include "editor/helpers/deadline_timer.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qor {

TDeadlineTimer::TDeadlineTimer(std::function<void()> Call, TNow Now)
    : FNow(std::move(Now)), FCall(std::move(Call)) {
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Fired(); });
}

void TDeadlineTimer::Start(std::chrono::milliseconds Interval, bool Repeating) {
  // A repeating timer of 0 ms would run its call for ever within one round of the loop.
  FInterval = std::max(Interval, std::chrono::milliseconds(Repeating ? 1 : 0));
  FRepeating = Repeating;
  FDue = Now() + FInterval;
  FActive = true;
  Arm();
}

void TDeadlineTimer::Stop() {
  FActive = false;
  FTimer.stop();
}

std::chrono::milliseconds TDeadlineTimer::Remaining() const {
  if (!FActive) return std::chrono::milliseconds(0);
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(FDue - Now()),
                  std::chrono::milliseconds(0));
}

void TDeadlineTimer::Arm() {
  const auto wait = Remaining().count();
  FTimer.start(static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(wait, 0, std::numeric_limits<int>::max())));
}

void TDeadlineTimer::Fired() {
  if (!FActive) return;
  const TClock::time_point now = Now();
  if (now < FDue) {
    Arm();
    return;
  }
  if (FRepeating) {
    FDue += FInterval;
    // A loop that fell behind does not run the missed rounds one after the other.
    if (FDue <= now) FDue = now + FInterval;
    Arm();
  } else {
    FActive = false;
  }
  // Last: the call may start or stop this timer.
  if (FCall) FCall();
}

}  // namespace qor
