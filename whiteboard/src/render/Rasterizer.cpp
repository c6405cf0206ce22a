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

// Scratch mesh of the immediate rasterisers.
StrokeMesh g_scratch;

// Segments of a disc of radius r: fine enough that its rim stays within a
// tenth of a pixel of the circle.
int DiscSegments(float r) { return std::min(64, std::max(12, static_cast<int>(std::ceil(kPi * r)) + 4)); }

// A filled disc in window pixels.
void AddDisc(StrokeMesh* m, float cx, float cy, float r) {
  const int n = DiscSegments(r);
  float px = cx, py = cy + r;
  for (int k = 1; k <= n; ++k) {
    const float a = static_cast<float>(k) / n * kTwoPi;
    const float qx = cx + r * std::sin(a), qy = cy + r * std::cos(a);
    m->triangle(cx, cy, px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

// The four corners of a quad of half-width h around segment p0-p1: p0 - hn,
// p0 + hn, p1 - hn, p1 + hn; false for a zero-length segment.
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

void AddQuad(StrokeMesh* m, const float* q) {
  m->triangle(q[0], q[1], q[2], q[3], q[4], q[5]);
  m->triangle(q[2], q[3], q[4], q[5], q[6], q[7]);
}

// One thick segment in window pixels (drawThickLine after its conversion).
void AddThickLine(StrokeMesh* m, float x0, float y0, float x1, float y1, int type) {
  const float w = g_lineWidth;
  if (w <= 1.0f) {
    const float v[4] = {x0, y0, x1, y1};
    m->add(GL_LINES, v, 2);
    return;
  }
  if (type == 3 && x0 != x1) {
    if (x1 > x0) {
      x0 -= w / 2;
      x1 += w / 2;
    } else {
      x0 += w / 2;
      x1 -= w / 2;
    }
  }
  float quad[8];
  if (!SegmentQuad(x0, y0, x1, y1, w / 2, quad)) return;
  AddQuad(m, quad);
  if (type == 2 && w >= kRoundWidth) {
    AddDisc(m, x0, y0, w * 0.5f);
    AddDisc(m, x1, y1, w * 0.5f);
  }
}

// A segment's quad (SegmentQuad's corners) split at the middle of both ends,
// so that the points of the centre line are vertices of its triangles.
void AddSplitQuad(StrokeMesh* m, const float* q, float x0, float y0, float x1, float y1) {
  m->triangle(q[0], q[1], x0, y0, q[4], q[5]);
  m->triangle(x0, y0, x1, y1, q[4], q[5]);
  m->triangle(x0, y0, q[2], q[3], x1, y1);
  m->triangle(q[2], q[3], q[6], q[7], x1, y1);
}

// A thick polyline through `count` floats of window-pixel points; `round`
// adds round joins where a turn leaves the bevel visibly short, and round
// caps.
//
// Around each joint every triangle shares its edges exactly with the next:
// the joint point is a vertex of both segments' quads and of a triangle on
// each side that closes the turn (the outer one fills the wedge the turn
// opens, the inner one lies in the overlap of the two segments). Coverage
// then has no cracks however slight the turn: a crack, even a sliver of a
// pixel, misses samples and shows as a light line across a translucent
// stroke.
void AddPolyline(StrokeMesh* m, const float* v, int count, bool round) {
  const float h = g_lineWidth / 2;
  float prevQuad[8] = {};
  float px = 0, py = 0, pdx = 0, pdy = 0;
  bool havePrev = false;
  for (int i = 0; i + 3 < count; i += 2) {
    // A segment starts exactly where the last one drawn ended.
    const float x0 = havePrev ? px : v[i], y0 = havePrev ? py : v[i + 1];
    const float x1 = v[i + 2], y1 = v[i + 3];
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 1e-6f) continue;
    float quad[8];
    SegmentQuad(x0, y0, x1, y1, h, quad);
    if (!havePrev && round) AddDisc(m, x0, y0, h);
    if (havePrev) {
      m->triangle(x0, y0, prevQuad[4], prevQuad[5], quad[0], quad[1]);
      m->triangle(x0, y0, prevQuad[6], prevQuad[7], quad[2], quad[3]);
      if (round) {
        const float c = std::max(-1.0f, std::min(1.0f, (pdx * dx + pdy * dy) / len));
        const float bulge = h * (1.0f - std::sqrt((1.0f + c) / 2.0f));
        if (bulge > 0.05f) AddDisc(m, x0, y0, h);
      }
    }
    AddSplitQuad(m, quad, x0, y0, x1, y1);
    std::copy(quad, quad + 8, prevQuad);
    px = x1;
    py = y1;
    pdx = dx / len;
    pdy = dy / len;
    havePrev = true;
  }
  if (havePrev && round) AddDisc(m, px, py, h);
}

// The first two points of a stroke in window pixels; false with fewer.
bool TwoScreenPoints(const std::vector<float>& points, float* p) {
  if (points.size() < 4) return false;
  std::copy(points.begin(), points.begin() + 4, p);
  PageToScreen(p, 4);
  return true;
}

// Page-coordinate corners converted to window pixels.
void AddPageTriangleFan(StrokeMesh* m, float* v, int count) {
  PageToScreen(v, count * 2);
  for (int k = 1; k + 1 < count; ++k) m->triangle(v[0], v[1], v[2 * k], v[2 * k + 1], v[2 * k + 2], v[2 * k + 3]);
}

void AddPageThickLine(StrokeMesh* m, float x0, float y0, float x1, float y1, int type) {
  float p[4] = {x0, y0, x1, y1};
  PageToScreen(p, 4);
  AddThickLine(m, p[0], p[1], p[2], p[3], type);
}

void AddPen(StrokeMesh* m, const std::vector<float>& points) {
  const int total = static_cast<int>(points.size() / 2);
  if (total < 2) return;
  // No stroke is too long to be seen: all of its points go into the mesh.
  std::vector<float> px(points.begin(), points.end());
  PageToScreen(px.data(), static_cast<int>(px.size()));
  AddPolyline(m, px.data(), static_cast<int>(px.size()), g_lineWidth >= kRoundWidth);
}

void AddRectangle(StrokeMesh* m, const std::vector<float>& points) {
  if (points.size() < 4) return;
  const float x0 = points[0], y0 = points[1], x1 = points[2], y1 = points[3];
  if (g_isFill) {
    float v[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    AddPageTriangleFan(m, v, 4);
    return;
  }
  AddPageThickLine(m, x0, y0, x0, y1, 3);
  AddPageThickLine(m, x0, y1, x1, y1, 3);
  AddPageThickLine(m, x1, y1, x1, y0, 3);
  AddPageThickLine(m, x1, y0, x0, y0, 3);
}

void AddTriangle(StrokeMesh* m, const std::vector<float>& points) {
  if (points.size() < 4) return;
  const float ax = points[0], ay = points[1], bx = points[2], by = points[3];
  const float cx = 2 * ax - bx, cy = by;
  if (g_isFill) {
    float v[6] = {ax, ay, bx, by, cx, cy};
    AddPageTriangleFan(m, v, 3);
    return;
  }
  AddPageThickLine(m, ax, ay, bx, by, 2);
  AddPageThickLine(m, bx, by, cx, cy, 2);
  AddPageThickLine(m, cx, cy, ax, ay, 2);
}

void AddCircle(StrokeMesh* m, const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  const float dx = p[2] - p[0], dy = p[3] - p[1];
  GLCircle((p[0] + p[2]) / 2, (p[1] + p[3]) / 2, std::sqrt(dx * dx + dy * dy) / 2, g_isFill != 0).build(m);
}

void AddEllipse(StrokeMesh* m, const std::vector<float>& points) {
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
    for (int k = 1; k < kRim; ++k) m->triangle(cx, cy, v[2 * k], v[2 * k + 1], v[2 * k + 2], v[2 * k + 3]);
    return;
  }
  v[2 * (kRim + 1)] = v[4];
  v[2 * (kRim + 1) + 1] = v[5];
  AddPolyline(m, v + 2, 2 * (kRim + 1), false);
}

void AddDashLine(StrokeMesh* m, float x0, float y0, float x1, float y1, int dash) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0f) || dash <= 0) return;
  const float sx = dx / len * dash, sy = dy / len * dash;
  float cx = x0, cy = y0;
  for (int k = 0; len / dash * 0.5f >= k; ++k) {
    // Through page coordinates, as each dash is a thick line of the page.
    float seg[4] = {cx, cy, cx + sx, cy + sy};
    Mgr()->screenToPage(seg[0], seg[1]);
    Mgr()->screenToPage(seg[2], seg[3]);
    AddPageThickLine(m, seg[0], seg[1], seg[2], seg[3], 2);
    cx += 2 * sx;
    cy += 2 * sy;
  }
}

