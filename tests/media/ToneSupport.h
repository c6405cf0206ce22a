// What the voice tests share: waiting for an event and how much of a
// signal's power a tone holds.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tonetest {

using namespace std::chrono_literals;

// Waits for `done`; the limit only stops a test that would otherwise hang.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The share of the `hz` component in the signal's power: near 1 for a pure
// tone of that frequency.
inline double ToneShare(const std::vector<int16_t>& x, int rate, double hz) {
  if (x.empty()) return 0;
  double re = 0, im = 0, total = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
    total += static_cast<double>(x[i]) * x[i];
  }
  const double n = static_cast<double>(x.size());
  return total > 0 ? 2 * (re * re + im * im) / (n * n) / (total / n) : 0;
}

}  // namespace tonetest
