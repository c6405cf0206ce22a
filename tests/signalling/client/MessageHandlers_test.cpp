// Message version sync, the message-type handlers and the shared call steps,
// with a real service core connected to the signalling test server: synced
// messages reach the application in version order on the receive thread,
// gaps go out as sync requests, and each message kind reaches its member.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/MeetingScrambler.h"
#include "Utility/SdkBase64.h"
#include "Utility/common/TraceLog.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/MessageHandlers.h"
#include "client/QuvsdkCallbacks.h"
#include "client/SnMgr.h"
#include "login/SyncMsg.pb.h"
#include "qortest_recorder.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using quvsdk::CClientQor;
using quvsdk::CSnMgr;
using quvsdk::MeetingIdInfo;

constexpr auto kWait = 30s;  // only a failing test waits this long

struct Delivery {
  std::string member;
  int32_t msgType = 0;
  std::string content;
  std::string sender;
  int32_t offline = 0;
  int32_t loginState = 0;
  std::vector<std::string> related;
  int32_t auditType = 0;
  std::vector<std::string> fields;  // notice fields named by the test
  std::thread::id thread;
};

qortest::Recorder<Delivery> g_rec;

Delivery FromMessage(const char* member, const MessageInfo* m) {
  Delivery d;
  d.member = member;
  d.msgType = m->msgType;
  d.content = m->msgContent;
  d.sender = m->sender;
  d.offline = m->isReceiveOfflineMsg;
  d.loginState = m->loginState;
  for (int32_t i = 0; i < m->relateCount; ++i) d.related.push_back(m->relateArry[i] ? m->relateArry[i] : "(null)");
  return d;
}

void OnReceive(const _QuvMessage* m) { g_rec.Add(FromMessage("receive", m)); }
void OnOffline(const _QuvMessage* m) { g_rec.Add(FromMessage("offline", m)); }
void OnFile(const _QuvMessage* m) { g_rec.Add(FromMessage("file", m)); }
void OnOperate(const _QuvMessage* m) { g_rec.Add(FromMessage("operate", m)); }
void OnUndefined(const _QuvMessage* m) { g_rec.Add(FromMessage("undefined", m)); }
void OnMcm(const _QuvMessage* m) { g_rec.Add(FromMessage("mcm", m)); }
void OnComplete() {
  Delivery d;
  d.member = "complete";
  g_rec.Add(d);
}
void OnFriend(const FriendMsgInfo* notice, const _QuvMessage* m) {
  Delivery d = FromMessage("friend", m);
  d.fields = {notice->friendAcc};
  g_rec.Add(d);
}
void OnConference(const _QuvConfNtyMsg* notice, const char*) {
  Delivery d;
  d.member = "conference";
  d.msgType = notice->type;
  d.fields = {notice->confId};
  g_rec.Add(d);
}
void OnGroupNotice(const _GroupNoticeMessage* notice) {
  Delivery d;
  d.member = "group";
  d.auditType = notice->auditType;
  const void* r = notice->notice;
  switch (notice->auditType) {
    case 2: {
      auto* n = static_cast<const GroupNoticeForbid*>(r);
      d.fields = {n->sender, n->groupId, n->member, n->role, n->forbidType, std::to_string(n->isBan),
                  std::to_string(n->forbidDuration)};
      break;
    }
    case 3: d.fields = {static_cast<const GroupNoticeForbidAll*>(r)->groupId}; break;
    case 4: {
      auto* n = static_cast<const GroupNoticeJoinRequest*>(r);
      d.fields = {n->groupId, n->groupName, n->declared, std::to_string(n->confirm)};
      break;
    }
    case 5: d.fields = {static_cast<const GroupNoticeInvite*>(r)->groupName}; break;
    case 6: d.fields = {static_cast<const GroupNoticeJoined*>(r)->groupName}; break;
    case 7: d.fields = {static_cast<const GroupNoticeDismissed*>(r)->groupName}; break;
    case 8:
    case 9: d.fields = {static_cast<const GroupNoticeMemberLeft*>(r)->groupName}; break;
    case 10:
    case 11: {
      auto* n = static_cast<const GroupNoticeReply*>(r);
      d.fields = {n->groupName, n->admin, std::to_string(n->confirm)};
      break;
    }
    case 12: d.fields = {static_cast<const GroupNoticeModified*>(r)->groupName}; break;
    case 13: d.fields = {static_cast<const GroupNoticeCard*>(r)->groupName}; break;
    case 14:
    case 15: {
      auto* n = static_cast<const GroupNoticeRole*>(r);
      d.fields = {n->groupName, std::to_string(n->role)};
      break;
    }
    case 16: {
      auto* n = static_cast<const GroupNoticeMembersJoined*>(r);
      d.fields = {n->groupName, std::to_string(n->memberCount)};
      for (int32_t i = 0; i < n->memberCount; ++i) d.fields.push_back(n->members[i].member);
      break;
    }
    case 17: {
      auto* n = static_cast<const GroupNoticeWithdraw*>(r);
      d.fields = {n->groupId, n->msgId};
      break;
    }
    default: break;
  }
  g_rec.Add(d);
}

