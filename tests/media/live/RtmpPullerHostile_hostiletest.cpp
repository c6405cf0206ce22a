// The live engine's RTMP pull (the puller and its AV cache, whose units
// are decoded here by the engine's H.264 decoder as the media machine's
// video channel does, with the audio taken every 10 ms as the audio device
// does) against the scripted hostile RTMP peers: bounded memory, errors
// within the read time-out, the next stream playing and one bad piece
// costing only itself (the cases of HostileRtmp.h).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HostileRtmp.h"
#include "Quv_AVCacher.h"
#include "Quv_RtmpPuller.h"
#include "webrtc/h264_coder.h"

namespace {

using vantor_rtc::Quv_RtmpPuller;

class EngineUnderTest : public qortest::PullerUnderTest,
                        public vantor_rtc::Quv_ReceiverCallback,
                        public vantor_rtc::DecodedImageCallback {
 public:
  EngineUnderTest() {
    current_ = this;
    vantor_rtc::VideoCodec settings;
    settings.codecType = vantor_rtc::kVideoCodecH264;
    settings.width = 320;
    settings.height = 240;
    decoder_.InitDecode(&settings, 1);
    decoder_.RegisterDecodeCompleteCallback(this);
    puller_ = std::make_unique<Quv_RtmpPuller>(&Status);
    puller_->setReceiverCallback(this);
  }
  ~EngineUnderTest() override {
    Stop();
    current_ = nullptr;
  }
  void Start(const std::string& url) override {
    puller_->start(url);
    device_ = std::thread([this] {
      int16_t pcm[960];
      while (!stop_) {
        uint32_t count = 0;
        puller_->getCacher()->NeedMorePlayData(480, 2, 48000, pcm, count);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void Stop() override {
    stop_ = true;
    if (device_.joinable()) device_.join();
    if (puller_) puller_->stop();
  }
  int64_t Dropped() override { return static_cast<int64_t>(puller_->getCacher()->droppedVideoUnits()); }
  int timeoutMs() const override { return Quv_RtmpPuller::kTimeoutMs; }

  // The cache's units: the first NAL unit without start code.
  void onAvcDataComing(const uint8_t* data, int size, uint32_t timestamp) override {
    unit_.assign("\x00\x00\x00\x01", 4);
    unit_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    unit_.append(8, '\0');
    vantor_rtc::EncodedImage image;
    image._buffer = reinterpret_cast<uint8_t*>(unit_.data());
    image._length = unit_.size() - 8;
    image._size = unit_.size();
    image._timeStamp = timestamp;
    image._completeFrame = true;
    if (decoder_.Decode(image, false, nullptr, nullptr, -1) == vantor_rtc::kVideoCodecErrSize) RefuseSize();
  }
  void on10MsecPcmDataComing(const uint8_t*, int, int, int, int) override {}
  int32_t Decoded(vantor_rtc::I420VideoFrame& frame) override {
    AddPicture(frame.timestamp(), frame.width());
    return 0;
  }

 private:
  static void Status(int status) {
    EngineUnderTest* self = current_;
    if (status != vantor_rtc::kLiveStatusConnectFailed || self == nullptr) return;
    self->AddFailure(self->puller_->lastError());
  }
  static inline std::atomic<EngineUnderTest*> current_{nullptr};

  std::atomic<bool> stop_{false};
  vantor_rtc::H264Decoder decoder_;  // the cache's play thread's
  std::string unit_;
  std::thread device_;
  std::unique_ptr<Quv_RtmpPuller> puller_;
};

class EngineHostilePeers : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(EngineHostilePeers, Survives) {
  EngineUnderTest engine;
  qortest::RunHostileCase(GetParam(), engine);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineHostilePeers, ::testing::ValuesIn(qortest::HostileRtmpCases()),
                         qortest::HostileCaseNamer());

}  // namespace
