/*
 * Drives the page object qorSignalModule end to end: scripts run in a page, and the tests look at
 * what they return or throw, what is logged, what reaches the browser process and which page
 * functions are called later. The test thread plays the renderer main thread, so results handed
 * over from other threads wait until a test drains the queue or runs renderer tasks. The base
 * fixture puts recording or stepping replacements in place of the adapter, the clocks and the
 * sleep. A second fixture adds a configuration, launcher callbacks and a recording video back-end
 * for the class life cycle, and a third signs in at a signalling test server. Much of the state
 * behind them belongs to the process, so the fixtures set it on the way in and put hooks back on
 * the way out.
 */
#include "native/pages/V8SignalSDK.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AppDoc.h"
#include "IVantorSignalSdk.h"
#include "IVideoSdk.h"
#include "KitFolders.h"
#include "QorUiKit.h"
#include "QuvsdkLifecycleExports.h"
#include "business/CBusiDataMgr.h"
#include "native/media/CdnPushUrl.h"
#include "qortest_temp_dir.h"
#include "business/Business.h"
#include "business/BusinessRequests.h"
#ifdef QOR_SIGNAL_SERVER
#include "base/MsgData.pb.h"
#include "class/class.pb.h"
#include "class/classextra.pb.h"
#include "kit_signal_server.h"
#endif
#include "cef/cef_app.h"
#include "cef/cef_renderer.h"
#include "native/usercenter/UserCenter.h"
#include "native/userstatus/UserClassStatusMgr.h"
#include "qortest_subprocess.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/logging/ElapsedTimer.h"
#include "native/script/QorV8TaskRunner.h"
#include "runner_drain.h"
#include "fresh_process.h"

namespace {

using client::ClientAppRenderer;
using client::V8SignalSDK;

// Keeps level, text and logger name of an event in one tuple, so a test can ask for a text at one
// level or from one logger.
class Capture : public log4cplus::Appender {
 public:
  // destructorImpl closes the appender through a virtual call and so has to run while this class
  // is still whole.
  ~Capture() override { destructorImpl(); }
  void close() override {}
  int Count(log4cplus::LogLevel level, const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    // The level must match exactly: a WARN line is not found when ERROR is asked for, which lets
    // tests tell apart equal texts at different levels.
    for (const auto& [l, text, logger] : lines_) n += l == level && text.find(part) != std::string::npos;
    return n;
  }
  // Lines holding `part` that the logger `name` wrote.
  int From(const std::string& name, const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& [l, text, logger] : lines_) n += logger == name && text.find(part) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    // Events are logged from the tests' worker threads as well as from the renderer thread, hence
    // the lock on writing and reading.
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(event.getLogLevel(), event.getMessage(), event.getLoggerName());
  }

 private:
  std::mutex lock_;
  std::vector<std::tuple<log4cplus::LogLevel, std::string, std::string>> lines_;
};

// A probe clock that moves by the step on every reading, so a timed
// stretch between two readings takes exactly the step.
std::atomic<int64_t> g_ns{0};
// Nanoseconds for each reading. 12 * 1000000 makes a timed call last 12 ms without waiting; 0
// makes it last no time at all.
std::atomic<int64_t> g_step_ns{0};
// The addition returns the new value, so from 0 with a step of 12000000 the readings are 12000000,
// 24000000 and so on.
int64_t SteppingNs() { return g_ns += g_step_ns.load(); }

// "broadcast()" hands an onEnterClassRsp to every page from inside a page
// function.
class Broadcast : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    // The message is built like one from outside, but it is sent on the renderer thread while a
    // page function is still on the stack, which is the nested case the broadcast test needs.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onEnterClassRsp");
    message->GetArgumentList()->SetString(0, "nested");
    client::V8SignalSDK::BroadcastSDKMessage(message);
    return true;
  }
  IMPLEMENT_REFCOUNTING(Broadcast);
};

// The signal adapter as the sign-in methods see it: records each call and
// answers as told.
class RecordingAdapter : public vantor::IVantorSignalSdk {
 public:
  ~RecordingAdapter() override = default;
  bool SetAppInfo(const char* id, const char* token) override {
    // The C strings are appended as they are, so the recorder expects non-null pointers. Calls are
    // kept as text, which lets a whole sequence be compared at once.
    calls.push_back("SetAppInfo(" + std::string(id) + "," + token + ")");
    return true;
  }
  bool Login(unsigned long long ssoid, const char* name, const char* third) override {
    // An omitted third argument shows as nothing before the bracket: the page's Login(42, 't') is
    // recorded as "Login(42,t,)".
    calls.push_back("Login(" + std::to_string(ssoid) + "," + name + "," + third + ")");
    return answer;
  }
  bool Logout() override {
    calls.push_back("Logout()");
    return answer;
  }
  bool SetLogFilter(int level, const char* path) override {
    calls.push_back("SetLogFilter(" + std::to_string(level) + "," + path + ")");
    return true;
  }
  void SetEventHandler(vantor::IVantorSignalEventHandler* handler) override { this->handler = handler; }

  std::vector<std::string> calls;  // renderer thread
  // Steers Login and Logout; the other two recorded calls return true whatever it says.
  bool answer = true;
  vantor::IVantorSignalEventHandler* handler = nullptr;
};

std::mutex g_sent_lock;
// Filled by the send function given to StartRenderer and read through Sent, both under
// g_sent_lock. It outlives a single test, so SetUp empties it.
std::vector<std::string> g_sent;  // messages to the browser process

// The kit's renderer application on this thread as the renderer main
// thread, with trusted pages that get qorSignalModule.
class V8SignalSDKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    capture_ = new Capture;
    root_.addAppender(log4cplus::SharedAppenderPtr(capture_));
    // With the step at 0 no call seems slow, so timing lines appear only where a test raises the
    // step.
    ElapsedTimer::SetClockForTesting(SteppingNs);
    g_step_ns = 0;
    {
      std::lock_guard<std::mutex> guard(g_sent_lock);
      g_sent.clear();
    }
    // The time of the last refresh is static. Without this reset a refresh in one test could make
    // the first one in the next look too quick.
    V8SignalSDK::ResetRefreshForTesting();
    // This hook and the sleep hook capture the fixture, so TearDown has to take them out before it
    // is destroyed. The recorded sleep also spares the test the real wait.
    V8SignalSDK::SetRefreshClockForTesting([this] { return wall_.load(); });
    V8SignalSDK::SetSleepForTesting([this](int seconds) { slept_.push_back(seconds); });
    // Must be set before the first page opens, since the page's object installs its event observer
    // in the adapter.
    V8SignalSDK::SetSignalAdapterForTesting(&adapter_);
    app_ = new ClientAppRenderer;
    // The application starts the SDK; these pages run without one.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage> message) {
      std::lock_guard<std::mutex> guard(g_sent_lock);
      g_sent.push_back(message->GetName());
    });
    // The page comes last: opening it creates the object under test, which needs the running
    // renderer and the hooks above.
    page_ = OpenPage(1);
  }
  void TearDown() override {
    // Deliveries still waiting run while the pages and hooks exist; only then are the renderer and
    // the worker stopped.
    Drain();
    qor::cef::StopRenderer();
    app_ = nullptr;
    QorV8TaskRunner::GetInstance()->StopRunner();
    ElapsedTimer::SetClockForTesting(nullptr);
    V8SignalSDK::SetRefreshClockForTesting(nullptr);
    V8SignalSDK::SetSleepForTesting(nullptr);
    V8SignalSDK::SetSignalAdapterForTesting(nullptr);
    // Sign-in events and refreshes leave their reason behind.
    client::UserClassStatusMgr::GetInstance()->SetClassReason(client::QOR_CLASS_REASON_DEFAULT);
    root_.removeAppender(log4cplus::SharedAppenderPtr(capture_));
    root_.setLogLevel(level_);
  }
  static void Drain() {
    qortest::DrainRendererAndWorker();
  }
  static int Sent(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_sent_lock);
    int n = 0;
    // Compares whole names, unlike the log counters, which look for a part.
    for (const std::string& sent : g_sent) n += sent == name;
    return n;
  }
  CefRefPtr<CefV8Context> OpenPage(int browser_id) {
    CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(browser_id, false);
    // Tests address browsers by position: browsers_[0] belongs to the page from SetUp,
    // browsers_[1] to a second page opened by the test.
    browsers_.push_back(browser);
    CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html");
    CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(frame);
    // The handlers keep the arguments as an array, so its length shows whether a third one was
    // passed. Sign-in events go into the same list with 'login' in front, which preserves the
    // order between the two kinds.
    Eval(context, "window.got = []; qorSignalModule.onEnterClassRsp = function() {"
                  " got.push(Array.prototype.slice.call(arguments)); };"
                  "qorSignalModule.onLoginConnect = function(c, u) { got.push(['login', c, u]); }; 0");
    return context;
  }
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    if (!result) return "";
    // Only strings come through as text. A number gives "", so scripts wrap numbers and booleans
    // in String().
    if (result->IsString()) return result->GetStringValue();
    return result->IsUndefined() ? "undefined" : "";
  }
  std::string Eval(const std::string& code) { return Eval(page_, code); }
  CefRefPtr<V8SignalSDK> SignalOf(CefRefPtr<CefV8Context> context) {
    // A delegate belongs to the page when its stored context id equals the id of the page's
    // context. The cast passes over delegates of other kinds, and null comes back when none fits.
    const std::int64_t id = ClientAppRenderer::FindInstanceId(context);
    for (auto* delegate : *app_->delegates()) {
      auto* object = dynamic_cast<V8SignalSDK*>(delegate);
      if (object && object->context_id() == id) return object;
    }
    return nullptr;
  }

  RecordingAdapter adapter_;
  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Capture* capture_ = nullptr;
  CefRefPtr<ClientAppRenderer> app_;
  std::vector<CefRefPtr<CefBrowser>> browsers_;
  CefRefPtr<CefV8Context> page_;
  // Counted in seconds by the refresh limit. Atomic because the clock hook can be called from
  // another thread than the one that moves it.
  std::atomic<int64_t> wall_{1000000};
  std::vector<int> slept_;
};

