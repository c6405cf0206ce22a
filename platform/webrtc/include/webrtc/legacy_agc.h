// The legacy audio processing that the pusher's gain stage calls: the
// automatic gain control in fixed-digital mode, the two-band analysis and
// synthesis filter bank, and the fixed-point noise suppressor. Processing
// is level and gain only here: the suppressor passes its bands through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor_rtc {
namespace legacy {

enum AgcMode { kAgcModeUnchanged = 0, kAgcModeAdaptiveAnalog, kAgcModeAdaptiveDigital, kAgcModeFixedDigital };

struct AgcConfig {
  int16_t targetLevelDbfs = 3;    // output level, dB below full scale
  int16_t compressionGaindB = 9;  // the most gain added
  bool limiterEnable = true;      // peaks held below full scale
};

class Agc;
// 0 on success, -1 on failure (as the legacy calls answer).
int AgcCreate(Agc** agc);
void AgcFree(Agc* agc);
int AgcInit(Agc* agc, int32_t minLevel, int32_t maxLevel, AgcMode mode, uint32_t sampleRate);
int AgcSetConfig(Agc* agc, const AgcConfig& config);
// Processes `samples` (10 ms multiples) of `in` into `out`.
int AgcProcess(Agc* agc, const int16_t* in, size_t samples, int16_t* out, int32_t inMicLevel, int32_t* outMicLevel,
               uint8_t* saturationWarning);

// The two-band split of 2n samples into n low and n high; `state1` and
// `state2` are 6 words each, zeroed before the first call.
void AnalysisQmf(const int16_t* in, size_t samples, int16_t* low, int16_t* high, int32_t* state1, int32_t* state2);
// The merge of n low and n high samples back into 2n.
void SynthesisQmf(const int16_t* low, const int16_t* high, size_t bandSamples, int16_t* out, int32_t* state1,
                  int32_t* state2);

class Nsx;
int NsxCreate(Nsx** nsx);
void NsxFree(Nsx* nsx);
int NsxInit(Nsx* nsx, uint32_t sampleRate);
int NsxSetPolicy(Nsx* nsx, int policy);
// One 10 ms frame of each band; here the bands pass unchanged.
int NsxProcess(Nsx* nsx, const int16_t* const* bands, int numBands, size_t bandSamples, int16_t* const* out);

}  // namespace legacy
}  // namespace vantor_rtc
