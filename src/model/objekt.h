#pragma once

// Data objects: one signal of a field device with its downward and upward addresses, the
// filter objects of the on-board I/O modules, and the holder that keeps an object registered in
// its configuration's upward-address counter.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/constants.h"
#include "foundation/record_pool.h"
#include "model/base_types.h"
#include "model/containers.h"

namespace qor {

class Objekt;

// What an object asks of the device whose list holds it. `Device` implements it; the object
// keeps no other link to its device.
class TObjektDevice {
 public:
  // The protocol code of the device's port; prNone when the device has no port.
  virtual int GetProtocol() = 0;
  virtual bool HasPort() = 0;
  // The device's port index is 102, the configuration's virtual port.
  virtual bool IsOnVirtualPort() = 0;
  // Object 0 of the device's list is its status object.
  virtual bool HasStatusObject() const = 0;

 protected:
  ~TObjektDevice() = default;
};

// The value clamped to the range of the field type T: a value that does not fit is cut to the
// field's width, never wrapped.
template <typename T>
constexpr T ClampToField(int64_t Value) {
  constexpr int64_t low = static_cast<int64_t>(std::numeric_limits<T>::min());
  constexpr int64_t high = static_cast<int64_t>(std::numeric_limits<T>::max());
  return static_cast<T>(Value < low ? low : (Value > high ? high : Value));
}

// How a scaled setter turns a value into whole stored units.
enum class TScaleRounding : uint8_t { Nearest, Truncate };

// ---------------------------------------------------------------------------------------------
// Upward-address holders

// An upward address with the counter it is registered in. This base only stores both.
class TKXObjectAddrUpType {
 public:
  TKXObjectAddrUpType() = default;
  TKXObjectAddrUpType(const TKXObjectAddrUpType&) = delete;
  TKXObjectAddrUpType& operator=(const TKXObjectAddrUpType&) = delete;
  virtual ~TKXObjectAddrUpType() = default;

  virtual void SetAddress(int32_t Address) { FAddress = Address; }
  virtual void SetCounter(TCountClass* Counter) { FCounter = Counter; }
  // The counter's entry that holds this address for the holder; nullptr when not registered.
  virtual const TIntPair* GetEntry() const { return nullptr; }

  int32_t GetAddress() const { return FAddress; }
  TCountClass* GetCounter() const { return FCounter; }

 protected:
  TCountClass* FCounter = nullptr;
  int32_t FAddress = 0;
  // Noted by a counter that defers new holders: not in the counter until FinishPending.
  bool FPending = false;
};

// Keeps its object registered in the counter under the current address; the object is the
// holder the counter lists (see Objekt::FromCounterHolder). The entry is looked up on demand
// rather than cached, so a counter's Clear cannot leave a dangling entry behind. It is a base of
// its object, which it reaches by a cast: a configuration holds objects by the hundred thousand,
// and a pointer back would cost each of them 8 bytes of its record.
class TKXObjectAddrUpTypeReg : public TKXObjectAddrUpType {
 public:
  // Out of its counter already: its object leaves while it is still whole (ReleaseAtEnd).
  ~TKXObjectAddrUpTypeReg() override = default;

  void SetAddress(int32_t Address) override;
  void SetCounter(TCountClass* Counter) override;
  const TIntPair* GetEntry() const override;
  // Address 0 and out of the counter, leaving it as moving to 0 and then going would.
  void Leave();
  // A holder the counter only noted enters it under its current address, as if it had
  // entered at 0 and moved there.
  void FinishPending();
  // For a counter that enters many noted holders at once: what FinishPending would enter, and
  // the note that it is in.
  bool IsPending() const { return FPending; }
  TCountClass::TNewHolder PendingEntry() const { return {FAddress, HolderId()}; }
  void PendingEntered() { FPending = false; }
  // The note that the counter lets the holder go together with others (TCountClass::LeaveMany),
  // its address kept while the counter reads it; then the holder left as Leave leaves it (or
  // freed with the note, which the counter let go), or the note taken back when the counter
  // could not.
  void NoteLeavingTogether() { FLeavingTogether = true; }
  bool IsLeavingTogether() const { return FLeavingTogether; }
  void LeftTogether() {
    FLeavingTogether = false;
    FCounter = nullptr;
    FPending = false;
    FAddress = 0;
  }
  void KeptTogether() { FLeavingTogether = false; }
  // Fetches what leaving together reads of the holder.
  void FetchLeavingNote() const noexcept { FetchWhole(this); }

