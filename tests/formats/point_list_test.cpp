/*
 * Checks the export of a point list and the import of an older system's list, first on lines in
 * memory, then on files. Export tests give chosen objects an upward address and compare the lines;
 * an address of 0 keeps an object out. Import tests build lines from rows with ImportText, read
 * them into a document and compare what arose there, partly through Describe, with the messages
 * recorded by TMessages. Several tests pick rows of kRows by index, so a changed row can shift
 * expected line numbers, addresses and counts in more than one place.
 */
#include "formats/point_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "formats/csv_format.h"
#include "foundation/constants.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

#include "../model/document_fixtures.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::MakeDoc;
using TPointLines = TCSVSorvoKFormat::TLines;
using TCells = std::vector<std::string>;

namespace fs = std::filesystem;

// Appends one object to the device and returns it; it stays the document's. The type is set first,
// because a new type resets some other values of an object.
Objekt* AddPoint(TKXSetupData& doc, Device& dev, int type, int32_t up, std::string_view comment) {
  Objekt* o = doc.InsertDeviceObjectsSilent(dev, nullptr, -1, 1);
  o->SetType(type);
  o->SetAddressUp(up);
  o->SetComment(comment);
  return o;
}

// Records the messages of a format.
struct TMessages {
  // The listener keeps a pointer to this recorder, so the recorder must stay where it is for as
  // long as the format can send messages. Codes and Texts grow together: the same index belongs to
  // the same message.
  explicit TMessages(TFileFormat& Format) {
    Format.SetOnMessage(
        [this](TFileFormat*, int code, const std::string& text, const std::string&, int&) {
          Codes.push_back(code);
          Texts.push_back(text);
        });
  }
  std::vector<int> Codes;
  std::vector<std::string> Texts;
};

// ---------------------------------------------------------------------------------------------
// Export

TPointLines Export(TKXSetupData& doc) {
  TCSVSorvoKFormat format;
  format.SetSetupData(&doc);
  TPointLines lines;
  EXPECT_TRUE(format.ExportLines(lines));
  return lines;
}

std::string ExportLine(int nr, std::string_view type, int32_t up, std::string_view name) {
  // Gives 19 fields: the address is field 4 and the name field 14, counted from 0, which the tests
  // below rely on when they split a line. The name goes in as it stands, so a caller must quote it
  // where the export would.
  return fmt::format("{};IEC->IEC;{};1;{};0;0;0;0;0;0;0;0;0;{};0;0;0;0", nr, type, up, name);
}

TEST(PointListExport, ObjectsWithAnUpwardAddressInVisitOrder) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Field");
  Device* d1 = AddDevice(*doc, 0, "D1");
  Device* d2 = AddDevice(*doc, 0, "D2");
  d1->GetStatusObject()->SetAddressUp(0);
  AddPoint(*doc, *d1, Objekt::kTypeAI, 10, "U L1");
  AddPoint(*doc, *d1, Objekt::kTypeDI, 0, "not sent");
  AddPoint(*doc, *d1, Objekt::kTypeCN, 11, "energy");
  d2->GetStatusObject()->SetComment("D2 link");
  // The same address on two devices: both lines, numbered on.
  AddPoint(*doc, *d2, Objekt::kTypeAO, 10, "set point");
  ObjektFrm* f = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  f->SetType(Objekt::kTypeAI);
  f->SetAddressUp(500);
  f->SetComment("sum");

  const TPointLines expected = {
      std::string(cSorvoKExportNames),
      std::string(cSorvoKExportCaptions),
      ExportLine(1, "AI", 10, "U L1"),
      ExportLine(2, "II", 11, "energy"),
      ExportLine(3, "BI", d2->GetStatusObject()->GetAddressUp(), "D2 link"),
      ExportLine(4, "AO", 10, "set point"),
      ExportLine(5, "AI", 500, "sum"),
  };
  EXPECT_EQ(Export(*doc), expected);
}

