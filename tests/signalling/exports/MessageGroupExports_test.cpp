// Instant messages, message operations and groups through the SDK's
// exports, decoded at the signalling test server.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Quvprotobuf/ContentCodec.h"
#include "base/MsgData.pb.h"
#include "client/CallBackTables.h"
#include "client/SnMgr.h"
#include "exports_fixture.h"
#include "group/SearchGroups.pb.h"
#include "group/SendGroupMsg.pb.h"
#include "group/SetGroupMessagRule.pb.h"
#include "login/MsgOperation.pb.h"
#include "login/SendMsg.pb.h"
#include "qortest_callback_tables.h"

namespace {

using qortest::exports::ExportsTest;

template <class M>
M Decoded(const std::string& bytes) {
  M m;
  EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(bytes, &m));
  return m;
}

// The send answers the application heard: serial, reason and receiver.
struct SendAnswer {
  unsigned serial;
  int reason;
  std::string receiver;
};
std::mutex g_sendLock;
std::condition_variable g_sendCond;
std::vector<SendAnswer> g_sends;  // guarded by g_sendLock

void OnSendText(unsigned serial, int reason, const _QuvMessage* message) {
  std::lock_guard<std::mutex> guard(g_sendLock);
  g_sends.push_back({serial, reason, message != nullptr ? message->receiver : "(null)"});
  g_sendCond.notify_all();
}

SendAnswer WaitSendAnswer(unsigned serial) {
  std::unique_lock<std::mutex> guard(g_sendLock);
  SendAnswer found{0, -1, ""};
  g_sendCond.wait_for(guard, qortest::exports::kWait, [&] {
    for (const SendAnswer& a : g_sends) {
      if (a.serial == serial) found = a;
    }
    return found.serial == serial;
  });
  return found;
}

std::string Content(const std::string& stored, uint32_t length) {
  std::string plain;
  EXPECT_EQ(200, vantor::proto::InflateContent(stored, length, &plain));
  return plain;
}

class MessageGroupExportsTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    InitializeConnected();
    core()->serviceManager()->setLoginUserName("alice");
    // Plain frames, so that the test reads them as the server would after
    // deciphering.
    setEncryptEnabled(false);
  }

  MsgLiteInner Frame(int serial) {
    MsgLiteInner frame;
    EXPECT_TRUE(ServerGot(static_cast<uint32_t>(serial), &frame)) << serial;
    return frame;
  }
  SendMsgInner TextFrame(int serial) { return Decoded<SendMsgInner>(Frame(serial).protodata()); }
  // Type 1 is the default and travels as no type.
  static uint32_t TypeOf(const SendMsgInner& m) { return m.has_msgtype() ? m.msgtype() : 1u; }
};

TEST_F(MessageGroupExportsTest, RecordsOfAClosedCoreDoNotMeetTheNextCoresSerials) {
  {
    std::lock_guard<std::mutex> guard(g_sendLock);
    g_sends.clear();
  }
  MessageCallBackInterface table{};
  table.pfonSendTextMessage = &OnSendText;
  SetMessageCallBackFunction(&table);
  struct Forget {
    ~Forget() { qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface); }
  } forget;
  qorpeer::AnswerRule silent;
  silent.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(1129, silent);
  int first = 0;
  ASSERT_EQ(0, SendTextMessage(&first, "carol", "never answered", 1, "", ""));
  Frame(first);
  ASSERT_EQ(0, QUVSDK_UnInitialize());
  // Its answer can come no more: the record went with the core.
  EXPECT_EQ(0u, quvsdk::CSnMgr::instance().GetCacheSize());

  // The next core numbers on from the last one.
  server_.SetRule(1129, qorpeer::AnswerRule{});
  Initialize();
  core()->tcpClient().ConnectServer("127.0.0.1", server_.port());
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return core()->tcpClient().IsConnected(); }, qortest::exports::kWait));
  setEncryptEnabled(false);
  int second = 0;
  ASSERT_EQ(0, SendTextMessage(&second, "dave", "answered", 1, "", ""));
  EXPECT_GT(second, first);
  const SendAnswer answer = WaitSendAnswer(static_cast<unsigned>(second));
  EXPECT_EQ(200, answer.reason);
  EXPECT_EQ("dave", answer.receiver);
}

