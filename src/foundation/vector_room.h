#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qor {

// Makes room for Count items before anything changes, so that a failure leaves the caller as it
// was. The room grows twofold (up to the most a vector holds): adding items one at a time stays
// linear, where reserving exactly one more moves every item each time.
template <class T, class A>
void ReserveGrowing(std::vector<T, A>& Items, size_t Count) {
  if (Count > Items.capacity()) {
    Items.reserve(std::max(Count, std::min(2 * Items.capacity(), Items.max_size())));
  }
}

}  // namespace qor
