// Time helpers of the SDK interface.
#pragma once

#include <cstdint>

namespace quvsdk {

// Milliseconds since 1970-01-01 00:00 UTC. When given, pair receives the
// seconds and the milliseconds times 1000.
uint64_t GetTimeMillis(int32_t* pair = nullptr);
// Test seam: the clock GetTimeMillis reads (null: the system clock).
void SetTimeMillisClockForTest(uint64_t (*now)());

// The local date as "YYYY-MM-DD" into a buffer of at least 11 bytes.
void GetLocalDateString(char* buffer);

// Sleeps microseconds / 1000 milliseconds; below 1000 it only yields.
void SleepMicroseconds(unsigned microseconds);

}  // namespace quvsdk
