#pragma once

// The check every target shares: a broken promise stops the run where the fuzzer sees it.

namespace qor::fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace qor::fuzz
