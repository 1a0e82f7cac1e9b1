/*
 * Pins down how TIntegerRange keeps a sorted set of integers as merged intervals and reads and
 * writes it as text. Text enters through the constructor or SetText, is fitted to the limits and
 * comes back in one canonical form, so most tests run an operation and then compare GetText. The
 * ends of the 32-bit type get a test of their own. A subclass records the change hook,
 * TIntegerRangeList holds one range per line, and WhyRangeTextRefused names what the lenient
 * reader would lose.
 */
#include "foundation/integer_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor {
namespace {

// A part that cannot be read is dropped without an error. An unreadable or absent start still
// counts as the lower limit, so "x..4" gives 0..4, while an unreadable end drops the part, so
// "4..x" gives nothing. A leading space is accepted, a trailing one is not.
TEST(IntegerRangeSetText, ReadsLenientlyAndWritesCanonicalText) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Three or more neighbours are written A..B and two as a pair, hence "1..2" comes back as "1,2".
  // A single number outside the default limits 0..2147483646 is dropped, but an interval is cut to
  // them. The word all counts only as the whole text, so "all,3" leaves just 3.
  const Case cases[] = {
      {"5,1..3,4", "1..5"},
      {"1,2", "1,2"},
      {"1..2", "1,2"},
      {"3,3,3", "3"},
      {"3..5,7", "3..5,7"},
      {"1..3,4..6", "1..6"},  // touching intervals merge
      {"1..3,5..7", "1..3,5..7"},
      {"10..20,12..15,1", "1,10..20"},
      {"x,7", "7"},
      {"-1,2", "2"},
      {"", ""},
      {",,", ""},
      {"..5", "0..5"},
      {"x..4", "0..4"},
      {"5..", ""},
      {"4..x", ""},
      {"7..3", ""},
      {"1..2..3", ""},
      {"..", ""},
      {"-5..3", "0..3"},
      {" 4, 6", "4,6"},
      {"4 ", ""},
      {"2147483646", "2147483646"},
      {"2147483647", ""},
      {"2147483640..2147483647", "2147483640..2147483646"},
      {"ALL", "0..2147483646"},
      {"aLl", "0..2147483646"},
      {"all,3", "3"},
  };
  for (const auto& c : cases) {
    TIntegerRange range(c.text);
    EXPECT_EQ(range.GetText(), c.expected) << c.text;
    EXPECT_EQ(range.IsEmpty(), std::string(c.expected).empty()) << c.text;
    // Canonical text must read back to itself, because operations such as AddValue rebuild a range
    // from its own text.
    EXPECT_EQ(TIntegerRange(range.GetText()).GetText(), range.GetText()) << c.text;
  }
}

TEST(IntegerRangeSetText, AllIsOneIntervalOverTheLimits) {
  TIntegerRange range("ALL");
  EXPECT_TRUE(range.IsAll());
  EXPECT_EQ(range.GetStarts(), std::vector<int32_t>{0});
  EXPECT_EQ(range.GetEnds(), std::vector<int32_t>{2147483646});
  // Zero is a member too, so the count is one more than the highest value: 2147483646 + 1.
  EXPECT_EQ(range.GetCount(), 2147483647);
  EXPECT_FALSE(TIntegerRange("1..2147483646").IsAll());
  EXPECT_TRUE(TIntegerRange("0..2147483646").IsAll());
}

TEST(IntegerRangeSetText, EmptyRangeHasNoMembers) {
  TIntegerRange range("");
  EXPECT_TRUE(range.IsEmpty());
  EXPECT_FALSE(range.IsAll());
  EXPECT_EQ(range.GetCount(), 0);
  // An index without a member answers -1. The bounds of an empty range run backwards, 0 to -1,
  // which Invert treats as no span given.
  EXPECT_EQ(range.GetValue(0), -1);
  EXPECT_EQ(range.GetLowest(), 0);
  EXPECT_EQ(range.GetHighest(), -1);
  EXPECT_FALSE(range.Contains(0));
  EXPECT_FALSE(range.Contains(-1));
  EXPECT_TRUE(range.GetParts().empty());
}

