/*
 * Runs small system programs through TExternalApp and checks when its exit handler is called. Two
 * clocks are at work: the child ends in real time, while the runner's timer follows FMs through
 * FMain. A test therefore starts a child, waits for its end with WaitForEnd, and then calls
 * Advance to let the poll notice it. Each report is counted in a local variable that the handler
 * captures.
 */
#include "foundation/external_app.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qor {
namespace {

namespace fs = std::filesystem;

// Real children; the poll runs on a clock the test moves, so a tick comes only when asked for.
class ExternalAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainThread(&FMain);
    std::string pattern = (fs::temp_directory_path() / "qor_external_app_XXXXXX").string();
    // mkdtemp writes the final name over the XXXXXX in place, so it needs the string's own buffer,
    // and the pattern is the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    fs::remove_all(FDir);
    // FMain is a member and dies with the fixture, so the global pointer to it is cleared first.
    SetMainThread(nullptr);
  }

  void Advance(int Milliseconds) {
    // The time moves before the queue is pumped. The other way round, a tick that falls due now
    // would wait for the next call.
    FMs += Milliseconds;
    FMain.ProcessPending();
  }
  // Waits in real time, bounded, for a child to be gone; reaps it.
  static bool WaitForEnd(TExternalApp& Runner) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline turns a child that hangs into a failed test instead of a blocked run.
    while (Runner.IsRunning() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !Runner.IsRunning();
  }
  // The file, once it is there (it is written under another name and renamed).
  static std::string ReadFile(const fs::path& File) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(File) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // If the file did not appear in time, the stream fails to open and the result is empty, which
    // the caller's check on the content then reports.
    std::ifstream in(File);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Stands before FMain because the clock lambda reads it: members are built in order of
  // declaration and destroyed in reverse.
  std::atomic<long long> FMs{0};
  TPumpedMainThread FMain{[this] {
    return TPumpedMainThread::TTimePoint(std::chrono::hours(1)) +
           std::chrono::milliseconds(FMs.load());
  }};
  fs::path FDir;
};

TEST_F(ExternalAppTest, AChildThatEndsAtOnceIsReportedAtTheFirstTickOncePerRun) {
  TExternalApp runner("/bin/true", {}, 1);
  int exits = 0;
  TExternalApp* sender = nullptr;
  runner.SetOnExit([&](TExternalApp* Sender) {
    ++exits;
    sender = Sender;
  });
  EXPECT_FALSE(runner.IsRunning()) << "before any start";
  EXPECT_EQ(runner.KillProcess(), 0) << "before any start";

  // The second pass shows that one runner can be started again after its report, with the timer
  // stopped in between.
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(runner.Start(), 0);
    EXPECT_TRUE(runner.StartError().empty());
    ASSERT_TRUE(WaitForEnd(runner));
    // IsRunning has already seen the end of the child, but that alone makes no report. The handler
    // waits for the full poll interval, here one millisecond short.
    Advance(TExternalApp::cPollMs - 1);
    EXPECT_EQ(exits, run - 1) << "no report before the first tick";
    EXPECT_TRUE(runner.TimerEnabled());
    Advance(1);
    EXPECT_EQ(exits, run);
    EXPECT_EQ(sender, &runner);
    EXPECT_FALSE(runner.TimerEnabled());
    Advance(5 * TExternalApp::cPollMs);
    EXPECT_EQ(exits, run) << "one report per run";
  }
}

TEST_F(ExternalAppTest, AProgramThatCannotStartGivesMinusOneAndOneReport) {
  TExternalApp runner((FDir / "no-such-program").string(), {"x"}, 1);
  int exits = 0;
  runner.SetOnExit([&](TExternalApp*) { ++exits; });
  EXPECT_EQ(runner.Start(), -1);
  EXPECT_EQ(runner.StartError(), "No such file or directory");
  EXPECT_FALSE(runner.IsRunning());
  // A failed start is also reported through the timer and not from inside Start, so the handler is
  // called at the first tick as after a normal run.
  Advance(TExternalApp::cPollMs - 1);
  EXPECT_EQ(exits, 0);
  Advance(1);
  EXPECT_EQ(exits, 1);
  Advance(3 * TExternalApp::cPollMs);
  EXPECT_EQ(exits, 1);

  // A file that is no program fails the same way.
  const fs::path text = FDir / "text";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // Execute tries to run the file.
  std::ofstream(text) << "no program\n";
  EXPECT_EQ(runner.Execute(text.string(), {}, 1), -1);
  EXPECT_FALSE(runner.StartError().empty());
  Advance(TExternalApp::cPollMs);
  EXPECT_EQ(exits, 2);
}

