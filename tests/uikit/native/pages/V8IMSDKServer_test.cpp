// The messaging object against the signalling test server: the page's
// requests as the server reads them, and the server's answers and pushes
// through the kit's shared SDK up to the page's functions.
#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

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
#include "../../v8imsdk_fixture.h"

namespace {

using namespace qortest::im;
using client::V8IMSDK;
using qortest::KitSignalServer;
using qortest::ServerFrame;

constexpr uint32_t kGroupType = 14;        // group requests and their answers
constexpr uint32_t kGroupPushType = 15;    // messages and notices of groups
// The operation is the msgtype of the wrapper inside a frame of kGroupType. The tests use the same
// number to find a request and to label its answer.
enum GroupOp : uint32_t { kCreate = 1, kSend = 3, kQuit = 4, kJoin = 5, kMute = 10, kMembers = 14 };

// Empty data leaves the field unset instead of present and empty, as in the answer to a join,
// which carries just the operation.
std::string Wrapped(uint32_t op, const std::string& data) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(op);
  if (!data.empty()) wrapper.set_data(data);
  return vantor::proto::EncodeDelimited(wrapper);
}

// A notice travels as the Base64 of its JSON, in the message's domain.
std::string Base64(const std::string& text) {
  // Four characters for each started group of three bytes, plus one for the terminating zero that
  // EVP_EncodeBlock writes. For 5 bytes that is 4 * 2 + 1 = 9.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // The returned count leaves out the terminator, so this cuts it off: 9 becomes 8 in the same
  // example.
  out.resize(static_cast<size_t>(n));
  return out;
}

// A sent message's content as its sender wrote it (long ones travel
// compressed).
std::string Content(const group::SendGroupMsgInner& message) {
  // The length field doubles as the sign of compression: absent or 0 means the content is plain,
  // and any other value is the size after inflating.
  if (!message.has_msgcontentlen() || message.msgcontentlen() == 0) return message.msgcontent();
  std::string plain(message.msgcontentlen(), '\0');
  uLongf size = plain.size();
  // size goes in as the room available and comes out as the bytes written. Content that is damaged
  // or larger than announced gives an error, and the marker text then fails the caller's
  // comparison in a readable way.
  if (uncompress(reinterpret_cast<Bytef*>(&plain[0]), &size, reinterpret_cast<const Bytef*>(message.msgcontent().data()),
                 message.msgcontent().size()) != Z_OK) {
    return "<does not inflate>";
  }
  plain.resize(size);
  return plain;
}

// Another kit client in its own process (kitclient/main.cpp): its page is
// driven with "eval" lines.
class KitClientProcess {
 public:
  // Closing the child's input is its signal to end. It gets 30 seconds, then it is killed. Both
  // ways reap it, so no zombie stays behind. The reading end is closed last, so the child can
  // still write while it shuts down.
  ~KitClientProcess() {
    if (pid_ <= 0) return;
    close(to_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG waitpid gives 0 while the child runs and its pid once it has ended and been
    // reaped.
    while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(from_);
  }
  // True once the client is signed in with its page bound.
  bool Start(uint16_t access_port, const std::string& user, const std::string& role) {
    int in[2], out[2];
    // The flag closes the child's copies of all four ends at exec, while the duplicates made on 0
    // and 1 stay open. Without it the child would hold a writing end of its own input and would
    // not see the end of file when the parent closes to_.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    // Built before the fork so that the child allocates nothing. In a program with threads, a lock
    // that another thread held at the fork would stay locked in the child.
    const std::string port = std::to_string(access_port);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(QOR_KIT_CLIENT, QOR_KIT_CLIENT, port.c_str(), user.c_str(), role.c_str(), static_cast<char*>(nullptr));
      // Reached when execl fails. _exit skips the exit handlers and buffered output copied from
      // the parent. The parent then reads an end of file instead of "ready", and Start gives
      // false.
      _exit(127);
    }
    close(in[0]);
    // If the parent kept this writing end, a child that died would not cause an end of file on
    // from_, and NextLine would block for good.
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    // A failed fork leaves -1 in pid_, which ends the check before anything is read.
    return pid_ > 0 && NextLine() == "ready";
  }
  // The JSON of an expression on the client's page.
  std::string Eval(const std::string& expression) {
    // A newline ends the command, so the expression must not contain one.
    const std::string line = "eval " + expression + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "<gone>";
    const std::string answer = NextLine();
    // An answer without the prefix is put in angle brackets, which no JSON value starts with, so
    // it cannot pass for a result. A closed pipe shows as "<<closed>>".
    return answer.rfind("ret ", 0) == 0 ? answer.substr(4) : "<" + answer + ">";
  }
  // Evaluates until the expression gives `expected` (or a failing test's
  // limit passes); its last value.
  std::string EvalUntil(const std::string& expression, const std::string& expected) {
    // The expression is evaluated at least once and then again every few milliseconds, so it
    // should have no side effects. After 30 seconds the last value is returned, and the caller's
    // comparison shows it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string got = Eval(expression);
    while (got != expected && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      got = Eval(expression);
    }
    return got;
  }