// The parts come from the canonical text and not from the text that was read, so they are sorted,
// and 1..2 yields two parts where 3..5 stays one.
TEST(IntegerRangeSetText, PartsSplitTheTextAtEveryComma) {
  EXPECT_EQ(TIntegerRange("7,3..5").GetParts(), (std::vector<std::string>{"3..5", "7"}));
  EXPECT_EQ(TIntegerRange("1..2").GetParts(), (std::vector<std::string>{"1", "2"}));
}

// Limits act when text is read or members are rebuilt; SetLimits alone leaves 0..100 standing. The
// word all means the limits in force at that moment, here 1..64.
TEST(IntegerRangeLimits, ClampTextButNotMembersAlreadyHeld) {
  TIntegerRange range;
  range.SetLimits(1, 64);
  range.SetText("0..100");
  EXPECT_EQ(range.GetText(), "1..64");
  EXPECT_TRUE(range.IsAll());
  range.SetText("all");
  EXPECT_EQ(range.GetText(), "1..64");

  TIntegerRange held("0..100");
  held.SetLimits(1, 64);
  EXPECT_EQ(held.GetText(), "0..100");
  held.AddValue(3);  // re-reads the text
  EXPECT_EQ(held.GetText(), "1..64");
}

TEST(IntegerRangeLimits, FullThirtyTwoBitSpanDoesNotOverflow) {
  TIntegerRange range;
  range.SetLimits(INT_MIN, INT_MAX);
  range.SetAll();
  EXPECT_EQ(range.GetText(), "-2147483648..2147483647");
  EXPECT_TRUE(range.IsAll());
  // The span holds 2^32 members, one more than the largest unsigned 32-bit number, so counts and
  // indexes have to be 64-bit. The last index is 2^32 - 1.
  EXPECT_EQ(range.GetCount(), int64_t{1} << 32);
  EXPECT_EQ(range.GetValue((int64_t{1} << 32) - 1), INT_MAX);
  EXPECT_TRUE(range.Contains(INT_MIN));
  EXPECT_TRUE(range.Contains(INT_MAX));

  range.RemoveValue(INT_MAX);
  range.RemoveValue(INT_MIN);
  EXPECT_EQ(range.GetText(), "-2147483647..2147483646");
  // The complement is just the two extreme values, so working out the edges next to a member must
  // not step past INT_MIN or INT_MAX. Inverting again over the same span restores the members.
  range.Invert(INT_MIN, INT_MAX);
  EXPECT_EQ(range.GetText(), "-2147483648,2147483647");
  range.Invert(INT_MIN, INT_MAX);
  EXPECT_EQ(range.GetText(), "-2147483647..2147483646");

  range.SetText("-2147483648..-2147483647,2147483646..2147483647");
  range.SubtractText("2147483646");
  EXPECT_EQ(range.GetText(), "-2147483648,-2147483647,2147483647");
  range.Truncate(1);
  EXPECT_EQ(range.GetText(), "-2147483648");
}

TEST(IntegerRangeMembers, CountValueAndContainsAgree) {
  const TIntegerRange range("20..21,1..3,10");
  EXPECT_EQ(range.GetCount(), 6);
  EXPECT_EQ(range.GetLowest(), 1);
  EXPECT_EQ(range.GetHighest(), 21);
  const int32_t members[] = {1, 2, 3, 10, 20, 21};
  // Indexes run over the sorted members across the intervals, whatever order the text had: 1..3
  // takes 0 to 2, 10 takes 3, and 20..21 takes 4 and 5.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(range.GetValue(i), members[i]) << i;
  EXPECT_EQ(range.GetValue(6), -1);
  EXPECT_EQ(range.GetValue(-1), -1);
  // Runs past both ends and through the gaps, so each interval edge is tried from both sides.
  for (int32_t v = -2; v <= 23; ++v) {
    bool member = std::find(std::begin(members), std::end(members), v) != std::end(members);
    EXPECT_EQ(range.Contains(v), member) << v;
  }
}

