/*
 * Checks how a formula object stores, normalises, copies and resets its fields, and how it finds
 * the object numbers written as "@number" in its text. Two readings of that text run side by side:
 * GetReferencedObjects takes the whole number and can raise, while CollectReferenceNumbers and
 * ReferencesObject stop at nine digits and skip zero. CacheReferencedObjects holds the short
 * reading for the current text, so SetFormula and initDef have to drop it. The last test takes the
 * member list on its own, from adding to clearing.
 */
#include "model/formula_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {
namespace {

// The set overload orders by number and merges equal numbers, so "@012 + @12" comes back as 12
// once.
std::vector<int32_t> Sorted(const ObjektFrm& formula) {
  TSortedIntegers list;
  formula.GetReferencedObjects(list);
  return {list.begin(), list.end()};
}

// The vector overload drops repeated texts, not repeated numbers: "@12 + @3 * @12" gives 12 once,
// but "@012 + @12" gives 12 twice.
std::vector<int32_t> Plain(const ObjektFrm& formula) {
  std::vector<int32_t> list;
  formula.GetReferencedObjects(list);
  return list;
}

std::vector<int32_t> Collected(const ObjektFrm& formula) {
  TSortedIntegers list;
  formula.CollectReferenceNumbers(list);
  return {list.begin(), list.end()};
}

std::unique_ptr<ObjektFrm> WithText(const std::string& text) {
  auto formula = ObjektFrm::Create();
  formula->SetFormula(text);
  return formula;
}

// Every formula field away from its default.
void SetEverything(ObjektFrm& f) {
  f.SetDenyDO(-5);
  f.SetFormula("@3 + @4");
  // SetFormula adds no members from the text, so they are added by hand; the copy test counts
  // exactly these two.
  f.Members().Add()->Init(0, foLoad, fkObject, 3);
  f.Members().Add()->Init(0, foAdd, fkObject, 4);
  f.SetModule(2);
  f.SetLEDno(6);
  f.SetFormulaValid(false);
  f.SetExecutionCount(2);
  f.SetDelay(40);
  f.SetDelayInMinutes(1);
  f.SetBlinkLED(true);
  f.SetEnableFirstControl(1);
  f.SetDOaddr(17);
  f.SetComment("pump alarm");
}

TEST(ObjektFrm, InitDefRestoresEveryFormulaDefault) {
  auto f = ObjektFrm::Create();
  SetEverything(*f);
  // Builds a cache first so that the reset has one to drop; a cache left behind would still report
  // 3 and 4 for an empty text.
  f->CacheReferencedObjects();
  f->initDef(false);
  EXPECT_EQ(f->GetDenyDO(), 0);
  EXPECT_EQ(f->GetFormula(), "");
  EXPECT_EQ(f->GetMemberCount(), 0);
  EXPECT_EQ(f->GetModule(), 0);
  EXPECT_EQ(f->GetLEDno(), 0);
  EXPECT_TRUE(f->GetFormulaValid());
  EXPECT_EQ(f->GetExecutionCount(), 0);
  EXPECT_EQ(f->GetDelay(), 0);
  EXPECT_FALSE(f->IsDelayInMinutes());
  EXPECT_FALSE(f->GetBlinkLED());
  EXPECT_EQ(f->GetEnableFirstControl(), 0);
  EXPECT_FALSE(f->HasReferenceCache());
  // Objekt's own defaults ran too.
  EXPECT_EQ(f->GetDOaddr(), 0u);
  EXPECT_EQ(f->GetComment(), "");
}

TEST(ObjektFrm, CopyTakesTheSettingsAndRenumbersTheMembersButNotTheValidFlag) {
  auto source = ObjektFrm::Create();
  SetEverything(*source);
  // The indexes 2 and 9 differ so that renumbering shows: the first member goes from 2 to 9 and
  // the second from 0 to 9.
  source->Index = 2;
  source->Members().GetItem(0)->ObjIndex = 2;

  auto copy = ObjektFrm::Create();
  copy->Index = 9;
  copy->Members().Add()->Init(9, foSqrt, fkObject, 77);  // replaced, not kept
  copy->CopyObj(*source);
  EXPECT_EQ(copy->GetFormula(), "@3 + @4");
  EXPECT_EQ(copy->GetDenyDO(), -5);
  EXPECT_EQ(copy->GetModule(), 2);
  EXPECT_EQ(copy->GetLEDno(), 6);
  EXPECT_EQ(copy->GetExecutionCount(), 2);
  EXPECT_EQ(copy->GetDelay(), 40);
  EXPECT_TRUE(copy->IsDelayInMinutes());
  EXPECT_TRUE(copy->GetBlinkLED());
  EXPECT_EQ(copy->GetEnableFirstControl(), 1);
  EXPECT_EQ(copy->GetDOaddr(), 17u);
  EXPECT_EQ(copy->GetComment(), "pump alarm");
  // The source holds false here, so true shows that the copy kept its own flag.
  EXPECT_TRUE(copy->GetFormulaValid());
  ASSERT_EQ(copy->GetMemberCount(), 2);
  for (int i = 0; i < 2; ++i) {
    FormulaMember expected = *source->Members().GetItem(i);
    expected.ObjIndex = 9;
    EXPECT_EQ(*copy->Members().GetItem(i), expected);
  }
  // Copies, not shared members.
  EXPECT_NE(copy->Members().GetItem(0), source->Members().GetItem(0));

  // Made by Create from a source: the new object's index is 0.
  auto created = ObjektFrm::Create(source.get());
  EXPECT_EQ(created->Members().GetItem(1)->ObjIndex, 0);

  // A plain object as source leaves the formula fields at their defaults.
  auto plain = Objekt::Create();
  plain->SetComment("plain");
  auto fromPlain = ObjektFrm::Create(plain.get());
  EXPECT_EQ(fromPlain->GetComment(), "plain");
  EXPECT_EQ(fromPlain->GetFormula(), "");
  EXPECT_EQ(fromPlain->GetMemberCount(), 0);

  // Copying onto itself loses nothing.
  source->CopyObj(*source);
  // Source and target share one member list here, so clearing the target before reading the source
  // would leave 0 members.
  EXPECT_EQ(source->GetMemberCount(), 2);
}

TEST(ObjektFrm, SettersStoreTheNormalisedValues) {
  auto f = ObjektFrm::Create();
  // The input is 64 bits wide so that 1000 reaches the setter whole and is limited to 3; cut to 8
  // bits first it would be 232.
  struct Case {
    int64_t in;
    uint8_t stored;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{7, 3}, Case{1000, 3}, Case{-1, 0}}) {
    f->SetExecutionCount(c.in);
    EXPECT_EQ(f->GetExecutionCount(), c.stored) << c.in;
  }
  f->SetDelayInMinutes(1);
  EXPECT_TRUE(f->IsDelayInMinutes());
  // The number 1 sets the flag but 2 clears it, so this is not the usual non-zero test.
  f->SetDelayInMinutes(2);
  EXPECT_FALSE(f->IsDelayInMinutes());
  f->SetDelayInMinutes(true);
  EXPECT_TRUE(f->IsDelayInMinutes());
  f->SetBlinkLED(true);
  EXPECT_TRUE(f->GetBlinkLED());
  // 300 is held at 255 instead of wrapping to 44.
  f->SetDelay(300);
  EXPECT_EQ(f->GetDelay(), 255);
  f->SetDOaddr(123);
  EXPECT_EQ(f->GetObjAddrDown(), 123u);
}

