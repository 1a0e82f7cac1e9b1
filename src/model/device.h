#pragma once

// A protocol partner of the gateway on one port, with its addressing, time-synchronisation and
// forwarding options, its IEC 61850 filter and report controls, and the list of its objects.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_pool.h"
#include "model/base_types.h"
#include "model/device_records.h"
#include "model/iec61850_list.h"
#include "model/objekt.h"
#include "model/typed_lists.h"

namespace qor {

class Port;
class TUniqueString;

class TKXObjektList : public TKXTypedList<Objekt> {};
// The configuration's lists of remote-terminal I/O objects: borrowed entries of objects that
// their devices own.
class TKXObjektQJList : public TKXObjektList {};
using TKXObjectListSorted = TKXSortedView<Objekt>;

// Three sorted views of one device's objects; they never own the objects.
class TKXDeviceSortedObjectsCache {
 public:
  TKXDeviceSortedObjectsCache();

  static int CompareTypeAddress(const Objekt* A, const Objekt* B);
  static int CompareSpaKey(const Objekt* A, const Objekt* B);
  static int CompareTypeRef(const Objekt* A, const Objekt* B);

  void Clear();
  // Nothing for an object without upward address; else into the view of the protocol.
  void AddObject(Objekt* Object, int Protocol);
  // The view used for a protocol: 11 the SPA-Bus key, 13 the reference, any other the address.
  TKXSortedView<Objekt>& ViewFor(int Protocol);

  TKXSortedView<Objekt> ByTypeAddress;
  TKXSortedView<Objekt> BySpaKey;
  TKXSortedView<Objekt> ByTypeRef;
};

// The plain settings of a device: what a reset sets to the defaults below and a copy takes over
// as a whole. The public ones are read and written as they are; the protected ones have
// accessors with rules.
struct TDeviceData {
  TDeviceProtSubVer SubVersion;
  uint8_t PendingChanges = 0;
  uint8_t CauseOfTransmissionLength = 1;
  // Stored inverted: 0 means on.
  uint8_t MinuteTimeSyncOff = 0;
  uint8_t TimeSyncForwardOff = 0;
  int32_t TimeSyncInterval = 30;
  uint8_t Linkaddrlen = 1;
  uint8_t ASDUaddrlen = 1;
  uint8_t Objectaddrlen = 1;
  uint8_t ReplaceEventhrs = 0;
  int32_t ASDUtransfer = -1;
  int32_t PortIndex = 0;
  uint8_t Takeover = 0;
  int32_t SignalBlocking = 0;
  uint8_t ForwardGI = 0;
  uint8_t ObjectsEdited = 0;
  uint8_t InUse = 0;

 protected:
  std::string LinkaddrText = "0";
  std::string ASDUaddrText = "0";
  uint16_t Linkaddr = 0;
  uint16_t ASDUaddr = 0;
  uint8_t FHasStatusObject = 0;
};

// Configurations hold devices by the thousand: they come from the record pools.
class Device : public TBaseType, public TObjektDevice, public TPooledRecord, public TDeviceData {
 public:
  explicit Device(const Device* Source = nullptr);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() override;

  void ResetDefaults();
  // Copies every setting but the index, the cached port and the objects.
  void Assign(const Device& Source);

  TKXSetupOwner* GetOwner() const { return FOwner; }
  // Moves the device's name registration to the new owner's device-name list.
  void SetOwner(TKXSetupOwner* Owner);

  // -- objects
  TKXObjektList& Objects() { return FObjects; }
  const TKXObjektList& Objects() const { return FObjects; }
  int GetObjectCount() const { return FObjects.Count(); }
  Objekt* GetObject(int Position) const { return FObjects.GetItem(Position); }
  using ObjectFactory = std::function<std::unique_ptr<Objekt>(const Objekt* Source, bool Counted)>;
  // Count counted copies of Template (defaults without one) made by the factory, inserted from
  // Position on (appended when Position is outside the list); the last one created, or none.
  Objekt* InsertObjectsOf(const ObjectFactory& Factory, const Objekt* Template, int Position,
                          int Count);
  Objekt* InsertObjects(const Objekt* Template, int Position, int Count);
  Objekt* InsertQJObjects(const Objekt* Template, int Position, int Count);
  int DeleteObjectsAt(int Start, int Count, int MinIndex);
  // Deletes every object from First on that Doomed accepts, in one pass that also notes their
  // way out of the address counter; the others keep their order. Doomed must not raise.
  // Expected: about how many go, when known (it sizes the notes). ReadsObjects: Doomed reads the
  // object it is asked about, so that objects are fetched a few ahead. The number deleted.
  int DeleteObjectsWhere(const std::function<bool(const Objekt&)>& Doomed, int First,
                         int Expected = -1, bool ReadsObjects = true);
  Objekt* GetStatusObject() const;
  int CountObjectsOfType(int Type) const;
  int CountObjectsWhere(const std::function<bool(const Objekt&)>& Predicate) const;
  int CountAddressUpUses(int32_t Address) const;
  int CountObjectsWithAddressUp() const;

