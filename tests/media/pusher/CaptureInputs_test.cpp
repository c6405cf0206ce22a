#include <gtest/gtest.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "CaptureFormatContext.h"
#include "CaptureThreads.h"
#include "Filters.h"
#include "RecordOutputContext.h"
#include "PusherClock.h"
#include "PusherError.h"
#include "Recording.h"
#include "PusherSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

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

// Asks the capture thread to stop and takes what it queues until it ends.
void StopAndDrain(nlp::CaptureFormatContext* in, std::thread& capture) {
  in->stopRequested = 1;
  std::thread drain([&] {
    while (!in->finished.load()) {
      if (in->frames->size() > 0) in->frames->pop();
      std::this_thread::yield();
    }
  });
  capture.join();
  drain.join();
}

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

TEST_F(CaptureInputs, OpenFailuresAreLoggedAndSent) {
  avdevice_register_all();
  struct Case {
    bool video;
    std::string format, device;
    int result;
    pushertest::Event event;
    std::string logged;
  };
  const Case cases[] = {
      {false, "nosuch", "Mic", -22, Ev(1, 1, -22, 0, "Parameter error, device name = -22, Mic\n"),
       "Parameter error, device name = Mic\n"},
      {false, "mmdevice", "", -22, Ev(1, 1, -22, 0, "Parameter error, device name = -22, \n"),
       "Parameter error, device name = \n"},
      {false, "mmdevice", "nobody", -1, Ev(1, 1, -1, 0, "Cannot open device ret = -1, nobody\n"),
       "Cannot open device = nobody\n"},
      {false, "lavfi", "testsrc=size=64x48", -22, Ev(1, 1, -22, 0, "Cannot find audio stram\n"),
       "Cannot find audio stram\n"},
      {true, "lavfi", "nosuchfilter", AVERROR(EINVAL),
       Ev(3, 1, nlp::MapError(AVERROR(EINVAL)), 0, "Cannot open video device =  -22, nosuchfilter\n"),
       "Cannot open video device =  -22, nosuchfilter\n"},
      {true, "lavfi", "sine=f=440", -22, Ev(3, 1, -22, 0, "Cannot find video stram\n"), "Cannot find video stram\n"},
  };
  // Lines of their own: each failure's, and the "send msg" line of the one
  // event sent.
  auto lines = [](const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      n += at == 0 || text[at - 1] == '\n';
    }
    return n;
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.device);
    pushertest::Stats(h)->config.ClearFirstErrors();
    EventRecorder local;
    local.Attach(h);
    pushertest::LogCapture log;
    // The retry of a failed start fails the same way: logged again, but
    // only the first error is sent.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto* in = nlp::BuildCaptureInput(tc.format, tc.device, 0, 0, 10, 0);
      EXPECT_EQ(tc.video ? nlp::OpenVideoInput(config(), in) : nlp::OpenAudioInput(config(), in, true), tc.result);
      nlp::ReleaseCaptureInput(in);
    }
    auto got = local.Events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], tc.event);
    EXPECT_EQ(lines(log.Text(), tc.logged), 2) << log.Text();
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
  events.SetMark([&ctx] { return static_cast<int64_t>(ctx.audioPacketsRead.load()); });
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
  events.SetMark(nullptr);
  EXPECT_EQ(drift.module, 6);
  EXPECT_EQ(drift.type, 2);
  EXPECT_EQ(drift.extra, 0);
  EXPECT_EQ(drift.desc.rfind("decode_audio_packet not sync,diff pts = ", 0), 0u) << drift.desc;
  // Raised at counter 600 (the first check after the jump), not later.
  EXPECT_EQ(drift.mark, 600);
  size_t count = 0;
  for (const auto& e : events.Events()) count += sync(e);
  EXPECT_GE(count, 1u);
  nlp::ReleaseCaptureInput(mic);
}

// The scale graph of a 1920 x 1080 BGRA capture to 1280 x 720 YUV 4:2:0.
void BuildScaleGraph(nlp::RecordContext& ctx) {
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
}

