// The messaging object against the signalling test server: the page's
// requests as the server reads them, and the server's answers and pushes
// through the kit's shared SDK up to the page's functions.
#include <openssl/evp.h>

#include <regex>

#include "base/MsgData.pb.h"
#include "business/CBusiDataMgr.h"
#include "group/CreateGroupResp.pb.h"
#include "group/ForbidMemberResp.pb.h"
#include "group/ForbidMemberSpeak.pb.h"
#include "group/GetGroupMembers.pb.h"
#include "group/GetGroupMembersResp.pb.h"
#include "group/JoinGroup.pb.h"
#include "group/SendGroupMsg.pb.h"
#include "kit_signal_server.h"
#include "login/SendMsgBlackWordResp.pb.h"
#include "notice/PushGroupMsg.pb.h"
#include "v8imsdk_fixture.h"

namespace {

using namespace qortest::im;
using client::V8IMSDK;
using qortest::KitSignalServer;
using qortest::ServerFrame;

constexpr uint32_t kGroupType = 14;        // group requests and their answers
constexpr uint32_t kGroupPushType = 15;    // messages and notices of groups
// The operation is the wrapper's msgtype, not the frame type: every group request arrives as type
// 14, so GroupRequest tells a join from a mute by decoding the body.
enum GroupOp : uint32_t { kCreate = 1, kSend = 3, kJoin = 5, kMute = 10, kMembers = 14 };

// Builds the envelope that Answer sends. With empty data the field stays unset, so the answer to a
// join carries its operation and nothing else.
std::string Wrapped(uint32_t op, const std::string& data) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(op);
  if (!data.empty()) wrapper.set_data(data);
  return vantor::proto::EncodeDelimited(wrapper);
}

// A notice travels as the Base64 of its JSON, in the message's domain.
std::string Base64(const std::string& text) {
  // Base64 gives four characters for every three bytes begun, and EVP_EncodeBlock adds a
  // terminating NUL, hence the extra one. For 5 bytes that is 4 * 2 + 1 = 9; the call returns 8,
  // and the resize below cuts the NUL off.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

class V8IMSDKServerTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    // The joined groups and the role belong to the process, not to a page, so both are set here
    // rather than inherited from an earlier test.
    V8IMSDK::ClearJoinedGroups();
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.SignIn());
    // Group requests wait for the test's own answer.
    ASSERT_TRUE(server_.SetRule(kGroupType, KitSignalServer::Silence()));
    page_ = LoadPage()[0];
    // on(n) installs a recorder: ev[n] holds one array of arguments per call. So
    // ev.onQueryGroupMember[0][4] is the fifth argument of the first call. An event that never
    // came has no entry at all, which is why Got falls back to [].
    Eval(page_, "var ev = {}; function on(n) { qorIMModule[n] = function() {"
                " (ev[n] = ev[n] || []).push([].slice.call(arguments)); }; } 0");
    for (const char* name : {"onCreateGroup", "onJoinGroup", "onQueryGroupMember", "onForbidMemberSpeakGroup",
                             "onForbidMemberSpeakGroup2", "onReceiveMessage", "onReceiveGroupNoticeMessage",
                             "onSendGroupMessage", "onSendGroupMessage2"}) {
      Eval(page_, std::string("on('") + name + "'); 0");
    }
  }
  void TearDown() override {
    server_.Stop();
    // The role sits in a singleton and would otherwise still be "student" in the next test.
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
    V8IMSDKTest::TearDown();
  }

  // The events of that name the page got, once there are `count`.
  std::string Got(const std::string& name, size_t count) {
    // The wait is for exactly `count` events and its result is not checked: on a timeout the
    // caller's comparison of the returned JSON fails instead. A count of 0 holds at once, so it
    // waits for nothing.
    RunUntil([&] { return Eval(page_, "(ev['" + name + "'] || []).length") == std::to_string(count); });
    return Eval(page_, "ev['" + name + "'] || []");
  }
  // The next group request of the operation from index `from` on; its
  // index through `at`.
  ServerFrame GroupRequest(uint32_t op, size_t from = 0, size_t* at = nullptr) {
    ServerFrame frame;
    // Frames that do not decode as a wrapper, or carry another operation, are passed over. On a
    // timeout the expectation fails and a default frame is returned, so the test goes on to its
    // next checks.
    EXPECT_TRUE(server_.WaitFor(
        kGroupType, &frame,
        [op](const ServerFrame& f) {
          comm::MsgDataInner wrapper;
          return KitSignalServer::Body(f, &wrapper) && wrapper.msgtype() == op;
        },
        from, at));
    return frame;
  }
  // The operation's own message inside the request.
  template <class Message>
  static Message Inner(const ServerFrame& request) {
    // Two layers are undone here: the frame's body gives the wrapper, and the wrapper's data is
    // itself a delimited message of the operation's own type.
    comm::MsgDataInner wrapper;
    Message message;
    EXPECT_TRUE(KitSignalServer::Body(request, &wrapper));
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &message));
    return message;
  }
  void Answer(const ServerFrame& request, uint32_t op, uint32_t code, const std::string& data = {}) {
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(server_.AnswerTo(request, code, Wrapped(op, data)));
  }
  // Joins through the page, answered 200 by the server.
  void Join(const std::string& group) {
    // Counted before the page call, so that the search starts behind older frames and cannot pick
    // up the join of another group.
    const size_t from = server_.received_count();
    ASSERT_EQ(Eval(page_, "qorIMModule.JoinGroup('" + group + "', '')"), "0");
    Answer(GroupRequest(kJoin, from), kJoin, 200);
    // The group counts as joined only after the answer has been processed. A push sent before that
    // could be dropped as one for a group not joined.
    RunUntil([&] { return V8IMSDK::IsJoinedGroup(group); });
  }
  // Pushes a group message (type 1) or notice (type 9 with the notice's
  // JSON) of group `group`.
  void PushToGroup(uint32_t type, const std::string& group, const std::string& content,
                   const std::string& domain = {}) {
    notice::PushGroupMsgInner message;
    message.set_msgtype(type);
    // The id is derived from the content, so pushes with different contents also have different
    // ids: "after" becomes "push-after".
    message.set_msgid("push-" + content);
    message.set_msgcontent(content);
    message.set_msgsender(3001);
    message.set_msgsendernick("Bob");
    message.set_msgdatecreated("1700000000000");
    message.set_groupid(std::stoull(group));
    if (!domain.empty()) message.set_msgdomain(Base64(domain));
    comm::MsgDataInner wrapper;
    // The wrapper's type is 1 for messages and notices alike; what tells them apart is the inner
    // message's own msgtype, 1 or 9.
    wrapper.set_msgtype(1);
    wrapper.set_data(vantor::proto::EncodeDelimited(message));
    ASSERT_EQ(1, server_.PushOf(kGroupPushType, vantor::proto::EncodeDelimited(wrapper)));
  }

  KitSignalServer server_;
  CefRefPtr<CefV8Context> page_;
};

