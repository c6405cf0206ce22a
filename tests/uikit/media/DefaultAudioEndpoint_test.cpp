// The speaker the page selects becomes the default playback device: what
// is played through the wave mapper lands in that speaker's file.

#include "native/devices/DefaultAudioEndpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "devices/WaveAudio.h"
#include "qortest_temp_dir.h"

namespace {

// Mono 16-bit PCM at 8000 Hz: 2 bytes a frame, so 16000 bytes a second. The fields depend on each
// other and must change together.
constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};

// Wave callback: the instance value carries the address of the caller's counter. Open and close
// messages arrive here too and must not count as a finished buffer.
void Done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  if (message == WOM_DONE) reinterpret_cast<std::atomic<int>*>(instance)->fetch_add(1);
}

class DefaultAudioEndpointTest : public ::testing::Test {
 protected:
  // Each speaker writes to a file of its own, so the file that holds the samples tells which
  // speaker played.
  void SetUp() override {
    devices::SetSpeakers({devices::AudioDevice{"one", "{0.0.0.00000000}.{s1}", dir_ / "s1.wav"},
                          devices::AudioDevice{"two", "{0.0.0.00000000}.{s2}", dir_ / "s2.wav"},
                          devices::AudioDevice{"three", "{0.0.0.00000000}.{s3}", dir_ / "s3.wav"}});
    devices::SetWaveStepped(false);
    devices::SetWavePace(20);
  }
  void TearDown() override {
    // The default is the process's: back on the first speaker, as unset.
    devices::SetDefaultSpeaker("{0.0.0.00000000}.{s1}");
    // The list is emptied only after s1, still on it, has become the default.
    devices::SetSpeakers({});
    devices::SetWavePace(1);
  }
  // A short ramp played through the mapper.
  std::vector<int16_t> PlayThroughTheMapper() {
    // The callback writes to this local through its address, so the device has to be closed before
    // the function returns.
    std::atomic<int> done{0};
    HWAVEOUT out = nullptr;
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(&out, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(&Done),
                                            reinterpret_cast<DWORD_PTR>(&done), CALLBACK_FUNCTION));
    std::vector<int16_t> samples(800);
    // The highest value is 799 * 7 = 5593, well inside 16 bits. The 800 samples make the 1600
    // bytes given in the header, 100 ms of sound.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7);
    WAVEHDR h{reinterpret_cast<char*>(samples.data()), 1600, 0, 0, 0, 0, nullptr, 0};
    waveOutPrepareHeader(out, &h, sizeof h);
    waveOutWrite(out, &h, sizeof h);
    while (done.load() == 0) std::this_thread::yield();
    // The header may be unprepared only once the device is done with the buffer, hence the wait
    // for the counter first.
    waveOutUnprepareHeader(out, &h, sizeof h);
    waveOutClose(out);
    return samples;
  }
  qortest::TempDir dir_;
};

TEST_F(DefaultAudioEndpointTest, TheChosenSpeakerPlaysWhatTheMapperGets) {
  EXPECT_EQ(client::GetDefaultAudioEndpoint(), "{0.0.0.00000000}.{s1}");
  EXPECT_EQ(client::SetDefaultAudioEndpoint(L"{0.0.0.00000000}.{s2}"), 0);
  EXPECT_EQ(client::GetDefaultAudioEndpoint(), "{0.0.0.00000000}.{s2}");
  const std::vector<int16_t> played = PlayThroughTheMapper();
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(dir_ / "s2.wav", &wav));
  EXPECT_EQ(wav.samples, played);
  // No readable file for the first speaker: nothing was sent there as well.
  EXPECT_FALSE(devices::ReadWav(dir_ / "s1.wav", &wav));

  // The default again: fine, nothing changes. Unknown: refused, it stays.
  EXPECT_EQ(client::SetDefaultAudioEndpoint(L"{0.0.0.00000000}.{s2}"), 0);
  EXPECT_LT(client::SetDefaultAudioEndpoint(L"{0.0.0.00000000}.{nope}"), 0);
  EXPECT_LT(client::SetDefaultAudioEndpoint(nullptr), 0);
  EXPECT_EQ(client::GetDefaultAudioEndpoint(), "{0.0.0.00000000}.{s2}");
}

}  // namespace
