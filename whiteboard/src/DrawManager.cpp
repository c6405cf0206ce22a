/*
 * Host calls look up rooms, documents and pages under `lock`, and painting is handed as messages
 * to a single render thread. A change ends in a repaint request, which queues a message; the
 * render loop pops it and runs its function, and a synchronous caller waits on an event the loop
 * sets afterwards. The room, document and page ids in m_Context decide what counts as current for
 * lookups, repaints and coordinate conversions. init must come before queued work can run, and
 * uninit stops the thread before freeing what that thread uses.
 */
#include "DrawManager.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawResult.h"
#include "FileService.h"
#include "GLDrawData.h"
#include "HandleEvent.h"
#include "PageInfo.h"
#include "ServiceManage.h"
#include "opengles/ESContext.h"
#include "render/OffScreen.h"
#include "render/UserData.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// While set, the host draws pages itself and repaint requests do nothing.
std::atomic<bool> g_isCanvas{false};
// Set by every surface bind, cleared on leaving a room.
std::atomic<bool> g_isBound{false};

}  // namespace

namespace {

// g_instance owns the engine and g_current is a copy of its pointer that can be read without the
// mutex. Both are written only while g_instanceLock is held, so they change together.
std::mutex g_instanceLock;
std::unique_ptr<DrawManager> g_instance;
std::atomic<DrawManager*> g_current{nullptr};

}  // namespace

// Double-checked creation: once the engine exists, callers take only the atomic load. The acquire
// here pairs with the release store below, so a thread that sees the pointer also sees the
// constructed object. The second test, under the mutex, keeps two threads that both saw null from
// creating two engines.
DrawManager* DrawManager::getInstance() {
  if (DrawManager* current = g_current.load(std::memory_order_acquire)) return current;
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (!g_instance) {
    g_instance.reset(new DrawManager());
    g_current.store(g_instance.get(), std::memory_order_release);
  }
  return g_instance.get();
}

void DrawManager::destroyInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  // Cleared before the object is destroyed, so the unlocked path in getInstance cannot hand out an
  // engine whose destructor is running. Pointers fetched earlier are dangling after this call.
  g_current.store(nullptr, std::memory_order_release);
  g_instance.reset();
}

void DrawManager::stopRenderingAtExit() {
  // However often this is called, one exit handler is registered.
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] {
      std::lock_guard<std::mutex> hold(g_instanceLock);
      // The engine is looked up when the process exits, not when the handler is registered, so one
      // created anew after destroyInstance is stopped too, and none at all is fine. The handler
      // stops the thread but does not free the engine.
      if (DrawManager* current = g_current.load(std::memory_order_acquire)) current->stopRenderThread();
    });
  });
}

// Rooms and contexts are not freed here; uninit does that and has to run first.
DrawManager::~DrawManager() {
  TAVLA_LOG(kLogTrace, "~DrawManager()");
  // At exit other singletons may be gone already: only stop the thread.
  stopRenderThread();
}

// Must not run on the render thread, since a thread cannot join itself. A second call finds
// renderThread empty and does nothing, so uninit, the destructor and the exit handler may follow
// one another.
void DrawManager::stopRenderThread() {
  if (!renderThread) return;
  RenderMsg quit;
  quit.msgType = TAVLA_MSG_QUIT;
  // The message is what wakes a thread blocked in popRenderMsg; lowering renderRunning alone would
  // leave it waiting on an empty queue and the join would hang. At the front, it overtakes all
  // queued work.
  postRenderMsgFront(quit);
  renderRunning = 0;
  if (renderThread->joinable()) renderThread->join();
  renderThread.reset();
}

bool DrawManager::isWhiteBoardDoc(int32_t docId) { return IsWhiteBoardDocId(docId); }

void DrawManager::setCanvas(bool canvas) { g_isCanvas.store(canvas); }
bool DrawManager::getCanvas() { return g_isCanvas.load(); }
void DrawManager::setBound(bool bound) { g_isBound.store(bound); }
bool DrawManager::isBound() { return g_isBound.load(); }

