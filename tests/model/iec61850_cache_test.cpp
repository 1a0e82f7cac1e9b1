/*
 * Checks the text form in which a parsed IEC 61850 description is cached, one record a line with
 * fields split by ";". T61850CSV writes a T61850Data as lines and reads it back, and the tests
 * compare data by writing it out again. While reading, a record belongs to the last IED and DS
 * lines before it, which makes the line order part of the format. A header read looks at five
 * lines and takes the identification alone, and a refused cache leaves the target as it was.
 */
#include "model/iec61850_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "iec61850_test_helpers.h"

namespace qor {
namespace {

using test61850::MakeSample;
using test61850::ReadText;
using test61850::TempFolder;
using Lines = std::vector<std::string>;

// Expected lines for MakeSample. The objects before DS1 have no dataset, so they must come first;
// after a DS line they would be read as its members. The RPC line appears under the IED and again
// under DS1, yet names a single report control.
const Lines kSampleLines = {
    "FNAME;/scl/Station.icd",
    "MD5;0123456789ABCDEF0123456789ABCDEF",
    "VER;2007B",
    "PARSER;1;oxml",
    "IED;IED1;10.0.0.1;\"Bay 1; feeder\"",
    "RPC;IED1LD0/LLN0$BR$brcb01",
    "OBJ;DO;IED1LD0/CSWI1$CO$Pos;0;1;Switch",
    "OBJ;AO;IED1LD0/GGIO1$SP$Set$setMag$f;2;4;",
    "OBJ;DI;IED1LD0/GGIO1$ST$Ind$stVal;0;0;",
    "DS;DS1;IED1LD0/LLN0$DS1;Status",
    "RPC;IED1LD0/LLN0$BR$brcb01",
    "OBJ;DI;IED1LD0/XCBR1$ST$Pos$stVal;1;0;\"Breaker \"\"Q0\"\"\"",
    "OBJ;CN;IED1LD0/MMTR1$ST$TotWh$actVal;0;0;",
    "DS;DS2;IED1LD0/LLN0$DS2;",
    "OBJ;AI;IED1LD0/MMXU1$MX$A$phsA$cVal$mag$f;1;0;",
    "IED;IED2;0.0.0.0;",
};

Lines Write(const T61850Data& d) {
  Lines lines;
  T61850CSV().WriteLines(lines, d);
  return lines;
}

const std::string kMD5 = "0123456789ABCDEF0123456789ABCDEF";

TEST(IEC61850CacheFields, QuotesBlanksControlsQuotesAndDelimiters) {
  struct Case {
    Lines fields;
    std::string line;
  };
  // A lone empty field is written as a pair of quotes because an empty line means no fields at
  // all; two empty fields need none, as the ";" shows them. A quote inside a field is doubled.
  const Case cases[] = {
      {{"plain", "a/b$c"}, "plain;a/b$c"},
      {{"with blank"}, "\"with blank\""},
      {{std::string("tab\there")}, "\"tab\there\""},
      {{std::string("nul\0x", 5)}, std::string("\"nul\0x\"", 7)},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"\""}, "\"\"\"\""},
      {{"a;b"}, "\"a;b\""},
      {{""}, "\"\""},
      {{"", ""}, ";"},
      {{"a", ""}, "a;"},
      {{"", "a"}, ";a"},
      {{}, ""},
      {{"Caf\xE9", "\x80\xFF"}, "Caf\xE9;\x80\xFF"},  // bytes above 127 are no control characters
      {{"two\r\nlines"}, "\"two  lines\""},           // a record never spans lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(T61850CSV::JoinFields(c.fields), c.line);
    // CR and LF each became a blank on writing, so the original cannot come back and that case is
    // not read again.
    if (c.line.find('\n') == std::string::npos && c.fields != Lines{"two\r\nlines"}) {
      EXPECT_EQ(T61850CSV::SplitFields(c.line), c.fields);
    }
  }
}

