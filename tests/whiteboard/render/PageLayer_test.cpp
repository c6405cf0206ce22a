// The retained page layer: frames composed from the layer are the frames a
// whole redraw gives, and the layer is redrawn whole only when what it holds
// changed in a way that cannot be drawn on top.
#include "render/PageLayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "DrawResult.h"
#include "GLDrawData.h"
#include "image/PngImage.h"
#include "render/Capture.h"
#include "render/FrameDraw.h"

namespace {

using tavlatest::g_hostFrame;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class PageLayerTest : public tavlatest::BoardTest {
 protected:
  // A page with pen strokes, shapes, text and an image.
  void FillPage() {
    Tool(tavla::kShapePen, 6, 20, 60, 200);
    Drag({60, 60, 120, 90, 180, 60, 240, 120});
    Tool(tavla::kShapePen, 18, 250, 220, 0, 120);  // translucent, over the first
    Drag({50, 80, 260, 80});
    Tool(tavla::kShapeRect, 3, 0, 128, 0);
    Drag({300, 40, 420, 140});
    Tool(tavla::kShapeEllipse, 2, 200, 0, 0, 90, 1);
    Drag({330, 90, 470, 200});
    Tool(tavla::kShapeArrow, 5);
    Drag({60, 250, 300, 220});
    ASSERT_EQ(mgr->addText(80, 150, "Tavla", kFont, 30, 0x402000FFu, "", 1), 0);
    ImageData png;
    std::vector<uint8_t> rgba(size_t(40) * 30 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = static_cast<uint8_t>(i % 251);
      rgba[i + 1] = 90;
      rgba[i + 2] = 200;
      rgba[i + 3] = i % 12 == 0 ? 128 : 255;
    }
    png.width = 40;
    png.height = 30;
    png.format = 6;
    png.pixels = rgba.data();
    png.ownsPixels = 0;
    image_ = dir_.File("image.png");
    ASSERT_EQ(write_png(image_.c_str(), &png), 0);
    ASSERT_EQ(mgr->addImage(200, 180, 80, 60, image_.c_str()), 0);
  }
  // The frame through the layer, then the same frame drawn afresh: equal.
  void ExpectLayeredFrameIsFresh(const std::string& after) {
    SCOPED_TRACE(after);
    Frame();
    const std::vector<uint8_t> layered = g_hostFrame.rgba;
    tavla::InvalidatePageLayer();
    Frame();
    ASSERT_EQ(layered.size(), g_hostFrame.rgba.size());
    int differing = 0, maxDiff = 0;
    for (size_t i = 0; i < layered.size(); ++i) {
      const int d = std::abs(int(layered[i]) - int(g_hostFrame.rgba[i]));
      differing += d != 0 ? 1 : 0;
      maxDiff = std::max(maxDiff, d);
    }
    EXPECT_EQ(differing, 0) << "largest difference " << maxDiff;
  }
  std::string LastDrawId() {
    for (auto it = board()->drawDatas.rbegin(); it != board()->drawDatas.rend(); ++it)
      if (*it != nullptr && (*it)->isVisible()) return (*it)->drawId;
    return {};
  }
  std::string image_;
};

TEST_F(PageLayerTest, ComposedFramesAreTheFramesOfAWholeRedraw) {
  Open(640, 480);
  FillPage();
  ExpectLayeredFrameIsFresh("the page is filled");

  Tool(tavla::kShapePen, 10, 0, 0, 0, 160);
  Drag({100, 300, 400, 320, 500, 260});
  ExpectLayeredFrameIsFresh("a new stroke");

  // A stroke still being drawn, from another member, with strokes after it.
  auto* partial = new tavla::GLDrawData();
  partial->drawId = "7-0-1-90-peer-1";
  partial->color = static_cast<int32_t>(0x8000FFC0u);
  partial->lineSize = 12;
  partial->drawAreaWidth = static_cast<int16_t>(ctx()->pageViewWidth);
  partial->points = {-0.5f, -0.5f, 0.0f, 0.2f, 0.4f, -0.3f};
  ASSERT_EQ(mgr->appendDrawData(kRoom, 0, 1, partial, 1), 1);
  Tool(tavla::kShapeLine, 7);
  Drag({150, 400, 550, 100});
  ExpectLayeredFrameIsFresh("a stroke in progress under a finished one");
  // The stroke in progress runs across the page and then takes another
  // path: everywhere along the first one, the page shows again.
  partial->points = {-0.9f, 0.8f, -0.6f, -0.8f, -0.3f, 0.8f, 0.0f, -0.8f, 0.3f, 0.8f, 0.6f, -0.8f, 0.9f, 0.8f};
  ExpectLayeredFrameIsFresh("a long stroke in progress");
  partial->points = {-0.9f, -0.1f, 0.9f, 0.1f};
  ExpectLayeredFrameIsFresh("the stroke in progress took another path");
  // Text and an image after it are drawn over the layer too; where they
  // were, the page shows again once they move or go.
  ASSERT_EQ(mgr->addText(420, 300, "over", kFont, 26, 0x2040A0FFu, "", 1), 0);
  const std::string text = LastDrawId();
  ASSERT_EQ(mgr->addImage(480, 60, 60, 45, image_.c_str()), 0);
  const std::string image = LastDrawId();
  ExpectLayeredFrameIsFresh("text and an image over a stroke in progress");
  ASSERT_EQ(mgr->moveElement(text, 0.0f, 0.0f, -0.2f, 0.1f), 1);
  ASSERT_EQ(mgr->moveElement(image, 0.0f, 0.0f, -0.1f, -0.15f), 1);
  ExpectLayeredFrameIsFresh("text and image moved over a stroke in progress");
  ASSERT_EQ(mgr->deleteDrawData(1, kRoom, 0, 1, text), 0);
  ASSERT_EQ(mgr->deleteDrawData(1, kRoom, 0, 1, image), 0);
  ExpectLayeredFrameIsFresh("text and image deleted over a stroke in progress");

  mgr->getLaserPen();
  mgr->handleActionMove(320, 240);
  ExpectLayeredFrameIsFresh("the laser pointer");
  // Where the pointer was, the page shows again.
  mgr->handleActionMove(560, 60);
  ExpectLayeredFrameIsFresh("the laser pointer moved");
  mgr->handleActionMove(-5, 240);
  mgr->getPen(0, 0, 0);

  int64_t room;
  int32_t doc, page;
  std::string drawId;
  ASSERT_EQ(mgr->drawUndo(0, room, doc, page, drawId), 0);
  ExpectLayeredFrameIsFresh("undo");

  ASSERT_EQ(mgr->deleteDrawData(1, kRoom, 0, 1, LastDrawId()), 0);
  ExpectLayeredFrameIsFresh("delete");

  ASSERT_EQ(mgr->moveElement(LastDrawId(), 0.0f, 0.0f, 0.1f, -0.05f), 1);
  ExpectLayeredFrameIsFresh("move");

  mgr->setCurrentPage(2, false);
  Frame();
  Tool(tavla::kShapeCircle, 4, 0, 0, 255);
  Drag({200, 200, 300, 200});
  ExpectLayeredFrameIsFresh("another page");
  mgr->setCurrentPage(1, false);
  ExpectLayeredFrameIsFresh("the first page again");

  Resize(800, 450);
  ExpectLayeredFrameIsFresh("resize");
  Tool(tavla::kShapePen, 8);
  Drag({300, 200, 500, 240});
  ExpectLayeredFrameIsFresh("a stroke after the resize");
}

// A stroke in progress is drawn by what it gained since the last frame:
// every frame of its growth is the frame of the stroke drawn whole.
TEST_F(PageLayerTest, AStrokeDrawnFrameByFrameShowsWhatItsWholeRedrawShows) {
  struct GrowthOff {
    GrowthOff() { tavla::SetGrowthFrames(false); }
    ~GrowthOff() { tavla::SetGrowthFrames(true); }
  };
  struct Growth {
    const char* name;
    int shape;
    uint32_t color;
    int lineSize;
    int fill;
    // The stroke's points at frame k of `frames`.
    std::function<std::vector<float>(int k)> points;
    int frames;
  };
  auto along = [](std::function<std::array<float, 2>(int)> at) {
    return [at](int k) {
      std::vector<float> p;
      for (int i = 0; i <= k; ++i) {
        const std::array<float, 2> q = at(i);
        p.push_back(q[0]);
        p.push_back(q[1]);
      }
      return p;
    };
  };
  const Growth growths[] = {
      // Slight turns: no join discs, so each frame's end cap is not in the
      // next frame's stroke.
      {"a gentle curve", tavla::kShapePen, 0x2060A0FFu, 9, 0,
       along([](int i) { return std::array<float, 2>{-0.8f + 0.03f * i, 0.2f + 0.0004f * i * i}; }), 40},
      {"sharp turns", tavla::kShapePen, 0xA02000FFu, 14, 0,
       along([](int i) { return std::array<float, 2>{-0.7f + 0.05f * i, (i % 2) ? -0.3f : 0.1f}; }), 24},
      {"points repeated and turning back over itself", tavla::kShapePen, 0x006020FFu, 6, 0,
       along([](int i) {
         const int j = i / 2;  // every point twice
         return std::array<float, 2>{0.3f * std::cos(j * 0.9f), -0.2f + 0.3f * std::sin(j * 0.9f)};
       }),
       30},
      {"a thin line", tavla::kShapePen, 0x000000FFu, 1, 0,
       along([](int i) { return std::array<float, 2>{-0.9f + 0.04f * i, -0.6f + 0.02f * std::sin(i * 0.5f)}; }), 30},
      {"a line dragged about", tavla::kShapeLine, 0x4040FFFFu, 8, 0,
       [](int k) { return std::vector<float>{-0.5f, -0.5f, -0.5f + 0.07f * k, 0.4f - 0.05f * k}; }, 16},
      {"a filled ellipse dragged", tavla::kShapeEllipse, 0xFF8000FFu, 3, 1,
       [](int k) { return std::vector<float>{0.1f, 0.1f, 0.15f + 0.04f * k, 0.15f + 0.03f * k}; }, 16},
      {"a translucent stroke", tavla::kShapePen, 0x8000FF80u, 12, 0,
       along([](int i) { return std::array<float, 2>{0.6f - 0.04f * i, -0.7f + 0.035f * i}; }), 30},
  };
  Open(640, 480);
  FillPage();
  Frame();
  int serial = 100;
  for (const Growth& g : growths) {
    SCOPED_TRACE(g.name);
    auto* stroke = new tavla::GLDrawData();
    stroke->drawId = "7-0-1-" + std::to_string(serial++) + "-peer-1";
    stroke->shapeType = g.shape;
    stroke->color = static_cast<int32_t>(g.color);
    stroke->lineSize = g.lineSize;
    stroke->isFill = static_cast<uint8_t>(g.fill);
    stroke->drawAreaWidth = static_cast<int16_t>(ctx()->pageViewWidth);
    ASSERT_EQ(mgr->appendDrawData(kRoom, 0, 1, stroke, 1), 1);
    // A screenshot halfway draws into the frame's targets between frames.
    auto screenshot = [&](int k) {
      if (k != g.frames / 2) return;
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      ASSERT_EQ(tavla::GetPagePixel(tavla::kCaptureScreenShot, 32, es, kRoom, 0, 1, &pixels, &w, &h), 0);
    };
    // The same growth with the stroke redrawn whole each frame, then drawn
    // by what it gained.
    std::vector<std::vector<uint8_t>> whole;
    {
      GrowthOff off;
      for (int k = 0; k < g.frames; ++k) {
        stroke->points = g.points(k);
        screenshot(k);
        Frame();
        whole.push_back(g_hostFrame.rgba);
      }
    }
    stroke->points.clear();
    Frame();
    for (int k = 0; k < g.frames; ++k) {
      stroke->points = g.points(k);
      screenshot(k);
      Frame();
      ASSERT_EQ(g_hostFrame.rgba.size(), whole[size_t(k)].size());
      int differing = 0;
      for (size_t i = 0; i < whole[size_t(k)].size(); ++i) differing += g_hostFrame.rgba[i] != whole[size_t(k)][i];
      ASSERT_EQ(differing, 0) << "frame " << k;
    }
    ExpectLayeredFrameIsFresh("the whole growth");
    stroke->isFinal = 1;  // settles into the layer before the next one
    Frame();
  }
  // The teacher's own stroke through the pointer, a frame after each move.
  Tool(tavla::kShapePen, 7, 30, 30, 200);
  mgr->handleActionDown(80, 420);
  for (int k = 1; k <= 30; ++k) {
    mgr->handleActionMove(80 + 15.0f * k, 420 - 8.0f * std::sin(k * 0.4f));
    Frame();
  }
  ExpectLayeredFrameIsFresh("the teacher's stroke in progress");
  mgr->handleActionUP(530, 400);
  ExpectLayeredFrameIsFresh("the teacher's stroke finished");
}

TEST_F(PageLayerTest, TheLayerIsRedrawnWholeOnlyWhenItsContentCannotBeDrawnOnTop) {
  Open(640, 480);
  FillPage();
  Frame();
  uint64_t redraws = tavla::PageLayerRedraws();

  // Strokes being drawn and added: frames during and after each.
  Tool(tavla::kShapePen, 4);
  for (int i = 0; i < 20; ++i) {
    const float y = 20.0f + 20 * i;
    mgr->handleActionDown(320, y);
    for (int k = 1; k <= 10; ++k) {
      mgr->handleActionMove(320 + 25.0f * k, y + (k % 2) * 8);
      if (k % 3 == 0) Frame();
    }
    mgr->handleActionUP(600, y);
    Frame();
  }
  // Text and images too, a peer's finished stroke, and repaints.
  ASSERT_EQ(mgr->addText(60, 400, "more", kFont, 24, 0x000000FFu, "", 1), 0);
  Frame();
  ASSERT_EQ(mgr->addImage(500, 400, 40, 30, image_.c_str()), 0);
  Frame();
  auto* peer = new tavla::GLDrawData();
  peer->drawId = "7-0-1-91-peer-1";
  peer->isFinal = 1;
  peer->lineSize = 3;
  peer->points = {-0.9f, -0.9f, -0.8f, -0.7f};
  ASSERT_EQ(mgr->appendDrawData(kRoom, 0, 1, peer, 1), 1);
  Frame();
  Frame();
  // The laser pointer moving over the page, and strokes after it.
  mgr->getLaserPen();
  for (int k = 0; k < 10; ++k) {
    mgr->handleActionMove(100.0f + 30 * k, 200);
    Frame();
  }
  mgr->handleActionMove(-5, 200);  // off the page: hidden
  Frame();
  mgr->getPen(0, 0, 0);
  Tool(tavla::kShapePen, 4);
  Drag({100, 440, 300, 460});
  Frame();
  mgr->getLaserPen();
  mgr->handleActionMove(200, 300);
  Frame();
  mgr->handleActionMove(-5, 300);
  Frame();
  mgr->getPen(0, 0, 0);
  EXPECT_EQ(tavla::PageLayerRedraws(), redraws);

  // Each of these redraws it once.
  int64_t room;
  int32_t doc, page;
  std::string drawId;
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"undo", [&] { ASSERT_EQ(mgr->drawUndo(0, room, doc, page, drawId), 0); }},
      {"redo", [&] { ASSERT_EQ(mgr->drawRedo(room, doc, page, drawId), 0); }},
      {"delete", [&] { mgr->deleteDrawData(1, kRoom, 0, 1, LastDrawId()); }},
      {"move", [&] { mgr->moveElement(LastDrawId(), 0, 0, 0.05f, 0.05f); }},
      {"page switch", [&] { mgr->setCurrentPage(2, false); }},
      {"page switch back", [&] { mgr->setCurrentPage(1, false); }},
      {"resize", [&] { mgr->tavlaGLOnResize(700, 500); }},
      {"scale change", [&] {
         ctx()->fixedScale = 16.0f / 9.0f;
         ctx()->fixedViewWidth = 0;
       }},
      {"new context", [&] {
         tavla::OpenGLRender::UnInit(es);
         ReleaseEGL(es);
         ASSERT_EQ(InitGL(es), 0);
         ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
       }},
  };
  for (const Change& c : changes) {
    c.apply();
    Frame();
    Frame();
    EXPECT_EQ(tavla::PageLayerRedraws(), redraws + 1) << c.name;
    redraws = tavla::PageLayerRedraws();
  }
}

}  // namespace
