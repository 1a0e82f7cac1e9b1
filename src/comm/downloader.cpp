#include "comm/downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>

#include "comm/curl_library.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"

namespace qor {

namespace {

using TClock = std::chrono::steady_clock;

// Work states are reported at most this often; the transfer itself is not slowed.
constexpr auto kWorkReportInterval = std::chrono::milliseconds(50);
// The longest the worker sleeps between checks of the read time-out.
constexpr int kPollMs = 50;

std::string FolderOf(const std::string& Path) {
  const auto slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string_view TrimLineEnd(std::string_view Line) {
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.remove_suffix(1);
  return Line;
}

// The file a download goes to: written under a temporary name beside the target and renamed
// over it only by Commit; removed unless committed.
class TTempTarget {
 public:
  TTempTarget() = default;
  ~TTempTarget() {
    if (FFd >= 0) ::close(FFd);
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
  }
  TTempTarget(const TTempTarget&) = delete;
  TTempTarget& operator=(const TTempTarget&) = delete;

  bool Open(const std::string& FileName, std::string& Error) {
    if (FileName.empty()) {
      Error = "Cannot download to a file without a name";
      return false;
    }
    // A link is written through: what it points to is replaced, the link stays.
    FTarget = ResolveSymlinks(FileName);
    std::string temp = FTarget + ".XXXXXX";
    FFd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (FFd < 0) {
      Error = fmt::format("Cannot write \"{}\": {}", FileName, std::strerror(errno));
      return false;
    }
    FTemp = std::move(temp);
    // A replaced file keeps its mode; a new one is the user's alone, as mkostemp made it.
    struct stat old {};
    if (::stat(FTarget.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      ::fchmod(FFd, old.st_mode & 07777);
    }
    return true;
  }

  bool Write(const char* Data, std::size_t Size) {
    while (Size > 0) {
      const ssize_t written = ::write(FFd, Data, Size);
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      Data += written;
      Size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  bool Commit(const std::string& FileName, std::string& Error) {
    bool ok = ::fsync(FFd) == 0;
    ok = ::close(FFd) == 0 && ok;
    FFd = -1;
    ok = ok && ::rename(FTemp.c_str(), FTarget.c_str()) == 0;
    if (!ok) {
      Error = fmt::format("Cannot write \"{}\": {}", FileName, std::strerror(errno));
      return false;
    }
    FTemp.clear();
    // The rename is durable only once the folder's entry is on disk.
    const int folder = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    return true;
  }

 private:
  std::string FTarget;
  std::string FTemp;
  int FFd = -1;
};

}  // namespace

TKXDownloadOptions DownloadOptionsFromSettings(const TQorOptionsIni& Settings) {
  TKXDownloadOptions options;
  if (Settings.DownloadTimeLimit > 0) {
    options.TotalTimeoutMs =
        static_cast<int>(std::min<std::int64_t>(Settings.DownloadTimeLimit, 24 * 3600) * 1000);
  }
  if (Settings.DownloadMinSpeed > 0) options.LowSpeedBytesPerSecond = Settings.DownloadMinSpeed;
  return options;
}

// One GET through libcurl's multi interface, so that the worker can wait for the server and
// still see a cancel or a read time-out at once.
class TKXDownloadUrlThread::TTransfer {
 public:
  explicit TTransfer(TKXDownloadUrlThread& Owner) : FOwner(Owner) {}
  ~TTransfer() {
    {
      std::lock_guard lock(FOwner.FWakeMutex);
      FOwner.FMulti = nullptr;
    }
    if (FCurl == nullptr) return;
    if (FMulti && FEasy) FCurl->MultiRemoveHandle(FMulti, FEasy);
    if (FEasy) FCurl->EasyCleanup(FEasy);
    if (FMulti) FCurl->MultiCleanup(FMulti);
  }
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  // The error message, empty on success.
  std::string Run();

 private:
  bool Setup(std::string& Error);
  // Why the transfer must end now for being too slow or too long; empty while it may go on.
  std::string CheckBounds(TClock::time_point Start, TClock::time_point Now);
  std::string Finish(CURLcode Result);
  void Report(bool Force);
  void Begin();
  long ResponseCode() const {
    long code = 0;
    FCurl->EasyGetinfo(FEasy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  bool Connected() const {
    curl_off_t pretransfer = 0;
    FCurl->EasyGetinfo(FEasy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0;
  }
  static size_t OnBody(char* Data, size_t Size, size_t Count, void* Self);
  static size_t OnHeader(char* Data, size_t Size, size_t Count, void* Self);

  TKXDownloadUrlThread& FOwner;
  // Set once the library is loaded; the handles below come from it.
  const TCurlLibrary* FCurl = nullptr;
  CURLM* FMulti = nullptr;
  CURL* FEasy = nullptr;
  TTempTarget FFile;
  char FErrorBuffer[CURL_ERROR_SIZE] = {};
  TClock::time_point FLastActivity = TClock::now();
  // The low-speed bound's window: when it started, and the bytes received by then.
  std::optional<TClock::time_point> FWindowStart;
  std::int64_t FWindowCount = 0;
  TClock::time_point FLastReport{};
  std::int64_t FReported = -1;
  bool FBegun = false;
  bool FAccepted = false;  // the final answer's status is one whose body we take
  bool FHttpFailed = false;
  bool FTooLarge = false;
  std::string FWriteError;
};

bool TKXDownloadUrlThread::TTransfer::Setup(std::string& Error) {
  FCurl = CurlLibrary(&Error);
  if (FCurl == nullptr) return false;
  FMulti = FCurl->MultiInit();
  FEasy = FCurl->EasyInit();
  if (!FMulti || !FEasy) {
    Error = "Cannot start the HTTP client";
    return false;
  }
  const TKXDownloadOptions& options = FOwner.FOptions;
  CURL* e = FEasy;
  bool ok = FCurl->EasySetopt(e, CURLOPT_URL, FOwner.FUrl.c_str()) == CURLE_OK;
  if (!ok) {
    Error = fmt::format("Not a URL: \"{}\"", FOwner.FUrl);
    return false;
  }
  // Each setting below is one the download's safety rests on: one the library refuses stops it.
  ok = FCurl->EasySetopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_ERRORBUFFER, FErrorBuffer) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_MAXREDIRS, options.MaxRedirects) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.ConnectTimeoutMs)) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxSize)) ==
           CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader) == CURLE_OK &&
       FCurl->EasySetopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK;
  if (ok && !options.CaFile.empty()) {
    ok = FCurl->EasySetopt(e, CURLOPT_CAINFO, options.CaFile.c_str()) == CURLE_OK &&
         FCurl->EasySetopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!ok) {
    Error = "The HTTP client lacks a setting the download needs";
    return false;
  }
  if (FOwner.FToFile && !FFile.Open(FOwner.FFileName, Error)) return false;
  if (FCurl->MultiAddHandle(FMulti, FEasy) != CURLM_OK) {
    Error = "Cannot start the HTTP client";
    return false;
  }
  std::lock_guard lock(FOwner.FWakeMutex);
  FOwner.FMulti = FMulti;
  return true;
}

std::string TKXDownloadUrlThread::TTransfer::Run() {
  std::string error;
  const auto start = TClock::now();
  if (!Setup(error)) return error;
  const auto readTimeout = std::chrono::milliseconds(FOwner.FOptions.ReadTimeoutMs);
  for (;;) {
    int running = 0;
    const CURLMcode step = FCurl->MultiPerform(FMulti, &running);
    if (step != CURLM_OK) return FCurl->MultiStrerror(step);
    Report(false);
    if (!running) break;
    if (FOwner.Terminated()) {
      Report(true);
      FOwner.Notify(dsCancelled);
      return "Download cancelled";
    }
    const auto now = TClock::now();
    // The connection phase has its own time-out; the read time-out starts once it is over.
    if (!Connected()) FLastActivity = now;
    const auto idle = now - FLastActivity;
    if (idle >= readTimeout) return "Read timed out";
    if (std::string why = CheckBounds(start, now); !why.empty()) return why;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readTimeout - idle);
    const int waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 1, kPollMs));
    FCurl->MultiPoll(FMulti, nullptr, 0, waitMs, nullptr);
  }
  int left = 0;
  CURLcode result = CURLE_OK;
  while (CURLMsg* message = FCurl->MultiInfoRead(FMulti, &left)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  return Finish(result);
}

