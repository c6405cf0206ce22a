// The in-house device managers: the energy level, the camera's selection
// and preview without cameras, and the network test's record and result.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "IDeviceManagers.h"
#include "IVideoSdk.h"
#include "VantorDeviceManagers.h"
#include "adapter_log_capture.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_states;  // guarded by g_lock

void OnNetworkState(const char* json) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_states.push_back(json);
}

class DeviceManagersTest : public ::testing::Test {
 protected:
  void SetUp() override { vantor::IVideoSdk::SetSdkType(1); }
  void TearDown() override {
    vantor::IVideoCameraManager::CloseInstance();
    vantor::IAudioInputManager::CloseInstance();
  }
};

TEST_F(DeviceManagersTest, TheMicrophoneReadsTheLastEnergyLevel) {
  vantor::IAudioInputManager* mic = vantor::IAudioInputManager::GetInstance();
  ASSERT_NE(mic, nullptr);
  vantor::VantorAudioEnergyFeedback(77);
  EXPECT_EQ(mic->GetVolume(), 77u);
  vantor::VantorAudioEnergyFeedback(0);
  EXPECT_EQ(mic->GetVolume(), 0u);
}

TEST_F(DeviceManagersTest, AnEmptyCameraIdDeselectsAndNoCameraListGivesMinusTwo) {
  vantor::IVideoCameraManager* camera = vantor::IVideoCameraManager::GetInstance();
  ASSERT_NE(camera, nullptr);
  if (camera->GetDeviceCount() != 0) GTEST_SKIP() << "a camera is listed";
  EXPECT_TRUE(camera->SetCurDevice(""));
  EXPECT_STREQ(camera->GetCurDeviceID(), "");
  EXPECT_FALSE(camera->SetCurDevice("cam-1"));
  EXPECT_EQ(camera->TestCameraDevice(nullptr, true), -2);
  char name[512], id[512];
  EXPECT_FALSE(camera->GetDevice(0, name, id));
  EXPECT_EQ(camera->SetCaptureSource(1, nullptr), -1);
}

TEST_F(DeviceManagersTest, TheNetworkTestRecordFollowsTheResults) {
  adaptertest::LogCapture log;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_states.clear();
  }
  vantor::IVideoCameraManager* camera = vantor::IVideoCameraManager::GetInstance();
  ASSERT_NE(camera, nullptr);
  camera->SetTestNetworkCallBack(&OnNetworkState);
  camera->TestNetworkState("marker-token-5150", "alice", "app-1", 0);
  EXPECT_STREQ(camera->GetNetworkState(), "{\"state\":0}");

  vantor::VantorNetworkTestResult(0, 1, 1, 10, 20, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(log.Has("Vantor Testing ..."));
  EXPECT_STREQ(camera->GetNetworkState(), "{\"state\":0}");
  vantor::VantorNetworkTestResult(0, 2, 1, 10, 20, 5000, 4000000, 1, 100, 2, 2.5, 7);
  const std::string finished = "{\"state\":1,\"bandWidth\":4000000.000000,\"lossPercent\":2.500000,\"rtt\":7.000000}";
  EXPECT_EQ(std::string(camera->GetNetworkState()), finished);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    EXPECT_EQ(g_states, std::vector<std::string>({finished}));
  }
  EXPECT_TRUE(log.Has("Vantor Test finished."));
  EXPECT_TRUE(log.Has("TestNetworkState protocol:0 is_send:1 start:10 end:20 bytes:5000"));
  vantor::VantorNetworkTestResult(0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(log.Has("Vantor Unknown network test status!"));

  // A new test forgets the last result until it finishes.
  camera->TestNetworkState("marker-token-5150", "alice", "app-1", 0);
  EXPECT_STREQ(camera->GetNetworkState(), "{\"state\":0}");
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("marker-token-5150"), std::string::npos) << line;
}

}  // namespace
