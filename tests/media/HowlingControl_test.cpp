// Howling control at 16 kHz: 10 ms frames fed to the detector and the
// notch bank as the capture chain feeds them; the notch design against its
// formulas; the switch through the function interface, which follows the
// rate of the capture chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "HowlingControl.h"
#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "devices/VirtualDevices.h"

namespace {

using namespace vantor_rtc;

constexpr int kRate = 16000;
constexpr int kFrame = 160;

struct Tone {
  double hz;
  double amplitude;
};

// Frames of a sum of tones (and optional noise), continuing from frame to
// frame.
class Source {
 public:
  explicit Source(std::vector<Tone> tones, double noise = 0) : tones_(std::move(tones)), noise_(noise) {}
  std::vector<float> Next() {
    std::vector<float> f(kFrame);
    for (int i = 0; i < kFrame; ++i, ++n_) {
      double v = 0;
      for (const Tone& t : tones_) v += t.amplitude * std::sin(2 * M_PI * t.hz * static_cast<double>(n_) / kRate);
      if (noise_ > 0) {
        seed_ = seed_ * 1664525u + 1013904223u;
        v += noise_ * (static_cast<double>(seed_ >> 8) / (1u << 24) * 2 - 1);
      }
      f[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    return f;
  }

 private:
  std::vector<Tone> tones_;
  double noise_;
  uint32_t seed_ = 12345;
  long n_ = 0;
};

double Bin(int bin) { return static_cast<double>(kRate) * bin / 1024; }

class Howling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, HowlingControl_Create(&h_));
    ASSERT_EQ(0, HowlingControl_Init(h_, kRate));
  }
  void TearDown() override { HowlingControl_Free(h_); }

  // Analysis and processing of one frame, as the capture chain runs them.
  std::vector<float> Feed(const std::vector<float>& in) {
    std::vector<float> out(in.size());
    EXPECT_EQ(0, HowlingControl_Analyze(h_, in.data()));
    EXPECT_EQ(0, HowlingControl_Process(h_, in.data(), out.data()));
    return out;
  }
  void FeedBlock(Source* s) {
    for (int i = 0; i < h_->framesPerBlock; ++i) Feed(s->Next());
  }
  // The most hits of a current candidate at `bin` after the last block.
  int Hits(int bin) const {
    int best = 0;
    const int list = h_->previous;
    for (int i = 0; i < h_->counts[list]; ++i) {
      if (h_->lists[list][i].bin == bin) best = std::max(best, h_->lists[list][i].hits);
    }
    return best;
  }
  static double Rms(const std::vector<float>& x) {
    double s = 0;
    for (float v : x) s += static_cast<double>(v) * v;
    return std::sqrt(s / static_cast<double>(x.size()));
  }

  HowlingHandle* h_ = nullptr;
};

TEST_F(Howling, RoutinesRefuseWhatTheyCannotWorkOn) {
  std::vector<float> f(kFrame, 1000.0f);
  EXPECT_EQ(-1, HowlingControl_Analyze(nullptr, f.data()));
  EXPECT_EQ(-1, HowlingControl_Process(nullptr, f.data(), f.data()));
  EXPECT_EQ(-1, HowlingControl_Free(nullptr));
  HowlingHandle* fresh = nullptr;
  ASSERT_EQ(0, HowlingControl_Create(&fresh));
  EXPECT_EQ(-1, HowlingControl_Analyze(fresh, f.data()));  // not initialised
  for (int rate : {0, 32000, 44100, 48000}) EXPECT_EQ(-1, HowlingControl_Init(fresh, rate)) << rate;
  EXPECT_EQ(0, HowlingControl_Init(fresh, 8000));
  EXPECT_EQ(80, fresh->frameLength);
  EXPECT_EQ(12, fresh->framesPerBlock);
  EXPECT_EQ(64, fresh->lowestNoiseBin);
  // A handle asked for a rate it cannot work at stops working.
  EXPECT_EQ(-1, HowlingControl_Init(fresh, 48000));
  EXPECT_EQ(-1, HowlingControl_Process(fresh, f.data(), f.data()));
  EXPECT_EQ(0, HowlingControl_Free(fresh));
}

