// The PLC synchronisation (the PLC button and the editor's exit: the active project loaded, its
// variables written anew for every object with an upward address in each POU, and saved) of a
// configuration of N and of 3N objects, beside the floor: libxml2 serialising, indented, the
// project the synchronisation made (parsed from the saved file before the timing), and writing
// those bytes to a file as the synchronisation writes its own (atomically, synced). The
// serialising alone is printed too. The project
// has one program (every program gets every variable: four of 300,000 would pass the size the
// load reads back) and holds the previous synchronisation's variables. N is --objects (100,000
// without it); the two sizes and their floors are timed in turns.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_options.h"
#include "big_configuration.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "plc/bridge/plc_editor_bridge.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

constexpr int kPrograms = 1;

std::string ProjectText() {
  std::string pous;
  for (int i = 0; i < kPrograms; ++i) {
    pous += "<pou name=\"P" + std::to_string(i) +
            "\" pouType=\"program\"><interface><localVars/></interface><body><FBD/></body></pou>";
  }
  return "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\">"
         "<fileHeader companyName=\"c\" productName=\"p\" productVersion=\"1\" "
         "creationDateTime=\"2010-07-22T09:11:41\"/><contentHeader name=\"PLC\"><coordinateInfo>"
         "<fbd><scaling x=\"0\" y=\"0\"/></fbd><ld><scaling x=\"0\" y=\"0\"/></ld>"
         "<sfc><scaling x=\"0\" y=\"0\"/></sfc></coordinateInfo></contentHeader><types>"
         "<dataTypes/><pous>" +
         pous + "</pous></types><instances><configurations/></instances></project>";
}

// One configuration and its bridge over a private folder; the active project holds the
// variables of one synchronisation before the timing.
struct TSyncSide {
  std::unique_ptr<qor::TKXSetupData> Cfg;
  std::unique_ptr<qor::TExternalPLCEditor2> Bridge;
  xmlDocPtr Floor = nullptr;
  size_t Bytes = 0;

  TSyncSide(const std::string& Folder, int Objects) : Cfg(qor::bench::BigConfiguration(Objects)) {
    std::filesystem::create_directories(Folder + "/ActivePLC");
    Bridge = std::make_unique<qor::TExternalPLCEditor2>(Folder + "/", Folder + "/", "plc-editor",
                                                        "ActivePLC/qor_plc.xml", "plc.xml");
    Bridge->SetupData = [this] { return Cfg.get(); };
    std::ofstream(Bridge->ActiveProjectFile, std::ios::binary) << ProjectText();
    Bridge->SyncActiveProject();
    Floor = xmlReadFile(Bridge->ActiveProjectFile.c_str(), nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
    if (Floor == nullptr) throw std::runtime_error("the synchronised project did not parse");
    Bytes = std::filesystem::file_size(Bridge->ActiveProjectFile);
  }
  ~TSyncSide() { xmlFreeDoc(Floor); }
  TSyncSide(const TSyncSide&) = delete;
  TSyncSide& operator=(const TSyncSide&) = delete;

  double SyncMs() {
    const auto start = TClock::now();
    Bridge->SyncActiveProject();
    return MsSince(start);
  }
  // libxml2's own indented serialisation of the project into memory, into a buffer that
  // doubles (its default grows by each piece written), then those bytes written beside the
  // project as the synchronisation writes it. SerialiseMs gets the first part alone.
  double FloorMs(double& SerialiseMs) const {
    const auto start = TClock::now();
    xmlBufferPtr buffer = xmlBufferCreateSize(Bytes + 4096);
    xmlBufferSetAllocationScheme(buffer, XML_BUFFER_ALLOC_DOUBLEIT);
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
    xmlSaveTree(save, xmlDocGetRootElement(Floor));
    xmlSaveClose(save);
    SerialiseMs = MsSince(start);
    const std::string_view text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                                static_cast<size_t>(xmlBufferLength(buffer)));
    const bool written = qor::WriteFileAtomically(Bridge->ActiveProjectFile + ".floor", text);
    xmlBufferFree(buffer);
    if (!written) throw std::runtime_error("the floor's file was not written");
    return MsSince(start);
  }
};

struct TPlcFixture {
  std::string Folder;
  std::unique_ptr<TSyncSide> Small;
  std::unique_ptr<TSyncSide> Large;

  TPlcFixture() {
    std::string pattern = qor::GetTempDir() + "qorplcbench.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Folder = pattern;
    const int objects = qor::bench::ObjectCount();
    Small = std::make_unique<TSyncSide>(Folder + "/small", objects);
    Large = std::make_unique<TSyncSide>(Folder + "/large", 3 * objects);
  }
  ~TPlcFixture() {
    Small.reset();
    Large.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  TPlcFixture(const TPlcFixture&) = delete;
  TPlcFixture& operator=(const TPlcFixture&) = delete;
};

void BM_PlcSync(benchmark::State& State) {
  TPlcFixture f;
  double small = 1e300;
  double large = 1e300;
  double smallFloor = 1e300;
  double largeFloor = 1e300;
  double smallSerialise = 1e300;
  double largeSerialise = 1e300;
  for (auto _ : State) {
    double serialise = 0;
    smallFloor = std::min(smallFloor, f.Small->FloorMs(serialise));
    smallSerialise = std::min(smallSerialise, serialise);
    small = std::min(small, f.Small->SyncMs());
    largeFloor = std::min(largeFloor, f.Large->FloorMs(serialise));
    largeSerialise = std::min(largeSerialise, serialise);
    large = std::min(large, f.Large->SyncMs());
  }
  const int objects = qor::bench::ObjectCount();
  State.counters["objects"] = objects;
  State.counters["sync_ms"] = small;
  State.counters["sync_3x_ms"] = large;
  State.counters["growth_ratio"] = large / small;
  State.counters["ratio_to_floor"] = small / smallFloor;
  State.counters["ratio_3x_to_floor"] = large / largeFloor;
  State.counters["ratio_to_serialising"] = small / smallSerialise;
  std::printf(
      "PLC sync, %d program: %d objects %.0f ms (%.1f MB; libxml2 serialising and writing %.0f "
      "ms, %.2fx; serialising alone %.0f ms, %.2fx), %d objects %.0f ms (%.1f MB; libxml2 %.0f "
      "ms, %.2fx; alone %.0f ms, %.2fx); %d / %d objects: %.2fx\n",
      kPrograms, objects, small, static_cast<double>(f.Small->Bytes) / 1e6, smallFloor,
      small / smallFloor, smallSerialise, small / smallSerialise, 3 * objects, large,
      static_cast<double>(f.Large->Bytes) / 1e6, largeFloor, large / largeFloor, largeSerialise,
      large / largeSerialise, 3 * objects, objects, large / small);
}
BENCHMARK(BM_PlcSync)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
