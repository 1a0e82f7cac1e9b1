/*
 * Orders texts by their bytes as unsigned codes; when one begins the other, the shorter comes
 * first.
 */
#include "foundation/fast_string_list.h"

#include <cstring>

namespace qor {

int CompareOrdinal(std::string_view A, std::string_view B) {
  size_t n = std::min(A.size(), B.size());
  int c = n == 0 ? 0 : std::memcmp(A.data(), B.data(), n);
  if (c != 0) return c;
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

}  // namespace qor
