#include <gtest/gtest.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "CaptureFormatContext.h"
#include "CaptureThreads.h"
#include "Filters.h"
#include "RecordOutputContext.h"
#include "PusherClock.h"
#include "Recording.h"
#include "PusherSupport.h"
#include "devices/VirtualDevices.h"

namespace nlp = nimboLivePusher;
using pushertest::EventRecorder;
using pushertest::Ev;

namespace {

class CaptureInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    devices::AudioDevice mic;
    mic.name = "Mic";
    mic.guid = "{mic}";
    mic.toneHz = 440;
    mic.sampleRate = 48000;
    mic.channels = 2;
    devices::AudioDevice speaker = mic;
    speaker.name = "Speaker";
    speaker.toneHz = 0;
    devices::SetMicrophones({mic});
    devices::SetSpeakers({speaker});
    speakerTone = std::make_unique<pushertest::SpeakerTone>(speaker, 1000);
    h = NimboPusher_Create();
    events.Attach(h);
  }
  void TearDown() override {
    speakerTone.reset();
    NimboPusher_Destroy(h);
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  nlp::LivePusher::RecordConfigOption& config() { return pushertest::Stats(h)->config; }

  // Decodes packets until one frame is queued and returns it.
  nlp::FramePtr OneFrame(nlp::CaptureFormatContext* in, bool microphone) {
    AVPacket* pkt = av_packet_alloc();
    while (in->frames->size() == 0) {
      if (av_read_frame(in->demuxer, pkt) < 0) break;
      nlp::DecodeAndQueue(config(), in, pkt, microphone);
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return in->frames->size() ? in->frames->pop() : nullptr;
  }

  void* h = nullptr;
  EventRecorder events;
  std::unique_ptr<pushertest::SpeakerTone> speakerTone;
};

bool AllZero(const AVFrame* f) {
  for (int i = 0; i < f->linesize[0]; ++i) {
    if (f->data[0][i] != 0) return false;
  }
  return true;
}

TEST_F(CaptureInputs, OpenAudioSendsItsEventsAndMuteSilencesOnlyTheMicrophone) {
  auto* mic = nlp::BuildCaptureInput("mmdevice", "Mic", 0, 0, 0, 0);
  auto* speaker = nlp::BuildCaptureInput("mmdevice", "Speaker", 0, 0, 0, 0);
  EXPECT_EQ(mic->status.load(), 1);
  ASSERT_EQ(nlp::OpenAudioInput(config(), mic, true), 0);
  ASSERT_EQ(nlp::OpenAudioInput(config(), speaker, false), 0);
  EXPECT_EQ(mic->status.load(), 2);
  auto events = this->events.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], Ev(1, 2, 2, 0, "Microphone opened"));
  EXPECT_EQ(events[1], Ev(2, 2, 3, 0, "Speaker opened"));

  NimboPusher_muteMicrophone(h, 1);
  auto muted = OneFrame(mic, true);
  ASSERT_TRUE(muted);
  EXPECT_TRUE(AllZero(muted.get()));
  auto heard = OneFrame(speaker, false);
  ASSERT_TRUE(heard);
  EXPECT_FALSE(AllZero(heard.get()));
  NimboPusher_muteMicrophone(h, 2);
  auto back = OneFrame(mic, true);
  ASSERT_TRUE(back);
  EXPECT_FALSE(AllZero(back.get()));

  // The interrupt test answers once stop is requested or the input ended.
  EXPECT_EQ(nlp::CaptureInterruptTest(mic), 0);
  mic->stopRequested = 1;
  EXPECT_EQ(nlp::CaptureInterruptTest(mic), 1);
  speaker->finished.exchange(1);
  EXPECT_EQ(nlp::CaptureInterruptTest(speaker), 1);
  nlp::ReleaseCaptureInput(mic);
  nlp::ReleaseCaptureInput(speaker);
}

