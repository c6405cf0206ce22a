#include "render/OffScreen.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DrawManager.h"
#include "TavlaCallbackInterface.h"
#include "opengles/ESContext.h"
#include "render/FrameBuffers.h"
#include "render/GLErrors.h"
#include "render/OpenGLRender.h"
#include "render/Rasterizer.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

GLuint g_pboIds[PBO_COUNT] = {0, 0};
bool g_pboCreated = false;
// The renderer the buffers were made under: a context left without its
// release (the SDK uninitialised with a surface bound) takes its names with
// it, and the next one must not read back into them.
uint64_t g_pboContext = 0;

void Deliver(int w, int h, const void* pixels) {
  _tavlaRect rect{0, 0, w, h};
  TAVLA_LOG(kLogDebug, "Draw(%d) [APICALL] onFrameUpdate() Start", g_drawCount);
  if (auto slot = g_tavlacbInterface.onFrameUpdate) slot(w, h, pixels, &rect);
  TAVLA_LOG(kLogDebug, "Draw(%d) [APICALL] onFrameUpdate() End", g_drawCount);
}

}  // namespace

void OffScreenRender(ESContext* esContext) {
  if (!DrawManager::getInstance()->isOffScreen || g_tavlacbInterface.onFrameUpdate == nullptr) return;
  const int w = std::min(esContext->width, FRAMEBUFFER_WIDTH);
  const int h = std::min(esContext->height, FRAMEBUFFER_HEIGHT);
  if (w <= 0 || h <= 0) return;
  if (esContext->pboReadBack) {
    if (!g_pboCreated || g_pboContext != RendererGeneration()) {
      TAVLA_GL(glGenBuffers(PBO_COUNT, g_pboIds));
      g_pboContext = RendererGeneration();
      TAVLA_GL(glBindBuffer(GL_PIXEL_PACK_BUFFER, g_pboIds[0]));
      TAVLA_GL(glBufferData(GL_PIXEL_PACK_BUFFER, kFrameBufferBytes, g_pFrameBuffer, GL_DYNAMIC_COPY));
      g_pboCreated = true;
    }
    TAVLA_GL(glBindBuffer(GL_PIXEL_PACK_BUFFER, g_pboIds[0]));
    TAVLA_LOG(kLogDebug, "Draw(%d) [APICALL] glReadPixels start(%d, %d)", g_drawCount, w, h);
    TAVLA_GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    TAVLA_GL(glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
    TAVLA_LOG(kLogDebug, "Draw(%d) [APICALL] glReadPixels end(%d, %d)", g_drawCount, w, h);
    TAVLA_GL(glBindBuffer(GL_PIXEL_PACK_BUFFER, g_pboIds[0]));
    TAVLA_LOG(kLogDebug, "Draw(%d) glMapBuffer start", g_drawCount);
    auto* mapped = static_cast<unsigned char*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_WRITE));
    check_GL_errors("glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_WRITE)");
    TAVLA_LOG(kLogDebug, "Draw(%d) glMapBuffer end", g_drawCount);
    if (mapped != nullptr) {
      FlipRowsVertically(w, h, 4, mapped);
      TAVLA_LOG(kLogDebug, "Draw(%d) PixelOverturn end", g_drawCount);
      Deliver(w, h, mapped);
      TAVLA_GL(glUnmapBuffer(GL_PIXEL_PACK_BUFFER));
    }
    TAVLA_GL(glBindBuffer(GL_PIXEL_PACK_BUFFER, 0));
    TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    return;
  }
  TAVLA_LOG(kLogDebug, "Draw(%d) [APICALL] glReadPixels start(%d, %d)", g_drawCount, w, h);
  TAVLA_GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
  TAVLA_GL(glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g_pFrameBuffer));
  TAVLA_LOG(kLogDebug, "Draw(%d) [APICALL] glReadPixels end(%d, %d)", g_drawCount, w, h);
  FlipRowsVertically(w, h, 4, g_pFrameBuffer);
  Deliver(w, h, g_pFrameBuffer);
}

void ReleaseReadBackBuffers() {
  if (!g_pboCreated || g_pboContext != RendererGeneration()) {
    g_pboCreated = false;
    return;
  }
  TAVLA_GL(glDeleteBuffers(PBO_COUNT, g_pboIds));
  g_pboIds[0] = g_pboIds[1] = 0;
  g_pboCreated = false;
}

void FlipRowsVertically(int width, int height, int bytesPerPixel, unsigned char* pixels) {
  if (pixels == nullptr || width <= 0 || height <= 1) return;
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  std::vector<unsigned char> row(stride);
  for (int i = 0; i < height / 2; ++i) {
    unsigned char* a = pixels + stride * static_cast<size_t>(i);
    unsigned char* b = pixels + stride * static_cast<size_t>(height - 1 - i);
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
}

void RgbaToRgb(int width, int height, const unsigned char* rgba, unsigned char* rgb) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
  }
}

}  // namespace tavla
