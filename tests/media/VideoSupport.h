// What the video tests share: waiting for an event, windows of the
// in-process window system with the pixels GDI drew into them, JPEG pictures
// read back by ffmpeg, and the test pattern's colours.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/CameraFrames.h"
#include "gdi/gdi.h"
#include "win32/window.h"

namespace videotest {

using namespace std::chrono_literals;

// Waits for `done` while the engine works; the limit only stops a test that
// would otherwise hang.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A borderless window whose client area is `width` x `height`.
inline HWND MakeWindow(int width, int height) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"videotest";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, L"videotest", L"video", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// RGB of a pixel (0xRRGGBB).
inline uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

inline int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// Whether two colours are alike within what compression and colour
// conversion change.
inline bool Near(uint32_t rgb, uint32_t expected, int tolerance = 60) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(Channel(rgb, shift) - Channel(expected, shift)) > tolerance) return false;
  }
  return true;
}

// Index of the pattern bar (0 red, 1 green, 2 blue, 3 yellow) the colour is,
// or -1.
inline int Bar(uint32_t rgb) {
  for (int i = 0; i < 4; ++i) {
    if (Near(rgb, devices::kPatternRgb[i])) return i;
  }
  return -1;
}

// The pattern's bars, read along the middle row of an RGB picture at the
// middle of each quarter.
inline std::vector<int> BarsOf(const std::function<uint32_t(int x, int y)>& pixel, int width, int height) {
  std::vector<int> bars;
  for (int q = 0; q < 4; ++q) bars.push_back(Bar(pixel(width * (2 * q + 1) / 8, height / 2)));
  return bars;
}

inline std::vector<int> PatternBars() { return {0, 1, 2, 3}; }

// What the window shows; `draws` at least `minDraws` (waits for them).
inline qor::gdi::Surface WaitSurface(HWND window, uint64_t minDraws = 1) {
  qor::gdi::Surface s;
  WaitFor([&] { return qor::gdi::ReadWindowSurface(window, &s) && s.draws >= minDraws; });
  return s;
}

inline uint32_t At(const qor::gdi::Surface& s, int x, int y) {
  return Rgb(s.pixels[static_cast<size_t>(y) * s.width + x]);
}

// A JPEG decoded by ffmpeg into RGB rows; empty when it is no picture of
// that size.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
};

// Runs a command and gives back what it printed.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// One ffmpeg run: the picture as a binary PPM, whose header names its size.
inline RgbPicture DecodeJpegFile(const std::string& path, int width, int height) {
  RgbPicture p;
  const std::string ppm =
      Output("ffmpeg -v error -nostdin -i '" + path + "' -frames:v 1 -f image2pipe -c:v ppm - 2>/dev/null");
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const size_t size = static_cast<size_t>(width) * height * 3;
  if (ppm.size() != header.size() + size || ppm.compare(0, header.size(), header) != 0) return p;
  p.width = width;
  p.height = height;
  p.rgb.assign(ppm.begin() + static_cast<long>(header.size()), ppm.end());
  return p;
}

inline RgbPicture DecodeJpeg(const std::string& dir, const uint8_t* data, size_t length, int width, int height) {
  const std::string path = dir + "/decode.jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(data, 1, length, f);
  std::fclose(f);
  return DecodeJpegFile(path, width, height);
}

}  // namespace videotest
