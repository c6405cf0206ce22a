// The mouth and the ear of a mouth-to-ear measure: a microphone source
// whose tone can be silenced and started again, and a speaker sink that
// notes when sound comes back after a silence, both on the steady clock
// (CLOCK_MONOTONIC, the same in every process of the machine).
//
// A microphone hands over 10 ms a read, the first sample of which was
// captured that long before; a speaker plays each written sample from the
// write on, one sample period after the other. The commands, one line each:
//   quiet   ->  ok 0          (the microphone goes silent)
//   listen  ->  ok 0          (once the speaker played 200 ms of silence; ok -1 after 10 s)
//   burst   ->  burst <ns>    (the tone from the next read on: its first sample's capture)
//   onset   ->  onset <ns> <period ns>
//                             (when the speaker played the first sound after "listen", and when
//                             the speaker's period holding it began; -1 -1 after 10 s)
#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace qortest {

class SoundProbe {
 public:
  static constexpr int kLoud = 1600;  // a twentieth of full scale

  explicit SoundProbe(int toneHz) : toneHz_(toneHz) {}

  static int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  static bool Handles(const std::string& verb) {
    return verb == "quiet" || verb == "listen" || verb == "burst" || verb == "onset";
  }

  // A tone at half of full scale, its phase counted in samples modulo the
  // rate, as the virtual microphone's own.
  void Source(int16_t* out, size_t count, int rate) {
    const int64_t now = NowNs();
    std::lock_guard<std::mutex> guard(lock_);
    if (burstArmed_) {
      burstArmed_ = false;
      quiet_ = false;
      phase_ = 0;
      burstNs_ = now - static_cast<int64_t>(count) * 1000000000 / rate;
      cond_.notify_all();
    }
    for (size_t i = 0; i < count; ++i) {
      if (quiet_ || toneHz_ <= 0) {
        out[i] = 0;
        continue;
      }
      const double t = static_cast<double>(phase_) / rate;
      out[i] = static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * toneHz_ * t)));
      phase_ = (phase_ + 1) % static_cast<uint64_t>(rate);
    }
  }

  void Sink(const int16_t* samples, size_t count, int rate) {
    const int64_t now = NowNs();
    std::lock_guard<std::mutex> guard(lock_);
    if (listen_ == Listen::kOff) return;
    for (size_t i = 0; i < count; ++i) {
      const bool loud = samples[i] > kLoud || samples[i] < -kLoud;
      const int64_t at = now + static_cast<int64_t>(i) * 1000000000 / rate;
      if (listen_ == Listen::kQuieting) {
        if (loud) {
          quietFromNs_ = -1;
        } else if (quietFromNs_ < 0) {
          quietFromNs_ = at;
        } else if (at - quietFromNs_ >= 200000000) {
          listen_ = Listen::kArmed;
          cond_.notify_all();
        }
      } else if (loud) {
        onsetNs_ = at;
        onsetPeriodNs_ = now;
        listen_ = Listen::kOff;
        cond_.notify_all();
        return;
      }
    }
  }

  std::string Command(const std::string& verb) {
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> guard(lock_);
    if (verb == "quiet") {
      quiet_ = true;
      return "ok 0";
    }
    if (verb == "listen") {
      listen_ = Listen::kQuieting;
      quietFromNs_ = -1;
      onsetNs_ = -1;
      onsetPeriodNs_ = -1;
      return cond_.wait_for(guard, 10s, [this] { return listen_ == Listen::kArmed; }) ? "ok 0" : "ok -1";
    }
    if (verb == "burst") {
      burstArmed_ = true;
      burstNs_ = -1;
      cond_.wait_for(guard, 10s, [this] { return !burstArmed_; });
      return "burst " + std::to_string(burstNs_);
    }
    cond_.wait_for(guard, 10s, [this] { return onsetNs_ >= 0; });
    listen_ = Listen::kOff;
    return "onset " + std::to_string(onsetNs_) + " " + std::to_string(onsetPeriodNs_);
  }

 private:
  enum class Listen { kOff, kQuieting, kArmed };
  std::mutex lock_;
  std::condition_variable cond_;
  const int toneHz_;
  uint64_t phase_ = 0;
  bool quiet_ = false;
  bool burstArmed_ = false;
  int64_t burstNs_ = -1;
  Listen listen_ = Listen::kOff;
  int64_t quietFromNs_ = -1;
  int64_t onsetNs_ = -1;
  int64_t onsetPeriodNs_ = -1;
};

}  // namespace qortest