// Shaft of the stroke's width and a solid head in proportion to it: the
// 16 x 10 pixel head of an 8-pixel arrow, never smaller.
void AddArrow(StrokeMesh* m, const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  const float dx = p[2] - p[0], dy = p[3] - p[1];
  const float L = std::sqrt(dx * dx + dy * dy);
  if (L <= 1e-6f) return;
  const float w = std::max(1.0f, g_lineWidth);
  const float ux = dx / L, uy = dy / L, nx = -uy, ny = ux;
  const float head = std::min(L, std::max(kArrowHeadLength, w * kArrowHeadLength / 8.0f));
  const float half = std::max(kArrowHeadHalfWidth, w);
  const float bx = p[2] - head * ux, by = p[3] - head * uy;
  if (L > head) {
    float quad[8];
    if (SegmentQuad(p[0], p[1], bx, by, w / 2, quad)) AddQuad(m, quad);
  }
  m->triangle(p[2], p[3], bx + half * nx, by + half * ny, bx - half * nx, by - half * ny);
}

void AddArrowMark1(StrokeMesh* m, const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  const float dx = p[2] - p[0], dy = p[3] - p[1];
  const float L = std::sqrt(dx * dx + dy * dy);
  if (L <= 1e-6f) return;
  const float ux = dx / L, uy = dy / L, px = -uy, py = ux;
  const float mx = p[2] - dx / 3, my = p[3] - dy / 3;
  const float h = L * 0.6666667f * 0.2f;
  const float shaft[8] = {mx + h / 2 * px, my + h / 2 * py, mx - h / 2 * px, my - h / 2 * py,
                          p[0] - h / 2 * px, p[1] - h / 2 * py, p[0] + h / 2 * px, p[1] + h / 2 * py};
  TAVLA_LOG(kLogDebug, "a=(%f,%f),b=(%f,%f),c=(%f,%f),d=(%f,%f)\n", shaft[0], shaft[1], shaft[2], shaft[3],
            shaft[6], shaft[7], shaft[4], shaft[5]);
  const float head[6] = {p[2], p[3], mx + h * px, my + h * py, mx - h * px, my - h * py};
  if (g_isFill) {
    m->triangle(shaft[0], shaft[1], shaft[2], shaft[3], shaft[4], shaft[5]);
    m->triangle(shaft[0], shaft[1], shaft[4], shaft[5], shaft[6], shaft[7]);
    m->triangle(head[0], head[1], head[2], head[3], head[4], head[5]);
    return;
  }
  m->add(GL_LINE_LOOP, shaft, 4, 10.0f);
  m->add(GL_LINE_LOOP, head, 3, 10.0f);
}

