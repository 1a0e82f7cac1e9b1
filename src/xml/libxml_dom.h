#pragma once

// The DOM over libxml2, the default one. Its nodes are libxml2's; no libxml2 type leaves the
// library.

#include <functional>
#include <string>

#include "xml/xml_dom.h"

namespace qor {

const TXmlDom& LibXmlDom();

// Runs Work with this thread's libxml2 allocations in an arena of their own, as the program's
// parses run, and frees the arena after it: libxml2's own work measured on the allocator the
// program gives it. What Work leaves of libxml2's must be freed within it.
void RunInLibXmlArena(const std::function<void()>& Work);

// How deep the elements of a document that this DOM parsed nest (1 for the document element
// alone, 0 for no element), as the parse found it, so that a bound on the depth needs no walk
// over the tree; -1 for a document of another DOM or one that got new elements since.
int ParsedElementDepth(const TXmlDocument& Document);

// The first reference to an entity other than the five XML predefines in the content or an
// attribute value (the document type aside) of a document this DOM parsed, as the parse found
// it: it stays in the tree and reads as nothing. An empty name when there is none or the
// document is of another DOM.
struct TXmlEntityReference {
  std::string Name;
  int Line = 0;
  int Column = 0;
};
TXmlEntityReference ParsedEntityReference(const TXmlDocument& Document);

}  // namespace qor
