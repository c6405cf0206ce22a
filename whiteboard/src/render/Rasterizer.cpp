#include "render/Rasterizer.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>

#include "DrawManager.h"
#include "GLDrawData.h"
#include "opengles/ESContext.h"
#include "render/GLErrors.h"
#include "render/OpenGLRender.h"
#include "utility/PrintLog.h"

namespace tavla {

float g_quadVertices[kQuadVertexFloats];
float g_penPoints[kPenPointFloats];
float g_lineWidth = 1.0f;
int g_isFill = 0;
PageInfo* pPI = nullptr;
int32_t g_curDocId = 0;
int g_drawCount = 0;

namespace {

DrawManager* Mgr() { return DrawManager::getInstance(); }

void PageToScreen(float* v, int n) { Mgr()->pageToScreen(v, n); }
void ScreenToGL(float* v, int n) { Mgr()->screenToGL(v, n); }

// The four corners of a quad of half-width h around segment p0-p1, in the
// order a triangle strip needs; false for a zero-length segment.
bool SegmentQuad(float x0, float y0, float x1, float y1, float h, float* out) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0f)) return false;
  const float nx = (y0 - y1) / len, ny = (x1 - x0) / len;
  out[0] = x0 - h * nx;
  out[1] = y0 - h * ny;
  out[2] = x0 + h * nx;
  out[3] = y0 + h * ny;
  out[4] = x1 - h * nx;
  out[5] = y1 - h * ny;
  out[6] = x1 + h * nx;
  out[7] = y1 + h * ny;
  return true;
}

// The first two points of a stroke in window pixels; false with fewer.
bool TwoScreenPoints(const std::vector<float>& points, float* p) {
  if (points.size() < 4) return false;
  std::copy(points.begin(), points.begin() + 4, p);
  PageToScreen(p, 4);
  return true;
}

void DrawScreenVertices(unsigned int mode, float* v, int count) {
  ScreenToGL(v, count * 2);
  DrawVertices2D(mode, v, count);
}

}  // namespace

void DrawVertices2D(unsigned int mode, const float* vertices, int count) {
  if (count <= 0 || g_aPositionLocation1 < 0) return;
  TAVLA_GL(glVertexAttribPointer(static_cast<GLuint>(g_aPositionLocation1), 2, GL_FLOAT, GL_FALSE, 0, vertices));
  TAVLA_GL(glDrawArrays(mode, 0, count));
}

void SetDrawColor(int r, int g, int b, int a) {
  TAVLA_GL(glUniform4f(g_uColorLocation, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f));
}

void drawThickLine(float x0, float y0, float x1, float y1, int type) {
  DrawManager* mgr = Mgr();
  if (mgr == nullptr || mgr->esContext == nullptr) return;
  float p[8] = {x0, y0, x1, y1};
  if (g_lineWidth <= 1.0f) {
    mgr->pageToGL(p, 4);
    DrawVertices2D(GL_LINES, p, 2);
    return;
  }
  PageToScreen(p, 4);
  const float w = g_lineWidth;
  if (type == 3 && p[0] != p[2]) {
    if (p[2] > p[0]) {
      p[0] -= w / 2;
      p[2] += w / 2;
    } else {
      p[0] += w / 2;
      p[2] -= w / 2;
    }
  }
  float quad[8];
  if (!SegmentQuad(p[0], p[1], p[2], p[3], w / 2, quad)) return;
  DrawScreenVertices(GL_TRIANGLE_STRIP, quad, 4);
  if (type == 2 && w >= 3.0f) {
    GLCircle(p[0], p[1], w * 0.5f, true).draw();
    GLCircle(p[2], p[3], w * 0.5f, true).draw();
  }
}

void drawPolyline(const float* values, int count) {
  const float h = g_lineWidth / 2;
  int n = 0;
  for (int i = 0; i + 3 < count && n + 8 <= kQuadVertexFloats; i += 2) {
    const float dx = values[i + 2] - values[i], dy = values[i + 3] - values[i + 1];
    if (std::sqrt(dx * dx + dy * dy) <= 1e-6f) continue;
    SegmentQuad(values[i], values[i + 1], values[i + 2], values[i + 3], h, g_quadVertices + n);
    n += 8;
  }
  if (n == 0) return;
  DrawScreenVertices(GL_TRIANGLE_STRIP, g_quadVertices, n / 2);
}

GLCircle::GLCircle(float cx, float cy, float radius, bool fill)
    : cx_(cx), cy_(cy), radius_(radius), fill_(fill), vertices_(2 * (kCircleRimPoints + 2)) {
  vertices_[0] = cx;
  vertices_[1] = cy;
  for (int k = 0; k < kCircleRimPoints; ++k) {
    const float a = static_cast<float>(k) / (kCircleRimPoints - 1) * kTwoPi;
    vertices_[2 * (k + 1)] = cx + radius * std::sin(a);
    vertices_[2 * (k + 1) + 1] = cy + radius * std::cos(a);
  }
}

