// The glass of a glass-to-glass measure: the low 32 bits of the steady
// clock's milliseconds (CLOCK_MONOTONIC, the same in every process of the
// machine) drawn into a picture's luma as blocks large enough to survive a
// video codec, and read back from a decoded picture of any size.
//
// The top half of the picture holds 16 columns and 4 rows of blocks: bits
// 0-15 white for one, then their complement, then bits 16-31 and theirs. A
// picture whose blocks and complements disagree is not read.
#pragma once

#include <chrono>
#include <cstdint>

namespace qortest {

inline uint32_t TimeCodeNowMs() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

inline void DrawTimeCode(uint8_t* y, int stride, int width, int height, uint32_t ms) {
  for (int row = 0; row < height; ++row) {
    const int block_row = row * 8 / height;
    for (int x = 0; x < width; ++x) {
      uint8_t value = 128;
      if (block_row < 4) {
        const int bit = (block_row / 2) * 16 + x * 16 / width;
        const bool set = ((ms >> bit) & 1) != (block_row % 2 == 1);
        value = set ? 235 : 16;
      }
      y[row * stride + x] = value;
    }
  }
}

// The mean of a small square at each block's middle decides its bit.
inline bool ReadTimeCode(const uint8_t* y, int stride, int width, int height, uint32_t* ms) {
  if (width < 32 || height < 16) return false;
  auto bright = [&](int column, int block_row) {
    const int cx = (2 * column + 1) * width / 32, cy = (2 * block_row + 1) * height / 16;
    const int r = width / 96 > 0 ? width / 96 : 1;
    int sum = 0, n = 0;
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx, ++n) sum += y[(cy + dy) * stride + cx + dx];
    }
    return sum / n > 128;
  };
  uint32_t code = 0;
  for (int half = 0; half < 2; ++half) {
    for (int column = 0; column < 16; ++column) {
      const bool set = bright(column, half * 2), complement = bright(column, half * 2 + 1);
      if (set == complement) return false;
      if (set) code |= 1u << (half * 16 + column);
    }
  }
  *ms = code;
  return true;
}

}  // namespace qortest
