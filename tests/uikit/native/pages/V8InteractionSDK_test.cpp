// The page's interaction object on the in-process renderer (JavaScriptCore):
// argument checks and the request records, the slow-call report, routing of
// results and notices from the bridge on another thread, and the batch
// cycle on the task runner's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ElapsedTimer.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/pages/V8InteractionSDK.h"
#include "native/usercenter/UserCenter.h"
#include "../../v8imsdk_fixture.h"
#include "runner_drain.h"

namespace {

using client::V8InteractionSDK;
using qortest::ParseJson;
using qortest::im::Capture;
using qortest::im::V8IMSDKTest;
namespace business = client::business;

// Read by the captureless lambda given to the task runner. It keeps its value between tests, so
// SetUp raises it and never lowers it.
std::atomic<std::int64_t> g_runner_ms{0};

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// An empty indentation makes jsoncpp write on one line, so arrays can be compared with literals
// such as "[7]".
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

class V8InteractionSDKTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    // A chain an earlier suite of the process armed (on the real clock,
    // say) is forgotten: this test's first binding arms one on the test
    // clock. The clock never goes back.
    V8InteractionSDK::ResetBatchCycleForTesting();
    // NextCycle may have pushed the clock past real time in an earlier test. The larger of the two
    // values is taken so that the runner does not see time go back.
    g_runner_ms = std::max(g_runner_ms.load(), SteadyMs());
    QorV8TaskRunner::GetInstance()->SetClockForTesting([] { return g_runner_ms.load(); });
  }
  // Both test clocks are process-wide, so they are handed back here even for tests that never set
  // the timer's. Stopping the runner covers the test that starts it.
  void TearDown() override {
    ElapsedTimer::SetClockForTesting(nullptr);
    QorV8TaskRunner::GetInstance()->SetClockForTesting(nullptr);
    QorV8TaskRunner::GetInstance()->StopRunner();
    V8IMSDKTest::TearDown();
  }

  // Finds the interaction object bound to a context by comparing the context's instance id with
  // each live object's context_id. Returns null when none matches, so callers check the result
  // before using it.
  static CefRefPtr<V8InteractionSDK> ObjectOf(CefRefPtr<CefV8Context> context) {
    const std::int64_t id = client::ClientAppRenderer::FindInstanceId(context);
    for (V8InteractionSDK* object : client::g_interactionObjects) {
      if (static_cast<std::int64_t>(object->context_id()) == id) return object;
    }
    return nullptr;
  }
  // One period of the batch cycle passes.
  static void NextCycle() {
    g_runner_ms += V8InteractionSDK::kBatchPeriodMs;
    // Moving the number alone wakes nothing; the runner must be told. Draining afterwards means
    // the batch has been delivered when this returns, so callers can compare at once without
    // waiting.
    QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
    qortest::DrainRendererAndWorker();
  }
  // The "zud_interactive" request records: {function, record}.
  std::vector<std::pair<std::string, Json::Value>> Requests() {
    std::vector<std::pair<std::string, Json::Value>> out;
    for (const Json::Value& e : sink_.Events()) {
      if (e[1].asString() != "zud_interactive") continue;
      // These two fields are the same for each request record, so they are checked here once for
      // the tests that use the helper.
      EXPECT_EQ("3", e[4].asString());
      EXPECT_EQ(3020013, e[5].asInt());
      out.push_back({e[2].asString(), ParseJson(e[8].asString())});
    }
    return out;
  }
  // Returns whole events, unlike Requests, so that a test can look at the name in field 2 and the
  // JSON text in field 8 itself.
  std::vector<Json::Value> Events(const std::string& tag) {
    std::vector<Json::Value> out;
    for (const Json::Value& e : sink_.Events()) {
      if (e[1].asString() == tag) out.push_back(e);
    }
    return out;
  }
  int Lines(log4cplus::LogLevel level, const std::string& text) { return capture_->Count(level, text); }

  // The bridge hands results and notices over on the SDK's thread.
  static void Notice(const std::string& json, int code) {
    // The join keeps json alive for the length of the call, which makes capturing by reference
    // sound. On return the notice has been handed over but not yet delivered to the page, so a
    // test still has to run the renderer's tasks.
    std::thread([&] { business::NotifyInteractiveNtf("onInteractiveNtf", json.c_str(), code); }).join();
  }
  // The serial is what ties a result to the category kept for its request. No request succeeds in
  // this suite, so the serials passed here are unknown ones, or 0.
  static void Response(const char* name, int serial, const std::string& json, int code) {
    std::thread([&] { business::NotifyInteractiveRsp(name, serial, json.c_str(), code); }).join();
  }

  qortest::PulvarSink sink_;
};

