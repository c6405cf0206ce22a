// The FFmpeg-based player's video decoder thread and its two drop rules:
// a picture behind the master clock while packets wait, and an untimed
// picture while trimming after a seek. A raw-video stream is fed packet by
// packet into the real decoder, with the master clock frozen by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "PlayerSupport.h"
#include "morva_ffplay.h"

namespace {

namespace ff = morva_media_kit::ffplay;
using playertest::WaitFor;

constexpr int kSide = 16;
constexpr int kUntimed = -1;

// One playback's video half: its queue, picture ring, clocks and a
// decoder thread once opened.
class Decoder {
 public:
  Decoder() {
    is_.video_packets.mutex = &lock_;
    is_.video_packets.cond = &cond_;
    ff::frame_ring_init(&is_.pictq, &is_.video_packets, ff::kPictureRing, 0);
    ff::clock_init(&is_.vidclk, &is_.video_packets.serial);
    ff::clock_init(&is_.extclk, &is_.extclk.serial);
    // A 25 fps raw picture stream: one packet gives one picture at once,
    // so what the decoder sees in its queue is what the test put there.
    AVFormatContext* ic = avformat_alloc_context();
    AVStream* st = avformat_new_stream(ic, nullptr);
    st->time_base = AVRational{1, 25};
    st->avg_frame_rate = st->r_frame_rate = AVRational{25, 1};
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    st->codecpar->format = AV_PIX_FMT_YUV420P;
    st->codecpar->width = st->codecpar->height = kSide;
    is_.input = ic;
  }
  ~Decoder() {
    if (is_.video_index >= 0) ff::stream_component_close(&is_, is_.video_index);
    AVFormatContext* ic = is_.input;
    avformat_free_context(ic);
    ff::packet_fifo_flush(&is_.video_packets);
    ff::frame_ring_destroy(&is_.pictq);
  }
  ff::_VideoState& state() { return is_; }

  // Freezes the master (external) clock at `seconds`.
  void FreezeMasterClock(double seconds) {
    is_.extclk.paused = 1;
    ff::clock_set(&is_.extclk, seconds, is_.extclk.serial);
  }
  // Starts the decoder thread; the video clock follows the serial its
  // packets will carry unless `clockSerialDiffers`.
  bool Open(bool clockSerialDiffers = false) {
    ff::clock_set(&is_.vidclk, NAN, is_.video_packets.serial + 1 + (clockSerialDiffers ? 1 : 0));
    return ff::stream_component_open(&is_, 0) == 0;
  }
  // One picture at `pts` (in 1/25 s), or without a timestamp.
  void Put(int pts) {
    AVPacket* pkt = av_packet_alloc();
    ASSERT_EQ(av_new_packet(pkt, kSide * kSide * 3 / 2), 0);
    std::fill(pkt->data, pkt->data + pkt->size, 0x80);
    pkt->pts = pkt->dts = pts == kUntimed ? AV_NOPTS_VALUE : pts;
    pkt->duration = 1;
    ASSERT_EQ(ff::packet_fifo_put(&is_.video_packets, pkt), 0);
    av_packet_free(&pkt);
  }
  // Takes `count` pictures from the ring as the display would; their pts
  // in 1/25 s, kUntimed for none.
  std::vector<int> Take(size_t count) {
    std::vector<int> shown;
    while (shown.size() < count) {
      if (!WaitFor([&] { return ff::frame_ring_remaining(&is_.pictq) > 0; })) break;
      const double pts = ff::frame_ring_peek(&is_.pictq)->pts;
      shown.push_back(std::isnan(pts) ? kUntimed : static_cast<int>(std::lround(pts * 25)));
      ff::frame_ring_next(&is_.pictq);
    }
    return shown;
  }

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  ff::_VideoState is_;
};

TEST(VideoDecoderTest, PicturesBehindTheMasterClockAreDroppedWhilePacketsWait) {
  constexpr int kTimed = 20;  // pts 1..20, 0.04 s to 0.8 s
  struct Row {
    const char* what;
    double master;  // the frozen external clock, s
    bool clockSerialDiffers;
    bool dropped;
  } rows[] = {
      {"behind the master clock", 8.0, false, true},
      {"ahead of the master clock", 0.0, false, false},
      {"10 s or more behind it", 20.0, false, false},
      {"no master clock yet", NAN, false, false},
      {"of another serial than the video clock", 8.0, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Decoder d;
    d.FreezeMasterClock(row.master);
    ASSERT_TRUE(d.Open(row.clockSerialDiffers));
    // Untimed pictures, which the rule never drops, fill the ring and hold
    // the decoder in front of it, so every timed packet is queued before
    // the first one is decoded.
    for (int i = 0; i <= ff::kPictureRing; ++i) d.Put(kUntimed);
    ASSERT_TRUE(WaitFor([&] { return d.state().pictures_decoded == ff::kPictureRing + 1; }));
    for (int pts = 1; pts <= kTimed; ++pts) d.Put(pts);

    std::vector<int> expected(ff::kPictureRing + 1, kUntimed);
    // The last picture finds the queue empty and is kept.
    for (int pts = row.dropped ? kTimed : 1; pts <= kTimed; ++pts) expected.push_back(pts);
    EXPECT_EQ(d.Take(expected.size()), expected);
    EXPECT_EQ(d.state().empty_video_decodes, row.dropped ? kTimed - 1 : 0);
  }
}

TEST(VideoDecoderTest, AnUntimedPictureIsDroppedWhileTrimming) {
  // After a seek to 0.4 s (forward: state 1; backward: state 2).
  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    Decoder d;
    d.state().trim_on = 1;
    d.state().trim_target = 0.4;
    d.state().video_trim = state;
    ASSERT_TRUE(d.Open());
    // Before the target and untimed: dropped; the first picture at the
    // target ends the trimming, and an untimed one after it is kept.
    for (int pts : {5, 8, kUntimed, 10, kUntimed, 11}) d.Put(pts);
    EXPECT_EQ(d.Take(3), (std::vector<int>{10, kUntimed, 11}));
    EXPECT_EQ(d.state().video_trim, 0);
  }
}

}  // namespace
