// One frame of the page the current drawing context shows.
#include "render/FrameDraw.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "ImageTexture.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"
#include "render/GLErrors.h"
#include "render/OffScreen.h"
#include "render/PageLayer.h"
#include "render/RenderTargets.h"
#include "render/StrokeGeometry.h"
#include "render/OpenGLRender.h"
#include "render/Rasterizer.h"
#include "render/Selection.h"
#include "render/Textures.h"
#include "render/UserData.h"
#include "render/ViewPortReport.h"
#include "utility/PrintLog.h"

namespace tavla {

const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

namespace {

const float kFullScreenQuad[12] = {-1, 1, 0, -1, -1, 0, 1, -1, 0, 1, 1, 0};
float g_pageQuad[12] = {-1, 1, 0, -1, -1, 0, 1, -1, 0, 1, 1, 0};
float g_pageTexCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};
float g_imageQuad[12] = {-1, 1, 0, -1, -1, 0, 1, -1, 0, 1, 1, 0};
float g_imageTexCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};

void SetTexCoords(float* t, float sx, float sy) {
  const float v[8] = {0, 0, 0, sy, sx, sy, sx, 0};
  std::copy(v, v + 8, t);
}

void ColorFromPacked(uint32_t c, float* rgba) {
  rgba[0] = static_cast<float>((c >> 24) & 0xff) / 255.0f;
  rgba[1] = static_cast<float>((c >> 16) & 0xff) / 255.0f;
  rgba[2] = static_cast<float>((c >> 8) & 0xff) / 255.0f;
  rgba[3] = static_cast<float>(c & 0xff) / 255.0f;
}

void Blit(GLuint readFbo, GLuint drawFbo, int w, int h) {
  TAVLA_GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo));
  TAVLA_GL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo));
  TAVLA_GL(glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST));
  TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, drawFbo));
}

// The layer's samples into the frame's multisample target, as they are:
// the whole surface, or only the rectangle {x0, y0, x1, y1}.
void CopyLayerSamples(UserData* u, int x0, int y0, int x1, int y1) {
  const int w = x1 - x0, h = y1 - y0;
  if (w > 0 && h > 0) {
    if (GLEW_ARB_copy_image) {
      // A plain copy of the samples; a blit between multisample targets
      // costs a draw on some drivers.
      TAVLA_GL(glCopyImageSubData(u->multisample_rbo_color[1], GL_RENDERBUFFER, 0, x0, y0, 0,
                                  u->multisample_rbo_color[0], GL_RENDERBUFFER, 0, x0, y0, 0, w, h, 1));
    } else {
      TAVLA_GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, u->multisample_fbo[1]));
      TAVLA_GL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, u->multisample_fbo[0]));
      TAVLA_GL(glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST));
    }
  }
  TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, u->multisample_fbo[0]));
}

// What the frame's multisample target holds: a copy of the layer as it was
// at `layerVersion`, except in the `dirty` rectangles, where the last frame
// drew what was changing. While the layer stays as it was, a frame restores
// only those, not the whole layer.
using Box = std::array<int, 4>;  // x0, y0, x1, y1 in surface pixels
//
// When the last frame drew one opaque mark of plain triangles and nothing
// else over the layer, `grown` keeps that mark's vertices: a frame drawing
// the same mark again (a stroke that gained points) restores only where
// triangles went away and draws only the triangles that are new or lie
// there. A sample written twice in one flat colour stays as it was, so this
// gives the pixels of a whole redraw.
struct FrameOverLayer {
  bool valid = false;
  uint64_t layerVersion = 0, targets = 0, context = 0;
  int width = 0, height = 0;
  std::vector<Box> dirty;
  bool grownValid = false;
  int32_t grownColor = 0;
  std::vector<float> grown;
};
FrameOverLayer g_frameOverLayer;  // render thread
std::vector<std::array<int, 4>> g_drawnBoxes;  // render thread, reused
std::vector<Box> g_restoredBoxes;              // render thread, reused
std::vector<float> g_redrawn;                  // render thread, reused
bool g_growthFrames = true;                    // render thread

// What the off-screen single-sample target holds: the resolve of the
// frame's multisample target as it stood after the last frame, when that
// frame resolved it there. A frame that only grew a mark then resolves just
// the boxes it changed.
struct ResolvedFrame {
  bool valid = false;
  uint64_t targets = 0, context = 0;
  int width = 0, height = 0, regionWidth = 0, regionHeight = 0;
};
ResolvedFrame g_resolved;           // render thread
std::vector<Box> g_changedBoxes;    // render thread, reused

// More rectangles than this are restored as the one that holds them all.
constexpr size_t kMaxDirtyBoxes = 48;
// Edge pixels of anti-aliased triangles reach past the vertices.
constexpr int kTrianglePad = 2;