 private:
  // Only an object is its holder.
  friend class Objekt;
  TKXObjectAddrUpTypeReg() = default;
  // Out of the counter, from the destructor of its object: once that has run, the holder can no
  // longer name its object.
  void ReleaseAtEnd() noexcept;
  // The object whose base this holder is.
  const void* HolderId() const;

  bool FLeavingTogether = false;
};

// ---------------------------------------------------------------------------------------------
// Objekt

// The two texts few objects have (IEC 61850 reference, profile), kept apart so that the many
// objects without them do not carry two empty strings each. Copies copy the texts.
class TObjektRareTexts {
 public:
  TObjektRareTexts() = default;
  TObjektRareTexts(const TObjektRareTexts& Other);
  TObjektRareTexts& operator=(const TObjektRareTexts& Other);
  TObjektRareTexts(TObjektRareTexts&&) noexcept = default;
  TObjektRareTexts& operator=(TObjektRareTexts&&) noexcept = default;
  ~TObjektRareTexts() = default;

  const std::string& GetRef() const;
  void SetRef(std::string_view Ref);
  const std::string& GetProfile() const;
  void SetProfile(std::string_view Profile);

 private:
  struct TTexts {
    std::string Ref;
    std::string Profile;
  };
  // Made for the first text that is not empty; goes when both are empty again.
  void Set(std::string TTexts::*Text, std::string_view Value);