void GLCircle::draw() {
  if (fill_) {
    DrawScreenVertices(GL_TRIANGLE_FAN, vertices_.data(), kCircleRimPoints + 1);
    return;
  }
  // The extra point repeats the second rim point so the joint overlaps.
  vertices_[2 * (kCircleRimPoints + 1)] = vertices_[4];
  vertices_[2 * (kCircleRimPoints + 1) + 1] = vertices_[5];
  drawPolyline(vertices_.data() + 2, 2 * (kCircleRimPoints + 1));
}

void drawPenPolyline(const std::vector<float>& points) {
  const int total = static_cast<int>(points.size() / 2);
  if (total < 2) return;
  // Long strokes go in pieces that share their joint point, so no stroke is
  // too long to be seen.
  for (int start = 0; start < total - 1; start += kMaxPenPointsPerDraw - 1) {
    const int n = std::min(kMaxPenPointsPerDraw, total - start);
    std::copy(points.begin() + 2 * start, points.begin() + 2 * (start + n), g_penPoints);
    PageToScreen(g_penPoints, 2 * n);
    drawPolyline(g_penPoints, 2 * n);
  }
}

void drawRectangle(const std::vector<float>& points) {
  if (points.size() < 4) return;
  const float x0 = points[0], y0 = points[1], x1 = points[2], y1 = points[3];
  if (g_isFill) {
    float v[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    Mgr()->pageToGL(v, 8);
    DrawVertices2D(GL_TRIANGLE_FAN, v, 4);
    return;
  }
  drawThickLine(x0, y0, x0, y1, 3);
  drawThickLine(x0, y1, x1, y1, 3);
  drawThickLine(x1, y1, x1, y0, 3);
  drawThickLine(x1, y0, x0, y0, 3);
}

void drawTriangle(const std::vector<float>& points) {
  if (points.size() < 4) return;
  const float ax = points[0], ay = points[1], bx = points[2], by = points[3];
  const float cx = 2 * ax - bx, cy = by;
  if (g_isFill) {
    float v[6] = {ax, ay, bx, by, cx, cy};
    Mgr()->pageToGL(v, 6);
    DrawVertices2D(GL_TRIANGLE_FAN, v, 3);
    return;
  }
  drawThickLine(ax, ay, bx, by, 2);
  drawThickLine(bx, by, cx, cy, 2);
  drawThickLine(cx, cy, ax, ay, 2);
}

void drawCircle(const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  const float dx = p[2] - p[0], dy = p[3] - p[1];
  GLCircle((p[0] + p[2]) / 2, (p[1] + p[3]) / 2, std::sqrt(dx * dx + dy * dy) / 2, g_isFill != 0).draw();
}

void drawEllipse(const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  constexpr int kRim = 31;
  const float cx = (p[0] + p[2]) / 2, cy = (p[1] + p[3]) / 2;
  const float ax = std::fabs(p[2] - p[0]) / 2, ay = std::fabs(p[3] - p[1]) / 2;
  float v[2 * (kRim + 2)];
  v[0] = cx;
  v[1] = cy;
  for (int k = 0; k < kRim; ++k) {
    const float a = static_cast<float>(k) / (kRim - 1) * kTwoPi;
    v[2 * (k + 1)] = cx + ax * std::cos(a);
    v[2 * (k + 1) + 1] = cy + ay * std::sin(a);
  }
  if (g_isFill) {
    DrawScreenVertices(GL_TRIANGLE_FAN, v, kRim + 1);
    return;
  }
  v[2 * (kRim + 1)] = v[4];
  v[2 * (kRim + 1) + 1] = v[5];
  drawPolyline(v + 2, 2 * (kRim + 1));
}

void drawDashLine(float x0, float y0, float x1, float y1, int dash) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0f) || dash <= 0) return;
  const float sx = dx / len * dash, sy = dy / len * dash;
  float cx = x0, cy = y0;
  for (int k = 0; len / dash * 0.5f >= k; ++k) {
    float seg[4] = {cx, cy, cx + sx, cy + sy};
    Mgr()->screenToDraw(seg, 4);
    drawThickLine(seg[0], seg[1], seg[2], seg[3], 2);
    cx += 2 * sx;
    cy += 2 * sy;
  }
}

void drawArrow(const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  TAVLA_GL(glLineWidth(1.0f));
  const float dx = p[2] - p[0], dy = p[3] - p[1];
  const float L = std::sqrt(dx * dx + dy * dy);
  if (L <= 1e-6f) return;
  const float ux = dx / L, uy = dy / L, px = -uy, py = ux;
  const float bx = p[2] - 10 * ux, by = p[3] - 10 * uy;
  float shaft[6] = {bx + 4 * px, by + 4 * py, bx - 4 * px, by - 4 * py, p[0], p[1]};
  DrawScreenVertices(GL_TRIANGLE_FAN, shaft, 3);
  float head[6] = {p[2], p[3], bx + 8 * px, by + 8 * py, bx - 8 * px, by - 8 * py};
  DrawScreenVertices(GL_TRIANGLE_FAN, head, 3);
  TAVLA_GL(glLineWidth(1.0f));
}

