/*
 * Checks the CSV format of a setup document end to end: the text of cells and rows, the sections
 * chosen for each file version, and the way a saved file reads back. The tests built on the
 * fixture create a document for a product code, usually fill it with a small known configuration,
 * write it to lines or a file, and then look up lines by their distance from a section marker. The
 * shared format object points at the current document and reports into one message list, so a new
 * document must be bound before the next write. The plain tests need no document and exercise
 * splitting, quoting, number text and row building directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/csv_columns.h"
#include "formats/csv_format.h"
#include "formats/csv_writer.h"
#include "foundation/resources.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "test_clock.h"

namespace qor {
namespace {

// One report from the format object, kept so that a test can check it after the call. The other
// callback arguments are not recorded.
struct TMessage {
  int Code;
  std::string Text;
};

// The header line carries the date and time, so the clock has to stand still for literal header
// checks and for comparing two saved files byte for byte.
std::tm FixedTime() {
  return test::LocalTimeOf(2024, 3, 7, 9, 5, 1);
}

// Config is declared before Format and so is destroyed after it, which keeps the document pointer
// held by Format valid until Format is gone.
class CSVWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { Bind(Format); }

  // A fresh document of a product; no user settings are read.
  void MakeConfig(std::string_view Code) {
    // Assigning here destroys the previous document while Format may still point at it. Nothing
    // may be written through Format until SetSetupData at the end has bound the new one, which
    // matters in tests that call this in a loop.
    Config = std::make_unique<TKXSetupData>();
    Config->Get61850List()->SetCacheFolder("");
    Config->Get61850List()->SetXmlBackend(0);
    Config->GetProductSettings().SetProductCode(Code);
    Config->Clear();
    Format.SetSetupData(Config.get());
  }

  // Takes the format as a parameter so that a second reader or writer made inside a test gets the
  // same version text, clock and message list as the fixture's own. The callback captures this, so
  // a format bound here must not report after the fixture is gone.
  void Bind(TCSVFormat& F) {
    F.SetProgramVersionText("1.2.0.77");
    F.SetNowSource(FixedTime);
    F.SetOnMessage(
        [this](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          // The last argument is a reference the caller may look at afterwards; it is left as it
          // was.
          Messages.push_back({Code, Text});
        });
  }

  // Two ports (the second a TCP/IP server), a device on the second with its status object and
  // two more objects.
  void FillSmallConfig() {
    Port* p0 = Config->InsertPortsSilent(nullptr, -1, 1);
    p0->SetProtocol(prIec60870Up);
    // Holds both a comma and quotes, so with a comma as field separator this one cell needs
    // quoting as well as doubled quotes.
    p0->SetComment("Up, \"main\"");
    Port* p1 = Config->InsertPortsSilent(nullptr, -1, 1);
    p1->SetProtocol(prIec60870Down);
    p1->SetCommunicationMode(4);
    p1->SetComment("Down");
    TPortTcpIpConf tcp{};
    TcpIpConfSetIP(tcp, "10.0.0.2");
    TcpIpConfSetGateway(tcp, "10.0.0.1");
    TcpIpConfSetMaskBits(tcp, 16);
    TcpIpConfSetPort(tcp, 2404);
    p1->SetTcpIp(tcp);
    Device* dev = Config->InsertDevicesSilent(nullptr, false, -1, 1);
    // Zero-based, so this is p1, the TCP/IP port.
    dev->PortIndex = 1;
    dev->SetComment("RTU");
    // The returned pointer is the last of the two inserted objects. After the status object at
    // index 0 that is index 2, which other tests fetch with GetObj(0, 2) and find four lines below
    // the object section line.
    Objekt* o = Config->InsertObjectsSilent(0, nullptr, -1, 2);
    o->SetComment("second");
  }

  // With Minimum 0 the file has the current version, 45; a lower positive number lets the writer
  // go down towards that version. A failed write is recorded but does not stop the test, because
  // the ASSERT macros cannot be used in a function that returns a value.
  std::vector<std::string> Write(int Minimum = 0) {
    std::vector<std::string> lines;
    EXPECT_TRUE(Format.WriteToLines(lines, false, Minimum));
    return lines;
  }

  // The section lines ("#" lines that name a section) in order.
  static std::vector<std::string> SectionsOf(const std::vector<std::string>& Lines) {
    // Caption lines and device markers also start with "#", so a line counts only if it equals a
    // known section name. Entries with an empty written name are skipped, as they would otherwise
    // match an empty line.
    std::vector<std::string> result;
    for (const std::string& line : Lines) {
      for (const TCSVSection& s : CSVTopSections()) {
        if (!s.Written.empty() && line == s.Written) result.push_back(line);
      }
    }
    return result;
  }

  // The line after the line equal to Marker (plus Offset).
  static std::string LineAfter(const std::vector<std::string>& Lines, std::string_view Marker,
                               int Offset = 1) {
    // Offset 1 is normally the caption and 2 the first row. The first marker with enough lines
    // after it wins; if there is none, the returned text makes the comparison fail with a readable
    // value instead of reading past the end.
    for (size_t i = 0; i < Lines.size(); ++i) {
      const size_t at = i + static_cast<size_t>(Offset);
      if (Lines[i] == Marker && at < Lines.size()) return Lines[at];
    }
    return "<missing>";
  }

  // Compares whole lines, so a section name that merely occurs inside a cell or a longer line does
  // not count.
  static bool Has(const std::vector<std::string>& Lines, std::string_view Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }

  std::unique_ptr<TKXSetupData> Config;
  TCSVFileFormat Format;
  // Grows over all calls made in a test, so a test that checks the messages of one call clears the
  // list first.
  std::vector<TMessage> Messages;
};

// ---------------------------------------------------------------------------------------------
// The writer's output

TEST_F(CSVWriterTest, SmallConfigurationGivesHeaderSectionsCaptionsAndCells) {
  MakeConfig("KXF");
  FillSmallConfig();
  Format.SetFieldSeparator(',');
  Format.SetDecimalSeparator('.');
  std::vector<std::string> lines = Write();

  ASSERT_FALSE(lines.empty());
  // The line opens with the field separator itself, then the decimal separator, and only then the
  // version and product code.
  EXPECT_EQ(lines[0], ",.,45,KXF,Date:07/03/24 09:05:01,Version:1.2.0.77");

  // The expected order is put together in steps because the two QJ sections belong only to
  // products whose IoKind is 1 or 2.
  std::vector<std::string> expected = {"#General Configuration", "#Port Configuration",
                                       "#Port TCP/IP Configuration"};
  if (Config->GetProductSettings().IoKind == 1 || Config->GetProductSettings().IoKind == 2) {
    // Position 1 is directly behind the general section and before the ports.
    expected.insert(expected.begin() + 1, "#QJ Filter Configuration");
  }
  for (const char* s : {"#Time Zones", "#Device Configuration",
                        "#61850 ReportControl Configuration", "#Object Configuration"}) {
    expected.push_back(s);
  }
  if (Config->GetProductSettings().IoKind == 1 || Config->GetProductSettings().IoKind == 2) {
    expected.push_back("#QJ Additional Info");
  }
  EXPECT_EQ(SectionsOf(lines), expected);

  EXPECT_EQ(LineAfter(lines, "#Port Configuration"),
            "#Prot,PortLinkAddr,PortLinkAddrLen,IECportASDUaddr,IECobjADDRlen,ASDUaddrLen,COTLen,"
            "PollDel,Baud,Parity,StopB,ConnType,Route,DataB,upProtSubVer,queryTO,TOcnt,disTO,"
            "supEch,resetEventHours (KXF),Time Type Up (KXF),Control TakeOver DO obj.addr (KXF),"
            "Control TakeOver DI obj.addr (KXF),use Device ID,Device ID for TDC,Timezone,TimeSync,"
            "comment");
  // A comment with the separator and quotes is quoted with its quotes doubled.
  EXPECT_EQ(LineAfter(lines, "#Port Configuration", 2),
            "'0,'0,'1,'0,'1,'1,'1,'0,'6,'0,'0,'0,'0,'0,'0,'0,'0,'0,'0,'0,'4,'0,'0,'0,'0,"
            "'localtime,'No,\"'Up, \"\"main\"\"\"");
  EXPECT_EQ(LineAfter(lines, "#Port TCP/IP Configuration"),
            "#PortNr,Mask,IP address,GW address,Port,ifname,");
  EXPECT_EQ(LineAfter(lines, "#Port TCP/IP Configuration", 2),
            "'1,'16,'10.0.0.2,'10.0.0.1,'2404,'eth0");
  // Only the port with index 1 uses TCP/IP, so the section has a single row and the next section
  // follows at once.
  EXPECT_EQ(LineAfter(lines, "#Port TCP/IP Configuration", 3), "#Time Zones");

  // This section does not follow the chosen separator: its caption ends in a semicolon, and the
  // parts of a zone are divided by "#" although the file uses commas.
  EXPECT_EQ(LineAfter(lines, "#Time Zones"), "#Time zone list;");
  EXPECT_EQ(LineAfter(lines, "#Time Zones", 2),
            "Tallinn#Estonia##EET+2EEST+1#M3.5.0/03:00:00#M10.5.0/04:00:00");

  // A device without a description has an empty filter cell.
  EXPECT_EQ(LineAfter(lines, "#Device Configuration", 2),
            "'0,'1,'0,'0,'1,'1,'1,'1,'0,'0,'RTU,'0,'0,'30,'0,'0,'0,'0,'-1,'");
  EXPECT_EQ(LineAfter(lines, "#61850 ReportControl Configuration"), "#DeviceNr,rptID,datSet");
  EXPECT_EQ(LineAfter(lines, "#Object Configuration"),
            "#Nr,ObjTyp,ObjSubTypUp,ObjSubTypDn,FnCode,ICode,Index,ObjAddrDwn,Invert,noFlags,"
            "ObjAddrUp,DB1,DB2,RawMax,RawMin,ScaleMax,ScaleMin,ForbbPorts,Comment,CritMin,"
            "CritMax,callingForbidden,channelNr,analogGroup,61850 Down");
  std::string last = LineAfter(lines, "#Object Configuration", 4);
  EXPECT_EQ(last.substr(0, 7), "'3,'DI,");
  EXPECT_NE(last.find(",'None,'second,"), std::string::npos) << last;
}

// The marker counts devices from one, so index 2 becomes "#nextDeviceObjects 3", and a device
// without objects leaves a gap in the markers instead of an empty block. Object numbers start
// again at 1 under each marker, so a row can only be assigned to its device by the marker above
// it.
TEST_F(CSVWriterTest, ObjectsOfLaterDevicesFollowTheirNextDeviceLine) {
  MakeConfig("KXF");
  FillSmallConfig();
  Config->InsertDevicesSilent(nullptr, false, -1, 2);
  Device* empty = Config->Devices().GetItem(1);
  // New devices come with objects of their own, so they have to be removed to get the empty case.
  empty->DeleteObjectsAt(0, empty->GetObjectCount(), 0);
  ASSERT_EQ(empty->GetObjectCount(), 0);
  ASSERT_GT(Config->Devices().GetItem(2)->GetObjectCount(), 0);
  std::vector<std::string> lines = Write();
  // The second device has no objects and so no line; the third has one.
  EXPECT_FALSE(Has(lines, "#nextDeviceObjects 2"));
  ASSERT_TRUE(Has(lines, "#nextDeviceObjects 3"));
  EXPECT_EQ(LineAfter(lines, "#nextDeviceObjects 3").substr(0, 6), "'1,'DI");
}

TEST_F(CSVWriterTest, CellsAreNeverBrokenByLineBreaksOrTheProcessLocale) {
  MakeConfig("KXF");
  FillSmallConfig();
  Config->Ports().GetItem(1)->SetComment("two\r\nlines\nhere");
  Objekt* o = Config->GetObj(0, 2);
  o->SetScaleMax(1234.5);
  o->SetRawMin(-0.25);
  Format.SetFieldSeparator(';');
  Format.SetDecimalSeparator(',');
  std::vector<std::string> lines = Write();
  EXPECT_EQ(LineAfter(lines, "#Port Configuration", 3).substr(0, 3), "'1;");
  // Each break character becomes one blank: "\r\n" gives two blanks and the single "\n" gives one.
  EXPECT_NE(LineAfter(lines, "#Port Configuration", 3).find(";'two  lines here"),
            std::string::npos);
  std::string row = LineAfter(lines, "#Object Configuration", 4);
  // RawMin and ScaleMax are neighbouring columns, so one search checks both numbers and the
  // separator between them.
  EXPECT_NE(row.find(";'-0,25;'1234,5;"), std::string::npos) << row;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
  // A separator that numbers contain quotes the numbers that hold it.
  Format.SetFieldSeparator('-');
  Format.SetDecimalSeparator('.');
  row = LineAfter(Write(), "#Object Configuration", 4);
  // Only -0.25 contains the field separator "-", so it alone is quoted while 1234.5 beside it
  // stays bare.
  EXPECT_NE(row.find("-\"'-0.25\"-'1234.5-"), std::string::npos) << row;
  // So does a decimal separator that is a quote.
  Format.SetFieldSeparator(';');
  Format.SetDecimalSeparator('"');
  row = LineAfter(Write(), "#Object Configuration", 4);
  // The number text is -0"25, whose quote is a special character in a row; the cell is therefore
  // wrapped and the inner quote doubled.
  EXPECT_NE(row.find(";\"'-0\"\"25\";"), std::string::npos) << row;
  // Whole numbers too, which the writer puts into the row another way.
  o->SetRawMin(-3);
  Format.SetFieldSeparator('-');
  Format.SetDecimalSeparator('.');
  row = LineAfter(Write(), "#Object Configuration", 4);
  EXPECT_NE(row.find("-\"'-3\"-'1234.5-"), std::string::npos) << row;
}

// The cell vector is reused from line to line, so one huge line could otherwise keep its memory
// for the rest of a file. The first half covers the number of cells, the second the buffer of a
// single long cell.
TEST(CSVCellRules, SplittingALongLineLeavesNoLargeBuffersForTheNextLines) {
  std::vector<std::string> cells;
  CSVSplitCellsInto(std::string(100000, ','), ',', cells);
  // Every separator ends a cell and one more follows the last, so 100000 commas give 100001 empty
  // cells.
  EXPECT_EQ(cells.size(), 100001u);
  CSVSplitCellsInto("a,b", ',', cells);
  EXPECT_EQ(cells, (std::vector<std::string>{"a", "b"}));
  EXPECT_LT(cells.capacity(), 1000u);
  CSVSplitCellsInto(std::string(60000, 'x') + ",b", ',', cells);
  CSVSplitCellsInto("a,b", ',', cells);
  EXPECT_EQ(cells, (std::vector<std::string>{"a", "b"}));
  EXPECT_LT(cells[0].capacity(), 60000u);
}

TEST(CSVCellRules, FloatsQuotingAndSplitting) {
  struct FloatCase {
    double Value;
    char Decimal;
    const char* Text;
  };
  // The text has at most six decimals, rounded and without trailing zeros: 0.0000005001 rounds up
  // to 0.000001, while 1e-7 rounds to 0. A value that rounds to zero loses its minus sign. Large
  // values never switch to an exponent, and 2.5e15 + 0.5 is still exact in a double, so its half
  // must appear.
  const FloatCase floats[] = {
      {0, '.', "0"},
      {2, '.', "2"},
      {1.5, ',', "1,5"},
      {0.1f, '.', "0.1"},
      {-3.25, '.', "-3.25"},
      {1234567.125, '.', "1234567.125"},
      {1e-7, '.', "0"},
      {-1e-7, '.', "0"},
      {0.0000005001, '.', "0.000001"},
      {16777216.0, '.', "16777216"},
      {-0.0, '.', "0"},
      {-40, ',', "-40"},
      {123456789012345.0, '.', "123456789012345"},
      {1e15, '.', "1000000000000000"},
      {2.5e15 + 0.5, '.', "2500000000000000.5"},
  };
  for (const FloatCase& c : floats) EXPECT_EQ(CSVFloatText(c.Value, c.Decimal), c.Text) << c.Value;

  struct QuoteCase {
    const char* Cell;
    char Separator;
    const char* Text;
  };
  // A cell is quoted only if it holds the current separator or a quote. The same text 'a;b is bare
  // in a comma file and quoted in a semicolon file, and blanks alone do not matter.
  const QuoteCase quotes[] = {
      {"'a;b", ',', "'a;b"},
      {"'a;b", ';', "\"'a;b\""},
      {"'say \"hi\"", ',', "\"'say \"\"hi\"\"\""},
      {"'with blank", ',', "'with blank"},
      {"", ',', ""},
  };
  for (const QuoteCase& c : quotes) {
    EXPECT_EQ(CSVQuoteCell(c.Cell, c.Separator), c.Text) << c.Cell;
    // A quoted cell must come back as one cell whatever it holds. The exception is the empty text:
    // an empty line splits into no cells at all, not into one empty cell.
    EXPECT_EQ(CSVSplitCells(CSVQuoteCell(c.Cell, c.Separator), c.Separator).size(),
              std::string(c.Cell).empty() ? 0u : 1u);
  }
  using V = std::vector<std::string>;
  // A separator at the end of the line still opens a last, empty cell, so the count is four.
  EXPECT_EQ(CSVSplitCells("a,,b,", ','), (V{"a", "", "b", ""}));
  EXPECT_EQ(CSVSplitCells("\"x,\"\"y\"\"\",z", ','), (V{"x,\"y\"", "z"}));
  EXPECT_EQ(CSVSplitCells("", ','), V{});
  // Splitting into cells of an earlier line leaves nothing of that line behind.
  V cells;
  for (const char* line : {"a long first cell,\"q,\"\"\",c,d", "x,,", "\"y\"", ""}) {
    CSVSplitCellsInto(line, ',', cells);
    EXPECT_EQ(cells, CSVSplitCells(line, ',')) << line;
  }
  // Both list separators count as filling here, even mixed in one line; a single marked zero is
  // already content.
  EXPECT_TRUE(CSVIsEmptyLine(";;,"));
  EXPECT_FALSE(CSVIsEmptyLine(";'0;"));
}

// Each writer joins its own row with its own separator and prefix, whatever another writer of
// the same format has half done.
TEST(CSVWriterRows, TwoWritersOfOneFormatKeepTheirRowsApart) {
  TCSVFormat format;
  TCSVWriter lines(format);
  TCSVWriter file(format);
  lines.SetJoinSeparator(';');
  lines.SetCellPrefix({});
  file.SetJoinSeparator(',');
  // The calls of the two writers alternate on purpose: row text kept in the shared format object
  // would mix 12 and 7 into one row.
  lines.AddIntCell(12);
  file.AddIntCell(7);
  lines.AddTextCell("a;b");
  file.AddTextCell("x,y");
  file.AddRepeatedCell("", 2);
  TCSVFormat::TLines rows;
  lines.AddRow(rows);
  file.AddRow(rows);
  lines.AddIntCell(3);
  lines.AddRow(rows);
  // The writer with an empty prefix gives bare cells, while the other keeps its default
  // apostrophe, which sits inside the quotes. The two repeated empty cells are therefore just the
  // prefix. Adding a row also empties it, so the third one holds only 3.
  EXPECT_EQ(rows, (TCSVFormat::TLines{"12;\"a;b\"", "'7,\"'x,y\",','", "3"}));
}

// The reader splits a line as every line is split and leaves out one apostrophe at each cell's
// start, the writer's mark; every other apostrophe is text. Every line of five characters or
// fewer over the characters that matter, and longer ones, which the splitter scans sixteen
// characters at a time.
TEST(CSVCells, MarkedSplittingLeavesOutOneLeadingApostropheOfEachCell) {
  // Takes the ordinary splitter as the reference and removes one leading apostrophe per cell from
  // its result, then expects the same from the faster marked splitter.
  auto check = [](const std::string& line) {
    std::vector<std::string> expected = CSVSplitCells(line, ',');
    for (std::string& cell : expected) {
      if (!cell.empty() && cell.front() == '\'') cell.erase(0, 1);
    }
    std::vector<std::string_view> views;
    std::string unquoted;
    CSVSplitMarkedCellViews(line, ',', '\'', views, unquoted);
    // Views own no text, so they are copied into strings while line and unquoted are still alive.
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected) << line;
  };
  const std::string alphabet = "a,\"'";
  std::vector<std::string> lines = {""};
  // The list grows while it is walked, so it is indexed and not iterated: push_back may move the
  // elements. Each line shorter than five characters adds four longer ones, giving 1 + 4 + 16 + 64
  // + 256 + 1024 = 1365 lines.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() == 5) continue;
    for (char c : alphabet) lines.push_back(lines[i] + c);
  }
  for (const std::string& line : lines) check(line);
  // The fixed seed repeats the same lines on each run of a build, so a failure can be reproduced.
  std::mt19937 random(3);
  const std::string letters = "abcdefgh,\"'";
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 8 to 47, which covers lines shorter than one sixteen-character step as well
    // as lines of several steps with a rest.
    std::string line(8 + random() % 40, 'x');
    // Three times in four only the eight plain letters are drawn from, otherwise all eleven
    // characters. About one character in fifteen is then special, which leaves long plain
    // stretches with a comma, quote or apostrophe at changing places.
    for (char& c : line) c = letters[random() % (random() % 4 == 0 ? letters.size() : 8)];
    check(line);
  }
  // The writer's cells: a text with apostrophes comes back whole, quoted or not.
  std::vector<std::string_view> views;
  std::string unquoted;
  // In the third cell the quotes go first, leaving ''a,b's; then one apostrophe goes, leaving
  // 'a,b's. The last cell is the mark alone and so becomes empty, but it still counts.
  CSVSplitMarkedCellViews("'1,'Bay's,\"''a,b's\",''x','", ',', '\'', views, unquoted);
  EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()),
            (std::vector<std::string>{"1", "Bay's", "'a,b's", "'x'", ""}));
}

// The setters take whole numbers in a fixed unit and the file shows them as decimals: 175
// hundredths become 1.75, 5 halves become 2.5 and 4 halves become a plain 2.
TEST_F(CSVWriterTest, FixedPointAndForbiddenPortCellsFollowTheVersion) {
  MakeConfig("KXF");
  FillSmallConfig();
  Objekt* o = Config->GetObj(0, 2);
  o->SetDB1FsRaw(175);          // hundredths
  o->SetDB2FsRaw(5);            // halves
  o->SetCritMinFsOnEvNrRaw(3);  // halves
  o->SetCritMaxFsOffEvNrRaw(4);
  o->EditForbPorts().SetText("1,3..5");

  std::vector<std::string> lines = Write();
  std::vector<std::string> cells = CSVSplitCells(LineAfter(lines, "#Object Configuration", 4), ',');
  // Checked before the cells are used by position, since the numbers below are column positions in
  // the object caption, counted from zero.
  ASSERT_EQ(cells.size(), 25u);
  EXPECT_EQ(cells[11], "'1.75");
  EXPECT_EQ(cells[12], "'2.5");
  // The comma of the port list is written as "+", so the cell needs no quotes in a comma file.
  EXPECT_EQ(cells[17], "'1+3..5");
  EXPECT_EQ(cells[19], "'1.5");
  EXPECT_EQ(cells[20], "'2");

  // Four forbidden ports keep version 35; three allow 34, whose cell is the numeric code.
  EXPECT_EQ(Format.GetDowngradeVersion(33), 35);
  o->EditForbPorts().SetText("1,3,5");
  lines = Write(33);
  EXPECT_EQ(lines[0].substr(0, 6), ",.,33,");
  cells = CSVSplitCells(LineAfter(lines, "#Object Configuration", 4), ',');
  ASSERT_EQ(cells.size(), 25u);
  EXPECT_EQ(cells[17], "'" + std::to_string(o->GetForbPortsCode()));
}

// ---------------------------------------------------------------------------------------------
// Versions

TEST_F(CSVWriterTest, DowngradeStopsAtTheFirstFeatureTheOlderVersionLacks) {
  // Each row makes one change to a fresh small configuration through Use; the lambdas capture
  // nothing, so they convert to plain function pointers.
  struct Case {
    const char* Name;
    void (*Use)(TKXSetupData&);
    int Minimum;
    int Version;
  };
  // The result is the lowest version that still holds everything in the document, but not below
  // the minimum asked for and not outside 33 to 45. For example, a minimum of 1 gives 33 with
  // nothing newer, while the interface name stops the descent from 45 at 38 although 33 was asked
  // for.
  const Case cases[] = {
      {"nothing newer", [](TKXSetupData&) {}, 37, 37},
      {"nothing newer, low minimum", [](TKXSetupData&) {}, 1, 33},
      {"minimum above 45", [](TKXSetupData&) {}, 50, 45},
      {"link-address length 2", [](TKXSetupData& C) { C.Devices().GetItem(0)->Linkaddrlen = 2; },
       37, 44},
      {"ASDU transfer", [](TKXSetupData& C) { C.Devices().GetItem(0)->ASDUtransfer = 1; }, 37, 43},
      {"transparent group",
       [](TKXSetupData& C) { C.GetGeneralConf().TransparentGroups().AddText("1,2"); }, 37, 42},
      {"interface name", [](TKXSetupData& C) { C.Ports().GetItem(1)->InterfaceName = "eth1"; }, 33,
       38},
      {"cause of transmission",
       [](TKXSetupData& C) { C.Devices().GetItem(0)->SetCauseOfTransmissionLength(2); }, 33, 37},
      {"SMS port", [](TKXSetupData& C) { C.Ports().GetItem(0)->SetProtocol(prSms); }, 1, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new document for each case keeps the feature of one case from holding up the version of
    // the next.
    MakeConfig("KXF");
    FillSmallConfig();
    c.Use(*Config);
    EXPECT_EQ(Format.GetDowngradeVersion(c.Minimum), c.Version);
    std::vector<std::string> lines = Write(c.Minimum);
    EXPECT_EQ(lines[0].substr(0, 6), ",.," + std::to_string(c.Version) + ",");
  }
  // The version to write comes back after a downgraded write.
  EXPECT_EQ(Format.GetVersionToWrite(), 45);
}

// At version 33 the forbidden ports are stored as a number that cannot express every list, so the
// writer must stay at 35 when ports would be lost. In these cases KXH fits up to port 31 but not
// 32, and KXD up to 10 but not 11, while All fits for both. Reading the lines back shows that the
// ports themselves survived.
TEST_F(CSVWriterTest, DowngradeKeepsEveryForbiddenPortTheOlderCodeCannotHold) {
  struct Case {
    const char* Code;
    const char* Ports;
    int Version;
    const char* ReadBack;
  };
  const Case cases[] = {
      {"KXH", "40", 35, "40"},           {"KXH", "2,31,32", 35, "2,31,32"},
      {"KXH", "2,17,31", 33, "2,17,31"}, {"KXH", "31", 33, "31"},
      {"KXH", "All", 33, "All"},         {"KXD", "12", 35, "12"},
      {"KXD", "1,10,11", 35, "1,10,11"}, {"KXD", "1,4,10", 33, "1,4,10"},
      {"KXD", "All", 33, "All"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Code) + " " + c.Ports);
    MakeConfig(c.Code);
    FillSmallConfig();
    Config->GetObj(0, 2)->EditForbPorts().SetText(c.Ports);
    std::vector<std::string> lines = Write(33);
    EXPECT_EQ(lines[0].substr(0, 6), ",.," + std::to_string(c.Version) + ",");

    // A separate document of the same product, so that whatever it holds after the read came from
    // the lines. It is declared before its reader and so outlives it.
    TKXSetupData other;
    other.Get61850List()->SetCacheFolder("");
    other.Get61850List()->SetXmlBackend(0);
    other.GetProductSettings().SetProductCode(c.Code);
    TCSVFileFormat reader;
    Bind(reader);
    reader.SetSetupData(&other);
    ASSERT_TRUE(reader.ReadFromLines(lines));
    // Stops here if the read produced no device, because the next line reaches into device 0.
    ASSERT_EQ(other.GetDevCount(), 1);
    EXPECT_EQ(other.GetObj(0, 2)->ForbPorts().GetText(), c.ReadBack);
  }
}

TEST_F(CSVWriterTest, Version37HasCotLenOnlyAndWritesSectionsWhateverTheirCondition) {
  MakeConfig("KXF");
  FillSmallConfig();
  // Puts a record into the history, so that the missing "#History" at version 37 is due to the
  // version and not to an empty history.
  Config->SaveHistory().AddSaveWithOrigin("x", 1, "", nullptr, nullptr);
  std::vector<std::string> lines = Write(37);
  ASSERT_EQ(lines[0].substr(0, 6), ",.,37,");
  std::string ports = LineAfter(lines, "#Port Configuration");
  std::string devices = LineAfter(lines, "#Device Configuration");
  // The commas on both sides make this match the whole column name and not a part of a longer one.
  EXPECT_NE(ports.find(",COTLen,"), std::string::npos);
  EXPECT_NE(devices.find(",COTLen,"), std::string::npos);
  EXPECT_EQ(devices.find("LINKAddrLen"), std::string::npos);
  EXPECT_EQ(devices.find("Prot2"), std::string::npos);
  EXPECT_EQ(devices.find("ASDUtransfer"), std::string::npos);
  EXPECT_EQ(LineAfter(lines, "#Port TCP/IP Configuration"),
            "#PortNr,Mask,IP address,GW address,Port,");
  // The ifname column is gone from both caption and rows at this version; only the caption keeps
  // its closing separator.
  EXPECT_EQ(LineAfter(lines, "#Port TCP/IP Configuration", 2), "'1,'16,'10.0.0.2,'10.0.0.1,'2404");
  EXPECT_FALSE(Has(lines, "#History"));
  EXPECT_FALSE(Has(lines, "#KXP2 IO"));
  // Below version 40 the applies conditions do not hold sections back.
  EXPECT_TRUE(Has(lines, "#SMS Data"));
  EXPECT_TRUE(Has(lines, "#Formula Object Configuration"));
  EXPECT_TRUE(Has(lines, "#KXP IO"));
  // At 45 they do, and the history is written.
  lines = Write();
  EXPECT_FALSE(Has(lines, "#SMS Data"));
  EXPECT_FALSE(Has(lines, "#Formula Object Configuration"));
  EXPECT_TRUE(Has(lines, "#History"));
  EXPECT_EQ(LineAfter(lines, "#History"), "#SAVE,id,dt,for,in,qor,fw,code,med,user,pcName");
}

// ---------------------------------------------------------------------------------------------
// Special files

TEST_F(CSVWriterTest, FormulaEditorFileUsesSemicolonAndPointWhateverTheSeparators) {
  MakeConfig("KXD");
  FillSmallConfig();
  ObjektFrm* frm = Config->InsertFormulaObjectsSilent(nullptr, -1, 1);
  // Entered with a decimal comma, while the row and the object itself are expected to show a point
  // afterwards.
  frm->SetFormula("@1*0,5");
  Format.SetFieldSeparator('\t');
  Format.SetDecimalSeparator(',');
  std::vector<std::string> lines;
  ASSERT_TRUE(Format.WriteForFormulaTool(lines));
  EXPECT_EQ(lines[0].substr(0, 7), ";.;45;K");
  // The tool's file uses its own separators only while it is written; the user's tab and comma
  // must be in force again afterwards.
  EXPECT_EQ(Format.GetFieldSeparator(), '\t');
  EXPECT_EQ(Format.GetDecimalSeparator(), ',');
  EXPECT_EQ(Format.GetConfiguredFieldSeparator(), '\t');
  std::string row = LineAfter(lines, "#Formula Object Configuration", 2);
  EXPECT_NE(row.find(";'@1*0.5;"), std::string::npos) << row;
  // The formula keeps the point it was written with.
  EXPECT_EQ(frm->GetFormula(), "@1*0.5");

  // Without formula objects the section is there with its caption and no rows.
  Config->ClearFormulaObjectList();
  ASSERT_TRUE(Format.WriteForFormulaTool(lines));
  EXPECT_EQ(LineAfter(lines, "#Formula Object Configuration").substr(0, 8), "#ObjTyp;");
  // Rows start with an apostrophe, so a "#" directly after the caption means that the section has
  // no rows.
  EXPECT_EQ(LineAfter(lines, "#Formula Object Configuration", 2).substr(0, 1), "#");
  // An ordinary write of the same document drops the section when there are no formula objects.
  EXPECT_FALSE(Has(Write(), "#Formula Object Configuration"));
}

// The kind changes only the name of the port section: 51 and 52 have their own, 0 the usual one.
// The other sections are the same for all three kinds.
TEST_F(CSVWriterTest, PortTemplatesNameTheirPortSectionAndLeaveTheRestOut) {
  MakeConfig("KXF");
  FillSmallConfig();
  struct Case {
    int Kind;
    const char* Section;
  };
  for (const Case& c : {Case{51, "#ReqPort Configuration"}, Case{52, "#TempPort Configuration"},
                        Case{0, "#Port Configuration"}}) {
    std::vector<std::string> lines;
    ASSERT_TRUE(Format.WriteTemplate(lines, c.Kind));
    std::vector<std::string> sections;
    for (const std::string& line : lines) {
      for (const TCSVSection& s : CSVTopSections()) {
        if (!s.Written.empty() && line == s.Written) sections.push_back(line);
      }
    }
    // The formula section is expected although the document has no formula objects, and the
    // general section is absent: a template has its own fixed choice of sections.
    const std::vector<std::string> expected = {c.Section,
                                               "#Port TCP/IP Configuration",
                                               "#Port Mirroring",
                                               "#Port Direct Protocol Translation",
                                               "#Port Transparent",
                                               "#Time Zones",
                                               "#Device Configuration",
                                               "#61850 ReportControl Configuration",
                                               "#Object Configuration",
                                               "#Formula Object Configuration"};
    EXPECT_EQ(sections, expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Mends

TEST_F(CSVWriterTest, PortZoneOutsideTheListIsWrittenAsItsOwnText) {
  MakeConfig("KXF");
  FillSmallConfig();
  Config->Ports().GetItem(0)->Timezone = "Nowhere";
  // A name and country joined by a comma find an entry of the zone list, which is then written in
  // full; a text without an entry goes out unchanged.
  Config->Ports().GetItem(1)->Timezone = "Helsinki,Finland";
  EXPECT_EQ(CSVPortTimezoneText(*Config, *Config->Ports().GetItem(0)), "Nowhere");
  EXPECT_EQ(CSVPortTimezoneText(*Config, *Config->Ports().GetItem(1)),
            "Helsinki#Finland##EET+2EEST+1#M3.5.0/03:00:00#M10.5.0/04:00:00");
  std::vector<std::string> lines = Write();
  EXPECT_NE(LineAfter(lines, "#Port Configuration", 2).find(",'Nowhere,"), std::string::npos);
}

// Three unusable choices: both separators the same, a quote as field separator, and a digit as
// decimal separator. Each must be refused before any file is made.
TEST_F(CSVWriterTest, EqualSeparatorsAreRefusedWithAMessage) {
  MakeConfig("KXF");
  FillSmallConfig();
  const std::string name = testing::TempDir() + "csv_writer_refused.csv";
  // Removes a file left by an earlier run, so the final existence check speaks only about this
  // one.
  std::filesystem::remove(name);
  for (auto pair : {std::pair{',', ','}, std::pair{'"', '.'}, std::pair{',', '5'}}) {
    Messages.clear();
    Format.SetFieldSeparator(pair.first);
    Format.SetDecimalSeparator(pair.second);
    EXPECT_FALSE(Format.SaveToFile(name));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Code, cFormatMsgError);
    EXPECT_NE(Messages[0].Text.find("choose other separators"), std::string::npos);
    // Starts with old content to show that a refused write empties the list and leaves no stale
    // lines to be taken for output.
    std::vector<std::string> lines{"old"};
    EXPECT_FALSE(Format.WriteToLines(lines, false, 0));
    EXPECT_TRUE(lines.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(name));
}

// ---------------------------------------------------------------------------------------------
// Separators and files

TEST_F(CSVWriterTest, SystemSeparatorsComeFromTheOptionsDefault) {
  EXPECT_EQ(CSVSystemDecimalSeparator(), '.');
  EXPECT_EQ(CSVSystemListSeparator(), ',');
  TCSVFormat f;
  // A new format follows the system separators. Setting them by hand ends that, and
  // SelectSeparators(true) brings them back, replacing the configured field separator as well.
  EXPECT_TRUE(f.UsesSystemSeparators());
  f.SetFieldSeparator(';');
  f.SetDecimalSeparator(',');
  EXPECT_FALSE(f.UsesSystemSeparators());
  f.SelectSeparators(true);
  EXPECT_EQ(f.GetFieldSeparator(), ',');
  EXPECT_EQ(f.GetConfiguredFieldSeparator(), ',');
}

TEST_F(CSVWriterTest, SaveWritesCrLfAtomicallyAndReadsBackByteForByte) {
  MakeConfig("KXF");
  FillSmallConfig();
  // These single bytes above 0x7F are not valid UTF-8 here, so the check shows that comments pass
  // through as bytes without conversion.
  Config->Ports().GetItem(0)->SetComment("Gr\xFC\xDF \xB1 5");
  // A file of setup version 3 or lower reads port addresses as aliases of eth0: the port
  // already names its alias.
  Config->Ports().GetItem(1)->InterfaceName = "eth0:2";
  // With a history of its own the read adds none from the header.
  Config->SaveHistory().AddSaveWithOrigin("x", 1, "", nullptr, nullptr);
  // The process id keeps test runs at the same time out of each other's folder, which matters
  // because the entries in it are counted below.
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("csv_writer_t-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string name = (folder / "conf.csv").string();
  { std::ofstream(name, std::ios::binary) << "old"; }
  // Gives the existing file a mode of its own, to show that saving over it keeps the permissions.
  chmod(name.c_str(), 0640);
  ASSERT_TRUE(Format.SaveToFile(name));
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // One entry means that the save left no temporary file beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  std::ifstream in(name, std::ios::binary);
  std::stringstream first;
  first << in.rdbuf();
  const std::string text = first.str();
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Looks at the second line: its first "\r" must stand directly before its "\n".
  EXPECT_EQ(text.find("\n", text.find('\n') + 1) - 1, text.find('\r', text.find('\n') + 1));
  EXPECT_NE(text.find("Gr\xFC\xDF \xB1 5"), std::string::npos);

  // Read back and written again: the same bytes.
  TKXSetupData other;
  other.Get61850List()->SetCacheFolder("");
  other.Get61850List()->SetXmlBackend(0);
  other.GetProductSettings().SetProductCode("KXF");
  TCSVFileFormat again;
  // Gives the second format the same clock and program version; otherwise the header alone would
  // make the two files differ.
  Bind(again);
  again.SetSetupData(&other);
  ASSERT_TRUE(again.LoadFromFile(name));
  const std::string copy = (folder / "copy.csv").string();
  ASSERT_TRUE(again.SaveToFile(copy));
  std::ifstream in2(copy, std::ios::binary);
  std::stringstream second;
  second << in2.rdbuf();
  EXPECT_EQ(second.str(), text);

  // A file that cannot be read raises; only the exact lower-case name means the defaults.
  EXPECT_THROW(again.LoadFromFile((folder / "missing.csv").string()), EReadError);
  EXPECT_THROW(again.LoadFromFile("Defaults.csv"), EReadError);
  std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------------------------
// Built-in defaults

TEST_F(CSVWriterTest, EveryProductFamilyLoadsItsDefaults) {
  // FirstProtocol is checked on port 0, LastCommMode on the last port, and DevicePort on the
  // device template.
  struct Case {
    const char* Code;
    const char* Resource;
    int Ports;
    int FirstProtocol;
    int LastCommMode;
    int DevicePort;
  };
  // A DevicePort of 102 is larger than the number of ports in its row, so it must not be used as
  // an index into the port list.
  const Case cases[] = {
      {"KXD", "CONFFILEKXD.CSV", 9, 0, 0, 8},
      {"KXF", "CONFFILEKXF.CSV", 14, 0, 3, 102},
      {"KXH", "CONFFILEKXH.CSV", 13, 22, 3, 102},
      {"QJN", "CONFFILEQJN.CSV", 5, 0, 3, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    MakeConfig(c.Code);
    std::string_view resource = TCSVFormat::DefaultsResourceName(Config->GetProductType());
    ASSERT_EQ(resource, c.Resource);
    ASSERT_TRUE(FindResource("defaults", resource).has_value());
    Messages.clear();
    ASSERT_TRUE(Format.LoadFromFile("defaults.csv"));
    // Other message codes are allowed while loading; only errors and warnings fail the test.
    for (const TMessage& m : Messages) {
      EXPECT_NE(m.Code, cFormatMsgError) << m.Text;
      EXPECT_NE(m.Code, cFormatMsgWarning) << m.Text;
    }
    ASSERT_EQ(Config->GetPrtCount(), c.Ports);
    EXPECT_EQ(Config->Ports().GetItem(0)->GetProtocol(), c.FirstProtocol);
    EXPECT_EQ(Config->Ports().GetItem(c.Ports - 1)->GetCommunicationMode(), c.LastCommMode);
    // The device became the device template and left the list.
    EXPECT_EQ(Config->GetDevCount(), 0);
    EXPECT_TRUE(Config->GetDeviceTemplate(0)->GetInUse());
    EXPECT_EQ(Config->GetDeviceTemplate(0)->PortIndex, c.DevicePort);
    EXPECT_EQ(Config->GetGeneralConf().IpAddress, "192.168.0.111");
    EXPECT_EQ(Config->SaveHistory().Count(), 0);
  }
  // Asks by product type number directly: 4 and 9 share the resources of the QJN and KXF cases
  // above, and 6 has the one used by the next test.
  EXPECT_EQ(TCSVFormat::DefaultsResourceName(4), "CONFFILEQJN.CSV");
  EXPECT_EQ(TCSVFormat::DefaultsResourceName(6), "KXP.CSV");
  EXPECT_EQ(TCSVFormat::DefaultsResourceName(9), "CONFFILEKXF.CSV");
}

TEST_F(CSVWriterTest, KxpDefaultsFillTheOnBoardIo) {
  MakeConfig("KXQ");
  ASSERT_EQ(TCSVFormat::DefaultsResourceName(Config->GetProductType()), "KXP.CSV");
  Messages.clear();
  ASSERT_TRUE(Format.LoadFromFile("defaults.csv"));
  // Unlike in the test above, warnings are accepted here and only errors fail.
  for (const TMessage& m : Messages) EXPECT_NE(m.Code, cFormatMsgError) << m.Text;
  EXPECT_EQ(Config->GetPrtCount(), 4);
  EXPECT_EQ(Config->Ports().GetItem(0)->QueryTimeout, 60000);
  EXPECT_EQ(Config->GetTimeZones().Count(), 4);
}

}  // namespace
}  // namespace qor
