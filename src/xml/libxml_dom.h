#pragma once

// The DOM over libxml2, the default one. Its nodes are libxml2's; no libxml2 type leaves the
// library.

#include "xml/xml_dom.h"

namespace qor {

const TXmlDom& LibXmlDom();

// How deep the elements of a document that this DOM parsed nest (1 for the document element
// alone, 0 for no element), as the parse found it, so that a bound on the depth needs no walk
// over the tree; -1 for a document of another DOM or one that got new elements since.
int ParsedElementDepth(const TXmlDocument& Document);

}  // namespace qor
