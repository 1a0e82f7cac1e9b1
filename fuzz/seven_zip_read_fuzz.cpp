// Opens arbitrary bytes as a firmware archive (7z) and unpacks it under lowered bounds, checking
// what the unpack promises: whatever the archive holds, the unpack folder ends up with regular
// files and folders only, nothing appears beside it, and a failure is a message rather than a
// crash. The committed seeds hold small archives of each compression and the hostile ones.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "formats/archive.h"

namespace {

namespace fs = std::filesystem;
void Check(bool Ok) {
  if (!Ok) __builtin_trap();
}

std::string gRoot;

void CheckOnlyPlainEntries(const std::string& Folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    Check(lstat(it->path().c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  std::string pattern = (fs::temp_directory_path() / "fuzz7z-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr);
  gRoot = pattern + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = gRoot + "fuzz.7z";
  const std::string target = gRoot + "unpack/";
  std::error_code ec;
  fs::remove_all(target, ec);
  Check(fs::create_directory(target, ec));
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out.flush()));
  }
  qor::TArchiveLimits limits;
  limits.MaxTotalSize = 4u << 20;
  limits.MaxEntries = 2000;
  std::string error;
  if (!qor::Unpack7z(archive, target, limits, error)) Check(!error.empty());
  CheckOnlyPlainEntries(target);
  for (const auto& entry : fs::directory_iterator(gRoot, ec)) {
    const std::string name = entry.path().filename().string();
    Check(name == "fuzz.7z" || name == "unpack");
  }
  return 0;
}
