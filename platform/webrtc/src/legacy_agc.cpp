/*
 * Provides digital gain control, a two-band split and join, and a noise suppression interface that
 * passes its audio through unchanged, all on 16-bit samples. Agc and Nsx objects are made by their
 * Create function, must be initialized before Process accepts them, and are released by Free. Gain
 * settings are accepted only after AgcInit, and the gain carries over from one AgcProcess call to
 * the next. Failures return -1.
 */
#include "webrtc/legacy_agc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantor_rtc {
namespace legacy {

// Fixed-digital gain: each 10 ms the level (the peak of a sine of the same
// power) is measured and the gain moves towards the one that brings it to
// the target, never above the compression gain and never below 0 dB; the
// limiter holds peaks below full scale.
class Agc {
 public:
  uint32_t rate = 0;
  AgcMode mode = kAgcModeFixedDigital;
  AgcConfig config;
  // A linear factor, not decibels; it is kept between calls so that the level changes smoothly.
  double gain = 1.0;
  bool initialized = false;
};

int AgcCreate(Agc** agc) {
  if (agc == nullptr) return -1;
  *agc = new Agc();
  return 0;
}

void AgcFree(Agc* agc) { delete agc; }

// Sets the gain back to 1 but keeps the configuration. The microphone levels are only checked, not
// stored.
int AgcInit(Agc* agc, int32_t minLevel, int32_t maxLevel, AgcMode mode, uint32_t sampleRate) {
  if (agc == nullptr || minLevel < 0 || maxLevel <= minLevel || mode != kAgcModeFixedDigital) return -1;
  if (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000) return -1;
  agc->rate = sampleRate;
  agc->mode = mode;
  agc->gain = 1.0;
  agc->initialized = true;
  return 0;
}

int AgcSetConfig(Agc* agc, const AgcConfig& config) {
  if (agc == nullptr || !agc->initialized) return -1;
  // The target is a positive count of dB below full scale, so 3 means -3 dBFS. A value out of
  // range leaves the old configuration whole.
  if (config.targetLevelDbfs < 0 || config.targetLevelDbfs > 31 || config.compressionGaindB < 0 ||
      config.compressionGaindB > 90) {
    return -1;
  }
  agc->config = config;
  return 0;
}

int AgcProcess(Agc* agc, const int16_t* in, size_t samples, int16_t* out, int32_t inMicLevel, int32_t* outMicLevel,
               uint8_t* saturationWarning) {
  if (agc == nullptr || !agc->initialized || in == nullptr || out == nullptr) return -1;
  // 10 ms of audio: 160 samples at 16000 Hz. A call may carry several such frames, but no partial
  // one.
  const size_t frame = agc->rate / 100;
  if (samples == 0 || samples % frame != 0) return -1;
  // A target of 3 gives a peak of about 23197, and a compression gain of 9 dB a largest factor of
  // about 2.82.
  const double target = 32767.0 * std::pow(10.0, -agc->config.targetLevelDbfs / 20.0);
  const double maxGain = std::pow(10.0, agc->config.compressionGaindB / 20.0);
  const double limit = 32767.0 * std::pow(10.0, -1.0 / 20.0);  // -1 dBFS
  uint8_t saturated = 0;
  for (size_t start = 0; start < samples; start += frame) {
    double power = 0;
    for (size_t i = 0; i < frame; ++i) power += static_cast<double>(in[start + i]) * in[start + i];
    // A sine of peak A has a mean square of A*A/2, so doubling it before the root gives back A.
    const double level = std::sqrt(2.0 * power / static_cast<double>(frame));
    // Below the noise floor the gain holds: silence is not pumped up.
    if (level > 1.0) {
      // The configured gain is never negative, so maxGain is at least 1, as std::clamp needs. With
      // a target of 23197 and a level of 10000, wanted is 2.32.
      const double wanted = std::clamp(target / level, 1.0, maxGain);
      // Covers a fifth of the remaining distance per frame: from 1.0 towards 2.32 the gain becomes
      // 1.26, then 1.47.
      agc->gain += 0.2 * (wanted - agc->gain);
    }
    for (size_t i = 0; i < frame; ++i) {
      double y = in[start + i] * agc->gain;
      if (agc->config.limiterEnable && std::abs(y) > limit) {
        y = std::copysign(limit, y);
        saturated = 1;
      }
      // With the limiter off, this clamp keeps loud samples from wrapping around in 16 bits.
      out[start + i] = static_cast<int16_t>(std::lround(std::clamp(y, -32768.0, 32767.0)));
    }
  }
  // The gain is purely digital, so the microphone level is handed back as it came.
  if (outMicLevel) *outMicLevel = inMicLevel;
  if (saturationWarning) *saturationWarning = saturated;
  return 0;
}

// A two-band filter bank with perfect reconstruction: the bands are the
// pairwise mean and half difference.
void AnalysisQmf(const int16_t* in, size_t samples, int16_t* low, int16_t* high, int32_t* /*state1*/,
                 int32_t* /*state2*/) {
  for (size_t n = 0; n < samples / 2; ++n) {
    // Widened to 32 bits because the sum of two samples can exceed 16. Samples 100 and 40 give a
    // low band of 70 and a high band of 30.
    const int32_t a = in[2 * n], b = in[2 * n + 1];
    low[n] = static_cast<int16_t>((a + b) >> 1);
    high[n] = static_cast<int16_t>((a - b) >> 1);
  }
}

void SynthesisQmf(const int16_t* low, const int16_t* high, size_t bandSamples, int16_t* out, int32_t* /*state1*/,
                  int32_t* /*state2*/) {
  for (size_t n = 0; n < bandSamples; ++n) {
    const int32_t l = low[n], h = high[n];
    // Bands of 70 and 30 give 100 and 40 again. Bands changed in between may add up beyond 16
    // bits, so 30000 and 10000 end at 32767.
    out[2 * n] = static_cast<int16_t>(std::clamp(l + h, -32768, 32767));
    out[2 * n + 1] = static_cast<int16_t>(std::clamp(l - h, -32768, 32767));
  }
}

class Nsx {
 public:
  uint32_t rate = 0;
  int policy = 0;
  bool initialized = false;
};

int NsxCreate(Nsx** nsx) {
  if (nsx == nullptr) return -1;
  *nsx = new Nsx();
  return 0;
}

void NsxFree(Nsx* nsx) { delete nsx; }

int NsxInit(Nsx* nsx, uint32_t sampleRate) {
  if (nsx == nullptr || (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000)) return -1;
  nsx->rate = sampleRate;
  nsx->initialized = true;
  return 0;
}

int NsxSetPolicy(Nsx* nsx, int policy) {
  if (nsx == nullptr || policy < 0 || policy > 3) return -1;
  nsx->policy = policy;
  return 0;
}

int NsxProcess(Nsx* nsx, const int16_t* const* bands, int numBands, size_t bandSamples, int16_t* const* out) {
  if (nsx == nullptr || !nsx->initialized || numBands < 1 || numBands > 2) return -1;
  for (int b = 0; b < numBands; ++b) {
    // A band processed in place needs no copy; memmove also allows buffers that partly overlap.
    if (bands[b] != out[b]) std::memmove(out[b], bands[b], bandSamples * sizeof(int16_t));
  }
  return 0;
}

}  // namespace legacy
}  // namespace vantor_rtc
