// The operations of the configuration that add, remove, mark and rewrite ports, devices, objects
// and formula objects. The plain forms notify the handlers and mark user edits; the silent forms
// run with the internal-change flag set and do neither.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "model/formula_object.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// Two strings that differ only in case are equivalent under this ordering, so a set built on it
// keeps the first spelling it was given and drops later ones.
struct CaseInsensitiveLess {
  bool operator()(const std::string& A, const std::string& B) const {
    return UpperCase(A) < UpperCase(B);
  }
};

// Decides which port template a new port is copied from: template 5 for the types listed, template
// 0 for the rest. Type 4 is not in the list and falls to the default. The same answer also gates
// the legacy mode in InsertPorts.
bool UsesPortTemplate5(uint8_t ProductType) {
  switch (ProductType) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
      return true;
    default:
      return false;
  }
}

// The first position at which a new default port of the newer models is a TCP/IP legacy port.
int FirstLegacyPosition(uint8_t ProductType) {
  // Positions are zero-based, so for type 1 the value 13 means the fourteenth port, the one
  // InsertPorts names "Port14".
  if (ProductType == 1) return 13;
  if (ProductType == 2) return 12;
  return 4;
}

// Gives the default object template what a new object starts with (address 0; for SPA-Bus the
// event numbers "A") for as long as it lives, and then its own values back. Copying the template
// into a fresh one for every insertion would cost as much as the object itself, and a file being
// read inserts its objects one by one. The template is never counted: nothing else sees this.
class TNewObjectDefaults {
 public:
  // The initializers save the template's values before the body overwrites them, so the saving has
  // to stay in the initializer list or at least ahead of the first setter. Without Spa the two
  // event numbers are left alone, and the destructor merely writes back what is already there.
  TNewObjectDefaults(Objekt& Template, bool Spa)
      : FTemplate(Template),
        FAddress(Template.GetAddressUp()),
        FCritMin(Template.GetCritMinFsOnEvNrRaw()),
        FCritMax(Template.GetCritMaxFsOffEvNrRaw()) {
    FTemplate.SetAddressUp(0);
    if (Spa) {
      FTemplate.SetCritMinFsOnEvNrRaw(65);
      FTemplate.SetCritMaxFsOffEvNrRaw(65);
    }
  }
  // A copy would restore the template a second time, possibly after someone had changed it, so the
  // guard cannot be copied.
  TNewObjectDefaults(const TNewObjectDefaults&) = delete;
  TNewObjectDefaults& operator=(const TNewObjectDefaults&) = delete;
  ~TNewObjectDefaults() {
    FTemplate.SetAddressUp(FAddress);
    FTemplate.SetCritMinFsOnEvNrRaw(FCritMin);
    FTemplate.SetCritMaxFsOffEvNrRaw(FCritMax);
  }

 private:
  Objekt& FTemplate;
  int32_t FAddress;
  uint8_t FCritMin;
  uint8_t FCritMax;
};

// Another object holds the object's upward address too.
bool AddressUpHeldElsewhere(TKXSetupBaseData& Config, const Objekt& Object) {
  // The object must already be in the configuration, because it is then itself one of the holders;
  // only a second holder makes the count exceed 1. Address 0 or below is not looked up and never
  // counts as shared.
  const int32_t address = Object.GetAddressUp();
  const TIntPair* pair = address > 0 ? Config.AddressCounter().Find(address) : nullptr;
  return pair != nullptr && pair->GetHolders().Count() > 1;
}

// The addresses at which the ports listen, so that a port the user adds does not listen where
// another port listens already (a second default IEC 104 port, a copy of one).
class TListeningAddresses {
 public:
  // Takes a snapshot of the addresses in use at construction. Ports moved later through MoveToFree
  // are added to it, so several ports inserted in one call do not collide with each other either.
  explicit TListeningAddresses(TKXSetupBaseData& Config) : FConfig(Config) {
    Config.Ports().ForEach([this](Port* prt) {
      if (FConfig.IsListeningPort(prt)) FTaken.insert(AddressOf(*prt));
    });
  }

  // A listening port takes the next TCP port that is free at its address. Call it before the
  // port enters the list: it allocates.
  void MoveToFree(Port& Prt) {
    if (!FConfig.IsListeningPort(&Prt)) return;
    // Only the port number is raised, and the IP stays. If 2404 and 2405 are taken at the same IP,
    // a port that asks for 2404 gets 2406; the same number at another IP is no clash.
    TAddress address = AddressOf(Prt);
    while (FTaken.contains(address) && address.second < UINT16_MAX) ++address.second;
    // The insertion fails only when the search stopped at 65535 and that is taken too. The port
    // then keeps the number it came with.
    if (!FTaken.insert(address).second) return;
    // The TCP/IP record is copied, changed and set again as a whole, so its other settings stay as
    // they were.
    TPortTcpIpConf tcp = Prt.GetTcpIp();
    TcpIpConfSetPort(tcp, address.second);
    Prt.SetTcpIp(tcp);
  }

 private:
  using TAddress = std::pair<std::string, uint16_t>;
  static TAddress AddressOf(const Port& Prt) {
    return {TcpIpConfGetIP(Prt.GetTcpIp()), TcpIpConfGetPort(Prt.GetTcpIp())};
  }

  TKXSetupBaseData& FConfig;
  std::set<TAddress> FTaken;
};

