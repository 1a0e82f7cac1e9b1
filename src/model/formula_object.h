#pragma once

// Formula objects: data objects whose value the gateway computes from other objects. The
// formula is kept as text, in which "@" and a number refer to the object with that upward
// address, and as the compiled list of members that the device image carries.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/containers.h"
#include "model/objekt.h"

namespace qor {

// A reference number in a formula text that does not fit a signed 32-bit integer.
class EFormulaReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Operation codes of a compiled member.
enum TFormulaOperation : uint8_t {
  foLoad = 0,
  foAdd = 10,
  foSub = 11,
  foMul = 12,
  foDiv = 13,
  foPow = 14,
  foAnd = 15,
  foOr = 16,
  foXor = 17,
  foLess = 18,
  foGreater = 19,
  foDbl = 20,
  foNot = 100,
  foSqr = 101,
  foSqrt = 102,
  foSin = 103,
  foCos = 104,
  foTan = 105,
  foArcSin = 106,
  foArcCos = 107,
  foArcTan = 108,
};

// What the operand value of a member holds.
enum TFormulaOperandKind : uint8_t {
  fkObject = 0,    // an upward address
  fkConstant = 1,  // the bits of a 32-bit float
  fkResult = 2,    // the index of an earlier member
  fkTime = 3,      // the current time of day; value 0
};

// One step of a compiled formula: the operation applied to the result of the member before it
// and to this member's operand. The fields keep the widths the device image writes.
class FormulaMember {
 public:
  // Index clamps to the signed 16-bit field.
  void Init(int64_t Index, uint8_t Op, uint8_t OperandKind, uint32_t OperandValue);

  int32_t GetIntValue() const { return static_cast<int32_t>(Value); }
  void SetIntValue(int32_t Number) { Value = static_cast<uint32_t>(Number); }
  float GetFloatValue() const;
  void SetFloatValue(float Number);
  static uint32_t FloatBits(float Number);

  bool operator==(const FormulaMember&) const = default;

  int16_t ObjIndex = 0;  // the index of the formula object in the formula list
  uint8_t Operation = foLoad;
  uint8_t Kind = fkObject;
  uint32_t Value = 0;  // integer or float bits, by Kind
};

// The compiled formula; owns its members.
class TFormulaMembersList {
 public:
  TFormulaMembersList() = default;
  TFormulaMembersList(const TFormulaMembersList&) = delete;
  TFormulaMembersList& operator=(const TFormulaMembersList&) = delete;

  // A new zeroed member at the end.
  FormulaMember* Add();
  // Raises std::out_of_range outside 0..Count()-1.
  FormulaMember* GetItem(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int Index);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<FormulaMember>> FItems;
};

// The plain settings of a formula object, behind its accessors: what initDef sets to the
// defaults below and CopyObj takes over from another formula object as a whole.
struct TObjektFrmData {
  int32_t FDenyDO = 0;
  uint8_t FModule = 0;
  uint8_t FLEDno = 0;
  uint8_t FExecutionCount = 0;
  uint8_t FDelay = 0;
  uint8_t FDelayInMinutes = 0;
  uint8_t FBlinkLED = 0;
  uint8_t FEnableFirstControl = 0;
};

class ObjektFrm : public Objekt, private TObjektFrmData {
 public:
  // No reference cache until one is asked for.
  static std::unique_ptr<ObjektFrm> Create(const Objekt* Source = nullptr, bool Counted = false);

  // Objekt's defaults, then the formula defaults; the text is cleared and the members removed.
  void initDef(bool Counted) override;
  // Objekt's fields; from a formula object also its settings, text and members (the copies
  // take this object's index). The formula-valid flag is not copied.
  void CopyObj(const Objekt& Source) override;

  const std::string& GetFormula() const { return FFormula; }
  // Drops the reference cache.
  void SetFormula(std::string_view Text);

  TFormulaMembersList& Members() { return FMembers; }
  const TFormulaMembersList& Members() const { return FMembers; }
  int GetMemberCount() const { return FMembers.Count(); }

  // The DO/AO address of a formula is the object's downward address.
  uint32_t GetDOaddr() const { return GetObjAddrDown(); }
  void SetDOaddr(int64_t Value) { SetObjAddrDown(Value); }

  int32_t GetDenyDO() const { return FDenyDO; }
  void SetDenyDO(int64_t Value) { FDenyDO = ClampToField<int32_t>(Value); }
  uint8_t GetModule() const { return FModule; }
  void SetModule(int64_t Value) { FModule = ClampToField<uint8_t>(Value); }
  uint8_t GetLEDno() const { return FLEDno; }
  void SetLEDno(int64_t Value) { FLEDno = ClampToField<uint8_t>(Value); }
  // Whether the last compilation succeeded.
  bool GetFormulaValid() const { return FFormulaValid != 0; }
  void SetFormulaValid(bool Valid) { FFormulaValid = Valid ? 1 : 0; }
  // 0..3: an index into ExecutionCountNames.
  uint8_t GetExecutionCount() const { return FExecutionCount; }
  // Values above 3 are stored as 3, negative ones as 0.
  void SetExecutionCount(int64_t Value);
  // Tenths of a second, or minutes when IsDelayInMinutes.
  uint8_t GetDelay() const { return FDelay; }
  void SetDelay(int64_t Value) { FDelay = ClampToField<uint8_t>(Value); }
  bool IsDelayInMinutes() const { return FDelayInMinutes == 1; }
  // The delay in its unit: minutes, or seconds from the stored tenths.
  double GetScaledDelay() const { return IsDelayInMinutes() ? FDelay : FDelay / 10.0; }
  // Seconds, stored as the nearest tenths (ties to even) and clamped.
  void SetDelaySeconds(double Seconds);
  // Minutes only for the value 1; any other value selects tenths of a second.
  void SetDelayInMinutes(int64_t Value) { FDelayInMinutes = Value == 1 ? 1 : 0; }
  bool GetBlinkLED() const { return FBlinkLED != 0; }
  void SetBlinkLED(bool Blink) { FBlinkLED = Blink ? 1 : 0; }
  uint8_t GetEnableFirstControl() const { return FEnableFirstControl; }
  void SetEnableFirstControl(int64_t Value) { FEnableFirstControl = ClampToField<uint8_t>(Value); }

  // The numbers written after "@", each once, in numeric order. Digits count only when the
  // last non-digit before them is "@"; there is no length limit. Raises
  // EFormulaReferenceError for a number beyond 32 bits (the numbers before it are added).
  void GetReferencedObjects(TSortedIntegers& List) const;
  // The same numbers appended in the order of their texts ("10" before "9").
  void GetReferencedObjects(std::vector<int32_t>& List) const;

  // The references above 0, read with at most nine digits after each "@".
  void CollectReferenceNumbers(TSortedIntegers& List) const;
  // Builds the reference cache from the current text.
  void CacheReferencedObjects();
  bool HasReferenceCache() const { return FReferenceCache != nullptr; }
  // Whether the formula refers to Number; answered from the cache when there is one.
  bool ReferencesObject(int32_t Number) const;

 protected:
  ObjektFrm() = default;

 private:
  // The reference number texts, sorted as texts and each once.
  std::vector<std::string> ReferenceTexts() const;

  // Apart from the plain settings: the text (its setter drops the cache), the members, and the
  // result of the last compilation, which a copy does not take over.
  std::unique_ptr<TSortedIntegers> FReferenceCache;
  std::string FFormula;
  TFormulaMembersList FMembers;
  uint8_t FFormulaValid = 1;
};

}  // namespace qor
