/*
 * Scans raw XML text for start tags and counts elements and attributes against limits, so that an
 * oversized document can be refused without building a tree. One walker finds the tags and calls
 * back for tags and attributes; the counting functions differ in what their callbacks keep and
 * when they stop the walk. An attribute count made early can be handed to a later parse of the
 * same bytes through a per-thread stack of scoped objects. Problems carry a byte offset, from
 * which line and column are worked out when an error is made.
 */
#include "xml/xml_bounds.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace qor {

namespace {

constexpr size_t kNameShown = 64;

bool IsXmlSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// An element's name for a message: at most kNameShown bytes, not cut inside a UTF-8 sequence.
std::string ShownName(std::string_view Name) {
  if (Name.size() <= kNameShown) return std::string(Name);
  // Name[cut] is the first byte left out. While it is a continuation byte the cut moves back to
  // the lead, so a character that straddles the limit is dropped whole.
  size_t cut = kNameShown;
  while (cut > 0 && (static_cast<unsigned char>(Name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(Name.substr(0, cut)) + "...";
}

// Walks the start tags of Text: Tag(name, offset of its '<') at each, then Attribute(name,
// offset) at each of its attributes; the first problem either gives ends the walk.
template <typename TTag, typename TAttribute>
std::optional<TXmlBoundProblem> WalkStartTags(std::string_view Text, TTag&& Tag,
                                              TAttribute&& Attribute) {
  const char* s = Text.data();
  const size_t n = Text.size();
  auto find = [&](std::string_view What, size_t From) { return Text.find(What, From); };
  size_t p = 0;
  while (p < n) {
    const void* open = std::memchr(s + p, '<', n - p);
    if (open == nullptr) break;
    p = static_cast<size_t>(static_cast<const char*>(open) - s);
    const char next = p + 1 < n ? s[p + 1] : '\0';
    if (next == '!' || next == '?') {
      // Comments, CDATA sections and processing instructions hold no markup; the parts of a
      // document type declaration are met as they come.
      std::string_view close;
      size_t body = p + 2;
      if (Text.substr(p, 4) == "<!--") {
        close = "-->";
        body = p + 4;
      } else if (Text.substr(p, 9) == "<![CDATA[") {
        close = "]]>";
        body = p + 9;
      } else if (next == '?') {
        close = "?>";
      }
      // For a document type or another "<!" construct just these two bytes are skipped, so the
      // walk still meets the comments and processing instructions inside it and steps over them as
      // units.
      if (close.empty()) {
        p += 2;
        continue;
      }
      const size_t end = find(close, body);
      // A construct that is never closed swallows the rest of the text, so the walk ends without a
      // problem.
      if (end == std::string_view::npos) break;
      p = end + close.size();
      continue;
    }
    if (next == '/') {
      p += 2;
      continue;
    }
    // A start tag: its name, then name="value" pairs up to '>' or "/>". What breaks that form
    // ends the tag here, and the count goes on from the next '<'.
    const size_t start = p++;
    while (p < n && !IsXmlSpace(s[p]) && s[p] != '/' && s[p] != '>' && s[p] != '<') ++p;
    // The name may be empty, as in "< a", and the tag is still reported.
    const std::string_view name = Text.substr(start + 1, p - start - 1);
    if (std::optional<TXmlBoundProblem> problem = Tag(name, start)) return problem;
    for (;;) {
      while (p < n && IsXmlSpace(s[p])) ++p;
      if (p >= n || s[p] == '>' || s[p] == '/' || s[p] == '<') break;
      while (p < n && !IsXmlSpace(s[p]) && s[p] != '=' && s[p] != '>' && s[p] != '<') ++p;
      while (p < n && IsXmlSpace(s[p])) ++p;
      if (p >= n || s[p] != '=') break;
      ++p;
      while (p < n && IsXmlSpace(s[p])) ++p;
      if (p >= n || (s[p] != '"' && s[p] != '\'')) break;
      // A value ends at its quote; a '<' in it is an error that ends the tag, for the parser
      // too.
      const char quote = s[p++];
      while (p < n && s[p] != quote && s[p] != '<') ++p;
      // p stays on the '<', so the outer loop takes it as the start of the next markup. The
      // attribute cut off this way is not reported.
      if (p >= n || s[p] == '<') break;
      ++p;
      // The offset passed is that of the tag, not of the attribute, so a problem points at the
      // element.
      if (std::optional<TXmlBoundProblem> problem = Attribute(name, start)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

// The count for one tag starts again at each tag, while FTotal runs on across calls, which lets
// the pieces of one document add up. A bound is the highest count allowed: with FElementBound 2,
// the third attribute of a tag is the one reported.
std::optional<TXmlBoundProblem> TXmlAttributeCount::Count(std::string_view Text) {
  int attributes = 0;
  return WalkStartTags(
      Text,
      [&](std::string_view, size_t) -> std::optional<TXmlBoundProblem> {
        attributes = 0;
        return std::nullopt;
      },
      [&](std::string_view Name, size_t Start) -> std::optional<TXmlBoundProblem> {
        if (++attributes > FElementBound) {
          return TXmlBoundProblem{Start, fmt::format("Element {} has more than {} attributes",
                                                     ShownName(Name), FElementBound)};
        }
        if (++FTotal > FDocumentBound) {
          return TXmlBoundProblem{
              Start, fmt::format("The document has more than {} attributes", FDocumentBound)};
        }
        return std::nullopt;
      });
}

// Declared is the caller's own running count and is just compared here, while FTotal is raised by
// one, so a declared attribute must be passed exactly once.
std::optional<std::string> TXmlAttributeCount::CountDeclared(std::string_view Element,
                                                             int Declared) {
  if (Declared > FElementBound) {
    return fmt::format("The attribute lists of {} declare more than {} attributes",
                       ShownName(Element), FElementBound);
  }
  if (++FTotal > FDocumentBound) {
    return fmt::format("The document has more than {} attributes", FDocumentBound);
  }
  return std::nullopt;
}

std::string NamespaceScopeReason(std::string_view Element) {
  return fmt::format("Element {} has more than {} namespace declarations in scope",
                     ShownName(Element), kXmlMaxNamespacesInScope);
}

EXmlParseError XmlBoundError(std::string_view SourceName, std::string_view Text,
                             const TXmlBoundProblem& Problem, std::int64_t Offset) {
  const std::string_view before = Text.substr(0, std::min(Problem.Offset, Text.size()));
  const size_t breaks = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t lineStart = before.rfind('\n');
  const size_t column =
      lineStart == std::string_view::npos ? before.size() + 1 : before.size() - lineStart;
  return EXmlParseError(SourceName, static_cast<int>(std::min<size_t>(breaks + 1, INT_MAX)),
                        static_cast<int>(std::min<size_t>(column, INT_MAX)), Offset,
                        kXmlBoundExceeded, Problem.Reason);
}

namespace {

// Counts one start tag against the bound of its local name; a problem once a count passes it.
std::optional<TXmlBoundProblem> CountElement(std::string_view Name, size_t Start,
                                             const std::vector<TXmlElementBound>& Bounds,
                                             std::vector<std::uint64_t>& Counts, size_t& Over) {
  // Bounds hold local names, so "a:b" is compared as "b", whatever its prefix is bound to.
  if (const size_t colon = Name.rfind(':'); colon != std::string_view::npos) {
    Name.remove_prefix(colon + 1);
  }
  for (size_t i = 0; i < Bounds.size(); ++i) {
    if (Name != Bounds[i].LocalName) continue;
    if (++Counts[i] > Bounds[i].Bound) {
      Over = i;
      // The reason stays empty because the callers here use just the offset and the index left in
      // Over.
      return TXmlBoundProblem{Start, {}};
    }
    // The first bound with a matching name takes the count; a second entry for the same name would
    // never be reached.
    break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TXmlElementOverBound> CountXmlElements(std::string_view Text,
                                                     const std::vector<TXmlElementBound>& Bounds) {
  std::vector<std::uint64_t> counts(Bounds.size(), 0);
  size_t over = 0;
  const std::optional<TXmlBoundProblem> problem = WalkStartTags(
      Text,
      [&](std::string_view Name, size_t Start) -> std::optional<TXmlBoundProblem> {
        return CountElement(Name, Start, Bounds, counts, over);
      },
      [](std::string_view, size_t) -> std::optional<TXmlBoundProblem> { return std::nullopt; });
  if (!problem) return std::nullopt;
  return TXmlElementOverBound{problem->Offset, over};
}

// Attributes is taken by value, so the caller's count stays as it was and the advanced one comes
// back in the result.
TXmlMarkupCount CountXmlElementsAndAttributes(std::string_view Text,
                                              const std::vector<TXmlElementBound>& Bounds,
                                              TXmlAttributeCount Attributes) {
  std::vector<std::uint64_t> counts(Bounds.size(), 0);
  size_t over = 0;
  int inTag = 0;
  bool attributesBroken = false;
  const std::optional<TXmlBoundProblem> problem = WalkStartTags(
      Text,
      [&](std::string_view Name, size_t Start) -> std::optional<TXmlBoundProblem> {
        inTag = 0;
        return CountElement(Name, Start, Bounds, counts, over);
      },
      [&](std::string_view, size_t) -> std::optional<TXmlBoundProblem> {
        // Once a bound is broken the flag stops further counting. The callback still returns
        // nothing, because a problem returned here would end the walk before the remaining
        // elements are counted.
        if (!attributesBroken && (++inTag > Attributes.FElementBound ||
                                  ++Attributes.FTotal > Attributes.FDocumentBound)) {
          attributesBroken = true;
        }
        return std::nullopt;
      });
  TXmlMarkupCount result;
  if (problem) result.Over = TXmlElementOverBound{problem->Offset, over};
  if (!attributesBroken) result.Attributes = Attributes;
  return result;
}

namespace {

thread_local TXmlCountedText* tCountedText = nullptr;

}  // namespace

TXmlCountedText::TXmlCountedText(std::string_view Text, std::optional<TXmlAttributeCount> Count)
    : FText(Text), FCount(std::move(Count)), FOuter(tCountedText) {
  // The objects form a stack through FOuter. The newest is the one Take sees, and it must be
  // destroyed first, or the destructor would put back the wrong one.
  tCountedText = this;
}

TXmlCountedText::~TXmlCountedText() {
  tCountedText = FOuter;
}

std::optional<TXmlAttributeCount> TXmlCountedText::Take(std::string_view Text) {
  TXmlCountedText* counted = tCountedText;
  // Address and size are compared, not contents, so the text must stay unchanged in place for as
  // long as the count is to hold. Objects further out are not searched.
  if (counted == nullptr || counted->FText.data() != Text.data() ||
      counted->FText.size() != Text.size()) {
    return std::nullopt;
  }
  // The exchange leaves FCount empty, so a second parse of the same text gets nothing and has to
  // count for itself.
  return std::exchange(counted->FCount, std::nullopt);
}

void CheckXmlBounds(std::string_view Text, std::string_view SourceName) {
  TXmlAttributeCount count;
  if (std::optional<TXmlBoundProblem> problem = count.Count(Text)) {
    // The text counted is also the text to report on, so one offset serves both purposes.
    throw XmlBoundError(SourceName, Text, *problem, static_cast<std::int64_t>(problem->Offset));
  }
}

}  // namespace qor
