// The capture chain: gain control, the noise-suppression step (switch
// only), howling control, the mobile echo step (switch only).
#include "webrtc/audio_processing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace vantor_rtc {
namespace {

std::atomic<HowlingControlFactory> g_howlingFactory{nullptr};

// A digital gain that brings speech towards -18 dBFS: it rises by at most
// 12 dB and falls as far as needed, and leaves near-silence alone.
class GainControl {
 public:
  void Reset() { gain_ = 1.0f; }
  void Process(AudioBuffer* audio) {
    float* x = audio->channel(0);
    const size_t n = audio->num_frames();
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    const double rms = std::sqrt(sum / static_cast<double>(std::max<size_t>(n, 1)));
    if (rms > kSilence) {
      const float wanted = static_cast<float>(std::min(kMaxGain, kTarget / rms));
      gain_ += 0.1f * (wanted - gain_);
    }
    for (int c = 0; c < audio->num_channels(); ++c) {
      float* y = audio->channel(c);
      for (size_t i = 0; i < n; ++i) y[i] *= gain_;
    }
  }

 private:
  static constexpr double kTarget = 32768.0 * 0.125;  // -18 dBFS
  static constexpr double kMaxGain = 4.0;             // +12 dB
  static constexpr double kSilence = 32.0;            // -60 dBFS
  float gain_ = 1.0f;
};

class AudioProcessingImpl : public AudioProcessing {
 public:
  AudioProcessingImpl() {
    const HowlingControlFactory factory = g_howlingFactory.load();
    if (factory != nullptr) howling_.reset(factory(this));
  }
  ~AudioProcessingImpl() override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    if (howling_) howling_->Destroy();
  }

  int proc_sample_rate_hz() const override { return rate_.load(); }
  int num_output_channels() const override { return 1; }

  int set_sample_rate_hz(int rate) override {
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000) return -1;
    std::lock_guard<std::recursive_mutex> guard(crit_);
    if (rate == rate_.load()) return 0;
    rate_.store(rate);
    agc_.Reset();
    // A component that cannot work at the new rate keeps inactive handles.
    if (howling_) howling_->Initialize();
    return 0;
  }

  int ProcessStream(int16_t* samples, size_t count, int rate) override {
    if (samples == nullptr || count == 0) return -1;
    std::lock_guard<std::recursive_mutex> guard(crit_);
    if (rate != rate_.load() && set_sample_rate_hz(rate) != 0) return -1;
    AudioBuffer audio(1, count);
    float* x = audio.channel(0);
    for (size_t i = 0; i < count; ++i) x[i] = samples[i];
    if (agcOn_) agc_.Process(&audio);
    if (howling_) {
      howling_->AnalyzeCaptureAudio(&audio);
      howling_->ProcessCaptureAudio(&audio);
    }
    int peak = 0;
    for (size_t i = 0; i < count; ++i) {
      const float v = std::max(-32768.0f, std::min(32767.0f, std::round(x[i])));
      samples[i] = static_cast<int16_t>(v);
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    level_.store(std::min(peak, 32767));
    return 0;
  }

  int last_level_full_range() const override { return level_.load(); }
  HowlingControl* howling_control() const override { return howling_.get(); }

  int SetAgcStatus(bool enable, AgcModes mode) override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    if (mode != kAgcUnchanged) agcMode_ = mode == kAgcDefault ? kAgcAdaptiveDigital : mode;
    if (enable && !agcOn_) agc_.Reset();
    agcOn_ = enable;
    return 0;
  }
  void GetAgcStatus(bool* enabled, AgcModes* mode) const override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    *enabled = agcOn_;
    *mode = agcMode_;
  }
  int SetEcStatus(bool enable, EcModes mode) override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    if (mode != kEcUnchanged) ecMode_ = mode == kEcDefault ? kEcAec : mode;
    ecOn_ = enable;
    return 0;
  }
  void GetEcStatus(bool* enabled, EcModes* mode) const override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    *enabled = ecOn_;
    *mode = ecMode_;
  }
  int SetNsStatus(bool enable, NsModes mode) override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    if (mode != kNsUnchanged) nsMode_ = mode == kNsDefault ? kNsModerateSuppression : mode;
    nsOn_ = enable;
    return 0;
  }
  void GetNsStatus(bool* enabled, NsModes* mode) const override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    *enabled = nsOn_;
    *mode = nsMode_;
  }
  int SetAecmMode(AecmModes mode, bool comfortNoise) override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    aecmMode_ = mode;
    cng_ = comfortNoise;
    return 0;
  }
  void GetAecmMode(AecmModes* mode, bool* comfortNoise) const override {
    std::lock_guard<std::recursive_mutex> guard(crit_);
    *mode = aecmMode_;
    *comfortNoise = cng_;
  }

  std::recursive_mutex& crit() override { return crit_; }

 private:
  mutable std::recursive_mutex crit_;
  std::atomic<int> rate_{kSampleRate16kHz};
  std::atomic<int> level_{0};
  std::unique_ptr<HowlingControlComponent> howling_;
  GainControl agc_;
  bool agcOn_ = false, ecOn_ = false, nsOn_ = false, cng_ = true;
  AgcModes agcMode_ = kAgcAdaptiveDigital;
  EcModes ecMode_ = kEcAec;
  NsModes nsMode_ = kNsModerateSuppression;
  AecmModes aecmMode_ = kAecmSpeakerphone;
};

}  // namespace

void SetHowlingControlFactory(HowlingControlFactory factory) { g_howlingFactory.store(factory); }

AudioProcessing* AudioProcessing::Create() { return new AudioProcessingImpl(); }

// ------------------------------------------------------------ components

ProcessingComponent::~ProcessingComponent() = default;

int ProcessingComponent::Destroy() {
  for (void* h : handles_) DestroyHandle(h);
  handles_.clear();
  initialized_ = false;
  return 0;
}

int ProcessingComponent::EnableComponent(bool enable) {
  if (enable && !enabled_) {
    enabled_ = enable;
    return Initialize();
  }
  enabled_ = enable;
  return 0;
}

int ProcessingComponent::Initialize() {
  if (!enabled_) return 0;
  numHandles_ = num_handles_required();
  while (static_cast<int>(handles_.size()) < numHandles_) {
    void* h = CreateHandle();
    if (h == nullptr) return kCreationFailedError;
    handles_.push_back(h);
  }
  for (int i = 0; i < numHandles_; ++i) {
    if (InitializeHandle(handles_[static_cast<size_t>(i)]) != 0) {
      return GetHandleError(handles_[static_cast<size_t>(i)]);
    }
  }
  initialized_ = true;
  return Configure();
}

int ProcessingComponent::Configure() {
  if (!initialized_) return 0;
  for (int i = 0; i < numHandles_; ++i) {
    const int err = ConfigureHandle(handles_[static_cast<size_t>(i)]);
    if (err != 0) return GetHandleError(handles_[static_cast<size_t>(i)]);
  }
  return 0;
}

}  // namespace vantor_rtc
