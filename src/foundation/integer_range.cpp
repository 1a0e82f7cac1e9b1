#include "foundation/integer_range.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "foundation/text_utils.h"

namespace qor {

std::vector<TIntegerRange::Span> TIntegerRange::Normalize(std::vector<Span> spans, int64_t low,
                                                          int64_t high) {
  std::vector<Span> kept;
  kept.reserve(spans.size());
  for (Span s : spans) {
    s.start = std::max(s.start, low);
    s.end = std::min(s.end, high);
    if (s.start <= s.end) kept.push_back(s);
  }
  std::sort(kept.begin(), kept.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> merged;
  for (const Span& s : kept) {
    if (!merged.empty() && s.start <= merged.back().end + 1) {
      merged.back().end = std::max(merged.back().end, s.end);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

TIntegerRange::TIntegerRange(std::string_view text) {
  SetText(text);
}

void TIntegerRange::SetLimits(int32_t low, int32_t high) {
  lowerLimit_ = low;
  upperLimit_ = high;
}

void TIntegerRange::SetText(std::string_view text) {
  if (SameText(text, "all")) {
    SetAll();
    return;
  }
  std::vector<Span> spans;
  if (text.find_first_of(",.\r\n") == std::string_view::npos) {
    // One item and no interval ("", "None", "7"): the loop below would give the same. This runs
    // several times for every object of a configuration, so it skips the splitting.
    std::optional<int32_t> value = text.empty() ? std::nullopt : TryStrToInt(text);
    if (value && *value >= 0) spans.push_back({*value, *value});
    Store(Normalize(std::move(spans), lowerLimit_, upperLimit_));
    return;
  }
  for (const std::string& item : SplitLines(ReplaceAll(text, ",", "\n"))) {
    std::optional<int32_t> value = TryStrToInt(item);
    if (value && *value >= 0) {
      spans.push_back({*value, *value});
      continue;
    }
    // "5.." leaves one piece (a final line break adds none), so it selects nothing.
    std::vector<std::string> pieces = SplitLines(ReplaceAll(item, "..", "\n"));
    if (pieces.size() == 2) {
      spans.push_back({StrToIntDef(pieces[0], 0), StrToIntDef(pieces[1], -1)});
    }
  }
  Store(Normalize(std::move(spans), lowerLimit_, upperLimit_));
}

std::string TIntegerRange::GetCSVText() const {
  return ReplaceAll(text_, ",", "+");
}

bool TIntegerRange::IsAll() const {
  return starts_.size() == 1 && starts_[0] <= lowerLimit_ && ends_[0] >= upperLimit_;
}

void TIntegerRange::SetAll() {
  // Inverted limits leave nothing to select.
  Store(Normalize({{lowerLimit_, upperLimit_}}, lowerLimit_, upperLimit_));
}

bool TIntegerRange::Contains(int32_t value) const {
  if (value < lowest_ || value > highest_) return false;
  auto after = std::upper_bound(starts_.begin(), starts_.end(), value);
  if (after == starts_.begin()) return false;
  return value <= ends_[static_cast<size_t>(after - starts_.begin()) - 1];
}

int64_t TIntegerRange::GetCount() const {
  int64_t count = 0;
  for (size_t i = 0; i < starts_.size(); ++i) {
    count += static_cast<int64_t>(ends_[i]) - starts_[i] + 1;
  }
  return count;
}

int32_t TIntegerRange::GetValue(int64_t n) const {
  if (n < 0) return -1;
  for (size_t i = 0; i < starts_.size(); ++i) {
    int64_t length = static_cast<int64_t>(ends_[i]) - starts_[i] + 1;
    if (n < length) return static_cast<int32_t>(starts_[i] + n);
    n -= length;
  }
  return -1;
}

void TIntegerRange::AddText(std::string_view text) {
  if (SameText(text, "all")) {
    SetAll();
    return;
  }
  // Built before SetText runs: text may view this range's own text.
  std::string combined = text_ + "," + std::string(text);
  SetText(combined);
}

void TIntegerRange::AddRange(const TIntegerRange* range) {
  if (range != nullptr) AddText(range->text_);
}

void TIntegerRange::AddValue(int32_t value) {
  AddText(std::to_string(value));
}

void TIntegerRange::RemoveValue(int32_t value) {
  std::vector<Span> spans;
  for (size_t i = 0; i < starts_.size(); ++i) {
    int64_t start = starts_[i];
    int64_t end = ends_[i];
    if (value < start || value > end) {
      spans.push_back({start, end});
      continue;
    }
    if (start < value) spans.push_back({start, int64_t{value} - 1});
    if (value < end) spans.push_back({int64_t{value} + 1, end});
  }
  // A direct edit: members outside limits set later stay, as no text is re-read.
  Store(spans);
}

void TIntegerRange::Truncate(int64_t n) {
  std::vector<Span> spans;
  int64_t left = n;
  for (size_t i = 0; i < starts_.size() && left > 0; ++i) {
    int64_t start = starts_[i];
    int64_t end = std::min<int64_t>(ends_[i], start + left - 1);
    spans.push_back({start, end});
    left -= end - start + 1;
  }
  // Keeping members goes through the text, which clamps to the limits.
  Store(Normalize(std::move(spans), lowerLimit_, upperLimit_));
}

void TIntegerRange::Invert(int32_t a, int32_t b) {
  if (starts_.empty()) {
    if (b < a) {
      SetAll();
    } else {
      Store(Normalize({{a, b}}, lowerLimit_, upperLimit_));
    }
    return;
  }
  if (IsAll()) {
    Store({});
    return;
  }
  int64_t low = lowest_;
  int64_t high = highest_;
  if (b >= a) {
    low = std::min<int64_t>(a, lowest_);
    high = std::max<int64_t>(b, highest_);
  }
  std::vector<Span> gaps;
  if (low < starts_.front()) gaps.push_back({low, int64_t{starts_.front()} - 1});
  for (size_t i = 0; i + 1 < starts_.size(); ++i) {
    gaps.push_back({int64_t{ends_[i]} + 1, int64_t{starts_[i + 1]} - 1});
  }
  if (ends_.back() < high) gaps.push_back({int64_t{ends_.back()} + 1, high});
  Store(Normalize(std::move(gaps), lowerLimit_, upperLimit_));
}

void TIntegerRange::SubtractRange(const TIntegerRange* range) {
  if (range == nullptr) return;
  // Computed directly; it equals inverting over both spans, adding range and inverting back,
  // which re-reads (and so clamps) the members and leaves no member of range.
  const std::vector<int32_t>& otherStarts = range->starts_;
  const std::vector<int32_t>& otherEnds = range->ends_;
  // Range may be this range: both are read before Store changes anything.
  std::vector<Span> own;
  for (size_t i = 0; i < starts_.size(); ++i) own.push_back({starts_[i], ends_[i]});
  own = Normalize(std::move(own), lowerLimit_, upperLimit_);
  std::vector<Span> other;
  for (size_t i = 0; i < otherStarts.size(); ++i) other.push_back({otherStarts[i], otherEnds[i]});

  std::vector<Span> spans;
  size_t first = 0;
  for (const Span& s : own) {
    while (first < other.size() && other[first].end < s.start) ++first;
    int64_t from = s.start;
    for (size_t k = first; k < other.size() && other[k].start <= s.end && from <= s.end; ++k) {
      if (other[k].start > from) spans.push_back({from, other[k].start - 1});
      from = std::max(from, other[k].end + 1);
    }
    if (from <= s.end) spans.push_back({from, s.end});
  }
  Store(spans);
}

void TIntegerRange::SubtractText(std::string_view text) {
  TIntegerRange temporary(text);
  SubtractRange(&temporary);
}

void TIntegerRange::Store(const std::vector<Span>& spans) {
  starts_.clear();
  ends_.clear();
  for (const Span& s : spans) {
    starts_.push_back(static_cast<int32_t>(s.start));
    ends_.push_back(static_cast<int32_t>(s.end));
  }
  if (starts_.empty()) {
    lowest_ = 0;
    highest_ = -1;
  } else {
    lowest_ = starts_.front();
    highest_ = ends_.back();
  }
  UpdateText();
}

void TIntegerRange::UpdateText() {
  std::string oldText = std::move(text_);
  text_.clear();
  for (size_t i = 0; i < starts_.size(); ++i) {
    if (i > 0) text_ += ',';
    int64_t start = starts_[i];
    int64_t end = ends_[i];
    text_ += std::to_string(start);
    if (end >= start + 2) {
      text_ += "..";
      text_ += std::to_string(end);
    } else if (end == start + 1) {
      text_ += ',';
      text_ += std::to_string(end);
    }
  }
  parts_ = SplitDelimited(text_, ',');
  Changed(oldText);
}

TIntegerRangeList::TIntegerRangeList() : workingRange_(std::make_unique<TIntegerRange>()) {}

TIntegerRangeList::TIntegerRangeList(std::string_view text) : TIntegerRangeList() {
  SetText(text);
}

void TIntegerRangeList::SetText(std::string_view text) {
  ClearRanges();
  for (const std::string& line : SplitLines(text)) AddText(line);
}

std::string TIntegerRangeList::GetText() const {
  std::string text;
  for (const auto& range : ranges_) {
    if (range) text += range->GetText();
    text += "\r\n";
  }
  return text;
}

int TIntegerRangeList::AddText(std::string_view text) {
  return Add(std::make_unique<TIntegerRange>(text));
}

int TIntegerRangeList::Add(std::unique_ptr<TIntegerRange> range) {
  ranges_.push_back(std::move(range));
  return Count() - 1;
}

TIntegerRange* TIntegerRangeList::GetRange(int n) {
  return n >= 0 && n < Count() ? ranges_[static_cast<size_t>(n)].get() : nullptr;
}

const TIntegerRange* TIntegerRangeList::GetRange(int n) const {
  return n >= 0 && n < Count() ? ranges_[static_cast<size_t>(n)].get() : nullptr;
}

void TIntegerRangeList::ClearRanges() {
  ranges_.clear();
}

void TIntegerRangeList::RemoveEmpty() {
  std::erase_if(ranges_, [](const auto& range) { return !range || range->IsEmpty(); });
}

int TIntegerRangeList::CountNonEmpty() const {
  return static_cast<int>(std::count_if(ranges_.begin(), ranges_.end(), [](const auto& range) {
    return range && !range->IsEmpty();
  }));
}

TIntegerRange* TIntegerRangeList::FindRange(int32_t value) {
  int index = IndexOfValue(value);
  return index < 0 ? nullptr : ranges_[static_cast<size_t>(index)].get();
}

int TIntegerRangeList::IndexOfValue(int32_t value) const {
  for (size_t i = 0; i < ranges_.size(); ++i) {
    if (ranges_[i] && ranges_[i]->Contains(value)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace qor
