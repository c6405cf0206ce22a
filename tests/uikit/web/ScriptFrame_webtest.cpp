// The common script-object frame in WebKit's web processes, through the
// test object qorFrameProbe of the renderer module: the argument JSON of a
// call, native values read by the page, cut cycles, event properties, the
// timed dispatch with its slow-call report, deliveries from library
// threads, a released frame, a vanished instance number, slow page
// functions and the registry under churn.

#include <gtest/gtest.h>

#include <string>

#include "room_page_fixture.h"

namespace {

class ScriptFramePageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<script>var got = []; function threw(f) { try { var r = f(); return r === undefined ? 'undefined' : r; }"
        " catch (e) { return 'E:' + e.message; } }"
        " qorFrameProbe.onProbe = function() { got.push({args: [].slice.call(arguments),"
        " seen: qortest.probeSeen()}); };</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof got") == "\"object\""; }));
  }
  void TearDown() override {
    if (browser_) Run("qortest.stepClock(0)");
    RoomPageTest::TearDown();
  }
  int Lines(const std::string& part) { return std::stoi(Eval("qortest.lines(" + Quote(part) + ").length")); }
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
  // The JSON text the page got back as a string, unquoted.
  std::string Echo(const std::string& arguments) {
    const std::string quoted = Eval("qorFrameProbe.Echo(" + arguments + ")");
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
      if (quoted[i] == '\\') ++i;
      out += quoted[i];
    }
    return out;
  }
};

TEST_F(ScriptFramePageTest, ArgumentsReachNativeCodeAsTheirJson) {
  struct Case {
    const char* arguments;
    const char* json;
  };
  for (const Case& c : {
           Case{"true, 7, 4294967295, 2.5, null, 'a', undefined", "[true,7,4294967295.0,2.5,null,\"a\",null]"},
           Case{"", "null"},
           Case{"new Date(0)", "[\"\"]"},
           Case{"{a: undefined}", "[{}]"},
           Case{"[undefined]", "[[null]]"},
           Case{"(function() { var o = {}; for (var i = 0; i < 101; ++i) o['k' + i] = i; return o; })()",
                "[{\"...\":\"[Object Object]\"}]"},
       }) {
    EXPECT_EQ(Echo(c.arguments), c.json) << c.arguments;
  }
  // A hundred keys are converted one by one.
  const std::string hundred =
      Echo("(function() { var o = {}; for (var i = 0; i < 100; ++i) o['k' + i] = i; return o; })()");
  EXPECT_NE(hundred.find("\"k0\":0"), std::string::npos) << hundred;
  EXPECT_NE(hundred.find("\"k99\":99"), std::string::npos) << hundred;

  // Cycles and depth are cut, and the call completes.
  EXPECT_EQ(Echo("(function() { var o = {n: 1}; o.self = o; return {a: o, b: o}; })()"),
            "[{\"a\":{\"n\":1},\"b\":{\"n\":1}}]");
  const std::string deep = Echo("(function() { var a = []; for (var i = 0; i < 1000; ++i) a = [a]; return a; })()");
  EXPECT_EQ(deep.rfind("[[[[", 0), 0u) << deep.substr(0, 80);
  EXPECT_LT(deep.size(), 200u);
}

TEST_F(ScriptFramePageTest, NativeValuesArriveAsTheSameStructure) {
  Run("qortest.probeEvent('nested'); qortest.probeEvent('empty'); qortest.probeEvent('binary')");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "3"; }));
  EXPECT_EQ(Eval("got[0].args"), "[1,[2,{\"k\":[3]}]]");
  // An empty list: null in a dictionary, an unset index in a list.
  EXPECT_EQ(Eval("[got[1].args[0].e === null, got[1].args[0].n, got[1].args[1].length, 1 in got[1].args[1],"
                 " got[1].args[1][2]]"),
            "[true,4,3,false,3]");
  // Raw bytes: undefined in their place, the third stays third.
  EXPECT_EQ(Eval("[got[2].args.length, got[2].args[1] === undefined, got[2].args[2]]"), "[3,true,\"c\"]");
  // Each ran on the renderer thread after its hand-over had returned.
  EXPECT_EQ(Eval("got.map(function(g) { return g.seen.join(); }).join(' ')"), "\"true,true true,true true,true\"");
  EXPECT_EQ(Eval(1, "got.length"), "0");  // the frame's own probe got none of them
}

TEST_F(ScriptFramePageTest, EventPropertiesTakeFunctionsOnly) {
  EXPECT_EQ(Eval("qorFrameProbe.onProbe === undefined"), "true");
  EXPECT_EQ(Eval("threw(function() { qorFrameProbe.onProbe = 5; })"), "\"E:Invalid attribute, must a function\"");
  EXPECT_EQ(Eval("(function() { qorFrameProbe.other = 5; qorFrameProbe.onprobe = 'x';"
                 " return [qorFrameProbe.other, qorFrameProbe.onprobe]; })()"),
            "[5,\"x\"]");
  // 5 was refused: the first function still answers; then a second replaces it.
  Run("qortest.probeEvent('slow', 1)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  Run("qorFrameProbe.onProbe = function(n) { got.push('second ' + n); }; qortest.probeEvent('slow', 2)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; }));
  EXPECT_EQ(Eval("[got[0].args[0], got[1]]"), "[1,\"second 2\"]");
  // By instance number, from a library thread.
  Run("qortest.probeByNumber(qortest.probeNumber())");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "3"; }));
  EXPECT_EQ(Eval("got[2]"), "\"second byNumber\"");
}