// Clears the suppress flags when an insertion ends, also when it raises: a silent operation's
// flag must not silence what comes after it.
class TSuppressFlagsReset {
 public:
  // Each insertion declares this guard as its first local, so it is destroyed last and the flags
  // still hold while the other locals are cleaned up.
  explicit TSuppressFlagsReset(TKXChangeNotifier& Notifier) : FNotifier(Notifier) {}
  TSuppressFlagsReset(const TSuppressFlagsReset&) = delete;
  TSuppressFlagsReset& operator=(const TSuppressFlagsReset&) = delete;
  ~TSuppressFlagsReset() { FNotifier.ClearSuppressFlags(); }

 private:
  TKXChangeNotifier& FNotifier;
};

}  // namespace

// =============================================================================================
// Insertion

Port* TKXSetupBaseData::InsertPorts(const Port* Template, int Index, int Count) {
  // The silent form sets its flag before calling, and this guard ends it. Code that calls an
  // insertion must therefore not count on a flag of its own surviving the call.
  TSuppressFlagsReset reset(*this);
  int count = FPorts.Count();
  if (Index < 0 || Index > count) Index = count;
  // The request is cut to the room left under the port limit. At or above the limit Count becomes
  // zero or negative, the loop does not run, and the result is null with no notification.
  Count = std::min(Count, GetPortLimit() - count);
  uint8_t type = GetProductType();
  bool newer = UsesPortTemplate5(type);
  Port* last = nullptr;
  // Readers insert silently and set the addresses they read.
  std::optional<TListeningAddresses> listening;
  // The list of taken addresses is built only when a user inserts something, since it walks all
  // ports.
  if (!InternalChange() && Count > 0) listening.emplace(*this);
  for (int i = 0; i < Count; ++i) {
    std::unique_ptr<Port> prt;
    if (Template != nullptr) {
      prt = std::make_unique<Port>(Template);
    } else {
      prt = std::make_unique<Port>(FPortTemplates[newer ? 5 : 0].get());
      // The mode depends on the final position of each port, not on its place in the batch. For
      // type 1, inserting three ports at index 12 gives positions 12, 13 and 14, of which only the
      // last two become legacy ports.
      if (newer && Index + i >= FirstLegacyPosition(type)) {
        prt->SetCommunicationMode(kCommModeTcpIpLegacy);
      }
      prt->SetComment(fmt::format("Port{}", Index + i + 1));
    }
    if (listening) listening->MoveToFree(*prt);
    // The raw pointer is taken before ownership moves into the list; afterwards prt is empty.
    last = prt.get();
    FPorts.Insert(Index + i, std::move(prt));
  }
  // Renumbering has to come before the notification, which reports last->Index. It starts at the
  // insertion point, because the ports before it have not moved.
  FPorts.RenumberFrom(Index);
  if (last != nullptr) {
    MarkEdited();
    NotifyChanged(kx_ckPorts, last->Index, -1);
  }
  return last;
}

// A source index outside the list yields a null template, so the call then inserts default ports
// instead of failing.
Port* TKXSetupBaseData::InsertPortCopies(int SrcIndex, int Index, int Count) {
  const Port* source =
      SrcIndex >= 0 && SrcIndex < FPorts.Count() ? FPorts.GetItem(SrcIndex) : nullptr;
  return InsertPorts(source, Index, Count);
}

// The flag set here makes InsertPorts skip the search for a free listening address, so a copied or
// read port keeps its TCP port number.
Port* TKXSetupBaseData::InsertPortsSilent(const Port* Template, int Index, int Count) {
  SetInternalChange(true);
  Port* last = InsertPorts(Template, Index, Count);
  ClearSuppressFlags();
  return last;
}

// Each device enters the list first and receives its objects afterwards. With CopyObjects the
// template's objects are appended in their order; otherwise the device gets only a status object.
// A null Template means the default device, which has no objects to copy, so CopyObjects is then
// ignored.
Device* TKXSetupBaseData::InsertDevices(const Device* Template, bool CopyObjects, int Index,
                                        int Count) {
  TSuppressFlagsReset reset(*this);
  bool defaults = Template == nullptr;
  if (defaults) {
    Template = FDeviceTemplates[0].get();
    CopyObjects = false;
  }
  // Looked up once for the whole batch, and used only for default devices. Copies keep the port of
  // their template.
  int portIndex = GetFirstMasterPortIndex();
  int count = FDevices.Count();
  if (Index < 0 || Index > count) Index = count;
  Count = std::min(Count, GetDeviceLimit() - count);
  Device* last = nullptr;
  for (int i = 0; i < Count; ++i) {
    auto owned = std::make_unique<Device>(Template);
    Device* dev = owned.get();
    if (defaults) {
      dev->PortIndex = portIndex;
      dev->SetComment(fmt::format("Device{}", Index + i + 1));
    }
    dev->SetHasStatusObject(true);
    // Making a status object can move both the counter and the address in the template, so both
    // are saved before each device. The handler below puts them back, and a device that fails uses
    // up no status address.
    const int32_t statusAddresses = FStatusAddressCounter;
    const int32_t statusTemplateAddress = FObjectTemplates[0]->GetAddressUp();
    // The list owns the device from here on, while dev stays usable as a plain pointer. A failure
    // after this point therefore has to take the device out of the list again.
    FDevices.Insert(Index + i, std::move(owned));
    try {
      if (CopyObjects) {
        Template->Objects().ForEach([dev](Objekt* o) { dev->InsertObjects(o, -1, 1); });
        // The user's copy gets a status address of its own; a product change or a reader
        // copies silently and keeps every address.
        Objekt* status = dev->GetStatusObject();
        // The check comes after the copying, because the copied status object must already count
        // as a holder of its address before a second holder can show up. An address that nobody
        // else holds is kept.
        if (!InternalChange() && status != nullptr && AddressUpHeldElsewhere(*this, *status)) {
          status->SetAddressUp(NextStatusAddress());
        }
      } else {
        dev->InsertObjects(GetNextStatusObjectTemplate(), -1, 1);
      }
    } catch (...) {
      // A device without its objects does not stay; the devices before it do.
      FDevices.Delete(FDevices.IndexOf(dev));
      FStatusAddressCounter = statusAddresses;
      FObjectTemplates[0]->SetAddressUp(statusTemplateAddress);
      // The exception goes on to the caller, so the final renumbering and the notifications below
      // are not reached.
      throw;
    }
    dev->Objects().Renumber();
    last = dev;
  }
  FDevices.RenumberFrom(Index);
  if (last != nullptr) {
    MarkEdited();
    // Handlers hear of the devices first and of their objects second, both with the index of the
    // last new device, which is valid only after the renumbering above.
    NotifyChanged(kx_ckDevices, last->Index, -1);
    NotifyChanged(kx_ckObjects, last->Index, 0);
  }
  return last;
}

