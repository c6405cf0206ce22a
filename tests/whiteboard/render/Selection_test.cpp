/*
 * Checks which mark a press at a given point picks, deletes or selects. Marks are built by hand
 * and appended to one page, then probed through HandleDrawDatas, which answers with an id, or
 * CheckDrawDataSelect, which answers with the mark itself. Both also write to the shared
 * mgr->m_Context, so a press can change what later presses in the same test find. Coordinates are
 * view units from -1 to 1 with y pointing up.
 */
#include "render/Selection.h"

#include <gtest/gtest.h>

#include "../EngineFixture.h"
#include "DocInfo.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"

namespace {

constexpr int64_t kRoom = 7;
constexpr int kSide = 400;  // surface and page area, pixels

// Hit tests on board 0 of a 400 x 400 surface; no GL is needed.
class SelectionTest : public tavlatest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mgr->esContext->width = kSide;
    mgr->esContext->height = kSide;
    mgr->NewRoom(kRoom);
    auto* c = mgr->m_Context;
    c->roomId = kRoom;
    c->docId = 0;
    c->pageId = 1;
    c->fixedScale = 0;
    c->pageViewWidth = c->pageViewHeight = kSide;
  }
  // The 400 pixels span 2 view units, so one pixel is 0.005 and U(2) is 0.01.
  float U(float pixels) const { return 2.0f * pixels / kSide; }
  // Points are x, y pairs in view units. Marks stack in the order they are added, and n_ keeps
  // their ids distinct, starting with "7-0-1-1-t-user-1-0".
  tavla::GLDrawData* Add(int shape, std::vector<float> points, int lineSize = 1) {
    auto* s = new tavla::GLDrawData();
    s->drawId = "7-0-1-" + std::to_string(++n_) + "-t-user-1-0";
    s->shapeType = shape;
    s->lineSize = lineSize;
    s->points = std::move(points);
    mgr->getPageInfo(kRoom, 0, 1)->append(s, true);
    return s;
  }
  int n_ = 0;
};

TEST_F(SelectionTest, TheLaterOfTwoOverlappingMarksIsDeleted) {
  // Both rectangles cover (0, 0), the point pressed below.
  auto* first = Add(tavla::kShapeRect, {-0.5f, 0.5f, 0.5f, -0.5f});
  auto* second = Add(tavla::kShapeRect, {-0.2f, 0.2f, 0.8f, -0.8f});
  EXPECT_EQ(tavla::OpenGLRender::HandleDrawDatas(0, 0, tavla::kHitDelete), second->drawId);
  EXPECT_EQ(second->isShow, 0);
  EXPECT_EQ(first->isShow, 1);
  // Hidden now, so the next press finds the first one.
  EXPECT_EQ(tavla::OpenGLRender::HandleDrawDatas(0, 0, tavla::kHitDelete), first->drawId);
  // Empty board: nothing hit, the selection and the current id are cleared.
  mgr->m_Context->isImageSelected = 1;
  // Stale values, so that the clearing can be seen.
  mgr->m_Context->drawId = "x";
  EXPECT_EQ(tavla::OpenGLRender::HandleDrawDatas(0, 0, tavla::kHitDelete), "");
  EXPECT_EQ(mgr->m_Context->isImageSelected, 0);
  EXPECT_EQ(mgr->m_Context->drawId, "");
}

TEST_F(SelectionTest, PenIsHitHalfItsWidthPlusTwoPixelsOutsideItsPoints) {
  auto* pen = Add(tavla::kShapePen, {0.0f, 0.0f, 0.1f, 0.0f}, 10);
  tavla::GLDrawData* hit;
  (void)pen;
  struct Case {
    float x, y;
    bool hit;
  };
  // Half of width 10 plus 2 makes a reach of 7 pixels: 6.5 hits and 7.5 misses, past either end
  // and on both sides of the middle.
  const Case cases[] = {
      {U(-6.5f), 0, true}, {U(-7.5f), 0, false}, {0.1f + U(6.5f), 0, true}, {0.1f + U(7.5f), 0, false},
      {0.05f, U(6.5f), true}, {0.05f, U(7.5f), false}, {0.05f, U(-6.5f), true}, {0.05f, U(-7.5f), false},
  };
  for (const Case& c : cases) {
    hit = tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitMove, c.x, c.y);
    EXPECT_EQ(hit != nullptr, c.hit) << c.x << "," << c.y;
  }
}

