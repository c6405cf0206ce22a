// The player kit's H.264 decoder under the kit's names: the engine's one
// libavcodec wrapper (InitDecode, RegisterDecodeCompleteCallback, Decode of
// an EncodedImage whose size leaves 8 spare bytes past its length, pictures
// handed synchronously to DecodedImageCallback::Decoded).
#pragma once

#include "webrtc/h264_coder.h"
#include "webrtc/video_codec.h"

namespace morva_rtc {

using vantor_rtc::DecodedImageCallback;
using vantor_rtc::EncodedImage;
using vantor_rtc::I420VideoFrame;
using vantor_rtc::VideoCodec;
using H264DecoderImpl = vantor_rtc::H264Decoder;

// The spare bytes an H.264 EncodedImage carries past its length.
constexpr int kH264DecoderSpareBytes = 8;

}  // namespace morva_rtc
