// The class manager's lifecycle requests as the signalling test server
// receives them, and its answers, over the connection or fed as wrapper
// bytes.
#include <gtest/gtest.h>

#include <functional>

#include "business/BusinessEntries.h"
#include "business/BusinessRouting.h"
#include "business/classManager.h"
#include "business/coursewareManager.h"
#include "../businesspb/business_records.h"
#include "business_fixture.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "class/class.pb.h"

namespace {

using namespace qortest::biz;
using vantor::ClassManager;

constexpr uint64_t kClass = 1234;

ClassManager* Mgr() { return ClassManager::GetInstance(); }

businesspb::LeaveClassResp LeaveAnswer() {
  businesspb::LeaveClassResp m;
  *m.mutable_useridext() = Uid();
  return m;
}

// Back to "no class": a leave answer resets the class id whatever it says.
void ResetClass() {
  const std::string leave = Wrapped(2, LeaveAnswer());
  Mgr()->ReceiveMessageResp(1, leave.data(), static_cast<int32_t>(leave.size()), 500);
}

int32_t Feed(int32_t clientno, const std::string& payload, int32_t status) {
  return Mgr()->ReceiveMessageResp(clientno, payload.empty() ? nullptr : payload.data(),
                                     static_cast<int32_t>(payload.size()), status);
}

std::string Router() {
  std::string router;
  Mgr()->GetRouter(&router);
  return router;
}

class ClassLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    InstallRecordingTables();
    ResetClass();
    Recorder::Get().Clear();
    // Requests are only looked at; the default rule would echo them back.
    qorpeer::AnswerRule silence;
    silence.kind = qorpeer::AnswerRule::Kind::kSilence;
    core_.server().SetRule(24, silence);
  }
  void TearDown() override { ResetClass(); }

  // Everything the server received of protoType 24 after `before` frames.
  std::vector<MsgLiteInner> ClassFramesSince(size_t before) {
    auto all = core_.OfType(24);
    return std::vector<MsgLiteInner>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
  }
  // A heart beat that must arrive: every frame sent before it has arrived.
  MsgLiteInner Barrier() {
    int32_t n = 0;
    EXPECT_EQ(0, vantor::sendBusinessHeartbeatEntry(&n, kClass));
    auto sent = core_.Sent(static_cast<uint32_t>(n), 24);
    EXPECT_TRUE(sent.has_value());
    return sent.value_or(MsgLiteInner());
  }

  LoggedInCore core_{"42"};
};

