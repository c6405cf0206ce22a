// The player kit's RTMP puller: on its own thread it connects, plays and
// reads one live stream, and hands on H.264 access units with start codes,
// AAC frames with ADTS headers and each audio frame's sync time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "srs_librtmp.h"
#include "webrtc/morva_thread.h"

namespace morva_media_kit {

constexpr int kRtmpPullerTimeoutMs = 10000;
constexpr int kMaxRtmpAacFrame = 8191;
constexpr int kAdtsHeaderBytes = 7;
// Access units grow the video buffer up to this size; past it one is
// dropped whole.
constexpr size_t kMaxRtmpAccessUnit = 8 * 1024 * 1024;
constexpr size_t kRtmpVideoBufferBytes = 0x60000;
// A media tag stamped below its track's last one, or further ahead than
// this, breaks the track's clock.
constexpr int64_t kRtmpMaxForwardStepMs = 1000;
constexpr uint32_t kRtmpDefaultVideoStepMs = 40;
constexpr uint32_t kRtmpDefaultAudioStepMs = 23;
constexpr uint32_t kRtmpMaxStepMs = 100;
// Discontinuities logged one by one before only every hundredth is.
constexpr uint64_t kRtmpLoggedDiscontinuities = 10;

// One track's clock: the stream's stamps as they come, mapped to stamps
// that only go forward. A break (a stamp that goes back, or leaps ahead)
// re-bases the track so that its tag follows the last one by the track's
// last normal step; stamps after it go on from there.
class RtmpTrackClock {
 public:
  explicit RtmpTrackClock(uint32_t defaultStepMs) : step_(defaultStepMs) {}
  // The mapped stamp of a media tag; *broke tells whether it broke the
  // clock. A track's first tag far from the other track's clock (when that
  // one runs) follows the other track instead, so that the two stay
  // together.
  uint32_t Map(uint32_t stamp, const RtmpTrackClock& other, bool* broke);
  // A tag that carries no media (a sequence header): mapped, not counted.
  uint32_t Peek(uint32_t stamp) const { return static_cast<uint32_t>(stamp + offset_); }
  bool started() const { return started_; }
  uint32_t lastStamp() const { return lastStamp_; }
  uint32_t lastMapped() const { return lastMapped_; }

 private:
  bool started_ = false;
  uint32_t lastStamp_ = 0;
  uint32_t lastMapped_ = 0;
  int64_t offset_ = 0;
  uint32_t step_;
};

class MorvaPullerCallback {
 public:
  virtual ~MorvaPullerCallback() = default;
  virtual void OnPullConnected() = 0;
  virtual void OnPullFailed(int error, int eventCode, const char* text) = 0;
  virtual void OnVideoData(const uint8_t* data, int length, uint32_t timestamp) = 0;
  virtual void OnAudioData(const uint8_t* data, int length, uint32_t timestamp, uint64_t syncTime) = 0;
};

// A byte buffer that grows up to its maximum; an append past it copies
// nothing, returns 0 and marks the content overflowed.
class DemuxData {
 public:
  DemuxData(size_t capacity, size_t maxCapacity);
  int Append(const void* bytes, size_t length);
  void Clear();
  const uint8_t* data() const { return data_.data(); }
  size_t size() const { return size_; }
  bool overflowed() const { return overflowed_; }

 private:
  std::vector<uint8_t> data_;
  size_t size_ = 0;
  size_t maxCapacity_;
  bool overflowed_ = false;
};

class MorvaRtmpPuller : public morva_rtc::Thread {
 public:
  MorvaRtmpPuller(int playerId, MorvaPullerCallback* callback, bool telemetry,
                  int timeoutMs = kRtmpPullerTimeoutMs, size_t maxAccessUnit = kMaxRtmpAccessUnit);
  ~MorvaRtmpPuller() override;

  bool SetUserInfo(int role, const char* userId, bool telemetry);
  void Start(const std::string& url, bool telemetry);
  void Stop();
  void Run() override;

  // One message as read; public for the tag tables and the fuzz target.
  int ReadPacketData(char type, uint32_t timestamp, char* data, int size);
  int step() const { return step_.load(); }
  // Breaks of the stream's clock re-based since construction (both tracks).
  uint64_t discontinuities() const { return discontinuities_.load(); }

 private:
  int ReadPacket();
  int HandleVideo(SrsCodecSample* sample, uint32_t timestamp);
  void RepairAnnexB(const uint8_t* unit, int size, uint32_t timestamp);
  int HandleAudio(SrsCodecSample* sample, uint32_t timestamp, uint64_t syncTime);
  int HandleMetadata(char* data, int size);
  // The stamp handed on for a media tag of `track`; counts and logs breaks.
  uint32_t MapStamp(RtmpTrackClock* track, const char* name, uint32_t timestamp, bool media);
  void DeliverVideo(uint32_t timestamp);

  const int playerId_;
  MorvaPullerCallback* callback_;
  SrsAvcAacCodec codec_;
  std::atomic<bool> started_{false};
  std::string url_;
  std::atomic<int> step_{0};
  srs_rtmp_t client_ = nullptr;
  DemuxData audio_;
  DemuxData video_;
  uint64_t metadataSyncTime_ = 0;
  uint64_t baseTimestamp_ = 0;
  uint64_t lastAudioTimestamp_ = 0;
  uint32_t previousTimestamp_ = 0;
  int32_t jumpCount_ = 0;
  RtmpTrackClock videoClock_{kRtmpDefaultVideoStepMs};
  RtmpTrackClock audioClock_{kRtmpDefaultAudioStepMs};
  std::atomic<uint64_t> discontinuities_{0};
  int role_ = 0;
  std::string userId_;
  bool telemetry_ = false;
  const int timeoutMs_;
  const size_t maxAccessUnit_;
};

}  // namespace morva_media_kit
