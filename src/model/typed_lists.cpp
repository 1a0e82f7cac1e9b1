#include "model/typed_lists.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace qor {

TKXBaseTypeList::~TKXBaseTypeList() {
  for (const Entry& entry : FItems) OwnedItem(entry).reset();
}

void TKXBaseTypeList::CheckIndex(int Index, bool AllowEnd) const {
  int limit = AllowEnd ? Count() : Count() - 1;
  if (Index < 0 || Index > limit) ThrowIndexError(Index);
}

void TKXBaseTypeList::ThrowIndexError(int Index) {
  throw std::out_of_range(fmt::format("List index out of bounds ({})", Index));
}

int TKXBaseTypeList::IndexOf(const TBaseType* Item) const {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [Item](const Entry& entry) { return entry.item == Item; });
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

bool TKXBaseTypeList::OwnsItem(int Index) const {
  CheckIndex(Index, false);
  return FItems[static_cast<size_t>(Index)].owned;
}

void TKXBaseTypeList::ItemChanged(TBaseType* Item, int Kind) {
  if (FBaseHandler) FBaseHandler(*this, Item, Kind);
}

void TKXBaseTypeList::InsertEntry(int Index, TBaseType* Item, bool Owned) {
  FItems.insert(FItems.begin() + Index, Entry{Item, Owned});
  try {
    ItemChanged(Item, kx_icAdded);
  } catch (...) {
    // A handler that failed half-way: the item leaves again. It is looked up only when the
    // handler has moved it, as a borrowed item may stand in the list twice.
    int at =
        Index < Count() && FItems[static_cast<size_t>(Index)].item == Item ? Index : IndexOf(Item);
    if (at >= 0) FItems.erase(FItems.begin() + at);
    throw;
  }
}

int TKXBaseTypeList::Add(std::unique_ptr<TBaseType> Item) {
  InsertEntry(Count(), Item.get(), true);
  static_cast<void>(Item.release());
  return Count() - 1;
}

void TKXBaseTypeList::Insert(int Index, std::unique_ptr<TBaseType> Item) {
  CheckIndex(Index, true);
  InsertEntry(Index, Item.get(), true);
  static_cast<void>(Item.release());
}

int TKXBaseTypeList::AddBorrowed(TBaseType* Item) {
  InsertEntry(Count(), Item, false);
  return Count() - 1;
}

void TKXBaseTypeList::Delete(int Index) {
  CheckIndex(Index, false);
  Entry entry = FItems[static_cast<size_t>(Index)];
  FItems.erase(FItems.begin() + Index);
  // Freed when the handlers are done with it, also when one of them raises.
  std::unique_ptr<TBaseType> owned = OwnedItem(entry);
  ItemChanged(entry.item, kx_icDeleted);
}

int TKXBaseTypeList::DeleteWhere(const std::function<bool(TBaseType*)>& Doomed, int First,
                                 void (*Ahead)(const TBaseType* Item)) {
  size_t kept = static_cast<size_t>(std::max(First, 0));
  // Room for every item first, so that no allocation fails while the list is taken apart.
  // Borrowed entries are rare: their places among the deleted are kept apart, so that the items
  // go to the handlers as they are.
  std::vector<TBaseType*> items = TakeDeletionRoom();
  items.reserve(FItems.size() > kept ? FItems.size() - kept : 0);
  std::vector<size_t> borrowed;
  borrowed.reserve(static_cast<size_t>(
      std::count_if(FItems.begin() + static_cast<std::ptrdiff_t>(std::min(kept, FItems.size())),
                    FItems.end(), [](const Entry& entry) { return !entry.owned; })));
  constexpr size_t kAhead = 8;
  for (size_t i = kept; i < FItems.size(); ++i) {
    if (Ahead != nullptr && i + kAhead < FItems.size()) Ahead(FItems[i + kAhead].item);
    if (!Doomed(FItems[i].item)) {
      FItems[kept++] = FItems[i];
      continue;
    }
    if (!FItems[i].owned) borrowed.push_back(items.size());
    items.push_back(FItems[i].item);
  }
  FItems.resize(std::min(kept, FItems.size()));
  const int deleted = static_cast<int>(items.size());
  // Freed when the handlers are done with them, also when one of them raises.
  struct TFree {
    std::vector<TBaseType*>& Items;
    const std::vector<size_t>& Borrowed;
    ~TFree() {
      auto lent = Borrowed.begin();
      for (size_t i = 0; i < Items.size(); ++i) {
        if (lent != Borrowed.end() && *lent == i) {
          ++lent;
        } else {
          delete Items[i];
        }
      }
      GiveDeletionRoom(std::move(Items));
    }
  } free{items, borrowed};
  if (!items.empty()) ItemsDeleted(items, borrowed.empty());
  return deleted;
}

