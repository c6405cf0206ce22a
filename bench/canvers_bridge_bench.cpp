// A student's canvas: a slide frame composed with the whiteboard and handed
// to the page (copy into the page's array buffer, posted renderer task,
// drawing script), against a memcpy of one frame. Prints the ratio to
// memcpy and the share of the 9 ms hand-over budget after the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/course/CanversBridge.h"

namespace {

constexpr double kBudgetMs = 9.0;
std::map<std::string, double> g_ns;  // per-iteration time by name

std::vector<uint8_t> Pixels(int w, int h, uint8_t alpha) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? alpha : static_cast<uint8_t>(i * 31);
  return px;
}

void Record(benchmark::State& state, const std::string& name, double seconds) {
  if (state.iterations()) g_ns[name] = seconds * 1e9 / static_cast<double>(state.iterations());
}

void BM_Memcpy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> source = Pixels(w, h, 255);
  std::vector<uint8_t> target(source.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Record(state, "memcpy " + std::to_string(w), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_ComposeAndHandOver(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  CefRefPtr<CefV8Context> context =
      qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html"));
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  context->Eval("window.n = 0; window.ImageData = function(d, w, h) { this.data = d; };"
                "window.createImageBitmap = function(i) { return Promise.resolve(i); };"
                "window.lessonContent = { width: 1, height: 1, getContext: function() {"
                " return { drawImage: function() { n++; } }; } }; 0;",
                "", 1, result, exception);
  client::SetCanversInfo("lessonContent", client::ClientAppRenderer::FindInstanceId(context));
  client::SetCanversCourse(500, kCoursePpt);
  std::vector<uint8_t> tavla = Pixels(w, h, 100);
  std::vector<uint8_t> slide = Pixels(w, h, 255);
  client::OnUpdateCanvers(0, w, h, tavla.data(), false);
  while (qor::cef::RunRendererTasks(0) > 0) {
  }
  double seconds = 0;
  int done = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    qor::cef::PostRendererTask(
        qor::cef::MakeTask([&] { client::OnUpdateCanvers(500, w, h, slide.data(), false); }));
    qor::cef::RunRendererTasks(0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (++done % 16 == 0) {  // the page's buffers go back as a page lets them go
      state.PauseTiming();
      qor::cef::CollectV8Garbage();
      state.ResumeTiming();
    }
  }
  Record(state, "canvas " + std::to_string(w), seconds);
  client::RemoveCanversCourse(500);
  context = nullptr;
  qor::cef::RendererDestroyBrowser(browser);
  browser = nullptr;
  qor::cef::StopRenderer();
  qor::cef::CollectV8Garbage();
}

BENCHMARK(BM_Memcpy)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
// At least two seconds each: the first hand-overs warm the script engine and
// fault in its buffers, and a run of a few iterations measures only that.
BENCHMARK(BM_ComposeAndHandOver)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const char* w : {"1280", "1920"}) {
    const double copy = g_ns[std::string("memcpy ") + w];
    const double canvas = g_ns[std::string("canvas ") + w];
    if (copy > 0 && canvas > 0) {
      std::printf("%s wide: compose + hand-over %.2f ms = %.1f x memcpy (%.3f ms), %.0f%% of the %.0f ms budget\n", w,
                  canvas / 1e6, canvas / copy, copy / 1e6, 100.0 * canvas / 1e6 / kBudgetMs, kBudgetMs);
    }
  }
  benchmark::Shutdown();
  return 0;
}
