// Voice messages: AMR-NB recorded from a virtual microphone and read back
// by ffprobe, and the recorder's refusals.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "SignalServer.h"
#include "Utility/RecordAndPlay.h"
#include "client/CallBackTables.h"
#include "client/Quvsdk.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 30s;

std::atomic<int> g_finished{-1};
std::atomic<int> g_timedOutMs{0};
std::atomic<int> g_amplitudes{0};

std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

class VoiceExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devices::SetMicrophones({devices::AudioDevice{"mic", "mic-1", "", 440, 0.5}});
    devices::SetSpeakers({devices::AudioDevice{"spk", "spk-1", dir_.path() + "/played.wav", 0, 0}});
    MessageCallBackInterface messages{};
    messages.pfonFinishedPlaying = [](const char*, int reason) { g_finished = reason; };
    messages.pfonRecordingTimeOut = [](int ms, const char*) { g_timedOutMs = ms; };
    messages.pfonRecordingAmplitude = [](double, const char*) { ++g_amplitudes; };
    SetMessageCallBackFunction(&messages);
  }
  void TearDown() override {
    StopVoiceRecording();
    StopVoiceMsg();
    quvsdk::CRecordAndPlay::Instance().SetLongestRecordingForTest(quvsdk::RecordAndPlayTimings::kLongestRecording);
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  static int Duration(const std::string& file) {
    int ms = 0;
    return GetVoiceDuration(file.c_str(), &ms) == 0 ? ms : -1;
  }
  qortest::TempDir dir_;
};

TEST_F(VoiceExportsTest, TwoSecondsFromTheMicrophoneMakeAnAmrFile) {
  const std::string file = dir_.path() + "/voice.amr";
  char tag[] = "voice-1";
  ASSERT_EQ(0, StartVoiceRecording(file.c_str(), tag));
  EXPECT_EQ(170214, StartVoiceRecording((dir_.path() + "/other.amr").c_str(), tag));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return Duration(file) >= 2000; }, kWait));
  ASSERT_EQ(0, StopVoiceRecording());
  EXPECT_GT(g_amplitudes.load(), 0);

  FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(nullptr, in);
  char head[6] = {};
  ASSERT_EQ(6u, std::fread(head, 1, sizeof head, in));
  std::fclose(in);
  EXPECT_EQ(std::string("#!AMR\n"), std::string(head, 6));

  const int ms = Duration(file);
  EXPECT_GE(ms, 2000);
  const std::string probe =
      Output("ffprobe -v error -show_entries stream=codec_name -show_entries format=duration -of default=nw=1 '" + file +
          "'");
  EXPECT_NE(std::string::npos, probe.find("codec_name=amr_nb")) << probe;
  const size_t at = probe.find("duration=");
  ASSERT_NE(std::string::npos, at) << probe;
  const double seconds = std::atof(probe.c_str() + at + 9);
  EXPECT_NEAR(ms / 1000.0, seconds, 0.1);

  // And it plays to the end.
  g_finished = -1;
  ASSERT_EQ(0, PlayVoiceMsg(file.c_str(), tag));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return g_finished.load() == 0; }, kWait));
}

TEST_F(VoiceExportsTest, RefusalsAndTheLongestRecording) {
  EXPECT_EQ(170216, StartVoiceRecording(nullptr, nullptr));
  EXPECT_EQ(170216, PlayVoiceMsg(nullptr, nullptr));
  const std::string wav = dir_.path() + "/tone.wav";
  FILE* out = std::fopen(wav.c_str(), "wb");
  ASSERT_NE(nullptr, out);
  std::fputs("RIFF....WAVEfmt ", out);
  std::fclose(out);
  EXPECT_EQ(170210, PlayVoiceMsg(wav.c_str(), nullptr));
  int ms = 0;
  EXPECT_EQ(170210, GetVoiceDuration(wav.c_str(), &ms));

  quvsdk::CRecordAndPlay::Instance().SetLongestRecordingForTest(200ms);
  g_timedOutMs = 0;
  const std::string file = dir_.path() + "/short.amr";
  ASSERT_EQ(0, StartVoiceRecording(file.c_str(), nullptr));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return g_timedOutMs.load() == 200; }, kWait));
  EXPECT_EQ(200, Duration(file));
  EXPECT_FALSE(quvsdk::CRecordAndPlay::Instance().IsRecording());

  devices::SetMicrophones({});
  EXPECT_EQ(170202, StartVoiceRecording(file.c_str(), nullptr));
}

}  // namespace