TEST_F(V8SignalSDKTest, ResultsReachTheStoredFunctionInOrder) {
  CefRefPtr<V8SignalSDK> signal = SignalOf(page_);
  ASSERT_TRUE(signal);
  std::thread sdk([&] {
    // The last argument is the serial: -1 means none and leaves the page with two arguments, while
    // 0 in the next call is a real serial and is passed on as the third.
    signal->OnResponse("onEnterClassRsp", "{\"r\":1}", 200, -1);
    signal->OnResponse("onEnterClassRsp", "{}", 5, 0);
    // A null text reaches the page as an empty string. The two calls after this one, with a null
    // and an empty event name, leave no trace.
    signal->OnResponse("onEnterClassRsp", nullptr, 2, 42);
    signal->OnResponse(nullptr, "{}", 0, -1);
    signal->OnResponse("", "{}", 0, -1);
  });
  sdk.join();
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[]");  // nothing before the renderer thread runs
  Drain();
  // Three entries for five calls, in the order they were made on the other thread.
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[[\"{\\\"r\\\":1}\",200],[\"{}\",5,0],[\"\",2,42]]");

  // Slot rules: a non-function throws and keeps the function; other names
  // are ordinary properties that no event calls.
  EXPECT_EQ(Eval("try { qorSignalModule.onEnterClassRsp = 1; 'stored' } catch (e) { e.message }"),
            "Invalid attribute, must a function");
  Eval("window.foo = 0; qorSignalModule.onFoo = function() { foo++; }; got = []");
  EXPECT_EQ(Eval("typeof qorSignalModule.onFoo"), "function");
  // The name is a plain property and no event slot, so foo stays 0. Both calls are made on the
  // renderer thread and delivered inside the call, which is why no Drain is needed before the
  // check.
  signal->OnResponse("onFoo", "{}", 0, -1);
  signal->OnResponse("onEnterClassRsp", "{}", 1, -1);
  EXPECT_EQ(Eval("foo + ':' + got.length"), "0:1");

  // A burst from one worker thread keeps its order.
  Eval("got = []");
  std::thread burst([&] {
    // The index travels as the code, so comparing g[1] with the position proves both that nothing
    // was lost and that nothing was swapped.
    for (int i = 0; i < 1000; ++i) signal->OnResponse("onEnterClassRsp", "", i, -1);
  });
  burst.join();
  Drain();
  EXPECT_EQ(Eval("String(got.length === 1000 && got.every(function(g, i) { return g[1] === i; }))"), "true");
}

TEST_F(V8SignalSDKTest, CallFrameTimesOnlyHandledCalls) {
  EXPECT_EQ(Eval("qorSignalModule.GetVersion()").empty(), false);
  // Guards the number of enumerable members on the page object; adding or removing a method means
  // changing this figure.
  EXPECT_EQ(Eval("String(Object.keys(qorSignalModule).length)"), "48");

  g_step_ns = 12 * 1000000;
  // The surplus arguments do not disturb the method, but the log line shows them as they came.
  EXPECT_EQ(Eval("qorSignalModule.GetSDKVersion(1, 'a')"), "");
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute GetSDKVersion([1,\"a\"])"), 1);
  // The text has two blanks after "Execute", and the 12 comes from the stepping clock.
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "V8SignalSDK::Execute  GetSDKVersion H5CallCpp Elapsed 12"), 1);
  // 9 ms stays below the limit for the warning, so the count after the call is still the 1 from
  // before.
  g_step_ns = 9 * 1000000;
  Eval("qorSignalModule.GetSDKVersion()");
  // A call without arguments is logged as null and not as an empty list.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute GetSDKVersion(null)"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), 1);

  // A name outside the method table is not handled, and not timed.
  g_step_ns = 12 * 1000000;
  CefRefPtr<V8SignalSDK> signal = SignalOf(page_);
  ASSERT_TRUE(signal);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // Execute is called directly here, without a script around it, so the test enters the context
  // itself.
  page_->Enter();
  // False tells the caller that the name was not handled. The clock is back at 12 ms, so a timed
  // call would have added a warning.
  EXPECT_FALSE(signal->Execute("NoSuchMethod", nullptr, {}, retval, exception));
  page_->Exit();
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), 1);
}

TEST_F(V8SignalSDKTest, BroadcastsReachEveryPageAndGoneOnesAreLogged) {
  CefRefPtr<CefV8Context> second = OpenPage(2);
  std::thread adapter([] {
    CefRefPtr<CefProcessMessage> login = CefProcessMessage::Create("onLoginConnect");
    login->GetArgumentList()->SetInt(0, 200);
    login->GetArgumentList()->SetInt(1, 1);
    // Sent without naming a page: the broadcast finds the live ones itself. It runs on a foreign
    // thread, so both pages see it only after the drain.
    V8SignalSDK::BroadcastSDKMessage(login);
  });
  adapter.join();
  Drain();
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[[\"login\",200,1]]");
  EXPECT_EQ(Eval(second, "JSON.stringify(got)"), "[[\"login\",200,1]]");

  // A broadcast from inside a page handler, on the renderer thread.
  page_->Enter();
  // Puts a native function into the first page so that its onLogout handler can broadcast while a
  // broadcast is being delivered.
  page_->GetGlobal()->SetValue("broadcast", CefV8Value::CreateFunction("broadcast", new Broadcast),
                               V8_PROPERTY_ATTRIBUTE_NONE);
  page_->Exit();
  Eval("qorSignalModule.onLogout = function() { got.push('out'); broadcast(); }; 0");
  Eval(second, "qorSignalModule.onLogout = function() { got.push('out'); }; 0");
  std::thread([] { V8SignalSDK::BroadcastSDKMessage(CefProcessMessage::Create("onLogout")); }).join();
  Drain();
  // got[0] is the earlier sign-in, got[1] the sign-out and got[2] the nested result, whose first
  // argument is "nested".
  EXPECT_EQ(Eval("got.length + ':' + got[1] + ':' + got[2][0]"), "3:out:nested");
  // The second page receives the same three events; here just their number is checked.
  EXPECT_EQ(Eval(second, "String(got.length)"), "3");

  // The second page navigates while a result for it waits. (Pages of
  // earlier tests in this process may have logged the same line above.)
  const std::string gone = "OnProcessSDKMessage context is nullptr. maybe has released onEnterClassRsp";
  const int before = capture_->Count(log4cplus::WARN_LOG_LEVEL, gone);
  CefRefPtr<V8SignalSDK> signal = SignalOf(second);
  ASSERT_TRUE(signal);
  // The reference in signal keeps the object alive, so what the waiting delivery finds missing is
  // the context. It logs a warning and drops the result.
  std::thread([&] { signal->OnResponse("onEnterClassRsp", "{}", 0, -1); }).join();
  // Has to happen after the result was queued and before the drain, or the delivery would still
  // find the page.
  qor::cef::RendererDestroyBrowser(browsers_[1]);
  Drain();
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, gone), before + 1);

  // An object gone before its posted delivery ran (one that never made
  // its page object is not live either).
  CefRefPtr<V8SignalSDK> orphan =
      new V8SignalSDK(nullptr, browsers_[0], ClientAppRenderer::FindInstanceId(page_));
  std::thread([&] { orphan->OnResponse("onEnterClassRsp", "{}", 0, -1); }).join();
  // The log names a vanished object by its address in decimal, which has to be read while the
  // object still exists.
  const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(orphan.get()));
  // The last reference goes while the delivery is queued: that delivery does not keep its object
  // alive and must find out that it is gone. This is logged as an error, unlike the lost context
  // above.
  orphan = nullptr;
  Drain();
  EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, "V8SignalSDK " + address + ". maybe has released onEnterClassRsp"),
            1);
}

TEST_F(V8SignalSDKTest, StatusChangesRefreshAtMostOnceInSixSeconds) {
  client::CBusiDataMgr* data = client::CBusiDataMgr::GetInstance();
  // The flag lives in a process-wide object and is put back to false before each step, so that a
  // true can only come from the refresh being checked.
  data->SetWindowFlag(false);
  auto status = [&](std::vector<int> args) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onOSStatusChanged");
    for (size_t i = 0; i < args.size(); ++i) message->GetArgumentList()->SetInt(i, args[i]);
    // Returns whether the page's side consumed the message, which it does in each case here, even
    // when there is nothing to do.
    return qor::cef::RendererDeliverMessage(browsers_[0], message);
  };
  EXPECT_TRUE(status({1}));  // consumed, does nothing
  // The first value has to be 1 for a refresh. With 2 the message is only logged and the second
  // value, the delay, is not used.
  EXPECT_TRUE(status({2, 3}));
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "onOSStatusChanged: Nothing to do"), 1);
  EXPECT_EQ(Sent("onRefreshClient"), 0);
  EXPECT_FALSE(data->GetWindowFlag());

  EXPECT_TRUE(status({1, 3}));
  // The second value is the delay in seconds. It reaches the sleep hook once, before the refresh
  // goes to the browser process.
  EXPECT_EQ(slept_, std::vector<int>{3});
  EXPECT_EQ(Sent("onRefreshClient"), 1);
  EXPECT_TRUE(data->GetWindowFlag());
  data->SetWindowFlag(false);
  // Five seconds after the refresh the next one is dropped whole: no message, and the window flag
  // stays false.
  wall_ += 5;
  EXPECT_TRUE(status({1, 0}));
  EXPECT_EQ(Sent("onRefreshClient"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute RefreshClient too quick."), 1);
  EXPECT_FALSE(data->GetWindowFlag());
  // Now six seconds since the refresh that went through, which is enough. The refused attempt in
  // between did not start the interval again.
  wall_ += 1;
  EXPECT_TRUE(status({1, -2}));
  EXPECT_EQ(Sent("onRefreshClient"), 2);
  // Neither the delay of 0 nor the one of -2 led to a sleep, so the list still holds the single 3.
  EXPECT_EQ(slept_, std::vector<int>{3});
  // With the clock behind the last refresh the elapsed time is negative and counts as too quick.
  wall_ -= 100;  // the clock set back
  EXPECT_TRUE(status({1, 0}));
  EXPECT_EQ(Sent("onRefreshClient"), 2);

  // From a worker thread the refresh runs on the renderer thread.
  wall_ += 200;
  CefRefPtr<V8SignalSDK> signal = SignalOf(page_);
  data->SetWindowFlag(false);
  // Off the renderer thread the call only queues the refresh: the count is still 2 after the join
  // and becomes 3 in the drain.
  std::thread([&] { signal->refreshClient(browsers_[0]); }).join();
  EXPECT_EQ(Sent("onRefreshClient"), 2);
  Drain();
  EXPECT_EQ(Sent("onRefreshClient"), 3);
  EXPECT_TRUE(data->GetWindowFlag());
  // Leaves the shared flag as later tests expect it.
  data->SetWindowFlag(false);
}

// A bad argument ends the call with an exception and an error line, before the adapter is asked
// and before a time is taken.
TEST_F(V8SignalSDKTest, SignInMethodsCheckTheirArgumentsBeforeTheAdapter) {
  struct Row {
    const char* call;
    const char* thrown;
  };
  // Login only needs its first two arguments and checks a third if there is one, while SetAppId
  // and SetLogFilter insist on exactly two. An id has to be a non-negative number: neither -1 nor
  // the string '42' passes.
  const Row rows[] = {
      {"Login(-1, 't')", "Invalid arguments; first expecting int"},
      {"Login('42', 't')", "Invalid arguments; first expecting int"},
      {"Login(42)", "Invalid arguments; expecting two arguments"},
      {"Login(42, 7)", "Invalid arguments; second expecting string"},
      {"Login(42, 't', 3)", "Invalid arguments; third expecting string"},
      {"SetAppId('a', 'b', 'c')", "Invalid arguments; expecting two arguments"},
      {"SetAppId(1, 'b')", "Invalid arguments; first expecting a string"},
      {"SetAppId('a', 2)", "Invalid arguments; second expecting a string"},
      {"SetLogFilter(12, 'a', 'b')", "Invalid arguments; expecting two arguments"},
      {"SetLogFilter(1.5, 'a')", "Invalid arguments; first expecting a uint"},
      {"SetLogFilter(12, 3)", "Invalid arguments; second expecting a string"},
  };
  // Long enough for a timing warning, so the zero at the end means that rejected calls are not
  // timed.
  g_step_ns = 12 * 1000000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // Several rows share one text, for instance both bad ids for Login, so each row is measured
    // against the count before it.
    const int logged = capture_->Count(log4cplus::ERROR_LOG_LEVEL, row.thrown);
    // When the call throws, the assignment to window.r does not take place, so its staying
    // undefined shows that no value was returned.
    EXPECT_EQ(Eval(std::string("try { window.r = qorSignalModule.") + row.call + "; 'returned' } catch (e) { e.message }"),
              row.thrown);
    EXPECT_EQ(Eval("String(window.r)"), "undefined");
    EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, row.thrown), logged + 1);
  }
  EXPECT_TRUE(adapter_.calls.empty());
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), 0);
}

