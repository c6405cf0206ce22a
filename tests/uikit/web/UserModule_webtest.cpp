// The page's user module in the kit's renderer application inside WebKit's
// web processes: a classroom page and its same-origin frame, a user centre
// holding members 10 and 12 filled through its own interface, and the
// page's own script making every call.

#include <gtest/gtest.h>

#include <sstream>

#include "room_page_fixture.h"

namespace {

const char kMembers[] =
    R"({"memberInfo":[{"classId":11,"category":11,"className":"A",)"
    R"("memberDetail":[{"userId":10,"role":"student","userName":"ten"},)"
    R"({"userId":12,"role":"student","userName":"twelve"}]}]})";

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

class UserModuleTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script = "<script>var calls = []; var f = function(c, t) { calls.push([c, t]); };</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof qorUserModule") == "\"object\""; }));
    // The centre's timers run on a clock the test moves.
    Run("qortest.useCentreClock(); qortest.members(" + Quoted(kMembers) + ")");
    // The centre loads the members on its own runner.
    ASSERT_TRUE(PumpUntil([&] { return Eval("qorUserModule.OnLineCount") == "2"; }));
  }
  // Lines holding `part` that the module wrote, from its web process, into
  // the browser library's log.
  int Logged(const std::string& part) const {
    std::istringstream log(FrameworkLog());
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find(part) != std::string::npos;
    return n;
  }
};

