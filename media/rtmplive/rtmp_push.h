// The streamer's push thread: connects and publishes over the SRS librtmp
// client, queues encoded frames from a key frame on and sends one entry
// per 10-ms turn, reconnecting at most three times.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "srs_librtmp.h"
#include "webrtc/live_thread.h"

class VantorRtmpushCallback {
 public:
  virtual ~VantorRtmpushCallback() = default;
  virtual void OnRtmpushConnected() = 0;
  virtual void OnRtmpushReconnecting(int times) = 0;
  virtual void OnRtmpushFailed() = 0;
  virtual void OnRtmpushStats(int cacheMs, int bitsPerSecond) = 0;
};

namespace vantor_live_kit {

constexpr int kPushTurnMs = 10;
constexpr int kPushMaxRetries = 3;
constexpr int kPushStatsIntervalMs = 1000;
constexpr int kPushCloseSleepMs = 100;

class VantorRtmpPush : public vantor_live_rtc::Thread {
 public:
  struct Entry {
    std::vector<char> data;
    uint32_t timestamp = 0;
    int kind = 0;  // 0 video, 1 audio
  };

  VantorRtmpPush(VantorRtmpushCallback* callback, const std::string& url);
  ~VantorRtmpPush() override;

  void PushVideo(const uint8_t* data, int length, uint32_t timestamp);
  void PushAudio(const uint8_t* data, int length, uint32_t timestamp);
  void SetAudioWithoutVideo(bool enable) { audioWithoutVideo_ = enable; }
  void SetAudioFields(char soundRate, char soundSize, char soundType);

  void Run() override;

  // For tests: the queue as it stands, every media byte sent, the state.
  std::vector<Entry> QueuedForTesting();
  int64_t totalBytesSent() const { return totalBytesSent_; }
  int64_t entriesQueued() const { return entriesQueued_; }
  int64_t entriesSent() const { return entriesSent_; }
  int state() const { return state_; }

 private:
  void Turn();
  void OnPublished();
  void Reconnect();
  void SendOne();
  void Queue(const uint8_t* data, size_t length, uint32_t timestamp, int kind);

  VantorRtmpushCallback* callback_;
  std::atomic<bool> running_{true};
  std::atomic<bool> waitKeyFrame_{true};
  std::atomic<bool> audioWithoutVideo_{false};
  int retryCount_ = 0;
  std::string url_;
  int64_t nextStatsTime_ = 0;
  int64_t bytesSent_ = 0;
  std::atomic<int64_t> totalBytesSent_{0};
  std::atomic<int64_t> entriesQueued_{0};
  std::atomic<int64_t> entriesSent_{0};
  std::mutex queueLock_;
  std::deque<Entry> queue_;
  std::atomic<char> soundFormat_{10}, soundRate_{3}, soundSize_{1}, soundType_{1};
  std::mutex clientLock_;
  srs_rtmp_t client_ = nullptr;
  std::atomic<int> state_{0};
};

}  // namespace vantor_live_kit
