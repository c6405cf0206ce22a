// Binding the GL surface: a host window, an off-screen surface or the
// library's own window, and the whiteboard area's fixed aspect ratio.
#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "PageInfo.h"
#include "gl/GlxPlatform.h"
#include "opengles/ESContext.h"
#include "render/FrameDraw.h"
#include "render/OpenGLRender.h"
#include "render/Textures.h"
#include "render/UserData.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Starts true, as a window with no cursor of its own shows the inherited one, so a first call with
// true changes nothing.
std::atomic<bool> g_cursorVisible{true};

// The own window's thread and its quit signal.
struct OwnWindow {
  // Guards quit, not thread: joinable() and join() run without it, so CreateWindows and
  // DestroyWindows must not overlap.
  std::mutex mutex;
  std::condition_variable cond;
  bool quit = false;
  std::thread thread;
};
// Destroying a joinable std::thread terminates the process, so DestroyWindows has to run before
// static objects are torn down.
OwnWindow g_ownWindow;

constexpr const char* kLoadingImagePath = "./image/loading.png";
constexpr const char* kErrorImagePath = "./image/error.png";

// The renderer's frame runs for every repaint once a surface is bound.
void InstallFrame(DrawManager* mgr) {
  // A frame function set earlier is kept, so repeated binds leave it alone.
  if (!mgr->drawFrame) mgr->drawFrame = &OpenGLRender::Draw;
}

// On true, esContext and its userData both exist. The nothrow allocations turn lack of memory into
// false, which the binds report as kErrSurfaceAlloc.
bool EnsureSurfaceRecord(DrawManager* mgr, int warnLevel) {
  if (mgr->esContext == nullptr) {
    TAVLA_LOG(warnLevel, "esContext == NULL, create esContext\n");
    mgr->esContext = new (std::nothrow) ESContext();
    if (mgr->esContext == nullptr) return false;
  }
  if (mgr->esContext->userData == nullptr) {
    TAVLA_LOG(kLogDebug, "esContext->userData == NULL, create gles userData\n");
    mgr->esContext->userData = new (std::nothrow) UserData();
    if (mgr->esContext->userData == nullptr) {
      // The record goes too, even if it was there before this call, so a failure leaves no record
      // without userData.
      delete mgr->esContext;
      mgr->esContext = nullptr;
      return false;
    }
  }
  return true;
}

// Keeps the first non-empty size: binds of 0x600, 800x600 and 1024x768 record 800x600. The
// exchange stands last in the condition because an empty bind must not use up the flag.
void RecordFirstView(DrawManager* mgr, int32_t width, int32_t height) {
  // An empty view is not recorded; the next non-empty bind is.
  if (width > 0 && height > 0 && mgr->isFirstBind.exchange(false)) {
    mgr->m_Context->firstViewWidth = width;
    mgr->m_Context->firstViewHeight = height;
  }
}

// The bind fits the whiteboard to the view and records the size it fitted
// for, as a frame does: the first frame would otherwise fit it again and
// undo a view move that came in between.
void FitBoardToView(DrawManager* mgr, DrawContext* ctx) {
  // The size must already be stored in both ctx and esContext: SetFixedScale reads esContext for a
  // scale of 0 or less and ctx for a positive one.
  mgr->SetFixedScale(ctx->fixedScale);
  ctx->fixedViewWidth = ctx->viewWidth;
  ctx->fixedViewHeight = ctx->viewHeight;
}

// A bind over a surface bound before (a window, or off screen) first lets
// that one go on this thread, where its context is current: a second
// context and renderer over the first would leave the first's objects to
// be freed twice.
void ReleaseBoundSurface(DrawManager* mgr) {
  if (mgr->esContext == nullptr || mgr->glInitState.load() != 1) return;
  TAVLA_LOG(kLogInfo, "release the surface bound before\n");
  // The renderer goes first, since deleting its GL objects needs the context that ReleaseEGL gives
  // up. The esContext record itself stays and is filled again by the bind.
  OpenGLRender::UnInit(mgr->esContext);
  ReleaseEGL(mgr->esContext);
}

}  // namespace

