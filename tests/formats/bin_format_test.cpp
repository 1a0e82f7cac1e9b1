#include "formats/bin_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "../test_clock.h"
#include "format_fixtures.h"
#include "formats/csv_format.h"
#include "formats/kept_areas.h"
#include "formats/xml_backend.h"
#include "formats/xml_format.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::CsvText;
using test::MakeDoc;
using TWords = TBINFormat::TWords;

struct TReport {
  std::string Message;
  std::string Caption;
};

// The image's text part, unpacked.
std::string TextPart(const TWords& Words) {
  TBINImageLayout layout;
  std::string error;
  EXPECT_TRUE(BINScanImage(Words.data(), Words.size(), layout, error)) << error;
  std::string text;
  EXPECT_TRUE(BINDecompress(
      BINGetBytes(Words.data() + layout.Compressed, layout.CheckWord - layout.Compressed),
      cBINMaxTextBytes, text));
  return text;
}

// The image with its text part replaced by Edit's result, size and check word made right.
TWords WithTextPart(const TWords& Words, const std::function<std::string(std::string)>& Edit) {
  TBINImageLayout layout;
  std::string error;
  EXPECT_TRUE(BINScanImage(Words.data(), Words.size(), layout, error)) << error;
  const std::string packed = BINCompress(Edit(TextPart(Words)));
  TWords out(Words.begin(), Words.begin() + static_cast<std::ptrdiff_t>(layout.Compressed));
  out.resize(out.size() + BINWordsForBytes(packed.size()) + 1, 0);
  BINPutBytes(out.data() + layout.Compressed, packed);
  out[0] = static_cast<uint16_t>(out.size());
  out.back() = BINCheckWord(out.data(), out.size() - 1);
  return out;
}

void FixCheckWord(TWords& Words) {
  Words.back() = BINCheckWord(Words.data(), Words.size() - 1);
}

class BINFormatTest : public test::TFormatFolderTest {
 protected:
  using TFormatFolderTest::Bind;

  // A format bound to Doc whose reports land in Reports.
  void Bind(TBINFormat& Format, TKXSetupData& Doc) {
    Format.SetSetupData(&Doc);
    Format.SetOnError(
        [this](TBINFormat*, const std::string& Message, int&, const std::string& Caption) {
          Reports.push_back({Message, Caption});
        });
  }
  TWords Write(TKXSetupData& Doc, int SetupVersion, bool DeviceWords = true) {
    TBINFormat format;
    Bind(format, Doc);
    TWords words;
    EXPECT_TRUE(format.WriteImage(words, DeviceWords, SetupVersion));
    return words;
  }
  bool Read(TKXSetupData& Doc, const TWords& Words) {
    TBINFormat format;
    Bind(format, Doc);
    return format.ReadImage(Words.data(), Words.size());
  }
  bool Reported(std::string_view Caption) const {
    for (const TReport& r : Reports) {
      if (r.Caption == Caption) return true;
    }
    return false;
  }

  std::vector<TReport> Reports;
};

// Random letters and digits: text that bzip2 cannot shrink much.
std::string Noise(std::mt19937& Random, size_t Length) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<size_t> pick(0, sizeof(kChars) - 2);
  std::string text(Length, ' ');
  for (char& c : text) c = kChars[pick(Random)];
  return text;
}

// A configuration of the product with something in every part that its image carries.
std::unique_ptr<TKXSetupData> MakeBinConfig(std::string_view Product, int SetupVersion) {
  auto doc = MakeDoc(Product);
  const TProductConfSettings& product = doc->GetProductSettings();
  TGeneralConf& gen = doc->GetGeneralConf();
  gen.SetSetupVer(static_cast<uint16_t>(SetupVersion));
  // As a file save sets it: the TCP data and the 61850 strings come with firmware 1000 and up.
  const bool newer = doc->GetModelGeneration() == 6;
  if (newer) gen.SetFirmwareVersion(1171);
  const bool xml = product.IsSupported(1);
  // As a new configuration has them: the image holds no address words, so a Linux product's
  // read takes the address of its Linux settings' eth0.
  if (product.IsSupported(9)) ResetLinuxSettingsToDefaults(*doc);
  gen.AnalogGroup2 = 17;
  gen.DevInitTimeout = 40;
  Port* up = AddPort(*doc, prIec60870Up, "Upper level");
  up->SetCommunicationMode(3);
  if (newer) {
    TPortTcpIpConf tcp = up->GetTcpIp();
    TcpIpConfSetIP(tcp, "10.0.0.9");
    TcpIpConfSetPort(tcp, 2404);
    up->SetTcpIp(tcp);
  }
  Port* down = AddPort(*doc, prIec60870Down, "Field bus");
  down->BaudRate = 9;
  down->Parity = 2;
  Port* web = AddPort(*doc, prWebServer, "Web");
  web->SetCommunicationMode(5);
  if (product.IsSupported(11)) {
    up->InterfaceName = "eth1";
    web->InterfaceName = "eth0,eth2";
  }
  if (xml) {
    // Windows-1252; only the XML part carries them.
    web->WebUser = "J\xFCrgen";
    web->WebPassword =
        "s\xE9"
        "cret";
  }
  if (product.IsSupported(2)) {
    doc->GetTimeZones().SetZone("Helsinki", "EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");
    down->Timezone = "Helsinki";
  }
  gen.PortMirroringGroups().SetText("1,2\r\n");
  gen.DirectTranslationPairs().SetText("1,2\r\n");

  Device* meter = AddDevice(*doc, 1, "Meter");
  meter->SetInUse(true);
  meter->SetASDUaddr(300);
  meter->SignalBlocking = 0x123456;
  doc->InsertObjectsSilent(0, nullptr, -1, 3);
  for (int i = 1; i < meter->GetObjectCount(); ++i) {
    Objekt* o = meter->GetObject(i);
    o->SetAddressUp(100 + i);
    o->SetObjAddrDown(7 * i);
    o->SetComment("Breaker " + std::to_string(i));
    if (newer) o->Set61850Ref("LD0/XCBR1.Pos.stVal");
  }
  meter->GetObject(1)->SetType(Objekt::kTypeAI);
  meter->GetObject(1)->SetRawMax(4095.5);
  meter->GetObject(1)->SetScaleMin(-20.25);
  meter->GetObject(2)->SetInvert(1);
  meter->GetObject(3)->SetIndexField(0);
  ObjektFrm* f = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  f->SetAddressUp(200);
  f->SetFormula("@101+@102*2");
  f->SetComment("Sum");
  f->SetDenyDO(0x10203);
  doc->PlcProject() = {"<project name=\"p\">", "</project>"};

  // The remote terminals' I/O filters and module flags, the modem block.
  if (auto* di = dynamic_cast<ObjektFilters*>(doc->GetQJModuleObject(1, 3))) {
    di->DIFilter().SetTolerantPh(9);
    di->DIFilter().SetBasePer(700);
    di->SetComment("Door");
  }
  if (auto* ai = dynamic_cast<ObjektFilters*>(doc->GetQJBaseIoObject(4)))
    ai->AIFilter().SetAvgPer(33);
  // The QJN's device fixes these down addresses.
  if (doc->GetProductType() == 3) {
    doc->GetQJBaseIoObject(9)->SetObjAddrDown(1);
    doc->GetQJBaseIoObject(10)->SetObjAddrDown(2);
  }
  doc->ReservedBytes = {1, 0, 1, 0, 0, 1, 0, 1};
  doc->ModemSettings().SetNrToCall1("5551234");
  // The on-board I/O of the KXP line travels as CSV lines; its GPRS modem as a port and device
  // of the lists while the image is written.
  if (doc->IoModuleObjects().Count() > 1) doc->IoModuleObjects().GetItem(1)->SetComment("Tamper");
  if (doc->GetProductType() == 5) gen.GPRSInUse = 1;
  return doc;
}

