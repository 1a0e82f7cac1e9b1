#include "model/containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "int_block_traits.h"

namespace qor {
namespace {

// ---------------------------------------------------------------------------------------------
// Names

TEST(UniqueStringList, BlanksAndCaseDoNotMakeANewName) {
  TUniqueStringList names;
  const TUniqueString* a = names.Register("Port 1");
  const TUniqueString* b = names.Register("Port1");
  const TUniqueString* c = names.Register(" PORT 1 ");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a->GetCount(), 3);
  EXPECT_EQ(names.Count(), 1);

  EXPECT_EQ(names.Release("port1"), a);
  EXPECT_EQ(names.Release("Port 1"), a);
  EXPECT_EQ(a->GetCount(), 1);
  EXPECT_EQ(names.Release("Port1"), names.GetEmptyNameEntry());
  EXPECT_EQ(names.Find("Port1"), nullptr);
  EXPECT_EQ(names.Count(), 0);
  // Registered again after being freed: a fresh count, no false duplicate.
  EXPECT_EQ(names.Register("Port1")->GetCount(), 1);
}

TEST(UniqueStringList, EmptyAndBlankNamesShareTheEmptyNameEntry) {
  TUniqueStringList names;
  const TUniqueString* empty = names.GetEmptyNameEntry();
  EXPECT_EQ(names.Register(""), empty);
  EXPECT_EQ(names.Register("   "), empty);
  EXPECT_EQ(empty->GetCount(), 2);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(names.Release(" "), empty);
  EXPECT_EQ(names.Release(""), empty);
  EXPECT_EQ(empty->GetCount(), 0);
  // More releases than registrations leave it at 0, so two later empty names still show up.
  names.Release("");
  EXPECT_EQ(empty->GetCount(), 0);
  names.Register("");
  names.Register("");
  EXPECT_EQ(empty->GetCount(), 2);
}

TEST(UniqueStringList, ReleaseOfAnUnregisteredNameTouchesNoEntry) {
  TUniqueStringList names;
  names.Register("");
  names.Register("");
  const TUniqueString* dev = names.Register("Dev");
  EXPECT_EQ(names.Release("Other"), names.GetEmptyNameEntry());
  EXPECT_EQ(names.GetEmptyNameEntry()->GetCount(), 2);
  EXPECT_EQ(dev->GetCount(), 1);
  EXPECT_EQ(names.Count(), 1);
}

TEST(UniqueStringList, RenameMovesTheCount) {
  TUniqueStringList names;
  const TUniqueString* a = names.Register("A");
  names.Register("A");
  const TUniqueString* b = names.Rename("A", "B");
  EXPECT_EQ(a->GetCount(), 1);
  EXPECT_EQ(b->GetCount(), 1);
  EXPECT_EQ(names.Rename("A", "B"), b);  // the last holder of A joins B
  EXPECT_EQ(names.Find("A"), nullptr);
  EXPECT_EQ(b->GetCount(), 2);
  EXPECT_EQ(names.Rename("", "C")->GetCount(), 1);  // empty name never counted: stays at 0
  EXPECT_EQ(names.GetEmptyNameEntry()->GetCount(), 0);
}

TEST(UniqueStringList, RenameToItselfKeepsEntryAndCount) {
  TUniqueStringList names;
  const TUniqueString* sole = names.Register("Port 7");
  EXPECT_EQ(names.Rename("Port 7", "port7"), sole);
  EXPECT_EQ(sole->GetCount(), 1);
  EXPECT_EQ(names.Count(), 1);

  names.Register("");
  EXPECT_EQ(names.Rename("", " "), names.GetEmptyNameEntry());
  EXPECT_EQ(names.GetEmptyNameEntry()->GetCount(), 1);

  // A name that was never registered is counted from then on.
  EXPECT_EQ(names.Rename("New", "New")->GetCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Forbidden ports

TIntegerRangeForbiddenPorts Ports(const char* text) {
  TIntegerRangeForbiddenPorts ports(1, 256);
  ports.SetText(text);
  return ports;
}

TEST(ForbiddenPorts, TextForms) {
  struct Case {
    const char* text;
    const char* rangeText;  // the base's canonical text
    const char* shown;
    const char* csv;
  };
  const Case cases[] = {
      {"2,5,9", "2,5,9", "2,5,9", "2+5+9"},
      {"2..4", "2..4", "2,3,4", "2+3+4"},  // three ports are listed, not a range
      {"2..5", "2..5", "2..5", "2..5"},
      {"1,3..5,7", "1,3..5,7", "1,3..5,7", "1+3..5+7"},
      {"4,5", "4,5", "4,5", "4+5"},
      {"", "", "None", "None"},
      {"None", "", "None", "None"},
      {"1..256", "1..256", "All", "All"},
      {"all", "1..256", "All", "All"},
      {"ports: ALL", "1..256", "All", "All"},  // any text containing "all"
      {"0..300", "1..256", "All", "All"},      // clamped to the limits
      {"2..256", "2..256", "2..256", "2..256"},
      {"0000000101", "1,3", "1,3", "1+3"},  // binary: last digit is port 1
      {"101", "1,3", "1,3", "1+3"},
      {"1111111111", "1..256", "All", "All"},
      {"0000000000", "", "None", "None"},   // no binary text: range text 0, outside the limits
      {"10", "10", "10", "10"},             // too short for a binary text
      {"10000000000", "", "None", "None"},  // too long: range text, above the limits
      {"012", "12", "12", "12"},
      {"1+3", "", "None", "None"},  // "+" is a separator only in the CSV form
  };
  for (const auto& c : cases) {
    TIntegerRangeForbiddenPorts ports = Ports(c.text);
    EXPECT_EQ(ports.GetRangeText(), c.rangeText) << c.text;
    EXPECT_EQ(ports.GetText(), c.shown) << c.text;
    EXPECT_EQ(ports.GetCsvText(), c.csv) << c.text;

    // Used as a plain range, the set keeps its own forms.
    TIntegerRangeForbiddenPorts viaBase(1, 256);
    TIntegerRange& base = viaBase;
    base.SetText(c.text);
    EXPECT_EQ(viaBase.GetRangeText(), c.rangeText) << c.text;
    EXPECT_EQ(base.GetText(), c.shown) << c.text;
    EXPECT_EQ(base.IsAll(), std::string_view(c.shown) == "All") << c.text;

    TIntegerRangeForbiddenPorts back(1, 256);
    back.SetText(ports.GetText());
    EXPECT_EQ(back.TIntegerRange::GetText(), c.rangeText) << c.text;
    back.SetCsvText(ports.GetCsvText());
    EXPECT_EQ(back.TIntegerRange::GetText(), c.rangeText) << c.text;
  }
}

TEST(ForbiddenPorts, SinglePortThatLooksBinaryStillReadsBack) {
  for (int port : {100, 101, 110, 111}) {
    TIntegerRangeForbiddenPorts ports(1, 256);
    ports.AddValue(port);
    TIntegerRangeForbiddenPorts back(1, 256);
    back.SetCsvText(ports.GetCsvText());
    EXPECT_EQ(back.TIntegerRange::GetText(), std::to_string(port)) << ports.GetCsvText();
  }
}

TEST(ForbiddenPorts, IsAllNeedsTheLowerLimitItself) {
  TIntegerRangeForbiddenPorts ports(1, 256);
  ports.SetText("1..256");
  EXPECT_TRUE(ports.IsAll());
  // Members are not re-clamped by new limits: the base still calls this all, the subclass not.
  ports.SetLimits(2, 200);
  EXPECT_TRUE(ports.TIntegerRange::IsAll());
  EXPECT_FALSE(ports.IsAll());
  EXPECT_FALSE(static_cast<const TIntegerRange&>(ports).IsAll());
  EXPECT_EQ(ports.GetText(), "1..256");
}

TEST(ForbiddenPorts, NumericForms) {
  struct Case {
    const char* text;
    uint16_t mask;
    const char* binary;
    uint16_t packed;
  };
  const Case cases[] = {
      {"", 0, "0000000000", 0},
      {"1..256", 0x83FF, "1111111111", 0x83FF},
      {"1,3", 0x5, "0000000101", 1 * 32 + 3},
      {"3,7,31", 0x44, "0001000100", 3327},
      {"32", 0, "0000000000", 0},                    // not represented in either form
      {"5,12,40", 0x10, "0000010000", 5 * 32 + 12},  // scan stops at 40
      {"10,11", 0x200, "1000000000", 10 * 32 + 11},
      {"1..10", 0x3FF, "1111111111", (1 * 32 + 2) * 32 + 3},
      {"2..200", 0x3FE, "1111111110", (2 * 32 + 3) * 32 + 4},
  };
  for (const auto& c : cases) {
    TIntegerRangeForbiddenPorts ports = Ports(c.text);
    EXPECT_EQ(ports.GetPortMask(), c.mask) << c.text;
    EXPECT_EQ(ports.GetBinaryText(), c.binary) << c.text;
    EXPECT_EQ(ports.GetPackedPorts(), c.packed) << c.text;
  }
}

TEST(ForbiddenPorts, ReadingNumericForms) {
  struct Case {
    bool packed;
    uint16_t value;
    const char* rangeText;
  };
  const Case cases[] = {
      {true, 3327, "3,7,31"},
      {true, 3 * 32 + 7, "3,7"},
      {true, 7 * 32, "7"},  // zero groups are skipped
      {true, (31 * 32 + 2) * 32 + 9, "2,9,31"},
      {true, 0, ""},
      {true, 0x8000, "1..256"},
      {true, 0x83FF, "1..256"},
      {false, 0x5, "1,3"},
      {false, 0x3FF, "1..256"},  // ports 1..10 all set means all ports
      {false, 0x83FF, "1..256"},
      {false, 0x8001, "1"},  // bit 15 alone says nothing in the mask
      {false, 0x7C00, ""},   // ports above 10 are not represented
      {false, 0, ""},
  };
  for (const auto& c : cases) {
    TIntegerRangeForbiddenPorts ports(1, 256);
    ports.SetText("200");
    if (c.packed) {
      ports.SetPackedPorts(c.value);
    } else {
      ports.SetPortMask(c.value);
    }
    EXPECT_EQ(ports.TIntegerRange::GetText(), c.rangeText) << c.packed << " " << c.value;
  }
}

TEST(ForbiddenPorts, CachedFormsFollowEveryChange) {
  TIntegerRangeForbiddenPorts ports = Ports("1,3");
  EXPECT_EQ(ports.GetPortMask(), 0x5);
  EXPECT_EQ(ports.GetBinaryText(), "0000000101");
  EXPECT_EQ(ports.GetPackedPorts(), 35);
  ports.AddValue(2);  // a base operation
  EXPECT_EQ(ports.GetPortMask(), 0x7);
  EXPECT_EQ(ports.GetBinaryText(), "0000000111");
  EXPECT_EQ(ports.GetPackedPorts(), (1 * 32 + 2) * 32 + 3);
  ports.SubtractText("1..3");
  EXPECT_EQ(ports.GetPortMask(), 0);
  EXPECT_EQ(ports.GetBinaryText(), "0000000000");
  EXPECT_EQ(ports.GetPackedPorts(), 0);
  TIntegerRangeForbiddenPorts copy = ports;
  copy.SetAll();
  EXPECT_EQ(copy.GetPortMask(), 0x83FF);
  EXPECT_EQ(ports.GetPortMask(), 0);
}

TEST(ForbiddenPorts, SmallLimitsAsInTheDataSetList) {
  TIntegerRangeForbiddenPorts sets(1, 3);
  sets.SetPortMask(0x7);
  EXPECT_EQ(sets.GetText(), "All");
  EXPECT_EQ(sets.GetPortMask(), 0x83FF);
  sets.SetText("2");
  EXPECT_EQ(sets.GetText(), "2");
  sets.SetPackedPorts(5 * 32 + 2);  // port 5 lies outside the limits
  EXPECT_EQ(sets.GetText(), "2");
}

TEST(ForbiddenPorts, BinaryTextRecognition) {
  struct Case {
    const char* text;
    bool binary;
  };
  const Case cases[] = {{"001", true},   {"1111111111", true},  {"01", false},
                        {"000", false},  {"0000000000", false}, {"00000000001", false},
                        {"0 01", false}, {"1,0,1", false},      {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(TIntegerRangeForbiddenPorts::IsBinaryText(c.text), c.binary) << c.text;
  }
  EXPECT_EQ(TIntegerRangeForbiddenPorts::NumberToBinaryText(0x8201), "1000000001");
}

// ---------------------------------------------------------------------------------------------
// Sorted lists

TEST(SortedLists, KeepOrderWithoutDuplicatesAndReportInsertionPlace) {
  TSortedIntegers values;
  for (int32_t v : {5, -3, 9, 5, INT_MIN, INT_MAX, 0}) values.Add(v);
  std::vector<int32_t> seen(values.begin(), values.end());
  // Extreme values must not wrap when compared.
  EXPECT_EQ(seen, (std::vector<int32_t>{INT_MIN, -3, 0, 5, 9, INT_MAX}));
  EXPECT_EQ(values.Add(9), 4);
  int index = -1;
  EXPECT_FALSE(values.Find(6, index));
  EXPECT_EQ(index, 4);
  EXPECT_TRUE(values.Find(5, index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(values.Remove(-3), 1);
  EXPECT_EQ(values.Remove(-3), -1);
  EXPECT_EQ(values.Integers(1), 0);
  EXPECT_EQ(values.Count(), 5);
}

TEST(SortedLists, ObjectListIgnoresNull) {
  int a = 0;
  int b = 0;
  TSortedTObjects objects;
  EXPECT_EQ(objects.Add(nullptr), -1);
  EXPECT_EQ(objects.Remove(nullptr), -1);
  objects.Add(&b);
  objects.Add(&a);
  objects.Add(&a);
  EXPECT_EQ(objects.Count(), 2);
  EXPECT_TRUE(objects.Contains(&a));
  EXPECT_GE(objects.Remove(&a), 0);
  EXPECT_FALSE(objects.Contains(&a));
}

// Thousands of holders: the list is kept in blocks, which must not show in order or indices.
TEST(SortedLists, ObjectListStaysOrderedThroughManyAddsAndRemovals) {
  std::vector<int> slots(5000);
  std::vector<const void*> items;
  for (const int& s : slots) items.push_back(&s);  // ascending addresses
  std::vector<const void*> shuffled = items;
  std::mt19937 random(7);
  std::shuffle(shuffled.begin(), shuffled.end(), random);

  TSortedTObjects objects;
  for (const void* p : shuffled) objects.Add(p);
  for (const void* p : shuffled) objects.Add(p);  // no item twice
  EXPECT_EQ(objects.Count(), 5000);
  EXPECT_EQ(std::vector<const void*>(objects.begin(), objects.end()), items);
  for (int i : {0, 1, 511, 512, 2500, 4999}) {
    EXPECT_EQ(objects.Get(i), items[static_cast<size_t>(i)]);
    EXPECT_EQ(objects.IndexOf(items[static_cast<size_t>(i)]), i);
  }

  // Remove every item at an odd position, in an order of their own.
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::vector<const void*> kept;
  for (const void* p : shuffled) {
    const auto position =
        static_cast<size_t>(std::find(items.begin(), items.end(), p) - items.begin());
    if (position % 2 == 1) {
      EXPECT_GE(objects.Remove(p), 0);
    }
  }
  for (size_t i = 0; i < items.size(); i += 2) kept.push_back(items[i]);
  EXPECT_EQ(objects.Count(), 2500);
  EXPECT_EQ(std::vector<const void*>(objects.begin(), objects.end()), kept);
  EXPECT_FALSE(objects.Contains(items[1]));
  EXPECT_EQ(objects.Remove(items[1]), -1);
  int index = -1;
  EXPECT_FALSE(objects.Find(items[3], index));
  EXPECT_EQ(index, 2);  // behind items[0] and items[2]
  EXPECT_EQ(objects.Get(1249), items[2498]);
  EXPECT_THROW(objects.Get(2500), std::out_of_range);

  for (const void* p : kept) objects.Remove(p);
  EXPECT_EQ(objects.Count(), 0);
  EXPECT_EQ(objects.begin(), objects.end());
}

// Few items added at once into a larger list are merged into the blocks they fall in: blocks
// that overflow become several, items fall before the first and behind the last key, and a list
// of one block gains its block keys. Every item is found at its index afterwards.
TEST(SortedLists, FewItemsAddedAtOnceLandWhereSingleInsertsWould) {
  using TList = TBlockedSortedList<int, TIntBlockTraits<8>>;
  std::mt19937 random(5);
  for (int size : {8, 20, 100, 1000}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(testing::Message() << size << " items, round " << round);
      std::vector<int> before;
      for (int i = 0; i < size; ++i) before.push_back(static_cast<int>(random() % 5000));
      TList list;
      for (int v : before) list.Insert(v);
      std::vector<int> added;
      const int few = std::max(1, list.Count() / 17);
      // Now and then a run of neighbours, which overflows its block.
      const int start = static_cast<int>(random() % 5200) - 100;
      for (int i = 0; i < few; ++i) {
        const int v = round % 3 == 0 ? start + i : static_cast<int>(random() % 5200) - 100;
        if (!list.Lookup(v)) added.push_back(v);
      }
      std::sort(added.begin(), added.end());
      added.erase(std::unique(added.begin(), added.end()), added.end());
      std::vector<int> all(list.begin(), list.end());
      list.InsertSorted(added);
      all.insert(all.end(), added.begin(), added.end());
      std::sort(all.begin(), all.end());
      ASSERT_EQ(std::vector<int>(list.begin(), list.end()), all);
      for (size_t i = 0; i < all.size(); ++i) {
        int index = -1;
        ASSERT_TRUE(list.Find(all[i], index)) << all[i];
        ASSERT_EQ(index, static_cast<int>(i)) << all[i];
      }
      // It goes on working: one more insert and an erase of each added item.
      list.Insert(6000);
      for (int v : added) ASSERT_TRUE(list.Erase(v)) << v;
      ASSERT_EQ(list.Count(), static_cast<int>(all.size() - added.size()) + 1);
    }
  }
}

TEST(SortedLists, ObjectListFromOneItemToTwoAndBack) {
  int a = 0, b = 0;
  const void* low = std::min<const void*>(&a, &b, std::less<const void*>());
  const void* high = low == &a ? static_cast<const void*>(&b) : &a;
  TSortedTObjects objects;
  EXPECT_EQ(objects.Add(high), 0);
  EXPECT_EQ(objects.IndexOf(high), 0);
  int index = -1;
  EXPECT_FALSE(objects.Find(low, index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(objects.Add(low), 0);
  EXPECT_EQ(objects.Get(1), high);
  EXPECT_EQ(objects.Remove(low), 0);
  EXPECT_EQ(std::vector<const void*>(objects.begin(), objects.end()), std::vector{high});
  EXPECT_EQ(objects.Remove(high), 0);
  EXPECT_EQ(objects.Count(), 0);
  EXPECT_EQ(objects.begin(), objects.end());
  EXPECT_THROW(objects.Get(0), std::out_of_range);
}

// Two holders are kept without a list, a third brings one: order, indices and the removal by a
// question (asked in ascending order) are the same either way.
TEST(SortedLists, ObjectListFromTwoItemsToThreeAndBack) {
  int slots[3] = {};
  const std::vector<const void*> all = {&slots[0], &slots[1], &slots[2]};
  for (bool third : {false, true}) {
    SCOPED_TRACE(third ? "three" : "two");
    TSortedTObjects objects;
    EXPECT_EQ(objects.Add(all[1]), 0);
    EXPECT_EQ(objects.Add(all[0]), 0);
    EXPECT_EQ(objects.Add(all[1]), 1);
    if (third) {
      EXPECT_EQ(objects.Add(all[2]), 2);
    }
    const std::vector<const void*> held(all.begin(), all.begin() + (third ? 3 : 2));
    EXPECT_EQ(std::vector<const void*>(objects.begin(), objects.end()), held);
    EXPECT_EQ(objects.Count(), static_cast<int>(held.size()));
    EXPECT_EQ(objects.Get(1), all[1]);
    EXPECT_TRUE(objects.Contains(all[0]));
    EXPECT_EQ(objects.Contains(all[2]), third);
    int index = -1;
    EXPECT_EQ(objects.Find(all[2], index), third);
    EXPECT_EQ(index, 2);
    std::vector<const void*> asked;
    EXPECT_EQ(objects.RemoveWhere([&](const void* Item) {
      asked.push_back(Item);
      return Item == all[0];
    }),
              1);
    EXPECT_EQ(asked, held);
    EXPECT_EQ(objects.Get(0), all[1]);
    EXPECT_EQ(objects.Remove(all[1]), 0);
    EXPECT_EQ(objects.Count(), third ? 1 : 0);
    EXPECT_THROW(objects.Get(third ? 1 : 0), std::out_of_range);
  }
}

// ---------------------------------------------------------------------------------------------
// Upward-address counter

class CountClassTest : public ::testing::Test {
 protected:
  std::vector<int32_t> Values(bool multi) const {
    std::vector<int32_t> values;
    int count = multi ? counter.GetMultiCount() : counter.GetEntryCount();
    for (int i = 0; i < count; ++i) {
      const TIntPair* pair = multi ? counter.GetMultiEntry(i) : counter.GetEntry(i);
      values.push_back(pair->GetValue());
    }
    return values;
  }
  std::vector<int32_t> MultiValues() const { return Values(true); }
  // Single-use entries first, then multi-use entries.
  std::vector<int32_t> AllValues() const { return Values(false); }

  TCountClass counter;
  int a = 0, b = 0, c = 0;
};

TEST_F(CountClassTest, StartsWithTheZeroPairAlone) {
  EXPECT_EQ(AllValues(), std::vector<int32_t>{0});
  EXPECT_EQ(MultiValues(), std::vector<int32_t>{0});
  EXPECT_EQ(counter.Find(0)->GetCount(), 0);
  EXPECT_EQ(counter.Find(0)->GetOwner(), &counter);
  EXPECT_EQ(counter.Find(7), nullptr);
  EXPECT_EQ(counter.GetEntry(1), nullptr);
  EXPECT_EQ(counter.GetEntry(-1), nullptr);
  EXPECT_EQ(counter.GetMultiEntry(1), nullptr);
}

TEST_F(CountClassTest, ValueHeldTwiceMovesToMultiUseAndBack) {
  const TIntPair* seven = counter.Add(7, &a);
  EXPECT_EQ(seven->GetCount(), 1);
  EXPECT_EQ(AllValues(), (std::vector<int32_t>{7, 0}));
  EXPECT_EQ(counter.Add(7, &b), seven);  // the same pair, now in the multi-use list
  EXPECT_EQ(seven->GetCount(), 2);
  EXPECT_EQ(seven->GetHolders().Count(), 2);
  EXPECT_EQ(MultiValues(), (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(AllValues(), (std::vector<int32_t>{0, 7}));

  counter.Remove(7, &a);
  EXPECT_EQ(counter.Find(7), seven);
  EXPECT_EQ(seven->GetCount(), 1);
  EXPECT_TRUE(seven->GetHolders().Contains(&b));
  EXPECT_FALSE(seven->GetHolders().Contains(&a));
  EXPECT_EQ(MultiValues(), std::vector<int32_t>{0});
  EXPECT_EQ(AllValues(), (std::vector<int32_t>{7, 0}));

  counter.Remove(7, &b);
  EXPECT_EQ(counter.Find(7), nullptr);
  EXPECT_EQ(AllValues(), std::vector<int32_t>{0});
}

TEST_F(CountClassTest, ListsStaySortedByValue) {
  for (int32_t v : {30, 10, 20}) counter.Add(v, &a);
  for (int32_t v : {25, 5, 15}) {
    counter.Add(v, &a);
    counter.Add(v, &b);
  }
  EXPECT_EQ(AllValues(), (std::vector<int32_t>{10, 20, 30, 0, 5, 15, 25}));
  EXPECT_EQ(counter.Find(15)->GetCount(), 2);
}

TEST_F(CountClassTest, MoveRemovesThenAdds) {
  counter.Add(4, &a);
  counter.Add(4, &b);
  const TIntPair* nine = counter.Move(4, 9, &b);
  EXPECT_EQ(nine->GetValue(), 9);
  EXPECT_EQ(counter.Find(4)->GetCount(), 1);
  EXPECT_EQ(counter.Move(4, 9, &a), nine);
  EXPECT_EQ(nine->GetCount(), 2);
  EXPECT_EQ(counter.Find(4), nullptr);
  EXPECT_EQ(MultiValues(), (std::vector<int32_t>{0, 9}));
}

TEST_F(CountClassTest, RemovingAnUncountedValueChangesNothing) {
  counter.Add(3, &a);
  counter.Remove(8, &a);
  EXPECT_EQ(counter.Find(8), nullptr);
  EXPECT_EQ(counter.Find(3)->GetCount(), 1);
  EXPECT_EQ(AllValues(), (std::vector<int32_t>{3, 0}));
}

TEST_F(CountClassTest, ZeroPairStandsInBothListsUntilClear) {
  const TIntPair* zero = counter.Add(0, &a);
  counter.Add(0, &b);
  EXPECT_EQ(zero->GetCount(), 2);
  EXPECT_EQ(AllValues(), std::vector<int32_t>{0});

  counter.Remove(0, &a);
  EXPECT_EQ(zero->GetCount(), 1);
  EXPECT_EQ(MultiValues(), std::vector<int32_t>{0});
  EXPECT_EQ(counter.GetEntryCount(), 2);  // counted once in each list
  EXPECT_EQ(counter.GetEntry(0), zero);
  EXPECT_EQ(counter.GetEntry(1), zero);
  EXPECT_EQ(counter.Find(0), zero);

  counter.Add(0, &c);  // found in the multi-use list: it stays in both
  counter.Remove(0, &c);
  EXPECT_EQ(counter.GetEntryCount(), 2);

  counter.Add(5, &c);
  counter.Clear();
  EXPECT_EQ(AllValues(), std::vector<int32_t>{0});
  EXPECT_EQ(counter.Find(0), zero);
  EXPECT_EQ(zero->GetCount(), 1);  // keeps its count and holders
  EXPECT_TRUE(zero->GetHolders().Contains(&b));
  EXPECT_EQ(counter.Find(5), nullptr);
}

TEST_F(CountClassTest, SameHolderTwiceCountsTwiceButIsListedOnce) {
  const TIntPair* pair = counter.Add(12, &a);
  counter.Add(12, &a);
  EXPECT_EQ(pair->GetCount(), 2);
  EXPECT_EQ(pair->GetHolders().Count(), 1);
  EXPECT_EQ(MultiValues(), (std::vector<int32_t>{0, 12}));
}

// Every new object starts at address 0, so one value may have thousands of holders; they are
// listed in address order whatever the order of coming and going.
TEST_F(CountClassTest, ManyHoldersOfOneValueInAnyOrder) {
  std::vector<int> slots(3000);
  std::vector<const void*> holders;
  for (const int& s : slots) holders.push_back(&s);
  std::vector<const void*> order = holders;
  std::mt19937 random(11);
  std::shuffle(order.begin(), order.end(), random);
  const TIntPair* zero = counter.Find(0);
  for (const void* h : order) counter.Add(0, h);
  EXPECT_EQ(zero->GetCount(), 3000);
  EXPECT_EQ(zero->GetHolders().Get(0), holders.front());

  // The first half moves away and comes back, as a read of objects does.
  for (size_t i = 0; i < 1500; ++i) counter.Move(0, static_cast<int32_t>(i + 1), order[i]);
  EXPECT_EQ(zero->GetCount(), 1500);
  EXPECT_EQ(counter.GetEntryCount(), 1501);
  for (size_t i = 0; i < 1500; ++i) counter.Move(static_cast<int32_t>(i + 1), 0, order[i]);
  EXPECT_EQ(zero->GetCount(), 3000);
  EXPECT_EQ(std::vector<const void*>(zero->GetHolders().begin(), zero->GetHolders().end()),
            holders);

  std::shuffle(order.begin(), order.end(), random);
  for (size_t i = 0; i < 2999; ++i) counter.Remove(0, order[i]);
  EXPECT_EQ(zero->GetCount(), 1);
  ASSERT_EQ(zero->GetHolders().Count(), 1);
  EXPECT_EQ(zero->GetHolders().Get(0), order.back());
  EXPECT_EQ(counter.GetEntryCount(), 2);  // the zero pair in both lists
}

// Many values in any order stay sorted, and pairs handed out keep their value and holders while
// others come and go.
TEST_F(CountClassTest, ManyValuesInAnyOrderStaySortedAndPairsStayValid) {
  std::vector<int32_t> values;
  for (int32_t v = 1; v <= 4000; ++v) values.push_back(v * 3);
  std::mt19937 random(5);
  std::shuffle(values.begin(), values.end(), random);
  for (int32_t v : values) counter.Add(v, &a);
  const TIntPair* kept = counter.Find(300);
  for (int32_t v : values) {
    if (v % 2 == 1) counter.Remove(v, &a);
  }
  for (int32_t v = 1; v <= 1000; ++v) counter.Add(v * 3 + 1, &b);
  // In order, behind the rest.
  for (int32_t v = 20001; v <= 21000; ++v) counter.Add(v, &b);
  // Held twice: multi-use.
  counter.Add(600, &c);
  EXPECT_EQ(counter.Find(300), kept);
  EXPECT_EQ(kept->GetValue(), 300);
  EXPECT_TRUE(kept->GetHolders().Contains(&a));

  std::vector<int32_t> expected;
  for (int32_t v = 1; v <= 4000; ++v) {
    if (v * 3 % 2 == 0 && v * 3 != 600) expected.push_back(v * 3);
  }
  for (int32_t v = 1; v <= 1000; ++v) expected.push_back(v * 3 + 1);
  for (int32_t v = 20001; v <= 21000; ++v) expected.push_back(v);
  std::sort(expected.begin(), expected.end());
  expected.push_back(0);
  expected.push_back(600);
  EXPECT_EQ(AllValues(), expected);
  EXPECT_EQ(MultiValues(), (std::vector<int32_t>{0, 600}));
  counter.Clear();
  EXPECT_EQ(AllValues(), std::vector<int32_t>{0});
  EXPECT_EQ(counter.Find(300), nullptr);
}

// Every pair of a counter (value, count, holders in order) and its multi-use count, to compare two
// counters that took the same holders in different ways.
std::pair<std::vector<std::tuple<int32_t, int32_t, std::vector<const void*>>>, int>
ContainerCounters(const TCountClass& K) {
  std::vector<std::tuple<int32_t, int32_t, std::vector<const void*>>> entries;
  for (int i = 0; i < K.GetEntryCount(); ++i) {
    const TIntPair* p = K.GetEntry(i);
    entries.emplace_back(p->GetValue(), p->GetCount(),
                         std::vector<const void*>(p->GetHolders().begin(), p->GetHolders().end()));
  }
  return {entries, K.GetMultiCount()};
}

// Leave must end exactly where moving to 0 and then removing from 0 ends, in every state of
// the zero pair.
TEST(CountClassLeave, EndsAsMovingToZeroAndRemoving) {
  int a = 0, b = 0, c = 0;
  struct Step {
    bool Add;  // else Remove
    int32_t Value;
    const void* Holder;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Prepare;
    int32_t Value;  // where &a leaves from
  };
  const std::vector<Case> cases = {
      {"zero pair empty", {{true, 7, &a}}, 7},
      {"zero pair held once", {{true, 7, &a}, {true, 0, &b}}, 7},
      {"zero pair held twice", {{true, 7, &a}, {true, 0, &b}, {true, 0, &c}}, 7},
      {"zero pair already single", {{true, 0, &b}, {false, 0, &b}, {true, 7, &a}}, 7},
      {"zero count below 0", {{false, 0, &b}, {true, 7, &a}}, 7},
      {"holder listed under 0 as well", {{true, 0, &a}, {true, 7, &a}}, 7},
      {"value held twice", {{true, 7, &a}, {true, 7, &b}}, 7},
      {"holder at 0", {{true, 0, &a}, {true, 0, &b}}, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.Name);
    TCountClass moved;
    TCountClass left;
    for (TCountClass* k : {&moved, &left}) {
      for (const Step& step : t.Prepare) {
        if (step.Add) {
          k->Add(step.Value, step.Holder);
        } else {
          k->Remove(step.Value, step.Holder);
        }
      }
    }
    moved.Move(t.Value, 0, &a);
    moved.Remove(0, &a);
    left.Leave(t.Value, &a);
    EXPECT_EQ(ContainerCounters(left), ContainerCounters(moved));
  }
}

// Entering many new holders at once leaves what entering each in turn leaves, whatever the
// counter held before: new values, values held once that become shared, the zero pair before
// and after it joins the single-use list, the same holder twice, negative values, and batches
// small and large beside the values already counted.
TEST(CountClassMany, EntersAsEachHolderInTurnWould) {
  std::vector<int> holders(4000);
  auto h = [&](int I) { return static_cast<const void*>(&holders[static_cast<size_t>(I)]); };
  using TNewHolder = TCountClass::TNewHolder;
  struct Case {
    const char* Name;
    std::vector<TNewHolder> Before;  // added one by one first
    std::vector<TNewHolder> Batch;
  };
  std::vector<Case> cases = {
      {"empty counter", {}, {{5, h(1)}, {3, h(2)}, {5, h(3)}, {0, h(4)}, {-7, h(5)}}},
      {"zero held twice first, then another value", {}, {{0, h(1)}, {0, h(2)}, {4, h(3)}}},
      {"another value first, then zero held twice", {}, {{4, h(3)}, {0, h(1)}, {0, h(2)}}},
      {"zero pair held once already", {{0, h(9)}}, {{0, h(1)}, {6, h(2)}}},
      {"zero pair already single", {{0, h(9)}, {2, h(8)}}, {{6, h(2)}}},
      {"values held once become shared", {{5, h(9)}, {6, h(8)}}, {{5, h(1)}, {7, h(2)}}},
      {"values already shared", {{5, h(9)}, {5, h(8)}}, {{5, h(1)}, {5, h(2)}}},
      {"same holder twice", {{5, h(1)}}, {{5, h(1)}, {8, h(2)}, {8, h(2)}}},
  };
  // A few new values among many counted ones (one by one), and many new ones among few (merged
  // into full blocks), both in no particular order.
  std::mt19937 random(7);
  for (int many : {0, 1}) {
    Case c{many ? "large batch" : "small batch", {}, {}};
    for (int i = 0; i < (many ? 200 : 3000); ++i) {
      c.Before.push_back({static_cast<int32_t>(random() % 5000), h(i)});
    }
    for (int i = 0; i < (many ? 3000 : 20); ++i) {
      c.Batch.push_back({static_cast<int32_t>(random() % 5000), h(1000 + i % 2900)});
    }
    cases.push_back(c);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCountClass inTurn;
    TCountClass atOnce;
    for (TCountClass* k : {&inTurn, &atOnce}) {
      for (const TNewHolder& b : c.Before) k->Add(b.Value, b.Holder);
    }
    for (const TNewHolder& b : c.Batch) inTurn.AddPassingZero(b.Value, b.Holder);
    atOnce.AddPassingZeroMany(c.Batch);
    EXPECT_EQ(ContainerCounters(atOnce), ContainerCounters(inTurn));
    // The lists still find every value.
    for (const TNewHolder& b : c.Batch) {
      const TIntPair* pair = atOnce.Find(b.Value);
      ASSERT_NE(pair, nullptr) << b.Value;
      EXPECT_TRUE(pair->GetHolders().Contains(b.Holder)) << b.Value;
    }
  }
}

// The holders (each an int, set while it leaves) go together, their values noted in room for
// Expected.
void LeaveTogether(TCountClass& Counter, const std::vector<TCountClass::TNewHolder>& Leaving,
                   size_t Expected) {
  auto flag = [](const void* Holder) { return static_cast<int*>(const_cast<void*>(Holder)); };
  TCountClass::TLeavingValues values = Counter.PrepareLeaving(Expected);
  for (const TCountClass::TNewHolder& l : Leaving) {
    values.Note(l.Value);
    *flag(l.Holder) = 1;
  }
  Counter.LeaveMany(values,
                    [](const void* Holder) { return *static_cast<const int*>(Holder) != 0; });
  for (const TCountClass::TNewHolder& l : Leaving) *flag(l.Holder) = 0;
}

// Many holders leaving at once leave what each leaving in turn leaves: values held once, shared
// values that stay shared, become single or go, the zero pair in each of its states (also when
// holders of 0 leave before or after the others), a holder listed under 0 as well, negative
// values, and large batches whose lists span many blocks. The lists work on afterwards.
TEST(CountClassMany, LeavesAsEachHolderInTurnWould) {
  std::vector<int> holders(8000);
  auto h = [&](int I) { return static_cast<const void*>(&holders[static_cast<size_t>(I)]); };
  using TNewHolder = TCountClass::TNewHolder;
  struct Step {
    bool Add;  // else Remove
    TNewHolder Holder;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Before;
    std::vector<TNewHolder> Leaving;
  };
  std::vector<Case> cases = {
      {"value held once", {{true, {5, h(1)}}, {true, {6, h(2)}}}, {{5, h(1)}}},
      {"shared value, one leaves", {{true, {5, h(1)}}, {true, {5, h(2)}}}, {{5, h(1)}}},
      {"shared value, both leave", {{true, {5, h(1)}}, {true, {5, h(2)}}}, {{5, h(2)}, {5, h(1)}}},
      {"value held three times, one leaves",
       {{true, {5, h(1)}}, {true, {5, h(2)}}, {true, {5, h(3)}}},
       {{5, h(2)}}},
      {"zero pair held once", {{true, {0, h(1)}}, {true, {7, h(2)}}}, {{7, h(2)}}},
      {"zero pair held twice",
       {{true, {0, h(1)}}, {true, {0, h(2)}}, {true, {7, h(3)}}},
       {{7, h(3)}}},
      {"holders of 0 first",
       {{true, {0, h(1)}}, {true, {0, h(2)}}, {true, {0, h(4)}}, {true, {7, h(3)}}},
       {{0, h(1)}, {0, h(2)}, {7, h(3)}}},
      {"holders of 0 last",
       {{true, {0, h(1)}}, {true, {0, h(2)}}, {true, {0, h(4)}}, {true, {7, h(3)}}},
       {{7, h(3)}, {0, h(1)}, {0, h(2)}}},
      {"zero pair already single",
       {{true, {0, h(9)}}, {false, {0, h(9)}}, {true, {7, h(1)}}},
       {{7, h(1)}}},
      {"zero count below 0", {{false, {0, h(9)}}, {true, {7, h(1)}}}, {{7, h(1)}}},
      {"the zero pair alone, single",
       {{true, {0, h(1)}}, {true, {0, h(2)}}, {false, {0, h(2)}}},
       {{0, h(1)}}},
      {"holder listed under 0 as well", {{true, {0, h(1)}}, {true, {7, h(1)}}}, {{7, h(1)}}},
      // One leaving value: values are hashed into 64 bits, where 178 falls with 0.
      {"holder leaving under 0 also listed under a value hashed like 0",
       {{true, {0, h(1)}}, {true, {178, h(1)}}, {true, {5, h(2)}}},
       {{0, h(1)}}},
      {"holders of 0 alone, the zero pair turns single",
       {{true, {0, h(1)}},
        {true, {0, h(2)}},
        {true, {0, h(4)}},
        {true, {7, h(3)}},
        {true, {8, h(5)}},
        {true, {8, h(6)}}},
       {{0, h(1)}, {0, h(2)}}},
      {"every holder of 0",
       {{true, {0, h(1)}}, {true, {0, h(2)}}, {true, {7, h(3)}}},
       {{0, h(2)}, {0, h(1)}}},
      {"negative values",
       {{true, {-3, h(1)}}, {true, {-3, h(2)}}, {true, {-9, h(3)}}, {true, {4, h(4)}}},
       {{-3, h(1)}, {-9, h(3)}}},
  };
  // A full block of the single-use list, into whose range shared values turn single, while a
  // sixth of its values go: the values that join cannot wait for the room the others leave.
  Case full{"full block", {}, {}};
  for (int i = 0; i < 256; ++i) {
    full.Before.push_back({true, {2 * i, h(100 + i)}});
    if (i % 6 == 0) full.Leaving.push_back({2 * i, h(100 + i)});
  }
  for (int v : {101, 301}) {
    full.Before.push_back({true, {v, h(v)}});
    full.Before.push_back({true, {v, h(v + 1)}});
    full.Leaving.push_back({v, h(v)});
  }
  cases.push_back(full);
  // Many values, many of them shared, and one value held by thousands: half of them leave.
  std::mt19937 random(11);
  Case large{"large", {}, {}};
  for (int i = 0; i < 6000; ++i) {
    const auto value = static_cast<int32_t>(i < 2000 ? 77 : random() % 3000);
    large.Before.push_back({true, {value, h(i)}});
    if (random() % 2 == 0) large.Leaving.push_back({value, h(i)});
  }
  cases.push_back(large);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCountClass inTurn;
    TCountClass atOnce;
    for (TCountClass* k : {&inTurn, &atOnce}) {
      for (const Step& step : c.Before) {
        if (step.Add) {
          k->Add(step.Holder.Value, step.Holder.Holder);
        } else {
          k->Remove(step.Holder.Value, step.Holder.Holder);
        }
      }
    }
    for (const TNewHolder& l : c.Leaving) inTurn.Leave(l.Value, l.Holder);
    LeaveTogether(atOnce, c.Leaving, c.Leaving.size());
    EXPECT_EQ(ContainerCounters(atOnce), ContainerCounters(inTurn));
    // The lists take and find values as before.
    for (TCountClass* k : {&inTurn, &atOnce}) {
      for (const TNewHolder& l : c.Leaving) k->Add(l.Value + 1, l.Holder);
    }
    EXPECT_EQ(ContainerCounters(atOnce), ContainerCounters(inTurn));
    for (const TNewHolder& l : c.Leaving) {
      const TIntPair* pair = atOnce.Find(l.Value + 1);
      ASSERT_NE(pair, nullptr) << l.Value;
      EXPECT_TRUE(pair->GetHolders().Contains(l.Holder)) << l.Value;
    }
  }
}

// Holders whose values are noted and whom the caller tells apart leave as each in turn would,
// with the values' bitmap a bit a value or a bit a hash: the ends of the value range, shared
// values, the zero pair, and a guess of their number far off either way.
TEST(CountClassMany, NotedHoldersLeaveAsEachHolderInTurnWould) {
  std::vector<int> holders(8000, 0);
  auto h = [&](int I) { return static_cast<const void*>(&holders[static_cast<size_t>(I)]); };
  using TNewHolder = TCountClass::TNewHolder;
  struct Case {
    const char* Name;
    std::vector<TNewHolder> Before;
    std::vector<TNewHolder> Leaving;
  };
  // clang-format off
  std::vector<Case> cases = {
      {"ends of the range",
       {{INT32_MIN, h(1)}, {INT32_MAX, h(2)}, {INT32_MAX, h(3)}, {0, h(4)}, {-1, h(5)}},
       {{INT32_MIN, h(1)}, {INT32_MAX, h(3)}, {0, h(4)}}},
      {"shared and single values near 0",
       {{0, h(1)}, {0, h(2)}, {3, h(3)}, {3, h(4)}, {-2, h(5)}, {9, h(6)}, {4, h(7)}},
       {{3, h(4)}, {0, h(1)}, {9, h(6)}, {-2, h(5)}}},
      {"a shared value goes, a single one stays", {{7, h(1)}, {7, h(2)}, {8, h(3)}},
       {{7, h(2)}, {7, h(1)}}},
  };
  // clang-format on
  // Values held once and shared, within a few thousand and across the whole range.
  std::mt19937 random(5);
  for (bool wide : {false, true}) {
    Case c{wide ? "many, whole range" : "many, narrow range", {}, {}};
    for (int i = 0; i < 6000; ++i) {
      auto value = static_cast<uint32_t>(wide ? random() : random() % 4000);
      if (i % 7 == 0) value = static_cast<uint32_t>(i % 50);
      c.Before.push_back({static_cast<int32_t>(value), h(i)});
      const TNewHolder& b = c.Before.back();
      if (random() % 2 == 0) c.Leaving.push_back(b);
    }
    cases.push_back(c);
  }

  for (const Case& c : cases) {
    for (size_t expected : {size_t{1}, c.Leaving.size(), size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.Name) + ", expected " + std::to_string(expected));
      TCountClass inTurn;
      TCountClass noted;
      for (TCountClass* k : {&inTurn, &noted}) {
        for (const TNewHolder& b : c.Before) k->Add(b.Value, b.Holder);
      }
      for (const TNewHolder& l : c.Leaving) inTurn.Leave(l.Value, l.Holder);
      LeaveTogether(noted, c.Leaving, expected);
      EXPECT_EQ(ContainerCounters(noted), ContainerCounters(inTurn));
      // Freed pairs are made again, and the lists find them.
      for (TCountClass* k : {&inTurn, &noted}) {
        for (const TNewHolder& l : c.Leaving) k->Add(l.Value ^ 1, l.Holder);
      }
      EXPECT_EQ(ContainerCounters(noted), ContainerCounters(inTurn));
    }
  }
}

}  // namespace
}  // namespace qor
