/*
 * Implements a Win32 top-level window that hosts a CEF browser, from creation through messages,
 * sizing and dragging to teardown. Init creates the native window first and the browser inside
 * WM_CREATE, while InitPopup only prepares the browser and the native window follows in
 * OnBrowserReady. RootWndProc receives the window's messages, finds the object through the
 * window's user data and hands most of the work to the On... methods. Window and browser can end
 * in either order, and the delegate is told once both are gone. Saved sizes, DPI results, the drag
 * in progress and the resume time sit in one ProcessState that all root windows share.
 */
#include "cef/cefclient/browser/root_window_win.h"

#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "AppDoc.h"
#include "cef/cef_app.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "native/devices/HardDeviceInfo.h"
#include "native/storage/LocalStorage.h"
#include "native/userstatus/UserClassStatusMgr.h"
#include "win32/window.h"

namespace client {
namespace {

constexpr char kWindowClass[] = "cef_qor";
constexpr wchar_t kWindowClassW[] = L"cef_qor";
constexpr DWORD kWindowStyle = 0x02CB0000;  // clip children, caption, system menu, min and max boxes
// Names of window properties set on subclassed child windows: the procedure to call next, the
// draggable region, and the context value given to SubclassForDragMove.
constexpr char kParentWndProc[] = "CefParentWndProc";
constexpr char kDraggableRegion[] = "CefDraggableRegion";
constexpr char kProcFrameWnd[] = "CefProcFrameWnd";
constexpr char kActiveHwdKey[] = "active_hwd";
constexpr char kTeacherType[] = "QOR_ROOM_TEACHER";
constexpr char kStudentType[] = "QOR_ROOM_STUDENT";
constexpr char kDevToolsUrl[] = "DEV_TOOLS";
// Width and height of the ellipse that rounds a corner, so the corner radius is half of it, 3
// pixels.
constexpr int kCornerEllipse = 6;
// The control strip with its address box adds this much to a page's size.
constexpr int kControlsExtraWidth = 14;
constexpr int kControlsExtraHeight = 61;
// A drag stops this close to the work area's bottom.
constexpr int kDragBottomMargin = 5;
// Seconds after a resume within which an unlock still waits for the network.
constexpr std::int64_t kResumeGraceSeconds = 5;

// Each id is given to its button as the child window id when OnCreate makes it, and comes back in
// the low word of WM_COMMAND, where OnCommand matches it.
enum ControlId { IDC_NAV_BACK = 200, IDC_NAV_FORWARD = 201, IDC_NAV_RELOAD = 202, IDC_NAV_STOP = 203 };

// Audio endpoints and USB devices: cameras and microphones coming and going.
constexpr GUID kAudioInterface = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Process-wide state of all root windows, touched on the main thread only.
struct ProcessState {
  // Window rectangles from before the first maximize, one per room type. A right edge of 0 is read
  // as nothing saved yet.
  RECT saved_teacher;
  RECT saved_student;
  int dpi_awareness = -1;  // not probed yet
  float system_scale = 0;  // not computed yet
  bool class_registered = false;
  // Drag-move.
  bool drag_armed = false;
  // Height of the work area, taken by OnDragStart and compared with the cursor's y while dragging.
  int work_height = 0;
  POINT start_cursor;
  POINT last_cursor;
  // Window rectangle at the first move of a drag; later positions are computed from it and
  // start_cursor, so rounding or missed moves do not add up.
  RECT start_rect;
  int target_x = 0;
  int target_y = 0;
  int start_width = 0;
  int start_height = 0;
  // Holds two kinds of value in turn: the time of the last resume, and after an unlock or logon
  // the seconds that had passed since then. 0 means no resume since the last lock or logoff.
  std::int64_t resume_mark = 0;
  // Replaces the system time in Now when set.
  std::function<std::int64_t()> clock;
};

// Allocated on first use and not deleted, so it stays usable while other static objects are being
// destroyed at exit.
ProcessState& State() {
  static ProcessState* state = new ProcessState;
  return *state;
}

std::int64_t Now() {
  ProcessState& state = State();
  return state.clock ? state.clock() : static_cast<std::int64_t>(std::time(nullptr));
}

log4cplus::Logger RootLogger() { return log4cplus::Logger::getRoot(); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info;
  GetMonitorInfoA(monitor, &info);
  return info.rcWork;
}

// Climbs the GetParent chain to its end; a window without a parent is returned itself.
HWND TopLevel(HWND window) {
  HWND top = window;
  while (HWND parent = GetParent(top)) top = parent;
  return top;
}

// Rounds down: at scale 1.25 a button of 72 by 24 becomes 90 by 30, and a font height of 14
// becomes 17, from 17.5.
int LogicalToDevice(int value, float scale) { return static_cast<int>(std::floor(value * scale)); }

// CEF colors are ARGB, while a COLORREF keeps red in the lowest byte. 0xFFFF8000 becomes
// 0x000080FF; the alpha is dropped.
COLORREF ToColorRef(cef_color_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Callback for EnumChildWindows. Returning TRUE keeps the enumeration going through the remaining
// descendants.
BOOL CALLBACK_SubclassChild(HWND child, LPARAM region) {
  RootWindowWin::SubclassWindow(child, reinterpret_cast<HRGN>(region));
  return TRUE;
}

BOOL CALLBACK_UnSubclassChild(HWND child, LPARAM) {
  RootWindowWin::UnSubclassWindow(child);
  return TRUE;
}

RootWindowManager* Manager() {
  MainContext* context = MainContext::GetInstance();
  return context ? context->GetRootWindowManager() : nullptr;
}

// Without a message loop there is nowhere to post to, so the current thread counts as the main
// one. This also means that Init uses the loop pointer only when it is not null.
bool OnMainThread() {
  MainMessageLoop* loop = MainMessageLoop::Get();
  return !loop || loop->RunsTasksOnCurrentThread();
}

}  // namespace

// The object's address is part of the logger name, which tells the log lines of windows open at
// the same time apart. The region starts empty rather than null, so hit tests work before the page
// has reported any drag regions.
RootWindowWin::RootWindowWin()
    : logger_(log4cplus::Logger::getInstance(
          "RootWindowWin." + std::to_string(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(this))))) {
  draggable_region_ = CreateRectRgn(0, 0, 0, 0);
}

RootWindowWin::~RootWindowWin() {
  DeleteObject(draggable_region_);
  if (font_) DeleteObject(font_);
}

void RootWindowWin::SetClockForTesting(std::function<std::int64_t()> clock) { State().clock = std::move(clock); }

// Drops cached and saved values but carries the clock over, so a test may install its clock before
// or after the reset.
void RootWindowWin::ResetProcessStateForTesting() {
  ProcessState& state = State();
  auto clock = std::move(state.clock);
  state = ProcessState();
  state.clock = std::move(clock);
}

// Probes once and keeps the answer for the process. A failed query counts as unaware, which makes
// WindowScaleFactor use the system scale.
bool RootWindowWin::IsPerMonitorDpiAware() {
  ProcessState& state = State();
  if (state.dpi_awareness < 0) {
    int awareness = PROCESS_DPI_UNAWARE;
    state.dpi_awareness =
        GetProcessDpiAwareness(nullptr, &awareness) == 0 ? awareness : PROCESS_DPI_UNAWARE;
  }
  return state.dpi_awareness == PROCESS_PER_MONITOR_DPI_AWARE;
}

// Scale relative to 96 DPI: 120 gives 1.25 and 144 gives 1.5. In a per-monitor aware process the
// window's own DPI is read at each call, since it changes with the monitor; otherwise the screen's
// value is read once and cached.
float RootWindowWin::WindowScaleFactor(HWND hwnd) {
  if (hwnd && IsPerMonitorDpiAware()) return static_cast<float>(GetDpiForWindow(hwnd)) / 96.0f;
  ProcessState& state = State();
  if (state.system_scale <= 0) {
    HDC screen = GetDC(nullptr);
    state.system_scale = static_cast<float>(GetDeviceCaps(screen, LOGPIXELSX)) / 96.0f;
    ReleaseDC(nullptr, screen);
  }
  return state.system_scale;
}

// Stores the configuration, then creates the window at once or posts that to the main thread. The
// fields must be set first, because creation runs OnCreate, which uses delegate_ and
// browser_window_.
void RootWindowWin::Init(RootWindow::Delegate* delegate, const RootWindowConfig& config,
                         const CefBrowserSettings& settings) {
  delegate_ = delegate;
  always_on_top_ = config.always_on_top;
  with_controls_ = config.with_controls;
  with_osr_ = config.with_osr;
  with_extension_ = config.with_extension;
  start_rect_ = RECT{config.bounds.x, config.bounds.y, config.bounds.x + config.bounds.width,
                     config.bounds.y + config.bounds.height};
  browser_window_ = std::make_unique<BrowserWindowStdWin>(this, config.url);
  SetWinType(config.url);
  initialized_ = true;
  const bool hidden = config.initially_hidden;
  if (OnMainThread()) {
    CreateRootWindow(settings, hidden);
  } else {
    // The closure holds a reference, so the object lives until the posted creation has run even if
    // the caller lets go of it. The settings are captured by value for the same reason.
    CefRefPtr<RootWindowWin> self(this);
    MainMessageLoop::Get()->PostClosure([self, settings, hidden] { self->CreateRootWindow(settings, hidden); });
  }
}

// Prepares a popup whose browser CEF itself creates. No native window is made here, so hwnd_ is
// not yet set; until OnBrowserReady creates it, the browser is configured with the manager's
// temporary window as parent, or null without a manager.
void RootWindowWin::InitPopup(RootWindow::Delegate* delegate, bool with_controls, bool with_osr,
                              const PopupFeatures& features, CefWindowInfo& window_info,
                              CefRefPtr<CefClient>& client, CefBrowserSettings& settings, const std::string& url) {
  delegate_ = delegate;
  with_controls_ = with_controls;
  with_osr_ = with_osr;
  is_popup_ = true;
  start_rect_ = RECT{};
  if (features.x_set) start_rect_.left = features.x;
  if (features.y_set) start_rect_.top = features.y;
  if (features.width_set) start_rect_.right = start_rect_.left + features.width;
  if (features.height_set) start_rect_.bottom = start_rect_.top + features.height;
  browser_window_ = std::make_unique<BrowserWindowStdWin>(this, url);
  SetWinType(url);
  initialized_ = true;
  RootWindowManager* manager = Manager();
  browser_window_->FillPopupConfig(manager ? manager->temp_window() : nullptr, window_info, client, settings);
}

// Looks up the settings for the first URL. The type found decides whether Show uses the room
// layouts, and the ratio is height over width: 1280 by 720 gives 0.5625. A width of 0 is skipped
// to avoid dividing by it, and a URL without settings leaves type and ratio as they were.
void RootWindowWin::SetWinType(const std::string& url) {
  WindowSetting setting;
  if (AppDoc::GetInstance()->GetWindowSetting(url, setting)) {
    win_type_ = setting.type;
    if (setting.width > 0) aspect_ratio_ = static_cast<float>(setting.height) / static_cast<float>(setting.width);
  }
  if (url == kDevToolsUrl) is_dev_tools_ = true;
}

// Main thread part of creation. CreateWindowExW delivers WM_NCCREATE and WM_CREATE before it
// returns, so hwnd_, the controls and the browser setup are dealt with inside that call, not after
// it.
void RootWindowWin::CreateRootWindow(const CefBrowserSettings& settings, bool initially_hidden) {
  ProcessState& state = State();
  // The window class is shared by all root windows and registered with the first one, so the
  // background color read at that time applies to later windows too.
  if (!state.class_registered) {
    MainContext* context = MainContext::GetInstance();
    const cef_color_t background = context ? context->GetBackgroundColor() : 0xFFFFFFFF;
    WNDCLASSEXW wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &RootWindowWin::RootWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIconSm = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(101));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(ToColorRef(background));
    wc.lpszClassName = kWindowClassW;
    RegisterClassExW(&wc);
    state.class_registered = true;
  }

