/*
 * Draws one page into the renderer's frame buffer object and reads it back into a shared pixel
 * buffer. The background comes first, either a cleared board or the page image, then the visible
 * strokes in list order; a multisample target is resolved before the read, and the rows are
 * flipped afterwards. It uses the same targets, drawing context and globals as the on-screen
 * frame, so it holds the manager's lock while it touches the page and tells the frame code to
 * forget what its targets held.
 */
#include "render/Capture.h"

#include <GL/glew.h>

#include <algorithm>
#include <mutex>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"
#include "render/FrameBuffers.h"
#include "render/FrameDraw.h"
#include "render/GLErrors.h"
#include "render/OffScreen.h"
#include "render/OpenGLRender.h"
#include "render/Rasterizer.h"
#include "render/UserData.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

float g_captureQuad[12];
float g_captureTexCoords[8];

}  // namespace

int GetPagePixel(int captureKind, int bits, ESContext* esContext, int64_t roomId, int docId, int pageId,
                 unsigned char** pixels, int* width, int* height) {
  if (esContext == nullptr) {
    TAVLA_LOG(kLogError, "Error: GetPagePixel(%d) esContext=NULL, return", g_drawCount);
    return -1;
  }
  auto* u = static_cast<UserData*>(esContext->userData);
  if (u == nullptr) {
    TAVLA_LOG(kLogError, "Error: GetPagePixel(%d) userData=NULL, return", g_drawCount);
    return -1;
  }
  DrawManager* mgr = DrawManager::getInstance();
  DrawContext* ctx = mgr->m_Context;
  if (ctx == nullptr) return -1;
  const bool isSave = captureKind != kCaptureScreenShot;

  // Held until the function returns, so the page and its strokes stay put through drawing and
  // read-back. The mutex is recursive, so a thread already holding it may call in.
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  DocInfo* doc = mgr->getDocInfo(roomId, docId);
  if (doc == nullptr) {
    TAVLA_LOG(kLogError, "Error: Draw(%d) GetPagePixel pDI==NULL, return", g_drawCount);
    return -1;
  }
  PageInfo* page = doc->getPageInfo(pageId);
  if (page == nullptr) {
    TAVLA_LOG(kLogError, "Error: Draw(%d) GetPagePixel pPI==NULL, return", g_drawCount);
    return -1;
  }
  pPI = page;
  if (esContext->width <= 0 || esContext->height <= 0) {
    TAVLA_LOG(kLogError, "Error: GetPagePixel esContext->width <= 0 || esContext->height <= 0, so Return");
    return -1;
  }
  if (docId < 0) {
    TAVLA_LOG(kLogError, "Error: Draw(%d) GetPagePixel docId<0, return", g_drawCount);
    return -1;
  }
  if (bits != 24 && bits != 32) {
    TAVLA_LOG(kLogError, "not support save bit type");
    return kErrInvalidParam;
  }
  g_curDocId = docId;
  // The capture overwrites the targets Draw updates piecemeal. Without this the next frame could
  // restore only its own dirty boxes and leave capture pixels around them.
  InvalidateFrameOverLayer();
  ctx->saveView();
  // Copies of the surface size, needed because an image save changes the record's width and height
  // further down.
  const int W = esContext->width, H = esContext->height;
  int cw = W, ch = H;
  const bool isWhiteBoard = DrawManager::isWhiteBoardDoc(docId);
  if (isWhiteBoard) {
    if (W > ctx->curFboWidth || H > ctx->curFboHeight) CheckReInitFBO(W, H);
    TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, esContext->msaaEnabled ? u->multisample_fbo[0] : u->fbo));
    // The board lies where the screen shows it, strokes clipped to it.
    mgr->checkIfReFixedWBScale();
    mgr->getBoardView(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight);
    const int board[4] = {ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight};
    ClearBoardBackground(board, ctx->fixedScale > 0, docId == 0);
    // ClearBoardBackground leaves the scissor test off, so it is turned on again here for the
    // strokes.
    if (ctx->fixedScale > 0) {
      TAVLA_GL(glEnable(GL_SCISSOR_TEST));
      TAVLA_GL(glScissor(board[0], board[1], board[2], board[3]));
    }
    TAVLA_GL(glViewport(0, 0, W, H));
  } else {
    if (page->m_fileStatus != kPageFileSuccess) {
      TAVLA_LOG(kLogError, "this page is not downloaded");
      return -1;
    }
    if (page->textureId < 1) {
      const int ret = mgr->loadPageImageToTexture(doc, page, roomId, docId, pageId);
      if (ret < 1) {
        TAVLA_LOG(kLogError, "Draw(%d) loadPageImageToTexture Faild, return", g_drawCount);
        return ret;
      }
      page->textureId = ret;
    }
    if (!isSave) {
      page->getViewPort(ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight);
      TAVLA_LOG(kLogDebug, "Draw(%d) viewInfo(%d, %d, %d, %d),(%d, %d), pPI=%p", g_drawCount, ctx->pageViewX,
                ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight, W, H, static_cast<void*>(page));
    }
    float sx = 0, sy = 0;
    page->getTextureInfo(cw, ch, sx, sy);
    if (cw < 1 || ch < 1 || sx <= 0 || sy <= 0) {
      TAVLA_LOG(kLogError, "Draw(%d) getCurrentDocInfoScale Faild", g_drawCount);
      return -1;
    }
    // No read may run past the frame buffers.
    cw = std::min(cw, FRAMEBUFFER_WIDTH);
    // The image is scaled into the clamped size, not cropped: 5000 x 3000 becomes 4096 x 3000.
    ch = std::min(ch, FRAMEBUFFER_HEIGHT);
    // Corners run top left, bottom left, bottom right, top right, matching the quad; sx and sy
    // limit sampling to the part of the texture that holds the image.
    const float tex[8] = {0, 0, 0, sy, sx, sy, sx, 0};
    std::copy(tex, tex + 8, g_captureTexCoords);
    CheckReInitFBO(cw, ch);
    TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, esContext->msaaEnabled ? u->multisample_fbo[0] : u->fbo));
    TAVLA_GL(glClearColor(0.0f, 0.0f, 0.0f, 1.0f));
    ClearBuffers(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetFullScreenQuad(g_captureQuad);
    // A save lets the image fill the whole target; a screenshot places it at the page's view
    // rectangle within the surface.
    if (isSave) {
      TAVLA_GL(glViewport(0, 0, cw, ch));
    } else {
      SetQuadFromViewRect(esContext, ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight,
                          g_captureQuad);
      TAVLA_GL(glViewport(0, 0, W, H));
    }
    DrawTexturedQuad(u, g_captureQuad, g_captureTexCoords, kQuadIndices, static_cast<GLuint>(page->textureId));
  }

  // DrawTexturedQuad leaves its own program in use, and the colour uniform set for each stroke
  // belongs to this one.
  TAVLA_GL(glUseProgram(u->programObject1));
  // For a saved image page the image becomes the whole view, so strokes are placed and scaled
  // against it. A lineSize of 4 made on an area 1000 wide is drawn 4 * 2000 / 1000 = 8 wide on an
  // image 2000 wide.
  if (isSave && !isWhiteBoard) {
    ctx->pageViewX = ctx->pageViewY = 0;
    ctx->pageViewWidth = cw;
    ctx->pageViewHeight = ch;
    esContext->width = cw;
    esContext->height = ch;
  }
  TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
  for (GLDrawData* s : page->drawDatas) {
    if (s == nullptr || !s->isVisible() || s->points.empty()) continue;
    DrawStroke(esContext, u, s, isSave && !isWhiteBoard ? cw : ctx->pageViewWidth, true);
  }
  TAVLA_GL(glDisableVertexAttribArray(u->a_position_location1));
  // The scissor also limits glBlitFramebuffer; left on, it would keep the surround of a
  // fixed-scale board out of the resolved picture.
  TAVLA_GL(glDisable(GL_SCISSOR_TEST));
  TAVLA_GL(glDisable(GL_BLEND));

  // glReadPixels cannot read a multisample framebuffer, so the samples are resolved into the plain
  // one, which stays bound for the read.
  if (esContext->msaaEnabled) {
    const int bw = isWhiteBoard ? W : ctx->curFboWidth, bh = isWhiteBoard ? H : ctx->curFboHeight;
    TAVLA_GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, u->multisample_fbo[0]));
    TAVLA_GL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, u->fbo));
    TAVLA_GL(glBlitFramebuffer(0, 0, bw, bh, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST));
    TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, u->fbo));
  }
  // A screenshot has the size of the surface, so the image size found above is replaced.
  if (!isSave) {
    cw = std::min(W, FRAMEBUFFER_WIDTH);
    ch = std::min(H, FRAMEBUFFER_HEIGHT);
  }
  // Rows must lie back to back for the flip; an alignment of 8 would pad rows of odd width.
  TAVLA_GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
  TAVLA_GL(glReadPixels(0, 0, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, g_pFrameBuffer));
  // GL delivers the bottom row first. Flipping before the RGB conversion gives both formats the
  // same row order.
  FlipRowsVertically(cw, ch, 4, g_pFrameBuffer);
  if (pixels != nullptr) {
    if (bits == 32) {
      *pixels = g_pFrameBuffer;
    } else {
      RgbaToRgb(cw, ch, g_pFrameBuffer, g_pFrameBufferRGB);
      *pixels = g_pFrameBufferRGB;
    }
  }
  if (width != nullptr) *width = cw;
  if (height != nullptr) *height = ch;
  if (isSave) ctx->restoreView();
  // Only the page on show keeps its texture. For another page it is deleted and the id set to -1,
  // which makes the next use load the image again.
  if (!isWhiteBoard && !(ctx->roomId == roomId && ctx->docId == docId && ctx->pageId == pageId)) {
    GLuint texture = static_cast<GLuint>(page->textureId);
    if (page->textureId > 0) TAVLA_GL(glDeleteTextures(1, &texture));
    page->textureId = -1;
  }
  TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
  return 0;
}

}  // namespace tavla
