/*
 * Encodes I420 pictures to H.264 with x264, decodes H.264 to I420 with libavcodec, and picks a
 * coder by codec type. Both coders need their init call and a callback first; the result reaches
 * that callback inside Encode or Decode, in memory the coder owns and reuses for the next picture.
 * SetRates and a change of picture size alter the settings the encoder runs with. No lock is taken
 * here, so calls on one coder must not overlap. Release undoes either init and may be repeated.
 */
#include "webrtc/h264_coder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <x264.h>
}

#include <libyuv/convert.h>

#include "webrtc/trace.h"
#include "webrtc/vp8_coder.h"

namespace vantor_rtc {

// ------------------------------------------------------------ frames

int I420VideoFrame::CreateEmptyFrame(int width, int height, int strideY, int strideU, int strideV) {
  // Chroma is half the luma size rounded up, so a 5x5 picture needs chroma strides of at least 3.
  // A refused size leaves the frame as it was.
  if (width <= 0 || height <= 0 || strideY < width || strideU < (width + 1) / 2 || strideV < (width + 1) / 2) {
    return -1;
  }
  width_ = width;
  height_ = height;
  strides_[0] = strideY;
  strides_[1] = strideU;
  strides_[2] = strideV;
  const int half = (height + 1) / 2;
  // Luma 0 with chroma 128, the neutral value, makes the new picture black; zeroed chroma would
  // show as green.
  planes_[0].assign(static_cast<size_t>(strideY) * height, 0);
  planes_[1].assign(static_cast<size_t>(strideU) * half, 128);
  planes_[2].assign(static_cast<size_t>(strideV) * half, 128);
  return 0;
}

// ------------------------------------------------------------ database

std::unique_ptr<VideoEncoder> VideoCodecDatabase::CreateEncoder(VideoCodecType type) {
  // Both H.264 types share one class; H264Encoder::Open picks the high or baseline profile from
  // the settings' codecType.
  if (type == kVideoCodecH264 || type == kVideoCodecH264High) return std::make_unique<H264Encoder>();
  if (type == kVideoCodecVP8) return std::make_unique<VP8Encoder>();
  VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "No internal encoder of this type exists.");
  return nullptr;
}

std::unique_ptr<VideoDecoder> VideoCodecDatabase::CreateDecoder(VideoCodecType type) {
  if (type == kVideoCodecH264 || type == kVideoCodecH264High) return std::make_unique<H264Decoder>();
  if (type == kVideoCodecVP8) return std::make_unique<VP8Decoder>();
  VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "No internal decoder of this type exists.");
  return nullptr;
}

// ------------------------------------------------------------ encoder

H264Encoder::H264Encoder() = default;

H264Encoder::~H264Encoder() { Release(); }

// Checks the settings, closes any encoder already open and opens a new one, so it also serves
// Encode as the way to change the picture size. A maxBitrate of 0 means no upper limit and skips
// the comparison with startBitrate.
int32_t H264Encoder::InitEncode(const VideoCodec* settings, int32_t numberOfCores, uint32_t) {
  if (settings == nullptr) return kVideoCodecErrParameter;
  settings_ = *settings;
  cores_ = numberOfCores;
  frameRate_ = settings->maxFramerate;
  if (settings->maxFramerate == 0 || (settings->maxBitrate > 0 && settings->maxBitrate < settings->startBitrate) ||
      settings->width == 0 || settings->height == 0 || numberOfCores < 1) {
    return kVideoCodecErrParameter;
  }
  const int32_t released = Release();
  if (released != kVideoCodecOk) return released;
  return Open();
}