TEST_F(ClassLifecycle, EntriesRefuseNullArgumentsAndSendNothing) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  const std::vector<std::pair<const char*, std::function<int32_t()>>> refused = {
      {"prepare out", [] { return vantor::prepareClassEntry(nullptr, kClass, "s", "c", "u", "x"); }},
      {"prepare school", [&] { return vantor::prepareClassEntry(&n, kClass, nullptr, "c", "u", "x"); }},
      {"prepare code", [&] { return vantor::prepareClassEntry(&n, kClass, "s", nullptr, "u", "x"); }},
      {"enter out", [] { return vantor::enterClassEntry(nullptr, kClass, "s", "c", "u", "x", 0, ""); }},
      {"enter school", [&] { return vantor::enterClassEntry(&n, kClass, nullptr, "c", "u", "x", 0, ""); }},
      {"enter code", [&] { return vantor::enterClassEntry(&n, kClass, "s", nullptr, "u", "x", 0, ""); }},
      {"leave out", [] { return vantor::leaveClassEntry(nullptr, kClass, "s", "c", 0); }},
      {"leave school", [&] { return vantor::leaveClassEntry(&n, kClass, nullptr, "c", 0); }},
      {"leave code", [&] { return vantor::leaveClassEntry(&n, kClass, "s", nullptr, 0); }},
      {"begin out", [] { return vantor::beginClassEntry(nullptr, kClass, "s", "c"); }},
      {"begin school", [&] { return vantor::beginClassEntry(&n, kClass, nullptr, "c"); }},
      {"begin code", [&] { return vantor::beginClassEntry(&n, kClass, "s", nullptr); }},
      {"end out", [] { return vantor::endClassEntry(nullptr, kClass, "s", "c", 1); }},
      {"end school", [&] { return vantor::endClassEntry(&n, kClass, nullptr, "c", 1); }},
      {"end code", [&] { return vantor::endClassEntry(&n, kClass, "s", nullptr, 1); }},
      {"msg out", [] { return vantor::sendMsgEntry(nullptr, kClass, "s", "c", "[]", "i", 1); }},
      {"msg school", [&] { return vantor::sendMsgEntry(&n, kClass, nullptr, "c", "[]", "i", 1); }},
      {"msg code", [&] { return vantor::sendMsgEntry(&n, kClass, "s", nullptr, "[]", "i", 1); }},
      {"heartbeat out", [] { return vantor::sendBusinessHeartbeatEntry(nullptr, kClass); }},
      {"platform out", [] { return vantor::sendChangePlatformEntry(nullptr, kClass, 2); }},
      {"class config out", [] { return vantor::setClassConfigEntry(nullptr, kClass, "s", "c", "{}"); }},
      {"class config school", [&] { return vantor::setClassConfigEntry(&n, kClass, nullptr, "c", "{}"); }},
      {"class config code", [&] { return vantor::setClassConfigEntry(&n, kClass, "s", nullptr, "{}"); }},
      {"class config text", [&] { return vantor::setClassConfigEntry(&n, kClass, "s", "c", nullptr); }},
      {"config out", [] { return vantor::setConfigEntry(nullptr, kClass, "s", "c", "{}"); }},
      {"config school", [&] { return vantor::setConfigEntry(&n, kClass, nullptr, "c", "{}"); }},
      {"config code", [&] { return vantor::setConfigEntry(&n, kClass, "s", nullptr, "{}"); }},
      {"config text", [&] { return vantor::setConfigEntry(&n, kClass, "s", "c", nullptr); }},
  };
  const size_t before = core_.OfType(24).size();
  for (const auto& [name, call] : refused) {
    n = 77;
    EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, call()) << name;
    EXPECT_EQ(77, n) << name;
  }
  const MsgLiteInner barrier = Barrier();
  const auto frames = ClassFramesSince(before);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(barrier.protoclientno(), frames[0].protoclientno());
}

TEST_F(ClassLifecycle, EachRequestCarriesItsMsgTypeAndTimeOutFlag) {
  ASSERT_TRUE(core_.loggedIn());
  struct Row {
    const char* name;
    std::function<int32_t(int32_t*)> call;
    uint32_t msgType;
    bool checkTimeOut;
  };
  const Row rows[] = {
      {"enter", [](int32_t* n) { return vantor::enterClassEntry(n, kClass, "s", "c", "u", "x", 1, "e"); }, 1, true},
      {"prepare", [](int32_t* n) { return vantor::prepareClassEntry(n, kClass, "s", "c", "u", "x"); }, 3, true},
      {"begin", [](int32_t* n) { return vantor::beginClassEntry(n, kClass, "s", "c"); }, 101, true},
      {"end", [](int32_t* n) { return vantor::endClassEntry(n, kClass, "s", "c", 2); }, 102, true},
      {"message", [](int32_t* n) { return vantor::sendMsgEntry(n, kClass, "s", "c", "[]", "i", 3); }, 110, true},
      {"heartbeat", [](int32_t* n) { return vantor::sendBusinessHeartbeatEntry(n, kClass); }, 31, false},
      {"platform", [](int32_t* n) { return vantor::sendChangePlatformEntry(n, kClass, 2); }, 32, true},
      {"class config", [](int32_t* n) { return vantor::setClassConfigEntry(n, kClass, "s", "c", "{}"); }, 120, true},
      {"config", [](int32_t* n) { return vantor::setConfigEntry(n, kClass, "s", "c", "{}"); }, 130, true},
      {"leave", [](int32_t* n) { return vantor::leaveClassEntry(n, kClass, "s", "c", 4); }, 2, true},
  };
  for (const Row& row : rows) {
    qortest::TraceLines::Take();
    int32_t n = -1;
    ASSERT_EQ(0, row.call(&n)) << row.name;
    const auto sent = core_.Sent(static_cast<uint32_t>(n), 24);
    ASSERT_TRUE(sent.has_value()) << row.name;
    EXPECT_EQ("1234", sent->protorouter()) << row.name;
    comm::MsgDataInner wrapper;
    businesspb::HeartBeatReq any;  // every body's first field is the user record or the class id
    BodyOf(*sent, &any, &wrapper);
    EXPECT_EQ(row.msgType, wrapper.msgtype()) << row.name;
    EXPECT_TRUE(WaitTraceLine("msgType=" + std::to_string(row.msgType) +
                              ", checkTimeOut=" + (row.checkTimeOut ? "1" : "0") + ", clientno=" + std::to_string(n)))
        << row.name;
  }
}

