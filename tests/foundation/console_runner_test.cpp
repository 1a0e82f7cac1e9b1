/*
 * Runs real programs such as /bin/sh, /bin/cat and /bin/sleep through TDosThread and
 * TDosThreadCont and checks what their callbacks deliver, in which order, and what is left behind
 * afterwards. The fixture registers a pumped main thread service, and its recorders append what
 * the callbacks deliver to FRecords while WaitFor or PumpUntil serves that pump. Helpers then
 * reduce the records to strings that can be compared whole. SetUp counts descriptors and threads
 * and TearDown compares, so a test also fails when its run leaks one. Two plain tests cover the
 * output converter and the command line display without starting a program.
 */
#include "foundation/console_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace qor {
namespace {

namespace fs = std::filesystem;

// Listing /proc/self/fd opens a descriptor of its own, which is counted too. Since the counts
// before and after both include it, the comparison still holds.
std::size_t CountEntries(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// What one callback delivered. kind 0 stands for OnDone.
struct TRecord {
  // The number given to Run, read back from the thread, so that records of several runs in one
  // test can be told apart.
  int taskKind;
  int kind;
  std::string text;
  int exitCode;
  void* container;
  // Evaluated while the callback runs, because the thread can't be determined afterwards from the
  // record.
  bool onMainThread;
};

// Searching backwards from position 0 can only match at the very start, so this is a prefix test.
// Output of a child that began with "Thread " would be taken for a status line, so the scripts
// here must not print that.
bool IsStatusLine(const std::string& text) {
  return text.rfind("Thread ", 0) == 0;
}

class ConsoleRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainThread(&FMain);
    // Sanitizer runtimes start a helper thread along with the program's first thread.
    static const bool warmedUp = [] {
      std::thread([] {}).join();
      return true;
    }();
    (void)warmedUp;
    // The baselines are taken after the warm-up thread has been joined; a helper thread that
    // appeared later would look like a leaked one in TearDown.
    FFdsBefore = CountEntries("/proc/self/fd");
    FThreadsBefore = CountEntries("/proc/self/task");
    std::string pattern = (fs::temp_directory_path() / "qor_runner_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // writable buffer and the finished name is read from there.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }

  // GoogleTest calls this after the test body has returned, so containers and threads declared in
  // the body are already destroyed, and whatever is still open or running was left behind by them.
  // The service is unregistered last, before FMain goes away with the fixture.
  void TearDown() override {
    fs::remove_all(FDir);
    EXPECT_EQ(CountEntries("/proc/self/fd"), FFdsBefore) << "a descriptor leaked";
    EXPECT_EQ(CountEntries("/proc/self/task"), FThreadsBefore) << "a thread was left running";
    EXPECT_EQ(GlobalThreadList().Count(), 0u);
    SetMainThread(nullptr);
  }

  TDosOutputEvent OutputRecorder() {
    return [this](TDosThread* thread, const std::string& text, void* container, int kind) {
      FRecords.push_back({thread->GetTaskKind(), kind, text, 0, container, FMain.IsMainThread()});
    };
  }
  // Uses kind 0 and a null container, as OnDone passes neither. The exit code is meaningful only
  // in these records; the output recorder fills in 0.
  TDosDoneEvent DoneRecorder() {
    return [this](TDosThread* thread, const std::string& text, int exitCode) {
      FRecords.push_back({thread->GetTaskKind(), 0, text, exitCode, nullptr, FMain.IsMainThread()});
    };
  }
  // For a container the handlers go into its event set, for a bare thread into the thread itself.
  // Both are done before the start, since the command line is reported first and would otherwise
  // be missed.
  void Record(TTaskEvents& events) {
    events.OnOutput = OutputRecorder();
    events.OnDone = DoneRecorder();
  }
  void Record(TDosThread& thread) {
    thread.SetOnOutput(OutputRecorder());
    thread.SetOnDone(DoneRecorder());
  }

  // The program's own output: every output piece that is not a status line.
  std::vector<std::string> Pieces() const {
    std::vector<std::string> pieces;
    for (const auto& r : FRecords) {
      // The command line is excluded by its kind, but status lines arrive with the same kind as
      // program output and can only be told apart by their prefix.
      if (r.kind == cDosOutputText && !IsStatusLine(r.text)) pieces.push_back(r.text);
    }
    return pieces;
  }
  // Where the output is cut into pieces depends on timing, so tests compare the joined text rather
  // than single pieces.
  std::string Data() const {
    std::string data;
    for (const auto& piece : Pieces()) data += piece;
    return data;
  }
  bool Has(const std::string& text) const {
    for (const auto& r : FRecords) {
      if (r.text == text) return true;
    }
    return false;
  }
  // Looks at the last record only. With several runs in one test it is also true between two of
  // them, so such tests add a condition on the exit code or task kind.
  bool Done() const { return !FRecords.empty() && FRecords.back().kind == 0; }
  // Callbacks are served within this call. The limit is shorter than the 30 second sleeps of the
  // children, so a run that fails to stop makes the wait fail instead of passing once the sleep is
  // over.
  bool Pump(const std::function<bool()>& until) { return FMain.PumpUntil(until, 20000); }

  // Waits, bounded, for a process to be gone, or a zombie whose new parent has not reaped it yet.
  static bool Gone(int pid) {
    // The stat line reads "123 (sleep) Z ...". The name in parentheses may itself contain spaces
    // or a closing parenthesis, hence the search from the end: here it finds index 10, and two
    // further on, at 12, stands the state letter. If no line can be read, the process no longer
    // exists.
    auto gone = [&] {
      std::ifstream stat(fmt::format("/proc/{}/stat", pid));
      std::string line;
      if (!std::getline(stat, line)) return true;
      const auto close = line.rfind(')');
      return close != std::string::npos && line.substr(close + 2, 1) == "Z";
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gone() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more after the loop, so a process that vanished during the last pause still
    // counts as gone.
    return gone();
  }

  // The temporary stream is closed at the end of its statement, so the content is on file before
  // the path is handed to a child. The file is created without execute permission, which the
  // EACCES case relies on.
  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = (FDir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The texts in order, OnDone written as "done <exit code>".
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : FRecords) {
      texts.push_back(r.kind == 0 ? fmt::format("done {}", r.exitCode) : r.text);
    }
    return texts;
  }

  // Texts() for several runs: each prefixed with the run's task kind, status lines without
  // their thread number or line end.
  std::vector<std::string> Trace() const {
    std::vector<std::string> trace;
    for (const auto& r : FRecords) {
      std::string text = r.kind == 0 ? fmt::format("done {}", r.exitCode) : r.text;
      if (IsStatusLine(text)) {
        // Position 7 is the first digit of the thread number. For "Thread 12 start\r\n", 17
        // characters long, the next space is at 9, so the text begins at 10 and 17 - 2 - 10 = 5
        // characters remain: "start".
        const auto at = text.find(' ', 7) + 1;
        text = text.substr(at, text.size() - 2 - at);
      }
      trace.push_back(fmt::format("{} {}", r.taskKind, text));
    }
    return trace;
  }

  TPumpedMainThread FMain;
  std::vector<TRecord> FRecords;
  fs::path FDir;
  std::size_t FFdsBefore = 0;
  std::size_t FThreadsBefore = 0;
};

TEST_F(ConsoleRunnerTest, ReportsCommandLineStatusLinesAndExitCode) {
  struct Case {
    const char* script;
    int exitCode;
  };
  // The last script makes the shell kill itself. Death by a signal is reported the way shells do
  // it, as 128 plus the signal number, here 137; only a run stopped from this side reports -1.
  const Case cases[] = {{"exit 3", 3}, {"exit 0", 0}, {"kill -9 $$", 128 + 9}};
  for (const auto& c : cases) {
    FRecords.clear();
    TDosThreadCont cont;
    Record(cont.OwnEvents());
    const std::string copy = cont.Run("/bin/sh", {"-c", c.script}, 7);
    EXPECT_EQ(copy, fmt::format("/bin/sh -c \"{}\"", c.script));

    bool listed = false;
    // Looked up right after Run, so the thread has to be in the global list by the time Run
    // returns.
    for (const auto& info : GlobalThreadList().Snapshot()) {
      listed |= info.Thread == cont.GetThread() && info.ClassName == "TDosThread";
    }
    EXPECT_TRUE(listed) << c.script;

    EXPECT_EQ(cont.WaitFor(), c.exitCode) << c.script;
    const int n = cont.GetThread()->GetThreadNumber();
    EXPECT_GT(n, 0);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{copy + "\r\n", fmt::format("Thread {} start\r\n", n),
                                        fmt::format("Thread {} end\r\n", n),
                                        fmt::format("done {}", c.exitCode)}))
        << c.script;
    // An assertion rather than an expectation, because the fixed indexes below would read past the
    // end of a shorter list.
    ASSERT_EQ(FRecords.size(), 4u);
    for (const auto& r : FRecords) {
      EXPECT_EQ(r.taskKind, 7);
      EXPECT_TRUE(r.onMainThread);
      if (r.kind != 0) {
        EXPECT_EQ(r.container, &cont);
      }
    }
    EXPECT_EQ(FRecords[0].kind, cDosOutputCommandLine);
    EXPECT_EQ(FRecords[1].kind, cDosOutputText);
    EXPECT_TRUE(FRecords[3].text.empty());
    // The container keeps the finished thread, so its state can still be queried after the wait.
    // The process id has gone back to 0 by then.
    EXPECT_FALSE(cont.GetThread()->IsRunning());
    EXPECT_EQ(cont.GetThread()->GetProcessThreadId(), 0);
    EXPECT_TRUE(cont.GetThread()->ProgramEnded());
  }
}

