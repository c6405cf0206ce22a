// Waveform-audio devices over the virtual microphone and speaker: buffers
// filled and played at a stepped or quickened pace, the messages of the
// device thread, resets, positions and refused calls.
#include "devices/WaveAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"

namespace {

// What a device told its callback, in order of arrival. The device thread appends while the test
// thread counts, so both take the lock. A test declares it before opening the device, since the
// device keeps a bare pointer to it.
struct Seen {
  std::mutex lock;
  std::vector<std::pair<UINT, WAVEHDR*>> messages;
  size_t Count(UINT message) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const auto& m : messages) n += m.first == message;
    return n;
  }
};

// The instance value is the Seen pointer given at open. For a data message param1 is the finished
// buffer's header.
void InProc(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  Seen* seen = reinterpret_cast<Seen*>(instance);
  std::lock_guard<std::mutex> guard(seen->lock);
  seen->messages.emplace_back(message, reinterpret_cast<WAVEHDR*>(param1));
}

// Playback messages go into the same record. The handle can be null because InProc ignores it, and
// the WOM_ and WIM_ numbers differ, so the counts do not mix.
void OutProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  InProc(nullptr, message, instance, param1, 0);
}

// Polls every millisecond and gives up after 60 seconds, so a message that never comes fails the
// test instead of hanging it. The condition runs with no lock held, which lets it call
// Seen::Count.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The derived fields must agree with the rest: 1 channel of 16 bits is 2 bytes a frame, and 8000
// frames make 16000 bytes a second.
constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};

class WaveAudioTest : public ::testing::Test {
 protected:
  // The wave state is global to the process, so it is cleared before and after each test. Stepped
  // mode is the default here: capture moves on only by the bytes a test grants.
  void SetUp() override {
    devices::ResetWaveTestState();
    devices::SetWaveStepped(true);
    devices::SetMicrophones({devices::AudioDevice{"Virtual microphone", "m1", "", 1000, 0.5}});
    devices::SetSpeakers({devices::AudioDevice{"spk", "s1", dir_ / "out.wav", 0, 0}});
  }
  void TearDown() override {
    devices::ResetWaveTestState();
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  qortest::TempDir dir_;
};

TEST_F(WaveAudioTest, CaptureFillsBuffersInOrderAndResetReturnsTheRest) {
  Seen seen;
  HWAVEIN in = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&in, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(&InProc),
                                         reinterpret_cast<DWORD_PTR>(&seen), CALLBACK_FUNCTION));
  WAVEINCAPSA caps{};
  ASSERT_EQ(MMSYSERR_NOERROR, waveInGetDevCaps(WAVE_MAPPER, &caps, sizeof caps));
  EXPECT_STREQ("Virtual microphone", caps.szPname);

  std::vector<char> a(320), b(320);
  WAVEHDR ha{a.data(), 320, 0, 0, 0, 0, nullptr, 0}, hb{b.data(), 320, 0, 0, 0, 0, nullptr, 0};
  // A buffer must be prepared before it is queued; the refusal leaves it free to be prepared and
  // added below.
  EXPECT_EQ(WAVERR_UNPREPARED, waveInAddBuffer(in, &ha, sizeof ha));
  for (WAVEHDR* h : {&ha, &hb}) {
    ASSERT_EQ(MMSYSERR_NOERROR, waveInPrepareHeader(in, h, sizeof *h));
    ASSERT_EQ(MMSYSERR_NOERROR, waveInAddBuffer(in, h, sizeof *h));
  }
  ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
  // 480 bytes fill the first buffer (320) and half of the second (160).
  devices::GrantWaveInBytes(480);
  // The half-filled second buffer sends no message, so the used-up grant is the only sign that its
  // 160 bytes have arrived too.
  ASSERT_TRUE(WaitFor([&] { return seen.Count(WIM_DATA) == 1 && devices::WaveInBytesLeft() == 0; }));
  MMTIME time{};
  time.wType = TIME_BYTES;
  ASSERT_EQ(MMSYSERR_NOERROR, waveInGetPosition(in, &time, sizeof time));
  // The position counts every byte captured, including those in the buffer not yet handed back.
  EXPECT_EQ(480u, time.u.cb);
  EXPECT_EQ(320u, ha.dwBytesRecorded);
  EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
  // Closing is refused while the second buffer is still queued, and the handle stays usable for
  // the reset.
  EXPECT_EQ(WAVERR_STILLPLAYING, waveInClose(in));

  // The tone is in the buffer: not all silence.
  bool sound = false;
  for (char c : a) sound |= c != 0;
  EXPECT_TRUE(sound);

  ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
  // The reset hands the second buffer back before it returns.
  EXPECT_EQ(2u, seen.Count(WIM_DATA));
  EXPECT_EQ(160u, hb.dwBytesRecorded);
  // A driver may answer in another unit than the one asked for, so callers must look at wType
  // before they read the union.
  devices::AnswerNextWaveInPositionIn(TIME_SAMPLES);
  ASSERT_EQ(MMSYSERR_NOERROR, waveInGetPosition(in, &time, sizeof time));
  EXPECT_EQ(static_cast<UINT>(TIME_SAMPLES), time.wType);
  // Headers can be unprepared only once the device has given them back, hence after the reset and
  // before the close.
  for (WAVEHDR* h : {&ha, &hb}) EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(in, h, sizeof *h));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInClose(in));
  EXPECT_EQ(1u, seen.Count(WIM_OPEN));
  EXPECT_EQ(1u, seen.Count(WIM_CLOSE));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInStart(in));
}

