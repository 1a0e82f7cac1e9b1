// The program as an installation: the Debian package built from this build tree with cpack,
// unpacked with dpkg -x into a temporary root, its program started from there, its desktop
// entries handed a file and a link by GLib's launcher, its file types told apart by GLib's MIME
// database; and --help and --version, which print and end before anything starts.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/command_line.h"
#include "foundation/text_utils.h"
#include "model/setup_data.h"

extern char** environ;

namespace qor {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path MakeTempFolder(const char* Name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(Name) + "_XXXXXX")).string();
  return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

struct TRun {
  int Code = -1;  // -1: killed after the time-out, or ended by a signal
  std::string Out;
  std::string Err;
};

// Runs a program found on PATH (or named by its path) without a shell. Env entries "NAME=value"
// replace the process's own, a bare "NAME" removes it.
TRun RunProgram(const std::vector<std::string>& Args, const std::vector<std::string>& Env = {},
                int TimeoutS = 600) {
  TRun result;
  const fs::path folder = MakeTempFolder("qor_run");
  const std::string out = (folder / "out").string();
  const std::string err = (folder / "err").string();
  std::vector<std::string> env;
  const auto nameOf = [](std::string_view Item) { return Item.substr(0, Item.find('=')); };
  for (char** e = environ; *e; ++e) {
    const std::string_view item(*e);
    const bool replaced = std::any_of(
        Env.begin(), Env.end(), [&](const std::string& x) { return nameOf(x) == nameOf(item); });
    if (!replaced) env.emplace_back(item);
  }
  for (const std::string& x : Env) {
    if (x.find('=') != std::string::npos) env.push_back(x);
  }
  std::vector<char*> envp;
  for (auto& item : env) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = Args;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.Err = Args[0] + ": " + std::strerror(spawned);
    fs::remove_all(folder);
    return result;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutS);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (status != -1 && WIFEXITED(status)) result.Code = WEXITSTATUS(status);
  result.Out = ReadWhole(out);
  result.Err = ReadWhole(err);
  fs::remove_all(folder);
  return result;
}

// The reading end of a FIFO, opened before any writer comes.
class TFifoReader {
 public:
  explicit TFifoReader(const fs::path& Fifo)
      : FFd(::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~TFifoReader() {
    if (FFd >= 0) ::close(FFd);
  }
  TFifoReader(const TFifoReader&) = delete;
  TFifoReader& operator=(const TFifoReader&) = delete;

  // What a writer wrote, once it has closed its end; false when none did within TimeoutS. Until
  // a writer has come the FIFO reports nothing, so an end seen is that writer's.
  bool ReadToEnd(std::string& Text, int TimeoutS) {
    if (FFd < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutS);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      pollfd fd = {FFd, POLLIN, 0};
      const int n = ::poll(&fd, 1, static_cast<int>(left));
      if (n < 0 && errno != EINTR) return false;
      if (n <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(FFd, buffer, sizeof buffer);
      if (got == 0) return true;
      if (got > 0) Text.append(buffer, static_cast<std::size_t>(got));
      if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
    }
  }

 private:
  const int FFd;
};

std::string Describe(const std::vector<std::string>& Args, const TRun& Result) {
  std::string text;
  for (const auto& arg : Args) text += arg + " ";
  return text + "-> " + std::to_string(Result.Code) + "\n" + Result.Out + Result.Err;
}

// The package, built and unpacked once for the suite.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FFolder = MakeTempFolder("qor_package");
    const fs::path out = FFolder / "out";
    FRoot = FFolder / "root";
    const std::vector<std::string> pack = {
        "cpack", "-G", "DEB", "--config", QOR_BUILD_DIR "/CPackConfig.cmake", "-B", out.string()};
    const TRun packed = RunProgram(pack);
    if (packed.Code != 0) {
      FProblem = "The package was not built (script/bootstrap installs dpkg-dev): " +
                 Describe(pack, packed);
      return;
    }
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".deb") FDeb = entry.path();
    }
    const TRun unpacked = RunProgram({"dpkg-deb", "-x", FDeb.string(), FRoot.string()});
    if (FDeb.empty() || unpacked.Code != 0) FProblem = "Not unpacked: " + unpacked.Err;
  }
  static void TearDownTestSuite() { fs::remove_all(FFolder); }

  void SetUp() override {
    if (!FProblem.empty()) FAIL() << FProblem;
  }

  static fs::path Usr() { return FRoot / "usr"; }

  static inline fs::path FFolder;
  static inline fs::path FRoot;
  static inline fs::path FDeb;
  static inline std::string FProblem;
};

