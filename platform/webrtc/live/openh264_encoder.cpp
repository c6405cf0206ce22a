/*
 * Turns I420 pictures into H.264 through OpenH264 and hands each result to the registered
 * callback. InitEncode creates and configures the library encoder, Encode then runs once per
 * picture, and SetRates retunes the running encoder without rebuilding it. The encoder pointer is
 * the shared state: while it is null, Encode and SetRates report an uninitialized codec. The
 * callback is invoked synchronously, before Encode returns.
 */
#include "webrtc/openh264_encoder.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <cstring>

namespace vantor_live_rtc {

namespace {
// In pictures, not seconds: at 30 pictures a second, 60 gives a key picture every two seconds.
constexpr int kDefaultKeyFrameInterval = 60;
}

OpenH264Encoder::OpenH264Encoder() = default;

OpenH264Encoder::~OpenH264Encoder() { Release(); }

int32_t OpenH264Encoder::InitEncode(const vantor_rtc::VideoCodec* settings, int32_t /*numberOfCores*/,
                                    uint32_t /*maxPayloadSize*/) {
  if (settings == nullptr || settings->width == 0 || settings->height == 0 || settings->maxFramerate == 0) {
    return vantor_rtc::kVideoCodecErrParameter;
  }
  // Setting up again replaces the encoder; without this release the previous one would leak when
  // the pointer is overwritten.
  Release();
  settings_ = *settings;
  if (WelsCreateSVCEncoder(&encoder_) != 0 || encoder_ == nullptr) {
    encoder_ = nullptr;
    return vantor_rtc::kVideoCodecError;
  }
  int quiet = WELS_LOG_QUIET;
  encoder_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
  SEncParamExt param;
  encoder_->GetDefaultParams(&param);
  param.iUsageType = CAMERA_VIDEO_REAL_TIME;
  param.iPicWidth = settings->width;
  param.iPicHeight = settings->height;
  targetBps_ = static_cast<int>(settings->targetBitrate) * 1000;
  // The maximum is never below the target: a target of 500 with a maximum of 0 gives 500000 bit/s
  // for both.
  maxBps_ = static_cast<int>(std::max(settings->maxBitrate, settings->targetBitrate)) * 1000;
  param.iTargetBitrate = targetBps_;
  param.iMaxBitrate = maxBps_;
  // The rate is spent over each picture's own time stamp: counted as
  // 1/maxFramerate each, the pictures of a faster camera would take the
  // rate times its frame rate over the settings' one.
  param.iRCMode = RC_TIMESTAMP_MODE;
  param.fMaxFrameRate = settings->maxFramerate;
  param.bEnableFrameSkip = true;
  const int interval = settings->codecSpecific.H264.keyFrameInterval;
  param.uiIntraPeriod = interval > 0 ? interval : kDefaultKeyFrameInterval;
  param.uiMaxNalSize = 0;
  param.iMultipleThreadIdc = 1;
  param.eSpsPpsIdStrategy = CONSTANT_ID;
  param.iSpatialLayerNum = 1;
  // The single spatial layer carries the whole picture, so its size, frame rate and bitrates
  // repeat the top-level values.
  SSpatialLayerConfig& layer = param.sSpatialLayers[0];
  layer.iVideoWidth = param.iPicWidth;
  layer.iVideoHeight = param.iPicHeight;
  layer.fFrameRate = param.fMaxFrameRate;
  layer.iSpatialBitrate = param.iTargetBitrate;
  layer.iMaxSpatialBitrate = param.iMaxBitrate;
  layer.sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
  layer.sSliceArgument.uiSliceNum = 1;
  if (encoder_->InitializeExt(&param) != 0) {
    Release();
    return vantor_rtc::kVideoCodecError;
  }
  int format = videoFormatI420;
  encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  return vantor_rtc::kVideoCodecOk;
}

int32_t OpenH264Encoder::RegisterEncodeCompleteCallback(vantor_rtc::EncodedImageCallback* callback) {
  callback_ = callback;
  return vantor_rtc::kVideoCodecOk;
}

// Harmless when repeated, since the pointer is nulled. Settings and callback survive, so a later
// InitEncode needs no new registration.
int32_t OpenH264Encoder::Release() {
  if (encoder_ != nullptr) {
    encoder_->Uninitialize();
    WelsDestroySVCEncoder(encoder_);
    encoder_ = nullptr;
  }
  return vantor_rtc::kVideoCodecOk;
}

int32_t OpenH264Encoder::Encode(const vantor_rtc::I420VideoFrame& frame, const vantor_rtc::CodecSpecificInfo*,
                                const std::vector<vantor_rtc::VideoFrameType>* frameTypes) {
  if (encoder_ == nullptr) return vantor_rtc::kVideoCodecUninitialized;
  // The encoder is configured for one size; a picture of another size needs a new InitEncode
  // first.
  if (frame.width() != settings_.width || frame.height() != settings_.height) {
    return vantor_rtc::kVideoCodecErrParameter;
  }
  // Only the first entry counts, as there is a single stream; a null or empty list means no key
  // picture is requested.
  const bool key = frameTypes != nullptr && !frameTypes->empty() && frameTypes->front() == vantor_rtc::kKeyFrame;
  if (key) encoder_->ForceIntraFrame(true);
  SSourcePicture picture;
  std::memset(&picture, 0, sizeof picture);
  picture.iColorFormat = videoFormatI420;
  picture.iPicWidth = frame.width();
  picture.iPicHeight = frame.height();
  for (int plane = 0; plane < 3; ++plane) {
    picture.iStride[plane] = frame.stride(plane);
    picture.pData[plane] = const_cast<uint8_t*>(frame.buffer(plane));
  }
  // In milliseconds; the timestamp rate control chosen in InitEncode spends bits by the distance
  // between these values.
  picture.uiTimeStamp = frame.render_time_ms();
  SFrameBSInfo info;
  std::memset(&info, 0, sizeof info);
  if (encoder_->EncodeFrame(&picture, &info) != cmResultSuccess) return vantor_rtc::kVideoCodecError;
  // Rate control may drop a picture to hold the bitrate. That is success, but the callback is not
  // called.
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) {
    return vantor_rtc::kVideoCodecOk;
  }
  buffer_.clear();
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    size_t size = 0;
    // A layer's NAL units lie back to back in its buffer, so their summed lengths give the bytes
    // to copy: lengths 15, 8 and 900 make 923.
    for (int n = 0; n < layer.iNalCount; ++n) size += static_cast<size_t>(layer.pNalLengthInByte[n]);
    buffer_.insert(buffer_.end(), layer.pBsBuf, layer.pBsBuf + size);
  }
  if (buffer_.empty() || callback_ == nullptr) return vantor_rtc::kVideoCodecOk;
  vantor_rtc::EncodedImage image;
  image._encodedWidth = static_cast<uint32_t>(frame.width());
  image._encodedHeight = static_cast<uint32_t>(frame.height());
  image._timeStamp = frame.timestamp();
  image.capture_time_ms_ = frame.render_time_ms();
  // Only an IDR picture is reported as key; a plain intra picture counts as delta.
  image._frameType = info.eFrameType == videoFrameTypeIDR ? vantor_rtc::kKeyFrame : vantor_rtc::kDeltaFrame;
  // Points into the member buffer, not a copy: the next Encode overwrites it.
  image._buffer = buffer_.data();
  image._length = buffer_.size();
  image._size = buffer_.size();
  image._completeFrame = true;
  vantor_rtc::CodecSpecificInfo specific;
  specific.codecType = vantor_rtc::kVideoCodecH264;
  specific.keyFrame = image._frameType == vantor_rtc::kKeyFrame;
  callback_->Encoded(image, &specific, nullptr);
  return vantor_rtc::kVideoCodecOk;
}

