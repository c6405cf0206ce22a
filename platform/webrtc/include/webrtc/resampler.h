// The kit's 10 ms resampler of 16-bit audio over libswresample. Every
// full 10 ms of input gives exactly 10 ms of output: the filter's start-up
// delay is filled with silence at the front of the first output. One
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct SwrContext;

namespace vantor_rtc {

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Sets the rates (samples per second of the whole interleaved stream when
  // `channels` is 1) and channel count; a change starts a new stream. 0 on
  // success, -1 for rates or channels the library refuses.
  int ResetIfNeeded(int inFreq, int outFreq, int channels);
  // Resamples `lengthIn` interleaved samples into at most `maxLen`
  // samples; `outLen` gets the count. 0 on success, -1 on error.
  int Push(const int16_t* samplesIn, size_t lengthIn, int16_t* samplesOut, size_t maxLen, size_t& outLen);

 private:
  SwrContext* context_ = nullptr;
  int inFreq_ = 0, outFreq_ = 0, channels_ = 0;
  bool started_ = false;
};

}  // namespace vantor_rtc