Device* TKXSetupBaseData::InsertDeviceCopies(int SrcIndex, bool CopyObjects, int Index, int Count) {
  const Device* source =
      SrcIndex >= 0 && SrcIndex < FDevices.Count() ? FDevices.GetItem(SrcIndex) : nullptr;
  return InsertDevices(source, CopyObjects, Index, Count);
}

Device* TKXSetupBaseData::InsertDevicesSilent(const Device* Template, bool CopyObjects, int Index,
                                              int Count) {
  SetInternalChange(true);
  Device* last = InsertDevices(Template, CopyObjects, Index, Count);
  ClearSuppressFlags();
  return last;
}

// Works on the device itself and needs no list index, so it also serves callers that hold only a
// reference. A Count of zero or less changes nothing and marks nothing, but still ends a silent
// operation.
Objekt* TKXSetupBaseData::InsertDeviceObjects(Device& Dev, const Objekt* Template, int Index,
                                              int Count) {
  TSuppressFlagsReset reset(*this);
  Objekt* last = nullptr;
  if (Count > 0) {
    int count = Dev.GetObjectCount();
    if (Index < 0 || Index > count) Index = count;
    if (Template == nullptr) {
      // The guard must live until InsertObjects has copied the template, and its end at the
      // closing brace restores the template even if the insertion raises.
      TNewObjectDefaults defaults(*FObjectTemplates[0], Dev.GetProtocol() == prSpaBusDown);
      last = Dev.InsertObjects(FObjectTemplates[0].get(), Index, Count);
    } else {
      last = Dev.InsertObjects(Template, Index, Count);
    }
    // Records on the device that the user changed its objects; silent insertions leave the field
    // as it is.
    if (!InternalChange()) Dev.ObjectsEdited = 1;
    MarkEdited();
    NotifyChanged(kx_ckObjects, Dev.Index, Index + Count);
  }
  return last;
}

Objekt* TKXSetupBaseData::InsertObjects(int DevIndex, const Objekt* Template, int Index,
                                        int Count) {
  if (DevIndex < 0 || DevIndex >= FDevices.Count()) {
    // InsertDeviceObjects and its guard are not reached on this path, so the flags are cleared by
    // hand.
    ClearSuppressFlags();
    return nullptr;
  }
  return InsertDeviceObjects(*FDevices.GetItem(DevIndex), Template, Index, Count);
}

Objekt* TKXSetupBaseData::InsertObjectCopies(int DevIndex, int SrcDevIndex, int SrcObjIndex,
                                             int Index, int Count) {
  const Objekt* source = GetObj(SrcDevIndex, SrcObjIndex);
  // Has to be read before the insertion, because InsertObjects clears the flag on its way out and
  // a silent call would then look like a user's.
  const bool user = !InternalChange();
  Objekt* last = InsertObjects(DevIndex, source, Index, Count);
  const int32_t from = source != nullptr ? source->GetAddressUp() : 0;
  if (last == nullptr || !user || from <= 0) return last;
  // The user's copies take the next free upward addresses after the source's, so that the
  // configuration keeps passing its own check; an object not sent upward (0) stays so.
  Device& dev = *FDevices.GetItem(DevIndex);
  // The last copy is found by its place in the list, and the loop walks back from there: with
  // Count 3 and the last copy at position 7 it visits 5, 6 and 7.
  const int at = dev.Objects().IndexOf(last);
  auto held = [this](int32_t Address) {
    const TIntPair* pair = FAddressCounter->Find(Address);
    return pair != nullptr && pair->GetHolders().Count() > 0;
  };
  // The address only ever rises, so the copies differ from one another as well as from all
  // holders. With source address 100 and 101 held, three copies get 102, 103 and 104.
  int32_t address = from;
  for (int i = std::max(at - Count + 1, 0); i <= at; ++i) {
    do {
      // Stops before the increment could overflow. The copies not yet reached keep the address
      // they have.
      if (address == std::numeric_limits<int32_t>::max()) return last;
      ++address;
    } while (held(address));
    dev.GetObject(i)->SetAddressUp(address);
  }
  return last;
}

