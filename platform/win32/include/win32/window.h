#pragma once
// The window system: an in-process, deterministic stand-in for user32 and
// the few GDI objects windows use.
//
// Windows belong to the thread that created them. Messages sent on that
// thread call the window procedure at once; sent from another thread they
// wait in the owner's queue until the owner pumps it (GetMessage or
// PeekMessage), as on Windows. Posted messages queue per thread in FIFO
// order. Handles are never reused within a process.
//
// The screen is a set of monitors that a test may set (rectangle, work area
// and DPI); by default one monitor at 96 DPI: the X display's screen with
// the work area its window manager publishes (the whole screen without
// one), or without a display a 1920 x 1080 monitor with a 1920 x 1040 work
// area. Non-client areas are fixed: a caption of kCaptionHeight pixels
// for WS_CAPTION and kFrameWidth pixels per side for WS_THICKFRAME or
// WS_BORDER, unless the window answers WM_NCCALCSIZE itself.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win32/base.h"
#include "win32/dbt.h"
#include "win32/debug.h"
#include "win32/guid.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = unsigned short;
using WORD = unsigned short;
using BYTE = unsigned char;
using COLORREF = DWORD;
using HGDIOBJ = void*;
using HRGN = struct HRGN__*;
using HFONT = struct HFONT__*;
using HBRUSH = struct HBRUSH__*;
using HMENU = struct HMENU__*;
using HICON = struct HICON__*;
using HCURSOR = struct HCURSOR__*;
using HMONITOR = struct HMONITOR__*;
using HDWP = struct HDWP__*;
using HMODULE = HINSTANCE;
using HDEVNOTIFY = void*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

struct CREATESTRUCTW {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const wchar_t* lpszName;
  const wchar_t* lpszClass;
  DWORD dwExStyle;
};

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  void* lppos;
};

struct WNDCLASSEXW {
  UINT cbSize = sizeof(WNDCLASSEXW);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const wchar_t* lpszMenuName = nullptr;
  const wchar_t* lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
};

struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags = 0;
};

struct DEV_BROADCAST_DEVICEINTERFACE_A {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  char dbcc_name[4];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32, "device filter layout");

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETOBJECT = 0x003D;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_USER = 0x0400;
constexpr UINT EM_GETLINE = 0x00C4;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_WNDPROC = GWLP_WNDPROC;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
// Where CW_USEDEFAULT puts a window and what size it gives it.
constexpr int kDefaultPositionX = 26;
constexpr int kDefaultPositionY = 26;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kCaptionHeight = 23;
constexpr int kFrameWidth = 4;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
#define HWND_TOP (static_cast<HWND>(nullptr))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;

// Hit-test answers.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTBORDER = 18;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

constexpr LPARAM OBJID_CLIENT = -4;
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
constexpr int PROCESS_DPI_UNAWARE = 0;
constexpr int PROCESS_SYSTEM_DPI_AWARE = 1;
constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;

// Regions.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Session, power and device notices.
constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
constexpr WPARAM WTS_SESSION_LOGON = 5;
constexpr WPARAM WTS_SESSION_LOGOFF = 6;
constexpr WPARAM WTS_SESSION_LOCK = 7;
constexpr WPARAM WTS_SESSION_UNLOCK = 8;
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline int GET_X_LPARAM(LPARAM l) { return static_cast<short>(LOWORD(static_cast<std::uintptr_t>(l))); }
inline int GET_Y_LPARAM(LPARAM l) { return static_cast<short>(HIWORD(static_cast<std::uintptr_t>(l))); }
inline LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(hi & 0xFFFF) << 16) | static_cast<std::uint32_t>(lo & 0xFFFF));
}
inline WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(MAKELPARAM(lo, hi)) & 0xFFFFFFFFu; }
inline COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Threads.
DWORD GetCurrentThreadId();

// Classes and windows. Texts are UTF-8 for the A calls.
ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
HWND CreateWindowExW(DWORD ex_style, const wchar_t* class_name, const wchar_t* window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsZoomed(HWND window);
BOOL IsIconic(HWND window);
HWND GetParent(HWND window);
HWND SetParent(HWND child, HWND new_parent);
HWND GetAncestor(HWND window, UINT flags);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM value);
DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
// Replacing GWLP_WNDPROC answers 0 with a last error when the window is
// not valid; every other success leaves the last error untouched.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM w, LPARAM l);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM w, LPARAM l);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM w, LPARAM l);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM w, LPARAM l);
BOOL SetPropA(HWND window, const char* name, HANDLE value);
HANDLE GetPropA(HWND window, const char* name);
HANDLE RemovePropA(HWND window, const char* name);
BOOL SetWindowTextW(HWND window, const wchar_t* text);
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* buffer, int size);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
HMODULE GetModuleHandleA(const char* name);
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
#define MAKEINTRESOURCEA(i) (reinterpret_cast<const char*>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Geometry.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP batch, HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP batch);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Activation and focus.
void SwitchToThisWindow(HWND window, BOOL alt_tab);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetFocus(HWND window);
HWND GetFocus();

// Messages.
LRESULT SendMessageW(HWND window, UINT message, WPARAM w, LPARAM l);
LRESULT SendMessageA(HWND window, UINT message, WPARAM w, LPARAM l);
BOOL PostMessageW(HWND window, UINT message, WPARAM w, LPARAM l);
BOOL PostMessageA(HWND window, UINT message, WPARAM w, LPARAM l);
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM w, LPARAM l);
void PostQuitMessage(int exit_code);
// Blocks for a message; 0 for WM_QUIT, else nonzero. Sent messages of
// other threads are handled while it waits.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);

