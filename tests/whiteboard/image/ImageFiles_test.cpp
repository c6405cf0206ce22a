/*
 * Checks the PNG, JPEG, BMP, raw file and Base64 code against input made on the spot, with files
 * kept in a temporary folder. PNG and JPEG files come from direct libpng and libjpeg calls, and
 * BMP files are put together byte by byte. A good load returns 0 and fills an ImageData, from
 * which single pixels are compared with values worked out by hand; a bad one returns a code and,
 * in several cases, a log line to look for. One record often takes several loads in turn, so its
 * pixels must be checked before the next load.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include "../LogCapture.h"
#include "../TempDir.h"
#include "image/Base64.h"
#include "image/BmpImage.h"
#include "image/ImageData.h"
#include "image/JpegImage.h"
#include "image/PngImage.h"

namespace {

using tavlatest::LogCapture;
using tavlatest::TempDir;

// Writes a PNG with libpng directly, so the reader is not checked only
// against our own writer. `rows` holds packed rows as libpng wants them.
void WritePng(const std::string& path, int w, int h, int colorType, int bitDepth,
              const std::vector<uint8_t>& rows, const std::vector<png_color>& palette = {}) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  // A failed ASSERT here ends just this helper, not the calling test, which goes on and fails at
  // its own load. With no setjmp set, an error inside libpng aborts the whole run.
  ASSERT_NE(fp, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, fp);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, w, h, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes it out ahead of the image data.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // The row length comes from the data, so `rows` must hold exactly h equal rows. Three 1-bit
  // pixels give 1 byte, and one 16-bit RGB pixel gives 6.
  const size_t stride = rows.size() / h;
  for (int y = 0; y < h; ++y) png_write_row(png, rows.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
}

// Copies one pixel out, so the result outlives a later load into the same record. Rows are taken
// as top-down and unpadded, and a format other than kGLRgba counts as three bytes. Neither x nor y
// is checked against the size.
std::vector<uint8_t> Pixel(const ImageData& img, int x, int y) {
  const int n = img.format == kGLRgba ? 4 : 3;
  // The offset is worked out in size_t: pixel (1023, 2048) of a 1024-wide RGBA picture starts at
  // (2048 * 1024 + 1023) * 4 = 8392700.
  const uint8_t* p = img.pixels + (size_t(y) * img.width + x) * n;
  return std::vector<uint8_t>(p, p + n);
}

using Bytes = std::vector<uint8_t>;

TEST(PngReader, SharedBufferUpToItsSizeThenOwnedPixels) {
  TempDir dir;
  // 1024 x 2048 RGBA is exactly the shared buffer; one row more is not.
  for (int h : {2048, 2049}) {
    const std::string path = dir.File("big.png");
    WritePng(path, 1024, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, std::vector<uint8_t>(size_t(1024) * 4 * h, 255));
    ImageData img;
    ASSERT_EQ(load_png_image_2(path.c_str(), &img), 0);
    EXPECT_EQ(img.width, 1024);
    EXPECT_EQ(img.height, h);
    EXPECT_EQ(img.format, kGLRgba);
    // 1024 * 2048 * 4 is 8388608 bytes, which still fits and leaves the flag 0. At 2049 rows the
    // record owns its pixels.
    EXPECT_EQ(img.ownsPixels, h == 2048 ? 0 : 1) << h;
    // The last pixel of the last row shows that the picture was read to its end; at 2049 rows it
    // lies past the size of the shared buffer.
    EXPECT_EQ(Pixel(img, 1023, h - 1), (Bytes{255, 255, 255, 255}));
  }
}

TEST(PngReader, EveryKindComesOutAsOpaqueRgba) {
  TempDir dir;
  const std::string path = dir.File("p.png");
  ImageData img;

  // Translucent red over white.
  WritePng(path, 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 0, 128, 10, 20, 30, 0});
  ASSERT_EQ(load_png_image_2(path.c_str(), &img), 0);
  // Alpha 128 leaves white a share of 127/255, so exact maths would give 127 for green and blue.
  // The expected 126 pins the reader's own rounding, and a change to that arithmetic shows up
  // here.
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{255, 126, 126, 255}));
  // At alpha 0 the stored colour 10, 20, 30 has no effect and white is left.
  EXPECT_EQ(Pixel(img, 1, 0), (Bytes{255, 255, 255, 255}));

  WritePng(path, 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{1, 2, 3}, {200, 100, 50}});
  ASSERT_EQ(load_png_image_2(path.c_str(), &img), 0);
  EXPECT_EQ(img.format, kGLRgba);
  // The indexes run 1, 0 against the palette order, so a reader that ignored them would swap the
  // two colours.
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{200, 100, 50, 255}));
  EXPECT_EQ(Pixel(img, 1, 0), (Bytes{1, 2, 3, 255}));

  // 16-bit samples keep their high byte.
  WritePng(path, 1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00});
  ASSERT_EQ(load_png_image_2(path.c_str(), &img), 0);
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{0x12, 0xAB, 0xFF, 255}));

  // 1-bit gray: pixels 1, 0, 1 packed in one byte.
  WritePng(path, 3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0});
  ASSERT_EQ(load_png_image_2(path.c_str(), &img), 0);
  EXPECT_EQ(img.width, 3);
  // 0xA0 is 1010 0000 in binary and the leftmost pixel sits in the highest bit. A 1-bit sample is
  // stretched to the full range, 1 to 255 and 0 to 0.
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(img, 1, 0), (Bytes{0, 0, 0, 255}));

  // Gray with alpha goes through the same composition.
  WritePng(path, 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 0});
  ASSERT_EQ(load_png_image_2(path.c_str(), &img), 0);
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{255, 255, 255, 255}));
}

TEST(PngReader, FailuresAreCodedAndLogged) {
  TempDir dir;
  ImageData img;
  EXPECT_EQ(load_png_image_2(dir.File("missing.png").c_str(), &img), kPngCannotOpen);
  // Two correct first bytes are not enough, as a PNG signature has eight.
  EXPECT_EQ(load_png_image_2(dir.Write("short.png", "\x89P").c_str(), &img), kPngNotPng);
  {
    LogCapture log;
    // The length 14 is given because the bytes contain zeros, at which a plain C string would end.
    EXPECT_EQ(load_png_image_2(dir.Write("a.gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14)).c_str(), &img),
              kPngNotPng);
    EXPECT_NE(log.Take().find("png_sig_cmp error is not png file"), std::string::npos);
  }
  // A real PNG cut in the middle of its image data.
  const std::string whole = dir.File("whole.png");
  WritePng(whole, 64, 64, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(64 * 64 * 3, 7));
  std::string bytes;
  {
    FILE* f = std::fopen(whole.c_str(), "rb");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  {
    LogCapture log;
    // The first half keeps the signature, so this file gets past that check and fails later,
    // inside libpng, with a different code.
    EXPECT_EQ(load_png_image_2(dir.Write("cut.png", bytes.substr(0, bytes.size() / 2)).c_str(), &img),
              kPngLibraryError);
    EXPECT_NE(log.Take().find("setjmp error"), std::string::npos);
  }
  EXPECT_EQ(img.pixels, nullptr) << "failures leave the record as it was";
}

TEST(PngWriter, RgbCaptureReadsBackEqual) {
  TempDir dir;
  const int w = 5, h = 3;
  std::vector<uint8_t> rgb(w * h * 3);
  // The product wraps at 256, but 7 is odd, so the 45 bytes all differ and a swapped channel,
  // column or row cannot go unseen.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  ImageData capture;
  capture.width = w;
  capture.height = h;
  // The writer expects a PNG colour type in this field, while the readers leave a GL format there.
  // A loaded record therefore can't be passed to write_png as it is.
  capture.format = PNG_COLOR_TYPE_RGB;
  capture.pixels = rgb.data();
  // The vector keeps the pixels, so the record must not claim them.
  capture.ownsPixels = 0;
  const std::string path = dir.File("save.png");
  ASSERT_EQ(write_png(path.c_str(), &capture), 0);

  ImageData back;
  ASSERT_EQ(load_png_image_2(path.c_str(), &back), 0);
  ASSERT_EQ(back.width, w);
  ASSERT_EQ(back.height, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = rgb.data() + (y * w + x) * 3;
      // The file holds three channels; the reader adds the 255 as alpha.
      EXPECT_EQ(Pixel(back, x, y), (Bytes{s[0], s[1], s[2], 255}));
    }

  // Four bytes per pixel for RGBA; colour type 5 does not exist.
  std::vector<uint8_t> rgba(w * h * 4, 200);
  capture.format = PNG_COLOR_TYPE_RGB_ALPHA;
  capture.pixels = rgba.data();
  EXPECT_EQ(write_png(path.c_str(), &capture), 0);
  capture.format = 5;
  EXPECT_EQ(write_png(path.c_str(), &capture), kPngWriteError);
  // The colour type is still 5 here, yet the code for a file that can't be created is expected:
  // that failure has to be reported ahead of the bad type.
  EXPECT_EQ(write_png(dir.File("no/such/folder.png").c_str(), &capture), kPngWriteCannotCreate);
}

// PNG colour types are bit sums: 1 palette, 2 colour, 4 alpha. Gray types map to the GL luminance
// formats. Palette images and unknown types have no match and give -1.
TEST(PngFormat, ColourTypesToGlFormats) {
  EXPECT_EQ(PngFormatToGL(0), 0x1909);
  EXPECT_EQ(PngFormatToGL(2), 6407);
  EXPECT_EQ(PngFormatToGL(3), -1);
  EXPECT_EQ(PngFormatToGL(4), 0x190A);
  EXPECT_EQ(PngFormatToGL(6), 6408);
  EXPECT_EQ(PngFormatToGL(7), -1);
}

void WriteJpeg(const std::string& path, int w, int h, int components, const std::vector<uint8_t>& pixels) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error handler must be in place before jpeg_create_compress, which can already report
  // errors through it. The standard handler ends the process on a fatal error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, fp);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so it has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // libjpeg takes a non-const row pointer but just reads from it when compressing. next_scanline
    // is moved on by each write, which also ends the loop.
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(c.next_scanline) * w * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(fp);
}

TEST(JpegReader, RgbAndGrayscaleDecodeToRgb) {
  TempDir dir;
  const int w = 33, h = 17;  // not a multiple of the block size
  ImageData img;

  std::vector<uint8_t> rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {200, 40, 90});
  WriteJpeg(dir.File("rgb.jpg"), w, h, 3, rgb);
  ASSERT_EQ(read_JPEG_file(dir.File("rgb.jpg").c_str(), &img), 0);
  EXPECT_EQ(img.width, w);
  EXPECT_EQ(img.height, h);
  EXPECT_EQ(img.format, kGLRgb);
  EXPECT_EQ(img.ownsPixels, 1);
  // The far corner lies in the partly filled blocks at the right and bottom edges, where a mistake
  // in cropping would show.
  const std::vector<uint8_t> p = Pixel(img, w - 1, h - 1);
  // JPEG is lossy even at quality 100, through rounding in the colour conversion and the
  // quantisation, so a small difference is allowed.
  EXPECT_NEAR(p[0], 200, 3);
  EXPECT_NEAR(p[1], 40, 3);
  EXPECT_NEAR(p[2], 90, 3);

  // One byte per pixel in the file; three per pixel out, all equal.
  WriteJpeg(dir.File("gray.jpg"), w, h, 1, std::vector<uint8_t>(w * h, 77));
  ASSERT_EQ(read_JPEG_file(dir.File("gray.jpg").c_str(), &img), 0);
  EXPECT_EQ(img.format, kGLRgb);
  // Steps of h - 1 and w - 1 visit just the four corners: y is 0 and 16, x is 0 and 32.
  for (int y = 0; y < h; y += h - 1)
    for (int x = 0; x < w; x += w - 1) {
      const std::vector<uint8_t> g = Pixel(img, x, y);
      EXPECT_NEAR(g[0], 77, 2);
      EXPECT_EQ(g[0], g[1]);
      EXPECT_EQ(g[1], g[2]);
    }
}

TEST(JpegReader, FailuresAreCoded) {
  TempDir dir;
  ImageData img;
  {
    LogCapture log;
    EXPECT_EQ(read_JPEG_file(dir.File("none.jpg").c_str(), &img), kJpegCannotOpen);
    EXPECT_NE(log.Take().find("can't open"), std::string::npos);
  }
  LogCapture log;
  // The bytes begin with the JPEG start marker, and what follows is no valid segment, so the file
  // opens and the failure comes from the library.
  EXPECT_EQ(read_JPEG_file(dir.Write("bad.jpg", "\xFF\xD8 this is no jpeg").c_str(), &img), kJpegLibraryError);
  // The text has to match the logged message letter for letter, including "setjm".
  EXPECT_NE(log.Take().find("setjm error, is not good jpeg file"), std::string::npos);
  EXPECT_EQ(img.pixels, nullptr);
}

// A BMP file in bytes: headers, optional palette, bottom-up rows.
std::string Bmp(int32_t w, int32_t h, uint16_t bits, const std::string& rows, uint32_t compression = 0,
                const std::string& palette = "") {
  std::string b;
  // BMP numbers are little-endian. Both helpers write the low part first, so 40 as a u32 becomes
  // 28 00 00 00.
  auto u16 = [&b](uint32_t v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // The file header has 14 bytes and the info header 40, so pixels start at 54, or at 62 after a
  // two-entry palette.
  const uint32_t offset = 54 + static_cast<uint32_t>(palette.size());
  b += "BM";
  u32(offset + static_cast<uint32_t>(rows.size()));
  u16(0), u16(0), u32(offset);
  // Width and height are written as given and not checked against `rows`, which lets a test claim
  // a size its data does not have. A height of -2 goes out as FE FF FF FF.
  u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(bits), u32(compression);
  u32(static_cast<uint32_t>(rows.size())), u32(2835), u32(2835), u32(palette.size() / 4), u32(0);
  return b + palette + rows;
}

TEST(BmpReader, DecodesTopDownRgb) {
  TempDir dir;
  ImageData img;
  // 2 x 2, 24-bit: rows of 6 bytes padded to 8, stored bottom row first, BGR.
  const std::string rows24 = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8) + std::string("\x0A\x0B\x0C\x0D\x0E\x0F\0\0", 8);
  ASSERT_EQ(read_bmp_file(dir.Write("a.bmp", Bmp(2, 2, 24, rows24)).c_str(), &img), 0);
  EXPECT_EQ(img.format, kGLRgb);
  // The second stored row is the top one. Its first pixel, 0A 0B 0C in BGR, comes out as 0C 0B 0A.
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(Pixel(img, 1, 0), (Bytes{0x0F, 0x0E, 0x0D}));
  EXPECT_EQ(Pixel(img, 0, 1), (Bytes{0x03, 0x02, 0x01}));

  ASSERT_EQ(read_bmp_file(dir.Write("b.bmp", Bmp(1, 1, 32, std::string("\x10\x20\x30\x00", 4))).c_str(), &img), 0);
  EXPECT_EQ(img.format, kGLRgba);
  // The fourth byte in the file is 0, yet alpha comes out as 255, so that byte is not taken as
  // transparency.
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{0x30, 0x20, 0x10, 255}));

  // 8-bit with a two-entry palette: indexes 1, 0, 1 in a padded row.
  const std::string palette("\x01\x02\x03\x00\xAA\xBB\xCC\x00", 8);
  ASSERT_EQ(read_bmp_file(dir.Write("c.bmp", Bmp(3, 1, 8, std::string("\x01\x00\x01\x00", 4), 0, palette)).c_str(),
                          &img),
            0);
  // Palette entries are four bytes, in BGR order plus a filler. Index 1 picks AA BB CC, which
  // becomes CC BB AA in RGB.
  EXPECT_EQ(Pixel(img, 0, 0), (Bytes{0xCC, 0xBB, 0xAA}));
  EXPECT_EQ(Pixel(img, 1, 0), (Bytes{0x03, 0x02, 0x01}));
}

TEST(BmpReader, RefusesWhatItCannotReadSafely) {
  TempDir dir;
  const std::string rows24(8 * 2, '\x55');
  // The cases below start from this file or change its header values. It has 54 + 16 = 70 bytes,
  // so dropping one leaves the last row a byte short. The huge size stays within the side limit
  // and has to be refused for its missing data.
  const std::string valid = Bmp(2, 2, 24, rows24);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a bmp", "PK" + valid.substr(2)},
      {"header cut", valid.substr(0, 30)},
      {"pixel data cut", valid.substr(0, valid.size() - 1)},
      {"zero width", Bmp(0, 2, 24, rows24)},
      {"negative height", Bmp(2, -2, 24, rows24)},
      {"oversize", Bmp(kBmpMaxSide + 1, 1, 24, rows24)},
      {"huge claimed size", Bmp(kBmpMaxSide, kBmpMaxSide, 24, rows24)},
      {"compressed", Bmp(2, 2, 24, rows24, 1)},
      {"16-bit", Bmp(2, 2, 16, rows24)},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so a null pointer afterwards shows that this very file stored
    // nothing.
    ImageData img;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_bmp_file(dir.Write("x.bmp", c.bytes).c_str(), &img), kBmpFailed) << c.what;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(img.pixels, nullptr) << c.what;
  }
  ImageData img;
  EXPECT_EQ(read_bmp_file(dir.File("missing.bmp").c_str(), &img), kBmpFailed);
}

TEST(FileData, WholeFileOrCodedError) {
  TempDir dir;
  // One capture spans the calls below, because their printed lines are checked together at the
  // end.
  testing::internal::CaptureStdout();
  FileData f = get_file_data(dir.Write("f.bin", std::string("ab\0c", 4)).c_str());
  ASSERT_EQ(f.error, 0);
  // The content has a zero in the middle, so it is compared by size and not as a C string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.data), f.size), std::string("ab\0c", 4));
  release_file_data(&f);
  EXPECT_EQ(f.data, nullptr);

  FileData missing = get_file_data(dir.File("none").c_str());
  EXPECT_EQ(missing.error, kFileCannotOpen);
  EXPECT_EQ(missing.size, 0);
  EXPECT_EQ(missing.data, nullptr);
  EXPECT_EQ(get_file_data(nullptr).error, kFileNoName);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("get_file_data(" + dir.File("none") + ")\n"), std::string::npos);
  EXPECT_NE(out.find("release_file_data\n"), std::string::npos);
}

TEST(Base64, Vectors) {
  const struct {
    std::string plain, coded;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many", "TWFueQ=="},
               {std::string("\xFB\xFF\x00", 3), "+/8A"}};
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.plain.size());
    std::vector<char> enc(base64_encode_len(n));
    // The returned count includes the closing zero: "M" gives four characters and returns 5.
    EXPECT_EQ(base64_encode(enc.data(), reinterpret_cast<const unsigned char*>(c.plain.data()), n),
              static_cast<int>(c.coded.size()) + 1);
    EXPECT_EQ(std::string(enc.data()), c.coded);

    // The buffer must have room for a zero after the decoded bytes, which is checked at dec[got].
    std::vector<unsigned char> dec(base64_decode_len(c.coded.c_str()));
    const int got = base64_decode(dec.data(), c.coded.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dec.data()), got), c.plain) << c.coded;
    EXPECT_EQ(dec[got], 0);
  }
  EXPECT_EQ(base64_encode_len(2), 5);
  // Decoding stops at the first character outside the alphabet.
  unsigned char out[16];
  // The newline ends the count as well: four characters give 3 bytes plus the closing zero.
  EXPECT_EQ(base64_decode_len("TWFu\nTWFu"), 4);
  EXPECT_EQ(base64_decode(out, "TWFu\nTWFu"), 3);
  // A single leftover character gives no byte.
  EXPECT_EQ(base64_decode_len("TWFuT"), 7);
  EXPECT_EQ(base64_decode(out, "TWFuT"), 3);
}

}  // namespace
