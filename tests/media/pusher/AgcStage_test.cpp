// The "awebrtcagc" stage: its formats, 320-sample blocks time-stamped by
// their sample count, the end of the stream, and the gain that brings a
// quiet tone up to 20 dB below full scale.
#include "AgcStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace nlp = nimboLivePusher;

namespace {

struct Frame {
  explicit Frame(int samples, int64_t pts = 0, double amplitude = 0, double hz = 1000, int64_t first = 0) {
    f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = 16000;
    f->nb_samples = samples;
    f->pts = pts;
    av_channel_layout_default(&f->ch_layout, 1);
    av_frame_get_buffer(f, 0);
    auto* p = reinterpret_cast<int16_t*>(f->data[0]);
    for (int i = 0; i < samples; ++i) {
      p[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(first + i) / 16000)));
    }
  }
  ~Frame() { av_frame_free(&f); }
  AVFrame* f;
};

TEST(AgcStage, NameFormatsAndConfiguration) {
  EXPECT_STREQ("awebrtcagc", nlp::WebRtcAgcStage::kName);
  EXPECT_STREQ("AGC NS USE WEBRTC.", nlp::WebRtcAgcStage::kDescription);
  struct Case {
    AVSampleFormat format;
    int channels, rate, result;
  };
  for (const Case& c : {Case{AV_SAMPLE_FMT_S16, 1, 16000, 0}, Case{AV_SAMPLE_FMT_S16, 2, 16000, AVERROR(EINVAL)},
                        Case{AV_SAMPLE_FMT_S16, 1, 48000, AVERROR(EINVAL)},
                        Case{AV_SAMPLE_FMT_FLTP, 1, 16000, AVERROR(EINVAL)}}) {
    nlp::WebRtcAgcStage stage;
    EXPECT_EQ(c.result, stage.Configure(c.format, c.channels, c.rate)) << c.channels << " " << c.rate;
  }
}

TEST(AgcStage, BlocksOf320CountSamplesFromZeroAndTheRestStaysAtTheEnd) {
  nlp::WebRtcAgcStage stage;
  ASSERT_EQ(0, stage.Configure(AV_SAMPLE_FMT_S16, 1, 16000));
  AVFrame* out = av_frame_alloc();
  EXPECT_EQ(AVERROR(EAGAIN), stage.ReceiveFrame(out));
  // Input time stamps do not carry over: output counts samples from 0.
  ASSERT_EQ(0, stage.SendFrame(Frame(500, 123456).f));
  ASSERT_EQ(0, stage.ReceiveFrame(out));
  EXPECT_EQ(320, out->nb_samples);
  EXPECT_EQ(0, out->pts);
  EXPECT_EQ(16000, out->sample_rate);
  EXPECT_EQ(1, out->ch_layout.nb_channels);
  av_frame_unref(out);
  EXPECT_EQ(180, stage.buffered());
  EXPECT_EQ(AVERROR(EAGAIN), stage.ReceiveFrame(out));
  ASSERT_EQ(0, stage.SendFrame(Frame(140, 999).f));
  ASSERT_EQ(0, stage.ReceiveFrame(out));
  EXPECT_EQ(320, out->pts);
  av_frame_unref(out);
  EXPECT_EQ(0, stage.buffered());
  // Fewer than 320 left at the end are not output.
  ASSERT_EQ(0, stage.SendFrame(Frame(319).f));
  ASSERT_EQ(0, stage.SendFrame(nullptr));
  EXPECT_EQ(AVERROR_EOF, stage.ReceiveFrame(out));
  EXPECT_EQ(AVERROR_EOF, stage.SendFrame(Frame(320).f));
  av_frame_free(&out);
}

double PeakDbfs(const AVFrame* f) {
  const auto* p = reinterpret_cast<const int16_t*>(f->data[0]);
  int peak = 0;
  for (int i = 0; i < f->nb_samples; ++i) peak = std::max(peak, std::abs(static_cast<int>(p[i])));
  return 20 * std::log10(std::max(1, peak) / 32767.0);
}

TEST(AgcStage, AQuietToneComesUpToTwentyDecibelsBelowFullScale) {
  nlp::WebRtcAgcStage stage;
  ASSERT_EQ(0, stage.Configure(AV_SAMPLE_FMT_S16, 1, 16000));
  const double amplitude = 32767 * std::pow(10.0, -40 / 20.0);
  AVFrame* out = av_frame_alloc();
  double last = -100;
  int blocks = 0;
  for (int i = 0; i < 100; ++i) {  // 2 s in 20-ms frames
    ASSERT_EQ(0, stage.SendFrame(Frame(320, i * 320, amplitude, 1000, i * 320).f));
    while (stage.ReceiveFrame(out) == 0) {
      last = PeakDbfs(out);
      ++blocks;
      av_frame_unref(out);
    }
  }
  av_frame_free(&out);
  EXPECT_EQ(100, blocks);
  EXPECT_NEAR(-20.0, last, 3.0);
  // Loud input is held below full scale by the limiter.
  nlp::WebRtcAgcStage loud;
  ASSERT_EQ(0, loud.Configure(AV_SAMPLE_FMT_S16, 1, 16000));
  ASSERT_EQ(0, loud.SendFrame(Frame(320, 0, 32767, 1000).f));
  AVFrame* o = av_frame_alloc();
  ASSERT_EQ(0, loud.ReceiveFrame(o));
  EXPECT_LT(PeakDbfs(o), -0.5);
  av_frame_free(&o);
}

}  // namespace
