// The play decoder: AAC frames made by ffmpeg cut into 10-ms packets, key
// frame gating, pictures of an ffmpeg clip to the observer as RGBA, and the
// playout speed rule across decoders.
#include "plydecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "PullSupport.h"
#include "qortest_temp_dir.h"

using namespace vantor_live_kit;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The ADTS frames of an AAC file made by ffmpeg.
std::vector<std::string> AdtsFrames(const qortest::TempDir& dir, const std::string& source, const std::string& name) {
  const std::string path = dir / name;
  const std::string cmd = "ffmpeg -v error -y " + source + " -c:a aac -f adts '" + path + "'";
  EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
  const std::string all = ReadAll(path);
  std::vector<std::string> frames;
  for (size_t pos = 0; pos + 7 <= all.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(all.data() + pos);
    const size_t length = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
    if (p[0] != 0xFF || length < 7 || pos + length > all.size()) break;
    frames.push_back(all.substr(pos, length));
    pos += length;
  }
  return frames;
}

struct Sizes : PlyDecoderCallback {
  std::mutex lock;
  std::vector<std::pair<int, int>> sizes;
  void OnVideoSize(int height, int width) override {
    std::lock_guard<std::mutex> g(lock);
    sizes.emplace_back(height, width);
  }
};

TEST(PlyDecoderTest, AacFramesBecomeTenMillisecondPackets) {
  qortest::TempDir dir;
  struct Case {
    const char* source;
    int chunk;
  } cases[] = {
      {"-f lavfi -i sine=f=440:r=44100 -ac 2 -t 0.5", 1764},
      // FAAD2 (built with parametric stereo) reports mono as two channels.
      {"-f lavfi -i sine=f=440:r=48000 -ac 1 -t 0.5", 1920},
      {"-f lavfi -i sine=f=440:r=22050 -ac 2 -t 0.5", 880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto frames = AdtsFrames(dir, c.source, "a.aac");
    ASSERT_GT(frames.size(), 8u);
    Sizes cb;
    PlyDecoder decoder(&cb);
    decoder.Start();
    // FAAD2 gives nothing for the first frame it decodes: the decoder is
    // primed with the frame it opens on, which is heard.
    decoder.AddAac(frames[0].data(), static_cast<int>(frames[0].size()), 0, 0);
    EXPECT_EQ(c.chunk, decoder.chunkBytes());
    char out[4096];
    long long sync = 0;
    ASSERT_GT(decoder.buffer()->audioCount(), 0u);
    EXPECT_EQ(c.chunk, decoder.buffer()->GetAudio(out, &sync));
    decoder.Stop();
  }

  // 44.1 kHz stereo: 4,096 bytes a frame give 2, 2, 2, 3 packets.
  const auto frames = AdtsFrames(dir, cases[0].source, "b.aac");
  Sizes cb;
  PlyDecoder decoder(&cb);
  decoder.Start();
  ASSERT_EQ(0, decoder.pcmBytes());
  const size_t packets[] = {2, 2, 2, 3};
  const int kept[] = {568, 1136, 1704, 508};
  size_t total = 0;
  for (int i = 0; i < 4; ++i) {
    decoder.AddAac(frames[i].data(), static_cast<int>(frames[i].size()), 100 + i, 7000 + i);
    total += packets[i];
    EXPECT_EQ(total, decoder.buffer()->audioCount()) << i;
    EXPECT_EQ(kept[i], decoder.pcmBytes()) << i;
  }
  char out[4096];
  long long sync = 0;
  decoder.buffer()->GetAudio(out, &sync);
  EXPECT_EQ(7000, sync);  // each packet carries its frame's times
}

// A frame of another configuration (a new stream after a reconnect, or a
// configuration that changed) opens the AAC decoder again for it.
TEST(PlyDecoderTest, ANewAacConfigurationOpensTheDecoderAgain) {
  qortest::TempDir dir;
  const auto first = AdtsFrames(dir, "-f lavfi -i sine=f=440:r=44100 -ac 2 -t 0.5", "first.aac");
  const auto second = AdtsFrames(dir, "-f lavfi -i sine=f=440:r=22050 -ac 2 -t 0.5", "second.aac");
  ASSERT_GT(first.size(), 4u);
  ASSERT_GT(second.size(), 4u);
  Sizes cb;
  PlyDecoder decoder(&cb);
  decoder.Start();
  for (int i = 0; i < 4; ++i) decoder.AddAac(first[i].data(), static_cast<int>(first[i].size()), 0, 0);
  EXPECT_EQ(1764, decoder.chunkBytes());
  const size_t before = decoder.buffer()->audioCount();
  for (int i = 0; i < 4; ++i) decoder.AddAac(second[i].data(), static_cast<int>(second[i].size()), 100, 0);
  EXPECT_EQ(880, decoder.chunkBytes());
  EXPECT_GT(decoder.buffer()->audioCount(), before);
  decoder.Stop();
}

// The strength of `hz` in 16-bit mono PCM against the whole signal
// (Goertzel), 0..1.
double ToneShare(const char* pcm, int bytes, double rate, double hz) {
  double s1 = 0, s2 = 0, energy = 0;
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  const int n = bytes / 2;
  for (int i = 0; i < n; ++i) {
    int16_t x;
    memcpy(&x, pcm + 2 * i, 2);
    const double s = x + k * s1 - s2;
    s2 = s1;
    s1 = s;
    energy += static_cast<double>(x) * x;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return energy > 0 ? power / (energy * n / 2) : 0;
}

// The decoder overlaps each frame with the one before: after the sound of
// an undone lie went, the next true frame is heard clean, not over the end
// of the lie's.
TEST(PlyDecoderTest, TheTrueSoundAfterADropIsNotHeardOverTheLie) {
  qortest::TempDir dir;
  const auto truth = AdtsFrames(dir, "-f lavfi -i sine=f=1000:r=48000 -ac 1 -t 1", "truth.aac");
  const auto lie = AdtsFrames(dir, "-f lavfi -i sine=f=3000:r=48000 -ac 1 -t 1", "lie.aac");
  ASSERT_GT(truth.size(), 30u);
  ASSERT_GT(lie.size(), 10u);
  Sizes cb;
  PlyDecoder decoder(&cb);
  decoder.Start();
  auto add = [&](const std::string& f, unsigned ts) { decoder.AddAac(f.data(), static_cast<int>(f.size()), ts, ts); };
  unsigned ts = 0;
  size_t next = 0;
  for (; next < 20; ++next, ts += 21) add(truth[next], ts);
  for (unsigned i = 0; i < 3; ++i) add(lie[5 + i], ts + 3000 + 21 * i);
  decoder.DropAudioAfter(ts - 21);
  for (size_t end = next + 10; next < end; ++next, ts += 21) add(truth[next], ts);
  // FAAD2 reports mono as two channels: the left of each pair is read.
  char out[4096];
  long long sync = 0;
  double worst = 0;
  int n = 0;
  while ((n = decoder.buffer()->GetAudio(out, &sync)) > 0) {
    std::vector<char> left;
    for (int i = 0; i + 4 <= n; i += 4) left.insert(left.end(), out + i, out + i + 2);
    worst = std::max(worst, ToneShare(left.data(), static_cast<int>(left.size()), 48000, 3000));
  }
  EXPECT_LT(worst, 0.2);
  decoder.Stop();
}

TEST(PlyDecoderTest, MultichannelFramesStayInsideTheAccumulator) {
  qortest::TempDir dir;
  const auto frames = AdtsFrames(dir, "-f lavfi -i sine=f=440:r=48000 -ac 6 -t 0.5", "six.aac");
  ASSERT_GT(frames.size(), 5u);
  Sizes cb;
  PlyDecoder decoder(&cb);
  decoder.Start();
  for (const auto& f : frames) decoder.AddAac(f.data(), static_cast<int>(f.size()), 0, 0);
  EXPECT_EQ(480 * 6 * 2, decoder.chunkBytes());
  // 12,288 bytes a frame, the first too: every byte decoded ends in a
  // packet or the remainder.
  const size_t decoded = frames.size() * 12288;
  EXPECT_EQ(decoded, decoder.buffer()->audioCount() * 5760 + decoder.pcmBytes());
  EXPECT_LE(decoder.pcmBytes(), 5760);
}

TEST(PlyDecoderTest, AccessUnitsBeforeTheFirstSpsAreDropped) {
  pulltest::LogCapture log;
  Sizes cb;
  PlyDecoder decoder(&cb);
  auto slice = new PlyPacket("\x00\x00\x00\x01\x41\x9a", 6, true, 40, 0);
  EXPECT_FALSE(decoder.OnVideoPacket(slice));
  delete slice;
  EXPECT_FALSE(decoder.OnVideoPacket(slice = new PlyPacket("\x00\x00\x00\x01\x41\x9b", 6, true, 80, 0)));
  delete slice;
  EXPECT_EQ(2u, log.Count("frame is not key frame, before recv first h264 key frame, we drop it.\n"));
  EXPECT_TRUE(decoder.OnVideoPacket(new PlyPacket("\x00\x00\x00\x01\x67\x64", 6, true, 120, 0)));
  EXPECT_TRUE(decoder.OnVideoPacket(new PlyPacket("\x00\x00\x00\x01\x41\x9c", 6, true, 160, 0)));
  EXPECT_EQ(2u, decoder.queuedFrames());
  EXPECT_EQ(2u, log.Count("frame is not key frame"));
  decoder.Clear();
  EXPECT_EQ(0u, decoder.queuedFrames());
}

// Annex B access units of a raw H.264 file: a new unit at an SPS, or at a
// slice when the unit has one already.
std::vector<std::string> AccessUnits(const std::string& all) {
  std::vector<size_t> starts, types;
  for (size_t i = 0; i + 3 < all.size(); ++i) {
    if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 1) {
      starts.push_back(i > 0 && all[i - 1] == 0 ? i - 1 : i);
      types.push_back(all[i + 3] & 0x1F);
    }
  }
  std::vector<std::string> units;
  std::string current;
  bool hasSlice = false;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : all.size();
    const int type = static_cast<int>(types[k]);
    const bool slice = type == 1 || type == 5;
    if ((type == 7 || (slice && hasSlice)) && !current.empty()) {
      units.push_back(current);
      current.clear();
      hasSlice = false;
    }
    current += all.substr(starts[k], end - starts[k]);
    hasSlice |= slice;
  }
  if (!current.empty()) units.push_back(current);
  return units;
}

