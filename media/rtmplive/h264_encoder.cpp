/*
 * Turns camera pictures into H.264 on a thread of its own. OnFrame queues a frame with a render
 * time, Run takes out what is due, and EncodeOne encodes it; Encoded collects the output, which
 * reaches the callback after the encode. lock_ guards the queue and the accept and key-frame
 * flags, encoderLock_ the encoder and its settings; the two are taken one after the other, not
 * nested.
 */
#include "h264_encoder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "live_tick.h"
#include "webrtc/openh264_encoder.h"

namespace vantor_live_kit {

void RenderTimeFrameQueue::Add(std::unique_ptr<vantor_rtc::I420VideoFrame> frame) {
  // Searching from the back places an in-order frame at once, and the strict comparison keeps
  // frames of equal render time in arrival order.
  auto at = frames_.end();
  while (at != frames_.begin() && (*(at - 1))->render_time_ms() > frame->render_time_ms()) --at;
  frames_.insert(at, std::move(frame));
}

// A frame that arrives at 1000 has render time 1150 and, with a delay of 10, is released at 1140.
// At 1130 the result is null and *waitMs is 10.
std::unique_ptr<vantor_rtc::I420VideoFrame> RenderTimeFrameQueue::TakeNewest(int64_t nowMs, int64_t* waitMs) {
  std::unique_ptr<vantor_rtc::I420VideoFrame> taken;
  while (!frames_.empty() && frames_.front()->render_time_ms() - delayMs_ <= nowMs) {
    taken = std::move(frames_.front());
    frames_.pop_front();
  }
  *waitMs = frames_.empty() ? kEncoderIdleWaitMs : frames_.front()->render_time_ms() - delayMs_ - nowMs;
  return taken;
}

V_H264Encoder::V_H264Encoder(AVCodecCallback* callback) : callback_(callback) {
  codecSettings_.codecType = vantor_rtc::kVideoCodecH264;
  codecSettings_.width = 640;
  codecSettings_.height = 480;
  codecSettings_.startBitrate = 768;
  codecSettings_.maxBitrate = 1024;
  codecSettings_.targetBitrate = 768;
  codecSettings_.maxFramerate = 20;
  codecSettings_.qpMax = 0;
  codecSettings_.codecSpecific.H264.frameDroppingOn = true;
  codecSettings_.codecSpecific.H264.keyFrameInterval = 60;
  codecSettings_.mode = vantor_rtc::kRealtimeVideo;
  SetName("V_H264Encoder");
  // Started last, because the thread reads codecSettings_ when it makes an encoder.
  Start();
}

V_H264Encoder::~V_H264Encoder() {
  running_ = false;
  Stop();
  {
    std::lock_guard<std::mutex> guard(lock_);
    frameQueue_.Clear();
  }
  std::lock_guard<std::mutex> guard(encoderLock_);
  if (encoder_ != nullptr) encoder_->Release();
  encoder_.reset();
}

// An existing encoder is not told of the new rates here; they reach it through SetBitrate or the
// next InitEncode. AdaptBitrate's base stays as it was until SetBaseToCurrent or SetBaseKbps.
void V_H264Encoder::Configure(int width, int height, int frameRate, int kbps) {
  {
    std::lock_guard<std::mutex> guard(encoderLock_);
    codecSettings_.width = static_cast<uint16_t>(width);
    codecSettings_.height = static_cast<uint16_t>(height);
    codecSettings_.maxFramerate = static_cast<uint8_t>(frameRate);
    codecSettings_.startBitrate = codecSettings_.targetBitrate = codecSettings_.maxBitrate =
        static_cast<uint32_t>(kbps);
    currentKbps_ = kbps;
  }
}

void V_H264Encoder::OnFrame(const vantor_live_rtc::VideoFrame& frame) {
  if (frame.buffer == nullptr || frame.buffer->IsZeroSize()) return;
  const int64_t now = LiveNowMs();
  std::lock_guard<std::mutex> guard(lock_);
  if (!acceptFrames_) return;
  // The capturer refills one frame object for picture after picture, so the queue needs one of its
  // own.
  auto copy = std::make_unique<vantor_rtc::I420VideoFrame>(*frame.buffer);
  copy->set_render_time_ms(now + kEncoderRenderDelayMs);
  copy->set_timestamp(frame.buffer->timestamp());
  frameQueue_.Add(std::move(copy));
}

void V_H264Encoder::SetAcceptFrames(bool accept) {
  std::lock_guard<std::mutex> guard(lock_);
  if (accept) keyFrameRequested_ = true;
  acceptFrames_ = accept;
}

void V_H264Encoder::RequestKeyFrame() {
  std::lock_guard<std::mutex> guard(lock_);
  keyFrameRequested_ = true;
}

void V_H264Encoder::SetBitrate(int kbps) {
  currentKbps_ = kbps;
  std::lock_guard<std::mutex> guard(encoderLock_);
  // Stored even without an encoder, so that the next one made starts at this rate.
  codecSettings_.startBitrate = codecSettings_.targetBitrate = codecSettings_.maxBitrate = static_cast<uint32_t>(kbps);
  if (encoder_ != nullptr) {
    encoder_->SetRates(static_cast<uint32_t>(kbps), codecSettings_.maxFramerate, 0, static_cast<uint32_t>(kbps));
  }
}

int V_H264Encoder::encoderTargetBps() {
  std::lock_guard<std::mutex> guard(encoderLock_);
  return encoder_ != nullptr ? encoder_->targetBitrateBps() : 0;
}

// With a base of 768 the steps are 768, 576, 384 and 256 kbps. A growing cache lowers the rate at
// 3000, 5000 and 10000 ms; the way back needs 7000, 4000 or 1000 ms, so a cache hovering near a
// limit does not switch the rate to and fro. At half rate, 4500 ms changes nothing and 4000 ms
// brings three quarters.
void V_H264Encoder::AdaptBitrate(int cacheMs) {
  const int base = baseKbps_;
  const int level = bitrateLevel_;
  if (cacheMs < 0) return;
  if (cacheMs < 3000) {
    if (level != 0 && cacheMs <= 1000) {
      bitrateLevel_ = 0;
      SetBitrate(base);
    }
  } else if (cacheMs < 5000) {
    if (level == 0 || (level >= 5000 && cacheMs <= 4000)) {
      bitrateLevel_ = 3000;
      SetBitrate(base * 3 / 4);
    }
  } else if (cacheMs < 10000) {
    if (level <= 3000 || (level >= 10000 && cacheMs <= 7000)) {
      bitrateLevel_ = 5000;
      SetBitrate(base / 2);
    }
  } else if (level <= 5000) {
    bitrateLevel_ = 10000;
    SetBitrate(base / 3);
  }
}

int32_t V_H264Encoder::Encoded(const vantor_rtc::EncodedImage& image, const vantor_rtc::CodecSpecificInfo*,
                               const vantor_rtc::RTPFragmentationHeader*) {
  // Handed on once the encoder's lock is left (see EncodeOne).
  if (image._buffer != nullptr && image._length > 0) {
    encoded_.emplace_back(image._buffer, image._buffer + image._length);
  }
  return 0;
}

void V_H264Encoder::EncodeOne(std::unique_ptr<vantor_rtc::I420VideoFrame> frame) {
  std::vector<vantor_rtc::VideoFrameType> types{vantor_rtc::kDeltaFrame};
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Read and cleared under one lock, so a request made later stands for the next frame.
    if (keyFrameRequested_) {
      types[0] = vantor_rtc::kKeyFrame;
      keyFrameRequested_ = false;
    }
  }
  {
    std::lock_guard<std::mutex> guard(encoderLock_);
    // The encoder is set up for one size, so a frame of another size replaces it.
    if (frame->width() != codecSettings_.width || frame->height() != codecSettings_.height) {
      codecSettings_.width = static_cast<uint16_t>(frame->width());
      codecSettings_.height = static_cast<uint16_t>(frame->height());
      if (encoder_ != nullptr) encoder_->Release();
      encoder_.reset();
    }
    if (encoder_ == nullptr) {
      encoder_ = std::make_unique<vantor_live_rtc::OpenH264Encoder>();
      encoder_->InitEncode(&codecSettings_, 1, 0);
      encoder_->RegisterEncodeCompleteCallback(this);
      ++encodersCreated_;
      // A new encoder opens with an IDR picture of its own.
      types[0] = vantor_rtc::kKeyFrame;
    }
    lastEncodedTimestamp_ = frame->timestamp();
    encoder_->Encode(*frame, nullptr, &types);
    ++framesEncoded_;
  }
  // Outside the encoder's lock: the streamer's lock is taken in the
  // callback, and the push thread sets bit rates under it.
  for (const std::vector<uint8_t>& image : encoded_) {
    if (callback_ != nullptr) {
      // The stamp is the tick at hand-on, not the frame's render time.
      callback_->OnEncodedFrame(false, image.data(), static_cast<int>(image.size()), LiveTickMs());
    }
  }
  encoded_.clear();
}

void V_H264Encoder::Run() {
  while (running_ && !IsQuitting()) {
    const int64_t t0 = LiveNowMs();
    int64_t untilNext = kEncoderIdleWaitMs;
    std::unique_ptr<vantor_rtc::I420VideoFrame> frame;
    {
      std::lock_guard<std::mutex> guard(lock_);
      frame = frameQueue_.TakeNewest(t0, &untilNext);
    }
    if (frame != nullptr) EncodeOne(std::move(frame));
    const int64_t spent = LiveNowMs() - t0;
    // The cap matters when the queue is empty: a frame added just after t0 is due at t0 + 140,
    // which the idle wait of 200 would overshoot by 60 ms. Waking after 100 leaves time to wait
    // the remaining 40.
    const int64_t wait = std::min(untilNext, kEncoderMaxWaitMs) - spent;
    if (wait > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    } else if (wait < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace vantor_live_kit
