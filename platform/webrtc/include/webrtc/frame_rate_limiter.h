// Keeps a stream of frames at an encoder's frame rate by dropping frames
// before they are encoded. A frame passes once its time reaches the next
// due time, less a quarter interval for the source's jitter; so a camera at
// twice the rate passes every other frame, one at or below the rate passes
// whole, and a pause in the source never lets a burst through.
//
// Not locked: one thread (or one lock) owns it.
#pragma once

#include <cstdint>

namespace vantor_rtc {

class FrameRateLimiter {
 public:
  // 0 or less lets every frame pass. A new rate starts afresh.
  void SetRate(int framesPerSecond) {
    intervalMs_ = framesPerSecond > 0 ? 1000.0 / framesPerSecond : 0;
    dueMs_ = -1;
  }
  // Whether the frame of `timeMs` (a monotonic clock) goes on.
  bool Pass(int64_t timeMs) {
    if (intervalMs_ <= 0) return true;
    const double t = static_cast<double>(timeMs);
    if (dueMs_ >= 0 && t + intervalMs_ / 4 < dueMs_) return false;
    // On time the due times keep their pace; after a pause they start
    // again from this frame.
    dueMs_ = dueMs_ < 0 || t > dueMs_ + intervalMs_ / 2 ? t + intervalMs_ : dueMs_ + intervalMs_;
    return true;
  }

 private:
  double intervalMs_ = 0;
  double dueMs_ = -1;
};

}  // namespace vantor_rtc
