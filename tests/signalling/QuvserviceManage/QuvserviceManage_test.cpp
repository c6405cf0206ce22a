#include "QuvserviceManage/QuvserviceManage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "ProtobufCoder.h"
#include "Quvprotobuf/MessageFraming.h"
#include "interactive/interactivemsg.pb.h"
#include "SignalServer.h"
#include "Utility/common/Md5.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "tcp/TcpClient.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::SignalServer;
using vantor::QuvserviceManage;
using vantor::ReqMessage;
using vantor::ResponseRoute;

constexpr auto kWait = 30s;  // only a failing test waits this long

std::string Frame(const MsgLiteInner& m) {
  vantor::TProtobufCoder coder;
  EXPECT_EQ(0, coder.EncodeMessage(&m));
  return std::string(coder.data(), coder.size());
}

MsgLiteInner Answer(uint32_t type, uint32_t serial, uint32_t code) {
  MsgLiteInner m;
  m.set_prototype(type);
  m.set_protoclientno(serial);
  m.set_protoerrorcode(code);
  return m;
}

MsgLiteInner Notification(uint32_t type, uint64_t timestamp = 0, uint32_t msg_type = 3) {
  comm::MsgDataInner payload;
  payload.set_msgtype(msg_type);
  payload.set_data("notice");
  payload.set_version(777);
  MsgLiteInner m;
  m.set_prototype(type);
  m.set_protodata(vantor::proto::EncodeDelimited(payload));
  if (timestamp) m.set_timestamp(timestamp);
  return m;
}

// Records every call the service manager makes outside itself, and owns a
// real TCP connection to the test server for the request thread to use.
class RecordingCore : public vantor::ServiceManagerPeers {
 public:
  struct Call {
    Call(std::string w, uint32_t t = 0, uint32_t s = 0, int c = 0, std::string d = std::string())
        : what(std::move(w)), type(t), serial(s), code(c), data(std::move(d)) {}
    std::string what;
    uint32_t type;
    uint32_t serial;
    int code;
    std::string data;  // protoData, call id or telemetry text
  };

  class Connection : public TcpClient {
   public:
    explicit Connection(RecordingCore* core) : core_(core) {}
    ~Connection() override { Shutdown(); }
    void onConnected() override { core_->Add({"connected"}); }
    void onClosed() override {}
    void onError(int code) override { core_->Add({"tcp error", 0, 0, code}); }
    void onMessage(const std::string& frame) override {
      if (auto* manager = core_->manager.load()) manager->putResData(frame.data(), static_cast<int>(frame.size()));
    }

   private:
    RecordingCore* core_;
  };

  RecordingCore() : connection(this) {}

  int Send(const char* data, size_t length) override {
    std::unique_lock<std::mutex> lock(gate_lock_);
    if (gate_closed_) {
      Add({"held at gate"});
      gate_cond_.wait(lock, [&] { return !gate_closed_; });
    }
    lock.unlock();
    return connection.Send(data, length, "");
  }
  void sendKeepAlive() override { Add({"keepalive"}); }
  void registrationStateChanged(uint32_t serial, int reason, int auth_state, const char* text) override {
    Add({"registrationStateChanged", static_cast<uint32_t>(auth_state), serial, reason, text});
  }
  void parlix_core_reinit_network(int, int) override { Add({"reinit"}); }
  void PostCallIdMessage(const std::string& call_id, int message) override {
    Add({"PostCallIdMessage", 0, 0, message, call_id});
  }
  void TcpProtolBufEventReport(const char* frame, int length) override {
    Add({"call frame", 0, 0, 0, std::string(frame, length)});
  }
  void SendPulvarEvent(const std::string& module, const std::string& category, int code, int level,
                       const std::string& json) override {
    Add({"pulvar " + module + " " + category + " " + std::to_string(level), 0, 0, code, json});
  }
  int64_t ClassUserId() override { return 1001; }
  int64_t ClassId() override { return 2002; }
  void OnAnswer(ResponseRoute route, const MsgLiteInner& e, const ReqMessage& item) override {
    Add({vantor::ResponseRouteName(route), e.prototype(), e.protoclientno(), static_cast<int>(e.protoerrorcode()),
         IsCall(e) ? item.extraData : e.protodata()});
  }
  void OnNotification(ResponseRoute route, const MsgLiteInner& e, const comm::MsgDataInner& payload) override {
    Add({std::string("ntf ") + vantor::ResponseRouteName(route), e.prototype(), 0,
         static_cast<int>(e.protoerrorcode()), std::to_string(e.timestamp()) + "/" + payload.data()});
  }
  void onPushAuthState(const MsgLiteInner& e) override { Add({"onPushAuthState", e.prototype()}); }
  void setonReloginConnector(uint32_t serial, int code, int kind) override {
    Add({"setonReloginConnector " + std::to_string(kind), 0, serial, code});
  }