// The batches a page got, each notice as [code, msg].
constexpr char kPairs[] = "batches.map(function(b) { return b.map(function(e) { return [e.code, e.msg]; }); })";

// The shortest argument list InteractiveReq accepts. The cases below append a ninth and further
// arguments to it.
constexpr char kEight[] = "1, 's', 'c', [7], 2, 3, 'cls', 'Real'";

TEST_F(V8InteractionSDKTest, InteractiveReqChecksItsArgumentsAndRecordsEveryRequest) {
  auto page = LoadPage()[0];
  struct Case {
    std::string args;
    const char* thrown;  // null: sent
  };
  // Eleven rows are refused and six are sent. Target ids must be whole numbers, so 1.5 and '7'
  // fail, yet -4 passes in the last row although the error text speaks of a uint. The text "5, 6,
  // 7" counts from zero: it is raised here for the sixth and the eighth argument.
  const Case cases[] = {
      {"1, 's', 'c', [7], 2, 3, 'cls'", "Invalid arguments; "},
      {"-1, 's', 'c', [7], 2, 3, 'cls', 'Real'", "Invalid arguments; first expeccting a uint"},
      {"1, 5, 'c', [7], 2, 3, 'cls', 'Real'", "Invalid arguments; second expeccting a string"},
      {"1, 's', null, [7], 2, 3, 'cls', 'Real'", "Invalid arguments; third expeccting a string"},
      {"1, 's', 'c', 7, 2, 3, 'cls', 'Real'", "Invalid arguments; fourth expeccting a uint Array"},
      {"1, 's', 'c', [1.5], 2, 3, 'cls', 'Real'", "Invalid arguments; User Id expeccting a uint"},
      {"1, 's', 'c', ['7'], 2, 3, 'cls', 'Real'", "Invalid arguments; User Id expeccting a uint"},
      {"1, 's', 'c', [7], -1, 3, 'cls', 'Real'", "Invalid arguments; fifth expeccting a uint"},
      {"1, 's', 'c', [7], 2, '3', 'cls', 'Real'", "Invalid arguments; 5, 6, 7 maybe wrong type"},
      {"1, 's', 'c', [7], 2, -3, 'cls', 'Real'", "Invalid arguments; 5, 6, 7 maybe wrong type"},
      {"1, 's', 'c', [7], 2, 3, 'cls', 8", "Invalid arguments; 5, 6, 7 maybe wrong type"},
      {kEight, nullptr},
      {std::string(kEight) + ", 'user'", nullptr},
      {std::string(kEight) + ", 9", nullptr},
      {std::string(kEight) + ", 'user', 'x', 'y'", nullptr},
      {"1, 's', 'c', [], 2, 3, 'cls', 'Real'", nullptr},
      {"5000000000, 's', 'c', [4294967297, -4], 2, 6000000000, 'cls', 'Real'", nullptr},
  };
  // The number of records expected so far. It grows with accepted rows only, so a record made for
  // a refused call would show up at that very row.
  size_t sent = 0;
  for (const Case& c : cases) {
    const std::string result = Json(page, "qorInteractionModule.InteractiveReq(" + c.args + ")");
    if (c.thrown) {
      // A search with rfind from position 0 is a prefix test. The first row needs it, since its
      // expected text ends in "; " and leaves open what follows.
      EXPECT_EQ(0u, result.rfind(std::string("throw:") + c.thrown, 0)) << c.args << " gave " << result;
      // Dropping the six characters of "throw:" leaves the message, which must also be in the
      // error log. Several rows share a message and the lines add up, hence at least one and not
      // exactly one.
      EXPECT_GE(Lines(log4cplus::ERROR_LOG_LEVEL, result.substr(6)), 1) << c.args;
    } else {
      // Not signed in: the SDK refuses, the request is recorded all the same.
      EXPECT_NE("0", result) << c.args;
      EXPECT_EQ(std::string::npos, result.find("throw")) << c.args;
      ++sent;
    }
    EXPECT_EQ(sent, Requests().size()) << c.args;
  }
  const auto records = Requests();
  ASSERT_EQ(6u, records.size());
  for (const auto& [function, record] : records) EXPECT_EQ("InteractiveReq", function);
  // Records come in the order of the accepted rows: the bare eight at 0, the user name at 1, the
  // number 9 at 2, the extra arguments at 3, the empty array at 4 and the wide ids at 5.
  const Json::Value& eight = records[0].second;
  EXPECT_EQ(1u, eight["classId"].asUInt64());
  EXPECT_EQ("s", eight["schoolId"].asString());
  EXPECT_EQ("c", eight["classCode"].asString());
  EXPECT_EQ("[7]", Compact(eight["pTargetUserIds"]));
  EXPECT_EQ(1, eight["targetUserNum"].asInt());
  EXPECT_EQ(2, eight["type"].asInt());
  EXPECT_EQ(3, eight["sourceUserClassId"].asInt64());
  EXPECT_EQ("cls", eight["sourceUserClassName"].asString());
  EXPECT_EQ("", eight["sourceUserUserName"].asString());
  EXPECT_EQ("Real", eight["sourceUserRealName"].asString());
  EXPECT_EQ("user", records[1].second["sourceUserUserName"].asString());
  // A ninth argument that is not a string is passed over, not refused: the request goes out with
  // an empty user name.
  EXPECT_EQ("", records[2].second["sourceUserUserName"].asString());
  // Arguments after the ninth have no effect.
  EXPECT_EQ("user", records[3].second["sourceUserUserName"].asString());
  EXPECT_EQ("[]", Compact(records[4].second["pTargetUserIds"]));
  EXPECT_EQ(0, records[4].second["targetUserNum"].asInt());
  // Ids past 32 bits go as they are.
  const Json::Value& wide = records[5].second;
  EXPECT_EQ(5000000000u, wide["classId"].asUInt64());
  // Cut to 32 bits the first id would have become 1; the negative one keeps its sign too.
  EXPECT_EQ("[4294967297,-4]", Compact(wide["pTargetUserIds"]));
  EXPECT_EQ(6000000000, wide["sourceUserClassId"].asInt64());
  // Refused by the SDK: no interaction event.
  EXPECT_TRUE(Events("interactive").empty());
  // The closing bracket makes this match one call only: with a ninth argument a comma follows
  // "Real" instead.
  EXPECT_EQ(1, Lines(log4cplus::DEBUG_LOG_LEVEL,
                     "Execute InteractiveReq: [1,\"s\",\"c\",[7],2,3,\"cls\",\"Real\"]"));
}

