/*
 * Uploads pictures through the page, placed-image and glyph loaders, then reads sizes and pixels
 * back from GL. The page loader returns the texture id or a negative code, while the placed-image
 * loader returns true on failure and stores the id in the ImageTexture. Both pad to powers of two
 * and report the used share as texScaleX and texScaleY; glyph images keep their size. A second
 * fixture works on the drawing manager's pages and makes its own context with InitGL.
 */
#include "render/Textures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../EngineFixture.h"
#include "../LogCapture.h"
#include "../TempDir.h"
#include "DocInfo.h"
#include "GLFixture.h"
#include "PageInfo.h"
#include "image/Base64.h"
#include "image/PngImage.h"

namespace {

using tavlatest::LogCapture;
using tavla::ImageTexture;
using tavla::kImageBase64Rgba;
using tavla::kImagePath;
using tavlatest::TempDir;

class TexturesTest : public tavlatest::GLFixture {
 protected:
  // Writes a w x h RGB file with every byte set to value and returns its path. The name holds only
  // the size, so a second call with the same size overwrites the first file.
  std::string Png(int w, int h, uint8_t value = 0) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3, value);
    ImageData image;
    image.width = w;
    image.height = h;
    image.format = 2;  // PNG RGB
    // Borrowed from the vector, which outlives the write; hence ownsPixels is 0.
    image.pixels = rgb.data();
    image.ownsPixels = 0;
    const std::string path = dir_.File(std::to_string(w) + "x" + std::to_string(h) + ".png");
    EXPECT_EQ(write_png(path.c_str(), &image), 0);
    return path;
  }
  static std::pair<int, int> TextureSize(int texture) {
    GLint w = 0, h = 0;
    // The texture stays bound after the return, and a later glGetTexImage may rely on that.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    return {w, h};
  }
  TempDir dir_;
};

