// The kit's audio output with a test track, called as the module calls
// its transport (the module itself is not started, so the test alone
// paces it): silence, speed changes, format conversion and reset.
#include "rtmp_audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "PullSupport.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"

using vantor_live_kit::VantorRtmpAudioDevice;

namespace {

struct Track : vantor_live_kit::AVAudioTrackCallback {
  int rate = 44100, channels = 2, bytes = 1764;
  float speed = 1.0f;
  bool empty = false;
  bool constant = false;  // stereo 1000 and -2000
  int pulls = 0;
  int PullAudioData(char* buffer, int* r, int* c, float* s) override {
    ++pulls;
    if (empty) return 0;
    *r = rate;
    *c = channels;
    *s = speed;
    auto* out = reinterpret_cast<int16_t*>(buffer);
    for (int i = 0; i < bytes / 2; ++i)
      out[i] = static_cast<int16_t>(constant ? (i % 2 == 0 ? 1000 : -2000) : 1000 + (pulls * 7 + i) % 500);
    return bytes;
  }
};

std::vector<int16_t> Play(VantorRtmpAudioDevice& d, uint8_t channels, uint32_t rate) {
  std::vector<int16_t> out(rate / 100 * channels, 1);
  uint32_t n = 0;
  d.NeedMorePlayData(rate / 100, channels, rate, out.data(), n);
  EXPECT_EQ(rate / 100, n);
  return out;
}

bool Silent(const std::vector<int16_t>& v) {
  for (int16_t s : v) {
    if (s != 0) return false;
  }
  return true;
}

TEST(RtmpAudioDeviceTest, NothingFromTheTrackPlaysSilence) {
  VantorRtmpAudioDevice device;
  EXPECT_TRUE(Silent(Play(device, 1, 48000)));  // no track yet
  Track track;
  track.empty = true;
  device.ConnectTrack(&track);
  EXPECT_TRUE(Silent(Play(device, 1, 48000)));
  EXPECT_GT(track.pulls, 0);
  device.StopPlayback();
}

TEST(RtmpAudioDeviceTest, SpeedChangesAreLimitedAndLoggedOnce) {
  pulltest::LogCapture log;
  VantorRtmpAudioDevice device;
  Track track;
  device.ConnectTrack(&track);
  struct Step {
    float asked, played;
    size_t lines;
  } steps[] = {{1.2f, 1.2f, 1}, {1.2f, 1.2f, 1}, {1.0f, 1.0f, 2}, {2.0f, 1.5f, 3}, {0.8f, 1.0f, 4}};
  for (const Step& s : steps) {
    track.speed = s.asked;
    for (int i = 0; i < 5; ++i) Play(device, 1, 48000);
    EXPECT_FLOAT_EQ(s.played, device.currentSpeed()) << s.asked;
    EXPECT_EQ(s.lines, log.Count("audio play speed change to:")) << s.asked;
  }
  EXPECT_EQ(1u, log.Count("audio play speed change to:1.2\n"));
  EXPECT_EQ(1u, log.Count("audio play speed change to:1.5\n"));
  device.StopPlayback();
  EXPECT_EQ(0, device.pendingBytes());
  EXPECT_FLOAT_EQ(1.0f, device.currentSpeed());
}

// A 440 Hz tone played at 1.0, then 1.2, then 1.0 again. Once the sound
// has begun no 10-ms block falls below -40 dBFS, and the wave keeps to the
// tone across both changes: each sample follows from the two before it as a
// sine's do, which a skipped piece of held audio or a silent block breaks.
TEST(RtmpAudioDeviceTest, SpeedChangesKeepWhatTheStretcherHolds) {
  struct Tone : vantor_live_kit::AVAudioTrackCallback {
    float speed = 1.0f;
    long n = 0;
    int PullAudioData(char* buffer, int* r, int* c, float* s) override {
      *r = 48000;
      *c = 1;
      *s = speed;
      auto* out = reinterpret_cast<int16_t*>(buffer);
      for (int i = 0; i < 480; ++i, ++n) out[i] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 440 * n / 48000.0));
      return 960;
    }
  } tone;
  VantorRtmpAudioDevice device;
  device.ConnectTrack(&tone);
  std::vector<int> wave;  // from the first block with sound on
  for (float speed : {1.0f, 1.2f, 1.0f}) {
    tone.speed = speed;
    for (int block = 0; block < 100; ++block) {
      const std::vector<int16_t> out = Play(device, 1, 48000);
      double power = 0;
      for (int16_t v : out) power += static_cast<double>(v) * v;
      const double dbfs = 10 * std::log10(power / out.size() / (32768.0 * 32768.0) + 1e-20);
      if (wave.empty() && dbfs < -40) continue;
      EXPECT_GT(dbfs, -40) << "speed " << speed << ", block " << block;
      wave.insert(wave.end(), out.begin(), out.end());
    }
  }
  ASSERT_GT(wave.size(), 250u * 480);
  // The first block fades in from the stretcher's start.
  const double c = 2 * std::cos(2 * M_PI * 440 / 48000.0);
  double worst = 0;
  size_t at = 0;
  for (size_t i = 480; i < wave.size(); ++i) {
    const double error = std::abs(wave[i] - (c * wave[i - 1] - wave[i - 2]));
    if (error > worst) {
      worst = error;
      at = i;
    }
  }
  EXPECT_LT(worst, 50) << "at sample " << at << " of " << wave.size();
  device.StopPlayback();
}