// Goes through getInstance, so asking creates the engine if there is none yet.
bool IsGLNotInit() { return DrawManager::getInstance()->glInitState.load() == 0; }

int DrawManager::init() {
  // A running thread marks the engine as initialised: a repeated init keeps the existing contexts
  // instead of leaking them.
  if (renderThread) return 1;
  m_Context = new DrawContext();
  saveContext = new DrawContext();
  esContext = new ESContext();
  loadingTextureId = errorTextureId = 0;
  glInitState = 0;
  syncEvent = std::make_shared<SyncEvent>();
  // Has to be 1 before the thread starts, because RenderRun tests it first and would return at
  // once on 0.
  renderRunning = 1;
  renderThread = std::make_shared<std::thread>([this] { RenderRun(); });
  isOffScreen = 0;
  bindError = 0;
  return 1;
}

void DrawManager::uninit() {
  syncEvent.reset();
  // Joined before anything below is freed: queued functions such as runDrawFrame use esContext on
  // that thread.
  stopRenderThread();
  {
    std::lock_guard<std::mutex> hold(renderMutex);
    // The quit message can still be here, if the loop ended on renderRunning without popping it.
    // Left in place, it would end the thread of the next init straight away.
    renderMsgs.clear();
  }
  // Wakes the room service's conversion thread; a room service that is
  // gone (or going) is not made anew for it.
  if (ServiceManage* svc = ServiceManage::peekInstance()) svc->conversionEvents.Push(1);
  glInitState = 0;
  loadingTextureId = errorTextureId = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (auto& entry : rooms) {
      delete entry.second;
      entry.second = nullptr;
    }
    rooms.clear();
  }
  delete m_Context;
  // Null marks the engine as shut down: methods that test m_Context then fall back to a default,
  // for instance page 1 from getCurrentPageId.
  m_Context = nullptr;
  delete saveContext;
  saveContext = nullptr;
  // A surface still bound at shutdown never had its renderer record freed
  // by the (now stopped) render thread.
  if (esContext != nullptr) delete static_cast<UserData*>(esContext->userData);
  delete esContext;
  esContext = nullptr;
  TAVLA_LOG(kLogDebug, "DrawManager::uninit()");
}

int DrawManager::NewRoom(int64_t roomId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // An existing room is kept with its contents; only a missing or null entry is filled. The answer
  // is 1 in both cases.
  if (rooms.find(roomId) == rooms.end() || rooms[roomId] == nullptr) rooms[roomId] = new RoomInfo(roomId);
  TAVLA_LOG(kLogDebug, "NewRoom Success\n");
  return 1;
}

// On 0 the map owns the room and deletes it in removeRoom or uninit. On 1 the id was taken, the
// room was not stored and it still belongs to the caller.
int DrawManager::addRoomInfo(RoomInfo* room) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const auto it = rooms.find(room->getRoomId());
  if (it != rooms.end() && it->second != nullptr) return 1;
  rooms[room->getRoomId()] = room;
  return 0;
}

int DrawManager::removeRoom(int64_t roomId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const auto it = rooms.find(roomId);
  if (it != rooms.end()) {
    delete it->second;
    rooms.erase(it);
  }
  // An unknown room also answers 0, so removing twice is no error.
  return 0;
}

// Whiteboards stay in the room but lose the marks on every page; all other documents are deleted.
// With documents 0 (a board) and 5 (a shared file), only an emptied 0 remains.
int DrawManager::clearRoom(int64_t roomId) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    const auto it = rooms.find(roomId);
    if (it == rooms.end()) {
      TAVLA_LOG(kLogError, "clearRoom %lld Error: Not Found Room\n", static_cast<long long>(roomId));
      return kErrRoomNotFound;
    }
    RoomInfo* room = it->second;
    if (room == nullptr) {
      TAVLA_LOG(kLogInfo, "ERROR: pRoomInfo is NULL");
      return kErrRoomNotFound;
    }
    std::vector<DocInfo*> kept;
    for (DocInfo* doc : room->docs) {
      if (doc == nullptr) continue;
      if (doc->isWhiteBoard()) {
        for (PageInfo* page : doc->pages)
          if (page != nullptr) page->clearDrawDatas();
        kept.push_back(doc);
      } else {
        delete doc;
      }
    }
    // Until this assignment room->docs still holds pointers to deleted documents; `lock`, held
    // across the loop, keeps other threads that take it from seeing them.
    room->docs = kept;
  }
  NotifyPaintMessage();
  return 0;
}

