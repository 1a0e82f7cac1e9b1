// Configurations saved as a BIN image or a tar.xz snapshot and read back, compared field by field
// with the CSV file they started from: every field a format carries comes back as it was.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../../bench/big_configuration.h"
#include "../model/document_fixtures.h"
#include "format_fixtures.h"
#include "formats/csv_format.h"
#include "formats/kept_areas.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "formats/xml_format.h"
#include "foundation/file_io.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/device_records.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "product_defaults.h"

namespace qor {
namespace {

// One data row of a CSV text: its section, its place there, and its cells by column name.
struct TRow {
  std::string Section;
  std::string Key;
  int Index = 0;  // within the section
  std::map<std::string, std::string> Cells;
  std::string Cell(const std::string& Column) const {
    const auto found = Cells.find(Column);
    return found != Cells.end() ? found->second : std::string();
  }
};

// The configuration as CSV rows with a fixed header, up to the save history.
std::vector<TRow> RowsOf(TKXSetupData& Doc) {
  const TCSVFormat::TLines lines = test::CsvLines(Doc);
  std::vector<TRow> rows;
  if (lines.empty()) return rows;
  const char separator = lines[0].empty() ? ',' : lines[0][0];
  std::string section;
  std::string marker;
  std::vector<std::string> columns;
  std::map<std::string, int> counts;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("#History")) break;
    if (line.starts_with("#")) {
      if (line.find(separator) != std::string::npos) {
        columns = SplitDelimited(line.substr(1), separator);
      } else if (line.starts_with("#next")) {
        marker = line;
      } else {
        section = line;
        marker.clear();
        columns.clear();
      }
      continue;
    }
    TRow row;
    row.Section = section;
    const std::string place = section + marker;
    row.Index = counts[place]++;
    row.Key = marker + " row " + std::to_string(row.Index);
    // Quoted cells whole: a comment's separators must not shift the columns after it.
    const std::vector<std::string> cells = CSVSplitCells(line, separator);
    for (size_t c = 0; c < cells.size(); ++c) {
      const std::string column = c < columns.size() ? columns[c] : "cell " + std::to_string(c);
      row.Cells[column] = cells[c];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A field that a format does not carry, and when.
struct TNotCarried {
  std::string_view Section;
  std::string_view Column;  // empty: every column of the section
  // Of the row and the configuration as written; none: never carried.
  std::function<bool(const TRow&, TKXSetupData&)> When;
};

bool HasXmlPart(TKXSetupData& Doc) {
  return Doc.GetProductSettings().IsSupported(1);
}
int Firmware(TKXSetupData& Doc) {
  return Doc.GetGeneralConf().GetFirmwareVersion();
}
bool PortHasDevices(TKXSetupData& Doc, int Index) {
  for (int d = 0; d < Doc.GetDevCount(); ++d) {
    if (Doc.GetDev(d)->PortIndex == Index) return true;
  }
  return false;
}
// The protocol of the port of a port row, or of the device of a device row; -1 for a row that
// stands for no port of the lists (the special ports the CSV text adds).
int PortProtocol(TKXSetupData& Doc, const TRow& Row) {
  return Row.Index < Doc.GetPrtCount() ? Doc.Ports().GetItem(Row.Index)->GetProtocol() : -1;
}
int DeviceProtocol(TKXSetupData& Doc, const TRow& Row) {
  const Port* port = Row.Index < Doc.GetDevCount() ? Doc.GetDev(Row.Index)->GetPort() : nullptr;
  return port != nullptr ? port->GetProtocol() : -1;
}

// What a BIN image leaves out of the fields of the CSV file: what neither its records nor the
// XML part that the reader reads (with products that have one) hold.
const std::vector<TNotCarried>& BINNotCarried() {
  static const std::vector<TNotCarried> list = {
      // A BIN file is written at setup version 3; a Linux product reads back at 4.
      {"#General Configuration", "SetupVer", {}},
      // The address words are written only for an image read from a device that had them.
      {"#General Configuration", "Interface IpAddress", {}},
      {"#General Configuration", "NetMaskBitCount", {}},
      {"#General Configuration", "EthernetPort", {}},
      {"#General Configuration", "GW IpAddress",
       [](const TRow&, TKXSetupData& Doc) { return Doc.GetModelGeneration() != 6; }},
      // Not in the port record: from the XML part, and only a port without devices whose
      // element has it.
      {"#Port Configuration", "TimeSync",
       [](const TRow& Row, TKXSetupData& Doc) {
         const int protocol = PortProtocol(Doc, Row);
         return !HasXmlPart(Doc) || PortHasDevices(Doc, Row.Index) || protocol == prSms ||
                protocol == prNone;
       }},
      {"#Port Configuration", "PortLinkAddrLen",
       [](const TRow&, TKXSetupData& Doc) { return !HasXmlPart(Doc); }},
      {"#Port Configuration", "COTLen",
       [](const TRow&, TKXSetupData& Doc) { return !HasXmlPart(Doc); }},
      // The older port record has no bit for it.
      {"#Port Configuration", "resetEventHours (KXF)",
       [](const TRow&, TKXSetupData& Doc) { return Doc.GetModelGeneration() != 6; }},
      // Not in the device record: from the XML part, where the device's element has them.
      {"#Device Configuration", "GI Forwarding",
       [](const TRow&, TKXSetupData& Doc) { return !HasXmlPart(Doc); }},
      {"#Device Configuration", "LINKAddrLen",
       [](const TRow& Row, TKXSetupData& Doc) {
         return !HasXmlPart(Doc) || DeviceProtocol(Doc, Row) != prIec60870Down;
       }},
      {"#Device Configuration", "COTLen",
       [](const TRow& Row, TKXSetupData& Doc) {
         return !HasXmlPart(Doc) || DeviceProtocol(Doc, Row) != prIec60870Down;
       }},
      // The device record holds the two switches; the interval is in the device's element only
      // while periodic time sync is on.
      {"#Device Configuration", "timeSyncInterval",
       [](const TRow& Row, TKXSetupData& Doc) {
         const int protocol = DeviceProtocol(Doc, Row);
         return !HasXmlPart(Doc) || Row.Cell("timeSync") != "'0" ||
                (protocol != prIec60870Down && protocol != prModbusDown && protocol != prSorvoDown);
       }},
      // The TCP data block comes with firmware 1000 and up.
      {"#Port TCP/IP Configuration", "",
       [](const TRow&, TKXSetupData& Doc) { return Firmware(Doc) < 1000; }},
      // Three QJ modules (older firmware, or the button panel in the fourth slot) leave out the
      // fourth module's objects.
      {"#DI Filter Buttons", "",
       [](const TRow&, TKXSetupData& Doc) {
         return Firmware(Doc) <= 316 || Doc.ReservedBytes[3] != 0;
       }},
      // The QJN's device fixes the down addresses of its I/O objects.
      {"#QJ Analog Filters", "AI/AO no.",
       [](const TRow&, TKXSetupData& Doc) { return Doc.GetProductType() == 3; }},
      // Formula objects of products other than the KXD are written with module 1.
      {"#Formula Object Configuration", "Mod",
       [](const TRow&, TKXSetupData& Doc) { return Doc.GetProductType() != 0; }},
  };
  return list;
}

// What a tar.xz snapshot leaves out of the CSV file inside it.
const std::vector<TNotCarried>& TarXzNotCarried() {
  static const std::vector<TNotCarried> list = {
      // Its BIN image is made first, with the formula objects' module set as above.
      {"#Formula Object Configuration", "Mod",
       [](const TRow&, TKXSetupData& Doc) { return Doc.GetProductType() != 0; }},
  };
  return list;
}

bool Skipped(const std::vector<TNotCarried>& List, const TRow& Row, const std::string& Column,
             TKXSetupData& Doc) {
  for (const TNotCarried& n : List) {
    if (n.Section == Row.Section && (n.Column.empty() || n.Column == Column) &&
        (!n.When || n.When(Row, Doc)))
      return true;
  }
  return false;
}

// Every difference of Read from Written, one line a column of a section: how many rows differ
// and the first of them.
std::string Differences(const std::vector<TRow>& Written, const std::vector<TRow>& Read,
                        const std::vector<TNotCarried>& NotCarried, TKXSetupData& Doc) {
  std::map<std::string, const TRow*> read;
  for (const TRow& r : Read) read[r.Section + r.Key] = &r;
  struct TSeen {
    int Count = 0;
    std::string First;
  };
  std::map<std::string, TSeen> seen;
  auto note = [&seen](const std::string& What, const std::string& Example) {
    TSeen& s = seen[What];
    if (s.Count++ == 0) s.First = Example;
  };
  for (const TRow& w : Written) {
    const auto found = read.find(w.Section + w.Key);
    if (found == read.end()) {
      note(w.Section + ": rows missing", w.Key);
      continue;
    }
    for (const auto& [column, value] : w.Cells) {
      if (Skipped(NotCarried, w, column, Doc)) continue;
      const std::string got = found->second->Cell(column);
      if (got != value) note(w.Section + " " + column, w.Key + ": " + value + " became " + got);
    }
    read.erase(found);
  }
  for (const auto& [key, row] : read) note(row->Section + ": rows added", row->Key);
  std::string out;
  for (const auto& [what, s] : seen) {
    out += what + " (" + std::to_string(s.Count) + " rows, first" + s.First + ")\n";
  }
  return out;
}

class RoundTripTest : public test::TFormatFolderTest {
 protected:
  // Doc saved as Name (its kind by the extension), opened again into a new document.
  std::unique_ptr<TKXSetupData> Reopened(TKXSetupData& Doc, const std::string& Name) {
    const std::string code = Doc.GetProductSettings().GetProductCode();
    TConfLoaderSaver saver;
    Bind(saver, Doc);
    int kind = 0;
    EXPECT_TRUE(saver.SaveToFile(Path(Name), kind)) << Name;
    auto read = test::MakeDoc(code);
    read->SetLimits(Doc.IsLimited());
    TConfLoaderSaver loader;
    Bind(loader, *read);
    EXPECT_TRUE(loader.OpenFile(Path(Name), code)) << Name;
    return read;
  }

  // Source written as CSV and read back, then given a PLC project as the editor gives it before
  // a save, then through Format: what that read gives, beside what the CSV file held.
  void ExpectCarried(TKXSetupData& Source, const std::string& Extension,
                     const std::vector<TNotCarried>& NotCarried) {
    Errors.clear();
    auto fromCsv = Reopened(Source, "first.csv");
    const std::vector<TRow> written = RowsOf(*fromCsv);
    fromCsv->PlcProject() = kPlcProject;
    auto read = Reopened(*fromCsv, "second" + Extension);
    EXPECT_EQ(Differences(written, RowsOf(*read), NotCarried, *fromCsv), "");
    EXPECT_EQ(TextOfLines(read->PlcProject()), TextOfLines(kPlcProject)) << "the PLC project";
    EXPECT_EQ(::testing::PrintToString(Errors), "{}");
  }

  // A project of one POU, as lines.
  const std::vector<std::string> kPlcProject = {
      R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201">)",
      R"(<types><dataTypes/><pous><pou name="P1" pouType="program"><body><FBD>)",
      R"(<inVariable localId="1"><expression>DI_1</expression></inVariable>)",
      R"(</FBD></body></pou></pous></types>)",
      R"(</project>)",
  };
};

using test::ProductDefaults;

// clang-format off
const std::string_view kProducts[] = {
    "KXD", "KXD/QJ", "KXF", "KXF-1111-R211-C0", "KXH", "KXH-1112-R211-C0", "QJN", "QJW",
    "KXQ", "KXS", "KXP", "KXP-C1-D", "KXJ-A-B",
};
// clang-format on

// Which formats keep the PLC project a configuration carries: its own file in a snapshot, the
// text part of a BIN image; a CSV file has no place for it.
TEST_F(RoundTripTest, ThePLCProjectTravelsInTheFormatsThatHaveAPlaceForIt) {
  struct Case {
    const char* Extension;
    bool Kept;
  };
  const Case cases[] = {{".tar.xz", true}, {".bin", true}, {".csv", false}};
  for (std::string_view code : {"KXH-1112-R211-C0", "KXD"}) {
    auto doc = ProductDefaults(code);
    doc->PlcProject() = kPlcProject;
    for (const Case& c : cases) {
      if (code == "KXD" && std::string_view(c.Extension) == ".tar.xz") continue;
      SCOPED_TRACE(std::string(code) + c.Extension);
      auto read = Reopened(*doc, std::string("plc") + c.Extension);
      EXPECT_EQ(TextOfLines(read->PlcProject()), c.Kept ? TextOfLines(kPlcProject) : "");
    }
  }
}

// A report control block's reference and data set travel in every format; its four options, its
// integrity period and the list's "Create first dataset" only where the XML part goes with it,
// and a CSV file says what it leaves out.
TEST_F(RoundTripTest, ReportControlOptionsTravelWithTheXmlPart) {
  auto doc = ProductDefaults("KXH-1112-R211-C0");
  test::AddPort(*doc, prIec61850Down, "61850");
  Device* dev = test::AddDevice(*doc, doc->GetPrtCount() - 1, "IED");
  T61850RCList& list = dev->ReportControls();
  list.CreateFirstDataset = 1;
  T61850RCItem* item = list.AddItem();
  item->RptID = "IED1LD0/LLN0$BR$brcb01";
  item->datSetPath = "IED1LD0/LLN0$DS1";
  item->DataChange = 0;
  item->QualityChange = 0;
  item->DataUpdate = 0;
  item->GI = 0;
  item->IntegrityPeriod = 1500;
  const int device = doc->GetDevCount();
  EXPECT_EQ(LeftOutValues(*doc, cFileKindCSV, {}),
            std::vector<std::string>{"the report control options (trigger options, integrity "
                                     "period, \"Create first dataset\") of device " +
                                     std::to_string(device)});
  struct Case {
    const char* Extension;
    bool OptionsKept;
  };
  const Case cases[] = {{".csv", false}, {".tar.xz", true}, {".bin", true}};
  const T61850RCItem defaults;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extension);
    auto read = Reopened(*doc, std::string("rc") + c.Extension);
    const T61850RCList& back = read->GetDev(device - 1)->ReportControls();
    ASSERT_EQ(back.Count(), 1);
    const T61850RCItem& got = *back.GetItem(0);
    EXPECT_EQ(got.RptID, item->RptID);
    EXPECT_EQ(got.datSetPath, item->datSetPath);
    const T61850RCItem& expected = c.OptionsKept ? *item : defaults;
    EXPECT_EQ(std::vector<int>({got.DataChange, got.QualityChange, got.DataUpdate, got.GI,
                                got.IntegrityPeriod, back.CreateFirstDataset}),
              std::vector<int>({expected.DataChange, expected.QualityChange, expected.DataUpdate,
                                expected.GI, expected.IntegrityPeriod, c.OptionsKept ? 1 : 0}));
  }
  // At their defaults the options lose nothing in a CSV file.
  *item = T61850RCItem{item->datSetPath, item->RptID};
  list.CreateFirstDataset = 0;
  EXPECT_TRUE(LeftOutValues(*doc, cFileKindCSV, {}).empty());
}

TEST_F(RoundTripTest, EveryProductsDefaultsKeepWhatEachFormatCarries) {
  for (std::string_view code : kProducts) {
    SCOPED_TRACE(code);
    auto doc = ProductDefaults(code);
    ExpectCarried(*doc, ".bin", BINNotCarried());
    ExpectCarried(*doc, ".tar.xz", TarXzNotCarried());
  }
}

TEST_F(RoundTripTest, GeneratedLargeConfigurationsKeepWhatEachFormatCarries) {
  {
    SCOPED_TRACE("the BIN benchmark's configuration");
    auto doc = bench::NormalLimitConfiguration();
    ExpectCarried(*doc, ".bin", BINNotCarried());
  }
  {
    SCOPED_TRACE("the snapshot benchmark's configuration");
    auto doc = bench::SnapshotConfiguration(10000);
    ExpectCarried(*doc, ".tar.xz", TarXzNotCarried());
  }
}

// Its setup.xml alone (some 35 MB) is more than twice the most a device file may hold.
TEST_F(RoundTripTest, ASnapshotOfSixtyThousandObjectsReadsBack) {
  auto doc = bench::WideSnapshotConfiguration(60000);
  ASSERT_EQ(doc->GetTotalObjectCount(), 60000);
  ExpectCarried(*doc, ".tar.xz", TarXzNotCarried());
  const std::string xml = TTarXzFormat().GetPackFolder() + "usr/local/etc/sorvo/setup.xml";
  EXPECT_GT(std::filesystem::file_size(xml), 2 * TLinuxConfFile::kMaxDeviceFileSize);
}

// Texts that files have marks or quotes for: an apostrophe (the mark before every CSV cell),
// double quotes, both CSV separators, and characters of the upper half of the code page.
constexpr const char* kRoundTripTexts[] = {"Bay's 'A'", "\"Q\" \"\"", "a,b;c",
                                           "\xB1\x80\xE4\xFF\xA7"};

// Every port protocol the product offers on a port of its own, a device on every downward one, and
// an object of every type on each device; their comments hold the texts above.
std::unique_ptr<TKXSetupData> EveryProtocolAndType(std::string_view Code) {
  auto doc = ProductDefaults(Code);
  doc->SetLimits(false);
  const int protocols[] = {
      prIec60870Up, prIec60870Down,   prModbusUp,    prModbusDown,      prSorvoDown,
      prEn62056Up,  prEn62056Down,    prSpaBusDown,  prIec61850Down,    prWebServer,
      prDnp3Down,   prGprsModem,      prTransparent, prIec60870UpSetup, prNone,
      prKamstrupMp, prEventGenerator, prSms,         prTerminal,        prIcmp,
      prGps};
  const TObjectKind types[] = {kTypeDI, kTypeAI, kTypeCN, kTypeDO, kTypeAO};
  int address = 100;
  bool odd = false;
  for (int protocol : protocols) {
    // Only what the product offers its user: a product may keep a protocol's port apart.
    if (!doc->GetProductSettings().HasFeature(protocol)) continue;
    odd = !odd;
    Port* port = test::AddPort(*doc, protocol, "Port" + std::to_string(protocol) + "'s line");
    const int index = doc->GetPrtCount() - 1;
    // Every field away from its default, the switches in turn.
    port->BaudRate = 7;
    port->Parity = 1;
    port->StopBit = 1;
    port->DataBits = 1;
    port->IECObjectLength = 2;
    port->LengthOfASDUAddress = 2;
    port->PortLinkAddress = static_cast<uint16_t>(3 + protocol);
    // A link address of two bytes only where the protocol's sub-version has a link address.
    port->PortLinkAddressLength = port->GetUpProtocolSubVersion() > 1 ? 1 : 2;
    port->IECPortASDUAddress = 9;
    port->PollingAnsweringDelay = 10;
    port->QueryTimeout = 700;
    port->FailedQueryCountfordisablingcontr = 3;
    port->QueryIntervalforRetryBalmode = 4;
    port->AllowRouting = odd ? 1 : 0;
    port->SupressEcho = odd ? 0 : 1;
    port->ReplaceEventhrs = odd ? 1 : 0;
    port->SetAllowTimeSync(odd ? 1 : 0);
    port->SetCauseOfTransmissionLength(2);
    if (protocol == prIec60870Up || protocol == prWebServer) {
      port->SetCommunicationMode(5);
      TPortTcpIpConf tcp = port->GetTcpIp();
      TcpIpConfSetPort(tcp, static_cast<uint16_t>(2400 + protocol));
      port->SetTcpIp(tcp);
    }
    if (protocol % 2 == 0) continue;
    Device* dev =
        test::AddDevice(*doc, index, "Device " + std::to_string(protocol) + " \"Bay's\", A;B,C");
    dev->SetInUse(true);
    dev->SetLinkaddr(7);
    dev->Linkaddrlen = 2;
    dev->SetASDUaddr(300);
    dev->ASDUaddrlen = 2;
    dev->Objectaddrlen = 3;
    dev->SetCauseOfTransmissionLength(2);
    dev->SetMinuteTimeSync(!odd);
    dev->SetTimeSyncForward(odd);
    dev->SetTimeSyncInterval(45);
    dev->ForwardGI = odd ? 1 : 0;
    dev->SignalBlocking = 0x1234;
    const int d = doc->GetDevCount() - 1;
    doc->InsertObjectsSilent(d, nullptr, -1, static_cast<int>(std::size(types)));
    for (size_t t = 0; t < std::size(types); ++t) {
      Objekt* o = dev->GetObject(static_cast<int>(t) + 1);
      o->SetType(types[t]);
      o->SetAddressUp(address++);
      o->SetObjAddrDown(static_cast<int64_t>(t) + 1);
      o->SetComment(kRoundTripTexts[t % std::size(kRoundTripTexts)] + std::to_string(t));
      o->SetInvert(odd ? 1 : 0);
      o->SetForbidCalling(odd ? 0 : 1);
      o->SetAnalogGroup(2);
      o->SetIndexField(3);
      o->SetChNr(5);
      o->SetRawMax(4095.5);
      o->SetRawMin(-1.25);
      o->SetScaleMax(100);
      o->SetScaleMin(-20.25);
      o->SetCritMinFsOnEvNr(1.5);
      o->SetCritMaxFsOffEvNr(2);
    }
  }
  ObjektFrm* f = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  f->SetAddressUp(address);
  f->SetFormula("@100+@101*2");
  f->SetComment("Sum's \"all\", \xB1;");
  return doc;
}

TEST_F(RoundTripTest, EveryProtocolAndObjectTypeKeepsWhatEachFormatCarries) {
  for (std::string_view code : {"KXH", "KXD"}) {
    SCOPED_TRACE(code);
    auto doc = EveryProtocolAndType(code);
    ExpectCarried(*doc, ".bin", BINNotCarried());
    ExpectCarried(*doc, ".tar.xz", TarXzNotCarried());
  }
}

// The text of every file below Folder by its relative path, without the lines that hold the time
// of the save.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
    if (!entry.is_regular_file()) continue;
    std::string text;
    for (const std::string& line :
         SplitLines(ReadRegularFile(entry.path().string(), std::uint64_t{1} << 28).Text)) {
      if (!line.starts_with("time=")) text += line + "\n";
    }
    files[std::filesystem::relative(entry.path(), Folder).string()] = text;
  }
  return files;
}

