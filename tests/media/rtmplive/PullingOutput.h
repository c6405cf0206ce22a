// The guest's audio output in tests: pulls the player's audio every 10 ms,
// as a device does, so the player's clock moves as it would in a class.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "rtmp_player.h"

namespace pulltest {

// What the output plays, 10 ms at a time, for a test that listens (set
// before the player starts, cleared after it stopped).
using SoundSink = void (*)(void* context, const int16_t* pcm, int frames, int channels);
inline std::atomic<SoundSink> gSoundSink{nullptr};
inline std::atomic<void*> gSoundContext{nullptr};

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
        const int n = track->PullAudioData(pcm, &rate, &channels, &speed);
        const SoundSink sink = gSoundSink.load();
        if (n > 0 && channels > 0 && sink != nullptr) {
          sink(gSoundContext.load(), reinterpret_cast<const int16_t*>(pcm), n / 2 / channels, channels);
        }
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
