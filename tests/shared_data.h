#pragma once

// Real files no one here wrote, read in place from the folder beside the checkout
// (../shared/data, and its neighbour ../shared/reliability). A contributor's clone may lack
// them: a test that needs one skips, naming what is missing, except under CI, where it fails.
// QOR_SHARED_DATA names another folder, e.g. a missing one to see the tests without it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "skip_unless_ci.h"

namespace qor::test {

inline std::filesystem::path SharedDataFolder() {
  const char* chosen = std::getenv("QOR_SHARED_DATA");
  return chosen != nullptr && chosen[0] != '\0' ? chosen : QOR_SHARED_DATA_DIR;
}

// A path below the shared data folder ("scl/valid2003.scd", "../reliability/bin_image-slow-1").
inline std::string SharedData(std::string_view Relative) {
  return (SharedDataFolder() / Relative).lexically_normal().string();
}

// Empty when the path is there; else names the outermost part of it that is missing, so that
// every test without the folder gives the same message.
inline std::string MissingSharedData(std::string_view Relative) {
  std::filesystem::path missing = SharedData(Relative);
  std::error_code ignored;
  if (std::filesystem::exists(missing, ignored)) return {};
  while (missing.has_relative_path() && !std::filesystem::exists(missing.parent_path(), ignored))
    missing = missing.parent_path();
  return "shared data missing: " + missing.string();
}

}  // namespace qor::test

// Ends the test unless the shared path is there: a skip, or under CI a failure.
#define REQUIRE_SHARED_DATA(Relative)                                                    \
  if (const std::string qorMissingSharedData = ::qor::test::MissingSharedData(Relative); \
      qorMissingSharedData.empty()) {                                                    \
  } else                                                                                 \
    SKIP_UNLESS_CI(qorMissingSharedData)
