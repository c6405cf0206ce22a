/*
 * Supplies I420 pictures from a drawn pattern of four vertical colour bars or from a Y4M file that
 * repeats without end. Y4mReader::Open checks the header and notes where the first frame starts;
 * Next depends on that size and position to allocate pictures and to rewind. A separate lookup
 * tells whether a camera is in the device table at the moment of the call.
 */
#include "devices/CameraFrames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/VirtualDevices.h"

namespace devices {
namespace {

// BT.601 studio range, as cameras deliver.
void RgbToYuv(uint32_t rgb, uint8_t* y, uint8_t* u, uint8_t* v) {
  // White gives luma (220 * 255 + 128 >> 8) + 16 = 235 and black gives 16. The chroma weights of
  // each row add up to 0, so greys stay at 128.
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  *y = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
  *u = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
  *v = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Upper bound on one side of a Y4M picture; larger headers are refused.
constexpr int kMaxY4mSide = 8192;

}  // namespace

void I420Picture::Allocate(int w, int h) {
  width = w;
  height = h;
  // Odd sides round up so that the last column and row still have chroma: 5 x 3 luma needs 3 x 2 =
  // 6 samples per chroma plane.
  const size_t half = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  y.assign(static_cast<size_t>(w) * h, 0);
  u.assign(half, 128);
  v.assign(half, 128);
}

void DrawTestPattern(int width, int height, I420Picture* out) {
  out->Allocate(width, height);
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  uint8_t ys[4], us[4], vs[4];
  for (int i = 0; i < 4; ++i) RgbToYuv(kPatternRgb[i], &ys[i], &us[i], &vs[i]);
  for (int row = 0; row < height; ++row) {
    // At width 640, column 159 gives 636 / 640 = 0 and column 160 gives 1, so each bar is 160
    // wide.
    for (int col = 0; col < width; ++col) out->y[static_cast<size_t>(row) * width + col] = ys[col * 4 / width];
  }
  for (int row = 0; row < ch; ++row) {
    for (int col = 0; col < cw; ++col) {
      // Chroma samples sit on the even luma columns.
      const int bar = std::min(3, 2 * col * 4 / width);
      out->u[static_cast<size_t>(row) * cw + col] = us[bar];
      out->v[static_cast<size_t>(row) * cw + col] = vs[bar];
    }
  }
}

Y4mReader::~Y4mReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool Y4mReader::Open(const std::string& path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  char header[256] = {};
  if (std::fgets(header, sizeof(header), file_) == nullptr || std::strncmp(header, "YUV4MPEG2 ", 10) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  width_ = height_ = 0;
  frameRate_ = 30;
  bool chroma420 = true;
  char* rest = nullptr;
  for (char* token = strtok_r(header + 10, " \n", &rest); token != nullptr; token = strtok_r(nullptr, " \n", &rest)) {
    if (token[0] == 'W') width_ = std::atoi(token + 1);
    if (token[0] == 'H') height_ = std::atoi(token + 1);
    if (token[0] == 'F') {
      const int num = std::atoi(token + 1);
      const char* colon = std::strchr(token, ':');
      const int den = colon != nullptr ? std::atoi(colon + 1) : 1;
      // Rates are rounded to whole frames: 30000:1001 gives 30500 / 1001 = 30. A rate below one,
      // such as 1:3, is raised to 1, and an invalid one leaves the default of 30.
      if (num > 0 && den > 0) frameRate_ = std::max(1, (num + den / 2) / den);
    }
    // Only the prefix counts, so 420jpeg passes; a header without a C field is taken as 4:2:0.
    if (token[0] == 'C') chroma420 = std::strncmp(token + 1, "420", 3) == 0;
  }
  // The size is checked here because Next allocates whole planes from it.
  if (!chroma420 || width_ <= 0 || height_ <= 0 || width_ > kMaxY4mSide || height_ > kMaxY4mSide) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  firstFrame_ = std::ftell(file_);
  return true;
}

bool Y4mReader::Next(I420Picture* out) {
  if (file_ == nullptr) return false;
  // The first attempt may meet the end or a cut-off frame, and then rewinds. A second failure
  // means no whole frame can be read from the start either, so the loop cannot spin on an empty
  // file. On failure the picture may already be resized and partly filled.
  for (int attempt = 0; attempt < 2; ++attempt) {
    char line[256];
    if (std::fgets(line, sizeof(line), file_) != nullptr && std::strncmp(line, "FRAME", 5) == 0) {
      out->Allocate(width_, height_);
      if (std::fread(out->y.data(), 1, out->y.size(), file_) == out->y.size() &&
          std::fread(out->u.data(), 1, out->u.size(), file_) == out->u.size() &&
          std::fread(out->v.data(), 1, out->v.size(), file_) == out->v.size()) {
        return true;
      }
      if (attempt == 1) return false;
    }
    // The end: the file plays again from its first frame.
    std::clearerr(file_);
    if (std::fseek(file_, firstFrame_, SEEK_SET) != 0) return false;
  }
  return false;
}

bool CameraPlugged(const std::string& uniqueId) {
  for (const Camera& c : Cameras()) {
    if (c.uniqueId == uniqueId) return true;
  }
  return false;
}

}  // namespace devices
