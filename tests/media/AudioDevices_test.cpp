// Audio devices, volumes, processing switches, gains and the voice changer
// through the function interface, over the virtual devices: what one voice
// channel captures another plays into a speaker that writes a WAV file,
// which the tests read back by content (level, tone frequency).
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "ToneSupport.h"
#include "UdpPeer.h"
#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"
#include "webrtc/audio_device.h"

namespace {

using namespace std::chrono_literals;
using mediatest::HookLines;

constexpr int kRate = 48000;

using tonetest::ToneShare;
using tonetest::WaitFor;

double Rms(const std::vector<int16_t>& x) {
  double total = 0;
  for (int16_t s : x) total += static_cast<double>(s) * s;
  return x.empty() ? 0 : std::sqrt(total / static_cast<double>(x.size()));
}

// The tone's amplitude: the median of the peaks of the 10 ms pieces that
// are not silent, so that a gap a loaded machine leaves in the playout
// does not count.
double Amplitude(const std::vector<int16_t>& x) {
  std::vector<int> peaks;
  for (size_t at = 0; at + kRate / 100 <= x.size(); at += kRate / 100) {
    int peak = 0;
    for (size_t i = at; i < at + kRate / 100; ++i) peak = std::max(peak, std::abs(static_cast<int>(x[i])));
    if (peak > 100) peaks.push_back(peak);
  }
  if (peaks.empty()) return 0;
  std::sort(peaks.begin(), peaks.end());
  return peaks[peaks.size() / 2];
}

size_t WavSamples(const std::string& path) {
  devices::WavData wav;
  return devices::ReadWav(path, &wav) ? wav.samples.size() : 0;
}

std::vector<int16_t> WavTail(const std::string& path, size_t count) {
  devices::WavData wav;
  if (!devices::ReadWav(path, &wav) || wav.samples.size() < count) return {};
  return std::vector<int16_t>(wav.samples.end() - static_cast<long>(count), wav.samples.end());
}

QuvMediaAudioCodec Codec(const char* name, int freq) {
  const int count = QuvMedia_num_of_supported_codecs_audio();
  std::vector<QuvMediaAudioCodec> all(static_cast<size_t>(count));
  QuvMedia_get_supported_codecs_audio(all.data());
  for (const auto& c : all) {
    if (std::strcmp(c.plname, name) == 0 && c.plfreq == freq) return c;
  }
  ADD_FAILURE() << "no codec " << name << "/" << freq;
  return {};
}

class AudioDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    vantor_rtc::SetGlobalAudioInDevice(false);
    // Microphone 1 hears a WAV file of a 700 Hz tone; microphone 0 a 300 Hz
    // tone. Speaker 2 writes what it plays.
    wav_ = dir_ / "mic1.wav";
    std::vector<int16_t> samples(kRate);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 700 * i / kRate));
    devices::WavWriter writer;
    ASSERT_TRUE(writer.Open(wav_, kRate, 1));
    writer.Write(samples.data(), samples.size());
    writer.Close();
    speaker_ = dir_ / "speaker.wav";
    mics_.assign(2, devices::AudioDevice());
    mics_[0].name = std::string(130, 'M');  // longer than the 128-byte field
    mics_[0].guid = "mic-tone";
    mics_[0].toneHz = 300;
    mics_[0].toneLevel = 0.25;
    mics_[1].name = "File microphone";
    mics_[1].guid = "mic-file";
    mics_[1].file = wav_;
    speakers_.assign(3, devices::AudioDevice());
    speakers_[0].name = "Speaker A";
    speakers_[0].guid = "spk-a";
    speakers_[1].name = "Speaker B";
    speakers_[1].guid = "spk-b";
    speakers_[2].name = "Recorder";
    speakers_[2].guid = "spk-file";
    speakers_[2].file = speaker_;
    devices::SetMicrophones(mics_);
    devices::SetSpeakers(speakers_);
    ASSERT_EQ(0, QuvMedia_set_trace(nullptr, &HookLines::Hook, 0, 0));
  }
  void TearDown() override {
    mediatest::ResetEngine();
    vantor_rtc::SetGlobalAudioInDevice(false);
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }

  int Channel() {
    int ch = -1;
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&ch, false));
    return ch;
  }
  // A sender on `codec` towards a receiver that plays into speaker 2.
  void Call(const QuvMediaAudioCodec& codec, int* sender, int* receiver) {
    ASSERT_EQ(0, QuvMedia_select_playout_device(0, "spk-file"));
    const uint16_t rtp = udptest::FreePort(), rtcp = udptest::FreePort();
    *receiver = Channel();
    ASSERT_EQ(0, QuvMedia_set_local_receiver(*receiver, rtp, rtcp, false));
    ASSERT_EQ(0, QuvMedia_audio_start_receive(*receiver));
    ASSERT_EQ(0, QuvMedia_audio_start_playout(*receiver));
    *sender = Channel();
    ASSERT_EQ(0, QuvMedia_set_send_codec_audio(*sender, &codec));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(*sender, rtp, "127.0.0.1", 0, rtcp, "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_start_send(*sender));
  }
  // Half a second of what the speaker plays from now on.
  std::vector<int16_t> Listen(size_t samples = kRate / 2) {
    const size_t from = WavSamples(speaker_);
    EXPECT_TRUE(WaitFor([&] { return WavSamples(speaker_) >= from + samples; }));
    return WavTail(speaker_, samples);
  }
  // Half a second of what the speaker plays once a change has reached it:
  // `arrived` tells it in 50 ms of audio. The audio queued for playout
  // before the change has played by then.
  std::vector<int16_t> ListenAfterChange(const std::function<bool(const std::vector<int16_t>&)>& arrived) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!arrived(Listen(kRate / 20))) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the change never reached the speaker";
        break;
      }
    }
    return Listen();
  }

  qortest::TempDir dir_;
  std::string wav_, speaker_;
  std::vector<devices::AudioDevice> mics_, speakers_;
};

