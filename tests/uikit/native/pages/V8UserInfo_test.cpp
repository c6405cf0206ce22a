#include "native/pages/V8UserInfo.h"

#include <gtest/gtest.h>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IVantorSignalSdk.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_app.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/logging/ElapsedTimer.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/usercenter/UserCenter.h"
#include "qortest_temp_dir.h"
#include "runner_drain.h"

namespace {

using client::UserCenter;

// The browser library's log file: lines "[...:LEVEL:file(line)] text".
class FrameworkLog {
 public:
  explicit FrameworkLog(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // Lines of that level ("INFO", "WARNING", "ERROR") whose text holds `part`.
  int Count(const std::string& level, const std::string& part) const {
    std::ifstream in(path_);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      const size_t end = line.find("] ");
      if (end == std::string::npos) continue;
      n += line.substr(0, end).find(":" + level + ":") != std::string::npos &&
           line.find(part, end + 2) != std::string::npos;
    }
    return n;
  }

 private:
  std::string path_;
};

std::atomic<int64_t> g_now_ms{0};
std::atomic<int64_t> g_fake_ns{0};
int64_t FakeNs() { return g_fake_ns.load(); }

// "advance(ms)" moves the probe clock, so a page handler takes exactly that
// long.
class Advance : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args, CefRefPtr<CefV8Value>&,
               CefString&) override {
    g_fake_ns += static_cast<int64_t>(args.at(0)->GetIntValue()) * 1000000;
    return true;
  }
  IMPLEMENT_REFCOUNTING(Advance);
};

// Members 10 and 12 (students of sub-class 11) in the centre.
const char kMembers[] =
    R"({"memberInfo":[{"classId":11,"category":11,"className":"A",
       "memberDetail":[{"userId":10,"role":"student","userName":"ten"},
                       {"userId":12,"role":"student","userName":"twelve"}]}]})";

std::string Enter(int64_t userId) {
  return "{\"userClassId\":11,\"memberDetail\":{\"userId\":" + std::to_string(userId) + ",\"role\":\"student\"}}";
}

// The kit's renderer application on this thread as the renderer main
// thread, with trusted pages that get qorUserModule.
class V8UserInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module writes into the browser library's log.
    CefSettings settings;
    settings.user_data_path = dir_ / "data";
    settings.log_file = log_.path();
    settings.log_severity = log_severity_;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    framework_ = true;
    QorV8TaskRunner::GetInstance()->SetClockForTesting([] { return g_now_ms.load(); });
    ElapsedTimer::SetClockForTesting(FakeNs);
    app_ = new client::ClientAppRenderer;
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
    // The centre is the process's: each test starts from a fresh renderer's.
    UserCenter::GetInstance()->ResetForTesting();
    UserCenter::GetInstance()->Clear(UserCenter::kClearAll);
    UserCenter::GetInstance()->OnQuerySubClassMemberRsp(kMembers);
    Drain();
    page_ = OpenPage(1);
  }
  void TearDown() override {
    Drain();
    qor::cef::StopRenderer();
    app_ = nullptr;
    // The application started the signalling SDK: a later sign-in starts it
    // afresh, without the route modules registered meanwhile.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    QorV8TaskRunner::GetInstance()->StopRunner();
    QorV8TaskRunner::GetInstance()->SetClockForTesting(nullptr);
    ElapsedTimer::SetClockForTesting(nullptr);
    if (framework_) CefShutdown();
  }
  static void Drain() {
    qortest::DrainRendererAndWorker();
  }
  // Moves the centre's clock in 1 s steps, running what falls due.
  static void AdvanceCentre(int64_t ms) {
    for (int64_t done = 0; done < ms; done += 1000) {
      g_now_ms += 1000;
      QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
      Drain();
    }
  }
  CefRefPtr<CefV8Context> OpenPage(int browser_id) {
    CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(browser_id, false);
    browsers_.push_back(browser);
    CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html");
    CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(frame);
    context->Enter();
    context->GetGlobal()->SetValue("advance", CefV8Value::CreateFunction("advance", new Advance),
                                   V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
    Eval(context, "window.calls = []; window.f = function(c, t) { calls.push([c, t]); }; 0");
    return context;
  }
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    if (!result) return "";
    if (result->IsString()) return result->GetStringValue();
    if (result->IsInt()) return std::to_string(result->GetIntValue());
    if (result->IsBool()) return result->GetBoolValue() ? "true" : "false";
    return result->IsUndefined() ? "undefined" : "";
  }
  std::string Eval(const std::string& code) { return Eval(page_, code); }
  // What a call throws, or "ok".
  std::string Throws(const std::string& call) {
    return Eval("try { qorUserModule." + call + "; 'ok' } catch (e) { e.message }");
  }

  qortest::TempDir dir_;
  FrameworkLog log_{dir_ / "framework.log"};
  cef_log_severity_t log_severity_ = LOGSEVERITY_INFO;
  bool framework_ = false;
  CefRefPtr<client::ClientAppRenderer> app_;
  std::vector<CefRefPtr<CefBrowser>> browsers_;
  CefRefPtr<CefV8Context> page_;
};

