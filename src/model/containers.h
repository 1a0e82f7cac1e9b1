#pragma once

// Small containers of the configuration model: the use counter of port and device names, the
// forbidden-ports set of a data object with its numeric and text encodings, sorted lists, and
// the counter of upward addresses that finds addresses held by more than one object.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "foundation/integer_range.h"
#include "foundation/record_pool.h"
#include "foundation/vector_room.h"

namespace qor {

// Fetches every cache line of an object, ahead of a read of it.
template <class T>
void FetchWhole(const T* Object) noexcept {
  const char* start = reinterpret_cast<const char*>(Object);
  for (size_t at = 0; at < sizeof(T); at += 64) __builtin_prefetch(start + at);
  __builtin_prefetch(start + sizeof(T) - 1);
}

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
  // Names are looked up by hash: a configuration registers thousands of device names.
  struct CaseInsensitiveHash {
    size_t operator()(std::string_view Name) const;
  };
  struct CaseInsensitiveEqual {
    bool operator()(std::string_view A, std::string_view B) const;
  };

  // Register and Release of a normalised name; releasing needs no memory.
  const TUniqueString* RegisterKey(const std::string& Key);
  const TUniqueString* ReleaseKey(const std::string& Key) noexcept;

  std::unordered_map<std::string, std::unique_ptr<TUniqueString>, CaseInsensitiveHash,
                     CaseInsensitiveEqual>
      FNames;
  std::unique_ptr<TUniqueString> FEmptyName;
};

// ---------------------------------------------------------------------------------------------
// Forbidden ports

// The ports an object must not be sent to. GetText, SetText and IsAll take the place of the
// base's, also through a TIntegerRange; GetRangeText and SetRangeText keep the canonical text.
class TIntegerRangeForbiddenPorts final : public TIntegerRange {
 public:
  static constexpr uint16_t kAllPorts = 0x83FF;

  TIntegerRangeForbiddenPorts() = default;
  TIntegerRangeForbiddenPorts(int32_t Low, int32_t High) { SetLimits(Low, High); }

  // One interval that starts at the lower limit and reaches the upper limit.
  bool IsAll() const override;
  // "All", "None", exactly three ports joined by ",", else the range text; a single port that
  // would read back as a binary text (100, 101, 110, 111) is written "n..n".
  std::string GetText() const override;
  // Every member joined by ",".
  std::string GetCommaText() const;
  std::string GetCsvText() const;
  // A binary text is read as a port mask; a text containing "all" in any case selects every
  // port; anything else is range text.
  void SetText(std::string_view Text) override;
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

// Items in ascending order of their keys, no key twice. They are kept in blocks of bounded size,
// so that adding or removing one shifts one block and not the whole list: an upward address may
// have many thousand holders (every new object starts at 0), and a configuration many thousand
// addresses in any order. Get walks the blocks. Traits gives the key type, the key of an item
// and the block size.
template <class T, class Traits>
class TBlockedSortedList {
  using Block = std::vector<T>;

 public:
  using Key = typename Traits::Key;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return (*FBlock)[FOffset]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++FOffset == FBlock->size()) {
        ++FBlock;
        FOffset = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    friend class TBlockedSortedList;
    const_iterator(const Block* Position, size_t Offset) : FBlock(Position), FOffset(Offset) {}
    const Block* FBlock = nullptr;
    size_t FOffset = 0;
  };