// Two microphones and three speakers in order; a 130-byte name fills its
// 128-byte field without a NUL; an index equal to the count is refused;
// -1 passes and selects the default; microphone 1 makes the far end hear
// its WAV file.
TEST_F(AudioDevices, ListsSelectsAndTheFarEndHearsTheSelectedMicrophone) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  int count = 0;
  EXPECT_EQ(0, QuvMedia_get_record_device_num(&count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(0, QuvMedia_get_playout_device_num(&count));
  EXPECT_EQ(3, count);
  char name[129], guid[128];
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(0, QuvMedia_get_specified_record_device_info(0, name, guid));
  EXPECT_EQ(std::string(128, 'M'), std::string(name, 128));
  EXPECT_EQ('x', name[128]);
  EXPECT_STREQ("mic-tone", guid);
  EXPECT_EQ(0, QuvMedia_get_specified_record_device_info(1, name, guid));
  EXPECT_STREQ("File microphone", name);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, QuvMedia_get_specified_playout_device_info(i, name, guid));
    EXPECT_EQ(speakers_[static_cast<size_t>(i)].name, name);
    EXPECT_EQ(speakers_[static_cast<size_t>(i)].guid, guid);
  }

  HookLines::Take();
  struct Row {
    const char* what;
    std::function<int()> call;
  };
  const Row refused[] = {
      {"record info", [&] { return QuvMedia_get_specified_record_device_info(2, name, guid); }},
      {"playout info", [&] { return QuvMedia_get_specified_playout_device_info(3, name, guid); }},
      {"select record", [] { return QuvMedia_select_record_device(2, "x"); }},
      {"select playout", [] { return QuvMedia_select_playout_device(3, "x"); }},
  };
  for (const Row& row : refused) {
    EXPECT_EQ(-100, row.call()) << row.what;
    EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "index range exception")) << row.what;
  }
  EXPECT_EQ(0, QuvMedia_select_record_device(-1, nullptr));
  EXPECT_EQ(0, QuvMedia_select_playout_device(-1, nullptr));

  int sender = -1, receiver = -1;
  Call(Codec("L16", 16000), &sender, &receiver);
  std::vector<int16_t> heard = ListenAfterChange([](const std::vector<int16_t>& x) { return Rms(x) > 1000; });
  EXPECT_GT(ToneShare(heard, kRate, 300), 0.5);
  // Selecting while the microphone runs switches it over; the id picks the
  // device whatever the index (the call layer gives index 0 with an id),
  // and an id no device has is refused.
  EXPECT_EQ(-1, QuvMedia_select_record_device(0, "mic-none"));
  EXPECT_EQ(-1, QuvMedia_select_playout_device(0, "spk-none"));
  ASSERT_EQ(0, QuvMedia_select_record_device(0, "mic-file"));
  heard = ListenAfterChange([](const std::vector<int16_t>& x) { return ToneShare(x, kRate, 700) > 0.5; });
  EXPECT_GT(ToneShare(heard, kRate, 700), 0.5);
  EXPECT_LT(ToneShare(heard, kRate, 300), 0.05);
}

