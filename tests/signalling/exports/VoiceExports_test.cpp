// Voice messages through the five exports, on virtual devices that move
// only by the bytes a test grants and an injected tick count: what the
// recorder writes (read back by ffprobe), what the speaker plays, the
// states, the level report, the 61 s limit and the device failures.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SignalServer.h"
#include "Utility/RecordAndPlay.h"
#include "client/CallBackTables.h"
#include "client/Quvsdk.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "devices/WaveAudio.h"
#include "qortest_callback_tables.h"
#include "qortest_temp_dir.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 60s;

std::atomic<uint64_t> g_tick{1000};
// The tick the recorder's thread last read: the test moves the clock on
// while that thread works, so a level's own tick is the one it read.
thread_local uint64_t t_read = 0;
uint64_t TestTicks() { return t_read = g_tick.load(); }

struct Events {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> timedOut;
  std::vector<std::pair<std::string, int>> finished;
  std::vector<std::pair<double, uint64_t>> levels;  // with the tick the recorder read
};
Events* g_events = new Events();  // read by the recorder's threads

size_t TimedOutCount() {
  std::lock_guard<std::mutex> guard(g_events->lock);
  return g_events->timedOut.size();
}
size_t FinishedCount() {
  std::lock_guard<std::mutex> guard(g_events->lock);
  return g_events->finished.size();
}
size_t LevelCount() {
  std::lock_guard<std::mutex> guard(g_events->lock);
  return g_events->levels.size();
}

bool WaitFor(const std::function<bool()>& condition) { return qorpeer::SignalServer::WaitFor(condition, kWait); }

std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

// `count` frames of 4.75 kbit/s after the magic.
std::string AmrFile(int count) {
  std::string out = "#!AMR\n";
  for (int i = 0; i < count; ++i) {
    out += '\x04';
    out += std::string(12, '\x5A');
  }
  return out;
}

class VoiceExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // What the tests before this one saw.
      std::lock_guard<std::mutex> guard(g_events->lock);
      g_events->timedOut.clear();
      g_events->finished.clear();
      g_events->levels.clear();
    }
    devices::ResetWaveTestState();
    devices::SetWaveStepped(true);
    microphones_ = devices::Microphones();
    speakers_ = devices::Speakers();
    devices::SetMicrophones({devices::AudioDevice{"mic", "mic-1", "", 440, 0.5}});
    devices::SetSpeakers({devices::AudioDevice{"spk", "spk-1", played_, 0, 0}});
    quvsdk::CRecordAndPlay::SetTickSourceForTest(&TestTicks);
    MessageCallBackInterface messages{};
    messages.pfonFinishedPlaying = [](const char* tag, int reason) {
      std::lock_guard<std::mutex> guard(g_events->lock);
      g_events->finished.emplace_back(tag, reason);
    };
    messages.pfonRecordingTimeOut = [](int ms, const char* tag) {
      std::lock_guard<std::mutex> guard(g_events->lock);
      g_events->timedOut.emplace_back(ms, tag);
    };
    messages.pfonRecordingAmplitude = [](double level, const char*) {
      std::lock_guard<std::mutex> guard(g_events->lock);
      g_events->levels.emplace_back(level, t_read);
    };
    SetMessageCallBackFunction(&messages);
  }
  void TearDown() override {
    // Whatever a test left running ends before the devices go.
    devices::SetWaveStepped(false);
    devices::SetWavePace(1000);
    StopVoiceRecording();
    StopVoiceMsg();
    // Their watchers write the file and call back after the device stopped:
    // the next test's start would find the recorder busy.
    EXPECT_TRUE(WaitFor([] { return quvsdk::CRecordAndPlay::Instance().IsIdle(); }));
    qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
    quvsdk::CRecordAndPlay::SetTickSourceForTest(nullptr);
    // The devices are the process's: later tests find the ones they had.
    devices::SetMicrophones(microphones_);
    devices::SetSpeakers(speakers_);
  }

  // Records `bytes` of the microphone into `file` and waits for it to be written.
  void Record(const std::string& file, size_t bytes, const char* tag, int expectStop = 0) {
    const size_t before = TimedOutCount();
    ASSERT_EQ(0, StartVoiceRecording(file.c_str(), const_cast<char*>(tag)));
    devices::GrantWaveInBytes(bytes);
    ASSERT_TRUE(WaitFor([] { return devices::WaveInBytesLeft() == 0; }));
    EXPECT_EQ(expectStop, StopVoiceRecording());
    ASSERT_TRUE(WaitFor([&] { return TimedOutCount() > before; }));
  }

  void Play(const std::string& file, const char* tag, size_t bytes) {
    const size_t before = FinishedCount();
    ASSERT_EQ(0, PlayVoiceMsg(file.c_str(), const_cast<char*>(tag)));
    devices::GrantWaveOutBytes(bytes);
    ASSERT_TRUE(WaitFor([&] { return FinishedCount() > before; }));
  }

  static int Duration(const std::string& file) {
    int ms = -1;
    return GetVoiceDuration(file.c_str(), &ms) == 0 ? ms : -1;
  }

  std::pair<int, std::string> LastTimedOut() {
    std::lock_guard<std::mutex> guard(g_events->lock);
    return g_events->timedOut.back();
  }

  qortest::TempDir dir_;
  std::string played_ = dir_ / "played.wav";
  std::vector<devices::AudioDevice> microphones_, speakers_;
};

