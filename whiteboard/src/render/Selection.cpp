/*
 * Finds the mark under a point and draws the box around a selected one. HandleDrawDatas and
 * CheckDrawDataSelect take the manager lock and run Walk, which goes through the current page from
 * its last mark to its first and stops at the first hit or held corner. A move-mode hit is stored
 * in the DrawContext, and drawSelectionBox later draws from the stored selectRect. Page
 * coordinates span 2 units across the page view, so hit margins and handle sizes given in pixels
 * are converted by PixelsToViewUnits first.
 */
#include "render/Selection.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"
#include "render/Rasterizer.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Hidden and undone marks stay in the page's list, so they have to be skipped here or they would
// still catch the point.
bool TakesPart(const GLDrawData* s) {
  return s != nullptr && s->isShow && !s->undoMark && !s->points.empty() && s->shapeType != kShapeLaser;
}

// The shared walk; `hit` receives the stroke under the point. Returns true
// when the walk ended on a held corner.
bool Walk(const char* name, int mode, float x, float y, PageInfo* page, GLDrawData** hit) {
  // Both callers have checked that the context and the page exist and hold the manager lock during
  // the walk.
  DrawContext* ctx = DrawManager::getInstance()->m_Context;
  *hit = nullptr;
  // Counting down lets the mark added last win where marks overlap. The test comes before the
  // decrement, so the unsigned index ends at 0 and an empty page gives no pass.
  for (size_t i = page->drawDatas.size(); i-- > 0;) {
    GLDrawData* s = page->drawDatas[i];
    if (!TakesPart(s)) continue;
    if (mode == kHitText && s->shapeType != kShapeText) continue;
    float rect[4];
    if (!GetDrawDataBounds(s->shapeType, s->points, s->lineSize, rect)) continue;
    TAVLA_LOG(kLogDebug, "%s rect=( point1(%f, %f), point2(%f, %f) )", name, rect[0], rect[1], rect[2], rect[3]);
    // A text mark is hit on its exact box; the others get the margin, which makes a thin
    // horizontal or vertical line easier to hit.
    if (s->shapeType != kShapeText) InflateRect(rect, kHitMarginPixels);
    // Handles come before the box test because they reach outside the box, where PointInRect on
    // the box alone would miss them.
    if (s->shapeType == kShapeImage && ctx->isImageSelected) {
      float corners[8];
      RectCorners(rect, corners);
      int picked = -1;
      // The first match ends the loop, so where the handles of a small image overlap the lowest
      // corner number wins.
      for (int c = 0; c < 4 && picked < 0; ++c) {
        float handle[4];
        CornerHandleRect(corners[2 * c], corners[2 * c + 1], ctx->cornerHandleSize, handle);
        if (PointInRect(handle, x, y)) picked = c;
      }
      if (picked >= 0) {
        TAVLA_LOG(kLogDebug, "ZOOM POSITION PICK %d", picked);
        ctx->isCornerPicked = 1;
        ctx->selectCorner = picked;
      } else {
        TAVLA_LOG(kLogDebug, "ZOOM POSITION NOT PICK");
      }
      // Tests the stored flag, not `picked`: a corner held since an earlier call also ends the
      // walk, even when the point has left the handle. `*hit` is still null then.
      if (ctx->isCornerPicked == 1) return true;
    }
    if (PointInRect(rect, x, y)) {
      *hit = s;
      if (mode == kHitMove) {
        TAVLA_LOG(kLogDebug, "%s Pick One Element,(%f, %f, %f, %f)", name, rect[0], rect[1], rect[2], rect[3]);
        const float px = PixelsToViewUnits(kHitMarginPixels, 0), py = PixelsToViewUnits(kHitMarginPixels, 1);
        // Set for a picked mark of any shape, not for images alone.
        ctx->isImageSelected = 1;
        // For non-text marks this rectangle already includes the hit margin; selectCorners below
        // lies one further margin out, in the corner order of RectCorners.
        std::copy(rect, rect + 4, ctx->selectRect);
        ctx->selectDrawId = s->drawId;
        const float c[8] = {rect[0] - px, rect[1] + py, rect[0] - px, rect[3] - py,
                            rect[2] + px, rect[1] + py, rect[2] + px, rect[3] - py};
        std::copy(c, c + 8, ctx->selectCorners);
      }
      return false;
    }
  }
  return false;
}

}  // namespace