int DrawManager::NewDoc(int64_t roomId, int32_t docId, int32_t pageCount, const std::string& fileName,
                        const std::string& url, const std::string& owner, int32_t curPage) {
  // Checked before the lock and before anything is made: the count may be
  // a peer's.
  if (pageCount > kMaxDocPages) {
    TAVLA_LOG(kLogError, "NewDoc %d Error: %d pages, more than a document may have (%d)", docId, pageCount,
              kMaxDocPages);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  const auto it = rooms.find(roomId);
  if (it == rooms.end() || it->second == nullptr) {
    TAVLA_LOG(kLogError, "NewDoc %d Error: Not Found Room %lld", docId, static_cast<long long>(roomId));
    return 0;
  }
  auto* doc = new DocInfo(docId, fileName, pageCount, url, owner, curPage);
  // Id 0 skips addDoc and counts as success. For other ids, 0 from addDoc means the room refused
  // the document, so it is still ours to delete.
  if (docId != 0 && it->second->addDoc(doc) == 0) {
    TAVLA_LOG(kLogError, "NewDoc %d Error: DocInfo is Already Be Add", docId);
    delete doc;
    return 0;
  }
  if (docId == 0) delete doc;  // every room holds its default board already
  TAVLA_LOG(kLogDebug, "NewDoc %d Success", docId);
  return 1;
}

int DrawManager::findDoc(int64_t roomId, int32_t docId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const auto it = rooms.find(roomId);
  if (it == rooms.end() || it->second == nullptr) {
    TAVLA_LOG(kLogInfo, "ERROR: Not Found Room %lld\n", static_cast<long long>(roomId));
    return 0;
  }
  if (!it->second->hasDoc(docId)) {
    TAVLA_LOG(kLogTrace, "ERROR: Not Found Doc");
    return 0;
  }
  return 1;
}

int DrawManager::removeDoc(int64_t roomId, int32_t docId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const auto it = rooms.find(roomId);
  if (it == rooms.end()) {
    TAVLA_LOG(kLogError, "removeDoc %d Error: Not Found Room %lld\n", docId, static_cast<long long>(roomId));
    return kErrRoomNotFound;
  }
  if (it->second == nullptr) {
    TAVLA_LOG(kLogInfo, "ERROR: pRoomInfo is NULL");
    return kErrRoomNotFound;
  }
  if (!it->second->removeDoc(docId)) {
    TAVLA_LOG(kLogInfo, "ERROR: Not Found Doc");
    return kErrDocNotFound;
  }
  TAVLA_LOG(kLogInfo, "Vector removeDoc %d Success", docId);
  return 0;
}

// Takes ownership of the event: it goes into the history as a shared pointer, or is deleted at
// once when there is no context to hold it.
void DrawManager::addHandleEvent(HandleEvent* event) {
  if (event == nullptr) return;
  TAVLA_LOG(kLogDebug, "AddHandleEvent,type=%d", event->type);
  std::lock_guard<std::mutex> hold(eventLock);
  if (m_Context == nullptr) {
    delete event;
    return;
  }
  m_Context->handleEvents.push_back(std::shared_ptr<HandleEvent>(event));
}

// Picks the document to show after one is removed: the most recently shared one that still exists
// in the current room, or 0 when there is none.
int DrawManager::getLastShareDoc(int32_t removedDocId) {
  std::lock_guard<std::mutex> hold(eventLock);  // before `lock`, which findDoc takes
  if (m_Context == nullptr) return 0;
  const int64_t roomId = m_Context->roomId;
  std::set<int32_t> gone{removedDocId};
  int32_t answer = -1;
  auto& events = m_Context->handleEvents;
  // Walks from newest to oldest and notes vanished documents on the way. With shares 5, 7, 9 and 9
  // removed, 7 is the answer if it still exists; if not, `gone` becomes {9, 7} and 5 is tried.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const HandleEvent& e = **it;
    if (e.type != kHandleEventShare || e.docId() == removedDocId) continue;
    if (findDoc(roomId, e.docId())) {
      answer = e.docId();
      break;
    }
    gone.insert(e.docId());
  }
  // Without a surviving share the history is left as it was; entries are pruned only when a
  // document was found.
  if (answer < 0) return 0;
  // Drops every share of the vanished documents, including ones older than the answer, so later
  // calls do not meet them again. Events of other types stay.
  events.remove_if([&gone](const std::shared_ptr<HandleEvent>& e) {
    return e->type == kHandleEventShare && gone.count(e->docId()) > 0;
  });
  return answer;
}