// Builds the x264 parameters from settings_ and frameRate_, opens the encoder and sizes the output
// buffer. It expects no open encoder, since encoder_ is overwritten; InitEncode calls Release
// first.
int32_t H264Encoder::Open() {
  x264_param_t param;
  const char* tune = settings_.mode == kScreensharing ? "stillimage" : "zerolatency";
  if (settings_.mode == kRealtimeVideo || settings_.mode == kScreensharing || settings_.mode == kRecordingStream) {
    // The preset fills the whole structure, so it must come before the fields set below. The
    // zerolatency tuning turns off lookahead and B-frames, so each picture comes out of the call
    // that took it in.
    x264_param_default_preset(&param, "veryfast", tune);
    x264_param_apply_profile(&param, settings_.codecType == kVideoCodecH264High ? "high" : "baseline");
  } else {
    x264_param_default(&param);
  }
  param.i_width = settings_.width;
  param.i_height = settings_.height;
  param.i_fps_num = static_cast<uint32_t>(frameRate_);
  param.i_fps_den = 1;
  // Caps a slice at 1300 bytes, so a large picture leaves the encoder as several NAL units, which
  // Encode lists one by one in the fragmentation header.
  param.i_slice_max_size = 1300;
  // Annex B output puts a start code before each NAL unit; the stripping in Encode depends on it.
  param.b_annexb = 1;
  param.i_level_idc = 40;
  param.i_log_level = X264_LOG_NONE;
  param.rc.i_rc_method = X264_RC_ABR;
  param.rc.i_bitrate = static_cast<int>(settings_.startBitrate);
  // The buffer holds one second at the target rate and may fill at one and a half times that rate:
  // a startBitrate of 800 gives a buffer of 800 kbit and a peak of 1200 kbit/s. SetRates keeps the
  // same proportions.
  param.rc.i_vbv_buffer_size = param.rc.i_bitrate;
  param.rc.i_vbv_max_bitrate = static_cast<int>(param.rc.i_bitrate * 1.5);
  // Key frame distances are counted in frames: at 15 fps the minimum is 15 and the maximum 30, so
  // an IDR picture comes at least every two seconds.
  param.i_keyint_min = frameRate_;
  param.i_keyint_max = 2 * frameRate_;
  encoder_ = x264_encoder_open(&param);
  if (encoder_ == nullptr) return kVideoCodecError;
  // Starts at the size of the raw I420 picture: 640x480 gives 460800 bytes.
  buffer_.assign(static_cast<size_t>(settings_.width) * settings_.height * 3 / 2, 0);
  image_ = EncodedImage();
  image_._buffer = buffer_.data();
  image_._size = buffer_.size();
  initialized_ = true;
  fixed_ = settings_.fixedConfiguration;
  return kVideoCodecOk;
}

int32_t H264Encoder::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  callback_ = callback;
  return kVideoCodecOk;
}

// Closes the encoder and drops the output buffer. The null checks and resets let InitEncode, the
// owner and the destructor each call it, in any order and more than once. The callback and
// settings_ stay, so a reopened encoder needs no new registration.
int32_t H264Encoder::Release() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  image_._buffer = nullptr;
  if (encoder_ != nullptr) x264_encoder_close(encoder_);
  encoder_ = nullptr;
  initialized_ = false;
  return kVideoCodecOk;
}

