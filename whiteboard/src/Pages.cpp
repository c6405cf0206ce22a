// The shown position, whiteboard pages and the view port of tall pages.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "PageInfo.h"
#include "ServiceManage.h"
#include "opengles/ESContext.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace tavla {
namespace {

// Limits a colour component to 0..255: 300 becomes 255 and -5 becomes 0.
int Clamp255(int v) { return std::min(255, std::max(0, v)); }

}  // namespace

int DrawManager::setDocDownloadPages(int64_t roomId, int32_t docId) {
  TAVLA_LOG(kLogInfo, "setDocDownloadPages(%lld, %d)\n", static_cast<long long>(roomId), docId);
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getDocInfo(roomId, docId);
  if (doc == nullptr) {
    TAVLA_LOG(kLogError, "Not found Doc\n");
    return 0;
  }
  doc->setDownload();
  return 1;
}

// Takes no lock itself; the callers here hold it. It acts on whichever document getCurrentDocInfo
// returns, so the methods that switch documents write the new ids first.
void DrawManager::setDocCurrentPage(int32_t pageId) {
  if (DocInfo* doc = getCurrentDocInfo()) doc->curPage = pageId;
}

// Changes the page under the lock and requests the paint after the inner block has released it.
// Without a context nothing is painted.
void DrawManager::setCurrentPage(int32_t pageId, bool repaint) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (m_Context == nullptr) return;
    m_Context->pageId = pageId;
    m_Context->isImageSelected = 0;
    setDocCurrentPage(pageId);
  }
  if (repaint) NotifyPaintMessage();
}

// Takes the ids as given, without checking that the document or page exists.
void DrawManager::upContextRDP(int64_t roomId, int32_t docId, int32_t pageId) {
  TAVLA_LOG(kLogDebug, "upContextRDP(roomId:%lld, docId:%d, pageId:%d)", static_cast<long long>(roomId), docId,
            pageId);
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (m_Context == nullptr) return;
    m_Context->roomId = roomId;
    m_Context->docId = docId;
    m_Context->pageId = pageId;
    m_Context->isImageSelected = 0;
    setDocCurrentPage(pageId);
  }
  NotifyPaintMessage();
}

int DrawManager::upContextRD(int64_t roomId, int32_t docId) {
  TAVLA_LOG(kLogDebug, "upContextRD(roomId:%lld, docId:%d)", static_cast<long long>(roomId), docId);
  int32_t page;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (m_Context == nullptr) return -1;
    m_Context->roomId = roomId;
    m_Context->docId = docId;
    m_Context->isImageSelected = 0;
    DocInfo* doc = getDocInfo(roomId, docId);
    if (doc == nullptr) {
      TAVLA_LOG(kLogError, "Error: Local Doc Is Not Found");
      return -1;
    }
    // Copied to a local under the lock, because the document must not be read once the lock is
    // released.
    page = m_Context->pageId = doc->curPage;
  }
  NotifyPaintMessage();
  return page;
}

// pageId is both input and output: a page the document lacks is replaced by the document's current
// page. Asking for 9 when curPage is 2 shows page 2 and returns 2 through the reference.
int DrawManager::upContextDP(int32_t docId, int32_t& pageId) {
  TAVLA_LOG(kLogDebug, "upContextRD(docId:%d, pageId:%d)", docId, pageId);
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (m_Context == nullptr) return kErrDocNotFound;
    // Looked up before the context is written, so a missing document leaves the shown position
    // unchanged.
    DocInfo* doc = getDocInfo(m_Context->roomId, docId);
    if (doc == nullptr) {
      TAVLA_LOG(kLogError, "Error: Local Doc Is Not Found");
      return kErrDocNotFound;
    }
    if (doc->findPage(pageId) == 0) pageId = doc->curPage;
    m_Context->docId = docId;
    m_Context->pageId = pageId;
    m_Context->isImageSelected = 0;
    setDocCurrentPage(pageId);
  }
  NotifyPaintMessage();
  return 0;
}