// A steady 1 kHz tone well above the noise: hits grow block by block, at 3
// hits its bin is asked for and a 1000 Hz, 10 Hz wide notch filters from
// then on, cutting the tone by more than 15 dB. A quiet frame passes
// untouched, is not buffered and ages nothing. Once the bin's demand
// reached 20 the notch stays without the tone, until a speech block
// retires every notch within that block.
TEST_F(Howling, SteadyToneIsNotchedAndStaysNotchedUntilSpeech) {
  Source tone({{1000, 10000}}, 50);
  for (int block = 1; block <= 2; ++block) {
    FeedBlock(&tone);
    EXPECT_EQ(block, Hits(64)) << "block " << block;
    EXPECT_EQ(kHowlingFrameHowling, h_->frameClass);
    EXPECT_EQ(0, h_->demand[64]);
    EXPECT_EQ(nullptr, h_->bank->FindActive(64));
  }
  for (int i = 0; i < h_->framesPerBlock - 1; ++i) Feed(tone.Next());
  EXPECT_EQ(nullptr, h_->bank->FindActive(64));
  const std::vector<float> in = tone.Next();
  EXPECT_EQ(0, HowlingControl_Analyze(h_, in.data()));
  EXPECT_EQ(3, Hits(64));
  EXPECT_EQ(3, h_->demand[64]);
  std::vector<float> out(kFrame);
  EXPECT_EQ(0, HowlingControl_Process(h_, in.data(), out.data()));
  const HowlingNotch* notch = h_->bank->FindActive(64);
  ASSERT_NE(nullptr, notch);
  HowlingNotch expected;
  ASSERT_TRUE(HowlingDesignNotch(64, kRate, &expected));
  EXPECT_FLOAT_EQ(expected.b0, notch->b0);
  EXPECT_FLOAT_EQ(expected.a2, notch->a2);
  EXPECT_DOUBLE_EQ(10.0, HowlingNotchBandwidth(1000, kRate));

  // Settled, the tone comes out more than 15 dB down.
  for (int i = 0; i < 30; ++i) Feed(tone.Next());
  double inRms = 0, outRms = 0;
  for (int i = 0; i < 12; ++i) {
    const std::vector<float> x = tone.Next();
    inRms += Rms(x);
    outRms += Rms(Feed(x));
  }
  EXPECT_GT(20 * std::log10(inRms / outRms), 15.0);

  // A quiet frame: unchanged, not buffered, no notch ages.
  const int accumulated = h_->framesAccumulated;
  const int age = notch->age;
  std::vector<float> quiet(kFrame);
  for (int i = 0; i < kFrame; ++i) quiet[static_cast<size_t>(i)] = (i % 2 ? 325.0f : -325.0f) * (i % 3 ? 1 : 0.5f);
  EXPECT_EQ(quiet, Feed(quiet));
  EXPECT_EQ(accumulated, h_->framesAccumulated);
  EXPECT_EQ(age, notch->age);

  // Until the demand reaches 20 the bin has no history.
  int blocks = 0;
  while (h_->binHistory[64] == 0 && blocks++ < 100) FeedBlock(&tone);
  ASSERT_EQ(1, h_->binHistory[64]);
  // Without the tone, loud noise for far longer than a notch lives
  // unasked: the bin stays notched.
  Source noise({}, 2000);
  for (int block = 0; block < 30; ++block) {
    FeedBlock(&noise);
    EXPECT_NE(kHowlingFrameSpeech, h_->frameClass);
    ASSERT_NE(nullptr, h_->bank->FindActive(64)) << "block " << block;
  }
  EXPECT_EQ(0, h_->demand[64]);
  // A speech block (three voices across the low bands) empties the active
  // list within that block.
  Source speech({{Bin(20), 5000}, {Bin(50), 5000}, {Bin(90), 5000}});
  for (int i = 0; i < h_->framesPerBlock - 1; ++i) Feed(speech.Next());
  EXPECT_GT(h_->bank->active().count, 0);
  Feed(speech.Next());
  EXPECT_EQ(kHowlingFrameSpeech, h_->frameClass);
  EXPECT_EQ(0, h_->bank->active().count);
  EXPECT_EQ(0, h_->binHistory[64]);
  const std::vector<float> after = speech.Next();
  EXPECT_EQ(after, Feed(after));
}

