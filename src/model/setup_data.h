#pragma once

// The configuration of one device in memory: its ports, devices, data objects and formula
// objects with their templates, its general settings, special ports, remote-terminal I/O
// objects, modem settings, IEC 61850 descriptions, Linux settings and save history. Three
// layers: product and modified state, the model, and the document.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fast_string_list.h"
#include "foundation/product_conf.h"
#include "foundation/time_zone.h"
#include "model/base_types.h"
#include "model/change_notifier.h"
#include "model/containers.h"
#include "model/device.h"
#include "model/formula_compiler.h"
#include "model/general_settings.h"
#include "model/iec61850_list.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_owner.h"
#include "model/typed_lists.h"

namespace qor {

class ObjektFrm;
class TKXPGPRSData;
class TKXPioData;
class TFileSaveHistoryData;
class TKXSetupData;
class TLinuxConfAccess;

class TKXPortList : public TKXTypedList<Port> {};

// Raised when a caller breaks an operation's precondition.
class EAssertionFailed : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// ---------------------------------------------------------------------------------------------
// Product and modified state

class TKXSetupCData {
 public:
  using TModifiedHandler = std::function<void()>;

  TKXSetupCData();
  TKXSetupCData(const TKXSetupCData&) = delete;
  TKXSetupCData& operator=(const TKXSetupCData&) = delete;
  ~TKXSetupCData();

  // Values above 9 read as 0.
  uint8_t GetProductType() const;
  // 5 for product type 0, 6 for every other.
  int GetModelGeneration() const;
  // The settings in force: the own ones or a shared instance.
  TProductConfSettings& GetProductSettings() const { return *FProductSettings; }
  // None restores the own settings; a shared instance is not freed.
  void SetProductSettings(TProductConfSettings* Settings);

  // False changes nothing; true clears the new flag, sets the edited and modified flags, counts
  // the change and calls the handler when the document was not modified before.
  void SetModified(bool Modified);
  void ClearModified();
  void ClearEditChanged() { FEdited = 0; }

  bool IsNew() const { return FNew != 0; }
  void SetNew(bool Value) { FNew = Value ? 1 : 0; }
  bool IsModified() const { return FModified != 0; }
  int32_t GetChangeCount() const { return FChangeCount; }
  bool IsEdited() const { return FEdited != 0; }
  void SetOnModifiedChange(TModifiedHandler Handler) { FOnModifiedChange = std::move(Handler); }

 private:
  std::unique_ptr<TProductConfSettings> FOwnProductSettings;
  TProductConfSettings* FProductSettings = nullptr;
  uint8_t FNew = 1;
  uint8_t FModified = 0;
  int32_t FChangeCount = 0;
  uint8_t FEdited = 0;
  TModifiedHandler FOnModifiedChange;
};

// ---------------------------------------------------------------------------------------------
// The model

// What an IEC 61850 merge left out at the configuration's limits, so that what it took saves
// and reads back whole.
struct T61850MergeLeftOut {
  // IEDs that got no device: no port or no device was left.
  std::vector<std::string> IEDs;
  // New objects beyond the object limit.
  int Objects = 0;

  bool Any() const { return !IEDs.empty() || Objects > 0; }
};

class TKXSetupBaseData : public TKXSetupCData, public TKXSetupOwner, public TKXChangeNotifier {
 public:
  using TObjectPredicate = std::function<bool(const Objekt&)>;
  using TDeviceRefs = std::vector<Device*>;

  static constexpr int kPortTemplateCount = 7;
  static constexpr int kDeviceTemplateCount = 2;
  static constexpr int kObjectTemplateCount = 4;
  static constexpr int32_t kLimitPorts = 256;
  static constexpr int32_t kLimitObjects = 4096;
  static constexpr int32_t kLimitDevices = 256;
  static constexpr int32_t kLimitFormulaObjects = 256;
  static constexpr int32_t kUnlimited = 1 << 24;
  static constexpr int32_t kFirstStatusAddress = 65000;