// Switches document within the context's room and resumes at the page it last showed. Returns that
// page, or -1 with the context unchanged.
int DrawManager::upContextDoc(int32_t docId) {
  int32_t page;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (m_Context == nullptr) return -1;
    DocInfo* doc = getDocInfo(m_Context->roomId, docId);
    if (doc == nullptr) {
      TAVLA_LOG(kLogError, "Error: Local Doc Is Not Found");
      return -1;
    }
    m_Context->docId = docId;
    page = m_Context->pageId = doc->curPage;
    m_Context->isImageSelected = 0;
  }
  NotifyPaintMessage();
  return page;
}

int DrawManager::insertWhiteBoardPage(int64_t roomId, int32_t docId, int32_t pageIndex) {
  TAVLA_LOG(kLogInfo, "===========insertWhiteBoardPage(%lld,%d,%d)===========", static_cast<long long>(roomId), docId,
            pageIndex);
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    DocInfo* doc = getDocInfo(roomId, docId);
    if (doc == nullptr || !doc->insertPage(pageIndex)) return 0;
    // Done under the same lock as the insertion, so no other holder sees the new page list with
    // the old page number.
    UpdateCurrentPageId(1, pageIndex, doc->getPageCount());
  }
  TAVLA_LOG(kLogInfo, "===========insertWhiteBoardPage success===========\n");
  NotifyPaintMessage();
  return 1;
}

int DrawManager::removeWhiteBoardPage(int64_t roomId, int32_t docId, int32_t pageIndex) {
  TAVLA_LOG(kLogInfo, "===========removeWhiteBoardPage(%lld,%d,%d)===========", static_cast<long long>(roomId), docId,
            pageIndex);
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    DocInfo* doc = getDocInfo(roomId, docId);
    if (doc == nullptr || !doc->removePage(pageIndex)) return 0;
    // The count is taken after the removal, which is what UpdateCurrentPageId expects for type 0.
    UpdateCurrentPageId(0, pageIndex, doc->getPageCount());
  }
  TAVLA_LOG(kLogInfo, "===========removeWhiteBoardPage success===========\n");
  NotifyPaintMessage();
  return 1;
}

// Keeps the shown page number in step with the page list: type 0 is a removal, type 1 an
// insertion. It locks again although its callers here hold the lock, which the recursive mutex
// allows.
void DrawManager::UpdateCurrentPageId(int type, int32_t index, int32_t count) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (m_Context == nullptr) return;
  int32_t& cur = m_Context->pageId;
  TAVLA_LOG(kLogDebug, "UpdateCurrentPageId, handle before curPageId: %d", cur);
  if (type == 0) {
    // Showing 4 and removing 2 gives 3. Removing the shown page 3 of 5 keeps 3, now the following
    // page, but removing the shown last page 5 leaves a count of 4, so 5 == 4 + 1 steps back to 4.
    if (index < cur || (index == cur && index == count + 1)) --cur;
  } else if (type == 1) {
    // Inserting at 2 while 4 is shown gives 5; an index equal to or above the shown page changes
    // nothing.
    if (index < cur) ++cur;
  }
  TAVLA_LOG(kLogDebug, "UpdateCurrentPageId, handle after curPageId: %d", cur);
}

// The room id is unused: the colour goes to the current context whatever room is named.
int DrawManager::setDocBackgroundColor(int64_t, int r, int g, int b, int a) {
  TAVLA_LOG(kLogInfo, "setDocBackgroundColor(%d,%d,%d,%d)", r, g, b, a);
  if (m_Context != nullptr) m_Context->backgroundColor.set(Clamp255(r), Clamp255(g), Clamp255(b), Clamp255(a));
  NotifyPaintMessage();
  return 0;
}

int DrawManager::setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) {
  TAVLA_LOG(kLogDebug, "===========setViewPort(%d,%d,%d,%d)===========", x, y, width, height);
  std::lock_guard<std::recursive_mutex> hold(lock);
  PageInfo* page = getCurrentPageInfo();
  if (page == nullptr) return 0;
  // Passing false keeps the page's scale. No paint is requested here.
  page->setDocViewPort(x, y, width, height, false);
  return 1;
}

// On 0 the output arguments are left as the caller set them.
int DrawManager::getViewPort(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  TAVLA_LOG(kLogDebug, "===========getViewPort()===========");
  std::lock_guard<std::recursive_mutex> hold(lock);
  PageInfo* page = getCurrentPageInfo();
  if (page == nullptr) return 0;
  page->getViewPort(x, y, width, height);
  TAVLA_LOG(kLogDebug, "getViewPort(%d,%d,%d,%d)", x, y, width, height);
  return 1;
}