TEST_F(ClassLifecycle, RequestBodies) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  ASSERT_EQ(0, vantor::enterClassEntry(&n, kClass, "s", "", nullptr, nullptr, 3, nullptr));
  businesspb::EnterClassReq enter;
  ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &enter));
  EXPECT_FALSE(enter.useridext().has_classcode());
  EXPECT_EQ(42u, enter.useridext().userid());
  EXPECT_TRUE(enter.has_username());
  EXPECT_TRUE(enter.has_entertext());
  EXPECT_TRUE(enter.has_extratext6());
  EXPECT_EQ("", enter.extratext6());
  EXPECT_EQ(3, enter.enterreason());
  EXPECT_FALSE(enter.has_extraint4());

  struct Targets {
    const char* text;
    std::vector<std::string> receivers;
  };
  for (const Targets& t : {Targets{R"(["a","b",3])", {"a", "b"}}, Targets{"not json", {}}, Targets{nullptr, {}},
                           Targets{R"({"a":"b"})", {}}}) {
    ASSERT_EQ(0, vantor::sendMsgEntry(&n, kClass, "s", "c", t.text, nullptr, 0));
    businesspb::SendMessageReq msg;
    ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &msg)) << (t.text ? t.text : "null");
    EXPECT_EQ(t.receivers, std::vector<std::string>(msg.receivers().begin(), msg.receivers().end()));
    EXPECT_TRUE(msg.has_type());
    EXPECT_TRUE(msg.has_info());
  }

  ASSERT_EQ(0, vantor::endClassEntry(&n, kClass, "s", "c", 0));
  businesspb::EndClassReq end;
  ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &end));
  EXPECT_TRUE(end.has_endparam());

  ASSERT_EQ(0, vantor::setConfigEntry(&n, kClass, "s", "c", ""));
  businesspb::SetConfigReq config;
  ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &config));
  EXPECT_TRUE(config.has_config());

  vantor::SetBusinessUserId(-1);
  ASSERT_EQ(0, vantor::sendBusinessHeartbeatEntry(&n, static_cast<uint64_t>(-1)));
  businesspb::HeartBeatReq heartbeat;
  ASSERT_TRUE(BodyOf(*core_.Sent(static_cast<uint32_t>(n), 24), &heartbeat));
  EXPECT_EQ(UINT64_MAX, heartbeat.useridext().userid());
  EXPECT_EQ(UINT64_MAX, heartbeat.useridext().classid());
  EXPECT_TRUE(heartbeat.useridext().has_schoolid());
  EXPECT_EQ("", heartbeat.useridext().schoolid());
  EXPECT_FALSE(heartbeat.useridext().has_classcode());
}

