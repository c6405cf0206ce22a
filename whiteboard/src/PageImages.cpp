// Page images: download status, loading into textures, local documents.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "FileService.h"
#include "HandleEvent.h"
#include "PageInfo.h"
#include "TavlaCallbackInterface.h"
#include "render/Textures.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Running numbers that let the log lines of one call be matched. They are atomic because they are
// raised without holding the manager's lock.
std::atomic<int> g_toTextureCount{0};
std::atomic<int> g_toWindowCount{0};

const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Loader results that mean the file is not a readable image.
bool IsBadImageFile(int ret) { return ret == -1 || ret == -2 || ret == -3 || ret == -5; }

}  // namespace

// Returns 1 after asking the document for its size, or 0 with both values untouched when no
// document is current. The mutex is recursive, so a thread that already holds it may call in.
int DrawManager::getCurrentDocImageInfo(int32_t& width, int32_t& height) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getCurrentDocInfo();
  if (doc == nullptr) {
    TAVLA_LOG(kLogError, "Error: getCurrentDocImageInfo() Not found Doc\n");
    return 0;
  }
  doc->getImageSize(width, height);
  return 1;
}

int DrawManager::setDocImageType(int64_t roomId, int32_t docId, int32_t type) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getDocInfo(roomId, docId);
  if (doc == nullptr) {
    TAVLA_LOG(kLogError, "Error: setDocImageType() Not found Doc\n");
    return 0;
  }
  doc->setImageType(type);
  return 1;
}

int DrawManager::getDocImageTye(int64_t roomId, int32_t docId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getDocInfo(roomId, docId);
  if (doc == nullptr) {
    TAVLA_LOG(kLogError, "Error: getDocImageTye() Not found Doc\n");
    return 0;
  }
  return doc->getImageType();
}

// Records the download state of a page and asks for a repaint only if the state is success and the
// page is the one on display. Returns 0 for an unknown page, else 1.
int DrawManager::setPageInfoStatus(int64_t roomId, int32_t docId, int32_t pageId, int32_t status) {
  bool repaint = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getPageInfo(roomId, docId, pageId);
    if (page == nullptr) return 0;
    page->setFileStatus(status);
    if (status == kPageFileSuccess && m_Context != nullptr && m_Context->roomId == roomId &&
        m_Context->docId == docId && m_Context->pageId == pageId) {
      TAVLA_LOG(kLogInfo, "Current Page(%d,%d) is Just downloaded, Notify Repaint()\n", docId, pageId);
      repaint = true;
    }
  }
  // Decided under the lock but sent after the block above has released it, which keeps the locked
  // section short.
  if (repaint) NotifyPaintMessage();
  return 1;
}

// Loads a page image and returns its texture id, or a value below 1 on failure: -1 for missing GL
// or a null argument, else the loader's own result. It takes no lock, so the caller must keep doc
// and page alive. The page receives only the image size and texture scale, not the id, so the
// caller has to keep the result.
int DrawManager::loadPageImageToTexture(DocInfo* doc, PageInfo* page, int64_t roomId, int32_t docId,
                                        int32_t pageId) {
  const int n = ++g_toTextureCount;
  TAVLA_LOG(kLogDebug, "loadPageImageToTexture(%d, %lld,%d,%d)\n", n, static_cast<long long>(roomId), docId, pageId);
  if (IsGLNotInit()) {
    TAVLA_LOG(kLogError, "Error:loadPageImageToTexture(%d) OpengGL ES Not Init", n);
    return -1;
  }
  if (doc == nullptr || page == nullptr) {
    TAVLA_LOG(kLogError, "Error:loadPageImageToTexture(%d) Not Found Doc", n);
    return -1;
  }
  const char* suffix = imageTypeSuffix(doc->imageType);
  char path[1024];
  if (!m_strLocalImagePath.empty()) {
    TAVLA_LOG(kLogDebug, "Load Local Path Image, m_strLocalImagePath=%s", m_strLocalImagePath.c_str());
    std::snprintf(path, sizeof path, "%s/%s/%d.%s", m_strLocalImagePath.c_str(), doc->fileName.c_str(), pageId,
                  suffix);
  } else {
    // Room 5, document 7 and page 2 with the suffix png give 5/7/5-7_2.png below the data path.
    std::snprintf(path, sizeof path, "%s/%lld/%d/%lld-%d_%d.%s", FileService::getInstance()->GetDataPath().c_str(),
                  static_cast<long long>(roomId), docId, static_cast<long long>(roomId), docId, pageId, suffix);
  }
  ImageTexture image;
  const int ret = load_png_into_texture(path, &image, doc->imageType);
  TAVLA_LOG(kLogDebug, "loadPageImageToTexture(%d) textureId=%d, pageId=%d", n, ret, pageId);
  if (ret < 1) {
    TAVLA_LOG(kLogError, "Error:loadPageImageToTexture(%d) load_png_into_texture failed\xef\xbc\x8c ret=%d", n, ret);
    return ret;
  }
  page->setTextureInfo(image.imgWidth, image.imgHeight, image.texScaleX, image.texScaleY);
  TAVLA_LOG(kLogDebug, "loadPageImageToTexture(%d, %lld,%d,%d) success\n", n, static_cast<long long>(roomId), docId,
            pageId);
  return ret;
}