TEST_F(MessageGroupExportsTest, ASilentServerHoldsTheUnansweredSendsAtTheirBound) {
  qorpeer::AnswerRule silent;
  silent.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(1129, silent);
  server_.SetRule(14, silent);  // group messages
  // No time-out answer may free a place while the flood runs.
  core()->serviceManager()->setAckTimeout(0, 3600);
  constexpr int kMessages = 100000;
  constexpr int kBound = static_cast<int>(quvsdk::CSnMgr::kMaxUnansweredSends);
  int accepted = 0, refused = 0;
  for (int i = 0; i < kMessages; ++i) {
    int serial = 0;
    char msgId[128] = {};
    const int ret = i % 2 == 0 ? SendTextMessage(&serial, "bob", "hello", 1, "", "")
                               : SendGroupMessage(&serial, "100", nullptr, "hello", 1, "", msgId, "Ann", "");
    if (ret == 0) {
      ++accepted;
    } else {
      ASSERT_EQ(quvsdk::CSnMgr::kErrSendsWaiting, ret) << i;
      ++refused;
    }
  }
  EXPECT_EQ(kBound, accepted);
  EXPECT_EQ(kMessages - kBound, refused);
  EXPECT_EQ(quvsdk::CSnMgr::kMaxUnansweredSends, quvsdk::CSnMgr::instance().GetUnansweredSendCount());
  // What went out waits in the acknowledgement table, and nothing more.
  int waiting = 0;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        int messages = 0, groups = 0;
        core()->serviceManager()->getAckWaitCount(1129, &messages);
        core()->serviceManager()->getAckWaitCount(14, &groups);
        waiting = messages + groups;
        return waiting == kBound;
      },
      qortest::exports::kWait))
      << waiting;

  // The messages' time-out answers them: their records go, and sending works
  // again.
  core()->serviceManager()->setAckTimeout(0, 0);
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [] { return quvsdk::CSnMgr::instance().GetUnansweredSendCount() == 0; }, qortest::exports::kWait));
  int serial = 0;
  EXPECT_EQ(0, SendTextMessage(&serial, "bob", "again", 1, "", ""));
}

TEST_F(MessageGroupExportsTest, TextMessagesByType) {
  const std::string longest(8192, 'm');
  const std::string tooLong(8193, 'm');
  int serial = -5;
  EXPECT_EQ(170001, SendTextMessage(&serial, nullptr, tooLong.c_str(), 1, "", ""));
  EXPECT_EQ(170002, SendTextMessage(&serial, nullptr, "hi", 1, "", ""));
  EXPECT_EQ(-5, serial);

  ASSERT_EQ(0, SendTextMessage(&serial, "bob", longest.c_str(), 5, "", ""));
  const SendMsgInner plain = TextFrame(serial);
  EXPECT_EQ(1u, TypeOf(plain));
  EXPECT_EQ(longest, Content(plain.msgcontent(), plain.msgcontentlen()));
  // The message record waits for the answer where its adapter reads it.
  quvsdk::CacheEntry* record = quvsdk::CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false);
  ASSERT_NE(nullptr, record);
  EXPECT_STREQ("bob", static_cast<const MessageInfo*>(record->record)->receiver);
  EXPECT_EQ(longest, static_cast<const MessageInfo*>(record->record)->msgContent);

  serial = 0;
  ASSERT_EQ(0, SendTextMessage(&serial, "bob", "kept", 12, "", ""));
  EXPECT_EQ(12u, TypeOf(TextFrame(serial)));

  // Above 100: sent under the core's number, the caller's left alone.
  serial = -7;
  const size_t before = server_.received_count();
  ASSERT_EQ(0, SendTextMessage(&serial, "bob", "raw", 101, "", ""));
  EXPECT_EQ(-7, serial);
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return server_.received_count() > before; }, qortest::exports::kWait));
  bool raw = false;
  for (const auto& m : server_.Received()) {
    if (m.prototype() == 1129 && Decoded<SendMsgInner>(m.protodata()).msgtype() == 101) raw = true;
  }
  EXPECT_TRUE(raw);
  EXPECT_TRUE(sdkLog_.Contains("SendTextMessage: clientno:"));
}

TEST_F(MessageGroupExportsTest, ExtendedTextMessagesKeepTheirOwnTypes) {
  struct Row {
    int given;
    uint32_t sent;
  };
  for (const Row& row : {Row{26, 26}, Row{11, 11}, Row{27, 1}, Row{150, 150}}) {
    SCOPED_TRACE(row.given);
    int serial = 0;
    ASSERT_EQ(0, SendTextMessageEX(&serial, "bob", "x", row.given, "", "", "{\"o\":1}"));
    ASSERT_GT(serial, 0);
    const SendMsgInner m = TextFrame(serial);
    EXPECT_EQ(row.sent, TypeOf(m));
    EXPECT_EQ(vantor::proto::Base64Encode("{\"o\":1}"), m.extopts());
  }
}

TEST_F(MessageGroupExportsTest, MediaMessagesRefuseWhileLoggedOut) {
  Logout();
  int serial = 0;
  EXPECT_EQ(170006, SendMediaMessage(&serial, "bob", "/tmp/a.jpg", 1, nullptr, ""));
  EXPECT_EQ(170006, SendMediaMessageEX(&serial, "bob", "/tmp/a.jpg", 6, "", "", "{\"offset\":\"1024\"}", "", 0, "",
                                       ""));
  EXPECT_EQ(170006, SendMcmMediaMessage(&serial, "bob", "/tmp/a.jpg", 1, "", "", "", true));
  EXPECT_EQ(0, serial);
}

