// The player kit's RTMP stream decoder: 10 ms chunking, the tempo table,
// the audio pulls before start and before the cache fills, and streams
// made by ffmpeg fed through the puller's tag handling (pictures, counts,
// a 5.1-channel AAC stream).
#include "morva_rtmp_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MorvaMediaKit.h"
#include "PlayerSupport.h"
#include "ToneSupport.h"
#include "morva_rtmp_puller.h"
#include "qortest_temp_dir.h"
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

// Hands what the puller makes of the tags to the decoder.
struct ToDecoder : morva_media_kit::MorvaPullerCallback {
  explicit ToDecoder(MorvaRtmpDecoder* d) : decoder(d) {}
  void OnPullConnected() override {}
  void OnPullFailed(int, int, const char*) override {}
  void OnVideoData(const uint8_t* data, int length, uint32_t ts) override { decoder->AddVideo(data, length, ts); }
  void OnAudioData(const uint8_t* data, int length, uint32_t ts, uint64_t sync) override {
    adtsBytes += length;
    decoder->AddAudio(data, length, ts, sync);
  }
  MorvaRtmpDecoder* decoder;
  int64_t adtsBytes = 0;
};

// An FLV file made by ffmpeg with `inputs`, its tags fed to a puller that
// hands them to `decoder`; returns the ADTS bytes handed on.
int64_t FeedFlv(const std::string& inputs, MorvaRtmpDecoder* decoder) {
  qortest::TempDir dir;
  const std::string flv = dir / "s.flv";
  EXPECT_EQ(0, std::system(("ffmpeg -v error -y " + inputs + " -f flv '" + flv + "'").c_str()));
  std::ifstream in(flv, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ToDecoder callback(decoder);
  morva_media_kit::MorvaRtmpPuller puller(1, &callback, false);
  for (size_t pos = 13; pos + 11 <= all.size();) {
    const auto* t = reinterpret_cast<const uint8_t*>(all.data() + pos);
    const size_t size = static_cast<size_t>(t[1]) << 16 | t[2] << 8 | t[3];
    const uint32_t ts = static_cast<uint32_t>(t[7]) << 24 | t[4] << 16 | t[5] << 8 | t[6];
    if (pos + 11 + size > all.size()) break;
    puller.ReadPacketData(static_cast<char>(t[0]), ts, &all[pos + 11], static_cast<int>(size));
    pos += 11 + size + 4;
  }
  return callback.adtsBytes;
}

TEST(MorvaRtmpDecoderTest, StreamFromFfmpegGivesPicturesAndCountsEachOnce) {
  Lines lines;
  std::mutex lock;
  std::vector<morva_pulvar::VideoFrameMatedata> videoRecords;
  std::vector<morva_pulvar::AudioFrameMatedata> audioRecords;
  morva_pulvar::MorvaPulvarCallback pulvar;
  pulvar.videoCallback = [&](const morva_pulvar::VideoFrameMatedata& r) {
    std::lock_guard<std::mutex> g(lock);
    videoRecords.push_back(r);
  };
  pulvar.audioCallback = [&](const morva_pulvar::AudioFrameMatedata& r) {
    std::lock_guard<std::mutex> g(lock);
    audioRecords.push_back(r);
  };
  morva_media_kit::MorvaMediaKit::SetPulvarCallback(pulvar);
  MorvaRtmpDecoder d(1, true);
  d.SetUserInfo(4, "user-7", true);
  int pictures = 0, firstWidth = 0, firstHeight = 0;
  int firstYuv[3][3] = {};
  d.SetFrameCallback([&](morva_media_kit::VideoFrame& f) {
    std::lock_guard<std::mutex> g(lock);
    if (pictures++ > 0) return;
    firstWidth = f.width();
    firstHeight = f.height();
    const auto& b = *f.video_frame_buffer();
    for (int band = 0; band < 3; ++band) {
      const int y = band * f.height() / 3 + f.height() / 6, x = f.width() * 7 / 8;
      firstYuv[band][0] = b.DataY()[y * b.StrideY() + x];
      firstYuv[band][1] = b.DataU()[y / 2 * b.StrideU() + x / 2];
      firstYuv[band][2] = b.DataV()[y / 2 * b.StrideV() + x / 2];
    }
  });
  d.Start(true);
  // A slice before any SPS is dropped.
  const Bytes slice = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x03};
  d.AddVideo(slice.data(), static_cast<int>(slice.size()), 0);
  EXPECT_EQ(1u, lines.Count("Not keyframe. Drop it before keyframe coming."));
  const int64_t adts = FeedFlv(
      "-f lavfi -i rgbtestsrc=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 -t 3 -c:v libx264 -pix_fmt "
      "yuv420p -preset ultrafast -g 25 -bf 0 -c:a aac -ac 2",
      &d);
  EXPECT_EQ(1u, lines.Count("Not keyframe. Drop it before keyframe coming.")) << "the stream starts at an SPS";
  // The test is the audio output; pictures leave by its clock.
  MorvaPlayerStatistics total{};
  auto add = [&](const MorvaPlayerStatistics& s) {
    total.videoDecodeFramerate += s.videoDecodeFramerate;
    total.videoRenderFramerate += s.videoRenderFramerate;
    total.audioBps += s.audioBps;
  };
  ASSERT_TRUE(playertest::WaitFor([&] {
    uint8_t out[3840];
    uint64_t sync = 0;
    d.Get10msAudioData(out, 44100, 2, &sync);
    MorvaPlayerStatistics s{};
    d.GetStatistics(&s);
    add(s);
    std::lock_guard<std::mutex> g(lock);
    return pictures >= 40;
  }));
  d.Stop();
  MorvaPlayerStatistics last{}, again{};
  d.GetStatistics(&last);
  add(last);
  d.GetStatistics(&again);
  EXPECT_EQ(0, again.videoDecodeFramerate);
  EXPECT_EQ(0, again.videoRenderFramerate);
  EXPECT_EQ(0, again.audioBps);
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(pictures, total.videoRenderFramerate);
  EXPECT_GE(total.videoDecodeFramerate, pictures);
  EXPECT_EQ(adts, total.audioBps);
  EXPECT_EQ(320, firstWidth);
  EXPECT_EQ(240, firstHeight);
  EXPECT_EQ(44100, last.audioSamplerate);
  // Red, green and blue stripes: V high for red, U and V low for green, U
  // high for blue (BT.601).
  EXPECT_GT(firstYuv[0][2], 180) << "red";
  EXPECT_LT(firstYuv[1][1], 100) << "green";
  EXPECT_LT(firstYuv[1][2], 100) << "green";
  EXPECT_GT(firstYuv[2][1], 180) << "blue";
  morva_media_kit::MorvaMediaKit::SetPulvarCallback({});
  // One telemetry record a picture and one an audio pull while filled.
  ASSERT_EQ(static_cast<size_t>(pictures), videoRecords.size());
  int64_t previous = -1;
  for (const auto& r : videoRecords) {
    EXPECT_EQ(4, static_cast<int>(r.role));
    EXPECT_EQ("1000", r.label);
    EXPECT_EQ("user-7", r.userId);
    EXPECT_EQ(320, r.value1);
    EXPECT_EQ(240, r.value2);
    EXPECT_FALSE(r.firstFrame);
    EXPECT_GT(r.pts, previous);
    previous = r.pts;
  }
  ASSERT_FALSE(audioRecords.empty());
  EXPECT_EQ("user-7", audioRecords.front().userId);
  EXPECT_EQ(44100, audioRecords.front().value1);
  EXPECT_EQ(2, audioRecords.front().value2);
  EXPECT_EQ(2, audioRecords.front().value3);
}

