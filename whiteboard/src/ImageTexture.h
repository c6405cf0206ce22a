// Texture record of a placed image, a page background or a status image.
// Deleting the record does not delete its GL texture.
#pragma once

#include <cstdint>
#include <string>

namespace tavla {

struct ImageTexture {
  // Fills the texture name, placement and texture scale.
  void set(int32_t textureId, int32_t px, int32_t py, int32_t w, int32_t h, float scaleU, float scaleV) {
    m_textureId = textureId;
    x = px;
    y = py;
    width = w;
    height = h;
    texScaleX = scaleU;
    texScaleY = scaleV;
  }

  int32_t m_textureId = -1;  // > 0 once loaded
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float texScaleX = 0.0f;
  float texScaleY = 0.0f;
  int16_t imageType = 0;  // 0: path is a PNG file; 1: path holds base64 RGBA pixels
  int16_t imgWidth = 0;
  int16_t imgHeight = 0;
  std::string path;
};

}  // namespace tavla
