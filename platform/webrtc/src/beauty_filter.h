// The camera's beauty filter: skin smoothing of an I420 picture. A map of
// one byte per pixel (derived from a packed RGB copy of the picture) says
// how much of each pixel is skin; the two configuration values set the
// smoothing radius and how large a luma step still counts as skin texture
// (larger steps are edges and stay).
#pragma once

#include <cstdint>
#include <vector>

#include "webrtc/video_codec.h"

namespace vantor_rtc {

struct BeautyConfig {
  int level;      // smoothing radius in fifths of a pixel
  int threshold;  // largest luma step that is smoothed
  bool operator==(const BeautyConfig& o) const { return level == o.level && threshold == o.threshold; }
  bool operator!=(const BeautyConfig& o) const { return !(*this == o); }
};

// Small pictures (narrower or lower than kBeautyLargeSide) and the others.
constexpr BeautyConfig kBeautySmall{15, 20};
constexpr BeautyConfig kBeautyLarge{20, 28};
constexpr int kBeautyLargeSide = 401;

// The skin map of a packed 24-bit RGB picture (R, G, B per pixel).
void SkinMap(const uint8_t* rgb, int width, int height, std::vector<uint8_t>* map);

class BeautyFilter {
 public:
  explicit BeautyFilter(BeautyConfig config) : config_(config) {}
  BeautyConfig config() const { return config_; }
  // `face` strengthens the smoothing (the beauty-face switch).
  void Process(I420VideoFrame* frame, const std::vector<uint8_t>& skin, bool face);

 private:
  BeautyConfig config_;
  std::vector<uint32_t> integral_;
};

}  // namespace vantor_rtc
