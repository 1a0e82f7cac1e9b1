/*
 * Exercises the signal table export, a semicolon-separated text of five lead lines followed by
 * blocks of rows for devices, on-board I/O and formulas. The cases build a configuration in memory
 * with the shared fixtures, let the format write it into a vector of lines, and compare whole
 * lines, so that column order and empty cells count too. A fixed time source replaces the clock,
 * because the second lead line carries the moment of writing. The final case goes through the file
 * format and a temporary folder, where line ends and write failures can be seen.
 */
#include "formats/signal_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/csv_format.h"
#include "foundation/constants.h"
#include "foundation/folders.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"

#include "../model/document_fixtures.h"
#include "test_clock.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::MakeDoc;
using TTableLines = TCSVSTFormat::TLines;

namespace fs = std::filesystem;

// Replaces the clock, so the second lead line is the constant 2024.03.07 09:05:03. The one-digit
// month, day, hour, minute and second also show that the writer pads with zeros.
std::tm TableTime() {
  return test::LocalTimeOf(2024, 3, 7, 9, 5, 3);
}

// The new object goes behind those the device already has. A device starts with its status object
// as number 1, so the first signal added here is row 2 of its block. The returned pointer lets a
// caller chain a further setting, such as the forbidden ports.
Objekt* AddSignal(TKXSetupData& doc, Device& dev, int type, int subType, int32_t up,
                  std::string_view comment) {
  Objekt* o = doc.InsertDeviceObjectsSilent(dev, nullptr, -1, 1);
  o->SetType(type);
  o->SetSubType(subType);
  o->SetAddressUp(up);
  o->SetComment(comment);
  return o;
}

// Creates a new format for each table, so nothing carries over from one call to the next.
TTableLines WriteTable(TKXSetupData& doc) {
  TCSVSTFormat format;
  format.SetSetupData(&doc);
  format.SetNowSource(TableTime);
  TTableLines lines;
  format.WriteLines(lines);
  return lines;
}

// The lines from the first that equals Title up to the next empty line or block title.
TTableLines Block(const TTableLines& Lines, std::string_view Title) {
  TTableLines block;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i] != Title) continue;
    for (size_t j = i; j < Lines.size(); ++j) {
      // The title and the column heading are taken without a test (j equal to i and i + 1). From
      // the third line on, a line without a semicolon ends the block, since a row has separators
      // and an empty line or a bare title has none.
      if (j > i + 1 && Lines[j].find(';') == std::string::npos) break;
      block.push_back(Lines[j]);
    }
    break;
  }
  // Stays empty when no line equals the title, which the callers' checks of size or content turn
  // into a failure.
  return block;
}

TEST(SignalTable, LeadLinesDeviceBlocksAndPortColumns) {
  auto doc = MakeDoc("KXF");
  GetLinuxConf(*doc)->Network().HostName = "rtu-7";
  // Two saves give "rev 1" and an empty history gives "rev -1", as the index of the last entry
  // would. The 7 passed with the second save does not appear in the table.
  doc->SaveHistory().AddSaveWithOrigin("a.csv", 1, "", nullptr, nullptr);
  doc->SaveHistory().AddSaveWithOrigin("b.csv", 7, "", nullptr, nullptr);
  AddPort(*doc, prIec60870Up, "Centre A");
  // The Modbus port stands between the upward ports on purpose: it gets no column, yet it still
  // counts in the port numbers. "Centre B" is therefore the second port column but port 3 in the
  // texts of forbidden ports.
  AddPort(*doc, prModbusDown, "Meters");
  AddPort(*doc, prIec60870Up, "Centre B");
  Device* meters = AddDevice(*doc, 1, "Meter 1");
  Device* empty = AddDevice(*doc, 1, "Spare");
  meters->GetStatusObject()->SetComment("link");
  AddSignal(*doc, *meters, Objekt::kTypeAI, 1, 120, "P total");
  // Ports 1 and 3 are the two upward ports.
  AddSignal(*doc, *meters, Objekt::kTypeCN, 0, 121, "energy")->SetForbPortsText("3");
  // Forbidden on both upward ports, the signal keeps its row and number and just has two empty
  // port cells. Its address 0 is written as 0, not left blank.
  AddSignal(*doc, *meters, Objekt::kTypeDI, 0, 0, "door")->SetForbPortsText("1,3");
  (void)empty;

  // The document assigns the status objects' addresses, so they are read back instead of being
  // written here as constants.
  const std::string status1 = std::to_string(meters->GetStatusObject()->GetAddressUp());
  const std::string status2 = std::to_string(empty->GetStatusObject()->GetAddressUp());
  // A row has the same cells as its heading. The last column, internal, is empty for these
  // objects, so each row ends with a semicolon.
  const TTableLines expected = {
      "rtu-7",
      "2024.03.07 09:05:03",
      doc->GetProductSettings().GetProductCode(),
      "rev 1",
      "",
      "Meter 1",
      "nr;name;OFF;ON;type;IEC addr;Centre A;Centre B;internal",
      "1;link;;;M_SP_NA_1;" + status1 + ";x;x;",
      "2;P total;;;M_ME_NC_1;120;x;x;",
      "3;energy;;;M_IT_NA_1;121;x;;",
      "4;door;;;M_SP_NA_1;0;;;",
      "Spare",
      "nr;name;OFF;ON;type;IEC addr;Centre A;Centre B;internal",
      "1;;;;M_SP_NA_1;" + status2 + ";x;x;",
  };
  EXPECT_EQ(WriteTable(*doc), expected);
}