void DrawManager::setViewPortFromY(float y) {
  TAVLA_LOG(kLogDebug, "===========setViewPortFromY(%f)===========", y);
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr || esContext == nullptr) return;
    // Maps a normalised y to pixels, the inverse of the formula in moveViewVertical: -1.75 on a
    // surface 800 high gives -0.75 * 800 / 2 = -300.
    page->vpY = static_cast<int32_t>(std::trunc((y + 1.0f) * static_cast<float>(esContext->height) / 2.0f));
  }
  NotifyPaintMessage();
}

// Scrolls a tall page to an offset from its top (type 0) or by a relative amount (type 1), then
// repaints and sends the new position. Returns 0 without a page or surface and -1 for a landscape
// page.
int DrawManager::moveViewVertical(int type, int32_t ylen) {
  TAVLA_LOG(kLogDebug, "===========moveViewVertical(type:%d, ylen:%d)===========", type, ylen);
  float y = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    DocInfo* doc = getCurrentDocInfo();
    PageInfo* page = doc != nullptr ? doc->getPageInfo(m_Context->pageId) : nullptr;
    if (page == nullptr || esContext == nullptr) return 0;
    if (page->imgWidth > page->imgHeight) {
      TAVLA_LOG(kLogWarn, "Current Page Is Landscape, Not Support");
      return -1;
    }
    const int32_t H = esContext->height;
    if (type == 0) {
      const int32_t diff = page->vpHeight - H;
      // Below 0 first, then above diff: a page shorter than the surface
      // (diff < 0) goes to the bottom, as the relative scroll takes it.
      const int32_t len = std::min(std::max(ylen, 0), diff);
      // With H = 800 and a page 1200 high, ylen 0 gives -400, the page top; 100 gives -300; 400 or
      // more gives 0, the page bottom.
      page->vpY = len + H - page->vpHeight;
      TAVLA_LOG(kLogDebug, "moveViewVertical(ylen:%d, diff:%d, newFromY:%d)", len, diff, page->vpY);
    } else if (type == 1) {
      const int32_t diff = H - page->vpHeight;
      const int32_t a = ylen + page->vpY;
      // For the same page the range is -400 to 0: from -300, a step of 50 gives -250, -200 stops
      // at -400 and 500 stops at 0.
      page->vpY = a < diff ? diff : a > 0 ? 0 : a;
      TAVLA_LOG(kLogDebug, "moveViewVertical(ylen:%d, diff:%d, newFromY:%d)", ylen, diff, page->vpY);
    }
    // Sent as a normalised value rather than pixels, so it does not depend on the surface height:
    // -300 of 800 becomes -1.75.
    y = 2.0f * static_cast<float>(page->vpY) / static_cast<float>(H) - 1.0f;
  }
  NotifyPaintMessage();
  SendDocImageMoveMsg({0.0f, y});
  return 1;
}

int DrawManager::moveElement(const std::string& drawId, float fromX, float fromY, float destX, float destY) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return 0;
    // The result is not passed on: a return of 1 means there was a page, even if it holds no mark
    // with this id.
    page->move(drawId, fromX, fromY, destX, destY);
  }
  NotifyPaintMessage();
  return 1;
}

void DrawManager::SendDocImageMoveMsg(const std::vector<float>& values) {
  if (m_Context == nullptr) return;
  ServiceManage* svc = ServiceManage::getInstance();
  DocImageMoveReq req;
  ReqHeader* head = req.mutable_head();
  // Scratch string for both getters; each result goes into the header before the next call reuses
  // it.
  std::string value;
  head->set_authkey(svc->getAuthKey(value));
  head->set_userid(svc->getUserId(value));
  head->set_reqid(svc->getRequestID());
  head->set_roomid(m_Context->roomId);
  head->set_timestamp(GetTimestampMs());
  req.set_docid(m_Context->docId);
  req.set_pageindex(m_Context->pageId);
  for (float v : values) req.add_coordinates(v);
  // The header names the context's room, while the queue is given the service's curRoomId.
  svc->queueMessage(req, head->reqid(), svc->curRoomId.load());
}

}  // namespace tavla
