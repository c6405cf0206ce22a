// The WebRTC kit's H.264 encoder over OpenH264, as the RTMP live kit's
// streamer uses it: camera real-time usage, bit-rate control with target
// and maximum over the pictures' time stamps (render time, ms), frame
// skipping, an IDR every keyFrameInterval frames and on
// request, one thread, one spatial layer with one fixed slice, constant
// SPS/PPS ids. Every picture is delivered as one Annex B image with
// four-byte start codes, an IDR beginning with its SPS and PPS. Not locked:
// one thread encodes; SetRates may come from another.
#pragma once

#include <cstdint>
#include <vector>

#include "webrtc/video_codec.h"

class ISVCEncoder;

namespace vantor_live_rtc {

class OpenH264Encoder : public vantor_rtc::VideoEncoder {
 public:
  OpenH264Encoder();
  ~OpenH264Encoder() override;
  int32_t InitEncode(const vantor_rtc::VideoCodec* settings, int32_t numberOfCores, uint32_t maxPayloadSize) override;
  int32_t RegisterEncodeCompleteCallback(vantor_rtc::EncodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Encode(const vantor_rtc::I420VideoFrame& frame, const vantor_rtc::CodecSpecificInfo* info,
                 const std::vector<vantor_rtc::VideoFrameType>* frameTypes) override;
  int32_t SetChannelParameters(uint32_t packetLoss, int rtt) override;
  int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate, uint32_t minBitrateKbit, uint32_t maxBitrateKbit) override;
  int32_t SetPeriodicKeyFrames(bool enable) override;
  int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) override;

  // The rates handed to OpenH264 last (bit/s), for tests.
  int targetBitrateBps() const { return targetBps_; }
  int maxBitrateBps() const { return maxBps_; }

 private:
  ISVCEncoder* encoder_ = nullptr;
  vantor_rtc::VideoCodec settings_;
  vantor_rtc::EncodedImageCallback* callback_ = nullptr;
  std::vector<uint8_t> buffer_;
  int targetBps_ = 0;
  int maxBps_ = 0;
};

}  // namespace vantor_live_rtc