void setCursorVisible(bool show) {
  const bool shown = g_cursorVisible.load();
  if (shown == show) return;
  // Stored before the window checks, so isCursorVisible() reports the requested state even when
  // there is no window to change.
  g_cursorVisible.store(show);
  DrawManager* mgr = DrawManager::getInstance();
  ESContext* es = mgr->esContext;
  Display* display = qorgl::SharedDisplay();
  if (es == nullptr || es->hWnd == 0 || display == nullptr) return;
  if (show) {
    XUndefineCursor(display, es->hWnd);
  } else {
    // Core X has no call that hides the pointer, so a transparent cursor is used. The empty bitmap
    // serves as both source and mask, and with no mask bit set the colour does not show.
    static char blank[8] = {0};
    const Pixmap bitmap = XCreateBitmapFromData(display, es->hWnd, blank, 8, 8);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    XDefineCursor(display, es->hWnd, cursor);
    // The server keeps a freed cursor until no window uses it, so both resources can be given back
    // at once.
    XFreeCursor(display, cursor);
    XFreePixmap(display, bitmap);
  }
  // Xlib buffers requests; without the flush the change could wait until some later call sends
  // them.
  XFlush(display);
}

bool isCursorVisible() { return g_cursorVisible.load(); }

// Has to run on the thread that will render, because the GL context is made and used there. The
// view's x and y count from the host window's top left corner.
int DrawManager::BindWindows(unsigned long hwnd, int32_t x, int32_t y, int32_t width, int32_t height) {
  setBound(true);
  ReleaseBoundSurface(this);
  if (!EnsureSurfaceRecord(this, kLogDebug)) return kErrSurfaceAlloc;
  // Stays 0x0 when there is no display, hwnd is 0 or the query fails; the bind goes on with that.
  int clientWidth = 0, clientHeight = 0;
  if (Display* display = qorgl::SharedDisplay()) {
    XWindowAttributes attrs{};
    if (hwnd != 0 && XGetWindowAttributes(display, hwnd, &attrs)) {
      clientWidth = attrs.width;
      clientHeight = attrs.height;
    }
  }
  DrawContext* ctx = m_Context;
  ctx->windowWidth = clientWidth;
  ctx->windowHeight = clientHeight;
  ctx->viewX = x;
  // GL counts y from the bottom, the host from the top. In a window 600 high, a view 400 high at y
  // 50 gets 600 - 400 - 50 = 150.
  ctx->viewY = clientHeight - height - y;
  ctx->wbViewX = x;
  ctx->wbViewY = ctx->viewY;
  ctx->viewWidth = width;
  ctx->viewHeight = height;
  esContext->hWnd = hwnd;
  esContext->width = width;
  esContext->height = height;
  ctx->isFullWindow = x == 0 && y == 0 && width == clientWidth && height == clientHeight ? 1 : 0;
  RecordFirstView(this, width, height);
  FitBoardToView(this, ctx);
  TAVLA_LOG(kLogDebug, "Windows(%d,%d), OpenGLES ViewPort(%d,%d,%d,%d)\n", clientWidth, clientHeight, ctx->viewX,
            ctx->viewY, width, height);
  int ret = InitGL(esContext);
  if (ret != 0) {
    // This code is translated to the one the library reports; others pass through unchanged.
    if (ret == kGLVersionTooOld) ret = kErrGLTooOld;
    TAVLA_LOG(kLogInfo, "InitGL() failed\n");
    // The exported BindWindows posts this call and drops its return value, so the code is kept
    // here as well.
    bindError = ret;
    return ret;
  }
  stopRenderingAtExit();
  if (OpenGLRender::Init(esContext)) {
    // A hash of the thread id cut to 32 bits, not the system's thread number; compare it just with
    // values built the same way.
    glThreadId = static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    // Installed before the repaint request, so that the repaint finds a frame to run.
    InstallFrame(this);
    NotifyPaintMessage();
    TAVLA_LOG(kLogDebug, "BindWindows(%p, %d, %d) Success\n", reinterpret_cast<void*>(hwnd), width, height);
    return 0;
  }
  TAVLA_LOG(kLogError, "OpenGLRender::Init() failed\n");
  ReleaseEGL(esContext);
  return kErrRendererInit;
}

