// Helpers of the live kit's pull tests: FLV tag bodies, a recording pull
// callback and the kit's log captured in a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "qortest_temp_dir.h"
#include "rtmp_kit_log.h"
#include "rtmp_pull.h"

namespace pulltest {

using Bytes = std::string;

inline Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<char>(b));
  return out;
}

inline const Bytes kSps = B({0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9});
inline const Bytes kPps = B({0x68, 0xEB, 0xE3, 0xCB});
inline const Bytes kSc4 = B({0, 0, 0, 1});
inline const Bytes kSc3 = B({0, 0, 1});

// AVC sequence header tag with kSps and kPps, 4-byte lengths.
inline Bytes AvcSequenceHeader() {
  Bytes t = B({0x17, 0x00, 0, 0, 0, 0x01, 0x64, 0x00, 0x1F, 0xFF, 0xE1});
  t += B({0, static_cast<int>(kSps.size())}) + kSps;
  t += B({0x01, 0, static_cast<int>(kPps.size())}) + kPps;
  return t;
}

// An AVC NALU tag from units (4-byte lengths).
inline Bytes AvcNalus(bool key, const std::vector<Bytes>& units) {
  Bytes t = B({key ? 0x17 : 0x27, 0x01, 0, 0, 0});
  for (const Bytes& u : units) {
    const uint32_t n = static_cast<uint32_t>(u.size());
    t += B({static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 8) & 0xFF),
            static_cast<int>(n & 0xFF)}) +
         u;
  }
  return t;
}

// AAC sequence header: object type, frequency index, channels.
inline Bytes AacSequenceHeader(int object, int index, int channels) {
  return B({0xAF, 0x00, (object << 3) | (index >> 1), ((index & 1) << 7) | (channels << 3)});
}
inline Bytes AacRaw(const Bytes& frame) { return B({0xAF, 0x01}) + frame; }

inline Bytes Filled(size_t n, int first, int fill) {
  Bytes b(n, static_cast<char>(fill));
  if (n > 0) b[0] = static_cast<char>(first);
  return b;
}

struct Recorder : vantor_live_kit::VantorRtmpPullCallback {
  struct Unit {
    Bytes data;
    unsigned ts;
    long long sync;
  };
  std::mutex lock;
  std::condition_variable cv;
  int connected = 0;
  std::vector<int> failures;
  std::vector<Unit> video, audio;

  void OnRtmpullConnected() override { Note([&] { ++connected; }); }
  void OnRtmpullFailed(int code) override { Note([&] { failures.push_back(code); }); }
  void OnRtmpullVideo(const char* d, int n, unsigned ts) override {
    Note([&] { video.push_back({Bytes(d, n), ts, 0}); });
  }
  void OnRtmpullAudio(const char* d, int n, unsigned ts, long long sync) override {
    Note([&] { audio.push_back({Bytes(d, n), ts, sync}); });
  }
  template <class F>
  void Note(F f) {
    std::lock_guard<std::mutex> g(lock);
    f();
    cv.notify_all();
  }
  // Waits for the condition (checked under the lock); false after a
  // generous limit so that a broken build ends instead of hanging.
  template <class P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(120), pred);
  }
};

// The kit's log at verbose level into a file of its own.
class LogCapture {
 public:
  LogCapture() { vantor_live_kit::RtmpLiveKitLog::SetTraceLog(path().c_str(), vantor_live_kit::kRtmpLogVerbose); }
  ~LogCapture() { vantor_live_kit::RtmpLiveKitLog::Close(); }
  std::string path() const { return dir_ / "kit.log"; }
  std::string Text() const {
    std::ifstream in(path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  size_t Count(const std::string& needle) const {
    const std::string all = Text();
    size_t n = 0;
    for (size_t p = all.find(needle); p != std::string::npos; p = all.find(needle, p + 1)) ++n;
    return n;
  }

 private:
  qortest::TempDir dir_;
};

}  // namespace pulltest