struct Observer : IVideoFrameObserver {
  std::mutex lock;
  std::condition_variable cv;
  int frames = 0;
  std::vector<uint8_t> last;
  int width = 0, height = 0, userData = 0;
  bool onCaptureVideoFrame(VideoFrame&) override { return false; }
  bool onRenderVideoFrame(VideoFrame& f, int user) override {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(1, f.type);
    EXPECT_EQ(f.width * f.height * 4, f.bufferSize);
    ++frames;
    width = f.width;
    height = f.height;
    userData = user;
    const auto* p = static_cast<const uint8_t*>(f.buffer);
    last.assign(p, p + f.bufferSize);
    cv.notify_all();
    return true;
  }
};

TEST(PlyDecoderTest, PicturesReachTheObserverAsRgba) {
  qortest::TempDir dir;
  const std::string path = dir / "bars.h264";
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=25 -frames:v 30 -c:v libx264 "
                          "-bf 0 -g 5 -threads 1 -pix_fmt yuv420p -f h264 '" + path + "'";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  const auto units = AccessUnits(ReadAll(path));
  ASSERT_EQ(30u, units.size());
  Sizes cb;
  Observer observer;
  PlyDecoder decoder(&cb);
  decoder.SetVideoFrameObserver(&observer, 77);
  decoder.Start();
  for (size_t i = 0; i < units.size(); ++i) {
    ASSERT_TRUE(decoder.OnVideoPacket(
        new PlyPacket(units[i].data(), static_cast<int>(units[i].size()), true, static_cast<uint32_t>(40 * i), 0)));
  }
  {
    std::unique_lock<std::mutex> g(observer.lock);
    // libavcodec may hold the last few pictures back.
    ASSERT_TRUE(observer.cv.wait_for(g, std::chrono::seconds(60), [&] { return observer.frames >= 20; }))
        << observer.frames;
  }
  decoder.Stop();
  EXPECT_EQ(77, observer.userData);
  ASSERT_EQ(320, observer.width);
  ASSERT_EQ(240, observer.height);
  std::lock_guard<std::mutex> g(cb.lock);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{240, 320}}), cb.sizes);
  // The top bars: grey, yellow, ..., red, blue (75 %).
  auto px = [&](int bar) {
    const int x = 320 * (2 * bar + 1) / 14, y = 60;
    const uint8_t* p = &observer.last[(y * 320 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  auto near = [](std::vector<int> got, std::vector<int> want) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(got[i] - want[i]) > 24) return false;
    }
    return got[3] == 255;
  };
  EXPECT_TRUE(near(px(0), {191, 191, 191}));
  EXPECT_TRUE(near(px(1), {191, 191, 0}));
  EXPECT_TRUE(near(px(5), {191, 0, 0}));
  EXPECT_TRUE(near(px(6), {0, 0, 191}));
}

