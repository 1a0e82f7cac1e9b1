// Building the XML document of a large configuration and writing its text, beside the floor:
// libxml2 serialising, indented, a tree of the very elements, attributes and texts the build
// made (parsed from its text before the timing); and the two XML back ends writing and reading
// the document side by side. The objects are set with --objects N.
//
// The configuration is the gateway-shaped one of big_configuration.h.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench_options.h"
#include "big_configuration.h"
#include "formats/xml_format.h"
#include "foundation/constants.h"
#include "model/port.h"
#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

struct TXmlFixture {
  std::unique_ptr<qor::TKXSetupData> Cfg;
  qor::TDravikXMLFileFormat Format;
  xmlDocPtr Floor = nullptr;
  size_t Bytes = 0;
  std::string Text;  // compact

  TXmlFixture() : Cfg(qor::bench::GatewayConfiguration(qor::bench::ObjectCount())) {
    Format.SetSetupData(Cfg.get());
    Format.BuildDocument();
    std::string text;
    Format.GetUTF8Text(text);
    Bytes = text.size();
    Floor = xmlReadMemory(text.data(), static_cast<int>(text.size()), "floor.xml", "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
    Text = std::move(text);
    Format.ClearDocument();
  }
  ~TXmlFixture() { xmlFreeDoc(Floor); }
  TXmlFixture(const TXmlFixture&) = delete;
  TXmlFixture& operator=(const TXmlFixture&) = delete;
};

TXmlFixture& Shared() {
  static TXmlFixture f;
  return f;
}

// The floor: libxml2's own indented serialisation of the root into memory.
double FloorMs(xmlDocPtr Doc) {
  const auto start = TClock::now();
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
  xmlSaveTree(save, xmlDocGetRootElement(Doc));
  xmlSaveClose(save);
  benchmark::DoNotOptimize(xmlBufferContent(buffer));
  xmlBufferFree(buffer);
  return MsSince(start);
}

void BM_XmlBuildAndWrite(benchmark::State& State) {
  TXmlFixture& f = Shared();
  if (f.Floor == nullptr) {
    State.SkipWithError("the built document did not parse");
    return;
  }
  double best = 0;
  double bestFloor = 0;
  for (auto _ : State) {
    const auto start = TClock::now();
    f.Format.BuildDocument();
    std::string text;
    f.Format.GetXMLText(text);
    const double ms = MsSince(start);
    State.SetIterationTime(ms / 1000);
    State.PauseTiming();
    benchmark::DoNotOptimize(text.data());
    f.Format.ClearDocument();
    const double floor = FloorMs(f.Floor);
    State.ResumeTiming();
    best = best == 0 ? ms : std::min(best, ms);
    bestFloor = bestFloor == 0 ? floor : std::min(bestFloor, floor);
  }
  State.counters["objects"] = qor::bench::ObjectCount();
  State.counters["text_MB"] = static_cast<double>(f.Bytes) / 1e6;
  State.counters["best_ms"] = best;
  State.counters["floor_ms"] = bestFloor;
  State.counters["ratio_to_floor"] = bestFloor > 0 ? best / bestFloor : 0;
}
BENCHMARK(BM_XmlBuildAndWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two back ends side by side on the same configuration: writing (build and indented text)
// and reading (parse and read back onto the configuration), each the best of the iterations, and
// the slower one's time over the faster one's.
struct TBackendTimes {
  double Write = 0;
  double Read = 0;
  double Parse = 0;  // the part of Read that parses the text into the DOM
};

void TimeBackend(qor::TKXSetupData& Cfg, qor::TXMLParserType Backend, TBackendTimes& Best) {
  qor::TDravikXMLFileFormat format(Backend);
  format.SetSetupData(&Cfg);
  auto start = TClock::now();
  format.BuildDocument();
  std::string text;
  format.GetXMLText(text);
  const double write = MsSince(start);
  format.ClearDocument();
  start = TClock::now();
  format.LoadFromText(text);
  const double parse = MsSince(start);
  format.ReadConfiguration();
  const double read = MsSince(start);
  format.ClearDocument();
  Best.Write = Best.Write == 0 ? write : std::min(Best.Write, write);
  Best.Read = Best.Read == 0 ? read : std::min(Best.Read, read);
  Best.Parse = Best.Parse == 0 ? parse : std::min(Best.Parse, parse);
}

double SlowerOverFaster(double A, double B) {
  return std::min(A, B) > 0 ? std::max(A, B) / std::min(A, B) : 0;
}

void BM_XmlBackends(benchmark::State& State) {
  TXmlFixture& f = Shared();
  TBackendTimes dxml;
  TBackendTimes oxml;
  // The first round warms the heap for both and is not counted.
  TBackendTimes warm;
  TimeBackend(*f.Cfg, qor::xml_msdom, warm);
  TimeBackend(*f.Cfg, qor::xml_oxml, warm);
  for (auto _ : State) {
    const auto start = TClock::now();
    TimeBackend(*f.Cfg, qor::xml_msdom, dxml);
    TimeBackend(*f.Cfg, qor::xml_oxml, oxml);
    State.SetIterationTime(MsSince(start) / 1000);
  }
  State.counters["objects"] = qor::bench::ObjectCount();
  State.counters["dxml_write_ms"] = dxml.Write;
  State.counters["oxml_write_ms"] = oxml.Write;
  State.counters["write_ratio"] = SlowerOverFaster(dxml.Write, oxml.Write);
  State.counters["dxml_read_ms"] = dxml.Read;
  State.counters["oxml_read_ms"] = oxml.Read;
  State.counters["read_ratio"] = SlowerOverFaster(dxml.Read, oxml.Read);
  State.counters["dxml_parse_ms"] = dxml.Parse;
  State.counters["oxml_parse_ms"] = oxml.Parse;
  State.counters["total_ratio"] = SlowerOverFaster(dxml.Write + dxml.Read, oxml.Write + oxml.Read);
}
BENCHMARK(BM_XmlBackends)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {

// The parse alone, the part of reading where the back ends differ most: each DOM parses the
// compact text and frees the document, alternately, so that each finds the heap the other left.
void BM_XmlParse(benchmark::State& State) {
  TXmlFixture& f = Shared();
  double libxml = 0;
  double pugi = 0;
  auto parse = [&f](const qor::TXmlDom& Dom, double& Best) {
    const auto start = TClock::now();
    auto document = Dom.ParseText(f.Text);
    const double ms = MsSince(start);
    benchmark::DoNotOptimize(document.get());
    Best = Best == 0 ? ms : std::min(Best, ms);
  };
  for (auto _ : State) {
    const auto start = TClock::now();
    parse(qor::LibXmlDom(), libxml);
    parse(qor::PugiXmlDom(), pugi);
    State.SetIterationTime(MsSince(start) / 1000);
  }
  State.counters["objects"] = qor::bench::ObjectCount();
  State.counters["libxml2_ms"] = libxml;
  State.counters["pugixml_ms"] = pugi;
  State.counters["ratio"] = SlowerOverFaster(libxml, pugi);
}
BENCHMARK(BM_XmlParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
