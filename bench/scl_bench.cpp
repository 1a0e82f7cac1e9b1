// The SCL import of a generated SCD of more than 10 MB (many IEDs with data sets, report control
// blocks, DOIs with IEC 60870-5-104 Privates, commands and set points, one DataTypeTemplates), as
// the load dialog's thread does it (the description list's ReadFile: header and MD5, then the
// read, without a cache) with either reader, beside the floor: libxml2 parsing the same file with
// the reader's options and freeing the tree. Everything runs on one processor, program and floor
// in turns, so that work on a helper thread counts as the user on a busy machine feels it. The
// file is written into a temporary folder at run time and removed.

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

#include <fmt/format.h>

#include "foundation/background_free.h"
#include "foundation/digest.h"
#include "foundation/folders.h"
#include "iec61850/scl/xml_binding.h"
#include "iec61850/scl_reader_dxml.h"
#include "iec61850/scl_reader_oxml.h"
#include "model/iec61850_list.h"
#include "xml/pugi_dom.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

constexpr int kIEDs = 150;
constexpr int kNodes = 40;

std::string Templates() {
  return R"(<DataTypeTemplates>
<LNodeType id="LLN0T" lnClass="LLN0"><DO name="Mod" type="ENC"/></LNodeType>
<LNodeType id="GGIOT" lnClass="GGIO"><DO name="Ind1" type="SPS"/><DO name="Ind2" type="SPS"/><DO name="Pos" type="DPS"/><DO name="Cnt" type="INS32"/><DO name="SPCSO1" type="SPC"/><DO name="DPCSO2" type="DPC"/><DO name="ISCSO1" type="INC"/><DO name="SetF" type="ASG"/></LNodeType>
<LNodeType id="MMXUT" lnClass="MMXU"><DO name="A" type="WYE"/></LNodeType>
<DOType id="ENC" cdc="ENC"><DA name="stVal" bType="Enum" fc="ST"/></DOType>
<DOType id="SPS" cdc="SPS"><DA name="stVal" bType="BOOLEAN" fc="ST"/><DA name="q" bType="Quality" fc="ST"/><DA name="t" bType="Timestamp" fc="ST"/></DOType>
<DOType id="DPS" cdc="DPS"><DA name="stVal" bType="Dbpos" fc="ST"/><DA name="q" bType="Quality" fc="ST"/></DOType>
<DOType id="INS32" cdc="INS"><DA name="stVal" bType="INT32" fc="ST"/></DOType>
<DOType id="SPC" cdc="SPC"><DA name="stVal" bType="BOOLEAN" fc="ST"/><DA name="SBOw" type="SpcOp" fc="CO"/><DA name="Oper" type="SpcOp" fc="CO"/></DOType>
<DOType id="DPC" cdc="DPC"><DA name="stVal" bType="Dbpos" fc="ST"/><DA name="Oper" type="SpcOp" fc="CO"/></DOType>
<DOType id="INC" cdc="INC"><DA name="Oper" type="IncOp" fc="CO"/></DOType>
<DOType id="ASG" cdc="ASG"><DA name="setMag" type="AnVal" fc="SP"/></DOType>
<DOType id="WYE" cdc="WYE"><SDO name="phsA" type="CMV"/><SDO name="phsB" type="CMV"/><SDO name="phsC" type="CMV"/></DOType>
<DOType id="CMV" cdc="CMV"><DA name="cVal" type="Vec" fc="MX"/></DOType>
<DAType id="SpcOp"><BDA name="ctlVal" bType="BOOLEAN"/><BDA name="T" bType="Timestamp"/></DAType>
<DAType id="IncOp"><BDA name="ctlVal" bType="INT32"/></DAType>
<DAType id="AnVal"><BDA name="f" bType="FLOAT32"/></DAType>
<DAType id="Vec"><BDA name="mag" type="AnVal"/></DAType>
</DataTypeTemplates>
)";
}

std::string Address(int& Ioa) {
  return fmt::format(
      R"(<Private type="IEC_60870_5_104"><IEC_60870_5_104:Address casdu="1" ioa="{}" ti="30"/></Private>)",
      ++Ioa);
}