 private:
  std::string NextLine() {
    std::string line;
    char c = 0;
    // Reads byte by byte so that nothing beyond the newline is taken from the pipe. It blocks
    // without a time limit, and at the end of file or on an error an unfinished line is dropped in
    // favour of the marker.
    while (read(from_, &c, 1) == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    return "<closed>";
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

// The test plays the server by hand: a call on the page becomes a frame at server_, GroupRequest
// finds it, Inner decodes it and Answer replies. The reply comes back through the SDK's callbacks
// into the page's ev object, where Got reads it. Requests of groups stay unanswered until a test
// answers them.
class V8IMSDKServerTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    V8IMSDK::ClearJoinedGroups();
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.SignIn());
    // Group requests wait for the test's own answer.
    ASSERT_TRUE(server_.SetRule(kGroupType, KitSignalServer::Silence()));
    page_ = LoadPage()[0];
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
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
    V8IMSDKTest::TearDown();
  }

  // The events of that name the page got, once there are `count`.
  std::string Got(const std::string& name, size_t count) {
    // With a count of 0 this returns at the first look and waits for nothing, so a caller that
    // expects no event must first make sure that one would have arrived.
    RunUntil([&] { return Eval(page_, "(ev['" + name + "'] || []).length") == std::to_string(count); });
    return Eval(page_, "ev['" + name + "'] || []");
  }
  // The next group request of the operation from index `from` on; its
  // index through `at`.
  ServerFrame GroupRequest(uint32_t op, size_t from = 0, size_t* at = nullptr) {
    // Frames already seen stay in the server's list and would match again. Callers pass
    // received_count() taken before the page's call, or the last index plus 1, to look past them.
    ServerFrame frame;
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
    // Two layers are undone: the frame's body is the wrapper, and the wrapper's data is the
    // operation's message with its own length in front. A failed check does not stop here, and the
    // caller then gets a message that may be empty.
    comm::MsgDataInner wrapper;
    Message message;
    EXPECT_TRUE(KitSignalServer::Body(request, &wrapper));
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &message));
    return message;
  }
  void Answer(const ServerFrame& request, uint32_t op, uint32_t code, const std::string& data = {}) {
    // The result code travels beside the wrapped data, not inside it. An ASSERT in a helper ends
    // the helper and not the test that called it.
    ASSERT_TRUE(server_.AnswerTo(request, code, Wrapped(op, data)));
  }
  // Joins through the page, answered 200 by the server.
  void Join(const std::string& group) {
    // Taken before the call, so the join that is answered is this one and not an earlier one.
    const size_t from = server_.received_count();
    ASSERT_EQ(Eval(page_, "qorIMModule.JoinGroup('" + group + "', '')"), "0");
    Answer(GroupRequest(kJoin, from), kJoin, 200);
    // Waits for the kit's set of joined groups and not for the page's event, because messages of a
    // group outside that set are dropped. A push made before this point could get lost.
    RunUntil([&] { return V8IMSDK::IsJoinedGroup(group); });
  }
  // Pushes a group message (type 1) or notice (type 9 with the notice's
  // JSON) of group `group`.
  void PushToGroup(uint32_t type, const std::string& group, const std::string& content,
                   const std::string& domain = {}, int connection = 0) {
    notice::PushGroupMsgInner message;
    message.set_msgtype(type);
    // Derived from the content, as "push-hello class", so a test can predict the id the page
    // receives.
    message.set_msgid("push-" + content);
    message.set_msgcontent(content);
    message.set_msgsender(3001);
    message.set_msgsendernick("Bob");
    message.set_msgdatecreated("1700000000000");
    // The group must be decimal digits; stoull throws on other text.
    message.set_groupid(std::stoull(group));
    if (!domain.empty()) message.set_msgdomain(Base64(domain));
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(1);
    wrapper.set_data(vantor::proto::EncodeDelimited(message));
    // Without a connection the push must reach exactly one client. A test with two clients names
    // the connection it means.
    if (connection == 0) {
      ASSERT_EQ(1, server_.PushOf(kGroupPushType, vantor::proto::EncodeDelimited(wrapper)));
      return;
    }
    // The same push as a frame built by hand: group push type, code 200 and the wrapped message as
    // its data.
    MsgLiteInner frame;
    frame.set_prototype(kGroupPushType);
    frame.set_protoerrorcode(200);
    frame.set_protodata(vantor::proto::EncodeDelimited(wrapper));
    ASSERT_TRUE(server_.SendTo(connection, frame));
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
  // The empty second argument is left out of the request altogether, not sent as an empty or zero
  // value.
  EXPECT_FALSE(asked.has_bordermember());

  group::GetGroupMembersRespInner members;
  members.set_groupid(123);
  // Out of order on purpose: the page must show 303, 301, 302 as the server listed them. Each mute
  // type is the id minus 300, which ties it to its member.
  for (uint64_t id : {303u, 301u, 302u}) {
    auto* m = members.add_members();
    m->set_member(id);
    m->set_forbidtype(static_cast<uint32_t>(id - 300));
  }
  Answer(query, kMembers, 200, vantor::proto::EncodeDelimited(members));
  const std::string got = Got("onQueryGroupMember", 1);
  // The serial in the event is the client number of the request's frame, which is how a page
  // matches the answer to its call. Only the start of the event is compared here.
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
  // The duration is present although it is 0, so the server can tell it from one that was not
  // given.
  EXPECT_TRUE(mute.has_forbidduration());
  EXPECT_EQ(0u, mute.forbidduration());
}

