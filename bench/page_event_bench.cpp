// Page events from a native thread to a page function: the post to the
// renderer main thread, the argument conversion and the script call, with a
// 1 KB JSON result; the median latency against the 10 ms slow-call budget.
// Then the same events sent by the browser process to the kit's renderer
// sub-process (the client program started with "--type=renderer"), through
// the channel, the renderer application and the signalling object.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"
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
  state.counters["p99_latency_us"] = g_latency_us.empty() ? 0 : g_latency_us[g_latency_us.size() * 99 / 100];
  state.counters["share_of_10ms_budget"] = median / 10000.0;
  signal = nullptr;
  qor::cef::StopRenderer();
}
BENCHMARK(BM_PageEventDelivery)->Arg(1)->Arg(1000)->UseRealTime();

void BM_PageEventFromBrowserProcess(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  const std::string dir = std::filesystem::temp_directory_path() / ("qor-page-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/room.html") << "<script>var n = 0; qorSignalModule.onEnterClassRsp = function(json, code) {"
                                       " n += json.length > 1000 ? 1 : 0; };</script>";
  // The renderer's kit log goes to the temporary folder too.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  client::LocalFileRegistry::Get().AddRoot(dir);
  CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
  auto host = qor::cef::RendererHost::Launch(QOR_CLIENT_RENDERER, {}, nullptr);
  if (!host) {
    state.SkipWithError("no renderer");
    return;
  }
  host->CreateBrowser(1, false);
  host->LoadURL(1, "qorfile://" + dir + "/room.html");
  const auto limit = std::chrono::seconds(30);
  if (host->Evaluate(1, 0, "n", limit) != "0") {
    state.SkipWithError("page not loaded");
    return;
  }
  const std::string json = "{\"data\":\"" + std::string(1010, 'x') + "\"}";
  std::vector<double> round_trip_us;
  int sent = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onEnterClassRsp");
      message->GetArgumentList()->SetString(0, json);
      message->GetArgumentList()->SetInt(1, i);
      host->SendProcessMessage(1, message);
    }
    sent += batch;
    // Answered once every event before it reached the page.
    if (host->Evaluate(1, 0, "n", limit) != std::to_string(sent)) state.SkipWithError("events lost");
    round_trip_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * batch);
  std::sort(round_trip_us.begin(), round_trip_us.end());
  const double median = round_trip_us.empty() ? 0 : round_trip_us[round_trip_us.size() / 2];
  // With one event: sent, delivered to the page and the page asked back.
  state.counters["median_round_trip_us"] = median;
  state.counters["p99_round_trip_us"] = round_trip_us.empty() ? 0 : round_trip_us[round_trip_us.size() * 99 / 100];
  state.counters["share_of_10ms_budget"] = median / 10000.0;
  host.reset();
  CefClearSchemeHandlerFactories();
  client::LocalFileRegistry::Get().Clear();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PageEventFromBrowserProcess)->Arg(1)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
