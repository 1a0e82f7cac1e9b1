#pragma once

// Data files compiled into the program (templates, defaults, name lists), found by a type and a
// name, as the files resources/<type>/<name> of the source tree.

#include <optional>
#include <string_view>

namespace qor {

// The bytes of the resource, or nothing when the program has no such resource. Type and name
// are compared without regard to case.
std::optional<std::string_view> FindResource(std::string_view type, std::string_view name);

}  // namespace qor
