// What a virtual camera shows: its test pattern, or the frames of a Y4M
// file (4:2:0 only), as I420 pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace devices {

// A tightly packed I420 picture: Y is width x height, U and V are
// (width + 1) / 2 x (height + 1) / 2.
struct I420Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;
  void Allocate(int w, int h);
};

// The test pattern: four vertical bars of equal width, red, green, blue and
// yellow from left to right (BT.601 studio-range colours).
void DrawTestPattern(int width, int height, I420Picture* out);

// The pattern's colours as RGB, left to right.
constexpr uint32_t kPatternRgb[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// Reads a Y4M file frame after frame, from the start again at its end.
class Y4mReader {
 public:
  ~Y4mReader();
  // False for a file that is missing or not a 4:2:0 Y4M stream.
  bool Open(const std::string& path);
  int width() const { return width_; }
  int height() const { return height_; }
  // Frames per second of the header (rounded, at least 1).
  int frameRate() const { return frameRate_; }
  // False when no frame can be read (the file went away or is cut short).
  bool Next(I420Picture* out);

 private:
  FILE* file_ = nullptr;
  long firstFrame_ = 0;
  int width_ = 0, height_ = 0, frameRate_ = 30;
};

// Whether a camera of that unique id is plugged in now.
bool CameraPlugged(const std::string& uniqueId);

}  // namespace devices