TEST_F(BINFormatTest, WrittenFileReadBackRestoresTheConfiguration) {
  struct Case {
    std::string_view Product;
    int SetupVersion;
  };
  // clang-format off
  const Case cases[] = {
      {"KXH", 4},  // XML, port groups, time zones, interfaces, 61850 strings, TCP data
      {"KXD", 3},  // QJ filter block and modem block, no XML
      {"QJN", 3},  // QJ modules whose down addresses the device fixes
      {"KXQ", 4},  // KXP I/O records and their CSV section, special ports
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Product);
    Reports.clear();
    auto doc = MakeBinConfig(c.Product, c.SetupVersion);
    TBINFileFormat writer;
    Bind(writer, *doc);
    const std::string file = (Dir / "kxSetup.bin").string();
    ASSERT_TRUE(writer.SaveImageFile(file, c.SetupVersion, true));
    // An object's Index 0 is written as 1 and kept so.
    EXPECT_EQ(doc->GetDev(0)->GetObject(3)->GetIndexField(), 1);
    const std::string expected = CsvText(*doc);

    auto read = MakeDoc(c.Product);
    TBINFileFormat reader;
    Bind(reader, *read);
    ASSERT_TRUE(reader.LoadFromFile(file));
    EXPECT_TRUE(Reports.empty()) << Reports[0].Message;
    EXPECT_EQ(CsvText(*read), expected);
    EXPECT_EQ(read->GetDev(0)->GetObject(2)->Get61850Ref(),
              doc->GetDev(0)->GetObject(2)->Get61850Ref());
    EXPECT_EQ(read->GetGeneralConf().GetFirmwareVersion(),
              doc->GetGeneralConf().GetFirmwareVersion());
    EXPECT_EQ(read->PlcProject(), doc->PlcProject());
    EXPECT_EQ(read->GetFormulaObject(0)->GetComment(), "Sum");
  }
}

// The image carries the Ethernet address, its prefix and EthernetPort where the address is
// configured as used; a CSV file marks it so by naming an address other than 0.0.0.0. A file
// saved without an address the settings hold says so once, by name.
TEST_F(BINFormatTest, TheEthernetAddressTravelsWhereItIsConfigured) {
  struct Case {
    std::string_view Product;
    std::string Address;  // as a CSV file names it
    bool Configured;
  };
  // clang-format off
  const Case cases[] = {
      {"KXD", "10.20.30.40", true},
      {"KXD", "0.0.0.0",     false},
      {"KXF", "10.20.30.40", true},
      {"KXH", "10.20.30.40", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Product) + " " + c.Address);
    auto doc = MakeBinConfig(c.Product, c.Product == "KXH" ? 4 : 3);
    TGeneralConf& gen = doc->GetGeneralConf();
    gen.IpAddress = c.Address;
    gen.NetMaskBitCount = 16;
    gen.EthernetPort = 2404;
    // What a file says of it.
    auto fromFile = MakeDoc(c.Product);
    TCSVFormat csv;
    csv.SetSetupData(fromFile.get());
    ASSERT_TRUE(csv.ReadFromLines(test::CsvLines(*doc)));
    EXPECT_EQ(fromFile->GetGeneralConf().IsIpConfigured(), c.Configured);

    for (const bool configured : {true, false}) {
      SCOPED_TRACE(configured ? "configured" : "not configured");
      Reports.clear();
      gen.SetIpConfigured(configured && c.Configured);
      TBINFileFormat writer;
      Bind(writer, *doc);
      const std::string file = (Dir / "kxSetup.bin").string();
      ASSERT_TRUE(writer.SaveToFile(file));
      auto read = MakeDoc(c.Product);
      TBINFileFormat reader;
      Bind(reader, *read);
      ASSERT_TRUE(reader.LoadFromFile(file));
      const TGeneralConf& back = read->GetGeneralConf();
      const bool kept = configured && c.Configured;
      EXPECT_EQ(back.IsIpConfigured(), kept);
      EXPECT_EQ(back.EthernetPort, kept ? 2404 : 0);
      if (kept) {
        EXPECT_EQ(back.IpAddress, c.Address);
        EXPECT_EQ(back.NetMaskBitCount, 16);
      }
      // The image says nothing itself: the save names what it leaves out.
      EXPECT_TRUE(Reports.empty()) << Reports[0].Message;
      const std::vector<std::string> notKept =
          !kept && c.Configured
              ? std::vector<std::string>{"the Ethernet address " + c.Address +
                                         "/16 with its Ethernet port 2404, which is not "
                                         "configured as used"}
              : std::vector<std::string>{};
      std::vector<std::string> named = LeftOutValues(*doc, cFileKindBIN, {});
      std::erase_if(named, [](const std::string& Value) {
        return Value.find("Ethernet address") == std::string::npos;
      });
      EXPECT_EQ(named, notKept);
    }
  }
}

