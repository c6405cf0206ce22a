// The in-house microphone and speaker managers over the SDK and its media
// engine, on virtual devices: their lists, the selection by id handed to
// the SDK, the volumes as the SDK keeps them, and the device tests, heard
// on the devices (a tone in the speaker's file, the microphone's level).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IDeviceManagers.h"
#include "IVideoSdk.h"
#include "MorvaPlayer.h"
#include "VantorDeviceManagers.h"
#include "QuvsdkDeviceExports.h"
#include "call/QuvCallStateMachine.h"
#include "client/Quvsdk.h"
#include "QorClient/QorClient.h"
#include "Utility/SdkFiles.h"
#include "devices/VirtualDevices.h"
#include "qortest_free_port.h"
#include "qortest_sdk_log.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace {

constexpr std::chrono::seconds kWait{60};

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// A mono 16-bit PCM WAV file of a sine tone.
void WriteTone(const std::string& path, int hz, int rate, double seconds) {
  const auto samples = static_cast<uint32_t>(rate * seconds);
  std::string data;
  for (uint32_t i = 0; i < samples; ++i) {
    const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate));
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string header = "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) +
                             u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" +
                             u32(static_cast<uint32_t>(data.size()));
  qortest::WriteFile(path, header + data);
}

// The samples of a 16-bit PCM WAV file (first channel), whatever its header
// says of the data's length: a file still being written has none yet.
std::vector<int16_t> Samples(const std::string& path) {
  const std::string bytes = qortest::ReadFile(path);
  std::vector<int16_t> out;
  if (bytes.size() < 44) return out;
  uint16_t channels = 1;
  std::memcpy(&channels, bytes.data() + 22, 2);
  const size_t step = 2u * (channels ? channels : 1);
  for (size_t i = 44; i + 1 < bytes.size(); i += step) {
    int16_t v = 0;
    std::memcpy(&v, bytes.data() + i, 2);
    out.push_back(v);
  }
  return out;
}

// Power of `hz` against the signal's whole power (Goertzel), 0 to 1.
double ShareOf(const std::vector<int16_t>& s, int hz, int rate) {
  if (s.empty()) return 0;
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  double a = 0, b = 0, total = 0;
  for (int16_t v : s) {
    const double x = v;
    const double c = x + k * a - b;
    b = a;
    a = c;
    total += x * x;
  }
  const double power = a * a + b * b - k * a * b;
  return total > 0 ? 2 * power / (total * static_cast<double>(s.size())) : 0;
}

class InHouseAudioManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    quvsdk::SetExeDirForTest(dir_.path() + "/");
    devices::AudioDevice toned, silent;
    toned.name = "Mic A";
    toned.guid = "mic-a";
    toned.toneHz = 440;
    silent.name = "Mic B";
    silent.guid = "mic-b";
    devices::SetMicrophones({toned, silent});
    devices::AudioDevice first, second;
    first.name = "Speaker A";
    first.guid = "spk-a";
    first.file = a_wav_;
    second.name = "Speaker B";
    second.guid = "spk-b";
    second.file = b_wav_;
    devices::SetSpeakers({first, second});
    uint16_t rtcp = 0;
    const uint16_t rtp = qortest::FreeUdpPort(&rtcp);
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(rtp, rtcp);
    ASSERT_EQ(0, QUVSDK_Initialize());
    ASSERT_TRUE(vantor::IVideoSdk::SetSdkType(1));
  }
  void TearDown() override {
    vantor::VantorAudioEnergyFeedback(0);  // the level is process-wide
    vantor::IAudioInputManager::CloseInstance();
    vantor::IAudioPlayoutManager::CloseInstance();
    vantor::IVideoSdk::CloseIVideoSdk();
    if (vantor::FlatLayerCore() != nullptr) QUVSDK_UnInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(0, 0);
    devices::SetMicrophones({});
    devices::SetSpeakers({});
    quvsdk::SetExeDirForTest("");
  }
  qortest::SdkLogCapture sdk_log_;
  qortest::TempDir dir_;
  std::string a_wav_ = dir_.path() + "/speaker-a.wav";
  std::string b_wav_ = dir_.path() + "/speaker-b.wav";
};

