#pragma once

// The lists of ports, devices and objects. They own what they hold, apart from entries added as
// borrowed (items that live elsewhere, such as the special ports' own port and device while a
// file is written). They tell their owner when an item enters (kind 0), is deleted from (kind 1)
// or is extracted from (kind 2) them; the handler that the owner installs sets back references.
// A deleted item is freed after its handlers have seen it.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "model/base_types.h"

namespace qor {

enum TKXItemChange : int { kx_icAdded = 0, kx_icDeleted = 1, kx_icExtracted = 2 };

class TKXBaseTypeList {
 public:
  using BaseHandler = std::function<void(TKXBaseTypeList&, TBaseType*, int)>;
  using BaseComparer = std::function<int(const TBaseType*, const TBaseType*)>;

  TKXBaseTypeList() = default;
  TKXBaseTypeList(const TKXBaseTypeList&) = delete;
  TKXBaseTypeList& operator=(const TKXBaseTypeList&) = delete;
  // Frees the owned items without notification: an owner that wants the deletions reported
  // clears the list first, while its handlers can still run.
  virtual ~TKXBaseTypeList();

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // Raises std::out_of_range for an index outside the list.
  // Inline: lists of a large configuration are walked item by item.
  TBaseType* GetBaseItem(int Index) const {
    if (static_cast<size_t>(Index) >= FItems.size()) ThrowIndexError(Index);
    return FItems[static_cast<size_t>(Index)].item;
  }
  TBaseType* GetLastItem() const { return FItems.empty() ? nullptr : FItems.back().item; }
  int IndexOf(const TBaseType* Item) const;
  // False for a borrowed entry. Raises std::out_of_range for an index outside the list.
  bool OwnsItem(int Index) const;

  // A failed insertion (no memory, or a handler that raises) leaves the list as it was and frees
  // the item; a borrowed item is left to its owner.
  int Add(std::unique_ptr<TBaseType> Item);
  void Insert(int Index, std::unique_ptr<TBaseType> Item);
  int AddBorrowed(TBaseType* Item);
  void Delete(int Index);
  // Takes the item out and hands it over; empty when it is not in the list or was borrowed.
  std::unique_ptr<TBaseType> Extract(TBaseType* Item);
  // Deletes every item from First on that Doomed accepts, in one pass; the others keep their
  // order. Doomed is asked once an item, in order; it may mark the item, not change the list,
  // and must not raise. Each deletion is reported as Delete reports it, or all of them in one
  // report to a typed list's handler of many deletions. The number deleted.
  // Ahead (when given) is shown each item a few places before Doomed is asked about it, to fetch
  // what Doomed reads of it.
  int DeleteWhere(const std::function<bool(TBaseType*)>& Doomed, int First = 0,
                  void (*Ahead)(const TBaseType* Item) = nullptr);
  // Reports a deletion for every item, last to first.
  void Clear();
  void Move(int From, int To);
  // Replaces an entry without notification and hands over the item it held (empty when that
  // was borrowed).
  std::unique_ptr<TBaseType> PutBaseItem(int Index, std::unique_ptr<TBaseType> Item);

  // Sets every item's index to its position.
  void Renumber() { RenumberFrom(0); }
  // The same for the items from First on: after an insertion at First, the items before it have
  // not moved, and a bulk of single insertions must not renumber the whole list each time.
  void RenumberFrom(int First);
  // Sorts with the comparer, equal items in their previous order; with KeepFirst the item at
  // index 0 stays in place. The caller renumbers afterwards.
  void SortItems(const BaseComparer& Comparer, bool KeepFirst);
  // Puts the item that stood at Order[i] at i, without notification; Order holds every
  // position once, else std::invalid_argument and the list is as it was. The caller renumbers
  // afterwards.
  void Reorder(const std::vector<int>& Order);

  void SetOnBaseItemChanged(BaseHandler Handler) { FBaseHandler = std::move(Handler); }

 protected:
  virtual void ItemChanged(TBaseType* Item, int Kind);
  // The items one DeleteWhere took out, in their former order; by default each is reported on
  // its own. Freed: the list frees every one of them right after (none was borrowed).
  virtual void ItemsDeleted(const std::vector<TBaseType*>& Items, bool Freed);

 private:
  struct Entry {
    TBaseType* item;
    bool owned;
  };

  static std::vector<TBaseType*> TakeDeletionRoom() noexcept;
  static void GiveDeletionRoom(std::vector<TBaseType*> Room) noexcept;
  void CheckIndex(int Index, bool AllowEnd) const;
  [[noreturn]] static void ThrowIndexError(int Index);
  void InsertEntry(int Index, TBaseType* Item, bool Owned);
  // The owned item of an entry about to leave the list.
  static std::unique_ptr<TBaseType> OwnedItem(const Entry& Entry) {
    return std::unique_ptr<TBaseType>(Entry.owned ? Entry.item : nullptr);
  }