TEST_F(UserModuleTest, WrongCallsThrowTheirTextAndTheCallbackNeverRuns) {
  const struct {
    const char* call;
    const char* text;
  } cases[] = {
      {"getAllSubClassInfo()", "Invalid arguments; expecting one arguments"},
      {"getAllSubClassInfo(1)", "Invalid arguments; first expeccting a function"},
      {"getSubClassInfo('1', f, 3)", "Invalid arguments; expecting two arguments"},
      {"getSubClassInfo(1, f)", "Invalid arguments; first expecting a string as classid"},
      {"getUserInfo('1')", "Invalid arguments; expecting userid and callback arguments"},
      {"getUserArray('c', 1, '2', f)", "Invalid arguments; third expecting int arguments as page size"},
      {"getUserArray('c', 1, 2, 3)", "Invalid arguments; forth expecting function arguments"},
      {"registerUserListener('n', 5)", "Invalid arguments; secod expecting Array arguments"},
      {"getForbiddenUsers(1)", "Invalid arguments; first expecting a function as callback"},
      {"getRandomUsers(5, 1, f)", "Invalid arguments; second filter not support: 1"},
      {"getHandsUpUsers(1, 2)", "Invalid arguments; expecting three arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const int logged = Logged(c.text);
    EXPECT_EQ(Eval(std::string("(function() { try { qorUserModule.") + c.call +
                   "; return 'returned'; } catch (e) { return e.message; } })()"),
              std::string("\"") + c.text + "\"");
    EXPECT_EQ(Logged(c.text), logged + 1);
  }
  // Answers would come as tasks after the calls: a round trip later, none.
  Eval("qortest.contextId()");
  EXPECT_EQ(Eval("calls.length"), "0");
  // A name outside the module's nine is no method of it.
  EXPECT_EQ(Eval("typeof qorUserModule.getFoo"), "\"undefined\"");
}

TEST_F(UserModuleTest, IdsCallbacksAndWatchedUsers) {
  // "12ab" reads as 12; the answer comes after the method returned.
  Run("window.done = false; window.seen = null; qorUserModule.getUserInfo('12ab', function(c, t) {"
      " seen = done; f(c, t); }, 'extra'); done = true; qorUserModule.getUserInfo('abc', f)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("calls.length") == "2"; }));
  EXPECT_EQ(Eval("[seen, calls[0][0], JSON.parse(calls[0][1]).userId, calls[1][0], calls[1][1]]"),
            "[true,1,12,0,\"\"]");
  // Member 12 raises a hand: the hands-up list (kind 2) holds it.
  Run("qortest.interactive('{\"msg\":{\"category\":2,\"priority\":1,\"sourceUserIdExt\":{\"userId\":12}}}');"
      " calls = []; qorUserModule.getRandomUsers(5, 0, f)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("calls.length") == "1"; }));
  EXPECT_EQ(Eval("[calls[0][0], JSON.parse(calls[0][1])[0].userId]"), "[1,12]");

  // Watching: "10" and an empty text are added; the set's size before.
  EXPECT_EQ(Eval("qorUserModule.registerUserListener('x', ['10', 20])"), "0");
  // The centre adds them on its own runner: a query's answer, which comes
  // from that runner after them, is the sign they are in.
  Run("window.added = false; qorUserModule.getUserInfo('10', function() { added = true; })");
  ASSERT_TRUE(PumpUntil([&] { return Eval("added") == "true"; }));
  EXPECT_EQ(Eval("qorUserModule.registerUserListener('x', ['10'])"), "1");
  Run("window.changes = [];"
      " qorUserModule.onUserChangeNtf = function(j) { changes.push(j); }");
  Eval("qortest.entered('{\"userClassId\":11,\"memberDetail\":{\"userId\":10,\"role\":\"student\"}}')");
  Eval("qortest.entered('{\"userClassId\":11,\"memberDetail\":{\"userId\":12,\"role\":\"student\"}}')");
  // The centre's first report, then its change period, one step at a time.
  ASSERT_TRUE(PumpUntil([&] {
    Eval("qortest.advanceCentre(1000)");
    return Eval("changes.length") != "0";
  }));
  // Member 10 is in the change (12, whose hand went up, may be too).
  EXPECT_EQ(Eval("JSON.parse(changes[0]).some(function(u) { return u.userId === 10 && u.status === 1; })"), "true")
      << Eval("changes[0]");
}

TEST_F(UserModuleTest, PropertiesAndPushedEventsInEveryContext) {
  EXPECT_EQ(Eval("[qorUserModule.OnLineCount, qorUserModule.HandsUpCount]"), "[2,0]");
  EXPECT_EQ(Eval("(function() { try { qorUserModule[0]; } catch (e) { return e.message; } })()"),
            "\"attribute index: 0 not exits\"");
  EXPECT_EQ(Eval("(function() { try { qorUserModule[0] = 1; } catch (e) { return e.message; } })()"),
            "\"attribute index: 0 not exits\"");
  EXPECT_EQ(Eval("(function() { try { qorUserModule.onUserChangeNtf = 'x'; } catch (e) { return e.message; } })()"),
            "\"Invalid attribute, must a function\"");
  const std::string handler =
      "window.got = []; qorUserModule.onOnlineNumberNtf = function() { got.push(-1); };"
      " qorUserModule.onOnlineNumberNtf = function(n) { got.push(n); qortest.advance(window.cost || 0); };"
      " qorUserModule.foo = 7";
  Run(0, handler);
  Run(1, handler);
  EXPECT_EQ(Eval("qorUserModule.foo"), "7");

  // From another thread to both contexts; the handler's cost on the
  // page-call clock decides the warning.
  const int slow = Logged("onOnlineNumberNtf CefThread Elapsed 12");
  const int any = Logged("CefThread Elapsed");
  Run("qortest.useFakeClock(); cost = 12");
  Run(1, "cost = 9");
  Eval("qortest.userPush('onOnlineNumberNtf', 3)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1" && Eval(1, "got.length") == "1"; }));
  EXPECT_EQ(Eval("[got[0], typeof got[0]]"), "[3,\"number\"]");
  EXPECT_EQ(Eval(1, "got"), "[3]");
  EXPECT_EQ(Logged("onOnlineNumberNtf CefThread Elapsed 12"), slow + 1);
  EXPECT_EQ(Logged("CefThread Elapsed"), any + 1);

  // A callback of a frame removed before its answer never runs.
  const int invalid = Logged("V8 Context is invalid");
  Run("window.ran = false; frames[0].qorUserModule.getUserInfo('12', function() { ran = true; });"
      " document.body.removeChild(document.querySelector('iframe'))");
  ASSERT_TRUE(PumpUntil([&] { return Logged("V8 Context is invalid") != invalid; }));
  EXPECT_EQ(Eval("ran"), "false");
}

}  // namespace
