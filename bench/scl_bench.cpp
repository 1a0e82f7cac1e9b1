// The SCL import of a generated SCD of more than 10 MB (many IEDs with data sets, report control
// blocks, DOIs with IEC 60870-5-104 Privates, commands and set points, one DataTypeTemplates), as
// the load dialog's thread does it (the description list's ReadFile: header and MD5, the read and
// the cache file's write; the parsed tree's free) with either reader, beside the floor: libxml2
// parsing the same file with the reader's options and freeing the tree, on the same allocator.
// Everything runs on one processor, program and floor in turns, so that work on a helper thread
// counts as the user on a busy machine feels it. The file is written into a temporary folder at run
// time and removed.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "foundation/background_free.h"
#include "foundation/digest.h"
#include "foundation/folders.h"
#include "iec61850/scl/xml_binding.h"
#include "iec61850/scl_reader_dxml.h"
#include "iec61850/scl_reader_oxml.h"
#include "model/iec61850_list.h"
#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"

#include "generated_scd.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

constexpr int kIEDs = 150;

struct TSclFixture {
  std::string Folder;
  std::string File;
  std::string Text;

  TSclFixture() {
    std::string pattern = qor::GetTempDir() + "qorsclbench.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Folder = pattern;
    File = Folder + "/bench.scd";
    Text = qor::bench::GenerateSCD(kIEDs);
    std::ofstream(File, std::ios::binary) << Text;
  }
  ~TSclFixture() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  TSclFixture(const TSclFixture&) = delete;
  TSclFixture& operator=(const TSclFixture&) = delete;
};

TSclFixture& Shared() {
  static TSclFixture f;
  return f;
}

// The process on the one processor it runs on, for its scope.
class TOneProcessor {
 public:
  TOneProcessor() {
    sched_getaffinity(0, sizeof FBefore, &FBefore);
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu < 0 ? 0 : cpu, &one);
    FPinned = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~TOneProcessor() { sched_setaffinity(0, sizeof FBefore, &FBefore); }
  TOneProcessor(const TOneProcessor&) = delete;
  TOneProcessor& operator=(const TOneProcessor&) = delete;
  bool Pinned() const { return FPinned; }

 private:
  cpu_set_t FBefore{};
  bool FPinned = false;
};

// The floor: the options of the program's libxml2 parse (no network, no DTD, no entities), and
// the tree's free, on the allocator the program's parses run on (an arena of the libxml2 DOM).
double FloorMs(const std::string& File) {
  const auto start = TClock::now();
  qor::RunInLibXmlArena([&] {
    xmlDocPtr doc = xmlReadFile(File.c_str(), nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                    XML_PARSE_BIG_LINES | XML_PARSE_COMPACT);
    if (!doc) throw std::runtime_error("the floor could not parse the file");
    xmlFreeDoc(doc);
  });
  return MsSince(start);
}

// The import as the load dialog's thread runs it, until the description is in the list, with
// the cache file it writes before it answers and the free of the parsed tree (which runs on the
// freeing thread) inside the time, as the floor frees its tree. The description stays in the
// list (freed outside the time); the cache file goes before the next import, which would read it.
double ImportMs(const std::string& File, const std::string& CacheFolder, std::uint8_t Backend,
                size_t& Objects) {
  qor::T61850DataList list;
  std::error_code ignored;
  std::filesystem::remove_all(CacheFolder, ignored);
  std::filesystem::create_directory(CacheFolder, ignored);
  list.SetCacheFolder(CacheFolder);
  list.SetXmlBackend(Backend);
  const auto start = TClock::now();
  qor::T61850DataList::TReadResult read = list.ReadFile(File, nullptr);
  const bool cached = read.CacheWritten;
  qor::T61850Data* data = list.AddRead(std::move(read));
  qor::WaitForBackgroundFrees();
  const double ms = MsSince(start);
  if (data == nullptr) throw std::runtime_error("the import found no file");
  if (!cached) throw std::runtime_error("the import wrote no cache file");
  Objects = static_cast<size_t>(data->Objects.Count());
  list.DeleteAll();
  qor::WaitForBackgroundFrees();
  return ms;
}

// The parse alone through each of the program's DOMs, as the readers parse.
double DomMs(const std::string& File, bool Pugi) {
  const auto start = TClock::now();
  if (Pugi) {
    qor::PugiXmlDom().ParseFile(File, qor::scl::kSCLMaxFileSize);
  } else {
    qor::scl::LoadXMLDocument(File);
  }
  return MsSince(start);
}

double DigestMs(const std::string& Text) {
  const auto start = TClock::now();
  benchmark::DoNotOptimize(qor::StrMD5(Text));
  return MsSince(start);
}

// Best of the rounds for each, measured in turns in each round.
void BM_SclImport(benchmark::State& State) {
  TSclFixture& f = Shared();
  TOneProcessor one;
  double floor = 1e300;
  double dxml = 1e300;
  double oxml = 1e300;
  double digest = 1e300;
  double libxmlDom = 1e300;
  double pugiDom = 1e300;
  size_t objects = 0;
  for (auto _ : State) {
    floor = std::min(floor, FloorMs(f.File));
    dxml = std::min(dxml, ImportMs(f.File, f.Folder + "/cache", 0, objects));
    floor = std::min(floor, FloorMs(f.File));
    oxml = std::min(oxml, ImportMs(f.File, f.Folder + "/cache", 1, objects));
    digest = std::min(digest, DigestMs(f.Text));
    libxmlDom = std::min(libxmlDom, DomMs(f.File, false));
    pugiDom = std::min(pugiDom, DomMs(f.File, true));
  }
  const double mb = static_cast<double>(f.Text.size()) / 1e6;
  State.counters["MB"] = mb;
  State.counters["objects"] = static_cast<double>(objects);
  State.counters["floor_ms"] = floor;
  State.counters["dxml_ms"] = dxml;
  State.counters["oxml_ms"] = oxml;
  State.counters["dxml_ratio"] = dxml / floor;
  State.counters["oxml_ratio"] = oxml / floor;
  std::printf(
      "SCL import of %.1f MB, %zu objects, %s: floor %.0f ms, dxml %.0f ms (%.2fx), oxml %.0f ms "
      "(%.2fx); of which MD5 %.1f ms; parse alone %.0f ms (libxml2 DOM), %.0f ms (pugixml DOM)\n",
      mb, objects, one.Pinned() ? "on one processor" : "NOT on one processor", floor, dxml,
      dxml / floor, oxml, oxml / floor, digest, libxmlDom, pugiDom);
}
BENCHMARK(BM_SclImport)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
