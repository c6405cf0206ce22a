// A student's canvas: a slide frame composed with the whiteboard and handed
// to the page (the slide's copy in, the compose into the block the page's
// array buffer takes over, the buffer made over it, the drawing script),
// for two boards: translucent on every pixel (the worst case) and a few
// strokes on a clear board (a typical one). The compose is judged against
// the bare pixel work it cannot go below, done in the compose's own place:
// the hand-overs go in pairs, one composes, the other puts a floor in the
// compose's stead (into a block taken as the compose takes it, timed as it
// is timed): a copy of the slide past the caches for the strokes, libyuv's
// ARGBBlend of the board over the slide for the translucent board. The
// same floors into a warm buffer and into blocks held as the page holds
// them are printed for reference; beside them the page script's part and
// the share of the 9 ms hand-over budget. Each runs twice: with the
// producer's frame handed in on the renderer thread, and with a producer
// thread and the renderer thread pinned to different cores.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/course/CanversBridge.h"
#include "bench_threads.h"
#include "pixel_floors.h"

namespace {

constexpr double kBudgetMs = 9.0;
// Each goal row: the compose at most this many times its floor in place.
constexpr double kGoalRatio = 1.2;
// The page's buffers the script engine holds at once between its own
// collections here (four to six).
constexpr int kHeldBlocks = 6;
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

enum Board { kTranslucent = 0, kStrokes = 1 };
const char* BoardName(int board) { return board == kTranslucent ? "board translucent on every pixel" : "a few strokes on a clear board"; }

// A clear board with a few hand-drawn strokes: six lines 4 pixels wide
// across most of the frame with soft edges, as a teacher's underlines and
// marks.
std::vector<uint8_t> Strokes(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  const auto put = [&](int x, int y, uint8_t alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    p[0] = 200;
    p[1] = 30;
    p[2] = 40;
    p[3] = std::max(p[3], alpha);
  };
  for (int s = 0; s < 6; ++s) {
    const int y0 = h * (s + 1) / 8;
    for (int x = w / 10; x < w * 8 / 10; ++x) {
      const int y = y0 + (s % 2 ? (x - w / 10) / 8 : 0);  // some slope
      put(x, y - 3, 96);
      for (int d = -2; d <= 1; ++d) put(x, y + d, 255);
      put(x, y + 2, 96);
    }
  }
  return px;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Record(benchmark::State& state, const std::string& name, double seconds) {
  if (state.iterations()) g_ns[name] = seconds * 1e9 / static_cast<double>(state.iterations());
}

// The calling thread's CPU seconds: each floor is taken on the thread that
// composes (the producer's when pinned), the page's script on the
// renderer's; the compose runs on one thread a frame.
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

// The floors put in the compose's place.
void StreamCopyFloor(const uint8_t* slide, const uint8_t*, uint8_t* block, size_t bytes, int, int) {
  pixelfloor::StreamCopy(block, slide, bytes);
}
void BlendFloor(const uint8_t* slide, const uint8_t* board, uint8_t* block, size_t, int width, int height) {
  libyuv::ARGBBlend(board, width * 4, slide, width * 4, block, width * 4, width, height);
}

using benchthreads::PinThisThread;
using benchthreads::Producer;
using benchthreads::TwoCores;

enum Mode { kOneThread = 0, kTwoCores = 1 };
const char* ModeName(int mode) {
  return mode == kOneThread ? "the frame handed in on the renderer thread"
                            : "producer and renderer pinned to different cores";
}
int g_producer_core = -1, g_renderer_core = -1;

void BM_ComposeAndHandOver(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int board = static_cast<int>(state.range(2));
  const int mode = static_cast<int>(state.range(3));
  const std::string key = std::to_string(w) + "/" + std::to_string(board) + "/" + std::to_string(mode);
  cpu_set_t was;
  CPU_ZERO(&was);
  pthread_getaffinity_np(pthread_self(), sizeof was, &was);
  std::unique_ptr<Producer> producer;
  if (mode == kTwoCores) {
    if (!TwoCores(&g_producer_core, &g_renderer_core)) {
      state.SkipWithError("fewer than two cores");
      return;
    }
    PinThisThread(g_renderer_core);
    producer = std::make_unique<Producer>(g_producer_core);
  }
  // Where the compose runs: the floors are measured there.
  const auto onComposer = [&](const std::function<void()>& job) {
    if (producer) {
      producer->Run(job);
    } else {
      job();
    }
  };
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
  std::vector<uint8_t> tavla = board == kTranslucent ? Pixels(w, h, 100) : Strokes(w, h);
  std::vector<uint8_t> slide = Pixels(w, h, 255);
  onComposer([&] { client::OnUpdateCanvers(0, w, h, tavla.data(), false); });
  while (qor::cef::RunRendererTasks(0) > 0) {
  }
  // Hand-overs go in pairs: one composes, the other has the floor written
  // in the compose's stead, into a block taken the same way (the page's
  // buffers go back as the engine's own collections let them go), timed
  // the same way. A change of load falls on both sides of each pair's
  // ratio; which goes first alternates pair by pair, so that neither is
  // always the one after the other.
  const client::CanversComposeFn floor = board == kTranslucent ? &BlendFloor : &StreamCopyFloor;
  std::vector<double> composeMs, floorMs, ratios;
  double pairCompose = -1, pairFloor = -1;
  double seconds = 0, floorFill = 0, composeFill = 0;
  int64_t composed = 0, floored = 0;
  const client::CanversHandOverTimes times0 = client::CanversHandOverTimesSoFar();
  const double cpu0 = ProcessCpu();
  for (auto _ : state) {
    const int64_t turn = composed + floored;
    const bool floorTurn = (turn % 2 == 1) != (turn / 2 % 2 == 1);
    client::SetCanversComposeForTesting(floorTurn ? floor : nullptr);
    const client::CanversHandOverTimes before = client::CanversHandOverTimesSoFar();
    auto start = std::chrono::steady_clock::now();
    if (producer) {
      // The producer composes and posts; the renderer hands the block over.
      producer->Run([&] { client::OnUpdateCanvers(500, w, h, slide.data(), false); });
    } else {
      qor::cef::PostRendererTask(
          qor::cef::MakeTask([&] { client::OnUpdateCanvers(500, w, h, slide.data(), false); }));
    }
    qor::cef::RunRendererTasks(0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const client::CanversHandOverTimes after = client::CanversHandOverTimesSoFar();
    const double fillMs = static_cast<double>(after.fillNs - before.fillNs) / 1e6;
    // A hand-over that wrote no block, or more than one, is no figure.
    const double figure = after.blocks == before.blocks + 1 && fillMs > 0 ? fillMs : -1;
    if (turn % 2 == 0) pairCompose = pairFloor = -1;
    if (floorTurn) {
      ++floored;
      floorFill += fillMs;
      pairFloor = figure;
      if (figure > 0) floorMs.push_back(figure);
    } else {
      ++composed;
      composeFill += fillMs;
      seconds += wall;
      pairCompose = figure;
      if (figure > 0) composeMs.push_back(figure);
    }
    if (turn % 2 == 1 && pairCompose > 0 && pairFloor > 0) ratios.push_back(pairCompose / pairFloor);
  }
  client::SetCanversComposeForTesting(nullptr);
  // The process's CPU as if every hand-over had composed, per hand-over.
  const double cpu = ProcessCpu() - cpu0 - floorFill / 1e3 +
                     (composed > 0 ? composeFill / 1e3 / static_cast<double>(composed) * static_cast<double>(floored)
                                   : 0);
  if (!composeMs.empty() && !floorMs.empty() && !ratios.empty()) {
    g_ns["place compose " + key] = Median(composeMs) * 1e6;
    g_ns["place floor " + key] = Median(floorMs) * 1e6;
    g_ns["place ratio " + key] = Median(ratios);
    g_ns["place worst " + key] = *std::max_element(ratios.begin(), ratios.end());
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    g_ns["place p90 " + key] = sorted[sorted.size() * 9 / 10];
    g_ns["place pairs " + key] = static_cast<double>(ratios.size());
  }
  const client::CanversHandOverTimes times1 = client::CanversHandOverTimesSoFar();
  if (composed > 0) g_ns["canvas " + key] = seconds * 1e9 / static_cast<double>(composed);
  Record(state, "canvas cpu " + key, cpu);
  if (composed > 0) g_ns["compose cpu " + key] = composeFill * 1e6 / static_cast<double>(composed);
  if (const int64_t n = times1.buffers - times0.buffers; n > 0) {
    g_ns["buffer cpu " + key] = static_cast<double>(times1.bufferNs - times0.bufferNs) / static_cast<double>(n);
    g_ns["script in run cpu " + key] = static_cast<double>(times1.scriptNs - times0.scriptNs) / static_cast<double>(n);
  }
  // For reference, the bare pixel work on the same frames, on the
  // compose's thread, outside the hand-over: into a warm buffer, and into
  // one of as many blocks as the page holds until the engine lets them go.
  onComposer([&] {
    g_ns["memcpy cpu " + key] = pixelfloor::MemcpyMs(slide.size()) * 1e6;
    g_ns["blend cpu " + key] = pixelfloor::BlendMs(tavla.data(), slide.data(), w, h) * 1e6;
    g_ns["memcpy held cpu " + key] = pixelfloor::MemcpyIntoOneOfMs(slide.size(), kHeldBlocks) * 1e6;
    g_ns["blend held cpu " + key] =
        pixelfloor::BlendIntoOneOfMs(tavla.data(), slide.data(), w, h, kHeldBlocks) * 1e6;
  });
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
    g_ns["script cpu " + key] = script_cpu * 1e9 / n;
    // What the hand-over no longer does: the engine's own new buffer of the
    // frame's size, which it hands out zero-filled, left unwritten.
    std::vector<double> made;
    for (int i = 0; i < n; ++i) {
      const double cpu0 = ThreadCpu();
      CefRefPtr<CefV8Value> buffer = qor::cef::CreateFilledArrayBuffer(bytes.size(), [](void*) {}, [] {});
      element->SetValue("_arrayBuffer", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
      made.push_back(ThreadCpu() - cpu0);
      if (i % 16 == 15) qor::cef::CollectV8Garbage();
    }
    std::sort(made.begin(), made.end());
    g_ns["new buffer cpu " + key] = made[made.size() / 2] * 1e9;
  }
  client::RemoveCanversCourse(500);
  context = nullptr;
  qor::cef::RendererDestroyBrowser(browser);
  browser = nullptr;
  qor::cef::StopRenderer();
  qor::cef::CollectV8Garbage();
  producer.reset();
  pthread_setaffinity_np(pthread_self(), sizeof was, &was);
}

// At least two seconds each: the first hand-overs warm the script engine and
// fault in its buffers, and a run of a few iterations measures only that.
BENCHMARK(BM_ComposeAndHandOver)
    ->ArgsProduct({{1280}, {720}, {kTranslucent, kStrokes}, {kOneThread, kTwoCores}})
    ->ArgsProduct({{1920}, {1080}, {kTranslucent, kStrokes}, {kOneThread, kTwoCores}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string loadBefore = pixelfloor::LoadAverage();
  benchmark::RunSpecifiedBenchmarks();
  const std::string loadAfter = pixelfloor::LoadAverage();
  std::string verdicts;
  for (const int mode : {kOneThread, kTwoCores}) {
    if (mode == kTwoCores) {
      std::printf("\n== %s (producer on core %d, renderer on core %d) ==\n", ModeName(mode), g_producer_core,
                  g_renderer_core);
    } else {
      std::printf("\n== %s ==\n", ModeName(mode));
    }
    for (const int board : {kTranslucent, kStrokes}) {
      for (const char* w : {"1280", "1920"}) {
        const std::string key = std::string(w) + "/" + std::to_string(board) + "/" + std::to_string(mode);
        const double canvas = g_ns["canvas " + key] / 1e6;
        const double cpu = g_ns["canvas cpu " + key] / 1e6;
        const double copy = g_ns["memcpy cpu " + key] / 1e6;
        const double blend = g_ns["blend cpu " + key] / 1e6;
        const double copyHeld = g_ns["memcpy held cpu " + key] / 1e6;
        const double blendHeld = g_ns["blend held cpu " + key] / 1e6;
        const double compose = g_ns["compose cpu " + key] / 1e6;
        const double buffer = g_ns["buffer cpu " + key] / 1e6;
        const double script_run = g_ns["script in run cpu " + key] / 1e6;
        const double script = g_ns["script cpu " + key] / 1e6;
        const double fresh = g_ns["new buffer cpu " + key] / 1e6;
        const double ratio = g_ns["place ratio " + key];
        if (canvas <= 0 || copy <= 0 || blend <= 0 || ratio <= 0) continue;
        const char* floorName = board == kTranslucent ? "ARGBBlend" : "streaming copy";
        const bool met = ratio <= kGoalRatio;
        std::printf("%s wide, %s: hand-over %.2f ms wall, %.0f%% of the %.0f ms budget; CPU %.2f ms\n", w,
                    BoardName(board), canvas, 100.0 * canvas / kBudgetMs, kBudgetMs, cpu);
        std::printf("  in the compose's place, hand-overs alternated: compose %.3f ms, %s %.3f ms; median ratio %.2f "
                    "(goal <= %.1f: %s; 90th %.2f, worst %.2f of %.0f pairs)\n",
                    g_ns["place compose " + key] / 1e6, floorName, g_ns["place floor " + key] / 1e6, ratio,
                    kGoalRatio, met ? "met" : "missed", g_ns["place p90 " + key], g_ns["place worst " + key],
                    g_ns["place pairs " + key]);
        std::printf("  for reference, outside the hand-over: memcpy %.3f ms, ARGBBlend %.3f ms into a warm buffer; "
                    "into one of %d blocks in turn, as the page's: memcpy %.3f ms, ARGBBlend %.3f ms (compose = "
                    "%.2f x that %s)\n",
                    copy, blend, kHeldBlocks, copyHeld, blendHeld,
                    board == kTranslucent ? compose / blendHeld : compose / copyHeld,
                    board == kTranslucent ? "ARGBBlend" : "memcpy");
        std::printf("  the page's buffer made over the block and set %.3f ms = %.2f x memcpy (the engine's own new "
                    "zero-filled buffer, not used, %.3f ms = %.2f x memcpy)\n",
                    buffer, buffer / copy, fresh, fresh / copy);
        std::printf("  page script in the run %.3f ms = %.2f x memcpy; the script alone %.3f ms = %.2f x memcpy; "
                    "the rest (slide copied in, task, locks) %.3f ms = %.2f x memcpy\n",
                    script_run, script_run / copy, script, script / copy, cpu - compose - buffer - script_run,
                    (cpu - compose - buffer - script_run) / copy);
        char line[160];
        std::snprintf(line, sizeof line, "  %-12s %s %-11s %.2f x %-14s %s\n", mode == kOneThread ? "one thread" : "two cores",
                      w, board == kTranslucent ? "translucent" : "strokes", ratio, floorName, met ? "met" : "missed");
        verdicts += line;
      }
    }
  }
  std::printf("\nVerdicts (goal <= %.1f x the floor in place), load average %s before, %s after:\n%s", kGoalRatio,
              loadBefore.c_str(), loadAfter.c_str(), verdicts.c_str());
  benchmark::Shutdown();
  return 0;
}
