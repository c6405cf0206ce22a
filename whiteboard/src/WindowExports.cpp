// Window binding and the window-message handler of the host's whiteboard
// window: mouse, wheel, arrow keys, touch and pointer input become the
// engine's pen, laser and zoom actions and page scrolling; resizes repaint
// synchronously; the window's end releases GL.
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "RenderMsg.h"
#include "TavlaSdk.h"
#include "TavlaVersion.h"
#include "WindowInput.h"
#include "utility/PrintLog.h"

using tavla::DrawManager;
using tavla::kLogDebug;
using tavla::kLogError;
using tavla::kLogInfo;
using tavla::kLogTrace;

int32_t g_bSupportTouch = 0;
uint8_t win8_touch_flag = 0;
int32_t g_pointerId = -1;
int32_t g_pointerId1 = -1;

namespace {

using RegisterTouchWindowFn = BOOL (*)(HWND, ULONG);
using UnregisterTouchWindowFn = BOOL (*)(HWND);
using GetMessageExtraInfoFn = LPARAM (*)();
using GetTouchInputInfoFn = BOOL (*)(HTOUCHINPUT, UINT, TOUCHINPUT*, int);
using CloseTouchInputHandleFn = BOOL (*)(HTOUCHINPUT);

// Null until BindWindows looks them up, so the code that calls them checks first.
RegisterTouchWindowFn pRegisterTouchWindow = nullptr;
UnregisterTouchWindowFn pUnregisterTouchWindow = nullptr;
GetMessageExtraInfoFn pGetMessageExtraInfo = nullptr;
GetTouchInputInfoFn pGetTouchInputInfo = nullptr;
CloseTouchInputHandleFn pCloseTouchInputHandle = nullptr;

tavla::WindowInputTimings g_timings;
tavla::WindowInputState g_state;

template <typename Fn>
Fn Lookup(const char* name) {
  // The cast checks nothing: Fn must match the real signature of the named function.
  return reinterpret_cast<Fn>(qor::win32::GetUser32ProcAddress(name));
}

// Tells mouse messages that the system makes from touch. The handler drops them, since the same
// contact already arrives as touch or pointer input and would act twice.
bool IsFromTouch() {
  if (g_bSupportTouch == 0 || pGetMessageExtraInfo == nullptr) return false;
  // The extra information belongs to the message being handled, so this must be asked while
  // handling it.
  const auto info = static_cast<uint32_t>(static_cast<std::uintptr_t>(pGetMessageExtraInfo()));
  // The low byte is ignored: 0xFF515780 masks to 0xFF515700 and counts as touch, while 0 from a
  // real mouse does not.
  return (info & tavla::kTouchSignatureMask) == tavla::kTouchSignatureMask;
}

// Reads as 0 while there is no drawing context; SetDrawStatus then drops its value.
int32_t DrawStatus() {
  DrawManager* mgr = DrawManager::getInstance();
  return mgr->m_Context != nullptr ? mgr->m_Context->drawStatus : 0;
}

void SetDrawStatus(int32_t status) {
  DrawManager* mgr = DrawManager::getInstance();
  if (mgr->m_Context != nullptr) mgr->m_Context->drawStatus = status;
}

// For messages that carry screen coordinates. The macros keep the sign, which matters on monitors
// left of or above the primary one.
POINT ClientPoint(HWND window, LPARAM lParam) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window, &point);
  return point;
}

void Scale(int mode, float ratio, int x, int y) {
  unsigned reqId = 0;
  TAVLA_LOG(kLogTrace, "scale(mode:%d, ratio:%.4f, px:%d, py:%d)", mode, static_cast<double>(ratio), x, y);
  // The request id is dropped, so callers cannot match a later result to this zoom.
  scale(&reqId, mode, 0, ratio, x, y);
}