  // -- port and protocol
  Port* GetPort();
  int GetProtocol() override;
  bool HasPort() override { return GetPort() != nullptr; }
  bool IsOnVirtualPort() override { return PortIndex == kVirtualPortIndex; }
  bool HasStatusObject() const override { return FHasStatusObject != 0; }
  void SetHasStatusObject(bool Value) { FHasStatusObject = Value ? 1 : 0; }
  int GetProtocolSubVersion();
  std::string GetProtocolSubVersionText();
  uint16_t GetProtocolSubVersionFlags() const { return SubVersion.Flags; }
  void SetProtocolSubVersionFlags(uint16_t Flags) { SubVersion.Flags = Flags; }
  int GetCauseOfTransmissionLength();
  void SetCauseOfTransmissionLength(uint8_t Length) { CauseOfTransmissionLength = Length; }
  uint8_t GetStoredCauseOfTransmissionLength() const { return CauseOfTransmissionLength; }
  bool IsIEC101or104();

  // -- addresses: the number and the text as entered are kept together
  void SetLinkaddr(uint16_t Number);
  void SetASDUaddr(uint16_t Number);
  void SetLinkaddrByte(uint8_t Value) { SetLinkaddr(Value); }
  uint8_t GetLinkaddrByte() const { return static_cast<uint8_t>(Linkaddr & 0xFF); }
  void SetLinkaddrText(std::string_view Text);
  void SetASDUaddrText(std::string_view Text);
  uint16_t GetLinkaddr() const { return Linkaddr; }
  uint16_t GetASDUaddr() const { return ASDUaddr; }
  const std::string& GetLinkaddrText() const { return LinkaddrText; }
  const std::string& GetASDUaddrText() const { return ASDUaddrText; }

  // -- flags; the two time-sync flags are stored inverted
  bool GetInUse() const { return InUse != 0; }
  void SetInUse(bool Value) { InUse = Value ? 1 : 0; }
  bool GetMinuteTimeSync() const { return MinuteTimeSyncOff != 0; }
  void SetMinuteTimeSync(bool Value) { MinuteTimeSyncOff = Value ? 1 : 0; }
  bool GetTimeSyncForward() const { return TimeSyncForwardOff != 0; }
  void SetTimeSyncForward(bool Value) { TimeSyncForwardOff = Value ? 1 : 0; }
  int32_t GetTimeSyncInterval() const { return TimeSyncInterval; }
  void SetTimeSyncInterval(int32_t Value) { TimeSyncInterval = Value; }
  void SetPendingChanges(bool Value) { PendingChanges = Value ? 1 : 0; }

  const std::string& GetComment() const { return FComment; }
  void SetComment(std::string_view Name);
  const TUniqueString* GetNameEntry() const { return FNameEntry; }

  // -- IEC 61850
  // The filter, resolved first against the owner's descriptions when it is not linked yet.
  T61850Filter& Get61850Filter();
  const T61850Filter& Filter() const { return *F61850Filter; }
  void UnlinkFilter() { F61850Filter->Unlink(); }
  T61850RCList& ReportControls() { return *FRCList; }
  const T61850RCList& ReportControls() const { return *FRCList; }

  // -- duplicates and look-ups
  void MarkDuplicates();
  void RebuildObjectIndex();
  bool FindMatchingObjects(const Objekt& Object, std::vector<Objekt*>& Result);

  // Cleared by a reset, never copied.
  uint8_t Spare = 0;

 private:
  void ObjectListChanged(Objekt* Object, int Kind);
  void RegisterName(std::string_view Name);
  void ReleaseName();

  Port* FPort = nullptr;
  std::unique_ptr<T61850Filter> F61850Filter;
  std::unique_ptr<T61850RCList> FRCList;
  std::string FComment;
  const TUniqueString* FNameEntry = nullptr;
  bool FNameCounted = false;
  TKXDeviceSortedObjectsCache FSorted;
  TKXSetupOwner* FOwner = nullptr;
  TKXObjektList FObjects;
  // The notes of the deletion pass under way (DeleteObjectsWhere), for the list's report.
  Objekt::TLeaving* FLeaving = nullptr;
};

// The device of a special port: it enters the device list only as a borrowed entry.
class SpecialDev : public Device {
 public:
  using Device::Device;
};

class TKXDeviceList : public TKXTypedList<Device> {};

class TKXDeviceListC : public TKXDeviceList {
 public:
  Device* GetFirstInUse() const;
  int CountInUse() const;
};

}  // namespace qor
