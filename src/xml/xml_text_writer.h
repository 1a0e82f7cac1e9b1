#pragma once

// The text form of a DOM tree, shared by every DOM implementation: each walks its own tree and
// tells this writer what it meets, so that the same tree gives the same text whatever library
// holds it. The rules are those listed in xml_dom.h. Texts here are UTF-8.

#include <string>
#include <string_view>

namespace qor {

class TXmlTextWriter {
 public:
  // Appends to Out. Indented: one element a line, two blanks a level, each line ending in CR LF.
  TXmlTextWriter(std::string& Out, bool Indented) : FOut(Out), FIndented(Indented) {}

  // "<Name", then its attributes, then EndEmptyElement for an element without children, or
  // EndStartTag, the children and EndElement.
  void StartElement(std::string_view Name);
  void Attribute(std::string_view Name, std::string_view Value);
  // An attribute value in pieces, for values that hold entity references.
  void StartAttribute(std::string_view Name);
  void AttributeText(std::string_view Text);
  void AttributeEntityReference(std::string_view Name);
  void EndAttribute() { FOut += '"'; }
  void EndEmptyElement();
  // InlineContent: the children include text, CDATA or an entity reference, so that the
  // element's contents are written as they are, on the element's line.
  void EndStartTag(bool InlineContent);
  void EndElement(std::string_view Name);

  void Text(std::string_view Text);
  void CData(std::string_view Text);
  void EntityReference(std::string_view Name);
  void Comment(std::string_view Text);
  void ProcessingInstruction(std::string_view Target, std::string_view Data);
  // Markup written as it comes (a document type declaration as its library writes it).
  void Markup(std::string_view Text);

 private:
  bool LineMode() const { return FIndented && FInlineFrom == 0; }
  void BeginLine();
  void EndLine();

  std::string& FOut;
  bool FIndented;
  int FDepth = 0;
  int FInlineFrom = 0;  // the depth from which contents are written inline; 0 for none
};

}  // namespace qor
