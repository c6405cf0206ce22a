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
  // Never called by the player.
  virtual bool onCaptureVideoFrame(VideoFrame& frame) = 0;
  virtual bool onRenderVideoFrame(VideoFrame& frame, int userData) = 0;
  // After the two operations, whose slots callers built against the kit
  // rely on.
  virtual ~IVideoFrameObserver() = default;
};

// Fourteen 32-bit words where pointers are 32 bits; here the pointer and
// the 64-bit time keep their natural alignment.
static_assert(offsetof(IVideoFrameObserver::VideoFrame, bufferSize) == 36, "frame layout");
static_assert(offsetof(IVideoFrameObserver::VideoFrame, buffer) == 40, "frame layout");
static_assert(offsetof(IVideoFrameObserver::VideoFrame, rotation) == 48, "frame layout");
static_assert(offsetof(IVideoFrameObserver::VideoFrame, renderTimeMs) == 56, "frame layout");
static_assert(sizeof(IVideoFrameObserver::VideoFrame) == 64, "frame layout");

}  // namespace vantor_live_kit

// The caller's events; the same slots as the player's own.
class OSTREL_API RTMPGuesterEvent {
 public:
  virtual ~RTMPGuesterEvent() = default;
  virtual void OnRtmplayerConnected() = 0;
  virtual void OnRtmplayerStats(int cacheMs, int bytesLastSecond) = 0;
  virtual void OnRtmplayerCache(int cacheMs, int stallTicks) = 0;
  virtual void OnRtmplayerClosed(int errorCode) = 0;
  virtual void OnRtmplayerSyncTimestamp(long long syncTimestamp) = 0;
  virtual void OnDecoderEvent(int height, int width) = 0;
};

class OSTREL_API RTMPGuester {
 public:
  static RTMPGuester* Create(RTMPGuesterEvent& event);
  // A null guest is ignored.
  static void Destory(RTMPGuester* guest);
  // Applied to every guest at once and kept for guests started later.
  static int SetSpeakerVolume(unsigned int volume);
  static int SetPlayoutDevice(unsigned short index);

  RTMPGuester(const RTMPGuester&) {}
  RTMPGuester& operator=(const RTMPGuester&) { return *this; }

  virtual void StartPlay(const char* url, void* window, int streamId) = 0;
  virtual void StopPlay() = 0;
  virtual void SetVideoFrameObserver(vantor_live_kit::IVideoFrameObserver* observer, int userData) = 0;
  virtual RTMPGuester* Self() = 0;

 protected:
  RTMPGuester() = default;
  virtual ~RTMPGuester() = default;
};
