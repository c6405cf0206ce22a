// Helpers of the streamer's tests: a command's output, test-pattern and
// tone input, a recording encoder output, and an injected kit clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "aac_encoder.h"
#include "devices/CameraFrames.h"
#include "live_tick.h"
#include "webrtc/video_codec.h"

namespace streamtest {

inline std::string Command(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The virtual camera's test pattern as the kit's I420 frame.
inline vantor_rtc::I420VideoFrame Pattern(int width, int height, uint32_t timestamp = 0) {
  devices::I420Picture picture;
  devices::DrawTestPattern(width, height, &picture);
  vantor_rtc::I420VideoFrame frame;
  frame.CreateEmptyFrame(width, height, width, (width + 1) / 2, (width + 1) / 2);
  std::copy(picture.y.begin(), picture.y.end(), frame.buffer(0));
  std::copy(picture.u.begin(), picture.u.end(), frame.buffer(1));
  std::copy(picture.v.begin(), picture.v.end(), frame.buffer(2));
  frame.set_timestamp(timestamp);
  return frame;
}

// 10 ms of a tone, interleaved, starting at sample `offset`.
inline std::vector<int16_t> Tone(int rate, int channels, double hz, int64_t offset) {
  std::vector<int16_t> out(static_cast<size_t>(rate / 100 * channels));
  for (int i = 0; i < rate / 100; ++i) {
    const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * (offset + i) / rate));
    for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i * channels + c)] = v;
  }
  return out;
}

struct EncodedRecorder : vantor_live_kit::AVCodecCallback {
  struct Frame {
    bool audio;
    std::string data;
    uint32_t timestamp;
  };
  std::mutex lock;
  std::condition_variable cv;
  std::vector<Frame> frames;
  void OnEncodedFrame(bool isAudio, const uint8_t* data, int length, uint32_t timestamp) override {
    std::lock_guard<std::mutex> g(lock);
    frames.push_back(
        {isAudio, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)), timestamp});
    cv.notify_all();
  }
  template <typename P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(60), pred);
  }
};

// The kit's clock, held still until a test moves it.
struct FakeClock {
  static std::atomic<int64_t>& Now() {
    static std::atomic<int64_t> now{1000000};
    return now;
  }
  static int64_t Read() { return Now().load(); }
  FakeClock() { vantor_live_kit::SetLiveTickClockForTesting(&FakeClock::Read); }
  ~FakeClock() { vantor_live_kit::SetLiveTickClockForTesting(nullptr); }
  void Advance(int64_t ms) { Now() += ms; }
};

}  // namespace streamtest