TEST_F(V8InteractionSDKTest, InteractiveReqV2ReadsElevenKeysInOrder) {
  auto page = LoadPage()[0];
  // A complete object that passes each check. The negative srcUserClassId belongs to it, since
  // that key is read as an int while classId, net, priority and category must not be negative.
  const std::string full =
      "{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's', classCode: 'c', srcUserClassId: -5,"
      " srcUserClassName: 'cls', srcRelName: 'Real', srcUserName: 'user', targetUserArray: [8, 9]}";
  // Each case takes one key away or spoils it; the first failing key
  // names the error.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invalid arguments; expecting 1 arguments"},
      {"5", "Invalid arguments; expeccting classId a uint"},
      {"{classId: 1}", "Invalid arguments; expeccting net a uint"},
      {"{classId: 1, category: -1}", "Invalid arguments; expeccting net a uint"},
      {"{classId: 1.5, net: 'x'}", "Invalid arguments; expeccting classId a uint"},
      {"{classId: 1, net: 1}", "Invalid arguments; expeccting priority a uint"},
      {"{classId: 1, net: 1, priority: 2, category: -3}", "Invalid arguments; expeccting category a uint"},
      {"{classId: 1, net: 1, priority: 2, category: 3}", "Invalid arguments; expeccting schoolId as a string"},
      {"{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's'}",
       "Invalid arguments; expeccting classCode as a string"},
      {"{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's', classCode: 'c', srcUserClassId: 'x'}",
       "Invalid arguments; expeccting srcUserClassId as a int"},
      {"{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's', classCode: 'c', srcUserClassId: 1}",
       "Invalid arguments; expeccting srcUserClassName as a string"},
      {"{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's', classCode: 'c', srcUserClassId: 1,"
       " srcUserClassName: 'n'}",
       "Invalid arguments; expeccting srcRelName as a string"},
      {"{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's', classCode: 'c', srcUserClassId: 1,"
       " srcUserClassName: 'n', srcRelName: 'r'}",
       "Invalid arguments; expeccting srcUserName as a string"},
      {"{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's', classCode: 'c', srcUserClassId: 1,"
       " srcUserClassName: 'n', srcRelName: 'r', srcUserName: 'u', targetUserArray: {}}",
       "Invalid arguments; expeccting targetUserArray as a int array"},
      {"{classId: 1, net: 1, priority: 2, category: 3, schoolId: 's', classCode: 'c', srcUserClassId: 1,"
       " srcUserClassName: 'n', srcRelName: 'r', srcUserName: 'u', targetUserArray: [1, null]}",
       "Invalid arguments; User Id expeccting a uint"},
  };
  for (const auto& [arg, text] : cases) {
    // Here the whole text is compared, not just its start as for InteractiveReq.
    EXPECT_EQ(std::string("throw:") + text, Json(page, std::string("qorInteractionModule.InteractiveReqV2(") + arg + ")"))
        << arg;
  }
  // The checks come before the record: none of the refused calls left one, not even those that
  // failed at the last key.
  EXPECT_TRUE(Requests().empty());

  // A second argument is ignored. The result is not 0 because the SDK refuses while nobody is
  // signed in, but the request is recorded before that.
  EXPECT_NE("0", Json(page, "qorInteractionModule.InteractiveReqV2(" + full + ", 'ignored')"));
  EXPECT_NE("0", Json(page, "qorInteractionModule.InteractiveReqV2({classId: 1, net: 1, priority: 2, category: 3,"
                            " schoolId: 's', classCode: 'c', srcUserClassId: 1, srcUserClassName: 'n',"
                            " srcRelName: 'r', srcUserName: 'u', targetUserArray: []})"));
  const auto records = Requests();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("InteractiveReqV2", records[0].first);
  const Json::Value& r = records[0].second;
  EXPECT_EQ(1u, r["classId"].asUInt64());
  EXPECT_EQ("[8,9]", Compact(r["pTargetUserIds"]));
  EXPECT_EQ(2, r["targetUserNum"].asInt());
  // The category key is recorded under the name type, as the fifth argument of InteractiveReq is.
  EXPECT_EQ(3, r["type"].asInt());
  EXPECT_EQ(-5, r["sourceUserClassId"].asInt64());
  EXPECT_EQ("cls", r["sourceUserClassName"].asString());
  // srcUserName and srcRelName go to two different fields of the record; the distinct values
  // 'user' and 'Real' would show it if they were swapped.
  EXPECT_EQ("user", r["sourceUserUserName"].asString());
  EXPECT_EQ("Real", r["sourceUserRealName"].asString());
  // An empty target array is accepted, as it is by InteractiveReq.
  EXPECT_EQ("[]", Compact(records[1].second["pTargetUserIds"]));
}

