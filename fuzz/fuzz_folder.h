#pragma once

// A target's own folder for the files its reader takes.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/folders.h"

namespace qor::fuzz {

// "<temp>/<Name>.XXXXXX/", made at the first call (one a process, which that call names) and
// removed at exit.
inline const std::string& TempFolder(const char* Name) {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const std::string* folder = [Name] {
    std::string pattern = qor::GetTempDir() + Name + ".XXXXXX";
    if (!mkdtemp(pattern.data())) __builtin_trap();
    auto* made = new std::string(pattern + "/");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*folder, ec);
    });
    return made;
  }();
  return *folder;
}

}  // namespace qor::fuzz