// Screen, monitors and DPI.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
int GetSystemMetrics(int index);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
UINT GetDpiForWindow(HWND window);
long GetProcessDpiAwareness(HANDLE process, int* awareness);
long SetProcessDpiAwareness(int awareness);
BOOL EnableNonClientDpiScaling(HWND window);
BOOL EnableChildWindowDpiMessage(HWND window, BOOL enable);

// GDI objects.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipse_width, int ellipse_height);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* box);
// The window owns the region from then on and deletes the previous one.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, const char* face);
BOOL DeleteObject(HGDIOBJ object);
constexpr int FW_DONTCARE = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD DEFAULT_PITCH = 0;

// Keyboard state: the high bit is set while the key is down.
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
short GetKeyState(int virtual_key);

// The system's Open dialog.
struct OPENFILENAMEW {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;
  const wchar_t* lpstrFilter = nullptr;  // pairs of texts, each ending in L'\0', a second L'\0' at the end
  wchar_t* lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;
  wchar_t* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  wchar_t* lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  const wchar_t* lpstrInitialDir = nullptr;
  const wchar_t* lpstrTitle = nullptr;
  DWORD Flags = 0;
};
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
// Runs the dialog through the provider a test scripts: non-zero when a file
// was chosen (into lpstrFile), zero on cancel, on failure or without one.
BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);

// Session and device notices.
BOOL WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND window);
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

namespace qor::win32 {

struct MonitorSpec {
  RECT monitor;
  RECT work;
  int dpi = 96;
};

// Logical pixels per inch of the screen (the system DPI; 96 until set).
void SetScreenDpi(int dpi);
// Replaces the monitors; the first is the primary one. Empty restores the
// default monitor.
void SetMonitors(const std::vector<MonitorSpec>& monitors);
// Forgets every window, class, monitor, DPI and notice setting; for tests,
// on a thread that owns no live window procedure call.
void ResetWindowSystem();

// Event sources of the system. Each sends its message to the windows
// registered for it (session), to every top-level window (power) or to the
// windows registered for the interface class (device); windows of other
// threads get it when their thread pumps.
void SimulateSessionChange(WPARAM event);
void SimulatePowerEvent(WPARAM event);
// A device notice carries the interface's path as the system gives it to
// Unicode windows (a DEV_BROADCAST_DEVICEINTERFACE_W with the path as its
// name); without a path it is the bare record of the interface class.
void SimulateDeviceChange(WPARAM event, const GUID& interface_class, const std::wstring& device_path = std::wstring());
// The user of the Open dialog: gets the filled record, answers the chosen
// path (UTF-8) or nothing for cancel.
using OpenFileDialogProvider = std::function<bool(const OPENFILENAMEW& dialog, std::string& path)>;
void SetOpenFileDialogProvider(OpenFileDialogProvider provider);
// Presses or releases a key as the keyboard would.
void SetKeyDown(int virtual_key, bool down);
// Makes RegisterDeviceNotificationA fail (or work again).
void SetDeviceNotificationFailure(bool fail);
// Device interface classes a window is registered for, in order.
std::vector<GUID> GetDeviceNotificationClasses(HWND window);
bool IsSessionNotificationRegistered(HWND window);
// The window's region (owned by the window), or null.
HRGN GetWindowRegion(HWND window);
// The window's class name, UTF-8.
std::string GetClassNameUtf8(HWND window);
// Text of a window, UTF-8.
std::string GetWindowTextUtf8(HWND window);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// Handles every message queued for the calling thread without waiting:
// sent ones, then posted ones (thread messages go to the thread handler).
void PumpMessages();
// Called for thread messages (no window) taken by PumpMessages.
void SetThreadMessageHandler(std::function<void(const MSG&)> handler);
// Called, on the posting thread and outside every lock, each time a message
// is posted or sent to the calling thread's queue: lets a loop that waits
// on something else (the GLib main loop) wake up for it. Null removes it.
void SetThreadQueueNotifier(std::function<void()> notifier);
// Whether posted or sent messages wait in the calling thread's queue.
bool HasQueuedMessages();

// Where a window is, for the native windows that back it.
struct WindowPlacement {
  HWND parent = nullptr;  // null for a top-level window
  RECT screen;            // window rectangle on the screen
  RECT frame;             // window rectangle in the parent's window (screen for a top-level window)
  RECT client;            // client area inside the window rectangle
  bool shown = false;     // visible and not minimised (its ancestors aside)
};
bool GetWindowPlacement(HWND window, WindowPlacement* placement);
// Runs after every change of a window's place, size, visibility, parent or
// life; one hook per process (the X11 backing's).
void SetGeometryHook(void (*hook)());

// Real X11 windows behind windows that something draws into (a browser, a
// GL surface). The X11 window of a window is made on first request, inside
// its parent's X11 window (made too), and from then on follows the window's
// place, size, visibility and parent, and goes with it. 0 when there is no
// X display. Thread-safe.
unsigned long GetX11Window(HWND window);
// The X11 display connection (a Display*) of these windows, or null.
void* GetX11Display();

}  // namespace qor::win32