  DWORD ex_style = 0;
  if (always_on_top_) ex_style |= WS_EX_TOPMOST;
  if (CefCommandLine::GetGlobalCommandLine()->HasSwitch("no-activate")) ex_style |= WS_EX_NOACTIVATE;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  // Only the size of start_rect_ is used; the position is computed to center the window. For 800
  // by 600 on a work area of 1920 by 1040 at the origin, x is 960 - 400 = 560 and y is 520 - 300 =
  // 220. With neither width nor height above 0, Windows chooses the placement.
  if (Width(start_rect_) > 0 || Height(start_rect_) > 0) {
    width = Width(start_rect_);
    height = Height(start_rect_);
    const RECT work = WorkAreaOf(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST));
    x = (work.left + work.right) / 2 - width / 2;
    y = (work.top + work.bottom) / 2 - height / 2;
  }
  // Must be stored before CreateWindowExW, because OnCreate passes it to CreateBrowser during that
  // call.
  browser_settings_ = settings;
  // The last argument, this, reaches RootWndProc as lpCreateParams in WM_NCCREATE and ties the
  // object to the handle.
  HWND created = CreateWindowExW(ex_style, kWindowClassW, kWindowClassW, kWindowStyle, x, y, width, height, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), this);
  if (!created) {
    LOG4CPLUS_FATAL(logger_, "CreateWindowExW failed");
    std::abort();
  }
  // The flag was set during WM_NCCREATE. Only when that attempt did not succeed in a per-monitor
  // aware process are DPI messages for child windows requested instead.
  if (!called_enable_non_client_dpi_scaling_ && IsPerMonitorDpiAware()) EnableChildWindowDpiMessage(hwnd_, TRUE);
  if (!initially_hidden) Show((ex_style & WS_EX_NOACTIVATE) ? ShowNoActivate : ShowNormal);
}

