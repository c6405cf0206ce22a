// The RTMP host: the exported way to publish the local camera and
// microphone as one live RTMP stream, and its caller-implemented events.
#pragma once

#include "rtmp_live_kit.h"

class OSTREL_API RTMPHosterEvent {
 public:
  virtual ~RTMPHosterEvent() = default;
  virtual void OnRtmphosterConnected() = 0;
  // Attempt `times` (1 to 3) is starting.
  virtual void OnRtmphosterReconnecting(int times) = 0;
  virtual void OnRtmphosterStats(int cacheMs, int bitsPerSecond) = 0;
  // After the fourth failure in a row; errorCode is 1.
  virtual void OnRtmphosterClosed(int errorCode) = 0;
  // Never raised.
  virtual void OnRtmphosterFailed() = 0;
};

class OSTREL_API RTMPHoster {
 public:
  static RTMPHoster* Create(RTMPHosterEvent& event);
  // A null host is ignored.
  static void Destory(RTMPHoster* host);

  RTMPHoster(const RTMPHoster&) {}
  RTMPHoster& operator=(const RTMPHoster&) { return *this; }

  virtual void SetAudioEnable(bool enable) = 0;
  virtual void ReservedSlot1(int) = 0;
  virtual void SetLocalRender(void* window) = 0;
  // A window attaches the camera with its preview there; null detaches it.
  virtual void SetVideoCapturer(void* window) = 0;
  virtual void SetVideoProfile(int profile) = 0;
  virtual void StartRtmpStream(const char* url) = 0;
  virtual void StopRtmpStream() = 0;
  virtual RTMPHoster* Self() = 0;

 protected:
  RTMPHoster() = default;
  virtual ~RTMPHoster() = default;
};
