// Drawing kept in step among the members: what the room service sends for
// strokes (page clear, undo, redo, general messages) and what it does with
// the strokes, deletions, undos, moves and messages of the others.
#include <cjson/cJSON.h>
#include <google/protobuf/message.h>

#include <cstdlib>
#include <limits>

#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "GLDrawData.h"
#include "ImageTexture.h"
#include "PageInfo.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "h5interactive/H5InteractiveManager.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"

namespace tavla {

using google::protobuf::Message;

namespace {

// General-message payload types.
constexpr int kElementMove = 1;
constexpr int kViewPortMove = 2;
constexpr int kImageAdd = 3;
// An image's sides are kept in 16 bits.
constexpr int kMaxImageSide = std::numeric_limits<uint16_t>::max();

// Both a message of another type and one without a header give null, with the same log line. The
// pointer form of dynamic_cast is what makes a wrong type a null instead of an exception. The
// result points into msg, so it may be used only as long as msg lives.
template <typename T>
const T* As(const Message& msg) {
  const T* typed = dynamic_cast<const T*>(&msg);
  if (typed == nullptr || !typed->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header\n");
    return nullptr;
  }
  return typed;
}

// The answer's header when it came with one, logged before anything is
// made of it; else null with its log line.
template <typename T>
const T* Answer(const Message& msg) {
  const T* typed = As<T>(msg);
  if (typed == nullptr) return nullptr;
  const RespHeader& head = typed->head();
  TAVLA_LOG(kLogDebug, "respcode: %d, reason: %s\n", head.has_respcode() ? head.respcode() : -1,
            head.reason().c_str());
  return typed;
}

// Turns the service's code into the one handed to the callbacks: 0 becomes 200, a header without a
// code gives -1, and other codes pass unchanged, so 403 stays 403.
int CodeOf(const RespHeader& head) {
  if (!head.has_respcode()) return -1;
  return head.respcode() == 0 ? 200 : head.respcode();
}

// The fallback covers a missing key and a value of another type alike: with {"fromX":"12"} the
// text is not a number, so absent is returned. Callers choose a fallback they can tell apart when
// a missing value matters, as onImageAddNotify does with -1.
double Number(const cJSON* object, const char* key, double absent) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsNumber(item) ? item->valuedouble : absent;
}

// A missing key and a value that is not text both give an empty string. The result is a copy, so
// it stays usable after the JSON tree is deleted.
std::string Text(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "";
}

bool NotJoined(const ServiceManage& svc) {
  if (svc.isInRoom()) return false;
  TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
  return true;
}

}  // namespace

// ---- sending ----

int ServiceManage::drawDelete(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId) {
  // Asks for the deletion of one stroke, named by drawId; type 1 marks this, against type 2 for a
  // whole page. The marks held here are not touched, and the return value is 1 whatever becomes of
  // the request.
  TavlaDeleteDrawReq req;
  const int32_t reqId = fillReqHeader(*req.mutable_head(), roomId);
  req.set_docid(docId);
  req.set_pageindex(pageId);
  req.set_type(1);
  req.set_drawid(drawId);
  sendRequest(req, reqId, roomId);
  return 1;
}

// Clears the page held in the drawing context, here first and then through the service. The roomId
// and user arguments are only logged; the ids that count are read from the context. The answer
// arrives in onDrawDelete, which reports it but deletes nothing itself.
int ServiceManage::currentPageDrawingClear(uint32_t* reqId, int64_t roomId, const char* user) {
  TAVLA_LOG(kLogInfo, "currentPageDrawingClear(roomId:%lld, userId:%s)", static_cast<long long>(roomId),
            user != nullptr ? user : "");
  if (NotJoined(*this)) return kErrNotInRoom;
  const int32_t id = getRequestID();
  // Stored before the request goes out, so the caller already knows the id when the answer's
  // callback names it.
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  DrawManager* mgr = DrawManager::getInstance();
  int64_t room = -1;
  int32_t doc = 0, page = 0;
  {
    // Room, document and page are copied under one lock so that they belong together. The lock
    // ends with this block, before the deletion and the sending.
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    if (mgr->m_Context != nullptr) {
      room = mgr->m_Context->roomId;
      doc = mgr->m_Context->docId;
      page = mgr->m_Context->pageId;
    }
  }
  mgr->deleteDrawData(2, room, doc, page, "");
  TavlaDeleteDrawReq req;
  fillReqHeader(*req.mutable_head(), room, id);
  req.set_docid(doc);
  req.set_pageindex(page);
  req.set_type(2);
  sendRequest(req, id, room);
  return 0;
}