std::string TKXDownloadUrlThread::TTransfer::CheckBounds(TClock::time_point Start,
                                                         TClock::time_point Now) {
  const TKXDownloadOptions& options = FOwner.FOptions;
  if (options.TotalTimeoutMs > 0 &&
      Now - Start >= std::chrono::milliseconds(options.TotalTimeoutMs)) {
    return fmt::format("The download took longer than its limit of {:g} s",
                       options.TotalTimeoutMs / 1000.0);
  }
  if (options.LowSpeedBytesPerSecond <= 0 || options.LowSpeedTimeMs <= 0 || !Connected()) {
    return {};
  }
  const std::int64_t count = FOwner.FState.WorkCount;
  if (!FWindowStart) {
    FWindowStart = Now;
    FWindowCount = count;
    return {};
  }
  const auto window = std::chrono::milliseconds(options.LowSpeedTimeMs);
  if (Now - *FWindowStart < window) return {};
  if ((count - FWindowCount) * 1000 < options.LowSpeedBytesPerSecond * options.LowSpeedTimeMs) {
    return fmt::format("The download was slower than {} bytes per second over {:g} s",
                       options.LowSpeedBytesPerSecond, options.LowSpeedTimeMs / 1000.0);
  }
  FWindowStart = Now;
  FWindowCount = count;
  return {};
}

