// The update server's answer comes from the network: reading it must never crash or hang, a
// refused answer leaves no offers, and every offer sits in exactly one category list, in order.
//
// Input: the whole input is the answer's text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/update_check.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::TKXUpdateCategoryList offers;
  const std::string error =
      qor::ParseUpdateAnswer(std::string_view(reinterpret_cast<const char*>(data), size), offers);
  if (!error.empty()) Check(offers.Count() == 0);
  int inCategories = 0;
  for (int c = 0; c < qor::kUpdateCategoryCount; ++c) {
    const qor::TKXUpdateList& list = *offers.GetCategory(c);
    Check(!list.OwnsItems());
    int last = -1;
    for (int i = 0; i < list.Count(); ++i) {
      Check(list.GetItem(i)->Category == c);
      // In the order of the whole list.
      int at = last + 1;
      while (at < offers.Count() && offers.GetItem(at) != list.GetItem(i)) ++at;
      Check(at < offers.Count());
      last = at;
    }
    inCategories += list.Count();
  }
  Check(inCategories == offers.Count());
  offers.Clear();
  Check(offers.GetCategory(0)->Count() == 0);
  return 0;
}