TEST_F(BINFormatTest, XmlPartRestoresItsSettingsAsWritten) {
  auto doc = MakeBinConfig("KXH", 4);
  const TWords words = Write(*doc, 4);
  auto read = MakeDoc("KXH");
  TBINFormat reader;
  Bind(reader, *read);
  ASSERT_TRUE(reader.ReadImage(words.data(), words.size()));
  // Only the XML part carries these, as UTF-8: Windows-1252 comes back byte for byte.
  EXPECT_EQ(read->Ports().GetItem(2)->WebUser, "J\xFCrgen");
  EXPECT_EQ(read->Ports().GetItem(2)->WebPassword,
            "s\xE9"
            "cret");
  EXPECT_EQ(reader.GetFileProductSettings().GetProductCode(), "KXH");
}

TEST_F(BINFormatTest, ChangingAnyWordFailsTheCheckWordAndChangesNothing) {
  auto source = MakeBinConfig("KXH", 4);
  const TWords words = Write(*source, 4);
  auto doc = MakeDoc("KXH");
  ASSERT_TRUE(Read(*doc, words));
  const std::string before = CsvText(*doc);
  TBINFormat format;
  Bind(format, *doc);
  for (size_t i = 0; i < words.size(); ++i) {
    TWords changed = words;
    changed[i] ^= static_cast<uint16_t>(1u << (i % 16));
    Reports.clear();
    ASSERT_FALSE(format.ReadImage(changed.data(), changed.size())) << "word " << i;
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Message, "CRC check failed on read configuration. Try reading again");
    EXPECT_EQ(Reports[0].Caption, "CRC failed");
  }
  EXPECT_EQ(CsvText(*doc), before);
  EXPECT_NE(format.GetCalculatedCRC(), format.GetIndicatedCRC());
}

TEST_F(BINFormatTest, EmptyRemoteTerminalImageHasTheStatedBlocks) {
  // Product type 0, firmware 0, setup version 3: three QJ modules.
  auto doc = MakeDoc("KXD");
  TBINFormat format;
  Bind(format, *doc);
  TWords words;
  ASSERT_TRUE(format.WriteImage(words, false, 3));
  EXPECT_EQ(words[0], words.size());
  EXPECT_EQ(words[21], 3 * 4096 + 0x0800);
  EXPECT_EQ(words[22], 1 + 2);  // modem block, XML generation off, no KXP I/O
  EXPECT_EQ(words[24], 3 + 1 + 1);
  EXPECT_EQ(words[25], 71);
  std::vector<std::string> blocks;
  int objects = 0;
  for (const std::string& line : format.WordMap()) {
    const size_t q = line.find(" Q");
    if (q != std::string::npos && std::isdigit(static_cast<unsigned char>(line[q + 2]))) {
      // "<offset> <running number> Q<module>-<object> ..."
      EXPECT_EQ(line.substr(0, line.find(' ')), std::to_string(458 + 18 * objects));
      ++objects;
    } else {
      blocks.push_back(line);
    }
  }
  const size_t packed = words.size() - 1 - 1736;
  EXPECT_EQ(objects, 71);
  // clang-format off
  EXPECT_EQ(blocks, (std::vector<std::string>{
      "0 General", "32 QJDIDOAIfilters", "58 DIDOfilters", "164 DIDOfilters", "270 DIDOfilters",
      "376 ModemSetup", "408 ID0", "418 ID1", "428 ID2", "438 XD", "448 FD",
      "1736 compressed data"}));
  // clang-format on
  EXPECT_GT(packed, 0u);
  const std::string bytes = BINGetBytes(words.data() + 1736, 5);
  EXPECT_EQ(bytes.substr(0, 4), "BZh9");
  EXPECT_EQ(words.back(), BINCheckWord(words.data(), words.size() - 1));

  TBINImageLayout layout;
  std::string error;
  ASSERT_TRUE(BINScanImage(words.data(), words.size(), layout, error)) << error;
  EXPECT_EQ(layout.Modem, 376u);
  EXPECT_EQ(layout.Devices, 408u);
  EXPECT_EQ(layout.QJObjects, 458u);
  EXPECT_EQ(layout.Compressed, 1736u);
}

// A configuration whose comments (incompressible text) make the text part larger than the older
// devices hold.
std::unique_ptr<TKXSetupData> MakeLargeConfig(int SetupVersion, int Objects,
                                              size_t CommentLength = 1000) {
  auto doc = MakeDoc("KXH");
  doc->GetGeneralConf().SetSetupVer(static_cast<uint16_t>(SetupVersion));
  AddPort(*doc, prIec60870Down, "Field bus");
  // The XML part holds the objects of devices in use.
  AddDevice(*doc, 0, "Meter")->SetInUse(true);
  doc->InsertObjectsSilent(0, nullptr, -1, Objects);
  std::mt19937 random(7);
  Device* dev = doc->GetDev(0);
  for (int i = 1; i < dev->GetObjectCount(); ++i) {
    Objekt* o = dev->GetObject(i);
    o->SetAddressUp(i);
    o->SetComment(Noise(random, CommentLength));
  }
  ObjektFrm* f = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  f->SetFormula("@1+@2");
  return doc;
}

TEST_F(BINFormatTest, SetupVersion3DropsLinesFromTheEndAndSaysHowMany) {
  auto doc = MakeLargeConfig(3, 800);
  const TWords words = Write(*doc, 3);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Caption, "Some Comments Erased");
  EXPECT_LE(words.size(), cBINOldDeviceWords + 1);
  // What the report counts is what the text part lacks against the untrimmed one.
  doc->GetGeneralConf().StoreSetupVer(4);
  const size_t all = SplitLines(TextPart(Write(*doc, 3))).size();
  const size_t kept = SplitLines(TextPart(words)).size();
  EXPECT_EQ(Reports[0].Message, "Due to the memory limitations, " + std::to_string(all - kept) +
                                    " Comments were erased to fit the setup into the KXD device");

  auto read = MakeDoc("KXH");
  Reports.clear();
  ASSERT_TRUE(Read(*read, words));
  EXPECT_TRUE(Reports.empty());
  Device* dev = read->GetDev(0);
  // The formula text is never given up; comments go from the end.
  EXPECT_EQ(read->GetFormulaObject(0)->GetFormula(), "@1+@2");
  EXPECT_EQ(dev->GetObject(1)->GetComment(), doc->GetDev(0)->GetObject(1)->GetComment());
  EXPECT_EQ(dev->GetObject(dev->GetObjectCount() - 1)->GetComment(), "");
}

