// The player kit puller's handling of RTMP messages: FLV video and audio
// tags and AMF0 metadata. Input: records of type (1 byte), time stamp (4)
// and payload length (2, big-endian), then the payload; the seeds are the
// live kit's, whose tag handling reads the same records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "morva_rtmp_puller.h"

namespace {

struct Sink : morva_media_kit::MorvaPullerCallback {
  void OnPullConnected() override {}
  void OnPullFailed(int, int, const char*) override {}
  void OnVideoData(const uint8_t* d, int n, uint32_t) override { Touch(d, n); }
  void OnAudioData(const uint8_t* d, int n, uint32_t, uint64_t) override { Touch(d, n); }
  void Touch(const uint8_t* d, int n) {
    for (int i = 0; i < n; ++i) sum += d[i];
  }
  unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink sink;
  morva_media_kit::MorvaRtmpPuller puller(1, &sink, false, 1000, 64 * 1024);
  size_t pos = 0;
  while (size - pos >= 7) {
    const char type = static_cast<char>(data[pos]);
    const uint32_t ts = (uint32_t{data[pos + 1]} << 24) | (data[pos + 2] << 16) | (data[pos + 3] << 8) | data[pos + 4];
    size_t length = (data[pos + 5] << 8) | data[pos + 6];
    pos += 7;
    if (length > size - pos) length = size - pos;
    std::vector<char> payload(data + pos, data + pos + length);
    puller.ReadPacketData(type, ts, payload.empty() ? nullptr : payload.data(), static_cast<int>(length));
    pos += length;
  }
  std::vector<char> whole(data, data + size);
  puller.ReadPacketData(18, 1, whole.empty() ? nullptr : whole.data(), static_cast<int>(size));
  return 0;
}
