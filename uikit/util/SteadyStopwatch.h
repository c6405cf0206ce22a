#pragma once
// A monotonic stopwatch; belongs to the thread that made it.

#include <atomic>
#include <chrono>
#include <cstdint>

class SteadyStopwatch {
 public:
  // Nanoseconds of a monotonic clock.
  using Clock = std::int64_t (*)();

  SteadyStopwatch() { Restart(); }
  void Restart() { start_ns_ = Now(); }
  std::int64_t ElapsedUs() const { return (Now() - start_ns_) / 1000; }
  std::int64_t ElapsedMs() const { return (Now() - start_ns_) / 1000000; }
  bool HasElapsed(std::int64_t ms) const { return ElapsedMs() >= ms; }

  // Tests: every stopwatch of this module reads this clock; null restores
  // the steady clock.
  static void SetClockForTesting(Clock clock) { ClockSlot() = clock; }

 private:
  static std::atomic<Clock>& ClockSlot() {
    static std::atomic<Clock> clock{nullptr};
    return clock;
  }
  static std::int64_t Now() {
    if (const Clock clock = ClockSlot().load()) return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t start_ns_ = 0;
};
