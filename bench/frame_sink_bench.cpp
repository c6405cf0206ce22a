// The frame sink: two players at 30 fps and the local camera handed in from
// a producer thread, drawn into three page canvases on the renderer thread
// (copy, post, array buffer, script call), at 640 x 360 and 1280 x 720. The
// sink's own part of a drawn frame is printed beside the bare pixel work a
// frame needs before it reaches the sink (one libyuv conversion of the
// decoder's I420 picture into RGBA) and a memcpy, the page script's part
// beside that script run alone. The sink's wall clock moves 1/30 s per
// round, so its 50 ms throttle acts as in a class; a second run lets the
// renderer fall behind (tasks run every tenth round) to show the pending
// throttle.
#include <atomic>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "bench_threads.h"
#include "pixel_floors.h"

namespace {

using client::V8VideoFrameObserver;

constexpr int kRounds = 300;  // ten seconds of frames
std::atomic<std::int64_t> g_wall_ms{1000000};
std::int64_t Wall() { return g_wall_ms.load(); }

using benchthreads::Producer;

// This thread's CPU: the sink's own work on each side, without the
// bench's hand-overs between them.
double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures {
  double per_drawn_ms = 0;
  double cpu_per_drawn_ms = 0;
  double script_in_run_ms = 0;  // the page's share of cpu_per_drawn_ms
  double script_ms = 0;  // the page's drawing script alone, on a ready buffer
  double memcpy_ms = 0;
  double convert_ms = 0;  // I420 to RGBA of one frame
  long delivered = 0;
  long drawn = 0;
  long dropped_interval = 0;
  long dropped_pending = 0;
};

Figures Run(int width, int height, int renderer_every) {
  V8VideoFrameObserver::SetClocksForTesting(Wall, nullptr);
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  CefRefPtr<CefV8Context> context =
      qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html"));
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  context->Eval(
      "var n = 0; function ImageData(d, w, h) { this.data = d; this.width = w; this.height = h; }"
      "function createImageBitmap(i) { return { then: function(f) { f(i); } }; }"
      "function Canvas() { this.width = 320; this.height = 240;"
      "  this.getContext = function() { return { drawImage: function() { n++; } }; }; }"
      "var local = new Canvas(); var teacher = new Canvas(); var student = new Canvas(); 0",
      "", 1, result, exception);
  auto sink = std::make_shared<V8VideoFrameObserver>();
  const auto context_id = static_cast<std::uint64_t>(client::ClientAppRenderer::FindInstanceId(context));
  const std::pair<std::uint32_t, const char*> users[] = {{0, "local"}, {7, "teacher"}, {8, "student"}};
  for (const auto& [uid, canvas] : users) {
    auto info = std::make_shared<V8VideoFrameObserver::V8VideoFrameInfo>();
    info->uid = uid;
    info->contextId = context_id;
    info->canvasName = canvas;
    sink->AddVideoFrameInfo(info);
  }
  // A picture with detail, as a decoder's would be.
  std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 7 + i / 4096);
  vantor::IVideoFrameObserver::VideoFrame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels = pixels.data();
  frame.pixelBytes = static_cast<std::int32_t>(pixels.size());

