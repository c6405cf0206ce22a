// The engine behind one MorvaPlayer. It owns a message thread on which the
// player implementation is created, started, paused, resumed, sought,
// looped, stopped and deleted (messages 1001 to 1006), on which the
// once-a-second statistics run (999) and the 300 ms render check (1007).
// It is the audio track of its play on the kit-wide audio output, and turns
// the implementation's frames, states and sync times into the caller's
// MorvaPlayerCallback calls.
//
// Locks: the player lock guards the player pointer while it is made,
// deleted, and used by Position, Duration and the audio pull; the frame
// lock guards the target size and the picture buffers, and is held while
// videoFrameCallback runs. The audio track is registered with no lock held
// (the audio output pulls the core under its mixer's lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MorvaPlayer.h"
#include "morva_audio_manager.h"
#include "morva_play_base.h"
#include "webrtc/morva_thread.h"
#include "webrtc/morva_video_frame.h"

namespace morva_media_kit {

// The stated intervals; tests shorten them.
struct MediaCoreTimings {
  int statisticsMs = 1000;
  int renderCheckMs = 300;
  int64_t stallMs = 10000;
};

class MorvaMediaCore : public MorvaAudioTracker, public morva_rtc::Thread, public morva_rtc::MessageHandler {
 public:
  enum : uint32_t {
    kMsgStatistics = 999,
    kMsgStart = 1001,
    kMsgPause = 1002,
    kMsgResume = 1003,
    kMsgStop = 1004,
    kMsgSeek = 1005,
    kMsgLoop = 1006,
    kMsgCheckRendered = 1007,
  };
  // Makes the player for a URL; null when there is none for it.
  using PlayerFactory = std::function<MorvaPlayBase*(bool isRtmp, int playerId)>;

  // For tests: replaces how players are made (null: the kit's players) and
  // the intervals. Set before cores are built.
  static void SetPlayerFactory(PlayerFactory factory);
  static void SetTimings(MediaCoreTimings timings);

  MorvaMediaCore(void* window, bool externalAudio);
  ~MorvaMediaCore() override;

  int Start(int32_t playerId, const char* url, int64_t position, bool paused);
  int Pause();
  int Resume();
  int SetLoop(bool loop);
  int StopPlay();
  int Seek(int64_t position);
  int64_t Position();
  int64_t Duration();
  bool SetUserInfo(morva_pulvar::MorvaRole role, const char* userId, bool report);
  void SetMute(bool mute);
  int SetPlayerCallback(const MorvaPlayerCallback& callback);
  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) override;
  int SetVideoSize(int width, int height);
  // The letterbox scaler, with its own scratch (any thread).
  static int RGBAZoomFill(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst, uint32_t dstWidth,
                          uint32_t dstHeight, const uint8_t color[4], std::vector<uint8_t>* scratch);

  static int SetPlayoutVolume(uint32_t volume);
  static int SetPlayoutDevice(const char* deviceId);
  static std::string PlayoutDevice();
  static int Release();

  void OnMessage(morva_rtc::Message* msg) override;
  void OnVideoFrame(VideoFrame& frame);
  void OnStreamState(int state, int code, const char* text);
  void OnSyncTime(uint64_t syncTime);

  // For tests.
  bool IsRtmp() const { return isRtmp_; }
  bool IsNetworkStream() const { return isNetworkStream_; }
  std::vector<uint32_t> HandledMessages();

 private:
  void Handle(morva_rtc::Message* msg);
  MorvaPlayBase* CreatePlayer(const std::string& url);
  void RegisterAudioTrack();
  void UnregisterAudioTrack();
  void DoStatistics();
  void CheckVideoRendered();
  void LogStreamStart();

  std::atomic<bool> isRtmp_{false};
  std::atomic<bool> isNetworkStream_{false};
  std::atomic<int32_t> playerId_{0};
  std::mutex playerLock_;
  std::mutex frameLock_;
  std::shared_ptr<MorvaAudioManager> audioOutput_;  // set on the core's thread before any player exists
  std::string url_;                                 // the caller's thread, read by 1001 through its copy
  std::atomic<int64_t> startPosition_{0};
  std::atomic<bool> playing_{false}, paused_{false}, loop_{false}, mute_{false}, waitingFirstFrame_{false};
  MorvaPlayBase* player_ = nullptr;  // guarded by playerLock_; deleted on the core's thread only
  std::atomic<bool> hasPlayer_{false};
  std::unique_ptr<VideoRenderer> renderer_;
  int32_t targetWidth_ = 0, targetHeight_ = 0;        // frameLock_
  int32_t lastFrameWidth_ = 0, lastFrameHeight_ = 0;  // frameLock_
  std::atomic<int64_t> startTime_{0}, firstFrameTime_{0};
  std::vector<uint8_t> converted_, output_, scratch_;  // frameLock_
  // The last frame was delivered at its own size and is in output_, not in
  // converted_ (frameLock_).
  bool lastFrameInOutput_ = false;
  std::atomic<int32_t> lastReportedWidth_{0}, lastReportedHeight_{0};
  std::atomic<int64_t> firstFrameDelay_{0};
  MorvaPlayerCallback callback_;
  MorvaPlayerStatistics statistics_{};
  std::atomic<int32_t> state_{kMorvaPlayerStopped};
  std::atomic<int64_t> lastAudioTime_{0}, lastVideoTime_{0};
  std::atomic<bool> videoRendered_{false};
  const bool externalAudio_;
  std::atomic<int32_t> role_{0};
  std::mutex userLock_;  // guards userId_
  std::string userId_;
  std::atomic<bool> report_{true};
  const MediaCoreTimings timings_;
  std::mutex handledLock_;
  std::vector<uint32_t> handled_;
};

}  // namespace morva_media_kit