TEST_F(CaptureInputs, AFullQueueHoldsDecodingAndAnAbortReleasesIt) {
  auto* mic = nlp::BuildCaptureInput("mmdevice", "Mic", 0, 0, 0, 0);
  ASSERT_EQ(nlp::OpenAudioInput(config(), mic, true), 0);
  AVPacket* pkt = av_packet_alloc();
  while (mic->frames->size() < 16) {
    ASSERT_GE(av_read_frame(mic->demuxer, pkt), 0);
    nlp::DecodeAndQueue(config(), mic, pkt, true);
    av_packet_unref(pkt);
  }
  ASSERT_GE(av_read_frame(mic->demuxer, pkt), 0);
  auto blocked = std::async(std::launch::async, [&] { return nlp::DecodeAndQueue(config(), mic, pkt, true); });
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  mic->frames->pop();  // one frame taken: decoding goes on
  EXPECT_EQ(blocked.get(), 0);
  av_packet_unref(pkt);
  ASSERT_GE(av_read_frame(mic->demuxer, pkt), 0);
  auto again = std::async(std::launch::async, [&] { return nlp::DecodeAndQueue(config(), mic, pkt, true); });
  EXPECT_EQ(again.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  mic->frames->abort();
  again.get();
  // An aborted queue: decode-and-queue returns at once.
  av_packet_unref(pkt);
  ASSERT_GE(av_read_frame(mic->demuxer, pkt), 0);
  EXPECT_EQ(nlp::DecodeAndQueue(config(), mic, pkt, true), 0);
  av_packet_free(&pkt);
  nlp::ReleaseCaptureInput(mic);
}

TEST_F(CaptureInputs, OpenFailuresAndTheirEvents) {
  struct Case {
    std::string format, device;
    int result;
    pushertest::Event event;
  };
  const Case cases[] = {
      {"nosuch", "Mic", -22, Ev(1, 1, -22, 0, "Parameter error, device name = -22, Mic\n")},
      {"mmdevice", "", -22, Ev(1, 1, -22, 0, "Parameter error, device name = -22, \n")},
      {"mmdevice", "nobody", -1, Ev(1, 1, -1, 0, "Cannot open device ret = -1, nobody\n")},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.device);
    pushertest::Stats(h)->config.ClearFirstErrors();
    EventRecorder local;
    local.Attach(h);
    auto* in = nlp::BuildCaptureInput(tc.format, tc.device, 0, 0, 0, 0);
    EXPECT_EQ(nlp::OpenAudioInput(config(), in, true), tc.result);
    auto got = local.Events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], tc.event);
    nlp::ReleaseCaptureInput(in);
  }
}

// The relative clock of the drift test: 100 ms per packet the capture
// thread has read, 2 s ahead from the 300th, and real time once the test
// stops the thread (the catch-up reads on for clock time).
std::atomic<nlp::RecordContext*> g_driftContext{nullptr};
std::atomic<int64_t> g_stoppedAt{0}, g_stoppedClock{0};
int64_t DriftClock() {
  if (g_stoppedAt.load() != 0) return g_stoppedClock.load() + (av_gettime_relative() - g_stoppedAt.load());
  const int64_t packets = g_driftContext.load()->audioPacketsRead.load();
  return 1000000000 + packets * 100000 + (packets >= 300 ? 2000000 : 0);
}