// A video input as its capture thread leaves it while it runs: status 3,
// a demuxer and a decoder.
struct RunningVideo : nlp::CaptureFormatContext {
  RunningVideo() {
    frames = std::make_shared<nlp::FrameQueue>(16);
    status = 3;
    demuxer = avformat_alloc_context();
    decoder = avcodec_alloc_context3(nullptr);
  }
  ~RunningVideo() {
    avformat_free_context(demuxer);
    avcodec_free_context(&decoder);
  }
};

AVFrame* GreyPicture(int64_t pts) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_BGRA;
  f->width = 1920;
  f->height = 1080;
  av_frame_get_buffer(f, 0);
  for (int y = 0; y < 1080; ++y) memset(f->data[0] + y * f->linesize[0], 0x80, 1920 * 4);
  f->pts = pts;
  return f;
}

// The scaling thread: a 1920 x 1080 capture leaves as 1280 x 720 in the
// encoder's pixel format with its time stamps, one "Video filter packet!"
// line each, and with the stop request set the thread ends once the
// capture queue is empty, although the encoder has taken nothing from its
// queue of 3.
TEST_F(CaptureInputs, TheScalingThreadScalesKeepsTimeStampsAndEndsOnAnEmptyCaptureQueue) {
  pushertest::LogCapture log;
  RunningVideo video;
  nlp::RecordOutputContext out;
  out.videoFrames = std::make_shared<nlp::FrameQueue>(3);
  nlp::RecordContext ctx;
  ctx.video = &video;
  ctx.output = &out;
  BuildScaleGraph(ctx);
  ASSERT_FALSE(HasFailure());
  for (int i = 1; i <= 3; ++i) video.frames->push(nlp::WrapFrame(GreyPicture(1000000LL * i + 17)));
  ctx.videoScaleStop = 1;
  std::thread scaling(nlp::VideoScaleThread, &config(), &ctx);
  scaling.join();  // ends with three frames waiting for the encoder
  EXPECT_EQ(0, video.frames->size());
  const std::string text = log.Text();
  size_t lines = 0;
  for (size_t at = text.find("Video filter packet!\n"); at != std::string::npos;
       at = text.find("Video filter packet!\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(3u, lines);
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

// A picture the graph cannot take (one without pixels) ends the thread with
// an error of module 13 and aborts the queues.
TEST_F(CaptureInputs, AFrameTheScaleGraphRefusesEndsTheThreadWithModule13) {
  RunningVideo video;
  nlp::RecordOutputContext out;
  out.videoFrames = std::make_shared<nlp::FrameQueue>(3);
  nlp::RecordContext ctx;
  ctx.video = &video;
  ctx.output = &out;
  BuildScaleGraph(ctx);
  ASSERT_FALSE(HasFailure());
  video.frames->push(nlp::WrapFrame(av_frame_alloc()));
  std::thread scaling(nlp::VideoScaleThread, &config(), &ctx);
  scaling.join();
  auto got = events.Events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].module, 13);
  EXPECT_EQ(got[0].type, 1);
  EXPECT_LT(got[0].code, 0);
  EXPECT_TRUE(out.videoFrames->aborted());
  EXPECT_TRUE(video.frames->aborted());
  avfilter_graph_free(&ctx.videoGraph);
}

// While the video input does not run (its thread has not started, or its
// decoder is gone) the scaling thread leaves the pictures queued: asked to
// stop, it waits for them, until the queue is aborted.
TEST_F(CaptureInputs, TheScalingThreadLeavesPicturesOfAnInputThatDoesNotRun) {
  RunningVideo video;
  video.status = 2;
  nlp::RecordOutputContext out;
  out.videoFrames = std::make_shared<nlp::FrameQueue>(3);
  nlp::RecordContext ctx;
  ctx.video = &video;
  ctx.output = &out;
  BuildScaleGraph(ctx);
  ASSERT_FALSE(HasFailure());
  video.frames->push(nlp::WrapFrame(GreyPicture(17)));
  ctx.videoScaleStop = 1;
  pushertest::LogCapture log;
  std::thread scaling(nlp::VideoScaleThread, &config(), &ctx);
  // Nothing to wait for but the thread's chance to take the picture: a
  // thread that took it would have done so long before.
  const int64_t began = av_gettime_relative();
  while (video.frames->size() > 0 && av_gettime_relative() - began < 300000) std::this_thread::yield();
  EXPECT_EQ(1, video.frames->size());
  video.frames->abort();
  scaling.join();
  EXPECT_TRUE(log.Has("@2filter_video_thread abort"));
  EXPECT_EQ(0, out.videoFrames->size());
  EXPECT_FALSE(log.Has("Video filter packet!"));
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
  StopAndDrain(mic, capture);
  ASSERT_TRUE(first);
  // Cut no earlier than one packet before the gate opened (100-ns units).
  EXPECT_GE(first->pts, (opened - 100000) * 10);
  nlp::ReleaseCaptureInput(mic);
}

// A device that takes the request to drop its queue once: it clears the
// user-data pointer when it has dropped. It delivers 10 ms of silence per
// read, at the pace of the clock, and notes for every read whether it was
// asked to drop first.
std::mutex g_oneShotLock;
std::vector<bool> g_oneShotAsked;
int64_t g_oneShotNext = 0;

int OneShotHeader(AVFormatContext* s) {
  AVStream* st = avformat_new_stream(s, nullptr);
  if (!st) return AVERROR(ENOMEM);
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  st->codecpar->sample_rate = 48000;
  av_channel_layout_default(&st->codecpar->ch_layout, 2);
  st->codecpar->bits_per_coded_sample = 16;
  st->time_base = AVRational{1, 48000};
  st->pts_wrap_bits = 64;
  return 0;
}

int OneShotRead(AVFormatContext* s, AVPacket* pkt) {
  {
    std::lock_guard<std::mutex> hold(g_oneShotLock);
    g_oneShotAsked.push_back(s->opaque != nullptr);
    if (g_oneShotNext == 0) g_oneShotNext = av_gettime_relative();
    g_oneShotNext += 10000;
  }
  s->opaque = nullptr;
  const int64_t wait = g_oneShotNext - av_gettime_relative();
  if (wait > 0) av_usleep(static_cast<unsigned>(wait));
  const int ret = av_new_packet(pkt, 480 * 4);
  if (ret < 0) return ret;
  memset(pkt->data, 0, static_cast<size_t>(pkt->size));
  pkt->pts = pkt->dts = av_rescale(av_gettime_relative(), 48000, 1000000);
  return pkt->size;
}

const AVInputFormat* OneShotDevice() {
  static const AVInputFormat format = [] {
    AVInputFormat f{};
    f.name = "oneshot";
    f.long_name = "device that drops its queue once per request";
    f.flags = AVFMT_NOFILE;
    f.read_header = OneShotHeader;
    f.read_packet = OneShotRead;
    return f;
  }();
  return &format;
}

std::vector<bool> OneShotReads() {
  std::lock_guard<std::mutex> hold(g_oneShotLock);
  return g_oneShotAsked;
}

// While the gate is shut the thread asks the device anew, after every
// packet it drops, to drop its queue before the next read; once the gate is
// open it asks no more.
TEST_F(CaptureInputs, WhileTheGateIsShutEveryReadIsAskedForFreshAudio) {
  {
    std::lock_guard<std::mutex> hold(g_oneShotLock);
    g_oneShotAsked.clear();
    g_oneShotNext = 0;
  }
  auto* mic = nlp::BuildCaptureInput("oneshot", "silence", 0, 0, 0, 0);
  ASSERT_EQ(avformat_open_input(&mic->demuxer, "silence", OneShotDevice(), nullptr), 0);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
  mic->decoder = avcodec_alloc_context3(codec);
  ASSERT_EQ(avcodec_parameters_to_context(mic->decoder, mic->demuxer->streams[0]->codecpar), 0);
  ASSERT_EQ(avcodec_open2(mic->decoder, codec, nullptr), 0);
  mic->status = 2;
  nlp::RecordContext ctx;
  ctx.mic = mic;
  ctx.speakerReady = 1;
  ctx.videoReady = 1;
  std::thread capture(nlp::AudioCaptureThread, &config(), &ctx, mic, true);
  while (OneShotReads().size() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const size_t shut = OneShotReads().size();
  ctx.allStarted = 1;
  ASSERT_TRUE(mic->frames->pop());
  auto unasked = [] {
    const auto reads = OneShotReads();
    return std::count(reads.begin(), reads.end(), false);
  };
  while (unasked() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  StopAndDrain(mic, capture);
  // Asked up to the first packet taken after the gate opened, then never.
  const std::vector<bool> asked = OneShotReads();
  const size_t askedReads = std::find(asked.begin(), asked.end(), false) - asked.begin();
  EXPECT_GE(askedReads, shut) << "reads before the gate opened that were not asked to drop";
  EXPECT_EQ(std::count(asked.begin() + askedReads, asked.end(), true), 0);
  nlp::ReleaseCaptureInput(mic);
}

// A thread that first reads when the gate is already open (a loaded machine
// ran it late) starts from fresh audio as well: neither the packet the open
// left in the demuxer nor the 600 ms the device queued since come back.
TEST_F(CaptureInputs, AThreadThatStartsBehindAnOpenGateStartsFresh) {
  auto* mic = nlp::BuildCaptureInput("mmdevice", "Mic", 0, 0, 0, 0);
  ASSERT_EQ(nlp::OpenAudioInput(config(), mic, true), 0);
  const int64_t opened = av_gettime_relative();
  while (av_gettime_relative() - opened < 600000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  nlp::RecordContext ctx;
  ctx.mic = mic;
  ctx.speakerReady = 1;
  ctx.videoReady = 1;
  ctx.allStarted = 1;
  const int64_t started = av_gettime_relative();
  std::thread capture(nlp::AudioCaptureThread, &config(), &ctx, mic, true);
  std::vector<int64_t> cut;
  for (int i = 0; i < 3; ++i) {
    nlp::FramePtr f = mic->frames->pop();
    if (f) cut.push_back(f->pts);
  }
  StopAndDrain(mic, capture);
  ASSERT_EQ(3u, cut.size());
  // None was cut earlier than one device period (100 ms) before the thread
  // began.
  for (size_t i = 0; i < cut.size(); ++i) {
    EXPECT_GE(cut[i], (started - 100000) * 10) << i << ": " << (started * 10 - cut[i]) / 10000.0 << " ms old";
  }
  nlp::ReleaseCaptureInput(mic);
}

}  // namespace

namespace {

// The injected relative clock of the video thread's tests: it moves only
// by the thread's pacing sleeps and its waits for the encoder.
std::atomic<int64_t> g_videoNow{0};
std::atomic<int64_t> g_waitTakesUs{0};
std::atomic<bool> g_waitSignalled{false};
std::mutex g_waitsMutex;
std::vector<std::pair<int64_t, int64_t>> g_waits;  // (start, timeout)

bool FakeEncoderWait(nlp::RecordContext*, int64_t timeoutUs) {
  {
    std::lock_guard<std::mutex> lock(g_waitsMutex);
    g_waits.emplace_back(g_videoNow.load(), timeoutUs);
  }
  g_videoNow += g_waitSignalled ? g_waitTakesUs.load() : timeoutUs;
  return g_waitSignalled;
}

// The video thread paces its reads at 1,000,000 / fps microseconds and,
// once the encoder has delivered, waits for it while pictures are queued:
// a signalled wait lets the next read follow (still paced), three waits
// that time out let one read through. The source is lavfi's, which reads
// at once, so the times seen are the thread's own.
TEST_F(CaptureInputs, TheVideoThreadPacesItsReadsAndWaitsForABusyEncoder) {
  struct Case {
    const char* name;
    int fps;
    bool encoderBusy, signalled;
    int64_t waitTakesUs, gapUs;
    int waitsPerRead;
  };
  const Case cases[] = {
      {"fps 10", 10, false, false, 0, 100000, 0},
      {"fps 29", 29, false, false, 0, 34482, 0},
      {"stalled encoder", 10, true, false, 0, 600000, 3},
      {"encoder signals after 50 ms", 10, true, true, 50000, 100000, 1},
  };
  avdevice_register_all();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto* in = nlp::BuildCaptureInput("lavfi", "testsrc=size=160x120:rate=1000", 160, 120, tc.fps, 0);
    ASSERT_EQ(nlp::OpenVideoInput(config(), in), 0);
    nlp::RecordOutputContext out;
    out.videoFrames = std::make_shared<nlp::FrameQueue>(3);
    nlp::RecordContext ctx;
    ctx.video = in;
    ctx.output = &out;
    ctx.micReady = 1;
    ctx.speakerReady = 1;
    ctx.allStarted = 1;
    if (tc.encoderBusy) {
      // The encoder has delivered and holds two pictures it does not take.
      ctx.firstVideoPacket = 1;
      out.videoFrames->push(nlp::WrapFrame(av_frame_alloc()));
      out.videoFrames->push(nlp::WrapFrame(av_frame_alloc()));
    }
    g_videoNow = 1000000000;
    g_waitTakesUs = tc.waitTakesUs;
    g_waitSignalled = tc.signalled;
    g_waits.clear();
    nlp::SetRelativeClockForTest([] { return g_videoNow.load(); });
    nlp::VideoCaptureTiming().wait = FakeEncoderWait;
    nlp::VideoCaptureTiming().sleep = [](int64_t us) { g_videoNow += us; };
    std::thread thread(nlp::VideoCaptureThread, &config(), &ctx, in);
    std::vector<int64_t> pts;
    for (int i = 0; i < 4; ++i) {
      nlp::FramePtr frame = in->frames->pop();
      ASSERT_TRUE(frame);
      pts.push_back(frame->pts);
    }
    in->stopRequested = 1;
    while (!in->finished.load()) {
      if (in->frames->size() > 0) in->frames->pop();
      std::this_thread::yield();
    }
    thread.join();
    nlp::VideoCaptureTiming() = nlp::VideoCaptureTimings{};
    nlp::SetRelativeClockForTest(nullptr);
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_EQ(tc.gapUs, pts[i] - pts[i - 1]) << i;
    std::lock_guard<std::mutex> lock(g_waitsMutex);
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto before = std::count_if(g_waits.begin(), g_waits.end(), [&](const auto& w) { return w.first < pts[i]; });
      EXPECT_EQ(static_cast<long>(tc.waitsPerRead * (i + 1)), before) << i;
    }
    for (const auto& w : g_waits) EXPECT_EQ(200000, w.second);
    nlp::ReleaseCaptureInput(in);
  }
}

}  // namespace

namespace {

// The catch-up's clock: until the stop it runs 100 ms per packet the
// capture thread has read, `lagUs` ahead of the audio from the fifth; from
// the stop on it runs 100 ms per frame queued since (a packet is one
// 100-ms frame), so the time the catch-up reads on is counted in frames.
struct CatchUpClock {
  std::mutex mutex;
  int64_t popped = 0, stopClock = 0, stopTotal = 0, lagUs = 0;
  std::atomic<bool> stopped{false};
  nlp::RecordContext* ctx = nullptr;
  nlp::CaptureFormatContext* in = nullptr;

  int64_t Running() {
    const int64_t packets = ctx->audioPacketsRead.load();
    return 1000000000 + packets * 100000 + (packets >= 5 ? lagUs : 0);
  }
  int64_t Total() { return popped + in->frames->size(); }  // under the mutex
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex);
    stopClock = Running();
    stopTotal = Total();
    stopped = true;
  }
  int64_t FramesSinceStop() {
    std::lock_guard<std::mutex> lock(mutex);
    return Total() - stopTotal;
  }
};
std::atomic<CatchUpClock*> g_catchUp{nullptr};