TEST_F(MessageGroupExportsTest, OperationsSendTheVersionAndIdByType) {
  struct Row {
    const char* name;
    std::function<int(int*)> call;
    const char* version;
    const char* id;
    uint32_t type;
  };
  const Row rows[] = {
      {"read with prefix", [](int* n) { return ReadMessage(n, "p|17"); }, "17", "p|17", 3},
      {"read bare", [](int* n) { return ReadMessage(n, "17"); }, "17", "17", 3},
      {"delete", [](int* n) { return DeleteMessage(n, 0, "p|18"); }, "18", "", 0},
      {"withdraw", [](int* n) { return WithDrawMessage(n, "p|19", nullptr); }, "", "p|19", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int serial = 0;
    ASSERT_EQ(0, row.call(&serial));
    const MsgLiteInner frame = Frame(serial);
    EXPECT_EQ(72u, frame.prototype());
    const auto m = Decoded<MsgOperationInner>(frame.protodata());
    EXPECT_EQ(row.version, m.version());
    EXPECT_EQ(row.id, m.msgid());
    EXPECT_EQ(row.type, m.type());
  }
  int serial = 0;
  EXPECT_EQ(170002, ReadMessage(&serial, nullptr));
  EXPECT_EQ(170002, DeleteMessage(&serial, 0, nullptr));
  EXPECT_EQ(170002, WithDrawMessage(&serial, nullptr, nullptr));
}

TEST_F(MessageGroupExportsTest, GroupMessages) {
  int serial = -3;
  EXPECT_EQ(170002, SendGroupMessage(&serial, "", nullptr, "x", 1, "", nullptr, "", ""));
  EXPECT_EQ(170001, SendGroupMessage(&serial, "100", nullptr, std::string(8193, 'g').c_str(), 1, "", nullptr, "", ""));
  EXPECT_EQ(-3, serial);

  const std::string longest(8192, 'g');
  char msgId[128] = {};
  ASSERT_EQ(0, SendGroupMessage(&serial, "100", nullptr, longest.c_str(), 1, "", msgId, "Ann", "unused"));
  // The message record waits for the answer where its adapter reads it.
  quvsdk::CacheEntry* record = quvsdk::CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false);
  ASSERT_NE(nullptr, record);
  EXPECT_STREQ("100", static_cast<const MessageInfo*>(record->record)->groupId);
  ASSERT_NE('\0', msgId[0]);
  const MsgLiteInner frame = Frame(serial);
  const auto wrapper = Decoded<comm::MsgDataInner>(frame.protodata());
  const auto sent = Decoded<group::SendGroupMsgInner>(wrapper.data());
  EXPECT_EQ(msgId, sent.msgid());
  EXPECT_EQ(longest, Content(sent.msgcontent(), sent.msgcontentlen()));

  // A given id goes out unchanged; type 101 is not cached nor written back.
  char given[128] = "own-id-1";
  serial = -9;
  const size_t before = quvsdk::CSnMgr::instance().GetCacheSize();
  ASSERT_EQ(0, SendGroupMessage(&serial, "100", nullptr, "raw", 101, "", given, "Ann", ""));
  EXPECT_EQ(-9, serial);
  EXPECT_EQ(before, quvsdk::CSnMgr::instance().GetCacheSize());
  EXPECT_STREQ("own-id-1", given);
}

TEST_F(MessageGroupExportsTest, GroupRequests) {
  int serial = 0;
  ASSERT_EQ(0, SearchPublicGroups(&serial, 2, "chess"));
  const auto search =
      Decoded<SearchGroupsInner>(Decoded<comm::MsgDataInner>(Frame(serial).protodata()).data());
  EXPECT_EQ(1u, search.pageno());
  EXPECT_EQ(10u, search.pagesize());
  EXPECT_EQ("chess", search.keyword());
  EXPECT_TRUE(sdkLog_.Contains("SearchPublicGroups nRet:0,clientno:" + std::to_string(serial) +
                               ",searchType:2,keyword:chess"));

  ASSERT_EQ(0, SetGroupMessageRule(&serial, "100", false));
  const auto rule = Decoded<SetGroupMessageRuleInner>(Frame(serial).protodata());
  EXPECT_EQ(2u, rule.notice());
  EXPECT_EQ(1u, rule.push());

  serial = 0;
  EXPECT_EQ(170002, ModifyGroup(&serial, nullptr));
  EXPECT_GT(serial, 0);
  serial = 0;
  const size_t before = quvsdk::CSnMgr::instance().GetCacheSize();
  EXPECT_EQ(-1, ModifyMemberCard(&serial, nullptr));
  EXPECT_EQ(0, serial);
  EXPECT_EQ(before, quvsdk::CSnMgr::instance().GetCacheSize());

  ASSERT_EQ(0, DismissGroup(&serial, "100"));
  Frame(serial);
  EXPECT_TRUE(sdkLog_.Contains("DismissGroup nRet:0,clientno:" + std::to_string(serial) + ",groupid:100"));
}

}  // namespace
