/*
 * Drives TPuttySSHComX through configuration reads and writes against the fixture's device and
 * checks both the reported steps and the files left behind. A TRoadListener attached to the
 * session records steps as strings such as "3 2 Done", counts opens and questions, and supplies
 * the answers to them. Starting a transfer only sets it going: a test then pumps the main thread
 * until the listener shows the wanted step or the end. Where something must not have happened, the
 * test usually settles the background work before it looks.
 */
#include "comm/ssh_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ssh_fixture.h"

namespace qor {
namespace {

using test::TRoadListener;

class SshConfRoad : public test::TSshDeviceTest {
 protected:
  // The base SetUp can skip or fail fatally, and both only return from that function. Without the
  // check here, the next line would use a device that may not have been set up.
  void SetUp() override {
    TSshDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Device().TrustHostKey();
  }
  bool RunToEnd(TRoadListener& Listener) {
    return Pump([&] { return Listener.Ended(); });
  }
};

// The whole successful read with its check, in order. The comparison is for equality, so a
// missing, extra or swapped step fails it; progress steps are filtered out because their number
// depends on the transfer.
const std::vector<std::string> cReadSteps = {
    "3 2 Connecting..", "3 2 Connected", "3 2 Done",      "3 3 ", "3 3 ",
    "4 2 Connecting..", "4 2 Connected", "4 2 md5sum ok", "4 3 ", "12 2 Opening..",
    "12 3 ok",          "11 6 "};

TEST_F(SshConfRoad, ReadFetchesTheFileOfTheModeAndOpensIt) {
  struct Case {
    uint8_t TarXzMode;
    std::vector<std::string> Arguments;
    std::string Remote;  // as the device holds it
    std::string LocalName;
  };
  // Mode 1 reads the archive and mode 0 the binary. A root path goes in front of the full device
  // path: "/alt/dev-1" plus "/usr/local/etc/sorvo/setup.tar.xz".
  const Case cases[] = {
      {1, {}, "/usr/local/etc/sorvo/setup.tar.xz", "setup.tar.xz"},
      {0, {}, "/usr/local/etc/sorvo/kxSetup.bin", "kxSetup.bin"},
      {1,
       {"--root-path", "/alt/dev-1"},
       "/alt/dev-1/usr/local/etc/sorvo/setup.tar.xz",
       "setup.tar.xz"},
  };
  for (const Case& c : cases) {
    UseArguments(c.Arguments);
    // The content carries the remote path, so fetching the archive from the default root in the
    // third case would show up as wrong content although the local name is the same.
    const std::string content = "device file " + c.Remote;
    Device().WriteDeviceFile(c.Remote, content);
    TPuttySSHComX ssh(&Settings());
    TRoadListener road(ssh);
    ssh.TarXzMode = c.TarXzMode;
    ssh.ReadConfiguration();
    ASSERT_TRUE(RunToEnd(road)) << c.Remote;
    EXPECT_EQ(road.StepsWithoutProgress(), cReadSteps) << c.Remote;
    EXPECT_EQ(road.Opened, 1);
    EXPECT_EQ(road.OpenedContent, content);
    // The leading slash makes this match the whole file name, not just its ending.
    EXPECT_TRUE(road.OpenedFile.ends_with("/" + c.LocalName)) << road.OpenedFile;
  }
}

TEST_F(SshConfRoad, LargeReadReportsProgress) {
  // 3 << 20 is 3,145,728 bytes, large enough for progress to be reported on the way. TarXzMode
  // keeps its initial value, which selects the archive.
  Device().WriteDeviceFile("/usr/local/etc/sorvo/setup.tar.xz", std::string(3 << 20, 'x'));
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.ReadConfiguration();
  ASSERT_TRUE(RunToEnd(road));
  EXPECT_TRUE(road.SawProgress());
  EXPECT_EQ(road.OpenedContent.size(), 3u << 20);
}

// Ends where the user's answer decides how the write goes on; the tests append the steps for the
// answer.
const std::vector<std::string> cUploadAndCheck = {
    "1 2 Connecting..", "1 2 Connected", "1 2 Done", "1 3 ",  "1 3 ", "2 2 Connecting..",
    "2 2 Connected",    "2 2 md5sum ok", "2 3 ",     "14 2 ", "14 3 "};

TEST_F(SshConfRoad, WriteAppliesOnlyWhatTheUserAgreedTo) {
  const std::string sorvo = "/usr/local/etc/sorvo/";
  struct Case {
    uint8_t TarXzMode;
    bool Apply;
    uint8_t AutoApply;
    std::string NewName;
  };
  // Two agreed writes, one per mode, then a refused one, then one where AutoApply overrides the
  // listener's refusal.
  const Case cases[] = {
      {1, true, 0, "setup.new.tar.xz"},
      {0, true, 0, "kxSetup.bin.new"},
      {1, false, 0, "setup.new.tar.xz"},
      {1, false, 1, "setup.new.tar.xz"},
  };
  for (const Case& c : cases) {
    // The cases share one device. The first leaves reset_1 and setup.new.tar.xz, which the refused
    // third case expects to be absent. Removing a file that does not exist is no error.
    std::filesystem::remove(Device().File("/var/local/sorvo/reset_1"));
    std::filesystem::remove(Device().File(sorvo + c.NewName));
    std::filesystem::remove(Device().File(sorvo + c.NewName + ".tmp"));
    TPuttySSHComX ssh(&Settings());
    TRoadListener road(ssh);
    road.Apply = c.Apply;
    ssh.TarXzMode = c.TarXzMode;
    ssh.AutoApply = c.AutoApply;
    ssh.WriteConfiguration();
    ASSERT_TRUE(RunToEnd(road)) << c.NewName;
    ASSERT_TRUE(Settle());
    std::vector<std::string> expected = cUploadAndCheck;
    // In the fourth case Apply is false and AutoApply is 1, so the write is applied and the
    // question count stays 0.
    const bool applied = c.Apply || c.AutoApply;
    if (applied) {
      for (const char* step :
           {"14 3 Continue", "6 2 ", "6 2 Connecting..", "6 2 Connected", "6 2 ", "11 6 "}) {
        expected.push_back(step);
      }
    } else {
      expected.push_back("14 4 Cancel");
    }
    EXPECT_EQ(road.StepsWithoutProgress(), expected) << c.NewName;
    EXPECT_EQ(road.Asked, c.AutoApply ? 0 : 1);
    // The upload sits under the .tmp name until it is applied, so just one of the two names may
    // exist afterwards. Refusing the archive leaves setup.new.tar.xz.tmp and no reset_1.
    EXPECT_EQ(Device().DeviceFileExists(sorvo + c.NewName), applied);
    EXPECT_EQ(Device().DeviceFileExists(sorvo + c.NewName + ".tmp"), !applied);
    EXPECT_EQ(Device().DeviceFileExists("/var/local/sorvo/reset_1"), applied);
    const std::string written = sorvo + c.NewName + (applied ? "" : ".tmp");
    EXPECT_EQ(Device().ReadDeviceFile(written), road.UploadContent);
  }
}

TEST_F(SshConfRoad, WithoutVerifyNoCheckRuns) {
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.Archive().Verify = 0;
  ssh.ReadConfiguration();
  ASSERT_TRUE(RunToEnd(road));
  EXPECT_EQ(road.StepsWithoutProgress(),
            (std::vector<std::string>{"3 2 Connecting..", "3 2 Connected", "3 2 Done", "3 3 ",
                                      "3 3 ", "12 2 Opening..", "12 3 ok", "11 6 "}));

  // The same session goes on, so Verify is still 0 for the write; only the read's steps must not
  // enter the next comparison.
  road.Steps.clear();
  road.Apply = false;
  ssh.WriteConfiguration();
  ASSERT_TRUE(RunToEnd(road));
  EXPECT_EQ(road.StepsWithoutProgress(),
            (std::vector<std::string>{"1 2 Connecting..", "1 2 Connected", "1 2 Done", "1 3 ",
                                      "1 3 ", "14 2 ", "14 3 ", "14 4 Cancel"}));
}

// The replacement md5sum drains its input before it fails, so a sender is not cut off by a closed
// pipe. It stays in place for both halves: the write must stop before asking, the read before
// opening.
TEST_F(SshConfRoad, ChecksumMismatchStopsTheRoad) {
  // A device whose check finds a different sum.
  Device().WriteDeviceFile("/usr/bin/md5sum",
                           "#!/bin/sh\ncat >/dev/null\necho 'x: FAILED'\nexit 1\n", true);
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.WriteConfiguration();
  ASSERT_TRUE(Pump([&] { return road.Has("2 4 #Error: check log"); }));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(road.Has("2 4 md5sum error"));
  EXPECT_EQ(road.Asked, 0);
  EXPECT_FALSE(road.Has("14 2 "));
  EXPECT_FALSE(Device().DeviceFileExists("/usr/local/etc/sorvo/setup.new.tar.xz"));

  road.Steps.clear();
  ssh.ReadConfiguration();
  ASSERT_TRUE(Pump([&] { return road.Has("4 4 #Error: check log"); }));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(road.Has("4 4 md5sum error"));
  EXPECT_EQ(road.Opened, 0);
}

// A missing tool is not a mismatch: the step reports it with 2 instead of 4 as its second number,
// and the read continues to the open.
TEST_F(SshConfRoad, DeviceWithoutMd5sumGoesOn) {
  Device().RemoveTool("md5sum");
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.ReadConfiguration();
  ASSERT_TRUE(RunToEnd(road));
  EXPECT_TRUE(road.Has("4 2 md5sum not available"));
  EXPECT_TRUE(road.Has("11 6 "));
  EXPECT_EQ(road.Opened, 1);
}

TEST_F(SshConfRoad, AFailedCopyShowsTheToolsCauseOnItsStep) {
  Device().MakeReadOnly("/usr/local/etc/sorvo");
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.WriteConfiguration();
  ASSERT_TRUE(RunToEnd(road));
  EXPECT_EQ(road.StepsWithoutProgress().back(), "1 4 #scp: Read-only file system");
  EXPECT_EQ(road.Asked, 0);

  road.Steps.clear();
  // A read-only directory does not stop a read, so the source file has to go to give the second
  // copy its own cause of failure.
  std::filesystem::remove(Device().File("/usr/local/etc/sorvo/setup.tar.xz"));
  ssh.ReadConfiguration();
  ASSERT_TRUE(RunToEnd(road));
  EXPECT_EQ(road.StepsWithoutProgress().back(), "3 4 #scp: No such file or directory");
  EXPECT_EQ(road.Opened, 0);
}

TEST_F(SshConfRoad, ReadDuringWriteCancelsTheWrite) {
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.WriteConfiguration();
  // Nothing is pumped between the two calls, so the write is canceled before it reports any step
  // of its own, and "1 4 Canceled" comes first.
  ssh.ReadConfiguration();
  ASSERT_TRUE(Pump([&] { return road.Has("11 6 "); }));
  EXPECT_EQ(road.StepsWithoutProgress().front(), "1 4 Canceled");
  EXPECT_FALSE(Device().DeviceFileExists("/usr/local/etc/sorvo/setup.new.tar.xz"));
  EXPECT_EQ(road.Opened, 1);
}

TEST_F(SshConfRoad, BinaryReadAskingForReloadReadsAgainAfterASecond) {
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.TarXzMode = 0;
  road.ReloadOnce = true;
  ssh.ReadConfiguration();
  ASSERT_TRUE(Pump([&] { return road.Has("12 4 RELOAD TAR.XZ"); }));
  EXPECT_FALSE(road.Has("11 6 "));
  EXPECT_TRUE(ssh.ReloadPending());
  // Nothing runs in that second, yet the configuration transfer is not over.
  EXPECT_FALSE(ssh.Archive().IsBusy() || ssh.Binary().IsBusy());
  EXPECT_TRUE(ssh.ConfigurationBusy());
  // The editor switched to the archive meanwhile.
  ssh.TarXzMode = 1;
  // The delay is tested on both sides of its limit: after 999 the count is still 1, and one more
  // reaches 1000 and starts the second read. That read uses the mode set during the wait, hence
  // the archive's name below.
  Advance(999);
  EXPECT_EQ(road.Opened, 1);
  Advance(1);
  ASSERT_TRUE(Pump([&] { return road.Has("11 6 "); }));
  EXPECT_EQ(road.Opened, 2);
  EXPECT_TRUE(road.OpenedFile.ends_with("/setup.tar.xz"));

  // A cancel within the second stops the reload.
  road.ReloadOnce = true;
  // Without this, the RELOAD step of the first part would satisfy the next wait at once.
  road.Steps.clear();
  ssh.TarXzMode = 0;
  ssh.ReadConfiguration();
  ASSERT_TRUE(Pump([&] { return road.Has("12 4 RELOAD TAR.XZ"); }));
  ssh.CancelTransfers();
  EXPECT_FALSE(ssh.ReloadPending());
  Advance(2000);
  // A reload would have started its read within the step.
  EXPECT_FALSE(ssh.ConfigurationBusy());
  ASSERT_TRUE(Settle());
  // Two opens from the first part and one from the canceled round; a reload that still ran would
  // make it four.
  EXPECT_EQ(road.Opened, 3);
}

TEST_F(SshConfRoad, UnsafeRootPathIsRefused) {
  UseArguments({"--root-path", "/x; rm -rf /"});
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.ReadConfiguration();
  // The refusal is reported within the call, so no pumping is needed. The assertion also guards
  // the access to Steps[0].
  ASSERT_EQ(road.Steps.size(), 1u);
  EXPECT_TRUE(road.Steps[0].starts_with("3 4 Refused --root-path \"/x; rm -rf /\""))
      << road.Steps[0];
  bool logged = false;
  for (const std::string& line : road.Output) logged |= line.starts_with("Refused --root-path");
  EXPECT_TRUE(logged);
  // The path holds a shell command separator, so the refusal has to come before any transfer is
  // started.
  EXPECT_EQ(ssh.Archive().RunningCount(), 0);
}

}  // namespace
}  // namespace qor