namespace {

// The room of the last deletion's list of items, kept for the next one: deleting many items
// again and again (one device's objects, then another's) would otherwise clear fresh memory,
// page by page, each time. Per thread, as lists of several documents may be worked on at once.
thread_local std::vector<TBaseType*> gDeletionRoom;

}  // namespace

std::vector<TBaseType*> TKXBaseTypeList::TakeDeletionRoom() noexcept {
  std::vector<TBaseType*> room = std::move(gDeletionRoom);
  room.clear();
  return room;
}

void TKXBaseTypeList::GiveDeletionRoom(std::vector<TBaseType*> Room) noexcept {
  // A deletion within a handler of another gave its room back first: the larger one stays.
  if (Room.capacity() > gDeletionRoom.capacity()) gDeletionRoom = std::move(Room);
}

void TKXBaseTypeList::ItemsDeleted(const std::vector<TBaseType*>& Items, bool /*Freed*/) {
  for (TBaseType* item : Items) ItemChanged(item, kx_icDeleted);
}

std::unique_ptr<TBaseType> TKXBaseTypeList::Extract(TBaseType* Item) {
  int index = IndexOf(Item);
  if (index < 0) return nullptr;
  std::unique_ptr<TBaseType> owned = OwnedItem(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  ItemChanged(Item, kx_icExtracted);
  return owned;
}

void TKXBaseTypeList::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

void TKXBaseTypeList::Move(int From, int To) {
  CheckIndex(From, false);
  CheckIndex(To, false);
  Entry entry = FItems[static_cast<size_t>(From)];
  FItems.erase(FItems.begin() + From);
  FItems.insert(FItems.begin() + To, entry);
}

std::unique_ptr<TBaseType> TKXBaseTypeList::PutBaseItem(int Index,
                                                        std::unique_ptr<TBaseType> Item) {
  CheckIndex(Index, false);
  std::unique_ptr<TBaseType> old = OwnedItem(FItems[static_cast<size_t>(Index)]);
  FItems[static_cast<size_t>(Index)] = Entry{Item.release(), true};
  return old;
}

void TKXBaseTypeList::RenumberFrom(int First) {
  for (int i = std::max(First, 0); i < Count(); ++i) {
    if (TBaseType* item = FItems[static_cast<size_t>(i)].item) item->Index = i;
  }
}

void TKXBaseTypeList::SortItems(const BaseComparer& Comparer, bool KeepFirst) {
  if (FItems.empty()) return;
  auto first = FItems.begin() + (KeepFirst ? 1 : 0);
  // Stable: items that compare equal keep their order, in either direction of a sort.
  std::stable_sort(first, FItems.end(),
                   [&](const Entry& a, const Entry& b) { return Comparer(a.item, b.item) < 0; });
}

void TKXBaseTypeList::Reorder(const std::vector<int>& Order) {
  if (Order.size() != FItems.size()) {
    throw std::invalid_argument("The new order does not hold every item once");
  }
  std::vector<Entry> items;
  items.reserve(FItems.size());
  std::vector<bool> taken(FItems.size(), false);
  for (int from : Order) {
    const auto at = static_cast<size_t>(from);
    if (from < 0 || at >= FItems.size() || taken[at]) {
      throw std::invalid_argument("The new order does not hold every item once");
    }
    taken[at] = true;
    items.push_back(FItems[at]);
  }
  FItems.swap(items);
}

}  // namespace qor
