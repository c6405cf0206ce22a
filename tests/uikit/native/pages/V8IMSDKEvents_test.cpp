// Group results, received messages and group notices as the SDK's callback
// threads hand them to the kit's handlers, up to the page's functions.
#include <cstring>

#include "business/CBusiDataMgr.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/pages/V8IMSDKEvents.h"
#include "../../v8imsdk_fixture.h"

namespace {

using namespace qortest::im;
using client::V8IMSDK;

// On a thread of its own, as the SDK calls its handlers.
void OnSdkThread(const std::function<void()>& call) { std::thread(call).join(); }

// The field's size is deduced as N, so the limit follows the array and no caller passes one; a
// plain char pointer does not compile here. Text of N characters or more is cut to its first N - 1
// without notice.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::strncpy(field, text.c_str(), N - 1);
  // strncpy writes no terminator when the text has N - 1 characters or more, so the last byte is
  // set here in either case.
  field[N - 1] = '\0';
}

// A received chat message of a group.
std::unique_ptr<_QuvMessage> Message(const std::string& group, const std::string& content) {
  auto m = std::make_unique<_QuvMessage>();
  // Fields that are not filled below are zero bytes, so a string among them reads as empty and a
  // number as 0.
  std::memset(m.get(), 0, sizeof(_QuvMessage));
  Put(m->groupId, group);
  Put(m->msgContent, content);
  Put(m->sender, "3001");
  Put(m->extText, "Ann");
  Put(m->dateCreated, "1700000000000");
  // The id is derived from the content: the message "hi" has the id "m-hi". Two messages with
  // equal content therefore share an id.
  Put(m->msgId, "m-" + content);
  Put(m->userData, "ud");
  m->msgType = 1;
  return m;
}

// Calls the SDK's handlers directly and reads what the page recorded in its script object ev. The
// joined groups, the held batch messages and the role live outside the fixture, so SetUp puts them
// into a known state before a test starts.
class V8IMSDKEventsTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    V8IMSDK::ClearJoinedGroups();
    {
      // The kit's own threads may touch the held messages, so the list is cleared under its mutex.
      // A message left over from one test would otherwise turn up in the next one's batch.
      std::lock_guard<std::mutex> guard(client::g_batchMessagesMutex);
      client::g_batchMessages.clear();
    }
    // As a student the page gets messages one at a time; the tests of batched delivery switch to
    // the teacher's role themselves.
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
    page_ = LoadPage()[0];
    // Each callback is replaced by a recorder that appends its arguments as one array, so
    // onCreateGroup(1, 200) leaves ev.onCreateGroup equal to [[1,200]]. The list is made at the
    // first call, which is why readers write "ev[n] || []".
    Eval(page_, "var ev = {}; function on(n) { qorIMModule[n] = function() {"
                " (ev[n] = ev[n] || []).push([].slice.call(arguments)); }; } 0");
    // An event whose name is not listed here leaves no trace in ev, so Got cannot count it.
    for (const char* name : {"onCreateGroup", "onQueryGroupDetail", "onDismissGroup", "onQuitGroup", "onJoinGroup",
                             "onQueryGroupMember", "onDeleteGroupMember", "onSetGroupMemberRole", "onQueryOwnGroup",
                             "onForbidMemberSpeakGroup", "onForbidMemberSpeakGroup2", "onQueryGroupMemberDetail",
                             "onReceiveMessage", "onReceiveGroupNoticeMessage", "onSendGroupMessage",
                             "onSendGroupMessage2", "onReceiveBatchMessage"}) {
      Eval(page_, std::string("on('") + name + "'); 0");
    }
  }
  void TearDown() override {
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
    // A test may have chosen another interval, which must not carry over into the next test.
    V8IMSDK::SetBatchIntervalForTesting(0);
    V8IMSDKTest::TearDown();
  }
  // The events of that name the page got so far, after the ones in flight.
  std::string Got(const std::string& name, size_t count) {
    // Waits for exactly this number of events, not for at least as many. The outcome of the wait
    // is not tested here; a shortfall shows when the caller compares or indexes the list.
    RunUntil([&] { return Eval(page_, "(ev['" + name + "'] || []).length") == std::to_string(count); });
    return Eval(page_, "ev['" + name + "'] || []");
  }
  // Delivers a marker event and waits for it: everything broadcast before
  // has reached the page.
  void Settle() {
    // Static, so the number differs for each call in the whole run: 900001, 900002 and so on. A
    // marker of an earlier call cannot end a later wait. No test here checks onSetGroupMemberRole
    // for itself, so the extra events disturb nothing.
    static int marker = 0;
    ++marker;
    OnSdkThread([] { client::sonSetGroupMemberRole(static_cast<unsigned>(900000 + marker), 0); });
    RunUntil([&] {
      return Json(page_, "(ev.onSetGroupMemberRole || []).some(function(e) { return e[0] == " +
                             std::to_string(900000 + marker) + "; })") == "true";
    });
  }
  // Files a batch as the request side does: keys in request order.
  static void FileBatch(const std::string& id, const std::vector<unsigned>& keys) {
    // No request is made; just the bookkeeping is filled in, so a test can pick the serials it
    // later hands to the handlers. For the keys 51, 52, 53 this leaves three keys pointing at the
    // batch, three answers pending and three slots in that order.
    std::lock_guard<std::mutex> guard(client::g_batchMutex);
    for (unsigned key : keys) {
      client::g_batchKeys[key] = id;
      client::g_batches[id].pending++;
      // The slot is there before its answer, which fixes the order the page sees. A slot whose
      // answer is dropped stays an empty dictionary and shows as {}.
      client::g_batches[id].results.emplace_back(key, CefDictionaryValue::Create());
    }
  }

  CefRefPtr<CefV8Context> page_;
};