TEST(PointListExport, WithoutUpwardAddressesOnlyTheTwoHeaderLines) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Field");
  Device* dev = AddDevice(*doc, 0, "D1");
  // The status object has to be silenced as well as the point, otherwise one line would remain
  // after the headers.
  dev->GetStatusObject()->SetAddressUp(0);
  AddPoint(*doc, *dev, Objekt::kTypeAI, 0, "U");
  EXPECT_EQ(Export(*doc),
            (TPointLines{std::string(cSorvoKExportNames), std::string(cSorvoKExportCaptions)}));
}

TEST(PointListExport, CommandTypeFollowsTheDownwardSubtypeText) {
  struct Case {
    int port;  // the device's port; kVirtualPortIndex has no IEC texts
    int subTypeDown;
    std::string_view text;
    std::string_view type;
  };
  const Case cases[] = {
      {0, 0, "SN D.Ex", "BO_S_E"},
      {0, 1, "DB D.Ex", "BO_D_E"},
      {0, 2, "SN S.Ex", "BO_S_SE"},
      {0, 3, "DB S.Ex", "BO_D_SE"},
      {kVirtualPortIndex, 5, "LED", "BO_S_E"},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc("KXF");
    AddPort(*doc, prIec60870Down, "Field");
    Device* dev = AddDevice(*doc, c.port, "D");
    Objekt* o = AddPoint(*doc, *dev, Objekt::kTypeDO, 1, "cmd");
    o->SetSubTypeDown(c.subTypeDown);
    // The text is checked before the type because the type is taken from it. If a text changes,
    // this line shows it as the cause. On the virtual port "LED" matches none of the four command
    // texts and still gives BO_S_E.
    EXPECT_EQ(o->GetSubTypeDownText(), c.text);
    EXPECT_EQ(TCSVSorvoKFormat::ExportType(*o), c.type) << c.text;
  }
}

TEST(PointListExport, BuiltInModuleObjectsFollowTheDevicesAndFormulas) {
  struct Case {
    std::string_view product;
    // A plain function pointer is enough, as the lambdas in the table capture nothing. Each one
    // finds an object that belongs to the product itself and not to a device in the list.
    Objekt* (*object)(TKXSetupData&);
  };
  const Case cases[] = {
      // On-board I/O kind 1: the remote-terminal modules.
      {"KXD", [](TKXSetupData& d) { return d.GetQJModuleObject(1, 0); }},
      // Kind 2.
      {"QJN", [](TKXSetupData& d) { return d.GetQJBaseIoObject(3); }},
      // Kind 4: the KXPIO module.
      {"KXQ", [](TKXSetupData& d) { return d.IoModuleObjects().GetItem(0); }},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc(c.product);
    Objekt* o = c.object(*doc);
    ASSERT_NE(o, nullptr) << c.product;
    // The one address set in the document. Three lines, two headers and this object, thus also
    // show that the module's other objects are left out.
    o->SetAddressUp(300);
    o->SetComment("module input");
    const TPointLines lines = Export(*doc);
    ASSERT_EQ(lines.size(), 3u) << c.product;
    EXPECT_EQ(CSVSplitCells(lines[2], ';')[4], "300") << c.product;
    EXPECT_EQ(CSVSplitCells(lines[2], ';')[14], "module input") << c.product;
  }
}

// The modem-gateway models hold the GPRS modem outside the lists: it is exported, and the lists
// are as before afterwards.
TEST(PointListExport, SpecialPortsAreExportedAndTakenOutAgain) {
  auto doc = MakeDoc("KXP-C1-B");
  doc->GetGeneralConf().GPRSInUse = 1;
  doc->GetGeneralConf().GPRSStatusAddress = 4000;
  AddPort(*doc, prIec60870Down, "Field");
  // With D1's status object silenced, the modem's line is the first one and carries the number 1
  // that the comparison below expects.
  AddDevice(*doc, 0, "D1")->GetStatusObject()->SetAddressUp(0);
  const int ports = doc->GetPrtCount();
  const int devices = doc->GetDevCount();

  const TPointLines lines = Export(*doc);
  bool gprs = false;
  for (const std::string& line : lines) {
    gprs = gprs || line == ExportLine(1, "BI", 4000, "GPRS modem status");
  }
  EXPECT_TRUE(gprs);
  EXPECT_EQ(doc->GetPrtCount(), ports);
  EXPECT_EQ(doc->GetDevCount(), devices);
  // A negative index means that the port is not in the list: the export put the modem in for its
  // own run and took it out again.
  EXPECT_LT(doc->Ports().IndexOf(doc->GetGprsPort().GetOwnPort()), 0);
}

