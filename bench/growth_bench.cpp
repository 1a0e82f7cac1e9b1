// How each reader of outside input grows: a generated input of one size and of four times that
// size, both far beyond the fuzz targets' input caps, read in turns, best round of each. The
// ratio of the two processor times is printed; a reader that does linear work gives about 4, and a
// ratio above 6 is a finding to mend. The ratio of the two inputs' sizes is printed beside it, so
// that an input that does not grow by 4 shows. The inputs are made before the timing, in memory or
// in a private temporary folder that goes afterwards. A read that fails prints the reader's error
// (its kind and message) and the benchmark goes on with the next reader.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "big_configuration.h"
#include "comm/iec_channels.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master.h"
#include "comm/update_check.h"
#include "formats/archive.h"
#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "formats/point_list.h"
#include "formats/rtu_module_csv.h"
#include "formats/tarxz_format.h"
#include "formats/xml_format.h"
#include "formats/xml_hints.h"
#include "foundation/background_free.h"
#include "foundation/command_line.h"
#include "foundation/console_runner.h"
#include "foundation/device_info.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/integer_range.h"
#include "foundation/ipv4_network.h"
#include "foundation/product_conf.h"
#include "foundation/read_error.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "foundation/validators.h"
#include "generated_scd.h"
#include "iec61850/scl/scl.h"
#include "iec61850/scl_reader_common.h"
#include "iec61850/scl_reader_dxml.h"
#include "iec61850/scl_reader_oxml.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/script_text.h"
#include "model/device.h"
#include "model/formula_compiler.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/iec61850_cache.h"
#include "model/iec61850_list.h"
#include "model/objekt.h"
#include "model/save_history.h"
#include "plc/bridge/plc_editor_bridge.h"
#include "plc/tc6/tc6.h"
#include "seven_zip_maker.h"
#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"
#include "xml/xml_check.h"
#include "xml/xml_dom.h"

namespace {

// The process's processor time, so that the ratio shows the reader's work and not how busy the
// machine was; a reader's helper threads count too.
struct TClock {
  using time_point = std::chrono::duration<double, std::milli>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return time_point(static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6);
  }
};
// A ratio of the times above this is a finding.
constexpr double kGrowthLimit = 6.0;
constexpr int kRounds = 5;
// The larger input is 4 times the smaller within these bounds.
constexpr double kInputRatioLow = 3.6;
constexpr double kInputRatioHigh = 4.4;

double CpuMsSince(TClock::time_point Start) {
  return (TClock::now() - Start).count();
}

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

// One read of a prepared input, what the input is (for the line printed) and its size in bytes.
struct TRead {
  std::function<void()> Run;
  std::string Size;
  size_t Bytes = 0;
};
// Makes the input of a size (1 or 4) and returns its read.
using TPrepare = std::function<TRead(int Scale)>;

std::string_view KindName(qor::TReadErrorKind Kind) {
  using K = qor::TReadErrorKind;
  switch (Kind) {
    case K::None:
      return "None";
    case K::Unreadable:
      return "Unreadable";
    case K::TooLarge:
      return "TooLarge";
    case K::Empty:
      return "Empty";
    case K::UnknownKind:
      return "UnknownKind";
    case K::Malformed:
      return "Malformed";
    case K::NotAConfiguration:
      return "NotAConfiguration";
    case K::BadHeader:
      return "BadHeader";
    case K::MissingValue:
      return "MissingValue";
    case K::IllegalValue:
      return "IllegalValue";
    case K::OutOfRange:
      return "OutOfRange";
    case K::Cancelled:
      return "Cancelled";
  }
  return "?";
}

// A reader's refusal as one line: its kind, where, and its message.
std::string Describe(const qor::TReadError& Error) {
  std::string where;
  if (Error.Line > 0) {
    where = fmt::format(" at line {}", Error.Line);
    if (Error.Column > 0) where += fmt::format(", column {}", Error.Column);
  } else if (Error.Offset >= 0) {
    where = fmt::format(" at offset {}", Error.Offset);
  }
  return fmt::format("{}{}: {}", KindName(Error.Kind), where, Error.Message);
}

// A read that returned false: the error its reader kept, else Fallback.
[[noreturn]] void Refused(const qor::TReadErrorKeeper& Reader, std::string_view Fallback) {
  if (Reader.LastError().Failed()) throw qor::EReadError(Reader.LastError());
  throw qor::EReadError(qor::TReadErrorKind::Unreadable, std::string(Fallback));
}

// The first error message a format reports through its message event, for a read or write that
// returns false without keeping one.
struct TFirstMessage {
  std::shared_ptr<std::string> Text = std::make_shared<std::string>();
  template <class TFormat>
  void Listen(TFormat& Format) const {
    Format.SetOnMessage([text = Text](qor::TFileFormat*, int Code, const std::string& Message,
                                      const std::string&, int&) {
      if (Code == qor::cFormatMsgError && text->empty()) *text = Message;
    });
  }
  std::string Or(std::string_view Fallback) const {
    return Text->empty() ? std::string(Fallback) : std::string(Fallback) + ": " + *Text;
  }
};

