/*
 * Finds embedded files by a linear scan of a table and hands out their bytes as a view, as lines
 * or as a file on disk.
 */
#include "foundation/resources.h"

#include <cstddef>

#include "foundation/file_io.h"
#include "foundation/text_utils.h"

namespace qor {

namespace detail {
struct EmbeddedResource {
  const char* Type;
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};
// Ends with an entry whose Type is null, which stops the scan in FindResource.
extern const EmbeddedResource kEmbeddedResources[];
}  // namespace detail

std::optional<std::string_view> FindResource(std::string_view Type, std::string_view Name) {
  for (const auto* r = detail::kEmbeddedResources; r->Type != nullptr; ++r) {
    if (SameText(r->Type, Type) && SameText(r->Name, Name)) {
      // A view of the embedded bytes, not a copy; its length comes from Size, so zero bytes within
      // the data do not cut it short.
      return std::string_view(reinterpret_cast<const char*>(r->Data), r->Size);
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
  // A missing resource skips the write, so an existing file stays as it was.
  return data && WriteFileAtomically(FileName, *data);
}

}  // namespace qor