TEST_F(ConsoleRunnerTest, LargeOutputArrivesCompleteInBoundedPieces) {
  std::string content;
  // Each line is 35 bytes, so the loop stops after 2926 lines with 102410 bytes, and the resize
  // cuts the last line short to give exactly 102400. That is more than a Linux pipe holds by
  // default, so the run must read while the child is still writing.
  for (int i = 0; content.size() < 100 * 1024; ++i) {
    content += fmt::format("{:07d} abcdefghijklmnopqrstuvwxyz\n", i);
  }
  content.resize(100 * 1024);
  const std::string path = WriteFile("big.txt", content);

  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/cat", {path}, 1);
  EXPECT_EQ(cont.WaitFor(), 0);
  // Compared whole: a failing EXPECT_EQ would try to diff 100 kB line by line.
  const std::string data = Data();
  EXPECT_TRUE(data == content) << data.size() << " of " << content.size() << " bytes";
  const auto pieces = Pieces();
  // Follows from the upper bound checked next: if no piece exceeds the buffer size, there must be
  // at least this many. The division rounds down, so a short last piece doesn't matter.
  EXPECT_GE(pieces.size(), content.size() / TDosThread::cOutputBufferSize);
  for (const auto& piece : pieces) EXPECT_LE(piece.size(), TDosThread::cOutputBufferSize);
}

