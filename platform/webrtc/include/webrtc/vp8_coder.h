// The kit's VP8 encoder and decoder over libvpx, for codec type 0. Neither
// locks: its caller serialises calls into one coder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "webrtc/video_codec.h"

namespace vantor_rtc {

// The encoder threads for pictures of width x height on `cores` cores.
// libvpx's threads take the rows in turn and spin while they wait for each
// other, so where the cores also carry other work a thread that is not
// running holds the picture for scheduler slices: a thread more pays only
// above 640 x 480, with cores to spare. 2 above 640 x 480 with more than 3
// cores, 3 above 1280 x 960 with more than 6, 8 from 1920 x 1080 with more
// than 8; otherwise 1.
int VP8EncoderThreads(int width, int height, int cores);

class VP8Encoder : public VideoEncoder {
 public:
  VP8Encoder();
  ~VP8Encoder() override;
  // `numberOfCores`: the machine's, which with each picture size decides
  // the threads (VP8EncoderThreads).
  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores, uint32_t maxPayloadSize) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Encode(const I420VideoFrame& frame, const CodecSpecificInfo* info,
                 const std::vector<VideoFrameType>* frameTypes) override;
  int32_t SetChannelParameters(uint32_t packetLoss, int rtt) override;
  int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate, uint32_t minBitrateKbit,
                   uint32_t maxBitrateKbit) override;
  int32_t SetPeriodicKeyFrames(bool enable) override;
  int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) override;

 private:
  struct State;
  int32_t Open();
  VideoCodec settings_;
  int cores_ = 1;
  std::unique_ptr<State> state_;
  EncodedImageCallback* callback_ = nullptr;
  std::vector<uint8_t> buffer_;
  uint16_t pictureId_ = 0;
};

class VP8Decoder : public VideoDecoder {
 public:
  VP8Decoder();
  ~VP8Decoder() override;
  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  int32_t Decode(const EncodedImage& image, bool missingFrames, const RTPFragmentationHeader* fragmentation,
                 const CodecSpecificInfo* info, int64_t renderTimeMs) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetCodecConfigParameters(const uint8_t* buffer, int32_t size) override;
  VideoDecoder* Copy() override;

 private:
  struct State;
  VideoCodec settings_;
  std::unique_ptr<State> state_;
  DecodedImageCallback* callback_ = nullptr;
  I420VideoFrame frame_;
};

}  // namespace vantor_rtc
