// The automatic SSH run of --read-ssh and --write-ssh: the program started headless as a process
// against the SSH test device, with nobody to answer it. Every wait is bounded.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../bench/big_configuration.h"
#include "../comm/ssh_fixture.h"
#include "../model/document_fixtures.h"
#include "formats/archive.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"

extern char** environ;

namespace qor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSetupFolder = "/usr/local/etc/sorvo";
constexpr const char* kDeviceSetup = "/usr/local/etc/sorvo/setup.tar.xz";
constexpr const char* kDeviceNewSetup = "/usr/local/etc/sorvo/setup.new.tar.xz";
constexpr const char* kDeviceNewBin = "/usr/local/etc/sorvo/kxSetup.bin.new";
constexpr const char* kResetFlag = "/var/local/sorvo/reset_1";
// A run's bound: past the program's own time limit (300 s), so that its own outcome shows.
constexpr int kRunMs = 360000;

std::string ReadAll(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& Name, const std::string& Text, mode_t Mode = 0644) {
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Text;
  ::chmod(Name.c_str(), Mode);
}

// A small configuration; an archive is one of the device's product as the editor saves it (the
// Ethernet address of its Linux settings), any other file one of a product without the special
// ports that only the device's files carry. Each carries the setup version its product's own
// defaults carry: 4 for a KXH, whose device takes the tar.xz snapshot, 3 for a KXF, whose
// device takes the BIN image. With Shared not 0 the first two objects share that upward address.
void FillConfiguration(TKXSetupData& Data, int Shared, bool Archive, bool Bin = false) {
  Data.Get61850List()->SetCacheFolder("");
  Data.Get61850List()->SetXmlBackend(0);
  Data.GetProductSettings().SetProductCode(Archive ? "KXP-C1-D" : Bin ? "KXF" : "KXH");
  Data.Clear();
  // The Ethernet prefix of the products' defaults: eth0 of a Linux setup takes it.
  Data.GetGeneralConf().NetMaskBitCount = 24;
  Data.GetGeneralConf().SetSetupVer(Bin ? 3 : 4);
  test::AddPort(Data, prIec60870Up, "Upper level");
  // What an archive's XML part says of its device's time sync; the image of a product without
  // the XML part keeps none.
  test::AddPort(Data, prIec60870Down, "Field bus")->SetAllowTimeSync(Bin ? 0 : 1);
  Device* meter = test::AddDevice(Data, 1, "Meter");
  meter->SetInUse(true);
  Data.InsertObjectsSilent(0, nullptr, -1, 3);
  for (int i = 0; i < meter->GetObjectCount(); ++i) {
    meter->GetObject(i)->SetAddressUp(Shared != 0 && i < 2 ? Shared : 101 + i);
    meter->GetObject(i)->SetComment("Breaker " + std::to_string(i));
  }
  if (Archive) TakeEth0FromLinuxConf(Data);
}

bool SaveConfiguration(const std::string& FileName, int Shared = 0, bool Bin = false) {
  TKXSetupDataFile data;
  FillConfiguration(data, Shared, FileName.ends_with(".tar.xz"), Bin);
  int kind = 0;
  return data.Loader().SaveToFile(FileName, kind);
}

// The configuration a file holds, as CSV text without its save history; empty when it does not
// load.
std::string LoadedText(const std::string& FileName) {
  TKXSetupDataFile data;
  data.Get61850List()->SetCacheFolder("");
  data.Get61850List()->SetXmlBackend(0);
  if (!data.Loader().LoadFromFile(FileName)) return {};
  TCSVFormat csv;
  csv.SetSetupData(&data);
  csv.SetProgramVersionText("1.0");
  csv.SetNowSource([] { return std::tm{}; });
  TCSVFormat::TLines lines;
  if (!csv.WriteToLines(lines, false, 0)) return {};
  const std::string text = TextOfLines(lines);
  return text.substr(0, text.find("#History"));
}

// Its ports, devices and objects: an archive holds a setup version of its own.
std::string LoadedItems(const std::string& FileName) {
  const std::string text = LoadedText(FileName);
  const std::size_t ports = text.find("#Port Configuration");
  return ports == std::string::npos ? std::string() : text.substr(ports);
}