// Works in three stages: find the page under the lock, load the file without it, then lock again
// to store the id. Reading and decoding thus do not hold up other users of the documents. Returns
// 0 when the texture is there, including one loaded earlier, and kErrGLNotReady for every failure,
// not just for missing GL.
int DrawManager::loadPageImageToWindow(int64_t roomId, int32_t docId, int32_t pageId) {
  const int n = ++g_toWindowCount;
  TAVLA_LOG(kLogDebug, "loadPageImageToWindow(%d, %lld,%d,%d)\n", n, static_cast<long long>(roomId), docId, pageId);
  if (IsGLNotInit()) {
    TAVLA_LOG(kLogError, "Error:loadPageImageToWindow(%d) OpengGL ES Not Init", n);
    return kErrGLNotReady;
  }
  PageInfo* page = nullptr;
  int32_t imageType = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    page = getPageInfo(roomId, docId, pageId);
    if (page == nullptr) {
      TAVLA_LOG(kLogError, "Error:loadPageImageToWindow(%d) pPageInfo is Null", n);
      return kErrGLNotReady;
    }
    if (page->getTextureId() > 0) {
      TAVLA_LOG(kLogWarn,
                "Waring:loadPageImageToWindow(%d) pPageInfo->texture > 0, no need loadPngIamge, so return", n);
      return 0;
    }
    if (DocInfo* doc = getDocInfo(roomId, docId)) imageType = doc->imageType;
  }
  char path[512];
  if (!m_strLocalImagePath.empty()) {
    // localDocs has its own mutex. It is held through snprintf because the folder text belongs to
    // the map entry.
    std::lock_guard<std::mutex> hold(localDocLock);
    TAVLA_LOG(kLogDebug, "Load Local Path, m_strLocalImagePath=%s", m_strLocalImagePath.c_str());
    // find does not add an entry for an unknown document; the folder part is then empty, as in
    // base//7_2.png.
    const auto it = localDocs.find(docId);
    const int len = std::snprintf(path, sizeof path, "%s/%s/%d_%d.png", m_strLocalImagePath.c_str(),
                                  it != localDocs.end() ? it->second.c_str() : "", docId, pageId);
    // A path cut by the buffer would name another file.
    if (len < 0 || static_cast<size_t>(len) >= sizeof path) return kErrGLNotReady;
  } else {
    const int len = std::snprintf(path, sizeof path, "%s/%lld/%d/%lld-%d_%d.%s",
                                  FileService::getInstance()->GetDataPath().c_str(), static_cast<long long>(roomId),
                                  docId, static_cast<long long>(roomId), docId, pageId, imageTypeSuffix(imageType));
    if (len < 0 || static_cast<size_t>(len) >= sizeof path) return kErrGLNotReady;
    TAVLA_LOG(kLogDebug, "filename=%s", path);
  }
  const int ret = load_png_into_texture(path, roomId, docId, kFileTypePng);
  TAVLA_LOG(kLogDebug, "loadPageImageToWindow(%d) texture_object_id=%d, pageId=%d", n, ret, pageId);
  if (ret < 1) {
    TAVLA_LOG(kLogDebug, "Error:loadPageImageToWindow(%d) load_png_into_texture failed", n);
    // Only results that blame the file lead to a new download. Other failures, such as -11 for a
    // texture that could not be created, leave the file and its error count alone.
    if (IsBadImageFile(ret)) {
      TAVLA_LOG(kLogError, "Error: PngFiles Had bad\n");
      int count;
      {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // The lock was free during the load, so the page may be gone and the earlier pointer must
        // not be used.
        page = getPageInfo(roomId, docId, pageId);
        if (page == nullptr) return kErrGLNotReady;
        page->setFileStatus(kPageFileNoItem);
        count = page->incLoadErrorCount();
      }
      FileService* files = FileService::getInstance();
      files->clearBadFile(roomId, docId, pageId);
      // The count includes the present failure. Up to kMaxPageReloads the file is requested again;
      // beyond that a page whose file stays bad is given up, which ends the cycle of loading and
      // downloading.
      if (count <= kMaxPageReloads) {
        char name[96];
        std::snprintf(name, sizeof name, "%lld-%d_%d.png", static_cast<long long>(roomId), docId, pageId);
        uint32_t reqId = 0;
        files->AsynDownloadFile(&reqId, roomId, docId, pageId, 1, name, 0, 1, true);
      } else {
        TAVLA_LOG(kLogError, "LoadPngError had reach 3 times, no longer to download");
      }
    } else if (ret == -11) {
      TAVLA_LOG(kLogError, "Error:loadPageImageToWindow create opengles texture failed");
    }
    return kErrGLNotReady;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    page = getPageInfo(roomId, docId, pageId);
    if (page != nullptr) page->setTextureId(ret);
  }
  TAVLA_LOG(kLogDebug, "loadPageImageToWindow(%d, %lld,%d,%d) success\n", n, static_cast<long long>(roomId), docId,
            pageId);
  if (pageId == getCurrentPageId()) NotifyPaintMessage();
  return 0;
}