  // Index: where the key is or would be inserted.
  bool Find(const Key& K, int& Index) const {
    Spot spot = Locate(K);
    Index = IndexOf(spot);
    return spot.Found;
  }
  // Fetches what a walk from the start reads first, a level at a time: 0 the table of blocks,
  // 1 the first block's items.
  void FetchStart(int Level) const noexcept {
    if (Level == 0) {
      __builtin_prefetch(FBlocks.data());
    } else if (!FBlocks.empty()) {
      __builtin_prefetch(FBlocks.front().data());
    }
  }
  // The item with the key; nullptr when there is none.
  const T* Lookup(const Key& K) const {
    Spot spot = Locate(K);
    return spot.Found ? &FBlocks[spot.Block][spot.Offset] : nullptr;
  }
  // Adds the item unless its key is there; false when it was. Index (when given): the index of
  // the item with its key.
  bool Insert(const T& Item, int* Index = nullptr) {
    Spot spot = Locate(Traits::KeyOf(Item));
    if (Index != nullptr) *Index = IndexOf(spot);
    if (spot.Found) return false;
    InsertAt(spot, Item);
    return true;
  }
  // The item with the key, added as Make() gives it when there is none. The reference holds
  // until the list changes.
  template <class F>
  const T& FindOrInsert(const Key& K, F&& Make) {
    Spot spot = Locate(K);
    if (!spot.Found) spot = InsertAt(spot, Make());
    return FBlocks[spot.Block][spot.Offset];
  }
  // Takes out the item with the key; false when there is none or Accept refuses it. Index
  // (when given): its former index.
  template <class F>
  bool EraseIf(const Key& K, F&& Accept, int* Index = nullptr) {
    Spot spot = Locate(K);
    if (!spot.Found || !Accept(FBlocks[spot.Block][spot.Offset])) return false;
    if (Index != nullptr) *Index = IndexOf(spot);
    EraseAt(spot);
    return true;
  }
  bool Erase(const Key& K, int* Index = nullptr) { return EraseIf(K, AnyItem, Index); }
  // Takes out every item Doomed accepts, in one pass and in ascending order; Doomed is asked
  // once per item and may change what the item refers to, not its key. Ahead is shown the item
  // kAhead places further on beforehand (to fetch what it refers to). Needs no memory. The
  // number taken out.
  static constexpr size_t kAhead = 32;
  template <class F, class G>
  int EraseWhere(F&& Doomed, G&& Ahead) noexcept {
    const int before = FCount;
    for (size_t b = 0; b < FBlocks.size(); ++b) {
      Block& block = FBlocks[b];
      // Not yet changed: only this block and those before it are.
      const Block* next = b + 1 < FBlocks.size() ? &FBlocks[b + 1] : nullptr;
      size_t stays = 0;
      for (size_t i = 0; i < block.size(); ++i) {
        const size_t ahead = i + kAhead;
        if (ahead < block.size()) {
          Ahead(block[ahead]);
        } else if (next != nullptr && ahead - block.size() < next->size()) {
          Ahead((*next)[ahead - block.size()]);
        }
        if (Doomed(block[i])) continue;
        if (stays != i) block[stays] = block[i];
        ++stays;
      }
      FCount -= static_cast<int>(block.size() - stays);
      block.erase(block.begin() + static_cast<std::ptrdiff_t>(stays), block.end());
    }
    JoinBlocks();
    return before - FCount;
  }
  template <class F>
  int EraseWhere(F&& Doomed) noexcept {
    return EraseWhere(Doomed, [](const T&) {});
  }
  // EraseWhere for a Doomed without side effects, whose answers follow no pattern: each item is
  // copied down and kept by its answer, without a branch on it.
  template <class F>
  int EraseEvery(F&& Doomed) noexcept requires std::is_trivially_copyable_v<T> {
    const int before = FCount;
    for (size_t b = 0; b < FBlocks.size(); ++b) {
      Block& block = FBlocks[b];
      size_t stays = 0;
      for (size_t i = 0; i < block.size(); ++i) {
        const bool doomed = Doomed(block[i]);
        block[stays] = block[i];
        stays += static_cast<size_t>(!doomed);
      }
      FCount -= static_cast<int>(block.size() - stays);
      block.erase(block.begin() + static_cast<std::ptrdiff_t>(stays), block.end());
    }
    JoinBlocks();
    return before - FCount;
  }
  // Adds items given in ascending order of their keys, none of which is in the list: all of
  // them, or none when memory runs out (std::bad_alloc). Many items at once are merged with the
  // list in one pass instead of being inserted one by one into its middle.
  void InsertSorted(const std::vector<T>& Items) {
    if (Items.empty()) return;
    if (Items.size() * 16 < static_cast<size_t>(FCount)) {
      InsertFew(Items);
      return;
    }
    // Full blocks, as items added in ascending order leave them; made before the list changes.
    const size_t total = static_cast<size_t>(FCount) + Items.size();
    std::vector<Block> blocks;
    blocks.reserve((total + Traits::kMaxBlock - 1) / Traits::kMaxBlock);
    std::vector<Key> lastKeys;
    if (blocks.capacity() >= 2) lastKeys.reserve(blocks.capacity());
    auto put = [&](const T& Item) {
      if (blocks.empty() || blocks.back().size() == Traits::kMaxBlock) {
        blocks.emplace_back().reserve(Traits::kMaxBlock);
      }
      blocks.back().push_back(Item);
    };
    auto item = Items.begin();
    for (const T& old : *this) {
      for (; item != Items.end() && Less(Traits::KeyOf(*item), Traits::KeyOf(old)); ++item) {
        put(*item);
      }
      put(old);
    }
    for (; item != Items.end(); ++item) put(*item);
    if (blocks.size() >= 2) {
      for (const Block& block : blocks) lastKeys.push_back(Traits::KeyOf(block.back()));
    }
    FBlocks.swap(blocks);
    FLastKeys.swap(lastKeys);
    FCount = static_cast<int>(total);
  }

