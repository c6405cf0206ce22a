// Class-business requests through the SDK's exports: what the signalling
// test server receives, and on which slot of the application's structures
// each answer arrives.
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "../business/business_fixture.h"
#include "base/MsgData.pb.h"
#include "business/ClassExtraRequests.h"
#include "class/class.pb.h"
#include "class/classextra.pb.h"
#include "exports_fixture.h"

namespace {

using qortest::biz::RecordNtf;
using qortest::biz::RecordRsp;
using qortest::biz::Recorder;
using qortest::exports::ExportsTest;
using qortest::exports::kWait;

constexpr uint64_t kClassId = 5001;
// Passed as the code when a test cares just about the slot and the serial. ExpectAnswer then skips
// the comparison.
constexpr int kAnyCode = -1;

// The application's structures: every slot records its call; slots 51 and
// 52 record under "51:<name>" and "52:<name>".
void RegisterRecordingStructures() {
// The slot's name is turned into text inside a lambda without captures, which is what lets the
// lambda convert to the plain function pointer the structures hold. A capture would break that.
#define RSP(name) [](int n, const char* j, int c) { RecordRsp(#name, n, j, c); }
#define NTF(name) [](const char* j, int c) { RecordNtf(#name, j, c); }
  // The braces zero the structure, so a slot not assigned below is null rather than garbage.
  ClassCallBackInterface cls{};
  cls.onPrepareClassRsp = RSP(onPrepareClassRsp);
  cls.onEnterClassRsp = RSP(onEnterClassRsp);
  // This slot has a fourth argument, so the RSP macro doesn't fit; the extra value is recorded
  // beside the code.
  cls.onLeaveClassRsp = [](int n, const char* j, int c, unsigned int r) {
    RecordRsp("onLeaveClassRsp", n, j, c, static_cast<int32_t>(r));
  };
  cls.onBeginClassRsp = RSP(onBeginClassRsp);
  cls.onEndClassRsp = RSP(onEndClassRsp);
  cls.onSendMsgRsp = RSP(onSendMsgRsp);
  cls.onQuerySubClassMemberRsp = RSP(onQuerySubClassMemberRsp);
  cls.onBusinessHeartbeatRsp = RSP(onBusinessHeartbeatRsp);
  cls.onInteractiveRsp = RSP(onInteractiveRsp);
  cls.onQueryInteractiveRsp = RSP(onQueryInteractiveRsp);
  cls.onGroupInitInfoRsp = RSP(onGroupInitInfoRsp);
  cls.onGroupListInfoRsp = RSP(onGroupListInfoRsp);
  cls.onGetPokeRsp = RSP(onGetPokeRsp);
  cls.onGetVideoInfoRsp = RSP(onGetVideoInfoRsp);
  cls.onSendRedEnvelopeResp = RSP(onSendRedEnvelopeResp);
  cls.onGrabRedEnvelopeResp = RSP(onGrabRedEnvelopeResp);
  cls.onRedEnvelopeInfoResp = RSP(onRedEnvelopeInfoResp);
  cls.onUserDataNotification = NTF(onUserDataNotification);
  cls.onGrabRedEnvelopeNotify = NTF(onGrabRedEnvelopeNotify);
  // One slot serves many events and learns the name at run time. The name becomes part of the
  // record's key, so a test can wait for "51:onSetConfigRsp" and not take another event on the
  // same slot for it.
  cls.onNamedEventRsp = [](int n, const char* name, const char* j, int c) {
    RecordRsp(("51:" + std::string(name)).c_str(), n, j, c);
  };
  cls.onNamedEventNtf = [](const char* name, const char* j, int c) {
    RecordNtf(("52:" + std::string(name)).c_str(), j, c);
  };
  SetClassCallBackFunction(&cls);
  CoursewareCallBackInterface cw{};
  cw.onBeginCoursewareRsp = RSP(onBeginCoursewareRsp);
  cw.onEndCoursewareRsp = RSP(onEndCoursewareRsp);
  SetCoursewareCallbackFunction(&cw);
  QuestionCallBackInterface q{};
  q.onBeginQuestionRsp = RSP(onBeginQuestionRsp);
  q.onCollectQuestionRsp = RSP(onCollectQuestionRsp);
  q.onAnswerPointRsp = RSP(onAnswerPointRsp);
  SetQuestionCallBackFunction(&q);
  TimerCallBackInterface t{};
  t.onBeginTimerRsp = RSP(onBeginTimerRsp);
  t.onEndTimerRsp = RSP(onEndTimerRsp);
  SetTimerCallbackFunction(&t);
  CommonCallBackInterface common{};
  common.onCommonRsp = RSP(onCommonRsp);
  SetCommonCallBackFunction(&common);
#undef RSP
#undef NTF
}

class ClassExportsTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // Records of an earlier test are dropped before the slots are registered, and the slots are
    // registered before the login, so nothing that arrives during this test is lost or mixed with
    // old calls.
    Recorder::Get().Clear();
    RegisterRecordingStructures();
    InitializeForLogin("3000000000");
    LoginInfo info{};
    info.authType = 1;
    info.userName = "alice";
    info.realName = "Alice";
    info.appId = "app-1";
    info.token = "tok";
    info.timestamp = "";
    // The login has to be complete before a test body runs, as the tests send business requests
    // straight away.
    ASSERT_EQ(0, Login(&info, "1.0"));
    ASSERT_TRUE(WaitLoggedIn());
    // Every business request is answered with 200 and its own bytes: each
    // manager reads them as its answer (or fails to) and reports on the
    // request's slot either way.
    for (uint32_t type : {24u, 26u, 28u, 54u}) server_.SetRule(type, qorpeer::AnswerRule{});
  }

  // The business frame sent under `serial`, with its wrapper.
  bool SentUnder(int serial, MsgLiteInner* frame, comm::MsgDataInner* wrapper) {
    // False means either that no frame arrived under the serial or that its data did not decode as
    // the wrapper. The frame is filled in the second case, so a test can still look at it.
    if (!ServerGot(static_cast<uint32_t>(serial), frame)) return false;
    const std::string& p = frame->protodata();
    return vantor::TProtobufCoder::DecodeMessage(wrapper, p.data(), static_cast<int>(p.size())) == 0;
  }

  // Waits for `slot` and checks the serial it carries.
  void ExpectAnswer(const std::string& slot, int serial, int code = kAnyCode) {
    // The wait is bounded by kWait. A missing call ends this helper, not the calling test, which
    // goes on with its next statement.
    const auto call = Recorder::Get().WaitFor(slot, kWait);
    ASSERT_TRUE(call.has_value()) << slot;
    EXPECT_EQ(serial, call->clientno) << slot;
    if (code != kAnyCode) EXPECT_EQ(code, call->code) << slot;
  }
};

