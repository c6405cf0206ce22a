// The player kit's RTMP player: joins the puller (connects, plays and
// demultiplexes the stream on its own thread) to the stream decoder,
// reports "playing", the stream's sync time, every stall (a read time-out)
// and every third failure of another kind, and
// pulls the stream again a second after each failure while started.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "morva_play_base.h"
#include "morva_rtmp_decoder.h"
#include "morva_rtmp_puller.h"
#include "webrtc/morva_thread.h"

namespace morva_media_kit {

constexpr uint32_t kMsgRepull = 1000;
constexpr int kRtmpRepullDelayMs = 1000;
constexpr int kRtmpFailuresPerReport = 3;

class MorvaRtmplayer : public MorvaPlayBase,
                       public MorvaPullerCallback,
                       public morva_rtc::Thread,
                       public morva_rtc::MessageHandler {
 public:
  explicit MorvaRtmplayer(int playerId);
  ~MorvaRtmplayer() override;

  // For tests: the re-pull delay and the puller's socket time-outs of the
  // players made from now on (0 restores the defaults).
  static void SetTimingsForTesting(int repullDelayMs, int pullTimeoutMs);

  bool SetUserInfo(morva_pulvar::MorvaRole role, const char* userId, bool report) override;
  int Start(const char* url, int64_t position, bool paused) override;
  int Pause() override { return 0; }
  int Resume() override { return 0; }
  int Stop() override;
  int SetLoop(bool) override { return 0; }
  int Seek(int64_t) override { return 0; }
  int64_t Position() override { return 0; }
  int64_t Duration() override { return 0; }
  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) override;
  int SetCallbacks(MorvaPlayCallbacks callbacks) override;
  void GetStatistics(MorvaPlayerStatistics* statistics) override;

  void OnPullConnected() override {}
  void OnPullFailed(int error, int eventCode, const char* text) override;
  void OnVideoData(const uint8_t* data, int length, uint32_t timestamp) override;
  void OnAudioData(const uint8_t* data, int length, uint32_t timestamp, uint64_t syncTime) override;
  void OnAudioConfiguration() override;
  void OnVideoSequence() override;
  void OnVideoRebased(uint32_t timestamp) override;
  void OnAudioRebased(uint32_t timestamp) override;

  void OnMessage(morva_rtc::Message* msg) override;

  int failureCount() const { return failureCount_.load(); }
  MorvaRtmpDecoder* decoder() { return decoder_.get(); }
  MorvaRtmpPuller* puller() { return puller_.get(); }

 private:
  std::mutex lock_;
  bool started_ = false;
  const int playerId_;
  const int repullDelayMs_;
  MorvaPlayCallbacks callbacks_;
  std::unique_ptr<MorvaRtmpDecoder> decoder_;
  std::unique_ptr<MorvaRtmpPuller> puller_;
  std::string url_;
  std::atomic<bool> running_{false};  // started_, for the puller's and audio threads
  std::atomic<uint64_t> lastSyncTime_{0};
  std::atomic<int32_t> failureCount_{0};
  std::atomic<bool> reportPlaying_{true};
  int role_ = 0;
  std::string userId_;
  bool hasUserId_ = false;
  bool telemetry_ = true;
};

}  // namespace morva_media_kit