// The program as a process, its output in files; ended (and waited for) when this goes.
class TProgram {
 public:
  TProgram(const std::vector<std::string>& Arguments, const std::vector<std::string>& Environment,
           const std::string& Folder)
      : FStderr(Folder + "/stderr"), FStdout(Folder + "/stdout") {
    std::vector<std::string> argv = {QOR_PROGRAM};
    argv.insert(argv.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> args;
    for (auto& argument : argv) args.push_back(argument.data());
    args.push_back(nullptr);
    // The test's own values replace the inherited ones: a shell between the program and a
    // tool would let a later duplicate win.
    std::vector<std::string> env = Environment;
    auto overridden = [&](std::string_view item) {
      for (const std::string& own : Environment) {
        if (item.substr(0, item.find('=') + 1) == own.substr(0, own.find('=') + 1)) return true;
      }
      return false;
    };
    for (char** item = environ; *item != nullptr; ++item) {
      if (!overridden(*item)) env.emplace_back(*item);
    }
    std::vector<char*> envp;
    for (auto& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, FStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, FStderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, Folder.c_str());
    if (posix_spawn(&FPid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) FPid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TProgram() { End(); }

  bool Started() const { return FPid != 0; }
  // The exit code once it ended by itself within TimeoutMs; -1 when it did not (it still runs)
  // or ended by a signal.
  int Wait(int TimeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (FPid != 0) {
      int status = 0;
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = 0;
        FCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return FCode;
  }
  bool Running() { return Wait(0) == -1 && FPid != 0; }
  pid_t Pid() const { return FPid; }
  void Signal(int Number) {
    if (FPid != 0) ::kill(FPid, Number);
  }
  void End() {
    if (FPid == 0) return;
    ::kill(FPid, SIGTERM);
    if (Wait(10000) == -1 && FPid != 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
      FPid = 0;
    }
  }
  std::string Stderr() const { return ReadAll(FStderr); }

 private:
  std::string FStderr;
  std::string FStdout;
  pid_t FPid = 0;
  int FCode = -1;
};

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The device with its host key cached, and a home for the program: its settings (SSH on) and
// the password in its private file; every folder it may write lies below the device's folder.
class AutomaticRun : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartDeviceAsRoot(FDevice, true);
    if (FDevice == nullptr) return;
    PrepareHome(Folder());
    ASSERT_TRUE(SaveConfiguration(Device().File(kDeviceSetup)));
  }

  // SSH on, the device's password in its private file.
  static void PrepareHome(const std::string& Home, const std::string& Settings = {}) {
    for (const char* folder : {"config/qor", "data", "cache", "run", "tmp", "work"}) {
      fs::create_directories(Home + "/" + folder);
      ::chmod((Home + "/" + folder).c_str(), 0700);
    }
    WriteAll(Home + "/config/qor/concSetup.ini", "[Communication]\nUseSSH=1\n" + Settings);
    WriteAll(Home + "/config/qor/ssh_password", std::string(test::TSshDevice::cPassword) + "\n",
             0600);
  }

  // A home of its own below the device's folder, with a copy of PuTTY's folder (the device's
  // port, its cached host key) and a plink that notes the time of each call in "plink.calls".
  std::string MakeHome(const std::string& Name, const std::string& Options = {}) {
    const std::string home = Folder() + "/" + Name;
    const std::string plink = home + "/plink";
    fs::create_directories(home);
    fs::copy(Folder() + "/putty", home + "/putty", fs::copy_options::recursive);
    WriteAll(plink,
             "#!/bin/sh\ndate +%s.%N >> '" + home + "/plink.calls'\nexec '" +
                 test::TSshDevice::ToolPath("plink") + "' \"$@\"\n",
             0755);
    PrepareHome(home, "[Options]\nplink=" + plink + "\n" + Options);
    return home;
  }

  // The times of the plink calls in a home of MakeHome, in seconds.
  static std::vector<double> PlinkCalls(const std::string& Home) {
    std::vector<double> calls;
    std::istringstream lines(ReadAll(Home + "/plink.calls"));
    for (std::string line; std::getline(lines, line);) calls.push_back(std::stod(line));
    return calls;
  }

  test::TSshDevice& Device() { return *FDevice; }
  const std::string& Folder() const { return FDevice->Folder(); }
  std::string Work(const std::string& Name) const { return Folder() + "/work/" + Name; }

  std::unique_ptr<TProgram> Start(std::vector<std::string> Arguments) {
    return Start(std::move(Arguments), Folder());
  }
  std::unique_ptr<TProgram> Start(std::vector<std::string> Arguments, const std::string& Home) {
    const std::string& home = Home;
    std::vector<std::string> arguments = {"--ssh-user", "root", "--ssh-ip", Device().Host()};
    arguments.insert(arguments.end(), Arguments.begin(), Arguments.end());
    auto program = std::make_unique<TProgram>(
        arguments,
        std::vector<std::string>{
            "QT_QPA_PLATFORM=offscreen", "HOME=" + home, "PUTTYDIR=" + home + "/putty",
            "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
            "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home + "/run",
            "TMPDIR=" + home + "/tmp",
            std::string("LSAN_OPTIONS=suppressions=") + QOR_LSAN_QT_SUPP + ":print_suppressions=0"},
        Home + "/work");
    EXPECT_TRUE(program->Started());
    return program;
  }

  // Nothing reached the device: no new configuration, nothing applied.
  void ExpectNothingApplied() {
    EXPECT_FALSE(Device().DeviceFileExists(kDeviceNewSetup));
    EXPECT_FALSE(Device().DeviceFileExists(std::string(kDeviceNewSetup) + ".tmp"));
    EXPECT_FALSE(Device().DeviceFileExists(kResetFlag));
  }

 private:
  std::unique_ptr<test::TSshDevice> FDevice;
};

TEST_F(AutomaticRun, ReadAloneSavesTheReadAndLeavesTheProgramOpen) {
  const std::string out = Work("out.tar.xz");
  auto program = Start({"--setup-form", "KXP", "--read-ssh", "--setup-filew", out});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out) || !program->Running(); }, kRunMs))
      << program->Stderr();
  ASSERT_TRUE(fs::exists(out)) << program->Stderr();
  EXPECT_EQ(LoadedText(out), LoadedText(Device().File(kDeviceSetup)));
  EXPECT_NE(LoadedText(out), "");
  // The run is over, the program the user's: it ends when asked, with the signal's code. The
  // read's end (the save, then its last step) is one turn of the program's loop, so an end of
  // the program decided there would have stopped the loop before the signal's turn.
  ExpectNothingApplied();
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait(kRunMs), 128 + SIGTERM) << program->Stderr();
}

