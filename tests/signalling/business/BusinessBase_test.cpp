// The classroom business base: the send path against the signalling test
// server, the routing of replies and notifications to the managers, the
// builders, the callback tables and the common JSON converters.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "business/BusinessRouting.h"
#include "business/SignInManager.h"
#include "business/classManager.h"
#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessJson.h"
#include "business/coursewareManager.h"
#include "business/interactiveManager.h"
#include "business/questionManager.h"
#include "business/timerManager.h"
#include "business_fixture.h"
#include "businesspb/common.pb.h"
#include "class/class.pb.h"

namespace {

using namespace qortest::biz;
using vantor::ClassManager;

std::shared_ptr<businesspb::HeartBeatReq> Heartbeat(uint64_t user, uint64_t cls) {
  auto m = std::make_shared<businesspb::HeartBeatReq>();
  m->set_allocated_useridext(vantor::MakeUserIdExtClass(user, cls, "", "s").release());
  return m;
}

std::string Print(cJSON* item) {
  vantor::JsonPtr owned(item);
  return vantor::PrintJson(owned.get()).get();
}

TEST(BusinessSendPath, HeartbeatGoesOutWrappedUnderTheClassProtoType) {
  Recorder::Get().Clear();
  LoggedInCore core;
  ASSERT_TRUE(core.loggedIn());
  qortest::TraceLines::Take();
  auto message = Heartbeat(42, 9);
  int32_t clientno = 55;
  ASSERT_EQ(0, ClassManager::GetInstance()->EncodeAndSendData(&clientno, 31, message, false));
  EXPECT_NE(55, clientno);
  const auto sent = core.Sent(static_cast<uint32_t>(clientno), 24);
  ASSERT_TRUE(sent.has_value());
  EXPECT_FALSE(sent->has_protorouter());
  comm::MsgDataInner wrapper;
  businesspb::HeartBeatReq body;
  ASSERT_TRUE(BodyOf(*sent, &body, &wrapper));
  EXPECT_EQ(31u, wrapper.msgtype());
  EXPECT_EQ(message->SerializeAsString(), body.SerializeAsString());
  EXPECT_TRUE(WaitTraceLine("Send business msg, protoType=24, msgType=31, checkTimeOut=0, clientno=" +
                            std::to_string(clientno) + ", router=."));
}

TEST(BusinessSendPath, NoServiceCoreSendsNothingAndReplacesTheSerial) {
  // The export's serial belongs to no request: the number the failed route
  // call assigned (none) takes its place.
  int32_t clientno = 55;
  EXPECT_EQ(vantor::ERR_BIZ_NO_CORE, ClassManager::GetInstance()->EncodeAndSendData(&clientno, 31, Heartbeat(1, 2), false));
  EXPECT_EQ(0, clientno);
}

TEST(BusinessSendPath, UnencodableMessageKeepsTheSerial) {
  int32_t clientno = 55;
  EXPECT_EQ(vantor::ERR_BIZ_CODEC, ClassManager::GetInstance()->EncodeAndSendData(&clientno, 31, nullptr, false));
  EXPECT_EQ(55, clientno);
}

TEST(BusinessRouting, LoginStoresTheFullUserIdInEveryManager) {
  LoggedInCore core("3000000000");
  ASSERT_TRUE(core.loggedIn());
  const vantor::RequestProtoBase* managers[] = {
      ClassManager::GetInstance(),         vantor::CoursewareManager::GetInstance(),
      vantor::InteractiveManager::GetInstance(), vantor::QuestionManager::GetInstance(),
      vantor::SignInManager::GetInstance(), vantor::TimerManager::GetInstance()};
  for (const auto* m : managers) EXPECT_EQ(3000000000LL, m->UserId()) << m->protoType;
}

TEST(BusinessRouting, AnswersAndNotificationsReachTheirManagers) {
  Recorder::Get().Clear();
  InstallRecordingTables();
  LoggedInCore core;
  ASSERT_TRUE(core.loggedIn());
  struct Row {
    vantor::RequestProtoBase* manager;
    uint32_t answerType;
    uint32_t notificationType;
    const char* unknownLine;  // what the manager writes for msgType 9999
  };
  const Row rows[] = {
      {ClassManager::GetInstance(), 24, 25, "Class : UNKNOWN response/notification sub type 9999."},
      {vantor::CoursewareManager::GetInstance(), 26, 27, "Course ware: UNKNOWN response/notification sub type 9999."},
      {vantor::InteractiveManager::GetInstance(), 28, 29, "Interactive : UNKNOWN response/notification sub type 9999."},
      {vantor::SignInManager::GetInstance(), 54, 55, "Signin : UNKNOWN response/notification sub type 9999."},
  };
  for (const Row& row : rows) {
    // An answer without data reaches the manager, which reports it through
    // onCommonRsp with the status.
    qorpeer::AnswerRule refuse;
    refuse.kind = qorpeer::AnswerRule::Kind::kError;
    refuse.error_code = 500;
    core.server().QueueRule(row.answerType, refuse);
    Recorder::Get().Clear();
    int32_t clientno = -7;
    ASSERT_EQ(0, row.manager->EncodeAndSendData(&clientno, 31, Heartbeat(1, 2), false));
    const auto common = Recorder::Get().WaitFor("onCommonRsp");
    ASSERT_TRUE(common.has_value()) << row.answerType;
    EXPECT_EQ(clientno, common->clientno);
    EXPECT_EQ(500, common->code);
    EXPECT_FALSE(common->json.has_value());

    qortest::TraceLines::Take();
    MsgLiteInner push;
    push.set_prototype(row.notificationType);
    push.set_protoerrorcode(200);
    push.set_protodata(WrappedRaw(9999, Framed(businesspb::HeartBeatReq())));
    ASSERT_EQ(1, core.server().Push(push));
    EXPECT_TRUE(WaitTraceLine(row.unknownLine)) << row.notificationType;
  }
}

TEST(BusinessGuid, FormatAndUniqueness) {
  const std::regex format("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    const std::string guid = vantor::createGuid();
    ASSERT_TRUE(std::regex_match(guid, format)) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(10000u, seen.size());
}

TEST(BusinessBuilders, EmptyClassCodeIsLeftUnset) {
  auto uid = vantor::MakeUserIdExtClass(7, 9, "", "s");
  EXPECT_FALSE(uid->has_classcode());
  EXPECT_TRUE(uid->has_schoolid());
  const std::string json = Print(vantor::UserIdExtClassToJson(*uid));
  EXPECT_EQ(std::string::npos, json.find("classCode"));
  auto with_code = vantor::MakeUserIdExtClass(7, 9, "c", "");
  EXPECT_EQ("c", with_code->classcode());
  EXPECT_TRUE(with_code->has_schoolid());
}

TEST(BusinessBuilders, DeviceOsFallsBackToWindows) {
  vantor::InteractiveDeviceStatus device{};
  EXPECT_EQ("windows", vantor::DeviceOsName(device));
  std::memset(device.os, 'a', 63);
  device.os[63] = '\0';
  EXPECT_EQ(std::string(63, 'a'), vantor::DeviceOsName(device));
  std::memset(device.os, 'b', 64);  // unterminated
  EXPECT_EQ("windows", vantor::DeviceOsName(device));
}

TEST(BusinessBuilders, ShortIdentityCarriesTheFullUserId) {
  for (int64_t user : {int64_t{3000000000}, (int64_t{1} << 40) + 5}) {
    const vantor::UserIdentity id{user, 9, "", "s"};
    EXPECT_EQ(static_cast<uint64_t>(user), vantor::MakeTimer("t", id, 1, 2, 3)->useridext().userid());
    EXPECT_EQ(static_cast<uint64_t>(user), vantor::MakeAnswerItem("q", id, "A")->useridext().userid());
    EXPECT_EQ(static_cast<uint64_t>(user),
              vantor::MakeQuestionInfo("q", 1, id, 2, std::string(), "A", 0)->useridext().userid());
    vantor::InteractiveRequestRecord r;
    r.source = id;
    EXPECT_EQ(static_cast<uint64_t>(user), vantor::MakeInteractiveMessage(r)->sourceuseridext().userid());
  }
}

// --- callback tables ---

int g_slotCalls = 0;

TEST(BusinessTables, InstallersRefuseNullAndNullSlotsAreSkipped) {
  g_slotCalls = 0;
  Recorder::Get().Clear();
  InstallRecordingTables();
  EXPECT_EQ(-1, vantor::setClassBusinessCallbacks(nullptr));
  EXPECT_EQ(-1, vantor::setCoursewareBusinessCallbacks(nullptr));
  EXPECT_EQ(-1, vantor::setQuestionBusinessCallbacks(nullptr));
  EXPECT_EQ(-1, vantor::setTimerBusinessCallbacks(nullptr));
  EXPECT_EQ(-1, vantor::setCommonBusinessCallbacks(nullptr));
  // The tables stayed: a report still reaches its recorder.
  vantor::notifyCommonRsp(3, 171567);
  vantor::NotifyCourseware(&vantor::CoursewareBusinessCallbacks::onEndCoursewareNtf, nullptr, 1);
  ASSERT_EQ(2u, Recorder::Get().Calls().size());

  vantor::ClassBusinessCallbacks only_enter{};
  only_enter.onEnterClassRsp = [](int32_t, const char*, int32_t) { ++g_slotCalls; };
  ASSERT_EQ(0, vantor::setClassBusinessCallbacks(&only_enter));
  Recorder::Get().Clear();
  vantor::NotifyClass(&vantor::ClassBusinessCallbacks::onPrepareClassRsp, 1, nullptr, 200);
  vantor::NotifyClass(&vantor::ClassBusinessCallbacks::onEnterClassRsp, 1, nullptr, 200);
  EXPECT_EQ(1, g_slotCalls);
  EXPECT_TRUE(Recorder::Get().Calls().empty());
  vantor::CommonBusinessCallbacks none{};
  ASSERT_EQ(0, vantor::setCommonBusinessCallbacks(&none));
  EXPECT_EQ(0, vantor::notifyCommonRsp(1, 2));
}

TEST(BusinessTables, ClassFailureKinds) {
  InstallRecordingTables();
  struct Row {
    int kind;
    const char* slot;  // null: nothing is called
  };
  const Row rows[] = {{1, "onLeaveClassRsp"}, {2, "onBeginClassRsp"}, {3, "onEndClassRsp"},  {7, "onChangePlatformRsp"},
                      {8, "onSendMsgRsp"},    {4, nullptr},           {9, nullptr},        {0, nullptr}};
  for (const Row& row : rows) {
    Recorder::Get().Clear();
    vantor::notifyClassRspFailure(row.kind, 12, 500, 33);
    const auto calls = Recorder::Get().Calls();
    if (row.slot == nullptr) {
      EXPECT_TRUE(calls.empty()) << row.kind;
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << row.kind;
    EXPECT_EQ(row.slot, calls[0].slot);
    EXPECT_EQ(12, calls[0].clientno);
    EXPECT_FALSE(calls[0].json.has_value());
    EXPECT_EQ(500, calls[0].code);
    if (row.kind == 1) {
      EXPECT_EQ(33, calls[0].extra);
    }
  }
}

// --- converters ---

TEST(BusinessJson, EmptyMessagesWriteOnlyTheAlwaysKeys) {
  struct Row {
    const char* name;
    std::function<cJSON*()> convert;
    const char* expected;
  };
  const Row rows[] = {
      {"UserPermission", [] { return vantor::UserPermissionToJson(businesspb::UserPermission()); },
       R"({"class":0,"media":0,"im":0,"wb":0,"courseware":0,"interactive":0})"},
      {"UserIdExtClass", [] { return vantor::UserIdExtClassToJson(businesspb::UserIdExtClass()); },
       R"({"userId":0,"classId":0,"schoolId":""})"},
      {"UserInfo", [] { return vantor::UserInfoToJson(businesspb::UserInfo()); },
       R"({"userId":0,"schoolId":"","nickName":"","userFolderId":0})"},
      {"UserInfoExtClass", [] { return vantor::UserInfoExtClassToJson(businesspb::UserInfoExtClass(), nullptr); },
       R"({"userInfo":{"userId":0,"schoolId":"","nickName":"","userFolderId":0},"role":"","permission":{"class":0,"media":0,"im":0,"wb":0,"courseware":0,"interactive":0}})"},
      {"ClassInfo", [] { return vantor::ClassInfoToJson(businesspb::ClassInfo()); },
       R"({"classId":0,"category":0,"schoolId":"","status":0,"groupInfo":[],"tavlaRoomId":0,"mediaRoomId":0,"planBeginTime":0,"planEndTime":0,"classFolderId":0})"},
      {"GroupInfo", [] { return vantor::GroupInfoToJson(businesspb::GroupInfo()); }, R"({"id":0,"name":""})"},
      {"CloudDriverItem", [] { return vantor::CloudDriverItemToJson(businesspb::CloudDriverItem()); },
       R"({"id":0,"type":0,"name":"","url":[]})"},
      {"ClientCoursewareInfo", [] { return vantor::ClientCoursewareInfoToJson(businesspb::ClientCoursewareInfo()); },
       R"({"uuid":"","userIdExt":{"userId":0,"classId":0,"schoolId":""},"action":0})"},
      {"CoursewareInfo", [] { return vantor::CoursewareInfoToJson(businesspb::CoursewareInfo()); },
       R"({"serverInfo":{"id":0,"type":0,"name":"","url":[]},"clientInfo":{"uuid":"","userIdExt":{"userId":0,"classId":0,"schoolId":""},"action":0}})"},
      {"AnswerItem", [] { return vantor::AnswerItemToJson(businesspb::AnswerItem()); },
       R"({"questionUUID":"","userIdExt":{"userId":0,"classId":0,"schoolId":""},"answer":""})"},
      {"QuestionInfo", [] { return vantor::QuestionInfoToJson(businesspb::QuestionInfo()); },
       R"({"uuid":"","status":0,"userIdExt":{"userId":0,"classId":0,"schoolId":""},"category":0,"correctAnswer":""})"},
      {"AnswerOptionSummary", [] { return vantor::AnswerOptionSummaryToJson(businesspb::AnswerOptionSummary()); },
       R"({"answer":"","number":0})"},
      {"SubclassAnswerSummary", [] { return vantor::SubclassAnswerSummaryToJson(businesspb::SubclassAnswerSummary()); },
       R"({"questionUUID":"","classId":0,"expectedAnswerNumber":0,"answer":[]})"},
      {"QuestionStatus", [] { return vantor::QuestionStatusToJson(businesspb::QuestionStatus()); },
       R"({"info":{"uuid":"","status":0,"userIdExt":{"userId":0,"classId":0,"schoolId":""},"category":0,"correctAnswer":""},"summary":[],"record":[]})"},
      {"Timer", [] { return vantor::TimerToJson(businesspb::Timer()); },
       R"({"uuid":"","userIdExt":{"userId":0,"classId":0,"schoolId":""},"style":0,"delay":0,"duration":0})"},
      {"InteractiveMessage", [] { return vantor::InteractiveMessageToJson(businesspb::InteractiveMessage()); },
       R"({"uuid":"","sourceUserIdExt":{"userId":0,"classId":0,"schoolId":""},"targetUserId":[],"category":0,"targetUserDetails":[]})"},
      {"ClassMemberDetail", [] { return vantor::ClassMemberDetailToJson(businesspb::ClassMemberDetail()); },
       R"({"userId":0,"role":""})"},
      {"ClassMemberInfo", [] { return vantor::ClassMemberInfoToJson(businesspb::ClassMemberInfo()); },
       R"({"classId":0,"category":0,"memberDetail":[]})"},
      {"FileMsg", [] { return vantor::FileMsgToJson(businesspb::FileMsg()); },
       R"({"id":0,"unavailable":0,"pid":0,"type":0,"fileSize":0,"name":"","fullPath":"","downloadInfos":[]})"},
      {"DownloadInfo", [] { return vantor::DownloadInfoToJson(businesspb::DownloadInfo()); }, R"({"weight":0,"url":""})"},
      {"TransformedCourseware", [] { return vantor::TransformedCoursewareToJson(businesspb::TransformedCourseware()); },
       R"({"userIdExt":{"userId":0,"classId":0,"schoolId":""},"sourceFile":{"id":0,"type":0,"name":"","url":[]},"finishFolder":{"id":0,"type":0,"name":"","url":[]},"files":[]})"},
      {"MicrophoneMember", [] { return vantor::MicrophoneMemberToJson(businesspb::MicrophoneMember()); },
       R"({"userId":0,"likedCount":0})"},
      {"HandsupMember", [] { return vantor::HandsupMemberToJson(businesspb::HandsupMember()); }, R"({"userId":0})"},
      {"LikedMember", [] { return vantor::LikedMemberToJson(businesspb::LikedMember()); },
       R"({"userId":0,"likedCount":0})"},
      {"MicrophoneInfo", [] { return vantor::MicrophoneInfoToJson(businesspb::MicrophoneInfo()); },
       R"({"status":0,"microphoneMember":[],"handsupMember":[]})"},
      {"H5Courseware", [] { return vantor::H5CoursewareToJson(businesspb::H5Courseware()); },
       R"({"h5Id":"","h5HostUrl":"","name":"","h5PageCount":0,"h5Version":"","h5Sites":[]})"},
  };
  for (const Row& row : rows) {
    vantor::JsonPtr json(row.convert());
    char* text = cJSON_PrintUnformatted(json.get());
    EXPECT_EQ(row.expected, std::string(text)) << row.name;
    cJSON_free(text);
  }
}

TEST(BusinessJson, GoldenClassInfo) {
  businesspb::ClassInfo m;
  m.set_classid(3000000000u);
  m.set_category(2);
  m.set_schoolid("sch");
  m.set_status(1);
  auto* g = m.add_groupinfo();
  g->set_id(4);
  g->set_name("g");
  m.set_tavlaroomid(6);
  m.set_mediaroomid(7);
  m.set_planbegintime(-8);
  m.set_planendtime(9);
  m.set_classfolderid(12);
  m.set_classname("math");
  m.set_coursewaresequence(57);
  m.set_config("cfg");
  EXPECT_EQ(
      "{\n\t\"classId\":\t3000000000,\n\t\"category\":\t2,\n\t\"schoolId\":\t\"sch\",\n\t\"status\":\t1,\n"
      "\t\"groupInfo\":\t[{\n\t\t\t\"id\":\t4,\n\t\t\t\"name\":\t\"g\"\n\t\t}],\n\t\"tavlaRoomId\":\t6,\n"
      "\t\"mediaRoomId\":\t7,\n\t\"planBeginTime\":\t-8,\n\t\"planEndTime\":\t9,\n\t\"classFolderId\":\t12,\n"
      "\t\"className\":\t\"math\",\n\t\"coursewareSequence\":\t57,\n\t\"Config\":\t\"cfg\"\n}",
      Print(vantor::ClassInfoToJson(m)));
}

TEST(BusinessJson, GoldenUserInfoExtClassHandsBackTheRole) {
  businesspb::UserInfoExtClass m;
  auto* u = m.mutable_userinfo();
  u->set_userid(7);
  u->set_schoolid("s");
  u->set_nickname("n");
  u->set_userfolderid(70);
  m.set_role("teacher");
  auto* p = m.mutable_permission();
  p->set_class_("\x01");
  p->set_media(std::string("\xC8", 1));
  p->set_im("");
  p->set_wb("\x02\x03");
  p->set_courseware("\x7F");
  p->set_interactive(std::string("\x80", 1));
  m.set_ismvp(false);
  std::string role;
  EXPECT_EQ(
      "{\n\t\"userInfo\":\t{\n\t\t\"userId\":\t7,\n\t\t\"schoolId\":\t\"s\",\n\t\t\"nickName\":\t\"n\",\n"
      "\t\t\"userFolderId\":\t70\n\t},\n\t\"role\":\t\"teacher\",\n\t\"permission\":\t{\n\t\t\"class\":\t1,\n"
      "\t\t\"media\":\t200,\n\t\t\"im\":\t0,\n\t\t\"wb\":\t2,\n\t\t\"courseware\":\t127,\n\t\t\"interactive\":\t128\n"
      "\t},\n\t\"isMVP\":\t0\n}",
      Print(vantor::UserInfoExtClassToJson(m, &role)));
  EXPECT_EQ("teacher", role);
  m.set_ismvp(true);
  EXPECT_NE(std::string::npos, Print(vantor::UserInfoExtClassToJson(m, nullptr)).find("\"isMVP\":\t1"));
}

TEST(BusinessJson, GoldenInteractiveMessageKeyOrder) {
  businesspb::InteractiveMessage m;
  m.set_uuid("u");
  *m.mutable_sourceuseridext() = *vantor::MakeUserIdExtClass(7, 9, "cc", "s");
  m.add_targetuserid(5);
  m.add_targetuserid(7);
  m.set_category(2);
  m.set_begintime(5);
  m.set_endtime(6);
  m.set_sourceuserclassid(7);
  m.set_sourceuserclassname("c8");
  m.set_sourceuserusername("n9");
  m.set_sourceuserrealname("r10");
  auto* d = m.add_targetuserdetails();
  d->set_userid(11);
  d->set_role("student");
  m.set_count(12);
  m.set_extraflag13(true);
  m.set_networkquality(16);
  m.set_os("linux");
  m.set_camerastatus(18);
  m.set_microphonestatus(19);
  m.set_speakerstatus(20);
  m.set_handsupcount(21);
  m.set_connmiccount(22);
  m.set_linkmicscore(2.5);
  EXPECT_EQ(
      "{\n\t\"uuid\":\t\"u\",\n\t\"sourceUserIdExt\":\t{\n\t\t\"userId\":\t7,\n\t\t\"classId\":\t9,\n"
      "\t\t\"schoolId\":\t\"s\",\n\t\t\"classCode\":\t\"cc\"\n\t},\n\t\"targetUserId\":\t[5, 7],\n"
      "\t\"category\":\t2,\n\t\"beginTime\":\t5,\n\t\"endTime\":\t6,\n\t\"sourceUserClassId\":\t7,\n"
      "\t\"sourceUserClassName\":\t\"c8\",\n\t\"sourceUserUserName\":\t\"n9\",\n\t\"sourceUserRealName\":\t\"r10\",\n"
      "\t\"microphoneStatus\":\t19,\n\t\"cameraStatus\":\t18,\n\t\"speakerStatus\":\t20,\n\t\"os\":\t\"linux\",\n"
      "\t\"networkQuality\":\t16,\n\t\"handsupCount\":\t21,\n\t\"connmicCount\":\t22,\n\t\"linkmicScore\":\t2.5,\n"
      "\t\"targetUserDetails\":\t[{\n\t\t\t\"userId\":\t11,\n\t\t\t\"role\":\t\"student\"\n\t\t}],\n"
      "\t\"count\":\t12\n}",
      Print(vantor::InteractiveMessageToJson(m)));
}

TEST(BusinessJson, ValueRules) {
  businesspb::HandsupMember h;
  h.set_userid(1);
  h.set_username("u");
  h.set_realname("r");
  const std::string handsup = Print(vantor::HandsupMemberToJson(h));
  EXPECT_LT(handsup.find("realName"), handsup.find("userName"));

  businesspb::UserIdExtClass uid;
  uid.set_userid(3000000000u);
  uid.set_classid(UINT64_MAX);
  const std::string ids = Print(vantor::UserIdExtClassToJson(uid));
  EXPECT_NE(std::string::npos, ids.find("\"userId\":\t3000000000,")) << ids;
  EXPECT_NE(std::string::npos, ids.find("\"classId\":\t1.8446744073709552e+19,")) << ids;

  businesspb::InteractiveMessage empty_targets;
  EXPECT_NE(std::string::npos, Print(vantor::InteractiveMessageToJson(empty_targets)).find("\"targetUserId\":\t[]"));

  businesspb::H5Courseware h5;
  h5.set_controllermobileversion("2.0");
  const std::string h5json = Print(vantor::H5CoursewareToJson(h5));
  EXPECT_NE(std::string::npos, h5json.find("controllerMobileVersion"));
  EXPECT_EQ(std::string::npos, h5json.find("controllerPCVersion"));
}

}  // namespace