// An unset drawFrame makes a draw message a no-op.
void DrawManager::runDrawFrame() {
  if (drawFrame) drawFrame(esContext);
}

// Only queues the frame; the drawing happens later on the render thread. Requests made before GL
// is up are dropped, not kept for later.
void DrawManager::NotifyPaintMessage() {
  if (g_isCanvas.load()) return;
  const bool glDown = IsGLNotInit();
  TAVLA_LOG(kLogDebug, "DrawManager::CheckOpenGLStatus()=%d", glDown ? 1 : 0);
  if (glDown) {
    TAVLA_LOG(kLogWarn, "Waring: OpengGL ES Not Init, But Wang To Repaint\n");
    return;
  }
  RenderMsg msg;
  msg.msgType = TAVLA_RENDER_DRAW;
  msg.func = [this] { runDrawFrame(); };
  postRenderMsg(msg);
}

// Repaints only if the given page is the one on show, so changes to a page in the background cost
// no frame.
void DrawManager::NotifyPaintMessage(int64_t roomId, int32_t docId, int32_t pageId) {
  TAVLA_LOG(kLogDebug, "NotifyPaintMessage(%lld, %d, %d)", static_cast<long long>(roomId), docId, pageId);
  bool current = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    current = m_Context != nullptr && m_Context->roomId == roomId && m_Context->docId == docId &&
              m_Context->pageId == pageId;
  }
  // The comparison was made under `lock`, but the posting happens after its release, so `lock` is
  // not held while the queue's mutex is taken.
  if (current) {
    NotifyPaintMessage();
  } else {
    TAVLA_LOG(kLogWarn, "Not NotifyPaintMessage(), Not Current Room and Doc and Page (%d, %d, %d)",
              static_cast<int>(roomId), docId, pageId);
  }
}

void DrawManager::setWBViewClearcolor(bool isClear) {
  TAVLA_LOG(kLogDebug, "setWBViewClearcolor,isClear=%d", isClear ? 1 : 0);
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (m_Context != nullptr) m_Context->isClearColor = isClear ? 1 : 0;
}

int DrawManager::setSyncTimestamp(int64_t) { return 0; }

void DrawManager::setCurrentDocBoardView(int32_t x, int32_t y, int32_t width, int32_t height) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (m_Context == nullptr) return;
  const auto it = rooms.find(m_Context->roomId);
  if (it == rooms.end() || it->second == nullptr) return;
  // Document 0 of the current room gets the view port, whichever document is on show.
  if (DocInfo* board = it->second->getDoc(0)) board->setBoardViewPort(x, y, width, height);
}

bool DrawManager::isLaserStatus() const { return m_Context != nullptr && m_Context->drawStatus == DRAW_STATUS_LASER; }

int DrawManager::getCurrentPageId() const { return m_Context != nullptr ? m_Context->pageId : 1; }

// ---- render queue ----

void DrawManager::postRenderMsg(const RenderMsg& msg) {
  {
    std::lock_guard<std::mutex> hold(renderMutex);
    renderMsgs.push_back(msg);
  }
  // Notified after the mutex is released, so the woken thread does not run straight into a held
  // lock.
  renderCond.notify_all();
}

