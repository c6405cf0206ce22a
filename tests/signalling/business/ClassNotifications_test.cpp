// The class manager's notifications, synchronisation and member queries,
// and its member directory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "../businesspb/business_records.h"
#include "business/BusinessEntries.h"
#include "business/BusinessRouting.h"
#include "business/classManager.h"
#include "business_fixture.h"
#include "class/class.pb.h"

namespace {

using namespace qortest::biz;
using vantor::ClassManager;

// The manager is one instance shared by all tests in the process, and nothing here empties its
// member directory. That is why the tests use separate user ids (5001, 5101, 6001, 6101, 7000 to
// 7009, 8001). A new test should pick ids of its own.
ClassManager* Mgr() { return ClassManager::GetInstance(); }

// An empty payload goes in as a null pointer with size 0, so Push("") exercises the missing-data
// path. The code argument stands for the envelope's error code, which the slot should see
// unchanged when decoding succeeds.
int32_t Push(const std::string& payload, int32_t code = 200) {
  return Mgr()->ReceiveMessageNtf(payload.empty() ? nullptr : payload.data(), static_cast<int32_t>(payload.size()),
                                  code);
}

int32_t Answer(int32_t clientno, const std::string& payload, int32_t status) {
  return Mgr()->ReceiveMessageResp(clientno, payload.data(), static_cast<int32_t>(payload.size()), status);
}

// Leaves the member detail, class id and class name unset, so each test adds just the fields whose
// presence it examines. The value in extratext2 must not reach the JSON: the exact comparisons
// below would fail if it did.
businesspb::EnterClassNotification EnterNtf(uint64_t user) {
  businesspb::EnterClassNotification m;
  *m.mutable_useridext() = Uid(user, 9, "s");
  m.set_extratext2("x");
  return m;
}

// The buffer starts full of 'z', so an empty result proves that the entry wrote a terminator at
// the front and did not simply leave the buffer alone. The entry must return 0 here even for an id
// it does not know.
std::string Search(int64_t user) {
  std::vector<char> buffer(vantor::kSearchMemberBufferBytes, 'z');
  EXPECT_EQ(0, vantor::searchMemberEntry(user, buffer.data()));
  return std::string(buffer.data());
}

class ClassNotifications : public ::testing::Test {
 protected:
  // Resets the recorder and the slot tables but not the manager, so members recorded by one test
  // are still there in the next.
  void SetUp() override {
    Recorder::Get().Clear();
    InstallRecordingTables();
  }
  // The one slot call a notification made.
  SlotCall Only(const std::string& slot) {
    // Take also empties the recorder. A test can therefore call Only after each notification and
    // still expect exactly one call every time.
    const auto calls = Recorder::Get().Take();
    EXPECT_EQ(1u, calls.size());
    // EXPECT_EQ does not stop the function, so this return keeps calls[0] from being read when
    // nothing was recorded.
    if (calls.size() != 1) return SlotCall();
    EXPECT_EQ(slot, calls[0].slot);
    return calls[0];
  }
};

TEST_F(ClassNotifications, EachMsgTypeReachesItsSlotWithItsJson) {
  auto enter = EnterNtf(5001);
  enter.set_enterreason(2);
  *enter.mutable_memberdetail() = Member(5001);
  enter.mutable_memberdetail()->set_realname("Real");
  enter.set_userclassid(31);
  enter.set_userclassname("c31");
  enter.set_sep("sp");
  businesspb::LeaveClassNotification leave;
  *leave.mutable_useridext() = Uid(5001);
  // This one field appears twice in the expected JSON, as "leavereason" and as "leaveReason". Both
  // keys have to stay.
  leave.set_leavereason(3);
  businesspb::SendMessageNotification message;
  *message.mutable_useridext() = Uid();
  message.set_type(4);
  message.set_info("hello");
  businesspb::DeleteClassNotification deleted;
  *deleted.mutable_classinfo() = Class();
  businesspb::ChangePlatformNotification platform;
  // The value is above 2147483647, the largest signed 32-bit number, so the expected 3000000000
  // would turn negative if the id passed through an int32_t on its way to the JSON.
  platform.set_classid(3000000000u);
  platform.set_targetplatform(2);
  // The class info is filled in, yet the expected JSON for onBeginClassNtf holds nothing but the
  // user id.
  businesspb::BeginClassNotification begin;
  *begin.mutable_useridext() = Uid();
  *begin.mutable_classinfo() = Class();
  businesspb::EndClassNotification end;
  *end.mutable_useridext() = Uid();
  businesspb::SetConfigNotification empty_config;
  // Setting an empty string still marks the field as present, which gives "Config": "". Leaving it
  // unset is a different case, a decode failure, as the Failures test shows.
  empty_config.set_config("");
  businesspb::SetClassConfigNotification class_config;
  class_config.set_config("{a}");
  businesspb::ChangeClassNotification change;
  change.set_targetclassid(77);
  // The object for the default Uid(), already indented for its place one level down. Its fields
  // have two tabs and its closing brace one, because the comparison covers every whitespace
  // character.
  const std::string uid = "{\n\t\t\"userId\":\t7,\n\t\t\"classId\":\t9,\n\t\t\"schoolId\":\t\"s\"\n\t}";
  struct Row {
    // Used just to label a failing row. The type that selects the slot is the one inside the
    // wrapped payload.
    int msgType;
    std::string payload;
    const char* slot;
    std::string json;
  };
  const Row rows[] = {
      {1, Wrapped(1, enter), "onEnterClassNtf",
       "{\n\t\"userIdExt\":\t{\n\t\t\"userId\":\t5001,\n\t\t\"classId\":\t9,\n\t\t\"schoolId\":\t\"s\"\n\t},\n"
       "\t\"enterreason\":\t2,\n\t\"userClassId\":\t31,\n\t\"userClassName\":\t\"c31\",\n"
       "\t\"memberDetail\":\t{\n\t\t\"userId\":\t5001,\n\t\t\"role\":\t\"student\",\n\t\t\"realName\":\t\"Real\"\n\t},\n"
       "\t\"sep\":\t\"sp\"\n}"},
      {2, Wrapped(2, leave), "onLeaveClassNtf",
       "{\n\t\"userIdExt\":\t{\n\t\t\"userId\":\t5001,\n\t\t\"classId\":\t9,\n\t\t\"schoolId\":\t\"s\"\n\t},\n"
       "\t\"leavereason\":\t3,\n\t\"leaveReason\":\t3\n}"},
      {110, Wrapped(110, message), "onSendMsgNtf",
       "{\n\t\"userIdExt\":\t" + uid + ",\n\t\"type\":\t4,\n\t\"info\":\t\"hello\"\n}"},
      {401, Wrapped(401, deleted), "onDeleteClassNtf",
       "{\n\t\"classInfo\":\t{\n\t\t\"classId\":\t9,\n\t\t\"category\":\t1,\n\t\t\"schoolId\":\t\"s\",\n"
       "\t\t\"status\":\t2,\n\t\t\"groupInfo\":\t[],\n\t\t\"tavlaRoomId\":\t11,\n\t\t\"mediaRoomId\":\t12,\n"
       "\t\t\"planBeginTime\":\t100,\n\t\t\"planEndTime\":\t200,\n\t\t\"classFolderId\":\t13\n\t}\n}"},
      {32, Wrapped(32, platform), "onChangePlatformNtf",
       "{\n\t\"classId\":\t3000000000,\n\t\"targetPlatform\":\t2\n}"},
      {101, Wrapped(101, begin), "onBeginClassNtf", "{\n\t\"userIdExt\":\t" + uid + "\n}"},
      {102, Wrapped(102, end), "onEndClassNtf", "{\n\t\"userIdExt\":\t" + uid + "\n}"},
      {130, Wrapped(130, empty_config), "onSetConfigNtf", "{\n\t\"Config\":\t\"\"\n}"},
      {120, Wrapped(120, class_config), "onSetClassConfigNtf", "{\n\t\"Config\":\t\"{a}\"\n}"},
      {103, Wrapped(103, change), "onChangeClassNtf", "{\n\t\"targetClassId\":\t77\n}"},
  };
  for (const Row& row : rows) {
    // Pushes with 201 instead of the default 200, so the check on call.code below shows that the
    // argument was passed through and is not a fixed success value.
    EXPECT_EQ(0, Push(row.payload, 201)) << row.msgType;
    const SlotCall call = Only(row.slot);
    ASSERT_TRUE(call.json.has_value()) << row.msgType;
    EXPECT_EQ(row.json, *call.json) << row.msgType;
    EXPECT_EQ(201, call.code);
  }
}

TEST_F(ClassNotifications, EnterWithoutMemberDetailRecordsNothing) {
  auto enter = EnterNtf(5101);
  enter.set_enterreason(1);
  enter.set_userclassid(3);
  // Compares sizes before and after, not against zero, since earlier tests may have left members
  // in the shared directory.
  const size_t before = Mgr()->MembersForTest().size();
  EXPECT_EQ(0, Push(Wrapped(1, enter)));
  // The class id 3 set above is missing from this JSON. Without a member detail, the notification
  // reports the user and the reason but not the class.
  EXPECT_EQ("{\n\t\"userIdExt\":\t{\n\t\t\"userId\":\t5101,\n\t\t\"classId\":\t9,\n\t\t\"schoolId\":\t\"s\"\n\t},\n"
            "\t\"enterreason\":\t1\n}",
            *Only("onEnterClassNtf").json);
  EXPECT_EQ(before, Mgr()->MembersForTest().size());
  EXPECT_EQ("", Search(5101));
}

TEST_F(ClassNotifications, Failures) {
  EXPECT_EQ(171567, Push(""));
  EXPECT_EQ(171568, Push(WrappedRaw(std::nullopt, Framed(Uid()))));
  EXPECT_EQ(171568, Push(Wrapped(3, Uid())));
  EXPECT_EQ(171132, Push("\x05\x01"));
  // None of the four calls above reaches a slot. An empty payload, an absent message type, the
  // unmapped type 3 and an unreadable wrapper leave no slot to choose, so the return value is the
  // sole sign of failure.
  EXPECT_TRUE(Recorder::Get().Take().empty());

  // Here the type is known and just the body is bad. The slot is still called, without JSON, and
  // gets the decode error 171132 in place of the 200 that was pushed.
  EXPECT_EQ(171132, Push(WrappedRaw(11, "\x02\x08")));
  SlotCall call = Only("onEnterSubClassNtf");
  EXPECT_FALSE(call.json.has_value());
  EXPECT_EQ(171132, call.code);
  // Fields the schema requires are required: these do not decode.
  EXPECT_EQ(171132, Push(Wrapped(103, businesspb::ChangeClassNotification())));
  EXPECT_EQ(171132, Only("onChangeClassNtf").code);
  EXPECT_EQ(171132, Push(Wrapped(130, businesspb::SetConfigNotification())));
  EXPECT_EQ(171132, Only("onSetConfigNtf").code);

  // An envelope without an error code gives the slot -1.
  MsgLiteInner envelope;
  envelope.set_prototype(25);
  businesspb::EndClassNotification end;
  *end.mutable_useridext() = Uid();
  envelope.set_protodata(Wrapped(102, end));
  // Goes through the routing function because ReceiveMessageNtf takes the code as a plain argument
  // and so cannot express an envelope that lacks one.
  vantor::DeliverBusinessNotification(vantor::ResponseRoute::kClassManager, envelope);
  EXPECT_EQ(-1, Only("onEndClassNtf").code);
}

TEST_F(ClassNotifications, SyncAndMemberAnswers) {
  businesspb::SyncCoursewareInfoResp courseware;
  // A negative time shows that the value stays signed up to the JSON. The empty list is written as
  // [] and not left out.
  courseware.set_currenttime(-5);
  EXPECT_EQ(0, Answer(6, Wrapped(201, courseware), 200));
  SlotCall call = Only("onSyncCoursewareRsp");
  EXPECT_EQ(6, call.clientno);
  EXPECT_EQ("{\n\t\"info\":\t[],\n\t\"currentTime\":\t-5\n}", *call.json);

  businesspb::SyncInteractiveInfoResp interactive;
  *interactive.add_timer() = TimerRecord();
  interactive.set_currenttime(9);
  EXPECT_EQ(0, Answer(7, Wrapped(202, interactive), 200));
  call = Only("onSyncInteractiveInfoRsp");
  const std::string& json = *call.json;
  // Finding the text at position 0 means that the JSON starts with it. The timer's own fields are
  // not compared here, just that it sits between the empty question list and the current time.
  EXPECT_EQ(0u, json.find("{\n\t\"question\":\t[],\n\t\"timer\":\t[{")) << json;
  EXPECT_NE(std::string::npos, json.find("}],\n\t\"currentTime\":\t9\n}"));

  businesspb::QueryClassMemberResp members;
  // Sets five fields to an explicit 0. Protobuf then counts them as present, which the decoder
  // needs: the only_class message further down leaves them out and is refused. The setters must
  // share one signature for this list to compile.
  for (auto setter : {&businesspb::QueryClassMemberResp::set_listtype, &businesspb::QueryClassMemberResp::set_pageindex,
                      &businesspb::QueryClassMemberResp::set_pagetotal,
                      &businesspb::QueryClassMemberResp::set_totalcount, &businesspb::QueryClassMemberResp::set_status}) {
    (members.*setter)(0);
  }
  members.set_classid(3000000000u);
  members.set_memberlist("");
  EXPECT_EQ(0, Answer(8, Wrapped(140, members), 200));
  EXPECT_EQ(
      "{\n\t\"classId\":\t3000000000,\n\t\"listType\":\t0,\n\t\"pageIndex\":\t0,\n\t\"pageTotal\":\t0,\n"
      "\t\"totalCount\":\t0,\n\t\"status\":\t0,\n\t\"memberList\":\t\"\"\n}",
      *Only("onQueryClassMemberRsp").json);
  // The two results differ on purpose. The caller gets 171567 for the missing body, while the slot
  // gets the server's own status 404.
  EXPECT_EQ(171567, Answer(8, WrappedRaw(140, ""), 404));
  call = Only("onQueryClassMemberRsp");
  EXPECT_FALSE(call.json.has_value());
  EXPECT_EQ(404, call.code);
  businesspb::QueryClassMemberResp only_class;
  only_class.set_classid(1);
  EXPECT_EQ(171132, Answer(8, Wrapped(140, only_class), 200));
  EXPECT_EQ(171132, Only("onQueryClassMemberRsp").code);

  // As with notifications, a known type with a bad body still reaches its slot, so the requester
  // identified by clientno 9 hears about the failure.
  EXPECT_EQ(171132, Answer(9, WrappedRaw(301, "\x02\x08"), 200));
  call = Only("onQuerySubClassMemberRsp");
  EXPECT_EQ(9, call.clientno);
  EXPECT_FALSE(call.json.has_value());
  EXPECT_EQ(171132, call.code);
}

TEST_F(ClassNotifications, MemberDirectory) {
  // A member without fields 4 and 5.
  auto enter = EnterNtf(6001);
  *enter.mutable_memberdetail() = Member(6001);
  enter.mutable_memberdetail()->set_username("first");
  ASSERT_EQ(0, Push(Wrapped(1, enter)));
  auto json = *Only("onEnterClassNtf").json;
  EXPECT_EQ(std::string::npos, json.find("userClassId"));
  EXPECT_EQ(std::string::npos, json.find("userClassName"));
  // No class id was sent, so the directory holds the 64-bit value with all bits set.
  // 18446744073709551615 does not fit a double exactly and prints as 1.8446744073709552e+19. Unset
  // names come back as empty strings, unlike in the notification's JSON, where the keys are left
  // out.
  EXPECT_EQ(
      "{\n\t\"userId\":\t6001,\n\t\"role\":\t\"student\",\n\t\"userName\":\t\"first\",\n\t\"realName\":\t\"\",\n"
      "\t\"classId\":\t1.8446744073709552e+19,\n\t\"className\":\t\"\"\n}",
      Search(6001));

  // A later record replaces the earlier.
  enter.mutable_memberdetail()->set_username("second");
  enter.set_userclassid(40);
  enter.set_userclassname("c40");
  ASSERT_EQ(0, Push(Wrapped(1, enter)));
  // The second notification was recorded as well. It is dropped here because just the directory
  // matters from now on.
  Recorder::Get().Clear();
  EXPECT_NE(std::string::npos, Search(6001).find("\"userName\":\t\"second\""));
  EXPECT_NE(std::string::npos, Search(6001).find("\"className\":\t\"c40\""));

  // A sub-class answer overrides the notification; the later of two wins.
  businesspb::QuerySubClassMemberResp sub;
  // The first group puts 6001 and 6002 in class 50, and the second puts 6002 in class 60 as an
  // assistant. Groups are applied in order, so 6002 should end up with the second one.
  auto* a = sub.add_memberinfo();
  a->set_classid(50);
  a->set_category(1);
  a->set_classname("c50");
  *a->add_memberdetail() = Member(6001, "teacher");
  *a->add_memberdetail() = Member(6002);
  auto* b = sub.add_memberinfo();
  b->set_classid(60);
  b->set_category(1);
  *b->add_memberdetail() = Member(6002, "assistant");
  ASSERT_EQ(0, Answer(1, Wrapped(301, sub), 200));
  Recorder::Get().Clear();
  EXPECT_NE(std::string::npos, Search(6001).find("\"classId\":\t50,\n\t\"className\":\t\"c50\""));
  EXPECT_NE(std::string::npos, Search(6002).find("\"role\":\t\"assistant\""));
  // The second group has no class name, and the result is "" instead of the earlier "c50". A
  // record is replaced as a whole, not merged field by field.
  EXPECT_NE(std::string::npos, Search(6002).find("\"classId\":\t60,\n\t\"className\":\t\"\""));

  // A leave notification keeps the member; an unknown id gives "".
  businesspb::LeaveClassNotification leave;
  *leave.mutable_useridext() = Uid(6001);
  ASSERT_EQ(0, Push(Wrapped(2, leave)));
  EXPECT_NE("", Search(6001));
  // Search also checks the return value, so an unknown id counts as a success with an empty
  // string. A null buffer is an argument error even though 6001 is known.
  EXPECT_EQ("", Search(6999));
  EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, vantor::searchMemberEntry(6001, nullptr));
}

