#pragma once

// What the archive targets check after an unpack, whatever the archive held.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_check.h"

namespace qor::fuzz {

// Folder holds regular files and folders only: no links, devices or pipes.
inline void CheckOnlyPlainEntries(const std::string& Folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    Check(lstat(it->path().c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)));
  }
}

}  // namespace qor::fuzz