void AddBox(const Box& r, int W, int H, std::vector<Box>* boxes) {
  const Box clipped = {std::max(r[0], 0), std::max(r[1], 0), std::min(r[2], W), std::min(r[3], H)};
  if (clipped[0] >= clipped[2] || clipped[1] >= clipped[3]) return;
  boxes->push_back(clipped);
  if (boxes->size() <= kMaxDirtyBoxes) return;
  Box all = boxes->front();
  for (const Box& b : *boxes) {
    all[0] = std::min(all[0], b[0]);
    all[1] = std::min(all[1], b[1]);
    all[2] = std::max(all[2], b[2]);
    all[3] = std::max(all[3], b[3]);
  }
  boxes->assign(1, all);
}

// The pixel box of vertices [first, end) of `v` (2 floats each), padded.
Box VertexBox(const std::vector<float>& v, size_t first, size_t end, int W, int H) {
  float x0 = v[first * 2], y0 = v[first * 2 + 1], x1 = x0, y1 = y0;
  for (size_t i = first + 1; i < end; ++i) {
    x0 = std::min(x0, v[i * 2]);
    x1 = std::max(x1, v[i * 2]);
    y0 = std::min(y0, v[i * 2 + 1]);
    y1 = std::max(y1, v[i * 2 + 1]);
  }
  return {static_cast<int>(std::floor((x0 + 1) * 0.5f * W)) - kTrianglePad,
          static_cast<int>(std::floor((y0 + 1) * 0.5f * H)) - kTrianglePad,
          static_cast<int>(std::ceil((x1 + 1) * 0.5f * W)) + kTrianglePad,
          static_cast<int>(std::ceil((y1 + 1) * 0.5f * H)) + kTrianglePad};
}

// Adds what a mark drew on top to `boxes` (surface pixels): the bounds of
// each part of its geometry or of its textured quad, or the whole surface
// when its extent is not known.
void AddDrawnBox(const GLDrawData* s, int W, int H, std::vector<Box>* boxes) {
  if (s->shapeType == kShapeText || s->shapeType == kShapeImage) {
    // A textured quad over its first two points.
    if (s->points.size() < 4) {
      AddBox({0, 0, W, H}, W, H, boxes);
      return;
    }
    float r[4] = {s->points[0], s->points[1], s->points[2], s->points[3]};
    DrawManager::getInstance()->pageToGL(r, 4);
    const std::vector<float> corners = {r[0], r[1], r[2], r[3]};
    AddBox(VertexBox(corners, 0, 2, W, H), W, H, boxes);
    return;
  }
  float lineWidth = 0;
  const std::vector<std::array<float, 4>>* parts = StrokeGeometryParts(s, &lineWidth);
  if (parts == nullptr) {
    AddBox({0, 0, W, H}, W, H, boxes);
    return;
  }
  // Empty geometry (a stroke of one point so far) drew nothing.
  // Edge pixels of anti-aliased triangles and wide lines reach past the
  // vertices.
  const int pad = static_cast<int>(std::ceil(lineWidth / 2)) + 2;
  for (const std::array<float, 4>& b : *parts) {
    AddBox({static_cast<int>(std::floor((b[0] + 1) * 0.5f * W)) - pad,
            static_cast<int>(std::floor((b[1] + 1) * 0.5f * H)) - pad,
            static_cast<int>(std::ceil((b[2] + 1) * 0.5f * W)) + pad,
            static_cast<int>(std::ceil((b[3] + 1) * 0.5f * H)) + pad},
           W, H, boxes);
  }
}

bool Overlaps(const Box& a, const Box& b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }

// The kept geometry of `s` when it can be drawn by what it gained: a mark
// of flat, opaque triangles. Builds it as DrawStroke would.
const StrokeGeometry* GrowableGeometry(GLDrawData* s, int viewWidth) {
  if (s->shapeType == kShapeText || s->shapeType == kShapeImage || s->shapeType == kShapeLaser) return nullptr;
  if ((static_cast<uint32_t>(s->color) & 0xff) != 0xff) return nullptr;
  g_lineWidth = ScaleLineWidth(s->lineSize, s->drawAreaWidth, viewWidth);
  g_isFill = s->isFill;
  const StrokeGeometry* g = EnsureStrokeGeometry(s);
  if (g == nullptr) return nullptr;
  for (const MeshRun& run : g->runs)
    if (run.mode != GL_TRIANGLES) return nullptr;
  return g;
}

// Vertices (in whole triangles) at the start of `now` that `was` starts with.
size_t SharedTriangleVertices(const std::vector<float>& was, const std::vector<float>& now) {
  const size_t n = std::min(was.size(), now.size()) / 6;
  size_t t = 0;
  while (t < n && std::memcmp(&was[t * 6], &now[t * 6], 6 * sizeof(float)) == 0) ++t;
  return t * 3;
}

