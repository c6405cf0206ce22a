// The live engine's RTMP pull as the scripted-peer tests drive it: the
// puller and its AV cache, whose units the engine's H.264 decoder decodes
// as the media machine's video channel does, with the audio taken every
// 10 ms as the audio device does. Every status it tells is kept with what
// the puller knew then.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostileRtmp.h"
#include "Quv_AVCacher.h"
#include "Quv_RtmpPuller.h"
#include "webrtc/h264_coder.h"

namespace livetest {

using Clock = std::chrono::steady_clock;
using vantor_rtc::Quv_RtmpPuller;

class EngineUnderTest : public qortest::PullerUnderTest,
                        public vantor_rtc::Quv_ReceiverCallback,
                        public vantor_rtc::DecodedImageCallback {
 public:
  // A status as told, with what the puller knew then.
  struct Told {
    int status = 0;
    int lastError = 0;
    int reconnects = 0;
    int refused = 0;
    Clock::time_point at;
  };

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
    // 10 ms pulls at a device's rate whatever the load: a late pull is
    // followed at once by those its delay held, up to a device's buffer.
    device_ = std::thread([this] {
      int16_t pcm[960];
      auto next = Clock::now();
      while (!stop_) {
        // A connection lost and taken again is told in the log and by the
        // count, not always by a status.
        for (const int taken = puller_->reconnects(); takenAgain_ < taken; ++takenAgain_) {
          AddFailure(puller_->lastError());
        }
        uint32_t count = 0;
        puller_->getCacher()->NeedMorePlayData(480, 2, 48000, pcm, count);
        AddSound(pcm, static_cast<int>(count), 2);
        next += std::chrono::milliseconds(10);
        const auto now = Clock::now();
        if (now - next > std::chrono::milliseconds(200)) next = now;
        std::this_thread::sleep_until(next);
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
  bool retriesBeforePlay() const override { return false; }
  // The puller drops the pictures of a size beyond the limit itself.
  bool SizeRefused() override { return PullerUnderTest::SizeRefused() || puller_->sizesRefused() > 0; }
  bool ToldUnplayable() override { return puller_->picturesRefused() > 0; }
  Quv_RtmpPuller& puller() { return *puller_; }
  bool PassStampsUnchanged() override {
    puller_->clock().SetPassThroughForTesting(true);
    return true;
  }
  int64_t Discontinuities() override { return static_cast<int64_t>(puller_->discontinuities()); }
  int64_t UnheardAudio() override { return static_cast<int64_t>(puller_->getCacher()->unheardAudioChunks()); }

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
    // Shown when the cache decided it, however long a held thread took.
    due_ = Clock::now() - std::chrono::milliseconds(std::max(0, puller_->getCacher()->releasedLateMs()));
    if (decoder_.Decode(image, false, nullptr, nullptr, -1) == vantor_rtc::kVideoCodecErrSize) RefuseSize();
  }
  void on10MsecPcmDataComing(const uint8_t*, int, int, int, int) override {}
  int32_t Decoded(vantor_rtc::I420VideoFrame& frame) override {
    AddPicture(frame.timestamp(), frame.width());
    const int w = frame.width(), h = frame.height(), stride = frame.stride(vantor_rtc::kYPlane);
    if (w >= 16 && h >= 16) {
      int sum = 0;
      for (int y = h / 2 - 4; y < h / 2 + 4; ++y) {
        for (int x = w / 2 - 4; x < w / 2 + 4; ++x) sum += frame.buffer(vantor_rtc::kYPlane)[y * stride + x];
      }
      AddLuma(sum / 64, due_);
    }
    return 0;
  }

  std::vector<Told> Statuses() {
    std::lock_guard<std::mutex> guard(lock_);
    return told_;
  }
  template <class F>
  bool WaitFor(F done) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(120), [&] { return done(told_); });
  }

 private:
  static void Status(int status) {
    EngineUnderTest* self = current_;
    if (self == nullptr) return;
    // A failure that ends the pull is told by 2; one taken again the
    // device thread finds in the count of connections made again.
    if (status == vantor_rtc::kLiveStatusConnectFailed) self->AddFailure(self->puller_->lastError());
    std::lock_guard<std::mutex> guard(self->lock_);
    self->told_.push_back({status, self->puller_->lastError(), self->puller_->reconnects(),
                           self->puller_->picturesRefused(), Clock::now()});
    self->changed_.notify_all();
  }
  static inline std::atomic<EngineUnderTest*> current_{nullptr};

  std::atomic<bool> stop_{false};
  int takenAgain_ = 0;  // the device thread's
  vantor_rtc::H264Decoder decoder_;  // the cache's play thread's
  std::string unit_;
  Clock::time_point due_;  // of the unit being decoded
  std::thread device_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Told> told_;
  std::unique_ptr<Quv_RtmpPuller> puller_;
};

}  // namespace livetest