std::string B64(const std::string& bytes) {
  std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1);
  quvsdk::Base64Encode(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return out.data();
}

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class MessageHandlersTest : public ::testing::Test {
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
    messages.pfonReceiveFile = &OnFile;
    messages.pfonOnReceiveOperateNoticeMessage = &OnOperate;
    messages.pfonReceiveServerUndefineMessage = &OnUndefined;
    messages.pfonReceiveMcmMessage = &OnMcm;
    messages.pfonOfflineMessageComplete = &OnComplete;
    messages.pfonFriendsNoticeMessage = &OnFriend;
    messages.pfonReceiveGroupNoticeMessage = &OnGroupNotice;
    SetMessageCallBackFunction(&messages);
    ConfCallBackInterface conf{};
    conf.pfonReceivedConferenceNotification = &OnConference;
    SetConfCallBackFuction(&conf);
    client().SetLocalVersion("", 0);
    client().m_bSyncing = 0;
    client().m_nSyncGapVersion = 0;
    client().m_bOfflineBacklogOpen = 0;
    client().SetInCall(false);
    CSnMgr::instance().ClearAll();
    client().StartReceiveThread();
    g_rec.Take();
    qortest::TraceLines::Take();
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
  }
  void TearDown() override {
    SetTraceLogCallback(nullptr);
    client().RequestReceiveThreadStop();
    client().WaitReceiveThreadStopped();
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    server_.Stop();
    CSnMgr::instance().ClearAll();
    client().SetInCall(false);
    // What a join dials with is the process's: later calls would carry it.
    quvsdk::SetMeetingScrambleKey("");
    client().m_sSelfPhoneNumber.clear();
    client().m_sSelfName.clear();
    client().m_sUserCustomData.clear();
  }
  static CClientQor& client() { return CClientQor::instance(); }

  static void Store(uint64_t version, int32_t msgType, const std::string& content, const char* sender = "bob",
                    int32_t mcmEvent = 0, const std::string& domain = "") {
    SyncMessageInfo m{};
    m.version = static_cast<int64_t>(version);
    m.msgType = msgType;
    m.mcmEvent = mcmEvent;
    std::snprintf(m.msgContent, sizeof m.msgContent, "%s", content.c_str());
    std::snprintf(m.msgSender, sizeof m.msgSender, "%s", sender);
    std::snprintf(m.msgReceiver, sizeof m.msgReceiver, "%s", "me");
    std::snprintf(m.msgDomain, sizeof m.msgDomain, "%s", domain.c_str());
    ASSERT_EQ(0, CSnMgr::instance().InsertSyncMessageMap(version, &m));
  }

  // The version lists of the sync requests the server received so far.
  std::vector<std::string> SyncRequests() {
    std::vector<std::string> lists;
    for (const auto& frame : server_.Received()) {
      if (frame.prototype() != 1127) continue;
      SyncMsgInner request;
      if (vantor::proto::DecodeDelimited(frame.protodata(), &request) == vantor::proto::DecodeStatus::kOk) {
        lists.push_back(request.version());
      } else {
        lists.push_back("undecodable");
      }
    }
    return lists;
  }
  bool WaitForSyncRequests(size_t count) {
    return qorpeer::SignalServer::WaitFor([&] { return SyncRequests().size() >= count; }, kWait);
  }

  qorpeer::SignalServer server_;
  vantor::QorGeneralCallbacks core_table_{};
  vantor::ServiceCore* core_ = nullptr;
};

