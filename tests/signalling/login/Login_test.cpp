// Login, relogin, the authentication state machine and connector rotation,
// against the signalling test server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <ctime>
#include <memory>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Quvprotobuf/MessageFraming.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/common/Md5.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgLite.pb.h"
#include "call/QuvCallStateMachine.h"
#include "login/UserAuth.pb.h"
#include "login/UserAuthResp.pb.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::SignalServer;
using vantor::ServiceCore;

constexpr auto kWait = 30s;  // only a failing test waits this long

struct Report {
  uint32_t serial;
  int reason;  // as the state machine left it
  int state;
  std::string text;
  int autoReconnect;
  bool passed;
  int given;  // as the slot was given it
};

std::mutex g_lock;
std::vector<Report> g_reports;
std::vector<std::string> g_lines;
std::atomic<int> g_willClose{0};

// Slot 1 as the flat layer wires it: the state machine first.
void OnRegistration(ServiceCore* core, uint32_t serial, int reason, int state, const char* text) {
  int auto_reconnect = -1;
  int r = reason;
  const bool passed = core->parlix_core_process_auth_state(serial, &r, state, text, &auto_reconnect);
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back({serial, r, state, text != nullptr ? text : "", auto_reconnect, passed, reason});
}

void OnWillClose(ServiceCore*) { ++g_willClose; }

std::vector<std::vector<int64_t>> g_enableTrace;
void OnServerEnableTrace(ServiceCore*, int enable, int level, int policy, int64_t stamp) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_enableTrace.push_back({enable, level, policy, stamp});
}

void CaptureLine(const char* line) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_lines.emplace_back(line != nullptr ? line : "");
}

std::vector<Report> Reports() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_reports;
}

// Answers of the contact requests the soak queues, by serial.
std::map<uint32_t, std::vector<int>> g_contactAnswers;  // guarded by g_lock
void OnTopContacts(ServiceCore*, uint32_t serial, int reason, const char*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_contactAnswers[serial].push_back(reason);
}

AnswerRule LoginOk(const std::string& linkid) {
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  if (!linkid.empty()) answer.set_linkid(linkid);
  answer.set_connectorid("c-7");
  AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(answer);
  return rule;
}

AnswerRule LoginError(uint32_t code) {
  AnswerRule rule;
  rule.kind = AnswerRule::Kind::kError;
  rule.error_code = code;
  return rule;
}

std::string AccessJson(const std::vector<int>& ports) {
  std::string json = R"({"statusCode":0,"data":{"userId":"4242","connectors":[)";
  for (size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) json += ",";
    json += R"({"addr":"127.0.0.1:)" + std::to_string(ports[i]) + "\"}";
  }
  return json + "]}}";
}

// Port that nothing listens on.
int DeadPort() {
  SignalServer probe;
  probe.Start();
  const int port = probe.port();
  probe.Stop();
  return port;
}

struct Login {
  const char* user = "alice";
  const char* token = "tok-123";
  const char* app = "app-9";
  int auth_type = 1;
  int mode = 0;
  const char* timestamp = "";
};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_reports.clear();
      g_lines.clear();
      g_enableTrace.clear();
    }
    g_willClose = 0;
    vantor::g_bConnected = true;
    vantor::g_bAuthState = false;
    vantor::g_NetworkType = vantor::kNetLan;
    vantor::g_reloginSerial = 0;
    TcpClientTimings timings;
    timings.reconnect_interval = 50ms;
    timings.connect_timeout = 2s;
    ServiceCore::SetTcpTimings(timings);
    ASSERT_TRUE(server_.Start());
    server_.SetRule(20, LoginOk("LINK-1"));
    vantor::CoreCallbackTable table{};
    table.slot[vantor::kSlotRegistrationState] = vantor::ToCoreSlot(&OnRegistration);
    table.slot[vantor::kSlotWillCloseTcp] = vantor::ToCoreSlot(&OnWillClose);
    table.slot[78] = vantor::ToCoreSlot(&OnServerEnableTrace);
    table.slot[11] = vantor::ToCoreSlot(&OnTopContacts);
    core_ = vantor::parlix_core_new(&table, 0, 0, 0);
    UseConnectors({server_.port()});
  }

  void TearDown() override {
    core_->parlix_core_uninit();
    delete core_;
    server_.Stop();
    ServiceCore::SetTcpTimings(TcpClientTimings());
    vantor::g_bConnected = false;
    vantor::g_bAuthState = false;
    SetTraceLogCallback(nullptr);
  }

  void UseConnectors(const std::vector<int>& ports) {
    const std::string json = AccessJson(ports);
    core_->setBalanceFetcher([json](const std::string&, uint64_t, const std::string&, std::string* out) {
      *out = json;
      return 0;
    });
  }

  int DoLogin(const Login& l, uint32_t* serial) {
    return core_->parlix_set_reg_info(serial, 77, l.user, "Alice A", l.token, l.app, 2, "imei-1", 5, l.mode,
                                      l.auth_type, l.timestamp, "bundle.x", "en", "", "atm", "", 3);
  }

  std::vector<MsgLiteInner> Logins() const {
    std::vector<MsgLiteInner> out;
    for (const auto& m : server_.Received()) {
      if (m.prototype() == 20) out.push_back(m);
    }
    return out;
  }

  static auth::UserAuthInner Body(const MsgLiteInner& m) {
    auth::UserAuthInner body;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(m.protodata(), &body));
    return body;
  }

  bool WaitReport(const std::function<bool(const Report&)>& match) {
    return SignalServer::WaitFor(
        [&] {
          const auto all = Reports();
          return std::any_of(all.begin(), all.end(), match);
        },
        kWait);
  }

  bool LoggedIn() {
    return WaitReport([](const Report& r) { return r.reason == 200 && r.state == 0; });
  }

  SignalServer server_;
  ServiceCore* core_ = nullptr;
};