// 60,000 objects, written as the editor writes a snapshot: its setup.xml alone is more than
// twice what a device file may hold.
TEST_F(AutomaticRun, ALargeSnapshotIsReadBackWhole) {
  {
    auto data = bench::WideSnapshotConfiguration(60000, "KXP-C1-D");
    data->Get61850List()->SetCacheFolder("");
    data->Get61850List()->SetXmlBackend(0);
    TakeEth0FromLinuxConf(*data);
    TConfLoaderSaver saver;
    saver.SetData(data.get());
    int kind = 0;
    ASSERT_TRUE(saver.SaveToFile(Device().File(kDeviceSetup), kind));
  }
  const std::string out = Work("out.csv");
  auto program = Start({"--setup-form", "KXP", "--read-ssh", "--setup-filew", out});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out) || !program->Running(); }, kRunMs))
      << program->Stderr();
  ASSERT_TRUE(fs::exists(out)) << program->Stderr();
  EXPECT_EQ(LoadedText(out), LoadedText(Device().File(kDeviceSetup)));
  TKXSetupDataFile read;
  ASSERT_TRUE(read.Loader().LoadFromFile(out));
  // With the objects of the product's special ports.
  EXPECT_GE(read.GetTotalObjectCount(), 60000);
}

TEST_F(AutomaticRun, WriteAppliesTheGivenFileAsItsSetupVersionAsksAndEndsWithZero) {
  struct Case {
    bool Bin;  // a setup of version 3, else of version 4
    const char* Written;
    const char* NotWritten;
  };
  const Case cases[] = {
      {false, kDeviceNewSetup, kDeviceNewBin},
      {true, kDeviceNewBin, kDeviceNewSetup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    for (const char* file : {kDeviceNewSetup, kDeviceNewBin, kResetFlag}) {
      fs::remove(Device().File(file));
    }
    const std::string conf = Work("conf.csv");
    ASSERT_TRUE(SaveConfiguration(conf, 0, c.Bin));
    auto program = Start({"--setup-file", conf, "--write-ssh"});
    ASSERT_EQ(program->Wait(kRunMs), 0) << program->Stderr();
    ASSERT_TRUE(Device().DeviceFileExists(c.Written));
    EXPECT_FALSE(Device().DeviceFileExists(c.NotWritten));
    // Under a name of its kind: the loader goes by the extension.
    const std::string written = Work(c.Bin ? "written.bin" : "written.tar.xz");
    fs::copy_file(Device().File(c.Written), written, fs::copy_options::overwrite_existing);
    EXPECT_EQ(LoadedItems(written), LoadedItems(conf));
    EXPECT_NE(LoadedItems(conf), "");
    EXPECT_FALSE(Device().DeviceFileExists(std::string(c.Written) + ".tmp"));
    EXPECT_TRUE(Device().DeviceFileExists(kResetFlag));
  }
}

// A file that holds no Linux settings writes the device the firewall New writes, which lets SSH
// in: the road back to the device stays open.
TEST_F(AutomaticRun, ACsvFileWritesTheDeviceTheFirewallNewWrites) {
  TKXSetupDataFile fresh;
  fresh.Get61850List()->SetCacheFolder("");
  fresh.GetProductSettings().SetProductCode("KXP-C1-D");
  int kind = cFileKindCSV;
  ASSERT_TRUE(fresh.Loader().LoadFromFileAs("defaults.csv", kind));
  std::string made;
  for (const auto& [path, text] : SnapshotLinuxFiles(*GetLinuxConf(fresh))) {
    if (path == "/etc/init.d/S39iptables") made = text;
  }
  // The device's copy has its line ends.
  std::erase(made, '\r');
  ASSERT_NE(made.find("--dport 22"), std::string::npos);
  const std::string conf = Work("new.csv");
  ASSERT_TRUE(fresh.Loader().SaveToFile(conf, kind));
  fs::remove(Device().File(kDeviceNewSetup));
  auto program = Start({"--setup-file", conf, "--write-ssh"});
  ASSERT_EQ(program->Wait(kRunMs), 0) << program->Stderr();
  const std::string unpacked = Work("written") + "/";
  fs::create_directories(unpacked);
  TReadError error;
  ASSERT_TRUE(UnpackTarXz(Device().File(kDeviceNewSetup), unpacked, TArchiveLimits{}, error))
      << error.Message;
  EXPECT_EQ(ReadAll(unpacked + "etc/init.d/S39iptables"), made);
}

TEST_F(AutomaticRun, FailuresEndWithTwoAndTheirCauseAndSendNothing) {
  struct Case {
    const char* Name;
    std::function<void(test::TSshDevice& Device, const std::string& Conf)> Prepare;
    std::vector<std::string> Arguments;  // "conf.csv" stands for the file in the work folder
    const char* Cause;
  };
  const Case cases[] = {
      {"two objects on one address",
       [](test::TSshDevice&, const std::string& conf) {
         ASSERT_TRUE(SaveConfiguration(conf, 100));
       },
       {"--setup-file", "conf.csv", "--write-ssh"},
       "ERROR: Repeating up address 100: used by 2 objects"},
      {"no configuration folder on the device",
       [](test::TSshDevice& device, const std::string& conf) {
         ASSERT_TRUE(SaveConfiguration(conf));
         fs::remove_all(device.File(kSetupFolder));
       },
       {"--setup-file", "conf.csv", "--write-ssh"},
       "UPLOAD failed: scp: No such file or directory"},
      {"no file to read",
       [](test::TSshDevice& device, const std::string&) { fs::remove(device.File(kDeviceSetup)); },
       {"--setup-form", "KXP", "--read-ssh", "--write-ssh"},
       "DOWNLOAD failed: scp: No such file or directory"},
      {"a missing file to write",
       [](test::TSshDevice&, const std::string&) {},
       {"--setup-form", "KXP", "--setup-file", "missing.csv", "--write-ssh"},
       "missing.csv: there is no such file"},
      {"a time limit that is no number",
       [](test::TSshDevice&, const std::string& conf) { ASSERT_TRUE(SaveConfiguration(conf)); },
       {"--setup-file", "conf.csv", "--write-ssh", "--time-limit", "soon"},
       "--time-limit takes a whole number of seconds from 0 to 2000000 (0: no limit), not "
       "\"soon\""},
      {"a missing file and no product",
       [](test::TSshDevice&, const std::string&) {},
       {"--setup-file", "missing.csv", "--write-ssh"},
       "missing.csv: there is no such file"},
      {"a folder to write",
       [](test::TSshDevice&, const std::string& conf) { fs::create_directories(conf); },
       {"--setup-file", "conf.csv", "--write-ssh"},
       "conf.csv: this is no regular file"},
      {"no product at all",
       [](test::TSshDevice&, const std::string&) {},
       {"--read-ssh"},
       "No configuration editor: --setup-form names no product and --setup-file gives none"},
      {"a product code no product has",
       [](test::TSshDevice&, const std::string&) {},
       {"--setup-form", "NOPE-1", "--read-ssh"},
       "--setup-form NOPE-1: no product has this code"},
      // The run ends before it reads or writes anything, and before its time limit.
      {"a typo in a value option",
       [](test::TSshDevice&, const std::string&) {},
       {"--time-limt", "5", "--read-ssh", "--setup-form", "KXP-C1-D"},
       "qor: unknown option --time-limt (qor --help lists the options)"},
      {"a typo in the file option",
       [](test::TSshDevice&, const std::string& conf) { ASSERT_TRUE(SaveConfiguration(conf)); },
       {"--setup-filw", "conf.csv", "--write-ssh", "--setup-file", "conf.csv"},
       "qor: unknown option --setup-filw"},
      {"an unknown flag",
       [](test::TSshDevice&, const std::string&) {},
       {"--bogus-option", "--read-ssh", "--setup-form", "KXP"},
       "qor: unknown option --bogus-option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare(Device(), Work("conf.csv"));
    std::vector<std::string> arguments = c.Arguments;
    for (std::string& argument : arguments) {
      if (argument.ends_with(".csv")) argument = Work(argument);
    }
    auto program = Start(arguments);
    EXPECT_EQ(program->Wait(kRunMs), 2) << program->Stderr();
    EXPECT_NE(program->Stderr().find(c.Cause), std::string::npos) << program->Stderr();
    fs::remove_all(Work("conf.csv"));
    // Neither the step's inner marker nor a log the reader does not have.
    EXPECT_EQ(program->Stderr().find('#'), std::string::npos) << program->Stderr();
    EXPECT_EQ(program->Stderr().find("check log"), std::string::npos) << program->Stderr();
    ExpectNothingApplied();
    // The next case starts from the whole device.
    fs::create_directories(Device().File(kSetupFolder));
    ASSERT_TRUE(SaveConfiguration(Device().File(kDeviceSetup)));
  }
}

int Count(const std::string& Whole, std::string_view Text) {
  int count = 0;
  for (std::size_t at = Whole.find(Text); at != std::string::npos;
       at = Whole.find(Text, at + Text.size())) {
    ++count;
  }
  return count;
}

// A port on loopback where nothing listens.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// What keeps a home of MakeHome from reaching the device.
void ForgetHostKey(const std::string& Home) {
  fs::remove(Home + "/putty/sshhostkeys");
}

void ChangeHostKey(const std::string& Home) {
  // PuTTY compares the cached key as text: another digit is another key.
  const std::string cache = Home + "/putty/sshhostkeys";
  std::string keys = ReadAll(cache);
  ASSERT_NE(keys.find(",0x"), std::string::npos) << keys;
  const std::size_t digit = keys.find(",0x") + 3;
  keys[digit] = keys[digit] == '1' ? '2' : '1';
  WriteAll(cache, keys, 0600);
}

// The port, which the message names.
int CloseThePort(const std::string& Home) {
  const int port = ClosedPort();
  WriteAll(Home + "/putty/sessions/Default%20Settings",
           "Protocol=ssh\nPortNumber=" + std::to_string(port) + "\n");
  return port;
}

TEST_F(AutomaticRun, ALoginThatCannotSucceedIsToldOnceAndAWrongPasswordEndsTheRun) {
  struct Case {
    const char* Name;
    std::function<void(const std::string& Home)> Prepare;
    std::string Told;  // on standard error, once
    bool Ends;         // with exit code 2; else the run waits for the device
    bool ReadFirst = false;
  };
  int closedPort = 0;
  const Case cases[] = {
      {"unknown-key", ForgetHostKey,
       "SSH host key: Unknown host key ssh-ed25519 255 SHA256:", false},
      {"changed-key", ChangeHostKey,
       "SSH host key: Changed host key ssh-ed25519 255 SHA256:", false},
      {"wrong-password",
       [](const std::string& home) {
         WriteAll(home + "/config/qor/ssh_password", "not the password\n", 0600);
       },
       "Automatic SSH run failed: Wrong password or username?", true, true},
      {"closed-port", [&](const std::string& home) { closedPort = CloseThePort(home); },
       "SSH connection: No connection to root@127.0.0.1 port ", false},
  };
  // Side by side, each in a home of its own.
  std::vector<std::string> homes;
  std::vector<std::unique_ptr<TProgram>> programs;
  for (const Case& c : cases) {
    homes.push_back(MakeHome(c.Name));
    c.Prepare(homes.back());
    const std::string conf = homes.back() + "/work/conf.csv";
    ASSERT_TRUE(SaveConfiguration(conf));
    programs.push_back(Start(
        c.ReadFirst ? std::vector<std::string>{"--setup-form", "KXP", "--read-ssh", "--write-ssh"}
                    : std::vector<std::string>{"--setup-file", conf, "--write-ssh"},
        homes.back()));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    TProgram& program = *programs[i];
    if (c.Ends) {
      EXPECT_EQ(program.Wait(kRunMs), 2) << program.Stderr();
      // Ended at the first refusal, before the next try.
      EXPECT_EQ(PlinkCalls(homes[i]).size(), 1u);
    } else {
      // It waits, trying again no sooner than 11 s after each failed try.
      EXPECT_TRUE(WaitFor([&] { return PlinkCalls(homes[i]).size() >= 3; }, kRunMs));
      EXPECT_TRUE(program.Running()) << program.Stderr();
      const std::vector<double> calls = PlinkCalls(homes[i]);
      for (std::size_t n = 1; n < calls.size(); ++n) EXPECT_GE(calls[n] - calls[n - 1], 10.9);
    }
    const std::string told = program.Stderr();
    const std::string expected = std::string_view(c.Name) == "closed-port"
                                     ? c.Told + std::to_string(closedPort) + " (Connection refused)"
                                     : c.Told;
    EXPECT_EQ(Count(told, expected), 1) << told;
    if (std::string_view(c.Name).ends_with("-key")) {
      // What to do about it.
      EXPECT_NE(told.find("PuTTY's cache (connect once with plink root@127.0.0.1 and answer y)"),
                std::string::npos)
          << told;
    }
    program.End();
  }
  ExpectNothingApplied();
}

TEST_F(AutomaticRun, AWaitForTheDeviceEndsAtTheTimeLimitWithThreeAndItsReason) {
  struct Case {
    const char* Name;
    std::function<void(const std::string& Home)> Prepare;
    std::string Options;                 // of the settings file
    std::vector<std::string> Arguments;  // after the write's
    std::string Reason;
  };
  const int closedPort = ClosedPort();
  // Long enough for the first try to fail also on a busy machine: the reason is its cause.
  const Case cases[] = {
      {"unknown-key",
       ForgetHostKey,
       "",
       {"--time-limit", "10"},
       "Unknown host key ssh-ed25519 255 SHA256:"},
      // A changed key waits no longer than an unknown one.
      {"changed-key",
       ChangeHostKey,
       "UnattendedTimeLimit=600\n",
       {"--time-limit", "10"},
       "Changed host key ssh-ed25519 255 SHA256:"},
      {"closed-port",
       [&](const std::string& home) {
         WriteAll(home + "/putty/sessions/Default%20Settings",
                  "Protocol=ssh\nPortNumber=" + std::to_string(closedPort) + "\n");
       },
       "UnattendedTimeLimit=10\n",
       {},
       "No connection to root@127.0.0.1 port " + std::to_string(closedPort) +
           " (Connection refused)"},
      // The device answers the session, but its identification takes 30 s at least (150 of the
      // device's sleeps): the cause says so.
      {"query-never-ends",
       [&](const std::string&) {
         Device().WriteDeviceFile("/usr/local/bin/sorvo/dynmotd_qor",
                                  "#!/bin/sh\nn=0\nwhile [ $n -lt 150 ]; do sleep 1; "
                                  "n=$((n+1)); done\n",
                                  true);
       },
       "",
       {"--time-limit", "10"},
       "the device answers, but the device's identification query has not finished"},
  };
  std::vector<std::string> homes;
  std::vector<std::unique_ptr<TProgram>> programs;
  for (const Case& c : cases) {
    homes.push_back(MakeHome(c.Name, c.Options));
    c.Prepare(homes.back());
    const std::string conf = homes.back() + "/work/conf.csv";
    ASSERT_TRUE(SaveConfiguration(conf));
    std::vector<std::string> arguments = {"--setup-file", conf, "--write-ssh"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    programs.push_back(Start(arguments, homes.back()));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    TProgram& program = *programs[i];
    // The limit never ends early (a deadline timer): its report names the limit it waited.
    EXPECT_EQ(program.Wait(kRunMs), 3) << program.Stderr();
    const std::string told = program.Stderr();
    EXPECT_NE(told.find(std::string("Automatic SSH run failed: No answer from root@127.0.0.1 "
                                    "within the time limit of 10 s: ") +
                        c.Reason),
              std::string::npos)
        << told;
  }
  ExpectNothingApplied();
}

// A step that stalls on the device is named when the run gives up: here its MD5 check, which
// takes 30 s at least (150 of the device's sleeps).
TEST_F(AutomaticRun, AStalledStepIsNamedWhenTheRunGivesUp) {
  Device().RemoveTool("md5sum");
  Device().WriteDeviceFile("/usr/bin/md5sum",
                           "#!/bin/sh\nn=0\nwhile [ $n -lt 150 ]; do sleep 1; n=$((n+1)); done\n",
                           true);
  const std::string home = MakeHome("stalled");
  const std::string conf = home + "/work/conf.csv";
  ASSERT_TRUE(SaveConfiguration(conf));
  auto program = Start({"--setup-file", conf, "--write-ssh", "--time-limit", "10"}, home);
  EXPECT_EQ(program->Wait(kRunMs), 3) << program->Stderr();
  const std::string told = program->Stderr();
  EXPECT_NE(told.find("Automatic SSH run failed: The SSH write made no progress within the time "
                      "limit of 10 s, in its step MD5 (the MD5 check of the copy on the device)"),
            std::string::npos)
      << told;
  EXPECT_FALSE(Device().DeviceFileExists(kResetFlag));
}

// The names of a process's password files and work folders in the program's temporary folder.
std::vector<std::string> LeftoversOf(const std::string& Temp, pid_t Pid) {
  std::vector<std::string> found;
  const std::string tag = "g" + std::to_string(Pid) + "-";
  for (const std::string& folder : {Temp, Temp + "/RW"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(tag) || name.starts_with("sshpw-" + tag)) found.push_back(name);
    }
  }
  return found;
}

// How many processes run with Text in their command line.
int ProcessesWith(const std::string& Text) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string line = ReadAll(entry.path().string() + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(Text) != std::string::npos) ++count;
  }
  return count;
}