  TKXSetupBaseData(const TKXSetupBaseData&) = delete;
  TKXSetupBaseData& operator=(const TKXSetupBaseData&) = delete;
  ~TKXSetupBaseData() override;

  // -- what ports, devices and objects ask of their configuration
  TCountClass& AddressCounter() override { return *FAddressCounter; }
  int GetModelGeneration() const override { return TKXSetupCData::GetModelGeneration(); }
  const TProductConfSettings& ProductSettings() const override { return GetProductSettings(); }
  TUniqueStringList& PortNames() override { return *FPortNames; }
  TUniqueStringList& DeviceNames() override { return *FDeviceNames; }
  // 102 the virtual port; an index outside the list port template 6.
  Port* GetPrt(int Index) override;
  int IndexOfPort(const Port* Prt) const override { return FPorts.IndexOf(Prt); }
  bool IsVirtualPort(const Port* Prt) const override { return Prt == FVirtualPort.get(); }
  int GetDeviceCount() const override { return FDevices.Count(); }
  // An index outside the list gives device template 1.
  Device* GetDev(int Index) override;
  void SetTimeTagKindOfPortDevices(int PortIndex, int Kind) override;
  T61850DataList* Get61850List() override { return F61850List.get(); }
  // Through the Linux settings; empty or nothing without them.
  std::string GetLinuxChatFileText() override;
  void SetLinuxChatFileText(std::string_view Text) override;
  std::string GetInterfaceIP(std::string_view InterfaceName) override;

  // -- lists and counts
  TKXPortList& Ports() { return FPorts; }
  const TKXPortList& Ports() const { return FPorts; }
  TKXDeviceList& Devices() { return FDevices; }
  const TKXDeviceList& Devices() const { return FDevices; }
  // The four remote-terminal module devices and the base I/O device.
  TKXDeviceList& QJDevices() { return FQJDevices; }
  Device& FormulaDevice() { return *FFormulaDevice; }
  TKXObjektQJList& QJObjects() { return *FQJObjects; }
  TKXObjektQJList& IoModuleObjects() { return *FIoModuleObjects; }
  int GetPrtCount() const { return FPorts.Count(); }
  int GetDevCount() const { return FDevices.Count(); }
  int GetFrmObjCount() const;
  int GetTotalObjectCount() const;

  // -- access with out-of-range templates
  // Object ObjIndex of GetDev(DevIndex), or object template 3.
  Objekt* GetObj(int DevIndex, int ObjIndex);
  // Object template 3 outside the formula objects.
  Objekt* GetFrmObj(int Index);
  // None outside the formula objects.
  ObjektFrm* GetFormulaObject(int Index);

  // None outside the template ranges.
  Port* GetPortTemplate(int Index) const;
  Device* GetDeviceTemplate(int Index) const;
  Objekt* GetObjectTemplate(int Index) const;
  // The template becomes a copy of the item; outside the range nothing happens.
  void SetPortTemplate(int Index, const Port& Prt);
  void SetDeviceTemplate(int Index, const Device& Dev);
  void SetObjectTemplate(int Index, const Objekt& Obj);
  // Object template 0 with the next status address (65001 and up) that no object holds.
  Objekt* GetNextStatusObjectTemplate();
  int32_t GetStatusAddressCounter() const { return FStatusAddressCounter; }

  // Objects 0..19 (16 DI, 4 DO) of module 0..3; none otherwise.
  Objekt* GetQJModuleObject(int Module, int Index);
  // Objects 0..10 of the base I/O device; none otherwise.
  Objekt* GetQJBaseIoObject(int Index);

