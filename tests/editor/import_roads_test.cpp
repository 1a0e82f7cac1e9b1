/*
 * Runs both import roads of the editor, the CSV import and the loading of a point list, against
 * good, damaged and foreign files. The fixture writes two configurations and keeps their bytes:
 * one is the file the editor has open, the other is the source from which the spoilt inputs are
 * built. Each case restores the open file, imports one input and compares text exports taken
 * before and after. A refused input must leave the configuration as it was; a taken one must
 * report its losses, keep the open file's name and survive a save and reload.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/dialogs/load_error.h"
#include "editor/form/editor_form.h"
#include "editor/roads/file_road.h"
#include "editor/roads/status_road.h"
#include "editor_fixture.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/point_list.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/setup_data.h"

namespace qor::test {
namespace {

// The configuration as its CSV export holds it, without the header line and its date, and
// without the history that each save adds to.
std::string ImportRoadsExport(TMainform_kxd& Editor) {
  TCSVFormat::TLines lines;
  EXPECT_TRUE(Editor.Session().GetLoaderSaver().CsvFormat().WriteToLines(lines, false, 0));
  std::string text;
  for (size_t i = 1; i < lines.size() && lines[i] != "#History"; ++i) text += lines[i] + "\n";
  return text;
}

// A point list: its header, then the rows as they stand.
std::string ImportRoadsPointList(const std::vector<std::string>& Rows) {
  std::string text = std::string(cSorvoKImportHeader) + "\r\n";
  for (const std::string& row : Rows) text += row + "\r\n";
  return text;
}

// Conf is the path of the open file; Base and Other are the exact bytes of the two saved files.
// Tests work on copies of these strings, so a case can't spoil the input of the next one.
class ImportRoadsTest : public EditorTest {
 protected:
  // The editor on a saved configuration of a few devices (conf.csv), and a configuration file of
  // other devices and a formula to import (other.csv).
  void SetUp() override {
    EditorTest::SetUp();
    Conf = PathOf("conf.csv");
    ShowFor("KXH");
    // One configuration object serves for both files: it is filled with three devices and a
    // formula, saved as other.csv, emptied, then given one device and saved as conf.csv. The two
    // must differ, or an import that did nothing would look like one that worked.
    TKXSetupData& setup = *Editor->Session().GetSetupData();
    setup.InsertDevices(nullptr, false, -1, 3);
    setup.InsertFormulaObjects(nullptr, -1, 1);
    int kind = cFileKindCSV;
    ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("other.csv"), kind));
    setup.ClearFormulaObjects();
    setup.ClearDevices();
    setup.InsertDevices(nullptr, false, -1, 1);
    ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(Conf, kind));
    Base = ReadAll(Conf);
    Other = ReadAll(PathOf("other.csv"));
  }

  // The lines of the other file, to spoil.
  std::vector<std::string> OtherLines() const {
    // Splits at CRLF and drops what follows the last one. Index n here is line n + 1 of the file,
    // which is why the expected messages add 1.
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end = Other.find("\r\n"); end != std::string::npos;
         at = end + 2, end = Other.find("\r\n", at)) {
      lines.push_back(Other.substr(at, end - at));
    }
    return lines;
  }

  static std::string Joined(const std::vector<std::string>& Lines) {
    // The reverse of OtherLines: every line gets its CRLF back, the last one too.
    std::string text;
    for (const std::string& line : Lines) text += line + "\r\n";
    return text;
  }

  std::string Conf;
  std::string Base;
  std::string Other;
};

TEST_F(ImportRoadsTest, EachRoadTakesAllOrNothingNamesEveryLineAndKeepsTheConfigurationsName) {
  enum { kCsvImport, kPointList };
  const std::string longName(200000, 'n');
  std::vector<std::string> cut = OtherLines();
  size_t objects = 0;
  while (objects < cut.size() && !cut[objects].starts_with("#Object")) ++objects;
  // At least one line must lie beyond the first object row, or the resize below would cut nothing
  // off.
  ASSERT_LT(objects + 3, cut.size());
  // The file ends after its first object row: the other devices' objects are gone.
  cut.resize(objects + 3);
  std::vector<std::string> badNumber = OtherLines();
  std::vector<std::string> longComment = OtherLines();
  // The section's mark is at objects and its first row two lines further, so row + 1 is the line
  // number that the messages must name.
  const size_t row = objects + 2;
  // Its Fn. Code.
  std::vector<std::string> cells = CSVSplitCells(badNumber[row], ',');
  // The edits below reach up to cell 18. takenOtherwise splits the same row again, so this check
  // covers it as well.
  ASSERT_GT(cells.size(), 18u);
  cells[4] = "'abc";
  badNumber[row] = CSVJoinCells(cells, ',');
  // An extra cell at the row's end, one character over the limit after its apostrophe.
  longComment[row] += ",'" + std::string(cCSVMaxCellLength + 1, 'c');
  // Its upward address and its comment.
  std::vector<std::string> takenOtherwise = OtherLines();
  cells = CSVSplitCells(takenOtherwise[row], ',');
  cells[10] = "'-5";
  cells[18] = "'" + std::string(150, 'c');
  takenOtherwise[row] = CSVJoinCells(cells, ',');
  // The second device's line beyond the cell length: its objects go with it.
  std::vector<std::string> longDevice = OtherLines();
  size_t device = 0;
  while (device < longDevice.size() && !longDevice[device].starts_with("#Device")) ++device;
  device += 3;
  // The line must still lie before the object section, or another kind of line would be spoilt.
  ASSERT_LT(device, objects);
  longDevice[device] += ",'" + std::string(cCSVMaxCellLength + 1, 'd');
  // Another product's file.
  std::vector<std::string> otherProduct = OtherLines();
  // If the first line did not name KXH, the replacement would change nothing and the case would
  // import a good file.
  ASSERT_NE(otherProduct[0].find(",KXH,"), std::string::npos) << otherProduct[0];
  otherProduct[0] = ReplaceAll(otherProduct[0], ",KXH,", ",KXF,");

  // Road chooses the call, Text is the input file's content and Taken the result expected of the
  // call. An empty Told on a taken file also demands that no error list is visible; for a refused
  // CSV the texts are looked for in the message box instead.
  struct Case {
    const char* Name;
    int Road;
    std::string Text;
    bool Taken;
    // Each is in a line of the list the import shows (the file's name heads it).
    std::vector<std::string> Told;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"csv good", kCsvImport, Other, true, {}},
      {"csv no configuration", kCsvImport, "hello\r\nworld\r\n", false, {}},
      {"csv empty", kCsvImport, "", false, {}},
      {"csv cut", kCsvImport, Joined(cut), true,
       {"the file was cut after line", "WARNING: The file is not whole"}},
      {"csv of another product", kCsvImport, Joined(otherProduct), false,
       {"a KXF configuration", "a KXH one"}},
      {"csv taken otherwise", kCsvImport, Joined(takenOtherwise), true,
       {fmt::format("Line {}: upward address -5 is negative; 0 taken", row + 1),
        fmt::format("WARNING: Line {}: comment of 150 characters cut to its first 100", row + 1)}},
      {"csv device line too long", kCsvImport, Joined(longDevice), true,
       {fmt::format("on line {} is longer than", device + 1),
        fmt::format("The object of device 2 is not read either: its line {} was not read",
                    device + 1)}},
      {"csv bad number", kCsvImport, Joined(badNumber), true,
       {fmt::format("on line {}", row + 1)}},
      {"csv long cell", kCsvImport, Joined(longComment), true,
       {fmt::format("on line {} is longer than", row + 1)}},
      {"points good", kPointList, ImportRoadsPointList({
           "1,BI_SGL,S1,266,,,,101,Q1 closed",
           "2,AI,S2,5,,,,201,U L1"}), true, {}},
      {"points not a list", kPointList,
       std::string(cSorvoKImportHeader.substr(0, 300)) + "X\r\n1,AI,S1,5,,,,201,U\r\n", false, {}},
      {"points bad lines", kPointList, ImportRoadsPointList({
           "garbage",
           "2,AI,S1,abc,,,,201,a",
           "3,AI,S1,99999999999,,,,202,b",
           "4,AI,S1,-5,,,,203,c",
           "5,AI,S1,1,,,,-7,d",
           "6,ZZ,S1,2,,,,204,e",
           "7,AI,S1,3,,,,205,f",
           "8,AI,S1,3,,,,205,f",
           "9,AI,S2,4,,,,206," + longName,
           "10,AI,,5,,,,207,g"}), true,
       {"Line 2: 1 fields", "Line 3: AT_OBJ \"abc\" is no 32-bit number",
        "Line 4: AT_OBJ \"99999999999\" is no 32-bit number", "Line 5: AT_OBJ -5 is negative",
        "Line 6: YT_OBJ -7 is negative", "Line 7: TYPE \"ZZ\" is not known",
        "Line 9: the same object as line 8", "Line 10: NAME of 200000 characters cut",
        "Line 11: no station"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The save at the end of a taken case writes the imported data into Conf, so each case starts
    // by putting the first content back. The temporary stream closes at the end of the statement,
    // before LoadFile reads the file.
    std::ofstream(Conf, std::ios::binary | std::ios::trunc) << Base;
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(Conf));
    const std::string before = ImportRoadsExport(*Editor);
    // A stale message in the status bar; a taken import must have replaced it by the time panel 1
    // is read below.
    Editor->Session().StatusRoad().Log("ERROR", "the error of a file before");
    // The position in the table gives each case an input file of its own.
    const std::string input = PathOf(fmt::format("in-{}.csv", &c - cases.data()));
    std::ofstream(input, std::ios::binary) << c.Text;

    TModalAnswer box;
    // An answer is armed just for the refused cases. For the taken ones box.Seen must stay false,
    // which shows that the import asked nothing.
    if (!c.Taken) box.Arm(QMessageBox::Ok);
    const bool taken = c.Road == kCsvImport ? Editor->Session().FileRoad().ImportCsvFile(input)
                                            : Editor->Session().FileRoad().LoadFile(input);
    EXPECT_EQ(taken, c.Taken);
    // Holds for both outcomes: the name stays that of the open file, and the input's bytes are not
    // touched.
    EXPECT_EQ(Editor->Session().CurrentFileName(), Conf);
    EXPECT_EQ(ReadAll(input), c.Text);
    if (!c.Taken) {
      EXPECT_EQ(ImportRoadsExport(*Editor), before);
      EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified());
      if (c.Road == kCsvImport) {
        EXPECT_TRUE(box.Seen);
        EXPECT_NE(box.Text.toStdString().find(input), std::string::npos) << box.Text.toStdString();
        EXPECT_NE(box.Text.toStdString().find("unchanged"), std::string::npos);
        // The box says why.
        for (const std::string& told : c.Told) {
          EXPECT_NE(box.Text.toStdString().find(told), std::string::npos) << box.Text.toStdString();
        }
      } else {
        // A refused point list is checked through the stored load error, not through the box.
        EXPECT_NE(
            Editor->Session().FileRoad().LastLoadError().Message.find("not a SorvoK object export"),
            std::string::npos);
      }
      continue;
    }
    EXPECT_FALSE(box.Seen);
    EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
    EXPECT_TRUE(Editor->windowTitle().endsWith(QStringLiteral(" *")))
        << Editor->windowTitle().toStdString();
    EXPECT_NE(Editor->Session().StatusRoad().StatusPanelText(1),
              QStringLiteral("the error of a file before"));
    // The form may not exist yet, or may be left from an earlier case. So visibility is compared,
    // not existence: "points good" follows "csv long cell", whose list was shown, and must find
    // none on screen.
    TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
    const QStringList lines = errors != nullptr ? errors->Lines() : QStringList();
    EXPECT_EQ(errors != nullptr && errors->isVisible(), !c.Told.empty());
    if (!c.Told.empty()) {
      // Stops here on an empty list, since first() needs an element.
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_EQ(lines.first().toStdString(), input);
    }
    for (const std::string& told : c.Told) {
      bool found = false;
      // One line containing the text is enough; neither its position nor the rest of the line
      // matters.
      for (const QString& line : lines) found |= line.toStdString().find(told) != std::string::npos;
      EXPECT_TRUE(found) << told << "\n" << lines.join('\n').toStdString();
    }
    const std::string shown = ImportRoadsExport(*Editor);
    EXPECT_NE(shown, before);
    // The status bar says what the import did, whatever its list shows.
    if (c.Road == kCsvImport) {
      EXPECT_TRUE(Editor->Session().StatusRoad().StatusPanelText(1).startsWith("Imported: devices"))
          << Editor->Session().StatusRoad().StatusPanelText(1).toStdString();
    }
    // The save must go to Conf, the name kept through the import. The input staying the same and
    // the reloaded Conf giving the same export prove it together.
    Editor->Session().FileRoad().Save1Click();
    EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified());
    EXPECT_EQ(ReadAll(input), c.Text);
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(Conf));
    EXPECT_EQ(ImportRoadsExport(*Editor), shown);
  }
}

// Without a name before, an import leaves none: Save asks for one.
TEST_F(ImportRoadsTest, APointListGivesAnUnnamedConfigurationNoName) {
  // Starts from a configuration without a file name. The device count is read after this, so the
  // one station in the list must add exactly one device.
  Editor->Session().FileRoad().New1Click();
  const std::string points = PathOf("points.csv");
  std::ofstream(points, std::ios::binary) << ImportRoadsPointList({"1,AI,S1,5,,,,201,U"});
  const int devices = Editor->Session().GetSetupData()->GetDevCount();
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(points));
  EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), devices + 1);
  EXPECT_EQ(Editor->Session().CurrentFileName(), "");
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
}

}  // namespace
}  // namespace qor::test
