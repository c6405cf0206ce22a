// The instant-message adapters with a real service core connected to the
// signalling test server: pushed and synced messages reach the application
// once each, in order, on the receive-message thread; gaps are fetched;
// send, operation and transfer answers hand back the stored request record.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/SdkBase64.h"
#include "Utility/SdkTime.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/QuvsdkCallbacks.h"
#include "client/SnMgr.h"
#include "login/SyncMsg.pb.h"
#include "qortest_sdk_log.h"
#include "servicecore/ServiceCore.h"
#include "qortest_callback_tables.h"
#include "qortest_recorder.h"

namespace {

using namespace std::chrono_literals;
using quvsdk::CClientQor;
using quvsdk::CSnMgr;

constexpr auto kWait = 30s;  // only a failing test waits this long

struct Got {
  std::string what;
  std::string content;
  int32_t offline = 0;
  std::thread::id thread;
};

qortest::Recorder<Got> g_rec;

// The senders of received messages, in delivery order.
std::mutex g_senderLock;
std::vector<std::string> g_senders;  // guarded by g_senderLock
std::vector<std::string> TakeSenders() {
  std::lock_guard<std::mutex> guard(g_senderLock);
  return std::move(g_senders);
}

void OnReceive(const _QuvMessage* m) {
  {
    std::lock_guard<std::mutex> guard(g_senderLock);
    g_senders.push_back(m->sender);
  }
  g_rec.Add({"receive", m->msgContent, m->isReceiveOfflineMsg});
}
void OnOffline(const _QuvMessage* m) { g_rec.Add({"offline", m->msgContent, m->isReceiveOfflineMsg}); }
void OnComplete() { g_rec.Add({"complete", "", 0}); }
void OnConference(const _QuvConfNtyMsg*, const char*) { g_rec.Add({"conference", "", 0}); }
void OnSendText(unsigned int clientNo, int reason, const _QuvMessage* m) {
  g_rec.Add({"sent:" + std::to_string(clientNo) + "/" + std::to_string(reason), m->msgContent, 0});
}
void OnDelete(unsigned int clientNo, int reason, int kind, const char* msgId) {
  g_rec.Add({"delete:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + std::to_string(kind), msgId,
             0});
}
void OnWithdraw(unsigned int clientNo, int) { g_rec.Add({"withdraw:" + std::to_string(clientNo), "", 0}); }
void OnRead(unsigned int clientNo, int) { g_rec.Add({"read:" + std::to_string(clientNo), "", 0}); }
void OnMediaFile(unsigned int clientNo, int reason, const _QuvMessage* m, const void*) {
  g_rec.Add({"media:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + m->fileUrl,
             m->offsetJson ? m->offsetJson : "(null)", 0});
}
void OnProgress(unsigned int clientNo, uint64_t done, uint64_t size, const _QuvMessage* m) {
  g_rec.Add({"progress:" + std::to_string(clientNo) + "/" + std::to_string(done) + "/" + std::to_string(size) + "/" +
                 std::to_string(m->fileSize),
             "", 0});
}
void OnDownload(unsigned int clientNo, int reason, const _QuvMessage* m) {
  g_rec.Add({"download:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + std::to_string(m->offset),
             "", 0});
}
void OnNoVersion(const _QuvMessage* m) { g_rec.Add({"noversion:" + std::to_string(m->msgType), m->msgContent, 0}); }
void OnMcmCmd(const QueueInfo* q) {
  g_rec.Add({"cmd:" + std::to_string(q->event) + "/" + q->userAccount + "/" + std::to_string(q->queueType), "", 0});
}

uint32_t g_nextSerial = 5000;
int32_t NextSerial() { return static_cast<int32_t>(++g_nextSerial); }

uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }

// Message contents travel Base64-encoded.
std::string B64(const std::string& text) {
  std::vector<char> out(text.size() * 2 + 8);
  quvsdk::Base64Encode(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return out.data();
}

std::string MessageJson(uint64_t version, int type, const std::string& content) {
  return R"({"msgType":)" + std::to_string(type) + R"(,"msgContent":")" + B64(content) +
         R"(","msgSender":"bob","msgReceiver":"me","msgId":"m)" + std::to_string(version) + R"(","version":)" +
         std::to_string(version) + "}";
}
std::string Batch(const std::vector<std::pair<uint64_t, int>>& messages) {
  std::string out = R"({"messages":[)";
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i != 0) out += ",";
    out += MessageJson(messages[i].first, messages[i].second, "v" + std::to_string(messages[i].first));
  }
  return out + "]}";
}

class MessageAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    ASSERT_TRUE(server_.Start());
    ASSERT_EQ(0, servicecoreInitialize(&core_table_));
    core_ = vantor::FlatLayerCore();
    core_->tcpClient().ConnectServer("127.0.0.1", server_.port());
    ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return core_->tcpClient().IsConnected(); }, kWait));
    MessageCallBackInterface messages{};
    messages.pfonReceiveMessage = &OnReceive;
    messages.pfonReceiveOfflineMessage = &OnOffline;
    messages.pfonOfflineMessageComplete = &OnComplete;
    messages.pfonSendTextMessage = &OnSendText;
    messages.pfonDeleteMessage = &OnDelete;
    messages.pfonWithDrawMessage = &OnWithdraw;
    messages.pfonReadMessage = &OnRead;
    messages.pfonSendMediaFile = &OnMediaFile;
    messages.pfonRateOfProgressAttach = &OnProgress;
    messages.pfonDownloadFileComplete = &OnDownload;
    messages.pfononReceiveNoVersionMessage = &OnNoVersion;
    messages.pfonReceiveMcmCmdMessage = &OnMcmCmd;
    SetMessageCallBackFunction(&messages);
    ConfCallBackInterface conf{};
    conf.pfonReceivedConferenceNotification = &OnConference;
    SetConfCallBackFuction(&conf);
    client().SetLocalVersion("", 0);
    client().SetNewestVersion("", 0);
    client().m_bSyncing = 0;
    client().m_nSyncGapVersion = 0;
    client().m_bOfflineBacklogOpen = 0;
    client().m_nSyncMessageMaxTimes = 0;
    client().m_nLastFetchedVersion = 0;
    CSnMgr::instance().ClearAll();
    CSnMgr::SetSerialSourceForTest(&NextSerial);
    CClientQor::SetSyncRetryWaitForTest(0);
    client().StartReceiveThread();
    g_rec.Take();
    TakeSenders();
  }
  void TearDown() override {
    client().RequestReceiveThreadStop();
    client().WaitReceiveThreadStopped();
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    server_.Stop();
    CSnMgr::instance().ClearAll();
    CSnMgr::SetSerialSourceForTest(nullptr);
    CClientQor::SetSyncRetryWaitForTest(-1);
    quvsdk::SetTimeMillisClockForTest(nullptr);
    qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_ConfCallBackInterface);
    client().AdvancePastPushedAhead();
  }
  static CClientQor& client() { return CClientQor::instance(); }

  std::vector<std::string> SyncRequests() {
    std::vector<std::string> lists;
    for (const auto& frame : server_.Received()) {
      if (frame.prototype() != 1127) continue;
      SyncMsgInner request;
      if (vantor::proto::DecodeDelimited(frame.protodata(), &request) == vantor::proto::DecodeStatus::kOk) {
        lists.push_back(request.version());
      }
    }
    return lists;
  }
  bool WaitForSyncRequests(size_t count) {
    return qorpeer::SignalServer::WaitFor([&] { return SyncRequests().size() >= count; }, kWait);
  }

  qortest::SdkLogCapture log_;
  qorpeer::SignalServer server_;
  vantor::QorGeneralCallbacks core_table_{};
  vantor::ServiceCore* core_ = nullptr;
};

std::vector<std::string> Contents(const std::vector<Got>& got) {
  std::vector<std::string> out;
  for (const Got& g : got) out.push_back(g.what + ":" + g.content);
  return out;
}

