// The model's own read and write of a CSV file, timed by rounds in a fresh process as the floors
// are (csv_floors.cpp). A process on this kind of machine runs in one of two speeds for its whole
// life; with both sides of a ratio the best of their rounds in processes of their own, and of a
// few such processes, a ratio compares like with like whatever speed each process got.
//   csv_rounds read <file>    read_ms=... destroy_ms=... objects=...
//   csv_rounds write <file>   write_ms=... lines=...
//
// read:  ReadFromLines of the file's lines into a new model; destroying that model is timed
//        apart.
// write: WriteToLines of the model read from the file, into a new list of lines.
// A first round is not timed, so that the timed ones find a warm heap as the floors do.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "best_rounds.h"
#include "core/core_init.h"
#include "formats/csv_format.h"
#include "model/setup_data.h"

namespace {

using qor::TCSVFileFormat;
using qor::TCSVFormat;
using qor::TKXSetupData;
using qor::bench::Keep;
using qor::bench::kMinMs;
using qor::bench::kRounds;
using qor::bench::MsSince;
using TClock = std::chrono::steady_clock;

int MeasureRead(const std::string& File) {
  const std::vector<std::string> lines = qor::LoadCSVLines(File);
  double best = -1;
  double bestDestroy = -1;
  int objects = 0;
  const auto begin = TClock::now();
  for (int round = -1; round < kRounds || MsSince(begin) < kMinMs; ++round) {
    auto target = std::make_unique<TKXSetupData>();
    target->SetLimits(false);
    auto reader = std::make_unique<TCSVFormat>();
    reader->SetSetupData(target.get());
    auto start = TClock::now();
    const bool ok = reader->ReadFromLines(lines);
    const double ms = MsSince(start);
    Keep(target.get());
    if (!ok) {
      std::fprintf(stderr, "%s: not read\n", File.c_str());
      return 1;
    }
    objects = target->GetTotalObjectCount();
    reader.reset();
    start = TClock::now();
    target.reset();
    const double destroyMs = MsSince(start);
    if (round < 0) continue;
    if (best < 0 || ms < best) best = ms;
    if (bestDestroy < 0 || destroyMs < bestDestroy) bestDestroy = destroyMs;
  }
  std::printf("read_ms=%.3f destroy_ms=%.3f objects=%d\n", best, bestDestroy, objects);
  return 0;
}

int MeasureWrite(const std::string& File) {
  TKXSetupData model;
  model.SetLimits(false);
  TCSVFileFormat format;
  format.SetSetupData(&model);
  if (!format.LoadFromFile(File)) {
    std::fprintf(stderr, "%s: not read\n", File.c_str());
    return 1;
  }
  double best = -1;
  size_t count = 0;
  const auto begin = TClock::now();
  for (int round = -1; round < kRounds || MsSince(begin) < kMinMs; ++round) {
    std::vector<std::string> lines;
    const auto start = TClock::now();
    const bool ok = format.WriteToLines(lines, false, 0);
    const double ms = MsSince(start);
    Keep(lines.data());
    if (!ok) {
      std::fprintf(stderr, "%s: not written\n", File.c_str());
      return 1;
    }
    count = lines.size();
    if (round >= 0 && (best < 0 || ms < best)) best = ms;
  }  // the lines go outside the timing
  std::printf("write_ms=%.3f lines=%zu\n", best, count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "read") != 0 && std::strcmp(argv[1], "write") != 0)) {
    std::fprintf(stderr, "usage: %s read|write <csv-file>\n", argv[0]);
    return 2;
  }
  qor::InitCore();
  try {
    return std::strcmp(argv[1], "read") == 0 ? MeasureRead(argv[2]) : MeasureWrite(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
