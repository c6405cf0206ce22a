// The class-business forwarders: every entry the managers call lands in its
// slot of the application's class, courseware, question, timer or common
// structure (or class slot 51/52 under its event name) with the arguments
// unchanged, after its entry line; the members' RTMP addresses reach the
// video adapter's callback on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "business/common/BusinessCallbacks.h"
#include "client/CallBackTables.h"
#include "client/ClassBusinessAdapters.h"
#include "qortest_sdk_log.h"
#include "qortest_callback_tables.h"

namespace {

using namespace quvsdk;

struct Call {
  std::string where;  // "class:5", "named-rsp:onSignInResp", "courseware:3", ...
  int serial = 0;
  const char* json = nullptr;
  int code = 0;
  std::string text;  // uuid, event name or the leave reason
};
std::vector<Call> g_calls;

struct AdapterCall {
  std::vector<std::string> list;
  int64_t userId = 0;
  int32_t code = 0;
};
std::vector<AdapterCall> g_adapter;

template <int I>
void ClassRsp(int s, const char* j, int c) { g_calls.push_back({"class:" + std::to_string(I), s, j, c, ""}); }
template <int I>
void ClassNtf(const char* j, int c) { g_calls.push_back({"class:" + std::to_string(I), 0, j, c, ""}); }
void Leave(int s, const char* j, int c, unsigned r) { g_calls.push_back({"class:4", s, j, c, std::to_string(r)}); }
void NamedRsp(int s, const char* e, const char* j, int c) { g_calls.push_back({"named-rsp", s, j, c, e}); }
void NamedNtf(const char* e, const char* j, int c) { g_calls.push_back({"named-ntf", 0, j, c, e}); }
template <int A, int I>
void AreaRsp(int s, const char* j, int c) {
  g_calls.push_back({std::to_string(A) + ":" + std::to_string(I), s, j, c, ""});
}
template <int A, int I>
void AreaNtf(const char* j, int c) { g_calls.push_back({std::to_string(A) + ":" + std::to_string(I), 0, j, c, ""}); }
void Submit(const char* u, const char* j, int c) { g_calls.push_back({"2:9", 0, j, c, u ? u : "(null)"}); }

// Area numbers of the test's names: 1 courseware, 2 question, 3 timer, 4 common.
ClassCallBackInterface ClassTable() {
  ClassCallBackInterface t{};
  t.onPrepareClassRsp = &ClassRsp<0>;
  t.onEnterClassRsp = &ClassRsp<1>;
  t.onLeaveClassRsp = &Leave;
  t.onBeginClassRsp = &ClassRsp<5>;
  t.onEndClassRsp = &ClassRsp<6>;
  t.onSendMsgRsp = &ClassRsp<7>;
  t.onQuerySubClassMemberRsp = &ClassRsp<8>;
  t.onBusinessHeartbeatRsp = &ClassRsp<9>;
  t.onEnterClassNtf = &ClassNtf<11>;
  t.onLeaveClassNtf = &ClassNtf<12>;
  t.onEnterSubClassNtf = &ClassNtf<13>;
  t.onLeaveSubClassNtf = &ClassNtf<14>;
  t.onBeginClassNtf = &ClassNtf<15>;
  t.onEndClassNtf = &ClassNtf<16>;
  t.onSendMsgNtf = &ClassNtf<17>;
  t.onChangeClassNtf = &ClassNtf<18>;
  t.onDeleteClassNtf = &ClassNtf<19>;
  t.onChangePlatformNtf = &ClassNtf<20>;
  t.onInteractiveRsp = &ClassRsp<22>;
  t.onInteractiveNtf = &ClassNtf<25>;
  t.onGrabRedEnvelopeResp = &ClassRsp<49>;
  t.onNamedEventRsp = &NamedRsp;
  t.onNamedEventNtf = &NamedNtf;
  return t;
}

class ClassForwardersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallClassBusinessAdapters();
    g_calls.clear();
    g_adapter.clear();
    const ClassCallBackInterface cls = ClassTable();
    SetClassCallBackFunction(&cls);
    CoursewareCallBackInterface cw{};
    cw.onBeginCoursewareRsp = &AreaRsp<1, 0>;
    cw.onEndCoursewareRsp = &AreaRsp<1, 1>;
    cw.onUpdateCoursewareRsp = &AreaRsp<1, 2>;
    cw.onAddCoursewareRsp = &AreaRsp<1, 3>;
    cw.onBeginCoursewareNtf = &AreaNtf<1, 4>;
    cw.onEndCoursewareNtf = &AreaNtf<1, 5>;
    cw.onUpdateCoursewareNtf = &AreaNtf<1, 6>;
    cw.onAddCoursewareNtf = &AreaNtf<1, 7>;
    cw.onAddCoursewareTransOneNtf = &AreaNtf<1, 8>;
    cw.onAddCoursewareTransFinishNtf = &AreaNtf<1, 9>;
    SetCoursewareCallbackFunction(&cw);
    QuestionCallBackInterface q{};
    q.onBeginQuestionRsp = &AreaRsp<2, 0>;
    q.onCollectQuestionRsp = &AreaRsp<2, 1>;
    q.onEndQuestionRsp = &AreaRsp<2, 2>;
    q.onSubmitAnswerRsp = &AreaRsp<2, 3>;
    q.onQuestionStatusRsp = &AreaRsp<2, 4>;
    q.onAnswerPointRsp = &AreaRsp<2, 5>;
    q.onBeginQuestionNtf = &AreaNtf<2, 6>;
    q.onCollectQuestionNtf = &AreaNtf<2, 7>;
    q.onEndQuestionNtf = &AreaNtf<2, 8>;
    q.onSubmitAnswerNtf = &Submit;
    SetQuestionCallBackFunction(&q);
    TimerCallBackInterface tm{};
    tm.onBeginTimerRsp = &AreaRsp<3, 0>;
    tm.onEndTimerRsp = &AreaRsp<3, 1>;
    tm.onBeginTimerNtf = &AreaNtf<3, 2>;
    tm.onEndTimerNtf = &AreaNtf<3, 3>;
    SetTimerCallbackFunction(&tm);
    CommonCallBackInterface common{};
    common.onCommonRsp = &AreaRsp<4, 0>;
    SetCommonCallBackFunction(&common);
    SetAdaptAgoraCallback([](std::vector<std::string> list, int64_t userId, int32_t code) {
      g_adapter.push_back({std::move(list), userId, code});
    });
  }
  void TearDown() override {
    SetAdaptAgoraCallback(nullptr);
    qortest::ClearCallbackTable(g_ClassCallBackInterface);
    qortest::ClearCallbackTable(g_CoursewareCallBackInterface);
    qortest::ClearCallbackTable(g_QuestionCallBackInterface);
    qortest::ClearCallbackTable(g_TimerCallBackInterface);
    qortest::ClearCallbackTable(g_CommonCallBackInterface);
  }

  static void Unregister() {
    qortest::ClearCallbackTable(g_ClassCallBackInterface);
    qortest::ClearCallbackTable(g_CoursewareCallBackInterface);
    qortest::ClearCallbackTable(g_QuestionCallBackInterface);
    qortest::ClearCallbackTable(g_TimerCallBackInterface);
    qortest::ClearCallbackTable(g_CommonCallBackInterface);
  }

  qortest::SdkLogCapture log_;
};

