#pragma once
// A watched live stream's events: connection and close switch the SDK's
// synchronised signalling, the stream's sync times feed it, and a sixth
// stall beginning within a minute of the oldest of five is reported to the
// in-house back-end.

#include <cstdint>
#include <deque>
#include <functional>

#include "rtmp_guester.h"

namespace vantor {

class RTMPGuesterEventImpl : public ::RTMPGuesterEvent {
 public:
  // Milliseconds since 1970 (UTC).
  using WallClock = std::function<int64_t()>;
  static constexpr int64_t kStallWindowMs = 60000;
  static constexpr size_t kStallHistory = 5;

  explicit RTMPGuesterEventImpl(uint8_t sinkId, WallClock clock = {});
  ~RTMPGuesterEventImpl() override;

  void OnRtmplayerConnected() override;
  void OnRtmplayerStats(int cacheMs, int bytesLastSecond) override;
  void OnRtmplayerCache(int cacheMs, int stallTicks) override;
  void OnRtmplayerClosed(int errorCode) override;
  void OnRtmplayerSyncTimestamp(long long syncTimestamp) override;
  void OnDecoderEvent(int height, int width) override;

  size_t StallCount() const { return m_stallTimes.size(); }

 private:
  uint8_t sink_id_;
  int32_t value_ = 0;
  // Stall starts; the player's one thread touches it.
  std::deque<int64_t> m_stallTimes;
  WallClock clock_;
};

}  // namespace vantor
