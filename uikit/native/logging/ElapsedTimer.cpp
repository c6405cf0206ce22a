/*
 * Measures time since construction against a threshold, by a stopwatch or by a test clock that
 * each timer picks up when made.
 */
#include "native/logging/ElapsedTimer.h"

#include <atomic>

namespace {
std::atomic<ElapsedTimer::Clock> g_test_clock{nullptr};
}  // namespace

ElapsedTimer::ElapsedTimer(std::int64_t threshold_ms) : threshold_ms_(threshold_ms), clock_(g_test_clock.load()) {
  if (clock_) start_ns_ = clock_();
}

bool ElapsedTimer::IsTimeout() {
  // Whole milliseconds, the rest cut off: 1999999 ns gives 1.
  elapsed_ms_ = clock_ ? (clock_() - start_ns_) / 1000000 : stopwatch_.ElapsedMs();
  return elapsed_ms_ >= threshold_ms_;
}

void ElapsedTimer::SetClockForTesting(Clock clock) { g_test_clock = clock; }