int64_t CatchUpNow() {
  CatchUpClock* c = g_catchUp.load();
  if (!c->stopped.load()) return c->Running();
  std::lock_guard<std::mutex> lock(c->mutex);
  return c->stopClock + (c->Total() - c->stopTotal) * 100000;
}

// At stop the audio thread reads on for as long as its audio lags behind
// the clock, at most 1.5 s, and then drains its decoder; after a first
// error it does neither.
TEST_F(CaptureInputs, TheStopCatchesUpTheLagAtMostOnePointFiveSecondsAndNotAfterAnError) {
  struct Case {
    const char* name;
    int64_t lagUs;
    bool firstError;
    int64_t minFrames, maxFrames;  // queued after the stop or the error
  };
  const Case cases[] = {
      {"0.4 s behind", 400000, false, 5, 6},
      {"3 s behind", 3000000, false, 16, 17},
      {"first error", 400000, true, 0, 1},
  };
  avdevice_register_all();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    config().ClearFirstErrors();
    auto* mic = nlp::BuildCaptureInput("lavfi", "sine=f=440:sample_rate=48000:samples_per_frame=4800", 0, 0, 0, 0);
    ASSERT_EQ(nlp::OpenAudioInput(config(), mic, true), 0);
    nlp::RecordContext ctx;
    ctx.mic = mic;
    ctx.speakerReady = 1;
    ctx.videoReady = 1;
    ctx.allStarted = 1;
    CatchUpClock clock;
    clock.ctx = &ctx;
    clock.in = mic;
    clock.lagUs = tc.lagUs;
    g_catchUp = &clock;
    nlp::SetRelativeClockForTest(CatchUpNow);
    pushertest::LogCapture log;
    std::atomic<bool> draining{true};
    std::thread drain([&] {
      while (draining) {
        {
          std::lock_guard<std::mutex> lock(clock.mutex);
          if (mic->frames->size() > 0) {
            mic->frames->pop();
            clock.popped++;
          }
        }
        std::this_thread::yield();
      }
    });
    std::thread capture(nlp::AudioCaptureThread, &config(), &ctx, mic, true);
    while (ctx.audioPacketsRead.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (tc.firstError) {
      nlp::SendEvent(config(), LIVE_PUSHER_MODULE_VIDEO_ENCODER, LIVE_PUSHER_EVENT_ERROR, -5, 0, "injected");
      clock.Stop();
    } else {
      mic->stopRequested = 1;
      clock.Stop();
    }
    capture.join();
    draining = false;
    drain.join();
    nlp::SetRelativeClockForTest(nullptr);
    const int64_t frames = clock.FramesSinceStop();
    EXPECT_GE(frames, tc.minFrames);
    EXPECT_LE(frames, tc.maxFrames);
    EXPECT_EQ(mic->finished.load(), 1);
    EXPECT_EQ(log.Has("decode_audio_packet before flush,"), !tc.firstError);
    EXPECT_EQ(log.Has("Before audio decoder flush!\n"), !tc.firstError);
    EXPECT_EQ(log.Has("Quit from audio decoder thread because error!\n"), tc.firstError);
    // The cut to 1.5 s is told.
    EXPECT_EQ(log.Has("flush_time = 1500000\n"), tc.lagUs > 1500000 && !tc.firstError) << log.Text().substr(0, 2000);
    nlp::ReleaseCaptureInput(mic);
  }
  config().ClearFirstErrors();
}

}  // namespace