TEST_F(ClassNotifications, SearchNeverWritesPastTheBuffer) {
  auto enter = EnterNtf(6101);
  *enter.mutable_memberdetail() = Member(6101);
  // 600 characters of name alone exceed the 512-byte buffer, so the JSON for this member cannot
  // fit.
  enter.mutable_memberdetail()->set_realname(std::string(600, 'r'));
  ASSERT_EQ(0, Push(Wrapped(1, enter)));
  // Exactly the caller's 512 bytes, so that the sanitizer build sees any
  // write beyond them.
  auto buffer = std::make_unique<char[]>(vantor::kSearchMemberBufferBytes);
  std::memset(buffer.get(), 'z', vantor::kSearchMemberBufferBytes);
  // A record that does not fit gives 0 and an empty string, never a cut-off piece of JSON. The 'z'
  // fill makes the check of the first byte meaningful.
  EXPECT_EQ(0, vantor::searchMemberEntry(6101, buffer.get()));
  EXPECT_EQ('\0', buffer[0]);
}

TEST_F(ClassNotifications, SearchesWhileNotificationsArrive) {
  std::atomic<bool> stop{false};
  std::thread searcher([&] {
    std::vector<char> buffer(vantor::kSearchMemberBufferBytes);
    while (!stop) {
      // The results are ignored because an id may or may not have arrived yet. The loop exists to
      // read the directory while the main thread replaces its records.
      for (int64_t id = 7000; id < 7010; ++id) vantor::searchMemberEntry(id, buffer.data());
    }
  });
  // 500 notifications go round ten ids, so each record is replaced many times during the searches.
  // The last one is i = 499: id 7000 + 499 % 10 = 7009 with the name "n499", which is what the
  // final search expects.
  for (int i = 0; i < 500; ++i) {
    auto enter = EnterNtf(static_cast<uint64_t>(7000 + i % 10));
    *enter.mutable_memberdetail() = Member(static_cast<uint64_t>(7000 + i % 10));
    enter.mutable_memberdetail()->set_username("n" + std::to_string(i));
    ASSERT_EQ(0, Push(Wrapped(1, enter)));
  }
  stop = true;
  searcher.join();
  EXPECT_NE(std::string::npos, Search(7009).find("\"userName\":\t\"n499\""));
}

