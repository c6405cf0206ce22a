#pragma once
// Helpers of the player kit's tests: waiting for an event, capturing the
// kit's log lines, and measuring a tone in 16-bit samples.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webrtc/morva_logging.h"

namespace playertest {

// Polls `done` until it holds; the limit only turns a hang into a failure.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Every kit line from `severity` up, with its event code, while it lives.
class LogCapture : public morva_rtc::LogSink {
 public:
  explicit LogCapture(morva_rtc::LoggingSeverity severity = morva_rtc::LS_VERBOSE) {
    morva_rtc::LogMessage::AddLogToStream(this, severity);
  }
  ~LogCapture() override { morva_rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(int code, const std::string& line) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
    codes_.push_back(code);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  // The first line containing `text`, or "".
  std::string Find(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return l;
    }
    return "";
  }
  int CodeOf(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].find(text) != std::string::npos) return codes_[i];
    }
    return -1;
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }
  bool WaitFind(const std::string& text) {
    return WaitFor([&] { return !Find(text).empty(); });
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<int> codes_;
};

// Power of `hz` in channel `channel` of interleaved samples (Goertzel),
// normalised by the count.
inline double TonePower(const std::vector<int16_t>& s, int channels, int channel, int rate, double hz) {
  const double w = 2.0 * M_PI * hz / rate;
  const double k = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  size_t n = 0;
  for (size_t i = channel; i < s.size(); i += channels, ++n) {
    const double s0 = s[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (n == 0) return 0;
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (static_cast<double>(n) * n);
}

inline double Rms(const std::vector<int16_t>& s, int channels, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = channel; i < s.size(); i += channels, ++n) sum += static_cast<double>(s[i]) * s[i];
  return n ? std::sqrt(sum / n) : 0;
}

// `frames` of a sine of `hz` at amplitude `level` (0..1), mono.
inline void Sine(int16_t* out, size_t frames, int rate, double hz, double level, uint64_t* phase) {
  for (size_t i = 0; i < frames; ++i) {
    out[i] = static_cast<int16_t>(std::lround(32767.0 * level * std::sin(2.0 * M_PI * hz * (*phase) / rate)));
    ++*phase;
  }
}

}  // namespace playertest
