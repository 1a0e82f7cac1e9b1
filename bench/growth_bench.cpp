// How each reader of outside input grows: a generated input of one size and of four times that
// size, both far beyond the fuzz targets' input caps, read in turns, best round of each. The
// ratio of the two times is printed; a reader that does linear work gives about 4, and a ratio
// above 6 is a finding to mend. The inputs are made before the timing, in memory or in a private
// temporary folder that goes afterwards.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "best_rounds.h"
#include "big_configuration.h"
#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/point_list.h"
#include "formats/rtu_module_csv.h"
#include "formats/tarxz_format.h"
#include "formats/xml_format.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "iec61850/scl_reader_dxml.h"
#include "iec61850/scl_reader_oxml.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "plc/bridge/plc_editor_bridge.h"
#include "plc/tc6/tc6.h"

namespace {

using TClock = std::chrono::steady_clock;
using qor::bench::MsSince;
// A ratio of the times above this is a finding.
constexpr double kGrowthLimit = 6.0;
constexpr int kRounds = 5;

// A private folder for the inputs that are files, removed with the object.
struct TFolder {
  std::string Path;
  TFolder() {
    std::string pattern = qor::GetTempDir() + "qorgrowth.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Path = pattern + "/";
  }
  ~TFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
};

// One read of a prepared input, and what the input is, for the line printed.
struct TRead {
  std::function<void()> Run;
  std::string Size;
};
// Makes the input of a size (1 or 4) and returns its read.
using TPrepare = std::function<TRead(int Scale)>;

void Grow(benchmark::State& State, const char* Reader, const TPrepare& Prepare) {
  TRead small;
  TRead large;
  try {
    small = Prepare(1);
    large = Prepare(4);
  } catch (const std::exception& Error) {
    State.SkipWithError((std::string("the inputs could not be made: ") + Error.what()).c_str());
    return;
  }
  double smallMs = 1e300;
  double largeMs = 1e300;
  for (auto _ : State) {
    for (int round = 0; round < kRounds; ++round) {
      auto start = TClock::now();
      small.Run();
      smallMs = std::min(smallMs, MsSince(start));
      start = TClock::now();
      large.Run();
      largeMs = std::min(largeMs, MsSince(start));
    }
  }
  const double ratio = largeMs / smallMs;
  State.counters["small_ms"] = smallMs;
  State.counters["large_ms"] = largeMs;
  State.counters["growth_ratio"] = ratio;
  std::printf("growth %-16s %s: %.1f ms, %s: %.1f ms, ratio %.2f%s\n", Reader, small.Size.c_str(),
              smallMs, large.Size.c_str(), largeMs, ratio,
              ratio > kGrowthLimit ? " ABOVE 6: a finding" : "");
}

std::string MB(size_t Bytes) {
  return fmt::format("{:.1f} MB", static_cast<double>(Bytes) / 1e6);
}

// ---- configuration files

constexpr int kObjects = 25000;

void BM_GrowthCsv(benchmark::State& State) {
  Grow(State, "CSV", [](int Scale) {
    auto cfg = qor::bench::BigConfiguration(kObjects * Scale);
    qor::TCSVFormat writer;
    writer.SetSetupData(cfg.get());
    auto lines = std::make_shared<std::vector<std::string>>();
    if (!writer.WriteToLines(*lines, false, 0)) throw std::runtime_error("CSV not written");
    size_t bytes = 0;
    for (const std::string& line : *lines) bytes += line.size() + 2;
    return TRead{[lines] {
                   qor::TKXSetupData target;
                   target.SetLimits(false);
                   qor::TCSVFormat reader;
                   reader.SetSetupData(&target);
                   if (!reader.ReadFromLines(*lines)) throw std::runtime_error("CSV not read");
                 },
                 fmt::format("{} objects, {}", kObjects * Scale, MB(bytes))};
  });
}
BENCHMARK(BM_GrowthCsv)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthXml(benchmark::State& State) {
  Grow(State, "XML", [](int Scale) {
    auto cfg = qor::bench::GatewayConfiguration(kObjects / 2 * Scale);
    qor::TDravikXMLFileFormat writer;
    writer.SetSetupData(cfg.get());
    writer.BuildDocument();
    auto text = std::make_shared<std::string>();
    writer.GetUTF8Text(*text);
    writer.ClearDocument();
    return TRead{[text] {
                   qor::TKXSetupData target;
                   target.SetLimits(false);
                   qor::TDravikXMLFileFormat reader;
                   reader.SetSetupData(&target);
                   reader.LoadFromText(*text);
                   reader.ReadConfiguration();
                 },
                 fmt::format("{} objects, {}", kObjects / 2 * Scale, MB(text->size()))};
  });
}
BENCHMARK(BM_GrowthXml)->Unit(benchmark::kMillisecond)->Iterations(1);

// The image and its compressed text part.
void BM_GrowthBin(benchmark::State& State) {
  Grow(State, "BIN", [](int Scale) {
    auto cfg = qor::bench::SnapshotConfiguration(kObjects / 2 * Scale);
    qor::TBINFormat writer;
    writer.SetSetupData(cfg.get());
    auto words = std::make_shared<qor::TBINFormat::TWords>();
    if (!writer.WriteImage(*words, true, 4)) throw std::runtime_error("image not written");
    return TRead{[words] {
                   qor::TKXSetupData target;
                   target.GetProductSettings().SetProductCode("KXH");
                   target.SetLimits(false);
                   qor::TBINFormat reader;
                   reader.SetSetupData(&target);
                   if (!reader.ReadImage(words->data(), words->size())) {
                     throw std::runtime_error("image not read");
                   }
                 },
                 fmt::format("{} objects, {}", kObjects / 2 * Scale, MB(words->size() * 2))};
  });
}
BENCHMARK(BM_GrowthBin)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthTarXz(benchmark::State& State) {
  auto folder = std::make_shared<TFolder>();
  Grow(State, "tar.xz", [folder](int Scale) {
    auto cfg = qor::bench::SnapshotConfiguration(kObjects / 2 * Scale);
    qor::TConfLoaderSaver saver;
    saver.SetData(cfg.get());
    const std::string archive = folder->Path + fmt::format("snapshot{}.tar.xz", Scale);
    int kind = qor::cFileKindTarXz;
    if (!saver.SaveToFile(archive, kind)) throw std::runtime_error("snapshot not saved");
    return TRead{[archive] {
                   qor::TKXSetupData target;
                   target.GetProductSettings().SetProductCode("KXH");
                   target.SetLimits(false);
                   qor::TConfLoaderSaver loader;
                   loader.SetData(&target);
                   if (!loader.LoadFromFile(archive)) throw std::runtime_error("snapshot not read");
                 },
                 fmt::format("{} objects, {}", kObjects / 2 * Scale,
                             MB(std::filesystem::file_size(archive)))};
  });
}
BENCHMARK(BM_GrowthTarXz)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthPointList(benchmark::State& State) {
  Grow(State, "point list", [](int Scale) {
    auto cfg = qor::bench::BigConfiguration(kObjects * Scale);
    qor::TCSVSorvoKFormat writer;
    writer.SetSetupData(cfg.get());
    auto lines = std::make_shared<std::vector<std::string>>();
    writer.ExportLines(*lines);
    size_t bytes = 0;
    for (const std::string& line : *lines) bytes += line.size() + 2;
    return TRead{[lines] {
                   qor::TKXSetupData target;
                   target.GetProductSettings().SetProductCode("KXH");
                   target.SetLimits(false);
                   target.Clear();
                   qor::TCSVSorvoKFormat reader;
                   reader.SetSetupData(&target);
                   if (!reader.ImportLines(*lines)) throw std::runtime_error("list not read");
                 },
                 fmt::format("{} lines, {}", lines->size(), MB(bytes))};
  });
}
BENCHMARK(BM_GrowthPointList)->Unit(benchmark::kMillisecond)->Iterations(1);

// A module file grown by data rows beyond its tables' (which the read passes over), up to the
// lines a module file may have.
void BM_GrowthRtuModule(benchmark::State& State) {
  Grow(State, "RTU module file", [](int Scale) {
    qor::TRTUModuleData module;
    module.Selected = qor::rmkCombi;
    module.Configure();
    auto lines = std::make_shared<std::vector<std::string>>(qor::BuildRTUModuleLines(module));
    const std::string row = lines->back();
    const size_t wanted = qor::cRTUModuleFileMaxLines / 4 * static_cast<size_t>(Scale);
    while (lines->size() < wanted) lines->push_back(row);
    return TRead{[lines] {
                   qor::TRTUModuleData target;
                   target.Selected = qor::rmkCombi;
                   target.Configure();
                   if (!qor::ReadRTUModuleLines(*lines, target, '.')) {
                     throw std::runtime_error("module file not read");
                   }
                 },
                 fmt::format("{} lines", lines->size())};
  });
}
BENCHMARK(BM_GrowthRtuModule)->Unit(benchmark::kMillisecond)->Iterations(1);

// The device's Linux files, generated with many static routes and 1:1 NAT entries, and parsed
// by a configuration of their own.
void BM_GrowthLinuxFiles(benchmark::State& State) {
  Grow(State, "Linux files", [](int Scale) {
    const int entries = 1000 * Scale;
    qor::TKXSetupData source;
    source.GetProductSettings().SetProductCode("KXH");
    source.Clear();
    qor::TLinuxConf& linux = *qor::GetLinuxConf(source);
    qor::TLinuxConf_Network1& net = linux.Network();
    for (int i = 0; i < entries; ++i) {
      net.StaticRoutes.push_back(fmt::format("192.168.1.1=10.{}.{}.0/24", 100 + i / 250, i % 250));
      net.NAT11.push_back(
          fmt::format("192.168.{}.{}=203.0.{}.{}", 2 + i / 250, i % 250 + 1, i / 250, i % 250 + 1));
    }
    linux.GenerateAll();
    auto texts = std::make_shared<std::vector<std::string>>();
    size_t bytes = 0;
    for (qor::TLinuxConfFile* file : linux.GetFileList()->Items()) {
      texts->push_back(qor::Join(file->Lines(), "\n"));
      bytes += texts->back().size();
    }
    return TRead{[texts] {
                   qor::TKXSetupData target;
                   target.GetProductSettings().SetProductCode("KXH");
                   target.Clear();
                   qor::TLinuxConf& read = *qor::GetLinuxConf(target);
                   const std::vector<qor::TLinuxConfFile*> files = read.GetFileList()->Items();
                   for (size_t i = 0; i < files.size() && i < texts->size(); ++i) {
                     files[i]->SetText((*texts)[i]);
                   }
                   read.ParseAll();
                 },
                 fmt::format("{} routes and NAT entries, {}", 2 * entries, MB(bytes))};
  });
}
BENCHMARK(BM_GrowthLinuxFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- SCL

// IEDs of 40 nodes each: data sets of single points, counters and a measured value with SDOs,
// DOIs with IEC 60870-5-104 addresses, commands, set points and report control blocks.
std::string GenerateSCD(int IEDs) {
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8"?><SCL xmlns="http://www.iec.ch/61850/2003/SCL" xmlns:IEC_60870_5_104="urn:104"><Header id="g"/><Communication><SubNetwork name="N">)";
  for (int i = 0; i < IEDs; ++i) {
    out += fmt::format(
        R"(<ConnectedAP iedName="IED{}" apName="AP"><Address><P type="IP">10.0.{}.{}</P></Address></ConnectedAP>)",
        i, i / 250, i % 250 + 1);
  }
  out += "</SubNetwork></Communication>\n";
  int ioa = 0;
  auto address = [&ioa] {
    return fmt::format(
        R"(<Private type="IEC_60870_5_104"><IEC_60870_5_104:Address ioa="{}"/></Private>)", ++ioa);
  };
  for (int i = 0; i < IEDs; ++i) {
    out += fmt::format(
        R"(<IED name="IED{}"><AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="LLN0T"><DataSet name="DS">)",
        i);
    for (int n = 1; n <= 40; ++n) {
      out += fmt::format(
          R"(<FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Ind" fc="ST"/><FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Cnt" fc="ST"/>)",
          n);
    }
    out +=
        R"(<FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="A" fc="MX"/></DataSet><ReportControl name="rc" datSet="DS" buffered="true"><RptEnabled max="4"/></ReportControl></LN0>)";
    for (int n = 1; n <= 40; ++n) {
      out += fmt::format(R"(<LN lnClass="GGIO" inst="{}" lnType="GGIOT">)", n);
      out += fmt::format(R"(<DOI name="Ind" desc="i"><DAI name="stVal">{}</DAI></DOI>)", address());
      out += fmt::format(R"(<DOI name="Cnt" desc="c"><DAI name="stVal">{}</DAI></DOI>)", address());
      out += fmt::format(R"(<DOI name="Sw" desc="s"><SDI name="Oper">{}</SDI></DOI>)", address());
      out += "</LN>";
    }
    out += R"(<LN lnClass="MMXU" inst="1" lnType="MMXUT"><DOI name="A">)";
    for (const char* phase : {"phsA", "phsB", "phsC"}) {
      out += fmt::format(R"(<SDI name="{}">{}</SDI>)", phase, address());
    }
    out += "</DOI></LN></LDevice></Server></AccessPoint></IED>\n";
  }
  out += R"(<DataTypeTemplates>
<LNodeType id="LLN0T" lnClass="LLN0"><DO name="Mod" type="SPS"/></LNodeType>
<LNodeType id="GGIOT" lnClass="GGIO"><DO name="Ind" type="SPS"/><DO name="Cnt" type="INS"/><DO name="Sw" type="SPC"/><DO name="Set" type="ASG"/></LNodeType>
<LNodeType id="MMXUT" lnClass="MMXU"><DO name="A" type="WYE"/></LNodeType>
<DOType id="SPS" cdc="SPS"><DA name="stVal" bType="BOOLEAN" fc="ST"/></DOType>
<DOType id="INS" cdc="INS"><DA name="stVal" bType="INT32" fc="ST"/></DOType>
<DOType id="SPC" cdc="SPC"><DA name="SBOw" type="Op" fc="CO"/><DA name="Oper" type="Op" fc="CO"/></DOType>
<DOType id="ASG" cdc="ASG"><DA name="setMag" type="AnVal" fc="SP"/></DOType>
<DOType id="WYE" cdc="WYE"><SDO name="phsA" type="CMV"/><SDO name="phsB" type="CMV"/><SDO name="phsC" type="CMV"/></DOType>
<DOType id="CMV" cdc="CMV"><DA name="cVal" type="AnVal" fc="MX"/></DOType>
<DAType id="Op"><BDA name="ctlVal" bType="BOOLEAN"/></DAType>
<DAType id="AnVal"><BDA name="f" bType="FLOAT32"/></DAType>
</DataTypeTemplates></SCL>
)";
  return out;
}

template <class TReader>
void GrowScl(benchmark::State& State, const char* Name) {
  Grow(State, Name, [](int Scale) {
    auto text = std::make_shared<std::string>(GenerateSCD(40 * Scale));
    return TRead{[text] {
                   qor::T61850Data data;
                   TReader().LoadText(*text, "growth.scd", data);
                 },
                 fmt::format("{} IEDs, {}", 40 * Scale, MB(text->size()))};
  });
}

void BM_GrowthSclDxml(benchmark::State& State) {
  GrowScl<qor::T61850SCL_DXML>(State, "SCL (libxml2)");
}
BENCHMARK(BM_GrowthSclDxml)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthSclOxml(benchmark::State& State) {
  GrowScl<qor::T61850SCL_OXML>(State, "SCL (pugixml)");
}
BENCHMARK(BM_GrowthSclOxml)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- PLCopen project

// POUs of one diagram each over as many variables: two inputs into a block whose output goes to
// an output variable. The read is the load and the conversion of every POU.
void BM_GrowthPlcProject(benchmark::State& State) {
  auto folder = std::make_shared<TFolder>();
  Grow(State, "PLCopen project", [folder](int Scale) {
    const int pous = 250 * Scale;
    std::string text =
        R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201"><fileHeader companyName="c" productName="p" productVersion="1" creationDateTime="2010-07-22T09:11:41"/><contentHeader name="PLC"><coordinateInfo><fbd><scaling x="0" y="0"/></fbd><ld><scaling x="0" y="0"/></ld><sfc><scaling x="0" y="0"/></sfc></coordinateInfo></contentHeader><types><dataTypes/><pous>)";
    for (int p = 0; p < pous; ++p) {
      text += fmt::format(R"(<pou name="P{}" pouType="program"><interface><localVars>)", p);
      for (int v = 1; v <= 40; ++v) {
        text += fmt::format(
            R"(<variable name="DI_{0}" address="{0}"><type><BOOL/></type></variable>)", v);
      }
      text += fmt::format(
          R"(</localVars></interface><body><FBD>)"
          R"(<inVariable localId="1"><position x="0" y="0"/><connectionPointOut/><expression>DI_{0}</expression></inVariable>)"
          R"(<inVariable localId="2"><position x="0" y="0"/><connectionPointOut/><expression>DI_{1}</expression></inVariable>)"
          R"(<block localId="3" typeName="AND"><position x="0" y="0"/><inputVariables>)"
          R"(<variable formalParameter="IN1"><connectionPointIn><connection refLocalId="1"/></connectionPointIn></variable>)"
          R"(<variable formalParameter="IN2"><connectionPointIn><connection refLocalId="2"/></connectionPointIn></variable>)"
          R"(</inputVariables><inOutVariables/><outputVariables><variable formalParameter="OUT"><connectionPointOut/></variable></outputVariables></block>)"
          R"(<outVariable localId="4"><position x="0" y="0"/><connectionPointIn><connection refLocalId="3"/></connectionPointIn><expression>DO_{2}</expression></outVariable>)"
          R"(</FBD></body></pou>)",
          p % 40 + 1, (p + 1) % 40 + 1, 1000 + p);
    }
    text += "</pous></types><instances><configurations/></instances></project>";
    auto shared = std::make_shared<std::string>(std::move(text));
    auto bridge = std::make_shared<qor::TExternalPLCEditor2>(
        folder->Path, folder->Path, "plc-editor", "ActivePLC/qor_plc.xml", "plc.xml");
    return TRead{[shared, bridge] {
                   const qor::tc6::IXMLProject project = qor::tc6::LoadProjectFromText(*shared);
                   const qor::TXmlNode pousNode =
                       project.FindChildNode("types").FindChildNode("pous").DOMNode();
                   std::string formulas;
                   for (qor::TXmlNode pou = pousNode.FirstChild(); pou; pou = pou.NextSibling()) {
                     bridge->ConvertPOUToFormulas(
                         qor::tc6::IXMLProject_types_pous_pou(
                             qor::tc6::TXMLNode(project.OwnerDocument(), pou)),
                         formulas);
                   }
                 },
                 fmt::format("{} POUs, {}", pous, MB(shared->size()))};
  });
}
BENCHMARK(BM_GrowthPlcProject)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
