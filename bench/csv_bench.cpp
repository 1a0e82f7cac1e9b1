// Reading and writing a large configuration in the CSV format, each beside its floors: what any
// reader or writer of the same file must do at least (csv_floors.cpp says what each floor is).
// The floors run in a fresh process right after the benchmark they belong to, so that they never
// pay for this process's heap and a busy machine weighs on both alike. The objects are set with
// --objects N.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_options.h"
#include "big_configuration.h"
#include "formats/csv_format.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace {

using qor::TCSVFormat;
using qor::TKXSetupData;
using TClock = std::chrono::steady_clock;

constexpr int kFreshLoadRuns = 5;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

struct TFixture {
  std::unique_ptr<TKXSetupData> Cfg;
  TCSVFormat Format;
  std::vector<std::string> Lines;
  std::string Folder;
  std::string File;
  // A configuration without ports, devices or objects: its fresh load is the process start-up.
  std::string EmptyFile;
  // The best in-process read of this run, for the fresh load's ratio; 0 until one ran.
  double ReadBestMs = 0;
  // A first read or write touches new pages, which later ones reuse as the floors do theirs;
  // the fresh load is what pays for them.
  bool ReadWarm = false;
  bool WriteWarm = false;

  TFixture() : Cfg(qor::bench::BigConfiguration(qor::bench::ObjectCount())) {
    Format.SetSetupData(Cfg.get());
    Format.WriteToLines(Lines, false, 0);
    const char* tmp = std::getenv("TMPDIR");
    Folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qor-csv-bench-XXXXXX";
    if (mkdtemp(Folder.data()) == nullptr) {
      Folder.clear();
      return;
    }
    File = Folder + "/big.csv";
    qor::SaveCSVLines(File, Lines);
    TKXSetupData empty;
    empty.SetLimits(false);
    TCSVFormat emptyFormat;
    emptyFormat.SetSetupData(&empty);
    std::vector<std::string> emptyLines;
    emptyFormat.WriteToLines(emptyLines, false, 0);
    EmptyFile = Folder + "/empty.csv";
    qor::SaveCSVLines(EmptyFile, emptyLines);
  }
  ~TFixture() {
    if (!File.empty()) std::remove(File.c_str());
    if (!EmptyFile.empty()) std::remove(EmptyFile.c_str());
    if (!Folder.empty()) rmdir(Folder.c_str());
  }
  TFixture(const TFixture&) = delete;
  TFixture& operator=(const TFixture&) = delete;
};

TFixture& Shared() {
  static TFixture f;
  return f;
}

struct THelperRun {
  bool Ok = false;
  std::string Output;
  double WallMs = 0;  // from spawn to exit
};