// A downward port adds no column. In the block, index 2 is the status object and index 3 the added
// signal. Behind this protocol a digital input of subtype 1 gets the time-tagged M_DP_TB_1, where
// Modbus gives M_DP_NA_1.
TEST(SignalTable, WithoutUpwardPortsTheAddressIsFollowedOnlyByTheInternalColumn) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Field");
  Device* dev = AddDevice(*doc, 0, "Relay");
  AddSignal(*doc, *dev, Objekt::kTypeDI, 1, 7, "breaker");
  const TTableLines block = Block(WriteTable(*doc), "Relay");
  ASSERT_EQ(block.size(), 4u);
  EXPECT_EQ(block[1], "nr;name;OFF;ON;type;IEC addr;internal");
  EXPECT_EQ(block[3], "2;breaker;;;M_DP_TB_1;7;");
}

TEST(SignalTable, EmptyHistoryHasNoRevisionYet) {
  auto doc = MakeDoc("KXF");
  EXPECT_EQ(WriteTable(*doc).at(3), "rev -1");
}

// The type id of an object: by kind of object, then by the protocol of its device's port.
TEST(SignalTable, TypeIdentification) {
  struct Case {
    int protocol;  // -1: a formula object; -2: an object of no device
    // Varied only for prIec60870Down. Variant 2 mixes both families: an analog input of subtype 0
    // gets the plain M_ME_NA_1, one of subtype 1 the time-tagged M_ME_TF_1.
    int subVersion;
    int type;
    int subType;
    // Decides the id of the digital outputs in the table: 2 gives the single command C_SC_NA_1,
    // while 1 and 3 give the double command C_DC_NA_1.
    int subTypeDown;
    std::string_view name;
  };
  // clang-format off
  const Case cases[] = {
      {-1, 0, Objekt::kTypeDI, 0, 0, "M_SP_TB_1"}, {-1, 0, Objekt::kTypeDI, 1, 0, "M_DP_TB_1"},
      {-1, 0, Objekt::kTypeAI, 0, 0, "M_ME_TD_1"}, {-1, 0, Objekt::kTypeAI, 1, 0, "M_ME_TF_1"},
      {-1, 0, Objekt::kTypeAI, 2, 0, "M_ME_TE_1"}, {-1, 0, Objekt::kTypeAI, 3, 0, ""},
      {-1, 0, Objekt::kTypeCN, 0, 0, ""},          {-1, 0, Objekt::kTypeDO, 0, 0, ""},
      {prModbusDown, 0, Objekt::kTypeDO, 0, 2, "C_SC_NA_1"},
      {prModbusDown, 0, Objekt::kTypeDO, 0, 3, "C_DC_NA_1"},
      {-2, 0, Objekt::kTypeDO, 0, 1, "C_DC_NA_1"},
      {prSpaBusDown, 0, Objekt::kTypeAO, 0, 0, "C_SE_NA_1"},
      {prSpaBusDown, 0, Objekt::kTypeAO, 1, 0, "C_SE_NB_1"},
      {prSpaBusDown, 0, Objekt::kTypeAO, 2, 0, "C_SE_NC_1"},
      {prSpaBusDown, 0, Objekt::kTypeAO, 3, 0, ""},
      {prModbusDown, 0, Objekt::kTypeDI, 0, 0, "M_SP_NA_1"},
      {prModbusDown, 0, Objekt::kTypeDI, 1, 0, "M_DP_NA_1"},
      {prModbusDown, 0, Objekt::kTypeDI, 2, 0, ""},
      {prModbusDown, 0, Objekt::kTypeAI, 0, 0, "M_ME_NA_1"},
      {prModbusDown, 0, Objekt::kTypeAI, 1, 0, "M_ME_NC_1"},
      {prModbusDown, 0, Objekt::kTypeAI, 2, 0, "M_ST_NA_1"},
      {prModbusDown, 0, Objekt::kTypeCN, 0, 0, "M_IT_NA_1"},
      {prIec60870Down, 0, Objekt::kTypeAI, 2, 0, "M_ST_TB_1"},
      {prIec60870Down, 1, Objekt::kTypeDI, 1, 0, "M_DP_TB_1"},
      {prIec60870Down, 3, Objekt::kTypeAI, 0, 0, "M_ME_TD_1"},
      {prIec60870Down, 3, Objekt::kTypeCN, 0, 0, "M_IT_TB_1"},
      {prIec60870Down, 2, Objekt::kTypeDI, 0, 0, "M_SP_TB_1"},
      {prIec60870Down, 2, Objekt::kTypeAI, 0, 0, "M_ME_NA_1"},
      {prIec60870Down, 2, Objekt::kTypeAI, 1, 0, "M_ME_TF_1"},
      {prIec60870Down, 2, Objekt::kTypeAI, 2, 0, "M_ST_NA_1"},
      {prIec60870Down, 2, Objekt::kTypeCN, 0, 0, ""},
      {prIec61850Down, 0, Objekt::kTypeDI, 1, 0, "M_DP_TB_1"},
      {prIec61850Down, 0, Objekt::kTypeAI, 2, 0, "M_ME_TE_1"},
      {prIec61850Down, 0, Objekt::kTypeCN, 0, 0, ""},
      {prSpaBusDown, 0, Objekt::kTypeDI, 0, 0, ""},
      {-2, 0, Objekt::kTypeAI, 0, 0, ""},
  };
  // clang-format on
  TCSVSTFormat format;
  for (const Case& c : cases) {
    auto doc = MakeDoc("KXF");
    Objekt* o = nullptr;
    // Owns the object of the -2 cases, which no document holds. In the other cases o is only
    // borrowed from doc, so both must live to the end of the loop body.
    std::unique_ptr<Objekt> loose;
    if (c.protocol == -1) {
      o = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
    } else if (c.protocol == -2) {
      loose = Objekt::Create();
      o = loose.get();
    } else {
      AddPort(*doc, c.protocol, "P");
      Device* dev = AddDevice(*doc, 0, "D");
      dev->SubVersion.SetIecVariant(c.subVersion);
      o = doc->InsertDeviceObjectsSilent(*dev, nullptr, -1, 1);
    }
    o->SetType(c.type);
    o->SetSubType(c.subType);
    o->SetSubTypeDown(c.subTypeDown);
    // GetTypeId is given the object alone, so it has to find the protocol and the variant through
    // the object's device and port. That is why those are set up before the call.
    EXPECT_EQ(format.GetTypeName(TCSVSTFormat::GetTypeId(*o)), c.name)
        << "protocol " << c.protocol << " sub-version " << c.subVersion << " type " << c.type
        << " subtype " << c.subType << " down " << c.subTypeDown;
  }
}