TEST_F(ClassLifecycle, IdentityRoutesUntilTheLeaveAnswer) {
  ASSERT_TRUE(core_.loggedIn());
  vantor::SetBusinessUserId(-1);
  int32_t n = 0;
  EXPECT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, vantor::enterClassEntry(&n, kClass, "s", "c", "u", "", 0, ""));
  EXPECT_EQ("1234", Barrier().protorouter());

  vantor::SetBusinessUserId(42);
  ASSERT_EQ(0, vantor::leaveClassEntry(&n, kClass, "s", "c", 1));
  EXPECT_EQ("", Mgr()->SchoolId());
  EXPECT_EQ("", Mgr()->ClassCode());
  EXPECT_EQ("1234", core_.Sent(static_cast<uint32_t>(n), 24)->protorouter());
  ASSERT_EQ(0, vantor::enterClassEntry(&n, 99, "s2", "c2", "u", "", 0, ""));
  EXPECT_EQ("99", Router());
  EXPECT_EQ("s2", Mgr()->SchoolId());

  // The leave answer resets the router, whatever its status.
  EXPECT_EQ(0, Feed(21, Wrapped(2, LeaveAnswer()), 500));
  EXPECT_EQ("", Router());
  EXPECT_EQ("", Barrier().protorouter());
  auto leave = Recorder::Get().WaitFor("onLeaveClassRsp");
  ASSERT_TRUE(leave.has_value());
  EXPECT_EQ(21, leave->clientno);
  EXPECT_FALSE(leave->json.has_value());
  EXPECT_EQ(500, leave->code);
  EXPECT_EQ(-1, leave->extra);
}

TEST_F(ClassLifecycle, SetMsgDataClassIdStampsEveryWrapper) {
  ASSERT_TRUE(core_.loggedIn());
  ASSERT_EQ(0, vantor::setMsgDataClassIdEntry(5, 6));
  EXPECT_EQ(0, vantor::setMsgDataProductCodeEntry(8));
  comm::MsgDataInner wrapper;
  businesspb::HeartBeatReq body;
  ASSERT_TRUE(BodyOf(Barrier(), &body, &wrapper));
  EXPECT_EQ(5, wrapper.userclassid());
  EXPECT_EQ(6, wrapper.mainclassid());
  EXPECT_EQ(8, wrapper.productcode());
  EXPECT_EQ(5, Mgr()->UserClassId());
}

TEST(ClassMsgData, WithoutACoreTheIdsAreKept) {
  EXPECT_EQ(vantor::ERR_BIZ_NO_CORE, vantor::setMsgDataClassIdEntry(11, 12));
  EXPECT_EQ(11, Mgr()->UserClassId());
  EXPECT_EQ(12, Mgr()->MainClassId());
  EXPECT_EQ(vantor::ERR_BIZ_NO_CORE, vantor::setMsgDataProductCodeEntry(8));
}

// --- answers fed as wrapper bytes ---

class ClassAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    table_ = vantor::QorGeneralCallbacks{};
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    Recorder::Get().Clear();
    InstallRecordingTables();
  }
  void TearDown() override {
    unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    ResetClass();
  }
  static std::string Role() { return vantor::GetServiceCore()->classRole(); }
  vantor::QorGeneralCallbacks table_{};
};

