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

template <typename Table>
void ExpectTable(const Table& actual, const std::vector<std::string_view>& expected,
                 std::string_view tableName) {
  ASSERT_EQ(actual.size(), expected.size()) << tableName;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << tableName << "[" << i << "]";
  }
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

template <typename Table>
std::string JoinComma(const Table& items) {
  std::string result;
  for (std::string_view item : items) {
    if (!result.empty()) result += ',';
    result += item;
  }
  return result;
}

TEST(GridCaptions, EveryPortAndDeviceRowHasItsCaption) {
  ExpectTable(PortFieldCaptions,
              {"",
               "Protocol",
               "Baud Rate",
               "Parity",
               "Stop Bit",
               "Data Bits",
               "Modem Settings",
               "Communication Mode",
               "IP Address",
               "Polling(v)/Answering(^) Delay [ms]",
               "Port Link Address/Transp.con. Group",
               "Length of Link Address",
               "IEC Port ASDU Address",
               "Length of ASDU Address",
               "IEC Object Length",
               "Cause of Transmission Length",
               "Up Protocol SubVersion",
               "Allow Routing",
               "Query Timeout [ms]",
               "Failed Query Count for disabling contr.",
               "Retry Query/Test Interval [s]",
               "Suppress Echo",
               "Replace Event hrs",
               "Watchdog",
               "Time",
               "Allow Timesync",
               "Control takeover DO obj.addr.",
               "Control takeover DI obj.addr.",
               "Time Zone",
               "Comment"},
              "PortFieldCaptions");
  ExpectTable(DeviceFieldCaptions,
              {"Device nr -->",
               "Objects",
               "Link addr",
               "Link addr len",
               "ASDU addr",
               "ASDU addr len",
               "Object addr len",
               "Cause of Transmission Length",
               "In Use",
               "Port",
               "Protocol SubVersion",
               "Protocol",
               "Periodical Time Sync",
               "Time Sync Interval",
               "GI Forwarding",
               "Time Sync Forwarding",
               "Control Takeover Valid",
               "Signals Blocking obj.addr.^ ",
               "Load XML",
               "BRCB Conf",
               "Replace Event hrs",
               "ASDU transfer",
               "Comment"},
              "DeviceFieldCaptions");
  // Spot checks that the enumerators sit at the ordinals the captions assume.
  EXPECT_EQ(PortFieldCaptions[kx_pfSupressEcho], "Suppress Echo");
  EXPECT_EQ(PortFieldCaptions[kx_pfTimeSettings], "Time");
  EXPECT_EQ(DeviceFieldCaptions[kx_dfSignalBlocking], "Signals Blocking obj.addr.^ ");
  EXPECT_EQ(DeviceFieldCaptions[kx_dfComment], "Comment");
  EXPECT_EQ(KXObjectFieldCount, 52u);
  EXPECT_EQ(kx_ofComment, 28);
  EXPECT_EQ(kx_offModule, 43);
}

TEST(ProtocolTables, NamesAndShortNamesAtEveryCode) {
  struct Case {
    int code;
    std::string_view name;
    std::string_view shortName;
  };
  const Case cases[] = {
      {0, "IEC 60870 ^", "IEC ^"},
      {1, "IEC 60870 v", "IEC v"},
      {2, "ModBus ^", "ModBus"},
      {3, "ModBus v", "ModBus"},
      {4, "", ""},
      {5, "", ""},
      {6, "", ""},
      {7, "Sorvo v", "Sorvo v"},
      {8, "EN 62056-21:2003 ^", "EN 62056-21:2003 ^"},
      {9, "EN 62056-21:2003 v", "EN 62056-21:2003 v"},
      {10, "", ""},
      {11, "SPA-Bus v", "SPA-Bus v"},
      {12, "", ""},
      {13, "61850 v", "61850 v"},
      {14, "WebServer", "WebServer"},
      {15, "DNP 3.0 v", "DNP 3.0 v"},
      {16, "", ""},
      {17, "GPRS Modem", "GPRS Modem"},
      {18, "Transp.con.", "Transp.con."},
      {19, "", ""},
      {20, "IEC 60870 ^ setup", "IEC^ setup"},
      {21, "", ""},
      {22, "None", "None"},
      {23, "Kamstrup MP", "Kamstrup MP"},
      {24, "", ""},
      {25, "Event generator", "EventGenerator"},
      {26, "SMS", "SMS"},
      {27, "Terminal", "Terminal"},
      {28, "", ""},
      {29, "ICMP", "ICMP"},
      {30, "", ""},
      {31, "GPS", "GPS"},
  };
  ASSERT_EQ(ProtocolNames.size(), std::size(cases));
  ASSERT_EQ(ProtocolShortNames.size(), std::size(cases));
  for (const Case& c : cases) {
    EXPECT_EQ(ProtocolNames[c.code], c.name) << "code " << c.code;
    EXPECT_EQ(ProtocolShortNames[c.code], c.shortName) << "code " << c.code;
  }
}

