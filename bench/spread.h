#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Adds min and max to the mean, median and stddev that Google Benchmark
// reports for repeated runs (--benchmark_repetitions=N).
inline double spread_min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
inline double spread_max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

inline void with_spread(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", spread_min)->ComputeStatistics("max", spread_max);
}
