/*
 * Pins down the drawing defaults and what Init and the view save and restore pair do to them. Init
 * resets the tool but keeps the page, interval and scale, and it reaches beyond the context to the
 * engine's local document table. Saving and restoring covers both the page view and the surface
 * size held in esContext.
 */
#include "DrawContext.h"

#include "EngineFixture.h"
#include "HandleEvent.h"
#include "opengles/ESContext.h"

namespace {

class DrawContextTest : public tavlatest::EngineTest {};

TEST_F(DrawContextTest, DefaultsAndInit) {
  tavla::DrawContext ctx;
  EXPECT_EQ(ctx.roomId, -1);
  EXPECT_EQ(ctx.docId, 0);
  EXPECT_EQ(ctx.pageId, 1);
  EXPECT_EQ(ctx.drawStatus, tavla::DRAW_STATUS_PEN);
  EXPECT_EQ(ctx.shapeType, 1);
  EXPECT_EQ(ctx.lineWidth, 1);
  EXPECT_EQ(ctx.interval, 15);
  EXPECT_EQ(ctx.serInterval, 50);
  EXPECT_FLOAT_EQ(ctx.fixedScale, 1.3333334f);
  EXPECT_EQ(ctx.cornerHandleSize, 3);
  EXPECT_EQ(ctx.isClipToView, 1);
  // Red is in the top byte and alpha in the lowest, so 255 is opaque black.
  EXPECT_EQ(ctx.lineColor.rgba, 255u);

  ctx.lineColor.set(255, 0, 0, 255);
  ctx.lineWidth = 5;
  ctx.drawStatus = tavla::DRAW_STATUS_ZOOM;
  ctx.pageId = 7;
  ctx.interval = 30;
  ctx.fixedScale = 2.0f;
  ctx.handleEvents.push_back(std::shared_ptr<tavla::HandleEvent>(tavla::HandleEvent::shareRecord(3)));
  {
    // The table belongs to the engine and has its own lock, released before Init runs.
    std::lock_guard<std::mutex> hold(mgr->localDocLock);
    mgr->localDocs[5] = "/x.pdf";
  }
  ctx.Init();
  EXPECT_EQ(ctx.drawStatus, tavla::DRAW_STATUS_PEN);
  EXPECT_EQ(ctx.lineColor.rgba, 255u);
  EXPECT_EQ(ctx.lineWidth, 1);
  EXPECT_EQ(ctx.pageId, 7);
  EXPECT_EQ(ctx.interval, 30);
  EXPECT_FLOAT_EQ(ctx.fixedScale, 2.0f);
  EXPECT_TRUE(ctx.handleEvents.empty());
  EXPECT_TRUE(mgr->localDocs.empty());
}

TEST_F(DrawContextTest, SaveAndRestoreView) {
  tavla::DrawContext& ctx = *mgr->m_Context;
  mgr->esContext->width = 800;
  mgr->esContext->height = 600;
  ctx.pageViewX = 1;
  ctx.pageViewY = 2;
  ctx.pageViewWidth = 3;
  ctx.pageViewHeight = 4;
  ctx.saveView();
  // Overwrites everything that was saved, so the checks can pass only if restoreView writes the
  // values back.
  ctx.pageViewX = ctx.pageViewY = ctx.pageViewWidth = ctx.pageViewHeight = 0;
  mgr->esContext->width = mgr->esContext->height = 10;
  ctx.restoreView();
  EXPECT_EQ((std::vector<int>{ctx.pageViewX, ctx.pageViewY, ctx.pageViewWidth, ctx.pageViewHeight}),
            (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(mgr->esContext->width, 800);
  EXPECT_EQ(mgr->esContext->height, 600);
}

}  // namespace