  // -- built-in items
  Port* GetVirtualPort() const { return FVirtualPort.get(); }
  Port* GetQJioPort(int Index) const;
  Port* GetFormulaPort() const { return FFormulaPort.get(); }
  Objekt& GetDefaultObject() const { return *FDefaultObject; }
  ObjektFrm& GetDefaultFormulaObject() const { return *FDefaultFormulaObject; }
  Port& GetDefaultPort() const { return *FDefaultPort; }
  TGeneralConf& GetDefaultGeneralConf() const { return *FDefaultGeneralConf; }
  TGeneralConf& GetGeneralConf() const { return *FGeneralConf; }
  TTimeZoneList& GetTimeZones() const { return *FTimeZones; }
  TKXPGPRSData& GetGprsPort() const { return *FGprs; }
  TKXPioData& GetIoModule() const { return *FIoModule; }
  TModemSettingsData& ModemSettings() { return FModemSettings; }
  std::array<uint8_t, 8> ReservedBytes{};
  std::array<uint8_t, 12> ModemReservedBytes{};

  // -- look-ups
  // False for address 0; otherwise the first object the counter holds under the address.
  bool FindObjectByAddressUp(int32_t Address, Objekt*& Object) const;
  // Status objects excluded; Devices none means all devices.
  int CountAddressUpUses(int32_t Address, const TDeviceRefs* Devices = nullptr) const;
  int CountObjectsWhere(const TDeviceRefs* Devices, const TObjectPredicate& Predicate) const;
  int CountDevicesOfProtocol(int Protocol) const;
  int CountSmsPorts() const;
  int CountWebServerPorts() const;
  Port* FindPortByCommMode(int Mode) const;
  Port* FindPortByProtocol(int Protocol) const;
  // The first port with an odd protocol code; 102 when none.
  int GetFirstMasterPortIndex() const;
  // A port that accepts connections at its address and TCP port: an upward or server protocol
  // on TCP/IP, never the GPS port.
  bool IsListeningPort(const Port* Prt);
  void GetDevicesOnPort(const Port* Prt, TDeviceRefs& List) const;
  // The ports numbered in the range (from 1), cut to the port count.
  void GetPortsOfRange(const TIntegerRange& Range, std::vector<Port*>& List) const;
  // The description files of the devices on IEC 61850 client ports, sorted, each once.
  void Get61850ModelFiles(std::vector<std::string>& List) const;
  bool GetAsduTransferSourcePorts(const Port* Prt, std::vector<std::string>& List) const;
  bool IsObjectSentToPort(const Port& Prt, const Objekt& Object) const;
  bool CollectObjectsForPort(const Port& Prt, std::vector<Objekt*>& List, int Flag);
  // The first device whose filter names the IED.
  Device* FindDeviceByIED(const TIEDItem* IED) const;
  // Exact comparison, objects after the status object.
  Objekt* FindObjectByRef(const Device& Dev, std::string_view Ref) const;

  // -- port groups
  int GetMirrorGroupIndex(int PortIndex) const;
  TIntegerRange* GetMirrorGroup(int PortIndex) const;
  int GetMirrorMasterPort(int PortIndex) const;

  // -- GPS
  Port* GetGPSPort();
  bool IsGPSPort(const Port* Prt);
  std::string GetGPSPortName(int Code) const;
  // Stores the switch and the port code; the port that stops being the GPS port is reset to port
  // template 0 (keeping its name), the GPS port takes the GPS protocol.
  void SetGPS(bool Enable, uint8_t Code);
  void MarkGPSPort();

  void NumberObjects();
  // Finds or loads the description of every device on an IEC 61850 client port; a description
  // that cannot be loaded leaves its devices unlinked. The files not found or not read, as the
  // devices name them.
  std::vector<std::string> LoadUsed61850Models();

  // -- limits
  void SetLimits(bool Limited);
  bool IsLimited() const { return FLimited != 0; }
  int32_t GetPortLimit() const { return FLimits[0]; }
  int32_t GetObjectLimit() const { return FLimits[1]; }
  int32_t GetDeviceLimit() const { return FLimits[2]; }
  int32_t GetFormulaObjectLimit() const { return FLimits[3]; }

  void SetOnFormulaResult(TFormulaResultHandler Handler) { FOnFormulaResult = std::move(Handler); }
  const TFormulaResultHandler& GetOnFormulaResult() const { return FOnFormulaResult; }

