// The script-object frame, in-process on the page's script engine:
//   - Execute of a frame object with no argument, five small ones and a
//     100-key object (the argument conversion, the JSON text, the timing),
//     each beside a bare native function called with the same arguments;
//   - deliveries per second from a library thread to a page function
//     through OnProcessSDKMessage (the counted reference, the post, the
//     context lookup, the conversion and the call), beside a bare mode-0
//     post of the task runner that calls the same function.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/script/QorV8TaskRunner.h"

namespace {

using Clock = std::chrono::steady_clock;
// Sets up a renderer with one page inside this process and binds three globals to it: the framed
// object, a bare function and a completion counter. Synchronous calls are timed by evaluating a
// script loop and dividing by the number of calls. Deliveries are timed by sending from a second
// thread while the main thread runs the posted tasks, until the counter shows that the page
// function has run for each of them. In both parts the framed and the bare path do the same work
// at the far end, so the difference is the cost of the frame.
constexpr int kCalls = 20000;
constexpr int kEvents = 20000;

// Created on first use, so kBench can take its address during static initialization whatever the
// order, and never freed, so no destructor runs at exit.
client::V8ObjectSet& BenchRegistry() {
  static auto* registry = new client::V8ObjectSet;
  return *registry;
}
// The method and event names listed here are the ones the scripts below use as bench.Call and
// bench.onEvent, and the one the QorMessage is built with.
const client::V8ObjectTraits kBench{"BenchObject", "BenchObject", "BenchObjectHandler", "BenchObject.Handler",
                                    {"Call"}, {"onEvent"}, &BenchRegistry(), "Invalid attribute, must a function",
                                    "BenchObject::OnProcessSDKMessage", "  ", true, log4cplus::DEBUG_LOG_LEVEL,
                                    "OnProcessSDKMessage context is nullptr. maybe has released", false, nullptr,
                                    nullptr};

class BenchObject : public client::V8ScriptObject {
 public:
  explicit BenchObject(std::int64_t context_id) : V8ScriptObject(kBench, nullptr, nullptr, context_id) {}

 protected:
  // Returns the same constant as Bare, which leaves the argument handling and the frame's own work
  // as the measured difference.
  void Call(const std::string&, const CefV8ValueList&, CefRefPtr<CefV8Value>& retval, CefString&) override {
    retval = CefV8Value::CreateInt(1);
  }
};

class Bare : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    retval = CefV8Value::CreateInt(1);
    return true;
  }
  IMPLEMENT_REFCOUNTING(Bare);
};

std::mutex g_lock;
std::condition_variable g_cond;
// Guarded by g_lock and never reset; Deliveries counts from the value it finds.
long g_received = 0;

class Done : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      ++g_received;
    }
    // The lock is released first, so the woken thread does not run straight into a held mutex.
    g_cond.notify_all();
    return true;
  }
  IMPLEMENT_REFCOUNTING(Done);
};

// Returns the microseconds for the whole script, compilation included, and ends the process if the
// script throws, so that a failed case cannot yield a figure.
double Run(CefRefPtr<CefV8Context> context, const std::string& code) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  const auto start = Clock::now();
  if (!context->Eval(code, "", 1, result, exception)) {
    std::fprintf(stderr, "script failed: %s\n", exception->GetMessage().c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Events per second: `send` runs kEvents times on a library thread while
// this (the renderer) thread runs the posted tasks.
double Deliveries(const std::function<void()>& send) {
  // The first measurement starts at 0 and waits for 20000; the second starts at 20000 and waits
  // for 40000.
  const long before = [] {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_received;
  }();
  std::atomic<bool> finished{false};
  double seconds = 0;
  std::thread library([&] {
    const auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i) send();
    std::unique_lock<std::mutex> guard(g_lock);
    // Relies on each send leading to one call of done. The clock therefore stops when the last
    // event has been handled, not when it has been posted.
    g_cond.wait(guard, [&] { return g_received >= before + kEvents; });
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finished = true;
  });
  while (!finished) qor::cef::RunRendererTasks(1);
  // seconds is written by the other thread, and joining it makes the value ready to read here.
  library.join();
  return kEvents / seconds;
}

}  // namespace

