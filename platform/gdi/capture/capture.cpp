/*
 * Copies a rectangle of the X11 root window into memory and saves such images as PNG, BMP or JPEG.
 * CaptureScreen brings each pixel to 0xRRGGBB whatever the layout of the screen, and the writers
 * rely on that form. SaveImage checks the image, opens the file, passes it to one writer and
 * removes it again if anything fails. The PNG and JPEG libraries report errors by jumping back
 * into the writer, which decides where its locals are set up.
 */
#include "gdi/capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qor::gdi {
namespace {

// Images larger than this on either side are refused: 16-bit screen
// coordinates never reach it, and the pixel buffer stays bounded.
constexpr int kMaxSide = 32767;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

// 0xFF00 gives 8. A zero mask gives 0, where the loop would otherwise not end.
int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The channel scaled to 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // A visual without colour masks would lead to a division by zero below.
  if (mask == 0) return 0;
  const int shift = MaskShift(mask);
  const unsigned long max = mask >> shift;
  // With the 5-bit mask 0xF800 the maximum is 31, so 31 becomes 255 and 16 becomes 131. Scaling
  // rather than shifting lets full intensity reach 255.
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool WritePng(const ScreenImage& image, FILE* file, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    *error = "png_create_write_struct failed";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Made before setjmp, so a jump back does not skip its construction or destructor.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  // libpng's default error handler jumps here, so failures in any of the calls below end in this
  // branch, which frees both structures.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    *error = "png encoding failed";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* src = &image.pixels[static_cast<size_t>(y) * image.width];
    for (int x = 0; x < image.width; ++x) {
      row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// manager must stay the first member: libjpeg only knows a pointer to it, and JpegErrorExit casts
// that back to the whole structure.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. The text is formatted before
// the jump, while the library's error state is still current.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

bool WriteJpeg(const ScreenImage& image, FILE* file, int quality, std::string* error) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = &JpegErrorExit;
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  // Set before jpeg_create_compress, because that call can already fail. cinfo starts zeroed, so
  // destroying it is fine even if creation did not get far.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    *error = std::string("jpeg encoding failed: ") + err.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t* src = &image.pixels[static_cast<size_t>(cinfo.next_scanline) * image.width];
    for (int x = 0; x < image.width; ++x) {
      row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// 24-bit bottom-up BMP with rows padded to 4 bytes.
bool WriteBmp(const ScreenImage& image, FILE* file, std::string* error) {
  // Five pixels take 15 bytes, which are padded to 16.
  const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels.
  Put32(head, 54 + dataSize);
  Put32(head, 0);
  Put32(head, 54);
  Put32(head, 40);
  Put32(head, static_cast<uint32_t>(image.width));
  Put32(head, static_cast<uint32_t>(image.height));
  Put16(head, 1);
  Put16(head, 24);
  Put32(head, 0);  // BI_RGB
  Put32(head, dataSize);
  Put32(head, 2835);  // 72 dpi
  Put32(head, 2835);
  Put32(head, 0);
  Put32(head, 0);
  bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
  // Only the first width * 3 bytes are overwritten for each row, so the padding stays zero.
  std::vector<uint8_t> row(stride, 0);
  // A positive height in the header means that the bottom row is stored first.
  for (int y = image.height - 1; ok && y >= 0; --y) {
    const uint32_t* src = &image.pixels[static_cast<size_t>(y) * image.width];
    for (int x = 0; x < image.width; ++x) {
      // BMP stores blue first, unlike the two other writers.
      row[x * 3] = static_cast<uint8_t>(src[x]);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x] >> 16);
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  if (!ok) *error = "bmp write failed";
  return ok;
}

}  // namespace

// The image is built in a local and moved to the caller at the end, so a failed capture leaves
// *out as it was. Parts of the rectangle outside the screen come out black, and one that lies
// wholly outside still succeeds.
bool CaptureScreen(int x, int y, int width, int height, ScreenImage* out, std::string* error) {
  std::string ignored;
  // Lets the code below write its message without testing for null each time.
  if (error == nullptr) error = &ignored;
  if (out == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    *error = "empty rectangle";
    return false;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    *error = "no display";
    return false;
  }
  const int screen = DefaultScreen(display.get());
  const int screenWidth = DisplayWidth(display.get(), screen);
  const int screenHeight = DisplayHeight(display.get(), screen);
  ScreenImage image;
  image.width = width;
  image.height = height;
  // Describes the screen's depth; the stored pixels take 32 bits each regardless.
  image.bitsPerPixel = DefaultDepth(display.get(), screen);
  image.pixels.assign(static_cast<size_t>(width) * height, 0);

  // Only the part on the screen is read; a larger request would fail.
  const long left = std::max<long>(x, 0);
  const long top = std::max<long>(y, 0);
  // Added up as long, so a large x does not overflow where long is wider than int.
  const long right = std::min<long>(static_cast<long>(x) + width, screenWidth);
  const long bottom = std::min<long>(static_cast<long>(y) + height, screenHeight);
  if (left < right && top < bottom) {
    // Declared inside this block, so the X image is destroyed before the display is closed.
    std::unique_ptr<XImage, ImageDestroyer> shot(
        XGetImage(display.get(), RootWindow(display.get(), screen), static_cast<int>(left), static_cast<int>(top),
                  static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap));
    if (!shot) {
      *error = "XGetImage failed";
      return false;
    }
    for (long row = top; row < bottom; ++row) {
      // For x = -10 and width 100, left is 0, so each row starts 10 pixels in and the first 10
      // stay black.
      uint32_t* dst = &image.pixels[static_cast<size_t>(row - y) * width + (left - x)];
      for (long col = left; col < right; ++col) {
        const unsigned long p = XGetPixel(shot.get(), static_cast<int>(col - left), static_cast<int>(row - top));
        *dst++ = (Channel(p, shot->red_mask) << 16) | (Channel(p, shot->green_mask) << 8) |
                 Channel(p, shot->blue_mask);
      }
    }
  }
  *out = std::move(image);
  return true;
}

bool SaveImage(const ScreenImage& image, const std::string& path, ImageFormat format, std::string* error,
               int quality) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // The writers index rows by width and height alone, so the pixel count has to match before they
  // run.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    *error = "no image";
    return false;
  }
  // Checked for every format, although only JPEG uses it.
  if (quality < 1 || quality > 100) {
    *error = "quality out of range";
    return false;
  }
  bool ok = false;
  {
    // The inner block closes the file before a failed one is removed below.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
      *error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    switch (format) {
      case ImageFormat::kPng:
        ok = WritePng(image, file.get(), error);
        break;
      case ImageFormat::kBmp:
        ok = WriteBmp(image, file.get(), error);
        break;
      case ImageFormat::kJpeg:
        ok = WriteJpeg(image, file.get(), quality, error);
        break;
    }
    // Small writes may still sit in the buffer, so a full disk can show up only here.
    if (ok && std::fflush(file.get()) != 0) {
      *error = "write failed: " + std::string(std::strerror(errno));
      ok = false;
    }
  }
  // No partial file is left behind. An earlier file at this path is gone as well, since opening
  // for writing has already emptied it.
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace qor::gdi
