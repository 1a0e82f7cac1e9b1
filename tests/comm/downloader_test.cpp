#include "comm/downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/main_thread.h"
#include "foundation/settings.h"
#include "http_server.h"
#include "settle.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// A real HTTP server on 127.0.0.1, each path a behaviour the downloader must meet.
constexpr const char* kServerScript = R"PY(
import http.server, os, ssl, sys, time

def body(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def start(self, length):
        self.send_response(200)
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def redirect(self, where):
        self.send_response(302)
        self.send_header("Location", where)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        kind, arg = parts[0], (parts[1] if len(parts) > 1 else "0")
        if kind == "data":
            data = body(int(arg))
            self.start(len(data))
            self.wfile.write(data)
        elif kind == "unsized":
            self.start(None)
            self.wfile.write(body(int(arg)))
        elif kind == "status":
            self.send_error(int(arg))
        elif kind == "redirect":
            n = int(arg)
            self.redirect("/data/100" if n == 0 else "/redirect/%d" % (n - 1))
        elif kind == "to-file":
            self.redirect("file:///etc/hostname")
        elif kind == "silent":
            # Beside the script: the test sees the request has come.
            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "silent"), "a") as f:
                f.write(self.path + "\n")
            time.sleep(60)
        elif kind == "stall":
            self.start(100000)
            self.wfile.write(body(1000))
            self.wfile.flush()
            time.sleep(60)
        elif kind == "trickle":
            # One byte every 0.1 s: never idle long enough for a read time-out. Ends by itself.
            self.start(100000)
            try:
                for i in range(600):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
        elif kind == "endless":
            self.start(None)
            try:
                while True:
                    self.wfile.write(body(4096))
                    self.wfile.flush()
                    time.sleep(0.005)
            except OSError:
                pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
)PY";

// What the server sends for /data/N and /unsized/N.
std::string Body(std::size_t Size) {
  std::string data(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) data[i] = static_cast<char>((i * 7 + 3) % 251);
  return data;
}

std::string ReadFile(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainThread(&FMain);
    std::string pattern = (fs::temp_directory_path() / "qor_download_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    FPython = test::FindProgram("python3");
    if (FPython.empty()) GTEST_SKIP() << "python3 is needed for the HTTP server";
    std::ofstream(FDir / "server.py") << kServerScript;
    FPort = StartServer(FServer, {});
    ASSERT_GT(FPort, 0);
    // The target of file downloads, holding what a failed one must leave alone.
    FTarget = FDir / "out" / "file.bin";
    fs::create_directory(FDir / "out");
    StartCase();
  }

  void TearDown() override {
    FServer.Stop();
    FTlsServer.Stop();
    fs::remove_all(FDir);
    SetMainThread(nullptr);
  }

  // Starts the server script, TLS when given a certificate and key; its port, or 0.
  int StartServer(TDosThreadCont& Server, std::vector<std::string> TlsFiles) {
    std::vector<std::string> arguments = {(FDir / "server.py").string()};
    arguments.insert(arguments.end(), TlsFiles.begin(), TlsFiles.end());
    return test::StartPythonServer(FMain, Server, arguments);
  }

  std::string Url(const std::string& Path) const {
    return fmt::format("http://127.0.0.1:{}{}", FPort, Path);
  }

  // The old target, and no states seen yet.
  void StartCase() {
    std::ofstream(FTarget) << "old contents";
    FStates.clear();
    FDone = 0;
  }

  // Records every state the handlers see and every OnDone.
  void Record(TKXDownloader& Downloader) {
    Downloader.SetOnProgress([this](TKXDownloader& sender) {
      FStates.push_back(sender.State().DownloadState);
      if (FOnProgress) FOnProgress(sender);
    });
    Downloader.SetOnDone([this](TKXDownloader& sender) {
      ++FDone;
      FDoneRunning = sender.Running();
      FFileAtDone = fs::exists(FTarget) ? ReadFile(FTarget) : std::string();
    });
  }

  bool WaitDone(int Count = 1) {
    return FMain.PumpUntil([&] { return FDone >= Count; }, 30000);
  }
  // Every download is over and all it reported has been handled.
  bool Settle() {
    return test::SettleThreads(FMain, {FServer.GetThread(), FTlsServer.GetThread()});
  }

  bool Saw(int State) const {
    return std::find(FStates.begin(), FStates.end(), State) != FStates.end();
  }

  // The files of the target's folder: no temporary file may stay behind.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FDir / "out")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectOldFileUntouched() {
    const std::string now = ReadFile(FTarget);
    EXPECT_TRUE(now == "old contents") << "the target now holds " << now.size() << " bytes";
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"file.bin"});
  }

  TPumpedMainThread FMain;
  TDosThreadCont FServer;
  TDosThreadCont FTlsServer;
  fs::path FDir;
  fs::path FTarget;
  std::string FPython;
  int FPort = 0;
  std::vector<int> FStates;
  std::function<void(TKXDownloader&)> FOnProgress;
  int FDone = 0;
  bool FDoneRunning = true;
  std::string FFileAtDone;
};

