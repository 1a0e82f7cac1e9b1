#include "model/typed_lists.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace qor {

TKXBaseTypeList::~TKXBaseTypeList() {
  for (const Entry& entry : FItems) OwnedItem(entry).reset();
}

void TKXBaseTypeList::CheckIndex(int index, bool allowEnd) const {
  int limit = allowEnd ? Count() : Count() - 1;
  if (index < 0 || index > limit) {
    throw std::out_of_range(fmt::format("List index out of bounds ({})", index));
  }
}

TBaseType* TKXBaseTypeList::GetBaseItem(int index) const {
  CheckIndex(index, false);
  return FItems[static_cast<size_t>(index)].item;
}

int TKXBaseTypeList::IndexOf(const TBaseType* item) const {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [item](const Entry& entry) { return entry.item == item; });
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

bool TKXBaseTypeList::OwnsItem(int index) const {
  CheckIndex(index, false);
  return FItems[static_cast<size_t>(index)].owned;
}

void TKXBaseTypeList::ItemChanged(TBaseType* item, int kind) {
  if (FBaseHandler) FBaseHandler(*this, item, kind);
}

void TKXBaseTypeList::InsertEntry(int index, TBaseType* item, bool owned) {
  FItems.insert(FItems.begin() + index, Entry{item, owned});
  try {
    ItemChanged(item, kx_icAdded);
  } catch (...) {
    // A handler that failed half-way: the item leaves again. It is looked up only when the
    // handler has moved it, as a borrowed item may stand in the list twice.
    int at = index < Count() && FItems[static_cast<size_t>(index)].item == item ? index : IndexOf(item);
    if (at >= 0) FItems.erase(FItems.begin() + at);
    throw;
  }
}

int TKXBaseTypeList::Add(std::unique_ptr<TBaseType> item) {
  InsertEntry(Count(), item.get(), true);
  static_cast<void>(item.release());
  return Count() - 1;
}

void TKXBaseTypeList::Insert(int index, std::unique_ptr<TBaseType> item) {
  CheckIndex(index, true);
  InsertEntry(index, item.get(), true);
  static_cast<void>(item.release());
}

int TKXBaseTypeList::AddBorrowed(TBaseType* item) {
  InsertEntry(Count(), item, false);
  return Count() - 1;
}

void TKXBaseTypeList::Delete(int index) {
  CheckIndex(index, false);
  Entry entry = FItems[static_cast<size_t>(index)];
  FItems.erase(FItems.begin() + index);
  // Freed when the handlers are done with it, also when one of them raises.
  std::unique_ptr<TBaseType> owned = OwnedItem(entry);
  ItemChanged(entry.item, kx_icDeleted);
}

std::unique_ptr<TBaseType> TKXBaseTypeList::Extract(TBaseType* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  std::unique_ptr<TBaseType> owned = OwnedItem(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  ItemChanged(item, kx_icExtracted);
  return owned;
}

void TKXBaseTypeList::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

void TKXBaseTypeList::Move(int from, int to) {
  CheckIndex(from, false);
  CheckIndex(to, false);
  Entry entry = FItems[static_cast<size_t>(from)];
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, entry);
}

std::unique_ptr<TBaseType> TKXBaseTypeList::PutBaseItem(int index,
                                                        std::unique_ptr<TBaseType> item) {
  CheckIndex(index, false);
  std::unique_ptr<TBaseType> old = OwnedItem(FItems[static_cast<size_t>(index)]);
  FItems[static_cast<size_t>(index)] = Entry{item.release(), true};
  return old;
}

void TKXBaseTypeList::RenumberFrom(int First) {
  for (int i = std::max(First, 0); i < Count(); ++i) {
    if (TBaseType* item = FItems[static_cast<size_t>(i)].item) item->Index = i;
  }
}

void TKXBaseTypeList::SortItems(const BaseComparer& comparer, bool keepFirst) {
  if (FItems.empty()) return;
  auto first = FItems.begin() + (keepFirst ? 1 : 0);
  std::sort(first, FItems.end(),
            [&](const Entry& a, const Entry& b) { return comparer(a.item, b.item) < 0; });
}

}  // namespace qor