TEST_F(SelectionTest, TextIsHitOnlyInsideItsBoxAndLaserNever) {
  // One pixel outside this box already misses, so the size of 20 adds no margin.
  auto* text = Add(tavla::kShapeText, {-0.5f, 0.5f, 0.0f, 0.25f}, 20);
  text->fontInfo = new tavla::GLFontInfo();
  Add(tavla::kShapeLaser, {0.5f, 0.5f}, 20);
  // Centred on (0.5, -0.5), where the text-mode press below must still find nothing.
  Add(tavla::kShapeRect, {0.4f, -0.4f, 0.6f, -0.6f});
  EXPECT_EQ(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitText, -0.25f, 0.4f), text);
  EXPECT_EQ(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitText, -0.5f - U(1), 0.4f), nullptr);
  EXPECT_EQ(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitText, -0.25f, 0.25f - U(1)), nullptr);
  // Text mode sees only text.
  EXPECT_EQ(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitText, 0.5f, -0.5f), nullptr);
  EXPECT_EQ(tavla::OpenGLRender::HandleDrawDatas(0.5f, 0.5f, tavla::kHitDelete), "");
}

TEST_F(SelectionTest, PressNearTheCornerOfASelectedImageReportsTheCorner) {
  auto* image = Add(tavla::kShapeImage, {-0.5f, 0.5f, 0.5f, -0.5f}, 0);
  // This press selects the image; the corner presses below depend on it.
  ASSERT_EQ(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitMove, 0, 0), image);
  auto* c = mgr->m_Context;
  EXPECT_EQ(c->isImageSelected, 1);
  EXPECT_EQ(c->selectDrawId, image->drawId);
  // The hit box has a 2-pixel margin: its corners are 2 pixels out.
  struct Case {
    float x, y;
    int corner;
  };
  // Corners count top left, bottom left, top right, bottom right. The third press is 2.5 pixels
  // off its corner on both axes, about 3.5 diagonally, and still counts.
  const Case cases[] = {{-0.5f - U(2), 0.5f + U(2), 0}, {-0.5f - U(4), -0.5f - U(4), 1},
                        {0.5f + U(4.5f), 0.5f + U(4.5f), 2}, {0.5f, -0.5f, 3}};
  for (const Case& k : cases) {
    c->isCornerPicked = 0;
    // A corner press returns null just as a miss does; only the flag tells them apart.
    EXPECT_EQ(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitMove, k.x, k.y), nullptr);
    EXPECT_EQ(c->isCornerPicked, 1);
    EXPECT_EQ(c->selectCorner, k.corner);
  }
  // Further than 3 pixels from every corner: the image itself is picked.
  c->isCornerPicked = 0;
  EXPECT_EQ(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitMove, -0.5f + U(6), 0.5f - U(6)), image);
  EXPECT_EQ(c->isCornerPicked, 0);
}

TEST_F(SelectionTest, BoundsAndRectangleHelpers) {
  float r[4];
  // A line drawn right to left: the 2-pixel margin shrinks its box.
  ASSERT_TRUE(tavla::GetDrawDataBounds(tavla::kShapeLine, {0.5f, 0, -0.5f, 0}, 0, r));
  tavla::InflateRect(r, 2);
  EXPECT_FLOAT_EQ(r[0], 0.5f - U(2));
  EXPECT_FLOAT_EQ(r[2], -0.5f + U(2));
  EXPECT_FALSE(tavla::GetDrawDataBounds(tavla::kShapeLaser, {0, 0}, 4, r));
  EXPECT_FALSE(tavla::GetDrawDataBounds(99, {0, 0, 1, 1}, 4, r));
  // Right edge and bottom come first here: the corners may be in either order, and the border
  // counts as inside.
  const float box[4] = {0.5f, -0.5f, -0.5f, 0.5f};
  EXPECT_TRUE(tavla::PointInRect(box, 0.5f, 0.5f));
  EXPECT_FALSE(tavla::PointInRect(box, 0.51f, 0));
  mgr->m_Context->pageViewWidth = 0;
  EXPECT_EQ(tavla::PixelsToViewUnits(10, 0), 0.0f);
}

}  // namespace
