// The WebRTC kit's sink for decoded pictures (the guest's window renderer).
#pragma once

#include <cstdint>

#include "webrtc/video_codec.h"

namespace vantor_live_rtc {

struct VideoFrame {
  const vantor_rtc::I420VideoFrame* buffer = nullptr;  // valid during the call only
  int rotation = 0;
  int64_t timestampNs = 0;  // render time
};

class VideoSinkInterface {
 public:
  virtual ~VideoSinkInterface() = default;
  virtual void OnFrame(const VideoFrame& frame) = 0;
};

}  // namespace vantor_live_rtc