// Shaft and two wings of the stroke's width, with round ends; wings of
// 20 pixels, longer in proportion from a width of 7 up.
void AddLineArrow(StrokeMesh* m, const std::vector<float>& points) {
  float p[4];
  if (!TwoScreenPoints(points, p)) return;
  const float x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3];
  const float dx = x1 - x0, dy = y1 - y0;
  const float L = std::sqrt(dx * dx + dy * dy);
  if (L <= 1e-6f) return;
  const float wing = std::max(kLineArrowWing, 3.0f * g_lineWidth);
  const float theta = std::asin(std::min(1.0f, std::fabs(dx) / L));
  const float a = theta - 0.5235988f;
  const float b = 3.1415926f - a - 1.0471976f;
  float w1x, w2x, w1y, w2y;
  if (x1 > x0) {
    w1x = x1 - wing * std::sin(a);
    w2x = x1 - wing * std::sin(b);
  } else {
    w1x = x1 + wing * std::sin(a);
    w2x = x1 + wing * std::sin(b);
  }
  if (y1 > y0) {
    w1y = y1 - wing * std::cos(a);
    w2y = y1 + wing * std::cos(b);
  } else {
    w1y = y1 + wing * std::cos(a);
    w2y = y1 - wing * std::cos(b);
  }
  AddThickLine(m, x0, y0, x1, y1, 2);
  AddThickLine(m, x1, y1, w1x, w1y, 2);
  AddThickLine(m, x1, y1, w2x, w2y, 2);
}