// The server dies and comes back on the same port, again and again: each
// time the client connects and logs in anew, and every request made while
// the server was away is answered (or timed out) exactly once.
TEST_F(LoginTest, ServerRestartedAHundredTimesOnItsPort) {
  constexpr int kRestarts = 100;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_contactAnswers.clear();
  }
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  core_->serviceManager()->setAckTimeout(0, 2);
  const uint16_t port = server_.port();
  auto server = std::make_unique<SignalServer>();
  server_.Stop();
  std::vector<uint32_t> queued;
  for (int round = 0; round < kRestarts; ++round) {
    SCOPED_TRACE(round);
    const auto before = Reports();
    const size_t relogins = std::count_if(before.begin(), before.end(), [](const Report& r) {
      return r.reason == 200 && r.serial == vantor::g_reloginSerial && r.serial != 0;
    });
    server->Stop();
    // While it is away the application keeps asking.
    uint32_t asked = 0;
    ASSERT_EQ(0, core_->serviceManager()->AsynGetTopContact(reinterpret_cast<int32_t*>(&asked)));
    queued.push_back(asked);
    server = std::make_unique<SignalServer>();
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server->Start(true, port); }, kWait));
    server->SetRule(20, LoginOk("LINK-1"));
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] {
          const auto all = Reports();
          return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const Report& r) {
                   return r.reason == 200 && r.serial == vantor::g_reloginSerial && r.serial != 0;
                 })) > relogins;
        },
        kWait));
  }
  // Every request made while the server was away has its one answer.
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(g_lock);
        return std::all_of(queued.begin(), queued.end(), [](uint32_t s) { return g_contactAnswers.count(s) > 0; });
      },
      kWait));
  std::lock_guard<std::mutex> guard(g_lock);
  for (uint32_t s : queued) {
    ASSERT_EQ(1u, g_contactAnswers[s].size()) << s;
    const int reason = g_contactAnswers[s][0];
    EXPECT_TRUE(reason == 200 || reason == 171137 || reason == 171141) << s << " " << reason;
  }
  server->Stop();
}

TEST_F(LoginTest, CompleteLoginSendsSignedRequestAndReportsJson) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  EXPECT_NE(0u, serial);
  // Under way, or already answered: the answer may beat the call's return.
  const int progress = core_->loginProgress();
  EXPECT_TRUE(progress == 1 || progress == 2) << progress;
  ASSERT_TRUE(LoggedIn());
  const auto logins = Logins();
  ASSERT_EQ(1u, logins.size());
  EXPECT_EQ(serial, logins[0].protoclientno());
  EXPECT_FALSE(logins[0].has_token());
  const auth::UserAuthInner body = Body(logins[0]);
  EXPECT_EQ(1u, body.authtype());
  EXPECT_EQ("alice", body.username());
  EXPECT_EQ("app-9", body.appid());
  EXPECT_EQ("imei-1", body.imei());
  EXPECT_EQ(4242, body.userid());
  EXPECT_EQ(3u, body.role());
  EXPECT_EQ(5u, body.networktype());
  EXPECT_EQ("bundle.x", body.bundleid());
  EXPECT_EQ("en", body.language());
  EXPECT_FALSE(body.has_subdevice());
  EXPECT_FALSE(body.has_password());
  ASSERT_EQ(14u, body.timestamp().size());
  EXPECT_EQ(Md5HexDigest("app-9alice" + body.timestamp() + "tok-123", true), body.sig());
  EXPECT_EQ(std::string::npos, body.sig().find_first_of("abcdef"));

  const auto reports = Reports();
  const auto ok = std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r.reason == 200; });
  ASSERT_NE(reports.end(), ok);
  EXPECT_EQ(serial, ok->serial);
  EXPECT_EQ(R"({"authState":0,"connectorId":"c-7","linkid":"LINK-1","userId":4242})", ok->text);
  EXPECT_TRUE(ok->passed);
  EXPECT_TRUE(vantor::g_bAuthState);
  EXPECT_EQ(2, core_->loginProgress());
  EXPECT_EQ("LINK-1", core_->serviceManager()->simplyLoginToken());
}

