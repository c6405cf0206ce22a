// The 10 ms resampler of the player kit and the media engine's AV cacher,
// over libswresample. One instance keeps its filter state from block to
// block, so consecutive blocks join without a seam; it belongs to the one
// thread that feeds it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SwrContext;

namespace morva_media_kit {

class ACMResampler {
 public:
  ACMResampler() = default;
  ~ACMResampler();
  ACMResampler(const ACMResampler&) = delete;
  ACMResampler& operator=(const ACMResampler&) = delete;

  // Resamples one 10 ms block of interleaved 16-bit audio of `channels`
  // channels (in_freq / 100 frames) to out_freq, each channel apart. Returns
  // the frames written (always out_freq / 100), or -1 for bad arguments or
  // a block that does not fit `out_capacity` samples.
  int Resample10Msec(const int16_t* in, int in_freq, int out_freq, size_t channels, size_t out_capacity,
                     int16_t* out);

 private:
  SwrContext* swr_ = nullptr;
  int inFreq_ = 0, outFreq_ = 0;
  size_t channels_ = 0;
};

// Interleaved channel conversion: the same count copies; to mono averages
// the channels; from mono copies to every channel; otherwise the first
// channels are kept and the rest are silent.
void ConvertChannels(const int16_t* in, size_t frames, size_t inChannels, int16_t* out, size_t outChannels);

}  // namespace morva_media_kit
