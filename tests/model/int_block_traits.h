#pragma once

#include <cstddef>

namespace qor {

// Int items keyed by themselves, in blocks of at most Block items: small blocks let a few items
// split, join and overflow them.
template <std::size_t Block>
struct TIntBlockTraits {
  using Key = int;
  static Key KeyOf(int Item) { return Item; }
  static constexpr std::size_t kMaxBlock = Block;
};

}  // namespace qor