TEST_F(ScriptFramePageTest, SlowCallsAreLoggedAndReportedFailedChecksAreNot) {
  EXPECT_EQ(Eval("(function() { qortest.stepClock(20); var r = threw(function() { return qorFrameProbe.Pair(1); });"
                 " qortest.stepClock(0); return r; })()"),
            "\"E:Invalid arguments; expecting two arguments\"");
  EXPECT_EQ(Lines("H5CallCpp Elapsed"), 0);
  EXPECT_EQ(Lines("tag : jscallTimeout"), 0);

  EXPECT_EQ(Eval("(function() { qortest.stepClock(12); var r = qorFrameProbe.Pair(1, 2); qortest.stepClock(9);"
                 " r += qorFrameProbe.Pair(3, 4); qortest.stepClock(0); return r; })()"),
            "10");
  EXPECT_EQ(Lines("H5CallCpp Elapsed"), 1);
  EXPECT_EQ(Eval("qortest.lines('H5CallCpp Elapsed')[0]"), "\"WARN FrameProbe::Execute  Pair H5CallCpp Elapsed 12\"");
  ASSERT_EQ(Lines("tag : jscallTimeout"), 1);
  const std::string report = Eval("qortest.lines('tag : jscallTimeout')[0]");
  for (const char* member : {"func : Pair", "code : 6020002", "\\\"params\\\":\\\"[1,2]\\\"", "\\\"duration\\\":12"}) {
    EXPECT_NE(report.find(member), std::string::npos) << member << " in " << report;
  }
}

TEST_F(ScriptFramePageTest, DeliveriesAfterTheContextOrTheObjectWentAreDropped) {
  Run(1, "qorFrameProbe.onProbe = function(t) { got.push(t); }");
  const std::string gone = "OnProcessSDKMessage context is nullptr. maybe has released";
  const int before = Lines(gone);
  // To both probes from a library thread; the frame goes before the
  // deliveries run, its probe held only by its pending one.
  CefRefPtr<CefProcessMessage> drop = CefProcessMessage::Create("qortest.dropFrame");
  drop->GetArgumentList()->SetString(0, "frame");
  drop->GetArgumentList()->SetString(1, "onProbe");
  drop->GetArgumentList()->SetString(2, "probe");
  ASSERT_TRUE(browser_->SendProcessMessage(PID_RENDERER, drop));
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  EXPECT_EQ(Eval("got[0].args"), "[\"late\"]");
  ASSERT_TRUE(PumpUntil([&] { return Lines(gone) == before + 1; }));
  EXPECT_EQ(Eval("qortest.lines(" + Quote(gone) + ").slice(-1)[0]"), "\"DEBUG " + gone + "\"");
  EXPECT_EQ(Eval("document.getElementsByTagName('iframe').length"), "0");

  // A number whose object was released.
  const std::string vanished = "OnProcessSDKMessage FrameProbe is nullptr. maybe has released";
  Run("qortest.probeByNumber(qortest.vanishedProbe())");
  ASSERT_TRUE(PumpUntil([&] { return Lines(vanished) == 1; }));
  EXPECT_EQ(Eval("qortest.lines(" + Quote(vanished) + ")[0]"), "\"ERROR " + vanished + "\"");
  EXPECT_EQ(Eval("got.length"), "1");
}

TEST_F(ScriptFramePageTest, SlowPageFunctionsAreLogged) {
  Run("qortest.useFakeClock(); qorFrameProbe.onProbe = function(ms) { qortest.advance(ms); got.push(ms); };"
      " qortest.probeEvent('slow', 12); qortest.probeEvent('slow', 9)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; }));
  EXPECT_EQ(Lines("FrameProbe::OnProcessSDKMessage  onProbe CefThread Elapsed 12"), 1);
  EXPECT_EQ(Lines("FrameProbe::OnProcessSDKMessage  onProbe CefThread Elapsed "), 1);
}

TEST_F(ScriptFramePageTest, BroadcastsNeverReachAReleasedObject) {
  Run("qortest.probeChurn(1000)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("qortest.probeChurnResult()[2]") == "1000"; }));
  const std::string result = Eval("qortest.probeChurnResult()");
  EXPECT_EQ(Eval("qortest.probeChurnResult()[1]"), "0") << result;
  EXPECT_GE(std::stoi(Eval("qortest.probeChurnResult()[0]")), 10) << result;
}

}  // namespace
