#pragma once
// The media library's relative microsecond clock, injectable for tests.

#include <cstdint>

namespace nimboLivePusher {

using RelativeClock = int64_t (*)();
// av_gettime_relative unless a test set another.
int64_t RelativeTimeUs();
void SetRelativeClockForTest(RelativeClock clock);

}  // namespace nimboLivePusher