namespace {

double ToneAmplitude(const std::vector<float>& s, double hz, int rate) {
  double re = 0, im = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    re += s[i] * std::cos(2 * M_PI * hz * static_cast<double>(i) / rate);
    im += s[i] * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
  }
  return s.empty() ? 0 : 2 * std::sqrt(re * re + im * im) / static_cast<double>(s.size());
}

// Two 48 kHz 16-bit stereo tones, the microphone's 440 Hz and the
// speaker's 1000 Hz, of `samples` per frame, opened with the audio graph
// and an FLV output.
struct MixRig {
  nlp::RecordOutputContext* out = nullptr;
  nlp::CaptureFormatContext* mic = nullptr;
  nlp::CaptureFormatContext* speaker = nullptr;
  nlp::RecordContext ctx;
  ~MixRig() {
    avfilter_graph_free(&ctx.audioGraph);
    if (out != nullptr) nlp::FreeOutputContext(out);
    if (mic != nullptr) nlp::ReleaseCaptureInput(mic);
    if (speaker != nullptr) nlp::ReleaseCaptureInput(speaker);
  }
};

void BuildMix(nlp::LivePusher::RecordConfigOption& config, const std::string& file, int samples, MixRig* rig) {
  avdevice_register_all();
  rig->out = nlp::BuildOutputContext(320, 240, 15, 409600, 131072, 614400, 0, "flv", file, "");
  ASSERT_EQ(nlp::OpenOutput(config, rig->out), 0);
  const std::string tone = ":sample_rate=48000:samples_per_frame=" + std::to_string(samples) +
                           ",aformat=sample_fmts=s16:channel_layouts=stereo";
  rig->mic = nlp::BuildCaptureInput("lavfi", "sine=f=440" + tone, 0, 0, 0, 0);
  rig->speaker = nlp::BuildCaptureInput("lavfi", "sine=f=1000" + tone, 0, 0, 0, 0);
  ASSERT_EQ(nlp::OpenAudioInput(config, rig->mic, true), 0);
  ASSERT_EQ(nlp::OpenAudioInput(config, rig->speaker, false), 0);
  rig->ctx.mic = rig->mic;
  rig->ctx.speaker = rig->speaker;
  rig->ctx.output = rig->out;
  ASSERT_EQ(nlp::BuildAudioGraph(config, &rig->ctx), 0);
  rig->mic->status = 3;
  rig->speaker->status = 3;
}