// The undo is done on the local page first, and the service is told only if that worked. The
// number is taken and stored before the attempt, so after a failure *reqId holds an id for which
// no request was sent and no answer will come.
int ServiceManage::drawUndo(uint32_t* reqId, int selection) {
  if (NotJoined(*this)) return kErrNotInRoom;
  const int32_t id = getRequestID();
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  int64_t room = -1;
  int32_t doc = -1, page = -1;
  std::string drawId;
  // The request below is built from what these variables hold after the call, so the others are
  // told of the very stroke that the manager picked.
  const int ret = DrawManager::getInstance()->drawUndo(selection, room, doc, page, drawId);
  if (ret != 0) {
    TAVLA_LOG(kLogError, "Error: undo, ret=%d", ret);
    return ret;
  }
  DrawUndoReq req;
  fillReqHeader(*req.mutable_head(), room, id);
  req.set_docid(doc);
  req.set_pageindex(page);
  req.set_drawid(drawId);
  req.set_type(false);
  sendRequest(req, id, room, 1);
  return 0;
}

// Mirrors drawUndo and sends the same DrawUndoReq; only a type of true tells the receivers, and
// the answer handler, that it is a redo.
int ServiceManage::drawRedo(uint32_t* reqId) {
  if (NotJoined(*this)) return kErrNotInRoom;
  const int32_t id = getRequestID();
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  int64_t room = -1;
  int32_t doc = -1, page = -1;
  std::string drawId;
  const int ret = DrawManager::getInstance()->drawRedo(room, doc, page, drawId);
  if (ret != 0) {
    TAVLA_LOG(kLogError, "Error: drawRedo, ret=%d", ret);
    return ret;
  }
  DrawUndoReq req;
  fillReqHeader(*req.mutable_head(), room, id);
  req.set_docid(doc);
  req.set_pageindex(page);
  req.set_drawid(drawId);
  req.set_type(true);
  sendRequest(req, id, room, 2);
  return 0;
}

int ServiceManage::sendGeneralMessage(const char* message, int length) {
  if (message == nullptr || length <= 0) {
    TAVLA_LOG(kLogError, "==========sendGeneralMessage()==========\n");
    return -1;
  }
  DrawManager* mgr = DrawManager::getInstance();
  int64_t room = -1;
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    if (mgr->m_Context != nullptr) room = mgr->m_Context->roomId;
  }
  GeneralMessage msg;
  const int32_t id = fillReqHeader(*msg.mutable_head(), room);
  // The text is taken by its length, so it needs no terminating zero and may even hold zero bytes.
  msg.set_data(std::string(message, static_cast<size_t>(length)));
  sendRequest(msg, id, curRoomId.load());
  return 0;
}

int ServiceManage::scale(uint32_t*, int, int, float, int, int) {
  TAVLA_LOG(kLogInfo, "=========scale()========\n");
  return 0;
}

// ---- receiving ----