void Grow(benchmark::State& State, const char* Reader, const TPrepare& Prepare) {
  // The heap keeps what a round frees for the next, so that the best round measures the reader's
  // work and not the kernel's handing out of fresh pages, whose cost on a busy machine varies.
  static const bool kept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
  }();
  (void)kept;
  TRead small;
  TRead large;
  try {
    small = Prepare(1);
    large = Prepare(4);
  } catch (const std::exception& Error) {
    const std::string line = "the inputs could not be made: " +
                             Describe(qor::ReadErrorOf(Error, qor::TReadErrorKind::Unreadable));
    std::printf("growth %-16s %s\n", Reader, line.c_str());
    State.SkipWithError(line.c_str());
    return;
  }
  const double sizeRatio =
      small.Bytes > 0 ? static_cast<double>(large.Bytes) / static_cast<double>(small.Bytes) : 0;
  double smallMs = 1e300;
  double largeMs = 1e300;
  try {
    for (auto _ : State) {
      for (int round = 0; round < kRounds; ++round) {
        auto start = TClock::now();
        small.Run();
        smallMs = std::min(smallMs, CpuMsSince(start));
        start = TClock::now();
        large.Run();
        largeMs = std::min(largeMs, CpuMsSince(start));
      }
    }
  } catch (const std::exception& Error) {
    const std::string line =
        "read failed: " + Describe(qor::ReadErrorOf(Error, qor::TReadErrorKind::Unreadable));
    std::printf("growth %-16s %s\n", Reader, line.c_str());
    State.SkipWithError(line.c_str());
    return;
  }
  const double ratio = largeMs / smallMs;
  State.counters["small_ms"] = smallMs;
  State.counters["large_ms"] = largeMs;
  State.counters["input_ratio"] = sizeRatio;
  State.counters["growth_ratio"] = ratio;
  const bool grown = sizeRatio >= kInputRatioLow && sizeRatio <= kInputRatioHigh;
  std::printf("growth %-16s %s: %.1f ms, %s: %.1f ms, input x%.2f%s, ratio %.2f%s\n", Reader,
              small.Size.c_str(), smallMs, large.Size.c_str(), largeMs, sizeRatio,
              grown ? "" : " (NOT 4x)", ratio, ratio > kGrowthLimit ? " ABOVE 6: a finding" : "");
  std::fflush(stdout);
}

std::string MB(size_t Bytes) {
  return fmt::format("{:.1f} MB", static_cast<double>(Bytes) / 1e6);
}

// ---- configuration files

constexpr int kObjects = 25000;

// The CSV lines of a configuration of kObjects * Scale objects, and their size as a file.
std::shared_ptr<std::vector<std::string>> CsvLines(int Scale, size_t& Bytes) {
  auto cfg = qor::bench::BigConfiguration(kObjects * Scale);
  qor::TCSVFormat writer;
  writer.SetSetupData(cfg.get());
  auto lines = std::make_shared<std::vector<std::string>>();
  if (!writer.WriteToLines(*lines, false, 0)) throw std::runtime_error("CSV not written");
  Bytes = 0;
  for (const std::string& line : *lines) Bytes += line.size() + 2;
  return lines;
}

void BM_GrowthCsv(benchmark::State& State) {
  Grow(State, "CSV", [](int Scale) {
    size_t bytes = 0;
    auto lines = CsvLines(Scale, bytes);
    return TRead{[lines] {
                   qor::TKXSetupData target;
                   target.SetLimits(false);
                   qor::TCSVFormat reader;
                   reader.SetSetupData(&target);
                   if (!reader.ReadFromLines(*lines)) Refused(reader, "CSV not read");
                 },
                 fmt::format("{} objects, {}", kObjects * Scale, MB(bytes)), bytes};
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
                 fmt::format("{} objects, {}", kObjects / 2 * Scale, MB(text->size())),
                 text->size()};
  });
}
BENCHMARK(BM_GrowthXml)->Unit(benchmark::kMillisecond)->Iterations(1);

// The configuration of the image and the snapshot: objects spread over the devices an image
// counts, each with a comment of its own, so that the packed texts grow with the objects too.
std::unique_ptr<qor::TKXSetupData> ImageConfiguration(int Objects) {
  auto cfg = qor::bench::WideSnapshotConfiguration(Objects);
  uint32_t state = 2463534242u;
  for (int d = 0; d < cfg->GetDevCount(); ++d) {
    qor::Device* dev = cfg->GetDev(d);
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      dev->GetObject(i)->SetComment(fmt::format("Object {} {:08x}", i, state));
    }
  }
  return cfg;
}

// The image and its compressed text part.
void BM_GrowthBin(benchmark::State& State) {
  Grow(State, "BIN", [](int Scale) {
    auto cfg = ImageConfiguration(kObjects / 2 * Scale);
    qor::TBINFormat writer;
    TFirstMessage written;
    written.Listen(writer);
    writer.SetSetupData(cfg.get());
    auto words = std::make_shared<qor::TBINFormat::TWords>();
    if (!writer.WriteImage(*words, true, 4))
      throw std::runtime_error(written.Or("image not written"));
    return TRead{[words] {
                   qor::TKXSetupData target;
                   target.GetProductSettings().SetProductCode("KXH");
                   target.SetLimits(false);
                   qor::TBINFormat reader;
                   reader.SetSetupData(&target);
                   if (!reader.ReadImage(words->data(), words->size())) {
                     Refused(reader, "image not read");
                   }
                 },
                 fmt::format("{} objects, {}", kObjects / 2 * Scale, MB(words->size() * 2)),
                 words->size() * 2};
  });
}
BENCHMARK(BM_GrowthBin)->Unit(benchmark::kMillisecond)->Iterations(1);

// A device snapshot: the archive of the configuration's texts, its image and the Linux files.
void BM_GrowthTarXz(benchmark::State& State) {
  auto folder = std::make_shared<TFolder>();
  Grow(State, "tar.xz", [folder](int Scale) {
    auto cfg = ImageConfiguration(kObjects / 2 * Scale);
    qor::TConfLoaderSaver saver;
    TFirstMessage written;
    written.Listen(saver);
    saver.SetData(cfg.get());
    const std::string archive = folder->Path + fmt::format("snapshot{}.tar.xz", Scale);
    int kind = qor::cFileKindTarXz;
    if (!saver.SaveToFile(archive, kind))
      throw std::runtime_error(written.Or("snapshot not saved"));
    const size_t bytes = std::filesystem::file_size(archive);
    return TRead{[archive] {
                   qor::TKXSetupData target;
                   target.GetProductSettings().SetProductCode("KXH");
                   target.SetLimits(false);
                   qor::TConfLoaderSaver loader;
                   loader.SetData(&target);
                   if (!loader.LoadFromFile(archive)) Refused(loader, "snapshot not read");
                 },
                 fmt::format("{} objects, {}", kObjects / 2 * Scale, MB(bytes)), bytes};
  });
}
BENCHMARK(BM_GrowthTarXz)->Unit(benchmark::kMillisecond)->Iterations(1);

