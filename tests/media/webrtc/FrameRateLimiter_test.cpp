// The frame-rate limit before an encoder: which frames of a camera with
// jitter reach an encoder of a given rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "webrtc/frame_rate_limiter.h"

namespace {

// Frame times of a `fps` source over `seconds`, each off by up to 4 ms.
std::vector<int64_t> Source(int fps, int seconds, int64_t start = 1000) {
  std::vector<int64_t> times;
  static const int kJitter[] = {0, 3, -2, 4, -4, 1, -1, 2};
  for (int n = 0; n < fps * seconds; ++n) times.push_back(start + n * 1000 / fps + kJitter[n % 8]);
  return times;
}

TEST(FrameRateLimiter, PassesTheEncodersRateOfAFasterSourceAndAllOfASlowerOne) {
  struct Row {
    int source, rate;
    int passed;  // of 10 s
  } rows[] = {
      {30, 15, 150}, {30, 20, 200}, {30, 30, 300}, {15, 15, 150}, {10, 15, 100}, {25, 5, 50}, {30, 0, 300},
  };
  for (const Row& row : rows) {
    vantor_rtc::FrameRateLimiter limiter;
    limiter.SetRate(row.rate);
    int passed = 0;
    for (int64_t t : Source(row.source, 10)) passed += limiter.Pass(t);
    EXPECT_NEAR(row.passed, passed, 1) << row.source << " -> " << row.rate;
  }
}

TEST(FrameRateLimiter, APauseOfTheSourceLetsNoBurstThrough) {
  vantor_rtc::FrameRateLimiter limiter;
  limiter.SetRate(15);
  std::vector<int64_t> times = Source(30, 2);
  for (int64_t t : Source(30, 2, 4000)) times.push_back(t);  // a second without frames
  int64_t last = -1;
  for (int64_t t : times) {
    if (!limiter.Pass(t)) continue;
    if (last >= 0) EXPECT_GE(t - last, 1000 / 15 * 3 / 4) << t;
    last = t;
  }
}

}  // namespace
