/*
 * Exercises the class messages at wire level: which byte strings decode, what exact bytes requests
 * turn into, and what survives odd input. The first test collects DecodeCase rows, each holding
 * the bytes of a complete or deliberately broken message with the expected verdict, and decodes
 * them in one loop near its end. Row and RowsWithoutEach build those rows through Bare, which
 * writes incomplete messages without complaint. The other tests compare hex, values or raw text
 * directly. Proto2 required fields drive the rows: one missing at any depth must make the whole
 * decode fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quvprotobuf/MessageFraming.h"
#include "business_records.h"
#include "business_wire.h"
#include "class/class.pb.h"
#include "hex.h"

using google::protobuf::MessageLite;
using qortest::Hex;
using qortest::Unhex;
using namespace qortest::biz;
namespace bp = businesspb;

namespace {

// One row of the decode table. It owns its bytes and its type, so nothing in it refers back to the
// message it was made from, and that message may change afterwards.
struct DecodeCase {
  std::string what;
  std::string bytes;
  // An empty message that serves as a prototype: Decodes calls New() on it to get a fresh object
  // of the right class. The MessageLite base lets rows of different types share one vector.
  std::shared_ptr<const MessageLite> type;
  bool decodes;
};

// Serialises m at once and stores a newly made T, not m, as the type. Fields set in m therefore
// reach the decoder through the bytes alone and cannot hide a missing field.
template <typename T>
DecodeCase Row(std::string what, const T& m, bool decodes) {
  return {std::move(what), Bare(m), std::make_shared<T>(), decodes};
}

// Adds one row per listed field: the complete message m without that field.
template <typename T>
void RowsWithoutEach(std::vector<DecodeCase>* rows, const char* type, const T& m,
                     std::initializer_list<std::pair<const char*, void (T::*)()>> fields) {
  for (const auto& [name, clear] : fields) {
    // A fresh copy each time, so a row lacks just the one field it names. Clearing on a shared
    // copy would pile up gaps, and a field wrongly treated as optional would go unnoticed behind
    // an earlier one.
    T broken = m;
    (broken.*clear)();
    rows->push_back(Row(std::string(type) + " without " + name, broken, false));
  }
}

// The whole class state a member receives on entering.
bp::EnterClassResp FullEnterAnswer() {
  // Three message-typed fields stay unset: userInfoExt, transformedCoursewares and h5Operates. The
  // raw-decode test spells this message out in full, so a change here needs the same change in its
  // expected text. Two entries in info, in the question's records and in h5Courseware let the
  // tests tell one element from the next and check their order.
  bp::EnterClassResp m;
  m.set_status(0);
  m.set_currenttime(1700000000);
  *m.mutable_classinfo() = Class();
  *m.add_info() = Courseware(3);
  *m.add_info() = Courseware(4);
  *m.add_question() = QuestionState();
  *m.mutable_question(0)->add_record() = Answer("B");
  *m.add_timer() = TimerRecord();
  *m.add_microphonemembers() = MicMember(7, "teacher");
  *m.mutable_microphoneinfo() = MicInfo();
  *m.add_h5courseware() = H5Ware("w1");
  *m.add_h5courseware() = H5Ware("w2");
  return m;
}

// All seven fields are required, so the zeros in pageIndex and status must be set explicitly; left
// out they would read as 0 too, but the message would not decode.
bp::QueryClassMemberResp MemberPage() {
  bp::QueryClassMemberResp m;
  m.set_classid(9);
  m.set_listtype(1);
  m.set_pageindex(0);
  m.set_pagetotal(1);
  m.set_totalcount(2);
  m.set_status(0);
  m.set_memberlist("[]");
  return m;
}

bp::ClassMemberInfo SubClass() {
  bp::ClassMemberInfo m;
  m.set_classid(10);
  m.set_category(1);
  *m.add_memberdetail() = Member(8);
  return m;
}

TEST(ClassMessages, RequiredFieldsDecideWholeMessages) {
  std::vector<DecodeCase> rows;

  const auto enter = FullEnterAnswer();
  rows.push_back(Row("EnterClassResp with the whole class state", enter, true));
  rows.push_back(Row("EnterClassResp with only status and currentTime",
                     Edit(bp::EnterClassResp(),
                          [](auto& m) {
                            m.set_status(1);
                            m.set_currenttime(0);
                          }),
                     true));
  RowsWithoutEach<bp::EnterClassResp>(
      &rows, "EnterClassResp", enter,
      {{"status", &bp::EnterClassResp::clear_status}, {"currentTime", &bp::EnterClassResp::clear_currenttime}});
  // Each entry leaves something required missing inside one part while the outer message keeps its
  // own required fields. For info and h5Courseware the second of two elements is broken, so a
  // check that stopped after the first would be caught. userInfoExt, transformedCoursewares and
  // h5Operates are absent from enter, so their entries add a broken one.
  const std::pair<const char*, std::function<void(bp::EnterClassResp&)>> broken_parts[] = {
      {"userInfoExt", [](auto& m) { *m.mutable_userinfoext() = Edit(UserInfoExt(), [](auto& u) { u.clear_role(); }); }},
      {"classInfo", [](auto& m) { m.mutable_classinfo()->clear_planendtime(); }},
      {"microphoneInfo", [](auto& m) { m.mutable_microphoneinfo()->mutable_handsupmember(0)->clear_userid(); }},
      {"info element", [](auto& m) { m.mutable_info(1)->mutable_serverinfo()->clear_type(); }},
      {"question element", [](auto& m) { m.mutable_question(0)->mutable_info()->clear_correctanswer(); }},
      {"timer element", [](auto& m) { m.mutable_timer(0)->clear_duration(); }},
      {"transformedCoursewares element",
       [](auto& m) { *m.add_transformedcoursewares() = Edit(Transformed(), [](auto& t) { t.clear_finishfolder(); }); }},
      {"microphoneMembers element", [](auto& m) { m.mutable_microphonemembers(0)->clear_likedcount(); }},
      {"h5Courseware element", [](auto& m) { m.mutable_h5courseware(1)->clear_h5version(); }},
      {"h5Operates element", [](auto& m) { m.add_h5operates()->mutable_statmessagereq(); }},
  };
  // Runs the ten parts under status 0 and status 1, giving twenty rows: an incomplete part spoils
  // the decode whatever the status says, even though these parts are optional or repeated.
  for (int status : {0, 1}) {
    for (const auto& [part, breaks] : broken_parts) {
      auto m = enter;
      m.set_status(status);
      breaks(m);
      rows.push_back(Row("EnterClassResp status " + std::to_string(status) + " with an incomplete " + part, m, false));
    }
  }

  bp::EnterClassNotification entered;
  *entered.mutable_useridext() = Uid();
  // Present but empty. The wire holds tag 12 and length 0, which satisfies the required check,
  // while the row after clear_extratext2 holds no tag and fails.
  entered.set_extratext2("");
  *entered.mutable_memberdetail() = Member(7, "teacher");
  rows.push_back(Row("EnterClassNotification complete", entered, true));
  rows.push_back(
      Row("EnterClassNotification without extraText2", Edit(entered, [](auto& m) { m.clear_extratext2(); }), false));
  rows.push_back(Row("EnterClassNotification whose member lacks role",
                     Edit(entered, [](auto& m) { m.mutable_memberdetail()->clear_role(); }), false));
  bp::EnterSubClassNotification sub_entered;
  *sub_entered.mutable_useridext() = Uid();
  sub_entered.set_mainclassid(1);
  rows.push_back(Row("EnterSubClassNotification complete", sub_entered, true));
  rows.push_back(Row("EnterSubClassNotification without mainClassId",
                     Edit(sub_entered, [](auto& m) { m.clear_mainclassid(); }), false));
  bp::LeaveSubClassNotification sub_left;
  *sub_left.mutable_useridext() = Uid();
  sub_left.set_mainclassid(1);
  rows.push_back(Row("LeaveSubClassNotification complete", sub_left, true));
  rows.push_back(Row("LeaveSubClassNotification without mainClassId",
                     Edit(sub_left, [](auto& m) { m.clear_mainclassid(); }), false));
  rows.push_back(Row("EnterMainClassNotification without mainClassId",
                     Edit(bp::EnterMainClassNotification(), [](auto& m) { *m.mutable_useridext() = Uid(); }), false));
  rows.push_back(Row("LeaveMainClassNotification without userIdExt",
                     Edit(bp::LeaveMainClassNotification(), [](auto& m) { m.set_mainclassid(1); }), false));
  rows.push_back(Row("LeaveClassNotification with userIdExt alone",
                     Edit(bp::LeaveClassNotification(), [](auto& m) { *m.mutable_useridext() = Uid(); }), true));
  rows.push_back(Row("LeaveClassResp with userIdExt alone",
                     Edit(bp::LeaveClassResp(), [](auto& m) { *m.mutable_useridext() = Uid(); }), true));
  rows.push_back(Row("LeaveClassResp without userIdExt",
                     Edit(bp::LeaveClassResp(), [](auto& m) { m.set_leavereason(1); }), false));
  rows.push_back(Row("EnterClassReq with userIdExt alone",
                     Edit(bp::EnterClassReq(), [](auto& m) { *m.mutable_useridext() = Uid(); }), true));
  rows.push_back(Row("LeaveClassReq with userIdExt alone",
                     Edit(bp::LeaveClassReq(), [](auto& m) { *m.mutable_useridext() = Uid(); }), true));
  rows.push_back(Row("LeaveClassReq whose userIdExt lacks schoolId",
                     Edit(bp::LeaveClassReq(),
                          [](auto& m) {
                            *m.mutable_useridext() = Uid();
                            m.mutable_useridext()->clear_schoolid();
                          }),
                     false));

  bp::PrepareClassResp prepared;
  prepared.set_status(0);
  prepared.set_currenttime(1700000000);
  *prepared.mutable_userinfoext() = UserInfoExt();
  *prepared.mutable_classinfo() = Class();
  rows.push_back(Row("PrepareClassResp without h5Courseware", prepared, true));
  RowsWithoutEach<bp::PrepareClassResp>(
      &rows, "PrepareClassResp", prepared,
      {{"status", &bp::PrepareClassResp::clear_status}, {"currentTime", &bp::PrepareClassResp::clear_currenttime}});
  rows.push_back(Row("PrepareClassResp with an incomplete userInfoExt",
                     Edit(prepared, [](auto& m) { m.mutable_userinfoext()->mutable_permission()->clear_wb(); }),
                     false));
  // The new group has a name but no id. ClassInfo's own fields remain complete, so the failure
  // comes from the repeated element alone.
  rows.push_back(Row("PrepareClassResp with an incomplete classInfo",
                     Edit(prepared, [](auto& m) { m.mutable_classinfo()->add_groupinfo()->set_name("g"); }), false));
  rows.push_back(Row("PrepareClassResp with an incomplete h5Courseware element",
                     Edit(prepared,
                          [](auto& m) {
                            *m.add_h5courseware() = H5Ware();
                            m.add_h5courseware()->set_h5id("x");
                          }),
                     false));

  rows.push_back(Row("SyncCoursewareInfoResp with no records",
                     Edit(bp::SyncCoursewareInfoResp(), [](auto& m) { m.set_currenttime(5); }), true));
  rows.push_back(Row("SyncCoursewareInfoResp without currentTime",
                     Edit(bp::SyncCoursewareInfoResp(), [](auto& m) { *m.add_info() = Courseware(); }), false));
  rows.push_back(Row("SyncCoursewareInfoResp with an incomplete info element",
                     Edit(bp::SyncCoursewareInfoResp(),
                          [](auto& m) {
                            m.set_currenttime(5);
                            *m.add_info() = Courseware();
                            m.mutable_info(0)->mutable_clientinfo()->clear_action();
                          }),
                     false));
  rows.push_back(Row("SyncInteractiveInfoResp with no records",
                     Edit(bp::SyncInteractiveInfoResp(), [](auto& m) { m.set_currenttime(5); }), true));
  rows.push_back(Row("SyncInteractiveInfoResp without currentTime",
                     Edit(bp::SyncInteractiveInfoResp(),
                          [](auto& m) {
                            *m.add_question() = QuestionState();
                            *m.add_timer() = TimerRecord();
                          }),
                     false));
  rows.push_back(Row("SyncInteractiveInfoResp with an incomplete timer",
                     Edit(bp::SyncInteractiveInfoResp(),
                          [](auto& m) {
                            m.set_currenttime(5);
                            *m.add_timer() = TimerRecord();
                            m.mutable_timer(0)->mutable_useridext()->clear_userid();
                          }),
                     false));

  bp::ChangePlatformNotification platform;
  platform.set_classid(9);
  platform.set_targetplatform(2);
  rows.push_back(Row("ChangePlatformNotification complete", platform, true));
  RowsWithoutEach<bp::ChangePlatformNotification>(
      &rows, "ChangePlatformNotification", platform,
      {{"classId", &bp::ChangePlatformNotification::clear_classid},
       {"targetPlatform", &bp::ChangePlatformNotification::clear_targetplatform}});
  // This message serialises to zero bytes. The decoder must still refuse them, as targetClassId is
  // missing; compare QuerySubClassMemberResp below, where the same empty input is complete because
  // its one field is repeated.
  rows.push_back(Row("ChangeClassNotification without targetClassId", bp::ChangeClassNotification(), false));
  rows.push_back(Row("ChangeClassNotification with targetClassId",
                     Edit(bp::ChangeClassNotification(), [](auto& m) { m.set_targetclassid(10); }), true));

  // Runs the same three rows for a message with userIdExt and classInfo. The proto argument serves
  // to carry the type, since a generic lambda cannot be called with a type in angle brackets;
  // decay_t strips the const reference so that T() can be built and edited.
  const auto begin_end = [&rows](const auto& proto, const char* type) {
    using T = std::decay_t<decltype(proto)>;
    rows.push_back(Row(std::string(type) + " without classInfo",
                       Edit(T(), [](auto& m) { *m.mutable_useridext() = Uid(); }), true));
    rows.push_back(Row(std::string(type) + " without userIdExt",
                       Edit(T(), [](auto& m) { *m.mutable_classinfo() = Class(); }), false));
    rows.push_back(Row(std::string(type) + " with an incomplete classInfo",
                       Edit(T(),
                            [](auto& m) {
                              *m.mutable_useridext() = Uid();
                              // classId alone makes classInfo present with eight required fields
                              // missing. The first row omits classInfo and decodes, so an
                              // incomplete part is worse than none.
                              m.mutable_classinfo()->set_classid(9);
                            }),
                       false));
  };
  begin_end(bp::BeginClassResp(), "BeginClassResp");
  begin_end(bp::BeginClassNotification(), "BeginClassNotification");
  begin_end(bp::EndClassNotification(), "EndClassNotification");

  rows.push_back(Row("QueryClassMemberResp complete", MemberPage(), true));
  using Q = bp::QueryClassMemberResp;
  RowsWithoutEach<Q>(&rows, "QueryClassMemberResp", MemberPage(),
                     {{"classId", &Q::clear_classid},
                      {"listType", &Q::clear_listtype},
                      {"pageIndex", &Q::clear_pageindex},
                      {"pageTotal", &Q::clear_pagetotal},
                      {"totalCount", &Q::clear_totalcount},
                      {"status", &Q::clear_status},
                      {"memberList", &Q::clear_memberlist}});
  bp::AddUserNotification added;
  added.set_extrauint1(1);
  added.set_extrauint2(2);
  added.set_extratext3("");
  added.set_extrauint4(4);
  rows.push_back(Row("AddUserNotification complete", added, true));
  using A = bp::AddUserNotification;
  RowsWithoutEach<A>(&rows, "AddUserNotification", added,
                     {{"extraUint1", &A::clear_extrauint1},
                      {"extraUint2", &A::clear_extrauint2},
                      {"extraText3", &A::clear_extratext3},
                      {"extraUint4", &A::clear_extrauint4}});
  bp::SendMessageNotification message;
  *message.mutable_useridext() = Uid();
  message.set_type(3);
  message.set_info("hi");
  rows.push_back(Row("SendMessageNotification complete", message, true));
  using S = bp::SendMessageNotification;
  RowsWithoutEach<S>(&rows, "SendMessageNotification", message,
                     {{"userIdExt", &S::clear_useridext}, {"type", &S::clear_type}, {"info", &S::clear_info}});
  rows.push_back(Row("DeleteClassNotification without classInfo", bp::DeleteClassNotification(), false));
  rows.push_back(Row("DeleteClassNotification with an incomplete classInfo",
                     Edit(bp::DeleteClassNotification(),
                          [](auto& m) {
                            *m.mutable_classinfo() = Class();
                            m.mutable_classinfo()->clear_schoolid();
                          }),
                     false));
  rows.push_back(Row("DeleteClassNotification complete",
                     Edit(bp::DeleteClassNotification(), [](auto& m) { *m.mutable_classinfo() = Class(); }), true));

  rows.push_back(Row("QuerySubClassMemberResp with no element", bp::QuerySubClassMemberResp(), true));
  rows.push_back(Row("QuerySubClassMemberResp with complete elements",
                     Edit(bp::QuerySubClassMemberResp(),
                          [](auto& m) {
                            *m.add_memberinfo() = SubClass();
                            *m.add_memberinfo() = SubClass();
                          }),
                     true));
  rows.push_back(Row("QuerySubClassMemberResp with an element lacking classId",
                     Edit(bp::QuerySubClassMemberResp(),
                          [](auto& m) {
                            *m.add_memberinfo() = SubClass();
                            m.mutable_memberinfo(0)->clear_classid();
                          }),
                     false));
  // The missing role sits in the second element and one level further down, in its first member,
  // so the check has to walk into both lists.
  rows.push_back(Row("QuerySubClassMemberResp with a member lacking role",
                     Edit(bp::QuerySubClassMemberResp(),
                          [](auto& m) {
                            *m.add_memberinfo() = SubClass();
                            *m.add_memberinfo() = SubClass();
                            m.mutable_memberinfo(1)->mutable_memberdetail(0)->clear_role();
                          }),
                     false));

  rows.push_back(Row("SetClassConfigNotification with an empty config",
                     Edit(bp::SetClassConfigNotification(), [](auto& m) { m.set_config(""); }), true));
  rows.push_back(Row("SetClassConfigNotification without config", bp::SetClassConfigNotification(), false));
  rows.push_back(Row("SetConfigResp without config", bp::SetConfigResp(), false));
  rows.push_back(Row("SetConfigNotification with an empty config",
                     Edit(bp::SetConfigNotification(), [](auto& m) { m.set_config(""); }), true));

  for (const auto& c : rows) {
    EXPECT_EQ(Decodes(*c.type, c.bytes), c.decodes) << c.what;
  }

  // 0A is the tag of field 1 with a length to follow, and 00 is that length. The decoded config is
  // present and empty, which a caller can tell from an absent one through has_config().
  const auto config = Parsed<bp::SetClassConfigNotification>(Unhex("0A 00"));
  EXPECT_TRUE(config.has_config());
  EXPECT_EQ(config.config(), "");
}

TEST(ClassMessages, RequestsEncode) {
  // The SDK's encoder writes incomplete requests as they are.
  bp::SendMessageReq incomplete;
  // type is field 3, so the body is 18 03; EncodeDelimited puts the length 02 before it. userIdExt
  // and info are both missing, and the message is written nevertheless.
  incomplete.set_type(3);
  EXPECT_FALSE(incomplete.IsInitialized());
  EXPECT_EQ(Hex(vantor::proto::EncodeDelimited(incomplete)), "02 18 03");

  bp::HeartBeatReq heartbeat;
  *heartbeat.mutable_useridext() = Uid(7, 9, "");
  EXPECT_TRUE(heartbeat.IsInitialized());
  // The empty schoolId still takes two bytes, 22 00. That gives a nested body of six bytes, where
  // the default record with "s" has seven.
  EXPECT_EQ(Hex(Bare(heartbeat)), "0A 06 08 07 10 09 22 00");

  bp::SendMessageReq no_receivers;
  *no_receivers.mutable_useridext() = Uid();
  no_receivers.set_type(1);
  no_receivers.set_info("");
  EXPECT_TRUE(Decodes(no_receivers, Bare(no_receivers)));
  bp::QuerySubClassMemberReq no_roles;
  *no_roles.mutable_useridext() = Uid();
  EXPECT_TRUE(Decodes(no_roles, Bare(no_roles)));
  no_roles.add_roles("student");
  no_roles.add_roles("teacher");
  no_roles.add_roles("assistant");
  // The first nine bytes are userIdExt: tag 0A, length 07 and seven bytes of content. After them
  // each role has its own tag 12 and its length, 7, 7 and 9, in the order added.
  EXPECT_EQ(Hex(Bare(no_roles).substr(9)),
            "12 07 73 74 75 64 65 6E 74 12 07 74 65 61 63 68 65 72 12 09 61 73 73 69 73 74 61 6E 74");

  bp::EnterClassReq enter;
  *enter.mutable_useridext() = Uid();
  enter.set_username("a");
  enter.set_entertext("");
  enter.set_enterreason(3);
  enter.set_extratext6("");
  // Explicitly set empty strings appear as 1A 00 and 32 00, while extraInt4, never set, has no
  // bytes at all. enterreason is field 5, hence 28 03.
  EXPECT_EQ(Hex(Bare(enter)), "0A 07 08 07 10 09 22 01 73 12 01 61 1A 00 28 03 32 00");

  bp::LeaveClassReq leave;
  *leave.mutable_useridext() = Uid();
  leave.set_leavereason(-1);
  // A negative int32 is sign-extended to 64 bits before it is written, so -1 takes ten bytes: nine
  // FF and a final 01. Zigzag encoding (sint32) would need a single byte, 01, and an int32 reader
  // would take that for 1.
  EXPECT_EQ(Hex(Bare(leave)), "0A 07 08 07 10 09 22 01 73 18 FF FF FF FF FF FF FF FF FF 01");

  bp::EndClassReq end;
  *end.mutable_useridext() = Uid();
  end.set_endparam(0);
  EXPECT_EQ(Hex(Bare(end)), "0A 07 08 07 10 09 22 01 73 10 00");
}

TEST(ClassMessages, UnusualInputPassesThrough) {
  // classIds is declared unpacked, but the input is in packed form: tag 0A, length 2, then 5 and
  // 6. The parser accepts both forms, and writing returns to the declared one, with tag 08 before
  // each value.
  const auto deleted = Parsed<bp::DeleteClassReq>(Unhex("0A 02 05 06"));
  ASSERT_EQ(deleted.classids_size(), 2);
  EXPECT_EQ(deleted.classids(0), 5u);
  EXPECT_EQ(deleted.classids(1), 6u);
  EXPECT_EQ(Hex(Bare(deleted)), "08 05 08 06");

  // extraInt3 comes first in the input, before the two required fields. Order does not matter to
  // the parser, and the output is sorted by field number again.
  const auto platform = Parsed<bp::ChangePlatformNotification>(Unhex("18 04 08 01 10 02"));
  EXPECT_EQ(platform.extraint3(), 4);
  EXPECT_EQ(Hex(Bare(platform)), "08 01 10 02 18 04");

  // 19 is past the last known field of the answer: kept and written last.
  const auto answer = Parsed<bp::EnterClassResp>(Unhex("08 00 98 01 07 10 05 90 01 02"));
  // Tags of fields above 15 take two bytes: 90 01 is 144, that is field 18 with wire type 0, and
  // 98 01 is 152, field 19.
  EXPECT_EQ(answer.classsequncenumber(), 2);
  bp::EnterClassResp copy(answer);
  EXPECT_EQ(Hex(Bare(copy)), "08 00 10 05 90 01 02 98 01 07");
}

TEST(ClassMessages, SixtyFourBitValuesKeepTheirSign) {
  // The two values are 2^63, with just the top bit set, and 2^64 - 1, with all bits set. Passing
  // through a 32-bit integer or a double would damage at least one of them.
  for (uint64_t v : {uint64_t{1} << 63, ~uint64_t{0}}) {
    auto entered = Edit(bp::EnterClassNotification(), [v](auto& m) {
      *m.mutable_useridext() = Uid(v, v);
      m.set_extratext2("");
      m.set_userclassid(v);
    });
    EXPECT_EQ(Parsed<bp::EnterClassNotification>(Bare(entered)).userclassid(), v);
    auto sub = Edit(bp::LeaveSubClassNotification(), [v](auto& m) {
      *m.mutable_useridext() = Uid();
      m.set_mainclassid(v);
      m.set_userclassid(v);
    });
    const auto sub_back = Parsed<bp::LeaveSubClassNotification>(Bare(sub));
    EXPECT_EQ(sub_back.mainclassid(), v);
    EXPECT_EQ(sub_back.userclassid(), v);
    auto answer = Edit(bp::EnterClassResp(), [v](auto& m) {
      m.set_status(2);
      m.set_currenttime(-1);
      m.set_targetclassid(v);
    });
    const auto answer_back = Parsed<bp::EnterClassResp>(Bare(answer));
    EXPECT_EQ(answer_back.targetclassid(), v);
    EXPECT_EQ(answer_back.currenttime(), -1);
    // Bytes are compared as well as values, so a field lost or altered in the round trip that no
    // line above reads would still show.
    EXPECT_EQ(Bare(answer_back), Bare(answer));
    auto change = Edit(bp::ChangeClassNotification(), [v](auto& m) { m.set_targetclassid(v); });
    EXPECT_EQ(Parsed<bp::ChangeClassNotification>(Bare(change)).targetclassid(), v);
    auto page = MemberPage();
    page.set_classid(v);
    EXPECT_EQ(Parsed<bp::QueryClassMemberResp>(Bare(page)).classid(), v);
  }
  const auto past = Parsed<bp::PrepareClassResp>(Unhex("08 00 10 FE FF FF FF FF FF FF FF FF 01"));
  EXPECT_EQ(past.currenttime(), -2);
}

TEST(ClassMessages, IndependentDecoderAgrees) {
  // Builds the text for one info element, field 5 of the answer. The server id is the one part
  // that varies between the two elements.
  const auto courseware = [](int id) {
    return "5 {\n  1 {\n    1: " + std::to_string(id) +
           "\n    2: 1\n    3: \"doc\"\n  }\n"
           "  2 {\n    1: \"u\"\n    2 {\n      1: 7\n      2: 9\n      4: \"s\"\n    }\n    3: 1\n  }\n}\n";
  };
  // Fields carry numbers instead of names, so a renumbering that a round trip through the
  // generated classes would hide shows here. Number 3 is absent at the top because userInfoExt is
  // unset, and 5 is absent in block 4 because there is no group. The two 3 blocks inside 6 are the
  // records "A" and "B", in the order they were added. Zeros such as 4: 0 in the timer appear
  // because the fields were set.
  const std::string want =
      "1: 0\n2: 1700000000\n"
      "4 {\n  1: 9\n  2: 1\n  3: \"s\"\n  4: 2\n  6: 11\n  7: 12\n  8: 100\n  9: 200\n  12: 13\n}\n" +
      courseware(3) + courseware(4) +
      "6 {\n"
      "  1 {\n    1: \"q\"\n    2: 1\n    3 {\n      1: 7\n      2: 9\n      4: \"s\"\n    }\n    4: 2\n    7: \"A\"\n "
      " }\n"
      "  2 {\n    1: \"q\"\n    2: 9\n    3: 3\n    4 {\n      1: \"A\"\n      2: 2\n    }\n  }\n"
      "  3 {\n    1: \"q\"\n    2 {\n      1: 8\n      2: 9\n      4: \"s\"\n    }\n    3: \"A\"\n  }\n"
      "  3 {\n    1: \"q\"\n    2 {\n      1: 8\n      2: 9\n      4: \"s\"\n    }\n    3: \"B\"\n  }\n"
      "}\n"
      "7 {\n  1: \"t\"\n  2 {\n    1: 7\n    2: 9\n    4: \"s\"\n  }\n  3: 1\n  4: 0\n  5: 60\n}\n"
      "11 {\n  1: 7\n  2: 0\n  5: \"teacher\"\n}\n"
      "12 {\n  1: 1\n  2 {\n    1: 7\n    2: 0\n    5: \"teacher\"\n  }\n  3 {\n    1: 8\n  }\n}\n"
      "13 {\n  1: \"w1\"\n  2: \"http://127.0.0.1/h5\"\n  3: \"n\"\n  4: 3\n  5: \"1.0\"\n}\n"
      "13 {\n  1: \"w2\"\n  2: \"http://127.0.0.1/h5\"\n  3: \"n\"\n  4: 3\n  5: \"1.0\"\n}\n";
  EXPECT_EQ(DecodeRaw(Bare(FullEnterAnswer())), want);
}

}  // namespace
