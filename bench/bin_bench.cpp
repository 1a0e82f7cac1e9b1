// Writing and reading the BIN device image of a configuration at the normal limits, each beside
// its floor: bzip2 packing of the same text part alone, which any writer of the image must do,
// and unpacking it, which any reader must do. The configuration has as many ports and
// devices as the image's header can count (255 ports, 254 devices; the normal limits of 256
// do not fit its byte counts), 4096 objects and 256 formulas, at setup version 4.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "big_configuration.h"
#include "formats/bin_format.h"
#include "formats/bin_image.h"
#include "foundation/constants.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace {

using qor::TBINFormat;
using qor::TKXSetupData;
using TClock = std::chrono::steady_clock;

using qor::bench::NormalLimitConfiguration;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

struct TFixture {
  std::unique_ptr<TKXSetupData> Cfg;
  TBINFormat Format;
  TBINFormat::TWords Words;
  std::string Text;
  std::string Packed;
  bool Ok = false;

  TFixture() : Cfg(NormalLimitConfiguration()) {
    Format.SetSetupData(Cfg.get());
    Ok = Format.WriteImage(Words, true, 4);
    qor::TBINImageLayout layout;
    std::string error;
    if (!Ok || !qor::BINScanImage(Words.data(), Words.size(), layout, error)) {
      Ok = false;
      return;
    }
    Packed =
        qor::BINGetBytes(Words.data() + layout.Compressed, layout.CheckWord - layout.Compressed);
    Ok = qor::BINDecompress(Packed, qor::cBINMaxTextBytes, Text);
  }
};

TFixture& Shared() {
  static TFixture f;
  return f;
}

double PackFloorMs(const std::string& Text) {
  const auto start = TClock::now();
  std::string packed = qor::BINCompress(Text);
  benchmark::DoNotOptimize(packed.data());
  return MsSince(start);
}

double UnpackFloorMs(const std::string& Packed) {
  const auto start = TClock::now();
  std::string text;
  qor::BINDecompress(Packed, qor::cBINMaxTextBytes, text);
  benchmark::DoNotOptimize(text.data());
  return MsSince(start);
}

void Counters(benchmark::State& State, const TFixture& F, double Best, double Floor) {
  State.counters["words"] = static_cast<double>(F.Words.size());
  State.counters["text_MB"] = static_cast<double>(F.Text.size()) / 1e6;
  State.counters["packed_MB"] = static_cast<double>(F.Packed.size()) / 1e6;
  State.counters["best_ms"] = Best;
  State.counters["floor_ms"] = Floor;
  State.counters["ratio_to_floor"] = Floor > 0 ? Best / Floor : 0;
}

void BM_BinWrite(benchmark::State& State) {
  TFixture& f = Shared();
  if (!f.Ok) {
    State.SkipWithError("the image could not be written and read");
    return;
  }
  double best = 0;
  double bestFloor = 0;
  for (auto _ : State) {
    TBINFormat::TWords words;
    const auto start = TClock::now();
    f.Format.WriteImage(words, true, 4);
    const double ms = MsSince(start);
    State.SetIterationTime(ms / 1000);
    State.PauseTiming();
    benchmark::DoNotOptimize(words.data());
    const double floor = PackFloorMs(f.Text);
    State.ResumeTiming();
    best = best == 0 ? ms : std::min(best, ms);
    bestFloor = bestFloor == 0 ? floor : std::min(bestFloor, floor);
  }
  Counters(State, f, best, bestFloor);
}
BENCHMARK(BM_BinWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The read beside its floor, unpacking the text part.
void BM_BinRead(benchmark::State& State) {
  TFixture& f = Shared();
  if (!f.Ok) {
    State.SkipWithError("the image could not be written and read");
    return;
  }
  double best = 0;
  double bestFloor = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto cfg = std::make_unique<TKXSetupData>();
    cfg->GetProductSettings().SetProductCode("KXH");
    cfg->Clear();
    TBINFormat format;
    format.SetSetupData(cfg.get());
    State.ResumeTiming();
    const auto start = TClock::now();
    const bool ok = format.ReadImage(f.Words.data(), f.Words.size());
    const double ms = MsSince(start);
    State.SetIterationTime(ms / 1000);
    State.PauseTiming();
    if (!ok || cfg->GetDevCount() != qor::bench::kImageDevices) {
      State.SkipWithError("the image did not read back");
    }
    cfg.reset();
    const double floor = UnpackFloorMs(f.Packed);
    State.ResumeTiming();
    best = best == 0 ? ms : std::min(best, ms);
    bestFloor = bestFloor == 0 ? floor : std::min(bestFloor, floor);
  }
  Counters(State, f, best, bestFloor);
}
BENCHMARK(BM_BinRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