// Each member of a snapshot is read by the program's own reader and gives what was written: the
// CSV text, the BIN image (its ports, devices and objects), the XML text on top of the CSV text,
// the PLC project; and the device files come back as they were, which a second snapshot of the
// opened one shows byte for byte.
TEST_F(RoundTripTest, EveryMemberOfASnapshotReadsBack) {
  const std::vector<TNotCarried> imageSections = [] {
    std::vector<TNotCarried> list = BINNotCarried();
    // A snapshot's image is written at setup version 4 and with the device words.
    for (const char* section :
         {"#General Configuration", "#QJ Filter Configuration", "#DI Filter Buttons", "#DI Filters",
          "#DO Filters", "#QJ Digital Filters", "#QJ Analog Filters", "#QJ Additional Info",
          "#Time Zones", "#KXP IO", "#KXP2 IO", "#Modem Configuration"}) {
      list.push_back({section, "", {}});
    }
    return list;
  }();
  for (std::string_view code : kProducts) {
    if ((test::MakeDoc(code)->GetProductSettings().SaveKinds & (1u << cFileKindTarXz)) == 0)
      continue;
    for (const bool filled : {false, true}) {
      SCOPED_TRACE(std::string(code) + (filled ? " filled" : " defaults"));
      Errors.clear();
      // Through a CSV file first, which settles what a read settles.
      auto source = filled ? EveryProtocolAndType(code) : ProductDefaults(code);
      auto doc = Reopened(*source, "first.csv");
      doc->PlcProject() = kPlcProject;
      TConfLoaderSaver saver;
      Bind(saver, *doc);
      int kind = cFileKindTarXz;
      ASSERT_TRUE(saver.SaveToFile(Path("first.tar.xz"), kind));
      const std::filesystem::path first = Dir / "first";
      std::filesystem::remove_all(first);
      std::filesystem::copy(saver.TarXzFormat().GetPackFolder(), first,
                            std::filesystem::copy_options::recursive);
      const std::vector<TRow> written = RowsOf(*doc);
      const std::string product = doc->GetProductSettings().GetProductCode();
      auto readMember = [&](const char* Member, int Kind) {
        auto read = test::MakeDoc(product);
        read->SetLimits(doc->IsLimited());
        TConfLoaderSaver loader;
        Bind(loader, *read);
        EXPECT_TRUE(loader.LoadFromFileAs((first / Member).string(), Kind)) << Member;
        return read;
      };

      auto csv = readMember("Qor/setup.csv", cFileKindCSV);
      EXPECT_EQ(Differences(written, RowsOf(*csv), TarXzNotCarried(), *doc), "") << "setup.csv";
      TDravikXMLFileFormat xml;
      xml.SetSetupData(csv.get());
      ASSERT_TRUE(xml.LoadFromFile((first / "usr/local/etc/sorvo/setup.xml").string()));
      xml.ReadConfiguration();
      EXPECT_EQ(Differences(written, RowsOf(*csv), TarXzNotCarried(), *doc), "") << "setup.xml";

      auto image = readMember("usr/local/etc/sorvo/kxSetup.bin", cFileKindBIN);
      EXPECT_EQ(Differences(written, RowsOf(*image), imageSections, *doc), "") << "kxSetup.bin";
      EXPECT_EQ(TextOfLines(image->PlcProject()), TextOfLines(kPlcProject)) << "kxSetup.bin";

      auto opened = test::MakeDoc(product);
      opened->SetLimits(doc->IsLimited());
      TConfLoaderSaver loader;
      Bind(loader, *opened);
      ASSERT_TRUE(loader.OpenFile(Path("first.tar.xz"), product));
      // A whole snapshot lacks nothing its save writes.
      EXPECT_EQ(loader.TarXzFormat().GetMissingParts(), std::vector<std::string>{});
      EXPECT_EQ(TextOfLines(opened->PlcProject()), TextOfLines(kPlcProject)) << "plc.xml";
      kind = cFileKindTarXz;
      ASSERT_TRUE(loader.SaveToFile(Path("second.tar.xz"), kind));
      std::map<std::string, std::string> before = FilesBelow(first);
      std::map<std::string, std::string> after = FilesBelow(loader.TarXzFormat().GetPackFolder());
      for (auto* files : {&before, &after}) {
        // The save history grows by the second save.
        for (const char* member : {"Qor/setup.csv", "usr/local/etc/sorvo/setup.xml",
                                   "usr/local/etc/sorvo/kxSetup.bin", "Qor/md5sum.txt"}) {
          files->erase(member);
        }
      }
      for (const auto& [name, text] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
          ADD_FAILURE() << name << " is missing from the second snapshot";
        } else {
          EXPECT_EQ(found->second, text) << name;
        }
      }
      for (const auto& [name, text] : after) {
        EXPECT_TRUE(before.contains(name)) << name << " is new in the second snapshot";
      }
      EXPECT_EQ(::testing::PrintToString(Errors), "{}");
    }
  }
}

