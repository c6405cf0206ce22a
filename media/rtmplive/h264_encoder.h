// The streamer's H.264 encoder: camera frames wait 140 ms in a
// render-time queue, and a thread of its own encodes the newest released
// one through the WebRTC kit's OpenH264 encoder; the bit rate steps down
// while the push falls behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "aac_encoder.h"
#include "rtmp_video_sink.h"
#include "webrtc/live_thread.h"
#include "webrtc/video_codec.h"

namespace vantor_live_rtc {
class OpenH264Encoder;
}

namespace vantor_live_kit {

constexpr int64_t kEncoderRenderDelayMs = 150;
constexpr int64_t kEncoderQueueDelayMs = 10;
constexpr int64_t kEncoderIdleWaitMs = 200;
constexpr int64_t kEncoderMaxWaitMs = 100;

// Frames ordered by render time, each released `delayMs` before it.
class RenderTimeFrameQueue {
 public:
  explicit RenderTimeFrameQueue(int64_t delayMs) : delayMs_(delayMs) {}
  void Add(std::unique_ptr<vantor_rtc::I420VideoFrame> frame);
  // The newest frame released by `nowMs` (older released ones dropped), or
  // null; *waitMs gets the time to the next release (idle: 200).
  std::unique_ptr<vantor_rtc::I420VideoFrame> TakeNewest(int64_t nowMs, int64_t* waitMs);
  void Clear() { frames_.clear(); }
  size_t size() const { return frames_.size(); }

 private:
  int64_t delayMs_;
  std::deque<std::unique_ptr<vantor_rtc::I420VideoFrame>> frames_;
};

class V_H264Encoder : public vantor_live_rtc::Thread,
                      public vantor_live_rtc::VideoSinkInterface,
                      public vantor_rtc::EncodedImageCallback {
 public:
  explicit V_H264Encoder(AVCodecCallback* callback);
  ~V_H264Encoder() override;

  // The settings before the first frame (the streamer's size, rate, kbps).
  void Configure(int width, int height, int frameRate, int kbps);
  void OnFrame(const vantor_live_rtc::VideoFrame& frame) override;
  // Under the lock: accept (with a key frame requested) or refuse frames.
  void SetAcceptFrames(bool accept);
  void RequestKeyFrame();
  void SetBitrate(int kbps);
  void AdaptBitrate(int cacheMs);
  void SetBaseToCurrent() { baseKbps_ = currentKbps_.load(); }

  int32_t Encoded(const vantor_rtc::EncodedImage& image, const vantor_rtc::CodecSpecificInfo* info,
                  const vantor_rtc::RTPFragmentationHeader* fragmentation) override;

  void Run() override;

  int currentKbps() const { return currentKbps_; }
  int bitrateLevel() const { return bitrateLevel_; }
  void SetBaseKbps(int kbps) { baseKbps_ = kbps; }
  // For tests: pictures encoded, encoders made, the last encoded frame's
  // time stamp and the rates given to the encoder.
  int framesEncoded() const { return framesEncoded_; }
  int encodersCreated() const { return encodersCreated_; }
  uint32_t lastEncodedTimestamp() const { return lastEncodedTimestamp_; }
  int encoderTargetBps();
  // The frame rate the encoder's rate control is given: the settings'
  // maximum, whatever rate the camera's pictures come at (each of them is
  // encoded; the encoder may skip pictures to keep its bit rate).
  uint32_t rateControlFps() {
    std::lock_guard<std::mutex> guard(encoderLock_);
    return codecSettings_.maxFramerate;
  }

 private:
  void EncodeOne(std::unique_ptr<vantor_rtc::I420VideoFrame> frame);

  AVCodecCallback* callback_;
  std::atomic<bool> running_{true};
  bool keyFrameRequested_ = true;
  bool acceptFrames_ = false;
  std::atomic<int> currentKbps_{768};
  std::atomic<int> bitrateLevel_{0};
  std::atomic<int> baseKbps_{768};
  vantor_rtc::VideoCodec codecSettings_;
  std::mutex encoderLock_;  // the encoder object against SetBitrate
  std::unique_ptr<vantor_live_rtc::OpenH264Encoder> encoder_;
  std::mutex lock_;
  RenderTimeFrameQueue frameQueue_{kEncoderQueueDelayMs};
  std::atomic<int> framesEncoded_{0};
  std::atomic<int> encodersCreated_{0};
  std::atomic<uint32_t> lastEncodedTimestamp_{0};
  std::vector<std::vector<uint8_t>> encoded_;  // the encoder thread's own
};

}  // namespace vantor_live_kit