// Turns the mode into a Win32 show command and sends the two room types through their own layouts.
// Nothing happens without a native window. The handle is tested again at the end because showing
// delivers messages synchronously, and one of them could have cleared it.
void RootWindowWin::Show(ShowMode mode) {
  if (!hwnd_) return;
  int command = SW_SHOWNORMAL;
  switch (mode) {
    case ShowMinimized: command = SW_SHOWMINIMIZED; break;
    case ShowMaximized: command = SW_SHOWMAXIMIZED; break;
    case ShowNoActivate: command = SW_SHOWNOACTIVATE; break;
    default: break;
  }
  if (win_type_ == kTeacherType) {
    ShowFixedTeacher(command);
  } else if (win_type_ == kStudentType) {
    ShowFixedStudent(command);
  } else {
    ShowWindow(hwnd_, command);
  }
  if (hwnd_) UpdateWindow(hwnd_);
}

// Stands in for the usual show commands so that maximizing keeps the aspect ratio. The first
// maximize saves the current rectangle, and a later SW_SHOWNORMAL restores that size, centered.
// Before anything is saved, SW_SHOWNORMAL does nothing, and an iconic window ignores the command
// altogether, as its rectangle would not be a useful size to save. Commands without a case, such
// as SW_SHOWNOACTIVATE, have no effect.
void RootWindowWin::ShowFixedTeacher(int command) {
  RECT& saved = State().saved_teacher;
  if (saved.right == 0) {
    if (IsIconic(hwnd_)) return;
    if (command == SW_SHOWMAXIMIZED) GetWindowRect(hwnd_, &saved);
  }
  switch (command) {
    case SW_SHOWNORMAL:
      if (saved.right > 0) {
        SetWindowPos(hwnd_, nullptr, 0, 0, Width(saved), Height(saved), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CenterOnMonitor();
      }
      break;
    case SW_SHOWMAXIMIZED: {
      if (!hwnd_) return;
      const RECT work = WorkAreaOf(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
      const int w = Width(work), h = Height(work);
      const float r = aspect_ratio_;
      // Width that goes with the full work height. With a work area of 1920 by 1040 and a ratio of
      // 0.75 it is 1386.67; 1920 is more, so the window becomes 1386 by 1040 at x = 960 - 693 =
      // 267. In a work area 1000 wide and 1040 high the other branch gives 1000 by 750 at y = 520
      // - 375 = 145.
      const float f = static_cast<float>(h) / r;
      int x, y, width, height;
      if (static_cast<float>(w) > f) {
        width = static_cast<int>(f);
        height = h;
        x = (work.left + work.right) / 2 - width / 2;
        y = 0;
      } else {
        width = w;
        height = static_cast<int>(static_cast<float>(w) * r);
        x = 0;
        y = (work.top + work.bottom) / 2 - height / 2;
      }
      SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
      break;
    }
    case SW_SHOWMINIMIZED: ShowWindow(hwnd_, SW_SHOWMINIMIZED); break;
    default: break;
  }
}

// Saves and restores like ShowFixedTeacher, with its own saved rectangle, but maximizing covers
// the whole primary screen, including the taskbar's area, and ignores the aspect ratio.
void RootWindowWin::ShowFixedStudent(int command) {
  RECT& saved = State().saved_student;
  if (saved.right == 0) {
    if (IsIconic(hwnd_)) return;
    if (command == SW_SHOWMAXIMIZED) GetWindowRect(hwnd_, &saved);
  }
  switch (command) {
    case SW_SHOWNORMAL:
      if (saved.right > 0) {
        SetWindowPos(hwnd_, nullptr, 0, 0, Width(saved), Height(saved), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CenterOnMonitor();
      }
      break;
    case SW_SHOWMAXIMIZED: {
      if (!hwnd_) return;
      const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
      char text[64];
      std::snprintf(text, sizeof(text), "RootWindowWin::ShowFixedStudent %d,%d", sw, sh);
      OutputDebugStringA(text);
      SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, sw, sh, SWP_NOACTIVATE | SWP_NOZORDER);
      break;
    }
    case SW_SHOWMINIMIZED: ShowWindow(hwnd_, SW_SHOWMINIMIZED); break;
    default: break;
  }
}

// Centers the window in the work area of its nearest monitor without changing its size. If it is
// larger than the work area, the left and top limits win, so its upper left corner stays
// reachable: a width of 2000 on 0 to 1920 gives 960 - 1000 = -40, which becomes 0.
void RootWindowWin::CenterOnMonitor() {
  if (!hwnd_) return;
  RECT rect;
  GetWindowRect(hwnd_, &rect);
  const int w = Width(rect), h = Height(rect);
  const RECT work = WorkAreaOf(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
  int x = (work.left + work.right) / 2 - w / 2;
  int y = (work.top + work.bottom) / 2 - h / 2;
  if (x < work.left) x = work.left;
  else if (x + w > work.right) x = work.right - w;
  if (y < work.top) y = work.top;
  else if (y + h > work.bottom) y = work.bottom - h;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RootWindowWin::Hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void RootWindowWin::SetBounds(int x, int y, int width, int height) {
  if (hwnd_) SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER);
}

// Forced closing destroys the window before returning and so must run on the thread that created
// it. Otherwise WM_CLOSE is posted, and OnClose gives the page a chance to run its unload
// handlers. Once hwnd_ is null the call does nothing.
void RootWindowWin::Close(bool force) {
  if (!hwnd_) return;
  if (force) {
    DestroyWindow(hwnd_);
  } else {
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }
}

void RootWindowWin::SetDeviceScaleFactor(float device_scale_factor) {
  if (browser_window_) browser_window_->SetDeviceScaleFactor(device_scale_factor);
}

// A factor of 0 means that there is no browser window or that it does not render off-screen.
float RootWindowWin::GetDeviceScaleFactor() const {
  return browser_window_ && with_osr_ ? browser_window_->GetDeviceScaleFactor() : 0.0f;
}

CefRefPtr<CefBrowser> RootWindowWin::GetBrowser() const {
  return browser_window_ ? browser_window_->GetBrowser() : nullptr;
}

// Window procedure for all root windows. A case that breaks continues to DefWindowProcW at the
// end; one that returns keeps the message from it.
LRESULT RootWindowWin::RootWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  RootWindowWin* self = nullptr;
  if (message == WM_NCCREATE) {
    // Messages that arrive before this point, or after OnDestroyed has cleared the user data, find
    // no object and get default handling.
    self = static_cast<RootWindowWin*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
    self->OnNonClientCreate();
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  self = reinterpret_cast<RootWindowWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  // A window may be released while it handles a message; it goes after.
  CefRefPtr<RootWindow> keep(self);

  switch (message) {
    case WM_CREATE: self->OnCreate(); break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      // Returning 0 for WM_NCCALCSIZE lets the client area take up the whole window, and for
      // WM_NCPAINT it keeps the default frame from being drawn.
      if (self->Frameless()) return 0;
      break;
    case WM_NCACTIVATE:
      // Skips the default handler, which would draw a title bar. The 1 on deactivation is needed,
      // since 0 would refuse the change; on activation Windows ignores the result.
      if (self->Frameless() && !IsIconic(hwnd)) return wparam ? 0 : 1;
      break;
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcW(hwnd, message, wparam, lparam);
      if (hit == HTCLIENT) {
        POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(hwnd, &point);
        // Reporting the caption makes Windows move the window as if its title bar were dragged.
        // Points over a child window get here because SubclassedWindowProc reports them as
        // transparent.
        if (PtInRegion(self->draggable_region_, point.x, point.y)) return HTCAPTION;
      }
      return hit;
    }
    case WM_SIZE: self->OnSize(wparam == SIZE_MINIMIZED); break;
    case WM_MOVE:
    case WM_MOVING: self->OnMove(); return 0;
    case WM_SETFOCUS: self->OnFocus(); return 0;
    case WM_ACTIVATE: self->OnActivate(LOWORD(wparam) != WA_INACTIVE); break;
    case WM_PAINT: {
      // Nothing is drawn, but the pair marks the area as painted; without it Windows would keep
      // sending WM_PAINT.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      if (self->OnEraseBkgnd()) break;
      return 0;
    case WM_COMMAND:
      if (self->OnCommand(LOWORD(wparam))) return 0;
      break;
    case WM_GETOBJECT:
      // An accessibility client is asking for the window's content, so the browser's accessibility
      // support is turned on at that time. The message still gets its default handling.
      if (lparam == OBJID_CLIENT) {
        if (CefRefPtr<CefBrowser> browser = self->GetBrowser()) {
          if (browser->GetHost()) browser->GetHost()->SetAccessibilityState(STATE_ENABLED);
        }
      }
      break;
    case WM_ENTERMENULOOP:
      // While a menu is open Windows runs its own message loop, and CEF has to be told so that it
      // keeps working inside it. A nonzero wparam means a shortcut menu, which is left out on
      // entry and on exit alike, so the calls stay paired.
      if (!wparam) CefSetOSModalLoop(true);
      break;
    case WM_EXITMENULOOP:
      if (!wparam) CefSetOSModalLoop(false);
      break;
    case WM_CLOSE:
      // True means that the close is held back while the browser shuts down. False lets the
      // default handler destroy the window.
      if (self->OnClose()) return 0;
      break;
    case WM_NCDESTROY: {
      // Default handling comes first, while the object is still attached. OnDestroyed may lead the
      // delegate to release this object, so nothing but the saved result is used after it.
      LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
      self->OnDestroyed();
      return result;
    }
    case WM_POWERBROADCAST: self->OnPowerBroadcast(wparam); break;
    case WM_WTSSESSION_CHANGE: self->OnSessionChange(wparam); break;
    case WM_DEVICECHANGE:
      // Cameras coming and going; the result is not used.
      if (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) {
        HardDeviceInfo::GetInstance()->JudgeDevice(static_cast<unsigned int>(wparam), static_cast<long>(lparam));
      }
      break;
    case WM_DPICHANGED: self->OnDpiChanged(wparam, lparam); break;
    case kDragStartMessage: self->OnDragStart(); return 0;
    case kCenterWindowMessage: self->CenterOnMonitor(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void RootWindowWin::OnNonClientCreate() {
  if (IsPerMonitorDpiAware()) called_enable_non_client_dpi_scaling_ = EnableNonClientDpiScaling(hwnd_) != FALSE;
}

// Runs inside CreateWindowExW. It builds the optional control strip, registers for device and
// session messages, and then attaches a popup's existing browser or creates a new one in the space
// left below the strip.
void RootWindowWin::OnCreate() {
  RECT rect;
  GetClientRect(hwnd_, &rect);
  if (AppDoc::GetInstance()->GetIsResize() > 0) {
    SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) | WS_BORDER | WS_THICKFRAME);
  }
  const float scale = WindowScaleFactor(hwnd_);
  if (with_controls_) {
    const int bw = LogicalToDevice(72, scale), bh = LogicalToDevice(24, scale);
    // The controls start disabled; OnLoadingState enables them once the browser reports its state.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_DISABLED;
    const std::pair<HWND*, std::pair<const char*, int>> buttons[] = {
        {&back_hwnd_, {"Back", IDC_NAV_BACK}},
        {&forward_hwnd_, {"Forward", IDC_NAV_FORWARD}},
        {&reload_hwnd_, {"Reload", IDC_NAV_RELOAD}},
        {&stop_hwnd_, {"Stop", IDC_NAV_STOP}},
    };
    int x = 0;
    for (const auto& [out, button] : buttons) {
      *out = CreateWindowExA(0, "BUTTON", button.first, style, x, 0, bw, bh, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(button.second)), nullptr, nullptr);
      x += bw;
    }
    edit_hwnd_ = CreateWindowExA(0, "EDIT", "", style | WS_BORDER | ES_AUTOHSCROLL | ES_AUTOVSCROLL, x, 0,
                                 Width(rect) - x, bh, hwnd_, nullptr, nullptr, nullptr);
    // Keeps the edit box's own procedure, to which UrlEditWndProc passes what it does not handle.
    // That procedure finds this object through the user data set next.
    edit_wndproc_old_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit_hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RootWindowWin::UrlEditWndProc)));
    SetWindowLongPtrW(edit_hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    rect.top += bh;
  } else {
    SetMenu(hwnd_, nullptr);
  }
  InitDeviceInterface();
  WTSRegisterSessionNotification(hwnd_, NOTIFY_FOR_THIS_SESSION);
  // The scale is given to the browser window before the browser is shown or created, so that it
  // starts with the right one.
  browser_window_->SetDeviceScaleFactor(scale);
  if (is_popup_) {
    browser_window_->ShowAsPopup(hwnd_, rect.left, rect.top, Width(rect), Height(rect));
  } else {
    CefRefPtr<CefRequestContext> context = delegate_->GetRequestContext(this);
    browser_window_->CreateBrowser(hwnd_, rect, browser_settings_, context);
  }
  SetWindowPos(hwnd_, nullptr, 0, 0, static_cast<int>(Width(rect) * scale), static_cast<int>(Height(rect) * scale),
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
}

// Asks Windows to send WM_DEVICECHANGE for both interface classes. Stops at the first failure, so
// the second class is not tried when the first fails; OnCreate goes on either way.
bool RootWindowWin::InitDeviceInterface() {
  if (!hwnd_) return false;
  for (const GUID& interface_class : {kAudioInterface, kUsbDeviceInterface}) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interface_class;
    if (!RegisterDeviceNotificationA(hwnd_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)) {
      LOG4CPLUS_ERROR(RootLogger(), "MediaDevice: Can't register device notification! ");
      return false;
    }
  }
  return true;
}

void RootWindowWin::SetRoundedRegion(const RECT& client) {
  HRGN region = CreateRoundRectRgn(0, 0, client.right, client.bottom, kCornerEllipse, kCornerEllipse);
  SetWindowRgn(hwnd_, region, FALSE);  // the window owns it now
}

// Places the four buttons side by side with the edit box filling the rest of the row, and the
// browser below. At scale 1 the buttons start at 0, 72, 144 and 216 and the edit box at 288.
void RootWindowWin::LayoutControls(const RECT& client) {
  const float scale = WindowScaleFactor(hwnd_);
  const int bw = LogicalToDevice(72, scale), bh = LogicalToDevice(24, scale);
  const int font_height = LogicalToDevice(14, scale);
  // The font depends on the scale alone, so ordinary resizing reuses it, and a new one is made
  // when the scaled height changes.
  if (font_height != font_height_) {
    font_height_ = font_height;
    if (font_) DeleteObject(font_);
    font_ = CreateFontA(-font_height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    for (HWND control : {back_hwnd_, forward_hwnd_, reload_hwnd_, stop_hwnd_, edit_hwnd_}) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
  }
  HWND browser_hwnd = browser_window_ ? browser_window_->GetWindowHandle() : nullptr;
  // Moves all children in one step, so they are not seen at mixed positions. The count is four
  // buttons, the edit box and, if it exists, the browser. DeferWindowPos may return a different
  // handle, so each result replaces batch.
  HDWP batch = BeginDeferWindowPos(browser_hwnd ? 6 : 5);
  int x = 0;
  for (HWND button : {back_hwnd_, forward_hwnd_, reload_hwnd_, stop_hwnd_}) {
    batch = DeferWindowPos(batch, button, nullptr, x, 0, bw, bh, SWP_NOZORDER);
    x += bw;
  }
  batch = DeferWindowPos(batch, edit_hwnd_, nullptr, x, 0, client.right - x, bh, SWP_NOZORDER);
  if (browser_hwnd) {
    batch = DeferWindowPos(batch, browser_hwnd, nullptr, client.left, bh, client.right - client.left,
                           client.bottom - bh, SWP_NOZORDER);
  }
  EndDeferWindowPos(batch);
}

// Hides the browser while minimized and returns before the layout, since a minimized window has no
// useful client size. With controls, nothing is laid out while the edit box does not exist, as
// before OnCreate has made it. Without controls the browser fills the client area, and corners are
// rounded except for developer tools.
void RootWindowWin::OnSize(bool minimized) {
  if (minimized) {
    if (browser_window_) browser_window_->Hide();
    return;
  }
  if (browser_window_) browser_window_->Show();
  RECT client;
  GetClientRect(hwnd_, &client);
  if (with_controls_ && edit_hwnd_) {
    LayoutControls(client);
  } else if (!with_controls_ && browser_window_) {
    if (!is_dev_tools_) SetRoundedRegion(client);
    browser_window_->SetBounds(0, 0, client.right, client.bottom);
  }
}

// Tells CEF that its host window moves, so that popups such as open select lists are closed or
// placed correctly.
void RootWindowWin::OnMove() {
  if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GetHost()->NotifyMoveOrResizeStarted();
}

// A disabled window, for example one behind a modal dialog, does not pass focus to the browser.
void RootWindowWin::OnFocus() {
  if (browser_window_ && IsWindowEnabled(hwnd_)) browser_window_->SetFocus(true);
}

void RootWindowWin::OnActivate(bool active) {
  if (active && delegate_) delegate_->OnRootWindowActivated(this);
}

// True asks for the default erase with the class brush. Once a browser exists the erase is
// skipped, so the background does not flash over the page.
bool RootWindowWin::OnEraseBkgnd() { return GetBrowser() == nullptr; }

// A known button id counts as handled even when there is no browser to act on.
bool RootWindowWin::OnCommand(UINT id) {
  switch (id) {
    case IDC_NAV_BACK:
    case IDC_NAV_FORWARD:
    case IDC_NAV_RELOAD:
    case IDC_NAV_STOP: {
      if (CefRefPtr<CefBrowser> browser = GetBrowser()) {
        if (id == IDC_NAV_BACK) browser->GoBack();
        else if (id == IDC_NAV_FORWARD) browser->GoForward();
        else if (id == IDC_NAV_RELOAD) browser->Reload();
        else browser->StopLoad();
      }
      return true;
    }
    default: return false;
  }
}

// Called for each WM_CLOSE. The first pass starts closing the browser and holds the window back;
// on the next one IsClosing is true, so the window may be destroyed. A window without a browser
// closes at once.
bool RootWindowWin::OnClose() {
  if (browser_window_ && !browser_window_->IsClosing()) {
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) {
      // The page's unload runs first; the framework sends WM_CLOSE again.
      browser->GetHost()->CloseBrowser(false);
      return true;
    }
  }
  return false;
}

// The session notification is removed while hwnd_ still names the window. Clearing hwnd_ makes
// later calls such as Show, Hide and Close do nothing.
void RootWindowWin::OnDestroyed() {
  WTSUnRegisterSessionNotification(hwnd_);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  window_destroyed_ = true;
  NotifyIfBothDestroyed();
}

void RootWindowWin::NotifyIfBothDestroyed() {
  if (window_destroyed_ && browser_destroyed_ && delegate_) delegate_->OnRootWindowDestroyed(this);
}

// For a popup this is where the native window is made, and OnCreate then attaches the browser to
// it. Otherwise the window exists already and only needs a layout for the new browser. The
// delegate is told last, when window and browser are connected.
void RootWindowWin::OnBrowserReady(CefRefPtr<CefBrowser> browser) {
  if (is_popup_) {
    CreateRootWindow(CefBrowserSettings(), false);
  } else {
    OnSize(false);
  }
  if (delegate_) delegate_->OnBrowserCreated(this, browser);
}

void RootWindowWin::OnBrowserWindowGone() {
  browser_window_.reset();
  // Destroys the window synchronously, so OnDestroyed runs inside this call and finds
  // browser_destroyed_ still false. Setting that flag afterwards is what keeps the delegate from
  // being notified twice.
  if (!window_destroyed_) Close(true);
  browser_destroyed_ = true;
  NotifyIfBothDestroyed();
}

// Resizes the window for pages that have settings of their own and shows the URL in the edit box.
// The room check uses win_type_, found from the first URL, not the type in the settings just read.
void RootWindowWin::OnAddressText(const std::string& url) {
  WindowSetting setting;
  if (AppDoc::GetInstance()->GetWindowSetting(url, setting)) {
    const float scale = WindowScaleFactor(hwnd_);
    float w = static_cast<float>(setting.width), h = static_cast<float>(setting.height);
    if (edit_hwnd_) {
      w += kControlsExtraWidth;
      h += kControlsExtraHeight;
    }
    const float sw = static_cast<float>(GetSystemMetrics(SM_CXSCREEN));
    const float sh = static_cast<float>(GetSystemMetrics(SM_CYSCREEN));
    // Centers the scaled size on the primary screen. A page of 1000 by 700 with controls counts as
    // 1014 by 761; at scale 1.25 on 1920 by 1080 that gives a window of 1267 by 951 at 326, 64.
    const int x = static_cast<int>((sw - w * scale) / 2), y = static_cast<int>((sh - h * scale) / 2);
    const int width = static_cast<int>(w * scale), height = static_cast<int>(h * scale);
    if (win_type_ == kTeacherType || win_type_ == kStudentType) {
      // Done once per window, so later navigation does not undo a size the user has chosen. The
      // normal size is set before maximizing because the first maximize saves the current
      // rectangle as the one to restore.
      if (!room_sized_) {
        room_sized_ = true;
        SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_SHOWWINDOW | SWP_NOZORDER);
        Show(ShowMaximized);
      }
      if (hwnd_) {
        // Another process (the recorder) reads it: the X11 window behind the
        // handle, which names the window across processes.
        WriteLocalStorageFile(kActiveHwdKey, std::to_string(qor::win32::GetX11Window(hwnd_)));
      }
    } else {
      SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_SHOWWINDOW | SWP_NOZORDER);
      ShowWindow(hwnd_, SW_SHOWNORMAL);
    }
  }
  if (edit_hwnd_) SetWindowTextA(edit_hwnd_, url.c_str());
}