TEST(IntegerRangeAdd, AddsTextValuesAndRanges) {
  TIntegerRange range("1..3");
  range.AddValue(4);
  EXPECT_EQ(range.GetText(), "1..4");
  range.AddText("x,9");
  EXPECT_EQ(range.GetText(), "1..4,9");
  range.AddRange(nullptr);
  EXPECT_EQ(range.GetText(), "1..4,9");
  // Source and target are the same object here, so the members must survive being read while the
  // range is rebuilt.
  range.AddRange(&range);
  EXPECT_EQ(range.GetText(), "1..4,9");
  const TIntegerRange other("6,7");
  range.AddRange(&other);
  EXPECT_EQ(range.GetText(), "1..4,6,7,9");
  // Joining the old and the new text would not do here: all is recognised only as the whole text,
  // so "1..4,6,7,9,All" would lose the word.
  range.AddText("All");
  EXPECT_TRUE(range.IsAll());

  TIntegerRange empty;
  empty.AddValue(5);
  EXPECT_EQ(empty.GetText(), "5");
}

TEST(IntegerRangeRemoveValue, ShrinksSplitsOrDropsTheHoldingInterval) {
  struct Case {
    const char* text;
    int32_t value;
    const char* expected;
  };
  const Case cases[] = {
      {"1..3,5", 2, "1,3,5"}, {"1..3,5", 1, "2,3,5"},  {"1..3,5", 3, "1,2,5"},
      {"1..3,5", 5, "1..3"},  {"1..3,5", 4, "1..3,5"}, {"1..10", 5, "1..4,6..10"},
      {"7", 7, ""},
  };
  for (const auto& c : cases) {
    TIntegerRange range(c.text);
    range.RemoveValue(c.value);
    EXPECT_EQ(range.GetText(), c.expected) << c.text << " - " << c.value;
    EXPECT_FALSE(range.Contains(c.value));
    // The bounds must follow the removal: 1..3,5 without 5 has 3 as its highest, and 7 without 7
    // falls back to the empty range's 0 and -1.
    EXPECT_EQ(TIntegerRange(c.expected).GetLowest(), range.GetLowest()) << c.text;
    EXPECT_EQ(TIntegerRange(c.expected).GetHighest(), range.GetHighest()) << c.text;
  }
  TIntegerRange range("1..3,5");
  range.RemoveValue(2);
  // The separator is a plus sign, not a comma.
  EXPECT_EQ(range.GetCSVText(), "1+3+5");
}

TEST(IntegerRangeTruncate, KeepsTheFirstMembers) {
  struct Case {
    int64_t n;
    const char* expected;
  };
  // The range has 3 + 1 + 2 members. Keeping 5 takes the first two intervals whole and one member
  // of 20..21; a count above 6 keeps everything, and zero or less leaves nothing.
  const Case cases[] = {
      {4, "1..3,10"},         {5, "1..3,10,20"}, {2, "1,2"}, {6, "1..3,10,20,21"},
      {100, "1..3,10,20,21"}, {0, ""},           {-1, ""},
  };
  for (const auto& c : cases) {
    TIntegerRange range("1..3,10,20..21");
    range.Truncate(c.n);
    EXPECT_EQ(range.GetText(), c.expected) << c.n;
  }
  TIntegerRange all("all");
  all.Truncate(3);
  EXPECT_EQ(all.GetText(), "0..2");
}

