// The RTMP guest: the exported way to watch one live RTMP stream, its
// caller-implemented events and the frame observer that receives every
// decoded picture as RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtmp_live_kit.h"

namespace vantor_live_kit {

class OSTREL_API IVideoFrameObserver {
 public:
  // Filled by the player's decoder; valid during the call only.
  struct VideoFrame {
    int32_t type;  // 1: 32-bit RGBA
    int32_t width;
    int32_t height;
    int32_t reserved[6];
    int32_t bufferSize;  // width * height * 4
    void* buffer;        // rows top to bottom, bytes R, G, B, A
    int32_t rotation;
    int64_t renderTimeMs;
  };
  virtual ~IVideoFrameObserver() = default;
  // Never called by the player.
  virtual bool onCaptureVideoFrame(VideoFrame& frame) = 0;
  virtual bool onRenderVideoFrame(VideoFrame& frame, int userData) = 0;
};

// Fourteen 32-bit words where pointers are 32 bits; here the pointer and
// the 64-bit time keep their natural alignment.
static_assert(offsetof(IVideoFrameObserver::VideoFrame, bufferSize) == 36, "frame layout");
static_assert(offsetof(IVideoFrameObserver::VideoFrame, buffer) == 40, "frame layout");
static_assert(offsetof(IVideoFrameObserver::VideoFrame, rotation) == 48, "frame layout");
static_assert(offsetof(IVideoFrameObserver::VideoFrame, renderTimeMs) == 56, "frame layout");
static_assert(sizeof(IVideoFrameObserver::VideoFrame) == 64, "frame layout");

}  // namespace vantor_live_kit