void DrawManager::NotifyAppLoadLocalImage(const std::string& docPath, PageInfo* page) {
  if (page == nullptr) return;
  // Read once, so that the null test and the call see the same pointer.
  auto slot = g_tavlacbInterface.onLoadLocalImageStatus;
  TAVLA_LOG(kLogDebug, "NotifyAppLoadLocalImage(%s, %d),g_tavlacbInterface.onLoadLocalImageStatus=%p\n",
            docPath.c_str(), page->pageIndex, reinterpret_cast<void*>(slot));
  // Set before the callback runs: the application may answer from inside it through
  // notifyLocalDocImageStatus, which writes 0. In the other order that 0 would be overwritten and
  // the page would keep waiting.
  page->waitLocalImage = 2;
  if (slot != nullptr) {
    TAVLA_LOG(kLogDebug, "[APICALL] onLoadLocalImageStatus(%s, %d)", docPath.c_str(), page->pageIndex);
    slot(0, docPath.c_str(), page->pageIndex);
  }
}

// Goes through the bindings for an exact match of the path and returns its id, or -1. localDocLock
// is not recursive, so the caller must not hold it.
int32_t DrawManager::findLocalDocIdByDocPath(const std::string& docPath) {
  TAVLA_LOG(kLogDebug, "findLocalDocIdByDocPath(%s)", docPath.c_str());
  std::lock_guard<std::mutex> hold(localDocLock);
  for (const auto& entry : localDocs) {
    if (entry.second == docPath) {
      TAVLA_LOG(kLogDebug, "find docId by docPath(%s, %d)", docPath.c_str(), entry.first);
      return entry.first;
    }
  }
  return -1;
}

// Ends the wait begun by NotifyAppLoadLocalImage. status is only logged, so the page stops waiting
// whatever its value. The paint message goes out even if the document or page was not found, and
// the result is 0 in each case.
int DrawManager::notifyLocalDocImageStatus(const char* docPath, int32_t pageIndex, int32_t status) {
  const std::string path = OrEmpty(docPath);
  TAVLA_LOG(kLogDebug, "notifyLocalDocImageStatus(%s, %d, %d)", path.c_str(), pageIndex, status);
  // Done before the manager's lock is taken, so the two mutexes are not held together here.
  const int32_t docId = findLocalDocIdByDocPath(path);
  int64_t roomId = -1;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    roomId = m_Context != nullptr ? m_Context->roomId : -1;
    if (docId > 0) {
      PageInfo* page = getPageInfo(roomId, docId, pageIndex);
      if (page != nullptr) {
        TAVLA_LOG(kLogInfo, "notifyLocalDocImageStatus Success (%s), pageIndex:%d", path.c_str(), pageIndex);
        page->waitLocalImage = 0;
      } else {
        TAVLA_LOG(kLogError, "Not Found Page (%s), pageIndex:%d", path.c_str(), pageIndex);
      }
    } else {
      TAVLA_LOG(kLogError, "Not Found Doc (%s)", path.c_str());
    }
  }
  NotifyPaintMessage(roomId, docId, pageIndex);
  return 0;
}

// A non-empty path switches both image loaders to local files, an empty one returns them to the
// data path, and null changes nothing.
int DrawManager::setLocalDocImagePath(const char* path) {
  TAVLA_LOG(kLogDebug, "setLocalDocImagePath(filePath:%s)", OrEmpty(path));
  if (path != nullptr) m_strLocalImagePath = path;
  return 0;
}

int DrawManager::bindLocalDoc(int32_t docId, const char* docPath) {
  if (docId < 0 || docPath == nullptr) {
    TAVLA_LOG(kLogDebug, "bindLocalDoc Error(docId:%d, docpath:%s)", docId, OrEmpty(docPath));
    return 0;
  }
  std::lock_guard<std::mutex> hold(localDocLock);
  // emplace keeps an existing entry: binding 7 to one path and then to another leaves the first.
  localDocs.emplace(docId, docPath);
  TAVLA_LOG(kLogDebug, "bindLocalDoc Success(docId:%d, docpath:%s)", docId, docPath);
  return 1;
}

}  // namespace tavla