Objekt* TKXSetupBaseData::InsertObjectsSilent(int DevIndex, const Objekt* Template, int Index,
                                              int Count) {
  SetInternalChange(true);
  Objekt* last = InsertObjects(DevIndex, Template, Index, Count);
  ClearSuppressFlags();
  return last;
}

Objekt* TKXSetupBaseData::InsertDeviceObjectsSilent(Device& Dev, const Objekt* Template, int Index,
                                                    int Count) {
  SetInternalChange(true);
  Objekt* last = InsertDeviceObjects(Dev, Template, Index, Count);
  ClearSuppressFlags();
  return last;
}

// Formula objects live in a device of their own and are inserted by the same list code as ordinary
// objects. The factory passed in makes each one an ObjektFrm, which is what allows the downcast of
// the result.
ObjektFrm* TKXSetupBaseData::InsertFormulaObjects(const Objekt* Template, int Index, int Count) {
  TSuppressFlagsReset reset(*this);
  if (Template == nullptr) Template = FObjectTemplates[1].get();
  int count = GetFrmObjCount();
  if (Index < 0 || Index > count) Index = count;
  Objekt* last = FFormulaDevice->InsertObjectsOf(
      [](const Objekt* source, bool counted) -> std::unique_ptr<Objekt> {
        return ObjektFrm::Create(source, counted);
      },
      Template, Index, Count);
  if (last != nullptr) {
    MarkEdited();
    NotifyChanged(kx_ckFormulas, last->Index, -1);
  }
  return static_cast<ObjektFrm*>(last);
}

ObjektFrm* TKXSetupBaseData::InsertFormulaObjectCopies(int SrcIndex, int Index, int Count) {
  return InsertFormulaObjects(GetFormulaObject(SrcIndex), Index, Count);
}

ObjektFrm* TKXSetupBaseData::InsertFormulaObjectsSilent(const Objekt* Template, int Index,
                                                        int Count) {
  SetInternalChange(true);
  ObjektFrm* last = InsertFormulaObjects(Template, Index, Count);
  ClearSuppressFlags();
  return last;
}

// =============================================================================================
// Deletion

int TKXSetupBaseData::DeleteListItems(TKXBaseTypeList& List, int Kind, int Index, int Count) {
  int deleted = 0;
  int count = List.Count();
  if (count > 0) {
    if (Index < 0 || Index > count) Index = count - 1;
    Count = std::min(Count, count - Index);
    // Nothing to delete is not put to the user.
    if (Count > 0 && AskQueryChange(Kind, Index, Count)) {
      // Deletes at the same index each time, because the following items move down by one after
      // each deletion.
      for (int i = 0; i < Count; ++i) List.Delete(Index);
      List.Renumber();
      deleted = Count;
      MarkEdited();
      NotifyChanged(Kind, Index, -1);
      // Devices take their objects with them, so views of objects have to be told as well.
      if (Kind == kx_ckDevices) NotifyChanged(kx_ckObjects, 1, -1);
    }
  }
  // Reached on every normal path, also when nothing was deleted or the query was refused, so that
  // a silent deletion ends here.
  ClearSuppressFlags();
  return deleted;
}

int TKXSetupBaseData::DeletePorts(int Index, int Count) {
  return DeleteListItems(FPorts, kx_ckPorts, Index, Count);
}

int TKXSetupBaseData::DeleteDevices(int Index, int Count) {
  return DeleteListItems(FDevices, kx_ckDevices, Index, Count);
}

// The status object at position 0 cannot be deleted this way, and a device holding a single object
// is left alone. With 5 objects, index 0 and Count 3, the range starts at 1 and objects 1 to 3 go.
int TKXSetupBaseData::DeleteObjects(int DevIndex, int Index, int Count) {
  int deleted = 0;
  if (DevIndex >= 0 && DevIndex < FDevices.Count()) {
    Device& dev = *FDevices.GetItem(DevIndex);
    int total = dev.GetObjectCount();
    if (total > 1) {
      // The range that Device::DeleteObjectsAt deletes with the status object kept.
      int start = Index < 0 || Index > total ? total - 1 : Index;
      int from = std::max(start, 1);
      int n = std::min(Count, total - from);
      // The question names the range after clamping, the same one that is deleted, so the handler
      // is asked about exactly what will go.
      if (n > 0 && AskQueryChange(kx_ckObjects, from, n)) {
        deleted = dev.DeleteObjectsAt(from, n, 1);
        MarkEdited();
        NotifyChanged(kx_ckObjects, DevIndex, from);
      }
    }
  }
  ClearSuppressFlags();
  return deleted;
}

int TKXSetupBaseData::DeleteFormulaObjects(int Index, int Count) {
  int deleted = 0;
  int total = GetFrmObjCount();
  if (total > 0) {
    int from = Index < 0 || Index > total ? total - 1 : Index;
    int n = std::min(Count, total - from);
    if (n > 0 && AskQueryChange(kx_ckFormulas, from, n)) {
      // The lower bound is 0 here, not 1 as in DeleteObjects: the first formula object may be
      // deleted like the others.
      deleted = FFormulaDevice->DeleteObjectsAt(from, n, 0);
      MarkEdited();
      NotifyChanged(kx_ckFormulas, from, -1);
    }
  }
  ClearSuppressFlags();
  return deleted;
}