enum Kind { kRsp, kNtf };
struct Row {
  const char* name;
  Kind kind;
  vantor::BusinessRspSlot vantor::ClassBusinessCallbacks::*classRsp;
  vantor::BusinessNtfSlot vantor::ClassBusinessCallbacks::*classNtf;
  const char* where;  // "class:N", "named-rsp:EVENT", "named-ntf:EVENT" or "A:N"
  const char* line;   // entry line with serial 7, code 200 and the text {"k":1}; "" for none
};

// Courseware, question, timer and common entries are called through their
// own manager tables below; this table holds the class entries.
#define RSP(m) kRsp, &vantor::ClassBusinessCallbacks::m, nullptr
#define NTF(m) kNtf, nullptr, &vantor::ClassBusinessCallbacks::m
#define T(n) "  quvsdk::CClientQor::" n ", tcpMsgIdOut:7, errorCode: 200 jsonString: {\"k\":1}"
#define E(n) "  quvsdk::CClientQor::" n ", errorCode: 200 jsonString: {\"k\":1}"
const Row kClassRows[] = {
    {"onPrepareClassRsp", RSP(onPrepareClassRsp), "class:0", T("onPrepareClassRsp")},
    {"onTotalPointRsp", RSP(onTotalPointRsp), "named-rsp:onTotalPointRsp", ""},
    {"onSignInRsp", RSP(onSignInRsp), "named-rsp:onSignInResp", ""},
    {"onSyncCoursewareRsp", RSP(onSyncCoursewareRsp), "named-rsp:onSyncCoursewareRsp", T("onSyncCoursewareRsp")},
    {"onSyncInteractiveInfoRsp", RSP(onSyncInteractiveInfoRsp), "named-rsp:onSyncInteractiveInfoRsp",
     T("onSyncInteractiveInfoRsp")},
    {"onBeginClassRsp", RSP(onBeginClassRsp), "class:5", T("onBeginClassRsp")},
    {"onEndClassRsp", RSP(onEndClassRsp), "class:6", T("onEndClassRsp")},
    {"onSendMsgRsp", RSP(onSendMsgRsp), "class:7", T("onSendMsgRsp")},
    {"onQueryClassMemberRsp", RSP(onQueryClassMemberRsp), "named-rsp:onQueryClassMemberRsp",
     T("onQueryClassMemberRsp")},
    {"onQuerySubClassMemberRsp", RSP(onQuerySubClassMemberRsp), "class:8", T("onQuerySubClassMemberRsp")},
    {"onBusinessHeartbeatRsp", RSP(onBusinessHeartbeatRsp), "class:9", T("onBusinessHeartbeatRsp")},
    {"onChangePlatformRsp", RSP(onChangePlatformRsp), "named-rsp:onChangePlatformRsp", T("onChangePlatformRsp")},
    {"onEnterClassNtf", NTF(onEnterClassNtf), "class:11", E("onEnterClassNtf")},
    {"onSignInNtf", NTF(onSignInNtf), "named-ntf:onSignInNotify", E("onSignInNtf")},
    {"onSignInPointNtf", NTF(onSignInPointNtf), "named-ntf:onSignInPointNtf", E("onSignInPointNtf")},
    {"onSignInRspNtf", NTF(onSignInRspNtf), "named-ntf:onSignInRspNtf",
     "  quvsdk::CClientQor::onSignInRspNtf,  errorCode: 200 jsonString: {\"k\":1}"},
    {"onLeaveClassNtf", NTF(onLeaveClassNtf), "class:12", E("onLeaveClassNtf")},
    {"onEnterSubClassNtf", NTF(onEnterSubClassNtf), "class:13", E("onEnterSubClassNtf")},
    {"onLeaveSubClassNtf", NTF(onLeaveSubClassNtf), "class:14", E("onLeaveSubClassNtf")},
    {"onBeginClassNtf", NTF(onBeginClassNtf), "class:15", E("onBeginClassNtf")},
    {"onEndClassNtf", NTF(onEndClassNtf), "class:16", E("onEndClassNtf")},
    {"onSendMsgNtf", NTF(onSendMsgNtf), "class:17", E("onSendMsgNtf")},
    {"onChangeClassNtf", NTF(onChangeClassNtf), "class:18", E("onChangeClassNtf")},
    {"onDeleteClassNtf", NTF(onDeleteClassNtf), "class:19", E("onDeleteClassNtf")},
    {"onChangePlatformNtf", NTF(onChangePlatformNtf), "class:20", E("onChangePlatformNtf")},
    {"onSetClassConfigNtf", NTF(onSetClassConfigNtf), "named-ntf:onSetClassConfigNotify", E("onSetClassConfigNtf")},
    {"onSetConfigRsp", RSP(onSetConfigRsp), "named-rsp:onSetConfigRsp", T("onSetConfigRsp")},
    {"onGetHandupMemberRsp", RSP(onGetHandupMemberRsp), "named-rsp:onGetHandupMemberRsp", ""},
    {"onGethandupmemberOneRsp", RSP(onGethandupmemberOneRsp), "named-rsp:onGethandupmemberOneRsp", ""},
    {"onInteractiveRsp", RSP(onInteractiveRsp), "class:22", T("onInteractiveRsp")},
    {"onChangeMediaTypeRsp", RSP(onChangeMediaTypeRsp), "named-rsp:onChangeMediaTypeRsp", T("onChangeMediaTypeRsp")},
    {"onInteractiveNtf", NTF(onInteractiveNtf), "class:25", E("onInteractiveNtf")},
    {"onContinueWinCntNtf", NTF(onContinueWinCntNtf), "named-ntf:onContinueWinCntNtf", E("onContinueWinCntNtf")},
    {"onChangeMediaTypeNtf", NTF(onChangeMediaTypeNtf), "named-ntf:onChangeMediaTypeNtf", E("onChangeMediaTypeNtf")},
    {"onGrabRedEnvelopeRsp", RSP(onGrabRedEnvelopeRsp), "class:49", T("onGrabRedEnvelopeRsp")},
    {"onAnswerPointRsp", RSP(onAnswerPointRsp), "2:5", E("onAnswerPointRsp")},
};