TEST_F(BINFormatTest, SetupVersion4IsNeverTrimmed) {
  auto doc = MakeLargeConfig(4, 800);
  const TWords words = Write(*doc, 3);
  EXPECT_TRUE(Reports.empty());
  EXPECT_GT(words.size(), cBINOldDeviceWords);
  auto read = MakeDoc("KXH");
  ASSERT_TRUE(Read(*read, words));
  const Device* dev = read->GetDev(0);
  EXPECT_EQ(dev->GetObject(dev->GetObjectCount() - 1)->GetComment(),
            doc->GetDev(0)->GetObject(dev->GetObjectCount() - 1)->GetComment());
}

// A snapshot's image carries the XML text packed: for a large configuration it is larger than
// 8 MiB, and it reads back.
TEST_F(BINFormatTest, AnImageOfMoreThanEightMiBReadsBack) {
  auto doc = MakeLargeConfig(4, 3000, 4000);
  const std::string file = (Dir / "large.bin").string();
  TBINFileFormat writer;
  Bind(writer, *doc);
  ASSERT_TRUE(writer.SaveImageFile(file, 4, true));
  EXPECT_GT(std::filesystem::file_size(file), 8u << 20);
  auto read = MakeDoc("KXH");
  TBINFileFormat reader;
  Bind(reader, *read);
  ASSERT_TRUE(reader.LoadFromFile(file)) << Reports[0].Message;
  EXPECT_TRUE(Reports.empty());
  const Device* dev = read->GetDev(0);
  ASSERT_EQ(dev->GetObjectCount(), doc->GetDev(0)->GetObjectCount());
  EXPECT_EQ(dev->GetObject(dev->GetObjectCount() - 1)->GetComment(),
            doc->GetDev(0)->GetObject(dev->GetObjectCount() - 1)->GetComment());
}

TEST_F(BINFormatTest, TrimmingGivesUpTheXmlSectionWhole) {
  // Everything but the XML fits; the XML does not, and it has many lines: the device
  // identification of each port is a CDATA section with line breaks.
  auto doc = MakeLargeConfig(3, 300);
  doc->GetGeneralConf().SetFirmwareVersion(1171);
  // Out of use, its objects stay out of the XML part.
  doc->GetDev(0)->SetInUse(false);
  std::mt19937 random(11);
  for (int i = 0; i < 40; ++i) {
    Port* web = AddPort(*doc, prWebServer, "Web " + std::to_string(i));
    web->WebUser = "admin";
    web->WebPassword = Noise(random, 10000);
    web->UseDeviceId = 1;
  }
  const TWords words = Write(*doc, 3);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Caption, "Some Comments Erased");
  const std::string text = TextPart(words);
  EXPECT_EQ(LowerCase(text).find("<setup"), std::string::npos);
  // The comments are all there, and the empty line before the XML.
  EXPECT_NE(text.find(doc->GetDev(0)->GetObject(300)->GetComment()), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  doc->GetGeneralConf().StoreSetupVer(4);
  const std::string whole = TextPart(Write(*doc, 3));
  const size_t xmlLines = SplitLines(whole.substr(LowerCase(whole).find("<setup"))).size();
  EXPECT_GT(xmlLines, 100u);
  EXPECT_EQ(SplitLines(whole).size() - SplitLines(text).size(), xmlLines);

  auto read = MakeDoc("KXH");
  Reports.clear();
  ASSERT_TRUE(Read(*read, words));
  EXPECT_TRUE(Reports.empty()) << Reports[0].Message;
}

TEST_F(BINFormatTest, ConfigurationTheHeaderCannotCountIsRefused) {
  struct Case {
    const char* Name;
    std::function<void(TKXSetupData&)> Fill;
    std::string Message;
  };
  // clang-format off
  const Case cases[] = {
      {"ports", [](TKXSetupData& d) { d.InsertPortsSilent(nullptr, -1, 256); },
       "The configuration has 256 ports, but a device image holds at most 255. Nothing was "
       "written."},
      {"devices", [](TKXSetupData& d) { d.InsertDevicesSilent(nullptr, false, -1, 255); },
       "The configuration has 255 devices, but a device image holds at most 254. Nothing was "
       "written."},
      {"objects", [](TKXSetupData& d) {
         d.InsertDevicesSilent(nullptr, false, -1, 1);
         d.InsertObjectsSilent(0, nullptr, -1, 65535);
       },
       "The configuration has 65536 objects and formulas, but a device image holds at most "
       "65535. Nothing was written."},
  };
  // clang-format on
  const std::string file = (Dir / "kxSetup.bin").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      std::ofstream old(file, std::ios::binary | std::ios::trunc);
      old << "old image";
    }
    auto doc = MakeDoc("KXH");
    doc->GetGeneralConf().SetFirmwareVersion(1171);
    doc->SetLimits(false);
    c.Fill(*doc);
    TBINFileFormat format;
    Reports.clear();
    Bind(format, *doc);
    TWords words;
    EXPECT_FALSE(format.WriteImage(words, true, 4));
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(format.SaveToFile(file));
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports[0].Message, c.Message);
    EXPECT_EQ(Reports[0].Caption, "Error.");
    std::ifstream in(file, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "old image");
  }
}

// A few bytes of bzip2 stream can stand for a gigabyte of text: the reader unpacks no more
// than an image of its counts can hold, and the writer never puts more into one.
TEST_F(BINFormatTest, TextBeyondWhatTheCountsHoldIsNeitherWrittenNorUnpacked) {
  // No ports, devices, objects or formulas, and no QJ records with this firmware.
  auto doc = MakeDoc("KXH");
  doc->GetGeneralConf().SetSetupVer(4);
  doc->GetGeneralConf().SetFirmwareVersion(1171);
  const TWords words = Write(*doc, 4);
  TBINImageLayout layout;
  std::string error;
  ASSERT_TRUE(BINScanImage(words.data(), words.size(), layout, error)) << error;
  const size_t bound = BINTextBound(layout);
  ASSERT_EQ(bound, cBINTextFixedBytes);

  for (const size_t size : {bound, bound + 1}) {
    SCOPED_TRACE(size);
    const TWords filled = WithTextPart(words, [size](std::string Text) {
      return Text + std::string(size - Text.size() - 2, 'x') + "\r\n";
    });
    Reports.clear();
    auto read = MakeDoc("KXH");
    ASSERT_TRUE(Read(*read, filled));
    EXPECT_EQ(Reported("UnPack Error"), size > bound);
  }

  doc->PlcProject() = {"<project>", std::string(bound, 'x'), "</project>"};
  Reports.clear();
  TBINFormat format;
  Bind(format, *doc);
  TWords none;
  EXPECT_FALSE(format.WriteImage(none, true, 4));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Caption, "Error.");
  EXPECT_EQ(Reports[0].Message.find("The texts of the configuration"), 0u) << Reports[0].Message;
  EXPECT_NE(Reports[0].Message.find(fmt::format("holds at most {}. Nothing was written.", bound)),
            std::string::npos)
      << Reports[0].Message;
}

