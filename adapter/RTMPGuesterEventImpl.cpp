/*
 * Turns a stream player's events into calls on the signalling SDK's table and on the in-house
 * back-end. Connecting and closing switch synchronised timestamps on and off, and sync times are
 * passed on between them. Cache events feed a short history of stall starts that decides when
 * repeated stalling is reported.
 */
#include "RTMPGuesterEventImpl.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>

#include "SdkCalls.h"
#include "VideoSdkVantorImpl.h"

namespace vantor {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("Vantor"); }

int64_t SystemMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RTMPGuesterEventImpl::RTMPGuesterEventImpl(uint8_t sinkId, WallClock clock)
    : sink_id_(sinkId), clock_(clock ? std::move(clock) : WallClock(&SystemMs)) {
  (void)sink_id_;
}

RTMPGuesterEventImpl::~RTMPGuesterEventImpl() = default;

void RTMPGuesterEventImpl::OnRtmplayerConnected() { SdkCalls().SetEnableSyncTimestamp(true); }

void RTMPGuesterEventImpl::OnRtmplayerStats(int, int) {}

void RTMPGuesterEventImpl::OnRtmplayerCache(int cacheMs, int stallTicks) {
  LOG4CPLUS_DEBUG(Logger(), "OnRtmplayerCache(time:" << cacheMs << ", waitTime " << stallTicks << ")");
  // Only a tick count of 1 enters the history, so one long stall is counted once.
  if (stallTicks != 1) return;
  const int64_t now = clock_();
  if (m_stallTimes.size() < kStallHistory) {
    m_stallTimes.push_back(now);
    return;
  }
  // A clock that went back gives a huge difference.
  const uint64_t since_oldest = static_cast<uint64_t>(now) - static_cast<uint64_t>(m_stallTimes.front());
  // With five starts from 0 to 40000, a sixth at 60000 is still inside the window and is reported;
  // at 60001 the start at 0 is dropped and the new one kept. The unsigned difference sends a clock
  // that went back down this same path.
  if (since_oldest > static_cast<uint64_t>(kStallWindowMs)) {
    m_stallTimes.pop_front();
    m_stallTimes.push_back(now);
    return;
  }
  if (CVideoSdkVantorImpl* sdk = CVideoSdkVantorImpl::GetSdkInstance()) sdk->OnRepeatedStall(value_);
  // Cleared even when no back-end exists; the next report needs five new starts and a sixth.
  m_stallTimes.clear();
}

void RTMPGuesterEventImpl::OnRtmplayerClosed(int errorCode) {
  LOG4CPLUS_DEBUG(Logger(), "OnRtmplayerClosed(errorcode:" << errorCode << ")");
  SdkCalls().SetEnableSyncTimestamp(false);
}

void RTMPGuesterEventImpl::OnRtmplayerSyncTimestamp(long long syncTimestamp) {
  SdkCalls().SetSyncTimestamp(static_cast<uint64_t>(syncTimestamp));
}

void RTMPGuesterEventImpl::OnDecoderEvent(int, int) {}

}  // namespace vantor
