// Course media: one 1920 x 1080 frame through a course player into its
// shared-memory frame buffer (header, copy, counter) next to a plain memcpy
// of the same bytes; and the frames per second the page player hands to a
// page canvas at 1280 x 720 (kit thread copy and post, then the renderer's
// array buffer and drawing script), on the renderer core in this process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/pages/V8MorvaPlayer.h"
#include "native/player/MediaManager.h"
#include "native/player/MediaPlayer.h"
#include "util/qorsharmem.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

std::vector<uint8_t> Pixels(size_t bytes) {
  std::vector<uint8_t> pixels(bytes);
  for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(i * 31);
  return pixels;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> source = Pixels(kBytes);
  std::vector<uint8_t> target(kBytes, 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}

void BM_CourseFrameIntoSharedMemory(benchmark::State& state) {
  const std::vector<uint8_t> source = Pixels(kBytes);
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  vantor::CMeidaPlayManager player(5, client::MediaManager::MakePlayerName(), kCourseMp4);
  if (!player.view()) {
    state.SkipWithError("no frame buffer");
    return;
  }
  // The registry entry is confirmed by the first frames, as in a class.
  player.OnQuvMediaMediaCallback(kWidth, kHeight, source.data(), static_cast<int32_t>(kBytes));
  for (auto _ : state) {
    player.OnQuvMediaMediaCallback(kWidth, kHeight, source.data(), static_cast<int32_t>(kBytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
  qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(5), qor::CourseKeyHigh(5));
}

// Frames handed to the page canvas, each drawn before the next is given.
void BM_PagePlayerFrames1280x720(benchmark::State& state) {
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  CefRefPtr<CefV8Context> page =
      qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html"));
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  page->Eval(
      "window.cv = { getContext: function() { return { drawImage: function() {} }; } };"
      "window.ImageData = function(d, w, h) { this.d = d; };"
      "window.createImageBitmap = function(d) { return { then: function(f) { f(d); } }; };"
      "qorMorvaPlayer.init('cv')",
      "", 0, result, exception);
  page->Enter();
  CefRefPtr<client::V8MorvaPlayer> player(
      dynamic_cast<client::V8MorvaPlayer*>(page->GetGlobal()->GetValue("qorMorvaPlayer")->GetUserData().get()));
  page->Exit();
  std::vector<uint8_t> pixels = Pixels(1280 * 720 * 4);
  morva_media_kit::MorvaVideoFrame frame;
  frame.type = 1;
  frame.width = 1280;
  frame.height = 720;
  frame.data = pixels.data();
  frame.size = static_cast<int32_t>(pixels.size());
  for (auto _ : state) {
    client::V8MorvaPlayer::OnMorvaPlayerFrame(frame, player.get());
    while (qor::cef::RunRendererTasks(0) == 0) {
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  player = nullptr;
  page = nullptr;
  browser = nullptr;
  qor::cef::StopRenderer();
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseFrameIntoSharedMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagePlayerFrames1280x720)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QOR_OBJECT_NAMESPACE", ("qorbench-course-" + std::to_string(getpid())).c_str(), 1);
  qor::qorsharmem::GetInstance()->initialize(("qorbench-course-registry-" + std::to_string(getpid())).c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qor::qorsharmem::GetInstance()->Close();
  return 0;
}
