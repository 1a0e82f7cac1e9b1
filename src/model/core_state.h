#pragma once

#include <atomic>
#include <stdexcept>

namespace qor {

// Documents rely on registrations that the layers above the model make (the Linux settings and
// their setup-version bridge). InitCore marks the core initialised once they are in place, so a
// program that forgot to call it fails on its first document instead of silently working
// without Linux settings. Only a suite that tests the model alone marks it by hand.
namespace detail {
inline std::atomic<bool> gCoreInitialised{false};
}  // namespace detail

inline void MarkCoreInitialised() {
  detail::gCoreInitialised.store(true, std::memory_order_release);
}

inline bool IsCoreInitialised() {
  return detail::gCoreInitialised.load(std::memory_order_acquire);
}

inline void CheckCoreInitialised() {
  if (!IsCoreInitialised()) {
    throw std::logic_error("The core is not initialised: call InitCore() first");
  }
}

}  // namespace qor