TEST_F(V8IMSDKEventsTest, GroupResultsCarryTheirRecordsInEventForm) {
  _QuvGroupDetailInfo detail{};
  Put(detail.groupId, "55");
  Put(detail.remark, "dom");
  Put(detail.createdate, "20260101");
  detail.numbers = 7;
  detail.isDiscuss = 1;
  _GroupMember members[3]{};
  // The mute type equals the index, so the expected 101:0, 102:1, 103:2 shows both that the order
  // is kept and that no member gets another one's field.
  for (int i = 0; i < 3; ++i) {
    Put(members[i].member, std::to_string(101 + i));
    members[i].forbidType = i;
    members[i].role = 1;
  }
  _QuvGroupMemberDetail one{};
  Put(one.groupId, "55");
  Put(one.member, "101");
  one.role = 2;
  one.sex = 1;
  // The records are locals captured by reference. OnSdkThread joins its thread before it returns,
  // so they outlive the calls.
  OnSdkThread([&] {
    // Without a record the event is shorter rather than padded: the page gets [1,200] and no null
    // as third argument.
    client::sonCreateGroup(1, 200, nullptr);
    client::sonQueryGroupDetail(2, 200, &detail);
    client::sonQueryGroupMember(3, 200, "55", 3, members);
    // The count is passed on even when there is no array behind it; the event then ends after the
    // 2.
    client::sonQueryGroupMember(4, 200, "55", 2, nullptr);
    client::sonQueryOwnGroup(5, 200, 2, nullptr);
    client::sonQueryGroupMemberDetail(6, 200, &one);
    // A null member name becomes an empty string, so this event keeps its four arguments, unlike
    // those whose record is null.
    client::sonDeleteGroupMember(7, 200, "55", nullptr);
  });
  EXPECT_EQ(Got("onCreateGroup", 1), "[[1,200]]");
  Got("onQueryGroupDetail", 1);
  // The page's names differ from the record's: remark arrives as groupDomain, numbers as
  // memberCount, createdate as dateCreated and isDiscuss as discuss. The key count of 15 catches a
  // field that is lost or added.
  EXPECT_EQ(Eval(page_, "(function() { var d = ev.onQueryGroupDetail[0][2]; return [d.groupDomain, d.memberCount,"
                        " d.dateCreated, d.discuss, d.groupId, Object.keys(d).length]; })()"),
            "[\"dom\",7,\"20260101\",1,\"55\",15]");
  // rfind from position 0 tests for a prefix, so the first member's remaining fields are left out
  // of the comparison.
  EXPECT_EQ(Got("onQueryGroupMember", 2).rfind("[[3,200,\"55\",3,[{\"member\":\"101\"", 0), 0u);
  EXPECT_EQ(Json(page_, "ev.onQueryGroupMember[0][4].map(function(m) { return m.member + ':' + m.forbidType; })"),
            "[\"101:0\",\"102:1\",\"103:2\"]");
  EXPECT_EQ(Json(page_, "ev.onQueryGroupMember[1]"), "[4,200,\"55\",2]");
  EXPECT_EQ(Got("onQueryOwnGroup", 1), "[[5,200,2]]");
  Got("onQueryGroupMemberDetail", 1);
  EXPECT_EQ(Eval(page_, "(function() { var d = ev.onQueryGroupMemberDetail[0][2]; return [d.role, d.sex,"
                        " 'memberCount' in d, Object.keys(d).length]; })()"),
            "[2,1,false,8]");
  EXPECT_EQ(Got("onDeleteGroupMember", 1), "[[7,200,\"55\",\"\"]]");
}

