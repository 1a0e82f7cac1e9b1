#pragma once

// One description per object field (TKXObjectFields): its name and column caption, the object
// types it applies to, the kind of value it holds, and how that value is read, stored in the
// unit it is shown and typed in, and copied. The objects grids, their table binders and the CSV
// object columns take a field's value from here; scaling goes through the model's accessors.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/constants.h"
#include "model/formula_object.h"
#include "model/objekt.h"

namespace qor {

// The object types a field applies to, one bit each; the device status object has its own.
enum TObjectTypeBits : uint8_t {
  otDI = 1,
  otAI = 2,
  otCN = 4,
  otDO = 8,
  otAO = 16,
  otStatus = 32,
};
inline constexpr uint8_t otAll = otDI | otAI | otCN | otDO | otAO;

enum class TObjectFieldKind : uint8_t {
  None,     // nothing of the object's own: the empty column, row numbers, looked-up data sets
  Text,     // a text of the object
  Choice,   // a code shown as a name of a list: type, subtypes, flags, groups, modules
  Integer,  // a whole number shown in decimal
  Scaled,   // whole stored units shown as a decimal number (hundredths, halves, tenths)
  Float,    // a single-precision number
  Address,  // the upward address, shown in the address view
};

// Whose record holds the value: every object, the QJ filter objects or the formula objects.
enum class TObjectFieldHolder : uint8_t { Object, Filter, Formula };

struct TObjectField {
  std::string_view Name;
  std::string_view Caption;
  uint8_t Applies;
  TObjectFieldKind Kind;
  TObjectFieldHolder Holder;
  // The number of Integer, Scaled, Float and Address fields, in the unit shown and typed; the
  // object must be of the field's holder (HoldsField). None for the other kinds.
  double (*Get)(const Objekt& Object);
  // Stores such a number; scaled fields round as asked, whole numbers are clamped to the field.
  void (*Set)(Objekt& Object, double Value, TScaleRounding Rounding);
  // How the editor turns a typed or spun number into stored units.
  TScaleRounding EditRounding;
  // The fill-down's copy between two objects of the field's holder; none for fields that are
  // never copied.
  void (*Copy)(const Objekt& Source, Objekt& Target);
};

// The text followed by one more than the number its trailing digits make ("Pump 9" gives
// "Pump 10", "Valve" "Valve1", "007" "8").
std::string IncrementTrailingNumber(const std::string& Text);

namespace object_fields_detail {

using K = TObjectFieldKind;
using H = TObjectFieldHolder;
using R = TScaleRounding;

inline const ObjektFilters& Flt(const Objekt& Object) {
  return static_cast<const ObjektFilters&>(Object);
}
inline ObjektFilters& Flt(Objekt& Object) {
  return static_cast<ObjektFilters&>(Object);
}
inline const ObjektFrm& Frm(const Objekt& Object) {
  return static_cast<const ObjektFrm&>(Object);
}
inline ObjektFrm& Frm(Objekt& Object) {
  return static_cast<ObjektFrm&>(Object);
}
// A number already checked against the field's range; anything else is clamped by the setter.
inline int64_t Whole(double Value) {
  if (Value != Value) return 0;
  if (Value < -9.0e18) return INT64_MIN;
  if (Value > 9.0e18) return INT64_MAX;
  return static_cast<int64_t>(Value);
}

// A field with no number and no copy.
constexpr TObjectField Plain(std::string_view Name, std::string_view Caption, uint8_t Applies,
                             K Kind, H Holder = H::Object,
                             void (*Copy)(const Objekt&, Objekt&) = nullptr) {
  return {Name, Caption, Applies, Kind, Holder, nullptr, nullptr, R::Nearest, Copy};
}

// clang-format off
#define QOR_NUMBER(Holder, Get, Set)                                                   \
  [](const Objekt& O) -> double { return Holder(O).Get(); },                           \
  [](Objekt& O, double V, TScaleRounding) { Holder(O).Set(Whole(V)); }
#define QOR_COPY(Holder, Get, Set) \
  [](const Objekt& S, Objekt& T) { Holder(T).Set(Holder(S).Get()); }
#define QOR_OBJ(O) (O)
#define QOR_DI(O) Flt(O).DIFilter()
#define QOR_AI(O) Flt(O).AIFilter()
#define QOR_DO(O) Flt(O).DOFilter()
// Whole numbers of any holder, copied as they are.
#define QOR_INTEGER(Name, Caption, Applies, Holder, Of, Get, Set)                          \
  TObjectField{Name, Caption, Applies, K::Integer, Holder, QOR_NUMBER(Of, Get, Set),       \
               R::Nearest, QOR_COPY(Of, Get, Set)}
// Flags and codes of a list, copied as they are.
#define QOR_CHOICE(Name, Caption, Applies, Holder, Of, Get, Set) \
  Plain(Name, Caption, Applies, K::Choice, Holder, QOR_COPY(Of, Get, Set))
// Scaled numbers: shown and stored through the model's scaled accessors, copied in stored units.
#define QOR_SCALED(Name, Caption, Applies, Get, Set, Rounding, GetRaw, SetRaw)             \
  TObjectField{Name, Caption, Applies, K::Scaled, H::Object,                             \
               [](const Objekt& O) { return O.Get(); },                                  \
               [](Objekt& O, double V, TScaleRounding Rd) { O.Set(V, Rd); }, Rounding,   \
               QOR_COPY(QOR_OBJ, GetRaw, SetRaw)}
#define QOR_FLOAT(Name, Caption, Get, Set)                                               \
  TObjectField{Name, Caption, otAI | otAO, K::Float, H::Object,                          \
               [](const Objekt& O) -> double { return O.Get(); },                        \
               [](Objekt& O, double V, TScaleRounding) { O.Set(V); }, R::Nearest,        \
               QOR_COPY(QOR_OBJ, Get, Set)}

// Indexed by TKXObjectFields.
inline constexpr std::array<TObjectField, KXObjectFieldCount> kObjectFields = {{
    Plain("kx_ofEmpty", "", otAll | otStatus, K::None),
    Plain("kx_ofDevnr", "Dev. nr.", otAll | otStatus, K::None),
    Plain("kx_ofObjnr", "Obj. nr.", otAll | otStatus, K::None),
    // AI and CN rows are not logged by default.
    Plain("kx_ofType", "Type", otAll, K::Choice, H::Object,
          [](const Objekt& S, Objekt& T) {
            T.SetType(S.GetType());
            if (S.GetType() == Objekt::kTypeAI || S.GetType() == Objekt::kTypeCN) {
              T.SetNoMainLog(1);
              T.SetNoCsvLog(1);
            }
          }),
    Plain("kx_ofAnalogGroup", "Analog Group", otAI | otAO, K::Choice),
    Plain("kx_ofSubTypeUp", "SubType ^", otDI | otAI | otAO | otStatus, K::Choice, H::Object,
          [](const Objekt& S, Objekt& T) {
            T.SetSubTypeDown(S.GetSubTypeDown());
            T.SetSubTypeUp(S.GetSubTypeUp());
          }),
    Plain("kx_ofSubTypeDown", "SubType v", otAll | otStatus, K::Choice, H::Object,
          [](const Objekt& S, Objekt& T) {
            T.SetProfile(S.GetProfile());
            T.SetSubTypeDown(S.GetSubTypeDown());
          }),
    Plain("kx_ofSubType", "SubType", otAll | otStatus, K::Choice),
    QOR_CHOICE("kx_ofInvert", "Invert", otDI | otDO | otStatus, H::Object, QOR_OBJ, GetInvert,
               SetInvert),
    QOR_INTEGER("kx_ofFnCode", "Fn. Code", 0, H::Object, QOR_OBJ, GetFnCode, SetFnCode),
    QOR_INTEGER("kx_ofInfonr", "Info nr.", 0, H::Object, QOR_OBJ, GetInfonr, SetInfonr),
    // One byte holds 1 to 256: 0 stands for 256.
    TObjectField{"kx_ofIndex", "Index", 0, K::Integer, H::Object,
                 [](const Objekt& O) -> double {
                   return O.GetIndexField() == 0 ? 256 : O.GetIndexField();
                 },
                 [](Objekt& O, double V, TScaleRounding) { O.SetIndexField(Whole(V) & 0xFF); },
                 R::Nearest, QOR_COPY(QOR_OBJ, GetIndexField, SetIndexField)},
    // The fill-down counts addresses on.
    TObjectField{"kx_ofObjAddrDown", "Obj. Addr. v", otAll, K::Integer, H::Object,
                 QOR_NUMBER(QOR_OBJ, GetObjAddrDown, SetObjAddrDown), R::Nearest,
                 [](const Objekt& S, Objekt& T) {
                   T.SetObjAddrDown(static_cast<int64_t>(S.GetObjAddrDown()) + 1);
                 }},
    Plain("kx_of61850Dataset", "61850 DS", otAll | otStatus, K::None),
    Plain("kx_of61850", "61850 v", otAll | otStatus, K::Text),
    TObjectField{"kx_ofObjAddrUp", "Obj. Addr. ^", otAll | otStatus, K::Address, H::Object,
                 [](const Objekt& O) -> double { return O.GetAddressUp(); },
                 [](Objekt& O, double V, TScaleRounding) {
                   O.SetAddressUp(ClampToField<int32_t>(Whole(V)));
                 },
                 R::Nearest,
                 [](const Objekt& S, Objekt& T) { T.SetAddressUp(S.GetAddressUp() + 1); }},
    QOR_INTEGER("kx_oqjTolerantph", "Tolerant ph. [ms]", otDI | otCN, H::Filter, QOR_DI,
                GetTolerantPh, SetTolerantPh),
    QOR_INTEGER("kx_oqjIntolerantph", "Intolerant ph. [ms]", otDI | otCN, H::Filter, QOR_DI,
                GetIntolerantPh, SetIntolerantPh),
    QOR_INTEGER("kx_oqjBaseper", "Base per. [ms]", otDI | otCN, H::Filter, QOR_DI, GetBasePer,
                SetBasePer),
    QOR_INTEGER("kx_oqjChangecnt", "Change cnt.", otDI | otCN, H::Filter, QOR_DI, GetChangeCnt,
                SetChangeCnt),
    QOR_INTEGER("kx_oqjLockoutMult", "Lock-out mult.", otDI | otCN, H::Filter, QOR_DI,
                GetLockoutMult, SetLockoutMult),
    QOR_INTEGER("kx_oqjImpcnt", "Imp. cnt.", otDI | otCN, H::Filter, QOR_DI, GetImpCnt,
                SetImpCnt),
    // The input or output number of a QJ object is its downward address, never copied.
    TObjectField{"kx_oqjDIDOAIAOno", "DI no.", otAll | otStatus, K::Integer, H::Object,
                 QOR_NUMBER(QOR_OBJ, GetObjAddrDown, SetObjAddrDown), R::Nearest, nullptr},
    QOR_INTEGER("kx_oqjPulseLen", "Pulse Len [ms]", otDO, H::Filter, QOR_DO, GetPulseLen,
                SetPulseLen),
    QOR_INTEGER("kx_oqjPulseCount", "Pulse count", otDO, H::Filter, QOR_DO, GetPulseCount,
                SetPulseCount),
    Plain("kx_oqjMeasRange", "Meas. Range", otAI | otAO, K::Choice),
    QOR_INTEGER("kx_oqjAvgper", "Avg per. [ms]", otAI, H::Filter, QOR_AI, GetAvgPer, SetAvgPer),
    QOR_INTEGER("kx_oqjZerozone", "Zero Zone", otAI, H::Filter, QOR_AI, GetZeroZone,
                SetZeroZone),
    Plain("kx_ofComment", "Comment", otAll | otStatus, K::Text, H::Object,
          [](const Objekt& S, Objekt& T) {
            T.SetComment(IncrementTrailingNumber(S.GetComment()));
          }),
    QOR_SCALED("kx_ofDB1Fs", "DB, %Fs", otAI | otCN, GetDB1Fs, SetDB1Fs, R::Nearest,
               GetDB1FsRaw, SetDB1FsRaw),
    QOR_SCALED("kx_ofDB2Fs", "DB2, %Fs", otAI, GetDB2Fs, SetDB2Fs, R::Truncate, GetDB2FsRaw,
               SetDB2FsRaw),
    QOR_FLOAT("kx_ofRawMin", "Inp. Min", GetRawMin, SetRawMin),
    QOR_FLOAT("kx_ofRawMax", "Inp. Max", GetRawMax, SetRawMax),
    QOR_FLOAT("kx_ofScaleMin", "Outp. Min", GetScaleMin, SetScaleMin),
    QOR_FLOAT("kx_ofScaleMax", "Outp. Max", GetScaleMax, SetScaleMax),
    Plain("kx_ofForbPorts", "Forb. Ports ^", otAll | otStatus, K::Text, H::Object,
          [](const Objekt& S, Objekt& T) { T.EditForbPorts().SetText(S.ForbPorts().GetText()); }),
    // Event numbers on SPA-Bus, which the editor reads as stored; never copied.
    TObjectField{"kx_ofCritMinFsOnEvNr", "On Ev. Nr.", otAI, K::Scaled, H::Object,
                 [](const Objekt& O) { return O.GetCritMinFsOnEvNr(); },
                 [](Objekt& O, double V, TScaleRounding Rd) { O.SetCritMinFsOnEvNr(V, Rd); },
                 R::Truncate, nullptr},
    TObjectField{"kx_ofCritMaxFsOffEvNr", "Off Ev. Nr.", otAI, K::Scaled, H::Object,
                 [](const Objekt& O) { return O.GetCritMaxFsOffEvNr(); },
                 [](Objekt& O, double V, TScaleRounding Rd) { O.SetCritMaxFsOffEvNr(V, Rd); },
                 R::Truncate, nullptr},
    Plain("kx_ofForbidCalling", "Forbid Calling", otDI | otAI | otDO | otAO, K::Choice),
    TObjectField{"kx_ofChNr", "Ch. Nr.", 0, K::Integer, H::Object,
                 QOR_NUMBER(QOR_OBJ, GetChNr, SetChNr), R::Nearest, nullptr},
    QOR_CHOICE("kx_ofNoFlags", "NoFlags", otAll | otStatus, H::Object, QOR_OBJ, GetNoFlags,
               SetNoFlags),
    QOR_CHOICE("kx_ofNoCsvLog", "NoCsvLog", otAll | otStatus, H::Object, QOR_OBJ, GetNoCsvLog,
               SetNoCsvLog),
    QOR_CHOICE("kx_ofNoMainLog", "NoMainLog", otAll | otStatus, H::Object, QOR_OBJ,
               GetNoMainLog, SetNoMainLog),
    QOR_CHOICE("kx_offModule", "Module", otDI | otAI, H::Formula, Frm, GetModule, SetModule),
    QOR_INTEGER("kx_offLEDno", "LED no.", otDI | otAI, H::Formula, Frm, GetLEDno, SetLEDno),
    Plain("kx_offFormula", "Formula", otDI | otAI, K::Text, H::Formula,
          [](const Objekt& S, Objekt& T) { Frm(T).SetFormula(Frm(S).GetFormula()); }),
    // The output address is copied as it is, not counted on.
    QOR_INTEGER("kx_offDOaddr", "DO/AO addr.", otDI | otAI, H::Formula, Frm, GetDOaddr,
                SetDOaddr),
    QOR_CHOICE("kx_offExecutionCount", "Execution Count", otDI | otAI, H::Formula, Frm,
               GetExecutionCount, SetExecutionCount),
    // Minutes, or seconds in tenths; the unit goes with a copy.
    TObjectField{"kx_offDelay", "Delay", otDI | otAI, K::Scaled, H::Formula,
                 [](const Objekt& O) { return Frm(O).GetScaledDelay(); },
                 [](Objekt& O, double V, TScaleRounding) {
                   if (Frm(O).IsDelayInMinutes()) {
                     Frm(O).SetDelay(Whole(V));
                   } else {
                     Frm(O).SetDelaySeconds(V);
                   }
                 },
                 R::Nearest,
                 [](const Objekt& S, Objekt& T) {
                   Frm(T).SetDelay(Frm(S).GetDelay());
                   Frm(T).SetDelayInMinutes(Frm(S).IsDelayInMinutes() ? 1 : 0);
                 }},
    // Shown as the unsigned 32 bits it is held in.
    TObjectField{"kx_offDenyDO", "Forb. DO", otDI | otAI, K::Integer, H::Formula,
                 [](const Objekt& O) -> double {
                   return static_cast<uint32_t>(Frm(O).GetDenyDO());
                 },
                 [](Objekt& O, double V, TScaleRounding) { Frm(O).SetDenyDO(Whole(V)); },
                 R::Nearest, QOR_COPY(Frm, GetDenyDO, SetDenyDO)},
    QOR_CHOICE("kx_offBlinkLED", "LED Blinking", otDI | otAI, H::Formula, Frm, GetBlinkLED,
               SetBlinkLED),
    QOR_CHOICE("kx_offEnableFirstControl", "Enable First Control", otDI | otAI, H::Formula, Frm,
               GetEnableFirstControl, SetEnableFirstControl),
}};
// clang-format on

#undef QOR_NUMBER
#undef QOR_COPY
#undef QOR_OBJ
#undef QOR_DI
#undef QOR_AI
#undef QOR_DO
#undef QOR_INTEGER
#undef QOR_CHOICE
#undef QOR_SCALED
#undef QOR_FLOAT

}  // namespace object_fields_detail

constexpr const TObjectField& ObjectField(TKXObjectFields Field) {
  return object_fields_detail::kObjectFields[Field];
}

// Whether the object's record holds the field: QJ filter fields only filter objects have,
// formula fields only formula objects.
inline bool HoldsField(const Objekt& Object, const TObjectField& Field) {
  switch (Field.Holder) {
    case TObjectFieldHolder::Filter:
      return dynamic_cast<const ObjektFilters*>(&Object) != nullptr;
    case TObjectFieldHolder::Formula:
      return dynamic_cast<const ObjektFrm*>(&Object) != nullptr;
    default:
      return true;
  }
}

// Column lists that the QJ input tables and the file's QJ filter rows share (the tables put the
// row number before them): a module's DI rows, and the base I/O's DI/DO rows.
inline constexpr std::array<TKXObjectFields, 14> kQJDIFields = {
    kx_ofType,     kx_ofSubType,    kx_ofInvert,        kx_oqjDIDOAIAOno, kx_ofObjAddrUp,
    kx_ofComment,  kx_ofForbPorts,  kx_ofForbidCalling, kx_oqjTolerantph, kx_oqjIntolerantph,
    kx_oqjBaseper, kx_oqjChangecnt, kx_oqjLockoutMult,  kx_oqjImpcnt};
inline constexpr std::array<TKXObjectFields, 15> kQJBaseDIDOFields = [] {
  std::array<TKXObjectFields, 15> fields{};
  for (std::size_t i = 0; i < kQJDIFields.size(); ++i) fields[i] = kQJDIFields[i];
  fields.back() = kx_oqjPulseLen;
  return fields;
}();

// The fill-down's copy of one field from Source to Target; false when the field is never copied
// or one of the objects does not hold it.
bool CopyObjectField(const Objekt& Source, Objekt& Target, TKXObjectFields Field);

}  // namespace qor