// A comment is written as the import (and any CSV reader) takes it back.
TEST(PointListExport, ACommentThatHoldsTheSeparatorIsQuoted) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Field");
  Device* dev = AddDevice(*doc, 0, "D");
  dev->GetStatusObject()->SetAddressUp(0);
  AddPoint(*doc, *dev, Objekt::kTypeAI, 7, "U; \"max\"\nL1");
  const TPointLines lines = Export(*doc);
  ASSERT_EQ(lines.size(), 3u);
  // The line break becomes a space, the inner quotes are doubled and the whole field is quoted.
  // Splitting the line undoes the quoting but not the space, so the comment comes back as one
  // line.
  EXPECT_EQ(lines[2], ExportLine(1, "AI", 7, "\"U; \"\"max\"\" L1\""));
  const TCells cells = CSVSplitCells(lines[2], ';');
  ASSERT_EQ(cells.size(), 19u);
  EXPECT_EQ(cells[14], "U; \"max\" L1");
}

// ---------------------------------------------------------------------------------------------
// Import

// ID, TYPE, AT_KONTR, AT_OBJ, AT_FIELD_TYPE, KONV_TYPE, YT_KONTR_1, YT_OBJ, NAME, and two more.
TPointLines ImportText(char separator, bool bom, const std::vector<TCells>& rows) {
  std::string header(cSorvoKImportHeader);
  // The header is converted before the byte-order mark goes in front of it. Rows pass through
  // CSVJoinCells, which quotes a cell that holds the separator, such as the name "U L1, phase".
  if (separator != ',') header = ReplaceAll(header, ",", std::string(1, separator));
  TPointLines lines = {(bom ? "\xEF\xBB\xBF" : "") + header};
  for (const TCells& row : rows) lines.push_back(CSVJoinCells(row, separator));
  return lines;
}

// 0x0102030A: lowest byte 10, then 3, 2 and 1.
constexpr int32_t kPackedAddress = 16909066;

const std::vector<TCells> kRows = {
    {"1", "BI_DBL", "S1", std::to_string(kPackedAddress), "x", "IEC", "", "101", "Q1 closed", "0",
     "1"},
    {"2", "AI", "S2", "5", "", "", "", "201", "U L1, phase", "", ""},
    {"3", "II", "S1", "7", "", "", "", "102", "energy", "", ""},
    // No station: the next line's.
    {"4", "BO_D_SE", "", "9", "", "", "", "103", "close", "", ""},
    // The station itself: the status object of its device.
    {"5", "AI", "S3", "1", "", "Internal", "", "300", "S3 link", "", ""},
    // Skipped: no type; too few fields.
    {"6", "", "S1", "1", "", "", "", "104", "no type", "", ""},
    {"7", "AI", "S1", "1", "", "", "", "105"},
    // Numbers that are none count as 0; stations differ in case.
    {"8", "AI", "s1", "x1", "", "", "", "12a", "lower", "", ""},
};

// What the import built: the port, then per device its port, sub-version and objects.
std::vector<std::string> Describe(TKXSetupData& doc) {
  // Writes the result as plain lines, devices with their objects indented below them, so that one
  // comparison covers structure and fields and a failure shows which line differs.
  std::vector<std::string> out;
  for (int i = 0; i < doc.GetPrtCount(); ++i) {
    out.push_back(fmt::format("port {}", doc.Ports().GetItem(i)->GetProtocol()));
  }
  doc.Devices().ForEach([&](Device* dev) {
    out.push_back(fmt::format("{} port {} sub {}", dev->GetComment(), dev->PortIndex,
                              dev->GetProtocolSubVersion()));
    dev->Objects().ForEach([&](Objekt* o) {
      out.push_back(fmt::format("  {} down {} {} up {} fn {} inf {} idx {} {}", o->GetTypeText(),
                                o->GetSubTypeDown(), o->GetObjAddrDown(), o->GetAddressUp(),
                                o->GetFnCode(), o->GetInfonr(), o->GetIndexField(),
                                o->GetComment()));
    });
  });
  return out;
}

