/*
 * Opens two installed fonts through the FreeType wrapper and checks the size, colour and line
 * layout of the text images it renders. The fixture copies the fonts into a fresh folder, opens
 * them by name and keeps a copy of the last rendered pixels for the tests to inspect. The
 * remaining tests cover the UTF-8 conversion that supplies the text units and the rules that turn
 * a font name into a path.
 */
#include "font/FontFreeType.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../LogCapture.h"
#include "../TempDir.h"
#include "font/FontPath.h"
#include "font/UTF8StrToUnicode.h"

namespace {

using tavlatest::LogCapture;
using tavlatest::TempDir;

// Debian's fonts, copied into the data folder's "font/" as the engine finds them.
constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// The first call, with a null buffer, only counts the units; the second fills them in. The spare
// zero unit is cut off again on return.
std::u16string U(const char* utf8) {
  const int n = static_cast<int>(std::char_traits<char>::length(utf8));
  std::vector<uint16_t> units(UTF8StrToUnicode(utf8, n, nullptr) + 1, 0);
  UTF8StrToUnicode(utf8, n, units.data());
  return std::u16string(units.begin(), units.end() - 1);
}

class FontFreeTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("font"));
    for (const char* font : {kLatinFont, kCjkFont}) {
      const std::filesystem::path from(font);
      std::filesystem::copy_file(from, dir_.File("font/" + from.filename().string()));
    }
  }
  // Fonts are locals of the test bodies, so they are gone before this call.
  void TearDown() override { FontFreeType::doneFreeType(); }

  std::unique_ptr<FontFreeType> Open(const char* name, int size) {
    testing::internal::CaptureStdout();  // get_file_data prints the path
    auto font = FontFreeType::createFontObject(dir_.File(std::string("font/") + name), size);
    // Ends the capture and drops its text; GoogleTest allows only one stdout capture at a time.
    testing::internal::GetCapturedStdout();
    return font;
  }

  // Renders and returns {width, height}, checking the record's fixed fields.
  std::pair<int, int> Render(FontFreeType& font, const std::u16string& text, const GlyphTextStyle* style = nullptr) {
    ImageData img;
    // No length is passed, so the text must end in a zero unit, which c_str() supplies.
    EXPECT_TRUE(font.getGlyphTextImage(reinterpret_cast<const uint16_t*>(text.c_str()), &img, style));
    EXPECT_EQ(img.bitDepth, 32);
    EXPECT_EQ(img.format, kGLRgba);
    EXPECT_EQ(img.ownsPixels, 0);
    // The image doesn't own its pixels, so they are copied out here rather than kept by pointer.
    last_.assign(img.pixels, img.pixels + size_t(img.width) * img.height * 4);
    return {img.width, img.height};
  }

  static int LineHeight(const FontFreeType& font) {
    // FreeType gives these metrics in 1/64 pixel, with the descender negative. For instance, 1472
    // and -384 make 1856, and 1856 >> 6 is 29 pixels.
    return static_cast<int>((font.face->size->metrics.ascender - font.face->size->metrics.descender) >> 6);
  }

  TempDir dir_;
  std::vector<uint8_t> last_;
};

TEST_F(FontFreeTypeTest, SmallSizesBecomeTheDefault) {
  // Size 8 is replaced by 12, while 9 is the smallest size shown here to be kept.
  EXPECT_EQ(Open("DejaVuSans.ttf", 8)->fontSize, 12);
  EXPECT_EQ(Open("DejaVuSans.ttf", 9)->fontSize, 9);
  auto font = Open("wqy-zenhei.ttc", 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->fontSize, 12);
  EXPECT_TRUE(font->setFontSize(30));
  EXPECT_EQ(font->fontSize, 30);
  EXPECT_EQ(font->fontName, dir_.File("font/wqy-zenhei.ttc"));
}

TEST_F(FontFreeTypeTest, MissingAndNonFontFilesAreRefused) {
  {
    LogCapture log;
    EXPECT_EQ(FontFreeType::createFontObject(dir_.File("font/msyh.ttc"), 20), nullptr);
    EXPECT_NE(log.Take().find("fontName " + dir_.File("font/msyh.ttc") + " is not found, error=-2"),
              std::string::npos);
  }
  // This file exists and has content, so it gets past the missing-file case and fails on its
  // format instead.
  dir_.Write("font/notes.ttf", std::string(4096, 'x'));
  LogCapture log;
  EXPECT_EQ(FontFreeType::createFontObject(dir_.File("font/notes.ttf"), 20), nullptr);
  const std::string text = log.Take();
  EXPECT_NE(text.find("its font format is unsupported"), std::string::npos) << text;
  EXPECT_NE(text.find("Error: Catch Excetion -1 END"), std::string::npos) << text;
}

TEST_F(FontFreeTypeTest, LinesBreakAtLineFeedOnly) {
  auto font = Open("DejaVuSans.ttf", 24);
  ASSERT_NE(font, nullptr);
  const int h = LineHeight(*font);
  ASSERT_GT(h, 24);

  const auto narrow = Render(*font, u"Ab");
  const auto wide = Render(*font, u"Wide text");
  EXPECT_EQ(narrow.second, h);
  EXPECT_GT(wide.first, narrow.first);
  // The image is as wide as its widest line, whichever comes first, and one line height tall per
  // line.
  EXPECT_EQ(Render(*font, u"Ab\nWide text"), std::make_pair(wide.first, 2 * h));
  EXPECT_EQ(Render(*font, u"Wide text\nAb"), std::make_pair(wide.first, 2 * h));
  // Empty text still counts as one line, so the height is not 0.
  EXPECT_EQ(Render(*font, u""), std::make_pair(0, h));
}

