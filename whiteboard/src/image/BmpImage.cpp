/*
 * Reads a BMP into an ImageData along one path: read_bmp_file opens and closes the file, and
 * Decode does the work in between and can return at any step without cleaning up. Header fields
 * are assembled and checked before they serve as sizes or offsets. The claimed pixel data is
 * compared with the file's real length before its buffers are allocated. Rows are then flipped and
 * their pixels reordered from blue-first to red-first.
 */
#include "image/BmpImage.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;

// Filled field by field, never read straight from disk: padding after bfType can make the struct
// longer than the 14 bytes in the file.
struct BitmapFileHeader {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

// BMP numbers are little-endian, and shifting gives the same value on any host: bytes 42 4D become
// 0x4D42.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PrintHeaders(const BitmapFileHeader& f, const BitmapInfoHeader& i) {
  std::printf("bitmap file header:\n");
  std::printf("file type: 0x%X\n", f.bfType);
  std::printf("file size: %u\n", f.bfSize);
  std::printf("reserved 1: %u\n", f.bfReserved1);
  std::printf("reserved 2: %u\n", f.bfReserved2);
  std::printf("pixel data offset: %u\n\n", f.bfOffBits);
  std::printf("bitmap info header:\n");
  std::printf("structure size: %u\n", i.biSize);
  std::printf("width: %d\n", i.biWidth);
  std::printf("height: %d\n", i.biHeight);
  std::printf("planes: %u\n", i.biPlanes);
  std::printf("bit count: %u\n", i.biBitCount);
  std::printf("compression: %u\n", i.biCompression);
  std::printf("image data size: %u\n", i.biSizeImage);
  std::printf("X resolution: %d\n", i.biXPelsPerMeter);
  std::printf("Y resolution: %d\n", i.biYPelsPerMeter);
  std::printf("colours used: %u\n", i.biClrUsed);
  std::printf("important colours: %u\n", i.biClrImportant);
}

// Reads exactly n bytes at offset; false on a short file.
bool ReadAt(FILE* f, long offset, void* dst, size_t n) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(dst, 1, n, f) == n;
}

int Decode(FILE* f, ImageData* out) {
  uint8_t raw[kFileHeaderSize + kInfoHeaderSize];
  if (!ReadAt(f, 0, raw, kFileHeaderSize)) return kBmpFailed;
  BitmapFileHeader fh{U16(raw), U32(raw + 2), U16(raw + 6), U16(raw + 8), U32(raw + 10)};
  if (fh.bfType != kBmpMagic) {
    std::printf("the file is not a bmp file!\n");
    return kBmpFailed;
  }
  if (!ReadAt(f, kFileHeaderSize, raw + kFileHeaderSize, kInfoHeaderSize)) return kBmpFailed;
  const uint8_t* p = raw + kFileHeaderSize;
  // The sides are signed: a negative height, which marks a top-down bitmap, is refused below
  // instead of being taken for a huge one.
  BitmapInfoHeader ih{U32(p),      static_cast<int32_t>(U32(p + 4)), static_cast<int32_t>(U32(p + 8)),
                      U16(p + 12), U16(p + 14), U32(p + 16), U32(p + 20),
                      static_cast<int32_t>(U32(p + 24)), static_cast<int32_t>(U32(p + 28)),
                      U32(p + 32), U32(p + 36)};
  PrintHeaders(fh, ih);

  const int bits = ih.biBitCount;
  if (ih.biSize < kInfoHeaderSize || ih.biWidth <= 0 || ih.biHeight <= 0 || ih.biWidth > kBmpMaxSide ||
      ih.biHeight > kBmpMaxSide || ih.biCompression != kBiRgb || (bits != 8 && bits != 24 && bits != 32))
    return kBmpFailed;

  std::vector<uint8_t> palette;  // B, G, R, reserved per entry
  if (bits == 8) {
    // Zero means the full 256 entries. The cap below holds the palette to 1024 bytes.
    const uint32_t entries = ih.biClrUsed != 0 ? ih.biClrUsed : 256;
    if (entries > 256) return kBmpFailed;
    palette.resize(size_t{entries} * 4);
    // The palette follows the info header, whose stated size is used because it may exceed 40. The
    // plain case gives 14 + 40 = 54.
    if (!ReadAt(f, static_cast<long>(kFileHeaderSize + ih.biSize), palette.data(), palette.size()))
      return kBmpFailed;
  }

  const size_t width = static_cast<size_t>(ih.biWidth);
  const size_t height = static_cast<size_t>(ih.biHeight);
  // Stored rows are padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and a
  // stride of 12.
  const size_t stride = (width * bits / 8 + 3) / 4 * 4;
  // A short file is refused before anything of its claimed size is allocated.
  if (std::fseek(f, 0, SEEK_END) != 0) return kBmpFailed;
  const long fileSize = std::ftell(f);
  // Summed in 64 bits so that it cannot wrap. Passing also shows that bfOffBits fits the long it
  // is cast to below.
  if (fileSize < 0 || uint64_t{fh.bfOffBits} + uint64_t{stride} * height > static_cast<uint64_t>(fileSize))
    return kBmpFailed;
  std::vector<uint8_t> data(stride * height);
  if (!ReadAt(f, static_cast<long>(fh.bfOffBits), data.data(), data.size())) return kBmpFailed;

  const int channels = bits == 32 ? 4 : 3;
  // allocate resets the record, so the sides and format have to be set after it.
  if (!out->allocate(uint64_t{width} * height * channels)) return kBmpFailed;
  out->width = ih.biWidth;
  out->height = ih.biHeight;
  out->format = channels == 4 ? kGLRgba : kGLRgb;
  for (size_t y = 0; y < height; ++y) {
    // Stored bottom row first.
    const uint8_t* s = data.data() + (height - 1 - y) * stride;
    uint8_t* d = out->pixels + y * width * channels;
    for (size_t x = 0; x < width; ++x, d += channels) {
      const uint8_t* bgr = s + x * (bits / 8);
      if (bits == 8) {
        const size_t index = size_t{*bgr} * 4;
        // An index beyond a short palette takes entry 0: with 16 entries (64 bytes), index 20
        // gives offset 80. There is at least one entry, so the fallback always has a colour to
        // read.
        bgr = index < palette.size() ? palette.data() + index : palette.data();
      }
      d[0] = bgr[2];
      d[1] = bgr[1];
      d[2] = bgr[0];
      if (channels == 4) d[3] = 255;  // the fourth byte of BI_RGB is reserved
    }
  }
  return 0;
}

}  // namespace

int read_bmp_file(const char* path, ImageData* out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return kBmpFailed;
  const int result = Decode(f, out);
  std::fclose(f);
  // A failed decode also drops any image that out held before the call.
  if (result != 0) out->reset();
  return result;
}
