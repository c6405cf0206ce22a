/*
 * Wraps libvpx as a real-time VP8 encoder and decoder behind the codec interfaces of the header.
 * Both classes keep their libvpx context in a State that exists only after a successful init, so a
 * null state_ means uninitialised. Encoding needs InitEncode and a registered callback first;
 * Encode then passes an I420 frame to libvpx, gathers the packets and hands the result to the
 * callback within the same call. Decoding mirrors this, copying each picture into a frame reused
 * between calls. Release destroys the context, and init calls it first, so either object can be
 * initialised again.
 */
#include "webrtc/vp8_coder.h"

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include <cstring>

#include "webrtc/trace.h"

namespace vantor_rtc {

// RTP video runs on a 90 kHz clock.
constexpr int kRtpVideoClock = 90000;

struct VP8Encoder::State {
  vpx_codec_ctx_t codec{};
  vpx_codec_enc_cfg_t config{};
  // Set once libvpx init has succeeded, so Release destroys only an initialised context.
  bool open = false;
  // Presentation time of the next frame in 90 kHz ticks; it restarts at 0 with each new State.
  int64_t pts = 0;
};

struct VP8Decoder::State {
  vpx_codec_ctx_t codec{};
  bool open = false;
};

// Needs both enough pixels and enough cores for a step. 1920x1080 on 8 cores misses the first test
// and gets 3 threads; 1280x720 on 4 cores gets 2.
int VP8EncoderThreads(int width, int height, int cores) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels >= 1920 * 1080 && cores > 8) return 8;
  if (pixels > 1280 * 960 && cores > 6) return 3;
  if (pixels > 640 * 480 && cores > 3) return 2;
  return 1;
}

VP8Encoder::VP8Encoder() = default;
VP8Encoder::~VP8Encoder() { Release(); }

int32_t VP8Encoder::InitEncode(const VideoCodec* settings, int32_t numberOfCores, uint32_t) {
  // A maxBitrate of 0 means no cap, so the comparison with startBitrate is skipped; a cap of 500
  // with a start of 800 is refused.
  if (settings == nullptr || settings->maxFramerate == 0 || settings->width == 0 || settings->height == 0 ||
      numberOfCores < 1 || (settings->maxBitrate > 0 && settings->maxBitrate < settings->startBitrate)) {
    return kVideoCodecErrParameter;
  }
  Release();
  settings_ = *settings;
  cores_ = numberOfCores;
  return Open();
}

int32_t VP8Encoder::Open() {
  auto state = std::make_unique<State>();
  // Fills the whole configuration, so it must come before the overrides below.
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &state->config, 0) != VPX_CODEC_OK) return kVideoCodecError;
  vpx_codec_enc_cfg_t& c = state->config;
  c.g_w = settings_.width;
  c.g_h = settings_.height;
  c.g_threads = static_cast<unsigned>(VP8EncoderThreads(settings_.width, settings_.height, cores_));
  c.g_timebase.num = 1;
  c.g_timebase.den = kRtpVideoClock;
  // No look-ahead: frames are not held back to wait for later ones.
  c.g_lag_in_frames = 0;
  c.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  c.rc_end_usage = VPX_CBR;
  c.rc_target_bitrate = settings_.startBitrate > 0 ? settings_.startBitrate : 300;
  c.rc_min_quantizer = 2;
  // Limits outside 1 to 63 fall back to 56.
  c.rc_max_quantizer = settings_.qpMax > 0 && settings_.qpMax < 64 ? settings_.qpMax : 56;
  c.kf_mode = VPX_KF_AUTO;
  // At most two seconds between key frames at the nominal rate: 30 fps gives 60 frames.
  c.kf_max_dist = static_cast<unsigned>(settings_.maxFramerate) * 2;
  if (vpx_codec_enc_init(&state->codec, vpx_codec_vp8_cx(), &c, 0) != VPX_CODEC_OK) return kVideoCodecError;
  state->open = true;
  // Controls need an initialised context, so they follow the init call.
  vpx_codec_control(&state->codec, VP8E_SET_CPUUSED, -6);
  vpx_codec_control(&state->codec, VP8E_SET_STATIC_THRESHOLD, 1);
  // Stored only when complete; after a failure above, state_ stays null and Encode reports
  // uninitialised.
  state_ = std::move(state);
  return kVideoCodecOk;
}