// Returns the matching objects in list order, without the status object. RemoveObjects relies on
// that order for its quick path. The pointers are borrowed from the device and hold only until its
// list gives up those objects.
std::vector<Objekt*> TKXSetupBaseData::AcceptedObjects(const Device& Dev,
                                                       const TObjectPredicate& Predicate) {
  // Room for all: growing by steps would copy the list and touch fresh memory each time.
  std::vector<Objekt*> accepted;
  accepted.reserve(static_cast<size_t>(Dev.Objects().Count()));
  // Only the first object can be the status object: the others are not asked, which would
  // read a part of each object that the predicate may not need. The predicate may read any part
  // of an object: whole objects are fetched a few ahead.
  const TKXObjektList& list = Dev.Objects();
  constexpr int kAhead = 8;
  for (int i = 0; i < list.Count(); ++i) {
    if (i + kAhead < list.Count()) FetchWhole(list.GetItem(i + kAhead));
    Objekt* o = list.GetItem(i);
    // The position is tested first, so IsDeviceStatusObject is called for object 0 alone.
    if ((i != 0 || !o->IsDeviceStatusObject()) && Predicate(*o)) accepted.push_back(o);
  }
  return accepted;
}

int TKXSetupBaseData::RemoveObjects(Device& Dev, const std::vector<Objekt*>& Objects) {
  if (Objects.empty()) return 0;
  TKXObjektList& list = Dev.Objects();
  // One pass: deleting one by one moves the list's tail for each object. The objects come in
  // the list's order (AcceptedObjects), so each is the next one the pass meets.
  size_t next = 0;
  // Checks that Objects is a subsequence of the list before anything is deleted. For a list a, b,
  // c, d and the objects b, d, next ends at 2 and the quick path is taken; for d, b it ends at 1
  // and the set is used instead.
  for (int i = 0; i < list.Count() && next < Objects.size(); ++i) {
    if (list.GetItem(i) == Objects[next]) ++next;
  }
  int deleted = 0;
  if (next == Objects.size()) {
    next = 0;
    // The question reads no object; the way out of the address counter reads the doomed ones.
    constexpr size_t kAhead = 8;
    // This predicate keeps state: it compares each item only with the next expected object and
    // moves on at a match. It is right only if the items are visited once each, from front to
    // back.
    deleted = Dev.DeleteObjectsWhere(
        [&](const Objekt& Item) {
          if (next == Objects.size() || &Item != Objects[next]) return false;
          if (next + kAhead < Objects.size()) {
            FetchWhole(&Objects[next + kAhead]->GetAddrUpHolder());
          }
          ++next;
          return true;
        },
        0, static_cast<int>(Objects.size()), false);
  } else {
    // The set answers by identity whatever the order, at the price of a hash lookup for each
    // object.
    std::unordered_set<const Objekt*> doomed(Objects.begin(), Objects.end());
    deleted = Dev.DeleteObjectsWhere([&](const Objekt& Item) { return doomed.count(&Item) != 0; },
                                     0, static_cast<int>(Objects.size()));
  }
  list.Renumber();
  return deleted;
}

int TKXSetupBaseData::DeleteObjectsWhere(const TObjectPredicate& Predicate) {
  // The predicate runs once per object: the objects counted are the objects deleted.
  std::vector<std::pair<Device*, std::vector<Objekt*>>> accepted;
  int total = 0;
  FDevices.ForEach([&](Device* dev) {
    // Collecting comes first for all devices, so the single question below can state the total.
    // Nothing is changed if it is refused.
    accepted.emplace_back(dev, AcceptedObjects(*dev, Predicate));
    total += static_cast<int>(accepted.back().second.size());
  });
  int deleted = 0;
  if (total > 0 && AskQueryChange(kx_ckObjects, -1, total)) {
    for (auto& [dev, objects] : accepted) deleted += RemoveObjects(*dev, objects);
    if (deleted > 0) {
      MarkEdited();
      NotifyChanged(kx_ckObjects, 0, 0);
    }
  }
  ClearSuppressFlags();
  return deleted;
}

int TKXSetupBaseData::DeleteDeviceObjectsWhere(Device& Dev, const TObjectPredicate& Predicate) {
  // The formula device is recognised by its address, and its query and notification use the
  // formula kind instead of the object kind.
  bool formulas = &Dev == FFormulaDevice.get();
  std::vector<Objekt*> accepted = AcceptedObjects(Dev, Predicate);
  int n = static_cast<int>(accepted.size());
  int deleted = 0;
  bool allowed = n > 0 && (formulas ? AskQueryChange(kx_ckFormulas, 0, n)
                                    : AskQueryChange(kx_ckObjects, Dev.Index, n));
  if (allowed) {
    deleted = RemoveObjects(Dev, accepted);
    MarkEdited();
    if (formulas) {
      NotifyChanged(kx_ckFormulas, 0, -1);
    } else {
      NotifyChanged(kx_ckObjects, Dev.Index, 0);
    }
  }
  ClearSuppressFlags();
  return deleted;
}

