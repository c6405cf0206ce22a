#include "utility/TavlaTime.h"

#include <atomic>
#include <chrono>

namespace tavla {
namespace {
std::atomic<ClockFn> g_clock{nullptr};
}

int64_t GetTimestampMs() {
  if (ClockFn clock = g_clock.load()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SetClockForTesting(ClockFn clock) { g_clock.store(clock); }

}  // namespace tavla
