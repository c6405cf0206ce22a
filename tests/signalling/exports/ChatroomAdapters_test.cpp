// The chatroom adapters: what an answer or a pushed room message becomes
// at the application's chatroom table, and the whole road from a request to
// the signalling test server and back.
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Quvprotobuf/MessageFraming.h"
#include "client/CallBackTables.h"
#include "client/ChatroomAdapters.h"
#include "exports_fixture.h"
#include "login/PushMsg.pb.h"
#include "serviceChatroom/Quvprotobuf/EnterChatroom.pb.h"
#include "serviceChatroom/Quvprotobuf/EnterChatroomResp.pb.h"
#include "qortest_callback_tables.h"

namespace qortest::exports {
namespace {

using quvsdk::CClientQorChatroom;

struct Delivery {
  std::string what;
  uint32_t clientNo = 0;
  int reason = 0;
  int count = -1;
  long thread = 0;
  ChatroomEnterInfo enter{};
  ChatroomMessage message{};
  ChatroomNotify notice{};
};

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Delivery> g_deliveries;  // guarded by g_lock

void Record(Delivery d) {
  d.thread = static_cast<long>(syscall(SYS_gettid));
  std::lock_guard<std::mutex> guard(g_lock);
  g_deliveries.push_back(std::move(d));
  g_changed.notify_all();
}

// Waits for the first delivery named `what` and takes it out.
bool Take(const std::string& what, Delivery* out) {
  std::unique_lock<std::mutex> guard(g_lock);
  const bool seen = g_changed.wait_for(guard, kWait, [&] {
    for (const Delivery& d : g_deliveries) {
      if (d.what == what) return true;
    }
    return false;
  });
  if (!seen) return false;
  for (auto it = g_deliveries.begin(); it != g_deliveries.end(); ++it) {
    if (it->what == what) {
      *out = *it;
      g_deliveries.erase(it);
      return true;
    }
  }
  return false;
}

bool AnyDelivered(const std::string& what) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const Delivery& d : g_deliveries) {
    if (d.what == what) return true;
  }
  return false;
}

void OnEnter(unsigned int c, int r, const ChatroomEnterInfo* room) {
  Delivery d;
  d.what = "enter";
  d.clientNo = c;
  d.reason = r;
  if (room != nullptr) d.enter = *room;
  d.count = room != nullptr ? 1 : 0;
  Record(std::move(d));
}
void OnMembers(unsigned int c, int r, int count, const ChatroomMember*) {
  Delivery d;
  d.what = "members";
  d.clientNo = c;
  d.reason = r;
  d.count = count;
  Record(std::move(d));
}
void OnKick(unsigned int c, int r) {
  Delivery d;
  d.what = "kick";
  d.clientNo = c;
  d.reason = r;
  Record(std::move(d));
}
void OnMessage(const ChatroomMessage* m) {
  Delivery d;
  d.what = "message";
  d.message = *m;
  Record(std::move(d));
}
void OnNotice(const ChatroomNotify* n) {
  Delivery d;
  d.what = "notice";
  d.notice = *n;
  Record(std::move(d));
}

class ChatroomAdaptersTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    std::lock_guard<std::mutex> guard(g_lock);
    g_deliveries.clear();
  }
  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_ChatRoomCallBackInterface);
    ExportsTest::TearDown();
  }
  static void Register(const ChatRoomCallBackInterface& table) { ASSERT_EQ(0, SetChatRoomCallBackFuction(&table)); }
  static ChatRoomCallBackInterface Full() {
    ChatRoomCallBackInterface t{};
    t.pfon_wob_enterChatroom = &OnEnter;
    t.pfon_wob_fetchChatroomMembers = &OnMembers;
    t.pfon_wob_kickMember = &OnKick;
    t.pfon_wob_Chatroom_ReceiveNoVersionMessage = &OnMessage;
    t.pfon_wob_Chatroom_ReceiveNoticeMessage = &OnNotice;
    return t;
  }
  // Waits until the delivery procedure of a code has run.
  bool WaitProc(const std::string& proc) {
    return qorpeer::SignalServer::WaitFor([&] { return sdkLog_.Contains(proc); }, kWait);
  }
};

