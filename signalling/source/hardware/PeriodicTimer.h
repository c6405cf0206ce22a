// Calls a function with its target from a thread of its own: twice at
// once when started, then once per interval, until Stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "Utility/event.h"
#include "hardware/LoopThread.h"

namespace vantor {

class PeriodicTimer {
 public:
  using Function = void (*)(void* target);

  PeriodicTimer(Function function, void* target);
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  bool Start(int32_t interval_ms);
  // The thread's stop result.
  bool Stop();

 private:
  static bool Tick(void* self);

  Event wake_{false, false};
  LoopThread thread_;
  std::atomic<int32_t> interval_ms_{-1};
  // Set before the wake-up, so a firing that takes the wake-up ends too.
  std::atomic<bool> stopping_{false};
  void* target_;
  Function function_;
};

}  // namespace vantor