// Used where no pointer messages come; while win8_touch_flag is set they already carry the
// contact, and handling both would draw it twice.
LRESULT OnTouch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TAVLA_LOG(kLogTrace, "win8_touch_flag = %d\n", win8_touch_flag);
  if (win8_touch_flag != 0) return 0;
  TAVLA_LOG(kLogTrace, "=============WM_TOUCH(%d)============", static_cast<int>(LOWORD(wParam)));
  auto input = reinterpret_cast<HTOUCHINPUT>(lParam);
  TOUCHINPUT point{};
  // Room for one contact is passed, so others in the same message are not read.
  if (pGetTouchInputInfo == nullptr || !pGetTouchInputInfo(input, 1, &point, static_cast<int>(sizeof point))) {
    TAVLA_LOG(kLogError, "Error: GetTouchInputInfo failed\n");
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // Touch positions are hundredths of a screen pixel: 12345 becomes 123, then is made relative to
  // the window.
  POINT at{static_cast<LONG>(point.x / 100), static_cast<LONG>(point.y / 100)};
  ScreenToClient(window, &at);
  TAVLA_LOG(kLogTrace, "(%ld,%ld)", static_cast<long>(at.x), static_cast<long>(at.y));
  // A contact with id 0 causes no action, yet its handle is still closed below.
  if (point.dwID != 0) {
    TAVLA_LOG(kLogTrace, "dwFlags=%lu", static_cast<unsigned long>(point.dwFlags));
    const auto x = static_cast<float>(at.x), y = static_cast<float>(at.y);
    // One action per message: down wins over move, and move over up, when several flags are set.
    if (point.dwFlags & TOUCHEVENTF_DOWN) {
      TAVLA_LOG(kLogTrace, "TOUCHEVENTF_DOWN");
      handleActionDown(x, y);
    } else if (point.dwFlags & TOUCHEVENTF_MOVE) {
      TAVLA_LOG(kLogTrace, "TOUCHEVENTF_MOVE");
      handleActionMove(x, y);
    } else if (point.dwFlags & TOUCHEVENTF_UP) {
      TAVLA_LOG(kLogTrace, "TOUCHEVENTF_UP");
      handleActionUP(x, y);
    }
  }
  if (pCloseTouchInputHandle == nullptr || !pCloseTouchInputHandle(input))
    TAVLA_LOG(kLogError, "Error: CloseTouchInputHandle failed\n");
  return 0;
}

// The first contact takes g_pointerId and starts an action. A second is accepted just in zoom
// mode, and further ones are ignored until a slot is free.
void OnPointerDown(HWND window, WPARAM wParam, LPARAM lParam) {
  const int32_t id = GET_POINTERID_WPARAM(wParam);
  const POINT p = ClientPoint(window, lParam);
  if (g_pointerId == -1) {
    g_pointerId = id;
    TAVLA_LOG(kLogTrace, "WM_POINTERDOWN_1,  g_pointerId=%d\n", g_pointerId);
    handleActionDown(static_cast<float>(p.x), static_cast<float>(p.y));
    // Remembered in other modes too; a pinch measures its first step from here.
    g_state.pointerX = p.x;
    g_state.pointerY = p.y;
  } else if (DrawStatus() == tavla::DRAW_STATUS_ZOOM && g_pointerId1 == -1) {
    g_pointerId1 = id;
    TAVLA_LOG(kLogTrace, "WM_POINTERDOWN_2,  g_pointerId=%d,g_pointerId1=%d\n", g_pointerId, g_pointerId1);
    g_state.pointer1X = p.x;
    g_state.pointer1Y = p.y;
  } else {
    TAVLA_LOG(kLogTrace, "WM_POINTERDOWN_OTHER,  g_pointerId=%d\n", g_pointerId);
  }
}

