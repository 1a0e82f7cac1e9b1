#include "comm/ssh_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ssh_fixture.h"

namespace qor {
namespace {

using test::TRoadListener;

class SshSession : public test::TSshDeviceTest {
 protected:
  void SetUp() override {
    TSshDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Device().TrustHostKey();
  }

  // Watches the states the session passes through, the queries it runs and the device's
  // answers as the keep-alive's run delivers them.
  struct TWatch {
    explicit TWatch(TSSHCom& Ssh) : FSsh(Ssh) {
      Ssh.OnStateChange = [this](TSSHCom* ssh) { States.push_back(ssh->State); };
      Ssh.Query().OnQueryStart = [this](TXDevQuery*) { ++Queries; };
      Ssh.Query().SetOnResult(
          [this](TDosThread*, const std::string&, int code) { Results.push_back(code); });
      Ssh.Keepalive().OnOutput = [this](TDosThread*, const std::string& text, TMainLinuxComClass*,
                                        int kind) {
        if (kind != cDosOutputText) return;
        const std::string answer = FSsh.Keepalive().Marker + "\r\n";
        for (std::size_t at = 0; (at = text.find(answer, at)) != std::string::npos; ++at) {
          Answers += at == 0 || text[at - 1] == '\n';
        }
      };
    }
    ~TWatch() {
      FSsh.OnStateChange = nullptr;
      FSsh.Query().OnQueryStart = nullptr;
      FSsh.Query().SetOnResult(nullptr);
      FSsh.Keepalive().OnOutput = nullptr;
    }
    std::vector<int> States;
    int Queries = 0;
    std::vector<int> Results;
    int Answers = 0;

   private:
    TSSHCom& FSsh;
  };

  // The keep-alive waits 200 ms before it starts plink.
  void StartDelay() { Advance(TXDevKeepalive::cStartDelayMs); }
};

TEST_F(SshSession, MonitoringConnectsAndQueriesTheDeviceOnce) {
  Device().WriteDeviceFile("/usr/local/bin/sorvo/dynmotd_qor",
                           "#!/bin/sh\necho hostname=kx-7\necho order_code=KXH-1112-R211-C0\n",
                           true);
  TSSHCom ssh(&Settings());
  TWatch watch(ssh);
  ssh.SetEnabled(true);
  EXPECT_EQ(ssh.State, 5);
  EXPECT_EQ(ssh.Query().ConnectionText(), "root@127.0.0.1");
  ssh.SetEnabled(true);
  EXPECT_EQ(watch.States, std::vector<int>{5});
  StartDelay();
  ASSERT_TRUE(Pump([&] { return ssh.Query().IsDone(); }));
  EXPECT_EQ(ssh.State, 1);
  EXPECT_EQ(watch.Queries, 1);
  EXPECT_TRUE(ssh.Query().Info().IsQueryDone());
  EXPECT_EQ(ssh.Query().Info().GetValue(2), "kx-7");
  EXPECT_EQ(ssh.Query().Info().GetValue(1), "1");  // md5sum
  EXPECT_EQ(ssh.Query().Info().GetValue(7), "00:11:22:33:44:55");
  const auto& results = ssh.Query().GetResults();
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.front(), "QueryStart=" + ssh.Keepalive().Marker);
  EXPECT_EQ(results[1], "dynmotd_qor=1");
  EXPECT_EQ(results.back(), "QueryDone=" + ssh.Keepalive().Marker);
  // The loop echoes on (every 0.2 s here): answers start no further query.
  const int answered = watch.Answers;
  ASSERT_TRUE(Pump([&] { return watch.Answers >= answered + 3; }));
  EXPECT_EQ(watch.Queries, 1);
  EXPECT_EQ(watch.States, (std::vector<int>{5, 1}));
  EXPECT_TRUE(ssh.WatchdogActive());