TEST_F(V8IMSDKServerTest, MemberQueryAndMuteArriveAsAskedAndTheMemberListReachesThePage) {
  EXPECT_EQ(Eval(page_, "qorIMModule.QueryGroupMember('123', '', 20, 1)"), "0");
  const ServerFrame query = GroupRequest(kMembers);
  const auto asked = Inner<GetGroupMembersInner>(query);
  EXPECT_EQ(123u, asked.groupid());
  EXPECT_EQ(20u, asked.pagesize());
  EXPECT_EQ(1u, asked.pagenum());
  // The page passed '' as the border member. It must be left out of the request, not sent as a
  // zero.
  EXPECT_FALSE(asked.has_bordermember());

  group::GetGroupMembersRespInner members;
  members.set_groupid(123);
  // The ids are out of order and each forbidtype is the id less 300, so 303 gets 3. The check
  // below thus shows both that the server's order is kept and that each type stays with its
  // member.
  for (uint64_t id : {303u, 301u, 302u}) {
    auto* m = members.add_members();
    m->set_member(id);
    m->set_forbidtype(static_cast<uint32_t>(id - 300));
  }
  Answer(query, kMembers, 200, vantor::proto::EncodeDelimited(members));
  const std::string got = Got("onQueryGroupMember", 1);
  // The event's arguments begin with the request's own client number, then the code, the group as
  // a string, the count and the list.
  EXPECT_EQ(got.rfind("[[" + std::to_string(query.frame.protoclientno()) + ",200,\"123\",3,[", 0), 0u) << got;
  EXPECT_EQ(Json(page_, "ev.onQueryGroupMember[0][4].map(function(m) { return m.member + ':' + m.forbidType; })"),
            "[\"303:3\",\"301:1\",\"302:2\"]");

  const size_t from = server_.received_count();
  EXPECT_EQ(Eval(page_, "qorIMModule.ForbidMemberSpeak('5', '77', 2, 0)"), "0");
  const auto mute = Inner<group::ForbidMemberSpeakInner>(GroupRequest(kMute, from));
  EXPECT_EQ(5u, mute.groupid());
  EXPECT_EQ(77u, mute.member());
  EXPECT_EQ(2u, mute.isban());
  EXPECT_EQ(0u, mute.scopetype());
  EXPECT_EQ(0u, mute.forbidtype());
  // The page gives no duration, yet the field must be present with zero; reading the value alone
  // could not tell that from an absent field.
  EXPECT_TRUE(mute.has_forbidduration());
  EXPECT_EQ(0u, mute.forbidduration());
}

