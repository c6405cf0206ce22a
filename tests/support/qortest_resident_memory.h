// Resident memory of the test process, for tests that bound what a hostile
// peer can make it hold. The peak is the kernel's (VmHWM), set back to the
// present figure when a ResidentPeak starts, so a test sees its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace qortest {

// A kB field of /proc/self/status ("VmRSS:", "VmHWM:"); -1 when absent.
inline int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, std::strlen(field), field) == 0) return std::atoll(line.c_str() + std::strlen(field));
  }
  return -1;
}

class ResidentPeak {
 public:
  ResidentPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = StatusKb("VmRSS:");
  }
  // The peak since the start, over the resident figure at the start.
  int64_t OverMb() const { return (StatusKb("VmHWM:") - base_) / 1024; }
  // Prints the figure and expects it within `limitMb`; sanitizer builds,
  // whose shadow memory counts as resident, print it only.
  void ExpectWithin(const char* what, int64_t limitMb) const {
    const int64_t over = OverMb();
    std::printf("[hostile] %s: resident memory at most %lld MB over the start\n", what, static_cast<long long>(over));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LE(over, limitMb) << what;
#endif
  }

 private:
  int64_t base_ = 0;
};

}  // namespace qortest