TEST(IEC61850CacheFields, ReadingSkipsBlanksEndsUnquotedFieldsAtBlanksAndHonoursQuotes) {
  struct Case {
    std::string line;
    Lines fields;
  };
  // A ";" at the very end opens one more empty field, but "a; " does not, since a blank follows. A
  // closing quote ends its field even without a delimiter, and a missing one lets the field run to
  // the end of the line.
  const Case cases[] = {
      {"  \t OBJ;DI", {"OBJ", "DI"}},
      {"a b;c", {"a", "b", "c"}},
      {"a ; b", {"a", "b"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a", ""}},
      {"a; ", {"a"}},
      {";", {"", ""}},
      {"\"x;y\";z", {"x;y", "z"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"open;end", {"open;end"}},
      {"\"ab\"cd;e", {"ab", "cd", "e"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(T61850CSV::SplitFields(c.line), c.fields);
  }
}

TEST(IEC61850Cache, WritesHeaderThenEachIEDWithItsOwnObjectsBeforeItsDatasets) {
  EXPECT_EQ(Write(*MakeSample()), kSampleLines);
}

TEST(IEC61850Cache, ReadBackGivesTheSameLinesWithoutAddresses) {
  T61850Data d;
  T61850CSV().ReadLines(kSampleLines, d);
  EXPECT_EQ(Write(d), kSampleLines);
  EXPECT_EQ(d.FromCache, 1);
  EXPECT_EQ(d.ParserVersion, 1);
  EXPECT_EQ(d.ParserId, 1);
  EXPECT_EQ(d.FindIED("IED1")->Desc, "Bay 1; feeder");
  T61850Obj* o = nullptr;
  ASSERT_TRUE(d.FindObject("IED1LD0/XCBR1$ST$Pos$stVal", o));
  EXPECT_EQ(o->Desc, "Breaker \"Q0\"");
  EXPECT_EQ(o->Dataset->Name, "DS1");
  // The cache holds no object addresses, so IOA is 0 after reading and has to be assigned anew.
  EXPECT_EQ(o->IOA, 0u);
  ASSERT_TRUE(d.FindObject("IED1LD0/CSWI1$CO$Pos", o));
  EXPECT_EQ(o->Dataset, nullptr);
  EXPECT_EQ(o->IOA, 0u);
  EXPECT_EQ(d.FindIED("IED1")->ReportControls.size(), 1u);
}

TEST(IEC61850Cache, ReadingNormalisesUnknownTextsAndSkipsWhatItDoesNotKnow) {
  // Records that need an IED are dropped until one has come. The unknown kinds "0" and "XX" become
  // DI, and the unknown parser name becomes dxml. The two numbers of an object have to fit
  // 0..65535 or they become 0: 70000, "x" and -1 do, while 65535 stays.
  const Lines in = {
      "# written by hand",
      "MD5;0123456789abcdef0123456789abcdef",
      "PARSER;x;xml",
      "",
      ";IED;lost",
      "DS;Early;LD/LLN0$Early;no IED yet",
      "OBJ;DI;early;0;0;x",
      "RPC;early",
      "SOMETHING;else",
      "IED;A;1.2.3.4;",
      "OBJ;0;A/own;70000;x;",
      "DS;D;A/LLN0$D;",
      "OBJ;XX;A/ds;1;2;",
      "OBJ;AO;A/ds2;65535;-1;",
  };
  T61850Data d;
  T61850CSV().ReadLines(in, d);
  EXPECT_EQ(d.ParserVersion, 0);
  EXPECT_TRUE(d.IsParserOutdated());
  EXPECT_EQ(Write(d), (Lines{
                          "FNAME;",
                          "MD5;0123456789abcdef0123456789abcdef",
                          "VER;",
                          "PARSER;0;dxml",
                          "IED;A;1.2.3.4;",
                          "OBJ;DI;A/own;0;0;",
                          "DS;D;A/LLN0$D;",
                          "OBJ;DI;A/ds;1;2;",
                          "OBJ;AO;A/ds2;65535;0;",
                      }));
}

TEST(IEC61850Cache, AnObjectKindWithoutNameIsWrittenAsZero) {
  auto d = MakeSample();
  d->Objects.GetItem(0)->Kind = 7;
  Lines lines = Write(*d);
  // The first object in the list is written as the twelfth line, because the objects without a
  // dataset and the DS1 record go before it. The 0 reads back as DI.
  EXPECT_EQ(lines[11], "OBJ;0;IED1LD0/XCBR1$ST$Pos$stVal;1;0;\"Breaker \"\"Q0\"\"\"");
}

TEST(IEC61850Cache, HeaderReadTakesOnlyIdentificationFromTheFirstFiveLines) {
  // PARSER stands on the sixth line, past the five that a header read looks at, so the version
  // stays 0 until the full read.
  const Lines in = {"FNAME;/x/a.icd", "MD5;" + kMD5,   "VER;1",
                    "IED;I;0.0.0.0;", "OBJ;DI;r;0;0;", "PARSER;1;oxml"};
  T61850Data d;
  T61850CSV().ReadHeaderLines(in, d);
  EXPECT_EQ(d.FileName, "/x/a.icd");
  EXPECT_EQ(d.MD5, kMD5);
  EXPECT_EQ(d.Version, "1");
  EXPECT_EQ(d.ParserVersion, 0);
  EXPECT_EQ(d.IEDs.Count(), 0);
  EXPECT_EQ(d.FromCache, 0);
  T61850CSV().ReadLines(in, d);
  EXPECT_EQ(d.ParserVersion, 1);
  EXPECT_EQ(d.ParserId, 1);
  EXPECT_EQ(d.Objects.Count(), 1);
}

TEST(IEC61850Cache, AMalformedCacheIsRejectedWholeAndLeavesTheDescriptionAlone) {
  const std::string header = "MD5;" + kMD5;
  struct Case {
    Lines lines;
    bool headerToo;  // also refused by the header read
  };
  const Case cases[] = {
      {{header, "IED;A;1.2.3.4"}, false},
      {{header, "IED;A;;", "DS;x;y"}, false},
      {{header, "IED;A;;", "OBJ;DI;ref;0;0"}, false},
      {{header, "IED;A;;", "RPC"}, false},
      {{header, "FNAME"}, true},
      {{header, "VER"}, true},
      {{header, "PARSER;1"}, true},
      {{"MD5"}, true},
      {{"MD5;../../../etc/passwd"}, true},
      {{"MD5;0123456789ABCDEF0123456789ABCDE"}, true},
      {{"MD5;0123456789ABCDEF0123456789ABCDEF0"}, true},
      {{"MD5;0123456789ABCDEF0123456789ABCDEG"}, true},
      {{"MD5;\"0123456789ABCDEF 123456789ABCDEF\""}, true},
      {{"FNAME;/a.icd", "PARSER;1;dxml"}, true},  // no MD5 at all
      {{header, "MD5;FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}, true},
      {{header, "IED;A;;", "OBJ;DI;r;0;0;", "OBJ;DI;s;0;0;", "OBJ;DI;t;0;0;",
        "MD5;FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    // Starts from filled data each time, because a reader that cleared its target before checking
    // the lines would go unnoticed with an empty one.
    auto d = MakeSample();
    EXPECT_THROW(T61850CSV().ReadLines(c.lines, *d), E61850CacheError);
    EXPECT_EQ(Write(*d), kSampleLines);
    EXPECT_EQ(d->Objects.Count(), 6);
    EXPECT_EQ(d->FromCache, 0);
    if (c.headerToo) {
      EXPECT_THROW(T61850CSV().ReadHeaderLines(c.lines, *d), E61850CacheError);
      EXPECT_EQ(Write(*d), kSampleLines);
    } else {
      EXPECT_NO_THROW(T61850CSV().ReadHeaderLines(c.lines, *d));
    }
  }
  // A refusal carries the readers' error shape, with the record's line.
  try {
    T61850CSV().ReadLines({"FNAME;/a.icd", "MD5;xyz"}, *MakeSample());
    ADD_FAILURE() << "read";
  } catch (const E61850CacheError& error) {
    EXPECT_EQ(error.ReadError().Kind, TReadErrorKind::IllegalValue);
    EXPECT_EQ(error.ReadError().Line, 2);
    EXPECT_EQ(error.ReadError().Message, error.what());
  }
}

TEST(IEC61850Cache, FilesAreWrittenInPlaceAtomicallyAndReadBack) {
  TempFolder tmp;
  const std::string file = tmp.Path() + "Station.icd.cache.csv";
  tmp.Write("Station.icd.cache.csv", "old content that is replaced");
  T61850CSV().SaveToFile(file, *MakeSample());
  EXPECT_EQ(tmp.Files(), Lines{"Station.icd.cache.csv"});
  const std::string text = ReadText(file);
  EXPECT_EQ(text.substr(0, 24), "FNAME;/scl/Station.icd\r\n");
  EXPECT_EQ(SplitLines(text), kSampleLines);

  T61850Data header;
  T61850CSV().LoadHeader(file, header);
  EXPECT_EQ(header.MD5, kMD5);
  EXPECT_EQ(header.IEDs.Count(), 0);
  T61850Data d;
  T61850CSV().LoadData(file, d);
  EXPECT_EQ(Write(d), kSampleLines);

  EXPECT_THROW(T61850CSV().LoadData(tmp.Path() + "missing.cache.csv", d), E61850CacheError);
  EXPECT_THROW(T61850CSV().LoadHeader(tmp.Path(), d), E61850CacheError);  // a folder
  // A failed save raises E61850Error, and the check after it shows that the refused calls left no
  // file behind.
  EXPECT_THROW(T61850CSV().SaveToFile(tmp.Path() + "no/such/folder/x.csv", d), E61850Error);
  EXPECT_EQ(tmp.Files(), Lines{"Station.icd.cache.csv"});
}

}  // namespace
}  // namespace qor
