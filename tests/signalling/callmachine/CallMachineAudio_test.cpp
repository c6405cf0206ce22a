// Speakers and microphones of the call state machine: the lists, selection,
// the speaker ring test, the microphone loop test over 127.0.0.1, the wave
// file player and the call switches, on the real engine's virtual devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"

#include <string>
#include <vector>

#include "CallMachineTestSupport.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_temp_dir.h"

namespace {

using callmachinetest::ShareMachine;
using callmachinetest::WaitFor;
using vantor::QuvCallStateMachine;

// The share of `hz` in the signal's power (one channel of interleaved
// samples), 0..1.
double ToneShare(const std::vector<int16_t>& x, int channels, int rate, double hz) {
  // Correlates the signal with a cosine and a sine at `hz`, which is one bin of a Fourier
  // transform. A pure tone of amplitude 1000 over whole periods gives 2 * (1000 / 2)^2 = 500000,
  // its mean power is also 500000, and the share is 1.
  double re = 0, im = 0, total = 0;
  size_t n = 0;
  // Steps over whole frames and so reads the first channel; `n` counts frames, which keeps the
  // phase tied to time whatever the channel count.
  for (size_t i = 0; i < x.size(); i += static_cast<size_t>(channels), ++n) {
    const double w = 2 * M_PI * hz * static_cast<double>(n) / rate;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
    total += static_cast<double>(x[i]) * x[i];
  }
  // Empty or silent input has no power to divide by and counts as no tone.
  if (n == 0 || total <= 0) return 0;
  const double count = static_cast<double>(n);
  return 2 * (re * re + im * im) / (count * count) / (total / count);
}

// Gives each test a fresh machine with two speakers and one microphone, none of them selected.
class CallMachineAudio : public ::testing::Test {
 protected:
  // The devices are in place before Init, so the machine never starts on lists left by another
  // test.
  void SetUp() override {
    SetSpeakers({{"Speakers", "spk-1"}, {"Headset", "spk-2"}});
    SetMicrophones({{"Mic", "mic-1"}});
    machine_.Init();
  }
  // The device functions take no machine, so their lists outlast the fixture and are emptied here,
  // after the machine has stopped using them.
  void TearDown() override {
    machine_.testMicroPhoneStop();
    machine_.stopPlayWaveFile();
    machine_.Stop();
    QuvMediaHost_SetPlayoutDevices(nullptr, 0);
    QuvMediaHost_SetRecordDevices(nullptr, 0);
  }
  void SetSpeakers(std::vector<QuvMediaHostAudioDevice> devices) {
    // Moved into the member first, so that the pointer passed on refers to storage that lives as
    // long as the fixture and not to the parameter.
    speakers_ = std::move(devices);
    QuvMediaHost_SetPlayoutDevices(speakers_.data(), static_cast<int>(speakers_.size()));
  }
  void SetMicrophones(std::vector<QuvMediaHostAudioDevice> devices) {
    microphones_ = std::move(devices);
    QuvMediaHost_SetRecordDevices(microphones_.data(), static_cast<int>(microphones_.size()));
  }

