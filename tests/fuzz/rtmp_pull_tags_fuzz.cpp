// The live kit puller's handling of RTMP messages: FLV video and audio tags
// and AMF0 metadata. Input: records of type (1 byte), time stamp (4) and
// payload length (2, big-endian), then the payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtmp_pull.h"

namespace {

struct Sink : vantor_live_kit::VantorRtmpPullCallback {
  void OnRtmpullConnected() override {}
  void OnRtmpullFailed(int) override {}
  void OnRtmpullVideo(const char* d, int n, unsigned) override { Touch(d, n); }
  void OnRtmpullAudio(const char* d, int n, unsigned, long long) override { Touch(d, n); }
  void Touch(const char* d, int n) {
    for (int i = 0; i < n; ++i) sum += static_cast<uint8_t>(d[i]);
  }
  unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink sink;
  vantor_live_kit::VantorRtmpPull pull(&sink, 64 * 1024);
  size_t pos = 0;
  while (size - pos >= 7) {
    const char type = static_cast<char>(data[pos]);
    const uint32_t ts = (uint32_t{data[pos + 1]} << 24) | (data[pos + 2] << 16) | (data[pos + 3] << 8) | data[pos + 4];
    size_t length = (data[pos + 5] << 8) | data[pos + 6];
    pos += 7;
    if (length > size - pos) length = size - pos;
    // An exact-size copy, so that a read past the payload is seen.
    std::vector<char> payload(data + pos, data + pos + length);
    pull.HandlePacket(type, ts, payload.empty() ? nullptr : payload.data(), static_cast<int>(length));
    pos += length;
  }
  // The whole input as metadata, for the AMF0 reading.
  std::vector<char> whole(data, data + size);
  pull.HandlePacket(18, 1, whole.empty() ? nullptr : whole.data(), static_cast<int>(size));
  return 0;
}