std::string Where(const Call& c) {
  if (c.where == "named-rsp" || c.where == "named-ntf") return c.where + ":" + c.text;
  return c.where;
}

TEST_F(ClassForwardersTest, EveryClassEntryLandsInItsSlotAfterItsEntryLine) {
  const vantor::ClassBusinessCallbacks installed = vantor::InstalledClassCallbacks();
  const char* json = "{\"k\":1}";
  for (const Row& row : kClassRows) {
    SCOPED_TRACE(row.name);
    g_calls.clear();
    if (row.kind == kRsp) {
      ASSERT_NE(nullptr, installed.*row.classRsp);
      (installed.*row.classRsp)(7, json, 200);
    } else {
      ASSERT_NE(nullptr, installed.*row.classNtf);
      (installed.*row.classNtf)(json, 200);
    }
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(row.where, Where(g_calls[0]));
    EXPECT_EQ(json, g_calls[0].json);  // the same pointer
    EXPECT_EQ(200, g_calls[0].code);
    if (row.kind == kRsp) EXPECT_EQ(7, g_calls[0].serial);
    if (row.line[0] != '\0') {
      EXPECT_TRUE(log_.Contains(std::string(row.line) + "\r\n"));
    } else {
      EXPECT_FALSE(log_.Contains(std::string("quvsdk::CClientQor::") + row.name));
    }
  }

  // Without a registered structure: the entry line, then the N line.
  Unregister();
  for (const Row& row : kClassRows) {
    SCOPED_TRACE(row.name);
    g_calls.clear();
    if (row.kind == kRsp) {
      (installed.*row.classRsp)(8, json, 201);
    } else {
      (installed.*row.classNtf)(json, 201);
    }
    EXPECT_TRUE(g_calls.empty());
    const std::string n = std::string("  quvsdk::CClientQor::") + row.name + ", Not Register ClassRoom CallBack\r\n";
    const bool silent = std::string(row.name) == "onTotalPointRsp" || std::string(row.name) == "onSignInRsp";
    EXPECT_EQ(!silent, log_.Contains(n));
  }
}

