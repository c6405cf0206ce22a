// The connection, logout, REST-command and telemetry adapters: what each
// connection result gives the application's general structure, in which
// order, and what the client keeps of it; end to end against the
// signalling test server.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/CallBackDispatch.h"
#include "client/CallBackTables.h"
#include "client/SdkAdapters.h"
#include "exports_fixture.h"
#include "qortest_callback_tables.h"

namespace {

using qortest::exports::ExportsTest;
using qortest::exports::kWait;
using quvsdk::CClientQor;

struct Seen {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<std::string> order;
  std::vector<_QuvConnectState> states;
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    order.push_back(what);
    cond.notify_all();
  }
  bool WaitFor(const std::string& what) {
    std::unique_lock<std::mutex> guard(lock);
    return cond.wait_for(guard, kWait, [&] {
      for (const auto& o : order) {
        if (o == what) return true;
      }
      return false;
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    order.clear();
    states.clear();
  }
};
Seen g_seen;

void LogInfo(const char* text) { g_seen.Add(std::string("info:") + (text ? text : "(null)")); }
void ConnectState(_QuvConnectState s) {
  {
    std::lock_guard<std::mutex> guard(g_seen.lock);
    g_seen.states.push_back(s);
  }
  g_seen.Add("state:" + std::to_string(s.state) + "/" + std::to_string(s.reason) + "/" + std::to_string(s.userId));
}
void SoftVersion(const char* v, int mode, const char* desc) {
  g_seen.Add(std::string("soft:") + v + "/" + std::to_string(mode) + "/" + desc);
}
void LogOut(int reason) { g_seen.Add("logout:" + std::to_string(reason)); }
void SendCmdToRest(unsigned int clientNo, int reason) {
  g_seen.Add("rest:" + std::to_string(clientNo) + "/" + std::to_string(reason));
}
void Named(const char* event, const char* json, int code) {
  g_seen.Add(std::string("52:") + event + "/" + (json ? json : "(null)") + "/" + std::to_string(code));
}

GeneralCallBackInterface General() {
  GeneralCallBackInterface g{};
  g.pfonLogInfo = &LogInfo;
  g.pfonConnectState = &ConnectState;
  g.pfonSoftVersion = &SoftVersion;
  g.pfonLogOut = &LogOut;
  g.pfonSendCmdToRest = &SendCmdToRest;
  return g;
}

class ConnectionAdaptersTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    g_seen.Clear();
    const GeneralCallBackInterface g = General();
    SetGeneralCallBackFuction(&g);
  }
  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_GeneralCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_ClassCallBackInterface);
    quvsdk::SetSdkLogServerTrace(false);
    ExportsTest::TearDown();
  }
  static std::vector<std::string> Order() {
    std::lock_guard<std::mutex> guard(g_seen.lock);
    return g_seen.order;
  }
};

TEST_F(ConnectionAdaptersTest, ConnectionResultsGiveTheirStates) {
  struct Case {
    int reason;
    const char* json;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {200, R"({"userId":5000000002,"linkid":"L1","version":17,"softVersion":"2.1","updateMode":1,"updatedesc":"d"})",
       {"state:0/200/5000000002", "soft:2.1/1/d"}},
      {200, R"({"authState":1,"kickoffText":"elsewhere","userId":7,"softVersion":"2.2","updatedesc":""})",
       {"info:elsewhere", "state:3/200/7", "soft:2.2/0/"}},
      {200, "not json", {"state:0/200/0"}},
      {171147, R"({"userId":9,"authState":1})", {"state:3/171147/0"}},
      {171148, nullptr, {"state:4/171148/0"}},
      {100, nullptr, {"state:1/100/0"}},
      {171004, "{}", {"state:2/171004/0"}},
  };
  CClientQor& client = CClientQor::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    g_seen.Clear();
    client.m_bSyncing = 1;
    client.SetLinkId("before");
    client.m_nSyncGapVersion = 3;
    CClientQor::onConnect(1, c.reason, c.json, 1);
    EXPECT_EQ(c.order, Order());
    EXPECT_EQ(c.reason, quvsdk::g_nLoginReason.load());
    const bool parsed = c.reason == 200 && std::string(c.json) != "not json";
    EXPECT_EQ(c.reason == 200 ? 0 : 1, client.m_bSyncing);
    EXPECT_EQ(parsed ? (c.json[2] == 'u' ? "L1" : "") : "before", client.GetLinkId());
    EXPECT_EQ(parsed ? (c.json[2] == 'u' ? 17u : 0u) : 3u, client.m_nSyncGapVersion);
  }
  EXPECT_TRUE(sdkLog_.Contains("      quvsdk::CClientQor::onConnect clientNo:1,reason:171148, jsonString:null, "
                               "autoReconnect:1\r\n"));
  // The link id is the simple-login token: it never reaches the log.
  EXPECT_FALSE(sdkLog_.Contains("L1"));
  EXPECT_TRUE(sdkLog_.Contains(R"("linkid":"***")"));

  // Without a general structure the reason is still kept.
  qortest::ClearCallbackTable(quvsdk::g_GeneralCallBackInterface);
  g_seen.Clear();
  CClientQor::onConnect(1, 171004, "{}", 0);
  EXPECT_EQ(171004, quvsdk::g_nLoginReason.load());
  EXPECT_TRUE(Order().empty());
}