// A point list as the import reads it: one line a point of one of 200 stations.
void BM_GrowthPointList(benchmark::State& State) {
  Grow(State, "point list", [](int Scale) {
    static constexpr const char* kTypes[] = {"BI_DBL", "AI", "II", "BO_D_SE"};
    auto lines = std::make_shared<std::vector<std::string>>();
    lines->emplace_back(qor::cSorvoKImportHeader);
    const int points = kObjects * Scale;
    for (int i = 1; i <= points; ++i) {
      lines->push_back(fmt::format("{},{},S{},{},,IEC,,{},Point {} of its station,0,1", i,
                                   kTypes[i % 4], i % 200 + 1, i / 200 + 1, i, i));
    }
    size_t bytes = 0;
    for (const std::string& line : *lines) bytes += line.size() + 2;
    return TRead{[lines] {
                   qor::TKXSetupData target;
                   target.GetProductSettings().SetProductCode("KXH");
                   target.SetLimits(false);
                   target.Clear();
                   qor::TCSVSorvoKFormat reader;
                   reader.SetSetupData(&target);
                   if (!reader.ImportLines(*lines)) Refused(reader, "list not read");
                 },
                 fmt::format("{} lines, {}", lines->size(), MB(bytes)), bytes};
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
    size_t bytes = 0;
    for (const std::string& line : *lines) bytes += line.size() + 2;
    return TRead{[lines] {
                   qor::TRTUModuleData target;
                   target.Selected = qor::rmkCombi;
                   target.Configure();
                   if (!qor::ReadRTUModuleLines(*lines, target, '.')) {
                     throw std::runtime_error("module file not read");
                   }
                 },
                 fmt::format("{} lines, {}", lines->size(), MB(bytes)), bytes};
  });
}
BENCHMARK(BM_GrowthRtuModule)->Unit(benchmark::kMillisecond)->Iterations(1);

// The device's Linux files, generated with many static routes and 1:1 NAT entries, and parsed
// by a configuration of their own.
void BM_GrowthLinuxFiles(benchmark::State& State) {
  Grow(State, "Linux files", [](int Scale) {
    const int entries = 4000 * Scale;
    qor::TKXSetupData source;
    source.GetProductSettings().SetProductCode("KXH");
    source.Clear();
    qor::TLinuxConf& linux = *qor::GetLinuxConf(source);
    qor::TLinuxConf_Network1& net = linux.Network();
    for (int i = 0; i < entries; ++i) {
      net.StaticRoutes.push_back(
          fmt::format("192.168.1.1=10.{}.{}.0/24", 100 + i / 250 % 150, i % 250));
      net.NAT11.push_back(fmt::format("192.168.{}.{}=203.{}.{}.{}", 2 + i / 250 % 200, i % 250 + 1,
                                      i / 62500, i / 250 % 250, i % 250 + 1));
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
                 fmt::format("{} routes and NAT entries, {}", 2 * entries, MB(bytes)), bytes};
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
                 fmt::format("{} IEDs, {}", 40 * Scale, MB(text->size())), text->size()};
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

// Files of items that the file does not multiply: empty IEDs, access points of one IED, connected
// access points and data sets of one node. Their time grows as the file does, and so must the
// description's memory and the load's peak, which are printed as multiples of the file's size.
// The worst such file the bounds accept holds each item at its bound; one IED more is refused on
// the file's markup before a tree is built, at the peak of the count.
struct TEmptyItems {
  std::uint64_t IEDs = 0;
  std::uint64_t AccessPoints = 0;
  std::uint64_t ConnectedAPs = 0;
  std::uint64_t DataSets = 0;
};

std::string GenerateEmptyItems(const TEmptyItems& Items) {
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8"?><SCL xmlns="http://www.iec.ch/61850/2003/SCL"><Header id="g"/><Communication><SubNetwork name="N">)";
  for (std::uint64_t i = 0; i < Items.ConnectedAPs; ++i) {
    out += fmt::format(R"(<ConnectedAP iedName="I{}" apName="A"/>)", i);
    out += '\n';
  }
  out +=
      R"(</SubNetwork></Communication><IED name="S"><AccessPoint name="A"><Server><LDevice inst="L"><LN0 lnClass="LLN0" inst="" lnType="T">)";
  for (std::uint64_t i = 0; i < Items.DataSets; ++i)
    out += fmt::format("<DataSet name=\"D{}\"/>\n", i);
  out += "</LN0></LDevice></Server></AccessPoint>";
  // The IED's own access point is one of them.
  for (std::uint64_t i = 1; i < Items.AccessPoints; ++i) {
    out += fmt::format("<AccessPoint name=\"P{}\"/>\n", i);
  }
  out += "</IED>";
  // The IED above is one of them.
  for (std::uint64_t i = 1; i < Items.IEDs; ++i) out += fmt::format("<IED name=\"I{}\"/>\n", i);
  out += "<DataTypeTemplates/></SCL>\n";
  return out;
}

std::string GenerateEmptyItems(std::uint64_t Items) {
  const std::uint64_t each = Items / 4;
  return GenerateEmptyItems({each, each, each, each});
}

long StatusKB(const char* Key) {
  long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t length = std::strlen(Key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, Key, length) == 0) {
        kb = std::strtol(line + length, nullptr, 10);
        break;
      }
    }
    std::fclose(f);
  }
  return kb;
}

// The description's memory (the heap it holds once the load is done) and the load's peak (the
// resident set's high-water mark over what was resident before), in bytes; the error of a
// refused load.
struct TSclMemory {
  double Description = 0;
  double Peak = 0;
  std::string Error;
};

template <class TReader>
TSclMemory SclMemory(const std::string& Text) {
  TSclMemory memory;
  qor::WaitForBackgroundFrees();
  malloc_trim(0);
  const long before = StatusKB("VmRSS:");
  // Resets the high-water mark to the present resident set.
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  auto data = std::make_unique<qor::T61850Data>();
  try {
    TReader().LoadText(Text, "growth.scd", *data);
  } catch (const std::exception& Error) {
    memory.Error = Describe(qor::ReadErrorOf(Error, qor::TReadErrorKind::Unreadable));
  }
  memory.Peak = static_cast<double>(StatusKB("VmHWM:") - before) * 1024;
  // What the heap holds with the description and without it.
  qor::WaitForBackgroundFrees();
  const size_t held = mallinfo2().uordblks;
  data.reset();
  memory.Description = static_cast<double>(held) - static_cast<double>(mallinfo2().uordblks);
  return memory;
}

