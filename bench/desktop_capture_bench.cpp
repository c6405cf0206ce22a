// One desktop-share capture cycle at 1920x1080 (XShm grab of the root, the
// cursor drawn in, ARGB to I420, the copy handed to the channels) next to
// the bare XShm grab of the same area (the baseline): the ratio is what the
// cycle adds to the grab.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "gdi/desktop.h"
#include "qortest_xvfb.h"
#include "webrtc/desktop_capture.h"
#include "webrtc/video_codec.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// What the capturer's completion callback and delivery do with each frame.
struct Cycle : vantor_rtc::DesktopCapturer::Callback {
  void OnCaptureCompleted(vantor_rtc::DesktopFrame* frame, int code, void*) override {
    std::unique_ptr<vantor_rtc::DesktopFrame> owned(frame);
    ok = frame != nullptr && code == 0;
    if (!ok) return;
    const int w = frame->width(), h = frame->height();
    current.CreateEmptyFrame(w, h, w, (w + 1) / 2, (w + 1) / 2);
    libyuv::ARGBToI420(frame->data(), frame->stride(), current.buffer(vantor_rtc::kYPlane), current.stride(0),
                       current.buffer(vantor_rtc::kUPlane), current.stride(1), current.buffer(vantor_rtc::kVPlane),
                       current.stride(2), w, h);
    delivered = current;
  }
  vantor_rtc::I420VideoFrame current, delivered;
  bool ok = false;
};

// One capturer for every run, as a started desktop share keeps it.
vantor_rtc::DesktopAndCursorComposer* Composer(Cycle* cycle) {
  static vantor_rtc::DesktopAndCursorComposer* composer = [] {
    auto* screen = vantor_rtc::ScreenCapturerWinGdi::Create(vantor_rtc::DesktopCaptureOptions::CreateDefault());
    auto* cursor = vantor_rtc::MouseCursorMonitorWin::Create(-1);
    return screen != nullptr && cursor != nullptr ? new vantor_rtc::DesktopAndCursorComposer(screen, cursor)
                                                  : nullptr;
  }();
  if (composer != nullptr) composer->Start(cycle);
  return composer;
}

void CaptureCycle(benchmark::State& state) {
  Cycle cycle;
  vantor_rtc::DesktopAndCursorComposer* composer = Composer(&cycle);
  if (composer == nullptr) {
    state.SkipWithError("no screen capturer");
    return;
  }
  for (auto _ : state) {
    composer->Capture(vantor_rtc::DesktopRegion());
    if (!cycle.ok) state.SkipWithError("capture failed");
    benchmark::DoNotOptimize(cycle.delivered.buffer(vantor_rtc::kYPlane));
  }
  state.SetItemsProcessed(state.iterations());
}

void BareGrab(benchmark::State& state) {
  static auto* desktop = new qor::gdi::XDesktop;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    if (!desktop->Grab({0, 0, kWidth, kHeight}, pixels.data(), kWidth)) state.SkipWithError("grab failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CaptureCycle)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BareGrab)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (!qortest::Xvfb::Ensure()) {
    std::fprintf(stderr, "Xvfb could not be started\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qortest::Xvfb::Shutdown();
  return 0;
}