TEST_F(LoginTest, AuthTypesCarryTheirCredentials) {
  struct Case {
    int type;
    uint32_t wire_type;
    const char* timestamp;
  };
  for (const Case c : {Case{4, 1, "20260101120000"}, Case{3, 3, ""}, Case{5, 5, ""}}) {
    SCOPED_TRACE(c.type);
    Login l;
    l.auth_type = c.type;
    l.timestamp = c.timestamp;
    uint32_t serial = 0;
    ASSERT_EQ(0, DoLogin(l, &serial));
    MsgLiteInner sent;
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] {
          for (const auto& m : Logins()) {
            if (m.protoclientno() == serial) sent = m;
          }
          return sent.protoclientno() == serial;
        },
        kWait));
    // Answered before the next login: a login still pending when another
    // starts is failed with 171141, whose recovery reconnects.
    ASSERT_TRUE(WaitReport([&](const Report& r) { return r.serial == serial && r.reason == 200; }));
    const auth::UserAuthInner body = Body(sent);
    EXPECT_EQ(c.wire_type, body.authtype());
    if (c.type == 4) {
      EXPECT_EQ("20260101120000", body.timestamp());
      EXPECT_EQ("tok-123", body.sig());
      EXPECT_FALSE(body.has_password());
    } else {
      EXPECT_EQ("tok-123", body.password());
      EXPECT_FALSE(body.has_sig());
    }
  }
}

TEST_F(LoginTest, RefusedLoginsReturnAtOnce) {
  Login empty;
  empty.token = "";
  uint32_t serial = 0;
  EXPECT_EQ(171130, DoLogin(empty, &serial));
  Login null_user;
  null_user.user = nullptr;
  EXPECT_EQ(171130, DoLogin(null_user, &serial));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(0, server_.accepted());
  EXPECT_TRUE(server_.Received().empty());
  EXPECT_EQ(0, core_->loginProgress());

  // A password-mode login while one waits for its answer.
  AnswerRule silence;
  silence.kind = AnswerRule::Kind::kSilence;
  server_.SetRule(20, silence);
  Login password;
  password.mode = 1;
  password.auth_type = 3;
  ASSERT_EQ(0, DoLogin(password, &serial));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return Logins().size() == 1; }, kWait));
  int waiting = 0;
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core_->serviceManager()->getAckWaitCount(20, &waiting) > 0; }, kWait));
  uint32_t second = 0;
  EXPECT_EQ(171143, DoLogin(password, &second));
}

TEST_F(LoginTest, DropLeadsToSimpleReloginThenCompleteAfterRefusal) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  server_.QueueRule(20, LoginError(100018));
  server_.SetRule(20, LoginOk("LINK-2"));
  const auto start = std::chrono::steady_clock::now();
  server_.CloseConnections(false);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return Logins().size() >= 3; }, kWait));
  ASSERT_TRUE(WaitReport([&](const Report& r) { return r.reason == 200 && r.serial == vantor::g_reloginSerial; }));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("[ timing ] drop to confirmed relogin: %.1f ms (reconnect interval 50 ms)\n",
              std::chrono::duration<double, std::milli>(elapsed).count());

  const auto logins = Logins();
  // The simple relogin: type 2, the token in the envelope, no identity.
  const auth::UserAuthInner simple = Body(logins[1]);
  EXPECT_EQ(2u, simple.authtype());
  EXPECT_EQ("LINK-1", logins[1].token());
  EXPECT_FALSE(simple.has_username());
  EXPECT_FALSE(simple.has_appid());
  EXPECT_EQ(4242, simple.userid());
  // Refused: a complete relogin follows under the same serial.
  const auth::UserAuthInner complete = Body(logins[2]);
  EXPECT_EQ(1u, complete.authtype());
  EXPECT_EQ("alice", complete.username());
  EXPECT_FALSE(logins[2].has_token());
  EXPECT_EQ(logins[1].protoclientno(), logins[2].protoclientno());

  const auto reports = Reports();
  const auto refused = std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r.reason == 100018; });
  ASSERT_NE(reports.end(), refused);
  EXPECT_FALSE(refused->passed);
  EXPECT_EQ(1, refused->autoReconnect);
  EXPECT_EQ(2, core_->loginProgress());
  EXPECT_EQ("LINK-2", core_->serviceManager()->simplyLoginToken());
}