// Restores from the layer where the triangles of `was` from vertex `first`
// on lay, as boxes of up to a sixteenth of them each; the boxes go to
// `restored`.
void RestoreWhereTrianglesWent(UserData* u, const std::vector<float>& was, size_t first, int W, int H,
                               std::vector<Box>* restored) {
  restored->clear();
  const size_t total = was.size() / 2;
  if (first >= total) return;
  const size_t step = std::max<size_t>(192, (total - first + 15) / 16 / 3 * 3);
  for (size_t at = first; at < total; at += step)
    AddBox(VertexBox(was, at, std::min(total, at + step), W, H), W, H, restored);
  for (const Box& b : *restored) CopyLayerSamples(u, b[0], b[1], b[2], b[3]);
}

// Draws what a mark that was drawn as `first` vertices of its geometry
// gained: its later triangles, and its earlier ones that reach into a
// restored box.
void DrawGrowth(UserData* u, const GLDrawData* s, const StrokeGeometry* g, size_t first,
                const std::vector<Box>& restored, int W, int H) {
  float rgba[4];
  ColorFromPacked(static_cast<uint32_t>(s->color), rgba);
  TAVLA_GL(glUniform4f(u->u_color_location, rgba[0], rgba[1], rgba[2], rgba[3]));
  const std::vector<float>& v = g->vertices;
  if (!restored.empty()) {
    g_redrawn.clear();
    for (size_t t = 0; t < first; t += 3) {
      const Box b = VertexBox(v, t, t + 3, W, H);
      for (const Box& r : restored)
        if (Overlaps(b, r)) {
          g_redrawn.insert(g_redrawn.end(), v.begin() + static_cast<std::ptrdiff_t>(t * 2),
                           v.begin() + static_cast<std::ptrdiff_t>(t * 2 + 6));
          break;
        }
    }
    DrawVertices2D(GL_TRIANGLES, g_redrawn.data(), static_cast<int>(g_redrawn.size() / 2));
  }
  const size_t total = v.size() / 2;
  if (first < total) {
    TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, g->buffer));
    TAVLA_GL(glVertexAttribPointer(u->a_position_location1, 2, GL_FLOAT, GL_FALSE, 0, nullptr));
    TAVLA_GL(glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(total - first)));
    TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
  }
}

}  // namespace

float ScaleLineWidth(int lineSize, int drawAreaWidth, int viewWidth) {
  if (drawAreaWidth <= 0 || viewWidth <= 0) return static_cast<float>(lineSize);
  const float r = static_cast<float>(lineSize) * (static_cast<float>(viewWidth) / static_cast<float>(drawAreaWidth));
  return r <= 1.0f ? 1.0f : r;
}

void EnableDepthWrite() {
  TAVLA_GL(glEnable(GL_DEPTH_TEST));
  TAVLA_GL(glDepthMask(GL_TRUE));
}

void DisableDepthWrite() {
  TAVLA_GL(glDisable(GL_DEPTH_TEST));
  TAVLA_GL(glClear(GL_DEPTH_BUFFER_BIT));
  TAVLA_GL(glDepthMask(GL_FALSE));
}

