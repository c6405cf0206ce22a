#include "webrtc/morva_resampler.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace morva_media_kit {

ACMResampler::~ACMResampler() { swr_free(&swr_); }

int ACMResampler::Resample10Msec(const int16_t* in, int in_freq, int out_freq, size_t channels,
                                 size_t out_capacity, int16_t* out) {
  if (in == nullptr || out == nullptr || in_freq <= 0 || out_freq <= 0 || channels == 0 || channels > 8) return -1;
  const int inFrames = in_freq / 100;
  const int outFrames = out_freq / 100;
  if (static_cast<size_t>(outFrames) * channels > out_capacity) return -1;
  if (in_freq == out_freq) {
    std::memcpy(out, in, static_cast<size_t>(outFrames) * channels * sizeof(int16_t));
    return outFrames;
  }
  if (swr_ == nullptr || inFreq_ != in_freq || outFreq_ != out_freq || channels_ != channels) {
    swr_free(&swr_);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, static_cast<int>(channels));
    if (swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, out_freq, &layout, AV_SAMPLE_FMT_S16, in_freq, 0,
                            nullptr) < 0 ||
        swr_init(swr_) < 0) {
      av_channel_layout_uninit(&layout);
      swr_free(&swr_);
      return -1;
    }
    av_channel_layout_uninit(&layout);
    inFreq_ = in_freq;
    outFreq_ = out_freq;
    channels_ = channels;
  }
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out)};
  const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
  int got = swr_convert(swr_, outPlanes, outFrames, inPlanes, inFrames);
  if (got < 0) return -1;
  if (got < outFrames) {
    // The filter's delay on the first blocks: the block is padded in front
    // so every block keeps its 10 ms.
    const size_t missing = static_cast<size_t>(outFrames - got) * channels;
    std::memmove(out + missing, out, static_cast<size_t>(got) * channels * sizeof(int16_t));
    std::memset(out, 0, missing * sizeof(int16_t));
  }
  return outFrames;
}

void ConvertChannels(const int16_t* in, size_t frames, size_t inChannels, int16_t* out, size_t outChannels) {
  if (inChannels == outChannels) {
    std::memmove(out, in, frames * inChannels * sizeof(int16_t));
    return;
  }
  if (outChannels == 1) {
    for (size_t i = 0; i < frames; ++i) {
      int sum = 0;
      for (size_t c = 0; c < inChannels; ++c) sum += in[i * inChannels + c];
      out[i] = static_cast<int16_t>(sum / static_cast<int>(inChannels));
    }
    return;
  }
  // Backwards, so `out` may share the buffer of a smaller `in`.
  for (size_t i = frames; i-- > 0;) {
    for (size_t c = outChannels; c-- > 0;) {
      int16_t v = 0;
      if (inChannels == 1) {
        v = in[i];
      } else if (c < inChannels) {
        v = in[i * inChannels + c];
      }
      out[i * outChannels + c] = v;
    }
  }
}

}  // namespace morva_media_kit
