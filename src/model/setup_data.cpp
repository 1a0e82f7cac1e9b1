/*
 * Holds a gateway configuration in memory: its ports, devices and objects, the templates for new
 * ones, the built-in ports and the settings in force. TKXSetupCData keeps the product settings and
 * the change state, TKXSetupBaseData owns the lists and answers look-ups, and TKXSetupData adds
 * the Linux settings, the save history and formula compiling. List handlers give each added port
 * or device its owner and make the special-port helpers forget a deleted one. ResetTemplates must
 * run before Clear, which copies the default general settings into those in force and rebuilds the
 * on-board I/O devices.
 */
#include "model/setup_data.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "foundation/bulk_heap.h"
#include "foundation/constants.h"
#include "model/core_state.h"
#include "model/formula_object.h"
#include "model/save_history.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// A function-local static is built on first use, so a factory can be registered during static
// initialisation of another source file.
TLinuxConfFactory& LinuxConfFactory() {
  static TLinuxConfFactory factory;
  return factory;
}

TSetupVersionBridge& SetupVersionBridge() {
  static TSetupVersionBridge bridge;
  return bridge;
}

// Templates of ports and devices stand in no list: without an owner their names are not counted
// in the name lists, where they would make a real item with the same name look like a duplicate.
void CopyTemplatePort(Port& Target, const Port& Source) {
  // The reset clears the target's owner, so Assign takes over the source's and counts the name
  // there; the last line releases that count again. Source must not be Target, as the reset would
  // wipe the settings before they are copied.
  Target.ResetDefaults();
  Target.Assign(Source);
  Target.SetOwner(nullptr);
}

void CopyTemplateDevice(Device& Target, const Device& Source) {
  Target.ResetDefaults();
  Target.Assign(Source);
  Target.SetOwner(nullptr);
}

}  // namespace

TLinuxConfFactory RegisterLinuxConfFactory(TLinuxConfFactory Factory) {
  // The previous factory is handed back, so a caller can put it in place again later.
  return std::exchange(LinuxConfFactory(), std::move(Factory));
}

TSetupVersionBridge RegisterSetupVersionBridge(TSetupVersionBridge Bridge) {
  return std::exchange(SetupVersionBridge(), std::move(Bridge));
}

// =============================================================================================
// TKXSetupCData

TKXSetupCData::TKXSetupCData() : FOwnProductSettings(std::make_unique<TProductConfSettings>()) {
  FProductSettings = FOwnProductSettings.get();
}

TKXSetupCData::~TKXSetupCData() = default;

uint8_t TKXSetupCData::GetProductType() const {
  uint8_t type = FProductSettings->ProductType;
  // Types above 9 count as type 0, so the product checks in this class meet values from 0 to 9.
  return type > 9 ? 0 : type;
}

int TKXSetupCData::GetModelGeneration() const {
  return GetProductType() == 0 ? 5 : 6;
}

void TKXSetupCData::SetProductSettings(TProductConfSettings* Settings) {
  // Null goes back to the built-in settings. Settings passed in are held by plain pointer and must
  // outlive their use here.
  FProductSettings = Settings != nullptr ? Settings : FOwnProductSettings.get();
}

void TKXSetupCData::SetModified(bool Modified) {
  // False is ignored rather than taken as a reset; ClearModified is the way to drop the mark.
  if (!Modified) return;
  bool wasModified = FModified != 0;
  FNew = 0;
  FEdited = 1;
  FModified = 1;
  ++FChangeCount;
  // The handler runs on the change from unmodified to modified, not on later edits, which only
  // raise the change count. ClearModified calls it each time.
  if (!wasModified && FOnModifiedChange) FOnModifiedChange();
}

void TKXSetupCData::ClearModified() {
  FModified = 0;
  FChangeCount = 0;
  if (FOnModifiedChange) FOnModifiedChange();
}

// =============================================================================================
// TKXSetupBaseData: life cycle

TKXSetupBaseData::TKXSetupBaseData()
    : FAddressCounter(std::make_unique<TCountClass>()),
      FPortNames(std::make_unique<TUniqueStringList>()),
      FDeviceNames(std::make_unique<TUniqueStringList>()) {
  CheckCoreInitialised();
  SetLimits(true);
  F61850List = std::make_unique<T61850DataList>();
  // Connected before any description is loaded, so that a removed one can be unlinked from the
  // devices that point to it.
  F61850List->SetOnChange(
      [this](T61850DataList&, T61850Data* item, int action) { ModelListChanged(item, action); });
  FTimeZones = std::make_unique<TTimeZoneList>();
  FFormulaDevice = std::make_unique<Device>();
  // The formula device stands outside the device list, so its port index and owner are set by hand
  // instead of by DeviceListChanged.
  FFormulaDevice->PortIndex = kVirtualPortIndex;
  FFormulaDevice->SetOwner(this);
  auto deviceHandler = [this](TKXTypedList<Device>&, Device* dev, int kind) {
    DeviceListChanged(dev, kind);
  };
  FQJDevices.SetOnItemChanged(deviceHandler);
  FDevices.SetOnItemChanged(deviceHandler);
  FPorts.SetOnItemChanged(
      [this](TKXTypedList<Port>&, Port* prt, int kind) { PortListChanged(prt, kind); });
  FVirtualPort = std::make_unique<VirtualPrt>();
  FVirtualPort->SetOwner(this);
  for (auto& prt : FQJioPorts) {
    prt = std::make_unique<QJioPrt>();
    prt->SetOwner(this);
  }
  FFormulaPort = std::make_unique<FormulaPrt>();
  FFormulaPort->SetOwner(this);
  FDefaultGeneralConf = std::make_unique<TGeneralConf>();
  FGeneralConf = std::make_unique<TGeneralConf>();
  FGeneralConf->SetOwner(this);
  // Neither this port nor the port templates get an owner, so their names stay out of the
  // port-name list. The objects below do get one.
  FDefaultPort = std::make_unique<Port>();
  FDefaultObject = Objekt::Create(nullptr, false);
  FDefaultObject->SetOwner(this);
  FDefaultFormulaObject = ObjektFrm::Create(nullptr, false);
  FDefaultFormulaObject->SetOwner(this);
  for (auto& prt : FPortTemplates) prt = std::make_unique<Port>();
  for (size_t i = 0; i < FObjectTemplates.size(); ++i) {
    // Index 1 is the formula template and needs the derived type; the other object templates are
    // plain objects.
    FObjectTemplates[i] =
        i == 1 ? ObjektFrm::Create(nullptr, false) : Objekt::Create(nullptr, false);
    FObjectTemplates[i]->SetOwner(this);
  }
  for (auto& dev : FDeviceTemplates) dev = std::make_unique<Device>();
  // PortListChanged and DeviceListChanged call both helpers when an item is deleted, so these must
  // exist before anything leaves a list.
  FGprs = std::make_unique<TKXPGPRSData>(*this);
  FIoModule = std::make_unique<TKXPioData>(*this);
  FQJObjects = std::make_unique<TKXObjektQJList>();
  FIoModuleObjects = std::make_unique<TKXObjektQJList>();
}

