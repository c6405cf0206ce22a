#pragma once
// The RTMP live kit's guest event interface, as the adapter observes it.
// The kit's own header takes its place once the kit is built here.

namespace vantor_live_kit {

class RTMPGuesterEvent {
 public:
  virtual ~RTMPGuesterEvent() = default;
  virtual void OnRtmplayerConnected() = 0;
  virtual void OnRtmplayerStats(int cacheMs, int bytesLastSecond) = 0;
  virtual void OnRtmplayerCache(int cacheMs, int stallTicks) = 0;
  virtual void OnRtmplayerClosed(int errorCode) = 0;
  virtual void OnRtmplayerSyncTimestamp(long long syncTimestamp) = 0;
  // Height first.
  virtual void OnDecoderEvent(int height, int width) = 0;
};

}  // namespace vantor_live_kit