// Unlike BindWindows, a second bind keeps the running context and renderer and takes over just the
// new size. The outcome is also left in bindError, which the exported function reads after its
// wait.
int DrawManager::OffScreenBindWindows(int32_t width, int32_t height) {
  setBound(true);
  if (!EnsureSurfaceRecord(this, kLogWarn)) {
    bindError = kErrSurfaceAlloc;
    return kErrSurfaceAlloc;
  }
  DrawContext* ctx = m_Context;
  ctx->viewX = ctx->viewY = 0;
  ctx->windowWidth = ctx->viewWidth = width;
  ctx->windowHeight = ctx->viewHeight = height;
  esContext->width = width;
  esContext->height = height;
  RecordFirstView(this, width, height);
  FitBoardToView(this, ctx);
  TAVLA_LOG(kLogInfo, "Windows(%d,%d), OpenGLES ViewPort(%d,%d,%d,%d)\n", width, height, 0, 0, width, height);
  // Checked after the sizes are stored and the board is fitted: 800x600 followed by 1024x768 ends
  // here with the new size in place and a repaint requested. The 1 tells a reused surface from a
  // new one.
  if (glInitState.load() == 1) {
    NotifyPaintMessage();
    TAVLA_LOG(kLogWarn, "OpenGL ES Already Init, Return");
    bindError = 0;
    return 1;
  }
  int ret = InitGL(esContext);
  if (ret != 0) {
    if (ret == kGLEWInitFailed) ret = kErrGLLoader;
    if (ret == kGLVersionTooOld) ret = kErrGLTooOld;
    TAVLA_LOG(kLogInfo, "InitGL() failed\n");
    bindError = ret;
    return ret;
  }
  stopRenderingAtExit();
  if (OpenGLRender::Init(esContext)) {
    glThreadId = static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    InstallFrame(this);
    TAVLA_LOG(kLogDebug, "OffScreenBindWindows(%d, %d) Success\n", width, height);
    NotifyPaintMessage();
    // Clears the code of an earlier failed bind, which the exported function would otherwise
    // report for this one.
    bindError = 0;
    return 0;
  }
  TAVLA_LOG(kLogDebug, "OpenGLRender::Init() failed\n");
  bindError = kErrRendererInit;
  return kErrRendererInit;
}