// Starts the decoder and fills its buffer with `packets` PCM packets, then
// waits for the buffer's tick to report that cache.
void Fill(PlyDecoder& d, int packets) {
  static const char pcm[1764] = {};
  for (int i = 0; i < packets; ++i) d.buffer()->AddAudio(pcm, sizeof(pcm), 10 * i, 0);
  while (d.buffer()->cacheMs() != packets * 10) std::this_thread::yield();
}

float Speed(PlyDecoder& d) {
  char out[2048];
  int rate = 0, channels = 0;
  long long sync = 0;
  float speed = 0;
  EXPECT_GT(d.GetAudio(out, &rate, &channels, &sync, &speed), 0);
  return speed;
}

TEST(PlyDecoderTest, SpeedRuleAcrossDecoders) {
  Sizes cb;
  {
    PlyDecoder a(&cb);
    a.Start();
    Fill(a, 110);
    EXPECT_FLOAT_EQ(1.2f, Speed(a));
    // Down to 600 ms.
    char out[2048];
    long long sync;
    while (a.buffer()->audioCount() > 60) a.buffer()->GetAudio(out, &sync);
    while (a.buffer()->cacheMs() != 600) std::this_thread::yield();
    EXPECT_FLOAT_EQ(1.0f, Speed(a));
  }
  struct Case {
    int first, second;
    float speed;
  } cases[] = {{90, 88, 1.0f}, {95, 88, 1.2f}};
  for (const Case& c : cases) {
    PlyDecoder a(&cb), b(&cb);
    a.Start();
    b.Start();
    Fill(a, c.first);
    Fill(b, c.second);
    EXPECT_FLOAT_EQ(c.speed, Speed(a)) << c.first << " " << c.second;
  }
  // A sixth decoder gets no slot and keeps 1.0.
  std::vector<std::unique_ptr<PlyDecoder>> decoders;
  for (int i = 0; i < 6; ++i) {
    decoders.push_back(std::make_unique<PlyDecoder>(&cb));
    decoders.back()->Start();
    EXPECT_EQ(i < 5 ? i : 5, decoders.back()->registryIndex());
  }
  Fill(*decoders[5], 110);
  EXPECT_FLOAT_EQ(1.0f, Speed(*decoders[5]));
}

}  // namespace
