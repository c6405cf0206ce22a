// The renderer module of bench_page_events: the kit's renderer application
// in WebKit's web processes, plus a "bench" object in trusted contexts:
//
//   bench.delivered()   the page function calls it when an event arrived
//
// and the browser messages "bench.native" [count]: that many 1 KB
// signalling results go one after another from an SDK thread to the page's
// function, each timed from its post to its delivery, and the answer
// "bench.native.result" carries [median us, p99 us]; "bench.native.bare"
// [count]: the baseline, the same JSON text handed to the same page function
// by a bare task posted to the renderer thread that calls it, answered by
// "bench.native.bare.result"; "bench.ping" [1 KB text, number] is answered
// at once by "bench.pong", without the page; "bench.ack" asks the
// page to send "bench.ack" back for every event from the browser process;
// "bench.burst" [count, objects]: from one SDK thread, count 1 KB results
// to each of the first `objects` signalling objects without waiting, and
// "bench.burst.result" [seconds] when the last one reached its page.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "KitFolders.h"
#include "cef/cef_app.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/logging/ElapsedTimer.h"
#include "native/pages/V8SignalSDK.h"

namespace {

using client::ClientAppRenderer;
using Clock = std::chrono::steady_clock;

struct Timing {
  std::mutex lock;
  std::condition_variable done;
  Clock::time_point posted;
  bool delivered = false;
  std::vector<double> latency_us;
};

Timing& T() {
  static auto* timing = new Timing;
  return *timing;
}

CefRefPtr<CefBrowser> g_browser;
// Page contexts in the order made; kept to the end of the process.
std::vector<CefRefPtr<CefV8Context>>& Contexts() {
  static auto* contexts = new std::vector<CefRefPtr<CefV8Context>>;
  return *contexts;
}
bool g_ack = false;
// Burst mode (renderer main thread): deliveries expected and seen.
int g_burst_expected = 0;
int g_burst_seen = 0;
Clock::time_point g_burst_start;

class Delivered : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    const auto now = Clock::now();
    if (g_burst_expected > 0) {
      if (++g_burst_seen == g_burst_expected) {
        g_burst_expected = 0;
        CefRefPtr<CefProcessMessage> result = CefProcessMessage::Create("bench.burst.result");
        result->GetArgumentList()->SetDouble(0, std::chrono::duration<double>(now - g_burst_start).count());
        g_browser->SendProcessMessage(PID_BROWSER, result);
      }
      return true;
    }
    if (g_ack && g_browser) g_browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("bench.ack"));
    std::lock_guard<std::mutex> guard(T().lock);
    T().latency_us.push_back(std::chrono::duration<double, std::micro>(now - T().posted).count());
    T().delivered = true;
    T().done.notify_all();
    return true;
  }
  IMPLEMENT_REFCOUNTING(Delivered);
};

double Percentile(std::vector<double> values, int percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

// The baseline's delivery: the page's function called with the JSON text
// and code 0 straight from a renderer task.
void CallPageFunction(const std::string& json) {
  // The first page context that has the function (the page names it
  // "onEnterClassRsp" on its window too), as the SDK's object delivers to
  // one.
  for (const auto& context : Contexts()) {
    if (!context->IsValid() || !context->Enter()) continue;
    CefRefPtr<CefV8Value> function = context->GetGlobal()->GetValue("onEnterClassRsp");
    const bool found = function && function->IsFunction();
    if (found) {
      CefV8ValueList args{CefV8Value::CreateString(json), CefV8Value::CreateInt(0)};
      function->ExecuteFunctionWithContext(context, nullptr, args);
    }
    context->Exit();
    if (found) return;
  }
  // Nothing to call: the waiting thread goes on, and the baseline shows none.
  std::lock_guard<std::mutex> guard(T().lock);
  T().delivered = true;
  T().done.notify_all();
}

class BenchDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    Contexts().push_back(context);
    context->Enter();
    CefRefPtr<CefV8Value> bench = CefV8Value::CreateObject(nullptr);
    bench->SetValue("delivered", CefV8Value::CreateFunction("delivered", new Delivered), V8_PROPERTY_ATTRIBUTE_NONE);
    context->GetGlobal()->SetValue("bench", bench, V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
  }
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    g_browser = browser;
    if (message->GetName() == "bench.ack") {
      g_ack = true;
      return true;
    }
    if (message->GetName() == "bench.burst") {
      const int count = message->GetArgumentList()->GetInt(0);
      const size_t wanted = static_cast<size_t>(message->GetArgumentList()->GetInt(1));
      std::vector<CefRefPtr<client::V8SignalSDK>> objects;
      for (auto* delegate : *app->delegates()) {
        auto* object = dynamic_cast<client::V8SignalSDK*>(delegate);
        if (object && objects.size() < wanted) objects.push_back(object);
      }
      g_burst_seen = 0;
      g_burst_expected = count * static_cast<int>(objects.size());
      g_burst_start = Clock::now();
      std::thread([objects, count] {
        const std::string json = "{\"data\":\"" + std::string(1010, 'x') + "\"}";
        for (int i = 0; i < count; ++i) {
          for (const auto& object : objects) object->OnResponse("onEnterClassRsp", json.c_str(), 0, -1);
        }
      }).detach();
      return true;
    }
    if (message->GetName() == "bench.ping") {
      browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("bench.pong"));
      return true;
    }
    const bool bare = message->GetName() == "bench.native.bare";
    if (message->GetName() != "bench.native" && !bare) return false;
    const int count = message->GetArgumentList()->GetInt(0);
    client::V8SignalSDK* signal = nullptr;
    for (auto* delegate : *app->delegates()) {
      if (auto* object = dynamic_cast<client::V8SignalSDK*>(delegate)) signal = object;
    }
    if (!signal) return true;
    CefRefPtr<client::V8SignalSDK> keep(signal);
    T().latency_us.clear();
    // The SDK's thread posts each result and waits for its delivery, while
    // this thread runs the deliveries.
    std::thread([keep, count, browser, bare] {
      const std::string json = "{\"data\":\"" + std::string(1010, 'x') + "\"}";
      for (int i = 0; i < count; ++i) {
        {
          std::lock_guard<std::mutex> guard(T().lock);
          T().posted = Clock::now();
          T().delivered = false;
        }
        if (bare) {
          CefPostTask(TID_RENDERER, qor::cef::MakeTask([json] { CallPageFunction(json); }));
        } else {
          keep->OnResponse("onEnterClassRsp", json.c_str(), 0, -1);
        }
        std::unique_lock<std::mutex> guard(T().lock);
        T().done.wait(guard, [] { return T().delivered; });
      }
      std::vector<double> latency;
      {
        std::lock_guard<std::mutex> guard(T().lock);
        latency = T().latency_us;
      }
      CefRefPtr<CefProcessMessage> result =
          CefProcessMessage::Create(bare ? "bench.native.bare.result" : "bench.native.result");
      result->GetArgumentList()->SetDouble(0, Percentile(latency, 50));
      result->GetArgumentList()->SetDouble(1, Percentile(latency, 99));
      CefPostTask(TID_RENDERER, qor::cef::MakeTask([browser, result] {
        browser->SendProcessMessage(PID_BROWSER, result);
      }));
    }).detach();
    return true;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int QorCefRendererMain(int argc, char* argv[]) {
  client::InitKitFolders();
  static CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  static BenchDelegate bench(app->delegates());
  return CefExecuteProcess(CefMainArgs(argc, argv), app.get(), nullptr);
}