TEST_F(AutomaticRun, ASignalEndsItCleanlyAndWhatAKilledOneLeftGoesAtTheNextStart) {
  const std::string temp = Folder() + "/tmp/DravikQor";
  const std::string out = Work("out.tar.xz");
  struct Case {
    int Signal;
    bool Read;  // the device's configuration read into the work folder first
  };
  const Case cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGHUP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Signal);
    fs::remove(out);
    auto program = c.Read ? Start({"--setup-form", "KXP", "--read-ssh", "--setup-filew", out})
                          : Start({"--setup-form", "KXP"});
    const pid_t pid = program->Pid();
    const std::string passwordFile = temp + "/sshpw-g" + std::to_string(pid) + "-";
    // The keep-alive's plink runs; a read has left the device's files.
    ASSERT_TRUE(WaitFor([&] { return (!c.Read || fs::exists(out)) && ProcessesWith(passwordFile); },
                        kRunMs))
        << program->Stderr();
    ASSERT_EQ(LeftoversOf(temp, pid).size(), 2u);
    program->Signal(c.Signal);
    EXPECT_EQ(program->Wait(20000), 128 + c.Signal) << program->Stderr();
    EXPECT_EQ(LeftoversOf(temp, pid), std::vector<std::string>{});
    EXPECT_TRUE(WaitFor([&] { return ProcessesWith(passwordFile) == 0; }, 5000));
  }

  // Killed outright, nothing of its own end runs.
  auto killed = Start({"--setup-form", "KXP"});
  const pid_t pid = killed->Pid();
  ASSERT_TRUE(WaitFor([&] { return LeftoversOf(temp, pid).size() == 2; }, kRunMs));
  killed->Signal(SIGKILL);
  EXPECT_EQ(killed->Wait(20000), -1);
  ASSERT_EQ(LeftoversOf(temp, pid).size(), 2u);
  auto next = Start({"--setup-form", "KXP"});
  EXPECT_TRUE(WaitFor([&] { return LeftoversOf(temp, pid).empty(); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return LeftoversOf(temp, next->Pid()).size() == 2; }, kRunMs));
  next->End();
}