TEST_F(ClassExportsTest, EnterClassChecksItsArgumentsAndCarriesTheClassStamp) {
  // The two refused calls below must not change this count, which shows that the arguments are
  // checked before anything is sent.
  const size_t before = server_.received_count();
  // Without a place for the serial the request is refused, and the log line gives -1 as its
  // serial.
  EXPECT_EQ(171565, EnterClassReq(nullptr, kClassId, "school", "code", "alice", "x"));
  EXPECT_TRUE(sdkLog_.Contains("EnterClassReq, nRet:171565, serialNum:-1, classId:5001, schoolId:school"));
  int serial = 0;
  // A missing school id is refused with the same code, but a serial has already been stored by
  // then. A caller may therefore hold a serial for which no answer will come.
  EXPECT_EQ(171565, EnterClassReq(&serial, kClassId, nullptr, "code", "alice", "x"));
  EXPECT_GT(serial, 0);
  EXPECT_EQ(before, server_.received_count());

  // The stamp is set apart from the request: the wrapper below carries 7001 and 7002, while the
  // request itself names class 5001. It must be set before the request is made.
  EXPECT_EQ(0, SetMsgDataClassId(7001, 7002));
  EXPECT_EQ(0, SetMsgDataProductCode(33));
  serial = 0;
  ASSERT_EQ(0, EnterClassReq(&serial, kClassId, "school", "code", "alice", "extra"));
  MsgLiteInner frame;
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(SentUnder(serial, &frame, &wrapper));
  EXPECT_EQ(24u, frame.prototype());
  EXPECT_EQ(1u, wrapper.msgtype());
  EXPECT_EQ(7001, wrapper.userclassid());
  EXPECT_EQ(7002, wrapper.mainclassid());
  EXPECT_EQ(33, wrapper.productcode());
  ExpectAnswer("onEnterClassRsp", serial);
}

