/*
 * Drives the owning item list and the sorted view with small keyed items whose destructors log
 * their keys, and compares what was reported, returned and freed with literal values. The tests
 * set handlers that record into local vectors, change the list, then check the recorded events,
 * the remaining order and the log of freed keys. Ownership is the thread through the list tests:
 * owned entries are logged when the list drops them, while borrowed and extracted ones stay with
 * the test. Handlers and items point at the test's local variables, so the order of declaration
 * matters wherever a list still holds items at the end of its scope.
 */
#include "model/typed_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {
namespace {

// Appends its key to the log when destroyed, so a log shows both which items went and in what
// order. The log must outlive the item; with a null log the item goes unrecorded.
struct Item : TBaseType {
  explicit Item(int k, std::vector<int>* freed = nullptr) : key(k), freed_(freed) {}
  ~Item() override {
    if (freed_) freed_->push_back(key);
  }
  int key;
  std::vector<int>* freed_;
};

class ItemList : public TKXTypedList<Item> {};

// One call of the typed handler. Kind is 0 for an insertion, 1 for a deletion and 2 for an
// extraction; the defaulted comparison lets whole vectors of events be compared.
struct Event {
  int key;
  int kind;
  bool operator==(const Event&) const = default;
};

TEST(TypedList, ReportsAddDeleteExtractAndFreesDeletedItemsAfterTheHandlers) {
  ItemList list;
  std::vector<Event> events;
  std::vector<std::string> order;
  std::vector<int> freed;
  list.SetOnBaseItemChanged([&](TKXBaseTypeList&, TBaseType*, int) { order.push_back("base"); });
  list.SetOnItemChanged([&](TKXTypedList<Item>&, Item* item, int kind) {
    order.push_back("typed");
    events.push_back({item->key, kind});
    // The handlers see a deleted item alive; it is freed afterwards.
    EXPECT_EQ(std::count(freed.begin(), freed.end(), item->key), 0);
  });
  list.Add(std::make_unique<Item>(1, &freed));
  list.Add(std::make_unique<Item>(2, &freed));
  list.Insert(0, std::make_unique<Item>(0, &freed));
  // The list now holds 0, 1, 2, so index 1 is item 1. Extracting it is reported with kind 2 and
  // hands it over to the test, which is why key 1 is missing from the freed keys below.
  std::unique_ptr<Item> kept = list.Extract(list.GetItem(1));
  list.Delete(0);
  EXPECT_EQ(freed, std::vector<int>{0});
  list.Add(std::make_unique<Item>(3, &freed));
  // The list is declared before the log and so outlives it: once emptied here, it has no item left
  // that could write to a destroyed vector.
  list.Clear();  // last to first
  EXPECT_EQ(events,
            (std::vector<Event>{{1, 0}, {2, 0}, {0, 0}, {1, 2}, {0, 1}, {3, 0}, {3, 1}, {2, 1}}));
  EXPECT_EQ(freed, (std::vector<int>{0, 3, 2}));
  EXPECT_EQ(order[0], "base");
  EXPECT_EQ(order[1], "typed");
  EXPECT_EQ(kept->key, 1);
  // Item 1 has already left the list, so nothing is found and kept remains its owner.
  EXPECT_EQ(list.Extract(kept.get()), nullptr);
}

// A typed handler of many deletions takes one DeleteWhere's items in one call, in their order;
// without it each deletion is reported on its own. Either way the base handler sees each item
// and the items are freed after the handlers.
TEST(TypedList, DeleteWhereReportsEachDeletionOrAllAtOnce) {
  for (bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "at once" : "each");
    std::vector<int> freed;
    std::vector<Event> events;
    std::vector<std::vector<int>> batches;
    std::vector<bool> batchesFreed;
    int base = 0;
    // Declared after the log and before the list, so the list goes first and this item can still
    // write its own key when it is destroyed.
    Item lent(7, &freed);
    ItemList list;
    for (int k : {0, 1, 2, 3, 4, 5}) list.Add(std::make_unique<Item>(k, &freed));
    // Added before the handlers are set, so the counts below hold deletions alone.
    list.AddBorrowed(&lent);
    list.SetOnBaseItemChanged([&](TKXBaseTypeList&, TBaseType*, int) { ++base; });
    list.SetOnItemChanged([&](TKXTypedList<Item>&, Item* item, int kind) {
      events.push_back({item->key, kind});
      EXPECT_EQ(std::count(freed.begin(), freed.end(), item->key), 0);
    });
    if (atOnce) {
      list.SetOnItemsDeleted(
          [&](TKXTypedList<Item>&, const std::vector<TBaseType*>& items, bool allFreed) {
            batchesFreed.push_back(allFreed);
            std::vector<int> keys;
            for (TBaseType* each : items) {
              const Item* item = static_cast<const Item*>(each);
              keys.push_back(item->key);
              EXPECT_EQ(std::count(freed.begin(), freed.end(), item->key), 0);
            }
            batches.push_back(keys);
          });
    }
    auto odd = [](const TBaseType* i) { return static_cast<const Item*>(i)->key % 2 == 1; };
    auto three = [](const TBaseType* i) { return static_cast<const Item*>(i)->key == 3; };
    // The second argument is the index where the search starts. The list holds 0, 1, 2, 3, 4, 5,
    // 7, so item 3 at index 3 goes and one deletion is counted.
    EXPECT_EQ(list.DeleteWhere(three, 2), 1);
    EXPECT_EQ(list.DeleteWhere(odd, 2), 2);  // item 1 comes before the first one asked
    std::vector<int> keys;
    list.ForEach([&](Item* i) { keys.push_back(i->key); });
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(base, 3);
    EXPECT_EQ(freed, (std::vector<int>{3, 5}));  // the borrowed item is left to its owner
    if (atOnce) {
      EXPECT_TRUE(events.empty());
      // The second batch has the borrowed item 7 beside the owned item 5, so its flag is false;
      // the first holds just the owned item 3.
      EXPECT_EQ(batches, (std::vector<std::vector<int>>{{3}, {5, 7}}));
      // The handler learns whether every item it is given is freed after it.
      EXPECT_EQ(batchesFreed, (std::vector<bool>{true, false}));
    } else {
      EXPECT_EQ(events, (std::vector<Event>{{3, 1}, {5, 1}, {7, 1}}));
    }
    EXPECT_EQ(list.DeleteWhere(odd, 2), 0);
    // A search without a match makes no call with an empty batch: the count stays at the two
    // batches from above.
    EXPECT_EQ(batches.size(), atOnce ? 2u : 0u);
  }
}