std::string TKXDownloadUrlThread::TTransfer::Finish(CURLcode Result) {
  TKXDownloadUrlThreadState& state = FOwner.FState;
  const long code = ResponseCode();
  state.ResponseCode = static_cast<int>(code);
  auto httpError = [&] {
    return state.ResponseText.empty() ? fmt::format("HTTP error {}", code) : state.ResponseText;
  };
  if (FHttpFailed) return httpError();
  if (FTooLarge || Result == CURLE_FILESIZE_EXCEEDED) {
    return fmt::format("The download exceeds the limit of {} bytes", FOwner.FOptions.MaxSize);
  }
  if (!FWriteError.empty()) return FWriteError;
  if (Result != CURLE_OK) {
    return FErrorBuffer[0] ? std::string(FErrorBuffer) : FCurl->EasyStrerror(Result);
  }
  // Also an answer without a body, which OnBody never saw.
  if (code < 200 || code > 299) return httpError();
  Begin();
  Report(true);
  if (FOwner.Terminated()) {
    FOwner.Notify(dsCancelled);
    return "Download cancelled";
  }
  std::string error;
  if (FOwner.FToFile && !FFile.Commit(FOwner.FFileName, error)) return error;
  return {};
}

void TKXDownloadUrlThread::TTransfer::Begin() {
  if (FBegun) return;
  FBegun = true;
  TKXDownloadUrlThreadState& state = FOwner.FState;
  curl_off_t length = -1;
  FCurl->EasyGetinfo(FEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  state.WorkCountMax = length;
  state.ResponseCode = static_cast<int>(ResponseCode());
  FOwner.Notify(dsBegin);
}

void TKXDownloadUrlThread::TTransfer::Report(bool Force) {
  const std::int64_t count = FOwner.FState.WorkCount;
  if (count == FReported || count == 0) return;
  const auto now = TClock::now();
  if (!Force && FBegun && now - FLastReport < kWorkReportInterval) return;
  Begin();
  FReported = count;
  FLastReport = now;
  FOwner.Notify(dsWork);
}

size_t TKXDownloadUrlThread::TTransfer::OnBody(char* Data, size_t Size, size_t Count, void* Self) {
  auto& t = *static_cast<TTransfer*>(Self);
  const std::size_t size = Size * Count;
  t.FLastActivity = TClock::now();
  if (!t.FAccepted) {
    const long code = t.ResponseCode();
    // An error page is no download: neither written nor counted.
    if (code < 200 || code > 299) {
      t.FHttpFailed = true;
      return 0;
    }
    t.FAccepted = true;
  }
  TKXDownloadUrlThreadState& state = t.FOwner.FState;
  // Answers without a length pass the library's own size check.
  if (state.WorkCount + static_cast<std::int64_t>(size) > t.FOwner.FOptions.MaxSize) {
    t.FTooLarge = true;
    return 0;
  }
  if (!t.FOwner.FToFile) {
    t.FOwner.FText.append(Data, size);
  } else if (!t.FFile.Write(Data, size)) {
    t.FWriteError =
        fmt::format("Cannot write \"{}\": {}", t.FOwner.FFileName, std::strerror(errno));
    return 0;
  }
  state.WorkCount += static_cast<std::int64_t>(size);
  return size;
}

size_t TKXDownloadUrlThread::TTransfer::OnHeader(char* Data, size_t Size, size_t Count,
                                                 void* Self) {
  auto& t = *static_cast<TTransfer*>(Self);
  const std::size_t size = Size * Count;
  t.FLastActivity = TClock::now();
  const std::string_view line(Data, size);
  // Each answer of a redirect chain starts with its status line; the last one stays.
  if (line.rfind("HTTP/", 0) == 0) t.FOwner.FState.ResponseText = TrimLineEnd(line);
  return size;
}

TKXDownloadUrlThread::TKXDownloadUrlThread(std::string Url, bool ToFile, std::string FileName,
                                           TKXDownloadOptions Options, TStateFn OnState,
                                           TEndFn OnEnd)
    : TThread("TKXDownloadUrlThread", sizeof(TKXDownloadUrlThread)),
      FUrl(std::move(Url)),
      FToFile(ToFile),
      FFileName(std::move(FileName)),
      FOptions(std::move(Options)),
      FOnState(std::move(OnState)),
      FOnEnd(std::move(OnEnd)) {}

TKXDownloadUrlThread::~TKXDownloadUrlThread() {
  Cancel();
  TerminateAndWait();
}

void TKXDownloadUrlThread::Cancel() {
  Terminate();
  std::lock_guard lock(FWakeMutex);
  // A handle exists only once the library is loaded.
  if (FMulti) CurlLibrary()->MultiWakeup(static_cast<CURLM*>(FMulti));
}

void TKXDownloadUrlThread::Notify(int DownloadState) {
  FState.DownloadState = DownloadState;
  MainThreadLink().Post([onState = FOnState, state = FState] { onState(state); });
}

void TKXDownloadUrlThread::Execute() {
  std::string error;
  {
    // Ends the transfer, and removes an unfinished file, before the end is reported.
    TTransfer transfer(*this);
    error = transfer.Run();
  }
  if (!error.empty()) {
    FState.ErrorMessage = std::move(error);
    Notify(dsError);
    // Half an answer is no answer.
    FText.clear();
  }
  Notify(dsDone);
  MainThreadLink().Post([onEnd = FOnEnd, state = FState, text = std::move(FText)]() mutable {
    onEnd(state, std::move(text));
  });
}

TKXDownloader::TKXDownloader(TKXDownloadOptions Options)
    : FOptions(std::move(Options)), FSelf(std::make_shared<TKXDownloader*>(this)) {}

TKXDownloader::~TKXDownloader() {
  Cancel();
  // Calls still queued for the main thread, or served while the worker is awaited below, must
  // not reach this object; one of them may be running it right now.
  *FSelf = nullptr;
  FThread.reset();
}

void TKXDownloader::Download(const std::string& Url) {
  if (FRunning) return;
  Start(Url, false, {});
}

void TKXDownloader::DownloadToFile(const std::string& Url, const std::string& FileName) {
  if (FRunning) return;
  Start(Url, true, FileName);
}

void TKXDownloader::Cancel() {
  FSuccess = false;
  if (FRunning && FThread) FThread->Cancel();
}

void TKXDownloader::Start(const std::string& Url, bool ToFile, const std::string& FileName) {
  // The last worker has reported its end, so this only joins it.
  FThread.reset();
  FText.clear();
  FSuccess = false;
  FState = {};
  auto onState = [self = FSelf](const TKXDownloadUrlThreadState& State) {
    if (*self) (*self)->DoProgress(State);
  };
  auto onEnd = [self = FSelf](const TKXDownloadUrlThreadState& State, std::string Text) {
    if (*self) (*self)->DoTerminate(State, std::move(Text));
  };
  FThread = std::make_unique<TKXDownloadUrlThread>(Url, ToFile, FileName, FOptions,
                                                   std::move(onState), std::move(onEnd));
  FThread->Start();
  FRunning = true;
}

void TKXDownloader::DoProgress(const TKXDownloadUrlThreadState& State) {
  FState = State;
  // A copy, and last: the handler may destroy this object and with it the handler.
  if (TNotifyEvent handler = FOnProgress) handler(*this);
}

void TKXDownloader::DoTerminate(const TKXDownloadUrlThreadState& State, std::string Text) {
  FState = State;
  FText = std::move(Text);
  FSuccess = State.ErrorMessage.empty();
  FRunning = false;
  FThread.reset();
  // A copy, and last: the handler may destroy this object or start the next download.
  if (TNotifyEvent handler = FOnDone) handler(*this);
}

}  // namespace qor