// The new thread makes the window, signals its handle, brings up GL, then sleeps until
// DestroyWindows. A non-zero handle therefore does not mean that GL is ready. Needs an existing
// esContext, or the result is 0.
unsigned long DrawManager::CreateWindows(int32_t width, int32_t height) {
  TAVLA_LOG(kLogInfo, "CreateWindows()\n");
  if (esContext == nullptr) return 0;
  // A thread that ended early for want of a window is still joinable, so DestroyWindows must be
  // called before another attempt.
  if (g_ownWindow.thread.joinable()) return esContext->hWnd;
  // Shared with the thread, so the event outlives this function should the wait below run out
  // first.
  auto ready = std::make_shared<SyncEvent>();
  esContext->windowReadyEvent = ready.get();
  TAVLA_LOG(kLogInfo, "EventHandle=%p\n", static_cast<void*>(ready.get()));
  {
    std::lock_guard<std::mutex> hold(g_ownWindow.mutex);
    // DestroyWindows leaves quit true; without the reset a second window would close as soon as
    // its thread reached the wait.
    g_ownWindow.quit = false;
  }
  ESContext* es = esContext;
  g_ownWindow.thread = std::thread([this, es, ready, width, height] {
    Display* display = qorgl::SharedDisplay();
    static const int kAttribs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                   GLX_RGBA_BIT, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                   GLX_DEPTH_SIZE, 24, GLX_DOUBLEBUFFER, True, None};
    GLXFBConfig config = display != nullptr ? qorgl::ChooseConfig(display, kAttribs) : nullptr;
    const Window window = config != nullptr ? qorgl::CreateHiddenWindow(display, config, "", width, height) : 0;
    if (window != 0) {
      XMapWindow(display, window);
      XSync(display, False);
    }
    es->hWnd = window;
    es->width = width;
    es->height = height;
    // Set after hWnd is stored, and on failure too, or the caller would sit out the whole wait.
    ready->set();
    if (window == 0) return;
    bool rendererUp = false;
    if (InitGL(es) == 0 && OpenGLRender::Init(es)) {
      rendererUp = true;
      // Loaded here because the context is current on this thread. A missing image is not fatal:
      // its texture id keeps its former value.
      int id = load_png_into_texture(kLoadingImagePath, -1, -1, kFileTypePng);
      std::printf("Load Default PngFiles(Loading),texture_object_id=%d\n", id);
      if (id < 0)
        std::printf("Load Default PngFiles(Loading),load_png_into_texture() failed\n");
      else
        loadingTextureId = static_cast<uint32_t>(id);
      id = load_png_into_texture(kErrorImagePath, -1, -1, kFileTypePng);
      std::printf("Load Default PngFiles(Error),texture_object_id=%d\n", id);
      if (id < 0)
        std::printf("Load Default PngFiles(Error),load_png_into_texture() failed\n");
      else
        errorTextureId = static_cast<uint32_t>(id);
    }
    {
      std::unique_lock<std::mutex> hold(g_ownWindow.mutex);
      // The predicate covers spurious wake-ups and a quit that was set before this wait began.
      g_ownWindow.cond.wait(hold, [] { return g_ownWindow.quit; });
    }
    // The context this thread made dies with it.
    if (rendererUp) OpenGLRender::UnInit(es);
    // The context goes before the window it draws into, and hWnd is zeroed last.
    ReleaseEGL(es);
    qorgl::DestroyHiddenWindow(display, window);
    es->hWnd = 0;
    std::printf("WinLoop End\n");
  });
  ready->wait(std::chrono::hours(24));
  // The event dies with its last shared owner, so the raw pointer must not stay behind.
  esContext->windowReadyEvent = nullptr;
  TAVLA_LOG(kLogInfo, "handle=%p\n", reinterpret_cast<void*>(esContext->hWnd));
  return esContext->hWnd;
}

// Returns once the thread has taken down GL and the window. It must not be called from that
// thread, which cannot join itself. Afterwards CreateWindows can start a new one.
void DrawManager::DestroyWindows() {
  if (!g_ownWindow.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(g_ownWindow.mutex);
    g_ownWindow.quit = true;
  }
  g_ownWindow.cond.notify_all();
  g_ownWindow.thread.join();
}

// Fits the largest centred area whose width / height is fixedScale. In an 800x600 view, 1.0 gives
// 600x600 at x 100, and 2.0 gives 800x400 at y 100.
int DrawManager::SetFixedScale(float fixedScale) {
  TAVLA_LOG(kLogDebug, "SetFixedScale(%f)\n", fixedScale);
  DrawContext* ctx = m_Context;
  if (ctx == nullptr || esContext == nullptr) return 0;
  // Zero or less means no fixed ratio: the board covers the whole surface.
  if (fixedScale <= 0) {
    ctx->wbViewX = ctx->wbViewY = 0;
    ctx->wbViewWidth = esContext->width;
    ctx->wbViewHeight = esContext->height;
    ctx->fixedScale = fixedScale;
    setCurrentDocBoardView(0, 0, esContext->width, esContext->height);
    return 0;
  }
  const int32_t W = ctx->viewWidth, H = ctx->viewHeight;
  int32_t w, h, x = 0, y = 0;
  // The test of H comes first to avoid dividing by zero; an empty height takes the other branch.
  if (H > 0 && fixedScale < static_cast<float>(W) / static_cast<float>(H)) {
    h = H;
    // Adding 0.5 before truncating rounds to nearest: 333 * 1.5 = 499.5 becomes 500.
    w = static_cast<int32_t>(std::trunc(H * fixedScale + 0.5f));
    x = static_cast<int32_t>(std::trunc((W - w) * 0.5f));
  } else {
    w = W;
    h = static_cast<int32_t>(std::trunc(W / fixedScale + 0.5f));
    y = static_cast<int32_t>(std::trunc((H - h) * 0.5f));
  }
  TAVLA_LOG(kLogDebug, "NewWBDrawAreaView(%d, %d), NewWBDrawAreaViewXY(%d, %d)\n", w, h, x, y);
  // Moves the area from view to host-window pixels: x 100 in a view at 10 is stored as 110, and
  // getBoardView takes the 10 off again.
  ctx->wbViewX = x + ctx->viewX;
  ctx->wbViewY = y + ctx->viewY;
  ctx->wbViewWidth = w;
  ctx->wbViewHeight = h;
  ctx->fixedScale = fixedScale;
  setCurrentDocBoardView(ctx->wbViewX, ctx->wbViewY, w, h);
  return 0;
}