TEST_F(Installed, PackageDependsOnItsLibrariesAndPuttyToolsAndRunsNoScripts) {
  const TRun depends = RunProgram({"dpkg-deb", "-f", FDeb.string(), "Depends"});
  ASSERT_EQ(depends.Code, 0) << depends.Err;
  // libarchive and libcurl are loaded at their first use: dpkg-shlibdeps cannot see them.
  for (const char* package :
       {"putty-tools", "libqt6widgets6", "libc6", "libxml2", "libarchive13", "libcurl4"}) {
    EXPECT_NE(depends.Out.find(package), std::string::npos) << package << " in " << depends.Out;
  }
  // The desktop, MIME and icon caches follow from the dpkg triggers of their own packages.
  const fs::path control = FFolder / "control";
  ASSERT_EQ(RunProgram({"dpkg-deb", "-e", FDeb.string(), control.string()}).Code, 0);
  for (const char* script : {"preinst", "postinst", "prerm", "postrm", "config"}) {
    EXPECT_FALSE(fs::exists(control / script)) << script;
  }
}

TEST_F(Installed, ProgramStartsAndFindsItsData) {
  for (const char* file :
       {"bin/qor", "share/qor/qorHint.xml", "share/qor/DefaultPLC/plc.xml",
        "share/applications/qor.desktop", "share/applications/qor-link.desktop",
        "share/mime/packages/qor.xml", "share/icons/hicolor/scalable/apps/qor.svg",
        "share/icons/hicolor/16x16/apps/qor.png", "share/icons/hicolor/256x256/apps/qor.png",
        "share/man/man1/qor.1.gz", "share/metainfo/com.dravik.qor.metainfo.xml",
        "share/doc/qor/copyright", "share/doc/qor/changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(Usr() / file)) << file;
  }
  const std::vector<std::string> args = {(Usr() / "bin" / "qor").string(), "--ssh-ip", "127.0.0.1",
                                         "--version"};
  const TRun run = RunProgram(args, {"QT_QPA_PLATFORM=offscreen"}, 60);
  EXPECT_EQ(run.Code, 0) << Describe(args, run);
  EXPECT_EQ(run.Out,
            ProgramVersionLine() + "\nData folder: " + (Usr() / "share/qor/").string() + "\n");
}

// A compressed file of the package, as its reader sees it.
std::string Unzipped(const fs::path& File) {
  const TRun unzipped = RunProgram({"gzip", "-dc", File.string()});
  EXPECT_EQ(unzipped.Code, 0) << File << ": " << unzipped.Err;
  return unzipped.Out;
}

TEST_F(Installed, ManualPageListsEveryOption) {
  const std::string page = Unzipped(Usr() / "share/man/man1/qor.1.gz");
  for (const TCommandLineOption& option : CommandLineOptions()) {
    EXPECT_NE(page.find("\\fB" + ReplaceAll(option.Name, "-", "\\-") + "\\fR"), std::string::npos)
        << option.Name;
  }
}

// What Debian and the software centres check: lintian finds no error, the AppStream entry is
// valid, and the release's date is the same in the changelog, the manual page and the entry.
TEST_F(Installed, LintianFindsNoErrorAndTheSoftwareCentreEntryIsValid) {
  const std::vector<std::string> lint = {"lintian", "--fail-on",  "error", "--tag-display-limit",
                                         "0",       FDeb.string()};
  const TRun linted = RunProgram(lint, {}, 600);
  EXPECT_EQ(linted.Code, 0) << "script/bootstrap installs lintian: " << Describe(lint, linted);

  const fs::path entry = Usr() / "share/metainfo/com.dravik.qor.metainfo.xml";
  const std::vector<std::string> validate = {"appstreamcli", "validate", "--no-net", "--pedantic",
                                             entry.string()};
  const TRun valid = RunProgram(validate, {}, 120);
  EXPECT_EQ(valid.Code, 0) << "script/bootstrap installs appstream: " << Describe(validate, valid);

  // "Thu, 17 Dec 2026 12:00:00 +0000" -> "2026-12-17".
  const std::string changelog = Unzipped(Usr() / "share/doc/qor/changelog.gz");
  const std::size_t trailer = changelog.find("\n -- ");
  ASSERT_NE(trailer, std::string::npos) << changelog;
  const std::size_t end = changelog.find('\n', trailer + 1);
  const std::string line = changelog.substr(trailer + 1, end - trailer - 1);
  const std::vector<std::string> words = SplitDelimited(line.substr(line.find(">  ") + 3), ' ');
  ASSERT_GE(words.size(), 4u) << line;
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::size_t month = months.find(words[2]) / 3 + 1;
  const std::string date = words[3] + (month < 10 ? "-0" : "-") + std::to_string(month) +
                           (words[1].size() < 2 ? "-0" : "-") + words[1];
  const std::string page = Unzipped(Usr() / "share/man/man1/qor.1.gz");
  EXPECT_TRUE(page.starts_with(".TH QOR 1 \"" + date + "\" ")) << page.substr(0, 80);
  EXPECT_NE(ReadWhole(entry).find("date=\"" + date + "\""), std::string::npos) << date;
}

TEST_F(Installed, DesktopEntriesHandAFileAndALinkToTheirOptions) {
  const fs::path bin = FFolder / "bin";
  const fs::path record = FFolder / "arguments";
  fs::create_directories(bin);
  // Stands in for the program the entries start: writes its arguments, one a line, into a FIFO
  // the test reads, so that the test waits for the program itself.
  std::ofstream(bin / "qor") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                             << record << "\n";
  fs::permissions(bin / "qor", fs::perms::owner_all);
  const fs::path file = FFolder / "plant 'north' $HOME;.csv";
  std::ofstream(file) << "x";
  const std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
  struct Case {
    const char* entry;
    std::string argument;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"qor.desktop", file.string(), {"--setup-file", file.string()}},
      {"qor-link.desktop",
       "dravikqor://dravik@127.0.0.1?setup-form=KXP-C1-D&x=1",
       {"--uri", "dravikqor://dravik@127.0.0.1?setup-form=KXP-C1-D&x=1"}},
  };
  for (const auto& c : cases) {
    const std::string entry = (Usr() / "share/applications" / c.entry).string();
    const TRun valid = RunProgram({"desktop-file-validate", entry});
    EXPECT_EQ(valid.Code, 0) << c.entry << valid.Out << valid.Err;
    EXPECT_EQ(valid.Out + valid.Err, "") << c.entry;

    fs::remove(record);
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0) << std::strerror(errno);
    TFifoReader arguments(record);
    const std::vector<std::string> launch = {"gio", "launch", entry, c.argument};
    const TRun launched = RunProgram(launch, {path}, 60);
    ASSERT_EQ(launched.Code, 0) << Describe(launch, launched);
    // The launcher does not wait for the program it started: its end of the FIFO tells.
    std::string written;
    ASSERT_TRUE(arguments.ReadToEnd(written, 120)) << c.entry << ": the program wrote no end";
    EXPECT_EQ(SplitLines(written), c.expected) << c.entry;
  }
}