  std::vector<Entry> FItems;
  BaseHandler FBaseHandler;
};

template <class T>
class TKXTypedList : public TKXBaseTypeList {
 public:
  using Handler = std::function<void(TKXTypedList&, T*, int)>;
  // The items as the base type, each of them a T; whether the list frees all of them after.
  using DeletedHandler =
      std::function<void(TKXTypedList&, const std::vector<TBaseType*>&, bool Freed)>;

  T* GetItem(int Index) const { return static_cast<T*>(GetBaseItem(Index)); }
  T* GetLast() const { return static_cast<T*>(GetLastItem()); }
  int Add(std::unique_ptr<T> Item) { return TKXBaseTypeList::Add(std::move(Item)); }
  void Insert(int Index, std::unique_ptr<T> Item) {
    TKXBaseTypeList::Insert(Index, std::move(Item));
  }
  int AddBorrowed(T* Item) { return TKXBaseTypeList::AddBorrowed(Item); }
  std::unique_ptr<T> Extract(T* Item) {
    return std::unique_ptr<T>(static_cast<T*>(TKXBaseTypeList::Extract(Item).release()));
  }
  std::unique_ptr<T> PutItem(int Index, std::unique_ptr<T> Item) {
    return std::unique_ptr<T>(static_cast<T*>(PutBaseItem(Index, std::move(Item)).release()));
  }
  void SetOnItemChanged(Handler OnChanged) { FHandler = std::move(OnChanged); }
  // Takes the deletions of a DeleteWhere in one call (in their former order) in place of the
  // item handler's one call each, for an owner whose bookkeeping costs less in bulk.
  void SetOnItemsDeleted(DeletedHandler OnDeleted) { FDeletedHandler = std::move(OnDeleted); }

  template <class F>
  void ForEach(F&& Fn) const {
    for (int i = 0; i < Count(); ++i) Fn(GetItem(i));
  }

 protected:
  void ItemChanged(TBaseType* Item, int Kind) override {
    TKXBaseTypeList::ItemChanged(Item, Kind);
    if (FHandler) FHandler(*this, static_cast<T*>(Item), Kind);
  }
  void ItemsDeleted(const std::vector<TBaseType*>& Items, bool Freed) override {
    if (!FDeletedHandler) {
      TKXBaseTypeList::ItemsDeleted(Items, Freed);
      return;
    }
    for (TBaseType* item : Items) TKXBaseTypeList::ItemChanged(item, kx_icDeleted);
    FDeletedHandler(*this, Items, Freed);
  }

 private:
  Handler FHandler;
  DeletedHandler FDeletedHandler;
};

// A view of items kept sorted by a replaceable comparer; it never owns its items.
template <class T>
class TKXSortedView {
 public:
  using Comparer = std::function<int(const T*, const T*)>;

  TKXSortedView() { SetComparer(nullptr); }

  // An unset comparer compares the item references as numbers.
  void SetComparer(Comparer NewComparer) {
    FComparer = NewComparer ? std::move(NewComparer) : Comparer(&TKXSortedView::Compare);
  }
  static int Compare(const T* A, const T* B) { return A < B ? -1 : (A > B ? 1 : 0); }

  int Count() const { return static_cast<int>(FItems.size()); }
  T* GetItem(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  void Clear() { FItems.clear(); }

  // Binary search; index is the first position whose item is not less than the item.
  bool Find(const T* Item, int& Index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
      int middle = (low + high) / 2;
      int c = FComparer(FItems[static_cast<size_t>(middle)], Item);
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
        if (c == 0) found = true;
      }
    }
    Index = low;
    return found;
  }

  // Inserts before equal items; an unset item is not inserted (result 0).
  int Add(T* Item) {
    if (!Item) return 0;
    int index = 0;
    Find(Item, index);
    FItems.insert(FItems.begin() + index, Item);
    return index;
  }

  bool FindAll(const T* Item, std::vector<T*>& Result) const {
    Result.clear();
    int index = 0;
    if (!Find(Item, index)) return false;
    int first = index;
    while (first > 0 && FComparer(Item, FItems[static_cast<size_t>(first - 1)]) == 0) --first;
    for (int i = first; i < Count() && FComparer(Item, FItems[static_cast<size_t>(i)]) == 0; ++i) {
      Result.push_back(FItems[static_cast<size_t>(i)]);
    }
    return true;
  }

 private:
  std::vector<T*> FItems;
  Comparer FComparer;
};

}  // namespace qor