// The page view is 2 units wide and 2 high, whatever its pixel size: 2 pixels of a 1000 pixel wide
// view are 2 * 2 / 1000 = 0.004 units. Without a usable view the result is 0, so margins vanish
// and nothing is divided by zero.
float PixelsToViewUnits(float n, int axis) {
  const DrawContext* ctx = DrawManager::getInstance()->m_Context;
  if (ctx == nullptr || ctx->pageViewWidth <= 0 || ctx->pageViewHeight <= 0) return 0.0f;
  return axis == 0 ? 2.0f * n / ctx->pageViewWidth : 2.0f * n / ctx->pageViewHeight;
}

bool GetDrawDataBounds(int shapeType, const std::vector<float>& points, int lineSize, float* r) {
  if (points.size() < 2) return false;
  const float x0 = points[0], y0 = points[1];
  // A mark with a single point uses it for both ends; the line width added below then gives the
  // box some extent.
  const float x1 = points.size() >= 4 ? points[2] : x0, y1 = points.size() >= 4 ? points[3] : y0;
  DrawManager* mgr = DrawManager::getInstance();
  switch (shapeType) {
    case kShapePen: {
      // Starts inside out at the page limits, so the first point within -1..1 sets both the
      // minimum and the maximum.
      float minX = 1, maxX = -1, minY = 1, maxY = -1;
      for (size_t i = 0; i + 1 < points.size(); i += 2) {
        minX = std::min(minX, points[i]);
        maxX = std::max(maxX, points[i]);
        minY = std::min(minY, points[i + 1]);
        maxY = std::max(maxY, points[i + 1]);
      }
      r[0] = minX;
      r[1] = maxY;
      r[2] = maxX;
      r[3] = minY;
      break;
    }
    case kShapeTriangle:
      // The two points give the middle and one side of the triangle; the other side is mirrored
      // about x0. With x0 = 0.1 and x1 = 0.4 it lies at 2 * 0.1 - 0.4 = -0.2.
      r[0] = 2 * x0 - x1;
      r[1] = y1;
      r[2] = x1;
      r[3] = y0;
      break;
    case kShapeCircle: {
      float p[4] = {x0, y0, x1, y1};
      // The points are the ends of a diameter. The radius is taken in screen space because page
      // units differ in length along x and y on a view that is not square. Screen points (100,
      // 100) and (160, 180) are 100 apart: centre (130, 140), radius 50, box 80..180 by 90..190.
      mgr->pageToScreen(p, 4);
      const float cx = (p[0] + p[2]) / 2, cy = (p[1] + p[3]) / 2;
      const float rad = std::sqrt((p[2] - p[0]) * (p[2] - p[0]) + (p[3] - p[1]) * (p[3] - p[1])) / 2;
      // Back to page coordinates, the space of the other rectangles.
      float q[4] = {cx - rad, cy - rad, cx + rad, cy + rad};
      mgr->screenToPage(q[0], q[1]);
      mgr->screenToPage(q[2], q[3]);
      std::copy(q, q + 4, r);
      break;
    }
    case kShapeText:
      r[0] = x0;
      r[1] = y0;
      r[2] = x1;
      r[3] = y1;
      // Returns early, since a text box is not widened by the line size.
      return true;
    case kShapeLine: case kShapeRect: case kShapeEllipse: case kShapeDashLine: case kShapeArrow:
    case kShapeBlockArrow: case kShapeLineArrow: case kShapeImage:
      r[0] = x0;
      r[1] = y0;
      r[2] = x1;
      r[3] = y1;
      break;
    default:
      return false;
  }
  if (lineSize > 0) {
    const DrawContext* ctx = mgr->m_Context;
    const ESContext* es = mgr->esContext;
    float wd = es != nullptr ? static_cast<float>(es->width) : 0, hd = es != nullptr ? static_cast<float>(es->height) : 0;
    // On a board with a fixed scale the line width is measured against the whiteboard view instead
    // of the surface.
    if (ctx != nullptr && ctx->docId == 0 && ctx->fixedScale > 0) {
      wd = static_cast<float>(ctx->wbViewWidth);
      hd = static_cast<float>(ctx->wbViewHeight);
    }
    const float g = lineSize / 2.0f;
    // Half the line width on each side, in page units: line size 8 on a width of 1600 gives 2 * 4
    // / 1600 = 0.005. An unknown size adds nothing.
    const float gx = wd > 0 ? 2 * g / wd : 0, gy = hd > 0 ? 2 * g / hd : 0;
    // The signs follow the direction of the rectangle, so it grows outwards either way round. With
    // equal sides the else branch still opens it, leaving it reversed, which PointInRect accepts.
    if (r[2] > r[0]) {
      r[0] -= gx;
      r[2] += gx;
    } else {
      r[0] += gx;
      r[2] -= gx;
    }
    if (r[3] > r[1]) {
      r[1] -= gy;
      r[3] += gy;
    } else {
      r[1] += gy;
      r[3] -= gy;
    }
  }
  return true;
}

