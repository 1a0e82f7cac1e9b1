/*
 * Runs the SSH sessions against the fixture's device and checks what they report, what they leave
 * on disk and which processes outlive them. A test starts a road on the session, serves the main
 * thread with Pump until the listener has recorded the expected step or output line, and then
 * compares the records. Steps read "<code> <state> <text>"; a failed download shows as "3 4 ..."
 * and a finished road as "11 6 ". The first tests check name rules and the timer and need no
 * device; the others share a fixture that has the host key cached beforehand.
 */
#include "comm/ssh_jobs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comm/ssh_session.h"
#include "foundation/host_key_questions.h"
#include "foundation/main_thread.h"
#include "ssh_fixture.h"

namespace qor {
namespace {

using test::TRoadListener;

bool AnyLineHas(const std::vector<std::string>& Lines, std::string_view Part) {
  for (const std::string& line : Lines) {
    if (line.find(Part) != std::string::npos) return true;
  }
  return false;
}

std::string ReadJobFile(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SshParams, SetHostSplitsAtOneAt) {
  struct Case {
    std::string Text;
    std::string User;
    std::string Host;
  };
  const Case cases[] = {
      {"10.0.0.2", "admin", "10.0.0.2"},
      {"root@10.0.0.2", "root", "10.0.0.2"},
      {"@10.0.0.2", "", "10.0.0.2"},
      {"a@b@c", "admin", "old"},
      {"", "admin", "old"},
  };
  TSettings::Environment env;
  env.ExeName = "/nonexistent/qor";
  TSettings settings(env);
  for (const Case& c : cases) {
    TMainLinuxComClass job(&settings);
    job.SetUser("admin");
    job.SetHost("old");
    job.SetHost(c.Text);
    EXPECT_EQ(job.GetUser(), c.User) << c.Text;
    EXPECT_EQ(job.GetHost(), c.Host) << c.Text;
  }
}

TEST(SshParams, OnlySafeNamesReachACommandLine) {
  struct Case {
    std::string_view Text;
    bool Host;
    bool User;
    bool RootPath;
  };
  // The three rules differ on the same text: the empty string is a valid root path but neither a
  // host nor a user, and "/a/../b" passes as a user but not as a root path. A leading dash fails
  // all three, because a tool would take such a name for an option.
  const Case cases[] = {
      {"", false, false, true},
      {"device-7.local", true, true, false},
      {"10.0.0.2", true, true, false},
      {"/opt/dev_1.x/root-2", false, true, true},
      {"-oProxyCommand=x", false, false, false},
      {"root user", false, false, false},
      {"/a/../b", false, true, false},
      {"/a;touch_x", false, true, false},
      {"root\n", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidSshHost(c.Text), c.Host) << c.Text;
    EXPECT_EQ(IsValidSshUser(c.Text), c.User) << c.Text;
    EXPECT_EQ(IsValidRootPath(c.Text), c.RootPath) << c.Text;
  }
}

class SshJobs : public test::TSshDeviceTest {
 protected:
  void SetUp() override {
    TSshDeviceTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns here normally and leaves the device
    // null, so using Device() without this check would crash.
    if (IsSkipped() || HasFatalFailure()) return;
    Device().TrustHostKey();
  }
};

// A session kept until the program's exit stops its timers after the main-thread service has gone.
TEST(SshTimer, StopsSafelyAfterItsServiceHasGone) {
  // Declared outside the block so that it outlives the main-thread service, whose end also clears
  // MainThread(). Stop then has to work with no service to turn to.
  TSshTimer timer;
  {
    auto main = std::make_unique<TPumpedMainThread>();
    SetMainThread(main.get());
    timer.Start(1000, true, [] {});
    EXPECT_TRUE(timer.Active());
  }
  EXPECT_EQ(MainThread(), nullptr);
  timer.Stop();
  EXPECT_FALSE(timer.Active());
}

TEST_F(SshJobs, TestConnectionLogsItsExitCodeAndNoStep) {
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.TestConnection();
  ASSERT_TRUE(Pump([&] { return AnyLineHas(road.Output, "exitcode = 77 "); }));
  EXPECT_TRUE(road.Steps.empty());
}

TEST_F(SshJobs, LoginFailuresShowOnTheStep) {
  struct Case {
    std::string Password;
    std::string Host;
    std::string Expected;
  };
  // The blank password behaves as none given. The "refused" row keeps the loopback host but loads
  // a saved session whose port is 1, where the connection is refused.
  const Case cases[] = {
      {"wrong", "127.0.0.1", "3 4 Wrong password or username?"},
      // No password at all: plink asks, and waits until the transfer is cancelled.
      {"  ", "127.0.0.1", "3 4 Wrong password or username?"},
      {std::string(test::TSshDevice::cPassword), "refused", "3 4 FATAL ERROR: Connection refused"},
  };
  for (const Case& c : cases) {
    TPuttySSHComX ssh(&Settings());
    TRoadListener road(ssh);
    ssh.SetPassword(c.Password);
    if (c.Host == "refused") {
      ssh.SetSession("refused");
      // The stream is a temporary, so the session file is written and closed at the end of this
      // statement, before ReadConfiguration starts a tool that reads it.
      std::ofstream(Device().Folder() + "/putty/sessions/refused")
          << "Protocol=ssh\nPortNumber=1\n";
    }
    ssh.ReadConfiguration();
    // Waits for the step itself and not for the end of the run, because with the blank password
    // plink is still running at its prompt.
    ASSERT_TRUE(Pump([&] { return road.Has(c.Expected); })) << c.Expected;
    if (c.Password == "  ") {
      // The log shows the prompt the tool waits at, though no line end follows it.
      EXPECT_TRUE(AnyLineHas(road.Output, "root@127.0.0.1's password:"));
    }
    ssh.CancelTransfers();
    EXPECT_EQ(road.Opened, 0);
    EXPECT_FALSE(AnyLineHas(road.Output, "-pw ")) << c.Expected;
  }
}

// Answers host-key questions the way a test tells it, or never.
class TAnswers : public THostKeyQuestions {
 public:
  std::string AskStoreHostKey(const std::string&) override { return {}; }
  std::string AskUpdateHostKey(const std::string&) override { return {}; }
  // Calls Answer before returning when there is a reply. Without one the callback is dropped, and
  // only the question's timeout can end the wait.
  void Ask(int Kind, const std::string& Fingerprint, TAnswerFn Answer) override {
    Kinds.push_back(Kind);
    Fingerprints.push_back(Fingerprint);
    if (Reply) Answer(*Reply);
  }
  // No value and an empty string are different cases: no value never answers, while an empty
  // string answers at once that the connection is abandoned.
  std::optional<std::string> Reply;
  std::vector<int> Kinds;
  std::vector<std::string> Fingerprints;
};

TEST_F(SshJobs, HostKeyIsTrustedOnlyByTheUser) {
  struct Case {
    bool Changed;
    std::optional<std::string> Reply;  // none: the question stays unanswered
    bool Read;
    bool Cached;
  };
  // The unanswered row must end like the empty reply: nothing read and nothing cached. Only "y"
  // changes the cache, for a new key as well as for a changed one.
  const Case cases[] = {
      {false, "y", true, true},  {false, "n", true, false}, {false, "", false, false},
      {false, {}, false, false}, {true, "y", true, true},   {true, "n", true, false},
      {true, "", false, false},
  };
  const std::string cache = Device().Folder() + "/putty/sshhostkeys";
  for (const Case& c : cases) {
    Device().ForgetHostKeys();
    if (c.Changed) {
      Device().TrustHostKey();
      Device().StopServer();
      Device().StartServer(true);
    }
    const std::string before = ReadJobFile(cache);
    TAnswers answers;
    answers.Reply = c.Reply;
    THostKeyQuestions* previous = SetHostKeyQuestions(&answers);
    {
      TPuttySSHComX ssh(&Settings());
      TRoadListener road(ssh);
      ssh.Archive().Verify = 0;
      ssh.ReadConfiguration();
      if (!c.Reply) {
        ASSERT_TRUE(Pump([&] { return !answers.Kinds.empty(); }));
        // Nothing was typed for the user: the question's own time is the next thing due.
        EXPECT_EQ(Main.NextDue(), Clock.Steady() + std::chrono::milliseconds(cHostKeyAnswerMs));
        EXPECT_FALSE(road.Ended());
        Advance(cHostKeyAnswerMs);
      }
      // Waits for the archive to be idle as well as for the final step, so the run is over before
      // the cache file is compared.
      ASSERT_TRUE(Pump([&] { return road.Ended() && !ssh.Archive().IsBusy(); }));
      EXPECT_EQ(road.Has("11 6 "), c.Read);
      if (!c.Read) {
        EXPECT_TRUE(road.Has("3 4 #Error: check log"));
      }
      // Kind 1 is the question for an unknown key and 2 the one for a changed key. The whole list
      // is compared, so a second question in the same run would fail the test.
      EXPECT_EQ(answers.Kinds, std::vector<int>{c.Changed ? 2 : 1});
      ASSERT_EQ(answers.Fingerprints.size(), 1u);
      EXPECT_TRUE(answers.Fingerprints[0].starts_with("ssh-ed25519 255 SHA256:"));
    }
    SetHostKeyQuestions(previous);
    const std::string after = ReadJobFile(cache);
    EXPECT_EQ(after != before, c.Cached) << c.Changed << " " << c.Reply.value_or("(none)");
  }
}

// plink ends with 0 when the user abandons the connection: the apply must not count as done.
TEST_F(SshJobs, AbandonedConnectionFailsTheStep) {
  Device().ForgetHostKeys();
  TAnswers answers;
  answers.Reply = "";
  THostKeyQuestions* previous = SetHostKeyQuestions(&answers);
  {
    TPuttySSHComX ssh(&Settings());
    TRoadListener road(ssh);
    ssh.Archive().ActivateOnDevice();
    ASSERT_TRUE(Pump([&] { return road.Ended(); }));
    EXPECT_TRUE(road.Has("6 4 #Error: check log"));
    EXPECT_FALSE(road.Has("11 6 "));
  }
  SetHostKeyQuestions(previous);
  // The step's failure alone would not show that the device was left untouched; the absent file
  // does.
  EXPECT_FALSE(Device().DeviceFileExists("/var/local/sorvo/reset_1"));
}

TEST_F(SshJobs, CancelDuringDownloadLeavesNoFile) {
  // 200 << 20 is 209,715,200 bytes, large enough for the copy to still be running when its first
  // progress line has been seen and the cancel comes.
  Device().WriteDeviceFile("/usr/local/etc/sorvo/setup.tar.xz", std::string(200 << 20, 'z'));
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.ReadConfiguration();
  ASSERT_TRUE(Pump([&] { return road.SawProgress(); }));
  // Proves that a partial file was there before the cancel, so its absence afterwards means it was
  // removed.
  ASSERT_TRUE(std::filesystem::exists(ssh.ConfLocalFile));
  ssh.CancelTransfers();
  // Stopping waits for the run, so its end is known when the cancel returns.
  EXPECT_TRUE(road.Has("3 4 Canceled"));
  EXPECT_TRUE(AnyLineHas(road.Output, "Stop thread "));
  EXPECT_FALSE(std::filesystem::exists(ssh.ConfLocalFile));
  EXPECT_EQ(road.Opened, 0);
}

TEST_F(SshJobs, PasswordStaysOffCommandLinesAndOutput) {
  const std::string password(test::TSshDevice::cPassword);
  std::string passwordFile;
  {
    TPuttySSHComX ssh(&Settings());
    TRoadListener road(ssh);
    ssh.ReadConfiguration();
    ASSERT_TRUE(Pump([&] { return road.Ended(); }));
    ssh.OpenTerminal();
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(Device().PuttyArgumentsFile()); }));
    const std::string arguments = ReadJobFile(Device().PuttyArgumentsFile());
    EXPECT_EQ(arguments.find(password), std::string::npos);
    ASSERT_EQ(arguments.rfind("-pwfile\n", 0), 0u) << arguments;
    // "-pwfile" and its line end take 8 characters, so the path starts at index 8 and runs to the
    // next line end. With "-pwfile\n/x/y\n" that line end is at 12, and 12 - 8 gives the 4
    // characters of "/x/y".
    passwordFile = arguments.substr(8, arguments.find('\n', 8) - 8);
    EXPECT_TRUE(arguments.ends_with("\nroot@127.0.0.1\n")) << arguments;
    struct stat info {};
    ASSERT_EQ(::stat(passwordFile.c_str(), &info), 0);
    // The mask keeps the permission bits only; 0600 lets the owner alone read the password.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadJobFile(passwordFile), password + "\n");
    for (const std::string& line : road.Output) {
      EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
    EXPECT_TRUE(AnyLineHas(road.Output, "-pwfile"));

    // A new password is written over the old one before the next run.
    ssh.SetPassword("other");
    ssh.TestConnection();
    // Read without pumping first, so the file must already hold the new password when
    // TestConnection returns.
    EXPECT_EQ(ReadJobFile(passwordFile), "other\n");
    ssh.TerminalSlot().Abandon();
  }
  // The path was copied out of the block because the file must be gone once the session has been
  // destroyed.
  EXPECT_FALSE(std::filesystem::exists(passwordFile));
}