TEST_F(DownloaderTest, AFileDownloadReplacesTheTargetOnlyWhenComplete) {
  struct Case {
    std::string path;
    std::size_t size;
  };
  // clang-format off
  const Case cases[] = {
    {"/data/300000", 300000},
    {"/unsized/5000", 5000},   // ends when the server closes
    {"/redirect/3", 100},      // followed within the bound
    {"/data/0", 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    StartCase();
    TKXDownloader downloader;
    Record(downloader);
    downloader.DownloadToFile(Url(c.path), FTarget.string());
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(downloader.Success()) << downloader.State().ErrorMessage;
    EXPECT_FALSE(FDoneRunning);
    // The file is complete and closed when OnDone runs.
    EXPECT_EQ(FFileAtDone.size(), c.size);
    EXPECT_TRUE(FFileAtDone == Body(c.size));
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"file.bin"});
    ASSERT_FALSE(FStates.empty());
    EXPECT_EQ(FStates.front(), dsBegin);
    EXPECT_EQ(FStates.back(), dsDone);
    EXPECT_FALSE(Saw(dsError) || Saw(dsCancelled));
    EXPECT_EQ(Saw(dsWork), c.size > 0);
    EXPECT_EQ(downloader.State().WorkCount, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(downloader.State().ResponseCode, 200);
    EXPECT_EQ(downloader.State().ResponseText, "HTTP/1.1 200 OK");
  }
}

TEST_F(DownloaderTest, ADownloadIntoTheTextKeepsTheAnswerAndASecondCallWhileRunningIsIgnored) {
  TKXDownloader downloader;
  Record(downloader);
  downloader.Download(Url("/data/70000"));
  downloader.Download(Url("/data/10"));
  downloader.DownloadToFile(Url("/data/10"), FTarget.string());
  EXPECT_TRUE(downloader.Running());
  ASSERT_TRUE(WaitDone());
  EXPECT_TRUE(downloader.Success());
  EXPECT_TRUE(downloader.Text() == Body(70000));
  EXPECT_EQ(downloader.State().WorkCountMax, 70000);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FDone, 1);
  ExpectOldFileUntouched();

  // The downloader is reusable, also from its own OnDone.
  downloader.SetOnDone([&](TKXDownloader& sender) {
    if (++FDone == 2) sender.Download(Url("/data/20"));
  });
  downloader.Download(Url("/data/10"));
  ASSERT_TRUE(WaitDone(3));
  EXPECT_EQ(downloader.Text(), Body(20));
}

