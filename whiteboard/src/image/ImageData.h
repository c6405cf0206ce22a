// Decoded images and whole files in memory, as the image readers, the PNG
// writer and the glyph renderer hand them on.
#pragma once

#include <cstdint>

// GL pixel formats carried in ImageData::format, spelled out so that this
// header does not pull in a GL header before the extension loader's.
constexpr int kGLLuminance = 0x1909;
constexpr int kGLLuminanceAlpha = 0x190A;
constexpr int kGLRgb = 0x1907;   // 6407
constexpr int kGLRgba = 0x1908;  // 6408

// A decoded image: rows top to bottom, tightly packed. The pixels are freed
// with the record only when it owns them; decoders that reuse a shared
// buffer leave ownsPixels 0 and the pixels live until that buffer's next use.
struct ImageData {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitDepth = 8;   // bits per channel for write_png; 32 for glyph images
  int32_t format = -1;    // GL pixel format of decoded pixels, PNG colour type for write_png
  uint8_t* pixels = nullptr;
  uint8_t ownsPixels = 1;

  ImageData() = default;
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;
  ~ImageData() { reset(); }

  // Frees owned pixels and returns to the constructed state.
  void reset();
  // Allocates `bytes` owned pixels (freeing what was owned before); false
  // when memory is short, leaving the record reset.
  bool allocate(uint64_t bytes);
};

// A whole file in memory; `error` is 0, kFileNoName, kFileCannotOpen or
// kFileNoMemory, and on failure size is 0 and data none.
struct FileData {
  int32_t size = 0;
  uint8_t* data = nullptr;
  int32_t error = 0;
};

constexpr int kFileNoName = -1;
constexpr int kFileCannotOpen = -2;
constexpr int kFileNoMemory = -3;

// Reads the file whole. The caller releases it with release_file_data.
FileData get_file_data(const char* path);
void release_file_data(FileData* file);