// A notch nobody asks for any more leaves after 25 loud frames counted
// from the last that asked for it (two bank updates a frame: age 2 after
// that frame, 50 after 24 more), and the same bin asked for again gets the same
// notch back from the spare list with its coefficients.
TEST_F(Howling, UnaskedNotchLeavesAfter25FramesAndReturnsFromTheSpareList) {
  Source tone({{1000, 10000}}, 50);
  for (int block = 0; block < 4; ++block) FeedBlock(&tone);
  const HowlingNotch* notch = h_->bank->FindActive(64);
  ASSERT_NE(nullptr, notch);
  ASSERT_EQ(0, h_->binHistory[64]);
  const HowlingNotch kept = *notch;
  const int created = h_->bank->created();

  Source noise({}, 2000);
  int frame = 0;
  while (h_->demand[64] > 0 && frame < 2000) {
    Feed(noise.Next());
    ++frame;
  }
  ASSERT_EQ(0, h_->demand[64]);
  // The frame whose analysis dropped the demand was the first unasked one.
  int unasked = 1;
  while (h_->bank->FindActive(64) != nullptr && unasked < 100) {
    Feed(noise.Next());
    ++unasked;
  }
  EXPECT_EQ(24, unasked);
  const HowlingNotch* spare = h_->bank->FindSpare(64);
  ASSERT_EQ(notch, spare);

  while (h_->bank->FindActive(64) == nullptr && frame++ < 2000) Feed(tone.Next());
  EXPECT_EQ(notch, h_->bank->FindActive(64));
  EXPECT_EQ(created, h_->bank->created());
  EXPECT_EQ(kept.b0, notch->b0);
  EXPECT_EQ(kept.b1, notch->b1);
  EXPECT_EQ(kept.b2, notch->b2);
  EXPECT_EQ(kept.a1, notch->a1);
  EXPECT_EQ(kept.a2, notch->a2);
}

// Fourteen tones above band 0, loud enough to be howling in every band:
// the peak limits 2 + 2 + 3 + 4 cap what one block records at 11.
TEST_F(Howling, OneBlockRecordsAtMostElevenPeaks) {
  std::vector<Tone> tones = {{Bin(40), 100},   {Bin(56), 100},   {Bin(80), 100},   {Bin(110), 100},
                             {Bin(140), 1000}, {Bin(170), 1000}, {Bin(200), 1000}, {Bin(230), 1000},
                             {Bin(260), 3000}, {Bin(280), 3000}, {Bin(300), 3000}, {Bin(320), 3000},
                             {Bin(340), 3000}};
  Source s(tones);
  FeedBlock(&s);
  EXPECT_EQ(kHowlingFrameHowling, h_->frameClass);
  EXPECT_EQ(kHowlingMaxPeaks, h_->peakCount);
  int perBand[kHowlingBands] = {};
  for (int j = 0; j < h_->peakCount; ++j) {
    for (int b = 1; b < kHowlingBands; ++b) {
      if (h_->peaks[j].centre >= h_->bandEdges[b - 1] && h_->peaks[j].centre < h_->bandEdges[b]) ++perBand[b];
    }
  }
  EXPECT_EQ(2, perBand[1]);
  EXPECT_EQ(2, perBand[2]);
  EXPECT_EQ(3, perBand[3]);
  EXPECT_EQ(4, perBand[4]);
}