TEST_F(FontFreeTypeTest, GlyphsTakeTheStyleColourWithCoverageAsAlpha) {
  auto font = Open("wqy-zenhei.ttc", 32);
  ASSERT_NE(font, nullptr);
  GlyphTextStyle style;
  // Red, green and blue are read from the top byte down: 0x11, 0x22, 0x33.
  style.color = 0x112233FF;
  const auto size = Render(*font, U("中"), &style);
  EXPECT_GT(size.first, 16);
  int covered = 0;
  for (size_t i = 0; i < last_.size(); i += 4) {
    // Pixels with zero alpha lie outside the glyph, so their colour is not checked. The count
    // after the loop makes sure that enough pixels were.
    if (last_[i + 3] == 0) continue;
    ++covered;
    ASSERT_EQ(last_[i], 0x11);
    ASSERT_EQ(last_[i + 1], 0x22);
    ASSERT_EQ(last_[i + 2], 0x33);
  }
  EXPECT_GT(covered, 50);
}

TEST_F(FontFreeTypeTest, TextBeyondTheCanvasIsCut) {
  auto font = Open("DejaVuSans.ttf", 40);
  ASSERT_NE(font, nullptr);
  // The width stops exactly at the canvas edge instead of the render failing.
  EXPECT_EQ(Render(*font, std::u16string(200, u'W')).first, kGlyphCanvasWidth);
  std::u16string tall;
  for (int i = 0; i < 100; ++i) tall += u"a\n";
  EXPECT_EQ(Render(*font, tall).second, kGlyphCanvasHeight);
}

TEST(UTF8StrToUnicode, OneUnitPerSequence) {
  // The last row passes its length of 3 because a string built from the literal alone would end at
  // the zero byte.
  const struct {
    std::string utf8;
    std::vector<uint16_t> units;
  } cases[] = {
      {"A\xE4\xB8\xAD", {0x41, 0x4E2D}},             // U+4E2D
      {"\xC3\xA9", {0xE9}},                          // U+00E9
      {"\xF0\x9F\x98\x80", {0xF600}},                // U+1F600 keeps its low 16 bits
      {"ab\xE4\xB8", {'a', 'b'}},                    // cut sequence: the units before it
      {std::string("x\0y", 3), {'x', 0, 'y'}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.utf8.size());
    ASSERT_EQ(UTF8StrToUnicode(c.utf8.data(), n, nullptr), static_cast<int>(c.units.size())) << c.utf8;
    // One extra unit of 0xFFFF sits behind the expected ones, so a write past the count would
    // show.
    std::vector<uint16_t> out(c.units.size() + 1, 0xFFFF);
    UTF8StrToUnicode(c.utf8.data(), n, out.data());
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end() - 1), c.units) << c.utf8;
    EXPECT_EQ(out.back(), 0xFFFF) << "no terminator is written";
  }
  // An invalid byte makes the whole result 0, even after good letters as in "ab\xFF"; a sequence
  // cut at the end keeps the units before it. The first literal is split because "abc" would
  // otherwise be read as more hex digits.
  for (const char* bad : {"\x80" "abc", "ab\xFF", "\xFE"}) {
    LogCapture log;
    EXPECT_EQ(UTF8StrToUnicode(bad, static_cast<int>(std::strlen(bad)), nullptr), 0);
    EXPECT_NE(log.Take().find("UTF8字符串包含无效字符"), std::string::npos);
  }
}

}  // namespace

namespace {

TEST(FontPath, DataFolderFontsAndAbsoluteNames) {
  EXPECT_EQ(tavla::ResolveFontPath("/data", "msyh.ttc"), "/data/font/msyh.ttc");
  EXPECT_EQ(tavla::ResolveFontPath("/data", "cjk/wqy.ttc"), "/data/font/cjk/wqy.ttc");
  EXPECT_EQ(tavla::ResolveFontPath("/data", "/usr/share/fonts/a.ttf"), "/usr/share/fonts/a.ttf");
  EXPECT_EQ(tavla::ResolveFontPath("/data", "C:\\Windows\\Fonts\\msyh.ttc"), "C:\\Windows\\Fonts\\msyh.ttc");
  // Names that climb with ".." under either kind of slash, and the empty name, give an empty path.
  for (const char* escaping : {"../secret", "a/../../b", "..\\x", "..", ""})
    EXPECT_EQ(tavla::ResolveFontPath("/data", escaping), "") << escaping;
  // Two dots count only as a whole path part, so this is an ordinary file name.
  EXPECT_EQ(tavla::ResolveFontPath("/data", "..font.ttf"), "/data/font/..font.ttf");
}

TEST(FontPath, TextFontNameIsASetting) {
  // Cleared first so a value from the outer environment can't decide the result, and again at the
  // end for later tests.
  unsetenv(tavla::kTextFontSetting);
  EXPECT_EQ(tavla::TextFontName(), "msyh.ttc");
  setenv(tavla::kTextFontSetting, "wqy-zenhei.ttc", 1);
  EXPECT_EQ(tavla::TextFontName(), "wqy-zenhei.ttc");
  // A setting that is present but empty counts as unset and gives the default name.
  setenv(tavla::kTextFontSetting, "", 1);
  EXPECT_EQ(tavla::TextFontName(), "msyh.ttc");
  unsetenv(tavla::kTextFontSetting);
}

}  // namespace