TEST_F(MessageHandlersTest, SyncedMessagesArriveInOrderAndGapsAreFetchedTenAtATime) {
  client().SetLocalVersion("", 10);
  for (uint64_t v : {11u, 12u, 14u}) Store(v, 1, "v" + std::to_string(v));
  client().SetNewestVersion("", 15);
  client().HandleVersion(15);
  ASSERT_TRUE(g_rec.WaitFor(2));
  auto got = g_rec.Take();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("v11", got[0].content);
  EXPECT_EQ("v12", got[1].content);
  EXPECT_EQ(got[0].thread, got[1].thread);
  EXPECT_NE(std::this_thread::get_id(), got[0].thread);
  EXPECT_EQ(12u, client().GetLocalVersion(""));
  EXPECT_EQ(1u, CSnMgr::instance().GetSyncMessageMapSize());
  ASSERT_TRUE(WaitForSyncRequests(1));
  EXPECT_EQ(std::vector<std::string>{"13"}, SyncRequests());

  // Outstanding: refused, nothing sent.
  EXPECT_EQ(1, client().SyncFetchMessage(16, 20));
  // A version below the local one is dropped.
  client().m_bSyncing = 0;
  CSnMgr::instance().ClearAll();
  Store(9, 1, "old");
  client().SetLocalVersion("", 10);
  client().HandleVersion(10);
  EXPECT_EQ(0u, CSnMgr::instance().GetSyncMessageMapSize());

  struct Row {
    uint64_t begin, end;
    const char* list;
  } rows[] = {{11, 35, "11,12,13,14,15,16,17,18,19,20"}, {5, 0, "5"}};
  size_t sent = 1;
  for (const Row& row : rows) {
    client().m_bSyncing = 0;
    EXPECT_EQ(0, client().SyncFetchMessage(row.begin, row.end));
    ASSERT_TRUE(WaitForSyncRequests(++sent));
    EXPECT_EQ(row.list, SyncRequests().back());
  }
  // Begin above end sends nothing and leaves the next request free to go.
  client().m_bSyncing = 0;
  EXPECT_EQ(0, client().SyncFetchMessage(9, 8));
  EXPECT_EQ(0, client().SyncFetchMessage(30, 31));
  ASSERT_TRUE(WaitForSyncRequests(++sent));
  EXPECT_EQ(sent, SyncRequests().size());
  EXPECT_EQ("30,31", SyncRequests().back());
  EXPECT_TRUE(g_rec.Take().empty());
}

TEST_F(MessageHandlersTest, OfflineBacklogEndsWithOneCompleteAfterTheGapVersion) {
  client().SetLocalVersion("", 7);
  client().m_nSyncGapVersion = 10;
  client().m_bOfflineBacklogOpen = 1;
  for (uint64_t v : {8u, 9u, 10u, 11u}) Store(v, 1, "v" + std::to_string(v));
  client().HandleVersion(11);
  ASSERT_TRUE(g_rec.WaitFor(5));
  auto got = g_rec.Take();
  ASSERT_EQ(5u, got.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("offline", got[i].member);
    EXPECT_EQ(1, got[i].offline);
  }
  EXPECT_EQ("complete", got[3].member);
  EXPECT_EQ("receive", got[4].member);
  EXPECT_EQ("v11", got[4].content);
  EXPECT_EQ(0u, client().m_nSyncGapVersion);
  client().HandleVersion(11);
  Store(12, 1, "v12");
  client().HandleVersion(12);
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ("receive", g_rec.Take()[0].member);  // no second complete
}

