#include "busy_count.h"

void busy_count(uint64_t passes) {
  // A chain of dependent multiplies has a steady latency; each is pinned by
  // an empty asm so the compiler can neither fold nor vectorise the chain.
  uint64_t x = 1;
  for (uint64_t i = 0; i < passes; ++i) {
    for (int j = 0; j < kMultipliesPerPass; ++j) {
      x *= 0x9E3779B97F4A7C15ull;
      asm volatile("" : "+r"(x));
    }
  }
  asm volatile("" : : "r"(x));
}