  std::unique_ptr<TTexts> FTexts;
};

// The plain fields of an object, behind the object's accessors: what initDef sets to the
// defaults below and CopyObj takes over as a whole. The small ones come first, so that a
// configuration of many objects wastes no room on padding.
struct TObjektData {
  uint8_t FChangeMark = 0;
  uint8_t FReserved = 0;
  uint8_t FDuplicateMark = 0;
  uint8_t FInvert = 0;
  uint8_t FType = 0;  // DI
  uint8_t FFnCode = 0;
  uint8_t FInfonr = 0;
  uint8_t FIndexField = 1;
  uint8_t FSubTypeUp = 0;
  uint8_t FSubTypeDown = 0;
  uint8_t FCritMinFsOnEvNr = 0;
  uint8_t FCritMaxFsOffEvNr = 0;
  uint8_t FDB2Fs = 0;
  uint8_t FForbidCalling = 0;
  uint8_t FAnalogGroup = 0;
  uint8_t FNoFlags = 0;
  uint8_t FNoCsvLog = 0;
  uint8_t FNoMainLog = 0;
  uint16_t FDB1Fs = 0;
  uint16_t FChNr = 0;
  uint32_t FObjAddrDown = 0;
  float FRawMax = 0;
  float FRawMin = 0;
  float FScaleMin = 0;
  float FScaleMax = 0;
  std::string FComment;
  TObjektRareTexts FRareTexts;
};

// A configuration holds objects by the hundred thousand: they come from the record pools.
// The holder base comes last, so that the object starts with its TBaseObject as before.
class Objekt : public TBaseObject,
               public TPooledRecord,
               private TObjektData,
               private TKXObjectAddrUpTypeReg {
 public:
  // TObjectKind's values under the names the model uses. Not `using enum`: g++ 12 fails on
  // such names inside templates.
  static constexpr TObjectKind kTypeDI = TObjectKind::kTypeDI;
  static constexpr TObjectKind kTypeAI = TObjectKind::kTypeAI;
  static constexpr TObjectKind kTypeCN = TObjectKind::kTypeCN;
  static constexpr TObjectKind kTypeDO = TObjectKind::kTypeDO;
  static constexpr TObjectKind kTypeAO = TObjectKind::kTypeAO;

  // A new object with the defaults, then a copy of Source when one is given. Objects placed in
  // a configuration's lists are counted; templates are not. C++ constructors do not dispatch
  // virtually, so every class of the tree is made through its own Create: construction leaves
  // the fields at their declared defaults and Init then runs the class's own initDef and
  // CopyObj overrides.
  static std::unique_ptr<Objekt> Create(const Objekt* Source = nullptr, bool Counted = false);

  Objekt(const Objekt&) = delete;
  Objekt& operator=(const Objekt&) = delete;
  ~Objekt() override;

  // The object a counter's holder entry stands for.
  static Objekt* FromCounterHolder(const void* Holder) {
    return static_cast<Objekt*>(const_cast<void*>(Holder));
  }

  // A counted object moves its registration to the owner's address counter (out of every
  // counter when Owner is none); an uncounted one is never registered.
  void SetOwner(TKXSetupOwner* Value) override;
  // The upward address; virtual so that a disabled filter object can answer 0.
  virtual int32_t GetAddressUp() const { return AddrUp().GetAddress(); }
  // Stores Counted, leaves owner and device, and sets every field to its default.
  virtual void initDef(bool Counted);
  // Copies every field but the list index, device, counted flag and running number.
  virtual void CopyObj(const Objekt& Source);

  // -- plain fields; integer setters clamp to the field's width
  uint8_t GetChangeMark() const { return FChangeMark; }
  void SetChangeMark(int64_t Mark) { FChangeMark = ClampToField<uint8_t>(Mark); }
  bool GetReservedFlag() const { return FReserved != 0; }
  uint8_t GetReservedByte() const { return FReserved; }
  void SetReservedFlag(int64_t Value) { FReserved = ClampToField<uint8_t>(Value); }
  bool IsCounted() const { return FCounted; }
  uint8_t GetDuplicateMark() const { return FDuplicateMark; }
  void SetDuplicateMark(int64_t Mark) { FDuplicateMark = ClampToField<uint8_t>(Mark); }

  uint8_t GetInvert() const { return FInvert; }
  void SetInvert(int64_t Value) { FInvert = ClampToField<uint8_t>(Value); }
  uint8_t GetType() const { return FType; }
  // A change of type resets the deadbands: CN 0 and 0, every other type 2.00 and 2.0.
  void SetType(int64_t Type);
  // Stores the type without the deadband rule.
  void SetTypeRaw(int64_t Type) { FType = ClampToField<uint8_t>(Type); }
  uint8_t GetFnCode() const { return FFnCode; }
  void SetFnCode(int64_t Value) { FFnCode = ClampToField<uint8_t>(Value); }
  uint8_t GetInfonr() const { return FInfonr; }
  void SetInfonr(int64_t Value) { FInfonr = ClampToField<uint8_t>(Value); }
  // The Index field (kx_ofIndex); TBaseType::Index is the position in the list.
  uint8_t GetIndexField() const { return FIndexField; }
  void SetIndexField(int64_t Value) { FIndexField = ClampToField<uint8_t>(Value); }
  uint8_t GetSubTypeUp() const { return FSubTypeUp; }
  void SetSubTypeUp(int64_t Value) { FSubTypeUp = ClampToField<uint8_t>(Value); }
  uint8_t GetSubTypeDown() const { return FSubTypeDown; }
  void SetSubTypeDown(int64_t Value) { FSubTypeDown = ClampToField<uint8_t>(Value); }
  uint8_t GetForbidCalling() const { return FForbidCalling; }
  void SetForbidCalling(int64_t Value) { FForbidCalling = ClampToField<uint8_t>(Value); }
  uint8_t GetAnalogGroup() const { return FAnalogGroup; }
  void SetAnalogGroup(int64_t Value) { FAnalogGroup = ClampToField<uint8_t>(Value); }
  uint32_t GetObjAddrDown() const { return FObjAddrDown; }
  void SetObjAddrDown(int64_t Value) { FObjAddrDown = ClampToField<uint32_t>(Value); }
  uint16_t GetChNr() const { return FChNr; }
  void SetChNr(int64_t Value) { FChNr = ClampToField<uint16_t>(Value); }
  uint8_t GetNoFlags() const { return FNoFlags; }
  void SetNoFlags(int64_t Value) { FNoFlags = ClampToField<uint8_t>(Value); }
  uint8_t GetNoCsvLog() const { return FNoCsvLog; }
  void SetNoCsvLog(int64_t Value) { FNoCsvLog = ClampToField<uint8_t>(Value); }
  uint8_t GetNoMainLog() const { return FNoMainLog; }
  void SetNoMainLog(int64_t Value) { FNoMainLog = ClampToField<uint8_t>(Value); }
  int32_t GetRunningNumber() const { return FRunningNumber; }
  void SetRunningNumber(int64_t Value) { FRunningNumber = ClampToField<int32_t>(Value); }

  // Scaling floats; a value beyond the float range is cut to the largest float.
  float GetRawMax() const { return FRawMax; }
  void SetRawMax(double Value) { FRawMax = ToFloatField(Value); }
  float GetRawMin() const { return FRawMin; }
  void SetRawMin(double Value) { FRawMin = ToFloatField(Value); }
  float GetScaleMin() const { return FScaleMin; }
  void SetScaleMin(double Value) { FScaleMin = ToFloatField(Value); }
  float GetScaleMax() const { return FScaleMax; }
  void SetScaleMax(double Value) { FScaleMax = ToFloatField(Value); }

  const std::string& Get61850Ref() const { return FRareTexts.GetRef(); }
  void Set61850Ref(std::string_view Ref) { FRareTexts.SetRef(Ref); }
  const std::string& GetComment() const { return FComment; }
  void SetComment(std::string_view Comment) { FComment = Comment; }
  const std::string& GetProfile() const { return FRareTexts.GetProfile(); }
  void SetProfile(std::string_view Profile) { FRareTexts.SetProfile(Profile); }

  // -- scaled values: the setters take the nearest integer (ties to even), or cut the fraction
  // where the caller's rule says so, and clamp it to the stored units
  double GetDB1Fs() const { return FDB1Fs / 100.0; }
  void SetDB1Fs(double Value, TScaleRounding Rounding = TScaleRounding::Nearest) {
    FDB1Fs = static_cast<uint16_t>(ScaledUnits(Value, 100, UINT16_MAX, Rounding));
  }
  double GetDB2Fs() const { return FDB2Fs / 2.0; }
  void SetDB2Fs(double Value, TScaleRounding Rounding = TScaleRounding::Nearest) {
    FDB2Fs = HalfUnits(Value, Rounding);
  }
  double GetCritMinFsOnEvNr() const { return FCritMinFsOnEvNr / 2.0; }
  void SetCritMinFsOnEvNr(double Value, TScaleRounding Rounding = TScaleRounding::Nearest) {
    FCritMinFsOnEvNr = HalfUnits(Value, Rounding);
  }
  double GetCritMaxFsOffEvNr() const { return FCritMaxFsOffEvNr / 2.0; }
  void SetCritMaxFsOffEvNr(double Value, TScaleRounding Rounding = TScaleRounding::Nearest) {
    FCritMaxFsOffEvNr = HalfUnits(Value, Rounding);
  }
  // The stored units (hundredths, half units; the SPA-Bus event numbers).
  uint16_t GetDB1FsRaw() const { return FDB1Fs; }
  void SetDB1FsRaw(int64_t Value) { FDB1Fs = ClampToField<uint16_t>(Value); }
  uint8_t GetDB2FsRaw() const { return FDB2Fs; }
  void SetDB2FsRaw(int64_t Value) { FDB2Fs = ClampToField<uint8_t>(Value); }
  uint8_t GetCritMinFsOnEvNrRaw() const { return FCritMinFsOnEvNr; }
  void SetCritMinFsOnEvNrRaw(int64_t Value) { FCritMinFsOnEvNr = ClampToField<uint8_t>(Value); }
  uint8_t GetCritMaxFsOffEvNrRaw() const { return FCritMaxFsOffEvNr; }
  void SetCritMaxFsOffEvNrRaw(int64_t Value) { FCritMaxFsOffEvNr = ClampToField<uint8_t>(Value); }

  // -- device, owner, generation
  TObjektDevice* GetDevice() const { return FDevice; }
  void SetDevice(TObjektDevice* Device) { FDevice = Device; }
  // The protocol of the device's port; 22 without device.
  int GetProtocol() const;
  // The owner's model generation (5 or 6), remembered; the remembered one without owner.
  int GetModelGeneration();

  // -- type and subtype
  std::string GetTypeText() const;
  // Trimmed, case-insensitive "DI", "AI", "CN", "DO", "AO"; any other text changes nothing.
  void SetTypeText(std::string_view Text);
  int GetSubType() const { return FSubTypeUp & 0x07; }
  void SetSubType(int64_t SubType);
  int GetTimeTagKind() const { return FSubTypeUp >> 5; }
  void SetTimeTagKind(int64_t Kind);

  // -- upward address
  void SetAddressUp(int32_t Address) { AddrUp().SetAddress(Address); }
  // For an object about to be deleted: as SetAddressUp(0), and no longer counted.
  void LeaveAddressCounter() { AddrUp().Leave(); }
  // Objects about to be deleted that leave their address counters together: each is noted as
  // the deletion pass meets it, and all of them go once the pass is done, many of one counter
  // in one walk over it, the others one by one.
  class TLeaving {
   public:
    // Expected: about how many objects the pass may note.
    explicit TLeaving(size_t Expected) : FExpected(Expected) {}
    TLeaving(const TLeaving&) = delete;
    TLeaving& operator=(const TLeaving&) = delete;
    // An object the pass takes out; only the objects of the pass are noted (one the list holds
    // twice, borrowed, is noted once).
    void Note(Objekt& Object) noexcept;
    // Every object of the pass (each an Objekt, the noted ones among them) leaves as
    // LeaveAddressCounter would leave it. Freed: every one of them is freed right after, and a
    // noted one finishes leaving in its destructor instead of in one more visit here.
    void Leave(const std::vector<TBaseType*>& Objects, bool Freed);

   private:
    TCountClass* FCounter = nullptr;
    TCountClass::TLeavingValues FValues;
    size_t FExpected;
    size_t FNoted = 0;
    // The objects leave one by one: few of them for the counter's size, or no memory to note.
    bool FOneByOne = false;
  };
  // LeaveAddressCounter for many objects about to be deleted (each of them an Objekt), many of
  // one counter in one walk over it; Freed as for TLeaving::Leave.
  static void LeaveAddressCounters(const std::vector<TBaseType*>& Objects, bool Freed = false);
  // Enters the counter that only noted this new object (TCountClass::SetDeferNewHolders).
  void FinishAddressRegistration() { AddrUp().FinishPending(); }
  // The same for many new objects, sorted into their counter at once; all of them enter, or
  // none when memory runs out (std::bad_alloc).
  static void FinishAddressRegistrations(const std::vector<Objekt*>& Objects);
  const TKXObjectAddrUpTypeReg& GetAddrUpHolder() const { return AddrUp(); }
  bool HasDuplicateAddressUp() const;

  // -- forbidden ports (1-based ports, 1..256). Most objects forbid none, so an object makes its
  // set when it is first edited: reading goes through ForbPorts, changing through
  // EditForbPorts or the setters below.
  const TIntegerRangeForbiddenPorts& ForbPorts() const;
  TIntegerRangeForbiddenPorts& EditForbPorts();
  // PortIndex is 0-based.
  bool IsPortForbidden(int PortIndex) const { return ForbPorts().Contains(PortIndex + 1); }
  // Generation 5: the port mask of ports 1..10; generation 6: up to three packed port numbers.
  uint16_t GetForbPortsCode();
  void SetForbPortsCode(uint16_t Code);
  // Format 8: by model generation; 0: port mask; any other: packed port numbers.
  void SetForbPortsCodeAs(int Format, uint16_t Code);
  // Generation 5: ten 0/1 digits; otherwise "All", "None", a comma list or a range text.
  std::string GetForbPortsText();
  void SetForbPortsBits(std::string_view Bits);
  void SetForbPortsText(std::string_view Text);
  // The form of CSV cells ("+" for ",").
  void SetForbPortsCsvText(std::string_view Text);

  // -- device-dependent answers
  uint32_t GetIEC103Address() const;
  bool IsDeviceStatusObject() const;
  bool CanBeTemperatureSensor() const;
  bool IsTemperatureSensor() const { return CanBeTemperatureSensor() && FSubTypeDown == 3; }

  // -- subtype texts. The getters that repair an out-of-range SubTypeDown are not const.
  std::string GetSubTypeUpText();
  void SetSubTypeUpText(std::string_view Text);
  std::string GetSubTypeUpCode() const;
  std::string GetSubTypeUpName() const;
  std::string GetSubTypeDownText();
  void SetSubTypeDownText(std::string_view Text);
  std::string GetSpaCategory();
  void SetSpaCategory(std::string_view Text);
  std::string GetXmlSubType();
  std::string GetXmlSubTypeUp() const;
  std::string GetExecMode() const;

 protected:
  // Fields at their declared defaults, not registered; the factories run Init next.
  Objekt();
  // initDef, then CopyObj when Source is given; the overrides of the object's class run.
  void Init(const Objekt* Source, bool Counted);
  // Value x Units as a whole number of units in [0, Max]; not a number is 0.
  static uint32_t ScaledUnits(double Value, double Units, uint32_t Max, TScaleRounding Rounding) {
    if (std::isnan(Value)) return 0;
    const double scaled = Value * Units;
    const double units =
        Rounding == TScaleRounding::Nearest ? std::nearbyint(scaled) : std::trunc(scaled);
    if (units <= 0) return 0;
    if (units >= static_cast<double>(Max)) return Max;
    return static_cast<uint32_t>(units);
  }

 private:
  static uint8_t HalfUnits(double Value, TScaleRounding Rounding) {
    return static_cast<uint8_t>(ScaledUnits(Value, 2, UINT8_MAX, Rounding));
  }
  static float ToFloatField(double Value);
  // The protocol that selects the downward subtype text: 0 when the device has no port.
  int GetDownProtocol() const;
  // Changes the port set by Edit; a set left empty goes again.
  template <class F>
  void EditPorts(F&& Edit);

  // The registration: the holder base, which finds its object by a cast.
  friend class TKXObjectAddrUpTypeReg;
  TKXObjectAddrUpTypeReg& AddrUp() { return *this; }
  const TKXObjectAddrUpTypeReg& AddrUp() const { return *this; }

  // Apart from the plain fields and the registration: the port set (copied through its text;
  // none while no port is forbidden), the remembered generation and device, the counted flag and
  // the running number.
  std::unique_ptr<TIntegerRangeForbiddenPorts> FForbPorts;
  TObjektDevice* FDevice = nullptr;
  int32_t FRunningNumber = 0;
  // 5 or 6.
  uint8_t FModelGeneration = 5;
  bool FCounted = false;
};

// ---------------------------------------------------------------------------------------------
// Filter records of the on-board I/O objects

class FilterDIClass {
 public:
  uint16_t GetIntolerantPh() const { return FIntolerantPh; }
  void SetIntolerantPh(int64_t Value) { FIntolerantPh = ClampToField<uint16_t>(Value); }
  uint16_t GetBasePer() const { return FBasePer; }
  void SetBasePer(int64_t Value) { FBasePer = ClampToField<uint16_t>(Value); }
  uint16_t GetImpCnt() const { return FImpCnt; }
  void SetImpCnt(int64_t Value) { FImpCnt = ClampToField<uint16_t>(Value); }
  uint8_t GetTolerantPh() const { return FTolerantPh; }
  void SetTolerantPh(int64_t Value) { FTolerantPh = ClampToField<uint8_t>(Value); }
  uint8_t GetChangeCnt() const { return FChangeCnt; }
  void SetChangeCnt(int64_t Value) { FChangeCnt = ClampToField<uint8_t>(Value); }
  uint8_t GetLockoutMult() const { return FLockoutMult; }
  void SetLockoutMult(int64_t Value) { FLockoutMult = ClampToField<uint8_t>(Value); }