void ServiceManage::onDrawNotify(const Message& msg) {
  // A stroke from the service passes through here in order: its fields are read, the mark is
  // checked, it is handed to the manager, then the page is repainted and the callbacks run. A
  // stroke that fails the check or is refused by the manager reaches neither callback nor H5
  // manager.
  const auto* req = As<TavlaDrawReq>(msg);
  if (req == nullptr) return;
  if (!req->has_data()) {
    TAVLA_LOG(kLogError, "Error: Protobuf Message Has Not DrawData\n");
    return;
  }
  const DrawData& data = req->data();
  const int32_t docId = data.has_docid() ? data.docid() : -1;
  // The page index travels as text. "3" gives 3, text that does not start with a number gives 0,
  // and a missing field gives -1.
  const int32_t page = data.has_pageindex() ? std::atoi(data.pageindex().c_str()) : -1;
  const uint64_t ts = data.has_timestamp() ? static_cast<uint64_t>(data.timestamp()) : 0;
  // Checked before the stroke is allocated, so leaving here has nothing to free.
  if (!ReceivedMarkFits(data, nullptr, "onDrawNotify")) return;
  DrawManager* mgr = DrawManager::getInstance();
  auto* stroke = new GLDrawData(data);
  // A result of 0 means the manager did not take the stroke, so it is still ours to delete. After
  // any other result it must not be freed or used here, which is why the lines below read only
  // from the message.
  if (mgr->appendDrawData(req->head().roomid(), docId, page, stroke, ts) == 0) {
    delete stroke;
    return;
  }
  std::string self;
  // The user's own stroke coming back asks for no repaint, but it still goes through the callback
  // and the H5 forwarding below.
  if (req->head().userid() != getUserId(self)) mgr->NotifyPaintMessage();
  TAVLA_LOG(kLogDebug, "[CALLBACK] onDrawNotify()");
  // The callback is copied and tested in one step, and the copy is what gets called. An unset
  // callback is simply skipped; the other handlers follow the same pattern.
  if (auto slot = g_tavlacbInterface.onDrawNotify) slot();
  if (data.has_rawstring()) {
    vantor::H5InteractiveManager::getInstance()->recvH5WhiteBoardDataNtf(data.rawstring());
  } else {
    TAVLA_LOG(kLogError, "H5 interactive : no white board raw data.");
  }
}

void ServiceManage::onDraw(const Message& msg) {
  // Called for its checks and its log line; the answer to a stroke changes nothing here.
  if (Answer<TavlaDrawResp>(msg) == nullptr) return;
  TAVLA_LOG(kLogTrace, "==========onDraw()==========");
}

// Only page clears are reported to the application. The check for an awaited answer comes before
// the type is looked at, so answers to single deletions pass through it too and then end silently.
void ServiceManage::onDrawDelete(const Message& msg) {
  const auto* resp = Answer<TavlaDeleteDrawResp>(msg);
  if (resp == nullptr) return;
  const int32_t reqId = resp->head().has_reqid() ? resp->head().reqid() : -1;
  if (!answerAwaited(reqId)) return;
  // An answer without a type counts as a page clear and is reported.
  const int type = resp->has_type() ? resp->type() : 2;
  if (type != 2) return;
  const int64_t room = resp->head().has_roomid() ? resp->head().roomid() : -1;
  TAVLA_LOG(kLogInfo, "[APICALL] onCurrentPageDrawingClear(%d)", reqId);
  if (auto slot = g_tavlacbInterface.onCurrentPageDrawingClear)
    slot(static_cast<unsigned>(reqId), CodeOf(resp->head()), room);
}

void ServiceManage::onDrawDeleteNotify(const Message& msg) {
  const auto* req = As<TavlaDeleteDrawReq>(msg);
  if (req == nullptr) return;
  // A room id of 0, which is also what an absent field reads as, becomes -1, the value used here
  // for an unknown room.
  const int64_t room = req->head().roomid() != 0 ? req->head().roomid() : -1;
  const int32_t doc = req->has_docid() ? req->docid() : -1;
  const int32_t page = req->has_pageindex() ? req->pageindex() : -1;
  const int type = req->has_type() ? req->type() : -1;
  TAVLA_LOG(kLogInfo, "roomId:%lld,docId:%d,pageId:%d,type:%d,drawId:%s\n", static_cast<long long>(room), doc, page,
            type, req->drawid().c_str());
  if (room == -1 || doc == -1 || page == -1) TAVLA_LOG(kLogError, "internal error\n");
  DrawManager::getInstance()->deleteDrawData(type, room, doc, page, req->drawid());
}