int32_t VP8Encoder::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  callback_ = callback;
  return kVideoCodecOk;
}

int32_t VP8Encoder::Release() {
  // State has no destructor that frees the codec, so the context must be destroyed before the
  // reset.
  if (state_ && state_->open) vpx_codec_destroy(&state_->codec);
  state_.reset();
  return kVideoCodecOk;
}

int32_t VP8Encoder::Encode(const I420VideoFrame& frame, const CodecSpecificInfo*,
                           const std::vector<VideoFrameType>* frameTypes) {
  if (!state_ || callback_ == nullptr) return kVideoCodecUninitialized;
  if (frame.IsZeroSize()) return kVideoCodecErrParameter;
  bool keyFrame = false;
  if (frameTypes != nullptr) {
    for (VideoFrameType t : *frameTypes) keyFrame = keyFrame || t == kKeyFrame;
  }
  if (frame.width() != settings_.width || frame.height() != settings_.height) {
    if (settings_.fixedConfiguration) return kVideoCodecOk;  // keeps its size; the frame is dropped
    // Open reads the size from settings_, so the new one is stored before reopening.
    settings_.width = static_cast<uint16_t>(frame.width());
    settings_.height = static_cast<uint16_t>(frame.height());
    Release();
    if (Open() != kVideoCodecOk) return kVideoCodecError;
    keyFrame = true;
  }
  vpx_image_t image;
  // Wraps the caller's pixels without copying. The wrap derives chroma positions from one
  // contiguous buffer, so the loop below replaces them with the frame's own planes and strides.
  vpx_img_wrap(&image, VPX_IMG_FMT_I420, frame.width(), frame.height(), 1,
               const_cast<uint8_t*>(frame.buffer(kYPlane)));
  for (int p = 0; p < 3; ++p) {
    image.planes[p] = const_cast<uint8_t*>(frame.buffer(p));
    image.stride[p] = frame.stride(p);
  }
  // Ticks per frame: 90000 / 30 = 3000.
  const unsigned long duration = kRtpVideoClock / (settings_.maxFramerate > 0 ? settings_.maxFramerate : 30);
  if (vpx_codec_encode(&state_->codec, &image, state_->pts, duration, keyFrame ? VPX_EFLAG_FORCE_KF : 0,
                       VPX_DL_REALTIME) != VPX_CODEC_OK) {
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "vpx_codec_encode() error: %s",
                 vpx_codec_error(&state_->codec));
    return kVideoCodecOk;
  }
  // Advances by the nominal duration, not the frame's timestamp, and also for a frame that rate
  // control then drops.
  state_->pts += static_cast<int64_t>(duration);
  buffer_.clear();
  bool key = false;
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&state_->codec, &iter)) {
    if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    const auto* bytes = static_cast<const uint8_t*>(packet->data.frame.buf);
    buffer_.insert(buffer_.end(), bytes, bytes + packet->data.frame.sz);
    key = key || (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
  }
  if (buffer_.empty()) return kVideoCodecOk;  // dropped by rate control
  EncodedImage out;
  // Points into buffer_, which the next encode overwrites; the callback must copy what it wants to
  // keep.
  out._buffer = buffer_.data();
  out._length = buffer_.size();
  out._size = buffer_.size();
  out._encodedWidth = settings_.width;
  out._encodedHeight = settings_.height;
  out._frameType = key ? kKeyFrame : kDeltaFrame;
  out._timeStamp = frame.timestamp();
  out.capture_time_ms_ = frame.render_time_ms();
  out._completeFrame = true;
  CodecSpecificInfo info;
  info.codecType = kVideoCodecVP8;
  // Keeps 15 bits, so 0x7FFF is followed by 0. Dropped frames use up no id.
  info.pictureId = pictureId_++ & 0x7FFF;
  info.keyFrame = key;
  callback_->Encoded(out, &info, nullptr);
  return kVideoCodecOk;
}

int32_t VP8Encoder::SetChannelParameters(uint32_t, int) { return kVideoCodecOk; }