// --- requests as the server receives them ---

class ClassSyncRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    // Requests of type 24 get no answer from the test server, so these tests look purely at what
    // was sent.
    qorpeer::AnswerRule silence;
    silence.kind = qorpeer::AnswerRule::Kind::kSilence;
    core_.server().SetRule(24, silence);
  }
  LoggedInCore core_{"42"};
};

TEST_F(ClassSyncRequests, IdentityChecksAndBodies) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  using Entry = std::function<int32_t(uint64_t, const char*)>;
  // Wraps three entries with different parameters in one shape, so that the same refusals can be
  // checked on each. All of them write their serial number to n.
  const Entry syncs[] = {
      [&](uint64_t c, const char* s) { return vantor::syncCoursewareInfoEntry(&n, c, s, ""); },
      [&](uint64_t c, const char* s) { return vantor::syncInteractiveInfoEntry(&n, c, s, ""); },
      [&](uint64_t c, const char* s) {
        const char* roles[] = {"student"};
        return vantor::querySubClassMemberEntry(&n, c, s, "", roles, 1);
      },
  };
  for (const auto& sync : syncs) {
    EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, sync(static_cast<uint64_t>(-1), "s"));
    EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, sync(9, ""));
    // The user id is shared state, not an argument. It has to be put back to 42 before the call
    // that should succeed.
    vantor::SetBusinessUserId(-1);
    EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, sync(9, "s"));
    vantor::SetBusinessUserId(42);
    ASSERT_EQ(0, sync(9, "s"));
    EXPECT_TRUE(core_.Sent(static_cast<uint32_t>(n), 24).has_value());
  }
  EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, vantor::syncCoursewareInfoEntry(nullptr, 9, "s", ""));
  // The 0 is the class to query, which this entry refuses. The call below passes 33 in the same
  // place, and that arrives as queryclassid.
  EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, vantor::queryClassMemberEntry(&n, 9, "s", "", 0, 1, 1, 10));

  // Unlike the three entries above, this query is sent without a user id. The -1 travels as
  // UINT64_MAX, so the check for it must not be shared with the others.
  vantor::SetBusinessUserId(-1);
  ASSERT_EQ(0, vantor::queryClassMemberEntry(&n, 9, "s", "c", 33, 2, 3, 4));
  businesspb::QueryClassMemberReq query;
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &query, &wrapper));
  EXPECT_EQ(140u, wrapper.msgtype());
  EXPECT_EQ(UINT64_MAX, query.useridext().userid());
  EXPECT_EQ(33u, query.queryclassid());
  EXPECT_EQ(4, query.pagesize());
  vantor::SetBusinessUserId(42);

  // A null role list is accepted when the count is 0 and is sent as an empty list.
  ASSERT_EQ(0, vantor::querySubClassMemberEntry(&n, 9, "s", "", nullptr, 0));
  businesspb::QuerySubClassMemberReq sub;
  ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &sub, &wrapper));
  EXPECT_EQ(301u, wrapper.msgtype());
  EXPECT_EQ(0, sub.roles_size());
  const char* roles[] = {"student", "teacher", "assistant"};
  ASSERT_EQ(0, vantor::querySubClassMemberEntry(&n, 9, "s", "", roles, 3));
  ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &sub));
  EXPECT_EQ((std::vector<std::string>{"student", "teacher", "assistant"}),
            std::vector<std::string>(sub.roles().begin(), sub.roles().end()));
  EXPECT_FALSE(sub.has_extraflag3());
}

