#pragma once

// The attribute bounds of the one safe parse (kXmlMaxElementAttributes, kXmlMaxAttributes),
// counted on the markup of a text before a parser builds anything from it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_dom.h"

namespace qor {

struct TXmlBoundProblem {
  size_t Offset = 0;  // of the element's '<' in the text counted
  std::string Reason;
};

// A bound on the start tags of one local name (in any namespace, or none).
struct TXmlElementBound {
  std::string_view LocalName;
  std::uint64_t Bound = 0;
};

struct TXmlElementOverBound {
  size_t Offset = 0;  // of the start tag's '<' in the text counted
  size_t Bound = 0;   // its index in the bounds
};

struct TXmlMarkupCount;

// Counts the attributes of the start tags of one document, whose text may come in pieces (the
// replacement texts of its entities), and of the attribute lists its document type declares.
// The count follows the markup of a well-formed text exactly; in a malformed one it goes on
// from the next '<', so that it never sees fewer start tags than a parser that goes on too.
class TXmlAttributeCount {
 public:
  explicit TXmlAttributeCount(int ElementBound = kXmlMaxElementAttributes,
                              std::uint64_t DocumentBound = kXmlMaxAttributes)
      : FElementBound(ElementBound), FDocumentBound(DocumentBound) {}

  // The first start tag of Text beyond a bound, or nothing.
  std::optional<TXmlBoundProblem> Count(std::string_view Text);
  // One more declared attribute of Element, which has Declared now; the reason when that is
  // beyond a bound.
  std::optional<std::string> CountDeclared(std::string_view Element, int Declared);

 private:
  friend TXmlMarkupCount CountXmlElementsAndAttributes(std::string_view Text,
                                                       const std::vector<TXmlElementBound>& Bounds,
                                                       TXmlAttributeCount Attributes);

  int FElementBound;
  std::uint64_t FDocumentBound;
  std::uint64_t FTotal = 0;
};

// The reason to refuse Element, at which more than kXmlMaxNamespacesInScope namespace
// declarations are in scope.
std::string NamespaceScopeReason(std::string_view Element);

// The text's problem as a parse error: the line and column of the offset in Text, which is the
// text as counted; Offset is the position to report as the bytes taken.
EXmlParseError XmlBoundError(std::string_view SourceName, std::string_view Text,
                             const TXmlBoundProblem& Problem, std::int64_t Offset);

// Counts the start tags of the local names Bounds names in one walk over the markup of Text, as
// TXmlAttributeCount walks it, before any parser builds a tree; the first start tag beyond its
// name's bound, or nothing. Reads Text in place and takes no memory beyond a count a name.
std::optional<TXmlElementOverBound> CountXmlElements(std::string_view Text,
                                                     const std::vector<TXmlElementBound>& Bounds);

// What CountXmlElementsAndAttributes found.
struct TXmlMarkupCount {
  // The first start tag beyond its name's bound, or nothing.
  std::optional<TXmlElementOverBound> Over;
  // The attribute count after the whole text, or nothing when an attribute bound is broken (a
  // parse counts again and names the problem).
  std::optional<TXmlAttributeCount> Attributes;
};

// CountXmlElements and Attributes.Count in one walk over Text. Past a broken attribute bound
// the walk goes on for the elements, which CountXmlElements would have counted first.
TXmlMarkupCount CountXmlElementsAndAttributes(std::string_view Text,
                                              const std::vector<TXmlElementBound>& Bounds,
                                              TXmlAttributeCount Attributes = TXmlAttributeCount());

// While one lives on a thread, the next parse of that thread whose text is Text itself (the
// same bytes in place, not a copy) takes Count as its attribute count instead of walking the
// text again. Nothing when Count is empty.
class TXmlCountedText {
 public:
  TXmlCountedText(std::string_view Text, std::optional<TXmlAttributeCount> Count);
  ~TXmlCountedText();
  TXmlCountedText(const TXmlCountedText&) = delete;
  TXmlCountedText& operator=(const TXmlCountedText&) = delete;

  // The count of Text made on this thread, once; nothing for any other text.
  static std::optional<TXmlAttributeCount> Take(std::string_view Text);

 private:
  std::string_view FText;
  std::optional<TXmlAttributeCount> FCount;
  TXmlCountedText* FOuter;
};

// Counts Text (UTF-8, or any encoding that keeps ASCII as it is) with fresh counts; raises the
// problem as XmlBoundError.
void CheckXmlBounds(std::string_view Text, std::string_view SourceName);

}  // namespace qor