TEST_F(ClassExportsTest, EachFamilyAnswersOnItsOwnSlot) {
  // The lambdas below capture these arrays by reference, so they are declared outside the table
  // and live until the last row has run.
  const char* roles[] = {"student"};
  const int64_t targets[] = {42};
  char uuid[64] = {};
  const char* urls[] = {"http://127.0.0.1/a.pdf"};
  // A row pairs a request with the slot its answer must reach. The call gets just the serial
  // pointer, which lets one loop drive exports with very different arguments.
  struct Row {
    const char* slot;
    std::function<int(int*)> call;
  };
  const Row rows[] = {
      {"onLeaveClassRsp", [](int* n) { return LeaveClassReq(n, kClassId, "s", "c"); }},
      {"onBeginClassRsp", [](int* n) { return BeginClassReq(n, kClassId, "s", "c"); }},
      {"onSendMsgRsp", [](int* n) { return SendMsgReq(n, kClassId, "s", "c", "[\"7\"]", "hi", 1); }},
      {"onQuerySubClassMemberRsp", [&](int* n) { return QuerySubClassMemberReq(n, kClassId, "s", "c", roles, 1); }},
      {"onBusinessHeartbeatRsp", [](int* n) { return SendBusinessHeartbeat(n, kClassId); }},
      {"onInteractiveRsp",
       [&](int* n) { return InteractiveReq(n, kClassId, "s", "c", targets, 1, 3, 0, 0, 9, "cn", "un", "rn", 0); }},
      {"51:onSyncCoursewareRsp", [](int* n) { return SyncCoursewareInfoReq(n, kClassId, "s", "c"); }},
      {"51:onSetConfigRsp", [](int* n) { return SetConfigReq(n, kClassId, "s", "c", "{}"); }},
      {"51:onChangePlatformRsp", [](int* n) { return SendChangePlatformReq(n, kClassId, 2); }},
      {"51:onSyncInteractiveInfoRsp", [](int* n) { return SyncInteractiveInfoReq(n, kClassId, "s", "c"); }},
      {"51:onClassPointRsp", [](int* n) { return ClassPointReq(n, kClassId, "s", "c", "p"); }},
      {"onBeginQuestionRsp",
       [&](int* n) { return BeginLocalQuestionReq(n, 1, kClassId, "c", "s", 1, "q?", "A", 0, uuid); }},
      {"onCollectQuestionRsp", [](int* n) { return CollectQuestionReq(n, "6f1c2b8e-0d1a-4c6f-9a7e-2b3c4d5e6f70"); }},
      {"onBeginTimerRsp", [&](int* n) { return BeginTimerReq(n, kClassId, "s", "c", 1, 0, 60, uuid); }},
      {"onBeginCoursewareRsp",
       [&](int* n) { return BeginCourseware(n, 1, 1, "doc", urls, 1, kClassId, "c", "s", "/p", 1, 0, uuid); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    // Without this, a record left by the row before could satisfy the wait.
    Recorder::Get().Clear();
    int serial = 0;
    ASSERT_EQ(0, row.call(&serial));
    // The serial went in as 0, so a positive value shows that the SDK assigned one; the frame and
    // the answer are then looked up by it.
    ASSERT_GT(serial, 0);
    MsgLiteInner frame;
    comm::MsgDataInner wrapper;
    // A failure here does not end the row, so the log also tells whether the answer came.
    EXPECT_TRUE(SentUnder(serial, &frame, &wrapper));
    ExpectAnswer(row.slot, serial);
  }
}

TEST_F(ClassExportsTest, AnswerPointTakesTheCardsJsonAndAnswersOnQuestionSlotFive) {
  int serial = 0;
  const std::string json =
      R"({"userIdExt":{"classId":"5001","schoolId":"s","classCode":"c"},"uuid":"u-123","rightCount":3,)"
      R"("subjectType":"answercard","pointUserData":"crash"})";
  ASSERT_EQ(0, AnswerPointReq(&serial, json.c_str()));
  MsgLiteInner frame;
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(SentUnder(serial, &frame, &wrapper));
  // The uuid is searched for in the encoded bytes, which works because protobuf stores string
  // fields as plain bytes.
  EXPECT_NE(std::string::npos, wrapper.data().find("u-123"));
  ExpectAnswer("onAnswerPointRsp", serial);
  // Text that is not JSON and a null serial pointer are refused with the same code as a missing
  // argument.
  EXPECT_EQ(171565, AnswerPointReq(&serial, "not json"));
  EXPECT_EQ(171565, AnswerPointReq(nullptr, json.c_str()));
}

// A request the JSON reader would throw on, nested 1,000 levels deep with a
// value innermost, or one whose members the export reads are of another
// kind, is refused as a request that is no JSON object: nothing is thrown
// through the export. 999 levels are read and sent.
TEST_F(ClassExportsTest, AnswerPointRefusesWhatTheReaderWouldThrowOn) {
  // The count includes the outer object, so containers - 1 arrays are added: nested(3) ends in
  // "deep":[[1]]}. The members the export needs are all valid, which leaves the depth as the one
  // reason for a refusal.
  auto nested = [](int containers) {
    // The request object is the first container.
    return R"({"userIdExt":{"classId":"5001","schoolId":"s","classCode":"c"},"uuid":"u-deep",)"
           R"("subjectType":"answercard","deep":)" +
           std::string(containers - 1, '[') + "1" + std::string(containers - 1, ']') + "}";
  };
  // The first two rows are the two sides of the depth limit. The third is far beyond it, where a
  // reader that recursed without a limit could run out of stack.
  const struct {
    const char* name;
    std::string json;
    int result;
  } rows[] = {
      {"999 levels", nested(999), 0},
      {"1,000 levels", nested(1000), 171565},
      {"100,000 levels", nested(100000), 171565},
      {"a uuid that is an array", R"({"uuid":["u"]})", 171565},
      {"a school id that is an object", R"({"userIdExt":{"schoolId":{}},"uuid":"u"})", 171565},
      {"a subject type that is an array", R"({"uuid":"u","subjectType":[]})", 171565},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Recorder::Get().Clear();
    int serial = 0;
    // -1 is none of the expected results, so a call that throws fails the comparison below as
    // well.
    int result = -1;
    EXPECT_NO_THROW(result = AnswerPointReq(&serial, row.json.c_str()));
    EXPECT_EQ(row.result, result);
    // Just the accepted row has a frame and an answer to look for; a refused one ends with its
    // return value.
    if (row.result == 0) {
      MsgLiteInner frame;
      comm::MsgDataInner wrapper;
      ASSERT_TRUE(SentUnder(serial, &frame, &wrapper));
      EXPECT_NE(std::string::npos, wrapper.data().find("u-deep"));
      ExpectAnswer("onAnswerPointRsp", serial);
    }
  }
}

TEST_F(ClassExportsTest, HandsUpListsGoOutUnderTheCallersSerial) {
  // A serial that is not 0 on entry is kept and used for the request. The second call below passes
  // 0 and gets a new one.
  int serial = 77;
  ASSERT_EQ(0, GetHandupMemberRankReq(&serial, kClassId, 1, 10));
  EXPECT_EQ(77, serial);
  MsgLiteInner frame;
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(SentUnder(77, &frame, &wrapper));
  ExpectAnswer("51:onGetHandupMemberRsp", 77);

  // The record of the first request is cleared before the second, though the two answer under
  // different names on slot 51.
  Recorder::Get().Clear();
  serial = 0;
  ASSERT_EQ(0, GetHandupMemberRandomOneReq(&serial, kClassId));
  EXPECT_GT(serial, 0);
  ExpectAnswer("51:onGethandupmemberOneRsp", serial);
}

TEST_F(ClassExportsTest, UuidsAreMadeByTheSdkAndSent) {
  // Groups of 8, 4, 4, 4 and 12 hex digits in either case; with the four hyphens that makes 36
  // characters.
  const std::regex uuidForm("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
  struct Row {
    const char* name;
    std::function<int(int*, char*)> call;
  };
  const Row rows[] = {
      {"timer", [](int* n, char* u) { return BeginTimerReq(n, kClassId, "s", "c", 1, 0, 60, u); }},
      {"question", [](int* n, char* u) { return BeginLocalQuestionReq(n, 1, kClassId, "c", "s", 1, "q", "A", 0, u); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char uuid[64];
    // The buffer is filled with a letter that is no hex digit and holds no terminator. A uuid that
    // was not written, or not closed with a zero, cannot pass the checks below.
    std::memset(uuid, 'z', sizeof uuid);
    int serial = 0;
    ASSERT_EQ(0, row.call(&serial, uuid));
    // strnlen stops at the buffer's end and would return 64 if no terminator had been written,
    // where strlen would read on.
    ASSERT_EQ(36u, strnlen(uuid, sizeof uuid));
    EXPECT_TRUE(std::regex_match(std::string(uuid), uuidForm)) << uuid;
    MsgLiteInner frame;
    comm::MsgDataInner wrapper;
    ASSERT_TRUE(SentUnder(serial, &frame, &wrapper));
    // The caller's uuid and the one in the request have to be the same, since it is the caller's
    // only handle on the timer or question it began.
    EXPECT_NE(std::string::npos, wrapper.data().find(uuid));
    // The buffer is required: a null one is refused even with a valid serial pointer.
    EXPECT_EQ(171565, row.call(&serial, nullptr));
  }
}

TEST_F(ClassExportsTest, SearchMemberWithoutAClassAnswerLeavesTheBufferAlone) {
  char buffer[512];
  // A known pattern makes a write to any of the 512 bytes visible, even a single terminator at the
  // start.
  std::memset(buffer, 0x5A, sizeof buffer);
  // Success is returned although nothing was found, so a caller cannot tell from the result alone
  // whether the buffer was filled. It has to prepare the buffer itself.
  EXPECT_EQ(0, SearchMember(42, buffer));
  for (char c : buffer) ASSERT_EQ(0x5A, c);
  EXPECT_EQ(171565, SearchMember(42, nullptr));
}

TEST_F(ClassExportsTest, AnUnansweredRequestTimesOutOnItsSlot) {
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  // This replaces the answering rule that SetUp gave type 24, and both it and the timeout must be
  // in place before the request leaves.
  server_.SetRule(24, silence);
  core()->parlix_core_setAckTimeout(0, 1);
  int serial = 0;
  ASSERT_EQ(0, BeginClassReq(&serial, kClassId, "s", "c"));
  // The timeout comes through the same slot as a real answer, with the request's serial and code
  // 171137, so an application needs no second path for it.
  ExpectAnswer("onBeginClassRsp", serial, 171137);
}

// The class-area requests without a manager of their own: each goes out on
// the class protoType under its msgType with its fields, and its answer's
// JSON reaches its slot with the request's serial.
TEST_F(ClassExportsTest, RequestsWithoutAManagerAnswerOnTheirSlots) {
  // A row holds the slot, the message type expected in the wrapper, the call, and an optional look
  // at the request's fields.
  struct Row {
    const char* slot;
    int32_t msgType;
    std::function<int(int*)> call;
    std::function<void(const comm::MsgDataInner&)> check;
  };
  const auto has = [](const std::string& piece) {
    // The text is captured by value because the lambda outlives the argument it was made from.
    return [piece](const comm::MsgDataInner& w) { EXPECT_NE(std::string::npos, w.data().find(piece)); };
  };
  const char* texts[9] = {"t1", "Pfm", "t3", "cv-9", "kv-8", "0A:1B:2C:3D:4E:5F", "t7", "t8", "t9"};
  const Row rows[] = {
      {"onGroupInitInfoRsp", vantor::kClassExtraGetGroupInitInfoRsq,
       [](int* n) { return GetGroupInitInfoRsq(n, kClassId, "grp-a", nullptr, 3); },
       [](const comm::MsgDataInner& w) {
         businesspb::ClassGetGroupInitInfoRsq m;
         // The first byte is the length in front of the message. Skipping just one byte works
         // because this message is far below 128 bytes; a longer one would have a length of two
         // bytes or more.
         ASSERT_TRUE(m.ParseFromString(w.data().substr(1)));
         EXPECT_EQ(kClassId, m.classid());
         EXPECT_EQ("grp-a", m.text1());
         // The null text passed in the call reads back as an empty string.
         EXPECT_EQ("", m.text2());
         EXPECT_EQ(3u, m.value1());
       }},
      {"onGroupListInfoRsp", vantor::kClassExtraGroupListInfoReq,
       [](int* n) { return GroupListInfoReq(n, kClassId, "list", 4, "x"); }, has("list")},
      {"onGetPokeRsp", vantor::kClassExtraGetPokeReq, [](int* n) { return GetPokeReq(n, 1, "poke", 2, "y"); },
       has("poke")},
      {"onGetVideoInfoRsp", vantor::kClassExtraGetVideoInfoReq, [](int* n) { return GetVideoInfoReq(n, kClassId); },
       nullptr},
      {"onSendRedEnvelopeResp", vantor::kClassExtraSendRedEnvelopeReq,
       [](int* n) { return SendRedEnvelopeReq(n, 1, "teacher", 10, 500, 77, 1, 2); }, has("teacher")},
      {"onGrabRedEnvelopeResp", vantor::kClassExtraGrabRedEnvelopeReq,
       [](int* n) { return GrabRedEnvelopeReq(n, 77, 1, "Ann", 5); }, has("Ann")},
      {"onRedEnvelopeInfoResp", vantor::kClassExtraRedEnvelopeInfoReq,
       [](int* n) { return RedEnvelopeInfoReq(n, 1, "student", 77); }, has("student")},
      {"51:onGetScoreRankResp", vantor::kClassExtraGetScoreRankReq, [](int* n) { return GetScoreRankReq(n, 9, 2); },
       nullptr},
      {"51:onEOLAwardOpenResp", vantor::kClassExtraEOLAwardOpenReq, [](int* n) { return EOLAwardOpenReq(n); },
       nullptr},
      {"51:onGetEOLAwardResp", vantor::kClassExtraGetEOLAwardReq,
       [](int* n) { return GetEOLAwardReq(n, 1, 2, "award"); }, has("award")},
      {"51:onLivePlatformAuthResp", vantor::kClassExtraLivePlatformAuthReq,
       [&](int* n) {
         return LivePlatformAuthReq(n, 1, 2, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6],
                                    texts[7], texts[8]);
       },
       has("0A:1B:2C:3D:4E:5F")},
      {"51:onH5PointRsp", vantor::kClassExtraSendPointReq,
       [](int* n) { return SendPointReq(n, 1, kClassId, "s", "c", "{\"p\":1}", "enter", 3); }, has("{\"p\":1}")},
      {"51:onSignInResp", vantor::kClassExtraSignInReq, [](int* n) { return SignInReq(n, 1, 2, 3, 4); }, nullptr},
      {"onInteractiveRsp", vantor::kClassExtraInteractiveReqV2,
       [](int* n) { return InteractiveReqV2(n, "{\"category\":3}", 0); }, has("{\"category\":3}")},
      {"onQueryInteractiveRsp", vantor::kClassExtraQueryInteractiveReq,
       [](int* n) { return QueryInteractiveReq(n, "q", 1, 2, true, false, true, 3); }, nullptr},
  };
  // The number goes into the answer's JSON, so an answer meant for another row is told apart by
  // its content.
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    Recorder::Get().Clear();
    const std::string json = "{\"row\":" + std::to_string(++index) + "}";
    businesspb::ClassGetGroupInitInfoRsqAnswer answer;  // every answer is one JSON text
    answer.set_json(json);
    qorpeer::AnswerRule rule;
    rule.payload = qortest::biz::Wrapped(row.msgType, answer);
    // The rule is queued before the request is sent, since the server answers as soon as the
    // request arrives.
    server_.QueueRule(24, rule);
    int serial = 0;
    ASSERT_EQ(0, row.call(&serial));
    MsgLiteInner frame;
    comm::MsgDataInner wrapper;
    ASSERT_TRUE(SentUnder(serial, &frame, &wrapper));
    EXPECT_EQ(24u, frame.prototype());
    EXPECT_EQ(static_cast<uint32_t>(row.msgType), wrapper.msgtype());
    // A row with nullptr has an empty function, and calling that would throw.
    if (row.check) row.check(wrapper);
    const auto call = Recorder::Get().WaitFor(row.slot, kWait);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(serial, call->clientno);
    EXPECT_EQ(200, call->code);
    // A record without JSON compares as an empty string and fails, instead of reading an empty
    // optional.
    EXPECT_EQ(json, call->json.value_or(""));
  }
  // This export too refuses a null serial pointer and logs -1 for it.
  EXPECT_EQ(171565, GetVideoInfoReq(nullptr, kClassId));
  EXPECT_TRUE(sdkLog_.Contains("GetVideoInfoReq, nRet:171565, serialNum:-1"));
}

TEST_F(ClassExportsTest, NotificationsWithoutARequestReachTheirSlots) {
  struct Row {
    const char* slot;
    int32_t msgType;
  };
  const Row rows[] = {
      {"onUserDataNotification", vantor::kClassExtraUserDataNotification},
      {"onGrabRedEnvelopeNotify", vantor::kClassExtraGrabRedEnvelopeNotify},
      {"52:onGroupListNtf", vantor::kClassExtraGroupListNtf},
      {"52:onEOLAwardAndCallDramaNtf", vantor::kClassExtraEOLAwardAndCallDramaNtf},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    // One message type stands for the four notifications, since just its JSON text is read; the
    // message type in the wrapper picks the slot.
    businesspb::ClassUserDataNotification ntf;
    ntf.set_json(std::string("{\"n\":\"") + row.slot + "\"}");
    MsgLiteInner push;
    // A push goes out as type 25, not the 24 of the requests, and carries no client serial.
    // Nothing in the application asked for it, so the wrapper's type alone leads it to a slot.
    push.set_prototype(25);
    push.set_protoerrorcode(200);
    push.set_protodata(qortest::biz::Wrapped(row.msgType, ntf));
    ASSERT_EQ(1, server_.Push(push));
    // The recorder needs no clearing between rows because each row waits on a slot of its own.
    const auto call = Recorder::Get().WaitFor(row.slot, kWait);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(ntf.json(), call->json.value_or(""));
  }
}

}  // namespace
