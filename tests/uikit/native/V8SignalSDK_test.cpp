#include "native/V8SignalSDK.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/ElapsedTimer.h"
#include "native/QorV8TaskRunner.h"

namespace {

using client::ClientAppRenderer;
using client::V8SignalSDK;

class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}
  int Count(log4cplus::LogLevel level, const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& [l, text] : lines_) n += l == level && text.find(part) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(event.getLogLevel(), event.getMessage());
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<log4cplus::LogLevel, std::string>> lines_;
};

// A probe clock that moves by the step on every reading, so a timed
// stretch between two readings takes exactly the step.
std::atomic<int64_t> g_ns{0};
std::atomic<int64_t> g_step_ns{0};
int64_t SteppingNs() { return g_ns += g_step_ns.load(); }

// "broadcast()" hands an onEnterClassRsp to every page from inside a page
// function.
class Broadcast : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onEnterClassRsp");
    message->GetArgumentList()->SetString(0, "nested");
    client::V8SignalSDK::BroadcastSDKMessage(message);
    return true;
  }
  IMPLEMENT_REFCOUNTING(Broadcast);
};

std::mutex g_sent_lock;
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
    ElapsedTimer::SetClockForTesting(SteppingNs);
    g_step_ns = 0;
    {
      std::lock_guard<std::mutex> guard(g_sent_lock);
      g_sent.clear();
    }
    V8SignalSDK::ResetRefreshForTesting();
    V8SignalSDK::SetRefreshClockForTesting([this] { return wall_.load(); });
    V8SignalSDK::SetSleepForTesting([this](int seconds) { slept_.push_back(seconds); });
    app_ = new ClientAppRenderer;
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage> message) {
      std::lock_guard<std::mutex> guard(g_sent_lock);
      g_sent.push_back(message->GetName());
    });
    page_ = OpenPage(1);
  }
  void TearDown() override {
    Drain();
    qor::cef::StopRenderer();
    app_ = nullptr;
    QorV8TaskRunner::GetInstance()->StopRunner();
    ElapsedTimer::SetClockForTesting(nullptr);
    V8SignalSDK::SetRefreshClockForTesting(nullptr);
    V8SignalSDK::SetSleepForTesting(nullptr);
    root_.removeAppender(log4cplus::SharedAppenderPtr(capture_));
    root_.setLogLevel(level_);
  }
  static void Drain() {
    while (qor::cef::RunRendererTasks(0) > 0) {
    }
  }
  static int Sent(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_sent_lock);
    int n = 0;
    for (const std::string& sent : g_sent) n += sent == name;
    return n;
  }
  CefRefPtr<CefV8Context> OpenPage(int browser_id) {
    CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(browser_id, false);
    browsers_.push_back(browser);
    CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html");
    CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(frame);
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
    if (result->IsString()) return result->GetStringValue();
    return result->IsUndefined() ? "undefined" : "";
  }
  std::string Eval(const std::string& code) { return Eval(page_, code); }
  CefRefPtr<V8SignalSDK> SignalOf(CefRefPtr<CefV8Context> context) {
    const std::int64_t id = ClientAppRenderer::FindInstanceId(context);
    for (auto* delegate : *app_->delegates()) {
      auto* object = dynamic_cast<V8SignalSDK*>(delegate);
      if (object && object->context_id() == id) return object;
    }
    return nullptr;
  }

  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Capture* capture_ = nullptr;
  CefRefPtr<ClientAppRenderer> app_;
  std::vector<CefRefPtr<CefBrowser>> browsers_;
  CefRefPtr<CefV8Context> page_;
  std::atomic<int64_t> wall_{1000000};
  std::vector<int> slept_;
};

TEST_F(V8SignalSDKTest, ResultsReachTheStoredFunctionInOrder) {
  CefRefPtr<V8SignalSDK> signal = SignalOf(page_);
  ASSERT_TRUE(signal);
  std::thread sdk([&] {
    signal->OnResponse("onEnterClassRsp", "{\"r\":1}", 200, -1);
    signal->OnResponse("onEnterClassRsp", "{}", 5, 0);
    signal->OnResponse("onEnterClassRsp", nullptr, 2, 42);
    signal->OnResponse(nullptr, "{}", 0, -1);
    signal->OnResponse("", "{}", 0, -1);
  });
  sdk.join();
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[]");  // nothing before the renderer thread runs
  Drain();
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[[\"{\\\"r\\\":1}\",200],[\"{}\",5,0],[\"\",2,42]]");

  // Slot rules: a non-function throws and keeps the function; other names
  // are ordinary properties that no event calls.
  EXPECT_EQ(Eval("try { qorSignalModule.onEnterClassRsp = 1; 'stored' } catch (e) { e.message }"),
            "Invalid attribute, must a function");
  Eval("window.foo = 0; qorSignalModule.onFoo = function() { foo++; }; got = []");
  EXPECT_EQ(Eval("typeof qorSignalModule.onFoo"), "function");
  signal->OnResponse("onFoo", "{}", 0, -1);
  signal->OnResponse("onEnterClassRsp", "{}", 1, -1);
  EXPECT_EQ(Eval("foo + ':' + got.length"), "0:1");

  // A burst from one worker thread keeps its order.
  Eval("got = []");
  std::thread burst([&] {
    for (int i = 0; i < 1000; ++i) signal->OnResponse("onEnterClassRsp", "", i, -1);
  });
  burst.join();
  Drain();
  EXPECT_EQ(Eval("String(got.length === 1000 && got.every(function(g, i) { return g[1] === i; }))"), "true");
}

TEST_F(V8SignalSDKTest, CallFrameTimesOnlyHandledCalls) {
  EXPECT_EQ(Eval("qorSignalModule.GetVersion()").empty(), false);
  EXPECT_EQ(Eval("String(Object.keys(qorSignalModule).length)"), "48");

  g_step_ns = 12 * 1000000;
  EXPECT_EQ(Eval("qorSignalModule.GetSDKVersion(1, 'a')"), "");
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute GetSDKVersion([1,\"a\"])"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "V8SignalSDK::Execute  GetSDKVersion H5CallCpp Elapsed 12"), 1);
  g_step_ns = 9 * 1000000;
  Eval("qorSignalModule.GetSDKVersion()");
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute GetSDKVersion(null)"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), 1);

  // A method of a later family is not handled yet.
  g_step_ns = 12 * 1000000;
  EXPECT_EQ(Eval("String(qorSignalModule.EnterClassReq(7))"), "undefined");
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "H5CallCpp Elapsed"), 1);
}