// The span is first widened to the members, and the gaps in it become the new members: 2..4 over
// 7..7 has the span 2..7 and gives 5..7. If b is below a, the members' own span serves, or the
// whole limits when there are no members. The limits clamp the result, so an empty range over
// -5..2 gives 0..2.
TEST(IntegerRangeInvert, ComplementsWithinTheSpanWidenedToTheMembers) {
  struct Case {
    const char* text;
    int32_t a;
    int32_t b;
    const char* expected;
  };
  const Case cases[] = {
      {"2..4", 0, 9, "0,1,5..9"},  {"5", 0, 9, "0..4,6..9"}, {"0..9", 0, 9, ""},
      {"2..4,7", 9, 0, "5,6"},  // b < a: the members' own span
      {"2..4", 3, 3, ""},       // the span widens to hold every member
      {"2..4", 7, 7, "5..7"},      {"2..4", 3, 6, "5,6"},    {"", 3, 5, "3..5"},
      {"", 5, 3, "0..2147483646"}, {"", -5, 2, "0..2"},      {"all", 0, 9, ""},
  };
  for (const auto& c : cases) {
    TIntegerRange range(c.text);
    range.Invert(c.a, c.b);
    EXPECT_EQ(range.GetText(), c.expected) << c.text << " over " << c.a << ".." << c.b;
  }
  TIntegerRange limited;
  limited.SetLimits(1, 64);
  limited.Invert(0, 100);
  EXPECT_EQ(limited.GetText(), "1..64");
}

// Subtraction as the invert, add, invert round it is defined by.
std::string SubtractByInverting(TIntegerRange range, const TIntegerRange& other) {
  // The span must cover both ranges and be the same in both inversions. For 1..10 less 4..6 it is
  // 1..10: the first inversion leaves nothing, adding gives 4..6, and the second gives 1..3,7..10.
  // If both are empty, a is 0 and b is -1, so the first inversion fills the limits and the second
  // empties them again.
  int32_t a = std::min(range.GetLowest(), other.GetLowest());
  int32_t b = std::max(range.GetHighest(), other.GetHighest());
  range.Invert(a, b);
  range.AddRange(&other);
  range.Invert(a, b);
  return range.GetText();
}

TEST(IntegerRangeSubtract, RemovesTheOtherMembersAsInvertingWould) {
  struct Case {
    const char* text;
    const char* other;
    const char* expected;
  };
  const Case cases[] = {
      {"1..10", "4..6", "1..3,7..10"},
      {"1..10", "", "1..10"},
      {"", "1..3", ""},
      {"", "", ""},
      {"1..10", "0..20", ""},
      {"1..10", "1", "2..10"},
      {"1..3,7..9", "3..7", "1,2,8,9"},
      {"1..3,7..9,12", "2,8,12..20", "1,3,7,9"},
      {"5..9", "1,2", "5..9"},
      {"all", "5", "0..4,6..2147483646"},
      {"all", "0,2147483646", "1..2147483645"},
      {"1..10", "all", ""},
  };
  // Each case goes three ways, by range, by the inverting round and by text, which must agree.
  for (const auto& c : cases) {
    TIntegerRange range(c.text);
    const TIntegerRange other(c.other);
    range.SubtractRange(&other);
    EXPECT_EQ(range.GetText(), c.expected) << c.text << " - " << c.other;
    EXPECT_EQ(SubtractByInverting(TIntegerRange(c.text), other), c.expected)
        << c.text << " - " << c.other;
    TIntegerRange byText(c.text);
    byText.SubtractText(c.other);
    EXPECT_EQ(byText.GetText(), c.expected) << c.text << " - " << c.other;
  }
}

TEST(IntegerRangeSubtract, ReclampsMembersHeldBeyondNewLimits) {
  TIntegerRange range("0..100");
  range.SetLimits(1, 64);
  const TIntegerRange other("50..60");
  // Worked out first on a copy, because SubtractRange changes the range in place.
  const std::string expected = SubtractByInverting(range, other);
  range.SubtractRange(&other);
  EXPECT_EQ(range.GetText(), "1..49,61..64");
  EXPECT_EQ(range.GetText(), expected);
}

TEST(IntegerRangeSubtract, MissingRangeChangesNothing) {
  TIntegerRange range("1..3");
  range.SubtractRange(nullptr);
  EXPECT_EQ(range.GetText(), "1..3");
}