// Undo and redo share one answer message, and its type chooses the callback: true for redo, false
// or absent for undo. For example, an awaited answer with code 0 and type true calls onDrawRedo
// with 200.
void ServiceManage::onDrawUndo(const Message& msg) {
  const auto* resp = Answer<DrawUndoResp>(msg);
  if (resp == nullptr) return;
  const int32_t reqId = resp->head().has_reqid() ? resp->head().reqid() : -1;
  if (!answerAwaited(reqId)) return;
  const int code = CodeOf(resp->head());
  if (resp->type()) {
    TAVLA_LOG(kLogInfo, "[APICALL] onDrawRedo(%d,%d)", reqId, code);
    if (auto slot = g_tavlacbInterface.onDrawRedo) slot(static_cast<unsigned>(reqId), code);
  } else {
    TAVLA_LOG(kLogInfo, "[APICALL] onDrawUndo(%d,%d)", reqId, code);
    if (auto slot = g_tavlacbInterface.onDrawUndo) slot(static_cast<unsigned>(reqId), code);
  }
}

void ServiceManage::onDrawUndoNotify(const Message& msg) {
  const auto* req = As<DrawUndoReq>(msg);
  if (req == nullptr) return;
  const std::string& user = req->head().userid();
  const int64_t room = req->head().has_roomid() ? req->head().roomid() : -1;
  const int32_t doc = req->has_docid() ? req->docid() : -1;
  const int32_t page = req->has_pageindex() ? req->pageindex() : -1;
  const std::string& drawId = req->drawid();
  // Page 0 and negative pages are refused along with a missing document or stroke id, so neither
  // the manager nor the callbacks see such a notice.
  if (doc == -1 || page < 1 || drawId.empty()) {
    TAVLA_LOG(kLogError, "Error: data content is Invalid");
    return;
  }
  DrawManager* mgr = DrawManager::getInstance();
  // The undoer changed its page before sending; hiding its own stroke again
  // from the echo would leave nothing for its redo to find.
  std::string self;
  getUserId(self);
  // An empty sender never counts as the user's own, even if the local id is empty too, so a notice
  // without a sender is still carried out.
  const bool ownEcho = !user.empty() && user == self;
  if (req->type()) {
    // An own echo skips the manager and counts as 0. The result is only logged: the callback below
    // runs for own and foreign notices, and also when the manager reports a failure. The undo
    // branch works the same way.
    const int ret = ownEcho ? 0 : mgr->redoDrawData(room, doc, page, drawId);
    TAVLA_LOG(kLogDebug, "ret = %d\n", ret);
    if (auto slot = g_tavlacbInterface.onDrawRedoNotify) slot(user.c_str(), room, doc, page);
  } else {
    const int ret = ownEcho ? 0 : mgr->undoDrawData(room, doc, page, drawId);
    TAVLA_LOG(kLogDebug, "ret = %d\n", ret);
    if (auto slot = g_tavlacbInterface.onDrawUndoNotify) slot(user.c_str(), room, doc, page);
  }
}

void ServiceManage::onScale(const Message& msg) {
  if (Answer<DrawScaleResp>(msg) == nullptr) return;
  TAVLA_LOG(kLogDebug, "==========onScale()==========\n");
}

void ServiceManage::onScaleNotify(const Message& msg) {
  const auto* req = As<DrawScaleReq>(msg);
  if (req == nullptr) return;
  TAVLA_LOG(kLogDebug,
            "roomId:%lld,docId:%d,pageIndex=%d,mode=%d,ratio=%f,px=%d,py=%d,fromX=%d,fromY=%d,viewWidth=%d,"
            "viewHeight=%d\n",
            static_cast<long long>(req->head().roomid()), req->docid(), req->pageindex(), req->mode(), req->ratio(),
            req->px(), req->py(), req->fromx(), req->fromy(), req->viewwidth(), req->viewheight());
}

void ServiceManage::onMove(const Message& msg) {
  if (Answer<DrawMoveResp>(msg) == nullptr) return;
  TAVLA_LOG(kLogDebug, "==========onMove()==========\n");
}