// With two tracked pointers in zoom mode a move becomes a scale step; otherwise the first
// pointer's move goes to the current action.
void OnPointerUpdate(HWND window, WPARAM wParam, LPARAM lParam) {
  const int32_t id = GET_POINTERID_WPARAM(wParam);
  const POINT p = ClientPoint(window, lParam);
  if (DrawStatus() == tavla::DRAW_STATUS_ZOOM && g_pointerId != -1 && g_pointerId1 != -1 &&
      (id == g_pointerId || id == g_pointerId1)) {
    TAVLA_LOG(kLogTrace, "WM_POINTERUPDATE&ZOOM,  g_pointerId=%d,g_pointerId1=%d,pointerId=%d\n", g_pointerId,
              g_pointerId1, id);
    // The ratio is the change in horizontal distance over the old distance. With pointers at 100
    // and 300, moving the first to 80 gives (100 - 80) / 200 = 0.1, and moving the second to 320
    // also gives 0.1. Closing in gives negative values. The signed span keeps this true when the
    // pointers are swapped; vertical movement does not count.
    const double span = static_cast<double>(g_state.pointer1X) - g_state.pointerX;
    double ratio = 0;
    // Both pointers on one x give no finite ratio: pass 0.
    if (span != 0) {
      ratio = id == g_pointerId ? (static_cast<double>(g_state.pointerX) - p.x) / span
                                : (static_cast<double>(p.x) - g_state.pointer1X) / span;
    }
    // The centre comes from the positions before this move: 100 and 300 give 200.
    const int cx = static_cast<int>((g_state.pointerX + g_state.pointer1X) / 2 + 0.5);
    const int cy = static_cast<int>((g_state.pointerY + g_state.pointer1Y) / 2 + 0.5);
    Scale(1, static_cast<float>(ratio), cx, cy);
    // Stored after the scaling, so that the next ratio covers just the next step. Kept at the
    // start position, the pointers would apply the whole distance again on every move.
    if (id == g_pointerId) {
      g_state.pointerX = p.x;
      g_state.pointerY = p.y;
    } else {
      g_state.pointer1X = p.x;
      g_state.pointer1Y = p.y;
    }
    return;
  }
  if (id == g_pointerId) {
    TAVLA_LOG(kLogTrace, "WM_POINTERUPDATE_1,  g_pointerId=pointerId=%d\n", id);
    handleActionMove(static_cast<float>(p.x), static_cast<float>(p.y));
  } else {
    TAVLA_LOG(kLogTrace, "WM_POINTERUPDATE_2,  g_pointerId=%d,pointerId=%d\n", g_pointerId, id);
  }
}

// In zoom mode a lifted pointer just frees its slot. In other modes lifting the first pointer also
// ends its action.
void OnPointerUp(HWND window, WPARAM wParam, LPARAM lParam) {
  const int32_t id = GET_POINTERID_WPARAM(wParam);
  const POINT p = ClientPoint(window, lParam);
  if (DrawStatus() == tavla::DRAW_STATUS_ZOOM) {
    if (id == g_pointerId) {
      g_pointerId = -1;
      TAVLA_LOG(kLogTrace, "WM_POINTERUP_1,  g_pointerId=%d,g_pointerId1=%d\n", g_pointerId, g_pointerId1);
    } else if (id == g_pointerId1) {
      g_pointerId1 = -1;
      TAVLA_LOG(kLogTrace, "WM_POINTERUP_2,  g_pointerId=%d,g_pointerId1=%d\n", g_pointerId, g_pointerId1);
    }
    return;
  }
  if (id == g_pointerId) {
    TAVLA_LOG(kLogTrace, "WM_POINTERUP_1,  g_pointerId=pointerId=%d\n", id);
    handleActionUP(static_cast<float>(p.x), static_cast<float>(p.y));
    // Until this is -1 again, no new contact can start an action.
    g_pointerId = -1;
  }
}