void EnableSourceOverBlend() {
  TAVLA_GL(glEnable(GL_BLEND));
  // Colour blends by the source's alpha; the frame's own alpha only grows,
  // so an opaque board stays opaque under translucent marks.
  TAVLA_GL(glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
}

void BeginAlphaBlend(float alpha) {
  if (!(alpha > 0.0f && alpha < 1.0f)) return;
  EnableDepthWrite();
  EnableSourceOverBlend();
}

void EndAlphaBlend(float alpha) {
  if (!(alpha > 0.0f && alpha < 1.0f)) return;
  // The clear needs depth writes on; the mask goes off afterwards.
  TAVLA_GL(glDisable(GL_DEPTH_TEST));
  TAVLA_GL(glClear(GL_DEPTH_BUFFER_BIT));
  TAVLA_GL(glDepthMask(GL_FALSE));
  TAVLA_GL(glDisable(GL_BLEND));
}

void InvalidateFrameOverLayer() {
  g_frameOverLayer.valid = false;
  g_resolved.valid = false;
}

void SetGrowthFrames(bool enabled) { g_growthFrames = enabled; }

void ClearBuffers(unsigned int bits) {
  // Depth clears need depth writes, which are off between translucent strokes.
  if (bits & GL_DEPTH_BUFFER_BIT) TAVLA_GL(glDepthMask(GL_TRUE));
  TAVLA_GL(glClear(bits));
  if (bits & GL_DEPTH_BUFFER_BIT) TAVLA_GL(glDepthMask(GL_FALSE));
}

void ClearBoardBackground(const int* board, bool fixedView, bool opaque) {
  if (fixedView) {
    TAVLA_GL(glClearColor(kBoardSurround, kBoardSurround, kBoardSurround, 1.0f));
    ClearBuffers(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TAVLA_GL(glEnable(GL_SCISSOR_TEST));
    TAVLA_GL(glScissor(board[0], board[1], board[2], board[3]));
  }
  TAVLA_GL(glClearColor(1.0f, 1.0f, 1.0f, opaque ? 1.0f : 0.0f));
  ClearBuffers(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (fixedView) TAVLA_GL(glDisable(GL_SCISSOR_TEST));
}

void SetFullScreenQuad(float* quad) { std::copy(kFullScreenQuad, kFullScreenQuad + 12, quad); }

void SetQuadFromViewRect(ESContext* esContext, int x, int y, int width, int height, float* quad) {
  const float W = static_cast<float>(esContext->width), H = static_cast<float>(esContext->height);
  const float left = 2.0f * x / W - 1, right = 2.0f * (x + width) / W - 1;
  const float bottom = 2.0f * y / H - 1, top = 2.0f * (y + height) / H - 1;
  const float v[12] = {left, top, 0, left, bottom, 0, right, bottom, 0, right, top, 0};
  std::copy(v, v + 12, quad);
}

void SetQuadFromRect(const float* r, float* quad) {
  const float v[12] = {r[0], r[1], 0, r[0], r[3], 0, r[2], r[3], 0, r[2], r[1], 0};
  std::copy(v, v + 12, quad);
}

void DrawTexturedQuad(UserData* u, const float* quad, const float* texCoords, const uint16_t* indices,
                      unsigned int texture) {
  TAVLA_GL(glUseProgram(u->programObject));
  TAVLA_GL(glVertexAttribPointer(u->a_position_location, 3, GL_FLOAT, GL_FALSE, 0, quad));
  TAVLA_GL(glVertexAttribPointer(u->a_texture_location, 2, GL_FLOAT, GL_FALSE, 0, texCoords));
  TAVLA_GL(glEnableVertexAttribArray(u->a_position_location));
  TAVLA_GL(glEnableVertexAttribArray(u->a_texture_location));
  TAVLA_GL(glActiveTexture(GL_TEXTURE0));
  TAVLA_GL(glBindTexture(GL_TEXTURE_2D, texture));
  TAVLA_GL(glUniform1i(u->samplerLoc, 0));
  TAVLA_GL(glUniform1i(u->flagLoc, 1));
  TAVLA_GL(glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices));
  TAVLA_GL(glDisableVertexAttribArray(u->a_position_location));
  TAVLA_GL(glDisableVertexAttribArray(u->a_texture_location));
  TAVLA_GL(glBindTexture(GL_TEXTURE_2D, 0));
}

void DrawImageQuad(UserData* u, ImageTexture* image, const float* rect) {
  if (rect == nullptr || image == nullptr) return;
  float r[4] = {rect[0], rect[1], rect[2], rect[3]};
  DrawManager::getInstance()->pageToGL(r, 4);
  SetQuadFromRect(r, g_imageQuad);
  SetTexCoords(g_imageTexCoords, image->texScaleX, image->texScaleY);
  // Images may carry their own alpha.
  EnableSourceOverBlend();
  DrawTexturedQuad(u, g_imageQuad, g_imageTexCoords, kQuadIndices, static_cast<GLuint>(image->m_textureId));
  TAVLA_GL(glDisable(GL_BLEND));
  TAVLA_GL(glUseProgram(u->programObject1));
  TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
}

void DrawStroke(ESContext* esContext, UserData* u, GLDrawData* s, int viewWidth, bool skipImageWithout) {
  if (s->shapeType == kShapeImage && s->texture == nullptr && skipImageWithout) return;
  g_lineWidth = ScaleLineWidth(s->lineSize, s->drawAreaWidth, viewWidth);
  g_isFill = s->isFill;
  float rgba[4];
  ColorFromPacked(static_cast<uint32_t>(s->color), rgba);
  TAVLA_GL(glUniform4f(u->u_color_location, rgba[0], rgba[1], rgba[2], rgba[3]));
  TAVLA_GL(glVertexAttribPointer(u->a_position_location1, 2, GL_FLOAT, GL_FALSE, 0, s->points.data()));
  // Text and images blend by their texture's alpha, not the mark's colour.
  const bool textured = s->shapeType == kShapeText || s->shapeType == kShapeImage;
  if (!textured) BeginAlphaBlend(rgba[3]);
  if (s->shapeType == kShapeText) {
    drawTextFont(esContext, s);
  } else if (s->shapeType == kShapeImage) {
    if (s->texture != nullptr) {
      if (s->texture->m_textureId < 1) {
        const bool failed = load_image_into_texture(s->texture->path.c_str(), s->texture, s->texture->imageType);
        TAVLA_LOG(kLogDebug, "addImage load_image_into_texture ret=%d", failed ? 1 : 0);
      }
      if (s->texture->m_textureId > 0 && s->points.size() >= 4) DrawImageQuad(u, s->texture, s->points.data());
    }
  } else {
    DrawStrokeGeometry(s);
  }
  if (!textured) EndAlphaBlend(rgba[3]);
}

void DrawPageBackground(ESContext* esContext, UserData* u, DrawContext* ctx, const PageBackground& bg) {
  const int W = esContext->width, H = esContext->height;
  if (bg.whiteBoard) {
    const int board[4] = {ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight};
    ClearBoardBackground(board, bg.fixedView, bg.opaque);
    TAVLA_GL(glViewport(0, 0, W, H));
    return;
  }
  TAVLA_GL(glClearColor(bg.clear[0], bg.clear[1], bg.clear[2], bg.clear[3]));
  ClearBuffers(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetQuadFromViewRect(esContext, ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight,
                      g_pageQuad);
  SetTexCoords(g_pageTexCoords, bg.texScaleX, bg.texScaleY);
  TAVLA_GL(glViewport(0, 0, W, H));
  TAVLA_LOG(kLogDebug, "Draw(%d) textureId > 0,Draw texture, textureId=%u", g_drawCount, bg.texture);
  DrawTexturedQuad(u, g_pageQuad, g_pageTexCoords, kQuadIndices, bg.texture);
}

namespace {

std::vector<Box> g_laserBoxes;  // render thread, reused
std::vector<Box> g_markBoxes;   // render thread, reused

Box Union(const std::vector<Box>& boxes) {
  Box all = boxes.front();
  for (const Box& b : boxes) {
    all[0] = std::min(all[0], b[0]);
    all[1] = std::min(all[1], b[1]);
    all[2] = std::max(all[2], b[2]);
    all[3] = std::max(all[3], b[3]);
  }
  return all;
}

// Whether what `s` drew reaches into `area`.
bool DrawsInto(const GLDrawData* s, const Box& area, int W, int H) {
  g_markBoxes.clear();
  AddDrawnBox(s, W, H, &g_markBoxes);
  for (const Box& b : g_markBoxes)
    if (Overlaps(b, area)) return true;
  return false;
}

// Draws `area` of the page afresh, background first, then every mark that
// reaches into it in list order, lasers included: a mark after a laser
// covers it there, as on a page drawn whole.
template <typename Shown>
void RedrawInListOrder(ESContext* esContext, UserData* u, DrawContext* ctx, PageInfo* page, const PageBackground& bg,
                       Box area, int W, int H, Shown shown) {
  if (ctx->isClipToView) {
    area = {std::max(area[0], ctx->pageViewX), std::max(area[1], ctx->pageViewY),
            std::min(area[2], ctx->pageViewX + ctx->pageViewWidth),
            std::min(area[3], ctx->pageViewY + ctx->pageViewHeight)};
  }
  if (area[0] >= area[2] || area[1] >= area[3]) return;
  auto scissor = [](const Box& b) { TAVLA_GL(glScissor(b[0], b[1], b[2] - b[0], b[3] - b[1])); };
  TAVLA_GL(glEnable(GL_SCISSOR_TEST));
  scissor(area);
  if (bg.whiteBoard) {
    // ClearBoardBackground, kept inside the area.
    Box board = area;
    if (bg.fixedView) {
      TAVLA_GL(glClearColor(kBoardSurround, kBoardSurround, kBoardSurround, 1.0f));
      ClearBuffers(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      board = {std::max(area[0], ctx->pageViewX), std::max(area[1], ctx->pageViewY),
               std::min(area[2], ctx->pageViewX + ctx->pageViewWidth),
               std::min(area[3], ctx->pageViewY + ctx->pageViewHeight)};
    }
    if (board[0] < board[2] && board[1] < board[3]) {
      scissor(board);
      TAVLA_GL(glClearColor(1.0f, 1.0f, 1.0f, bg.opaque ? 1.0f : 0.0f));
      ClearBuffers(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      scissor(area);
    }
  } else {
    DrawPageBackground(esContext, u, ctx, bg);
    TAVLA_GL(glUseProgram(u->programObject1));
    TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
  }
  for (GLDrawData* s : page->drawDatas)
    if (shown(s) && DrawsInto(s, area, W, H)) DrawStroke(esContext, u, s, ctx->pageViewWidth, false);
  if (ctx->isClipToView) {
    TAVLA_GL(glScissor(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight));
  } else {
    TAVLA_GL(glDisable(GL_SCISSOR_TEST));
  }
}

}  // namespace

void OpenGLRender::Draw(ESContext* esContext) {
  DrawManager* mgr = DrawManager::getInstance();
  if (LogThreshold() <= kLogDebug) ++g_drawCount;
  if (esContext == nullptr) {
    TAVLA_LOG(kLogError, "Error: Draw(%d) esContext=NULL, return", g_drawCount);
    return;
  }
  UserData* u = static_cast<UserData*>(esContext->userData);
  if (u == nullptr) {
    TAVLA_LOG(kLogError, "Error: Draw(%d) userData=NULL, return", g_drawCount);
    return;
  }
  if (mgr->isSaving) {
    TAVLA_LOG(kLogWarn, "Draw(%d) Now is Saving, return", g_drawCount);
    return;
  }
  const int W = esContext->width, H = esContext->height;
  if (W <= 0 || H <= 0) {
    TAVLA_LOG(kLogWarn, "Draw(%d) esContext->width <= 0 || esContext->height <= 0, so Return", g_drawCount);
    return;
  }
  DrawContext* ctx = mgr->m_Context;
  if (ctx == nullptr) return;

  bool isWhiteBoard = false;
  GLuint frameSource = 0;  // multisample target holding the finished frame
  bool grew = false;       // only a grown mark changed it, in g_changedBoxes
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    DocInfo* doc = mgr->getDocInfo(ctx->roomId, ctx->docId);
    if (doc == nullptr) {
      TAVLA_LOG(kLogError, "Error: Draw(%d) pDI==NULL, return", g_drawCount);
      return;
    }
    PageInfo* page = doc->getPageInfo(ctx->pageId);
    if (page == nullptr) {
      TAVLA_LOG(kLogError, "Error: Draw(%d) pPI==NULL, return", g_drawCount);
      return;
    }
    pPI = page;
    g_curDocId = ctx->docId;
    if (g_curDocId < 0) {
      TAVLA_LOG(kLogError, "Error: Draw(%d) docId<0, return", g_drawCount);
      return;
    }
    TAVLA_LOG(kLogDebug, "Draw(%d) [roomId:%lld, docId:%d, pageId: %d]", g_drawCount,
              static_cast<long long>(ctx->roomId), ctx->docId, ctx->pageId);

    if (!(ctx->roomId == ctx->lastRoomId && ctx->docId == ctx->lastDocId && ctx->pageId == ctx->lastPageId)) {
      FreeLastPage(ctx);
      ctx->setLastPage();
      page->waitLocalImage = 1;
      ctx->isImageSelected = 0;
    }
    // A window shows white where the frame does not reach; off screen the
    // bound framebuffer is the context's hidden drawable, which nobody sees.
    if (!mgr->isOffScreen) {
      g_resolved.valid = false;  // whatever is bound is cleared
      TAVLA_GL(glClearColor(1.0f, 1.0f, 1.0f, 1.0f));
      ClearBuffers(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    PageBackground bg;
    isWhiteBoard = DrawManager::isWhiteBoardDoc(g_curDocId);
    if (isWhiteBoard) {
      mgr->checkIfReFixedWBScale();
      mgr->getBoardView(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight);
      TAVLA_LOG(kLogDebug, "Draw(%d) viewInfo(%d, %d, %d, %d)", g_drawCount, ctx->pageViewX, ctx->pageViewY,
                ctx->pageViewWidth, ctx->pageViewHeight);
      bg.whiteBoard = true;
      bg.fixedView = mgr->isFixedScaleView();
      bg.opaque = g_curDocId == 0;
    } else {
      if (page->waitLocalImage == 2) {
        TAVLA_LOG(kLogWarn, "Error: Draw(%d) Current Page %d Is Notify FileStatus", g_drawCount, ctx->pageId);
        return;
      }
      if (page->textureId < 1) {
        const int ret = mgr->loadPageImageToTexture(doc, page, ctx->roomId, ctx->docId, ctx->pageId);
        if (ret < 1) {
          if (!mgr->m_strLocalImagePath.empty() && ret < 0) {
            TAVLA_LOG(kLogWarn, "Error: Draw(%d) Open Local Image Failed, Not Found", g_drawCount);
            mgr->NotifyAppLoadLocalImage(doc->fileName, page);
          } else {
            TAVLA_LOG(kLogDebug, "Draw(%d) loadPageImageToTexture Faild, return", g_drawCount);
          }
          return;
        }
        page->waitLocalImage = 0;
        page->textureId = ret;
      }
      page->getViewPort(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight);
      TAVLA_LOG(kLogDebug, "Draw(%d) viewInfo(%d, %d, %d, %d),(%d, %d), pPI=%p", g_drawCount, ctx->pageViewX,
                ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight, W, H, static_cast<void*>(page));
      float sx = 0, sy = 0;
      page->getTextureInfo(ctx->pageImageWidth, ctx->pageImageHeight, sx, sy);
      if (ctx->pageImageWidth <= 0 || ctx->pageImageHeight <= 0 || sx <= 0 || sy <= 0)
        TAVLA_LOG(kLogDebug, "Draw(%d) Render Image getScale Faild", g_drawCount);
      TAVLA_LOG(kLogDebug,
                "Draw(%d) Windows=(%d,%d), FboInfo=(%d,%d), ViewPostion=(%d, %d, %d, %d), Image(%d, %d), "
                "TextureScale(%f, %f)",
                g_drawCount, W, H, ctx->curFboWidth, ctx->curFboHeight, ctx->pageViewX, ctx->pageViewY,
                ctx->pageViewWidth, ctx->pageViewHeight, ctx->pageImageWidth, ctx->pageImageHeight, sx, sy);
      bg.whiteBoard = false;
      bg.clear[0] = ctx->backgroundColor.r;
      bg.clear[1] = ctx->backgroundColor.g;
      bg.clear[2] = ctx->backgroundColor.b;
      bg.clear[3] = ctx->backgroundColor.a;
      bg.texture = static_cast<uint32_t>(page->textureId);
      bg.texScaleX = sx;
      bg.texScaleY = sy;
    }
    if (W > ctx->curFboWidth || H > ctx->curFboHeight) CheckReInitFBO(W, H);

    // What the page already holds comes from its layer; the frame adds what
    // is still changing on top.
    const int changing = UpdatePageLayer(esContext, u, ctx, page, bg);
    const GLuint layer = PageLayerTarget(esContext, u);
    auto shown = [](const GLDrawData* s) { return s != nullptr && s->isVisible() && !s->points.empty(); };
    bool onTop = ctx->drawStatus == DRAW_STATUS_MOVE && ctx->isImageSelected;
    for (size_t i = 0; i < page->drawDatas.size() && !onTop; ++i) {
      const GLDrawData* s = page->drawDatas[i];
      onTop = shown(s) && (i >= static_cast<size_t>(changing) || s->shapeType == kShapeLaser);
    }
    // Off screen there is no window to draw into: single-sample frames go
    // to the off-screen target, which is what is read back.
    const GLuint dest = mgr->isOffScreen ? u->fbo : 0;
    if (esContext->msaaEnabled) {
      // The multisample frame: the layer resolved as it is, or a copy of it
      // with the changing marks drawn over.
      frameSource = onTop ? u->multisample_fbo[0] : layer;
    } else {
      Blit(layer, dest, W, H);
    }
    if (onTop) {
      FrameOverLayer& over = g_frameOverLayer;
      const bool selecting = ctx->drawStatus == DRAW_STATUS_MOVE && ctx->isImageSelected;
      // The one mark over the layer, when it can be drawn by what it gained.
      GLDrawData* growing = nullptr;
      const StrokeGeometry* growingGeometry = nullptr;
      if (esContext->msaaEnabled && !selecting) {
        int count = 0;
        for (size_t i = 0; i < page->drawDatas.size() && count < 2; ++i) {
          GLDrawData* s = page->drawDatas[i];
          if (!shown(s)) continue;
          if (s->shapeType == kShapeLaser) {
            count = 2;
          } else if (i >= static_cast<size_t>(changing)) {
            growing = s;
            ++count;
          }
        }
        if (count == 1 && g_growthFrames) growingGeometry = GrowableGeometry(growing, ctx->pageViewWidth);
        if (growingGeometry == nullptr) growing = nullptr;
      }
      size_t grownFrom = 0;
      bool growth = false;
      if (esContext->msaaEnabled) {
        const bool sameLayer = over.valid && over.layerVersion == PageLayerVersion() &&
                               over.targets == RenderTargetsGeneration() && over.context == RendererGeneration() &&
                               over.width == W && over.height == H;
        growth = sameLayer && growing != nullptr && over.grownValid && over.grownColor == growing->color;
        if (growth) {
          grownFrom = SharedTriangleVertices(over.grown, growingGeometry->vertices);
          RestoreWhereTrianglesWent(u, over.grown, grownFrom, W, H, &g_restoredBoxes);
          TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, u->multisample_fbo[0]));
        } else if (sameLayer) {
          for (const Box& b : over.dirty) CopyLayerSamples(u, b[0], b[1], b[2], b[3]);
          if (over.dirty.empty()) TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, u->multisample_fbo[0]));
        } else {
          CopyLayerSamples(u, 0, 0, W, H);
        }
        over.valid = false;
        over.grownValid = false;
        over.dirty.clear();
      }
      TAVLA_GL(glViewport(0, 0, W, H));
      // Every translucent stroke clears depth when it is done: only a target
      // that is new has depth to clear.
      static uint64_t clearedTargets = ~0ull;
      if (clearedTargets != RenderTargetsGeneration()) {
        ClearBuffers(GL_DEPTH_BUFFER_BIT);
        clearedTargets = RenderTargetsGeneration();
      }
      if (ctx->isClipToView) {
        TAVLA_GL(glEnable(GL_SCISSOR_TEST));
        TAVLA_GL(glScissor(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight));
      }
      std::vector<Box>& drawn = g_drawnBoxes;
      drawn.clear();
      TAVLA_GL(glUseProgram(u->programObject1));
      TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
      if (growth) {
        DrawGrowth(u, growing, growingGeometry, grownFrom, g_restoredBoxes, W, H);
        // Triangles drawn again lie where they were; only the restored boxes
        // and the new triangles change samples.
        g_changedBoxes = g_restoredBoxes;
        const std::vector<float>& v = growingGeometry->vertices;
        if (grownFrom < v.size() / 2) AddBox(VertexBox(v, grownFrom, v.size() / 2, W, H), W, H, &g_changedBoxes);
        grew = true;
        AddDrawnBox(growing, W, H, &drawn);
      } else {
        for (size_t i = static_cast<size_t>(changing); i < page->drawDatas.size(); ++i) {
          GLDrawData* s = page->drawDatas[i];
          if (shown(s) && s->shapeType != kShapeLaser) {
            DrawStroke(esContext, u, s, ctx->pageViewWidth, false);
            AddDrawnBox(s, W, H, &drawn);
          }
        }
      }
      // The laser pointer over the page. Marks are drawn in list order: where
      // a mark after it covers it, its box is drawn again in that order.
      const size_t count = page->drawDatas.size();
      for (size_t l = 0; l < count; ++l) {
        GLDrawData* laser = page->drawDatas[l];
        if (!shown(laser) || laser->shapeType != kShapeLaser) continue;
        DrawStroke(esContext, u, laser, ctx->pageViewWidth, false);
        g_laserBoxes.clear();
        AddDrawnBox(laser, W, H, &g_laserBoxes);
        if (g_laserBoxes.empty()) continue;
        const Box area = Union(g_laserBoxes);
        for (size_t i = l + 1; i < count; ++i) {
          const GLDrawData* later = page->drawDatas[i];
          if (shown(later) && DrawsInto(later, area, W, H)) {
            RedrawInListOrder(esContext, u, ctx, page, bg, area, W, H, shown);
            break;
          }
        }
        AddBox(area, W, H, &drawn);
      }
      if (selecting) {
        drawSelectionBox(ctx);
        drawn.assign(1, Box{0, 0, W, H});
      }
      TAVLA_GL(glDisableVertexAttribArray(u->a_position_location1));
      if (esContext->msaaEnabled) {
        over.valid = true;
        over.layerVersion = PageLayerVersion();
        over.targets = RenderTargetsGeneration();
        over.context = RendererGeneration();
        over.width = W;
        over.height = H;
        over.dirty.swap(drawn);
        if (growing != nullptr) {
          over.grownValid = true;
          over.grownColor = growing->color;
          over.grown = growingGeometry->vertices;
        }
      }
    }
  }
  TAVLA_GL(glDisable(GL_SCISSOR_TEST));
  TAVLA_GL(glDisable(GL_BLEND));
  check_GL_errors("Draw strokes");

  if (esContext->msaaEnabled) {
    const GLuint dest = mgr->isOffScreen ? u->fbo : 0;
    const int rw = isWhiteBoard && ctx->viewWidth > 0 ? ctx->viewWidth : W;
    const int rh = isWhiteBoard && ctx->viewHeight > 0 ? ctx->viewHeight : H;
    ResolvedFrame& r = g_resolved;
    const bool sameResolve = r.valid && r.targets == RenderTargetsGeneration() && r.context == RendererGeneration() &&
                             r.width == W && r.height == H && r.regionWidth == rw && r.regionHeight == rh;
    if (grew && sameResolve && dest != 0) {
      TAVLA_GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, frameSource));
      TAVLA_GL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest));
      for (const Box& b : g_changedBoxes) {
        const int x1 = std::min(b[2], rw), y1 = std::min(b[3], rh);
        if (b[0] < x1 && b[1] < y1)
          TAVLA_GL(glBlitFramebuffer(b[0], b[1], x1, y1, b[0], b[1], x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST));
      }
      TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, dest));
    } else {
      Blit(frameSource, dest, rw, rh);
    }
    // Only the frame's own target resolved off screen is kept track of.
    r.valid = dest != 0 && frameSource == u->multisample_fbo[0];
    r.targets = RenderTargetsGeneration();
    r.context = RendererGeneration();
    r.width = W;
    r.height = H;
    r.regionWidth = rw;
    r.regionHeight = rh;
  } else {
    g_resolved.valid = false;
  }
  if (isWhiteBoard && g_curDocId != 0) TAVLA_GL(glEnable(GL_MULTISAMPLE));
  cbViewPort(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight);
  OffScreenRender(esContext);
  check_GL_errors("Check Draw End");
  doSwapBuffers(esContext);
  TAVLA_LOG(kLogDebug, "Draw(%d) END\n", g_drawCount);
}

}  // namespace tavla
