// Counts the bytes the RTMP publisher queues and sends and, once a second
// on its thread "bit_rate_controller_pthread_", adds the excess of queued
// over sent bytes to a backlog. A backlog above kCongestionBytes reports
// congestion; every kEvaluateTicks + 1 ticks (and at once after congestion)
// the samples are evaluated: when the mean queued rate exceeds the mean
// sent rate by more than a tenth of its deviation, the sent rate is
// reported.
//
// The counters are added to from the encoder and publish threads; the
// samples, backlog and callback belong to the controller's thread (or to a
// test calling tick() while the thread is not running). The callback must
// outlive the controller or be replaced before it goes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "LiveStatus.h"
#include "webrtc/system_wrappers.h"

namespace vantor_rtc {

class Quv_RTMP_BitrateController {
 public:
  static constexpr std::chrono::milliseconds kTickInterval{1000};
  static constexpr uint32_t kCongestionBytes = 3000000;
  static constexpr int kEvaluateTicks = 60;

  explicit Quv_RTMP_BitrateController(std::chrono::milliseconds tickInterval = kTickInterval);
  ~Quv_RTMP_BitrateController();
  Quv_RTMP_BitrateController(const Quv_RTMP_BitrateController&) = delete;
  Quv_RTMP_BitrateController& operator=(const Quv_RTMP_BitrateController&) = delete;

  void start();
  void stop();
  void setCallback(Quv_RTMP_BitrateControllerCallback* callback) { callback_ = callback; }
  void addQueuedBytes(uint32_t n) { queued_ += n; }
  void addSentBytes(uint32_t n) { sent_ += n; }

  // One tick without the wait (the thread's pass after its wait).
  void tick();
  uint32_t backlog() const { return backlog_; }
  bool running() const { return running_; }
  // The process-wide tick counter, shared by every controller.
  static int tickCounter() { return s_ticks; }
  static void resetTickCounter() { s_ticks = 0; }

 private:
  static bool Run(void* self);
  bool controllerProcess();
  void evaluate();

  std::atomic<uint32_t> queued_{0};
  std::atomic<uint32_t> sent_{0};
  uint32_t lastQueued_ = 0;
  uint32_t lastSent_ = 0;
  uint32_t backlog_ = 0;
  std::vector<int> queuedSamples_;
  std::vector<int> sentSamples_;
  std::chrono::milliseconds tickInterval_;
  std::unique_ptr<ThreadWrapper> thread_;
  std::unique_ptr<EventWrapper> event_;
  std::atomic<bool> running_{false};
  std::atomic<Quv_RTMP_BitrateControllerCallback*> callback_{nullptr};
  static std::atomic<int> s_ticks;
};

}  // namespace vantor_rtc