TEST_F(V8SignalSDKTest, SignInMethodsCallTheAdapterAndKeepTheUser) {
  client::CBusiDataMgr* data = client::CBusiDataMgr::GetInstance();
  // Three non-zero ids, so that the zero sum below proves that signing in forgets the class of the
  // previous user.
  data->SetClassId(7);
  data->SetUserClassId(8);
  data->SetMainClassId(9);
  adapter_.answer = false;  // refused: the user is stored all the same
  EXPECT_EQ(Eval("String(qorSignalModule.Login(42, 't'))"), "false");
  // The class ids and the user are changed although the adapter refused, so the false answer does
  // not mean that nothing happened.
  EXPECT_EQ(adapter_.calls, std::vector<std::string>{"Login(42,t,)"});
  EXPECT_EQ(data->GetClassId() + data->GetUserClassId() + data->GetMainClassId(), 0u);
  EXPECT_EQ(data->GetUserId(), "42");
  EXPECT_EQ(data->GetUserIdValue(), 42u);
  EXPECT_EQ(data->GetLoginText(), "t");

  adapter_.answer = true;
  adapter_.calls.clear();
  g_step_ns = 12 * 1000000;
  // 4294967295 is the largest unsigned 32-bit id and passes; Login ignores its fourth argument.
  // The doubled escapes leave single backslashes in the page's string.
  EXPECT_EQ(Eval("String([qorSignalModule.SetAppId('app', 'tok'), qorSignalModule.Login(4294967295, 'u', 'x', 5),"
                 " qorSignalModule.SetLogFilter(12, '../x/a.log'), qorSignalModule.SetLogFilter(3, 'C:\\\\l\\\\b.log'),"
                 " qorSignalModule.Logout()])"),
            "true,true,true,true,true");
  // Only the file name of a log path reaches the adapter, with either kind of slash: '../x/a.log'
  // becomes a.log, and the Windows path becomes b.log.
  EXPECT_EQ(adapter_.calls, (std::vector<std::string>{"SetAppInfo(app,tok)", "Login(4294967295,u,x)",
                                                      "SetLogFilter(12,a.log)", "SetLogFilter(3,b.log)", "Logout()"}));
  // The log keeps the path as the page wrote it, before it was cut down.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "SetLogFilter(12, ../x/a.log)"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "V8SignalSDK::Execute  Login H5CallCpp Elapsed 12"), 1);
  // One warning for each of the five calls in the script. The refused Login earlier ran with a
  // step of 0 and adds none.
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), 5);
  // Every object installs the one observer.
  EXPECT_EQ(adapter_.handler, static_cast<vantor::IVantorSignalEventHandler*>(client::V8SignalObserver::GetInstance()));
}

TEST_F(V8SignalSDKTest, AdapterEventsReachEveryPage) {
  CefRefPtr<CefV8Context> second = OpenPage(2);
  // The reason is process-wide, so it starts from the default and the change seen below must come
  // from these events.
  client::UserClassStatusMgr::GetInstance()->SetClassReason(client::QOR_CLASS_REASON_DEFAULT);
  vantor::IVantorSignalEventHandler* observer = client::V8SignalObserver::GetInstance();
  std::thread([&] {
    // 2^32 + 1 separates the two uses of the id: the data object keeps the full 4294967297, while
    // the page is given the low 32 bits, 1.
    observer->onLoginConnect(200, (1ull << 32) + 1);
    observer->onLoginConnect(171147, 5);
  }).join();
  // Checked before the drain, so the user id was stored on the SDK's own thread. The event with
  // code 171147 and user 5 changed the class reason but not the stored user.
  EXPECT_EQ(client::CBusiDataMgr::GetInstance()->GetUserId(), "4294967297");
  EXPECT_EQ(client::UserClassStatusMgr::GetInstance()->GetClassReason(), client::QOR_CLASS_REASON_LOGIN_ELSEWHERE);
  Drain();
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[[\"login\",200,1],[\"login\",171147,5]]");
  EXPECT_EQ(Eval(second, "JSON.stringify(got)"), "[[\"login\",200,1],[\"login\",171147,5]]");
  EXPECT_EQ(capture_->From("V8SignalObserver", "onLoginConnect(200,4294967297)"), 1);
  EXPECT_EQ(capture_->From("V8SignalObserver", "onLoginConnect(171147,5)"), 1);

  // The sign-out reaches both pages and ends a tear-down waiting for it.
  Eval("qorSignalModule.onLogout = function() { got.push('out'); }; got = []; 0");
  Eval(second, "qorSignalModule.onLogout = function() { got.push('out'); }; got = []; 0");
  std::atomic<bool> woke{false};
  // Waits up to a minute on its own thread, so that the sign-outs can be given from elsewhere
  // while it sleeps.
  std::thread waiter([&] { woke = client::CBusiDataMgr::GetInstance()->WaitLeaveStep(60000); });
  // A signal given before the wait begins is lost: give one until it lands.
  int sent = 0;
  // Usually more than one sign-out is needed, so they are counted in sent. The limit keeps the
  // loop finite if the waiter is never woken.
  while (!woke) {
    std::thread([&] { observer->onLogout(); }).join();
    ++sent;
    std::this_thread::yield();
    if (sent > 100000) break;
  }
  waiter.join();
  EXPECT_TRUE(woke);
  Drain();
  // Each onLogout reaches each page once, however many were needed to wake the waiter.
  EXPECT_EQ(Eval("String(got.length)"), std::to_string(sent));
  EXPECT_EQ(Eval(second, "String(got.length)"), std::to_string(sent));
  EXPECT_EQ(capture_->From("V8SignalObserver", "onLogout()"), sent);
}

// The member list of a process that never entered a class.
TEST_F(V8SignalSDKTest, MemberQueriesAnswerLaterInThePage) {
  // Elsewhere the test ends here at once. The part below needs a process of its own, because the
  // user centre is shared by the process and CEF can be initialised only once in it.
  if (!qortest::InFreshProcess()) return;
  using client::UserCenter;
  UserCenter::GetInstance()->ResetForTesting();  // the centre is the process's
  UserCenter::GetInstance()->Clear(UserCenter::kClearAll);
  // One class, 11, with one member, 12: the queries below are answered from this list.
  UserCenter::GetInstance()->OnQuerySubClassMemberRsp(
      R"({"memberInfo":[{"classId":11,"category":11,"className":"A",
          "memberDetail":[{"userId":12,"role":"student","userName":"twelve"}]}]})");
  // Work started by the answer is finished before the page asks.
  Drain();
  struct Row {
    const char* call;
    const char* thrown;
  };
  // The texts are compared letter for letter, including the double c in "expeccting". The ids have
  // to be strings for the two callback queries, but a number for SearchMember.
  const Row rows[] = {
      {"SearchMember('5')", "Invalid arguments; argument expecting a uint"},
      {"SearchMember(5, 6)", "Invalid arguments; argument expecting a uint"},
      {"GetMemberDetail(12, f)", "Invalid arguments; first expeccting a string as userId"},
      {"GetMemberDetail('12')", "Invalid arguments; expecting 2 arguments"},
      {"GetSubClassInfo('12', 3)", "Invalid arguments; second expeccting a function as callback"},
      {"GetSubClassInfo(11, f)", "Invalid arguments; first expeccting a string as classid"},
      {"GetSubClassInfo('11')", "Invalid arguments; expecting two arguments"},
  };
  Eval("window.calls = []; window.f = function(c, t) { calls.push([c, t]); }; 0");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(Eval(std::string("try { qorSignalModule.") + row.call + "; 'returned' } catch (e) { e.message }"),
              row.thrown);
  }
  // Nobody in the SDK's member list before a class answer.
  EXPECT_EQ(Eval("typeof qorSignalModule.SearchMember(5) + ':' + qorSignalModule.SearchMember(5)"), "string:");

  // Even for a known member the function is not called inside the call: the result is undefined
  // and the list is still empty.
  EXPECT_EQ(Eval("String(qorSignalModule.GetMemberDetail('12', f)) + calls.length"), "undefined0");
  // An id is read up to its first non-digit, so '0012xyz' means 12. '13' is a number nobody has
  // and 'abc' gives none at all.
  Eval("qorSignalModule.GetMemberDetail('0012xyz', f); qorSignalModule.GetMemberDetail('13', f);"
       " qorSignalModule.GetMemberDetail('abc', f); qorSignalModule.GetSubClassInfo('11', f); 0");
  Drain();
  // The first argument is 1 for found and 0 for not found, and the answers come in the order of
  // the questions: 12, 13, then abc, with the class last.
  EXPECT_EQ(Eval("String(calls.map(function(c) { return c[0]; }))"), "1,1,0,0,1");
  // The two answers without a match carry an empty text, so a page has to look at the first
  // argument before parsing the second.
  EXPECT_EQ(Eval("calls[2][1] + calls[3][1]"), "");
  EXPECT_NE(Eval("calls[0][1]").find("twelve"), std::string::npos);
  // The answer for '12' asked first and the one for '0012xyz' are the same text, since both name
  // member 12.
  EXPECT_EQ(Eval("calls[0][1] === calls[1][1] ? 'same' : 'differ'"), "same");
  EXPECT_NE(Eval("calls[4][1]").find("\"A\""), std::string::npos);

  // A page released before the answer: its function is not called, which
  // the browser library's log tells.
  qortest::TempDir logs;
  CefSettings settings;
  settings.user_data_path = logs / "data";
  // The line looked for below is written by the browser library itself and so goes to this file,
  // not to the log4cplus appender.
  settings.log_file = logs / "framework.log";
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  struct Shutdown {
    // Declared only after a successful start, so CefShutdown runs exactly when there is something
    // to shut down, on each way out of the test.
    ~Shutdown() { CefShutdown(); }
  } shutdown;
  CefRefPtr<CefV8Context> second = OpenPage(2);
  Eval(second, "window.f = function() { throw new Error('called'); }; qorSignalModule.GetMemberDetail('12', f); 0");
  // The answer is already under way when the page goes, and the drain then tries to deliver it.
  qor::cef::RendererDestroyBrowser(browsers_[1]);
  Drain();
  std::ifstream in(settings.log_file);
  int invalid = 0;
  // The closing bracket in the searched text ties the match to the start of the message, right
  // behind the log line's prefix.
  for (std::string line; std::getline(in, line);) invalid += line.find("] V8 Context is invalid") != std::string::npos;
  EXPECT_EQ(invalid, 1);
}