TEST(TypedList, BorrowedEntriesAreNeverFreed) {
  std::vector<int> freed;
  Item lent(7, &freed);
  {
    ItemList list;
    list.AddBorrowed(&lent);
    list.Add(std::make_unique<Item>(8, &freed));
    list.AddBorrowed(&lent);
    EXPECT_FALSE(list.OwnsItem(0));
    EXPECT_TRUE(list.OwnsItem(1));
    // The entries are lent, 8, lent; the move makes them 8, lent, lent, so Delete(1) then drops a
    // borrowed entry and frees nothing.
    list.Move(0, 1);
    EXPECT_TRUE(list.OwnsItem(0));  // the flag travels with its entry
    list.Delete(1);
    EXPECT_EQ(list.Extract(&lent), nullptr);  // out of the list, still its owner's
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(freed.empty());
    // The old owned item comes back to the caller instead of being freed. At the end of the block
    // replaced is destroyed before the list, which gives 8, then 9.
    std::unique_ptr<Item> replaced = list.PutItem(0, std::make_unique<Item>(9, &freed));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->key, 8);
    list.AddBorrowed(&lent);
  }  // a list that goes frees what it owns, without notification
  EXPECT_EQ(freed, (std::vector<int>{8, 9}));
}

TEST(TypedList, AnInsertionWhoseHandlerRaisesLeavesTheListAsItWas) {
  std::vector<int> freed;
  ItemList list;
  list.Add(std::make_unique<Item>(1, &freed));
  list.SetOnItemChanged([](TKXTypedList<Item>&, Item* item, int kind) {
    if (kind == kx_icAdded && item->key == 2) throw std::runtime_error("refused");
  });
  EXPECT_THROW(list.Insert(0, std::make_unique<Item>(2, &freed)), std::runtime_error);
  EXPECT_THROW(list.Add(std::make_unique<Item>(2, &freed)), std::runtime_error);
  Item lent(2, &freed);
  EXPECT_THROW(list.AddBorrowed(&lent), std::runtime_error);
  EXPECT_EQ(freed, (std::vector<int>{2, 2}));  // the two owned ones, not the lent one
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->key, 1);
  // With one item in the list the last valid insert position is 1. The refused item was already
  // handed over, so it is freed although it never entered the list.
  EXPECT_THROW(list.Insert(2, std::make_unique<Item>(3, &freed)), std::out_of_range);
  EXPECT_EQ(freed.back(), 3);

  // A lent item may stand in a list twice: the entry that failed is the one that goes.
  list.SetOnItemChanged(nullptr);
  list.AddBorrowed(&lent);
  list.Add(std::make_unique<Item>(4, &freed));
  list.SetOnItemChanged([](TKXTypedList<Item>&, Item* item, int kind) {
    if (kind == kx_icAdded && item->key == 2) throw std::runtime_error("refused");
  });
  // The list is 1, lent, 4 and the new entry comes fourth. Undoing the insertion by looking for
  // the pointer would take the entry at index 1 and leave 1, 4, lent.
  EXPECT_THROW(list.AddBorrowed(&lent), std::runtime_error);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(1), &lent);
  EXPECT_EQ(list.GetItem(2)->key, 4);
}

