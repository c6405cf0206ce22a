// The guest's audio output in tests: pulls the player's audio every 10 ms,
// as a device does, so the player's clock moves as it would in a class.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "rtmp_player.h"

namespace pulltest {

class PullingOutput : public vantor_live_kit::PlayerAudioOutput {
 public:
  ~PullingOutput() override { StopPlayback(); }
  void StartPlayback(vantor_live_kit::AVAudioTrackCallback* track) override {
    stop_ = false;
    thread_ = std::thread([this, track] {
      char pcm[8192];
      while (!stop_) {
        int rate = 0, channels = 0;
        float speed = 1;
        track->PullAudioData(pcm, &rate, &channels, &speed);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void StopPlayback() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int SetPlayoutDevice(int) override { return 0; }
  int SetSpeakerVolume(int) override { return 0; }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline std::unique_ptr<vantor_live_kit::PlayerAudioOutput> MakePullingOutput() {
  return std::make_unique<PullingOutput>();
}

}  // namespace pulltest
