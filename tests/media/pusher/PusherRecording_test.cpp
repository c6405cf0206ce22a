#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "MediaProbe.h"
#include "NginxRtmpServer.h"
#include "PusherSupport.h"
#include "CaptureThreads.h"
#include "GdiGrab.h"
#include "PusherLog.h"
#include "RecordOutputContext.h"
#include "TestWindow.h"
#include "Recording.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"

namespace nlp = nimboLivePusher;
using pushertest::EventRecorder;
using pushertest::Ev;
using pushertest::Event;
using pushertest::Param;
using pushertest::TestWindow;

namespace {

template <typename F>
void WaitFor(F cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Whether the pusher reported an error.
bool Failed(EventRecorder& events) {
  for (const Event& e : events.Events()) {
    if (e.type == 1) return true;
  }
  return false;
}

// Waits for "Started" or an error.
void WaitForStartOrError(EventRecorder& events) {
  WaitFor([&] {
    for (const Event& e : events.Events()) {
      if (e.desc == "Started" || e.type == 1) return true;
    }
    return false;
  });
}

// Energy of `hz` in the decoded mono audio, relative to the whole signal.
double ToneShare(const std::string& target, double hz) {
  const std::string raw = pushertest::RunCommand("ffmpeg -v error -ss 1 -t 2 -i '" + target +
                                                 "' -ac 1 -ar 44100 -f s16le - 2>/dev/null");
  const size_t n = raw.size() / 2;
  if (n == 0) return 0;
  std::vector<int16_t> s(n);
  memcpy(s.data(), raw.data(), n * 2);
  double re = 0, im = 0, total = 0;
  for (size_t i = 0; i < n; ++i) {
    re += s[i] * std::cos(2 * M_PI * hz * i / 44100.0);
    im += s[i] * std::sin(2 * M_PI * hz * i / 44100.0);
    total += static_cast<double>(s[i]) * s[i];
  }
  return total > 0 ? 2 * (re * re + im * im) / n / total : 0;
}

class PusherRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    pushertest::HoldXServer();
    devices::AudioDevice mic;
    mic.name = "Microphone (virtual)";
    mic.guid = "{mic-1}";
    mic.toneHz = 440;
    mic.toneLevel = 0.3;
    mic.sampleRate = 48000;
    mic.channels = 2;
    devices::AudioDevice speaker = mic;
    speaker.name = "Speakers (virtual)";
    speaker.guid = "{spk-1}";
    speaker.toneHz = 0;
    devices::SetMicrophones({mic});
    devices::SetSpeakers({speaker});
    // What the computer plays, for the speaker's loopback.
    speakerTone = std::make_unique<pushertest::SpeakerTone>(speaker, 1000, 0.3);
  }
  void TearDown() override {
    speakerTone.reset();
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  std::unique_ptr<pushertest::SpeakerTone> speakerTone;
};

TEST_F(PusherRecording, PushesTheWindowAndBothTonesWithABackup) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  TestWindow window(100, 80, 640, 416);
  ASSERT_TRUE(window.ok());
  qortest::TempDir dir;
  const std::string backup = dir / "class.flv";

