// The camera manager's network test over the real SDK: the probe server is
// looked up at the cloud platform's test server, the core's own media check
// (the media engine's network estimate) runs against iperf3 on loopback,
// and its reports come back through the result function to the page's
// network-state function.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CloudServer.h"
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

uint16_t FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// "iperf3 -s -B 127.0.0.1 -p <port> -1", ready once its port listens.
class IperfServer {
 public:
  IperfServer() : port_(FreeTcpPort()) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      const std::string port = std::to_string(port_);
      execlp("iperf3", "iperf3", "-s", "-B", "127.0.0.1", "-p", port.c_str(), "-1", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end && !Listening())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~IperfServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  uint16_t port() const { return port_; }

 private:
  // Read from /proc: a connection would be taken for the one test the
  // server runs.
  bool Listening() const {
    std::ifstream tcp("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", port_);
    for (std::string line; std::getline(tcp, line);) {
      std::istringstream in(line);
      std::string slot, local, remote, state;
      in >> slot >> local >> remote >> state;
      if (local == wanted && state == "0A") return true;
    }
    return false;
  }
  uint16_t port_;
  pid_t pid_ = -1;
};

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
  IperfServer iperf;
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
  EXPECT_STREQ("{\"state\":0}", camera->GetNetworkState());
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