TEST(SparseTables, OnlyTheNamedCodesHaveText) {
  struct Case {
    std::string_view tableName;
    const std::string_view* table;
    std::size_t size;
    std::size_t expectedSize;
    std::vector<std::pair<std::size_t, std::string_view>> named;
  };
  const Case cases[] = {
      {"ObjectKindNames",
       ObjectKindNames.data(),
       ObjectKindNames.size(),
       102,
       {{0, "DI"}, {1, "AI"}, {2, "CN"}, {100, "DO"}, {101, "AO"}}},
      {"SubVersionNames",
       SubVersionNames.data(),
       SubVersionNames.size(),
       100,
       {{0, "IEC101UB"},
        {1, "IEC101B"},
        {2, "IEC103"},
        {3, "IEC104"},
        {7, "Standard"},
        {8, "Satec"},
        {9, "Sepam"},
        {10, "IntegraNormal"},
        {11, "IntegraInverted"},
        {12, "SchneiderVIP"},
        {13, "SorvoL"},
        {14, "SorvoLa"},
        {15, "SorvoLc"},
        {16, "SorvoWz"}}},
      {"NetworkModeNames",
       NetworkModeNames.data(),
       NetworkModeNames.size(),
       26,
       {{12, "Fixed to GSM EDGE"}, {22, "Fixed to UTRAN"}, {25, "Automatic(EDGE or UTRAN)"}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.size, c.expectedSize) << c.tableName;
    for (std::size_t i = 0; i < c.size; ++i) {
      std::string_view expected;
      for (const auto& [index, name] : c.named) {
        if (index == i) expected = name;
      }
      EXPECT_EQ(c.table[i], expected) << c.tableName << "[" << i << "]";
    }
  }
}

TEST(FileKinds, ExtensionsSuffixesAndFiltersPerKind) {
  ExpectTable(FileKindExtensions, {"", ".csv", ".bin", ".tar.xz", "", ".csv", ".xml", ".csv"},
              "FileKindExtensions");
  ExpectTable(FileKindSuffixes, {"", "csv", "bin", "tar.xz", "", "csv", "xml", "csv"},
              "FileKindSuffixes");
  ExpectTable(
      FileKindFilters,
      {"", "Comma Separated Values (*.csv)|*.csv", "Binary File (*.bin)|*.bin",
       "Compressed Setup(*.tar.xz)|*.tar.xz", "All Files (*.*)|*",
       "SorvoK obj. Export (*.csv)|*.csv", "XML(*.xml)|*.xml", "Signal Table export (*.csv)|*.csv"},
      "FileKindFilters");
}

TEST(ParameterMasks, ComeOutAsTheDocumentedSets) {
  struct Case {
    std::string_view name;
    uint32_t actual;
    uint32_t expected;
  };
  const Case cases[] = {
      {"AllDeviceFields", AllDeviceFields, 0x007FFFFE},
      {"KXDDeviceFields", KXDDeviceFields, 0x0053DF76},
      {"DeviceFieldsNoReplace", DeviceFieldsNoReplace, 0x006FFFFE},
      {"AllPortFields", AllPortFields, 0x3FFFFFFE},
      {"KXDPortFields", KXDPortFields, 0x20BD76BE},
      {"PortFieldsNoRouting", PortFieldsNoRouting, 0x3FFDFFFE},
      {"KXPPortFields", KXPPortFields, 0x3FFDFFBE},
      {"PortFieldsNoSerial", PortFieldsNoSerial, 0x3FFFFFC2},
      {"PortFieldsNoAddress", PortFieldsNoAddress, 0x30FC83FE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.name << std::hex << " is 0x" << c.actual;
  }
}

TEST(ParameterMasks, NarrowingFollowsProductTypeIcmpAnd61850) {
  struct Case {
    int productType;
    bool permitsIcmp;
    bool supports61850;
    uint32_t portFields;
    uint32_t deviceFields;
  };
  const Case cases[] = {
      {0, true, false, 0x20BD76BE, 0x0053DF76},  {0, false, true, 0x203D76BE, 0x005FDF76},
      {1, true, true, 0x3FBDFFFE, 0x006FFFFE},   {1, false, false, 0x3F7DFFFE, 0x0063FFFE},
      {7, true, false, 0x3FBDFFFE, 0x0063FFFE},  {5, true, true, 0x3FBDFFBE, 0x006FFFFE},
      {6, false, false, 0x3F7DFFBE, 0x0063FFFE},
  };
  for (const Case& c : cases) {
    NarrowCurrentFieldMasks(c.productType, c.permitsIcmp, c.supports61850);
    EXPECT_EQ(CurrentPortFields, c.portFields)
        << "type " << c.productType << " icmp " << c.permitsIcmp << std::hex << ": 0x"
        << CurrentPortFields;
    EXPECT_EQ(CurrentDeviceFields, c.deviceFields)
        << "type " << c.productType << " 61850 " << c.supports61850 << std::hex << ": 0x"
        << CurrentDeviceFields;
  }
  CurrentPortFields = AllPortFields;
  CurrentDeviceFields = AllDeviceFields;
}

TEST(CommModes, OnlyTheTcpIpModesCountAsTcpIp) {
  ExpectTable(CommModeNames,
              {"No Control", "RTS/CTS Control", "Modem Callout", "Tcp/Ip Legacy", "Tcp/Ip Client",
               "Tcp/Ip Server"},
              "CommModeNames");
  for (int mode = -1; mode <= 40; ++mode) {
    EXPECT_EQ(IsTcpIpCommMode(mode), mode >= 3 && mode <= 5) << "mode " << mode;
  }
}

TEST(ValueLists, PlusMinusRangeIsOneWindows1252Byte) {
  ASSERT_EQ(AIRangeNames.size(), 3u);
  EXPECT_EQ(AIRangeNames[0].size(), 7u);
  EXPECT_EQ(static_cast<unsigned char>(AIRangeNames[0][0]), 0xB1);
  EXPECT_EQ(AIRangeNames[0].substr(1), " Range");
  EXPECT_EQ(AIRangeNames[1], "+ Range");
  EXPECT_EQ(AIRangeNames[2], "4..20mA");
}

// Lists that must agree with a sibling list: a typo in one of them breaks a round trip.
TEST(ValueLists, RelatedListsAgree) {
  ASSERT_EQ(BaudRateNames.size(), BaudRateValues.size());
  for (std::size_t i = 0; i < BaudRateNames.size(); ++i) {
    EXPECT_EQ(BaudRateNames[i], std::to_string(BaudRateValues[i])) << i;
  }
  EXPECT_EQ(BaudRateValues.front(), 300);
  EXPECT_EQ(BaudRateValues.back(), 921600);

  ASSERT_EQ(TimeTagSuffixes.size(), 5u);
  for (std::size_t i = 0; i < TimeTagSuffixes.size(); ++i) {
    EXPECT_EQ(TimeTagSuffixes[i], " " + std::string(TimeTagShortNames[i])) << i;
  }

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
  EXPECT_EQ(std::count(AnalogFormatList.begin(), AnalogFormatList.end(), ',') + 1,
            static_cast<std::ptrdiff_t>(DownAIFormatCodes.size()));

  EXPECT_EQ(JoinComma(NoYesNames), NoYesList);
  EXPECT_EQ(JoinComma(OutputModeNames), OutputModeList);
  EXPECT_EQ(JoinComma(YesNoNames), "Yes,No");
  EXPECT_EQ(NoYesList, "No,Yes");
}

TEST(ValueLists, SpaCategoryLettersMatchTheChoiceList) {
  const std::set<char> letters(SpaCategoryChars.begin(), SpaCategoryChars.end());
  EXPECT_EQ(SpaCategoryChars.size(), 12u);
  EXPECT_EQ(std::count(SpaCategoryChars.begin(), SpaCategoryChars.end(), 'C'), 2);
  for (char letter : std::string_view("IOSVMFTDCBA")) {
    EXPECT_TRUE(letters.count(letter)) << letter;
  }
  EXPECT_EQ(letters.size(), 11u);
  EXPECT_EQ(SpaCategoryList, "I,O,S,V,M,F,T,D,C,B,A");
}

TEST(ValueLists, FormatKeywords) {
  ExpectTable(XmlParserNames, {"dxml", "oxml"}, "XmlParserNames");
  EXPECT_EQ(xml_msdom, 0);
  EXPECT_EQ(xml_oxml, 1);
  ExpectTable(ProductTypeNames,
              {"KXD/QJ", "KXF", "KXH", "QJN", "QJW", "KXQ", "KXS", "KXJ", "None", "Unknown"},
              "ProductTypeNames");
  ExpectTable(TimeTagNames,
              {"Without Time", "With KX's Short Time", "With KX's Long Time",
               "With Short Time if got with time tag", "With Long Time if got with time tag",
               "?(5)", "?(6)", "?(7)"},
              "TimeTagNames");
  ExpectTable(TimeTagShortNames,
              {"NTime", "STime", "LTime", "NTime/STime", "NTime/LTime", "?(5)", "?(6)", "?(7)"},
              "TimeTagShortNames");
  ExpectTable(GPSPortNames, {"Optical", "3-RS232", "5-RS422", "-"}, "GPSPortNames");
  ExpectTable(GPSPortNamesC, {"Optical", "-", "C4-RS485", "C1"}, "GPSPortNamesC");
  ExpectTable(DownAIFormatCodes, {"NR", "FP", "IT", "FP B", "FP BB", "FP L", "FP LB", "UINT16"},
              "DownAIFormatCodes");
  ExpectTable(ModbusMasterVariantNames,
              {"STD", "SAT/CIR", "SPM1K+", "SPM1K+ + TS", "INT N", "INT I", "VIP"},
              "ModbusMasterVariantNames");
  ExpectTable(IoAlarmObjectNames,
              {"", "Main Mod. Al.", "", "Exp. Mod. 1 Al.", "", "Exp. Mod. 2 Al."},
              "IoAlarmObjectNames");
  EXPECT_EQ(BzipSignature, "BZh91AY&SY");
}

}  // namespace
}  // namespace qor
