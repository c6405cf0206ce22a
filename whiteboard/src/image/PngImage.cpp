/*
 * Reads PNG files into opaque RGBA and writes images back out as PNG. Both directions let libpng
 * report errors by long jump, so each sets its jump point before file work starts and frees in
 * that branch whatever was acquired by then. The reader has libpng decode the whole image first,
 * then converts its rows into the shared buffer or a fresh one. The format field differs by
 * direction: the reader leaves a GL format there, while the writer expects a PNG colour type.
 */
#include "image/PngImage.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "utility/PrintLog.h"

namespace {

// Render thread only.
uint8_t g_pngBuffer[kPngStaticBufferSize];

constexpr png_uint_32 kMaxWriteRows = 1073741823;

}  // namespace

int PngFormatToGL(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      return kGLLuminance;
    case PNG_COLOR_TYPE_RGB:
      return kGLRgb;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return kGLLuminanceAlpha;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return kGLRgba;
    // Palette images end here: their samples are indexes, not colours.
    default:
      return -1;
  }
}

int load_png_image_2(const char* path, ImageData* out) {
  FILE* fp = std::fopen(path, "rb");
  if (fp == nullptr) return kPngCannotOpen;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // info stays null when png is null, so the one test below covers both failures.
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(fp);
    return kPngLibraryError;
  }
  // Written after setjmp, read after a long jump: kept in memory.
  uint8_t* volatile owned = nullptr;
  // No error handler was passed above, so libpng's default one jumps here. Each early return below
  // has to do its own cleanup, because it does not pass through this branch.
  if (setjmp(png_jmpbuf(png))) {
    TAVLA_LOG(tavla::kLogError, "setjmp error");
    delete[] owned;
    std::fclose(fp);
    png_destroy_read_struct(&png, &info, nullptr);
    return kPngLibraryError;
  }

  png_byte signature[4];
  if (std::fread(signature, 1, sizeof signature, fp) != sizeof signature) {
    std::fclose(fp);
    png_destroy_read_struct(&png, &info, nullptr);
    return kPngNotPng;
  }
  if (png_sig_cmp(signature, 0, sizeof signature) != 0) {
    std::fclose(fp);
    png_destroy_read_struct(&png, &info, nullptr);
    TAVLA_LOG(tavla::kLogError, "png_sig_cmp error is not png file");
    return kPngNotPng;
  }
  // The four bytes checked above were consumed. libpng expects the signature from its start, so
  // the file goes back to the beginning.
  std::rewind(fp);
  png_init_io(png, fp);
  // These transforms turn palette and gray into RGB, transparency entries into an alpha channel,
  // and 16-bit samples into 8-bit. The colour type read afterwards describes the converted rows,
  // which is why two branches below are enough.
  png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_STRIP_16,
               nullptr);
  const int colorType = png_get_color_type(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  png_bytepp rows = png_get_rows(png, info);

  // Computed in 64 bits, as the product can exceed 32. A 1920 x 1080 image needs 8294400 bytes and
  // fits the shared buffer; 1920 x 1200 needs 9216000 and gets its own.
  const uint64_t bytes = uint64_t{width} * height * 4;
  uint8_t* dest = g_pngBuffer;
  if (bytes > kPngStaticBufferSize) {
    owned = new (std::nothrow) uint8_t[bytes];
    if (owned == nullptr) {
      std::fclose(fp);
      png_destroy_read_struct(&png, &info, nullptr);
      return kPngNoMemory;
    }
    dest = owned;
  }

  TAVLA_LOG(tavla::kLogDebug, "color_type=%d\n", colorType);
  uint8_t* d = dest;
  if (colorType == PNG_COLOR_TYPE_RGB) {
    for (png_uint_32 y = 0; y < height; ++y) {
      const png_byte* s = rows[y];
      for (png_uint_32 x = 0; x < width; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
      }
    }
  } else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
    for (png_uint_32 y = 0; y < height; ++y) {
      const png_byte* s = rows[y];
      for (png_uint_32 x = 0; x < width; ++x, s += 4, d += 4) {
        const float a = s[3] / 255.0f;
        // Blends over white: alpha 0 gives 255 whatever the sample is, and alpha 255 gives the
        // sample itself.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((1.0f - a) * 255.0f + s[c] * a);
        d[3] = 255;
      }
    }
  } else {
    std::fclose(fp);
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] owned;
    TAVLA_LOG(tavla::kLogError, "png color_type is not support");
    return kPngColorTypeNotSupported;
  }

  // Reached only on success, so a failed load leaves the caller's previous image record alone.
  // Buffers from new[] are handed over here for ImageData::reset to delete.
  out->reset();
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->pixels = dest;
  out->format = PngFormatToGL(PNG_COLOR_TYPE_RGB_ALPHA);
  out->ownsPixels = owned != nullptr ? 1 : 0;
  std::fclose(fp);
  // The rows belong to info and are freed here, so the conversion has to be finished by now.
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

int write_png(const char* path, const ImageData* image) {
  FILE* fp = std::fopen(path, "wb");
  if (fp == nullptr) return kPngWriteCannotCreate;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    std::fclose(fp);
    return kPngWriteNoStruct;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    std::fclose(fp);
    png_destroy_write_struct(&png, nullptr);
    return kPngWriteNoInfo;
  }
  // The pointer itself is volatile, so that after a jump the error branch frees the current table,
  // or null if there is none yet.
  png_bytep* volatile rowTable = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(fp);
    png_destroy_write_struct(&png, &info);
    std::free(rowTable);
    return kPngWriteError;
  }
  png_init_io(png, fp);
  const png_uint_32 width = static_cast<png_uint_32>(image->width);
  const png_uint_32 height = static_cast<png_uint_32>(image->height);
  png_set_IHDR(png, info, width, height, image->bitDepth, image->format, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  size_t bytesPerPixel = 0;
  // Only PNG colour types are accepted. A GL format left by a decoder, such as kGLRgba, ends in
  // kPngWriteError unless the caller replaces it first.
  switch (image->format) {
    case PNG_COLOR_TYPE_GRAY:
      bytesPerPixel = 1;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
      bytesPerPixel = 3;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      bytesPerPixel = 2;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      bytesPerPixel = 4;
      break;
    default:
      // png_error does not return; it jumps to the branch above, which closes the file and frees
      // the table.
      png_error(png, "unsupported color type");
  }
  if (height > kMaxWriteRows) png_error(png, "Image is too tall to process in memory");
  // At least one entry is requested, since malloc(0) may return null and would look like a lack of
  // memory.
  rowTable = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (height > 0 ? height : 1)));
  if (rowTable == nullptr) png_error(png, "row_pointer is null, memory not enough");
  // The table only points into the image, so the pixels must stay in place until the write ends.
  // For RGB 100 pixels wide, row 2 starts at 2 * 100 * 3 = 600.
  for (png_uint_32 r = 0; r < height; ++r)
    rowTable[r] = image->pixels + size_t{r} * width * bytesPerPixel;
  png_write_image(png, rowTable);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
  std::free(rowTable);
  return 0;
}