// Takes one picture, reopens the encoder if the size changed, and passes the NAL units, packed end
// to end, to the callback before it returns. The callback must copy what it wants to keep, because
// the next call overwrites the buffer.
int32_t H264Encoder::Encode(const I420VideoFrame& frame, const CodecSpecificInfo*,
                            const std::vector<VideoFrameType>* frameTypes) {
  if (!initialized_ || callback_ == nullptr) return kVideoCodecUninitialized;
  if (frame.IsZeroSize()) return kVideoCodecErrParameter;
  bool keyFrame = false;
  if (frameTypes != nullptr) {
    for (VideoFrameType t : *frameTypes) keyFrame = keyFrame || t == kKeyFrame;
  }
  // An encoder that is not fixed follows the picture size by a full reopen. The settings carry the
  // startBitrate last stored by SetRates, so the new encoder starts at that bitrate.
  if ((frame.width() != settings_.width || frame.height() != settings_.height) && !fixed_) {
    settings_.width = static_cast<uint16_t>(frame.width());
    settings_.height = static_cast<uint16_t>(frame.height());
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "x264_encoder_reconfig:_framewidth=%d _frameheight=%d",
                 frame.width(), frame.height());
    const VideoCodec settings = settings_;
    const int32_t ret = InitEncode(&settings, cores_, 30000);
    if (ret != kVideoCodecOk) return ret;
    // A new size means new parameter sets, which a receiver can only take up at a key frame.
    keyFrame = true;
  }
  if (frame.width() != settings_.width || frame.height() != settings_.height) {
    // A fixed encoder takes only pictures of its own size.
    VANTOR_TRACE(kTraceWarning, kTraceVideoCoding, -1, "H264Encoder: %dx%d frame dropped by a %dx%d encoder",
                 frame.width(), frame.height(), settings_.width, settings_.height);
    return kVideoCodecOk;
  }
  x264_picture_t in;
  x264_picture_init(&in);
  in.i_type = X264_TYPE_AUTO;
  if (keyFrame) {
    VANTOR_TRACE(kTraceDebug, kTraceVideoCoding, -1, "x264_encoder_intra_refresh called.");
    in.i_type = X264_TYPE_IDR;
    x264_encoder_intra_refresh(encoder_);
  }
  // The counter is not reset by a reopen, so timestamps go on rising across a change of size.
  in.i_pts = frameCounter_;
  in.img.i_csp = X264_CSP_I420;
  in.img.i_plane = 3;
  for (int p = 0; p < 3; ++p) {
    // The planes are lent to x264 without a copy; the cast only satisfies its non-const pointer
    // type.
    in.img.plane[p] = const_cast<uint8_t*>(frame.buffer(p));
    in.img.i_stride[p] = frame.stride(p);
  }
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_picture_t out;
  const int size = x264_encoder_encode(encoder_, &nals, &count, &in, &out);
  if (size < 1) {
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "x264_encoder_encode() error=%d.", size);
    return kVideoCodecOk;
  }
  RTPFragmentationHeader fragmentation;
  size_t length = 0;
  // A recording keeps the start codes, so the buffer is a plain Annex B stream. In the other modes
  // they are cut off and the fragmentation header alone tells where each NAL unit begins.
  const bool keepStartCodes = settings_.mode == kRecordingStream;
  for (int i = 0; i < count; ++i) {
    // The x264 payload size includes the start code, which is 00 00 00 01 or 00 00 01. A unit of
    // 104 bytes with the long form gives 100 bytes of payload; if it comes first, the next unit
    // starts at offset 100.
    const size_t startCode = keepStartCodes ? 0 : (nals[i].b_long_startcode ? 4 : 3);
    const size_t payload = static_cast<size_t>(nals[i].i_payload) - startCode;
    // An encoded picture larger than the raw one (noise at a high rate) grows
    // the buffer rather than overrunning it.
    if (length + payload > buffer_.size()) buffer_.resize(length + payload);
    std::memcpy(buffer_.data() + length, nals[i].p_payload + startCode, payload);
    fragmentation.fragmentationOffset.push_back(length);
    fragmentation.fragmentationLength.push_back(payload);
    fragmentation.fragmentationPlType.push_back(static_cast<uint8_t>(nals[i].i_type));
    length += payload;
  }
  // Set again for each picture, because the resize above may have moved the buffer.
  image_._buffer = buffer_.data();
  image_._size = buffer_.size();
  image_._length = length;
  image_._encodedWidth = settings_.width;
  image_._encodedHeight = settings_.height;
  // Taken from the output picture rather than from the request, since x264 also inserts key frames
  // by itself.
  image_._frameType = out.b_keyframe ? kKeyFrame : kDeltaFrame;
  image_._timeStamp = frame.timestamp();
  image_.capture_time_ms_ = frame.render_time_ms();
  image_._completeFrame = true;
  CodecSpecificInfo info;
  info.codecType = kVideoCodecH264;
  // Keeps the low 16 bits, so the id goes from 65535 back to 0.
  info.pictureId = static_cast<uint16_t>(frameCounter_ & 0xFFFF);
  info.keyFrame = out.b_keyframe != 0;
  callback_->Encoded(image_, &info, &fragmentation);
  ++frameCounter_;
  return kVideoCodecOk;
}