// Fits again just when the view size differs from the last fitted one, so a board moved since then
// stays put while the size is unchanged.
void DrawManager::checkIfReFixedWBScale() {
  DrawContext* ctx = m_Context;
  if (ctx == nullptr) return;
  if (ctx->fixedViewWidth != ctx->viewWidth || ctx->fixedViewHeight != ctx->viewHeight) {
    TAVLA_LOG(kLogDebug, "Need ReInitWbViewPort");
    SetFixedScale(ctx->fixedScale);
    ctx->fixedViewWidth = ctx->viewWidth;
    ctx->fixedViewHeight = ctx->viewHeight;
  }
}

void DrawManager::getBoardView(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  const DrawContext* ctx = m_Context;
  const int32_t W = esContext != nullptr ? esContext->width : 0, H = esContext != nullptr ? esContext->height : 0;
  if (ctx == nullptr || ctx->wbViewWidth <= 0 || ctx->wbViewHeight <= 0) {
    x = y = 0;
    width = W;
    height = H;
    return;
  }
  // The area is kept in host-window pixels; the surface starts at the view.
  x = ctx->wbViewX - ctx->viewX;
  y = ctx->wbViewY - ctx->viewY;
  width = ctx->wbViewWidth;
  height = ctx->wbViewHeight;
}

// A positive ratio is not enough; wbIfScale has to be set as well.
bool DrawManager::isFixedScaleView() const {
  return m_Context != nullptr && m_Context->wbIfScale != 0 && m_Context->fixedScale > 0;
}

// Stores the new size without fitting the board. The fitted size now differs, which
// checkIfReFixedWBScale detects.
void DrawManager::tavlaGLOnResize(int32_t width, int32_t height) {
  TAVLA_LOG(kLogDebug, "tavlaGLOnResize(%d, %d)\n", width, height);
  if (IsGLNotInit()) {
    TAVLA_LOG(kLogWarn, "tavlaGLOnResize return; Not Init OpenGL ES\n");
    return;
  }
  DrawContext* ctx = m_Context;
  // The old size has to be saved before the next lines overwrite it.
  ctx->savedWidth = ctx->windowWidth;
  ctx->savedHeight = ctx->windowHeight;
  ctx->windowWidth = ctx->viewWidth = width;
  ctx->windowHeight = ctx->viewHeight = height;
  esContext->width = width;
  esContext->height = height;
  if (isOffScreen) {
    {
      // Held for the page alone and released before the repaint is requested.
      std::lock_guard<std::recursive_mutex> hold(lock);
      if (PageInfo* page = getCurrentPageInfo()) page->initViewPort(1);
    }
    NotifyPaintMessage();
  }
}

// Posts the release to the render queue, where the context can be used. 0 means queued, not done,
// so esContext must stay alive until the message has run.
int DrawManager::tavlaGLUnInit() {
  TAVLA_LOG(kLogDebug, "========tavlaGLUnInit()========");
  if (esContext == nullptr || esContext->userData == nullptr) {
    TAVLA_LOG(kLogError, "Error: esContext or userData is NULL");
    return -1;
  }
  RenderMsg msg;
  msg.msgType = TAVLA_RENDER_UNINIT;
  ESContext* es = esContext;
  msg.func = [es] { OpenGLRender::UnInit(es); };
  postRenderMsg(msg);
  return 0;
}

}  // namespace tavla
