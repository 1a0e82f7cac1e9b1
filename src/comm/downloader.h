#pragma once

// HTTP downloads on a worker thread, reported on the main thread.
//
// One GET at a time goes into a text the downloader keeps or into a file. A file is written
// under a temporary name in its folder and renamed into place only when the transfer is
// complete, so a failed or cancelled download leaves the old file as it was. Only http and https
// are spoken, also on redirects; https verifies the server's certificate and name.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/console_runner.h"

namespace qor {

// TKXDownloadUrlThreadState::DownloadState
inline constexpr int dsBegin = 1;
inline constexpr int dsWork = 2;
inline constexpr int dsDone = 3;
inline constexpr int dsCancelled = 4;
inline constexpr int dsError = 5;

struct TKXDownloadUrlThreadState {
  int DownloadState = 0;
  std::int64_t WorkCount = 0;      // bytes of the answer's body so far
  int ResponseCode = 0;            // the last HTTP status seen, 0 before any
  std::string ResponseText;        // its status line, such as "HTTP/1.1 404 Not Found"
  std::string ErrorMessage;        // empty unless the download failed
  std::int64_t WorkCountMax = -1;  // the size the server announced, -1 when it did not
};

struct TKXDownloadOptions {
  int ConnectTimeoutMs = 3000;
  // The transfer fails when no byte arrives for this long once the connection is made.
  int ReadTimeoutMs = 3000;
  // A server that sends a byte now and then passes the read time-out: the whole download fails
  // after this long, and once connected whenever fewer than LowSpeedBytesPerSecond arrived on
  // average over LowSpeedTimeMs. 0 switches a bound off.
  int TotalTimeoutMs = 30 * 60 * 1000;
  std::int64_t LowSpeedBytesPerSecond = 1024;
  int LowSpeedTimeMs = 30 * 1000;
  long MaxRedirects = 5;
  std::int64_t MaxSize = std::int64_t{256} << 20;
  // Certificates to trust in place of the system's; empty for the system's.
  std::string CaFile;
};

class TQorOptionsIni;
// The options with the bounds of the settings (Options section); a value below 1 there keeps
// the default, so no setting lets a download run for ever.
TKXDownloadOptions DownloadOptionsFromSettings(const TQorOptionsIni& Settings);

// The worker of one download. It hands each state to OnState and, once the transfer has ended,
// the last state and the text received to OnEnd; both are posted to the main thread and run
// there in order. It never waits for the main thread, so it can be stopped and joined from
// anywhere on it, also from inside those calls.
class TKXDownloadUrlThread : public TThread {
 public:
  using TStateFn = std::function<void(const TKXDownloadUrlThreadState& State)>;
  using TEndFn = std::function<void(const TKXDownloadUrlThreadState& State, std::string Text)>;

  // Without ToFile the answer goes into the text handed to OnEnd.
  TKXDownloadUrlThread(std::string Url, bool ToFile, std::string FileName,
                       TKXDownloadOptions Options, TStateFn OnState, TEndFn OnEnd);
  // Stops the transfer and waits for the body; an unfinished file is removed.
  ~TKXDownloadUrlThread() override;

  // Asks the transfer to stop; it does so at once, also while waiting for the server. Safe from
  // any thread.
  void Cancel();

 protected:
  void Execute() override;

 private:
  class TTransfer;
  void Notify(int DownloadState);

  const std::string FUrl;
  const bool FToFile;
  const std::string FFileName;
  const TKXDownloadOptions FOptions;
  const TStateFn FOnState;
  const TEndFn FOnEnd;
  // The worker's own; handed on as copies.
  TKXDownloadUrlThreadState FState;
  std::string FText;
  // The transfer's handle while it runs, so that Cancel can wake it.
  std::mutex FWakeMutex;
  void* FMulti = nullptr;
};

// Starts downloads and reports them. Created, used and destroyed on the main thread, which
// needs the main-thread service while a download runs. Failures never raise: they end the
// download with an error message, Success() false and OnDone.
//
// OnProgress sees the states 1, 2 (repeated), 3 of a download that succeeds; 1, 2..., 5, 3 for
// an error after the start and 5, 3 for one before any data; a cancel adds a 4 before the 5.
// OnDone follows the 3. An HTTP status outside 200..299 and a cancel are failures. The
// handlers may cancel, start a new download (from OnDone) or destroy the downloader.
class TKXDownloader {
 public:
  using TNotifyEvent = std::function<void(TKXDownloader& Sender)>;

  explicit TKXDownloader(TKXDownloadOptions Options = {});
  // Cancels a download under way and waits for its worker, which removes its unfinished file.
  ~TKXDownloader();
  TKXDownloader(const TKXDownloader&) = delete;
  TKXDownloader& operator=(const TKXDownloader&) = delete;

  // Both are ignored while a download runs.
  void Download(const std::string& Url);
  void DownloadToFile(const std::string& Url, const std::string& FileName);
  void Cancel();

  void SetOnProgress(TNotifyEvent Handler) { FOnProgress = std::move(Handler); }
  void SetOnDone(TNotifyEvent Handler) { FOnDone = std::move(Handler); }

  // From the start of a download until its OnDone has been called.
  bool Running() const { return FRunning; }
  bool Success() const { return FSuccess; }
  // The state last reported; it stays after the end.
  const TKXDownloadUrlThreadState& State() const { return FState; }
  // The answer of a successful Download; empty after a failure.
  const std::string& Text() const { return FText; }
  const TKXDownloadOptions& Options() const { return FOptions; }

 private:
  void Start(const std::string& Url, bool ToFile, const std::string& FileName);
  void DoProgress(const TKXDownloadUrlThreadState& State);
  void DoTerminate(const TKXDownloadUrlThreadState& State, std::string Text);

  const TKXDownloadOptions FOptions;
  std::unique_ptr<TKXDownloadUrlThread> FThread;
  std::string FText;
  TNotifyEvent FOnProgress;
  TNotifyEvent FOnDone;
  bool FSuccess = false;
  bool FRunning = false;
  TKXDownloadUrlThreadState FState;
  // The worker's posted calls reach this object only through it; the destructor empties it.
  // Main thread only, as are those calls.
  const std::shared_ptr<TKXDownloader*> FSelf;
};

}  // namespace qor
