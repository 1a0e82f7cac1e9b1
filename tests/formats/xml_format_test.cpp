/*
 * Saves and opens XML setup documents through the file format and compares the resulting files,
 * texts and permissions. The fixture owns a temporary folder, a small configuration and a format
 * bound to it, with origin and clock fixed so that the header of a saved file is predictable.
 * BuildDocument fills the document in the back end and ClearDocument empties it, while a save does
 * both by itself and leaves just the frame. Loading goes the other way but stops at the back end,
 * so the configuration stays as it was until it is read from there.
 */
#include "formats/xml_format.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../model/document_fixtures.h"
#include "formats/xml_backend.h"
#include "foundation/file_io.h"
#include "model/port.h"
#include "test_clock.h"
#include "xml_rich_configuration.h"
#include "xml_test_helpers.h"

namespace qor {
namespace {

using test::At;
using test::MakeDoc;

class XmlFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep the folders of tests that run in parallel processes apart.
    Dir = std::filesystem::temp_directory_path() /
          ("qor-xml-format-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
    Doc = MakeDoc("KXF");
    Format.SetSetupData(Doc.get());
    Backend().SetOrigin({"2.7.0.113", "anna", "ws-7"});
    // Single-digit hour, minute and second make the zero padding visible: 9, 5, 1 must come out as
    // "09:05:01".
    Backend().SetNowSource([] { return test::LocalTimeOf(2026, 12, 14, 9, 5, 1); });
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // The cast is to a reference, so it throws std::bad_cast once the format has been switched to a
  // back end of another type.
  TDravikXMLConf_DXML& Backend() { return dynamic_cast<TDravikXMLConf_DXML&>(Format.Parser()); }
  // Binary mode keeps the "\r\n" line ends as they are on disk. A file that cannot be opened reads
  // as an empty string.
  static std::string Read(const std::filesystem::path& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path Dir;
  // Format is handed a raw pointer to this document. Members are destroyed in reverse order, so
  // declaring Doc first keeps it alive for as long as Format exists.
  std::unique_ptr<TKXSetupData> Doc;
  TDravikXMLFileFormat Format;
};

TEST_F(XmlFormatTest, SavedFileIsTheIndentedDocumentWithoutDeclaration) {
  EXPECT_EQ(Format.GetKind(), cFileKindXML);
  const std::filesystem::path file = Dir / "setup.xml";
  ASSERT_TRUE(Format.SaveToFile(file.string()));
  const std::string text = Read(file);
  // clang-format off
  EXPECT_EQ(text,
      "<Setup device=\"Gateway\">\r\n"
      "  <Device id=\"Gateway\">\r\n"
      "    <Qor>\r\n"
      "      <Version>2.7.0.113</Version>\r\n"
      "      <SetupDevice>KXF</SetupDevice>\r\n"
      "      <Date>14.12.2026</Date>\r\n"
      "      <Time>09:05:01</Time>\r\n"
      "      <UserName>anna</UserName>\r\n"
      "      <ComputerNetName>ws-7</ComputerNetName>\r\n"
      "    </Qor>\r\n"
      "    <Timezone>" + Doc->GetTimeZones().GetLocalRule() + "</Timezone>\r\n"
      "    <Interfaces>\r\n"
      "      <Interface name=\"eth0\">\r\n"
      "        <IpAddress>192.168.0.111</IpAddress>\r\n"
      "        <Netmask>0.0.0.0</Netmask>\r\n"
      "        <Gateway>0.0.0.0</Gateway>\r\n"
      "      </Interface>\r\n"
      "    </Interfaces>\r\n"
      "  </Device>\r\n"
      "</Setup>\r\n");
  // clang-format on
  // No built document stays behind a save: only the frame is left.
  std::string left;
  Format.GetUTF8Text(left);
  EXPECT_EQ(left.find("Interfaces"), std::string::npos);
  EXPECT_NE(left.find("<Qor>"), std::string::npos);

  // The document's own text and file carry the declaration.
  Format.BuildDocument();
  std::string own;
  Backend().GetDocumentText(own);
  // Searching backwards from position 0 can match only at the start, so this is a "begins with"
  // test that does not scan the whole text.
  EXPECT_EQ(own.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  Backend().SaveDocumentToFile((Dir / "doc.xml").string());
  EXPECT_EQ(Read(Dir / "doc.xml"), own);
}

TEST_F(XmlFormatTest, FileWithAPasswordIsPrivate) {
  const std::filesystem::path plain = Dir / "plain.xml";
  ASSERT_TRUE(Format.SaveToFile(plain.string()));
  Port* web = Doc->InsertPortsSilent(nullptr, -1, 1);
  web->SetProtocol(prWebServer);
  web->WebUser = "admin";
  web->WebPassword = "s3cret";
  const std::filesystem::path secret = Dir / "secret.xml";
  ASSERT_TRUE(Format.SaveToFile(secret.string()));
  using std::filesystem::perms;
  // The mask drops the owner's bits: the owner may have any rights, while group and others must
  // have none.
  EXPECT_EQ(std::filesystem::status(secret).permissions() & (perms::group_all | perms::others_all),
            perms::none);
  // The password is stored readable inside the CDATA section, which is why the file's permissions
  // matter.
  EXPECT_NE(Read(secret).find("<![CDATA[s3cret]]>"), std::string::npos);
}

TEST_F(XmlFormatTest, FailedSaveWritesNothing) {
  // The parent folder does not exist, and the save must fail rather than create it.
  const std::filesystem::path file = Dir / "missing" / "setup.xml";
  EXPECT_THROW(Format.SaveToFile(file.string()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A save writes its text as it builds it: the file holds exactly the text of the whole document
// (and the compact text of the BIN image and the snapshot that of the whole document), for every
// back end and for documents with channels, slave ports, devices on the virtual port,
// formulas, status objects and the built-in I/O modules' channel.
TEST_F(XmlFormatTest, SaveWrittenAsItIsBuiltIsTheWholeDocumentsText) {
  // Two upward ports are added to the rich configuration, the second of them switched to TCP
  // client mode, so that both forms of such a port are written.
  auto withSlavePort = [] {
    auto doc = test::RichConfiguration();
    test::AddPort(*doc, prIec60870Up, "Upper");
    Port* client = test::AddPort(*doc, prIec60870Up, "Upper TCP");
    client->SetCommunicationMode(kCommModeTcpIpClient);
    return doc;
  };
  auto withModules = [](const char* Product) {
    auto doc = MakeDoc(Product);
    Port* line = test::AddPort(*doc, prIec60870Down, "Line");
    test::AddPort(*doc, prIec60870Up, "Upper");
    for (int d = 0; d < 3; ++d) {
      Device* dev = test::AddDevice(*doc, line->Index, "Dev");
      dev->SetInUse(true);
      doc->InsertDeviceObjectsSilent(*dev, nullptr, -1, 4);
      // Object 0 is left out, and the factor 10 keeps the addresses of the devices apart: device 0
      // gets 1 to 4, device 1 gets 11 to 14 and device 2 gets 21 to 24.
      for (int i = 1; i < dev->GetObjectCount(); ++i) dev->GetObject(i)->SetAddressUp(10 * d + i);
    }
    return doc;
  };
  struct Case {
    const char* Name;
    // A factory instead of a finished document, so that each back end starts from a configuration
    // no earlier save has touched.
    std::function<std::unique_ptr<TKXSetupData>()> Make;
  };
  const Case cases[] = {
      {"empty", [] { return MakeDoc("KXF"); }},
      {"rich", [] { return test::RichConfiguration(); }},
      {"slave ports", withSlavePort},
      {"KXP", [&] { return withModules("KXP-C1-D"); }},
      {"QJ", [&] { return withModules("KXF"); }},
  };
  for (const Case& c : cases) {
    for (TXMLParserType backend : {xml_msdom, xml_oxml}) {
      SCOPED_TRACE(std::string(c.Name) + (backend == xml_oxml ? " oxml" : " dxml"));
      std::unique_ptr<TKXSetupData> doc = c.Make();
      TDravikXMLFileFormat format(backend);
      format.SetSetupData(doc.get());
      auto& parser = dynamic_cast<TDravikXMLDomParser&>(format.Parser());
      parser.SetOrigin({"2.7.0.113", "anna", "ws-7"});
      parser.SetNowSource([] { return test::LocalTimeOf(2026, 12, 14, 9, 5, 1); });
      // The reference texts are taken from a fully built document, indented and compact. It is
      // cleared before the save paths run, so they cannot pass by handing out what was already
      // built.
      format.BuildDocument();
      std::string whole;
      format.GetXMLText(whole);
      std::string compact;
      format.GetUTF8Text(compact);
      format.ClearDocument();
      EXPECT_EQ(format.BuildUTF8Text(), compact);
      // The name is the same in each round, so later saves also cover replacing an existing file.
      const std::filesystem::path file = Dir / "streamed.xml";
      ASSERT_TRUE(format.SaveToFile(file.string()));
      EXPECT_EQ(Read(file), whole);
      // In pieces as small as one element, too.
      std::string pieces;
      size_t count = 0;
      // The callback receives the text in portions whose number is left open; joined in order of
      // arrival they must give the whole text.
      parser.StreamXMLText([&](std::string_view Text) {
        pieces += Text;
        ++count;
      });
      EXPECT_EQ(pieces, whole);
      EXPECT_GE(count, 1u);
    }
  }
}

// A save whose write fails half way (the file may grow no further) leaves the old file as it was
// and no temporary beside it, and no built document behind.
TEST_F(XmlFormatTest, SaveThatFailsHalfWayLeavesTheOldFile) {
  const std::filesystem::path file = Dir / "setup.xml";
  std::ofstream(file) << "old";
  Port* line = test::AddPort(*Doc, prIec60870Down, "Line");
  test::AddPort(*Doc, prIec60870Up, "Upper");
  Device* dev = test::AddDevice(*Doc, line->Index, "Dev");
  dev->SetInUse(true);
  // Lifts the limits of the model so that 4000 objects fit on one device.
  Doc->SetLimits(false);
  Doc->InsertDeviceObjectsSilent(*dev, nullptr, -1, 4000);
  for (int i = 1; i < dev->GetObjectCount(); ++i) dev->GetObject(i)->SetAddressUp(i);
  std::string whole;
  Format.BuildDocument();
  Format.GetXMLText(whole);
  Format.ClearDocument();
  // The document must be larger than 3 * 2^20 = 3145728 bytes. The limit set below is 3 * 2^19 =
  // 1572864 bytes, so the write breaks off with a good part of the file already written.
  ASSERT_GT(whole.size(), size_t{3} << 20);

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  // Just the soft limit is lowered. A process without privileges could not raise the hard limit
  // again.
  limited.rlim_cur = rlim_t{3} << 19;
  // By default SIGXFSZ ends the process. Ignored, it lets the write call return an error instead,
  // so this has to come before the limit is lowered.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // EXPECT and not ASSERT: a fatal failure would leave the test here, with the limit and the
  // signal handling still changed for the tests after it.
  EXPECT_THROW(Format.SaveToFile(file.string()), EWriteError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(Read(file), "old");
  for (const auto& entry : std::filesystem::directory_iterator(Dir)) {
    EXPECT_EQ(entry.path().filename(), "setup.xml");
  }
  std::string left;
  Format.GetUTF8Text(left);
  EXPECT_EQ(left.find("<Channel"), std::string::npos);
  // The same format object must be usable after the failure, now that the limit is lifted.
  ASSERT_TRUE(Format.SaveToFile(file.string()));
  EXPECT_EQ(Read(file), whole);
}

TEST_F(XmlFormatTest, OpeningParsesIntoTheBackEndAndLeavesTheConfiguration) {
  const std::filesystem::path file = Dir / "other.xml";
  std::ofstream(file) << "<Setup device=\"Other\"><Device id=\"Gateway\"><Qor><SetupDevice>KXQ"
                         "</SetupDevice></Qor><Channel id=\"chan_0\"/></Device></Setup>";
  // The loaded file has one channel of its own, so an unchanged port count shows that loading did
  // not reach the configuration.
  const int ports = Doc->GetPrtCount();
  EXPECT_TRUE(Format.LoadFromFile(file.string()));
  EXPECT_EQ(Doc->GetPrtCount(), ports);
  // A root named "Setup" is kept as it is.
  EXPECT_EQ(Backend().Root().Attribute("device"), "Other");
  EXPECT_FALSE(At(Backend().Root(), "Device/Channel").IsNull());
  // The back end is kept when it is chosen again, and with it the document.
  Format.SetBackend(xml_msdom);
  EXPECT_EQ(Backend().Root().Attribute("device"), "Other");

  EXPECT_TRUE(Format.ReadFileInfo(file.string()));
  EXPECT_EQ(Format.GetFileProductSettings().GetProductCode(), "KXQ");
  // Reading the file info reports failure by returning false, not by throwing: for a document
  // without the device part, for malformed text and for a file that does not exist.
  EXPECT_FALSE(Format.ReadFileInfoFromLines({"<Setup><Other/></Setup>"}));
  EXPECT_FALSE(Format.ReadFileInfoFromLines({"<Setup><Device>"}));
  EXPECT_FALSE(Format.ReadFileInfo((Dir / "none.xml").string()));
}

TEST_F(XmlFormatTest, ParseErrorSaysWhereAndKeepsTheDocument) {
  Format.LoadFromText("<Setup device=\"Kept\"/>");
  try {
    Format.LoadFromLines({"<Setup>", "  <Device>", "</Setup>"});
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    // "Device" is still open when "</Setup>" arrives, so the mismatch shows on the third line,
    // counted from 1.
    EXPECT_EQ(e.Line(), 3);
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos);
  }
  EXPECT_EQ(Backend().Root().Attribute("device"), "Kept");
}

}  // namespace
}  // namespace qor
