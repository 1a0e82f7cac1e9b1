#pragma once

// The DOM over libxml2, the default one. Its nodes are libxml2's; no libxml2 type leaves the
// library.

#include "xml/xml_dom.h"

namespace qor {

const TXmlDom& LibXmlDom();

}  // namespace qor