TEST_F(ConsoleRunnerTest, InputQueuedBeforeTheStartIsWrittenInOrder) {
  TDosThread thread;
  Record(thread);
  thread.SetCommandLine("/bin/cat", {});
  thread.SendInput("first ");
  thread.SendInput("second\n");  // appended, not replacing the first
  // cat ends only at the end of its input. Without this the wait below would not return.
  thread.CloseInput();
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(Data(), "first second\n");
  EXPECT_EQ(thread.GetExitCode(), 0);
}

TEST_F(ConsoleRunnerTest, InputSentWhileRunningIsEchoedWithoutLossOrDeadlock) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/cat", {}, 1);
  cont.GetThread()->SendInput("ping\n");
  // Waiting for the echo here shows that output is delivered while the input is still open, not
  // only once the child has ended.
  ASSERT_TRUE(Pump([&] { return Data() == "ping\n"; }));

  // More than both pipes hold: a writer that blocked on the child's input would never read
  // the output the child is blocked on.
  std::string big;
  // Ten bytes a line make 30720 lines and exactly 307200 bytes, against the 64 KiB that a Linux
  // pipe holds by default.
  for (int i = 0; big.size() < 300 * 1024; ++i) big += fmt::format("{:09d}\n", i);
  cont.GetThread()->SendInput(big);
  cont.GetThread()->SendInput("tail\n");
  // Called while most of the text may still be queued: closing has to take effect after the
  // pending input, or the tail would be missing below.
  cont.GetThread()->CloseInput();
  EXPECT_EQ(cont.WaitFor(), 0);
  const std::string data = Data();
  const std::string expected = "ping\n" + big + "tail\n";
  EXPECT_TRUE(data == expected) << data.size() << " of " << expected.size() << " bytes";
}

TEST_F(ConsoleRunnerTest, AProgramThatCannotStartGivesNoCallbacksAndExitCodeMinusOne) {
  const std::string notExecutable = WriteFile("plain.txt", "echo hi\n");
  struct Case {
    std::string program;
    int error;
  };
  // The expected values are the errno of the failed start, kept apart from the exit code, which is
  // -1 in all three cases.
  const Case cases[] = {
      {"/nonexistent/qor-program", ENOENT},
      {"qor-no-such-program", ENOENT},  // no search along PATH
      {notExecutable, EACCES},
  };
  for (const auto& c : cases) {
    FRecords.clear();
    TDosThreadCont cont;
    Record(cont.OwnEvents());
    cont.Run(c.program, {"x"}, 1);
    EXPECT_EQ(cont.WaitFor(), -1) << c.program;
    EXPECT_EQ(cont.GetThread()->StartError(), c.error) << c.program;
    // Not even the command line is reported, so a caller learns of the failure from the exit code
    // and StartError alone.
    EXPECT_TRUE(FRecords.empty()) << c.program;
  }
}

TEST_F(ConsoleRunnerTest, KillEndsASleepingChildAndReportsMinusOne) {
  TDosThread thread;
  Record(thread);
  thread.SetCommandLine("/bin/sleep", {"30"});
  thread.Start();
  // Two records are the command line and the start line. Waiting for them ensures that the child
  // exists before its running state is checked and it is killed.
  ASSERT_TRUE(Pump([&] { return FRecords.size() >= 2; }));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.GetExitCode(), TDosThread::cStillActive);
  EXPECT_GT(thread.GetProcessThreadId(), 0);

  thread.Kill();
  thread.WaitFor();
  const int n = thread.GetThreadNumber();
  // A killed run still reports in full: the "terminated" line comes between start and end, and
  // OnDone follows last. The exit code is -1, not the 137 of a child that dies by SIGKILL on its
  // own.
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"/bin/sleep 30\r\n", fmt::format("Thread {} start\r\n", n),
                                      fmt::format("Thread {} terminated\r\n", n),
                                      fmt::format("Thread {} end\r\n", n), "done -1"}));
  EXPECT_EQ(thread.GetExitCode(), -1);
  EXPECT_FALSE(thread.IsRunning());
}

