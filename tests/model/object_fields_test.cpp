/*
 * Checks the table that describes the fields of an object: how each field is read, stored,
 * rounded, captioned, edited and copied down a grid. The broad tests walk the table by index, so a
 * field added to it is tested without further code, while the others pin chosen fields to exact
 * numbers and texts. Holders supplies an object of the right class for each field, because the
 * accessors may only be called on an object that holds the field.
 */
#include "model/object_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/formula_object.h"
#include "model/objekt.h"

namespace qor {
namespace {

// Kinds whose value is a number in its own right; such a field must have accessors even when it
// offers no list of choices.
bool HasNumber(TObjectFieldKind Kind) {
  return Kind == TObjectFieldKind::Integer || Kind == TObjectFieldKind::Scaled ||
         Kind == TObjectFieldKind::Float || Kind == TObjectFieldKind::Address;
}

// The walks count from 0 to KXObjectFieldCount - 1, so the enumerators have to be contiguous for
// this cast to reach each field.
TKXObjectFields FieldAt(std::size_t Index) {
  return static_cast<TKXObjectFields>(Index);
}

// A plain, a filter and a formula object, so that every field has an object that holds it.
struct Holders {
  std::unique_ptr<Objekt> plain = Objekt::Create();
  std::unique_ptr<ObjektFilters> filter = ObjektFilters::Create();
  std::unique_ptr<ObjektFrm> formula = ObjektFrm::Create();

  // Fields of the common part go to the plain object through the default branch, so a new holder
  // kind would also land there until it gets a case.
  Objekt& For(const TObjectField& Field) {
    switch (Field.Holder) {
      case TObjectFieldHolder::Filter:
        return *filter;
      case TObjectFieldHolder::Formula:
        return *formula;
      default:
        return *plain;
    }
  }
};

TEST(ObjectFields, NumbersAndListCodesAreReadAndStoredExactly) {
  Holders holders;
  for (std::size_t i = 0; i < KXObjectFieldCount; ++i) {
    const TObjectField& field = ObjectField(FieldAt(i));
    SCOPED_TRACE(std::string(field.Name));
    // Numbers and the codes of a fixed list have accessors; only a list may have them besides.
    if (HasNumber(field.Kind) || !field.Choices.empty()) {
      EXPECT_NE(field.Get, nullptr);
      EXPECT_NE(field.Set, nullptr);
    } else if (field.Kind != TObjectFieldKind::Choice) {
      EXPECT_EQ(field.Get, nullptr);
      EXPECT_EQ(field.Set, nullptr);
    }
    // A Choice field may lack accessors without failing the checks above; there is nothing to call
    // on it.
    if (field.Get == nullptr || field.Set == nullptr) continue;
    Objekt& object = holders.For(field);
    // A fatal check, so that Set is not called on an object that lacks the field.
    ASSERT_TRUE(HoldsField(object, field));
    // Whole numbers are exact in halves, tenths and hundredths alike, so even truncation has
    // nothing to cut off.
    std::vector<double> values = {1.0, 3.0, 5.0};
    if (field.Kind == TObjectFieldKind::Choice) {
      // A list without fixed codes is still tried with 0 and 1; a fixed list adds each of its own
      // codes.
      values = {0.0, 1.0};
      for (const TObjectChoice& choice : field.Choices) values.push_back(choice.Code);
    }
    // A value the field can hold comes back as it went in, whatever the rounding.
    for (double value : values) {
      field.Set(object, value, TScaleRounding::Truncate);
      EXPECT_EQ(field.Get(object), value);
      // Storing a value that was just read, with the rounding the editor uses, must not shift it.
      field.Set(object, field.Get(object), field.EditRounding);
      EXPECT_EQ(field.Get(object), value);
    }
  }
}

TEST(ObjectFields, FilterAndFormulaFieldsAreHeldOnlyByTheirObjects) {
  Holders holders;
  for (std::size_t i = 0; i < KXObjectFieldCount; ++i) {
    const TObjectField& field = ObjectField(FieldAt(i));
    SCOPED_TRACE(std::string(field.Name));
    // A filter object must hold every field that is not a formula field, and a formula object
    // every field that is not a filter field.
    EXPECT_TRUE(HoldsField(*holders.filter, field) || field.Holder == TObjectFieldHolder::Formula);
    EXPECT_TRUE(HoldsField(*holders.formula, field) || field.Holder == TObjectFieldHolder::Filter);
    // Checked as an equality: the plain object must hold the common fields and also refuse the
    // other two kinds.
    EXPECT_EQ(HoldsField(*holders.plain, field), field.Holder == TObjectFieldHolder::Object);
  }
}

TEST(ObjectFields, ScaledFieldsRoundByTheRuleAskedFor) {
  // clang-format off
  struct Case { TKXObjectFields field; double value; TScaleRounding rounding; double stored; };
  // DB1 counts hundredths in 16 bits: 0.125 is 12.5 steps and goes to the even 12, and the top is
  // 65535 / 100 = 655.35. DB2 and the Crit fields count halves in 8 bits: 1.75 is 3.5 steps, so
  // Nearest stores 4 (2.0) and Truncate 3 (1.5), and the top is 255 / 2 = 127.5. Negative input
  // and NaN end at 0 there, while the raw and scale limits are floats that keep their sign and
  // stop at the float range.
  const Case cases[] = {
      {kx_ofDB1Fs,            0.125,  TScaleRounding::Nearest,  0.12},   // ties to even
      {kx_ofDB1Fs,            0.129,  TScaleRounding::Truncate, 0.12},
      {kx_ofDB1Fs,            1000,   TScaleRounding::Nearest,  655.35},
      {kx_ofDB1Fs,            -1,     TScaleRounding::Nearest,  0},
      {kx_ofDB2Fs,            1.75,   TScaleRounding::Nearest,  2.0},
      {kx_ofDB2Fs,            1.75,   TScaleRounding::Truncate, 1.5},
      {kx_ofDB2Fs,            1e300,  TScaleRounding::Truncate, 127.5},
      {kx_ofCritMinFsOnEvNr,  1.75,   TScaleRounding::Truncate, 1.5},
      {kx_ofCritMaxFsOffEvNr, -0.4,   TScaleRounding::Truncate, 0},
      {kx_ofCritMaxFsOffEvNr, std::numeric_limits<double>::quiet_NaN(),
                                      TScaleRounding::Nearest,  0},
      {kx_ofRawMin,           -2.5,   TScaleRounding::Nearest,  -2.5},
      {kx_ofScaleMax,         1e300,  TScaleRounding::Nearest,  std::numeric_limits<float>::max()},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ObjectField(c.field).Name) + " " + std::to_string(c.value));
    // A new object for each case, so that a setter that stores nothing cannot pass on the value of
    // the case before.
    auto object = Objekt::Create();
    ObjectField(c.field).Set(*object, c.value, c.rounding);
    EXPECT_DOUBLE_EQ(ObjectField(c.field).Get(*object), c.stored);
  }
  // The editor truncates halves and rounds hundredths.
  EXPECT_EQ(ObjectField(kx_ofDB1Fs).EditRounding, TScaleRounding::Nearest);
  EXPECT_EQ(ObjectField(kx_ofDB2Fs).EditRounding, TScaleRounding::Truncate);
  EXPECT_EQ(ObjectField(kx_ofCritMinFsOnEvNr).EditRounding, TScaleRounding::Truncate);
}