  EventRecorder events;
  void* h = NimboPusher_Create();
  events.Attach(h);
  Param param;
  param.target = [&] {
    const std::string id = std::to_string(window.id());
    return std::u16string(id.begin(), id.end());
  }();
  param.pushUrl = nginx.Url("s") + "?sign=marker";
  param.withBackup = true;
  param.backup = backup;
  ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
  ASSERT_EQ(NimboPusher_StartRecord(h), 0);
  events.WaitForDesc("Initial");
  const Event started = [&] {
    // Either "Started" or the failure.
    for (;;) {
      auto all = events.Events();
      for (const Event& e : all) {
        if (e.desc == "Started" || e.type == 1) return e;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }();
  ASSERT_EQ(started, Ev(16, 2, 8, 0, "Started")) << ::testing::PrintToString(events.Events());
  auto opened = events.Events();
  ASSERT_GE(opened.size(), 5u);
  EXPECT_EQ(opened[1], Ev(3, 2, 4, 0, "Video opened"));
  EXPECT_EQ(opened[2], Ev(1, 2, 2, 0, "Microphone opened"));
  EXPECT_EQ(opened[3], Ev(2, 2, 3, 0, "Speaker opened"));

  nlp::RecordContext* rec = pushertest::Stats(h)->recording;
  ASSERT_NE(rec, nullptr);
  // An error event ends the recording's encoders: the wait ends with it.
  auto failed = [&] { return Failed(events); };
  WaitFor([&] {
    return failed() || (rec->videoFramesEncoded.load() >= 60 && rec->audioFramesEncoded.load() >= 200);
  });
  if (failed()) {
    NimboPusher_Destroy(h);  // before the recorder of its events goes
    FAIL() << ::testing::PrintToString(events.Events());
  }
  NimboPusher_StopRecord(h);
  events.WaitForDesc("Stopped1");
  EXPECT_EQ(pushertest::Stats(h)->recording, nullptr);

  // A new recording after the stop: fresh context, queues and counters.
  Param second = param;
  second.pushUrl = dir / "second.flv";
  second.withBackup = false;
  ASSERT_EQ(NimboPusher_InitParam(h, second.get()), 0);
  NimboPusher_StartRecord(h);
  events.WaitForDesc("Started", 2);
  nlp::RecordContext* again = pushertest::Stats(h)->recording;
  ASSERT_NE(again, nullptr);
  WaitFor([&] { return again->videoFramesEncoded.load() >= 5; });
  NimboPusher_StopRecord(h);
  events.WaitForDesc("Stopped1", 2);
  NimboPusher_Destroy(h);
  EXPECT_EQ(pushertest::ProbeStream(dir / "second.flv", "v:0")["codec_name"], "h264");

  std::vector<std::string> progress;
  const auto all = events.Events();
  const auto firstStop = std::find_if(all.begin(), all.end(), [](const Event& e) { return e.desc == "Stopped1"; });
  for (const Event& e : std::vector<Event>(all.begin(), firstStop)) {
    if (e.module == 16 && e.code == 0 && e.extra == 0) progress.push_back(e.desc);
    EXPECT_NE(e.type, 1) << e;
  }
  EXPECT_EQ(progress, (std::vector<std::string>{
                          "Before Close mic audio decode thread\n", "Before Close spa audio decode thread\n",
                          "Before Close video decode thread\n", "Before Close audio filter thread\n",
                          "Before Close video filter thread\n", "Before Close video encode thread\n",
                          "Before Close audio encode thread\n", "Before Close muxer thread\n"}));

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
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    EXPECT_EQ(pushertest::RunCommand("ffprobe -v error -show_frames -of compact '" + target + "' 2>&1 >/dev/null"), "");
    // The window fills the picture: green on top, then red on the left and
    // blue on the right.
    const std::string rgb = pushertest::RunCommand("ffmpeg -v error -i '" + target +
                                                   "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    ASSERT_EQ(rgb.size(), 1280u * 832 * 3);
    auto px = [&](int x, int y) {
      const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * 1280 + x) * 3;
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    for (int y : {300, 500, 800}) {
      auto left = px(320, y), right = px(960, y);
      EXPECT_GT(left[0], 200);
      EXPECT_LT(left[2], 60);
      EXPECT_LT(right[0], 60);
      EXPECT_GT(right[2], 200);
    }
    EXPECT_GT(px(640, 100)[1], 200);
    EXPECT_LT(px(640, 100)[0], 60);
    // Both tones are in the mix.
    EXPECT_GT(ToneShare(target, 440), 0.2);
    EXPECT_GT(ToneShare(target, 1000), 0.2);
    EXPECT_LT(ToneShare(target, 700), 0.02);
  }
}

TEST_F(PusherRecording, FailingStartsReportTheirStep) {
  qortest::TempDir dir;
  TestWindow window(0, 0, 320, 240);
  ASSERT_TRUE(window.ok());
  nlp::CloseLogFileForTest();
  struct Case {
    const char* name;
    std::function<void(Param&)> edit;
    std::vector<Event> expected;
  };
  const std::string xyz = dir / "x.xyz";
  const Case cases[] = {
      {"audio only", [](Param& p) { p.p.mode = 1; }, {Ev(16, 1, -1003, -1, "Started error(2)\n")}},
      {"no microphone", [](Param& p) { p.mic.clear(); }, {Ev(16, 1, -1003, -1, "Started error(2)\n")}},
      {"unknown microphone",
       [](Param& p) { p.mic = u"nobody"; },
       {Ev(1, 1, -1, 0, "Cannot open device ret = -1, nobody\n")}},
      {"bad backup name",
       [&](Param& p) {
         p.withBackup = true;
         p.backup = xyz;
       },
       {Ev(5, 1, -22, 0, "Could not create backup_record output context ret = -22, local_url" + xyz + "\n")}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EventRecorder events;
    void* h = NimboPusher_Create();
    NimboPusher_SetLogFileDir(h, dir.path().c_str());
    events.Attach(h);
    Param param;
    const std::string id = std::to_string(window.id());
    param.target = std::u16string(id.begin(), id.end());
    param.pushUrl = dir / "main.flv";
    tc.edit(param);
    ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
    NimboPusher_StartRecord(h);
    NimboPusher_StopRecord(h);
    events.WaitForDesc("Stopped2");
    std::vector<Event> errors;
    for (const Event& e : events.Events()) {
      // The push output's network errors pass until a first error.
    if (e.type == 1 && e.module != LIVE_PUSHER_MODULE_NETWORK) errors.push_back(e);
    }
    EXPECT_EQ(errors, tc.expected);
    EXPECT_EQ(pushertest::Stats(h)->recording, nullptr);
    NimboPusher_Destroy(h);
  }
  // The empty microphone is named in the log, with no event of its own.
  const std::string log = qortest::ReadFile(nlp::LogFilePathForTest());
  nlp::CloseLogFileForTest();
  nlp::SetLogDirectory(pushertest::DefaultLogDir());
  size_t lines = 0;
  for (size_t at = log.find("microphone device error, name == NULL!"); at != std::string::npos;
       at = log.find("microphone device error, name == NULL!", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(1u, lines) << log;
}

}  // namespace

namespace {

TEST_F(PusherRecording, AMicrophoneRetryThatSucceedsReportsNoError) {
  qortest::TempDir dir;
  TestWindow window(0, 0, 320, 240);
  ASSERT_TRUE(window.ok());
  nlp::CloseLogFileForTest();
  struct Case {
    int failures;
    bool starts;
  };
  for (const Case& tc : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(tc.failures);
    EventRecorder events;
    void* h = NimboPusher_Create();
    NimboPusher_SetLogFileDir(h, dir.path().c_str());
    events.Attach(h);
    Param param;
    const std::string id = std::to_string(window.id());
    param.target = std::u16string(id.begin(), id.end());
    param.pushUrl = dir / "main.flv";
    ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
    nlp::SetMmDeviceOpenFailuresForTest(tc.failures);
    NimboPusher_StartRecord(h);
    NimboPusher_StopRecord(h);
    events.WaitForDesc(tc.starts ? "Stopped1" : "Stopped2");
    std::vector<Event> errors;
    for (const Event& e : events.Events()) {
      // The push output's network errors pass until a first error.
    if (e.type == 1 && e.module != LIVE_PUSHER_MODULE_NETWORK) errors.push_back(e);
    }
    if (tc.starts) {
      EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    } else {
      EXPECT_EQ(errors, (std::vector<Event>{Ev(1, 1, -5, 0, "Cannot open device ret = -5, Microphone (virtual)\n")}));
    }
    NimboPusher_Destroy(h);
    nlp::SetMmDeviceOpenFailuresForTest(0);
  }
  const std::string log = qortest::ReadFile(nlp::LogFilePathForTest());
  nlp::CloseLogFileForTest();
  nlp::SetLogDirectory(pushertest::DefaultLogDir());
  EXPECT_NE(log.find("try open_audio_device mic again(warning-"), std::string::npos);
  EXPECT_NE(log.find("open_audio_device mic error!"), std::string::npos);
}

}  // namespace

namespace {

// A worker's first error makes the others quit at once, whatever they were
// waiting for; the stop then joins every thread (no queue is left holding a
// producer or a consumer) and a new recording starts afresh.
TEST_F(PusherRecording, AFirstErrorLeavesNoThreadBlockedAtStop) {
  qortest::TempDir dir;
  TestWindow window(0, 0, 320, 240);
  ASSERT_TRUE(window.ok());
  EventRecorder events;
  void* h = NimboPusher_Create();
  events.Attach(h);
  Param param;
  const std::string id = std::to_string(window.id());
  param.target = std::u16string(id.begin(), id.end());
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    param.pushUrl = dir / ("main" + std::to_string(run) + ".flv");
    ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
    ASSERT_EQ(NimboPusher_StartRecord(h), 0);
    ASSERT_EQ(events.WaitForDesc("Started", run).type, 2);
    nlp::RecordContext* rec = pushertest::Stats(h)->recording;
    ASSERT_NE(rec, nullptr);
    WaitFor([&] { return rec->videoFramesEncoded.load() >= 5 && rec->audioFramesEncoded.load() >= 20; });
    if (run == 1) {
      nlp::SendEvent(pushertest::Stats(h)->config, LIVE_PUSHER_MODULE_VIDEO_ENCODER, LIVE_PUSHER_EVENT_ERROR, -12, 0,
                     "%s", "injected");
    }
    NimboPusher_StopRecord(h);
    events.WaitForDesc("Stopped1", run);
    EXPECT_EQ(pushertest::Stats(h)->recording, nullptr);
  }
  NimboPusher_Destroy(h);

  // Every thread said its last word before the first stop ended.
  const auto all = events.Events();
  std::vector<std::string> progress;
  std::vector<Event> errors;
  for (const Event& e : all) {
    if (e.desc == "Stopped1") break;
    if (e.module == 16 && e.code == 0 && e.extra == 0) progress.push_back(e.desc);
    // The push output's network errors pass until a first error.
    if (e.type == 1 && e.module != LIVE_PUSHER_MODULE_NETWORK) errors.push_back(e);
  }
  EXPECT_EQ(progress.size(), 8u) << ::testing::PrintToString(progress);
  EXPECT_EQ(errors, (std::vector<Event>{Ev(14, 1, -12, 0, "injected")}));  // the first error only
  EXPECT_EQ(pushertest::ProbeStream(dir / "main2.flv", "v:0")["codec_name"], "h264");
}

// The amplitude of `hz` in the decoded mono audio (seconds 1 to 3).
double ToneAmplitude(const std::string& target, double hz) {
  const std::string raw = pushertest::RunCommand("ffmpeg -v error -ss 1 -t 2 -i '" + target +
                                                 "' -ac 1 -ar 44100 -f s16le - 2>/dev/null");
  const size_t n = raw.size() / 2;
  if (n == 0) return 0;
  std::vector<int16_t> s(n);
  memcpy(s.data(), raw.data(), n * 2);
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    re += s[i] * std::cos(2 * M_PI * hz * i / 44100.0);
    im += s[i] * std::sin(2 * M_PI * hz * i / 44100.0);
  }
  return 2 * std::sqrt(re * re + im * im) / n;
}

// A quiet microphone (-40 dBFS, 440 Hz) recorded with and without the gain
// stage: with it the microphone's tone is 20 dB louder in the mix, the
// speaker's (1 kHz) is as loud as without.
TEST_F(PusherRecording, TheGainStageLiftsOnlyTheMicrophone) {
  devices::AudioDevice mic = devices::Microphones()[0];
  mic.toneLevel = 0.01;
  devices::SetMicrophones({mic});
  TestWindow window(100, 80, 320, 240);
  ASSERT_TRUE(window.ok());
  qortest::TempDir dir;
  double micLevel[2] = {}, speakerLevel[2] = {};
  for (int agc : {0, 1}) {
    SCOPED_TRACE(agc);
    EventRecorder events;
    void* h = NimboPusher_Create();
    events.Attach(h);
    Param param;
    param.target = [&] {
      const std::string id = std::to_string(window.id());
      return std::u16string(id.begin(), id.end());
    }();
    param.pushUrl = dir / ("agc" + std::to_string(agc) + ".flv");
    param.p.enableAgc = agc;
    ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
    ASSERT_EQ(NimboPusher_StartRecord(h), 0);
    auto failed = [&] { return Failed(events); };
    WaitForStartOrError(events);
    nlp::RecordContext* rec = pushertest::Stats(h)->recording;
    if (!failed() && rec != nullptr) WaitFor([&] { return failed() || rec->audioFramesEncoded.load() >= 200; });
    const bool broke = failed() || rec == nullptr;
    NimboPusher_StopRecord(h);
    events.WaitForDesc("Stopped1");
    NimboPusher_Destroy(h);
    ASSERT_FALSE(broke) << ::testing::PrintToString(events.Events());
    micLevel[agc] = ToneAmplitude(param.pushUrl, 440);
    speakerLevel[agc] = ToneAmplitude(param.pushUrl, 1000);
  }
  ASSERT_GT(micLevel[0], 0);
  ASSERT_GT(speakerLevel[0], 0);
  EXPECT_NEAR(20.0, 20 * std::log10(micLevel[1] / micLevel[0]), 4.0) << micLevel[0] << " " << micLevel[1];
  EXPECT_NEAR(0.0, 20 * std::log10(speakerLevel[1] / speakerLevel[0]), 1.5) << speakerLevel[0] << " " << speakerLevel[1];
}

}  // namespace

namespace {

// The recording's audio decoded to mono at 44.1 kHz.
std::vector<int16_t> DecodeMono(const std::string& target) {
  const std::string raw =
      pushertest::RunCommand("ffmpeg -v error -i '" + target + "' -ac 1 -ar 44100 -f s16le - 2>/dev/null");
  std::vector<int16_t> s(raw.size() / 2);
  memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

// The amplitude of `hz` in samples [from, to).
double Amplitude(const std::vector<int16_t>& s, size_t from, size_t to, double hz) {
  to = std::min(to, s.size());
  if (from >= to) return -1;
  double re = 0, im = 0;
  for (size_t i = from; i < to; ++i) {
    re += s[i] * std::cos(2 * M_PI * hz * static_cast<double>(i) / 44100.0);
    im += s[i] * std::sin(2 * M_PI * hz * static_cast<double>(i) / 44100.0);
  }
  return 2 * std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

// The median of the amplitudes of `hz` over 100 ms blocks of [from, to).
// The speaker's loopback is silent while the test's tone writer is held up
// on a loaded machine, and the gap shifts the tone's phase: one sum over
// the whole span would count that as a quieter speaker.
double BlockAmplitude(const std::vector<int16_t>& s, size_t from, size_t to, double hz) {
  constexpr size_t kBlock = 4410;
  to = std::min(to, s.size());
  std::vector<double> levels;
  for (size_t at = from; at + kBlock <= to; at += kBlock) levels.push_back(Amplitude(s, at, at + kBlock, hz));
  if (levels.empty()) return -1;
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

// Muting during a recording takes the microphone's tone (440 Hz) out of the
// mixed output and leaves the speaker's (1 kHz) as it was; unmuting brings
// it back. Encoded frames (1,024 samples) place the mute in the file; what
// was captured before it may still be queued (at most the 16 frames of the
// capture queue and of the encoder's), so each phase is judged from 3.5 s
// after its switch.
TEST_F(PusherRecording, MutingTheMicrophoneTakesItsToneOutOfTheMixUntilUnmuted) {
  TestWindow window(100, 80, 320, 240);
  ASSERT_TRUE(window.ok());
  qortest::TempDir dir;
  EventRecorder events;
  void* h = NimboPusher_Create();
  events.Attach(h);
  Param param;
  param.target = [&] {
    const std::string id = std::to_string(window.id());
    return std::u16string(id.begin(), id.end());
  }();
  param.pushUrl = dir / "mute.flv";
  ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
  ASSERT_EQ(NimboPusher_StartRecord(h), 0);
  auto failed = [&] { return Failed(events); };
  WaitForStartOrError(events);
  nlp::RecordContext* rec = pushertest::Stats(h)->recording;
  int64_t muted = 0, unmuted = 0;
  if (!failed() && rec != nullptr) {
    auto encoded = [&] { return rec->audioFramesEncoded.load(); };
    constexpr int64_t kPhase = 320;  // 7.4 s
    WaitFor([&] { return failed() || encoded() >= 100; });
    muted = encoded();
    NimboPusher_muteMicrophone(h, 1);
    WaitFor([&] { return failed() || encoded() >= muted + kPhase; });
    unmuted = encoded();
    NimboPusher_muteMicrophone(h, 2);
    WaitFor([&] { return failed() || encoded() >= unmuted + kPhase; });
  }
  const bool broke = failed() || rec == nullptr;
  NimboPusher_StopRecord(h);
  events.WaitForDesc("Stopped1");
  NimboPusher_Destroy(h);
  ASSERT_FALSE(broke) << ::testing::PrintToString(events.Events());

  const std::vector<int16_t> s = DecodeMono(param.pushUrl);
  constexpr size_t kSettle = 44100 * 35 / 10;
  const size_t muteAt = static_cast<size_t>(muted) * 1024, unmuteAt = static_cast<size_t>(unmuted) * 1024;
  struct Phase {
    const char* name;
    size_t from, to;
    bool micHeard;
  };
  const Phase phases[] = {
      {"before the mute", 44100 / 2, muteAt, true},
      {"muted", muteAt + kSettle, unmuteAt, false},
      {"unmuted again", unmuteAt + kSettle, s.size() - 44100 / 5, true},
  };
  const double speakerBefore = BlockAmplitude(s, phases[0].from, phases[0].to, 1000);
  const double micBefore = BlockAmplitude(s, phases[0].from, phases[0].to, 440);
  ASSERT_GT(speakerBefore, 1000);
  ASSERT_GT(micBefore, 1000);
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.name);
    ASSERT_GT(p.to, p.from + 44100) << s.size();
    const double mic = BlockAmplitude(s, p.from, p.to, 440), speaker = BlockAmplitude(s, p.from, p.to, 1000);
    if (p.micHeard) {
      EXPECT_NEAR(0.0, 20 * std::log10(mic / micBefore), 1.5) << mic;
    } else {
      EXPECT_LT(mic, micBefore / 100) << mic << " of " << micBefore;
    }
    EXPECT_NEAR(0.0, 20 * std::log10(speaker / speakerBefore), 1.5) << speaker << " of " << speakerBefore;
  }
}

// The start hook of the next test: the video thread holds the start gate
// shut for a second after the inputs opened, and the microphone's thread
// first reads only once the gate is open, as on a loaded machine.
void HoldTheGateAndTheMicrophone(nlp::RecordContext* ctx, nlp::CaptureFormatContext* in) {
  if (in == ctx->video) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  } else if (in == ctx->mic) {
    WaitFor([&] { return ctx->speakerReady.load() && ctx->videoReady.load() && ctx->allStarted.load(); });
  }
}

// The first 20-ms block of `s` where the tone `hz` reaches half its final
// level, in seconds.
double Onset(const std::vector<int16_t>& s, double hz) {
  constexpr size_t kBlock = 882;
  const double final = BlockAmplitude(s, s.size() - 44100 * 3 / 2, s.size() - 44100 / 5, hz);
  for (size_t at = 0; at + kBlock <= s.size(); at += kBlock) {
    if (Amplitude(s, at, at + kBlock, hz) > final / 2) return at / 44100.0;
  }
  return -1;
}

std::string FirstPacketTime(const std::string& target, const char* stream) {
  return pushertest::RunCommand(std::string("ffprobe -v error -select_streams ") + stream +
                                " -show_entries packet=pts_time -read_intervals %+#1 -of default=nw=1:nk=1 '" + target + "'");
}

// A microphone thread that first reads once the gate is open starts with
// fresh audio, not with what its device queued since the open: in the
// recording nginx keeps, the microphone (muted until then) comes in at the
// moment the computer starts playing a tone, not a second later, and the
// audio and video streams start together.
TEST_F(PusherRecording, AMicrophoneThreadLateForTheGateStartsWithTheOthers) {
  speakerTone.reset();  // the computer plays nothing until the moment
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  TestWindow window(100, 80, 320, 240);
  ASSERT_TRUE(window.ok());
  EventRecorder events;
  void* h = NimboPusher_Create();
  events.Attach(h);
  Param param;
  param.target = [&] {
    const std::string id = std::to_string(window.id());
    return std::u16string(id.begin(), id.end());
  }();
  param.pushUrl = nginx.Url("late");
  ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
  NimboPusher_muteMicrophone(h, 1);
  nlp::SetCaptureStartHookForTest(&HoldTheGateAndTheMicrophone);
  struct Unhook {
    ~Unhook() { nlp::SetCaptureStartHookForTest(nullptr); }
  } unhook;
  ASSERT_EQ(NimboPusher_StartRecord(h), 0);
  auto failed = [&] { return Failed(events); };
  WaitForStartOrError(events);
  // Seconds between the microphone's unmuting and the tone's start, as
  // this machine took them.
  double toneLate = 0;
  nlp::RecordContext* rec = pushertest::Stats(h)->recording;
  if (!failed() && rec != nullptr) {
    auto encoded = [&] { return rec->audioFramesEncoded.load(); };
    WaitFor([&] { return failed() || encoded() >= 60; });
    const int64_t at = encoded();
    const auto unmuted = std::chrono::steady_clock::now();
    NimboPusher_muteMicrophone(h, 2);
    speakerTone = std::make_unique<pushertest::SpeakerTone>(devices::Speakers()[0], 1000, 0.3);
    toneLate = std::chrono::duration<double>(std::chrono::steady_clock::now() - unmuted).count();
    WaitFor([&] { return failed() || encoded() >= at + 150; });
  }
  const bool broke = failed() || rec == nullptr;
  NimboPusher_StopRecord(h);
  events.WaitForDesc("Stopped1");
  NimboPusher_Destroy(h);
  ASSERT_FALSE(broke) << ::testing::PrintToString(events.Events());

  WaitFor([&] { return nginx.AccessLog().find("PUBLISH") != std::string::npos; });
  const std::string target = nginx.RecordedFile("late");
  const std::string audioStart = FirstPacketTime(target, "a:0"), videoStart = FirstPacketTime(target, "v:0");
  ASSERT_FALSE(audioStart.empty());
  ASSERT_FALSE(videoStart.empty());
  EXPECT_NEAR(std::stod(audioStart), std::stod(videoStart), 0.040);
  const std::vector<int16_t> s = DecodeMono(target);
  ASSERT_GT(s.size(), 44100u * 3);
  const double mic = Onset(s, 440), speaker = Onset(s, 1000);
  ASSERT_GT(mic, 0);
  ASSERT_GT(speaker, 0);
  // Each source starts on a 100-ms packet of its own device and the mute
  // acts on whole packets: a few packets apart at most, where the queued
  // second would put the microphone a second behind; the tone, started
  // after the unmuting, may be later by the time that took.
  EXPECT_LE(mic - speaker, 0.4) << "microphone at " << mic << " s, speaker at " << speaker << " s";
  EXPECT_LE(speaker - mic, 0.4 + toneLate) << "microphone at " << mic << " s, speaker at " << speaker << " s";
}

}  // namespace
