// The kit-wide audio output over virtual speakers at test pace.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "MorvaMediaKit.h"
#include "PlayerSupport.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "morva_audio_manager.h"
#include "qortest_temp_dir.h"

namespace morva_media_kit {
namespace {

using playertest::WaitFor;

// A track that plays a tone (0 Hz: gives nothing and leaves the buffer).
class ToneTrack : public MorvaAudioTracker {
 public:
  explicit ToneTrack(double hz, double level = 0.3) : hz_(hz), level_(level) {}
  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) override {
    ++pulls_;
    if (hz_ <= 0) return 0;
    const size_t frames = static_cast<size_t>(sampleRate / 100);
    std::vector<int16_t> mono(frames);
    playertest::Sine(mono.data(), frames, sampleRate, hz_, level_, &phase_);
    int16_t* out = reinterpret_cast<int16_t*>(buffer);
    for (size_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) out[i * channels + c] = mono[i];
    }
    return static_cast<int>(frames * channels * 2);
  }
  std::atomic<int> pulls_{0};

 private:
  double hz_, level_;
  uint64_t phase_ = 0;
};

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devices::SetAudioModulePace(8.0);
    MorvaAudioManager::ReleaseInstance();
  }
  void TearDown() override {
    MorvaAudioManager::ReleaseInstance();
    devices::SetAudioModulePace(1.0);
    devices::SetSpeakers({});
  }
  devices::AudioDevice Speaker(const std::string& guid, int rate, int channels) {
    devices::AudioDevice d;
    d.name = "Speaker " + guid;
    d.guid = guid;
    d.file = dir_ / (guid + ".wav");
    d.sampleRate = rate;
    d.channels = channels;
    return d;
  }
  static size_t Written(const std::string& file) {
    devices::WavData wav;
    return devices::ReadWav(file, &wav) ? wav.samples.size() : 0;
  }
  static devices::WavData Wav(const std::string& file) {
    devices::WavData wav;
    devices::ReadWav(file, &wav);
    return wav;
  }
  // Waits until the speaker has written at least `frames` frames.
  static devices::WavData WaitWav(const std::string& file, size_t frames) {
    devices::WavData wav;
    WaitFor([&] { return devices::ReadWav(file, &wav) && wav.channels > 0 && wav.samples.size() / wav.channels >= frames; });
    return wav;
  }
  qortest::TempDir dir_;
};

TEST_F(AudioOutputTest, DeviceRunsWhileAnyTrackIsRegistered) {
  devices::SetSpeakers({Speaker("spk-a", 48000, 1)});
  auto out = MorvaAudioManager::Instance();
  const int starts = AudioDeviceModule::PlayoutStarts();
  ToneTrack one(1000), two(500);
  out->RegAudioTrack(&one, true);
  ASSERT_TRUE(WaitFor([&] { return out->DeviceRunning(); }));
  EXPECT_EQ(out->HandledMessages(), (std::vector<uint32_t>{3001, 3000}));
  out->RegAudioTrack(&two, false);
  ASSERT_TRUE(WaitFor([&] { return two.pulls_ > 5; }));
  EXPECT_EQ(AudioDeviceModule::PlayoutStarts(), starts + 1);

  out->UnregAudioTrack(&one);
  const int pulls = two.pulls_;
  ASSERT_TRUE(WaitFor([&] { return two.pulls_ > pulls + 5; }));
  EXPECT_TRUE(out->DeviceRunning());
  out->UnregAudioTrack(&two);
  ASSERT_TRUE(WaitFor([&] { return !out->DeviceRunning(); }));
  EXPECT_EQ(out->HandledMessages(), (std::vector<uint32_t>{3001, 3000, 3001}));
}

TEST_F(AudioOutputTest, DeviceFormatGetsTenMillisecondsPerChannel) {
  auto out = MorvaAudioManager::Instance();
  ToneTrack track(1000);
  out->RegAudioTrack(&track, false);
  std::vector<int16_t> buffer(AudioFrame::kMaxDataSizeSamples);
  for (auto [rate, expected] : {std::pair{48000, 480u}, std::pair{44100, 441u}}) {
    size_t got = 0;
    int64_t elapsed = -1, ntp = -1;
    out->NeedMorePlayData(expected, 4, 2, rate, buffer.data(), got, &elapsed, &ntp);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(elapsed, 0);
    EXPECT_EQ(ntp, 0);
  }
  out->UnregAudioTrack(&track);
}