// The blocks after the devices depend on the product's on-board I/O and on formula objects.
TEST(SignalTable, IoAndFormulaBlocks) {
  struct Case {
    std::string_view product;
    bool formulas;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"KXF", false, {}},         {"KXF", true, {"Formulas"}},
      {"KXD", false, {"QJ IO"}},  {"QJN", true, {"QJ IO", "Formulas"}},
      {"KXQ", false, {"KXP IO"}},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc(c.product);
    if (c.formulas) {
      ObjektFrm* f = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
      f->SetType(Objekt::kTypeAI);
      f->SetAddressUp(500);
      f->SetComment("sum");
    }
    const TTableLines lines = WriteTable(*doc);
    std::vector<std::string> titles;
    // Starts behind the five lead lines. The titles are collected in the order written, so the
    // comparison also checks that "QJ IO" comes before "Formulas".
    for (const std::string& line : TTableLines(lines.begin() + 5, lines.end())) {
      if (line == "QJ IO" || line == "KXP IO" || line == "Formulas") titles.push_back(line);
    }
    EXPECT_EQ(titles, c.titles) << c.product;
    if (c.formulas) {
      EXPECT_EQ(Block(lines, "Formulas"),
                (TTableLines{"Formulas", "nr;name;OFF;ON;type;IEC addr;internal",
                             "1;sum;;;M_ME_TD_1;500;"}));
    }
  }
  // Every object of the four modules and the base device, each numbered in its own list.
  auto qj = MakeDoc("KXD");
  const TTableLines block = Block(WriteTable(*qj), "QJ IO");
  // Title and heading, four modules of 20 objects and a base device of 11 make 2 + 80 + 11 = 93
  // lines. Numbering restarts with each list, so indexes 2 and 22 both begin with 1 and the last
  // row with 11.
  ASSERT_EQ(block.size(), 2u + 4 * 20 + 11);
  EXPECT_EQ(block[2].substr(0, 2), "1;");
  EXPECT_EQ(block[2 + 20].substr(0, 2), "1;");
  EXPECT_EQ(block.back().substr(0, 3), "11;");
}