TEST_F(ConsoleRunnerTest, StopEndsEverythingTheChildStarted) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  // The script prints the process id of its background sleep, and the final wait keeps the shell
  // itself alive until Stop ends both.
  cont.Run("/bin/sh", {"-c", "/bin/sleep 30 & echo $!; wait"}, 1);
  // The line end must have arrived too, since a number cut between two pieces would convert to a
  // wrong process id.
  ASSERT_TRUE(Pump([&] { return !Data().empty() && Data().back() == '\n'; }));
  const int grandchild = std::stoi(Data());
  EXPECT_EQ(cont.Stop(), 0);
  EXPECT_EQ(cont.GetThread(), nullptr);
  ASSERT_TRUE(Done());
  EXPECT_EQ(FRecords.back().exitCode, -1);
  EXPECT_TRUE(Gone(grandchild));
}

TEST_F(ConsoleRunnerTest, WhatTheChildLeftRunningEndsWithTheRun) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  // There is no wait in this script, so the shell exits with 0 at once while the sleep still holds
  // the inherited output. Its 300 seconds far exceed the 30 that Gone allows, so it can't pass by
  // ending on its own.
  cont.Run("/bin/sh", {"-c", "/bin/sleep 300 & echo $!"}, 1);
  EXPECT_EQ(cont.WaitFor(), 0);
  const int grandchild = std::stoi(Data());
  const bool gone = Gone(grandchild);
  EXPECT_TRUE(gone);
  // Keeps a failed test from leaving the sleep behind on the machine.
  if (!gone) ::kill(grandchild, SIGKILL);
}

TEST_F(ConsoleRunnerTest, AGrandchildThatKeepsWritingDoesNotKeepTheRunOpen) {
  // The run ends once the writer has written its first line.
  const std::string started = (FDir / "writing").string();
  const std::string writer =
      "/bin/sh -c 'echo x; : > " + started + "; while :; do sleep 0.02; echo x; done' & ";
  const std::string wait = "echo \"pid $!\"; until [ -e " + started + " ]; do sleep 0.01; done";
  struct Case {
    const char* name;
    std::string script;
  };
  // setsid replaces itself with the command when it does not lead a process group, as is the case
  // for a background job of a non-interactive shell. The printed $! is therefore the writer's own
  // process id in both cases.
  const Case cases[] = {
      {"in the run's group", writer + wait},
      // Out of reach of the group: only the limit of the drain ends the run.
      {"in a session of its own", "/usr/bin/setsid " + writer + wait},
  };
  for (const auto& c : cases) {
    // A marker left by the previous case would let the shell exit before the new writer has
    // written anything.
    fs::remove(started);
    FRecords.clear();
    TDosThreadCont cont;
    Record(cont.OwnEvents());
    cont.Run("/bin/sh", {"-c", c.script}, 1);
    EXPECT_TRUE(Pump([&] { return Done(); })) << c.name;
    EXPECT_EQ(cont.WaitFor(), 0) << c.name;
    const std::string data = Data();
    // Lines of the writer can come before or after the one with the process id, so it is searched
    // for. The offset of 4 skips "pid ", and the conversion stops at the line end.
    const auto at = data.find("pid ");
    ASSERT_NE(at, std::string::npos) << c.name;
    const int grandchild = std::stoi(data.substr(at + 4));
    EXPECT_NE(data.find("x\n"), std::string::npos) << c.name;
    // Once the run has closed its end of the pipe, the writer's next line ends it.
    EXPECT_TRUE(Gone(grandchild)) << c.name;
  }
}