// The processing switches reach the kit (noise suppression always at its
// strongest); the speaker's mute is unsupported and leaves the caller's
// flag; a microphone that refuses to stop still lets stop answer 0; the
// audio-input flag is not changed while recording; the far-end push needs
// the queue echo control keeps.
TEST_F(AudioDevices, ProcessingSwitchesAndWhatThePlatformRefuses) {
  HookLines::Take();
  EXPECT_EQ(-99, QuvMedia_audio_set_microphone_gain(0, 2.0f));
  EXPECT_FALSE(QuvMedia_get_recording_status());
  EXPECT_EQ(-998, QuvMedia_set_NsStatus(true, 2));

  mics_[0].refuseStop = true;
  devices::SetMicrophones(mics_);
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(0, QuvMedia_set_NsStatus(true, 2));
  {
    quvmedia::Part<vantor_rtc::VoEAudioProcessing> apm(quvmedia::Voe());
    bool on = false;
    vantor_rtc::NsModes mode = vantor_rtc::kNsUnchanged;
    EXPECT_EQ(0, apm->GetNsStatus(on, mode));
    EXPECT_TRUE(on);
    EXPECT_EQ(6, static_cast<int>(mode));
    EXPECT_EQ(0, QuvMedia_set_AgcStatus(true, 3));
    vantor_rtc::AgcModes agc = vantor_rtc::kAgcUnchanged;
    EXPECT_EQ(0, apm->GetAgcStatus(on, agc));
    EXPECT_TRUE(on);
    EXPECT_EQ(3, static_cast<int>(agc));
    EXPECT_EQ(0, QuvMedia_set_SetAecmMode(4, false));
    vantor_rtc::AecmModes aecm = vantor_rtc::kAecmEarpiece;
    bool cng = true;
    EXPECT_EQ(0, apm->GetAECMMode(aecm, cng));
    EXPECT_EQ(4, static_cast<int>(aecm));
    EXPECT_FALSE(cng);
  }

  HookLines::Take();
  bool muted = true;
  EXPECT_EQ(-1, QuvMedia_get_speaker_mute_status(&muted));
  EXPECT_TRUE(muted);
  muted = false;
  EXPECT_EQ(-1, QuvMedia_get_speaker_mute_status(&muted));
  EXPECT_FALSE(muted);
  HookLines::Take();
  EXPECT_EQ(-1, QuvMedia_set_speaker_mute_status(true));
  std::vector<std::string> lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "begins..."));
  EXPECT_EQ(1u, HookLines::Count(lines, "api not support"));
  EXPECT_EQ(0u, HookLines::Count(lines, "ends..."));
  EXPECT_EQ(-1, QuvMedia_reset_audio_device());
  bool permitted = false;
  EXPECT_EQ(0, QuvMedia_Check_Record_Permission(&permitted));
  EXPECT_TRUE(permitted);

  // Microphone mute and volume reach the device and read back.
  EXPECT_EQ(0, QuvMedia_set_mute_status(true));
  EXPECT_EQ(0, QuvMedia_get_mute_status(&muted));
  EXPECT_TRUE(muted);
  EXPECT_EQ(0, QuvMedia_set_mute_status(false));
  unsigned volume = 0;
  EXPECT_EQ(0, QuvMedia_set_mic_volume(128));
  EXPECT_EQ(0, QuvMedia_get_mic_volume(&volume));
  EXPECT_EQ(128u, volume);
  EXPECT_EQ(-1, QuvMedia_set_speaker_volume(256));

  EXPECT_FALSE(QuvMedia_get_recording_status());
  EXPECT_EQ(0, QuvMedia_audio_start_record());
  EXPECT_TRUE(QuvMedia_get_recording_status());
  HookLines::Take();
  EXPECT_EQ(0, QuvMedia_set_global_audio_in_device(true));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "audio recording"));
  EXPECT_FALSE(vantor_rtc::GlobalAudioInDevice());
  EXPECT_EQ(0, QuvMedia_audio_stop_record());
  lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "StopSend() failed to stop recording"));
  EXPECT_EQ(1u, HookLines::Count(lines, "ends... with code: 0"));
  EXPECT_TRUE(QuvMedia_get_recording_status());  // the device went on

  std::vector<int16_t> farEnd(160, 1000);
  HookLines::Take();
  EXPECT_EQ(-1, QuvMedia_push_10ms_pcm_for_aec(farEnd.data(), 16000, 1, 0));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "push player data failed"));
  EXPECT_EQ(0, QuvMedia_set_EcStatus(true, 3));
  EXPECT_EQ(0, QuvMedia_push_10ms_pcm_for_aec(farEnd.data(), 16000, 1, 0));
  EXPECT_EQ(0, QuvMedia_set_EcStatus(false, 0));
  EXPECT_EQ(-1, QuvMedia_push_10ms_pcm_for_aec(farEnd.data(), 16000, 1, 0));
}

