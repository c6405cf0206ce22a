// One queued encoded video frame of the recorders, owned by the queue that
// holds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "webrtc/video_codec.h"

struct RecordFrame {
  RecordFrame() = default;
  ~RecordFrame() { delete[] payload; }
  RecordFrame(const RecordFrame&) = delete;
  RecordFrame& operator=(const RecordFrame&) = delete;

  uint32_t timeStamp = 0;  // RTP, 90 kHz
  uint32_t width = 0;
  uint32_t height = 0;
  bool completeFrame = false;
  uint8_t* payload = nullptr;  // owned
  size_t payloadLength = 0;
  vantor_rtc::RTPFragmentationHeader fragmentation;
  vantor_rtc::VideoFrameType frameType = vantor_rtc::kDeltaFrame;
  vantor_rtc::VideoCodecType codec = vantor_rtc::kVideoCodecUnknown;
};