// Every lost connection is reported under serial 0 with state -1, the
// first one of a session and those after an automatic relogin alike; the
// relogin that was waiting keeps its entry and is answered by its own
// time-out.
TEST_F(LoginTest, EveryDropIsReportedUnderSerialZeroAndTheReloginKeepsItsAnswer) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  AnswerRule silence;
  silence.kind = AnswerRule::Kind::kSilence;
  server_.SetRule(20, silence);
  auto losses = [] {
    std::vector<Report> out;
    for (const Report& r : Reports()) {
      if (r.given == 171314) out.push_back(r);
    }
    return out;
  };
  server_.CloseConnections(false);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return !losses().empty(); }, kWait));
  // The automatic relogin goes out and waits for its answer.
  ASSERT_TRUE(SignalServer::WaitFor([&] { return Logins().size() == 2; }, kWait));
  const uint32_t relogin = vantor::g_reloginSerial;
  ASSERT_NE(0u, relogin);
  EXPECT_EQ(relogin, Logins()[1].protoclientno());
  int waiting = 0;
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] { return core_->serviceManager()->getAckWaitCount(20, &waiting) > 0 && waiting == 1; }, kWait));
  const size_t first = losses().size();
  // The second drop, with nothing to reconnect to.
  server_.Stop();
  ASSERT_TRUE(SignalServer::WaitFor([&] { return losses().size() > first; }, kWait));
  for (const Report& loss : losses()) {
    EXPECT_EQ(0u, loss.serial);
    EXPECT_EQ(-1, loss.state);
  }
  // Its own time-out answers it, or the next login it is pending behind
  // should the client reach a server on that port meanwhile.
  core_->serviceManager()->setAckTimeout(0, 1);
  EXPECT_TRUE(WaitReport(
      [&](const Report& r) { return r.serial == relogin && (r.given == 171137 || r.given == 171141); }));
}

TEST_F(LoginTest, KickOffPushStopsEverything) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  auth::UserAuthRespInner push;
  push.set_authstate(1);
  push.set_kickofftext("elsewhere");
  MsgLiteInner envelope;
  envelope.set_prototype(6);
  envelope.set_protodata(vantor::proto::EncodeDelimited(push));
  ASSERT_EQ(1, server_.Push(envelope));
  ASSERT_TRUE(WaitReport([](const Report& r) { return r.reason == 171147; }));
  const auto reports = Reports();
  const Report kick = reports.back();
  EXPECT_EQ(1, kick.state);
  EXPECT_EQ(0, kick.autoReconnect);
  EXPECT_TRUE(kick.passed);
  EXPECT_EQ(R"({"authState":1,"kickoffText":"elsewhere"})", kick.text);
  EXPECT_EQ(1, g_willClose.load());
  // Released once after the login and once for the kick-off.
  EXPECT_EQ(2, core_->loginCallReleases());
  EXPECT_FALSE(vantor::g_bAuthState);
  EXPECT_TRUE(core_->serviceManager()->simplyLoginToken().empty());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(1u, Logins().size());
  EXPECT_EQ(1, server_.accepted());
}

TEST_F(LoginTest, LossReportsRotateConnectorsThreeTimesEach) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  core_->ProxyAddrListClear();
  for (int port : {1001, 1002, 1003}) {
    vantor::ServiceCoreProxyAddr record;
    record.type = vantor::kServerConnector;
    std::snprintf(record.host, sizeof record.host, "10.0.0.%d", port - 1000);
    record.port = port;
    core_->ProxyAddrListAppend(record);
  }
  std::vector<int> chosen;
  int last_reason = 0;
  for (int i = 0; i < 10; ++i) {
    int reason = 171301, autoReconnect = -1;
    EXPECT_TRUE(core_->parlix_core_process_auth_state(0, &reason, 0, "", &autoReconnect));
    chosen.push_back(core_->serviceManager()->servicePort());
    last_reason = reason;
    if (i < 9) {
      EXPECT_EQ(171301, reason);
    }
  }
  EXPECT_EQ((std::vector<int>{1001, 1001, 1001, 1002, 1002, 1002, 1003, 1003, 1003, 1001}), chosen);
  EXPECT_EQ(171151, last_reason);
  EXPECT_EQ(1001, core_->tcpClient().port());

  // With no network the loss changes nothing.
  vantor::g_NetworkType = vantor::kNetNone;
  int reason = 171301;
  EXPECT_TRUE(core_->parlix_core_process_auth_state(0, &reason, 0, "", nullptr));
  EXPECT_EQ(171301, reason);
  EXPECT_EQ(1001, core_->serviceManager()->servicePort());
}

