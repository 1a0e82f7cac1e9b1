// The benchmarks' main: the core starts before any benchmark runs, as in the program, with the
// device links on loopback. Our own options are taken out before Google Benchmark sees the
// rest, which it would refuse.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "bench_options.h"
#include "core/core_init.h"
#include "loopback_links.h"

namespace {

int gObjectCount = 100000;
int gRounds = 0;

// Takes "--objects N", "--rounds N" and their "=N" forms out of the arguments; false on a bad
// value.
bool TakeOwnOptions(int& Argc, char** Argv) {
  int kept = 1;
  for (int i = 1; i < Argc; ++i) {
    std::string_view arg = Argv[i];
    std::string_view value;
    int* target = nullptr;
    std::string_view option;
    for (auto [name, into] : {std::pair{std::string_view("--objects"), &gObjectCount},
                              std::pair{std::string_view("--rounds"), &gRounds}}) {
      if (arg == name) {
        value = i + 1 < Argc ? std::string_view(Argv[++i]) : std::string_view();
      } else if (arg.starts_with(name) && arg.substr(name.size()).starts_with('=')) {
        value = arg.substr(name.size() + 1);
      } else {
        continue;
      }
      target = into;
      option = name;
      break;
    }
    if (target == nullptr) {
      Argv[kept++] = Argv[i];
      continue;
    }
    int count = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 1) {
      std::fprintf(stderr, "%.*s needs a positive number, not \"%.*s\"\n",
                   static_cast<int>(option.size()), option.data(), static_cast<int>(value.size()),
                   value.data());
      return false;
    }
    *target = count;
  }
  Argc = kept;
  Argv[kept] = nullptr;
  return true;
}

}  // namespace

int qor::bench::ObjectCount() {
  return gObjectCount;
}

int qor::bench::Rounds(int Default) {
  return gRounds > 0 ? gRounds : Default;
}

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