TEST(PointListImport, StationsBecomeIec103DevicesOnOneNewMasterPort) {
  auto doc = MakeDoc("KXF");
  TCSVSorvoKFormat format;
  format.SetSetupData(doc.get());
  TMessages messages(format);
  ASSERT_TRUE(format.ImportLines(ImportText(',', false, kRows)));
  // Each line taken otherwise than it stands, with what was made of it.
  const std::vector<std::string> told = {
      "Line 2: AT_OBJ 16909066 has a third byte (2) no field takes: Fn. Code 10, Info nr. 3, Index "
      "2 taken",
      "Line 7: no TYPE; skipped",
      "Line 8: 8 fields where an object has at least 9; skipped",
      "Line 9: AT_OBJ \"x1\" is no 32-bit number; 0 taken",
      "Line 9: YT_OBJ \"12a\" is no 32-bit number; 0 taken",
  };
  EXPECT_EQ(messages.Texts, told);
  EXPECT_EQ(messages.Codes, std::vector<int>(told.size(), cFormatMsgWarning));
  EXPECT_EQ(format.LastError().Line, 2);

  // The address the document gives the first status object is read, not assumed. The second device
  // has the next one and the fourth this plus 3; the third has 300 because its status object is
  // the row "S3 link".
  const std::string s =
      std::to_string(doc->Devices().GetItem(0)->GetStatusObject()->GetAddressUp());
  const std::vector<std::string> expected = {
      "port 1",
      "Device1 port 0 sub 2",
      "  DI down 0 0 up " + s + " fn 0 inf 0 idx 1 ",
      "  DI down 1 778 up 101 fn 10 inf 3 idx 2 Q1 closed",
      "  CN down 0 131079 up 102 fn 7 inf 0 idx 1 energy",
      "Device2 port 0 sub 2",
      "  DI down 0 0 up " + std::to_string(std::stoi(s) + 1) + " fn 0 inf 0 idx 1 ",
      "  AI down 0 6750213 up 201 fn 5 inf 0 idx 1 U L1, phase",
      "Device3 port 0 sub 2",
      "  AI down 0 6750209 up 300 fn 1 inf 0 idx 1 S3 link",
      "  DO down 3 6553609 up 103 fn 9 inf 0 idx 1 close",
      "Device4 port 0 sub 2",
      "  DI down 0 0 up " + std::to_string(std::stoi(s) + 3) + " fn 0 inf 0 idx 1 ",
      "  AI down 0 6750208 up 0 fn 0 inf 0 idx 1 lower",
  };
  // The low 16 bits of the down address are the function code plus 256 times the info number: 778
  // is 3 * 256 + 10 for "Q1 closed", and 6750213 is 103 * 65536 + 5 for function code 5.
  EXPECT_EQ(Describe(*doc), expected);
  // A new type resets the deadbands.
  EXPECT_EQ(doc->Devices().GetItem(1)->GetObject(1)->GetDB1Fs(), 2.0);
  // The import leaves the modified flag alone, so a caller that wants the document marked has to
  // do that itself.
  EXPECT_FALSE(doc->IsModified());
}

// The older system writes ',' or ';' and sometimes a byte-order mark; a name may hold the
// separator when it is quoted.
TEST(PointListImport, SeparatorAndByteOrderMarkDoNotChangeWhatIsRead) {
  auto reference = MakeDoc("KXF");
  TCSVSorvoKFormat format;
  format.SetSetupData(reference.get());
  ASSERT_TRUE(format.ImportLines(ImportText(',', false, kRows)));
  const std::vector<std::string> expected = Describe(*reference);
  struct Case {
    char separator;
    bool bom;
  };
  for (const Case c : {Case{';', false}, Case{',', true}, Case{';', true}}) {
    auto doc = MakeDoc("KXF");
    format.SetSetupData(doc.get());
    std::vector<TCells> rows = kRows;
    // The name is rebuilt with the separator under test, so that quoting is needed each time. With
    // the original comma, a file separated by semicolons would not test it.
    rows[1][8] = std::string("U L1") + c.separator + " phase";
    ASSERT_TRUE(format.ImportLines(ImportText(c.separator, c.bom, rows)))
        << c.separator << " bom " << c.bom;
    std::vector<std::string> got = Describe(*doc);
    EXPECT_EQ(got[7], std::string("  AI down 0 6750213 up 201 fn 5 inf 0 idx 1 U L1") +
                          c.separator + " phase");
    got[7] = expected[7];
    EXPECT_EQ(got, expected) << c.separator << " bom " << c.bom;
  }
}