// Runs a helper program of the benchmarks with its output on a pipe.
THelperRun RunHelper(const char* Program, const std::vector<std::string>& Args) {
  THelperRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program));
  for (const auto& arg : Args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  auto start = TClock::now();
  int spawned = posix_spawn(&pid, Program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    run.Output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  run.WallMs = MsSince(start);
  run.Ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The number after "Key=" in a helper's output, -1 when it is missing.
double Field(const std::string& Output, std::string_view Key) {
  std::string pattern = std::string(Key) + "=";
  for (size_t at = Output.find(pattern); at != std::string::npos;
       at = Output.find(pattern, at + 1)) {
    if (at == 0 || Output[at - 1] == ' ' || Output[at - 1] == '\n')
      return std::strtod(Output.c_str() + at + pattern.size(), nullptr);
  }
  return -1;
}

// The floors of one kind ("split" or "join") measured now in a fresh process; false when the
// helper failed, with the benchmark skipped.
bool MeasureFloors(benchmark::State& State, const TFixture& F, const char* Kind, double& Plain,
                   double& Lean) {
  THelperRun run = RunHelper(QOR_CSV_FLOORS, {Kind, std::string(1, F.Format.GetFieldSeparator()),
                                              F.File});
  Plain = Field(run.Output, std::string(Kind) + "_ms");
  Lean = Field(run.Output, std::string("lean_") + Kind + "_ms");
  if (!run.Ok || Plain <= 0 || Lean <= 0) {
    State.SkipWithError("the floors helper failed");
    return false;
  }
  return true;
}

// One read of the fixture's lines into a new model; the time of the read alone, and of
// destroying the model it made.
struct TReadTimes {
  bool Ok = false;
  double ReadMs = 0;
  double DestroyMs = 0;
  int Objects = 0;
};

TReadTimes TimedRead(const TFixture& F) {
  TReadTimes times;
  auto target = std::make_unique<TKXSetupData>();
  target->SetLimits(false);
  auto reader = std::make_unique<TCSVFormat>();
  reader->SetSetupData(target.get());
  std::vector<std::string> lines = F.Lines;
  auto start = TClock::now();
  times.Ok = reader->ReadFromLines(lines);
  times.ReadMs = MsSince(start);
  benchmark::DoNotOptimize(target.get());
  times.Objects = target->GetTotalObjectCount();
  reader.reset();
  lines = {};
  start = TClock::now();
  target.reset();
  times.DestroyMs = MsSince(start);
  return times;
}

void BM_CsvWrite(benchmark::State& State) {
  TFixture& f = Shared();
  if (!f.WriteWarm) {
    std::vector<std::string> lines;
    f.Format.WriteToLines(lines, false, 0);
    f.WriteWarm = true;
  }
  double bestMs = -1;
  for (auto _ : State) {
    std::vector<std::string> lines;
    auto start = TClock::now();
    f.Format.WriteToLines(lines, false, 0);
    benchmark::DoNotOptimize(lines.data());
    double ms = MsSince(start);
    if (bestMs < 0 || ms < bestMs) bestMs = ms;
    State.SetIterationTime(ms / 1000);
  }  // the lines go outside the timing
  double join = 0;
  double leanJoin = 0;
  if (!MeasureFloors(State, f, "join", join, leanJoin)) return;
  // The floors are bests of their rounds: so is the write they are compared with.
  State.counters["best_ms"] = bestMs;
  State.counters["ratio_to_join_floor"] = bestMs / join;
  State.counters["ratio_to_lean_join_floor"] = bestMs / leanJoin;
  State.counters["join_floor_ms"] = join;
  State.counters["lean_join_floor_ms"] = leanJoin;
  State.counters["lines"] = static_cast<double>(f.Lines.size());
}

void BM_CsvRead(benchmark::State& State) {
  TFixture& f = Shared();
  double bestMs = -1;
  double bestDestroyMs = -1;
  int objects = 0;
  if (!f.ReadWarm) {
    TimedRead(f);
    f.ReadWarm = true;
  }
  for (auto _ : State) {
    TReadTimes times = TimedRead(f);
    if (!times.Ok) {
      State.SkipWithError("the read failed");
      return;
    }
    if (bestMs < 0 || times.ReadMs < bestMs) bestMs = times.ReadMs;
    if (bestDestroyMs < 0 || times.DestroyMs < bestDestroyMs) bestDestroyMs = times.DestroyMs;
    objects = times.Objects;
    State.SetIterationTime(times.ReadMs / 1000);
  }
  f.ReadBestMs = bestMs;
  double split = 0;
  double leanSplit = 0;
  if (!MeasureFloors(State, f, "split", split, leanSplit)) return;
  // The floors are bests of their rounds: so is the read they are compared with.
  State.counters["best_ms"] = bestMs;
  State.counters["ratio_to_split_floor"] = bestMs / split;
  State.counters["ratio_to_lean_split_floor"] = bestMs / leanSplit;
  State.counters["split_floor_ms"] = split;
  State.counters["lean_split_floor_ms"] = leanSplit;
  State.counters["objects"] = objects;
  // Destroying the read model, best of the iterations: it should grow linearly with the objects.
  State.counters["destroy_ms"] = bestDestroyMs;
  State.counters["destroy_ns_per_object"] = bestDestroyMs * 1e6 / std::max(objects, 1);
}

// A fresh process that loads the saved file, timed from spawn to exit (best of a few), beside the
// in-process read of the same run: what a user waits for when opening the file.
void BM_CsvFreshLoad(benchmark::State& State) {
  TFixture& f = Shared();
  if (f.File.empty()) {
    State.SkipWithError("no temporary folder");
    return;
  }
  double bestMs = -1;
  double bestLoadMs = -1;
  double peak = 0;
  double startupMs = -1;
  for (auto _ : State) {
    // The two files take turns, so that a busy spell weighs on both.
    for (int i = 0; i < kFreshLoadRuns; ++i) {
      THelperRun run = RunHelper(QOR_CSV_LOAD_PEAK, {f.File});
      THelperRun start = RunHelper(QOR_CSV_LOAD_PEAK, {f.EmptyFile});
      double runPeak = Field(run.Output, "peak_MB");
      double loadMs = Field(run.Output, "load_ms");
      if (!run.Ok || !start.Ok || runPeak <= 0 || loadMs < 0) {
        State.SkipWithError("the load helper failed");
        return;
      }
      if (bestMs < 0 || run.WallMs < bestMs) bestMs = run.WallMs;
      if (bestLoadMs < 0 || loadMs < bestLoadMs) bestLoadMs = loadMs;
      if (startupMs < 0 || start.WallMs < startupMs) startupMs = start.WallMs;
      peak = std::max(peak, runPeak);
    }
    State.SetIterationTime(bestMs / 1000);
  }
  // Without a read benchmark in this run (a filter), the read is measured here.
  double readMs = f.ReadBestMs;
  for (int i = 0; f.ReadBestMs <= 0 && i < 3; ++i) {
    TReadTimes times = TimedRead(f);
    if (times.Ok && (readMs <= 0 || times.ReadMs < readMs)) readMs = times.ReadMs;
  }
  State.counters["ratio_to_read"] = readMs > 0 ? bestMs / readMs : -1;
  State.counters["read_ms"] = readMs;
  State.counters["peak_MB"] = peak;
  State.counters["load_ms"] = bestLoadMs;
  // What the process costs before and around any read: the same program opening an empty
  // configuration. The second ratio is what the file adds to it, against the read.
  State.counters["startup_ms"] = startupMs;
  State.counters["ratio_beyond_startup_to_read"] = readMs > 0 ? (bestMs - startupMs) / readMs : -1;
}

BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_CsvFreshLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
