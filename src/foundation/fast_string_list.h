#pragma once

// A string list with an object per entry whose look-up is a halving search with an exact,
// case-sensitive comparison by character codes. A sorted list orders and inserts by the same
// comparison, so look-up and order always agree.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// <0, 0, >0 comparing the bytes as unsigned character codes.
int CompareOrdinal(std::string_view A, std::string_view B);

template <typename TObject = void*>
class TFastStringList {
 public:
  explicit TFastStringList(bool Sorted = true, TDuplicates Duplicates = TDuplicates::dupIgnore)
      : FSorted(Sorted), FDuplicates(Duplicates) {}

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Strings(int Index) const { return FItems.at(Checked(Index)).Str; }
  const TObject& Objects(int Index) const { return FItems.at(Checked(Index)).Object; }
  void SetObject(int Index, TObject Object) {
    FItems.at(Checked(Index)).Object = std::move(Object);
  }

  bool Sorted() const { return FSorted; }
  // Sorting an unsorted list orders it by the exact comparison; equal entries keep their order.
  void SetSorted(bool Value) {
    if (Value && !FSorted) {
      std::stable_sort(FItems.begin(), FItems.end(), [](const Item& a, const Item& b) {
        return CompareOrdinal(a.Str, b.Str) < 0;
      });
    }
    FSorted = Value;
  }
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

  // Index is where S is or would be inserted; with duplicates accepted a hit gives the first
  // equal entry, otherwise the equal entry the search met.
  bool Find(std::string_view S, int& Index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
      int mid = low + (high - low) / 2;
      int c = CompareOrdinal(FItems[static_cast<size_t>(mid)].Str, S);
      if (c < 0) {
        low = mid + 1;
      } else {
        high = mid - 1;
        if (c == 0) {
          found = true;
          if (FDuplicates != TDuplicates::dupAccept) low = mid;
        }
      }
    }
    Index = low;
    return found;
  }

  // The position of S, -1 when absent; exact comparison in both sorted and unsorted lists.
  int IndexOf(std::string_view S) const {
    if (FSorted) {
      int index = 0;
      return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i) {
      if (FItems[static_cast<size_t>(i)].Str == S) return i;
    }
    return -1;
  }

  int Add(std::string_view S) { return AddObject(S, TObject{}); }

  // A sorted list puts S at its place; an equal entry with dupIgnore keeps its object and its
  // index is returned; dupError raises.
  int AddObject(std::string_view S, TObject Object) {
    int index = Count();
    if (FSorted && Find(S, index)) {
      if (FDuplicates == TDuplicates::dupIgnore) return index;
      if (FDuplicates == TDuplicates::dupError) {
        throw EStringListError("String list does not allow duplicates");
      }
    }
    FItems.insert(FItems.begin() + index, Item{std::string(S), std::move(Object)});
    return index;
  }

  void Delete(int Index) {
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Checked(Index)));
  }
  void Clear() { FItems.clear(); }

 private:
  struct Item {
    std::string Str;
    TObject Object;
  };

  size_t Checked(int Index) const {
    if (Index < 0 || Index >= Count()) {
      throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
    }
    return static_cast<size_t>(Index);
  }

  std::vector<Item> FItems;
  bool FSorted;
  TDuplicates FDuplicates;
};

// Keeps a list of node handles (XML nodes) and stores, as each entry's object, the index of its
// node in that list.
template <typename TNode>
class TFastInterfaceStringList : public TFastStringList<int> {
 public:
  using TFastStringList<int>::TFastStringList;

  // The node is kept even when the name is ignored as a duplicate.
  int AddNode(std::string_view Name, TNode Node) {
    FNodes.push_back(std::move(Node));
    return AddObject(Name, static_cast<int>(FNodes.size()) - 1);
  }
  const TNode& GetNode(int N) const { return FNodes.at(static_cast<size_t>(Objects(N))); }
  void Clear() {
    TFastStringList<int>::Clear();
    FNodes.clear();
  }

 private:
  std::vector<TNode> FNodes;
};

}  // namespace qor