TEST_F(ConsoleRunnerTest, ARunWhoseMainThreadServiceEndsStopsWithoutTouchingIt) {
  struct Case {
    const char* name;
    const char* script;
  };
  // The first child keeps giving the run something to deliver, so it meets the missing service
  // there. The second falls silent after one line, so the run must notice the end without any
  // output to hand over.
  const Case cases[] = {
      {"writing", "while :; do echo x; sleep 0.01; done"},
      {"quiet", "echo x; exec /bin/sleep 30"},
  };
  for (const auto& c : cases) {
    FRecords.clear();
    // A service of the case's own stands in for FMain, because it has to be destroyed in the
    // middle of the run.
    auto service = std::make_unique<TPumpedMainThread>();
    SetMainThread(service.get());
    TDosThread thread;
    Record(thread);
    thread.SetCommandLine("/bin/sh", {"-c", c.script});
    thread.Start();
    ASSERT_TRUE(service->PumpUntil([&] { return !Data().empty(); }, 20000)) << c.name;
    service.reset();
    // Nobody serves or waits for the run now: it has to end by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls instead of calling WaitFor, so that the wait itself can't be what brings the run to
    // its end. WaitFor follows only when the run has finished.
    while (!thread.Finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(thread.Finished()) << c.name;
    thread.WaitFor();
    EXPECT_FALSE(thread.IsRunning()) << c.name;
    EXPECT_EQ(thread.GetExitCode(), -1) << c.name;
    EXPECT_EQ(thread.FatalError(), "std::runtime_error: the main thread service has ended")
        << c.name;
  }
  SetMainThread(&FMain);
}

TEST_F(ConsoleRunnerTest, RunWhileActiveEndsTheOldChildFirst) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/sleep", {"30"}, 1);
  ASSERT_TRUE(Pump([&] { return FRecords.size() >= 2; }));
  cont.Run("/bin/sh", {"-c", "exit 3"}, 2);
  EXPECT_EQ(cont.WaitFor(), 3);

  std::vector<std::string> first;
  std::vector<std::string> second;
  bool secondStarted = false;
  // Splits the records by run and checks on the way that nothing of run 1 comes after the first
  // record of run 2, so the old run must have reported its end before the new one begins.
  for (const auto& r : FRecords) {
    const std::string text = r.kind == 0 ? fmt::format("done {}", r.exitCode) : r.text;
    if (r.taskKind == 2) {
      secondStarted = true;
      second.push_back(text);
    } else {
      EXPECT_FALSE(secondStarted) << "the old run reported after the new one began: " << text;
      first.push_back(text);
    }
  }
  // Command line, start, terminated, end and done. The second run prints nothing and is not
  // stopped, which leaves four.
  ASSERT_EQ(first.size(), 5u);
  EXPECT_NE(first[2].find("terminated"), std::string::npos);
  EXPECT_EQ(first.back(), "done -1");
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second.back(), "done 3");
}

TEST_F(ConsoleRunnerTest, AStopServedDuringWaitForEndsTheRunAndTheWaitReturnsMinusOne) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/sleep", {"30"}, 1);
  ASSERT_TRUE(Pump([&] { return FRecords.size() >= 2; }));
  // Served by the pump inside WaitFor, as a Cancel of the user's would be.
  int n = 0;
  // Starts at a value other than the expected 0, so the check below also proves that the posted
  // call was served.
  int stopped = 1;
  FMain.Post([&] {
    // Read before Stop, after which the container no longer has a thread to ask.
    n = cont.GetThread()->GetThreadNumber();
    stopped = cont.Stop();
  });
  // The thread being waited for is released by the posted Stop while this call is still in
  // progress, yet the wait must return that run's result.
  EXPECT_EQ(cont.WaitFor(), -1);
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(cont.GetThread(), nullptr);
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"/bin/sleep 30\r\n", fmt::format("Thread {} start\r\n", n),
                                      fmt::format("Thread {} terminated\r\n", n),
                                      fmt::format("Thread {} end\r\n", n), "done -1"}));
}

TEST_F(ConsoleRunnerTest, ARunServedDuringWaitForEndsTheOldRunAndTheWaitReportsIt) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/sleep", {"30"}, 1);
  ASSERT_TRUE(Pump([&] { return FRecords.size() >= 2; }));
  FMain.Post([&] { cont.Run("/bin/sh", {"-c", "exit 3"}, 2); });
  EXPECT_EQ(cont.WaitFor(), -1);  // the old run's, stopped
  ASSERT_NE(cont.GetThread(), nullptr);
  EXPECT_EQ(cont.GetThread()->GetTaskKind(), 2);
  EXPECT_EQ(cont.WaitFor(), 3);
  // Five records of the stopped run and four of the new one. The indexes 4 and 5 below are the
  // seam between them: the old run's done, then the new run's command line.
  ASSERT_EQ(FRecords.size(), 9u);
  EXPECT_EQ(FRecords[4].taskKind, 1);
  EXPECT_EQ(Texts()[4], "done -1");
  EXPECT_EQ(FRecords[5].taskKind, 2);
  EXPECT_EQ(Texts()[8], "done 3");
}

