#include <string>

#include "rtmp_streamer_impl.h"

VantorRtmpstreamer* VantorRtmpstreamer::Create(VantorRtmpstreamerEvent& event) {
  return new vantor_live_kit::VantorRtmpStreamerImpl(event);
}

namespace vantor_live_kit {

VantorRtmpStreamerImpl::VantorRtmpStreamerImpl(VantorRtmpstreamerEvent& event) : event_(&event) {
  aacEncoder_ = std::make_unique<A_AACEncoder>(this);
  aacEncoder_->Open(audioSampleRate_, audioChannels_);
  aacEncoder_->SetMuted(audioMuted_);
  h264Encoder_ = std::make_unique<V_H264Encoder>(this);
  h264Encoder_->Configure(videoWidth_, videoHeight_, videoFrameRate_, videoBitrate_);
}

VantorRtmpStreamerImpl::~VantorRtmpStreamerImpl() {
  // The pusher first: its thread calls back into the encoders' owner.
  {
    std::lock_guard<std::mutex> guard(lock_);
    pusher_.reset();
  }
  aacEncoder_.reset();
  h264Encoder_.reset();
}

void VantorRtmpStreamerImpl::SetAudioEnable(bool enable) {
  audioMuted_ = !enable;
  aacEncoder_->SetMuted(audioMuted_);
}

void VantorRtmpStreamerImpl::SetVideoEnable(bool enable) {
  if (enable) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (pusher_ != nullptr) pusher_->SetAudioWithoutVideo(true);
}

void VantorRtmpStreamerImpl::SetAutoBitrate(bool enable) {
  autoBitrate_ = enable;
  if (enable) h264Encoder_->SetBaseToCurrent();
}

void VantorRtmpStreamerImpl::SetVideoParameters(int width, int height, int kbps) {
  videoWidth_ = width;
  videoHeight_ = height;
  SetVideoBitrate(kbps);
}

void VantorRtmpStreamerImpl::SetVideoBitrate(int kbps) {
  h264Encoder_->SetBitrate(kbps);
  videoBitrate_ = kbps;
}

void VantorRtmpStreamerImpl::StartPush(const char* url) {
  std::lock_guard<std::mutex> guard(lock_);
  if (pusher_ == nullptr) pusher_ = std::make_unique<VantorRtmpPush>(this, url != nullptr ? url : "");
  char rate = 3;  // other rates keep the pusher's code
  switch (audioSampleRate_) {
    case 11025:
      rate = 1;
      break;
    case 22050:
      rate = 2;
      break;
    case 44100:
      rate = 3;
      break;
    default:
      break;
  }
  pusher_->SetAudioFields(rate, 1, audioChannels_ == 1 ? 0 : 1);
}

void VantorRtmpStreamerImpl::StopPush() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    pusher_.reset();
  }
  StopEncode();
}

void VantorRtmpStreamerImpl::StartEncode() {
  h264Encoder_->SetAcceptFrames(true);
  aacEncoder_->Start();
}

void VantorRtmpStreamerImpl::StopEncode() {
  h264Encoder_->SetAcceptFrames(false);
  aacEncoder_->Stop();
}

void VantorRtmpStreamerImpl::OnEncodedFrame(bool isAudio, const uint8_t* data, int length, uint32_t timestamp) {
  std::lock_guard<std::mutex> guard(lock_);
  if (pusher_ == nullptr) return;
  if (isAudio) {
    pusher_->PushAudio(data, length, timestamp);
  } else {
    pusher_->PushVideo(data, length, timestamp);
  }
}

void VantorRtmpStreamerImpl::OnRtmpushConnected() {
  StartEncode();
  event_->OnRtmpstreamerConnected();
}

void VantorRtmpStreamerImpl::OnRtmpushReconnecting(int times) {
  StopEncode();
  event_->OnRtmpstreamerReconnecting(times);
}

void VantorRtmpStreamerImpl::OnRtmpushFailed() {
  StopEncode();
  event_->OnRtmpstreamerClosed(1);
}

void VantorRtmpStreamerImpl::OnRtmpushStats(int cacheMs, int bitsPerSecond) {
  if (autoBitrate_) h264Encoder_->AdaptBitrate(cacheMs);
  event_->OnRtmpstreamerStats(cacheMs, bitsPerSecond);
}

}  // namespace vantor_live_kit