TEST_F(DownloaderTest, FailuresLeaveTheOldFileAndEndInErrorThenDone) {
  struct Case {
    std::string name;
    std::string url;  // a path on the server, or a whole URL
    std::function<void(TKXDownloadOptions&)> options;
    int responseCode;
    std::string message;  // a part of the error message
    bool begun;           // begin and work states came before the error
  };
  const std::string closed = fmt::format("http://127.0.0.1:{}/data/10", test::ClosedPort());
  auto maxSize = [](TKXDownloadOptions& o) { o.MaxSize = 1000; };
  auto shortRead = [](TKXDownloadOptions& o) { o.ReadTimeoutMs = 300; };
  auto fewRedirects = [](TKXDownloadOptions& o) { o.MaxRedirects = 3; };
  // Bounds of a few seconds in place of the settings' minutes.
  auto shortTotal = [](TKXDownloadOptions& o) {
    o.TotalTimeoutMs = 1500;
    o.LowSpeedBytesPerSecond = 0;
  };
  auto lowSpeed = [](TKXDownloadOptions& o) {
    o.LowSpeedBytesPerSecond = 100;
    o.LowSpeedTimeMs = 1000;
  };
  // clang-format off
  const Case cases[] = {
    {"not found",          "/status/404",   nullptr,      404, "HTTP/1.1 404 Not Found", false},
    {"server error",       "/status/500",   nullptr,      500, "HTTP/1.1 500",           false},
    {"endless redirects",  "/redirect/9",   fewRedirects, 302, "redirect",               false},
    {"redirect to a file", "/to-file",      nullptr,      302, "file",                   false},
    {"announced too large","/data/5000",    maxSize,      200, "limit of 1000 bytes",    false},
    {"grows too large",    "/unsized/5000", maxSize,      200, "limit of 1000 bytes",    false},
    {"stalls in the body", "/stall",        shortRead,    200, "Read timed out",         true},
    {"never answers",      "/silent",       shortRead,    0,   "Read timed out",         false},
    {"trickles too long",  "/trickle",      shortTotal,   200, "longer than its limit of 1.5 s", true},
    {"trickles too slowly","/trickle",      lowSpeed,     200, "slower than 100 bytes per second over 1 s", true},
    {"never answers in all", "/silent",     shortTotal,   0,   "longer than its limit",  false},
    {"nobody listens",     closed,          nullptr,      0,   "",                       false},
    {"file scheme",        "file:///etc/hostname", nullptr, 0, "file",                   false},
    {"ftp scheme",         "ftp://127.0.0.1/x",    nullptr, 0, "ftp",                    false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase();
    TKXDownloadOptions options;
    if (c.options) c.options(options);
    TKXDownloader downloader(options);
    Record(downloader);
    const std::string url = c.url[0] == '/' ? Url(c.url) : c.url;
    downloader.DownloadToFile(url, FTarget.string());
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(downloader.Success());
    const auto& state = downloader.State();
    EXPECT_EQ(state.ResponseCode, c.responseCode);
    EXPECT_NE(state.ErrorMessage, "");
    EXPECT_NE(state.ErrorMessage.find(c.message), std::string::npos) << state.ErrorMessage;
    ASSERT_GE(FStates.size(), 2u);
    EXPECT_EQ(FStates[FStates.size() - 2], dsError);
    EXPECT_EQ(FStates.back(), dsDone);
    EXPECT_EQ(Saw(dsBegin), c.begun);
    EXPECT_EQ(Saw(dsWork), c.begun);
    ExpectOldFileUntouched();
  }
}

TEST_F(DownloaderTest, AFileInAFolderThatDoesNotExistIsAFailure) {
  TKXDownloader downloader;
  Record(downloader);
  downloader.DownloadToFile(Url("/data/10"), (FDir / "none" / "file.bin").string());
  ASSERT_TRUE(WaitDone());
  EXPECT_FALSE(downloader.Success());
  EXPECT_NE(downloader.State().ErrorMessage.find("none/file.bin"), std::string::npos);
  EXPECT_EQ(FStates, (std::vector<int>{dsError, dsDone}));
}

TEST_F(DownloaderTest, ACancelMidTransferIsAFailureAndLeavesTheOldFile) {
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "file" : "text");
    StartCase();
    TKXDownloader downloader;
    Record(downloader);
    int works = 0;
    FOnProgress = [&](TKXDownloader& sender) {
      if (sender.State().DownloadState == dsWork && ++works == 3) sender.Cancel();
    };
    if (toFile) {
      downloader.DownloadToFile(Url("/endless"), FTarget.string());
    } else {
      downloader.Download(Url("/endless"));
    }
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(downloader.Success());
    EXPECT_EQ(downloader.State().ErrorMessage, "Download cancelled");
    EXPECT_EQ(downloader.Text(), "");
    // The cancel shows among the work states, then the error and the end follow.
    ASSERT_GE(FStates.size(), 3u);
    EXPECT_EQ(FStates[FStates.size() - 3], dsCancelled);
    EXPECT_EQ(FStates[FStates.size() - 2], dsError);
    EXPECT_EQ(FStates.back(), dsDone);
    ExpectOldFileUntouched();
    FOnProgress = nullptr;
  }
}