TEST_F(InHouseAudioManagersTest, ListsSelectionByIdAndVolumes) {
  vantor::IAudioInputManager* mic = vantor::IAudioInputManager::GetInstance();
  vantor::IAudioPlayoutManager* speaker = vantor::IAudioPlayoutManager::GetInstance();
  ASSERT_NE(mic, nullptr);
  ASSERT_NE(speaker, nullptr);
  // Each made its list and selected the first device by its index.
  EXPECT_TRUE(sdk_log_.Contains("SelectMicroPhone  microphoneIndex=0"));
  EXPECT_TRUE(sdk_log_.Contains("SelectSpeaker  speakerIndex=0"));
  EXPECT_STREQ(mic->GetCurDeviceID(), "");

  auto listed = [](auto* manager, const std::vector<std::pair<std::string, std::string>>& devices) {
    ASSERT_EQ(manager->GetDeviceCount(), 2u);
    char name[512], id[512];
    for (unsigned i = 0; i < 2; ++i) {
      ASSERT_TRUE(manager->GetDevice(i, name, id));
      EXPECT_EQ(name, devices[i].first);
      EXPECT_EQ(id, devices[i].second);
    }
    EXPECT_FALSE(manager->GetDevice(2, name, id));  // the count is past the end
  };
  listed(mic, {{"Mic A", "mic-a"}, {"Mic B", "mic-b"}});
  listed(speaker, {{"Speaker A", "spk-a"}, {"Speaker B", "spk-b"}});

  // A known id is selected in the SDK; an unknown one changes nothing.
  ASSERT_TRUE(mic->SetCurDevice("mic-b"));
  EXPECT_STREQ(mic->GetCurDeviceID(), "mic-b");
  EXPECT_TRUE(sdk_log_.Contains("SelectMicroPhone  deviceID=mic-b"));
  EXPECT_FALSE(mic->SetCurDevice("mic-x"));
  EXPECT_FALSE(mic->SetCurDevice(nullptr));
  EXPECT_STREQ(mic->GetCurDeviceID(), "mic-b");
  ASSERT_TRUE(speaker->SetCurDevice("spk-b"));
  EXPECT_STREQ(speaker->GetCurDeviceID(), "spk-b");
  EXPECT_TRUE(sdk_log_.Contains("SelectSpeaker  deviceID=spk-b"));
  // Every player's sound goes to the same speaker.
  EXPECT_EQ(morva_media_kit::MorvaPlayer::GetPlayoutDevice(), "spk-b");
  EXPECT_FALSE(speaker->SetCurDevice("spk-x"));
  EXPECT_STREQ(speaker->GetCurDeviceID(), "spk-b");
  EXPECT_EQ(morva_media_kit::MorvaPlayer::GetPlayoutDevice(), "spk-b");

  // Volumes as the SDK keeps them; the microphone's own reading is its
  // level, not its volume.
  EXPECT_TRUE(mic->SetVolume(180));
  int volume = -1;
  ASSERT_EQ(0, GetMicVolume(&volume));
  EXPECT_EQ(volume, 180);
  EXPECT_EQ(mic->GetVolume(), 0u);
  EXPECT_TRUE(speaker->SetVolume(120));
  EXPECT_EQ(speaker->GetVolume(), 120u);
  EXPECT_TRUE(speaker->SetVolume(35));
  EXPECT_EQ(speaker->GetVolume(), 35u);
}

TEST_F(InHouseAudioManagersTest, DeviceTestsRunOnceAndAreHeard) {
  vantor::IAudioInputManager* mic = vantor::IAudioInputManager::GetInstance();
  vantor::IAudioPlayoutManager* speaker = vantor::IAudioPlayoutManager::GetInstance();
  ASSERT_NE(mic, nullptr);
  ASSERT_NE(speaker, nullptr);
  ASSERT_EQ(speaker->GetDeviceCount(), 2u);
  ASSERT_TRUE(speaker->SetCurDevice("spk-a"));

  // The speaker test plays the file on the speaker: its file fills with the
  // tone; the other speaker hears nothing.
  const std::string tone = dir_.path() + "/ring.wav";
  WriteTone(tone, 1000, 16000, 1.0);
  speaker->TestPlaybackDevice(true, tone.c_str(), nullptr, true);
  speaker->TestPlaybackDevice(true, tone.c_str(), nullptr, true);  // already running: nothing
  ASSERT_TRUE(WaitUntil([&] { return Samples(a_wav_).size() > 16000; })) << Samples(a_wav_).size();
  speaker->TestPlaybackDevice(false, nullptr, nullptr, false);
  speaker->TestPlaybackDevice(false, nullptr, nullptr, false);  // not running: nothing
  const std::string bytes = qortest::ReadFile(a_wav_);
  ASSERT_GE(bytes.size(), 44u);
  int32_t rate = 0;
  std::memcpy(&rate, bytes.data() + 24, 4);
  EXPECT_GT(ShareOf(Samples(a_wav_), 1000, rate), 0.5);
  EXPECT_TRUE(Samples(b_wav_).empty());
  const std::string log = sdk_log_.Text();
  EXPECT_EQ(Count(log, "TestSpeakerStart  fileName:" + tone), 1u);
  EXPECT_EQ(Count(log, "TestSpeakerStop  ringMode:0"), 1u);

  // The microphone test on the toned microphone: its level rises in the
  // manager; a second start and a second stop call nothing.
  ASSERT_EQ(mic->GetDeviceCount(), 2u);
  ASSERT_TRUE(mic->SetCurDevice("mic-a"));
  mic->TestAudInputDevice(true, 200, 3);
  mic->TestAudInputDevice(true, 200, 3);
  EXPECT_TRUE(WaitUntil([&] { return mic->GetVolume() > 0; }));
  mic->TestAudInputDevice(false, 0, 0);
  mic->TestAudInputDevice(false, 0, 0);
  const std::string after = sdk_log_.Text();
  EXPECT_EQ(Count(after, "TestMicroPhone  end"), 1u);
  EXPECT_EQ(Count(after, "TestMicroPhoneStop  end"), 1u);
}

}  // namespace