namespace {

// A model of this many objects leaves enough free memory among the heap's blocks to give back.
constexpr int kLargeModelObjects = 10000;

// Where a scope empties a model that was large, the free memory it leaves inside the heap goes
// back to the system when the scope ends.
class TLargeModelGiveBack {
 public:
  // Due: an earlier step emptied a large model already.
  TLargeModelGiveBack(const TKXSetupBaseData& Data, bool Due)
      : FLarge(Due || Data.GetTotalObjectCount() >= kLargeModelObjects) {}
  // Judged by the flag from the constructor, since the objects are usually gone by the time the
  // scope ends.
  ~TLargeModelGiveBack() {
    if (FLarge) TBulkLoadHeap::GiveBackFreeMemory();
  }
  TLargeModelGiveBack(const TLargeModelGiveBack&) = delete;
  TLargeModelGiveBack& operator=(const TLargeModelGiveBack&) = delete;

 private:
  bool FLarge;
};

}  // namespace

TKXSetupBaseData::~TKXSetupBaseData() {
  // Declared first, so it is destroyed after the other steps of this body and gives back what they
  // freed.
  const TLargeModelGiveBack giveBack(*this, FGiveBackDue);
  // Lists first, then whatever their items may still refer to; the registries go last.
  FQJObjects->Clear();
  // These two lists are cleared before the devices and the I/O helper, because FQJObjects only
  // borrows its objects from FQJDevices.
  FIoModuleObjects->Clear();
  // FGprs and FIoModule are still alive here: the delete handlers of the device and port lists
  // call Forget on both.
  FDevices.Clear();
  FPorts.Clear();
  FQJDevices.Clear();
  FFormulaDevice->Objects().Clear();
  for (auto& dev : FDeviceTemplates) dev.reset();
  for (auto& obj : FObjectTemplates) obj.reset();
  for (auto& prt : FPortTemplates) prt.reset();
  FGprs.reset();
  FIoModule.reset();
  FVirtualPort.reset();
  for (auto& prt : FQJioPorts) prt.reset();
  FFormulaPort.reset();
  FFormulaDevice.reset();
  FDefaultObject.reset();
  FDefaultFormulaObject.reset();
  FDefaultPort.reset();
  // The handler walks the device list, which has been emptied by now, so it is disconnected before
  // the descriptions go.
  F61850List->SetOnChange(nullptr);
  F61850List->DeleteAll();
  F61850List.reset();
}

void TKXSetupBaseData::PortListChanged(Port* Prt, int Kind) {
  if (Kind == kx_icAdded) {
    Prt->SetOwner(this);
  } else if (Kind == kx_icDeleted) {
    // The helpers may hold this port as their current one; without Forget they would keep a
    // pointer to a deleted port.
    FGprs->Forget(Prt);
    FIoModule->Forget(Prt);
  }
}

void TKXSetupBaseData::DeviceListChanged(Device* Dev, int Kind) {
  if (Kind == kx_icAdded) {
    Dev->SetOwner(this);
  } else if (Kind == kx_icDeleted) {
    FGprs->Forget(Dev);
    FIoModule->Forget(Dev);
  }
}

void TKXSetupBaseData::ModelListChanged(T61850Data* Item, int Action) {
  // Any action other than an addition is treated as the item going away.
  if (Action == T61850DataList::ActionAdded) return;
  // A description that goes must not stay linked to a device's filter.
  FDevices.ForEach([Item](Device* dev) {
    if (dev->Filter().Data == Item) dev->UnlinkFilter();
  });
}

void TKXSetupBaseData::ResetTemplates() {
  // New and the copy of a read configuration drop the objects here; the Clear that follows
  // frees the rest (the address counter, the listeners' rows) and gives back what both freed.
  if (GetTotalObjectCount() >= kLargeModelObjects) FGiveBackDue = true;
  FDefaultGeneralConf->ResetDefaults();
  FDefaultGeneralConf->SetOwner(this);
  // Clear copies these defaults into the settings in force, so a new configuration starts with
  // four modules.
  FDefaultGeneralConf->QJModuleCount = 4;
  FPorts.Clear();
  FDevices.Clear();
  FFormulaDevice->Objects().Clear();
  FDefaultObject->initDef(false);
  FDefaultObject->SetOwner(this);
  Device& device0 = *FDeviceTemplates[0];
  // The first device template ends up with exactly one object, made from the default object.
  device0.Objects().Clear();
  device0.ResetDefaults();
  device0.InsertObjects(FDefaultObject.get(), -1, 1);
  FDefaultFormulaObject->initDef(false);
  FDefaultFormulaObject->SetOwner(this);
  FDefaultPort->ResetDefaults();
  // Template 6, which GetPrt returns for an index outside the list, is reset here along with the
  // others.
  for (auto& prt : FPortTemplates) CopyTemplatePort(*prt, *FDefaultPort);
  // Templates 0 to 2 are reset; template 3, which GetObj and GetFrmObj return for an index outside
  // the range, is left as it is.
  for (int i = 0; i < 3; ++i) SetObjectTemplate(i, *FDefaultObject);
  FObjectTemplates[1]->SetDevice(FFormulaDevice.get());
}

// Builds five devices in a fixed order: positions 0 to 3 are modules of 20 objects, position 4 is
// the base unit with 11. GetQJModuleObject, GetQJBaseIoObject and NumberObjects rely on these
// positions, so FQJDevices and FQJObjects must be empty on entry.
void TKXSetupBaseData::BuildQJDevices() {
  const Objekt* qjTemplate = FObjectTemplates[2].get();
  for (int m = 0; m < 4; ++m) {
    auto owned = std::make_unique<Device>();
    // The plain pointer is taken before the move, which leaves owned empty.
    Device* dev = owned.get();
    dev->PortIndex = kVirtualPortIndex;
    FQJDevices.Add(std::move(owned));
    for (int i = 0; i < 20; ++i) {
      Objekt* obj = dev->InsertQJObjects(qjTemplate, -1, 1);
      obj->SetType(i < 16 ? Objekt::kTypeDI : Objekt::kTypeDO);
      // Inputs get addresses 1 to 16 and outputs start again at 1: i = 15 gives input 16, i = 16
      // gives output 1 and i = 19 gives output 4.
      obj->SetObjAddrDown(i < 16 ? i + 1 : i - 15);
    }
  }
  struct BaseObject {
    uint8_t Type;
    uint32_t Address;
  };
  static constexpr BaseObject kBase[11] = {
      {Objekt::kTypeDI, 1}, {Objekt::kTypeDI, 2}, {Objekt::kTypeDO, 1}, {Objekt::kTypeAI, 1},
      {Objekt::kTypeAI, 2}, {Objekt::kTypeAI, 3}, {Objekt::kTypeAI, 4}, {Objekt::kTypeAI, 5},
      {Objekt::kTypeAI, 6}, {Objekt::kTypeAO, 4}, {Objekt::kTypeAO, 5}};
  auto owned = std::make_unique<Device>();
  Device* base = owned.get();
  base->PortIndex = kVirtualPortIndex;
  FQJDevices.Add(std::move(owned));
  // The QJN's device numbers its two analog outputs from 1.
  const bool qjn = GetProductSettings().IoKind == kIoKindQJN;
  for (const BaseObject& b : kBase) {
    Objekt* obj = base->InsertQJObjects(qjTemplate, -1, 1);
    obj->SetType(b.Type);
    // For that product kind the analog outputs 4 and 5 become 1 and 2.
    obj->SetObjAddrDown(qjn && b.Type == Objekt::kTypeAO ? b.Address - 3 : b.Address);
  }
  FQJDevices.Renumber();
  // The devices own the objects; this list only refers to them.
  FQJDevices.GetItem(0)->Objects().ForEach([this](Objekt* o) { FQJObjects->AddBorrowed(o); });
  base->Objects().ForEach([this](Objekt* o) { FQJObjects->AddBorrowed(o); });
  if (GetProductSettings().IoKind == kIoKindQJN) FQJObjects->Renumber();
}

