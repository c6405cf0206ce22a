// The own transport's receive path (buffer growth and frame cutting) for one
// frame arriving in 64 KiB reads, next to a memcpy of the same bytes as the
// baseline; both growth policies of the receive buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "TcpTransportCore.h"

namespace {

constexpr size_t kRead = 64 * 1024;

std::string Stream(size_t frameBytes) {
  std::string s(frameBytes, 'x');
  const uint32_t body = static_cast<uint32_t>(frameBytes - 4);
  s[0] = static_cast<char>(body >> 24);
  s[1] = static_cast<char>(body >> 16);
  s[2] = static_cast<char>(body >> 8);
  s[3] = static_cast<char>(body);
  return s;
}

void Receive(benchmark::State& state, tavla::RecvGrowth growth) {
  const std::string stream = Stream(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    tavla::RecvBuffer buffer(growth);
    size_t frames = 0;
    for (size_t at = 0; at < stream.size();) {
      buffer.Prepare();
      const size_t n = std::min({kRead, buffer.FreeBytes(), stream.size() - at});
      std::memcpy(buffer.FreeSpace(), stream.data() + at, n);
      at += n;
      buffer.Commit(n, [&](const uint8_t*, size_t) { ++frames; }, [] {});
    }
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_RecvGrowByStep(benchmark::State& state) { Receive(state, tavla::RecvGrowth::kByStep); }
void BM_RecvGrowToFrame(benchmark::State& state) { Receive(state, tavla::RecvGrowth::kToAnnouncedFrame); }

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::string stream = Stream(static_cast<size_t>(state.range(0)));
  std::string copy(stream.size(), '\0');
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += kRead)
      std::memcpy(&copy[at], stream.data() + at, std::min(kRead, stream.size() - at));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_MemcpyBaseline)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_RecvGrowByStep)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_RecvGrowToFrame)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK_MAIN();