  int Count() const { return FCount; }
  // Raises std::out_of_range outside 0..Count()-1.
  const T& Get(int Index) const {
    if (Index >= 0) {
      for (const Block& block : FBlocks) {
        if (static_cast<size_t>(Index) < block.size()) return block[static_cast<size_t>(Index)];
        Index -= static_cast<int>(block.size());
      }
    }
    throw std::out_of_range("List index out of bounds");
  }
  void Clear() {
    FBlocks.clear();
    FLastKeys.clear();
    FCount = 0;
  }

  const_iterator begin() const { return {FBlocks.data(), 0}; }
  const_iterator end() const { return {FBlocks.data() + FBlocks.size(), 0}; }

 private:
  struct Spot {
    size_t Block = 0;
    size_t Offset = 0;
    bool Found = false;
  };

  static bool Less(const Key& A, const Key& B) { return std::less<Key>()(A, B); }
  static bool AnyItem(const T&) { return true; }

  // Where the key is or would go: the first block whose last key is not below it (else the last
  // block), and the place in that block. No block is ever empty.
  Spot Locate(const Key& K) const {
    Spot spot;
    if (FBlocks.empty()) return spot;
    if (FLastKeys.size() >= 2) {
      // The last block first: items often come and go in order at the end.
      if (Less(FLastKeys[FLastKeys.size() - 2], K)) {
        spot.Block = FBlocks.size() - 1;
      } else {
        spot.Block = PartitionPoint(FLastKeys.data(), FLastKeys.size(),
                                    [&K](const Key& k) { return Less(k, K); });
      }
    }
    const Block& block = FBlocks[spot.Block];
    spot.Offset = PartitionPoint(block.data(), block.size(),
                                 [&K](const T& t) { return Less(Traits::KeyOf(t), K); });
    spot.Found = spot.Offset != block.size() && !Less(K, Traits::KeyOf(block[spot.Offset]));
    return spot;
  }
  // std::partition_point as an index, each step chosen without a branch: a search for a key in
  // no particular order would mispredict half of its steps.
  template <class U, class P>
  static size_t PartitionPoint(const U* Items, size_t Count, P&& Before) {
    if (Count == 0) return 0;
    const U* base = Items;
    // The point lies in base .. base + Count.
    while (Count > 1) {
      const size_t half = Count / 2;
      base = Before(base[half]) ? base + half : base;
      Count -= half;
    }
    return static_cast<size_t>(base - Items) + (Before(*base) ? 1 : 0);
  }
  // Counted only on request: it walks the blocks before the spot.
  int IndexOf(const Spot& S) const {
    int index = static_cast<int>(S.Offset);
    for (size_t b = 0; b < S.Block; ++b) index += static_cast<int>(FBlocks[b].size());
    return index;
  }

