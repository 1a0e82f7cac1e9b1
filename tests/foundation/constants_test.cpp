/*
 * Reads the lookup tables of the constants header whole and holds them against each other.
 * Template helpers search a table for duplicates and gaps, or turn it into a comma list and back,
 * and the tests apply them to tables that share an index. Entries fixed by position are listed as
 * rows of local case arrays. One test writes the global field masks and sets them to the full
 * masks again at its end, so the order in which tests run does not matter.
 */
#include "foundation/constants.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qor {
namespace {

// The tables themselves are the vocabulary: these tests check what must hold whatever the words
// are (sizes, gaps, uniqueness, agreement between sibling lists) and pin only the few entries
// that files and code rely on by position.

std::string Upper(std::string_view text) {
  std::string result(text);
  // The inner cast is needed because toupper is undefined for negative values other than EOF, and
  // a signed char holding 0xB1 is -79.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

template <typename Table>
std::string JoinComma(const Table& items) {
  std::string result;
  for (std::string_view item : items) {
    // The comma depends on the text so far and not on the position. {"a", ""} gives "a,", but {"",
    // "a"} gives "a", so a leading empty item is lost.
    if (!result.empty()) result += ',';
    result += item;
  }
  return result;
}

// Keeps empty items: "a,,b" gives three, "a," gives two, and an empty text gives one empty item.
// The results are views into the argument, so its characters must outlive them.
std::vector<std::string_view> SplitComma(std::string_view text) {
  std::vector<std::string_view> items;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    // For the last item comma is npos, and npos - start is still at least as long as what remains,
    // so substr cuts it at the end of the text.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

// Names are read back by a search for the text: each named entry must be found at its own code.
template <typename Table>
void ExpectNamesFindTheirCode(const Table& table, std::string_view tableName) {
  // The search stops at the first match, so a duplicate fails at its later index: in {"A", "",
  // "A"} index 2 finds 0. Empty entries are skipped because gaps in a sparse table repeat.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].empty()) continue;
    auto first = std::find(table.begin(), table.end(), table[i]);
    EXPECT_EQ(static_cast<size_t>(first - table.begin()), i)
        << tableName << ": \"" << table[i] << "\" is also at " << first - table.begin();
  }
}

// Starting at from leaves out leading entries that are meant to be empty. EXPECT lets the loop go
// on after a failure, so one run lists all the gaps.
template <typename Table>
void ExpectNoEmptyName(const Table& table, std::string_view tableName, size_t from = 0) {
  for (size_t i = from; i < table.size(); ++i) {
    EXPECT_FALSE(table[i].empty()) << tableName << "[" << i << "] has no text";
  }
}

TEST(GridCaptions, EveryFieldHasOneCaptionOfItsOwn) {
  // A caption missing from the list would leave the last fields empty, not fail to compile.
  EXPECT_TRUE(PortFieldCaptions[kx_pfEmpty].empty());
  // The empty ordinal was checked on its own just above, so the scan begins right after it. The
  // device list has no such ordinal and is scanned from 0.
  ExpectNoEmptyName(PortFieldCaptions, "PortFieldCaptions", kx_pfEmpty + 1);
  ExpectNoEmptyName(DeviceFieldCaptions, "DeviceFieldCaptions");
  ExpectNamesFindTheirCode(PortFieldCaptions, "PortFieldCaptions");
  ExpectNamesFindTheirCode(DeviceFieldCaptions, "DeviceFieldCaptions");

  // The enumerators sit at the ordinals the captions, masks and file columns assume.
  EXPECT_EQ(PortFieldCaptions[kx_pfSupressEcho], "Suppress Echo");
  EXPECT_EQ(PortFieldCaptions[kx_pfTimeSettings], "Time");
  EXPECT_EQ(PortFieldCaptions[kx_pfComment], "Comment");
  // The comparison is exact, including the blank at the end, so trimming this caption in the table
  // fails here.
  EXPECT_EQ(DeviceFieldCaptions[kx_dfSignalBlocking], "Signals Blocking obj.addr.^ ");
  EXPECT_EQ(DeviceFieldCaptions[kx_dfComment], "Comment");
  // The narrowing test below holds port and device fields in 32-bit masks. Thirty ordinals end at
  // bit 29 and 23 at bit 22, so both fit, while 52 object fields would not fit in one such mask.
  EXPECT_EQ(KXPortFieldCount, 30u);
  EXPECT_EQ(KXDeviceFieldCount, 23u);
  EXPECT_EQ(KXObjectFieldCount, 52u);
  EXPECT_EQ(kx_ofComment, 28);
  EXPECT_EQ(kx_offModule, 43);
}

TEST(ProtocolTables, EveryNamedCodeHasBothNamesAndNamesAreUnique) {
  ASSERT_EQ(ProtocolNames.size(), 32u);  // a protocol code is one of 32 bits
  // ASSERT and not EXPECT, because the loop below indexes the short names with the codes of the
  // long list and would run past the end of a shorter one.
  ASSERT_EQ(ProtocolShortNames.size(), ProtocolNames.size());
  for (size_t code = 0; code < ProtocolNames.size(); ++code) {
    // Compares emptiness and not text: a code has both names or neither, as code 30 does in the
    // rows below.
    EXPECT_EQ(ProtocolNames[code].empty(), ProtocolShortNames[code].empty()) << "code " << code;
  }
  ExpectNamesFindTheirCode(ProtocolNames, "ProtocolNames");

  // clang-format off
  struct Case { std::size_t code; std::string_view name; std::string_view shortName; };
  // The rows cover names with an arrow, names without one, and a gap. Code 22 is named "None",
  // which is a text and not a gap, while code 30 has empty strings in both lists.
  const Case cases[] = {
      {0,  "IEC 60870 ^",       "IEC ^"},
      {3,  "ModBus v",          "ModBus"},
      {13, "61850 v",           "61850 v"},
      {20, "IEC 60870 ^ setup", "IEC^ setup"},
      {22, "None",              "None"},
      {25, "Event generator",   "EventGenerator"},
      {26, "SMS",               "SMS"},
      {31, "GPS",               "GPS"},
      {30, "",                  ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(ProtocolNames[c.code], c.name) << "code " << c.code;
    EXPECT_EQ(ProtocolShortNames[c.code], c.shortName) << "code " << c.code;
  }
}

// A name's arrow shows the direction: v downward, ^ upward.
TEST(ProtocolTables, TheArrowOfANameAgreesWithTheDirection) {
  for (int code = 0; code < static_cast<int>(ProtocolNames.size()); ++code) {
    const std::string_view name = ProtocolNames[static_cast<std::size_t>(code)];
    // The blank before the arrow keeps a v inside a word from counting: "Event generator" has no "
    // v" and so makes no claim about direction. "IEC 60870 ^ setup" does count, since the arrow
    // may stand before further words.
    if (name.find(" v") != std::string_view::npos) {
      EXPECT_TRUE(IsDownwardProtocol(code)) << name;
    }
    if (name.find(" ^") != std::string_view::npos) {
      EXPECT_FALSE(IsDownwardProtocol(code)) << name;
    }
  }
  EXPECT_FALSE(IsDownwardProtocol(-1));  // a device without a port
}

TEST(SparseTables, CodesReadBackAndSpotChecksHold) {
  ExpectNamesFindTheirCode(ObjectKindNames, "ObjectKindNames");
  ExpectNamesFindTheirCode(SubVersionNames, "SubVersionNames");
  ExpectNamesFindTheirCode(NetworkModeNames, "NetworkModeNames");
  ExpectNamesFindTheirCode(XmlParserNames, "XmlParserNames");
  ExpectNamesFindTheirCode(ProductTypeNames, "ProductTypeNames");
  ExpectNamesFindTheirCode(ModbusMasterVariantNames, "ModbusMasterVariantNames");
  // Only these two tables must be free of gaps. The others may have holes, such as object kind 3
  // and sub-version 99 in the rows below, and are checked just for duplicates.
  ExpectNoEmptyName(ModbusMasterVariantNames, "ModbusMasterVariantNames");
  ExpectNoEmptyName(ProductTypeNames, "ProductTypeNames");

  // Output kinds sit 100 above the input kinds; 99 is "no sub-version" and has no name.
  // clang-format off
  struct Case { std::string_view table; std::string_view actual; std::string_view expected; };
  // Each entry is read while the array is built, so the index is gone by the time of the
  // comparison. The first text carries it into the failure message.
  const Case cases[] = {
      {"ObjectKindNames[0]",    ObjectKindNames[0],    "DI"},
      {"ObjectKindNames[2]",    ObjectKindNames[2],    "CN"},
      {"ObjectKindNames[3]",    ObjectKindNames[3],    ""},
      {"ObjectKindNames[100]",  ObjectKindNames[100],  "DO"},
      {"ObjectKindNames[101]",  ObjectKindNames[101],  "AO"},
      {"SubVersionNames[3]",    SubVersionNames[3],    "IEC104"},
      {"SubVersionNames[16]",   SubVersionNames[16],   "SorvoWz"},
      {"SubVersionNames[99]",   SubVersionNames[99],   ""},
      {"NetworkModeNames[25]",  NetworkModeNames[25],  "Automatic(EDGE or UTRAN)"},
      {"XmlParserNames[oxml]",  XmlParserNames[xml_oxml], "oxml"},
      {"ProductTypeNames[0]",   ProductTypeNames[0],   "KXD/QJ"},
      {"ProductTypeNames[9]",   ProductTypeNames[9],   "Unknown"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.table;
  // The sizes end right after the last code in use: 101 + 1 for the object kinds and 99 + 1 for
  // the sub-versions. An entry appended to either table must be matched here.
  EXPECT_EQ(ObjectKindNames.size(), 102u);
  EXPECT_EQ(SubVersionNames.size(), 100u);
  EXPECT_EQ(XmlParserNames.size(), size_t{xml_oxml} + 1);
}

TEST(FileKinds, ExtensionSuffixAndFilterOfAKindAgree) {
  ASSERT_EQ(FileKindSuffixes.size(), FileKindExtensions.size());
  ASSERT_EQ(FileKindFilters.size(), FileKindExtensions.size());
  for (size_t kind = 0; kind < FileKindExtensions.size(); ++kind) {
    const std::string_view extension = FileKindExtensions[kind];
    const std::string_view suffix = FileKindSuffixes[kind];
    const std::string_view filter = FileKindFilters[kind];
    // An empty suffix must give an empty extension and not a lone dot. Kind 3 shows the usual
    // case: "tar.xz" becomes ".tar.xz".
    EXPECT_EQ(extension, suffix.empty() ? "" : "." + std::string(suffix)) << "kind " << kind;
    // With ".tar.xz" the filter must contain "(*.tar.xz)" for display and end in "|*.tar.xz" as
    // the pattern. Kinds without an extension are left out, because kind 4 shows "*.*" but has the
    // pattern "*".
    if (!extension.empty()) {
      EXPECT_TRUE(filter.ends_with("|*" + std::string(extension))) << "kind " << kind;
      EXPECT_NE(filter.find("(*" + std::string(extension) + ")"), std::string_view::npos)
          << "kind " << kind;
    }
  }
  EXPECT_TRUE(FileKindFilters[0].empty());
  EXPECT_EQ(FileKindFilters[4], "All Files (*.*)|*");
  EXPECT_EQ(FileKindSuffixes[3], "tar.xz");
  EXPECT_EQ(FileKindSuffixes[6], "xml");
}

// The named kinds and modes index the texts shown and stored for them.
TEST(FileKinds, NamedKindsPickTheirTexts) {
  // clang-format off
  struct Case { uint8_t kind; std::string_view filterStart; };
  const Case cases[] = {
      {cFileKindCSV,         "Comma Separated"},
      {cFileKindBIN,         "Binary"},
      {cFileKindTarXz,       "Compressed"},
      {cFileKindUnknown,     "All Files"},
      {cFileKindPointList,   "SorvoK"},
      {cFileKindXML,         "XML"},
      {cFileKindSignalTable, "Signal Table"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The kind is a uint8_t, which a stream prints as a character, so it is widened to int for the
    // message.
    EXPECT_TRUE(FileKindFilters[c.kind].starts_with(c.filterStart)) << "kind " << int{c.kind};
  }
  EXPECT_TRUE(FileKindFilters[cFileKindNone].empty());
}

TEST(ParameterMasks, NarrowingFollowsProductTypeIcmpAnd61850) {
  struct Case {
    int productType;
    bool permitsIcmp;
    bool supports61850;
    uint32_t portFields;
    uint32_t deviceFields;
  };
  // Compare rows that share a type to see what each switch does. For type 1, ICMP sets port bit 23
  // and clears bit 22, and its absence does the reverse: 0x3FBDFFFE against 0x3F7DFFFE. Type 0 has
  // bit 22 clear in both rows. 61850 support adds device bits 18 and 19, so 0x0063FFFE becomes
  // 0x006FFFFE. Types 5 and 6 differ from type 1 in port bit 6, which is clear for them.
  const Case cases[] = {
      {0, true, false, 0x20BD76BE, 0x0053DF76},  {0, false, true, 0x203D76BE, 0x005FDF76},
      {1, true, true, 0x3FBDFFFE, 0x006FFFFE},   {1, false, false, 0x3F7DFFFE, 0x0063FFFE},
      {7, true, false, 0x3FBDFFFE, 0x0063FFFE},  {5, true, true, 0x3FBDFFBE, 0x006FFFFE},
      {6, false, false, 0x3F7DFFBE, 0x0063FFFE},
  };
  for (const Case& c : cases) {
    // The masks are not reset between rows, so each call must start from the full masks and not
    // from the last result. Row two leaves 0x203D76BE, and row three then expects bits that it had
    // cleared.
    NarrowCurrentFieldMasks(c.productType, c.permitsIcmp, c.supports61850);
    EXPECT_EQ(CurrentPortFields, c.portFields)
        << "type " << c.productType << " icmp " << c.permitsIcmp << std::hex << ": 0x"
        << CurrentPortFields;
    EXPECT_EQ(CurrentDeviceFields, c.deviceFields)
        << "type " << c.productType << " 61850 " << c.supports61850 << std::hex << ": 0x"
        << CurrentDeviceFields;
  }
  // The masks are globals that outlive this test, so they are put back for code that runs later in
  // the same process.
  CurrentPortFields = AllPortFields;
  CurrentDeviceFields = AllDeviceFields;
}

TEST(CommModes, OnlyTheTcpIpModesCountAsTcpIp) {
  for (int mode = -1; mode <= 40; ++mode) {
    // The range goes below zero and may pass the end of the table. The bounds are tested before
    // the name is read, and a mode outside the table must count as not TCP/IP.
    const bool named = mode >= 0 && mode < static_cast<int>(CommModeNames.size());
    const bool tcpIpName =
        named && CommModeNames[static_cast<std::size_t>(mode)].starts_with("Tcp/Ip");
    EXPECT_EQ(IsTcpIpCommMode(mode), tcpIpName) << "mode " << mode;
  }
  // A fixed case is needed as well: if no name began with "Tcp/Ip" and the function gave false
  // throughout, the loop above would still pass.
  EXPECT_TRUE(IsTcpIpCommMode(5));
  EXPECT_EQ(CommModeNames[kCommModeNoControl], "No Control");
  EXPECT_EQ(CommModeNames[kCommModeModemCallout], "Modem Callout");
  EXPECT_EQ(CommModeNames[kCommModeTcpIpLegacy], "Tcp/Ip Legacy");
  EXPECT_EQ(CommModeNames[kCommModeTcpIpClient], "Tcp/Ip Client");
  EXPECT_EQ(CommModeNames[kCommModeTcpIpServer], "Tcp/Ip Server");
  ExpectNoEmptyName(CommModeNames, "CommModeNames");
  ExpectNamesFindTheirCode(CommModeNames, "CommModeNames");
}

TEST(ValueLists, PlusMinusRangeIsOneWindows1252Byte) {
  ASSERT_EQ(AIRangeNames.size(), 3u);
  // One byte for the sign and six for " Range". In UTF-8 the sign takes two bytes, 0xC2 0xB1, and
  // the size would be 8, so saving the table's source in another encoding shows up here.
  EXPECT_EQ(AIRangeNames[0].size(), 7u);
  EXPECT_EQ(static_cast<unsigned char>(AIRangeNames[0][0]), 0xB1);
  EXPECT_EQ(AIRangeNames[0].substr(1), " Range");
}

// Lists that must agree with a sibling list: a typo in one of them breaks a round trip.
TEST(ValueLists, RelatedListsAgree) {
  ASSERT_EQ(BaudRateNames.size(), BaudRateValues.size());
  for (std::size_t i = 0; i < BaudRateNames.size(); ++i) {
    // The name must be the plain decimal form, without separators or padding: 921600 reads
    // "921600".
    EXPECT_EQ(BaudRateNames[i], std::to_string(BaudRateValues[i])) << i;
  }
  EXPECT_TRUE(std::is_sorted(BaudRateValues.begin(), BaudRateValues.end()));
  EXPECT_EQ(BaudRateValues.front(), 300);
  EXPECT_EQ(BaudRateValues.back(), 921600);

  ASSERT_EQ(TimeTagShortNames.size(), TimeTagNames.size());
  // The suffix list may be shorter than the name lists. Its length marks where the named codes
  // end, and the loop after this one takes over from there.
  ASSERT_LE(TimeTagSuffixes.size(), TimeTagShortNames.size());
  for (std::size_t i = 0; i < TimeTagSuffixes.size(); ++i) {
    EXPECT_EQ(TimeTagSuffixes[i], " " + std::string(TimeTagShortNames[i])) << i;
  }
  // Codes past the named ones show as "?(code)" in both lists.
  for (std::size_t i = TimeTagSuffixes.size(); i < TimeTagNames.size(); ++i) {
    const std::string unknown = "?(" + std::to_string(i) + ")";
    EXPECT_EQ(TimeTagNames[i], unknown);
    EXPECT_EQ(TimeTagShortNames[i], unknown);
  }

  // Upper-case lists are kept as separate tables, so a name added or changed in one must be added
  // or changed at the same index in the other.
  ASSERT_EQ(UpDISubTypeNames.size(), DISubTypeNames.size());
  for (std::size_t i = 0; i < DISubTypeNames.size(); ++i) {
    EXPECT_EQ(UpDISubTypeNames[i], Upper(DISubTypeNames[i]));
  }
  ASSERT_EQ(UpAISubTypeNames.size(), AISubTypeNames.size());
  for (std::size_t i = 0; i < AISubTypeNames.size(); ++i) {
    EXPECT_EQ(UpAISubTypeNames[i], Upper(AISubTypeNames[i]));
  }
  ASSERT_EQ(AOSubTypeUpperNames.size(), AOSubTypeNames.size());
  for (std::size_t i = 0; i < AOSubTypeNames.size(); ++i) {
    EXPECT_EQ(AOSubTypeUpperNames[i], Upper(AOSubTypeNames[i]));
  }
  // Only the number of items is compared here: the list and the codes are paired by position, but
  // their contents are not matched.
  EXPECT_EQ(SplitComma(AnalogFormatList).size(), DownAIFormatCodes.size());
  ExpectNamesFindTheirCode(DownAIFormatCodes, "DownAIFormatCodes");
  EXPECT_EQ(GPSPortNamesC.size(), GPSPortNames.size());

  EXPECT_EQ(JoinComma(NoYesNames), NoYesList);
  EXPECT_EQ(JoinComma(OutputModeNames), OutputModeList);
  // The two tables hold the same words in opposite order: index 1 is "Yes" in NoYesNames and "No"
  // in YesNoNames. An index from one must not be used with the other.
  EXPECT_EQ(YesNoNames[0], NoYesNames[1]);
  EXPECT_EQ(YesNoNames[1], NoYesNames[0]);
  EXPECT_EQ(NoYesList, "No,Yes");
}

TEST(ValueLists, SpaCategoryLettersMatchTheChoiceList) {
  const std::set<char> letters(SpaCategoryChars.begin(), SpaCategoryChars.end());
  std::set<char> listed;
  for (std::string_view item : SplitComma(SpaCategoryList)) {
    ASSERT_EQ(item.size(), 1u) << item;
    // The result of insert is checked because the set would otherwise swallow a repeated letter
    // and still compare equal below. The size check before it makes item[0] valid.
    EXPECT_TRUE(listed.insert(item[0]).second) << item << " twice in the list";
  }
  EXPECT_EQ(letters, listed);
  EXPECT_TRUE(letters.count('I'));  // a letter outside the set reads as I
}

TEST(ValueLists, AlarmObjectsHaveNamesAtOddIndexesOnly) {
  for (std::size_t i = 0; i < IoAlarmObjectNames.size(); ++i) {
    // Index 0 counts as even and must be empty, index 1 must have a text, and so on to the end of
    // the table.
    EXPECT_EQ(IoAlarmObjectNames[i].empty(), i % 2 == 0) << i;
  }
  ExpectNamesFindTheirCode(IoAlarmObjectNames, "IoAlarmObjectNames");
}

TEST(ValueLists, BzipSignatureIsTheFileMagic) {
  // The 9 is the block size digit of the bzip2 header and "1AY&SY" marks a compressed block, so
  // this text matches streams written with the largest block size.
  EXPECT_EQ(BzipSignature, "BZh91AY&SY");
}

}  // namespace
}  // namespace qor