TEST_F(MessageAdaptersTest, PushAcrossAGapIsDeliveredOnceAndTheGapIsFetched) {
  client().SetLocalVersion("", 10);
  client().SetNewestVersion("", 10);
  CClientQor::onReceiveMessage(11, MessageJson(11, 1, "v11").c_str());
  CClientQor::onReceiveMessage(13, MessageJson(13, 1, "v13").c_str());
  ASSERT_TRUE(g_rec.WaitFor(2));
  EXPECT_EQ(11u, client().GetLocalVersion(""));
  ASSERT_TRUE(WaitForSyncRequests(1));
  EXPECT_EQ(std::vector<std::string>{"12"}, SyncRequests());

  // The answer carries 12 (and 13 again): 12 arrives, 13 not twice.
  CClientQor::onSyncMessage(1, 200, Batch({{12, 1}, {13, 1}}).c_str());
  CClientQor::onReceiveMessage(13, MessageJson(13, 1, "v13").c_str());
  ASSERT_TRUE(g_rec.WaitFor(3));
  EXPECT_EQ(13u, client().GetLocalVersion(""));
  const auto got = g_rec.Take();
  EXPECT_EQ((std::vector<std::string>{"receive:v11", "receive:v13", "receive:v12"}), Contents(got));
  for (const Got& g : got) EXPECT_EQ(got[0].thread, g.thread);
  EXPECT_EQ(1u, SyncRequests().size());
}

TEST_F(MessageAdaptersTest, SyncBatchDeliversInOrderAndKeepsWhatFollowsAGap) {
  client().SetLocalVersion("", 4);
  client().SetNewestVersion("", 6);
  CClientQor::onSyncMessage(1, 200, Batch({{5, 1}, {6, 1}, {8, 1}}).c_str());
  ASSERT_TRUE(g_rec.WaitFor(2));
  EXPECT_EQ((std::vector<std::string>{"receive:v5", "receive:v6"}), Contents(g_rec.Take()));
  EXPECT_EQ(6u, client().GetLocalVersion(""));
  EXPECT_EQ(1u, CSnMgr::instance().GetSyncMessageMapSize());
}

TEST_F(MessageAdaptersTest, OfflineBacklogEndsOnceAtTheLoginVersion) {
  client().m_nSyncGapVersion = 3;
  client().m_bOfflineBacklogOpen = 1;
  client().SetNewestVersion("", 3);
  CClientQor::onSyncMessage(1, 200, Batch({{1, 1}, {2, 1}, {3, 1}}).c_str());
  ASSERT_TRUE(g_rec.WaitFor(4));
  const auto got = g_rec.Take();
  EXPECT_EQ((std::vector<std::string>{"offline:v1", "offline:v2", "offline:v3", "complete:"}), Contents(got));
  EXPECT_EQ(1, got[0].offline);
  EXPECT_EQ(0u, client().m_nSyncGapVersion);
}

// Only the drain of waiting messages reads the login state; a batch hands
// these types on as they came, and its lines are its own.
TEST_F(MessageAdaptersTest, SyncBatchTakesLoginStateTypesAsOrdinaryMessages) {
  const std::string content = R"({"loginType":3,"member":"alice"})";
  uint64_t version = 0;
  for (int type : {1, 5, 11, 26, 29}) {
    SCOPED_TRACE(type);
    ++version;
    client().SetNewestVersion("", version);
    const std::string batch = R"({"messages":[)" + MessageJson(version, type, content) + "]}";
    CClientQor::onSyncMessage(1, 200, batch.c_str());
    ASSERT_TRUE(g_rec.WaitFor(1));
    const auto got = g_rec.Take();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("receive", got[0].what);
    EXPECT_EQ(content, got[0].content);
    EXPECT_EQ(std::vector<std::string>{"bob"}, TakeSenders());
  }
  EXPECT_TRUE(log_.Contains("      quvsdk::CClientQor::onSyncMessage pfonReceiveMessage insert the callbackFunc!   bob   "))
      << log_.Text();
  EXPECT_FALSE(log_.Contains("HandleUserLoginStateChange")) << log_.Text();
}

TEST_F(MessageAdaptersTest, ConferenceInvitationsPushedAndSynced) {
  const std::string invite =
      R"({"msgType":50,"msgContent":")" + B64(R"({"noteType":3})") + R"(","msgSender":"bob","msgId":"c1"})";
  client().SetLocalVersion("", 1);
  CClientQor::onReceiveMessage(2, invite.c_str());
  ASSERT_TRUE(g_rec.WaitFor(2));
  auto got = g_rec.Take();
  std::vector<std::string> kinds;
  for (const Got& g : got) kinds.push_back(g.what);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ((std::vector<std::string>{"conference", "receive"}), kinds);

  // Synced: only the conference; without a conference member the rest of
  // the batch still arrives.
  qortest::ClearCallbackTable(quvsdk::g_ConfCallBackInterface);
  client().SetNewestVersion("", 4);
  const std::string batch = R"({"messages":[)" + invite.substr(0, invite.size() - 1) + R"(,"version":3},)" +
                            MessageJson(4, 1, "after") + "]}";
  CClientQor::onSyncMessage(1, 200, batch.c_str());
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ((std::vector<std::string>{"receive:after"}), Contents(g_rec.Take()));
  EXPECT_EQ(4u, client().GetLocalVersion(""));
}

