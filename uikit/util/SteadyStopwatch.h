#pragma once
// A monotonic stopwatch; belongs to the thread that made it.

#include <chrono>
#include <cstdint>

class SteadyStopwatch {
 public:
  SteadyStopwatch() { Restart(); }
  void Restart() { start_ns_ = Now(); }
  std::int64_t ElapsedUs() const { return (Now() - start_ns_) / 1000; }
  std::int64_t ElapsedMs() const { return (Now() - start_ns_) / 1000000; }
  bool HasElapsed(std::int64_t ms) const { return ElapsedMs() >= ms; }

 private:
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t start_ns_ = 0;
};