  void CloseGate() {
    std::lock_guard<std::mutex> lock(gate_lock_);
    gate_closed_ = true;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(gate_lock_);
      gate_closed_ = false;
    }
    gate_cond_.notify_all();
  }

  bool WaitFor(const std::string& what, size_t n, std::chrono::milliseconds timeout = kWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] { return CountLocked(what) >= n; });
  }
  size_t Count(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(what);
  }
  std::vector<Call> Calls(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Call> out;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out), [&](const Call& c) { return c.what == what; });
    return out;
  }
  std::vector<Call> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void Add(Call call) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(std::move(call));
    }
    cond_.notify_all();
  }

  std::atomic<QuvserviceManage*> manager{nullptr};
  Connection connection;

 private:
  static bool IsCall(const MsgLiteInner& e) { return e.prototype() == 127 || e.prototype() == 142; }
  size_t CountLocked(const std::string& what) const {
    return std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.what == what; });
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Call> calls_;
  std::mutex gate_lock_;
  std::condition_variable gate_cond_;
  bool gate_closed_ = false;
};

class ServiceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    clock_ms_ = 1700000000000ull;
    vantor::ServiceManagerTimings timings;
    timings.queue_wait = 10ms;
    timings.sync_wait = 10ms;
    timings.now_ms = [this] { return clock_ms_.load(); };
    manager_ = std::make_unique<QuvserviceManage>(&core_, timings);
    core_.manager = manager_.get();
    core_.connection.Connect("127.0.0.1", server_.port());
    ASSERT_TRUE(core_.WaitFor("connected", 1));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 1; }, kWait));
  }
  void TearDown() override {
    manager_->stopThreads();
    core_.manager = nullptr;
  }

  void Silent(uint32_t type) {
    AnswerRule rule;
    rule.kind = AnswerRule::Kind::kSilence;
    server_.SetRule(type, rule);
  }
  int32_t Request(int type, int msg_type, const std::string& data = "body", bool await_ack = true) {
    int32_t serial = 0;
    EXPECT_EQ(0, manager_->PacketSerializeMsgDataToReq(&serial, type, msg_type, data.data(),
                                                       static_cast<int>(data.size()), "", await_ack, 0, false));
    return serial;
  }
  bool ServerGot(size_t n) {
    return SignalServer::WaitFor([&] { return server_.Received().size() >= n; }, kWait);
  }
  int AckWaitCount() { return manager_->getAckWaitCount(0, nullptr); }
  // One request held inside its send, so that nothing queued from here on
  // joins its write, and two queued behind it. Their serials, in order.
  std::vector<int32_t> HoldThenQueue() {
    core_.CloseGate();
    const size_t held = core_.Count("held at gate");
    std::vector<int32_t> serials{Request(24, 1, "in flight")};
    EXPECT_TRUE(core_.WaitFor("held at gate", held + 1));
    serials.push_back(Request(24, 2, "queued 1"));
    serials.push_back(Request(24, 3, "queued 2"));
    return serials;
  }
  // Returns once the response thread has taken a marker notification, so
  // that a handler that empties the queues has finished doing so.
  void Drain() {
    for (int i = 0; i < 100; ++i) {
      const size_t seen = core_.Count("ntf SignInManager");
      Inject(Notification(55));
      if (core_.WaitFor("ntf SignInManager", seen + 1, 100ms)) return;
    }
    FAIL() << "response thread never drained";
  }
  void Advance(std::chrono::seconds s) { clock_ms_ += static_cast<uint64_t>(s.count()) * 1000; }
  void Inject(const MsgLiteInner& m) {
    const std::string f = Frame(m);
    manager_->putResData(f.data(), static_cast<int>(f.size()));
  }

  SignalServer server_;
  RecordingCore core_;
  std::atomic<uint64_t> clock_ms_{0};
  std::unique_ptr<QuvserviceManage> manager_;
};

TEST(ServiceManagerSerials, ConsecutiveNeverZero) {
  vantor::ServiceManagerPeers none;
  QuvserviceManage manager(&none);
  const int32_t a = manager.getTCPmsgId();
  EXPECT_EQ(a + 1, manager.getTCPmsgId());
  manager.setLastTCPmsgId(-1);
  EXPECT_EQ(1, manager.getTCPmsgId());
  manager.setLastTCPmsgId(INT32_MAX);
  EXPECT_EQ(INT32_MIN, manager.getTCPmsgId());
  // The counter is the process's: later tests go on from where it stood.
  manager.setLastTCPmsgId(a + 1);

  EXPECT_EQ("5.3.1r", manager.sdkVersion());
  manager.setSdkVersion(6012034);
  EXPECT_EQ("6.12.34r", manager.sdkVersion());
  manager.init(5003001, "  10.0.0.1 \t", 8088);
  EXPECT_EQ("5.3.1r", manager.sdkVersion());
  EXPECT_EQ("10.0.0.1", manager.serviceAddress());
  EXPECT_EQ(8088, manager.servicePort());
  int32_t serial = 0;
  EXPECT_EQ(171030, manager.PacketSerializeMsgDataToReq(&serial, 24, 1, nullptr, 3, "", true, 0, false));
  EXPECT_EQ(171030, manager.PacketSerializeMsgDataToReq(nullptr, 24, 1, "abc", 3, "", true, 0, false));
  EXPECT_EQ(0, serial);
}

