// The video engine's RTP payload readers: H.264 (single unit, STAP-A,
// FU-A) and VP8 descriptors, and their key-frame checks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtp_video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  bool start = false;
  vantor_rtc::DepacketizeH264(data, size, &out);
  vantor_rtc::DepacketizeVp8(data, size, &out, &start);
  vantor_rtc::H264StartsKeyFrame(data, size);
  vantor_rtc::Vp8StartsKeyFrame(data, size);
  return 0;
}