TEST_F(ChatroomAdaptersTest, AnswersBecomeRecords) {
  Initialize();
  Register(Full());
  // Not JSON: the record is all zero, the reason as received.
  CClientQorChatroom::on_wob_enterChatroom(5, 200, "{not json");
  Delivery d;
  ASSERT_TRUE(Take("enter", &d));
  EXPECT_EQ(5u, d.clientNo);
  EXPECT_EQ(200, d.reason);
  ASSERT_EQ(1, d.count);
  ChatroomEnterInfo zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(0, std::memcmp(&zero, &d.enter, sizeof zero));

  CClientQorChatroom::on_wob_fetchChatroomMembers(6, 200, R"({"members":[]})");
  ASSERT_TRUE(Take("members", &d));
  EXPECT_EQ(0, d.count);
  CClientQorChatroom::on_wob_fetchChatroomMembers(7, 200,
                                                  R"({"members":[{"userid":"a"},{"userid":"b","type":2}]})");
  ASSERT_TRUE(Take("members", &d));
  EXPECT_EQ(2, d.count);

  CClientQorChatroom::on_wob_kickMember(8, 171132);
  ASSERT_TRUE(Take("kick", &d));
  EXPECT_EQ(8u, d.clientNo);
  EXPECT_EQ(171132, d.reason);
}

TEST_F(ChatroomAdaptersTest, APushedNoticeTakesSenderAndDateFromItsMessage) {
  Initialize();
  Register(Full());
  // The service leaves a notice's domain as plain JSON.
  const std::string push =
      R"({"msgType":14,"msgSender":"host-1","msgDateCreated":"20261217120000",)"
      R"("msgDomain":"{\"type\":3,\"roomName\":\"Lobby\",\"member\":\"u9\",\"role\":2}","msgContent":""})";
  CClientQorChatroom::on_wob_Chatroom_ReceiveNoVersionMessage(push.c_str());
  Delivery d;
  ASSERT_TRUE(Take("notice", &d));
  EXPECT_STREQ("host-1", d.notice.sender);
  EXPECT_STREQ("20261217120000", d.notice.msgDateCreated);
  EXPECT_STREQ("Lobby", d.notice.roomName);
  EXPECT_STREQ("u9", d.notice.member);
  EXPECT_EQ(3, d.notice.type);
  EXPECT_EQ(2, d.notice.role);

  // A date of the notice's own wins.
  CClientQorChatroom::on_wob_Chatroom_ReceiveNoVersionMessage(
      R"({"msgType":14,"msgSender":"h","msgDateCreated":"1","msgDomain":"{\"msgDateCreated\":\"2\"}"})");
  ASSERT_TRUE(Take("notice", &d));
  EXPECT_STREQ("2", d.notice.msgDateCreated);
}

TEST_F(ChatroomAdaptersTest, OnlyTheNoticeMemberDropsOrdinaryMessages) {
  Initialize();
  ChatRoomCallBackInterface t{};
  t.pfon_wob_Chatroom_ReceiveNoticeMessage = &OnNotice;
  Register(t);
  CClientQorChatroom::on_wob_Chatroom_ReceiveNoVersionMessage(R"({"msgType":1,"msgContent":"aGk="})");
  ASSERT_TRUE(WaitProc("on_wob_Chatroom_ReceiveNoVersionMessageProc"));
  EXPECT_FALSE(AnyDelivered("message"));
  EXPECT_FALSE(AnyDelivered("notice"));

  // Neither member: nothing is queued at all.
  Register(ChatRoomCallBackInterface{});
  CClientQorChatroom::on_wob_Chatroom_ReceiveNoVersionMessage(R"({"msgType":1})");
  EXPECT_TRUE(sdkLog_.Contains("pfon_wob_Chatroom_ReceiveNoVersionMessage == NULL"));
}