TEST(ServiceManagerHelpers, LoginSignatureAndMessageId) {
  std::string stamp, signature;
  EXPECT_EQ(171130, QuvserviceManage::makeLoginSignature("user", "", "app", &stamp, &signature));
  EXPECT_EQ(171130, QuvserviceManage::makeLoginSignature(nullptr, "t", "app", &stamp, &signature));
  ASSERT_EQ(0, QuvserviceManage::makeLoginSignature("user", "token", "app", &stamp, &signature));
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(20\d{12})"))) << stamp;
  EXPECT_EQ(Md5HexDigest("appuser" + stamp + "token", true), signature);

  vantor::ServiceManagerPeers none;
  QuvserviceManage manager(&none);
  manager.setAccountNumber(123456789012345ull);
  char id[64] = "";
  int32_t serial = 42;
  manager.makeMessageId(id, &serial);
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(123456789012345\|\d{13}\|42)"))) << id;
  char kept[64] = "already";
  manager.makeMessageId(kept, &serial);
  EXPECT_STREQ("already", kept);
}

TEST_F(ServiceManagerTest, WrapsPayloadUnlessMsgTypeIsNegative) {
  manager_->setClassId(111, 222);
  manager_->setProductCode(3);
  Request(24, -1, "raw bytes");
  int32_t serial = 0;
  ASSERT_EQ(0, manager_->PacketSerializeMsgDataToReq(&serial, 24, 0, "wrapped", 7, "router-1", true, 0, false));
  ASSERT_TRUE(ServerGot(2));
  const auto got = server_.Received();
  EXPECT_EQ("raw bytes", got[0].protodata());
  // The wrapper is length-prefixed inside protoData, as a frame is.
  comm::MsgDataInner payload;
  ASSERT_EQ(static_cast<size_t>(static_cast<uint8_t>(got[1].protodata()[0])), got[1].protodata().size() - 1);
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(got[1].protodata(), &payload));
  EXPECT_TRUE(payload.has_msgtype());
  EXPECT_EQ(0u, payload.msgtype());
  EXPECT_EQ("wrapped", payload.data());
  EXPECT_EQ(111, payload.userclassid());
  EXPECT_EQ(222, payload.mainclassid());
  EXPECT_EQ(3, payload.productcode());
  EXPECT_EQ("router-1", got[1].protorouter());
  EXPECT_EQ(static_cast<uint32_t>(serial), got[1].protoclientno());
  EXPECT_TRUE(std::regex_match(got[1].traceid(), std::regex(R"([0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12})")));
  EXPECT_FALSE(got[0].has_protorouter());
  // Both answered with 200 and routed to the class manager.
  ASSERT_TRUE(core_.WaitFor("ClassManager", 2));
}

TEST_F(ServiceManagerTest, AcknowledgedOnlyRequestTimesOutOnce) {
  AnswerRule ack_only;
  ack_only.kind = AnswerRule::Kind::kAckThenOk;
  ack_only.delay = 1h;  // the 200 never comes
  server_.SetRule(24, ack_only);
  server_.SetRule(20, ack_only);
  const int32_t login = [&] {
    int32_t serial = 0;
    EXPECT_EQ(0, manager_->MsgLiteProtobufAndPutReqMessage(&serial, 20, "auth", 4, 0, 0, 0));
    return serial;
  }();
  ASSERT_TRUE(ServerGot(1));
  const int32_t serial = Request(24, 7);
  ASSERT_TRUE(ServerGot(2));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return AckWaitCount() == 2; }, kWait));
  std::this_thread::sleep_for(50ms);  // the 202s arrive and change nothing
  EXPECT_EQ(2, AckWaitCount());
  EXPECT_EQ(0u, core_.Count("ClassManager"));

  Advance(20s);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(2, AckWaitCount());
  Advance(1s);
  ASSERT_TRUE(core_.WaitFor("ClassManager", 1));
  const auto answer = core_.Calls("ClassManager")[0];
  EXPECT_EQ(static_cast<uint32_t>(serial), answer.serial);
  EXPECT_EQ(171137, answer.code);
  comm::MsgDataInner payload;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(answer.data, &payload));
  EXPECT_EQ(7u, payload.msgtype());
  ASSERT_TRUE(core_.WaitFor("pulvar Native-Common-SDK SDK_MESSAGE 111", 2));
  const auto events = core_.Calls("pulvar Native-Common-SDK SDK_MESSAGE 111");
  EXPECT_EQ(6060301, events[1].code);
  EXPECT_EQ(R"({"userId":1001, "classId":2002, "protoType":24, "msgType":7, "reason":"time out"})", events[1].data);
  // A keep-alive for the business request, none for the login.
  ASSERT_TRUE(core_.WaitFor("keepalive", 1));
  const auto logins = core_.Calls("onAsynlogin");
  ASSERT_EQ(2u, logins.size());  // the login-sent marker, then the time-out
  EXPECT_EQ(100, logins[0].code);
  EXPECT_EQ(static_cast<uint32_t>(login), logins[1].serial);
  EXPECT_EQ(171137, logins[1].code);
  Advance(60s);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(1u, core_.Count("keepalive"));
  EXPECT_EQ(1u, core_.Count("ClassManager"));
  EXPECT_EQ(0, AckWaitCount());
}

