// Frame-callback latency of conference member video: four members' frames
// at 30 frames per second handed to the machine's frame adapter (as the
// engine's thread does), with no start running, then while four SSRC starts
// and stops run over and over, each holding the member-video lock across
// its media-layer round trips. Printed side by side.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "call/QuvCallStateMachine.h"
#include "call/Quvcallsession.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMembers = 4;
constexpr int kFps = 30;
constexpr int kSeconds = 4;

struct Figures {
  double median_us = 0, p99_us = 0, max_us = 0;
  size_t frames = 0;
};

Figures Feed(vantor::QuvCallStateMachine* machine, const std::vector<int>& channels) {
  std::vector<unsigned char> picture(320 * 180 * 4, 0x80);
  std::vector<double> latencies;
  const auto period = std::chrono::microseconds(1000000 / kFps);
  auto next = Clock::now();
  for (int frame = 0; frame < kFps * kSeconds; ++frame) {
    for (int channel : channels) {
      const auto begin = Clock::now();
      vantor::QuvCallStateMachine::AdapterMemberFrame(channel, picture.data(), static_cast<int>(picture.size()), 320,
                                                      180, 320);
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    next += period;
    std::this_thread::sleep_until(next);
  }
  std::sort(latencies.begin(), latencies.end());
  Figures f;
  f.frames = latencies.size();
  f.median_us = latencies[latencies.size() / 2];
  f.p99_us = latencies[latencies.size() * 99 / 100];
  f.max_us = latencies.back();
  return f;
}

}  // namespace

int main() {
  vantor::QuvCallStateMachine machine(nullptr);
  machine.Init();
  machine.enableVideoFrameCallBack(true);
  auto* call = new vantor::Quvcallsession(1, &machine, machine.GetStateTable(vantor::kCommonStateTable), "bench-call");
  call->m_confId = "nconfbench";
  call->m_LocalVideoPort = 47000;
  call->m_RemoteVideoIP = "127.0.0.1";
  call->m_RemoteVideoPort = 9;
  machine.AddSessionObj2Map("bench-call", call);
  std::vector<int> channels;
  for (int i = 0; i < kMembers; ++i) {
    const std::string member = "shown" + std::to_string(i);
    if (machine.startMemberVideo_ssrc("bench", member.c_str(), 1, nullptr, 0x1000u * (i + 1), 320, 180, nullptr,
                                      nullptr, "") != 0) {
      return 1;
    }
    vantor::QuvCallStateMachine::VideoConferenceDesc_ssrc d{};
    machine.memberVideoSsrcRecord("bench", member.c_str(), 1, &d);
    channels.push_back(d.channel);
  }
  const Figures idle = Feed(&machine, channels);

  std::atomic<bool> running{true};
  std::atomic<int> starts{0};
  std::vector<std::thread> starters;
  for (int i = 0; i < kMembers; ++i) {
    starters.emplace_back([&, i] {
      const std::string member = "starting" + std::to_string(i);
      for (uint32_t ssrc = 0x100000u * (i + 1); running; ssrc += 0x1000u) {
        machine.startMemberVideo_ssrc("bench", member.c_str(), 1, nullptr, ssrc, 320, 180, nullptr, nullptr, "");
        ++starts;
      }
    });
  }
  const Figures busy = Feed(&machine, channels);
  running = false;
  for (auto& t : starters) t.join();
  machine.Stop();

  std::printf("member video frame callback, %d members at %d fps for %d s each\n", kMembers, kFps, kSeconds);
  std::printf("  no start running : %zu frames, median %.1f us, p99 %.1f us, max %.1f us\n", idle.frames,
              idle.median_us, idle.p99_us, idle.max_us);
  std::printf("  four starts      : %zu frames, median %.1f us, p99 %.1f us, max %.1f us (%d starts)\n", busy.frames,
              busy.median_us, busy.p99_us, busy.max_us, starts.load());
  std::printf("  ratio busy/idle  : median %.1fx, p99 %.1fx\n", busy.median_us / std::max(idle.median_us, 0.001),
              busy.p99_us / std::max(idle.p99_us, 0.001));
  return 0;
}
