// The connectivity listener, fed by the network-list manager's test source.
#include "Utility/QuvNetworkListManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "client/ClientQor.h"
#include "qortest_sdk_log.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

extern "C" int QUVSDK_Initialize();
extern "C" int QUVSDK_UnInitialize();

namespace {

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// The setNetworkType calls made since the last look, as their trace lines.
std::vector<std::string> NetworkTypeCalls() {
  std::vector<std::string> calls;
  for (const std::string& line : qortest::TraceLines::Take()) {
    const size_t at = line.find("networktype=");
    // A setNetworkType line has both texts in this order. Lines with only one of them come from
    // elsewhere and are skipped.
    if (at == std::string::npos || line.find(",forceReconnect=", at) == std::string::npos) continue;
    // Without a line break, the count becomes very large and substr stops at the end of the line.
    calls.push_back(line.substr(at, line.find('\n', at) - at));
  }
  return calls;
}

class QuvNetworkListManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::win32::SetSystemConnectivityWatch(false);
    // No waiting for a logout while the tests shut down. TearDown puts the regular wait back.
    vantor::SetUnInitializeWaitForTest(0);
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
    // Taking the lines also empties the store, so what the setup itself traced does not count as a
    // call.
    qortest::TraceLines::Take();
  }
  void TearDown() override {
    // A core is still there only if a test initialised the SDK and stopped before its own
    // shutdown, for example at a failed ASSERT.
    if (vantor::FlatLayerCore() != nullptr) QUVSDK_UnInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
    quvsdk::g_nLoginReason = 0;
    qor::win32::SetSystemConnectivityWatch(true);
  }
};

TEST_F(QuvNetworkListManagerTest, ConnectivityChangesSwitchTheNetworkTypeByLevelAndLoginReason) {
  qortest::SdkLogCapture log;
  quvsdk::QuvNetworkListManager listener;
  listener.init();
  ASSERT_EQ(1u, qor::win32::AdvisedSinkCount());
  EXPECT_TRUE(log.Contains("      quvsdk::QuvNetworkListManager::init pConnectPoint->Advise, Result=0"));

  // Level and login reason decide together. Flags 0x40 switch to LAN for reason 150 but do nothing
  // for 100, and flags 0x00 switch to NONE for 200 but do nothing for 171006, which does switch to
  // LAN with 0x10.
  const struct {
    DWORD flags;
    int loginReason;
    std::vector<std::string> calls;
  } kCases[] = {
      {0x40, 150, {"networktype=LAN,forceReconnect=1"}},
      {0x30, 200, {"networktype=LAN,forceReconnect=1"}},  // level 2
      {0x10, 171006, {"networktype=LAN,forceReconnect=1"}},
      {0x40, 100, {}},  // still connecting
      {0x00, 200, {"networktype=NONE,forceReconnect=0"}},
      {0x00, 171006, {}},
      {0x100, 200, {}},  // level -1
  };
  for (const auto& c : kCases) {
    // Set before the notification, because the sink reads the reason when the event arrives.
    quvsdk::g_nLoginReason = c.loginReason;
    qor::win32::NotifyConnectivityChanged(c.flags);
    // Each look empties the store, so a row sees only its own calls, and an empty list means that
    // none was made.
    EXPECT_EQ(c.calls, NetworkTypeCalls()) << c.flags << " " << c.loginReason;
  }
  EXPECT_TRUE(log.Contains("quvsdk::QuvNetworkListManagerEvent::ConnectivityChanged, newConnectivity=0x00000100,"
                           "bConected=-1,g_nLoginReason=200"));
  EXPECT_TRUE(log.Contains("newConnectivity=0x00000030,bConected=2,g_nLoginReason=200"));
  // The last call is that of the row with flags 0x00 and reason 200, as the two rows after it make
  // none.
  EXPECT_EQ(0, vantor::g_NetworkType.load());  // the last call, without a core

  listener.uninit();
  EXPECT_EQ(0u, qor::win32::AdvisedSinkCount());
  qor::win32::NotifyConnectivityChanged(0x40);
  EXPECT_TRUE(NetworkTypeCalls().empty());
}

TEST_F(QuvNetworkListManagerTest, InitializeListensOnTheDefaultRecordAndUninitializeStops) {
  ASSERT_EQ(0, QUVSDK_Initialize());
  SetTraceLogCallback(&CaptureLine);  // initialisation hands trace lines to the SDK's own hook
  EXPECT_EQ(1u, qor::win32::AdvisedSinkCount());
  quvsdk::g_nLoginReason = 200;
  // Drops what the initialisation traced, so that only the notification below is judged.
  qortest::TraceLines::Take();
  qor::win32::NotifyConnectivityChanged(0);
  EXPECT_EQ(std::vector<std::string>{"networktype=NONE,forceReconnect=0"}, NetworkTypeCalls());

  ASSERT_EQ(0, QUVSDK_UnInitialize());
  EXPECT_EQ(0u, qor::win32::AdvisedSinkCount());
  EXPECT_EQ(0, quvsdk::g_nLoginReason.load());
  EXPECT_FALSE(quvsdk::IsSdkLogEnabled());
  qortest::TraceLines::Take();
  // The shutdown has put the reason back to 0. Reason 150 with flags 0x40 gives a LAN call while a
  // listener is advised, so silence here means that the sink is gone.
  quvsdk::g_nLoginReason = 150;
  qor::win32::NotifyConnectivityChanged(0x40);
  EXPECT_TRUE(NetworkTypeCalls().empty());
}

TEST_F(QuvNetworkListManagerTest, SinkAnswersItsInterfacesWithoutAReference) {
  quvsdk::QuvNetworkListManagerEvent sink;
  void* object = nullptr;
  EXPECT_EQ(S_OK, sink.QueryInterface(IID_INetworkListManagerEvents, &object));
  // Compared through the interface base, since the address of that base need not be that of the
  // sink object itself.
  EXPECT_EQ(static_cast<INetworkListManagerEvents*>(&sink), object);
  EXPECT_EQ(E_NOINTERFACE, sink.QueryInterface(IID_IConnectionPoint, &object));
  // The successful query left the sink's address in here, so null shows that a refused query
  // clears the output.
  EXPECT_EQ(nullptr, object);
  // The count starts at 1 and the successful QueryInterface above did not raise it, unlike usual
  // COM objects. Callers therefore owe no Release for that pointer.
  EXPECT_EQ(2u, sink.AddRef());
  EXPECT_EQ(1u, sink.Release());
}

}  // namespace