TEST(MorvaRtmpDecoderTest, FiveOneChannelAacDecodesButPlaysNothing) {
  Lines lines;
  MorvaRtmpDecoder d(1, false);
  d.Start(false);
  FeedFlv("-f lavfi -i sine=f=440:r=44100 -t 2 -ac 6 -c:a aac", &d);
  // 10 ms of 44.1 kHz in six channels is 5292 bytes, over the 1920 a
  // packet may hold.
  ASSERT_TRUE(playertest::WaitFor([&] { return lines.Count("audio stream play speed pcm len (5292) max_len(1920)") > 0; }));
  uint8_t out[3840];
  uint64_t sync = 0;
  EXPECT_EQ(0, d.Get10msAudioData(out, 48000, 2, &sync));
  d.Stop();
  EXPECT_EQ(0u, lines.Count("rtmp aac decode error with error code:1"));
}

// Six channels first (decoded, too wide to play), then a mono tone: the
// play speed's processor follows the new format and the tone plays.
TEST(MorvaRtmpDecoderTest, TheTonePlaysAfterAnotherConfiguration) {
  Lines lines;
  MorvaRtmpDecoder d(1, false);
  d.Start(false);
  FeedFlv("-f lavfi -i sine=f=440:r=44100 -t 1 -ac 6 -c:a aac", &d);
  ASSERT_TRUE(playertest::WaitFor([&] { return lines.Count("max_len(1920)") > 0; }));
  FeedFlv("-f lavfi -i sine=f=1000:r=44100 -t 3 -ac 1 -c:a aac", &d);
  int tone = 0;
  ASSERT_TRUE(playertest::WaitFor([&] {
    std::vector<int16_t> block(960), mono(480);
    uint64_t sync = 0;
    if (d.Get10msAudioData(reinterpret_cast<uint8_t*>(block.data()), 48000, 2, &sync) <= 0) return false;
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = block[2 * i];
    tone += playertest::Rms(mono, 1, 0) > 300 && tonetest::ToneShare(mono, 48000, 1000) > 0.5;
    return tone >= 100;
  }));
  d.Stop();
  EXPECT_EQ(1u, lines.Count("audio format now 44100 Hz, "));
}