TEST_F(V8UserInfoTest, WrongCallsThrowTheirTextAndNeverAnswer) {
  const struct {
    const char* call;
    const char* text;
  } cases[] = {
      {"getAllSubClassInfo()", "Invalid arguments; expecting one arguments"},
      {"getAllSubClassInfo(1)", "Invalid arguments; first expeccting a function"},
      {"getSubClassInfo('1', f, 3)", "Invalid arguments; expecting two arguments"},
      {"getSubClassInfo(1, f)", "Invalid arguments; first expecting a string as classid"},
      {"getSubClassInfo('1', 2)", "Invalid arguments; second expecting a function as callback"},
      {"getUserInfo('1')", "Invalid arguments; expecting userid and callback arguments"},
      {"getUserInfo(1, f)", "Invalid arguments; first expecting a string as userId"},
      {"getUserArray('c', 1, 2)", "Invalid arguments; expecting four arguments"},
      {"getUserArray('c', 1.5, 2, f)", "Invalid arguments; second expecting int arguments as page"},
      {"getUserArray('c', 1, '2', f)", "Invalid arguments; third expecting int arguments as page size"},
      {"getUserArray('c', 1, 2, 3)", "Invalid arguments; forth expecting function arguments"},
      {"registerUserListener(1, [])", "Invalid arguments; first expecting string arguments"},
      {"registerUserListener('n', 5)", "Invalid arguments; secod expecting Array arguments"},
      {"unregisterUserListener('n')", "Invalid arguments; expecting two arguments"},
      {"getForbiddenUsers()", "Invalid arguments; expecting callback arguments"},
      {"getForbiddenUsers(1)", "Invalid arguments; first expecting a function as callback"},
      {"getRandomUsers(5, 1, f)", "Invalid arguments; second filter not support: 1"},
      {"getRandomUsers('5', 0, f)", "Invalid arguments; first expecting int arguments"},
      {"getRandomUsers(5, 0, 1)", "Invalid arguments; third expecting function arguments"},
      {"getHandsUpUsers(1, 2)", "Invalid arguments; expecting three arguments"},
      {"getHandsUpUsers(1, 'a', f)", "Invalid arguments; second expecting int arguments"},
  };
  for (const auto& c : cases) {
    const int logged = log_.Count("INFO", c.text);
    EXPECT_EQ(Throws(c.call), c.text) << c.call;
    EXPECT_EQ(log_.Count("INFO", c.text), logged + 1) << c.call;
  }
  Drain();
  EXPECT_EQ(Eval("String(calls.length)"), "0");

  // A name outside the nine is refused as not handled.
  page_->Enter();
  CefRefPtr<CefV8Value> module = page_->GetGlobal()->GetValue("qorUserModule");
  auto* users = dynamic_cast<client::V8UserInfo*>(module->GetUserData().get());
  ASSERT_NE(users, nullptr);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  EXPECT_FALSE(users->Execute("getFoo", module, {}, retval, exception));
  page_->Exit();
  EXPECT_EQ(exception, "getFoo method not support");
  EXPECT_EQ(log_.Count("INFO", "getFoo method not support"), 1);
  EXPECT_EQ(log_.Count("INFO", "Execute getAllSubClassInfo()"), 1);
  EXPECT_GE(log_.Count("INFO", " new V8UserInfo"), 1);
  // The function argument converts as an object without keys.
  EXPECT_EQ(log_.Count("INFO", "Execute getSubClassInfo([\"1\",{},3])"), 1);
}