// Queues `frames` more frames of the rig's input (one a packet); blocks
// while its queue is full.
void Feed(nlp::LivePusher::RecordConfigOption& config, MixRig& rig, bool microphone, int frames) {
  nlp::CaptureFormatContext* in = microphone ? rig.mic : rig.speaker;
  AVPacket* pkt = av_packet_alloc();
  for (int i = 0; i < frames && av_read_frame(in->demuxer, pkt) >= 0; ++i) {
    nlp::DecodeAndQueue(config, in, pkt, microphone);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
}

// Feeds `pairs` frames of each input, one of each in turn, so that amix
// goes on.
void FeedPairs(nlp::LivePusher::RecordConfigOption& config, MixRig& rig, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    Feed(config, rig, true, 1);
    Feed(config, rig, false, 1);
  }
}

// The mix: two 48 kHz 16-bit stereo sources go straight into "amix" (the
// microphone first) and leave the sink in the AAC encoder's format. With
// the stop already requested, what both inputs still hold is mixed and the
// graph drained: a second of each comes out as a second at 44.1 kHz
// holding both tones.
TEST_F(CaptureInputs, TheMixTakesBothSourcesIntoTheEncodersFormatAndDrainsAtStop) {
  qortest::TempDir dir;
  MixRig rig;
  ASSERT_NO_FATAL_FAILURE(BuildMix(config(), dir / "mix.flv", 4800, &rig));
  nlp::RecordContext& ctx = rig.ctx;
  nlp::RecordOutputContext* out = rig.out;
  nlp::CaptureFormatContext* mic = rig.mic;
  nlp::CaptureFormatContext* speaker = rig.speaker;
  const AVFilterContext* amix = nullptr;
  for (unsigned i = 0; i < ctx.audioGraph->nb_filters; ++i) {
    if (strcmp(ctx.audioGraph->filters[i]->filter->name, "amix") == 0) amix = ctx.audioGraph->filters[i];
  }
  ASSERT_NE(amix, nullptr);
  ASSERT_EQ(amix->nb_inputs, 2u);
  // Past the conversions the graph put in front of it.
  auto sourceOf = [](const AVFilterContext* f) {
    while (f->nb_inputs == 1 && strncmp(f->name, "auto_", 5) == 0) f = f->inputs[0]->src;
    return f;
  };
  EXPECT_EQ(sourceOf(amix->inputs[0]->src), ctx.micSource);
  EXPECT_EQ(sourceOf(amix->inputs[1]->src), ctx.speakerSource);

  constexpr int kFrames = 10;  // 100 ms each
  for (bool microphone : {true, false}) Feed(config(), rig, microphone, kFrames);
  ASSERT_EQ(kFrames, mic->frames->size());
  ASSERT_EQ(kFrames, speaker->frames->size());
  pushertest::LogCapture log;
  ctx.audioMixStop = 1;
  std::thread mixing(nlp::AudioMixThread, &config(), &ctx);
  std::atomic<bool> ended{false};
  std::vector<float> left;
  bool formatsRight = true;
  std::thread collect([&] {
    while (!ended || out->audioFrames->size() > 0) {
      if (out->audioFrames->size() == 0) {
        std::this_thread::yield();
        continue;
      }
      nlp::FramePtr f = out->audioFrames->pop();
      formatsRight &= f->format == AV_SAMPLE_FMT_FLTP && f->sample_rate == 44100 && f->ch_layout.nb_channels == 2;
      const auto* l = reinterpret_cast<const float*>(f->data[0]);
      left.insert(left.end(), l, l + f->nb_samples);
    }
  });
  mixing.join();
  ended = true;
  collect.join();
  EXPECT_TRUE(formatsRight);
  EXPECT_EQ(0, mic->frames->size());
  EXPECT_EQ(0, speaker->frames->size());
  EXPECT_NEAR(static_cast<double>(left.size()), kFrames * 4410.0, 4.0);
  // lavfi's tones are at 1/8 of full scale, 3 dB less on each side of its
  // stereo; each is half of the mix.
  const double each = 0.125 / std::sqrt(2.0) / 2;
  EXPECT_NEAR(ToneAmplitude(left, 440, 44100), each, 0.005);
  EXPECT_NEAR(ToneAmplitude(left, 1000, 44100), each, 0.005);
  EXPECT_TRUE(events.Events().size() == 2u) << ::testing::PrintToString(events.Events());  // the two opens
  // The drain ends at the graph's end of stream, and says so.
  EXPECT_TRUE(log.Has("Flush from audio break,ret = " + std::to_string(AVERROR_EOF) + "!\n")) << log.Text();
  EXPECT_TRUE(log.Has("Quit from audio filter thread!\n"));
}