// The page's own call shares the six-second limit with status changes. It ignores its arguments
// and returns undefined whether or not the refresh went through, so the page cannot tell a dropped
// one by the result.
TEST_F(V8SignalSDKTest, PageRefreshIsGuardedAndReturnsNothing) {
  client::UserClassStatusMgr::GetInstance()->SetClassReason(client::QOR_CLASS_REASON_DEFAULT);
  EXPECT_EQ(Eval("String(qorSignalModule.RefreshClient(1, 2))"), "undefined");
  // The refresh also records its reason, which the next class entry can report.
  EXPECT_EQ(client::UserClassStatusMgr::GetInstance()->GetClassReason(), client::QOR_CLASS_REASON_REFRESH);
  EXPECT_EQ(Sent("onRefreshClient"), 1);
  // At five seconds the call is dropped, at six it goes through; the dropped one does not move the
  // start of the interval.
  wall_ += 5;
  Eval("qorSignalModule.RefreshClient()");
  EXPECT_EQ(Sent("onRefreshClient"), 1);
  wall_ += 1;
  Eval("qorSignalModule.RefreshClient()");
  EXPECT_EQ(Sent("onRefreshClient"), 2);
}

TEST_F(V8SignalSDKTest, GroupSocialAndGloryRequestsCheckEveryArgument) {
  // Without a started SDK every accepted request comes back with the
  // SDK's own refusal, 171003; a rejected one throws its text.
  struct Row {
    const char* call;
    const char* outcome;  // the thrown text, or "=" and the returned value
  };
  // Ids travel as strings of digits with the range of an unsigned 64-bit number:
  // 18446744073709551615 passes, one more is refused, and so are an empty string, a sign and a
  // fraction. Leading zeros are allowed. The wording differs from method to method and is matched
  // exactly.
  const Row rows[] = {
      {"GroupIconMetaReq('0012', 'x')", "=171003"},
      {"GroupIconMetaReq(12, 'x')", "Invalid arguments; first expecting a string"},
      {"GroupIconMetaReq('', 'x')", "Invalid arguments; first expecting a string"},
      {"GroupIconMetaReq('18446744073709551616', 'x')", "Invalid arguments; first expecting a string"},
      {"GroupIconMetaReq('18446744073709551615', '')", "=171003"},
      {"GroupIconMetaReq('12')", "Invalid arguments; second expecting a string"},
      {"MatchUserGroupingReq('1', 'a', 3)", "Invalid arguments; third expecting a string"},
      {"SetHeadIconReq('1', 'a', '2', 4)", "Invalid arguments; forth expecting a string"},
      {"GetUserHeadIconInfoReq(1, 'a')", "Invalid arguments; first expecting a uint"},
      {"ConfirmGroupReq('1', 'a', '2', 'b', 3)", "Invalid arguments; need 6 params"},
      {"ConfirmGroupReq('1', 'a', '2', 'b', 3, '4', 5)", "Invalid arguments; need 6 params"},
      {"ConfirmGroupReq('1', 'a', '2', 'b', '3', '4')", "Invalid arguments; fifth expecting a uint"},
      {"ConfirmGroupReq('1', 'a', '2', 'b', 3, 4)", "Invalid arguments; sixth expecting a string int"},
      {"ConfirmGroupReq('1', 'a', '2', 'b', 3, '4')", "=171003"},
      {"GiveLoveReq('1', 'a', '2', 4.5, '5')", "Invalid arguments; forth expecting a uint"},
      {"GiveLoveReq('1', 'a', '2', -1, '5')", "Invalid arguments; forth expecting a uint"},
      {"GiveLoveReq('1', 'a', '2', 4, 5)", "Invalid arguments; fifth expecting a uint"},
      {"GiveLoveReq('1', 'a', '2', 4, '5')", "=171003"},
      {"GiveLoveReq(1, 2)", "Invalid arguments; first expecting a string"},  // only the first is named
      {"GetClassmateReq('1', '2')", "expecting 3 arguments, string number userId, string number groupId, "
                                    "string number productId"},
      {"GetClassmateReq('1', 'x', '3')", "Invalid arguments; second expecting a string number"},
      {"GetSwitchReq('1', '2', '3', '4')", "expecting 3 arguments, string number userId, string number groupId, "
                                           "string number productId"},
      {"GetSwitchReq('1', '2', 3)", "Invalid arguments; third expecting a string"},
      {"GetThumbUpReq('1', '2', '3', '4')", "Invalid arguments; expecting 5 args"},
      {"GetThumbUpReq('1', '2', '3', '4', 5)", "Invalid arguments; fifth expecting a string"},
      {"GetPokeReq('1')", "Invalid arguments; second expecting a string"},
      {"GetPokeReq('1', 'a', '2', 3)", "Invalid arguments; 4th expecting a string"},
      {"GetVideoInfoReq('0')", "Invalid arguments; classid expecting a string number > 0"},
      {"GetVideoInfoReq('000')", "Invalid arguments; classid expecting a string number > 0"},
      {"GetVideoInfoReq('15', 'abc')", "=171003"},
      {"GroupAggrInfoReq('1', 'a', '2', 'b')", "=171003"},
      {"GroupListInfoReq('1', 'a', 'x', 'b')", "Invalid arguments; third expecting a string"},
      {"GetCurrentUserGroupReq('1', 'a')", "=171003"},
      {"SendRedEnvelopeReq({})", "Invalid arguments; expeccting userId a uint"},
      {"SendRedEnvelopeReq({userId: 1, role: 'r', count: '3'})", "Invalid arguments; expeccting count a uint"},
      {"SendRedEnvelopeReq({userId: 1, role: 'r', count: 0, totalAmount: 0, envelopeId: 2, pathId: 3,"
       " actionId: 4})", "=171003"},
      {"SendRedEnvelopeReq({userId: 2.5})", "Invalid arguments; expeccting userId a uint"},
      {"GrabRedEnvelopeReq({envelopeId: 1, userId: 2})", "Invalid arguments; expeccting userName a string"},
      {"GrabRedEnvelopeReq({envelopeId: 1, userId: 2, userName: 'n', groupId: 3}, 9)", "=171003"},
      {"RedEnvelopeInfoReq(5)", "Invalid arguments; first expecting a obj"},
      {"RedEnvelopeInfoReq()", "Invalid arguments; first expecting a obj"},
      {"RedEnvelopeInfoReq({userId: 1, role: 'r', envelopeId: 2})", "=171003"},
      {"EOLAwardOpenReq(1, 2)", "=171003"},
      {"EOLPersonalGloryOpenReq()", "=171003"},
      {"GetEOLGloryStatisticsReq(42)", "Invalid arguments; first expecting a String number"},
      {"GetEOLGloryStatisticsReq('9223372036854775808')", "=171003"},
      {"GetEOLGloryStatisticsReq('1', '2')", "Invalid arguments; expecting 1 args"},
      {"GetEOLPersonalGloryReq('+1')", "Invalid arguments; first expecting a String"},
      {"GetEOLGroupGloryReq('x', '1')", "Invalid arguments; first expecting a IsString"},
      {"GetEOLGroupGloryReq('1', '1.5')", "Invalid arguments; 2nd expecting a String"},
      {"GetEOLAwardReq('1', '2', '', 4)", "Invalid arguments; expecting 3 args"},
      {"GetEOLAwardReq('1', '2', '')", "=171003"},
      {"GetScoreRankReq('1', '10')", "Invalid arguments; 2nd expecting a UInt"},
      {"GetScoreRankReq('1', 10)", "=171003"},
      {"LivePlatformMuteReq(1, 2)", "Invalid arguments; expecting 3 params"},
      {"LivePlatformMuteReq('1', 2, 3)", "Invalid arguments; 1st param is uint"},
      {"LivePlatformMuteReq(1, 2, 3, 'x')", "=171003"},
      {"SignInReq({userId: 5})", "Invalid arguments; expeccting userId a string"},
      {"SignInReq({userId: '12ab', productId: 'ab', liveId: '1'})", "Invalid arguments; expeccting groupId a string"},
      {"SignInReq({userId: '12ab', productId: 'ab', liveId: '1', groupId: '-2'})", "=171003"},
      {"SignInReq('x')", "Invalid arguments; first expecting a obj"},
      {"H5PointReq({userId: -1, classId: 1.5})", "Invalid arguments; expeccting classId a int"},
      {"H5PointReq({userId: -1, classId: 1, groupId: 2, schoolId: 's', classCode: 'c'})",
       "Invalid arguments; expeccting data a string"},
      {"H5PointReq({userId: -1, classId: 1, groupId: 2, schoolId: 's', classCode: 'c', data: ''})", "=171003"},
      {"SetClassConfigReq()", "Invalid arguments; expecting 1 params"},
      {"SetClassConfigReq(5)", "Invalid arguments; 1st param is string"},
      {"SetClassConfigReq('', 5)", "=171003"},
  };
  // Each accepted call gets a timing line from this, which makes their number comparable with the
  // rows that start with '='.
  g_step_ns = 12 * 1000000;
  int timed = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // The '=' turns the returned number into a string and marks it as a result, so a thrown text
    // can never be mistaken for a returned one.
    const std::string got = Eval(std::string("try { '=' + qorSignalModule.") + row.call + " } catch (e) { e.message }");
    EXPECT_EQ(got, row.outcome);
    if (row.outcome[0] == '=') ++timed;
  }
  // Only accepted calls are timed; ConfirmGroupReq's count writes no line.
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), timed);
  // The two ConfirmGroupReq rows with five and seven arguments throw their text without logging
  // it, unlike most of the others.
  EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, "Invalid arguments; need 6 params"), 0);
  EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, "Invalid arguments; 2nd expecting a UInt"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::INFO_LOG_LEVEL, "GroupAggrReq. result = 171003"), 1);
  // The return value is logged once for each accepted call, so this count has to equal the timed
  // one.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "返回值 : 171003"), timed);
  // The group's first request hands back what the SDK wrote as its serial.
  EXPECT_EQ(Eval("typeof qorSignalModule.GroupInitInfoReq('1', 'a', 'b', '2')"), "number");
}

