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

void SetMainThread(TMainThreadService* service) {
  gMainThread.store(service);
}

// Holds the service for one call through the link; empty once the service has ended.
class TMainThreadLink::TUse {
 public:
  explicit TUse(const TMainThreadLink& link) : link_(link) {
    std::lock_guard lock(link_.mutex_);
    service_ = link_.service_;
    if (service_) ++link_.users_;
  }
  ~TUse() {
    if (!service_) return;
    std::lock_guard lock(link_.mutex_);
    if (--link_.users_ == 0) link_.idleCv_.notify_all();
  }
  TUse(const TUse&) = delete;
  TUse& operator=(const TUse&) = delete;

  TMainThreadService* operator->() const { return service_; }
  explicit operator bool() const { return service_ != nullptr; }

 private:
  const TMainThreadLink& link_;
  TMainThreadService* service_;
};

void TMainThreadLink::Post(std::function<void()> call) {
  if (TUse service{*this}) service->Post(std::move(call));
}

void TMainThreadLink::Send(std::function<void()> call) {
  TUse service{*this};
  if (!service) throw std::runtime_error(cEndedText);
  service->Send(std::move(call));
}

void TMainThreadLink::Wake() {
  if (TUse service{*this}) service->Wake();
}

bool TMainThreadLink::IsMainThread() const {
  TUse service{*this};
  return service && service->IsMainThread();
}

bool TMainThreadLink::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  TUse service{*this};
  return service && service->PumpUntil(done, timeoutMs);
}

bool TMainThreadLink::Ended() const {
  std::lock_guard lock(mutex_);
  return service_ == nullptr;
}

void TMainThreadLink::End() {
  std::unique_lock lock(mutex_);
  service_ = nullptr;
  idleCv_.wait(lock, [this] { return users_ == 0; });
}

struct TPumpedMainThread::TSendState {
  bool done = false;
  std::exception_ptr error;
};

TPumpedMainThread::TPumpedMainThread(TClockFn clock)
    : mainId_(std::this_thread::get_id()), clock_(std::move(clock)) {}

TPumpedMainThread::~TPumpedMainThread() {
  TMainThreadService* self = this;
  gMainThread.compare_exchange_strong(self, nullptr);
  std::unique_lock lock(mutex_);
  ended_ = true;
  for (auto& call : queue_) {
    if (!call.send) continue;
    call.send->error = std::make_exception_ptr(std::runtime_error(cEndedText));
    call.send->done = true;
    call.send.reset();
  }
  sendCv_.notify_all();
  // A worker's Send through the link is released above, so the link's wait cannot block on us.
  lock.unlock();
  EndLink();
  lock.lock();
  // Released senders still re-lock mutex_ on their way out: it must outlive them.
  sendCv_.wait(lock, [this] { return senders_ == 0; });
}

void TPumpedMainThread::Post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  queue_.push_back(TCall{std::move(call), nullptr});
  wakeCv_.notify_all();
}

void TPumpedMainThread::Send(std::function<void()> call) {
  if (IsMainThread()) {
    call();
    return;
  }
  auto state = std::make_shared<TSendState>();
  std::unique_lock lock(mutex_);
  if (ended_) throw std::runtime_error(cEndedText);
  queue_.push_back(TCall{std::move(call), state});
  ++senders_;
  wakeCv_.notify_all();
  sendCv_.wait(lock, [&] { return state->done; });
  // The destructor may be waiting for the last sender to leave.
  if (--senders_ == 0) sendCv_.notify_all();
  lock.unlock();
  if (state->error) std::rethrow_exception(state->error);
}

TMainThreadService::TTimerId TPumpedMainThread::StartTimer(int intervalMs, bool repeating,
                                                           std::function<void()> call) {
  // A repeating timer of 0 ms would fire again within the same round for ever.
  const auto interval = std::chrono::milliseconds(std::max(intervalMs, repeating ? 1 : 0));
  std::lock_guard lock(mutex_);
  const TTimerId id = nextTimerId_++;
  timers_[id] = TTimer{Now() + interval, interval, repeating,
                       std::make_shared<std::function<void()>>(std::move(call))};
  wakeCv_.notify_all();
  return id;
}

void TPumpedMainThread::StopTimer(TTimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool TPumpedMainThread::IsMainThread() const {
  return std::this_thread::get_id() == mainId_;
}

void TPumpedMainThread::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  wakeCv_.notify_all();
}

void TPumpedMainThread::CheckMainThread() const {
  if (!IsMainThread()) throw std::logic_error("the main thread is pumped from another thread");
}

void TPumpedMainThread::RunCall(TCall& call) {
  if (!call.send) {
    if (call.fn) call.fn();
    return;
  }
  std::exception_ptr error;
  try {
    if (call.fn) call.fn();
  } catch (...) {
    error = std::current_exception();
  }
  // The sender is left holding the only references, so the exception dies on its thread.
  std::lock_guard lock(mutex_);
  call.send->error = std::move(error);
  call.send->done = true;
  call.send.reset();
  sendCv_.notify_all();
}

std::size_t TPumpedMainThread::RunDueTimers() {
  TTimePoint roundStart;
  {
    std::lock_guard lock(mutex_);
    roundStart = Now();
  }
  std::size_t ran = 0;
  for (;;) {
    std::shared_ptr<std::function<void()>> fn;
    {
      std::lock_guard lock(mutex_);
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due <= roundStart &&
            (next == timers_.end() || it->second.due < next->second.due))
          next = it;
      }
      if (next == timers_.end()) break;
      fn = next->second.fn;
      if (next->second.repeating) {
        auto& timer = next->second;
        timer.due += timer.interval;
        // A pump that fell behind does not fire the missed rounds one after the other.
        if (timer.due <= roundStart) timer.due = Now() + timer.interval;
      } else {
        timers_.erase(next);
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
    std::lock_guard lock(mutex_);
    count = queue_.size();
  }
  std::size_t ran = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TCall call;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    ++ran;
    RunCall(call);
  }
  return ran + RunDueTimers();
}

bool TPumpedMainThread::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  CheckMainThread();
  using TRealClock = std::chrono::steady_clock;
  const bool limited = timeoutMs >= 0;
  const auto deadline = TRealClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    ProcessPending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    const auto now = TRealClock::now();
    if (limited && now >= deadline) return false;
    auto wakeAt = limited ? deadline : TRealClock::time_point::max();
    if (!timers_.empty()) {
      const auto clockNow = Now();
      auto nextDue = TTimePoint::max();
      for (const auto& [id, timer] : timers_) nextDue = std::min(nextDue, timer.due);
      if (nextDue <= clockNow) continue;
      // The timers' clock may be one moved by hand: wait for its distance in real time.
      if (nextDue - clockNow < wakeAt - now) wakeAt = now + (nextDue - clockNow);
    }
    auto ready = [&] { return !queue_.empty() || woken_; };
    if (wakeAt == TRealClock::time_point::max()) {
      wakeCv_.wait(lock, ready);
    } else {
      wakeCv_.wait_until(lock, wakeAt, ready);
    }
    woken_ = false;
  }
}

}  // namespace qor