TEST_F(V8IMSDKServerTest, AMuteBatchAnsweredOutOfOrderArrivesOnceInRequestOrder) {
  for (const char* group : {"1", "2", "3"}) V8IMSDK::AddJoinedGroup(group);
  const std::string batch = Json(page_, "qorIMModule.ForbidGroupMemberSpeak(['1', '2', '3'], '77', 1, 0)");
  ASSERT_TRUE(std::regex_match(batch, std::regex("\"[0-9a-f]{32}\""))) << batch;
  // Keyed by group, so the answers below can be given in any order, whatever order the requests
  // arrived in.
  std::map<uint64_t, ServerFrame> by_group;
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    size_t at = 0;
    const ServerFrame request = GroupRequest(kMute, from, &at);
    by_group[Inner<group::ForbidMemberSpeakInner>(request).groupid()] = request;
    from = at + 1;
  }
  // Three different groups: a group asked twice would fill one entry twice and leave fewer than
  // three.
  ASSERT_EQ(3u, by_group.size());
  auto answer = [&](uint64_t group) {
    group::ForbidMemberSpeakResp result;
    result.set_groupid(group);
    result.set_member(77);
    result.set_forbidstate(1);
    Answer(by_group[group], kMute, 200, vantor::proto::EncodeDelimited(result));
  };
  answer(3);
  answer(1);
  // Both are held; nothing reaches the page before the last.
  RunUntil([&] { return capture_->Containing("onForbidMemberSpeakGroup2 暂存此消息") == 2; });
  // Gives an event that was wrongly sent the chance to run on the page before the list is checked.
  qor::cef::RunRendererTasks(5);
  EXPECT_EQ(Got("onForbidMemberSpeakGroup2", 0), "[]");
  answer(2);
  Got("onForbidMemberSpeakGroup2", 1);
  // Both sides are JSON with their quotes, so the id the page was given at the call is compared as
  // it is.
  EXPECT_EQ(Json(page_, "ev.onForbidMemberSpeakGroup2[0][0]"), batch);
  EXPECT_EQ(Json(page_, "ev.onForbidMemberSpeakGroup2[0][1].map(function(r) {"
                        " return [r.matchKey, r.reason, r.groupId, r.member, r.isBan].join(':'); })"),
            "[\"" + std::to_string(by_group[1].frame.protoclientno()) + ":200:1:77:1\",\"" +
                std::to_string(by_group[2].frame.protoclientno()) + ":200:2:77:1\",\"" +
                std::to_string(by_group[3].frame.protoclientno()) + ":200:3:77:1\"]");
  // The answers came as the batch and not as single events in addition.
  EXPECT_EQ(Got("onForbidMemberSpeakGroup", 0), "[]");
}