int32_t H264Encoder::SetChannelParameters(uint32_t, int) { return kVideoCodecOk; }

// Stores the limited rates in settings_ and frameRate_, then hands them to the running encoder
// without reopening it. A fixed encoder ignores the arguments beyond the checks and is given its
// own rates again.
int32_t H264Encoder::SetRates(uint32_t bitrateKbit, uint32_t frameRate, uint32_t minBitrateKbit,
                              uint32_t maxBitrateKbit) {
  if (!initialized_) return kVideoCodecUninitialized;
  if (frameRate == 0) return kVideoCodecErrParameter;
  if (!fixed_) {
    settings_.minBitrate = minBitrateKbit;
    settings_.maxBitrate = maxBitrateKbit;
    uint32_t bitrate = bitrateKbit;
    // The minimum is applied last and so wins over the maximum. With limits of 100 and 800, a
    // request for 1000 becomes 800 and one for 50 becomes 100; a maximum of 0 sets no limit.
    if (maxBitrateKbit != 0 && bitrate > maxBitrateKbit) bitrate = maxBitrateKbit;
    if (bitrate < minBitrateKbit) bitrate = minBitrateKbit;
    settings_.startBitrate = bitrate;
    uint32_t rate = frameRate;
    if (settings_.maxFramerate != 0 && rate > settings_.maxFramerate) rate = settings_.maxFramerate;
    // The floor of 9 fps comes after the configured maximum and overrides it: a request for 5
    // becomes 9, even where maxFramerate is 7.
    if (rate < 9) rate = 9;
    frameRate_ = static_cast<int>(rate);
  }
  x264_param_t param;
  // Starts from the parameters in force, so those not named below keep their values.
  x264_encoder_parameters(encoder_, &param);
  param.rc.i_bitrate = static_cast<int>(settings_.startBitrate);
  param.rc.i_vbv_buffer_size = param.rc.i_bitrate;
  param.rc.i_vbv_max_bitrate = static_cast<int>(param.rc.i_bitrate * 1.5);
  param.i_keyint_max = 2 * frameRate_;
  param.i_keyint_min = frameRate_;
  param.i_fps_num = static_cast<uint32_t>(frameRate_);
  param.i_fps_den = 1;
  return x264_encoder_reconfig(encoder_, &param) < 0 ? kVideoCodecError : kVideoCodecOk;
}

int32_t H264Encoder::SetPeriodicKeyFrames(bool enable) {
  periodicKeyFrames_ = enable;
  return kVideoCodecOk;
}

int32_t H264Encoder::CodecConfigParameters(uint8_t*, int32_t) { return kVideoCodecOk; }

// Reads back what x264 holds, which may differ from what was asked, as x264 adjusts parameters
// when it opens. Returns false and leaves the output alone while no encoder is open.
bool H264Encoder::Parameters(H264EncoderParameters* out) const {
  if (encoder_ == nullptr || out == nullptr) return false;
  x264_param_t param;
  x264_encoder_parameters(encoder_, &param);
  out->width = param.i_width;
  out->height = param.i_height;
  out->bitrateKbit = param.rc.i_bitrate;
  out->vbvBufferKbit = param.rc.i_vbv_buffer_size;
  out->vbvMaxKbit = param.rc.i_vbv_max_bitrate;
  out->fpsNum = static_cast<int>(param.i_fps_num);
  out->fpsDen = static_cast<int>(param.i_fps_den);
  out->keyintMin = param.i_keyint_min;
  out->keyintMax = param.i_keyint_max;
  out->frameRate = frameRate_;
  return true;
}

// ------------------------------------------------------------ decoder

H264Decoder::H264Decoder() = default;

H264Decoder::~H264Decoder() { Release(); }

