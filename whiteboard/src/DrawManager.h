// The drawing engine: one process-wide object holding the rooms with their
// documents, pages and marks, the two drawing contexts, the GL surface record
// and the render thread.
//
// Locks: `lock` (re-entrant) guards rooms, documents, pages, marks and both
// contexts; `eventLock` guards the share history; `localDocLock` guards
// `localDocs`. eventLock and localDocLock are taken before `lock`, never
// while holding it. `renderMutex` guards the render queue only and is never
// held while a message's function runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImageTexture.h"
#include "RenderMsg.h"

struct ESContext;

namespace tavla {

class DocInfo;
class DrawContext;
class HandleEvent;
class PageInfo;
class RoomInfo;

class DrawManager {
 public:
  // The process-wide instance (a function-local static); init/uninit bracket
  // its use and may run again.
  static DrawManager* getInstance();

  // Creates the contexts and the surface record and starts the render thread; 1.
  int init();
  // Stops the render thread (what is still queued never runs), wakes the
  // conversion task and frees rooms and contexts.
  void uninit();

  // Rooms and documents; each takes `lock`.
  int NewRoom(int64_t roomId);
  int addRoomInfo(RoomInfo* room);
  int removeRoom(int64_t roomId);
  int clearRoom(int64_t roomId);
  int NewDoc(int64_t roomId, int32_t docId, int32_t pageCount, const std::string& fileName, const std::string& url,
             const std::string& owner, int32_t curPage);
  int findDoc(int64_t roomId, int32_t docId);
  int removeDoc(int64_t roomId, int32_t docId);
  static bool isWhiteBoardDoc(int32_t docId);

  // Share history.
  void addHandleEvent(HandleEvent* event);
  int getLastShareDoc(int32_t removedDocId);

  // Repaint requests: post one draw to the render thread; never wait.
  void NotifyPaintMessage();
  void NotifyPaintMessage(int64_t roomId, int32_t docId, int32_t pageId);

  void setWBViewClearcolor(bool isClear);
  int setSyncTimestamp(int64_t timestamp);
  void setCurrentDocBoardView(int32_t x, int32_t y, int32_t width, int32_t height);

  static void setCanvas(bool canvas);
  static bool getCanvas();
  static void setBound(bool bound);
  static bool isBound();
  int getGLInitState() const { return glInitState.load(); }
  bool isLaserStatus() const;
  int getCurrentPageId() const;

  // Render queue.
  void postRenderMsg(const RenderMsg& msg);
  void postRenderMsgFront(const RenderMsg& msg);
  int popRenderMsg(RenderMsg& msg);
  void RenderRun();
  // Posts `func` as a synchronous message and waits up to `wait`: 0 once it
  // ran, kErrTimeOut when it did not finish in time.
  int callRenderSync(uint8_t msgType, std::function<void()> func, bool atFront, std::chrono::milliseconds wait);

  // Coordinate conversions over the current page view and the surface.
  void screenToPage(float& px, float& py) const;
  void screenToGL(float* values, int count) const;
  void screenToDraw(float* values, int count) const;
  void pageToScreen(float* values, int count) const;
  void pageVectorToScreen(const std::vector<float>& points, float* out) const;
  void pageToGL(float* values, int count) const;
  // Both page coordinates strictly inside -1..1.
  bool isPointOnPage(float px, float py) const;

  // Lookups. getDocInfo, getCurrentDocInfo and getDocTimestamp expect `lock` held.
  DocInfo* getDocInfo(int64_t roomId, int32_t docId);
  PageInfo* getPageInfo(int64_t roomId, int32_t docId, int32_t pageId);
  DocInfo* getCurrentDocInfo();
  PageInfo* getCurrentPageInfo();
  int getDocPageCount(int64_t roomId, int32_t docId);
  uint64_t getDocTimestamp(int64_t roomId, int32_t docId);
  int getDocCurrentPage(int32_t docId);
  int isDownloadPages(int64_t roomId, int32_t docId);
  int checkPageFileReady();
  std::string newDrawId(const std::string& userId);

  // Page and status textures; render thread, the walks take `lock`.
  int setDocInfoScale(int64_t roomId, int32_t docId, int32_t width, int32_t height, float scaleX, float scaleY);
  int setDefaultImageInfo(int32_t which, int32_t textureId, int32_t width, int32_t height, float texScaleX,
                          float texScaleY);
  // Deletes every page and status texture (GL is going away).
  int glDeleteTexture(int64_t roomId);
  // Forgets every page and status texture: a new context has none of them.
  int NotifyReLoadAllPngImage();

  std::map<int64_t, RoomInfo*> rooms;
  DrawContext* m_Context = nullptr;
  DrawContext* saveContext = nullptr;
  std::atomic<int32_t> glInitState{0};
  std::recursive_mutex lock;
  std::mutex eventLock;
  uint32_t loadingTextureId = 0;
  uint32_t errorTextureId = 0;
  ImageTexture loadingImage;
  ImageTexture errorImage;
  std::atomic<bool> isFirstBind{true};
  std::atomic<bool> isSaving{false};
  int32_t captureKind = 0;
  std::string m_strLocalImagePath;
  std::map<int32_t, std::string> localDocs;
  std::mutex localDocLock;
  uint8_t isOffScreen = 0;
  std::string serverVersion;
  uint32_t glThreadId = 0;
  std::atomic<int32_t> bindError{0};
  ESContext* esContext = nullptr;
  // The renderer's frame; run by every draw and resize message.
  std::function<void(ESContext*)> drawFrame;

  std::deque<RenderMsg> renderMsgs;
  std::mutex renderMutex;
  std::condition_variable renderCond;
  std::shared_ptr<std::thread> renderThread;
  std::atomic<int32_t> renderRunning{0};
  // Created by init; synchronous calls each wait on an event of their own.
  std::shared_ptr<SyncEvent> syncEvent;

 private:
  DrawManager() = default;
  ~DrawManager();
  void runDrawFrame();
  void stopRenderThread();
};

// True while OpenGL is not initialised.
bool IsGLNotInit();

}  // namespace tavla