TEST(PointListImport, TheImportAppendsToWhatTheConfigurationHolds) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prModbusDown, "Meters");
  AddDevice(*doc, 0, "Meter");
  TCSVSorvoKFormat format;
  format.SetSetupData(doc.get());
  ASSERT_TRUE(format.ImportLines(ImportText(',', false, {kRows[0], kRows[1]})));
  ASSERT_EQ(doc->GetPrtCount(), 2);
  ASSERT_EQ(doc->GetDevCount(), 3);
  EXPECT_EQ(doc->Ports().GetItem(1)->GetProtocol(), prIec60870Down);
  EXPECT_EQ(doc->Devices().GetItem(0)->GetComment(), "Meter");
  EXPECT_EQ(doc->Devices().GetItem(0)->PortIndex, 0);
  // Device port indexes count from the start of the document's port list. The new port is number 1
  // behind the existing one, and both new devices refer to it and not to port 0.
  EXPECT_EQ(doc->Devices().GetItem(1)->PortIndex, 1);
  EXPECT_EQ(doc->Devices().GetItem(2)->PortIndex, 1);
  // A second import makes its own port.
  ASSERT_TRUE(format.ImportLines(ImportText(',', false, {kRows[0]})));
  EXPECT_EQ(doc->GetPrtCount(), 3);
  // Ports made by an earlier import are not reused, even for the same station name: the second run
  // creates port 2 and a further device on it.
  EXPECT_EQ(doc->Devices().GetItem(3)->PortIndex, 2);
}

TEST(PointListImport, AFileWithoutTheHeaderIsToldAndChangesNothing) {
  const std::string header(cSorvoKImportHeader);
  const std::vector<TPointLines> files = {
      {},
      {""},
      {LowerCase(header)},
      {header.substr(0, header.size() - 1)},
      {" " + header},
      {"\xEF\xBB" + header},
      {ReplaceAll(header, ",", "\t")},
      {ReplaceAll(header, ",NAME,", ",NAME;")},
  };
  for (const TPointLines& lines : files) {
    auto doc = MakeDoc("KXF");
    AddPort(*doc, prIec60870Down, "Field");
    TCSVSorvoKFormat format;
    format.SetSetupData(doc.get());
    TMessages messages(format);
    TPointLines withRows = lines;
    // A good row follows each altered header, so the refusal comes from the header and not from a
    // lack of objects. The case without any lines is passed on empty.
    withRows.push_back(CSVJoinCells(kRows[0], ','));
    EXPECT_FALSE(format.ImportLines(lines.empty() ? lines : withRows))
        << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(doc->GetPrtCount(), 1);
    EXPECT_EQ(doc->GetDevCount(), 0);
    EXPECT_EQ(messages.Codes, std::vector<int>{cFormatMsgError});
  }
  // More columns after the header's are accepted.
  auto doc = MakeDoc("KXF");
  TCSVSorvoKFormat format;
  format.SetSetupData(doc.get());
  // The header has to match only up to its own end, so a file with an additional last column still
  // reads.
  EXPECT_TRUE(format.ImportLines(TPointLines{header + ",EXTRA", CSVJoinCells(kRows[0], ',')}));
}

