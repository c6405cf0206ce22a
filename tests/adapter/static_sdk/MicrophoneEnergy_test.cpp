// The microphone's level from the SDK's microphone test on a virtual
// microphone playing a tone: through the adapter's one VoIP table to the
// microphone manager and to the page's volume indication.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IDeviceManagers.h"
#include "VantorDeviceManagers.h"
#include "IVideoSdk.h"
#include "VideoSdkVantorImpl.h"
#include "../adapter_log_capture.h"
#include "call/QuvCallStateMachine.h"
#include "client/CallBackTables.h"
#include "client/Quvsdk.h"
#include "QorClient/QorClient.h"
#include "Utility/SdkFiles.h"
#include "devices/VirtualDevices.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace {

constexpr std::chrono::seconds kWait{60};

struct Indication {
  std::vector<vantor::AudioVolumeInfo> speakers;
  unsigned int count = 0;
  int total = 0;
};

class Events : public vantor::IVideoSdkEventHandler {
 public:
  void onAudioInputVolumeIndication(const vantor::AudioVolumeInfo* speakers, unsigned int count,
                                    int total) override {
    std::lock_guard<std::mutex> hold(lock_);
    Indication i;
    i.speakers.assign(speakers, speakers + count);
    i.count = count;
    i.total = total;
    seen_.push_back(i);
    changed_.notify_all();
  }
  // The first indication with a level above 0.
  bool WaitLoud(Indication* out) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kWait, [&] {
      for (const Indication& i : seen_)
        if (!i.speakers.empty() && i.speakers[0].volume > 0) {
          *out = i;
          return true;
        }
      return false;
    });
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Indication> seen_;
};

class MicrophoneEnergyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    quvsdk::SetExeDirForTest(dir_.path() + "/");
    devices::AudioDevice mic;
    mic.name = "Mic";
    mic.guid = "mic-1";
    mic.toneHz = 440;
    devices::SetMicrophones({mic});
    // The test's loop on ports of its own.
    uint16_t rtcp = 0;
    const uint16_t rtp = qortest::FreeUdpPort(&rtcp);
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(rtp, rtcp);
    ASSERT_EQ(0, QUVSDK_Initialize());
    ASSERT_TRUE(vantor::IVideoSdk::SetSdkType(1));
  }
  void TearDown() override {
    vantor::CVideoSdkVantorImpl::ResetEventHandlerForTesting();
    vantor::IAudioInputManager::CloseInstance();
    vantor::IVideoSdk::CloseIVideoSdk();
    if (vantor::FlatLayerCore() != nullptr) QUVSDK_UnInitialize();
    vantor::VantorAudioEnergyFeedback(0);  // the level is process-wide
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(0, 0);
    devices::SetMicrophones({});
    quvsdk::SetExeDirForTest("");
  }
  qortest::TempDir dir_;
};

// The manager's table is the one the SDK holds, with the energy and ratio
// members; the tone's level rises in the manager and reaches the page as
// one entry {0, level}, count 1, total 255. Before a handler is set the
// level is only logged.
TEST_F(MicrophoneEnergyTest, AToneOnTheTestedMicrophoneRaisesTheLevelAndThePagesIndication) {
  adaptertest::LogCapture log;
  vantor::CVideoSdkVantorImpl* sdk = vantor::CVideoSdkVantorImpl::GetSdkInstance();
  ASSERT_NE(sdk, nullptr);
  sdk->Initialize(nullptr);
  vantor::IAudioInputManager* mic = vantor::IAudioInputManager::GetInstance();
  ASSERT_NE(mic, nullptr);
  ASSERT_EQ(mic->GetDeviceCount(), 1u);
  EXPECT_STREQ(mic->GetCurDeviceID(), "");  // the first is selected without its id
  ASSERT_TRUE(mic->SetCurDevice("mic-1"));
  const VoIPCallBackInterface* table = quvsdk::g_VoipCallBackInterface.load();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table->pfonAudioEnergyFeedback, nullptr);
  EXPECT_EQ(table->pfonRemoteVideoRatio, &vantor::CVideoSdkVantorImpl::onRemoteVideoRatio);
  EXPECT_EQ(mic->GetVolume(), 0u);

  mic->TestAudInputDevice(true, 200, 3);
  // Without a handler: the line alone.
  ASSERT_GE(log.WaitFor("onAudioEnergyFeedback(averageEnergy:", kWait), 0);
  const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kWait;
  while (mic->GetVolume() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(mic->GetVolume(), 0u);
  EXPECT_FALSE(log.Has("onAudioEnergyFeedback first"));

  Events events;
  sdk->Initialize(&events);
  // No level reaches `events` once it is gone, however the test ends.
  struct Drop {
    ~Drop() { vantor::CVideoSdkVantorImpl::ResetEventHandlerForTesting(); }
  } drop;
  Indication loud;
  ASSERT_TRUE(events.WaitLoud(&loud));
  ASSERT_EQ(loud.speakers.size(), 1u);
  EXPECT_EQ(loud.speakers[0].uid, 0u);
  EXPECT_EQ(loud.count, 1u);
  EXPECT_EQ(loud.total, 255);
  EXPECT_TRUE(log.Has("onAudioEnergyFeedback first"));
  // A level the SDK computed from the tone: a 440 Hz tone at half scale
  // averages about 20·log10(10430) ≈ 80.
  EXPECT_GT(loud.speakers[0].volume, 60u);
  EXPECT_LT(loud.speakers[0].volume, 100u);

  mic->TestAudInputDevice(false, 0, 0);
  sdk->Initialize(nullptr);
}

}  // namespace