// A login whose answer has no backlog (version 0) ends it at the first
// drain, and only there.
TEST_F(MessageHandlersTest, ABacklogOfNothingEndsOnce) {
  client().m_bOfflineBacklogOpen = 1;
  client().HandleVersion(0);
  client().HandleVersion(0);
  Store(1, 1, "v1");
  client().HandleVersion(1);
  ASSERT_TRUE(g_rec.WaitFor(2));
  const auto got = g_rec.Take();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("complete", got[0].member);
  EXPECT_EQ("receive", got[1].member);
  EXPECT_EQ(0, got[1].offline);
}

TEST_F(MessageHandlersTest, EachMessageTypeReachesItsMember) {
  const std::string groupNotice = R"({"groupId":"g1","auditType":7,"groupName":"team"})";
  const std::string friendNotice = R"({"friendAcc":"carol"})";
  struct Row {
    int32_t msgType;
    int32_t mcmEvent;
    std::string content;
    std::string domain;
    const char* member;
  };
  const std::vector<Row> rows = {
      {2, 0, "f", "", "file"},          {3, 0, "f", "", "file"},         {4, 0, "f", "", "file"},
      {6, 0, "f", "", "file"},          {7, 0, "f", "", "file"},         {8, 0, "f", "", "file"},
      {9, 0, "", groupNotice, "group"}, {21, 0, "o", "", "operate"},     {24, 0, "o", "", "operate"},
      {25, 0, "o", "", "operate"},      {30, 0, "u", "", "undefined"},   {31, 0, "u", "", "undefined"},
      {100, 0, "", friendNotice, "friend"}, {1, 53, "mcm", "", "mcm"},
      {50, 0, R"({"noteType":7,"confId":"c-9"})", "", "conference"},
      {29, 0, R"({"loginType":2,"member":"dave"})", "", "receive"},
  };
  uint64_t version = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.msgType);
    client().SetLocalVersion("", version);
    Store(version + 1, row.msgType, row.content, "bob", row.mcmEvent, row.domain);
    client().HandleVersion(++version);
    ASSERT_TRUE(g_rec.WaitFor(1));
    const auto got = g_rec.Take();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(row.member, got[0].member);
    if (row.msgType == 50) {
      EXPECT_EQ(7, got[0].msgType);
      EXPECT_EQ(std::vector<std::string>{"c-9"}, got[0].fields);
    }
    if (row.msgType == 29) {
      EXPECT_EQ(2, got[0].loginState);
      EXPECT_EQ("dave", got[0].sender);
    }
    if (row.msgType == 100) EXPECT_EQ(std::vector<std::string>{"carol"}, got[0].fields);
    if (row.msgType >= 21 && row.msgType <= 31 && row.msgType != 29) EXPECT_EQ(std::this_thread::get_id(), got[0].thread);
  }
}

