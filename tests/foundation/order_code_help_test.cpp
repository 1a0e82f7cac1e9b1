/*
 * Checks the help given while an order code is being typed: a hint with examples and next options,
 * and a description of a complete code. One table runs each text through both functions, then the
 * second test calls mask matching, lookup and prefix listing directly. No state passes between
 * rows.
 */
#include "foundation/order_code_help.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

TEST(OrderCodeHelp, HintAndDescriptionOfTypedCodes) {
  struct Case {
    const char* Code;
    const char* Hint;
    const char* Description;
  };
  // The hint offers options for the position after the typed text: KXH-1 gives Processor, the
  // second character of 1112, and KXH-11 gives Port C1, the third. A character that is no listed
  // option, like the 5 in C5, keeps its description line but without a meaning.
  const Case cases[] = {
      {"", "Examples: KXD/QJ, KXP-C1-D", ""},
      {"kxp-c",
       "Example: KXP-C1-D\r\nOptions: \r\n  Processor\r\n    1 - Base model\r\n"
       "    2 - Custom model",
       ""},
      {"KXH-", "Example: KXH-1112-R211-C0", ""},
      {"KXH-1112-R211-C0-1", "No examples", ""},
      {"KXF", "Example: KXF", "KXF"},
      {"KXH", "Examples: KXH, KXH-1112-R211-C0", "KXH"},
      {"KXH-1112-r211-C0", "Example: KXH-1112-R211-C0",
       "KXH-1112-r211-C0\r\n  Processor: 1 - Base model\r\n  Port C1: 1 - COM1 or GPS\r\n"
       "  GPS sync: 2 - GPS optical input\r\n  Expansion card 1: r - Card R\r\n"
       "  Port C2 conf.: 2 - 2-wire RS485\r\n  GPS optics: 1 - VL (plastic)\r\n"
       "  Port C3 optics: 1 - VL (plastic)\r\n  Secondary power: 0 - Not supported"},
      // The fixed characters count with their case for the description only.
      {"kxh-1112-R211-C0", "Example: KXH-1112-R211-C0", ""},
      {"KXH-1112-R211-C5", "Example: KXH-1112-R211-C0",
       "KXH-1112-R211-C5\r\n  Processor: 1 - Base model\r\n  Port C1: 1 - COM1 or GPS\r\n"
       "  GPS sync: 2 - GPS optical input\r\n  Expansion card 1: R - Card R\r\n"
       "  Port C2 conf.: 2 - 2-wire RS485\r\n  GPS optics: 1 - VL (plastic)\r\n"
       "  Port C3 optics: 1 - VL (plastic)\r\n  Secondary power: 5 "},
      {"KXH-1",
       "Example: KXH-1112-R211-C0\r\nOptions: \r\n  Processor\r\n    1 - Base model\r\n"
       "    2 - Custom model",
       ""},
      {"KXH-11",
       "Example: KXH-1112-R211-C0\r\nOptions: \r\n  Port C1\r\n    1 - COM1 or GPS\r\n"
       "    2 - ONE-wire input",
       ""},
      {"KXP-C1-",
       "Example: KXP-C1-D\r\nOptions: \r\n  Expansion card\r\n    N - No card\r\n"
       "    D - 8 DI and 3 DO\r\n    E - 16 DI and 6 DO\r\n    L - 3xRJ45 LAN\r\n"
       "    O - 1xRJ45 + 2xOptical LAN",
       ""},
      {"KXP-C1-D", "Example: KXP-C1-D",
       "KXP-C1-D\r\n  Processor: 1 - Base model\r\n  Expansion card: D - 8 DI and 3 DO"},
      {"QJX", "No examples", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(OrderCodeHint(c.Code), c.Hint);
    EXPECT_EQ(DescribeOrderCode(c.Code), c.Description);
  }
}

TEST(OrderCodeHelp, MatchesCountTheCoveredOptionPositions) {
  // Starts at a value neither match yields, so the -1 below shows that the call wrote it.
  int options = 7;
  EXPECT_TRUE(MatchOrderCodeMask("", "KXP-**-*", options));
  EXPECT_EQ(options, -1);
  // The result is the zero-based index of the last option position covered: c is 0 and 1 is 1.
  // Empty text covers none, hence -1.
  EXPECT_TRUE(MatchOrderCodeMask("kxp-c1", "KXP-**-*", options));
  EXPECT_EQ(options, 1);
  EXPECT_FALSE(MatchOrderCodeMask("KXP-C1-DD", "KXP-**-*", options));
  EXPECT_FALSE(MatchOrderCodeMask("", "", options));

  std::string found;
  EXPECT_TRUE(FindModelOrMask("KXD/QJ", found));
  EXPECT_EQ(found, "KXD/QJ");
  // Asterisks accept ab and c without checking them as options, and the mask comes back, not the
  // text. Unlike the prefix match above, this lookup refuses the incomplete KXP-C1.
  EXPECT_TRUE(FindModelOrMask("KXP-ab-c", found));
  EXPECT_EQ(found, "KXP-**-*");
  EXPECT_FALSE(FindModelOrMask("kxf", found));
  EXPECT_FALSE(FindModelOrMask("KXP-C1", found));

  std::vector<TOrderCodeMatch> list;
  FindOrderCodeModels("K", list);
  std::string names;
  for (const TOrderCodeMatch& m : list) names += m.Value + ";";
  // Model names come before the complete example codes, so the order is part of the check.
  EXPECT_EQ(names, "KXD/QJ;KXF;KXH;KXP;KXQ;KXH-1112-R211-C0;KXP-C1-D;");
  EXPECT_TRUE(GetOrderCodeOptions("kxj-1").empty());
  EXPECT_EQ(GetOrderCodeOptions("kxp-").size(), 2u);
}

}  // namespace
}  // namespace qor