  qortest::TempDir dir_;
  std::vector<QuvMediaHostAudioDevice> speakers_, microphones_;
  // Declared last and so destroyed first, while the device lists and the directory still exist.
  ShareMachine machine_;
};

TEST_F(CallMachineAudio, ListsAreKeptUntilTheDevicesChange) {
  vantor::SpeakerInfo* first = nullptr;
  vantor::SpeakerInfo* again = nullptr;
  ASSERT_EQ(2, machine_.getSpeakerInfo(&first));
  ASSERT_EQ(2, machine_.getSpeakerInfo(&again));
  // The same pointer, not just equal contents: a caller may hold a list across calls as long as
  // the devices stay the same.
  EXPECT_EQ(first, again);
  vantor::MicroPhoneInfo* mic = nullptr;
  vantor::MicroPhoneInfo* mic_again = nullptr;
  ASSERT_EQ(1, machine_.getMicroPhoneInfo(&mic));
  ASSERT_EQ(1, machine_.getMicroPhoneInfo(&mic_again));
  EXPECT_EQ(mic, mic_again);

  // Selecting leaves the records' own indices alone.
  EXPECT_EQ(0, machine_.selectSpeaker(1, "spk-2"));
  EXPECT_EQ(1, machine_.selectedSpeaker());
  EXPECT_EQ(0, first[0].index);
  // Listing the microphones selects none; -1 stands until selectMicroPhone.
  EXPECT_EQ(-1, machine_.selectedMicroPhone());
  EXPECT_EQ(0, machine_.selectMicroPhone(0, "mic-1"));
  EXPECT_EQ(0, mic[0].index);
  EXPECT_EQ(0, machine_.selectedMicroPhone());

  struct Row {
    const char* what;
    std::vector<QuvMediaHostAudioDevice> devices;
  };
  // Each row differs from the list before it in one respect: the name, then the id, then the
  // count. Any of them has to produce a new list.
  const Row rows[] = {
      {"a renamed device", {{"Speakers 2", "spk-1"}, {"Headset", "spk-2"}}},
      {"another id", {{"Speakers 2", "spk-9"}, {"Headset", "spk-2"}}},
      {"fewer devices", {{"Speakers 2", "spk-9"}}},
  };
  vantor::SpeakerInfo* held = first;
  for (const auto& row : rows) {
    SetSpeakers(row.devices);
    vantor::SpeakerInfo* fresh = nullptr;
    ASSERT_EQ(static_cast<int>(row.devices.size()), machine_.getSpeakerInfo(&fresh)) << row.what;
    EXPECT_NE(held, fresh) << row.what;
    EXPECT_STREQ(row.devices[0].guid, fresh[0].guid) << row.what;
    // The next row is compared with this list, since a comparison with the first one would miss a
    // change that went unnoticed.
    held = fresh;
  }
}

TEST_F(CallMachineAudio, SpeakerRingTest) {
  // No speaker is selected yet, so both start and stop fail.
  EXPECT_EQ(-1, machine_.testSpeakerStart("ring.wav", 0, 0, 0, true));
  EXPECT_EQ(-1, machine_.testSpeakerStop(0));
  const std::string file = dir_ / "ring.wav";
  // One second of a 440 Hz tone, mono at 16 kHz. The test needs ffmpeg on the path, and the quotes
  // keep a directory with spaces in one piece.
  ASSERT_EQ(0, std::system(("ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:duration=1 -ar 16000 -ac 1 '" +
                            file + "'").c_str()));
  // The selected speaker writes what it plays.
  const std::string played = dir_ / "speaker.wav";
  devices::AudioDevice speaker;
  speaker.name = "Speakers";
  speaker.guid = "spk-1";
  speaker.file = played;
  devices::SetSpeakers({speaker});
  vantor::SpeakerInfo* list = nullptr;
  // Fetching the list again makes the machine notice the replaced devices before one is selected
  // by index.
  ASSERT_EQ(1, machine_.getSpeakerInfo(&list));
  ASSERT_EQ(0, machine_.selectSpeaker(0, "spk-1"));
  EXPECT_EQ(0, machine_.testSpeakerStop(1));  // not ringing
  EXPECT_EQ(0, machine_.testSpeakerStart(file.c_str(), 0, 1, 0, true));
  devices::WavData wav;
  // The file grows while the engine plays, so early reads may fail or come up short. Samples are
  // interleaved, so a second is rate times channels; a rate of 0 would make that limit 0 and has
  // to be excluded.
  ASSERT_TRUE(WaitFor([&] {
    return devices::ReadWav(played, &wav) && wav.sampleRate > 0 &&
           wav.samples.size() >= static_cast<size_t>(wav.sampleRate * wav.channels);
  }));
  // The last quarter second, away from any silence at the start. Dividing first keeps whole
  // frames: 44100 / 4 * 2 is 22050 samples, 11025 for each channel. A quarter second also holds
  // 110 whole periods of 440 Hz, which suits ToneShare.
  const std::vector<int16_t> tail(wav.samples.end() - wav.sampleRate / 4 * wav.channels, wav.samples.end());
  EXPECT_GT(ToneShare(tail, wav.channels, wav.sampleRate, 440), 0.8);
  EXPECT_EQ(0, machine_.testSpeakerStop(1));
}

TEST_F(CallMachineAudio, WaveFileAndSwitches) {
  const std::string file = dir_ / "tone.wav";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:duration=1 -ar 16000 -ac 1 '" +
                            file + "'").c_str()));
  ASSERT_EQ(0, machine_.startPlayWaveFile(file.c_str(), true));
  const int playing = machine_.waveChannel();
  ASSERT_GE(playing, 0);
  // A refused start must not disturb the file that is playing: its channel stays the same.
  EXPECT_EQ(171500, machine_.startPlayWaveFile("", false));
  EXPECT_EQ(playing, machine_.waveChannel());
  EXPECT_EQ(0, machine_.stopPlayWaveFile());
  EXPECT_EQ(-1, machine_.waveChannel());

  bool enabled = false;
  int mode = 0;
  machine_.setAudioConfigEnabled(1, true, 2);
  // Switching off ignores the mode passed with it, so the 2 stored before is still read back.
  machine_.setAudioConfigEnabled(1, false, 0);
  ASSERT_EQ(0, machine_.getAudioConfigEnabled(1, &enabled, &mode));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(2, mode);
  EXPECT_EQ(-1, machine_.setAudioConfigEnabled(3, true, 1));

  // Soft speak without a call only stores; a ringing call refuses the
  // capture switch.
  EXPECT_EQ(0, machine_.setSoftSpeak("", false));
  EXPECT_EQ(171500, machine_.setSoftSpeak("nobody", true));
  machine_.MakeCall("aud-1", 0, "bob", 0, "", "", false, 3);
  // The call reaches the alerting state some time after MakeCall returns, and the refusals below
  // depend on that state.
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("aud-1") == vantor::stOutSendInviteWaitCTAlerting; }));
  EXPECT_EQ(171500, machine_.setMicCapture("aud-1", true));
  EXPECT_EQ(171500, machine_.setMicCapture("", true));
  // Setting the state by hand spares the test a remote side that answers; the same call with the
  // same arguments is then accepted.
  machine_.FindSession("aud-1")->state = vantor::stVoipTalking;  // entered talking directly
  EXPECT_EQ(0, machine_.setMicCapture("aud-1", true));
  EXPECT_EQ(-171005, machine_.setAudioSpeakerGain("aud-1", 1.5f));
  EXPECT_EQ(171500, machine_.setAudioMicrophoneGain("nobody", 1.5f));
}

