// Shared pieces of the export tests: an initialised SDK, optionally
// connected to the signalling test server, with the SDK log and the trace
// lines captured for the test's life.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/SdkFiles.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgLite.pb.h"
#include "client/ClientQor.h"
#include "client/Quvsdk.h"
#include "client/QuvsdkSettings.h"
#include "qortest_sdk_log.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

namespace qortest::exports {

using namespace std::chrono_literals;
constexpr auto kWait = 30s;  // only a failing test waits this long

inline void CaptureTraceLine(const char* line) { qortest::TraceLines::Capture(line); }

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    qortest::TraceLines::Take();
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureTraceLine);
    quvsdk::SetExeDirForTest(exeDir_.path() + "/");
    quvsdk::CClientQor::instance().m_AppPath = exeDir_.path() + "/";
  }

  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) QUVSDK_UnInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    server_.Stop();
    quvsdk::SetExeDirForTest("");
    quvsdk::CClientQor::instance().m_AppPath.clear();
    quvsdk::CClientQor::instance().m_nServerEnvType = 0;
    quvsdk::ResetSdkSettings();
    quvsdk::SetSdkLogEnabled(false);
    quvsdk::SetSdkLogFolder("");
    quvsdk::SetSdkLogHourlyMode(false, "");
    CloseTraceLog();
    SetTraceLogFileName(nullptr);
    SetTraceLogCallback(nullptr);
  }

  // The SDK initialised through its export; the trace goes on into the
  // test's capture (the core installs its own hook).
  void Initialize() {
    ASSERT_EQ(0, QUVSDK_Initialize());
    OpenTraceLog();
    SetTraceLogCallback(&CaptureTraceLine);
  }

  // Initialised and connected to the signalling test server.
  void InitializeConnected() {
    ASSERT_TRUE(server_.Start());
    Initialize();
    core()->tcpClient().ConnectServer("127.0.0.1", server_.port());
    ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return server_.open_connections() == 1; }, kWait));
    ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return core()->tcpClient().IsConnected(); }, kWait));
  }

  // The frame the server received under this serial.
  bool ServerGot(uint32_t serial, MsgLiteInner* out) {
    return qorpeer::SignalServer::WaitFor(
        [&] {
          for (const auto& m : server_.Received()) {
            if (m.protoclientno() == serial) {
              *out = m;
              return true;
            }
          }
          return false;
        },
        kWait);
  }

  static vantor::ServiceCore* core() { return vantor::FlatLayerCore(); }

  static bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  qortest::TempDir exeDir_;
  qortest::SdkLogCapture sdkLog_;
  qorpeer::SignalServer server_;
};

}  // namespace qortest::exports