// Builds the codec context, parser, frame and packet afresh. If a later allocation fails,
// initialized_ stays false, so Decode refuses to run, and Release frees whatever was made.
int32_t H264Decoder::InitDecode(const VideoCodec* settings, int32_t numberOfCores) {
  if (settings == nullptr || settings->width == 0 || settings->height == 0) return kVideoCodecErrParameter;
  Release();
  settings_ = *settings;
  cores_ = numberOfCores;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "CODEC NOT FOUND!!!");
    return kVideoCodecError;
  }
  context_ = avcodec_alloc_context3(codec);
  if (context_ == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "CANNOT ALLOC CONTEXT!");
    return kVideoCodecError;
  }
  context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Makes libavcodec itself refuse larger pictures, in addition to the check Decode makes with the
  // parser.
  context_->max_pixels = kMaxDecodedPixels;
  const int opened = avcodec_open2(context_, codec, nullptr);
  if (opened < 0) {
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "CANNOT OPEN CODEC %d!", opened);
    avcodec_free_context(&context_);
    return kVideoCodecError;
  }
  parser_ = av_parser_init(AV_CODEC_ID_H264);
  // Tells the parser that each input is a complete picture, so it does not hold data back while it
  // waits for the start of the next one.
  if (parser_ != nullptr) parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  initialized_ = parser_ != nullptr && picture_ != nullptr && packet_ != nullptr;
  return initialized_ ? kVideoCodecOk : kVideoCodecError;
}