TEST_F(BINFormatTest, DamagedImageIsRefusedWithItsReasonAndChangesNothing) {
  auto source = MakeBinConfig("KXH", 4);
  const TWords good = Write(*source, 4);
  TBINImageLayout layout;
  std::string error;
  ASSERT_TRUE(BINScanImage(good.data(), good.size(), layout, error));
  struct Case {
    const char* Name;
    std::function<void(TWords&)> Damage;
  };
  // clang-format off
  const Case cases[] = {
      {"empty", [](TWords& w) { w.clear(); }},
      {"shorter than the header", [](TWords& w) { w.resize(20); }},
      {"cut after the header", [](TWords& w) { w.resize(40); }},
      {"no device records", [](TWords& w) { w[24] = 0; }},
      {"device with more objects than the image", [&](TWords& w) { w[layout.Devices] = 0xFFFF; }},
      {"five QJ modules", [](TWords& w) { w[21] = 5 * 4096 + 0x0800; }},
      {"61850 strings past the end", [&](TWords& w) { w[layout.Strings] = 0xFFFF; }},
      {"formula members past the end", [](TWords& w) { w[26] = 0xFFFF; }},
      {"object of no kind", [&](TWords& w) { w[layout.Objects] = 57; }},
  };
  // clang-format on
  auto doc = MakeDoc("KXH");
  ASSERT_TRUE(Read(*doc, good));
  const std::string before = CsvText(*doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TWords words = good;
    c.Damage(words);
    if (!words.empty()) FixCheckWord(words);
    Reports.clear();
    EXPECT_FALSE(Read(*doc, words));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Caption, "Read Error");
    EXPECT_EQ(Reports[0].Message.rfind("The configuration image is damaged: ", 0), 0u)
        << Reports[0].Message;
    EXPECT_EQ(CsvText(*doc), before);
  }
}

TEST_F(BINFormatTest, TextPartThatDoesNotUnpackLeavesTheNumbersRead) {
  auto source = MakeBinConfig("KXH", 4);
  TWords words = Write(*source, 4);
  TBINImageLayout layout;
  std::string error;
  ASSERT_TRUE(BINScanImage(words.data(), words.size(), layout, error));
  // Past the stream's header: its blocks no longer check.
  for (size_t i = layout.Compressed + 8; i < words.size() - 1; ++i) words[i] = 0x5A5A;
  FixCheckWord(words);
  auto doc = MakeDoc("KXH");
  ASSERT_TRUE(Read(*doc, words));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Caption, "UnPack Error");
  EXPECT_EQ(Reports[0].Message,
            "Comments and Formulas were corrupted, unpacking failed. Try loading backup "
            "configuration file into Setup software and ReWrite it to KX device");
  ASSERT_EQ(doc->GetPrtCount(), 3);
  EXPECT_EQ(doc->Ports().GetItem(1)->BaudRate, 9);
  EXPECT_EQ(doc->GetDev(0)->GetObject(1)->GetAddressUp(), 101);
  EXPECT_EQ(doc->GetDev(0)->GetObject(1)->GetComment(), "");
}

TEST_F(BINFormatTest, XmlSectionThatDoesNotParseIsLeftOutWhole) {
  auto source = MakeBinConfig("KXH", 4);
  const TWords words = WithTextPart(
      Write(*source, 4), [](std::string Text) { return ReplaceAll(Text, "</Setup>", "</Setp>"); });
  auto doc = MakeDoc("KXH");
  ASSERT_TRUE(Read(*doc, words));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Caption, "XML Error");
  // The rest is read; what only the XML carries is not.
  EXPECT_EQ(doc->GetDev(0)->GetObject(1)->GetComment(), "Breaker 1");
  EXPECT_EQ(doc->Ports().GetItem(0)->InterfaceName, "eth1");
  EXPECT_EQ(doc->Ports().GetItem(2)->WebUser, "");
}

// The back end chosen for the program (--oxml) reads the XML part of an image too: a history
// entry without an id is no error for the OXml back end, whereas the default one refuses it.
TEST_F(BINFormatTest, TheChosenXmlBackEndReadsTheXmlPart) {
  auto source = MakeBinConfig("KXH", 4);
  auto saved = std::make_unique<TFileSaveHistoryDataElem>();
  saved->Id = 5;
  saved->Time = "2026-01-01T00:00:00";
  source->SaveHistory().AddEntry(std::move(saved));
  const TWords words = WithTextPart(Write(*source, 4), [](std::string Text) {
    EXPECT_NE(Text.find("<Save id=\"5\""), std::string::npos);
    return ReplaceAll(Text, "<Save id=\"5\"", "<Save");
  });
  std::ofstream(Path("setup.bin"), std::ios::binary) << BINWordsToFileBytes(words);
  for (const TXMLParserType backend : {xml_msdom, xml_oxml}) {
    SCOPED_TRACE(backend == xml_oxml ? "oxml" : "dxml");
    Reports.clear();
    auto doc = MakeDoc("KXH");
    TConfLoaderSaver loader;
    loader.SetData(doc.get());
    loader.SetXMLParser(backend);
    Bind(loader.BinFormat(), *doc);
    ASSERT_TRUE(loader.BinFormat().LoadFromFile(Path("setup.bin")));
    EXPECT_EQ(Reported("XML Error"), backend == xml_msdom);
    EXPECT_EQ(doc->Ports().GetItem(2)->WebUser, backend == xml_oxml ? "J\xFCrgen" : "");
  }
}

