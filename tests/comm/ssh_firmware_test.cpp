/*
 * Tests drive a firmware upgrade and a log fetch over real SSH against a local sshd that plays the
 * device. A test builds an archive or starts a thread that packs the logs, hooks a TRoadListener
 * to a TPuttySSHComX, starts the job and pumps the main thread until the listener sees an ending
 * step. The recorded "step state text" lines, the device's files and the local work folder are
 * then compared with what that road must leave. The save tests and the first two tests need no
 * device. A hook must not outlive the variables it captures, so the order of declarations in a
 * test matters.
 */
#include "comm/ssh_firmware.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "comm/ssh_session.h"
#include "formats/file_format.h"
#include "foundation/console_runner.h"
#include "foundation/display_values.h"
#include "seven_zip_maker.h"
#include "ssh_fixture.h"
#include "unprivileged.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::Make7z;
using test::T7zEntry;
using test::TRoadListener;

// Binary mode keeps CR and NUL bytes, so archives can be compared byte for byte. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::vector<std::string>& Lines, std::string_view Part) {
  return std::any_of(Lines.begin(), Lines.end(),
                     [&](const std::string& line) { return line.find(Part) != std::string::npos; });
}

// The step codes in the order they were first reported.
std::vector<int> StepOrder(const std::vector<std::string>& Steps) {
  std::vector<int> order;
  for (const std::string& step : Steps) {
    // stoi stops at the first character that is no digit, so "15 2 " gives 15. A line that does
    // not start with a number would throw.
    const int code = std::stoi(step);
    // Only the first sighting counts: codes 15, 15, 16, 15 give {15, 16}. Progress lines therefore
    // do not disturb the comparison.
    if (std::find(order.begin(), order.end(), code) == order.end()) order.push_back(code);
  }
  return order;
}

