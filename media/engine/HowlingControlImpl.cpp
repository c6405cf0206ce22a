/*
 * Adapts the howling routines to the audio processing's component interface. The private overrides
 * create, initialise and free one opaque handle, while the capture steps pair handle i with
 * channel i and work on its low split band.
 */
#include "HowlingControlImpl.h"

#include <mutex>

#include "HowlingControl.h"

namespace vantor_rtc {

HowlingControlImpl::HowlingControlImpl(AudioProcessing* apm) : apm_(apm) {}

// Destroy runs here and not in the base destructor, because by then calls to DestroyHandle would
// no longer reach this class.
HowlingControlImpl::~HowlingControlImpl() { Destroy(); }

HowlingControlComponent* HowlingControlImpl::Make(AudioProcessing* apm) { return new HowlingControlImpl(apm); }

int HowlingControlImpl::Enable(bool enable) {
  std::lock_guard<std::recursive_mutex> guard(apm_->crit());
  const int err = EnableComponent(enable);
  // A failed enable is followed by a disable, and the caller still gets the first error.
  if (err != 0) EnableComponent(false);
  return err;
}

bool HowlingControlImpl::is_enabled() const { return is_component_enabled(); }

int HowlingControlImpl::AnalyzeCaptureAudio(AudioBuffer* audio) {
  if (!is_component_enabled()) return 0;
  // Both counts bound the loop, so extra channels stay unprocessed.
  for (int i = 0; i < num_handles() && i < audio->num_channels(); ++i) {
    HowlingControl_Analyze(static_cast<HowlingHandle*>(handle(i)), audio->low_pass_split_data_f(i));
  }
  return 0;
}

int HowlingControlImpl::ProcessCaptureAudio(AudioBuffer* audio) {
  if (!is_component_enabled()) return 0;
  for (int i = 0; i < num_handles() && i < audio->num_channels(); ++i) {
    float* band = audio->low_pass_split_data_f(i);
    HowlingControl_Process(static_cast<HowlingHandle*>(handle(i)), band, band);
  }
  return 0;
}

void* HowlingControlImpl::CreateHandle() const {
  HowlingHandle* h = nullptr;
  // A failed creation is turned into a null handle.
  return HowlingControl_Create(&h) == 0 ? h : nullptr;
}

int HowlingControlImpl::InitializeHandle(void* handle) const {
  return HowlingControl_Init(static_cast<HowlingHandle*>(handle), apm_->proc_sample_rate_hz());
}

int HowlingControlImpl::ConfigureHandle(void*) const { return 0; }

void HowlingControlImpl::DestroyHandle(void* handle) const { HowlingControl_Free(static_cast<HowlingHandle*>(handle)); }

int HowlingControlImpl::num_handles_required() const { return apm_->num_output_channels(); }

int HowlingControlImpl::GetHandleError(void*) const { return -1; }

}  // namespace vantor_rtc