// The launcher's table as the kit calls it: what the record held when the
// entry wrapper told the launcher, and how often the class was closed.
std::mutex g_launcher_lock;
// Written inside the launcher callback, so it shows the data object as it was at that moment and
// not as it is when the call returns.
std::string g_at_entry;             // guarded by g_launcher_lock
std::atomic<int> g_will_close{0};
void OnEnterRoom(std::int32_t) {
  // Class id, school, class code and push address are joined with slashes, so one comparison shows
  // which of them had been stored by then.
  client::CBusiDataMgr* data = client::CBusiDataMgr::GetInstance();
  std::lock_guard<std::mutex> guard(g_launcher_lock);
  g_at_entry = std::to_string(data->GetClassId()) + "/" + data->GetSchoolId() + "/" + data->GetClassCode() + "/" +
               data->GetPushUrl();
}
// Also reached from the destructor of a page object, so the tests reset the counter before they
// provoke a closing.
void OnWillClose() { ++g_will_close; }

// The video back-end as the begin method sees it.
class RecordingVideo : public vantor::IVideoSdk {
 public:
  // The back-end fails or does nothing in each method except addPublishStreamUrl, the one call the
  // tests look at.
  bool SetVideoEncoderConfiguration(const vantor::VideoEncoderConfiguration&) override { return false; }
  bool JoinChannel(const char*, unsigned int, const char*) override { return false; }
  bool LeaveChannel() override { return false; }
  bool SetClientRole(vantor::CLIENT_ROLE_TYPE, const char*) override { return false; }
  vantor::CLIENT_ROLE_TYPE GetClientRole() override { return vantor::CLIENT_ROLE_AUDIENCE; }
  int SetupLocalVideo(const vantor::VideoCanvas&) override { return -1; }
  int SetupRemoteVideo(const vantor::VideoCanvas&) override { return -1; }
  int registerVideoFrameObserver(vantor::IVideoFrameObserver*) override { return -1; }
  int StartPreview() override { return -1; }
  int StopPreview() override { return -1; }
  bool EnableLocalVideo(bool) override { return false; }
  bool MuteLocalAudio(bool) override { return false; }
  bool MuteLocalVideo(bool) override { return false; }
  bool MuteRemoteAudio(unsigned int, bool) override { return false; }
  bool MuteRemoteVideo(unsigned int, bool) override { return false; }
  int SetUrl(unsigned int, int, int) override { return -1; }
  int SetEnableSyncTimeStamp(bool) override { return -1; }
  void onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame&, void*) override {}
  int setLiveTranscoding(unsigned int, bool, const char*) override { return -1; }
  void Initialize(vantor::IVideoSdkEventHandler*) override {}
  int addPublishStreamUrl(const char* url, bool transcoding) override {
    // The suffix records the transcoding flag together with the address, as in "...|true".
    published.push_back(std::string(url) + (transcoding ? "|true" : "|false"));
    return 0;
  }
  std::vector<std::string> published;  // renderer thread
};

// A configuration of the test's own (CDN push switch, key, host) and the
// launcher's table.
class ClassLifecycleTest : public V8SignalSDKTest {
 protected:
  void SetUp() override {
    // The base comes first, because it opens the page that the rest is set up for.
    V8SignalSDKTest::SetUp();
    // The braces zero the table, so callbacks not named here are null instead of random.
    qor_callbacks callbacks{};
    callbacks.onEnterClassRoom = &OnEnterRoom;
    callbacks.onClassRoomWillClosed = &OnWillClose;
    client::SetLauncherCallbacks(&callbacks);
    g_will_close = 0;
    vantor::IVideoSdk::SetIVideoSdkForTesting(&video_);
    // Writes the configuration and loads it before a test enters a class, since the push address
    // is made from its key and host.
    UseConfig("1");
    client::CBusiDataMgr* data = client::CBusiDataMgr::GetInstance();
    // These values live in the process-wide data object and may be left over from an earlier test.
    // The user id becomes part of the push address.
    data->SetPrepareLesson(false);
    data->SetClassStatus(client::kClassNotBegun);
    data->SetUserId("u1");
  }
  void TearDown() override {
    // video_ is a member of the fixture and must be unhooked before it goes.
    vantor::IVideoSdk::SetIVideoSdkForTesting(nullptr);
    doc_.reset();
    V8SignalSDKTest::TearDown();
  }
  void UseConfig(const std::string& use) {
    // The old document is dropped before its file is replaced, and the new one is made only once
    // the file is complete.
    doc_.reset();
    // Nothing is expected to listen on port 1 of the local machine, so the update check fails
    // there without leaving it.
    qortest::WriteFile(dir_ / "config.xml",
                       "<CdnPush><Use>" + use + "</Use><Key>k3y</Key><Host>push.test</Host></CdnPush>"
                       "<business_info><ServerIP>127.0.0.1</ServerIP><ServerPort>1</ServerPort></business_info>");
    doc_ = std::make_unique<client::AppDocIml>(dir_.path() + "/");
  }
  std::string Call(const std::string& call) {
    // A returned value comes back behind '=' and an error as its bare message, so "=0" is a
    // success and "Invalid..." a refusal.
    return Eval(std::string("try { '=' + qorSignalModule.") + call + " } catch (e) { e.message }");
  }

  qortest::TempDir dir_;
  std::unique_ptr<client::AppDocIml> doc_;
  RecordingVideo video_;
};

TEST_F(ClassLifecycleTest, RejectedCallsThrowTheirTextAndStoreNothing) {
  struct Row {
    const char* call;
    const char* thrown;
  };
  // Signs matter by argument: the class id and the sixth value of SendMsgReq must not be negative,
  // while EndClass wants an integer as its fourth and only rejects the fraction. null is no string
  // either.
  const Row rows[] = {
      {"EnterClassReq('7', 's', 'c', 'u', 'x')", "Invalid arguments; first expecting a uint"},
      {"EnterClassReq(7, 's', 3, 'u', 'x')", "Invalid arguments; third expecting a string"},
      {"EnterClassReq(7, 's', 'c', 'u')", "Invalid arguments; expecting five arguments"},
      {"PreparLesson(7, 's', 'c', 'u')", "Invalid arguments; expecting five arguments"},
      {"PreparLesson(-7, 's', 'c', 'u', 'x')", "Invalid arguments; first expecting a uint"},
      {"PreparLesson(7, 's', 'c', 4, 'x')", "Invalid arguments; fourth expecting a string"},
      {"PreparLesson(7, 's', 'c', 'u', null)", "Invalid arguments; fifth expecting a string"},
      {"BeginClass(7, 's')", "Invalid arguments; expecting three arguments"},
      {"BeginClass(7, 2, 'c')", "Invalid arguments; second expecting a string"},
      {"EndClass(7, 's', 'c', 1.5)", "Invalid arguments; 4th expecting a int"},
      {"EndClass(7, 's', 'c')", "Invalid arguments; expecting 4 arguments"},
      {"SendMsgReq(7, 's', 'c')", "Invalid arguments; expecting six arguments"},
      {"SendMsgReq(7, 's', 'c', 't', 5, 1)", "Invalid arguments; 5th expecting a string"},
      {"SendMsgReq(7, 's', 'c', 't', 'i', -1)", "Invalid arguments; 6th expecting a uint"},
      {"QuerySubClassMemberReq(7, 's', 3)", "Invalid arguments; third expecting a string"},
      {"LivePlatformAuthReq(1, 2)", "Invalid arguments; expecting 3 params"},
      {"LivePlatformAuthReq(1, 2, 3)", "Invalid arguments; 3rd param is string"},
  };
  client::CBusiDataMgr* data = client::CBusiDataMgr::GetInstance();
  // Recognisable old values: if a rejected call stored its arguments before checking all of them,
  // 7 and "s" would show up here.
  data->SetClassId(99);
  data->SetSchoolId("old");
  g_step_ns = 12 * 1000000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(Call(row.call), row.thrown);
  }
  EXPECT_EQ(data->GetClassId(), 99u);
  EXPECT_EQ(data->GetSchoolId(), "old");
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), 0);
  // Entering and preparing a class also note the canvas for the page; a rejected call must not get
  // that far.
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "client::SetCanversInfo"), 0);
  EXPECT_TRUE(video_.published.empty());
}

