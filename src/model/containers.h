#pragma once

// Small containers of the configuration model: the use counter of port and device names, the
// forbidden-ports set of a data object with its numeric and text encodings, sorted lists, and
// the counter of upward addresses that finds addresses held by more than one object.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/integer_range.h"

namespace qor {

// ---------------------------------------------------------------------------------------------
// Name use counter

class TUniqueString {
 public:
  int32_t GetCount() const { return FCount; }

 private:
  friend class TUniqueStringList;
  int32_t FCount = 0;
};

// Counts the uses of each name. Blanks do not count ("Port 1" and "Port1" are one name) and
// letter case does not either (ASCII letters only). An entry whose count is above 1 marks a name
// used more than once. Entries stay at the same address while their name is registered.
class TUniqueStringList {
 public:
  TUniqueStringList();
  TUniqueStringList(const TUniqueStringList&) = delete;
  TUniqueStringList& operator=(const TUniqueStringList&) = delete;

  // The name's entry, created when missing, with its count incremented. An empty name counts in
  // the empty-name entry.
  const TUniqueString* Register(std::string_view Name);
  // Decrements the name's entry and returns it; an entry that reaches 0 is freed and the
  // empty-name entry is returned instead. A name that is not registered changes nothing, and
  // the empty-name entry never goes below 0.
  const TUniqueString* Release(std::string_view Name);
  // Release, then Register; a name renamed to itself keeps its entry and count.
  const TUniqueString* Rename(std::string_view OldName, std::string_view NewName);

  // The name's entry: the empty-name entry for an empty name, nullptr when not registered.
  const TUniqueString* Find(std::string_view Name) const;
  const TUniqueString* GetEmptyNameEntry() const { return FEmptyName.get(); }
  // Number of registered non-empty names.
  int Count() const { return static_cast<int>(FNames.size()); }

  // The name as it is counted: every blank removed.
  static std::string NormalizeName(std::string_view Name);

 private:
  struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  std::map<std::string, std::unique_ptr<TUniqueString>, CaseInsensitiveLess> FNames;
  std::unique_ptr<TUniqueString> FEmptyName;
};

// ---------------------------------------------------------------------------------------------
// Forbidden ports

// The ports an object must not be sent to. GetText, SetText and IsAll hide the base's: through
// a TIntegerRange the canonical range text and the base rules stay in force.
class TIntegerRangeForbiddenPorts : public TIntegerRange {
 public:
  static constexpr uint16_t kAllPorts = 0x83FF;

  TIntegerRangeForbiddenPorts() = default;
  TIntegerRangeForbiddenPorts(int32_t Low, int32_t High) { SetLimits(Low, High); }

  // One interval that starts at the lower limit and reaches the upper limit.
  bool IsAll() const;
  // "All", "None", exactly three ports joined by ",", else the range text; a single port that
  // would read back as a binary text (100, 101, 110, 111) is written "n..n".
  std::string GetText() const;
  // Every member joined by ",".
  std::string GetCommaText() const;
  std::string GetCsvText() const;
  // A binary text is read as a port mask; a text containing "all" in any case selects every
  // port; anything else is range text.
  void SetText(std::string_view Text);
  void SetCsvText(std::string_view Text);

  // 3 to 10 characters, all "0" or "1", at least one "1".
  static bool IsBinaryText(std::string_view Text);
  // The last digit is port 1, the one before port 2, up to port 10.
  void SetBinaryText(std::string_view Text);
  // Ten digits, port 10 first.
  const std::string& GetBinaryText() const;
  static std::string NumberToBinaryText(uint16_t Number);

  // Model generation 5: bit N-1 for port N of 1..10; kAllPorts for all ports.
  uint16_t GetPortMask() const;
  void SetPortMask(uint16_t Mask);
  // Model generation 6: up to three ports of 1..31 in 5-bit groups, the lowest port in the
  // highest group used; kAllPorts (bit 15) for all ports.
  uint16_t GetPackedPorts() const;
  void SetPackedPorts(uint16_t Value);

 protected:
  void Changed(const std::string& OldText) override;

 private:
  // Sets exactly the given ports (through the range text, so the limits apply).
  void SetPorts(const std::vector<int32_t>& Ports);

