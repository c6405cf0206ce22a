// The kit's audio output with a test track, called as the module calls
// its transport (the module itself is not started, so the test alone
// paces it): silence, speed changes, format conversion and reset.
#include "rtmp_audio_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PullSupport.h"

using vantor_live_kit::VantorRtmpAudioDevice;

namespace {

struct Track : vantor_live_kit::AVAudioTrackCallback {
  int rate = 44100, channels = 2, bytes = 1764;
  float speed = 1.0f;
  bool empty = false;
  int pulls = 0;
  int PullAudioData(char* buffer, int* r, int* c, float* s) override {
    ++pulls;
    if (empty) return 0;
    *r = rate;
    *c = channels;
    *s = speed;
    auto* out = reinterpret_cast<int16_t*>(buffer);
    for (int i = 0; i < bytes / 2; ++i) out[i] = static_cast<int16_t>(1000 + (pulls * 7 + i) % 500);
    return bytes;
  }
};

std::vector<int16_t> Play(VantorRtmpAudioDevice& d, uint8_t channels, uint32_t rate) {
  std::vector<int16_t> out(rate / 100 * channels, 1);
  uint32_t n = 0;
  d.NeedMorePlayData(rate / 100, channels, rate, out.data(), n);
  EXPECT_EQ(rate / 100, n);
  return out;
}

bool Silent(const std::vector<int16_t>& v) {
  for (int16_t s : v) {
    if (s != 0) return false;
  }
  return true;
}

TEST(RtmpAudioDeviceTest, NothingFromTheTrackPlaysSilence) {
  VantorRtmpAudioDevice device;
  EXPECT_TRUE(Silent(Play(device, 1, 48000)));  // no track yet
  Track track;
  track.empty = true;
  device.ConnectTrack(&track);
  EXPECT_TRUE(Silent(Play(device, 1, 48000)));
  EXPECT_GT(track.pulls, 0);
  device.StopPlayback();
}

TEST(RtmpAudioDeviceTest, SpeedChangesAreLimitedAndLoggedOnce) {
  pulltest::LogCapture log;
  VantorRtmpAudioDevice device;
  Track track;
  device.ConnectTrack(&track);
  struct Step {
    float asked, played;
    size_t lines;
  } steps[] = {{1.2f, 1.2f, 1}, {1.2f, 1.2f, 1}, {1.0f, 1.0f, 2}, {2.0f, 1.5f, 3}, {0.8f, 1.0f, 4}};
  for (const Step& s : steps) {
    track.speed = s.asked;
    for (int i = 0; i < 5; ++i) Play(device, 1, 48000);
    EXPECT_FLOAT_EQ(s.played, device.currentSpeed()) << s.asked;
    EXPECT_EQ(s.lines, log.Count("audio play speed change to:")) << s.asked;
  }
  EXPECT_EQ(1u, log.Count("audio play speed change to:1.2\n"));
  EXPECT_EQ(1u, log.Count("audio play speed change to:1.5\n"));
  device.StopPlayback();
  EXPECT_EQ(0, device.pendingBytes());
  EXPECT_FLOAT_EQ(1.0f, device.currentSpeed());
}

TEST(RtmpAudioDeviceTest, SameFormatPassesTheFirstPendingBytesExactly) {
  VantorRtmpAudioDevice device;
  Track track;
  track.rate = 48000;
  track.channels = 2;
  track.bytes = 1920 * 2;  // larger than the device takes: silence
  device.ConnectTrack(&track);
  EXPECT_TRUE(Silent(Play(device, 2, 48000)));
  track.bytes = 1920;
  const auto out = Play(device, 2, 48000);
  ASSERT_EQ(960u, out.size());
  for (int i = 0; i < 960; ++i) ASSERT_EQ(1000 + (track.pulls * 7 + i) % 500, out[i]) << i;
  // 44.1 kHz stereo to 48 kHz mono: a full block, not silent.
  device.StopPlayback();
  Track other;
  device.ConnectTrack(&other);
  Play(device, 1, 48000);
  EXPECT_FALSE(Silent(Play(device, 1, 48000)));
  device.StopPlayback();
}

}  // namespace
