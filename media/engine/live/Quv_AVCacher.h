// The play cache of a pulled live stream. The pull thread hands it ADTS
// AAC frames (decoded here into 10 ms PCM chunks) and H.264 units; the
// audio device's playout thread takes one chunk per NeedMorePlayData; the
// thread "playnetworkThread_" decides when playing starts (prebuffering),
// releases video units to the receiver when the audio clock (or, without
// audio, the wall clock since the first unit) reaches them, and rebuffers
// after an underrun, waiting 1, 2, 4, 8, 8 ... s.
//
// Threads: decoding, the PCM buffer and chunk cutting belong to the pull
// thread; each queue has its own lock, never held together with the
// other; state, clock and flags are atomic. run and shutdown come from the
// live engine's thread. The receiver must outlive the cacher's play thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "LiveStatus.h"
#include "webrtc/audio_device.h"
#include "webrtc/resampler.h"
#include "webrtc/system_wrappers.h"

namespace vantor_rtc {

struct PlyPacket {
  PlyPacket(const uint8_t* bytes, int length, bool video, uint32_t time);
  ~PlyPacket() { delete[] data; }
  PlyPacket(const PlyPacket&) = delete;
  PlyPacket& operator=(const PlyPacket&) = delete;
  uint8_t* data = nullptr;  // owned; a video packet's is 8 bytes longer than size
  int size = 0;
  bool isVideo = false;
  uint32_t timestamp = 0;
};

class Quv_AVCacher : public AudioTransport {
 public:
  static constexpr int kPcmBufferBytes = 8192;
  static constexpr uint32_t kPrebufferMs = 250;
  static constexpr uint32_t kClockStartSpanMs = 1000;
  static constexpr uint32_t kVideoOnlyStartMs = 1000;
  static constexpr int kWaitUnitMs = 1000;
  static constexpr int kMaxMultiplier = 16;
  static constexpr int kStepMs = 10;
  static constexpr size_t kMaxResampled = 3840;

  enum State { kPrebuffering = 0, kPlaying = 1, kRebuffering = 2 };

  Quv_AVCacher();
  ~Quv_AVCacher() override;
  Quv_AVCacher(const Quv_AVCacher&) = delete;
  Quv_AVCacher& operator=(const Quv_AVCacher&) = delete;

  bool run();
  bool shutdown();
  void setReceiverCallback(Quv_ReceiverCallback* receiver);
  void clearCache();
  void onAacDataComing(const uint8_t* frame, int size, uint32_t timestamp);
  void pushVideoUnit(const uint8_t* data, int size, uint32_t timestamp);

  int32_t RecordedDataIsAvailable(const int16_t*, uint32_t, uint8_t, uint32_t) override { return 0; }
  int32_t NeedMorePlayData(uint32_t count, uint8_t channels, uint32_t samplesPerSec, int16_t* samples,
                           uint32_t& countOut) override;

  // One step of the play thread without its 10 ms sleep.
  void playProcess();

  // Tests: take media as after run, with no play thread (steps by playProcess).
  void runWithoutThreadForTest();
  int state() const { return state_; }
  int waitMs() const { return wait_; }
  uint32_t clockBase() const { return clockBase_; }
  int chunkSize() const { return chunkSize_; }
  int pcmFill() const { return pcmFill_; }
  void setPcmFillForTest(int fill) { pcmFill_ = fill; }
  std::vector<uint32_t> audioTimestamps();
  size_t audioQueueLength();
  size_t videoQueueLength();

 private:
  static bool Run(void* self);
  void pushAudioChunk(const uint8_t* data, int size, uint32_t timestamp);
  // Last minus first timestamp of a queue; the caller holds its lock.
  static uint32_t SpanLocked(const std::list<PlyPacket*>& queue);

  std::unique_ptr<ThreadWrapper> thread_;
  std::atomic<bool> running_{false};
  std::list<PlyPacket*> audio_;
  std::list<PlyPacket*> video_;
  std::unique_ptr<CriticalSectionWrapper> audioLock_;
  std::unique_ptr<CriticalSectionWrapper> videoLock_;
  std::atomic<int> state_{kPrebuffering};
  std::atomic<int> wait_{kWaitUnitMs};
  std::atomic<int> multiplier_{1};
  std::atomic<uint32_t> deadline_{0};
  std::atomic<uint32_t> playClock_{0};
  std::atomic<bool> audioSeen_{false};
  std::atomic<bool> audioOn_{false};
  std::atomic<uint32_t> clockBase_{0};
  std::atomic<uint32_t> baseTimestamp_{0};
  std::atomic<Quv_ReceiverCallback*> receiver_{nullptr};
  void* decoder_ = nullptr;
  std::atomic<uint32_t> decoderRate_{0};
  std::atomic<uint8_t> decoderChannels_{0};
  std::atomic<int> chunkSize_{0};
  uint8_t pcm_[kPcmBufferBytes] = {};
  std::atomic<int> pcmFill_{0};
  Resampler resampler_;  // the playout thread's
};

}  // namespace vantor_rtc