void RootWindowWin::OnTitleText(const std::string& title) {
  if (hwnd_) SetWindowTextA(hwnd_, title.c_str());
}

void RootWindowWin::OnFullscreenState(bool) {}

// Fits the window to the content's size, with at least 200 logical pixels of width. Content of 150
// by 300 at scale 1.5 gives a client area of 300 by 450, to which AdjustWindowRectEx adds the
// frame.
void RootWindowWin::OnContentAutoResize(const CefSize& new_size) {
  if (!hwnd_) return;
  const float scale = WindowScaleFactor(hwnd_);
  RECT rect{0, 0, LogicalToDevice(std::max(new_size.width, 200), scale), LogicalToDevice(new_size.height, scale)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  // For a child window GetMenu does not return a menu, so the style is tested first.
  const bool has_menu = !(style & WS_CHILD) && GetMenu(hwnd_) != nullptr;
  AdjustWindowRectEx(&rect, style, has_menu, ex_style);
  SetWindowPos(hwnd_, nullptr, 0, 0, Width(rect), Height(rect),
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
}

void RootWindowWin::OnLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) {
  if (with_controls_ && edit_hwnd_) {
    EnableWindow(back_hwnd_, can_go_back);
    EnableWindow(forward_hwnd_, can_go_forward);
    EnableWindow(reload_hwnd_, !is_loading);
    EnableWindow(stop_hwnd_, is_loading);
    EnableWindow(edit_hwnd_, TRUE);
  }
  if (!is_loading && hwnd_ && (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
    // Created without activation, the window may be activated after its first load.
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & ~WS_EX_NOACTIVATE);
    if (HWND browser_hwnd = browser_window_ ? browser_window_->GetWindowHandle() : nullptr) {
      SetWindowLongPtrW(browser_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(browser_hwnd, GWL_EXSTYLE) & ~WS_EX_NOACTIVATE);
    }
  }
}

void RootWindowWin::OnDragRegions(const std::vector<DraggableRegion>& regions) {
  // Empties the region in place instead of making a new one, because subclassed children hold this
  // same handle as a property and must see the update.
  SetRectRgn(draggable_region_, 0, 0, 0, 0);
  for (const DraggableRegion& region : regions) {
    HRGN part = CreateRectRgn(region.bounds.x, region.bounds.y, region.bounds.x + region.bounds.width,
                              region.bounds.y + region.bounds.height);
    // Applied in the order given, so later entries win: a draggable strip from 0 to 800 followed
    // by a non-draggable button from 760 to 800 leaves 0 to 760. CombineRgn copies the area, so
    // the part can be deleted right after.
    CombineRgn(draggable_region_, draggable_region_, part, region.draggable ? RGN_OR : RGN_DIFF);
    DeleteObject(part);
  }
  if (!hwnd_) return;
  // Mouse messages go to the browser's child windows rather than to this one, so they are
  // subclassed while there are regions and restored when there are none.
  EnumChildWindows(hwnd_, regions.empty() ? &CALLBACK_UnSubclassChild : &CALLBACK_SubclassChild,
                   reinterpret_cast<LPARAM>(draggable_region_));
}

// A child that already has the property is left alone; replacing its procedure again would save
// our own procedure as the previous one and make it call itself without end. The region is
// borrowed and still belongs to the root window.
void RootWindowWin::SubclassWindow(HWND child, HRGN region) {
  if (GetPropA(child, kParentWndProc)) return;
  // SetWindowLongPtrA returns 0 both for a failure and for a previous value of 0. Clearing the
  // error first makes the check below able to tell them apart.
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR previous =
      SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RootWindowWin::SubclassedWindowProc));
  if (previous == 0 && GetLastError() != ERROR_SUCCESS) return;
  SetPropA(child, kParentWndProc, reinterpret_cast<HANDLE>(previous));
  SetPropA(child, kDraggableRegion, reinterpret_cast<HANDLE>(region));
}

