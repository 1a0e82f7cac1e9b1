// The two XML back ends side by side: the same document, written over libxml2 and over pugixml,
// and read back alike, apart from the OXml back end's own differences.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "formats/csv_format.h"
#include "formats/xml_backend.h"
#include "formats/xml_format.h"
#include "formats/xml_parser.h"
#include "foundation/constants.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "test_clock.h"
#include "xml_rich_configuration.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::AddDevice;
using test::AddPort;
using test::MakeDoc;

// Tests loop over this list, so a back end added here runs through them but also needs a name in
// BackendName and its own expectations.
constexpr TXMLParserType kBackends[] = {xml_msdom, xml_oxml};

// Used in failure traces and as the file name of a save.
std::string BackendName(TXMLParserType Backend) {
  return Backend == xml_oxml ? "oxml" : "dxml";
}

// The rich configuration and a device whose one object with an upward address has the sort key
// of an object without one, and a device on the virtual port with a control only (which gives no
// element there).
std::unique_ptr<TKXSetupData> ConfigurationWithAGroupTail() {
  auto doc = test::RichConfiguration();
  Device* tail = AddDevice(*doc, 0, "Tail");
  tail->SetInUse(true);
  // Two objects of the same type and downward address, of which just the second gets an upward
  // address, 12. The first is the object without one that shares its sort key.
  doc->InsertDeviceObjectsSilent(*tail, nullptr, -1, 2);
  for (int i = 1; i <= 2; ++i) {
    tail->GetObject(i)->SetType(Objekt::kTypeDI);
    tail->GetObject(i)->SetObjAddrDown(77);
  }
  tail->GetObject(2)->SetAddressUp(12);
  Device* controls = AddDevice(*doc, kVirtualPortIndex, "Controls");
  controls->SetInUse(true);
  Objekt* command = doc->InsertDeviceObjectsSilent(*controls, nullptr, -1, 1);
  command->SetType(Objekt::kTypeDO);
  command->SetAddressUp(40);
  return doc;
}

// The text with every run of whitespace between two tags taken out.
std::string WithoutLayout(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    // Looks past the whitespace after a tag. If another tag follows, the whitespace is dropped; if
    // text follows, it is kept, as it belongs to the text. "<a>\r\n  <b> x</b>" becomes "<a><b>
    // x</b>", and an element holding nothing but blanks becomes empty.
    if (Text[i] == '>') {
      size_t next = i + 1;
      while (next < Text.size() && std::strchr(" \t\r\n", Text[next]) != nullptr) ++next;
      out += '>';
      if (next < Text.size() && Text[next] == '<') {
        // One short of the next tag, because the loop still adds 1.
        i = next - 1;
        continue;
      }
      out.append(Text, i + 1, next - i - 1);
      i = next - 1;
      continue;
    }
    out += Text[i];
  }
  return out;
}

class XmlBackends : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "xml_oxml_test-XXXXXX").string();
    // mkdtemp writes the generated name over the X characters, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed cleanup does not turn into a
    // test failure.
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }

  // Config saved as an .xml file through the file format with Backend.
  std::string Saved(TKXSetupData& Config, TXMLParserType Backend) {
    TDravikXMLFileFormat format(Backend);
    format.SetSetupData(&Config);
    // Both saves must carry the same date and time, or the files would differ for a reason that
    // has nothing to do with the back end.
    format.Parser().SetNowSource([] { return test::LocalTimeOf(2026, 12, 14, 9, 5, 1); });
    // One file per back end, so a second save does not overwrite the first.
    const std::string path = FDir + "/" + BackendName(Backend) + ".xml";
    EXPECT_TRUE(format.SaveToFile(path));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string FDir;
};

TEST_F(XmlBackends, FormatBuildsOverTheDomOfItsBackend) {
  for (const TXMLParserType backend : kBackends) {
    TDravikXMLFileFormat format(backend);
    auto* parser = dynamic_cast<TDravikXMLDomParser*>(&format.Parser());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->Dom().Name(), backend == xml_oxml ? "pugixml" : "libxml2");
    format.SetBackend(backend == xml_oxml ? xml_msdom : xml_oxml);
    // The parser is fetched again because the switch puts another one in place; the earlier
    // pointer must not be used after it.
    parser = dynamic_cast<TDravikXMLDomParser*>(&format.Parser());
    EXPECT_EQ(parser->Dom().Name(), backend == xml_oxml ? "libxml2" : "pugixml");
  }
}

