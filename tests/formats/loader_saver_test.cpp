/*
 * Checks how a file's kind is found, how configurations are saved and opened, and what is left
 * behind when an open is refused. The fixture gives each test its own folder and a loader bound to
 * one KXH document, and collects error messages in Errors. Tests write or save a file, open it
 * through the same loader and look at the return value, the document with its modified flag, and
 * the error the loader kept. Loader and document are shared within a test, so what one open leaves
 * is where the next one starts.
 */
#include "formats/loader_saver.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "formats/csv_format.h"
#include "formats/point_list.h"
#include "foundation/read_error.h"
#include "model/device.h"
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
    // Process number and test name make the folder unique, so tests that run at the same time do
    // not remove each other's files.
    Dir = fs::temp_directory_path() /
          ("qor-loader-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    Doc = MakeDoc("KXH");
    Doc->GetGeneralConf().SetSetupVer(4);
    Loader.SetData(Doc.get());
    // Only errors are collected; warnings pass unnoticed. A test that wants warnings sets its own
    // listener, which takes the place of this one, and Errors then stays as it is.
    Loader.SetOnMessage(
        [this](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          if (Code == cFormatMsgError) Errors.push_back(Text);
        });
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Write(const std::string& Name, const std::string& Text) {
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete when its name is returned.
    std::ofstream((Dir / Name).string(), std::ios::binary) << Text;
    return (Dir / Name).string();
  }

  fs::path Dir;
  std::unique_ptr<TKXSetupData> Doc;
  // Declared after Doc and therefore destroyed before it, so the loader never outlives the
  // document it is bound to.
  TConfLoaderSaver Loader;
  std::vector<std::string> Errors;
};

// One trailing ".tmp" is ignored, after which the ending must match in lower case: "a.csv.tmp"
// counts as "a.csv", while "a.tmp" has no ending left to go by. ".xz" without ".tar" is not
// enough, and neither is a bare "csv" without a dot.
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
  for (const Case& c : cases)
    EXPECT_EQ(TConfLoaderSaver::KindFromExtension(c.Name), c.Kind) << c.Name;
}

TEST_F(LoaderSaverTest, PointListHeaderWinsOverTheCsvName) {
  const std::string name = Write("list.csv", std::string(cSorvoKImportHeader) + "\r\n");
  EXPECT_EQ(Loader.DetectKind(name), cFileKindPointList);
  EXPECT_EQ(Loader.DetectKind(Write("plain.csv", "#Setup;x\r\n")), cFileKindCSV);
}

TEST_F(LoaderSaverTest, MissingFileRaisesOnTheContentTest) {
  // The name alone does not settle a .csv, since it may be a point list. The content has to be
  // read, so a missing file throws and is not reported as CSV.
  EXPECT_THROW(Loader.DetectKind((Dir / "none.csv").string()), EReadError);
}

TEST_F(LoaderSaverTest, XmlAloneIsRefusedAndLeavesTheFlagAsItWas) {
  AddPort(*Doc, prIec60870Up, "Up");
  // A kind of 0 lets the loader go by the name; it writes the kind it found back into the
  // variable. That is why the variable is reset to 0 before each further call.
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
  // The code is switched just long enough to write a file that names KXD. The refused open must
  // then leave KXH in place, so a product named in a file must not be applied before the file is
  // accepted.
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

// Unlike the refused XML, a CSV is read straight into the document, so a failed read may have
// changed it. The flag is cleared first to show that the read itself sets it.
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
  // The kind is passed in and no file of this name is written here, yet the load must succeed. The
  // separators noted before must still be set after it.
  EXPECT_TRUE(Loader.LoadFromFileAs("defaults.csv", kind));
  EXPECT_EQ(csv.GetFieldSeparator(), field);
  EXPECT_EQ(csv.GetDecimalSeparator(), decimal);
}

