// Texture record of a placed image, a page background or a status image.
// Deleting the record does not delete its GL texture.
#pragma once

#include <cstdint>
#include <string>

namespace tavla {

struct ImageTexture {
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