// Works in four steps: copy the input with padding, check the coded size, decode, and copy the
// picture to frame_ as 4:2:0. The return value is that of the callback if a picture came out.
int32_t H264Decoder::Decode(const EncodedImage& image, bool, const RTPFragmentationHeader* fragmentation,
                            const CodecSpecificInfo*, int64_t) {
  if (image._buffer == nullptr || image._length == 0) return kVideoCodecErrParameter;
  if (callback_ == nullptr || !initialized_) return kVideoCodecUninitialized;
  const uint8_t* data = image._buffer;
  size_t size = image._length;
  if (fragmentation != nullptr && fragmentation->fragmentationVectorSize() > 0) {
    // The fragments are taken as one unbroken run from the first offset: offset 0 with lengths 20,
    // 8 and 900 gives 928 bytes. The check below keeps that run inside the image.
    data = image._buffer + fragmentation->fragmentationOffset[0];
    size = 0;
    for (size_t length : fragmentation->fragmentationLength) size += length;
    if (fragmentation->fragmentationOffset[0] + size > image._length) return kVideoCodecErrParameter;
  }
  // libavcodec reads a little past the end of its input: zeroed padding.
  input_.assign(data, data + size);
  input_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  // The parser keeps the stream's parameter sets and gives the size of the
  // set a slice of this input refers to (none for parameter sets alone).
  uint8_t* parsed = nullptr;
  int parsedSize = 0;
  // Cleared so that a size left from an earlier picture is not taken for the size of this input.
  // If the parser finds none, both stay 0 and pass the limits.
  parser_->coded_width = 0;
  parser_->coded_height = 0;
  av_parser_parse2(parser_, context_, &parsed, &parsedSize, input_.data(), static_cast<int>(size), AV_NOPTS_VALUE,
                   AV_NOPTS_VALUE, 0);
  const int codedWidth = parser_->coded_width, codedHeight = parser_->coded_height;
  // Each side is limited as well as the area; the product is made in 64 bits so that it cannot
  // overflow an int.
  if (codedWidth > kMaxDecodedWidth || codedHeight > kMaxDecodedHeight ||
      int64_t{codedWidth} * codedHeight > kMaxDecodedPixels) {
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "H264Decoder::Decode picture %dx%d beyond %dx%d, not decoded",
                 codedWidth, codedHeight, kMaxDecodedWidth, kMaxDecodedHeight);
    return kVideoCodecErrSize;
  }
  packet_->data = input_.data();
  packet_->size = static_cast<int>(size);
  bool got = false;
  if (avcodec_send_packet(context_, packet_) >= 0) got = avcodec_receive_frame(context_, picture_) >= 0;
  // The packet only borrowed input_, whose storage may move at the next call, so no pointer to it
  // is left behind.
  packet_->data = nullptr;
  packet_->size = 0;
  // Also reached when the decoder took the data but has no picture to give yet.
  if (!got) {
    VANTOR_TRACE(kTraceDebug, kTraceVideoCoding, -1,
                 "H264Decoder::Decode failed width %d, height %d, lowseq %u, highseq %u bufflen %d ",
                 image._encodedWidth, image._encodedHeight, image.lowSeqNum, image.highSeqNum,
                 static_cast<int>(image._length));
    return kVideoCodecError;
  }
  const int w = picture_->width, h = picture_->height;
  const int format = picture_->format;
  if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
    // The frame takes over libavcodec's strides, padding included, so each plane can be copied in
    // one piece. Chroma rows round up: a height of 271 has 136.
    frame_.CreateEmptyFrame(w, h, picture_->linesize[0], picture_->linesize[1], picture_->linesize[2]);
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? h : (h + 1) / 2;
      std::memcpy(frame_.buffer(p), picture_->data[p], static_cast<size_t>(picture_->linesize[p]) * rows);
    }
  } else if (format == AV_PIX_FMT_YUV444P || format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUV422P ||
             format == AV_PIX_FMT_YUVJ422P) {
    // High 4:4:4 and 4:2:2 pictures: their chroma planes are brought down
    // to the 4:2:0 the frames carry.
    const int half = (w + 1) / 2;
    frame_.CreateEmptyFrame(w, h, w, half, half);
    const bool full = format == AV_PIX_FMT_YUV444P || format == AV_PIX_FMT_YUVJ444P;
    // Both libyuv functions have the same signature, so one call serves either format.
    const auto convert = full ? &libyuv::I444ToI420 : &libyuv::I422ToI420;
    convert(picture_->data[0], picture_->linesize[0], picture_->data[1], picture_->linesize[1], picture_->data[2],
            picture_->linesize[2], frame_.buffer(kYPlane), w, frame_.buffer(kUPlane), half, frame_.buffer(kVPlane),
            half, w, h);
  } else {
    // 10-bit and RGB pictures would be shown as wrong colours.
    VANTOR_TRACE(kTraceError, kTraceVideoCoding, -1, "H264Decoder::Decode unsupported picture format %s (%d)",
                 av_get_pix_fmt_name(static_cast<AVPixelFormat>(format)) != nullptr
                     ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(format))
                     : "?",
                 format);
    av_frame_unref(picture_);
    return kVideoCodecError;
  }
  frame_.set_timestamp(image._timeStamp);
  frame_.set_ntp_time_ms(image.ntp_time_ms_);
  // The pixels are already in frame_, so libavcodec gets its buffers back before the callback
  // runs.
  av_frame_unref(picture_);
  return callback_->Decoded(frame_);
}

int32_t H264Decoder::RegisterDecodeCompleteCallback(DecodedImageCallback* callback) {
  callback_ = callback;
  return kVideoCodecOk;
}

// Frees each object only if it exists, so it also cleans up after a failed InitDecode. The FFmpeg
// free functions null the pointers they are given, but av_parser_close does not, hence the reset
// by hand.
int32_t H264Decoder::Release() {
  if (context_ != nullptr) avcodec_free_context(&context_);
  if (parser_ != nullptr) {
    av_parser_close(parser_);
    parser_ = nullptr;
  }
  if (picture_ != nullptr) av_frame_free(&picture_);
  if (packet_ != nullptr) av_packet_free(&packet_);
  initialized_ = false;
  return kVideoCodecOk;
}

int32_t H264Decoder::Reset() { return kVideoCodecOk; }
int32_t H264Decoder::SetCodecConfigParameters(const uint8_t*, int32_t) { return kVideoCodecOk; }
VideoDecoder* H264Decoder::Copy() { return nullptr; }

}  // namespace vantor_rtc