TEST_F(ConnectionAdaptersTest, LogoutResetsTheReasonEvenWithoutAStructure) {
  quvsdk::g_nLoginReason = 200;
  CClientQor::onLogOut(4, 200);
  EXPECT_EQ((std::vector<std::string>{"logout:200"}), Order());
  qortest::ClearCallbackTable(quvsdk::g_GeneralCallBackInterface);
  quvsdk::g_nLoginReason = 200;
  CClientQor::onLogOut(5, 171006);
  EXPECT_EQ(0, quvsdk::g_nLoginReason.load());
  EXPECT_TRUE(sdkLog_.Contains("      quvsdk::CClientQor::onLogOut  clientNo:5, reason:171006\r\n"));
  CClientQor::onReportDevice(6, 200);
  EXPECT_TRUE(sdkLog_.Contains("      quvsdk::CClientQor::onReportDevice  clientNo:6, reason:200\r\n"));
  EXPECT_FALSE(sdkLog_.Contains("end      quvsdk::CClientQor::onReportDevice"));
}

TEST_F(ConnectionAdaptersTest, RestAnswerArrivesOnADeliveryThreadOnlyWhenItsMemberIsSet) {
  GeneralCallBackInterface g = General();
  g.pfonSendCmdToRest = nullptr;
  SetGeneralCallBackFuction(&g);
  CClientQor::onSendCmdToRest(11, 500);  // queues nothing
  g.pfonSendCmdToRest = &SendCmdToRest;
  SetGeneralCallBackFuction(&g);
  CClientQor::onSendCmdToRest(12, 200);
  ASSERT_TRUE(g_seen.WaitFor("rest:12/200"));
  EXPECT_EQ((std::vector<std::string>{"rest:12/200"}), Order());
  EXPECT_TRUE(sdkLog_.Contains("      quvsdk::CClientQor::onSendCmdToRestProc  clientNo:12, reason:200\r\n"));
}

TEST_F(ConnectionAdaptersTest, ServerTraceNamesTheNextLogFileAfterTheProgram) {
  CClientQor::onReceiveServerEnableTrace(1, 3, 2, 0);
  EXPECT_TRUE(quvsdk::IsSdkLogServerTrace());
  EXPECT_TRUE(sdkLog_.Contains("      quvsdk::CClientQor::onReceiveServerEnableTrace enable:1, level:3, policy:2, :"));
  quvsdk::SetSdkLogCurrentPath("");
  quvsdk::WriteSdkLog(1, "after the switch");
  const std::string file = exeDir_.path() + "/log/QuvClient.log";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(std::string::npos, qortest::ReadFile(file).find("after the switch"));
}

TEST_F(ConnectionAdaptersTest, TelemetryReportReachesClassSlot52) {
  CClientQor::onPulvarReport("t", 1, 5, R"({"m":1})", nullptr);  // no class structure: nothing
  ClassCallBackInterface cls{};
  cls.onNamedEventNtf = &Named;
  SetClassCallBackFunction(&cls);
  CClientQor::onPulvarReport("t", 1, 5, R"({"m":1})", nullptr);
  EXPECT_EQ((std::vector<std::string>{R"(52:onPulvarReport/{"m":1}/5)"}), Order());
  EXPECT_TRUE(sdkLog_.Contains(R"(      quvsdk::CClientQor::onPulvarReport, tag:t, level:1,code:5, msg:{"m":1}, exData: )"));
}

TEST_F(ConnectionAdaptersTest, LoginAndKickOffThroughTheRealConnection) {
  const std::string marker = "LINK-TOKEN-5f3e91";
  InitializeForLogin("3000000007");
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  answer.set_connectorid("c-1");
  answer.set_linkid(marker);
  answer.set_version(12);
  qorpeer::AnswerRule login;
  login.payload = vantor::proto::EncodeDelimited(answer);
  server_.SetRule(20, login);

  LoginInfo info{};
  info.authType = 1;
  info.ssoid = 99;
  info.role = 3;
  info.userName = "alice";
  info.realName = "Alice";
  info.tokenTypes35 = "tok-35";
  info.appId = "app-9";
  info.token = "tok-1";
  info.timestamp = "";
  info.tokenType4 = "tok-4";
  ASSERT_EQ(0, Login(&info, "1.0"));
  ASSERT_TRUE(g_seen.WaitFor("state:0/200/3000000007"));
  EXPECT_EQ(marker, CClientQor::instance().GetLinkId());
  EXPECT_EQ(12u, CClientQor::instance().m_nSyncGapVersion);

  auth::UserAuthRespInner kick;
  kick.set_authstate(1);
  kick.set_kickofftext("signed in elsewhere");
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kAuthState, vantor::proto::EncodeDelimited(kick)));
  ASSERT_TRUE(g_seen.WaitFor("state:3/171147/0"));

  EXPECT_FALSE(sdkLog_.Contains(marker));
  for (const std::string& line : qortest::TraceLines::Take()) EXPECT_EQ(std::string::npos, line.find(marker)) << line;
}

}  // namespace