  // Inserts at the spot Locate gave; where the item ends up. Whatever can fail (allocation)
  // happens before the list changes, so a failed insert leaves the list as it was.
  Spot InsertAt(Spot S, const T& Item) {
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_copy_assignable_v<T>);
    if (FBlocks.empty()) {
      // The first block is made whole before it enters, so a failure leaves no empty block.
      Block first;
      first.push_back(Item);
      FBlocks.push_back(std::move(first));
      ++FCount;
      return {0, 0, true};
    }
    Block& block = FBlocks[S.Block];
    if (block.size() < Traits::kMaxBlock) {
      block.insert(block.begin() + static_cast<std::ptrdiff_t>(S.Offset), Item);
      ++FCount;
      S.Found = true;
      if (!FLastKeys.empty()) FLastKeys[S.Block] = Traits::KeyOf(block.back());
      return S;
    }
    // A full block splits in two. Items added in ascending order (as a file is read) leave full
    // blocks behind them.
    const size_t total = block.size() + 1;
    const bool appended = S.Offset + 1 == total && S.Block + 1 == FBlocks.size();
    const size_t half = appended ? S.Offset : total / 2;
    // The upper half goes to a new block; the full block keeps the lower half in place, so a
    // split allocates one block and frees none. With an item appended behind the last block
    // the new block holds the item alone.
    Block upper;
    upper.reserve(Traits::kMaxBlock);
    for (size_t i = half; i < total; ++i) {
      upper.push_back(i < S.Offset ? block[i] : (i == S.Offset ? Item : block[i - 1]));
    }
    // Room for one block and one key more, grown so that a list filled in order does not copy
    // every block and key at each split.
    ReserveGrowing(FBlocks, FBlocks.size() + 1);
    ReserveGrowing(FLastKeys, FBlocks.size() + 1);
    // From here on nothing allocates: the lower half stays within its block's capacity.
    Block& lower = FBlocks[S.Block];
    if (S.Offset < half) {
      lower.erase(lower.begin() + static_cast<std::ptrdiff_t>(half) - 1, lower.end());
      lower.insert(lower.begin() + static_cast<std::ptrdiff_t>(S.Offset), Item);
    } else {
      lower.erase(lower.begin() + static_cast<std::ptrdiff_t>(half), lower.end());
    }
    const Key lowerKey = Traits::KeyOf(lower.back());
    const Key upperKey = Traits::KeyOf(upper.back());
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(S.Block) + 1, std::move(upper));
    if (FLastKeys.empty()) {
      // A list of one block has no keys: the two blocks are the whole list now.
      FLastKeys.push_back(lowerKey);
      FLastKeys.push_back(upperKey);
    } else {
      FLastKeys[S.Block] = lowerKey;
      FLastKeys.insert(FLastKeys.begin() + static_cast<std::ptrdiff_t>(S.Block) + 1, upperKey);
    }
    ++FCount;
    S.Found = true;
    if (S.Offset >= half) {
      ++S.Block;
      S.Offset -= half;
    }
    return S;
  }
  // InsertSorted of items few beside the list: each block takes its share in one merge from its
  // end, instead of a search and a move of the block's tail for each item. A block that would
  // overflow is made again as several; that, and the room of every other block, is made before
  // the list changes.
  void InsertFew(const std::vector<T>& Items) {
    struct TShare {
      size_t At;  // the block
      size_t First;
      size_t Count;
      std::vector<Block> Rebuilt;
    };
    std::vector<TShare> shares;
    size_t added = 0;
    // The block an insert of an item would choose (Locate) is the first whose last key is not
    // below it, else the last one.
    auto below = [&](size_t At, const T& Item) {
      return At + 1 < FBlocks.size() && Less(FLastKeys[At], Traits::KeyOf(Item));
    };
    size_t b = 0;
    for (size_t i = 0; i < Items.size();) {
      if (below(b, Items[i])) {
        b += PartitionPoint(FLastKeys.data() + b, FBlocks.size() - 1 - b,
                            [&](const Key& k) { return Less(k, Traits::KeyOf(Items[i])); });
      }
      size_t n = 1;
      while (i + n < Items.size() && !below(b, Items[i + n])) ++n;
      TShare& share = shares.emplace_back(TShare{b, i, n, {}});
      const size_t size = FBlocks[b].size() + n;
      if (size <= Traits::kMaxBlock) {
        FBlocks[b].reserve(size);
      } else {
        // Blocks as even as may be, each with room for a whole one.
        const size_t parts = (size + Traits::kMaxBlock - 1) / Traits::kMaxBlock;
        share.Rebuilt.resize(parts);
        for (Block& part : share.Rebuilt) part.reserve(Traits::kMaxBlock);
        size_t at = 0;
        MergeInto(FBlocks[b], &Items[i], n, [&](const T& Item) {
          share.Rebuilt[at * parts / size].push_back(Item);
          ++at;
        });
        added += parts - 1;
      }
      i += n;
    }
    const size_t blocks = FBlocks.size() + added;
    ReserveGrowing(FBlocks, blocks);
    if (blocks >= 2) ReserveGrowing(FLastKeys, blocks);
    // From here on nothing allocates. The last share first, so that the blocks a rebuilt share
    // adds do not move the ones still to come.
    const bool keyed = !FLastKeys.empty();
    for (auto share = shares.rbegin(); share != shares.rend(); ++share) {
      Block& block = FBlocks[share->At];
      if (share->Rebuilt.empty()) {
        const size_t before = block.size();
        block.resize(before + share->Count);
        // From the end: each item moves once.
        size_t old = before;
        size_t next = share->Count;
        for (size_t to = block.size(); next > 0;) {
          const T& item = Items[share->First + next - 1];
          if (old > 0 && Less(Traits::KeyOf(item), Traits::KeyOf(block[old - 1]))) {
            block[--to] = block[--old];
          } else {
            block[--to] = item;
            --next;
          }
        }
        if (keyed) FLastKeys[share->At] = Traits::KeyOf(block.back());
        continue;
      }
      const auto at = static_cast<std::ptrdiff_t>(share->At);
      block = std::move(share->Rebuilt.front());
      FBlocks.insert(FBlocks.begin() + at + 1, std::make_move_iterator(share->Rebuilt.begin() + 1),
                     std::make_move_iterator(share->Rebuilt.end()));
      if (keyed) {
        FLastKeys[share->At] = Traits::KeyOf(FBlocks[share->At].back());
        for (size_t k = 1; k < share->Rebuilt.size(); ++k) {
          FLastKeys.insert(FLastKeys.begin() + at + static_cast<std::ptrdiff_t>(k),
                           Traits::KeyOf(FBlocks[share->At + k].back()));
        }
      }
    }
    if (!keyed && FBlocks.size() >= 2) {
      // A list of one block had no keys: the blocks it became are the whole list.
      for (const Block& block : FBlocks) FLastKeys.push_back(Traits::KeyOf(block.back()));
    }
    FCount += static_cast<int>(Items.size());
  }
  // Visits the items of Old and the Count items from Items (both ascending) in ascending order.
  template <class F>
  static void MergeInto(const Block& Old, const T* Items, size_t Count, F&& Visit) {
    size_t i = 0;
    for (const T& old : Old) {
      for (; i < Count && Less(Traits::KeyOf(Items[i]), Traits::KeyOf(old)); ++i) Visit(Items[i]);
      Visit(old);
    }
    for (; i < Count; ++i) Visit(Items[i]);
  }
  // After items were taken out of blocks in place: empty blocks go, and shrunk neighbours are
  // joined, as EraseAt joins them, within the capacity they have. Needs no memory.
  void JoinBlocks() noexcept {
    size_t kept = 0;
    for (size_t b = 0; b < FBlocks.size(); ++b) {
      Block& block = FBlocks[b];
      if (block.empty()) continue;
      if (kept > 0) {
        Block& previous = FBlocks[kept - 1];
        const size_t joined = previous.size() + block.size();
        if (joined <= Traits::kMaxBlock / 2 && joined <= previous.capacity()) {
          previous.insert(previous.end(), block.begin(), block.end());
          continue;
        }
      }
      if (kept != b) FBlocks[kept] = std::move(block);
      ++kept;
    }
    while (FBlocks.size() > kept) FBlocks.pop_back();
    if (FBlocks.size() < 2) {
      FLastKeys.clear();
    } else {
      // Fewer blocks than keys before: shrinking needs no memory.
      FLastKeys.resize(FBlocks.size(), Key{});
      for (size_t b = 0; b < FBlocks.size(); ++b) FLastKeys[b] = Traits::KeyOf(FBlocks[b].back());
    }
  }
  // Takes out the item at the spot Locate gave. Needs no memory: removals run where nothing may
  // fail, as when an object goes.
  void EraseAt(const Spot& S) noexcept {
    static_assert(std::is_nothrow_move_assignable_v<T> && std::is_nothrow_copy_constructible_v<T>);
    auto at = FBlocks.begin() + static_cast<std::ptrdiff_t>(S.Block);
    const bool drops = at->size() == 1;
    // Neighbours that shrank are joined, so that removals cannot leave many tiny blocks. Blocks
    // made by a split have room for a whole block; one that would need more is left alone.
    const bool joins = !drops && at + 1 != FBlocks.end() &&
                       at->size() - 1 + at[1].size() <= Traits::kMaxBlock / 2 &&
                       at->size() - 1 + at[1].size() <= at->capacity();
    at->erase(at->begin() + static_cast<std::ptrdiff_t>(S.Offset));
    --FCount;
    if (drops || joins) {
      // The block that goes: the dropped one, or the right neighbour joined into this one, whose
      // last key this one now ends with.
      const size_t gone = drops ? S.Block : S.Block + 1;
      if (joins) at->insert(at->end(), at[1].begin(), at[1].end());
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(gone));
      if (FBlocks.size() < 2) {
        FLastKeys.clear();
      } else {
        FLastKeys.erase(FLastKeys.begin() + static_cast<std::ptrdiff_t>(drops ? gone : S.Block));
      }
    } else if (!FLastKeys.empty()) {
      FLastKeys[S.Block] = Traits::KeyOf(at->back());
    }
  }

  std::vector<Block> FBlocks;
  // The last key of each block while there are two blocks or more, kept apart from the blocks so
  // that finding a block reads one array.
  std::vector<Key> FLastKeys;
  int FCount = 0;
};

