/*
 * Drives the CPulvarMgr singleton and checks what comes out of it: key events and engine calls
 * recorded by a PulvarSink, debug lines caught by a log4cplus appender, and one upload received by
 * a local signal server. The start sequence is observed in separate probe executables, the rest
 * within the test process. Those in-process tests share the manager and the CBusiDataMgr record,
 * so a role or id written there stays until it is reset. Events are mostly compared by position,
 * so the order of calls in a test body fixes the order of the expected rows.
 */
#include "native/pulvar/CPulvarMgr.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <string>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "VantorPulvarEngine.h"
#include "base/MsgData.pb.h"
#include "kit_signal_server.h"
#include "pulvar_sink.h"
#include "vantor_pulvar_common.pb.h"
#include "qortest_subprocess.h"

namespace {

using pulvar::CPulvarMgr;
using qortest::ParseJson;
using vantor_pulvar_reportor::Statistics;
using vantor_pulvar_reportor::VantorPulvarEngine;

// The reporter's uploads travel as route messages of this protoType.
constexpr uint32_t kReportProtoType = 39;

class Capture : public log4cplus::Appender {
 public:
  // log4cplus requires the derived destructor to call destructorImpl(), because it calls the
  // virtual close(), which the base destructor could no longer dispatch to this class.
  ~Capture() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> lines;

