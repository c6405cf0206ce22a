// Group and presence answers end to end: the group export stores its request
// record, the signalling test server answers, and the group adapter hands the
// application the record with the server's group id; a friend-presence push
// reaches the general structure.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "client/CallBackTables.h"
#include "client/QuvsdkGroupExports.h"
#include "client/SdkAdapters.h"
#include "client/SnMgr.h"
#include "group/CreateGroupResp.pb.h"
#include "login/PublishPresenceResp.pb.h"
#include "qortest_callback_tables.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::PushType;
using qorpeer::SignalServer;

std::mutex g_lock;
std::condition_variable g_changed;
std::string g_created;
std::string g_friends;

void Created(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* group) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_created = std::to_string(clientNo) + "/" + std::to_string(reason) + "/" +
              (group != nullptr ? std::string(group->groupId) + "/" + group->name : std::string("null"));
  g_changed.notify_all();
}
void Friends(int count, const UserState*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_friends = std::to_string(count);
  g_changed.notify_all();
}
std::string WaitFor(std::string& slot) {
  std::unique_lock<std::mutex> guard(g_lock);
  g_changed.wait_for(guard, 30s, [&] { return !slot.empty(); });
  return slot;
}

// Ends the core however the test ends, so later tests start without one.
struct CoreGuard {
  ~CoreGuard() {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
  }
};

TEST(GroupAdaptersServer, CreatedGroupAndFriendPresenceArriveFromTheServer) {
  SignalServer server;
  ASSERT_TRUE(server.Start());
  vantor::SetUnInitializeWaitForTest(0);
  CoreGuard core_guard;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_created.clear();
    g_friends.clear();
  }
  vantor::QorGeneralCallbacks handlers{};
  quvsdk::InstallGroupAdapters(handlers);
  quvsdk::InstallPresenceAdapters(handlers);
  ASSERT_EQ(0, servicecoreInitialize(&handlers));
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->serviceManager()->setMessageContentKey("00112233445566778899aabbccddeeff");
  core->serviceManager()->setLoginUserName("alice");
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core->tcpClient().IsConnected(); }, 30s));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server.open_connections() == 1; }, 30s));

  MessageCallBackInterface message{};
  message.pfonCreateGroup = &Created;
  SetMessageCallBackFunction(&message);
  GeneralCallBackInterface general{};
  general.pfonReceiveFriendsPublishPresence = &Friends;
  SetGeneralCallBackFuction(&general);

  CreateGroupRespInner created;
  created.set_groupid(880042);
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(1);
  wrapper.set_data(vantor::proto::EncodeDelimited(created));
  AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(wrapper);
  server.SetRule(14, rule);
  int serial = 0;
  ASSERT_EQ(0, CreateGroup(&serial, "chess club", 1, "", "", 1, "", 1, 0, "", false));
  ASSERT_GT(serial, 0);
  EXPECT_EQ(std::to_string(serial) + "/200/880042/chess club", WaitFor(g_created));

  PublishPresenceRespInner presence;
  presence.add_friends()->set_useracc("bob");
  presence.add_friends()->set_useracc("cid");
  ASSERT_EQ(1, server.PushOf(PushType::kPublishPresence, vantor::proto::EncodeDelimited(presence)));
  EXPECT_EQ("2", WaitFor(g_friends));

  qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
  qortest::ClearCallbackTable(quvsdk::g_GeneralCallBackInterface);
  quvsdk::CSnMgr::instance().ClearAll();
}

}  // namespace