// This form changes the user centre's lists before the request goes to the SDK, so the lists
// change even when the SDK then refuses it. The order of the members with raised hands makes that
// visible.
TEST_F(V8InteractionSDKTest, InteractiveReqV3TellsTheMemberListsFirstAndMakesNoRecord) {
  QorV8TaskRunner::GetInstance()->StartRunner();
  auto* centre = client::UserCenter::GetInstance();
  // The user centre is a singleton, so members left by an earlier test would appear in the lists
  // read here.
  centre->Clear(client::UserCenter::kClearAll);
  auto page = LoadPage()[0];
  // Three members with their hands up at the same priority, in that order.
  centre->OnQueryInteractiveRsp(
      R"({"handsupMember":[{"userId":1,"priority":4},{"userId":2,"priority":4},{"userId":3,"priority":4}]})");
  qortest::DrainRendererAndWorker();
  // Reads the current order as text such as "1 2 3 ". The callback writes to the local ids by
  // reference, so the drain must come before the return: until then the answer may not have
  // arrived, and a later one would write to a variable that is gone.
  auto order = [&] {
    std::string ids;
    centre->GetUsersByPage(1, 10, 2, [&](int, const std::string& json) {
      for (const Json::Value& m : ParseJson(json)) ids += std::to_string(m["userId"].asInt64()) + " ";
    });
    qortest::DrainRendererAndWorker();
    return ids;
  };
  ASSERT_EQ("1 2 3 ", order());

  EXPECT_EQ("throw:Invalid arguments; expecting 1 arguments", Json(page, "qorInteractionModule.InteractiveReqV3()"));
  EXPECT_EQ("throw:Invalid arguments; expecting category a uint",
            Json(page, "qorInteractionModule.InteractiveReqV3({targetUserId: [1]})"));
  EXPECT_EQ("throw:Invalid arguments; expecting category a uint",
            Json(page, "qorInteractionModule.InteractiveReqV3({category: -11, targetUserId: [1]})"));
  // The refused calls named member 1, yet nothing moved: the category is checked before the lists
  // are told.
  EXPECT_EQ("1 2 3 ", order());

  // Disconnecting 1 and 2 puts them behind 3; "x" is skipped. The SDK (not
  // signed in) refuses, after the lists took the change.
  EXPECT_NE("0", Json(page, "qorInteractionModule.InteractiveReqV3({category: 11, targetUserId: [1, 'x', 2],"
                            " extra: {deep: [true, 'v']}})"));
  EXPECT_EQ("3 1 2 ", order());
  // Numbers past the int range stay what they were (they once wrapped).
  EXPECT_NE("0", Json(page, "qorInteractionModule.InteractiveReqV3({category: 21, big: 3000000001})"));
  // 3000000001 is past the int limit of 2147483647, so it is carried as a double and printed with
  // ".0". The keys come out sorted by name, not in the order the page wrote them.
  EXPECT_EQ(1, Lines(log4cplus::DEBUG_LOG_LEVEL,
                     "Execute InteractiveReqV3: [{\"big\":3000000001.0,\"category\":21}]"));
  // Without ids the request is still made.
  EXPECT_NE("0", Json(page, "qorInteractionModule.InteractiveReqV3({category: 11})"));
  EXPECT_EQ("3 1 2 ", order());
  // Unlike the two older forms, accepted calls leave no request record either.
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Events("interactive").empty());

  // Leaves the singleton empty for later tests. The drain lets the work this sets off finish
  // before the fixture goes down.
  centre->Clear(client::UserCenter::kClearAll);
  qortest::DrainRendererAndWorker();
}