TEST_F(ConsoleRunnerTest, ARunServedDuringStopKeepsTheNewRun) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/sleep", {"30"}, 1);
  ASSERT_TRUE(Pump([&] { return FRecords.size() >= 2; }));
  // The stopped run must still report its end, so Stop pumps and serves this first.
  FMain.Post([&] { cont.Run("/bin/sh", {"-c", "exit 3"}, 2); });
  EXPECT_EQ(cont.Stop(), 0);
  ASSERT_NE(cont.GetThread(), nullptr);
  EXPECT_EQ(cont.GetThread()->GetTaskKind(), 2);
  EXPECT_EQ(cont.WaitFor(), 3);
  // The two runs may overlap here: each reports its own end.
  std::vector<std::string> dones;
  for (const auto& r : FRecords) {
    if (r.kind == 0) dones.push_back(fmt::format("{}: done {}", r.taskKind, r.exitCode));
  }
  // Which run ends first is not fixed, so the ends are sorted before the comparison.
  std::sort(dones.begin(), dones.end());
  EXPECT_EQ(dones, (std::vector<std::string>{"1: done -1", "2: done 3"}));
}

TEST_F(ConsoleRunnerTest, RunsChainedFromOnDoneStartOneAfterTheOther) {
  // Driven by the main loop alone, or by waiting for each run in turn.
  for (const bool waited : {false, true}) {
    FRecords.clear();
    TDosThreadCont cont;
    Record(cont.OwnEvents());
    std::vector<std::string> shown;
    // The recorder is kept in a variable because the handler installed next replaces it and has to
    // call it first. The record is then complete before the next run is requested.
    auto record = DoneRecorder();
    cont.OwnEvents().OnDone = [&](TDosThread* thread, const std::string& text, int exitCode) {
      record(thread, text, exitCode);
      // The task kind serves as run number and exit code at once, so run 2 prints "run 2" and
      // exits with 2.
      const int next = thread->GetTaskKind() + 1;
      if (next > 3) return;
      shown.push_back(
          cont.Run("/bin/sh", {"-c", fmt::format("echo run {}; exit {}", next, next)}, next));
      // The run whose callback this is has yet to be released.
      EXPECT_EQ(cont.GetThread(), thread);
    };
    cont.Run("/bin/sh", {"-c", "echo run 1; exit 1"}, 1);
    if (waited) {
      // Each wait returns the result of its own run, although the next one was already requested
      // from within the callback that the wait served.
      for (int run = 1; run <= 3; ++run) EXPECT_EQ(cont.WaitFor(), run);
    } else {
      // Done() alone would already be true after the first run, hence the check for the exit code
      // of the last one.
      ASSERT_TRUE(Pump([&] { return Done() && FRecords.back().exitCode == 3; }));
      EXPECT_EQ(cont.WaitFor(), 3);
    }
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (int run = 1; run <= 3; ++run) {
      lines.push_back(fmt::format("/bin/sh -c \"echo run {}; exit {}\"", run, run));
      expected.insert(expected.end(),
                      {fmt::format("{} {}\r\n", run, lines.back()), fmt::format("{} start", run),
                       fmt::format("{} run {}\n", run, run), fmt::format("{} end", run),
                       fmt::format("{} done {}", run, run)});
    }
    // The handler collected only the lines of the runs it requested, 2 and 3; run 1 was started
    // outside it.
    EXPECT_EQ(shown, std::vector<std::string>(lines.begin() + 1, lines.end()));
    EXPECT_EQ(Trace(), expected) << (waited ? "waited" : "pumped");
    // The earlier runs have been freed.
    EXPECT_EQ(GlobalThreadList().Count(), 1u);
  }
}

TEST_F(ConsoleRunnerTest, StopOrRunFromInsideOnOutputEndsTheRunOnceTheCallbackReturns) {
  const std::vector<std::string> stopped{"1 /bin/sh -c \"echo first; exec /bin/sleep 30\"\r\n",
                                         "1 start",
                                         "1 first\n",
                                         "1 terminated",
                                         "1 end",
                                         "1 done -1"};
  // The child would sleep through the pump's limit unless it is stopped.
  for (const bool thenRun : {false, true}) {
    FRecords.clear();
    TDosThreadCont cont;
    Record(cont.OwnEvents());
    auto record = OutputRecorder();
    int answer = 1;
    cont.OwnEvents().OnOutput = [&](TDosThread* thread, const std::string& text, void* container,
                                    int kind) {
      record(thread, text, container, kind);
      if (text != "first\n") return;
      // The run can't end before this callback returns, so waiting for it from here could never
      // finish. An exception is expected instead.
      EXPECT_THROW(cont.WaitFor(), std::logic_error);
      if (thenRun) {
        cont.Run("/bin/sh", {"-c", "echo second"}, 2);
      } else {
        answer = cont.Stop();
      }
      // Neither call releases the thread on the spot, as its callback is still executing. The old
      // run stays in the container until the callback has returned.
      EXPECT_EQ(cont.GetThread(), thread);
    };
    cont.Run("/bin/sh", {"-c", "echo first; exec /bin/sleep 30"}, 1);
    if (thenRun) {
      ASSERT_TRUE(Pump([&] { return Done() && FRecords.back().taskKind == 2; }));
      EXPECT_EQ(cont.WaitFor(), 0);
      std::vector<std::string> expected = stopped;
      expected.insert(expected.end(), {"2 /bin/sh -c \"echo second\"\r\n", "2 start", "2 second\n",
                                       "2 end", "2 done 0"});
      EXPECT_EQ(Trace(), expected);
    } else {
      // The main loop alone releases the stopped run.
      ASSERT_TRUE(Pump([&] { return Done() && cont.GetThread() == nullptr; }));
      EXPECT_EQ(answer, 0);
      // The container is empty by now; WaitFor answers -1 here too.
      EXPECT_EQ(cont.WaitFor(), -1);
      EXPECT_EQ(Trace(), stopped);
    }
  }
}