void TKXSetupBaseData::ResetSpecialPorts() {
  FGprs->Reset();
  FIoModule->Build(FIoModuleObjects.get());
}

void TKXSetupBaseData::Clear() {
  // Takes over the mark left by ResetTemplates and resets it, so that one large model is given
  // back once. Declared first, it acts after all the clearing below.
  const TLargeModelGiveBack giveBack(*this, std::exchange(FGiveBackDue, false));
  DoClear();
  FAddressCounter->Clear();
  // Done while the devices still exist, so that ModelListChanged can unlink their filters from the
  // descriptions.
  F61850List->DeleteAll();
  // In place, so that references to the settings in force stay valid.
  TGeneralConf::TSetupVerChangeEvent handler = FGeneralConf->GetOnSetupVerChange();
  FGeneralConf->ResetDefaults();
  FGeneralConf->Assign(*FDefaultGeneralConf);
  // The listener was set aside above so that it survives the reset and the copy of the defaults.
  FGeneralConf->SetOnSetupVerChange(std::move(handler));
  FPorts.Clear();
  FDevices.Clear();
  FFormulaDevice->Objects().Clear();
  // The borrowing list is emptied before the devices that own its objects, and both must be empty
  // before BuildQJDevices fills them.
  FQJObjects->Clear();
  FQJDevices.Clear();
  BuildQJDevices();
  ResetSpecialPorts();
  FModemSettings = TModemSettingsData{};
  ModemReservedBytes.fill(0);
}

// Turns the first device, first formula object and first port of a loaded configuration into the
// templates for new items, then clears the device list and marks the data as new. A list without
// items leaves its templates unchanged, apart from the status address of object template 0.
void TKXSetupBaseData::AdoptLoadedDefaults() {
  if (FDevices.Count() > 0) {
    Device* first = FDevices.GetItem(0);
    CopyTemplateDevice(*FDeviceTemplates[0], *first);
    if (first->GetObjectCount() > 0) SetObjectTemplate(0, *first->GetObject(0));
  }
  // Must follow the copy into object template 0, since it sets that template's upward address to 0
  // again.
  ResetStatusAddressCounter();
  if (GetFrmObjCount() > 0) {
    SetObjectTemplate(1, *FFormulaDevice->GetObject(0));
    FObjectTemplates[1]->SetDevice(FFormulaDevice.get());
  }
  if (FPorts.Count() > 0) {
    Port& t0 = *FPortTemplates[0];
    CopyTemplatePort(t0, *FPorts.GetItem(0));
    // Makes a port template from template 0 with another protocol, so the settings not changed
    // afterwards are those of the loaded first port.
    auto derive = [&](int index, uint8_t protocol) -> Port& {
      Port& t = *FPortTemplates[static_cast<size_t>(index)];
      CopyTemplatePort(t, t0);
      t.SetProtocol(protocol);
      return t;
    };
    auto setTcp = [](Port& t, uint16_t tcpPort) {
      // The port hands out its TCP/IP record read-only, so a copy is changed and stored as a
      // whole.
      TPortTcpIpConf record = t.GetTcpIp();
      TcpIpConfSetIP(record, "0.0.0.0");
      TcpIpConfSetPort(record, tcpPort);
      TcpIpConfSetMaskBits(record, 24);
      t.SetTcpIp(record);
    };
    derive(1, prIec61850Down);
    Port& web = derive(2, prWebServer);
    web.SetCommunicationMode(kCommModeTcpIpServer);
    setTcp(web, 80);
    web.WebSocketPort = 90;
    Port& modbus = derive(3, prModbusDown);
    modbus.InterfaceName = "eth0";
    setTcp(modbus, 502);
    Port& iec104 = derive(4, prIec60870Up);
    iec104.InterfaceName = "eth0";
    setTcp(iec104, 2404);
    Port& t5 = *FPortTemplates[5];
    // Starts from template 4 and so inherits TCP port 2404 and "eth0". The changes come after the
    // copy, which would overwrite them.
    CopyTemplatePort(t5, iec104);
    t5.IECObjectLength = 3;
    // Sub-version 3 makes this an IEC 60870-5-104 slave by the port's own test, and the setter
    // also forces the link-address length to 1.
    t5.SetUpProtocolSubVersion(3);
  }
  ResetSpecialPorts();
  FDevices.Clear();
  SetNew(true);
}

void TKXSetupBaseData::SetLimits(bool Limited) {
  FLimited = Limited ? 1 : 0;
  if (Limited) {
    // The order is ports, objects, devices, formula objects; it must match the members of the
    // limits structure.
    FLimits = {kLimitPorts, kLimitObjects, kLimitDevices, kLimitFormulaObjects};
  } else {
    FLimits = {kUnlimited, kUnlimited, kUnlimited, kUnlimited};
  }
}

void TKXSetupBaseData::ResetStatusAddressCounter() {
  // NextStatusAddress steps the counter before using it, so the first address tried after a reset
  // is kFirstStatusAddress + 1.
  FStatusAddressCounter = kFirstStatusAddress;
  FObjectTemplates[0]->SetAddressUp(0);
}

void TKXSetupBaseData::MarkEdited() {
  // Changes made while InternalChange holds do not mark the configuration as modified.
  if (!InternalChange()) SetModified(true);
}

// =============================================================================================
// TKXSetupBaseData: owner interface and access

Port* TKXSetupBaseData::GetPrt(int Index) {
  if (Index == kVirtualPortIndex) return FVirtualPort.get();
  if (Index >= 0 && Index < FPorts.Count()) return FPorts.GetItem(Index);
  // A port index outside the list gives the spare template instead of null. It is shared, so a
  // write to it would show up in later look-ups; callers that must tell the cases apart check the
  // index first.
  return FPortTemplates[6].get();
}