// The OXml back end may add an empty "Objects" to a device whose candidates are all later members
// of their groups; the default back end never writes an empty one. The model's groups hold only
// objects with an upward address, so their first member is always written and the files match.
TEST_F(XmlBackends, SavedFilesDifferAtMostInLayoutAndEmptyObjects) {
  auto config = ConfigurationWithAGroupTail();
  const std::string dxml = WithoutLayout(Saved(*config, xml_msdom));
  std::string oxml = WithoutLayout(Saved(*config, xml_oxml));
  // Makes sure that the device this test is about was written at all; otherwise equal files would
  // prove little.
  ASSERT_NE(dxml.find("<Device id=\"dev_0_1\" logger=\"Tail\">"), std::string::npos);
  EXPECT_EQ(dxml.find("<Objects/>"), std::string::npos);
  // "<Objects/>" has 10 characters. Each pass removes one and searches again from the start, until
  // none is left.
  for (size_t at = oxml.find("<Objects/>"); at != std::string::npos; at = oxml.find("<Objects/>"))
    oxml.erase(at, 10);
  EXPECT_EQ(oxml, dxml);
}

TEST_F(XmlBackends, EitherBackendReadsWhatEitherWroteBackIntoTheSameConfiguration) {
  auto original = ConfigurationWithAGroupTail();
  // The literal is split after \xFC because the following "d" is a hexadecimal digit and would be
  // read as part of the escape.
  original->Devices().GetItem(0)->SetComment(
      "Feeder S\xFC"
      "d \x80");  // model text, not ASCII
  // The copy is first filled from CSV lines, which gives it the ports and devices the XML is then
  // read into. Settings the CSV does not carry are listed separately, each with a way to read it
  // and a way to spoil it.
  TCSVFormat csv;
  csv.SetProgramVersionText("2.7.0.113");
  csv.SetSetupData(original.get());
  TCSVFormat::TLines lines;
  ASSERT_TRUE(csv.WriteToLines(lines, false, 0));
  std::vector<test::TSetting> settings = test::XmlOnlySettings();
  // The device name joins the list to check that the characters outside ASCII survive the way into
  // UTF-8 and back.
  settings.push_back({"device name",
                      [](TKXSetupData& C) { return C.Devices().GetItem(0)->GetComment(); },
                      [](TKXSetupData& C) { C.Devices().GetItem(0)->SetComment("x"); }});

  // Four combinations in all. The text is written once per writer and read by both readers.
  for (const TXMLParserType writer : kBackends) {
    TDravikXMLFileFormat out(writer);
    out.SetSetupData(original.get());
    out.BuildDocument();
    std::string text;
    out.GetUTF8Text(text);
    for (const TXMLParserType reader : kBackends) {
      SCOPED_TRACE(BackendName(writer) + " read by " + BackendName(reader));
      auto copy = MakeDoc("KXF");
      TCSVFormat in;
      in.SetSetupData(copy.get());
      ASSERT_TRUE(in.ReadFromLines(lines));
      // Puts wrong values in place first. Without this, a setting the reader skips could still
      // match by its default or by what the CSV brought.
      for (const test::TSetting& s : settings) s.Spoil(*copy);
      TDravikXMLFileFormat format(reader);
      format.SetSetupData(copy.get());
      // As the snapshot reads setup.xml: line by line.
      format.LoadFromLines(SplitLines(text));
      format.ReadConfiguration();
      EXPECT_EQ(format.GetFileProductSettings().GetProductCode(), "KXF");
      for (const test::TSetting& s : settings) {
        EXPECT_EQ(s.Get(*copy), s.Get(*original)) << s.Name;
      }
    }
  }
}