  void SetDefaults() { *this = FilterDIClass(); }
  bool operator==(const FilterDIClass&) const = default;

 private:
  uint16_t FIntolerantPh = 5;
  uint16_t FBasePer = 500;
  uint16_t FImpCnt = 0;
  uint8_t FTolerantPh = 5;
  uint8_t FChangeCnt = 5;
  uint8_t FLockoutMult = 1;
};

class FilterAIClass {
 public:
  uint16_t GetAvgPer() const { return FAvgPer; }
  void SetAvgPer(int64_t Value) { FAvgPer = ClampToField<uint16_t>(Value); }
  uint8_t GetZeroZone() const { return FZeroZone; }
  void SetZeroZone(int64_t Value) { FZeroZone = ClampToField<uint8_t>(Value); }

  void SetDefaults() { *this = FilterAIClass(); }
  bool operator==(const FilterAIClass&) const = default;

 private:
  uint16_t FAvgPer = 0;
  uint8_t FZeroZone = 0;
};

class FilterDOClass {
 public:
  // Milliseconds.
  uint16_t GetPulseLen() const { return FPulseLen; }
  void SetPulseLen(int64_t Value) { FPulseLen = ClampToField<uint16_t>(Value); }
  uint16_t GetPulseCount() const { return FPulseCount; }
  void SetPulseCount(int64_t Value) { FPulseCount = ClampToField<uint16_t>(Value); }

