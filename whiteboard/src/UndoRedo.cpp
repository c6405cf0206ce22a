// Undo and redo, and the stroke edits received from other members.
#include <mutex>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "utility/PrintLog.h"

namespace tavla {

int DrawManager::drawUndo(int anyUser, int64_t& roomId, int32_t& docId, int32_t& pageId, std::string& drawId) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return kErrNoCurrentPage;
    std::string id;
    page->setDataUndo(id, anyUser != 0);
    if (id.empty()) {
      TAVLA_LOG(kLogError, "Error: undo error\n");
      return kErrNothingToUndo;
    }
    TAVLA_LOG(kLogDebug, "undo success,join undo status,set bCanRedo=true\n");
    page->bCanRedo = 1;
    roomId = m_Context->roomId;
    docId = m_Context->docId;
    pageId = m_Context->pageId;
    drawId = id;
  }
  NotifyPaintMessage();
  return 0;
}

int DrawManager::drawRedo(int64_t& roomId, int32_t& docId, int32_t& pageId, std::string& drawId) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return kErrNoCurrentPage;
    if (!page->bCanRedo) {
      TAVLA_LOG(kLogError, "Error: m_Context->bCanRedo == false, Not Can Redo\n");
      return kErrCannotRedo;
    }
    std::string id;
    const int ret = page->setDataRedo(id);
    if (ret == -1 || id.empty()) {
      TAVLA_LOG(kLogError,
                "Error: pPageInfo->setDataRedo(),ret == -1 || drawId = , Not Can Redo,ret=%d,drawId=%s\n", ret,
                id.c_str());
      page->bCanRedo = 0;
      return kErrCannotRedo;
    }
    roomId = m_Context->roomId;
    docId = m_Context->docId;
    pageId = m_Context->pageId;
    drawId = id;
  }
  NotifyPaintMessage();
  return 0;
}

int DrawManager::undoDrawData(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getPageInfo(roomId, docId, pageId);
    if (page == nullptr) return kErrNoCurrentPage;
    page->hideDrawData(drawId);
  }
  NotifyPaintMessage();
  return 0;
}

int DrawManager::redoDrawData(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getPageInfo(roomId, docId, pageId);
    if (page == nullptr) return kErrNoCurrentPage;
    page->showDrawData(drawId);
  }
  NotifyPaintMessage();
  return 0;
}

int DrawManager::deleteDrawData(int type, int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId) {
  int ret = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getPageInfo(roomId, docId, pageId);
    if (page == nullptr) {
      ret = kErrClearPageMissing;
    } else if (type == 2) {
      page->clearDrawDatas();
    } else if (type == 1) {
      page->hideDrawData(drawId);
    }
  }
  NotifyPaintMessage();
  return ret;
}

int DrawManager::appendDrawData(int64_t roomId, int32_t docId, int32_t pageId, GLDrawData* mark,
                                uint64_t timestamp) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getDocInfo(roomId, docId);
  PageInfo* page = doc != nullptr ? doc->getPageInfo(pageId) : nullptr;
  if (page == nullptr || mark == nullptr) return 0;
  page->append(mark, false);
  doc->setNewTimestamp(timestamp);
  return 1;
}

}  // namespace tavla