class RecordingRange : public TIntegerRange {
 public:
  using TIntegerRange::TIntegerRange;
  std::vector<std::pair<std::string, std::string>> calls;  // old text, text when called

 protected:
  void Changed(const std::string& oldText) override { calls.emplace_back(oldText, GetText()); }
};

TEST(IntegerRangeChanged, ReportsTheOldTextAfterEveryRebuild) {
  // Starts empty and is filled by SetText, since a virtual call made while the base class is being
  // constructed would not reach the recording override.
  RecordingRange range;
  range.SetText("1..3");
  range.RemoveValue(2);
  range.AddText("all");
  range.Invert(0, 9);
  range.Truncate(5);
  using Call = std::pair<std::string, std::string>;
  // The hook reports a rebuild, not a difference: Invert over 0..9 is widened to the whole range
  // and leaves nothing, and Truncate then still reports empty to empty.
  EXPECT_EQ(range.calls, (std::vector<Call>{{"", "1..3"},
                                            {"1..3", "1,3"},
                                            {"1,3", "0..2147483646"},
                                            {"0..2147483646", ""},
                                            {"", ""}}));
}

TEST(IntegerRangeList, HoldsOneRangePerLine) {
  // The blank middle line is an empty range with its own index, and the final line break starts no
  // fourth one. Writing ends each line with CR LF, whichever break was read.
  TIntegerRangeList list("1..3\r\n\r\n5,7\n");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetText(), "1..3\r\n\r\n5,7\r\n");
  EXPECT_EQ(list.CountNonEmpty(), 2);
  EXPECT_EQ(list.IndexOfValue(7), 2);
  EXPECT_EQ(list.FindRange(2), list.GetRange(0));
  EXPECT_EQ(list.FindRange(4), nullptr);
  EXPECT_EQ(list.IndexOfValue(4), -1);
  EXPECT_EQ(list.GetRange(3), nullptr);
  EXPECT_EQ(list.GetRange(-1), nullptr);

  EXPECT_EQ(list.AddText("9"), 3);
  EXPECT_EQ(list.Add(std::make_unique<TIntegerRange>()), 4);
  // A null pointer takes an index as well. RemoveEmpty then drops entries 1, 4 and 5, which moves
  // 9 from index 3 to 2, so indexes obtained earlier no longer hold.
  EXPECT_EQ(list.Add(nullptr), 5);
  list.RemoveEmpty();
  EXPECT_EQ(list.GetText(), "1..3\r\n5,7\r\n9\r\n");
  EXPECT_EQ(list.IndexOfValue(9), 2);

  // The working range is kept apart from the lines: it is not searched, and neither SetText nor
  // ClearRanges resets it.
  list.WorkingRange().SetText("4");
  EXPECT_EQ(list.IndexOfValue(4), -1);
  list.SetText("2");
  EXPECT_EQ(list.GetText(), "2\r\n");
  list.ClearRanges();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetText(), "");
  EXPECT_EQ(list.WorkingRange().GetText(), "4");
}

// What a lenient read would drop or clamp is named; what it reads whole is not.
TEST(IntegerRangeText, WhatALenientReadWouldLoseIsNamed) {
  struct Case {
    const char* Text;
    const char* Why;
  };
  // clang-format off
  const Case cases[] = {
      {"",         ""},
      {"None",     ""},
      {"aLL",      ""},
      {" 1, 3..5", ""},
      {"256",      ""},
      {"abc",      "holds \"abc\", which is no number or range A..B"},
      {"1,,2",     "holds \"\", which is no number or range A..B"},
      {"5..3",     "holds \"5..3\", which is no number or range A..B"},
      {"5..",      "holds \"5..\", which is no number or range A..B"},
      {"0",        "holds a number outside 1..256"},
      {"3..300",   "holds a number outside 1..256"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(WhyRangeTextRefused(c.Text, 1, 256), c.Why) << c.Text;
}

}  // namespace
}  // namespace qor