void AddLaserPoint(StrokeMesh* m, const std::vector<float>& points) {
  if (points.size() < 2) return;
  float p[2] = {points[0], points[1]};
  PageToScreen(p, 2);
  const int d = std::max(static_cast<int>(g_lineWidth), kLaserMinDiameter);
  GLCircle(p[0], p[1], d / 2.0f, true).build(m);
}

// Window pixels of a finished mesh to surface coordinates.
void MeshToSurface(StrokeMesh* m) { Mgr()->screenToGL(m->vertices.data(), static_cast<int>(m->vertices.size())); }

// Builds with `build` into the scratch mesh and draws it.
template <typename Build>
void DrawNow(Build build) {
  DrawManager* mgr = Mgr();
  if (mgr == nullptr || mgr->esContext == nullptr) return;
  g_scratch.clear();
  build(&g_scratch);
  MeshToSurface(&g_scratch);
  DrawMesh(g_scratch);
}

}  // namespace

void StrokeMesh::add(uint32_t mode, const float* v, int count, float lineWidth) {
  if (count <= 0) return;
  const int first = vertexCount();
  vertices.insert(vertices.end(), v, v + 2 * count);
  if (mode == GL_TRIANGLES && !runs.empty() && runs.back().mode == GL_TRIANGLES) {
    runs.back().count += count;
    return;
  }
  runs.push_back({mode, first, count, lineWidth});
}

void StrokeMesh::triangle(float ax, float ay, float bx, float by, float cx, float cy) {
  const float v[6] = {ax, ay, bx, by, cx, cy};
  add(GL_TRIANGLES, v, 3);
}

bool BuildStrokeMesh(const GLDrawData& stroke, StrokeMesh* mesh) {
  mesh->clear();
  const std::vector<float>& pts = stroke.points;
  switch (stroke.shapeType) {
    case kShapePen: AddPen(mesh, pts); break;
    case kShapeLine:
      if (pts.size() >= 4) AddPageThickLine(mesh, pts[0], pts[1], pts[2], pts[3], 2);
      break;
    case kShapeRect: AddRectangle(mesh, pts); break;
    case kShapeTriangle: AddTriangle(mesh, pts); break;
    case kShapeCircle: AddCircle(mesh, pts); break;
    case kShapeEllipse: AddEllipse(mesh, pts); break;
    case kShapeDashLine: {
      float p[4];
      if (TwoScreenPoints(pts, p)) AddDashLine(mesh, p[0], p[1], p[2], p[3], kDashLineLength);
      break;
    }
    case kShapeArrow: AddArrow(mesh, pts); break;
    case kShapeBlockArrow: AddArrowMark1(mesh, pts); break;
    case kShapeLineArrow: AddLineArrow(mesh, pts); break;
    case kShapeLaser: AddLaserPoint(mesh, pts); break;
    default: return false;
  }
  MeshToSurface(mesh);
  return true;
}

void DrawMesh(const StrokeMesh& mesh) { DrawMeshRuns(mesh.runs, mesh.vertices.data()); }

