#pragma once

#include <cstdint>

// Dependent multiplies per counting pass: about 40 ns a pass on a 3 GHz
// core, so 1,000,001 passes hold a frame for about 40 ms.
inline constexpr int kMultipliesPerPass = 46;

// Makes `passes` passes of fixed busy work that the optimiser cannot remove.
// Reads no clock and never sleeps: the count alone sets the time.
void busy_count(uint64_t passes);