// What a snapshot of Doc holds, member by member, without what each save changes: the times, the
// history of saves, and the image and checksums that carry them.
std::map<std::string, std::string> MembersOfASnapshot(TKXSetupData& Doc) {
  // The folder a snapshot packs, with the special ports a save adds.
  TConfLoaderSaver saver;
  saver.SetData(&Doc);
  Doc.AddGprsSpecialPort();
  Doc.AddIoModuleSpecialPort();
  EXPECT_TRUE(saver.TarXzFormat().SaveFolder());
  Doc.RemoveSpecialPorts();
  std::map<std::string, std::string> files = FilesBelow(saver.TarXzFormat().GetPackFolder());
  files.erase("usr/local/etc/sorvo/kxSetup.bin");
  files.erase("Qor/md5sum.txt");
  if (auto csv = files.find("Qor/setup.csv"); csv != files.end()) {
    std::string& text = csv->second;
    text.erase(0, text.find('\n') + 1);
    text.erase(std::min(text.find("#History"), text.size()));
  }
  if (auto xml = files.find("usr/local/etc/sorvo/setup.xml"); xml != files.end()) {
    static const std::regex kSaveTimes(
        "<Date>[^<]*</Date>|<Time>[^<]*</Time>|<History>[\\s\\S]*?</History>");
    xml->second = std::regex_replace(xml->second, kSaveTimes, "");
  }
  return files;
}