TEST_F(BINFormatTest, LineBreakInATextKeepsTheTextsAfterItInPlace) {
  auto doc = MakeBinConfig("KXH", 4);
  doc->GetDev(0)->GetObject(1)->SetComment("two\r\nlines");
  doc->Ports().GetItem(0)->SetComment("Upper\nlevel");
  const TWords words = Write(*doc, 4);
  auto read = MakeDoc("KXH");
  ASSERT_TRUE(Read(*read, words));
  EXPECT_EQ(read->GetDev(0)->GetObject(1)->GetComment(), "two  lines");
  EXPECT_EQ(read->GetDev(0)->GetObject(2)->GetComment(), "Breaker 2");
  EXPECT_EQ(read->GetDev(0)->GetComment(), "Meter");
  EXPECT_EQ(read->Ports().GetItem(0)->GetComment(), "Upper level");
  EXPECT_EQ(read->Ports().GetItem(1)->GetComment(), "Field bus");
}

TEST_F(BINFormatTest, InterfaceLinesNameAPortByItsIndex) {
  struct Case {
    std::string Line;
    std::vector<std::string> Names;
  };
  // clang-format off
  const Case cases[] = {
      {"kxport 2 ifname eth1", {"a", "b", "eth1"}},
      {"kxport  0   ifname  br0 ", {"br0", "b", "c"}},
      {"kxport x ifname eth1", {"a", "b", "c"}},     // no number ends the line
      {"kxport 3 ifname eth1", {"a", "b", "c"}},     // beyond the ports
      {"kxport -1 ifname eth1", {"a", "b", "c"}},
      {"ifname eth1 kxport 1", {"a", "b", "c"}},     // no port named yet
      {"kxport 1 ifname", {"a", "b", "c"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    auto doc = MakeDoc("KXH");
    for (const char* name : {"a", "b", "c"})
      AddPort(*doc, prIec60870Up, name)->InterfaceName = name;
    TBINFormat format;
    format.SetSetupData(doc.get());
    format.ApplyInterfaceLines({c.Line});
    std::vector<std::string> names;
    doc->Ports().ForEach([&names](Port* p) { names.push_back(p->InterfaceName); });
    EXPECT_EQ(names, c.Names);
  }
}

TEST_F(BINFormatTest, FormulasThatDoNotCompileAreZeroWhenAsked) {
  auto doc = MakeDoc("KXH");
  doc->GetGeneralConf().SetSetupVer(4);
  ObjektFrm* f = doc->InsertFormulaObjectsSilent(nullptr, -1, 3);
  doc->GetFormulaObject(0)->SetFormula("@999+1");
  doc->GetFormulaObject(1)->SetFormula("(((");
  f->SetFormula("2*");
  std::string first;
  doc->CompileFormulaObject(*doc->GetFormulaObject(0), first);
  ASSERT_FALSE(first.empty());

  TBINFormat format;
  Bind(format, *doc);
  TWords words;
  EXPECT_FALSE(format.WriteImage(words, true, 4));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Message, first);
  EXPECT_EQ(Reports[0].Caption, "Formula No. 1 Error.");

  Reports.clear();
  format.ZeroFormulaOnError = true;
  ASSERT_TRUE(format.WriteImage(words, true, 4));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Message, first + "\r\nAnd 2 other errorneus formula(s).");
  EXPECT_EQ(Reports[0].Caption, "Formula No. 1 Error.");
  // Each is the constant 0: one member.
  EXPECT_EQ(words[26], 3);
}

TEST_F(BINFormatTest, FormulaMembersCarryPositionsOfObjectsInTheImage) {
  auto doc = MakeBinConfig("KXH", 4);
  const TWords words = Write(*doc, 4);
  TBINImageLayout layout;
  std::string error;
  ASSERT_TRUE(BINScanImage(words.data(), words.size(), layout, error));
  std::vector<uint32_t> written;
  for (size_t m = 0; m < layout.NM; ++m) {
    const uint16_t* r = words.data() + layout.Members + m * cBINMemberWords;
    if ((r[1] >> 8) == fkObject) written.push_back(r[2] | (uint32_t{r[3]} << 16));
  }
  std::vector<uint32_t> kept;
  const TFormulaMembersList& members = doc->GetFormulaObject(0)->Members();
  for (int m = 0; m < members.Count(); ++m) {
    if (members.GetItem(m)->Kind == fkObject) kept.push_back(members.GetItem(m)->Value);
  }
  std::sort(written.begin(), written.end());
  std::sort(kept.begin(), kept.end());
  // @101 and @102 are objects 1 and 2 of the first device; the configuration keeps addresses.
  EXPECT_EQ(written, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(kept, (std::vector<uint32_t>{101, 102}));
}

TEST_F(BINFormatTest, FormulaOnAnObjectOutsideTheImageStopsTheWrite) {
  // Firmware 0 writes three QJ modules: the fourth module's objects are not in the image.
  auto doc = MakeDoc("KXD");
  doc->GetQJModuleObject(3, 0)->SetAddressUp(500);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("@500");
  TBINFormat format;
  Bind(format, *doc);
  TWords words;
  EXPECT_FALSE(format.WriteImage(words, true, 3));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Message, "Formula contains object adresses that don't exist.");
  EXPECT_EQ(Reports[0].Caption, "Formula No. 1 Error.");
}

TEST_F(BINFormatTest, SetupVersion3ReadMovesPortAddressesOntoEth0) {
  auto doc = MakeDoc("KXH");
  TGeneralConf& gen = doc->GetGeneralConf();
  gen.SetSetupVer(3);
  gen.SetFirmwareVersion(1171);
  gen.IpAddress = "10.1.2.3";
  gen.NetMaskBitCount = 16;
  SetBINIpPresent(gen, true);
  for (const char* local : {"10.1.2.3", "10.1.9.9"}) {
    Port* p = AddPort(*doc, prIec60870Up, local);
    p->SetCommunicationMode(3);
    TPortTcpIpConf tcp = p->GetTcpIp();
    TcpIpConfSetGateway(tcp, local);
    TcpIpConfSetMaskBits(tcp, 16);
    p->SetTcpIp(tcp);
  }
  const TWords words = Write(*doc, 3);

  auto read = MakeDoc("KXH");
  ASSERT_TRUE(Read(*read, words));
  // The gateway's own address is eth0's, no longer the port's; another becomes an alias.
  EXPECT_EQ(read->GetInterfaceIP("eth0"), "10.1.2.3");
  EXPECT_EQ(TcpIpConfGetGateway(read->Ports().GetItem(0)->GetTcpIp()), "0.0.0.0");
  EXPECT_EQ(TcpIpConfGetGateway(read->Ports().GetItem(1)->GetTcpIp()), "10.1.9.9");
  EXPECT_EQ(read->Ports().GetItem(1)->InterfaceName, "eth0:2");
  EXPECT_EQ(read->GetGeneralConf().GetLoadedSetupVer(), 3);
}

