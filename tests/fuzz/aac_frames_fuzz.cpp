// The live engine's AV cache decoding the AAC frames a peer sends: each
// frame is the raw AAC a peer chose behind the ADTS header the puller
// writes from the stream's record. Input: the record's ADTS bytes 2 and 3
// (profile, frequency index, channel configuration), then frames of a
// length (2 bytes, big-endian) and their bytes. The cache's audio is taken
// as the device takes it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Quv_AVCacher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  vantor_rtc::Quv_AVCacher cacher;
  cacher.runWithoutThreadForTest();
  size_t pos = 2;
  uint32_t timestamp = 0;
  std::vector<uint8_t> frame;
  int16_t out[960];
  while (size - pos >= 2) {
    size_t length = (size_t{data[pos]} << 8) | data[pos + 1];
    pos += 2;
    if (length > size - pos) length = size - pos;
    const size_t total = length + 7;
    if (total > 0x1FFF) break;
    frame.assign({0xFF, 0xF9, data[0], static_cast<uint8_t>((data[1] & 0xC0) | ((total >> 11) & 3)),
                  static_cast<uint8_t>((total >> 3) & 0xFF), static_cast<uint8_t>(((total & 7) << 5) | 0x1F), 0xFC});
    frame.insert(frame.end(), data + pos, data + pos + length);
    cacher.onAacDataComing(frame.data(), static_cast<int>(frame.size()), timestamp);
    timestamp += 23;
    uint32_t count = 0;
    cacher.NeedMorePlayData(480, 2, 48000, out, count);
    pos += length;
  }
  return 0;
}
