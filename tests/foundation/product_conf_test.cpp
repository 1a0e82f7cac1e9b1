#include "foundation/product_conf.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <utility>

#include "foundation/constants.h"
#include "foundation/integer_range.h"

namespace qor {
namespace {

// Every code the tests below use: model names of each product type, order codes of each line and
// their options, codes that are not valid, and no code at all.
// clang-format off
const char* const kCodes[] = {
    "KXD", "KXD/QJ", "KXF", "KXH", "qjn", "QJW", "KXQ", "KXS", "KXP", "KXJ",
    "KXH-1111-R211-C0", "KXH-1112-R211-C0", "KXH-1111-L211-C0", "kxh-0221-l3xx-c1",
    "KXF-1111-R211-C0", "KXP-C1-D", "KXP-C2-B", "KXP-C1-E", "KXP-C1-N", "KXP-C1-O", "KXP-B1-L",
    "KXP-A1-X", "KXJ-A-B", "ABC", "",
};
// clang-format on

TProductConfSettings& Select(TProductConfSettings& S, const char* Code) {
  S.SetProductCode(Code);
  return S;
}

// Everything a product decides, to compare two settings objects.
auto Decisions(const TProductConfSettings& S) {
  return std::make_tuple(S.ProductType, S.GetProductCode(), S.GetProductCaption(), S.Features,
                         S.EthCount, S.BridgeCount, S.GPSPort, S.GPSChoices, S.GPSChoiceCount,
                         S.PortRangeText, S.PortSet, S.IoKind, S.IsLinux, S.SaveKinds, S.OpenKinds,
                         S.DefaultKind, S.HasVirtualIfs, S.HasSerialIfs, S.HasTempSensor,
                         S.IsCodeValid());
}

// clang-format off
TEST(ProductConfSettings, CodesSelectProductTypeTextAndCaption) {
  struct Case { const char* Code; int Type; const char* Text; const char* Caption; bool Valid; };
  const Case cases[] = {
      // Model names: "(Standard)" except the KXD line; letter case does not matter.
      {"KXD", 0, "KXD", "KXD", true},
      {"KXD/QJ", 0, "KXD/QJ", "KXD/QJ", true},
      {"KXF", 1, "KXF", "KXF (Standard)", true},
      {"KXH", 2, "KXH", "KXH (Standard)", true},
      {"qjn", 3, "QJN", "QJN (Standard)", true},
      {"QJW", 4, "QJW", "QJW (Standard)", true},
      {"KXQ", 5, "KXQ", "KXQ (Standard)", true},
      {"KXS", 6, "KXS", "KXS (Standard)", true},
      {"KXP", 6, "KXP", "KXP (Standard)", true},
      // Order codes: their line's type, the first option of a KXP choosing between 5 and 6.
      {"KXH-1111-R211-C0", 2, "KXH-1111-R211-C0", "KXH-1111-R211-C0", true},
      {"KXH-1112-R211-C0", 2, "KXH-1112-R211-C0", "KXH-1112-R211-C0", true},
      {"KXH-1111-L211-C0", 2, "KXH-1111-L211-C0", "KXH-1111-L211-C0", true},
      {"kxh-0221-l3xx-c1", 2, "KXH-0221-L3XX-C1", "KXH-0221-L3XX-C1", true},
      {"KXF-1111-R211-C0", 2, "KXF-1111-R211-C0", "KXF-1111-R211-C0", false},
      {"KXP-C1-D", 5, "KXP-C1-D", "KXP-C1-D", true},
      {"KXP-C2-B", 5, "KXP-C2-B", "KXP-C2-B", true},
      {"KXP-C1-E", 5, "KXP-C1-E", "KXP-C1-E", true},
      {"KXP-C1-N", 5, "KXP-C1-N", "KXP-C1-N", true},
      {"KXP-C1-O", 5, "KXP-C1-O", "KXP-C1-O", true},
      {"KXP-B1-L", 6, "KXP-B1-L", "KXP-B1-L", true},
      {"KXP-A1-X", 5, "KXP-A1-X", "KXP-A1-X", false},
      {"KXJ-A-B", 7, "KXJ-A-B", "KXJ-A-B", true},
      // Anything else is no product.
      {"ABC", 8, "Unknown(ABC)", "Unknown(ABC)", false},
      {"", 8, "Unknown()", "Unknown()", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    TProductConfSettings s;
    s.SetProductCode(c.Code);
    EXPECT_EQ(s.ProductType, c.Type);
    EXPECT_EQ(s.GetProductCode(), c.Text);
    EXPECT_EQ(s.GetProductCaption(), c.Caption);
    EXPECT_EQ(s.IsCodeValid(), c.Valid);
  }
}

// The protocols of a type are its model name's; an order code adds ICMP and nothing else.
TEST(ProductConfSettings, EachTypeOffersItsProtocolsAndOrderCodesAddIcmp) {
  struct Case { const char* Code; uint32_t Features; };
  const Case types[] = {
      {"KXD", 0xA8B}, {"KXD/QJ", 0xA8B}, {"KXF", 0x02566A8F}, {"KXH", 0x0A566A8F},
      {"QJN", 0x02566A0F}, {"QJW", 0x02566A0F}, {"KXQ", 0x0E544A8F}, {"KXS", 0x0E440003},
      {"KXJ", 0x2ED6EB8F}, {"ABC", 0x2ED6EA8F}, {"", 0x2ED6EA8F},
  };
  for (const Case& c : types) {
    TProductConfSettings s;
    EXPECT_EQ(Select(s, c.Code).Features, c.Features) << c.Code;
  }
  // Sorvo down added on the KXF, KXH and KXQ lines, the terminal on the Linux gateways.
  for (const char* code : {"KXF", "KXH", "KXQ", "KXP-C1-D", "KXH-1111-R211-C0"}) {
    TProductConfSettings s;
    EXPECT_TRUE(Select(s, code).HasFeature(prSorvoDown)) << code;
  }
  for (const char* code : {"QJN", "QJW", "KXS", "KXP-B1-L"}) {
    TProductConfSettings s;
    EXPECT_FALSE(Select(s, code).HasFeature(prSorvoDown)) << code;
  }
  for (const char* code : {"KXH", "KXQ", "KXS", "KXP-B1-L"}) {
    TProductConfSettings s;
    EXPECT_TRUE(Select(s, code).HasFeature(prTerminal)) << code;
  }
  for (const char* code : {"KXD", "KXF", "QJN"}) {
    TProductConfSettings s;
    EXPECT_FALSE(Select(s, code).HasFeature(prTerminal)) << code;
  }
  const std::pair<const char*, const char*> orderCodeAndModel[] = {
      {"KXH-1111-R211-C0", "KXH"}, {"KXH-1112-R211-C0", "KXH"}, {"KXH-1111-L211-C0", "KXH"},
      {"kxh-0221-l3xx-c1", "KXH"}, {"KXF-1111-R211-C0", "KXH"}, {"KXP-C1-D", "KXQ"},
      {"KXP-C2-B", "KXQ"}, {"KXP-C1-E", "KXQ"}, {"KXP-C1-N", "KXQ"}, {"KXP-C1-O", "KXQ"},
      {"KXP-A1-X", "KXQ"}, {"KXP-B1-L", "KXS"}, {"KXJ-A-B", "KXJ"},
  };
  for (const auto& [code, model] : orderCodeAndModel) {
    TProductConfSettings s;
    TProductConfSettings m;
    EXPECT_EQ(Select(s, code).Features, Select(m, model).Features | (1u << prIcmp)) << code;
  }
}

// Linux gateways: the KXH, KXQ and KXS/KXP lines; virtual and serial interfaces also on the KXF
// and KXJ lines. Ethernet interfaces and bridges by line and order-code option.
TEST(ProductConfSettings, LinuxAndInterfacesFollowTheLineAndItsOptions) {
  struct Case { const char* Code; bool Linux; bool Ifs; int Eth; int Bridges; };
  const Case cases[] = {
      {"KXD", false, false, 1, 0},
      {"KXF", false, true, 1, 0},
      {"KXH", true, true, 3, 1},
      {"QJN", false, false, 1, 0},
      {"QJW", false, false, 1, 0},
      {"KXQ", true, true, 1, 0},
      {"KXS", true, true, 1, 0},
      {"KXP", true, true, 1, 0},
      {"KXJ", false, true, 4, 2},
      {"KXH-1111-R211-C0", true, true, 3, 1},
      {"KXF-1111-R211-C0", true, true, 3, 1},
      {"KXH-1111-L211-C0", true, true, 5, 2},  // option L: five interfaces
      {"kxh-0221-l3xx-c1", true, true, 5, 2},
      {"KXP-C1-D", true, true, 1, 0},
      {"KXP-C2-B", true, true, 1, 0},
      {"KXP-C1-N", true, true, 1, 0},
      {"KXP-A1-X", true, true, 1, 0},
      {"KXP-C1-O", true, true, 4, 2},          // options L and O: four
      {"KXP-B1-L", true, true, 4, 2},
      {"KXJ-A-B", false, true, 4, 2},
      {"ABC", false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    TProductConfSettings s;
    Select(s, c.Code);
    EXPECT_EQ(s.IsLinux, c.Linux);
    EXPECT_EQ(s.HasVirtualIfs, c.Ifs);
    EXPECT_EQ(s.HasSerialIfs, c.Ifs);
    EXPECT_EQ(s.EthCount, c.Eth);
    EXPECT_EQ(s.BridgeCount, c.Bridges);
  }
  for (const char* code : kCodes) {
    TProductConfSettings s;
    Select(s, code);
    EXPECT_EQ(s.BridgeCount, s.EthCount / 2) << code;
  }
}

// The ports by type; the port set is always the range text's.
TEST(ProductConfSettings, PortsByTypeAndTheirSetFromTheText) {
  struct Case { const char* Code; const char* Ports; };
  const Case cases[] = {
      {"KXD", ""}, {"KXF", "1,2,6..13"}, {"KXH", "1..12"}, {"QJN", ""}, {"QJW", ""},
      {"KXQ", "1..4"}, {"KXS", "1..4"}, {"KXP-B1-L", "1..4"}, {"KXH-1111-L211-C0", "1..12"},
      {"KXJ-A-B", "1..64"}, {"ABC", ""},
  };
  for (const Case& c : cases) {
    TProductConfSettings s;
    EXPECT_EQ(Select(s, c.Code).PortRangeText, c.Ports) << c.Code;
  }
  for (const char* code : kCodes) {
    SCOPED_TRACE(code);
    TProductConfSettings s;
    Select(s, code);
    const TIntegerRange range(s.PortRangeText);
    for (std::size_t i = 0; i < s.PortSet.size(); ++i) {
      EXPECT_EQ(s.PortSet.test(i), range.Contains(static_cast<int32_t>(i) + 1)) << i;
    }
  }
}

// The GPS choices: -1 without a port, a port index, -2 not offered. An order code of the KXH line
// offers choice 3 only with fourth option 1 and choice 0 only without option L; the KXP line's
// order codes offer choice 3, its model names nothing.
TEST(ProductConfSettings, GpsChoicesByTypeAndOrderCodeOptions) {
  using G = std::array<int, 4>;
  struct Case { const char* Code; G Ports; };
  const Case cases[] = {
      {"KXD", {-2, -2, -2, -2}},
      {"KXF", {-1, 2, 4, -2}},
      {"KXH", {-1, -2, 3, 0}},
      {"QJN", {-1, -2, -2, -2}},
      {"QJW", {-1, -2, -2, -2}},
      {"KXQ", {-2, -2, -2, -2}},
      {"KXS", {-2, -2, -2, -2}},
      {"KXH-1111-R211-C0", {-1, -2, -2, 0}},
      {"KXH-1112-R211-C0", {-1, -2, -2, -2}},
      {"KXH-1111-L211-C0", {-2, -2, -2, 0}},
      {"kxh-0221-l3xx-c1", {-2, -2, -2, 0}},
      {"KXF-1111-R211-C0", {-1, -2, -2, 0}},
      {"KXP", {-2, -2, -2, -2}},
      {"KXP-C1-D", {-2, -2, -2, 0}},
      {"KXP-A1-X", {-2, -2, -2, 0}},
      {"KXP-B1-L", {-2, -2, -2, 0}},
      {"KXJ-A-B", {-1, -2, -2, -2}},
      {"ABC", {-2, -2, -2, -2}},
  };
  for (const Case& c : cases) {
    TProductConfSettings s;
    EXPECT_EQ(Select(s, c.Code).GPSPort, c.Ports) << c.Code;
  }
  // The choices and their count are those offered.
  for (const char* code : kCodes) {
    SCOPED_TRACE(code);
    TProductConfSettings s;
    Select(s, code);
    uint8_t choices = 0;
    for (std::size_t n = 0; n < 4; ++n) {
      if (s.GPSPort[n] > -2) choices = static_cast<uint8_t>(choices | (1u << n));
    }
    EXPECT_EQ(s.GPSChoices, choices);
    EXPECT_EQ(s.GPSChoiceCount, __builtin_popcount(choices));
  }
}

// On-board I/O by type; on the KXP line by the second option's letter.
TEST(ProductConfSettings, OnBoardIoByTypeAndKxpOption) {
  struct Case { const char* Code; int IoKind; };
  const Case cases[] = {
      {"KXD", kIoKindQJLine}, {"KXD/QJ", kIoKindQJLine}, {"QJN", kIoKindQJN},
      {"QJW", kIoKindQJW}, {"KXQ", kIoKindKXPIO}, {"KXS", kIoKindNone}, {"KXF", kIoKindNone},
      {"KXH", kIoKindNone}, {"KXP-C2-B", kIoKindKXP2B}, {"KXP-C1-D", kIoKindKXP2D},
      {"KXP-C1-E", kIoKindKXP2E}, {"KXP-C1-N", kIoKindNone}, {"KXP-C1-O", kIoKindNone},
      {"KXP-A1-X", kIoKindNone}, {"KXJ-A-B", kIoKindNone}, {"ABC", kIoKindNone},
  };
  for (const Case& c : cases) {
    TProductConfSettings s;
    EXPECT_EQ(Select(s, c.Code).IoKind, c.IoKind) << c.Code;
  }
}

// Every product saves and opens CSV and BIN; tar.xz too where the device can take it (the Linux
// lines, the KXJ line and the two-generation types), and it is their default but on the
// two-generation types.
TEST(ProductConfSettings, FileKindsOfTheDialogs) {
  const uint32_t save = FieldBits<int>(
      {cFileKindCSV, cFileKindBIN, cFileKindUnknown, cFileKindPointList, cFileKindSignalTable});
  const uint32_t open = FieldBits<int>({cFileKindCSV, cFileKindBIN, cFileKindUnknown});
  const uint32_t tarXz = FieldBits<int>({cFileKindTarXz});
  struct Case { const char* Code; bool TarXz; uint8_t Default; };
  const Case cases[] = {
      {"KXD", false, cFileKindCSV}, {"QJW", false, cFileKindCSV}, {"ABC", false, cFileKindCSV},
      {"KXF", true, cFileKindCSV}, {"QJN", true, cFileKindCSV},
      {"KXH", true, cFileKindTarXz}, {"KXQ", true, cFileKindTarXz}, {"KXS", true, cFileKindTarXz},
      {"KXP-B1-L", true, cFileKindTarXz}, {"KXH-1111-R211-C0", true, cFileKindTarXz},
      {"KXJ-A-B", true, cFileKindTarXz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    TProductConfSettings s;
    Select(s, c.Code);
    EXPECT_EQ(s.SaveKinds, save | (c.TarXz ? tarXz : 0));
    EXPECT_EQ(s.OpenKinds, open | (c.TarXz ? tarXz : 0));
    EXPECT_EQ(s.DefaultKind, c.Default);
  }
}

// The temperature sensor: every KXP and KXJ order code, a KXH order code with third option 2.
TEST(ProductConfSettings, TemperatureSensorByOrderCode) {
  struct Case { const char* Code; bool Sensor; };
  const Case cases[] = {
      {"KXH", false}, {"KXQ", false}, {"KXP", false}, {"KXH-1111-R211-C0", false},
      {"kxh-0221-l3xx-c1", true}, {"KXP-C1-D", true}, {"KXP-B1-L", true}, {"KXP-A1-X", true},
      {"KXJ-A-B", true}, {"ABC", false},
  };
  for (const Case& c : cases) {
    TProductConfSettings s;
    EXPECT_EQ(Select(s, c.Code).HasTempSensor, c.Sensor) << c.Code;
  }
}
// clang-format on

// A reused object decides as a new one: nothing of the previous product survives.
TEST(ProductConfSettings, NothingOfThePreviousProductSurvives) {
  TProductConfSettings reused;
  for (const char* code : kCodes) Select(reused, code);
  for (auto it = std::rbegin(kCodes); it != std::rend(kCodes); ++it) {
    SCOPED_TRACE(*it);
    TProductConfSettings fresh;
    EXPECT_TRUE(Decisions(Select(reused, *it)) == Decisions(Select(fresh, *it)));
  }
}

TEST(ProductConfSettings, NewObjectIsTypeNone) {
  TProductConfSettings s;
  EXPECT_EQ(s.ProductType, 8);
  EXPECT_EQ(s.GetProductCode(), "");
  EXPECT_EQ(s.Features, 0x2ED6EA8Fu);
  EXPECT_EQ(s.GPSChoiceCount, 0);
  EXPECT_EQ(s.SaveKinds, 0xB6);
  EXPECT_FALSE(s.IsCodeValid());
}

TEST(ProductConfSettings, PortSetMatchesRangeText) {
  TProductConfSettings s;
  s.SetProductCode("KXF");
  for (std::size_t i = 0; i < 256; ++i) {
    bool expected = i == 0 || i == 1 || (i >= 5 && i <= 12);
    EXPECT_EQ(s.PortSet.test(i), expected) << i;
  }
  s.SetProductCode("KXJ");
  EXPECT_EQ(s.PortSet.count(), 64u);
  EXPECT_TRUE(s.PortSet.test(63));
  s.SetProductCode("QJN");
  EXPECT_TRUE(s.PortSet.none());
}

TEST(ProductConfSettings, TypeMasksPerParameterGroup) {
  const uint16_t masks[21] = {0xFE, 0xFE, 0xFE, 0xE6, 0xE6, 0x10, 0x20, 0xEE, 0xEE, 0xEE, 0x9E,
                              0xEE, 0xEE, 0xE6, 0xE6, 0xE6, 0xE4, 0x0A, 0x1B, 0xFE, 0x60};
  const char* codes[] = {"KXD", "KXF", "KXH", "QJN", "QJW", "KXQ", "KXS", "KXJ", ""};
  for (int type = 0; type <= 8; ++type) {
    TProductConfSettings s;
    s.SetProductCode(codes[type]);
    ASSERT_EQ(s.ProductType, type);
    for (int g = 0; g <= 20; ++g) {
      EXPECT_EQ(s.IsInTypeMask(g), ((masks[g] >> type) & 1) != 0)
          << "type " << type << " group " << g;
    }
    EXPECT_FALSE(s.IsSupported(21));
    EXPECT_FALSE(s.IsInTypeMask(-1));
  }
}

TEST(ProductConfSettings, TwoGenerationTypesFollowTheSetupVersion) {
  for (const char* code : {"KXF", "QJN"}) {
    SCOPED_TRACE(code);
    TProductConfSettings s;
    s.SetProductCode(code);
    for (bool linux : {false, true}) {
      s.IsLinux = linux;
      for (int g : {7, 8, 9, 11, 13, 14, 15}) {
        EXPECT_EQ(s.IsSupported(g), linux) << g;
        EXPECT_TRUE(s.IsSupportedInAnyVersion(g)) << g;
      }
      EXPECT_TRUE(s.IsSupported(0));
      EXPECT_EQ(s.IsSupported(10), s.IsInTypeMask(10));
      EXPECT_FALSE(s.IsSupportedInAnyVersion(16));
    }
  }
  TProductConfSettings kxh;
  kxh.SetProductCode("KXH");
  kxh.IsLinux = false;
  EXPECT_TRUE(kxh.IsSupported(9));  // only types 1 and 3 follow the setup version
}

TEST(ProductConfSettings, FeaturesAndGpsQueries) {
  TProductConfSettings s;
  s.SetProductCode("KXD");
  EXPECT_TRUE(s.HasFeature(31));
  EXPECT_FALSE(s.HasFeature(32));
  EXPECT_FALSE(s.HasFeature(-1));
  EXPECT_TRUE(s.HasFeature(7));
  EXPECT_FALSE(s.HasFeature(2));
  EXPECT_FALSE(s.HasFeature(27));
  s.AddFeatures((1u << 7) | (1u << 27));
  EXPECT_TRUE(s.HasFeature(27));
  EXPECT_FALSE(s.HasFeature(2));
  s.SetProductCode("KXF");
  EXPECT_EQ(s.GetGPSPortIndex(1), 2);
  EXPECT_EQ(s.GetGPSPortIndex(4), -2);
  s.SetProductCode("KXP-C1-E");
  EXPECT_TRUE(s.HasKXPIO());
  EXPECT_TRUE(s.HasKXP2IO());
  s.SetProductCode("KXQ");
  EXPECT_TRUE(s.HasKXPIO());
  EXPECT_FALSE(s.HasKXP2IO());
}

TEST(ProductConfSettings, OnChangeFiresOncePerNewCodeWithCurrentValues) {
  TProductConfSettings s;
  int events = 0;
  bool sensorSeen = true;
  s.OnChange = [&](TProductConfSettings& sender) {
    ++events;
    sensorSeen = sender.HasTempSensor;
  };
  s.SetProductCode("KXP-C1-D");
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(sensorSeen);
  s.SetProductCode("KXF");
  EXPECT_EQ(events, 2);
  EXPECT_FALSE(sensorSeen);  // never the previous product's value
  s.SetProductCode(" KXF ");
  EXPECT_EQ(events, 2);
  s.SetProductCode("kxf");  // compared before normalising
  EXPECT_EQ(events, 3);
}

TEST(ProductConfSettings, UnknownCodesWrapOnce) {
  TProductConfSettings s;
  s.SetProductCode("Unknown(ABC)");
  EXPECT_EQ(s.GetProductCode(), "Unknown(Unknown(ABC))");
  TProductConfSettings t;
  t.SetProductCode("Unknown()");
  EXPECT_EQ(t.GetProductCode(), "Unknown()");
  EXPECT_FALSE(t.IsCodeValid());
}

TEST(ProductCodeFunctions, AnswerWithoutAConfiguration) {
  struct Case {
    const char* text;
    int type;
    bool known;
    const char* normalized;
  };
  const Case cases[] = {
      {"KXP-C1-D", 5, true, "KXP-C1-D"},
      {" kxh-0221-l3xx-c1 ", 2, true, "KXH-0221-L3XX-C1"},
      {"kxq", 5, true, "KXQ"},
      {"KXP-C1-X", 5, false, "KXP-C1-X"},
      {"KXJ", 7, true, "KXJ"},
      {"ABC", 8, false, "ABC"},
      {"", 8, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetProductType(c.text), c.type) << c.text;
    EXPECT_EQ(IsKnownProductCode(c.text), c.known) << c.text;
    std::string normalized;
    EXPECT_EQ(NormalizeProductCode(c.text, normalized), c.known) << c.text;
    EXPECT_EQ(normalized, c.known ? std::string(c.normalized) : std::string(c.text)) << c.text;
  }
}

}  // namespace
}  // namespace qor
