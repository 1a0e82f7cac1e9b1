// Port lists and forbidden-port sets are parsed for every object of a configuration on load.

#include <benchmark/benchmark.h>

#include <string>

#include "foundation/integer_range.h"

namespace {

void BM_IntegerRangeSetText(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i) {
    if (!text.empty()) text += ',';
    text += std::to_string((i * 7919) % 100000);
  }
  qor::TIntegerRange range;
  for (auto _ : state) {
    range.SetText(text);
    benchmark::DoNotOptimize(range.GetText());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IntegerRangeSetText)->Arg(16)->Arg(4096);

}  // namespace
