// A 1920x1080 RGBA frame through the shared frame buffer: written here and
// read back by a second process, against a plain memcpy of the same bytes.
// Prints the ratios to memcpy after the table.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "util/qorsharmem.h"

namespace {

// Three benchmarks time the same 8,294,400 bytes (1920 x 1080 x 4): a plain copy, a write into the
// shared buffer, and a write that also waits for a forked reader to copy the frame out. The reader
// opens the buffer by name, watches its frame counter and reports each counter it has finished
// through a small shared Handshake. The reporter turns every run into seconds per frame and
// divides it by the memcpy figure.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;

std::vector<unsigned char> Pixels() {
  std::vector<unsigned char> pixels(kFrameBytes);
  // Only the low byte is kept: index 9 gives 279, stored as 23. As 31 is odd, each run of 256
  // bytes holds every value once.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 31);
  return pixels;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<unsigned char> source = Pixels();
  std::vector<unsigned char> target(kFrameBytes, 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kFrameBytes);
    // Together with ClobberMemory this makes the compiler treat the target as read, so it cannot
    // drop a copy whose result is never used.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}

void BM_WriteFrame(benchmark::State& state) {
  const std::vector<unsigned char> source = Pixels();
  qor::_qor_course_mem frames;
  if (!qor::CreateFrameBuffer(&frames)) {
    state.SkipWithError("no frame buffer");
    return;
  }
  for (auto _ : state) {
    qor::WriteFrame(&frames, kWidth, kHeight, source.data(), static_cast<std::int64_t>(kFrameBytes));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}

// Handshake between the writer and the reading process.
struct Handshake {
  // Holds the counter of the last frame fully copied. Its release store pairs with the writer's
  // acquire load, so the writer goes on only after the copy is done.
  std::atomic<std::uint64_t> read_counter;
  std::atomic<bool> stop;
};

void BM_WriteFrameReadInOtherProcess(benchmark::State& state) {
  const std::vector<unsigned char> source = Pixels();
  qor::_qor_course_mem frames;
  if (!qor::CreateFrameBuffer(&frames)) {
    state.SkipWithError("no frame buffer");
    return;
  }
  void* shared = mmap(nullptr, sizeof(Handshake), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  // Built in a shared anonymous mapping before the fork, so parent and child work on the same two
  // atomics; ordinary memory would be split into separate copies.
  auto* handshake = new (shared) Handshake{};
  const std::string name = frames.m_strName;
  // The reader starts from the counter as it stands before any frame of
  // this run, however late it gets going.
  const std::uint64_t start = qor::ReadFrameCounter(frames);
  pid_t reader = fork();
  if (reader == 0) {
    // As the plug-in: open by name, paint only when the counter moved.
    qor::_qor_course_mem view;
    if (!qor::OpenFrameBuffer(&view, name.c_str())) _exit(1);
    std::vector<unsigned char> painted(kFrameBytes);
    std::uint64_t last = start;
    while (!handshake->stop.load(std::memory_order_acquire)) {
      const std::uint64_t counter = qor::ReadFrameCounter(view);
      // An unchanged counter means there is no new frame, so the reader gives up its time slice
      // and copies nothing.
      if (counter == last) {
        sched_yield();
        continue;
      }
      qor::ReadFrame(view, nullptr, painted.data(), painted.size());
      // Keeps the counter sampled before the copy. If a newer frame came in during the copy, the
      // next pass would still see a difference and read again.
      last = counter;
      handshake->read_counter.store(counter, std::memory_order_release);
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  for (auto _ : state) {
    qor::WriteFrame(&frames, kWidth, kHeight, source.data(), static_cast<std::int64_t>(kFrameBytes));
    // This process is the only writer and writes nothing more until the reader reports this value,
    // so the reader cannot skip past it and a test for equality is enough.
    const std::uint64_t written = qor::ReadFrameCounter(frames);
    while (handshake->read_counter.load(std::memory_order_acquire) != written) sched_yield();
  }
  handshake->stop.store(true, std::memory_order_release);
  waitpid(reader, nullptr, 0);
  munmap(shared, sizeof(Handshake));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteFrameReadInOtherProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps each benchmark's time per frame for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as mean or stddev are left out. The library reports the total time of
      // all iterations, so 2 s over 1,000 iterations is stored as 0.002 s per frame.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }
  void PrintRatios() const {
    auto base = seconds_.find("BM_Memcpy/real_time");
    if (base == seconds_.end()) return;
    std::printf("\nper frame of %zu bytes, against memcpy:\n", kFrameBytes);
    // With memcpy at 0.001 s, a run at 0.002 s prints 2000.0 us, 500.0 frames/s and ratio 2.00;
    // memcpy itself shows 1.00. Without a memcpy run nothing is printed.
    for (const auto& [name, seconds] : seconds_) {
      std::printf("  %-45s %9.1f us  %8.1f frames/s  ratio %.2f\n", name.c_str(), seconds * 1e6, 1.0 / seconds,
                  seconds / base->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