TEST_F(LoginTest, ReconnectGoesToTheSelectedConnector) {
  SignalServer second;
  ASSERT_TRUE(second.Start());
  second.SetRule(20, LoginOk("LINK-S"));
  const int dead1 = DeadPort(), dead2 = DeadPort();
  UseConnectors({server_.port(), dead1, dead2, second.port()});
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  const auto start = std::chrono::steady_clock::now();
  server_.Stop();
  // The first connector fails its three tries, the dead ones theirs, and
  // the relogin lands on the live one.
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        for (const auto& m : second.Received()) {
          if (m.prototype() == 20) return true;
        }
        return false;
      },
      10s));
  ASSERT_TRUE(WaitReport([&](const Report& r) { return r.reason == 200 && r.serial == vantor::g_reloginSerial; }));
  std::printf("[ timing ] three dead connectors to the live one: %.1f ms (sum of reconnect intervals %d ms)\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), 9 * 50);
  EXPECT_EQ(second.port(), core_->serviceManager()->servicePort());
  second.Stop();
}

TEST_F(LoginTest, PasswordModeHidesFirstRefusalAndStopsAtTheSecond) {
  // The budget counts the connectors loaded before the login starts.
  ASSERT_EQ(0, core_->parlix_core_process_access_server_config(AccessJson({server_.port(), server_.port()}).c_str(), 0));
  UseConnectors({server_.port(), server_.port()});
  // The first refusal waits until the budget is read: it spends the budget.
  std::promise<void> budgetRead;
  std::shared_future<void> gate = budgetRead.get_future().share();
  server_.SetHandler(20, [this, gate](int connection, const MsgLiteInner& request) {
    gate.wait();
    MsgLiteInner answer;
    answer.set_prototype(20);
    answer.set_protoclientno(request.protoclientno());
    answer.set_protoerrorcode(171139);
    server_.SendTo(connection, answer);
  });
  Login l;
  l.mode = 1;
  l.auth_type = 3;
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(l, &serial));
  const int budget = core_->passwordConnectorBudget();
  budgetRead.set_value();
  EXPECT_EQ(1, budget);
  ASSERT_TRUE(WaitReport([](const Report& r) { return r.reason == 171139 && r.passed; }));
  std::vector<Report> refusals;
  for (const auto& r : Reports()) {
    if (r.reason == 171139) refusals.push_back(r);
  }
  ASSERT_EQ(2u, refusals.size());
  EXPECT_FALSE(refusals[0].passed);
  EXPECT_EQ(1, refusals[0].autoReconnect);
  EXPECT_TRUE(refusals[1].passed);
  EXPECT_EQ(0, refusals[1].autoReconnect);
  EXPECT_FALSE(vantor::g_bAuthState);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(2u, Logins().size());
}

// A login under the identity already stored keeps the connection; after
// the service manager's set-up, which forgets the stored user name and token,
// the same identity is new again and the connection is reset first.
TEST_F(LoginTest, SetUpForgetsTheStoredIdentity) {
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&CaptureLine);
  auto resets = [] {
    std::lock_guard<std::mutex> guard(g_lock);
    return std::count_if(g_lines.begin(), g_lines.end(),
                         [](const std::string& l) { return l.find("[network] Tcp Socket Reset") != std::string::npos; });
  };
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  const auto first = resets();
  serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(WaitReport([&](const Report& r) { return r.serial == serial && r.reason == 200; }));
  EXPECT_EQ(first, resets());
  EXPECT_EQ(0, core_->serviceManager()->init(5003001, "127.0.0.1", server_.port()));
  serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  EXPECT_EQ(first + 1, resets());
  ASSERT_TRUE(WaitReport([&](const Report& r) { return r.serial == serial && r.reason == 200; }));
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
}

TEST_F(LoginTest, NoCredentialReachesATraceLine) {
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&CaptureLine);
  const std::string marker = "MARKER-7f3a9";
  server_.SetRule(20, LoginOk(marker + "-link"));
  for (int type : {1, 3, 4}) {
    Login l;
    l.auth_type = type;
    const std::string token = marker + "-token-" + std::to_string(type);
    l.token = token.c_str();
    uint32_t serial = 0;
    ASSERT_EQ(0, DoLogin(l, &serial));
    ASSERT_TRUE(WaitReport([&](const Report& r) { return r.serial == serial && r.reason == 200; }));
  }
  uint32_t relogin = 0;
  ASSERT_EQ(0, core_->serviceManager()->AsynRelogin(&relogin, 1));
  ASSERT_TRUE(WaitReport([&](const Report& r) { return r.serial == relogin && r.reason == 200; }));
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
  std::lock_guard<std::mutex> guard(g_lock);
  ASSERT_FALSE(g_lines.empty());
  for (const auto& line : g_lines) EXPECT_EQ(std::string::npos, line.find(marker)) << line;
}

}  // namespace