TEST_F(AudioOutputTest, ToneReachesBothChannelsAndTracksAreSummed) {
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    const std::string guid = "stereo-" + std::to_string(rate);
    devices::SetSpeakers({Speaker(guid, rate, 2)});
    auto out = MorvaAudioManager::Instance();
    ToneTrack tone(1000), other(1500), silent(0);
    out->RegAudioTrack(&tone, false);
    out->RegAudioTrack(&other, false);
    out->RegAudioTrack(&silent, false);
    const devices::WavData wav = WaitWav(dir_ / (guid + ".wav"), static_cast<size_t>(rate));
    MorvaAudioManager::ReleaseInstance();
    out->UnregAudioTrack(&tone);
    out->UnregAudioTrack(&other);
    out->UnregAudioTrack(&silent);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.sampleRate, rate);
    EXPECT_EQ(wav.samples.size() % (2 * (rate / 100)), 0u);  // whole 10 ms blocks
    std::vector<int16_t> tail(wav.samples.end() - rate, wav.samples.end());  // the last half second
    for (int c = 0; c < 2; ++c) {
      const double p1000 = playertest::TonePower(tail, 2, c, rate, 1000);
      const double p1500 = playertest::TonePower(tail, 2, c, rate, 1500);
      const double p700 = playertest::TonePower(tail, 2, c, rate, 700);
      EXPECT_GT(p1000, 1000 * p700) << c;
      EXPECT_GT(p1500, 1000 * p700) << c;
      EXPECT_NEAR(p1000 / p1500, 1.0, 0.3) << c;
    }
  }
}

TEST_F(AudioOutputTest, PlayoutDeviceChoice) {
  devices::SetSpeakers({Speaker("spk-0", 48000, 1), Speaker("spk-1", 48000, 1)});
  playertest::LogCapture capture;
  auto out = MorvaAudioManager::Instance();
  EXPECT_EQ(out->SetPlayoutDevice(nullptr), -1);
  // Kept while no device runs, used by the next start.
  EXPECT_EQ(out->SetPlayoutDevice("spk-1"), 0);
  EXPECT_EQ(out->SetPlayoutDevice("spk-1"), 1);
  EXPECT_NE(capture.Find("palyout device alreay set, device id:spk-1"), "");
  ASSERT_TRUE(WaitFor([&] { return !capture.Find("SetPlayoutDevice audio_device_ptr_ is null").empty(); }));
  ToneTrack track(1000);
  out->RegAudioTrack(&track, false);
  WaitWav(dir_ / "spk-1.wav", 4800);
  EXPECT_EQ(Written(dir_ / "spk-0.wav"), 0u);
  // An unknown id plays on index 0.
  EXPECT_EQ(out->SetPlayoutDevice("no-such-speaker"), 0);
  WaitWav(dir_ / "spk-0.wav", 4800);
  out->UnregAudioTrack(&track);
}

TEST_F(AudioOutputTest, VolumeBeforeAnyTrackAppliesAtStart) {
  devices::SetSpeakers({Speaker("quiet", 48000, 1)});
  auto out = MorvaAudioManager::Instance();
  out->SetSpeakerVolume(51);  // a fifth of the module's 255
  ToneTrack track(1000, 0.5);
  out->RegAudioTrack(&track, false);
  const devices::WavData wav = WaitWav(dir_ / "quiet.wav", 48000);
  out->UnregAudioTrack(&track);
  std::vector<int16_t> tail(wav.samples.end() - 24000, wav.samples.end());
  EXPECT_NEAR(playertest::Rms(tail, 1, 0), 32767 * 0.5 / std::sqrt(2.0) / 5, 300);
}

TEST_F(AudioOutputTest, ReleaseStopsTheDeviceAndTheNextInstanceIsNew) {
  devices::SetSpeakers({Speaker("rel", 48000, 1)});
  auto old = MorvaAudioManager::Instance();
  ToneTrack track(1000);
  old->RegAudioTrack(&track, false);
  ASSERT_TRUE(WaitFor([&] { return old->DeviceRunning(); }));
  MorvaAudioManager::ReleaseInstance();
  ASSERT_TRUE(WaitFor([&] { return !old->DeviceRunning(); }));
  auto fresh = MorvaAudioManager::Instance();
  EXPECT_NE(fresh.get(), old.get());
  // The holder of the old output keeps using it.
  EXPECT_EQ(old->SetPlayoutDevice("rel"), 0);
  old->UnregAudioTrack(&track);
  ToneTrack again(1000);
  old->RegAudioTrack(&again, false);
  ASSERT_TRUE(WaitFor([&] { return old->DeviceRunning() && again.pulls_ > 3; }));
  old->UnregAudioTrack(&again);
}

}  // namespace
}  // namespace morva_media_kit
