/*
 * Checks a string list kept in byte order, together with a variant that ties a node to each entry.
 * Lists are filled through Add, AddObject or AddNode and read back by index, with Entries copying
 * the texts out so that one comparison covers both content and order. Sorted lists are held
 * against hand-written results and against std::sort and std::lower_bound under CompareOrdinal,
 * while an unsorted list appends until SetSorted puts it in order.
 */
#include "foundation/fast_string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qor {
namespace {

std::vector<std::string> Entries(const TFastStringList<int>& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Strings(i));
  return entries;
}

TEST(FastStringList, OrdersAndFindsByCharacterCodes) {
  TFastStringList<int> list;
  for (const char* s : {"b", "S1", "a", "\xe9", "B", "s1", "A", "", "ab"}) list.Add(s);
  // Upper case before lower case, bytes above 0x7F last.
  EXPECT_EQ(Entries(list),
            (std::vector<std::string>{"", "A", "B", "S1", "a", "ab", "b", "s1", "\xe9"}));

  struct Case {
    const char* text;
    bool found;
    int index;
  };
  // A text that is not in the list still gives an index, the place where it would go: "aa" falls
  // between "a" at 4 and "ab" at 5, so 5, and "\xff" comes after the nine entries, so 9.
  const Case cases[] = {
      {"S1", true, 3}, {"s1", true, 7}, {"a", true, 4},     {"aa", false, 5},
      {"", true, 0},   {"0", false, 1}, {"\xff", false, 9}, {"\xe9", true, 8},
  };
  for (const auto& c : cases) {
    int index = -1;
    EXPECT_EQ(list.Find(c.text, index), c.found) << c.text;
    EXPECT_EQ(index, c.index) << c.text;
  }
  EXPECT_EQ(list.IndexOf("B"), 2);
  EXPECT_EQ(list.IndexOf("b "), -1);
}

TEST(FastStringList, FindAgreesWithLowerBoundForManyLists) {
  // "\x7f" and "\x80" lie on either side of the signed char border; a signed comparison would put
  // "\x80" in front instead of last.
  std::vector<std::string> pool = {"x", "X", "xx", "x1", "Y", "y", "", "\x80", "\x7f", "xy"};
  for (size_t n = 0; n <= pool.size(); ++n) {
    TFastStringList<int> list(true, TDuplicates::dupAccept);
    std::vector<std::string> sorted;
    for (size_t i = 0; i < n; ++i) {
      // Adding the text twice gives a pair of equals, so Find has to stop at the first of the two.
      list.Add(pool[i]);
      list.Add(pool[i]);
      sorted.push_back(pool[i]);
      sorted.push_back(pool[i]);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareOrdinal(a, b) < 0; });
    EXPECT_EQ(Entries(list), sorted);
    for (const auto& probe : pool) {
      auto it = std::lower_bound(
          sorted.begin(), sorted.end(), probe,
          [](const std::string& a, const std::string& b) { return CompareOrdinal(a, b) < 0; });
      int index = -1;
      bool found = list.Find(probe, index);
      EXPECT_EQ(found, it != sorted.end() && *it == probe) << probe << " in " << n;
      EXPECT_EQ(index, it - sorted.begin()) << probe << " in " << n;  // the first equal entry
    }
  }
}

TEST(FastStringList, KeepsTheDuplicateRules) {
  TFastStringList<int> ignore(true, TDuplicates::dupIgnore);
  EXPECT_EQ(ignore.AddObject("k", 1), 0);
  EXPECT_EQ(ignore.AddObject("a", 2), 0);
  // "a" has moved "k" from 0 to 1, and the ignored duplicate returns that place.
  EXPECT_EQ(ignore.AddObject("k", 3), 1);
  EXPECT_EQ(ignore.Count(), 2);
  EXPECT_EQ(ignore.Objects(1), 1);  // the first object stays

  TFastStringList<int> accept(true, TDuplicates::dupAccept);
  accept.AddObject("k", 1);
  accept.AddObject("k", 2);
  EXPECT_EQ(accept.Count(), 2);

  TFastStringList<int> error(true, TDuplicates::dupError);
  error.Add("k");
  EXPECT_THROW(error.Add("k"), EStringListError);
  EXPECT_NO_THROW(error.Add("K"));
  EXPECT_EQ(error.Count(), 2);
}

TEST(FastStringList, UnsortedListAppendsUntilSorted) {
  // The duplicate rule has no hold on an unsorted list, so "b" goes in twice, and sorting
  // afterwards keeps both.
  TFastStringList<int> list(false, TDuplicates::dupIgnore);
  for (const char* s : {"b", "a", "b", "C"}) list.Add(s);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"b", "a", "b", "C"}));
  EXPECT_EQ(list.IndexOf("b"), 0);
  EXPECT_EQ(list.IndexOf("B"), -1);
  list.SetSorted(true);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"C", "a", "b", "b"}));
  list.Delete(3);
  list.SetObject(0, 9);
  EXPECT_EQ(list.Objects(0), 9);
  EXPECT_THROW(list.Strings(3), EStringListError);
  EXPECT_THROW(list.Delete(-1), EStringListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(FastInterfaceStringList, GivesEachEntryItsNode) {
  TFastInterfaceStringList<std::string> list;
  EXPECT_EQ(list.AddNode("beta", "node-b"), 0);
  EXPECT_EQ(list.AddNode("alpha", "node-a"), 0);
  EXPECT_EQ(list.AddNode("gamma", "node-g"), 2);
  EXPECT_EQ(list.AddNode("beta", "node-b2"), 1);  // ignored duplicate keeps its node
  EXPECT_EQ(list.GetNode(0), "node-a");
  EXPECT_EQ(list.GetNode(1), "node-b");
  EXPECT_EQ(list.GetNode(2), "node-g");
  EXPECT_EQ(list.Objects(2), 2);
  int index = -1;
  ASSERT_TRUE(list.Find("gamma", index));
  EXPECT_EQ(list.GetNode(index), "node-g");
  list.Clear();
  // After Clear the first new entry must get its own node, not "node-b", which was the first one
  // added before.
  EXPECT_EQ(list.AddNode("x", "node-x"), 0);
  EXPECT_EQ(list.GetNode(0), "node-x");
}

}  // namespace
}  // namespace qor