// The first line where two texts part, for a failure's message.
std::string FirstDifference(const std::string& Was, const std::string& Is) {
  const std::vector<std::string> was = SplitLines(Was);
  const std::vector<std::string> is = SplitLines(Is);
  for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
    const std::string a = i < was.size() ? was[i] : "(end)";
    const std::string b = i < is.size() ? is[i] : "(end)";
    if (a != b) return fmt::format("line {}: \"{}\" became \"{}\"", i + 1, a, b);
  }
  return "the same lines";
}

// Every product's new configuration, and one filled configuration of each product type, saved in
// each kind the product saves, opened into a fresh configuration and saved as a snapshot: every
// member of that snapshot is the original's, or the save named what it left out (a Linux file
// by its path, the PLC project, or a value of the configuration's own files).
TEST_F(RoundTripTest, EveryMemberComesBackOrTheSaveNamesIt) {
  std::set<std::string> seen;
  std::set<int> filledTypes;
  for (const std::string& code : test::EveryProductCode()) {
    {
      auto fresh = ProductDefaults(code);
      if (!seen.insert(test::NewConfiguration(*fresh)).second) continue;
    }
    for (const bool filled : {false, true}) {
      if (filled && !filledTypes.insert(GetProductType(code)).second) continue;
      auto doc = filled ? EveryProtocolAndType(code) : ProductDefaults(code);
      if (filled) doc->PlcProject() = kPlcProject;
      const std::map<std::string, std::string> original = MembersOfASnapshot(*doc);
      for (const int kind : {cFileKindCSV, cFileKindBIN, cFileKindTarXz}) {
        if ((doc->GetProductSettings().SaveKinds & (1u << kind)) == 0) continue;
        const char* extension = kind == cFileKindCSV   ? ".csv"
                                : kind == cFileKindBIN ? ".bin"
                                                       : ".tar.xz";
        SCOPED_TRACE(fmt::format("{} {}, {}", code, filled ? "filled" : "new", extension));
        Errors.clear();
        const std::vector<std::string> areas = LeftOutValues(*doc, kind, {});
        const std::string named = TextOfLines(areas);
        // A new configuration names nothing but what its kind has no place for: its own saves in a
        // BIN image without its text part, and a KXD's setup version and gateway in its image.
        if (!filled) {
          for (const std::string& area : areas) {
            EXPECT_TRUE(area == "the save history" || test::NamedForEveryImage(area, kind)) << area;
          }
        }
        // A value of the configuration's own files: any area but the Linux files and the project.
        const bool ownValueNamed =
            std::any_of(areas.begin(), areas.end(), [](const std::string& A) {
              return !A.starts_with("the Linux settings") && A != "the PLC project";
            });
        // Opened as the editor opens a file: into its product's new configuration.
        TConfLoaderSaver saver;
        Bind(saver, *doc);
        int saved = kind;
        ASSERT_TRUE(saver.SaveToFile(Path(std::string("saved") + extension), saved));
        auto read = ProductDefaults(code);
        TConfLoaderSaver loader;
        Bind(loader, *read);
        ASSERT_TRUE(loader.OpenFile(Path(std::string("saved") + extension), code));
        const std::map<std::string, std::string> back = MembersOfASnapshot(*read);
        std::set<std::string> members;
        for (const auto& entry : original) members.insert(entry.first);
        for (const auto& entry : back) members.insert(entry.first);
        for (const std::string& member : members) {
          const auto was = original.find(member);
          const auto is = back.find(member);
          const std::string wasText = was != original.end() ? was->second : "(no such member)";
          const std::string isText = is != back.end() ? is->second : "(no such member)";
          if (wasText == isText) continue;
          bool told = false;
          // A product without Linux settings takes its image, never the snapshot's device files.
          if (!doc->GetProductSettings().IsSupportedInAnyVersion(9) &&
              (member.starts_with("etc/") || member.starts_with("var/"))) {
            continue;
          }
          if (member.starts_with("etc/") || member.starts_with("var/")) {
            told = named.find("/" + member) != std::string::npos;
          } else if (member == "Qor/files/plc.xml") {
            told = named.find("the PLC project") != std::string::npos;
          } else if (member == "Qor/setup.csv" || member == "usr/local/etc/sorvo/setup.xml") {
            told = ownValueNamed;
          }
          EXPECT_TRUE(told) << member
                            << " differs without a word: " << FirstDifference(wasText, isText)
                            << "\nnamed: " << named;
        }
      }
    }
  }
}

