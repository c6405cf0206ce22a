// One paint tick of the whiteboard plug-in at 1920x1080 from shared frame
// buffers, on the road to the window as the plug-in process runs it (the
// host turns each flushed picture into the window's pixel order as it
// takes it): a copy (course type 1) and a composite of the whiteboard over
// a course (type 2), each next to a memcpy of one frame as the ratio. The
// composite tick is judged against the bare pixel work chained as the tick
// chains it, in the tick's own place: libyuv's ARGBBlend of the board over
// the course, both read from the shared buffers, into the plug-in's own
// image, and a memcpy of that image into the host's surface, measured
// alternately with the tick. Beside it, for reference, the same two into
// warm buffers of their own, and the tick split as the plug-in spends it:
// the composite, the flush, the rest. The plug-in runs in the in-process
// host; each tick sees a new frame counter. The composite runs again with
// a producer thread writing each board frame into its buffer, pinned to a
// core other than the plug-in's, and pinned to the plug-in's own.
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_threads.h"
#include "pixel_floors.h"
#include "ppapi/host.h"
#include "util/qorsharmem.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;
constexpr int kRounds = 200;
// The composite tick at most this many times its floor in place.
constexpr double kGoalRatio = 1.2;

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

// The plug-in's own account of its painted ticks, per tick in CPU us.
using TickTimesFn = void (*)(int64_t* ticks, int64_t* tickNs, int64_t* compositeNs, int64_t* flushNs);
struct TickTimes {
  int64_t ticks = 0, tick = 0, composite = 0, flush = 0;
};
TickTimes ReadTicks(TickTimesFn fn) {
  TickTimes t;
  fn(&t.ticks, &t.tick, &t.composite, &t.flush);
  return t;
}
struct Split {
  double tick = 0, composite = 0, flush = 0;
};
Split Between(const TickTimes& a, const TickTimes& b) {
  const double n = static_cast<double>(b.ticks - a.ticks);
  if (n <= 0) return {};
  return {(b.tick - a.tick) / n / 1e3, (b.composite - a.composite) / n / 1e3, (b.flush - a.flush) / n / 1e3};
}

using benchthreads::PinThisThread;
using benchthreads::Producer;
using benchthreads::TwoCores;

// The tick beside the bare blend and copy chained as the tick chains them,
// in its own place: the board blended over the course, as the shared
// buffers hold them, into the plug-in's image, and the image copied into
// the host's surface. Measured alternately, round by round, so that a
// change of load falls on both sides; medians of each side and of the
// rounds' ratios.
struct Chained {
  double tick = 0, floor = 0, ratio = 0, worst = 0;
};
struct Place {
  const uint8_t* board = nullptr;
  const uint8_t* course = nullptr;
  uint8_t* image = nullptr;
  uint8_t* surface = nullptr;
};
Chained MeasureChained(const std::function<void()>& tick, const std::function<void()>& before, const Place& at) {
  std::vector<double> ticks, floors, ratios;
  for (int i = 0; i < kRounds; ++i) {
    before();
    double cpu0 = ThreadCpuUs();
    tick();
    ticks.push_back(ThreadCpuUs() - cpu0);
    cpu0 = ThreadCpuUs();
    libyuv::ARGBBlend(at.board, kWidth * 4, at.course, kWidth * 4, at.image, kWidth * 4, kWidth, kHeight);
    std::memcpy(at.surface, at.image, kBytes);
    asm volatile("" : : "r"(at.surface) : "memory");
    floors.push_back(ThreadCpuUs() - cpu0);
    ratios.push_back(ticks.back() / floors.back());
  }
  const double worst = *std::max_element(ratios.begin(), ratios.end());
  return {MedianUs(ticks), MedianUs(floors), MedianUs(ratios), worst};
}

std::string g_verdicts;

void PrintSplit(const char* name, const Figure& f, const Split& split, double blendUs, double copyUs,
                const Chained& chained) {
  const double rest = split.tick - split.composite - split.flush;
  const bool met = chained.ratio <= kGoalRatio;
  std::printf("%s: the composite tick %.1f us CPU, wall %.1f us\n", name, f.cpu, f.wall);
  std::printf("  beside the blend and the copy chained in the tick's own place, alternated: tick %.1f us, ARGBBlend + "
              "memcpy %.1f us, median ratio %.2f (goal <= %.1f: %s; worst %.2f)\n",
              chained.tick, chained.floor, chained.ratio, kGoalRatio, met ? "met" : "missed", chained.worst);
  std::printf("  for reference, into warm buffers of their own: ARGBBlend %.1f us + memcpy %.1f us = %.1f us (tick = "
              "%.2f x)\n",
              blendUs, copyUs, blendUs + copyUs, f.cpu / (blendUs + copyUs));
  std::printf("  as the plug-in spends its painted ticks: composite %.1f us = %.2f x ARGBBlend; flush (the host's turn "
              "into the window's pixels) %.1f us = %.2f x memcpy; the rest %.1f us = %.2f x memcpy\n",
              split.composite, split.composite / blendUs, split.flush, split.flush / copyUs, rest, rest / copyUs);
  char line[200];
  std::snprintf(line, sizeof line, "  %-52s %.2f x ARGBBlend + memcpy  %s\n", name, chained.ratio,
                met ? "met" : "missed");
  g_verdicts += line;
}

}  // namespace