TEST_F(MessageAdaptersTest, RetriesAndMissingVersions) {
  client().SetLocalVersion("", 20);
  client().SetNewestVersion("", 22);
  client().m_bSyncing = 1;
  CClientQor::onSyncMessage(1, 171137, nullptr);  // waits (0 ms here), then asks again
  ASSERT_TRUE(WaitForSyncRequests(1));
  EXPECT_EQ("21,22", SyncRequests().back());

  // No gap open: the second 580005 skips exactly one version.
  CClientQor::onSyncMessage(1, 580005, nullptr);
  EXPECT_EQ(20u, client().GetLocalVersion(""));
  CClientQor::onSyncMessage(1, 580005, nullptr);
  EXPECT_EQ(21u, client().GetLocalVersion(""));
  EXPECT_EQ(0, client().m_nSyncMessageMaxTimes);

  // With the offline gap open: the range of the last fetch is skipped.
  client().m_nSyncGapVersion = 30;
  client().SetNewestVersion("", 30);
  client().m_nLastFetchedVersion = 25;
  CClientQor::onSyncMessage(1, 580005, nullptr);
  EXPECT_EQ(25u, client().GetLocalVersion(""));
}

TEST_F(MessageAdaptersTest, SendAnswerDeliversTheStoredRecordAndStampsItsEntry) {
  g_now = 1000000;
  quvsdk::SetTimeMillisClockForTest(&FakeNow);
  const int32_t serial = CSnMgr::instance().SetSendTextMessage("bob", "as sent", 1, "", "", false, "");
  ASSERT_GT(serial, 0);
  CClientQor::onSendTextMessage(static_cast<uint32_t>(serial), 200, R"({"msgContent":"from the answer"})");
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ((std::vector<std::string>{"sent:" + std::to_string(serial) + "/200:as sent"}), Contents(g_rec.Take()));
  ASSERT_NE(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false));
  g_now += 10001;
  CSnMgr::instance().ClearTimeoutCache(CSnMgr::kCacheTimeoutMs);
  EXPECT_EQ(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false));

  // A failed (here timed-out) answer stamps its record as well; a send that
  // no answer reaches goes once its message's time-out and the cache's have
  // passed.
  const int32_t failed = CSnMgr::instance().SetSendTextMessage("bob", "lost", 1, "", "", false, "");
  const int32_t unanswered = CSnMgr::instance().SetSendTextMessage("bob", "dropped", 1, "", "", false, "");
  EXPECT_EQ(2u, CSnMgr::instance().GetUnansweredSendCount());
  CClientQor::onSendTextMessage(static_cast<uint32_t>(failed), 171137, nullptr);
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ((std::vector<std::string>{"sent:" + std::to_string(failed) + "/171137:lost"}), Contents(g_rec.Take()));
  EXPECT_EQ(1u, CSnMgr::instance().GetUnansweredSendCount());
  g_now += 10001;
  CSnMgr::instance().ClearTimeoutCache(CSnMgr::kCacheTimeoutMs);
  EXPECT_EQ(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(failed), false));
  EXPECT_NE(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(unanswered), false));
  g_now += CSnMgr::SendAnswerWaitMs() - 10001;
  EXPECT_NE(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(unanswered), false));
  g_now += 1;
  EXPECT_EQ(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(unanswered), false));
  EXPECT_EQ(0u, CSnMgr::instance().GetUnansweredSendCount());

  // No entry: nothing, and the next delivery is the one that follows.
  CClientQor::onSendTextMessage(4242, 200, "{}");
  CClientQor::onReceiveNoVersionMessage(MessageJson(0, 12, "nv").c_str());
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ((std::vector<std::string>{"noversion:12:nv"}), Contents(g_rec.Take()));
}

