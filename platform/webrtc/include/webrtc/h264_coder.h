// The engine's H.264 encoder over libx264 and decoder over libavcodec, for
// codec types 2 and 4. Neither locks: its caller serialises calls into one
// coder.
#pragma once

#include <cstdint>
#include <vector>

#include "webrtc/video_codec.h"

struct x264_t;
struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

namespace vantor_rtc {

// The running encoder's parameters, as x264 reports them.
struct H264EncoderParameters {
  int width = 0, height = 0;
  int bitrateKbit = 0, vbvBufferKbit = 0, vbvMaxKbit = 0;
  int fpsNum = 0, fpsDen = 0;
  int keyintMin = 0, keyintMax = 0;
  // What the encoder asked of x264 last (x264 keeps its time base).
  int frameRate = 0;
};

class H264Encoder : public VideoEncoder {
 public:
  H264Encoder();
  ~H264Encoder() override;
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

  // False while no encoder runs.
  bool Parameters(H264EncoderParameters* out) const;

 private:
  int32_t Open();
  VideoCodec settings_;
  int cores_ = 0;
  int frameRate_ = 0;
  bool fixed_ = false;
  bool periodicKeyFrames_ = false;
  x264_t* encoder_ = nullptr;
  bool initialized_ = false;
  EncodedImageCallback* callback_ = nullptr;
  std::vector<uint8_t> buffer_;
  EncodedImage image_;
  int frameCounter_ = 0;
};

// The largest picture the decoder takes: 4K UHD with room, far above what
// a class sends. A stream whose parameter set says more is refused with
// kVideoCodecErrSize, before libavcodec sizes anything for it, until a
// parameter set within the limit comes.
constexpr int kMaxDecodedWidth = 4096;
constexpr int kMaxDecodedHeight = 4096;
constexpr int64_t kMaxDecodedPixels = 4096 * 2304;

class H264Decoder : public VideoDecoder {
 public:
  H264Decoder();
  ~H264Decoder() override;
  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  int32_t Decode(const EncodedImage& image, bool missingFrames, const RTPFragmentationHeader* fragmentation,
                 const CodecSpecificInfo* info, int64_t renderTimeMs) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetCodecConfigParameters(const uint8_t* buffer, int32_t size) override;
  VideoDecoder* Copy() override;

 private:
  VideoCodec settings_;
  int cores_ = 0;
  AVCodecContext* context_ = nullptr;
  AVCodecParserContext* parser_ = nullptr;  // reads the sizes of parameter sets
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool initialized_ = false;
  DecodedImageCallback* callback_ = nullptr;
  std::vector<uint8_t> input_;
  I420VideoFrame frame_;
};

}  // namespace vantor_rtc