TEST_F(V8InteractionSDKTest, QueryInteractiveReqDefaultsItsFlagsAndKeepsNothing) {
  auto page = LoadPage()[0];
  // Too few arguments fail first, then the leading three are checked by type. The flags are looked
  // at only when seven arguments are given, and they must be real booleans: 1, 0 and null are
  // refused, not converted.
  const std::pair<const char*, const char*> refused[] = {
      {"'t', 1", "Invalid arguments; expecting 3 arguments"},
      {"1, 1, 1", "Invalid arguments; first expeccting a string"},
      {"'t', -1, 1", "Invalid arguments; second expeccting a uint"},
      {"'t', 1, 'x'", "Invalid arguments; third expeccting a uint"},
      {"'t', 1, 1, 1, false, false, 1", "Invalid arguments; forth expeccting a bool"},
      {"'t', 1, 1, true, 0, false, 1", "Invalid arguments; fifth expeccting a bool"},
      {"'t', 1, 1, true, false, null, 1", "Invalid arguments; sixth expeccting a bool"},
      {"'t', 1, 1, true, false, true, -1", "Invalid arguments; seventh expeccting a uint"},
  };
  for (const auto& [args, text] : refused) {
    EXPECT_EQ(std::string("throw:") + text,
              Json(page, std::string("qorInteractionModule.QueryInteractiveReq(") + args + ")"))
        << args;
  }
  // With 3 to 6 arguments the rest is not looked at.
  for (const char* args : {"'t', 1, 1", "'t', 1, 1, 'a', 'b', 'c'", "'t', 1, 1, true, false, true, 2"}) {
    // Six arguments with strings for flags pass, while the same strings among seven would be
    // refused. The result value is not compared, only that nothing was thrown.
    const std::string result = Json(page, std::string("qorInteractionModule.QueryInteractiveReq(") + args + ")");
    EXPECT_EQ(std::string::npos, result.find("throw")) << args;
  }
  // A query leaves neither a request record nor an interaction event.
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Events("interactive").empty());
}

// The timer's clock is replaced by one that moves by g_step_ns, so a call's measured time is
// chosen by the test and no real waiting is needed.
TEST_F(V8InteractionSDKTest, ASlowCallIsLoggedAndReported) {
  auto page = LoadPage()[0];
  ElapsedTimer::SetClockForTesting(qortest::im::SteppingNow);
  // Nine milliseconds stay below the limit and ten, set further down, reach it: the limit is 10
  // and counts as slow itself.
  qortest::im::g_step_ns = 9 * 1000000;
  Json(page, "qorInteractionModule.QueryInteractiveReq('t', 1, 1)");
  EXPECT_TRUE(Events("jscallTimeout").empty());
  qortest::im::g_step_ns = 10 * 1000000;
  Json(page, "qorInteractionModule.QueryInteractiveReq('t', 1, 2)");
  // A slow call leaves both a warning line and a jscallTimeout event; the fast one before it left
  // no event.
  EXPECT_EQ(1, Lines(log4cplus::WARN_LOG_LEVEL, "V8InteractionSDK::Execute  QueryInteractiveReq H5CallCpp Elapsed 10"));
  const auto slow = Events("jscallTimeout");
  ASSERT_EQ(1u, slow.size());
  EXPECT_EQ("QueryInteractiveReq", slow[0][2].asString());
  const Json::Value extra = ParseJson(slow[0][8].asString());
  // The parameters are reported as a string that holds a JSON array, not as an array inside the
  // event's JSON.
  EXPECT_EQ("[\"t\",1,2]", extra["params"].asString());
  EXPECT_EQ(10, extra["duration"].asInt());
  // An argument error is timed too.
  Json(page, "qorInteractionModule.InteractiveReqV2()");
  // The call failed for lack of arguments and was still reported, so the measurement covers the
  // path that throws.
  EXPECT_EQ(2u, Events("jscallTimeout").size());

  // Deliveries into the page: a line, no report.
  Eval(page, "qorInteractionModule.onInteractiveNtf = keep; qorInteractionModule.onBaTchInteractiveNtf = keep; 0");
  Notice("{}", 1);
  ASSERT_TRUE(RunUntil([&] { return Json(page, "got.length") == "1"; }));
  NextCycle();
  // One entry is the single notice and the other is the batch, since both attributes were given
  // the same function.
  EXPECT_EQ("2", Json(page, "got.length"));
  // The step is still ten milliseconds, so each delivery counts as slow and is logged with its
  // elapsed time.
  EXPECT_EQ(1, Lines(log4cplus::WARN_LOG_LEVEL, "V8InteractionSDK::_ExecuteCallBack  onInteractiveNtf CefThread Elapsed 10"));
  // One for each of the two frames.
  EXPECT_EQ(2, Lines(log4cplus::WARN_LOG_LEVEL, "onBaTchInteractiveNtf  onBaTchInteractiveNtf CefThread Elapsed 10"));
  // The count is still that of the two calls made by the page, so slow deliveries added no event.
  EXPECT_EQ(2u, Events("jscallTimeout").size());
}