int32_t OpenH264Encoder::SetChannelParameters(uint32_t, int) { return vantor_rtc::kVideoCodecOk; }

int32_t OpenH264Encoder::SetRates(uint32_t bitrateKbit, uint32_t frameRate, uint32_t /*minBitrateKbit*/,
                                  uint32_t maxBitrateKbit) {
  targetBps_ = static_cast<int>(bitrateKbit) * 1000;
  maxBps_ = static_cast<int>(std::max(maxBitrateKbit, bitrateKbit)) * 1000;
  if (encoder_ == nullptr) return vantor_rtc::kVideoCodecUninitialized;
  // The maximum first, so the target never lies above it.
  SBitrateInfo max{SPATIAL_LAYER_ALL, maxBps_};
  encoder_->SetOption(ENCODER_OPTION_MAX_BITRATE, &max);
  SBitrateInfo target{SPATIAL_LAYER_ALL, targetBps_};
  encoder_->SetOption(ENCODER_OPTION_BITRATE, &target);
  // A frame rate of 0 keeps the encoder's current one.
  if (frameRate > 0) {
    float rate = static_cast<float>(frameRate);
    encoder_->SetOption(ENCODER_OPTION_FRAME_RATE, &rate);
  }
  return vantor_rtc::kVideoCodecOk;
}

// Accepted without effect: the intra period stays as InitEncode set it.
int32_t OpenH264Encoder::SetPeriodicKeyFrames(bool) { return vantor_rtc::kVideoCodecOk; }

int32_t OpenH264Encoder::CodecConfigParameters(uint8_t*, int32_t) { return 0; }

}  // namespace vantor_live_rtc