// A save writes every member of a snapshot, and its MD5 list names each: one left out is named
// at the open, and what was read is not taken for the whole snapshot (the format's missing
// parts); without any configuration text nothing usable is left, and the open is refused. The
// members are those of a snapshot of every protocol and object type.
TEST_F(RoundTripTest, EveryMemberLeftOutOfASnapshotIsNamed) {
  auto doc = Reopened(*EveryProtocolAndType("KXH-1112-R211-C0"), "first.csv");
  doc->PlcProject() = kPlcProject;
  TConfLoaderSaver saver;
  Bind(saver, *doc);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("whole.tar.xz"), kind));
  const std::filesystem::path packed = Dir / "packed";
  std::filesystem::copy(saver.TarXzFormat().GetPackFolder(), packed,
                        std::filesystem::copy_options::recursive);
  std::vector<std::string> members;
  for (const auto& [member, text] : FilesBelow(packed)) members.push_back(member);
  ASSERT_GT(members.size(), 10u);

  auto read = test::MakeDoc(doc->GetProductSettings().GetProductCode());
  TConfLoaderSaver loader;
  Bind(loader, *read);
  TTarXzFormat& tar = loader.TarXzFormat();
  // The snapshot unpacked without the members named.
  auto open = [&](const std::vector<std::string>& Without) {
    const std::filesystem::path unpack = tar.GetUnpackFolder();
    std::filesystem::remove_all(unpack);
    std::filesystem::copy(packed, unpack, std::filesystem::copy_options::recursive);
    for (const std::string& member : Without) EXPECT_TRUE(std::filesystem::remove(unpack / member));
    return tar.LoadFromFolder();
  };
  ASSERT_TRUE(open({}));
  EXPECT_EQ(tar.GetMissingParts(), std::vector<std::string>{});
  for (const std::string& member : members) {
    SCOPED_TRACE(member + " left out");
    ASSERT_TRUE(open({member}));
    const std::vector<std::string>& missing = tar.GetMissingParts();
    EXPECT_TRUE(std::any_of(missing.begin(), missing.end(), [&member](const std::string& Part) {
      return Part.find(member) != std::string::npos;
    })) << ::testing::PrintToString(missing);
  }
  // A member cut inside: its own read names what it lacks, and so does the snapshot's.
  {
    const std::string csv = (packed / "Qor/setup.csv").string();
    const std::string text = ReadRegularFile(csv, std::uint64_t{1} << 28).Text;
    ASSERT_NE(text.find("#Object Configuration"), std::string::npos);
    std::ofstream(csv, std::ios::binary | std::ios::trunc)
        << text.substr(0, text.find("#Object Configuration"));
    ASSERT_TRUE(open({}));
    EXPECT_FALSE(tar.GetMissingParts().empty());
    std::ofstream(csv, std::ios::binary | std::ios::trunc) << text;
  }
  Errors.clear();
  EXPECT_FALSE(
      open({"Qor/setup.csv", "usr/local/etc/sorvo/setup.xml", "usr/local/etc/sorvo/kxSetup.bin"}));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("no readable configuration"), std::string::npos) << Errors[0];
}

