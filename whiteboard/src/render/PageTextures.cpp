// The drawing manager's page and status textures.
#include <GL/glew.h>

#include <mutex>

#include "DocInfo.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "ImageTexture.h"
#include "PageInfo.h"
#include "render/GLErrors.h"
#include "render/StrokeGeometry.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Calls f(page) for every page holding a texture in a document that is not
// a whiteboard.
template <typename F>
void ForEachPageTexture(DrawManager* mgr, F f) {
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  for (auto& room : mgr->rooms) {
    if (room.second == nullptr) continue;
    for (DocInfo* doc : room.second->docs) {
      if (doc == nullptr || DrawManager::isWhiteBoardDoc(doc->docId)) continue;
      for (PageInfo* page : doc->pages)
        if (page != nullptr && page->getTextureId() != 0) f(page);
    }
  }
}

// Calls f(name) for every text and image texture of every mark, then marks
// the texture as not loaded, so that the next frame builds it again.
// Kept stroke geometry goes the same way.
template <typename F>
void ForEachMarkTexture(DrawManager* mgr, bool deleteGeometry, F f) {
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  for (auto& room : mgr->rooms) {
    if (room.second == nullptr) continue;
    for (DocInfo* doc : room.second->docs) {
      if (doc == nullptr) continue;
      for (PageInfo* page : doc->pages) {
        if (page == nullptr) continue;
        for (GLDrawData* s : page->drawDatas) {
          if (s == nullptr) continue;
          if (s->fontInfo != nullptr && s->fontInfo->textureId > 0) {
            f(static_cast<GLuint>(s->fontInfo->textureId));
            s->fontInfo->textureId = -1;
          }
          if (s->texture != nullptr && s->texture->m_textureId > 0) {
            f(static_cast<GLuint>(s->texture->m_textureId));
            s->texture->m_textureId = -1;
          }
          ReleaseStrokeGeometry(s, deleteGeometry);
        }
      }
    }
  }
}

}  // namespace

int DrawManager::setDocInfoScale(int64_t roomId, int32_t docId, int32_t width, int32_t height, float scaleX,
                                 float scaleY) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getDocInfo(roomId, docId);
  if (doc == nullptr) {
    TAVLA_LOG(kLogError, "Error: setDocInfoScale() Not found Doc\n");
    return 0;
  }
  doc->setImageInfo(width, height, scaleX, scaleY);
  return 1;
}

int DrawManager::setDefaultImageInfo(int32_t which, int32_t textureId, int32_t width, int32_t height,
                                     float texScaleX, float texScaleY) {
  ImageTexture* image = which == 0 ? &loadingImage : which == 1 ? &errorImage : nullptr;
  if (image == nullptr) return 0;
  image->m_textureId = textureId;
  image->x = 0;
  image->y = 0;
  image->width = width;
  image->height = height;
  image->texScaleX = texScaleX;
  image->texScaleY = texScaleY;
  return 0;
}

int DrawManager::glDeleteTexture(int64_t roomId) {
  TAVLA_LOG(kLogDebug, "DrawManager::glDeleteTexture(%lld)", static_cast<long long>(roomId));
  ForEachPageTexture(this, [](PageInfo* page) {
    GLuint textureId = static_cast<GLuint>(page->getTextureId());
    TAVLA_LOG(kLogDebug, "glDeleteTexture::clear textureId=%u", textureId);
    if (page->getTextureId() > 0) TAVLA_GL(glDeleteTextures(1, &textureId));
    page->setTextureId(0);
  });
  ForEachMarkTexture(this, true, [](GLuint textureId) { TAVLA_GL(glDeleteTextures(1, &textureId)); });
  for (uint32_t* id : {&loadingTextureId, &errorTextureId}) {
    if (*id != 0) TAVLA_GL(glDeleteTextures(1, id));
    *id = 0;
  }
  TAVLA_LOG(kLogDebug, "DrawManager::glDeleteTexture(%lld) End", static_cast<long long>(roomId));
  return 1;
}

int DrawManager::NotifyReLoadAllPngImage() {
  TAVLA_LOG(kLogDebug, "NotifyReLoadAllPngImage()");
  // The names belonged to the context that is gone; deleting them here would
  // delete whatever the new context has since made under the same names.
  ForEachPageTexture(this, [](PageInfo* page) {
    TAVLA_LOG(kLogDebug, "clear:textureId=%u\n", static_cast<unsigned>(page->getTextureId()));
    page->setTextureId(0);
  });
  ForEachMarkTexture(this, false, [](GLuint) {});
  loadingTextureId = 0;
  errorTextureId = 0;
  return 1;
}

}  // namespace tavla
