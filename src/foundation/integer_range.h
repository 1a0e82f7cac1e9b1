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
  explicit TIntegerRange(std::string_view Text);
  virtual ~TIntegerRange() = default;
  TIntegerRange(const TIntegerRange&) = default;
  TIntegerRange& operator=(const TIntegerRange&) = default;
  TIntegerRange(TIntegerRange&&) = default;
  TIntegerRange& operator=(TIntegerRange&&) = default;

  // Members already held are not re-clamped; the next re-read of the text clamps them.
  void SetLimits(int32_t Low, int32_t High);

  // The text as the user reads and types it; a subclass may show and accept further forms.
  virtual void SetText(std::string_view Text) { SetRangeText(Text); }
  virtual std::string GetText() const { return FText; }
  // The canonical range text, whatever the subclass: "all" in any case selects every integer
  // within the limits.
  void SetRangeText(std::string_view Text);
  const std::string& GetRangeText() const { return FText; }
  // The form stored in CSV cells, where "," separates cells: 1..3+5.
  std::string GetCSVText() const;

  bool IsEmpty() const { return FText.empty(); }
  // One interval from the lower limit or below to the upper limit or above.
  virtual bool IsAll() const;
  void SetAll();

  bool Contains(int32_t Value) const;
  int64_t GetCount() const;
  // The member at position N in ascending order; -1 when there is none.
  int32_t GetValue(int64_t N) const;

  void AddText(std::string_view Text);
  void AddRange(const TIntegerRange* Range);
  void AddValue(int32_t Value);
  void RemoveValue(int32_t Value);
  // Keeps the first N members; a negative N keeps none.
  void Truncate(int64_t N);
  // The complement within [A, B], widened to hold every member; B < A means the members' span.
  void Invert(int32_t A, int32_t B);
  void SubtractRange(const TIntegerRange* Range);
  void SubtractText(std::string_view Text);

  // Lowest is 0 and highest -1 when the set is empty.
  int32_t GetLowest() const { return FLowest; }
  int32_t GetHighest() const { return FHighest; }
  int32_t GetLowerLimit() const { return FLowerLimit; }
  int32_t GetUpperLimit() const { return FUpperLimit; }
  // The text split at every ",".
  const std::vector<std::string>& GetParts() const { return FParts; }
  const std::vector<int32_t>& GetStarts() const { return FStarts; }
  const std::vector<int32_t>& GetEnds() const { return FEnds; }

 protected:
  // Called after every rebuild of the text, with the text from before.
  virtual void Changed(const std::string& OldText) { (void)OldText; }

 private:
  // 64-bit so that end + 1 and start - 1 cannot overflow at the 32-bit limits.
  struct Span {
    int64_t Start;
    int64_t End;
  };

  // Drops what lies outside [Low, High], sorts by start, joins overlapping or touching spans.
  static std::vector<Span> Normalize(std::vector<Span> Spans, int64_t Low, int64_t High);
  // Takes normalised spans and rebuilds the text.
  void Store(const std::vector<Span>& Spans);
  void UpdateText();

  int32_t FHighest = -1;
  int32_t FLowest = 0;
  std::string FText;
  std::vector<std::string> FParts;
  std::vector<int32_t> FStarts;
  std::vector<int32_t> FEnds;
  int32_t FUpperLimit = kDefaultUpperLimit;
  int32_t FLowerLimit = kDefaultLowerLimit;
};

// One range per line of a multi-line text, plus a working range that callers use as scratch.
class TIntegerRangeList {
 public:
  TIntegerRangeList();
  explicit TIntegerRangeList(std::string_view Text);
  TIntegerRangeList(const TIntegerRangeList&) = delete;
  TIntegerRangeList& operator=(const TIntegerRangeList&) = delete;
  TIntegerRangeList(TIntegerRangeList&&) = default;
  TIntegerRangeList& operator=(TIntegerRangeList&&) = default;

  // An empty line gives an empty range; a final line break adds none.
  void SetText(std::string_view Text);
  // Every range's canonical text followed by CR LF.
  std::string GetText() const;

  // Both return the index of the appended range.
  int AddText(std::string_view Text);
  int Add(std::unique_ptr<TIntegerRange> Range);

  // nullptr when N is out of range.
  TIntegerRange* GetRange(int N);
  const TIntegerRange* GetRange(int N) const;
  int Count() const { return static_cast<int>(FRanges.size()); }

  void ClearRanges();
  // Drops null entries and empty ranges.
  void RemoveEmpty();
  int CountNonEmpty() const;

  // The first range holding Value, nullptr when none does.
  TIntegerRange* FindRange(int32_t Value);
  int IndexOfValue(int32_t Value) const;

  TIntegerRange& WorkingRange() { return *FWorkingRange; }

 private:
  std::vector<std::unique_ptr<TIntegerRange>> FRanges;
  std::unique_ptr<TIntegerRange> FWorkingRange;
};

// Why a typed range text would lose something when read (SetRangeText drops what does not parse
// and clamps to the limits): an item that is no number or "A..B" with A <= B, or a number outside
// Low..High. Empty when the text is read whole; "", "None" and "all" (any case) are.
std::string WhyRangeTextRefused(std::string_view Text, int32_t Low, int32_t High);

}  // namespace qor
