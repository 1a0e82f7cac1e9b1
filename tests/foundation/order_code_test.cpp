/*
 * Checks how a text becomes a product code object whose class depends on the product line. Parse
 * picks the class, after which validity, normalised text and single option characters are read
 * through the same interface. Picking a line and being valid are separate results: a code can
 * belong to a line and still be refused. Model names are also mapped to numeric product types.
 */
#include "foundation/order_code.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace qor {
namespace {

enum class Line { Old, KXP, KXF, KXJ, Unknown };

// Compares the exact runtime class through a reference, since a copy into the base type would lose
// it. A class not listed here also ends as Unknown.
Line LineOf(const TProductCode& code) {
  const TProductCodeBase& c = code.Code();
  if (typeid(c) == typeid(TProductCode_Old)) return Line::Old;
  if (typeid(c) == typeid(TProductCode_KXP)) return Line::KXP;
  if (typeid(c) == typeid(TProductCode_KXF)) return Line::KXF;
  if (typeid(c) == typeid(TProductCode_KXJ)) return Line::KXJ;
  return Line::Unknown;
}

TEST(ProductCode, ChoosesLineNormalisesAndValidates) {
  struct Case {
    const char* text;
    Line line;
    bool valid;
    const char* normal;
  };
  // The number of groups helps to pick the line: KXP-C1-DD has three and stays an invalid KXP
  // code, while KXP-C1 has two and is Unknown. Most invalid KXH rows change one character of
  // KXH-1112-R211-C0, so each pins the check of one position. Text of no line keeps its case, as
  // abc shows.
  const Case cases[] = {
      {"kxp-c1-d", Line::KXP, true, "KXP-C1-D"},
      {"KXP-B2-O", Line::KXP, true, "KXP-B2-O"},
      {"KXP-C1-B", Line::KXP, true, "KXP-C1-B"},
      {"KXP-C3-D", Line::KXP, false, "KXP-C3-D"},
      {"KXP-C1-X", Line::KXP, false, "KXP-C1-X"},
      {"KXP-C1-DD", Line::KXP, false, "KXP-C1-DD"},
      {"KXP-A1-D", Line::KXP, false, "KXP-A1-D"},
      {"KXP-C-D", Line::KXP, false, "KXP-C-D"},
      {"KXP-C1", Line::Unknown, false, "KXP-C1"},
      {"KXH-1112-R211-C0", Line::KXF, true, "KXH-1112-R211-C0"},
      {"kxh-0221-l3xx-c1", Line::KXF, true, "KXH-0221-L3XX-C1"},
      {"KXH-1112-R211-C2", Line::KXF, false, "KXH-1112-R211-C2"},
      {"KXH-1112-R211-X0", Line::KXF, true, "KXH-1112-R211-X0"},
      {"KXH-2112-R211-C0", Line::KXF, false, "KXH-2112-R211-C0"},
      {"KXH-1312-R211-C0", Line::KXF, false, "KXH-1312-R211-C0"},
      {"KXH-1132-R211-C0", Line::KXF, false, "KXH-1132-R211-C0"},
      {"KXH-1113-R211-C0", Line::KXF, false, "KXH-1113-R211-C0"},
      {"KXH-1112-X211-C0", Line::KXF, false, "KXH-1112-X211-C0"},
      {"KXH-1112-R411-C0", Line::KXF, false, "KXH-1112-R411-C0"},
      {"KXH-1112-R231-C0", Line::KXF, false, "KXH-1112-R231-C0"},
      {"KXH-1112-R21Y-C0", Line::KXF, false, "KXH-1112-R21Y-C0"},
      {"KXH-111-R211-C0", Line::KXF, false, "KXH-111-R211-C0"},
      {"KXH-1112-R2111-C0", Line::KXF, false, "KXH-1112-R2111-C0"},
      {"KXH-1112-R211-C01", Line::KXF, false, "KXH-1112-R211-C01"},
      {"KXF-1112-R211-C0", Line::KXF, false, "KXF-1112-R211-C0"},
      {"KXH-1112-R211", Line::Unknown, false, "KXH-1112-R211"},
      {"KXJ", Line::KXJ, true, "KXJ"},
      {"KXJ-A-B-C", Line::KXJ, true, "KXJ-A-B-C"},
      {"kxj-", Line::KXJ, true, "KXJ-"},
      {"KXQ", Line::Old, true, "KXQ"},
      {"kxq", Line::Old, true, "KXQ"},
      {"KXP", Line::Old, true, "KXP"},
      {"kxd/qj", Line::Old, true, "KXD/QJ"},
      {"", Line::Unknown, false, ""},
      {"abc", Line::Unknown, false, "abc"},
  };
  for (const auto& c : cases) {
    // A new object for each row keeps the result of one parse from hiding a failure in the next.
    TProductCode code;
    code.Parse(c.text);
    EXPECT_EQ(LineOf(code), c.line) << c.text;
    EXPECT_EQ(code.IsValid(), c.valid) << c.text;
    EXPECT_EQ(code.GetText(), c.normal) << c.text;
  }
}

TEST(ProductCode, ModelNamesGiveTheirProductTypes) {
  struct Case {
    const char* name;
    int type;
  };
  // Empty text gives 8 but an unmatched name gives 9. KXJ counts as unmatched here, although Parse
  // has a class for it.
  const Case cases[] = {{"KXD", 0}, {"KXD/QJ", 0}, {"qj", 0},  {"KXF", 1}, {"KXH", 2},
                        {"QJN", 3}, {"QJW", 4},    {"kxq", 5}, {"KXP", 6}, {"KXS", 6},
                        {"", 8},    {"KXJ", 9},    {"KX", 9}};
  for (const auto& c : cases) {
    EXPECT_EQ(TProductCode::ModelNameToType(c.name), c.type) << c.name;
  }
  TProductCode code;
  code.Parse("KXS");
  // The cast to a reference throws if Parse chose another class, so the line is checked along with
  // the type.
  EXPECT_EQ(dynamic_cast<const TProductCode_Old&>(code.Code()).ProductType, 6);
}

TEST(ProductCode, GroupsAndOptionCharacters) {
  TProductCode code;
  EXPECT_FALSE(code.IsValid());
  EXPECT_EQ(code.GetText(), "");
  code.Parse("KXH-1112-R211-C0");
  const TProductCodeBase& c = code.Code();
  EXPECT_EQ(c.GetGroup(0), "KXH");
  EXPECT_EQ(c.GetGroup(3), "C0");
  EXPECT_EQ(c.GetGroup(4), "");
  EXPECT_EQ(c.GetGroup(-1), "");
  // GetOption1 to GetOption3 read groups 1 to 3, with characters counted from zero: index 3 of
  // 1112 is 2. Positions past the end give a null character.
  EXPECT_EQ(c.GetOption1(3), '2');
  EXPECT_EQ(c.GetOption2(0), 'R');
  EXPECT_EQ(c.GetOption3(1), '0');
  EXPECT_EQ(c.GetOption3(2), '\0');
  EXPECT_EQ(c.GetGroupChar(9, 0), '\0');
  // The empty middle group is kept, so later groups do not shift down. Code() is called again
  // because c was taken before this Parse.
  code.Parse("A--B");
  EXPECT_EQ(code.Code().Groups().size(), 3u);
}

}  // namespace
}  // namespace qor
