// What opening and saving leave resident, and what an XML save peaks at, each measured in a fresh
// process (bench/save_memory.cpp) so that nothing of this program's own heap is in the figures.
// The configuration is the gateway-shaped one of big_configuration.h at --objects N (300,000 for
// the goals), its snapshot form at 65,000 objects for the BIN image and the tar.xz snapshot.
//
// - BM_MemoryGivenBack: open, save in every kind, close; the resident size after the close over
//   the one before the open, for each file opened (goal 1.25); `ratio_to_goal` is the worst one
//   over 1.25. `*_anonymous_ratio` is the same without the pages of files (code and data of the
//   program and the libraries that the saves ran). `*_ratio_to_warm` divides it by the resident
//   size after the same work on a small file of the same shape instead (`*_warm_MB`), done first
//   in the same process: what the large work left beyond what any such work leaves.
// - BM_EditorGivenBack: the same where the user meets it, in a fresh editor process offscreen
//   (bench/editor_memory.cpp): the resident size after opening a file and closing it (New) over
//   the empty editor's before the open (goal 1.25), for each file; `ratio_to_goal` the worst over
//   1.25.
// - BM_MemoryPerObject: the resident size a fresh process gains by opening each file, per object
//   (goal 0.5 KiB for every file kind); `ratio_to_goal` is the worst over 0.5 KiB. `*_warm_*`
//   is the same after a first open and close of the small file of the same shape, whose
//   libraries' code is then resident already.
// - BM_XmlSavePeak: the XML save of the CSV file, written as it is built, beside the same save
//   with the whole document built and its text written from one string (the save before it
//   wrote as it went), taking turns, best of 3 each: the peak of the save beyond the opened
//   configuration over the file's size (goal 2: `ratio_to_goal` is that over 2) and the save's
//   time over the whole-document save's (goal 1).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench_options.h"

namespace {

constexpr int kSnapshotObjects = 65000;

// Runs the helper (save_memory unless another is named) and takes its "key=value" words.
std::map<std::string, double> RunHelper(const std::string& Arguments,
                                        const char* Program = QOR_SAVE_MEMORY) {
  const std::string command = std::string(Program) + " " + Arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed: " + output);
  std::map<std::string, double> values;
  std::istringstream words(output);
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals != std::string::npos)
      values[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
  }
  return values;
}

struct TMemoryFiles {
  std::string Folder;
  TMemoryFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qor-memory-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    Folder = pattern;
    RunHelper("prepare " + Folder + " " + std::to_string(qor::bench::ObjectCount()) + " " +
              std::to_string(kSnapshotObjects));
  }
  ~TMemoryFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
  TMemoryFiles(const TMemoryFiles&) = delete;
  TMemoryFiles& operator=(const TMemoryFiles&) = delete;
};

TMemoryFiles& Files() {
  static TMemoryFiles files;
  return files;
}

