#include "beauty_filter.h"

#include <algorithm>
#include <cstdlib>

namespace vantor_rtc {

void SkinMap(const uint8_t* rgb, int width, int height, std::vector<uint8_t>* map) {
  map->assign(static_cast<size_t>(width) * height, 0);
  for (size_t i = 0; i < map->size(); ++i) {
    const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    // A common daylight skin rule on RGB.
    if (r > 95 && g > 40 && b > 20 && high - low > 15 && std::abs(r - g) > 15 && r > g && r > b) (*map)[i] = 255;
  }
}

void BeautyFilter::Process(I420VideoFrame* frame, const std::vector<uint8_t>& skin, bool face) {
  const int w = frame->width(), h = frame->height();
  if (w <= 0 || h <= 0 || skin.size() != static_cast<size_t>(w) * h) return;
  const int radius = std::max(1, config_.level / 5);
  const int threshold = std::max(1, config_.threshold);
  uint8_t* y = frame->buffer(kYPlane);
  const int stride = frame->stride(kYPlane);
  // Box means of the luma from an integral image.
  const size_t iw = static_cast<size_t>(w) + 1;
  integral_.assign(iw * (h + 1), 0);
  for (int r = 0; r < h; ++r) {
    uint32_t row = 0;
    for (int c = 0; c < w; ++c) {
      row += y[static_cast<size_t>(r) * stride + c];
      integral_[(r + 1) * iw + c + 1] = integral_[r * iw + c + 1] + row;
    }
  }
  for (int r = 0; r < h; ++r) {
    const int top = std::max(0, r - radius), bottom = std::min(h, r + radius + 1);
    for (int c = 0; c < w; ++c) {
      const uint8_t weight = skin[static_cast<size_t>(r) * w + c];
      if (weight == 0) continue;
      const int left = std::max(0, c - radius), right = std::min(w, c + radius + 1);
      const uint32_t sum = integral_[bottom * iw + right] - integral_[top * iw + right] - integral_[bottom * iw + left] +
                           integral_[top * iw + left];
      const int mean = static_cast<int>(sum / static_cast<uint32_t>((bottom - top) * (right - left)));
      uint8_t& p = y[static_cast<size_t>(r) * stride + c];
      const int step = mean - p;
      if (std::abs(step) >= threshold) continue;
      // Full smoothing for flat skin, less toward the threshold.
      int amount = (threshold - std::abs(step)) * weight / threshold;
      if (face) amount = std::min(255, amount * 3 / 2);
      p = static_cast<uint8_t>(p + step * amount / 255);
    }
  }
}

}  // namespace vantor_rtc
