#include "Utility/SdkTime.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "Utility/common/Utility.h"

namespace quvsdk {
namespace {
std::atomic<uint64_t (*)()> g_millisClock{nullptr};
}  // namespace

uint64_t GetTimeMillis(int32_t* pair) {
  if (auto clock = g_millisClock.load()) {
    const uint64_t now = clock();
    if (pair != nullptr) {
      pair[0] = static_cast<int32_t>(now / 1000);
      pair[1] = static_cast<int32_t>((now % 1000) * 1000);
    }
    return now;
  }
  return vantor::GetTimeMilliseconds(pair);
}

void SetTimeMillisClockForTest(uint64_t (*now)()) { g_millisClock.store(now); }

void GetLocalDateString(char* buffer) {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) {
    buffer[0] = '\0';
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::memcpy(buffer, text, 11);
}

void SleepMicroseconds(unsigned microseconds) {
  const unsigned milliseconds = microseconds / 1000;
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace quvsdk
