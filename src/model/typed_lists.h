#pragma once

// The lists of ports, devices and objects. They tell their owner when an item enters (kind 0),
// is deleted from (kind 1) or is extracted from (kind 2) them; the handler that the owner installs
// sets back references and frees deleted items, so the lists themselves never free anything.

#include <algorithm>
#include <functional>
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
  virtual ~TKXBaseTypeList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // Raises std::out_of_range for an index outside the list.
  TBaseType* GetBaseItem(int index) const;
  TBaseType* GetLastItem() const { return items_.empty() ? nullptr : items_.back(); }
  int IndexOf(const TBaseType* item) const;

  int Add(TBaseType* item);
  void Insert(int index, TBaseType* item);
  void Delete(int index);
  // Takes the item out without deleting it; nullptr when it is not in the list.
  TBaseType* Extract(TBaseType* item);
  // Reports a deletion for every item, last to first.
  void Clear();
  void Move(int from, int to);
  // Replaces an entry without notification.
  void PutBaseItem(int index, TBaseType* item);

  // Sets every item's index to its position.
  void Renumber() { RenumberFrom(0); }
  // The same for the items from First on: after an insertion at First, the items before it have
  // not moved, and a bulk of single insertions must not renumber the whole list each time.
  void RenumberFrom(int First);
  // Sorts with the comparer; with keepFirst the item at index 0 stays in place. The caller
  // renumbers afterwards.
  void SortItems(const BaseComparer& comparer, bool keepFirst);

  void SetOnBaseItemChanged(BaseHandler handler) { baseHandler_ = std::move(handler); }

 protected:
  virtual void ItemChanged(TBaseType* item, int kind);

 private:
  void CheckIndex(int index, bool allowEnd) const;

  std::vector<TBaseType*> items_;
  BaseHandler baseHandler_;
};

template <class T>
class TKXTypedList : public TKXBaseTypeList {
 public:
  using Handler = std::function<void(TKXTypedList&, T*, int)>;

  T* GetItem(int index) const { return static_cast<T*>(GetBaseItem(index)); }
  T* GetLast() const { return static_cast<T*>(GetLastItem()); }
  void PutItem(int index, T* item) { PutBaseItem(index, item); }
  void SetOnItemChanged(Handler handler) { handler_ = std::move(handler); }

  template <class F>
  void ForEach(F&& f) const {
    for (int i = 0; i < Count(); ++i) f(GetItem(i));
  }

 protected:
  void ItemChanged(TBaseType* item, int kind) override {
    TKXBaseTypeList::ItemChanged(item, kind);
    if (handler_) handler_(*this, static_cast<T*>(item), kind);
  }

 private:
  Handler handler_;
};

// A view of items kept sorted by a replaceable comparer; it never owns its items.
template <class T>
class TKXSortedView {
 public:
  using Comparer = std::function<int(const T*, const T*)>;

  TKXSortedView() { SetComparer(nullptr); }

  // An unset comparer compares the item references as numbers.
  void SetComparer(Comparer comparer) {
    comparer_ = comparer ? std::move(comparer) : Comparer(&TKXSortedView::Compare);
  }
  static int Compare(const T* a, const T* b) { return a < b ? -1 : (a > b ? 1 : 0); }

  int Count() const { return static_cast<int>(items_.size()); }
  T* GetItem(int index) const { return items_.at(index); }
  void Clear() { items_.clear(); }

  // Binary search; index is the first position whose item is not less than the item.
  bool Find(const T* item, int& index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
      int middle = (low + high) / 2;
      int c = comparer_(items_[middle], item);
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
        if (c == 0) found = true;
      }
    }
    index = low;
    return found;
  }

  // Inserts before equal items; an unset item is not inserted (result 0).
  int Add(T* item) {
    if (!item) return 0;
    int index = 0;
    Find(item, index);
    items_.insert(items_.begin() + index, item);
    return index;
  }

  bool FindAll(const T* item, std::vector<T*>& result) const {
    result.clear();
    int index = 0;
    if (!Find(item, index)) return false;
    int first = index;
    while (first > 0 && comparer_(item, items_[first - 1]) == 0) --first;
    for (int i = first; i < Count() && comparer_(item, items_[i]) == 0; ++i) {
      result.push_back(items_[i]);
    }
    return true;
  }

 private:
  std::vector<T*> items_;
  Comparer comparer_;
};

}  // namespace qor