  // -- lifecycle
  virtual void ResetTemplates();
  virtual void Clear();
  // After a product's built-in defaults were read: they become the templates.
  void AdoptLoadedDefaults();
  // The first device that describes the on-board I/O module is adopted by the I/O-module port.
  virtual void BindIoModuleDevice();

  // -- special ports
  bool AddGprsSpecialPort();
  void AdoptGprsDevice();
  bool AddIoModuleSpecialPort();
  void ExtractSpecialPorts(bool Gprs, bool IoModule);
  void RemoveSpecialPorts();
  bool UpdateKXPDoubleInputs();

  // -- editing: insertion (Index outside the list appends; the last inserted item is returned).
  // An item that cannot be made (no memory) is not inserted; the ones before it stay.
  Port* InsertPorts(const Port* Template, int Index, int Count);
  Port* InsertPortCopies(int SrcIndex, int Index, int Count);
  Port* InsertPortsSilent(const Port* Template, int Index, int Count);
  Device* InsertDevices(const Device* Template, bool CopyObjects, int Index, int Count);
  Device* InsertDeviceCopies(int SrcIndex, bool CopyObjects, int Index, int Count);
  Device* InsertDevicesSilent(const Device* Template, bool CopyObjects, int Index, int Count);
  Objekt* InsertObjects(int DevIndex, const Objekt* Template, int Index, int Count);
  Objekt* InsertObjectCopies(int DevIndex, int SrcDevIndex, int SrcObjIndex, int Index, int Count);
  Objekt* InsertObjectsSilent(int DevIndex, const Objekt* Template, int Index, int Count);
  Objekt* InsertDeviceObjectsSilent(Device& Dev, const Objekt* Template, int Index, int Count);
  ObjektFrm* InsertFormulaObjects(const Objekt* Template, int Index, int Count);
  ObjektFrm* InsertFormulaObjectCopies(int SrcIndex, int Index, int Count);
  ObjektFrm* InsertFormulaObjectsSilent(const Objekt* Template, int Index, int Count);

  // -- editing: deletion (the number deleted; 0 when the query handler refuses)
  int DeletePorts(int Index, int Count);
  int DeleteDevices(int Index, int Count);
  int DeleteFormulaObjects(int Index, int Count);
  int DeleteObjects(int DevIndex, int Index, int Count);
  int DeleteObjectsWhere(const TObjectPredicate& Predicate);
  int DeleteDeviceObjectsWhere(Device& Dev, const TObjectPredicate& Predicate);
  int DeleteMarkedObjects(int Mark);
  void ClearPorts();
  void ClearDevices();
  void ClearFormulaObjects();
  void ClearDeviceList() { FDevices.Clear(); }
  void ClearFormulaObjectList() { FFormulaDevice->Objects().Clear(); }

  // -- editing: marks and groups (the number of objects marked)
  int MarkObjects(int Mark, const TObjectPredicate& Predicate);
  int MarkDeviceObjects(int Mark, Device& Dev, const TObjectPredicate& Predicate);
  void LinkPortGroups();

  // -- IEC 61850 import and merge
  // Each adds to LeftOut (when given) what the limits kept out.
  void AddDevicesFrom61850Model(T61850Data& Model, T61850MergeLeftOut* LeftOut = nullptr);
  void AddDevicesFromIEDs(const TFastStringList<TIEDItem*>& List,
                          T61850MergeLeftOut* LeftOut = nullptr);
  Device* AddDeviceFromIED(TIEDItem* IED, T61850MergeLeftOut* LeftOut = nullptr);
  // Marks the device's objects 3 (not in the model), 2 (in both) or 1 (new, while the object
  // limit leaves room); false when the device's filter does not resolve.
  bool UpdateDeviceFrom61850Model(Device& Dev, bool SelectedOnly,
                                  T61850MergeLeftOut* LeftOut = nullptr);
  // References must be sorted (EAssertionFailed otherwise).
  void CompareDeviceReferences(const Device& Dev, const TFastStringList<>& References,
                               int& DeviceReferenceCount, int& MissingInDevice,
                               int& MissingInList) const;

