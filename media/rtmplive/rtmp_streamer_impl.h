// The streamer behind VantorRtmpstreamer: owns both encoders and, while a
// URL is published, the push thread.
#pragma once

#include <memory>
#include <mutex>

#include "aac_encoder.h"
#include "h264_encoder.h"
#include "rtmp_push.h"
#include "rtmp_streamer.h"

namespace vantor_live_kit {

class VantorRtmpStreamerImpl : public VantorRtmpstreamer, public AVCodecCallback, public VantorRtmpushCallback {
 public:
  explicit VantorRtmpStreamerImpl(VantorRtmpstreamerEvent& event);
  ~VantorRtmpStreamerImpl() override;

  void SetAudioEnable(bool enable) override;
  void SetVideoEnable(bool enable) override;
  void SetAutoBitrate(bool enable) override;
  void SetVideoParameters(int width, int height, int kbps) override;
  void SetVideoBitrate(int kbps) override;
  void StartPush(const char* url) override;
  void StopPush() override;
  virtual void StartEncode();
  virtual void StopEncode();

  void OnEncodedFrame(bool isAudio, const uint8_t* data, int length, uint32_t timestamp) override;
  void OnRtmpushConnected() override;
  void OnRtmpushReconnecting(int times) override;
  void OnRtmpushFailed() override;
  void OnRtmpushStats(int cacheMs, int bitsPerSecond) override;

  A_AACEncoder* aacEncoder() { return aacEncoder_.get(); }
  V_H264Encoder* h264Encoder() { return h264Encoder_.get(); }
  // Under the lock: what the pusher holds, for tests (null when none).
  template <typename F>
  void WithPusher(F f) {
    std::lock_guard<std::mutex> guard(lock_);
    f(pusher_.get());
  }

 private:
  bool autoBitrate_ = false;
  VantorRtmpstreamerEvent* event_;
  std::unique_ptr<A_AACEncoder> aacEncoder_;
  bool audioMuted_ = false;
  int audioSampleRate_ = 44100;
  int audioChannels_ = 1;
  std::unique_ptr<V_H264Encoder> h264Encoder_;
  int videoWidth_ = 640, videoHeight_ = 480, videoFrameRate_ = 20, videoBitrate_ = 768;
  std::mutex lock_;
  std::unique_ptr<VantorRtmpPush> pusher_;
};

}  // namespace vantor_live_kit
