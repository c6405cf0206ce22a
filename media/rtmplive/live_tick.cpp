/*
 * Gives the time in milliseconds from std::chrono's steady clock or from a replacement function,
 * held in an atomic so that threads can read it while it is swapped.
 */
#include "live_tick.h"

#include <atomic>
#include <chrono>

namespace vantor_live_kit {

namespace {
std::atomic<LiveTickClock> g_clock{nullptr};
}

int64_t LiveNowMs() {
  if (LiveTickClock clock = g_clock.load()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetLiveTickClockForTesting(LiveTickClock clock) { g_clock.store(clock); }

}  // namespace vantor_live_kit
