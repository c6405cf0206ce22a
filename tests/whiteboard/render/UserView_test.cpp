// The board as a user sees it: marks made through the engine's own input,
// text and image functions, and the frames the host is handed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "DrawContext.h"
#include "FileService.h"
#include "BoardFixture.h"
#include "ServiceManage.h"
#include "image/PngImage.h"

#ifndef QOR_FRAME_PNG_DIR
#define QOR_FRAME_PNG_DIR "."
#endif

namespace {

using tavlatest::g_hostFrame;
using tavlatest::Rgba;

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

class UserViewTest : public tavlatest::BoardTest {};

TEST_F(UserViewTest, StrokeWidthIsTheChosenWidthAtTheScaleTheBoardIsShownAt) {
  struct View {
    int w, h;
  };
  for (const View v : {View{1280, 720}, View{800, 600}}) {
    SCOPED_TRACE(std::to_string(v.w) + "x" + std::to_string(v.h));
    Open(v.w, v.h);
    const int cx = v.w / 2;
    Tool(tavla::kShapeLine, 3);
    Drag({cx - 200.0f, 200, cx + 200.0f, 200});
    Tool(tavla::kShapeLine, 12);
    Drag({cx - 200.0f, 400, cx + 200.0f, 400});
    Tool(tavla::kShapeRect, 4);
    Drag({cx - 100.0f, 250, cx + 100.0f, 350});
    Frame();
    EXPECT_NEAR(InkColumn(cx, 180, 220), 3.0, 0.35);
    EXPECT_NEAR(InkColumn(cx, 380, 420), 12.0, 0.35);
    EXPECT_NEAR(InkRow(300, cx - 120, cx - 80), 4.0, 0.35);  // left edge of the rectangle
    tavla::OpenGLRender::UnInit(es);
    ReleaseEGL(es);
    es = nullptr;
    board()->clearDrawDatas();
  }
}

TEST_F(UserViewTest, ABoardShownSmallerShowsItsStrokesThinnerInProportion) {
  Open(1280, 720);
  Tool(tavla::kShapeLine, 12);
  Drag({400, 360, 880, 360});
  Frame();
  EXPECT_NEAR(InkColumn(640, 330, 390), 12.0, 0.35);
  // The 960-pixel board is now 800 pixels wide.
  Resize(800, 600);
  EXPECT_NEAR(InkColumn(400, 270, 330), 10.0, 0.35);
}

TEST_F(UserViewTest, TheBoardKeepsItsProportionsAtEveryViewSize) {
  Open(1280, 720);
  // The 4:3 board in the middle, a grey surround at the sides.
  EXPECT_EQ(At(80, 360).r, 240);
  EXPECT_EQ(At(1200, 360).g, 240);
  EXPECT_TRUE(At(170, 10).white());
  EXPECT_TRUE(At(1110, 710).white());

  Tool(tavla::kShapeRect, 3);
  Drag({500, 200, 700, 400});
  Tool(tavla::kShapeCircle, 3);
  Drag({800, 300, 960, 300});
  Frame();
  for (const int w : {1280, 800, 1000}) {
    const int h = w == 1000 ? 900 : w == 1280 ? 720 : 600;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Resize(w, h);
    // The square lies left of 590 board pixels (of 960), the circle right.
    const int split = ctx()->pageViewX + 590 * ctx()->pageViewWidth / 960;
    Box square, circle;
    for (int y = 0; y < g_hostFrame.height; ++y)
      for (int x = 0; x < g_hostFrame.width; ++x) {
        if (At(x, y).g > 200) continue;
        Box& b = x < split ? square : circle;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
    ASSERT_GT(square.w(), 100);
    ASSERT_GT(circle.w(), 100);
    EXPECT_NEAR(square.w(), square.h(), 1);
    EXPECT_NEAR(circle.w(), circle.h(), 1);
  }
}

TEST_F(UserViewTest, AnOpaqueBoardDeliversOpaqueFramesUnderTranslucentMarksTextAndImages) {
  Open(640, 480);
  Tool(tavla::kShapePen, 16, 255, 230, 0, 110);  // highlighter
  Drag({100, 100, 300, 140, 500, 100});
  Tool(tavla::kShapeRect, 2, 0, 120, 255, 90, 1);  // translucent fill
  Drag({150, 250, 450, 350});
  ASSERT_EQ(mgr->addText(120, 380, "Tavla 中文", kLatinFont, 28, 0x203080FFu, "", 1), 0);
  ImageData png;
  std::vector<uint8_t> rgba(size_t(50) * 30 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 1] = 40;
    rgba[i + 2] = 40;
    rgba[i + 3] = i % 16 == 0 ? 100 : 255;  // some translucent pixels too
  }
  png.width = 50;
  png.height = 30;
  png.format = 6;
  png.pixels = rgba.data();
  png.ownsPixels = 0;
  const std::string path = dir_.File("red.png");
  ASSERT_EQ(write_png(path.c_str(), &png), 0);
  ASSERT_EQ(mgr->addImage(480, 380, 50, 30, path.c_str()), 0);
  Frame();
  int translucent = 0;
  for (int y = 0; y < g_hostFrame.height; ++y)
    for (int x = 0; x < g_hostFrame.width; ++x) translucent += At(x, y).a != 255 ? 1 : 0;
  EXPECT_EQ(translucent, 0);
  // The colours are blended all the same.
  EXPECT_GT(At(300, 137).r, 240);
  EXPECT_GT(At(300, 137).g, 220);
  EXPECT_LT(At(300, 137).b, 170);
  EXPECT_LT(At(300, 300).r, 200);
  EXPECT_GT(At(300, 300).b, 240);

  // Left for people to look at.
  ImageData out;
  out.width = g_hostFrame.width;
  out.height = g_hostFrame.height;
  out.format = 6;
  out.pixels = g_hostFrame.rgba.data();
  out.ownsPixels = 0;
  EXPECT_EQ(write_png((std::string(QOR_FRAME_PNG_DIR) + "/whiteboard-user-view.png").c_str(), &out), 0);
}

TEST_F(UserViewTest, ArrowsTakeTheChosenWidthWithAHeadInProportion) {
  Open(800, 600);
  Tool(tavla::kShapeArrow, 8);
  Drag({100, 200, 600, 200});
  Tool(tavla::kShapeLineArrow, 8);
  Drag({100, 400, 600, 400});
  Frame();
  // The shaft is 8 pixels wide from the tail to the head.
  for (const int x : {102, 110, 300, 560, 585}) EXPECT_NEAR(InkColumn(x, 170, 230), 8.0, 0.4) << "arrow at " << x;
  for (const int x : {102, 110, 300, 560}) EXPECT_NEAR(InkColumn(x, 370, 430), 8.0, 0.4) << "line arrow at " << x;
  // A head wider than the shaft, ending at the tip.
  EXPECT_GT(InkColumn(596, 170, 230), 2.0);
  EXPECT_GT(InkColumn(592, 170, 230), 8.0);
  EXPECT_TRUE(At(590, 200).dark());
  // The line arrow's wings are as thick as its shaft.
  EXPECT_GT(InkColumn(585, 370, 430), 16.0);

  // Wider strokes get a wider head.
  board()->clearDrawDatas();
  Tool(tavla::kShapeArrow, 20);
  Drag({100, 300, 600, 300});
  Frame();
  EXPECT_NEAR(InkColumn(300, 250, 350), 20.0, 0.5);
  EXPECT_GT(InkColumn(580, 200, 400), 25.0);
}

TEST_F(UserViewTest, ThickPenStrokesHaveRoundJoinsAndCaps) {
  Open(800, 600);
  Tool(tavla::kShapePen, 20);
  // A zig-zag whose tip is at (400, 200).
  Drag({300, 500, 400, 200, 500, 500});
  Frame();
  // The tip is covered up to half the width beyond the joint.
  EXPECT_TRUE(At(400, 200).dark());
  EXPECT_TRUE(At(400, 193).dark());
  EXPECT_TRUE(At(400, 187).white());
  // The ends are round: covered half the width past the end point, along
  // the stroke's own direction.
  const float len = std::sqrt(100.0f * 100 + 300 * 300), bx = -100 / len, by = 300 / len;
  EXPECT_TRUE(At(static_cast<int>(300 + 7 * bx), static_cast<int>(500 + 7 * by)).dark());
  EXPECT_TRUE(At(static_cast<int>(300 + 13 * bx), static_cast<int>(500 + 13 * by)).white());
}

TEST_F(UserViewTest, GlyphsTheFontLacksComeFromAnInstalledFont) {
  Open(800, 600);
  ASSERT_EQ(mgr->addText(100, 100, "中文", kLatinFont, 40, 0x000000FFu, "", 1), 0);
  ASSERT_EQ(mgr->addText(100, 300, "中文", kCjkFont, 40, 0x000000FFu, "", 1), 0);
  Frame();
  const int latin = DarkIn(100, 100, 200, 160), cjk = DarkIn(100, 300, 200, 360);
  ASSERT_GT(cjk, 200);
  // The same glyphs, not the empty boxes of a font without them.
  EXPECT_NEAR(latin, cjk, cjk * 0.15);

  // A peer's text in a font this machine does not have still shows.
  auto* text = board()->drawDatas.back();
  text->fontInfo->fontPath.clear();
  text->fontInfo->fontType = "msyh.ttc";
  text->fontInfo->isChanged = 1;
  Frame();
  EXPECT_EQ(text->isShow, 1);
  EXPECT_GT(DarkIn(100, 300, 200, 360), 200);
}

TEST_F(UserViewTest, APlacedWhiteImageOnWhiteHasWhiteEdges) {
  Open(800, 600);
  ImageData png;
  std::vector<uint8_t> rgb(size_t(37) * 23 * 3, 255);
  png.width = 37;
  png.height = 23;
  png.format = 2;
  png.pixels = rgb.data();
  png.ownsPixels = 0;
  const std::string path = dir_.File("white.png");
  ASSERT_EQ(write_png(path.c_str(), &png), 0);
  // Shown at its size and at five times it, where filtering reaches the edge.
  ASSERT_EQ(mgr->addImage(200, 200, 37, 23, path.c_str()), 0);
  ASSERT_EQ(mgr->addImage(400, 200, 185, 115, path.c_str()), 0);
  Frame();
  int off = 0;
  for (int y = 195; y < 320; ++y)
    for (int x = 195; x < 590; ++x) {
      const Rgba p = At(x, y);
      off += p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255 ? 0 : 1;
    }
  EXPECT_EQ(off, 0);
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

TEST_F(UserViewTest, APdfOfTheBoardHasEveryPageOfTheBoard) {
  Open(400, 300);
  tavla::FileService::getInstance()->SetDataPath(dir_.path().c_str());
  Tool(tavla::kShapeLine, 6);
  Drag({50, 50, 350, 250});
  mgr->setCurrentPage(2, false);
  Frame();
  Drag({50, 250, 350, 50});
  const std::string path = dir_.File("board.pdf");
  ASSERT_EQ(mgr->save(path.c_str(), 1, 0), 0);
  const std::string info = Shell("pdfinfo '" + path + "' 2>&1");
  // The board's 50 pages, as the save writes every page of the document.
  EXPECT_NE(info.find("Pages:           50"), std::string::npos) << info;
  // Page 2 carries its mark and page 3 none: pdftoppm reads them back.
  const std::string png = dir_.File("p");
  Shell("pdftoppm -f 2 -l 3 -png -r 144 '" + path + "' '" + png + "'");
  for (const int page : {2, 3}) {
    ImageData back;
    ASSERT_EQ(load_png_image_2((png + "-0" + std::to_string(page) + ".png").c_str(), &back), 0) << page;
    const size_t channels = back.format == kGLRgba ? 4 : 3;
    const uint8_t* mid = back.pixels + (size_t(back.height / 2) * back.width + back.width / 2) * channels;
    if (page == 2)
      EXPECT_LT(mid[0], 100);
    else
      EXPECT_GT(mid[0], 240);
  }
}

}  // namespace
