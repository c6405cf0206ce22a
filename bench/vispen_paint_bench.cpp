// One paint tick of the whiteboard plug-in at 1920x1080 from shared frame
// buffers: a copy (course type 1) and a composite of the whiteboard over a
// course (type 2), each next to a memcpy of one frame as the ratio, and the
// composite beside the bare pixel work of its tick: one libyuv ARGBBlend of
// the same board over the same course plus one memcpy of the frame (the
// host takes a copy of each flushed picture). The plug-in runs in the
// in-process host; each tick sees a new frame counter.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "pixel_floors.h"
#include "ppapi/host.h"
#include "util/qorsharmem.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;
constexpr int kRounds = 200;

using Clock = std::chrono::steady_clock;

double MedianUs(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

double ThreadCpuUs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Median wall and CPU microseconds of one call (everything runs on this
// thread, so its CPU time is the work's).
struct Figure {
  double wall = 0;
  double cpu = 0;
};
template <class Fn>
Figure Measure(Fn one) {
  std::vector<double> us, cpu;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Clock::now();
    const double cpu0 = ThreadCpuUs();
    one();
    cpu.push_back(ThreadCpuUs() - cpu0);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return {MedianUs(us), MedianUs(cpu)};
}

void Bump(qor::_qor_course_mem& mem) {
  auto* header = static_cast<qor::FrameHeader*>(mem.m_pBuf);
  __atomic_add_fetch(&header->counter, 1, __ATOMIC_RELEASE);
}

}  // namespace

int main() {
  qor::ppapi::PluginHost host;
  if (!host.Load(QOR_VISPEN)) {
    std::fprintf(stderr, "cannot load %s\n", QOR_VISPEN);
    return 1;
  }
  const std::string registry = "vispen-bench-" + std::to_string(getpid());
  if (!qor::qorsharmem::GetInstance()->initialize(registry.c_str())) return 1;
  std::vector<uint8_t> course(kBytes), board(kBytes);
  for (size_t i = 0; i < kBytes; ++i) {
    course[i] = static_cast<uint8_t>(i * 7);
    board[i] = static_cast<uint8_t>(i % 4 == 3 ? (i / 4) % 256 : i * 13);
  }
  qor::_qor_course_mem course_mem, board_mem;
  if (!qor::CreateFrameBuffer(&course_mem, registry + "-c") || !qor::CreateFrameBuffer(&board_mem, registry + "-w") ||
      !qor::qorsharmem::GetInstance()->Set(7, 0, (registry + "-c").c_str()) ||
      !qor::qorsharmem::GetInstance()->Set(0, 0, (registry + "-w").c_str())) {
    return 1;
  }
  qor::WriteFrame(&course_mem, kWidth, kHeight, course.data(), static_cast<int64_t>(kBytes));
  qor::WriteFrame(&board_mem, kWidth, kHeight, board.data(), static_cast<int64_t>(kBytes));

  const PP_Instance instance = host.Create();
  host.ChangeView(instance, kWidth, kHeight, 1.0f);
  host.Message(instance, "{\"MSG_TYPE\":\"PLUGIN_TAVLA_SETUUID\",\"uuid\":\"" + registry + "\"}");
  host.Message(instance, "{\"MSG_TYPE\":\"PLUGIN_TAVLA_ONJOINROOM\"}");

  std::vector<uint8_t> target(kBytes);
  const Figure copy = Measure([&] {
    std::memcpy(target.data(), course.data(), kBytes);
    asm volatile("" : : "r"(target.data()) : "memory");
  });

  host.Message(instance, "{\"MSG_TYPE\":\"PLUGIN_TAVLA_SHOWCOURSE\",\"COURSE\":7,\"COURSE_TYPE\":1}");
  host.RunCompletions();
  const Figure tick_copy = Measure([&] {
    Bump(course_mem);
    host.RunCompletions();
  });
  host.Message(instance, "{\"MSG_TYPE\":\"PLUGIN_TAVLA_SHOWCOURSE\",\"COURSE\":7,\"COURSE_TYPE\":2}");
  host.RunCompletions();
  const Figure tick_composite = Measure([&] {
    Bump(board_mem);
    host.RunCompletions();
  });
  const double blendUs = pixelfloor::BlendMs(board.data(), course.data(), kWidth, kHeight, kRounds) * 1e3;
  const double copyUs = pixelfloor::MemcpyMs(kBytes, kRounds) * 1e3;
  std::printf("%-32s %9s %9s %12s %11s\n", "1920x1080", "wall us", "CPU us", "wall ratio", "CPU ratio");
  std::printf("%-32s %9.1f %9.1f\n", "memcpy of one frame", copy.wall, copy.cpu);
  for (const auto& [name, f, goal] : {std::tuple<const char*, Figure, const char*>{"paint tick, copy (type 1)", tick_copy, ""},
                                     {"paint tick, composite (type 2)", tick_composite, "  (goal <= 4)"}}) {
    std::printf("%-32s %9.1f %9.1f %12.2f %11.2f%s\n", name, f.wall, f.cpu, f.wall / copy.wall, f.cpu / copy.cpu, goal);
  }
  std::printf("floor: ARGBBlend %.1f us CPU + memcpy %.1f us CPU = %.1f us; the composite tick %.2f x that (goal <= 1.2)\n",
              blendUs, copyUs, blendUs + copyUs, tick_composite.cpu / (blendUs + copyUs));
  qor::qorsharmem::GetInstance()->Close();
  return 0;
}