TEST_F(V8IMSDKServerTest, PushedGroupMessagesAndNoticesReachAStudentsPage) {
  Join("100");
  PushToGroup(1, "100", "hello class");
  Got("onReceiveMessage", 1);
  EXPECT_EQ(Json(page_, "(function(m) { return [m.msgContent, m.sender, m.groupId, m.senderNickName, m.msgId,"
                        " m.offsetJson, Object.keys(m).length]; })(ev.onReceiveMessage[0][0])"),
            "[\"hello class\",\"3001\",\"100\",\"Bob\",\"push-hello class\",\"\",32]");

  // In a notice of type 9 the record travels in the domain, and "ban" is just the message's
  // content. The auditType 2 becomes the first argument of the event, isBan arrives as a number,
  // and role and forbidType stay strings.
  PushToGroup(9, "100", "ban",
              R"({"auditType":2,"groupId":"100","member":"77","isBan":1,"role":"1","forbidType":"2"})");
  Got("onReceiveGroupNoticeMessage", 1);
  EXPECT_EQ(Json(page_, "(function(e) { var n = e[1]; return [e[0], n.groupId, n.member, n.isBan, n.role,"
                        " n.forbidType]; })(ev.onReceiveGroupNoticeMessage[0])"),
            "[2,\"100\",\"77\",1,\"1\",\"2\"]");

  // A group not joined: the warning, and nothing for the page.
  PushToGroup(1, "200", "elsewhere");
  // The drop shows in the log alone, so that is what is waited for. The message pushed afterwards
  // then stands as the end mark: had "elsewhere" got through, it would be in the list before
  // "after".
  RunUntil([&] { return capture_->Containing("不是登录的群组，放弃此消息") >= 1; });
  PushToGroup(1, "100", "after");
  Got("onReceiveMessage", 2);
  EXPECT_EQ(Json(page_, "ev.onReceiveMessage.map(function(e) { return e[0].msgContent; })"),
            "[\"hello class\",\"after\"]");
}

