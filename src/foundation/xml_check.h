#pragma once

// Well-formedness of an XML text (libxml2, nothing external read).

#include <string>
#include <string_view>

namespace qor {

// Well-formedness (with namespaces) of a Windows-1252 text; no network access, no DTD loading, no
// entity expansion, no validation. On failure Message describes the first error.
bool IsWellFormedXml(std::string_view Text, std::string& Message);

}  // namespace qor
