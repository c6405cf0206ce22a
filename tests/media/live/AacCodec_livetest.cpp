// The AAC wrappers: frame collection of the encoder, its ADTS output read
// by ffprobe, and the decoder on what the encoder made.
#include "AacCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LiveSupport.h"
#include "MediaTrace.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;

// The strength of `hz` against the whole signal (Goertzel), 0..1.
double ToneShare(const std::vector<int16_t>& samples, int stride, double rate, double hz) {
  double s1 = 0, s2 = 0, energy = 0;
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  size_t n = 0;
  for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(stride), ++n) {
    const double x = samples[i];
    const double s = x + k * s1 - s2;
    s2 = s1;
    s1 = s;
    energy += x * x;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return energy > 0 ? power / (energy * static_cast<double>(n) / 2) : 0;
}

class AacCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
  }
  void TearDown() override { mediatest::ResetEngine(); }
  qortest::TempDir dir_;
};

TEST_F(AacCodec, EncoderCollectsWholeFramesAndDropsOverflow) {
  AacEncoder* encoder = aac_enc_open(1, 44100, 16, false);
  ASSERT_NE(nullptr, encoder);
  ASSERT_EQ(2048u, encoder->inputCapacity);
  std::vector<uint8_t> pcm(5000, 0);
  unsigned char out[2048];

  // 882-byte blocks: the third completes a frame and keeps 598 bytes.
  int length = -1;
  EXPECT_EQ(0, aac_enc_encode(encoder, pcm.data(), 882, out, &length));
  EXPECT_EQ(0, aac_enc_encode(encoder, pcm.data(), 882, out, &length));
  EXPECT_EQ(-1, length);
  EXPECT_EQ(1764, aac_enc_encode(encoder, pcm.data(), 882, out, &length));
  EXPECT_GT(length, 7);
  EXPECT_EQ(0xFF, out[0]);
  EXPECT_EQ(598u, encoder->fill);
  aac_enc_close(encoder);

  // A block that exactly fills the buffer encodes at once and keeps nothing.
  encoder = aac_enc_open(1, 44100, 16, false);
  length = -1;
  EXPECT_EQ(0, aac_enc_encode(encoder, pcm.data(), 2048, out, &length));
  EXPECT_GT(length, 0);
  EXPECT_EQ(0u, encoder->fill);

  // 5,000 bytes into an empty buffer: one frame, 2,048 kept, 904 dropped.
  HookLines::Take();
  length = -1;
  EXPECT_EQ(0, aac_enc_encode(encoder, pcm.data(), 5000, out, &length));
  EXPECT_GT(length, 0);
  EXPECT_EQ(2048u, encoder->fill);
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "[AAC ERROR] aac_enc_encode drops 904 bytes"));
  aac_enc_close(encoder);
  aac_enc_close(nullptr);
  EXPECT_EQ(0, aac_enc_encode(nullptr, pcm.data(), 882, out, &length));
}

TEST_F(AacCodec, AdtsOutputIsAacLcThatDecodesBackToTheTone) {
  livetest::ToneSource tone(1000);
  std::string stream;
  std::vector<std::string> frames;
  for (int i = 0; i < 200; ++i) {
    std::string frame = tone.Next10Ms();
    if (!frame.empty()) frames.push_back(frame);
  }
  ASSERT_GT(frames.size(), 80u);
  for (const auto& frame : frames) stream += frame;
  const std::string file = dir_ / "tone.aac";
  qortest::WriteFile(file, stream);
  const std::string probe = livetest::Probe(file);
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac|profile=LC")) << probe;
  EXPECT_NE(std::string::npos, probe.find("sample_rate=44100|channels=1")) << probe;

  unsigned char channels = 0;
  unsigned long rate = 0;
  void* decoder = aac_dec_open(frames[0].data(), static_cast<int>(frames[0].size()), &channels, &rate);
  ASSERT_NE(nullptr, decoder);
  EXPECT_EQ(44100u, rate);
  std::vector<int16_t> pcm;
  int16_t out[4096];
  for (size_t i = 1; i < frames.size(); ++i) {
    int length = sizeof out;
    const int n = aac_dec_decode(decoder, frames[i].data(), static_cast<int>(frames[i].size()), out, &length);
    // FAAD2 keeps the first frame back for its overlap.
    if (i == 1 && n == 0) continue;
    ASSERT_GT(n, 0);
    // FAAD2 gives a mono stream as two channels.
    EXPECT_EQ(4096, n);
    pcm.insert(pcm.end(), out, out + n / 2);
  }
  // Skip the start-up; the rest is the tone, not its neighbours.
  pcm.erase(pcm.begin(), pcm.begin() + 8192);
  EXPECT_GT(ToneShare(pcm, 2, 44100, 1000), 0.8);
  EXPECT_LT(ToneShare(pcm, 2, 44100, 1500), 0.05);

  // A frame whose PCM does not fit the room writes nothing.
  int small = 100;
  EXPECT_EQ(0, aac_dec_decode(decoder, frames[5].data(), static_cast<int>(frames[5].size()), out, &small));
  // Garbage is a decoder error, not a crash.
  const std::string junk(50, '\x5A');
  int length = sizeof out;
  EXPECT_EQ(0, aac_dec_decode(decoder, junk.data(), static_cast<int>(junk.size()), out, &length));
  aac_dec_close(decoder);
  aac_dec_close(nullptr);
  length = 77;
  EXPECT_EQ(77, aac_dec_decode(nullptr, junk.data(), 5, out, &length));
}

}  // namespace