// Successive front posts run in reverse: posting A and then B runs B first.
void DrawManager::postRenderMsgFront(const RenderMsg& msg) {
  {
    std::lock_guard<std::mutex> hold(renderMutex);
    renderMsgs.push_front(msg);
  }
  renderCond.notify_all();
}

int DrawManager::popRenderMsg(RenderMsg& msg) {
  std::unique_lock<std::mutex> hold(renderMutex);
  // The predicate covers both spurious wake-ups and messages queued before the wait began, whose
  // notification nobody heard.
  renderCond.wait(hold, [this] { return !renderMsgs.empty(); });
  msg = std::move(renderMsgs.front());
  renderMsgs.pop_front();
  // Example: from draw, resize, draw, synchronous draw, draw, the first draw is returned and
  // resize and the synchronous draw remain.
  if (msg.msgType == TAVLA_RENDER_DRAW) {
    // One frame serves every repaint requested meanwhile; a synchronous one
    // stays, as its caller waits for it to run.
    renderMsgs.erase(std::remove_if(renderMsgs.begin(), renderMsgs.end(),
                                    [](const RenderMsg& m) { return m.msgType == TAVLA_RENDER_DRAW && !m.isSyncCall; }),
                     renderMsgs.end());
  }
  return 1;
}

void DrawManager::RenderRun() {
  TAVLA_LOG(kLogDebug, "[Thread] RenderRunThread Start");
  while (renderRunning.load() == 1) {
    RenderMsg msg;
    popRenderMsg(msg);
    // Messages behind the quit are never run and their events never set, so synchronous callers
    // among them wait out their full time and get kErrTimeOut.
    if (msg.msgType == TAVLA_MSG_QUIT) {
      TAVLA_LOG(kLogDebug, "[Thread] RenderRunThread Receive TAVLA_MSG_QUIT, QUIT");
      break;
    }
    TAVLA_LOG(kLogDebug, "[Thread] RenderRunThread msg.func() start, msgType = %d, isSyncCall=%d", msg.msgType,
              msg.isSyncCall);
    // popRenderMsg has released renderMutex by now, so the function may itself post messages.
    if (msg.func) msg.func();
    TAVLA_LOG(kLogDebug, "[Thread] RenderRunThread msg.func() end");
    if (msg.isSyncCall == 1 && msg.syncEvent) {
      TAVLA_LOG(kLogDebug, "[Thread] RenderRunThread Play a Sync Msg, SetEvent");
      // Set only after the function returned, so a caller that was woken can read its results.
      msg.syncEvent->set();
    }
  }
  TAVLA_LOG(kLogDebug, "[Thread] RenderRunThread Stop");
}

// Not for use on the render thread: it would wait for a message only it can run, until the time is
// up. After kErrTimeOut the function may still run later, so whatever it captures must outlive
// this call.
int DrawManager::callRenderSync(uint8_t msgType, std::function<void()> func, bool atFront,
                                std::chrono::milliseconds wait) {
  // A fresh event per call: a call that finishes after its sender gave up
  // cannot satisfy the next sender's wait.
  auto done = std::make_shared<SyncEvent>();
  RenderMsg msg;
  msg.msgType = msgType;
  msg.isSyncCall = 1;
  msg.func = std::move(func);
  msg.syncEvent = done;
  if (atFront)
    postRenderMsgFront(msg);
  else
    postRenderMsg(msg);
  if (done->wait(wait)) return 0;
  TAVLA_LOG(kLogWarn, "render call type %d not done within %lld ms", msgType, static_cast<long long>(wait.count()));
  return kErrTimeOut;
}

// ---- coordinates ----