TEST_F(V8IMSDKEventsTest, OnlyASuccessfulJoinAddsTheGroup) {
  OnSdkThread([] {
    client::sonJoinGroup(1, 200, "A");
    client::sonJoinGroup(2, 404, "B");
    client::sonDismissGroup(3, 200, "A");
    client::sonQuitGroup(4, 200, "A");
  });
  EXPECT_EQ(Got("onJoinGroup", 2), "[[1,200,\"A\"],[2,404,\"B\"]]");
  EXPECT_EQ(Got("onQuitGroup", 1), "[[4,200,\"A\"]]");
  // The dismiss and the quit were reported with 200 after the join, on the same thread, and the
  // group is still joined: these two results leave the set as it is.
  EXPECT_TRUE(V8IMSDK::IsJoinedGroup("A"));
  EXPECT_FALSE(V8IMSDK::IsJoinedGroup("B"));
}

TEST_F(V8IMSDKEventsTest, MuteResultsAloneAndInBatches) {
  // Groups 1 and 3 are joined; 9 and 2, used below, are not.
  V8IMSDK::AddJoinedGroup("1");
  V8IMSDK::AddJoinedGroup("3");
  // Alone, of a group not joined: dropped with the warning.
  OnSdkThread([] { client::sonForbidMemberSpeakGroup(41, 200, "9", "77", 2, nullptr); });
  int warnings = 0;
  for (const Line& line : capture_->Lines()) {
    // Adds 1 when level and text both match, else 0. The text is pinned to the start of the line
    // and includes the handler's name, so another handler's warning is not counted.
    warnings += line.level == log4cplus::WARN_LOG_LEVEL &&
                line.text.rfind("不是登录的群组，放弃此消息<<<<<onForbidMemberSpeakGroup(", 0) == 0;
  }
  EXPECT_EQ(warnings, 1);

  // Three requests answered third, first, second; the second's group is
  // not joined.
  FileBatch("b1", {51, 52, 53});
  OnSdkThread([] { client::sonForbidMemberSpeakGroup(53, 200, "3", "77", 2, nullptr); });
  OnSdkThread([] { client::sonForbidMemberSpeakGroup(51, 200, "1", "77", 2, nullptr); });
  // That an event did not come cannot be waited for. The marker is sent after both answers, so
  // once it has arrived a batch event sent too early would be in ev as well.
  Settle();
  EXPECT_EQ(Json(page_, "ev.onForbidMemberSpeakGroup2 || []"), "[]");
  // The answer for group 2 is dropped, yet it still counts towards completing the batch. If it did
  // not, the answers for groups 1 and 3 would stay held and the page would get nothing.
  OnSdkThread([] { client::sonForbidMemberSpeakGroup(52, 200, "2", "", 1, nullptr); });
  EXPECT_EQ(Got("onForbidMemberSpeakGroup2", 1),
            "[[\"b1\",[{\"matchKey\":51,\"reason\":200,\"groupId\":\"1\",\"member\":\"77\",\"isBan\":2},{},"
            "{\"matchKey\":53,\"reason\":200,\"groupId\":\"3\",\"member\":\"77\",\"isBan\":2}]]]");
  {
    // The block releases the mutex before the next handler runs. OnSdkThread waits for its thread,
    // so a handler that needs this mutex while the test holds it would hang both.
    std::lock_guard<std::mutex> guard(client::g_batchMutex);
    EXPECT_EQ(client::g_batches.count("b1"), 0u);
  }
  // A repeat for the finished batch stands alone.
  OnSdkThread([] { client::sonForbidMemberSpeakGroup(51, 200, "1", "77", 1, nullptr); });
  EXPECT_EQ(Got("onForbidMemberSpeakGroup", 1), "[[51,200,\"1\",\"77\",1]]");
}

