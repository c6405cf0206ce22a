// Time from the live engine's startPlay to the first picture rendered in
// its window, for a stream that ffmpeg publishes to nginx's RTMP module,
// next to ffmpeg's time to its first decoded frame of the same stream (the
// baseline, measured in the same run). The AV cacher's 1,000 ms clock base
// and 250 ms prebuffer set the engine's floor.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "NginxRtmpServer.h"
#include "QuvLiveEngine.h"
#include "devices/VirtualDevices.h"
#include "gdi/gdi.h"
#include "win32/window.h"

namespace {

constexpr int kRuns = 5;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

HWND MakeWindow() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"livebench";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, L"livebench", L"live", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                         nullptr);
}

}  // namespace

int main() {
  devices::SetSpeakers({devices::AudioDevice{"Speaker", "spk", "", 0, 0.5}});
  devices::SetMicrophones({devices::AudioDevice{"Mic", "mic", "", 0, 0.5}});
  qortest::NginxRtmpServer nginx;
  if (!nginx.ok()) {
    std::printf("nginx: %s\n", nginx.error().c_str());
    return 1;
  }
  const std::string url = nginx.Url("bench");
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    while (!stop) {
      std::system(("ffmpeg -v error -re -f lavfi -i testsrc2=size=320x240:rate=15 -f lavfi -i sine=f=440:r=44100 "
                   "-t 120 -c:v libx264 -preset ultrafast -g 15 -bf 0 -c:a aac -f flv '" + url + "' >/dev/null 2>&1")
                      .c_str());
    }
  });
  // The stream is live once ffmpeg itself can read a frame of it.
  const std::string firstFrame = "ffmpeg -v error -i '" + url + "' -frames:v 1 -f null - >/dev/null 2>&1";
  while (std::system(firstFrame.c_str()) != 0) {
  }

  std::vector<double> engine, ffmpeg;
  for (int run = 0; run < kRuns; ++run) {
    vantor_rtc::QuvLiveEngine* live = vantor_rtc::QuvLiveEngine::getInstance();
    HWND window = MakeWindow();
    live->setPreviewViewer(window);
    const auto start = Clock::now();
    live->startPlay(url, nullptr);
    qor::gdi::Surface surface;
    while (!(qor::gdi::ReadWindowSurface(window, &surface) && surface.draws > 0)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    live->stopPlay();
    vantor_rtc::QuvLiveEngine::releaseInstance();
    DestroyWindow(window);

    const auto probeStart = Clock::now();
    std::system(firstFrame.c_str());
    ffmpeg.push_back(std::chrono::duration<double, std::milli>(Clock::now() - probeStart).count());
  }
  stop = true;
  nginx.Stop();
  publisher.join();
  const double e = Median(engine), f = Median(ffmpeg);
  std::printf("startPlay to first rendered picture: engine %.0f ms, ffmpeg first decoded frame %.0f ms, ratio %.2f\n",
              e, f, e / f);
  return 0;
}