TEST_F(SshJobs, BadUserOrHostIsRefusedBeforeAnyRun) {
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  // The text has one "@", so it splits into the user "-oProxyCommand=touch" and the host "x", and
  // the user is the part that gets refused.
  ssh.SetHost("-oProxyCommand=touch@x");
  ssh.ReadConfiguration();
  // Nothing is pumped here: the refusal is recorded inside ReadConfiguration itself, and the null
  // thread below shows that no run was started.
  ASSERT_EQ(road.Steps.size(), 1u);
  EXPECT_EQ(road.Steps[0], "3 4 Invalid SSH user \"-oProxyCommand=touch\"");
  EXPECT_EQ(ssh.Archive().DownloadSlot().Thread(), nullptr);
}

// A password given on the command line or in a start link: PuTTY would read its first line only.
TEST_F(SshJobs, APasswordWithALineBreakIsRefusedBeforeAnyRun) {
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.SetPassword("first\nsecond");
  ssh.ReadConfiguration();
  ASSERT_EQ(road.Steps.size(), 1u);
  EXPECT_EQ(road.Steps[0],
            "3 4 The SSH password holds a line break, which the SSH tools cannot take (they read "
            "the password's first line)");
  // The message explains the refusal without repeating the password's text, since steps are shown
  // to the user.
  EXPECT_EQ(road.Steps[0].find("second"), std::string::npos);
  EXPECT_EQ(ssh.Archive().DownloadSlot().Thread(), nullptr);
}

TEST_F(SshJobs, TheTerminalEndsWithTheSession) {
  pid_t pid = 0;
  {
    TPuttySSHComX ssh(&Settings());
    ssh.StartPutty();
    pid = ssh.Runner().ProcessId();
    // A pid of 0 would make the later kill address the test's own process group, so the check must
    // stop the test here.
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(ssh.Runner().IsRunning());
  }
  // Signal 0 sends nothing and only asks whether the process exists. A process that ended but was
  // not waited for would still be found, so -1 shows that it was reaped too.
  EXPECT_EQ(::kill(pid, 0), -1) << "ended and reaped with the session";
}

}  // namespace
}  // namespace qor
