// Reading and writing a large configuration in the CSV format, beside the floor of what any
// reader or writer of the same file must do: split its lines into cells, or join and write them.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formats/csv_format.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace {

using qor::TCSVFormat;
using qor::TKXSetupData;

// 256 ports, 4096 devices, 100,000 objects and 4096 formulas, with every limit lifted.
std::unique_ptr<TKXSetupData> BigConfiguration() {
  auto cfg = std::make_unique<TKXSetupData>();
  cfg->GetProductSettings().SetProductCode("KXH");
  cfg->SetLimits(false);
  cfg->Clear();
  cfg->InsertPortsSilent(nullptr, -1, 256);
  cfg->InsertDevicesSilent(nullptr, false, -1, 4096);
  int perDevice = 100000 / 4096;
  int extra = 100000 - perDevice * 4096;
  int address = 1;
  for (int d = 0; d < 4096; ++d) {
    int count = perDevice + (d < extra ? 1 : 0) - 1;  // the status object is one of them
    qor::Objekt* last = cfg->InsertObjectsSilent(d, nullptr, -1, count);
    (void)last;
    qor::Device* dev = cfg->GetDev(d);
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      qor::Objekt* o = dev->GetObject(i);
      o->SetAddressUp(address++);
      o->SetObjAddrDown(i);
      o->SetComment("Object " + std::to_string(i));
    }
  }
  cfg->InsertFormulaObjectsSilent(nullptr, -1, 4096);
  return cfg;
}

double JoinFloorMs(const std::vector<std::string>& lines, char separator);
double SplitFloorMs(const std::vector<std::string>& lines, char separator);

struct Fixture {
  std::unique_ptr<TKXSetupData> cfg = BigConfiguration();
  TCSVFormat format;
  std::vector<std::string> lines;
  // Measured once so that every benchmark can report its ratio to its floor.
  double joinFloorMs = 0;
  double splitFloorMs = 0;
  Fixture() {
    format.SetSetupData(cfg.get());
    format.WriteToLines(lines, false, 0);
    joinFloorMs = JoinFloorMs(lines, format.GetFieldSeparator());
    splitFloorMs = SplitFloorMs(lines, format.GetFieldSeparator());
    // Give back the floors' freed memory so the read's resident growth is visible.
    malloc_trim(0);
  }
};

template <typename F>
double BestOfMs(int runs, F&& f) {
  double best = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    if (i == 0 || ms < best) best = ms;
  }
  return best;
}

double JoinFloorMs(const std::vector<std::string>& lines, char separator) {
  std::vector<std::vector<std::string>> cells;
  for (const auto& line : lines) cells.push_back(qor::CSVSplitCells(line, separator));
  return BestOfMs(3, [&] {
    std::string out;
    for (const auto& row : cells) {
      out += qor::CSVJoinCells(row, separator);
      out += "\r\n";
    }
    benchmark::DoNotOptimize(out.data());
  });
}

double SplitFloorMs(const std::vector<std::string>& lines, char separator) {
  return BestOfMs(3, [&] {
    size_t n = 0;
    for (const auto& line : lines) n += qor::CSVSplitCells(line, separator).size();
    benchmark::DoNotOptimize(n);
  });
}

// Milliseconds per iteration of a finished benchmark loop, by wall clock.
double MsPerIteration(std::chrono::steady_clock::time_point start, const benchmark::State& state) {
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() > 0 ? ms / static_cast<double>(state.iterations()) : 0;
}

double ResidentMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

Fixture& Shared() {
  static Fixture f;
  return f;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CsvWrite(benchmark::State& state) {
  Fixture& f = Shared();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::vector<std::string> lines;
    f.format.WriteToLines(lines, false, 0);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["ratio_to_floor"] = MsPerIteration(start, state) / f.joinFloorMs;
  state.counters["lines"] = static_cast<double>(f.lines.size());
  state.counters["peak_MB"] = PeakMegabytes();
}

// The floor of writing: join cells that are already texts.
void BM_CsvJoinFloor(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<std::vector<std::string>> cells;
  for (const auto& line : f.lines)
    cells.push_back(qor::CSVSplitCells(line, f.format.GetFieldSeparator()));
  for (auto _ : state) {
    std::string out;
    for (const auto& row : cells) {
      out += qor::CSVJoinCells(row, f.format.GetFieldSeparator());
      out += "\r\n";
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_CsvRead(benchmark::State& state) {
  Fixture& f = Shared();
  double growth = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TKXSetupData target;
    target.SetLimits(false);
    TCSVFormat reader;
    reader.SetSetupData(&target);
    std::vector<std::string> lines = f.lines;
    double before = ResidentMegabytes();
    reader.ReadFromLines(lines);
    // Resident growth while the read model is alive (freed pages may be reused, so a lower bound).
    growth = std::max(growth, ResidentMegabytes() - before);
    benchmark::DoNotOptimize(&target);
  }
  state.counters["ratio_to_floor"] = MsPerIteration(start, state) / f.splitFloorMs;
  state.counters["read_rss_growth_MB"] = growth;
  state.counters["peak_MB"] = PeakMegabytes();
}

// The floor of reading: split every line into cells and nothing else.
void BM_CsvSplitFloor(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& line : f.lines)
      n += qor::CSVSplitCells(line, f.format.GetFieldSeparator()).size();
    benchmark::DoNotOptimize(n);
  }
}

// Peak resident size of a fresh process that only loads the file (the helper prints it), since
// this process also holds the fixture's configuration and lines.
void BM_CsvReadPeak(benchmark::State& state) {
  Fixture& f = Shared();
  std::string dir =
      std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qor-csv-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = dir + "/big.csv";
  qor::SaveCSVLines(file, f.lines);
  double peak = -1;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* helper = QOR_CSV_LOAD_PEAK;
    char* argv[] = {const_cast<char*>(helper), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, helper, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "peak_MB=%lf", &peak) != 1) {
      state.SkipWithError("the load helper failed");
      break;
    }
  }
  std::remove(file.c_str());
  rmdir(dir.c_str());
  state.counters["read_only_peak_MB"] = peak;
}

BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvJoinFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSplitFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvReadPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