TEST_F(V8SignalSDKTest, BroadcastsReachEveryPageAndGoneOnesAreLogged) {
  CefRefPtr<CefV8Context> second = OpenPage(2);
  std::thread adapter([] {
    CefRefPtr<CefProcessMessage> login = CefProcessMessage::Create("onLoginConnect");
    login->GetArgumentList()->SetInt(0, 200);
    login->GetArgumentList()->SetInt(1, 1);
    V8SignalSDK::BroadcastSDKMessage(login);
  });
  adapter.join();
  Drain();
  EXPECT_EQ(Eval("JSON.stringify(got)"), "[[\"login\",200,1]]");
  EXPECT_EQ(Eval(second, "JSON.stringify(got)"), "[[\"login\",200,1]]");

  // A broadcast from inside a page handler, on the renderer thread.
  page_->Enter();
  page_->GetGlobal()->SetValue("broadcast", CefV8Value::CreateFunction("broadcast", new Broadcast),
                               V8_PROPERTY_ATTRIBUTE_NONE);
  page_->Exit();
  Eval("qorSignalModule.onLogout = function() { got.push('out'); broadcast(); }; 0");
  Eval(second, "qorSignalModule.onLogout = function() { got.push('out'); }; 0");
  std::thread([] { V8SignalSDK::BroadcastSDKMessage(CefProcessMessage::Create("onLogout")); }).join();
  Drain();
  EXPECT_EQ(Eval("got.length + ':' + got[1] + ':' + got[2][0]"), "3:out:nested");
  EXPECT_EQ(Eval(second, "String(got.length)"), "3");

  // The second page navigates while a result for it waits.
  CefRefPtr<V8SignalSDK> signal = SignalOf(second);
  ASSERT_TRUE(signal);
  std::thread([&] { signal->OnResponse("onEnterClassRsp", "{}", 0, -1); }).join();
  qor::cef::RendererDestroyBrowser(browsers_[1]);
  Drain();
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL,
                            "OnProcessSDKMessage context is nullptr. maybe has released onEnterClassRsp"),
            1);

  // An object gone before its posted delivery ran (one that never made
  // its page object is not live either).
  CefRefPtr<V8SignalSDK> orphan =
      new V8SignalSDK(nullptr, browsers_[0], ClientAppRenderer::FindInstanceId(page_));
  std::thread([&] { orphan->OnResponse("onEnterClassRsp", "{}", 0, -1); }).join();
  const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(orphan.get()));
  orphan = nullptr;
  Drain();
  EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, "V8SignalSDK " + address + ". maybe has released onEnterClassRsp"),
            1);
}

TEST_F(V8SignalSDKTest, StatusChangesRefreshAtMostOnceInSixSeconds) {
  auto status = [&](std::vector<int> args) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onOSStatusChanged");
    for (size_t i = 0; i < args.size(); ++i) message->GetArgumentList()->SetInt(i, args[i]);
    return qor::cef::RendererDeliverMessage(browsers_[0], message);
  };
  EXPECT_TRUE(status({1}));  // consumed, does nothing
  EXPECT_TRUE(status({2, 3}));
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "onOSStatusChanged: Nothing to do"), 1);
  EXPECT_EQ(Sent("onRefreshClient"), 0);

  EXPECT_TRUE(status({1, 3}));
  EXPECT_EQ(slept_, std::vector<int>{3});
  EXPECT_EQ(Sent("onRefreshClient"), 1);
  wall_ += 5;
  EXPECT_TRUE(status({1, 0}));
  EXPECT_EQ(Sent("onRefreshClient"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute RefreshClient too quick."), 1);
  wall_ += 1;
  EXPECT_TRUE(status({1, -2}));
  EXPECT_EQ(Sent("onRefreshClient"), 2);
  EXPECT_EQ(slept_, std::vector<int>{3});
  wall_ -= 100;  // the clock set back
  EXPECT_TRUE(status({1, 0}));
  EXPECT_EQ(Sent("onRefreshClient"), 2);

  // From a worker thread the refresh runs on the renderer thread.
  wall_ += 200;
  CefRefPtr<V8SignalSDK> signal = SignalOf(page_);
  std::thread([&] { signal->refreshClient(browsers_[0]); }).join();
  EXPECT_EQ(Sent("onRefreshClient"), 2);
  Drain();
  EXPECT_EQ(Sent("onRefreshClient"), 3);
}

}  // namespace
