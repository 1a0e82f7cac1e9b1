/*
 * Tests reading a configuration from CSV text and, towards the end, writing it and reading it
 * back. Small row builders assemble the text line by line, the fixture feeds it to a format object
 * bound to a setup model, and the checks look at two results: the fields of the model and the
 * messages collected through the callback. The tests run from the header line through cells and
 * sections to cut files, imports, files on disk and a round trip. Many expected strings hold line
 * numbers, cell numbers or character positions that follow from the built text, so adding a line
 * or a cell to a builder shifts them.
 */
#include "formats/csv_reader.h"

#include <sys/stat.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "format_fixtures.h"
#include "formats/csv_columns.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "model/special_ports.h"
#include "product_defaults.h"

namespace qor {
namespace {

// One message as the callback received it. The strings are copies, so the checks can look at them
// after the read has returned.
struct TReadMessage {
  int Code;
  std::string Text;
  std::string Caption;
};

// One data row as the writer makes it: every cell behind an apostrophe.
std::string Row(const std::vector<std::string>& Cells, char Separator = ',') {
  std::string line;
  // The separator goes in front of every cell but the first, so {"a", "b"} gives 'a,'b without a
  // trailing separator. Cells are not quoted: one that contains the separator would split in two
  // when read, so callers keep it out of their values.
  for (size_t i = 0; i < Cells.size(); ++i) {
    if (i > 0) line += Separator;
    line += "'" + Cells[i];
  }
  return line;
}

std::string Lines(const std::vector<std::string>& Items) {
  std::string text;
  for (const std::string& line : Items) text += line + "\r\n";
  return text;
}

// Binds one format object to one setup model and records what the format reports. Model and format
// live through a whole test, so a second read in the same test also shows what the reader resets
// by itself.
class CSVReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Format.SetSetupData(&Config);
    // The callback is the one way the tests learn of errors, warnings and notes, because the read
    // itself returns just a bool. It captures the fixture, whose members it fills.
    Format.SetOnMessage([this](TFileFormat*, int Code, const std::string& Text,
                               const std::string& Caption, int& Answer) {
      Messages.push_back({Code, Text, Caption});
      // The answer is written for questions alone; for other messages it stays as the format
      // passed it in.
      if (Code == cFormatMsgQuestion) Answer = QuestionAnswer;
    });
  }

  // Forgets the messages of the read before but not the model, so a test that reads twice starts
  // the second time with the first configuration still loaded.
  bool Read(const std::string& Text) {
    Messages.clear();
    // The reader works on views into these strings, so they are held in a local that lives until
    // the read has returned.
    TCSVFormat::TLines lines = SplitLines(Text);
    return Format.ReadFromLines(lines);
  }

  // Keeps the order in which the messages were sent; tests compare whole lists or take the first
  // element as the first error.
  std::vector<std::string> TextsOf(int Code) const {
    std::vector<std::string> texts;
    for (const TReadMessage& m : Messages) {
      if (m.Code == Code) texts.push_back(m.Text);
    }
    return texts;
  }

  // The warnings but those that name a part the file lacks: a small file of a test holds only
  // the sections it is about.
  std::vector<std::string> WarningsBesidesMissingParts() const {
    std::vector<std::string> texts = TextsOf(cFormatMsgWarning);
    // A missing part is reported with the very text that the list of missing parts holds, so
    // comparing whole strings is enough to drop those warnings and keep the rest.
    std::erase_if(texts, [this](const std::string& Text) {
      const std::vector<std::string>& missing = Format.GetMissingParts();
      return std::find(missing.begin(), missing.end(), Text) != missing.end();
    });
    return texts;
  }

  TKXSetupData Config;
  TCSVFormat Format;
  std::vector<TReadMessage> Messages;
  int QuestionAnswer = 0;
};

// ---------------------------------------------------------------------------------------------
// Header line

TEST_F(CSVReaderTest, HeaderLinesAreTakenOrRefusedWithTheirMessage) {
  // One header line with the result expected of it. A refused header leaves the version at 0, even
  // where the line names one, as in the case of -1.
  struct Case {
    std::string Text;
    bool Ok;
    int Version;
    std::string Error;  // the first error, or a prefix of it ("" none)
  };
  // A header starts with the field separator, the decimal separator and the field separator again,
  // then the version: ";,;6" gives ';', ',' and 6. Apostrophes before the cells are left out
  // first, so "'|'.'|'45" counts as "|.|45". Two characters are enough and mean version 0, but a
  // third one that differs from the first, as in ",.;45", is refused. The literal for the binary
  // file is split after \x7f because the E behind it would be taken as another hex digit.
  const std::vector<Case> cases = {
      {"", false, 0, "Unable to aquire separators from conf file, operation aborted-2-(0)"},
      {";\r\n", false, 0,
       "Unable to aquire decimal separator from conf file, operation aborted-1-;--;\r\n"},
      {",.,-1\r\n", false, 0, "Invalid csv version: -1"},
      {";,;6\r\n", true, 6, ""},
      {";,\r\n", true, 0, ""},
      {",.,\r\n", true, 0, ""},
      {",.,45,KXF\r\n", true, 45, ""},
      {"'|'.'|'45\r\n", true, 45, ""},
      // Equal separators could not tell a number's decimals from the next cell.
      {",,,45\r\n", false, 0, "Field separator and decimal separator of conf file are both \",\""},
      {";;;\r\n", false, 0, "Field separator and decimal separator"},
      // Text that is no configuration is not read as an empty one.
      {"hello world\r\n#Port Configuration\r\n", false, 0, "Not a configuration file"},
      {std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7),
       false, 0, "Not a configuration file"},
      {",.;45\r\n", false, 0, "Not a configuration file"},
      {",.,abc\r\n", false, 0, "Not a configuration file"},
      {"#General Configuration\r\n", false, 0, "Not a configuration file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // A header alone holds no configuration: a section follows it.
    EXPECT_EQ(Read(c.Text.empty() ? c.Text : c.Text + "#General Configuration\r\n"), c.Ok);
    EXPECT_EQ(Format.GetFileVersion(), c.Version);
    std::vector<std::string> errors = TextsOf(cFormatMsgError);
    if (c.Error.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      // A refused header gives exactly one error. The size is asserted before the element is used,
      // since an assertion leaves the test where an expectation would go on to index an empty
      // list.
      ASSERT_EQ(errors.size(), 1u);
      // Only as many characters as the case lists are compared, so "Field separator and decimal
      // separator" matches the longer message that also quotes the character.
      EXPECT_EQ(errors[0].substr(0, c.Error.size()), c.Error);
    }
  }
}

TEST_F(CSVReaderTest, NetworkSettingsFollowEvenAFailedRead) {
  // The general settings' address reaches eth0 of the Linux settings after every read.
  ASSERT_TRUE(Read(",.,45\r\n#General Configuration\r\n#caption\r\n'4,'10.1.1.1,'16,'10.1.0.254"));
  // The pointer is taken once and used again after the second read, which relies on a read
  // updating the Linux settings in place and not replacing the object.
  TLinuxConf* linux = GetLinuxConf(Config);
  ASSERT_NE(linux, nullptr);
  EXPECT_EQ(linux->Network().Ethernet.GetItem(0)->GetAddressText(), "10.1.1.1/16");
  EXPECT_EQ(linux->Network().DefaultGateway, "10.1.0.254");
  EXPECT_FALSE(Read("hello world\r\n"));
  EXPECT_EQ(linux->Network().Ethernet.GetItem(0)->GetAddressText(), "192.168.0.111/0");
}

TEST_F(CSVReaderTest, HeaderGivesSeparatorsProductDateAndProgramVersion) {
  ASSERT_TRUE(
      Read(";,;45;KXF;Date:18/09/12 12:36;Version: 1.2.3.4 \r\n#General Configuration\r\n"));
  EXPECT_EQ(Format.GetFieldSeparator(), ';');
  EXPECT_EQ(Format.GetDecimalSeparator(), ',');
  EXPECT_EQ(Format.GetFileProductSettings().GetProductCode(), "KXF");
  EXPECT_EQ(Format.GetHeaderDate(), "18/09/12 12:36");
  EXPECT_EQ(Format.GetHeaderProgramVersion(), "1.2.3.4");
  // Without "#History" rows the header becomes the one history entry.
  ASSERT_EQ(Config.SaveHistory().Count(), 1);
  const TFileSaveHistoryDataElem& entry = *Config.SaveHistory().GetEntry(0);
  EXPECT_EQ(entry.Id, 0);
  EXPECT_EQ(entry.Time, "2012-09-18T12:36");
  EXPECT_EQ(entry.Target, "KXF");
  EXPECT_EQ(entry.ProgramVersion, "1.2.3.4");
  EXPECT_TRUE(TextsOf(cFormatMsgError).empty());
  ASSERT_FALSE(Messages.empty());
  // The start of the read is announced before anything else is reported, so that message comes
  // first even when the read has nothing to complain about.
  EXPECT_EQ(Messages.front().Code, cFormatMsgReadStart);

  // A later header without date or version leaves nothing of the earlier one behind.
  ASSERT_TRUE(Read(";,;45\r\n#General Configuration\r\n"));
  EXPECT_EQ(Format.GetHeaderDate(), "");
  EXPECT_EQ(Config.SaveHistory().Count(), 0);
}

