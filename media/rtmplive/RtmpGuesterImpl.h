// The RTMP guest: one player, a window renderer while playing, and the
// player's events forwarded one to one to the caller.
#pragma once

#include <memory>
#include <string>

#include "rtmp_guester.h"
#include "rtmp_player.h"
#include "video_renderer.h"

namespace vantor_live_kit {

// The statics' volume and playout device stay the defaults of every guest
// made later; this forgets them, as at load.
void ResetGuesterDefaultsForTesting();

class RtmpGuesterImpl : public RTMPGuester, public VantorRtmplayerEvent {
 public:
  explicit RtmpGuesterImpl(RTMPGuesterEvent& event);
  ~RtmpGuesterImpl() override;

  void StartPlay(const char* url, void* window, int streamId) override;
  void StopPlay() override;
  void SetVideoFrameObserver(IVideoFrameObserver* observer, int userData) override;
  RTMPGuester* Self() override { return this; }

  void OnRtmplayerConnected() override { event_->OnRtmplayerConnected(); }
  void OnRtmplayerStats(int cacheMs, int bytes) override { event_->OnRtmplayerStats(cacheMs, bytes); }
  void OnRtmplayerCache(int cacheMs, int stallTicks) override { event_->OnRtmplayerCache(cacheMs, stallTicks); }
  void OnRtmplayerClosed(int errorCode) override { event_->OnRtmplayerClosed(errorCode); }
  void OnRtmplayerSyncTimestamp(long long t) override { event_->OnRtmplayerSyncTimestamp(t); }
  void OnDecoderEvent(int height, int width) override { event_->OnDecoderEvent(height, width); }

  VantorRtmplayerImpl* player() { return player_.get(); }
  VideoRenderer* renderer() { return renderer_.get(); }

 private:
  int streamId_ = 0;
  RTMPGuesterEvent* event_;
  std::string url_;
  bool playing_ = false;
  std::unique_ptr<VantorRtmplayerImpl> player_;
  std::unique_ptr<VideoRenderer> renderer_;
};

}  // namespace vantor_live_kit
