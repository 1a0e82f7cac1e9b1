/*
 * Keeps a formula object's text, settings and compiled members, and finds the numbers written
 * after "@" in the text. ReferenceTexts gathers digit runs of any length for ReferenceNumber to
 * convert, while ForEachShortReference stops at nine digits and skips zero. The second scan fills
 * the reference cache and also answers ReferencesObject when there is no cache, so both ways
 * agree. The text changes through SetFormula, which drops the cache so that it cannot go stale.
 */
#include "model/formula_object.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <set>
#include <string>

namespace qor {

namespace {

bool IsFormulaDigit(char C) {
  return C >= '0' && C <= '9';
}

// Calls Found with each reference of at most nine digits after an "@" that is above 0, until
// Found answers true; a tenth digit ends a number and the digits after it belong to none.
template <typename F>
bool ForEachShortReference(std::string_view Text, F Found) {
  // Nine digits give at most 999999999, which fits int32_t, so building the number cannot
  // overflow.
  constexpr size_t kMaxDigits = 9;
  bool collecting = false;
  int32_t number = 0;
  size_t digits = 0;
  auto finish = [&]() {
    // A bare "@" and "@0" end here without a call to Found.
    bool stop = collecting && digits > 0 && number > 0 && Found(number);
    collecting = false;
    return stop;
  };
  for (char c : Text) {
    if (collecting && IsFormulaDigit(c) && digits < kMaxDigits) {
      number = number * 10 + (c - '0');
      ++digits;
      continue;
    }
    // Comes before the "@" test so that in "@1@2" the 1 is reported before number is reset.
    if (finish()) return true;
    if (c == '@') {
      collecting = true;
      number = 0;
      digits = 0;
    }
  }
  return finish();
}

int32_t ReferenceNumber(const std::string& Text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // ReferenceTexts yields digits only, so this fails on overflow: "2147483647" passes and
  // "2147483648" raises.
  if (ec != std::errc() || end != Text.data() + Text.size()) {
    throw EFormulaReferenceError("'" + Text + "' is not a valid integer value");
  }
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FormulaMember

void FormulaMember::Init(int64_t Index, uint8_t Op, uint8_t OperandKind, uint32_t OperandValue) {
  ObjIndex = ClampToField<int16_t>(Index);
  Operation = Op;
  Kind = OperandKind;
  Value = OperandValue;
}

float FormulaMember::GetFloatValue() const {
  return std::bit_cast<float>(Value);
}

void FormulaMember::SetFloatValue(float Number) {
  Value = FloatBits(Number);
}

uint32_t FormulaMember::FloatBits(float Number) {
  return std::bit_cast<uint32_t>(Number);
}

// ---------------------------------------------------------------------------------------------
// TFormulaMembersList

FormulaMember* TFormulaMembersList::Add() {
  FItems.push_back(std::make_unique<FormulaMember>());
  return FItems.back().get();
}

FormulaMember* TFormulaMembersList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("formula member index out of range");
  return FItems[static_cast<size_t>(Index)].get();
}

void TFormulaMembersList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("formula member index out of range");
  // Later members move down one place; fkResult operands, which hold a member index, are not
  // renumbered.
  FItems.erase(FItems.begin() + Index);
}

// ---------------------------------------------------------------------------------------------
// ObjektFrm

std::unique_ptr<ObjektFrm> ObjektFrm::Create(const Objekt* Source, bool Counted) {
  std::unique_ptr<ObjektFrm> object(new ObjektFrm());
  object->Init(Source, Counted);
  return object;
}

void ObjektFrm::initDef(bool Counted) {
  Objekt::initDef(Counted);
  // Assigns only the settings base; the valid flag, text and members lie outside it and are reset
  // separately.
  static_cast<TObjektFrmData&>(*this) = TObjektFrmData{};
  FFormulaValid = 1;
  SetFormula("");
  FMembers.Clear();
}

void ObjektFrm::CopyObj(const Objekt& Source) {
  Objekt::CopyObj(Source);
  const auto* source = dynamic_cast<const ObjektFrm*>(&Source);
  // A source that is no formula object leaves the formula fields as they are. In a self-copy, the
  // Clear below would empty the list about to be read.
  if (source == nullptr || source == this) return;
  static_cast<TObjektFrmData&>(*this) = *source;
  SetFormula(source->FFormula);
  FMembers.Clear();
  for (int i = 0; i < source->FMembers.Count(); ++i) {
    const FormulaMember* from = source->FMembers.GetItem(i);
    FMembers.Add()->Init(Index, from->Operation, from->Kind, from->Value);
  }
}

void ObjektFrm::SetFormula(std::string_view Text) {
  FFormula = Text;
  FReferenceCache.reset();
}

void ObjektFrm::SetDelaySeconds(double Seconds) {
  // 2.5 seconds become 25, and 255 (25.5 seconds) is the most that fits. The minutes flag is not
  // changed.
  SetDelay(ScaledUnits(Seconds, 10, UINT8_MAX, TScaleRounding::Nearest));
}

void ObjektFrm::SetExecutionCount(int64_t Value) {
  // Clamping before the narrowing keeps 256 from wrapping to 0: it becomes 255, then 3.
  FExecutionCount = std::min<uint8_t>(ClampToField<uint8_t>(Value), 3);
}

std::vector<std::string> ObjektFrm::ReferenceTexts() const {
  std::set<std::string> texts;
  std::string digits;
  char previous = '\0';
  for (char c : FFormula) {
    if (IsFormulaDigit(c)) {
      // Digits leave previous unchanged, so in "5+@12" both the 1 and the 2 still follow "@",
      // while the 5 is skipped.
      if (previous == '@') digits += c;
      continue;
    }
    if (!digits.empty()) texts.insert(std::move(digits));
    digits.clear();
    previous = c;
  }
  if (!digits.empty()) texts.insert(std::move(digits));
  return {texts.begin(), texts.end()};
}

void ObjektFrm::GetReferencedObjects(TSortedIntegers& List) const {
  for (const std::string& text : ReferenceTexts()) List.Add(ReferenceNumber(text));
}

void ObjektFrm::GetReferencedObjects(std::vector<int32_t>& List) const {
  // Texts are unique but numbers need not be: "@7+@07" appends 7 twice.
  for (const std::string& text : ReferenceTexts()) List.push_back(ReferenceNumber(text));
}

void ObjektFrm::CollectReferenceNumbers(TSortedIntegers& List) const {
  // Answering false keeps the scan going to the end of the text.
  ForEachShortReference(FFormula, [&List](int32_t number) {
    List.Add(number);
    return false;
  });
}

void ObjektFrm::CacheReferencedObjects() {
  if (FReferenceCache == nullptr) FReferenceCache = std::make_unique<TSortedIntegers>();
  FReferenceCache->Clear();
  CollectReferenceNumbers(*FReferenceCache);
}

bool ObjektFrm::ReferencesObject(int32_t Number) const {
  if (FReferenceCache != nullptr) return FReferenceCache->Contains(Number);
  return ForEachShortReference(FFormula, [Number](int32_t number) { return number == Number; });
}

}  // namespace qor
