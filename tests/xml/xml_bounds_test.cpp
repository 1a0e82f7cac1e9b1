#include "xml/xml_bounds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"

namespace qor {
namespace {

// The count with small bounds: two attributes an element, five a document.
TEST(XmlAttributeCount, CountsTheAttributesOfStartTagsOnly) {
  // clang-format off
  struct Case { std::string text; std::optional<size_t> at; std::string reason; };
  const Case cases[] = {
      {"<a x='1' y=\"2\"/>", {}, ""},
      {"<a x='1' y='2' z='3'/>", 0, "Element a has more than 2 attributes"},
      {"<r>\n<a\tx = '1'\r\ny='2'\nz='3'></a></r>", 4, "Element a has more than 2 attributes"},
      // Markup in comments, CDATA sections, instructions and values is none.
      {"<r><!-- <a x='1' y='2' z='3'/> --><![CDATA[<a x='1' y='2' z='3'/>]]>"
       "<?p <a x='1' y='2' z='3'/> ?><a x='/>' y=\"'<!--\"/></r>", {}, ""},
      {"<r a='1' b='2'><c a='1' b='2'/><d a='1' b='2'/></r>", 31,
       "The document has more than 5 attributes"},
      // After a break in the form, counting goes on from the next '<'.
      {"<a x='1<b x=\"1\" y=\"2\" z=\"3\"/>", 7, "Element b has more than 2 attributes"},
      {"<a x=1 y='2'/><b x='1' y='2' z='3'/>", 14, "Element b has more than 2 attributes"},
      {"<!DOCTYPE r [<!ENTITY e '<b x=\"1\" y=\"2\" z=\"3\"/>'>]><r/>", 25,
       "Element b has more than 2 attributes"},
      // Long names are cut, never inside a character.
      {"<" + std::string(63, 'n') + "\xC3\xA9 x='1' y='2' z='3'/>", 0,
       "Element " + std::string(63, 'n') + "... has more than 2 attributes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TXmlAttributeCount count(2, 5);
    const std::optional<TXmlBoundProblem> problem = count.Count(c.text);
    ASSERT_EQ(problem.has_value(), c.at.has_value()) << c.text;
    if (!problem) continue;
    EXPECT_EQ(problem->Offset, *c.at) << c.text;
    EXPECT_EQ(problem->Reason, c.reason) << c.text;
  }
}

TEST(XmlAttributeCount, DeclaredAttributesCountTowardsTheElementAndTheDocument) {
  TXmlAttributeCount count(2, 5);
  EXPECT_FALSE(count.CountDeclared("a", 1));
  EXPECT_FALSE(count.CountDeclared("a", 2));
  EXPECT_EQ(count.CountDeclared("a", 3), "The attribute lists of a declare more than 2 attributes");
  EXPECT_FALSE(count.Count("<b x='1' y='2'/>"));
  EXPECT_EQ(count.Count("<c x='1' y='2'/>").value_or(TXmlBoundProblem{}).Reason,
            "The document has more than 5 attributes");
}

TEST(XmlAttributeCount, AProblemIsReportedAtItsLineAndColumn) {
  const std::string text = "<r>\n  <a x='1' y='2' z='3'/></r>";
  TXmlAttributeCount count(2, 5);
  const EXmlParseError error = XmlBoundError("f.xml", text, *count.Count(text), 6);
  EXPECT_EQ(error.Line(), 2);
  EXPECT_EQ(error.Column(), 3);
  EXPECT_EQ(error.Offset(), 6);
  EXPECT_EQ(error.Code(), kXmlBoundExceeded);
  EXPECT_STREQ(error.what(), "f.xml: line 2, column 3: Element a has more than 2 attributes");
}

// The walk that counts the bounded elements and the attributes at once: the elements as
// CountXmlElements counts them, whatever the attributes do; the attribute count handed on only
// when within its bounds, with its total.
TEST(XmlMarkupCount, CountsElementsAndAttributesInOneWalk) {
  const std::vector<TXmlElementBound> bounds{{"IED", 1}, {"DataSet", 2}};
  // clang-format off
  struct Case { std::string text; std::optional<size_t> over; size_t bound; bool attributes; };
  const Case cases[] = {
      {"<r a='1'><IED x='1' y='2'/><s:DataSet/></r>", {}, 0, true},
      {"<r><IED/><!-- <IED/> --><s:IED a='1'/></r>", 24, 0, true},
      {"<r><DataSet/><DataSet/><DataSet/></r>", 23, 1, true},
      // An element beyond its bound after a broken attribute bound is found all the same.
      {"<r><a x='1' y='2' z='3'/><IED/><IED/></r>", 31, 0, false},
      {"<r a='1' b='2'><c a='1' b='2'/><d a='1' b='2'/><IED/></r>", {}, 0, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const TXmlMarkupCount count =
        CountXmlElementsAndAttributes(c.text, bounds, TXmlAttributeCount(2, 5));
    ASSERT_EQ(count.Over.has_value(), c.over.has_value()) << c.text;
    if (count.Over) {
      EXPECT_EQ(count.Over->Offset, *c.over) << c.text;
      EXPECT_EQ(count.Over->Bound, c.bound) << c.text;
    }
    EXPECT_EQ(count.Attributes.has_value(), c.attributes) << c.text;
  }
  // The count goes on from the text's total: three attributes, two more allowed.
  TXmlMarkupCount count = CountXmlElementsAndAttributes("<r a='1'><IED x='1' y='2'/></r>", bounds,
                                                        TXmlAttributeCount(2, 5));
  ASSERT_TRUE(count.Attributes);
  EXPECT_FALSE(count.Attributes->Count("<e x='1' y='2'/>"));
  EXPECT_EQ(count.Attributes->Count("<f x='1'/>").value_or(TXmlBoundProblem{}).Reason,
            "The document has more than 5 attributes");
}

// A count handed on is taken by the next parse of the same bytes in place on the thread, once,
// while its scope lives; a copy of the text, a second parse and a parse after the scope count
// afresh. The text breaks the parse's own bound, which the handed count allows.
TEST(XmlCountedText, APreCountIsTakenOnceForTheSameTextInPlace) {
  std::string text = "<r";
  for (int i = 0; i <= kXmlMaxElementAttributes; ++i) text += " a" + std::to_string(i) + "='1'";
  text += "/>";
  const std::string refused =
      "Element r has more than " + std::to_string(kXmlMaxElementAttributes) + " attributes";
  for (const TXmlDom* dom :
       {static_cast<const TXmlDom*>(&LibXmlDom()), static_cast<const TXmlDom*>(&PugiXmlDom())}) {
    SCOPED_TRACE(dom->Name());
    auto reasonOf = [&](const std::string& Text) -> std::string {
      try {
        dom->ParseText(Text);
        return "";
      } catch (const EXmlParseError& error) {
        return error.Reason();
      }
    };
    {
      const TXmlCountedText counted(
          text, CountXmlElementsAndAttributes(text, {}, TXmlAttributeCount(1000)).Attributes);
      const std::string copy = text;
      EXPECT_EQ(reasonOf(copy), refused);
      EXPECT_EQ(reasonOf(text), "");
      EXPECT_EQ(reasonOf(text), refused);
    }
    {
      const TXmlCountedText counted(
          text, CountXmlElementsAndAttributes(text, {}, TXmlAttributeCount(1000)).Attributes);
    }
    EXPECT_EQ(reasonOf(text), refused);
    // A broken bound hands nothing on.
    const TXmlCountedText counted(text, CountXmlElementsAndAttributes(text, {}).Attributes);
    EXPECT_EQ(reasonOf(text), refused);
  }
}

}  // namespace
}  // namespace qor