TEST_F(CaptureInputs, AClockTwoSecondsAheadIsReportedAtTheNextSixHundredthPacketAndCaughtUpAtStop) {
  avdevice_register_all();
  // 100-ms packets as fast as they are read.
  auto* mic = nlp::BuildCaptureInput("lavfi", "sine=f=440:sample_rate=48000:samples_per_frame=4800", 0, 0, 0, 0);
  ASSERT_EQ(nlp::OpenAudioInput(config(), mic, true), 0);
  nlp::RecordContext ctx;
  ctx.mic = mic;
  ctx.speakerReady = 1;
  ctx.videoReady = 1;
  ctx.allStarted = 1;
  g_driftContext = &ctx;
  g_stoppedAt = 0;
  nlp::SetRelativeClockForTest(DriftClock);
  std::atomic<bool> draining{true};
  std::thread drain([&] {
    while (draining) {
      if (mic->frames->size() > 0) {
        mic->frames->pop();
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::thread capture(nlp::AudioCaptureThread, &config(), &ctx, mic, true);
  const auto sync = [](const pushertest::Event& e) { return e.code == 100; };
  pushertest::Event drift;
  for (;;) {
    auto all = events.Events();
    auto it = std::find_if(all.begin(), all.end(), sync);
    if (it != all.end()) {
      drift = *it;
      break;
    }
    if (mic->finished.load()) break;  // ended without it
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int64_t at = ctx.audioPacketsRead.load();
  g_stoppedClock = DriftClock();
  g_stoppedAt = av_gettime_relative();
  mic->stopRequested = 1;
  capture.join();
  // At stop the audio lags the clock by 2 s: it reads on for the 1.5 s the
  // catch-up is limited to.
  EXPECT_GE(av_gettime_relative() - g_stoppedAt.load(), 1500000);
  draining = false;
  drain.join();
  nlp::SetRelativeClockForTest(nullptr);
  EXPECT_EQ(drift.module, 6);
  EXPECT_EQ(drift.type, 2);
  EXPECT_EQ(drift.extra, 0);
  EXPECT_EQ(drift.desc.rfind("decode_audio_packet not sync,diff pts = ", 0), 0u) << drift.desc;
  // Raised at counter 600 (the first check after the jump), not later.
  EXPECT_GE(at, 601);
  EXPECT_LT(at, 1200);
  size_t count = 0;
  for (const auto& e : events.Events()) count += sync(e);
  EXPECT_GE(count, 1u);
  nlp::ReleaseCaptureInput(mic);
}

// The scaling thread: a 1920 x 1080 capture leaves as 1280 x 720 in the
// encoder's pixel format with its time stamps, and with the stop request
// set the thread ends once the capture queue is empty, although the
// encoder has taken nothing from its queue of 3.
TEST_F(CaptureInputs, TheScalingThreadScalesKeepsTimeStampsAndEndsOnAnEmptyCaptureQueue) {
  nlp::CaptureFormatContext video;
  video.frames = std::make_shared<nlp::FrameQueue>(16);
  nlp::RecordOutputContext out;
  out.videoFrames = std::make_shared<nlp::FrameQueue>(3);
  nlp::RecordContext ctx;
  ctx.video = &video;
  ctx.output = &out;
  ctx.videoGraph = avfilter_graph_alloc();
  ASSERT_GE(avfilter_graph_create_filter(&ctx.videoSource, avfilter_get_by_name("buffer"), "in",
                                         "video_size=1920x1080:pix_fmt=bgra:time_base=1/1000000:pixel_aspect=1/1",
                                         nullptr, ctx.videoGraph),
            0);
  ASSERT_GE(avfilter_graph_create_filter(&ctx.videoSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         ctx.videoGraph),
            0);
  const enum AVPixelFormat fmts[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  ASSERT_GE(av_opt_set_int_list(ctx.videoSink, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN), 0);
  AVFilterInOut* outputs = avfilter_inout_alloc();
  outputs->name = av_strdup("in");
  outputs->filter_ctx = ctx.videoSource;
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = ctx.videoSink;
  ASSERT_GE(avfilter_graph_parse_ptr(ctx.videoGraph, "scale=1280:720", &inputs, &outputs, nullptr), 0);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  ASSERT_GE(avfilter_graph_config(ctx.videoGraph, nullptr), 0);
  for (int i = 1; i <= 3; ++i) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_BGRA;
    f->width = 1920;
    f->height = 1080;
    av_frame_get_buffer(f, 0);
    for (int y = 0; y < 1080; ++y) memset(f->data[0] + y * f->linesize[0], 0x80, 1920 * 4);
    f->pts = 1000000LL * i + 17;
    video.frames->push(nlp::WrapFrame(f));
  }
  ctx.videoScaleStop = 1;
  std::thread scaling(nlp::VideoScaleThread, &config(), &ctx);
  scaling.join();  // ends with three frames waiting for the encoder
  EXPECT_EQ(0, video.frames->size());
  ASSERT_EQ(3, out.videoFrames->size());
  for (int i = 1; i <= 3; ++i) {
    nlp::FramePtr f = out.videoFrames->pop();
    ASSERT_TRUE(f);
    EXPECT_EQ(1280, f->width);
    EXPECT_EQ(720, f->height);
    EXPECT_EQ(AV_PIX_FMT_YUV420P, f->format);
    EXPECT_EQ(1000000LL * i + 17, f->pts);
  }
  EXPECT_TRUE(events.Events().empty());
  avfilter_graph_free(&ctx.videoGraph);
}

// The start gate: until every thread is ready the capture thread drops
// what it reads and the device flushes its queue before each read, so the
// first frame queued holds audio cut after the gate opened (a packet is
// 100 ms long), not the second of audio captured while it was shut.
TEST_F(CaptureInputs, TheStartGateDropsWhatCameBeforeIt) {
  auto* mic = nlp::BuildCaptureInput("mmdevice", "Mic", 0, 0, 0, 0);
  ASSERT_EQ(nlp::OpenAudioInput(config(), mic, true), 0);
  nlp::RecordContext ctx;
  ctx.mic = mic;
  ctx.speakerReady = 1;
  ctx.videoReady = 1;
  std::thread capture(nlp::AudioCaptureThread, &config(), &ctx, mic, true);
  // Shut for a second of audio: nothing is queued.
  const int64_t shut = av_gettime_relative();
  while (av_gettime_relative() - shut < 1000000) {
    EXPECT_EQ(0, mic->frames->size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(0, ctx.audioPacketsRead.load());
  const int64_t opened = av_gettime_relative();
  ctx.allStarted = 1;
  nlp::FramePtr first = mic->frames->pop();
  mic->stopRequested = 1;
  std::thread drain([&] {
    while (!mic->finished.load()) {
      if (mic->frames->size() > 0) mic->frames->pop();
      std::this_thread::yield();
    }
  });
  capture.join();
  drain.join();
  ASSERT_TRUE(first);
  // Cut no earlier than one packet before the gate opened (100-ns units).
  EXPECT_GE(first->pts, (opened - 100000) * 10);
  nlp::ReleaseCaptureInput(mic);
}

}  // namespace
