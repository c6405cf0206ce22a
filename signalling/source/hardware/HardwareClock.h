// A 64-bit millisecond clock over the system's 32-bit millisecond time,
// counting each wrap of the 32-bit time exactly once across threads.
#pragma once

#include <cstdint>

namespace vantor {

uint64_t NowMs64();

// The 32-bit millisecond source (the monotonic clock by default); tests
// step it across the wrap. Null restores the default. Resets the state.
void SetMillisecondSourceForTesting(uint32_t (*source)());

}  // namespace vantor