// While the audio-input flag is set the microphone opened once goes on
// where it was after a stop and a start; without it a start opens it anew.
TEST_F(AudioDevices, AudioInputFlagKeepsTheMicrophoneOpenAcrossRestarts) {
  class Tap : public vantor_rtc::AudioTransport {
   public:
    int32_t RecordedDataIsAvailable(const int16_t* s, uint32_t n, uint8_t, uint32_t) override {
      std::lock_guard<std::mutex> guard(lock);
      heard.insert(heard.end(), s, s + n);
      return 0;
    }
    int32_t NeedMorePlayData(uint32_t, uint8_t, uint32_t, int16_t*, uint32_t& out) override {
      out = 0;
      return 0;
    }
    size_t Size() {
      std::lock_guard<std::mutex> guard(lock);
      return heard.size();
    }
    std::mutex lock;
    std::vector<int16_t> heard;
  };
  // A ramp file: each sample tells its own position.
  const std::string ramp = dir_ / "ramp.wav";
  std::vector<int16_t> samples(kRate);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 30000);
  devices::WavWriter writer;
  ASSERT_TRUE(writer.Open(ramp, kRate, 1));
  writer.Write(samples.data(), samples.size());
  writer.Close();
  devices::AudioDevice mic;
  mic.name = "Ramp";
  mic.guid = "ramp";
  mic.file = ramp;
  devices::SetMicrophones({mic});

  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "flag set" : "flag clear");
    vantor_rtc::SetGlobalAudioInDevice(keep);
    std::unique_ptr<vantor_rtc::AudioDeviceModule> adm(vantor_rtc::AudioDeviceModule::Create(1));
    Tap tap;
    ASSERT_EQ(0, adm->Init());
    adm->RegisterAudioCallback(&tap);
    ASSERT_EQ(0, adm->InitRecording());
    ASSERT_EQ(0, adm->StartRecording());
    ASSERT_TRUE(WaitFor([&] { return tap.Size() >= 4800; }));
    ASSERT_EQ(0, adm->StopRecording());
    const size_t before = tap.Size();
    const int16_t last = tap.heard.back();
    ASSERT_EQ(0, adm->InitRecording());
    ASSERT_EQ(0, adm->StartRecording());
    ASSERT_TRUE(WaitFor([&] { return tap.Size() > before; }));
    adm->StopRecording();
    adm->RegisterAudioCallback(nullptr);
    adm->Terminate();
    EXPECT_EQ(keep ? last + 1 : 0, tap.heard[before]);
  }
}

// Microphone gain 2 doubles what the far end receives, playout gain 0.5
// halves what the speaker plays; a factor of 0 is taken with a warning.
TEST_F(AudioDevices, GainsScaleOutgoingAndIncomingAudio) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  int sender = -1, receiver = -1;
  Call(Codec("L16", 16000), &sender, &receiver);
  // Once the tone plays (not while the receiver still plays silence).
  const double plain = Amplitude(ListenAfterChange([](const std::vector<int16_t>& x) { return Rms(x) > 1000; }));
  ASSERT_GT(plain, 1000);
  ASSERT_EQ(0, QuvMedia_audio_set_microphone_gain(sender, 2.0f));
  const double doubled =
      Amplitude(ListenAfterChange([&](const std::vector<int16_t>& x) { return Amplitude(x) > 1.5 * plain; }));
  EXPECT_NEAR(2.0, doubled / plain, 0.1);
  ASSERT_EQ(0, QuvMedia_audio_set_playout_gain(receiver, 0.5f));
  const double halved =
      Amplitude(ListenAfterChange([&](const std::vector<int16_t>& x) { return Amplitude(x) < 0.75 * doubled; }));
  EXPECT_NEAR(0.5, halved / doubled, 0.05);
  HookLines::Take();
  EXPECT_EQ(0, QuvMedia_audio_set_playout_gain(receiver, 0.0f));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "setEnlargeAudioFlagIncoming factor is minus 0.000000"));
  EXPECT_LT(Rms(ListenAfterChange([](const std::vector<int16_t>& x) { return Rms(x) < 1.0; })), 1.0);
  // Saturation, not wrap-around: a gain of 8 clips the tone at full scale.
  ASSERT_EQ(0, QuvMedia_audio_set_playout_gain(receiver, 1.0f));
  ASSERT_EQ(0, QuvMedia_audio_set_microphone_gain(sender, 8.0f));
  auto peakOf = [](const std::vector<int16_t>& x) {
    int16_t peak = 0;
    for (int16_t v : x) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    return peak;
  };
  const std::vector<int16_t> clipped =
      ListenAfterChange([&](const std::vector<int16_t>& x) { return peakOf(x) >= 32000; });
  EXPECT_GE(peakOf(clipped), 32000);
  EXPECT_GT(ToneShare(clipped, kRate, 300), 0.5);
}

