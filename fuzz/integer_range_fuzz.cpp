// Feeds arbitrary text to integer ranges and checks that every operation leaves sorted, disjoint,
// non-touching intervals within the limits, a text that reads back the same, and the set
// algebra that the operations promise.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/integer_range.h"
#include "foundation/text_utils.h"

namespace {

using qor::TIntegerRange;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The limits go in before the text, so that the text is read under them.
TIntegerRange Make(int32_t low, int32_t high, std::string_view text) {
  TIntegerRange range;
  range.SetLimits(low, high);
  range.SetText(text);
  return range;
}

// A negative member written alone ("-3") does not read back, so text round trips hold only
// for sets without one.
bool NonNegative(const TIntegerRange& range) {
  return range.IsEmpty() || range.GetLowest() >= 0;
}

// Checks the stored intervals first, then holds every getter against them, so it can follow any
// operation on a range.
void CheckShape(const TIntegerRange& range) {
  const auto& starts = range.GetStarts();
  const auto& ends = range.GetEnds();
  Check(starts.size() == ends.size());
  int64_t count = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    Check(starts[i] <= ends[i]);
    Check(starts[i] >= range.GetLowerLimit() && ends[i] <= range.GetUpperLimit());
    // Touching intervals must have been merged: 1-3 and 4-6 fail, since 4 is not above 3 + 1. The
    // sum is 64-bit because an end may be INT_MAX.
    if (i > 0) Check(int64_t{starts[i]} > int64_t{ends[i - 1]} + 1);
    count += int64_t{ends[i]} - starts[i] + 1;
  }
  Check(count == range.GetCount());
  Check(range.IsEmpty() == starts.empty());
  if (starts.empty()) {
    Check(range.GetLowest() == 0 && range.GetHighest() == -1);
  } else {
    Check(range.GetLowest() == starts.front() && range.GetHighest() == ends.back());
    Check(range.GetValue(0) == starts.front());
    Check(range.GetValue(count - 1) == ends.back());
    Check(range.Contains(range.GetValue(count / 2)));
  }
  // One index past the last member answers -1, which a range with negative members can also hold
  // as a value.
  Check(range.GetValue(count) == -1);
  Check(qor::Join(range.GetParts(), ",") == range.GetText());
  if (NonNegative(range)) {
    TIntegerRange again = Make(range.GetLowerLimit(), range.GetUpperLimit(), range.GetText());
    Check(again.GetText() == range.GetText());
  }
}

// Comparing texts is enough because the intervals are sorted and merged, so a set has one
// spelling. The limits are not compared.
bool SameSet(const TIntegerRange& a, const TIntegerRange& b) {
  return a.GetText() == b.GetText();
}

// Subtraction as the invert, add, invert round it is defined by.
std::string SubtractByInverting(TIntegerRange range, const TIntegerRange& other) {
  // The window a to b spans both sets. For 1-3,6-8 less 2-3 it is 1 to 8: inverting gives 4-5,
  // adding gives 2-5, and inverting again leaves 1,6-8.
  int32_t a = std::min(range.GetLowest(), other.GetLowest());
  int32_t b = std::max(range.GetHighest(), other.GetHighest());
  range.Invert(a, b);
  range.AddRange(&other);
  range.Invert(a, b);
  return range.GetText();
}