int main() {
  const std::string loadBefore = pixelfloor::LoadAverage();
  qor::ppapi::PluginHost host;
  // As the plug-in process keeps flushed pictures, for its window.
  host.set_surface_order(qor::ppapi::PluginHost::SurfaceOrder::kBgra);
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
  const auto tickTimes = reinterpret_cast<TickTimesFn>(host.Symbol("VispenTickTimes"));
  if (!tickTimes) {
    std::fprintf(stderr, "no VispenTickTimes in %s\n", QOR_VISPEN);
    return 1;
  }
  TickTimes before = ReadTicks(tickTimes);
  const Figure tick_composite = Measure([&] {
    Bump(board_mem);
    host.RunCompletions();
  });
  const Split split = Between(before, ReadTicks(tickTimes));
  const double blendUs = pixelfloor::BlendMs(board.data(), course.data(), kWidth, kHeight, kRounds) * 1e3;
  const double copyUs = pixelfloor::MemcpyMs(kBytes, kRounds) * 1e3;
  std::printf("%-32s %9s %9s %12s %11s\n", "1920x1080", "wall us", "CPU us", "wall ratio", "CPU ratio");
  std::printf("%-32s %9.1f %9.1f\n", "memcpy of one frame", copy.wall, copy.cpu);
  for (const auto& [name, f, goal] : {std::tuple<const char*, Figure, const char*>{"paint tick, copy (type 1)", tick_copy, ""},
                                     {"paint tick, composite (type 2)", tick_composite, "  (goal <= 4)"}}) {
    std::printf("%-32s %9.1f %9.1f %12.2f %11.2f%s\n", name, f.wall, f.cpu, f.wall / copy.wall, f.cpu / copy.cpu, goal);
  }
  // The tick's own memory: the shared buffers, the plug-in's image (which
  // the composite writes and the flush reads), the host's surface.
  const qor::ppapi::PluginHost::Surface* surface = host.find_surface(instance);
  if (!surface || !surface->flushed_from || surface->pixels.size() != kBytes) {
    std::fprintf(stderr, "no flushed surface of %dx%d\n", kWidth, kHeight);
    return 1;
  }
  const Place place{static_cast<const uint8_t*>(board_mem.m_pBuf) + sizeof(qor::FrameHeader),
                    static_cast<const uint8_t*>(course_mem.m_pBuf) + sizeof(qor::FrameHeader),
                    const_cast<uint8_t*>(surface->flushed_from), const_cast<uint8_t*>(surface->pixels.data())};
  const Chained chained = MeasureChained([&] { host.RunCompletions(); }, [&] { Bump(board_mem); }, place);
  PrintSplit("counter raised, frames in place", tick_composite, split, blendUs, copyUs, chained);

  // A producer writes each board frame, then the plug-in paints it.
  int producerCore = -1, pluginCore = -1;
  if (TwoCores(&producerCore, &pluginCore)) {
    cpu_set_t was;
    CPU_ZERO(&was);
    pthread_getaffinity_np(pthread_self(), sizeof was, &was);
    PinThisThread(pluginCore);
    for (const int core : {producerCore, pluginCore}) {
      Producer producer(core);
      uint8_t shade = 0;
      const auto write = [&] {
        board[0] = ++shade;
        qor::WriteFrame(&board_mem, kWidth, kHeight, board.data(), static_cast<int64_t>(kBytes));
      };
      producer.Run(write);
      host.RunCompletions();
      before = ReadTicks(tickTimes);
      const Figure pinned = Measure([&] {
        producer.Run(write);
        host.RunCompletions();
      });
      const Split pinnedSplit = Between(before, ReadTicks(tickTimes));
      const double pinnedBlendUs = pixelfloor::BlendMs(board.data(), course.data(), kWidth, kHeight, kRounds) * 1e3;
      const double pinnedCopyUs = pixelfloor::MemcpyMs(kBytes, kRounds) * 1e3;
      const Chained pinnedChained =
          MeasureChained([&] { host.RunCompletions(); }, [&] { producer.Run(write); }, place);
      char name[128];
      std::snprintf(name, sizeof name, "board written on core %d, painted on core %d%s", core, pluginCore,
                    core == pluginCore ? " (one core)" : " (different cores)");
      PrintSplit(name, pinned, pinnedSplit, pinnedBlendUs, pinnedCopyUs, pinnedChained);
    }
    pthread_setaffinity_np(pthread_self(), sizeof was, &was);
  }
  std::printf("\nVerdicts (goal <= %.1f x the floor in place), load average %s before, %s after:\n%s", kGoalRatio,
              loadBefore.c_str(), pixelfloor::LoadAverage().c_str(), g_verdicts.c_str());
  qor::qorsharmem::GetInstance()->Close();
  return 0;
}