TEST_F(WaveAudioTest, PlaybackWritesTheSpeakerFileAtAQuickenedPace) {
  devices::SetWaveStepped(false);
  devices::SetWavePace(20);
  Seen seen;
  HWAVEOUT out = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&out, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(&OutProc),
                                          reinterpret_cast<DWORD_PTR>(&seen), CALLBACK_FUNCTION));
  std::vector<int16_t> samples(4000);
  // A ramp: no value occurs twice, so a lost, repeated or swapped sample shows in the file.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  // The length is in bytes: 4000 samples of 2 bytes, half a second at normal speed. Samples and
  // header must stay alive until WOM_DONE.
  WAVEHDR h{reinterpret_cast<char*>(samples.data()), 8000, 0, 0, 0, 0, nullptr, 0};
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(out, &h, sizeof h));
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(out, &h, sizeof h));
  ASSERT_TRUE(WaitFor([&] { return seen.Count(WOM_DONE) == 1; }));
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(out, &h, sizeof h));
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutClose(out));
  devices::WavData wav;
  // The file is read only after the close, when the device has finished with it.
  ASSERT_TRUE(devices::ReadWav(dir_ / "out.wav", &wav));
  EXPECT_EQ(samples, wav.samples);
}

TEST_F(WaveAudioTest, RefusedOpensAndInjectedFailures) {
  HWAVEIN in = nullptr;
  WAVEFORMATEX stereo = kFormat;
  stereo.nChannels = 2;
  EXPECT_EQ(WAVERR_BADFORMAT, waveInOpen(&in, WAVE_MAPPER, &stereo, 0, 0, CALLBACK_NULL));
  // One microphone is set up, so 0 is the only valid device number.
  EXPECT_EQ(MMSYSERR_BADDEVICEID, waveInOpen(&in, 3, &kFormat, 0, 0, CALLBACK_NULL));
  // An injected failure is used up by one call: the same open succeeds right after it, and so does
  // the position query below.
  devices::InjectWaveFailure(devices::WaveCall::kInOpen, MMSYSERR_NOMEM);
  EXPECT_EQ(MMSYSERR_NOMEM, waveInOpen(&in, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&in, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL));
  devices::InjectWaveFailure(devices::WaveCall::kInGetPosition, MMSYSERR_ERROR);
  MMTIME time{};
  EXPECT_EQ(MMSYSERR_ERROR, waveInGetPosition(in, &time, sizeof time));
  EXPECT_EQ(MMSYSERR_NOERROR, waveInGetPosition(in, &time, sizeof time));
  EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(in));

  devices::SetSpeakers({});
  HWAVEOUT out = nullptr;
  EXPECT_EQ(MMSYSERR_NODRIVER, waveOutOpen(&out, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, out);
}

}  // namespace
