// What the live engine's parts share: the status values reported through
// LiveStatusCallback (QuvMedia.h), the interface of a receiver of encoded
// media, and the bitrate controller's callback.
#pragma once

#include <cstdint>

#include "QuvMedia.h"

namespace vantor_rtc {

// Status values of a live stream; 3 is never reported.
enum LiveStatus : int {
  kLiveStatusConnecting = 0,       // the handshake is about to start
  kLiveStatusAccepted = 1,         // the server accepted the publish or play
  // publisher and puller: connecting failed, the stream's thread has ended
  // (a puller's connection lost after it played is taken again, told by 0)
  kLiveStatusConnectFailed = 2,
  kLiveStatusFirstSendPass = 4,    // publisher: the first pass of the sending loop
  kLiveStatusSendFailed = 5,       // publisher: the stream's thread has ended
  kLiveStatusFirstMessage = 6,     // puller: the first message was read
};

// A receiver of encoded media (the RTMP publisher). Called on the voice
// engine's thread (AAC) and the video encoder's thread (H.264); the data is
// valid only during the call.
class Quv_CapturerCallback {
 public:
  virtual ~Quv_CapturerCallback() = default;
  // One or more ADTS AAC frames.
  virtual void onAacFrameComing(const uint8_t* data, int size, uint32_t timestamp) = 0;
  // An Annex B picture that begins with a 4-byte start code.
  virtual void onH264FrameComing(const uint8_t* data, int size, uint32_t timestamp) = 0;
};

// The receiver of pulled media (the media machine). The AV cacher calls
// onAvcDataComing on its play thread with one H.264 unit whose first NAL
// unit begins the data without start code; the data is valid only during
// the call.
class Quv_ReceiverCallback {
 public:
  virtual ~Quv_ReceiverCallback() = default;
  virtual void onAvcDataComing(const uint8_t* data, int size, uint32_t timestamp) = 0;
  virtual void on10MsecPcmDataComing(const uint8_t* data, int samples, int bytesPerSample, int sampleRate,
                                     int channels) = 0;
};

// The bitrate controller's reports, on the controller's thread.
class Quv_RTMP_BitrateControllerCallback {
 public:
  virtual ~Quv_RTMP_BitrateControllerCallback() = default;
  // The send rate achieved, bytes per second.
  virtual void onBitrateUpdate(int bytesPerSecond) = 0;
  virtual void onSendCongestion() = 0;
};

}  // namespace vantor_rtc