namespace {

int KeepAlives(const SignalServer& server) { return server.keep_alives(); }

TEST_F(LoginTest, NetworkChangesKeepAliveReconnectOrStop) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  // LAN to WIFI: a new network, a fresh connection and relogin.
  core_->parlix_core_network_change(vantor::kNetWifi, 0, "10.1.1.5", "home", 0);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.accepted() == 2 && Logins().size() == 2; }, kWait));
  ASSERT_TRUE(WaitReport([&](const Report& r) { return r.reason == 200 && r.serial == vantor::g_reloginSerial; }));

  // The same WIFI again: one keep-alive, no reconnection.
  const int keep_alives = KeepAlives(server_);
  core_->parlix_core_network_change(vantor::kNetWifi, 0, "10.1.1.5", "home", 0);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return KeepAlives(server_) == keep_alives + 1; }, kWait));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(2, server_.accepted());

  // Another address on WIFI reconnects.
  core_->parlix_core_network_change(vantor::kNetWifi, 0, "10.1.1.6", "home", 0);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.accepted() == 3; }, kWait));

  // No network: reported as 171004, connection closed, nothing follows.
  core_->parlix_core_network_change(vantor::kNetNone, 0, "", "", 0);
  ASSERT_TRUE(WaitReport([](const Report& r) { return r.reason == 171004; }));
  EXPECT_FALSE(vantor::g_bConnected);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 0; }, kWait));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(3, server_.accepted());
  EXPECT_EQ("", vantor::NetIp());
}

TEST_F(LoginTest, ReinitialisationGuards) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  EXPECT_EQ(0, core_->ReinitNetwork(10000, 1));
  EXPECT_EQ(-2, core_->ReinitNetwork(10000, 1));
  // The relogin it started is still unanswered or just answered; while it
  // runs an unforced re-initialisation is refused.
  core_->setLoginProgress(1);
  EXPECT_EQ(-1, core_->ReinitNetwork(0, 0));
  // Only a connection the application wants is re-initialised.
  vantor::g_bConnected = false;
  core_->setLoginProgress(3);
  EXPECT_EQ(0, core_->ReinitNetwork(0, 0));
  EXPECT_EQ(3, core_->loginProgress());
}

TEST_F(LoginTest, KeepAliveAndConnectTimeoutTables) {
  core_->parlix_core_setKeepAliveTimeout(vantor::kNetWifi, 30);
  EXPECT_EQ(30000, core_->keepAliveIntervalOf(vantor::kNetWifi));
  EXPECT_EQ(20000, vantor::g_currentKeepAliveIntervalMs.load());
  core_->parlix_core_setKeepAliveTimeout(9, 30);
  EXPECT_EQ(180000, core_->keepAliveIntervalOf(vantor::kNetNone));
  // Seconds whose milliseconds an int holds, the most of them; one more
  // is refused and changes nothing.
  core_->parlix_core_setKeepAliveTimeout(vantor::kNetWifi, 2147483);
  EXPECT_EQ(2147483000, core_->keepAliveIntervalOf(vantor::kNetWifi));
  for (const int seconds : {2147484, std::numeric_limits<int>::max(), -2147484}) {
    core_->parlix_core_setKeepAliveTimeout(vantor::kNetWifi, seconds);
    EXPECT_EQ(2147483000, core_->keepAliveIntervalOf(vantor::kNetWifi)) << seconds;
  }
  core_->parlix_core_setKeepAliveTimeout(vantor::kNetWifi, 30);
  EXPECT_EQ(30000, core_->keepAliveIntervalOf(vantor::kNetWifi));
  vantor::g_NetworkType = vantor::kNet2G;
  core_->parlix_core_setConnectTimeout(vantor::kNet2G, 7000);
  EXPECT_EQ(7000, vantor::g_currentConnectTimeoutMs.load());
  // Neither a type out of the table nor the NONE network (which has no
  // entry) changes the current time-out; the current network's entry does.
  vantor::g_NetworkType = vantor::kNetNone;
  core_->parlix_core_setConnectTimeout(-1, 0);
  EXPECT_EQ(7000, vantor::g_currentConnectTimeoutMs.load());
  vantor::g_NetworkType = vantor::kNetWifi;
  core_->parlix_core_setConnectTimeout(vantor::kNetWifi, 9000);
  EXPECT_EQ(9000, vantor::g_currentConnectTimeoutMs.load());
  core_->parlix_core_setConnectTimeout(vantor::kNet2G, 11000);
  EXPECT_EQ(9000, vantor::g_currentConnectTimeoutMs.load());
  vantor::g_NetworkType = vantor::kNetNone;
  // A pause takes the NONE entry as set, not its default.
  core_->parlix_core_setKeepAliveTimeout(vantor::kNetNone, 240);
  vantor::g_bConnected = false;
  core_->parlix_core_pause_network();
  EXPECT_EQ(240000, vantor::g_currentKeepAliveIntervalMs.load());
}

}  // namespace