TEST_F(CallMachineAudio, MicrophoneRecordingAndDeviceModuleAnswerAsTheEngine) {
  EXPECT_FALSE(machine_.getRecordingStatus());
  EXPECT_EQ(0, machine_.startMicRecording());
  EXPECT_TRUE(machine_.getRecordingStatus());
  EXPECT_EQ(0, machine_.stopMicRecording());
  EXPECT_FALSE(machine_.getRecordingStatus());
  // Starts false so that the true below can only come from the call.
  bool permitted = false;
  EXPECT_EQ(0, machine_.checkRecordPermission(&permitted));
  EXPECT_TRUE(permitted);
  // This engine cannot reset its device module.
  EXPECT_EQ(-1, machine_.resetAudioDevice());
}

// Binds the fixed 127.0.0.1:10000 and 10001 (the test's own network keeps
// other tests off them).
TEST(CallMachineMicTest, LoopsTheMicrophoneOverLoopback) {
  devices::AudioDevice mic;
  mic.name = "Mic";
  mic.guid = "mic-1";
  mic.toneHz = 440;
  devices::SetMicrophones({mic});
  QuvMedia_uninit_audio();  // the engine reads the devices when it starts
  ShareMachine machine;
  machine.Init();
  machine.selectMicroPhone(0, "mic-1");
  ASSERT_EQ(0, machine.testMicroPhone());
  const int channel = machine.micTestChannel();
  ASSERT_GE(channel, 0);
  // A second start fails and leaves the running test on its channel.
  EXPECT_EQ(-1, machine.testMicroPhone());
  EXPECT_EQ(channel, machine.micTestChannel());
  // The tone reaches the channel's PCM callback with its energy.
  EXPECT_TRUE(WaitFor([] { return QuvCallStateMachine::micTestAverageEnergy() > 0; }));
  EXPECT_EQ(0, machine.testMicroPhoneStop());
  EXPECT_EQ(-1, machine.micTestChannel());
  // The energy is static, shared by all machines, so a stop has to reset it or the next loop test
  // would pass on the old value.
  EXPECT_EQ(0, QuvCallStateMachine::micTestAverageEnergy());
  EXPECT_EQ(-1, machine.testMicroPhoneStop());
  machine.Stop();
  QuvMediaHost_SetRecordDevices(nullptr, 0);
}