// A point list cut at a line boundary: with nothing after its header nothing is left, and the
// file is refused saying so. The older system's export has no end mark and a line per object, so
// a cut after an object line is an export of fewer objects: each line kept gives what it gives in
// the whole file, and no object comes from a line that is gone.
TEST(PointListImport, EveryLineBoundaryOfAnImportIsRefusedOrReadToItsLastLine) {
  const TPointLines whole = ImportText(',', false, kRows);
  auto all = MakeDoc("KXF");
  TCSVSorvoKFormat wholeFormat;
  wholeFormat.SetSetupData(all.get());
  ASSERT_TRUE(wholeFormat.ImportLines(whole));
  // Besides the status object each device has.
  auto objects = [](TKXSetupData& Doc) { return Doc.GetTotalObjectCount() - Doc.GetDevCount(); };
  // Five of the eight rows add an object: two are skipped, and "S3 link" becomes the status
  // object, which the lambda subtracts along with those of the other devices.
  const int allObjects = objects(*all);
  int before = 0;
  // Runs from no lines at all up to and including the whole file. Cut 0 lacks the header and cut 1
  // holds nothing else; both are refused. From cut 2 on there is at least one row to read.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(fmt::format("cut after line {} of {}", cut, whole.size()));
    auto doc = MakeDoc("KXF");
    TCSVSorvoKFormat format;
    format.SetSetupData(doc.get());
    TMessages messages(format);
    const bool read = format.ImportLines(
        TPointLines(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_EQ(read, cut >= 2);
    if (!read) {
      EXPECT_EQ(doc->GetDevCount(), 0);
      EXPECT_EQ(messages.Codes, std::vector<int>{cFormatMsgError});
      if (cut == 1) EXPECT_EQ(format.LastError().Message, cSorvoKNoObjectsMsg);
      continue;
    }
    // One line more gives at most its own object more.
    EXPECT_GE(objects(*doc), before);
    // A row may add nothing, when it is skipped or describes the station itself, but never more
    // than one object. The final count must equal that of the uncut file.
    EXPECT_LE(objects(*doc), before + 1);
    before = objects(*doc);
  }
  EXPECT_EQ(before, allObjects);
}

TEST(PointListImport, TypeMap) {
  struct Case {
    std::string_view text;
    int type;
    int subTypeDown;
  };
  // From a counter with downward subtype 5: what a text leaves stays so.
  constexpr int CN = Objekt::kTypeCN;
  // clang-format off
  const Case cases[] = {
      {"AI", Objekt::kTypeAI, 5},     {"A_FORM", Objekt::kTypeAI, 5}, {"A0_T", Objekt::kTypeAO, 5},
      {"AO", CN, 5},                  {"A", CN, 5},                   {"ai", CN, 5},
      {"BI", Objekt::kTypeDI, 5},     {"BI_SGL", Objekt::kTypeDI, 0}, {"BI_DBL", Objekt::kTypeDI, 1},
      {"BI_F", Objekt::kTypeDI, 5},   {"BI_ACK", Objekt::kTypeDI, 5}, {"BIX", Objekt::kTypeDI, 5},
      {"BO", Objekt::kTypeDO, 5},     {"BO_S_E", Objekt::kTypeDO, 0}, {"BO_D_E", Objekt::kTypeDO, 1},
      {"BO_S_SE", Objekt::kTypeDO, 2}, {"BO_D_SE", Objekt::kTypeDO, 3}, {"BO_X", Objekt::kTypeDO, 5},
      {"B_PS", CN, 5},                {"bi_sgl", CN, 5},              {"D_FORM", Objekt::kTypeDI, 5},
      {"II", CN, 5},                  {"II_X", CN, 5},                {"X", CN, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto o = Objekt::Create();
    o->SetType(CN);
    // The subtype starts at 5, a value no text in the table sets, so a 5 afterwards means that it
    // was left alone: "BI_SGL" gives 0, while "BI_F" changes the type only.
    o->SetSubTypeDown(5);
    TCSVSorvoKFormat::ImportType(*o, c.text);
    EXPECT_EQ(o->GetType(), c.type) << c.text;
    EXPECT_EQ(o->GetSubTypeDown(), c.subTypeDown) << c.text;
  }
}

// The 32-bit address is split from its lowest byte: function code, info number, a byte without a
// field, and the index less 1. 0x7F00FF01 gives 1, 255 and 127 + 1 = 128. The whole value is also
// kept unsigned, so -1 reads as 0xFFFFFFFF, and 255 + 1 wraps to 0 in a byte.
TEST(PointListImport, DownAddressBytes) {
  struct Case {
    int32_t address;
    uint32_t down;
    int fn;
    int inf;
    int index;
  };
  const Case cases[] = {
      {kPackedAddress, 16909066u, 10, 3, 2},
      {0, 0u, 0, 0, 1},
      {0x7F00FF01, 0x7F00FF01u, 1, 255, 128},
      // The highest byte 255 turns over to index 0.
      {-1, 0xFFFFFFFFu, 255, 255, 0},
  };
  for (const Case& c : cases) {
    auto o = Objekt::Create();
    TCSVSorvoKFormat::ImportDownAddress(*o, c.address);
    EXPECT_EQ(o->GetObjAddrDown(), c.down) << c.address;
    EXPECT_EQ(o->GetFnCode(), c.fn) << c.address;
    EXPECT_EQ(o->GetInfonr(), c.inf) << c.address;
    EXPECT_EQ(o->GetIndexField(), c.index) << c.address;
  }
}

TEST(PointListImport, StationsBeyondThePortOrDeviceLimitAreToldNotRead) {
  const std::vector<TCells> rows = {kRows[0], kRows[1], kRows[2], kRows[4]};
  {
    // One device fits: the lines of S1 are read, those of S2 and S3 are not.
    auto doc = MakeDoc("KXF");
    // Leaves room for exactly one device. S1 comes first and takes it; its later line is still
    // read, although a line of S2 stands between the two.
    doc->InsertDevicesSilent(nullptr, false, -1, doc->GetDeviceLimit() - 1);
    TCSVSorvoKFormat format;
    format.SetSetupData(doc.get());
    TMessages messages(format);
    ASSERT_TRUE(format.ImportLines(ImportText(',', false, rows)));
    EXPECT_EQ(doc->GetDevCount(), doc->GetDeviceLimit());
    // The status object plus the two lines of S1.
    EXPECT_EQ(doc->Devices().GetLast()->GetObjectCount(), 3);
    ASSERT_FALSE(messages.Texts.empty());
    EXPECT_EQ(messages.Texts.back().substr(0, 8), "2 lines ");
    EXPECT_EQ(format.GetLeftOut().Devices, 2);
    EXPECT_EQ(format.GetLeftOut().Objects, 2);
  }
  {
    // No port fits: nothing is read.
    auto doc = MakeDoc("KXF");
    doc->InsertPortsSilent(nullptr, -1, doc->GetPortLimit());
    TCSVSorvoKFormat format;
    format.SetSetupData(doc.get());
    TMessages messages(format);
    // Reaching a limit is not a failed import: the call returns true, and the single warning and
    // GetLeftOut tell that three stations with four lines are missing.
    ASSERT_TRUE(format.ImportLines(ImportText(',', false, rows)));
    EXPECT_EQ(doc->GetDevCount(), 0);
    EXPECT_EQ(messages.Codes, std::vector<int>{cFormatMsgWarning});
    EXPECT_EQ(messages.Texts[0].substr(0, 8), "4 lines ");
    EXPECT_EQ(format.GetLeftOut().Devices, 3);
    EXPECT_EQ(format.GetLeftOut().Objects, 4);
  }
}

// ---------------------------------------------------------------------------------------------
// Content test

TEST(PointListHeader, AllOf256BytesMustMatchOneOfFourPatterns) {
  const std::string comma(cSorvoKImportHeader);
  const std::string semicolon = ReplaceAll(comma, ",", ";");
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    // The start of a file as the content test sees it. 256 bytes are needed, and a byte-order mark
    // counts towards them: 3 + 253 bytes pass, 3 + 252 do not.
    std::string buffer;
    bool header;
  };
  const Case cases[] = {
      {comma, true},
      {comma.substr(0, 256), true},
      {semicolon + "\r\n1;AI", true},
      {bom + comma, true},
      {bom + semicolon.substr(0, 253), true},
      {comma.substr(0, 255), false},
      {bom + comma.substr(0, 252), false},
      {LowerCase(comma), false},
      {"x" + comma, false},
      {bom + bom + comma, false},
      // A mixed header matches no pattern.
      {comma.substr(0, 10) + semicolon.substr(10), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCSVSorvoKFileFormat::IsImportHeader(c.buffer), c.header) << c.buffer.substr(0, 40);
  }
}

// ---------------------------------------------------------------------------------------------
// Files

class PointListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = GetTempDir() + "qor-pl-XXXXXX";
    // mkdtemp writes the final name into the buffer it is given, so the pattern is a modifiable
    // string and is read back only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern + "/";
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    fs::remove_all(Dir, ec);
  }
  static std::string Read(const std::string& path) {
    // Binary mode keeps each carriage return, which the comparison of the saved file depends on.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(Dir + name, std::ios::binary) << text;
    return Dir + name;
  }
  std::string Dir;
};

