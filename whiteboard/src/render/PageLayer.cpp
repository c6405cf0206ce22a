#include "render/PageLayer.h"

#include <GL/glew.h>

#include <cstring>
#include <vector>

#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "ImageTexture.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"
#include "render/FrameDraw.h"
#include "render/GLErrors.h"
#include "render/OpenGLRender.h"
#include "render/RenderTargets.h"
#include "render/StrokeBatch.h"
#include "render/UserData.h"

namespace tavla {
namespace {

// What the layer's pixels depend on besides its marks.
struct LayerKey {
  const PageInfo* page = nullptr;
  int64_t roomId = 0;
  int32_t docId = 0, pageId = 0;
  int32_t width = 0, height = 0;
  int32_t view[4] = {0, 0, 0, 0};
  bool clip = false;
  PageBackground bg;
  uint64_t context = 0, targets = 0;
  int32_t fboWidth = 0, fboHeight = 0;

  bool operator==(const LayerKey& o) const {
    return page == o.page && roomId == o.roomId && docId == o.docId && pageId == o.pageId && width == o.width &&
           height == o.height && std::memcmp(view, o.view, sizeof view) == 0 && clip == o.clip &&
           bg.whiteBoard == o.bg.whiteBoard && bg.fixedView == o.bg.fixedView && bg.opaque == o.bg.opaque &&
           std::memcmp(bg.clear, o.bg.clear, sizeof bg.clear) == 0 && bg.texture == o.bg.texture &&
           bg.texScaleX == o.bg.texScaleX && bg.texScaleY == o.bg.texScaleY && context == o.context &&
           targets == o.targets && fboWidth == o.fboWidth && fboHeight == o.fboHeight;
  }
};

struct Layer {
  bool valid = false;
  LayerKey key;
  // The marks drawn into it, in page order, each with what it looked like.
  std::vector<const GLDrawData*> marks;
  std::vector<uint64_t> prints;
};

Layer g_layer;              // render thread
uint64_t g_redraws = 0;     // render thread
uint64_t g_version = 0;     // render thread

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t MixBytes(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = Mix(h, w);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p + i, n - i);
  return Mix(h, tail ^ n);
}

// Everything of a mark that shows in its pixels.
uint64_t Fingerprint(const GLDrawData& s) {
  uint64_t h = Mix(0, static_cast<uint64_t>(s.shapeType));
  h = Mix(h, static_cast<uint32_t>(s.color));
  h = Mix(h, static_cast<uint64_t>(s.lineSize));
  h = Mix(h, static_cast<uint64_t>(s.isShow) | static_cast<uint64_t>(s.undoMark) << 8 |
                 static_cast<uint64_t>(s.isFill) << 16 | static_cast<uint64_t>(s.isFinal) << 24);
  h = Mix(h, static_cast<uint16_t>(s.drawAreaWidth) | static_cast<uint64_t>(static_cast<uint16_t>(s.drawAreaHeight)) << 16);
  h = MixBytes(h, s.points.data(), s.points.size() * sizeof(float));
  if (const GLFontInfo* f = s.fontInfo) {
    h = MixBytes(h, f->fontText.data(), f->fontText.size());
    h = MixBytes(h, f->fontType.data(), f->fontType.size());
    h = MixBytes(h, f->fontPath.data(), f->fontPath.size());
    h = Mix(h, static_cast<uint32_t>(f->isChanged) | static_cast<uint64_t>(static_cast<uint32_t>(f->textureId)) << 32);
  }
  if (const ImageTexture* t = s.texture) {
    h = Mix(h, static_cast<uint32_t>(t->m_textureId));
    h = Mix(h, t->path.size());
  }
  return h;
}

bool MarksUnchanged(const PageInfo* page) {
  const size_t n = g_layer.marks.size();
  if (page->drawDatas.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const GLDrawData* s = page->drawDatas[i];
    if (s != g_layer.marks[i]) return false;
    // The laser is drawn over the page by every frame, not in the layer.
    if (s != nullptr && s->shapeType != kShapeLaser && Fingerprint(*s) != g_layer.prints[i]) return false;
  }
  return true;
}

void Bind(ESContext* esContext, UserData* u, const DrawContext* ctx) {
  TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, PageLayerTarget(esContext, u)));
  TAVLA_GL(glViewport(0, 0, esContext->width, esContext->height));
  if (ctx->isClipToView) {
    TAVLA_GL(glEnable(GL_SCISSOR_TEST));
    TAVLA_GL(glScissor(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight));
  }
}

}  // namespace

