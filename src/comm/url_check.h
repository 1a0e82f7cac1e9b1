#pragma once

// Whether a web address answers, found out in the background: one HEAD request on a worker, the
// result handed to the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "foundation/console_runner.h"

namespace qor {

// One HEAD request, without following redirects. The result goes to OnResult on the main thread
// (posted, so the worker never waits for the main thread); Done is set after it is posted.
class TAsyncUrlCheckThread : public TThread {
 public:
  using TResultFn =
      std::function<void(TAsyncUrlCheckThread* Sender, int StatusCode, const std::string& Text)>;

  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kReadTimeoutMs = 3000;

  // Created suspended: Start runs it.
  TAsyncUrlCheckThread(std::string Url, TResultFn OnResult);
  ~TAsyncUrlCheckThread() override;

  bool Done() const { return FDone; }
  // Read once Done is set.
  int StatusCode() const { return FStatusCode; }
  const std::string& StatusText() const { return FStatusText; }

 protected:
  void Execute() override;

 private:
  void Request();

  const std::string FUrl;
  const TResultFn FOnResult;
  int FStatusCode = 0;
  std::string FStatusText;
  std::atomic<bool> FDone{false};
};

// Created, used and destroyed on the main thread, which needs the main-thread service while a
// check runs.
class TAsyncUrlCheck {
 public:
  using TNotifyEvent = std::function<void(TAsyncUrlCheck& Sender)>;

  TAsyncUrlCheck();
  // A check under way is stopped and waited for; its result step and OnDone still run, once,
  // before the object goes.
  ~TAsyncUrlCheck();
  TAsyncUrlCheck(const TAsyncUrlCheck&) = delete;
  TAsyncUrlCheck& operator=(const TAsyncUrlCheck&) = delete;

  // Reachable := false, then checks Url; ignored (after that reset) while a check runs. An empty
  // address makes no request: the check ends at once, not reachable.
  void Check(const std::string& Url);

  // From a Check until its OnDone has been called.
  bool Running() const { return FThread != nullptr && !FDelivered; }
  int ResponseCode() const { return FResponseCode; }
  const std::string& ResponseText() const { return FResponseText; }
  bool Reachable() const { return FReachable; }
  void SetOnDone(TNotifyEvent Handler) { FOnDone = std::move(Handler); }

 private:
  void Result(int StatusCode, const std::string& Text);

  std::unique_ptr<TAsyncUrlCheckThread> FThread;
  int FResponseCode = 0;
  TNotifyEvent FOnDone;
  bool FReachable = false;
  std::string FResponseText;
  // The current worker's result has been taken (main thread only).
  bool FDelivered = true;
  // The posted results reach this object only through it; the destructor empties it.
  const std::shared_ptr<TAsyncUrlCheck*> FSelf;
};

}  // namespace qor
