#pragma once

// Sets of integers typed as text ("1,3..5"), kept as sorted, disjoint, non-touching closed
// intervals together with their canonical text. Every change rebuilds the text, so the two
// always agree. Nothing here raises: text that does not parse contributes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TIntegerRange {
 public:
  static constexpr int32_t kDefaultLowerLimit = 0;
  static constexpr int32_t kDefaultUpperLimit = 0x7FFFFFFE;

  TIntegerRange() = default;
  // Runs the base's (empty) Changed: a subclass cannot observe its own construction.
  explicit TIntegerRange(std::string_view text);
  virtual ~TIntegerRange() = default;
  TIntegerRange(const TIntegerRange&) = default;
  TIntegerRange& operator=(const TIntegerRange&) = default;
  TIntegerRange(TIntegerRange&&) = default;
  TIntegerRange& operator=(TIntegerRange&&) = default;

  // Members already held are not re-clamped; the next re-read of the text clamps them.
  void SetLimits(int32_t low, int32_t high);

  // "all" in any case selects every integer within the limits.
  void SetText(std::string_view text);
  const std::string& GetText() const { return text_; }
  // The form stored in CSV cells, where "," separates cells: 1..3+5.
  std::string GetCSVText() const;

  bool IsEmpty() const { return text_.empty(); }
  bool IsAll() const;
  void SetAll();

  bool Contains(int32_t value) const;
  int64_t GetCount() const;
  // The member at position n in ascending order; -1 when there is none.
  int32_t GetValue(int64_t n) const;

  void AddText(std::string_view text);
  void AddRange(const TIntegerRange* range);
  void AddValue(int32_t value);
  void RemoveValue(int32_t value);
  // Keeps the first n members; a negative n keeps none.
  void Truncate(int64_t n);
  // The complement within [a, b], widened to hold every member; b < a means the members' span.
  void Invert(int32_t a, int32_t b);
  void SubtractRange(const TIntegerRange* range);
  void SubtractText(std::string_view text);

  // Lowest is 0 and highest -1 when the set is empty.
  int32_t GetLowest() const { return lowest_; }
  int32_t GetHighest() const { return highest_; }
  int32_t GetLowerLimit() const { return lowerLimit_; }
  int32_t GetUpperLimit() const { return upperLimit_; }
  // The text split at every ",".
  const std::vector<std::string>& GetParts() const { return parts_; }
  const std::vector<int32_t>& GetStarts() const { return starts_; }
  const std::vector<int32_t>& GetEnds() const { return ends_; }

 protected:
  // Called after every rebuild of the text, with the text from before.
  virtual void Changed(const std::string& oldText) { (void)oldText; }

 private:
  // 64-bit so that end + 1 and start - 1 cannot overflow at the 32-bit limits.
  struct Span {
    int64_t start;
    int64_t end;
  };

  // Drops what lies outside [low, high], sorts by start, joins overlapping or touching spans.
  static std::vector<Span> Normalize(std::vector<Span> spans, int64_t low, int64_t high);
  // Takes normalised spans and rebuilds the text.
  void Store(const std::vector<Span>& spans);
  void UpdateText();

  int32_t highest_ = -1;
  int32_t lowest_ = 0;
  std::string text_;
  std::vector<std::string> parts_;
  std::vector<int32_t> starts_;
  std::vector<int32_t> ends_;
  int32_t upperLimit_ = kDefaultUpperLimit;
  int32_t lowerLimit_ = kDefaultLowerLimit;
};

// One range per line of a multi-line text, plus a working range that callers use as scratch.
class TIntegerRangeList {
 public:
  TIntegerRangeList();
  explicit TIntegerRangeList(std::string_view text);
  TIntegerRangeList(const TIntegerRangeList&) = delete;
  TIntegerRangeList& operator=(const TIntegerRangeList&) = delete;
  TIntegerRangeList(TIntegerRangeList&&) = default;
  TIntegerRangeList& operator=(TIntegerRangeList&&) = default;

  // An empty line gives an empty range; a final line break adds none.
  void SetText(std::string_view text);
  // Every range's text followed by CR LF.
  std::string GetText() const;

  // Both return the index of the appended range.
  int AddText(std::string_view text);
  int Add(std::unique_ptr<TIntegerRange> range);

  // nullptr when n is out of range.
  TIntegerRange* GetRange(int n);
  const TIntegerRange* GetRange(int n) const;
  int Count() const { return static_cast<int>(ranges_.size()); }

  void ClearRanges();
  // Drops null entries and empty ranges.
  void RemoveEmpty();
  int CountNonEmpty() const;

  // The first range holding value, nullptr when none does.
  TIntegerRange* FindRange(int32_t value);
  int IndexOfValue(int32_t value) const;

  TIntegerRange& WorkingRange() { return *workingRange_; }

 private:
  std::vector<std::unique_ptr<TIntegerRange>> ranges_;
  std::unique_ptr<TIntegerRange> workingRange_;
};

}  // namespace qor
