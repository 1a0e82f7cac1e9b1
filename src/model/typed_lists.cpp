#include "model/typed_lists.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace qor {

void TKXBaseTypeList::CheckIndex(int index, bool allowEnd) const {
  int limit = allowEnd ? Count() : Count() - 1;
  if (index < 0 || index > limit) {
    throw std::out_of_range(fmt::format("List index out of bounds ({})", index));
  }
}

TBaseType* TKXBaseTypeList::GetBaseItem(int index) const {
  CheckIndex(index, false);
  return items_[index];
}

int TKXBaseTypeList::IndexOf(const TBaseType* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TKXBaseTypeList::ItemChanged(TBaseType* item, int kind) {
  if (baseHandler_) baseHandler_(*this, item, kind);
}

int TKXBaseTypeList::Add(TBaseType* item) {
  items_.push_back(item);
  ItemChanged(item, kx_icAdded);
  return Count() - 1;
}

void TKXBaseTypeList::Insert(int index, TBaseType* item) {
  CheckIndex(index, true);
  items_.insert(items_.begin() + index, item);
  ItemChanged(item, kx_icAdded);
}

void TKXBaseTypeList::Delete(int index) {
  CheckIndex(index, false);
  TBaseType* item = items_[index];
  items_.erase(items_.begin() + index);
  ItemChanged(item, kx_icDeleted);
}

TBaseType* TKXBaseTypeList::Extract(TBaseType* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  items_.erase(items_.begin() + index);
  ItemChanged(item, kx_icExtracted);
  return item;
}

void TKXBaseTypeList::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

void TKXBaseTypeList::Move(int from, int to) {
  CheckIndex(from, false);
  CheckIndex(to, false);
  TBaseType* item = items_[from];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
}

void TKXBaseTypeList::PutBaseItem(int index, TBaseType* item) {
  CheckIndex(index, false);
  items_[index] = item;
}

void TKXBaseTypeList::RenumberFrom(int First) {
  for (int i = std::max(First, 0); i < Count(); ++i) {
    if (items_[i]) items_[i]->Index = i;
  }
}

void TKXBaseTypeList::SortItems(const BaseComparer& comparer, bool keepFirst) {
  if (items_.empty()) return;
  auto first = items_.begin() + (keepFirst ? 1 : 0);
  std::sort(first, items_.end(),
            [&](const TBaseType* a, const TBaseType* b) { return comparer(a, b) < 0; });
}

}  // namespace qor