TEST_F(V8IMSDKServerTest, ASendArrivesWithItsNickNameAndIdAndItsResultCarriesItsKey) {
  Join("100");
  size_t from = server_.received_count();
  // The result is kept in a variable on the page, so the later event can be compared with it
  // there.
  Eval(page_, "var r1 = qorIMModule.SendGroupMessage('100', '', 'hello', 1, 'ud'); 0");
  const ServerFrame first = GroupRequest(kSend, from);
  const auto sent = Inner<group::SendGroupMsgInner>(first);
  EXPECT_EQ("hello", Content(sent));
  EXPECT_EQ(100u, sent.groupid());
  // Called without the sixth argument, so the nickname is empty; the second send below gives one.
  EXPECT_EQ("", sent.nickname());
  // The page learns both values from the call itself, before any answer: the serial is the frame's
  // client number and the id is the one in the message sent.
  EXPECT_EQ(Json(page_, "[r1.matchKey, r1.msgId]"),
            "[" + std::to_string(first.frame.protoclientno()) + ",\"" + sent.msgid() + "\"]");
  // The answer's message is empty, so the group id in the event does not come from it.
  Answer(first, kSend, 200, vantor::proto::EncodeDelimited(SendMsgBlackWordResp()));
  Got("onSendGroupMessage", 1);
  EXPECT_EQ(Json(page_, "(function(e) { return [e[0] === r1.matchKey, e[1], e[2].groupId]; })(ev.onSendGroupMessage[0])"),
            "[true,200,\"100\"]");

  from = server_.received_count();
  Eval(page_, "var r2 = qorIMModule.SendGroupMessage('100', '', 'hi', 1, 'ud', 'Ann'); 0");
  EXPECT_EQ("Ann", Inner<group::SendGroupMsgInner>(GroupRequest(kSend, from)).nickname());
  // Above type 100 no serial is handed back.
  from = server_.received_count();
  EXPECT_EQ(Json(page_, "qorIMModule.SendGroupMessage('100', '', 'sig', 101, '').matchKey"), "0");
  EXPECT_EQ(101u, Inner<group::SendGroupMsgInner>(GroupRequest(kSend, from)).msgtype());
  EXPECT_EQ(Eval(page_, "try { qorIMModule.SendGroupMessage('', '', 'x', 1, ''); 'sent' } catch (e) { e.message }"),
            "170002");

  // The largest message arrives whole; one byte more is refused unsent.
  from = server_.received_count();
  // join puts the letter between the elements, so an array of 8193 gives 8192 letters and the
  // array of 8194 below gives 8193.
  Eval(page_, "qorIMModule.SendGroupMessage('100', '', new Array(8193).join('a'), 1, ''); 0");
  size_t at = 0;
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of 8192 characters.
  EXPECT_TRUE(std::string(8192, 'a') == Content(Inner<group::SendGroupMsgInner>(GroupRequest(kSend, from, &at))));
  EXPECT_EQ(Eval(page_, "try { qorIMModule.SendGroupMessage('100', '', new Array(8194).join('a'), 1, ''); 'sent' }"
                        " catch (e) { e.message }"),
            "170001");
  // A later request shows nothing was sent between.
  EXPECT_EQ(Eval(page_, "qorIMModule.QueryGroupMember('100', '', 1, 1)"), "0");
  size_t marker = 0;
  GroupRequest(kMembers, at + 1, &marker);
  // Looks at the frames after the largest message and before the member query. If the refused send
  // had gone out, it would be among them.
  for (size_t i = at + 1; i < marker; ++i) {
    comm::MsgDataInner wrapper;
    if (KitSignalServer::Body(server_.Received()[i], &wrapper)) EXPECT_NE(kSend, wrapper.msgtype()) << i;
  }
}