TEST_F(V8IMSDKEventsTest, StudentsGetEachMessageOthersABatchASecond) {
  V8IMSDK::AddJoinedGroup("100");
  auto big = Message("100", "hi");
  // Larger than 32 bits can hold: cut to 32 bits it would reach the page as 705032704.
  big->fileSize = 5000000000ull;
  big->offset = 12;
  // The page reads "type" and "userDataMsgId" from the record's slots of
  // those names: the operation type and the version id.
  big->msgType = 1;
  // With msgType at 1 and this at 0, the 0 the page reads as type can come from operateType but
  // not from msgType.
  big->operateType = 0;
  Put(big->msgVersionId, "v-7");
  OnSdkThread([&] { client::sonReceiveMessage(big.get()); });
  EXPECT_EQ(Got("onReceiveMessage", 1).substr(0, 2), "[[");
  EXPECT_EQ(Eval(page_, "(function() { var m = ev.onReceiveMessage[0][0]; return [Object.keys(m).length,"
                        " m.msgContent, m.sender, m.groupId, m.offsetJson, m.fileSize, m.offset, m.senderNickName,"
                        " m.type, m.userDataMsgId]; })()"),
            "[32,\"hi\",\"3001\",\"100\",\"\",5000000000,12,\"Ann\",0,\"v-7\"]");
  EXPECT_EQ(capture_->Containing("fileSize:5000000000"), 1);

  // Another group's message: the warning and nothing held.
  auto other = Message("200", "x");
  OnSdkThread([&] { client::sonReceiveMessage(other.get()); });
  EXPECT_EQ(capture_->Containing("不是登录的群组，放弃此消息<<<<<onReceiveMessage(apsAlert:"), 1);

  // A teacher's messages wait for the batch cycle.
  V8IMSDK::SetBatchIntervalForTesting(20);
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  auto held = Message("100", "later");
  OnSdkThread([&] { client::sonReceiveMessage(held.get()); });
  // A batched message has six fields instead of the 32 of a single one. The three opening brackets
  // are the list of events, the arguments of the first and the batch it carries.
  EXPECT_EQ(Got("onReceiveBatchMessage", 1),
            "[[[{\"groupId\":\"100\",\"sender\":\"3001\",\"userData\":\"ud\",\"senderNickName\":\"Ann\","
            "\"msgContent\":\"later\",\"dateCreated\":\"1700000000000\"}]]]");
  // The one event is the student's from above: the teacher's message did not also arrive singly.
  EXPECT_EQ(Json(page_, "ev.onReceiveMessage.length"), "1");
}

