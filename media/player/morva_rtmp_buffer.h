// The player kit's RTMP jitter buffer: queues 10 ms PCM packets and H.264
// access units, holds play until enough audio is cached (more after
// repeated underruns) and releases each access unit when the audio clock
// reaches it. Both queues have hard limits far above their warnings: PCM
// beyond them drops the oldest packets; video
// beyond them is cut back to the next access unit that begins with an SPS
// (all of it, when none is queued, and units up to the next one are then
// dropped), and the units dropped are counted. Audio that stops, or stops
// decoding, for kRtmpAudioGoneMs while video comes no longer holds the
// video: it is released on the wall clock until PCM comes again (a stream
// that never carried audio still waits for it). Sooner than that, audio
// that stopped coming and runs dry while pictures are queued hands the clock to the wall from
// its last packet played, so the pictures keep their pace, and the audio
// that comes again joins that clock where it stands. A packet more than
// kRtmpStreamRestartMs behind the newest of its queue begins another stream:
// both queues are emptied (the puller's stamps only go forward, across its
// re-pulls too, so this guards other feeders only).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "webrtc/morva_resampler.h"
#include "webrtc/morva_thread.h"

namespace morva_media_kit {

constexpr int kRtmpStartThresholdMs = 300;
constexpr int kRtmpThresholdStepMs = 1000;
constexpr int kRtmpMaxThresholdMs = 5300;
constexpr int kRtmpUnderrunMs = 50;
constexpr int kRtmpPcmPacketMs = 10;
constexpr int kRtmpVideoUnitMs = 66;
constexpr int kRtmpAudioWarnMs = 15000;
constexpr size_t kRtmpVideoWarnUnits = 500;
constexpr int kRtmpPacingMs = 5;
constexpr int kRtmpLeadReleaseMs = 66;
constexpr uint64_t kRtmpVideoLeadMs = 4000;
constexpr size_t kRtmpResampleCapacity = 3840;
// Hard limits: 60 s of PCM (at most 11.5 MB, a packet holding at most
// 1920 bytes) and 3000 access units, and in bytes a minute of 4 Mbit/s
// video.
constexpr size_t kRtmpMaxAudioPackets = 6000;
constexpr size_t kRtmpMaxVideoUnits = 3000;
constexpr size_t kRtmpMaxVideoBytes = 32 * 1024 * 1024;
constexpr uint64_t kRtmpAudioGoneMs = 2000;
// No PCM for this long: the sound has stopped coming, not come late.
constexpr uint64_t kRtmpSoundStoppedMs = 300;
constexpr int64_t kRtmpStreamRestartMs = 3600;
// Video that has come this long without any audio is a stream without
// audio: reported, as its pictures wait for an audio clock.
constexpr uint64_t kRtmpNoAudioReportMs = 3000;

class PlyPacket {
 public:
  explicit PlyPacket(bool padded) : padded_(padded) {}
  ~PlyPacket() { delete[] data; }
  PlyPacket(const PlyPacket&) = delete;
  PlyPacket& operator=(const PlyPacket&) = delete;
  // Stores the times; copies the bytes only when there are some.
  void SetData(const uint8_t* bytes, int length, int32_t timestamp, uint64_t syncTime = 0);

  uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t timestamp = 0;
  uint64_t syncTime = 0;
  // A PCM packet's: the stamp of the frame whose sound it holds. The tempo
  // stage gives a frame's sound out later, with later frames: `timestamp`
  // is of the frame that made it come out.
  int32_t soundTimestamp = 0;

 private:
  bool padded_;
};

class PlyBufferCallback {
 public:
  virtual ~PlyBufferCallback() = default;
  // Takes ownership.
  virtual void OnVideoPacket(PlyPacket* packet) = 0;
};

class MorvaRtmpBuffer : public morva_rtc::Thread {
 public:
  MorvaRtmpBuffer(int playerId, PlyBufferCallback* callback);
  ~MorvaRtmpBuffer() override;