TEST_F(PointListFile, ImportFileIsReadAndRecognisedByItsContent) {
  const std::string file =
      Write("export.csv", TextOfLines(ImportText(';', true, {kRows[0], kRows[1]}), "\r\n"));
  EXPECT_TRUE(TCSVSorvoKFileFormat::IsImportFile(file));
  // The text begins like the header but is shorter than the 256 bytes the test needs. It is an
  // ordinary file, so the answer is false and not an exception.
  EXPECT_FALSE(TCSVSorvoKFileFormat::IsImportFile(Write("short.csv", "ID,TYPE\r\n")));

  auto doc = MakeDoc("KXF");
  TCSVSorvoKFileFormat format;
  EXPECT_EQ(format.GetKind(), cFileKindPointList);
  format.SetSetupData(doc.get());
  ASSERT_TRUE(format.LoadFromFile(file));
  ASSERT_EQ(doc->GetDevCount(), 2);
  EXPECT_EQ(doc->Devices().GetItem(1)->GetObject(1)->GetComment(), "U L1, phase");
}

TEST_F(PointListFile, WhatIsNoReadableFileRaisesWithoutWaiting) {
  // Opening a pipe that has no writer normally blocks. The test would hang here if either call
  // opened the path without first finding out that it is no regular file.
  ASSERT_EQ(mkfifo((Dir + "fifo").c_str(), 0600), 0);
  fs::create_directory(Dir + "folder");
  auto doc = MakeDoc("KXF");
  TCSVSorvoKFileFormat format;
  format.SetSetupData(doc.get());
  for (const std::string name : {"fifo", "folder", "missing"}) {
    EXPECT_THROW(TCSVSorvoKFileFormat::IsImportFile(Dir + name), EReadError) << name;
    EXPECT_THROW(format.LoadFromFile(Dir + name), EReadError) << name;
  }
  EXPECT_EQ(doc->GetDevCount(), 0);
}