// Deletes from every device the objects that carry the given mark, without asking a query. If
// anything went, the notification names the last device affected and the position its first marked
// object had.
int TKXSetupBaseData::DeleteMarkedObjects(int Mark) {
  // Read at the start, because the insertions and deletions of this class end by clearing the
  // flag.
  bool silent = InternalChange();
  int deleted = 0;
  int lastDevice = -1;
  int lastObject = -1;
  auto marked = [Mark](const Objekt& Item) { return Item.GetChangeMark() == Mark; };
  for (int d = 0; d < FDevices.Count(); ++d) {
    Device& dev = *FDevices.GetItem(d);
    TKXObjektList& list = dev.Objects();
    // The first marked object is the last one a walk from the end would touch.
    int first = -1;
    // Starts at 1, so a marked status object neither counts as a find nor gets deleted.
    for (int i = 1; i < list.Count() && first < 0; ++i) {
      if (marked(*list.GetItem(i))) first = i;
    }
    if (first < 0) continue;
    // One pass over the device, the status object kept.
    deleted += dev.DeleteObjectsWhere(marked, 1);
    list.Renumber();
    lastDevice = d;
    lastObject = first;
  }
  if (deleted > 0 && !silent) {
    SetModified(true);
    NotifyChanged(kx_ckObjects, lastDevice, lastObject);
  }
  ClearSuppressFlags();
  return deleted;
}

void TKXSetupBaseData::ClearPorts() {
  FPorts.Clear();
  MarkEdited();
  NotifyChanged(kx_ckPorts, 1, -1);
}

void TKXSetupBaseData::ClearDevices() {
  FDevices.Clear();
  MarkEdited();
  NotifyChanged(kx_ckDevices, 1, -1);
  NotifyChanged(kx_ckObjects, 1, -1);
}

// Clears the list directly, without a query. The counter word in the general configuration is
// reset together with it, so the two must be kept in step.
void TKXSetupBaseData::ClearFormulaObjects() {
  FFormulaDevice->Objects().Clear();
  FGeneralConf->ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord] = 0;
  MarkEdited();
  NotifyChanged(kx_ckFormulas, 1, -1);
}

// =============================================================================================
// Marks and port groups

int TKXSetupBaseData::MarkDeviceObjects(int Mark, Device& Dev, const TObjectPredicate& Predicate) {
  // Because the selection comes from AcceptedObjects, a status object in first place is never
  // marked. The device is flagged as pending only if at least one object matched.
  std::vector<Objekt*> accepted = AcceptedObjects(Dev, Predicate);
  for (Objekt* o : accepted) o->SetChangeMark(Mark);
  if (!accepted.empty()) Dev.SetPendingChanges(true);
  return static_cast<int>(accepted.size());
}

int TKXSetupBaseData::MarkObjects(int Mark, const TObjectPredicate& Predicate) {
  int marked = 0;
  FDevices.ForEach([&](Device* dev) { marked += MarkDeviceObjects(Mark, *dev, Predicate); });
  return marked;
}

// Stores in each port the zero-based position of the port that leads its group, or -1 for none.
// The links are derived from the port list and the group settings, so they go stale when either
// changes.
void TKXSetupBaseData::LinkPortGroups() {
  int count = FPorts.Count();
  // All links are reset first, because the passes below write only to ports that belong to a
  // group.
  FPorts.ForEach([](Port* p) {
    p->MirroringLink = -1;
    p->TranslationLink = -1;
    p->TransparentLink = -1;
  });
  // Port numbers are 1-based; members beyond the port list are ignored.
  auto link = [&](const TIntegerRangeList& groups, auto firstOf, int32_t Port::*field) {
    for (int g = 0; g < groups.Count(); ++g) {
      const TIntegerRange* group = groups.GetRange(g);
      if (group == nullptr) continue;
      int32_t first = firstOf(*group);
      for (int i = 0; i < count; ++i) {
        // The leading port links to itself as well. A group of ports 3 to 5 writes 2 into
        // positions 2, 3 and 4. If a port is in two groups of one kind, the later group wins.
        if (group->Contains(i + 1)) FPorts.GetItem(i)->*field = first;
      }
    }
  };
  auto firstPort = [](const TIntegerRange& group) -> int32_t {
    return group.IsEmpty() ? -1 : group.GetLowest() - 1;
  };
  // The leader here is the first member whose protocol is prTransparent, not simply the lowest
  // number. Without such a member the whole group gets -1.
  auto firstTransparent = [&](const TIntegerRange& group) -> int32_t {
    for (int i = 0; i < count; ++i) {
      if (group.Contains(i + 1) && FPorts.GetItem(i)->GetProtocol() == prTransparent) return i;
    }
    return -1;
  };
  const TGeneralConf& conf = *FGeneralConf;
  link(conf.PortMirroringGroups(), firstPort, &Port::MirroringLink);
  link(conf.DirectTranslationPairs(), firstPort, &Port::TranslationLink);
  link(conf.TransparentGroups(), firstTransparent, &Port::TransparentLink);
}

void TKXSetupBaseData::UpgradeObjectLogFlags() {
  FDevices.ForEach([](Device* dev) {
    dev->Objects().ForEach([](Objekt* o) {
      if (o->GetType() == Objekt::kTypeAI || o->GetType() == Objekt::kTypeCN) {
        o->SetNoCsvLog(1);
        o->SetNoMainLog(1);
      }
    });
  });
}

// =============================================================================================
// IEC 61850 import and merge

void TKXSetupBaseData::AddDevicesFrom61850Model(T61850Data& Model, T61850MergeLeftOut* LeftOut) {
  for (const auto& ied : Model.IEDs) AddDeviceFromIED(ied.get(), LeftOut);
}

