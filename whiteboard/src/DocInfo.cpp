/*
 * Keeps a room's documents and each document's pages. A document sizes its page table with null
 * slots when it is constructed, and getPageInfo() fills a slot through makePage() the first time
 * that page is asked for, using the view or image state remembered in the document. Whiteboards
 * and shared documents use the same class and part ways on the id. Pages belong to their document
 * and documents to their room, so removing either one invalidates pointers handed out earlier.
 */
#include "DocInfo.h"

#include <algorithm>

#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "utility/PrintLog.h"

namespace tavla {

DocInfo::DocInfo(int32_t id, int32_t count) : docId(id) {
  isPagesReady = 1;
  isDownload = 1;
  fileName = "whitebird";
  (void)count;  // a new room's board always has the default number of pages
  makeBoardPages(kDefaultBoardPages);
  pageCount = getPageCount();
}

DocInfo::DocInfo(int32_t id, const std::string& name, int32_t count, const std::string& address,
                 const std::string& sharer, int32_t page)
    : docId(id) {
  if (IsWhiteBoardDocId(id)) {
    isPagesReady = 1;
    isDownload = 1;
    fileName = "whitebird";
    // Doc 0 ignores the given count: with count 12, id 0 still gets 50 pages while another board
    // gets 12.
    pageCount = id == 0 ? kDefaultBoardPages : count;
    makeBoardPages(pageCount);
  } else {
    // With a local image path set, the document counts as downloaded at once and makePage() marks
    // its pages' files as present.
    const bool local = !DrawManager::getInstance()->m_strLocalImagePath.empty();
    isPagesReady = 0;
    isDownload = local ? 1 : 0;
    fileName = name;
    pageCount = count;
    url = address;
    owner = sharer;
    boardWidth = kSharedDocBoardWidth;
    boardHeight = kSharedDocBoardHeight;
    localImages = local;
    if (count > 0) pages.resize(static_cast<size_t>(std::min(count, kMaxDocPages)), nullptr);
  }
  // A start page outside the document falls back to 1: page 7 of 5 opens page 1, page 5 of 5 stays
  // 5.
  curPage = page >= 1 && page <= pageCount ? page : 1;
  imageType = 0;
}

void DocInfo::makeBoardPages(int32_t count) {
  const DrawContext* ctx = DrawManager::getInstance()->m_Context;
  if (ctx != nullptr) {
    boardX = ctx->wbViewX;
    boardY = ctx->wbViewY;
    boardWidth = ctx->wbViewWidth;
    boardHeight = ctx->wbViewHeight;
    boardViewSet = true;
  }
  if (count > 0) pages.resize(static_cast<size_t>(std::min(count, kMaxDocPages)), nullptr);
}

PageInfo* DocInfo::makePage(int32_t pageId) const {
  auto* p = new PageInfo(pageId);
  if (isWhiteBoard()) {
    if (boardViewSet) p->setDocViewPort(boardX, boardY, boardWidth, boardHeight, true);
  } else if (localImages) {
    p->m_fileStatus = kPageFileSuccess;
  }
  return p;
}

DocInfo::~DocInfo() {
  TAVLA_LOG(kLogTrace, "~DocInfo()");
  for (PageInfo* p : pages) delete p;
  pages.clear();
}

bool DocInfo::isWhiteBoard() const { return IsWhiteBoardDocId(docId); }

void DocInfo::setNewTimestamp(uint64_t ts) {
  // Strictly newer only: an equal timestamp is logged and dropped too.
  if (ts > timestamp) {
    timestamp = ts;
  } else {
    TAVLA_LOG(kLogError, "current doc timestamp = %llu >= new draw data timestamp = %llu",
              static_cast<unsigned long long>(timestamp), static_cast<unsigned long long>(ts));
  }
}

int DocInfo::findPage(int pageId) const {
  if (pageId >= 1 && pageId <= getPageCount()) return 1;
  TAVLA_LOG(kLogError, "pageId=%d, pageId<0 || pageId >= pageSize", pageId);
  return 0;
}

PageInfo* DocInfo::getPageInfo(int pageId) const {
  // Bounded by the live page list, so inserted pages are reachable.
  if (pageId >= 1 && pageId <= getPageCount()) {
    PageInfo*& slot = pages[static_cast<size_t>(pageId - 1)];
    if (slot == nullptr) slot = makePage(pageId);
    return slot;
  }
  TAVLA_LOG(kLogWarn, "Not Found PageInfo %d", pageId);
  return nullptr;
}

int DocInfo::removePage(int pageId) {
  if (pageId < 1 || pageId > getPageCount()) return 0;
  // The slot may still be null, which delete accepts. Later pages then move down one: removing
  // page 2 of 5 makes the old page 3 number 2.
  delete pages[static_cast<size_t>(pageId - 1)];
  pages.erase(pages.begin() + (pageId - 1));
  pageCount = getPageCount();
  return 1;
}

int DocInfo::insertPage(int pageId) {
  if (!findPage(pageId)) return 0;
  if (getPageCount() >= kMaxDocPages) {
    TAVLA_LOG(kLogError, "insertPage(%d): the document has %d pages already", pageId, getPageCount());
    return 0;
  }
  // The new page takes this number and the old one moves up: inserting at 3 of 5 turns the old
  // page 3 into page 4.
  pages.insert(pages.begin() + (pageId - 1), new PageInfo(pageId));
  pageCount = getPageCount();
  return 1;
}

void DocInfo::getImageSize(int32_t& width, int32_t& height) const {
  if (isWhiteBoard()) {
    width = boardWidth;
    height = boardHeight;
  } else {
    width = imageWidth;
    height = imageHeight;
  }
}

void DocInfo::setImageInfo(int32_t width, int32_t height, float scaleU, float scaleV) {
  imageWidth = width;
  imageHeight = height;
  scaleX = scaleU;
  scaleY = scaleV;
}

void DocInfo::setBoardViewPort(int32_t x, int32_t y, int32_t width, int32_t height) {
  boardWidth = width;
  boardHeight = height;
  // A shared document takes only the size. A board also records the position, so pages made later
  // get the same view as those updated in the loop below.
  if (!isWhiteBoard()) return;
  boardX = x;
  boardY = y;
  boardViewSet = true;
  for (PageInfo* p : pages)
    if (p != nullptr) p->setDocViewPort(x, y, width, height, true);
}

RoomInfo::RoomInfo(int64_t id) : roomId(id) { docs.push_back(new DocInfo(0, kDefaultBoardPages)); }

RoomInfo::~RoomInfo() {
  TAVLA_LOG(kLogTrace, "~RoomInfo()");
  for (DocInfo* d : docs) delete d;
  docs.clear();
}

DocInfo* RoomInfo::getDoc(int32_t docId) const {
  for (DocInfo* d : docs)
    if (d != nullptr && d->docId == docId) return d;
  return nullptr;
}

int RoomInfo::addDoc(DocInfo* doc) {
  if (doc == nullptr) return 0;
  if (doc->docId == 0) return 1;  // every room holds its default board already
  // Ids stay unique, which lets getDoc() and removeDoc() stop at the first match.
  if (hasDoc(doc->docId)) return 0;
  docs.push_back(doc);
  return 1;
}

int RoomInfo::removeDoc(int32_t docId) {
  const auto it = std::find_if(docs.begin(), docs.end(), [docId](DocInfo* d) { return d && d->docId == docId; });
  if (it == docs.end()) return 0;
  delete *it;
  docs.erase(it);
  return 1;
}

}  // namespace tavla