TEST_F(VoiceExportsTest, ToneRecordedFor3900MsIsWrittenAndPlayedBack) {
  const std::string file = dir_ / "voice.amr";
  Record(file, 62400, "voice-1");
  EXPECT_EQ(std::make_pair(3000, std::string("voice-1")), LastTimedOut());

  const std::string bytes = qortest::ReadFile(file);
  ASSERT_EQ(6u + 194 * 13, bytes.size());
  EXPECT_EQ("#!AMR\n", bytes.substr(0, 6));
  for (size_t at = 6; at < bytes.size(); at += 13) ASSERT_EQ('\x04', bytes[at]) << at;
  EXPECT_EQ(3880, Duration(file));
  const std::string probe = Output(
      "ffprobe -v error -show_entries stream=codec_name -show_entries format=duration -of default=nw=1 '" + file + "'");
  EXPECT_NE(std::string::npos, probe.find("codec_name=amr_nb")) << probe;
  const size_t at = probe.find("duration=");
  ASSERT_NE(std::string::npos, at) << probe;
  EXPECT_NEAR(3.88, std::atof(probe.c_str() + at + 9), 0.03);

  Play(file, "play-1", 194 * 320);
  {
    std::lock_guard<std::mutex> guard(g_events->lock);
    EXPECT_EQ(std::make_pair(std::string("play-1"), 200), g_events->finished.back());
  }
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(played_, &wav));
  ASSERT_EQ(194u * 160, wav.samples.size());
  // The coder starts from silence; past its first frames the tone's level
  // (0.5 of full scale, RMS about 0.35) comes back.
  double sum = 0;
  const size_t from = 40 * 160;
  for (size_t i = from; i < wav.samples.size(); ++i) sum += double(wav.samples[i]) * wav.samples[i];
  const double rms = std::sqrt(sum / double(wav.samples.size() - from)) / 32768.0;
  EXPECT_GT(rms, 0.15);
  EXPECT_LT(rms, 0.6);
}