TEST_F(ClassLifecycleTest, EntryStoresTheClassBeforeTheRequestAndThePushAddressAfter) {
  client::CBusiDataMgr* data = client::CBusiDataMgr::GetInstance();
  // A marker that lets the launcher callback show whether the new address was already there when
  // it was called.
  data->SetPushUrl("old");
  client::UserClassStatusMgr::GetInstance()->SetClassReason(client::QOR_CLASS_REASON_REFRESH);
  // Nobody is signed in: the page gets the wrapper's refusal code.
  const std::string entered = Call("EnterClassReq(7, 's', 'c', 'u', 'x')");
  // Stops here if the call threw, because the rest reads the code behind the '='.
  ASSERT_EQ(entered[0], '=') << entered;
  const std::string code = entered.substr(1);
  EXPECT_NE(code, "0");
  EXPECT_EQ(capture_->Count(log4cplus::INFO_LOG_LEVEL, "Enter Class. result = " + code), 1);
  {
    std::lock_guard<std::mutex> guard(g_launcher_lock);
    // By the time the launcher hears of the entry, class 7, school s and code c are stored while
    // the push address is still the old one. A launcher callback can rely on the first three only.
    EXPECT_EQ(g_at_entry, "7/s/c/old");  // stored first; the address comes after
  }
  const std::string url = data->GetPushUrl();
  // The stream name is made of class id and user id. rfind with position 0 can match only at the
  // start, so this is a prefix test.
  EXPECT_EQ(url.rfind("rtmp://push.test/live/7_u1_", 0), 0u) << url;
  EXPECT_NE(url.find("?txSecret="), std::string::npos);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "EnterClassReq enter_exit_class_reason: 5"), 1);
  // The canvas belongs to the context that made the call, which is why the line carries the id of
  // this page.
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL,
                            "client::SetCanversInfo contextid : " +
                                std::to_string(ClientAppRenderer::FindInstanceId(page_)) + ", docid : lessonContent"),
            1);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "返回值 : " + code), 1);

  // In lesson preparation the class requests are refused with 1.
  EXPECT_EQ(Call("PreparLesson(8, 's2', 'c2', 'u', 'x')"), entered);
  // Preparing a lesson stores its class like an entry does, even though the request itself was
  // refused.
  EXPECT_EQ(data->GetClassId(), 8u);
  EXPECT_EQ(data->GetClassCode(), "c2");
  // These answer 1 themselves instead of the wrapper's code. The arguments are valid all the same:
  // -1 is allowed for EndClass, and 4294967295 is the upper limit for the last one of SendMsgReq.
  EXPECT_EQ(Call("BeginClass(8, 's2', 'c2')") + Call("EndClass(8, 's2', 'c2', -1)") +
                Call("SendMsgReq(8, 's2', 'c2', '[]', 'hi', 4294967295)"),
            "=1=1=1");
  // The entry ends preparation; the member list goes out again.
  EXPECT_EQ(Call("EnterClassReq(8, 's2', 'c2', 'u', 'x')"), entered);
  // EndClass gives the wrapper's code again instead of 1, which shows that the request is no
  // longer held back by lesson preparation.
  EXPECT_EQ(Call("EndClass(8, 's2', 'c2', -1)") + Call("QuerySubClassMemberReq(8, 's2', 'c2')"), entered + entered);
}

TEST_F(ClassLifecycleTest, BeginHandsThePushAddressToTheVideoBackEndForTeachersOnly) {
  client::CBusiDataMgr* data = client::CBusiDataMgr::GetInstance();
  // The entry fails because nobody is signed in, but it still leaves the push address in the data
  // object, which is all that is needed here.
  Call("EnterClassReq(7, 's', 'c', 'u', 'x')");
  const std::string url = data->GetPushUrl();
  // "txSecret=" is 9 characters long and the value behind it 32, which the assertion confirms
  // before it is searched for in the log.
  const std::string secret = url.substr(url.find("txSecret=") + 9, 32);
  ASSERT_EQ(secret.size(), 32u);
  struct Row {
    int role;
    const char* use;
    size_t published;
  };
  // The third column is the running total. Teacher and assistant each add one with the switch at
  // "1" and "2"; student, no role, and a teacher with the switch at "0" leave it at 2.
  const Row rows[] = {
      {client::kRoleTeacher, "1", 1}, {client::kRoleAssistant, "2", 2}, {client::kRoleStudent, "1", 2},
      {client::kRoleNone, "1", 2},    {client::kRoleTeacher, "0", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.role) + " " + row.use);
    data->SetRole(row.role);
    // The switch is read again for each row, but the address was made at the entry, so both
    // published ones equal the url read above.
    UseConfig(row.use);
    // The begin request fails here (nobody signed in): the address goes out
    // all the same.
    EXPECT_NE(Call("BeginClass(7, 's', 'c')"), "=0");
    EXPECT_EQ(video_.published.size(), row.published);
  }
  EXPECT_EQ(video_.published[0], url + "|true");
  EXPECT_EQ(video_.published[1], url + "|true");
  // The logged address has the value cut out and goes straight from "txSecret=" to "&txTime=",
  // while the video back-end gets it in full.
  const std::string hidden = "addPublishStreamUrl " + url.substr(0, url.find("txSecret=") + 9) + "&txTime=";
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, hidden), 2);
  // Checks the debug lines, where the address is written, for the value itself.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, secret), 0);
}

TEST_F(ClassLifecycleTest, DestroyingAnObjectLeavesOnlyABegunClassItEntered) {
  struct Row {
    const char* call;  // what passed through the object first, if anything
    int status;
    int closed;
  };
  // Closing needs both a class that has begun and an entry or preparation that went through this
  // very object. A call rejected for its arguments does not count as one.
  const Row rows[] = {
      {"EnterClassReq", client::kClassBegun, 1}, {"PreparLesson", client::kClassBegun, 1},
      {"EnterClassReq", client::kClassNotBegun, 0}, {"EnterClassReq", client::kClassEnded, 0},
      {"", client::kClassBegun, 0}, {"EnterClassReq(rejected)", client::kClassBegun, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.call) + " " + std::to_string(row.status));
    g_will_close = 0;
    // Made directly and held by this reference alone, so that setting it to null below destroys
    // the object at a known moment.
    CefRefPtr<V8SignalSDK> object =
        new V8SignalSDK(nullptr, browsers_[0], ClientAppRenderer::FindInstanceId(page_));
    const std::string call = row.call;
    if (!call.empty()) {
      page_->Enter();
      CefV8ValueList args{CefV8Value::CreateUInt(7), CefV8Value::CreateString("s"), CefV8Value::CreateString("c"),
                          CefV8Value::CreateString("u"), CefV8Value::CreateString("x")};
      // A string in place of the numeric class id is enough to have the call refused.
      if (call == "EnterClassReq(rejected)") args[0] = CefV8Value::CreateString("7");
      CefRefPtr<CefV8Value> retval;
      CefString exception;
      // The method name ends at the bracket; without one find gives npos and substr takes the
      // whole text. A rejected call is still a handled one, so Execute returns true for it too.
      EXPECT_TRUE(object->Execute(call.substr(0, call.find('(')), nullptr, args, retval, exception));
      page_->Exit();
    }
    // Set after the call and right before the destruction, so the destructor sees the status of
    // the row whatever the entry did to it.
    client::CBusiDataMgr::GetInstance()->SetClassStatus(row.status);
    object = nullptr;
    EXPECT_EQ(g_will_close.load(), row.closed);
  }
}

TEST_F(ClassLifecycleTest, LeaveAndUpdateIgnoreTheirArgumentsAndAnswerLater) {
  client::CBusiDataMgr::GetInstance()->SetClassId(7);
  EXPECT_EQ(Eval("String(qorSignalModule.LeaveBusinessServe(1, 'x'))"), "undefined");
  // The launcher has been told by the time the call returns, and the class id is cleared.
  EXPECT_EQ(g_will_close.load(), 1);
  EXPECT_EQ(client::CBusiDataMgr::GetInstance()->GetClassId(), 0u);

  // The update check finds no server and answers with the current version.
  Eval("window.updates = []; qorSignalModule.onUpdateVersion = function(j, c) { updates.push(c); }; 0");
  EXPECT_EQ(Eval("String(qorSignalModule.updateVersion(3))"), "undefined");
  EXPECT_EQ(Eval("String(updates.length)"), "0");  // never inside the call
  // The check runs against a closed port and may take a moment, so renderer tasks are run until
  // the event comes or a minute has passed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Eval("String(updates.length)") == "0" && std::chrono::steady_clock::now() < end) {
    qor::cef::RunRendererTasks(5);
  }
  // One single event, with code 200 although no server answered, so the code alone does not tell
  // the page that a newer version exists.
  EXPECT_EQ(Eval("String(updates)"), "200");
}

#ifdef QOR_SIGNAL_SERVER
constexpr uint32_t kClassType = 24;       // class requests and their answers
constexpr uint32_t kClassPushType = 25;   // class notifications
constexpr uint32_t kLogoutType = 21;
// These values travel as the msgtype of the inner wrapper, while the frame around it carries one
// of the three types above.
enum ClassOp : uint32_t { kEnter = 1, kLeave = 2, kPrepare = 3, kBegin = 101, kEnd = 102, kSend = 110,
                          kMembers = 301, kLiveAuth = 1026, kScoreRank = 1022 };

// Builds a server message in two layers: the encoded body goes into the wrapper's data next to its
// operation, then the wrapper is encoded the same way. Inner undoes the first layer, and
// KitSignalServer::Body reads the second.
std::string Wrapped(uint32_t op, const google::protobuf::MessageLite& body) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(op);
  wrapper.set_data(vantor::proto::EncodeDelimited(body));
  return vantor::proto::EncodeDelimited(wrapper);
}

