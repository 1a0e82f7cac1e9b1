#include "foundation/product_conf.h"

#include <gtest/gtest.h>

#include <array>

namespace qor {
namespace {

struct Expected {
  const char* code;
  int type;
  const char* text;
  const char* caption;
  uint32_t features;
  int eth;
  int bridges;
  std::array<int, 4> gps;
  uint8_t gpsChoices;
  const char* ports;
  int ioKind;
  bool isLinux;
  uint8_t saveKinds;
  uint8_t openKinds;
  uint8_t defaultKind;
  bool virtualAndSerialIfs;
  bool tempSensor;
  bool valid;
};

void ExpectProduct(const TProductConfSettings& s, const Expected& e) {
  SCOPED_TRACE(e.code);
  EXPECT_EQ(s.ProductType, e.type);
  EXPECT_EQ(s.GetProductCode(), e.text);
  EXPECT_EQ(s.GetProductCaption(), e.caption);
  EXPECT_EQ(s.Features, e.features);
  EXPECT_EQ(s.EthCount, e.eth);
  EXPECT_EQ(s.BridgeCount, e.bridges);
  EXPECT_EQ(s.GPSPort, e.gps);
  EXPECT_EQ(s.GPSChoices, e.gpsChoices);
  EXPECT_EQ(s.GPSChoiceCount, __builtin_popcount(e.gpsChoices));
  EXPECT_EQ(s.PortRangeText, e.ports);
  EXPECT_EQ(s.IoKind, e.ioKind);
  EXPECT_EQ(s.IsLinux, e.isLinux);
  EXPECT_EQ(s.SaveKinds, e.saveKinds);
  EXPECT_EQ(s.OpenKinds, e.openKinds);
  EXPECT_EQ(s.DefaultKind, e.defaultKind);
  EXPECT_EQ(s.HasVirtualIfs, e.virtualAndSerialIfs);
  EXPECT_EQ(s.HasSerialIfs, e.virtualAndSerialIfs);
  EXPECT_EQ(s.HasTempSensor, e.tempSensor);
  EXPECT_EQ(s.IsCodeValid(), e.valid);
}

// Model names take the product's plain defaults; order codes add protocol 29 (ICMP) and their
// hardware options.
const Expected kProducts[] = {
    {"KXD",
     0,
     "KXD",
     "KXD",
     0xA8B,
     1,
     0,
     {-2, -2, -2, -2},
     0x0,
     "",
     1,
     false,
     0xB6,
     0x16,
     1,
     false,
     false,
     true},
    {"KXD/QJ",
     0,
     "KXD/QJ",
     "KXD/QJ",
     0xA8B,
     1,
     0,
     {-2, -2, -2, -2},
     0x0,
     "",
     1,
     false,
     0xB6,
     0x16,
     1,
     false,
     false,
     true},
    {"KXF",
     1,
     "KXF",
     "KXF (Standard)",
     0x02566A8F,
     1,
     0,
     {-1, 2, 4, -2},
     0x7,
     "1,2,6..13",
     0,
     false,
     0xBE,
     0x1E,
     1,
     true,
     false,
     true},
    {"KXH",
     2,
     "KXH",
     "KXH (Standard)",
     0x0A566A8F,
     3,
     1,
     {-1, -2, 3, 0},
     0xD,
     "1..12",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     true},
    {"qjn",
     3,
     "QJN",
     "QJN (Standard)",
     0x02566A0F,
     1,
     0,
     {-1, -2, -2, -2},
     0x1,
     "",
     2,
     false,
     0xBE,
     0x1E,
     1,
     false,
     false,
     true},
    {"QJW",
     4,
     "QJW",
     "QJW (Standard)",
     0x02566A0F,
     1,
     0,
     {-1, -2, -2, -2},
     0x1,
     "",
     3,
     false,
     0xB6,
     0x16,
     1,
     false,
     false,
     true},
    {"KXQ",
     5,
     "KXQ",
     "KXQ (Standard)",
     0x0E544A8F,
     1,
     0,
     {-2, -2, -2, -2},
     0x0,
     "1..4",
     4,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     true},
    {"KXS",
     6,
     "KXS",
     "KXS (Standard)",
     0x0E440003,
     1,
     0,
     {-2, -2, -2, -2},
     0x0,
     "1..4",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     true},
    {"KXP",
     6,
     "KXP",
     "KXP (Standard)",
     0x0E440003,
     1,
     0,
     {-2, -2, -2, -2},
     0x0,
     "1..4",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     true},
    {"KXH-1111-R211-C0",
     2,
     "KXH-1111-R211-C0",
     "KXH-1111-R211-C0",
     0x2A566A8F,
     3,
     1,
     {-1, -2, -2, 0},
     0x9,
     "1..12",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     true},
    // o4 = 2: GPS from the optical input, so no C1 choice.
    {"KXH-1112-R211-C0",
     2,
     "KXH-1112-R211-C0",
     "KXH-1112-R211-C0",
     0x2A566A8F,
     3,
     1,
     {-1, -2, -2, -2},
     0x1,
     "1..12",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     true},
    {"KXH-1111-L211-C0",
     2,
     "KXH-1111-L211-C0",
     "KXH-1111-L211-C0",
     0x2A566A8F,
     5,
     2,
     {-2, -2, -2, 0},
     0x8,
     "1..12",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     true},
    {"kxh-0221-l3xx-c1",
     2,
     "KXH-0221-L3XX-C1",
     "KXH-0221-L3XX-C1",
     0x2A566A8F,
     5,
     2,
     {-2, -2, -2, 0},
     0x8,
     "1..12",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"KXF-1111-R211-C0",
     2,
     "KXF-1111-R211-C0",
     "KXF-1111-R211-C0",
     0x2A566A8F,
     3,
     1,
     {-1, -2, -2, 0},
     0x9,
     "1..12",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     false,
     false},
    {"KXP-C1-D",
     5,
     "KXP-C1-D",
     "KXP-C1-D",
     0x2E544A8F,
     1,
     0,
     {-2, -2, -2, 0},
     0x8,
     "1..4",
     6,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"KXP-C2-B",
     5,
     "KXP-C2-B",
     "KXP-C2-B",
     0x2E544A8F,
     1,
     0,
     {-2, -2, -2, 0},
     0x8,
     "1..4",
     5,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"KXP-C1-E",
     5,
     "KXP-C1-E",
     "KXP-C1-E",
     0x2E544A8F,
     1,
     0,
     {-2, -2, -2, 0},
     0x8,
     "1..4",
     7,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"KXP-C1-N",
     5,
     "KXP-C1-N",
     "KXP-C1-N",
     0x2E544A8F,
     1,
     0,
     {-2, -2, -2, 0},
     0x8,
     "1..4",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"KXP-C1-O",
     5,
     "KXP-C1-O",
     "KXP-C1-O",
     0x2E544A8F,
     4,
     2,
     {-2, -2, -2, 0},
     0x8,
     "1..4",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"KXP-B1-L",
     6,
     "KXP-B1-L",
     "KXP-B1-L",
     0x2E440003,
     4,
     2,
     {-2, -2, -2, 0},
     0x8,
     "1..4",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"KXP-A1-X",
     5,
     "KXP-A1-X",
     "KXP-A1-X",
     0x2E544A8F,
     1,
     0,
     {-2, -2, -2, 0},
     0x8,
     "1..4",
     0,
     true,
     0xBE,
     0x1E,
     3,
     true,
     true,
     false},
    {"KXJ-A-B",
     7,
     "KXJ-A-B",
     "KXJ-A-B",
     0x2ED6EB8F,
     4,
     2,
     {-1, -2, -2, -2},
     0x1,
     "1..64",
     0,
     false,
     0xBE,
     0x1E,
     3,
     true,
     true,
     true},
    {"ABC",
     8,
     "Unknown(ABC)",
     "Unknown(ABC)",
     0x2ED6EA8F,
     1,
     0,
     {-2, -2, -2, -2},
     0x0,
     "",
     0,
     false,
     0xB6,
     0x16,
     1,
     false,
     false,
     false},
    {"",
     8,
     "Unknown()",
     "Unknown()",
     0x2ED6EA8F,
     1,
     0,
     {-2, -2, -2, -2},
     0x0,
     "",
     0,
     false,
     0xB6,
     0x16,
     1,
     false,
     false,
     false},
};

TEST(ProductConfSettings, EveryProductLineGetsItsCapabilities) {
  for (const auto& e : kProducts) {
    TProductConfSettings s;
    s.SetProductCode(e.code);
    ExpectProduct(s, e);
  }
}

TEST(ProductConfSettings, NothingOfThePreviousProductSurvives) {
  TProductConfSettings s;
  for (const auto& e : kProducts) s.SetProductCode(e.code);
  for (auto it = std::rbegin(kProducts); it != std::rend(kProducts); ++it) {
    s.SetProductCode(it->code);
    ExpectProduct(s, *it);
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