TEST_F(TexturesTest, PageImagesArePaddedToPowersOfTwo) {
  // Each side grows to the next power of two on its own: 1000 x 600 becomes 1024 x 1024, with
  // scales 1000 / 1024 = 0.9765625 and 600 / 1024 = 0.5859375.
  const struct {
    int w, h, tw, th;
    float sx, sy;
  } cases[] = {
      {1024, 768, 1024, 1024, 1.0f, 0.75f},
      {1000, 600, 1024, 1024, 0.9765625f, 0.5859375f},
      {512, 512, 512, 512, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    ImageTexture out;
    const int texture = tavla::load_png_into_texture(Png(c.w, c.h).c_str(), &out, tavla::kFileTypePng);
    ASSERT_GT(texture, 0) << c.w << "x" << c.h;
    EXPECT_EQ(TextureSize(texture), std::make_pair(c.tw, c.th));
    EXPECT_EQ(out.imgWidth, c.w);
    EXPECT_EQ(out.imgHeight, c.h);
    EXPECT_FLOAT_EQ(out.texScaleX, c.sx);
    EXPECT_FLOAT_EQ(out.texScaleY, c.sy);
    EXPECT_EQ(out.m_textureId, -1) << "the page form leaves the id to its caller";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexturesTest, RgbRowsOfAnyWidthUploadWhole) {
  // 33 RGB pixels make rows of 99 bytes, not a multiple of four: an exact
  // 24-bit BMP, rows stored bottom first and padded to 100 bytes.
  const int w = 33, h = 5;
  std::string bmp = "BM";
  // BMP fields are little-endian, so the low byte goes first.
  auto u16 = [&bmp](uint32_t v) { bmp += char(v & 0xFF), bmp += char(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // A 14-byte file header and a 40-byte info header put the pixels at offset 54; the whole file is
  // 54 + 500 = 554 bytes.
  u32(54 + 100 * h), u16(0), u16(0), u32(54);
  u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(100 * h), u32(0), u32(0), u32(0), u32(0);
  for (int row = h - 1; row >= 0; --row) {
    for (int x = 0; x < w; ++x) {
      // Numbered from the top row whatever the storage order. The largest value is 4 * 33 + 32 =
      // 164, so it fits a byte and every pixel is unique.
      const int i = row * w + x;
      bmp += char(9), bmp += char(255 - i), bmp += char(i);  // B, G, R
    }
    // Pads the 99 bytes to 100.
    bmp += '\0';
  }
  ImageTexture out;
  const int texture =
      tavla::load_png_into_texture(dir_.Write("odd.bmp", bmp).c_str(), &out, tavla::kFileTypeBmp);
  ASSERT_GT(texture, 0);
  EXPECT_EQ(TextureSize(texture), std::make_pair(64, 8));
  std::vector<uint8_t> back(64 * 8 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Reads the texture that TextureSize left bound. The buffer covers all 64 x 8 texels, though
  // only the 33 x 5 corner is compared.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      // Texture rows are 64 texels wide, not 33, and row 0 holds the top of the picture.
      const uint8_t* p = back.data() + (size_t(y) * 64 + x) * 3;
      ASSERT_EQ((std::vector<uint8_t>(p, p + 3)), (std::vector<uint8_t>{uint8_t(i), uint8_t(255 - i), 9}))
          << x << "," << y;
    }
}

TEST_F(TexturesTest, PageLoaderFailuresLeaveNoTexture) {
  ImageTexture out;
  LogCapture log;
  // The file is a valid PNG; the unknown type 7 alone makes this fail.
  EXPECT_EQ(tavla::load_png_into_texture(Png(4, 4).c_str(), &out, 7), tavla::kTextureBadFileType);
  EXPECT_EQ(tavla::load_png_into_texture(dir_.File("none.png").c_str(), &out, tavla::kFileTypePng), kPngCannotOpen);
  const std::string text = log.Take();
  EXPECT_NE(text.find("field,ret=-22"), std::string::npos) << text;
  EXPECT_NE(text.find("none.png) failed,ret=-2,type=0"), std::string::npos) << text;
  EXPECT_EQ(out.imgWidth, 0);
}

TEST_F(TexturesTest, PlacedImagesFromBase64OrPath) {
  // 2 x 2 RGBA: red, green / blue, white.
  const unsigned char rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  std::vector<char> text(base64_encode_len(16));
  base64_encode(text.data(), rgba, 16);

  // The Base64 form carries bare pixels without a header, so the size must be set first: 2 x 2
  // RGBA needs 16 bytes.
  ImageTexture image;
  image.imgWidth = 2;
  image.imgHeight = 2;
  {
    LogCapture log;
    EXPECT_TRUE(tavla::load_image_into_texture("", &image, kImageBase64Rgba));
    EXPECT_NE(log.Take().find("field,ret=-1"), std::string::npos);
  }
  EXPECT_EQ(image.m_textureId, -1) << "the next frame tries again";

  // Three pixels' worth for a 2 x 2 image is refused rather than read past.
  std::vector<char> shortText(base64_encode_len(12));
  base64_encode(shortText.data(), rgba, 12);
  EXPECT_TRUE(tavla::load_image_into_texture(shortText.data(), &image, kImageBase64Rgba));
  EXPECT_EQ(image.m_textureId, -1);
  // Good pixels, but 5 is not a known kind of source.
  EXPECT_TRUE(tavla::load_image_into_texture(text.data(), &image, 5));
  EXPECT_EQ(image.m_textureId, -1);

  // The same object loads after three failures, since none of them left an id behind.
  EXPECT_FALSE(tavla::load_image_into_texture(text.data(), &image, kImageBase64Rgba));
  EXPECT_GT(image.m_textureId, 0);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  EXPECT_FLOAT_EQ(image.texScaleX, 1.0f);
  std::vector<uint8_t> back(16);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(image.m_textureId));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  // Both sides are already powers of two, so there is no padding and the bytes match one for one.
  EXPECT_EQ(back, std::vector<uint8_t>(rgba, rgba + 16));

  // No size is set here: for a path it comes from the file, and 300 x 200 is padded to 512 x 256.
  ImageTexture placed;
  EXPECT_TRUE(tavla::load_image_into_texture(dir_.File("none.png").c_str(), &placed, kImagePath));
  EXPECT_EQ(placed.m_textureId, -1);
  EXPECT_FALSE(tavla::load_image_into_texture(Png(300, 200, 80).c_str(), &placed, kImagePath));
  EXPECT_GT(placed.m_textureId, 0);
  EXPECT_EQ(TextureSize(placed.m_textureId), std::make_pair(512, 256));
  EXPECT_FLOAT_EQ(placed.texScaleX, 300.0f / 512);
  EXPECT_FLOAT_EQ(placed.texScaleY, 200.0f / 256);
}

TEST_F(TexturesTest, GlyphImagesUploadAtTheirOwnSize) {
  std::vector<uint8_t> pixels(3 * 5 * 4, 0x7F);
  ImageData glyphs;
  glyphs.width = 3;
  glyphs.height = 5;
  glyphs.bitDepth = 32;
  glyphs.format = kGLRgba;
  glyphs.pixels = pixels.data();
  glyphs.ownsPixels = 0;
  float sx = 0, sy = 0;
  // Neither 3 nor 5 is a power of two, yet nothing is padded, so both scales are 1.
  const int texture = tavla::load_font_into_texture(&glyphs, &sx, &sy);
  ASSERT_GT(texture, 0);
  EXPECT_EQ(TextureSize(texture), std::make_pair(3, 5));
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(sy, 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The drawing manager's texture walks over a room, with a GL context current
// on the test's thread.
class PageTexturesTest : public tavlatest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // InitGL needs a running X server, so this comes first.
    ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started";
    ASSERT_EQ(InitGL(&es_), 0);
    ASSERT_EQ(mgr->NewRoom(kRoom), 1);
    ASSERT_EQ(mgr->NewDoc(kRoom, 2000, 2, "doc.pdf", "", "owner", 1), 1);
  }
  void TearDown() override {
    ReleaseEGL(&es_);
    EngineTest::TearDown();
  }
  static GLuint Texture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);  // a name becomes a texture once bound
    return name;
  }
  static constexpr int64_t kRoom = 9;
  // Zeroed from the start, because gtest runs TearDown, and with it ReleaseEGL, even when an
  // assertion in SetUp fails.
  ESContext es_{};
};

TEST_F(PageTexturesTest, DeletingTexturesLeavesWhiteboardPagesAndClearsTheStatusImages) {
  // Four separate textures, so each check below shows the fate of one id.
  const GLuint board = Texture(), page = Texture(), loading = Texture(), error = Texture();
  mgr->getPageInfo(kRoom, 0, 1)->setTextureId(static_cast<int32_t>(board));
  mgr->getPageInfo(kRoom, 2000, 2)->setTextureId(static_cast<int32_t>(page));
  mgr->loadingTextureId = loading;
  mgr->errorTextureId = error;
  // Pages of document 0 keep their texture; a page of document 2000 loses it and its id returns to
  // 0.
  EXPECT_EQ(mgr->glDeleteTexture(kRoom), 1);
  EXPECT_EQ(mgr->getPageInfo(kRoom, 0, 1)->getTextureId(), static_cast<int32_t>(board));
  EXPECT_TRUE(glIsTexture(board));
  EXPECT_EQ(mgr->getPageInfo(kRoom, 2000, 2)->getTextureId(), 0);
  EXPECT_FALSE(glIsTexture(page));
  EXPECT_EQ(mgr->loadingTextureId, 0u);
  EXPECT_EQ(mgr->errorTextureId, 0u);
  EXPECT_FALSE(glIsTexture(loading));
  EXPECT_FALSE(glIsTexture(error));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The board's texture outlived the call, so the test deletes it, clearing the page's id first so
  // that the page never names a deleted texture.
  mgr->getPageInfo(kRoom, 0, 1)->setTextureId(0);
  glDeleteTextures(1, &board);
}

}  // namespace