namespace {

TEST_F(LoginTest, TransferPolicyMovesToThePreferredConnector) {
  SignalServer preferred;
  ASSERT_TRUE(preferred.Start());
  preferred.SetRule(20, LoginOk("LINK-P"));
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  answer.set_linkid("LINK-1");
  auth::ServerAddr* addr = answer.mutable_transferpolicy()->add_serveraddr();
  addr->set_ip("127.0.0.1");
  addr->set_port(preferred.port());
  answer.mutable_transferpolicy()->add_serveraddr();  // no host: skipped
  answer.mutable_transferpolicy()->set_transfertype(1);
  answer.mutable_loguploadpolicy()->set_nenablelog(1);
  answer.mutable_loguploadpolicy()->set_level(0);
  answer.mutable_loguploadpolicy()->set_loguploadpolicy(2);
  answer.mutable_loguploadpolicy()->set_timeout(10);
  AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(answer);
  server_.QueueRule(20, rule);
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(WaitReport([](const Report& r) { return r.state == 3; }));
  // The server's preferred connector takes the complete relogin.
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        for (const auto& m : preferred.Received()) {
          if (m.prototype() == 20) return true;
        }
        return false;
      },
      kWait));
  const auto reports = Reports();
  EXPECT_FALSE(reports[std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r.state == 3; }) -
                       reports.begin()]
                   .passed);
  int preferred_entries = 0;
  for (const auto& r : core_->ProxyAddrListSnapshot()) {
    if (r.type == vantor::kServerConnector && r.priority == 2) {
      ++preferred_entries;
      EXPECT_EQ(preferred.port(), r.port);
    }
  }
  EXPECT_EQ(1, preferred_entries);
  std::lock_guard<std::mutex> guard(g_lock);
  ASSERT_EQ(1u, g_enableTrace.size());
  EXPECT_EQ(1, g_enableTrace[0][0]);
  EXPECT_EQ(-1, g_enableTrace[0][1]);
  EXPECT_EQ(2, g_enableTrace[0][2]);
  EXPECT_GE(g_enableTrace[0][3], before + 600);
  preferred.Stop();
}

// State 3 moves to the preferred connector by the priority policy: its
// line is written, and without a preferred connector no address is left.
TEST_F(LoginTest, ConnectorSwitchTakesThePreferredConnectorByPriority) {
  // No connection is wanted: the switch chooses, and no attempt's loss
  // rotates the connectors behind the test's back.
  vantor::g_bConnected = false;
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&CaptureLine);
  const int preferred = DeadPort();
  const struct {
    const char* name;
    bool with_preferred;
    std::string host;
    int port;
  } cases[] = {{"preferred", true, "127.0.0.1", preferred}, {"none preferred", false, "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core_->ProxyAddrListClear();
    vantor::ServiceCoreProxyAddr old;
    old.type = vantor::kServerConnector;
    std::snprintf(old.host, sizeof old.host, "10.0.0.9");
    old.port = 1009;
    core_->ProxyAddrListAppend(old);
    if (c.with_preferred) ASSERT_EQ(0, core_->parlix_core_change_auth_ip("127.0.0.1", preferred, 1));
    ASSERT_EQ(0, core_->serviceManager()->setserviceaddr("10.0.0.9", 1009));
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_lines.clear();
    }
    int reason = 200, auto_reconnect = -1;
    EXPECT_FALSE(core_->parlix_core_process_auth_state(0, &reason, 3, "", &auto_reconnect));
    EXPECT_EQ(c.host, core_->serviceManager()->serviceAddress());
    EXPECT_EQ(c.port, core_->serviceManager()->servicePort());
    const std::string line = "parlix_core_set_ServerArr_policy(),[connectHost=" + c.host + ",port=" +
                             std::to_string(c.port) + "]";
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_TRUE(std::any_of(g_lines.begin(), g_lines.end(),
                            [&](const std::string& l) { return l.find(line) != std::string::npos; }));
  }
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
}

