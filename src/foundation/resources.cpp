#include "foundation/resources.h"

#include <cstddef>

#include "foundation/text_utils.h"

namespace qor {

namespace detail {
struct EmbeddedResource {
  const char* type;
  const char* name;
  const unsigned char* data;
  std::size_t size;
};
extern const EmbeddedResource kEmbeddedResources[];
}  // namespace detail

std::optional<std::string_view> FindResource(std::string_view type, std::string_view name) {
  for (const auto* r = detail::kEmbeddedResources; r->type != nullptr; ++r) {
    if (SameText(r->type, type) && SameText(r->name, name)) {
      return std::string_view(reinterpret_cast<const char*>(r->data), r->size);
    }
  }
  return std::nullopt;
}

}  // namespace qor