TEST_F(ServiceManagerTest, CallRequestsCarryTheirCallId) {
  auto call = [&](const std::string& id) {
    auto request = std::make_shared<ReqMessage>();
    request->protoType = 127;
    request->clientNo = manager_->getTCPmsgId();
    request->extraData = id;
    request->frameData = Frame(Answer(127, request->clientNo, 0));
    manager_->PutBackReqMessage(request);
    return request->clientNo;
  };
  const int32_t answered = call("call-answered");
  ASSERT_TRUE(core_.WaitFor("onAsynManageCall", 1));
  const auto answer = core_.Calls("onAsynManageCall")[0];
  EXPECT_EQ(static_cast<uint32_t>(answered), answer.serial);
  EXPECT_EQ("call-answered", answer.data);

  Silent(127);
  call(std::string(80, 'x'));  // only 64 characters are kept
  ASSERT_TRUE(SignalServer::WaitFor([&] { return AckWaitCount() == 1; }, kWait));
  Advance(21s);
  // The first post is the answered call's own (200).
  ASSERT_TRUE(core_.WaitFor("PostCallIdMessage", 2));
  EXPECT_EQ(200, core_.Calls("PostCallIdMessage")[0].code);
  const auto expired = core_.Calls("PostCallIdMessage")[1];
  EXPECT_EQ(202, expired.code);
  EXPECT_EQ(std::string(64, 'x'), expired.data);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(1u, core_.Count("onAsynManageCall"));
  EXPECT_EQ(0u, core_.Count("keepalive"));
}

TEST_F(ServiceManagerTest, HeldNotificationsReportTheStreamDelayLevel) {
  manager_->setEnableSyncTimestamp(true);
  ASSERT_EQ(0, manager_->setSyncTimestamp(10000));
  Inject(Notification(27, 19000));  // 9 s behind: level 2
  Inject(Notification(27, 30000));  // evaluated at most every 5 s
  const auto events = core_.Calls("pulvar Native-Common-SDK Rtmp-Delay 0");
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(2002017, events[0].code);
  EXPECT_EQ(R"({ "rtmpDelays": 9.00 })", events[0].data);
  EXPECT_EQ(2u, manager_->SyncQueueSize());
}

TEST_F(ServiceManagerTest, EachPendingRequestTimesOutOnItsOwnClock) {
  Silent(24);
  Silent(26);
  const int32_t first = Request(24, 1);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return AckWaitCount() == 1; }, kWait));
  Advance(10s);
  const int32_t second = Request(26, 2);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return AckWaitCount() == 2; }, kWait));
  Advance(11s);
  ASSERT_TRUE(core_.WaitFor("ClassManager", 1));
  EXPECT_EQ(static_cast<uint32_t>(first), core_.Calls("ClassManager")[0].serial);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(0u, core_.Count("CoursewareManager"));
  EXPECT_EQ(1, AckWaitCount());
  Advance(10s);
  ASSERT_TRUE(core_.WaitFor("CoursewareManager", 1));
  EXPECT_EQ(static_cast<uint32_t>(second), core_.Calls("CoursewareManager")[0].serial);
  EXPECT_EQ(171137, core_.Calls("CoursewareManager")[0].code);
  EXPECT_EQ(0, AckWaitCount());
}

TEST_F(ServiceManagerTest, AckThenAnswerReachesTheHandlerOnceAndUnawaitedNeverTimesOut) {
  AnswerRule ack_then_ok;
  ack_then_ok.kind = AnswerRule::Kind::kAckThenOk;
  ack_then_ok.delay = 30ms;
  ack_then_ok.payload = "result";
  server_.SetRule(26, ack_then_ok);
  Silent(28);
  const int32_t serial = Request(26, 2);
  Request(28, 2, "no ack wanted", /*await_ack=*/false);
  ASSERT_TRUE(core_.WaitFor("CoursewareManager", 1));
  ASSERT_TRUE(ServerGot(2));
  std::this_thread::sleep_for(30ms);
  Advance(100s);
  std::this_thread::sleep_for(100ms);
  const auto answers = core_.Calls("CoursewareManager");
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(static_cast<uint32_t>(serial), answers[0].serial);
  EXPECT_EQ(200, answers[0].code);
  EXPECT_EQ("result", answers[0].data);
  EXPECT_EQ(0u, core_.Count("InteractiveManager"));
  EXPECT_EQ(0, AckWaitCount());
}