// Also undoes SubclassForDragMove, which saves the procedure under the same property. The
// procedure is restored before the properties go, because the subclass procedures read the
// previous one from there.
void RootWindowWin::UnSubclassWindow(HWND child) {
  if (HANDLE previous = GetPropA(child, kParentWndProc)) {
    SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  RemovePropA(child, kParentWndProc);
  RemovePropA(child, kDraggableRegion);
  RemovePropA(child, kProcFrameWnd);
}

LRESULT RootWindowWin::SubclassedWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kParentWndProc));
  if (message == WM_NCHITTEST) {
    const LRESULT hit = CallWindowProcA(previous, hwnd, message, wparam, lparam);
    if (hit == HTCLIENT) {
      auto region = static_cast<HRGN>(GetPropA(hwnd, kDraggableRegion));
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(hwnd, &point);
      // Makes Windows ask the window underneath, so the root window's own hit test can answer with
      // the caption.
      if (region && PtInRegion(region, point.x, point.y)) return HTTRANSPARENT;
    }
    return hit;
  }
  return CallWindowProcA(previous, hwnd, message, wparam, lparam);
}

// Procedure of the address box. Enter loads the typed text in the main frame and is then consumed,
// even if the box is empty; without a browser it goes to the edit control like other keys.
LRESULT RootWindowWin::UrlEditWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<RootWindowWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  WNDPROC previous = self->edit_wndproc_old_;
  if (message == WM_CHAR && wparam == 13) {
    if (CefRefPtr<CefBrowser> browser = self->GetBrowser()) {
      // EM_GETLINE reads the buffer's size from its first word and adds no terminator. The limit
      // of 255 leaves the last of the 256 bytes for the zero written below.
      char line[256] = {};
      *reinterpret_cast<WORD*>(line) = 255;
      const LRESULT n = SendMessageA(hwnd, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
      if (n > 0) {
        line[n] = '\0';
        browser->GetMainFrame()->LoadURL(line);
      }
      return 0;
    }
  } else if (message == WM_NCDESTROY) {
    // Detaches the object from the dying edit box. With edit_hwnd_ null, layout, loading state and
    // address updates skip the controls.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->edit_hwnd_ = nullptr;
  }
  return CallWindowProcA(previous, hwnd, message, wparam, lparam);
}

