#pragma once

// One description per object field (TKXObjectFields): its name and column captions, the object
// types it applies to, the kind of value it holds, how that value is read, stored in the unit it
// is shown and typed in, and copied, and how it is edited in place (editor, range, list items).
// The objects grids, their table binders and the CSV object columns take a field's value from
// here; scaling goes through the model's accessors.

#include <array>
#include <cstdint>
#include <span>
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

// The in-place editor a field asks for; the editor maps it onto its grid's kinds.
enum class TObjectEditor : uint8_t {
  None,       // not edited in place
  Text,       // a line of text
  Spin,       // a whole number
  Decimal,    // a decimal number
  ComboEdit,  // a list whose text can be typed too
  ComboList,  // a list only
};

// How a field is edited. Spin: the whole numbers accepted, typed or spun, and the most digits.
// Decimal: the spin's limits (both 0: none), the decimals shown, the step and the most
// characters. Text: the most characters (0: no limit).
struct TObjectFieldEdit {
  TObjectEditor Editor = TObjectEditor::Text;
  double Min = 0;
  double Max = 0;
  int Digits = 0;
  double Step = 1;
  int Length = 0;
  // Typed text is stored when the cell is left, not while typing.
  bool OnLeaving = false;
};

// An item of a field's list and the code it stores.
struct TObjectChoice {
  std::string_view Name;
  int Code;
};

// The grids that show object fields; each but the objects grid may caption a field its own way.
enum class TObjectGrid : uint8_t { Objects, Formulas, QJ, KXP };

// Captions beside the row's own; empty: the row's. Type0 holds in every grid of product type 0
// (KXD/QJ) unless the grid has its own.
struct TObjectFieldCaptions {
  std::string_view Type0 = {};
  std::string_view Formulas = {};
  std::string_view QJ = {};
  std::string_view KXP = {};
};

struct TObjectField {
  std::string_view Name;
  std::string_view Caption;
  uint8_t Applies;
  TObjectFieldKind Kind;
  TObjectFieldHolder Holder;
  // The number of Integer, Scaled, Float and Address fields, in the unit shown and typed, or the
  // code of a Choice field stored as a plain code; the object must be of the field's holder
  // (HoldsField). None for the other fields.
  double (*Get)(const Objekt& Object);
  // Stores such a number; scaled fields round as asked, whole numbers are clamped to the field.
  void (*Set)(Objekt& Object, double Value, TScaleRounding Rounding);
  // How the editor turns a typed or spun number into stored units.
  TScaleRounding EditRounding;
  // The fill-down's copy between two objects of the field's holder; none for fields that are
  // never copied.
  void (*Copy)(const Objekt& Source, Objekt& Target);
  // The editor, and the other one that objects for which OtherEditWhen holds take.
  TObjectFieldEdit Edit;
  TObjectFieldEdit OtherEdit;
  bool (*OtherEditWhen)(Objekt& Object);
  // The items of a list that is the same for every object; Get and Set read and store the
  // chosen item's code. Preselect: the list opens on the stored code's item.
  std::span<const TObjectChoice> Choices;
  bool Preselect;
  TObjectFieldCaptions Captions;

  // Builders of the table's rows.
  constexpr TObjectField Editor(TObjectEditor Which) const {
    TObjectField field = *this;
    field.Edit = {Which};
    return field;
  }
  constexpr TObjectField Spin(double Min, double Max, int Digits) const {
    TObjectField field = *this;
    field.Edit = {TObjectEditor::Spin, Min, Max, Digits};
    return field;
  }
  constexpr TObjectField Decimal(double Min, double Max, int Decimals, double Step = 1,
                                 int Length = 0) const {
    TObjectField field = *this;
    field.Edit = {TObjectEditor::Decimal, Min, Max, Decimals, Step, Length};
    return field;
  }
  constexpr TObjectField MaxLength(int Length) const {
    TObjectField field = *this;
    field.Edit = {TObjectEditor::Text, 0, 0, 0, 1, Length};
    return field;
  }
  constexpr TObjectField List(std::span<const TObjectChoice> Items, bool Preselected) const {
    TObjectField field = *this;
    field.Edit = {TObjectEditor::ComboList};
    field.Choices = Items;
    field.Preselect = Preselected;
    return field;
  }
  constexpr TObjectField OnLeaving() const {
    TObjectField field = *this;
    field.Edit.OnLeaving = true;
    return field;
  }
  constexpr TObjectField Otherwise(bool (*When)(Objekt&), TObjectFieldEdit Other) const {
    TObjectField field = *this;
    field.OtherEditWhen = When;
    field.OtherEdit = Other;
    return field;
  }
  constexpr TObjectField CaptionsElsewhere(TObjectFieldCaptions Other) const {
    TObjectField field = *this;
    field.Captions = Other;
    return field;
  }
};

