/*
 * Holds one process-wide SRTP factory in an atomic; CreateSrtpTransform loads it once, so test and
 * call see the same pointer.
 */
#include "webrtc/encryption.h"

#include <atomic>

namespace vantor_rtc {
namespace {
std::atomic<SrtpFactory> g_factory{nullptr};
}  // namespace

void SetSrtpFactory(SrtpFactory factory) { g_factory = factory; }

std::unique_ptr<SrtpTransform> CreateSrtpTransform(int32_t id) {
  const SrtpFactory factory = g_factory.load();
  return factory != nullptr ? factory(id) : nullptr;
}

}  // namespace vantor_rtc