// The grid caps a spin at its digits: a range wider than they allow would accept typed numbers
// the spin cannot show.
void ExpectEditFits(const TObjectFieldEdit& Edit) {
  EXPECT_LE(Edit.Min, Edit.Max);
  if (Edit.Editor == TObjectEditor::Spin) {
    EXPECT_GT(Edit.Digits, 0);
    // Two digits show at most 10^2 - 1 = 99, so Max may not be above 99.
    EXPECT_LE(Edit.Max, std::pow(10.0, Edit.Digits) - 1);
  }
}

TEST(ObjectFields, EditorsFitTheirRangesAndListsTheirCodes) {
  for (std::size_t i = 0; i < KXObjectFieldCount; ++i) {
    const TObjectField& field = ObjectField(FieldAt(i));
    SCOPED_TRACE(std::string(field.Name));
    ExpectEditFits(field.Edit);
    // The second editor description is checked only where a condition exists that can select it.
    if (field.OtherEditWhen != nullptr) ExpectEditFits(field.OtherEdit);
    if (field.Choices.empty()) continue;
    EXPECT_EQ(field.Edit.Editor, TObjectEditor::ComboList);
    for (std::size_t c = 0; c < field.Choices.size(); ++c) {
      // Each code must lead back to its own position. A code listed twice would give one index for
      // two positions and fail here.
      EXPECT_EQ(ChoiceIndexOf(field, field.Choices[c].Code), static_cast<int>(c));
    }
  }
}