struct TPointerKeyTraits {
  using Key = const void*;
  static Key KeyOf(const void* Item) { return Item; }
  static constexpr size_t kMaxBlock = 512;
};

// Objects held by address, in ascending order of address; nullptr is never added or removed
// (both answer -1). Most addresses have one holder, and most shared ones two: up to two are kept
// without a list, as a list is three more places in memory for every question about a holder.
class TSortedTObjects {
  using List = TBlockedSortedList<const void*, TPointerKeyTraits>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = const void*;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return FAt != nullptr ? *FAt : *FInList; }
    const_iterator& operator++() {
      if (FAt == nullptr) {
        ++FInList;
      } else if (++FAt == FEnd) {
        FAt = FEnd = nullptr;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    friend class TSortedTObjects;
    const_iterator(const void* const* At, const void* const* End, List::const_iterator InList)
        : FAt(At), FEnd(End), FInList(InList) {}
    // The holders kept without a list, until they are passed.
    const void* const* FAt = nullptr;
    const void* const* FEnd = nullptr;
    List::const_iterator FInList;
  };

  // The item's index; the existing index when it is already there.
  int Add(const void* Item);
  // The former index, -1 when the item was not there.
  int Remove(const void* Item);
  // Takes out every item Doomed accepts, asking in ascending order; needs no memory. The number
  // taken out.
  template <class F>
  int RemoveWhere(F&& Doomed) noexcept {
    return RemoveWhere(Doomed, [](const void*) {});
  }
  // The same, with Ahead shown each item a few places before Doomed is asked about it (to fetch
  // what Doomed reads of it).
  template <class F, class G>
  int RemoveWhere(F&& Doomed, G&& Ahead) noexcept {
    if (InList()) return FItems->EraseWhere(Doomed, Ahead);
    const size_t before = Inline();
    for (size_t i = 0; i < before; ++i) Ahead(FInline[i]);
    size_t kept = 0;
    for (size_t i = 0; i < before; ++i) {
      const void* item = FInline[i];
      if (!Doomed(item)) FInline[kept++] = item;
    }
    for (size_t i = kept; i < before; ++i) FInline[i] = nullptr;
    return static_cast<int>(before - kept);
  }
  // Index: where the item is or would be inserted.
  bool Find(const void* Item, int& Index) const;
  int IndexOf(const void* Item) const {
    int index = 0;
    return Find(Item, index) ? index : -1;
  }
  bool Contains(const void* Item) const {
    if (InList()) return FItems->Lookup(Item) != nullptr;
    return Item != nullptr && (Item == FInline[0] || Item == FInline[1]);
  }

  int Count() const { return InList() ? FItems->Count() : static_cast<int>(Inline()); }
  // Fetches what a visit of the holders reads, a level at a time: 0 the list, 1 its table of
  // blocks, 2 the first block. Holders kept without a list need none of them.
  void Fetch(int Level) const noexcept {
    if (FItems == nullptr) return;
    if (Level == 0) {
      __builtin_prefetch(FItems.get());
    } else {
      FItems->FetchStart(Level - 1);
    }
  }
  // Raises std::out_of_range outside 0..Count()-1.
  const void* Get(int Index) const;
  void Clear() {
    FItems.reset();
    FInline = {};
  }

  const_iterator begin() const {
    if (InList() || FInline[0] == nullptr) return {nullptr, nullptr, Items().begin()};
    return {FInline.data(), FInline.data() + Inline(), Items().end()};
  }
  const_iterator end() const { return {nullptr, nullptr, Items().end()}; }

 private:
  // With three holders or more the list takes them all, and FInline is unused. Without the list
  // the first one or two slots of FInline hold the holders, in ascending order.
  bool InList() const { return FItems != nullptr && FItems->Count() > 0; }
  size_t Inline() const {
    return (FInline[0] != nullptr ? 1u : 0u) + (FInline[1] != nullptr ? 1u : 0u);
  }
  const List& Items() const;

  std::array<const void*, 2> FInline{};
  std::unique_ptr<List> FItems;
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
  friend class TSortedIntPairList;
  TSortedTObjects FHolders;
  int32_t FCount = 0;
  int32_t FValue;
  TCountClass* FOwner;
  // Position in the counter's store of pairs.
  size_t FSlot = 0;
};

