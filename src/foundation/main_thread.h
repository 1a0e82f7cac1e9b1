#pragma once

// The main thread as a service: worker threads hand their results to it, and it runs timers.
// The Qt program implements it over its event loop; tests and headless runs use
// TPumpedMainThread and pump it themselves.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qor {

class TMainThreadService;

// How a worker that may outlive the service reaches it. A call through the link holds the
// service until it returns; once the service has ended, Send raises, Post and Wake do nothing,
// IsMainThread is false and PumpUntil returns false at once. Safe from any thread.
class TMainThreadLink {
 public:
  explicit TMainThreadLink(TMainThreadService* Service) : FService(Service) {}
  TMainThreadLink(const TMainThreadLink&) = delete;
  TMainThreadLink& operator=(const TMainThreadLink&) = delete;

  void Post(std::function<void()> Call);
  void Send(std::function<void()> Call);
  void Wake();
  bool IsMainThread() const;
  bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs);
  bool Ended() const;

  // Called by the ending service: waits for the calls in progress, then refuses new ones.
  void End();

 private:
  class TUse;

  mutable std::mutex FMutex;
  mutable std::condition_variable FIdleCv;
  TMainThreadService* FService;
  mutable std::size_t FUsers = 0;  // calls in progress
};

class TMainThreadService {
 public:
  using TTimerId = std::uint64_t;  // 0 is never a valid id

  virtual ~TMainThreadService() = default;

  // For workers that may outlive the service; every call of a worker goes through it.
  const std::shared_ptr<TMainThreadLink>& Link() const { return FLink; }

  // Queues a call for the main thread and returns at once. Safe from any thread.
  virtual void Post(std::function<void()> Call) = 0;
  // Runs a call on the main thread and returns after it has run; an exception it raises is
  // raised again in the caller. On the main thread itself the call runs directly.
  virtual void Send(std::function<void()> Call) = 0;

  // The call runs on the main thread after IntervalMs, once or every IntervalMs until stopped.
  // Safe from any thread.
  virtual TTimerId StartTimer(int IntervalMs, bool Repeating, std::function<void()> Call) = 0;
  TTimerId StartSingleShot(int IntervalMs, std::function<void()> Call) {
    return StartTimer(IntervalMs, false, std::move(Call));
  }
  TTimerId StartRepeating(int IntervalMs, std::function<void()> Call) {
    return StartTimer(IntervalMs, true, std::move(Call));
  }
  // An unknown or already finished id is ignored.
  virtual void StopTimer(TTimerId Id) = 0;

  virtual bool IsMainThread() const = 0;

  // On the main thread: serves queued calls and timers until `Done` holds (true) or TimeoutMs
  // have passed (false); a negative timeout waits without limit. A blocking wait on the main
  // thread must use this, or workers that Send to it deadlock. The limit is real time, even
  // where the timers follow a clock of their own.
  virtual bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) = 0;
  // Makes a PumpUntil in progress check its condition again; safe from any thread.
  virtual void Wake() = 0;

 protected:
  // The most derived implementation's destructor first makes every Send fail at once,
  // releasing the senders that wait, and then calls this: once it returns, no worker is inside
  // a call of the link. The service is never destroyed from inside its own PumpUntil.
  void EndLink() { FLink->End(); }

 private:
  const std::shared_ptr<TMainThreadLink> FLink = std::make_shared<TMainThreadLink>(this);
};

// The process-wide service; none until set. A worker takes the service's Link() and calls it
// only through that, so the service may end before the worker does.
TMainThreadService* MainThread();
void SetMainThread(TMainThreadService* Service);

// A main thread that its owner pumps. The thread that creates it is the main thread.
class TPumpedMainThread : public TMainThreadService {
 public:
  using TTimePoint = std::chrono::steady_clock::time_point;
  // What the timers run on. A test passes a clock it moves by hand, so that long time-outs fire
  // without waiting; it is called under the service's lock, from the pumping thread and from
  // threads that start timers, and must not call the service. A pump that is waiting for a
  // timer does not see such a clock move: Wake it, or pump again.
  using TClockFn = std::function<TTimePoint()>;

  // Without a clock the timers follow std::chrono::steady_clock.
  explicit TPumpedMainThread(TClockFn Clock = nullptr);
  // Workers still blocked in Send are released with an error and have left Send when it returns,
  // as have workers inside a call of the link; later Sends raise the same error. Clears
  // MainThread() if it is this.
  ~TPumpedMainThread() override;
  TPumpedMainThread(const TPumpedMainThread&) = delete;
  TPumpedMainThread& operator=(const TPumpedMainThread&) = delete;

  void Post(std::function<void()> Call) override;
  void Send(std::function<void()> Call) override;
  TTimerId StartTimer(int IntervalMs, bool Repeating, std::function<void()> Call) override;
  void StopTimer(TTimerId Id) override;
  bool IsMainThread() const override;
  bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) override;
  void Wake() override;

  // Runs the calls queued so far and the timers that are due; the number run. Calls queued
  // meanwhile wait for the next round, so a call that re-posts itself cannot starve the pump.
  std::size_t ProcessPending();

  // For a pump driven by another loop: called, from whatever thread, after a call is queued or a
  // timer started or stopped, outside the service's lock. Set it before workers start.
  void SetChangeHook(std::function<void()> Hook) { FChangeHook = std::move(Hook); }
  // When the earliest timer is due, on the timers' clock; none without timers.
  std::optional<TTimePoint> NextDue() const;
  // The destructor's first step, for an owner that must end its own link before this one goes:
  // every waiting Send is released with an error and later ones raise it. Idempotent.
  void EndSends();

 private:
  struct TSendState;
  struct TCall {
    std::function<void()> Fn;
    std::shared_ptr<TSendState> SendState;  // set for Send
  };
  struct TTimer {
    TTimePoint Due;  // on FClock
    std::chrono::steady_clock::duration Interval;
    bool Repeating;
    std::shared_ptr<std::function<void()>> Fn;
  };

  TTimePoint Now() const { return FClock ? FClock() : std::chrono::steady_clock::now(); }
  void CheckMainThread() const;
  void RunCall(TCall& Call);
  std::size_t RunDueTimers();
  void Changed() const {
    if (FChangeHook) FChangeHook();
  }

  const std::thread::id FMainId;
  const TClockFn FClock;
  std::function<void()> FChangeHook;
  mutable std::mutex FMutex;
  std::condition_variable FWakeCv;  // the pump waits here
  std::condition_variable FSendCv;  // senders wait here
  std::deque<TCall> FQueue;
  std::map<TTimerId, TTimer> FTimers;
  TTimerId FNextTimerId = 1;
  bool FWoken = false;
  bool FEnded = false;       // set by the destructor: Send fails at once
  std::size_t FSenders = 0;  // threads inside Send, waited out by the destructor
};

}  // namespace qor