// The text followed by one more than the number its trailing digits make ("Pump 9" gives
// "Pump 10", "Valve" "Valve1", "007" "8").
std::string IncrementTrailingNumber(const std::string& Text);

namespace object_fields_detail {

using K = TObjectFieldKind;
using H = TObjectFieldHolder;
using R = TScaleRounding;
using E = TObjectEditor;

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

inline constexpr int64_t kMax24 = 16777215;

inline constexpr TObjectChoice kNoYes[] = {{"No", 0}, {"Yes", 1}};
inline constexpr TObjectChoice kTypes[] = {
    {"DI", 0}, {"AI", 1}, {"CN", 2}, {"DO", 100}, {"AO", 101}};
inline constexpr TObjectChoice kAnalogGroups[] = {{"none", 0}, {"G1", 1}, {"G2", 2}, {"G3", 3}};
inline constexpr TObjectChoice kModules[] = {
    {"Main Mod. Al.", 2}, {"Exp. Mod. 1 Al.", 4}, {"Exp. Mod. 2 Al.", 6}};
inline constexpr TObjectChoice kExecutionCounts[] = {{"-", 0}, {"1", 1}, {"5", 2}, {"Infinity", 3}};

// A row: the number accessors and the copy as given, edited as text, no list, no other captions.
constexpr TObjectField Row(std::string_view Name, std::string_view Caption, uint8_t Applies, K Kind,
                           H Holder = H::Object, double (*Get)(const Objekt&) = nullptr,
                           void (*Set)(Objekt&, double, TScaleRounding) = nullptr,
                           R EditRounding = R::Nearest,
                           void (*Copy)(const Objekt&, Objekt&) = nullptr) {
  TObjectField field{};
  field.Name = Name;
  field.Caption = Caption;
  field.Applies = Applies;
  field.Kind = Kind;
  field.Holder = Holder;
  field.Get = Get;
  field.Set = Set;
  field.EditRounding = EditRounding;
  field.Copy = Copy;
  return field;
}

// A field with no number, copied as Copy says or never.
constexpr TObjectField Plain(std::string_view Name, std::string_view Caption, uint8_t Applies,
                             K Kind, H Holder = H::Object,
                             void (*Copy)(const Objekt&, Objekt&) = nullptr) {
  return Row(Name, Caption, Applies, Kind, Holder, nullptr, nullptr, R::Nearest, Copy);
}

inline bool OnSpaBus(Objekt& Object) {
  return Object.GetProtocol() == prSpaBusDown;
}
inline bool InMinutes(Objekt& Object) {
  return Frm(Object).IsDelayInMinutes();
}
// The upward subtype opens its dialog on a click but in model generation 6.
inline bool ByDialog(Objekt& Object) {
  return Object.GetModelGeneration() != 6;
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
#define QOR_INTEGER(Name, Caption, Applies, Holder, Of, Get, Set)                    \
  Row(Name, Caption, Applies, K::Integer, Holder, QOR_NUMBER(Of, Get, Set), R::Nearest, \
      QOR_COPY(Of, Get, Set))
// Codes of a list, copied as they are.
#define QOR_CHOICE(Name, Caption, Applies, Holder, Of, Get, Set)                    \
  Row(Name, Caption, Applies, K::Choice, Holder, QOR_NUMBER(Of, Get, Set), R::Nearest, \
      QOR_COPY(Of, Get, Set))
// Scaled numbers: shown and stored through the model's scaled accessors, copied in stored units.
#define QOR_SCALED(Name, Caption, Applies, Get, Set, Rounding, GetRaw, SetRaw)     \
  Row(Name, Caption, Applies, K::Scaled, H::Object,                              \
      [](const Objekt& O) { return O.Get(); },                                   \
      [](Objekt& O, double V, TScaleRounding Rd) { O.Set(V, Rd); }, Rounding,    \
      QOR_COPY(QOR_OBJ, GetRaw, SetRaw))
#define QOR_FLOAT(Name, Caption, Get, Set)                                       \
  Row(Name, Caption, otAI | otAO, K::Float, H::Object,                           \
      [](const Objekt& O) -> double { return O.Get(); },                         \
      [](Objekt& O, double V, TScaleRounding) { O.Set(V); }, R::Nearest,         \
      QOR_COPY(QOR_OBJ, Get, Set))                                               \
      .Decimal(0, 0, 6)

// Indexed by TKXObjectFields.
inline constexpr std::array<TObjectField, KXObjectFieldCount> kObjectFields = {{
    Plain("kx_ofEmpty", "", otAll | otStatus, K::None).Editor(E::None),
    Plain("kx_ofDevnr", "Dev. nr.", otAll | otStatus, K::None).Editor(E::None),
    Plain("kx_ofObjnr", "Obj. nr.", otAll | otStatus, K::None)
        .Editor(E::None)
        .CaptionsElsewhere({.Formulas = "No.", .KXP = "Nr"}),
    // AI and CN rows are not logged by default.
    Row("kx_ofType", "Type", otAll, K::Choice, H::Object, QOR_NUMBER(QOR_OBJ, GetType, SetType),
        R::Nearest,
        [](const Objekt& S, Objekt& T) {
          T.SetType(S.GetType());
          if (S.GetType() == Objekt::kTypeAI || S.GetType() == Objekt::kTypeCN) {
            T.SetNoMainLog(1);
            T.SetNoCsvLog(1);
          }
        })
        .List(kTypes, false),
    Row("kx_ofAnalogGroup", "Analog Group", otAI | otAO, K::Choice, H::Object,
        QOR_NUMBER(QOR_OBJ, GetAnalogGroup, SetAnalogGroup))
        .List(kAnalogGroups, true),
    Plain("kx_ofSubTypeUp", "SubType ^", otDI | otAI | otAO | otStatus, K::Choice, H::Object,
          [](const Objekt& S, Objekt& T) {
            T.SetSubTypeDown(S.GetSubTypeDown());
            T.SetSubTypeUp(S.GetSubTypeUp());
          })
        .Editor(E::ComboList)
        .Otherwise(ByDialog, {E::None}),
    Plain("kx_ofSubTypeDown", "SubType v", otAll | otStatus, K::Choice, H::Object,
          [](const Objekt& S, Objekt& T) {
            T.SetProfile(S.GetProfile());
            T.SetSubTypeDown(S.GetSubTypeDown());
          }),
    Plain("kx_ofSubType", "SubType", otAll | otStatus, K::Choice),
    QOR_CHOICE("kx_ofInvert", "Invert", otDI | otDO | otStatus, H::Object, QOR_OBJ, GetInvert,
               SetInvert)
        .List(kNoYes, true),
    QOR_INTEGER("kx_ofFnCode", "Fn. Code", 0, H::Object, QOR_OBJ, GetFnCode, SetFnCode)
        .Spin(0, 255, 3),
    QOR_INTEGER("kx_ofInfonr", "Info nr.", 0, H::Object, QOR_OBJ, GetInfonr, SetInfonr)
        .Spin(0, 255, 3),
    // One byte holds 1 to 256: 0 stands for 256.
    Row("kx_ofIndex", "Index", 0, K::Integer, H::Object,
        [](const Objekt& O) -> double {
          return O.GetIndexField() == 0 ? 256 : O.GetIndexField();
        },
        [](Objekt& O, double V, TScaleRounding) { O.SetIndexField(Whole(V) & 0xFF); },
        R::Nearest, QOR_COPY(QOR_OBJ, GetIndexField, SetIndexField))
        .Spin(1, 256, 3),
    // The fill-down counts addresses on. A device's address length narrows the spin.
    Row("kx_ofObjAddrDown", "Obj. Addr. v", otAll, K::Integer, H::Object,
        QOR_NUMBER(QOR_OBJ, GetObjAddrDown, SetObjAddrDown), R::Nearest,
        [](const Objekt& S, Objekt& T) {
          T.SetObjAddrDown(static_cast<int64_t>(S.GetObjAddrDown()) + 1);
        })
        .Spin(0, kMax24, 8),
    Plain("kx_of61850Dataset", "61850 DS", otAll | otStatus, K::None).Editor(E::None),
    Plain("kx_of61850", "61850 v", otAll | otStatus, K::Text).Editor(E::ComboEdit),
    // Typed in the address view chosen; a number only in the "value" view.
    Row("kx_ofObjAddrUp", "Obj. Addr. ^", otAll | otStatus, K::Address, H::Object,
        [](const Objekt& O) -> double { return O.GetAddressUp(); },
        [](Objekt& O, double V, TScaleRounding) {
          O.SetAddressUp(ClampToField<int32_t>(Whole(V)));
        },
        R::Nearest,
        [](const Objekt& S, Objekt& T) { T.SetAddressUp(S.GetAddressUp() + 1); })
        .Spin(0, kMax24, 8),
    QOR_INTEGER("kx_oqjTolerantph", "Tolerant ph. [ms]", otDI | otCN, H::Filter, QOR_DI,
                GetTolerantPh, SetTolerantPh)
        .Spin(0, 255, 3),
    QOR_INTEGER("kx_oqjIntolerantph", "Intolerant ph. [ms]", otDI | otCN, H::Filter, QOR_DI,
                GetIntolerantPh, SetIntolerantPh)
        .Spin(0, 65535, 5),
    QOR_INTEGER("kx_oqjBaseper", "Base per. [ms]", otDI | otCN, H::Filter, QOR_DI, GetBasePer,
                SetBasePer)
        .Spin(0, 65535, 5),
    QOR_INTEGER("kx_oqjChangecnt", "Change cnt.", otDI | otCN, H::Filter, QOR_DI, GetChangeCnt,
                SetChangeCnt)
        .Spin(0, 255, 3),
    QOR_INTEGER("kx_oqjLockoutMult", "Lock-out mult.", otDI | otCN, H::Filter, QOR_DI,
                GetLockoutMult, SetLockoutMult)
        .Spin(0, 255, 3),
    QOR_INTEGER("kx_oqjImpcnt", "Imp. cnt.", otDI | otCN, H::Filter, QOR_DI, GetImpCnt,
                SetImpCnt)
        .Spin(0, 65535, 5)
        .OnLeaving(),
    // The input or output number of a QJ object is its downward address, never copied.
    Row("kx_oqjDIDOAIAOno", "DI no.", otAll | otStatus, K::Integer, H::Object,
        QOR_NUMBER(QOR_OBJ, GetObjAddrDown, SetObjAddrDown))
        .Editor(E::None),
    // The pulse length is held in 16 bits: the spin offers no more.
    QOR_INTEGER("kx_oqjPulseLen", "Pulse Len [ms]", otDO, H::Filter, QOR_DO, GetPulseLen,
                SetPulseLen)
        .Spin(0, 65535, 5)
        .CaptionsElsewhere({.QJ = "Pulse len. [ms]"}),
    QOR_INTEGER("kx_oqjPulseCount", "Pulse count", otDO, H::Filter, QOR_DO, GetPulseCount,
                SetPulseCount)
        .Spin(0, 255, 3),
    // The ranges' names depend on the type.
    Row("kx_oqjMeasRange", "Meas. Range", otAI | otAO, K::Choice, H::Object,
        QOR_NUMBER(QOR_OBJ, GetSubTypeDown, SetSubTypeDown))
        .Editor(E::ComboList),
    QOR_INTEGER("kx_oqjAvgper", "Avg per. [ms]", otAI, H::Filter, QOR_AI, GetAvgPer, SetAvgPer)
        .Spin(0, 65535, 5)
        .OnLeaving(),
    QOR_INTEGER("kx_oqjZerozone", "Zero Zone", otAI, H::Filter, QOR_AI, GetZeroZone,
                SetZeroZone)
        .Spin(0, 255, 3)
        .OnLeaving(),
    Plain("kx_ofComment", "Comment", otAll | otStatus, K::Text, H::Object,
          [](const Objekt& S, Objekt& T) {
            T.SetComment(IncrementTrailingNumber(S.GetComment()));
          })
        .MaxLength(100),
    QOR_SCALED("kx_ofDB1Fs", "DB, %Fs", otAI | otCN, GetDB1Fs, SetDB1Fs, R::Nearest,
               GetDB1FsRaw, SetDB1FsRaw)
        .Decimal(0, 100, 2)
        .CaptionsElsewhere({.Type0 = "DB1, %Fs", .QJ = "DB1, %Fs"}),
    QOR_SCALED("kx_ofDB2Fs", "DB2, %Fs", otAI, GetDB2Fs, SetDB2Fs, R::Truncate, GetDB2FsRaw,
               SetDB2FsRaw)
        .Decimal(0, 100, 2, 0.5),
    QOR_FLOAT("kx_ofRawMin", "Inp. Min", GetRawMin, SetRawMin)
        .CaptionsElsewhere({.QJ = "Raw Min"}),
    QOR_FLOAT("kx_ofRawMax", "Inp. Max", GetRawMax, SetRawMax)
        .CaptionsElsewhere({.QJ = "Raw Max"}),
    QOR_FLOAT("kx_ofScaleMin", "Outp. Min", GetScaleMin, SetScaleMin)
        .CaptionsElsewhere({.QJ = "Scale Min"}),
    QOR_FLOAT("kx_ofScaleMax", "Outp. Max", GetScaleMax, SetScaleMax)
        .CaptionsElsewhere({.QJ = "Scale Max"}),
    Plain("kx_ofForbPorts", "Forb. Ports ^", otAll | otStatus, K::Text, H::Object,
          [](const Objekt& S, Objekt& T) { T.EditForbPorts().SetText(S.ForbPorts().GetText()); })
        .CaptionsElsewhere({.QJ = "Forb. Ports", .KXP = "Forb. Ports"}),
    // Event numbers on SPA-Bus, which the editor reads and stores as they are; never copied.
    // Both critical values show one decimal.
    Row("kx_ofCritMinFsOnEvNr", "On Ev. Nr.", otAI, K::Scaled, H::Object,
        [](const Objekt& O) { return O.GetCritMinFsOnEvNr(); },
        [](Objekt& O, double V, TScaleRounding Rd) { O.SetCritMinFsOnEvNr(V, Rd); },
        R::Truncate)
        .Decimal(0, 100, 1, 0.5, 3)
        .OnLeaving()
        .Otherwise(OnSpaBus, {E::Spin, 0, 255, 3, 1, 0, true})
        .CaptionsElsewhere({.Type0 = "Crit Min, %Fs; On Ev. Nr.", .Formulas = "Crit Min, %Fs",
                            .QJ = "Crit Min, %Fs"}),
    Row("kx_ofCritMaxFsOffEvNr", "Off Ev. Nr.", otAI, K::Scaled, H::Object,
        [](const Objekt& O) { return O.GetCritMaxFsOffEvNr(); },
        [](Objekt& O, double V, TScaleRounding Rd) { O.SetCritMaxFsOffEvNr(V, Rd); },
        R::Truncate)
        .Decimal(0, 100, 1, 0.5, 3)
        .OnLeaving()
        .Otherwise(OnSpaBus, {E::Spin, 0, 255, 3, 1, 0, true})
        .CaptionsElsewhere({.Type0 = "Crit Max, %Fs; Off Ev. Nr.", .Formulas = "Crit Max, %Fs",
                            .QJ = "Crit Max, %Fs"}),
    Row("kx_ofForbidCalling", "Forbid Calling", otDI | otAI | otDO | otAO, K::Choice, H::Object,
        QOR_NUMBER(QOR_OBJ, GetForbidCalling, SetForbidCalling))
        .List(kNoYes, true),
    // Typed numbers beyond the 16 bits are clamped, not refused.
    Row("kx_ofChNr", "Ch. Nr.", 0, K::Integer, H::Object, QOR_NUMBER(QOR_OBJ, GetChNr, SetChNr))
        .Spin(0, 65535, 5),
    QOR_CHOICE("kx_ofNoFlags", "NoFlags", otAll | otStatus, H::Object, QOR_OBJ, GetNoFlags,
               SetNoFlags)
        .List(kNoYes, true),
    QOR_CHOICE("kx_ofNoCsvLog", "NoCsvLog", otAll | otStatus, H::Object, QOR_OBJ, GetNoCsvLog,
               SetNoCsvLog)
        .List(kNoYes, false),
    QOR_CHOICE("kx_ofNoMainLog", "NoMainLog", otAll | otStatus, H::Object, QOR_OBJ,
               GetNoMainLog, SetNoMainLog)
        .List(kNoYes, false),
    // Module 1 (none chosen yet) is none of the items.
    QOR_CHOICE("kx_offModule", "Module", otDI | otAI, H::Formula, Frm, GetModule, SetModule)
        .List(kModules, true),
    QOR_INTEGER("kx_offLEDno", "LED no.", otDI | otAI, H::Formula, Frm, GetLEDno, SetLEDno)
        .Spin(0, 32, 2)
        .OnLeaving(),
    Plain("kx_offFormula", "Formula", otDI | otAI, K::Text, H::Formula,
          [](const Objekt& S, Objekt& T) { Frm(T).SetFormula(Frm(S).GetFormula()); }),
    // The output address is copied as it is, not counted on.
    QOR_INTEGER("kx_offDOaddr", "DO/AO addr.", otDI | otAI, H::Formula, Frm, GetDOaddr,
                SetDOaddr)
        .Spin(0, kMax24, 8),
    QOR_CHOICE("kx_offExecutionCount", "Execution Count", otDI | otAI, H::Formula, Frm,
               GetExecutionCount, SetExecutionCount)
        .List(kExecutionCounts, false),
    // Minutes, or seconds in tenths; the unit goes with a copy.
    Row("kx_offDelay", "Delay", otDI | otAI, K::Scaled, H::Formula,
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
        })
        .Decimal(0, 25.5, 1, 1, 4)
        .OnLeaving()
        .Otherwise(InMinutes, {E::Spin, 0, 255, 4, 1, 0, true}),
    // Shown as the unsigned 32 bits it is held in.
    Row("kx_offDenyDO", "Forb. DO", otDI | otAI, K::Integer, H::Formula,
        [](const Objekt& O) -> double { return static_cast<uint32_t>(Frm(O).GetDenyDO()); },
        [](Objekt& O, double V, TScaleRounding) { Frm(O).SetDenyDO(Whole(V)); }, R::Nearest,
        QOR_COPY(Frm, GetDenyDO, SetDenyDO))
        .Spin(0, kMax24, 8)
        .OnLeaving(),
    QOR_CHOICE("kx_offBlinkLED", "LED Blinking", otDI | otAI, H::Formula, Frm, GetBlinkLED,
               SetBlinkLED)
        .List(kNoYes, true),
    QOR_CHOICE("kx_offEnableFirstControl", "Enable First Control", otDI | otAI, H::Formula, Frm,
               GetEnableFirstControl, SetEnableFirstControl)
        .List(kNoYes, true),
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

// A field's column caption in a grid; Type0: the configuration is of product type 0.
constexpr std::string_view ObjectFieldCaption(TKXObjectFields Field, TObjectGrid Grid, bool Type0) {
  const TObjectField& field = ObjectField(Field);
  std::string_view own;
  switch (Grid) {
    case TObjectGrid::Formulas:
      own = field.Captions.Formulas;
      break;
    case TObjectGrid::QJ:
      own = field.Captions.QJ;
      break;
    case TObjectGrid::KXP:
      own = field.Captions.KXP;
      break;
    case TObjectGrid::Objects:
      break;
  }
  if (!own.empty()) return own;
  if (Type0 && !field.Captions.Type0.empty()) return field.Captions.Type0;
  return field.Caption;
}

// How the object's field is edited: the row's editor, or its other one where the object asks.
inline const TObjectFieldEdit& ObjectFieldEdit(Objekt& Object, const TObjectField& Field) {
  return Field.OtherEditWhen != nullptr && Field.OtherEditWhen(Object) ? Field.OtherEdit
                                                                       : Field.Edit;
}

// The position of the item that stores Code in the field's list; -1 where none does.
constexpr int ChoiceIndexOf(const TObjectField& Field, int64_t Code) {
  for (std::size_t i = 0; i < Field.Choices.size(); ++i) {
    if (Field.Choices[i].Code == Code) return static_cast<int>(i);
  }
  return -1;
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
