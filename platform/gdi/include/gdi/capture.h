// Screen capture and image files.
//
// The screen is the root window of the X display named by DISPLAY. A
// capture is a device-independent copy: it stays valid after the display
// closes. Every function may be called from any thread; each capture opens
// and closes its own connection to the display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::gdi {

struct ScreenImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;          // the screen's colour depth at capture time
  std::vector<uint32_t> pixels;  // 0x00RRGGBB per pixel, rows top to bottom
};

// Copies the rectangle whose top-left corner is (x, y). Parts outside the
// screen come out black, as a screen copy gives them. False, with the reason
// in *error, without a display or for an empty rectangle.
bool CaptureScreen(int x, int y, int width, int height, ScreenImage* out, std::string* error);

enum class ImageFormat { kPng, kBmp, kJpeg };

// JPEG files are written at this quality unless the caller asks for another.
constexpr int kJpegQuality = 90;

// Writes the image to path; `quality` (1 to 100) applies to JPEG only. On
// failure no file is left and *error says why.
bool SaveImage(const ScreenImage& image, const std::string& path, ImageFormat format, std::string* error,
               int quality = kJpegQuality);

}  // namespace qor::gdi