TEST(ObjektFrm, ReferencedObjectsInNumericAndInTextOrder) {
  struct Case {
    std::string formula;
    std::vector<int32_t> sorted;
    std::vector<int32_t> plain;
  };
  // Digits end at the first other character, so "@7a3" gives 7. 1234567890 still fits a signed
  // 32-bit number, whose largest value is 2147483647.
  const Case cases[] = {
      {"@12 + @3 * @12", {3, 12}, {12, 3}},
      {"@10 or @9", {9, 10}, {10, 9}},
      {"5 + 17 * @7a3", {7}, {7}},  // digits count only right after "@"
      {"@@5", {5}, {5}},
      {"@0", {0}, {0}},
      {"@012 + @12", {12}, {12, 12}},  // two texts, one number
      {"@1234567890", {1234567890}, {1234567890}},
      {"12:30 + 4", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    auto f = WithText(c.formula);
    EXPECT_EQ(Sorted(*f), c.sorted) << c.formula;
    EXPECT_EQ(Plain(*f), c.plain) << c.formula;
  }
}

TEST(ObjektFrm, AReferenceBeyond32BitsRaisesAfterTheNumbersBeforeIt) {
  auto f = WithText("@1 + @99999999999");
  // Declared outside the call so that its content outlives the exception: 1 was already appended
  // when 99999999999 failed.
  std::vector<int32_t> plain;
  EXPECT_THROW(f->GetReferencedObjects(plain), EFormulaReferenceError);
  EXPECT_EQ(plain, std::vector<int32_t>{1});
  // The short reading is never out of range.
  EXPECT_EQ(Collected(*f), (std::vector<int32_t>{1, 999999999}));
}

TEST(ObjektFrm, ShortReferencesStopAtNineDigitsAndSkipZero) {
  struct Case {
    std::string formula;
    std::vector<int32_t> references;
  };
  // Nine digits give at most 999999999, which fits 32 bits, so no range error arises. After the
  // cut, scanning goes on to the next "@", which is how "@1234567890 + @4" still yields 4.
  const Case cases[] = {
      {"@1234567890", {123456789}},  // the tenth digit belongs to no reference
      {"@1234567890 + @4", {4, 123456789}},
      {"@000000005", {5}},
      {"@0 + @00", {}},
      {"@12 + @3 * @12", {3, 12}},
      {"@@5", {5}},
      {"@7a3 + 9", {7}},
      {"@", {}},
  };
  for (const Case& c : cases) {
    auto f = WithText(c.formula);
    EXPECT_EQ(Collected(*f), c.references) << c.formula;
    f->CacheReferencedObjects();
    EXPECT_EQ(Collected(*f), c.references) << c.formula;
  }

  auto ten = WithText("@1234567890");
  EXPECT_TRUE(ten->ReferencesObject(123456789));
  EXPECT_FALSE(ten->ReferencesObject(1234567890));
  EXPECT_FALSE(ten->ReferencesObject(0));
  ten->CacheReferencedObjects();
  EXPECT_TRUE(ten->ReferencesObject(123456789));
  EXPECT_FALSE(ten->ReferencesObject(1234567890));
  EXPECT_FALSE(WithText("@0")->ReferencesObject(0));
}

TEST(ObjektFrm, SetFormulaDropsTheCacheSoTheNewTextCounts) {
  auto f = WithText("@3 + @4");
  f->CacheReferencedObjects();
  EXPECT_TRUE(f->HasReferenceCache());
  EXPECT_TRUE(f->ReferencesObject(3));
  f->SetFormula("@5");
  EXPECT_FALSE(f->HasReferenceCache());
  EXPECT_FALSE(f->ReferencesObject(3));
  EXPECT_TRUE(f->ReferencesObject(5));
  f->CacheReferencedObjects();
  EXPECT_TRUE(f->ReferencesObject(5));
  EXPECT_FALSE(f->ReferencesObject(4));
}

TEST(FormulaMembersList, AddsZeroedMembersAndChecksIndexes) {
  TFormulaMembersList list;
  FormulaMember* first = list.Add();
  EXPECT_EQ(*first, FormulaMember{});
  EXPECT_EQ(list.GetItem(0), first);
  EXPECT_THROW(list.GetItem(1), std::out_of_range);
  EXPECT_THROW(list.GetItem(-1), std::out_of_range);

  first->Init(40000, foMul, fkConstant, FormulaMember::FloatBits(2.5f));
  EXPECT_EQ(first->ObjIndex, 32767);  // clamped to the 16-bit field
  EXPECT_EQ(first->Operation, foMul);
  EXPECT_EQ(first->Kind, fkConstant);
  // 2.5 is 1.25 * 2^1, so the IEEE single has exponent 127 + 1 = 128 and fraction 0.25, which
  // gives 0x40200000.
  EXPECT_EQ(first->Value, 0x40200000u);
  EXPECT_FLOAT_EQ(first->GetFloatValue(), 2.5f);
  first->SetIntValue(-3);
  EXPECT_EQ(first->GetIntValue(), -3);

  list.Add();
  // Removes the member that first points to, so first must not be used from here on.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace qor