TEST_F(MessageHandlersTest, GroupNoticesFillTheRecordOfTheirAuditType) {
  struct Row {
    int type;
    std::vector<std::string> fields;
  };
  const std::string common =
      R"("groupId":"g1","groupName":"team","member":"m1","declared":"hi","admin":"a1","role":"owner",)"
      R"("forbidType":"1","isBan":1,"forbidDuration":9007199254740993,"confirm":1,"ext":"{\"role\":3}",)"
      R"("members":[{"member":"x1"},{"member":"x2"}])";
  const std::vector<Row> rows = {
      {2, {"bob", "g1", "m1", "owner", "1", "1", "9007199254740993"}},
      {3, {"g1"}}, {4, {"g1", "team", "hi", "2"}}, {5, {"team"}}, {6, {"team"}}, {7, {"team"}},
      {8, {"team"}}, {9, {"team"}}, {10, {"team", "a1", "1"}}, {11, {"team", "a1", "1"}},
      {12, {"team"}}, {13, {"team"}}, {14, {"team", "3"}}, {15, {"team", "3"}},
      {16, {"team", "2", "x1", "x2"}}, {17, {"g1", "msg-1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    MessageInfo m{};
    m.msgType = 9;
    std::strcpy(m.sender, "bob");
    std::strcpy(m.msgId, "msg-1");
    std::snprintf(m.userData, sizeof m.userData, "{\"auditType\":%d,%s}", row.type, common.c_str());
    client().HandleGroupNtyMsg(&m);
    ASSERT_TRUE(g_rec.WaitFor(1));
    const auto got = g_rec.Take();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(row.type, got[0].auditType);
    EXPECT_EQ(row.fields, got[0].fields);
  }
  // Single quotes stand for double ones only when the text is not JSON.
  MessageInfo quoted{};
  std::strcpy(quoted.userData, "{'auditType':7,'groupName':'team'}");
  client().HandleGroupNtyMsg(&quoted);
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ(std::vector<std::string>{"team"}, g_rec.Take()[0].fields);
  MessageInfo apostrophe{};
  std::strcpy(apostrophe.userData, R"({"auditType":7,"groupName":"Bob's team"})");
  client().HandleGroupNtyMsg(&apostrophe);
  ASSERT_TRUE(g_rec.WaitFor(1));
  EXPECT_EQ(std::vector<std::string>{"Bob's team"}, g_rec.Take()[0].fields);
  // Type 18 and a text that is no JSON at all deliver nothing: a later
  // notice is the next one to arrive.
  MessageInfo other{};
  std::strcpy(other.userData, R"({"auditType":18,"groupName":"x"})");
  client().HandleGroupNtyMsg(&other);
  std::strcpy(other.userData, "not json");
  client().HandleGroupNtyMsg(&other);
  client().HandleGroupNtyMsg(&apostrophe);
  ASSERT_TRUE(g_rec.WaitFor(1));
  const auto last = g_rec.Take();
  ASSERT_EQ(1u, last.size());
  EXPECT_EQ(7, last[0].auditType);
}

TEST_F(MessageHandlersTest, RobotAnswerCarriesItsRelatedTextsDuringDelivery) {
  client().SetLocalVersion("", 1);
  client().m_nSyncGapVersion = 5;
  Store(2, 1, R"({"answer":"forty-two","relate":["a","b","c"]})", "~wobro7");
  client().HandleVersion(2);
  ASSERT_TRUE(g_rec.WaitFor(1));
  const auto got = g_rec.Take();
  EXPECT_EQ("offline", got[0].member);
  EXPECT_EQ("forty-two", got[0].content);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), got[0].related);
}

TEST_F(MessageHandlersTest, JoinMeetingScramblesThePasswordAndDialsTheKnownPeer) {
  const std::string key = "0123456789ABCDEF0123456789ABCDEF";
  quvsdk::SetMeetingScrambleKey(key);
  client().m_sSelfPhoneNumber = "555";
  client().m_sSelfName = "ann";
  client().m_sUserCustomData = "custom=1;";
  qortest::TraceLines::Take();
  const int ret = client().HandleJoinMeeting(2, "m-1", "secret", 201);
  auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(lines, "called=m-1")) << ret;
  ASSERT_EQ(0, ret);
  EXPECT_TRUE(client().GetInCall());
  // The password travels scrambled and is never written to the trace.
  EXPECT_TRUE(AnyLineHas(lines, "type=2,data=tel=555;nickname=ann;confpwd=***;"));
  EXPECT_TRUE(AnyLineHas(lines, "type=2,data=custom=1;"));
  EXPECT_FALSE(AnyLineHas(lines, "secret"));
  std::string data;
  ASSERT_TRUE(quvsdk::BuildJoinMeetingUserData("secret", "555", "ann", &data));
  const std::string prefix = "tel=555;nickname=ann;confpwd=";
  ASSERT_EQ(0u, data.find(prefix)) << data;
  const size_t end = data.find(';', prefix.size());
  ASSERT_EQ(data.size() - 1, end);
  std::string scrambled;
  ASSERT_TRUE(quvsdk::Base64Decode(data.substr(prefix.size(), end - prefix.size()), &scrambled));
  ASSERT_EQ(8u, scrambled.size());
  std::vector<uint8_t> plain(scrambled.size() + 1);
  ASSERT_EQ(static_cast<int>(scrambled.size()),
            quvsdk::UnscrambleMeetingPassword(reinterpret_cast<const uint8_t*>(scrambled.data()),
                                              static_cast<int>(scrambled.size()), plain.data(), key.c_str(), 32));
  EXPECT_STREQ("secret", reinterpret_cast<const char*>(plain.data()));
  client().SetInCall(false);

  // The known peer number of a meeting id is dialled.
  MeetingIdInfo peer{};
  std::strcpy(peer.meetingId, "peer-77");
  CSnMgr::instance().InsertMeetingIdMap("m-2", &peer);
  qortest::TraceLines::Take();
  EXPECT_EQ(0, client().HandleJoinMeeting(2, "m-2", "", 201));
  const auto peerLines = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(peerLines, "called=peer-77"));
  EXPECT_FALSE(AnyLineHas(peerLines, "setUserData"));  // no password, no user data
  client().SetInCall(false);

  struct Refused {
    const char* id;
    const char* password;
    bool busy;
    const char* key;
    int expected;
  } refused[] = {{"m-3", "", true, key.c_str(), 170486},
                 {nullptr, "", false, key.c_str(), 170002},
                 {"", "", false, key.c_str(), 170097},
                 {"m-4", "pw", false, "", -1}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.expected);
    client().SetInCall(r.busy);
    quvsdk::SetMeetingScrambleKey(r.key);
    unsetenv("QUVSDK_MEETING_PASSWORD_KEY");
    qortest::TraceLines::Take();
    EXPECT_EQ(r.expected, client().HandleJoinMeeting(2, r.id, r.password, 201));
    EXPECT_FALSE(AnyLineHas(qortest::TraceLines::Take(), "OutCallid"));  // no makeCall
    EXPECT_EQ(r.busy, client().GetInCall());
  }
  client().SetInCall(false);
}