// The two-digit year gets 20 in front, and day and month swap places: 01/02/03 04:05:06 becomes
// 2003-02-01T04:05:06. Seconds are kept where given and not added where absent. A date without a
// time, without a year or with a year that is no number gives an empty string instead of a partial
// result.
TEST(CSVHeaderDate, ConvertsDayMonthYearToISO) {
  struct Case {
    std::string Date;
    std::string Iso;
  };
  const std::vector<Case> cases = {
      {"18/09/12 12:36", "2012-09-18T12:36"},
      {"01/02/03 04:05:06", "2003-02-01T04:05:06"},
      {"18/09/12", ""},
      {"18/09 12:00", ""},
      {"18/09/xx 12:00", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TCSVFormat::HeaderDateToISO(c.Date), c.Iso) << c.Date;
}

TEST_F(CSVReaderTest, NewerVersionIsReadOnlyWhenTheQuestionIsNotDeclined) {
  // The header names version 46, which the format treats as newer than its own and asks about
  // before it reads on. The rows behind it are complete, so the answer alone decides whether the
  // port arrives.
  const std::string text = Lines(
      {",.,46", "#Port Configuration", "#caption",
       Row({"0", "1", "1", "1", "1", "1", "1", "0", "6", "0", "0", "0",         "0",  "0",
            "0", "0", "0", "0", "0", "0", "4", "0", "0", "0", "0", "localtime", "No", "P1"})});
  int afterLoad = 0;
  // The handler counts through a reference to a local of this test, while the format object
  // belongs to the fixture. That holds as long as loads take place inside the test body.
  Format.OwnFileEvents().SetOnAfterLoad([&afterLoad](TFileFormatEventsI*) { ++afterLoad; });
  QuestionAnswer = cFormatAnswerCancel;
  EXPECT_FALSE(Read(text));
  // The after-load event fires for a declined read too, so listeners that wait for the end of a
  // load are not left waiting. The refusal counts as no error: the question is the last message,
  // and no port was taken.
  EXPECT_EQ(afterLoad, 1);
  EXPECT_EQ(Config.GetPrtCount(), 0);
  EXPECT_TRUE(TextsOf(cFormatMsgError).empty());
  ASSERT_EQ(TextsOf(cFormatMsgQuestion).size(), 1u);
  EXPECT_EQ(TextsOf(cFormatMsgQuestion)[0],
            "Configuration is saved with newer Qor, might not open correctly!");
  EXPECT_EQ(Messages.back().Caption, "Warning");

  QuestionAnswer = 1;
  EXPECT_TRUE(Read(text));
  EXPECT_EQ(Config.GetPrtCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Every version: one small file per threshold, checked field by field

std::string GeneralRow(int v) {
  // Builds the general row as a file of version v carries it. The cells have no names, so their
  // order is the format: a cell inserted at the wrong place shifts those behind it. Version 0 has
  // 10 cells and version 45 has 18. At version 8, for example, the gateway goes between the mask
  // bits and the Ethernet port.
  std::vector<std::string> c = {"3", "10.1.2.3", "16"};
  if (v >= 8) c.push_back("10.1.2.254");
  c.insert(c.end(), {"2405", "20", "1"});
  if (v >= 9) c.push_back("0");
  if (v >= 10) c.push_back("2");
  c.push_back("3");
  // Versions 23 to 26 carry the bare time zone rule; from 27 on the same cell starts with a city
  // and a country. Both spell the commas of the rule as '#', which leaves the cell free of the
  // field separator.
  if (v >= 23 && v <= 26) c.push_back("CET+1CEST+1#M3.5.0/02:00:00#M10.5.0/03:00:00");
  if (v >= 27) c.push_back("Stockholm#Sweden##CET+1CEST+1#M3.5.0/02:00:00#M10.5.0/03:00:00");
  c.insert(c.end(), {"0", "0", "0"});
  if (v >= 3) c.insert(c.end(), {"5", "6", "7"});
  if (v >= 19) c.push_back("0");
  return Row(c);
}

std::string PortRow(int v) {
  // Builds the port row of version v. The comment must stay the last cell and hold no comma,
  // because several tests replace it by cutting the row at its last comma. At version 10 the row
  // has 2 + 3 + 12 + 1 + 1 = 19 cells.
  std::vector<std::string> c = {"2", "3"};
  if (v >= 32) c.push_back("2");
  c.insert(c.end(), {"4", "2", "2"});
  if (v >= 37) c.push_back("2");
  c.insert(c.end(), {"5", "7", "1", "1", "0", "1", "1", "0", "500", "5", "25", "1"});
  if (v >= 7) c.push_back("4");
  if (v >= 12) c.push_back("3");
  if (v >= 14) c.insert(c.end(), {"70001", "70002"});
  if (v >= 19) c.insert(c.end(), {"1", "123456"});
  if (v >= 23) c.push_back("localtime");
  if (v >= 28) c.push_back("Yes");
  // Version 15 alone has this cell, so the condition tests for equality. From 16 on it is gone
  // again, and a reader that still expected it would take the port comment for a number.
  if (v == 15) c.push_back("99");
  c.push_back("Port \xB1 1");
  return Row(c);
}

std::string DeviceRow(int v) {
  // Builds the device row of version v. The name "Dev1" is cell 8 at version 4 and cell 11 at
  // version 45, since versions 37, 39 and 44 each put one cell in front of it; an expected message
  // further down counts on the 11.
  std::vector<std::string> c = {"7"};
  if (v >= 44) c.push_back("2");
  c.insert(c.end(), {"1", "8", "2", "3"});
  if (v >= 37) c.push_back("2");
  c.insert(c.end(), {"0", "1"});
  if (v >= 39) c.push_back("2");
  c.insert(c.end(), {"Dev1", "1", "0"});
  if (v >= 31) c.push_back("45");
  if (v >= 19) c.push_back("1");
  c.push_back("4");
  if (v >= 5) c.insert(c.end(), {"1", "70000"});
  if (v >= 43) c.push_back("0");
  if (v >= 11) c.push_back("");
  return Row(c);
}

std::string ObjectRow(int v, char Decimal) {
  // Writes the fractions with the decimal separator of the file under test. With a decimal comma
  // the row is joined with ';', as otherwise "1,5" would fall apart into two cells.
  auto f = [Decimal](std::string s) {
    for (char& ch : s) {
      if (ch == '.') ch = Decimal;
    }
    return s;
  };
  std::vector<std::string> c = {"1", "AI", "", "0", "3", "4", "5", "100", "1"};
  if (v >= 6) c.push_back("1");
  c.insert(c.end(), {"2001", f("1.5"), f("1.75"), "10", "-10", f("100.25"), "0"});
  // From version 35 on the cell holds a list of ports, with '+' where the model shows a comma:
  // "1..3+5" is read back as "1..3,5". Before that a plain 0 stands there, which the model shows
  // as "None".
  c.push_back(v >= 35 ? "1..3+5" : "0");
  c.insert(c.end(), {"Obj A", f("1.75"), "2", "1", "9"});
  if (v >= 3) c.push_back("2");
  if (v >= 4) c.push_back("LD0/GGIO1.Ind");
  return Row(c, Decimal == ',' ? ';' : ',');
}

std::string FormulaRow(int v) {
  std::vector<std::string> c = {"1", "0", "0", "3001",    "0",  "0", "0", "0", "0", "0",
                                "0", "1", "2", "@2001*2", "F1", "0", "0", "0", "0"};
  // The delay is a plain number up to version 15 and may carry a unit from 16 on: "5m" gives a
  // delay of 5 with the minutes flag set, where "5" leaves the flag off.
  if (v >= 4) c.insert(c.end(), {"2", v >= 16 ? "5m" : "5", "0", "1"});
  if (v >= 25) c.push_back("1");
  return Row(c);
}

TEST_F(CSVReaderTest, EveryVersionThresholdReadsItsColumns) {
  // Every version at which one of the row builders above adds or drops a cell is in this list, so
  // each range between two thresholds is read at least once; 23 and 25, for instance, stand for
  // the range 23 to 26. A new threshold in a builder needs its version here too.
  const int versions[] = {0,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 19,
                          23, 25, 27, 28, 31, 32, 35, 36, 37, 38, 39, 43, 44, 45};
  for (int v : versions) {
    SCOPED_TRACE(v);
    const std::string general = GeneralRow(v);
    // The device row comes before the object row because objects attach to devices already read,
    // and each section has a caption line between its name and its first row.
    std::string text =
        Lines({",.," + std::to_string(v) + ",KXF", "#General Configuration",
               "#SetupVer,Interface IpAddress,PortMirrMask1,PortMirrMask2,PortMirrMask3", general,
               "#Port Configuration", "#Prot", PortRow(v), "#Device Configuration", "#Dev",
               DeviceRow(v), "#Object Configuration", "#Nr", ObjectRow(v, '.'),
               "#Formula Object Configuration", "#ObjTyp", FormulaRow(v)});
    ASSERT_TRUE(Read(text));
    // The message behind << is evaluated only when the expectation fails, so the first element is
    // looked up just when there is one.
    EXPECT_TRUE(TextsOf(cFormatMsgError).empty()) << TextsOf(cFormatMsgError)[0];
    EXPECT_EQ(WarningsBesidesMissingParts(), std::vector<std::string>{});
    EXPECT_TRUE(TextsOf(cFormatMsgInfo).empty());

    const TGeneralConf& g = Config.GetGeneralConf();
    EXPECT_EQ(g.GetSetupVer(), 3);
    EXPECT_EQ(g.IpAddress, "10.1.2.3");
    EXPECT_EQ(g.NetMaskBitCount, 16);
    EXPECT_EQ(g.GetGatewayAddress(), v >= 8 ? "10.1.2.254" : "0.0.0.0");
    EXPECT_EQ(g.EthernetPort, 2405);
    EXPECT_EQ(g.EnableGPS, v >= 9 ? 0 : 1);
    EXPECT_EQ(g.TimeZoneCorr, 3);
    EXPECT_EQ(g.AnalogGroup1, v >= 3 ? 5 : 2);
    EXPECT_EQ(g.AnalogGroup3, v >= 3 ? 7 : 8);
    EXPECT_EQ(g.DisableKxXmlGeneration, v >= 19 ? 0 : 1);
    if (v >= 23) {
      // The '#' signs of the file come back as commas. From version 27 on the city, the country
      // and the empty part behind them are left out of the rule, so both spellings give the same
      // text.
      EXPECT_EQ(Config.GetTimeZones().GetLocalRule(),
                "CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
    }

    ASSERT_EQ(Config.GetPrtCount(), 1);
    const Port& p = *Config.Ports().GetItem(0);
    EXPECT_EQ(p.GetProtocol(), prModbusUp);
    EXPECT_EQ(p.PortLinkAddress, 3);
    EXPECT_EQ(p.IECPortASDUAddress, 4);
    EXPECT_EQ(p.GetStoredCauseOfTransmissionLength(), v >= 37 ? 2 : 1);
    EXPECT_EQ(p.PollingAnsweringDelay, 5);
    EXPECT_EQ(p.BaudRate, 7);
    EXPECT_EQ(p.QueryTimeout, 500);
    EXPECT_EQ(p.SupressEcho, 1);
    EXPECT_EQ(p.ReplaceEventhrs, v >= 7 ? 4 : 0);
    if (v >= 12) {
      EXPECT_EQ(p.GetTimeSettings(), 3);
    }
    EXPECT_EQ(p.ControlTakeOverDOobjAddr, v >= 14 ? 70001 : 0);
    EXPECT_EQ(p.DeviceId, v >= 19 ? 123456 : 0);
    EXPECT_EQ(p.GetAllowTimeSync(), v >= 28 ? 1 : 0);
    // Version 15 stores 99 and version 16, read next into the same model, shows 80 again. A read
    // therefore starts from defaults and does not keep the value of the read before.
    EXPECT_EQ(p.LegacyValue, v == 15 ? 99 : 80);
    EXPECT_EQ(p.GetComment(), "Port \xB1 1");

    ASSERT_EQ(Config.GetDevCount(), 1);
    Device& d = *Config.Devices().GetItem(0);
    EXPECT_EQ(d.GetLinkaddr(), 7);
    EXPECT_EQ(d.GetASDUaddr(), 8);
    EXPECT_EQ(d.Linkaddrlen, v >= 44 ? 2 : 1);
    EXPECT_TRUE(d.GetInUse());
    EXPECT_EQ(d.Objectaddrlen, 3);
    EXPECT_EQ(d.GetStoredCauseOfTransmissionLength(), v >= 37 ? 2 : 1);
    EXPECT_EQ(d.SubVersion.Transport, v >= 39 ? 2 : 0);
    EXPECT_EQ(d.GetComment(), "Dev1");
    EXPECT_EQ(d.GetTimeSyncInterval(), v >= 31 ? 45 : 30);
    EXPECT_EQ(d.ForwardGI, v >= 19 ? 1 : 0);
    EXPECT_EQ(d.ReplaceEventhrs, 4);
    EXPECT_EQ(d.SignalBlocking, v >= 5 ? 70000 : 0);
    EXPECT_EQ(d.ASDUtransfer, v >= 43 ? 0 : -1);

    ASSERT_EQ(d.GetObjectCount(), 1);
    const Objekt& o = *d.GetObject(0);
    EXPECT_EQ(o.GetType(), Objekt::kTypeAI);
    EXPECT_EQ(o.GetFnCode(), 3);
    EXPECT_EQ(o.GetIndexField(), 5);
    EXPECT_EQ(o.GetObjAddrDown(), 100u);
    EXPECT_EQ(o.GetNoFlags(), v >= 6 ? 1 : 0);
    EXPECT_EQ(o.GetAddressUp(), 2001);
    // The cell says 1.5 and the raw value is 150. A decimal separator taken wrongly would show up
    // here.
    EXPECT_EQ(o.GetDB1FsRaw(), 150);
    EXPECT_EQ(o.GetDB2FsRaw(), 4);
    EXPECT_FLOAT_EQ(o.GetScaleMax(), 100.25f);
    EXPECT_FLOAT_EQ(o.GetRawMin(), -10.0f);
    EXPECT_EQ(o.ForbPorts().GetText(), v >= 35 ? "1..3,5" : "None");
    EXPECT_EQ(o.GetComment(), "Obj A");
    EXPECT_EQ(o.GetCritMinFsOnEvNrRaw(), 3);
    EXPECT_EQ(o.GetChNr(), 9);
    EXPECT_EQ(o.GetAnalogGroup(), v >= 3 ? 2 : 0);
    EXPECT_EQ(o.Get61850Ref(), v >= 4 ? "LD0/GGIO1.Ind" : "");

    ASSERT_EQ(Config.GetFrmObjCount(), 1);
    ObjektFrm& frm = *Config.GetFormulaObject(0);
    EXPECT_EQ(frm.GetAddressUp(), 3001);
    EXPECT_EQ(frm.GetFormula(), "@2001*2");
    EXPECT_EQ(frm.GetExecutionCount(), v >= 4 ? 2 : 0);
    EXPECT_EQ(frm.GetDelay(), v >= 4 ? 5 : 0);
    EXPECT_EQ(frm.IsDelayInMinutes(), v >= 16);
    EXPECT_EQ(frm.GetBlinkLED(), v >= 4);
    EXPECT_EQ(frm.GetEnableFirstControl(), v >= 25 ? 1 : 0);
  }
}

TEST_F(CSVReaderTest, DecimalCommaFileReadsItsFloatsWhateverTheProcessLocale) {
  // The reader never consults the process locale; where a comma locale exists, switch to it.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The string that setlocale returns may be overwritten by the next call, so the name is copied
  // before the locale changes.
  const std::string saved = previous != nullptr ? previous : "C";
  // Gives null where the system lacks this locale. The locale then stays as it was and the test
  // goes on with the same file; the last line of the test notes it in the log.
  const char* comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const std::string text =
      Lines({";,;13", "#Device Configuration", "#Dev",
             Row({"1", "1", "1", "2", "2", "0", "0", "Dev", "1", "1", "0", "1", "0", ""}, ';'),
             "#Object Configuration", "#Nr", ObjectRow(13, ',')});
  const bool ok = Read(text);
  // The result is kept and the locale restored before the first assertion, because a failing
  // assertion returns from the test at once and would leave the changed locale to the tests that
  // follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(ok);
  EXPECT_TRUE(TextsOf(cFormatMsgError).empty());
  ASSERT_EQ(Config.GetTotalObjectCount(), 1);
  const Objekt& o = *Config.GetObj(0, 0);
  EXPECT_EQ(o.GetDB1FsRaw(), 150);
  EXPECT_FLOAT_EQ(o.GetScaleMax(), 100.25f);
  if (comma == nullptr) GTEST_LOG_(INFO) << "no comma locale here; read under the C locale";
}

// ---------------------------------------------------------------------------------------------
// Cells and their messages

TEST(CSVParseFloat, TakesOnlyTheFilesDecimalSeparator) {
  // One text with the decimal separator of its file. Blanks around the number and a leading plus
  // are taken, and digits may be absent on one side of the separator but not on both. An exponent
  // needs digits. Infinity, NaN, hexadecimal, grouped digits and a value beyond double's range
  // give no result, as does a point in a file with decimal commas.
  struct Case {
    std::string Text;
    char Decimal;
    bool Ok;
    double Value;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"1.5", '.', true, 1.5},       {"1,5", ',', true, 1.5},  {"1.5", ',', false, 0},
      {" -2.25 ", '.', true, -2.25}, {"+3", '.', true, 3},     {".5", '.', true, 0.5},
      {"5.", '.', true, 5},          {"1e3", '.', true, 1000}, {"1E-2", '.', true, 0.01},
      {"", '.', false, 0},           {".", '.', false, 0},     {"1e", '.', false, 0},
      {"1.2.3", '.', false, 0},      {"inf", '.', false, 0},   {"nan", '.', false, 0},
      {"0x10", '.', false, 0},       {"1 000", '.', false, 0}, {"1e999", '.', false, 0},
      {"0", ',', true, 0},           {" 007", '.', true, 7},   {"123456789", '.', true, 123456789},
      {"98765432101", '.', true, 98765432101.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::optional<double> v = CSVParseFloat(c.Text, c.Decimal);
    EXPECT_EQ(v.has_value(), c.Ok);
    // The value is looked at only when there is one and one was expected; the line above has
    // already reported a mismatch between the two.
    if (v && c.Ok) {
      EXPECT_DOUBLE_EQ(*v, c.Value);
    }
  }
}

// Short decimals are read exactly as the general conversion reads them, to the last bit.
TEST(CSVParseFloat, ShortDecimalsGiveTheCorrectlyRoundedValue) {
  // The seed is fixed and the output sequence of this generator is laid down by the standard, so a
  // failing text comes up again on the next run.
  std::mt19937_64 random(11);
  for (int i = 0; i < 100000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 16);
    std::string text = random() % 2 ? "-" : "";
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    // The number of digits behind the point, from 0 to all of them. With the digits 123, a 0 gives
    // "123.", a 1 gives "12.3" and a 3 gives ".123". Because it cannot exceed the digit count, the
    // point stays behind a minus sign.
    const auto point = static_cast<size_t>(random() % (static_cast<uint64_t>(digits) + 1));
    text.insert(text.size() - point, ".");
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const std::optional<double> value = CSVParseFloat(text, '.');
    ASSERT_TRUE(value.has_value()) << text;
    // Compares bit patterns because == holds 0.0 and -0.0 equal; a text such as "-0." has to keep
    // its sign.
    ASSERT_EQ(std::bit_cast<uint64_t>(*value), std::bit_cast<uint64_t>(expected)) << text;
  }
}

// Blanks inside the address are dropped along with those around it. A number above 255, the
// broadcast address and a name all give an empty text, the same result as an empty cell.
TEST(CSVIPv4Cell, ReformatsAddressesAndEmptiesTheRest) {
  EXPECT_EQ(CSVIPv4CellText(" 192.168. 0.1 "), "192.168.0.1");
  EXPECT_EQ(CSVIPv4CellText("10.0.0.300"), "");
  EXPECT_EQ(CSVIPv4CellText("255.255.255.255"), "");
  EXPECT_EQ(CSVIPv4CellText("name"), "");
  EXPECT_EQ(CSVIPv4CellText(""), "");
}

// The current line and its cells are views into the lines of a read; none outlives it.
TEST_F(CSVReaderTest, NoCellOrLineOutlivesTheRead) {
  // Uses the reader directly, since a read through the format would not leave it at hand
  // afterwards. The inner block ends the life of the lines, and the calls behind it must then find
  // an empty current line instead of reaching into freed strings.
  TCSVReader reader(Format);
  {
    const TCSVFormat::TLines lines = SplitLines(
        ",.,45\r\n#QJW Sockets\r\n#Unknown caption here\r\n'some text cell,'another "
        "one,'and a third");
    ASSERT_TRUE(reader.ParseLines(TCSVFormat::TLineViews(lines.begin(), lines.end()),
                                  TCSVReader::TMode::Full));
  }
  Messages.clear();
  // After the read there is no current cell, so reading one gives an empty string. Reporting an
  // error still sends its text.
  EXPECT_EQ(reader.ReadString(), "");
  reader.FieldError("After the read");
  ASSERT_FALSE(Messages.empty());
  EXPECT_NE(Messages.back().Text.find("After the read"), std::string::npos);
}

// Positions count from 0 over the line without its apostrophes. "1,1,x1,2,2,0,0,Dev,1,1" has 22
// characters, so the missing cell would begin at 23, behind a separator that is not there either.
// The bad address is reported at 23 as well, because it is converted only when the row has been
// read to its end. The device is kept, with 0 for that address.
TEST_F(CSVReaderTest, CellErrorsNameLinePositionAndLine) {
  // A device row: the third cell is no number, the row stops one cell early.
  const std::string bad = Row({"1", "1", "x1", "2", "2", "0", "0", "Dev", "1", "1"});
  ASSERT_TRUE(Read(Lines({",.,4", "#Device Configuration", "#caption", bad})));
  std::string line = bad;
  line.erase(std::remove(line.begin(), line.end(), '\''), line.end());
  const std::vector<std::string> errors = TextsOf(cFormatMsgError);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Missing Number on line 4 at position 23: " + line);
  // The address cells are applied after the row: "x1" is no number there.
  EXPECT_EQ(errors[1], "Illegal Number on line 4 at position 23: " + line);
  ASSERT_EQ(Config.GetDevCount(), 1);
  EXPECT_EQ(Config.Devices().GetItem(0)->GetASDUaddr(), 0);
}

TEST_F(CSVReaderTest, EachCellReaderReportsItsOwnText) {
  // Formula row cells: ObjTyp int, ..., DB1 float, Formula text.
  const std::string row = Row({"z", "0", "0", "1", "q"});
  ASSERT_TRUE(Read(Lines({",.,3", "#Formula Object Configuration", "#caption", row})));
  std::vector<std::string> errors = TextsOf(cFormatMsgError);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "Illegal Number on line 4 at position 0: z,0,0,1,q");
  EXPECT_EQ(errors[1], "Illegal Floating Point Value on line 4 at position 8: z,0,0,1,q");
  EXPECT_EQ(errors[2], "Missing Floating Point Value on line 4 at position 10: z,0,0,1,q");
  // Looked up in the whole list because the text cell comes after further missing numbers, so its
  // place in the list depends on the columns before it.
  EXPECT_NE(
      std::find(errors.begin(), errors.end(), "Missing String on line 4 at position 10: z,0,0,1,q"),
      errors.end());
}

// A lone CR ends a line just like LF and CR LF do. Both port rows must arrive, so an ending taken
// twice or not at all would change the count or raise errors.
TEST_F(CSVReaderTest, LineEndingsCrLfAndCrLfAllRead) {
  const std::vector<std::string> rows = {",.,10", "#Port Configuration", "#caption", PortRow(10),
                                         PortRow(10)};
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    // Prints the ending with escapes, as the raw control characters would not be visible in a
    // failure report.
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    std::string text;
    for (const std::string& r : rows) text += r + eol;
    ASSERT_TRUE(Read(text));
    EXPECT_EQ(Config.GetPrtCount(), 2);
    EXPECT_TRUE(TextsOf(cFormatMsgError).empty());
  }
}

TEST_F(CSVReaderTest, CommentBytesAndQuotedSeparatorsPassThrough) {
  // Windows-1252 bytes, a quoted separator and doubled quotes; only the apostrophe that marks the
  // cell is left out.
  const std::string comment = "\"'A,\xE4\"\"\xB1\x80'x\"";
  std::string row = PortRow(10);
  // Keeps the row up to and including its last comma and puts the new comment behind it. The cell
  // is quoted as a whole, with the marking apostrophe inside the quotes; the later apostrophe
  // before the x belongs to the text and stays.
  row = row.substr(0, row.rfind(',') + 1) + comment;
  ASSERT_TRUE(Read(Lines({",.,10", "#Port Configuration", "#caption", row})));
  ASSERT_EQ(Config.GetPrtCount(), 1);
  EXPECT_EQ(Config.Ports().GetItem(0)->GetComment(), "A,\xE4\"\xB1\x80'x");
}

// The header is read by position, so a mark left in front would put its first byte in the place of
// the field separator. The mark goes straight before ",.,10".
TEST_F(CSVReaderTest, ByteOrderMarkBeforeTheHeaderIsSkipped) {
  ASSERT_TRUE(
      Read("\xEF\xBB\xBF" + Lines({",.,10", "#Port Configuration", "#caption", PortRow(10)})));
  EXPECT_EQ(Format.GetFileVersion(), 10);
  EXPECT_EQ(Config.GetPrtCount(), 1);
  EXPECT_TRUE(TextsOf(cFormatMsgError).empty());
}

TEST_F(CSVReaderTest, OverlongLinesAndCellsAreReportedAndLeftOut) {
  std::string plainRow = PortRow(10);
  plainRow.erase(std::remove(plainRow.begin(), plainRow.end(), '\''), plainRow.end());
  // The comment is the last cell, so the number of cells is also its number counted from 1. At
  // version 10 that is 19.
  const size_t commentCell = CSVSplitCells(plainRow, ',').size();
  const std::string withComment = PortRow(10).substr(0, PortRow(10).rfind(',') + 1);
  struct Case {
    const char* Name;
    std::string Row;
    std::string Error;
  };
  const std::vector<Case> cases = {
      // Empty cells: split, a line of a million of them took gigabytes.
      {"line", PortRow(10) + std::string(cCSVMaxLineLength, ','),
       "Line 5 is longer than 1048576 characters; it is not read"},
      {"cell", withComment + std::string(cCSVMaxCellLength + 1, 'c'),
       "Cell " + std::to_string(commentCell) +
           " on line 5 is longer than 65536 characters; the line is not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(
        Read(Lines({",.,10", "#Port Configuration", "#caption", PortRow(10), c.Row, PortRow(10)})));
    EXPECT_EQ(Config.GetPrtCount(), 2);
    EXPECT_EQ(TextsOf(cFormatMsgError), std::vector<std::string>{c.Error});
  }
  // The longest cell that is allowed is read whole.
  ASSERT_TRUE(Read(Lines({",.,10", "#Port Configuration", "#caption",
                          withComment + std::string(cCSVMaxCellLength, 'c')})));
  EXPECT_EQ(Config.GetPrtCount(), 1);
  EXPECT_TRUE(TextsOf(cFormatMsgError).empty());

  // The same excess on the header line ends the read, because without a header there are no
  // separators to read the rest by.
  EXPECT_FALSE(Read(",.,10" + std::string(cCSVMaxLineLength, ',') + "\r\n"));
  EXPECT_EQ(TextsOf(cFormatMsgError),
            std::vector<std::string>{"Line 1 is longer than 1048576 characters; it is not read"});
}

// The format keeps the first error of a pass (the one that ended it, where one did) with its kind
// and place beside the message sent, and the reader counts every error it sent.
TEST_F(CSVReaderTest, FormatKeepsTheFirstErrorWithKindLineAndColumn) {
  std::string plainPort = PortRow(10);
  plainPort.erase(std::remove(plainPort.begin(), plainPort.end(), '\''), plainPort.end());
  // The index of the last comma counts from 0. The comment starts one character further and
  // columns count from 1, which makes 2 to add.
  const int commentColumn = static_cast<int>(plainPort.rfind(',')) + 2;
  const std::string withComment = PortRow(10).substr(0, PortRow(10).rfind(',') + 1);
  std::vector<std::string> objectCells = CSVSplitCells(ObjectRow(45, '.'), ',');
  // Cell 9 of the object row takes 0 or 1 in the builder's rows; 2 is a number but out of range.
  // In "1,AI,,0,3,4,5,100,2" it has index 18, hence column 19 in the case below.
  objectCells[8] = "'2";  // Invert
  const std::string badInvert = CSVJoinCells(objectCells, ',');
  using K = TReadErrorKind;
  // Line and column count from 1, and 0 stands for no place. The column is the position in the
  // message plus 1.
  struct Case {
    const char* Name;
    std::string Text;
    K Kind;
    int Line;
    int Column;
  };
  // The missing cell is reported at position 23 and so has column 24. That row raises an illegal
  // value after it, but the kind stays at the first error. The negative version has column 4,
  // right behind the three separator characters, while errors about a whole line have column 0.
  const std::vector<Case> cases = {
      {"no line", "", K::Empty, 0, 0},
      {"one character", ";\r\n", K::BadHeader, 1, 0},
      {"same separators", ",,,45\r\n", K::BadHeader, 1, 0},
      {"no header", "hello world\r\n", K::NotAConfiguration, 1, 0},
      {"negative version", ",.,-1\r\n", K::BadHeader, 1, 4},
      {"long header", ",.,10" + std::string(cCSVMaxLineLength, ',') + "\r\n", K::TooLarge, 1, 0},
      {"long line",
       Lines({",.,10", "#Port Configuration", "#caption",
              PortRow(10) + std::string(cCSVMaxLineLength, ',')}),
       K::TooLarge, 4, 0},
      {"long cell",
       Lines({",.,10", "#Port Configuration", "#caption",
              withComment + std::string(cCSVMaxCellLength + 1, 'c')}),
       K::TooLarge, 4, commentColumn},
      // "Missing Number on line 4 at position 23", then the address cell that is no number.
      {"missing cell",
       Lines({",.,4", "#Device Configuration", "#caption",
              Row({"1", "1", "x1", "2", "2", "0", "0", "Dev", "1", "1"})}),
       K::MissingValue, 4, 24},
      {"illegal cell",
       Lines({",.,3", "#Formula Object Configuration", "#caption", Row({"z", "0", "0", "1", "q"})}),
       K::IllegalValue, 4, 1},
      {"invert out of range",
       Lines({",.,45,KXF", "#Device Configuration", "#Dev", DeviceRow(45), "#Object Configuration",
              "#Nr", badInvert}),
       K::OutOfRange, 7, 19},
      {"none", Lines({",.,10", "#Port Configuration", "#caption", PortRow(10)}), K::None, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The reader is called here without the format's own read around it, so the model is emptied
    // by hand between the cases.
    Config.Clear();
    Messages.clear();
    const TCSVFormat::TLines lines = SplitLines(c.Text);
    TCSVReader reader(Format);
    // The result is not checked, since the list mixes refused files with files that are read
    // despite an error. What counts here is the error that is kept.
    reader.ParseLines(TCSVFormat::TLineViews(lines.begin(), lines.end()), TCSVReader::TMode::Full);
    const TReadError& error = Format.LastError();
    EXPECT_EQ(error.Kind, c.Kind);
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Column, c.Column);
    const std::vector<std::string> errors = TextsOf(cFormatMsgError);
    // The reader is new for each case, so its count starts at zero and must equal the number of
    // error messages the callback received.
    EXPECT_EQ(reader.GetErrorCount(), static_cast<int>(errors.size()));
    EXPECT_EQ(error.Message, errors.empty() ? std::string() : errors.front());
    EXPECT_EQ(errors.empty(), c.Kind == K::None);
  }
}

TEST_F(CSVReaderTest, CellErrorQuotesAtMostAThousandCharactersOfItsLine) {
  // The long cell has 50000 characters and stays below the 65536 allowed for a cell. The line is
  // therefore read, and its errors come from the cells missing behind it.
  const std::string bad = Row({"1", "1", "x1", "2", "2", "0", "0", std::string(50000, 'D')});
  ASSERT_TRUE(Read(Lines({",.,4", "#Device Configuration", "#caption", bad})));
  const std::vector<std::string> errors = TextsOf(cFormatMsgError);
  ASSERT_FALSE(errors.empty());
  for (const std::string& error : errors) {
    EXPECT_NE(error.find(" on line 4 at position "), std::string::npos) << error.substr(0, 100);
    EXPECT_NE(error.find(": 1,1,x1,2,2,0,0,DDD"), std::string::npos) << error.substr(0, 100);
    EXPECT_LE(error.size(), 1000u + 50u);
  }
}

// ---------------------------------------------------------------------------------------------
// Sections

TEST_F(CSVReaderTest, LimitsDropRecordsAndReportOnce) {
  std::vector<std::string> lines = {",.,10", "#Port Configuration", "#caption"};
  // 300 rows against a limit of 256 leave 44 over. The first 256 are kept, and one warning carries
  // the count instead of 44 separate ones.
  for (int i = 0; i < 300; ++i) lines.push_back(PortRow(10));
  ASSERT_TRUE(Read(Lines(lines)));
  EXPECT_EQ(Config.GetPrtCount(), 256);
  EXPECT_EQ(WarningsBesidesMissingParts(),
            std::vector<std::string>{"44 ports not read (over 256 limit)"});
  // The reader's caller learns it too, for this read only.
  EXPECT_EQ(Format.GetLeftOut().Ports, 44);
  // A read of a single port follows, so the counts of the earlier read must have been set back and
  // not added to.
  ASSERT_TRUE(Read(Lines({",.,10", "#Port Configuration", "#caption", PortRow(10)})));
  EXPECT_FALSE(Format.GetLeftOut().Any());
}

TEST_F(CSVReaderTest, SectionsTheReadDoesNotTakeAreCountedAsNotParsed) {
  const std::string text =
      Lines({",.,10", "#Something Else", "#caption", Row({"1"}), Row({"2"}), "#QJW Sockets",
             Row({"3"}), ";,;,", "#Port Configuration", "#caption", PortRow(10)});
  TCSVFormat::TLines lines = SplitLines(text);
  Messages.clear();
  // This read is after formulas only, so sections a full read would take are passed over and
  // counted as well.
  ASSERT_TRUE(Format.ReadFormulasFromLines(lines));
  EXPECT_EQ(TextsOf(cFormatMsgInfo),
            (std::vector<std::string>{"Section from row 5 not parsed (not needed)",
                                      "Section from row 9 not parsed (not needed)",
                                      "4 lines not parsed"}));
  EXPECT_EQ(Config.GetPrtCount(), 0);

  // The full read takes ports and QJW socket lines; unknown sections never reach the model.
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(Config.GetPrtCount(), 1);
  // Of the same text only the two rows under "#Something Else" now remain unread, against four
  // lines in the read for formulas.
  EXPECT_EQ(TextsOf(cFormatMsgInfo), std::vector<std::string>{"2 lines not parsed"});
}

TEST_F(CSVReaderTest, SectionNamesMatchByPrefixInAnyCase) {
  struct Case {
    std::string Line;
    int Ports;
  };
  // The line must begin with the full section name, in upper or lower case; what follows the name
  // does not matter. "#Port Config" is shorter than the name and opens nothing, and with an
  // apostrophe in front the line is a cell.
  const std::vector<Case> cases = {
      {"#Port Configuration", 1},
      {"#PORT CONFIGURATION and more", 1},
      {"#Port Config", 0},
      {"'#Port Configuration", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    // A file whose only "#" line opens no section holds no configuration.
    EXPECT_EQ(Read(Lines({",.,10", c.Line, "#caption", PortRow(10)})), c.Ports > 0);
    EXPECT_EQ(Config.GetPrtCount(), c.Ports);
  }
}

TEST_F(CSVReaderTest, CellTextBeginningWithHashOpensNoSection) {
  // A port row whose first cell is "#Device Configuration": an apostrophe protects it.
  const std::string text = Lines({",.,10", "#Port Configuration", "#caption", PortRow(10),
                                  Row({"#Device Configuration"}), PortRow(10)});
  ASSERT_TRUE(Read(text));
  // The protected line counts as a port row in its own right, so there are three ports and no
  // device. Had it opened a section, the row behind it would have been read as a device.
  EXPECT_EQ(Config.GetPrtCount(), 3);
  EXPECT_EQ(Config.GetDevCount(), 0);
}

TEST_F(CSVReaderTest, NextDeviceObjectsLineNamesTheDevice) {
  const std::string dev = DeviceRow(45);
  auto obj = [](const std::string& comment) {
    return Row({"1", "DI", "",  "0", "0",    "0",     "1", "0", "0", "0", "0", "0", "0",
                "0", "0",  "0", "0", "None", comment, "0", "0", "0", "0", "0", ""});
  };
  // Devices in the file count from 1 and here from 0: "#nextDeviceObjects 3" leads to index 2. A
  // number that is absent, 0, beyond the three devices or no number at all moves on to the device
  // after the current one, index 1.
  struct Case {
    std::string Line;
    int Device;  // where the object behind the line lands
  };
  const std::vector<Case> cases = {
      {"#nextDeviceObjects 3", 2},
      // Device 2 has no objects and so no line; the number is what counts.
      {"#nextDeviceObjects 2", 1},
      {"#nextDeviceObjects 3,,,", 2},
      {"#nextDeviceObjects", 1},
      {"#nextDeviceObjects 9", 1},
      {"#nextDeviceObjects 0", 1},
      {"#nextDeviceObjects x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    ASSERT_TRUE(Read(
        Lines({",.,45", "#Device Configuration", "#caption", dev, dev, dev, "#Object Configuration",
               "#caption", obj("first"), c.Line, obj("second"), obj("third")})));
    ASSERT_EQ(Config.GetDevCount(), 3);
    EXPECT_EQ(Config.GetObj(0, 0)->GetComment(), "first");
    for (int i = 0; i < 3; ++i) {
      // The first object comes before the tested line and stays with device 0. The two behind it
      // land together on the expected device, which shows that the line holds for all rows up to
      // the next such line.
      EXPECT_EQ(Config.Devices().GetItem(i)->GetObjectCount(), i == c.Device ? 2 : (i == 0 ? 1 : 0))
          << "device " << i;
    }
    EXPECT_EQ(Config.GetObj(c.Device, 1)->GetComment(), "third");
  }
}

// A file cut at a line boundary inside its objects ends with them, and its last devices have no
// object rows, not even their status objects: the read says so with the line. A device without
// objects before others that have them is the writer's, and objects followed by another section
// are whole.
TEST_F(CSVReaderTest, ACutInTheObjectsNamesTheDevicesItLeftWithout) {
  auto obj = [](const std::string& comment) {
    return Row({"1", "DI", "",  "0", "0",    "0",     "1", "0", "0", "0", "0", "0", "0",
                "0", "0",  "0", "0", "None", comment, "0", "0", "0", "0", "0", ""});
  };
  // Builds 3 lines of head, one per device, 2 for the object section, two objects for each device
  // that has them, and a "#nextDeviceObjects" line before every such device but the first. With 4
  // devices and 2 with objects that is 3 + 4 + 2 + 4 + 1 = 14 lines.
  auto file = [&](int Devices, int WithObjects, bool Formulas) {
    std::vector<std::string> lines = {",.,45", "#Device Configuration", "#caption"};
    for (int d = 0; d < Devices; ++d) lines.push_back(DeviceRow(45));
    lines.insert(lines.end(), {"#Object Configuration", "#caption"});
    for (int d = 0; d < WithObjects; ++d) {
      if (d > 0) lines.push_back("#nextDeviceObjects " + std::to_string(d + 1));
      lines.push_back(obj("status"));
      lines.push_back(obj("breaker"));
    }
    if (Formulas) lines.insert(lines.end(), {"#Formula Object Configuration", "#caption"});
    return lines;
  };
  struct Case {
    const char* What;
    std::vector<std::string> Lines;
    std::string Error;  // empty: none
  };
  std::vector<std::string> atHeader = file(4, 3, false);
  atHeader.resize(atHeader.size() - 2);
  // The line in each error is the last line of the file. For 300 devices of which 280 have objects
  // it is 3 + 300 + 2 + 560 + 279 = 1144. Of the 20 devices left over, ten are named and the rest
  // are given as a number. Formulas behind the objects show that the object section was whole, so
  // the same gap raises no error there.
  const Case cases[] = {
      {"whole", file(4, 4, true), ""},
      {"cut after device 2", file(4, 2, false),
       "Devices 3, 4 have no objects, not even the status object, of the 4 devices the file "
       "declares: the file was cut after line 14"},
      {"cut after the line that opens device 3's objects", atHeader,
       "Devices 3, 4 have no objects, not even the status object, of the 4 devices the file "
       "declares: the file was cut after line 15"},
      {"objects followed by formulas", file(4, 2, true), ""},
      {"beyond the device limit", file(300, 280, false),
       "Devices 281, 282, 283, 284, 285, 286, 287, 288, 289, 290 and 10 more have no objects, not "
       "even the status object, of the 300 devices the file declares: the file was cut after line "
       "1144"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(Read(Lines(c.Lines)));
    const std::vector<std::string> errors = TextsOf(cFormatMsgError);
    EXPECT_EQ(errors,
              c.Error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
    // What was read is not the whole file: the caller learns it too.
    const std::vector<std::string>& missing = Format.GetMissingParts();
    if (!c.Error.empty())
      EXPECT_NE(std::find(missing.begin(), missing.end(), c.Error), missing.end());
  }
}

// A device line the read leaves out (a cell or the whole line beyond its length) takes its
// object block with it, named with their count and its line: the objects of the devices after it
// stay theirs, and none of them counts as beyond the limits. An import reads them alike.
TEST_F(CSVReaderTest, ADeviceLineNotReadTakesItsObjectsWithIt) {
  // Swaps the comment of a version 45 row for another one. The apostrophe is part of the search
  // text, so only the cell that starts with Dev1 is touched.
  auto device = [](const std::string& Comment) {
    return ReplaceAll(DeviceRow(45), "'Dev1", "'" + Comment);
  };
  auto obj = [](const std::string& comment) {
    return Row({"1", "DI", "",  "0", "0",    "0",     "1", "0", "0", "0", "0", "0", "0",
                "0", "0",  "0", "0", "None", comment, "0", "0", "0", "0", "0", ""});
  };
  auto file = [&](const std::string& OtherMeter) {
    return Lines({",.,45",
                  "#Device Configuration",
                  "#caption",
                  device("Meter"),
                  OtherMeter,
                  device("Calculated values"),
                  "#Object Configuration",
                  "#caption",
                  obj("m1"),
                  obj("m2"),
                  "#nextDeviceObjects 2",
                  obj("o1"),
                  obj("o2"),
                  obj("o3"),
                  "#nextDeviceObjects 3",
                  obj("c1"),
                  obj("c2"),
                  obj("c3"),
                  obj("c4"),
                  obj("c5")});
  };
  struct Case {
    const char* What;
    std::string OtherMeter;
    std::string LineError;
  };
  const Case cases[] = {
      {"comment beyond the cell length", device(std::string(cCSVMaxCellLength + 1, 'c')),
       "Cell 11 on line 5 is longer than 65536 characters; the line is not read"},
      {"line beyond its length", device("Other meter") + std::string(cCSVMaxLineLength, ','),
       "Line 5 is longer than 1048576 characters; it is not read"},
  };
  for (const Case& c : cases) {
    // The import runs on the model the read has just filled, so it also shows that the devices are
    // replaced and not appended.
    for (const bool import : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (import ? " by an import" : ""));
      Messages.clear();
      TCSVFormat::TLines lines = SplitLines(file(c.OtherMeter));
      ASSERT_TRUE(import ? Format.ImportFromLines(lines) : Format.ReadFromLines(lines));
      ASSERT_EQ(Config.GetDevCount(), 2);
      EXPECT_EQ(Config.Devices().GetItem(0)->GetComment(), "Meter");
      EXPECT_EQ(Config.Devices().GetItem(1)->GetComment(), "Calculated values");
      EXPECT_EQ(Config.Devices().GetItem(0)->GetObjectCount(), 2);
      ASSERT_EQ(Config.Devices().GetItem(1)->GetObjectCount(), 5);
      EXPECT_EQ(Config.GetObj(1, 0)->GetComment(), "c1");
      // The order matters: the error about the line comes while the devices are read, the one
      // about its three objects only in the object section.
      EXPECT_EQ(
          TextsOf(cFormatMsgError),
          (std::vector<std::string>{c.LineError,
                                    "The 3 objects of device 2 are not read either: its line 5 was "
                                    "not read"}));
      EXPECT_EQ(WarningsBesidesMissingParts(), std::vector<std::string>{});
    }
  }
}

// An import of another product's file would overwrite the configuration's ports and devices by
// that product's rules: it is refused before anything changes, naming both products. A file of
// the configuration's product, whatever its order code, and one that names no product are taken.
TEST_F(CSVReaderTest, AnImportTakesOnlyAFileOfTheConfigurationsProduct) {
  std::string row = PortRow(45);
  row = row.substr(0, row.rfind(',') + 1) + "'imported";
  // The empty code and the unknown one stand for files that name no product the program knows;
  // both are taken by any configuration.
  std::vector<std::string> codes = test::EveryProductCode();
  codes.insert(codes.end(), {"", "not a product"});
  // A gateway, and a product whose special ports a load's end takes out of the device list.
  for (const char* product : {"KXH", "KXQ"}) {
    // The code is set before the model is cleared, so the cleared configuration is one of that
    // product.
    Config.GetProductSettings().SetProductCode(product);
    Config.Clear();
    for (const std::string& code : codes) {
      SCOPED_TRACE(std::string(product) + " configuration, file of " + code);
      ASSERT_TRUE(Read(
          Lines({",.,45," + std::string(product), "#Port Configuration", "#caption", PortRow(45),
                 "#Device Configuration", "#caption", DeviceRow(45), DeviceRow(45)})));
      // The configuration written out as CSV serves as a snapshot. Comparing it after a refused
      // import covers every field the writer puts out, not just the number of ports and devices.
      const std::string before = test::CsvText(Config);
      Messages.clear();
      TCSVFormat::TLines lines =
          SplitLines(Lines({",.,45," + code, "#Port Configuration", "#caption", row,
                            "#Device Configuration", "#caption", DeviceRow(45)}));
      TProductConfSettings file;
      file.SetProductCode(code);
      // Works out the expected answer by product type and not by code, so another order code of
      // the same type counts as the same product. Only a known product of another type is refused.
      const bool other = IsKnownCSVProduct(file) && file.ProductType != Config.GetProductType();
      EXPECT_EQ(Format.ImportFromLines(lines), !other);
      if (!other) {
        EXPECT_EQ(Config.Ports().GetItem(0)->GetComment(), "imported");
        continue;
      }
      EXPECT_EQ(test::CsvText(Config), before);
      const std::vector<std::string> errors = TextsOf(cFormatMsgError);
      ASSERT_EQ(errors.size(), 1u);
      // With a blank on both sides the code has to stand as a word of its own and cannot be found
      // inside a longer one.
      EXPECT_NE(errors[0].find(" " + code + " "), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find(" " + std::string(product) + " "), std::string::npos) << errors[0];
      EXPECT_EQ(Format.LastError().Message, errors[0]);
    }
  }
}

// The cut points of a file the program writes, one of each kind that File > Open, Import CSV and
// the template menu read: a configuration file as a save writes it (with its history) and a
// device template as the template maker writes it. A cut at any line boundary is refused, or
// read with what it lacks named, never taken for the whole file; the whole file names nothing.
// The rows of a file's last section have no count, so a cut between two of them would leave a
// whole file of fewer records: the configuration holds one history row (one save), the template
// no formula.
TEST(CSVCutFiles, EveryLineBoundaryOfAWrittenFileIsRefusedOrNamed) {
  // The process id in the folder name keeps test programs running at the same time out of each
  // other's files.
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                       ("csv_reader_test_cuts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto configuration = test::ProductDefaults("KXH");
  TKXSetupData& c = *configuration;
  for (const char* name : {"Meter", "Other meter", "Calculated values"}) {
    Device* dev = c.InsertDevicesSilent(nullptr, false, -1, 1);
    dev->SetComment(name);
    c.InsertObjectsSilent(c.GetDevCount() - 1, nullptr, -1, 2);
  }
  c.InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("@1+1");
  TConfLoaderSaver saver;
  saver.SetData(&c);
  int kind = cFileKindCSV;
  const std::string saved = (folder / "conf.csv").string();
  ASSERT_TRUE(saver.SaveToFile(saved, kind));
  // The file is saved to disk and loaded again, so the cuts run over the lines exactly as a reader
  // of the saved file gets them, with the history the save adds.
  const std::vector<std::string> conf = LoadCSVLines(saved);

  auto templ = test::MakeDoc("KXH");
  templ->InsertPortsSilent(nullptr, -1, 1)->SetProtocol(prIec60870Down);
  Device* field = templ->InsertDevicesSilent(nullptr, false, -1, 1);
  field->PortIndex = 0;
  templ->InsertObjectsSilent(0, nullptr, -1, 4);
  TCSVFormat maker;
  maker.SetSetupData(templ.get());
  TCSVFormat::TLines templLines;
  ASSERT_TRUE(maker.WriteTemplate(templLines, csReqPort));

  // Holds a reference to the lines, not a copy, so both line lists have to live as long as the
  // cases.
  struct Case {
    const char* Kind;
    const std::vector<std::string>& Lines;
    bool Import;
  };
  const Case cases[] = {{"configuration", conf, false},
                        {"configuration by an import", conf, true},
                        {"template", templLines, false}};
  auto target = test::MakeDoc("KXH");
  TCSVFormat reader;
  reader.SetSetupData(target.get());
  std::vector<std::string> told;
  reader.SetOnMessage(
      [&told](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
        if (Code == cFormatMsgError || Code == cFormatMsgWarning) told.push_back(Text);
      });
  for (const Case& k : cases) {
    // Before the first section line nothing usable is left.
    size_t firstSection = 1;
    while (firstSection < k.Lines.size() && !k.Lines[firstSection].starts_with("#")) ++firstSection;
    // The cut is the number of lines kept. It runs from 0, an empty file, up to and including the
    // full count, which is the whole file and the one case that must report nothing.
    for (size_t cut = 0; cut <= k.Lines.size(); ++cut) {
      SCOPED_TRACE(fmt::format("{} cut after line {} of {}", k.Kind, cut, k.Lines.size()));
      const TCSVFormat::TLineViews lines(k.Lines.begin(),
                                         k.Lines.begin() + static_cast<std::ptrdiff_t>(cut));
      told.clear();
      // The target carries over from cut to cut, so the counts to compare with are taken anew
      // before each read.
      const int ports = target->GetPrtCount();
      const int devices = target->GetDevCount();
      const int objects = target->GetTotalObjectCount();
      const bool read = k.Import ? reader.ImportFromLines(lines) : reader.ReadFromLines(lines);
      const std::vector<std::string>& missing = reader.GetMissingParts();
      if (cut <= firstSection) EXPECT_FALSE(read);
      if (cut == k.Lines.size()) {
        EXPECT_TRUE(read);
        EXPECT_EQ(missing, std::vector<std::string>{});
        EXPECT_EQ(told, std::vector<std::string>{});
      } else if (!read) {
        EXPECT_FALSE(told.empty());
        // A refused import has changed nothing.
        if (k.Import) {
          EXPECT_EQ(target->GetPrtCount(), ports);
          EXPECT_EQ(target->GetDevCount(), devices);
          EXPECT_EQ(target->GetTotalObjectCount(), objects);
        }
      } else {
        // A cut file that was read must name at least one missing part, and each part named must
        // also have been sent as a message, so the user and the calling code learn the same.
        ASSERT_FALSE(missing.empty());
        for (const std::string& part : missing) {
          EXPECT_NE(std::find(told.begin(), told.end(), part), told.end()) << part;
        }
      }
    }
  }
  std::filesystem::remove_all(folder);
}

// Every section the writer puts into every file of a product and version is named when a file
// lacks it, and a file the writer wrote names nothing: for every product the program knows, at
// every version the writer writes, the least file it writes (no formulas, port groups or SMS,
// one history entry) is read whole, and each file whose order of sections no file before it had
// is read with each of its sections left out. Imported: the import reads a file as the open does,
// without rebuilding the Linux settings each time.
TEST(CSVCutFiles, EverySectionTheWriterAlwaysWritesIsNamedWhenLeftOut) {
  // Remembers the combinations of version and section order already tried. Products whose files
  // have the same sections at a version are run through the omissions once, while the whole file
  // is still read for each of them.
  std::set<std::string> orders;
  for (const std::string& code : test::EveryProductCode()) {
    auto doc = test::ProductDefaults(code);
    doc->ClearFormulaObjects();
    TGeneralConf& general = doc->GetGeneralConf();
    for (TIntegerRangeList* list :
         {&general.PortMirroringGroups(), &general.DirectTranslationPairs(),
          &general.TransparentGroups()}) {
      list->ClearRanges();
    }
    for (int p = 0; p < doc->GetPrtCount(); ++p)
      doc->Ports().GetItem(p)->SmsData.PhoneNumber.clear();
    doc->SaveHistory().ClearEntries();
    doc->SaveHistory().AddCurrentSave();
    TCSVFormat writer;
    writer.SetSetupData(doc.get());
    auto target = test::MakeDoc(code);
    TCSVFormat reader;
    reader.SetSetupData(target.get());
    for (int version = cCSVLowestDowngradeVersion; version <= cCSVVersion; ++version) {
      writer.SetVersionToWrite(version);
      TCSVFormat::TLines lines;
      ASSERT_TRUE(writer.WriteToLines(lines, false, 0));
      // Where each top-level section begins, and the end.
      std::vector<size_t> starts;
      for (size_t i = 1; i < lines.size(); ++i) {
        for (const TCSVSection& section : CSVTopSections()) {
          // Compares whole lines with the text the writer uses, so a data row or a caption is not
          // taken for a section. Sections without such a text are passed over.
          if (!section.Written.empty() && lines[i] == section.Written) starts.push_back(i);
        }
      }
      SCOPED_TRACE(fmt::format("{} version {}", code, version));
      ASSERT_TRUE(reader.ImportFromLines(lines));
      EXPECT_EQ(reader.GetMissingParts(), std::vector<std::string>{});
      std::string order = std::to_string(version);
      for (size_t start : starts) order += "|" + lines[start];
      if (!orders.insert(order).second) continue;
      // The end of the file serves as the start of a section that does not exist, which gives the
      // last real section its end. It is added after the order was noted, as there is no line to
      // name at that index.
      starts.push_back(lines.size());
      for (size_t s = 0; s + 1 < starts.size(); ++s) {
        const std::string& name = lines[starts[s]];
        SCOPED_TRACE(name + " left out");
        TCSVFormat::TLineViews without(lines.begin(), lines.end());
        // Removes the views from this section's line up to the next one. The lines themselves stay
        // whole for the next omission.
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(starts[s]),
                      without.begin() + static_cast<std::ptrdiff_t>(starts[s + 1]));
        ASSERT_TRUE(reader.ImportFromLines(without));
        const std::vector<std::string>& missing = reader.GetMissingParts();
        // The name is searched with its quotation marks, so a section whose name is the start of a
        // longer one is not found in the message about the other.
        EXPECT_TRUE(std::any_of(missing.begin(), missing.end(), [&name](const std::string& Part) {
          return Part.find("\"" + name + "\"") != std::string::npos;
        })) << ::testing::PrintToString(missing);
      }
    }
  }
}

// The objects of a file enter the address counter together; every one is counted as an
// object inserted in the editor would be, also where a line of another section comes between
// them and its formula objects take the same addresses.
TEST_F(CSVReaderTest, ReadObjectsAreCountedUnderTheirAddresses) {
  const std::string dev = DeviceRow(45);
  // Makes an object row that differs in its address alone; the other cells have no part in the
  // counting.
  auto obj = [](int32_t address) {
    return Row({"1", "DI", "",  "0", "0", "0", "1",    "0", "0", "0", std::to_string(address),
                "0", "0",  "0", "0", "0", "0", "None", "",  "0", "0", "0",
                "0", "0",  ""});
  };
  ASSERT_TRUE(Read(Lines({",.,45",
                          "#Device Configuration",
                          "#caption",
                          dev,
                          dev,
                          "#Object Configuration",
                          "#caption",
                          obj(5),
                          obj(5),
                          obj(0),
                          obj(9),
                          obj(-3),
                          "#nextDeviceObjects 2",
                          obj(7),
                          obj(0),
                          obj(11),
                          "#Formula Object Configuration",
                          "#caption",
                          Row({"0", "0", "0", "9"}),
                          "#Object Configuration",
                          "#nextDeviceObjects 2",
                          obj(11),
                          obj(12)})));
  std::vector<Objekt*> objects;
  for (int d = 0; d < Config.GetDevCount(); ++d) {
    for (int i = 0; i < Config.GetDev(d)->GetObjectCount(); ++i) {
      objects.push_back(Config.GetObj(d, i));
    }
  }
  for (int i = 0; i < Config.GetFrmObjCount(); ++i) objects.push_back(Config.GetFormulaObject(i));
  // Five objects of the first device, three and later two more of the second, and one formula
  // object make 11. Addresses 5, 9 and 11 occur twice: 5 within one device, 9 in an object and the
  // formula, and 11 on both sides of the formula section. The values -3, 7 and 12 occur once.
  ASSERT_EQ(objects.size(), 11u);
  for (const Objekt* o : objects) {
    const int32_t address = o->GetAddressUp();
    SCOPED_TRACE(address);
    const TIntPair* entry = o->GetAddrUpHolder().GetEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetValue(), address);
    if (address == 0) continue;  // templates are counted under 0 too
    // Counts the holders of the address by hand, so the counter is checked against the objects
    // themselves. A count above 1 must also be what the object reports as a duplicate.
    const auto held = std::count_if(objects.begin(), objects.end(),
                                    [&](const Objekt* p) { return p->GetAddressUp() == address; });
    EXPECT_EQ(entry->GetCount(), held);
    EXPECT_EQ(o->HasDuplicateAddressUp(), held > 1);
  }
}

// Port numbers in this section count from 0, and the file has a single port. The rows for -1 and 1
// therefore name no port and are dropped without an error, while the row for 0 gives the port its
// address and TCP port 2405.
TEST_F(CSVReaderTest, TcpIpRowsForMissingPortsAreDropped) {
  const std::string text =
      Lines({",.,45", "#Port Configuration", "#caption", PortRow(45), "#Port TCP/IP Configuration",
             "#PortNr,", Row({"-1", "24", "10.0.0.1", "10.0.0.254", "2404", "eth1"}),
             Row({"1", "24", "10.0.0.2", "10.0.0.254", "2404", "eth1"}),
             Row({"0", "16", "10.0.0.3", "10.0.0.254", "2405", "eth2"})});
  ASSERT_TRUE(Read(text));
  ASSERT_EQ(Config.GetPrtCount(), 1);
  const Port& p = *Config.Ports().GetItem(0);
  EXPECT_EQ(TcpIpConfGetIP(p.GetTcpIp()), "10.0.0.3");
  EXPECT_EQ(TcpIpConfGetPort(p.GetTcpIp()), 2405);
  // A file of setup version 3 or lower: the port's own address becomes an alias of eth0.
  EXPECT_EQ(p.InterfaceName, "eth0:1");
  EXPECT_TRUE(TextsOf(cFormatMsgError).empty());
}

TEST_F(CSVReaderTest, FourthDIFiltersSectionIsNotParsed) {
  std::vector<std::string> lines = {",.,45", "#QJ Filter Configuration"};
  const std::string di =
      Row({"DI", "", "0", "1", "0", "", "None", "0", "7", "7", "700", "7", "2", "0"});
  // After the header and the section line each module takes three lines, so the fourth starts at 3
  // + 3 * 3 = 12, the row the message names. Lines with '#' are not in the count, which leaves one
  // line not parsed.
  for (int module = 0; module < 4; ++module) {
    lines.push_back("#DI Filters");
    lines.push_back("#ObjTyp");
    lines.push_back(di);
  }
  ASSERT_TRUE(Read(Lines(lines)));
  EXPECT_EQ(TextsOf(cFormatMsgInfo),
            (std::vector<std::string>{"Section from row 12 not parsed (not needed)",
                                      "1 lines not parsed"}));
  auto* filters = dynamic_cast<ObjektFilters*>(Config.GetQJModuleObject(2, 0));
  // The cast gives null if the module's first object is of another type, so it is asserted before
  // use. Index 2 is the last of the three modules that are read, and 700 comes from its row.
  ASSERT_NE(filters, nullptr);
  EXPECT_EQ(filters->DIFilter().GetBasePer(), 700);
}

TEST_F(CSVReaderTest, ImportOverwritesPortsFromTheFirstAndReplacesDevices) {
  ASSERT_TRUE(Read(Lines({",.,45", "#Port Configuration", "#caption", PortRow(45), PortRow(45),
                          "#Device Configuration", "#caption", DeviceRow(45), DeviceRow(45)})));
  Config.Ports().GetItem(1)->SetComment("kept");
  std::string row = PortRow(45);
  row = row.substr(0, row.rfind(',') + 1) + "'imported";
  // The imported file uses ';' and a decimal comma, so the separators in the rows are replaced to
  // match its header. It holds one port and one device against two of each in the model.
  TCSVFormat::TLines lines =
      SplitLines(Lines({";,;45", "#Port Configuration", "#caption", ReplaceAll(row, ",", ";"),
                        "#Device Configuration", "#caption", ReplaceAll(DeviceRow(45), ",", ";")}));
  ASSERT_TRUE(Format.ImportFromLines(lines));
  ASSERT_EQ(Config.GetPrtCount(), 2);
  // Ports are overwritten by position: the first takes the imported row and the second keeps the
  // comment set by hand. Devices are replaced as a whole, so of two only the imported one is left.
  EXPECT_EQ(Config.Ports().GetItem(0)->GetComment(), "imported");
  EXPECT_EQ(Config.Ports().GetItem(1)->GetComment(), "kept");
  EXPECT_EQ(Config.GetDevCount(), 1);
  // The import gives back the separators it found.
  EXPECT_EQ(Format.GetFieldSeparator(), ',');
}

TEST_F(CSVReaderTest, LoadFromFileAnswersWhetherTheHeaderWasRead) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                       ("csv_reader_test_load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    std::string Content;
    bool Ok;
  };
  // A file of some MiB gets heap room of its own for the read.
  std::string large = ",.,45\r\n#Something Else\r\n";
  // Adds rows until the text is at least 3 MiB long. They belong to an unknown section, so it is
  // the port section at the end that makes the file a configuration.
  while (large.size() < (3u << 20))
    large += Row({"a cell of no section the read takes", "1"}) + "\r\n";
  large += "#Port Configuration\r\n";
  const std::vector<Case> cases = {
      {",.,45\r\n#Port Configuration\r\n", true},
      {"just some text\r\n", false},
      {";\r\n", false},
      {",.,-1\r\n", false},
      {large, true},
  };
  TCSVFileFormat file;
  file.SetSetupData(&Config);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Content.substr(0, 40));
    const std::string name = (folder / "file.csv").string();
    // The stream is a temporary and closes at the end of the statement, so the content is on disk
    // before the load opens the file. Binary mode writes the line endings as they are.
    std::ofstream(name, std::ios::binary) << c.Content;
    EXPECT_EQ(file.LoadFromFile(name), c.Ok);
  }
  std::filesystem::remove_all(folder);
}