// Every refusal of an open leaves its error in one shape: kind, place where the reader knows it,
// the message the user reads, and whether the reader sent it through its events already.
TEST_F(LoaderSaverTest, EveryRefusedOpenKeepsItsErrorInOneShape) {
  AddPort(*Doc, prIec60870Up, "Up");
  int kind = 0;
  ASSERT_TRUE(Loader.SaveToFile((Dir / "whole.xml").string(), kind));
  kind = 0;
  ASSERT_TRUE(Loader.SaveToFile((Dir / "image.bin").string(), kind));
  std::string image;
  {
    std::ifstream in((Dir / "image.bin").string(), std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GE(image.size(), 4u);
  // XOR with a value other than zero always changes the byte, so the image differs from the saved
  // one whatever its last byte was.
  image.back() = static_cast<char>(image.back() ^ 0x5A);
  // Offsets in an image count 16-bit words: an image of 1000 bytes has its last word, the one
  // damaged here, at 499.
  const int64_t checkWord = static_cast<int64_t>(image.size() / 2 - 1);

  using K = TReadErrorKind;
  struct Case {
    std::string File;
    K Kind;
    const char* Text;  // in the message
    int Line;
    // -1 stands for an offset that is not compared, and a Line of 0 for an error without a place.
    int64_t Offset;
    bool Reported;
  };
  // clang-format off
  const Case cases[] = {
    {Write("notes.txt", "hello\r\n"), K::UnknownKind, ".csv, .bin, .tar.xz or .xml", 0, -1, false},
    {Write("scl.xml", "<?xml version=\"1.0\"?>\n<SCL/>\n"), K::NotAConfiguration,
     "its root element is <SCL>, not <Setup>", 0, -1, false},
    {Write("setup.xml", "<Setup><Other/></Setup>"), K::NotAConfiguration,
     "its <Setup> element has no <Device> element", 0, -1, false},
    {Write("broken.xml", "<Setup>\n<Device>\n</Setup>\n"), K::Malformed, "line 3", 3, -1, false},
    {(Dir / "whole.xml").string(), K::NotAConfiguration, cXmlAloneRefusedMsg, 0, -1, true},
    {Write("short.csv", ";\r\n"), K::BadHeader, "decimal separator", 1, -1, true},
    {Write("damaged.bin", image), K::Malformed, "CRC check failed", 0, checkWord, false},
    {Write("empty.bin", ""), K::Empty, "it is empty", 0, -1, false},
    {Write("empty.csv", ""), K::Empty, "holds no configuration: it is empty", 0, -1, false},
    {Write("plain.tar.xz", "not packed\n"), K::Malformed, "cannot be opened as tar.xz", 0, -1, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    // Emptied for each file, so that a reported message is found only if this very open sent it.
    Errors.clear();
    EXPECT_FALSE(Loader.OpenFile(c.File, "KXH"));
    const TReadError& error = Loader.LastError();
    EXPECT_EQ(error.Kind, c.Kind);
    EXPECT_NE(error.Message.find(c.Text), std::string::npos) << error.Message;
    EXPECT_EQ(error.Line, c.Line);
    if (c.Offset >= 0) EXPECT_EQ(error.Offset, c.Offset);
    // Reported through the message event (the BIN format's error event has no listener here):
    // then it is the message sent.
    EXPECT_EQ(Loader.LastErrorReported(), c.Reported);
    if (c.Reported) EXPECT_NE(std::find(Errors.begin(), Errors.end(), error.Message), Errors.end());
  }

  // A file that cannot be opened raises its error and keeps it.
  EXPECT_THROW(Loader.OpenFile((Dir / "none.csv").string(), "KXH"), EReadError);
  EXPECT_EQ(Loader.LastError().Kind, K::Unreadable);

  // A read that goes on from a bad cell keeps it, with its place, and clears it at the next.
  kind = 0;
  ASSERT_TRUE(Loader.SaveToFile((Dir / "good.csv").string(), kind));
  const std::string good = (Dir / "good.csv").string();
  std::vector<std::string> lines = LoadCSVLines(good);
  lines.push_back("#Formula Object Configuration");
  lines.push_back("#caption");
  lines.push_back("z,0,0,1,q");
  SaveCSVLines((Dir / "cell.csv").string(), lines);
  EXPECT_TRUE(Loader.OpenFile((Dir / "cell.csv").string(), "KXH"));
  EXPECT_EQ(Loader.LastError().Kind, K::IllegalValue);
  // The bad row, with a letter where a number belongs, is appended last, and lines are counted
  // from 1. Its number is thus the number of lines: three lines added to 40 give 43.
  EXPECT_EQ(Loader.LastError().Line, static_cast<int>(lines.size()));
  EXPECT_TRUE(Loader.LastErrorReported());
  EXPECT_TRUE(Loader.OpenFile(good, "KXH"));
  EXPECT_FALSE(Loader.LastError().Failed());
}

// A description that a device names and that is not found is said at the open: the devices stay
// unlinked, the file is read.
TEST_F(LoaderSaverTest, ADescriptionThatIsGoneIsNamedAtTheOpen) {
  AddPort(*Doc, prIec61850Down, "61850");
  Device* dev = test::AddDevice(*Doc, Doc->GetPrtCount() - 1, "IED");
  const std::string gone = (Dir / "gone.icd").string();
  // Filter() hands out a constant reference, so the cast is needed to set it. The text is split at
  // "->": the part before the first arrow becomes the file name checked at the end.
  const_cast<T61850Filter&>(dev->Filter()).FromText(gone + "->IED1->");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Loader.SaveToFile((Dir / "named.csv").string(), kind));
  std::vector<std::string> warnings;
  // The listener refers to a local list, so the loader must not send messages once the test body
  // has ended.
  Loader.SetOnMessage(
      [&warnings](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
        if (Code == cFormatMsgWarning) warnings.push_back(Text);
      });
  ASSERT_TRUE(Loader.OpenFile((Dir / "named.csv").string(), "KXH"));
  EXPECT_EQ(warnings,
            std::vector<std::string>{"The IEC 61850 description " + gone +
                                     " that devices name was not found or not read: they stay "
                                     "unlinked until it is loaded again"});
  EXPECT_EQ(Doc->GetDev(Doc->GetDevCount() - 1)->Filter().FileName, gone);
}

// An image read from a device replaces the whole configuration and clears the mark; one that
// does not read changes nothing, the mark included.
TEST_F(LoaderSaverTest, AnImageReplacesAllOrNothing) {
  AddPort(*Doc, prIec60870Up, "Upper level");
  std::vector<uint16_t> words;
  ASSERT_TRUE(Loader.SaveToImage(words, true, 4));
  const int ports = Doc->GetPrtCount();
  AddPort(*Doc, prIec60870Up, "Edited");
  Doc->SetModified(true);
  std::vector<uint16_t> damaged = words;
  // One flipped bit is enough for the image to be refused. It is made in a copy, as the intact
  // words are read afterwards.
  damaged[1] ^= 1;
  EXPECT_FALSE(Loader.LoadFromImage(damaged.data(), damaged.size()));
  EXPECT_FALSE(Loader.LastLoadChangedData());
  // The port added after the image was made tells the two outcomes apart: ports + 1 means the
  // document was left alone, ports means it was replaced.
  EXPECT_EQ(Doc->GetPrtCount(), ports + 1);
  EXPECT_TRUE(Doc->IsModified());
  EXPECT_TRUE(Loader.LoadFromImage(words.data(), words.size()));
  EXPECT_EQ(Doc->GetPrtCount(), ports);
  EXPECT_FALSE(Doc->IsModified());
}

// The loader and the CSV format inside the object point back to that same object, so a document of
// this type can be loaded and saved without binding anything first.
TEST(SetupDataFile, CarriesItsOwnBoundLoader) {
  TKXSetupDataFile doc;
  EXPECT_EQ(doc.Loader().GetData(), &doc);
  EXPECT_EQ(doc.GetCSVFormat().GetSetupData(), &doc);
}

}  // namespace
}  // namespace qor