void InflateRect(float* r, int n) {
  const float px = PixelsToViewUnits(static_cast<float>(n), 0), py = PixelsToViewUnits(static_cast<float>(n), 1);
  r[0] -= px;
  r[1] += py;
  r[2] += px;
  r[3] -= py;
}

// The edges count as inside, so a box without extent is still hit at its own point.
bool PointInRect(const float* r, float x, float y) {
  return std::min(r[0], r[2]) <= x && x <= std::max(r[0], r[2]) && std::min(r[1], r[3]) <= y &&
         y <= std::max(r[1], r[3]);
}

// The position in this order is also the corner number that Walk stores in selectCorner.
void RectCorners(const float* r, float* c) {
  const float v[8] = {r[0], r[1], r[0], r[3], r[2], r[1], r[2], r[3]};
  std::copy(v, v + 8, c);
}

// The square reaches n pixels to each side of the corner, as drawCornerHandle draws it, so the
// visible handle is the area that can be picked.
void CornerHandleRect(float x, float y, int n, float* r) {
  const float px = PixelsToViewUnits(static_cast<float>(n), 0), py = PixelsToViewUnits(static_cast<float>(n), 1);
  r[0] = x - px;
  r[1] = y + py;
  r[2] = x + px;
  r[3] = y - py;
}

// The mark is hidden, not removed from the page. A second call at the same point therefore reaches
// the mark beneath it.
std::string OpenGLRender::HandleDrawDatas(float x, float y, int mode) {
  static const char* kName = "tavla::OpenGLRender::HandleDrawDatas";
  TAVLA_LOG(kLogDebug, "%s down draw point:(%f, %f)", kName, x, y);
  DrawManager* mgr = DrawManager::getInstance();
  std::string result;
  {
    // The inner block releases this hold on the lock before the repaint is requested.
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    PageInfo* page = mgr->getCurrentPageInfo();
    if (page == nullptr || mgr->m_Context == nullptr) return result;
    DrawContext* ctx = mgr->m_Context;
    GLDrawData* hit = nullptr;
    if (Walk(kName, mode, x, y, page, &hit)) return ctx->selectDrawId;
    if (hit != nullptr) {
      hit->isShow = 0;
      TAVLA_LOG(kLogDebug, "%s Delete Element Success", kName);
      result = hit->drawId;
    } else {
      ctx->isImageSelected = 0;
      ctx->drawId.clear();
    }
  }
  // Runs after a miss too, because the selection has just been cleared and its box has to
  // disappear.
  mgr->NotifyPaintMessage();
  return result;
}