TEST_F(LoginTest, ChangeAuthIpWithEmptyHostChangesNothing) {
  const size_t before = core_->ProxyAddrListSnapshot().size();
  EXPECT_EQ(0, core_->parlix_core_change_auth_ip("", 80, 1));
  EXPECT_EQ(0, core_->parlix_core_change_auth_ip(nullptr, 80, 1));
  EXPECT_EQ(before, core_->ProxyAddrListSnapshot().size());
}

}  // namespace

namespace {

TEST_F(LoginTest, AccessLookupDoesNotBlockNetworkPause) {
  const std::string json = AccessJson({server_.port()});
  bool pause_finished = false;
  core_->setBalanceFetcher([&](const std::string&, uint64_t, const std::string&, std::string* out) {
    // A network pause from another thread while the lookup waits: one
    // held back by the lookup ends only after it, however long this waits.
    auto pause = std::async(std::launch::async, [&] { core_->parlix_core_pause_network(); });
    pause_finished = pause.wait_for(kWait) == std::future_status::ready;
    *out = json;
    return 0;
  });
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  EXPECT_TRUE(pause_finished);
  EXPECT_TRUE(LoggedIn());
}

}  // namespace

namespace {

TEST_F(LoginTest, AnotherUserOrAppClosesTheOldConnectionFirst) {
  const std::string json = AccessJson({server_.port()});
  // Whether the old connection was gone while the access lookup ran,
  // before the login connects again.
  std::atomic<int> closed_before_lookup{-1};
  core_->setBalanceFetcher([&](const std::string&, uint64_t, const std::string&, std::string* out) {
    closed_before_lookup =
        server_.accepted() > 0 && SignalServer::WaitFor([&] { return server_.open_connections() == 0; }, 300ms);
    *out = json;
    return 0;
  });
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  struct Case {
    const char* user;
    const char* app;
    bool closes;
  };
  // The same identity in other letter case keeps the connection.
  for (const Case c : {Case{"ALICE", "APP-9", false}, Case{"bob", "APP-9", true}, Case{"bob", "app-10", true}}) {
    SCOPED_TRACE(c.user);
    Login l;
    l.user = c.user;
    l.app = c.app;
    uint32_t next = 0;
    ASSERT_EQ(0, DoLogin(l, &next));
    EXPECT_EQ(c.closes ? 1 : 0, closed_before_lookup.load());
    ASSERT_TRUE(WaitReport([&](const Report& r) { return r.serial == next && r.reason == 200; }));
  }
}

TEST_F(LoginTest, LoginHandsUserAndMediaPolicyToTheCallStateMachine) {
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  answer.set_linkid("LINK-M");
  auto* media = answer.mutable_mediadatauploadpolicy();
  media->set_summaryrule(1);
  media->set_summarytime(30);
  media->set_detailrule(2);
  media->set_detailtime(300);
  AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(answer);
  server_.QueueRule(20, rule);
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  vantor::QuvCallStateMachine* machine = core_->callStateMachine();
  EXPECT_EQ("4242", machine->loginUserId());
  EXPECT_EQ("alice", machine->loginUserName());
  const auto policy = machine->reportMediaStatisticsPolicy();
  EXPECT_EQ(1, policy.summaryRule);
  EXPECT_EQ(30, policy.summaryTime);
  EXPECT_EQ(2, policy.detailRule);
  EXPECT_EQ(300, policy.detailTime);
  // A successful login and a successful relogin each release the calls.
  EXPECT_EQ(1, core_->loginCallReleases());
  server_.CloseConnections(false);
  ASSERT_TRUE(WaitReport([&](const Report& r) { return r.reason == 200 && r.serial == vantor::g_reloginSerial; }));
  EXPECT_EQ(2, core_->loginCallReleases());
}

TEST_F(LoginTest, ForcedLogoffReleasesCallsAndStops) {
  uint32_t serial = 0;
  ASSERT_EQ(0, DoLogin(Login(), &serial));
  ASSERT_TRUE(LoggedIn());
  const int releases = core_->loginCallReleases();
  for (int state : {1, 4}) {
    SCOPED_TRACE(state);
    int reason = 171147, auto_reconnect = -1;
    EXPECT_TRUE(core_->parlix_core_process_auth_state(0, &reason, state, "", &auto_reconnect));
    EXPECT_EQ(0, auto_reconnect);
  }
  EXPECT_EQ(releases + 2, core_->loginCallReleases());
  EXPECT_EQ(2, g_willClose.load());
  EXPECT_EQ(0, core_->loginProgress());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 0; }, kWait));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(1u, Logins().size());
}

}  // namespace
