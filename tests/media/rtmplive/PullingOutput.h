// The guest's audio output in tests: pulls the player's audio every 10 ms,
// as a device does, so the player's clock moves as it would in a class. A
// device plays at its own rate whatever the load: a pull made late is
// followed at once by those its delay held, up to a device's buffer.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "rtmp_player.h"

namespace pulltest {

// What the output of one player plays, 10 ms at a time, for a test that
// listens to it (set before the player starts, cleared after it stopped).
using SoundSink = void (*)(void* context, const int16_t* pcm, int frames, int channels);
struct Listener {
  SoundSink sink;
  void* context;
};
inline std::mutex gListenersLock;
inline std::map<const vantor_live_kit::AVAudioTrackCallback*, Listener> gListeners;  // by the player

inline void Listen(const vantor_live_kit::AVAudioTrackCallback* player, SoundSink sink, void* context) {
  std::lock_guard<std::mutex> guard(gListenersLock);
  gListeners[player] = {sink, context};
}
inline void StopListening(const vantor_live_kit::AVAudioTrackCallback* player) {
  std::lock_guard<std::mutex> guard(gListenersLock);
  gListeners.erase(player);
}

class PullingOutput : public vantor_live_kit::PlayerAudioOutput {
 public:
  ~PullingOutput() override { StopPlayback(); }
  void StartPlayback(vantor_live_kit::AVAudioTrackCallback* track) override {
    stop_ = false;
    thread_ = std::thread([this, track] {
      char pcm[8192];
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        int rate = 0, channels = 0;
        float speed = 1;
        const int n = track->PullAudioData(pcm, &rate, &channels, &speed);
        if (n > 0 && channels > 0) {
          std::lock_guard<std::mutex> guard(gListenersLock);
          const auto listener = gListeners.find(track);
          if (listener != gListeners.end()) {
            listener->second.sink(listener->second.context, reinterpret_cast<const int16_t*>(pcm), n / 2 / channels,
                                  channels);
          }
        }
        next += std::chrono::milliseconds(10);
        const auto now = std::chrono::steady_clock::now();
        if (now - next > std::chrono::milliseconds(200)) next = now;
        std::this_thread::sleep_until(next);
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