// Two speakers and two microphones, the first of each silent: a selection
// by id reaches the second device, for the ring test, a sound played after
// selectSpeakerDeviceID and the microphone loop test (its fixed ports are
// the test's own).
TEST(CallMachineDeviceIds, SelectionsByIdUseTheDeviceOfThatId) {
  qortest::TempDir dir;
  const std::string ring = dir / "ring.wav";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:duration=1 -ar 16000 -ac 1 '" +
                            ring + "'").c_str()));
  const std::string first = dir / "first.wav", second = dir / "second.wav";
  devices::AudioDevice speaker1, speaker2, silent, toned;
  speaker1.name = "Speakers";
  speaker1.guid = "spk-1";
  speaker1.file = first;
  speaker2.name = "Headset";
  speaker2.guid = "spk-2";
  speaker2.file = second;
  silent.name = "Silent";
  silent.guid = "mic-1";
  toned.name = "Toned";
  toned.guid = "mic-2";
  toned.toneHz = 440;
  devices::SetSpeakers({speaker1, speaker2});
  devices::SetMicrophones({silent, toned});
  QuvMedia_uninit_audio();  // the engine reads the devices when it starts
  ShareMachine machine;
  machine.Init();

  // The second speaker plays a second of the tone; the first plays nothing.
  auto second_plays_alone = [&](const char* what) {
    // An ASSERT in here leaves only the lambda, not the test, which then runs on; `what` tells
    // which of the two uses failed.
    devices::WavData wav;
    ASSERT_TRUE(WaitFor([&] {
      return devices::ReadWav(second, &wav) && wav.sampleRate > 0 &&
             wav.samples.size() >= static_cast<size_t>(wav.sampleRate * wav.channels);
    })) << what;
    const std::vector<int16_t> tail(wav.samples.end() - wav.sampleRate / 4 * wav.channels, wav.samples.end());
    EXPECT_GT(ToneShare(tail, wav.channels, wav.sampleRate, 440), 0.8) << what;
    devices::WavData other;
    // A first speaker that was never opened leaves no readable file, which counts as silence too.
    EXPECT_TRUE(!devices::ReadWav(first, &other) || other.samples.empty()) << what;
  };
  ASSERT_EQ(0, machine.selectSpeaker(1, "spk-2"));
  ASSERT_EQ(0, machine.testSpeakerStart(ring.c_str(), 0, 0, 0, true));
  second_plays_alone("ring test");
  EXPECT_EQ(0, machine.testSpeakerStop(0));

  // Without this the second check would be met at once by the samples of the ring test.
  std::remove(second.c_str());
  // Going back to the first speaker makes the next line the only reason for sound on the second.
  ASSERT_EQ(0, machine.selectSpeaker(0, "spk-1"));
  ASSERT_EQ(0, machine.selectSpeakerDeviceID("spk-2"));
  ASSERT_EQ(0, machine.startPlayWaveFile(ring.c_str(), true));
  second_plays_alone("selectSpeakerDeviceID");
  EXPECT_EQ(0, machine.stopPlayWaveFile());
  EXPECT_NE(0, machine.selectSpeakerDeviceID("spk-9"));

  // The loop test hears the second microphone's tone.
  ASSERT_EQ(0, machine.selectMicroPhone(1, "mic-2"));
  ASSERT_EQ(0, machine.testMicroPhone());
  // The limit is above 0, unlike in the test before, to tell the tone from a nearly silent signal.
  EXPECT_TRUE(WaitFor([] { return QuvCallStateMachine::micTestAverageEnergy() > 1000; }));
  EXPECT_EQ(0, machine.testMicroPhoneStop());
  machine.Stop();
  // These lists are shared by the whole process, so the next test must not find them filled.
  devices::SetSpeakers({});
  devices::SetMicrophones({});
}

}  // namespace