  mutable std::string FBinaryText;
  mutable uint16_t FPortMask = 0;
  mutable uint16_t FPackedPorts = 0;
  mutable bool FBinaryTextStale = true;
  mutable bool FPortMaskStale = true;
  mutable bool FPackedPortsStale = true;
};

// ---------------------------------------------------------------------------------------------
// Sorted lists

// Items in ascending order, no value twice, found by binary search.
template <typename T, typename Less = std::less<T>>
class TSortedList {
 public:
  // The item's index; the existing index when it is already there.
  int Add(T Item) {
    int index = 0;
    if (!Find(Item, index)) FItems.insert(FItems.begin() + index, Item);
    return index;
  }
  // Index: where the item is or would be inserted.
  bool Find(const T& Item, int& Index) const {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Item, Less());
    Index = static_cast<int>(it - FItems.begin());
    return it != FItems.end() && !Less()(Item, *it);
  }
  // The former index, -1 when the item was not there.
  int Remove(const T& Item) {
    int index = 0;
    if (!Find(Item, index)) return -1;
    FItems.erase(FItems.begin() + index);
    return index;
  }
  int IndexOf(const T& Item) const {
    int index = 0;
    return Find(Item, index) ? index : -1;
  }
  bool Contains(const T& Item) const { return IndexOf(Item) >= 0; }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises std::out_of_range outside 0..Count()-1.
  const T& Get(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  void Clear() { FItems.clear(); }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<T> FItems;
};

using TSortedPointers = TSortedList<const void*>;

class TSortedIntegers : public TSortedList<int32_t> {
 public:
  int32_t Integers(int Index) const { return Get(Index); }
};

// Objects held by address; nullptr is never added or removed (both answer -1).
class TSortedTObjects : private TSortedList<const void*> {
  using Base = TSortedList<const void*>;

 public:
  int Add(const void* Item) { return Item == nullptr ? -1 : Base::Add(Item); }
  int Remove(const void* Item) { return Item == nullptr ? -1 : Base::Remove(Item); }
  using Base::begin;
  using Base::Clear;
  using Base::Contains;
  using Base::Count;
  using Base::end;
  using Base::Find;
  using Base::Get;
  using Base::IndexOf;
};

// ---------------------------------------------------------------------------------------------
// Upward-address counter

class TCountClass;

// One counted value with the objects that hold it. Only its counter changes it.
class TIntPair {
 public:
  TIntPair(TCountClass* Owner, int32_t Value) : FValue(Value), FOwner(Owner) {}
  TIntPair(const TIntPair&) = delete;
  TIntPair& operator=(const TIntPair&) = delete;

  const TSortedTObjects& GetHolders() const { return FHolders; }
  int32_t GetCount() const { return FCount; }
  int32_t GetValue() const { return FValue; }
  TCountClass* GetOwner() const { return FOwner; }

 private:
  friend class TCountClass;
  TSortedTObjects FHolders;
  int32_t FCount = 0;
  int32_t FValue;
  TCountClass* FOwner;
};

// Pairs in ascending order of value, no value twice. Does not own its pairs.
class TSortedIntPairList {
 public:
  // The pair's index; the index of the pair already there when its value is present.
  int Add(TIntPair* Pair);
  // Index: where the value is or would be inserted.
  bool Find(int32_t Value, int& Index) const;
  // nullptr outside 0..Count()-1.
  TIntPair* Get(int Index) const;
  // Takes this very pair out; its former index, -1 when it is not in the list.
  int Remove(const TIntPair* Pair);
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TIntPair*> FItems;
};

// Counts the objects holding each upward address. A value held more than once stands in the
// multi-use list; the zero pair ("no address") always stands there, and after a holder of 0 was
// removed also in the single-use list, until Clear.
class TCountClass {
 public:
  TCountClass();
  ~TCountClass();
  TCountClass(const TCountClass&) = delete;
  TCountClass& operator=(const TCountClass&) = delete;

  // Pairs handed out stay valid until their count drops to 0, Clear or the counter's end;
  // moving between the lists keeps them.
  const TIntPair* Add(int32_t Value, const void* Holder);
  void Remove(int32_t Value, const void* Holder);
  const TIntPair* Move(int32_t OldValue, int32_t NewValue, const void* Holder);
  // Multi-use list first; nullptr when the value is not counted.
  const TIntPair* Find(int32_t Value) const;

  // Both lists: single-use entries first, then multi-use entries; nullptr out of range.
  int GetEntryCount() const;
  const TIntPair* GetEntry(int Index) const;
  int GetMultiCount() const;
  const TIntPair* GetMultiEntry(int Index) const;

  // Frees every pair but the zero pair, which keeps its count and holders in the multi-use list.
  void Clear();

 private:
  TIntPair* NewPair(int32_t Value);
  void FreePair(TIntPair* Pair);

  TSortedIntPairList FMulti;
  TSortedIntPairList FSingle;
  std::unique_ptr<TIntPair> FZeroPair;
  // Owns every pair but the zero pair; the lists only refer to them.
  std::map<const TIntPair*, std::unique_ptr<TIntPair>> FPairs;
};

}  // namespace qor
