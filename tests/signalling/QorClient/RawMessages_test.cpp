// Raw middle-ware messages and the result road, against the signalling test
// server: what the server receives, and what reaches the handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "login/PersonInfoResp.pb.h"
#include "login/PushMsg.pb.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::PushType;
using qorpeer::SignalServer;

constexpr auto kWait = 30s;  // only a failing test waits this long

// What the handlers received, and on which thread.
struct Received {
  std::mutex lock;
  std::condition_variable cond;
  std::string personJson;
  std::string messageJson;
  std::thread::id personThread;
  std::thread::id messageThread;
};
Received g_received;

void OnGetPersonInfo(uint32_t, int, const char* json) {
  std::lock_guard<std::mutex> guard(g_received.lock);
  g_received.personJson = json;
  g_received.personThread = std::this_thread::get_id();
  g_received.cond.notify_all();
}

void OnReceiveMessage(uint64_t, const char* json) {
  std::lock_guard<std::mutex> guard(g_received.lock);
  g_received.messageJson = json;
  g_received.messageThread = std::this_thread::get_id();
  g_received.cond.notify_all();
}

class RawMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    ASSERT_TRUE(server_.Start());
    table_.onGetPersonInfo = &OnGetPersonInfo;
    table_.onReceiveMessage = &OnReceiveMessage;
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    core_ = vantor::FlatLayerCore();
    core_->tcpClient().ConnectServer("127.0.0.1", server_.port());
    ASSERT_TRUE(SignalServer::WaitFor([&] { return core_->tcpClient().IsConnected(); }, kWait));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 1; }, kWait));
  }
  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    server_.Stop();
  }

  std::vector<MsgLiteInner> FramesOf(uint32_t protoType, size_t count) {
    std::vector<MsgLiteInner> frames;
    SignalServer::WaitFor(
        [&] {
          frames.clear();
          for (const auto& m : server_.Received()) {
            if (m.prototype() == protoType) frames.push_back(m);
          }
          return frames.size() >= count;
        },
        kWait);
    return frames;
  }

  SignalServer server_;
  vantor::QorGeneralCallbacks table_{};
  vantor::ServiceCore* core_ = nullptr;
};

TEST_F(RawMessagesTest, BodiesArriveWholeUnderFreshSerialsWrappedByTheirMessageType) {
  const std::string body("raw\0bytes", 9);
  EXPECT_EQ(vantor::ERR_FLAT_BAD_ARGUMENT, vantor::sendRawMsgToServer(40, 0, std::string()));
  ASSERT_EQ(0, vantor::sendRawMsgToServer(40, -1, body));
  ASSERT_EQ(0, vantor::sendRawMsgToUser(40, 0, body));
  const auto frames = FramesOf(40, 2);
  ASSERT_EQ(2u, frames.size());
  EXPECT_NE(0u, frames[0].protoclientno());
  EXPECT_NE(frames[0].protoclientno(), frames[1].protoclientno());
  EXPECT_EQ(body, frames[0].protodata());  // msgType -1: the body as it is
  comm::MsgDataInner wrapped;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frames[1].protodata(), &wrapped));
  EXPECT_EQ(0u, wrapped.msgtype());
  EXPECT_EQ(body, wrapped.data());
}

TEST_F(RawMessagesTest, ProtoType24WithMessageType1ClearsTheSyncQueue) {
  vantor::QuvserviceManage* manager = core_->serviceManager();
  ASSERT_EQ(0, manager->setEnableSyncTimestamp(true));
  ASSERT_EQ(0, manager->setSyncTimestamp(10000));
  comm::MsgDataInner payload;
  payload.set_msgtype(3);
  payload.set_data("notice");
  MsgLiteInner held;
  held.set_prototype(55);
  held.set_protodata(vantor::proto::EncodeDelimited(payload));
  held.set_timestamp(90000);
  ASSERT_EQ(1, server_.Push(held));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return manager->SyncQueueSize() == 1; }, kWait));
  ASSERT_EQ(0, vantor::sendRawMsgToServer(24, 1, "enter"));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return manager->SyncQueueSize() == 0; }, kWait));
  manager->setEnableSyncTimestamp(false);
}

TEST_F(RawMessagesTest, AnAnswerAndAPushReachTheirHandlersOnTheResponseThread) {
  PersonInfoRespInner person;
  person.set_nickname("nick-e2e");
  AnswerRule answer;
  answer.payload = vantor::proto::EncodeDelimited(person);
  server_.SetRule(9999, answer);
  uint32_t serial = 0;
  ASSERT_EQ(0, getPersonInfo(&serial, "bob"));

  PushMsgInner message;
  message.set_version(5);
  message.set_msgtype(1);
  message.set_msgcontent("hello-e2e");
  message.set_msgsender("bob");
  ASSERT_EQ(1, server_.PushOf(PushType::kMessage, vantor::proto::EncodeDelimited(message)));

  std::unique_lock<std::mutex> guard(g_received.lock);
  ASSERT_TRUE(g_received.cond.wait_for(guard, kWait, [] {
    return !g_received.personJson.empty() && !g_received.messageJson.empty();
  }));
  EXPECT_NE(std::string::npos, g_received.personJson.find("nick-e2e"));
  EXPECT_NE(std::string::npos, g_received.messageJson.find("bob"));
  EXPECT_NE(std::this_thread::get_id(), g_received.personThread);
  EXPECT_EQ(g_received.personThread, g_received.messageThread);  // both on the response thread
}

}  // namespace
