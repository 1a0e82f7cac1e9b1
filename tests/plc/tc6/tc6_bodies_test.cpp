// Bodies and the objects of function block diagrams over small inline fixtures.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "plc/tc6/tc6.h"

namespace qor::tc6 {
namespace {

// The first body of a POU holding Inner.
TXMLBody Body(const std::string& Inner) {
  // The fixture holds one POU with one body, so Get_Pou(0) and Get_Item(0) both land on the
  // element wrapped around Inner. The project object is a temporary that ends with this statement,
  // so the callers rely on the returned body staying usable without it.
  return LoadProjectFromText(R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201"><types>)"
                             R"(<dataTypes/><pous><pou name="P" pouType="program"><body>)" +
                             Inner + "</body></pou></pous></types></project>")
      .Get_Types()
      .Get_Pous()
      .Get_Pou(0)
      .Get_Body()
      .Get_Item(0);
}

// Inner's nodes become the diagram's children in text order, XML comments included, so the
// ChildObject indexes in the cases below count from the start of Inner.
TXMLBody_FBD Fbd(const std::string& Inner) {
  return Body("<FBD>" + Inner + "</FBD>").Get_FBD();
}

// One row of a case table: Name labels the failures and Run holds the checks. A failing ASSERT
// inside Run returns from that lambda alone, so the loop still goes on to the later rows.
struct BodyCase {
  const char* Name;
  std::function<void()> Run;
};

TEST(TC6Bodies, FbdObjectCases) {
  const std::vector<BodyCase> cases = {
      {"two blocks: Get_Block gives the first, the walk types both",
       [] {
         // This gives four children: block 0, the XML comment 1, inVariable 2 and block 3. The
         // nodes between the two blocks show that the walk goes by position among all children and
         // not by element name.
         auto fbd = Fbd(R"(<block localId="1" typeName="ADD"/><!-- x -->)"
                        R"(<inVariable localId="3"/><block localId="2" typeName="MUL"/>)");
         EXPECT_EQ(fbd.Get_Block().Get_TypeName(), "ADD");
         ASSERT_EQ(fbd.ChildNodeCount(), 4);
         EXPECT_TRUE(std::holds_alternative<TXMLBlock>(fbd.ChildObject(0)));
         // The walk does not skip a comment. It has no class of its own here and comes back as the
         // plain TXMLNode alternative, so indexes stay in step with ChildNodeCount.
         EXPECT_TRUE(std::holds_alternative<TXMLNode>(fbd.ChildObject(1)));  // the comment
         EXPECT_TRUE(std::holds_alternative<TXMLInVariable>(fbd.ChildObject(2)));
         TFBDObject second = fbd.ChildObject(3);
         // ASSERT is needed because std::get on the wrong alternative would throw
         // std::bad_variant_access.
         ASSERT_TRUE(std::holds_alternative<TXMLBlock>(second));
         EXPECT_EQ(std::get<TXMLBlock>(second).Get_TypeName(), "MUL");
         // With four children the valid indexes are 0 to 3, so 4 is the first one past the end.
         EXPECT_THROW(fbd.ChildObject(4), ETC6IndexError);
         EXPECT_EQ(fbd.ChildNodeCount(), 4);  // walking made nothing
       }},
      {"a connectionPointIn holding only an expression",
       [] {
         auto point = Fbd(R"(<outVariable localId="4"><connectionPointIn>)"
                          R"(<expression>AO_10</expression></connectionPointIn></outVariable>)")
                          .Get_OutVariable()
                          .Get_ConnectionPointIn();
         // The list counts connection elements only; the expression beside them does not make it
         // 1.
         EXPECT_EQ(point.Get_Connection().Count(), 0);
         EXPECT_EQ(point.Get_Expression(), "AO_10");
         // Asking for the connection list above must not have created a connection, so the
         // expression is still the sole child.
         EXPECT_EQ(point.ChildNodeCount(), 1);
       }},
      {"a connection with three positions, decimals as text",
       [] {
         auto connection = Fbd(R"(<outVariable localId="4"><connectionPointIn>)"
                               R"(<connection refLocalId="3" formalParameter="OUT">)"
                               R"(<position x="10.5" y="1"/><position x="20" y="2"/>)"
                               R"(<position x="30" y="3"/></connection>)"
                               R"(</connectionPointIn></outVariable>)")
                               .Get_OutVariable()
                               .Get_ConnectionPointIn()
                               .Get_Connection()
                               .Get_Item(0);
         // refLocalId is compared as an integer, while the position coordinates below are compared
         // as text, so "10.5" comes back exactly as written.
         EXPECT_EQ(connection.Get_RefLocalId(), 3);
         EXPECT_EQ(connection.Get_FormalParameter(), "OUT");
         auto positions = connection.Get_Position();
         ASSERT_EQ(positions.Count(), 3);
         EXPECT_EQ(positions.Get_Item(0).Get_X(), "10.5");
         EXPECT_EQ(positions.Get_Item(2).Get_Y(), "3");
         // Add returns the new element, so its attribute can be set in the same statement. The
         // three existing positions hold indexes 0 to 2, and the new one is then seen at child 3
         // through connection, which shows that both objects work on the same element.
         positions.Add().Set_X("4");
         EXPECT_EQ(connection.ChildNode(3).NodeName(), "position");
       }},
      {"three input variables in document order",
       [] {
         auto block = Fbd(R"(<block localId="5" typeName="ADD"><inputVariables>)"
                          R"(<variable formalParameter="IN1" edge="rising" storage="?"/>)"
                          R"(<variable formalParameter="IN2" negated="true"/>)"
                          R"(<variable formalParameter="IN3" hidden="0"/></inputVariables>)"
                          R"(<outputVariables><variable formalParameter="OUT"/></outputVariables>)"
                          R"(</block>)")
                          .Get_Block();
         auto inputs = block.Get_InputVariables();
         ASSERT_EQ(inputs.Count(), 3);
         EXPECT_EQ(inputs.Get_Variable(0).Get_FormalParameter(), "IN1");
         EXPECT_EQ(inputs.Get_Variable(0).Get_Edge(), "rising");
         // The getter hands back the attribute's text unchecked; "?" is kept so that odd input can
         // still be read.
         EXPECT_EQ(inputs.Get_Variable(0).Get_Storage(), "?");
         // Both XML spellings of a Boolean are covered: "true" reads as true here and "0" reads as
         // false on the next line.
         EXPECT_TRUE(inputs.Get_Variable(1).Get_Negated());
         EXPECT_FALSE(inputs.Get_Variable(2).Get_Hidden());
         // Get_Item and Get_Variable are two ways to the same entries, both counting from 0.
         EXPECT_EQ(inputs.Get_Item(2).Get_FormalParameter(), "IN3");
         EXPECT_THROW(inputs.Get_Variable(3), ETC6IndexError);
         EXPECT_EQ(block.Get_OutputVariables().Get_Variable(0).Get_FormalParameter(), "OUT");
         // The block has no inOutVariables element, and that reads as an empty list instead of an
         // error.
         EXPECT_EQ(block.Get_InOutVariables().Count(), 0);
       }},
      {"negatedIn without negatedOut",
       [] {
         auto variable = Fbd(R"(<inOutVariable localId="6" negatedIn="true" edgeOut="falling"/>)")
                             .Get_InOutVariable();
         EXPECT_TRUE(variable.Get_NegatedIn());
         // An absent Boolean attribute throws and does not fall back to false, so a caller can
         // tell "not given" from "false". An absent text attribute, such as edgeIn below, reads as
         // an empty string.
         EXPECT_THROW(variable.Get_NegatedOut(), ETC6ConvertError);
         EXPECT_EQ(variable.Get_EdgeOut(), "falling");
         EXPECT_EQ(variable.Get_EdgeIn(), "");
       }},
      {"an action's inline body with a nested FBD",
       [] {
         auto block = Fbd(R"(<actionBlock localId="8" negated="false"><action localId="9">)"
                          R"(<inline><FBD><block localId="10" typeName="AND"/></FBD></inline>)"
                          R"(</action><action localId="11"><reference name="R"/></action>)"
                          R"(</actionBlock>)")
                          .Get_ActionBlock();
         EXPECT_FALSE(block.Get_Negated());
         auto actions = block.Get_Action();
         ASSERT_EQ(actions.Count(), 2);
         // The path goes from the action through its inline body to the diagram nested there. It
         // finds the AND block with localId 10, not an object of the outer diagram.
         EXPECT_EQ(actions.Get_Item(0).Get_Inline().Get_FBD().Get_Block().Get_TypeName(), "AND");
         EXPECT_EQ(actions.Get_Item(1).Get_Reference().Get_Name(), "R");
         // The two actions carry localId 9 and 11, so reading 11 proves that index 1 is the second
         // action.
         EXPECT_EQ(actions.Get_Item(1).Get_LocalId(), 11);
       }},
      {"localId 7 reads as the integer 7; absent or not a number throws",
       [] {
         // The comment here is a diagram element with its own class, unlike the XML comment in the
         // first case.
         auto fbd = Fbd(R"(<inVariable localId="7"/><comment localId="x"/>)");
         EXPECT_EQ(fbd.Get_InVariable().Get_LocalId(), 7);
         EXPECT_THROW(fbd.Get_Comment().Get_LocalId(), ETC6ConvertError);
         // An absent number throws the same error as the unreadable "x" above; there is no default
         // of 0.
         EXPECT_THROW(fbd.Get_InVariable().Get_ExecutionOrderId(), ETC6ConvertError);
         // Setting creates the missing attribute. It is read back through a fresh Get_InVariable,
         // so the value must have reached the document, and the minus sign must survive as text.
         fbd.Get_InVariable().Set_ExecutionOrderId(-3);
         EXPECT_EQ(fbd.Get_InVariable().GetAttribute("executionOrderId"), "-3");
       }},
      {"a vendor element's text alternative",
       [] {
         auto vendor = Fbd(R"(<vendorElement localId="12"><alternativeText>)"
                           R"(<xhtml:p xmlns:xhtml="http://www.w3.org/1999/xhtml">V</xhtml:p>)"
                           R"(</alternativeText></vendorElement>)")
                           .Get_VendorElement();
         // The text sits inside a nested paragraph element, and NodeValue still returns it without
         // the markup.
         EXPECT_EQ(vendor.Get_AlternativeText().NodeValue(), "V");
         EXPECT_EQ(vendor.Get_InputVariables().Count(), 0);
       }},
      {"connector and continuation carry their points",
       [] {
         auto fbd = Fbd(R"(<connector name="c" localId="13"><connectionPointIn>)"
                        R"(<connection refLocalId="1"/></connectionPointIn></connector>)"
                        R"(<continuation name="c" localId="14"><connectionPointOut>)"
                        R"(<relPosition x="1" y="2"/></connectionPointOut></continuation>)");
         EXPECT_EQ(fbd.Get_Connector().Get_ConnectionPointIn().Get_Connection().Count(), 1);
         // Connector and continuation share the name "c" but are separate elements, one with an
         // incoming point and the other with an outgoing one.
         EXPECT_EQ(fbd.Get_Continuation().Get_ConnectionPointOut().Get_RelPosition().Get_Y(), "2");
       }},
  };
  for (const BodyCase& c : cases) {
    // The trace lasts for one turn of the loop, so a failure message names the row it came from.
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

TEST(TC6Bodies, LanguagesAreIndependentChildren) {
  auto body = Body(R"(<ST><xhtml:p xmlns:xhtml="http://www.w3.org/1999/xhtml">x := 1;</xhtml:p>)"
                   R"(</ST><FBD><block localId="1" typeName="ADD"/></FBD>)");
  EXPECT_EQ(body.ChildNode(0).NodeName(), "ST");  // what decides the body's language
  EXPECT_EQ(body.Get_ST().NodeValue(), "x := 1;");
  EXPECT_EQ(body.Get_FBD().Get_Block().Get_TypeName(), "ADD");
  EXPECT_EQ(body.ChildNodeCount(), 2);
  // Calling the getter for its side effect: there were two children, so the new IL element lands
  // at index 2. Reading a language that is absent therefore changes the body.
  body.Get_IL();  // absent: appended
  EXPECT_EQ(body.ChildNode(2).NodeName(), "IL");
}

TEST(TC6Bodies, AddingObjectsBuildsADiagram) {
  auto pou = LoadProjectFromText("").Get_Types().Get_Pous().Add();
  auto fbd = pou.Get_Body().Add().Get_FBD();
  // AddChild returns an untyped node. Wrapping it gives typed setters on that same element, which
  // is why the text of fbd shows their effect.
  auto in = TXMLInVariable(fbd.AddChild("inVariable"));
  in.Set_LocalId(1);
  in.Set_Expression("DI_1");
  auto out = TXMLOutVariable(fbd.AddChild("outVariable"));
  out.Set_LocalId(2);
  // The missing connectionPointIn is created by its getter, while a connection needs an explicit
  // Add. The value 1 is the localId given to the input variable above and forms the link between
  // the two objects.
  out.Get_ConnectionPointIn().Get_Connection().Add().Set_RefLocalId(1);
  out.Set_Expression("DO_3");
  // Comparing the whole text also catches stray elements and a changed order, such as expression
  // ahead of connectionPointIn.
  EXPECT_EQ(fbd.XmlText(),
            R"(<FBD><inVariable localId="1"><expression>DI_1</expression></inVariable>)"
            R"(<outVariable localId="2"><connectionPointIn><connection refLocalId="1"/>)"
            R"(</connectionPointIn><expression>DO_3</expression></outVariable></FBD>)");
  // Get_Body is a list, so asking for it a second time must not add another body.
  EXPECT_EQ(pou.Get_Body().Count(), 1);
}

}  // namespace
}  // namespace qor::tc6
