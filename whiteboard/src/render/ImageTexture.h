// The texture of a placed image (an image mark's attachment) or of a status
// image. Owned by whoever holds it; deleting it does not delete the GL
// texture.
#pragma once

#include <cstdint>
#include <string>

struct ImageTexture {
  int32_t m_textureId = -1;  // > 0 once loaded
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;   // decoded image size in pixels
  int32_t height = 0;
  float texScaleX = 0.0f;  // fraction of the texture the image fills
  float texScaleY = 0.0f;
  int16_t imageType = 0;   // kImagePath or kImageBase64Rgba: what `path` holds
  int16_t imgWidth = 0;    // size of base64 pixels; the page loader reports the decoded size here
  int16_t imgHeight = 0;
  std::string path;

  void set(int textureId, int x, int y, int width, int height, float scaleU, float scaleV);
};

// ImageTexture::imageType values.
constexpr int kImagePath = 0;        // `path` is a PNG file path
constexpr int kImageBase64Rgba = 1;  // `path` is base64 text of raw RGBA pixels