TEST_F(ExternalAppTest, ArgumentsReachTheChildAsTheyAreWithStdinOnDevNullInAGroupOfItsOwn) {
  const fs::path out = FDir / "out";
  // The script sees its arguments one a line: no shell splits or expands them on our side.
  TExternalApp runner("/bin/sh",
                      {"-c",
                       "printf '%s\\n' \"$@\" > \"$0.tmp\"; readlink /proc/$$/fd/0 >> \"$0.tmp\"; "
                       "cut -d' ' -f5 /proc/$$/stat >> \"$0.tmp\"; echo $$ >> \"$0.tmp\"; "
                       "mv \"$0.tmp\" \"$0\"",
                       out.string(), "two words", "$HOME", "\"quoted\"", "a;b|c", ""},
                      1);
  // With -c, sh takes the first argument after the script as $0, here the output path, and the
  // other five as $@. The script writes those five, the target of its stdin, its process group and
  // its pid, which makes the eight lines checked below. The final mv lets the file appear
  // complete.
  ASSERT_EQ(runner.Start(), 0);
  const std::string text = ReadFile(out);
  ASSERT_TRUE(WaitForEnd(runner));
  std::istringstream lines(text);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 8u) << text;
  EXPECT_EQ(got[0], "two words");
  EXPECT_EQ(got[1], "$HOME");
  EXPECT_EQ(got[2], "\"quoted\"");
  EXPECT_EQ(got[3], "a;b|c");
  EXPECT_EQ(got[4], "");
  EXPECT_EQ(got[5], "/dev/null");
  EXPECT_EQ(got[6], got[7]) << "the child leads its own process group";
  // A group apart from the test's own is what lets a signal to the negative pid reach the child
  // without hitting the test.
  EXPECT_NE(got[6], std::to_string(::getpgrp()));
}

TEST_F(ExternalAppTest, KillProcessEndsARunningChildAndTheNextTickReportsIt) {
  TExternalApp runner("/bin/sleep", {"30"}, 1);
  int exits = 0;
  runner.SetOnExit([&](TExternalApp*) { ++exits; });
  ASSERT_EQ(runner.Start(), 0);
  // The pid is copied while the child runs, to be probed once the runner is done with it.
  const pid_t pid = runner.ProcessId();
  Advance(TExternalApp::cPollMs);
  EXPECT_EQ(exits, 0) << "a tick while the child runs does nothing";
  EXPECT_TRUE(runner.IsRunning());

  EXPECT_EQ(runner.KillProcess(), 0);
  ASSERT_TRUE(WaitForEnd(runner));
  // Signal 0 delivers nothing and just asks whether the pid exists. A child that ended but was not
  // reaped would still be found, so the failure proves both.
  EXPECT_EQ(::kill(pid, 0), -1) << "ended and reaped";
  EXPECT_EQ(errno, ESRCH);
  Advance(TExternalApp::cPollMs);
  EXPECT_EQ(exits, 1);
}

TEST_F(ExternalAppTest, FreeingTheRunnerWhileTheChildRunsReportsNothingAndLeavesItRunning) {
  int exits = 0;
  pid_t pid = 0;
  {
    TExternalApp runner("/bin/sleep", {"30"}, 1);
    runner.SetOnExit([&](TExternalApp*) { ++exits; });
    ASSERT_EQ(runner.Start(), 0);
    pid = runner.ProcessId();
  }
  Advance(3 * TExternalApp::cPollMs);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(::kill(pid, 0), 0) << "still running";
  ::kill(-pid, SIGKILL);
  // With the runner gone nobody else waits for the child, so the test reaps it after killing its
  // group, or it would stay a zombie until the test process ends.
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST_F(ExternalAppTest, TheExitHandlerMayFreeTheRunner) {
  auto* runner = new TExternalApp("/bin/true", {}, 1);
  int exits = 0;
  runner->SetOnExit([&](TExternalApp* Sender) {
    ++exits;
    // Runs inside the runner's own tick, so the runner must not touch its members after the
    // handler returns. The last Advance below checks that no tick for the freed object remains.
    delete Sender;
  });
  ASSERT_EQ(runner->Start(), 0);
  ASSERT_TRUE(WaitForEnd(*runner));
  Advance(TExternalApp::cPollMs);
  EXPECT_EQ(exits, 1);
  Advance(TExternalApp::cPollMs);
  EXPECT_EQ(exits, 1);
}

TEST_F(ExternalAppTest, TerminateEndsTheChildAtOnce) {
  TExternalApp runner("/bin/sleep", {"30"}, 1);
  ASSERT_EQ(runner.Start(), 0);
  const pid_t pid = runner.ProcessId();
  // No WaitForEnd follows, unlike after KillProcess: the child must be dead and reaped by the time
  // this call returns.
  runner.Terminate();
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_EQ(::kill(pid, 0), -1);
}

}  // namespace
}  // namespace qor