void BM_MemoryGivenBack(benchmark::State& State) {
  const std::string& folder = Files().Folder;
  struct Case {
    const char* Name;
    const char* Small;
    const char* File;
    const char* Kinds;
  };
  const Case cases[] = {
      {"csv", "small.csv", "big.csv", "csv xml"},
      {"bin", "small.bin", "wide.bin", "bin tarxz csv xml"},
      {"tarxz", "small.tar.xz", "wide.tar.xz", "tarxz bin csv xml"},
  };
  double worst = 0;
  for (auto _ : State) {
    for (const Case& c : cases) {
      auto values = RunHelper("cycle " + folder + "/" + c.Small + " " + folder + "/" + c.File +
                              " " + folder + " " + c.Kinds);
      const double ratio = values["after_kB"] / values["before_kB"];
      State.counters[std::string(c.Name) + "_before_MB"] = values["before_kB"] / 1024;
      State.counters[std::string(c.Name) + "_open_MB"] = values["open_kB"] / 1024;
      State.counters[std::string(c.Name) + "_after_MB"] = values["after_kB"] / 1024;
      State.counters[std::string(c.Name) + "_ratio"] = ratio;
      State.counters[std::string(c.Name) + "_warm_MB"] = values["warm_kB"] / 1024;
      State.counters[std::string(c.Name) + "_ratio_to_warm"] =
          values["after_kB"] / values["warm_kB"];
      State.counters[std::string(c.Name) + "_anonymous_ratio_to_warm"] =
          values["anonymous_after_kB"] / values["anonymous_warm_kB"];
      // The same without the pages of files: the code of the libraries the saves ran stays.
      State.counters[std::string(c.Name) + "_anonymous_ratio"] =
          values["anonymous_after_kB"] / values["anonymous_before_kB"];
      worst = std::max(worst, ratio);
    }
  }
  State.counters["objects"] = qor::bench::ObjectCount();
  State.counters["ratio_to_goal"] = worst / 1.25;
}
BENCHMARK(BM_MemoryGivenBack)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EditorGivenBack(benchmark::State& State) {
  const std::string& folder = Files().Folder;
  double worst = 0;
  for (auto _ : State) {
    for (const char* name : {"csv", "bin", "tarxz"}) {
      const std::string file = folder + (name[0] == 'c'   ? "/big.csv"
                                         : name[0] == 'b' ? "/wide.bin"
                                                          : "/wide.tar.xz");
      // The editor's settings in a folder of their own, as at a first start.
      auto values = RunHelper(
          file,
          ("XDG_CONFIG_HOME=" + folder + "/config " + std::string(QOR_EDITOR_MEMORY)).c_str());
      const double ratio = values["after_kB"] / values["before_kB"];
      State.counters[std::string(name) + "_before_MB"] = values["before_kB"] / 1024;
      State.counters[std::string(name) + "_open_MB"] = values["open_kB"] / 1024;
      State.counters[std::string(name) + "_after_MB"] = values["after_kB"] / 1024;
      State.counters[std::string(name) + "_ratio"] = ratio;
      State.counters[std::string(name) + "_KiB_per_object"] =
          (values["open_kB"] - values["before_kB"]) / values["objects"];
      worst = std::max(worst, ratio);
    }
  }
  State.counters["ratio_to_goal"] = worst / 1.25;
}
BENCHMARK(BM_EditorGivenBack)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryPerObject(benchmark::State& State) {
  const std::string& folder = Files().Folder;
  struct Case {
    const char* Name;
    const char* Small;
    const char* File;
    const char* Kind;
  };
  const Case cases[] = {
      {"csv", "small.csv", "big.csv", "csv"},
      {"bin", "small.bin", "wide.bin", "bin"},
      {"tarxz", "small.tar.xz", "wide.tar.xz", "tarxz"},
  };
  constexpr double kGoalKiB = 0.5;
  double worst = 0;
  for (auto _ : State) {
    for (const Case& c : cases) {
      // Best of three fresh processes: the kernel's huge pages come or not.
      double best = 0;
      double objects = 0;
      for (int round = 0; round < 3; ++round) {
        auto values = RunHelper("open " + folder + "/" + c.File);
        const double kib = (values["open_kB"] - values["before_kB"]) / values["objects"];
        best = round == 0 ? kib : std::min(best, kib);
        objects = values["objects"];
      }
      auto warm = RunHelper("cycle " + folder + "/" + c.Small + " " + folder + "/" + c.File + " " +
                            folder + " " + c.Kind);
      State.counters[std::string(c.Name) + "_objects"] = objects;
      State.counters[std::string(c.Name) + "_KiB_per_object"] = best;
      State.counters[std::string(c.Name) + "_warm_KiB_per_object"] =
          (warm["opened_kB"] - warm["warm_kB"]) / objects;
      worst = std::max(worst, best);
    }
  }
  State.counters["ratio_to_goal"] = worst / kGoalKiB;
}
BENCHMARK(BM_MemoryPerObject)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_XmlSavePeak(benchmark::State& State) {
  const std::string& folder = Files().Folder;
  const std::string csv = folder + "/big.csv";
  const std::string out = folder + "/save.xml";
  double streamMs = 0;
  double domMs = 0;
  double streamPeak = 0;
  double domPeak = 0;
  double fileKB = 0;
  for (auto _ : State) {
    for (int round = 0; round < qor::bench::Rounds(3); ++round) {
      for (const char* way : {"dom", "stream"}) {
        auto values = RunHelper("xml " + csv + " " + out + " " + way);
        const double ms = values["save_ms"];
        const double beyond = values["peak_kB"] - values["opened_kB"];
        fileKB = values["file_kB"];
        const bool stream = way[0] == 's';
        double& bestMs = stream ? streamMs : domMs;
        double& bestPeak = stream ? streamPeak : domPeak;
        bestMs = bestMs == 0 ? ms : std::min(bestMs, ms);
        bestPeak = bestPeak == 0 ? beyond : std::min(bestPeak, beyond);
      }
    }
  }
  State.counters["objects"] = qor::bench::ObjectCount();
  State.counters["file_MB"] = fileKB / 1024;
  State.counters["save_ms"] = streamMs;
  State.counters["whole_document_ms"] = domMs;
  State.counters["time_ratio"] = domMs > 0 ? streamMs / domMs : 0;
  State.counters["peak_beyond_MB"] = streamPeak / 1024;
  State.counters["whole_document_peak_beyond_MB"] = domPeak / 1024;
  State.counters["ratio_to_goal"] = fileKB > 0 ? streamPeak / fileKB / 2 : 0;
}
BENCHMARK(BM_XmlSavePeak)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