TEST_F(ConsoleRunnerTest, AContainerDestroyedInsideItsRunsCallbackEndsTheRunQuietly) {
  auto cont = std::make_unique<TDosThreadCont>();
  Record(cont->OwnEvents());
  auto record = OutputRecorder();
  cont->OwnEvents().OnOutput = [&](TDosThread* thread, const std::string& text, void* container,
                                   int kind) {
    record(thread, text, container, kind);
    // The handler destroys the container that holds its own events, so this must remain the last
    // statement: nothing may use the container after it.
    if (text == "first\n") cont.reset();
  };
  cont->Run("/bin/sh", {"-c", "echo first; exec /bin/sleep 30"}, 1);
  // There is no container left to ask, so the global thread list tells when the run is over.
  ASSERT_TRUE(Pump([&] { return GlobalThreadList().Count() == 0; }));
  EXPECT_EQ(cont, nullptr);
  ASSERT_FALSE(FRecords.empty());
  // No terminated, end or done record may follow, because the receiver of those callbacks no
  // longer exists.
  EXPECT_EQ(FRecords.back().text, "first\n");
}

TEST_F(ConsoleRunnerTest, AnErrorInAHandlerBecomesAnOutputLineAndEndsTheRun) {
  TDosThreadCont cont;
  bool thrown = false;
  auto record = OutputRecorder();
  cont.OwnEvents().OnOutput = [&](TDosThread* thread, const std::string& text, void* container,
                                  int kind) {
    record(thread, text, container, kind);
    // Throws only once, on the start line. The flag lets the lines that report the error pass
    // through the same handler and be recorded.
    if (!thrown && text.find(" start") != std::string::npos) {
      thrown = true;
      throw std::runtime_error("boom");
    }
  };
  cont.OwnEvents().OnDone = DoneRecorder();
  cont.Run("/bin/sleep", {"30"}, 1);
  EXPECT_EQ(cont.WaitFor(), -1);
  const int n = cont.GetThread()->GetThreadNumber();
  // The exception line, with type and message, takes the place of "terminated", and the sleeping
  // child is ended without a call to Stop.
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "/bin/sleep 30\r\n", fmt::format("Thread {} start\r\n", n),
                         fmt::format("Thread {} exception: (std::runtime_error) boom\r\n", n),
                         fmt::format("Thread {} end\r\n", n), "done -1"}));
}

TEST_F(ConsoleRunnerTest, TheChildInheritsOnlyItsStandardDescriptors) {
  // A descriptor opened without close-on-exec elsewhere in the program.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/sh", {"-c", "ls /proc/$$/fd"}, 1);
  EXPECT_EQ(cont.WaitFor(), 0);
  ::close(stray);
  EXPECT_EQ(Data(), "0\n1\n2\n");
}

TEST_F(ConsoleRunnerTest, Utf8OutputArrivesAsWindows1252AcrossPieces) {
  // The first read takes the buffer's worth and so cuts the two bytes of the "é" apart.
  const std::string path =
      WriteFile("utf8.txt", std::string(2399, 'a') + "\xC3\xA9\xE2\x82\xAC \xE2\x94\x80\n");
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  cont.Run("/bin/cat", {path}, 1);
  EXPECT_EQ(cont.WaitFor(), 0);
  // The 2400th byte is the first half of the "é". It is held back, so the first piece has 2399
  // bytes, and it becomes \xE9 once \xA9 arrives. The euro sign turns into the single byte \x80,
  // and the box drawing character, which Windows-1252 lacks, into a question mark.
  EXPECT_EQ(Data(), std::string(2399, 'a') + "\xE9\x80 ?\n");
  ASSERT_FALSE(Pieces().empty());
  EXPECT_EQ(Pieces()[0].size(), 2399u);
}