TEST_F(VoiceExportsTest, StatesOfRecordingAndPlayback) {
  const std::string voice = dir_ / "voice.amr";
  qortest::WriteFile(voice, AmrFile(50));

  ASSERT_EQ(0, StartVoiceRecording((dir_ / "rec.amr").c_str(), nullptr));
  EXPECT_EQ(170214, StartVoiceRecording((dir_ / "other.amr").c_str(), nullptr));

  // Playback runs beside the recording; a second play is refused.
  ASSERT_EQ(0, PlayVoiceMsg(voice.c_str(), const_cast<char*>("first")));
  EXPECT_EQ(170215, PlayVoiceMsg(voice.c_str(), const_cast<char*>("second")));
  // Stopped before its end, it still reports, and the next play starts at once.
  EXPECT_EQ(0, StopVoiceMsg());
  ASSERT_TRUE(WaitFor([] { return FinishedCount() == 1; }));
  Play(voice, nullptr, 50 * 320);
  {
    std::lock_guard<std::mutex> guard(g_events->lock);
    // Without a tag the last one stays.
    EXPECT_EQ(std::make_pair(std::string("first"), 200), g_events->finished[0]);
    EXPECT_EQ(std::make_pair(std::string("first"), 200), g_events->finished[1]);
  }
  EXPECT_EQ(0, StopVoiceMsg());

  devices::GrantWaveInBytes(16000);
  ASSERT_TRUE(WaitFor([] { return devices::WaveInBytesLeft() == 0; }));
  EXPECT_EQ(0, StopVoiceRecording());
  EXPECT_EQ(0, StopVoiceRecording());  // a second stop finds it stopped
  ASSERT_TRUE(WaitFor([] { return TimedOutCount() == 1; }));
  EXPECT_EQ(1000, LastTimedOut().first);
  EXPECT_EQ(980, Duration(dir_ / "rec.amr"));
  // Idle again: a new recording starts.
  Record(dir_ / "rec2.amr", 638, nullptr);
  EXPECT_EQ(0, Duration(dir_ / "rec2.amr"));  // below 640 bytes no frame is written
}

TEST_F(VoiceExportsTest, RecordingEndsByItselfPast61000Ticks) {
  const std::string file = dir_ / "long.amr";
  g_tick = 5000;
  ASSERT_EQ(0, StartVoiceRecording(file.c_str(), const_cast<char*>("long")));
  devices::GrantWaveInBytes(32000);
  ASSERT_TRUE(WaitFor([] { return devices::WaveInBytesLeft() == 0; }));
  g_tick = 5000 + 61001;
  ASSERT_TRUE(WaitFor([] { return TimedOutCount() == 1; }));
  EXPECT_EQ(std::make_pair(2000, std::string("long")), LastTimedOut());
  EXPECT_FALSE(quvsdk::CRecordAndPlay::Instance().IsRecordingNow());
  EXPECT_EQ(1980, Duration(file));
}

// A microphone whose every sample is `value`.
void ConstantMicrophone(const std::string& path, int16_t value) {
  devices::WavWriter writer;
  ASSERT_TRUE(writer.Open(path, 8000, 1));
  std::vector<int16_t> samples(8000, value);
  ASSERT_TRUE(writer.Write(samples.data(), samples.size()));
  writer.Close();
  devices::SetMicrophones({devices::AudioDevice{"mic", "mic-1", path, 0, 0}});
}

TEST_F(VoiceExportsTest, LevelsComeEvery100TicksAfterTheFirstStep) {
  ConstantMicrophone(dir_ / "half.wav", 16384);
  ASSERT_EQ(0, StartVoiceRecording((dir_ / "level.amr").c_str(), nullptr));
  devices::GrantWaveInBytes(3200);
  ASSERT_TRUE(WaitFor([] { return devices::WaveInBytesLeft() == 0; }));
  EXPECT_EQ(0u, LevelCount());  // the first step only started the clock
  // The ticks creep on while the test waits: the reports must keep their
  // distance, and the first one comes only 100 ticks after the clock started.
  ASSERT_TRUE(WaitFor([] { return LevelCount() >= 3 || (g_tick += 5, false); }));
  ASSERT_EQ(0, StopVoiceRecording());
  std::lock_guard<std::mutex> guard(g_events->lock);
  uint64_t last = 1000;
  for (const auto& level : g_events->levels) {
    EXPECT_DOUBLE_EQ(0.5, level.first);
    EXPECT_GT(level.second - last, 100u);
    last = level.second;
  }
}

TEST_F(VoiceExportsTest, SampleOfMinusOneIsNearSilence) {
  ConstantMicrophone(dir_ / "minus.wav", -1);
  ASSERT_EQ(0, StartVoiceRecording((dir_ / "level.amr").c_str(), nullptr));
  devices::GrantWaveInBytes(3200);
  ASSERT_TRUE(WaitFor([] { return devices::WaveInBytesLeft() == 0; }));
  ASSERT_TRUE(WaitFor([] { return LevelCount() >= 1 || (g_tick += 5, false); }));
  std::lock_guard<std::mutex> guard(g_events->lock);
  EXPECT_NEAR(0.0, g_events->levels.front().first, 1e-4);
  EXPECT_GT(g_events->levels.front().first, 0.0);
}

