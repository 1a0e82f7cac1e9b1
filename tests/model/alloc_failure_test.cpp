// Allocation failures on demand. This program replaces the global allocation functions; a test
// arms a countdown, and the allocation it reaches fails once with std::bad_alloc. Each operation
// is run with its first allocation failing, then its second, and so on until it runs through:
// every failure must reach the caller as std::bad_alloc and leave the lists and registries as
// they were; anything it leaks is reported by LeakSanitizer when the program ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/constants.h"
#include "model/containers.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

#include "document_fixtures.h"
#include "int_block_traits.h"
#include "owner_fixture.h"

namespace {

// Allocations still allowed before the one that fails; -1: none fails.
long gAllowed = -1;
bool gInjected = false;

void* Allocate(std::size_t size) {
  if (gAllowed == 0) {
    gAllowed = -1;
    gInjected = true;
    throw std::bad_alloc();
  }
  if (gAllowed > 0) --gAllowed;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
// Callers of the nothrow forms cope without the memory (a sort's buffer), so no failure is
// injected there; they only have to pair with the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace qor {
namespace {

using test::MakeDoc;

// Runs the operation with allocation 0, 1, ... failing until it runs through without reaching
// the failure; after each failure Check compares the state with the one before. The number of
// failure points.
template <class Operation, class Check>
long ForEachFailurePoint(Operation&& operation, Check&& check) {
  const ::testing::TestResult& result =
      *::testing::UnitTest::GetInstance()->current_test_info()->result();
  const int reported = result.total_part_count();
  for (long n = 0;; ++n) {
    gInjected = false;
    bool raised = false;
    gAllowed = n;
    try {
      operation();
    } catch (const std::bad_alloc&) {
      raised = true;
    }
    gAllowed = -1;
    if (!gInjected) {
      EXPECT_FALSE(raised);
      return n;
    }
    EXPECT_TRUE(raised) << "allocation " << n << " failed and the operation carried on";
    check(n);
    // The first failure point that breaks something says enough.
    if (result.total_part_count() != reported) return n;
  }
}

// DeleteMarkedObjects(3) with allocation N failing, the failure caught; whether it came.
bool DeleteMarkedFailingAt(TKXSetupData& Doc, long N) {
  gInjected = false;
  gAllowed = N;
  try {
    Doc.DeleteMarkedObjects(3);
  } catch (const std::bad_alloc&) {
  }
  gAllowed = -1;
  return gInjected;
}

// ---------------------------------------------------------------------------------------------
// The blocked sorted list: tiny blocks, so that insertions split them and removals drop and
// join them.

using TTinyList = TBlockedSortedList<int, TIntBlockTraits<4>>;

std::vector<int> Items(const TTinyList& list) {
  return std::vector<int>(list.begin(), list.end());
}

// Every item is found where it stands: the block keys agree with the blocks.
void ExpectFindsEveryItem(const TTinyList& list, long failure) {
  int expected = 0;
  for (int item : list) {
    int index = -1;
    EXPECT_TRUE(list.Find(item, index)) << item << " after failure " << failure;
    EXPECT_EQ(index, expected++) << item << " after failure " << failure;
  }
  EXPECT_EQ(list.Count(), expected);
}

TEST(AllocationFailure, BlockedSortedListInsertAndEraseLeaveTheListAsItWas) {
  TTinyList list;
  // The first item of an empty list: a failure leaves no empty block behind.
  ForEachFailurePoint([&] { list.Insert(0); },
                      [&](long n) {
                        EXPECT_EQ(list.Count(), 0) << "failure " << n;
                        EXPECT_TRUE(list.begin() == list.end()) << "failure " << n;
                      });
  for (int v = 0; v <= 40; v += 2) list.Insert(v);
  // Odd values land in every block, splitting the full ones; then they go again.
  for (int v : {-1, 1, 9, 19, 21, 39, 41}) {
    std::vector<int> before = Items(list);
    ForEachFailurePoint([&] { list.Insert(v); },
                        [&](long n) {
                          EXPECT_EQ(Items(list), before) << "insert " << v << ", failure " << n;
                          ExpectFindsEveryItem(list, n);
                        });
    ExpectFindsEveryItem(list, -1);
  }
  for (int v : {19, 0, 2, 4, 6, 41, 40, 38, 21, 20, 22}) {
    std::vector<int> before = Items(list);
    long points = ForEachFailurePoint(
        [&] { list.Erase(v); },
        [&](long n) { EXPECT_EQ(Items(list), before) << "erase " << v << ", failure " << n; });
    // Taking an item out needs no memory, so it cannot fail half-way.
    EXPECT_EQ(points, 0) << "erase " << v;
    ExpectFindsEveryItem(list, -1);
  }
}

TEST(AllocationFailure, BlockedSortedListInsertSortedAddsAllOrNone) {
  // A few items into many are merged into their blocks; many into few into new blocks.
  struct Case {
    std::vector<int> Before;
    std::vector<int> Added;
  };
  std::vector<int> many;
  for (int v = 0; v <= 200; v += 2) many.push_back(v);
  const Case cases[] = {
      {many, {-1, 9, 81}},
      {many, {-5, -3, 1, 3, 5, 199, 201}},  // runs that overflow their blocks, at both ends
      {{10, 20}, {1, 3, 5, 11, 13, 15, 17, 21, 23}},
      {{}, {1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    TTinyList list;
    for (int v : c.Before) list.Insert(v);
    std::vector<int> before = Items(list);
    ForEachFailurePoint([&] { list.InsertSorted(c.Added); },
                        [&](long n) {
                          EXPECT_EQ(Items(list), before) << "failure " << n;
                          ExpectFindsEveryItem(list, n);
                        });
    std::vector<int> all = c.Before;
    all.insert(all.end(), c.Added.begin(), c.Added.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Items(list), all);
    ExpectFindsEveryItem(list, -1);
  }
}

// A list of one full block, which has no block keys, takes a few items: the block becomes two,
// with their keys, or the list stays as it was.
TEST(AllocationFailure, BlockedSortedListOfOneBlockTakesFewItemsAllOrNone) {
  using TList = TBlockedSortedList<int, TIntBlockTraits<32>>;
  for (const std::vector<int>& added : {std::vector<int>{99}, std::vector<int>{-1}}) {
    TList list;
    for (int v = 0; v < 64; v += 2) list.Insert(v);
    const std::vector<int> before(list.begin(), list.end());
    auto expectFound = [&](long n) {
      int expected = 0;
      for (int item : list) {
        int index = -1;
        EXPECT_TRUE(list.Find(item, index)) << item << " after failure " << n;
        EXPECT_EQ(index, expected++) << item << " after failure " << n;
      }
    };
    ForEachFailurePoint([&] { list.InsertSorted(added); },
                        [&](long n) {
                          EXPECT_EQ(std::vector<int>(list.begin(), list.end()), before)
                              << "failure " << n;
                          expectFound(n);
                        });
    std::vector<int> all = before;
    all.insert(all.end(), added.begin(), added.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), all);
    expectFound(-1);
  }
}

// ---------------------------------------------------------------------------------------------
// The address counter

struct TCounterEntry {
  int32_t Value;
  int32_t Count;
  std::vector<const void*> Holders;
  bool operator==(const TCounterEntry&) const = default;
};

void PrintTo(const TCounterEntry& e, std::ostream* os) {
  *os << "{" << e.Value << " x" << e.Count << ", " << e.Holders.size() << " listed}";
}

// Both lists in order, and where the multi-use list starts.
std::pair<std::vector<TCounterEntry>, int> Snapshot(const TCountClass& counter) {
  std::vector<TCounterEntry> entries;
  for (int i = 0; i < counter.GetEntryCount(); ++i) {
    const TIntPair* pair = counter.GetEntry(i);
    const TSortedTObjects& holders = pair->GetHolders();
    entries.push_back({pair->GetValue(), pair->GetCount(),
                       std::vector<const void*>(holders.begin(), holders.end())});
  }
  return {entries, counter.GetEntryCount() - counter.GetMultiCount()};
}

TEST(AllocationFailure, AddressCounterChangesCompleteOrLeaveTheCounterAsItWas) {
  int holders[8];
  enum Op { kAdd, kMove, kLeave, kPass };
  struct Case {
    const char* what;
    Op op;
    int32_t from;
    int32_t to;
    int holder;
  };
  // Each case starts from 0 held by holders 0 and 1, 5 by 2, 6 by 6, 7 by 3 and 4: small lists
  // that are full, so that a change needs memory somewhere. Only the last holder of a value
  // leaves without.
  // clang-format off
  const Case cases[] = {
      {"a new value",                        kAdd,   0,  9, 5},
      {"a second holder of a value",         kAdd,   0,  5, 5},
      {"a third holder of a value",          kAdd,   0,  7, 5},
      {"a holder of 0",                      kAdd,   0,  0, 5},
      {"a move to a new value",              kMove,  5, 11, 2},
      {"a move onto a held value",           kMove,  5,  7, 2},
      {"a move to 0",                        kMove,  7,  0, 3},
      {"a move from 0 to a new value",       kMove,  0, 12, 0},
      {"a holder of a shared value leaves",  kLeave, 7,  0, 3},
      {"the only holder of a value leaves",  kLeave, 5,  0, 2},
      {"a holder of 0 leaves",               kLeave, 0,  0, 0},
      {"a new holder entering a new value",  kPass,  0, 13, 5},
      {"a new holder entering a held value", kPass,  0,  7, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    TCountClass counter;
    counter.Add(0, &holders[0]);
    counter.Add(0, &holders[1]);
    counter.Add(5, &holders[2]);
    counter.Add(7, &holders[3]);
    counter.Add(7, &holders[4]);
    counter.Add(6, &holders[6]);
    auto before = Snapshot(counter);
    const void* holder = &holders[c.holder];
    ForEachFailurePoint(
        [&] {
          if (c.op == kAdd) counter.Add(c.to, holder);
          if (c.op == kMove) counter.Move(c.from, c.to, holder);
          if (c.op == kLeave) counter.Leave(c.from, holder);
          if (c.op == kPass) counter.AddPassingZero(c.to, holder);
        },
        [&](long n) { EXPECT_EQ(Snapshot(counter), before) << c.what << ", failure " << n; });
    const TIntPair* pair = counter.Find(c.op == kLeave ? c.from : c.to);
    EXPECT_EQ(pair != nullptr && pair->GetHolders().Contains(holder), c.op != kLeave) << c.what;
  }
}

TEST(AllocationFailure, ManyNewHoldersEnterTogetherOrNotAtAll) {
  int holders[40];
  // New values, values held once that become shared, a shared one, the zero pair joining the
  // single-use list; with few counted values the new ones are merged into new blocks.
  std::vector<TCountClass::TNewHolder> batch;
  for (int i = 10; i < 40; ++i) batch.push_back({i % 3 == 0 ? 5 : 100 + i, &holders[i]});
  batch.push_back({7, &holders[9]});
  batch.push_back({6, &holders[8]});
  TCountClass counter;
  counter.Add(0, &holders[0]);
  counter.Add(5, &holders[2]);
  counter.Add(7, &holders[3]);
  counter.Add(7, &holders[4]);
  counter.Add(6, &holders[6]);
  auto before = Snapshot(counter);
  ForEachFailurePoint(
      [&] {
        std::vector<TCountClass::TNewHolder> copy = batch;
        counter.AddPassingZeroMany(copy);
      },
      [&](long n) { EXPECT_EQ(Snapshot(counter), before) << "failure " << n; });
  EXPECT_EQ(counter.Find(5)->GetCount(), 11);
  EXPECT_EQ(counter.Find(6)->GetCount(), 2);
  EXPECT_EQ(counter.Find(138)->GetCount(), 1);
}

TEST(AllocationFailure, ManyHoldersLeaveTogetherOrNotAtAll) {
  int holders[40] = {};  // set while leaving
  // Values held once, shared values that stay shared or become single, holders of 0 and the
  // zero pair joining the single-use list.
  TCountClass counter;
  std::vector<int32_t> leaving;
  for (int i = 0; i < 40; ++i) {
    const int32_t value = i < 4 ? 0 : (i % 4 == 0 ? 5 : (i % 7 == 0 ? 9 : 100 + i));
    counter.Add(value, &holders[i]);
    if (i % 2 == 0) {
      leaving.push_back(value);
      holders[i] = 1;
    }
  }
  auto before = Snapshot(counter);
  ForEachFailurePoint(
      [&] {
        TCountClass::TLeavingValues values = counter.PrepareLeaving(leaving.size());
        for (int32_t value : leaving) values.Note(value);
        counter.LeaveMany(values,
                          [](const void* Holder) { return *static_cast<const int*>(Holder) != 0; });
      },
      [&](long n) { EXPECT_EQ(Snapshot(counter), before) << "failure " << n; });
  EXPECT_EQ(counter.Find(0)->GetCount(), 2);
  EXPECT_EQ(counter.Find(106), nullptr);
  EXPECT_EQ(counter.Find(105)->GetCount(), 1);
}

// Objects deleted together leave the address counter together. Should memory run out on the
// way, the deletion has not begun (the counter as it was) or its objects left one by one (the
// counter as deleting each in turn leaves it), never a part of them.
TEST(AllocationFailure, DeletedObjectsLeaveTheCounterTogetherOrOneByOne) {
  auto make = [] {
    auto doc = MakeDoc("KXF");
    Device* dev = doc->InsertDevicesSilent(nullptr, false, -1, 1);
    doc->InsertObjectsSilent(dev->Index, nullptr, -1, 40);
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      Objekt* o = dev->GetObject(i);
      o->SetAddressUp(i % 5 == 0 ? 0 : (i % 3 == 0 ? 7 : 100 + i));
      o->SetComment("o" + std::to_string(i));
      if (i % 2 == 0) o->SetChangeMark(3);
    }
    return doc;
  };
  // Each value with its count and the objects listed, by their comments in order.
  auto state = [](TKXSetupData& Doc) {
    std::vector<std::pair<TCounterEntry, std::vector<std::string>>> entries;
    for (const TCounterEntry& e : Snapshot(Doc.AddressCounter()).first) {
      std::vector<std::string> comments;
      for (const void* h : e.Holders) {
        comments.push_back(Objekt::FromCounterHolder(h)->GetComment());
      }
      std::sort(comments.begin(), comments.end());
      entries.emplace_back(TCounterEntry{e.Value, e.Count, {}}, comments);
    }
    return std::make_pair(entries, Doc.GetDev(0)->GetObjectCount());
  };
  auto inTurn = make();
  Device* dev = inTurn->GetDev(0);
  for (int i = dev->GetObjectCount() - 1; i >= 1; --i) {
    if (dev->GetObject(i)->GetChangeMark() == 3) dev->Objects().Delete(i);
  }
  const auto deleted = state(*inTurn);
  for (long n = 0;; ++n) {
    auto doc = make();
    const auto before = state(*doc);
    ASSERT_NE(before, deleted);
    const bool failed = DeleteMarkedFailingAt(*doc, n);
    const auto after = state(*doc);
    EXPECT_TRUE(after == before || after == deleted) << "failure " << n;
    if (!failed) {
      EXPECT_EQ(after, deleted);
      break;
    }
  }
}

// A borrowed object of another counter leaves on its own after the document's objects left
// together, and its way out needs memory. Should that fail, a borrowed object of the document
// deleted with it is counted under its address still, or has left for good: no note of leaving
// kept, which its later moves and its end would read.
TEST(AllocationFailure, ABorrowedObjectKeepsNoNoteOfLeavingWhenAnotherFailsToLeave) {
  for (long n = 0;; ++n) {
    test::DetachedOwner other;
    // Before the document, which lists some of them while it lives.
    std::unique_ptr<Objekt> mate = Objekt::Create(nullptr, true);
    std::unique_ptr<Objekt> single = Objekt::Create(nullptr, true);
    std::unique_ptr<Objekt> foreign = Objekt::Create(nullptr, true);
    std::unique_ptr<Objekt> lent = Objekt::Create(nullptr, true);
    auto doc = MakeDoc("KXF");
    Device* dev = doc->InsertDevicesSilent(nullptr, false, -1, 1);
    doc->InsertObjectsSilent(dev->Index, nullptr, -1, 40);
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      dev->GetObject(i)->SetAddressUp(100 + i);
      if (i % 2 == 0) dev->GetObject(i)->SetChangeMark(3);
    }
    // In the other counter the foreign object shares 5 with its mate, and 6 fills the
    // single-use list's room: 5 turning single when the foreign object leaves needs more.
    mate->SetAddressUp(5);
    mate->SetOwner(&other);
    foreign->SetAddressUp(5);
    dev->Objects().AddBorrowed(foreign.get());
    foreign->SetOwner(&other);
    foreign->SetChangeMark(3);
    single->SetAddressUp(6);
    single->SetOwner(&other);
    dev->Objects().AddBorrowed(lent.get());
    lent->SetAddressUp(1001);
    lent->SetChangeMark(3);
    const bool failed = DeleteMarkedFailingAt(*doc, n);
    const TKXObjectAddrUpTypeReg& holder = lent->GetAddrUpHolder();
    EXPECT_FALSE(holder.IsLeavingTogether()) << "failure " << n;
    if (holder.GetCounter() != nullptr) {
      EXPECT_NE(holder.GetEntry(), nullptr) << "failure " << n;
    } else {
      EXPECT_EQ(holder.GetAddress(), 0) << "failure " << n;
    }
    for (Objekt* o : {foreign.get(), mate.get(), single.get()}) o->SetOwner(nullptr);
    if (!failed) break;
  }
}

TEST(AllocationFailure, AnObjectThatCannotEnterTheCounterIsInNone) {
  test::DetachedOwner owner;
  std::unique_ptr<Objekt> first = Objekt::Create(nullptr, true);
  first->SetOwner(&owner);  // the zero pair's only holder: the next one makes its list
  auto before = Snapshot(owner.counter);
  std::unique_ptr<Objekt> second;
  ForEachFailurePoint(
      [&] {
        second = Objekt::Create(nullptr, true);
        second->SetOwner(&owner);
      },
      [&](long n) {
        second.reset();  // must not take out of the counter what never entered it
        EXPECT_EQ(Snapshot(owner.counter), before) << "failure " << n;
      });
  EXPECT_EQ(owner.counter.Find(0)->GetCount(), 2);
}

TEST(AllocationFailure, EnteringWithAnAddressLeavesWhatAPassThroughZeroLeaves) {
  int holders[4];
  // The zero pair joins the single-use list when a pass leaves it held at most once.
  for (int zeroHolders = 0; zeroHolders <= 2; ++zeroHolders) {
    for (int32_t value : {0, 5, 9}) {
      TCountClass passed;
      TCountClass entered;
      for (TCountClass* counter : {&passed, &entered}) {
        for (int i = 0; i < zeroHolders; ++i) counter->Add(0, &holders[i]);
        counter->Add(5, &holders[2]);
      }
      // An object that stays at 0 sets no address.
      passed.Add(0, &holders[3]);
      if (value != 0) passed.Move(0, value, &holders[3]);
      entered.AddPassingZero(value, &holders[3]);
      EXPECT_EQ(Snapshot(entered), Snapshot(passed)) << zeroHolders << " at 0, to " << value;
    }
  }

  // An object made while its counter defers new holders enters with its first address; one
  // that goes before that was never in the counter.
  test::DetachedOwner plain;
  test::DetachedOwner deferring;
  std::unique_ptr<Objekt> a = Objekt::Create(nullptr, true);
  a->SetOwner(&plain);
  a->SetAddressUp(42);
  deferring.counter.SetDeferNewHolders(true);
  std::unique_ptr<Objekt> b = Objekt::Create(nullptr, true);
  b->SetOwner(&deferring);
  std::unique_ptr<Objekt> gone = Objekt::Create(nullptr, true);
  gone->SetOwner(&deferring);
  deferring.counter.SetDeferNewHolders(false);
  b->SetAddressUp(42);
  EXPECT_EQ(b->GetAddrUpHolder().GetEntry(), nullptr);
  gone.reset();
  b->FinishAddressRegistration();
  ASSERT_NE(b->GetAddrUpHolder().GetEntry(), nullptr);
  auto shape = [](const TCountClass& counter) {
    std::vector<std::pair<int32_t, int>> out;
    for (const TCounterEntry& e : Snapshot(counter).first) out.emplace_back(e.Value, e.Count);
    return out;
  };
  EXPECT_EQ(shape(deferring.counter), shape(plain.counter));
}

// ---------------------------------------------------------------------------------------------
// Insertions into a configuration's lists

struct TListEntry {
  const TBaseType* Item;
  bool Owned;
  int Index;
  bool operator==(const TListEntry&) const = default;
};

void PrintTo(const TListEntry& e, std::ostream* os) {
  *os << "{" << e.Item << (e.Owned ? " owned" : " borrowed") << " #" << e.Index << "}";
}

std::vector<TListEntry> Snapshot(const TKXBaseTypeList& list) {
  std::vector<TListEntry> entries;
  for (int i = 0; i < list.Count(); ++i) {
    const TBaseType* item = list.GetBaseItem(i);
    entries.push_back({item, list.OwnsItem(i), item->Index});
  }
  return entries;
}

// What a failed insertion must leave alone.
struct TDocumentState {
  std::vector<TListEntry> Ports;
  std::vector<TListEntry> Devices;
  std::vector<std::vector<TListEntry>> Objects;  // of every device, then the formula objects
  std::pair<std::vector<TCounterEntry>, int> Counter;
  std::vector<int32_t> PortNames;  // the use count of every port's name, and the empty name's
  std::vector<int32_t> DeviceNames;
  int PortNameCount;
  int DeviceNameCount;
  bool Silent;  // a silent operation's flag, which must not outlive it
  bool operator==(const TDocumentState&) const = default;
};

void PrintTo(const TDocumentState& s, std::ostream* os) {
  *os << "ports " << ::testing::PrintToString(s.Ports) << ", devices "
      << ::testing::PrintToString(s.Devices) << ", objects " << ::testing::PrintToString(s.Objects)
      << ", counter " << ::testing::PrintToString(s.Counter) << ", port names "
      << ::testing::PrintToString(s.PortNames) << " of " << s.PortNameCount << ", device names "
      << ::testing::PrintToString(s.DeviceNames) << " of " << s.DeviceNameCount
      << (s.Silent ? ", silent" : "");
}

int32_t UseCount(const TUniqueStringList& names, const std::string& name) {
  const TUniqueString* entry = names.Find(name);
  return entry == nullptr ? -1 : entry->GetCount();
}

TDocumentState Snapshot(TKXSetupData& doc) {
  TDocumentState s;
  s.Ports = Snapshot(doc.Ports());
  s.Devices = Snapshot(doc.Devices());
  doc.Devices().ForEach([&](Device* d) { s.Objects.push_back(Snapshot(d->Objects())); });
  s.Objects.push_back(Snapshot(doc.FormulaDevice().Objects()));
  s.Counter = Snapshot(doc.AddressCounter());
  doc.Ports().ForEach(
      [&](Port* p) { s.PortNames.push_back(UseCount(doc.PortNames(), p->GetComment())); });
  doc.Devices().ForEach(
      [&](Device* d) { s.DeviceNames.push_back(UseCount(doc.DeviceNames(), d->GetComment())); });
  s.PortNames.push_back(doc.PortNames().GetEmptyNameEntry()->GetCount());
  s.DeviceNames.push_back(doc.DeviceNames().GetEmptyNameEntry()->GetCount());
  s.PortNameCount = doc.PortNames().Count();
  s.DeviceNameCount = doc.DeviceNames().Count();
  s.Silent = doc.InternalChange() || doc.Suppressed();
  return s;
}

// A document with two ports, two devices with objects at 0 and at addresses, and a formula.
// Texts longer than a short string make every copy allocate.
std::unique_ptr<TKXSetupData> MakeFixture(std::string_view code) {
  auto doc = MakeDoc(code);
  for (int p = 0; p < 2; ++p) {
    Port* prt = doc->InsertPortsSilent(nullptr, -1, 1);
    prt->SetProtocol(1);
    prt->ComtradeFolder = "/var/lib/comtrade/records";
  }
  for (int d = 0; d < 2; ++d) {
    Device* dev = doc->InsertDevicesSilent(nullptr, false, -1, 1);
    dev->PortIndex = d;
    doc->InsertObjectsSilent(d, nullptr, -1, 4);
    dev->GetObject(1)->SetAddressUp(100 + d);
    dev->GetObject(2)->SetAddressUp(200);
  }
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  return doc;
}

TEST(AllocationFailure, FailedInsertionsLeaveTheDocumentAsItWas) {
  auto doc = MakeFixture("KXF");
  // Port 2 listens, so that a copy of it moves on to a free TCP port.
  doc->GetPrt(1)->SetProtocol(prIec60870Up);
  doc->GetPrt(1)->SetCommunicationMode(5);
  struct Case {
    const char* what;
    std::function<void()> insert;
  };
  TKXSetupData& d = *doc;
  const Case cases[] = {
      {"a port", [&] { d.InsertPorts(nullptr, 1, 1); }},
      {"a copy of a port", [&] { d.InsertPortCopies(0, -1, 1); }},
      {"a copy of a listening port", [&] { d.InsertPortCopies(1, -1, 1); }},
      {"an object", [&] { d.InsertObjects(1, nullptr, 2, 1); }},
      {"a copy of an object with an address", [&] { d.InsertObjectCopies(0, 0, 1, -1, 1); }},
      {"a formula object", [&] { d.InsertFormulaObjects(nullptr, 0, 1); }},
      {"a device", [&] { d.InsertDevices(nullptr, false, 1, 1); }},
      {"a copy of a device with its objects", [&] { d.InsertDeviceCopies(0, true, -1, 1); }},
      {"a port, silently", [&] { d.InsertPortsSilent(nullptr, -1, 1); }},
      {"a device, silently", [&] { d.InsertDevicesSilent(nullptr, false, -1, 1); }},
      {"an object, silently", [&] { d.InsertObjectsSilent(0, nullptr, -1, 1); }},
      {"a formula object, silently", [&] { d.InsertFormulaObjectsSilent(nullptr, -1, 1); }},
      // Names longer than a short string, so that every step of a rename allocates.
      {"a new name of a port", [&] { d.GetPrt(0)->SetComment("Uplink to the control centre"); }},
      {"a new name of a device", [&] { d.GetDev(1)->SetComment("Feeder protection relay"); }},
  };
  for (const Case& c : cases) {
    TDocumentState before = Snapshot(d);
    int32_t statusAddresses = d.GetStatusAddressCounter();
    ForEachFailurePoint(c.insert, [&](long n) {
      EXPECT_EQ(Snapshot(d), before) << c.what << ", failure " << n;
      EXPECT_EQ(d.GetStatusAddressCounter(), statusAddresses) << c.what << ", failure " << n;
    });
    EXPECT_NE(Snapshot(d), before) << c.what;
  }
}

TEST(AllocationFailure, FailedEntryOfTheSpecialPortsLeavesTheListsAsTheyWere) {
  auto doc = MakeFixture("KXP-C1-D");
  doc->GetGeneralConf().GPRSInUse = 1;
  TDocumentState before = Snapshot(*doc);
  ForEachFailurePoint([&] { doc->AddGprsSpecialPort(); },
                      [&](long n) { EXPECT_EQ(Snapshot(*doc), before) << "failure " << n; });
  EXPECT_EQ(doc->Ports().GetLast(), doc->GetGprsPort().GetOwnPort());
  EXPECT_FALSE(doc->Ports().OwnsItem(doc->GetPrtCount() - 1));
}

}  // namespace
}  // namespace qor
