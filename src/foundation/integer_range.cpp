/*
 * Keeps a set of integers as parallel arrays of interval starts and ends, together with the text
 * that spells them. Typed text is split into 64-bit spans, Normalize clips and joins them, and
 * Store fills the arrays before UpdateText rewrites the text and reports the change. Additions
 * append to the text and re-read it, while removals, truncation and inversion work on the
 * intervals directly; both ways end in Store. The list class owns one range per line of text, and
 * a free function at the end tells which typed item a reading would drop or clamp.
 */
#include "foundation/integer_range.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "foundation/text_utils.h"

namespace qor {

// Clipping comes first: it turns a span wholly outside the limits into an inverted one, and the
// same test then drops it along with spans typed backwards.
std::vector<TIntegerRange::Span> TIntegerRange::Normalize(std::vector<Span> Spans, int64_t Low,
                                                          int64_t High) {
  std::vector<Span> kept;
  kept.reserve(Spans.size());
  for (Span s : Spans) {
    s.Start = std::max(s.Start, Low);
    s.End = std::min(s.End, High);
    if (s.Start <= s.End) kept.push_back(s);
  }
  std::sort(kept.begin(), kept.end(),
            [](const Span& a, const Span& b) { return a.Start < b.Start; });
  std::vector<Span> merged;
  for (const Span& s : kept) {
    // Spans arrive sorted by start, so only the last merged one can meet the next. The + 1 joins
    // neighbours: 1..3 and 4..6 become 1..6, while 1..3 and 5..6 stay apart.
    if (!merged.empty() && s.Start <= merged.back().End + 1) {
      // The maximum matters for a span lying inside the previous one: 2..4 after 1..10 must not
      // shorten it.
      merged.back().End = std::max(merged.back().End, s.End);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

TIntegerRange::TIntegerRange(std::string_view Text) {
  SetRangeText(Text);
}

void TIntegerRange::SetLimits(int32_t Low, int32_t High) {
  FLowerLimit = Low;
  FUpperLimit = High;
}

void TIntegerRange::SetRangeText(std::string_view Text) {
  if (SameText(Text, "all")) {
    SetAll();
    return;
  }
  std::vector<Span> spans;
  if (Text.find_first_of(",.\r\n") == std::string_view::npos) {
    // One item and no interval ("", "None", "7"): the loop below would give the same. This runs
    // several times for every object of a configuration, so it skips the splitting.
    std::optional<int32_t> value = Text.empty() ? std::nullopt : TryStrToInt(Text);
    if (value && *value >= 0) spans.push_back({*value, *value});
    Store(Normalize(std::move(spans), FLowerLimit, FUpperLimit));
    return;
  }
  // Commas become line breaks, so one split handles lists typed on one line and on several.
  for (const std::string& item : SplitLines(ReplaceAll(Text, ",", "\n"))) {
    std::optional<int32_t> value = TryStrToInt(item);
    if (value && *value >= 0) {
      spans.push_back({*value, *value});
      continue;
    }
    // "5.." leaves one piece (a final line break adds none), so it selects nothing.
    std::vector<std::string> pieces = SplitLines(ReplaceAll(item, "..", "\n"));
    // A missing start reads as 0, so "..5" selects 0..5. An end that is no number reads as -1,
    // which makes the span inverted, and Normalize drops it. Three pieces, as in "1..2..3", select
    // nothing.
    if (pieces.size() == 2) {
      spans.push_back({StrToIntDef(pieces[0], 0), StrToIntDef(pieces[1], -1)});
    }
  }
  Store(Normalize(std::move(spans), FLowerLimit, FUpperLimit));
}

std::string TIntegerRange::GetCSVText() const {
  return ReplaceAll(FText, ",", "+");
}

// Stored intervals never touch, so full coverage is a single interval. The comparisons allow
// members beyond the limits, which remain when SetLimits narrows them later.
bool TIntegerRange::IsAll() const {
  return FStarts.size() == 1 && FStarts[0] <= FLowerLimit && FEnds[0] >= FUpperLimit;
}

void TIntegerRange::SetAll() {
  // Inverted limits leave nothing to select.
  Store(Normalize({{FLowerLimit, FUpperLimit}}, FLowerLimit, FUpperLimit));
}

bool TIntegerRange::Contains(int32_t Value) const {
  // This also answers for the empty set, whose lowest 0 and highest -1 exclude every value.
  if (Value < FLowest || Value > FHighest) return false;
  // Finds the first interval starting after Value, so the one before it is the only candidate.
  // With 1..3,5..9 and Value 4 that is 1..3, whose end 3 is too low.
  auto after = std::upper_bound(FStarts.begin(), FStarts.end(), Value);
  if (after == FStarts.begin()) return false;
  return Value <= FEnds[static_cast<size_t>(after - FStarts.begin()) - 1];
}

int64_t TIntegerRange::GetCount() const {
  int64_t count = 0;
  for (size_t i = 0; i < FStarts.size(); ++i) {
    // Widened before subtracting, because an interval with a negative start can hold more members
    // than 32 bits can count.
    count += static_cast<int64_t>(FEnds[i]) - FStarts[i] + 1;
  }
  return count;
}

// N shrinks by the length of each interval passed. In 1..3,5 position 3 skips the three members of
// 1..3, becomes 0 and yields 5.
int32_t TIntegerRange::GetValue(int64_t N) const {
  if (N < 0) return -1;
  for (size_t i = 0; i < FStarts.size(); ++i) {
    int64_t length = static_cast<int64_t>(FEnds[i]) - FStarts[i] + 1;
    if (N < length) return static_cast<int32_t>(FStarts[i] + N);
    N -= length;
  }
  return -1;
}

void TIntegerRange::AddText(std::string_view Text) {
  // Must be tested before the texts are joined: within a list such as "3,all" the word is just an
  // item that does not parse.
  if (SameText(Text, "all")) {
    SetAll();
    return;
  }
  // Built before the text is read: Text may view this range's own text.
  std::string combined = FText + "," + std::string(Text);
  // An empty range gives a leading comma, whose empty item adds nothing. Re-reading also clamps
  // the members held before to the current limits.
  SetRangeText(combined);
}

void TIntegerRange::AddRange(const TIntegerRange* Range) {
  if (Range != nullptr) AddText(Range->FText);
}

void TIntegerRange::AddValue(int32_t Value) {
  AddText(std::to_string(Value));
}

void TIntegerRange::RemoveValue(int32_t Value) {
  std::vector<Span> spans;
  for (size_t i = 0; i < FStarts.size(); ++i) {
    int64_t start = FStarts[i];
    int64_t end = FEnds[i];
    if (Value < start || Value > end) {
      spans.push_back({start, end});
      continue;
    }
    // Removing 3 from 1..5 leaves 1..2 and 4..5, and removing 1 leaves only 2..5. The pieces stay
    // sorted and apart, so they need no Normalize.
    if (start < Value) spans.push_back({start, int64_t{Value} - 1});
    if (Value < end) spans.push_back({int64_t{Value} + 1, end});
  }
  // A direct edit: members outside limits set later stay, as no text is re-read.
  Store(spans);
}

void TIntegerRange::Truncate(int64_t N) {
  std::vector<Span> spans;
  int64_t left = N;
  for (size_t i = 0; i < FStarts.size() && left > 0; ++i) {
    int64_t start = FStarts[i];
    // Cuts the interval in which the allowance runs out: with 1..3,7..9 and N 4, the first uses
    // three and the second shrinks to 7..7.
    int64_t end = std::min<int64_t>(FEnds[i], start + left - 1);
    spans.push_back({start, end});
    left -= end - start + 1;
  }
  // Keeping members goes through the text, which clamps to the limits.
  Store(Normalize(std::move(spans), FLowerLimit, FUpperLimit));
}

void TIntegerRange::Invert(int32_t A, int32_t B) {
  // Without members there is no span to widen or fall back on, so the window itself is the result,
  // or everything within the limits when B < A.
  if (FStarts.empty()) {
    if (B < A) {
      SetAll();
    } else {
      Store(Normalize({{A, B}}, FLowerLimit, FUpperLimit));
    }
    return;
  }
  // The range's own test: a subclass's IsAll may be stricter.
  if (TIntegerRange::IsAll()) {
    Store({});
    return;
  }
  // 3..4,8 inverted over 1..10 gives 1..2,5..7,9..10. With B < A the bounds stay at 3 and 8, so
  // only the inner gap 5..7 remains.
  int64_t low = FLowest;
  int64_t high = FHighest;
  if (B >= A) {
    low = std::min<int64_t>(A, FLowest);
    high = std::max<int64_t>(B, FHighest);
  }
  std::vector<Span> gaps;
  if (low < FStarts.front()) gaps.push_back({low, int64_t{FStarts.front()} - 1});
  for (size_t i = 0; i + 1 < FStarts.size(); ++i) {
    gaps.push_back({int64_t{FEnds[i]} + 1, int64_t{FStarts[i + 1]} - 1});
  }
  if (FEnds.back() < high) gaps.push_back({int64_t{FEnds.back()} + 1, high});
  Store(Normalize(std::move(gaps), FLowerLimit, FUpperLimit));
}

void TIntegerRange::SubtractRange(const TIntegerRange* Range) {
  if (Range == nullptr) return;
  // Computed directly; it equals inverting over both spans, adding Range and inverting back,
  // which re-reads (and so clamps) the members and leaves no member of Range.
  const std::vector<int32_t>& otherStarts = Range->FStarts;
  const std::vector<int32_t>& otherEnds = Range->FEnds;
  // Range may be this range: both are read before Store changes anything.
  std::vector<Span> own;
  for (size_t i = 0; i < FStarts.size(); ++i) own.push_back({FStarts[i], FEnds[i]});
  own = Normalize(std::move(own), FLowerLimit, FUpperLimit);
  std::vector<Span> other;
  for (size_t i = 0; i < otherStarts.size(); ++i) other.push_back({otherStarts[i], otherEnds[i]});

  std::vector<Span> spans;
  // Both lists are sorted, so an interval of the other range that ends before this span also ends
  // before later ones and is skipped for good. The inner loop uses its own index because one
  // interval may reach across several spans.
  size_t first = 0;
  for (const Span& s : own) {
    while (first < other.size() && other[first].End < s.Start) ++first;
    int64_t from = s.Start;
    // From is the first value not yet decided. Taking 3..4,8..12 from 1..10 keeps 1..2, moves from
    // to 5, keeps 5..7, then moves from to 13, past the end.
    for (size_t k = first; k < other.size() && other[k].Start <= s.End && from <= s.End; ++k) {
      if (other[k].Start > from) spans.push_back({from, other[k].Start - 1});
      from = std::max(from, other[k].End + 1);
    }
    if (from <= s.End) spans.push_back({from, s.End});
  }
  Store(spans);
}

void TIntegerRange::SubtractText(std::string_view Text) {
  // The text is read under the default limits, not those of this range, so "all" means
  // 0..2147483646 here.
  TIntegerRange temporary(Text);
  SubtractRange(&temporary);
}

// The spans must be sorted, must not touch and must fit 32 bits: the casts do not check, and the
// lowest and highest members are simply taken from the two ends.
void TIntegerRange::Store(const std::vector<Span>& Spans) {
  FStarts.clear();
  FEnds.clear();
  for (const Span& s : Spans) {
    FStarts.push_back(static_cast<int32_t>(s.Start));
    FEnds.push_back(static_cast<int32_t>(s.End));
  }
  if (FStarts.empty()) {
    FLowest = 0;
    FHighest = -1;
  } else {
    FLowest = FStarts.front();
    FHighest = FEnds.back();
  }
  UpdateText();
}

void TIntegerRange::UpdateText() {
  std::string oldText = std::move(FText);
  FText.clear();
  for (size_t i = 0; i < FStarts.size(); ++i) {
    if (i > 0) FText += ',';
    int64_t start = FStarts[i];
    int64_t end = FEnds[i];
    FText += std::to_string(start);
    // Only three or more members are written with dots: 4..6 stays "4..6", but 4..5 becomes "4,5".
    // The parts can therefore outnumber the intervals.
    if (end >= start + 2) {
      FText += "..";
      FText += std::to_string(end);
    } else if (end == start + 1) {
      FText += ',';
      FText += std::to_string(end);
    }
  }
  FParts = SplitDelimited(FText, ',');
  // Comes last so that an override sees the arrays, bounds, text and parts already in agreement.
  Changed(oldText);
}

TIntegerRangeList::TIntegerRangeList() : FWorkingRange(std::make_unique<TIntegerRange>()) {}

TIntegerRangeList::TIntegerRangeList(std::string_view Text) : TIntegerRangeList() {
  SetText(Text);
}

void TIntegerRangeList::SetText(std::string_view Text) {
  ClearRanges();
  for (const std::string& line : SplitLines(Text)) AddText(line);
}

std::string TIntegerRangeList::GetText() const {
  std::string text;
  for (const auto& range : FRanges) {
    // A null entry still writes its empty line, which keeps line numbers equal to indexes.
    if (range) text += range->GetRangeText();
    text += "\r\n";
  }
  return text;
}

int TIntegerRangeList::AddText(std::string_view Text) {
  return Add(std::make_unique<TIntegerRange>(Text));
}

int TIntegerRangeList::Add(std::unique_ptr<TIntegerRange> Range) {
  FRanges.push_back(std::move(Range));
  return Count() - 1;
}

TIntegerRange* TIntegerRangeList::GetRange(int N) {
  return N >= 0 && N < Count() ? FRanges[static_cast<size_t>(N)].get() : nullptr;
}

const TIntegerRange* TIntegerRangeList::GetRange(int N) const {
  return N >= 0 && N < Count() ? FRanges[static_cast<size_t>(N)].get() : nullptr;
}

void TIntegerRangeList::ClearRanges() {
  FRanges.clear();
}

void TIntegerRangeList::RemoveEmpty() {
  // Later ranges move down, so indexes obtained before this call no longer hold.
  std::erase_if(FRanges, [](const auto& range) { return !range || range->IsEmpty(); });
}

int TIntegerRangeList::CountNonEmpty() const {
  return static_cast<int>(std::count_if(FRanges.begin(), FRanges.end(), [](const auto& range) {
    return range && !range->IsEmpty();
  }));
}

TIntegerRange* TIntegerRangeList::FindRange(int32_t Value) {
  int index = IndexOfValue(Value);
  return index < 0 ? nullptr : FRanges[static_cast<size_t>(index)].get();
}

int TIntegerRangeList::IndexOfValue(int32_t Value) const {
  for (size_t i = 0; i < FRanges.size(); ++i) {
    if (FRanges[i] && FRanges[i]->Contains(Value)) return static_cast<int>(i);
  }
  return -1;
}

std::string WhyRangeTextRefused(std::string_view Text, int32_t Low, int32_t High) {
  const std::string_view text = Trim(Text);
  if (text.empty() || SameText(text, "none") || SameText(text, "all")) return {};
  const std::string outside = fmt::format("holds a number outside {}..{}", Low, High);
  for (const std::string& item : SplitLines(ReplaceAll(text, ",", "\n"))) {
    const std::string_view word = Trim(item);
    const size_t dots = word.find("..");
    // A plain number serves as both ends, so one set of checks covers both forms. "1..2..3" leaves
    // "2..3" as its last part, which is no number, and is refused.
    const std::string_view first = dots == std::string_view::npos ? word : word.substr(0, dots);
    const std::string_view last = dots == std::string_view::npos ? word : word.substr(dots + 2);
    const std::optional<int32_t> from = TryStrToInt(Trim(first));
    const std::optional<int32_t> to = TryStrToInt(Trim(last));
    if (!from || !to || *from > *to) {
      return fmt::format("holds \"{}\", which is no number or range A..B", word);
    }
    if (*from < Low || *to > High) return outside;
  }
  return {};
}

}  // namespace qor