// What a description of an SCL file may take at most, in multiples of its file.
constexpr double kSclMemoryMultiple = 64;

template <class TReader>
void PrintSclMemory(const char* Name, const std::string& What, const std::string& Text) {
  const TSclMemory memory = SclMemory<TReader>(Text);
  const double bytes = static_cast<double>(Text.size());
  const double multiple = memory.Description / bytes;
  if (!memory.Error.empty()) {
    std::printf("growth %-16s %s, %s: refused, peak %.1f MB (%.2fx the file): %s\n", Name,
                What.c_str(), MB(Text.size()).c_str(), memory.Peak / 1e6, memory.Peak / bytes,
                memory.Error.c_str());
    return;
  }
  std::printf("growth %-16s %s, %s: description %.1f MB (%.1fx the file%s), peak %.0f MB (%.1fx)\n",
              Name, What.c_str(), MB(Text.size()).c_str(), memory.Description / 1e6, multiple,
              multiple > kSclMemoryMultiple ? ", ABOVE the stated multiple: a finding" : "",
              memory.Peak / 1e6, memory.Peak / bytes);
}

template <class TReader>
void GrowSclEmptyItems(benchmark::State& State, const char* Name) {
  Grow(State, Name, [](int Scale) {
    auto text = std::make_shared<std::string>(
        GenerateEmptyItems(static_cast<std::uint64_t>(20000 * Scale)));
    return TRead{[text] {
                   qor::T61850Data data;
                   TReader().LoadText(*text, "growth.scd", data);
                 },
                 fmt::format("{} empty items, {}", 20000 * Scale, MB(text->size())), text->size()};
  });
  // The worst file of such items the bounds accept, the same with one IED more, and the 10 MB
  // SCD of the SCL benchmark.
  const TEmptyItems worst{qor::kSCLMaxIEDs, qor::kSCLMaxAccessPoints, qor::kSCLMaxAccessPoints,
                          qor::kSCLMaxDataSets};
  TEmptyItems over = worst;
  ++over.IEDs;
  PrintSclMemory<TReader>(Name, "items at their bounds", GenerateEmptyItems(worst));
  PrintSclMemory<TReader>(Name, "one IED beyond", GenerateEmptyItems(over));
  PrintSclMemory<TReader>(Name, "generated SCD", qor::bench::GenerateSCD(150));
  std::fflush(stdout);
}

void BM_GrowthSclEmptyItemsDxml(benchmark::State& State) {
  GrowSclEmptyItems<qor::T61850SCL_DXML>(State, "SCL items (libxml2)");
}
BENCHMARK(BM_GrowthSclEmptyItemsDxml)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthSclEmptyItemsOxml(benchmark::State& State) {
  GrowSclEmptyItems<qor::T61850SCL_OXML>(State, "SCL items (pugixml)");
}
BENCHMARK(BM_GrowthSclEmptyItemsOxml)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- PLCopen project

std::string GeneratePlcProject(int Pous) {
  std::string text =
      R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201"><fileHeader companyName="c" productName="p" productVersion="1" creationDateTime="2010-07-22T09:11:41"/><contentHeader name="PLC"><coordinateInfo><fbd><scaling x="0" y="0"/></fbd><ld><scaling x="0" y="0"/></ld><sfc><scaling x="0" y="0"/></sfc></coordinateInfo></contentHeader><types><dataTypes/><pous>)";
  for (int p = 0; p < Pous; ++p) {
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
  return text;
}

// POUs of one diagram each over as many variables: two inputs into a block whose output goes to
// an output variable. The read is the load and the conversion of every POU.
void BM_GrowthPlcProject(benchmark::State& State) {
  auto folder = std::make_shared<TFolder>();
  Grow(State, "PLCopen project", [folder](int Scale) {
    const int pous = 250 * Scale;
    std::string text = GeneratePlcProject(pous);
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
                 fmt::format("{} POUs, {}", pous, MB(shared->size())), shared->size()};
  });
}
BENCHMARK(BM_GrowthPlcProject)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the other readers of outside input: one text each

// A reader of one generated text; Make gives the text of a size (1 or 4), Read reads it and
// throws where the reader refuses it.
void GrowText(benchmark::State& State, const char* Reader,
              const std::function<std::string(int Scale)>& Make,
              const std::function<void(std::string_view Text)>& Read) {
  Grow(State, Reader, [&Make, &Read](int Scale) {
    auto text = std::make_shared<std::string>(Make(Scale));
    return TRead{[text, Read] { Read(*text); }, MB(text->size()), text->size()};
  });
}

// Lines joined by line breaks.
std::string Lines(int Count, const std::function<std::string(int Index)>& Line) {
  std::string text;
  for (int i = 0; i < Count; ++i) {
    text += Line(i);
    text += '\n';
  }
  return text;
}

constexpr int kLines = 40000;

// The CSV file's header, read alone before a file is opened: the whole file is given.
void BM_GrowthCsvInfo(benchmark::State& State) {
  Grow(State, "CSV header", [](int Scale) {
    size_t bytes = 0;
    auto lines = CsvLines(Scale, bytes);
    return TRead{[lines] {
                   qor::TKXSetupData target;
                   qor::TCSVFileFormat reader;
                   reader.SetSetupData(&target);
                   if (!reader.ReadInfoFromLines(*lines)) Refused(reader, "CSV header not read");
                 },
                 MB(bytes), bytes};
  });
}
BENCHMARK(BM_GrowthCsvInfo)->Unit(benchmark::kMillisecond)->Iterations(1);

