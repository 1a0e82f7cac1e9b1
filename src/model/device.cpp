/*
 * Keeps a gateway partner's settings, its object list and the data derived from both in step. The
 * list reports additions and removals through callbacks set in the constructor, and these link new
 * objects to the device, drop the sorted views and take deleted objects out of the address
 * counter. The protocol is read through the port, which is looked up at the owner by index.
 * RebuildObjectIndex must fill the sorted view before FindMatchingObjects can find anything in it.
 * The name is counted at the owner, so a change of owner or name also moves that count.
 */
#include "model/device.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "foundation/text_utils.h"
#include "model/containers.h"
#include "model/port.h"
#include "model/setup_owner.h"

namespace qor {

namespace {

// Callers subtract in 64 bits, so 32-bit keys far apart cannot overflow; reducing the result to
// its sign keeps it from being cut when it is returned as int.
int Sign(int64_t Difference) {
  return Difference < 0 ? -1 : (Difference > 0 ? 1 : 0);
}

int CompareText(const std::string& A, const std::string& B) {
  int c = A.compare(B);  // byte by byte, case-sensitive
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// What a question about an object of the list reads, fetched ahead of it.
void FetchObject(const TBaseType* Item) {
  FetchWhole(static_cast<const Objekt*>(Item));
}

}  // namespace

// --- sorted views -------------------------------------------------------------------------------

TKXDeviceSortedObjectsCache::TKXDeviceSortedObjectsCache() {
  ByTypeAddress.SetComparer(&CompareTypeAddress);
  BySpaKey.SetComparer(&CompareSpaKey);
  ByTypeRef.SetComparer(&CompareTypeRef);
}

int TKXDeviceSortedObjectsCache::CompareTypeAddress(const Objekt* A, const Objekt* B) {
  if (int c = Sign(int64_t{A->GetType()} - B->GetType())) return c;
  return Sign(int64_t{A->GetObjAddrDown()} - int64_t{B->GetObjAddrDown()});
}

int TKXDeviceSortedObjectsCache::CompareSpaKey(const Objekt* A, const Objekt* B) {
  if (int c = CompareTypeAddress(A, B)) return c;
  if (int c = Sign(int64_t{A->GetSubTypeDown()} - B->GetSubTypeDown())) return c;
  if (int c = Sign(int64_t{A->GetChNr()} - B->GetChNr())) return c;
  // Both types are equal by now, so asking A alone is enough. Only DI objects are told apart
  // further, by index field and event numbers; for other types the keys so far already make a
  // match.
  if (A->GetType() != Objekt::kTypeDI) return 0;
  if (int c = Sign(int64_t{A->GetIndexField()} - B->GetIndexField())) return c;
  if (int c = Sign(int64_t{A->GetCritMinFsOnEvNrRaw()} - B->GetCritMinFsOnEvNrRaw())) return c;
  return Sign(int64_t{A->GetCritMaxFsOffEvNrRaw()} - B->GetCritMaxFsOffEvNrRaw());
}

int TKXDeviceSortedObjectsCache::CompareTypeRef(const Objekt* A, const Objekt* B) {
  if (int c = Sign(int64_t{A->GetType()} - B->GetType())) return c;
  return CompareText(A->Get61850Ref(), B->Get61850Ref());
}

void TKXDeviceSortedObjectsCache::Clear() {
  ByTypeAddress.Clear();
  BySpaKey.Clear();
  ByTypeRef.Clear();
}

TKXSortedView<Objekt>& TKXDeviceSortedObjectsCache::ViewFor(int Protocol) {
  if (Protocol == prSpaBusDown) return BySpaKey;
  if (Protocol == prIec61850Down) return ByTypeRef;
  return ByTypeAddress;
}

void TKXDeviceSortedObjectsCache::AddObject(Objekt* Object, int Protocol) {
  if (Object->GetAddressUp() == 0) return;
  ViewFor(Protocol).Add(Object);
}

// --- device -------------------------------------------------------------------------------------

Device::Device(const Device* Source)
    : F61850Filter(std::make_unique<T61850Filter>()), FRCList(std::make_unique<T61850RCList>()) {
  FObjects.SetOnItemChanged(
      [this](TKXTypedList<Objekt>&, Objekt* object, int kind) { ObjectListChanged(object, kind); });
  // Many objects deleted at once leave the views and the address counter together.
  FObjects.SetOnItemsDeleted(
      [this](TKXTypedList<Objekt>&, const std::vector<TBaseType*>& objects, bool freed) {
        FSorted.Clear();
        // During DeleteObjectsWhere the addresses were already noted object by object; a bulk
        // deletion from elsewhere has no notes and takes the static route.
        if (FLeaving != nullptr) {
          FLeaving->Leave(objects, freed);
        } else {
          Objekt::LeaveAddressCounters(objects, freed);
        }
      });
  ResetDefaults();
  if (!Source) return;
  try {
    Assign(*Source);
  } catch (...) {
    // No destructor runs for a device that is not made: its name leaves the owner's list here.
    ReleaseName();
    throw;
  }
}

// The objects go first, while the members the list callbacks use still exist, and the name is
// released while FOwner and FComment are still intact.
Device::~Device() {
  FObjects.Clear();
  ReleaseName();
}

int Device::DeleteObjectsWhere(const std::function<bool(const Objekt&)>& Doomed, int First,
                               int Expected, bool ReadsObjects) {
  // Each object is visited by the pass that chooses it: a doomed one notes its address there,
  // instead of in one more visit after.
  const int most = std::max(FObjects.Count() - First, 0);
  // Room for the notes: with 100 objects and First 10, an Expected of 20 asks for 20, while -1 or
  // 500 asks for 90.
  Objekt::TLeaving leaving(static_cast<size_t>(Expected < 0 ? most : std::min(Expected, most)));
  // Puts the previous notes pointer back when the pass ends, by return or by exception. Being
  // declared after leaving, the guard is destroyed first, so FLeaving does not outlive the notes
  // it points to.
  struct TScope {
    Objekt::TLeaving*& Leaving;
    Objekt::TLeaving* Before;
    ~TScope() { Leaving = Before; }
  } scope{FLeaving, std::exchange(FLeaving, &leaving)};
  return FObjects.DeleteWhere(
      [&](TBaseType* Item) {
        auto& object = *static_cast<Objekt*>(Item);
        if (!Doomed(object)) return false;
        leaving.Note(object);
        return true;
      },
      First, ReadsObjects ? &FetchObject : nullptr);
}

void Device::ObjectListChanged(Objekt* Object, int Kind) {
  switch (Kind) {
    // Adding leaves the sorted views alone, so a new object is found only after the next
    // RebuildObjectIndex.
    case kx_icAdded:
      Object->SetOwner(FOwner);
      Object->SetDevice(this);
      break;
    case kx_icDeleted:
      // The sorted views must not keep the object; they are rebuilt on demand.
      FSorted.Clear();
      // Out of the address counter, as a move to address 0 would leave it, before the list
      // frees it.
      Object->LeaveAddressCounter();
      break;
    // Unlike a deletion, an extraction leaves the object's entry in the address counter in place.
    case kx_icExtracted:
      FSorted.Clear();
      break;
    default:
      break;
  }
}

void Device::ResetDefaults() {
  // The name registration goes before the owner, so no count stays behind in its list.
  ReleaseName();
  FComment.clear();
  FOwner = nullptr;
  FPort = nullptr;
  F61850Filter = std::make_unique<T61850Filter>();
  FRCList->ClearItems();
  FRCList->CreateFirstDataset = 0;
  FSorted.Clear();
  // The cast limits the assignment to the TDeviceData part, protected address fields included;
  // name, port and lists live outside it.
  static_cast<TDeviceData&>(*this) = TDeviceData{};
  Spare = 0;
}

void Device::Assign(const Device& Source) {
  if (&Source == this) return;
  if (!FOwner) SetOwner(Source.FOwner);
  static_cast<TDeviceData&>(*this) = Source;
  // The derived length, as the source reports it.
  CauseOfTransmissionLength =
      static_cast<uint8_t>(const_cast<Device&>(Source).GetCauseOfTransmissionLength());
  FRCList->Assign(*Source.FRCList);
  F61850Filter->FromText(Source.F61850Filter->ToText());
  SetComment(Source.FComment);
}

void Device::SetOwner(TKXSetupOwner* Owner) {
  if (Owner == FOwner) return;
  // Needs the old owner still in FOwner, since the count is given back to that owner's list;
  // RegisterName below then counts the same name at the new one.
  ReleaseName();
  FOwner = Owner;
  FPort = nullptr;
  RegisterName(FComment);
  FObjects.ForEach([Owner](Objekt* o) { o->SetOwner(Owner); });
}

void Device::RegisterName(std::string_view Name) {
  if (!FOwner) return;
  FNameEntry = FOwner->DeviceNames().Register(Name);
  FNameCounted = true;
}

// A second call changes nothing: the flag falls with the first, so a count is given back once.
void Device::ReleaseName() {
  if (FOwner && FNameCounted) FOwner->DeviceNames().Release(FComment);
  FNameCounted = false;
  FNameEntry = nullptr;
}

void Device::SetComment(std::string_view Name) {
  // The copy first, so that the registration and the name cannot part.
  std::string comment(Name);
  if (FOwner && FNameCounted) {
    // Rename is given the old name from FComment, so FComment may change only after this call.
    FNameEntry = FOwner->DeviceNames().Rename(FComment, Name);
  } else {
    RegisterName(Name);
  }
  FComment.swap(comment);
}

// --- objects ------------------------------------------------------------------------------------

Objekt* Device::InsertObjectsOf(const ObjectFactory& Factory, const Objekt* Template, int Position,
                                int Count) {
  if (Count <= 0) return nullptr;
  // A position outside the list means append. Inserting 2 objects at 3 in a list of 5 puts them at
  // 3 and 4 and moves the old 3 to 5.
  if (Position < 0 || Position > FObjects.Count()) Position = FObjects.Count();
  Objekt* last = nullptr;
  for (int i = 0; i < Count; ++i) {
    std::unique_ptr<Objekt> object = Factory(Template, true);
    last = object.get();
    FObjects.Insert(Position + i, std::move(object));
  }
  FObjects.RenumberFrom(Position);
  return last;
}

Objekt* Device::InsertObjects(const Objekt* Template, int Position, int Count) {
  return InsertObjectsOf([](const Objekt* s, bool counted) { return Objekt::Create(s, counted); },
                         Template, Position, Count);
}

Objekt* Device::InsertQJObjects(const Objekt* Template, int Position, int Count) {
  return InsertObjectsOf(
      [](const Objekt* s, bool counted) -> std::unique_ptr<Objekt> {
        return ObjektQJ::Create(s, counted);
      },
      Template, Position, Count);
}

int Device::DeleteObjectsAt(int Start, int Count, int MinIndex) {
  int total = FObjects.Count();
  if (MinIndex >= total) return 0;
  // A start outside the list stands for the last object: with 10 objects, Start 12 and Count 3,
  // the one object at 9 is deleted. A Start equal to the total is let through and deletes nothing.
  if (Start < 0 || Start > total) Start = total - 1;
  // Objects below MinIndex are kept, and Count then applies from there: Start 0, MinIndex 1 and
  // Count 2 delete the objects at 1 and 2.
  int from = std::max(Start, MinIndex);
  int n = std::min(Count, total - from);
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) FObjects.Delete(from);
  FObjects.Renumber();
  return n;
}

Objekt* Device::GetStatusObject() const {
  return HasStatusObject() && FObjects.Count() > 0 ? FObjects.GetItem(0) : nullptr;
}

int Device::CountObjectsOfType(int Type) const {
  int n = 0;
  FObjects.ForEach([&](Objekt* o) { n += o->GetType() == Type; });
  return n;
}

int Device::CountObjectsWhere(const std::function<bool(const Objekt&)>& Predicate) const {
  int n = 0;
  // The status object, when there is one, sits at 0 and is not counted, unlike in
  // CountObjectsOfType.
  for (int i = HasStatusObject() ? 1 : 0; i < FObjects.Count(); ++i) {
    n += Predicate(*FObjects.GetItem(i)) ? 1 : 0;
  }
  return n;
}

int Device::CountAddressUpUses(int32_t Address) const {
  if (Address < 0) return 0;
  return CountObjectsWhere([Address](const Objekt& o) { return o.GetAddressUp() == Address; });
}

int Device::CountObjectsWithAddressUp() const {
  int n = 0;
  for (int i = 1; i < FObjects.Count(); ++i) n += FObjects.GetItem(i)->GetAddressUp() != 0;
  return n;
}

// --- port and protocol --------------------------------------------------------------------------

Port* Device::GetPort() {
  // Asked anew on each call, so a changed PortIndex takes effect at once. Without an owner the
  // result is null, because FPort is cleared whenever the owner changes.
  if (FOwner) FPort = FOwner->GetPrt(PortIndex);
  return FPort;
}

int Device::GetProtocol() {
  Port* port = GetPort();
  if (port == nullptr) return prNone;
  return port->GetProtocol();
}

int Device::GetProtocolSubVersion() {
  switch (GetPort() ? GetProtocol() : -1) {
    case prIec60870Down:
      return SubVersion.GetIecVariant();
    case prModbusDown:
      return SubVersion.GetModbusVariant();
    case prSorvoDown:
      return SubVersion.GetSorvoVariant();
    default:
      return 99;
  }
}

std::string Device::GetProtocolSubVersionText() {
  return GetPort() ? SubVersion.GetText(GetProtocol()) : std::string();
}

int Device::GetCauseOfTransmissionLength() {
  // The stored length counts without a port and for IEC 60870 variants 0 and 1. A stored 2 is thus
  // reported as 1 under variant 3 or a protocol outside that family.
  if (!GetPort() || (IsIec60870Protocol(GetProtocol()) && SubVersion.GetIecVariant() < 2)) {
    return CauseOfTransmissionLength;
  }
  return 1;
}

bool Device::IsIEC101or104() {
  if (!GetPort() || GetProtocol() != prIec60870Down) return false;
  int variant = SubVersion.GetIecVariant();
  return variant == 0 || variant == 1 || variant == 3;
}

// --- addresses ----------------------------------------------------------------------------------

void Device::SetLinkaddr(uint16_t Number) {
  Linkaddr = Number;
  LinkaddrText = std::to_string(Number);
}

void Device::SetASDUaddr(uint16_t Number) {
  ASDUaddr = Number;
  ASDUaddrText = std::to_string(Number);
}

void Device::SetLinkaddrText(std::string_view Text) {
  LinkaddrText = std::string(Text);
  // The text is kept as entered while the number keeps the low 16 bits: "65537" gives 1. Text that
  // is no number gives 0.
  Linkaddr = static_cast<uint16_t>(StrToIntDef(Text, 0));
}

void Device::SetASDUaddrText(std::string_view Text) {
  ASDUaddrText = std::string(Text);
  ASDUaddr = static_cast<uint16_t>(StrToIntDef(Text, 0));
}

// --- IEC 61850 ----------------------------------------------------------------------------------

T61850Filter& Device::Get61850Filter() {
  if (FOwner && !F61850Filter->IsResolved()) {
    if (T61850DataList* list = FOwner->Get61850List()) {
      // A description that cannot be loaded leaves the filter unlinked; its text stays.
      try {
        F61850Filter->Resolve(*list);
      } catch (const std::exception&) {
      }
    }
  }
  return *F61850Filter;
}

// --- duplicates and look-ups --------------------------------------------------------------------

void Device::MarkDuplicates() {
  bool byReference = false;
  if (GetPort()) {
    int protocol = GetProtocol();
    byReference = protocol == prEn62056Down || protocol == prIec61850Down;
  }
  std::vector<Objekt*> keyed;
  for (int i = 1; i < FObjects.Count(); ++i) {
    Objekt* o = FObjects.GetItem(i);
    o->SetDuplicateMark(0);
    // Objects without a key are left out, so two empty references or two zero addresses do not
    // count as duplicates.
    if (byReference ? !o->Get61850Ref().empty() : o->GetObjAddrDown() != 0) keyed.push_back(o);
  }
  auto less = [byReference](const Objekt* a, const Objekt* b) {
    return byReference ? a->Get61850Ref() < b->Get61850Ref()
                       : a->GetObjAddrDown() < b->GetObjAddrDown();
  };
  std::sort(keyed.begin(), keyed.end(), less);
  for (size_t i = 1; i < keyed.size(); ++i) {
    // In sorted order, not less means equal. With keys 5, 7, 7, 7 the pairs at i = 2 and i = 3
    // mark all three objects with 7.
    if (!less(keyed[i - 1], keyed[i])) {
      keyed[i - 1]->SetDuplicateMark(1);
      keyed[i]->SetDuplicateMark(1);
    }
  }
}

void Device::RebuildObjectIndex() {
  FSorted.Clear();
  int protocol = GetProtocol();
  for (int i = HasStatusObject() ? 1 : 0; i < FObjects.Count(); ++i) {
    // Only the view of the current protocol is filled, so a change of protocol needs another
    // rebuild.
    FSorted.AddObject(FObjects.GetItem(i), protocol);
  }
}

bool Device::FindMatchingObjects(const Objekt& Object, std::vector<Objekt*>& Result) {
  TKXSortedView<Objekt>& view =
      IsOnVirtualPort() ? FSorted.ByTypeAddress : FSorted.ViewFor(GetProtocol());
  return view.FindAll(&Object, Result);
}

// --- device lists -------------------------------------------------------------------------------

Device* TKXDeviceListC::GetFirstInUse() const {
  for (int i = 0; i < Count(); ++i) {
    if (GetItem(i)->GetInUse()) return GetItem(i);
  }
  return nullptr;
}

int TKXDeviceListC::CountInUse() const {
  int n = 0;
  ForEach([&](Device* d) { n += d->GetInUse() ? 1 : 0; });
  return n;
}

}  // namespace qor