Device* TKXSetupBaseData::GetDev(int Index) {
  if (Index >= 0 && Index < FDevices.Count()) return FDevices.GetItem(Index);
  // As in GetPrt, an index outside the list gives a shared template, here device template 1, so
  // GetObj can use the result without a null check.
  return FDeviceTemplates[1].get();
}

void TKXSetupBaseData::SetTimeTagKindOfPortDevices(int PortIndex, int Kind) {
  // Port::SetTimeSettings calls this with its list position. Formula objects are not in this list
  // and keep their own kind.
  FDevices.ForEach([&](Device* dev) {
    if (dev->PortIndex == PortIndex)
      dev->Objects().ForEach([&](Objekt* o) { o->SetTimeTagKind(Kind); });
  });
}

std::string TKXSetupBaseData::GetLinuxChatFileText() {
  TLinuxConfAccess* linuxConf = LinuxConfAccess();
  // Without Linux settings the text is empty, and the setter below does nothing; the port keeps
  // its own copy of the script in any case.
  return linuxConf ? linuxConf->GetChatFileText() : std::string();
}

void TKXSetupBaseData::SetLinuxChatFileText(std::string_view Text) {
  if (TLinuxConfAccess* linuxConf = LinuxConfAccess()) linuxConf->SetChatFileText(Text);
}

std::string TKXSetupBaseData::GetInterfaceIP(std::string_view InterfaceName) {
  TLinuxConfAccess* linuxConf = LinuxConfAccess();
  // An empty address makes Port::GetInterfaceAddress return its caller's default.
  return linuxConf ? linuxConf->GetInterfaceIP(InterfaceName) : std::string();
}

int TKXSetupBaseData::GetFrmObjCount() const {
  return FFormulaDevice->GetObjectCount();
}

int TKXSetupBaseData::GetTotalObjectCount() const {
  int n = 0;
  // Counts the objects of the listed devices; formula objects and those of the on-board I/O are
  // not included.
  FDevices.ForEach([&](Device* dev) { n += dev->GetObjectCount(); });
  return n;
}

Objekt* TKXSetupBaseData::GetObj(int DevIndex, int ObjIndex) {
  Device* dev = GetDev(DevIndex);
  if (ObjIndex >= 0 && ObjIndex < dev->GetObjectCount()) return dev->GetObject(ObjIndex);
  return FObjectTemplates[3].get();
}

Objekt* TKXSetupBaseData::GetFrmObj(int Index) {
  if (Index >= 0 && Index < GetFrmObjCount()) return FFormulaDevice->GetObject(Index);
  return FObjectTemplates[3].get();
}

ObjektFrm* TKXSetupBaseData::GetFormulaObject(int Index) {
  // Unlike GetFrmObj, this gives null for a bad index, and also when the object held is not of the
  // formula type.
  if (Index < 0 || Index >= GetFrmObjCount()) return nullptr;
  return dynamic_cast<ObjektFrm*>(FFormulaDevice->GetObject(Index));
}

Port* TKXSetupBaseData::GetPortTemplate(int Index) const {
  return Index >= 0 && Index < kPortTemplateCount ? FPortTemplates[static_cast<size_t>(Index)].get()
                                                  : nullptr;
}

Device* TKXSetupBaseData::GetDeviceTemplate(int Index) const {
  return Index >= 0 && Index < kDeviceTemplateCount
             ? FDeviceTemplates[static_cast<size_t>(Index)].get()
             : nullptr;
}

Objekt* TKXSetupBaseData::GetObjectTemplate(int Index) const {
  return Index >= 0 && Index < kObjectTemplateCount
             ? FObjectTemplates[static_cast<size_t>(Index)].get()
             : nullptr;
}

void TKXSetupBaseData::SetPortTemplate(int Index, const Port& Prt) {
  // A template is not copied onto itself, because CopyTemplatePort resets the target first.
  if (Port* t = GetPortTemplate(Index); t != nullptr && t != &Prt) CopyTemplatePort(*t, Prt);
}

void TKXSetupBaseData::SetDeviceTemplate(int Index, const Device& Dev) {
  if (Device* t = GetDeviceTemplate(Index); t != nullptr && t != &Dev) CopyTemplateDevice(*t, Dev);
}

void TKXSetupBaseData::SetObjectTemplate(int Index, const Objekt& Obj) {
  Objekt* t = GetObjectTemplate(Index);
  if (t == nullptr || t == &Obj) return;
  // The template's own device is kept and put back after the copy, so it does not end up tied to
  // the device of the source object.
  TObjektDevice* dev = t->GetDevice();
  t->initDef(false);
  t->CopyObj(Obj);
  t->SetOwner(this);
  t->SetDevice(dev);
}

// Gives out the next upward address that no object holds. If the counter stands at 100, 101 is
// held and 102 is free, the result is 102 and the next search starts at 103.
int32_t TKXSetupBaseData::NextStatusAddress() {
  if (FStatusAddressCounter < kFirstStatusAddress) FStatusAddressCounter = kFirstStatusAddress;
  // The counter knows only the addresses it gave out itself: objects read from a file, kept
  // through a product change or copied may hold the next ones already.
  auto held = [this](int32_t address) {
    const TIntPair* pair = FAddressCounter->Find(address);
    // An entry can remain in the counter without holders; its address counts as free.
    return pair != nullptr && pair->GetHolders().Count() > 0;
  };
  do {
    // Stops before the increment, since signed overflow is undefined.
    if (FStatusAddressCounter == std::numeric_limits<int32_t>::max()) break;
    ++FStatusAddressCounter;
  } while (held(FStatusAddressCounter));
  return FStatusAddressCounter;
}

Objekt* TKXSetupBaseData::GetNextStatusObjectTemplate() {
  // Each call uses up an address and returns the same shared template, so the caller must copy the
  // object before asking again.
  FObjectTemplates[0]->SetAddressUp(NextStatusAddress());
  return FObjectTemplates[0].get();
}

Objekt* TKXSetupBaseData::GetQJModuleObject(int Module, int Index) {
  // Position 4 is the base unit, not a module, hence the upper bound of 3.
  if (Module < 0 || Module > 3 || Module >= FQJDevices.Count()) return nullptr;
  Device* dev = FQJDevices.GetItem(Module);
  return Index >= 0 && Index < dev->GetObjectCount() ? dev->GetObject(Index) : nullptr;
}

Objekt* TKXSetupBaseData::GetQJBaseIoObject(int Index) {
  // The base unit exists only once BuildQJDevices has added all five devices.
  if (FQJDevices.Count() < 5) return nullptr;
  Device* dev = FQJDevices.GetItem(4);
  return Index >= 0 && Index < dev->GetObjectCount() ? dev->GetObject(Index) : nullptr;
}

Port* TKXSetupBaseData::GetQJioPort(int Index) const {
  return Index >= 0 && Index < 2 ? FQJioPorts[static_cast<size_t>(Index)].get() : nullptr;
}

// =============================================================================================
// TKXSetupBaseData: look-ups

