// Records the call state machine hands to the flat layer and the SDK.
// Layouts cross the library boundary: fixed arrays, no owning members.
#pragma once

#include <cstdint>

namespace vantor {

struct CameraCapability {
  int32_t width;
  int32_t height;
  int32_t maxfps;
};

struct CameraInfo {
  int32_t index;
  char name[256];
  char id[256];
  int32_t capabilityCount;
  CameraCapability* capability;  // null when capabilityCount <= 0
};

struct SpeakerInfo {
  int32_t index;
  char name[128];
  char guid[128];
};
using MicroPhoneInfo = SpeakerInfo;

struct ScreenInfo {
  int64_t id;
};

struct WindowInfo {
  int64_t id;
  char title[512];
};

struct ShareDeviceInfo {
  int64_t id;
  char name[512];
  int32_t type;  // 0 screen, 1 window
};

struct CallStatistics {
  uint16_t fractionLost;
  uint32_t cumulativeLost;
  uint32_t extendedMax;
  uint32_t jitterSamples;
  int32_t rttMs;
  uint32_t bytesSent;
  uint32_t packetsSent;
  uint32_t bytesReceived;
  uint32_t packetsReceived;
};
static_assert(sizeof(CallStatistics) == 36, "the engine fills 36 bytes");

struct VideoWatermarkInfo {
  char fontfile[1024];
  char fontcolor[12];
  int32_t fontsize;
  char text[1024];
  int32_t x;
  int32_t y;
  char imagepath[1024];
  char startposition[100];
  int32_t flag;
};
static_assert(sizeof(VideoWatermarkInfo) == 3200, "the SDK passes 3200 bytes");

}  // namespace vantor