int main() {
  char folder[] = "/tmp/script_frame_bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  // The page has to exist in a registered folder before a frame is opened on its URL.
  std::ofstream(std::string(folder) + "/index.html") << "<html></html>";
  client::LocalFileRegistry::Get().AddRoot(folder);
  CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  const std::string url = "qorfile://" + std::string(folder) + "/index.html";
  CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser, "", url));
  // The object gets this id instead of the context, which lets a message sent from another thread
  // find its context later.
  const std::int64_t id = client::ClientAppRenderer::FindInstanceId(context);

  CefRefPtr<BenchObject> object = new BenchObject(id);
  // V8 values can be created only inside an entered context, and no script is running here to
  // provide one.
  context->Enter();
  context->GetGlobal()->SetValue("bench", object->GetV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  context->GetGlobal()->SetValue("bare", CefV8Value::CreateFunction("bare", new Bare), V8_PROPERTY_ATTRIBUTE_NONE);
  context->GetGlobal()->SetValue("done", CefV8Value::CreateFunction("done", new Done), V8_PROPERTY_ATTRIBUTE_NONE);
  context->Exit();
  // Built once as a global, so that the timed loops pass the object but do not pay for making it.
  Run(context, "var big = {}; for (var i = 0; i < 100; ++i) big['key' + i] = i; 0");

  std::printf("Execute per call (%d calls), beside a bare native function with the same arguments\n", kCalls);
  const std::pair<const char*, const char*> cases[] = {
      {"no argument", ""}, {"five small", "1, 'a', true, 2.5, null"}, {"100-key object", "big"}};
  for (const auto& [label, arguments] : cases) {
    const std::string loop = "for (var i = 0; i < " + std::to_string(kCalls) + "; ++i) ";
    Run(context, loop + "bench.Call(" + arguments + "); 0");  // warm-up
    Run(context, loop + "bare(" + arguments + "); 0");
    // Both figures include the script loop itself: 40000 us for 20000 calls gives 2 us per call.
    const double frame = Run(context, loop + "bench.Call(" + arguments + "); 0") / kCalls;
    const double bare = Run(context, loop + "bare(" + arguments + "); 0") / kCalls;
    std::printf("  %-15s frame %8.2f us  bare %8.2f us  ratio %6.1f\n", label, frame, bare, frame / bare);
  }

  // Has the same body as the function evaluated for the bare path, so both deliveries end in the
  // same script work.
  Run(context, "bench.onEvent = function(s, t) { done(); }; 0");
  CefRefPtr<CefV8Value> function;
  {
    CefRefPtr<CefV8Exception> exception;
    // The outer parentheses make this an expression, whose value is the function object.
    context->Eval("(function(s, t) { done(); })", "", 1, function, exception);
  }
  client::QorMessage event("onEvent");
  event.SetInt(0, 1);
  event.SetString(1, "{\"groupId\":\"100\"}");
  const auto args = event.GetArgs();
  QorV8TaskRunner* runner = QorV8TaskRunner::GetInstance();
  runner->StartRunner();
  const double bare = Deliveries([&] {
    // The task runs later on the renderer thread, so it captures its own references to the context
    // and the function. It enters the context itself because it runs outside any script.
    runner->PostTask(0, [context, function, args] {
      context->Enter();
      function->ExecuteFunctionWithContext(context, nullptr, client::AnyArgsToV8Values(args));
      context->Exit();
    });
  });
  // object keeps the reference until both measurements are done, so the sending thread can use a
  // plain pointer.
  BenchObject* raw = object.get();
  const double frame = Deliveries([&] { raw->OnProcessSDKMessage(event); });
  // This ratio divides rates, so below 1 means that the frame is slower: 50000 against 100000 per
  // second gives 0.50. The Execute table divides times, where slower is above 1.
  std::printf("Deliveries from a library thread: frame %9.0f /s  bare mode-0 post %9.0f /s  ratio %.2f\n", frame,
              bare, frame / bare);

  object = nullptr;
  qor::cef::StopRenderer();
  std::filesystem::remove_all(folder);
  return 0;
}