TEST_F(V8UserInfoTest, IdsReadTheCWayAndAnswersComeAfterTheCall) {
  Eval("window.done = false; window.seen = null;"
       "qorUserModule.getUserInfo('12ab', function(c, t) { seen = done; f(c, t); }, 'extra'); done = true; 0");
  EXPECT_EQ(Eval("String(calls.length)"), "0");  // not before the method returned
  Drain();
  EXPECT_EQ(Eval("String(seen)"), "true");
  EXPECT_EQ(Eval("String(calls[0][0]) + ':' + JSON.parse(calls[0][1]).userId"), "1:12");

  Eval("calls = []; qorUserModule.getUserInfo('abc', f)");
  Drain();
  EXPECT_EQ(Eval("JSON.stringify(calls)"), "[[0,\"\"]]");

  // The hands-up list: member 10 raised its hand.
  UserCenter::GetInstance()->OnInteractiveNtf(
      R"({"msg":{"category":2,"priority":1,"sourceUserIdExt":{"userId":10}}})");
  Drain();
  Eval("calls = []; qorUserModule.getRandomUsers(5, 0, f); qorUserModule.getHandsUpUsers(1, 10, f)");
  Drain();
  EXPECT_EQ(Eval("calls.length + ':' + JSON.parse(calls[0][1])[0].userId + ':' + JSON.parse(calls[1][1])[0].userId"),
            "2:10:10");
}

TEST_F(V8UserInfoTest, WatchedUsersAndTheirChanges) {
  EXPECT_EQ(Eval("qorUserModule.registerUserListener('x', ['10', 20])"), "0");
  Drain();
  EXPECT_EQ(Eval("qorUserModule.registerUserListener('x', ['10'])"), "1");  // "10" and "" were added
  Drain();
  Eval("window.changes = []; qorUserModule.onUserChangeNtf = function(j) { changes.push(j); }");
  UserCenter::GetInstance()->OnEnterClassNtf(Enter(10).c_str());
  UserCenter::GetInstance()->OnEnterClassNtf(Enter(12).c_str());
  AdvanceCentre(UserCenter::kFirstEventDelayMs + UserCenter::kUserChangePeriodMs);
  ASSERT_EQ(Eval("String(changes.length)"), "1");
  EXPECT_EQ(Eval("var a = JSON.parse(changes[0]); a.length + ':' + a[0].userId"), "1:10");
}

TEST_F(V8UserInfoTest, ACallbackForAReleasedPageNeverRuns) {
  Eval("qorUserModule.getUserInfo('12', function() { window.parent.ran = true; })");
  qor::cef::RendererDestroyBrowser(browsers_[0]);
  Drain();
  EXPECT_EQ(log_.Count("INFO", "V8 Context is invalid"), 1);
}

