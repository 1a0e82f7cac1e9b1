// Timing by rounds in the benchmarks and their helper programs.
#pragma once

#include <chrono>

namespace qor::bench {

// At least this many rounds and this long, so that a best round is found on a busy machine too.
inline constexpr int kRounds = 7;
inline constexpr double kMinMs = 1000;

// Keeps a result alive so that the optimiser cannot drop the work that made it.
template <typename T>
void Keep(const T& Value) {
  asm volatile("" : : "r,m"(Value) : "memory");
}

inline double MsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
      .count();
}

}  // namespace qor::bench
