// The kit's video coding interfaces: codec settings, raw and encoded
// frames, the fragmentation header, the encoder and decoder interfaces that
// the send and receive paths drive, and the codec database that hands out
// coders by codec type. Results: 0 ok, -1 error, -4 bad parameter, -5 a
// picture size beyond the decoder's limit, -7 not initialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor_rtc {

constexpr int32_t kVideoCodecOk = 0;
constexpr int32_t kVideoCodecError = -1;
constexpr int32_t kVideoCodecErrParameter = -4;
constexpr int32_t kVideoCodecErrSize = -5;
constexpr int32_t kVideoCodecUninitialized = -7;

enum VideoCodecType : int32_t {
  kVideoCodecVP8 = 0,
  kVideoCodecI420 = 1,
  kVideoCodecH264 = 2,
  kVideoCodecRED = 3,
  kVideoCodecH264High = 4,
  kVideoCodecULPFEC = 5,
  kVideoCodecUnknown = 99,
};

// 0 real-time video, 1 screen sharing, 2 the call recorder's raw stream.
enum VideoCodecMode : int32_t { kRealtimeVideo = 0, kScreensharing = 1, kRecordingStream = 2 };

struct VideoCodecVP8 {
  bool pictureLossIndicationOn;
  bool feedbackModeOn;
  int32_t complexity;
  int32_t resilience;
  uint8_t numberOfTemporalLayers;
  bool denoisingOn;
  bool errorConcealmentOn;
  bool automaticResizeOn;
  bool frameDroppingOn;
  int32_t keyFrameInterval;
};

struct VideoCodecH264 {
  int32_t profile;
  bool frameDroppingOn;
  int32_t keyFrameInterval;
};

// Codec-specific settings: 64 bytes whatever the codec.
union VideoCodecUnion {
  VideoCodecVP8 VP8;
  VideoCodecH264 H264;
  uint8_t raw[64];
};

struct SimulcastStream {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t numberOfTemporalLayers = 0;
  uint32_t maxBitrate = 0;
  uint32_t targetBitrate = 0;
  uint32_t minBitrate = 0;
  uint32_t qpMax = 0;
};

// The kit's video codec record (240 bytes), which also crosses the media
// engine's function interface: sizes in pixels, bitrates in kbit/s.
struct VideoCodec {
  VideoCodecType codecType = kVideoCodecH264;
  char plName[32] = {};
  uint8_t plType = 0;
  // Set by the record's initialiser; the engine does not read it.
  uint8_t initFlag = 1;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t startBitrate = 0;
  uint32_t maxBitrate = 0;
  uint32_t minBitrate = 0;
  uint32_t targetBitrate = 0;
  uint8_t maxFramerate = 0;
  VideoCodecUnion codecSpecific{};
  uint32_t qpMax = 56;
  uint8_t numberOfSimulcastStreams = 0;
  SimulcastStream simulcastStream[4];
  VideoCodecMode mode = kRealtimeVideo;
  // Set by the send-codec setter: the coder keeps its size and rates.
  bool fixedConfiguration = false;
};
static_assert(sizeof(VideoCodec) == 240, "the record the function interface hands over");

enum VideoFrameType { kKeyFrame = 0, kDeltaFrame = 1, kGoldenFrame = 2, kAltRefFrame = 3, kSkipFrame = 4 };

// A raw I420 picture; planes are tightly held vectors with their strides.
class I420VideoFrame {
 public:
  int CreateEmptyFrame(int width, int height, int strideY, int strideU, int strideV);
  int width() const { return width_; }
  int height() const { return height_; }
  int stride(int plane) const { return strides_[plane]; }
  uint8_t* buffer(int plane) { return planes_[plane].data(); }
  const uint8_t* buffer(int plane) const { return planes_[plane].data(); }
  int allocated_size(int plane) const { return static_cast<int>(planes_[plane].size()); }
  bool IsZeroSize() const { return width_ == 0 || height_ == 0; }
  uint32_t timestamp() const { return timestamp_; }
  void set_timestamp(uint32_t t) { timestamp_ = t; }
  int64_t ntp_time_ms() const { return ntpTimeMs_; }
  void set_ntp_time_ms(int64_t t) { ntpTimeMs_ = t; }
  int64_t render_time_ms() const { return renderTimeMs_; }
  void set_render_time_ms(int64_t t) { renderTimeMs_ = t; }

 private:
  int width_ = 0, height_ = 0;
  int strides_[3] = {0, 0, 0};
  std::vector<uint8_t> planes_[3];
  uint32_t timestamp_ = 0;
  int64_t ntpTimeMs_ = 0, renderTimeMs_ = 0;
};

enum PlaneType { kYPlane = 0, kUPlane = 1, kVPlane = 2 };