// Pairs in ascending order of value, no value twice. Does not own its pairs.
class TSortedIntPairList {
 public:
  // Adds the pair unless its value is present.
  void Add(TIntPair* Pair);
  // Adds pairs in ascending order of value, none of whose values is present: all or none.
  void AddSorted(const std::vector<TIntPair*>& Pairs);
  // Index: where the value is or would be inserted.
  bool Find(int32_t Value, int& Index) const { return FItems.Find(Value, Index); }
  // The pair of the value; nullptr when the value is not in the list.
  TIntPair* FindPair(int32_t Value) const;
  // The pair of the value, added as Make() gives it when the value is not in the list.
  template <class F>
  TIntPair* FindOrAdd(int32_t Value, F&& Make) {
    return FItems.FindOrInsert(Value, [&] { return EntryOf(Make()); }).Pair;
  }
  // nullptr outside 0..Count()-1.
  TIntPair* Get(int Index) const;
  // Takes this very pair out; false when it is not in the list.
  bool Remove(const TIntPair* Pair);
  // Takes out the pair of the value when Accept(pair) says so (Accept may change the pair, not
  // its value); false when the value is not in the list or Accept refuses.
  template <class F>
  bool RemoveIf(int32_t Value, F&& Accept) {
    return FItems.EraseIf(Value, [&](const TEntry& e) { return Accept(e.Pair); });
  }
  // Takes out every pair Accept(value, pair) says so, in one pass in ascending order of value
  // (Accept may change the pair, not its value); a pair whose value Concerns(value) passes over
  // is not asked. The pairs asked are fetched a few ahead. Needs no memory.
  template <class F, class G>
  int RemoveWhere(F&& Accept, G&& Concerns) noexcept {
    auto doomed = [&](const TEntry& e) { return Concerns(e.Value) && Accept(e.Value, e.Pair); };
    auto fetch = [&](const TEntry& e) {
      if (Concerns(e.Value)) FetchWhole(e.Pair);
    };
    return FItems.EraseWhere(doomed, fetch);
  }
  // Takes out every pair Doomed(value, slot, pair) says so, asking of every pair once in
  // ascending order of value (slot: the pair's place in its counter's store, read without a
  // look at the pair); the answer is taken without a branch on it. Needs no memory.
  template <class F>
  int RemoveEvery(F&& Doomed) noexcept {
    return FItems.EraseEvery([&](const TEntry& e) { return Doomed(e.Value, e.Slot, e.Pair); });
  }
  // Takes out every pair Accept(pair) says so, fetching them a few ahead.
  template <class F>
  int RemoveWhere(F&& Accept) noexcept {
    return RemoveWhere([&](int32_t, TIntPair* Pair) { return Accept(Pair); },
                       [](int32_t) { return true; });
  }
  // Visits the pairs in ascending order of value, each with its value (which needs no look at
  // the pair).
  template <class F>
  void ForEach(F&& Visit) const {
    for (const TEntry& e : FItems) Visit(e.Value, e.Pair);
  }
  int Count() const { return FItems.Count(); }
  void Clear() { FItems.Clear(); }

