// Howling control as a component of the voice engine's audio processing:
// one handle per output channel, initialised at the processing rate. The
// capture steps run on the audio capture thread under the processing's
// lock; Enable takes that lock, is_enabled reads the flag without it.
#pragma once

#include "webrtc/audio_processing.h"

namespace vantor_rtc {

class HowlingControlImpl : public HowlingControlComponent {
 public:
  // `apm` outlives the component (it owns it).
  explicit HowlingControlImpl(AudioProcessing* apm);
  ~HowlingControlImpl() override;

  int Enable(bool enable) override;
  bool is_enabled() const override;

  // Both do nothing while disabled and answer 0 whatever the routines say.
  int AnalyzeCaptureAudio(AudioBuffer* audio) override;
  int ProcessCaptureAudio(AudioBuffer* audio) override;

  // What the engine's owner registers with SetHowlingControlFactory.
  static HowlingControlComponent* Make(AudioProcessing* apm);

 private:
  void* CreateHandle() const override;
  int InitializeHandle(void* handle) const override;
  int ConfigureHandle(void* handle) const override;
  void DestroyHandle(void* handle) const override;
  int num_handles_required() const override;
  int GetHandleError(void* handle) const override;

  AudioProcessing* apm_;
};

}  // namespace vantor_rtc