TEST(ClassMembersOverTheConnection, NotificationThenSubClassAnswer) {
  Recorder::Get().Clear();
  InstallRecordingTables();
  LoggedInCore core("42");
  ASSERT_TRUE(core.loggedIn());
  auto enter = EnterNtf(8001);
  *enter.mutable_memberdetail() = Member(8001);
  MsgLiteInner push;
  push.set_prototype(25);
  push.set_protoerrorcode(200);
  push.set_protodata(Wrapped(1, enter));
  ASSERT_EQ(1, core.server().Push(push));
  // The push is handled asynchronously, so the test has to wait for the slot call instead of
  // reading the recorder at once.
  ASSERT_TRUE(Recorder::Get().WaitFor("onEnterClassNtf").has_value());

  businesspb::QuerySubClassMemberResp sub;
  auto* info = sub.add_memberinfo();
  info->set_classid(70);
  info->set_category(1);
  *info->add_memberdetail() = Member(8002, "teacher");
  qorpeer::AnswerRule rule;
  rule.payload = Wrapped(301, sub);
  // Queued before the request is sent, so that the answer is ready when the request reaches the
  // server.
  core.server().QueueRule(24, rule);
  int32_t n = 0;
  const char* roles[] = {"teacher"};
  ASSERT_EQ(0, vantor::querySubClassMemberEntry(&n, 9, "s", "", roles, 1));
  const auto answer = Recorder::Get().WaitFor("onQuerySubClassMemberRsp");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(n, answer->clientno);
  // The answer listed just 8002, yet 8001 is still found: an answer adds to the directory and does
  // not replace it. Searching right after the wait relies on members being recorded before the
  // slot is called.
  EXPECT_NE(std::string::npos, Search(8001).find("\"userId\":\t8001"));
  EXPECT_NE(std::string::npos, Search(8002).find("\"classId\":\t70"));
}

}  // namespace