void CheckSubtraction(const TIntegerRange& a, const TIntegerRange& b) {
  TIntegerRange d = a;
  d.SubtractRange(&b);
  CheckShape(d);
  TIntegerRange rest = d;
  rest.SubtractRange(&a);
  Check(rest.IsEmpty());  // d is within a
  rest = d;
  rest.SubtractRange(&b);
  Check(SameSet(rest, d));  // d shares nothing with b
  if (NonNegative(a) && NonNegative(b)) {
    TIntegerRange both = a;
    both.AddRange(&b);
    CheckShape(both);
    // The union less b is what a alone holds: for 1-5 and 4-8 that is 8 - 5 = 3, the count of 1-3.
    Check(d.GetCount() == both.GetCount() - b.GetCount());
    Check(SubtractByInverting(a, b) == d.GetText());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The length picks the limits, so that every seed stays plain text.
  static constexpr int32_t kLimits[][2] = {
      {0, 0x7FFFFFFE}, {1, 64}, {0, INT_MAX}, {INT_MIN, INT_MAX}};
  // An input of 5 bytes, for example, takes row 1 and so the limits 1 to 64.
  const int32_t low = kLimits[size % 4][0];
  const int32_t high = kLimits[size % 4][1];
  const TIntegerRange range = Make(low, high, text);
  CheckShape(range);
  const int64_t count = range.GetCount();

  TIntegerRange copy = range;
  copy.SetText(copy.GetText());
  CheckShape(copy);
  if (NonNegative(range)) {
    Check(SameSet(copy, range));
    copy = range;
    // Adding the text a range was made from must change nothing, as its members are already there.
    copy.AddText(text);
    Check(SameSet(copy, range));
  }

  // The complement within the limits shares nothing, fills the limits, and inverts back.
  copy = range;
  copy.Invert(low, high);
  CheckShape(copy);
  // Widened before subtracting: INT_MIN to INT_MAX holds 4294967296 values, more than 32 bits can
  // count.
  Check(copy.GetCount() + count == int64_t{high} - low + 1);
  TIntegerRange rest = range;
  rest.SubtractRange(&copy);
  Check(SameSet(rest, range));
  copy.Invert(low, high);
  Check(SameSet(copy, range));

  if (count > 0) {
    // The index depends only on the input's length, so a run repeats exactly. For 10 bytes and 7
    // members it is 79190 % 7 = 6, the last one. The guard above keeps the divisor from being
    // zero.
    int32_t member =
        range.GetValue(static_cast<int64_t>(size * 7919 % static_cast<uint64_t>(count)));
    copy = range;
    copy.RemoveValue(member);
    CheckShape(copy);
    Check(!copy.Contains(member));
    Check(copy.GetCount() == count - 1);
  }
  // Without this guard the + 1 below would overflow. An empty range has the highest value -1, so
  // there 0 is removed from nothing.
  if (range.GetHighest() < INT_MAX) {
    copy = range;
    copy.RemoveValue(range.GetHighest() + 1);
    Check(SameSet(copy, range));
  }

  // Covers -1 to 5, half the members and one more than there are. Truncate counts members, not
  // intervals, and a negative count must leave the range empty.
  for (int64_t n : {static_cast<int64_t>(size % 7) - 1, count / 2, count + 1}) {
    copy = range;
    copy.Truncate(n);
    CheckShape(copy);
    int64_t kept = std::clamp<int64_t>(n, 0, count);
    Check(copy.GetCount() == kept);
    if (kept > 0) Check(copy.GetHighest() == range.GetValue(kept - 1));
    rest = copy;
    rest.SubtractRange(&range);
    Check(rest.IsEmpty());
  }

  if (low >= 0 && high <= TIntegerRange::kDefaultUpperLimit) {
    copy = range;
    copy.SubtractText(text);
    Check(copy.IsEmpty());
  }

  // The cut falls at the middle byte, even inside a number: "1234" gives 12 and 34. The halves are
  // sets of their own and are not compared with the whole.
  const TIntegerRange first = Make(low, high, text.substr(0, size / 2));
  const TIntegerRange second = Make(low, high, text.substr(size / 2));
  CheckShape(first);
  CheckShape(second);
  CheckSubtraction(first, second);
  CheckSubtraction(second, first);
  // With both sides the same, the result must lie within the range yet share nothing with it, so
  // only an empty one passes.
  CheckSubtraction(range, range);

  qor::TIntegerRangeList list(text);
  Check(qor::TIntegerRangeList(list.GetText()).GetText() == list.GetText());
  list.RemoveEmpty();
  Check(list.CountNonEmpty() == list.Count());
  return 0;
}