TEST_F(V8IMSDKEventsTest, BatchedDeliveryCarriesTenAndGoesOnWhateverTheRole) {
  // The cycle stays far away; the test runs it by hand.
  V8IMSDK::SetBatchIntervalForTesting(3600 * 1000);
  V8IMSDK::AddJoinedGroup("100");
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  OnSdkThread([] {
    // The record is a temporary that is freed when the statement ends, so whatever the kit holds
    // for the later flush has to be its own copy.
    for (int i = 0; i < 25; ++i) client::sonReceiveMessage(Message("100", std::to_string(i)).get());
  });
  // This run delivers messages 0 to 9 of the 25 and leaves nothing held, so 10 to 24 do not reach
  // the page and the second run sends no event.
  V8IMSDK::FlushBatchMessages("onReceiveBatchMessage");
  V8IMSDK::FlushBatchMessages("onReceiveBatchMessage");  // nothing held: no event
  Got("onReceiveBatchMessage", 1);
  Settle();
  EXPECT_EQ(Json(page_, "ev.onReceiveBatchMessage.map(function(e) { return e[0].map(function(m) {"
                        " return m.msgContent; }).join(); })"),
            "[\"0,1,2,3,4,5,6,7,8,9\"]");

  // A student's run sends nothing but the cycle goes on: once the role is
  // a teacher's again, held messages are delivered by it.
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
  {
    std::lock_guard<std::mutex> guard(client::g_batchMessagesMutex);
    // Put into the list directly, because a message that comes in through the handler while the
    // role is student goes straight to the page and is not held.
    client::g_batchMessages.push_back(CefDictionaryValue::Create());
    client::g_batchMessages.back()->SetString("msgContent", "kept");
  }
  V8IMSDK::SetBatchIntervalForTesting(20);
  // The last flush made by hand. It must send nothing, keep the held message and leave the cycle
  // going, since the delivery after the role change has no other call to start it.
  V8IMSDK::FlushBatchMessages("onReceiveBatchMessage");
  Settle();
  EXPECT_EQ(Json(page_, "ev.onReceiveBatchMessage.length"), "1");
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  EXPECT_EQ(Got("onReceiveBatchMessage", 2).find("kept") != std::string::npos, true);
}

TEST_F(V8IMSDKEventsTest, NoticesByCode) {
  V8IMSDK::AddJoinedGroup("100");
  GroupNoticeForbid ban{};
  Put(ban.groupId, "100");
  Put(ban.member, "3001");
  ban.isBan = 2;
  Put(ban.forbidType, "1");
  // Copied once the ban is filled in, so the group is the one difference and the drop below can
  // have no other cause.
  GroupNoticeForbid elsewhere = ban;
  Put(elsewhere.groupId, "999");
  GroupNoticeJoined joined{};
  Put(joined.groupId, "100");
  Put(joined.member, "3002");
  GroupNoticeWithdraw withdraw{};
  Put(withdraw.groupId, "100");
  Put(withdraw.msgId, "m1");
  // The pointer does not tell its type, so the code must fit the record behind it: 2 goes with a
  // ban, 4 and 6 with a joined member, 17 with a withdrawn message.
  _GroupNoticeMessage n4{4, &joined}, n2{2, &ban}, n2away{2, &elsewhere}, n6{6, &joined}, n17{17, &withdraw};

  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  OnSdkThread([&] {
    client::sonReceiveGroupNoticeMessage(&n4);
    client::sonReceiveGroupNoticeMessage(&n6);
    client::sonReceiveGroupNoticeMessage(&n2away);
  });
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "Unknow QuvMessageNoticeCode type. code = 4"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "老师忽略群组加入消息,h5暂时不需要该消息 type. code = 6"), 1);
  EXPECT_EQ(capture_->Containing("不是登录的群组，放弃此消息<<<<<onReceiveGroupNoticeMessage(notice:2,"), 1);

  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleAssistant);
  OnSdkThread([&] {
    // The same record the teacher's role ignored above now passes.
    client::sonReceiveGroupNoticeMessage(&n6);
    client::sonReceiveGroupNoticeMessage(&n2);
    client::sonReceiveGroupNoticeMessage(&n17);
  });
  // Exactly three events in all, so none of the three notices sent under the teacher's role got
  // through.
  Got("onReceiveGroupNoticeMessage", 3);
  // The keys are joined in their own order, so the comparison covers the order of the fields too.
  // All three kinds end with role and forbidType.
  EXPECT_EQ(Json(page_, "ev.onReceiveGroupNoticeMessage.map(function(e) { return e[0] + ':' +"
                        " Object.keys(e[1]).join(); })"),
            "[\"6:sender,groupId,groupName,dateCreated,member,declared,nickName,realName,role,forbidType\","
            "\"2:sender,groupId,dateCreated,member,nickName,realName,isBan,role,forbidType\","
            "\"17:groupId,msgId,role,forbidType\"]");
  EXPECT_EQ(Eval(page_, "[ev.onReceiveGroupNoticeMessage[1][1].isBan, ev.onReceiveGroupNoticeMessage[2][1].msgId]"),
            "[2,\"m1\"]");
}

