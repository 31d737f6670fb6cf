#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "busy_count.h"
#include "spread.h"

namespace {

using Clock = std::chrono::steady_clock;

double time_count(uint64_t passes) {
  const auto start = Clock::now();
  busy_count(passes);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Arg: passes. 1,000,001 is the start delay's hold (k = 1000000), 20,001
// the mouse-step hold.
void BM_busy_count(benchmark::State& state) {
  const auto passes = static_cast<uint64_t>(state.range(0));
  double seconds = 0;
  for (auto _ : state) seconds += time_count(passes);
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["hold_ms"] = per_run * 1e3;
  state.counters["ns_per_pass"] = per_run * 1e9 / static_cast<double>(passes);
}
BENCHMARK(BM_busy_count)
    ->ArgName("passes")
    ->Arg(1000001)->Arg(20001)->Arg(1001)
    ->Unit(benchmark::kMillisecond)
    ->Apply(with_spread);

// The two holds timed alternately, so a change of clock speed during the run
// hits both alike. Their ratio must be 0.02 within 5 %.
void BM_hold_ratio(benchmark::State& state) {
  constexpr double kWanted = 0.02;
  double short_hold = 0, long_hold = 0;
  for (auto _ : state) {
    short_hold += time_count(20001);
    long_hold += time_count(1000001);
  }
  const double ratio = short_hold / long_hold;
  state.counters["ratio"] = ratio;
  state.counters["short_ms"] = short_hold * 1e3 / static_cast<double>(state.iterations());
  state.counters["long_ms"] = long_hold * 1e3 / static_cast<double>(state.iterations());
  if (ratio < kWanted * 0.95 || ratio > kWanted * 1.05) {
    char why[96];
    std::snprintf(why, sizeof why, "hold ratio %.5f is outside 0.02 +- 5%%", ratio);
    state.SkipWithError(why);
  }
}
BENCHMARK(BM_hold_ratio)->Unit(benchmark::kMillisecond)
    ->Apply(with_spread);

}  // namespace

BENCHMARK_MAIN();
