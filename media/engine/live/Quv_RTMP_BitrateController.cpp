/*
 * Turns two running byte counters into one sample pair per tick and judges from them whether
 * sending keeps up. start() launches the thread and its periodic timer; the thread repeats
 * controllerProcess(), which waits for the event and runs tick(), and tick() calls evaluate() when
 * a window is full or the backlog trips. stop() clears running_ before it wakes the event, so the
 * woken pass ends without another tick.
 */
#include "Quv_RTMP_BitrateController.h"

#include <cmath>

namespace vantor_rtc {

std::atomic<int> Quv_RTMP_BitrateController::s_ticks{0};

Quv_RTMP_BitrateController::Quv_RTMP_BitrateController(std::chrono::milliseconds tickInterval)
    : tickInterval_(tickInterval),
      thread_(ThreadWrapper::CreateThread(&Run, this, kNormalPriority, "bit_rate_controller_pthread_")),
      event_(EventWrapper::Create()) {}

Quv_RTMP_BitrateController::~Quv_RTMP_BitrateController() { stop(); }

void Quv_RTMP_BitrateController::start() {
  if (running_) return;
  running_ = true;
  unsigned int id = 0;
  thread_->Start(id);
  event_->StartTimer(true, static_cast<unsigned long>(tickInterval_.count()));
}

void Quv_RTMP_BitrateController::stop() {
  if (!running_) return;
  running_ = false;
  event_->Set();
  event_->StopTimer();
  thread_->Stop();
}

bool Quv_RTMP_BitrateController::Run(void* self) {
  return static_cast<Quv_RTMP_BitrateController*>(self)->controllerProcess();
}

bool Quv_RTMP_BitrateController::controllerProcess() {
  if (!running_) return false;
  event_->Wait(static_cast<unsigned long>(tickInterval_.count()));
  if (!running_) return false;
  tick();
  return true;
}

void Quv_RTMP_BitrateController::tick() {
  const uint32_t queued = queued_;
  const uint32_t sent = sent_;
  // Unsigned subtraction keeps the difference right when the counter wraps: from 4294967290 to 5
  // it gives 11.
  const int q = static_cast<int>(queued - lastQueued_);
  queuedSamples_.push_back(q);
  lastQueued_ = queued;
  const int s = static_cast<int>(sent - lastSent_);
  sentSamples_.push_back(s);
  lastSent_ = sent;
  if (q - s > 0) backlog_ += static_cast<uint32_t>(q - s);
  ++s_ticks;
  Quv_RTMP_BitrateControllerCallback* callback = callback_;
  if (backlog_ > kCongestionBytes && callback != nullptr) {
    s_ticks = 0;
    backlog_ = 0;
    callback->onSendCongestion();
    evaluate();
  }
  // Congestion has just zeroed the counter, so its evaluation is not followed by a second one
  // here.
  if (s_ticks > kEvaluateTicks) {
    s_ticks = 0;
    evaluate();
  }
}

void Quv_RTMP_BitrateController::evaluate() {
  auto mean = [](const std::vector<int>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (int v : samples) sum += v;
    return sum / static_cast<double>(samples.size());
  };
  const int queuedMean = static_cast<int>(mean(queuedSamples_));
  queuedSamples_.clear();
  const int sentMean = static_cast<int>(mean(sentSamples_));
  double squares = 0;
  for (int v : sentSamples_) squares += (static_cast<double>(v) - sentMean) * (static_cast<double>(v) - sentMean);
  const int deviation = sentSamples_.empty() ? 0 : static_cast<int>(std::sqrt(squares / sentSamples_.size()));
  sentSamples_.clear();
  Quv_RTMP_BitrateControllerCallback* callback = callback_;
  // Sent samples of 100 and 200 have mean 150 and deviation 50, so the threshold is 155: a queued
  // mean of 156 reports 150, one of 155 reports nothing.
  if (queuedMean > deviation / 10 + sentMean && callback != nullptr) callback->onBitrateUpdate(sentMean);
}

}  // namespace vantor_rtc