TEST_F(ServiceManagerTest, SendingALoginFailsEveryPendingRequest) {
  for (uint32_t type : {24u, 26u, 28u, 127u}) Silent(type);
  AnswerRule ack_only;
  ack_only.kind = AnswerRule::Kind::kAckThenOk;
  ack_only.delay = 1h;
  server_.SetRule(20, ack_only);
  const int32_t a = Request(24, 1), b = Request(26, 1), c = Request(28, 1);
  auto call = std::make_shared<ReqMessage>();
  call->protoType = 127;
  call->clientNo = manager_->getTCPmsgId();
  call->extraData = "call-id-0001";
  call->frameData = Frame(Answer(127, call->clientNo, 0));
  manager_->PutBackReqMessage(call);
  ASSERT_TRUE(ServerGot(4));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return AckWaitCount() == 4; }, kWait));
  int32_t login = 0;
  manager_->MsgLiteProtobufAndPutReqMessage(&login, 20, "auth", 4, 0, 0, 0);
  ASSERT_TRUE(core_.WaitFor("InteractiveManager", 1));
  const auto all = core_.All();
  std::vector<std::string> answers;
  for (const auto& call_made : all) {
    // The login handler's own slot-1 report is checked with the login.
    if (call_made.what == "connected" || call_made.what == "registrationStateChanged") continue;
    answers.push_back(call_made.what + "/" + std::to_string(call_made.serial) + "/" + std::to_string(call_made.code));
  }
  // The call machine is told on the request thread, the rest arrive in
  // order on the response thread.
  const auto posted = std::find(answers.begin(), answers.end(), "PostCallIdMessage/0/201");
  ASSERT_NE(answers.end(), posted);
  answers.erase(posted);
  EXPECT_EQ((std::vector<std::string>{"onAsynlogin/" + std::to_string(login) + "/100",
                                      "ClassManager/" + std::to_string(a) + "/171141",
                                      "CoursewareManager/" + std::to_string(b) + "/171141",
                                      "InteractiveManager/" + std::to_string(c) + "/171141"}),
            answers);
  EXPECT_EQ("call-id-0001", core_.Calls("PostCallIdMessage")[0].data);
  // Only the login waits now; the request thread files it after failing the
  // others, so its entry may land just after their answers.
  int logins = 0;
  EXPECT_TRUE(SignalServer::WaitFor([&] { return manager_->getAckWaitCount(20, &logins) == 1; }, kWait));
  EXPECT_EQ(1, logins);
}

TEST_F(ServiceManagerTest, LogoutDropsEverythingQueuedBehindIt) {
  Silent(24);
  Silent(21);
  HoldThenQueue();
  uint32_t logout = 0;
  ASSERT_EQ(0, manager_->Asynlogout(&logout));
  EXPECT_NE(0u, logout);
  EXPECT_EQ(3u, manager_->GetReqQueueSize());
  core_.OpenGate();
  ASSERT_TRUE(ServerGot(2));
  // The queue is emptied before the logout frame goes: nothing can follow it.
  EXPECT_EQ(0u, manager_->GetReqQueueSize());
  const auto got = server_.Received();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(24u, got[0].prototype());
  EXPECT_EQ(21u, got[1].prototype());
  EXPECT_EQ(logout, got[1].protoclientno());
}

// A login or relogin goes out before the requests queued ahead of it, so
// they are sent authenticated and answered once, by the server; only the
// request already on the wire is failed by the login.
TEST_F(ServiceManagerTest, LoginAndReloginOvertakeTheQueuedRequests) {
  const struct {
    const char* name;
    std::function<int(uint32_t*)> queue;
  } cases[] = {
      {"login",
       [&](uint32_t* serial) {
         return manager_->Asynlogin(serial, 77, "alice", "Alice A", "tok", "app-9", 1, 2, true, "imei-1", 5, 0, "",
                                    "", "", "", "", "", 3);
       }},
      {"relogin", [&](uint32_t* serial) { return manager_->AsynRelogin(serial, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t sent_before = server_.Received().size();
    const size_t logins_before = core_.Count("onAsynlogin");
    AnswerRule silence;
    silence.kind = AnswerRule::Kind::kSilence;
    server_.QueueRule(24, silence);  // the one in flight: failed by the login only
    const std::vector<int32_t> serials = HoldThenQueue();
    uint32_t login = 0;
    ASSERT_EQ(0, c.queue(&login));
    core_.OpenGate();
    ASSERT_TRUE(ServerGot(sent_before + 4));
    const auto got = server_.Received();
    std::vector<uint32_t> order;
    for (size_t i = sent_before; i < got.size(); ++i) order.push_back(got[i].prototype());
    EXPECT_EQ((std::vector<uint32_t>{24, 20, 24, 24}), order);
    EXPECT_EQ(login, got[sent_before + 1].protoclientno());
    const std::vector<std::pair<int32_t, int>> expected = {{serials[0], 171141}, {serials[1], 200}, {serials[2], 200}};
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] {
          for (const auto& [serial, code] : expected) {
            bool seen = false;
            for (const auto& call : core_.Calls("ClassManager")) {
              seen |= call.serial == static_cast<uint32_t>(serial) && call.code == code;
            }
            if (!seen) return false;
          }
          return true;
        },
        kWait));
    ASSERT_TRUE(core_.WaitFor("onAsynlogin", logins_before + 1));
    Drain();
    for (int32_t serial : serials) {
      int reports = 0;
      for (const auto& call : core_.Calls("ClassManager")) reports += call.serial == static_cast<uint32_t>(serial);
      EXPECT_EQ(1, reports) << serial;
    }
  }
}