// Every fed frame has its line; those counted at a multiple of 600 or of
// 601 come at the information level.
TEST_F(CaptureInputs, TheMixsFeedLinesComeAtInformationLevelAtCounts600And601) {
  qortest::TempDir dir;
  MixRig rig;
  ASSERT_NO_FATAL_FAILURE(BuildMix(config(), dir / "mix.flv", 480, &rig));
  pushertest::LogCapture log;
  std::thread mixing(nlp::AudioMixThread, &config(), &rig.ctx);
  std::atomic<bool> mixed{false};
  std::thread collect([&] {
    while (!mixed || rig.out->audioFrames->size() > 0) {
      if (rig.out->audioFrames->size() > 0) {
        rig.out->audioFrames->pop();
      } else {
        std::this_thread::yield();
      }
    }
  });
  // 602 frames fed, counted 0 to 601.
  FeedPairs(config(), rig, 301);
  rig.ctx.audioMixStop = 1;
  mixing.join();
  mixed = true;
  collect.join();
  const std::string info = log.InfoText();
  for (const char* count : {"= 0\n", "= 600\n", "= 601\n"})
    EXPECT_NE(std::string::npos, info.find(std::string("total_filter_in_frame_count ") + count)) << count;
  EXPECT_EQ(std::string::npos, info.find("total_filter_in_frame_count = 599\n"));
  EXPECT_TRUE(log.Has("total_filter_in_frame_count = 599\n"));
}

