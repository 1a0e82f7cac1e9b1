#include "model/containers.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "foundation/text_utils.h"

namespace qor {

// ---------------------------------------------------------------------------------------------
// TUniqueStringList

namespace {

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

}  // namespace

size_t TUniqueStringList::CaseInsensitiveHash::operator()(std::string_view Name) const {
  // FNV-1a over the lower-case letters.
  uint64_t hash = 14695981039346656037ull;
  for (char c : Name) {
    hash ^= static_cast<unsigned char>(LowerAscii(c));
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

bool TUniqueStringList::CaseInsensitiveEqual::operator()(std::string_view A,
                                                         std::string_view B) const {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

TUniqueStringList::TUniqueStringList() : FEmptyName(std::make_unique<TUniqueString>()) {}

std::string TUniqueStringList::NormalizeName(std::string_view Name) {
  std::string result;
  result.reserve(Name.size());
  for (char c : Name) {
    if (c != ' ') result += c;
  }
  return result;
}

const TUniqueString* TUniqueStringList::Register(std::string_view Name) {
  return RegisterKey(NormalizeName(Name));
}

const TUniqueString* TUniqueStringList::RegisterKey(const std::string& Key) {
  TUniqueString* entry = FEmptyName.get();
  if (!Key.empty()) {
    auto it = FNames.find(Key);
    if (it == FNames.end()) it = FNames.emplace(Key, std::make_unique<TUniqueString>()).first;
    entry = it->second.get();
  }
  ++entry->FCount;
  return entry;
}

const TUniqueString* TUniqueStringList::Release(std::string_view Name) {
  return ReleaseKey(NormalizeName(Name));
}

const TUniqueString* TUniqueStringList::ReleaseKey(const std::string& Key) noexcept {
  if (Key.empty()) {
    // Uncounted releases must not hide a later duplicate empty name.
    if (FEmptyName->FCount > 0) --FEmptyName->FCount;
    return FEmptyName.get();
  }
  auto it = FNames.find(Key);
  // An unregistered name was never counted, so no entry is touched.
  if (it == FNames.end()) return FEmptyName.get();
  TUniqueString* entry = it->second.get();
  if (--entry->FCount > 0) return entry;
  FNames.erase(it);
  return FEmptyName.get();
}

const TUniqueString* TUniqueStringList::Rename(std::string_view OldName, std::string_view NewName) {
  std::string oldKey = NormalizeName(OldName);
  std::string newKey = NormalizeName(NewName);
  if (CaseInsensitiveEqual()(oldKey, newKey)) {
    // Releasing first would free a sole entry and hand out a new one: others may hold it.
    const TUniqueString* entry = Find(oldKey);
    if (entry != nullptr && entry->GetCount() > 0) return entry;
    ReleaseKey(oldKey);
    return RegisterKey(newKey);
  }
  // The new name first: should that fail, the old one is still counted.
  const TUniqueString* entry = RegisterKey(newKey);
  ReleaseKey(oldKey);
  return entry;
}

const TUniqueString* TUniqueStringList::Find(std::string_view Name) const {
  std::string key = NormalizeName(Name);
  if (key.empty()) return FEmptyName.get();
  auto it = FNames.find(key);
  return it == FNames.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------
// TIntegerRangeForbiddenPorts

bool TIntegerRangeForbiddenPorts::IsAll() const {
  const auto& starts = GetStarts();
  return starts.size() == 1 && starts[0] == GetLowerLimit() && GetEnds()[0] >= GetUpperLimit();
}

std::string TIntegerRangeForbiddenPorts::GetText() const {
  if (IsAll()) return "All";
  if (IsEmpty()) return "None";
  if (GetCount() == 3) return GetCommaText();
  const std::string& text = GetRangeText();
  // A single port such as 101 would read back as a binary text (ports 1 and 3).
  if (IsBinaryText(text)) return fmt::format("{}..{}", text, text);
  return text;
}

std::string TIntegerRangeForbiddenPorts::GetCommaText() const {
  std::string text;
  const auto& starts = GetStarts();
  const auto& ends = GetEnds();
  for (size_t i = 0; i < starts.size(); ++i) {
    for (int64_t v = starts[i]; v <= ends[i]; ++v) {
      if (!text.empty()) text += ',';
      text += std::to_string(v);
    }
  }
  return text;
}

std::string TIntegerRangeForbiddenPorts::GetCsvText() const {
  return ReplaceAll(GetText(), ",", "+");
}

void TIntegerRangeForbiddenPorts::SetText(std::string_view Text) {
  if (IsBinaryText(Text)) {
    SetBinaryText(Text);
  } else if (LowerCase(Text).find("all") != std::string::npos) {
    SetAll();
  } else {
    SetRangeText(Text);
  }
}

void TIntegerRangeForbiddenPorts::SetCsvText(std::string_view Text) {
  SetText(ReplaceAll(Text, "+", ","));
}

bool TIntegerRangeForbiddenPorts::IsBinaryText(std::string_view Text) {
  if (Text.size() < 3 || Text.size() > 10) return false;
  if (Text.find_first_not_of("01") != std::string_view::npos) return false;
  return Text.find('1') != std::string_view::npos;
}

void TIntegerRangeForbiddenPorts::SetBinaryText(std::string_view Text) {
  uint16_t mask = 0;
  for (size_t bit = 0; bit < 10 && bit < Text.size(); ++bit) {
    if (Text[Text.size() - 1 - bit] == '1') mask = static_cast<uint16_t>(mask | (1u << bit));
  }
  SetPortMask(mask);
}

const std::string& TIntegerRangeForbiddenPorts::GetBinaryText() const {
  if (FBinaryTextStale) {
    FBinaryText = NumberToBinaryText(GetPortMask());
    FBinaryTextStale = false;
  }
  return FBinaryText;
}

std::string TIntegerRangeForbiddenPorts::NumberToBinaryText(uint16_t Number) {
  std::string text(10, '0');
  for (int bit = 0; bit < 10; ++bit) {
    if ((Number >> bit) & 1) text[static_cast<size_t>(9 - bit)] = '1';
  }
  return text;
}

uint16_t TIntegerRangeForbiddenPorts::GetPortMask() const {
  if (FPortMaskStale) {
    uint16_t mask = 0;
    if (IsAll()) {
      mask = kAllPorts;
    } else {
      for (int port = 1; port <= 10; ++port) {
        if (Contains(port)) mask = static_cast<uint16_t>(mask | (1u << (port - 1)));
      }
    }
    FPortMask = mask;
    FPortMaskStale = false;
  }
  return FPortMask;
}

void TIntegerRangeForbiddenPorts::SetPortMask(uint16_t Mask) {
  if ((Mask & 0x3FF) == 0x3FF) {
    SetAll();
    return;
  }
  std::vector<int32_t> ports;
  for (int bit = 0; bit < 10; ++bit) {
    if ((Mask >> bit) & 1) ports.push_back(bit + 1);
  }
  SetPorts(ports);
}

uint16_t TIntegerRangeForbiddenPorts::GetPackedPorts() const {
  if (FPackedPortsStale) {
    unsigned value = 0;
    if (IsAll()) {
      value = kAllPorts;
    } else {
      int found = 0;
      const auto& starts = GetStarts();
      const auto& ends = GetEnds();
      for (size_t i = 0; i < starts.size() && found < 3; ++i) {
        for (int64_t port = std::max<int64_t>(starts[i], 1); port <= ends[i] && found < 3; ++port) {
          if (port > 31) {
            found = 3;  // ports from 32 on are not represented
            break;
          }
          value = value * 32 + static_cast<unsigned>(port);
          ++found;
        }
      }
    }
    FPackedPorts = static_cast<uint16_t>(value);
    FPackedPortsStale = false;
  }
  return FPackedPorts;
}

void TIntegerRangeForbiddenPorts::SetPackedPorts(uint16_t Value) {
  if (Value & 0x8000) {
    SetAll();
    return;
  }
  std::vector<int32_t> ports;
  for (int group = 0; group < 3; ++group) {
    int32_t port = (Value >> (5 * group)) & 31;
    if (port != 0) ports.push_back(port);
  }
  SetPorts(ports);
}

void TIntegerRangeForbiddenPorts::Changed(const std::string& OldText) {
  (void)OldText;
  FBinaryTextStale = true;
  FPortMaskStale = true;
  FPackedPortsStale = true;
}

void TIntegerRangeForbiddenPorts::SetPorts(const std::vector<int32_t>& Ports) {
  std::string text;
  for (int32_t port : Ports) {
    if (!text.empty()) text += ',';
    text += std::to_string(port);
  }
  SetRangeText(text);
}

// ---------------------------------------------------------------------------------------------
// TSortedTObjects

const TSortedTObjects::List& TSortedTObjects::Items() const {
  static const List none;
  return FItems != nullptr ? *FItems : none;
}

int TSortedTObjects::Add(const void* Item) {
  if (Item == nullptr) return -1;
  int index = -1;
  if (!InList()) {
    const size_t held = Inline();
    for (size_t i = 0; i < held; ++i) {
      if (FInline[i] == Item) return static_cast<int>(i);
    }
    if (held < 2) {
      const size_t at = held == 1 && std::less<const void*>()(Item, FInline[0]) ? 0 : held;
      if (at < held) FInline[1] = FInline[0];
      FInline[at] = Item;
      return static_cast<int>(at);
    }
    // The three enter a new list before anything changes, so a failed allocation leaves the two
    // holders as they were.
    auto items = std::make_unique<List>();
    items->Insert(FInline[0]);
    items->Insert(FInline[1]);
    items->Insert(Item, &index);
    FItems = std::move(items);
    FInline = {};
    return index;
  }
  FItems->Insert(Item, &index);
  return index;
}

int TSortedTObjects::Remove(const void* Item) {
  if (Item == nullptr) return -1;
  if (!InList()) {
    if (Item == FInline[1]) {
      FInline[1] = nullptr;
      return 1;
    }
    if (Item != FInline[0]) return -1;
    FInline[0] = FInline[1];
    FInline[1] = nullptr;
    return 0;
  }
  int index = -1;
  FItems->Erase(Item, &index);
  return index;
}

bool TSortedTObjects::Find(const void* Item, int& Index) const {
  if (InList()) return FItems->Find(Item, Index);
  Index = 0;
  for (size_t i = 0; i < Inline(); ++i) {
    if (FInline[i] == Item) return true;
    if (std::less<const void*>()(FInline[i], Item)) Index = static_cast<int>(i + 1);
  }
  return false;
}

const void* TSortedTObjects::Get(int Index) const {
  if (InList()) return FItems->Get(Index);
  const auto at = static_cast<size_t>(Index);
  if (Index >= 0 && at < Inline()) return FInline[at];
  throw std::out_of_range("List index out of bounds");
}

// ---------------------------------------------------------------------------------------------
// TSortedIntPairList

void TSortedIntPairList::Add(TIntPair* Pair) {
  if (Pair != nullptr) FItems.Insert(EntryOf(Pair));
}

void TSortedIntPairList::AddSorted(const std::vector<TIntPair*>& Pairs) {
  std::vector<TEntry> entries;
  entries.reserve(Pairs.size());
  for (TIntPair* pair : Pairs) entries.push_back(EntryOf(pair));
  FItems.InsertSorted(entries);
}

TIntPair* TSortedIntPairList::FindPair(int32_t Value) const {
  const TEntry* entry = FItems.Lookup(Value);
  return entry == nullptr ? nullptr : entry->Pair;
}

TIntPair* TSortedIntPairList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FItems.Get(Index).Pair;
}

bool TSortedIntPairList::Remove(const TIntPair* Pair) {
  return Pair != nullptr &&
         FItems.EraseIf(Pair->GetValue(), [Pair](const TEntry& e) { return e.Pair == Pair; });
}

// ---------------------------------------------------------------------------------------------
// TCountClass

TCountClass::TCountClass() : FZeroPair(std::make_unique<TIntPair>(this, 0)) {
  FMulti.Add(FZeroPair.get());
}

// The members free the pairs; Clear would list the zero pair again, which needs memory.
TCountClass::~TCountClass() = default;

TIntPair* TCountClass::NewPair(int32_t Value) {
  static_assert(sizeof(TPairChunk) <= kMaxPooledRecord, "a chunk of pairs is pooled");
  static_assert(kPairChunk <= 64 && 64 % kPairChunk == 0, "a word of free bits spans chunks");
  while (FFreeFrom < FFreeSlots.size() && FFreeSlots[FFreeFrom] == 0) ++FFreeFrom;
  size_t slot;
  if (FFreeFrom < FFreeSlots.size()) {
    slot = FFreeFrom * 64 + static_cast<size_t>(std::countr_zero(FFreeSlots[FFreeFrom]));
    FFreeSlots[FFreeFrom] &= FFreeSlots[FFreeFrom] - 1;
  } else {
    slot = FSlotsUsed;
    // Room first: nothing has changed when it fails.
    if (slot / kPairChunk == FPairChunks.size()) {
      ReserveGrowing(FPairChunks, FPairChunks.size() + 1);
      ReserveGrowing(FFreeSlots, slot / 64 + 1);
      FPairChunks.push_back(std::make_unique<TPairChunk>());
    }
    if (slot % 64 == 0) FFreeSlots.push_back(0);
    ++FSlotsUsed;
  }
  // A pair that stayed in a freed slot goes now.
  TIntPair& pair =
      FPairChunks[slot / kPairChunk]->Slots[slot % kPairChunk].emplace<TIntPair>(this, Value);
  pair.FSlot = slot;
  return &pair;
}

void TCountClass::InsertByValue(std::vector<TIntPair*>& Pairs, TIntPair* Pair) {
  Pairs.insert(
      std::lower_bound(Pairs.begin(), Pairs.end(), Pair,
                       [](const TIntPair* A, const TIntPair* B) { return A->FValue < B->FValue; }),
      Pair);
}

void TCountClass::DropNewPair(TIntPair* Pair) noexcept {
  const size_t slot = Pair->FSlot;
  FPairChunks[slot / kPairChunk]->Slots[slot % kPairChunk].emplace<std::monostate>();
  if (slot + 1 == FSlotsUsed) {
    --FSlotsUsed;
    if (slot % 64 == 0) FFreeSlots.pop_back();
  } else {
    FreeSlot(slot);
  }
}

void TCountClass::FreePair(TIntPair* Pair) noexcept {
  if (Pair == FZeroPair.get()) return;
  const size_t slot = Pair->FSlot;
  // The pair goes at once: it is at hand, and its holders' list may hold memory.
  FPairChunks[slot / kPairChunk]->Slots[slot % kPairChunk].emplace<std::monostate>();
  FreeSlot(slot);
}

TCountClass::TAddPlan TCountClass::PrepareAdd(int32_t Value, const void* Holder) {
  TAddPlan plan;
  plan.Pair = FindMulti(Value);
  const bool single = plan.Pair == nullptr;
  if (single) {
    // A new pair takes its holder before it is listed: a first holder needs no memory.
    TIntPair* made = nullptr;
    try {
      plan.Pair = FSingle.FindOrAdd(Value, [&] {
        made = NewPair(Value);
        made->FHolders.Add(Holder);
        return made;
      });
    } catch (...) {
      if (made != nullptr) DropNewPair(made);
      throw;
    }
    if (made != nullptr) {
      plan.Made = true;
      plan.Listed = true;
      return plan;
    }
  }
  // The same holder twice counts twice but is listed once.
  const int listed = plan.Pair->FHolders.Count();
  plan.Pair->FHolders.Add(Holder);
  plan.Listed = plan.Pair->FHolders.Count() != listed;
  // A single-use value held once more joins the multi-use list.
  plan.ToMulti = single && plan.Pair->FCount >= 1;
  if (plan.ToMulti) {
    try {
      FMulti.Add(plan.Pair);
    } catch (...) {
      if (plan.Listed) plan.Pair->FHolders.Remove(Holder);
      throw;
    }
  }
  return plan;
}

void TCountClass::CommitAdd(const TAddPlan& Plan) noexcept {
  if (Plan.ToMulti) FSingle.Remove(Plan.Pair);
  ++Plan.Pair->FCount;
}

void TCountClass::UndoAdd(const TAddPlan& Plan, const void* Holder) noexcept {
  if (Plan.ToMulti) FMulti.Remove(Plan.Pair);
  if (Plan.Made) {
    FSingle.Remove(Plan.Pair);
    DropNewPair(Plan.Pair);
  } else if (Plan.Listed) {
    Plan.Pair->FHolders.Remove(Holder);
  }
}

TCountClass::TRemovePlan TCountClass::PrepareRemove(int32_t Value) {
  TRemovePlan plan;
  plan.Pair = FindMulti(Value);
  if (plan.Pair == nullptr) return plan;
  // A value held at most once from now on goes to the single-use list; so does the zero pair,
  // the first time.
  const int32_t count = plan.Pair->FCount - 1;
  const bool zero = plan.Pair == FZeroPair.get();
  plan.ToSingle = count >= 0 && count <= 1 && !(zero && FZeroInSingle);
  if (plan.ToSingle) FSingle.Add(plan.Pair);
  return plan;
}

void TCountClass::CommitRemove(const TRemovePlan& Plan, int32_t Value,
                               const void* Holder) noexcept {
  if (TIntPair* pair = Plan.Pair) {
    --pair->FCount;
    pair->FHolders.Remove(Holder);
    if (pair == FZeroPair.get()) {
      // Once there, the zero pair stays in the single-use list until Clear.
      if (Plan.ToSingle) FZeroInSingle = true;
      return;
    }
    if (pair->FCount > 1) return;
    FMulti.Remove(pair);
    if (pair->FCount < 0) FreePair(pair);
    return;
  }
  TIntPair* gone = nullptr;
  FSingle.RemoveIf(Value, [&gone, Holder](TIntPair* pair) {
    --pair->FCount;
    pair->FHolders.Remove(Holder);
    if (pair->FCount > 0) return false;
    gone = pair;
    return true;
  });
  if (gone != nullptr) FreePair(gone);
  // A value not counted would get a new pair that is freed at once: nothing changes.
}

void TCountClass::UndoRemove(const TRemovePlan& Plan) noexcept {
  if (Plan.ToSingle) FSingle.Remove(Plan.Pair);
}

const TIntPair* TCountClass::Add(int32_t Value, const void* Holder) {
  TAddPlan plan = PrepareAdd(Value, Holder);
  CommitAdd(plan);
  return plan.Pair;
}

void TCountClass::Remove(int32_t Value, const void* Holder) {
  CommitRemove(PrepareRemove(Value), Value, Holder);
}

const TIntPair* TCountClass::Move(int32_t OldValue, int32_t NewValue, const void* Holder) {
  if (OldValue == NewValue) {
    Remove(OldValue, Holder);
    return Add(NewValue, Holder);
  }
  // Both halves are prepared before either changes the counter.
  TAddPlan add = PrepareAdd(NewValue, Holder);
  TRemovePlan remove;
  try {
    remove = PrepareRemove(OldValue);
  } catch (...) {
    UndoAdd(add, Holder);
    throw;
  }
  CommitRemove(remove, OldValue, Holder);
  CommitAdd(add);
  return add.Pair;
}

const TIntPair* TCountClass::AddPassingZero(int32_t Value, const void* Holder) {
  if (Value == 0) return Add(0, Holder);
  TAddPlan add = PrepareAdd(Value, Holder);
  // Out of the zero pair again: it joins the single-use list as a removal there would make it.
  TIntPair* zero = FZeroPair.get();
  if (!FZeroInSingle && zero->FCount <= 1) {
    try {
      FSingle.Add(zero);
    } catch (...) {
      UndoAdd(add, Holder);
      throw;
    }
    FZeroInSingle = true;
  }
  CommitAdd(add);
  return add.Pair;
}

void TCountClass::AddPassingZeroMany(std::vector<TNewHolder>& Holders) {
  if (Holders.empty()) return;
  // In turn, the zero pair would join the single-use list at the first holder of another value
  // that passes it while it is held at most once.
  TIntPair* zero = FZeroPair.get();
  bool zeroToSingle = false;
  if (!FZeroInSingle) {
    int32_t zeroCount = zero->FCount;
    for (const TNewHolder& h : Holders) {
      if (h.Value == 0) {
        ++zeroCount;
      } else if (zeroCount <= 1) {
        zeroToSingle = true;
        break;
      }
    }
  }
  // A file's addresses come mostly in ascending runs, which a merge sort takes in few steps; a
  // device read in order needs no sort, nor the sort's buffer in fresh memory.
  auto byValue = [](const TNewHolder& A, const TNewHolder& B) { return A.Value < B.Value; };
  if (!std::is_sorted(Holders.begin(), Holders.end(), byValue)) {
    std::stable_sort(Holders.begin(), Holders.end(), byValue);
  }

  // One group a value. Everything that needs memory happens before the counter changes.
  struct TGroup {
    TIntPair* Pair;
    int32_t Added;
    bool Made;
    bool FromSingle;
  };
  std::vector<TGroup> groups;
  std::vector<std::pair<TIntPair*, const void*>> listed;  // holders added to pairs already there
  std::vector<TIntPair*> toSingle;
  std::vector<TIntPair*> toMulti;
  bool singleAdded = false;
  auto undo = [&]() noexcept {
    if (singleAdded) {
      for (TIntPair* pair : toSingle) FSingle.Remove(pair);
    }
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
      it->first->FHolders.Remove(it->second);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
      if (it->Made) DropNewPair(it->Pair);
    }
  };
  try {
    groups.reserve(Holders.size());
    for (size_t i = 0; i < Holders.size();) {
      const int32_t value = Holders[i].Value;
      size_t end = i + 1;
      while (end < Holders.size() && Holders[end].Value == value) ++end;
      TGroup group{FindMulti(value), static_cast<int32_t>(end - i), false, false};
      if (group.Pair == nullptr) {
        group.Pair = FSingle.FindPair(value);
        group.FromSingle = group.Pair != nullptr;
      }
      if (group.Pair == nullptr) {
        group.Pair = NewPair(value);
        group.Made = true;
      }
      groups.push_back(group);
      for (; i < end; ++i) {
        TSortedTObjects& holders = group.Pair->FHolders;
        // Noted for the undo before it is listed, so that no failure comes between.
        listed.emplace_back(group.Pair, Holders[i].Holder);
        const int before = holders.Count();
        holders.Add(Holders[i].Holder);
        if (group.Made || holders.Count() == before) listed.pop_back();
      }
    }
    // A value held more than once from now on stands in the multi-use list; a new value held once
    // in the single-use list, where a value already there that is held once stays.
    for (const TGroup& g : groups) {
      if (g.Made) {
        (g.Added >= 2 ? toMulti : toSingle).push_back(g.Pair);
      } else if (g.FromSingle && g.Pair->FCount + g.Added >= 2) {
        toMulti.push_back(g.Pair);
      }
    }
    if (zeroToSingle) InsertByValue(toSingle, zero);
    FSingle.AddSorted(toSingle);
    singleAdded = true;
    FMulti.AddSorted(toMulti);
  } catch (...) {
    undo();
    throw;
  }
  for (const TGroup& g : groups) {
    if (g.FromSingle && g.Pair->FCount + g.Added >= 2) FSingle.Remove(g.Pair);
    g.Pair->FCount += g.Added;
  }
  if (zeroToSingle) FZeroInSingle = true;
}

size_t TCountClass::LeaveManyWalk() const {
  return static_cast<size_t>(FSingle.Count()) + static_cast<size_t>(FMulti.Count()) +
         static_cast<size_t>(FZeroPair->FHolders.Count());
}

TCountClass::TLeavingValues TCountClass::PrepareLeaving(size_t Expected) const {
  TLeavingValues values;
  // The zero pair stands in the multi-use list: 0 is in the range.
  int32_t low = 0;
  int32_t high = 0;
  for (const TSortedIntPairList* list : {&FSingle, &FMulti}) {
    if (list->Count() == 0) continue;
    low = std::min(low, list->Get(0)->GetValue());
    high = std::max(high, list->Get(list->Count() - 1)->GetValue());
  }
  const uint64_t range = static_cast<uint64_t>(int64_t{high} - low) + 1;
  values.FExact = range <= 64 * static_cast<uint64_t>(Expected);
  if (values.FExact) {
    values.FLow = low;
    values.FBits = range;
  } else {
    values.FBits = 64 * std::bit_ceil(Expected / 8 + 1);
    values.FShift = 64 - std::countr_zero(values.FBits);
  }
  values.FWords.assign(static_cast<size_t>((values.FBits + 63) / 64), 0);
  return values;
}

void TCountClass::LeaveMany(const TLeavingValues& Values, bool (*IsLeaving)(const void* Holder),
                            void (*Fetch)(const void* Holder)) {
  if (Values.FCount == 0) return;
  TIntPair* zero = FZeroPair.get();
  // The zero pair in turn: each holder of 0 takes its count down, and it joins the single-use
  // list the first time a holder passes it while it is held at most once. The counts it passes
  // run without a gap from the one after the first holder to the last.
  const int64_t zeroCount = int64_t{zero->FCount} - static_cast<int64_t>(Values.FZeros);
  const int64_t zeroAfterFirst = int64_t{zero->FCount} - (Values.FFirstIsZero ? 1 : 0);
  const bool zeroToSingle = zeroCount <= 1 && zeroAfterFirst >= 0 && !FZeroInSingle;

  // Where a pair stands after some of its holders left one after the other (CommitRemove).
  enum class TWhere { Multi, Single, Gone };
  auto leave = [](TWhere& Where, int32_t& Count, int Leaving) {
    for (int i = 0; i < Leaving && Where != TWhere::Gone; ++i) {
      --Count;
      if (Where == TWhere::Multi) {
        if (Count <= 1) Where = Count < 0 ? TWhere::Gone : TWhere::Single;
      } else if (Count <= 0) {
        Where = TWhere::Gone;
      }
    }
  };
  auto leavingOf = [&IsLeaving](const TIntPair& Pair) {
    const TSortedTObjects& holders = Pair.FHolders;
    // Most pairs have one holder.
    if (holders.Count() <= 1) return holders.Count() == 1 && IsLeaving(holders.Get(0)) ? 1 : 0;
    int n = 0;
    for (const void* holder : holders) n += IsLeaving(holder) ? 1 : 0;
    return n;
  };

  auto fetchHolder = [Fetch](const void* Holder) {
    if (Fetch != nullptr) Fetch(Holder);
  };

  // Everything that needs memory happens before the counter changes: the multi-use pairs' fate,
  // and the pairs that join the single-use list. A pair whose value no leaving holder has keeps
  // its holders (a holder leaves under its value), and is passed over.
  struct TMultiLeave {
    int32_t Count;
    TWhere Where;
    int Leaving;
    // Which of the pair's holders leave, a bit each in their order, when they are few enough:
    // each is asked once, as a question visits an object somewhere else in memory.
    bool InBits;
    uint64_t Bits;
  };
  std::vector<TMultiLeave> multi;
  multi.reserve(static_cast<size_t>(FMulti.Count()));
  std::vector<TIntPair*> toSingle;
  // The pairs whose value leaves, each with its place in multi.
  std::vector<std::pair<size_t, TIntPair*>> asked;
  asked.reserve(static_cast<size_t>(FMulti.Count()));
  FMulti.ForEach([&](int32_t value, TIntPair* pair) {
    if (pair != zero && Values.Has(value)) asked.emplace_back(multi.size(), pair);
    multi.push_back({0, TWhere::Multi, 0, false, 0});
  });
  // Each question about a holder follows pointers to memory of its own: the pair, its holders'
  // list, the list's table of blocks, the first block, the objects (TSortedTObjects::Fetch has
  // the middle three). Those of the pairs a few places ahead are fetched a level at a time, so
  // that the misses overlap.
  constexpr size_t kAheadStep = 4;
  constexpr int kLevels = 5;
  auto fetchAhead = [&](size_t At, int Level) {
    if (At >= asked.size()) return;
    const TIntPair* pair = asked[At].second;
    if (Level == 0) {
      FetchWhole(pair);
    } else if (Level < kLevels - 1) {
      pair->FHolders.Fetch(Level - 1);
    } else if (Fetch != nullptr) {
      int n = 0;
      for (const void* holder : pair->FHolders) {
        Fetch(holder);
        if (++n == 8) break;
      }
    }
  };
  for (size_t k = 0; k < asked.size(); ++k) {
    for (int level = 0; level < kLevels; ++level) {
      fetchAhead(k + static_cast<size_t>(kLevels - level) * kAheadStep, level);
    }
    TIntPair* pair = asked[k].second;
    TMultiLeave& m = multi[asked[k].first];
    m.Count = pair->FCount;
    const TSortedTObjects& holders = pair->FHolders;
    m.InBits = holders.Count() <= 64;
    if (m.InBits) {
      int i = 0;
      for (const void* holder : holders) {
        m.Bits |= static_cast<uint64_t>(IsLeaving(holder)) << i++;
      }
      m.Leaving = std::popcount(m.Bits);
    } else {
      m.Leaving = leavingOf(*pair);
    }
    leave(m.Where, m.Count, m.Leaving);
    if (m.Where == TWhere::Single) toSingle.push_back(pair);
  }
  if (zeroToSingle) InsertByValue(toSingle, zero);
  // The pairs that become single-use join that list while allocating may still fail.
  FSingle.AddSorted(toSingle);

  // From here on nothing allocates.
  // The multi-use pairs next.
  size_t at = 0;
  FMulti.RemoveWhere([&](TIntPair* pair) {
    const TMultiLeave& m = multi[at++];
    if (pair == zero || m.Leaving == 0) return false;
    pair->FCount = m.Count;
    if (m.InBits) {
      // The holders come in the order they were asked in.
      uint64_t bits = m.Bits;
      pair->FHolders.RemoveWhere([&bits](const void*) {
        const bool leaves = (bits & 1) != 0;
        bits >>= 1;
        return leaves;
      });
    } else {
      pair->FHolders.RemoveWhere(IsLeaving, fetchHolder);
    }
    if (m.Where == TWhere::Multi) return false;
    if (m.Where == TWhere::Gone) FreePair(pair);
    return true;
  });
  zero->FCount = static_cast<int32_t>(zeroCount);
  zero->FHolders.RemoveWhere(IsLeaving, fetchHolder);
  if (zeroToSingle) FZeroInSingle = true;
  // Holders of 0 alone (objects whose address was cleared before they go) leave no single-use
  // pair but the zero pair, which stays: the walk over that list is spared.
  if (Values.FZeros == Values.FCount) return;
  // The pairs that joined have no leaving holders left; they come in ascending order of value,
  // as the walk meets them.
  auto joined = toSingle.begin();
  auto passJoined = [&](int32_t value) {
    while (joined != toSingle.end() && (*joined)->FValue < value) ++joined;
  };
  if (Values.FExact) {
    // With a bit a value, a single-use pair whose bit is set has a leaving holder, its only
    // one: it goes, but the zero pair and those that joined. Whether a value leaves follows no
    // pattern, so the answer is taken without a branch, and the pair's slot is freed without a
    // visit to the pair, which would miss the cache for every other pair.
    // With no slot in use only the zero pair, which has none, can stand there, and it stays.
    if (FSlotsUsed == 0) return;
    FSingle.RemoveEvery([&](int32_t value, uint32_t slot, const TIntPair* pair) {
      passJoined(value);
      const bool stays = pair == zero || (joined != toSingle.end() && *joined == pair);
      const bool goes = Values.Has(value) & !stays;
      FFreeSlots[slot / 64] |= static_cast<uint64_t>(goes) << (slot % 64);
      return goes;
    });
    FFreeFrom = 0;
    return;
  }
  FSingle.RemoveWhere(
      [&](int32_t value, TIntPair* pair) {
        passJoined(value);
        if (pair == zero || (joined != toSingle.end() && *joined == pair)) return false;
        const int n = leavingOf(*pair);
        if (n == 0) return false;
        TWhere where = TWhere::Single;
        leave(where, pair->FCount, n);
        if (where != TWhere::Gone) {
          pair->FHolders.RemoveWhere(IsLeaving);
          return false;
        }
        FreePair(pair);
        return true;
      },
      [&Values](int32_t Value) { return Values.Has(Value); });
}

void TCountClass::Leave(int32_t Value, const void* Holder) {
  // Moving to 0 when at 0 already changes nothing.
  if (Value == 0) {
    Remove(0, Holder);
    return;
  }
  // In and out of the zero pair: its count is as it was, the holder is not listed there, and
  // the pair has joined the single-use list if the removal brought it to 0 or 1.
  TIntPair* zero = FZeroPair.get();
  TRemovePlan remove = PrepareRemove(Value);
  const bool zeroToSingle = zero->FCount >= 0 && zero->FCount <= 1 && !FZeroInSingle;
  if (zeroToSingle) {
    try {
      FSingle.Add(zero);
    } catch (...) {
      UndoRemove(remove);
      throw;
    }
    FZeroInSingle = true;
  }
  CommitRemove(remove, Value, Holder);
  zero->FHolders.Remove(Holder);
}

const TIntPair* TCountClass::Find(int32_t Value) const {
  if (const TIntPair* pair = FindMulti(Value)) return pair;
  return FSingle.FindPair(Value);
}

int TCountClass::GetEntryCount() const {
  return FSingle.Count() + FMulti.Count();
}

const TIntPair* TCountClass::GetEntry(int Index) const {
  if (Index < 0) return nullptr;
  if (Index < FSingle.Count()) return FSingle.Get(Index);
  return FMulti.Get(Index - FSingle.Count());
}

int TCountClass::GetMultiCount() const {
  return FMulti.Count();
}

const TIntPair* TCountClass::GetMultiEntry(int Index) const {
  return FMulti.Get(Index);
}

void TCountClass::Clear() {
  FZeroInSingle = false;
  FSingle.Clear();
  FMulti.Clear();
  FPairChunks.clear();
  FFreeSlots.clear();
  FFreeFrom = 0;
  FSlotsUsed = 0;
  FMulti.Add(FZeroPair.get());
}

}  // namespace qor