TEST_F(V8IMSDKServerTest, AMuteBatchAnsweredOutOfOrderArrivesOnceInRequestOrder) {
  // The groups are entered directly, which spares this test three joins through the server.
  for (const char* group : {"1", "2", "3"}) V8IMSDK::AddJoinedGroup(group);
  const std::string batch = Json(page_, "qorIMModule.ForbidGroupMemberSpeak(['1', '2', '3'], '77', 1, 0)");
  ASSERT_TRUE(std::regex_match(batch, std::regex("\"[0-9a-f]{32}\""))) << batch;
  std::map<uint64_t, ServerFrame> by_group;
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    size_t at = 0;
    const ServerFrame request = GroupRequest(kMute, from, &at);
    by_group[Inner<group::ForbidMemberSpeakInner>(request).groupid()] = request;
    // The next search starts behind the frame just found. Without this the same request would be
    // found three times and by_group would end with one entry.
    from = at + 1;
  }
  ASSERT_EQ(3u, by_group.size());
  auto answer = [&](uint64_t group) {
    group::ForbidMemberSpeakResp result;
    result.set_groupid(group);
    result.set_member(77);
    result.set_forbidstate(1);
    Answer(by_group[group], kMute, 200, vantor::proto::EncodeDelimited(result));
  };
  // The answers come as 3, 1, 2, while the page must see 1, 2, 3.
  answer(3);
  answer(1);
  // Both are held; nothing reaches the page before the last.
  RunUntil([&] { return capture_->Containing("onForbidMemberSpeakGroup2 暂存此消息") == 2; });
  // A few more renderer tasks run first, so that an event sent too early would have had its chance
  // to show up.
  qor::cef::RunRendererTasks(5);
  EXPECT_EQ(Got("onForbidMemberSpeakGroup2", 0), "[]");
  answer(2);
  Got("onForbidMemberSpeakGroup2", 1);
  // The event's first argument is the id that the call returned, which lets the page match the
  // results to its call.
  EXPECT_EQ(Json(page_, "ev.onForbidMemberSpeakGroup2[0][0]"), batch);
  EXPECT_EQ(Json(page_, "ev.onForbidMemberSpeakGroup2[0][1].map(function(r) {"
                        " return [r.matchKey, r.reason, r.groupId, r.member, r.isBan].join(':'); })"),
            "[\"" + std::to_string(by_group[1].frame.protoclientno()) + ":200:1:77:1\",\"" +
                std::to_string(by_group[2].frame.protoclientno()) + ":200:2:77:1\",\"" +
                std::to_string(by_group[3].frame.protoclientno()) + ":200:3:77:1\"]");
  // Answers that belong to a batch must not also raise the event for a single mute.
  EXPECT_EQ(Got("onForbidMemberSpeakGroup", 0), "[]");
}

TEST_F(V8IMSDKServerTest, PushedGroupMessagesAndNoticesReachAStudentsPage) {
  Join("100");
  PushToGroup(1, "100", "hello class");
  Got("onReceiveMessage", 1);
  // The numeric sender and group id reach the page as strings, an unset offsetJson as "". The
  // count of 32 keys pins the object's whole shape, so a field added or lost fails here.
  EXPECT_EQ(Json(page_, "(function(m) { return [m.msgContent, m.sender, m.groupId, m.senderNickName, m.msgId,"
                        " m.offsetJson, Object.keys(m).length]; })(ev.onReceiveMessage[0][0])"),
            "[\"hello class\",\"3001\",\"100\",\"Bob\",\"push-hello class\",\"\",32]");

  PushToGroup(9, "100", "ban",
              R"({"auditType":2,"groupId":"100","member":"77","isBan":1,"role":"1","forbidType":"2"})");
  Got("onReceiveGroupNoticeMessage", 1);
  // auditType becomes the event's first argument and the notice object its second. The values keep
  // their JSON types: isBan stays the number 1, role the string "1".
  EXPECT_EQ(Json(page_, "(function(e) { var n = e[1]; return [e[0], n.groupId, n.member, n.isBan, n.role,"
                        " n.forbidType]; })(ev.onReceiveGroupNoticeMessage[0])"),
            "[2,\"100\",\"77\",1,\"1\",\"2\"]");

  // A group not joined: the warning, and nothing for the page.
  PushToGroup(1, "200", "elsewhere");
  RunUntil([&] { return capture_->Containing("不是登录的群组，放弃此消息") >= 1; });
  // This second message is the proof for the dropped one: had "elsewhere" been delivered, it would
  // stand before "after" in the list.
  PushToGroup(1, "100", "after");
  Got("onReceiveMessage", 2);
  EXPECT_EQ(Json(page_, "ev.onReceiveMessage.map(function(e) { return e[0].msgContent; })"),
            "[\"hello class\",\"after\"]");
}

}  // namespace