TEST_F(V8InteractionSDKTest, EventAttributesTakeFunctionsAndOtherNamesArePlainProperties) {
  auto page = LoadPage()[0];
  Eval(page, "qorInteractionModule.onQueryInteractiveRsp = keep; 0");
  EXPECT_EQ("throw:Invalid attribute, must a function", Json(page, "qorInteractionModule.onQueryInteractiveRsp = 's'"));
  Eval(page, "qorInteractionModule.other = 5; 0");
  // Reading an event attribute gives undefined even when a function is set, so a page cannot fetch
  // its handler back. An unrelated name keeps its value like any property, and the methods remain
  // functions.
  EXPECT_EQ("[\"undefined\",5,\"function\"]",
            Json(page, "[typeof qorInteractionModule.onQueryInteractiveRsp, qorInteractionModule.other,"
                       " typeof qorInteractionModule.InteractiveReqV3]"));
  // The earlier function stayed.
  Json(page, "qorInteractionModule.QueryInteractiveReq('t', 1, 1)");
  // The query just made put this page's object in the current place, so the result is delivered
  // here. The handler receives the code and the text; the serial 3 is not passed on.
  Response("onQueryInteractiveRsp", 3, "{\"q\":1}", 200);
  ASSERT_TRUE(RunUntil([&] { return Json(page, "got.length") == "1"; }));
  EXPECT_EQ("[[200,\"{\\\"q\\\":1}\"]]", Json(page, "got"));
}

// The bridge's calls name no page, so the target is the object held in g_currentInteractionId,
// which changes whenever a method runs on another object.
TEST_F(V8InteractionSDKTest, ResultsAndNoticesGoToTheObjectWhoseMethodRanLast) {
  auto contexts = LoadPage();
  // Each entry starts with the event's name, so one list shows both which event came and in what
  // order.
  for (auto& context : contexts) {
    Eval(context, "['onInteractiveRsp', 'onInteractiveNtf', 'onQueryInteractiveRsp'].forEach(function(n) {"
                  " qorInteractionModule[n] = function() { got.push([n].concat([].slice.call(arguments))); }; }); 0");
  }
  CefRefPtr<V8InteractionSDK> main = ObjectOf(contexts[0]), frame = ObjectOf(contexts[1]);
  ASSERT_TRUE(main && frame);
  // Instance ids grow in the order of creation, and the main frame's object is made before the
  // inner frame's.
  EXPECT_LT(main->instance_id(), frame->instance_id());
  // Before any method has run the first object made in the process is the
  // current one: the main frame's here, when this test has the process to
  // itself (as under ctest); else made so.
  if (main->instance_id() == 0) {
    EXPECT_EQ(0u, client::g_currentInteractionId.load());
  } else {
    client::g_currentInteractionId = main->instance_id();
  }
  Notice("{\"n\":1}", 5);
  ASSERT_TRUE(RunUntil([&] { return Json(contexts[0], "got.length") == "1"; }));

  // From this call on the inner frame's object is the current one. The four deliveries that follow
  // are handed over one after another, as each thread is joined before the next starts.
  Json(contexts[1], "qorInteractionModule.QueryInteractiveReq('t', 1, 1)");
  Response("onInteractiveRsp", 7, "", 200);
  Response("onInteractiveRsp", 0, "", 500);
  Response("onQueryInteractiveRsp", 8, "{\"q\":2}", 200);
  Notice("{\"n\":2}", 6);
  ASSERT_TRUE(RunUntil([&] { return Json(contexts[1], "got.length") == "4"; }));
  // The main frame keeps the one notice it got before the switch and receives none of the later
  // ones.
  EXPECT_EQ("[[\"onInteractiveNtf\",5,\"{\\\"n\\\":1}\"]]", Json(contexts[0], "got"));
  // Serial 7 is unknown and serial 0 stands for no kept entry, so both report category 0 while
  // their codes pass through unchanged. The query result carries its text in that place instead.
  EXPECT_EQ("[[\"onInteractiveRsp\",200,0],[\"onInteractiveRsp\",500,0],"
            "[\"onQueryInteractiveRsp\",200,\"{\\\"q\\\":2}\"],[\"onInteractiveNtf\",6,\"{\\\"n\\\":2}\"]]",
            Json(contexts[1], "got"));
  // An unknown serial is told; serial 0 is not.
  EXPECT_EQ(1, Lines(log4cplus::ERROR_LOG_LEVEL, "serialNum:7 no exist"));
  EXPECT_EQ(0, capture_->Containing("serialNum:0"));
}