TEST_F(ServiceManagerTest, AnswerTableRoutesEachProtoType) {
  const struct {
    uint32_t type;
    const char* handler;
  } rows[] = {
      {11, "onAsynMultiDeviceOnline"}, {12, "onAsynPublishPresence"}, {14, "onGroupMessageManage"},
      {20, "onAsynlogin"},             {24, "ClassManager"},
      {26, "CoursewareManager"},       {28, "InteractiveManager"},    {30, "onAsynManageConference"},
      {35, "onAsynManageAgoraLive"},   {54, "SignInManager"},         {70, "onAsynPublishPresence_RX"},
      {71, "onAsynGetUserState"},      {72, "onAsynOperateMessage"},  {77, "onAsynSetTopContact"},
      {78, "onAsynGetTopContact"},     {79, "onAsynQueryMsgReceipt"}, {127, "onAsynManageCall"},
      {9998, "onAsynSetPersonInfo"},   {9999, "onAsynGetPersonInfo"}, {47, "onAsynManageMeeting"},
      {131, "onAsynManageMeeting"},    {56, "onAsynMakeCallBack"},    {89, "onAsynEventMessage"},
      {125, "onAsynRestCommand"},      {128, "onAsynMediaStatistics"}, {300, "onAsynThreePartConference"},
      {165, "onAsynManageChatroom"},   {86, "onAsynSetDisturb"},      {88, "onAsynSetUserState"},
      {126, "onAsynCustomerService"},  {172, "onAsynSetPushDetail"},  {1129, "onAsynSendMessage"},
      {1127, "onAsynSyncMessage"},
      {21, "onAsynlogout"},  // last: it also empties the queues
  };
  uint32_t serial = 5000;
  for (const auto& row : rows) {
    const size_t seen = core_.Count(row.handler);
    Inject(Answer(row.type, ++serial, 200));
    ASSERT_TRUE(core_.WaitFor(row.handler, seen + 1)) << row.type;
    const auto calls = core_.Calls(row.handler);
    EXPECT_EQ(row.type, calls.back().type);
    EXPECT_EQ(serial, calls.back().serial);
  }
  Drain();
  // Rows 5 and 73, and unknown types, are dropped; connector codes go to the relogin logic.
  const size_t before = core_.All().size();
  Inject(Answer(5, 1, 200));
  Inject(Answer(73, 2, 200));
  Inject(Answer(4000, 3, 200));
  Inject(Answer(4000, 4, 550123));
  ASSERT_TRUE(core_.WaitFor("setonReloginConnector 0", 1));
  EXPECT_EQ(before + 1, core_.All().size());
  EXPECT_EQ(550123, core_.Calls("setonReloginConnector 0")[0].code);
  EXPECT_EQ(4u, core_.Calls("setonReloginConnector 0")[0].serial);
  // 580002 and 590008 re-initialise the network and are still dispatched.
  Inject(Answer(24, 6, 580002));
  Inject(Answer(24, 7, 590008));
  ASSERT_TRUE(core_.WaitFor("reinit", 2));
}

