// Reading and writing a large configuration in the CSV format, each beside its floors: what any
// reader or writer of the same file must do at least (csv_floors.cpp says what each floor is).
// The model's read and write (csv_rounds.cpp) and the floors each run in fresh processes that
// take turns, a few of each, so that none pays for this process's heap and a busy machine, or a
// slow process, weighs on both alike. The objects are set with --objects N.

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
#include "best_rounds.h"
#include "big_configuration.h"
#include "formats/csv_format.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace {

using qor::TCSVFormat;
using qor::TKXSetupData;
using qor::bench::MsSince;
using TClock = std::chrono::steady_clock;

constexpr int kFreshLoadRuns = 5;
// Processes of the model's read or write, and as many of their floors, taking turns.
constexpr int kRoundsRuns = 5;

// The saved configuration that every helper process reads.
struct TFixture {
  std::string Folder;
  std::string File;
  // A configuration without ports, devices or objects: its fresh load is the process start-up.
  std::string EmptyFile;
  char Separator = ',';
  // The best read of this run, for the fresh load's ratio; 0 until one ran.
  double ReadBestMs = 0;

  TFixture() {
    const char* tmp = std::getenv("TMPDIR");
    Folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qor-csv-bench-XXXXXX";
    if (mkdtemp(Folder.data()) == nullptr) {
      Folder.clear();
      return;
    }
    File = Folder + "/big.csv";
    Separator = Save(*qor::bench::BigConfiguration(qor::bench::ObjectCount()), File);
    TKXSetupData empty;
    empty.SetLimits(false);
    EmptyFile = Folder + "/empty.csv";
    Save(empty, EmptyFile);
  }
  ~TFixture() {
    if (!File.empty()) std::remove(File.c_str());
    if (!EmptyFile.empty()) std::remove(EmptyFile.c_str());
    if (!Folder.empty()) rmdir(Folder.c_str());
  }
  TFixture(const TFixture&) = delete;
  TFixture& operator=(const TFixture&) = delete;

 private:
  // Writes the configuration to the file; its field separator.
  static char Save(TKXSetupData& Cfg, const std::string& Name) {
    TCSVFormat format;
    format.SetSetupData(&Cfg);
    std::vector<std::string> lines;
    format.WriteToLines(lines, false, 0);
    qor::SaveCSVLines(Name, lines);
    return format.GetFieldSeparator();
  }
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
  THelperRun run = RunHelper(QOR_CSV_FLOORS, {Kind, std::string(1, F.Separator), F.File});
  Plain = Field(run.Output, std::string(Kind) + "_ms");
  Lean = Field(run.Output, std::string("lean_") + Kind + "_ms");
  if (!run.Ok || Plain <= 0 || Lean <= 0) {
    State.SkipWithError("the floors helper failed");
    return false;
  }
  return true;
}

// The model's read or write ("read", "write") of the fixture's file in fresh processes, taking
// turns with as many processes of its floors ("split", "join"): the best of each. False when a
// helper failed, with the benchmark skipped.
struct TRoundsBest {
  double Ms = -1;
  double DestroyMs = -1;
  double Count = 0;  // objects read or lines written
  double Plain = -1;
  double Lean = -1;
};

bool MeasureRounds(benchmark::State& State, const TFixture& F, const char* Kind,
                   const char* FloorKind, TRoundsBest& Best) {
  if (F.File.empty()) {
    State.SkipWithError("no temporary folder");
    return false;
  }
  auto keepLess = [](double& Into, double Value) {
    if (Value > 0 && (Into < 0 || Value < Into)) Into = Value;
  };
  for (int i = 0; i < kRoundsRuns; ++i) {
    THelperRun run = RunHelper(QOR_CSV_ROUNDS, {Kind, F.File});
    const double ms = Field(run.Output, std::string(Kind) + "_ms");
    if (!run.Ok || ms <= 0) {
      State.SkipWithError("the rounds helper failed");
      return false;
    }
    keepLess(Best.Ms, ms);
    keepLess(Best.DestroyMs, Field(run.Output, "destroy_ms"));
    Best.Count = std::max(Field(run.Output, "objects"), Field(run.Output, "lines"));
    double plain = 0;
    double lean = 0;
    if (!MeasureFloors(State, F, FloorKind, plain, lean)) return false;
    keepLess(Best.Plain, plain);
    keepLess(Best.Lean, lean);
  }
  return true;
}

// The rounds as the benchmark's one iteration, their best printed beside the floors' bests.
bool TimeBesideFloors(benchmark::State& State, const TFixture& F, const char* Kind,
                      const std::string& FloorKind, TRoundsBest& Best) {
  for (auto _ : State) {
    if (!MeasureRounds(State, F, Kind, FloorKind.c_str(), Best)) return false;
    State.SetIterationTime(Best.Ms / 1000);
  }
  State.counters["best_ms"] = Best.Ms;
  State.counters["ratio_to_" + FloorKind + "_floor"] = Best.Ms / Best.Plain;
  State.counters["ratio_to_lean_" + FloorKind + "_floor"] = Best.Ms / Best.Lean;
  State.counters[FloorKind + "_floor_ms"] = Best.Plain;
  State.counters["lean_" + FloorKind + "_floor_ms"] = Best.Lean;
  return true;
}

void BM_CsvWrite(benchmark::State& State) {
  TRoundsBest best;
  if (!TimeBesideFloors(State, Shared(), "write", "join", best)) return;
  State.counters["lines"] = best.Count;
}

void BM_CsvRead(benchmark::State& State) {
  TFixture& f = Shared();
  TRoundsBest best;
  if (!TimeBesideFloors(State, f, "read", "split", best)) return;
  f.ReadBestMs = best.Ms;
  State.counters["objects"] = best.Count;
  // Destroying the read model, best of the rounds: it should grow linearly with the objects.
  State.counters["destroy_ms"] = best.DestroyMs;
  State.counters["destroy_ns_per_object"] = best.DestroyMs * 1e6 / std::max(best.Count, 1.0);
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
  if (readMs <= 0) {
    TRoundsBest read;
    if (!MeasureRounds(State, f, "read", "split", read)) return;
    readMs = read.Ms;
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

BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CsvFreshLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