// 48 kHz stereo on a 48 kHz stereo device: past the stretcher (whose float
// samples may round by one) the stream is copied, channels in place.
TEST(RtmpAudioDeviceTest, SameFormatPassesTheStreamThrough) {
  VantorRtmpAudioDevice device;
  Track track;
  track.rate = 48000;
  track.channels = 2;
  track.bytes = 1920 * 2;  // larger than the device takes: silence
  device.ConnectTrack(&track);
  EXPECT_TRUE(Silent(Play(device, 2, 48000)));
  track.bytes = 1920;
  track.constant = true;
  // The stretcher's start: its first pieces fade in.
  for (int i = 0; i < 20; ++i) Play(device, 2, 48000);
  for (int block = 0; block < 20; ++block) {
    const auto out = Play(device, 2, 48000);
    ASSERT_EQ(960u, out.size());
    for (int i = 0; i < 960; i += 2) {
      ASSERT_NEAR(1000, out[i], 2) << block << " " << i;
      ASSERT_NEAR(-2000, out[i + 1], 2) << block << " " << i;
    }
    EXPECT_LT(device.pendingBytes(), 1920);
  }
  // 44.1 kHz stereo to 48 kHz mono: a full block, not silent.
  device.StopPlayback();
  Track other;
  device.ConnectTrack(&other);
  Play(device, 1, 48000);
  EXPECT_FALSE(Silent(Play(device, 1, 48000)));
  device.StopPlayback();
}

}  // namespace

namespace {

// The module itself, started by the device: its speaker plays the track in
// stereo (asked for at construction), on the module's own thread, at the
// pace the test sets.
TEST(RtmpAudioDeviceTest, TheModulePlaysTheTrackInStereoAtTheTestsPace) {
  qortest::TempDir dir;
  devices::AudioDevice speaker;
  speaker.name = "stereo speaker";
  speaker.guid = "stereo-speaker";
  speaker.file = dir / "speaker.wav";
  devices::SetSpeakers({speaker});
  devices::SetAudioModulePace(8.0);
  struct StereoTrack : vantor_live_kit::AVAudioTrackCallback {
    std::atomic<int> pulls{0};
    int PullAudioData(char* buffer, int* r, int* c, float* s) override {
      ++pulls;
      *r = 48000;
      *c = 2;
      *s = 1.0f;
      auto* out = reinterpret_cast<int16_t*>(buffer);
      for (int i = 0; i < 480; ++i) {
        out[2 * i] = 1000;
        out[2 * i + 1] = -2000;
      }
      return 1920;
    }
  } track;
  {
    VantorRtmpAudioDevice device;
    device.StartPlayback(&track);
    for (int i = 0; i < 60000 && track.pulls.load() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(track.pulls.load(), 200);
    device.StopPlayback();
  }
  devices::SetAudioModulePace(1.0);
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(speaker.file, &wav));
  EXPECT_EQ(2, wav.channels);
  EXPECT_EQ(48000, wav.sampleRate);
  ASSERT_GE(wav.samples.size(), 2u * 48000);  // a second of playout or more
  // Full volume: each channel as the track gave it (the stretcher's float
  // samples may round by one).
  const size_t mid = wav.samples.size() / 2 & ~size_t{1};
  EXPECT_NEAR(1000, wav.samples[mid], 2);
  EXPECT_NEAR(-2000, wav.samples[mid + 1], 2);
  devices::SetSpeakers({});
}

TEST(RtmpAudioDeviceTest, ModuleReferencesAndStereoWhilePlaying) {
  devices::AudioDevice speaker;
  speaker.name = "s";
  speaker.guid = "s";
  devices::SetSpeakers({speaker});
  vantor_rtc::AudioDeviceModule* adm = vantor_rtc::AudioDeviceModule::Create(99);
  EXPECT_EQ(1, adm->AddRef());
  EXPECT_EQ(2, adm->AddRef());
  EXPECT_EQ(0, adm->Init());
  EXPECT_EQ(0, adm->InitSpeaker());  // the first speaker until one is chosen
  EXPECT_TRUE(adm->SpeakerIsInitialized());
  EXPECT_EQ(0, adm->SetStereoPlayout(true));
  bool stereo = false;
  EXPECT_EQ(0, adm->StereoPlayout(&stereo));
  EXPECT_TRUE(stereo);
  EXPECT_EQ(0, adm->InitPlayout());
  EXPECT_EQ(0, adm->StartPlayout());
  EXPECT_EQ(-1, adm->SetStereoPlayout(false));  // fixed while playing
  EXPECT_EQ(0, adm->StopPlayout());
  EXPECT_EQ(0, adm->SetStereoPlayout(false));
  EXPECT_EQ(-1, adm->SetPlayoutDevice(static_cast<uint16_t>(1)));
  EXPECT_EQ(1, adm->Release());
  EXPECT_EQ(0, adm->Release());  // deleted here
  devices::SetSpeakers({});
}

}  // namespace
