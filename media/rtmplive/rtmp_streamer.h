// The RTMP streamer: the exported class that encodes camera frames and
// microphone PCM and publishes them, and its events.
#pragma once

#include "rtmp_live_kit.h"

class OSTREL_API VantorRtmpstreamerEvent {
 public:
  virtual ~VantorRtmpstreamerEvent() = default;
  // Never called.
  virtual bool ReservedQuery1() { return false; }
  virtual void OnRtmpstreamerConnected() = 0;
  virtual void OnRtmpstreamerReconnecting(int times) = 0;
  virtual void OnRtmpstreamerClosed(int errorCode) = 0;
  // Never raised.
  virtual void OnRtmpstreamerFailed() = 0;
  virtual void OnRtmpstreamerStats(int cacheMs, int bitsPerSecond) = 0;
};

class OSTREL_API VantorRtmpstreamer {
 public:
  static VantorRtmpstreamer* Create(VantorRtmpstreamerEvent& event);

  virtual ~VantorRtmpstreamer() = default;
  VantorRtmpstreamer(const VantorRtmpstreamer&) {}
  VantorRtmpstreamer& operator=(const VantorRtmpstreamer&) { return *this; }

  // False encodes silence in the microphone's place.
  virtual void SetAudioEnable(bool enable) = 0;
  // False publishes audio without waiting for a video key frame.
  virtual void SetVideoEnable(bool enable) = 0;
  virtual void SetAutoBitrate(bool enable) = 0;
  virtual void SetVideoParameters(int width, int height, int kbps) = 0;
  virtual void SetVideoBitrate(int kbps) = 0;
  virtual void StartPush(const char* url) = 0;
  virtual void StopPush() = 0;

 protected:
  VantorRtmpstreamer() = default;
};