void DrawMeshRuns(const std::vector<MeshRun>& runs, const float* vertices) {
  if (runs.empty() || g_aPositionLocation1 < 0) return;
  const GLuint loc = static_cast<GLuint>(g_aPositionLocation1);
  TAVLA_GL(glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, 0, vertices));
  for (const MeshRun& run : runs) {
    const bool wide = run.mode != GL_TRIANGLES && run.lineWidth != 1.0f;
    if (wide) TAVLA_GL(glLineWidth(run.lineWidth));
    TAVLA_GL(glDrawArrays(run.mode, run.first, run.count));
    if (wide) TAVLA_GL(glLineWidth(1.0f));
  }
}

void DrawVertices2D(unsigned int mode, const float* vertices, int count) {
  if (count <= 0 || g_aPositionLocation1 < 0) return;
  TAVLA_GL(glVertexAttribPointer(static_cast<GLuint>(g_aPositionLocation1), 2, GL_FLOAT, GL_FALSE, 0, vertices));
  TAVLA_GL(glDrawArrays(mode, 0, count));
}

void SetDrawColor(int r, int g, int b, int a) {
  TAVLA_GL(glUniform4f(g_uColorLocation, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f));
}

void drawThickLine(float x0, float y0, float x1, float y1, int type) {
  DrawNow([&](StrokeMesh* m) { AddPageThickLine(m, x0, y0, x1, y1, type); });
}

void drawPolyline(const float* values, int count) {
  DrawNow([&](StrokeMesh* m) { AddPolyline(m, values, count, false); });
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

void GLCircle::build(StrokeMesh* m) {
  const float* v = vertices_.data();
  if (fill_) {
    for (int k = 1; k < kCircleRimPoints; ++k)
      m->triangle(v[0], v[1], v[2 * k], v[2 * k + 1], v[2 * k + 2], v[2 * k + 3]);
    return;
  }
  // The extra point repeats the second rim point so the joint overlaps.
  vertices_[2 * (kCircleRimPoints + 1)] = vertices_[4];
  vertices_[2 * (kCircleRimPoints + 1) + 1] = vertices_[5];
  AddPolyline(m, vertices_.data() + 2, 2 * (kCircleRimPoints + 1), false);
}

void GLCircle::draw() {
  DrawNow([this](StrokeMesh* m) { build(m); });
}

void drawPenPolyline(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddPen(m, points); });
}

void drawRectangle(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddRectangle(m, points); });
}

void drawTriangle(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddTriangle(m, points); });
}

void drawCircle(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddCircle(m, points); });
}

void drawEllipse(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddEllipse(m, points); });
}

void drawDashLine(float x0, float y0, float x1, float y1, int dash) {
  DrawNow([&](StrokeMesh* m) { AddDashLine(m, x0, y0, x1, y1, dash); });
}

void drawArrow(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddArrow(m, points); });
}

void drawArrowMark1(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddArrowMark1(m, points); });
}

void drawLineArrow(const std::vector<float>& points) {
  DrawNow([&](StrokeMesh* m) { AddLineArrow(m, points); });
}

void drawLaserPoint(const std::vector<float>& points) {
  SetDrawColor(255, 0, 0, 255);
  DrawNow([&](StrokeMesh* m) { AddLaserPoint(m, points); });
}

bool RasterizeStroke(const GLDrawData& stroke) {
  DrawManager* mgr = Mgr();
  if (mgr == nullptr || mgr->esContext == nullptr) return false;
  if (!BuildStrokeMesh(stroke, &g_scratch)) return false;
  if (stroke.shapeType == kShapeLaser) SetDrawColor(255, 0, 0, 255);
  DrawMesh(g_scratch);
  return true;
}

void doSwapBuffers(ESContext* esContext) {
  if (esContext == nullptr || DrawManager::getInstance()->isOffScreen) return;
  if (esContext->display != nullptr && esContext->hDC != 0) glXSwapBuffers(esContext->display, esContext->hDC);
}

}  // namespace tavla