TEST_F(ClassForwardersTest, AreaEntriesLogWithoutSerialAndReachTheirTables) {
  const char* json = "{\"k\":1}";
  const auto cw = vantor::InstalledCoursewareCallbacks();
  const auto q = vantor::InstalledQuestionCallbacks();
  const auto tm = vantor::InstalledTimerCallbacks();
  struct AreaRow {
    std::function<void()> call;
    const char* where;
    const char* name;
  };
  const AreaRow rows[] = {
      {[&] { cw.onBeginCoursewareRsp(7, json, 200); }, "1:0", "onBeginCoursewareRsp"},
      {[&] { cw.onEndCoursewareRsp(7, json, 200); }, "1:1", "onEndCoursewareRsp"},
      {[&] { cw.onUpdateCoursewareRsp(7, json, 200); }, "1:2", "onUpdateCoursewareRsp"},
      {[&] { cw.onAddCoursewareRsp(7, json, 200); }, "1:3", "onAddCoursewareRsp"},
      {[&] { cw.onBeginCoursewareNtf(json, 200); }, "1:4", "onBeginCoursewareNtf"},
      {[&] { cw.onEndCoursewareNtf(json, 200); }, "1:5", "onEndCoursewareNtf"},
      {[&] { cw.onUpdateCoursewareNtf(json, 200); }, "1:6", "onUpdateCoursewareNtf"},
      {[&] { cw.onAddCoursewareNtf(json, 200); }, "1:7", "onAddCoursewareNtf"},
      {[&] { cw.onAddCoursewareTransOneNtf(json, 200); }, "1:8", "onAddCoursewareTransOneNtf"},
      {[&] { cw.onAddCoursewareTransFinishNtf(json, 200); }, "1:9", "onAddCoursewareTransFinishNtf"},
      {[&] { q.onBeginQuestionRsp(7, json, 200); }, "2:0", "onBeginQuestionRsp"},
      {[&] { q.onCollectQuestionRsp(7, json, 200); }, "2:1", "onCollectQuestionRsp"},
      {[&] { q.onEndQuestionRsp(7, json, 200); }, "2:2", "onEndQuestionRsp"},
      {[&] { q.onSubmitAnswerRsp(7, json, 200); }, "2:3", "onSubmitAnswerRsp"},
      {[&] { q.onQuestionStatusRsp(7, json, 200); }, "2:4", "onQuestionStatusRsp"},
      {[&] { q.onBeginQuestionNtf(json, 200); }, "2:6", "onBeginQuestionNtf"},
      {[&] { q.onCollectQuestionNtf(json, 200); }, "2:7", "onCollectQuestionNtf"},
      {[&] { q.onEndQuestionNtf(json, 200); }, "2:8", "onEndQuestionNtf"},
      {[&] { q.onSubmitAnswerNtf("uuid-1", json, 200); }, "2:9", "onSubmitAnswerNtf"},
      {[&] { tm.onBeginTimerRsp(7, json, 200); }, "3:0", "onBeginTimerRsp"},
      {[&] { tm.onEndTimerRsp(7, json, 200); }, "3:1", "onEndTimerRsp"},
      {[&] { tm.onBeginTimerNtf(json, 200); }, "3:2", "onBeginTimerNtf"},
      {[&] { tm.onEndTimerNtf(json, 200); }, "3:3", "onEndTimerNtf"},
  };
  for (const AreaRow& row : rows) {
    SCOPED_TRACE(row.name);
    g_calls.clear();
    row.call();
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(row.where, g_calls[0].where);
    EXPECT_EQ(json, g_calls[0].json);
    EXPECT_TRUE(log_.Contains(std::string("  quvsdk::CClientQor::") + row.name +
                              ", errorCode: 200 jsonString: {\"k\":1}\r\n"));
    if (g_calls[0].where == "2:9") EXPECT_EQ("uuid-1", g_calls[0].text);
  }
}