// The ADTS frames ffmpeg makes of `inputs`.
std::vector<std::string> AdtsFrames(const std::string& inputs) {
  qortest::TempDir dir;
  const std::string aac = dir / "s.aac";
  EXPECT_EQ(0, std::system(("ffmpeg -v error -y " + inputs + " -c:a aac -f adts '" + aac + "'").c_str()));
  std::ifstream in(aac, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> frames;
  for (size_t at = 0; at + 7 <= all.size();) {
    const auto* b = reinterpret_cast<const uint8_t*>(all.data() + at);
    const size_t length = ((b[3] & 3u) << 11) | (b[4] << 3) | (b[5] >> 5);
    if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0 || length < 7 || at + length > all.size()) break;
    frames.push_back(all.substr(at, length));
    at += length;
  }
  return frames;
}

// A lie of frames stamped 3 s ahead, of another tone, undone by the next
// true frame (the decoder took the lie first): only its sound goes. The
// true stream turns from 1 kHz to 2 kHz halfway; that turn is heard where
// the clean stream has it. Cleared instead of given out, the tempo stage
// would take the true sound it held with the lie (the turn heard some 60
// ms sooner). A drop with nothing after its stamp takes nothing.
TEST(MorvaRtmpDecoderTest, AnUndoneLieCostsOnlyItsOwnSound) {
  const std::vector<std::string> truth = AdtsFrames(
      "-f lavfi -i sine=f=1000:r=44100:d=0.75 -f lavfi -i sine=f=2000:r=44100:d=0.75 "
      "-filter_complex '[0][1]concat=n=2:v=0:a=1' -ac 1");
  const std::vector<std::string> lie = AdtsFrames("-f lavfi -i sine=f=3000:r=44100:d=1 -ac 1");
  ASSERT_GT(truth.size(), 60u);
  ASSERT_GT(lie.size(), 20u);
  struct Heard {
    int turn = -1;          // the first 10 ms block of 2 kHz
    double lieShare = 0;    // the most of 3 kHz in a block
    uint64_t unheard = 0;
  };
  constexpr size_t kLieAt = 12;
  auto play = [&](int lieFrames, bool drop) {
    Heard h;
    MorvaRtmpDecoder d(1, false);
    d.Start(false);
    uint64_t fed = 0;
    auto feed = [&](const std::string& f, uint32_t ts) {
      d.AddAudio(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), ts, 0);
      ++fed;
    };
    auto taken = [&] { return playertest::WaitFor([&] { return d.audioFramesTaken() == fed; }); };
    for (size_t i = 0; i < kLieAt; ++i) feed(truth[i], static_cast<uint32_t>(i * 23));
    for (int i = 0; i < lieFrames; ++i) {
      feed(lie[static_cast<size_t>(i)], static_cast<uint32_t>(3000 + (kLieAt + static_cast<size_t>(i)) * 23));
    }
    EXPECT_TRUE(taken());
    if (drop) d.DropAudioAfter(static_cast<uint32_t>(kLieAt * 23));
    for (size_t i = kLieAt; i < truth.size(); ++i) feed(truth[i], static_cast<uint32_t>(i * 23));
    EXPECT_TRUE(taken());
    std::vector<int16_t> block(960), mono(480);
    uint64_t sync = 0;
    for (int n = 0; d.Get10msAudioData(reinterpret_cast<uint8_t*>(block.data()), 48000, 2, &sync) > 0; ++n) {
      for (size_t i = 0; i < mono.size(); ++i) mono[i] = block[2 * i];
      if (h.turn < 0 && tonetest::ToneShare(mono, 48000, 2000) > 0.5) h.turn = n;
      h.lieShare = std::max(h.lieShare, tonetest::ToneShare(mono, 48000, 3000));
    }
    h.unheard = d.unheardAudio();
    d.Stop();
    return h;
  };
  const Heard clean = play(0, false);
  ASSERT_GT(clean.turn, 0);
  EXPECT_LT(clean.lieShare, 0.1);
  struct Case {
    const char* name;
    int lieFrames;
  } cases[] = {
      {"one frame", 1},
      {"three frames, all the stage holds", 3},
      {"twenty frames, more than the stage holds", 20},
      {"a drop with nothing after it", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Heard h = play(c.lieFrames, true);
    std::printf("[lie] %s: the turn heard at %d, clean %d; the most of the lie's tone in a block %.2f\n", c.name,
                h.turn, clean.turn, h.lieShare);
    EXPECT_NEAR(h.turn, clean.turn, 1);
    EXPECT_LT(h.lieShare, 0.5);
    EXPECT_EQ(c.lieFrames > 0, h.unheard > 0);
  }
}

}  // namespace