TEST_F(V8InteractionSDKTest, AResultForAnObjectGoneMeanwhileIsDropped) {
  auto page = LoadPage()[0];
  const std::int64_t id = client::ClientAppRenderer::FindInstanceId(page);
  // A second object for the page's own context id, which the page itself does not hold. The
  // context stays alive throughout, so a dropped delivery can only be due to the object being
  // gone.
  CefRefPtr<V8InteractionSDK> loose = new V8InteractionSDK(static_cast<std::uint64_t>(id));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // V8 values can be made only while a context is entered, so the arguments are built and the
  // method is called between Enter and Exit.
  page->Enter();
  loose->Execute("QueryInteractiveReq", nullptr,
                 {CefV8Value::CreateString("t"), CefV8Value::CreateUInt(1), CefV8Value::CreateUInt(1)}, retval,
                 exception);
  page->Exit();
  // The direct call has made the loose object current, so the result and the notice below are
  // meant for it.
  ASSERT_EQ(loose->instance_id(), client::g_currentInteractionId.load());
  // Empties the gathered notices, so that the list checked at the end could hold only what this
  // test adds.
  NextCycle();
  // Earlier steps may have logged this line, so the number is noted now and compared at the end.
  const int gone_lines = capture_->Containing("context is nullptr");
  // Had they been delivered: an error line for the unknown serial, and the
  // notice gathered for the batch.
  Response("onInteractiveRsp", 9, "", 200);
  Notice("{}", 1);
  loose = nullptr;  // the object goes before its tasks run
  // Nothing is expected to arrive, so there is no count to wait for; the queue is run until it is
  // empty instead.
  while (qor::cef::RunRendererTasks(20) > 0) {
  }
  EXPECT_EQ(0, capture_->Containing("serialNum:9"));
  // The notice did not join the batch either: gathering happens in the delivery task, after the
  // object has been looked up.
  EXPECT_TRUE(client::g_batchInteractiveNotices.empty());
  // An unchanged count shows that the tasks ended at the missing object and never got as far as
  // the context.
  EXPECT_EQ(gone_lines, capture_->Containing("context is nullptr"));
}

TEST_F(V8InteractionSDKTest, NoticesComeOneByOneAndOnceASecondAsOneArray) {
  auto contexts = LoadPage();
  for (auto& context : contexts) Eval(context, "var batches = []; qorInteractionModule.onInteractiveNtf = keep; 0");
  // Makes the main frame's object the current one, so single notices go to the first context in
  // this test.
  Json(contexts[0], "qorInteractionModule.QueryInteractiveReq('t', 1, 1)");
  NextCycle();  // whatever was gathered before goes now

  // Gathered while no page takes batches: cleared all the same.
  Notice("{\"lost\":1}", 1);
  // Waiting for the single delivery makes sure the notice has been gathered before the cycle runs;
  // otherwise it could slip into the next one and the check for an empty list would fail.
  ASSERT_TRUE(RunUntil([&] { return Json(contexts[0], "got.length") == "1"; }));
  NextCycle();
  for (auto& context : contexts) {
    Eval(context, "qorInteractionModule.onBaTchInteractiveNtf = function(a) { batches.push(a); }; got = []; 0");
  }
  NextCycle();
  // This one check covers two rules: the earlier notice was not kept for later, and a cycle with
  // nothing gathered does not call the page at all, not even with an empty array.
  EXPECT_EQ("[]", Json(contexts[1], "batches"));

  for (int i = 1; i <= 3; ++i) Notice("{\"i\":" + std::to_string(i) + "}", 100 + i);
  ASSERT_TRUE(RunUntil([&] { return Json(contexts[0], "got.length") == "3"; }));
  // All three notices have been delivered singly, but the clock has not moved, so no batch has
  // gone out.
  EXPECT_EQ("[]", Json(contexts[0], "batches"));
  NextCycle();
  // One call with three entries, in the order in which the notices came.
  const std::string three = "[[[101,\"{\\\"i\\\":1}\"],[102,\"{\\\"i\\\":2}\"],[103,\"{\\\"i\\\":3}\"]]]";
  // Every object gets the batch, the one that took the notices too.
  EXPECT_EQ(three, Json(contexts[0], kPairs));
  EXPECT_EQ(three, Json(contexts[1], kPairs));
  // Single notices go to the current object alone; the batch is the only way the inner frame
  // learned of them.
  EXPECT_EQ("[]", Json(contexts[1], "got"));
  // Gone with that cycle: the next one has nothing to hand over.
  NextCycle();
  // The count stays at one after another full period, so the batch was emptied when it was handed
  // over.
  EXPECT_EQ("1", Json(contexts[1], "batches.length"));
}