TEST_F(ServiceManagerTest, NotificationTableRoutesEachProtoType) {
  const struct {
    uint32_t type;
    const char* handler;
  } rows[] = {
      {15, "ntf onGroupNotify"},         {25, "ntf ClassManager"},
      {27, "ntf CoursewareManager"},     {29, "ntf InteractiveManager"},
      {31, "ntf onPushConferenceNotification"}, {55, "ntf SignInManager"},
  };
  for (const auto& row : rows) {
    Inject(Notification(row.type));
    ASSERT_TRUE(core_.WaitFor(row.handler, 1)) << row.type;
    EXPECT_EQ("0/notice", core_.Calls(row.handler)[0].data);
  }
  // Forced log-off and kick-off arrive over the wire, with or without payload.
  MsgLiteInner logoff;
  logoff.set_prototype(1);
  server_.Push(logoff);
  ASSERT_TRUE(core_.WaitFor("registrationStateChanged", 1));
  Drain();  // the handler goes on to empty the queues
  const auto slot1 = core_.Calls("registrationStateChanged")[0];
  EXPECT_EQ(0u, slot1.serial);
  EXPECT_EQ(171147, slot1.code);
  EXPECT_EQ(4u, slot1.type);
  EXPECT_EQ("", slot1.data);
  server_.Push(Notification(6));
  ASSERT_TRUE(core_.WaitFor("onPushAuthState", 1));
  Drain();
  MsgLiteInner bad_payload;
  bad_payload.set_prototype(6);
  bad_payload.set_protodata("\xFF\xFF");
  Inject(bad_payload);
  ASSERT_TRUE(core_.WaitFor("onPushAuthState", 2));
  Drain();

  // protoType 20 without payload: listed network codes start the relogin logic.
  MsgLiteInner lost = Notification(20);
  lost.clear_protodata();
  lost.set_protoerrorcode(171301);
  Inject(lost);
  lost.set_protoerrorcode(171201);
  Inject(lost);
  Inject(Notification(4000));
  MsgLiteInner connector = Notification(4000);
  connector.set_protoerrorcode(551000);
  Inject(connector);
  ASSERT_TRUE(core_.WaitFor("setonReloginConnector 0", 1));
  const auto relogins = core_.Calls("setonReloginConnector -1");
  ASSERT_EQ(1u, relogins.size());
  EXPECT_EQ(171301, relogins[0].code);
  // Call signalling bypasses the queues.
  MsgLiteInner call = Notification(34);
  Inject(call);
  ASSERT_TRUE(core_.WaitFor("call frame", 1));
  EXPECT_EQ(Frame(call), core_.Calls("call frame")[0].data);
}

TEST_F(ServiceManagerTest, KickOffClearsTheQueues) {
  core_.CloseGate();
  Request(24, 1);
  ASSERT_TRUE(core_.WaitFor("held at gate", 1));
  Request(24, 2);
  Request(24, 3);
  MsgLiteInner kick;
  kick.set_prototype(6);
  Inject(kick);
  ASSERT_TRUE(core_.WaitFor("onPushAuthState", 1));
  EXPECT_TRUE(SignalServer::WaitFor([&] { return manager_->GetReqQueueSize() == 0; }, kWait));
  core_.OpenGate();
  ASSERT_TRUE(ServerGot(1));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(1u, server_.Received().size());
}

TEST_F(ServiceManagerTest, WrongTypeAnswerReachesItsHandlerAndTheRequestGets171138) {
  AnswerRule wrong;
  wrong.kind = AnswerRule::Kind::kWrongType;
  wrong.wrong_type = 24;
  server_.SetRule(28, wrong);
  const int32_t serial = Request(28, 9);
  ASSERT_TRUE(core_.WaitFor("ClassManager", 1));
  ASSERT_TRUE(core_.WaitFor("InteractiveManager", 1));
  const auto received = core_.Calls("ClassManager")[0];
  EXPECT_EQ(static_cast<uint32_t>(serial), received.serial);
  EXPECT_EQ(200, received.code);
  const auto verify = core_.Calls("InteractiveManager")[0];
  EXPECT_EQ(static_cast<uint32_t>(serial), verify.serial);
  EXPECT_EQ(171138, verify.code);
  EXPECT_EQ(0, AckWaitCount());
}

std::mutex g_route_lock;
std::vector<vantor::RouteMessageData> g_routed;
std::vector<std::string> g_routed_data;
int RecordRoute(vantor::RouteMessageData* data) {
  std::lock_guard<std::mutex> lock(g_route_lock);
  g_routed.push_back(*data);
  g_routed_data.emplace_back(data->data, data->dataLength);
  return 0;
}
int OtherRoute(vantor::RouteMessageData*) { return 0; }