// With the pitch raised by an octave a 500 Hz tone arrives at 1000 Hz; an
// unknown channel is refused.
TEST_F(AudioDevices, VoiceChangerShiftsThePitchByAnOctave) {
  mics_[0].toneHz = 500;
  devices::SetMicrophones(mics_);
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(-1, QuvMedia_audio_enable_magic_sound(99, true));
  EXPECT_EQ(-1, QuvMedia_audio_set_magic_sound(99, 12, 0, 0));
  EXPECT_EQ(-1, QuvMedia_select_magic_sound_mode(99, 1));
  int sender = -1, receiver = -1;
  Call(Codec("L16", 16000), &sender, &receiver);
  EXPECT_GT(ToneShare(ListenAfterChange([](const std::vector<int16_t>& x) { return Rms(x) > 1000; }), kRate, 500),
            0.5);
  EXPECT_EQ(-1, QuvMedia_select_magic_sound_mode(sender, 5));
  ASSERT_EQ(0, QuvMedia_audio_set_magic_sound(sender, 12, 0, 0));
  ASSERT_EQ(0, QuvMedia_audio_enable_magic_sound(sender, true));
  const std::vector<int16_t> shifted =
      ListenAfterChange([](const std::vector<int16_t>& x) { return ToneShare(x, kRate, 1000) > 0.5; });
  EXPECT_GT(ToneShare(shifted, kRate, 1000), 0.5);
  EXPECT_LT(ToneShare(shifted, kRate, 500), 0.1);
  ASSERT_EQ(0, QuvMedia_audio_enable_magic_sound(sender, false));
  EXPECT_GT(ToneShare(ListenAfterChange([](const std::vector<int16_t>& x) { return ToneShare(x, kRate, 500) > 0.5; }),
                      kRate, 500),
            0.5);
}

// A program's own microphone source is asked for each read at the stream's
// rate, in place of the tone; a speaker's sink gets what is written, the
// first channel of interleaved frames.
TEST(VirtualAudioStreams, ASourceFeedsTheMicrophoneAndASinkHearsTheSpeaker) {
  devices::AudioDevice mic;
  mic.toneHz = 440;
  int asked_rate = 0;
  mic.source = [&](int16_t* out, size_t count, int rate) {
    asked_rate = rate;
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(i);
  };
  devices::MicrophoneStream in(mic, 16000);
  std::vector<int16_t> got(160, -1);
  in.Read(got.data(), got.size());
  EXPECT_EQ(16000, asked_rate);
  EXPECT_EQ(0, got[0]);
  EXPECT_EQ(159, got[159]);

  for (int channels : {1, 2}) {
    devices::AudioDevice speaker;
    speaker.guid = "spk-sink";
    std::vector<int16_t> heard;
    int heard_rate = 0;
    speaker.sink = [&](const int16_t* samples, size_t count, int rate) {
      heard.assign(samples, samples + count);
      heard_rate = rate;
    };
    devices::SpeakerStream out(speaker, 48000, channels);
    const std::vector<int16_t> frames = channels == 1 ? std::vector<int16_t>{1, 2, 3}
                                                      : std::vector<int16_t>{1, -1, 2, -2, 3, -3};
    out.Write(frames.data(), frames.size());
    EXPECT_EQ((std::vector<int16_t>{1, 2, 3}), heard) << channels << " channels";
    EXPECT_EQ(48000, heard_rate);
  }
}

}  // namespace
