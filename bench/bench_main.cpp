// The benchmarks' main: the core starts before any benchmark runs, as in the program, with the
// device links on loopback. Our own options are taken out before Google Benchmark sees the
// rest, which it would refuse.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "bench_options.h"
#include "core/core_init.h"
#include "loopback_links.h"

namespace {

int gObjectCount = 100000;

// Takes "--objects N" and "--objects=N" out of the arguments; false on a bad value.
bool TakeOwnOptions(int& Argc, char** Argv) {
  int kept = 1;
  for (int i = 1; i < Argc; ++i) {
    std::string_view arg = Argv[i];
    std::string_view value;
    if (arg == "--objects") {
      value = i + 1 < Argc ? std::string_view(Argv[++i]) : std::string_view();
    } else if (arg.starts_with("--objects=")) {
      value = arg.substr(std::strlen("--objects="));
    } else {
      Argv[kept++] = Argv[i];
      continue;
    }
    int count = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 1) {
      std::fprintf(stderr, "--objects needs a positive number, not \"%.*s\"\n",
                   static_cast<int>(value.size()), value.data());
      return false;
    }
    gObjectCount = count;
  }
  Argc = kept;
  Argv[kept] = nullptr;
  return true;
}

}  // namespace

int qor::bench::ObjectCount() { return gObjectCount; }

int main(int argc, char** argv) {
  qor::InitCore();
  qor::test::KeepDeviceLinksOnLoopback();
  if (!TakeOwnOptions(argc, argv)) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