// The work folder of a process in the program's temporary folder whose pack folder holds
// Relative ("" for the pack folder itself); empty while there is none.
std::string WorkFolderPacking(const std::string& Temp, pid_t Pid, const std::string& Relative) {
  for (const std::string& name : LeftoversOf(Temp, Pid)) {
    const std::string work = Temp + "/RW/" + name + "/";
    if (fs::exists(work + "Save/" + Relative)) return work;
  }
  return {};
}

// The names that come into a folder, made there or moved in, while it is watched; they can be
// read after the folder has gone.
class TArrivals {
 public:
  explicit TArrivals(const std::string& Folder) : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd >= 0) FWatch = ::inotify_add_watch(FFd, Folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~TArrivals() {
    if (FFd >= 0) ::close(FFd);
  }
  TArrivals(const TArrivals&) = delete;
  TArrivals& operator=(const TArrivals&) = delete;

  bool Watching() const { return FWatch >= 0; }
  // What came since the last call.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t got = ::read(FFd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  const int FFd;
  int FWatch = -1;
};

// The write of a large configuration spends long packing its snapshot on the window's thread:
// a signal then ends the program at once, in each part of the pack, and nothing is sent after it.
TEST_F(AutomaticRun, ASignalWhileALargeSnapshotIsPackedEndsTheProgramAtOnce) {
  const std::string temp = Folder() + "/tmp/DravikQor";
  const std::string conf = Work("large.csv");
  {
    // One the check before the write passes: its upward addresses take three bytes, and
    // without Linux settings of its own (setup version 3) none of those is checked.
    auto data = bench::WideSnapshotConfiguration(60000);
    data->GetGeneralConf().SetSetupVer(3);
    for (int i = 0; i < data->GetPrtCount(); ++i) data->Ports().GetItem(i)->IECObjectLength = 3;
    TConfLoaderSaver saver;
    saver.SetData(data.get());
    int kind = 0;
    ASSERT_TRUE(saver.SaveToFile(conf, kind));
  }
  // What the pack folder holds when the signal comes: nothing yet (the image and the XML
  // document are being built), and the XML text (the archive is being compressed).
  for (const std::string& written : {std::string(), std::string("usr/local/etc/sorvo/setup.xml")}) {
    SCOPED_TRACE(written);
    auto program = Start({"--setup-file", conf, "--unlimited", "--write-ssh"});
    const pid_t pid = program->Pid();
    std::string work;
    ASSERT_TRUE(WaitFor(
        [&] {
          work = WorkFolderPacking(temp, pid, written);
          return !work.empty() || !program->Running();
        },
        kRunMs))
        << program->Stderr();
    ASSERT_FALSE(work.empty()) << program->Stderr();
    // The pack ends with its archive moved into the work folder: watched from before the
    // signal, and not there yet when the signal comes.
    TArrivals arrivals(work);
    ASSERT_TRUE(arrivals.Watching());
    ASSERT_FALSE(fs::exists(work + TTarXzFileFormat::kUploadArchiveName)) << "packed already";
    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(kRunMs), 128 + SIGTERM) << program->Stderr();
    // Given up at once, in the part the signal met: the archive never came.
    const std::vector<std::string> names = arrivals.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), TTarXzFileFormat::kUploadArchiveName), 0)
        << "the pack went on to its end";
    EXPECT_EQ(LeftoversOf(temp, pid), std::vector<std::string>{});
    ExpectNothingApplied();
  }
}

}  // namespace
}  // namespace qor