TEST_F(ClassAnswers, ReplyTable) {
  struct Row {
    const char* name;
    int32_t clientno;
    std::string payload;
    int32_t status;
    int32_t result;
    const char* slot;  // null: no slot
    int32_t code;
    bool json;
  };
  businesspb::SetConfigResp config;
  config.set_config(R"({"k":1})");
  const Row rows[] = {
      {"bad serial", -5, Wrapped(31, businesspb::HeartBeatReq()), 200, 171566, nullptr, 0, false},
      {"no data 200", 3, "", 200, 171567, "onCommonRsp", 171567, false},
      {"no data 500", 3, "", 500, 500, "onCommonRsp", 500, false},
      {"bad wrapper", 3, "\x05\x01", 200, 171132, "onCommonRsp", 171132, false},
      {"no msgType", 3, WrappedRaw(std::nullopt, "x"), 200, 171568, nullptr, 0, false},
      {"msgType 7", 3, WrappedRaw(7, ""), 200, 171568, nullptr, 0, false},
      {"bad set config", 3, WrappedRaw(130, "\x02\x08"), 200, 171132, "onSetConfigRsp", 171132, false},
      {"set config", 3, Wrapped(130, config), 200, 0, "onSetConfigRsp", 200, true},
      {"heartbeat", 3, WrappedRaw(31, ""), 404, 0, "onBusinessHeartbeatRsp", 404, false},
      {"platform", 3, WrappedRaw(32, ""), 200, 0, "onChangePlatformRsp", 200, false},
      {"end", 3, WrappedRaw(102, ""), 500, 0, "onEndClassRsp", 500, false},
      {"send message", 3, WrappedRaw(110, ""), 200, 0, "onSendMsgRsp", 200, false},
      {"class config", 3, WrappedRaw(120, ""), 403, 0, "onSetClassConfigRsp", 403, false},
      {"leave decoded", 3, Wrapped(2, LeaveAnswer()), 200, 0, "onLeaveClassRsp", 200, false},
      {"leave undecodable", 3, WrappedRaw(2, "\x02\x08"), 200, 171132, "onLeaveClassRsp", 171132, false},
  };
  for (const Row& row : rows) {
    Recorder::Get().Clear();
    EXPECT_EQ(row.result, Feed(row.clientno, row.payload, row.status)) << row.name;
    const auto calls = Recorder::Get().Calls();
    if (row.slot == nullptr) {
      EXPECT_TRUE(calls.empty()) << row.name;
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << row.name;
    EXPECT_EQ(row.slot, calls[0].slot) << row.name;
    EXPECT_EQ(row.clientno, calls[0].clientno) << row.name;
    EXPECT_EQ(row.code, calls[0].code) << row.name;
    EXPECT_EQ(row.json, calls[0].json.has_value()) << row.name;
    if (std::string(row.slot) == "onLeaveClassRsp") {
      EXPECT_EQ(-1, calls[0].extra) << row.name;
    }
  }
  Recorder::Get().Clear();
  Feed(4, Wrapped(130, config), 200);
  EXPECT_EQ(R"({"k":1})", *Recorder::Get().Calls().at(0).json);
  businesspb::LeaveClassResp with_reason = LeaveAnswer();
  with_reason.set_leavereason(6);
  Recorder::Get().Clear();
  Feed(4, Wrapped(2, with_reason), 200);
  EXPECT_EQ(6, Recorder::Get().Calls().at(0).extra);
}

businesspb::EnterClassResp EnterAnswer(int status) {
  businesspb::EnterClassResp m;
  m.set_status(status);
  m.set_currenttime(1700000000000);
  return m;
}

std::string EnterJson(const businesspb::EnterClassResp& m) {
  Recorder::Get().Clear();
  EXPECT_EQ(0, Feed(8, Wrapped(1, m), 200));
  const auto call = Recorder::Get().WaitFor("onEnterClassRsp", 0ms);
  EXPECT_TRUE(call.has_value() && call->json.has_value());
  return call && call->json ? *call->json : std::string();
}

bool Has(const std::string& json, const std::string& key) { return json.find("\"" + key + "\"") != std::string::npos; }

TEST_F(ClassAnswers, EnterAnswerByStatus) {
  vantor::GetServiceCore()->setClassRole("teacher");
  std::string json = EnterJson(EnterAnswer(0));
  EXPECT_TRUE(Has(json, "userInfoExt"));
  EXPECT_TRUE(Has(json, "classInfo"));
  EXPECT_NE(std::string::npos, json.find("\"classSequnceNumber\":\t0,"));
  EXPECT_EQ("", Role());

  auto failed = EnterAnswer(1);
  json = EnterJson(failed);
  EXPECT_FALSE(Has(json, "failReason"));
  EXPECT_FALSE(Has(json, "errMsg"));
  failed.set_failreason("full");
  json = EnterJson(failed);
  EXPECT_NE(std::string::npos, json.find("\"failReason\":\t\"full\",\n\t\"errMsg\":\t\"full\""));

  auto moved = EnterAnswer(2);
  moved.set_targetclassid((uint64_t{1} << 63) + 1);
  json = EnterJson(moved);
  EXPECT_NE(std::string::npos, json.find("\"targetClassId\":\t9.2233720368547758e+18")) << json;

  json = EnterJson(EnterAnswer(3));
  EXPECT_EQ(
      "{\n\t\"classSequnceNumber\":\t0,\n\t\"status\":\t3,\n\t\"currentTime\":\t1700000000000,\n"
      "\t\"transformedCoursewares\":\t[],\n\t\"microphoneMembers\":\t[],\n\t\"h5Courseware\":\t[]\n}",
      json);
}

TEST_F(ClassAnswers, EnterAnswerStoresBeforeTheSlot) {
  auto* courseware = vantor::CoursewareManager::GetInstance();
  auto failed = EnterAnswer(1);
  const int64_t server_ms = vantor::WallClockMs() + 3600 * 1000;
  failed.set_servertimems(server_ms);
  EnterJson(failed);
  EXPECT_NEAR(static_cast<double>(server_ms), static_cast<double>(courseware->currentTimeMs()), 60000.0);
  courseware->SetServerTime(vantor::WallClockMs());

  static uint32_t seen_sequence = 0;
  static std::string seen_role;
  vantor::ClassBusinessCallbacks table{};
  table.onEnterClassRsp = [](int32_t, const char*, int32_t) {
    seen_sequence = vantor::CoursewareManager::GetInstance()->GetSequence();
    seen_role = vantor::GetServiceCore()->classRole();
  };
  ASSERT_EQ(0, vantor::setClassBusinessCallbacks(&table));
  auto ok = EnterAnswer(0);
  *ok.mutable_userinfoext() = UserInfoExt();
  ok.mutable_userinfoext()->set_role("student");
  *ok.mutable_classinfo() = Class();
  ok.mutable_classinfo()->set_coursewaresequence(57);
  EXPECT_EQ(0, Feed(9, Wrapped(1, ok), 200));
  EXPECT_EQ(57u, seen_sequence);
  EXPECT_EQ("student", seen_role);
  courseware->SetSequence(0);
}

TEST_F(ClassAnswers, GoldenEnterAnswer) {
  businesspb::EnterClassResp m = EnterAnswer(0);
  auto* ext = m.mutable_userinfoext();
  ext->mutable_userinfo()->set_userid(7);
  ext->mutable_userinfo()->set_schoolid("s");
  ext->mutable_userinfo()->set_nickname("n");
  ext->mutable_userinfo()->set_userfolderid(70);
  ext->set_role("student");
  auto* p = ext->mutable_permission();
  for (auto* f : {p->mutable_class_(), p->mutable_media(), p->mutable_im(), p->mutable_wb(), p->mutable_courseware(),
                  p->mutable_interactive()}) {
    *f = "\x01";
  }
  auto* info = m.mutable_classinfo();
  info->set_classid(9);
  info->set_category(1);
  info->set_schoolid("s");
  info->set_status(2);
  info->set_tavlaroomid(3);
  info->set_mediaroomid(4);
  info->set_planbegintime(5);
  info->set_planendtime(6);
  info->set_classfolderid(8);
  info->set_coursewaresequence(57);
  auto* timer = m.add_timer();
  timer->set_uuid("t");
  timer->mutable_useridext()->set_userid(7);
  timer->mutable_useridext()->set_classid(9);
  timer->mutable_useridext()->set_schoolid("s");
  timer->set_style(1);
  timer->set_delay(0);
  timer->set_duration(60);
  m.set_enterreason(2);
  m.set_errcode(0);
  m.set_classsequncenumber(3);
  m.mutable_microphoneinfo()->set_status(1);
  auto* h5 = m.add_h5courseware();
  h5->set_h5id("h");
  h5->set_h5hosturl("u");
  h5->set_name("n");
  h5->set_h5pagecount(2);
  h5->set_h5version("v");
  h5->add_h5sites("a");
  EXPECT_EQ(
      "{\n\t\"classSequnceNumber\":\t3,\n\t\"status\":\t0,\n\t\"currentTime\":\t1700000000000,\n"
      "\t\"enterreason\":\t2,\n\t\"errCode\":\t0,\n"
      "\t\"userInfoExt\":\t{\n\t\t\"userInfo\":\t{\n\t\t\t\"userId\":\t7,\n\t\t\t\"schoolId\":\t\"s\",\n"
      "\t\t\t\"nickName\":\t\"n\",\n\t\t\t\"userFolderId\":\t70\n\t\t},\n\t\t\"role\":\t\"student\",\n"
      "\t\t\"permission\":\t{\n\t\t\t\"class\":\t1,\n\t\t\t\"media\":\t1,\n\t\t\t\"im\":\t1,\n\t\t\t\"wb\":\t1,\n"
      "\t\t\t\"courseware\":\t1,\n\t\t\t\"interactive\":\t1\n\t\t}\n\t},\n"
      "\t\"classInfo\":\t{\n\t\t\"classId\":\t9,\n\t\t\"category\":\t1,\n\t\t\"schoolId\":\t\"s\",\n"
      "\t\t\"status\":\t2,\n\t\t\"groupInfo\":\t[],\n\t\t\"tavlaRoomId\":\t3,\n\t\t\"mediaRoomId\":\t4,\n"
      "\t\t\"planBeginTime\":\t5,\n\t\t\"planEndTime\":\t6,\n\t\t\"classFolderId\":\t8,\n"
      "\t\t\"coursewareSequence\":\t57\n\t},\n"
      "\t\"info\":\t[],\n\t\"question\":\t[],\n"
      "\t\"timer\":\t[{\n\t\t\t\"uuid\":\t\"t\",\n\t\t\t\"userIdExt\":\t{\n\t\t\t\t\"userId\":\t7,\n"
      "\t\t\t\t\"classId\":\t9,\n\t\t\t\t\"schoolId\":\t\"s\"\n\t\t\t},\n\t\t\t\"style\":\t1,\n"
      "\t\t\t\"delay\":\t0,\n\t\t\t\"duration\":\t60\n\t\t}],\n"
      "\t\"transformedCoursewares\":\t[],\n\t\"microphoneMembers\":\t[],\n"
      "\t\"microphoneInfo\":\t{\n\t\t\"status\":\t1,\n\t\t\"microphoneMember\":\t[],\n\t\t\"handsupMember\":\t[]\n\t},\n"
      "\t\"h5Courseware\":\t[{\n\t\t\t\"h5Id\":\t\"h\",\n\t\t\t\"h5HostUrl\":\t\"u\",\n\t\t\t\"name\":\t\"n\",\n"
      "\t\t\t\"h5PageCount\":\t2,\n\t\t\t\"h5Version\":\t\"v\",\n\t\t\t\"h5Sites\":\t[\"a\"]\n\t\t}]\n}",
      EnterJson(m));
  vantor::CoursewareManager::GetInstance()->SetSequence(0);
}

TEST_F(ClassAnswers, PrepareAndBeginAnswers) {
  vantor::GetServiceCore()->setClassRole("teacher");
  businesspb::PrepareClassResp prepare;
  prepare.set_status(1);
  prepare.set_currenttime(5);
  EXPECT_EQ(0, Feed(3, Wrapped(3, prepare), 200));
  auto call = Recorder::Get().WaitFor("onPrepareClassRsp", 0ms);
  ASSERT_TRUE(call && call->json);
  EXPECT_EQ("{\n\t\"status\":\t1,\n\t\"currentTime\":\t5,\n\t\"h5Courseware\":\t[]\n}", *call->json);
  EXPECT_EQ("", Role());

  Recorder::Get().Clear();
  EXPECT_EQ(171567, Feed(3, WrappedRaw(3, ""), 500));
  call = Recorder::Get().WaitFor("onPrepareClassRsp", 0ms);
  ASSERT_TRUE(call.has_value());
  EXPECT_FALSE(call->json.has_value());
  EXPECT_EQ(500, call->code);

  Recorder::Get().Clear();
  businesspb::BeginClassResp begin;
  *begin.mutable_useridext() = *vantor::MakeUserIdExtClass(7, 9, "", "s");
  EXPECT_EQ(0, Feed(4, Wrapped(101, begin), 200));
  call = Recorder::Get().WaitFor("onBeginClassRsp", 0ms);
  ASSERT_TRUE(call && call->json);
  EXPECT_NE(std::string::npos, call->json->find("\"classInfo\":\t{\n\t\t\"classId\":\t0"));
  Recorder::Get().Clear();
  EXPECT_EQ(171132, Feed(4, WrappedRaw(101, "\x02\x08"), 200));
  EXPECT_EQ(171132, Recorder::Get().Calls().at(0).code);
}

// --- over the connection ---

TEST_F(ClassLifecycle, EnterAnswerReachesTheSlotWithTheClientNumber) {
  ASSERT_TRUE(core_.loggedIn());
  qorpeer::AnswerRule rule;
  rule.payload = Wrapped(1, EnterAnswer(0));
  core_.server().QueueRule(24, rule);
  int32_t n = 0;
  ASSERT_EQ(0, vantor::enterClassEntry(&n, kClass, "s", "c", "u", "", 0, ""));
  const auto call = Recorder::Get().WaitFor("onEnterClassRsp");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(n, call->clientno);
  EXPECT_EQ(200, call->code);
  ASSERT_TRUE(call->json.has_value());
  EXPECT_NE(std::string::npos, call->json->find("\"status\":\t0"));
}

// A core that records its telemetry events.
class TelemetryCore : public vantor::ServiceCore {
 public:
  void SendPulvarEvent(const std::string&, const std::string&, int code, int, const std::string& json) override {
    std::lock_guard<std::mutex> guard(lock);
    events.emplace_back(code, json);
  }
  std::vector<std::pair<int, std::string>> Events() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }
  std::mutex lock;
  std::vector<std::pair<int, std::string>> events;
};

