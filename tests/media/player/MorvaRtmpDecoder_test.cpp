// The player kit's RTMP stream decoder: 10 ms chunking, the tempo table,
// and the audio pulls before start and before the cache fills.
#include "morva_rtmp_decoder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "webrtc/morva_logging.h"

using morva_media_kit::MorvaPlayerStatistics;
using morva_media_kit::MorvaRtmpDecoder;
using Bytes = std::vector<uint8_t>;

namespace {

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

TEST(MorvaRtmpDecoderTest, TenMillisecondChunks) {
  struct Case {
    int rate, channels, bytes, pushed, kept;
    bool lengthLine;
  };
  const Case cases[] = {
      {44100, 2, 4096, 2, 568, false},
      {48000, 2, 1920 * 2 + 1, 2, 1, false},
      {48000, 2, 1920, 0, 1920, false},  // exactly one chunk waits for more
      {96000, 2, 4096, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Lines lines;
    MorvaRtmpDecoder d(1, false);
    d.Start(false);
    const Bytes pcm(c.bytes, 0);
    EXPECT_EQ(c.pushed, d.PushPcmChunks(pcm.data(), c.bytes, c.rate, c.channels, 0, 0));
    EXPECT_EQ(c.kept, d.remainderLength());
    EXPECT_EQ(c.lengthLine ? 1u : 0u, lines.Count("audio stream play speed pcm len (3840) max_len(1920)"));
  }
}

TEST(MorvaRtmpDecoderTest, TempoTable) {
  Lines lines;
  MorvaRtmpDecoder d(1, false);
  EXPECT_DOUBLE_EQ(1.0, d.UpdateTempo(1000, 300));
  EXPECT_EQ(1, d.speedState());
  EXPECT_DOUBLE_EQ(1.2, d.UpdateTempo(2400, 300));
  EXPECT_EQ(2, d.speedState());
  EXPECT_EQ(1u, lines.Count("audio play speed 120%, cache len: 2400 ms."));
  EXPECT_DOUBLE_EQ(1.2, d.UpdateTempo(1000, 300));
  EXPECT_EQ(2, d.speedState());
  EXPECT_DOUBLE_EQ(1.0, d.UpdateTempo(250, 300));
  EXPECT_EQ(1, d.speedState());
  EXPECT_EQ(1u, lines.Count("audio play speed 100%, cache len: 250 ms."));
  EXPECT_EQ(2u, lines.Count("audio play speed"));
}

TEST(MorvaRtmpDecoderTest, AudioPullsBeforeStartAndBeforeFill) {
  MorvaRtmpDecoder d(1, false);
  uint8_t out[3840];
  uint64_t sync = 0;
  EXPECT_EQ(-1, d.Get10msAudioData(out, 48000, 2, &sync));
  d.Start(false);
  EXPECT_EQ(0, d.Get10msAudioData(out, 48000, 2, &sync));
  d.Stop();
  EXPECT_EQ(-1, d.Get10msAudioData(out, 48000, 2, &sync));
}

}  // namespace
