// The own transport's receive path (buffer growth and frame cutting) for one
// frame arriving in 64 KiB reads, next to a memcpy of the same bytes into a
// buffer of its own as the baseline; both growth policies of the receive
// buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "TcpTransportCore.h"

namespace {

constexpr size_t kRead = 64 * 1024;

// Bytes at a chosen offset in a page: a copy whose destination lies a few
// bytes past its source in the page (as two heap blocks often do) runs at a
// tenth of the speed, so each side's place is fixed. The stream sits in the
// middle of a page, the baseline's destination at a page's start.
class Bytes {
 public:
  Bytes(size_t size, size_t offset) : block_(static_cast<char*>(std::aligned_alloc(4096, Round(size + offset)))) {
    data_ = block_ + offset;
    std::memset(data_, 'x', size);
    size_ = size;
  }
  ~Bytes() { std::free(block_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  static size_t Round(size_t n) { return (n + 4095) / 4096 * 4096; }
  char* block_;
  char* data_;
  size_t size_;
};

// One frame of `frameBytes`, its 4-byte length first.
std::unique_ptr<Bytes> Stream(size_t frameBytes) {
  auto s = std::make_unique<Bytes>(frameBytes, 2048);
  const uint32_t body = static_cast<uint32_t>(frameBytes - 4);
  s->data()[0] = static_cast<char>(body >> 24);
  s->data()[1] = static_cast<char>(body >> 16);
  s->data()[2] = static_cast<char>(body >> 8);
  s->data()[3] = static_cast<char>(body);
  return s;
}

void Receive(benchmark::State& state, tavla::RecvGrowth growth) {
  const std::unique_ptr<Bytes> frame = Stream(static_cast<size_t>(state.range(0)));
  const Bytes& stream = *frame;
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
  const std::unique_ptr<Bytes> frame = Stream(static_cast<size_t>(state.range(0)));
  const Bytes& stream = *frame;
  Bytes copy(stream.size(), 0);
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += kRead)
      std::memcpy(copy.data() + at, stream.data() + at, std::min(kRead, stream.size() - at));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_MemcpyBaseline)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_RecvGrowByStep)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_RecvGrowToFrame)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK_MAIN();
