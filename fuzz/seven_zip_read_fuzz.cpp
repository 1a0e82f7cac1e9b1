// Opens arbitrary bytes as a firmware archive (7z) and unpacks it under lowered bounds, checking
// what the unpack promises: whatever the archive holds, the unpack folder ends up with regular
// files and folders only, nothing appears beside it, and a failure is a message rather than a
// crash. The committed seeds hold small archives of each compression and the hostile ones.
//
// The 7z reader sizes some of its tables from counts in the archive's header and leaves them
// untouched until the header fills them: a few hostile bytes reserve gigabytes of address space
// but not of memory, and an impossible size fails as an error. The run therefore bounds what is
// resident (-rss_limit_mb) rather than what one allocation reserves, and an allocation the
// address space cannot hold returns null as it does outside the sanitizer.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "formats/archive.h"
#include "unpack_check.h"

namespace {

namespace fs = std::filesystem;
using qor::fuzz::Check;
using qor::fuzz::CheckOnlyPlainEntries;

std::string gRoot;

}  // namespace

extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

// Present only under libFuzzer: the replay of the seeds takes no flags.
extern "C" __attribute__((weak)) int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                                         int (*UserCb)(const uint8_t*, size_t));

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (LLVMFuzzerRunDriver != nullptr) {
    // Read before the flags are parsed; a flag given on the command line after it still wins.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char reserve[] = "-malloc_limit_mb=1048576";
    arguments.insert(arguments.begin() + 1, reserve);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
  }
  std::string pattern = (fs::temp_directory_path() / "fuzz7z-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr);
  gRoot = pattern + "/";
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(gRoot, ec);
  });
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
