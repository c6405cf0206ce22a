// What the room shows, kept the same for every member: shared and local
// documents, their removal, page turns, whiteboard pages, strokes fetched
// when a copy is older than the room's, conversions and page downloads.
#include <cjson/cJSON.h>
#include <google/protobuf/message.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "FileService.h"
#include "GLDrawData.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"

namespace tavla {

using google::protobuf::Message;

namespace {

// Reported to the host through onDocPngReady when a document's page download fails.
constexpr int kErrPagesDownload = 368220;
// syncRoomData compares with this value alone; any other sync type is treated as a sync by
// timestamp.
constexpr int kSyncByPage = 1;
constexpr int kSyncByTimestamp = 2;

// Answers and strokes of catch-up answers over the life of the process.
std::atomic<int> g_syncAnswers{0};
std::atomic<int> g_syncStrokes{0};

template <typename T>
const T* As(const Message& msg) {
  // The dispatch table passes the base class, so the concrete type is checked here. A wrong type
  // and a missing header both give null, and the handler then returns without a callback. The
  // result points into msg and lives no longer than it does.
  const T* typed = dynamic_cast<const T*>(&msg);
  if (typed == nullptr || !typed->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header\n");
    return nullptr;
  }
  return typed;
}

// Every answer's header is logged before anything is made of it.
void LogAnswerHead(const RespHeader& head) {
  TAVLA_LOG(kLogDebug, "respcode: %d, reason: %s\n", head.has_respcode() ? head.respcode() : -1,
            head.reason().c_str());
}

int CodeOf(const RespHeader& head) {
  // Maps the server's 0 to the 200 that hosts see as success. A missing code becomes -1 and any
  // other code passes unchanged, so 0 gives 200 and 404 stays 404.
  if (!head.has_respcode()) return -1;
  return head.respcode() == 0 ? 200 : head.respcode();
}

bool NotJoined(const ServiceManage& svc) {
  // True means the caller must refuse; the calls that use it then return kErrNotInRoom before they
  // take a request id.
  if (svc.isInRoom()) return false;
  TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
  return true;
}

// The page description a canvas host draws from; the caller frees it.
char* PageDescription(int32_t docId, const std::string& fileName, int32_t page, int32_t total) {
  cJSON* root = cJSON_CreateObject();
  cJSON_AddNumberToObject(root, "id", docId);
  cJSON_AddStringToObject(root, "filename", fileName.c_str());
  cJSON_AddNumberToObject(root, "pageindex", page);
  cJSON_AddNumberToObject(root, "totalpage", total);
  // cJSON_Print allocates the text separately from the tree, so it outlives the delete below and
  // is released with cJSON_free. It is null when the allocation fails, which is why callers pass
  // an empty string in that case. Document 3 on page 2 of 10 gives id 3, pageindex 2 and totalpage
  // 10 beside the file name.
  char* text = cJSON_Print(root);
  cJSON_Delete(root);
  return text;
}

// The fields stay at -1 while the draw manager has no context.
struct Current {
  int64_t room = -1;
  int32_t doc = -1;
  int32_t page = -1;
};
Current CurrentView() {
  DrawManager* mgr = DrawManager::getInstance();
  // Room, document and page are read under one lock so they belong to the same moment. The copy
  // can be outdated as soon as the lock is released. The mutex is recursive, so a caller that
  // already holds it may call this.
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  Current c;
  if (mgr->m_Context != nullptr) {
    c.room = mgr->m_Context->roomId;
    c.doc = mgr->m_Context->docId;
    c.page = mgr->m_Context->pageId;
  }
  return c;
}

uint64_t DocTimestamp(int64_t room, int32_t doc) {
  DrawManager* mgr = DrawManager::getInstance();
  // Takes the manager's lock around the lookup; callers compare the result with the room's
  // timestamp in syncDrawData.
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  return mgr->getDocTimestamp(room, doc);
}

}  // namespace

// ---- sharing ----

int ServiceManage::shareDoc(uint32_t* reqId, int64_t roomId, int docId, int pageIndex) {
  if (roomId <= 0) {
    TAVLA_LOG(kLogDebug, "roomId<=0, use m_roomId\n");
    roomId = curRoomId.load();
  }
  if (NotJoined(*this)) return kErrNotInRoom;
  const int32_t id = getRequestID();
  // The id is handed out before the document is looked up, so the caller has it even when the call
  // ends with kErrDocNotFound and no request goes out.
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  DrawManager* mgr = DrawManager::getInstance();
  int page = pageIndex;
  // A page of 0 or less means the document's own current page, which upContextRD returns, with -1
  // for an unknown document. A positive page is set as given. Either way the local view has moved
  // before the request is sent, and the server's answer is handled in onShareDoc.
  if (pageIndex <= 0) {
    page = mgr->upContextRD(roomId, docId);
    if (page == -1) {
      TAVLA_LOG(kLogError, "curPageIndex==-1\n");
      return kErrDocNotFound;
    }
  } else {
    mgr->upContextRDP(roomId, docId, pageIndex);
  }
  ShareDocReq req;
  fillReqHeader(*req.mutable_head(), roomId, id);
  req.set_docid(docId);
  req.set_pageindex(page);
  sendRequest(req, id, roomId);
  return 0;
}

int ServiceManage::shareLocalDoc(uint32_t* reqId, const char* docPath, int pageIndex, int pageNum, int docType,
                                 int* docIdOut) {
  // There is no room parameter here; the room is taken from the drawing context, not from
  // curRoomId.
  const int64_t room = CurrentView().room;
  if (NotJoined(*this)) return kErrNotInRoom;
  const int32_t id = getRequestID();
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  DrawManager* mgr = DrawManager::getInstance();
  int created = 0;
  // A negative result is an error and no request follows. created tells a document made by this
  // call from one that was bound already, which decides the starting page below.
  const int docId = mgr->bindLocalDoc(docPath, pageNum, docType, &created);
  if (docId < 0) {
    TAVLA_LOG(kLogError, "shareLocalDoc Error, docId=%d\n", docId);
    return -1;
  }
  int page = pageIndex;
  if (pageIndex <= 0) {
    const int current = mgr->upContextRD(room, docId);
    if (current == -1) {
      TAVLA_LOG(kLogError, "curPageIndex==-1\n");
      return kErrDocNotFound;
    }
    // With no page asked for, a newly made document opens at page 1 and a known one stays where it
    // was. If upContextRD answers 4 for a known document, page 4 is shared.
    page = created != 0 ? 1 : current;
  } else {
    mgr->upContextRDP(room, docId, pageIndex);
  }
  if (docIdOut != nullptr) *docIdOut = docId;
  ShareDocReq req;
  fillReqHeader(*req.mutable_head(), room, id);
  req.set_docid(docId);
  req.set_pageindex(page);
  // The path and page count travel with the request so that a member who lacks the document can
  // create and bind it in onShareDocNotify.
  req.set_localdocpath(docPath);
  req.set_pagenum(pageNum);
  sendRequest(req, id, room);
  return 0;
}

void ServiceManage::onShareDoc(const Message& msg) {
  const auto* resp = As<ShareDocResp>(msg);
  if (resp == nullptr) return;
  LogAnswerHead(resp->head());
  const int32_t reqId = resp->head().has_reqid() ? resp->head().reqid() : -1;
  // An answer nobody waits for any more ends here, before any state changes and without a callback
  // to the host.
  if (!answerAwaited(reqId)) return;
  const int code = CodeOf(resp->head());
  // Both stay at -1 when the server refuses; the host callback at the end is made for failures
  // too.
  int page = -1, count = -1;
  if (resp->head().has_respcode() && resp->head().respcode() == 0) {
    TAVLA_LOG(kLogInfo, "Share Doc Success\n");
    const int64_t room = resp->head().roomid();
    const int32_t docId = resp->has_docid() ? resp->docid() : -1;
    // Page 0 is treated like a missing page and reported as -1, since pages count from 1.
    page = resp->has_pageindex() && resp->pageindex() != 0 ? resp->pageindex() : -1;
    const uint64_t ts = static_cast<uint64_t>(resp->timestamp());
    // Strokes are fetched if the server's copy is newer. They arrive later through onSyncRoomData,
    // so the callback below does not mean the drawing is complete.
    syncDrawData(room, docId, -1, DocTimestamp(room, docId), ts);
    DrawManager* mgr = DrawManager::getInstance();
    count = mgr->getDocPageCount(room, docId);
    // Pages are requested just while the document is not marked as downloaded;
    // onDownloadPageStatus sets that mark on success.
    if (mgr->isDownloadPages(room, docId) == 0) {
      TAVLA_LOG(kLogInfo, "Doc(%d) is not download pages, now start download\n", docId);
      FileService::getInstance()->GetDocPageFilesFromServer(room, docId, count, 0, page, 0);
    }
    postDocEvent(docId);
  }
  TAVLA_LOG(kLogInfo, "[APICALL] onShareDoc(%d,%d,%d,%d)", reqId, code, page, count);
  if (auto slot = g_tavlacbInterface.onShareDoc) slot(static_cast<unsigned>(reqId), code, page, count);
}

void ServiceManage::onShareDocNotify(const Message& msg) {
  const auto* req = As<ShareDocReq>(msg);
  if (req == nullptr) return;
  const int64_t room = req->head().has_roomid() ? req->head().roomid() : -1;
  const int32_t docId = req->has_docid() ? req->docid() : -1;
  int32_t page = req->has_pageindex() ? req->pageindex() : -1;
  const int32_t pageNum = req->has_pagenum() ? req->pagenum() : -1;
  const uint64_t ts = static_cast<uint64_t>(req->timestamp());
  const std::string& path = req->localdocpath();
  if (DrawManager::getCanvas()) {
    if (auto slot = g_tavlacbInterface.onShareDocNotify) {
      // The page total is sent as -1 at this point. For downloads of type 1, onDownloadPageStatus
      // repeats the notice with the count once the pages are there.
      char* text = PageDescription(docId, path, page, -1);
      slot(room, docId, page, -1, text != nullptr ? text : "");
      cJSON_free(text);
    }
  }
  DrawManager* mgr = DrawManager::getInstance();
  // The limit concerns documents that would have to be created; one already known is not rebuilt
  // and passes. Exactly kMaxDocPages pages are still accepted. The host learns of the refusal
  // through onDocPngReady.
  if (mgr->findDoc(CurrentView().room, docId) == 0 && pageNum > kMaxDocPages) {
    // Refused before anything is made; the room goes on as it was.
    TAVLA_LOG(kLogError, "Recv ShareDoc Notify, Doc %d announces %d pages, more than %d: refused", docId, pageNum,
              kMaxDocPages);
    if (auto slot = g_tavlacbInterface.onDocPngReady) slot(kErrPageOutOfRange, room, docId, pageNum);
    return;
  }
  if (mgr->findDoc(CurrentView().room, docId) == 0) {
    TAVLA_LOG(kLogDebug, "Recv ShareDoc Notify, Not Found Doc %d Need Create Doc And Bind LocalDoc", docId);
    mgr->NewDoc(room, docId, pageNum, path, "", "", 1);
    // The path is bound by document id, so this follows NewDoc, which introduces that id.
    mgr->bindLocalDoc(docId, path.c_str());
  } else {
    TAVLA_LOG(kLogDebug, "Recv ShareDoc Notify, Doc %d Have Found", docId);
  }
  syncDrawData(room, docId, -1, DocTimestamp(room, docId), ts);
  const int count = mgr->getDocPageCount(room, docId);
  mgr->upContextDP(docId, page);
  postDocEvent(docId);
  // A document without a known page count is not fetched, since the count is what tells the file
  // service how many pages to get.
  if (count > 0 && mgr->isDownloadPages(room, docId) == 0)
    FileService::getInstance()->GetDocPageFilesFromServer(room, docId, count, 0, page, 0);
}

// ---- removal ----

int ServiceManage::removeDoc(uint32_t* reqId, int64_t roomId, int docId) {
  if (NotJoined(*this)) return kErrNotInRoom;
  const int32_t id = getRequestID();
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  DrawManager* mgr = DrawManager::getInstance();
  // An unknown document is refused locally. For a known one nothing is removed yet: the request is
  // sent, and onRemoveDoc deletes the local copy after the server agrees.
  if (mgr->findDoc(roomId, docId) == 0) {
    TAVLA_LOG(kLogInfo, "ERROR: removeDoc failed");
    return kErrDocNotFound;
  }
  RemoveShareDocReq req;
  fillReqHeader(*req.mutable_head(), roomId, id);
  req.set_bedeleteddocid(docId);
  // Removing the document on screen needs a successor, so the request names the last shared one
  // and its page. For any other document both fields stay unset, and the receiving side reads the
  // missing document id as -1.
  if (docId == CurrentView().doc) {
    const int next = mgr->getLastShareDoc(docId);
    int page = mgr->getDocCurrentPage(next);
    // Pages start at 1, so a lookup that gives 0 or -1 is sent as page 1.
    if (page < 1) page = 1;
    req.set_beshareddocid(next);
    req.set_pageindex(page);
    TAVLA_LOG(kLogInfo, "beShareDocId: %d, beShareDocPageIndex :%d", next, page);
  }
  sendRequest(req, id, roomId);
  return 0;
}

// The removed document was the shown one: the next one is caught up, its
// pages fetched and shown.
void ServiceManage::showNextAfterRemoval(int64_t room, int32_t next, uint64_t timestamp, bool always) {
  DrawManager* mgr = DrawManager::getInstance();
  // The successor is caught up by timestamp first, like a shared document, and its pages are
  // fetched from page 1 if they are not marked as downloaded.
  syncDrawData(room, next, -1, DocTimestamp(room, next), timestamp);
  const int count = mgr->getDocPageCount(room, next);
  if (count > 0 && mgr->isDownloadPages(room, next) == 0)
    FileService::getInstance()->GetDocPageFilesFromServer(room, next, count, 0, 1, 0);
  // The two callers differ here. The notice passes true and switches the view even to -1, while
  // the answer passes false and leaves the view alone when no successor was named. The document
  // event is posted in both cases.
  if (always || next >= 0) mgr->upContextDoc(next);
  postDocEvent(next);
}

void ServiceManage::onRemoveDoc(const Message& msg) {
  const auto* resp = As<RemoveShareDocResp>(msg);
  if (resp == nullptr) return;
  LogAnswerHead(resp->head());
  const int32_t reqId = resp->head().has_reqid() ? resp->head().reqid() : -1;
  if (!answerAwaited(reqId)) return;
  const int code = CodeOf(resp->head());
  // On a refusal the local document is left untouched, and the host gets the server's code.
  if (!resp->head().has_respcode() || resp->head().respcode() != 0) {
    TAVLA_LOG(kLogError, "Error: Server Remove Doc faild, respcode=%d", code);
  } else {
    TAVLA_LOG(kLogInfo, "Server Remove Doc Success\n");
    const int64_t room = resp->head().roomid();
    const int32_t deleted = resp->has_deleteddocid() ? resp->deleteddocid() : -1;
    const int32_t next = resp->has_shareddocid() ? resp->shareddocid() : -1;
    // The presence of a timestamp, not its value, says that the removed document was the one being
    // shown.
    if (resp->has_timestamp()) {
      TAVLA_LOG(kLogInfo, "Removed Being Shared Doc, Need To Do Something");
      showNextAfterRemoval(room, next, static_cast<uint64_t>(resp->timestamp()), false);
    } else {
      TAVLA_LOG(kLogInfo, "Removed Not Being Shared Doc, No Need to Do Something");
    }
    // Runs after the successor is shown, so the view has moved on before its old document is taken
    // away. The file service is told just when this removal succeeds.
    const int ret = DrawManager::getInstance()->removeDoc(room, deleted);
    if (ret == 0) {
      TAVLA_LOG(kLogInfo, "Local Remove Doc Success");
      FileService::getInstance()->OnDocRemoved(room, deleted);
    } else {
      TAVLA_LOG(kLogInfo, "Local Remove Doc Failed, ret = %d", ret);
    }
  }
  TAVLA_LOG(kLogInfo, "[APICALL] onRemoveDoc(%d,%d)", reqId, code);
  if (auto slot = g_tavlacbInterface.onRemoveDoc) slot(static_cast<unsigned>(reqId), code);
}

void ServiceManage::onRemoveDocNotify(const Message& msg) {
  const auto* req = As<RemoveShareDocReq>(msg);
  if (req == nullptr) return;
  const std::string user = req->head().userid();
  const int64_t room = req->head().has_roomid() ? req->head().roomid() : -1;
  const int32_t deleted = req->has_bedeleteddocid() ? req->bedeleteddocid() : -1;
  const int32_t next = req->has_beshareddocid() ? req->beshareddocid() : -1;
  TAVLA_LOG(kLogInfo, "removeDocId: %d\n", deleted);
  TAVLA_LOG(kLogInfo, "will share doc %d", next);
  if (req->has_timestamp()) {
    showNextAfterRemoval(room, next, static_cast<uint64_t>(req->timestamp()), true);
  } else {
    TAVLA_LOG(kLogInfo, "Remove Not Be Shared Doc");
  }
  // A failed local removal is logged and does not hold back the notice to the host.
  if (DrawManager::getInstance()->removeDoc(room, deleted) != 0) TAVLA_LOG(kLogError, "ERROR: Local RemoveDoc faild");
  if (auto slot = g_tavlacbInterface.onRemoveDocNotify) slot(room, deleted, user.c_str());
}

// ---- whiteboard pages ----

int ServiceManage::changeWhiteBoardPage(uint32_t* reqId, int pageIndex, bool insert) {
  const char* what = insert ? "insertWhiteBoardPage" : "removeWhiteBoardPage";
  if (NotJoined(*this)) return kErrNotInRoom;
  // One snapshot supplies room and document to both the local change and the request, so the two
  // cannot name different documents if the view changes in between.
  const Current c = CurrentView();
  if (!DrawManager::isWhiteBoardDoc(c.doc)) {
    TAVLA_LOG(kLogInfo, "%s faild, ret=%d", what, 1);
    return 1;
  }
  const int32_t id = getRequestID();
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  DrawManager* mgr = DrawManager::getInstance();
  // The page is changed locally before the request is sent. A change the engine rejects is
  // therefore never announced to the other members, though its request id has been used up.
  const int ret = insert ? mgr->insertWhiteBoardPage(c.room, c.doc, pageIndex)
                         : mgr->removeWhiteBoardPage(c.room, c.doc, pageIndex);
  if (ret == 0) {  // the engine answers 1 when it changed the document
    TAVLA_LOG(kLogInfo, "%s faild, ret=%d", what, 1);
    return 1;
  }
  // One request type serves both directions: handletype 1 inserts and 0 removes.
  RemoveWbPageReq req;
  fillReqHeader(*req.mutable_head(), c.room, id);
  req.set_docid(c.doc);
  req.set_handletype(insert ? 1 : 0);
  req.set_handlepage(pageIndex);
  sendRequest(req, id, c.room);
  return 0;
}

void ServiceManage::onRemoveWbPageNotify(const Message& msg) {
  const auto* req = As<RemoveWbPageReq>(msg);
  if (req == nullptr) return;
  std::string self;
  getUserId(self);
  // The own change was applied before it was sent.
  if (req->head().userid() == self) return;
  const int64_t room = req->head().roomid();
  const int32_t docId = req->has_docid() ? req->docid() : -1;
  const int32_t page = req->has_handlepage() ? req->handlepage() : -1;
  // Any handletype other than 1 is carried out as a removal.
  const bool insert = req->handletype() == 1;
  DrawManager* mgr = DrawManager::getInstance();
  const int ret = insert ? mgr->insertWhiteBoardPage(room, docId, page) : mgr->removeWhiteBoardPage(room, docId, page);
  TAVLA_LOG(kLogInfo, "%s(%lld,%d,%d) from %s, ret=%d", insert ? "insertWhiteBoardPage" : "removeWhiteBoardPage",
            static_cast<long long>(room), docId, page, req->head().userid().c_str(), ret);
}

void ServiceManage::onRemoveWbPage(const Message& msg) {
  const auto* resp = As<RemoveWbPageResp>(msg);
  if (resp == nullptr) return;
  LogAnswerHead(resp->head());
  const int32_t reqId = resp->head().has_reqid() ? resp->head().reqid() : -1;
  if (!answerAwaited(reqId)) return;
  // There is nothing left to apply, because changeWhiteBoardPage altered the document before
  // sending. The answer is logged and no host callback follows.
  TAVLA_LOG(kLogInfo, "onRemoveWbPage(%d,%d,%d,%d)", reqId, CodeOf(resp->head()), resp->docid(), resp->handlepage());
}

int ServiceManage::removeWhiteBoardPage(uint32_t* reqId, int pageIndex) {
  return changeWhiteBoardPage(reqId, pageIndex, false);
}

int ServiceManage::insertWhiteBoardPage(uint32_t* reqId, int pageIndex) {
  return changeWhiteBoardPage(reqId, pageIndex, true);
}

// ---- page turns ----

int ServiceManage::turnPage(uint32_t* reqId, int64_t roomId, int32_t docId, int pageIndex, bool repaint) {
  DrawManager* mgr = DrawManager::getInstance();
  const int count = mgr->getDocPageCount(roomId, docId);
  if (count <= 0) {
    TAVLA_LOG(kLogError, "local doc is not found or page size <= 0\n");
    return 0;
  }
  // gotoNextPage and gotoPrevPage rely on this check and pass their target unchecked. In a
  // document of 10 pages, next from page 10 asks for 11 and previous from page 1 asks for 0; both
  // return kErrPageOutOfRange, and no request is sent.
  if (pageIndex < 1 || pageIndex > count) {
    TAVLA_LOG(kLogError, "Error: pageIndex is Range Out\n");
    return kErrPageOutOfRange;
  }
  // The own view turns at once without waiting for the server. setCurrentPage takes no document id
  // and so acts on the manager's current one. gotoPage passes true for repaint, the next and
  // previous calls false.
  mgr->setCurrentPage(pageIndex, repaint);
  const int32_t id = getRequestID();
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  GotoPageReq req;
  fillReqHeader(*req.mutable_head(), roomId, id);
  req.set_docid(docId);
  req.set_pageindex(pageIndex);
  sendRequest(req, id, roomId);
  return 0;
}

int ServiceManage::gotoPage(uint32_t* reqId, int64_t roomId, int pageIndex) {
  if (NotJoined(*this)) return kErrNotInRoom;
  return turnPage(reqId, roomId, CurrentView().doc, pageIndex, true);
}

int ServiceManage::gotoNextPage(uint32_t* reqId) {
  if (NotJoined(*this)) return kErrNotInRoom;
  // Document and page come from the same snapshot, so the neighbouring page is computed for the
  // document it is then requested for.
  const Current c = CurrentView();
  TAVLA_LOG(kLogDebug, "roomId:%lld,docId:%d,nextPageId:%d\n", static_cast<long long>(c.room), c.doc, c.page + 1);
  return turnPage(reqId, c.room, c.doc, c.page + 1, false);
}

int ServiceManage::gotoPrevPage(uint32_t* reqId) {
  if (NotJoined(*this)) return kErrNotInRoom;
  const Current c = CurrentView();
  TAVLA_LOG(kLogDebug, "roomId:%lld,docId:%d,nextPageId:%d\n", static_cast<long long>(c.room), c.doc, c.page - 1);
  return turnPage(reqId, c.room, c.doc, c.page - 1, false);
}

void ServiceManage::onGotoPage(const Message& msg) {
  const auto* resp = As<GotoPageResp>(msg);
  if (resp == nullptr) return;
  LogAnswerHead(resp->head());
  const int32_t reqId = resp->head().has_reqid() ? resp->head().reqid() : -1;
  if (!answerAwaited(reqId)) return;
  const int code = CodeOf(resp->head());
  const bool ok = resp->head().has_respcode() && resp->head().respcode() == 0;
  // The page is -1 unless the server accepted the turn and named one. The count below is looked up
  // for the document now on screen and is reported on failure too.
  const int page = ok && resp->has_pageindex() ? resp->pageindex() : -1;
  const int count = DrawManager::getInstance()->getDocPageCount(resp->head().roomid(), CurrentView().doc);
  TAVLA_LOG(kLogInfo, "[APICALL] onGotoPage(%d,%d,%d,%d)", reqId, code, page, count);
  if (auto slot = g_tavlacbInterface.onGotoPage) slot(static_cast<unsigned>(reqId), code, page, count);
}

void ServiceManage::onGotoPageNotify(const Message& msg) {
  const auto* req = As<GotoPageReq>(msg);
  if (req == nullptr) return;
  const std::string user = req->head().userid();
  const int64_t room = req->head().roomid();
  const int32_t docId = req->has_docid() ? req->docid() : -1;
  const int32_t page = req->has_pageindex() ? req->pageindex() : -1;
  if (docId == -1 || page == -1) TAVLA_LOG(kLogDebug, "should not happen\n");
  DrawManager* mgr = DrawManager::getInstance();
  const int count = mgr->getDocPageCount(room, docId);
  // Followers turn the page with a repaint. The host is told further down, and that happens in
  // canvas mode alone.
  mgr->setCurrentPage(page, true);
  if (!DrawManager::getCanvas()) return;
  char* text = PageDescription(docId, mgr->findLocalDocFileName(docId), page, count);
  if (auto slot = g_tavlacbInterface.onGotoPageNotify)
    slot(user.c_str(), room, docId, page, count, text != nullptr ? text : "");
  // The text is built whether or not a callback is set, so it is freed outside the if; cJSON_free
  // accepts null.
  cJSON_free(text);
}

// ---- catch-up ----

int ServiceManage::syncDrawData(int64_t roomId, int32_t docId, int32_t pageId, uint64_t localTime,
                                uint64_t roomTime) {
  // Equal timestamps count as up to date, and a room time of 0 is never newer. With 5000 here and
  // 8000 in the room, the copy is logged as 3 s behind and the strokes are requested with 5000 as
  // the starting stamp. The subtraction is unsigned and cannot wrap, because this branch has
  // excluded a larger local time.
  if (localTime >= roomTime) {
    TAVLA_LOG(kLogInfo, "docId=%d, localDoc Data is newest, No Need Sync Server Data\n", docId);
    syncLocalDataToSer(roomId, docId, pageId);
    return 1;
  }
  TAVLA_LOG(kLogInfo, "docId=%d, local data is %llu s older, sync server data\n", docId,
            static_cast<unsigned long long>((roomTime - localTime) / 1000));
  syncRoomData(roomId, docId, pageId, kSyncByTimestamp, localTime);
  return 1;
}

int ServiceManage::syncRoomData(int64_t roomId, int32_t docId, int32_t pageId, int syncType, uint64_t timestamp) {
  SyncRoomDataReq req;
  // Catch-up requests carry request id 0 in the header and in sendRequest instead of drawing one
  // from getRequestID, as no caller receives an id to match.
  fillReqHeader(*req.mutable_head(), roomId, 0);
  req.set_docid(docId);
  req.set_syncpage(2);
  req.set_synctype(syncType == kSyncByPage ? SyncRoomDataReq::BY_PAGE : SyncRoomDataReq::BY_TIMESTAMP);
  // The request carries either the page or the timestamp. When syncing by timestamp pageId is not
  // sent, so the -1 that callers pass has no effect.
  if (syncType == kSyncByPage) {
    req.set_syncpage(pageId);
  } else {
    req.set_timestamp(static_cast<int64_t>(timestamp));
  }
  sendRequest(req, 0, roomId);
  return 0;
}

int ServiceManage::syncLocalDataToSer(int64_t roomId, int32_t docId, int32_t pageId) {
  TAVLA_LOG(kLogInfo, "syncLocalDataToSer(roomId:%lld, docId:%d, pageId:%d), now not support",
            static_cast<long long>(roomId), docId, pageId);
  return 0;
}

void ServiceManage::onSyncRoomData(const Message& msg) {
  const auto* resp = As<SyncRoomDataResp>(msg);
  if (resp == nullptr) return;
  LogAnswerHead(resp->head());
  const int32_t reqId = resp->head().has_reqid() ? resp->head().reqid() : -1;
  if (!answerAwaited(reqId)) return;
  // A refused catch-up ends silently: nothing is drawn and the host is not called.
  if (!resp->head().has_respcode() || resp->head().respcode() != 0) return;
  const int times = ++g_syncAnswers;
  const int sum = (g_syncStrokes += resp->data_size());
  TAVLA_LOG(kLogDebug, "syncRoomData: the %d times, size=%d, sum=%d\n", times, resp->data_size(), sum);
  const int64_t room = resp->head().roomid();
  DrawManager* mgr = DrawManager::getInstance();
  // Holds the highest timestamp so far, and each append is given that maximum, not the stroke's
  // own stamp. Stamps 30, 20, 40 are passed on as 30, 30, 40, so an older stroke cannot pull the
  // value back.
  uint64_t newest = 0;
  // An entry in the compact form leaves out the ids it shares with the one before.
  int32_t docId = -1, page = -1;
  // Declared outside the loop, so a single coordinate budget covers the whole answer and does not
  // start afresh for each stroke.
  size_t frameLeft = kMaxFrameCoordinates;
  for (const DrawData& data : resp->data()) {
    if (data.drawid().empty()) {
      TAVLA_LOG(kLogWarn, "drawId is Null\n");
      continue;
    }
    // If one entry names document 3 and page 2 and the next names neither, the second also lands
    // on document 3, page 2. The ids are taken over before the size check, so an entry rejected
    // there still passes them on. An entry without a drawId is skipped earlier and does not.
    if (data.has_docid()) docId = data.docid();
    if (data.has_pageindex()) page = std::atoi(data.pageindex().c_str());
    if (!ReceivedMarkFits(data, &frameLeft, "syncRoomData")) continue;
    // Read after the size check, so a rejected stroke does not raise the newest timestamp.
    const uint64_t ts = static_cast<uint64_t>(data.timestamp());
    if (ts > newest) newest = ts;
    auto* stroke = new GLDrawData(data);
    // A nonzero result means the manager has taken over the stroke. On 0 it still belongs to this
    // loop and is freed here.
    if (mgr->appendDrawData(room, docId, page, stroke, newest) == 0) delete stroke;
  }
  // One repaint is requested after the loop, not one for each stroke.
  mgr->NotifyPaintMessage();
  TAVLA_LOG(kLogDebug, "currentDoc MaxTimestamp=%llu\n", static_cast<unsigned long long>(newest));
}

// ---- conversions ----

void ServiceManage::onDocConvertNotify(const Message& msg) {
  const auto* note = dynamic_cast<const DocConvertNotify*>(&msg);
  if (note == nullptr || !note->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header\n");
    return;
  }
  const int32_t reqId = note->head().has_reqid() ? note->head().reqid() : -1;
  const int64_t room = note->head().has_roomid() ? note->head().roomid() : -1;
  const int32_t docId = note->has_docid() ? note->docid() : -1;
  const int32_t total = note->has_totalpage() ? note->totalpage() : -1;
  const int32_t result = note->has_result() ? note->result() : -1;
  const std::string& url = note->url();
  const std::string& filename = note->filename();
  const std::string& owner = note->userid();
  TAVLA_LOG(kLogInfo, "result=%d,reason=%s,reqId=%d,userID=%s,roomId=%lld,docId=%d,totalPage=%d,url=%s,ext=%s\n",
            result, note->reason().c_str(), reqId, owner.c_str(), static_cast<long long>(room), docId, total,
            url.c_str(), note->ext().c_str());
  if (result == -1 || room == -1 || docId == -1 || total < 1 || url.empty())
    TAVLA_LOG(kLogError, "Server Internal error,Invalid parameter\n");
  // The conversion has been answered, whether it succeeded or not, so its timeout entry goes
  // before the result is examined.
  TimeOutCheckInfoMapErase(static_cast<uint32_t>(reqId));
  // The page limit matters for successful conversions only. A failed one keeps the server's result
  // as its code, whatever page total it names.
  const bool oversize = result == 0 && total > kMaxDocPages;
  if (oversize) {
    TAVLA_LOG(kLogError, "DocConvert of doc %d names %d pages, more than %d: refused", docId, total, kMaxDocPages);
  }
  if (result != 0 || oversize) DocConvertProcessSetStatus(static_cast<uint32_t>(reqId), 2);
  if (result == 0 && !oversize) {
    TAVLA_LOG(kLogInfo, "DocConvert Success, Now Create Local DocInfo And Download The Pages\n");
    DrawManager::getInstance()->NewDoc(room, docId, total, filename, url, owner, 1);
    std::string self;
    getUserId(self);
    // An owner without a name is not taken as the own user, even if the own id is empty too. The
    // request id belongs to the member who asked for the conversion, so for anyone else's document
    // the status is not set and the download gets 0.
    const bool own = !owner.empty() && owner == self;
    if (own) DocConvertProcessSetStatus(static_cast<uint32_t>(reqId), 1);
    FileService::getInstance()->GetDocPageFilesFromServer(room, docId, total, 0, 1,
                                                          own ? static_cast<uint32_t>(reqId) : 0);
  }
  // Oversize is tested first because its result is 0 and would otherwise be reported as 200. Any
  // other nonzero result is passed on as it is.
  const int code = oversize ? kErrPageOutOfRange : result == 0 ? 200 : result;
  TAVLA_LOG(kLogInfo, "[APICALL] onDocConvertNotify(%d,%d,%lld,%d,%d)", reqId, code, static_cast<long long>(room),
            docId, total);
  if (auto slot = g_tavlacbInterface.onDocConvertNotify)
    slot(static_cast<unsigned>(reqId), code, room, docId, total, filename.c_str());
  // Without a download no page status will follow, so the failure is also sent through
  // onDocPngReady. After a success that callback comes from onDownloadPageStatus.
  if (code != 200) {
    if (auto slot = g_tavlacbInterface.onDocPngReady) slot(code, room, docId, total);
  }
}

// ---- page downloads ----

void ServiceManage::onDownloadPageStatus(int status, int64_t roomId, int32_t docId, int32_t pageCount, int type) {
  // 0 means all pages arrived and 1 that the download failed; other values are ignored.
  if (status != 0 && status != 1) return;
  DrawManager* mgr = DrawManager::getInstance();
  bool found = false;
  {
    // The document pointer is used just inside this block, under the lock. A flag carries the
    // outcome out, so the host callbacks below run after this lock is released.
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    if (DocInfo* doc = mgr->getDocInfo(roomId, docId)) {
      found = true;
      // A failed download leaves the mark unset.
      if (status == 0) doc->setDownload();
    }
  }
  if (status == 0) {
    TAVLA_LOG(kLogInfo, "Download All PageFiles Success,Totals is %d\n", pageCount);
  } else {
    TAVLA_LOG(kLogError, "Error: DOWNLOAD FILES ERROR\n");
  }
  // The document may have been removed while its pages were loading; the host then gets no
  // callback.
  if (!found) {
    TAVLA_LOG(kLogError, "roomId=%lld, docId=%d, pDocInfo==NULL\n", static_cast<long long>(roomId), docId);
    return;
  }
  if (auto slot = g_tavlacbInterface.onDocPngReady) slot(status == 0 ? 200 : kErrPagesDownload, roomId, docId, pageCount);
  // Canvas hosts get a share notice for completed downloads of type 1, this time with the page
  // count that onShareDocNotify sent as -1. The file name is left empty here.
  if (status != 0 || type != 1 || !DrawManager::getCanvas()) return;
  if (auto slot = g_tavlacbInterface.onShareDocNotify) {
    const int32_t page = CurrentView().page;
    char* text = PageDescription(docId, "", page, pageCount);
    slot(roomId, docId, page, pageCount, text != nullptr ? text : "");
    cJSON_free(text);
  }
}

}  // namespace tavla