void ServiceManage::onMoveNotify(const Message& msg) {
  const auto* req = As<DrawMoveReq>(msg);
  if (req == nullptr) return;
  const int64_t room = req->head().has_roomid() ? req->head().roomid() : -1;
  DrawManager* mgr = DrawManager::getInstance();
  // Missing ids are passed on as -1. The manager's result is not looked at, so the repaint is
  // requested whether or not a mark was moved.
  mgr->moveGLDrawData(room, req->has_docid() ? req->docid() : -1, req->has_pageindex() ? req->pageindex() : -1,
                      req->drawid(), req->has_shapetype() ? req->shapetype() : -1, req->newposx(), req->newposy());
  mgr->NotifyPaintMessage();
}

void ServiceManage::onDocImageMoveNotify(const Message& msg) {
  const auto* req = As<DocImageMoveReq>(msg);
  if (req == nullptr) return;
  std::string self;
  // The user's own move coming back is dropped before anything else, so neither the view nor the
  // application's callback is touched by it.
  if (req->head().userid() == getUserId(self)) {
    TAVLA_LOG(kLogInfo, "Receive Self onDocImageMoveNotify\n");
    return;
  }
  const int32_t doc = req->has_docid() ? req->docid() : -1;
  const int32_t page = req->has_pageindex() ? req->pageindex() : -1;
  if (doc == -1 || page == -1) TAVLA_LOG(kLogError, "should not happen\n");
  // Protobuf does not give a usable value for an index past the end, so both entries must be there
  // before they are read. Only the second is used as the position: (0, 0.25) moves the view to
  // 0.25, and the first is just logged.
  if (req->coordinates_size() < 2) {
    TAVLA_LOG(kLogError, "Not Found DocImageMove coors");
    return;
  }
  const float fromY = req->coordinates(1);
  TAVLA_LOG(kLogDebug, "DocImageMove(%f, %f)", req->coordinates(0), fromY);
  DrawManager* mgr = DrawManager::getInstance();
  // The move takes one of two ways. With a canvas, the application gets it as JSON text and the
  // view is left alone here; without one, the view is moved directly and the callback is not
  // called.
  if (DrawManager::getCanvas()) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "id", doc);
    cJSON_AddStringToObject(root, "filename", mgr->findLocalDocFileName(doc).c_str());
    cJSON_AddNumberToObject(root, "pageindex", page);
    cJSON_AddNumberToObject(root, "totalpage", -1);
    cJSON_AddNumberToObject(root, "fromy", fromY);
    // The printed text is a separate allocation, so the tree can go at once, while the text must
    // live until the callback returns and is then released with cJSON_free. A callback that wants
    // to keep it has to copy it. If printing fails, the callback gets an empty string.
    char* text = cJSON_Print(root);
    cJSON_Delete(root);
    if (auto slot = g_tavlacbInterface.onDocImageMoveNotify) slot(text != nullptr ? text : "");
    cJSON_free(text);
  } else {
    mgr->setViewPortFromY(fromY);
  }
}

void ServiceManage::onGeneralMessage(const Message& msg) {
  // Cast directly and not through As, because a general message is accepted without a header. It
  // then has no sender to compare and is handled as someone else's.
  const auto* gm = dynamic_cast<const GeneralMessage*>(&msg);
  if (gm == nullptr) return;
  std::string self;
  if (gm->has_head() && gm->head().userid() == getUserId(self)) {
    TAVLA_LOG(kLogInfo, "Receive Self GeneralMessage\n");
    return;
  }
  const std::string& data = gm->data();
  // Parsing is bounded by the size of the data. Text that is not JSON ends here, so the general
  // callback does not see it either.
  cJSON* root = cJSON_ParseWithLength(data.data(), data.size());
  if (root == nullptr) {
    TAVLA_LOG(kLogInfo, "Error: pRoot=NULL\n");
    return;
  }
  const cJSON* type = cJSON_GetObjectItemCaseSensitive(root, "type");
  // A missing type or one that is not a number, such as "1" in quotes, becomes -1 and matches no
  // case. Such a message still goes to the callback below, so applications can send types of their
  // own.
  switch (cJSON_IsNumber(type) ? type->valueint : -1) {
    case kElementMove:
      onElementMoveNotify(root);
      break;
    case kViewPortMove:
      onViewPortMove(root);
      break;
    case kImageAdd:
      onImageAddNotify(root);
      break;
    default:
      break;
  }
  TAVLA_LOG(kLogDebug, "[APICALL] onGeneralMessage()");
  if (auto slot = g_tavlacbInterface.onGeneralMessage) slot(data.c_str());
  // The handlers above only borrow the tree and may return early, so it is released here, once,
  // after the last use.
  cJSON_Delete(root);
}