// The formula editor's file: a configuration of formula objects only.
std::unique_ptr<qor::TKXSetupData> FormulaConfiguration(int Formulas) {
  auto cfg = std::make_unique<qor::TKXSetupData>();
  cfg->GetProductSettings().SetProductCode("KXH");
  cfg->SetLimits(false);
  cfg->Clear();
  if (Formulas > 0) cfg->InsertFormulaObjectsSilent(nullptr, -1, Formulas);
  for (int i = 0; i < Formulas; ++i) {
    qor::ObjektFrm* f = cfg->GetFormulaObject(i);
    f->SetAddressUp(100000 + i);
    f->SetFormula(fmt::format("@{}*2+@{}", i % 1000 + 1, i % 1000 + 2));
    f->SetComment(fmt::format("Formula {}", i));
  }
  return cfg;
}
void BM_GrowthCsvFormulas(benchmark::State& State) {
  Grow(State, "CSV formulas", [](int Scale) {
    auto cfg = FormulaConfiguration(kLines / 4 * Scale);
    qor::TCSVFormat writer;
    writer.SetSetupData(cfg.get());
    auto lines = std::make_shared<std::vector<std::string>>();
    if (!writer.WriteForFormulaTool(*lines)) throw std::runtime_error("formulas not written");
    size_t bytes = 0;
    for (const std::string& line : *lines) bytes += line.size() + 2;
    auto target = std::make_shared<std::unique_ptr<qor::TKXSetupData>>(FormulaConfiguration(0));
    return TRead{[lines, target] {
                   qor::TCSVFormat reader;
                   reader.SetSetupData(target->get());
                   if (!reader.ReadFormulasFromLines(*lines)) {
                     Refused(reader, "formulas not read");
                   }
                 },
                 fmt::format("{} formulas, {}", cfg->GetFrmObjCount(), MB(bytes)), bytes};
  });
}
BENCHMARK(BM_GrowthCsvFormulas)->Unit(benchmark::kMillisecond)->Iterations(1);

// The XML parse alone, with both DOMs, and the well-formedness check.
void BM_GrowthXmlParse(benchmark::State& State) {
  Grow(State, "XML parse", [](int Scale) {
    auto cfg = qor::bench::GatewayConfiguration(kObjects / 2 * Scale);
    qor::TDravikXMLFileFormat writer;
    writer.SetSetupData(cfg.get());
    writer.BuildDocument();
    auto text = std::make_shared<std::string>();
    writer.GetUTF8Text(*text);
    writer.ClearDocument();
    return TRead{[text] {
                   for (const qor::TXmlDom* dom : {&qor::LibXmlDom(), &qor::PugiXmlDom()}) {
                     dom->ParseText(*text, "growth.xml");
                   }
                   std::string message;
                   if (!qor::IsWellFormedXml(*text, message)) {
                     throw qor::EReadError(qor::TReadErrorKind::Malformed, message);
                   }
                 },
                 MB(text->size()), text->size()};
  });
}
BENCHMARK(BM_GrowthXmlParse)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthXmlHints(benchmark::State& State) {
  GrowText(
      State, "XML hints",
      [](int Scale) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hints>\n" +
               Lines(kLines / 2 * Scale,
                     [](int i) {
                       return fmt::format("<kx_f{0:06}>Field {0:06} holds.</kx_f{0:06}>", i);
                     }) +
               "</hints>\n";
      },
      [](std::string_view Text) {
        const auto hints = qor::TXMLHints::FromText(Text);
        if (!hints->Problem().empty()) {
          throw qor::EReadError(qor::TReadErrorKind::Malformed, hints->Problem());
        }
      });
}
BENCHMARK(BM_GrowthXmlHints)->Unit(benchmark::kMillisecond)->Iterations(1);

// The SCL binding: the document bound and every node's children, names and texts walked.
void WalkScl(const std::shared_ptr<qor::scl::TXMLNode>& Node, int Depth) {
  if (Depth > 300) return;
  Node->NodeName();
  const int count = Node->ChildNodeCount();
  for (int i = 0; i < count; ++i) WalkScl(Node->ChildNode(i), Depth + 1);
}

void BM_GrowthSclBinding(benchmark::State& State) {
  GrowText(
      State, "SCL binding", [](int Scale) { return GenerateSCD(40 * Scale); },
      [](std::string_view Text) {
        auto document = qor::scl::LoadXMLData(Text, "growth.scd");
        WalkScl(qor::scl::GetSCL(*document), 0);
      });
}
BENCHMARK(BM_GrowthSclBinding)->Unit(benchmark::kMillisecond)->Iterations(1);

// The description cache of a read SCL file.
void BM_GrowthSclCache(benchmark::State& State) {
  Grow(State, "SCL cache", [](int Scale) {
    qor::T61850Data data;
    qor::T61850SCL_DXML().LoadText(GenerateSCD(40 * Scale), "growth.scd", data);
    // The digest of the file the cache stands for; the read only checks its form.
    data.MD5 = "0123456789ABCDEF0123456789ABCDEF";
    auto lines = std::make_shared<std::vector<std::string>>();
    qor::T61850CSV().WriteLines(*lines, data);
    size_t bytes = 0;
    for (const std::string& line : *lines) bytes += line.size() + 2;
    return TRead{[lines] {
                   qor::T61850Data read;
                   qor::T61850CSV().ReadLines(*lines, read);
                 },
                 fmt::format("{} lines, {}", lines->size(), MB(bytes)), bytes};
  });
}
BENCHMARK(BM_GrowthSclCache)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthSclFilter(benchmark::State& State) {
  GrowText(
      State, "SCL filter",
      [](int Scale) {
        std::string text = "/scl/Station.icd->IED1-><DO>";
        for (int i = 0; i < kLines * Scale; ++i) text += fmt::format("+LD0/GGIO{}$DS{}", i, i % 7);
        return text;
      },
      [](std::string_view Text) {
        qor::T61850Filter filter;
        filter.FromText(Text);
        qor::T61850DSObjectSelection selection;
        selection.SetText(Text);
      });
}
BENCHMARK(BM_GrowthSclFilter)->Unit(benchmark::kMillisecond)->Iterations(1);

