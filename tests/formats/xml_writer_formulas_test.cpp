/*
 * Checks the XML that the writer produces for formula objects: the expression tree, its input and
 * intermediate buffers, the filter chain of the result and the branch that drives an output. The
 * fixture prepares four field objects and eight formulas; a test sets up some formulas, calls
 * Build and then queries the returned Objects element by path. Build has to come after the
 * settings, since it writes the tree from the document as it stands at that moment.
 */
#include <gtest/gtest.h>

#include "../model/document_fixtures.h"
#include "formats/xml_writer.h"
#include "foundation/constants.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "xml_test_helpers.h"

namespace qor {
namespace {

using test::At;
using test::Chain;
using test::ElementNames;
using test::Elements;
using test::MakeDoc;
using test::TXmlWriterFixture;

using Names = std::vector<std::string>;

// A configuration with objects at upward addresses 1..4 (DI, AI, AI, CN) on a master port and
// eight formula objects; Formula(i) is the one at index i.
class XmlFormulaWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Doc = MakeDoc("KXF");
    test::AddPort(*Doc, prIec60870Down, "Field");
    Device* dev = test::AddDevice(*Doc, 0, "Bay");
    Doc->InsertDeviceObjectsSilent(*dev, nullptr, -1, 4);
    const uint8_t types[] = {Objekt::kTypeDI, Objekt::kTypeAI, Objekt::kTypeAI, Objekt::kTypeCN};
    for (int i = 1; i <= 4; ++i) {
      dev->GetObject(i)->SetType(types[i - 1]);
      // The upward address equals the object index, so @2 in a formula means object 2 and leads to
      // ids with AI_0_2.
      dev->GetObject(i)->SetAddressUp(i);
    }
    Doc->InsertFormulaObjectsSilent(nullptr, -1, 8);
  }
  ObjektFrm& Formula(int Index) { return *Doc->GetFormulaObject(Index); }
  TXmlNode Build() {
    // Each call replaces the previous fixture and its XML document, so nodes from an earlier Build
    // must not be used after it.
    Fixture = std::make_unique<TXmlWriterFixture>(*Doc);
    Fixture->Writer.WriteBody();
    return At(Fixture->Gateway, "Objects");
  }

  // Declared before Fixture and so destroyed after it, because the writer is constructed on this
  // document.
  std::unique_ptr<TKXSetupData> Doc;
  std::unique_ptr<TXmlWriterFixture> Fixture;
};