// The configuration an engineer saved: a new KXH, port 1 an IEC 60870-5 master at 19200 baud
// with its link address 1 and time sync off, three devices at link address 7.
TEST_F(RoundTripTest, ValuesThatChangedOnARoundTripComeBackAsWritten) {
  auto doc = ProductDefaults("KXH-1112-R211-C0");
  Port* field = doc->Ports().GetItem(0);
  field->SetProtocol(prIec60870Down);
  field->BaudRate = 7;
  field->PortLinkAddress = 1;
  field->SetAllowTimeSync(0);
  for (int i = 0; i < 3; ++i) test::AddDevice(*doc, 0, "Meter")->SetLinkaddr(7);
  auto tcpPort = [](TKXSetupData& Doc) -> const Port* {
    for (int i = 0; i < Doc.GetPrtCount(); ++i) {
      if (IsTcpIpCommMode(Doc.Ports().GetItem(i)->GetCommunicationMode()))
        return Doc.Ports().GetItem(i);
    }
    return nullptr;
  };
  ASSERT_NE(tcpPort(*doc), nullptr);
  ASSERT_EQ(TcpIpConfGetGateway(tcpPort(*doc)->GetTcpIp()), "0.0.0.0");

  struct Case {
    const char* Extension;
    const char* What;
    std::function<std::string(TKXSetupData&)> Value;
    std::string Expected;
  };
  auto port1 = [](TKXSetupData& Doc) { return Doc.Ports().GetItem(0); };
  const Case cases[] = {
      {".bin", "port 1 link address",
       [&](TKXSetupData& D) { return std::to_string(port1(D)->PortLinkAddress); }, "1"},
      {".bin", "port 1 time sync",
       [&](TKXSetupData& D) { return std::to_string(port1(D)->GetAllowTimeSync()); }, "0"},
      // The image holds no address words: eth0 keeps the product's address, not the settings'
      // placeholder without a prefix.
      {".bin", "interface address",
       [](TKXSetupData& D) {
         const TGeneralConf& gen = D.GetGeneralConf();
         return gen.IpAddress + "/" + std::to_string(gen.NetMaskBitCount);
       },
       "192.168.1.1/24"},
      {".tar.xz", "port 1 link address",
       [&](TKXSetupData& D) { return std::to_string(port1(D)->PortLinkAddress); }, "1"},
      {".tar.xz", "port 1 time sync",
       [&](TKXSetupData& D) { return std::to_string(port1(D)->GetAllowTimeSync()); }, "0"},
      {".tar.xz", "TCP port on every address",
       [&](TKXSetupData& D) { return TcpIpConfGetGateway(tcpPort(D)->GetTcpIp()); }, "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Extension) + ": " + c.What);
    auto read = Reopened(*doc, std::string("saved") + c.Extension);
    EXPECT_EQ(c.Value(*read), c.Expected);
  }
  // What the Linux settings hold after the image: the same address, with its prefix.
  auto read = Reopened(*doc, "saved.bin");
  const std::string eth0 =
      GetLinuxConf(*read)->Network().Ethernet.GetItem(0)->Address + "/" +
      std::to_string(GetLinuxConf(*read)->Network().Ethernet.GetItem(0)->PrefixLength);
  EXPECT_EQ(eth0, "192.168.1.1/24");
}

}  // namespace
}  // namespace qor