TEST_F(V8IMSDKEventsTest, SendResultsAloneAndInBatches) {
  V8IMSDK::AddJoinedGroup("1");
  V8IMSDK::AddJoinedGroup("3");
  FileBatch("s1", {61, 62, 63});
  auto m1 = Message("1", "a"), m2 = Message("2", "a"), m3 = Message("3", "a");
  OnSdkThread([&] {
    client::sonSendGroupMessage(63, 200, m3.get());
    client::sonSendGroupMessage(62, 200, m2.get());
  });
  Settle();
  EXPECT_EQ(Json(page_, "ev.onSendGroupMessage2 || []"), "[]");
  OnSdkThread([&] { client::sonSendGroupMessage(61, 200, m1.get()); });
  Got("onSendGroupMessage2", 1);
  // A slot with a record shows as serial and group. The answer for group 2, which is not joined,
  // left its slot empty and shows as {}.
  EXPECT_EQ(Json(page_, "ev.onSendGroupMessage2[0][1].map(function(r) { return r.Msg ? r.matchKey + ':' +"
                        " r.Msg.groupId : JSON.stringify(r); })"),
            "[\"61:1\",\"{}\",\"63:3\"]");
  // A serial of no batch, also when repeated for a finished batch; a result
  // without a record still reaches the page.
  OnSdkThread([&] {
    client::sonSendGroupMessage(70, 200, m1.get());
    client::sonSendGroupMessage(61, 200, m1.get());
    client::sonSendGroupMessage(71, 170016, nullptr);
  });
  Got("onSendGroupMessage", 3);
  // The first number is the argument count: 3 with a record, 2 without. Serial 71 has no record
  // and so no group to check against the joined ones, and its failure code still gets out.
  EXPECT_EQ(Json(page_, "ev.onSendGroupMessage.map(function(e) { return e.length + ':' + e[0]; })"),
            "[\"3:70\",\"3:61\",\"2:71\"]");
  // In a batch, a result without a record holds its serial and code.
  FileBatch("s2", {81});
  // The batch has a single key, so this answer completes it. Serial and code are kept here, which
  // tells a failed send apart from the bare {} of a dropped answer.
  OnSdkThread([] { client::sonSendGroupMessage(81, 408, nullptr); });
  EXPECT_EQ(Got("onSendGroupMessage2", 2).find("[\"s2\",[{\"matchKey\":81,\"reason\":408}]]") != std::string::npos,
            true);
}

TEST_F(V8IMSDKEventsTest, WithTheRunnerDownUserCentreUpdatesAreSkippedNotTheEvents) {
  V8IMSDK::AddJoinedGroup("100");
  QorV8TaskRunner::GetInstance()->StopRunner();
  GroupNoticeForbid ban{};
  Put(ban.groupId, "100");
  Put(ban.member, "3001");
  ban.isBan = 2;
  _GroupNoticeMessage n2{2, &ban};
  _GroupMember member{};
  Put(member.member, "3001");
  OnSdkThread([&] {
    client::sonReceiveGroupNoticeMessage(&n2);
    client::sonQueryGroupMember(1, 200, "100", 1, &member);
  });
  Got("onReceiveGroupNoticeMessage", 1);
  Got("onQueryGroupMember", 1);
  // Two handlers ran with one member record each, hence two lines.
  EXPECT_EQ(capture_->Containing("not recorded: runner not runing"), 2);
  // The runner is a singleton that later tests need. The checks above are EXPECTs, which do not
  // leave the test early, so this line is reached even when one fails.
  QorV8TaskRunner::GetInstance()->StartRunner();
}

}  // namespace
