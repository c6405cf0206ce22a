#include "PusherClock.h"

#include <atomic>

extern "C" {
#include <libavutil/time.h>
}

namespace nimboLivePusher {
namespace {
std::atomic<RelativeClock> g_clock{nullptr};
}

int64_t RelativeTimeUs() {
  RelativeClock clock = g_clock.load();
  return clock ? clock() : av_gettime_relative();
}

void SetRelativeClockForTest(RelativeClock clock) { g_clock = clock; }

}  // namespace nimboLivePusher
