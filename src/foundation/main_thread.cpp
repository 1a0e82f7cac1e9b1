/*
 * Lets other threads hand calls to one main thread, which runs them together with its timers. Post
 * queues a call and returns, Send queues it and blocks until it has run, and the main thread works
 * both off in ProcessPending or PumpUntil. Queue and timers share one mutex, which is released
 * while a callback runs, so callbacks may post or start timers themselves. The link stays usable
 * after the service has ended: each call through it registers as a user, and End waits until the
 * users have left.
 */
#include "foundation/main_thread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>

namespace qor {

namespace {

std::atomic<TMainThreadService*> gMainThread{nullptr};

constexpr const char* cEndedText = "the main thread service has ended";

}  // namespace

TMainThreadService* MainThread() {
  return gMainThread.load();
}

void SetMainThread(TMainThreadService* Service) {
  gMainThread.store(Service);
}

// Holds the service for one call through the link; empty once the service has ended.
class TMainThreadLink::TUse {
 public:
  explicit TUse(const TMainThreadLink& Link) : FLink(Link) {
    // Reading the pointer and counting the user happen under one lock; otherwise End could see no
    // users between the two and let the service go while it is being used.
    std::lock_guard lock(FLink.FMutex);
    FService = FLink.FService;
    if (FService) ++FLink.FUsers;
  }
  ~TUse() {
    if (!FService) return;
    std::lock_guard lock(FLink.FMutex);
    if (--FLink.FUsers == 0) FLink.FIdleCv.notify_all();
  }
  TUse(const TUse&) = delete;
  TUse& operator=(const TUse&) = delete;

  TMainThreadService* operator->() const { return FService; }
  explicit operator bool() const { return FService != nullptr; }

 private:
  const TMainThreadLink& FLink;
  TMainThreadService* FService;
};

void TMainThreadLink::Post(std::function<void()> Call) {
  // After the end a posted call is dropped silently, whereas Send throws, since its caller relies
  // on the call having run.
  if (TUse service{*this}) service->Post(std::move(Call));
}

void TMainThreadLink::Send(std::function<void()> Call) {
  TUse service{*this};
  if (!service) throw std::runtime_error(cEndedText);
  service->Send(std::move(Call));
}

void TMainThreadLink::Wake() {
  if (TUse service{*this}) service->Wake();
}

bool TMainThreadLink::IsMainThread() const {
  TUse service{*this};
  return service && service->IsMainThread();
}

bool TMainThreadLink::PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  TUse service{*this};
  return service && service->PumpUntil(Done, TimeoutMs);
}

bool TMainThreadLink::Ended() const {
  std::lock_guard lock(FMutex);
  return FService == nullptr;
}

void TMainThreadLink::End() {
  std::unique_lock lock(FMutex);
  // Cleared before the wait, which releases the mutex, so no new user can join. Calling End from
  // within a call made through the link would wait for itself.
  FService = nullptr;
  FIdleCv.wait(lock, [this] { return FUsers == 0; });
}

// Shared by a blocked sender and its queue entry. Done and Error are written under FMutex, and the
// sender reads Error only after it has seen Done.
struct TPumpedMainThread::TSendState {
  bool Done = false;
  std::exception_ptr Error;
};

// The constructing thread becomes the main thread, and pumping from another one throws.
TPumpedMainThread::TPumpedMainThread(TClockFn Clock)
    : FMainId(std::this_thread::get_id()), FClock(std::move(Clock)) {}

TPumpedMainThread::~TPumpedMainThread() {
  EndSends();
  // A worker's Send through the link is released above, so the link's wait cannot block on us.
  EndLink();
  std::unique_lock lock(FMutex);
  // Released senders still re-lock FMutex on their way out: it must outlive them.
  FSendCv.wait(lock, [this] { return FSenders == 0; });
}

void TPumpedMainThread::EndSends() {
  TMainThreadService* self = this;
  // Clears the global pointer only if it still names this service, so one installed in the
  // meantime stays.
  gMainThread.compare_exchange_strong(self, nullptr);
  std::lock_guard lock(FMutex);
  // Set under the same lock as the release below: a Send is either already queued and released
  // here, or sees the flag and throws.
  FEnded = true;
  for (auto& call : FQueue) {
    if (!call.SendState) continue;
    call.SendState->Error = std::make_exception_ptr(std::runtime_error(cEndedText));
    call.SendState->Done = true;
    call.SendState.reset();
  }
  FSendCv.notify_all();
}

void TPumpedMainThread::Post(std::function<void()> Call) {
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(TCall{std::move(Call), nullptr});
    FWakeCv.notify_all();
  }
  // Runs after the lock is released, so that reacting to the change may take FMutex again, as
  // NextDue does.
  Changed();
}

void TPumpedMainThread::Send(std::function<void()> Call) {
  // A queued call would wait here for the very thread that has to run it.
  if (IsMainThread()) {
    Call();
    return;
  }
  auto state = std::make_shared<TSendState>();
  std::unique_lock lock(FMutex);
  if (FEnded) throw std::runtime_error(cEndedText);
  FQueue.push_back(TCall{std::move(Call), state});
  ++FSenders;
  FWakeCv.notify_all();
  lock.unlock();
  Changed();
  lock.lock();
  // All senders share this condition variable, so each waits for its own state and wake-ups go to
  // all of them.
  FSendCv.wait(lock, [&] { return state->Done; });
  // The destructor may be waiting for the last sender to leave.
  if (--FSenders == 0) FSendCv.notify_all();
  lock.unlock();
  if (state->Error) std::rethrow_exception(state->Error);
}