  // Off stops everything, also a transfer.
  TRoadListener road(ssh);
  Device().WriteDeviceFile("/usr/local/etc/sorvo/setup.tar.xz", std::string(200 << 20, 'q'));
  ssh.ReadConfiguration();
  ASSERT_TRUE(Pump([&] { return road.SawProgress(); }));
  const std::string marker = ssh.Keepalive().Marker;
  ssh.SetEnabled(false);
  EXPECT_EQ(ssh.State, 0);
  EXPECT_TRUE(road.Has("3 4 Canceled"));
  EXPECT_FALSE(ssh.Archive().IsBusy());
  EXPECT_EQ(ssh.Keepalive().Running, 0);
  EXPECT_FALSE(ssh.Query().Info().IsQueryDone());
  // The device's loop ends with the session instead of echoing into nothing for ever. The
  // bracket keeps the pattern from matching the shell that runs pgrep.
  const std::string loop =
      "pgrep -f 'echo [" + marker.substr(0, 1) + "]" + marker.substr(1) + "' > /dev/null";
  EXPECT_TRUE(Pump([&] { return std::system(loop.c_str()) != 0; }));
}

TEST_F(SshSession, UnansweredHostKeyGetsTheEmptyAnswerAfter25Seconds) {
  Device().ForgetHostKeys();
  TSSHCom ssh(&Settings());
  TWatch watch(ssh);
  ssh.SetEnabled(true);
  StartDelay();
  ASSERT_TRUE(Pump([&] { return ssh.State == 3; }));
  EXPECT_EQ(ssh.Keepalive().PromptKind, 1);
  EXPECT_TRUE(ssh.Keepalive().Fingerprint.starts_with("ssh-ed25519 255 SHA256:"));
  // A user interface holding the question keeps the answer back.
  ssh.Keepalive().Hold = 1;
  Advance(25000);
  EXPECT_EQ(ssh.Keepalive().PromptKind, 1);
  EXPECT_TRUE(ssh.Keepalive().AnswerPending());
  ssh.Keepalive().Hold = 0;
  Advance(999);
  EXPECT_EQ(ssh.Keepalive().PromptKind, 1);
  const std::string marker = ssh.Keepalive().Marker;
  Advance(1);
  EXPECT_EQ(ssh.Keepalive().PromptKind, 0);
  // The empty answer abandons the connection; the run lasted over 10 s, so the next one starts
  // at once and asks again.
  ASSERT_TRUE(Pump([&] { return ssh.Keepalive().Marker != marker; }));
  EXPECT_FALSE(ssh.Keepalive().RetryPending());
  StartDelay();
  ASSERT_TRUE(Pump([&] { return ssh.Keepalive().PromptKind == 1; }));
  EXPECT_EQ(watch.Queries, 0);
}

TEST_F(SshSession, UnreachableDeviceIsAnErrorAndRetriedAfter11Seconds) {
  // How long the main thread is busy elsewhere while plink's start is due: a start that comes
  // late makes no short failed try a long one.
  for (const int busyMs : {0, 15000}) {
    SCOPED_TRACE(busyMs);
    Device().StopServer();
    TSSHCom ssh(&Settings());
    TWatch watch(ssh);
    ssh.SetEnabled(true);
    Clock.Advance(std::chrono::milliseconds(busyMs));
    StartDelay();
    ASSERT_TRUE(Pump([&] { return ssh.Keepalive().RetryPending(); }));
    EXPECT_EQ(ssh.State, 2);
    const std::string marker = ssh.Keepalive().Marker;
    Advance(10999);
    EXPECT_EQ(ssh.Keepalive().Marker, marker);
    Device().StartServer();
    Advance(1);
    EXPECT_NE(ssh.Keepalive().Marker, marker);
    StartDelay();
    ASSERT_TRUE(Pump([&] { return ssh.State == 1; }));
    EXPECT_EQ(watch.States, (std::vector<int>{5, 2, 1}));
    ssh.SetEnabled(false);
  }
}

TEST_F(SshSession, LongLoopRestartsAtOnce) {
  TSSHCom ssh(&Settings());
  ssh.SetEnabled(true);
  StartDelay();
  ASSERT_TRUE(Pump([&] { return ssh.State == 1; }));
  const std::string marker = ssh.Keepalive().Marker;
  Advance(60000 - TXDevKeepalive::cStartDelayMs);
  TDosThread* loop = ssh.Keepalive().CurrentThread();
  ASSERT_NE(loop, nullptr);
  ::kill(loop->GetProcessThreadId(), SIGKILL);
  ASSERT_TRUE(Pump([&] { return ssh.Keepalive().Marker != marker; }));
  EXPECT_FALSE(ssh.Keepalive().RetryPending());
}

TEST_F(SshSession, SilentDeviceTimesOutThenMonitoringRestarts) {
  TSSHCom ssh(&Settings());
  TWatch watch(ssh);
  ssh.SetEnabled(true);
  StartDelay();
  ASSERT_TRUE(Pump([&] { return ssh.State == 1; }));
  // The device hangs: once every answer it gave has come, nothing more does.
  Device().HoldKeepaliveLoop();
  ASSERT_TRUE(Pump([&] { return Device().KeepaliveLoopHeld(); }));
  const int given = Device().KeepaliveRounds();
  ASSERT_TRUE(Pump([&] { return watch.Answers == given; })) << watch.Answers << " of " << given;
  Advance(TSSHCom::cWatchdogMs - 1);
  EXPECT_EQ(watch.States, (std::vector<int>{5, 1}));
  Advance(1);
  EXPECT_EQ(watch.States, (std::vector<int>{5, 1, 4, 5}));
  EXPECT_EQ(ssh.Keepalive().Running, 1);
}

TEST_F(SshSession, ResultListNeedsQueryDone) {
  TXDevQuery query(&Settings());
  query.Marker = "TestABC";
  query.AddText("echo TestABC;echo \"DEVICEDATABEGIN\";... DEVICEDATAEND\r\n");
  query.AddText("DEVICEDATABEGIN\r\nversion=4.2.1\r\nmd5sum=1\r\n");
  EXPECT_FALSE(query.IsDone());
  query.AddText("QueryDone=TestABC\r\nDEVICEDATAEND\r\nafter\r\n");
  EXPECT_TRUE(query.IsDone());
  EXPECT_EQ(query.GetResults(), (std::vector<std::string>{"QueryStart=TestABC", "version=4.2.1",
                                                          "md5sum=1", "QueryDone=TestABC"}));
}

}  // namespace
}  // namespace qor