businesspb::UserIdExtClass Uid(uint64_t class_id) {
  businesspb::UserIdExtClass uid;
  // The same id that the fixture signs in with.
  uid.set_userid(42);
  uid.set_classid(class_id);
  uid.set_classcode("c");
  uid.set_schoolid("s");
  return uid;
}

// The class business of a page against the signalling test server, with
// the kit's shared SDK signed in through the adapter.
class ClassAtTheServerTest : public ClassLifecycleTest {
 protected:
  void SetUp() override {
    ClassLifecycleTest::SetUp();
    // Removes the recording adapter that the base installed, so that sign-in calls go to the real
    // one.
    V8SignalSDK::SetSignalAdapterForTesting(nullptr);
    client::business::SetFoldersForTesting(dir_.path() + "/", dir_.path() + "/course/");
    // The server has to listen before the sign-in, since its port is handed to the SDK below.
    ASSERT_TRUE(server_.Start());
    // The page signs in as the kit does, through the server's access
    // look-up, which also names the user to the SDK's class business.
    ASSERT_NE(vantor::IVantorSignalSdk::GetIVantorSignalSdk(), nullptr);
    // The SDK started after the page registered the kit's class table.
    client::business::SetResponseInstance(SignalOf(page_).get());
    // Without a 0 here the sign-in would look for its server elsewhere, so the fixture stops.
    ASSERT_EQ(0, SetAccessServer("127.0.0.1", server_.access_port(), false));
    // Empties the list so that only events of this sign-in are looked at. Login returning true
    // means just that it was started; the event with 200 ends it.
    Eval("got = []; 0");
    EXPECT_EQ(Eval("String([qorSignalModule.SetAppId('app-kit', 'tok'), qorSignalModule.Login(42, 'alice')])"),
              "true,true");
    const std::string signed_in = "String(got.some(function(g) { return g[0] === 'login' && g[1] === 200; }))";
    const auto end = std::chrono::steady_clock::now() + qortest::KitSignalServer::kWait;
    while (Eval(signed_in) != "true" && std::chrono::steady_clock::now() < end) qor::cef::RunRendererTasks(5);
    ASSERT_EQ(Eval(signed_in), "true") << Eval("JSON.stringify(got)");
    // Collects events by name, making a list on the first one. It replaces the page's earlier
    // onEnterClassRsp handler, so those events no longer go into got.
    Eval("window.ev = {}; ['onEnterClassRsp', 'onQuerySubClassMemberRsp', 'onBeginClassRsp', 'onBeginClassNtf',"
         " 'onLivePlatformAuthResp'].forEach(function(n) { qorSignalModule[n] = function() {"
         " (ev[n] = ev[n] || []).push([].slice.call(arguments)); }; }); 0");
  }
  void TearDown() override {
    // The senders stop before the receiver: first the heartbeat, then the SDK, and the server
    // last.
    client::CBusiDataMgr::GetInstance()->StopHeartBeat();
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    server_.Stop();
    client::business::SetFoldersForTesting("", "");
    ClassLifecycleTest::TearDown();
  }
  // The page's events of that name, once there is one.
  std::string Got(const std::string& name) {
    // Counts the events of the name, with 0 while none has come. When the time runs out the
    // function returns "[]", so the caller's comparison fails instead of hanging.
    const std::string count = "String((ev['" + name + "'] || []).length)";
    const auto end = std::chrono::steady_clock::now() + qortest::KitSignalServer::kWait;
    while (Eval(count) == "0" && std::chrono::steady_clock::now() < end) qor::cef::RunRendererTasks(5);
    return Eval("JSON.stringify(ev['" + name + "'] || [])");
  }
  // The class request of the operation, from index `from` on.
  bool Sent(uint32_t op, comm::MsgDataInner* wrapper, size_t from = 0, size_t* at = nullptr) {
    // This overload hides the base fixture's Sent, which counts messages to the browser process;
    // here it looks at frames that arrived at the server.
    qortest::ServerFrame frame;
    // Frames with other operations are passed over. The search starts at index `from`, and `at`
    // receives the index of the match, so a later search can begin there and prove the order.
    const bool found = server_.WaitFor(
        kClassType, &frame,
        [&](const qortest::ServerFrame& f) {
          comm::MsgDataInner w;
          return qortest::KitSignalServer::Body(f, &w) && w.msgtype() == op;
        },
        from, at);
    return found && qortest::KitSignalServer::Body(frame, wrapper);
  }
  template <class Message>
  static bool Inner(const comm::MsgDataInner& wrapper, Message* body) {
    // False for data that cannot be decoded, so callers assert it before reading the fields.
    return vantor::proto::DecodeDelimited(wrapper.data(), body) == vantor::proto::DecodeStatus::kOk;
  }

  qortest::KitSignalServer server_;
};

TEST_F(ClassAtTheServerTest, EnterQueryBeginAndLeaveReachTheServerAndTheirAnswersThePage) {
  businesspb::EnterClassResp entered;
  entered.set_status(0);
  entered.set_currenttime(1700000000);
  businesspb::ClassInfo* class_info = entered.mutable_classinfo();
  class_info->set_classid(7);
  class_info->set_category(1);
  class_info->set_schoolid("s");
  class_info->set_status(1);
  class_info->set_tavlaroomid(0);
  class_info->set_mediaroomid(0);
  class_info->set_planbegintime(0);
  class_info->set_planendtime(0);
  class_info->set_classfolderid(0);
  // The answer is queued before the request is made, so the server has it ready when the frame
  // arrives.
  ASSERT_TRUE(server_.QueueRule(kClassType, qortest::KitSignalServer::Ok(Wrapped(kEnter, entered))));
  // 0 says that the request was sent; the answer comes as an event.
  EXPECT_EQ(Call("EnterClassReq(7, 's', 'c', 'alice', 'x')"), "=0");
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(Sent(kEnter, &wrapper));
  businesspb::EnterClassReq enter;
  ASSERT_TRUE(Inner(wrapper, &enter));
  EXPECT_EQ(enter.useridext().classid(), 7u);
  EXPECT_EQ(enter.useridext().schoolid(), "s");
  const std::string enter_events = Got("onEnterClassRsp");
  // The code is the last argument, as the bracket shows: an answer without a serial brings the
  // page two arguments.
  EXPECT_NE(enter_events.find(",200]"), std::string::npos) << enter_events;

  // The member list fills the user centre before the page hears of it.
  businesspb::QuerySubClassMemberResp members;
  businesspb::ClassMemberInfo* info = members.add_memberinfo();
  info->set_classid(7);
  info->set_category(1);
  info->set_classname("A");
  businesspb::ClassMemberDetail* twelve = info->add_memberdetail();
  twelve->set_userid(12);
  twelve->set_role("student");
  twelve->set_username("twelve");
  ASSERT_TRUE(server_.QueueRule(kClassType, qortest::KitSignalServer::Ok(Wrapped(kMembers, members))));
  // The handler asks for member 12 at the moment it is told of the list. An answer of 1 is
  // possible only if the centre was filled first.
  Eval("window.detail = []; qorSignalModule.onQuerySubClassMemberRsp = function(j, c) {"
       " qorSignalModule.GetMemberDetail('12', function(k, t) { detail.push(k); }); }; 0");
  EXPECT_EQ(Call("QuerySubClassMemberReq(7, 's', 'c')"), "=0");
  ASSERT_TRUE(Sent(kMembers, &wrapper));
  businesspb::QuerySubClassMemberReq query;
  ASSERT_TRUE(Inner(wrapper, &query));
  // The page names no roles; the request asks for these three, in this order.
  EXPECT_EQ((std::vector<std::string>(query.roles().begin(), query.roles().end())),
            (std::vector<std::string>{"student", "teacher", "assistant"}));
  const auto end = std::chrono::steady_clock::now() + qortest::KitSignalServer::kWait;
  while (Eval("String(detail.length)") == "0" && std::chrono::steady_clock::now() < end) qor::cef::RunRendererTasks(5);
  EXPECT_EQ(Eval("String(detail)"), "1");
  // SearchMember takes the number 12 and reads the SDK's list, which this answer has filled as
  // well.
  EXPECT_NE(Eval("qorSignalModule.SearchMember(12)").find("\"twelve\""), std::string::npos);

  // Begin: the answer, the notice to every member, and the teacher's push.
  businesspb::BeginClassResp begun;
  *begun.mutable_useridext() = Uid(7);
  // Only the direct answer is queued here. The notice to the members is pushed separately below,
  // as two different events reach the page.
  ASSERT_TRUE(server_.QueueRule(kClassType, qortest::KitSignalServer::Ok(Wrapped(kBegin, begun))));
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);  // the answer named no role
  EXPECT_EQ(Call("BeginClass(7, 's', 'c')"), "=0");
  ASSERT_TRUE(Sent(kBegin, &wrapper));
  EXPECT_NE(Got("onBeginClassRsp").find(",200]"), std::string::npos);
  businesspb::BeginClassNotification notice;
  *notice.mutable_useridext() = Uid(7);
  // The return value counts the connections reached, so at least the page's own must be among
  // them.
  EXPECT_GE(server_.PushOf(kClassPushType, Wrapped(kBegin, notice)), 1);
  EXPECT_NE(Got("onBeginClassNtf").find("classId"), std::string::npos);
  // Beginning the class as teacher handed over the stored push address exactly once, though both
  // an answer and a notice arrived.
  ASSERT_EQ(video_.published.size(), 1u);
  EXPECT_EQ(video_.published[0], client::CBusiDataMgr::GetInstance()->GetPushUrl() + "|true");

  // The live platform's authorisation carries the kit's own values.
  EXPECT_EQ(Call("LivePlatformAuthReq(1, 2, 't', 9)"), "=0");
  ASSERT_TRUE(Sent(kLiveAuth, &wrapper));
  businesspb::ClassLivePlatformAuthReq auth;
  ASSERT_TRUE(Inner(wrapper, &auth));
  // The page supplies two numbers and a text, and its fourth argument is not needed. Platform name
  // and versions are filled in on the way.
  EXPECT_EQ(auth.value1(), 1u);
  EXPECT_EQ(auth.value2(), 2u);
  EXPECT_EQ(auth.text1(), "t");
  EXPECT_EQ(auth.platformname(), "windows");
  EXPECT_EQ(auth.text3(), "");
  EXPECT_EQ(auth.clientversion(), client::CBusiDataMgr::GetInstance()->GetAppVersion());
  EXPECT_EQ(auth.kitversion(), client::GetUiKitVersion());
  // The joined text is empty only if each of the three fields is.
  EXPECT_EQ(auth.text7() + auth.text8() + auth.text9(), "");

  // The score rank's count goes out as its low 32 bits.
  EXPECT_EQ(client::business::Sdk_GetScoreRankReq(1, (1ull << 32) + 5), 0);
  ASSERT_TRUE(Sent(kScoreRank, &wrapper));
  businesspb::ClassGetScoreRankReq rank;
  ASSERT_TRUE(Inner(wrapper, &rank));
  EXPECT_EQ(rank.value2(), 5);

  // Leaving: the leave request, the sign-out, then the launcher.
  businesspb::LeaveClassResp left;
  *left.mutable_useridext() = Uid(7);
  ASSERT_TRUE(server_.QueueRule(kClassType, qortest::KitSignalServer::Ok(Wrapped(kLeave, left))));
  EXPECT_EQ(Eval("String(qorSignalModule.LeaveBusinessServe())"), "undefined");
  // The launcher has been told when the call returns. The two checks after it wait for the frames
  // at the server: the leave request and the sign-out.
  EXPECT_EQ(g_will_close.load(), 1);
  EXPECT_TRUE(Sent(kLeave, &wrapper));
  EXPECT_TRUE(server_.WaitFor(kLogoutType, nullptr));
}

