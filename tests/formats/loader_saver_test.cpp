#include "formats/loader_saver.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "formats/csv_format.h"
#include "formats/point_list.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::AddPort;
using test::MakeDoc;

class LoaderSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("qor-loader-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    Doc = MakeDoc("KXH");
    Doc->GetGeneralConf().SetSetupVer(4);
    Loader.SetData(Doc.get());
    Loader.SetOnMessage([this](TFileFormat*, int Code, const std::string& Text,
                               const std::string&, int&) {
      if (Code == cFormatMsgError) Errors.push_back(Text);
    });
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Write(const std::string& Name, const std::string& Text) {
    std::ofstream((Dir / Name).string(), std::ios::binary) << Text;
    return (Dir / Name).string();
  }

  fs::path Dir;
  std::unique_ptr<TKXSetupData> Doc;
  TConfLoaderSaver Loader;
  std::vector<std::string> Errors;
};

TEST(LoaderSaverKind, ByNameExactAndTmpAware) {
  struct Case {
    const char* Name;
    int Kind;
  };
  // clang-format off
  const Case cases[] = {
    {"a.csv", cFileKindCSV},        {"a.csv.tmp", cFileKindCSV},
    {"a.bin", cFileKindBIN},        {"a.bin.tmp", cFileKindBIN},
    {"a.tar.xz", cFileKindTarXz},   {"a.tar.xz.tmp", cFileKindTarXz},
    {"a.xml", cFileKindXML},        {"a.CSV", cFileKindUnknown},
    {"a.xz", cFileKindUnknown},     {"a.tmp", cFileKindUnknown},
    {"a.txt", cFileKindUnknown},    {"csv", cFileKindUnknown},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(TConfLoaderSaver::KindFromExtension(c.Name), c.Kind) << c.Name;
}

TEST_F(LoaderSaverTest, PointListHeaderWinsOverTheCsvName) {
  const std::string name = Write("list.csv", std::string(cSorvoKImportHeader) + "\r\n");
  EXPECT_EQ(Loader.DetectKind(name), cFileKindPointList);
  EXPECT_EQ(Loader.DetectKind(Write("plain.csv", "#Setup;x\r\n")), cFileKindCSV);
}

TEST_F(LoaderSaverTest, MissingFileRaisesOnTheContentTest) {
  EXPECT_THROW(Loader.DetectKind((Dir / "none.csv").string()), EConfLoaderSaverError);
}

TEST_F(LoaderSaverTest, XmlAloneIsRefusedAndLeavesTheFlagAsItWas) {
  AddPort(*Doc, prIec60870Up, "Up");
  int kind = 0;
  ASSERT_TRUE(Loader.SaveToFile((Dir / "a.xml").string(), kind));
  EXPECT_EQ(kind, cFileKindXML);
  Doc->SetModified(true);
  kind = 0;
  EXPECT_FALSE(Loader.LoadFromFileAs((Dir / "a.xml").string(), kind));
  EXPECT_EQ(kind, cFileKindXML);
  EXPECT_TRUE(Doc->IsModified());
  EXPECT_EQ(Doc->GetPrtCount(), 1);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("a.xml"), std::string::npos);
  EXPECT_FALSE(Loader.LastLoadChangedData());

  // Opened, it leaves the product it names off the configuration too.
  Doc->GetProductSettings().SetProductCode("KXD");
  kind = 0;
  ASSERT_TRUE(Loader.SaveToFile((Dir / "kxd.xml").string(), kind));
  Doc->GetProductSettings().SetProductCode("KXH");
  EXPECT_FALSE(Loader.OpenFile((Dir / "kxd.xml").string(), "KXH"));
  EXPECT_FALSE(Loader.LastLoadChangedData());
  EXPECT_EQ(Doc->GetProductSettings().GetProductCode(), "KXH");
}

TEST_F(LoaderSaverTest, SaveByNameFailsForUnknownExtension) {
  int kind = 0;
  EXPECT_FALSE(Loader.SaveToFile((Dir / "a.txt").string(), kind));
  EXPECT_EQ(kind, cFileKindUnknown);
  EXPECT_FALSE(fs::exists(Dir / "a.txt"));
}

TEST_F(LoaderSaverTest, FailedCsvReadLeavesTheConfigurationModified) {
  Doc->ClearModified();
  int kind = 0;
  EXPECT_FALSE(Loader.LoadFromFileAs(Write("bad.csv", "not a configuration\r\n"), kind));
  EXPECT_EQ(kind, cFileKindCSV);
  EXPECT_TRUE(Doc->IsModified());
  EXPECT_TRUE(Loader.LastLoadChangedData());
}

TEST_F(LoaderSaverTest, DefaultsKeepTheConfiguredSeparators) {
  TCSVFileFormat& csv = Loader.CsvFormat();
  const char field = csv.GetFieldSeparator();
  const char decimal = csv.GetDecimalSeparator();
  int kind = cFileKindCSV;
  EXPECT_TRUE(Loader.LoadFromFileAs("defaults.csv", kind));
  EXPECT_EQ(csv.GetFieldSeparator(), field);
  EXPECT_EQ(csv.GetDecimalSeparator(), decimal);
}

TEST(SetupDataFile, CarriesItsOwnBoundLoader) {
  TKXSetupDataFile doc;
  EXPECT_EQ(doc.Loader().GetData(), &doc);
  EXPECT_EQ(doc.GetCSVFormat().GetSetupData(), &doc);
}

}  // namespace
}  // namespace qor