TEST(ClassTimeOut, ReportNamesTheClassManagersIdentity) {
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  server.SetRule(24, silence);
  vantor::SetBusinessUserId(3000000001);
  int32_t n = 0;
  // No flat core: the request is refused, but the class is selected.
  EXPECT_EQ(vantor::ERR_BIZ_NO_CORE, vantor::enterClassEntry(&n, kClass, "s", "c", "u", "", 0, ""));
  auto core = std::make_unique<TelemetryCore>();
  core->parlix_core_setAckTimeout(0, 1);
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return core->tcpClient().IsConnected(); }, kWait));
  int32_t serial = 0;
  const std::string body = Framed(businesspb::EnterClassReq());
  ASSERT_EQ(0, core->serviceManager()->PacketSerializeMsgDataToReq(&serial, 24, 1, body.data(),
                                                                   static_cast<int>(body.size()), "1234", true, -1,
                                                                   false));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        for (const auto& e : core->Events()) {
          if (e.first == 6060301) return true;
        }
        return false;
      },
      kWait));
  for (const auto& e : core->Events()) {
    if (e.first != 6060301) continue;
    EXPECT_EQ(R"({"userId":3000000001, "classId":1234, "protoType":24, "msgType":1, "reason":"time out"})", e.second);
  }
  core->parlix_core_uninit();
  core.reset();
  ResetClass();
}

}  // namespace