int32_t VP8Encoder::SetRates(uint32_t bitrateKbit, uint32_t frameRate, uint32_t minBitrateKbit,
                             uint32_t maxBitrateKbit) {
  if (!state_) return kVideoCodecUninitialized;
  if (frameRate == 0) return kVideoCodecErrParameter;
  if (settings_.fixedConfiguration) return kVideoCodecOk;
  uint32_t rate = bitrateKbit;
  // The cap goes first and the floor second, so the floor wins if they conflict. With limits 100
  // and 800, 900 becomes 800 and 50 becomes 100.
  if (maxBitrateKbit > 0 && rate > maxBitrateKbit) rate = maxBitrateKbit;
  if (rate < minBitrateKbit) rate = minBitrateKbit;
  // Kept in settings_ too, so a reopen after a size change starts at the current rate.
  settings_.startBitrate = rate;
  settings_.minBitrate = minBitrateKbit;
  settings_.maxBitrate = maxBitrateKbit;
  state_->config.rc_target_bitrate = rate;
  return vpx_codec_enc_config_set(&state_->codec, &state_->config) == VPX_CODEC_OK ? kVideoCodecOk
                                                                                   : kVideoCodecError;
}

int32_t VP8Encoder::SetPeriodicKeyFrames(bool) { return kVideoCodecOk; }
int32_t VP8Encoder::CodecConfigParameters(uint8_t*, int32_t) { return kVideoCodecOk; }

VP8Decoder::VP8Decoder() = default;
VP8Decoder::~VP8Decoder() { Release(); }

int32_t VP8Decoder::InitDecode(const VideoCodec* settings, int32_t numberOfCores) {
  if (settings == nullptr) return kVideoCodecErrParameter;
  Release();
  settings_ = *settings;
  auto state = std::make_unique<State>();
  vpx_codec_dec_cfg_t config{};
  config.threads = numberOfCores > 1 ? 2 : 1;
  if (vpx_codec_dec_init(&state->codec, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK) return kVideoCodecError;
  state->open = true;
  state_ = std::move(state);
  return kVideoCodecOk;
}

int32_t VP8Decoder::Decode(const EncodedImage& image, bool, const RTPFragmentationHeader*, const CodecSpecificInfo*,
                           int64_t) {
  if (image._buffer == nullptr || image._length == 0) return kVideoCodecErrParameter;
  if (!state_ || callback_ == nullptr) return kVideoCodecUninitialized;
  if (vpx_codec_decode(&state_->codec, image._buffer, static_cast<unsigned int>(image._length), nullptr, 0) !=
      VPX_CODEC_OK) {
    return kVideoCodecError;
  }
  vpx_codec_iter_t iter = nullptr;
  // Stays an error if libvpx accepts the data but yields no picture; otherwise the last callback's
  // result is returned.
  int32_t ret = kVideoCodecError;
  while (vpx_image_t* picture = vpx_codec_get_frame(&state_->codec, &iter)) {
    const int w = static_cast<int>(picture->d_w), h = static_cast<int>(picture->d_h);
    // Reallocates only when the size changes. Chroma rounds up: a width of 641 needs 321 bytes per
    // chroma row.
    if (frame_.width() != w || frame_.height() != h) frame_.CreateEmptyFrame(w, h, w, (w + 1) / 2, (w + 1) / 2);
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? h : (h + 1) / 2;
      const int bytes = p == 0 ? w : (w + 1) / 2;
      for (int r = 0; r < rows; ++r) {
        // Row by row, because the strides of source and target may differ.
        std::memcpy(frame_.buffer(p) + static_cast<size_t>(r) * frame_.stride(p),
                    picture->planes[p] + static_cast<size_t>(r) * picture->stride[p], static_cast<size_t>(bytes));
      }
    }
    frame_.set_timestamp(image._timeStamp);
    frame_.set_ntp_time_ms(image.ntp_time_ms_);
    ret = callback_->Decoded(frame_);
  }
  return ret;
}

int32_t VP8Decoder::RegisterDecodeCompleteCallback(DecodedImageCallback* callback) {
  callback_ = callback;
  return kVideoCodecOk;
}

int32_t VP8Decoder::Release() {
  if (state_ && state_->open) vpx_codec_destroy(&state_->codec);
  state_.reset();
  return kVideoCodecOk;
}

int32_t VP8Decoder::Reset() {
  if (!state_) return kVideoCodecUninitialized;
  // A copy, so InitDecode does not read from the member it assigns.
  const VideoCodec settings = settings_;
  return InitDecode(&settings, 1);
}

int32_t VP8Decoder::SetCodecConfigParameters(const uint8_t*, int32_t) { return kVideoCodecOk; }
VideoDecoder* VP8Decoder::Copy() { return nullptr; }

}  // namespace vantor_rtc
