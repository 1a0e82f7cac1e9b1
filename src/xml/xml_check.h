#pragma once

// Well-formedness of an XML text, by the program's one safe parse (nothing external read).

#include <string>
#include <string_view>

namespace qor {

// Well-formedness (with namespaces) of a Windows-1252 text, whatever its declaration says; no
// network access, no DTD loading, no entity expansion, no validation. On failure Message
// describes the first error: "Error Code : %d; Msg : %s (line : %d; Character Position : %d;
// Pos in file : %d)", the position in the file counted in bytes of Text.
bool IsWellFormedXml(std::string_view Text, std::string& Message);

}  // namespace qor