bool TKXSetupBaseData::FindObjectByAddressUp(int32_t Address, Objekt*& Object) const {
  // Cleared first, so a false result leaves the caller with null. Address 0 means that the object
  // has none; when several objects share an address, the first holder is returned.
  Object = nullptr;
  if (Address == 0) return false;
  const TIntPair* entry = FAddressCounter->Find(Address);
  if (entry == nullptr || entry->GetHolders().Count() == 0) return false;
  Object = Objekt::FromCounterHolder(entry->GetHolders().Get(0));
  return true;
}

int TKXSetupBaseData::CountAddressUpUses(int32_t Address, const TDeviceRefs* Devices) const {
  int n = 0;
  auto count = [&](Device* dev) { n += dev->CountAddressUpUses(Address); };
  // Null means all devices of the list, while an empty selection counts nothing. CountObjectsWhere
  // follows the same rule.
  if (Devices != nullptr) {
    std::for_each(Devices->begin(), Devices->end(), count);
  } else {
    FDevices.ForEach(count);
  }
  return n;
}

int TKXSetupBaseData::CountObjectsWhere(const TDeviceRefs* Devices,
                                        const TObjectPredicate& Predicate) const {
  int n = 0;
  auto count = [&](Device* dev) { n += dev->CountObjectsWhere(Predicate); };
  if (Devices != nullptr) {
    std::for_each(Devices->begin(), Devices->end(), count);
  } else {
    FDevices.ForEach(count);
  }
  return n;
}

int TKXSetupBaseData::CountDevicesOfProtocol(int Protocol) const {
  int n = 0;
  FDevices.ForEach([&](Device* dev) { n += dev->GetProtocol() == Protocol ? 1 : 0; });
  return n;
}

int TKXSetupBaseData::CountSmsPorts() const {
  int n = 0;
  // An SMS port without a phone number is not counted.
  FPorts.ForEach(
      [&](Port* p) { n += p->GetProtocol() == prSms && !p->SmsData.PhoneNumber.empty(); });
  return n;
}

int TKXSetupBaseData::CountWebServerPorts() const {
  int n = 0;
  FPorts.ForEach([&](Port* p) { n += p->GetProtocol() == prWebServer ? 1 : 0; });
  return n;
}

Port* TKXSetupBaseData::FindPortByCommMode(int Mode) const {
  for (int i = 0; i < FPorts.Count(); ++i) {
    if (FPorts.GetItem(i)->GetCommunicationMode() == Mode) return FPorts.GetItem(i);
  }
  return nullptr;
}

Port* TKXSetupBaseData::FindPortByProtocol(int Protocol) const {
  for (int i = 0; i < FPorts.Count(); ++i) {
    if (FPorts.GetItem(i)->GetProtocol() == Protocol) return FPorts.GetItem(i);
  }
  return nullptr;
}

int TKXSetupBaseData::GetFirstMasterPortIndex() const {
  for (int i = 0; i < FPorts.Count(); ++i) {
    if (IsDownwardProtocol(FPorts.GetItem(i)->GetProtocol())) return i;
  }
  // With no downward port in the list, the virtual port is the answer, and GetPrt accepts its
  // index.
  return kVirtualPortIndex;
}

bool TKXSetupBaseData::IsListeningPort(const Port* Prt) {
  // A port used for GPS does not count as listening, whatever its other settings say.
  if (Prt == nullptr || !IsTcpIpCommMode(Prt->GetCommunicationMode()) || IsGPSPort(Prt)) {
    return false;
  }
  switch (Prt->GetProtocol()) {
    case prIec60870Up:
    case prModbusUp:
    case prEn62056Up:
    case prWebServer:
      return true;
    default:
      return false;
  }
}

void TKXSetupBaseData::GetDevicesOnPort(const Port* Prt, TDeviceRefs& List) const {
  List.clear();
  // The virtual port stands outside the port list, so its index is chosen before the list is
  // searched; an unknown port leaves the result empty.
  int index = IsVirtualPort(Prt) ? kVirtualPortIndex : IndexOfPort(Prt);
  if (index < 0) return;
  FDevices.ForEach([&](Device* dev) {
    if (dev->PortIndex == index) List.push_back(dev);
  });
}

void TKXSetupBaseData::GetPortsOfRange(const TIntegerRange& Range, std::vector<Port*>& List) const {
  List.clear();
  for (int i = 0; i < FPorts.Count(); ++i) {
    // Ranges number ports from 1 and the list from 0, so a range of 2 to 3 picks list positions 1
    // and 2.
    if (Range.Contains(i + 1)) List.push_back(FPorts.GetItem(i));
  }
}

void TKXSetupBaseData::Get61850ModelFiles(std::vector<std::string>& List) const {
  List.clear();
  FDevices.ForEach([&](Device* dev) {
    const std::string& file = dev->Filter().FileName;
    if (dev->GetProtocol() == prIec61850Down && !file.empty()) List.push_back(file);
  });
  // std::unique removes only neighbouring duplicates, so the names are sorted first.
  std::sort(List.begin(), List.end());
  List.erase(std::unique(List.begin(), List.end()), List.end());
}