// Redraws at the new size before returning, so the window does not show the old frame stretched or
// cut. The low word is the width: 0x02580320 is 800x600.
LRESULT OnSize(HWND window, LPARAM lParam) {
  const int width = LOWORD(static_cast<std::uintptr_t>(lParam));
  const int height = HIWORD(static_cast<std::uintptr_t>(lParam));
  // Comes before the synchronous frame, which has to see the new size.
  tavlaGLOnResize(width, height);
  if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
  DrawManager* mgr = DrawManager::getInstance();
  TAVLA_LOG(kLogDebug, "TAVLA_RENDER_RESIZE Sync Call begin wait");
  // Blocks the window's thread until the frame is drawn or the wait runs out. The result is not
  // used: a time-out is handled like a drawn frame.
  mgr->callRenderSync(
      tavla::TAVLA_RENDER_RESIZE, [mgr] { mgr->runDrawFrame(); }, false, g_timings.resizeRepaintWait);
  TAVLA_LOG(kLogDebug, "TAVLA_RENDER_RESIZE Sync Call receive signal end");
  // The frame is already drawn, so the area invalidated above is cleared and causes no further
  // WM_PAINT.
  if (window != nullptr) ValidateRect(window, nullptr);
  return 0;
}

}  // namespace

// Both accessors return the live object, so a change made through them applies to the next message
// or bind.
tavla::WindowInputTimings& tavla::CurrentWindowInputTimings() { return g_timings; }
tavla::WindowInputState& tavla::CurrentWindowInputState() { return g_state; }

// The looked-up touch functions and the engine's own state are not reset.
void tavla::ResetWindowInputForTesting() {
  g_bSupportTouch = 0;
  win8_touch_flag = 0;
  g_pointerId = g_pointerId1 = -1;
  g_state = WindowInputState();
  g_timings = WindowInputTimings();
}

// Checks its input and registers touch here, then leaves the GL work to the render queue. 0 means
// that the bind was posted; a later GL failure does not show in this result.
int BindWindows(HWND window, int x, int y, int width, int height) {
  if (!tavla::SdkInitialized()) return tavla::kErrNotInitialized;
  TAVLA_LOG(kLogInfo, "BindWindows(%d, %d) Start\n", width, height);
  // The size must be positive, while x and y are taken as given.
  if (window == nullptr || width <= 0 || height <= 0) return tavla::kErrInvalidParam;

  TAVLA_LOG(kLogInfo, "Check Windows Touch Support\n");
  pRegisterTouchWindow = Lookup<RegisterTouchWindowFn>("RegisterTouchWindow");
  pUnregisterTouchWindow = Lookup<UnregisterTouchWindowFn>("UnregisterTouchWindow");
  pGetMessageExtraInfo = Lookup<GetMessageExtraInfoFn>("GetMessageExtraInfo");
  pGetTouchInputInfo = Lookup<GetTouchInputInfoFn>("GetTouchInputInfo");
  pCloseTouchInputHandle = Lookup<CloseTouchInputHandleFn>("CloseTouchInputHandle");
  // All five or none: a window registered for touch is of no use if its input cannot be read and
  // closed.
  if (pRegisterTouchWindow != nullptr && pUnregisterTouchWindow != nullptr && pGetMessageExtraInfo != nullptr &&
      pGetTouchInputInfo != nullptr && pCloseTouchInputHandle != nullptr) {
    TAVLA_LOG(kLogInfo, "NOTICE: System Dll Fun Module Support Touch\n");
    // Even with the functions present, touch counts as supported just when the registration
    // succeeds.
    g_bSupportTouch = pRegisterTouchWindow(window, 0) ? 1 : 0;
  } else {
    g_bSupportTouch = 0;
  }
  TAVLA_LOG(kLogInfo, "NOTICE: g_bSupportTouch=%d\n", g_bSupportTouch);
  if (g_bSupportTouch == 0) TAVLA_LOG(kLogInfo, "NOTICE: System Not Support Touch\n");

  // The engine draws into the X11 window that backs the host's window.
  const unsigned long native = qor::win32::GetX11Window(window);
  DrawManager* mgr = DrawManager::getInstance();
  tavla::RenderMsg msg;
  msg.msgType = tavla::TAVLA_RENDER_BIND;
  // Captured by value, because the message runs after this function's parameters are gone.
  msg.func = [mgr, native, x, y, width, height] { mgr->BindWindows(native, x, y, width, height); };
  mgr->postRenderMsg(msg);
  return 0;
}