GLDrawData* OpenGLRender::CheckDrawDataSelect(int mode, float x, float y) {
  static const char* kName = "tavla::OpenGLRender::CheckDrawDataSelect";
  TAVLA_LOG(kLogDebug, "%s down draw point:(%f, %f)", kName, x, y);
  DrawManager* mgr = DrawManager::getInstance();
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  PageInfo* page = mgr->getCurrentPageInfo();
  if (page == nullptr || mgr->m_Context == nullptr) return nullptr;
  DrawContext* ctx = mgr->m_Context;
  GLDrawData* hit = nullptr;
  // A held corner returns null like a miss does, but leaves the selection as it is so that the
  // corner can go on being used.
  if (Walk(kName, mode, x, y, page, &hit)) return nullptr;
  if (hit == nullptr) {
    ctx->isImageSelected = 0;
    ctx->drawId.clear();
    ctx->selectDrawData = nullptr;
    mgr->NotifyPaintMessage();
    return nullptr;
  }
  // Text mode changes no selection on a hit, so it needs no repaint here.
  if (mode == kHitMove) mgr->NotifyPaintMessage();
  return hit;
}

// Draws lines parallel to an axis: equal x values make a vertical line, and anything else is drawn
// horizontally at y0. Dashes run from the lower to the higher coordinate, whichever end is given
// first.
void drawDashedDirectLine(float x0, float y0, float x1, float y1, int dashPixels) {
  if (x0 == x1 && y0 == y1) return;
  DrawManager* mgr = DrawManager::getInstance();
  const bool vertical = x0 == x1;
  float from = vertical ? std::min(y0, y1) : std::min(x0, x1);
  const float end = vertical ? std::max(y0, y1) : std::max(x0, x1);
  // Page units are spread over the page view, on boards and documents alike.
  const DrawContext* ctx = mgr->m_Context;
  const float S = ctx == nullptr ? 0.0f : static_cast<float>(vertical ? ctx->pageViewHeight : ctx->pageViewWidth);
  if (S <= 0) return;
  const float L = 2.0f * dashPixels / S;
  int iterations = 0;
  while (from <= end) {
    // Also ends the loop when `from` cannot advance, as with a dash length of 0.
    if (++iterations >= kMaxDashIterations) {
      TAVLA_LOG(kLogError, "Draw(%d) deadlock [DashLine] 1 glFrom:%f, glDest:%f, glDashLen:%f", g_drawCount, from,
                end, L);
      break;
    }
    // Cuts the last dash at the end of the line.
    const float to = std::min(from + L, end);
    float v[4] = {vertical ? x0 : from, vertical ? from : y0, vertical ? x0 : to, vertical ? to : y0};
    mgr->pageToGL(v, 4);
    DrawVertices2D(GL_LINES, v, 2);
    from += 2 * L;
  }
}

void drawCornerHandle(float x, float y, int size) {
  const float sx = PixelsToViewUnits(static_cast<float>(size), 0), sy = PixelsToViewUnits(static_cast<float>(size), 1);
  // Left pair, then right pair: the order in which a strip of four vertices fills the whole
  // square.
  float v[8] = {x - sx, y + sy, x - sx, y - sy, x + sx, y + sy, x + sx, y - sy};
  DrawManager::getInstance()->pageToGL(v, 8);
  DrawVertices2D(GL_TRIANGLE_STRIP, v, 4);
}

void drawSelectionBox(DrawContext* ctx) {
  SetDrawColor(64, 64, 64, 255);
  const float* r = ctx->selectRect;
  // Neighbouring corners copy the same float, so the exact comparison in drawDashedDirectLine
  // recognises the vertical edges.
  const float c0x = r[0], c0y = r[1], c1x = r[0], c1y = r[3], c2x = r[2], c2y = r[1], c3x = r[2], c3y = r[3];
  drawDashedDirectLine(c1x, c1y, c0x, c0y, kSelectionDashPixels);
  drawDashedDirectLine(c1x, c1y, c3x, c3y, kSelectionDashPixels);
  drawDashedDirectLine(c3x, c3y, c2x, c2y, kSelectionDashPixels);
  drawDashedDirectLine(c0x, c0y, c2x, c2y, kSelectionDashPixels);
  drawCornerHandle(c0x, c0y, ctx->cornerHandleSize);
  drawCornerHandle(c1x, c1y, ctx->cornerHandleSize);
  drawCornerHandle(c2x, c2y, ctx->cornerHandleSize);
  drawCornerHandle(c3x, c3y, ctx->cornerHandleSize);
}

}  // namespace tavla