TEST_F(ClassForwardersTest, LeaveAnswerPassesTheManagersFourthValue) {
  vantor::InstalledClassCallbacks().onLeaveClassRsp(3, "{}", 200, -1);
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ("class:4", g_calls[0].where);
  EXPECT_EQ(std::to_string(0xFFFFFFFFu), g_calls[0].text);
  EXPECT_TRUE(log_.Contains("  quvsdk::CClientQor::onLeaveClassRsp, tcpMsgIdOut:3, errorCode: 200 jsonString: {}"));
}

TEST_F(ClassForwardersTest, NullTextsAreLoggedByLineKindAndPassedAsNull) {
  const auto cls = vantor::InstalledClassCallbacks();
  cls.onBeginClassRsp(4, nullptr, 200);
  cls.onBeginClassNtf(nullptr, 200);
  cls.onAddClassMarkRsp(5, nullptr, 200);
  vantor::InstalledCommonCallbacks().onCommonRsp(6, nullptr, 1);
  ASSERT_EQ(4u, g_calls.size());
  for (const Call& c : g_calls) EXPECT_EQ(nullptr, c.json);
  EXPECT_EQ("named-rsp:onAddClassMarkRsp", Where(g_calls[2]));
  EXPECT_EQ("4:0", g_calls[3].where);
  EXPECT_TRUE(log_.Contains("  quvsdk::CClientQor::onBeginClassRsp, tcpMsgIdOut:4, errorCode: 200 jsonString: \r\n"));
  EXPECT_TRUE(log_.Contains("  quvsdk::CClientQor::onBeginClassNtf, errorCode: 200 jsonString: \r\n"));
  EXPECT_TRUE(log_.Contains("quvsdk::CClientQor::onAddClassMarkRsp>>>>>serialNum:5, data:NULL, errorCode:200\n\r\n"));
  EXPECT_TRUE(log_.Contains("      quvsdk::CClientQor::onCommonRsp data:null\r\n"));
}

