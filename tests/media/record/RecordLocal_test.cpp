// The local media recorder with virtual devices: a file of the first
// camera and the microphone (its tone kept), the refusals, the recording
// without a camera, and the bounded video queue behind a blocked muxer.
#include "RecordLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "RecordSupport.h"
#include "../ToneSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;

using tonetest::ToneShare;

class RecordLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = 700;
    devices::AudioDevice spk;
    spk.name = "File";
    spk.guid = "spk-file";
    spk.file = dir_ / "speaker.wav";
    devices::SetMicrophones({mic});
    devices::SetSpeakers({spk});
    devices::Camera camera;
    camera.name = "Pattern";
    camera.uniqueId = "cam-pattern";
    camera.modes = {{320, 240, 15}, {640, 480, 15}};
    devices::SetCameras({camera});
  }
  void TearDown() override {
    mediatest::ResetEngine();
    devices::SetCameras({});
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  qortest::TempDir dir_;
};

TEST_F(RecordLocalTest, CameraAndMicrophoneMakeOneFile) {
  const std::string path = dir_ / "local.mp4";
  {
    vantor_rtc::RecordLocal recorder;
    ASSERT_EQ(0, recorder.Start(path.c_str(), 0));
    // A second start while recording is refused and changes nothing.
    EXPECT_EQ(-1, recorder.Start((dir_ / "other.mp4").c_str(), 0));
    // Frames for more than one key-frame interval, so that one comes after
    // the first audio.
    ASSERT_TRUE(videotest::WaitFor([&] { return recorder.VideoFramesOffered() >= 75; }));
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.mp4"));
  const recordtest::Probe probe = recordtest::ProbeFile(path);
  ASSERT_NE(nullptr, probe.Stream("video"));
  ASSERT_NE(nullptr, probe.Stream("audio"));
  EXPECT_EQ("h264", probe.Stream("video")->at("codec_name"));
  EXPECT_EQ("320", probe.Stream("video")->at("width"));
  EXPECT_EQ("240", probe.Stream("video")->at("height"));
  EXPECT_EQ("aac", probe.Stream("audio")->at("codec_name"));
  EXPECT_EQ("8000", probe.Stream("audio")->at("sample_rate"));
  EXPECT_EQ("1", probe.Stream("audio")->at("channels"));
  // The microphone's tone, not its bytes swapped: L16 payloads are in
  // network byte order.
  const std::string raw = videotest::Output("ffmpeg -v error -nostdin -i '" + path +
                                            "' -vn -ac 1 -ar 8000 -f s16le - 2>/dev/null");
  std::vector<int16_t> audio(raw.size() / 2);
  std::memcpy(audio.data(), raw.data(), audio.size() * 2);
  ASSERT_GT(audio.size(), 4000u);
  const std::vector<int16_t> middle(audio.begin() + 1000, audio.begin() + 4000);
  EXPECT_GT(ToneShare(middle, 8000, 700), 0.5);
}

TEST_F(RecordLocalTest, RefusalsAndARecordingWithoutACamera) {
  vantor_rtc::RecordLocal recorder;
  EXPECT_EQ(-1, recorder.Start(nullptr, 0));
  EXPECT_EQ(-1, recorder.Start(std::string(300, 'n').c_str(), 0));
  EXPECT_FALSE(recorder.IsRecording());
  // No channel was made: the next one is the first.
  int channel = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&channel, false));
  EXPECT_EQ(0, channel);
  QuvMedia_delete_channel(&channel, false);

  devices::SetCameras({});
  QuvMedia_uninit_video();
  vantor_rtc::RecordLocal audioOnly;
  const std::string path = dir_ / "nocamera.mp4";
  EXPECT_EQ(0, audioOnly.Start(path.c_str(), 0));
  audioOnly.Stop();
  EXPECT_FALSE(std::filesystem::exists(path));
  audioOnly.Stop();  // not recording: nothing
}

TEST_F(RecordLocalTest, ABlockedMuxerStopsTheVideoQueueAt101Frames) {
  vantor_rtc::RecordLocal recorder;
  recorder.LockMuxerForTest();
  ASSERT_EQ(0, recorder.Start((dir_ / "blocked.mp4").c_str(), 0));
  // One frame waits in the pass's hand; beyond 101 queued, frames drop.
  ASSERT_TRUE(videotest::WaitFor([&] { return recorder.VideoFramesOffered() >= 110; }, std::chrono::seconds(120)));
  EXPECT_EQ(101u, recorder.VideoQueueSize());
  recorder.UnlockMuxerForTest();
  recorder.Stop();
}

}  // namespace
