// The RTMP player's network side: on a thread of its own it connects,
// plays and reads FLV tags, and hands on H.264 access units with start
// codes, AAC frames with ADTS headers and the stream's synchronised time.
// The stamps of media tags go through the stream's clock (stream_clock.h),
// started anew by each connection; sequence headers stay off it, and the
// synchronised time is computed from the mapped stamps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "srs_librtmp.h"
#include "stream_clock.h"
#include "webrtc/live_thread.h"

namespace vantor_live_kit {

using qor_media::StreamClock;

constexpr int kRtmpPullTimeoutMs = 3000;
constexpr int kMaxAacFrameSize = 8191;
constexpr int kAdtsHeaderSize = 7;
// Access units grow the video output up to this size; a larger one is
// dropped whole.
constexpr size_t kMaxVideoAccessUnit = 8 * 1024 * 1024;
constexpr size_t kVideoOutCapacity = 393216;
constexpr int64_t kTimestampJumpMs = 3600;

class VantorRtmpPullCallback {
 public:
  virtual ~VantorRtmpPullCallback() = default;
  virtual void OnRtmpullConnected() = 0;
  virtual void OnRtmpullFailed(int errorCode) = 0;
  virtual void OnRtmpullVideo(const char* data, int length, unsigned timestamp) = 0;
  virtual void OnRtmpullAudio(const char* data, int length, unsigned timestamp, long long syncTimestamp) = 0;
  // An AVC sequence header brought other parameter sets than the
  // connection's before: another sequence of pictures begins.
  virtual void OnRtmpullVideoSequence() {}
  // The stream's clock re-based a picture to `timestamp` (before it goes
  // on as OnRtmpullVideo).
  virtual void OnRtmpullVideoRebased(unsigned /*timestamp*/) {}
  // Likewise a sound frame, before it goes on as OnRtmpullAudio.
  virtual void OnRtmpullAudioRebased(unsigned /*timestamp*/) {}
};

// An output buffer: appends past `maxCapacity` are refused and mark the
// content as overflowed.
class DemuxData {
 public:
  DemuxData(size_t capacity, size_t maxCapacity);
  bool Append(const void* data, size_t n);
  void Reset();
  const char* buffer() const { return buffer_.data(); }
  size_t length() const { return length_; }
  size_t capacity() const { return buffer_.size(); }
  bool overflowed() const { return overflowed_; }

 private:
  std::vector<char> buffer_;
  size_t length_ = 0;
  size_t maxCapacity_;
  bool overflowed_ = false;
};

// The 7-byte ADTS header of one raw AAC frame of `frameSize` bytes.
void MakeAdtsHeader(int aacObject, int sampleRateIndex, int channels, int frameSize, uint8_t out[kAdtsHeaderSize]);

class VantorRtmpPull : public vantor_live_rtc::Thread {
 public:
  explicit VantorRtmpPull(VantorRtmpPullCallback* callback, size_t maxVideoAccessUnit = kMaxVideoAccessUnit);
  ~VantorRtmpPull() override;

  void Start(const std::string& url);
  void Stop();
  void ReportStatistics(int streamId);

  // One RTMP message as read, arrived at `arrivalMs` (monotonic; negative:
  // now); public for the tag tables and the fuzz target. `data` stays the
  // caller's.
  void HandlePacket(char type, uint32_t timestamp, char* data, int size, int64_t arrivalMs = -1);
  int state() const { return state_.load(); }
  uint64_t metadataSyncTimestamp() const { return metadataSyncTimestamp_.load(); }
  int32_t audioBytes() const { return audioBytes_.load(); }
  int32_t videoBytes() const { return videoBytes_.load(); }
  // Audio and video tags whose time stamp was a discontinuity (re-based).
  uint64_t discontinuities() const { return discontinuities_.load(); }
  // The puller thread's; tests set it up before Start.
  StreamClock& clock() { return clock_; }

 protected:
  void Run() override;

 private:
  void ReadOnePacket();
  // A media tag's stamp on the stream's clock; `*repeated`: the tag
  // repeats a lie already undone and is dropped.
  uint32_t Continuous(StreamClock::Track track, uint32_t timestamp, bool* repeated);
  // Logs a backward jump of the stamps as they came.
  void NoteTimestamp(uint32_t t);
  void Dispatch(char type, uint32_t t, char* data, int size);
  void HandleVideo(char* data, int size, uint32_t t);
  void HandleAudio(char* data, int size, uint32_t t);
  void HandleMetadata(char* data, int size);
  // `raw`: the tag's stamp as it came; a picture's is mapped on the clock.
  void HandleVideoSample(SrsCodecSample* sample, uint32_t raw);
  void AnnexBUnit(const uint8_t* unit, int size, uint32_t t);
  void HandleAudioSample(SrsCodecSample* sample, uint32_t t, long long syncTimestamp);
  void DeliverVideo(uint32_t t);

  VantorRtmpPullCallback* callback_;
  SrsAvcAacCodec codec_;
  std::atomic<bool> running_{false};
  std::string url_;
  std::atomic<int> state_{4};
  srs_rtmp_t rtmp_ = nullptr;
  DemuxData audioOut_;
  DemuxData videoOut_;
  size_t maxVideoAccessUnit_;
  std::atomic<uint64_t> metadataSyncTimestamp_{0};
  int64_t syncBaseTimestamp_ = 0;
  int64_t lastAudioTimestamp_ = 0;
  uint32_t lastPacketTimestamp_ = 0;
  uint32_t timestampJumps_ = 0;
  // Started anew by each connection; arrival_ is the tag's being handled.
  StreamClock clock_;
  int64_t arrival_ = 0;
  std::atomic<uint64_t> discontinuities_{0};
  // The parameter sets of the connection's last AVC sequence header taken,
  // and its NAL length size (minus one).
  std::string streamSps_, streamPps_;
  int streamLengthSize_ = 3;
  std::atomic<int32_t> audioBytes_{0};
  std::atomic<int32_t> videoBytes_{0};
};

}  // namespace vantor_live_kit
