/*
 * Runs asynchronous URL checks against a local HTTP server and pins down which answers count as
 * reachable, how often the done callback fires and what it sees. The callback arrives while a test
 * pumps FMain, so a test that only slept would wait in vain. Record counts the callbacks in FDone,
 * WaitDone pumps until that count is reached, and Settle drains what is left, so that a later
 * count check can prove that no further callback comes.
 */
#include "comm/url_check.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "foundation/main_thread.h"
#include "http_server.h"
#include "settle.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

class UrlCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainThread(&FMain);
    // Skipping returns from SetUp with FServer null and FDir empty, but TearDown still runs and
    // has to cope with both.
    if (!test::THttpServer::Available()) GTEST_SKIP() << "python3 is needed for the HTTP server";
    std::string pattern = (fs::temp_directory_path() / "qor_urlcheck_XXXXXX").string();
    // mkdtemp fills in the six X's in place, so the string names the directory only after this
    // call succeeds.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    FServer = std::make_unique<test::THttpServer>(FMain, FDir);
    ASSERT_GT(FServer->Port(), 0);
  }

  void TearDown() override {
    // The server goes before the directory it was given, and the main thread is unset last because
    // FMain dies with the fixture.
    FServer.reset();
    if (!FDir.empty()) fs::remove_all(FDir);
    SetMainThread(nullptr);
  }

  // Counts the OnDone calls and what they saw.
  void Record(TAsyncUrlCheck& Check) {
    Check.SetOnDone([this](TAsyncUrlCheck& sender) {
      ++FDone;
      FReachableAtDone = sender.Reachable();
      FRunningAtDone = sender.Running();
    });
  }

  // Count is the total since FDone was last zeroed, not the number of new callbacks, so a test
  // with several checks in a row waits for 2, 3 and so on.
  bool WaitDone(int Count = 1) {
    return FMain.PumpUntil([&] { return FDone >= Count; }, 30000);
  }
  // Every check is over and all it reported has been handled.
  bool Settle() { return test::SettleThreads(FMain, {FServer->Thread()}); }

  TPumpedMainThread FMain;
  fs::path FDir;
  std::unique_ptr<test::THttpServer> FServer;
  int FDone = 0;
  bool FReachableAtDone = false;
  // Starts at the value the tests reject, so a callback that never ran cannot pass for one that
  // saw the check ended.
  bool FRunningAtDone = true;
};

TEST_F(UrlCheckTest, ReachableExactlyFor200And302WithoutFollowingRedirects) {
  struct Case {
    std::string path;
    int code;
    bool reachable;
  };
  // clang-format off
  const Case cases[] = {
    {"/status/200",       200, true},
    {"/redirect/302",     302, true},
    {"/redirect/301",     301, false},  // would reach 200 if it were followed
    {"/redirect/307",     307, false},
    {"/status/404",       404, false},
    {"/status/500",       500, false},
    {"/delay/1000/200",   200, true},   // within the read time-out
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Without this reset the previous case's callback would already satisfy WaitDone.
    FDone = 0;
    TAsyncUrlCheck check;
    Record(check);
    check.Check(FServer->Url(c.path));
    EXPECT_TRUE(check.Running());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(check.ResponseCode(), c.code);
    EXPECT_EQ(check.Reachable(), c.reachable);
    EXPECT_EQ(FReachableAtDone, c.reachable);
    EXPECT_FALSE(FRunningAtDone);
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test:
    // for code 302 the text must start with "HTTP/1.1 302".
    EXPECT_EQ(check.ResponseText().rfind(fmt::format("HTTP/1.1 {}", c.code), 0), 0u)
        << check.ResponseText();
    // Only once.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FDone, 1);
  }
}

TEST_F(UrlCheckTest, NoAnswerIsStatusZeroAndStillReportsDone) {
  struct Case {
    std::string url;
  };
  const Case cases[] = {
      {fmt::format("http://127.0.0.1:{}/status/200", test::ClosedPort())},
      {""},  // no address: no request
      {"ftp://127.0.0.1/x"},
      {"not a url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FDone = 0;
    TAsyncUrlCheck check;
    Record(check);
    check.Check(c.url);
    // Even an address that leads to no request has to go through the callback, so callers need no
    // separate path for it.
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(check.ResponseCode(), 0);
    EXPECT_TRUE(check.ResponseText().empty());
    EXPECT_FALSE(check.Reachable());
  }
}

TEST_F(UrlCheckTest, ASilentServerTimesOut) {
  TAsyncUrlCheck check;
  Record(check);
  check.Check(FServer->Url("/delay/30000/200"));
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(check.ResponseCode(), 0);
  EXPECT_FALSE(check.Reachable());
}

TEST_F(UrlCheckTest, ASecondCheckWhileOneRunsIsIgnoredButResetsReachable) {
  TAsyncUrlCheck check;
  Record(check);
  check.Check(FServer->Url("/status/200"));
  ASSERT_TRUE(WaitDone());
  ASSERT_TRUE(check.Reachable());

  check.Check(FServer->Url("/delay/1000/302"));
  // Had this call replaced the running check, the code below would be 404 instead of 302.
  check.Check(FServer->Url("/status/404"));
  ASSERT_TRUE(WaitDone(2));
  // The first of the two reported; the ignored one never does.
  EXPECT_EQ(check.ResponseCode(), 302);
  // The ignored call cleared the flag, but the check still running sets it again when its 302
  // arrives.
  EXPECT_TRUE(check.Reachable());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FDone, 2);

  // A reset reaches a check already running, too.
  check.Check(FServer->Url("/delay/1000/200"));
  ASSERT_TRUE(check.Running());
  check.Check(FServer->Url("/status/200"));
  EXPECT_FALSE(check.Reachable());
  ASSERT_TRUE(WaitDone(3));

  // Once ended, a new check runs.
  check.Check(FServer->Url("/status/404"));
  ASSERT_TRUE(WaitDone(4));
  EXPECT_EQ(check.ResponseCode(), 404);
}

TEST_F(UrlCheckTest, DestroyingDuringADelayedAnswerCallsOnDoneOnce) {
  // Declared outside the block because the callback has to leave its result where it can be read
  // once the check is gone.
  int done = 0;
  bool sawRunning = true;
  {
    TAsyncUrlCheck check;
    check.SetOnDone([&](TAsyncUrlCheck& sender) {
      ++done;
      sawRunning = sender.Running();
    });
    check.Check(FServer->Url("/hold/200"));
    // The server has the request and holds the answer back.
    ASSERT_TRUE(test::PumpUntilSeen(FMain, [&] { return FServer->Held("hold"); }));
    ASSERT_EQ(done, 0);
  }
  FServer->Release("hold");
  // Nothing has been pumped since the block ended, so the one call came with the destruction
  // itself and did not wait for the server's answer.
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(sawRunning);
  // Nothing of it arrives later.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(done, 1);
}

TEST_F(UrlCheckTest, OnDoneMayDestroyTheCheckOrStartAnother) {
  auto check = std::make_unique<TAsyncUrlCheck>();
  int done = 0;
  check->SetOnDone([&](TAsyncUrlCheck& sender) {
    // The first call starts a second check from inside the callback; the second call destroys the
    // object whose callback is still running, so the lambda touches nothing after the reset.
    if (++done == 1) {
      sender.Check(FServer->Url("/status/404"));
    } else {
      check.reset();
    }
  });
  check->Check(FServer->Url("/status/200"));
  ASSERT_TRUE(FMain.PumpUntil([&] { return check == nullptr; }, 20000));
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace qor
