// The live clock shared by the live engine's parts: the kit's real-time
// clock in milliseconds cut to 32 bits, and the milliseconds since the
// process first asked. Tests may put a clock of their own in its place.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantor_rtc {

uint32_t liveClockNowMs();
uint32_t liveClockElapsedMs();

// Tests: while set, liveClockNowMs reads *clock (milliseconds); null puts
// the real clock back. The pointee must outlive its use.
void setLiveClockForTest(const std::atomic<uint32_t>* clock);

}  // namespace vantor_rtc