// What each back end makes of values the writer never writes.
TEST(XmlBackendReading, TheOXmlBackendReadsNumbersAndBooleansLeniently) {
  // What the configuration holds after reading, as text, one value per back end.
  struct TRead {
    std::optional<std::string> Dxml;  // none: the read fails
    std::optional<std::string> Oxml;
  };
  // At most one of the three fragments is filled in. The one that is decides further down which
  // part of the configuration is looked at; with none, it is the report controls.
  struct Case {
    const char* Name;
    const char* Protocol;  // inside the feeder's "Protocol"
    const char* Port;      // inside the modem's "Port"
    const char* History;   // inside "History"
    TRead Read;
  };
  // clang-format off
  const Case cases[] = {
      {"boolean in capitals", R"(<ReportControl path="r" dataChange="TRUE"/>)", "", "",
       {"1 60000", "0 60000"}},
      {"boolean as a number", R"(<ReportControl path="r" dataChange="1"/>)", "", "",
       {"1 60000", "0 60000"}},
      {"boolean of no kind", R"(<ReportControl path="r" dataChange="maybe"/>)", "", "",
       {std::nullopt, "0 60000"}},
      {"integrity period no number", R"(<ReportControl path="r" integrityPeriod="soon"/>)", "",
       "", {std::nullopt, "1 60000"}},
      {"no report control", "", "", "", {"none", "1 2500"}},
      {"check period no number", "", "<ConnectionCheckPeriod>20s</ConnectionCheckPeriod>", "",
       {std::nullopt, "20"}},
      {"save without id", "", "", R"(<Save dt="2026-01-02T00:00:00"/>)", {std::nullopt, "5 6"}},
      {"save id no number", "", "", R"(<Save id="two" dt="2026-01-03T00:00:00"/>)",
       {std::nullopt, "5 6"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const TXMLParserType backend : kBackends) {
      SCOPED_TRACE(std::string(c.Name) + " by " + BackendName(backend));
      auto doc = MakeDoc("KXF");
      AddPort(*doc, prIec60870Down, "Line");
      Port* modem = AddPort(*doc, prGprsModem, "Modem");
      // This value and those of the report control below differ from what the cases expect to be
      // read, so a value left untouched can be told from one that was read.
      modem->ConnectionCheckPeriod = 45;
      Device* feeder = AddDevice(*doc, 0, "Feeder");
      // In the case without a report control in the file, the default back end empties the list
      // and gives "none", while OXml leaves this item alone and gives "1 2500".
      T61850RCItem& control = *feeder->ReportControls().AddItem();
      control.DataChange = 1;
      control.IntegrityPeriod = 2500;

      // An id read as -1 makes the history number the entry after its last one.
      auto saved = std::make_unique<TFileSaveHistoryDataElem>();
      // With 5 as the last id, the added entry becomes 6, hence the expected "5 6".
      saved->Id = 5;
      saved->Time = "2026-01-01T00:00:00";
      doc->SaveHistory().AddEntry(std::move(saved));

      TDravikXMLFileFormat format(backend);
      format.SetSetupData(doc.get());
      format.LoadFromText(fmt::format(
          R"(<Setup device="Gateway"><Device id="Gateway">
             <Qor><SetupDevice>KXF</SetupDevice><History>{}</History></Qor>
             <Channel id="chan_0"><Device id="dev_0_0"><Protocol id="prot_0_0">{}</Protocol>
             </Device></Channel><Channel id="chan_1"><Port name="2">{}</Port></Channel>
             </Device></Setup>)",
          c.History, c.Protocol, c.Port));
      const std::optional<std::string>& expected = backend == xml_oxml ? c.Read.Oxml : c.Read.Dxml;
      // EReadError alone counts as the expected failure; another exception type would fail the
      // test.
      try {
        format.ReadConfiguration();
      } catch (const EReadError& error) {
        EXPECT_FALSE(expected) << error.what();
        // After a failed read the state of the configuration is not examined.
        continue;
      }
      ASSERT_TRUE(expected) << "read without error";
      std::string read;
      if (*c.History != '\0') {
        // The entry from the file must be added to the existing one, not replace it.
        ASSERT_EQ(doc->SaveHistory().Count(), 2);
        read = fmt::format("{} {}", doc->SaveHistory().GetEntry(0)->Id,
                           doc->SaveHistory().GetEntry(1)->Id);
      } else if (*c.Port != '\0') {
        read = std::to_string(modem->ConnectionCheckPeriod);
      } else if (feeder->ReportControls().Count() == 0) {
        read = "none";
      } else {
        const T61850RCItem& item = *feeder->ReportControls().GetItem(0);
        // "dataChange" comes first, then the integrity period. Where the file gives no usable
        // period the result is 60000, not the 2500 set before.
        read = fmt::format("{} {}", item.DataChange, item.IntegrityPeriod);
      }
      EXPECT_EQ(read, *expected);
    }
  }
}

TEST(XmlBackendReading, TheOXmlBackendImportsAnOldIdThatIsNoNumberAsNone) {
  // The first object has an old id that is no number and the second has none, so the two can be
  // compared after the import.
  const char* text =
      R"(<Setup device="Gateway"><Device id="Gateway"><Qor><SetupDevice>KXF</SetupDevice></Qor>
         <Channel id="chan_0"><Port name="1"/><Device id="dev_0_0"><Protocol>
         <Type isMaster="true"/></Protocol><Objects>
         <Object type="AI" oldId="x" comment="Voltage"/><Object type="AI" comment="Current"/>
         </Objects></Device></Channel></Device></Setup>)";
  for (const TXMLParserType backend : kBackends) {
    SCOPED_TRACE(BackendName(backend));
    auto doc = MakeDoc("KXF");
    TDravikXMLFileFormat format(backend);
    format.SetSetupData(doc.get());
    format.LoadFromText(text);
    if (backend == xml_msdom) {
      EXPECT_THROW(format.Parser().ImportDocument(), EReadError);
      // The failed import must not leave a half-built device in the configuration.
      EXPECT_EQ(doc->GetDevCount(), 0);
      continue;
    }
    format.Parser().ImportDocument();
    ASSERT_EQ(doc->GetDevCount(), 1);
    const Device& dev = *doc->Devices().GetItem(0);
    // Two imported objects and the device's own object 0 make three, so the imported ones start at
    // 1.
    ASSERT_EQ(dev.GetObjectCount(), 3);
    EXPECT_EQ(dev.GetObject(1)->GetComment(), "Voltage");
    // -1 stands for no running number; the unreadable id ends up exactly like the absent one of
    // the second object.
    EXPECT_EQ(dev.GetObject(1)->GetRunningNumber(), -1);
    EXPECT_EQ(dev.GetObject(2)->GetRunningNumber(), -1);
  }
}

}  // namespace
}  // namespace qor
