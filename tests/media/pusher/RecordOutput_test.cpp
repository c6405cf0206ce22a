/*
 * Builds output contexts, opens them and checks what comes out: the encoder settings and stream
 * layout, the events told on failure, and the timing of the interrupt tests. The main case pushes
 * two seconds of synthetic picture and sound to a local RTMP server and a backup file, then reads
 * both recordings back with ffprobe. One encoder per stream feeds both outputs, so the two
 * recordings are held to the same expectations. In each case the order is build, open where
 * needed, write if media is wanted, then free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
}

#include "NginxRtmpServer.h"
#include "PusherClock.h"
#include "PusherError.h"
#include "MediaProbe.h"
#include "PusherSupport.h"
#include "RecordOutputContext.h"
#include "qortest_temp_dir.h"

namespace nlp = nimboLivePusher;
using pushertest::EventRecorder;
using pushertest::Ev;
using pushertest::ProbeStream;
using pushertest::RunCommand;

namespace {


// Polls every 10 ms and returns only once the condition holds, so the result is never false.
template <typename F>
bool WaitFor(F cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

// Ties a pusher handle to its recorder. The destructor body runs before the members are destroyed,
// so the recorder still exists while NimboPusher_Destroy runs and can take an event sent from
// there.
struct Pusher {
  Pusher() : h(NimboPusher_Create()) { events.Attach(h); }
  ~Pusher() { NimboPusher_Destroy(h); }
  nlp::LivePusher::RecordConfigOption& config() { return pushertest::Stats(h)->config; }
  void* h;
  EventRecorder events;
};

// Encodes what the encoder gives for `frame` (null drains) into both outputs.
void EncodeAndWrite(nlp::RecordOutputContext* out, int index, AVFrame* frame) {
  AVCodecContext* enc = out->encoders[index];
  // A null frame puts the encoder into draining, after which it takes no more frames; the null
  // call must therefore be the last one for a stream.
  ASSERT_GE(avcodec_send_frame(enc, frame), 0);
  AVPacket* pkt = av_packet_alloc();
  while (avcodec_receive_packet(enc, pkt) == 0) {
    for (AVFormatContext* ctx : {out->output, out->backupOutput}) {
      if (!ctx) continue;
      // Each output gets its own packet because the rescale changes the timestamps in place and
      // the interleaved write takes over the packet's reference. The original stays intact for the
      // second output.
      AVPacket* copy = av_packet_clone(pkt);
      copy->stream_index = index;
      // The stream's time base is final only after the header is written. With the video encoder's
      // microseconds and FLV's milliseconds, a pts of 66666 becomes 67.
      av_packet_rescale_ts(copy, enc->time_base, ctx->streams[index]->time_base);
      // A write refreshes the stamp as the muxer threads do, so a slow
      // encoder never trips the interrupt test.
      (ctx == out->output ? out->pushActivityMs : out->backupActivityMs) = nlp::RelativeTimeMs();
      ASSERT_EQ(av_interleaved_write_frame(ctx, copy), 0);
      av_packet_free(&copy);
    }
  }
  av_packet_free(&pkt);
}

// Two seconds of a colour pattern at 15 fps and a 1 kHz tone, through the
// opened encoders into both outputs.
void WriteTwoSeconds(nlp::RecordOutputContext* out) {
  for (AVFormatContext* ctx : {out->output, out->backupOutput}) {
    // Formats flagged AVFMT_NOFILE do their own I/O; the others need pb opened before the header.
    // Passing the context's interrupt callback lets it end a blocked open or write.
    if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
      ctx->pb = nullptr;
      ASSERT_GE(avio_open2(&ctx->pb, ctx->url, AVIO_FLAG_WRITE, &ctx->interrupt_callback, nullptr), 0) << ctx->url;
    }
    ASSERT_GE(avformat_write_header(ctx, nullptr), 0);
  }
  AVCodecContext* venc = out->encoders[out->videoStream];
  AVCodecContext* aenc = out->encoders[out->audioStream];
  int64_t audioSamples = 0;
  // 30 frames at 15 fps make the two seconds.
  for (int n = 0; n < 30; ++n) {
    AVFrame* f = av_frame_alloc();
    f->format = venc->pix_fmt;
    f->width = venc->width;
    f->height = venc->height;
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    // Luma is stripes of 32 rows, alternating 60 and 200. Rows are filled one at a time because
    // linesize may be larger than the width.
    for (int y = 0; y < f->height; ++y) memset(f->data[0] + y * f->linesize[0], (y / 32 % 2) ? 200 : 60, f->width);
    // The chroma planes have half the width and height, as in planar 4:2:0. Their value climbs
    // from 128 to 157, so each picture differs from the one before.
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < f->height / 2; ++y) memset(f->data[p] + y * f->linesize[p], 128 + n, f->width / 2);
    // Microseconds, matching the encoder's 1/1000000 time base: frame 1 is at 66666, frame 29 at
    // 1933333.
    f->pts = n * 1000000LL / 15;
    EncodeAndWrite(out, out->videoStream, f);
    av_frame_free(&f);
    // Tops the sound up to the end of video frame n, keeping both streams close together for the
    // interleaving. Frame 0 ends at 2940 samples, so with 1024-sample audio frames three are sent,
    // reaching 3072.
    while (audioSamples * 15 < (n + 1) * 44100LL) {
      AVFrame* a = av_frame_alloc();
      a->format = AV_SAMPLE_FMT_FLTP;
      a->nb_samples = aenc->frame_size;
      a->sample_rate = 44100;
      av_channel_layout_copy(&a->ch_layout, &aenc->ch_layout);
      ASSERT_EQ(av_frame_get_buffer(a, 0), 0);
      for (int c = 0; c < 2; ++c) {
        auto* s = reinterpret_cast<float*>(a->data[c]);
        // The phase runs on from audioSamples, so the tone has no jump between frames.
        for (int i = 0; i < a->nb_samples; ++i) s[i] = 0.3f * std::sin(2 * M_PI * 1000 * (audioSamples + i) / 44100.0);
      }
      a->pts = audioSamples;
      audioSamples += a->nb_samples;
      EncodeAndWrite(out, out->audioStream, a);
      av_frame_free(&a);
    }
  }
  // Both encoders may still hold delayed frames, the video one because of its B-frames; these must
  // be written before the trailer.
  EncodeAndWrite(out, out->videoStream, nullptr);
  EncodeAndWrite(out, out->audioStream, nullptr);
  // The trailer can do I/O too, so both stamps are renewed first.
  out->pushActivityMs = out->backupActivityMs = nlp::RelativeTimeMs();
  for (AVFormatContext* ctx : {out->output, out->backupOutput}) ASSERT_EQ(av_write_trailer(ctx), 0);
}

TEST(RecordOutput, Mode0OpensBothOutputsWithTheTunedEncoders) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  qortest::TempDir dir;
  Pusher pusher;
  avformat_network_init();
  const std::string backup = dir / "backup.flv";
  nlp::RecordOutputContext* out = nlp::BuildOutputContext(1280, 832, 15, 409600, 131072, 614400, 0, "flv",
                                                          nginx.Url("s") + "?sign=abc", backup);
  EXPECT_EQ(out->backup, 1);
  EXPECT_EQ(out->audioFrames->capacity(), 16);
  EXPECT_EQ(out->videoFrames->capacity(), 3);
  ASSERT_EQ(nlp::OpenOutput(pusher.config(), out), 0);
  // A successful open reports nothing.
  EXPECT_TRUE(pusher.events.Events().empty());
  EXPECT_EQ(out->videoStream, 0);
  EXPECT_EQ(out->audioStream, 1);
  for (AVFormatContext* ctx : {out->output, out->backupOutput}) {
    ASSERT_EQ(ctx->nb_streams, 2u);
    EXPECT_EQ(ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(ctx->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
    EXPECT_STREQ(ctx->oformat->name, "flv");
  }
  AVCodecContext* venc = out->encoders[0];
  EXPECT_EQ(venc->profile, FF_PROFILE_H264_HIGH);
  EXPECT_EQ(venc->width, 1280);
  EXPECT_EQ(venc->height, 832);
  EXPECT_EQ(venc->framerate.num, 15);
  EXPECT_EQ(venc->framerate.den, 1);
  EXPECT_EQ(venc->time_base.num, 1);
  EXPECT_EQ(venc->time_base.den, 1000000);
  // The rate buffer is twice the maximum bit rate, and the key frame interval below is 60 frames,
  // four seconds at 15 fps.
  EXPECT_EQ(venc->rc_buffer_size, 2 * 614400);
  EXPECT_EQ(venc->gop_size, 60);
  EXPECT_EQ(venc->max_b_frames, 5);
  EXPECT_NE(venc->flags & AV_CODEC_FLAG_GLOBAL_HEADER, 0);
  AVCodecContext* aenc = out->encoders[1];
  EXPECT_EQ(aenc->sample_rate, 44100);
  EXPECT_EQ(aenc->sample_fmt, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(aenc->ch_layout.nb_channels, 2);
  EXPECT_EQ(aenc->bit_rate, 48000);

  WriteTwoSeconds(out);
  nlp::FreeOutputContext(out);
  // The server works in its own process, so its recording is probed only after the publish shows
  // up in its log.
  ASSERT_TRUE(WaitFor([&] { return nginx.AccessLog().find("PUBLISH") != std::string::npos; }));

  for (const std::string& target : {backup, nginx.RecordedFile("s")}) {
    SCOPED_TRACE(target);
    auto v = ProbeStream(target, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["profile"], "High");
    EXPECT_EQ(v["width"], "1280");
    EXPECT_EQ(v["height"], "832");
    EXPECT_EQ(v["refs"], "1");
    auto a = ProbeStream(target, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["profile"], "LC");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    // The redirections send stderr to the pipe and drop stdout. Showing the frames makes ffprobe
    // decode them, so empty output means no decoding errors were printed.
    EXPECT_EQ(RunCommand("ffprobe -v error -show_frames -of compact '" + target + "' 2>&1 >/dev/null"), "");
  }
  avformat_network_deinit();
}

TEST(RecordOutput, FailuresSendTheirModule5Events) {
  qortest::TempDir dir;
  struct Case {
    const char* name;
    int mode;
    std::string container, url, backup;
    int result;
    std::string desc;  // the event's text, "" for none
  };
  const std::string xyz = dir / "x.xyz";
  // The unknown container case also checks that the event's text leaves out the URL's query, here
  // "?sign=secret".
  const Case cases[] = {
      {"unknown backup extension", 0, "flv", dir / "main.flv", xyz, AVERROR(EINVAL),
       "Could not create backup_record output context ret = " + std::to_string(AVERROR(EINVAL)) + ", local_url" + xyz +
           "\n"},
      {"unknown container", 0, "nosuch", "rtmp://127.0.0.1:1/live/s?sign=secret", "", AVERROR(EINVAL),
       "Could not create output context ret = " + std::to_string(AVERROR(EINVAL)) + ", rtmp://127.0.0.1:1/live/s\n"},
      {"bad mode", 3, "flv", dir / "main.flv", "", -22, "Invalid record output params\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new pusher per case starts with an empty event list, so exactly one event can be demanded.
    Pusher pusher;
    auto* out = nlp::BuildOutputContext(1280, 720, 15, 409600, 102400, 614400, tc.mode, tc.container, tc.url, tc.backup);
    EXPECT_EQ(nlp::OpenOutput(pusher.config(), out), tc.result);
    auto events = pusher.events.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], Ev(5, 1, nlp::MapError(tc.result), 0, tc.desc));
    nlp::FreeOutputContext(out);
  }
}

TEST(RecordOutput, SingleStreamModesAndMp4) {
  qortest::TempDir dir;
  Pusher pusher;
  // Mode 1 has sound only: audio moves to stream index 0, the video index is -1 and no video queue
  // exists. Mode 2 below has video only.
  auto* audio = nlp::BuildOutputContext(1280, 720, 15, 409600, 102400, 614400, 1, "flv", dir / "a.flv", "");
  ASSERT_EQ(nlp::OpenOutput(pusher.config(), audio), 0);
  EXPECT_EQ(audio->audioStream, 0);
  EXPECT_EQ(audio->videoStream, -1);
  EXPECT_FALSE(audio->videoFrames);
  EXPECT_EQ(audio->output->streams[0]->codecpar->codec_id, AV_CODEC_ID_AAC);
  nlp::FreeOutputContext(audio);
  auto* mp4 = nlp::BuildOutputContext(640, 480, 10, 409600, 102400, 614400, 2, "mp4", dir / "v.mp4", "");
  ASSERT_EQ(nlp::OpenOutput(pusher.config(), mp4), 0);
  EXPECT_STREQ(mp4->output->oformat->name, "mp4");
  EXPECT_EQ(mp4->videoStream, 0);
  EXPECT_EQ(mp4->output->nb_streams, 1u);
  nlp::FreeOutputContext(mp4);
}

// Fake time in microseconds. It is a global because the clock hook is given a plain function,
// which cannot capture a local.
std::atomic<int64_t> g_nowUs{0};
int64_t FakeClock() { return g_nowUs.load(); }

TEST(RecordOutput, InterruptTestsAfterTenSecondsWithoutActivity) {
  g_nowUs = 1000000000;
  // Set before the context is built, so that its stamps and the later readings come from the same
  // clock.
  nlp::SetRelativeClockForTest(&FakeClock);
  auto* out = nlp::BuildOutputContext(1280, 720, 15, 409600, 102400, 614400, 0, "flv", "x.flv", "y.flv");
  EXPECT_EQ(nlp::PushInterruptTest(out), 0);
  // Exactly 10000 ms of silence is still allowed; the extra 1000 microseconds further down make it
  // 10001 ms and trip both tests.
  g_nowUs += 10000 * 1000;
  EXPECT_EQ(nlp::PushInterruptTest(out), 0);
  EXPECT_EQ(nlp::BackupInterruptTest(out), 0);
  g_nowUs += 1000;
  EXPECT_EQ(nlp::PushInterruptTest(out), 1);
  EXPECT_EQ(nlp::BackupInterruptTest(out), 1);
  // The two outputs have separate stamps: renewing the push one leaves the backup test tripped.
  out->pushActivityMs = nlp::RelativeTimeMs();  // a muxer's refresh
  EXPECT_EQ(nlp::PushInterruptTest(out), 0);
  EXPECT_EQ(nlp::BackupInterruptTest(out), 1);
  nlp::FreeOutputContext(out);
  // The clock hook outlives the test, so it is cleared for the tests that follow.
  nlp::SetRelativeClockForTest(nullptr);
}

}  // namespace