TEST(CSVFiles, FilesThatAreNoConfigurationFileAreRefusedWithAMessage) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::path(testing::TempDir()) / ("csv_reader_test_odd-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, since creating a FIFO, a
  // link or a folder fails where the name is taken.
  fs::remove_all(folder);
  fs::create_directories(folder);
  struct Case {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Message;
  };
  // The kind of file has to be found out before any reading: opening a FIFO normally waits for a
  // writer, and /dev/zero has no end. The line limit is passed by one, as the header and the N + 1
  // line feeds make N + 1 lines.
  const std::vector<Case> cases = {
      {"FIFO", [](const std::string& f) { mkfifo(f.c_str(), 0600); }, "is not a regular file"},
      {"link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); },
       "is not a regular file"},
      {"folder", [](const std::string& f) { fs::create_directory(f); }, "is not a regular file"},
      // Sparse: no disk space taken.
      {"beyond the size limit",
       [](const std::string& f) {
         std::ofstream(f) << ",.,45\r\n";
         fs::resize_file(f, cCSVMaxFileSize + 1);
       },
       "is larger than 268435456 bytes"},
      {"beyond the line limit",
       [](const std::string& f) {
         std::ofstream(f, std::ios::binary) << ",.,45" << std::string(cCSVMaxLineCount + 1, '\n');
       },
       "has more than 8388608 lines"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = (folder / ("f" + std::to_string(n++) + ".csv")).string();
    c.Make(file);
    try {
      LoadCSVLines(file);
      // Reached only if loading did not throw, which is then the failure.
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
      // The message has to name the file as well as the reason, because the caller shows nothing
      // else about it.
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
  // At the limit a file of empty lines is still read.
  const std::string atLimit = (folder / "limit.csv").string();
  std::ofstream(atLimit, std::ios::binary) << ",.,45" << std::string(cCSVMaxLineCount, '\n');
  // The header and as many line feeds as the limit allows give exactly that many lines: the last
  // line feed ends a line and does not start another.
  EXPECT_EQ(LoadCSVLines(atLimit).size(), cCSVMaxLineCount);
  fs::remove_all(folder);
}

TEST_F(CSVReaderTest, OnBoardIOLinesOfADeviceImageFillInputsAndOutputs) {
  Config.GetProductSettings().SetProductCode("KXQ");
  Config.Clear();
  TKXPioData& io = Config.GetIoModule();
  // The rows below fill two inputs and one output, so the product's module needs at least that
  // many; otherwise the lookups by index would have nothing to return.
  ASSERT_GE(io.GetDICount(), 2);
  ASSERT_GE(io.GetDOCount(), 1);
  // As the image carries them: no header line, no apostrophes, the separator given.
  TCSVFormat::TLines lines = {
      "#KXP IO",
      "#DI",
      "#Nr;SubType;Invert;Obj.addr^;Forb.ports;Tolerant [ms];Intolerant [ms]",
      "1;Single;Yes;101;None;6;7;600;8;2;In 1",
      "2;Single;No;102;1..2;5;5;500;5;1;In 2",
      "#DO",
      "#Nr;SubType;Invert;Obj.addr^;Forb.ports;Persistent;Pulse Len [ms];Comment",
      "1;DB D.Ex;1;201;None;No;900;Out 1",
  };
  // The rows come without a header to take the separator from, so it is passed in and holds for
  // this call. "Yes" and 1 are both ways to write the invert cell: the first input is read back
  // with 1.
  Format.ReadKXPIOFromLines(lines, ';');
  EXPECT_EQ(io.GetDI(0)->GetAddressUp(), 101);
  EXPECT_EQ(io.GetDI(0)->GetInvert(), 1);
  EXPECT_EQ(io.GetDI(0)->GetComment(), "In 1");
  EXPECT_EQ(io.GetDI(1)->GetComment(), "In 2");
  EXPECT_EQ(io.GetDO(0)->GetAddressUp(), 201);
  EXPECT_EQ(io.GetDO(0)->GetComment(), "Out 1");
  auto* output = dynamic_cast<ObjektFilters*>(io.GetDO(0));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetPulseLen(), 900);
  EXPECT_TRUE(TextsOf(cFormatMsgError).empty());
  // The separators of the format stay as they were.
  EXPECT_EQ(Format.GetFieldSeparator(), Format.GetConfiguredFieldSeparator());
}

// ---------------------------------------------------------------------------------------------
// Written by the writer, read back equal

// A configuration that uses every section the product allows; with Newer also the columns of
// versions 38 to 45.
void BuildRich(TKXSetupData& C, const std::string& Product, bool Newer) {
  // The product is set before the model is cleared, and the sections are filled afterwards, since
  // clearing would take them away again.
  C.GetProductSettings().SetProductCode(Product);
  C.Clear();
  TGeneralConf& g = C.GetGeneralConf();
  // Reading a file of setup version 3 or lower moves the port addresses onto eth0 and its
  // aliases: the older configuration keeps its port on eth0's own address.
  g.SetSetupVer(Newer ? 4 : 3);
  g.IpAddress = "10.0.0.5";
  g.NetMaskBitCount = 24;
  g.SetGatewayAddress("10.0.0.1");
  g.EthernetPort = 2404;
  g.DevInitTimeout = 20;
  g.EnableGPS = 0;
  g.TimeZoneCorr = 2;
  g.AnalogGroup1 = 3;
  C.GetTimeZones().SetLocalItem("Stockholm#Sweden##CET+1CEST+1#M3.5.0/02:00:00#M10.5.0/03:00:00");
  g.PortMirroringGroups().AddText("1,2");
  g.DirectTranslationPairs().AddText("3,4");
  if (Newer) g.TransparentGroups().AddText("2..3");

  Port* p0 = C.InsertPortsSilent(nullptr, -1, 1);
  p0->SetProtocol(prIec60870Up);
  p0->SetCommunicationMode(3);
  // A copy of the port's record: the changes reach the port only through SetTcpIp at the end.
  TPortTcpIpConf record = p0->GetTcpIp();
  TcpIpConfSetIP(record, "10.0.0.7");
  TcpIpConfSetGateway(record, Newer ? "10.0.0.1" : "10.0.0.5");
  TcpIpConfSetMaskBits(record, 24);
  TcpIpConfSetPort(record, 2404);
  p0->SetTcpIp(record);
  p0->InterfaceName = Newer ? "eth1" : "eth0";
  p0->SetCauseOfTransmissionLength(2);
  // The comment holds quotes, a comma, a semicolon and a byte beyond ASCII, so it needs quoting
  // with either field separator used in the round trip.
  p0->SetComment("Port \xB1 \"one\", first; x");
  p0->QueryTimeout = 60000;
  Port* p1 = C.InsertPortsSilent(nullptr, -1, 1);
  p1->SetProtocol(prEn62056Down);
  p1->SetComment("Meter");
  Port* p2 = C.InsertPortsSilent(nullptr, -1, 1);
  p2->SetProtocol(prModbusUp);
  p2->SetComment("Modbus");
  Port* p3 = C.InsertPortsSilent(nullptr, -1, 1);
  p3->SetProtocol(prSms);
  p3->SmsData.PhoneNumber = "+3725551234";
  p3->SmsData.MaxSMSCount = 10;
  p3->SmsData.AllowReboot = 1;

  Device* d0 = C.InsertDevicesSilent(nullptr, false, -1, 1);
  d0->PortIndex = 1;
  d0->SetLinkaddrText("ABC12");
  d0->SetASDUaddrText("7");
  d0->SetComment("Meter \xE4");
  Device* d1 = C.InsertDevicesSilent(nullptr, false, -1, 1);
  d1->PortIndex = 2;
  d1->SetComment("Plc");
  d1->SetTimeSyncInterval(45);
  d1->SetCauseOfTransmissionLength(2);
  if (Newer) {
    d1->SubVersion.Transport = 2;
    d1->Linkaddrlen = 2;
    d1->ASDUtransfer = 0;
  }
  T61850RCItem* rc = d1->ReportControls().AddItem();
  rc->RptID = "rpt1";
  rc->datSetPath = "LD0/LLN0$ds1";
  // The objects go to device 1 and differ in address, down address and reference, so a swap
  // between them would show after reading back. The first is an analog value, the others digital
  // ones.
  for (int i = 0; i < 3; ++i) {
    Objekt* o = C.InsertObjectsSilent(1, nullptr, -1, 1);
    o->SetType(i == 0 ? Objekt::kTypeAI : Objekt::kTypeDI);
    o->SetAddressUp(2001 + i);
    o->SetObjAddrDown(100 + i);
    o->SetDB1Fs(1.5);
    o->SetDB2Fs(2.5);
    o->SetRawMax(4095.5);
    o->SetScaleMin(-12.25);
    o->SetCritMinFsOnEvNrRaw(3);
    o->EditForbPorts().SetText("1..3,5");
    o->SetComment("Signal " + std::to_string(i) + ", \xB1");
    o->Set61850Ref("LD0/GGIO1.Ind" + std::to_string(i));
  }
  Device* d2 = C.InsertDevicesSilent(nullptr, false, -1, 1);
  d2->PortIndex = 2;
  d2->SetComment("Empty");
  // A newly inserted device already has an object, so the list is emptied by hand. With an empty
  // device in the middle, the objects of the last one find their place by the number in their line
  // and not by counting lines.
  d2->Objects().Clear();
  Device* d3 = C.InsertDevicesSilent(nullptr, false, -1, 1);
  d3->PortIndex = 2;
  d3->SetComment("Last");
  Objekt* last = C.InsertObjectsSilent(3, nullptr, -1, 1);
  last->SetAddressUp(3001);
  last->SetComment("behind the empty device");

  ObjektFrm* f0 = C.InsertFormulaObjectsSilent(nullptr, -1, 1);
  f0->SetAddressUp(4001);
  f0->SetFormula("@2001*2+1.5");
  // Together with the minutes flag this writes the delay with its unit; the second formula keeps
  // its delay and sets an execution count instead.
  f0->SetDelay(5);
  f0->SetDelayInMinutes(1);
  ObjektFrm* f1 = C.InsertFormulaObjectsSilent(nullptr, -1, 1);
  f1->SetAddressUp(4002);
  f1->SetFormula("@2002");
  f1->SetExecutionCount(2);

  if (Newer) {
    auto entry = std::make_unique<TFileSaveHistoryDataElem>();
    entry->Id = 3;
    entry->Time = "2024-01-02T03:04:05";
    entry->Target = Product;
    entry->FileKind = "csv";
    entry->ProgramVersion = "1.2.3.4";
    entry->UserName = "user";
    // The history takes over ownership of the entry, so the pointer must not be used after this
    // line.
    C.SaveHistory().AddEntry(std::move(entry));
  }
}

// Writes a configuration with everything that varies from run to run pinned down: the version text
// and the clock are fixed, so two writes of equal configurations give equal lines, header
// included.
TCSVFormat::TLines Write(TKXSetupData& C, char Field, char Decimal, int Minimum) {
  TCSVFormat writer;
  writer.SetSetupData(&C);
  writer.SetFieldSeparator(Field);
  writer.SetDecimalSeparator(Decimal);
  writer.SetProgramVersionText("9.8.7.6");
  writer.SetNowSource([] {
    std::tm t{};
    // Years count from 1900 and months from 0, so this is 6 May 2024, 07:00.
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 6;
    t.tm_hour = 7;
    return t;
  });
  TCSVFormat::TLines lines;
  // An expectation and not an assertion, because the assertion macros return without a value and
  // cannot be used in a function that returns one.
  EXPECT_TRUE(writer.WriteToLines(lines, false, Minimum));
  return lines;
}

TEST(CSVReaderRoundTrip, RichConfigurationReadsBackEqual) {
  struct Case {
    std::string Product;
    bool Newer;
    int Minimum;
    char Field;
    char Decimal;
    std::string Version;
  };
  const std::vector<Case> cases = {
      {"KXF", true, 0, ',', '.', "45"},
      {"KXF", false, 37, ';', ',', "37"},
      {"KXD", true, 0, ';', '.', "45"},
      {"QJN", false, 37, ',', '.', "37"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Product + " " + c.Version);
    // The original is built anew for each case, as product, version and sections differ between
    // them.
    TKXSetupData original;
    BuildRich(original, c.Product, c.Newer);
    const TCSVFormat::TLines written = Write(original, c.Field, c.Decimal, c.Minimum);
    ASSERT_FALSE(written.empty());
    const std::string start{c.Field, c.Decimal, c.Field};
    // Three separator characters and the version: for KXF with ';' and ',' at version 37 the line
    // starts with ";,;37".
    EXPECT_EQ(written[0].substr(0, 3 + c.Version.size()), start + c.Version);

    TKXSetupData copy;
    copy.GetProductSettings().SetProductCode(c.Product);
    copy.Clear();
    TCSVFormat reader;
    reader.SetSetupData(&copy);
    std::vector<std::string> problems;
    reader.SetOnMessage(
        [&](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          // Everything but the start notice counts as a problem, so warnings, notes and questions
          // fail the test as errors do.
          if (Code != cFormatMsgReadStart) problems.push_back(Text);
        });
    TCSVFormat::TLines lines = written;
    ASSERT_TRUE(reader.ReadFromLines(lines));
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(reader.GetFieldSeparator(), c.Field);
    EXPECT_EQ(reader.GetDecimalSeparator(), c.Decimal);

    ASSERT_EQ(copy.GetDevCount(), 4);
    EXPECT_EQ(copy.Devices().GetItem(2)->GetObjectCount(), 0);
    // The last device has the object it was inserted with and the one added behind it, hence two,
    // and the added one is at index 1.
    ASSERT_EQ(copy.Devices().GetItem(3)->GetObjectCount(), 2);
    EXPECT_EQ(copy.GetObj(3, 1)->GetComment(), "behind the empty device");
    EXPECT_EQ(copy.Devices().GetItem(0)->GetLinkaddrText(), "ABC12");
    EXPECT_EQ(copy.Ports().GetItem(0)->GetComment(), "Port \xB1 \"one\", first; x");

    // Writing the copy again and comparing line by line covers the fields not checked by name
    // above: whatever the read lost or changed turns up as a different line, numbered from 1.
    const TCSVFormat::TLines again = Write(copy, c.Field, c.Decimal, c.Minimum);
    ASSERT_EQ(again.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(again[i], written[i]) << "line " << i + 1;
  }
}

}  // namespace
}  // namespace qor
