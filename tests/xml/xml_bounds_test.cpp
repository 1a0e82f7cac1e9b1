#include "xml/xml_bounds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace qor
