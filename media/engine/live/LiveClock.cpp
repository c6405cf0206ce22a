#include "LiveClock.h"

#include "webrtc/system_wrappers.h"

namespace vantor_rtc {
namespace {

std::atomic<const std::atomic<uint32_t>*> g_testClock{nullptr};

}  // namespace

uint32_t liveClockNowMs() {
  if (const std::atomic<uint32_t>* clock = g_testClock.load(); clock != nullptr) return clock->load();
  static Clock* const clock = Clock::GetRealTimeClock();
  return static_cast<uint32_t>(clock->TimeInMilliseconds());
}

uint32_t liveClockElapsedMs() {
  static Clock* const clock = Clock::GetRealTimeClock();
  static const int64_t start = clock->TimeInMilliseconds();
  return static_cast<uint32_t>(clock->TimeInMilliseconds() - start);
}

void setLiveClockForTest(const std::atomic<uint32_t>* clock) { g_testClock = clock; }

}  // namespace vantor_rtc
