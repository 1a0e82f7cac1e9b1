#include "comm/url_check.h"

#include <string_view>
#include <utility>

#include <curl/curl.h>

#include "comm/curl_library.h"
#include "foundation/main_thread.h"

namespace qor {

namespace {

// A wait that the worker's own time-outs end long before; reached only when the worker cannot
// post its result.
constexpr int kDestroyWaitMs = 20000;

struct TRequest {
  TAsyncUrlCheckThread* Thread = nullptr;
  std::string StatusLine;
};

size_t OnHeader(char* Data, size_t Size, size_t Count, void* Self) {
  auto* request = static_cast<TRequest*>(Self);
  std::string_view line(Data, Size * Count);
  // Each answer starts with its status line; keep that of the last one.
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    request->StatusLine.assign(line);
  }
  return Size * Count;
}

// Called at least once a second while the request waits: a thread asked to end gives up.
int OnProgress(void* Self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TRequest*>(Self)->Thread->Terminated() ? 1 : 0;
}

}  // namespace

TAsyncUrlCheckThread::TAsyncUrlCheckThread(std::string Url, TResultFn OnResult)
    : TThread("TAsyncUrlCheckThread"), FUrl(std::move(Url)), FOnResult(std::move(OnResult)) {}

TAsyncUrlCheckThread::~TAsyncUrlCheckThread() {
  TerminateAndWait();
}

void TAsyncUrlCheckThread::Request() {
  const TCurlLibrary* curl = CurlLibrary();
  if (curl == nullptr) return;
  CURL* e = curl->EasyInit();
  if (!e) return;
  TRequest request{this, {}};
  // A HEAD answer has no body, so a stalled server shows as no byte within the read time-out.
  const bool ok =
      curl->EasySetopt(e, CURLOPT_URL, FUrl.c_str()) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_NOBODY, 1L) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs)) ==
          CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kReadTimeoutMs / 1000)) ==
          CURLE_OK &&
      // A server that trickles its header a byte at a time still ends.
      curl->EasySetopt(e, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(kConnectTimeoutMs + 2 * kReadTimeoutMs)) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_HEADERDATA, &request) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress) == CURLE_OK &&
      curl->EasySetopt(e, CURLOPT_XFERINFODATA, &request) == CURLE_OK;
  if (ok && curl->EasyPerform(e) == CURLE_OK) {
    long code = 0;
    curl->EasyGetinfo(e, CURLINFO_RESPONSE_CODE, &code);
    FStatusCode = static_cast<int>(code);
    FStatusText = std::move(request.StatusLine);
  }
  curl->EasyCleanup(e);
}

void TAsyncUrlCheckThread::Execute() {
  try {
    Request();
  } catch (...) {
    FStatusCode = 0;
    FStatusText.clear();
  }
  if (FOnResult) {
    // The call may outlive this thread object: it carries what it needs.
    MainThreadLink().Post([onResult = FOnResult, sender = this, code = FStatusCode,
                           text = FStatusText] { onResult(sender, code, text); });
  }
  FDone = true;
}

TAsyncUrlCheck::TAsyncUrlCheck() : FSelf(std::make_shared<TAsyncUrlCheck*>(this)) {}

TAsyncUrlCheck::~TAsyncUrlCheck() {
  if (FThread) {
    FThread->Terminate();
    if (!FDelivered) {
      TMainThreadService* service = MainThread();
      if (service && service->IsMainThread()) {
        service->PumpUntil([this] { return FDelivered; }, kDestroyWaitMs);
      }
    }
    FThread->WaitFor();
    // The service could not hand the result over: take it from the worker itself.
    if (!FDelivered) Result(FThread->StatusCode(), FThread->StatusText());
  }
  *FSelf = nullptr;
}

void TAsyncUrlCheck::Check(const std::string& Url) {
  FReachable = false;
  if (Running()) return;
  if (FThread) {
    FThread->Terminate();
    FThread->WaitFor();
    FThread.reset();
  }
  if (Url.empty()) {
    Result(0, {});
    return;
  }
  FDelivered = false;
  std::weak_ptr<TAsyncUrlCheck*> self = FSelf;
  FThread = std::make_unique<TAsyncUrlCheckThread>(
      Url, [self](TAsyncUrlCheckThread* Sender, int StatusCode, const std::string& Text) {
        const auto owner = self.lock();
        if (!owner || !*owner) return;
        TAsyncUrlCheck& check = **owner;
        if (check.FThread.get() == Sender && !check.FDelivered) check.Result(StatusCode, Text);
      });
  FThread->Start();
}

void TAsyncUrlCheck::Result(int StatusCode, const std::string& Text) {
  FDelivered = true;
  FResponseCode = StatusCode;
  FResponseText = Text;
  FReachable = StatusCode == 200 || StatusCode == 302;
  // The handler may destroy this object, and with it FOnDone.
  if (TNotifyEvent handler = FOnDone) handler(*this);
}

}  // namespace qor