  void SetDefaults() { *this = FilterDOClass(); }
  bool operator==(const FilterDOClass&) const = default;

 private:
  uint16_t FPulseLen = 1500;
  uint16_t FPulseCount = 1;
};

// The DI filter as five 16-bit words (see ObjektFilters::GetDIFilterRecord).
using TDIFilterRecord = std::array<uint16_t, 5>;

// ---------------------------------------------------------------------------------------------
// Filter objects

// An object of an on-board I/O module with its AI, DI and DO filters. Its DI/DO/AI/AO number
// (kx_oqjDIDOAIAOno) is ObjAddrDown, its measurement range (kx_oqjMeasRange) SubTypeDown.
class ObjektFilters : public Objekt {
 public:
  static std::unique_ptr<ObjektFilters> Create(const Objekt* Source = nullptr,
                                               bool Counted = false);

  // The upward address while enabled, 0 otherwise.
  int32_t GetAddressUp() const override;
  // Objekt's defaults, the filter defaults, enabled.
  void initDef(bool Counted) override;
  // The filters too when Source is a filter object; the enabled flag is not copied.
  void CopyObj(const Objekt& Source) override;

  FilterAIClass& AIFilter() { return FAIFilter; }
  const FilterAIClass& AIFilter() const { return FAIFilter; }
  FilterDIClass& DIFilter() { return FDIFilter; }
  const FilterDIClass& DIFilter() const { return FDIFilter; }
  FilterDOClass& DOFilter() { return FDOFilter; }
  const FilterDOClass& DOFilter() const { return FDOFilter; }
  bool GetEnabled() const { return FEnabled != 0; }
  void SetEnabled(bool Enabled) { FEnabled = Enabled ? 1 : 0; }

