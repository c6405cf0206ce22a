// The player kit's RTMP jitter buffer: fill and underrun rules, the
// threshold's growth, video released by the audio clock, the warnings and
// the hard limits, and PCM converted for the output.
#include "morva_rtmp_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "webrtc/morva_logging.h"

using morva_media_kit::MorvaRtmpBuffer;
using morva_media_kit::PlyPacket;

namespace {

struct Released : morva_media_kit::PlyBufferCallback {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<int32_t> ts;
  void OnVideoPacket(PlyPacket* p) override {
    std::lock_guard<std::mutex> g(lock);
    ts.push_back(p->timestamp);
    delete p;
    cv.notify_all();
  }
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> g(lock);
    cv.wait(g, [&] { return ts.size() >= n; });
  }
};

struct Lines : morva_rtc::LogSink {
  Lines() { morva_rtc::LogMessage::AddLogToStream(this, morva_rtc::LS_VERBOSE); }
  ~Lines() override { morva_rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(int, const std::string& line) override {
    std::lock_guard<std::mutex> g(lock);
    text += line;
  }
  size_t Count(const std::string& needle) {
    std::lock_guard<std::mutex> g(lock);
    size_t n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
  }
  std::mutex lock;
  std::string text;
};

std::vector<uint8_t> Pcm(int rate, int channels) {
  std::vector<int16_t> s(rate / 100 * channels);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(i / channels * 0.06));
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  return std::vector<uint8_t>(b, b + s.size() * 2);
}

void Add(MorvaRtmpBuffer& b, int count, int32_t ts = 0) {
  static const auto pcm = Pcm(44100, 2);
  for (int i = 0; i < count; ++i) b.AddAudio(pcm.data(), static_cast<int>(pcm.size()), 44100, 2, ts, 0);
}

void PullTo(MorvaRtmpBuffer& b, size_t left) {
  uint8_t out[8192];
  uint64_t sync;
  while (b.audioCount() > left) b.GetAudio(out, 48000, 1, &sync);
}

TEST(MorvaRtmpBufferTest, FillUnderrunAndThreshold) {
  Released r;
  MorvaRtmpBuffer b(1, &r);
  Add(b, 29);
  EXPECT_EQ(0, b.IsFilled());
  Add(b, 1);
  EXPECT_EQ(1, b.IsFilled());
  EXPECT_EQ(300, b.GetCacheLength());
  // The first underrun clears the flag; the second raises the threshold.
  PullTo(b, 4);
  Add(b, 1);
  EXPECT_EQ(0, b.IsFilled());
  EXPECT_EQ(300, b.GetThreshold());
  Add(b, 25);
  EXPECT_EQ(1, b.IsFilled());
  PullTo(b, 4);
  Add(b, 1);
  EXPECT_EQ(1300, b.GetThreshold());
  for (int cycle = 0; cycle < 12; ++cycle) {
    Add(b, b.GetThreshold() / 10);
    ASSERT_EQ(1, b.IsFilled());
    PullTo(b, 4);
    Add(b, 1);
  }
  EXPECT_EQ(5300, b.GetThreshold());
}

TEST(MorvaRtmpBufferTest, VideoFollowsTheAudioClock) {
  Released r;
  MorvaRtmpBuffer b(2, &r);
  Add(b, 30, 900);
  uint8_t out[8192];
  uint64_t sync;
  b.GetAudio(out, 48000, 1, &sync);  // the clock: 900
  auto* unit = new PlyPacket(true);
  const uint8_t au[] = {0, 0, 0, 1, 0x65, 1, 2};
  unit->SetData(au, sizeof(au), 1000);
  b.AddVideo(unit);
  EXPECT_EQ(1u, b.videoCount());
  Add(b, 1, 1000);
  PullTo(b, 0);  // the clock reaches 1000
  r.WaitFor(1);
  auto* ahead = new PlyPacket(true);
  ahead->SetData(au, sizeof(au), 5000);  // 4000 ms ahead: released after a pause
  b.AddVideo(ahead);
  Add(b, 30, 1000);
  r.WaitFor(2);
  EXPECT_EQ((std::vector<int32_t>{1000, 5000}), r.ts);
}

TEST(MorvaRtmpBufferTest, WarningsAndHardLimits) {
  Lines lines;
  Released r;
  {
    MorvaRtmpBuffer b(3, &r);
    Add(b, 1502);
    EXPECT_EQ(2u, lines.Count("audio pc queue too large, len: "));
    Add(b, 6000 - 1502 + 1);
    EXPECT_EQ(6000u, b.audioCount());
    EXPECT_EQ(1u, lines.Count("audio queue full, the oldest pcm packet dropped."));
  }
  MorvaRtmpBuffer v(4, &r);
  const uint8_t key[] = {0, 0, 0, 1, 0x67, 1}, delta[] = {0, 0, 0, 1, 0x41, 1};
  for (int i = 0; i < 3001; ++i) {
    auto* p = new PlyPacket(true);
    if (i % 100 == 0) {
      p->SetData(key, sizeof(key), i * 40);
    } else {
      p->SetData(delta, sizeof(delta), i * 40);
    }
    v.AddVideo(p);
  }
  // Cut back to the unit with the next SPS (the 101st).
  EXPECT_EQ(2901u, v.videoCount());
  EXPECT_EQ(1u, lines.Count("video queue full, 100 access units dropped."));
  EXPECT_EQ(2500u, lines.Count("H264 sync queue too large, have "));  // past 500, on every add
}

TEST(MorvaRtmpBufferTest, PcmIsConvertedForTheOutput) {
  Released r;
  MorvaRtmpBuffer b(5, &r);
  Add(b, 1);
  std::vector<int16_t> out(4000, 12345);
  uint64_t sync = 9;
  // 10 ms of stereo 44.1 kHz in, 480 mono samples out: their 960 bytes.
  EXPECT_EQ(960, b.GetAudio(reinterpret_cast<uint8_t*>(out.data()), 48000, 1, &sync));
  EXPECT_EQ(0u, sync);
  EXPECT_EQ(12345, out[480]);  // 480 samples written, no more
  int loud = 0;
  for (int i = 0; i < 480; ++i) loud += std::abs(out[i]) > 1000;
  EXPECT_GT(loud, 200);
  EXPECT_EQ(0, b.GetAudio(reinterpret_cast<uint8_t*>(out.data()), 48000, 1, &sync));
}

}  // namespace