void TKXSetupBaseData::AddDevicesFromIEDs(const TFastStringList<TIEDItem*>& List,
                                          T61850MergeLeftOut* LeftOut) {
  for (int i = 0; i < List.Count(); ++i) AddDeviceFromIED(List.Objects(i), LeftOut);
}

// Finds or creates the device for one IED and merges the model's objects into it. A new device
// comes with a port of its own; for a device found, port and comments are left alone. Null comes
// back for an IED without objects, or when there is no room.
Device* TKXSetupBaseData::AddDeviceFromIED(TIEDItem* IED, T61850MergeLeftOut* LeftOut) {
  if (IED == nullptr || IED->Objects.Empty()) return nullptr;
  Device* dev = FindDeviceByIED(IED);
  if (dev == nullptr) {
    // A port without its device would be left behind.
    if (GetPrtCount() >= GetPortLimit() || GetDevCount() >= GetDeviceLimit()) {
      if (LeftOut != nullptr) LeftOut->IEDs.push_back(IED->Name);
      return nullptr;
    }
    Port* prt = InsertPortsSilent(nullptr, -1, 1);
    if (prt == nullptr) return nullptr;
    prt->SetProtocol(prIec61850Down);
    prt->SetComment(IED->Name);
    prt->SetCommunicationMode(kCommModeTcpIpLegacy);
    TPortTcpIpConf record = prt->GetTcpIp();
    TcpIpConfSetIP(record, IED->IP);
    TcpIpConfSetPort(record, 7001);
    prt->SetTcpIp(record);
    dev = InsertDevicesSilent(nullptr, false, -1, 1);
    if (dev == nullptr) return nullptr;
    dev->SetComment(IED->Name);
    if (Objekt* status = dev->GetStatusObject()) status->SetComment(IED->Name);
    // Replaces the first master port that InsertDevices gave the default device. The port's Index
    // is already valid, since the insertion renumbered the list.
    dev->PortIndex = prt->Index;
  }
  // The source must be set before the update, which does nothing as long as the filter is not
  // resolved.
  dev->Get61850Filter().SetSource(IED->Owner, IED);
  UpdateDeviceFrom61850Model(*dev, false, LeftOut);
  // The silent insertions mark no user edit, so the change is recorded here.
  SetModified(true);
  return dev;
}

// Merges by reference and leaves the outcome in the change marks: 1 for added, 2 for found, 3 for
// objects the model does not have. If the device has references A and B and the model B and C,
// then A ends with 3, B with 2 and C with 1. Nothing is deleted here; DeleteMarkedObjects can take
// the mark afterwards. Returns false if the filter is not resolved.
bool TKXSetupBaseData::UpdateDeviceFrom61850Model(Device& Dev, bool SelectedOnly,
                                                  T61850MergeLeftOut* LeftOut) {
  T61850Filter& filter = Dev.Get61850Filter();
  if (!filter.IsResolved()) return false;
  TFastStringList<T61850Obj*> listed;
  filter.ListObjects(listed, SelectedOnly);
  std::vector<T61850Obj*> model;
  std::set<std::string> seen;
  for (int i = 0; i < listed.Count(); ++i) {
    // The same name in another case counts as a duplicate, and the first entry wins.
    if (seen.insert(UpperCase(listed.Strings(i))).second) model.push_back(listed.Objects(i));
  }

  int first = Dev.HasStatusObject() ? 1 : 0;
  // Every object but the status object starts as absent from the model; the loop below changes the
  // mark of those it finds.
  for (int i = first; i < Dev.GetObjectCount(); ++i) Dev.GetObject(i)->SetChangeMark(3);
  // The limit applies to the total over all devices, so the count is taken once and then kept up
  // by hand for each new object.
  int objects = GetTotalObjectCount();
  for (T61850Obj* source : model) {
    Objekt* obj = FindObjectByRef(Dev, source->Ref);
    if (obj != nullptr) {
      obj->SetChangeMark(2);
    } else {
      // Beyond the limit a read of the saved file would leave the object out.
      if (objects >= GetObjectLimit()) {
        if (LeftOut != nullptr) ++LeftOut->Objects;
        // Goes on instead of stopping, because later entries may match existing objects, which
        // need no room.
        continue;
      }
      obj = InsertDeviceObjectsSilent(Dev, nullptr, -1, 1);
      ++objects;
      // Only a new object takes its address from the model; one already present keeps its own.
      obj->SetAddressUp(static_cast<int32_t>(source->IOA));
      obj->Set61850Ref(source->Ref);
      obj->SetChangeMark(1);
    }
    // The types follow the model for old and new objects alike, while a comment is filled in only
    // where it is blank, so a user's text survives.
    obj->SetType(source->Kind);
    obj->SetSubType(source->SubTypeUp);
    obj->SetSubTypeDown(source->SubTypeDown);
    if (Trim(obj->GetComment()).empty()) obj->SetComment(source->Desc);
    if (obj->GetType() == Objekt::kTypeAI || obj->GetType() == Objekt::kTypeCN) {
      obj->SetNoMainLog(1);
      obj->SetNoCsvLog(1);
    }
  }
  if (Dev.GetObjectCount() > 1) Dev.SetPendingChanges(true);
  return true;
}

