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
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgLite.pb.h"
#include "login/UserAuthResp.pb.h"
#include "client/ClientQor.h"
#include "client/Quvsdk.h"
#include "business/classManager.h"
#include "call/QuvCallStateMachine.h"
#include "client/QuvsdkSettings.h"
#include "client/SnMgr.h"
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
    // Tests of the cache itself fill it by hand, without a core to clear it.
    quvsdk::CSnMgr::instance().ClearAll();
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
    vantor::g_bAuthState = false;
    vantor::g_bConnected = false;
    quvsdk::SetExeDirForTest("");
    quvsdk::CClientQor::instance().m_AppPath.clear();
    quvsdk::CClientQor::instance().m_nServerEnvType = 0;
    quvsdk::CClientQor::instance().m_bBuiltInServerList = 1;
    // A call a test placed and never released keeps the client busy.
    quvsdk::CClientQor::instance().SetInCall(false);
    quvsdk::CClientQor::instance().m_sCurrentCallId.clear();
    // A conference a test joined would keep the next test's incoming calls silent.
    quvsdk::CClientQor::instance().SetJoinedConfId(nullptr);
    quvsdk::ResetSdkSettings();
    quvsdk::SetSdkLogEnabled(false);
    quvsdk::SetSdkLogFolder("");
    quvsdk::SetSdkLogHourlyMode(false, "");
    // A trace flag a test set would name the next core's media log.
    vantor::ResetTraceSettingsForTest();
    vantor::ClassManager::GetInstance()->ResetForTest();
    CloseTraceLog();
    SetTraceLogFileName(nullptr);
    SetTraceLogCallback(nullptr);
  }

  // The SDK initialised through its export; the trace goes on into the
  // test's capture (the core installs its own hook).
  void Initialize() {
    ASSERT_EQ(0, QUVSDK_Initialize());
    // No far end answers a release or cancel in these tests: the closing
    // states end at once instead of waiting 20 s.
    core()->callStateMachine()->setClosingStatesWait(false);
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

  // Initialised, with the server answering logins and the access server's
  // answer naming `userId` and the test server as connector. The login
  // itself is the test's.
  void InitializeForLogin(const std::string& userId = "3000000000") {
    if (server_.port() == 0) {
      ASSERT_TRUE(server_.Start());
    }
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    answer.set_connectorid("c-1");
    qorpeer::AnswerRule login;
    login.payload = vantor::proto::EncodeDelimited(answer);
    server_.SetRule(20, login);
    Initialize();
    const std::string json = R"({"statusCode":0,"data":{"userId":")" + userId +
                             R"(","connectors":[{"addr":"127.0.0.1:)" + std::to_string(server_.port()) + "\"}]}}";
    core()->setBalanceFetcher([json](const std::string&, uint64_t, const std::string&, std::string* out) {
      *out = json;
      return 0;
    });
  }

  // Alice's password-type login, as the message tests sign in.
  static LoginInfo AliceLogin() {
    LoginInfo info{};
    info.authType = 1;
    info.ssoid = 99;
    info.role = 3;
    info.userName = "alice";
    info.realName = "Alice";
    info.tokenTypes35 = "t35";
    info.appId = "app-9";
    info.token = "t1";
    info.timestamp = "";
    info.tokenType4 = "t4";
    return info;
  }

  static bool WaitLoggedIn() {
    return qorpeer::SignalServer::WaitFor([] { return vantor::g_bAuthState.load(); }, kWait);
  }

  // Login frames (protoType 20) received so far.
  std::vector<MsgLiteInner> Logins() const {
    std::vector<MsgLiteInner> out;
    for (const auto& m : server_.Received()) {
      if (m.prototype() == 20) out.push_back(m);
    }
    return out;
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

  // Queues a call message for `marker` behind whatever the call state
  // machine was given so far and waits until the machine has handled it;
  // the trace lines taken meanwhile go to `seen`.
  static bool MachineReached(const std::string& marker, std::vector<std::string>* seen) {
    core()->callStateMachine()->PostCallMsg(marker.c_str(), vantor::CallMsg_User_200OK);
    return qorpeer::SignalServer::WaitFor(
        [&] {
          for (std::string& l : qortest::TraceLines::Take()) seen->push_back(std::move(l));
          return AnyLineHas(*seen, "<" + marker + ">OnUnexpectedEvent");
        },
        kWait);
  }

  static bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  qortest::TempDir exeDir_;
  qortest::SdkLogCapture sdkLog_;
  qorpeer::SignalServer server_;
};

}  // namespace qortest::exports