// Arms the drag for the mouse moves that follow; DragMoveFilter does the moving. A maximized
// top-level window is not armed.
void RootWindowWin::OnDragStart() {
  ProcessState& state = State();
  HWND top = TopLevel(hwnd_);
  if (IsZoomed(top)) return;
  state.work_height = Height(WorkAreaOf(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST)));
  state.drag_armed = true;
}

// Routes a child's mouse messages through DragMoveFilter. It shares its property with
// SubclassWindow, so a child carries at most one of the two procedures. FALSE means that the child
// was already subclassed or that the change failed.
BOOL RootWindowWin::SubclassForDragMove(HWND child, LPARAM context) {
  if (GetPropA(child, kParentWndProc)) return FALSE;
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR previous =
      SetWindowLongPtrA(child, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&RootWindowWin::DragChildWndProc));
  if (previous == 0 && GetLastError() != ERROR_SUCCESS) return FALSE;
  SetPropA(child, kParentWndProc, reinterpret_cast<HANDLE>(previous));
  SetPropA(child, kProcFrameWnd, reinterpret_cast<HANDLE>(context));
  return TRUE;
}

// Lets the drag see the message first and then always passes it on, so the child still gets its
// mouse input while the window moves.
LRESULT RootWindowWin::DragChildWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONUP || message == WM_RBUTTONUP) {
    DragMoveFilter(message, wparam, hwnd);
  }
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kParentWndProc));
  return CallWindowProcA(previous, hwnd, message, wparam, lparam);
}