// Every file and folder below Folder, as paths relative to it.
std::vector<std::string> Tree(const std::string& Folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads keep a missing folder from throwing: the list is then empty, and an
  // error on the way ends the walk.
  for (fs::recursive_directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(fs::relative(it->path(), Folder).string());
  }
  // Directory iteration has no fixed order. Sorting is what makes two snapshots comparable with
  // ==.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SshFirmware, DownloadErrorsAreCutForTheStep) {
  struct Case {
    std::string Text;
    std::string Shown;
  };
  const std::string forty(40, 'e');
  // The limit is tested on both sides: 35 characters stay whole, while 36 are cut to 30 plus "..",
  // which makes 32. A CR LF pair becomes a single space.
  const Case cases[] = {
      {forty, std::string(30, 'e') + ".."},
      {std::string(35, 'f'), std::string(35, 'f')},
      {std::string(36, 'g'), std::string(30, 'g') + ".."},
      {"HTTP/1.1 404\r\nNot Found", "HTTP/1.1 404 Not Found"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortDownloadError(c.Text), c.Shown) << c.Text;
}

TEST(SshFirmware, AResultFetchThatCannotStartStillEnds) {
  TPumpedMainThread main;
  SetMainThread(&main);
  TSettings::Environment env;
  env.ExeName = "/nonexistent/qor";
  TSettings settings(env);
  {
    // The inner block destroys the session before the main thread is taken away from under it.
    TPuttySSHComX ssh(&settings);
    ssh.SetHost("root@not a host");
    std::vector<int> done;
    ssh.OnDone = [&](TDosThread*, const std::string&, int code) { done.push_back(code); };
    ssh.Firmware().ResultLines = {"from before"};
    ssh.Firmware().GetResult();
    // Nothing is pumped between the call and this check, so OnDone must have come from within
    // GetResult itself. The lines of an earlier fetch must be gone even though this one never ran.
    EXPECT_EQ(done, std::vector<int>{1});
    EXPECT_TRUE(ssh.Firmware().ResultLines.empty());
  }
  SetMainThread(nullptr);
}

class SshFirmwareRoad : public test::TSshDeviceTest {
 protected:
  void SetUp() override {
    TSshDeviceTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function. Without this
    // check the code below would run with no device.
    if (IsSkipped() || HasFatalFailure()) return;
    Device().TrustHostKey();
    Archive = Device().Folder() + "/firmware.7z";
  }
  // Ended covers success and failure alike, so a test still has to check which step came last.
  // False means that 60 seconds passed first.
  bool RunToEnd(TRoadListener& Listener) {
    return Pump([&] { return Listener.Ended(); }, 60000);
  }
  std::string Home(std::string_view Path) const { return "/root/" + std::string(Path); }

  std::string Archive;
};

TEST_F(SshFirmwareRoad, LocalArchiveGoesToTheDeviceAndIsAppliedOnlyWithConsent) {
  // Both answers run against the same device, so each round first deletes what the previous one
  // left there.
  for (const bool apply : {true, false}) {
    for (const char* path : {"kxupd", "kxupd.tmp", "kxupd_done"}) {
      // File turns a device path into a path on the host, so the cleanup needs no connection.
      fs::remove_all(Device().File(Home(path)));
    }
    fs::remove(Device().File("/var/local/sorvo/reboot"));
    // What an earlier road left on the device goes.
    Device().WriteDeviceFile(Home("kxupd.tmp/old.txt"), "old");
    Make7z(Archive, {{"kxupd", AE_IFDIR, {}},
                     {"kxupd/a.txt", AE_IFREG, "firmware part a"},
                     {"kxupd/sub/b.txt", AE_IFREG, "firmware part b"}});
    TPuttySSHComX ssh(&Settings());
    TRoadListener road(ssh);
    road.Apply = apply;
    std::vector<std::string> starts;
    ssh.Firmware().OnUpgradeStart = [&](TXDevUpgrade* job) { starts.push_back(job->Caption); };
    ssh.Firmware().UploadFirmware(Archive, "5.0.1", true);
    // If the road hangs, the steps seen so far are printed, which shows where it stopped.
    ASSERT_TRUE(RunToEnd(road)) << fmt::format("{}", fmt::join(road.Steps, "\n"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(starts, std::vector<std::string>{"5.0.1"});
    ASSERT_FALSE(road.Steps.empty());
    // The listener joins code, state and text with spaces, so a step with an empty text ends in a
    // space.
    EXPECT_EQ(road.Steps.front(), "15 2 ");
    EXPECT_TRUE(road.Has("15 3 "));
    EXPECT_TRUE(road.Has("16 3 "));
    EXPECT_TRUE(road.Has("1 3 "));
    EXPECT_TRUE(Contains(road.Output, "kxupd/a.txt"));
    EXPECT_EQ(road.Asked, 1);
    // Up to step 14 both rounds are alike. Consent adds steps 6 and 11, turns kxupd.tmp into kxupd
    // and leaves the reboot file.
    if (apply) {
      EXPECT_EQ(StepOrder(road.Steps), (std::vector<int>{15, 16, 1, 14, 6, 11}));
      EXPECT_EQ(road.Steps.back(), "11 6 ");
      EXPECT_EQ(Device().ReadDeviceFile(Home("kxupd/a.txt")), "firmware part a");
      EXPECT_EQ(Device().ReadDeviceFile(Home("kxupd/sub/b.txt")), "firmware part b");
      EXPECT_FALSE(Device().DeviceFileExists(Home("kxupd.tmp")));
      EXPECT_TRUE(Device().DeviceFileExists("/var/local/sorvo/reboot"));
    } else {
      EXPECT_EQ(StepOrder(road.Steps), (std::vector<int>{15, 16, 1, 14}));
      // A refusal is reported with state 4, which is what lets Ended stop the pump here.
      EXPECT_EQ(road.Steps.back(), "14 4 Cancel");
      // Without consent the upload stays in kxupd.tmp. The missing old.txt shows that the folder
      // was replaced and not merged with the earlier one.
      EXPECT_EQ(Device().ReadDeviceFile(Home("kxupd.tmp/a.txt")), "firmware part a");
      EXPECT_FALSE(Device().DeviceFileExists(Home("kxupd.tmp/old.txt")));
      EXPECT_FALSE(Device().DeviceFileExists(Home("kxupd")));
      EXPECT_FALSE(Device().DeviceFileExists("/var/local/sorvo/reboot"));
    }
  }
}

TEST_F(SshFirmwareRoad, RefusedArchiveFailsTheExtractionAndLeavesNothingBehind) {
  struct Case {
    std::string Label;
    std::vector<T7zEntry> Entries;
    std::string Reason;
  };
  // The first case puts a good entry before the bad one, so a refusal must also clear away what
  // was already accepted.
  const std::vector<Case> cases = {
      {"parent", {{"kxupd/a.txt", AE_IFREG, "a"}, {"../x", AE_IFREG, "x"}}, "outside the folder"},
      {"absolute", {{"/abs-qor-test", AE_IFREG, "y"}}, "outside the folder"},
      {"symbolic link", {{"kxupd/link", AE_IFLNK, "/etc"}}, "no plain file"},
      {"device node", {{"kxupd/dev", AE_IFCHR, {}}}, "no plain file"},
      {"too many bytes", {{"kxupd/big", AE_IFREG, std::string(5000, 'z')}}, "more than 4096 bytes"},
      {"no update folder", {{"other/a.txt", AE_IFREG, "a"}}, "holds no folder \"kxupd\""},
  };
  const std::string work = TProcessWorkFolder::Instance().Path();
  for (const Case& c : cases) {
    Make7z(Archive, c.Entries);
    TPuttySSHComX ssh(&Settings());
    // The limit lies below the 5000 bytes of the "too many bytes" entry and far above the contents
    // of the other cases.
    ssh.Firmware().Limits.MaxTotalSize = 4096;
    // The snapshot is taken once the session exists, so files its construction may create are not
    // counted as leftovers.
    const std::vector<std::string> before = Tree(work);
    TRoadListener road(ssh);
    ssh.Firmware().UploadFirmware(Archive, "bad", true);
    ASSERT_TRUE(RunToEnd(road)) << c.Label;
    EXPECT_EQ(road.Steps.back(), "15 4 #Error: check log") << c.Label;
    // Step 15 alone means the archive was refused before any connection step was reported.
    EXPECT_EQ(StepOrder(road.Steps), std::vector<int>{15}) << c.Label;
    EXPECT_TRUE(Contains(road.Output, c.Reason)) << c.Label;
    EXPECT_EQ(Tree(work), before) << c.Label;
    // The work folder's tree would not show a file written to the host's root, so the absolute
    // entry is looked for by itself.
    EXPECT_FALSE(fs::exists("/abs-qor-test"));
  }
}

TEST_F(SshFirmwareRoad, AnEmptyUpdateFolderFailsTheUploadWithItsReason) {
  Make7z(Archive, {{"kxupd", AE_IFDIR, {}}});
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.Firmware().UploadFirmware(Archive, "empty", true);
  ASSERT_TRUE(RunToEnd(road));
  // The archive itself is acceptable here: extraction and connection go through, and only the
  // upload step finds nothing to send.
  EXPECT_EQ(StepOrder(road.Steps), (std::vector<int>{15, 16, 1}));
  // The message carries the folder's path in the middle, so only its beginning and its end are
  // compared.
  EXPECT_TRUE(road.Steps.back().starts_with("1 4 The folder")) << road.Steps.back();
  EXPECT_TRUE(road.Steps.back().ends_with("is empty")) << road.Steps.back();
}

TEST_F(SshFirmwareRoad, StartingAgainOrCancellingStopsTheRoad) {
  // Big enough that the unpack is still running when it is stopped.
  std::string big(64 << 20, '\0');
  // One byte in each 4096 gets the low byte of its block number: offset 4096 holds 1, offset 8192
  // holds 2, and the values start again after 256 blocks.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
  Make7z(Archive, {{"kxupd/big", AE_IFREG, big}});
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.Firmware().UploadFirmware(Archive, "first", true);
  // The unpack runs in the background: it must already be running when UploadFirmware returns,
  // before anything is pumped.
  ASSERT_TRUE(ssh.Firmware().ExtractRunning());
  ssh.CancelTransfers();
  EXPECT_FALSE(ssh.Firmware().ExtractRunning());
  // The cancel is reported within CancelTransfers, because the main thread has not been pumped
  // since.
  EXPECT_TRUE(road.Has("15 4 Canceled"));
  ASSERT_TRUE(Settle());
  // Settling first gives late events their chance. A finished unpack that still went on to connect
  // would show up here.
  EXPECT_FALSE(road.Has("16 2 Connecting.."));

  // A new start ends the running one before it is announced.
  road.Steps.clear();
  std::vector<std::size_t> startedAt;
  // Storing the number of steps at each announcement fixes its place among them. With n steps
  // recorded at the second start, entry n - 1 is the last one before it.
  ssh.Firmware().OnUpgradeStart = [&](TXDevUpgrade*) { startedAt.push_back(road.Steps.size()); };
  ssh.Firmware().UploadFirmware(Archive, "first", true);
  ssh.Firmware().UploadFirmware(Archive, "second", true);
  ASSERT_EQ(startedAt.size(), 2u);
  EXPECT_EQ(road.Steps[startedAt[1] - 1], "15 4 Canceled");
  // The second upload must not run on while the listener, the session and the captured vector are
  // destroyed.
  ssh.CancelTransfers();
}

TEST_F(SshFirmwareRoad, DownloadedArchiveTakesTheSameRoadAndAMissingOneStopsTheDownload) {
  const std::string www = Device().Folder() + "/www";
  fs::create_directory(www);
  Make7z(www + "/fw.7z", {{"kxupd/a.txt", AE_IFREG, "downloaded part a"}});
  const auto size = static_cast<int64_t>(fs::file_size(www + "/fw.7z"));
  TDosThreadCont server;
  // The handler holds its own share of the text, so the string lives as long as the handler does,
  // whatever order the locals go in.
  auto output = std::make_shared<std::string>();
  server.GetEvents()->OnOutput = [output](TDosThread*, const std::string& text, void*, int) {
    *output += text;
  };
  // Port 0 lets the system pick a free port, which the server prints. Without -u, Python would
  // hold that line back in its buffer, since its output is no terminal.
  server.Run("/usr/bin/python3",
             {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", www, "0"}, 0);
  int port = 0;
  ASSERT_TRUE(Pump([&] {
    // The searched text is 6 characters long, so at + 6 is the first digit. From " port 43211 ("
    // atoi reads 43211 and stops at the space; until a number is there the wait goes on.
    const auto at = output->find(" port ");
    if (at == std::string::npos) return false;
    port = std::atoi(output->c_str() + at + 6);
    return port > 0;
  }));
  const std::string base = fmt::format("http://127.0.0.1:{}/", port);

  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  road.Apply = false;
  std::vector<std::string> starts;
  ssh.Firmware().OnUpgradeStart = [&](TXDevUpgrade* job) { starts.push_back(job->Caption); };
  ssh.Firmware().DownloadAndUpload(base + "fw.7z", "6.0");
  ASSERT_TRUE(RunToEnd(road)) << fmt::format("{}", fmt::join(road.Steps, "\n"));
  EXPECT_EQ(starts, std::vector<std::string>{"6.0"});
  // The download only puts step 17 in front; from 15 on the steps equal those of a local archive
  // that is refused at step 14.
  EXPECT_EQ(StepOrder(road.Steps), (std::vector<int>{17, 15, 16, 1, 14}));
  const std::string sizeText = FormatByteSize(0, size);
  // The progress text must reach the full size, so the same formatted number stands on both sides
  // of "of".
  EXPECT_TRUE(road.Has(fmt::format("17 2 {} of {}", sizeText, sizeText)))
      << fmt::format("{}", fmt::join(road.Steps, "\n"));
  EXPECT_EQ(Device().ReadDeviceFile(Home("kxupd.tmp/a.txt")), "downloaded part a");

  road.Steps.clear();
  ssh.Firmware().DownloadAndUpload(base + "missing.7z", "6.1");
  ASSERT_TRUE(RunToEnd(road));
  // The web server's thread is still running on purpose, so it is exempt from the wait for threads
  // to finish.
  ASSERT_TRUE(Settle({server.GetThread()}));
  EXPECT_EQ(StepOrder(road.Steps), std::vector<int>{17});
  EXPECT_TRUE(road.Steps.back().starts_with("17 4 HTTP/1.0 404")) << road.Steps.back();
  // The start is announced before the download is known to work, so the missing archive is listed
  // too.
  EXPECT_EQ(starts, (std::vector<std::string>{"6.0", "6.1"}));
  server.Stop();
}

TEST_F(SshFirmwareRoad, ResultFilesAreFetchedWhenTheDeviceHasThem) {
  TPuttySSHComX ssh(&Settings());
  std::vector<int> done;
  ssh.OnDone = [&](TDosThread*, const std::string&, int code) { done.push_back(code); };
  TXDevUpgrade& job = ssh.Firmware();

  // The expected lists show how lines are split: the final newline adds no empty line, and CR LF
  // loses its CR as well.
  Device().WriteDeviceFile(Home("kxupd_done/res.txt"), "updated\nversion 5.0.1\n");
  Device().WriteDeviceFile(Home("kxupd_done/err.txt"), "one warning\r\n");
  Device().WriteDeviceFile(Home("kxupd_done/other.txt"), "not read");
  job.GetResult();
  ASSERT_TRUE(Pump([&] { return !done.empty(); }));
  EXPECT_EQ(done, std::vector<int>{0});
  EXPECT_EQ(job.ResultLines, (std::vector<std::string>{"updated", "version 5.0.1"}));
  EXPECT_EQ(job.ErrorLines, std::vector<std::string>{"one warning"});

  // The second fetch finds no folder. It must end with a code other than 0 and must not keep the
  // lines of the first one.
  fs::remove_all(Device().File(Home("kxupd_done")));
  done.clear();
  job.GetResult();
  ASSERT_TRUE(Pump([&] { return !done.empty(); }));
  EXPECT_NE(done.front(), 0);
  EXPECT_TRUE(job.ResultLines.empty());
  EXPECT_TRUE(job.ErrorLines.empty());
  // The hook refers to done, which was declared after ssh and is destroyed before it. Clearing the
  // hook keeps the session's destructor from reaching a dead vector.
  ssh.OnDone = nullptr;
}

// ---------------------------------------------------------------------------------------------

class SshLogRoad : public SshFirmwareRoad {
 protected:
  void TearDown() override {
    // The packer writes into the device's folder, so it is told to stop and joined before the base
    // class removes that folder. In a test that started none, joinable is false.
    FStop = true;
    if (FPacker.joinable()) FPacker.join();
    SshFirmwareRoad::TearDown();
  }
  // The device's packer: each time it is asked, it writes the archive, lets the wait see it for
  // PackMs, then says it is done.
  void StartPacker(std::string Content, int Rounds = 1, int PackMs = 800) {
    FPacker = std::thread([this, content = std::move(Content), Rounds, PackMs] {
      const std::string flag = Device().File("/var/local/sorvo/pack_logs");
      // Only answered requests count as rounds; idle polls do not. FStop ends the loop when fewer
      // requests come than were planned for.
      for (int round = 0; round < Rounds && !FStop;) {
        if (fs::exists(flag)) {
          // The request is removed before the done mark is written. Removing it afterwards could
          // delete the request of the next road, which may start as soon as it sees the mark.
          fs::remove(flag);
          Device().WriteDeviceFile("/var/log/sorvo_kx.tar.gz", content);
          std::this_thread::sleep_for(std::chrono::milliseconds(PackMs));
          Device().WriteDeviceFile("/var/local/sorvo/done_pack_logs", "");
          ++round;
          continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  // Written by the test's thread and read by the packer, hence atomic.
  std::atomic<bool> FStop{false};
  std::thread FPacker;
};

TEST_F(SshLogRoad, LogsArePackedFetchedCheckedAndSaved) {
  std::string content(870 * 1024, '\0');
  // The product makes neighbouring bytes differ, so a lost or shifted block changes the content:
  // index 1 gives 247 and index 2 gives 494, stored as 238.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  StartPacker(content);
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  std::vector<int> kinds;
  // This replaces the handler that the listener installed in its constructor. The listener's
  // destructor clears it again.
  ssh.OnBeforeTransfer = [&](TPuttySSHComX*, int kind, bool& goOn) {
    kinds.push_back(kind);
    goOn = false;  // not asked: the road runs anyway
  };
  ssh.Logs().Verify = 1;
  ssh.GetLogs();
  // A successful road stops at "13 2 " and waits for the save, which Ended does not count as an
  // end. Ended is asked as well so that a failure does not use up the whole minute.
  ASSERT_TRUE(Pump([&] { return road.Has("13 2 ") || road.Ended(); }, 60000))
      << fmt::format("{}", fmt::join(road.Steps, "\n"));
  EXPECT_EQ(kinds, std::vector<int>{5});
  EXPECT_TRUE(Contains(road.Output, "log read"));
  EXPECT_EQ(StepOrder(road.Steps), (std::vector<int>{7, 8, 3, 4, 13}));
  // The content is 870 KiB. Only the first digit of the size is matched, which leaves room for
  // rounding.
  EXPECT_TRUE(Contains(road.Steps, "8 2 Packed 8"))
      << fmt::format("{}", fmt::join(road.Steps, "\n"));
  EXPECT_TRUE(road.Has("8 3 "));
  EXPECT_TRUE(road.Has("4 2 md5sum ok"));
  EXPECT_FALSE(Device().DeviceFileExists("/var/local/sorvo/pack_logs"));
  EXPECT_EQ(ReadAll(ssh.Logs().LocalArchive()), content);

  const std::string saved = Device().Folder() + "/saved.tar.gz";
  std::string error;
  ASSERT_TRUE(ssh.Logs().SaveTo(saved, 1, &error)) << error;
  EXPECT_EQ(ReadAll(saved), content);
}

// The same session and listener serve all rounds, so state left by one road, or a race between the
// archive and the done mark, shows up in a later one.
TEST_F(SshLogRoad, FiftyRoadsInARowAllReachTheSave) {
  constexpr int kRoads = 50;
  const std::string content = "a small log archive";
  // One packer thread answers all 50 requests. With no pause, the archive and the done mark appear
  // almost together.
  StartPacker(content, kRoads, 0);
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.Logs().Verify = 1;
  for (int i = 0; i < kRoads; ++i) {
    // A "13 2 " left from the previous road would satisfy the wait at once.
    road.Steps.clear();
    road.Output.clear();
    ssh.GetLogs();
    ASSERT_TRUE(Pump([&] { return road.Has("13 2 ") || road.Ended(); }, 60000)) << "road " << i;
    ASSERT_TRUE(road.Has("13 2 ")) << "road " << i << ":\n"
                                   << fmt::format("{}", fmt::join(road.Steps, "\n")) << "\n"
                                   << fmt::format("{}", fmt::join(road.Output, ""));
    EXPECT_EQ(ReadAll(ssh.Logs().LocalArchive()), content);
  }
}

TEST_F(SshLogRoad, ADeviceThatNeverFinishesFailsTheWait) {
  // No packer, and the device's loop goes round without waiting.
  Device().WriteDeviceFile("/usr/bin/sleep", "#!/bin/sh\nexit 0\n", true);
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.GetLogs();
  ASSERT_TRUE(RunToEnd(road));
  EXPECT_EQ(road.Steps.back(), "8 4 #Error: check log");
  // The road must end at the wait of step 8 and never go on to fetch an archive.
  EXPECT_EQ(StepOrder(road.Steps), (std::vector<int>{7, 8}));
  EXPECT_TRUE(Contains(road.Output, "failed\r\n"));
  EXPECT_FALSE(fs::exists(ssh.Logs().LocalArchive()));
}

// The device's shells that run the log wait ("bash -c <the loop>"): not the plink that carries
// the same text on its own command line.
std::vector<std::string> DeviceLogWaits() {
  std::vector<std::string> found;
  std::error_code ec;
  // The test's sshd has its own mounts but no process namespace of its own, so the device's shells
  // are listed in the host's /proc.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    // The kernel separates the arguments with NUL bytes, so "bash", "-c" and the loop come out as
    // three strings. Entries without a cmdline, and processes that have just ended, give an empty
    // list.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    if (args.size() < 3 || args[1] != "-c") continue;
    // Only the last part of the path counts, so "/bin/bash" and "bash" are both recognised.
    const std::string shell = fs::path(args[0]).filename().string();
    if ((shell == "bash" || shell == "sh") &&
        args[2].find("while (test ! -e $fdone") != std::string::npos) {
      found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

// A cancel ends plink, and the device's wait, which would go round for its whole bound (500 of
// the device's sleeps: 100 s here), ends with it.
TEST_F(SshLogRoad, ACancelledGetLogsEndsTheDevicesWait) {
  TPuttySSHComX ssh(&Settings());
  TRoadListener road(ssh);
  ssh.GetLogs();
  ASSERT_TRUE(Pump([&] { return !DeviceLogWaits().empty() || road.Ended(); }, 60000))
      << fmt::format("{}", fmt::join(road.Steps, "\n"));
  // A road that ended by itself would also leave no wait behind, and the check after the cancel
  // would prove nothing.
  ASSERT_FALSE(road.Ended()) << fmt::format("{}", fmt::join(road.Steps, "\n"));
  ssh.CancelTransfers();
  EXPECT_TRUE(Pump([&] { return DeviceLogWaits().empty(); }, 60000))
      << fmt::format("{}", fmt::join(DeviceLogWaits(), " "));
  EXPECT_TRUE(road.Ended());
}

// ---------------------------------------------------------------------------------------------

class SshLogSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string and
    // afterwards holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "qor-logsave-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FFolder = pattern + "/";
  }
  void TearDown() override { fs::remove_all(FFolder); }
  std::string FFolder;
};

TEST_F(SshLogSave, ReplacesOnlyWhenAskedAndAFailureLeavesTheTarget) {
  TSettings::Environment env;
  env.ExeName = "/nonexistent/qor";
  TSettings settings(env);
  TKXPLogs logs(&settings);
  std::string error;
  const std::string target = FFolder + "logs.tar.gz";
  // The second argument allows an existing target to be replaced when it is 1 and refuses that
  // when it is 0. Here it makes no difference, as there is no source yet.
  EXPECT_FALSE(logs.SaveTo(target, 1, &error)) << "nothing fetched yet";
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(target));

  // Writing the local archive directly takes the place of a fetch, so no connection is needed.
  std::ofstream(logs.LocalArchive(), std::ios::binary) << "fetched archive";
  std::ofstream(target) << "older logs";
  error.clear();
  EXPECT_FALSE(logs.SaveTo(target, 0, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadAll(target), "older logs");
  EXPECT_TRUE(logs.SaveTo(target, 1, &error)) << error;
  EXPECT_EQ(ReadAll(target), "fetched archive");

  // A folder that cannot take the file: one that is missing, and a target that is a folder.
  error.clear();
  EXPECT_FALSE(logs.SaveTo(FFolder + "missing/logs.tar.gz", 1, &error));
  EXPECT_FALSE(error.empty());
  fs::create_directory(FFolder + "folder");
  // The file inside would disappear if the save replaced the folder instead of refusing.
  std::ofstream(FFolder + "folder/inside") << "kept";
  EXPECT_FALSE(logs.SaveTo(FFolder + "folder", 1, &error));
  EXPECT_EQ(ReadAll(FFolder + "folder/inside"), "kept");
  // The complete listing also shows that no failed or finished save left a temporary file beside
  // its target.
  EXPECT_EQ(Tree(FFolder), (std::vector<std::string>{"folder", "folder/inside", "logs.tar.gz"}));
  // A folder no one can write to, root included.
  EXPECT_FALSE(logs.SaveTo("/proc/qor-logs.tar.gz", 1, &error));
  EXPECT_FALSE(fs::exists("/proc/qor-logs.tar.gz"));
}

// Root writes into any folder outside /proc: a read-only one keeps out only the others.
TEST_F(SshLogSave, AReadOnlyFolderTakesNoLogs) {
  test::RunUnprivileged([](const std::string& Folder) {
    // The fetched archive lies in the process's work folder, which must be this user's too.
    TProcessWorkFolder::Instance().SetRoot(Folder + "/work");
    // The destructor puts the default work folder back on every way out, including the early
    // returns of ASSERT_EQ and GTEST_SKIP.
    struct TDefaultWorkRoot {
      ~TDefaultWorkRoot() { TProcessWorkFolder::Instance().SetRoot({}); }
    } restore;
    TSettings::Environment env;
    env.ExeName = "/nonexistent/qor";
    TSettings settings(env);
    TKXPLogs logs(&settings);
    // rfind with position 0 tests for a prefix: the archive must lie below this user's folder
    // before anything is written to it.
    ASSERT_EQ(logs.LocalArchive().rfind(Folder, 0), 0u) << logs.LocalArchive();
    std::ofstream(logs.LocalArchive(), std::ios::binary) << "fetched archive";
    const std::string readOnly = Folder + "/ro";
    fs::create_directory(readOnly);
    // Read and execute let the owner list and enter the folder, but not create files in it.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // A user with enough rights passes the check in spite of the mode, and then the save would
    // succeed and the test would say nothing.
    if (::access(readOnly.c_str(), W_OK) == 0) {
      GTEST_SKIP() << "this user writes into read-only folders";
    }
    std::string error;
    EXPECT_FALSE(logs.SaveTo(readOnly + "/logs.tar.gz", 1, &error));
    EXPECT_NE(error.find(readOnly), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(readOnly));
  });
}

}  // namespace
}  // namespace qor
