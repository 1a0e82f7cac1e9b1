#pragma once

// The DOM over pugixml, the second one. Its nodes are pugixml's; no pugixml type leaves the
// library.
//
// pugixml checks the structure of a text but not all of XML's well-formedness: the parse adds
// the rest (UTF-8 and the characters XML allows, references, one root element, the place of the
// declaration and of the document type, namespace prefixes, repeated attributes, a nesting
// depth of at most 257), so that it takes the texts the libxml2 form takes. It differs in one
// point: references to entities a document type declares are refused, as nothing expands them.
// A file is read as UTF-8, UTF-16 with a byte-order mark, ISO-8859-1 or Windows-1252, as its
// byte-order mark or declaration says.

#include "xml/xml_dom.h"

namespace qor {

const TXmlDom& PugiXmlDom();

}  // namespace qor
