// Page events from a native thread to a page function: the post to the
// renderer main thread, the argument conversion and the script call, with a
// 1 KB JSON result; the median latency against the 10 ms slow-call budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_lock;
std::deque<Clock::time_point> g_posted;
std::vector<double> g_latency_us;

class Delivered : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> guard(g_lock);
    g_latency_us.push_back(std::chrono::duration<double, std::micro>(now - g_posted.front()).count());
    g_posted.pop_front();
    return true;
  }
  IMPLEMENT_REFCOUNTING(Delivered);
};

void BM_PageEventDelivery(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), nullptr);
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  qor::cef::RendererLoadString(browser, "<script>var n = 0;</script>", "qorfile:///bench/room/index.html");
  CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(browser->GetMainFrame());
  context->GetGlobal()->SetValue("delivered", CefV8Value::CreateFunction("delivered", new Delivered),
                                 V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  context->Eval("qorSignalModule.onEnterClassRsp = function(json, code) { n += json.length; delivered(); }", "", 1,
                result, exception);
  CefRefPtr<client::V8SignalSDK> signal;
  for (auto* delegate : *app->delegates()) {
    if (auto* object = dynamic_cast<client::V8SignalSDK*>(delegate)) signal = object;
  }
  const std::string json = "{\"data\":\"" + std::string(1010, 'x') + "\"}";
  g_latency_us.clear();

  for (auto _ : state) {
    std::thread sdk([&] {
      for (int i = 0; i < batch; ++i) {
        {
          std::lock_guard<std::mutex> guard(g_lock);
          g_posted.push_back(Clock::now());
        }
        signal->NotifyResponse("onEnterClassRsp", json.c_str(), 0, -1);
      }
    });
    size_t done = 0;
    while (done < static_cast<size_t>(batch)) done += qor::cef::RunRendererTasks(5);
    sdk.join();
  }
  state.SetItemsProcessed(state.iterations() * batch);
  std::sort(g_latency_us.begin(), g_latency_us.end());
  const double median = g_latency_us.empty() ? 0 : g_latency_us[g_latency_us.size() / 2];
  state.counters["median_latency_us"] = median;
  state.counters["share_of_10ms_budget"] = median / 10000.0;
  signal = nullptr;
  qor::cef::StopRenderer();
}
BENCHMARK(BM_PageEventDelivery)->Arg(1)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