TEST_F(ChatroomAdaptersTest, EnterAndPushedMessageEndToEnd) {
  InitializeConnected();
  Register(Full());
  EnterChatroomRespInner room;
  room.set_creator("owner-1");
  room.set_roomnickname("Lobby");
  room.set_onlinecount(12);
  room.set_entertime("20261217");
  qorpeer::AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(room);
  server_.SetRule(161, rule);

  uint32_t serial = static_cast<uint32_t>(getSerialNunber());
  ASSERT_EQ(0, wob_enterChatroom(&serial, "room-7", "me", nullptr, nullptr, 0));
  MsgLiteInner request;
  ASSERT_TRUE(ServerGot(serial, &request));
  EXPECT_EQ(161u, request.prototype());
  EnterChatroomInner sent;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(request.protodata(), &sent));
  EXPECT_EQ("room-7", sent.roomid());
  EXPECT_EQ("me", sent.nickname());
  EXPECT_TRUE(sent.has_neednotify());

  Delivery d;
  ASSERT_TRUE(Take("enter", &d));
  EXPECT_EQ(serial, d.clientNo);
  EXPECT_EQ(200, d.reason);
  EXPECT_STREQ("owner-1", d.enter.creator);
  EXPECT_STREQ("Lobby", d.enter.roomNickname);
  EXPECT_EQ(12, d.enter.onlineCount);
  EXPECT_STREQ("20261217", d.enter.enterTime);
  EXPECT_NE(static_cast<long>(syscall(SYS_gettid)), d.thread);

  PushMsgInner push;
  push.set_msgtype(1);
  push.set_msgcontent("hello room");
  push.set_msgsender("u5");
  push.set_msgreceiver("room-7");
  push.set_msgdomain("dom");
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kChatroomNotification, vantor::proto::EncodeDelimited(push)));
  ASSERT_TRUE(Take("message", &d));
  EXPECT_STREQ("hello room", d.message.msgContent);
  EXPECT_STREQ("dom", d.message.msgDomain);
  EXPECT_STREQ("u5", d.message.msgSender);
  EXPECT_STREQ("room-7", d.message.msgReceiver);
  EXPECT_EQ(1, d.message.msgType);
}

}  // namespace
}  // namespace qortest::exports

#include "login/SendMsg.pb.h"
#include "serviceChatroom/Quvprotobuf/KickMember.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateMemberOption.pb.h"

namespace qortest::exports {
namespace {

// What the server reads of the requests whose fields depend on arguments.
TEST_F(ChatroomAdaptersTest, RequestBodiesAtTheServer) {
  InitializeConnected();
  auto sent = [&](uint32_t serial, MsgLiteInner* frame) { return ServerGot(serial, frame); };
  MsgLiteInner frame;

  uint32_t s1 = 0;
  ASSERT_EQ(0, wob_updateMemberOption(&s1, "r", "u", 1, 0, nullptr, 0));
  ASSERT_TRUE(sent(s1, &frame));
  EXPECT_EQ(168u, frame.prototype());
  UpdateMemberOptionInner option;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &option));
  EXPECT_FALSE(option.has_muteduration());
  EXPECT_TRUE(option.has_state());

  uint32_t s2 = 0;
  ASSERT_EQ(0, wob_kickMember(&s2, "r", "u7", "why", 1));
  ASSERT_TRUE(sent(s2, &frame));
  EXPECT_EQ(167u, frame.prototype());
  KickMemberInner kick;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &kick));
  ASSERT_EQ(1, kick.userid_size());
  EXPECT_EQ("u7", kick.userid(0));
  EXPECT_EQ("why", kick.notifyext());

  // 200 bytes go plain, 201 compressed with their length; type 11 without
  // options goes without a type.
  struct Row {
    size_t size;
    int type;
    const char* options;
    bool compressed;
    bool hasType;
  };
  const Row rows[] = {{200, 1, nullptr, false, false}, {201, 3, nullptr, true, true}, {5, 11, nullptr, false, false},
                      {5, 11, "o", false, true}};
  for (const Row& row : rows) {
    const std::string content(row.size, 'x');
    uint32_t serial = 0;
    ASSERT_EQ(0, wob_sendChatRoomMessage(&serial, row.type, content.c_str(), "room", nullptr, 0, row.options));
    ASSERT_TRUE(sent(serial, &frame));
    EXPECT_EQ(160u, frame.prototype());
    SendMsgInner message;
    ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &message));
    EXPECT_EQ(row.compressed, message.has_msgcontentlen()) << row.size;
    if (row.compressed) EXPECT_EQ(row.size, message.msgcontentlen());
    if (!row.compressed) EXPECT_EQ(content, message.msgcontent());
    EXPECT_EQ(row.hasType, message.has_msgtype()) << row.type;
    EXPECT_EQ("room", message.msgreceiver());
    if (row.options != nullptr) EXPECT_EQ("bw==", message.extopts());
  }
}

}  // namespace
}  // namespace qortest::exports
