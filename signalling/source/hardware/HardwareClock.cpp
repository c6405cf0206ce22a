#include "hardware/HardwareClock.h"

#include <atomic>
#include <chrono>

namespace vantor {
namespace {

uint32_t MonotonicMs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::atomic<uint32_t (*)()> g_source{MonotonicMs};
// The wrap count in the high half and the last stored reading in the low
// half, swapped together so that a wrap is counted once.
std::atomic<uint64_t> g_state{0};

constexpr uint32_t kHighBefore = 0xF0000000;
constexpr uint32_t kLowAfter = 0x0FFFFFFF;

}  // namespace

uint64_t NowMs64() {
  const uint32_t now = g_source.load()();
  uint64_t state = g_state.load();
  for (;;) {
    const uint32_t last = static_cast<uint32_t>(state);
    const uint64_t wraps = state >> 32;
    if (now < last) {
      if (last > kHighBefore && now < kLowAfter) {
        const uint64_t next = ((wraps + 1) << 32) | now;
        if (g_state.compare_exchange_weak(state, next)) return next;
        continue;
      }
      // A small step back is not a wrap, and never moves the stored reading
      // back.
      return (wraps << 32) | now;
    }
    // A reading taken before a wrap that another thread has counted already
    // belongs to the previous round; storing it would count the wrap again.
    if (wraps > 0 && now > kHighBefore && last < kLowAfter) return ((wraps - 1) << 32) | now;
    const uint64_t next = (wraps << 32) | now;
    if (g_state.compare_exchange_weak(state, next)) return next;
  }
}

void SetMillisecondSourceForTesting(uint32_t (*source)()) {
  g_source = source != nullptr ? source : MonotonicMs;
  g_state = 0;
}

}  // namespace vantor