  // Average period in bits 0-15, zero zone in bits 16-23; bits 24-31 are 0 and ignored.
  uint32_t GetAIFilterPacked() const;
  void SetAIFilterPacked(uint32_t Packed);
  // Word 0 low byte tolerant phase (its high byte kept on output, ignored on input), word 1
  // intolerant phase, word 2 base period, word 3 change count (high byte) and lock-out
  // multiplier (low byte), word 4 impulse count.
  void GetDIFilterRecord(TDIFilterRecord& Words) const;
  void SetDIFilterRecord(const TDIFilterRecord& Words);

  uint16_t GetPulseLen() const { return FDOFilter.GetPulseLen(); }
  void SetPulseLen(int64_t Value) { FDOFilter.SetPulseLen(Value); }

  // Byte access to the two packed forms.
  static uint8_t GetPackedByte2(uint32_t Packed) { return static_cast<uint8_t>(Packed >> 16); }
  // Packed with bytes 0-1 replaced by Value.
  static uint32_t SetPackedLowByte1(uint32_t Packed, uint16_t Value) {
    return (Packed & 0xFFFF0000u) | Value;
  }
  static uint8_t GetDIRecordByte0(const TDIFilterRecord& Words) {
    return static_cast<uint8_t>(Words[0]);
  }
  static uint8_t GetDIRecordHighByte3(const TDIFilterRecord& Words) {
    return static_cast<uint8_t>(Words[3] >> 8);
  }
  static uint8_t GetDIRecordLowByte3(const TDIFilterRecord& Words) {
    return static_cast<uint8_t>(Words[3]);
  }
  static void SetDIRecordByte0(TDIFilterRecord& Words, uint8_t Value) {
    Words[0] = static_cast<uint16_t>((Words[0] & 0xFF00) | Value);
  }
  static void SetDIRecordHighByte3(TDIFilterRecord& Words, uint8_t Value) {
    Words[3] = static_cast<uint16_t>((Words[3] & 0x00FF) | (Value << 8));
  }
  static void SetDIRecordLowByte3(TDIFilterRecord& Words, uint8_t Value) {
    Words[3] = static_cast<uint16_t>((Words[3] & 0xFF00) | Value);
  }

 protected:
  ObjektFilters() = default;

 private:
  FilterAIClass FAIFilter;
  FilterDIClass FDIFilter;
  FilterDOClass FDOFilter;
  uint8_t FEnabled = 1;
};

// The I/O objects of the remote-terminal models: a filter object told apart by its class.
class ObjektQJ : public ObjektFilters {
 public:
  static std::unique_ptr<ObjektQJ> Create(const Objekt* Source = nullptr, bool Counted = false);

 protected:
  ObjektQJ() = default;
};

}  // namespace qor
