#include "formats/xml_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../model/document_fixtures.h"
#include "formats/xml_backend.h"
#include "model/port.h"
#include "test_clock.h"
#include "xml_test_helpers.h"

namespace qor {
namespace {

using test::At;
using test::MakeDoc;

class XmlFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("qor-xml-format-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
    Doc = MakeDoc("KXF");
    Format.SetSetupData(Doc.get());
    Backend().SetOrigin({"2.7.0.113", "anna", "ws-7"});
    Backend().SetNowSource([] { return test::LocalTimeOf(2026, 12, 14, 9, 5, 1); });
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  TDravikXMLConf_DXML& Backend() { return dynamic_cast<TDravikXMLConf_DXML&>(Format.Parser()); }
  static std::string Read(const std::filesystem::path& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path Dir;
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
  EXPECT_EQ(std::filesystem::status(secret).permissions() & (perms::group_all | perms::others_all),
            perms::none);
  EXPECT_NE(Read(secret).find("<![CDATA[s3cret]]>"), std::string::npos);
}

TEST_F(XmlFormatTest, FailedSaveWritesNothing) {
  const std::filesystem::path file = Dir / "missing" / "setup.xml";
  EXPECT_THROW(Format.SaveToFile(file.string()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(XmlFormatTest, OpeningParsesIntoTheBackEndAndLeavesTheConfiguration) {
  const std::filesystem::path file = Dir / "other.xml";
  std::ofstream(file) << "<Setup device=\"Other\"><Device id=\"Gateway\"><Qor><SetupDevice>KXQ"
                         "</SetupDevice></Qor><Channel id=\"chan_0\"/></Device></Setup>";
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
    EXPECT_EQ(e.Line(), 3);
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos);
  }
  EXPECT_EQ(Backend().Root().Attribute("device"), "Kept");
}

}  // namespace
}  // namespace qor
