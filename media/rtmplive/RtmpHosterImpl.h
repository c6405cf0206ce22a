// The host behind RTMPHoster: the camera with its preview and the video
// filter, the microphone through the kit's audio device, and one streamer;
// camera changes and the start and stop of publishing run on the host's
// worker thread.
#pragma once

#include <memory>
#include <string>

#include "live_capturer.h"
#include "rtmp_audio_device.h"
#include "rtmp_hoster.h"
#include "rtmp_streamer_impl.h"
#include "video_filter.h"
#include "video_renderer.h"
#include "webrtc/live_thread.h"

namespace vantor_live_kit {

constexpr uint32_t kHostStartMessage = 1010;
constexpr uint32_t kHostStopMessage = 1011;
constexpr int kHostStartDelayMs = 500;

struct VideoProfile {
  int captureWidth, captureHeight;
  int streamWidth, streamHeight;
  int kbps;
};
// Profile 3 for any value outside 0 to 4.
VideoProfile ProfileOf(int profile);

class RtmpHosterImpl : public RTMPHoster,
                       public VantorRtmpstreamerEvent,
                       public vantor_live_rtc::MessageHandler,
                       public AVAudioRecordCallback {
 public:
  explicit RtmpHosterImpl(RTMPHosterEvent& event);
  ~RtmpHosterImpl() override;

  void SetAudioEnable(bool enable) override;
  void ReservedSlot1(int) override {}
  void SetLocalRender(void* window) override;
  void SetVideoCapturer(void* window) override;
  void SetVideoProfile(int profile) override;
  void StartRtmpStream(const char* url) override;
  void StopRtmpStream() override;
  RTMPHoster* Self() override { return this; }

  void OnMessage(vantor_live_rtc::Message* msg) override;
  void OnRecordedData(const void* samples, int samplesPerChannel, int bytesPerSample, int channels, int sampleRate,
                      int delayMs) override;

  bool ReservedQuery1() override { return false; }
  void OnRtmpstreamerConnected() override { event_->OnRtmphosterConnected(); }
  void OnRtmpstreamerReconnecting(int times) override { event_->OnRtmphosterReconnecting(times); }
  void OnRtmpstreamerClosed(int errorCode) override { event_->OnRtmphosterClosed(errorCode); }
  void OnRtmpstreamerFailed() override { event_->OnRtmphosterFailed(); }
  void OnRtmpstreamerStats(int cacheMs, int bitsPerSecond) override {
    event_->OnRtmphosterStats(cacheMs, bitsPerSecond);
  }

  // For tests.
  VantorRtmpStreamerImpl* streamer() { return streamer_.get(); }
  VideoFilter* filter() { return &filter_; }
  int captureWidth() const { return captureWidth_; }
  int captureHeight() const { return captureHeight_; }
  int streamWidth() const { return streamWidth_; }
  int streamHeight() const { return streamHeight_; }
  bool hasCapturer() const { return capturer_ != nullptr; }

 private:
  void ReplaceCapturer(std::unique_ptr<LiveCapturer> capturer);
  void RemoveCapturer();

  RTMPHosterEvent* event_;
  std::unique_ptr<VantorRtmpAudioDevice> audioDevice_;
  vantor_live_rtc::Thread workerThread_;
  bool streaming_ = false;
  std::string url_;
  std::unique_ptr<VantorRtmpStreamerImpl> streamer_;
  int captureWidth_ = 640, captureHeight_ = 480;
  int streamWidth_ = 640, streamHeight_ = 360;
  std::unique_ptr<LiveCapturer> capturer_;
  VideoFilter filter_;
  std::unique_ptr<VideoRenderer> renderer_;
};

}  // namespace vantor_live_kit
