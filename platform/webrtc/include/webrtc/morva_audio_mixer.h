// The player kit's audio mixer: sums 10 ms frames of its sources at the
// rate its output-rate calculator picks. Sources are added and removed
// under the mixer's lock, which Mix holds while it calls them: once
// RemoveSource returns the source is not called again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace morva_media_kit {

class AudioFrame {
 public:
  static constexpr size_t kMaxDataSizeSamples = 3840;
  enum SpeechType { kNormalSpeech = 0, kPLC = 1, kCNG = 2, kPLCCNG = 3, kUndefined = 4 };
  enum VADActivity { kVadActive = 0, kVadPassive = 1, kVadUnknown = 2 };

  void UpdateFrame(int id, uint32_t timestamp, const int16_t* data, size_t samplesPerChannel, int sampleRateHz,
                   SpeechType speechType, VADActivity vadActivity, size_t numChannels);
  void Mute();

  int id_ = -1;
  uint32_t timestamp_ = 0;
  int64_t elapsed_time_ms_ = -1;
  int64_t ntp_time_ms_ = -1;
  size_t samples_per_channel_ = 0;
  int sample_rate_hz_ = 0;
  size_t num_channels_ = 0;
  SpeechType speech_type_ = kUndefined;
  VADActivity vad_activity_ = kVadUnknown;
  int16_t data_[kMaxDataSizeSamples] = {};
};

class OutputRateCalculator {
 public:
  virtual int CalculateOutputRate(const std::vector<int>& preferredSampleRates) = 0;
  virtual ~OutputRateCalculator() = default;
};

class AudioMixer {
 public:
  class Source {
   public:
    enum class AudioFrameInfo { kNormal, kMuted, kError };
    // Fills `frame` with 10 ms at `sampleRateHz`; called by Mix.
    virtual AudioFrameInfo GetAudioFrameWithInfo(int sampleRateHz, AudioFrame* frame) = 0;
    virtual int Ssrc() const = 0;
    virtual int PreferredSampleRate() const = 0;
    virtual ~Source() = default;
  };
  virtual bool AddSource(Source* source) = 0;
  virtual void RemoveSource(Source* source) = 0;
  // 10 ms of every source summed (saturating) into `out` with `channels`.
  virtual void Mix(size_t channels, AudioFrame* out) = 0;
  virtual ~AudioMixer() = default;
};

class AudioMixerImpl : public AudioMixer {
 public:
  // The limiter is not built: the kit always creates the mixer without it.
  static std::unique_ptr<AudioMixerImpl> Create(std::unique_ptr<OutputRateCalculator> calculator, bool useLimiter);
  bool AddSource(Source* source) override;
  void RemoveSource(Source* source) override;
  void Mix(size_t channels, AudioFrame* out) override;
  size_t SourceCount();

 private:
  explicit AudioMixerImpl(std::unique_ptr<OutputRateCalculator> calculator);
  std::mutex lock_;
  std::unique_ptr<OutputRateCalculator> calculator_;
  std::vector<Source*> sources_;
  AudioFrame scratch_;
};

}  // namespace morva_media_kit
