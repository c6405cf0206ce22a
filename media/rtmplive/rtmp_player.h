// The RTMP player: the puller, the decoder with its A/V buffer and the
// audio output driven from the player's own message thread, with a
// reconnect one second after every failure and per-second statistics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "plydecoder.h"
#include "rtmp_guester.h"
#include "rtmp_pull.h"
#include "rtmp_video_sink.h"
#include "webrtc/live_thread.h"

class OSTREL_API VantorRtmplayerEvent {
 public:
  virtual ~VantorRtmplayerEvent() = default;
  virtual void OnRtmplayerConnected() = 0;
  virtual void OnRtmplayerStats(int cacheMs, int bytesLastSecond) = 0;
  virtual void OnRtmplayerCache(int cacheMs, int stallTicks) = 0;
  virtual void OnRtmplayerClosed(int errorCode) = 0;
  virtual void OnRtmplayerSyncTimestamp(long long syncTimestamp) = 0;
  virtual void OnDecoderEvent(int height, int width) = 0;
};

class OSTREL_API VantorRtmplayer {
 public:
  // The caller deletes the player through the virtual destructor.
  static VantorRtmplayer* Create(VantorRtmplayerEvent& event);
  VantorRtmplayer(const VantorRtmplayer& other) = default;
  virtual ~VantorRtmplayer() = default;
  virtual void StartPlay(const char* url, int streamId) = 0;
  virtual void SetVideoFrameObserver(vantor_live_kit::IVideoFrameObserver* observer, int userData) = 0;
  virtual void SetVideoRender(vantor_live_rtc::VideoSinkInterface* sink) = 0;
  virtual void StopPlay() = 0;
  virtual int SetAudioVolume(int volume) = 0;
  virtual int SetPlayoutDevice(int index) = 0;
  virtual void PresetAudioVolume(int volume) = 0;
  virtual void PresetPlayoutDevice(int index) = 0;

 protected:
  explicit VantorRtmplayer(VantorRtmplayerEvent& event) : event(&event) {}
  VantorRtmplayerEvent* event;
};

namespace vantor_live_kit {

constexpr uint32_t kPlayerStartMessage = 1001;
constexpr uint32_t kPlayerStopMessage = 1002;
constexpr uint32_t kPlayerStatsMessage = 1003;
constexpr uint32_t kPlayerReconnectMessage = 1004;
constexpr int kPlayerStatsIntervalMs = 1000;
constexpr int kPlayerReconnectDelayMs = 1000;
// Video this long without a picture decoded (none that decodes) is told on
// the kit-state channel, once until a picture comes or a new play starts;
// beyond a class stream's key frame interval (libx264's default is 10 s).
// A stream without video is never told: its sound plays.
constexpr int64_t kNoPictureMs = 12000;

// The audio output's source of PCM.
class AVAudioTrackCallback {
 public:
  virtual ~AVAudioTrackCallback() = default;
  virtual int PullAudioData(char* buffer, int* sampleRate, int* channels, float* speed) = 0;
};

// The audio output a player creates at start; null when none is made.
class PlayerAudioOutput {
 public:
  virtual ~PlayerAudioOutput() = default;
  // Connects the track and starts playout (device index 0) when stopped.
  virtual void StartPlayback(AVAudioTrackCallback* track) = 0;
  virtual void StopPlayback() = 0;
  virtual int SetPlayoutDevice(int index) = 0;
  virtual int SetSpeakerVolume(int volume) = 0;
};
using PlayerAudioOutputFactory = std::unique_ptr<PlayerAudioOutput> (*)();
// Replaces how players make their audio output (nullptr: the kit's own).
void SetPlayerAudioOutputFactory(PlayerAudioOutputFactory factory);

class VantorRtmplayerImpl : public VantorRtmplayer,
                            public PlyDecoderCallback,
                            public AVAudioTrackCallback,
                            public vantor_live_rtc::Thread,
                            public vantor_live_rtc::MessageHandler,
                            public VantorRtmpPullCallback {
 public:
  explicit VantorRtmplayerImpl(VantorRtmplayerEvent& event);
  ~VantorRtmplayerImpl() override;

  void StartPlay(const char* url, int streamId) override;
  void SetVideoFrameObserver(IVideoFrameObserver* observer, int userData) override;
  void SetVideoRender(vantor_live_rtc::VideoSinkInterface* sink) override;
  void StopPlay() override;
  int SetAudioVolume(int volume) override;
  int SetPlayoutDevice(int index) override;
  void PresetAudioVolume(int volume) override;
  void PresetPlayoutDevice(int index) override;

  void OnVideoSize(int height, int width) override;
  int PullAudioData(char* buffer, int* sampleRate, int* channels, float* speed) override;
  void OnMessage(vantor_live_rtc::Message* msg) override;
  void OnRtmpullConnected() override;
  void OnRtmpullFailed(int errorCode) override;
  void OnRtmpullVideo(const char* data, int length, unsigned timestamp) override;
  void OnRtmpullAudio(const char* data, int length, unsigned timestamp, long long syncTimestamp) override;
  void OnRtmpullVideoSequence() override;
  void OnRtmpullVideoRebased(unsigned timestamp) override;
  void OnRtmpullAudioRebased(unsigned timestamp) override;

  int reconnectCount() const { return reconnectCount_.load(); }
  // Tags whose time stamp the puller re-based.
  uint64_t discontinuities() const { return puller_->discontinuities(); }
  VantorRtmpPull* puller() { return puller_.get(); }
  // Times the A/V buffer of the present play went for another stream.
  uint64_t bufferRestarts() {
    PlyBuffer* buffer = decoder_->buffer();
    return buffer == nullptr ? 0 : buffer->restarts();
  }
  // PCM packets the A/V buffer of the present play dropped as queued
  // under a lie the stream's clock undid.
  uint64_t unheardAudio() {
    PlyBuffer* buffer = decoder_->buffer();
    return buffer == nullptr ? 0 : buffer->unheardAudio();
  }
  bool hasAudioOutput();

 private:
  void StartChain();
  void StopChain();
  void StatisticsTick();
  // From the statistics tick: tells a stream whose video brings no picture.
  void CheckPictures();
  void NoteVideo();

  std::unique_ptr<PlyDecoder> decoder_;
  std::unique_ptr<VantorRtmpPull> puller_;
  std::mutex outputLock_;
  std::unique_ptr<PlayerAudioOutput> audioOutput_;
  std::atomic<int32_t> bytesThisSecond_{0};
  std::mutex urlLock_;
  std::string url_;
  std::atomic<int64_t> lastSyncTimestamp_{0};
  std::atomic<int32_t> stallTicks_{0};
  std::atomic<bool> playing_{false};
  // Monotonic ms of the first video since the last picture (or start), of
  // the last video, and the pictures counted at the last tick.
  std::atomic<int64_t> videoSinceMs_{0};
  std::atomic<int64_t> lastVideoMs_{0};
  uint64_t ticksPictures_ = 0;  // the player's thread
  bool noPictureTold_ = false;  // the player's thread
  // A key frame that can begin decoding (h264_key_gate.h) came since the
  // play or the stream's last sequence began.
  std::atomic<bool> keySeen_{false};
  // Frames queued since then.
  std::atomic<uint64_t> sequenceUnits_{0};
  std::atomic<int32_t> reconnectCount_{0};
  std::atomic<int32_t> streamId_{-1};
  std::atomic<int32_t> playoutDevice_{-1};
  std::atomic<int32_t> speakerVolume_{-1};
};

}  // namespace vantor_live_kit