TEST(ObjectFields, CaptionsByGridAndProductType) {
  // clang-format off
  struct Case { TKXObjectFields field; TObjectGrid grid; bool type0; std::string_view caption; };
  // A caption depends on the grid and, in the Objects grid, on the product type as well: DB1 is
  // "DB" or "DB1" there but "DB1" in the Formulas and QJ rows. The Crit Min field carries both of
  // its meanings in the Objects caption and a single one in the Formulas and KXP captions.
  const Case cases[] = {
      {kx_ofDB1Fs,           TObjectGrid::Objects,  false, "DB, %Fs"},
      {kx_ofDB1Fs,           TObjectGrid::Objects,  true,  "DB1, %Fs"},
      {kx_ofDB1Fs,           TObjectGrid::Formulas, true,  "DB1, %Fs"},
      {kx_ofDB1Fs,           TObjectGrid::QJ,       false, "DB1, %Fs"},
      {kx_ofCritMinFsOnEvNr, TObjectGrid::Objects,  true,  "Crit Min, %Fs; On Ev. Nr."},
      {kx_ofCritMinFsOnEvNr, TObjectGrid::Formulas, true,  "Crit Min, %Fs"},
      {kx_ofCritMinFsOnEvNr, TObjectGrid::KXP,      false, "On Ev. Nr."},
      {kx_ofObjnr,           TObjectGrid::Formulas, false, "No."},
      {kx_ofObjnr,           TObjectGrid::KXP,      true,  "Nr"},
      {kx_ofObjnr,           TObjectGrid::QJ,       true,  "Obj. nr."},
      {kx_ofForbPorts,       TObjectGrid::Objects,  true,  "Forb. Ports ^"},
      {kx_ofForbPorts,       TObjectGrid::KXP,      false, "Forb. Ports"},
      {kx_oqjPulseLen,       TObjectGrid::QJ,       true,  "Pulse len. [ms]"},
      {kx_oqjPulseLen,       TObjectGrid::KXP,      true,  "Pulse Len [ms]"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(ObjectFieldCaption(c.field, c.grid, c.type0), c.caption)
        << ObjectField(c.field).Name << " " << static_cast<int>(c.grid) << " " << c.type0;
  }
}

TEST(ObjectFields, DelayIsMinutesOrTenthsOfASecond) {
  auto formula = ObjektFrm::Create();
  const TObjectField& delay = ObjectField(kx_offDelay);
  // A new formula counts its delay in tenths of a second: 2.45 is 24.5 tenths, which goes to the
  // even 24 and reads back as 2.4.
  delay.Set(*formula, 2.45, TScaleRounding::Nearest);
  EXPECT_EQ(formula->GetDelay(), 24);
  EXPECT_DOUBLE_EQ(delay.Get(*formula), 2.4);
  // 30 seconds would be 300 tenths, so the stored number stops at 255.
  delay.Set(*formula, 30, TScaleRounding::Nearest);
  EXPECT_EQ(formula->GetDelay(), 255);
  // Once the delay is in minutes the number is stored unscaled, and the same 30 now fits.
  formula->SetDelayInMinutes(1);
  delay.Set(*formula, 30, TScaleRounding::Nearest);
  EXPECT_EQ(formula->GetDelay(), 30);
  EXPECT_EQ(delay.Get(*formula), 30);
}

TEST(ObjectFields, IndexShowsTheZeroByteAs256) {
  auto object = Objekt::Create();
  // The index is kept in one byte, where 256 does not fit: it is stored as 0 and turned back into
  // 256 on reading.
  ObjectField(kx_ofIndex).Set(*object, 256, TScaleRounding::Nearest);
  EXPECT_EQ(object->GetIndexField(), 0);
  EXPECT_EQ(ObjectField(kx_ofIndex).Get(*object), 256);
}

// Filling down is not a plain copy: addresses and the number at the end of a comment go up by one
// per step, while other values are taken over as they are.
TEST(ObjectFields, FillDownCopiesWhatEachFieldCopies) {
  auto source = Objekt::Create();
  auto target = Objekt::Create();
  source->SetType(Objekt::kTypeAI);
  source->SetAddressUp(1000);
  source->SetObjAddrDown(7);
  source->SetComment("Pump 9");
  source->SetDB2FsRaw(5);
  source->SetAnalogGroup(2);
  source->SetChNr(4);
  for (TKXObjectFields field :
       {kx_ofType, kx_ofObjAddrUp, kx_ofObjAddrDown, kx_ofComment, kx_ofDB2Fs}) {
    EXPECT_TRUE(CopyObjectField(*source, *target, field)) << ObjectField(field).Name;
  }
  EXPECT_EQ(target->GetType(), Objekt::kTypeAI);
  // Copying the type leaves both no-log marks set on the target, although neither mark is among
  // the copied fields.
  EXPECT_EQ(target->GetNoMainLog(), 1);
  EXPECT_EQ(target->GetNoCsvLog(), 1);
  // 1000 becomes 1001 and 7 becomes 8. "Pump 9" becomes "Pump 10", so the number is counted up as
  // a number and may gain a digit.
  EXPECT_EQ(target->GetAddressUp(), 1001);
  EXPECT_EQ(target->GetObjAddrDown(), 8u);
  EXPECT_EQ(target->GetComment(), "Pump 10");
  EXPECT_EQ(target->GetDB2FsRaw(), 5);
  // Some fields are never copied, and a filter or formula field only between their objects.
  for (TKXObjectFields field : {kx_ofAnalogGroup, kx_ofChNr, kx_ofCritMinFsOnEvNr, kx_oqjDIDOAIAOno,
                                kx_oqjPulseLen, kx_offDelay}) {
    EXPECT_FALSE(CopyObjectField(*source, *target, field)) << ObjectField(field).Name;
  }
  // The source holds 2 and 4 here; a refused copy must leave the target at its defaults.
  EXPECT_EQ(target->GetAnalogGroup(), 0);
  EXPECT_EQ(target->GetChNr(), 0);

  auto from = ObjektFilters::Create();
  auto to = ObjektFilters::Create();
  from->DOFilter().SetPulseLen(250);
  EXPECT_TRUE(CopyObjectField(*from, *to, kx_oqjPulseLen));
  // The pulse length is taken over without counting up.
  EXPECT_EQ(to->DOFilter().GetPulseLen(), 250);
  EXPECT_FALSE(CopyObjectField(*from, *target, kx_oqjPulseLen));
}

}  // namespace
}  // namespace qor