// Counts distinct, nonblank references, ignoring case. If the device has A1, a1 and B2 and the
// list has A1 and C3, the device count is 2, one is missing in the device (C3) and one in the list
// (B2).
void TKXSetupBaseData::CompareDeviceReferences(const Device& Dev,
                                               const TFastStringList<>& References,
                                               int& DeviceReferenceCount, int& MissingInDevice,
                                               int& MissingInList) const {
  DeviceReferenceCount = 0;
  MissingInDevice = 0;
  MissingInList = 0;
  // The list must be sorted beforehand; otherwise this raises, with the three results already set
  // to zero.
  if (!References.Sorted()) throw EAssertionFailed("Assertion failure (setup_datab)");
  std::set<std::string, CaseInsensitiveLess> collected;
  std::vector<std::string> ordered;
  Dev.Objects().ForEach([&](Objekt* o) {
    const std::string& ref = o->Get61850Ref();
    if (!Trim(ref).empty() && collected.insert(ref).second) ordered.push_back(ref);
  });
  DeviceReferenceCount = static_cast<int>(ordered.size());
  for (const std::string& ref : ordered) MissingInList += References.IndexOf(ref) < 0 ? 1 : 0;
  for (int i = 0; i < References.Count(); ++i) {
    MissingInDevice += collected.count(References.Strings(i)) == 0 ? 1 : 0;
  }
}

// =============================================================================================
// Document: forbidden ports in bulk and rewrites

void TKXSetupData::ForEachDeviceOfRange(std::string_view DeviceRange,
                                        const std::function<void(Device&)>& Action) {
  TIntegerRange range;
  range.SetLimits(1, 9999);
  range.SetText(DeviceRange);
  // Bounds the work for wide ranges. For devices 5 to 9999 in a configuration of 10, ten values
  // are tried, 5 to 14, and the check in the loop lets 5 to 10 through.
  int64_t n = std::min<int64_t>(range.GetCount(), GetDevCount());
  for (int64_t k = 0; k < n; ++k) {
    int32_t number = range.GetValue(k);
    if (number >= 1 && number <= GetDevCount()) Action(*Devices().GetItem(number - 1));
  }
}

// Adds to what each object already forbids. Every object of the chosen devices is edited, the
// status object included, and no query is asked.
void TKXSetupData::AddForbiddenPortsToDevices(std::string_view Ports,
                                              std::string_view DeviceRange) {
  ForEachDeviceOfRange(DeviceRange, [&](Device& dev) {
    dev.Objects().ForEach([&](Objekt* o) { o->EditForbPorts().AddText(Ports); });
  });
}

void TKXSetupData::RemoveForbiddenPortsFromDevices(std::string_view Ports,
                                                   std::string_view DeviceRange) {
  ForEachDeviceOfRange(DeviceRange, [&](Device& dev) {
    dev.Objects().ForEach([&](Objekt* o) { o->EditForbPorts().SubtractText(Ports); });
  });
}

// Replaces each object's list, whereas the two methods above add to it or subtract from it.
void TKXSetupData::SetForbiddenPortsOfDevices(std::string_view Ports,
                                              std::string_view DeviceRange) {
  ForEachDeviceOfRange(DeviceRange, [&](Device& dev) {
    dev.Objects().ForEach([&](Objekt* o) { o->EditForbPorts().SetRangeText(Ports); });
  });
}

void TKXSetupData::AddForbiddenPortsToAll(std::string_view Ports) {
  auto add = [Ports](Objekt* o) { o->EditForbPorts().AddText(Ports); };
  Devices().ForEach([&](Device* dev) { dev->Objects().ForEach(add); });
  FormulaDevice().Objects().ForEach(add);
  // The product settings decide which further object lists are edited, so lists that do not belong
  // to the current product stay untouched.
  const TProductConfSettings& product = GetProductSettings();
  if (product.IoKind == kIoKindQJLine) {
    QJDevices().ForEach([&](Device* dev) { dev->Objects().ForEach(add); });
  }
  if (product.IoKind == kIoKindQJN) QJObjects().ForEach(add);
  if (product.HasKXPIO()) GetIoModule().GetObjects().ForEach(add);
}

void TKXSetupData::AssignReferenceAddresses() {
  Devices().ForEach([](Device* dev) {
    int protocol = dev->GetProtocol();
    if (protocol != prEn62056Down && protocol != prIec61850Down) return;
    // The map is new for each device, so equal references in different devices do not share an
    // address.
    std::map<std::string, uint32_t> first;
    for (int i = 0; i < dev->GetObjectCount(); ++i) {
      Objekt* o = dev->GetObject(i);
      const std::string& ref = o->Get61850Ref();
      // An empty reference is never looked up or stored, so objects without one do not end up
      // sharing an address.
      auto it = ref.empty() ? first.end() : first.find(ref);
      if (it != first.end()) {
        o->SetObjAddrDown(it->second);
      } else {
        // The address is the one-based position of the first object with that reference. For the
        // references empty, R1, R2, R1 the addresses are 1, 2, 3 and 2.
        o->SetObjAddrDown(i + 1);
        if (!ref.empty()) first.emplace(ref, static_cast<uint32_t>(i + 1));
      }
    }
  });
}

void TKXSetupData::UpgradeLogFlags() {
  if (LogFlagUpgrade == 0) return;
  // With no save history, or a build text that is not a number, the build stays 0 and the upgrade
  // runs. Build 2022 is upgraded, 2023 is not.
  int32_t build = 0;
  if (const TFileSaveHistoryDataElem* last = FSaveHistory->GetLastEntry()) {
    build = StrToIntDef(last->GetProgramBuild(), 0);
  }
  if (build < 2023) UpgradeObjectLogFlags();
}

}  // namespace qor
