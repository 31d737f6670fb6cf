#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <chrono>
#include <thread>
#include <vector>

#include "form1_description.h"
#include "holders.h"
#include "picture.h"
#include "spread.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<JpegSource>& sources() {
  static const std::vector<JpegSource> s = holder_sources(form1_description());
  return s;
}

// Arg: worker threads, 0 for all cores as the viewer uses. Every iteration
// decodes into a fresh block, so first-touch page faults count as they do
// at start-up.
void BM_decode_all(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto pictures = decode_pictures(sources(), threads);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(pictures.data());
  }
  const double per_run_ms = seconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(sources().size());
  state.counters["threads"] = threads ? threads : std::thread::hardware_concurrency();
  state.counters["wall_ms_per_frame"] = per_run_ms / static_cast<double>(sources().size());
}
BENCHMARK(BM_decode_all)
    ->ArgName("threads")
    ->Arg(0)->Arg(1)->Arg(2)->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(with_spread);

// The share of decoding spent only faulting in the pixel block: the same
// size and advice as decode_pictures' block, each page written once.
void BM_first_touch_pixel_block(benchmark::State& state) {
  const size_t size = sources().size() * size_t{kFrameWidth} * kFrameHeight * 4;
  const bool huge = state.range(0) != 0;
  for (auto _ : state) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    if (huge) madvise(p, size, MADV_HUGEPAGE);
    auto* bytes = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < size; i += 4096) bytes[i] = 1;
    munmap(p, size);
  }
}
BENCHMARK(BM_first_touch_pixel_block)
    ->ArgName("huge_pages")
    ->Arg(1)->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Apply(with_spread);

}  // namespace

BENCHMARK_MAIN();
