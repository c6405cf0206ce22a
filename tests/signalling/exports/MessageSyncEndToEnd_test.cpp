// Chat end to end through the SDK's exports, the real service manager and
// the trampolines: the offline backlog of a login, then pushes across a gap.
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/CallBackTables.h"
#include "exports_fixture.h"
#include "login/PushMsg.pb.h"
#include "login/PushMsgNotify.pb.h"
#include "login/SyncMsg.pb.h"
#include "login/SyncMsgResp.pb.h"
#include "qortest_callback_tables.h"

namespace {

using qortest::exports::ExportsTest;
using qortest::exports::kWait;
using quvsdk::CClientQor;

struct Seen {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<std::string> got;
  std::vector<std::thread::id> threads;
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    got.push_back(what);
    threads.push_back(std::this_thread::get_id());
    cond.notify_all();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    return cond.wait_for(guard, kWait, [&] { return got.size() >= n; });
  }
};
Seen g_seen;

void OnOffline(const _QuvMessage* m) { g_seen.Add(std::string("offline:") + m->msgContent); }
void OnReceive(const _QuvMessage* m) { g_seen.Add(std::string("receive:") + m->msgContent); }
void OnComplete() { g_seen.Add("complete"); }
void OnState(_QuvConnectState) {}

class MessageSyncEndToEndTest : public ExportsTest {
 protected:
  // Logs in with a login answer carrying version, none when it is 0.
  void LogIn(uint64_t version) {
    InitializeForLogin("3000000009");
    auth::UserAuthRespInner login;
    login.set_authstate(0);
    login.set_connectorid("c-1");
    if (version != 0) login.set_version(version);
    qorpeer::AnswerRule rule;
    rule.payload = vantor::proto::EncodeDelimited(login);
    server_.SetRule(20, rule);

    GeneralCallBackInterface general{};
    general.pfonConnectState = &OnState;
    SetGeneralCallBackFuction(&general);
    MessageCallBackInterface messages{};
    messages.pfonReceiveOfflineMessage = &OnOffline;
    messages.pfonReceiveMessage = &OnReceive;
    messages.pfonOfflineMessageComplete = &OnComplete;
    SetMessageCallBackFunction(&messages);
    CClientQor::instance().SetLocalVersion("", 0);
    CClientQor::instance().SetNewestVersion("", 0);

    LoginInfo info = AliceLogin();
    ASSERT_EQ(0, Login(&info, "1.0"));
    ASSERT_TRUE(WaitLoggedIn());
  }
  void SetUp() override {
    ExportsTest::SetUp();
    std::lock_guard<std::mutex> guard(g_seen.lock);
    g_seen.got.clear();
    g_seen.threads.clear();
  }
  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_GeneralCallBackInterface);
    ExportsTest::TearDown();
  }
};

InstantMessage Message(uint64_t version) {
  InstantMessage m;
  m.set_version(version);
  m.set_msgtype(1);
  m.set_msgid("m" + std::to_string(version));
  m.set_msgcontent("v" + std::to_string(version));
  m.set_msgsender("bob");
  m.set_msgreceiver("alice");
  return m;
}

TEST_F(MessageSyncEndToEndTest, OfflineBacklogThenPushesAcrossAGap) {
  std::mutex syncLock;
  std::vector<std::string> syncLists;
  // Sync requests are answered with exactly the versions they list.
  server_.SetHandler(1127, [&](int connection, const MsgLiteInner& request) {
    SyncMsgInner sync;
    vantor::proto::DecodeDelimited(request.protodata(), &sync);
    {
      std::lock_guard<std::mutex> guard(syncLock);
      syncLists.push_back(sync.version());
    }
    SyncMsgRespInner answer;
    std::stringstream list(sync.version());
    for (std::string item; std::getline(list, item, ',');) *answer.add_messages() = Message(std::stoull(item));
    MsgLiteInner out;
    out.set_prototype(1127);
    out.set_protoclientno(request.protoclientno());
    out.set_protoerrorcode(200);
    out.set_protodata(vantor::proto::EncodeDelimited(answer));
    server_.SendTo(connection, out);
  });
  ASSERT_NO_FATAL_FAILURE(LogIn(10));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return CClientQor::instance().m_nSyncGapVersion == 10; }, kWait));

  PushMsgNotifyInner announce;
  announce.set_version(10);
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kMessageVersion, vantor::proto::EncodeDelimited(announce)));
  ASSERT_TRUE(g_seen.WaitFor(11));

  for (uint64_t v : {11u, 13u}) {
    PushMsgInner push;
    push.set_version(v);
    push.set_msgtype(1);
    push.set_msgid("m" + std::to_string(v));
    push.set_msgcontent("v" + std::to_string(v));
    push.set_msgsender("bob");
    push.set_msgreceiver("alice");
    ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kMessage, vantor::proto::EncodeDelimited(push)));
  }
  ASSERT_TRUE(g_seen.WaitFor(14));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return CClientQor::instance().GetLocalVersion("") == 13; }, kWait));

  std::vector<std::string> expected;
  for (int v = 1; v <= 10; ++v) expected.push_back("offline:v" + std::to_string(v));
  expected.push_back("complete");
  expected.push_back("receive:v11");
  expected.push_back("receive:v13");
  expected.push_back("receive:v12");
  std::lock_guard<std::mutex> guard(g_seen.lock);
  EXPECT_EQ(expected, g_seen.got);
  for (const auto& id : g_seen.threads) EXPECT_EQ(g_seen.threads[0], id);
  std::lock_guard<std::mutex> syncGuard(syncLock);
  ASSERT_EQ(2u, syncLists.size());
  EXPECT_EQ("1,2,3,4,5,6,7,8,9,10", syncLists[0]);
  EXPECT_EQ("12", syncLists[1]);
}

// A user with nothing kept: the login answer has no version, and the
// backlog of nothing ends once, at the first announcement.
TEST_F(MessageSyncEndToEndTest, ALoginWithoutABacklogEndsItOnce) {
  CClientQor::instance().m_nSyncGapVersion = 7;
  ASSERT_NO_FATAL_FAILURE(LogIn(0));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return CClientQor::instance().m_nSyncGapVersion == 0; }, kWait));
  PushMsgNotifyInner announce;
  announce.set_version(0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kMessageVersion, vantor::proto::EncodeDelimited(announce)));
  }
  PushMsgInner push;
  push.set_version(1);
  push.set_msgtype(1);
  push.set_msgid("m1");
  push.set_msgcontent("v1");
  push.set_msgsender("bob");
  push.set_msgreceiver("alice");
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kMessage, vantor::proto::EncodeDelimited(push)));
  ASSERT_TRUE(g_seen.WaitFor(2));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return CClientQor::instance().GetLocalVersion("") == 1; }, kWait));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  EXPECT_EQ((std::vector<std::string>{"complete", "receive:v1"}), g_seen.got);
}

}  // namespace