TEST_F(V8UserInfoTest, PropertiesCountsIndexesAndEventSlots) {
  EXPECT_EQ(Eval("String(qorUserModule.OnLineCount)"), "2");
  EXPECT_EQ(Eval("String(qorUserModule.HandsUpCount)"), "0");
  UserCenter::GetInstance()->OnEnterClassNtf(Enter(14).c_str());
  UserCenter::GetInstance()->OnInteractiveNtf(
      R"({"msg":{"category":2,"priority":1,"sourceUserIdExt":{"userId":12}}})");
  Drain();
  EXPECT_EQ(Eval("String(qorUserModule.OnLineCount)"), "3");
  EXPECT_EQ(Eval("String(qorUserModule.HandsUpCount)"), "1");
  EXPECT_EQ(Eval("String(Object.keys(qorUserModule).indexOf('OnLineCount') >= 0)"), "true");
  EXPECT_EQ(Eval("String(qorUserModule.OffLineCount)"), "undefined");

  EXPECT_EQ(Eval("try { qorUserModule[0]; 'read' } catch (e) { e.message }"), "attribute index: 0 not exits");
  EXPECT_EQ(Eval("try { qorUserModule[0] = 1; 'written' } catch (e) { e.message }"), "attribute index: 0 not exits");
  EXPECT_EQ(Eval("try { qorUserModule.onUserChangeNtf = 'x'; 'stored' } catch (e) { e.message }"),
            "Invalid attribute, must a function");
  Eval("window.which = 0; qorUserModule.onOnlineNumberNtf = function() { which = 1; };"
       "qorUserModule.onOnlineNumberNtf = function(n) { which = 2; count = n; }; qorUserModule.foo = 7");
  EXPECT_EQ(Eval("String(qorUserModule.foo)"), "7");
  UserCenter::BroadcastUserMessage("onOnlineNumberNtf", int64_t{3});
  EXPECT_EQ(Eval("which + ':' + count + ':' + (count === 3)"), "2:3:true");
}

TEST_F(V8UserInfoTest, PushedEventsReachEveryPageAndSlowHandlersAreReported) {
  CefRefPtr<CefV8Context> second = OpenPage(2);
  const std::string handler =
      "window.got = []; qorUserModule.onOnlineNumberNtf = function(n) { got.push(n); advance(window.cost || 0); }; 0";
  Eval(handler);
  Eval(second, handler);
  AdvanceCentre(UserCenter::kFirstEventDelayMs);
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[2]");
  EXPECT_EQ(Eval(second, "JSON.stringify(got)"), "[2]");

  // A worker thread's push waits for the renderer thread.
  std::thread([] { UserCenter::BroadcastUserMessage("onOnlineNumberNtf", int64_t{5}); }).join();
  Drain();
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[2,5]");

  Eval("cost = 12");
  Eval(second, "cost = 9");
  UserCenter::BroadcastUserMessage("onOnlineNumberNtf", int64_t{6});
  EXPECT_EQ(log_.Count("WARNING", "onOnlineNumberNtf CefThread Elapsed 12"), 1);
  EXPECT_EQ(log_.Count("WARNING", "CefThread Elapsed"), 1);

  // The second page goes while an event for it waits.
  std::thread([] { UserCenter::BroadcastUserMessage("onOnlineNumberNtf", int64_t{7}); }).join();
  qor::cef::RendererDestroyBrowser(browsers_[1]);
  Drain();
  EXPECT_GE(log_.Count("ERROR", "V8 Context is invalid"), 1);
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[2,5,6,7]");
}

// Under a minimum level above info the module's info lines stay out.
class V8UserInfoWarningLogTest : public V8UserInfoTest {
 protected:
  V8UserInfoWarningLogTest() { log_severity_ = LOGSEVERITY_WARNING; }
};

TEST_F(V8UserInfoWarningLogTest, InfoLinesStayOutOfTheLog) {
  EXPECT_EQ(Throws("getAllSubClassInfo()"), "Invalid arguments; expecting one arguments");
  EXPECT_EQ(log_.Count("INFO", "Invalid arguments"), 0);
  EXPECT_EQ(log_.Count("INFO", "Execute getAllSubClassInfo"), 0);
  EXPECT_EQ(log_.Count("INFO", "new V8UserInfo"), 0);
}

}  // namespace
