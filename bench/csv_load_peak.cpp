// Loads one CSV configuration file and prints the process's peak resident size and the load's
// time. It runs as a fresh process so that the peak holds only what loading the file needs, not
// a benchmark's own fixtures, and so that the benchmark can time a whole open from outside.
//   csv_load_peak <file>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "core/core_init.h"
#include "formats/csv_format.h"
#include "model/setup_data.h"
#include "peak_resident.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <csv-file>\n", argv[0]);
    return 2;
  }
  qor::InitCore();
  try {
    qor::TKXSetupData target;
    target.SetLimits(false);
    qor::TCSVFileFormat format;
    format.SetSetupData(&target);
    auto start = std::chrono::steady_clock::now();
    if (!format.LoadFromFile(argv[1])) {
      std::fprintf(stderr, "%s: not read\n", argv[1]);
      return 1;
    }
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Measured while the loaded configuration is still alive.
    std::printf("peak_MB=%.1f load_ms=%.1f objects=%d\n",
                static_cast<double>(qor::bench::PeakResidentKB()) / 1024.0, ms,
                target.GetTotalObjectCount());
    // A user waits for the open, not for the teardown, so the model is left to the exit; the
    // benchmark times destroying a model on its own.
    std::fflush(stdout);
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
