#pragma once

// A FIFO handed to code that must not wait on it. A read that opens it as a file waits for a
// writer for ever; while the guard lives, a writer comes after a limit no working read comes
// near, lets such a read go on, and the guard tells that it had to.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace qor::test {

class TFifoGuard {
 public:
  explicit TFifoGuard(std::string Fifo) : FFifo(std::move(Fifo)), FWatcher([this] { Watch(); }) {}
  ~TFifoGuard() { Release(); }
  TFifoGuard(const TFifoGuard&) = delete;
  TFifoGuard& operator=(const TFifoGuard&) = delete;

  // Ends the watch; true when a reader was found waiting on the FIFO and let go.
  bool Release() {
    {
      std::lock_guard lock(FMutex);
      FDone = true;
    }
    FDoneCv.notify_all();
    if (FWatcher.joinable()) FWatcher.join();
    return FReleased;
  }

 private:
  void Watch() {
    std::unique_lock lock(FMutex);
    if (FDoneCv.wait_for(lock, std::chrono::seconds(60), [this] { return FDone; })) return;
    // Succeeds only while a reader has the FIFO open.
    const int fd = ::open(FFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ::close(fd);
    FReleased = true;
  }

  const std::string FFifo;
  std::mutex FMutex;
  std::condition_variable FDoneCv;
  bool FDone = false;
  bool FReleased = false;
  std::thread FWatcher;
};

}  // namespace qor::test
