// The configuration functions of the flat layer without a core, and their
// trace lines.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "servicecore/ServiceCore.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;

void Capture(const char* line) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_lines.emplace_back(line != nullptr ? line : "");
}

class FlatNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(nullptr, vantor::FlatLayerCore());
    g_lines.clear();
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&Capture);
  }
  void TearDown() override {
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
    vantor::g_NetworkType = vantor::kNetLan;
    vantor::g_bConnected = false;
  }
  static bool AnyLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto& l : g_lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(FlatNetworkTest, WithoutCoreSettingsAreRefusedOrKept) {
  EXPECT_EQ(171003, setCycleKeepAlive(true));
  EXPECT_EQ(171003, setEncryptEnabled(true));
  EXPECT_EQ(171003, setAccessServer("", 443, true));
  EXPECT_EQ(171003, setInternalDNS(true, "dns", 53, false));
  vantor::g_bConnected = false;
  sendReconnect();
  EXPECT_FALSE(vantor::g_bConnected);

  setNetworkType(1, 3, "192.168.0.7", "lab", false);
  EXPECT_EQ(1, vantor::g_NetworkType.load());
  EXPECT_EQ("192.168.0.7", vantor::NetIp());
  // An empty address keeps the one before.
  setNetworkType(7, 0, "", "lab", false);
  EXPECT_EQ(7, vantor::g_NetworkType.load());
  EXPECT_EQ("192.168.0.7", vantor::NetIp());
  EXPECT_TRUE(AnyLine("networktype=unkonw"));
}

TEST_F(FlatNetworkTest, CredentialsNeverReachATraceLine) {
  const std::string marker = "MARKER-cloud-51c";
  setPrivateCloud("company-1", (marker + "-pwd").c_str());
  EXPECT_EQ("company-1", vantor::PrivateCloudCompanyId());
  EXPECT_EQ(marker + "-pwd", vantor::PrivateCloudCompanyPassword());
  setNetworkProxy("proxy.local", 1080, 2, "user", (marker + "-proxy").c_str(), 0);
  EXPECT_TRUE(AnyLine("company-1"));
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& l : g_lines) EXPECT_EQ(std::string::npos, l.find(marker)) << l;
}

}  // namespace
