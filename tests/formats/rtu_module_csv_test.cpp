/*
 * Tests of how RTU module data is read from and written to CSV lines. A test usually takes a
 * resource file or hand-made lines, lets Loaded set the module kind, configure the tables and read
 * the lines, then checks cells, row counts and version. Round-trip tests pass the result to
 * BuildRTUModuleLines and read that output again, so reader and writer must agree on layout,
 * quoting and row numbers. Other cases call cell validation, version parsing or the double-input
 * update directly, and the last goes through a real file on disk.
 */
#include "formats/rtu_module_csv.h"

#include "foundation/read_error.h"
#include "foundation/resources.h"
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>

namespace qor {
namespace {

std::vector<std::string> Resource(std::string_view Name) {
  std::vector<std::string> lines;
  LoadResourceLines(Name, cRTUResourceType, lines);
  return lines;
}

// Selected has to be set before Configure, and both come before the read. A failed read is
// recorded as a non-fatal failure, so the data is still returned and the caller's own checks run
// as well.
TRTUModuleData Loaded(TRTUModuleKind Kind, const std::vector<std::string>& Lines,
                      char Decimal = '.') {
  TRTUModuleData d;
  d.Selected = Kind;
  d.Configure();
  EXPECT_TRUE(ReadRTUModuleLines(Lines, d, Decimal));
  return d;
}

// The file of Data with some cells replaced: {line index, new line}.
std::vector<std::string> WithLines(std::vector<std::string> Lines,
                                   std::initializer_list<std::pair<size_t, std::string>> Changes) {
  // Lines is a by-value copy, so the caller's list stays as it was. An index past the end throws
  // from at() instead of writing outside the vector.
  for (const auto& [index, text] : Changes) Lines.at(index) = text;
  return Lines;
}

TEST(RTUModuleCsv, DefaultFileGivesADIModuleOfVersion5) {
  const auto lines = Resource("DEFAULT.CSV");
  // The other 13 lines are five at the top (separators, file title, common heading, column titles,
  // common values) and a heading plus a title line for each of the four tables: 5 + 8 + 68 = 81.
  ASSERT_EQ(lines.size(), 81u);  // 24 + 24 + 8 + 12 data lines
  EXPECT_EQ(lines[0], ";,;1");
  const TRTUModuleData d = Loaded(rmkDI, lines);
  EXPECT_EQ(d.Common[rcsVerNo], "DI 5.20");
  EXPECT_EQ(d.Kind, rmkDI);
  EXPECT_EQ(d.MajorVersion, 5);
  EXPECT_EQ(d.Common[rcsCommSpeed], "0 - 9600");
  EXPECT_EQ(d.Common[15], "");  // the field after the last separator
  EXPECT_EQ(d.Rows[rtDigitalInputs].size(), 24u);
  EXPECT_EQ(d.Rows[rtDigitalInputs][23][0], "24");
  EXPECT_EQ(d.Rows[rtFormulas][0][2], "1");
  EXPECT_EQ(d.Rows[rtFormulas][0][3], "");
  EXPECT_EQ(d.Rows[rtAnalogInputs][0][4], "0.00");
  EXPECT_EQ(d.Rows[rtAnalogInputs][0][7], "");
}

// A Combi module numbers its rows from an offset, not from 1: 12 digital inputs run 11 to 22, and
// 6 analog inputs run 5 to 10. Formulas end at 22 like the digital inputs, while controls end at
// 4, their row count.
TEST(RTUModuleCsv, CombiDefaultsAreNumberedFrom11And5) {
  const TRTUModuleData d = Loaded(rmkCombi, Resource("DEFAULTCOMBI.CSV"));
  EXPECT_EQ(d.MajorVersion, 3);
  EXPECT_EQ(d.Kind, rmkCombi);
  ASSERT_EQ(d.Rows[rtDigitalInputs].size(), 12u);
  EXPECT_EQ(d.Rows[rtDigitalInputs].front()[0], "11");
  EXPECT_EQ(d.Rows[rtDigitalInputs].back()[0], "22");
  EXPECT_EQ(d.Rows[rtFormulas].back()[0], "22");
  ASSERT_EQ(d.Rows[rtAnalogInputs].size(), 6u);
  EXPECT_EQ(d.Rows[rtAnalogInputs].front()[0], "5");
  EXPECT_EQ(d.Rows[rtAnalogInputs].back()[0], "10");
  ASSERT_EQ(d.Rows[rtControls].size(), 4u);
  EXPECT_EQ(d.Rows[rtControls].back()[0], "4");
}

TEST(RTUModuleCsv, WrittenFileHasEveryLineOfEveryTable) {
  TRTUModuleData d = Loaded(rmkCombi, Resource("DEFAULTCOMBI.CSV"));
  d.Common[rcsGpsShortTime] = "True";
  const auto lines = BuildRTUModuleLines(d);
  // The writer gives each table a fixed number of lines whatever the module has: 5 + (2 + 24) + (2
  // + 24) + (2 + 10) + (2 + 12) = 83. The indexes below rest on this layout, with first rows at 7,
  // 33, 59 and 71.
  ASSERT_EQ(lines.size(), 83u);
  EXPECT_EQ(lines[0], ";,;2");
  EXPECT_EQ(lines[1], "#RTU Modules;");
  // The fourteenth value is the flag set to "True" above; it is written as -1, and a cleared flag
  // as 0.
  EXPECT_EQ(lines[4],
            "0 - 9600;2;2;0;1;1;0 - Online;0 - Req.per.;0 - No;0;CMB 3.05;45;0 - No;-1;0;");
  EXPECT_EQ(lines[6], RTUTableInfo(rtDigitalInputs).TitleLine);
  EXPECT_EQ(lines[7], "11;0 - In use;0 - Single;0 - Yes;0;0;0;0;0;0;");
  EXPECT_EQ(lines[19], ";;;;;;;;;;");  // the Combi module has 12 digital inputs
  EXPECT_EQ(lines[32],
            "#SEQ_NO;LENGTH;INP_1;OP_2;INP_2;OP_3;INP_3;OP_4;INP_4;OP_5;INP_5;OP_6;"
            "INP_6;OP_7;INP_7;OP_8;INP_8;OP_9;INP_9;OP_10;INP_10;OP_11;INP_11;OP_12;"
            "INP_12;OP_13;INP_13;OP_14;INP_14;OP_15;INP_15;");
  EXPECT_EQ(lines[59], "1;0 - Removed;0 - No;0;0;0;0;");
  EXPECT_EQ(lines[63], ";;;;;;;");
  EXPECT_EQ(lines[70],
            "#SEQ_NO;IN_USE;RANGE;FILTR_COEFF;ZERO_DEAD_ZN;DEADBAND_1;TIMETAG;"
            "MIN_INTERVAL;DEADBAND_2;DEADB2_TIME;PER_REC_INTERVAL;MIN_ALM;MAX_ALM;"
            "MAX_PER_RECS;");
  EXPECT_EQ(lines[71], "5;0 - In use;0 - +-5mA;0;0.00;0.00;;;;;;;;");
  EXPECT_EQ(lines[82], ";;;;;;;;;;;;;");

  // And it reads back to the same cells.
  const TRTUModuleData back = Loaded(rmkCombi, lines);
  EXPECT_EQ(back.Rows, d.Rows);
  // The flag is compared by its meaning, because its text was "True" in d but -1 in the file.
  EXPECT_TRUE(back.CommonBool(rcsGpsShortTime));
}

// A double input takes up two rows, and the pairing runs from the top. A row already taken as a
// second half cannot start a pair of its own, whatever its type cell says.
TEST(RTUModuleCsv, DoubleInputsMakeTheNextRowASecondHalf) {
  TRTUModuleData d = Loaded(rmkDI, Resource("DEFAULT.CSV"));
  auto& di = d.Rows[rtDigitalInputs];
  di[0][2] = "1 - Double";
  di[0][4] = "7";
  di[1][4] = "9";
  // Rows 3 and 4 both double: 4 is a second half, 5 starts an input though 4 said double.
  di[3][2] = "3 - Counter(double)";
  di[4][2] = "1 - Double";
  // Pairing is worked out from the type column, so this call has to follow the edits above.
  d.UpdateDoubleInputs();
  EXPECT_TRUE(d.IsSecondHalf(1));
  EXPECT_EQ(di[1][2], "0 - Single");
  // Row 1 holds its own "9" in this column, but a second half answers with the cell of its first
  // half, here "7".
  EXPECT_EQ(d.GetParamCell(rtDigitalInputs, 1, 4), "7");
  EXPECT_FALSE(d.IsSecondHalf(2));
  EXPECT_FALSE(d.IsSecondHalf(3));
  EXPECT_TRUE(d.IsSecondHalf(4));
  EXPECT_FALSE(d.IsSecondHalf(5));

  const auto lines = BuildRTUModuleLines(d);
  EXPECT_EQ(lines[7], "1;0 - In use;1 - Double;0 - Yes;7;0;0;0;0;0;");
  EXPECT_EQ(lines[8], lines[7]);  // number included
  EXPECT_EQ(lines[11], lines[10]);
  const TRTUModuleData back = Loaded(rmkDI, lines);
  // The row number comes from the position in the table, not from the file, where this line began
  // with 1.
  EXPECT_EQ(back.Rows[rtDigitalInputs][1][0], "2");
  EXPECT_TRUE(back.IsSecondHalf(1));
  EXPECT_TRUE(back.IsSecondHalf(4));
  EXPECT_EQ(BuildRTUModuleLines(back), lines);
}

TEST(RTUModuleCsv, FirstCharacterOfLineOneSplitsHeadersAndCommonLineOnly) {
  // The comma from line one splits the common values, so x;y stays one value, and a doubled quote
  // inside quotes stands for one quote. The control row is still split at semicolons, which keeps
  // "1,5" together as a single cell. Its leading 99 is replaced by the row's own number, 1.
  std::vector<std::string> lines = {
      ",.,2",
      "#RTU Modules;",
      "'#Common, com_conf.db'",
      "#COMM_SPEED,CONTR_ADDR",
      "'8 (19200)',5,'it''s',4,1,1,x;y,0,0,0,DO 6.01,45,0 - No,0,-1,",
      "'#Controls, Ctr_conf.db'",
      "#SEQ_NO",
      "99;2 - In use;1 - Yes;1,5;2;3;4;",
  };
  const TRTUModuleData d = Loaded(rmkDO, lines);
  EXPECT_EQ(d.Common[rcsCommSpeed], "8 (19200)");
  EXPECT_EQ(d.Common[rcsAsduAddr], "it's");
  EXPECT_EQ(d.Common[rcsRtsDcd], "x;y");
  // This is the fifteenth common value, -1, which reads as true.
  EXPECT_TRUE(d.CommonBool(rcsGpsDisabProtSync));
  EXPECT_EQ(d.MajorVersion, 6);
  ASSERT_EQ(d.Rows[rtControls].size(), 10u);  // version 6 has ten outputs
  // No whole number: kept as read, for the window to mark.
  EXPECT_EQ(d.Rows[rtControls][0],
            (std::vector<std::string>{"1", "2 - In use", "1 - Yes", "1,5", "2", "3", "4"}));
}

// Plain numbers come in the grid's notation; anything else stays as it stands, for the window to
// show marked (a list text the window's check decides on).
TEST(RTUModuleCsv, CellsComeInTheGridsNotationOrAsTheyStand) {
  // Decimal is the grid's decimal sign; the input may use either sign, so "0.5" under a comma
  // becomes "0,50". Decimal columns are brought to two places, and -0.001 rounds to "0.00" without
  // a minus. Whole-number columns lose blanks and a plus sign, while "2.5" in such a column is
  // left as it is.
  struct Case {
    TRTUTable Table;
    int Column;
    std::string Text;
    char Decimal;
    std::string Expected;
  };
  // clang-format off
  const Case cases[] = {
      {rtFormulas, 3, "xor", '.', "xor"},
      {rtFormulas, 3, "XOR", '.', "XOR"},
      {rtFormulas, 3, "", '.', ""},
      {rtAnalogInputs, 8, "3", '.', "3.00"},
      {rtAnalogInputs, 4, "0,50", '.', "0.50"},
      {rtAnalogInputs, 4, "0.5", ',', "0,50"},
      {rtAnalogInputs, 4, ",5", '.', "0.50"},
      {rtAnalogInputs, 5, "abc", '.', "abc"},
      {rtAnalogInputs, 5, "1e308", '.', "1e308"},
      {rtAnalogInputs, 5, "-0.001", '.', "0.00"},
      {rtAnalogInputs, 7, "2.5", '.', "2.5"},
      {rtDigitalInputs, 4, " 12 ", '.', "12"},
      {rtDigitalInputs, 4, "+7", '.', "7"},
      {rtDigitalInputs, 4, "1e308", '.', "1e308"},
      {rtDigitalInputs, 4, "99999999999", '.', "99999999999"},
      {rtDigitalInputs, 6, "-5", '.', "-5"},
      {rtDigitalInputs, 3, "2 - Maybe", '.', "2 - Maybe"},
      {rtAnalogInputs, 2, "2 - +- 10 mA", '.', "2 - +- 10 mA"},
      {rtAnalogInputs, 2, "9 - 1000V", '.', "9 - 1000V"},
      {rtAnalogInputs, 2, "2", '.', "2"},
      {rtControls, 1, "2 - In use", '.', "2 - In use"},
      {rtFormulas, 2, "-3", '.', "-3"},
      {rtDigitalInputs, 0, "x", '.', "x"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(ValidateRTUCell(c.Table, c.Column, c.Text, c.Decimal), c.Expected)
        << c.Table << "/" << c.Column << " " << c.Text;
  }
}

TEST(RTUModuleCsv, CommaDecimalsReadUnderAPointNotation) {
  auto lines = Resource("DEFAULT.CSV");
  lines[69] = "1;0 - In use;0 - +-5mA;0;0,50;2,25;0;0;3;0;0;0;0;";
  const TRTUModuleData d = Loaded(rmkAI, lines, '.');
  EXPECT_EQ(d.Rows[rtAnalogInputs][0][4], "0.50");
  EXPECT_EQ(d.Rows[rtAnalogInputs][0][5], "2.25");
  EXPECT_EQ(d.Rows[rtAnalogInputs][0][8], "3.00");
  EXPECT_DOUBLE_EQ(RTUDecimalValue("0,50"), 0.5);
}

// Reading is all or nothing: an error found late must not leave earlier sections applied. The
// address 77 makes d differ from the file, so a partial read or a reset to defaults would show.
TEST(RTUModuleCsv, BadFilesLeaveTheDataAlone) {
  const TRTUModuleData before = Loaded(rmkDI, Resource("DEFAULT.CSV"));
  const auto good = BuildRTUModuleLines(before);
  TRTUModuleData d = before;
  d.Common[rcsContrAddr] = "77";
  const TRTUModuleData edited = d;

  EXPECT_THROW(ReadRTUModuleLines({";,;2"}, d, '.'), EReadError);
  EXPECT_THROW(ReadRTUModuleLines({}, d, '.'), EReadError);
  // A second line other than the RTU title gives false, not an exception: the lines are readable
  // but are not a module file.
  EXPECT_FALSE(ReadRTUModuleLines({";,;2", "#Other;", "#Common, com_conf.db", "1;2"}, d, '.'));
  // A bad check-box slot after rows that would have been read before it.
  auto bad = WithLines(good, {{7, "1;1 - Removed;0 - Single;0 - Yes;0;0;0;0;0;0;"}});
  bad.emplace_back("#Common, com_conf.db");
  // The value "maybe" stands in a check-box field, and it comes after a valid changed row 7. That
  // row must be dropped together with this line.
  bad.emplace_back("5 (2400);9;9;9;1;1;0 - Online;0;0;0;AI 3.00;45;0;maybe;0;");
  EXPECT_THROW(ReadRTUModuleLines(bad, d, '.'), EReadError);
  EXPECT_EQ(d.Common, edited.Common);
  EXPECT_EQ(d.Rows, edited.Rows);
  EXPECT_EQ(d.Kind, edited.Kind);
  EXPECT_EQ(d.MajorVersion, edited.MajorVersion);
}

TEST(RTUModuleCsv, LinesBeforeASectionAndExtraRowsAreIgnored) {
  auto lines = Resource("DEFAULT.CSV");
  lines.insert(lines.begin() + 2, "1;2 - In use;1 - Double;");
  // A twenty-fifth digital input and a line of more cells than the table has.
  lines.insert(lines.begin() + 32, "25;2 - In use;0 - Single;0 - Yes;0;0;0;0;0;0;");
  lines[8] = "1;1 - Removed;0 - Single;0 - Yes;1;2;3;4;5;6;7;8;9;";
  const TRTUModuleData d = Loaded(rmkDI, lines);
  EXPECT_EQ(d.Rows[rtDigitalInputs][0][1], "1 - Removed");
  // Ten cells are kept, the last being "6"; the 7, 8 and 9 after it are dropped.
  EXPECT_EQ(d.Rows[rtDigitalInputs][0][9], "6");
  EXPECT_EQ(d.Rows[rtDigitalInputs].size(), 24u);
  // The surplus digital row must not spill over into the next table.
  EXPECT_EQ(d.Rows[rtFormulas][0][1], "0");
}

// The prefix of the version text names the kind, but a kind already recorded wins: "AI 4.1" on a
// DI module stays DI and only sets major version 4. An unknown prefix leaves the kind at none, and
// text without a number gives major version 0.
TEST(RTUModuleCsv, VersionTextSetsKindOnlyWhenNoneIsRecorded) {
  struct Case {
    std::string Version;
    int32_t KindBefore;
    int32_t Kind;
    int32_t Major;
  };
  const Case cases[] = {
      {"DI 5.20", rmkNone, rmkDI, 5}, {"CMB 3.05", rmkNone, rmkCombi, 3},
      {"AI 4.1", rmkDI, rmkDI, 4},    {"X 6.00", rmkNone, rmkNone, 6},
      {"7", rmkNone, rmkNone, 7},     {"-", rmkNone, rmkNone, 0},
      {"DO x", rmkNone, rmkDO, 0},
  };
  for (const Case& c : cases) {
    TRTUModuleData d;
    d.Kind = c.KindBefore;
    // Both flags get readable text, so the outcome of a case depends on its version text alone.
    d.Common[rcsGpsShortTime] = "0";
    d.Common[rcsGpsDisabProtSync] = "False";
    d.Common[rcsVerNo] = c.Version;
    d.CommonChanged();
    EXPECT_EQ(d.Kind, c.Kind) << c.Version;
    EXPECT_EQ(d.MajorVersion, c.Major) << c.Version;
  }
}

// A common value holding the separator or starting with the quote is written quoted; a module's
// own wording of a list entry is kept: the file reads back as it was written.
TEST(RTUModuleCsv, WrittenValuesReadBackAsTheyWere) {
  TRTUModuleData d = Loaded(rmkCombi, Resource("DEFAULTCOMBI.CSV"));
  d.Common[rcsCommSpeed] = "'8 (19200)";
  d.Common[rcsRtsDcd] = "1 - a;reboot";
  d.Common[rcsGpsEnabled] = "it's";
  d.Rows[rtAnalogInputs][1][2] = "6 - 4...20 mA";
  d.Rows[rtDigitalInputs][0][3] = "1 - No";
  const auto lines = BuildRTUModuleLines(d);
  // The leading quote is doubled and the whole value is then enclosed, which gives three quotes at
  // the start and one at the end.
  EXPECT_EQ(lines[4].substr(0, 21), "'''8 (19200)';2;2;0;1");
  EXPECT_NE(lines[4].find(";'1 - a;reboot';"), std::string::npos);
  const TRTUModuleData back = Loaded(rmkCombi, lines);
  EXPECT_EQ(back.Common, d.Common);
  EXPECT_EQ(back.Rows, d.Rows);
  EXPECT_EQ(BuildRTUModuleLines(back), lines);
}

TEST(RTUModuleCsv, SavedFileKeepsItsModeAndReadsBack) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("rtu_csv_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "db.csv").string();
  { std::ofstream(file) << "old"; }
  // The file exists with its own mode before the save, so the check below shows that replacing the
  // content keeps 0640 and not a default mode.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const TRTUModuleData d = Loaded(rmkDI, Resource("DEFAULT.CSV"));
  SaveRTUModuleFile(file, d);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask leaves out the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Here the load starts from a fresh object, without the Selected and Configure steps that Loaded
  // takes.
  TRTUModuleData back;
  EXPECT_TRUE(LoadRTUModuleFile(file, back, '.'));
  EXPECT_EQ(back.Rows, d.Rows);
  EXPECT_THROW(LoadRTUModuleFile((folder / "none.csv").string(), back, '.'), EReadError);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qor