TEST_F(V8InteractionSDKTest, AnObjectWithoutItsContextStillFeedsTheOthersBatch) {
  // The main frame takes batches but sets no handler for single notices, so the batch is its one
  // way to hear of the notice below.
  auto contexts = LoadPage();
  Eval(contexts[0], "var batches = []; qorInteractionModule.onBaTchInteractiveNtf = function(a) { batches.push(a); };"
                    " 0");
  // Its context was never registered: nothing reaches it, and the cycle
  // goes on to the pages after it whatever the order of addresses.
  CefRefPtr<V8InteractionSDK> lost = new V8InteractionSDK(987654321);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  contexts[0]->Enter();
  // This call makes the object without a context the current one, and the notice below is
  // therefore addressed to it.
  lost->Execute("QueryInteractiveReq", nullptr,
                {CefV8Value::CreateString("t"), CefV8Value::CreateUInt(1), CefV8Value::CreateUInt(1)}, retval,
                exception);
  contexts[0]->Exit();
  // Sends off anything gathered so far, and the line after it forgets what the page was given, so
  // the final comparison sees this test's notice alone.
  NextCycle();
  Eval(contexts[0], "batches = []; 0");
  Notice("{\"far\":1}", 9);
  // No page sees the failed single delivery, so the log line is the only sign that the task has
  // run and the notice has been gathered.
  ASSERT_TRUE(RunUntil([&] {
    return Lines(log4cplus::DEBUG_LOG_LEVEL, "_ExecuteCallBack context is nullptr. maybe has released") >= 1;
  }));
  NextCycle();
  EXPECT_EQ("[[[9,\"{\\\"far\\\":1}\"]]]", Json(contexts[0], kPairs));
  // One line comes from the single delivery and another from the batch cycle, which meets the same
  // object, skips it and goes on.
  EXPECT_GE(Lines(log4cplus::DEBUG_LOG_LEVEL, "_ExecuteCallBack context is nullptr. maybe has released"), 2);
}

TEST_F(V8InteractionSDKTest, AThrowingPageFunctionIsLoggedAndTheNextEventStillArrives) {
  auto page = LoadPage()[0];
  // The counter is raised before the throw, so n reaches 2 only if the second notice was delivered
  // after the first one's handler had failed.
  Eval(page, "var n = 0; qorInteractionModule.onInteractiveNtf = function(code) {"
             " n++; if (code == 1) throw new Error('boom'); }; 0");
  Json(page, "qorInteractionModule.QueryInteractiveReq('t', 1, 1)");
  Notice("{}", 1);
  Notice("{}", 2);
  ASSERT_TRUE(RunUntil([&] { return Json(page, "n") == "2"; }));
  // The second call returns normally, so just one failure is logged, along with the message of the
  // error the page threw.
  EXPECT_EQ(1, capture_->Containing("_ExecuteCallBack has execute exception. "));
  EXPECT_EQ(1, capture_->Containing("boom"));
}

TEST_F(V8InteractionSDKTest, OneBatchCycleWhateverTheNumberOfPagesAndReloads) {
  auto contexts = LoadPage();
  // The page has two frames, each with an object of its own, yet the cycle was armed just once.
  EXPECT_EQ(1, V8InteractionSDK::PendingBatchCyclesForTesting());
  // Each round removes the inner frame and adds it again, which binds a new object. If each
  // binding armed a cycle, five rounds would leave six pending.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(qor::cef::RendererRemoveFrame(browser_, "a"));
    qor::cef::RendererAddFrame(browser_, "a", "qorfile://" + dir_.path() + "/a.html");
  }
  EXPECT_EQ(1, V8InteractionSDK::PendingBatchCyclesForTesting());
  NextCycle();
  NextCycle();
  // A cycle arms its successor when it runs. After two periods there is still exactly one pending,
  // so the chain neither ended nor doubled.
  EXPECT_EQ(1, V8InteractionSDK::PendingBatchCyclesForTesting());
}

}  // namespace
