/*
 * Tests the CSV format at two levels. The table tests compare section names, version ranges and
 * captions without a file. The row tests build a configuration with MakeConfig, write it to lines
 * with TCSVFormat, read those lines into a configuration and compare the fields; some replace the
 * last line or spoil values in between to see how the reader rounds, cuts or refuses a cell. What
 * the reader objects to arrives through the SetOnMessage handler, not through the result of
 * ReadFromLines, which stays true in these tests even when a cell is refused.
 */
#include "formats/csv_columns.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/csv_format.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {
namespace {

// The product code goes in before Clear, so that Clear already works on a configuration of that
// product. Callers that read a file back must pass the code the source was made with.
std::unique_ptr<TKXSetupData> MakeConfig(std::string_view Code) {
  auto c = std::make_unique<TKXSetupData>();
  c->Get61850List()->SetCacheFolder("");
  c->Get61850List()->SetXmlBackend(0);
  c->GetProductSettings().SetProductCode(Code);
  c->Clear();
  return c;
}

// Writes Source and reads the text into a fresh configuration of the same product.
std::unique_ptr<TKXSetupData> RoundTrip(TKXSetupData& Source, std::string_view Code,
                                        std::vector<std::string>* Errors = nullptr) {
  // Source may change: an empty save history gets an entry before writing. A test that counts
  // history entries has to add its own first.
  TCSVFormat writer;
  writer.SetProgramVersionText("1.0.0.1");
  writer.SetSetupData(&Source);
  // As every save records itself: a file without its history is cut.
  if (Source.SaveHistory().Count() == 0) Source.SaveHistory().AddCurrentSave();
  std::vector<std::string> lines;
  // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and cannot stand in
  // a function that returns one. After a failed write the caller still gets a target to look at.
  EXPECT_TRUE(writer.WriteToLines(lines, false, 0));
  auto target = MakeConfig(Code);
  TCSVFormat reader;
  reader.SetSetupData(target.get());
  reader.SetOnMessage([Errors](TFileFormat*, int MessageCode, const std::string& Text,
                               const std::string&, int&) {
    // Messages with other codes are passed over, so an empty Errors means neither an error nor a
    // warning.
    if (Errors != nullptr && (MessageCode == cFormatMsgError || MessageCode == cFormatMsgWarning)) {
      Errors->push_back(Text);
    }
  });
  EXPECT_TRUE(reader.ReadFromLines(lines));
  return target;
}

// ---------------------------------------------------------------------------------------------
// Tables

// The reader's matching rule: top-level names first, then sub-sections, by lower-case prefix.
int MatchSection(std::string_view Line) {
  // The first entry that begins the line wins, so a longer name has to be met before a shorter one
  // that begins it: "#DI Filters" also starts with "#DI" and would otherwise end up as
  // csKXPIODIDO. Text after the name does no harm, but a name cut short, such as "#Port Config",
  // matches nothing and gives -1.
  std::string lower = LowerCase(Line);
  for (const TCSVSection& s : CSVTopSections()) {
    if (lower.rfind(s.Match, 0) == 0) return s.Id;
  }
  for (const TCSVSection& s : CSVSubSections()) {
    if (lower.rfind(s.Match, 0) == 0) return s.Id;
  }
  return -1;
}

TEST(CSVSections, WrittenLinesMatchTheirOwnSectionAndIds) {
  EXPECT_EQ(CSVTopSections().size(), 21u);
  EXPECT_EQ(CSVSubSections().size(), 9u);
  for (auto table : {CSVTopSections(), CSVSubSections()}) {
    for (const TCSVSection& s : table) {
      // Only the line is lowered before the comparison, so a capital letter in Match could never
      // be found.
      EXPECT_EQ(LowerCase(s.Match), s.Match);
      // A section with no written form is still recognised when read, as csQJWSockets is below,
      // but has no line to check.
      if (s.Written.empty()) continue;
      EXPECT_EQ(MatchSection(s.Written), s.Id) << s.Written;
      EXPECT_EQ(LowerCase(s.Written), s.Match) << s.Written;
    }
  }
  struct Case {
    const char* Line;
    int Id;
  };
  const Case cases[] = {
      {"#DI Filters", csDIFilters},
      {"#DI", csKXPIODIDO},
      {"#DO Filters", csDOFilters},
      {"#PORT CONFIGURATION and more", csPort},
      {"#Port TCP/IP Configuration", csPortTcpIp},
      {"#nextDeviceObjects 4", csNextDeviceObjects},
      {"#KXP2 IO", csKXP2IO},
      {"#KXP IO", csKXPIO},
      {"#Port Config", -1},
      {"#QJW Sockets", csQJWSockets},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchSection(c.Line), c.Id) << c.Line;
  EXPECT_EQ(CSVSectionLine(csReqPort), "#ReqPort Configuration");
  EXPECT_EQ(CSVSectionLine(csQJWSockets), "");
}

// Every version the writer can choose must be read cell for cell: what a version writes is
// exactly what the reader takes from a file of that version.
template <class T>
void ExpectWrittenEqualsRead(std::span<const TCSVColumn<T>> Columns, const char* Name) {
  for (int v = cCSVLowestDowngradeVersion; v <= cCSVVersion; ++v) {
    for (const TCSVColumn<T>& c : Columns) {
      // The writer's side has a start but no end. A writable column whose ReadUntil lies below
      // cCSVVersion therefore fails for the versions after it, and a column without Write fails
      // wherever it is still read. If WrittenFrom were 40 and ReadFrom 38, the check would fail at
      // 38 and 39, where the reader expects a cell that nobody wrote and would take the next one
      // in its place.
      bool written = c.WrittenFrom <= v && c.Write != nullptr;
      bool read = v >= c.ReadFrom && v <= c.ReadUntil;
      EXPECT_EQ(written, read) << Name << " " << c.Caption << " at " << v;
    }
  }
}

TEST(CSVColumns, EveryWritableVersionWritesTheCellsItReads) {
  ExpectWrittenEqualsRead(CSVGeneralColumns(), "general");
  ExpectWrittenEqualsRead(CSVModemColumns(), "modem");
  ExpectWrittenEqualsRead(CSVQJAdditionalColumns(), "qj additional");
  ExpectWrittenEqualsRead(CSVPortColumns(), "port");
  ExpectWrittenEqualsRead(CSVPortTcpIpColumns(), "tcp/ip");
  ExpectWrittenEqualsRead(CSVSmsColumns(), "sms");
  ExpectWrittenEqualsRead(CSVDeviceColumns(), "device");
  ExpectWrittenEqualsRead(CSVReportControlColumns(), "report control");
  ExpectWrittenEqualsRead(CSVObjectColumns(), "object");
  ExpectWrittenEqualsRead(CSVFormulaColumns(), "formula");
  ExpectWrittenEqualsRead(CSVQJDIColumns(), "qj di");
  ExpectWrittenEqualsRead(CSVQJDOColumns(), "qj do");
  ExpectWrittenEqualsRead(CSVQJDigitalDOColumns(), "qj digital do");
  ExpectWrittenEqualsRead(CSVQJAIColumns(), "qj ai");
  ExpectWrittenEqualsRead(CSVQJAOColumns(), "qj ao");
  ExpectWrittenEqualsRead(CSVKXPIODIColumns(), "kxp di");
  ExpectWrittenEqualsRead(CSVKXPIODOColumns(), "kxp do");
  ExpectWrittenEqualsRead(CSVKXP2IOColumns(), "kxp2");
}

TEST(CSVColumns, CaptionLinesFollowTheVersion) {
  // The counts pin the tables: whoever adds or removes a column has to change the number here as
  // well.
  EXPECT_EQ(CSVObjectColumns().size(), 25u);
  EXPECT_EQ(CSVFormulaColumns().size(), 24u);
  EXPECT_EQ(CSVQJDIColumns().size(), 14u);
  EXPECT_EQ(CSVQJDOColumns().size(), 8u);
  EXPECT_EQ(CSVQJDigitalDOColumns().size(), 15u);
  EXPECT_EQ(CSVQJAIColumns().size(), 18u);
  EXPECT_EQ(CSVQJAOColumns().size(), 16u);
  EXPECT_EQ(CSVGeneralColumns().size(), 18u);
  struct Case {
    std::string Caption;
    const char* Expected;
  };
  // Version 36 lacks four device columns that version 45 has: LINKAddrLen, COTLen, Prot2 and
  // ASDUtransfer. They stand between older ones and not at the end, so a cell's position depends
  // on the version. The true in the TCP/IP case leaves a separator after the last caption.
  const Case cases[] = {
      {CSVCaptionLine(CSVDeviceColumns(), 36, ';'),
       "#LoDevLINKAddr;devInUse;loDevASDUaddr;ASDUaddrLen;loDevObjAddrLen;PortNr;Prot;comment;"
       "timeSync;timeSyncForward;timeSyncInterval;GI Forwarding;resetEventHours (KXD);"
       "TakeoverValid;SignalBlockingAddr;XML"},
      {CSVCaptionLine(CSVDeviceColumns(), 45, ','),
       "#LoDevLINKAddr,LINKAddrLen,devInUse,loDevASDUaddr,ASDUaddrLen,loDevObjAddrLen,COTLen,"
       "PortNr,Prot,Prot2,comment,timeSync,timeSyncForward,timeSyncInterval,GI Forwarding,"
       "resetEventHours (KXD),TakeoverValid,SignalBlockingAddr,ASDUtransfer,XML"},
      {CSVCaptionLine(CSVPortTcpIpColumns(), 37, ';', true),
       "#PortNr;Mask;IP address;GW address;Port;"},
      {CSVCaptionLine(CSVSmsColumns(), 45, ','),
       "#port,PhoneNumber,MaxSMSCount,AllowReboot,AllowCommands"},
      {CSVCaptionLine(CSVQJAdditionalColumns(), 45, ','),
       "#LEDPanel1Indicator,LEDPanel2Indicator,LEDPanel3Indicator,ButtonPanel"},
      {CSVKXPIODOCaption(';'),
       "#Nr;SubType;Invert;Obj.addr^;Forb.ports;Persistent;Pulse Len [ms];Comment"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Caption, c.Expected);
  // The I/O captions built from the tables equal the fixed texts.
  EXPECT_EQ(CSVCaptionLine(CSVKXPIODIColumns(), 45, ';'), CSVKXPIODICaption(';'));
  EXPECT_EQ(CSVCaptionLine(CSVKXPIODOColumns(), 45, ';'), CSVKXPIODOCaption(';'));
  EXPECT_EQ(CSVCaptionLine(CSVKXP2IOColumns(), 45, ';'), CSVKXP2IOCaption(';'));
  EXPECT_EQ(CSVCaptionLine(CSVHistoryColumns(), 45, ';'), CSVHistoryCaption(';'));
}

// ---------------------------------------------------------------------------------------------
// Rows written and read back

TEST(CSVColumns, FixedPointCellsRoundAndTruncateAsStored) {
  auto config = MakeConfig("KXF");
  config->InsertPortsSilent(nullptr, -1, 1);
  config->InsertDevicesSilent(nullptr, false, -1, 1);
  TCSVFormat format;
  format.SetSetupData(config.get());
  // Writing first yields a complete file with valid headings, whose last line is the row of the
  // device's object. Only that line is then exchanged.
  std::vector<std::string> lines;
  ASSERT_TRUE(format.WriteToLines(lines, false, 0));
  // The device's only object replaced by a row of our own.
  ASSERT_EQ(lines.back().substr(0, 3), "'1,");
  // The row has 25 cells, each with an apostrophe in front; a lone apostrophe is an empty cell.
  // The address 7 is the 11th, the two dead bands 0.125 and 1.75 are the 12th and 13th, and the
  // critical limits 1.75 and -0.75 are the 20th and 21st.
  lines.back() =
      "'1,'AI,'NR,'0,'0,'0,'1,'0,'0,'0,'7,'0.125,'1.75,'0,'0,'0,'0,'None,'x,'1.75,'-0.75,'0,'0,"
      "'0,'";
  ASSERT_TRUE(format.ReadFromLines(lines));
  // Still one device, since reading replaces what the configuration held and does not add to it.
  ASSERT_EQ(config->GetDevCount(), 1);
  Objekt* o = config->GetObj(0, 0);
  EXPECT_EQ(o->GetAddressUp(), 7);
  EXPECT_EQ(o->GetDB1FsRaw(), 12);            // 12.5 hundredths, ties to even
  EXPECT_EQ(o->GetDB2FsRaw(), 4);             // 3.5 halves, ties to even
  EXPECT_EQ(o->GetCritMinFsOnEvNrRaw(), 3);   // 3.5 halves, truncated
  EXPECT_EQ(o->GetCritMaxFsOffEvNrRaw(), 0);  // -1.5 halves toward zero, then the field's floor

  // Beyond the stored units a value saturates, even where the scaling overflows the double.
  lines.back() =
      "'1,'AI,'NR,'0,'0,'0,'1,'0,'0,'0,'7,'1e307,'1e308,'0,'0,'0,'0,'None,'x,'1e308,'1e306,'0,"
      "'0,'0,'";
  ASSERT_TRUE(format.ReadFromLines(lines));
  // Fetched again, because the second read replaces the contents and the old pointer may no longer
  // hold.
  o = config->GetObj(0, 0);
  // 1e307 times 100 and 1e308 times 2 pass the largest double, about 1.8e308, and become infinite,
  // while 1e306 times 2 stays finite. Both kinds must end at the top of the field, 65535 for the
  // hundredths and 255 for the halves.
  EXPECT_EQ(o->GetDB1FsRaw(), 65535);
  EXPECT_EQ(o->GetDB2FsRaw(), 255);
  EXPECT_EQ(o->GetCritMinFsOnEvNrRaw(), 255);
  EXPECT_EQ(o->GetCritMaxFsOffEvNrRaw(), 255);
}

// A name counts only as exactly two letters, in order. The last two cases are N and A with the top
// bit set (0x4E becomes 0xCE, 0x41 becomes 0xC1), which a comparison that drops bits to ignore
// case could mistake for CN and AI.
TEST(CSVColumns, ObjectTypeNamesInEitherCaseAndAnythingElseIsADI) {
  const struct {
    std::string_view Name;
    int Type;
  } cases[] = {{"DO", Objekt::kTypeDO},    {"ao", Objekt::kTypeAO},   {"aI", Objekt::kTypeAI},
               {"Cn", Objekt::kTypeCN},    {"DI", Objekt::kTypeDI},   {"", Objekt::kTypeDI},
               {"A", Objekt::kTypeDI},     {"AIX", Objekt::kTypeDI},  {"OD", Objekt::kTypeDI},
               {"C\xCE", Objekt::kTypeDI}, {"\xC1I", Objekt::kTypeDI}};
  for (const auto& c : cases) EXPECT_EQ(CSVObjectTypeFromName(c.Name), c.Type) << c.Name;
}

TEST(CSVColumns, ALongObjectCommentKeepsItsFirstHundredBytes) {
  auto config = MakeConfig("KXF");
  config->InsertPortsSilent(nullptr, -1, 1);
  config->InsertDevicesSilent(nullptr, false, -1, 1);
  TCSVFormat format;
  format.SetSetupData(config.get());
  std::vector<std::string> lines;
  ASSERT_TRUE(format.WriteToLines(lines, false, 0));
  ASSERT_EQ(lines.back().substr(0, 3), "'1,");
  // 149 bytes with a different letter on each side of the cut: the first hundred are 99 times c
  // and the d. A cut one byte early loses the d, one byte late lets in the e.
  const std::string comment = std::string(99, 'c') + "de" + std::string(48, 'f');
  lines.back() = "'1,'AI,'NR,'0,'0,'0,'1,'0,'0,'0,'7,'0.125,'1.75,'0,'0,'0,'0,'None,'" + comment +
                 ",'1.75,'-0.75,'0,'0,'0,'";
  ASSERT_TRUE(format.ReadFromLines(lines));
  ASSERT_EQ(config->GetDevCount(), 1);
  EXPECT_EQ(config->GetObj(0, 0)->GetComment(), comment.substr(0, 100));
}

// Every place a comment or an upward address is read takes it as its field holds it: a comment
// beyond the characters a configuration keeps is cut and named, as the point list names its
// NAME, and a negative upward address, which the field does not take, is named and read as 0.
// The places are the rows of a file the program writes that carry one: ports, devices,
// objects, formulas, QJ filter rows and on-board I/O rows.
TEST(CSVColumns, EveryCommentAndUpwardAddressIsTakenAsItsFieldHoldsIt) {
  const std::string longText(cCSVCommentLimit, 'k');
  for (const char* code : {"KXD", "KXQ", "KXP-C1-D"}) {
    SCOPED_TRACE(code);
    auto c = MakeConfig(code);
    c->InsertPortsSilent(nullptr, -1, 1);
    c->InsertDevicesSilent(nullptr, false, -1, 1);
    c->InsertObjectsSilent(0, nullptr, -1, 2);
    c->InsertFormulaObjectsSilent(nullptr, -1, 1);
    int n = 0;
    // Each a comment of its own length, beyond the limit.
    auto spoil = [&](Objekt* O) {
      O->SetComment(longText + std::string(static_cast<size_t>(++n % 7 + 1), 'x'));
      O->SetAddressUp(-5);
    };
    for (int i = 0; i < c->GetPrtCount(); ++i) c->Ports().GetItem(i)->SetComment(longText + "p");
    c->Devices().ForEach([&](Device* D) {
      D->SetComment(longText + "d");
      D->Objects().ForEach(spoil);
    });
    c->FormulaDevice().Objects().ForEach(spoil);
    c->QJDevices().ForEach([&](Device* D) { D->Objects().ForEach(spoil); });
    c->IoModuleObjects().ForEach(spoil);

    TCSVFormat writer;
    writer.SetSetupData(c.get());
    // Done by hand here, as this test needs the written lines themselves and does not go through
    // RoundTrip.
    c->SaveHistory().AddCurrentSave();
    std::vector<std::string> lines;
    ASSERT_TRUE(writer.WriteToLines(lines, false, 0));
    // The expected messages come from the written lines and not from the model, so objects that
    // this product's file leaves out add none. They are collected line by line and cell by cell,
    // the order in which the reader has to report them.
    std::vector<std::string> expected;
    int addresses = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      for (const std::string& cell : CSVSplitCells(lines[i], ',')) {
        if (cell.starts_with("'" + longText)) {
          // Lines count from 1 in the messages, hence i + 1. The length leaves out the apostrophe
          // before the cell, hence size() - 1.
          expected.push_back(fmt::format(cCSVCommentCutFmt, i + 1, cell.size() - 1, 100));
        }
        if (cell == "'-5") {
          expected.push_back(fmt::format(cCSVNegativeAddressUpFmt, i + 1, -5));
          ++addresses;
        }
      }
    }
    // Guards against an empty comparison: if the writer stopped writing the negative addresses,
    // both lists could agree and prove nothing.
    EXPECT_GT(addresses, 3);

    auto read = MakeConfig(code);
    TCSVFormat reader;
    reader.SetSetupData(read.get());
    std::vector<std::string> told;
    reader.SetOnMessage(
        [&told](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          if (Code == cFormatMsgError || Code == cFormatMsgWarning) told.push_back(Text);
        });
    ASSERT_TRUE(reader.ReadFromLines(lines));
    // Compares number, order and text, so a second message for the same cell fails too.
    EXPECT_EQ(told, expected);
    // What the fields hold; a QJ or I/O object a product's file does not carry keeps its own.
    auto taken = [&](Objekt* O) {
      EXPECT_LE(O->GetComment().size(), cCSVCommentLimit);
      EXPECT_GE(O->GetAddressUp(), 0);
    };
    // The device of the file; the special ports' devices a save adds for some products follow.
    ASSERT_GE(read->GetDevCount(), 1);
    EXPECT_EQ(read->GetDev(0)->GetComment(), longText);
    // The objects of this device are in the file, so exact values can be asked for. The loops
    // below also meet objects that did not come from a row, and ask only that the limits hold.
    read->GetDev(0)->Objects().ForEach([&](Objekt* O) {
      EXPECT_EQ(O->GetComment(), longText);
      EXPECT_EQ(O->GetAddressUp(), 0);
    });
    read->Devices().ForEach([&](Device* D) { D->Objects().ForEach(taken); });
    read->FormulaDevice().Objects().ForEach(taken);
    read->QJDevices().ForEach([&](Device* D) { D->Objects().ForEach(taken); });
    read->IoModuleObjects().ForEach(taken);
    EXPECT_EQ(read->Ports().GetItem(0)->GetComment(), longText);
  }
}

TEST(CSVColumns, NumberCellsTakeDigitsSignsHexAndRefuseTheRest) {
  // A refused cell gives address 0 and an error. The digits run from one to ten, 2147483648 is one
  // more than an int32_t holds, and 0xB5 is the digit 5 with its top bit set. A plus sign, a
  // leading space and hex after $ or 0x are taken, so $1F is 31.
  const struct {
    std::string Cell;
    int32_t Address;
    bool Refused;
    // clang-format off
  } cases[] = {{"7", 7, false},           {"000000042", 42, false},
               {"123456789", 123456789, false}, {"1234567890", 1234567890, false},
               {"-5", 0, true},           {"+5", 5, false},
               {" 5", 5, false},          {"$1F", 31, false},
               {"0x10", 16, false},       {"5x", 0, true},
               {"", 0, true},             {"2147483648", 0, true},
               {"\xB5", 0, true}};
  // clang-format on
  for (const auto& c : cases) {
    // A fresh configuration for each case, so that no address or error count is left from the one
    // before.
    auto config = MakeConfig("KXF");
    config->InsertPortsSilent(nullptr, -1, 1);
    config->InsertDevicesSilent(nullptr, false, -1, 1);
    TCSVFormat format;
    format.SetSetupData(config.get());
    int errors = 0;
    // The comparison adds 1 for an error and 0 for anything else, so a warning alone does not
    // count as a refusal.
    format.SetOnMessage([&errors](TFileFormat*, int Code, const std::string&, const std::string&,
                                  int&) { errors += Code == cFormatMsgError; });
    std::vector<std::string> lines;
    ASSERT_TRUE(format.WriteToLines(lines, false, 0));
    // The cell under test takes the 11th place, the upward address; the rest of the row is valid,
    // so an error can only come from it.
    lines.back() = "'1,'AI,'NR,'0,'0,'0,'1,'0,'0,'0,'" + c.Cell +
                   ",'0.125,'1.75,'0,'0,'0,'0,'None,'x,'1.75,'-0.75,'0,'0,'0,'";
    ASSERT_TRUE(format.ReadFromLines(lines));
    ASSERT_EQ(config->GetDevCount(), 1);
    EXPECT_EQ(config->GetObj(0, 0)->GetAddressUp(), c.Address) << c.Cell;
    EXPECT_EQ(errors > 0, c.Refused) << c.Cell;
  }
}

TEST(CSVColumns, ConfigurationRowsSurviveWriteAndRead) {
  auto c = MakeConfig("KXF");
  Port* p = c->InsertPortsSilent(nullptr, -1, 1);
  p->SetProtocol(prEn62056Down);
  p->QueryTimeout = 750;
  p->SetAllowTimeSync(1);
  // The zone name contains the comma that separates the cells of the file, as do the forbidden
  // ports "1,3..5" below, and both must come back whole.
  p->Timezone = "Helsinki,Finland";
  p->SetComment("Meter line");
  Port* sms = c->InsertPortsSilent(nullptr, -1, 1);
  sms->SetProtocol(prSms);
  sms->SmsData.PhoneNumber = "+3725551234";
  sms->SmsData.MaxSMSCount = 9;
  sms->SmsData.AllowCommands = 1;
  Device* d = c->InsertDevicesSilent(nullptr, false, -1, 1);
  d->PortIndex = 0;
  d->SetLinkaddrText("AB12");
  d->SetASDUaddrText("7");
  d->ASDUtransfer = 1;
  d->Linkaddrlen = 2;
  d->SetComment("Meter");
  // Filter() gives a const reference, so the cast is what lets the test fill the device's own
  // filter in place. The text is split at "->" into file name and IED name, which are checked one
  // by one after reading.
  const_cast<T61850Filter&>(d->Filter()).FromText("/scl/station.icd->IED1->");
  T61850RCItem* rc = d->ReportControls().AddItem();
  rc->RptID = "brcb01";
  rc->datSetPath = "LD0/LLN0$DS1";
  Objekt* o = c->InsertObjectsSilent(0, nullptr, -1, 1);
  o->SetType(Objekt::kTypeAI);
  o->SetAddressUp(4711);
  o->EditForbPorts().SetText("1,3..5");
  o->SetScaleMax(12.5);
  o->SetComment("'Bay's flow; \"raw\"");
  ObjektFrm* f = c->InsertFormulaObjectsSilent(nullptr, -1, 1);
  f->SetFormula("@4711*2");
  f->SetDelay(5);
  f->SetDelayInMinutes(1);
  f->SetEnableFirstControl(1);
  c->GetGeneralConf().TransparentGroups().AddText("1,2");
  c->GetGeneralConf().DirectTranslationPairs().AddText("1..2");
  // With this entry the history is not empty, so RoundTrip adds none of its own and the count
  // after reading is exactly 1.
  c->SaveHistory().AddSaveWithOrigin("x", 1, "SSH", nullptr, nullptr);

  std::vector<std::string> errors;
  auto r = RoundTrip(*c, "KXF", &errors);
  // front() is evaluated only when the check fails, and then the list has an entry; on success the
  // empty vector is not touched.
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_EQ(r->GetPrtCount(), 2);
  const Port& rp = *r->Ports().GetItem(0);
  EXPECT_EQ(rp.GetProtocol(), prEn62056Down);
  EXPECT_EQ(rp.QueryTimeout, 750);
  EXPECT_EQ(rp.GetAllowTimeSync(), 1);
  EXPECT_EQ(rp.Timezone, "Helsinki,Finland");
  EXPECT_EQ(rp.GetComment(), "Meter line");
  EXPECT_EQ(r->Ports().GetItem(1)->SmsData.PhoneNumber, "+3725551234");
  EXPECT_EQ(r->Ports().GetItem(1)->SmsData.MaxSMSCount, 9);
  EXPECT_EQ(r->Ports().GetItem(1)->SmsData.AllowCommands, 1);
  ASSERT_EQ(r->GetDevCount(), 1);
  Device& rd = *r->Devices().GetItem(0);
  EXPECT_EQ(rd.GetLinkaddrText(), "AB12");
  EXPECT_EQ(rd.GetASDUaddrText(), "7");
  EXPECT_EQ(rd.ASDUtransfer, 1);
  EXPECT_EQ(rd.Linkaddrlen, 2);
  EXPECT_EQ(rd.Filter().FileName, "/scl/station.icd");
  EXPECT_EQ(rd.Filter().IEDName, "IED1");
  ASSERT_EQ(rd.ReportControls().Count(), 1);
  EXPECT_EQ(rd.ReportControls().GetItem(0)->datSetPath, "LD0/LLN0$DS1");
  ASSERT_EQ(rd.GetObjectCount(), d->GetObjectCount());
  // The inserted object is the last one: position -1 appends it after those the device already
  // had. The equal counts checked just before make the last index meet the same object on both
  // sides.
  Objekt& ro = *rd.GetObject(rd.GetObjectCount() - 1);
  EXPECT_EQ(ro.GetType(), Objekt::kTypeAI);
  EXPECT_EQ(ro.GetAddressUp(), 4711);
  EXPECT_EQ(ro.ForbPorts().GetText(), "1,3..5");
  EXPECT_FLOAT_EQ(ro.GetScaleMax(), 12.5f);
  // Apostrophes, the writer's mark before every cell, stay where a text has them.
  EXPECT_EQ(ro.GetComment(), "'Bay's flow; \"raw\"");
  ASSERT_EQ(r->GetFrmObjCount(), 1);
  ObjektFrm& rf = *r->GetFormulaObject(0);
  EXPECT_EQ(rf.GetFormula(), "@4711*2");
  EXPECT_EQ(rf.GetDelay(), 5);
  EXPECT_TRUE(rf.IsDelayInMinutes());
  EXPECT_EQ(rf.GetEnableFirstControl(), 1);
  EXPECT_EQ(r->GetGeneralConf().TransparentGroups().GetRange(0)->GetText(), "1,2");
  // The pair entered as "1..2" comes back in list form, since a range of two neighbours and a list
  // of the two mean the same.
  EXPECT_EQ(r->GetGeneralConf().DirectTranslationPairs().GetRange(0)->GetText(), "1,2");
  ASSERT_EQ(r->SaveHistory().Count(), 1);
  EXPECT_EQ(r->SaveHistory().GetEntry(0)->Medium, "SSH");
}

TEST(CSVColumns, QJFilterRowsSurviveWriteAndRead) {
  auto c = MakeConfig("KXD");
  // The cast gives null for a missing object or one of another class, so the results are checked
  // before their filters are used.
  auto filters = [](Objekt* O) { return dynamic_cast<ObjektFilters*>(O); };
  ObjektFilters* di = filters(c->GetQJModuleObject(1, 3));
  ObjektFilters* button = filters(c->GetQJModuleObject(3, 15));
  ObjektFilters* dout = filters(c->GetQJModuleObject(2, 17));
  ObjektFilters* ai = filters(c->GetQJBaseIoObject(4));
  ObjektFilters* ao = filters(c->GetQJBaseIoObject(10));
  ObjektFilters* bdo = filters(c->GetQJBaseIoObject(2));
  ASSERT_TRUE(di && button && dout && ai && ao && bdo);
  di->DIFilter().SetTolerantPh(7);
  di->DIFilter().SetBasePer(650);
  di->SetInvert(1);
  di->SetComment("door");
  di->SetAddressUp(100);
  button->DIFilter().SetLockoutMult(3);
  dout->SetPulseLen(2100);
  bdo->SetPulseLen(900);
  ai->SetDB1FsRaw(250);
  ai->SetSubTypeDown(2);
  ai->AIFilter().SetAvgPer(10);
  ai->AIFilter().SetZeroZone(3);
  ao->SetSubTypeDown(1);
  // The pattern differs from its own reverse, so bytes read in the wrong order are noticed as well
  // as lost ones.
  c->ReservedBytes = {1, 0, 1, 1, 0, 1, 0, 0};

  std::vector<std::string> errors;
  auto r = RoundTrip(*c, "KXD", &errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  ObjektFilters* rdi = filters(r->GetQJModuleObject(1, 3));
  ASSERT_NE(rdi, nullptr);
  EXPECT_EQ(rdi->DIFilter().GetTolerantPh(), 7);
  EXPECT_EQ(rdi->DIFilter().GetBasePer(), 650);
  EXPECT_EQ(rdi->GetInvert(), 1);
  EXPECT_EQ(rdi->GetComment(), "door");
  EXPECT_EQ(rdi->GetAddressUp(), 100);
  EXPECT_EQ(filters(r->GetQJModuleObject(3, 15))->DIFilter().GetLockoutMult(), 3);
  EXPECT_EQ(filters(r->GetQJModuleObject(2, 17))->GetPulseLen(), 2100);
  EXPECT_EQ(filters(r->GetQJBaseIoObject(2))->GetPulseLen(), 900);
  ObjektFilters* rai = filters(r->GetQJBaseIoObject(4));
  EXPECT_EQ(rai->GetDB1FsRaw(), 250);
  EXPECT_EQ(rai->GetSubTypeDown(), 2);
  EXPECT_EQ(rai->AIFilter().GetAvgPer(), 10);
  EXPECT_EQ(rai->AIFilter().GetZeroZone(), 3);
  EXPECT_EQ(filters(r->GetQJBaseIoObject(10))->GetSubTypeDown(), 1);
  // The type is compared too, as a row put on the wrong object could still carry the right
  // subtype.
  EXPECT_EQ(filters(r->GetQJBaseIoObject(10))->GetType(), Objekt::kTypeAO);
  EXPECT_EQ(r->ReservedBytes, c->ReservedBytes);
  EXPECT_EQ(r->GetGeneralConf().QJModuleCount, 3);
}

TEST(CSVColumns, OnBoardIoRowsSurviveWriteAndRead) {
  for (const char* code : {"KXQ", "KXP-C1-D"}) {
    SCOPED_TRACE(code);
    auto c = MakeConfig(code);
    TKXPioData& io = c->GetIoModule();
    // The test uses the second input and the first output, so at least two inputs and one output
    // must exist before they are fetched.
    ASSERT_GT(io.GetDICount(), 1);
    ASSERT_GT(io.GetDOCount(), 0);
    auto* di = dynamic_cast<ObjektFilters*>(io.GetDI(1));
    auto* dout = dynamic_cast<ObjektFilters*>(io.GetDO(0));
    ASSERT_TRUE(di && dout);
    di->DIFilter().SetIntolerantPh(44);
    di->SetInvert(1);
    di->SetComment("alarm");
    di->EditForbPorts().SetText("2");
    dout->SetPulseLen(800);

    std::vector<std::string> errors;
    auto r = RoundTrip(*c, code, &errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    auto* rdi = dynamic_cast<ObjektFilters*>(r->GetIoModule().GetDI(1));
    auto* rdo = dynamic_cast<ObjektFilters*>(r->GetIoModule().GetDO(0));
    ASSERT_TRUE(rdi && rdo);
    EXPECT_EQ(rdi->DIFilter().GetIntolerantPh(), 44);
    EXPECT_EQ(rdi->GetInvert(), 1);
    EXPECT_EQ(rdi->GetComment(), "alarm");
    // Compared with the text the source holds and not with the literal "2", so the check does not
    // depend on how the field words its list.
    EXPECT_EQ(rdi->ForbPorts().GetText(), di->ForbPorts().GetText());
    EXPECT_EQ(rdo->GetPulseLen(), 800);
  }
}

TEST(CSVColumns, PortZoneCellsKeepNameAndRule) {
  auto c = MakeConfig("KXF");
  Port p;
  // The cell functions are called directly here, without a file. An empty cell selects
  // "localtime".
  CSVSetPortTimezone(*c, p, "");
  EXPECT_EQ(p.Timezone, "localtime");
  // In a cell, # stands for a comma and ## divides the zone's name from its rule. The name goes to
  // the port and the rule to the configuration's time zones under that name, so the text can only
  // be rebuilt with the same configuration.
  CSVSetPortTimezone(*c, p, "Oslo#Norway##CET+1CEST+1#M3.5.0/02:00:00#M10.5.0/03:00:00");
  EXPECT_EQ(p.Timezone, "Oslo,Norway");
  EXPECT_EQ(c->GetTimeZones().FindRule("Oslo,Norway"),
            "CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
  EXPECT_EQ(CSVPortTimezoneText(*c, p),
            "Oslo#Norway##CET+1CEST+1#M3.5.0/02:00:00#M10.5.0/03:00:00");
  // Local time is written as its bare name, with no ## and no rule, and the port's own spelling in
  // capitals is kept.
  p.Timezone = "LOCALTIME";
  EXPECT_EQ(CSVPortTimezoneText(*c, p), "LOCALTIME");
}

}  // namespace
}  // namespace qor
