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
class GLDrawData;
class HandleEvent;
class PageInfo;
class RoomInfo;

class DrawManager {
 public:
  // The process-wide instance, created on first use; init/uninit bracket its
  // use and may run again. destroyInstance (after uninit) lets the next
  // getInstance create a new engine.
  static DrawManager* getInstance();
  static void destroyInstance();
  // Once the GL driver is up: at process exit the render thread stops
  // before the driver's own objects go (they were made after ours, so they
  // go first), whether or not the host called tavlaUninitialize.
  static void stopRenderingAtExit();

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

  // Surface binding, run on the render thread (they make the GL context
  // there): 0, 1 (off screen: GL was up already) or a result code.
  int BindWindows(unsigned long hwnd, int32_t x, int32_t y, int32_t width, int32_t height);
  int OffScreenBindWindows(int32_t width, int32_t height);
  // The library's own GL window, made and pumped on a thread of its own;
  // waits until the window exists. 0 when it cannot be made.
  unsigned long CreateWindows(int32_t width, int32_t height);
  // Ends the own window's thread and destroys the window; waits for it.
  void DestroyWindows();
  // Whiteboard area of the given aspect ratio inside the view; 0.
  int SetFixedScale(float fixedScale);
  void checkIfReFixedWBScale();
  // Where a whiteboard page lies on the surface (origin bottom left): the
  // fixed-scale area, or the whole surface without one. Whiteboard marks are
  // normalised over this rectangle, so a board keeps its proportions at any
  // view size.
  void getBoardView(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
  // The board is shown in its fixed-scale area with a grey surround.
  bool isFixedScaleView() const;
  void tavlaGLOnResize(int32_t width, int32_t height);
  // Posts the renderer's release to the render thread; 0, or -1 before a bind.
  int tavlaGLUnInit();

  // Page images and local documents.
  int getCurrentDocImageInfo(int32_t& width, int32_t& height);
  int setDocImageType(int64_t roomId, int32_t docId, int32_t type);
  int getDocImageTye(int64_t roomId, int32_t docId);
  int setPageInfoStatus(int64_t roomId, int32_t docId, int32_t pageId, int32_t status);
  // Render thread: the page image as a texture (> 0) or a negative code;
  // storing it in the page is the caller's part.
  int loadPageImageToTexture(DocInfo* doc, PageInfo* page, int64_t roomId, int32_t docId, int32_t pageId);
  // On a host thread that owns the GL context: 0 or kErrGLNotReady. An
  // unreadable file is deleted and fetched again, at most kMaxPageReloads times.
  int loadPageImageToWindow(int64_t roomId, int32_t docId, int32_t pageId);
  void NotifyAppLoadLocalImage(const std::string& docPath, PageInfo* page);
  int notifyLocalDocImageStatus(const char* docPath, int32_t pageIndex, int32_t status);
  int setLocalDocImagePath(const char* path);
  int bindLocalDoc(int32_t docId, const char* docPath);
  // The doc id bound to a path, or -1; takes localDocLock.
  int32_t findLocalDocIdByDocPath(const std::string& docPath);

  // Tools and stroke settings (host threads).
  int getPen(int a = 0, int b = 0, int c = 0);
  int getEraser(int64_t roomId);
  int getLaserPen();
  int setZoomState(int32_t zoomState);
  int SetDeleteModel();
  int SetMoveModel();
  int setFontTextModel();
  int setLineShape(int64_t roomId, int32_t shapeType);
  int setLineColor(int64_t roomId, int r, int g, int b, int a);
  int setLineWidth(int64_t roomId, int32_t width);
  int setFillMode(int64_t roomId, int32_t fill);
  int setWhiteBoardScale(float fixedScale);
  int SetWhiteBoardifScale(int32_t ifScale);
  int setThumb(float thumb);
  int resetDrawStatus();
  bool isZoomStatus() const;
  // Packed colour and line size of a new stroke.
  int32_t getDrawColor() const;
  int32_t getScaledLineWidth() const;

  // Pointer input in surface pixels (host input thread).
  void handleActionDown(float x, float y);
  void handleActionMove(float x, float y);
  void handleActionUP(float x, float y);
  void setIntervalInfo(int localInterval, int sendInterval);
  // type 2: intermediate, 3: final.
  void generateDrawData(int type, bool send);
  void SendDrawDataMoveMsg();
  void applySelectMove();
  int moveGLDrawData(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId, int32_t shapeType,
                     float x, float y);

  // Undo and redo of the current page (host thread) and the edits other
  // members send (room service threads). Each holds `lock` for its run.
  int drawUndo(int anyUser, int64_t& roomId, int32_t& docId, int32_t& pageId, std::string& drawId);
  int drawRedo(int64_t& roomId, int32_t& docId, int32_t& pageId, std::string& drawId);
  int undoDrawData(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId);
  int redoDrawData(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId);
  int deleteDrawData(int type, int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId);
  // Takes `mark` and answers 1; 0 when its page does not exist (the caller
  // then deletes the mark).
  int appendDrawData(int64_t roomId, int32_t docId, int32_t pageId, GLDrawData* mark, uint64_t timestamp);

  // Render thread. save: type 0 one page as PNG, 1 the current document as
  // PDF; an empty path picks the default name under "<data>/save". Reports
  // through onSave and answers 0, kErrNotInRoom or a negative step code.
  int save(const char* path, int type, int pageId);
  // Captures a page (pageId < 0: the current one) and hands the pixels to
  // onScreenShot; the capture's result or kErrNotInRoom.
  int screenShot(uint32_t requestId, int pageId, int bits);

  // The shown room, document and page; pages of whiteboards; the view port.
  int setDocDownloadPages(int64_t roomId, int32_t docId);
  void setDocCurrentPage(int32_t pageId);  // caller holds `lock`
  void setCurrentPage(int32_t pageId, bool repaint);
  void upContextRDP(int64_t roomId, int32_t docId, int32_t pageId);
  int upContextRD(int64_t roomId, int32_t docId);
  int upContextDP(int32_t docId, int32_t& pageId);
  int upContextDoc(int32_t docId);
  int insertWhiteBoardPage(int64_t roomId, int32_t docId, int32_t pageIndex);
  int removeWhiteBoardPage(int64_t roomId, int32_t docId, int32_t pageIndex);
  // type 0: a page was removed, 1: inserted; count is the page count after.
  void UpdateCurrentPageId(int type, int32_t pageIndex, int32_t count);
  int setDocBackgroundColor(int64_t roomId, int r, int g, int b, int a);
  int setViewPort(int32_t x, int32_t y, int32_t width, int32_t height);
  int getViewPort(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
  void setViewPortFromY(float y);
  // type 0: ylen pixels from the top; 1: by ylen. 1, 0 without a page, -1
  // for a landscape page.
  int moveViewVertical(int type, int32_t ylen);
  int moveElement(const std::string& drawId, float fromX, float fromY, float destX, float destY);
  void SendDocImageMoveMsg(const std::vector<float>& values);

  // Text, images, local documents and the private board (host threads).
  int addText(float x, float y, const char* text, const char* fontType, int size, uint32_t color, const char* drawId,
              int status);
  std::string& getFontPath(std::string& out, const std::string& fontName);
  int addImage(int x, int y, int w, int h, const char* path);
  int addImageBase64URL(int x, int y, int ignored1, int ignored2, const char* data, int imageWidth, int imageHeight);
  // A path bound to a new or existing local document id; -1 on failure.
  int bindLocalDoc(const char* docPath, int pageNum, int docType, int* created);
  std::string findLocalDocFileName(int32_t docId);
  int OpenWhiteBoard();
  bool isLocalWhiteBoard() const;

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

  // One repaint of the bound surface; render thread.
  void runDrawFrame();

 private:
  friend struct std::default_delete<DrawManager>;
  DrawManager() = default;
  ~DrawManager();
  void stopRenderThread();
};

// True while OpenGL is not initialised.
bool IsGLNotInit();

// Downloads of one unreadable page image at most.
constexpr int kMaxPageReloads = 3;

// Keeps the pointer's visibility flag (initially shown) and hides or shows
// the pointer only on a change, so that show and hide stay balanced.
void setCursorVisible(bool show);
bool isCursorVisible();

}  // namespace tavla