 protected:
  // Keeps the bare message without layout, level or time, so tests can compare whole strings.
  void append(const log4cplus::spi::InternalLoggingEvent& event) override { lines.push_back(event.getMessage()); }
};

class PulvarMgrTest : public ::testing::Test {
 protected:
  // The old level is read before it is lowered so that TearDown can restore it. Without the DEBUG
  // level the manager's debug lines might be filtered out before they reach the appender.
  void SetUp() override {
    logger_.addAppender(capture_);
    level_ = logger_.getLogLevel();
    logger_.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
    record()->SetRole(client::kRoleNone);
  }
  // The logger is shared by name and outlives the fixture, so a capture left attached would go on
  // collecting lines from later tests. User id and class id are not reset here; a test that sets
  // them clears them itself.
  void TearDown() override {
    logger_.removeAppender(capture_);
    logger_.setLogLevel(level_);
    record()->SetRole(client::kRoleNone);
  }
  static client::CBusiDataMgr* record() { return client::CBusiDataMgr::GetInstance(); }
  static CPulvarMgr* mgr() { return CPulvarMgr::GetInstance(); }
  // The cast holds because capture_ is created as a Capture and never reassigned. The result is a
  // live reference, so it grows with later calls.
  const std::vector<std::string>& lines() const { return static_cast<Capture*>(capture_.get())->lines; }
  // The key events of the manager: a player kit left by an earlier test
  // may still report through the same library from its own thread.
  std::vector<Json::Value> Events() const {
    std::vector<Json::Value> out;
    for (const Json::Value& e : sink_.Events()) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test on the module: "morva_x" is dropped, "zud_QorUiKit" is kept.
      if (e[0].asString().rfind("morva_", 0) != 0) out.push_back(e);
    }
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so sink_ and capture_ are new each time,
  // while logger_ refers to a logger that the whole process shares.
  qortest::PulvarSink sink_;
  log4cplus::Logger logger_ = log4cplus::Logger::getInstance("pulvarmgr");
  log4cplus::SharedAppenderPtr capture_{new Capture};
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
};

std::vector<std::string> Texts(const Json::Value& args) {
  std::vector<std::string> out;
  for (const Json::Value& v : args) out.push_back(v.asString());
  return out;
}

// One key event of the sink as its nine values.
struct Event {
  // AsEvent fills these fields by position, so their order must stay that of the values in the
  // sink's array.
  std::string module, category, function;
  int line;
  std::string event;
  int code, status;
  std::string message, extra;
};

Event AsEvent(const Json::Value& a) {
  return {a[0].asString(), a[1].asString(), a[2].asString(), a[3].asInt(), a[4].asString(),
          a[5].asInt(),    a[6].asInt(),    a[7].asString(), a[8].asString()};
}

// The probe runs as a child process with its own sink path. Comparing the whole list checks the
// order of the calls and also that no further call is made, with start last, after all the
// settings.
TEST(PulvarStartTest, AStampedExecutableNamesItselfThenTheUserAndClassAndStarts) {
  qortest::PulvarSink sink;
  // The probe's calls only: players left by earlier tests still report.
  unsetenv("QOR_PULVAR_SINK");
  qortest::Subprocess probe(QOR_PULVAR_PROBE, {}, {{"QOR_PULVAR_SINK", sink.path()}});
  ASSERT_EQ(0, probe.Wait().exit_code);
  std::vector<std::string> calls;
  // Empty indentation writes JSON on one line, so a call and its arguments become one string such
  // as BaseInfo::setAppType["native"].
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  for (const Json::Value& c : sink.Calls()) calls.push_back(c["call"].asString() + Json::writeString(compact, c["args"]));
  const std::vector<std::string> expected = {
      "Logger::enableLog2Pulvar[63]",
      "PulvarEngine::createEngine[true]",
      "PulvarEngine::setSDKLog[0]",
      "BaseInfo::setModuleVersion[\"zud_QorUiKit\",\"3.2.1.7\",\"vezaduv_classroom\"]",
      "BaseInfo::setAppType[\"native\"]",
      "BaseInfo::setAppName[\"app_student_win\"]",
      "BaseInfo::setAppVersion[\"3.2.1.7\"]",
      "BaseInfo::setAppBuildVersion[\"3.2.1.7\"]",
      "PulvarEngine::setProductId[\"101\"]",
      "PulvarEngine::setUserId[\"\"]",
      "PulvarEngine::setClassId[\"0\"]",
      "PulvarEngine::start[]",
  };
  EXPECT_EQ(expected, calls);
  // Wait() is called a second time for the output, so its result has to stay available after the
  // child has ended.
  EXPECT_NE(std::string::npos, probe.Wait().output.find("pulvar_mask = 63"));
}

TEST(PulvarStartTest, AnExecutableWithoutAVersionReportsZeros) {
  qortest::PulvarSink sink;
  // The probe's calls only: players left by earlier tests still report.
  unsetenv("QOR_PULVAR_SINK");
  qortest::Subprocess probe(QOR_PULVAR_PROBE_PLAIN, {}, {{"QOR_PULVAR_SINK", sink.path()}});
  ASSERT_EQ(0, probe.Wait().exit_code);
  // The count is asserted first because the next line indexes the result with [0], which vector
  // does not check.
  ASSERT_EQ(1u, sink.Args("BaseInfo::setModuleVersion").size());
  EXPECT_EQ("0.0.0.0", sink.Args("BaseInfo::setModuleVersion")[0][1].asString());
  EXPECT_EQ("0.0.0.0", sink.Args("BaseInfo::setAppVersion").at(0)[0].asString());
  EXPECT_EQ("0.0.0.0", sink.Args("BaseInfo::setAppBuildVersion").at(0)[0].asString());
}

TEST_F(PulvarMgrTest, StartNamesTheSignedInUserAndTheCurrentClass) {
  record()->SetUserId("8800123456789");
  // The largest unsigned 64-bit value: formatted as a signed number it would come out as "-1".
  record()->SetClassId(18446744073709551615ull);
  mgr()->PulvarStart();
  EXPECT_EQ("8800123456789", sink_.Args("PulvarEngine::setUserId").at(0)[0].asString());
  EXPECT_EQ("18446744073709551615", sink_.Args("PulvarEngine::setClassId").at(0)[0].asString());
  mgr()->PulvarStop();
  EXPECT_EQ(1u, sink_.Args("PulvarEngine::stop").size());
  // TearDown resets only the role, so these two would otherwise leak into later tests.
  record()->SetUserId("");
  record()->SetClassId(0);
}

// Eleven calls give nine key events and one logger record. The first argument of PulvarReport
// picks the outlet and is case-sensitive: "event" and "logger" each send one, "Event" sends
// neither.
TEST_F(PulvarMgrTest, EachOperationSendsItsNineValues) {
  // The answer card's extra carries the record's role, so its expected operateRole of 2 depends on
  // this line.
  record()->SetRole(client::kRoleTeacher);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. Passing through one would turn it
  // into 9007199254740992 and fail the folder_id check.
  mgr()->PulvarCouserWare("u1", "42", "/c/a.pdf", 2, 1700000000123, 3, 4, 9007199254740993, 5);
  mgr()->PulvarCouserWareError("u1", "42", "/c/a.pdf", 2, 1700000000123, 3, 4, 9007199254740993, 5, 77, "bad");
  mgr()->PulvarInteractive("u2", "42", 7, "t9");
  mgr()->PulvarInstantMessage(3, "t8");
  mgr()->PulvarTimer("u3", "42", 60, 1, 3000777);
  mgr()->PulvarAnswerCard(3000004, "u4", nullptr);
  mgr()->PulvarJsCallTimeout("EnterClassReq", 310, "[\"1\"]", 12345678901ull, 17);
  mgr()->PulvarLog("zud_leaveclass", -1, "LeaveBusiness", 12, 6010101, "m");
  mgr()->PulvarReport("event", "tg", "f", 5, "ev", 11, 2, "msg", "{}");
  mgr()->PulvarReport("logger", "tg", "f", 6, "ev", 11, 2, "msg", "the extra");
  mgr()->PulvarReport("Event", "tg", "f", 7, "ev", 11, 2, "msg", "x");

  const auto events = Events();
  ASSERT_EQ(9u, events.size());
  // The first six rows expect a function and line that the calls never pass, so the manager
  // supplies them. The last three echo arguments, such as "EnterClassReq" and 310.
  struct Row {
    const char* module;
    const char* category;
    const char* function;
    int line;
    const char* event;
    int code, status;
  } rows[] = {
      {"zud_QorUiKit", "coursewaredownload", "pulvar::CPulvarMgr::PulvarCouserWare", 85, "courseware", 4010001, 0},
      {"zud_QorUiKit", "coursewaredownload", "pulvar::CPulvarMgr::PulvarCouserWareError", 51, "courseware", 4010001,
       0},
      {"zud_QorUiKit", "interactive", "pulvar::CPulvarMgr::PulvarInteractive", 116, "interactive", 3020010, 0},
      {"zud_QorUiKit", "InstantMessage", "pulvar::CPulvarMgr::PulvarInstantMessage", 141, "instantmessage", 3020100,
       0},
      {"zud_QorUiKit", "timer", "pulvar::CPulvarMgr::PulvarTimer", 165, "timer", 3000777, 0},
      {"QorClient", "answercard", "pulvar::CPulvarMgr::PulvarAnswerCard", 320, "", 3000004, 0},
      {"QorClient", "jscallTimeout", "EnterClassReq", 310, "jscallTimeout", 6020002, 0},
      {"zud_QorUiKit", "zud_leaveclass", "LeaveBusiness", 12, "-1", 6010101, 0},
      {"zud_QorUiKit", "tg", "f", 5, "ev", 11, 2},
  };
  for (size_t i = 0; i < 9; ++i) {
    const Event e = AsEvent(events[i]);
    SCOPED_TRACE(rows[i].function);
    EXPECT_EQ(rows[i].module, e.module);
    EXPECT_EQ(rows[i].category, e.category);
    EXPECT_EQ(rows[i].function, e.function);
    EXPECT_EQ(rows[i].line, e.line);
    EXPECT_EQ(rows[i].event, e.event);
    EXPECT_EQ(rows[i].code, e.code);
    EXPECT_EQ(rows[i].status, e.status);
    // Only the PulvarReport row, index 8, fills the message. PulvarLog's "m" arrives in the extra
    // instead, and its level -1 becomes the event text "-1".
    EXPECT_EQ(i == 8 ? "msg" : "", e.message);
  }

  // Extras: compact, one line with its line feed; 64-bit values kept whole.
  const std::string courseware = AsEvent(events[0]).extra;
  EXPECT_EQ('\n', courseware.back());
  EXPECT_EQ(courseware.size() - 1, courseware.find('\n'));
  const Json::Value cw = ParseJson(courseware);
  EXPECT_EQ(9u, cw.size());
  EXPECT_EQ("u1", cw["uuid"].asString());
  EXPECT_EQ("42", cw["userId"].asString());
  EXPECT_EQ(2, cw["action"].asInt());
  EXPECT_EQ(1700000000123, cw["targetTime"].asInt64());
  EXPECT_EQ(3, cw["targetNumber"].asInt());
  EXPECT_EQ(4, cw["targetSubNumber"].asInt());
  EXPECT_EQ(9007199254740993, cw["folder_id"].asInt64());
  EXPECT_EQ("/c/a.pdf", cw["path"].asString());
  EXPECT_EQ(5, cw["coursewareType"].asInt());
  // Both courseware calls produce the same extra and code, so only the function and line tell
  // their events apart.
  EXPECT_EQ(courseware, AsEvent(events[1]).extra);
  // Parsed values are compared, so key order and spacing do not matter, but types do: 7 and "7"
  // differ.
  EXPECT_EQ(ParseJson("{\"uuid\":\"u2\",\"userId\":\"42\",\"category\":7,\"target_id\":\"t9\"}"),
            ParseJson(AsEvent(events[2]).extra));
  EXPECT_EQ(ParseJson("{\"category\":3,\"target_id\":\"t8\"}"), ParseJson(AsEvent(events[3]).extra));
  EXPECT_EQ(ParseJson("{\"uuid\":\"u3\",\"userId\":\"42\",\"duration\":60,\"action\":1}"),
            ParseJson(AsEvent(events[4]).extra));
  // The null message passed to PulvarAnswerCard appears as an empty string, and otherMsg is still
  // present.
  EXPECT_EQ(ParseJson("{\"uuid\":\"u4\",\"operateRole\":2,\"otherMsg\":\"\"}"), ParseJson(AsEvent(events[5]).extra));
  EXPECT_EQ(ParseJson("{\"func\":\"EnterClassReq\",\"params\":\"[\\\"1\\\"]\",\"threadid\":\"12345678901\","
                      "\"duration\":17,\"msg\":\"\"}"),
            ParseJson(AsEvent(events[6]).extra));
  EXPECT_EQ("m", AsEvent(events[7]).extra);
  EXPECT_EQ("{}", AsEvent(events[8]).extra);

  // The logger record keeps tag, function, line and extra; the event text, code, status and
  // message of the same call are not in it.
  const auto loggers = sink_.Loggers();
  ASSERT_EQ(1u, loggers.size());
  EXPECT_EQ((std::vector<std::string>{"zud_QorUiKit", "tg", "f", "6", "the extra"}), Texts(loggers[0]));

  // Debug lines: before the send for the courseware, after it for the log.
  EXPECT_EQ("pulvar::CPulvarMgr::PulvarCouserWareuuid = u1", lines().at(0));
  EXPECT_EQ("pulvar::CPulvarMgr::PulvarInstantMessagecategory = 3, targetId = t8", lines().at(3));
  // The last line belongs to PulvarLog although three PulvarReport calls follow it, so those write
  // nothing to this logger.
  EXPECT_EQ("tag : zud_leaveclass, level : -1, func : LeaveBusiness, line : 12, code : 6010101, msg : m",
            lines().back());
}

// Among the rows, a teacher's answer, an assistant's request and a student's notice are reported;
// the other combinations must send nothing.
TEST_F(PulvarMgrTest, InteractionReportersFollowTheRoleAndType) {
  struct Case {
    int role;
    char reporter;  // q request, r answer, n notice
    int type, code;
    bool sends;
    const char* function;
    int line, event, err;
  } cases[] = {
      {client::kRoleTeacher, 'r', 1, 200, true, "f", 644, 3020015, 0},
      {client::kRoleTeacher, 'r', 1, 500, true, "f", 644, 3020015, 500},
      {client::kRoleAssistant, 'q', 10, 0, true, "f", 617, 3020018, 0},
      {client::kRoleStudent, 'r', 4, 500, false, "", 0, 0, 0},
      {client::kRoleNone, 'r', 1, 500, false, "", 0, 0, 0},
      {client::kRoleNone, 'n', 11, 500, false, "", 0, 0, 0},
      {client::kRoleStudent, 'n', 11, 404, true, "onInteractiveNtf", 698, 3020025, 404},
      {client::kRoleTeacher, 'n', 11, 404, false, "", 0, 0, 0},
  };
  // The kit's own events: players of earlier tests may still report theirs.
  auto kit_events = [&] {
    std::vector<Json::Value> own;
    for (const Json::Value& e : Events()) {
      if (AsEvent(e).module == "zud_QorUiKit") own.push_back(e);
    }
    return own;
  };
  for (const Case& c : cases) {
    record()->SetRole(c.role);
    // The sink accumulates over the whole loop, so each case is judged by the growth in the count.
    const size_t before = kit_events().size();
    if (c.reporter == 'q') mgr()->PulvarInteractiveReq(1, "f", 2, c.type, "m");
    if (c.reporter == 'r') mgr()->PulvarInteractiveRsp(1, "f", 2, c.type, c.code, "m");
    if (c.reporter == 'n') mgr()->PulvarInteractiveNtf(1, "f", 2, c.type, c.code, "m");
    const auto events = kit_events();
    SCOPED_TRACE(std::to_string(c.role) + c.reporter + std::to_string(c.type));
    // A fatal assertion, so that back() below is never called on an empty vector.
    ASSERT_EQ(before + (c.sends ? 1 : 0), events.size());
    if (!c.sends) continue;
    const Event e = AsEvent(events.back());
    EXPECT_EQ("zud_QorUiKit", e.module);
    EXPECT_EQ("zud_instantmessage", e.category);
    EXPECT_EQ(c.function, e.function);
    EXPECT_EQ(c.line, e.line);
    // The event text is "3" for all types tried; the code tells them apart, for example 3020015
    // for an answer of type 1 and 3020018 for a request of type 10.
    EXPECT_EQ("3", e.event);
    EXPECT_EQ(c.event, e.code);
    EXPECT_EQ(c.err, e.status);
    EXPECT_EQ("m", e.extra);
  }
}

TEST_F(PulvarMgrTest, InstantMessageReports) {
  // With isBan 1 and scopeType 1 the call writes its debug line but sends no event.
  mgr()->PulvarIMTeacherSpeak(0, "f", 9, 1, 1, 2, 30, "77", 0);
  EXPECT_TRUE(Events().empty());
  ASSERT_EQ(1u, lines().size());
  EXPECT_EQ("func : f, line: 9, isBan:1, scopeType:1, forbidType:2, forbidDuration: 30, isAuto: 0", lines()[0]);

  // isBan 0 gives an extra of JSON null and a line feed; isBan 2 gives an object with userid and
  // duration, which must hold the full unsigned 64-bit range.
  mgr()->PulvarIMTeacherSpeak(0, "f", 9, 0, 0, 2, 30, "77", 0);
  mgr()->PulvarIMTeacherSpeak(0, "f", 9, 2, 0, 2, 18446744073709551615ull, "77", 0);
  // Of these four calls only the last is reported. The others have a different key, a switchValue
  // that is text instead of a boolean, and data that does not parse. The value false is still
  // reported.
  mgr()->PulvarIMOnlyLookTeacher(0, "f", 10, "studentStorage", "{\"switchValue\":true}");
  mgr()->PulvarIMOnlyLookTeacher(0, "f", 10, "teacherlocalStorage", "{\"switchValue\":\"true\"}");
  mgr()->PulvarIMOnlyLookTeacher(0, "f", 10, "teacherlocalStorage", "not json");
  mgr()->PulvarIMOnlyLookTeacher(0, "f", 10, "a,teacherlocalStorage", "{\"switchValue\":false}");
  mgr()->PulvarIMSendMessageRsp(0, "g", 11, 503);
  mgr()->PulvarRedEnvelope(0, "h", 12, 3020200, 7, "{\"a\":1}");

  const auto events = Events();
  ASSERT_EQ(5u, events.size());
  const Event null_ban = AsEvent(events[0]);
  EXPECT_EQ("zud_instantmessage", null_ban.category);
  EXPECT_EQ("TeacherSpeak", null_ban.event);
  EXPECT_EQ(3020106, null_ban.code);
  EXPECT_EQ(200, null_ban.status);
  EXPECT_EQ("null\n", null_ban.extra);
  const Event timed = AsEvent(events[1]);
  EXPECT_EQ(3020106, timed.code);
  EXPECT_NE(std::string::npos, timed.extra.find("\n   "));  // styled
  const Json::Value ban = ParseJson(timed.extra);
  EXPECT_EQ(2u, ban.size());
  EXPECT_EQ("77", ban["userid"].asString());
  EXPECT_EQ(18446744073709551615ull, ban["duration"].asUInt64());
  const Event only_look = AsEvent(events[2]);
  EXPECT_EQ("OnlyLookTeacher", only_look.event);
  EXPECT_EQ(3020111, only_look.code);
  EXPECT_EQ("", only_look.extra);
  const Event rsp = AsEvent(events[3]);
  EXPECT_EQ(3020101, rsp.code);
  EXPECT_EQ(503, rsp.status);
  const Event red = AsEvent(events[4]);
  // The red envelope event has no category and takes its code 3020200 and status 7 straight from
  // the arguments.
  EXPECT_EQ("", red.category);
  EXPECT_EQ("RedEnvelope", red.event);
  EXPECT_EQ(3020200, red.code);
  EXPECT_EQ(7, red.status);
  EXPECT_EQ("{\"a\":1}", red.extra);
  // Index 3 comes right after the three TeacherSpeak lines, so the three ignored OnlyLookTeacher
  // calls logged nothing.
  EXPECT_EQ("func : f, line: 10, eventid:3020111, keys:a,teacherlocalStorage, values:{\"switchValue\":false}",
            lines().at(3));
}

// The uuid is taken only from a string at info.uuid. A number, an info that is not an object,
// unparsable text and null all give "0", while a comment after the JSON does no harm.
TEST_F(PulvarMgrTest, AnswerCardErrorsTakeTheirUuidFromTheData) {
  record()->SetRole(client::kRoleStudent);
  struct Case {
    const char* data;
    const char* uuid;
  } cases[] = {
      {"{\"info\":{\"uuid\":5}}", "0"},
      {"{\"info\":{\"uuid\":\"q-1\"}} // trailing note", "q-1"},
      {"{\"info\":\"q-1\"}", "0"},
      {"<html>", "0"},
      {nullptr, "0"},
  };
  for (const Case& c : cases) {
    mgr()->PulvarAnswerCardErrorData(1, "onQuestion", 40, 3000011, 500, c.data);
    // Events pile up over the loop, so the newest one belongs to this case.
    const Event e = AsEvent(Events().back());
    SCOPED_TRACE(c.data ? c.data : "null");
    EXPECT_EQ("QorUiKit", e.module);
    EXPECT_EQ("zud_answercard", e.category);
    EXPECT_EQ("1", e.event);
    EXPECT_EQ(3000011, e.code);
    EXPECT_EQ(500, e.status);
    EXPECT_EQ("", e.message);
    const Json::Value msg = ParseJson(e.extra);
    EXPECT_EQ(c.uuid, msg["uuid"].asString());
    EXPECT_EQ(500, msg["errorCode"].asInt());
    EXPECT_EQ(1, msg["userRole"].asInt());
  }
  // Passed directly, a null uuid becomes an empty string, not the "0" that the data variant falls
  // back to.
  mgr()->PulvarAnswerCardError(nullptr, 3, "f", 1, 3000012, 0);
  EXPECT_EQ("", ParseJson(AsEvent(Events().back()).extra)["uuid"].asString());
}

// The reporter engine takes the record's role: what it queues afterwards
// reaches the server with it.
TEST_F(PulvarMgrTest, SetRoleHandsTheRecordsRoleToTheReporterEngine) {
  qortest::KitSignalServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.SignIn());
  VantorPulvarEngine* engine = VantorPulvarEngine::GetInstance();
  engine->SetReportInterval(100);
  record()->SetRole(client::kRoleAssistant);
  // Has to come before ReportData, since the role applies to data queued after it.
  mgr()->PulvarSetRole();
  const std::string probe = "role-probe";
  engine->ReportData(probe.data(), static_cast<int32_t>(probe.size()), 101);
  ASSERT_EQ(0, engine->Start());
  // -2 marks that the probe has not been seen yet; the wait ends once a packet's role replaces it.
  int32_t role = -2;
  qortest::ServerFrame upload;
  const bool sent = server.WaitFor(kReportProtoType, &upload, [&](const qortest::ServerFrame& frame) {
    comm::MsgDataInner wrapper;
    Statistics statistics;
    // The upload is wrapped twice, as Statistics inside MsgDataInner. A frame that fails to parse
    // at either level is passed over and the wait goes on.
    if (!qortest::KitSignalServer::Body(frame, &wrapper) || !statistics.ParseFromString(wrapper.data())) return false;
    for (const auto& packet : statistics.packets()) {
      // Packets with other payloads may share the upload, so only the probe's own header counts.
      if (packet.payload() == probe) role = packet.header().role();
    }
    return role != -2;
  });
  // Stopped before the assertion, because a failed ASSERT returns at once and would leave the
  // engine running.
  engine->Stop();
  ASSERT_TRUE(sent);
  EXPECT_EQ(3, role);
}

}  // namespace
