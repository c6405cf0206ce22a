// The player kit's RTMP puller: on its own thread it connects, plays and
// reads one live stream, and hands on H.264 access units with start codes,
// AAC frames with ADTS headers and each audio frame's sync time. The
// stamps of media tags go through the stream's clock (stream_clock.h),
// started anew by each Start; sequence headers stay off it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "srs_librtmp.h"
#include "stream_clock.h"
#include "webrtc/morva_thread.h"

namespace morva_media_kit {

constexpr int kRtmpPullerTimeoutMs = 10000;
constexpr int kMaxRtmpAacFrame = 8191;
constexpr int kAdtsHeaderBytes = 7;
// Access units grow the video buffer up to this size; past it one is
// dropped whole.
constexpr size_t kMaxRtmpAccessUnit = 8 * 1024 * 1024;
constexpr size_t kRtmpVideoBufferBytes = 0x60000;
// Discontinuities logged one by one before only every hundredth is.
constexpr uint64_t kRtmpLoggedDiscontinuities = 10;
// ReadPacketData: the tag arrived as it is handled.
constexpr int64_t kRtmpArrivalNow = -1;

class MorvaPullerCallback {
 public:
  virtual ~MorvaPullerCallback() = default;
  virtual void OnPullConnected() = 0;
  virtual void OnPullFailed(int error, int eventCode, const char* text) = 0;
  virtual void OnVideoData(const uint8_t* data, int length, uint32_t timestamp) = 0;
  virtual void OnAudioData(const uint8_t* data, int length, uint32_t timestamp, uint64_t syncTime) = 0;
  // An AAC configuration record that differs from the stream's last came
  // (its values are in the next frames' ADTS headers).
  virtual void OnAudioConfiguration() {}
  // An AVC sequence header brought other parameter sets than the play's
  // before: another sequence of pictures begins.
  virtual void OnVideoSequence() {}
  // The stream's clock re-based a picture to `timestamp` (before it goes
  // on as OnVideoData).
  virtual void OnVideoRebased(uint32_t /*timestamp*/) {}
  // Likewise a sound frame, before it goes on as OnAudioData.
  virtual void OnAudioRebased(uint32_t /*timestamp*/) {}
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

  // One message as read, arrived at `arrivalMs` (monotonic, or now);
  // public for the tag tables and the fuzz target.
  int ReadPacketData(char type, uint32_t timestamp, char* data, int size, int64_t arrivalMs = kRtmpArrivalNow);
  int step() const { return step_.load(); }
  // Breaks of the stream's clock re-based since construction (both tracks).
  uint64_t discontinuities() const { return discontinuities_.load(); }
  // The pull thread's; tests set it up before Start.
  qor_media::StreamClock& clock() { return clock_; }

 private:
  int ReadPacket();
  int HandleVideo(SrsCodecSample* sample, uint32_t timestamp);
  void RepairAnnexB(const uint8_t* unit, int size, uint32_t timestamp);
  int HandleAudio(SrsCodecSample* sample, uint32_t timestamp, uint64_t syncTime);
  int HandleMetadata(char* data, int size);
  // The stamp handed on for a tag of `track` (a media tag on the clock);
  // counts and logs discontinuities. `*repeated`: the tag repeats a lie
  // already undone and is dropped.
  uint32_t MapStamp(qor_media::StreamClock::Track track, uint32_t timestamp, bool media, int64_t arrivalMs,
                    bool* repeated);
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
  // The pull thread's, started anew by each Start.
  qor_media::StreamClock clock_;
  std::atomic<uint64_t> discontinuities_{0};
  // The parameter sets of the play's last AVC sequence header taken, and
  // its NAL length size (minus one).
  std::string streamSps_, streamPps_;
  int streamLengthSize_ = 3;
  int role_ = 0;
  std::string userId_;
  bool telemetry_ = false;
  const int timeoutMs_;
  const size_t maxAccessUnit_;
};

}  // namespace morva_media_kit