  Producer producer;
  Figures figures;
  double wall = static_cast<double>(g_wall_ms.load());
  const auto start = std::chrono::steady_clock::now();
  double sink_cpu_ms = 0;
  const auto draw = [&] {
    const double t = ThreadCpuMs();
    while (sink->PendingFrames() > 0) qor::cef::RunRendererTasks(0);
    sink_cpu_ms += ThreadCpuMs() - t;
  };
  for (int round = 0; round < kRounds; ++round) {
    producer.Run([&] {
      const double t = ThreadCpuMs();
      sink->onCaptureVideoFrame(frame);
      sink->onRenderVideoFrame(7, frame);
      sink->onRenderVideoFrame(8, frame);
      sink_cpu_ms += ThreadCpuMs() - t;
    });
    figures.delivered += 3;
    wall += 1000.0 / 30.0;
    g_wall_ms = static_cast<std::int64_t>(wall);
    if ((round + 1) % renderer_every == 0) draw();
  }
  draw();
  const double total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpu_ms = sink_cpu_ms;
  context->Eval("n", "", 1, result, exception);
  figures.drawn = result ? result->GetIntValue() : 0;
  figures.per_drawn_ms = figures.drawn ? total_ms / static_cast<double>(figures.drawn) : 0;
  figures.cpu_per_drawn_ms = figures.drawn ? cpu_ms / static_cast<double>(figures.drawn) : 0;
  figures.script_in_run_ms =
      figures.drawn ? static_cast<double>(sink->ScriptCpuNs()) / 1e6 / static_cast<double>(figures.drawn) : 0;
  figures.memcpy_ms = pixelfloor::MemcpyMs(pixels.size());
  figures.convert_ms = pixelfloor::I420ToRgbaMs(pixels.data(), width, height);
  {
    // What the page's own script costs per draw (it copies the pixels into
    // its ImageData), on a buffer set as the sink sets it.
    std::vector<std::uint8_t> bytes(pixels.size(), 5);
    context->Enter();
    CefRefPtr<CefV8Value> buffer = qor::cef::CreateFilledArrayBuffer(
        bytes.size(), [&](void* to) { std::memcpy(to, bytes.data(), bytes.size()); }, [] {});
    CefRefPtr<CefV8Value> canvas = context->GetGlobal()->GetValue("teacher");
    const std::string script = V8VideoFrameObserver::DrawScript("teacher", width, height);
    figures.script_ms = pixelfloor::MedianCpuMs(200, [&] {
      canvas->SetValue("_arrayBuffer", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
      context->Eval(script, "", 0, result, exception);
    });
    canvas->DeleteValue("_arrayBuffer");
    context->Exit();
  }
  figures.dropped_interval = static_cast<long>(sink->DroppedByInterval());
  figures.dropped_pending = static_cast<long>(sink->DroppedByPending());
  sink.reset();
  context = nullptr;
  qor::cef::RendererDestroyBrowser(browser);
  browser = nullptr;
  qor::cef::StopRenderer();
  qor::cef::CollectV8Garbage();
  V8VideoFrameObserver::SetClocksForTesting(nullptr, nullptr);
  return figures;
}

}  // namespace

int main() {
  for (const auto& [w, h] : {std::pair<int, int>{640, 360}, {1280, 720}}) {
    for (int every : {1, 10}) {
      const Figures f = Run(w, h, every);
      const double m = f.memcpy_ms > 0 ? f.memcpy_ms : 1;
      const double c = f.convert_ms > 0 ? f.convert_ms : 1;
      const double native = f.cpu_per_drawn_ms - f.script_in_run_ms;
      std::printf(
          "%dx%d renderer every %d round(s): per drawn frame %.3f ms wall, %.3f ms CPU; "
          "delivered %ld, drawn %ld, dropped by 50 ms %ld, by 11 pending %ld\n",
          w, h, every, f.per_drawn_ms, f.cpu_per_drawn_ms, f.delivered, f.drawn, f.dropped_interval,
          f.dropped_pending);
      std::printf("  floors: I420ToABGR %.3f ms = %.2f x memcpy (%.3f ms)\n", f.convert_ms, f.convert_ms / m,
                  f.memcpy_ms);
      std::printf("  sink's own part %.3f ms = %.2f x the bare conversion (goal <= 1.3), %.2f x memcpy\n", native,
                  native / c, native / m);
      std::printf("  page script in the run %.3f ms = %.2f x memcpy; the script alone %.3f ms = %.2f x memcpy\n",
                  f.script_in_run_ms, f.script_in_run_ms / m, f.script_ms, f.script_ms / m);
    }
  }
  return 0;
}
