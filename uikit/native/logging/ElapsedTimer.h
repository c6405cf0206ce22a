#pragma once
// A probe that says whether a piece of work ran past a threshold; belongs
// to the thread that made it.

#include <cstdint>

#include "util/SteadyStopwatch.h"

class ElapsedTimer {
 public:
  // Nanoseconds of a monotonic clock.
  using Clock = std::int64_t (*)();

  explicit ElapsedTimer(std::int64_t threshold_ms);
  // Stores the milliseconds since construction; true when at least the
  // threshold.
  bool IsTimeout();
  // What the last IsTimeout stored.
  std::int64_t GetElapsed() const { return elapsed_ms_; }
  // Earlier names of the two, for the callers that still use them.
  bool IsOverThreshold() { return IsTimeout(); }
  std::int64_t GetElapsedMs() const { return GetElapsed(); }

  // Every timer made afterwards reads this clock; null restores the steady
  // clock.
  static void SetClockForTesting(Clock clock);

 private:
  std::int64_t threshold_ms_;
  std::int64_t elapsed_ms_ = 0;
  SteadyStopwatch stopwatch_;
  Clock clock_;
  std::int64_t start_ns_ = 0;
};