void DrawManager::screenToPage(float& px, float& py) const {
  // Maps a surface pixel (origin top left, y down) to page coordinates, where the page view spans
  // -1..1 with y up. The view's own origin is bottom left, hence the flip through the surface
  // height H. The view's width and height must not be 0.
  const float vx = static_cast<float>(m_Context->pageViewX), vy = static_cast<float>(m_Context->pageViewY);
  const float vw = static_cast<float>(m_Context->pageViewWidth), vh = static_cast<float>(m_Context->pageViewHeight);
  const float H = static_cast<float>(esContext->height);
  const float x = 2.0f * (px - vx) / vw - 1.0f;
  // With H = 600, vy = 100 and vh = 400 the page covers pixel rows 100 to 500: py = 100 gives 1,
  // py = 300 gives 0 and py = 500 gives -1.
  const float y = 1.0f - 2.0f * (vh - (H - py - vy)) / vh;
  px = x;
  py = y;
}

// `count` is the number of floats, not of points; an odd last value is left alone. On an 800x600
// surface the pixel (400, 150) becomes (0, 0.5).
void DrawManager::screenToGL(float* values, int count) const {
  const float W = static_cast<float>(esContext->width), H = static_cast<float>(esContext->height);
  for (int i = 0; i + 1 < count; i += 2) {
    values[i] = 2.0f * values[i] / W - 1.0f;
    values[i + 1] = 1.0f - 2.0f * values[i + 1] / H;
  }
}

void DrawManager::screenToDraw(float* values, int count) const {
  // Whiteboard points are scaled over the whole surface, those of other documents over the page
  // view. Points stored one way and read back the other would land in the wrong place.
  if (IsWhiteBoardDocId(m_Context->docId)) {
    screenToGL(values, count);
    return;
  }
  for (int i = 0; i + 1 < count; i += 2) screenToPage(values[i], values[i + 1]);
}

// The inverse of screenToPage, applied in place to x, y pairs.
void DrawManager::pageToScreen(float* values, int count) const {
  const float vx = static_cast<float>(m_Context->pageViewX), vy = static_cast<float>(m_Context->pageViewY);
  const float vw = static_cast<float>(m_Context->pageViewWidth), vh = static_cast<float>(m_Context->pageViewHeight);
  const float H = static_cast<float>(esContext->height);
  for (int i = 0; i + 1 < count; i += 2) {
    const float x = values[i], y = values[i + 1];
    values[i] = vx + (x + 1.0f) * vw * 0.5f;
    // With H = 600, vy = 100 and vh = 400, y = 0 gives 200 - 400 + 600 - 100 = 300, the row that
    // screenToPage maps back to 0.
    values[i + 1] = (1.0f - y) * vh * 0.5f - vh + H - vy;
  }
}

// `out` needs room for points.size() floats; the source points stay unchanged.
void DrawManager::pageVectorToScreen(const std::vector<float>& points, float* out) const {
  std::copy(points.begin(), points.end(), out);
  pageToScreen(out, static_cast<int>(points.size()));
}

void DrawManager::pageToGL(float* values, int count) const {
  // screenToGL divides by both sizes. With an empty surface the values stay in page coordinates.
  if (esContext->width == 0 || esContext->height == 0) return;
  // Goes by way of pixels: on an 800x600 surface with the view at (100, 100), 400x400, the page
  // centre (0, 0) becomes pixel (300, 300) and then (-0.25, 0).
  pageToScreen(values, count);
  screenToGL(values, count);
}

// The arguments are copies, so the conversion does not reach the caller. The border itself is
// outside: px equal to the view's left edge gives exactly -1.
bool DrawManager::isPointOnPage(float px, float py) const {
  screenToPage(px, py);
  return px > -1.0f && px < 1.0f && py > -1.0f && py < 1.0f;
}

// ---- lookups ----

DocInfo* DrawManager::getDocInfo(int64_t roomId, int32_t docId) {
  // find, unlike operator[], does not add a null room for an unknown id.
  const auto it = rooms.find(roomId);
  if (it == rooms.end() || it->second == nullptr) {
    TAVLA_LOG(kLogError, "Error: No Room\n");
    return nullptr;
  }
  return it->second->getDoc(docId);
}

