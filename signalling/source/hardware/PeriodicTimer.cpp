#include "hardware/PeriodicTimer.h"

namespace vantor {

PeriodicTimer::PeriodicTimer(Function function, void* target)
    : thread_(&PeriodicTimer::Tick, this), target_(target), function_(function) {}

PeriodicTimer::~PeriodicTimer() { Stop(); }

bool PeriodicTimer::Start(int32_t interval_ms) {
  interval_ms_ = interval_ms;
  stopping_ = false;
  // Already signalled: the first wait returns at once, so the function runs
  // twice before the first interval.
  wake_.Set();
  return thread_.Start();
}

bool PeriodicTimer::Stop() {
  stopping_ = true;
  wake_.Set();
  return thread_.Stop();
}

bool PeriodicTimer::Tick(void* self_pointer) {
  auto* self = static_cast<PeriodicTimer*>(self_pointer);
  if (self->function_ == nullptr || self->stopping_) return false;
  self->function_(self->target_);
  const int32_t interval = self->interval_ms_;
  self->wake_.Wait(interval < 0 ? Event::kInfinite : static_cast<int32_t>(interval));
  return !self->stopping_;
}

}  // namespace vantor