void drawArrowMark1(const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  TAVLA_GL(glLineWidth(10.0f));
  const float dx = p[2] - p[0], dy = p[3] - p[1];
  const float L = std::sqrt(dx * dx + dy * dy);
  if (L > 1e-6f) {
    const float ux = dx / L, uy = dy / L, px = -uy, py = ux;
    const float mx = p[2] - dx / 3, my = p[3] - dy / 3;
    const float h = L * 0.6666667f * 0.2f;
    float shaft[8] = {mx + h / 2 * px, my + h / 2 * py, mx - h / 2 * px, my - h / 2 * py,
                      p[0] - h / 2 * px, p[1] - h / 2 * py, p[0] + h / 2 * px, p[1] + h / 2 * py};
    TAVLA_LOG(kLogDebug, "a=(%f,%f),b=(%f,%f),c=(%f,%f),d=(%f,%f)\n", shaft[0], shaft[1], shaft[2], shaft[3],
              shaft[6], shaft[7], shaft[4], shaft[5]);
    DrawScreenVertices(g_isFill ? GL_TRIANGLE_FAN : GL_LINE_LOOP, shaft, 4);
    float head[6] = {p[2], p[3], mx + h * px, my + h * py, mx - h * px, my - h * py};
    DrawScreenVertices(g_isFill ? GL_TRIANGLE_FAN : GL_LINE_LOOP, head, 3);
  }
  TAVLA_GL(glLineWidth(1.0f));
}

void drawLineArrow(const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  const float x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3];
  const float dx = x1 - x0, dy = y1 - y0;
  const float L = std::sqrt(dx * dx + dy * dy);
  if (L <= 1e-6f) return;
  const float theta = std::asin(std::min(1.0f, std::fabs(dx) / L));
  const float a = theta - 0.5235988f;
  const float b = 3.1415926f - a - 1.0471976f;
  float w1x, w2x, w1y, w2y;
  if (x1 > x0) {
    w1x = x1 - 20 * std::sin(a);
    w2x = x1 - 20 * std::sin(b);
  } else {
    w1x = x1 + 20 * std::sin(a);
    w2x = x1 + 20 * std::sin(b);
  }
  if (y1 > y0) {
    w1y = y1 - 20 * std::cos(a);
    w2y = y1 + 20 * std::cos(b);
  } else {
    w1y = y1 + 20 * std::cos(a);
    w2y = y1 - 20 * std::cos(b);
  }
  float shaft[4] = {x0, y0, x1, y1};
  DrawScreenVertices(GL_LINES, shaft, 2);
  float wing1[4] = {x1, y1, w1x, w1y};
  DrawScreenVertices(GL_LINES, wing1, 2);
  float wing2[4] = {x1, y1, w2x, w2y};
  DrawScreenVertices(GL_LINES, wing2, 2);
}

void drawLaserPoint(const std::vector<float>& points) {
  if (points.size() < 2) return;
  TAVLA_GL(glUniform4f(g_uColorLocation, 1.0f, 0.0f, 0.0f, 1.0f));
  float p[2] = {points[0], points[1]};
  PageToScreen(p, 2);
  const int d = std::max(static_cast<int>(g_lineWidth), kLaserMinDiameter);
  GLCircle(p[0], p[1], d / 2.0f, true).draw();
}

bool RasterizeStroke(const GLDrawData& stroke) {
  const std::vector<float>& pts = stroke.points;
  switch (stroke.shapeType) {
    case kShapePen: drawPenPolyline(pts); return true;
    case kShapeLine:
      if (pts.size() >= 4) drawThickLine(pts[0], pts[1], pts[2], pts[3], 2);
      return true;
    case kShapeRect: drawRectangle(pts); return true;
    case kShapeTriangle: drawTriangle(pts); return true;
    case kShapeCircle: drawCircle(pts); return true;
    case kShapeEllipse: drawEllipse(pts); return true;
    case kShapeDashLine: {
      float p[4];
      if (TwoScreenPoints(pts, p)) drawDashLine(p[0], p[1], p[2], p[3], kDashLineLength);
      return true;
    }
    case kShapeArrow: drawArrow(pts); return true;
    case kShapeBlockArrow: drawArrowMark1(pts); return true;
    case kShapeLineArrow: drawLineArrow(pts); return true;
    case kShapeLaser: drawLaserPoint(pts); return true;
    default: return false;
  }
}

void doSwapBuffers(ESContext* esContext) {
  if (esContext == nullptr || DrawManager::getInstance()->isOffScreen) return;
  if (esContext->display != nullptr && esContext->hDC != 0) glXSwapBuffers(esContext->display, esContext->hDC);
}

}  // namespace tavla