 private:
  // The value beside the pair, so that a search does not visit every pair it passes; and the
  // pair's slot, in what the value leaves of the room, so that freeing many pairs at once does
  // not visit them either.
  struct TEntry {
    int32_t Value;
    uint32_t Slot;
    TIntPair* Pair;
  };
  static TEntry EntryOf(TIntPair* Pair) {
    return TEntry{Pair->FValue, static_cast<uint32_t>(Pair->FSlot), Pair};
  }
  struct TEntryTraits {
    using Key = int32_t;
    static Key KeyOf(const TEntry& Entry) { return Entry.Value; }
    static constexpr size_t kMaxBlock = 256;
  };
  TBlockedSortedList<TEntry, TEntryTraits> FItems;
};

// Counts the objects holding each upward address. A value held more than once stands in the
// multi-use list; the zero pair ("no address") always stands there, and after a holder of 0 was
// removed also in the single-use list, until Clear. Add, Remove, Leave and a Move to another
// value either complete or raise std::bad_alloc and leave the counter as it was.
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
  // What Move(Value, 0, Holder) and then Remove(0, Holder) leave behind, as an object that goes
  // moves to 0 first, without listing the holder under 0 only to take it out again.
  void Leave(int32_t Value, const void* Holder);
  // Multi-use list first; nullptr when the value is not counted.
  const TIntPair* Find(int32_t Value) const;

  // While set, a new holder that would enter at 0 is only noted by its owner and enters with
  // its first address (AddPassingZero): a reader that gives each new object its address right
  // away saves the way in and out of the zero pair's holders.
  void SetDeferNewHolders(bool Defer) { FDeferNewHolders = Defer; }
  bool DefersNewHolders() const { return FDeferNewHolders; }
  // What Add(0, Holder) and then, for a Value other than 0, Move(0, Value, Holder) leave behind.
  const TIntPair* AddPassingZero(int32_t Value, const void* Holder);
  struct TNewHolder {
    int32_t Value;
    const void* Holder;
  };
  // What AddPassingZero for each of them in turn leaves behind, with the values sorted and merged
  // into the lists at once: a reader that deferred every new object of a file enters them so,
  // instead of inserting each into the middle of the lists. Sorts Holders.
  void AddPassingZeroMany(std::vector<TNewHolder>& Holders);
  // The values of holders about to leave together, noted one by one in turn.
  class TLeavingValues {
   public:
    TLeavingValues() = default;
    // Values the counter does not count are passed over.
    void Note(int32_t Value) {
      if (FCount == 0) FFirstIsZero = Value == 0;
      ++FCount;
      if (Value == 0) ++FZeros;
      const uint64_t bit = Bit(Value);
      if (bit < FBits) FWords[bit / 64] |= uint64_t{1} << (bit % 64);
    }

   private:
    friend class TCountClass;
    // A bit a value from Low on when Exact, else a bit a hash of the value.
    uint64_t Bit(int32_t Value) const {
      if (FExact) return static_cast<uint64_t>(int64_t{Value} - FLow);
      return (static_cast<uint64_t>(static_cast<uint32_t>(Value)) * 0x9E3779B97F4A7C15ull) >>
             FShift;
    }
    bool Has(int32_t Value) const {
      const uint64_t bit = Bit(Value);
      return bit < FBits && (FWords[bit / 64] >> (bit % 64) & 1) != 0;
    }

    std::vector<uint64_t> FWords;
    uint64_t FBits = 0;
    bool FExact = false;
    int32_t FLow = 0;
    int FShift = 0;
    size_t FCount = 0;
    size_t FZeros = 0;
    bool FFirstIsZero = false;
  };
  // Room to note the values of about Expected holders (any number may be noted). The leaving
  // values in a bitmap: where the counter's values span a small range beside Expected, a bit a
  // value of it, so that a pair whose bit is set has a leaving holder and a pair held once needs
  // no look at its holder; else a bit a hash of the value, which other values may share.
  // Raises std::bad_alloc.
  TLeavingValues PrepareLeaving(size_t Expected) const;
  // What Leave for each of them in turn leaves behind, for the holders whose values were noted,
  // each given once and counted under its value by this counter (unchanged since
  // PrepareLeaving), in one walk over every pair instead of a search per holder: for many
  // holders (many objects deleted at once). Leaving is true for them and false for every other
  // holder the counter lists. Either completes or raises std::bad_alloc and leaves the counter
  // as it was.
  // Fetch (when given) fetches what Leaving reads of a holder, ahead of the question.
  void LeaveMany(const TLeavingValues& Values, bool (*Leaving)(const void* Holder),
                 void (*Fetch)(const void* Holder) = nullptr);
  // What LeaveMany walks: every pair and the holders of 0. Fewer holders than a sixteenth of it
  // leave faster one by one.
  size_t LeaveManyWalk() const;

  // Both lists: single-use entries first, then multi-use entries; nullptr out of range.
  int GetEntryCount() const;
  const TIntPair* GetEntry(int Index) const;
  int GetMultiCount() const;
  const TIntPair* GetMultiEntry(int Index) const;

  // Frees every pair but the zero pair, which keeps its count and holders in the multi-use list.
  void Clear();

 private:
  // An addition or removal in two steps: Prepare does whatever needs memory (and may raise),
  // Commit and Undo need none. So a Move can prepare both halves before it changes anything.
  struct TAddPlan {
    TIntPair* Pair = nullptr;
    bool Made = false;     // a new pair, standing in the single-use list
    bool Listed = false;   // the holder was added to the pair's holders
    bool ToMulti = false;  // the pair stands in both lists until Commit
  };
  struct TRemovePlan {
    TIntPair* Pair = nullptr;  // the multi-use pair; none: the value is in the single-use list
    bool ToSingle = false;     // the pair was added to the single-use list
  };
  TAddPlan PrepareAdd(int32_t Value, const void* Holder);
  void CommitAdd(const TAddPlan& Plan) noexcept;
  void UndoAdd(const TAddPlan& Plan, const void* Holder) noexcept;
  TRemovePlan PrepareRemove(int32_t Value);
  void CommitRemove(const TRemovePlan& Plan, int32_t Value, const void* Holder) noexcept;
  void UndoRemove(const TRemovePlan& Plan) noexcept;

  TIntPair* NewPair(int32_t Value);
  // Puts Pair into Pairs, which are in ascending order of value, at its place.
  static void InsertByValue(std::vector<TIntPair*>& Pairs, TIntPair* Pair);
  // A pair that NewPair just made goes again, slot and all.
  void DropNewPair(TIntPair* Pair) noexcept;
  void FreePair(TIntPair* Pair) noexcept;
  // The multi-use list's pair of the value. The zero pair always stands there, and every new
  // object passes through it: it needs no search.
  TIntPair* FindMulti(int32_t Value) const {
    return Value == 0 ? FZeroPair.get() : FMulti.FindPair(Value);
  }

  TSortedIntPairList FMulti;
  TSortedIntPairList FSingle;
  std::unique_ptr<TIntPair> FZeroPair;
  bool FZeroInSingle = false;
  bool FDeferNewHolders = false;
  // Owns every pair but the zero pair; the lists only refer to them. A configuration has a pair
  // for nearly every object, so they are made in chunks, and a freed slot is used again.
  static constexpr size_t kPairChunk = 16;
  // Small enough for the record pools, whose huge-page blocks a large configuration fills.
  // A slot holds a pair, or nothing yet. A free slot is one whose bit is set in FFreeSlots:
  // many pairs are freed at once by their slots alone, without a visit, and the pair that
  // stayed in a freed slot goes when the slot is used again (or with the counter).
  struct TPairChunk : TPooledRecord {
    std::array<std::variant<std::monostate, TIntPair>, kPairChunk> Slots;
  };
  // Frees a slot that holds no pair the counter lists.
  void FreeSlot(size_t Slot) noexcept {
    FFreeSlots[Slot / 64] |= uint64_t{1} << (Slot % 64);
    FFreeFrom = std::min(FFreeFrom, Slot / 64);
  }
  std::vector<std::unique_ptr<TPairChunk>> FPairChunks;
  // A bit a slot in use so far, set while it is free; no word before FFreeFrom has one set.
  std::vector<uint64_t> FFreeSlots;
  size_t FFreeFrom = 0;
  size_t FSlotsUsed = 0;
};

}  // namespace qor
