// The kit's media time: the system's millisecond tick, truncated to 32
// bits, on the monotonic clock. Tests replace the clock.
#pragma once

#include <cstdint>

namespace vantor_live_kit {

using LiveTickClock = int64_t (*)();

// Milliseconds of the monotonic clock, or of the injected clock.
int64_t LiveNowMs();
inline uint32_t LiveTickMs() { return static_cast<uint32_t>(LiveNowMs()); }
// Null restores the monotonic clock.
void SetLiveTickClockForTesting(LiveTickClock clock);

}  // namespace vantor_live_kit
