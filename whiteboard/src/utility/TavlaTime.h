// The library's wall clock, in milliseconds since 1970-01-01 UTC. Tests may
// replace it; the replacement must be callable from any thread.
#pragma once

#include <cstdint>

namespace tavla {

int64_t GetTimestampMs();

using ClockFn = int64_t (*)();
// nullptr restores the system clock.
void SetClockForTesting(ClockFn clock);

}  // namespace tavla
