#include "native/DefaultAudioEndpoint.h"

#include <mutex>

namespace client {
namespace {

constexpr long kInvalidArgument = static_cast<long>(static_cast<int>(0x80070057u));

std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::string& Current() {
  static auto* current = new std::string;
  return *current;
}

}  // namespace

long SetDefaultAudioEndpoint(const std::string& deviceId) {
  if (deviceId.empty()) return kInvalidArgument;
  std::lock_guard<std::mutex> guard(Lock());
  Current() = deviceId;
  return 0;
}

std::string GetDefaultAudioEndpoint() {
  std::lock_guard<std::mutex> guard(Lock());
  return Current();
}

}  // namespace client