TEST_F(V8IMSDKServerTest, AMultiGroupSendArrivesOnceInRequestOrderAndARefusedGroupLeavesTheOthers) {
  for (const char* group : {"1", "2", "3"}) V8IMSDK::AddJoinedGroup(group);
  Eval(page_, "var b1 = qorIMModule.SendGroupMessage2(['1', '2', '3'], '', 'all', 1, ''); 0");
  ASSERT_TRUE(std::regex_match(Json(page_, "b1"), std::regex("\"[0-9a-f]{32}\"")));
  std::map<uint64_t, ServerFrame> by_group;
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    size_t at = 0;
    const ServerFrame request = GroupRequest(kSend, from, &at);
    by_group[Inner<group::SendGroupMsgInner>(request).groupid()] = request;
    from = at + 1;
  }
  ASSERT_EQ(3u, by_group.size());
  const std::string ok = vantor::proto::EncodeDelimited(SendMsgBlackWordResp());
  // Answered 3, 1, 2, while the event must list the groups as 1, 2, 3.
  for (uint64_t group : {3u, 1u, 2u}) Answer(by_group[group], kSend, 200, ok);
  Got("onSendGroupMessage2", 1);
  EXPECT_EQ(Json(page_, "(function(e) { return [e[0] === b1].concat(e[1].map(function(r) {"
                        " return [r.matchKey, r.reason, r.Msg.groupId].join(':'); })); })(ev.onSendGroupMessage2[0])"),
            "[true,\"" + std::to_string(by_group[1].frame.protoclientno()) + ":200:1\",\"" +
                std::to_string(by_group[2].frame.protoclientno()) + ":200:2\",\"" +
                std::to_string(by_group[3].frame.protoclientno()) + ":200:3\"]");

  // The number goes out as an empty group id, which the SDK refuses.
  from = server_.received_count();
  // The exception reports the middle entry, but groups 1 and 3 have been sent by then, and their
  // answers still arrive as a batch.
  EXPECT_EQ(Eval(page_, "try { qorIMModule.SendGroupMessage2(['1', 5, '3'], '', 'x', 1, ''); 'sent' }"
                        " catch (e) { e.message }"),
            "170002");
  size_t at = 0;
  const ServerFrame one = GroupRequest(kSend, from, &at);
  // The request after that of group 1 is already that of group 3, since the refused one was not
  // sent.
  const ServerFrame three = GroupRequest(kSend, at + 1);
  Answer(three, kSend, 200, ok);
  Answer(one, kSend, 200, ok);
  Got("onSendGroupMessage2", 2);
  // Two entries, not three: a send the SDK refuses gets no slot. That differs from an accepted
  // send whose answer is dropped, which leaves an empty one.
  EXPECT_EQ(Json(page_, "ev.onSendGroupMessage2[1][1].map(function(r) { return r.Msg.groupId; })"),
            "[\"1\",\"3\"]");
  EXPECT_EQ(Got("onSendGroupMessage", 0), "[]");
}

// The server never answers the second send nor the second mute: the SDK's
// answer time-out reports each, and that completes both batches.
TEST_F(V8IMSDKServerTest, BatchesCompleteWhenTheSdkTimesAnUnansweredRequestOut) {
  for (const char* group : {"1", "2"}) V8IMSDK::AddJoinedGroup(group);
  Eval(page_, "qorIMModule.SendGroupMessage2(['1', '2'], '', 'late', 1, ''); 0");
  // Moves on with each request found, so the second send and both mutes are looked for after the
  // frame before them.
  size_t at = 0;
  const ServerFrame send1 = GroupRequest(kSend, 0, &at);
  const ServerFrame send2 = GroupRequest(kSend, at + 1, &at);
  Eval(page_, "qorIMModule.ForbidGroupMemberSpeak(['1', '2'], '77', 1, 0); 0");
  const ServerFrame mute1 = GroupRequest(kMute, at + 1, &at);
  const ServerFrame mute2 = GroupRequest(kMute, at + 1);
  // One answer per batch; the second request of each stays open, and neither batch can be complete
  // until the SDK gives up on it.
  Answer(send1, kSend, 200, vantor::proto::EncodeDelimited(SendMsgBlackWordResp()));
  group::ForbidMemberSpeakResp muted;
  muted.set_groupid(1);
  muted.set_member(77);
  Answer(mute1, kMute, 200, vantor::proto::EncodeDelimited(muted));
  // The SDK gives up after 20 s of silence.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((Eval(page_, "(ev.onSendGroupMessage2 || []).length") != "1" ||
          Eval(page_, "(ev.onForbidMemberSpeakGroup2 || []).length") != "1") &&
         std::chrono::steady_clock::now() < end) {
    qor::cef::RunRendererTasks(20);
  }
  const std::string timed_out = ":" + std::to_string(171137);
  EXPECT_EQ(Json(page_, "ev.onSendGroupMessage2[0][1].map(function(r) { return [r.matchKey, r.reason].join(':'); })"),
            "[\"" + std::to_string(send1.frame.protoclientno()) + ":200\",\"" +
                std::to_string(send2.frame.protoclientno()) + timed_out + "\"]");
  // No answer came for the second mute, yet its entry names group 2, so the group is known from
  // the request. Being joined, it is reported with the time-out's code instead of being dropped.
  EXPECT_EQ(Json(page_, "ev.onForbidMemberSpeakGroup2[0][1].map(function(r) {"
                        " return [r.matchKey, r.groupId, r.reason].join(':'); })"),
            "[\"" + std::to_string(mute1.frame.protoclientno()) + ":1:200\",\"" +
                std::to_string(mute2.frame.protoclientno()) + ":2" + timed_out + "\"]");
}