TEST_F(BINFormatTest, FileThatCannotBeReadChangesNothing) {
  auto source = MakeBinConfig("KXH", 4);
  const std::string big = (Dir / "big.bin").string();
  { std::ofstream out(big, std::ios::binary); }
  std::filesystem::resize_file(big, cBINMaxReadBytes + 2);
  const std::string fifo = (Dir / "fifo.bin").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string names[] = {(Dir / "missing.bin").string(), Dir.string(), big, fifo};
  auto doc = MakeDoc("KXH");
  ASSERT_TRUE(Read(*doc, Write(*source, 4)));
  const std::string before = CsvText(*doc);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TBINFileFormat format;
    Reports.clear();
    Bind(format, *doc);
    EXPECT_FALSE(format.LoadFromFile(name));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Caption, "Read Error");
    EXPECT_NE(Reports[0].Message.find(name), std::string::npos) << Reports[0].Message;
    EXPECT_FALSE(format.ReadFileInfo(name));
  }
  // A file that reads but holds a damaged image: nothing is cleared either.
  TWords cut = Write(*source, 4);
  cut.resize(40);
  FixCheckWord(cut);
  const std::string damaged = (Dir / "damaged.bin").string();
  {
    std::ofstream out(damaged, std::ios::binary);
    out << BINWordsToFileBytes(cut);
  }
  TBINFileFormat format;
  Bind(format, *doc);
  EXPECT_FALSE(format.LoadFromFile(damaged));
  EXPECT_EQ(CsvText(*doc), before);
}

// An image cut short is refused and changes nothing, wherever the cut lies: at every 256th byte
// of a file the program writes.
TEST_F(BINFormatTest, AnImageCutAtAnyPointIsRefused) {
  auto source = MakeBinConfig("KXH", 4);
  const std::string bytes = BINWordsToFileBytes(Write(*source, 4));
  auto doc = MakeDoc("KXH");
  ASSERT_TRUE(Read(*doc, Write(*source, 4)));
  const std::string before = CsvText(*doc);
  const std::string file = (Dir / "cut.bin").string();
  TBINFileFormat format;
  Bind(format, *doc);
  ASSERT_GT(bytes.size(), 1024u);
  for (size_t cut = 0; cut < bytes.size(); cut += 256) {
    SCOPED_TRACE(fmt::format("cut after byte {} of {}", cut, bytes.size()));
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << bytes.substr(0, cut);
    }
    Reports.clear();
    EXPECT_FALSE(format.LoadFromFile(file));
    EXPECT_FALSE(Reports.empty());
  }
  EXPECT_EQ(CsvText(*doc), before);
}

TEST_F(BINFormatTest, FileInfoNamesTheProductOfTheXmlPart) {
  auto source = MakeBinConfig("KXH", 4);
  TBINFileFormat writer;
  Bind(writer, *source);
  const std::string file = (Dir / "kxSetup.bin").string();
  ASSERT_TRUE(writer.SaveToFile(file));
  // A password in the XML part: the file is the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto doc = MakeDoc("KXH");
  TBINFileFormat reader;
  Bind(reader, *doc);
  // The upload file is the work folder's. (Its XML header holds the time of its own build, so
  // its size may differ from the first file's.)
  ASSERT_TRUE(writer.WriteUploadFile());
  EXPECT_EQ(std::filesystem::path(writer.GetUploadFileName()).filename(), "kxSetup.bin");
  ASSERT_TRUE(reader.ReadFileInfo(writer.GetUploadFileName()));
  EXPECT_EQ(reader.GetFileProductSettings().GetProductCode(), "KXH");
  std::filesystem::remove(writer.GetUploadFileName());

  ASSERT_TRUE(reader.ReadFileInfo(file));
  EXPECT_EQ(reader.GetFileProductSettings().GetProductCode(), "KXH");
  EXPECT_EQ(doc->GetPrtCount(), 0);
  EXPECT_EQ(doc->GetGeneralConf().AnalogGroup2, 17);
}

// Every field of the binary records set apart from the others, so that a field written to or
// read from the wrong word or byte shows.
void FillRecordFields(TKXSetupData& Doc) {
  int n = 1;
  auto next = [&n](int Modulo) { return n++ % Modulo; };
  for (int i = 0; i < Doc.GetPrtCount(); ++i) {
    Port& p = *Doc.Ports().GetItem(i);
    p.Parity = static_cast<uint8_t>(next(3));
    p.StopBit = static_cast<uint8_t>(next(3));
    p.PortLinkAddress = static_cast<uint16_t>(1000 + next(500));
    p.IECPortASDUAddress = static_cast<uint16_t>(2000 + next(500));
    p.PollingAnsweringDelay = static_cast<uint16_t>(300 + next(50));
    p.IECObjectLength = static_cast<uint8_t>(2 + next(2));
    p.LengthOfASDUAddress = static_cast<uint8_t>(1 + next(2));
    p.AllowRouting = 1;
    p.SupressEcho = 1;
    p.ReplaceEventhrs = 1;
    p.SetTimeSettings(static_cast<uint8_t>(next(7)));
    p.DataBits = 7;
    p.QueryTimeout = static_cast<uint16_t>(4000 + next(500));
    p.FailedQueryCountfordisablingcontr = static_cast<uint8_t>(next(200));
    p.QueryIntervalforRetryBalmode = static_cast<uint8_t>(next(200));
  }
  for (int i = 0; i < Doc.GetDevCount(); ++i) {
    Device& d = *Doc.GetDev(i);
    d.SetMinuteTimeSync(true);
    d.Takeover = 1;
    d.ReplaceEventhrs = 1;
    d.ASDUaddrlen = 2;
    d.Objectaddrlen = 3;
    d.SignalBlocking = 0x345678 + next(100);
    for (int j = 0; j < d.GetObjectCount(); ++j) {
      Objekt& o = *d.GetObject(j);
      o.SetForbidCalling(1);
      o.SetAnalogGroup(1 + next(3));
      o.SetReservedFlag(next(2));
      o.SetNoFlags(1);
      o.SetSubTypeUp(1 + next(9));
      o.SetSubTypeDown(1 + next(2));
      o.SetIndexField(2 + next(5));
      o.SetDB1FsRaw(static_cast<uint16_t>(40000 + next(1000)));
      o.SetDB2FsRaw(static_cast<uint8_t>(next(250)));
      o.SetCritMinFsOnEvNrRaw(next(250));
      o.SetCritMaxFsOffEvNrRaw(next(250));
      o.SetRawMin(-1.5 * next(100));
      o.SetScaleMax(1000.25 + next(100));
      o.SetForbPortsCode(static_cast<uint16_t>(next(7)));
      o.SetChNr(500 + next(100));
      o.SetObjAddrDown(0x20000 + 7 * j);
    }
  }
  for (int i = 0; i < Doc.GetFrmObjCount(); ++i) {
    ObjektFrm& f = *Doc.GetFormulaObject(i);
    f.SetInvert(1);
    f.SetBlinkLED(true);
    f.SetExecutionCount(2);
    f.SetDelayInMinutes(1);
    f.SetEnableFirstControl(1);
    f.SetDOaddr(0x30405);
    f.SetDelay(9);
    f.SetRawMin(-3.5);
    f.SetScaleMax(77.75);
    f.SetLEDno(6);
    f.SetModule(2);
    f.SetDB1FsRaw(12345);
  }
  for (int m = 0; m < cBINMaxQJModules; ++m) {
    for (int j = 0; j < static_cast<int>(cBINQJModuleObjects); ++j) {
      if (Objekt* o = Doc.GetQJModuleObject(m, j)) {
        o->SetInvert(next(2));
        o->SetReservedFlag(next(2));
        o->SetAddressUp(5000 + 100 * m + j);
        o->SetScaleMin(-next(50));
      }
    }
  }
}

