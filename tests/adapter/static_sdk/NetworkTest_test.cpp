// The camera manager's network test over the real SDK: the probe server is
// looked up at the cloud platform's test server, the core's own media check
// (the media engine's network estimate) runs against iperf3 on loopback,
// and its reports come back through the result function to the page's
// network-state function.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CloudServer.h"
#include "IperfServer.h"
#include "IDeviceManagers.h"
#include "IVideoSdk.h"
#include "../adapter_log_capture.h"
#include "client/Quvsdk.h"
#include "QorClient/QorClient.h"
#include "Utility/SdkFiles.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace {

constexpr std::chrono::seconds kWait{60};

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::string> g_states;

void OnNetworkState(const char* json) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_states.push_back(json ? json : "");
  g_changed.notify_all();
}

class NetworkTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    quvsdk::SetExeDirForTest(dir_.path() + "/");
    ASSERT_EQ(0, QUVSDK_Initialize());
    ASSERT_TRUE(vantor::IVideoSdk::SetSdkType(1));
    std::lock_guard<std::mutex> hold(g_lock);
    g_states.clear();
  }
  void TearDown() override {
    vantor::IVideoCameraManager::CloseInstance();
    vantor::IVideoSdk::CloseIVideoSdk();
    if (vantor::FlatLayerCore() != nullptr) QUVSDK_UnInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    quvsdk::SetExeDirForTest("");
  }
  qortest::TempDir dir_;
};

// A teacher's test: "{\"state\":0}" until the estimate's summary, then the
// summary's values in the manager's text and in the network-state function;
// the signing token reaches no log line.
TEST_F(NetworkTestTest, AnEstimateAgainstIperfEndsInTheNetworkStateFunction) {
  qortest::IperfServer iperf;
  ASSERT_TRUE(iperf.ok()) << iperf.error();
  qortest::CloudServer cloud;
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  ASSERT_NE(core, nullptr);
  ASSERT_EQ(0, core->parlix_core_set_accessServer("127.0.0.1", cloud.port(), 0));
  cloud.SetAnswer("/Lumaroom/AppKey/app-9/AccessSystem/MediaNetProbeServer",
                  qortest::CloudAnswer::Json("{\"ip\":\"127.0.0.1\",\"port\":" + std::to_string(iperf.port()) +
                                             ",\"ssrc\":77}"));

  adaptertest::LogCapture log;
  vantor::IVideoCameraManager* camera = vantor::IVideoCameraManager::GetInstance();
  ASSERT_NE(camera, nullptr);
  camera->SetTestNetworkCallBack(&OnNetworkState);
  // The last summary is the process's: only a process that never measured
  // shows none before the test.
  static bool measured = false;
  if (!measured) EXPECT_STREQ("{\"state\":0}", camera->GetNetworkState());
  measured = true;
  const std::string token = "tok-MARKER-e2e";
  camera->TestNetworkState(token.c_str(), "alice", "app-9", 5);
  EXPECT_STREQ("{\"state\":0}", camera->GetNetworkState());

  std::string state;
  {
    std::unique_lock<std::mutex> hold(g_lock);
    ASSERT_TRUE(g_changed.wait_for(hold, kWait, [] { return !g_states.empty(); }));
    state = g_states[0];
  }
  EXPECT_EQ(0u, state.rfind("{\"state\":1,\"bandWidth\":", 0)) << state;
  double bandwidth = 0, loss = -1, rtt = -1;
  ASSERT_EQ(3, std::sscanf(state.c_str(), "{\"state\":1,\"bandWidth\":%lf,\"lossPercent\":%lf,\"rtt\":%lf}",
                           &bandwidth, &loss, &rtt))
      << state;
  EXPECT_GT(bandwidth, 0);
  EXPECT_GE(loss, 0);
  EXPECT_EQ(std::string(camera->GetNetworkState()).rfind("{\"state\":1,", 0), 0u);
  EXPECT_TRUE(log.Has("Testing ..."));
  EXPECT_TRUE(log.Has("Test finished."));
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("MARKER"), std::string::npos) << line;
  // The probe ends at the access system with the server's SSRC (the
  // manager joins its test thread when it goes).
  vantor::IVideoCameraManager::CloseInstance();
  ASSERT_FALSE(cloud.Requests().empty());
  EXPECT_EQ(R"({"operate":"2", "ssrc":"77"})", cloud.Requests().back().body);
}

}  // namespace