TEST_F(XmlFormulaWriterTest, ExpressionTreeWithIntermediateBuffers) {
  ObjektFrm& f = Formula(7);
  f.SetType(Objekt::kTypeAI);
  f.SetAddressUp(100);
  f.SetFormula("@1+@2*@3");
  Formula(6).SetAddressUp(0);  // no address of any kind: no element
  TXmlNode formula = At(Build(), "Formula[@id=AI_f7]");
  ASSERT_FALSE(formula.IsNull());
  EXPECT_TRUE(At(Fixture->Gateway, "Objects/Formula[@id=AI_f6]").IsNull());

  // Input buffers in reference order, 20 deep for a DI.
  EXPECT_EQ(At(formula, "Buffer[0]").Attribute("id"), "DI_f7_0_1_buf");
  EXPECT_EQ(At(formula, "Buffer[0]/Depth").Text(), "20");
  EXPECT_EQ(At(formula, "Buffer[1]").Attribute("id"), "AI_f7_0_2_buf");
  EXPECT_EQ(At(formula, "Buffer[1]/Depth").Text(), "10");

  std::vector<TXmlNode> expressions = Elements(formula, "Expression");
  // Multiplication binds tighter, so @1+@2*@3 becomes an add and a mul. The outer operation comes
  // first and takes the result of the inner one through the buffer AI_f7_t1_buf.
  ASSERT_EQ(expressions.size(), 2u);
  TXmlNode add = expressions[0];
  EXPECT_EQ(At(add, "Operation").Text(), "add");
  // Both summands are called "a", while mul and sub name their operands "a" and "b".
  EXPECT_EQ(ElementNames(add), (Names{"Operation", "a", "a", "Filter"}));
  EXPECT_EQ(At(add, "a[0]").Attribute("value"), "DI_0_1_value");
  EXPECT_EQ(At(add, "a[0]").Attribute("buffer"), "DI_f7_0_1_buf");
  EXPECT_EQ(At(add, "a[1]").Attribute("buffer"), "AI_f7_t1_buf");
  // An intermediate result exists only as a buffer; there is no object value to point to.
  EXPECT_FALSE(At(add, "a[1]").HasAttribute("value"));
  EXPECT_EQ(At(add, "Filter").Attribute("class"), "Ref");
  EXPECT_EQ(At(add, "Filter").Attribute("ref"), "AI_f7_filter");
  TXmlNode mul = expressions[1];
  EXPECT_EQ(At(mul, "Operation").Text(), "mul");
  EXPECT_EQ(At(mul, "a").Attribute("value"), "AI_0_2_value");
  EXPECT_EQ(At(mul, "b").Attribute("value"), "AI_0_3_value");
  EXPECT_EQ(At(mul, "Filter[@class=AddToBuffer]/Target").Attribute("ref"), "AI_f7_t1_buf");
  EXPECT_FALSE(At(formula, "Buffer[@id=AI_f7_t1_buf]").IsNull());

  // The formula's own chain ends the element, its head named for the "Ref".
  Names children = ElementNames(formula);
  EXPECT_EQ(children.back(), "Filter");
  TXmlNode head = Elements(formula, "Filter").back();
  EXPECT_EQ(head.Attribute("id"), "AI_f7_filter");
  // Chain follows the first Filter child of the formula itself, so the filters inside the
  // expressions do not appear.
  EXPECT_EQ(Chain(formula), (Names{"UpdateValue", "Change", "Deadband", "AddToBuffer"}));
}

TEST_F(XmlFormulaWriterTest, ConstantsTimeAndMissingReferences) {
  // No type is set on these formulas, and their ids begin with DI.
  Formula(0).SetAddressUp(100);
  Formula(0).SetFormula("10-@4");
  Formula(1).SetAddressUp(101);
  Formula(1).SetFormula("@9*@2");
  Formula(2).SetAddressUp(102);
  Formula(2).SetFormula("now() > 8:00");
  TXmlNode objects = Build();

  TXmlNode sub = At(objects, "Formula[@id=DI_f0]/Expression");
  EXPECT_EQ(At(sub, "Operation").Text(), "sub");
  EXPECT_EQ(At(sub, "a/MxValue/Value").Text(), "10");
  EXPECT_EQ(At(sub, "b").Attribute("value"), "CN_0_4_value");
  EXPECT_EQ(At(sub, "b").Attribute("buffer"), "CN_f0_0_4_buf");

  // @9 names no object: no buffer and no operand for it.
  TXmlNode missing = At(objects, "Formula[@id=DI_f1]");
  EXPECT_EQ(Elements(missing, "Buffer").size(), 1u);
  // The remaining operand keeps the name "b" of its position although there is no "a".
  EXPECT_EQ(ElementNames(At(missing, "Expression")), (Names{"Operation", "b", "Filter"}));

  TXmlNode time = At(objects, "Formula[@id=DI_f2]/Expression");
  EXPECT_EQ(At(time, "Operation").Text(), "gt");
  EXPECT_EQ(At(time, "a").Attribute("value"), "now");
  // A time of day becomes seconds since midnight: 8 * 3600 = 28800.
  EXPECT_EQ(At(time, "b/MxValue/Value").Text(), "28800");
}