TEST_F(VoiceExportsTest, LongFilePlaysItsFirst6553Frames) {
  const std::string file = dir_ / "long.amr";
  qortest::WriteFile(file, AmrFile(6600));
  EXPECT_EQ(132000, Duration(file));
  Play(file, "long", 6553 * 320);
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(played_, &wav));
  EXPECT_EQ(6553u * 160, wav.samples.size());
}

TEST_F(VoiceExportsTest, RefusalsAndDeviceFailures) {
  EXPECT_EQ(170216, StartVoiceRecording(nullptr, nullptr));
  EXPECT_EQ(170216, StartVoiceRecording("", nullptr));
  EXPECT_EQ(170216, PlayVoiceMsg(nullptr, nullptr));
  EXPECT_EQ(170209, PlayVoiceMsg((dir_ / "missing.amr").c_str(), nullptr));
  qortest::WriteFile(dir_ / "tone.wav", "RIFF....WAVEfmt ");
  EXPECT_EQ(170210, PlayVoiceMsg((dir_ / "tone.wav").c_str(), nullptr));

  const std::string voice = dir_ / "voice.amr";
  qortest::WriteFile(voice, AmrFile(10));
  // A refused write leaves playback idle rather than waiting for its end.
  devices::InjectWaveFailure(devices::WaveCall::kOutWrite, MMSYSERR_NOMEM);
  EXPECT_EQ(170212, PlayVoiceMsg(voice.c_str(), nullptr));
  devices::InjectWaveFailure(devices::WaveCall::kOutPrepareHeader, MMSYSERR_NOMEM);
  EXPECT_EQ(170212, PlayVoiceMsg(voice.c_str(), nullptr));
  devices::InjectWaveFailure(devices::WaveCall::kOutOpen, MMSYSERR_NODRIVER);
  EXPECT_EQ(170211, PlayVoiceMsg(voice.c_str(), nullptr));
  Play(voice, "after", 10 * 320);

  const std::string file = dir_ / "rec.amr";
  devices::InjectWaveFailure(devices::WaveCall::kInOpen, MMSYSERR_NOMEM);
  EXPECT_EQ(170200, StartVoiceRecording(file.c_str(), nullptr));
  // A capture buffer that cannot be queued gives the device back.
  devices::InjectWaveFailure(devices::WaveCall::kInAddBuffer, MMSYSERR_NOMEM);
  EXPECT_EQ(170201, StartVoiceRecording(file.c_str(), nullptr));
  devices::InjectWaveFailure(devices::WaveCall::kInStart, MMSYSERR_NOMEM);
  EXPECT_EQ(170201, StartVoiceRecording(file.c_str(), nullptr));

  // Stops whose position query fails still end the capture at once.
  devices::InjectWaveFailure(devices::WaveCall::kInGetPosition, MMSYSERR_ERROR);
  Record(file, 16000, "pos", 170202);
  EXPECT_EQ(std::make_pair(1000, std::string("pos")), LastTimedOut());
  EXPECT_EQ(980, Duration(file));
  devices::AnswerNextWaveInPositionIn(TIME_MS);
  Record(file, 16000, "unit", 170203);
  EXPECT_EQ(1000, LastTimedOut().first);
  devices::InjectWaveFailure(devices::WaveCall::kInReset, MMSYSERR_ERROR);
  Record(file, 16000, "reset", 170205);
  EXPECT_EQ(1000, LastTimedOut().first);

  // A file that cannot be created reports nothing recorded.
  Record(dir_ / "no-such-folder/rec.amr", 16000, "nofolder");
  EXPECT_EQ(std::make_pair(0, std::string("nofolder")), LastTimedOut());

  devices::SetMicrophones({});
  EXPECT_EQ(170200, StartVoiceRecording(file.c_str(), nullptr));
  devices::SetSpeakers({});
  EXPECT_EQ(170211, PlayVoiceMsg(voice.c_str(), nullptr));
}

}  // namespace
