#include "foundation/resources.h"

#include <cstddef>

#include "foundation/file_io.h"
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

void ExtractExeResource(std::string_view /*Name*/) {}

std::string LoadResourceText(std::string_view Name, std::string_view Type) {
  auto data = FindResource(Type, Name);
  if (!data) return {};
  return TextOfLines(SplitLines(*data));
}

void LoadResourceLines(std::string_view Name, std::string_view Type,
                       std::vector<std::string>& List) {
  auto data = FindResource(Type, Name);
  if (data) List = SplitLines(*data);
}

bool SaveResourceToFile(std::string_view Name, std::string_view Type, const std::string& FileName) {
  auto data = FindResource(Type, Name);
  return data && WriteFileAtomically(FileName, *data);
}

}  // namespace qor