  // Every AI and CN object of every device gets NoCsvLog and NoMainLog.
  void UpgradeObjectLogFlags();

 protected:
  // The three layers are built together; TKXSetupData finishes the construction.
  TKXSetupBaseData();

  // The Linux settings, when the document has them.
  virtual TLinuxConfAccess* LinuxConfAccess() { return nullptr; }

  // Rebuilds the GPRS special port and the I/O-module objects.
  void ResetSpecialPorts();
  // The next status object gets 65001; object template 0 goes back to address 0.
  void ResetStatusAddressCounter();
  // Advances the status address counter to the next address that no object holds.
  int32_t NextStatusAddress();
  // Marks a user edit unless a silent operation runs.
  void MarkEdited();

 private:
  void PortListChanged(Port* Prt, int Kind);
  void DeviceListChanged(Device* Dev, int Kind);
  void ModelListChanged(T61850Data* Item, int Action);
  void BuildQJDevices();
  Objekt* InsertDeviceObjects(Device& Dev, const Objekt* Template, int Index, int Count);
  int DeleteListItems(TKXBaseTypeList& List, int Kind, int Index, int Count);
  // The objects (status objects excluded) that the predicate accepts.
  static std::vector<Objekt*> AcceptedObjects(const Device& Dev, const TObjectPredicate& Predicate);
  static int RemoveObjects(Device& Dev, const std::vector<Objekt*>& Objects);

  // Registries first: every item below releases itself into them when it goes.
  std::unique_ptr<TCountClass> FAddressCounter;
  // A large model's objects went without a Clear yet, which gives back the heap's free memory.
  bool FGiveBackDue = false;
  std::unique_ptr<TUniqueStringList> FPortNames;
  std::unique_ptr<TUniqueStringList> FDeviceNames;
  std::unique_ptr<TTimeZoneList> FTimeZones;
  std::array<std::unique_ptr<Device>, kDeviceTemplateCount> FDeviceTemplates;
  std::array<std::unique_ptr<Objekt>, kObjectTemplateCount> FObjectTemplates;
  std::array<std::unique_ptr<Port>, kPortTemplateCount> FPortTemplates;
  std::array<int32_t, 4> FLimits{};
  uint8_t FLimited = 0;
  std::unique_ptr<VirtualPrt> FVirtualPort;
  std::array<std::unique_ptr<QJioPrt>, 2> FQJioPorts;
  std::unique_ptr<FormulaPrt> FFormulaPort;
  TFormulaResultHandler FOnFormulaResult;
  std::unique_ptr<Objekt> FDefaultObject;
  std::unique_ptr<ObjektFrm> FDefaultFormulaObject;
  std::unique_ptr<Port> FDefaultPort;
  std::unique_ptr<TGeneralConf> FDefaultGeneralConf;
  std::unique_ptr<Device> FFormulaDevice;
  std::unique_ptr<TKXObjektQJList> FQJObjects;
  std::unique_ptr<TKXObjektQJList> FIoModuleObjects;
  int32_t FStatusAddressCounter = 0;
  std::unique_ptr<T61850DataList> F61850List;
  std::unique_ptr<TKXPGPRSData> FGprs;
  std::unique_ptr<TKXPioData> FIoModule;
  std::unique_ptr<TGeneralConf> FGeneralConf;
  TKXPortList FPorts;
  TKXDeviceList FDevices;
  TKXDeviceList FQJDevices;
  TModemSettingsData FModemSettings{};
};

// ---------------------------------------------------------------------------------------------
// Linux settings seen from the document

// What the document needs of the device's Linux settings. The Linux settings subsystem
// implements it and registers a factory; without one, a document has no Linux settings and the
// calls that need them answer empty.
class TLinuxConfAccess {
 public:
  virtual ~TLinuxConfAccess() = default;
  // Back to the templates of the configuration's product.
  virtual void Reset() = 0;
  virtual void Assign(TLinuxConfAccess& Source) = 0;
  virtual std::string GetChatFileText() = 0;
  virtual void SetChatFileText(std::string_view Text) = 0;
  virtual std::string GetInterfaceIP(std::string_view InterfaceName) = 0;
};

using TLinuxConfFactory = std::function<std::unique_ptr<TLinuxConfAccess>(TKXSetupData& Config)>;
// An empty factory removes the registration. Returns the factory it replaces.
TLinuxConfFactory RegisterLinuxConfFactory(TLinuxConfFactory Factory);

// The part of a setup-version change that moves network settings between the general settings
// and the Linux settings; registered by the Linux settings bridge.
using TSetupVersionBridge = std::function<void(TKXSetupData& Config, int Old, int New)>;
// Returns the bridge it replaces.
TSetupVersionBridge RegisterSetupVersionBridge(TSetupVersionBridge Bridge);

// ---------------------------------------------------------------------------------------------
// The document

class TKXSetupData : public TKXSetupBaseData {
 public:
  using TDestroyHandler = std::function<void(TKXSetupData&)>;
  using TSetupVersionHandler = std::function<void(int Old, int New)>;