TEST_F(XmlFormulaWriterTest, DelaysCountsAndOutputBranch) {
  // clang-format off
  struct Case { int delay; bool minutes; int count; const char* time; const char* countText; };
  // A delay of 3 gives 3 * 60 * 1000 = 180000 ms in minutes, otherwise 3 * 100 = 300 ms. An
  // execution count of 0 writes no Count, 1 writes "1" and 3 writes "Infinity".
  const Case cases[] = {
      {3, true,  0, "180000", nullptr},
      {3, false, 3, "300",    "Infinity"},
      {0, false, 1, nullptr,  "1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The rows share one formula, so each of them has to set all the varying fields again;
    // otherwise the minutes of the first row would carry over.
    ObjektFrm& f = Formula(0);
    f.SetType(Objekt::kTypeDO);
    f.SetFormula("@1");
    f.SetDelay(c.delay);
    f.SetDelayInMinutes(c.minutes ? 1 : 0);
    f.SetExecutionCount(c.count);
    f.SetDOaddr(4);  // drives the CN of the field device
    TXmlNode formula = At(Build(), "Formula[@id=DO_f0]");
    ASSERT_FALSE(formula.IsNull());
    TXmlNode stable = At(formula, "Filter/Filter[@class=Stable]/Time");
    if (c.time != nullptr) {
      EXPECT_EQ(stable.Text(), c.time);
      EXPECT_EQ(stable.Attribute("unit"), "milliSecond");
    } else {
      EXPECT_TRUE(stable.IsNull());
    }
    TXmlNode controller;
    for (TXmlNode f2 = At(formula, "Filter"); !f2.IsNull(); f2 = At(f2, "Filter")) {
      // The controller is looked up among all children of the Proxy by class, as it need not be
      // the first branch.
      if (f2.Attribute("class") == "Proxy") controller = At(f2, "Filter[@class=OutputController]");
    }
    ASSERT_FALSE(controller.IsNull()) << c.delay;
    if (c.countText != nullptr) {
      EXPECT_EQ(At(controller, "Count").Text(), c.countText);
    } else {
      EXPECT_TRUE(At(controller, "Count").IsNull());
    }
    EXPECT_EQ(At(controller, "Retry").Text(), "5");
    // The controller waits on the same buffer that its Response fills, and the formula has to
    // declare it.
    EXPECT_EQ(At(controller, "Buffer").Attribute("ref"), "DO_f0_DO_response1");
    EXPECT_EQ(At(controller, "Response/Filter/Target").Attribute("ref"), "DO_f0_DO_response1");
    EXPECT_EQ(At(formula, "Buffer[@id=DO_f0_DO_response1]/Depth").Text(), "10");
    TXmlNode assert_ = At(controller, "Filter[@class=Assert]");
    EXPECT_EQ(At(assert_, "Ref").Text(), "DI_0_0_value");
    // The command passes the status value of device 0 and ends in the buffer of object 4, the one
    // whose upward address is the DO address.
    EXPECT_EQ(At(assert_, "Filter/Target").Attribute("ref"), "CN_0_4_buf");
  }
}

TEST_F(XmlFormulaWriterTest, TextThatMakesNoTreeKeepsItsChainInPlace) {
  Formula(0).SetAddressUp(100);
  Formula(0).SetFormula("@1 | @2");
  Formula(0).SetDOaddr(4);
  TXmlNode formula = At(Build(), "Formula[@id=DI_f0]");
  ASSERT_FALSE(formula.IsNull());
  // Without a tree the two references still get their input buffers, which are the first two
  // Buffer elements below.
  EXPECT_TRUE(At(formula, "Expression").IsNull());
  EXPECT_FALSE(At(formula, "MxValue").IsNull());
  // No expression refers to the chain, so its head needs no id.
  EXPECT_FALSE(At(formula, "Filter").HasAttribute("id"));
  // The response buffer, written after the chain's head, stays behind it.
  EXPECT_EQ(ElementNames(formula), (Names{"MxValue", "Buffer", "Buffer", "Filter", "Buffer"}));
}

}  // namespace
}  // namespace qor