// Waits for the bind, unlike BindWindows, and so can return its outcome. A size of 0 is accepted;
// negative ones are refused.
int OffScreenBindWindows(int width, int height) {
  if (!tavla::SdkInitialized()) return tavla::kErrNotInitialized;
  TAVLA_LOG(kLogDebug, "OffScreenBindWindows(%d, %d)\n", width, height);
  if (width < 0 || height < 0) return tavla::kErrInvalidParam;
  DrawManager* mgr = DrawManager::getInstance();
  // Set before the bind and not taken back if it fails. It makes tavlaGLOnResize request repaints
  // itself, while the copy in g_state stops WM_PAINT from validating the window.
  mgr->isOffScreen = 1;
  g_state.offScreen = 1;
  TAVLA_LOG(kLogDebug, "OffScreenBindWindows Sync Call begin wait");
  // The bind's own result is dropped here. A reused surface returns 1 but stores 0 in bindError,
  // so the host gets 0 for both a new and a reused surface.
  const int waited = mgr->callRenderSync(
      tavla::TAVLA_RENDER_BIND, [mgr, width, height] { mgr->OffScreenBindWindows(width, height); }, true,
      g_timings.offScreenBindWait);
  TAVLA_LOG(kLogDebug, "OffScreenBindWindows Sync Call receive signal");
  // A wait that ran out reports the time-out, not a result of an older bind.
  const int ret = waited != 0 ? waited : mgr->bindError.load();
  if (ret == 0) {
    TAVLA_LOG(kLogInfo, "OffScreenBindWindows success");
  } else {
    TAVLA_LOG(kLogInfo, "OffScreenBindWindows faild, error=%d", ret);
  }
  return ret;
}

