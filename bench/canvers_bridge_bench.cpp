// A student's canvas: a slide frame composed with the whiteboard and handed
// to the page (copy into the page's array buffer, posted renderer task,
// drawing script), against a memcpy of one frame. Prints the ratio to
// memcpy and the share of the 9 ms hand-over budget after the table.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>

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

struct v8ContextScopeForBench {
  explicit v8ContextScopeForBench(CefRefPtr<CefV8Context> c) : context(c) { context->Enter(); }
  ~v8ContextScopeForBench() { context->Exit(); }
  CefRefPtr<CefV8Context> context;
};

std::vector<uint8_t> Pixels(int w, int h, uint8_t alpha) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? alpha : static_cast<uint8_t>(i * 31);
  return px;
}

void Record(benchmark::State& state, const std::string& name, double seconds) {
  if (state.iterations()) g_ns[name] = seconds * 1e9 / static_cast<double>(state.iterations());
}

// This thread's CPU seconds: every step here runs on it, the stripe
// helpers aside (their share shows in the process's time).
double ThreadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}
// CPU seconds of this process's own threads, the script engine's
// collector and compiler threads left out (their work is the page's).
double ProcessCpu() {
  double total = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::string dir = std::string("/proc/self/task/") + task->d_name;
    char comm[64] = {};
    if (FILE* f = std::fopen((dir + "/comm").c_str(), "r")) {
      if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
      std::fclose(f);
    }
    if (std::strncmp(comm, "HeapHelper", 10) == 0 || std::strncmp(comm, "JITWorker", 9) == 0 ||
        std::strncmp(comm, "JSC", 3) == 0) {
      continue;
    }
    unsigned long long ns = 0;
    if (FILE* f = std::fopen((dir + "/schedstat").c_str(), "r")) {
      if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
      std::fclose(f);
    }
    total += static_cast<double>(ns) / 1e9;
  }
  closedir(tasks);
  return total;
}

void BM_Memcpy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> source = Pixels(w, h, 255);
  std::vector<uint8_t> target(source.size());
  auto start = std::chrono::steady_clock::now();
  const double cpu0 = ThreadCpu();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Record(state, "memcpy cpu " + std::to_string(w), ThreadCpu() - cpu0);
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
  double seconds = 0, collect_cpu = 0;
  int done = 0;
  const double cpu0 = ProcessCpu();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    qor::cef::PostRendererTask(
        qor::cef::MakeTask([&] { client::OnUpdateCanvers(500, w, h, slide.data(), false); }));
    qor::cef::RunRendererTasks(0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (++done % 16 == 0) {  // the page's buffers go back as a page lets them go
      state.PauseTiming();
      const double collect0 = ThreadCpu();
      qor::cef::CollectV8Garbage();
      collect_cpu += ThreadCpu() - collect0;
      state.ResumeTiming();
    }
  }
  const double cpu = ProcessCpu() - cpu0 - collect_cpu;
  Record(state, "canvas " + std::to_string(w), seconds);
  Record(state, "canvas cpu " + std::to_string(w), cpu);
  {
    // The page's own drawing script on a buffer of the frame's size, as the
    // hand-over sets it: the share of the figure that is the page's.
    v8ContextScopeForBench scope(context);
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4, 9);
    CefRefPtr<CefV8Value> element = context->GetGlobal()->GetValue("lessonContent");
    const std::string script = client::CanversDrawScript("lessonContent", w, h);
    const int n = 50;
    double script_cpu = 0;
    for (int i = 0; i < n; ++i) {
      CefRefPtr<CefV8Value> buffer = qor::cef::CreateFilledArrayBuffer(
          bytes.size(), [&](void* to) { std::memcpy(to, bytes.data(), bytes.size()); }, [] {});
      const double cpu0 = ThreadCpu();
      element->SetValue("_arrayBuffer", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
      context->Eval(script, "", 0, result, exception);
      script_cpu += ThreadCpu() - cpu0;
      if (i % 16 == 15) qor::cef::CollectV8Garbage();
    }
    g_ns["script cpu " + std::to_string(w)] = script_cpu * 1e9 / n;
  }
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
    const double copy_cpu = g_ns[std::string("memcpy cpu ") + w];
    const double canvas_cpu = g_ns[std::string("canvas cpu ") + w];
    const double script_cpu = g_ns[std::string("script cpu ") + w];
    if (copy > 0 && canvas > 0 && copy_cpu > 0) {
      std::printf("%s wide: compose + hand-over %.2f ms = %.1f x memcpy (%.3f ms), %.0f%% of the %.0f ms budget; "
                  "CPU %.2f ms = %.2f x memcpy's CPU, of which the page's script %.2f ms = %.2f x, the rest %.2f x "
                  "(goal <= 3 x)\n",
                  w, canvas / 1e6, canvas / copy, copy / 1e6, 100.0 * canvas / 1e6 / kBudgetMs, kBudgetMs,
                  canvas_cpu / 1e6, canvas_cpu / copy_cpu, script_cpu / 1e6, script_cpu / copy_cpu,
                  (canvas_cpu - script_cpu) / copy_cpu);
    }
  }
  benchmark::Shutdown();
  return 0;
}