// `lock` is released on return, so a caller that goes on using the page must hold it itself, as
// checkPageFileReady does.
PageInfo* DrawManager::getPageInfo(int64_t roomId, int32_t docId, int32_t pageId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const auto it = rooms.find(roomId);
  if (it == rooms.end() || it->second == nullptr) {
    TAVLA_LOG(kLogWarn, "No Room(%lld)\n", static_cast<long long>(roomId));
    return nullptr;
  }
  DocInfo* doc = it->second->getDoc(docId);
  if (doc == nullptr) {
    TAVLA_LOG(kLogWarn, "No Found Doc,roomId:%lld,docId:%d,pageId:%d\n", static_cast<long long>(roomId), docId,
              pageId);
    return nullptr;
  }
  return doc->getPageInfo(pageId);
}

DocInfo* DrawManager::getCurrentDocInfo() {
  if (m_Context == nullptr) return nullptr;
  return getDocInfo(m_Context->roomId, m_Context->docId);
}

PageInfo* DrawManager::getCurrentPageInfo() {
  // getPageInfo takes `lock` a second time below, which works only because the mutex is recursive.
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (m_Context == nullptr) return nullptr;
  return getPageInfo(m_Context->roomId, m_Context->docId, m_Context->pageId);
}

int DrawManager::getDocPageCount(int64_t roomId, int32_t docId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getDocInfo(roomId, docId);
  return doc != nullptr ? doc->getPageCount() : 0;
}

uint64_t DrawManager::getDocTimestamp(int64_t roomId, int32_t docId) {
  DocInfo* doc = getDocInfo(roomId, docId);
  return doc != nullptr ? doc->getTimestamp() : 0;
}

// Looks in the current room; without a context or the document the answer is 1.
int DrawManager::getDocCurrentPage(int32_t docId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (m_Context == nullptr) return 1;
  DocInfo* doc = getDocInfo(m_Context->roomId, docId);
  return doc != nullptr ? doc->curPage : 1;
}

int DrawManager::isDownloadPages(int64_t roomId, int32_t docId) {
  // A local image path stands in for downloads: every document then counts as downloaded, even one
  // that does not exist.
  if (!m_strLocalImagePath.empty()) {
    TAVLA_LOG(kLogDebug, "Not Need Download files, Load Local files, path=%s", m_strLocalImagePath.c_str());
    return 1;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  DocInfo* doc = getDocInfo(roomId, docId);
  return doc != nullptr ? doc->getDownload() : 0;
}

// Answers 1 when the current page can be drawn now, else 0. A page whose file failed is also
// requested again on the way.
int DrawManager::checkPageFileReady() {
  int64_t roomId;
  int32_t docId, pageId, status;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return 0;
    // Status and ids are copied under `lock`, so the file service is called without holding it and
    // the ids still belong together.
    status = page->getFileStatus();
    roomId = m_Context->roomId;
    docId = m_Context->docId;
    pageId = m_Context->pageId;
  }
  // Whiteboards count as ready whatever their file status is.
  if (status == kPageFileSuccess || IsWhiteBoardDocId(docId)) return 1;
  GetFilesStatusError(status);
  // Only a failed file starts a new download; any other unfinished status just answers 0, so
  // repeated calls do not request it again.
  if (status != kPageFileFailed) return 0;

  FileService* files = FileService::getInstance();
  files->MakeDocPath(roomId, docId);
  char name[96];
  // Room 12, document 3, page 4 gives "12-3_4.png". The longest possible ids need fewer than 50
  // characters, so the name is never cut.
  std::snprintf(name, sizeof name, "%lld-%d_%d.png", static_cast<long long>(roomId), docId, pageId);
  uint32_t reqId = 0;
  files->AsynDownloadFile(&reqId, roomId, docId, pageId, 1, name, 0, 1, true);
  // Still 0 after the request: the download is asynchronous, and the caller has to ask again.
  return 0;
}

// The current page makes the id, with `lock` held throughout so that the page cannot be removed
// meanwhile by a method that takes it. Without a current page the string is empty, which callers
// need to check.
std::string DrawManager::newDrawId(const std::string& userId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  std::string drawId;
  PageInfo* page = getCurrentPageInfo();
  if (page != nullptr) page->makeDrawId(drawId, userId, m_Context, m_Context->docId);
  return drawId;
}

}  // namespace tavla