std::vector<std::string> TKXSetupBaseData::LoadUsed61850Models() {
  std::vector<std::pair<std::string, std::string>> files;
  FDevices.ForEach([&](Device* dev) {
    const T61850Filter& filter = dev->Filter();
    if (dev->GetProtocol() == prIec61850Down && !filter.FileName.empty()) {
      files.emplace_back(filter.FileName, filter.MD5);
    }
  });
  std::sort(files.begin(), files.end());
  // Each path is loaded once. The pairs are sorted by path and then by MD5 text, so of several
  // checksums for one path the first in text order is used.
  files.erase(std::unique(files.begin(), files.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              files.end());
  std::vector<std::string> missing;
  // An open asks again for files that failed or were cancelled before.
  F61850List->ForgetRefusedFiles();
  // The list returned holds the paths that gave no model, whether the reader returned null or
  // threw.
  for (const auto& [path, md5] : files) {
    // A file that cannot be read, or whose read the user cancelled, leaves its devices unlinked;
    // the others still load.
    try {
      if (F61850List->FindOrLoad(path, md5, Registered61850OpenReader()) == nullptr) {
        missing.push_back(path);
      }
    } catch (const std::exception&) {
      missing.push_back(path);
    }
  }
  return missing;
}

bool TKXSetupBaseData::GetAsduTransferSourcePorts(const Port* Prt,
                                                  std::vector<std::string>& List) const {
  // Unlike the other collecting methods, this one appends to List without clearing it. Two devices
  // on the same port add its index twice.
  int index = IndexOfPort(Prt);
  // -1 also stands for "no target": a port outside the list must not match it.
  if (index < 0) return false;
  bool added = false;
  FDevices.ForEach([&](Device* dev) {
    if (dev->GetInUse() && dev->ASDUtransfer == index) {
      List.push_back(std::to_string(dev->PortIndex));
      added = true;
    }
  });
  return added;
}

bool TKXSetupBaseData::IsObjectSentToPort(const Port& Prt, const Objekt& Object) const {
  // A device status object counts even without an upward address; any other object needs one. A
  // port that the object forbids overrules both.
  return (Object.GetAddressUp() != 0 || Object.IsDeviceStatusObject()) &&
         !Object.IsPortForbidden(Prt.Index);
}

// Gathers what a port may report, in this order: devices in use, formulas, then on-board I/O, I/O
// module and modem status as the product and settings allow. A Flag other than 0 leaves out the
// modem status, and the I/O module too unless it is the product's main I/O kind.
bool TKXSetupBaseData::CollectObjectsForPort(const Port& Prt, std::vector<Objekt*>& List,
                                             int Flag) {
  List.clear();
  List.reserve(static_cast<size_t>(GetTotalObjectCount()));
  auto take = [&](Objekt* o) {
    if (IsObjectSentToPort(Prt, *o)) List.push_back(o);
  };
  FDevices.ForEach([&](Device* dev) {
    if (!dev->GetInUse()) return;
    // On the virtual port the first object is skipped, so the loop starts at 1 there.
    for (int i = dev->IsOnVirtualPort() ? 1 : 0; i < dev->GetObjectCount(); ++i) {
      take(dev->GetObject(i));
    }
  });
  FFormulaDevice->Objects().ForEach(take);
  if (GetProductType() == 3) FQJObjects->ForEach(take);
  const TProductConfSettings& product = GetProductSettings();
  Device& io = *FIoModule->GetOwnDevice();
  if ((product.IoKind == kIoKindKXPIO || (Flag == 0 && product.HasKXPIO())) &&
      io.CountObjectsWithAddressUp() > 0) {
    io.Objects().ForEach([&](Objekt* o) {
      // The module's status object is skipped, because IsObjectSentToPort would accept it even
      // without an address.
      if (!o->IsDeviceStatusObject()) take(o);
    });
  }
  if (Flag == 0 && FGeneralConf->GPRSInUse != 0) {
    if (Objekt* status = FGprs->GetStatusObject()) take(status);
  }
  return !List.empty();
}

Device* TKXSetupBaseData::FindDeviceByIED(const TIEDItem* IED) const {
  if (IED == nullptr) return nullptr;
  std::string file = IED->Owner != nullptr ? IED->Owner->FileName : std::string();
  for (int i = 0; i < FDevices.Count(); ++i) {
    const T61850Filter& filter = FDevices.GetItem(i)->Filter();
    // The name and file are compared as well, so a device that is not linked to the loaded
    // description is still found.
    if (filter.IED == IED || (filter.IEDName == IED->Name && filter.FileName == file)) {
      return FDevices.GetItem(i);
    }
  }
  return nullptr;
}

Objekt* TKXSetupBaseData::FindObjectByRef(const Device& Dev, std::string_view Ref) const {
  // Object 0 is left out of the search.
  for (int i = 1; i < Dev.GetObjectCount(); ++i) {
    if (Dev.GetObject(i)->Get61850Ref() == Ref) return Dev.GetObject(i);
  }
  return nullptr;
}

// =============================================================================================
// TKXSetupBaseData: port groups and GPS

int TKXSetupBaseData::GetMirrorGroupIndex(int PortIndex) const {
  const TIntegerRangeList& groups = FGeneralConf->PortMirroringGroups();
  for (int g = 0; g < groups.Count(); ++g) {
    const TIntegerRange* group = groups.GetRange(g);
    // Groups number ports from 1, hence the + 1. If a port stands in several groups, the first one
    // wins.
    if (group != nullptr && group->Contains(PortIndex + 1)) return g;
  }
  return -1;
}

TIntegerRange* TKXSetupBaseData::GetMirrorGroup(int PortIndex) const {
  int g = GetMirrorGroupIndex(PortIndex);
  return g < 0 ? nullptr : FGeneralConf->PortMirroringGroups().GetRange(g);
}

int TKXSetupBaseData::GetMirrorMasterPort(int PortIndex) const {
  const TIntegerRange* group = GetMirrorGroup(PortIndex);
  // The lowest port of the group is the master: for a group of ports 3 and 4, port index 3 gives 3
  // - 1 = 2. A port in no group is its own master.
  return group != nullptr ? group->GetLowest() - 1 : PortIndex;
}

Port* TKXSetupBaseData::GetGPSPort() {
  if (FGeneralConf->EnableGPS != 1) return nullptr;
  // The stored code is a choice whose meaning depends on the product, so the product settings turn
  // it into a list position. That position may lie beyond the ports present, which gives null
  // below.
  int index = GetProductSettings().GetGPSPortIndex(FGeneralConf->GetGPSPort());
  if (index < 0 || index >= FPorts.Count()) return nullptr;
  return FPorts.GetItem(index);
}

bool TKXSetupBaseData::IsGPSPort(const Port* Prt) {
  // GetGPSPort gives null when GPS is off, so without the first test a null port would count as
  // the GPS port.
  return Prt != nullptr && !IsVirtualPort(Prt) && Prt == GetGPSPort();
}

std::string TKXSetupBaseData::GetGPSPortName(int Code) const {
  // The tables have four entries each, so codes outside 0 to 3 give an empty name before any table
  // is read.
  if (Code < 0 || Code > 3) return {};
  static constexpr std::string_view kKXQ[4] = {"Optical", "-", "C4-RS485", "C1"};
  static constexpr std::string_view kQJN[4] = {"C1", "-", "-", "-"};
  static constexpr std::string_view kOther[4] = {"Optical", "3-RS232", "5-RS422", "-"};
  switch (GetProductType()) {
    case 2:
    case 5:
    case 6:
      return std::string(kKXQ[Code]);
    case 3:
      return std::string(kQJN[Code]);
    default:
      return std::string(kOther[Code]);
  }
}

void TKXSetupBaseData::SetGPS(bool Enable, uint8_t Code) {
  // Looked up before the settings change, since afterwards GetGPSPort already answers for the new
  // choice.
  Port* previous = GetGPSPort();
  FGeneralConf->EnableGPS = Enable ? 1 : 0;
  FGeneralConf->SetGPSPort(Code);
  // A port that stays the GPS port keeps its settings; one that stops being it becomes an
  // ordinary port again, under its own name.
  if (previous != nullptr && previous != GetGPSPort()) {
    if (const Port* blank = GetPortTemplate(0)) {
      // A copy, not a reference: Assign overwrites the port's name with that of the template.
      const std::string name = previous->GetComment();
      previous->Assign(*blank);
      previous->SetComment(name);
    }
  }
  MarkGPSPort();
}

void TKXSetupBaseData::MarkGPSPort() {
  if (Port* gps = GetGPSPort()) gps->SetProtocol(prGps);
}

// Numbers all objects in one run from 0: devices, on-board I/O, then formulas. The order of the
// blocks fixes the numbers, so moving one shifts all that follow it.
void TKXSetupBaseData::NumberObjects() {
  int32_t n = 0;
  FDevices.ForEach(
      [&](Device* dev) { dev->Objects().ForEach([&](Objekt* o) { o->SetRunningNumber(n++); }); });
  if (GetProductSettings().IoKind == kIoKindKXPIO) {
    // The block takes 11 numbers even when fewer objects exist: with 5 device objects it covers 5
    // to 15, and the formulas start at 16.
    for (int i = 0; i < 11; ++i, ++n) {
      if (i < FIoModuleObjects->Count()) FIoModuleObjects->GetItem(i)->SetRunningNumber(n);
    }
  }
  if (GetProductType() == 3 && FQJDevices.Count() == 5) {
    // Only the configured modules are numbered, then the base unit: with two modules this takes 2
    // * 20 + 11 = 51 numbers.
    int modules = std::min<int>(FGeneralConf->QJModuleCount, 4);
    for (int m = 0; m < modules; ++m) {
      FQJDevices.GetItem(m)->Objects().ForEach([&](Objekt* o) { o->SetRunningNumber(n++); });
    }
    FQJDevices.GetItem(4)->Objects().ForEach([&](Objekt* o) { o->SetRunningNumber(n++); });
  }
  FFormulaDevice->Objects().ForEach([&](Objekt* o) { o->SetRunningNumber(n++); });
}

// =============================================================================================
// TKXSetupBaseData: special ports

bool TKXSetupBaseData::AddGprsSpecialPort() {
  uint8_t type = GetProductType();
  if ((type != 5 && type != 6) || FGeneralConf->GPRSInUse == 0) return false;
  bool added = FGprs->Add();
  // The status address is brought up to date even when Add reports that nothing was added.
  if (Objekt* status = FGprs->GetStatusObject()) {
    status->SetAddressUp(FGeneralConf->GPRSStatusAddress);
  }
  return added;
}

// Takes over a modem found in the lists, the opposite direction to AddGprsSpecialPort: the device
// and port are handed to FGprs, and the general settings learn the status address and that the
// modem is in use.
void TKXSetupBaseData::AdoptGprsDevice() {
  uint8_t type = GetProductType();
  if (type != 5 && type != 6) return;
  Port* found = nullptr;
  bool deviceFound = false;
  for (int i = 0; i < FDevices.Count(); ++i) {
    Device* dev = FDevices.GetItem(i);
    if (dev->GetProtocol() != prGprsModem) continue;
    deviceFound = true;
    FGprs->AssignDevice(dev);
    Port* prt = dev->GetPort();
    // A port outside the list is not adopted; found then stays null and the general settings are
    // left alone.
    if (IndexOfPort(prt) >= 0) found = prt;
    break;
  }
  // A modem port without a device is looked for only when no modem device exists at all.
  if (!deviceFound) found = FindPortByProtocol(prGprsModem);
  if (found == nullptr) return;
  FGprs->SetCurrentPort(found);
  if (Objekt* status = FGprs->GetStatusObject()) {
    FGeneralConf->GPRSStatusAddress = status->GetAddressUp();
  }
  FGeneralConf->GPRSInUse = 1;
}

bool TKXSetupBaseData::AddIoModuleSpecialPort() {
  return GetProductSettings().HasKXP2IO() && FIoModule->Add();
}

void TKXSetupBaseData::BindIoModuleDevice() {
  if (!GetProductSettings().HasKXP2IO()) return;
  const Port& own = *FIoModule->GetOwnPort();
  for (int i = 0; i < FDevices.Count(); ++i) {
    Device* dev = FDevices.GetItem(i);
    // Devices on port positions 0 to 3 are passed over; the module's port is looked for from
    // position 4 on.
    if (dev->PortIndex <= 3 || dev->GetProtocol() != own.GetProtocol()) continue;
    Port* prt = dev->GetPort();
    // Only a port of the list can be taken out of it again.
    if (IndexOfPort(prt) < 0 || prt->GetComment() != own.GetComment()) continue;
    FIoModule->AssignDevice(dev);
    FIoModule->SetCurrentPort(prt);
    return;
  }
}

void TKXSetupBaseData::ExtractSpecialPorts(bool Gprs, bool IoModule) {
  uint8_t type = GetProductType();
  if (type != 5 && type != 6) return;
  bool io = IoModule && GetProductSettings().HasKXP2IO();
  // Both are bound to the helpers before either is removed, since removal can shift the list
  // positions that the devices use to find their ports.
  if (Gprs) AdoptGprsDevice();
  if (io) BindIoModuleDevice();
  if (Gprs) FGprs->Remove();
  if (io) FIoModule->Remove();
}

void TKXSetupBaseData::RemoveSpecialPorts() {
  uint8_t type = GetProductType();
  if (type != 5 && type != 6) return;
  // Unlike ExtractSpecialPorts, this removes the ports without first adopting what stands in the
  // lists.
  FGprs->Remove();
  if (GetProductSettings().HasKXP2IO()) FIoModule->Remove();
}

// An input of sub-type 1 also takes up the input after it, which is switched off. With four inputs
// and input 0 of that sub-type, 0 is on, 1 is off, and 2 and 3 are on.
bool TKXSetupBaseData::UpdateKXPDoubleInputs() {
  if (!GetProductSettings().HasKXPIO()) return false;
  auto setEnabled = [this](int i, bool on) {
    if (auto* di = dynamic_cast<ObjektFilters*>(FIoModule->GetDI(i))) di->SetEnabled(on);
  };
  int count = FIoModule->GetDICount();
  // The last input has no partner after it, so the loop stops one short. It is enabled first
  // because input count - 2 may still switch it off.
  if (count > 0) setEnabled(count - 1, true);
  for (int i = 0; i < count - 1; ++i) {
    setEnabled(i, true);
    Objekt* di = FIoModule->GetDI(i);
    // The ++i also makes the loop pass over the partner, so the partner's own sub-type is not
    // looked at.
    if (di != nullptr && di->GetSubType() == 1) setEnabled(++i, false);
  }
  return true;
}

// =============================================================================================
// TKXSetupData

TKXSetupData::TKXSetupData() : FSaveHistory(std::make_unique<TFileSaveHistoryData>()) {
  // Connected before the first Clear, which keeps the listener across its reset of the general
  // settings.
  GetGeneralConf().SetOnSetupVerChange([this](TGeneralConf& sender, uint16_t old, uint16_t now) {
    SetupVersionChanged(sender, old, now);
  });
  // Neither is overridden below this class, so calling them here is what a factory would do.
  ResetTemplates();
  TKXSetupData::Clear();
}

TKXSetupData::~TKXSetupData() {
  if (FOnDestroy) {
    // A destructor that lets an exception out ends the program, so whatever the handler throws
    // stops here. It runs first, while the members are still in place.
    try {
      FOnDestroy(*this);
    } catch (...) {
    }
  }
  FSaveHistory.reset();
  FPlcProject.clear();
  FLinuxConf.reset();
}

void TKXSetupData::Clear() {
  TKXSetupBaseData::Clear();
  AddressCounter().Clear();
  FPlcProject.clear();
  // GetLinuxConf resets the settings it creates, so only existing ones need the explicit Reset.
  if (FLinuxConf) {
    FLinuxConf->Reset();
  } else {
    GetLinuxConf();
  }
  FSaveHistory->ClearEntries();
  // The history's target follows the product in force until a save sets another.
  FSaveHistory->Target = GetProductSettings().GetProductCode();
}

TLinuxConfAccess* TKXSetupData::GetLinuxConf() {
  // Created on first need. Without a registered factory the result stays null and a later call
  // tries again, so callers must test it.
  if (!FLinuxConf && LinuxConfFactory()) {
    FLinuxConf = LinuxConfFactory()(*this);
    if (FLinuxConf) FLinuxConf->Reset();
  }
  return FLinuxConf.get();
}

void TKXSetupData::SetupVersionChanged(TGeneralConf& Sender, int Old, int New) {
  (void)Sender;
  // The bridge runs first and the outer listener last, so the listener sees IsLinux already
  // changed: going from version 3 to 4 turns it on.
  if (const TSetupVersionBridge& bridge = SetupVersionBridge()) bridge(*this, Old, New);
  GetProductSettings().IsLinux = New > 3;
  if (FOnSetupVersionChanged) FOnSetupVersionChanged(Old, New);
}

// Rebuilds this configuration as a copy of Source. The product comes first, then the templates,
// the clearing, the lists and last the optional parts that both products support. Source is not
// const because asking for its Linux settings may create them.
void TKXSetupData::Assign(TKXSetupData* Source, bool KeepProduct) {
  if (Source == nullptr || Source == this) return;
  TKXSetupData& src = *Source;
  // Done before Clear, because BuildQJDevices gives its analog outputs addresses that depend on
  // the product.
  if (!KeepProduct) GetProductSettings().SetProductCode(src.GetProductSettings().GetProductCode());

  ResetTemplates();
  Device& srcDevice0 = *src.GetDeviceTemplate(0);
  SetDeviceTemplate(0, srcDevice0);
  if (srcDevice0.GetObjectCount() > 0) SetObjectTemplate(0, *srcDevice0.GetObject(0));
  // Must follow the copies into template 0, as it clears the upward address they brought along.
  ResetStatusAddressCounter();
  SetObjectTemplate(1, *src.GetObjectTemplate(1));
  GetObjectTemplate(1)->SetDevice(&FormulaDevice());
  // Template 6 is not copied: it only serves look-ups outside the port list.
  for (int i = 0; i < 6; ++i) SetPortTemplate(i, *src.GetPortTemplate(i));

  ResetSpecialPorts();
  Clear();

  const TProductConfSettings& mine = GetProductSettings();
  const TProductConfSettings& theirs = src.GetProductSettings();
  if (mine.IsSupported(10) && theirs.IsSupported(10)) {
    // The descriptions come before the devices whose filters refer to them.
    Get61850List()->CopyFrom(*src.Get61850List());
  }

  BeginUpdate();
  GetGeneralConf().Assign(src.GetGeneralConf());
  // Ports go in before devices, because a device names its port by list position. The whole
  // insertion stands between BeginUpdate and EndUpdate.
  src.Ports().ForEach([this](Port* p) { InsertPortsSilent(p, -1, 1); });
  src.Devices().ForEach([this](Device* d) { InsertDevicesSilent(d, true, -1, 1); });
  src.FormulaDevice().Objects().ForEach(
      [this](Objekt* o) { InsertFormulaObjectsSilent(o, -1, 1); });
  EndUpdate();

  if (mine.IsSupported(20) && theirs.IsSupported(20)) {
    TKXPGPRSData& gprs = GetGprsPort();
    const TKXPGPRSData& srcGprs = src.GetGprsPort();
    // The helper's own port, device and status object are copied into the existing ones, so each
    // configuration keeps its own instances.
    gprs.GetOwnPort()->Assign(*srcGprs.GetOwnPort());
    gprs.GetOwnDevice()->Assign(*srcGprs.GetOwnDevice());
    Objekt* status = gprs.GetStatusObject();
    const Objekt* srcStatus = srcGprs.GetStatusObject();
    if (status != nullptr && srcStatus != nullptr) status->CopyObj(*srcStatus);
  }
  if (mine.HasKXPIO() && theirs.HasKXPIO()) GetIoModule().Assign(src.GetIoModule());
  auto remoteTerminal = [](const TProductConfSettings& s) {
    return s.IoKind == kIoKindQJLine || s.IoKind == kIoKindQJN;
  };
  if (remoteTerminal(mine) && remoteTerminal(theirs)) {
    // The counts may differ between the two, so only positions present in both are copied; the
    // same holds for the objects below.
    int devices = std::min(QJDevices().Count(), src.QJDevices().Count());
    for (int d = 0; d < devices; ++d) {
      Device& target = *QJDevices().GetItem(d);
      const Device& source = *src.QJDevices().GetItem(d);
      target.Assign(source);
      int objects = std::min(target.GetObjectCount(), source.GetObjectCount());
      for (int o = 0; o < objects; ++o) target.GetObject(o)->CopyObj(*source.GetObject(o));
    }
  }

  TLinuxConfAccess* linuxConf = GetLinuxConf();
  TLinuxConfAccess* srcLinux = src.GetLinuxConf();
  if (linuxConf != nullptr && srcLinux != nullptr) linuxConf->Assign(*srcLinux);
  // Copies the entries only, so the history's target remains the product code that Clear set.
  FSaveHistory->Assign(src.SaveHistory());
}

// --- formulas ---------------------------------------------------------------------------------

TFormulaCompiler TKXSetupData::MakeCompiler() {
  // A fresh compiler for each call, bound to this configuration. The result handler is read each
  // time, so a changed handler takes effect with the next formula.
  TFormulaCompiler compiler(*this);
  compiler.OnFormulaResult = GetOnFormulaResult();
  return compiler;
}

bool TKXSetupData::CompileFormula(std::string_view Text, TFormulaMembersList& Members,
                                  std::string& Message, int& Position) {
  return MakeCompiler().CompileFormula(Text, Members, Message, Position);
}

bool TKXSetupData::CompileFormulaText(std::string_view Text, TFormulaMembersList& Members,
                                      std::string& Message) {
  return MakeCompiler().CompileFormulaText(Text, Members, Message);
}

bool TKXSetupData::CompileFormulaObject(ObjektFrm& Formula, std::string& Message) {
  return MakeCompiler().CompileFormulaObject(Formula, Message);
}

bool TKXSetupData::CheckFormula(ObjektFrm& Formula) {
  return MakeCompiler().CheckFormula(Formula);
}

bool TKXSetupData::CompileZeroFormula(ObjektFrm& Formula) {
  return MakeCompiler().CompileZeroFormula(Formula);
}

bool TKXSetupData::CompileFormulaAndReport(ObjektFrm& Formula) {
  return MakeCompiler().CompileFormulaAndReport(Formula);
}

std::string TKXSetupData::PreprocessTimeLiterals(std::string_view Text) {
  return TFormulaCompiler::PreprocessTimeLiterals(Text);
}

}  // namespace qor
