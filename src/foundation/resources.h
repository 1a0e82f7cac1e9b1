#pragma once

// Data files compiled into the program (templates, defaults, name lists), found by a type and a
// name, as the files resources/<type>/<name> of the source tree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The bytes of the resource, or nothing when the program has no such resource. Type and Name
// are compared without regard to case.
std::optional<std::string_view> FindResource(std::string_view Type, std::string_view Name);

// The SSH tools are installed as system packages: nothing to extract.
void ExtractExeResource(std::string_view Name);
// The resource's lines, each ended by CR LF; empty when missing.
std::string LoadResourceText(std::string_view Name, std::string_view Type);
// Replaces List by the resource's lines; leaves it alone when missing.
void LoadResourceLines(std::string_view Name, std::string_view Type,
                       std::vector<std::string>& List);
// Writes the resource byte for byte through a temporary file renamed into place. False when the
// resource is missing or the write fails.
bool SaveResourceToFile(std::string_view Name, std::string_view Type, const std::string& FileName);

}  // namespace qor