// Moves the top-level window with the cursor and returns true for a move that belongs to an armed
// drag. Releasing either button disarms it and clears the values, which the next drag needs in
// order to take a new starting point. The left button must be the only key or button held.
bool RootWindowWin::DragMoveFilter(UINT message, WPARAM wparam, HWND child) {
  ProcessState& state = State();
  if (message == WM_LBUTTONUP || message == WM_RBUTTONUP) {
    state.drag_armed = false;
    state.start_cursor = POINT{};
    state.last_cursor = POINT{};
    state.start_rect = RECT{};
    state.target_x = state.target_y = 0;
    state.start_width = state.start_height = 0;
    return false;
  }
  if (message != WM_MOUSEMOVE || !state.drag_armed || wparam != MK_LBUTTON) return false;
  HWND top = TopLevel(child);
  // No starting point yet, so this is the first move of the drag.
  if (state.target_x == 0 && state.start_height == 0) {
    GetCursorPos(&state.start_cursor);
    GetWindowRect(top, &state.start_rect);
    state.start_width = Width(state.start_rect);
    state.start_height = Height(state.start_rect);
  }
  GetCursorPos(&state.last_cursor);
  // Close to the bottom the window stays where it is, but the move still counts as handled. With a
  // work height of 1040 this begins at a cursor y of 1035.
  if (state.last_cursor.y + kDragBottomMargin >= state.work_height) return true;
  // The window shifts by the cursor's total distance from the start. From cursor 500, 300 and a
  // window at 400, 200, a cursor at 530, 310 puts the window at 430, 210.
  state.target_x = state.last_cursor.x - state.start_cursor.x + state.start_rect.left;
  state.target_y = state.last_cursor.y - state.start_cursor.y + state.start_rect.top;
  SetWindowPos(top, nullptr, state.target_x, state.target_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return true;
}

// Notes when the system woke up. If both resume events arrive, the later one sets the time.
void RootWindowWin::OnPowerBroadcast(WPARAM event) {
  log4cplus::Logger logger = RootLogger();
  if (event == PBT_APMRESUMESUSPEND) LOG4CPLUS_DEBUG(logger, "WM_POWERBROADCAST: PBT_APMRESUMESUSPEND ");
  if (event == PBT_APMRESUMESUSPEND || event == PBT_APMRESUMEAUTOMATIC) {
    LOG4CPLUS_DEBUG(logger, "WM_POWERBROADCAST: PBT_APMRESUMEAUTOMATIC ");
    State().resume_mark = Now();
  }
}

// Reports to the renderer of a room window whether the session is usable, 0 after a lock or logoff
// and 1 after an unlock or logon, with the seconds it may still wait for the network. Lock and
// unlock fall through, so they also write the second log line. Other events, and windows without a
// browser or of another type, send nothing.
void RootWindowWin::OnSessionChange(WPARAM event) {
  log4cplus::Logger logger = RootLogger();
  ProcessState& state = State();
  int session_state;
  switch (event) {
    case WTS_SESSION_LOCK:
      LOG4CPLUS_DEBUG(logger, "WM_WTSSESSION_CHANGE: WTS_SESSION_LOCK ");
      [[fallthrough]];
    case WTS_SESSION_LOGOFF:
      LOG4CPLUS_DEBUG(logger, "WM_WTSSESSION_CHANGE: WTS_SESSION_LOGOFF ");
      session_state = 0;
      state.resume_mark = 0;
      break;
    case WTS_SESSION_UNLOCK:
      LOG4CPLUS_DEBUG(logger, "WM_WTSSESSION_CHANGE: WTS_SESSION_UNLOCK ");
      UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_SESSION_UNLOCK);
      [[fallthrough]];
    case WTS_SESSION_LOGON:
      LOG4CPLUS_DEBUG(logger, "WM_WTSSESSION_CHANGE: WTS_SESSION_LOGON ");
      session_state = 1;
      // From here the mark is a duration. With a resume at 1000 and an unlock at 1002 it becomes
      // 2, and the grace below is 5 - 2 = 3. Without a resume the mark was 0, so the result is the
      // whole clock value and the grace is 0.
      state.resume_mark = Now() - state.resume_mark;
      break;
    default: return;
  }
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (!browser) return;
  LOG4CPLUS_DEBUG(logger, "WM_WTSSESSION_CHANGE: winType : " << win_type_ << ", brower: " << browser->GetIdentifier());
  if (win_type_ != kTeacherType && win_type_ != kStudentType) return;
  const std::int64_t mark = state.resume_mark;
  // The lower bound covers a clock that was set back after the resume, which makes the difference
  // negative; the grace is then 0.
  const int grace = (mark >= 0 && mark < kResumeGraceSeconds) ? static_cast<int>(kResumeGraceSeconds - mark) : 0;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onOSStatusChanged");
  message->GetArgumentList()->SetInt(0, session_state);
  message->GetArgumentList()->SetInt(1, grace);
  browser->SendProcessMessage(PID_RENDERER, message);
}

// The low word holds the horizontal and the high word the vertical DPI; only equal values are
// applied. The browser gets the new scale before the window takes the rectangle Windows suggests,
// so the resulting resize already works with it.
void RootWindowWin::OnDpiChanged(WPARAM wparam, LPARAM lparam) {
  if (LOWORD(wparam) != HIWORD(wparam)) {
    if (cef_get_min_log_level() <= LOGSEVERITY_ERROR) {
      cef_log(__FILE__, __LINE__, LOGSEVERITY_ERROR, "NOT IMPLEMENTED Received non-square scaling factors");
    }
    return;
  }
  const float scale = static_cast<float>(LOWORD(wparam)) / 96.0f;
  SetDeviceScaleFactor(scale);
  const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
  if (suggested) SetBounds(suggested->left, suggested->top, Width(*suggested), Height(*suggested));
}

}  // namespace client