std::string GenerateSCD() {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" xmlns:IEC_60870_5_104="http://www.iec.ch/61850-80-1/2007/SCL" version="2007">
<Header id="bench" version="1"/>
<Communication><SubNetwork name="N1" type="8-MMS">
)";
  for (int i = 0; i < kIEDs; ++i) {
    out += fmt::format(
        R"(<ConnectedAP iedName="IED{0}" apName="AP1"><Address><P type="IP">10.0.{1}.{2}</P><P type="IP-SUBNET">255.255.0.0</P></Address></ConnectedAP>)"
        "\n",
        i, i / 250, i % 250 + 1);
  }
  out += "</SubNetwork></Communication>\n";
  int ioa = 0;
  for (int i = 0; i < kIEDs; ++i) {
    out += fmt::format(
        R"(<IED name="IED{}" manufacturer="bench"><AccessPoint name="AP1"><Server><Authentication/><LDevice inst="LD0">)"
        "\n"
        R"(<LN0 lnClass="LLN0" inst="" lnType="LLN0T"><DataSet name="DS1">)",
        i);
    for (int n = 1; n <= kNodes; ++n) {
      out += fmt::format(
          R"(<FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Ind1" fc="ST"/><FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Pos" daName="stVal" fc="ST"/><FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Cnt" fc="ST"/>)"
          "\n",
          n);
    }
    out +=
        R"(<FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="A" fc="MX"/></DataSet>)"
        R"(<ReportControl name="brcb" datSet="DS1" buffered="true" confRev="1"><TrgOps dchg="true"/><OptFields seqNum="true"/><RptEnabled max="5"/></ReportControl>)"
        R"(<ReportControl name="urcb" datSet="DS1" buffered="false"/></LN0>)"
        "\n";
    for (int n = 1; n <= kNodes; ++n) {
      out += fmt::format(R"(<LN lnClass="GGIO" inst="{}" lnType="GGIOT">)", n);
      for (const char* name : {"Ind1", "Ind2", "Pos", "Cnt"}) {
        out +=
            fmt::format(R"(<DOI name="{}" desc="{} of node {}"><DAI name="stVal">{}</DAI></DOI>)",
                        name, name, n, Address(ioa));
      }
      for (const char* name : {"SPCSO1", "DPCSO2", "ISCSO1"}) {
        out += fmt::format(
            R"(<DOI name="{}" desc="command"><SDI name="Oper"><DAI name="ctlVal"/>{}</SDI><DAI name="ctlModel"><Val>direct-with-normal-security</Val></DAI></DOI>)",
            name, Address(ioa));
      }
      out += "</LN>\n";
    }
    out += R"(<LN lnClass="MMXU" inst="1" lnType="MMXUT"><DOI name="A" desc="current">)";
    for (const char* phase : {"phsA", "phsB", "phsC"}) {
      out += fmt::format(R"(<SDI name="{}">{}</SDI>)", phase, Address(ioa));
    }
    out += "</DOI></LN>\n</LDevice></Server></AccessPoint></IED>\n";
  }
  out += Templates();
  out += "</SCL>\n";
  return out;
}

struct TSclFixture {
  std::string Folder;
  std::string File;
  std::string Text;

  TSclFixture() {
    std::string pattern = qor::GetTempDir() + "qorsclbench.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Folder = pattern;
    File = Folder + "/bench.scd";
    Text = GenerateSCD();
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

// The floor: the options of the program's libxml2 parse (no network, no DTD, no entities).
double FloorMs(const std::string& File) {
  const auto start = TClock::now();
  xmlDocPtr doc = xmlReadFile(File.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                  XML_PARSE_BIG_LINES | XML_PARSE_COMPACT);
  if (!doc) throw std::runtime_error("the floor could not parse the file");
  xmlFreeDoc(doc);
  return MsSince(start);
}

// The import as the load dialog's thread runs it, until the description is in the list. What it
// leaves to free afterwards is freed before the next measure, outside the time.
double ImportMs(const std::string& File, std::uint8_t Backend, size_t& Objects) {
  qor::T61850DataList list;
  list.SetCacheFolder("");
  list.SetXmlBackend(Backend);
  const auto start = TClock::now();
  qor::T61850Data* data = list.AddRead(list.ReadFile(File, nullptr));
  const double ms = MsSince(start);
  if (data == nullptr) throw std::runtime_error("the import found no file");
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
    dxml = std::min(dxml, ImportMs(f.File, 0, objects));
    floor = std::min(floor, FloorMs(f.File));
    oxml = std::min(oxml, ImportMs(f.File, 1, objects));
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
