// Saving the large configuration as a tar.xz device snapshot, beside the floor: xz preset 6 of
// the very tar bytes the save produced (liblzma in process), which any writer of the snapshot
// must do. The save also writes the CSV, XML and BIN texts and the Linux files into the pack
// folder; the ratio says what all of that costs on top of the compression.
//
// A snapshot carries the BIN image, whose header counts at most 255 ports and 253 devices (and
// 65,535 object records), and a save whose image cannot be written fails whole. So the large
// gateway-shaped configuration of big_configuration.h is cut to what the image can count: its
// first 255 ports and 253 devices with their objects, and all its formulas ("objects" below says
// how many remain).

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_options.h"
#include "big_configuration.h"
#include "formats/archive.h"
#include "formats/bin_format.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/constants.h"
#include "model/device.h"
#include "model/formula_object.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

std::string FileBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tar inside an xz file; empty when it cannot be decoded.
std::string XzDecode(const std::string& Packed) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, UINT64_MAX, 0) != LZMA_OK) return {};
  std::string out;
  std::vector<uint8_t> buffer(1 << 20);
  stream.next_in = reinterpret_cast<const uint8_t*>(Packed.data());
  stream.avail_in = Packed.size();
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK) {
    stream.next_out = buffer.data();
    stream.avail_out = buffer.size();
    ret = lzma_code(&stream, LZMA_FINISH);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
  }
  lzma_end(&stream);
  return ret == LZMA_STREAM_END ? out : std::string();
}

// xz preset 6 of Data as the xz program writes it (CRC64); the packed size.
size_t XzPreset6(const std::string& Data) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_easy_encoder(&stream, 6, LZMA_CHECK_CRC64) != LZMA_OK) return 0;
  std::vector<uint8_t> buffer(1 << 20);
  size_t packed = 0;
  stream.next_in = reinterpret_cast<const uint8_t*>(Data.data());
  stream.avail_in = Data.size();
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK) {
    stream.next_out = buffer.data();
    stream.avail_out = buffer.size();
    ret = lzma_code(&stream, LZMA_FINISH);
    packed += buffer.size() - stream.avail_out;
  }
  lzma_end(&stream);
  return ret == LZMA_STREAM_END ? packed : 0;
}

void BM_TarXzSave(benchmark::State& State) {
  auto cfg = qor::bench::SnapshotConfiguration(qor::bench::ObjectCount());
  int objects = cfg->GetFrmObjCount();
  cfg->Devices().ForEach([&objects](qor::Device* d) { objects += d->GetObjectCount(); });
  qor::TConfLoaderSaver saver;
  saver.SetData(cfg.get());
  std::string error;
  saver.SetOnMessage(
      [&error](qor::TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
        if (Code == qor::cFormatMsgError) error += Text;
      });
  saver.BinFormat().SetOnError([&error](qor::TBINFormat*, const std::string& Message, int&,
                                        const std::string&) { error += Message + "; "; });
  const std::string work = saver.TarXzFormat().GetWorkFolder();
  if (work.empty()) {
    State.SkipWithError("no work folder");
    return;
  }
  const std::string archive = work + "bench.tar.xz";
  double best = 0;
  double bestFloor = 0;
  std::string tar;
  size_t packed = 0;
  for (auto _ : State) {
    int kind = qor::cFileKindTarXz;
    const auto start = TClock::now();
    const bool saved = saver.SaveToFile(archive, kind);
    const double ms = MsSince(start);
    State.SetIterationTime(ms / 1000);
    State.PauseTiming();
    if (!saved) {
      State.SkipWithError(("the snapshot could not be saved: " + error).c_str());
      break;
    }
    packed = std::filesystem::file_size(archive);
    tar = XzDecode(FileBytes(archive));
    const auto floorStart = TClock::now();
    const size_t floorPacked = XzPreset6(tar);
    const double floor = MsSince(floorStart);
    benchmark::DoNotOptimize(floorPacked);
    State.ResumeTiming();
    best = best == 0 ? ms : std::min(best, ms);
    bestFloor = bestFloor == 0 ? floor : std::min(bestFloor, floor);
  }
  // Where the time goes, in one more save: the pack folder's files (the CSV, XML and BIN texts,
  // the Linux files), then the tar and its compression.
  const auto textsStart = TClock::now();
  const bool written = saver.TarXzFormat().SaveFolder();
  const double textsMs = MsSince(textsStart);
  std::string packError;
  const auto packStart = TClock::now();
  const bool packOk =
      written && qor::PackFolderToTarXz(saver.TarXzFormat().GetPackFolder(), archive, packError);
  const double packMs = MsSince(packStart);
  if (!packOk) State.SkipWithError(("the pack folder could not be packed: " + packError).c_str());
  State.counters["texts_ms"] = textsMs;
  State.counters["pack_ms"] = packMs;
  State.counters["objects"] = objects;
  State.counters["tar_MB"] = static_cast<double>(tar.size()) / 1e6;
  State.counters["xz_MB"] = static_cast<double>(packed) / 1e6;
  State.counters["best_ms"] = best;
  State.counters["floor_ms"] = bestFloor;
  State.counters["ratio_to_floor"] = bestFloor > 0 ? best / bestFloor : 0;
}
BENCHMARK(BM_TarXzSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
