// Pages with the messaging object on the real script engine: a renderer
// main thread in this process with pages of the kit's local-file scheme,
// so every check reads the pages' own script.
#pragma once

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "IVantorSignalSdk.h"
#include "QuvsdkLifecycleExports.h"
#include "cef/cef_renderer.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/pages/V8IMSDK.h"
#include "native/course/WorkerMutex.h"
#include "pulvar/pulvar_sink.h"
#include "qortest_temp_dir.h"
#include "util/SteadyStopwatch.h"

namespace qortest::im {

using client::ClientAppRenderer;
using client::V8IMSDK;

struct Line {
  log4cplus::LogLevel level;
  std::string text;
};

class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  int Count(log4cplus::LogLevel level, const std::string& text) {
    int n = 0;
    for (const Line& line : Lines()) n += line.level == level && line.text == text;
    return n;
  }
  int Containing(const std::string& part) {
    int n = 0;
    for (const Line& line : Lines()) n += line.text.find(part) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back({event.getLogLevel(), event.getMessage()});
  }

 private:
  std::mutex lock_;
  std::vector<Line> lines_;
};

// A clock that moves by the step at every reading, so that a page call
// takes exactly the step between the stopwatch's start and its reading.
inline std::atomic<std::int64_t> g_now_ns{0};
inline std::atomic<std::int64_t> g_step_ns{0};
inline std::int64_t SteppingNow() { return g_now_ns.fetch_add(g_step_ns.load()) + g_step_ns.load(); }

// "advance(ms)" moves the clock, so that a page function takes that long.
class Advance : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args, CefRefPtr<CefV8Value>&,
               CefString&) override {
    g_now_ns += static_cast<std::int64_t>(args.at(0)->GetIntValue()) * 1000000;
    return true;
  }
  IMPLEMENT_REFCOUNTING(Advance);
};

inline CefRefPtr<CefProcessMessage> Event(const std::string& name, int serial, int reason, const std::string& text) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetInt(0, serial);
  message->GetArgumentList()->SetInt(1, reason);
  message->GetArgumentList()->SetString(2, text);
  return message;
}

// From a thread that is not the renderer's, as the SDK's callbacks come.
inline void BroadcastFromAnotherThread(CefRefPtr<CefProcessMessage> message) {
  std::thread([message] { V8IMSDK::BroadcastMessage(message); }).join();
}

class V8IMSDKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    capture_ = new Capture;
    root_.addAppender(log4cplus::SharedAppenderPtr(capture_));
    client::LocalFileRegistry::Get().AddRoot(dir_.path());
    CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
    std::ofstream(dir_.path() + "/index.html") << "<html><body></body></html>";
    std::ofstream(dir_.path() + "/a.html") << "<html><body></body></html>";
    app_ = new ClientAppRenderer;
    // The application starts the SDK; these pages run without one unless a
    // test starts it.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  }
  void TearDown() override {
    qor::cef::StopRenderer();
    // The pages' objects die with their script values: collected here, not
    // during the next test.
    qor::cef::CollectV8Garbage();
    {
      std::lock_guard<std::mutex> guard(client::g_batchMutex);
      client::g_batchKeys.clear();
      client::g_batches.clear();
    }
    // The stepping clock and its step are this fixture's: a step left here
    // would lengthen every timed call of a later test.
    client::V8ScriptObject::SetClockForTesting(nullptr);
    SteadyStopwatch::SetClockForTesting(nullptr);
    g_step_ns = 0;
    V8IMSDK::SetPopTimeoutForTesting(0);
    V8IMSDK::SetEventBufferLimitForTesting(0);
    V8IMSDK::SetBatchIntervalForTesting(0);
    app_ = nullptr;
    CefClearSchemeHandlerFactories();
    client::LocalFileRegistry::Get().Clear();
    root_.removeAppender(log4cplus::SharedAppenderPtr(capture_));
    root_.setLogLevel(level_);
  }

  // A trusted page with an iframe: the two contexts, main frame first.
  std::vector<CefRefPtr<CefV8Context>> LoadPage() {
    browser_ = qor::cef::RendererCreateBrowser(1, false);
    std::vector<CefRefPtr<CefV8Context>> contexts;
    for (const auto& [name, file] : {std::pair<const char*, const char*>{"", "index.html"}, {"a", "a.html"}}) {
      CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser_, name, "qorfile://" + dir_.path() + "/" + file);
      contexts.push_back(qor::cef::RendererFrameContext(frame));
      contexts.back()->Enter();
      contexts.back()->GetGlobal()->SetValue("advance", CefV8Value::CreateFunction("advance", new Advance),
                                             V8_PROPERTY_ATTRIBUTE_NONE);
      contexts.back()->Exit();
      Eval(contexts.back(), "var got = []; var keep = function() { got.push([].slice.call(arguments)); }; 0");
    }
    return contexts;
  }
  // Runs statements, or gives an expression's JSON ("throw:" and the
  // message on a throw).
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    const bool statements = code.find(';') != std::string::npos && code.rfind("(function", 0) != 0;
    const std::string source = statements ? code : "JSON.stringify((" + code + "))";
    if (!context->Eval(source, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    return result && result->IsString() ? result->GetStringValue() : "undefined";
  }
  // An expression's JSON, whatever it contains.
  static std::string Json(CefRefPtr<CefV8Context> context, const std::string& expression) {
    return Eval(context, "(function() { return (" + expression + "); })()");
  }
  // Runs renderer tasks until the condition holds (or a failing test's
  // limit passes).
  static bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      qor::cef::RunRendererTasks(5);
    }
    return true;
  }
  CefRefPtr<V8IMSDK> ObjectOf(CefRefPtr<CefV8Context> context) {
    const std::int64_t id = ClientAppRenderer::FindInstanceId(context);
    for (auto* delegate : *app_->delegates()) {
      auto* object = dynamic_cast<V8IMSDK*>(delegate);
      if (object && static_cast<std::int64_t>(object->context_id()) == id) return object;
    }
    return nullptr;
  }

  qortest::TempDir dir_;
  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Capture* capture_ = nullptr;
  CefRefPtr<ClientAppRenderer> app_;
  CefRefPtr<CefBrowser> browser_;
};

}  // namespace qortest::im