TEST_F(ServiceManagerTest, RouteModulesTakePrecedence) {
  EXPECT_EQ(0, manager_->registerRouteMessageModule(1000, &OtherRoute));
  EXPECT_EQ(-1, manager_->registerRouteMessageModule(1001, &OtherRoute));
  EXPECT_EQ(-1, manager_->registerRouteMessageModule(-1, &OtherRoute));
  EXPECT_EQ(-1, manager_->registerRouteMessageModule(1000, &RecordRoute));
  EXPECT_EQ(-1, manager_->registerRouteMessageModule(23, nullptr));
  ASSERT_EQ(0, manager_->registerRouteMessageModule(24, &RecordRoute));
  ASSERT_EQ(0, manager_->registerRouteMessageModule(25, &RecordRoute));
  {
    std::lock_guard<std::mutex> lock(g_route_lock);
    g_routed.clear();
    g_routed_data.clear();
  }
  AnswerRule error;
  error.kind = AnswerRule::Kind::kError;
  error.error_code = 404;
  server_.SetRule(24, error);
  comm::MsgDataInner wrapped;  // an error answer carries an empty payload
  const int32_t serial = Request(24, 5);
  server_.Push(Notification(25, 0, 12));
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(g_route_lock);
        return g_routed.size() == 2;
      },
      kWait));
  std::lock_guard<std::mutex> lock(g_route_lock);
  const auto answer = g_routed[0].clientNo ? g_routed[0] : g_routed[1];
  const auto notice = g_routed[0].clientNo ? g_routed[1] : g_routed[0];
  EXPECT_EQ(static_cast<uint32_t>(serial), answer.clientNo);
  EXPECT_EQ(404, answer.reason);
  EXPECT_EQ(24, answer.protoType);
  EXPECT_EQ(-1, answer.msgType);
  EXPECT_EQ(0u, answer.timestamp);
  EXPECT_EQ(0u, notice.clientNo);
  EXPECT_EQ(0, notice.reason);
  EXPECT_EQ(777u, notice.timestamp);
  EXPECT_EQ(12, notice.msgType);
  EXPECT_EQ(25, notice.protoType);
  EXPECT_EQ(0u, core_.Count("ClassManager"));
  EXPECT_EQ(0u, core_.Count("ntf ClassManager"));
}

TEST_F(ServiceManagerTest, SynchronisedPlayingHoldsLateNotifications) {
  manager_->setEnableSyncTimestamp(true);
  EXPECT_EQ(-1, manager_->setSyncTimestamp(0));
  ASSERT_EQ(0, manager_->setSyncTimestamp(10000));
  Inject(Notification(27, 9000));
  ASSERT_TRUE(core_.WaitFor("ntf CoursewareManager", 1));
  Inject(Notification(27, 12000));
  Inject(Notification(25, 50000));               // class notifications are never held
  Inject(Answer(27, 9, 200));                    // nor are answers
  MsgLiteInner late_answer = Answer(26, 10, 200);
  late_answer.set_timestamp(50000);
  Inject(late_answer);
  ASSERT_TRUE(core_.WaitFor("ntf ClassManager", 1));
  ASSERT_TRUE(core_.WaitFor("CoursewareManager", 1));
  EXPECT_EQ(1u, manager_->SyncQueueSize());
  Advance(1s);  // play position 11000
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(1u, core_.Count("ntf CoursewareManager"));
  Advance(1s);  // 12000
  ASSERT_TRUE(core_.WaitFor("ntf CoursewareManager", 2));
  EXPECT_EQ("12000/notice", core_.Calls("ntf CoursewareManager")[1].data);

  // Interactions of category 10 and 11 play at once; other categories wait,
  // and one that does not decode is dropped.
  auto interaction = [](int category, uint64_t ts) {
    businesspb::InteractiveMessageNotification notice;
    auto* msg = notice.mutable_msg();
    msg->set_uuid("u");
    msg->mutable_sourceuseridext()->set_userid(1);
    msg->mutable_sourceuseridext()->set_classid(2);
    msg->mutable_sourceuseridext()->set_schoolid("s");
    msg->set_category(category);
    comm::MsgDataInner payload;
    payload.set_msgtype(401);
    payload.set_data(vantor::proto::EncodeDelimited(notice));
    MsgLiteInner m;
    m.set_prototype(29);
    m.set_protodata(vantor::proto::EncodeDelimited(payload));
    m.set_timestamp(ts);
    return m;
  };
  Inject(interaction(10, 80000));
  Inject(interaction(11, 80000));
  ASSERT_TRUE(core_.WaitFor("ntf InteractiveManager", 2));
  Inject(interaction(12, 80000));
  MsgLiteInner broken = interaction(10, 80000);
  comm::MsgDataInner broken_payload;
  broken_payload.set_msgtype(401);
  broken_payload.set_data(vantor::proto::EncodeDelimited(comm::MsgDataInner()));
  broken.set_protodata(vantor::proto::EncodeDelimited(broken_payload));
  Inject(broken);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(1u, manager_->SyncQueueSize());
  EXPECT_EQ(2u, core_.Count("ntf InteractiveManager"));

  for (uint64_t ts : {90000u, 91000u, 92000u}) Inject(Notification(55, ts));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(4u, manager_->SyncQueueSize());
  // Entering a class empties the queue; switching off releases what is held.
  Request(24, 1);
  EXPECT_EQ(0u, manager_->SyncQueueSize());
  for (uint64_t ts : {90000u, 91000u}) Inject(Notification(55, ts));
  manager_->setEnableSyncTimestamp(false);
  ASSERT_TRUE(core_.WaitFor("ntf SignInManager", 2));
  Inject(Notification(55, 99000));
  ASSERT_TRUE(core_.WaitFor("ntf SignInManager", 3));
}

}  // namespace