TEST_F(DownloaderTest, DestroyingTheDownloaderMidTransferStopsItQuietly) {
  struct Case {
    std::string name;
    std::string path;
    bool fromHandler;  // destroyed inside its own OnProgress
  };
  // clang-format off
  const Case cases[] = {
    {"while data flows",        "/endless", false},
    {"inside its own handler",  "/endless", true},
    {"while the server is mute", "/silent", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase();
    auto downloader = std::make_unique<TKXDownloader>();
    Record(*downloader);
    FOnProgress = [&](TKXDownloader&) {
      if (c.fromHandler && FStates.size() == 3) downloader.reset();
    };
    downloader->DownloadToFile(Url(c.path), FTarget.string());
    if (c.path == "/silent") {
      ASSERT_TRUE(test::PumpUntilSeen(FMain, [&] { return fs::exists(FDir / "silent"); }));
    } else {
      ASSERT_TRUE(FMain.PumpUntil([&] { return FStates.size() >= 3; }, 30000));
    }
    downloader.reset();
    const auto seen = FStates.size();
    // Nothing reaches the destroyed downloader's handlers afterwards.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FStates.size(), seen);
    EXPECT_EQ(FDone, 0);
    ExpectOldFileUntouched();
    EXPECT_EQ(GlobalThreadList().Count(), 1u) << "the worker is gone, only the server's run stays";
  }
}

TEST_F(DownloaderTest, HttpsVerifiesTheServersCertificate) {
  const std::string openssl = test::FindProgram("openssl");
  if (openssl.empty()) GTEST_SKIP() << "openssl is needed to make the server's certificate";
  const std::string cert = (FDir / "cert.pem").string();
  const std::string key = (FDir / "key.pem").string();
  TDosThreadCont make;
  make.Run(openssl,
           {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1"},
           0);
  ASSERT_EQ(make.WaitFor(), 0);
  const int port = StartServer(FTlsServer, {cert, key});
  ASSERT_GT(port, 0);
  const std::string url = fmt::format("https://127.0.0.1:{}/data/100", port);
  // The handshake, in the server's accepting thread, can outlast the 3 s default on a busy
  // machine; the refusal tested here comes as soon as the certificate is seen.
  TKXDownloadOptions patient;
  patient.ConnectTimeoutMs = 15000;

  {
    TKXDownloader downloader(patient);
    Record(downloader);
    downloader.DownloadToFile(url, FTarget.string());
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(downloader.Success());
    EXPECT_NE(downloader.State().ErrorMessage.find("certificate"), std::string::npos)
        << downloader.State().ErrorMessage;
    ExpectOldFileUntouched();
  }
  // The same server is accepted once its certificate is trusted: the refusal above was the check.
  TKXDownloadOptions trusting = patient;
  trusting.CaFile = cert;
  TKXDownloader downloader(trusting);
  Record(downloader);
  downloader.DownloadToFile(url, FTarget.string());
  ASSERT_TRUE(WaitDone(2));
  EXPECT_TRUE(downloader.Success()) << downloader.State().ErrorMessage;
  EXPECT_TRUE(ReadFile(FTarget) == Body(100));
}

TEST(DownloadOptions, TheSettingsBoundEveryDownload) {
  struct Case {
    int32_t TimeLimit;
    int32_t MinSpeed;
    int TotalTimeoutMs;
    std::int64_t LowSpeedBytesPerSecond;
  };
  const TKXDownloadOptions defaults;
  // clang-format off
  const Case cases[] = {
    {30 * 60, 1024, 30 * 60 * 1000,          1024},  // the settings' own defaults
    {60,      2048, 60000,                   2048},
    {0,       0,    defaults.TotalTimeoutMs, defaults.LowSpeedBytesPerSecond},  // no way off
    {-5,      -1,   defaults.TotalTimeoutMs, defaults.LowSpeedBytesPerSecond},
    {2000000000, 1, 24 * 3600 * 1000,        1},     // no overflow
  };
  // clang-format on
  for (const Case& c : cases) {
    TQorOptionsIni settings;
    settings.DownloadTimeLimit = c.TimeLimit;
    settings.DownloadMinSpeed = c.MinSpeed;
    const TKXDownloadOptions options = DownloadOptionsFromSettings(settings);
    EXPECT_EQ(options.TotalTimeoutMs, c.TotalTimeoutMs) << c.TimeLimit;
    EXPECT_EQ(options.LowSpeedBytesPerSecond, c.LowSpeedBytesPerSecond) << c.MinSpeed;
    EXPECT_EQ(options.ReadTimeoutMs, defaults.ReadTimeoutMs);
  }
}

}  // namespace
}  // namespace qor
