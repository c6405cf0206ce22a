#include "webrtc/morva_audio_mixer.h"

#include <algorithm>
#include <cstring>

#include "webrtc/morva_resampler.h"

namespace morva_media_kit {

void AudioFrame::UpdateFrame(int id, uint32_t timestamp, const int16_t* data, size_t samplesPerChannel,
                             int sampleRateHz, SpeechType speechType, VADActivity vadActivity, size_t numChannels) {
  id_ = id;
  timestamp_ = timestamp;
  samples_per_channel_ = samplesPerChannel;
  sample_rate_hz_ = sampleRateHz;
  speech_type_ = speechType;
  vad_activity_ = vadActivity;
  num_channels_ = numChannels;
  const size_t n = std::min(samplesPerChannel * numChannels, kMaxDataSizeSamples);
  if (data != nullptr) {
    std::memcpy(data_, data, n * sizeof(int16_t));
  } else {
    std::memset(data_, 0, n * sizeof(int16_t));
  }
}

void AudioFrame::Mute() { std::memset(data_, 0, sizeof(data_)); }

std::unique_ptr<AudioMixerImpl> AudioMixerImpl::Create(std::unique_ptr<OutputRateCalculator> calculator, bool) {
  return std::unique_ptr<AudioMixerImpl>(new AudioMixerImpl(std::move(calculator)));
}

AudioMixerImpl::AudioMixerImpl(std::unique_ptr<OutputRateCalculator> calculator)
    : calculator_(std::move(calculator)) {}

bool AudioMixerImpl::AddSource(Source* source) {
  std::lock_guard<std::mutex> guard(lock_);
  if (source == nullptr || std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return false;
  sources_.push_back(source);
  return true;
}

void AudioMixerImpl::RemoveSource(Source* source) {
  std::lock_guard<std::mutex> guard(lock_);
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

size_t AudioMixerImpl::SourceCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return sources_.size();
}

void AudioMixerImpl::Mix(size_t channels, AudioFrame* out) {
  if (out == nullptr || channels == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<int> rates;
  for (Source* s : sources_) rates.push_back(s->PreferredSampleRate());
  const int rate = calculator_ ? calculator_->CalculateOutputRate(rates) : 48000;
  const size_t frames = static_cast<size_t>(rate / 100);
  if (frames * channels > AudioFrame::kMaxDataSizeSamples) return;
  std::vector<int32_t> sum(frames * channels, 0);
  for (Source* s : sources_) {
    scratch_.samples_per_channel_ = 0;
    if (s->GetAudioFrameWithInfo(rate, &scratch_) != Source::AudioFrameInfo::kNormal) continue;
    if (scratch_.sample_rate_hz_ != rate || scratch_.samples_per_channel_ != frames || scratch_.num_channels_ == 0 ||
        frames * std::max(channels, scratch_.num_channels_) > AudioFrame::kMaxDataSizeSamples) {
      continue;
    }
    int16_t adapted[AudioFrame::kMaxDataSizeSamples];
    ConvertChannels(scratch_.data_, frames, scratch_.num_channels_, adapted, channels);
    for (size_t i = 0; i < frames * channels; ++i) sum[i] += adapted[i];
  }
  out->samples_per_channel_ = frames;
  out->sample_rate_hz_ = rate;
  out->num_channels_ = channels;
  out->speech_type_ = AudioFrame::kNormalSpeech;
  out->vad_activity_ = AudioFrame::kVadUnknown;
  for (size_t i = 0; i < frames * channels; ++i) {
    out->data_[i] = static_cast<int16_t>(std::clamp<int32_t>(sum[i], -32768, 32767));
  }
}

}  // namespace morva_media_kit
