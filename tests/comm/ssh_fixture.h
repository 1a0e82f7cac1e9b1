#pragma once

// A device on loopback for the SSH roads: OpenSSH's sshd in a mount namespace of its own,
// chrooted into a small device file tree, reached with the real plink and pscp. Everything lives
// in one private folder T (mkdtemp): the device's root T/dev, sshd's keys and config, PuTTY's
// own folder (PUTTYDIR=T/putty, HOME=T, so PuTTY writes nothing outside T). Only the processes
// the fixture started are ended. PATH starts with T/quick, whose ps and ls answer PuTTY's noise
// gathering at once and pass any other call on to the real tool.
//
// Needs root (mount namespaces, chroot). Outside CI the tests skip, saying why; with CI set in the
// environment they fail.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/main_thread.h"
#include "foundation/settings.h"

namespace qor {
class TPuttySSHComX;
class TThread;
}  // namespace qor

namespace qor::test {

class TSshDevice {
 public:
  static constexpr std::string_view cPassword = "s3cret pw!";

  // Builds T and starts sshd; raises std::runtime_error when it cannot.
  TSshDevice();
  ~TSshDevice();
  TSshDevice(const TSshDevice&) = delete;
  TSshDevice& operator=(const TSshDevice&) = delete;

  const std::string& Folder() const { return FFolder; }
  // A device path ("/usr/local/etc/sorvo/version") as a host path below T/dev.
  std::string File(std::string_view DevicePath) const;
  int Port() const { return FPort; }
  std::string Host() const { return "127.0.0.1"; }

  void StopServer();
  // A new host key gives the changed-key question to a client that cached the old one.
  void StartServer(bool NewHostKey = false);
  bool ServerRunning() const { return FServerPid != 0; }

  // Runs plink once and answers "y", so the key is cached.
  void TrustHostKey();
  // Forgets every cached host key.
  void ForgetHostKeys();
  // The device folder becomes read-only for everyone on the device, root included (the server
  // is started again).
  void MakeReadOnly(std::string_view DevicePath);
  // Takes a tool away from the device (as "md5sum" on devices without it).
  void RemoveTool(std::string_view Name);
  // The keep-alive's loop on the device: echo, sleep, and again. From its next sleep on it
  // answers no more, until the device goes (KeepaliveLoopHeld then); KeepaliveRounds counts
  // its sleeps so far, each after an echo.
  void HoldKeepaliveLoop();
  bool KeepaliveLoopHeld() const;
  int KeepaliveRounds() const;
  void WriteDeviceFile(std::string_view DevicePath, std::string_view Content,
                       bool Executable = false);
  std::string ReadDeviceFile(std::string_view DevicePath) const;
  bool DeviceFileExists(std::string_view DevicePath) const;

  // The stand-in of the terminal program: it writes its arguments, one a line, here.
  std::string PuttyArgumentsFile() const { return FFolder + "/putty-arguments"; }

  // The SSH tool Name (plink, pscp) as the program finds it on PATH, else Debian's: a loopback
  // run (tests/run_on_loopback.sh) puts its recorder there first.
  static std::string ToolPath(std::string_view Name);

  // Settings as the program has them, started with these arguments after the connection
  // options (--ssh-user root --ssh-ip 127.0.0.1 --ssh-pw <password>).
  std::unique_ptr<TSettings> MakeSettings(std::vector<std::string> Arguments = {}) const;

 private:
  void BuildTree();
  void WriteServerFiles(bool NewHostKey);

  static constexpr const char* cKeepaliveRounds = "/var/log/keepalive_rounds";
  static constexpr const char* cKeepaliveHold = "/var/local/keepalive_hold";

  std::string FFolder;
  std::vector<std::string> FReadOnly;
  int FPort = 0;
  pid_t FServerPid = 0;
  std::string FOldPuttyDir;
  std::string FOldHome;
  std::string FOldPath;
  bool FHadPuttyDir = false;
  bool FHadHome = false;
  bool FHadPath = false;
};

// The editor's listeners of a configuration road, as it will set them: the local file in the
// process work folder, written before an upload; the downloaded file opened; the apply question
// answered. Every step is recorded as "<code> <state> <text>".
class TRoadListener {
 public:
  explicit TRoadListener(TPuttySSHComX& Ssh);
  ~TRoadListener();

  std::vector<std::string> Steps;
  // The steps without pscp's progress lines, which come as often as the copy takes.
  std::vector<std::string> StepsWithoutProgress() const;
  bool SawProgress() const;
  // The road ended: its final step, or a failed one.
  bool Ended() const;
  bool Has(std::string_view Step) const;
  std::vector<std::string> Output;

  std::string UploadContent = "the configuration written";
  bool Apply = true;
  int Asked = 0;
  bool OpenOk = true;
  bool ReloadOnce = false;
  int Opened = 0;
  std::string OpenedContent;
  std::string OpenedFile;

 private:
  TPuttySSHComX& FSsh;
};

// Timers and "now" on a clock the test moves.
class TTestClock {
 public:
  TPumpedMainThread::TTimePoint Steady() const {
    return TPumpedMainThread::TTimePoint(std::chrono::hours(1)) + Offset();
  }
  std::chrono::system_clock::time_point System() const {
    return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50)) + Offset();
  }
  void Advance(std::chrono::milliseconds Step) { FOffsetMs += Step.count(); }

 private:
  std::chrono::milliseconds Offset() const { return std::chrono::milliseconds(FOffsetMs.load()); }
  std::atomic<long long> FOffsetMs{0};
};

// Starts Device for a test of a fixture's SetUp, its host key cached when TrustHostKey; without
// root the test skips (fails under CI), and a device that does not start fails it. Device stays
// null then, and SetUp returns.
void StartDeviceAsRoot(std::unique_ptr<TSshDevice>& Device, bool TrustHostKey);

// A test with a device, a pumped main thread and the clock.
class TSshDeviceTest : public ::testing::Test {
 protected:
  TSshDeviceTest();
  ~TSshDeviceTest() override;
  void SetUp() override;
  void TearDown() override;

  // Serves the main thread until Done holds; false after TimeoutMs of real time.
  bool Pump(const std::function<bool()>& Done, int TimeoutMs = 30000);
  // Serves the main thread until every thread of the program but Keep has finished and what
  // they handed over has run: the runs have reported all they will (see SettleThreads).
  bool Settle(const std::vector<const TThread*>& Keep = {});
  // Moves the clock and serves the timers that became due.
  void Advance(int Milliseconds);

  TSshDevice& Device() { return *FDevice; }
  TSettings& Settings() { return *FSettings; }
  // Settings with more arguments (such as --root-path) replace the current ones.
  void UseArguments(std::vector<std::string> Arguments);

  TTestClock Clock;
  TPumpedMainThread Main;

 private:
  std::unique_ptr<TSshDevice> FDevice;
  std::unique_ptr<TSettings> FSettings;
};

}  // namespace qor::test