// A first error while mixed frames wait: the mix breaks off, and its flush
// stops at the first frame the graph still gives.
TEST_F(CaptureInputs, AFirstErrorBreaksTheMixAndItsFlush) {
  qortest::TempDir dir;
  MixRig rig;
  ASSERT_NO_FATAL_FAILURE(BuildMix(config(), dir / "mix.flv", 480, &rig));
  pushertest::LogCapture log;
  std::thread mixing(nlp::AudioMixThread, &config(), &rig.ctx);
  // The encoder queue fills (16) and the mix waits to push; more waits in
  // the graph.
  std::thread feeding([&] { FeedPairs(config(), rig, 80); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rig.out->audioFrames->size() < rig.out->audioFrames->capacity() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_EQ(rig.out->audioFrames->capacity(), rig.out->audioFrames->size());
  nlp::SendEvent(config(), LIVE_PUSHER_MODULE_AUDIO_FILTER, LIVE_PUSHER_EVENT_ERROR, -5, 0, "test error");
  rig.ctx.audioMixStop = 1;
  rig.out->audioFrames->pop();
  mixing.join();
  // Nobody takes the capture frames any more.
  rig.mic->frames->abort();
  rig.speaker->frames->abort();
  feeding.join();
  EXPECT_TRUE(log.Has("Flush from audio filter thread!\n"));
  EXPECT_TRUE(log.Has("Break from audio filter flush, because of error!")) << log.Text().substr(0, 4000);
  EXPECT_TRUE(log.Has("Quit from audio filter thread!\n"));
  config().ClearFirstErrors();
}

}  // namespace