TEST_F(V8IMSDKServerTest, CreatedGroupsCarryTheServersIdAndJoinsStartTheSetAfresh) {
  Eval(page_, "var c = qorIMModule.CreateGroup('chess', 1, '', '', 1, '', 1, 0, '', false); 0");
  // The 0 says that the request was accepted. The new group's id is not known until the answer,
  // which carries it as a number and reaches the page as a string.
  EXPECT_EQ(Json(page_, "c"), "0");
  const ServerFrame create = GroupRequest(kCreate);
  CreateGroupRespInner created;
  created.set_groupid(880042);
  Answer(create, kCreate, 200, vantor::proto::EncodeDelimited(created));
  Got("onCreateGroup", 1);
  EXPECT_EQ(Json(page_, "(function(e) { return [e[0], e[1], e[2].groupId]; })(ev.onCreateGroup[0])"),
            "[" + std::to_string(create.frame.protoclientno()) + ",200,\"880042\"]");

  Join("11");
  PushToGroup(1, "11", "one");
  Got("onReceiveMessage", 1);
  // A second join empties the set at once, and a refusal leaves it empty.
  size_t from = server_.received_count();
  EXPECT_EQ(Eval(page_, "qorIMModule.JoinGroup('12', '')"), "0");
  // Checked before the join is answered: the call empties the set, not the result.
  EXPECT_FALSE(V8IMSDK::IsJoinedGroup("11"));
  Answer(GroupRequest(kJoin, from), kJoin, 404);
  // The second event: the first came from Join("11"). The two joins below bring the count to 4.
  Got("onJoinGroup", 2);
  EXPECT_FALSE(V8IMSDK::IsJoinedGroup("12"));
  PushToGroup(1, "11", "two");
  // Group 11 was joined earlier, but its message is now dropped with the warning, which is why
  // "two" is missing from the list at the end.
  RunUntil([&] { return capture_->Containing("不是登录的群组，放弃此消息") >= 1; });

  // Two joins: the second request's code, and both groups pass once both
  // are answered.
  from = server_.received_count();
  EXPECT_EQ(Eval(page_, "qorIMModule.JoinGroup2(['11', '12'], '')"), "0");
  size_t at = 0;
  const ServerFrame a = GroupRequest(kJoin, from, &at);
  const ServerFrame b = GroupRequest(kJoin, at + 1);
  Answer(a, kJoin, 200);
  Answer(b, kJoin, 200);
  Got("onJoinGroup", 4);
  PushToGroup(1, "11", "three");
  PushToGroup(1, "12", "four");
  Got("onReceiveMessage", 3);
  EXPECT_EQ(Json(page_, "ev.onReceiveMessage.map(function(e) { return e[0].msgContent; })"),
            "[\"one\",\"three\",\"four\"]");
  EXPECT_EQ(Json(page_, "qorIMModule.JoinGroup2([], '')"), "undefined");
  // Even an empty list empties the set, although it sends no request.
  EXPECT_FALSE(V8IMSDK::IsJoinedGroup("11"));
}