// The PLCopen project alone, as the bridge loads it before any conversion.
void BM_GrowthPlcLoad(benchmark::State& State) {
  GrowText(
      State, "PLCopen load", [](int Scale) { return GeneratePlcProject(250 * Scale); },
      [](std::string_view Text) { qor::tc6::LoadProjectFromText(Text); });
}
BENCHMARK(BM_GrowthPlcLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// The device's address lines of its network start script.
void BM_GrowthAddressLines(benchmark::State& State) {
  GrowText(
      State, "address lines",
      [](int Scale) {
        return Lines(kLines * Scale, [](int i) {
          return fmt::format("ip address add dev eth0 label eth0:{} local 10.{}.{}.1/24", i,
                             i / 250 % 250, i % 250);
        });
      },
      [](std::string_view Text) {
        qor::TLines pairs;
        for (const std::string& line : qor::SplitLines(Text)) qor::ParseIpCommand(line, pairs);
      });
}
BENCHMARK(BM_GrowthAddressLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// The device's answer to the information query.
void BM_GrowthDeviceInfo(benchmark::State& State) {
  GrowText(
      State, "device info",
      [](int Scale) {
        return "order_code=KXH-1112-R211-C0\n" +
               Lines(kLines * Scale, [](int i) { return fmt::format("key{0}=value {0}", i); });
      },
      [](std::string_view Text) {
        qor::TLinuxDeviceInfo info;
        info.LoadFromLines(qor::SplitLines(Text));
      });
}
BENCHMARK(BM_GrowthDeviceInfo)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program's settings file: its INI text and the sections the program reads from it.
std::string IniText(int Scale) {
  std::string text;
  for (int s = 0; s < kLines / 20 * Scale; ++s) {
    text += fmt::format("[Section{}]\n", s);
    for (int k = 0; k < 20; ++k) text += fmt::format("Key{}=value {} of {}\n", k, k, s);
  }
  return text + "[Options]\nTempFolder=/tmp\n";
}

void BM_GrowthIniFile(benchmark::State& State) {
  GrowText(State, "INI file", IniText, [](std::string_view Text) {
    qor::TIniFile ini;
    ini.SetText(Text);
    ini.ReadString("Options", "TempFolder", "");
  });
}
BENCHMARK(BM_GrowthIniFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthSettings(benchmark::State& State) {
  GrowText(State, "settings", IniText, [](std::string_view Text) {
    qor::TIniFile ini;
    ini.SetText(Text);
    qor::TQorCommunicationIni communication;
    communication.LoadFrom(ini);
    qor::TQorOptionsIni options;
    options.LoadFrom(ini);
    qor::TQorInternalIni internal;
    internal.LoadFrom(ini);
  });
}
BENCHMARK(BM_GrowthSettings)->Unit(benchmark::kMillisecond)->Iterations(1);

// The firmware update server's answer.
void BM_GrowthUpdateAnswer(benchmark::State& State) {
  GrowText(
      State, "update answer",
      [](int Scale) {
        return "<?xml version=\"1.0\"?>\n<updates>\n" +
               Lines(kLines / 40 * Scale,
                     [](int i) {
                       return fmt::format(
                           "<update><category>{}</category><product>P{}</product><board>B3</board>"
                           "<date>2026-01-02</date><time>10:00</time><version>3.{}</version>"
                           "<url>https://updates.example/fw/p-{}.7z</url><brief>Fixes</brief>"
                           "</update>",
                           i % 2 == 0 ? "stable" : "experimental", i % 5, i, i);
                     }) +
               "</updates>\n";
      },
      [](std::string_view Text) {
        qor::TKXUpdateCategoryList offers;
        const std::string error = qor::ParseUpdateAnswer(Text, offers);
        if (!error.empty()) throw qor::EReadError(qor::TReadErrorKind::Malformed, error);
      });
}
BENCHMARK(BM_GrowthUpdateAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);

// A firmware archive: files of the update, unpacked into a folder of their own.
void BM_GrowthSevenZip(benchmark::State& State) {
  auto folder = std::make_shared<TFolder>();
  Grow(State, "7z archive", [folder](int Scale) {
    std::vector<qor::test::T7zEntry> entries;
    for (int i = 0; i < 250 * Scale; ++i) {
      std::string content;
      for (int line = 0; line < 200; ++line) {
        content += fmt::format(
            "file {} line {}: {:08x}\n", i, line,
            (static_cast<unsigned>(i) * 7919u + static_cast<unsigned>(line)) * 2654435761u);
      }
      entries.push_back({fmt::format("fw/part{}.txt", i), AE_IFREG, std::move(content)});
    }
    const std::string archive = folder->Path + fmt::format("update{}.7z", Scale);
    qor::test::Make7z(archive, entries);
    const size_t bytes = std::filesystem::file_size(archive);
    const std::string target = folder->Path + fmt::format("unpack{}/", Scale);
    return TRead{[archive, target] {
                   std::error_code ec;
                   std::filesystem::remove_all(target, ec);
                   std::filesystem::create_directory(target);
                   qor::TReadError error;
                   if (!qor::Unpack7z(archive, target, qor::TArchiveLimits{}, error)) {
                     throw qor::EReadError(error);
                   }
                 },
                 fmt::format("{} files, {}", entries.size(), MB(bytes)), bytes};
  });
}
BENCHMARK(BM_GrowthSevenZip)->Unit(benchmark::kMillisecond)->Iterations(1);

// Texts of single values, each read as a whole: ranges, port sets, addresses, a product code,
// a time zone rule, a URI, UTF-8 text.
void BM_GrowthIntegerRange(benchmark::State& State) {
  GrowText(
      State, "integer range",
      [](int Scale) {
        std::string text;
        for (int i = 0; i < kLines * Scale; ++i) {
          text += fmt::format("{}..{},", 100000000 + 4 * i, 100000001 + 4 * i);
        }
        return text;
      },
      [](std::string_view Text) {
        qor::TIntegerRange range;
        range.SetLimits(0, INT32_MAX);
        range.SetText(Text);
      });
}
BENCHMARK(BM_GrowthIntegerRange)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthForbiddenPorts(benchmark::State& State) {
  GrowText(
      State, "forbidden ports",
      [](int Scale) {
        std::string text;
        for (int i = 0; i < kLines * Scale; ++i) text += fmt::format("{}+", i % 200 + 1);
        return text;
      },
      [](std::string_view Text) {
        qor::TIntegerRangeForbiddenPorts ports(0, 255);
        ports.SetText(Text);
      });
}
BENCHMARK(BM_GrowthForbiddenPorts)->Unit(benchmark::kMillisecond)->Iterations(1);

// A value typed with blanks around it: the blanks grow.
std::string Padded(int Scale, std::string_view Value) {
  return std::string(static_cast<size_t>(kLines) * 10 * static_cast<size_t>(Scale), ' ') +
         std::string(Value);
}

void BM_GrowthAddresses(benchmark::State& State) {
  GrowText(
      State, "addresses", [](int Scale) { return Padded(Scale, "10.0.0.1/24"); },
      [](std::string_view Text) {
        qor::TryStrToIPv4(Text);
        qor::NetmaskToPrefix(Text);
        qor::IsValidIPv4(Text);
        qor::IsValidHostName(Text);
        qor::IsValidPort(Text);
        qor::IsValidNetmask(Text);
        qor::TIPv4_Network net;
        try {
          net.SetText(Text);
        } catch (const qor::EIPv4Error&) {
          // Refused whole, as a typed value with blanks may be.
        }
      });
}
BENCHMARK(BM_GrowthAddresses)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthProductCode(benchmark::State& State) {
  GrowText(
      State, "product code", [](int Scale) { return Padded(Scale, "KXH-1112-R211-C0"); },
      [](std::string_view Text) {
        qor::TProductConfSettings settings;
        settings.SetProductCode(Text);
        std::string normalized;
        qor::NormalizeProductCode(Text, normalized);
      });
}
BENCHMARK(BM_GrowthProductCode)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthTimeZone(benchmark::State& State) {
  GrowText(
      State, "time zone rule",
      [](int Scale) {
        return "EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00" +
               std::string(static_cast<size_t>(kLines) * 10 * static_cast<size_t>(Scale), '0');
      },
      [](std::string_view Text) {
        qor::TPosixTimezoneString zone;
        zone.SetRule(Text);
        zone.GetDeviceRule();
      });
}
BENCHMARK(BM_GrowthTimeZone)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthUri(benchmark::State& State) {
  GrowText(
      State, "URI",
      [](int Scale) {
        std::string text = "dravikqor://user@host:22/path?";
        for (int i = 0; i < kLines * Scale; ++i) text += fmt::format("key{}=value{}&", i, i);
        return text + "setup-form=1";
      },
      [](std::string_view Text) {
        qor::TQor_URIScheme uri;
        uri.Parse(Text);
        uri.QueryValue("setup-form");
      });
}
BENCHMARK(BM_GrowthUri)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthUtf8ToAnsi(benchmark::State& State) {
  GrowText(
      State, "UTF-8 to ANSI",
      [](int Scale) {
        std::string text;
        for (int i = 0; i < 4 * kLines * Scale; ++i) text += "Ströme € ≠ ";
        return text;
      },
      [](std::string_view Text) {
        qor::TUtf8ToAnsiConverter converter;
        converter.Convert(Text);
        converter.Flush();
      });
}
BENCHMARK(BM_GrowthUtf8ToAnsi)->Unit(benchmark::kMillisecond)->Iterations(1);

// A formula as typed or read from a file: the compiler reads it whole and refuses one whose
// program would pass its bound, so the read is timed to its answer either way.
void BM_GrowthFormula(benchmark::State& State) {
  auto owner = std::make_shared<std::unique_ptr<qor::TKXSetupData>>(FormulaConfiguration(0));
  GrowText(
      State, "formula",
      [](int Scale) {
        std::string text = "@1";
        for (int i = 0; i < kLines * Scale; ++i) text += fmt::format("+@{}*2", i % 900 + 100);
        return text;
      },
      [owner](std::string_view Text) {
        const qor::TFormulaCompiler compiler(**owner);
        qor::TFormulaMembersList members;
        std::string message;
        int position = 0;
        compiler.CompileFormula(Text, members, message, position);
      });
}
BENCHMARK(BM_GrowthFormula)->Unit(benchmark::kMillisecond)->Iterations(1);

// A reader whose input has one fixed size: no input four times as large exists, so the line
// gives the reason in place of a ratio.
void Fixed(benchmark::State& State, const char* Reader, const char* Reason) {
  for (auto _ : State) {
  }
  std::printf("growth %-16s no ratio: %s\n", Reader, Reason);
  std::fflush(stdout);
}

// ---- the IEC link: what an outstation sends, as a stream of frames or answers

constexpr int kFrames = 20000;

// Controllers 1 and 2 of channel 1, on the IEC 104 road or the IEC 101 one.
void SetUpChannel(qor::TIecTables& Tables, bool Road104) {
  Tables.Access([Road104](qor::TIecTableData& table) {
    qor::TIecChannel& ch = table.Channels[1];
    ch.ChannelNumber = 1;
    ch.LinkType = Road104 ? qor::cIecLinkTcpClient : qor::cIecLinkSerial;
    ch.PortNo = 101;  // no port: nothing is opened
    ch.ChannelActive = 1;
    ch.ControllerCount = 2;
    for (std::size_t c : {1u, 2u}) {
      qor::TIecController& rec = ch.Controllers[c];
      rec.ControllerNumber = static_cast<uint16_t>(c);
      rec.ControllerEnabled = 1;
      rec.IecProtocol = Road104 ? qor::cIecProtocol104 : qor::cIecProtocol101;
      rec.LinkAddrLength = 1;
      rec.CommonAddrLength = 2;
      rec.ObjectAddrLength = 3;
      rec.LinkAddr = 1;
      rec.CommonAddr = static_cast<int32_t>(c);
    }
  });
}

// The ASDU head: type, 40 objects (SQ = 0), cause, [originator,] common address 1.
void AsduHead(std::vector<uint8_t>& Out, uint8_t Type, uint8_t Cause, bool Road104) {
  Out.insert(Out.end(), {Type, 40, Cause});
  if (Road104) Out.push_back(0);
  Out.insert(Out.end(), {1, 0});
}

// The IEC 104 receive path: I frames of 40 measured values each, in sequence, taken in the
// socket's pieces as far as the receive window lets the parser go.
void BM_GrowthIec104Frames(benchmark::State& State) {
  Grow(State, "IEC 104 frames", [](int Scale) {
    auto stream = std::make_shared<std::vector<uint8_t>>();
    const int frames = kFrames * Scale;
    for (int f = 0; f < frames; ++f) {
      std::vector<uint8_t> asdu;
      AsduHead(asdu, 11, 3, true);
      for (int o = 0; o < 40; ++o) {
        const int address = f % 1000 * 40 + o;
        asdu.insert(asdu.end(), {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                                 0, static_cast<uint8_t>(f), static_cast<uint8_t>(o), 0});
      }
      const auto send = static_cast<uint16_t>((f % 32768) << 1);
      stream->insert(stream->end(),
                     {0x68, static_cast<uint8_t>(asdu.size() + 4), static_cast<uint8_t>(send),
                      static_cast<uint8_t>(send >> 8), 0, 0});
      stream->insert(stream->end(), asdu.begin(), asdu.end());
    }
    return TRead{[stream, frames] {
                   qor::TIecTables tables;
                   SetUpChannel(tables, true);
                   qor::comm_IEC_acq master(tables, 1, qor::TIecLinkParams{});
                   master.StartChannel(true);
                   size_t taken = 0;
                   master.SetAsduHandler([&taken](const uint8_t*, size_t, int) { ++taken; });
                   constexpr size_t kPiece = 1460;
                   for (size_t at = 0; at < stream->size();) {
                     at += master.Session().Process104Octets(stream->data() + at,
                                                             std::min(kPiece, stream->size() - at));
                   }
                   if (taken != static_cast<size_t>(frames)) {
                     throw std::runtime_error(fmt::format("{} of {} frames taken", taken, frames));
                   }
                 },
                 fmt::format("{} frames, {}", frames, MB(stream->size())), stream->size()};
  });
}
BENCHMARK(BM_GrowthIec104Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The IEC 101 answers of a configuration read: each a variable frame through the frame check,
// its 40 parameter words stored into the receive buffer.
void BM_GrowthIecAnswers(benchmark::State& State) {
  Grow(State, "IEC answers", [](int Scale) {
    auto answers = std::make_shared<std::vector<std::vector<uint8_t>>>();
    size_t bytes = 0;
    const int count = kFrames * Scale;
    for (int a = 0; a < count; ++a) {
      // Control 8 (user data, secondary), link address 1, the ASDU.
      std::vector<uint8_t> user = {8, 1};
      AsduHead(user, 110, 20, false);
      for (int o = 0; o < 40; ++o) {
        const int word = a % 50 * 40 + o;
        user.insert(user.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 0,
                                 static_cast<uint8_t>(a), static_cast<uint8_t>(o), 0});
      }
      uint8_t sum = 0;
      for (uint8_t octet : user) sum = static_cast<uint8_t>(sum + octet);
      std::vector<uint8_t> frame = {0x68, static_cast<uint8_t>(user.size()),
                                    static_cast<uint8_t>(user.size()), 0x68};
      frame.insert(frame.end(), user.begin(), user.end());
      frame.insert(frame.end(), {sum, 0x16});
      bytes += frame.size();
      answers->push_back(std::move(frame));
    }
    return TRead{[answers] {
                   qor::TIecTables tables;
                   SetUpChannel(tables, false);
                   tables.PostReadRequest(1, 1);
                   qor::TRTUParamImage image;
                   qor::comm_IEC_acq master(tables, 1, qor::TIecLinkParams{}, image);
                   master.StartChannel(true);
                   master.State().CurrentController = 1;
                   master.TakeReadRequest();
                   for (const std::vector<uint8_t>& answer : *answers) {
                     master.Answers().LoadAnswer(answer.data(), answer.size());
                     if (!master.Answers().CheckSecondaryFrame(1)) {
                       throw std::runtime_error("an answer failed the frame check");
                     }
                   }
                   const auto received =
                       image.Access([](qor::TRTUParamImageData& d) { return d.ReceivedCount; });
                   if (received != static_cast<int>(answers->size()) * 40) {
                     throw std::runtime_error(fmt::format("{} words received", received));
                   }
                 },
                 fmt::format("{} answers, {}", answers->size(), MB(bytes)), bytes};
  });
}
BENCHMARK(BM_GrowthIecAnswers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthRtuModuleImage(benchmark::State& State) {
  Fixed(State, "RTU module image",
        "the module's words fill an image of fixed size (common words and the AI, DI, formula "
        "and DO rows); they come as IEC answers, whose growth is measured above");
}
BENCHMARK(BM_GrowthRtuModuleImage)->Unit(benchmark::kMillisecond)->Iterations(1);

// A phone number as a file gives it: a text of digits far too long, refused whole.
void BM_GrowthPhoneNumber(benchmark::State& State) {
  GrowText(
      State, "phone number",
      [](int Scale) {
        return "+" +
               std::string(static_cast<size_t>(kLines) * 10 * static_cast<size_t>(Scale), '4');
      },
      [](std::string_view Text) {
        qor::TModemSettingsData modem;
        try {
          modem.SetPhoneNumber(qor::TModemSettingsData::pnNrToCall1, Text);
        } catch (const qor::EPhoneNumberError&) {
          // Refused, as a number longer than the packed form holds is.
        }
      });
}
BENCHMARK(BM_GrowthPhoneNumber)->Unit(benchmark::kMillisecond)->Iterations(1);

// A file's save history rows, as the readers add them: ids mostly ascending, some again.
void BM_GrowthSaveHistory(benchmark::State& State) {
  Grow(State, "save history", [](int Scale) {
    const int rows = kLines * 4 * Scale;
    auto ids = std::make_shared<std::vector<int32_t>>();
    for (int i = 0; i < rows; ++i) ids->push_back(i % 7 == 6 ? i / 2 : i);
    const size_t bytes = static_cast<size_t>(rows) * sizeof(int32_t);
    return TRead{[ids] {
                   qor::TFileSaveHistoryData history;
                   history.LocalTime = [] { return std::tm{}; };
                   for (int32_t id : *ids) {
                     auto entry = std::make_unique<qor::TFileSaveHistoryDataElem>();
                     entry->Id = id;
                     entry->Time = "2020-01-01T00:00:00";
                     entry->FileKind = "csv";
                     history.AddEntry(std::move(entry));
                   }
                   if (history.Count() > qor::TFileSaveHistoryData::kCapacity) {
                     throw std::runtime_error("history above its capacity");
                   }
                 },
                 fmt::format("{} rows", rows), bytes};
  });
}
BENCHMARK(BM_GrowthSaveHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