TEST_F(Installed, ConfigurationFilesAreKnownByNameAndContent) {
  const fs::path share = FFolder / "share";
  fs::create_directories(share / "mime" / "packages");
  fs::copy_file(Usr() / "share/mime/packages/qor.xml", share / "mime/packages/qor.xml");
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + (FFolder / "home").string(),
                                        "XDG_DATA_DIRS=" + share.string() + ":/usr/share"};
  const TRun update = RunProgram({"update-mime-database", (share / "mime").string()}, env);
  ASSERT_EQ(update.Code, 0) << update.Err;
  EXPECT_EQ(update.Out + update.Err, "");

  // What the entries register is what the file types define.
  const std::string types = ReadWhole(Usr() / "share/mime/packages/qor.xml");
  for (const char* entry : {"qor.desktop", "qor-link.desktop"}) {
    for (const std::string& line : SplitLines(ReadWhole(Usr() / "share/applications" / entry))) {
      if (!line.starts_with("MimeType=")) continue;
      for (const std::string& type : SplitDelimited(line.substr(9), ';')) {
        if (type.empty() || type.starts_with("x-scheme-handler/")) continue;
        EXPECT_NE(types.find("<mime-type type=\"" + type + "\">"), std::string::npos) << type;
      }
    }
  }

  const fs::path files = FFolder / "files";
  fs::create_directories(files);
  {
    TKXSetupDataFile data;
    data.Get61850List()->SetCacheFolder("");
    data.GetProductSettings().SetProductCode("KXH");
    data.Clear();
    int kind = 0;
    ASSERT_TRUE(data.Loader().SaveToFile((files / "plant.csv").string(), kind));
  }
  // The longest order codes there are, with the version text grown far beyond today's: the
  // section line still comes within the range the file type looks at.
  struct Written {
    const char* file;
    const char* code;
    const char* version;
  };
  const Written written[] = {
      {"kxh.csv", "KXH-1112-R211-C0", "0.1.0.0"},
      {"kxj.csv", "KXJ-1234-5678-ABCD", "0.1.0.0"},
      {"grown.csv", "KXJ-1234-5678-ABCD-EFGH-IJKL-MNOP-QRST-UVWX", "65535.65535.65535.65535"},
  };
  for (const Written& w : written) {
    TKXSetupDataFile data;
    data.Get61850List()->SetCacheFolder("");
    data.GetProductSettings().SetProductCode(w.code);
    data.Clear();
    TCSVFormat csv;
    csv.SetSetupData(&data);
    csv.SetProgramVersionText(w.version);
    TCSVFormat::TLines lines;
    ASSERT_TRUE(csv.WriteToLines(lines, false, 0)) << w.file;
    std::ofstream(files / w.file, std::ios::binary) << TextOfLines(lines);
  }
  std::ofstream(files / "table.csv") << "name,value\r\nnorth,1\r\n";
  const std::string image(64, '\x01');
  std::ofstream(files / "kxSetup.bin") << image;
  std::ofstream(files / "station.bin") << image;
  const std::string xz(
      "\xFD"
      "7zXZ\0\0",
      7);
  std::ofstream(files / "setup.tar.xz") << xz;
  std::ofstream(files / "backup.tar.xz") << xz;
  struct Case {
    const char* file;
    const char* type;
  };
  const Case cases[] = {
      {"plant.csv", "application/x-qor-csv"},
      {"kxh.csv", "application/x-qor-csv"},
      {"kxj.csv", "application/x-qor-csv"},
      {"grown.csv", "application/x-qor-csv"},
      {"table.csv", "text/csv"},
      {"kxSetup.bin", "application/x-qor-bin"},
      {"station.bin", "application/x-qor-bin"},
      {"setup.tar.xz", "application/x-qor-snapshot"},
      {"backup.tar.xz", "application/x-xz-compressed-tar"},
  };
  for (const auto& c : cases) {
    const TRun info =
        RunProgram({"gio", "info", "-a", "standard::content-type", (files / c.file).string()}, env);
    EXPECT_NE(info.Out.find(std::string("standard::content-type: ") + c.type + "\n"),
              std::string::npos)
        << c.file << ": " << info.Out << info.Err;
  }
}

// Started without a display: a program that went on to make its windows would fail.
TEST(CommandLineText, HelpAndVersionPrintAndEndBeforeAnythingStarts) {
  const std::string data = fs::path(QOR_PROGRAM).parent_path().string() + "/";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err = {};
  };
  const std::string version = ProgramVersionLine() + "\nData folder: " + data + "\n";
  const Case cases[] = {
      {{"--help"}, CommandLineHelp()},
      {{"--ssh-ip", "127.0.0.1", "-h"}, CommandLineHelp()},
      {{"--version", "--help"}, CommandLineHelp()},
      {{"--ssh-ip", "127.0.0.1", "--version"}, version},
      // A typo is named even where the program ends at once.
      {{"--verison", "--version"}, version, UnknownOptionLine("--verison") + "\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {QOR_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRun run = RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, 60);
    EXPECT_EQ(run.Code, 0) << Describe(args, run);
    EXPECT_EQ(run.Out, c.out) << Describe(args, run);
    EXPECT_EQ(run.Err, c.err) << Describe(args, run);
  }
  // The package, the AppStream entry and the program name one version.
  EXPECT_EQ(ProgramVersionLine(), "qor " QOR_PACKAGE_VERSION);
}

}  // namespace
}  // namespace qor