TEST(Utf8ToAnsiConverter, ConvertsToWindows1252AndCarriesCutSequences) {
  struct Case {
    std::vector<std::string> pieces;
    std::string expected;
  };
  // Three outcomes: a valid sequence with a place in Windows-1252 becomes one byte, a valid one
  // without a place becomes "?", and bytes that are not valid UTF-8 pass unchanged. The literal
  // before the "A" is split because a hex escape would otherwise take in that letter as another
  // digit.
  const Case cases[] = {
      {{"plain ASCII\r\n"}, "plain ASCII\r\n"},
      {{"caf\xC3\xA9 \xC3\xBF \xC2\xA0"}, "caf\xE9 \xFF \xA0"},
      {{"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xA0 \xC5\xB8"}, "\x80 \x93q\x94 \x8A \x9F"},
      {{"\xE2\x94\x80\xE2\x95\x90"}, "??"},                // box drawing: not in the code page
      {{"\xF0\x9F\x98\x80"}, "?"},                         // outside the BMP
      {{"\xC2\x81\xC2\x9D"}, "??"},                        // C1 controls have no place either
      {{"\xE9t\xE9"}, "\xE9t\xE9"},                        // already Windows-1252
      {{"\xC0\xAF\xE0\x80\xAF"}, "\xC0\xAF\xE0\x80\xAF"},  // overlong forms
      {{"\xED\xA0\x80"}, "\xED\xA0\x80"},                  // a surrogate
      {{"\xF4\x90\x80\x80"}, "\xF4\x90\x80\x80"},          // above U+10FFFF
      {{"\x80\xBF"}, "\x80\xBF"},                          // lone continuation bytes
      {{"\xC3"}, "\xC3"},                                  // cut off for good: passes at the end
      {{"\xE2\x82", "\xAC"}, "\x80"},
      {{"\xE2", "\x82", "\xAC"}, "\x80"},
      {{"x\xF0\x9F", "\x98\x80y"}, "x?y"},
      {{"\xC3", "A"},
       "\xC3"
       "A"},  // the held byte was not UTF-8 after all
      {{"\xE2\x82", "\xE2\x82\xAC"}, "\xE2\x82\x80"},
  };
  for (const auto& c : cases) {
    TUtf8ToAnsiConverter converter;
    std::string out;
    for (const auto& piece : c.pieces) out += converter.Convert(piece);
    // Releases bytes held for a sequence that never got completed. A lone "\xC3" comes out only
    // here, and nothing may be pending afterwards.
    out += converter.Flush();
    EXPECT_EQ(out, c.expected) << c.pieces[0];
    EXPECT_EQ(converter.Pending(), 0u);
  }

  // However a mixed text is cut in two, the result is that of the whole.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE9z";
  const std::string whole = "a\xE9\x80?\xE9z";
  // The text has 12 bytes, giving 13 cuts including those with an empty half. The \xE9 before the
  // "z" looks like the start of a three-byte sequence, so a cut after it makes the converter hold
  // it and then let it through unchanged.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    TUtf8ToAnsiConverter converter;
    std::string out = converter.Convert(text.substr(0, cut));
    out += converter.Convert(text.substr(cut));
    EXPECT_EQ(out + converter.Flush(), whole) << cut;
  }
}

TEST(JoinCommandLine, QuotesOnlyWhatNeedsItAndMasksThePassword) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string expected;
  };
  // An argument with a space or without any characters is put in quotes, and quotes inside it are
  // escaped. Whatever follows "-pw" is shown as eight asterisks regardless of its length, even
  // when it is empty or is itself "-pw". The option is matched in lower case only, and one at the
  // very end has nothing to mask.
  const Case cases[] = {
      {"/usr/bin/plink",
       {"-batch", "root@10.0.0.1", "uname -a", ""},
       "/usr/bin/plink -batch root@10.0.0.1 \"uname -a\" \"\""},
      {"/opt/my tools/a7z", {"say \"hi\""}, "\"/opt/my tools/a7z\" \"say \\\"hi\\\"\""},
      {"/usr/bin/plink",
       {"-ssh", "-pw", "S3cret pw", "root@10.0.0.1"},
       "/usr/bin/plink -ssh -pw ******** root@10.0.0.1"},
      {"/usr/bin/pscp", {"-pw", "-pw", "root@h:/a"}, "/usr/bin/pscp -pw ******** root@h:/a"},
      {"/usr/bin/pscp", {"-pw", ""}, "/usr/bin/pscp -pw ********"},
      {"/usr/bin/plink", {"-PW", "x", "h", "-pw"}, "/usr/bin/plink -PW x h -pw"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinCommandLine(c.program, c.arguments), c.expected);
  }
}

TEST_F(ConsoleRunnerTest, TheShownCommandLineHidesThePasswordThatTheProgramGets) {
  TDosThreadCont cont;
  Record(cont.OwnEvents());
  EXPECT_EQ(cont.Run("/bin/echo", {"-pw", "S3cret"}, 1), "/bin/echo -pw ********");
  EXPECT_EQ(cont.WaitFor(), 0);
  // echo prints the arguments it really received, which shows that the masking affects only the
  // returned and the recorded command line.
  EXPECT_EQ(Data(), "-pw S3cret\n");
  ASSERT_FALSE(FRecords.empty());
  EXPECT_EQ(FRecords[0].text, "/bin/echo -pw ********\r\n");
}

}  // namespace
}  // namespace qor
