#include "voice_changer.h"

#include <SoundTouch.h>

#include <algorithm>

namespace vantor_rtc {
namespace {

struct Preset {
  int pitch, tempo, rate;
};
// 0 the own voice, 1 a higher (female) voice, 2 a lower (male) voice,
// 3 a child, 4 a slow, deep giant.
constexpr Preset kPresetTable[VoiceChanger::kPresets] = {{0, 0, 0}, {5, 0, 0}, {-5, 0, 0}, {9, 5, 0}, {-9, -10, 0}};

}  // namespace

VoiceChanger::VoiceChanger() = default;
VoiceChanger::~VoiceChanger() = default;

void VoiceChanger::Enable(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  if (on && !on_ && touch_) touch_->clear();
  on_ = on;
}

bool VoiceChanger::Enabled() {
  std::lock_guard<std::mutex> guard(lock_);
  return on_;
}

void VoiceChanger::Set(int pitch, int tempo, int rate) {
  std::lock_guard<std::mutex> guard(lock_);
  pitch_ = pitch;
  tempo_ = tempo;
  rateChange_ = rate;
  ApplyLocked();
}

bool VoiceChanger::SelectMode(int mode) {
  if (mode < 0 || mode >= kPresets) return false;
  Set(kPresetTable[mode].pitch, kPresetTable[mode].tempo, kPresetTable[mode].rate);
  return true;
}

void VoiceChanger::ApplyLocked() {
  if (!touch_) return;
  touch_->setPitchSemiTones(pitch_);
  touch_->setTempoChange(tempo_);
  touch_->setRateChange(rateChange_);
}

std::vector<int16_t> VoiceChanger::Process(const int16_t* pcm, size_t count, int sampleRate) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!on_) return std::vector<int16_t>(pcm, pcm + count);
  if (!touch_ || sampleRate != rate_) {
    touch_ = std::make_unique<soundtouch::SoundTouch>();
    touch_->setSampleRate(static_cast<unsigned>(sampleRate));
    touch_->setChannels(1);
    rate_ = sampleRate;
    ApplyLocked();
  }
  std::vector<float> in(count);
  for (size_t i = 0; i < count; ++i) in[i] = pcm[i] / 32768.0f;
  touch_->putSamples(in.data(), static_cast<unsigned>(count));
  std::vector<int16_t> out;
  float buffer[960];
  unsigned got = 0;
  while ((got = touch_->receiveSamples(buffer, 960)) > 0) {
    for (unsigned i = 0; i < got; ++i) {
      out.push_back(static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, buffer[i] * 32768.0f))));
    }
  }
  return out;
}

}  // namespace vantor_rtc
