// The A/V packet buffer between the puller and the playout: an initial
// fill, re-buffering on starvation, and access units released to the
// decoder at the pace of the audio being played.
//
// What the peer fills is bounded in bytes: PCM beyond kMaxAudioQueueBytes
// drops the oldest packets; an access unit that would take the video queue
// beyond kMaxVideoQueueBytes empties it, and units are then dropped up to
// the next key frame (one that begins with an SPS); dropped units are
// counted. Audio that stops, or stops decoding, for kAudioGoneMs while
// video comes no longer holds the video: the queued audio goes and the
// video plays on the wall clock until PCM comes again. Sooner than that,
// sound that stopped coming and runs dry while pictures are queued hands
// the clock to the wall from the last packet played, so the pictures keep
// their pace; the sound that comes again joins the clock where it stands
// (what the clock has passed goes, what is ahead waits for it). Pictures
// that come again after their queue ran dry wait for the clock to reach
// them. The puller hands on continuous stamps (stream_clock.h); a packet
// still more than kStreamRestartMs behind the newest of its queue begins
// another stream: what is queued goes and the clock starts from it. Stamps
// are compared modulo 2^32.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

#include "webrtc/live_thread.h"

namespace vantor_live_kit {

constexpr uint32_t kPlyBufferTickMessage = 1011;
constexpr int kPlyBufferFirstTickMs = 10;
constexpr int kPlyBufferRepostMs = 2;
constexpr int64_t kPlyBufferTickMs = 10;
constexpr int kPcmPacketMs = 10;
constexpr int kVideoUnitMs = 40;
constexpr int64_t kCacheReadyMs = 800;
constexpr int64_t kStartCacheMs = 50;
constexpr int64_t kMaxVideoStepMs = 3600;
constexpr int kDefaultVideoStepMs = 33;
constexpr int64_t kLateVideoMs = 100;
// Spare bytes after an access unit, the H.264 decoder's input padding.
constexpr int kVideoPaddingBytes = 8;
// Far beyond what playing holds (at most a second or two, and 800 ms to
// start): 45 s of 48 kHz stereo, a minute of 4 Mbit/s video.
constexpr size_t kMaxAudioQueueBytes = 8 * 1024 * 1024;
constexpr size_t kMaxVideoQueueBytes = 32 * 1024 * 1024;
constexpr int64_t kAudioGoneMs = 2000;
// No PCM for this long: the sound has stopped coming, not come late.
constexpr int64_t kSoundStoppedMs = 300;
constexpr int64_t kStreamRestartMs = 3600;

class PlyPacket {
 public:
  PlyPacket(const char* data, int length, bool isVideo, uint32_t timestamp, int64_t syncTimestamp);
  virtual ~PlyPacket();
  PlyPacket(const PlyPacket&) = delete;
  PlyPacket& operator=(const PlyPacket&) = delete;

  char* data;
  int length;
  bool isVideo;
  uint32_t timestamp;
  int64_t syncTimestamp;
};

class PlyBufferCallback {
 public:
  virtual ~PlyBufferCallback() = default;
  virtual void OnCacheReady() = 0;
  virtual void OnStartCache() = 0;
  // True when the callee took the packet (it then owns it).
  virtual bool OnVideoPacket(PlyPacket* packet) = 0;
};

// Monotonic milliseconds; replaceable for tests.
using PlyClock = int64_t (*)();

class PlyBuffer : public vantor_live_rtc::MessageHandler {
 public:
  PlyBuffer(PlyBufferCallback* callback, vantor_live_rtc::Thread* thread, PlyClock clock = nullptr);
  ~PlyBuffer() override;

  void AddVideo(const char* data, int length, unsigned timestamp);
  void AddAudio(const char* data, int length, unsigned timestamp, long long syncTimestamp);
  // The access units queued and not yet released go (another sequence of
  // pictures begins, whose units need its own key).
  void DropQueuedVideo();
  // The access units queued and stamped after `timestamp` go (a picture
  // re-based there would wait behind them, never shown before it).
  void DropVideoAfter(unsigned timestamp);
  // The PCM packets queued and stamped after `timestamp` go (sound queued
  // under a lie the stream's clock undid, which would play before the
  // true sound and hold it back); how many went.
  size_t DropAudioAfter(unsigned timestamp);
  // Bytes copied, 0 when no packet is queued.
  int GetAudio(char* buffer, long long* syncTimestamp);
  void Clear();
  void OnMessage(vantor_live_rtc::Message* msg) override;
  // One run of the tick message.
  void Tick();

  int state() const { return state_.load(); }
  int64_t cacheMs() const { return cacheMs_.load(); }
  int64_t audioClock() const { return audioClock_.load(); }
  int videoInterval() const { return videoInterval_; }
  size_t audioCount();
  size_t videoCount();
  size_t videoBytes();
  // Access units dropped at the bound since construction.
  uint64_t droppedVideo() const { return droppedVideo_.load(); }
  // Units that went by DropQueuedVideo since construction.
  uint64_t unshownVideo() const { return unshownVideo_.load(); }
  // PCM packets that went by DropAudioAfter since construction.
  uint64_t unheardAudio() const { return unheardAudio_.load(); }
  // Times the queues went for another stream since construction.
  uint64_t restarts() const { return restarts_.load(); }

 private:
  int64_t Now() const;
  int AdjustInterval(int e, uint32_t videoTimestamp);
  // Audio went quiet: its queue goes, the video takes the wall clock.
  void AudioGone(int64_t now);
  // True (and the queues emptied) when `timestamp` is far behind the
  // newest packet of `queue`; the caller holds that queue's lock.
  bool RestartedLocked(const std::list<PlyPacket*>& queue, uint32_t timestamp);
  void Restart(uint32_t timestamp);

  PlyBufferCallback* callback_;
  vantor_live_rtc::Thread* thread_;
  PlyClock clock_;
  const int64_t tickMs_ = kPlyBufferTickMs;
  std::atomic<int64_t> cacheMs_{0};
  std::atomic<int> state_{0};
  std::atomic<int64_t> baseTime_{0};
  std::atomic<int64_t> baseTimestamp_{0};
  std::atomic<int64_t> audioClock_{0};
  int64_t rebufferStart_ = 0;
  std::mutex audioLock_;
  std::list<PlyPacket*> audio_;
  size_t audioBytes_ = 0;  // under audioLock_
  std::mutex videoLock_;
  std::list<PlyPacket*> video_;
  size_t videoBytes_ = 0;     // under videoLock_
  bool awaitingKey_ = false;  // under videoLock_
  std::atomic<uint64_t> droppedVideo_{0};
  std::atomic<uint64_t> restarts_{0};
  std::atomic<uint64_t> unshownVideo_{0};
  std::atomic<uint64_t> unheardAudio_{0};
  std::atomic<int64_t> lastAudioAdd_{0};
  std::atomic<int64_t> lastVideoAdd_{0};
  std::atomic<uint32_t> lastVideoTimestamp_{0};
  // Playing began on a full cache of sound, and when its last packet was
  // taken.
  std::atomic<bool> soundClocked_{false};
  std::atomic<int64_t> lastAudioTaken_{0};
  // The sound ran dry while pictures came: the clock is the wall's.
  std::atomic<bool> bridging_{false};
  // The pictures ran dry: the next waits for the clock (tick thread).
  bool videoResync_ = false;
  int64_t nextVideoDue_ = 0;
  int videoInterval_ = 0;
  bool recomputeInterval_ = true;
};

}  // namespace vantor_live_kit