TEST_F(PointListFile, SaveWritesTheExportWithCrLf) {
  auto doc = MakeDoc("KXF");
  TCSVSorvoKFileFormat format;
  const std::string file = Dir + "points.csv";
  // No document is bound yet. The save reports failure and does so before creating the file, so no
  // empty file is left behind.
  EXPECT_FALSE(format.SaveToFile(file));
  EXPECT_FALSE(fs::exists(file));

  AddPort(*doc, prIec60870Down, "Field");
  AddDevice(*doc, 0, "D")->GetStatusObject()->SetComment("link");
  format.SetSetupData(doc.get());
  ASSERT_TRUE(format.SaveToFile(file));
  // The document chose this address itself, so it is read back for the expected line and not
  // written here as a number.
  const int32_t status = doc->Devices().GetItem(0)->GetStatusObject()->GetAddressUp();
  EXPECT_EQ(Read(file), std::string(cSorvoKExportNames) + "\r\n" +
                            std::string(cSorvoKExportCaptions) + "\r\n" +
                            ExportLine(1, "BI", status, "link") + "\r\n");
  // A folder that does not exist is raised as an exception, whereas the unbound format above only
  // returned false; callers have to handle both.
  EXPECT_THROW(format.SaveToFile(Dir + "missing/points.csv"), EWriteError);
}

}  // namespace
}  // namespace qor
