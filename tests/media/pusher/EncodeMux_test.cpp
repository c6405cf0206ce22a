/*
 * Drives the encoder and muxer threads of a recording with synthetic pictures and tones, then
 * checks the packets, the events and the written files. Pipeline stands in for the capture side:
 * frames go into the picture and audio queues, encoder threads turn them into packets, and a push
 * muxer and an optional backup muxer write those out. Tests check the result of opening the output
 * before they start threads, and probe files only after the Pipeline is stopped. Interrupt and
 * watchdog times are shared by the whole process, so a test that shortens one sets it back at its
 * end.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "EncoderThreads.h"
#include "MediaProbe.h"
#include "NginxRtmpServer.h"
#include "PusherError.h"
#include "PusherSupport.h"
#include "SilentListener.h"
#include "qortest_temp_dir.h"

namespace nlp = nimboLivePusher;
using pushertest::EventRecorder;
using pushertest::Ev;
using pushertest::Event;

namespace {

// Polls every 5 ms and has no time limit, so a condition that never comes true hangs the test
// instead of failing it.
template <typename F>
void WaitFor(F cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A TCP port of 127.0.0.1 on which nothing listens.
int ClosedTcpPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
  // reads it back in network byte order. The socket is never put into listening state, and closing
  // it leaves only the number.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

constexpr int kWidth = 1280, kHeight = 832, kFps = 15;

// A recording's output side with its encoding and muxer threads, fed by the
// test instead of the capture threads.
struct Pipeline {
  // Mode 0 is used where sound and pictures are both expected, 1 by tests that feed only audio and
  // 2 by the one that feeds only pictures.
  Pipeline(const std::string& pushUrl, const std::string& backup, int mode = 0) : h(NimboPusher_Create()) {
    events.Attach(h);
    avformat_network_init();
    context = new nlp::RecordContext();
    context->output = nlp::BuildOutputContext(kWidth, kHeight, kFps, 409600, 131072, 614400, mode, "flv", pushUrl, backup);
    opened = nlp::OpenOutput(config(), context->output);
  }
  ~Pipeline() {
    // The threads hold pointers to the context and to the configuration inside the pusher's state,
    // so they must be joined before either is freed, and the pusher itself goes after the context.
    Stop();
    nlp::FreeOutputContext(context->output);
    delete context;
    NimboPusher_Destroy(h);
    avformat_network_deinit();
  }
  nlp::LivePusher::RecordConfigOption& config() { return pushertest::Stats(h)->config; }
  nlp::RecordOutputContext* out() { return context->output; }

  void StartEncoders() {
    // A negative stream index means the output has no such stream, and then no encoder is started
    // for it.
    if (out()->audioStream >= 0) context->audioEncodeThread = std::thread(nlp::AudioEncodeThread, &config(), context);
    if (out()->videoStream >= 0) context->videoEncodeThread = std::thread(nlp::VideoEncodeThread, &config(), context);
  }
  void StartMuxers() {
    context->pushMuxerThread = std::thread(nlp::MuxerThread, &config(), context, false);
    if (out()->backup) context->backupMuxerThread = std::thread(nlp::MuxerThread, &config(), context, true);
  }
  // The stop order of a recording: encoders, then the muxers.
  void Stop() {
    // Each flag is set before its join, or the join would wait on a thread that was never told to
    // end. The encoders finish while the muxers still run, so packets drained from them at the end
    // can still be written. A second call, as from the destructor, does nothing more because
    // joined threads are no longer joinable.
    context->videoEncodeStop = 1;
    if (context->videoEncodeThread.joinable()) context->videoEncodeThread.join();
    context->audioEncodeStop = 1;
    if (context->audioEncodeThread.joinable()) context->audioEncodeThread.join();
    out()->muxerStop = 1;
    if (context->backupMuxerThread.joinable()) context->backupMuxerThread.join();
    if (context->pushMuxerThread.joinable()) context->pushMuxerThread.join();
  }

  // A striped picture whose chroma moves with `n`, captured at `captureUs`.
  void PushPicture(int n, int64_t captureUs) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kWidth;
    f->height = kHeight;
    // Format and size must be set first, since the buffer is laid out from them. Rows may be
    // longer than the picture is wide, hence the filling row by row through linesize.
    av_frame_get_buffer(f, 0);
    for (int y = 0; y < kHeight; ++y) memset(f->data[0] + y * f->linesize[0], (y / 32 % 2) ? 200 : 60, kWidth);
    // The two chroma planes have half the width and height. Their value runs from 128 to 159 and
    // then starts again.
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < kHeight / 2; ++y) memset(f->data[p] + y * f->linesize[p], 128 + (n % 32), kWidth / 2);
    f->pts = captureUs;
    out()->videoFrames->push(nlp::WrapFrame(f));
  }
  // Mixed audio as the mix graph gives it: planar float, 44.1 kHz, stereo.
  void PushAudio(int samples, double hz = 1000) {
    AVFrame* a = av_frame_alloc();
    a->format = AV_SAMPLE_FMT_FLTP;
    a->nb_samples = samples;
    a->sample_rate = 44100;
    av_channel_layout_default(&a->ch_layout, 2);
    av_frame_get_buffer(a, 0);
    for (int c = 0; c < 2; ++c) {
      auto* s = reinterpret_cast<float*>(a->data[c]);
      // The phase comes from the running sample count, not from the index in this frame, so the
      // tone goes on without a jump: the second block of 1500 starts at sample 1500.
      for (int i = 0; i < samples; ++i) s[i] = 0.3f * std::sin(2 * M_PI * hz * (audioSamples + i) / 44100.0);
    }
    // Audio time stamps count samples, while those of pictures are microseconds.
    a->pts = audioSamples;
    audioSamples += samples;
    out()->audioFrames->push(nlp::WrapFrame(a));
  }
  // `pictures` pictures at the frame rate with the audio that goes with them.
  void Feed(int pictures) {
    for (int n = 0; n < pictures; ++n) {
      // One picture lasts 2940 samples at 15 fps. Audio comes in blocks of 1500 until it reaches
      // the end of the picture: two blocks (3000) for the first, two more (6000, where 5880 are
      // needed) for the second. It never falls behind and leads by less than one block. A second
      // call would start the pictures again at 5000000 while the audio went on.
      PushPicture(n, 5000000 + n * 1000000LL / kFps);
      while (audioSamples * kFps < (n + 1) * 44100LL) PushAudio(1500);
    }
  }

  // Empties the queue, dropping packets of other streams, and keeps the queue's order, which for
  // B-frames is not display order. Call it after Stop, when no encoder adds packets.
  std::vector<int64_t> QueuedPts(const std::shared_ptr<MuxerPacketQueue>& q, int stream) {
    std::vector<int64_t> pts;
    while (q->size() > 0) {
      auto p = q->pop_front();
      if (p->stream_index == stream) pts.push_back(p->pts);
    }
    return pts;
  }

  void* h;
  EventRecorder events;
  nlp::RecordContext* context;
  int opened = -1;
  int64_t audioSamples = 0;
};

TEST(EncodeMux, PushAndBackupEndToEnd) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  qortest::TempDir dir;
  const std::string backup = dir / "backup.flv";
  {
    Pipeline p(nginx.Url("s") + "?sign=x", backup);
    ASSERT_EQ(p.opened, 0);
    p.StartEncoders();
    p.StartMuxers();
    p.Feed(75);
    // Stopped by hand so that the check for events also covers the draining and the end of both
    // files.
    p.Stop();
    EXPECT_TRUE(p.events.Events().empty());
  }
  WaitFor([&] { return nginx.AccessLog().find("PUBLISH") != std::string::npos; });

  for (const std::string& target : {backup, nginx.RecordedFile("s")}) {
    SCOPED_TRACE(target);
    auto v = pushertest::ProbeStream(target, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["profile"], "High");
    EXPECT_EQ(v["width"], "1280");
    EXPECT_EQ(v["height"], "832");
    auto a = pushertest::ProbeStream(target, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["profile"], "LC");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    // The order of the redirections matters: errors go to the pipe first, then the normal output
    // is thrown away. An empty result therefore means the whole file was decoded without a
    // complaint.
    EXPECT_EQ(pushertest::RunCommand("ffprobe -v error -show_frames -of compact '" + target + "' 2>&1 >/dev/null"), "");
    // Content: the stripes of the picture and the 1 kHz tone.
    const auto grey = pushertest::FirstPictureGrey(target);
    ASSERT_EQ(grey.size(), static_cast<size_t>(kWidth * kHeight));
    // Limited-range luma 60 and 200 as full-range grey.
    EXPECT_NEAR(grey[16 * kWidth + 640], (60 - 16) * 255 / 219, 6);
    // Rows 16 and 48 are the middles of the first two 32-row stripes. Here 200 becomes (200 - 16)
    // * 255 / 219 = 214; the margin of 6 allows for coding loss.
    EXPECT_NEAR(grey[48 * kWidth + 640], (200 - 16) * 255 / 219, 6);
    EXPECT_NEAR(pushertest::ToneFrequency(target, 1.0, 2.0), 1000, 20);
  }

  // The backup: a key frame first, the forced picture types, audio frames
  // 1024 samples apart, and a duration from the trailer. FLV cannot carry the
  // negative decoding times of B-frames, so FFmpeg's muxer shifts every
  // stream alike: the first picture lies exactly where audio sample 0 does
  // (the first AAC packet is the encoder's 1024-sample priming).
  const auto frames = pushertest::Lines(pushertest::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pts,pict_type -of csv=p=0 '" + backup + "'"));
  ASSERT_GE(frames.size(), 70u);
  std::string types;
  std::vector<int> videoPts;
  for (const std::string& f : frames) {
    // A line such as "1,23,I" has its commas at 1 and 4, which gives the time 23 and the type at
    // index 5.
    const size_t a = f.find(','), b = f.find(',', a + 1);
    videoPts.push_back(std::stoi(f.substr(a + 1, b - a - 1)));
    types += f[b + 1];
  }
  EXPECT_EQ(frames[0].substr(0, 2), "1,");
  // In display order a P follows the key frame and then comes at every fifth picture: 1, 6, 11 and
  // so on up to 56.
  EXPECT_EQ(types.substr(0, 13), "IPBBBBPBBBBPB");
  // Picture 59 is asked for as B; with closed groups x264 makes the picture
  // before a key frame a P.
  EXPECT_EQ(types.substr(55, 4), "BPBB");
  // Picture 60 is the next key frame, four seconds in, and the pattern starts again after it.
  EXPECT_EQ(types.substr(60, 2), "IP");
  const auto audio = pushertest::Lines(pushertest::RunCommand(
      "ffprobe -v error -select_streams a:0 -show_entries packet=pts -of csv=p=0 '" + backup + "'"));
  ASSERT_GE(audio.size(), 100u);
  // The 1024 priming samples last 23.2 ms, so sample 0 lies 23 ms after the first audio packet.
  EXPECT_NEAR(videoPts[0], std::stoi(audio[0]) + 23, 1);
  for (size_t i = 2; i < audio.size(); ++i) {
    const int gap = std::stoi(audio[i]) - std::stoi(audio[i - 1]);
    // FLV stamps are whole milliseconds, so a step of 23.22 ms shows as either value: 46.44 to
    // 69.66 is 46 to 70, a gap of 24, and 92.88 to 116.10 is 93 to 116, a gap of 23.
    EXPECT_TRUE(gap == 23 || gap == 24) << i << ": " << gap;
  }
  const std::string duration =
      pushertest::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + backup + "'");
  EXPECT_GT(std::atof(duration.c_str()), 4.0) << duration;
}

TEST(EncodeMux, AudioFramingCountsSamplesFromZero) {
  qortest::TempDir dir;
  Pipeline p(dir / "main.flv", "", 1);
  ASSERT_EQ(p.opened, 0);
  p.StartEncoders();
  p.PushAudio(1500);
  // The encoder runs on its own thread, so the count is polled. Reading the clock right after it
  // relies on the encoder storing the clock no later than the count.
  WaitFor([&] { return p.context->audioFramesEncoded.load() == 1; });
  EXPECT_DOUBLE_EQ(p.context->audioClock.load(), 1024 / 44100.0);
  p.PushAudio(1500);  // 476 + 1500: one more frame, 952 left
  WaitFor([&] { return p.context->audioFramesEncoded.load() == 2; });
  EXPECT_DOUBLE_EQ(p.context->audioClock.load(), 2048 / 44100.0);
  p.Stop();
  // The remainder below one frame was dropped; the drain gave the rest.
  EXPECT_EQ(p.context->audioFramesEncoded.load(), 2);
  // With audio as the only stream, it has index 0.
  auto pts = p.QueuedPts(p.out()->pushPackets, 0);
  ASSERT_FALSE(pts.empty());
  std::sort(pts.begin(), pts.end());
  for (size_t i = 1; i < pts.size(); ++i) EXPECT_EQ(pts[i] - pts[i - 1], 1024);
  // The second and last frame starts at sample 1024, right after the one that starts at 0.
  EXPECT_EQ(pts.back(), 1024);
}

TEST(EncodeMux, VideoTimeStampsFromCaptureTimesAndBackwardPicturesDropped) {
  qortest::TempDir dir;
  Pipeline p(dir / "main.flv", "", 2);
  ASSERT_EQ(p.opened, 0);
  p.StartEncoders();
  const int64_t base = 7000000;
  p.PushPicture(0, base);
  p.PushPicture(1, base + 66666);
  p.PushPicture(2, base + 133333);
  // Half a millisecond later is not backwards.
  p.PushPicture(3, base + 133833);
  // These are captured 1 to 6 ms before the first picture.
  for (int k = 1; k <= 6; ++k) p.PushPicture(3 + k, base - 1000 * k);
  p.Stop();
  auto pts = p.QueuedPts(p.out()->pushPackets, 0);
  // Packets come out in decoding order, so a set is used to compare the stamps without regard to
  // order. They are microseconds from the first picture; of the six backward ones, five are
  // dropped and the sixth is encoded at -6000.
  std::set<int64_t> got(pts.begin(), pts.end());
  EXPECT_EQ(got, (std::set<int64_t>{-6000, 0, 66666, 133333, 133833}));
}

TEST(EncodeMux, AFullPushQueueWithoutBackupFailsTheEncoder) {
  qortest::TempDir dir;
  Pipeline p(dir / "main.flv", "", 1);
  ASSERT_EQ(p.opened, 0);
  p.StartEncoders();
  // No push muxer takes the packets.
  while (p.events.Events().empty() && !p.out()->audioFrames->aborted()) p.PushAudio(1024);
  // The feeding loop may also end because the audio queue was aborted, so the event is still
  // waited for here.
  const Event e = p.events.WaitFor(1)[0];
  EXPECT_EQ(e.module, 13);
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(e.code, -1802);
  EXPECT_EQ(p.out()->pushPackets->size(), 1024);
}

TEST(EncodeMux, PushFailuresLeaveTheBackupGoing) {
  qortest::TempDir dir;
  const int closedPort = ClosedTcpPort();
  qortest::SilentListener silent;
  // Set before any Pipeline is built, because the time counts for the outputs made afterwards.
  nlp::OutputTiming().interruptMs = 500;
  struct Case {
    std::string url;
    int code;
  };
  // A code of 0 marks a case where only the sign is checked, as a refused connection gives the
  // system's own error. The silent listener gives a fixed code.
  const Case cases[] = {
      {"rtmp://127.0.0.1:" + std::to_string(closedPort) + "/live/s", 0},
      {"rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/s", -907},
  };
  int i = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.url);
    const std::string backup = dir / ("b" + std::to_string(i++) + ".flv");
    {
      Pipeline p(tc.url + "?sign=secret", backup);
      ASSERT_EQ(p.opened, 0);
      p.StartEncoders();
      p.StartMuxers();
      // Waiting for the failure before feeding means that every picture in the backup was made
      // after the push was lost.
      const Event e = p.events.WaitFor(1)[0];
      EXPECT_EQ(e.module, 18);
      EXPECT_EQ(e.type, 1);
      if (tc.code) {
        EXPECT_EQ(e.code, tc.code);
      }
      EXPECT_LT(e.code, 0);
      // The message carries the address without its query, so the sign parameter must not show up
      // in it.
      EXPECT_EQ(e.desc, "Could not open output file " + tc.url + "\n");
      p.Feed(20);  // the backup goes on
      p.Stop();
      EXPECT_EQ(p.events.Events().size(), 1u);
      // With a backup still running, a failed push is kept as a network error only and the first
      // error stays 0.
      EXPECT_EQ(p.config().firstNetworkErrorCode, e.code);
      EXPECT_EQ(p.config().firstErrorCode, 0);
    }
    EXPECT_EQ(pushertest::RunCommand("ffprobe -v error -show_frames -of compact '" + backup + "' 2>&1 >/dev/null"), "");
    const std::string duration =
        pushertest::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + backup + "'");
    EXPECT_GT(std::atof(duration.c_str()), 0.5) << duration;
  }
  nlp::OutputTiming().interruptMs = 10000;
}

// The one run at the stated interrupt time: a listener that never answers
// is given up no sooner than 10 s after the output was built.
TEST(EncodeMux, ASilentListenerIsGivenUpAfterTheRealInterruptTime) {
  // Fails at once if an earlier test left the shortened time in place.
  ASSERT_EQ(nlp::OutputTiming().interruptMs, 10000);
  qortest::TempDir dir;
  qortest::SilentListener silent;
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/s";
  // Taken before the output is built, so the measured span covers the whole interrupt time.
  const auto built = std::chrono::steady_clock::now();
  {
    Pipeline p(url + "?sign=secret", dir / "b.flv");
    ASSERT_EQ(p.opened, 0);
    p.StartEncoders();
    p.StartMuxers();
    const Event e = p.events.WaitFor(1)[0];
    EXPECT_EQ(e, Ev(18, 1, -907, 0, "Could not open output file " + url + "\n"));
    EXPECT_GE(e.at - built, std::chrono::milliseconds(10000));
    p.Feed(20);
  }
  EXPECT_EQ(pushertest::RunCommand("ffprobe -v error -show_frames -of compact '" + (dir / "b.flv") + "' 2>&1 >/dev/null"),
            "");
}

TEST(EncodeMux, MuxerWatchdogs) {
  qortest::TempDir dir;
  nlp::EncoderTiming().muxerWatchdogUs = 300000;
  {
    // Nothing to write at all.
    Pipeline p(dir / "empty.flv", "");
    ASSERT_EQ(p.opened, 0);
    // No encoder is started, so the push muxer finds its queue empty until the watchdog ends it.
    p.StartMuxers();
    EXPECT_EQ(p.events.WaitFor(1)[0], Ev(18, 1, -1800, 0, "wait muxer timeout"));
  }
  {
    // Audio only, for longer than the limit.
    Pipeline p(dir / "audio.flv", "");
    ASSERT_EQ(p.opened, 0);
    p.StartEncoders();
    p.StartMuxers();
    while (p.events.Events().empty()) {
      // Each round gives 23 ms of sound in about 10 ms, so audio packets keep coming while the
      // first picture never does.
      p.PushAudio(1024);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const Event e = p.events.WaitFor(1)[0];
    EXPECT_EQ(e.module, 18);
    EXPECT_EQ(e.code, -1800);
    // Searching from position 0 only makes this a test for the start of the text; what follows it
    // is left open.
    EXPECT_EQ(e.desc.rfind("Muxer output first video timeout error,  ", 0), 0u) << e.desc;
  }
  nlp::EncoderTiming().muxerWatchdogUs = 20000000;
}

}  // namespace

namespace {

TEST(EncodeMux, BackupFailuresAndAStalledPush) {
  qortest::TempDir dir;
  {
    // A backup that cannot be opened: the first error, nothing forwarded,
    // and the push muxer's later wait time-out falls under the first error.
    nlp::EncoderTiming().muxerWatchdogUs = 300000;
    // The directory is never created, so opening the file fails.
    const std::string bad = dir / "missing/b.flv";
    Pipeline p(dir / "main.flv", bad, 1);
    ASSERT_EQ(p.opened, 0);
    p.StartEncoders();
    p.StartMuxers();
    const Event e = p.events.WaitFor(1)[0];
    EXPECT_EQ(e.module, 17);
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.desc, "Could not open output file " + bad + "\n");
    EXPECT_EQ(p.config().firstErrorCode, e.code);
    // Joined before Stop sets its flag, so that the thread ends by the time-out and not by being
    // told to.
    p.context->pushMuxerThread.join();  // ends on its wait time-out
    p.Stop();
    EXPECT_EQ(p.events.Events().size(), 1u);
    nlp::EncoderTiming().muxerWatchdogUs = 20000000;
  }
  {
    // More than 1023 packets waiting for a push that takes none: the backup
    // reports the bandwidth and ends with its trailer.
    const std::string backup = dir / "b.flv";
    Pipeline p(dir / "main.flv", backup, 1);
    ASSERT_EQ(p.opened, 0);
    p.StartEncoders();
    // Only the backup muxer is started, so the push queue fills up with nothing to empty it.
    p.context->backupMuxerThread = std::thread(nlp::MuxerThread, &p.config(), p.context, true);
    while (p.events.Events().empty()) p.PushAudio(4096);
    EXPECT_EQ(p.events.WaitFor(1)[0], Ev(17, 1, -1802, 0, "Network bandwidth below the guide!!!"));
    p.context->backupMuxerThread.join();
    p.Stop();
    const std::string duration =
        pushertest::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + backup + "'");
    // About 1024 packets of 1024 samples are 23.8 s of sound at 44.1 kHz.
    EXPECT_GT(std::atof(duration.c_str()), 20.0) << duration;
  }
}

}  // namespace

namespace {

TEST(EncodeMux, ServerGoneDuringThePushLeavesTheBackupGoing) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  qortest::TempDir dir;
  const std::string backup = dir / "b.flv";
  {
    Pipeline p(nginx.Url("s"), backup);
    ASSERT_EQ(p.opened, 0);
    p.StartEncoders();
    p.StartMuxers();
    p.Feed(15);
    nginx.Stop();
    // Numbering goes on from the 15 pictures already fed, so picture 15 is stamped 6000000.
    // Calling Feed again would send the picture times backwards.
    int fed = 15;
    auto feedOne = [&] {
      p.PushPicture(fed, 5000000 + fed * 1000000LL / kFps);
      while (p.audioSamples * kFps < (fed + 1) * 44100LL) p.PushAudio(1500);
      ++fed;
    };
    while (p.events.Events().empty()) feedOne();
    const Event e = p.events.WaitFor(1)[0];
    EXPECT_EQ(e.module, 18);
    EXPECT_EQ(e.type, 1);
    EXPECT_LT(e.code, 0);
    for (int i = 0; i < 15; ++i) feedOne();  // the backup goes on
    p.Stop();
    EXPECT_EQ(p.config().firstErrorCode, 0);
    EXPECT_EQ(p.events.Events().size(), 1u);
  }
  EXPECT_EQ(pushertest::RunCommand("ffprobe -v error -show_frames -of compact '" + backup + "' 2>&1 >/dev/null"), "");
  const std::string duration =
      pushertest::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + backup + "'");
  // At least 15 pictures before the stop and 15 after the error make 2 s, so 1.5 s cannot be
  // reached by the first part alone.
  EXPECT_GT(std::atof(duration.c_str()), 1.5) << duration;
}

}  // namespace