// The design table against the formulas: centre fs·k/1024, bandwidth from
// the table, a 20 dB cut (V = 10).
TEST(HowlingNotchDesign, CoefficientsFollowTheFormulas) {
  struct Row {
    int bin, rate;
    double f0, bandwidth;
  };
  for (const Row& row : {Row{64, 16000, 1000, 10}, Row{32, 8000, 250, 8}, Row{200, 16000, 3125, 21}}) {
    SCOPED_TRACE(std::to_string(row.bin) + "@" + std::to_string(row.rate));
    HowlingNotch n;
    ASSERT_TRUE(HowlingDesignNotch(row.bin, row.rate, &n));
    EXPECT_NEAR(row.bandwidth, HowlingNotchBandwidth(row.f0, row.rate), 1e-9);
    const double q = row.f0 / row.bandwidth;
    const double k = std::tan(M_PI * row.f0 / row.rate);
    const double d = 1 + 10 * k / q + k * k;
    EXPECT_NEAR((1 + k / q + k * k) / d, n.b0, 1e-6);
    EXPECT_NEAR(2 * (k * k - 1) / d, n.b1, 1e-6);
    EXPECT_NEAR(2 * (k * k - 1) / d, n.a1, 1e-6);
    EXPECT_NEAR((1 - k / q + k * k) / d, n.b2, 1e-6);
    EXPECT_NEAR((1 - 10 * k / q + k * k) / d, n.a2, 1e-6);
    EXPECT_EQ(row.bin, n.bin);
    EXPECT_EQ(0, n.age);
  }
  HowlingNotch dc;
  EXPECT_FALSE(HowlingDesignNotch(0, 16000, &dc));
}

// The switch over the function interface: the capture chain runs at the
// highest send codec rate; at 48 kHz enabling fails with 8097, at 16 kHz
// it holds.
TEST(HowlingSwitch, EnableFollowsTheRateOfTheCaptureChain) {
  mediatest::ResetEngine();
  devices::AudioDevice mic;
  mic.name = "Tone";
  mic.guid = "mic";
  mic.toneHz = 440;
  devices::SetMicrophones({mic});
  ASSERT_EQ(0, QuvMedia_set_trace(nullptr, &mediatest::HookLines::Hook, 0, 0));
  ASSERT_EQ(0, QuvMedia_init_audio());
  int ch = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&ch, false));
  const int count = QuvMedia_num_of_supported_codecs_audio();
  std::vector<QuvMediaAudioCodec> all(static_cast<size_t>(count));
  QuvMedia_get_supported_codecs_audio(all.data());
  auto codec = [&](const char* name, int rate) {
    for (const auto& c : all) {
      if (std::strcmp(c.plname, name) == 0 && c.plfreq == rate) return c;
    }
    ADD_FAILURE() << name;
    return QuvMediaAudioCodec{};
  };
  const QuvMediaAudioCodec opus48 = codec("opus", 48000), l16 = codec("L16", 16000);
  ASSERT_EQ(0, QuvMedia_set_send_codec_audio(ch, &opus48));
  mediatest::HookLines::Take();
  EXPECT_EQ(-1, QuvMedia_EnableHowlingControl(true));
  const auto lines = mediatest::HookLines::Take();
  EXPECT_EQ(1u, mediatest::HookLines::Count(lines, "HowlingControl::Enable() failed."));
  EXPECT_EQ(1u, mediatest::HookLines::Count(lines, "EnableHowlingControl(1)"));
  {
    quvmedia::Part<VoEBase> base(quvmedia::Voe());
    EXPECT_EQ(8097, base->LastError());
  }
  bool on = true;
  EXPECT_EQ(0, QuvMedia_IsHowlingControlEnabled(&on));
  EXPECT_FALSE(on);

  ASSERT_EQ(0, QuvMedia_set_send_codec_audio(ch, &l16));
  EXPECT_EQ(0, QuvMedia_EnableHowlingControl(true));
  EXPECT_EQ(0, QuvMedia_IsHowlingControlEnabled(&on));
  EXPECT_TRUE(on);
  EXPECT_EQ(1u, mediatest::HookLines::Count(mediatest::HookLines::Take(), "ends... enabled:true"));
  mediatest::ResetEngine();
  devices::SetMicrophones({});
}

}  // namespace