TEST_F(ClassForwardersTest, MarkAnswersAndTheCommonAnswerWriteNothingWithoutAStructure) {
  Unregister();
  const auto cls = vantor::InstalledClassCallbacks();
  cls.onAddClassMarkRsp(5, "{}", 200);
  cls.onDelClassMarkRsp(5, "{}", 200);
  vantor::InstalledCommonCallbacks().onCommonRsp(6, "{}", 1);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(log_.Contains("ClassMarkRsp"));
  EXPECT_FALSE(log_.Contains("Not Register"));
  EXPECT_TRUE(log_.Contains("onCommonRsp data:{}"));
}

TEST_F(ClassForwardersTest, EnterClassHandsEveryMicrophoneMembersAddressesToTheVideoAdapterFirst) {
  const std::string json =
      R"({"code":0,"microphoneInfo":{"microphoneMember":[)"
      R"({"userId":5000000001,"mediaInfo":"{\"rtmp\":[\"rtmp://a/1\",\"rtmp://a/2\"]}"},)"
      R"({"userId":42,"mediaInfo":"{\"rtmp\":[\"rtmp://b/1\",{\"x\":1}]}"}]}})";
  vantor::InstalledClassCallbacks().onEnterClassRsp(9, json.c_str(), 200);
  ASSERT_EQ(2u, g_adapter.size());
  EXPECT_EQ(5000000001LL, g_adapter[0].userId);
  EXPECT_EQ((std::vector<std::string>{"rtmp://a/1", "rtmp://a/2"}), g_adapter[0].list);
  EXPECT_EQ(42, g_adapter[1].userId);
  EXPECT_EQ((std::vector<std::string>{"rtmp://b/1", R"({"x":1})"}), g_adapter[1].list);
  EXPECT_EQ(200, g_adapter[1].code);
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ("class:1", g_calls[0].where);
  EXPECT_EQ(9, g_calls[0].serial);

  g_calls.clear();
  g_adapter.clear();
  vantor::InstalledClassCallbacks().onEnterClassRsp(10, nullptr, 200);
  vantor::InstalledClassCallbacks().onEnterClassRsp(11, "not json", 200);
  EXPECT_TRUE(g_adapter.empty());
  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ(nullptr, g_calls[0].json);
  EXPECT_STREQ("not json", g_calls[1].json);
}

TEST_F(ClassForwardersTest, LongMediaInfoIsReadWholeAndTheAddMediaUserIdIsFoundDeep) {
  std::string urls;
  std::vector<std::string> expected;
  while (urls.size() < 600) {
    const std::string url = "rtmp://host.example/live/" + std::to_string(expected.size());
    urls += (urls.empty() ? "" : ",") + std::string("\\\"") + url + "\\\"";
    expected.push_back(url);
  }
  const std::string media = "{\\\"rtmp\\\":[" + urls + "]}";
  const std::string json = R"({"userIdExt":{"userId":4294967301},"mediaInfo":")" + media + R"("})";
  ASSERT_GT(media.size(), 600u);
  vantor::InstalledClassCallbacks().onAddMediaInfoNtf(json.c_str(), 200);
  ASSERT_EQ(1u, g_adapter.size());
  EXPECT_EQ(4294967301LL, g_adapter[0].userId);
  EXPECT_EQ(expected, g_adapter[0].list);
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ("named-ntf:onAddMediaInfoNtf", Where(g_calls[0]));

  // The callback runs whatever the text gave, before the answer's slot.
  g_adapter.clear();
  g_calls.clear();
  vantor::InstalledClassCallbacks().onAddMediaInfoRsp(3, "garbage", 17);
  ASSERT_EQ(1u, g_adapter.size());
  EXPECT_EQ(0, g_adapter[0].userId);
  EXPECT_TRUE(g_adapter[0].list.empty());
  EXPECT_EQ(17, g_adapter[0].code);
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ("named-rsp:onAddMediaInfoRsp", Where(g_calls[0]));
}

TEST_F(ClassForwardersTest, SecretsInTextsAreMaskedInTheEntryLine) {
  vantor::InstalledClassCallbacks().onBeginClassNtf(R"({"a":{"authToken":"SECRET-77"},"b":2})", 200);
  EXPECT_FALSE(log_.Contains("SECRET-77"));
  EXPECT_TRUE(log_.Contains(R"(jsonString: {"a":{"authToken":"***"},"b":2})"));
}

}  // namespace