  TKXSetupData();
  // The destroy handler runs first; an exception it raises is swallowed.
  ~TKXSetupData() override;

  void Clear() override;
  // Takes over Source's templates and content; unless KeepProduct, also its product code.
  void Assign(TKXSetupData* Source, bool KeepProduct);

  // Created and reset on the first request; none when no Linux settings are registered.
  TLinuxConfAccess* GetLinuxConf();

  TFileSaveHistoryData& SaveHistory() { return *FSaveHistory; }
  // The PLC project document exchanged with the PLC editor, as lines.
  std::vector<std::string>& PlcProject() { return FPlcProject; }
  uint8_t LogFlagUpgrade = 0;

  void SetOnDestroy(TDestroyHandler Handler) { FOnDestroy = std::move(Handler); }
  void SetOnSetupVersionChanged(TSetupVersionHandler Handler) {
    FOnSetupVersionChanged = std::move(Handler);
  }
  // The general settings' handler, called before their setup version changes.
  void SetupVersionChanged(TGeneralConf& Sender, int Old, int New);

  // -- forbidden ports in bulk (Devices: a range text of device numbers 1..9999)
  void AddForbiddenPortsToDevices(std::string_view Ports, std::string_view Devices);
  void RemoveForbiddenPortsFromDevices(std::string_view Ports, std::string_view Devices);
  void SetForbiddenPortsOfDevices(std::string_view Ports, std::string_view Devices);
  void AddForbiddenPortsToAll(std::string_view Ports);

  // -- rewrites
  // Downward addresses of the objects of EN 62056-21 and IEC 61850 client devices: equal
  // references share the address of the first.
  void AssignReferenceAddresses();
  // Sets the log flags of AI and CN objects of files saved before build 2023.
  void UpgradeLogFlags();

  // -- formulas, through the compiler
  bool CompileFormula(std::string_view Text, TFormulaMembersList& Members, std::string& Message,
                      int& Position);
  bool CompileFormulaText(std::string_view Text, TFormulaMembersList& Members,
                          std::string& Message);
  bool CompileFormulaObject(ObjektFrm& Formula, std::string& Message);
  bool CheckFormula(ObjektFrm& Formula);
  bool CompileZeroFormula(ObjektFrm& Formula);
  bool CompileFormulaAndReport(ObjektFrm& Formula);
  static std::string PreprocessTimeLiterals(std::string_view Text);

 protected:
  TLinuxConfAccess* LinuxConfAccess() override { return GetLinuxConf(); }

 private:
  TFormulaCompiler MakeCompiler();
  void ForEachDeviceOfRange(std::string_view Devices, const std::function<void(Device&)>& Action);

  std::unique_ptr<TLinuxConfAccess> FLinuxConf;
  TDestroyHandler FOnDestroy;
  TSetupVersionHandler FOnSetupVersionChanged;
  std::unique_ptr<TFileSaveHistoryData> FSaveHistory;
  std::vector<std::string> FPlcProject;
};

}  // namespace qor
