// The media core's frame delivery: one frame converted from I420 to RGBA,
// letterboxed and handed to the callback, for 1920x1080 into 1280x720 and
// 1280x720 into 640x360, beside libyuv's bare I420ToABGR plus ARGBScale of
// the same sizes; then the CPU share of six cores delivering 30 frames a
// second each.
#include <libyuv/convert_from.h>
#include <libyuv/scale_argb.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "morva_media_core.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace morva_media_kit;

// A scripted player: the bench calls its frame callback itself.
class BenchPlayer : public MorvaPlayBase {
 public:
  // The stubs report success at once and deliver nothing themselves, so the bench alone decides
  // when a frame reaches a core.
  bool SetUserInfo(morva_pulvar::MorvaRole, const char*, bool) override { return true; }
  int Start(const char*, int64_t, bool) override { return 0; }
  int Pause() override { return 0; }
  int Resume() override { return 0; }
  int Stop() override { return 0; }
  int SetLoop(bool) override { return 0; }
  int Seek(int64_t) override { return 0; }
  int64_t Position() override { return 0; }
  int64_t Duration() override { return 0; }
  int Get10msAudioData(uint8_t*, int, int) override { return 0; }
  // Keeps the functions the core registers. The bench later calls callbacks.onFrame from its own
  // threads, in the place of a decoder.
  int SetCallbacks(MorvaPlayCallbacks c) override {
    callbacks = std::move(c);
    return 0;
  }
  void GetStatistics(MorvaPlayerStatistics*) override {}
  MorvaPlayCallbacks callbacks;
};

// Filled by the factory in the order the players are made; the six-core part relies on that order
// to give thread i its own player.
std::vector<BenchPlayer*> g_players;

// Builds a patterned picture whose chroma planes are half as wide and half as high, so w and h
// must be even. 1920x1080 gives 2,073,600 luma bytes and 518,400 bytes for U and V each. The
// vectors may go out of scope because I420Buffer::Copy takes its own copy of the planes.
VideoFrame Picture(int w, int h) {
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(i * 3), v[i] = static_cast<uint8_t>(i * 5);
  return VideoFrame(I420Buffer::Copy(w, h, y.data(), w, u.data(), w / 2, v.data(), w / 2), 0, 0);
}

// Times each call on its own, so a few slow calls do not shift the result as they would a mean.
// With an even count it takes the upper middle value: for 200 calls index 100, the 101st smallest.
// count must be at least 1.
template <class Fn>
double MedianUs(int count, Fn fn) {
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    fn();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

// User plus system time of the whole process, so the work of all its threads is included.
double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  MorvaMediaCore::SetPlayerFactory([](bool, int) {
    auto* p = new BenchPlayer;
    g_players.push_back(p);
    return p;
  });
  std::printf("%-22s %14s %18s %8s\n", "frame", "delivery (us)", "bare libyuv (us)", "ratio");
  for (auto [sw, sh, dw, dh] : {std::tuple{1920, 1080, 1280, 720}, std::tuple{1280, 720, 640, 360}}) {
    MorvaMediaCore core(nullptr, true);
    MorvaPlayerCallback cb;
    size_t delivered = 0;
    cb.videoFrameCallback = [&](MorvaVideoFrame& f, void*) { delivered += f.size; };
    core.SetPlayerCallback(cb);
    core.SetVideoSize(dw, dh);
    core.Start(1, "bench.mp4", 0, false);
    while (g_players.empty() || !g_players.back()->callbacks.onFrame) std::this_thread::yield();
    VideoFrame frame = Picture(sw, sh);
    auto& onFrame = g_players.back()->callbacks.onFrame;
    // onFrame runs on this thread, so the timing covers what the core does before the call
    // returns.
    const double delivery = MedianUs(200, [&] { onFrame(frame); });
    // Allocated outside the timed lambda, so the baseline pays for no allocation. It converts at
    // source size first, then scales, hence one buffer of each size.
    std::vector<uint8_t> rgba(size_t(sw) * sh * 4), scaled(size_t(dw) * dh * 4);
    const auto& b = frame.video_frame_buffer();
    const double bare = MedianUs(200, [&] {
      libyuv::I420ToABGR(b->DataY(), b->StrideY(), b->DataU(), b->StrideU(), b->DataV(), b->StrideV(), rgba.data(),
                         sw * 4, sw, sh);
      libyuv::ARGBScale(rgba.data(), sw * 4, sw, sh, scaled.data(), dw * 4, dw, dh, libyuv::kFilterNone);
    });
    char label[32];
    std::snprintf(label, sizeof(label), "%dx%d -> %dx%d", sw, sh, dw, dh);
    std::printf("%-22s %14.1f %18.1f %8.2f\n", label, delivery, bare, delivery / bare);
    core.StopPlay();
  }

  // Six cores, 30 frames a second each, 1280x720 into 640x360, for 3 s.
  std::vector<std::unique_ptr<MorvaMediaCore>> cores;
  // Drops the players of the single-core runs, so that the size test and the index i count the six
  // new ones alone.
  g_players.clear();
  for (int i = 0; i < 6; ++i) {
    cores.push_back(std::make_unique<MorvaMediaCore>(nullptr, true));
    MorvaPlayerCallback cb;
    cb.videoFrameCallback = [](MorvaVideoFrame&, void*) {};
    cores.back()->SetPlayerCallback(cb);
    cores.back()->SetVideoSize(640, 360);
    cores.back()->Start(i + 2, "bench.mp4", 0, false);
  }
  while (g_players.size() < 6 || !g_players.back()->callbacks.onFrame) std::this_thread::yield();
  VideoFrame frame = Picture(1280, 720);
  // Read after the picture is made and the cores are started, which keeps that work out of the
  // figure.
  const double cpu0 = CpuSeconds();
  const auto wall0 = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      auto next = Clock::now();
      for (int n = 0; n < 90; ++n) {
        g_players[i]->callbacks.onFrame(frame);
        // The deadline moves on from the previous deadline, not from the present time, so a late
        // delivery does not slow the rate. 90 steps of 33,333 us come to just under 3 s.
        next += std::chrono::microseconds(33333);
        std::this_thread::sleep_until(next);
      }
    });
  }
  for (auto& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  const double cpu = CpuSeconds() - cpu0;
  // CPU time of all threads over wall time: 0.6 s in 3.0 s prints 20%, and a value above 100% is
  // possible.
  std::printf("six cores at 30 fps (1280x720 -> 640x360): %.1f%% of one core (%.2f s CPU in %.2f s)\n",
              100.0 * cpu / wall, cpu, wall);
  for (auto& c : cores) c->StopPlay();
  return 0;
}
