// The benchmarks' main: the core starts before any benchmark runs, as in the program.

#include <benchmark/benchmark.h>

#include "core/core_init.h"

int main(int argc, char** argv) {
  qor::InitCore();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