// A teacher's page here and a student's page in another client process,
// signed in as two users; the test plays the server that relays the group.
TEST_F(V8IMSDKServerTest, ATeacherAndAStudentInTwoClientsChatInOneGroup) {
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  // As a teacher this page gets messages in batches, so the cycle is shortened to bring the
  // student's reply within the wait.
  V8IMSDK::SetBatchIntervalForTesting(20);
  // SetUp does not record these two callbacks, so they are added before anything can trigger them.
  Eval(page_, "on('onReceiveBatchMessage'); on('onQuitGroup'); 0");
  // The student's process has not been started yet, so the first frame received belongs to this
  // client.
  const int teacher = server_.Received().front().connection;
  KitClientProcess student;
  ASSERT_TRUE(student.Start(server_.access_port(), "bob", "student"));
  ServerFrame student_login;
  // The frame of another connection identifies the student, whose number is needed to push to one
  // client and not the other.
  ASSERT_TRUE(server_.WaitFor(20, &student_login, [teacher](const ServerFrame& f) { return f.connection != teacher; }));
  const int student_connection = student_login.connection;

  Join("100");
  size_t from = server_.received_count();
  EXPECT_EQ(student.Eval("qorIMModule.JoinGroup('100', '')"), "0");
  // Requests of both clients land in the same list. The start index was taken after the teacher's
  // join, so the one found here is the student's.
  const ServerFrame student_join = GroupRequest(kJoin, from);
  EXPECT_EQ(student_connection, student_join.connection);
  Answer(student_join, kJoin, 200);
  // The student's page runs in its own process with its own set of joined groups. It is asked
  // repeatedly until its join has been handled, because a message pushed before that could be
  // dropped.
  EXPECT_EQ(student.EvalUntil("(ev.onJoinGroup || []).length", "1"), "1");

  // The teacher sends: the result at the teacher, the message at the student.
  const std::string ok = vantor::proto::EncodeDelimited(SendMsgBlackWordResp());
  from = server_.received_count();
  Eval(page_, "var r = qorIMModule.SendGroupMessage('100', '', 'hello class', 1, ''); 0");
  const ServerFrame sent = GroupRequest(kSend, from);
  EXPECT_EQ(teacher, sent.connection);
  Answer(sent, kSend, 200, ok);
  Got("onSendGroupMessage", 1);
  EXPECT_EQ(Json(page_, "(function(e) { return [e[0] === r.matchKey, e[1], e[2].groupId]; })(ev.onSendGroupMessage[0])"),
            "[true,200,\"100\"]");
  // The content is taken from the teacher's request and not written out again, so what the student
  // shows has passed through both clients.
  PushToGroup(1, "100", Content(Inner<group::SendGroupMsgInner>(sent)), {}, student_connection);
  EXPECT_EQ(student.EvalUntil("(ev.onReceiveMessage || []).length", "1"), "1");
  EXPECT_EQ(student.Eval("[ev.onReceiveMessage[0][0].msgContent, ev.onReceiveMessage[0][0].groupId]"),
            "[\"hello class\",\"100\"]");

  // The student replies: the teacher gets it in the next batch.
  from = server_.received_count();
  EXPECT_EQ(student.Eval("qorIMModule.SendGroupMessage('100', '', 'thanks', 1, '').matchKey > 0"), "true");
  const ServerFrame reply = GroupRequest(kSend, from);
  EXPECT_EQ(student_connection, reply.connection);
  Answer(reply, kSend, 200, ok);
  EXPECT_EQ(student.EvalUntil("(ev.onSendGroupMessage || []).length", "1"), "1");
  PushToGroup(1, "100", Content(Inner<group::SendGroupMsgInner>(reply)), {}, teacher);
  Got("onReceiveBatchMessage", 1);
  // The first index is the event, the second its one argument, which is the list of messages.
  EXPECT_EQ(Json(page_, "ev.onReceiveBatchMessage[0][0].map(function(m) { return m.msgContent + '@' + m.groupId; })"),
            "[\"thanks@100\"]");
  // The reply came in the batch and not as a single message as well.
  EXPECT_EQ(Json(page_, "(ev.onReceiveMessage || []).length"), "0");

  // The teacher quits.
  from = server_.received_count();
  EXPECT_EQ(Eval(page_, "qorIMModule.QuitGroup('100')"), "0");
  const ServerFrame quit = GroupRequest(kQuit, from);
  // The answer carries no data, so the group id in the event below is the one the request was made
  // with.
  Answer(quit, kQuit, 200);
  EXPECT_EQ(Got("onQuitGroup", 1), "[[" + std::to_string(quit.frame.protoclientno()) + ",200,\"100\"]]");
}

}  // namespace
