// The process's peak memory, which the benchmarks' helper programs print.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::bench {

// The high-water mark of the resident set in kB (VmHWM), -1 when unknown.
inline long PeakResidentKB() {
  long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) {
        kb = std::strtol(line + 6, nullptr, 10);
        break;
      }
    }
    std::fclose(f);
  }
  return kb;
}

}  // namespace qor::bench
