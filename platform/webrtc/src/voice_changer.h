// A channel's voice changer over SoundTouch: pitch in semitones, tempo and
// rate in percent of change, or one of the presets. Used by the audio
// device's thread (Process) and the caller's thread (settings) under the
// changer's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace vantor_rtc {

class VoiceChanger {
 public:
  static constexpr int kPresets = 5;

  VoiceChanger();
  ~VoiceChanger();

  void Enable(bool on);
  bool Enabled();
  void Set(int pitch, int tempo, int rate);
  // False for a mode outside 0 to kPresets-1.
  bool SelectMode(int mode);
  // 10 ms at `sampleRate` in; what SoundTouch has ready out (it holds
  // back some audio at first, so less may come out than went in).
  std::vector<int16_t> Process(const int16_t* pcm, size_t count, int sampleRate);

 private:
  void ApplyLocked();

  std::mutex lock_;
  std::unique_ptr<soundtouch::SoundTouch> touch_;
  bool on_ = false;
  int rate_ = 0;
  int pitch_ = 0, tempo_ = 0, rateChange_ = 0;
};

}  // namespace vantor_rtc