// Images of every product at every setup version and on the firmware generations whose layout
// differs, and what their read gives, as pinned in tests/formats/data/bin: the layout moves
// only on purpose. QOR_PIN_BIN_IMAGES=1 writes the files anew.
TEST_F(BINFormatTest, ImagesAndTheirReadsAreAsPinned) {
  struct Case {
    std::string_view Product;
    int SetupVersion;
    bool DeviceWords;
    int Firmware;  // 0: as the product's defaults and MakeBinConfig leave it
    bool ButtonPanel;
  };
  const std::string_view products[] = {
      "KXD", "KXD/QJ", "KXF", "KXF-1111-R211-C0", "KXH",     "KXH-1112-R211-C0", "QJN", "QJW",
      "KXQ", "KXS",    "KXP", "KXP-C1-D",         "KXJ-A-B",
  };
  std::vector<Case> cases;
  for (const std::string_view product : products) {
    for (const int version : {1, 2, 3, 4})
      cases.push_back({product, version, version != 2, 0, false});
  }
  // The object type's flag bit, three QJ modules, the TCP data and strings beside the QJ block.
  // clang-format off
  const Case firmware[] = {
      {"KXD", 3, true, 150, false},
      {"KXD", 3, true, 316, false},
      {"KXD", 3, true, 317, true},
      {"QJN", 3, true, 317, false},
      {"KXD", 4, true, 1200, false},
      {"KXH", 4, true, 180, false},
  };
  // clang-format on
  cases.insert(cases.end(), std::begin(firmware), std::end(firmware));

  const std::filesystem::path folder =
      std::filesystem::path(QOR_TEST_DATA_DIR).parent_path() / "formats" / "data" / "bin";
  const bool pin = std::getenv("QOR_PIN_BIN_IMAGES") != nullptr;
  if (pin) std::filesystem::create_directories(folder);
  auto fixed = [](TBINFormat& Format) {
    dynamic_cast<TDravikXMLDomParser&>(Format.XmlFormat().Parser())
        .SetOrigin({"2.7.0.113", "anna", "ws-7"});
    Format.XmlFormat().Parser().SetNowSource(
        [] { return test::LocalTimeOf(2026, 12, 14, 9, 5, 1); });
  };
  for (const Case& c : cases) {
    std::string name =
        fmt::format("{}-v{}{}", c.Product, c.SetupVersion, c.DeviceWords ? "" : "-plain");
    if (c.Firmware != 0) name += fmt::format("-fw{}", c.Firmware);
    if (c.ButtonPanel) name += "-panel";
    std::replace(name.begin(), name.end(), '/', '_');
    SCOPED_TRACE(name);
    Reports.clear();
    auto doc = MakeBinConfig(c.Product, c.SetupVersion);
    if (c.Firmware != 0)
      doc->GetGeneralConf().SetFirmwareVersion(static_cast<uint16_t>(c.Firmware));
    doc->ReservedBytes[3] = c.ButtonPanel ? 1 : 0;
    FillRecordFields(*doc);
    TBINFormat writer;
    Bind(writer, *doc);
    fixed(writer);
    TWords words;
    ASSERT_TRUE(writer.WriteImage(words, c.DeviceWords, c.SetupVersion));
    const std::string image = BINWordsToFileBytes(words);

    // Without the device words the image is for the device, which knows its firmware; the
    // reader takes the layout from them.
    std::string readBack;
    if (c.DeviceWords) {
      auto read = MakeDoc(c.Product);
      TBINFormat reader;
      Bind(reader, *read);
      fixed(reader);
      ASSERT_TRUE(reader.ReadImage(words.data(), words.size()));
      readBack = CsvText(*read);
    }
    EXPECT_TRUE(Reports.empty()) << Reports[0].Message;

    const std::filesystem::path imageFile = folder / (name + ".bin");
    const std::filesystem::path readFile = folder / (name + ".read.csv");
    if (pin) {
      std::ofstream(imageFile, std::ios::binary) << image;
      if (c.DeviceWords) std::ofstream(readFile, std::ios::binary) << readBack;
      continue;
    }
    auto load = [](const std::filesystem::path& File) {
      std::ifstream in(File, std::ios::binary);
      EXPECT_TRUE(in.good()) << File << " is missing";
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string pinned = load(imageFile);
    if (pinned != image) {
      size_t at = 0;
      while (at < std::min(pinned.size(), image.size()) && pinned[at] == image[at]) ++at;
      ADD_FAILURE() << "the image differs from word " << at / 2 << " on (" << image.size()
                    << " bytes, pinned " << pinned.size() << ")";
    }
    if (c.DeviceWords) EXPECT_EQ(readBack, load(readFile));
  }
}

}  // namespace
}  // namespace qor