TEST_F(MessageHandlersTest, ReleaseVideoConferenceReleasesTheShortNumber) {
  const std::string id30 = "ABCDEFGHIJKLMN0123456789abcdef";   // 30
  const std::string id25 = "ABCDEFGHIJKLMN0123456789a";        // 25
  for (const auto& [id, number] : {std::pair<std::string, std::string>{id30, "0123456789abcdef"}, {id25, "01234567"}}) {
    qortest::TraceLines::Take();
    quvsdk::ReleaseVideoConference(id.c_str());
    EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "conferenceNo=" + number + "\n") ||
                AnyLineHas(qortest::TraceLines::Take(), "conferenceNo=" + number));
    MeetingIdInfo entry{};
    ASSERT_EQ(0, CSnMgr::instance().GetMeetingIdMap(id.c_str(), &entry));
    EXPECT_EQ(number, entry.memberVideoId);
  }
}

TEST(CallUserDataTest, ParsersFillFieldsThatFitAndDecodeTheUserData) {
  MeetingIncomingInfo meeting{};
  const std::string data = "tel=1;nickname=a;confid=c;dpname=d;sud=" + B64("x") + ";";
  quvsdk::ParseMeetingUserData(data.c_str(), &meeting);
  EXPECT_STREQ("1", meeting.phone);
  EXPECT_STREQ("a", meeting.nickname);
  EXPECT_STREQ("c", meeting.confid);
  EXPECT_STREQ("d", meeting.displayName);
  EXPECT_STREQ("x", meeting.userData);
  CallIncomingInfo call{};
  quvsdk::ParseCallUserData(("tel=" + std::string(21, '9') + ";nickname=bo;").c_str(), &call);
  EXPECT_STREQ("", call.phone);
  EXPECT_STREQ("bo", call.nickname);

  const struct {
    const char* in;
    const char* out;
  } kVectors[] = {{"", ""},         {"Zg==", "f"},       {"Zm8=", "fo"},        {"Zm9v", "foo"},
                  {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"Zm9v YmFy", "foobar"},
                  {"Zm9v*mFy", ""}};
  for (const auto& v : kVectors) EXPECT_EQ(v.out, quvsdk::Base64DecodeText(v.in)) << v.in;
}

}  // namespace
