#include "foundation/background_free.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace qor {

namespace {

class TBackgroundFreer {
 public:
  TBackgroundFreer() : FThread([this] { Run(); }) {}
  TBackgroundFreer(const TBackgroundFreer&) = delete;
  TBackgroundFreer& operator=(const TBackgroundFreer&) = delete;

  // At the process's end: what is queued is freed, at the usual priority so that a busy machine
  // cannot hold the end up. A child forked from the process has no such thread, and the
  // condition variables it copied may still count the parent's waiter: it leaves them alone.
  void Finish() {
    if (::getpid() != FProcess) return;
    sched_param normal{};
    pthread_setschedparam(FThread.native_handle(), SCHED_OTHER, &normal);
    {
      std::lock_guard lock(FMutex);
      FEnding = true;
    }
    FWork.notify_one();
    FThread.join();
  }

  void Add(std::shared_ptr<void> Garbage) {
    {
      std::lock_guard lock(FMutex);
      FQueue.push_back(std::move(Garbage));
      ++FAdded;
    }
    FWork.notify_one();
  }

  void Wait() {
    std::unique_lock lock(FMutex);
    const unsigned long long target = FAdded;
    FDone.wait(lock, [&] { return FFreed >= target; });
  }

 private:
  void Run() {
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    std::unique_lock lock(FMutex);
    for (;;) {
      FWork.wait(lock, [&] { return FEnding || !FQueue.empty(); });
      if (FQueue.empty()) return;
      std::shared_ptr<void> garbage = std::move(FQueue.front());
      FQueue.pop_front();
      lock.unlock();
      garbage.reset();
      lock.lock();
      ++FFreed;
      FDone.notify_all();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWork;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<void>> FQueue;
  unsigned long long FAdded = 0;
  unsigned long long FFreed = 0;
  bool FEnding = false;
  const pid_t FProcess = ::getpid();
  // Last: it starts once the members it uses are made.
  std::thread FThread;
};

TBackgroundFreer& Freer() {
  // Never destroyed: a forked child that ends must not wait on what its parent's thread held.
  static TBackgroundFreer* const freer = [] {
    auto* made = new TBackgroundFreer;
    std::atexit([] { Freer().Finish(); });
    return made;
  }();
  return *freer;
}

}  // namespace

void FreeInBackground(std::shared_ptr<void> Garbage) {
  if (Garbage) Freer().Add(std::move(Garbage));
}

void WaitForBackgroundFrees() {
  Freer().Wait();
}

}  // namespace qor