// One encoded picture over a buffer that its producer owns.
struct EncodedImage {
  uint32_t _encodedWidth = 0;
  uint32_t _encodedHeight = 0;
  uint32_t _timeStamp = 0;
  int64_t ntp_time_ms_ = 0;
  int64_t capture_time_ms_ = 0;
  VideoFrameType _frameType = kDeltaFrame;
  uint8_t* _buffer = nullptr;
  size_t _length = 0;
  size_t _size = 0;
  bool _completeFrame = false;
  uint16_t lowSeqNum = 0;
  uint16_t highSeqNum = 0;
};

// Where each NAL unit of an encoded picture lies in its buffer.
struct RTPFragmentationHeader {
  std::vector<size_t> fragmentationOffset;
  std::vector<size_t> fragmentationLength;
  std::vector<uint8_t> fragmentationPlType;  // the NAL unit type
  size_t fragmentationVectorSize() const { return fragmentationOffset.size(); }
};

struct CodecSpecificInfo {
  VideoCodecType codecType = kVideoCodecUnknown;
  uint16_t pictureId = 0;
  bool keyFrame = false;
};

class EncodedImageCallback {
 public:
  virtual ~EncodedImageCallback() = default;
  virtual int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo* info,
                          const RTPFragmentationHeader* fragmentation) = 0;
};

class DecodedImageCallback {
 public:
  virtual ~DecodedImageCallback() = default;
  virtual int32_t Decoded(I420VideoFrame& frame) = 0;
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  virtual int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores, uint32_t maxPayloadSize) = 0;
  virtual int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) = 0;
  virtual int32_t Release() = 0;
  virtual int32_t Encode(const I420VideoFrame& frame, const CodecSpecificInfo* info,
                         const std::vector<VideoFrameType>* frameTypes) = 0;
  virtual int32_t SetChannelParameters(uint32_t packetLoss, int rtt) = 0;
  virtual int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate, uint32_t minBitrateKbit,
                           uint32_t maxBitrateKbit) = 0;
  virtual int32_t SetPeriodicKeyFrames(bool enable) = 0;
  virtual int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) = 0;
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  virtual int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) = 0;
  virtual int32_t Decode(const EncodedImage& image, bool missingFrames, const RTPFragmentationHeader* fragmentation,
                         const CodecSpecificInfo* info, int64_t renderTimeMs) = 0;
  virtual int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) = 0;
  virtual int32_t Release() = 0;
  virtual int32_t Reset() = 0;
  virtual int32_t SetCodecConfigParameters(const uint8_t* buffer, int32_t size) = 0;
  virtual VideoDecoder* Copy() = 0;
};

// What the packetizer knows of a sent picture besides its bytes.
struct RTPVideoHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  bool isFirstPacket = true;
  VideoCodecType codec = kVideoCodecUnknown;
};

// Takes a channel's encoded pictures: as its packetizer (nothing is sent)
// or as an observer beside it. Called on the capture thread that encodes;
// `encodedImage` and the header are valid during the call only.
class VCMPacketizationCallback {
 public:
  virtual int32_t SendData(uint8_t payloadType, const EncodedImage& encodedImage,
                           const RTPFragmentationHeader& fragmentationHeader, const RTPVideoHeader* rtpVideoHdr) = 0;

 protected:
  virtual ~VCMPacketizationCallback() = default;
};

// One received picture as assembled from its packets: Annex B with
// four-byte start codes, one fragment per NAL unit.
struct EncodedVideoData {
  uint8_t payloadType = 0;
  uint32_t timeStamp = 0;
  int64_t renderTimeMs = 0;
  uint32_t encodedWidth = 0;
  uint32_t encodedHeight = 0;
  bool completeFrame = false;
  bool missingFrame = false;
  uint8_t* payloadData = nullptr;
  size_t payloadSize = 0;
  size_t bufferSize = 0;
  RTPFragmentationHeader fragmentationHeader;
  VideoFrameType frameType = kDeltaFrame;
  VideoCodecType codec = kVideoCodecUnknown;
};

// Receives every picture a channel assembles, before it is decoded; on the
// channel's receive thread, the data valid during the call only.
class VCMFrameStorageCallback {
 public:
  virtual int32_t StoreReceivedFrame(const EncodedVideoData& frameToStore) = 0;

 protected:
  virtual ~VCMFrameStorageCallback() = default;
};

// The codec database: coders by codec type (null for a type without one).
class VideoCodecDatabase {
 public:
  static std::unique_ptr<VideoEncoder> CreateEncoder(VideoCodecType type);
  static std::unique_ptr<VideoDecoder> CreateDecoder(VideoCodecType type);
};

}  // namespace vantor_rtc