TEST_F(MessageAdaptersTest, OperationAnswersByStoredKind) {
  struct Row {
    int kind;
    std::string expect;
  };
  for (const Row& row : {Row{0, "delete:"}, Row{1, "withdraw:"}, Row{3, "read:"}}) {
    SCOPED_TRACE(row.kind);
    const int32_t serial = CSnMgr::instance().SetOperateMessage(row.kind, "mid-7");
    CClientQor::onOperateMessage(static_cast<uint32_t>(serial), 200);
    ASSERT_TRUE(g_rec.WaitFor(1));
    const auto got = g_rec.Take();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0u, got[0].what.rfind(row.expect + std::to_string(serial), 0)) << got[0].what;
    if (row.kind == 0) {
      EXPECT_EQ("delete:" + std::to_string(serial) + "/200/0", got[0].what);
      EXPECT_EQ("mid-7", got[0].content);
    }
    EXPECT_EQ(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false));
  }
  MessageCallBackInterface none{};
  SetMessageCallBackFunction(&none);
  qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
  SetMessageCallBackFunction(&none);
  // Nobody listens: the answer still takes its record.
  const int32_t unheard = CSnMgr::instance().SetOperateMessage(1, "mid-8");
  CClientQor::onOperateMessage(static_cast<uint32_t>(unheard), 200);
  EXPECT_EQ(nullptr, CSnMgr::instance().GetCache(static_cast<uint32_t>(unheard), false));
}

TEST_F(MessageAdaptersTest, TransfersHandTheStoredRecordBackAtOnce) {
  const int32_t up = CSnMgr::instance().SetSendMediaMessage("bob", "", "a.png", 3, "", 0, "", false, nullptr);
  CClientQor::onRateOfProgressAttach(static_cast<uint32_t>(up), 512, 4096);
  CClientQor::onUploadFile(static_cast<uint32_t>(up), 0, 1024, "http://files/a.png", nullptr, nullptr);
  const int32_t down = CSnMgr::instance().SetDownloadFileMessage("bob", "me", "http://f/b", "b.png", "m9", 0, 3);
  CClientQor::onDownloadFile(static_cast<uint32_t>(down), 200, 77);
  const auto got = g_rec.Take();  // all called at once, on this thread
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ("progress:" + std::to_string(up) + "/512/4096/4096", got[0].what);
  EXPECT_EQ("media:" + std::to_string(up) + "/200/http://files/a.png", got[1].what);
  EXPECT_EQ("\"offset\":\"1024\"", got[1].content);
  EXPECT_EQ("download:" + std::to_string(down) + "/200/77", got[2].what);
  EXPECT_EQ(std::this_thread::get_id(), got[0].thread);
  EXPECT_EQ(0u, CSnMgr::instance().GetCacheSize());

  CClientQor::onUploadFile(999, 200, 5, nullptr, nullptr, nullptr);
  EXPECT_TRUE(log_.Contains("      quvsdk::CClientQor::onUploadFile clientno:999 reason:200,offset:5 , fileUrl:null\r\n"));
}

TEST_F(MessageAdaptersTest, NoVersionTypesVersionQueryAndCommands) {
  CClientQor::onReceiveNoVersionMessage(MessageJson(0, 1, "dropped").c_str());
  CClientQor::onReceiveNoVersionMessage(MessageJson(0, 26, "kept").c_str());
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ((std::vector<std::string>{"noversion:26:kept"}), Contents(g_rec.Take()));

  uint64_t version = 99;
  CClientQor::onGetMsgVersion(&version);
  EXPECT_EQ(99u, version);
  client().SetLocalVersion("", 7);
  CClientQor::onGetMsgVersion(&version);
  EXPECT_EQ(7u, version);

  CClientQor::onReceiveMcmCmdMessage(4294967301ULL, "not json");
  CClientQor::onReceiveMcmCmdMessage(4294967301ULL, R"({"userAccount":"u1","queueType":4})");
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ((std::vector<std::string>{"cmd:5/u1/4:"}), Contents(g_rec.Take()));
  // The entry lines show the event as delivered; the delivery writes none.
  EXPECT_TRUE(log_.Contains("      quvsdk::CClientQor::onReceiveMcmCmdMessage event:5, jsonString:not json\r\n"))
      << log_.Text();
  EXPECT_FALSE(log_.Contains("onReceiveMcmCmdMessageProc")) << log_.Text();
}

}  // namespace
