#include "webrtc/resampler.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace vantor_rtc {

Resampler::~Resampler() { swr_free(&context_); }

int Resampler::ResetIfNeeded(int inFreq, int outFreq, int channels) {
  if (context_ != nullptr && inFreq == inFreq_ && outFreq == outFreq_ && channels == channels_) return 0;
  swr_free(&context_);
  if (inFreq <= 0 || outFreq <= 0 || channels <= 0 || channels > 8) return -1;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  if (swr_alloc_set_opts2(&context_, &layout, AV_SAMPLE_FMT_S16, outFreq, &layout, AV_SAMPLE_FMT_S16, inFreq, 0,
                          nullptr) < 0 ||
      swr_init(context_) < 0) {
    swr_free(&context_);
    return -1;
  }
  inFreq_ = inFreq;
  outFreq_ = outFreq;
  channels_ = channels;
  started_ = false;
  return 0;
}

int Resampler::Push(const int16_t* samplesIn, size_t lengthIn, int16_t* samplesOut, size_t maxLen, size_t& outLen) {
  outLen = 0;
  if (context_ == nullptr || samplesIn == nullptr || samplesOut == nullptr) return -1;
  const int frames = static_cast<int>(lengthIn / static_cast<size_t>(channels_));
  const int room = static_cast<int>(maxLen / static_cast<size_t>(channels_));
  const auto* in = reinterpret_cast<const uint8_t*>(samplesIn);
  auto* out = reinterpret_cast<uint8_t*>(samplesOut);
  const int n = swr_convert(context_, &out, room, &in, frames);
  if (n < 0) return -1;
  int produced = n;
  // The first output misses the filter's delay: silence in front makes it whole.
  const int64_t expected = static_cast<int64_t>(frames) * outFreq_ / inFreq_;
  if (!started_ && n < expected && expected <= room) {
    const size_t gap = static_cast<size_t>(expected - n) * static_cast<size_t>(channels_);
    std::memmove(samplesOut + gap, samplesOut, static_cast<size_t>(n) * static_cast<size_t>(channels_) * 2);
    std::memset(samplesOut, 0, gap * 2);
    produced = static_cast<int>(expected);
  }
  started_ = true;
  outLen = static_cast<size_t>(produced) * static_cast<size_t>(channels_);
  return 0;
}

}  // namespace vantor_rtc