TEST(TypedList, IndexErrorsRenumberAndSortKeepingTheFirst) {
  ItemList list;
  for (int k : {9, 5, 7, 1}) list.Add(std::make_unique<Item>(k));
  EXPECT_THROW(list.GetItem(4), std::out_of_range);
  EXPECT_THROW(list.GetItem(-1), std::out_of_range);
  EXPECT_THROW(list.Delete(4), std::out_of_range);
  EXPECT_EQ(list.GetLast()->key, 1);

  auto byKey = [](const TBaseType* a, const TBaseType* b) {
    return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
  };
  // With true the first item keeps its place and the rest are sorted: 9, 5, 7, 1 becomes 9, 1, 5,
  // 7. With false, below, item 1 comes to the front.
  list.SortItems(byKey, true);
  list.Renumber();
  std::vector<int> keys;
  list.ForEach([&](Item* i) {
    keys.push_back(i->key);
    EXPECT_EQ(i->Index, static_cast<int>(keys.size()) - 1);
  });
  EXPECT_EQ(keys, (std::vector<int>{9, 1, 5, 7}));
  list.SortItems(byKey, false);
  EXPECT_EQ(list.GetItem(0)->key, 1);

  ItemList empty;
  empty.SortItems(byKey, true);  // nothing to do
  EXPECT_EQ(empty.GetLast(), nullptr);
}

TEST(TypedList, ReorderTakesAPermutationAndRefusesAnyOtherOrderUnchanged) {
  ItemList list;
  std::vector<Event> events;
  for (int k : {10, 11, 12, 13}) list.Add(std::make_unique<Item>(k));
  list.SetOnItemChanged([&](TKXTypedList<Item>&, Item* i, int kind) {
    events.push_back({i->key, kind});
  });
  auto keys = [&] {
    std::vector<int> k;
    list.ForEach([&](Item* i) { k.push_back(i->key); });
    return k;
  };
  // Each number is the old index of the item that takes this place: 2, 0, 3, 1 picks 12, 10, 13,
  // 11.
  list.Reorder({2, 0, 3, 1});
  EXPECT_EQ(keys(), (std::vector<int>{12, 10, 13, 11}));
  // In turn: too short, too long, an index twice, an index past the end and a negative one.
  for (const std::vector<int>& bad : std::vector<std::vector<int>>{
           {0, 1, 2}, {0, 1, 2, 3, 0}, {0, 1, 1, 3}, {0, 1, 2, 4}, {-1, 1, 2, 3}}) {
    EXPECT_THROW(list.Reorder(bad), std::invalid_argument) << bad.size();
    EXPECT_EQ(keys(), (std::vector<int>{12, 10, 13, 11}));
  }
  EXPECT_TRUE(events.empty());
}

TEST(SortedView, FindGivesTheFirstNotLessPosition) {
  Item a(1), b(3), c(3), d(5), probe3(3), probe4(4), probe0(0);
  TKXSortedView<Item> view;
  view.SetComparer([](const Item* x, const Item* y) { return x->key - y->key; });
  int index = -1;
  EXPECT_FALSE(view.Find(&probe3, index));
  EXPECT_EQ(index, 0);
  // Added out of order, they stand as keys 1, 3, 3, 5. Key 3 is first found at 1; key 4 is absent
  // and gets 3, the place where it would be inserted.
  for (Item* i : {&d, &b, &a, &c}) view.Add(i);
  EXPECT_TRUE(view.Find(&probe3, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(view.Find(&probe4, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(view.Find(&probe0, index));
  EXPECT_EQ(index, 0);

  std::vector<Item*> found;
  EXPECT_TRUE(view.FindAll(&probe3, found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->key, 3);
  EXPECT_EQ(found[1]->key, 3);
  // The vector still holds the two items of the search before; a search without a match empties
  // it.
  EXPECT_FALSE(view.FindAll(&probe4, found));
  EXPECT_TRUE(found.empty());
  // A null item is not stored: the call returns 0 and the count stays at 4.
  EXPECT_EQ(view.Add(nullptr), 0);
  EXPECT_EQ(view.Count(), 4);
}

TEST(SortedView, DefaultComparerOrdersByReference) {
  Item items[3] = {Item(0), Item(0), Item(0)};
  TKXSortedView<Item> view;
  view.Add(&items[2]);
  view.Add(&items[0]);
  view.Add(&items[1]);
  EXPECT_EQ(view.GetItem(0), &items[0]);
  EXPECT_EQ(view.GetItem(2), &items[2]);
  view.SetComparer([](const Item*, const Item*) { return 0; });
  // A null comparer brings back the order by address. A comparer that still called all items equal
  // would find position 0, not 1.
  view.SetComparer(nullptr);
  int index = -1;
  EXPECT_TRUE(view.Find(&items[1], index));
  EXPECT_EQ(index, 1);
}

}  // namespace
}  // namespace qor