  void AddVideo(PlyPacket* packet);
  // The access units queued and not yet released go (another sequence of
  // pictures begins, whose units need its own key).
  void DropQueuedVideo();
  // The access units queued and stamped after `timestamp` go (a picture
  // re-based there would wait behind them, never shown before it).
  void DropVideoAfter(int32_t timestamp);
  // The PCM packets queued whose sound is of frames stamped after
  // `timestamp` go (sound queued under a lie the stream's clock undid); the
  // true sound that came out with the lie's frames stays, stamped as the
  // packet before it (or its own frame), so that the clock does not leap
  // with it. How many went.
  size_t DropAudioAfter(int32_t timestamp);
  void AddAudio(const uint8_t* bytes, int length, int sampleRate, int channels, int32_t timestamp,
                uint64_t syncTime);
  // Likewise, with the stamp of the frame whose sound it is.
  void AddAudio(const uint8_t* bytes, int length, int sampleRate, int channels, int32_t timestamp,
                uint64_t syncTime, int32_t soundTimestamp);
  // Bytes written to the output in the asked format; 0 when none is
  // queued or resampling failed.
  int GetAudio(uint8_t* output, int sampleRate, int channels, uint64_t* syncTime);
  int GetCacheLength() const { return cacheLength_.load(); }
  int GetThreshold() const { return threshold_.load(); }
  int IsFilled() const { return filled_.load(); }
  // An ADTS frame of the stream arrived at the decoder (decoded or not).
  void NoteAudioFrame();
  size_t audioCount();
  size_t videoCount();
  size_t videoBytes();
  uint64_t droppedVideo() const { return droppedVideo_.load(); }
  // Units that went by DropQueuedVideo since construction.
  uint64_t unshownVideo() const { return unshownVideo_.load(); }
  // How long video has been coming while no audio ever came; 0 once audio
  // came or before video.
  uint64_t VideoWithoutAudioMs() const;

  void Run() override;

 private:
  const int playerId_;
  std::atomic<bool> running_{true};
  std::mutex audioLock_, videoLock_;
  PlyBufferCallback* callback_;
  std::atomic<bool> audioSeen_{false}, videoSeen_{false};
  std::atomic<int> cacheLength_{0};
  std::atomic<int> filled_{0};
  std::atomic<uint64_t> startTime_{0};
  std::atomic<uint64_t> firstTimestamp_{0};
  std::atomic<uint64_t> lastPlayedTimestamp_{0};
  std::deque<PlyPacket*> audio_, video_;
  size_t videoBytes_ = 0;     // under videoLock_
  bool awaitingKey_ = false;  // under videoLock_
  std::atomic<uint64_t> droppedVideo_{0};
  std::atomic<uint64_t> unshownVideo_{0};
  std::atomic<uint64_t> lastAudioMs_{0}, lastVideoMs_{0}, firstVideoMs_{0};
  // The pacing thread's wall clock while audio is gone (0: not gone).
  uint64_t goneSince_ = 0, gonePosition_ = 0;
  // The sound ran dry while pictures came: the clock runs on the wall from
  // the last packet played (its stamp, and when it was taken), standing
  // while no picture is queued, until the sound comes again at it.
  std::atomic<bool> bridging_{false};
  std::atomic<uint64_t> bridgeTs_{0}, bridgeAt_{0}, lastTakenMs_{0};
  uint64_t BridgeClock(uint64_t now) const;
  std::atomic<int> threshold_{kRtmpStartThresholdMs};
  int underruns_ = 0;
  std::atomic<int> pcmRate_{44100}, pcmChannels_{1};
  ACMResampler resampler_;
  // `timestamp` far behind the newest of `queue` (its lock held).
  static bool RestartedLocked(const std::deque<PlyPacket*>& queue, int32_t timestamp);
  void Restart(int32_t timestamp);
};

}  // namespace morva_media_kit