TEST_F(ClassAtTheServerTest, PageValuesReachTheServerAsTheWrappersSendThem) {
  using Check = std::function<void(const comm::MsgDataInner&)>;
  struct Row {
    const char* call;
    uint32_t op;
    Check check;
  };
  // Each row names the call, the operation it must arrive as and a check of the decoded fields.
  // The answers are not looked at.
  const Row rows[] = {
      {"SignInReq({userId: '12ab', productId: 'ab', liveId: '3', groupId: '4'})", 1029,
       [](const comm::MsgDataInner& w) {
         businesspb::ClassSignInReq m;
         ASSERT_TRUE(Inner(w, &m));
         // The leading digits count: '12ab' arrives as 12, and 'ab', which has none, as 0.
         // SignInReq only demands strings, so such values are not refused on the page's side.
         EXPECT_EQ(m.userid(), 12u);
         EXPECT_EQ(m.productid(), 0u);
         EXPECT_EQ(m.liveid(), 3u);
         EXPECT_EQ(m.groupid(), 4u);
       }},
      {"H5PointReq({userId: -1, classId: 7, groupId: 2, schoolId: 's', classCode: 'c', data: 'd'})", 1028,
       [](const comm::MsgDataInner& w) {
         businesspb::ClassSendPointReq m;
         ASSERT_TRUE(Inner(w, &m));
         // -1 widened to 64 bits and read as unsigned is 2^64 - 1.
         EXPECT_EQ(m.userid(), ~0ull);  // the sign kept in every high bit
         EXPECT_EQ(m.classid(), 7u);
         EXPECT_EQ(m.data(), "d");
         EXPECT_EQ(m.enter(), "");  // no entry text was ever stored here
         EXPECT_EQ(m.groupid(), 2u);
       }},
      {"GetEOLGloryStatisticsReq('9223372036854775808')", 1021,
       [](const comm::MsgDataInner& w) {
         businesspb::ClassGetEOLGloryStatisticsReq m;
         ASSERT_TRUE(Inner(w, &m));
         // 2^63 is given and 2^63 - 1 arrives, so the value is held at the largest signed 64-bit
         // number instead of turning negative.
         EXPECT_EQ(m.value1(), 9223372036854775807ull);
       }},
      {"GiveLoveReq('0012', 'a', '2', 4, '5')", 1014,
       [](const comm::MsgDataInner& w) {
         businesspb::ClassGiveLovePCReq m;
         ASSERT_TRUE(Inner(w, &m));
         // Leading zeros are dropped: '0012' is 12.
         EXPECT_EQ(m.value1(), 12u);
         EXPECT_EQ(m.text1(), "a");
         EXPECT_EQ(m.value3(), 4u);
         EXPECT_EQ(m.value4(), 5u);
       }},
      {"GetScoreRankReq('1', 10)", kScoreRank,
       [](const comm::MsgDataInner& w) {
         businesspb::ClassGetScoreRankReq m;
         ASSERT_TRUE(Inner(w, &m));
         EXPECT_EQ(m.value2(), 10);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // Taken before the call, so a frame from an earlier row cannot satisfy this one.
    const size_t from = server_.received_count();
    EXPECT_EQ(Call(row.call), "=0");
    comm::MsgDataInner wrapper;
    ASSERT_TRUE(Sent(row.op, &wrapper, from));
    // A failed assertion inside a check leaves only that check, so the remaining rows still run.
    row.check(wrapper);
  }

  // The group's first request hands the page its serial, and the answer
  // brings it back as the event's third argument.
  businesspb::ClassGetGroupInitInfoRsqAnswer answer;
  answer.set_json("{\"groups\":[]}");
  ASSERT_TRUE(server_.QueueRule(kClassType, qortest::KitSignalServer::Ok(Wrapped(1001, answer))));
  Eval("window.groups = []; qorSignalModule.onGroupInitInfoRsp = function() {"
       " groups.push([].slice.call(arguments)); }; 0");
  const std::string serial = Eval("String(qorSignalModule.GroupInitInfoReq('7', 'a', 'b', '2'))");
  // atoi gives 0 for text that is not a number, so an exception text or a refusal ends the test
  // here.
  ASSERT_GT(std::atoi(serial.c_str()), 0) << serial;
  const auto end = std::chrono::steady_clock::now() + qortest::KitSignalServer::kWait;
  while (Eval("String(groups.length)") == "0" && std::chrono::steady_clock::now() < end) qor::cef::RunRendererTasks(5);
  // If no event came, the expression is 0 and cannot equal the serial, which is known to be above
  // 0.
  EXPECT_EQ(Eval("String(groups.length && groups[0][2])"), serial);
}

TEST_F(ClassAtTheServerTest, InPreparationBeginEndAndMessagesStayHome) {
  EXPECT_EQ(Call("PreparLesson(7, 's', 'c', 'alice', 'x')"), "=0");
  comm::MsgDataInner wrapper;
  size_t prepared = 0;
  // The index of this frame is the starting point for the next search, and so on along the chain,
  // so the three requests must arrive in this order.
  ASSERT_TRUE(Sent(kPrepare, &wrapper, 0, &prepared));
  // All three answer 1 without sending anything, which the list at the end confirms from the
  // server's side.
  EXPECT_EQ(Call("BeginClass(7, 's', 'c')") + Call("EndClass(7, 's', 'c', -1)") +
                Call("SendMsgReq(7, 's', 'c', '[]', 'hi', 1)"),
            "=1=1=1");
  // The entry ends preparation: what comes after it is sent again.
  EXPECT_EQ(Call("EnterClassReq(7, 's', 'c', 'alice', 'x')"), "=0");
  size_t entered = 0;
  ASSERT_TRUE(Sent(kEnter, &wrapper, prepared, &entered));
  EXPECT_EQ(Call("EndClass(7, 's', 'c', -1)"), "=0");
  size_t ended = 0;
  ASSERT_TRUE(Sent(kEnd, &wrapper, entered, &ended));
  // Lists each class request the server received, so one that should have stayed home would appear
  // as an extra entry.
  std::vector<uint32_t> ops;
  for (const qortest::ServerFrame& f : server_.ReceivedOf(kClassType)) {
    comm::MsgDataInner w;
    ASSERT_TRUE(qortest::KitSignalServer::Body(f, &w));
    // Heartbeats come on their own schedule and would make the list depend on timing.
    if (w.msgtype() != 31) ops.push_back(w.msgtype());  // heartbeats aside
  }
  EXPECT_EQ(ops, (std::vector<uint32_t>{kPrepare, kEnter, kEnd}));
}

// The real adapter and SDK: the page signs in at the signalling test server
// (its own program) and hears of it through the adapter's event.
TEST_F(V8SignalSDKTest, SignsInThroughTheSdkAtTheSignalServer) {
  qortest::Subprocess server(QOR_SIGNAL_SERVER, {"--login", "--until-killed"}, {});
  // The server's first line tells its port, so the test cannot go on before that line is complete.
  ASSERT_TRUE(server.WaitForOutput("\n", std::chrono::seconds(60)));
  const std::string output = server.Output();
  // The port stands behind the first colon. Without a colon npos + 1 wraps to 0 and atoi reads
  // from the start of the output; text that is no number gives 0, which the next line rejects.
  const int port = std::atoi(output.c_str() + output.find(':') + 1);
  ASSERT_GT(port, 0) << output;
  // Takes out the recording adapter before the SDK is started, so that the page's calls reach the
  // real one.
  V8SignalSDK::SetSignalAdapterForTesting(nullptr);
  ASSERT_NE(vantor::IVantorSignalSdk::GetIVantorSignalSdk(), nullptr);
  ASSERT_EQ(0, SetServerAddress("127.0.0.1", port, "127.0.0.1", port));
  // Events recorded before this sign-in must not be taken for its result.
  Eval("got = []; 0");
  EXPECT_EQ(Eval("String([qorSignalModule.SetAppId('app', 'tok'), qorSignalModule.Login(42, 'alice')])"),
            "true,true");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Connection states come first; the sign-in ends with 200.
  const std::string signed_in = "String(got.some(function(g) { return g[0] === 'login' && g[1] === 200; }))";
  while (Eval(signed_in) != "true" && std::chrono::steady_clock::now() < end) qor::cef::RunRendererTasks(5);
  EXPECT_EQ(Eval(signed_in), "true") << Eval("JSON.stringify(got)");
  // Signed in, a group request starts and the page gets its serial.
  EXPECT_EQ(Eval("String(qorSignalModule.GroupInitInfoReq('7', 'a', 'b', '2') > 0)"), "true");
  // The method answers with a status, where 0 means sent; GroupInitInfoReq above returns a serial
  // instead, so there a success is a value above 0.
  EXPECT_EQ(Eval("String(qorSignalModule.GroupIconMetaReq('7', 'a'))"), "0");
  // The SDK is closed while the server still runs, since the server object goes only at the end of
  // the test.
  vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
}
#endif

}  // namespace