// Texts are written as the CSV reader takes them back: a separator or quote inside a text
// quotes it, and a line break cannot split a line.
TEST(SignalTable, TextsThatHoldTheSeparatorAreQuoted) {
  auto doc = MakeDoc("KXF");
  GetLinuxConf(*doc)->Network().HostName = "a;b";
  AddPort(*doc, prIec60870Up, "up;1");
  AddPort(*doc, prModbusDown, "M");
  Device* dev = AddDevice(*doc, 1, "Feeder; north");
  // The carriage return and the line feed each become a space, hence the two spaces in the
  // expected cell. The inner quotes are doubled because the cell as a whole is quoted.
  AddSignal(*doc, *dev, Objekt::kTypeAI, 0, 9, "U \"L1\";L2\r\nmax");
  const TTableLines lines = WriteTable(*doc);
  EXPECT_EQ(lines[0], "\"a;b\"");
  // A title follows the same quoting rule as a cell, so the block must be looked up by its quoted
  // form.
  const TTableLines block = Block(lines, "\"Feeder; north\"");
  ASSERT_EQ(block.size(), 4u);
  EXPECT_EQ(block[1], "nr;name;OFF;ON;type;IEC addr;\"up;1\";internal");
  EXPECT_EQ(block[3], "2;\"U \"\"L1\"\";L2  max\";;;M_ME_NA_1;9;x;");
  EXPECT_EQ(CSVSplitCells(block[3], ';'),
            (std::vector<std::string>{"2", "U \"L1\";L2  max", "", "", "M_ME_NA_1", "9", "x", ""}));
}

class SignalTableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and the final slash can be added only afterwards.
    std::string pattern = GetTempDir() + "qor-st-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern + "/";
  }
  void TearDown() override {
    // With an error code, a failed clean-up does not throw a filesystem error out of TearDown.
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Dir;
};

TEST_F(SignalTableFile, SaveWritesCrLfLinesAndRaisesWhenItCannotWrite) {
  auto doc = MakeDoc("KXF");
  TCSVSTFileFormat format;
  EXPECT_EQ(format.GetKind(), cFileKindSignalTable);
  const std::string file = Dir + "table.csv";
  // Nothing to write without a configuration.
  EXPECT_FALSE(format.SaveToFile(file));
  EXPECT_FALSE(fs::exists(file));

  format.SetSetupData(doc.get());
  format.SetNowSource(TableTime);
  ASSERT_TRUE(format.SaveToFile(file));
  const std::string text = Read(file);
  // The host name's length is not fixed here, so the check starts behind the first line end: 19
  // characters of date and time plus CR LF make 21.
  EXPECT_EQ(text.substr(text.find("\r\n") + 2, 21), "2024.03.07 09:05:03\r\n");
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");  // the empty fifth line ends it

  // A file that cannot be written raises; the save never takes the place of what is there.
  EXPECT_THROW(format.SaveToFile(Dir + "missing/table.csv"), EWriteError);
  // A folder that already bears the target's name is the second way to fail. It must survive as a
  // folder, so the write may not remove it to make room.
  fs::create_directory(Dir + "folder.csv");
  EXPECT_THROW(format.SaveToFile(Dir + "folder.csv"), EWriteError);
  EXPECT_TRUE(fs::is_directory(Dir + "folder.csv"));
}

}  // namespace
}  // namespace qor
