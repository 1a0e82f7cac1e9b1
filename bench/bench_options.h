// Options of the benchmark programs beyond Google Benchmark's own.
#pragma once

namespace qor::bench {

// Objects in the configuration a benchmark builds (--objects N, 100,000 without it).
int ObjectCount();

// Rounds of a benchmark that takes turns between fresh processes (--rounds N, Default without it).
int Rounds(int Default);

}  // namespace qor::bench
