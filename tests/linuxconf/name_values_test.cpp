/*
 * Checks the helpers that edit NAME=value lines, split and join quoted text and keep a list
 * sorted. The lists are changed in place, so later expectations rest on earlier edits.
 */
#include "linuxconf/name_values.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(NameValues, LookupIgnoresCaseAndSetKeepsPosition) {
  TLines lines = {"# comment", "PORT=\"5\"", "Baud=9600", "novalue"};
  EXPECT_EQ(GetValue(lines, "port"), "\"5\"");
  EXPECT_EQ(GetValue(lines, "novalue"), "");  // a line without "=" has no name
  SetValue(lines, "BAUD", "19200");
  EXPECT_EQ(lines[2], "BAUD=19200");
  SetValue(lines, "MTU", "200");
  EXPECT_EQ(lines.back(), "MTU=200");
  // An empty value removes the line rather than leaving "PORT=" behind, and for an absent name it
  // adds nothing.
  SetValue(lines, "port", "");
  EXPECT_EQ(lines, (TLines{"# comment", "BAUD=19200", "novalue", "MTU=200"}));
  SetValue(lines, "absent", "");
  EXPECT_EQ(lines.size(), 4u);
}

TEST(NameValues, StrictDelimitedRoundTrip) {
  struct Case {
    std::string text;
    TLines items;
  };
  const Case cases[] = {
      {"", {}},          {"a,b c,d", {"a", "b c", "d"}}, {"a,", {"a", ""}},
      {",a", {"", "a"}}, {"\"x,y\",z", {"x,y", "z"}},    {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitStrictDelimited(c.text, ','), c.items) << c.text;
    EXPECT_EQ(SplitStrictDelimited(JoinStrictDelimited(c.items, ','), ','), c.items) << c.text;
  }
  // A lone empty item has to be quoted, since plain empty text already means no items.
  EXPECT_EQ(JoinStrictDelimited({""}, ','), "\"\"");
  EXPECT_EQ(SplitStrictDelimited("\"\"", ','), TLines{""});
}

TEST(NameValues, SortedTextIgnoresCaseForOrderAndDuplicates) {
  TLines list;
  // Eth1 comes after ETH1 and is dropped, so the spelling added first stays.
  for (const char* name : {"ppp0", "ETH1", "eth0", "Eth1", "br0"}) AddSortedText(list, name);
  EXPECT_EQ(list, (TLines{"br0", "eth0", "ETH1", "ppp0"}));
}

}  // namespace
}  // namespace qor
