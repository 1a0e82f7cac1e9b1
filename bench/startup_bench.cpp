// From a fresh process's start to its window painted, offscreen: the program's launcher, its
// editor with no file (--setup-form KXH) and its editor opening the large CSV (--objects N,
// 100,000 by default, with --unlimited), each beside floors measured in the same run. The floor of
// a window is a minimal Qt window with a menu and a table started the same way
// (startup_floor.cpp); the large file's floor adds to it a fresh process that loads the same file
// alone (csv_load_peak). The paint probe linked into the started programs (startup_probe.cpp)
// reports the first paint on a pipe. Each round starts every program once, in turn, so that a busy
// machine weighs on all alike; the best round of each counts (--rounds N, 7 by default).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_options.h"
#include "best_rounds.h"
#include "big_configuration.h"
#include "formats/csv_format.h"
#include "model/setup_data.h"

namespace {

using TClock = std::chrono::steady_clock;
using qor::bench::MsSince;

// The pipe's end in a probed program.
constexpr int kProbeFd = 3;
// A program that has not painted by then hangs (a box nobody answers): it is ended.
constexpr int kPatienceMs = 300000;

struct TFixture {
  std::string Folder;
  std::string BigFile;

  TFixture() {
    const char* tmp = std::getenv("TMPDIR");
    Folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qor-startup-XXXXXX";
    if (mkdtemp(Folder.data()) == nullptr) {
      Folder.clear();
      return;
    }
    // The programs' settings folder, empty as at a first start.
    mkdir((Folder + "/config").c_str(), 0700);
    BigFile = Folder + "/big.csv";
    auto big = qor::bench::BigConfiguration(qor::bench::ObjectCount());
    qor::TCSVFormat format;
    format.SetSetupData(big.get());
    std::vector<std::string> lines;
    format.WriteToLines(lines, false, 0);
    qor::SaveCSVLines(BigFile, lines);
  }
  ~TFixture() {
    if (Folder.empty()) return;
    // With what the programs left in their settings folder.
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
  TFixture(const TFixture&) = delete;
  TFixture& operator=(const TFixture&) = delete;
};

TFixture& Shared() {
  static TFixture fixture;
  return fixture;
}

// One start: the program, its arguments, the window the probe waits for (empty: the program
// prints its line on standard output itself) and the title that window must hold.
struct TStart {
  const char* Program;
  std::vector<std::string> Args;
  const char* Window = "";
  std::string Title;
  // The Qt platform; for "xcb" the display of RealDisplay().
  const char* Platform = "offscreen";
};

// A real X display for the starts on xcb: Xvfb (local connections only) with a window manager
// (openbox) on it, for the benchmark's life. Empty Name when Xvfb cannot be started.
struct TRealDisplay {
  std::string Name;
  pid_t Server = 0;
  pid_t Manager = 0;

  TRealDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* serverArgs[] = {"Xvfb",    "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                                "-screen", "0",          "1280x1024x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&Server, "Xvfb", &actions, nullptr, const_cast<char**>(serverArgs), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    if (spawned == 0) {
      pollfd wait{fds[0], POLLIN, 0};
      char c = 0;
      while (poll(&wait, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    } else {
      Server = 0;
    }
    close(fds[0]);
    if (number.empty()) return;
    Name = ":" + number;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string(*e).starts_with("DISPLAY=")) env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + Name);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* managerArgs[] = {"openbox", nullptr};
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&Manager, "openbox", &actions, nullptr, const_cast<char**>(managerArgs),
                     envp.data()) != 0) {
      Manager = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The manager takes the display before the first start.
    usleep(500000);
  }
  ~TRealDisplay() {
    for (pid_t pid : {Manager, Server}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  TRealDisplay(const TRealDisplay&) = delete;
  TRealDisplay& operator=(const TRealDisplay&) = delete;
};

TRealDisplay& RealDisplay() {
  static TRealDisplay display;
  return display;
}

struct TRun {
  double Ms = -1;  // from the spawn to the first line; -1 when the program failed or wrote none
  std::string Line;
};

// The number after "Key=" in a line, -1 when it is missing.
double Field(const std::string& Line, const std::string& Key) {
  const size_t at = Line.find(Key + "=");
  return at == std::string::npos ? -1 : std::strtod(Line.c_str() + at + Key.size() + 1, nullptr);
}

TRun RunToFirstLine(const TFixture& F, const TStart& Start) {
  TRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  const bool probed = *Start.Window != '\0';
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("XDG_CONFIG_HOME=") ||
        entry.starts_with("QOR_PROBE_") || entry.starts_with("DISPLAY=")) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back(std::string("QT_QPA_PLATFORM=") + Start.Platform);
  if (std::string_view(Start.Platform) == "xcb") env.push_back("DISPLAY=" + RealDisplay().Name);
  env.push_back("XDG_CONFIG_HOME=" + F.Folder + "/config");
  if (probed) {
    env.push_back("QOR_PROBE_FD=" + std::to_string(kProbeFd));
    env.push_back(std::string("QOR_PROBE_WINDOW=") + Start.Window);
    if (!Start.Title.empty()) env.push_back("QOR_PROBE_TITLE=" + Start.Title);
  }
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{Start.Program};
  args.insert(args.end(), Start.Args.begin(), Start.Args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The reading end goes first: it may hold the number the writing end is to take.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_adddup2(&actions, out[1], probed ? kProbeFd : STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const auto start = TClock::now();
  const int spawned = posix_spawn(&pid, Start.Program, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double ms = -1;
  std::string line;
  if (spawned == 0) {
    pollfd wait{out[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, kPatienceMs) == 1 && read(out[0], &c, 1) == 1) {
      if (c == '\n') {
        ms = MsSince(start);
        break;
      }
      line += c;
    }
    if (ms < 0) kill(pid, SIGKILL);
  }
  close(out[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  if (spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.Ms = ms;
    run.Line = std::move(line);
  }
  return run;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

// Rounds of the starts, in turn; the best of each (with its line), or an empty vector with the
// benchmark skipped when one failed.
std::vector<TRun> BestOfRounds(benchmark::State& State, const std::vector<TStart>& Starts) {
  const TFixture& f = Shared();
  if (f.Folder.empty()) {
    State.SkipWithError("no temporary folder");
    return {};
  }
  std::vector<TRun> best(Starts.size());
  for (int round = 0; round < qor::bench::Rounds(7); ++round) {
    for (size_t i = 0; i < Starts.size(); ++i) {
      TRun run = RunToFirstLine(f, Starts[i]);
      if (run.Ms < 0) {
        State.SkipWithError((std::string(Starts[i].Program) + " did not paint").c_str());
        return {};
      }
      if (best[i].Ms < 0 || run.Ms < best[i].Ms) best[i] = std::move(run);
    }
  }
  return best;
}

TStart Floor(const char* Platform = "offscreen") {
  return {QOR_STARTUP_FLOOR, {}, "FloorWindow", {}, Platform};
}

// The launcher alone, and the editor with no file, beside the minimal window, on the platform.
void StartupEmpty(benchmark::State& State, const char* Platform) {
  if (std::string_view(Platform) == "xcb" && RealDisplay().Name.empty()) {
    State.SkipWithError("no Xvfb to start");
    return;
  }
  const std::vector<std::string> loopback{"--ssh-ip", "127.0.0.1"};
  std::vector<std::string> editor = loopback;
  editor.insert(editor.end(), {"--setup-form", "KXH"});
  const std::vector<TStart> starts{Floor(Platform),
                                   {QOR_STARTUP_PROGRAM, loopback, "Form2_main", {}, Platform},
                                   {QOR_STARTUP_PROGRAM, editor, "Mainform_kxd", {}, Platform}};
  const double load = LoadAverage();
  std::vector<TRun> best;
  for (auto _ : State) {
    best = BestOfRounds(State, starts);
    if (best.empty()) return;
    State.SetIterationTime(best[2].Ms / 1000);
  }
  State.counters["load_average"] = load;
  State.counters["floor_ms"] = best[0].Ms;
  State.counters["launcher_ms"] = best[1].Ms;
  State.counters["editor_ms"] = best[2].Ms;
  State.counters["launcher_ratio_to_floor"] = best[1].Ms / best[0].Ms;
  State.counters["editor_ratio_to_floor"] = best[2].Ms / best[0].Ms;
  State.counters["floor_peak_MB"] = Field(best[0].Line, "peak_kB") / 1024;
  State.counters["editor_peak_MB"] = Field(best[2].Line, "peak_kB") / 1024;
}

void BM_StartupEmpty(benchmark::State& State) {
  StartupEmpty(State, "offscreen");
}

// The same on a real X display (xcb on Xvfb, with a window manager): the windows' icons and the
// connection to the server count there.
void BM_StartupEmptyX11(benchmark::State& State) {
  StartupEmpty(State, "xcb");
}

// The editor opening the large CSV from the start, beside the minimal window plus a fresh
// process that loads the same file alone. The editor with no file once more gives the memory the
// file adds to the program, per object (the peak resident sizes' difference).
void BM_StartupLargeCsv(benchmark::State& State) {
  const TFixture& f = Shared();
  const std::vector<TStart> starts{
      Floor(),
      {QOR_CSV_LOAD_PEAK, {f.BigFile}, "", {}},
      {QOR_STARTUP_PROGRAM,
       {"--ssh-ip", "127.0.0.1", "--unlimited", "--setup-file", f.BigFile},
       "Mainform_kxd",
       "big.csv"},
      {QOR_STARTUP_PROGRAM, {"--ssh-ip", "127.0.0.1", "--setup-form", "KXH"}, "Mainform_kxd", {}}};
  const double load = LoadAverage();
  std::vector<TRun> best;
  for (auto _ : State) {
    best = BestOfRounds(State, starts);
    if (best.empty()) return;
    State.SetIterationTime(best[2].Ms / 1000);
  }
  const double objects = qor::bench::ObjectCount();
  const double loadPeakMB = Field(best[1].Line, "peak_MB");
  const double editorPeakKB = Field(best[2].Line, "peak_kB");
  const double emptyPeakKB = Field(best[3].Line, "peak_kB");
  State.counters["load_average"] = load;
  State.counters["objects"] = objects;
  State.counters["floor_ms"] = best[0].Ms;
  State.counters["fresh_load_ms"] = best[1].Ms;
  State.counters["editor_ms"] = best[2].Ms;
  State.counters["ratio_to_floor_and_load"] = best[2].Ms / (best[0].Ms + best[1].Ms);
  State.counters["fresh_load_peak_MB"] = loadPeakMB;
  State.counters["editor_peak_MB"] = editorPeakKB / 1024;
  State.counters["editor_KiB_per_object"] = (editorPeakKB - emptyPeakKB) / objects;
  State.counters["fresh_load_KiB_per_object"] = loadPeakMB * 1024 / objects;
}

}  // namespace

BENCHMARK(BM_StartupEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartupEmptyX11)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartupLargeCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