bool IsSettledMark(const GLDrawData* s) {
  if (s == nullptr || s->shapeType == kShapeLaser) return true;
  // A hidden mark draws nothing; shown again, it changes the layer.
  if (!s->isVisible()) return true;
  switch (s->shapeType) {
    case kShapeText: return true;
    // The next frame tries an image again while it cannot be loaded.
    case kShapeImage: return s->texture == nullptr || s->texture->m_textureId > 0;
    default: return s->isFinal != 0;
  }
}

uint32_t PageLayerTarget(ESContext* esContext, UserData* u) {
  return esContext->msaaEnabled ? u->multisample_fbo[1] : u->fbo1;
}

void InvalidatePageLayer() { g_layer.valid = false; }

uint64_t PageLayerRedraws() { return g_redraws; }

uint64_t PageLayerVersion() { return g_version; }

int UpdatePageLayer(ESContext* esContext, UserData* u, DrawContext* ctx, PageInfo* page, const PageBackground& bg) {
  LayerKey key;
  key.page = page;
  key.roomId = ctx->roomId;
  key.docId = ctx->docId;
  key.pageId = ctx->pageId;
  key.width = esContext->width;
  key.height = esContext->height;
  key.view[0] = ctx->pageViewX;
  key.view[1] = ctx->pageViewY;
  key.view[2] = ctx->pageViewWidth;
  key.view[3] = ctx->pageViewHeight;
  key.clip = ctx->isClipToView != 0;
  key.bg = bg;
  key.context = RendererGeneration();
  key.targets = RenderTargetsGeneration();
  key.fboWidth = ctx->curFboWidth;
  key.fboHeight = ctx->curFboHeight;

  if (!g_layer.valid || !(g_layer.key == key) || !MarksUnchanged(page)) {
    ++g_redraws;
    ++g_version;
    g_layer.valid = true;
    g_layer.key = key;
    g_layer.marks.clear();
    g_layer.prints.clear();
    TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, PageLayerTarget(esContext, u)));
    DrawPageBackground(esContext, u, ctx, bg);
    Bind(esContext, u, ctx);
  } else {
    Bind(esContext, u, ctx);
  }
  const size_t n = page->drawDatas.size();
  size_t j = g_layer.marks.size();
  if (j < n && IsSettledMark(page->drawDatas[j])) {
    ++g_version;
    TAVLA_GL(glUseProgram(u->programObject1));
    TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
    StrokeBatch batch;
    for (; j < n && IsSettledMark(page->drawDatas[j]); ++j) {
      GLDrawData* s = page->drawDatas[j];
      if (s != nullptr && s->isVisible() && !s->points.empty() && s->shapeType != kShapeLaser &&
          !batch.Add(s, ctx->pageViewWidth)) {
        batch.Flush(u);
        DrawStroke(esContext, u, s, ctx->pageViewWidth, false);
      }
      g_layer.marks.push_back(s);
      g_layer.prints.push_back(s != nullptr ? Fingerprint(*s) : 0);
    }
    batch.Flush(u);
    TAVLA_GL(glDisableVertexAttribArray(u->a_position_location1));
  }
  TAVLA_GL(glDisable(GL_SCISSOR_TEST));
  check_GL_errors("Draw page layer");
  return static_cast<int>(j);
}

}  // namespace tavla