// Handled messages return 0; mouse moves and leaves with nothing to do return 1. Before
// initialisation every message gets the error code, and none reaches the default handler.
LRESULT handleWindowsProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!tavla::SdkInitialized()) return tavla::kErrNotInitialized;
  TAVLA_LOG(kLogTrace, "handleWindowsProc(),uMsg=%ld\n", static_cast<long>(message));
  // Valid as client coordinates for mouse move and button messages. Wheel and pointer messages
  // carry screen coordinates and are converted in their own branches.
  const float x = static_cast<float>(GET_X_LPARAM(lParam));
  const float y = static_cast<float>(GET_Y_LPARAM(lParam));
  switch (message) {
    case WM_DESTROY:
      TAVLA_LOG(kLogInfo, "Receive WM_DESTROY message, release OpenGLES resuorse");
      // Posted, not waited for; the quit message then ends the thread's message loop.
      tavlaGLUnInit();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      return OnSize(window, lParam);
    case WM_PAINT:
      // Nothing is painted here, as the renderer draws the frames. The area still has to be
      // validated, or the system would keep sending WM_PAINT.
      if (g_state.offScreen == 0 && window != nullptr) ValidateRect(window, nullptr);
      return 0;
    case WM_KEYDOWN:
      // The offset adds up over key presses and the total is passed on, not the step: two ups and
      // one down leave 10. Other keys return before the view is moved.
      if (wParam == VK_UP) {
        g_state.keyScrollOffset += tavla::kKeyScrollStep;
      } else if (wParam == VK_DOWN) {
        g_state.keyScrollOffset -= tavla::kKeyScrollStep;
      } else {
        return 0;
      }
      DrawManager::getInstance()->moveViewVertical(0, g_state.keyScrollOffset);
      return 0;
    case WM_MOUSEMOVE: {
      if (IsFromTouch()) return 0;
      const bool laser = DrawStatus() == tavla::DRAW_STATUS_LASER;
      // The laser follows the mouse with no button held; other modes need the left or right one.
      if (!laser && (wParam & (MK_LBUTTON | MK_RBUTTON)) == 0) return 1;
      TAVLA_LOG(kLogTrace, "WM_MOUSEMOVE\n");
      // The laser needs to know when the mouse leaves the window; the flag avoids a new request on
      // each move.
      if (laser && g_state.mouseTracking == 0) {
        TAVLA_LOG(kLogTrace, "TRACKMOUSEEVENT START\n");
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        if (TrackMouseEvent(&track)) g_state.mouseTracking = 1;
      }
      handleActionMove(x, y);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (IsFromTouch()) return 0;
      TAVLA_LOG(kLogTrace, "Click by the mouuse");
      TAVLA_LOG(kLogTrace, "WM_LBUTTONDOWN\n");
      handleActionDown(x, y);
      return 0;
    case WM_LBUTTONUP:
      if (IsFromTouch()) return 0;
      TAVLA_LOG(kLogTrace, "WM_LBUTTONUP\n");
      handleActionUP(x, y);
      return 0;
    case WM_RBUTTONDOWN:
      TAVLA_LOG(kLogTrace, "WM_RBUTTONDOWN\n");
      // Starts zooming from this point, but not while the left button is down, so a running stroke
      // keeps its mode.
      if ((wParam & MK_LBUTTON) == 0) {
        DrawManager* mgr = DrawManager::getInstance();
        if (mgr->m_Context != nullptr) {
          mgr->m_Context->drawStatus = tavla::DRAW_STATUS_ZOOM;
          mgr->m_Context->lastX = x;
          mgr->m_Context->lastY = y;
        }
      }
      return 0;
    case WM_RBUTTONUP:
      // Goes back to the pen whatever was active before: a laser in use before the right click is
      // not restored.
      SetDrawStatus(tavla::DRAW_STATUS_PEN);
      return 0;
    case WM_MOUSEWHEEL: {
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      TAVLA_LOG(kLogTrace, "zDelta=%d\n", delta);
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window, &point);
      TAVLA_LOG(kLogTrace, "point.x=%d,point.y=%d\n", static_cast<int>(point.x), static_cast<int>(point.y));
      // The integer division counts whole notches of 120: a delta of 120 gives 0.05, -240 gives
      // -0.10, and 60 gives 0.
      Scale(0, static_cast<float>(delta / WHEEL_DELTA) * tavla::kWheelScaleStep, point.x, point.y);
      return 0;
    }
    case WM_TOUCH:
      return OnTouch(window, message, wParam, lParam);
    case WM_POINTERDOWN:
      OnPointerDown(window, wParam, lParam);
      return 0;
    case WM_POINTERUPDATE:
      OnPointerUpdate(window, wParam, lParam);
      return 0;
    case WM_POINTERUP:
      OnPointerUp(window, wParam, lParam);
      return 0;
    case WM_POINTERACTIVATE:
      win8_touch_flag = 1;
      TAVLA_LOG(kLogTrace, "WM_POINTERACTIVATE, win8_touch_flag set true\n");
      return 0;
    case WM_POINTERLEAVE:
      win8_touch_flag = 0;
      TAVLA_LOG(kLogTrace, "WM_POINTERLEAVE, win8_touch_flag set false\n");
      return 0;
    case WM_MOUSELEAVE:
      if (IsFromTouch()) return 0;
      TAVLA_LOG(kLogTrace, "WM_MOUSELEAVE");
      // One tracking request yields one leave message, so the next laser move has to ask again.
      g_state.mouseTracking = 0;
      if (DrawStatus() == tavla::DRAW_STATUS_LASER) {
        // Leaving ends the laser like a lifted button. The message carries no position, hence 0,
        // 0.
        handleActionUP(0, 0);
        return 0;
      }
      return 1;
    case WM_APP + 1:
      // Not honoured: nothing in the system posts it, and freeing an address
      // taken from a message would let any poster free memory here.
      return 0;
    case WM_APP + 2:
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
