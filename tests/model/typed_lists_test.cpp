#include "model/typed_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {
namespace {

struct Item : TBaseType {
  explicit Item(int k) : key(k) {}
  int key;
};

class ItemList : public TKXTypedList<Item> {};

struct Event {
  int key;
  int kind;
  bool operator==(const Event&) const = default;
};

TEST(TypedList, ReportsAddDeleteExtractAndLeavesFreeingToTheHandler) {
  ItemList list;
  std::vector<Event> events;
  std::vector<std::string> order;
  list.SetOnBaseItemChanged([&](TKXBaseTypeList&, TBaseType*, int) { order.push_back("base"); });
  list.SetOnItemChanged([&](TKXTypedList<Item>&, Item* item, int kind) {
    order.push_back("typed");
    events.push_back({item->key, kind});
    if (kind == kx_icDeleted) delete item;
  });
  list.Add(new Item(1));
  list.Add(new Item(2));
  list.Insert(0, new Item(0));
  auto kept = std::unique_ptr<Item>(static_cast<Item*>(list.Extract(list.GetItem(1))));
  list.Delete(0);
  list.Add(new Item(3));
  list.Clear();  // last to first
  EXPECT_EQ(events,
            (std::vector<Event>{{1, 0}, {2, 0}, {0, 0}, {1, 2}, {0, 1}, {3, 0}, {3, 1}, {2, 1}}));
  EXPECT_EQ(order[0], "base");
  EXPECT_EQ(order[1], "typed");
  EXPECT_EQ(kept->key, 1);
  EXPECT_EQ(list.Extract(kept.get()), nullptr);
}

TEST(TypedList, IndexErrorsRenumberAndSortKeepingTheFirst) {
  ItemList list;
  std::vector<std::unique_ptr<Item>> store;
  for (int k : {9, 5, 7, 1}) {
    store.push_back(std::make_unique<Item>(k));
    list.Add(store.back().get());
  }
  EXPECT_THROW(list.GetItem(4), std::out_of_range);
  EXPECT_THROW(list.GetItem(-1), std::out_of_range);
  EXPECT_THROW(list.Delete(4), std::out_of_range);
  EXPECT_EQ(list.GetLast()->key, 1);

  auto byKey = [](const TBaseType* a, const TBaseType* b) {
    return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
  };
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

TEST(SortedView, FindGivesTheFirstNotLessPosition) {
  Item a(1), b(3), c(3), d(5), probe3(3), probe4(4), probe0(0);
  TKXSortedView<Item> view;
  view.SetComparer([](const Item* x, const Item* y) { return x->key - y->key; });
  int index = -1;
  EXPECT_FALSE(view.Find(&probe3, index));
  EXPECT_EQ(index, 0);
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
  EXPECT_FALSE(view.FindAll(&probe4, found));
  EXPECT_TRUE(found.empty());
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
  view.SetComparer(nullptr);
  int index = -1;
  EXPECT_TRUE(view.Find(&items[1], index));
  EXPECT_EQ(index, 1);
}

}  // namespace
}  // namespace qor