// Takes the parsed message as an untyped pointer that is cast back to cJSON; the caller keeps
// ownership. A missing coordinate counts as 0 and a missing drawId as empty text.
void ServiceManage::onElementMoveNotify(const void* object) {
  const auto* root = static_cast<const cJSON*>(object);
  DrawManager::getInstance()->moveElement(Text(root, "drawId"), static_cast<float>(Number(root, "fromX", 0)),
                                          static_cast<float>(Number(root, "fromY", 0)),
                                          static_cast<float>(Number(root, "destX", 0)),
                                          static_cast<float>(Number(root, "destY", 0)));
}

// Only fromY moves the view; fromX is just logged. A message without fromY sets the position to 0.
void ServiceManage::onViewPortMove(const void* object) {
  const auto* root = static_cast<const cJSON*>(object);
  TAVLA_LOG(kLogDebug, "onViewPortMove(fromX:%f)", Number(root, "fromX", 0));
  DrawManager::getInstance()->setViewPortFromY(static_cast<float>(Number(root, "fromY", 0)));
}

// Adds an image sent by another member as a mark on whichever page is current here, since no room,
// document or page is read from the message.
void ServiceManage::onImageAddNotify(const void* object) {
  const auto* root = static_cast<const cJSON*>(object);
  const float points[4] = {static_cast<float>(Number(root, "fromX", 0)), static_cast<float>(Number(root, "fromY", 0)),
                           static_cast<float>(Number(root, "destX", 0)), static_cast<float>(Number(root, "destY", 0))};
  // The fallback of -1 lets a missing side fall to the test for negative values below, so an image
  // without both sides is dropped. A side of 0 passes.
  const double width = Number(root, "imageWidth", -1);
  const double height = Number(root, "imageHeight", -1);
  if (width < 0 || height < 0) return;
  // The engine keeps the sides in 16 bits: a larger image would be drawn
  // at a wrong size, so it is not added.
  if (width > kMaxImageSide || height > kMaxImageSide) {
    TAVLA_LOG(kLogError, "Error: image too large(%.0f, %.0f)", width, height);
    return;
  }
  DrawManager* mgr = DrawManager::getInstance();
  std::string user;
  getUserId(user);
  {
    // Held from the page lookup until the mark is appended, so the page stays the current one
    // meanwhile. The repaint is requested after the lock is released.
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    PageInfo* page = mgr->getCurrentPageInfo();
    if (page == nullptr) return;
    // Allocated only once the page is known to exist, so the return above leaves nothing behind.
    auto* mark = new GLDrawData();
    mark->texture = new ImageTexture();
    mark->texture->path = Text(root, "imageData");
    mark->texture->imageType = 1;
    // The side goes through uint16_t because a double above 32767 cannot be converted to int16_t
    // directly with a defined result. A width of 40000 is stored as -25536 and reads as 40000
    // again when taken as unsigned. The limit checked above keeps the first conversion in range.
    mark->texture->imgWidth = static_cast<int16_t>(static_cast<uint16_t>(width));
    mark->texture->imgHeight = static_cast<int16_t>(static_cast<uint16_t>(height));
    mark->drawId = mgr->newDrawId(user);
    mark->shapeType = kShapeImage;
    mark->points.assign(points, points + 4);
    // The mark is complete before it is handed to the page, and it is not freed here. Clearing the
    // redo flag next, still under the lock, keeps the flag in step with the new mark.
    page->append(mark, true);
    page->bCanRedo = 0;
  }
  mgr->NotifyPaintMessage();
}

}  // namespace tavla
