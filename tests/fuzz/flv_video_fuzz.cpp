// The FLV video path of the three RTMP pullers: the same video tags
// through the live kit's guest, the player kit's puller and the engine's
// live pull (sequence headers, units, their key gate and size rules), and
// each tag's body, and the body past its five header bytes, through both
// SPS readers, the key gate and the sequence-header rule. Input: records of
// time stamp (4, big-endian) and payload length (2), then the payload, an
// FLV video tag's body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Quv_RtmpPuller.h"
#include "SpsReader.h"
#include "h264_key_gate.h"
#include "h264_stream_sets.h"
#include "morva_rtmp_puller.h"
#include "rtmp_pull.h"

namespace {

struct GuestSink : vantor_live_kit::VantorRtmpPullCallback {
  void OnRtmpullConnected() override {}
  void OnRtmpullFailed(int) override {}
  void OnRtmpullVideo(const char* d, int n, unsigned) override {
    for (int i = 0; i < n; ++i) sum += static_cast<uint8_t>(d[i]);
  }
  void OnRtmpullAudio(const char*, int, unsigned, long long) override {}
  unsigned sum = 0;
};

struct PlayerSink : morva_media_kit::MorvaPullerCallback {
  void OnPullConnected() override {}
  void OnPullFailed(int, int, const char*) override {}
  void OnVideoData(const uint8_t* d, int n, uint32_t) override {
    for (int i = 0; i < n; ++i) sum += d[i];
  }
  void OnAudioData(const uint8_t*, int, uint32_t, uint64_t) override {}
  unsigned sum = 0;
};

void Read(const uint8_t* bytes, size_t size, const std::string& known) {
  // Exact-size copies, so that a read past either end is seen.
  const std::vector<uint8_t> copy(bytes, bytes + size);
  const uint8_t* p = copy.empty() ? nullptr : copy.data();
  qor_media::H264SpsInfo info;
  qor_media::ReadH264Sps(p, copy.size(), &info);
  qor_media::OpensH264KeyGate(p, copy.size(), known);
  SpsReader reader(p, copy.size());
  int width = 0, height = 0;
  reader.read_sps(&width, &height);
  const std::string text(copy.begin(), copy.end());
  qor_media::RefuseH264Sets(text, known, known, {4096, 4096, int64_t{4096} * 2304});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuestSink guestSink;
  PlayerSink playerSink;
  vantor_live_kit::VantorRtmpPull guest(&guestSink, 64 * 1024);
  morva_media_kit::MorvaRtmpPuller player(1, &playerSink, false, 1000, 64 * 1024);
  vantor_rtc::Quv_RtmpPuller engine(nullptr);
  engine.getCacher()->runWithoutThreadForTest();
  std::string known;
  int64_t arrival = 0;
  for (size_t pos = 0; size - pos >= 6;) {
    const uint32_t ts = (uint32_t{data[pos]} << 24) | (data[pos + 1] << 16) | (data[pos + 2] << 8) | data[pos + 3];
    size_t length = (data[pos + 4] << 8) | data[pos + 5];
    pos += 6;
    if (length > size - pos) length = size - pos;
    // Each puller its own copy: a handler may write into what it reads.
    std::vector<char> a(data + pos, data + pos + length), b(a), c(a);
    const int n = static_cast<int>(length);
    guest.HandlePacket(9, ts, a.empty() ? nullptr : a.data(), n);
    player.ReadPacketData(9, ts, b.empty() ? nullptr : b.data(), n);
    engine.handleMessage(9, c.empty() ? nullptr : c.data(), n, ts, arrival += 40);
    Read(data + pos, length, known);
    if (length > 5) Read(data + pos + 5, length - 5, known);
    std::string sps, pps;
    if (length > 5 && data[pos + 1] == 0 &&
        vantor_rtc::Quv_RtmpPuller::parseAvcConfig(data + pos + 5, static_cast<int>(length - 5), &sps, &pps)) {
      known = sps;
    }
    pos += length;
  }
  return 0;
}
