// The voice engine's audio processing: the capture chain that every 10 ms
// of microphone audio passes before the channels encode it, at the
// processing rate (the highest send codec rate of the engine's channels).
// Processing is level and gain only: echo control and noise suppression
// keep their switches and modes and leave the audio as it is; the gain
// control and the howling control act on it.
//
// Threads: the capture chain runs on the audio device's thread under the
// processing's lock; the switches run on the caller's thread under the
// same lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vantor_rtc {

enum NsModes {
  kNsUnchanged = 0,
  kNsDefault,
  kNsConference,
  kNsLowSuppression,
  kNsModerateSuppression,
  kNsHighSuppression,
  kNsVeryHighSuppression,
};

enum AgcModes { kAgcUnchanged = 0, kAgcDefault, kAgcAdaptiveAnalog, kAgcAdaptiveDigital, kAgcFixedDigital };

enum EcModes { kEcUnchanged = 0, kEcDefault, kEcConference, kEcAec, kEcAecm };

enum AecmModes {
  kAecmQuietEarpieceOrHeadset = 0,
  kAecmEarpiece,
  kAecmLoudEarpiece,
  kAecmSpeakerphone,
  kAecmLoudSpeakerphone,
};

// One 10 ms frame of the capture chain as floats in 16-bit scale, one
// array per channel. At 8000 and 16000 Hz the lowest band is the whole
// signal.
class AudioBuffer {
 public:
  AudioBuffer(int channels, size_t frames) : frames_(frames), data_(static_cast<size_t>(channels)) {
    for (auto& c : data_) c.assign(frames, 0.0f);
  }
  int num_channels() const { return static_cast<int>(data_.size()); }
  size_t num_frames() const { return frames_; }
  float* channel(int i) { return data_[static_cast<size_t>(i)].data(); }
  float* low_pass_split_data_f(int i) { return channel(i); }

 private:
  size_t frames_;
  std::vector<std::vector<float>> data_;
};

class AudioProcessing;

// The base of the processing's components: an enable switch and one
// handle per output channel, made, initialised and configured through the
// component's hooks whenever the processing (re)initialises. The owner's
// lock guards every call but is_component_enabled.
class ProcessingComponent {
 public:
  static constexpr int kCreationFailedError = -2;

  ProcessingComponent() = default;
  virtual ~ProcessingComponent();
  ProcessingComponent(const ProcessingComponent&) = delete;
  ProcessingComponent& operator=(const ProcessingComponent&) = delete;

  // Makes and initialises the handles while enabled; 0 or a hook's error.
  virtual int Initialize();
  virtual int Destroy();
  bool is_component_enabled() const { return enabled_.load(); }

 protected:
  virtual int Configure();
  // Switching on initialises at once.
  int EnableComponent(bool enable);
  void* handle(int index) const { return handles_[static_cast<size_t>(index)]; }
  int num_handles() const { return numHandles_; }

 private:
  virtual void* CreateHandle() const = 0;
  virtual int InitializeHandle(void* handle) const = 0;
  virtual int ConfigureHandle(void* handle) const = 0;
  virtual void DestroyHandle(void* handle) const = 0;
  virtual int num_handles_required() const = 0;
  virtual int GetHandleError(void* handle) const = 0;

  std::vector<void*> handles_;
  bool initialized_ = false;
  std::atomic<bool> enabled_{false};
  int numHandles_ = 0;
};

// Acoustic feedback suppression (slots: Enable, is_enabled, destructor).
class HowlingControl {
 public:
  // 0, or the error of the handles: -2 none could be made, -1 one could
  // not be initialised (a processing rate other than 8000 or 16000 Hz);
  // the component then stays disabled.
  virtual int Enable(bool enable) = 0;
  virtual bool is_enabled() const = 0;
  virtual ~HowlingControl() = default;
};

// A howling control as the capture chain drives it: analysis, then
// processing, after noise suppression and before the mobile echo step.
class HowlingControlComponent : public HowlingControl, public ProcessingComponent {
 public:
  virtual int AnalyzeCaptureAudio(AudioBuffer* audio) = 0;
  virtual int ProcessCaptureAudio(AudioBuffer* audio) = 0;
};

// The howling control lives outside the kit; the engine's owner registers
// how to make one before it creates a voice engine. Without a factory the
// processing has no howling control and enabling it fails.
using HowlingControlFactory = HowlingControlComponent* (*)(AudioProcessing* apm);
void SetHowlingControlFactory(HowlingControlFactory factory);

class AudioProcessing {
 public:
  static constexpr int kSampleRate8kHz = 8000;
  static constexpr int kSampleRate16kHz = 16000;

  // A processing at 16000 Hz, mono.
  static AudioProcessing* Create();
  virtual ~AudioProcessing() = default;

  virtual int proc_sample_rate_hz() const = 0;
  virtual int num_output_channels() const = 0;
  // Re-initialises every enabled component when the rate changes.
  virtual int set_sample_rate_hz(int rate) = 0;
  // The capture chain over 10 ms of mono 16-bit audio at `rate`, in place;
  // a rate other than the processing rate re-initialises first.
  virtual int ProcessStream(int16_t* samples, size_t count, int rate) = 0;
  // The peak of the last processed frame, 0-32767.
  virtual int last_level_full_range() const = 0;

  // Null when no factory was registered.
  virtual HowlingControl* howling_control() const = 0;

  virtual int SetAgcStatus(bool enable, AgcModes mode) = 0;
  virtual void GetAgcStatus(bool* enabled, AgcModes* mode) const = 0;
  virtual int SetEcStatus(bool enable, EcModes mode) = 0;
  virtual void GetEcStatus(bool* enabled, EcModes* mode) const = 0;
  virtual int SetNsStatus(bool enable, NsModes mode) = 0;
  virtual void GetNsStatus(bool* enabled, NsModes* mode) const = 0;
  virtual int SetAecmMode(AecmModes mode, bool comfortNoise) = 0;
  virtual void GetAecmMode(AecmModes* mode, bool* comfortNoise) const = 0;

  // The lock of the capture chain.
  virtual std::recursive_mutex& crit() = 0;
};

}  // namespace vantor_rtc
