/*
 * Checks that SortObjectsByField arranges a list by one chosen field and that objects with equal
 * values keep their earlier relative position in both directions. The tests build a document, fill
 * a list, remember the object pointers before the sort and pass them to Order afterwards, which
 * turns the new sequence into old position numbers. The first test runs small value tables through
 * several kinds of field, the second a long list with many ties.
 */
#include "model/object_sort.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document_fixtures.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::MakeDoc;

// The order of the objects after a sort, as their positions before it (1-based, status object
// not counted).
std::vector<int> Order(TKXObjektList& List, const std::vector<Objekt*>& Before, int First) {
  // Objects are recognised by pointer, so those with equal field values stay distinguishable. One
  // that is not in Before adds nothing, which shortens the result and makes the caller's
  // comparison fail.
  std::vector<int> order;
  for (int i = First; i < List.Count(); ++i) {
    Objekt* o = List.GetItem(i);
    // Moving the pointers is not enough: the sort must also bring Index into line with the new
    // list position.
    EXPECT_EQ(o->Index, i);
    for (std::size_t k = 0; k < Before.size(); ++k) {
      if (Before[k] == o) order.push_back(static_cast<int>(k) + 1);
    }
  }
  return order;
}

TEST(ObjectSort, FieldsCompareAsNumbersThousandthsOrBytesAndTiesKeepTheirPosition) {
  using TSet = std::function<void(Objekt&, std::size_t)>;
  struct Case {
    const char* Name;
    TKXObjectFields Field;
    bool Formula;
    TSet Set;  // gives object k (0..3) its value
    std::vector<int> Ascending;
    // Written out because it is not Ascending reversed: the values 30, 10, 20, 10 give 2, 4, 3, 1
    // upwards but 1, 3, 2, 4 downwards, with 2 still ahead of 4.
    std::vector<int> Descending;
  };
  const std::vector<Case> cases = {
      {"number",
       kx_ofObjAddrUp,
       false,
       [](Objekt& o, std::size_t k) {
         o.SetAddressUp(std::vector<int>{30, 10, 20, 10}[k]);
       },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      // The time-tag bits above the sub-type do not count.
      {"sub-type",
       kx_ofSubTypeUp,
       false,
       [](Objekt& o, std::size_t k) {
         // 0x22 and 0x42 both count as 2, so objects 1 and 3 tie between 0x01 and 0x03.
         o.SetSubTypeUp(std::vector<int>{0x22, 0x01, 0x42, 0x03}[k]);
       },
       {2, 1, 3, 4},
       {4, 1, 3, 2}},
      {"real equal below a thousandth",
       kx_ofRawMin,
       false,
       [](Objekt& o, std::size_t k) {
         o.SetRawMin(std::vector<double>{1.0002, 1.0001, 0.5, -1.0}[k]);
       },
       {4, 3, 1, 2},
       {1, 2, 3, 4}},
      // 1.0000 ~ 1.0009 and 1.0009 ~ 1.0018, yet 1.0000 < 1.0018: each side is cut on its own.
      {"real floors",
       kx_ofScaleMax,
       false,
       [](Objekt& o, std::size_t k) {
         o.SetScaleMax(std::vector<double>{1.0018, 1.0009, 1.0, 2.0}[k]);
       },
       {2, 3, 1, 4},
       {4, 1, 2, 3}},
      // Bytes compare unsigned: 0xE9 after every ASCII letter.
      {"text",
       kx_ofComment,
       false,
       [](Objekt& o, std::size_t k) {
         o.SetComment(std::vector<std::string>{"b", "\xE9", "B", "b"}[k]);
       },
       {3, 1, 4, 2},
       {2, 1, 4, 3}},
      {"delay by unit, then value",
       kx_offDelay,
       true,
       [](Objekt& o, std::size_t k) {
         auto& f = dynamic_cast<ObjektFrm&>(o);
         // The unit flag outranks the number: 5 and 200 without the flag both come before 1 with
         // it.
         f.SetDelayInMinutes(k == 0 || k == 3 ? 1 : 0);
         f.SetDelay(std::vector<int>{1, 200, 5, 1}[k]);
       },
       {3, 2, 1, 4},
       {1, 4, 2, 3}},
      {"formula text",
       kx_offFormula,
       true,
       [](Objekt& o, std::size_t k) {
         // Compared as text, "@10" falls between "@1" and "@2"; a numeric comparison would put it
         // last.
         const std::vector<std::string> texts = {"@2", "@10", "@1", "@2"};
         dynamic_cast<ObjektFrm&>(o).SetFormula(texts[k]);
       },
       {3, 2, 1, 4},
       {1, 4, 2, 3}},
      {"other fields are equal",
       kx_oqjTolerantph,
       false,
       [](Objekt& o, std::size_t k) { o.SetAddressUp(10 - static_cast<int32_t>(k)); },
       {1, 2, 3, 4},
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    for (bool descending : {false, true}) {
      // A fresh document for each direction, so that ties are measured from the insertion order
      // and not from the result of the previous sort.
      auto doc = MakeDoc("KXF");
      AddPort(*doc, 3, "P1");
      Device* d = AddDevice(*doc, 0, "D1");
      TKXObjektList* list = &d->Objects();
      int first = 1;
      if (c.Formula) {
        // Formula objects sit in a list without a status object, so their positions start at 0
        // instead of 1.
        doc->InsertFormulaObjectsSilent(nullptr, -1, 4);
        list = &doc->FormulaDevice().Objects();
        first = 0;
      } else {
        d->InsertObjects(nullptr, -1, 4);
      }
      ASSERT_EQ(list->Count(), first + 4) << c.Name;
      Objekt* status = list->GetItem(0);
      std::vector<Objekt*> before;
      for (std::size_t k = 0; k < 4; ++k) {
        before.push_back(list->GetItem(first + static_cast<int>(k)));
        c.Set(*before.back(), k);
      }
      // A status object that would sort into the middle either way stays first.
      if (!c.Formula) c.Set(*status, 1);
      // The last argument tells the sort to leave item 0 where it is, which suits only lists that
      // begin with a status object.
      SortObjectsByField(*list, c.Field, descending, !c.Formula);
      if (!c.Formula) {
        EXPECT_EQ(list->GetItem(0), status) << c.Name;
      }
      EXPECT_EQ(Order(*list, before, first), descending ? c.Descending : c.Ascending)
          << c.Name << (descending ? " descending" : " ascending");
    }
  }
}

// Long enough that an unstable sort reorders equal objects.
TEST(ObjectSort, EqualCommentsKeepAscendingPositionInBothDirections) {
  constexpr int n = 200;
  for (bool descending : {true, false}) {
    auto doc = MakeDoc("KXF");
    AddPort(*doc, 3, "P1");
    Device* d = AddDevice(*doc, 0, "D1");
    d->InsertObjects(nullptr, -1, n);
    Objekt* status = d->GetObject(0);
    status->SetComment("c");
    std::vector<Objekt*> before;
    for (int k = 0; k < n; ++k) {
      before.push_back(d->GetObject(k + 1));
      // The letters run a, c, e, b, d and then repeat, giving 40 objects for each; the status
      // object's "c" lies in the middle of that range.
      before.back()->SetComment(std::string(1, static_cast<char>('a' + (k * 7) % 5)));
    }
    SortObjectsByField(d->Objects(), kx_ofComment, descending, true);
    EXPECT_EQ(d->GetObject(0), status);
    const std::vector<int> order = Order(d->Objects(), before, 1);
    ASSERT_EQ(order.size(), static_cast<size_t>(n));
    // Comparing neighbours is enough, since equal comments stand next to each other once the list
    // is sorted.
    for (std::size_t i = 1; i < order.size(); ++i) {
      const std::string& a = before[static_cast<size_t>(order[i - 1] - 1)]->GetComment();
      const std::string& b = before[static_cast<size_t>(order[i] - 1)]->GetComment();
      EXPECT_TRUE(descending ? a >= b : a <= b) << i;
      if (a == b) {
        EXPECT_LT(order[i - 1], order[i]) << (descending ? "descending " : "") << i;
      }
    }
  }
}

}  // namespace
}  // namespace qor
