// The kit-wide audio output's 10 ms pull: one NeedMorePlayData with 1, 4
// and 8 tone tracks into a 48 kHz stereo device, as a share of its 10 ms
// period, beside the same mixing done plainly (the tracks' 10 ms at the mix
// format summed, resampled to the device's rate and spread over its
// channels), without the mixer's sources and frames.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "morva_audio_manager.h"
#include "webrtc/morva_audio_mixer.h"
#include "webrtc/morva_resampler.h"

namespace {

using Clock = std::chrono::steady_clock;
using morva_media_kit::MorvaAudioManager;
using morva_media_kit::MorvaAudioTracker;

// A track whose 10 ms are ready: it copies a precomputed tone, as a player
// copies its decoded samples.
class Track : public MorvaAudioTracker {
 public:
  explicit Track(double hz) : tone_(480) {
    for (size_t i = 0; i < tone_.size(); ++i) tone_[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / 48000));
  }
  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) override {
    const size_t bytes = static_cast<size_t>(sampleRate / 100 * channels) * 2;
    std::memcpy(buffer, tone_.data(), std::min(bytes, tone_.size() * 2));
    return static_cast<int>(bytes);
  }
  const std::vector<int16_t>& tone() const { return tone_; }

 private:
  std::vector<int16_t> tone_;
};

template <class Fn>
double MedianUs(int count, Fn fn) {
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    fn();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

}  // namespace

int main() {
  std::printf("%-8s %14s %10s %16s %8s\n", "tracks", "pull (us)", "of 10 ms", "plain mix (us)", "ratio");
  for (int n : {1, 4, 8}) {
    auto out = MorvaAudioManager::Instance();
    std::vector<std::unique_ptr<Track>> tracks;
    for (int i = 0; i < n; ++i) {
      tracks.push_back(std::make_unique<Track>(300.0 + 100 * i));
      out->RegAudioTrack(tracks.back().get(), false);
    }
    std::vector<int16_t> device(960);
    size_t got = 0;
    int64_t elapsed = 0, ntp = 0;
    const double pull = MedianUs(2000, [&] { out->NeedMorePlayData(480, 4, 2, 48000, device.data(), got, &elapsed, &ntp); });
    // The same mixing plainly: each track's 10 ms at the mix format (48 kHz
    // mono), summed and clamped, the mix taken to the device's rate by the
    // same resampler and spread over its two channels.
    std::vector<int32_t> sum(480);
    std::vector<int16_t> block(480), mix(480), resampled(morva_media_kit::AudioFrame::kMaxDataSizeSamples);
    morva_media_kit::ACMResampler resampler;
    const double plain = MedianUs(2000, [&] {
      std::fill(sum.begin(), sum.end(), 0);
      for (auto& t : tracks) {
        t->Get10msAudioData(reinterpret_cast<uint8_t*>(block.data()), 48000, 1);
        for (size_t i = 0; i < 480; ++i) sum[i] += block[i];
      }
      for (size_t i = 0; i < 480; ++i) mix[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
      const int n = resampler.Resample10Msec(mix.data(), 48000, 48000, 1, resampled.size(), resampled.data());
      morva_media_kit::ConvertChannels(resampled.data(), static_cast<size_t>(std::max(0, n)), 1, device.data(), 2);
    });
    std::printf("%-8d %14.2f %9.3f%% %16.2f %8.1f\n", n, pull, pull / 100.0, plain, pull / plain);
    for (auto& t : tracks) out->UnregAudioTrack(t.get());
    MorvaAudioManager::ReleaseInstance();
  }
  return 0;
}