TMainThreadService::TTimerId TPumpedMainThread::StartTimer(int IntervalMs, bool Repeating,
                                                           std::function<void()> Call) {
  // A repeating timer of 0 ms would fire again within the same round for ever.
  const auto interval = std::chrono::milliseconds(std::max(IntervalMs, Repeating ? 1 : 0));
  TTimerId id;
  {
    std::lock_guard lock(FMutex);
    id = FNextTimerId++;
    FTimers[id] = TTimer{Now() + interval, interval, Repeating,
                         std::make_shared<std::function<void()>>(std::move(Call))};
    FWakeCv.notify_all();
  }
  Changed();
  return id;
}

void TPumpedMainThread::StopTimer(TTimerId Id) {
  {
    std::lock_guard lock(FMutex);
    FTimers.erase(Id);
  }
  Changed();
}

std::optional<TPumpedMainThread::TTimePoint> TPumpedMainThread::NextDue() const {
  std::lock_guard lock(FMutex);
  std::optional<TTimePoint> next;
  for (const auto& [id, timer] : FTimers) {
    if (!next || timer.Due < *next) next = timer.Due;
  }
  return next;
}

bool TPumpedMainThread::IsMainThread() const {
  return std::this_thread::get_id() == FMainId;
}

void TPumpedMainThread::Wake() {
  std::lock_guard lock(FMutex);
  // The flag keeps a wake-up that arrives before the pump starts waiting.
  FWoken = true;
  FWakeCv.notify_all();
}

void TPumpedMainThread::CheckMainThread() const {
  if (!IsMainThread()) throw std::logic_error("the main thread is pumped from another thread");
}

// An exception from a posted call leaves through the pump, while one from a sent call is caught
// and rethrown in the sender.
void TPumpedMainThread::RunCall(TCall& Call) {
  if (!Call.SendState) {
    if (Call.Fn) Call.Fn();
    return;
  }
  std::exception_ptr error;
  try {
    if (Call.Fn) Call.Fn();
  } catch (...) {
    error = std::current_exception();
  }
  // The sender is left holding the only references, so the exception dies on its thread.
  std::lock_guard lock(FMutex);
  Call.SendState->Error = std::move(error);
  Call.SendState->Done = true;
  Call.SendState.reset();
  FSendCv.notify_all();
}

std::size_t TPumpedMainThread::RunDueTimers() {
  TTimePoint roundStart;
  {
    std::lock_guard lock(FMutex);
    // The round's time is fixed once, so timers falling due while callbacks run are left for the
    // next round.
    roundStart = Now();
  }
  std::size_t ran = 0;
  for (;;) {
    std::shared_ptr<std::function<void()>> fn;
    {
      std::lock_guard lock(FMutex);
      auto next = FTimers.end();
      for (auto it = FTimers.begin(); it != FTimers.end(); ++it) {
        if (it->second.Due <= roundStart &&
            (next == FTimers.end() || it->second.Due < next->second.Due))
          next = it;
      }
      if (next == FTimers.end()) break;
      // This reference keeps the function alive while it runs, even when it stops its own timer.
      fn = next->second.Fn;
      if (next->second.Repeating) {
        auto& timer = next->second;
        // Adding to the due time rather than to the present keeps a steady rhythm. With an
        // interval of 100 ms, a timer due at 0 and first served at 350 moves to 100, which is
        // still past, and so on to 450: one firing instead of four.
        timer.Due += timer.Interval;
        // A pump that fell behind does not fire the missed rounds one after the other.
        if (timer.Due <= roundStart) timer.Due = Now() + timer.Interval;
      } else {
        FTimers.erase(next);
      }
    }
    ++ran;
    if (*fn) (*fn)();
  }
  return ran;
}

std::size_t TPumpedMainThread::ProcessPending() {
  CheckMainThread();
  std::size_t count;
  {
    std::lock_guard lock(FMutex);
    // Counted up front, so calls queued by the ones running wait for the next round and a call
    // that posts itself again cannot hold the loop.
    count = FQueue.size();
  }
  std::size_t ran = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TCall call;
    {
      std::lock_guard lock(FMutex);
      // A call may itself pump and empty the queue, leaving fewer entries than were counted.
      if (FQueue.empty()) break;
      call = std::move(FQueue.front());
      FQueue.pop_front();
    }
    ++ran;
    RunCall(call);
  }
  return ran + RunDueTimers();
}

bool TPumpedMainThread::PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  CheckMainThread();
  using TRealClock = std::chrono::steady_clock;
  // A negative timeout waits without limit. With 0, one round still runs and Done is tested once
  // before giving up.
  const bool limited = TimeoutMs >= 0;
  const auto deadline = TRealClock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
  for (;;) {
    ProcessPending();
    if (Done()) return true;
    std::unique_lock lock(FMutex);
    const auto now = TRealClock::now();
    if (limited && now >= deadline) return false;
    auto wakeAt = limited ? deadline : TRealClock::time_point::max();
    if (!FTimers.empty()) {
      const auto clockNow = Now();
      auto nextDue = TTimePoint::max();
      for (const auto& [id, timer] : FTimers) nextDue = std::min(nextDue, timer.Due);
      if (nextDue <= clockNow) continue;
      // The timers' clock may be one moved by hand: wait for its distance in real time.
      if (nextDue - clockNow < wakeAt - now) wakeAt = now + (nextDue - clockNow);
    }
    // Tested under the mutex that guards the queue, so a call posted since ProcessPending returned
    // ends the wait at once.
    auto ready = [&] { return !FQueue.empty() || FWoken; };
    if (wakeAt == TRealClock::time_point::max()) {
      FWakeCv.wait(lock, ready);
    } else {
      FWakeCv.wait_until(lock, wakeAt, ready);
    }
    FWoken = false;
  }
}

}  // namespace qor
