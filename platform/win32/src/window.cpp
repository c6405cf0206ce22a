#include "win32/window.h"

#include "win32/sysinfo.h"

#include "win32/shell.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace qor::win32 {
// x11_backing.cpp
bool X11ScreenArea(RECT* monitor, RECT* work);

namespace {

// ---- Regions: a shape tree evaluated per point. ----
struct Region {
  enum Kind { kEmpty, kRect, kRound, kCombine } kind = kEmpty;
  RECT rect;
  int ew = 0, eh = 0;
  int mode = 0;
  std::shared_ptr<const Region> a, b;
};

bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool RegionContains(const Region& region, int x, int y) {
  switch (region.kind) {
    case Region::kEmpty: return false;
    case Region::kRect: return InRect(region.rect, x, y);
    case Region::kRound: {
      if (!InRect(region.rect, x, y)) return false;
      const double rx = region.ew / 2.0, ry = region.eh / 2.0;
      if (rx <= 0 || ry <= 0) return true;
      // Corners: the point must lie inside the corner's ellipse quarter.
      const double px = x + 0.5, py = y + 0.5;
      double cx = px, cy = py;
      if (px < region.rect.left + rx) cx = region.rect.left + rx;
      else if (px > region.rect.right - rx) cx = region.rect.right - rx;
      if (py < region.rect.top + ry) cy = region.rect.top + ry;
      else if (py > region.rect.bottom - ry) cy = region.rect.bottom - ry;
      const double dx = (px - cx) / rx, dy = (py - cy) / ry;
      return dx * dx + dy * dy <= 1.0;
    }
    case Region::kCombine: {
      const bool in_a = region.a && RegionContains(*region.a, x, y);
      const bool in_b = region.b && RegionContains(*region.b, x, y);
      switch (region.mode) {
        case RGN_AND: return in_a && in_b;
        case RGN_OR: return in_a || in_b;
        case RGN_XOR: return in_a != in_b;
        case RGN_DIFF: return in_a && !in_b;
        default: return in_a;
      }
    }
  }
  return false;
}

RECT RegionBox(const Region& region) {
  switch (region.kind) {
    case Region::kEmpty: return RECT{};
    case Region::kRect:
    case Region::kRound: return region.rect;
    case Region::kCombine: {
      RECT a = region.a ? RegionBox(*region.a) : RECT{};
      RECT b = region.b ? RegionBox(*region.b) : RECT{};
      auto empty = [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; };
      if (region.mode == RGN_DIFF || region.mode == RGN_COPY) return a;
      if (region.mode == RGN_AND) {
        RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
        return empty(r) ? RECT{} : r;
      }
      if (empty(a)) return b;
      if (empty(b)) return a;
      return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    }
  }
  return RECT{};
}

struct GdiObject {
  enum Kind { kRegion, kBrush, kFont } kind;
  std::shared_ptr<const Region> region;  // kRegion
  COLORREF color = 0;
  int height = 0;
};

// ---- Windows. ----
struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;
};

struct Window {
  HWND handle = nullptr;
  DWORD thread = 0;
  std::string class_name;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect;          // relative to the parent's client origin (screen for top level)
  RECT insets;        // non-client widths: left, top, right, bottom
  RECT restore_rect;  // before maximise or minimise
  HWND parent = nullptr;
  std::vector<HWND> children;
  LONG_PTR user_data = 0;
  std::map<std::string, HANDLE> props;
  std::string text;
  bool visible = false;
  bool enabled = true;
  bool zoomed = false;
  bool iconic = false;
  bool destroying = false;
  HRGN region = nullptr;
  HMENU menu = nullptr;
  bool session_notices = false;
  std::vector<GUID> device_classes;
};

struct SentItem {
  MSG msg;
  LRESULT result = 0;
  bool done = false;
};

struct ThreadQueue {
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  std::function<void(const MSG&)> thread_handler;
  // Told, outside the lock, whenever something joins the queue.
  std::function<void()> notifier;
};

struct MonitorState {
  std::vector<MonitorSpec> monitors;
};

struct System {
  std::mutex lock;
  std::condition_variable wake;  // any queue changed or a sent message finished
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::map<std::string, WindowClass> classes;
  std::unordered_map<void*, std::unique_ptr<GdiObject>> gdi;
  std::unordered_map<DWORD, ThreadQueue> queues;
  std::map<void*, std::pair<HWND, GUID>> device_notices;
  std::vector<MonitorSpec> monitors;
  std::uintptr_t next_handle = 0x10000;
  int screen_dpi = 96;
  int dpi_awareness = PROCESS_DPI_UNAWARE;
  bool device_failure = false;
  POINT cursor;
  HWND foreground = nullptr;
  HWND focus = nullptr;
  std::set<int> keys_down;
};

System& Sys() {
  static System* system = new System;  // windows may outlive static destruction order
  return *system;
}

// The real screen when there is an X display; a 1920 x 1080 one otherwise.
std::vector<MonitorSpec> DefaultMonitors() {
  MonitorSpec screen{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96};
  X11ScreenArea(&screen.monitor, &screen.work);
  return {screen};
}

const std::vector<MonitorSpec>& MonitorsLocked(System& s) {
  if (s.monitors.empty()) s.monitors = DefaultMonitors();
  return s.monitors;
}

std::atomic<DWORD> g_next_thread_id{1};
thread_local DWORD t_thread_id = 0;

Window* Find(System& s, HWND handle) {
  auto it = s.windows.find(handle);
  return it == s.windows.end() ? nullptr : it->second.get();
}

void* NewHandle(System& s) {
  s.next_handle += 4;
  return reinterpret_cast<void*>(s.next_handle);
}

// Screen position of a window's client origin's parent frame.
POINT ParentClientOrigin(System& s, const Window& w) {
  POINT origin;
  HWND parent = w.parent;
  while (parent) {
    Window* p = Find(s, parent);
    if (!p) break;
    origin.x += p->rect.left + p->insets.left;
    origin.y += p->rect.top + p->insets.top;
    parent = p->parent;
  }
  return origin;
}

RECT ScreenRect(System& s, const Window& w) {
  POINT o = ParentClientOrigin(s, w);
  return RECT{w.rect.left + o.x, w.rect.top + o.y, w.rect.right + o.x, w.rect.bottom + o.y};
}

RECT DefaultInsets(DWORD style) {
  RECT insets;
  if (style & WS_CHILD) return insets;
  const int frame = (style & (WS_THICKFRAME | WS_BORDER)) ? kFrameWidth : 0;
  insets.left = insets.right = insets.bottom = frame;
  insets.top = frame + ((style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0);
  return insets;
}

std::string Utf8(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

LRESULT Call(HWND window, UINT message, WPARAM w, LPARAM l);

// Asks the window for its client area for the current rectangle.
void RecomputeInsets(HWND handle) {
  System& s = Sys();
  NCCALCSIZE_PARAMS params{};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, handle);
    if (!w) return;
    params.rgrc[0] = w->rect;
  }
  const RECT before = params.rgrc[0];
  Call(handle, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  std::lock_guard<std::mutex> guard(s.lock);
  if (Window* w = Find(s, handle)) {
    w->insets = RECT{params.rgrc[0].left - before.left, params.rgrc[0].top - before.top,
                     before.right - params.rgrc[0].right, before.bottom - params.rgrc[0].bottom};
  }
}

LPARAM ClientSize(const Window& w) {
  return MAKELPARAM(std::max<LONG>(0, w.rect.right - w.rect.left - w.insets.left - w.insets.right),
                    std::max<LONG>(0, w.rect.bottom - w.rect.top - w.insets.top - w.insets.bottom));
}

void Activate(HWND handle) {
  System& s = Sys();
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, handle);
    if (!w || (w->style & WS_CHILD) || (w->ex_style & WS_EX_NOACTIVATE) || s.foreground == handle) return;
    previous = s.foreground;
    s.foreground = handle;
  }
  if (previous && IsWindow(previous)) {
    Call(previous, WM_NCACTIVATE, FALSE, 0);
    Call(previous, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  Call(handle, WM_NCACTIVATE, TRUE, 0);
  Call(handle, WM_ACTIVATE, WA_ACTIVE, 0);
}

ThreadQueue& QueueLocked(System& s, DWORD thread) { return s.queues[thread]; }

// Tells the thread's loop that its queue has work.
void NotifyQueue(DWORD thread) {
  System& s = Sys();
  std::function<void()> notifier;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.queues.find(thread);
    if (it != s.queues.end()) notifier = it->second.notifier;
  }
  if (notifier) notifier();
}

// Set by the X11 backing: runs after every change of a window's place,
// size, visibility, parent or life.
std::atomic<void (*)()> g_geometry_hook{nullptr};
void GeometryChanged() {
  if (auto hook = g_geometry_hook.load()) hook();
}

void DestroyTree(HWND handle, std::vector<HWND>& order) {
  System& s = Sys();
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, handle);
    if (!w) return;
    children = w->children;
  }
  Call(handle, WM_DESTROY, 0, 0);
  for (HWND child : children) DestroyTree(child, order);
  order.push_back(handle);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
  // Window texts and class names come from callers and pages: a byte that
  // starts no valid sequence (a stray continuation byte, an overlong or
  // truncated form, a surrogate, a code point above U+10FFFF) becomes one
  // U+FFFD and decoding goes on after it.
  constexpr wchar_t kReplacement = 0xFFFD;
  std::wstring out;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0, least = 0;
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; least = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; least = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; least = 0x10000; }
    std::size_t used = 1;
    bool valid = extra > 0;
    for (int k = 0; valid && k < extra; ++k, ++used) {
      if (i + used >= n || (static_cast<unsigned char>(text[i + used]) & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + used]) & 0x3F);
    }
    if (valid && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    out += valid ? static_cast<wchar_t>(cp) : kReplacement;
    // A bad sequence gives up its lead byte and the continuation bytes that
    // belonged to it, never the byte that broke it.
    i += valid ? used : std::max<std::size_t>(1, used);
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    std::uint32_t cp = static_cast<std::uint32_t>(wc);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

void SetScreenDpi(int dpi) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  s.screen_dpi = dpi > 0 ? dpi : 96;
}

void SetMonitors(const std::vector<MonitorSpec>& monitors) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  s.monitors = monitors.empty() ? DefaultMonitors() : monitors;
}

void ResetWindowSystem() {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  s.windows.clear();
  s.classes.clear();
  s.device_notices.clear();
  s.monitors = DefaultMonitors();
  s.screen_dpi = 96;
  s.dpi_awareness = PROCESS_DPI_UNAWARE;
  s.device_failure = false;
  s.cursor = POINT{};
  s.foreground = nullptr;
  s.focus = nullptr;
  s.keys_down.clear();
  for (auto& [id, queue] : s.queues) {
    queue.posted.clear();
    queue.thread_handler = nullptr;
  }
}

namespace {
void Broadcast(UINT message, WPARAM w, LPARAM l, const std::function<bool(const Window&)>& wanted) {
  System& s = Sys();
  std::vector<HWND> targets;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& [handle, window] : s.windows) {
      if (wanted(*window)) targets.push_back(handle);
    }
  }
  std::sort(targets.begin(), targets.end());  // creation order
  for (HWND target : targets) SendMessageW(target, message, w, l);
}
}  // namespace

void SimulateSessionChange(WPARAM event) {
  Broadcast(WM_WTSSESSION_CHANGE, event, 0, [](const Window& w) { return w.session_notices; });
}

void SimulatePowerEvent(WPARAM event) {
  Broadcast(WM_POWERBROADCAST, event, 0, [](const Window& w) { return !(w.style & WS_CHILD); });
}

void SimulateDeviceChange(WPARAM event, const GUID& interface_class, const std::wstring& device_path) {
  DEV_BROADCAST_DEVICEINTERFACE_A bare{};
  bare.dbcc_size = sizeof(bare);
  bare.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  bare.dbcc_classguid = interface_class;
  // The named record: the bare one's head, then the path and its NUL.
  const size_t name_at = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
  std::vector<unsigned char> named(name_at + (device_path.size() + 1) * sizeof(wchar_t), 0);
  std::memcpy(named.data(), &bare, name_at);
  const DWORD named_size = static_cast<DWORD>(named.size());
  std::memcpy(named.data(), &named_size, sizeof named_size);
  std::memcpy(named.data() + name_at, device_path.c_str(), device_path.size() * sizeof(wchar_t));
  const LPARAM notice = device_path.empty() ? reinterpret_cast<LPARAM>(&bare) : reinterpret_cast<LPARAM>(named.data());
  Broadcast(WM_DEVICECHANGE, event, notice, [&](const Window& w) {
    return std::any_of(w.device_classes.begin(), w.device_classes.end(),
                       [&](const GUID& g) { return std::memcmp(&g, &interface_class, sizeof(GUID)) == 0; });
  });
}

void SetKeyDown(int virtual_key, bool down) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  if (down) s.keys_down.insert(virtual_key);
  else s.keys_down.erase(virtual_key);
}

void SetDeviceNotificationFailure(bool fail) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  s.device_failure = fail;
}

std::vector<GUID> GetDeviceNotificationClasses(HWND window) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w ? w->device_classes : std::vector<GUID>();
}

bool IsSessionNotificationRegistered(HWND window) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w && w->session_notices;
}

HRGN GetWindowRegion(HWND window) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w ? w->region : nullptr;
}

std::string GetClassNameUtf8(HWND window) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w ? w->class_name : std::string();
}

std::string GetWindowTextUtf8(HWND window) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w ? w->text : std::string();
}

void SetThreadMessageHandler(std::function<void(const MSG&)> handler) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  QueueLocked(s, ::GetCurrentThreadId()).thread_handler = std::move(handler);
}

void SetThreadQueueNotifier(std::function<void()> notifier) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  QueueLocked(s, ::GetCurrentThreadId()).notifier = std::move(notifier);
}

bool HasQueuedMessages() {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  const ThreadQueue& q = QueueLocked(s, ::GetCurrentThreadId());
  return !q.posted.empty() || !q.sent.empty();
}

bool GetWindowPlacement(HWND window, WindowPlacement* placement) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !placement) return false;
  placement->parent = (w->style & WS_CHILD) ? w->parent : nullptr;
  placement->screen = ScreenRect(s, *w);
  placement->client = RECT{w->insets.left, w->insets.top, w->rect.right - w->rect.left - w->insets.right,
                           w->rect.bottom - w->rect.top - w->insets.bottom};
  if (Window* p = Find(s, placement->parent)) {
    placement->frame = RECT{w->rect.left + p->insets.left, w->rect.top + p->insets.top,
                            w->rect.right + p->insets.left, w->rect.bottom + p->insets.top};
  } else {
    placement->frame = placement->screen;
  }
  placement->shown = w->visible && !w->iconic;
  return true;
}

void SetGeometryHook(void (*hook)()) { g_geometry_hook.store(hook); }

namespace {

// Handles the sent messages waiting for this thread; true when any ran.
bool HandleSent() {
  System& s = Sys();
  const DWORD me = ::GetCurrentThreadId();
  bool any = false;
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      ThreadQueue& q = QueueLocked(s, me);
      if (q.sent.empty()) return any;
      item = q.sent.front();
      q.sent.pop_front();
    }
    const LRESULT result = Call(item->msg.hwnd, item->msg.message, item->msg.wParam, item->msg.lParam);
    {
      std::lock_guard<std::mutex> guard(s.lock);
      item->result = result;
      item->done = true;
    }
    s.wake.notify_all();
    any = true;
  }
}

bool TakePosted(MSG* message, HWND window, bool remove) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue& q = QueueLocked(s, ::GetCurrentThreadId());
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (window && it->hwnd != window && it->message != WM_QUIT) continue;
    *message = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  return false;
}

}  // namespace

void PumpMessages() {
  for (;;) {
    HandleSent();
    MSG msg;
    if (!TakePosted(&msg, nullptr, true)) {
      if (!HandleSent()) return;
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Left for the loop that owns the thread.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchMessageW(&msg);
  }
}

}  // namespace qor::win32

using qor::win32::Find;
using qor::win32::Sys;
using qor::win32::Window;

namespace qor::win32 {
namespace {

LRESULT Call(HWND window, UINT message, WPARAM w, LPARAM l) {
  WNDPROC proc;
  {
    System& s = Sys();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* win = Find(s, window);
    if (!win) return 0;
    proc = win->proc;
  }
  return proc ? proc(window, message, w, l) : DefWindowProcW(window, message, w, l);
}

}  // namespace
}  // namespace qor::win32

DWORD GetCurrentThreadId() {
  if (qor::win32::t_thread_id == 0) qor::win32::t_thread_id = qor::win32::g_next_thread_id.fetch_add(1);
  return qor::win32::t_thread_id;
}

ATOM RegisterClassExW(const WNDCLASSEXW* window_class) {
  if (!window_class || !window_class->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  const std::string name = qor::win32::Utf8(window_class->lpszClassName);
  if (s.classes.count(name)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  qor::win32::WindowClass& c = s.classes[name];
  c.name = name;
  c.proc = window_class->lpfnWndProc;
  c.style = window_class->style;
  c.background = window_class->hbrBackground;
  return static_cast<ATOM>(s.classes.size());
}

namespace {

// Built-in control classes keep their text and answer EM_GETLINE.
LRESULT ControlProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == EM_GETLINE) {
    const std::string text = qor::win32::GetWindowTextUtf8(window);
    std::string line = text.substr(0, text.find('\n'));
    char* buffer = reinterpret_cast<char*>(l);
    const WORD capacity = buffer ? *reinterpret_cast<WORD*>(buffer) : 0;
    const std::size_t n = std::min<std::size_t>(line.size(), capacity);
    if (buffer) std::memcpy(buffer, line.data(), n);
    return static_cast<LRESULT>(n);
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE, void* param) {
  auto& s = Sys();
  const std::string cls = class_name ? class_name : "";
  HWND handle;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.classes.find(cls);
    WNDPROC proc = nullptr;
    if (it != s.classes.end()) {
      proc = it->second.proc;
    } else if (cls == "BUTTON" || cls == "EDIT" || cls == "STATIC") {
      proc = &ControlProc;
    } else {
      SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
      return nullptr;
    }
    if ((style & WS_CHILD) && !Find(s, parent)) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    auto window = std::make_unique<Window>();
    handle = static_cast<HWND>(qor::win32::NewHandle(s));
    window->handle = handle;
    window->thread = ::GetCurrentThreadId();
    window->class_name = cls;
    window->proc = proc;
    window->style = style & ~WS_VISIBLE;
    window->ex_style = ex_style;
    window->text = window_name ? window_name : "";
    window->menu = (style & WS_CHILD) ? nullptr : menu;
    if (x == CW_USEDEFAULT) {
      x = kDefaultPositionX;
      y = kDefaultPositionY;
    }
    if (width == CW_USEDEFAULT) {
      width = kDefaultWidth;
      height = kDefaultHeight;
    }
    window->rect = RECT{x, y, x + width, y + height};
    window->insets = qor::win32::DefaultInsets(style);
    window->parent = parent;
    if (Window* p = Find(s, parent)) {
      if (style & WS_CHILD) p->children.push_back(handle);
    }
    s.windows[handle] = std::move(window);
  }
  const std::wstring wide_name = qor::win32::Utf8ToWide(window_name ? window_name : "");
  const std::wstring wide_class = qor::win32::Utf8ToWide(cls);
  CREATESTRUCTW create{param, nullptr, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       wide_name.c_str(), wide_class.c_str(), ex_style};
  if (!qor::win32::Call(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    DestroyWindow(handle);
    return nullptr;
  }
  qor::win32::RecomputeInsets(handle);
  if (qor::win32::Call(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

HWND CreateWindowExW(DWORD ex_style, const wchar_t* class_name, const wchar_t* window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowExA(ex_style, qor::win32::Utf8(class_name).c_str(), qor::win32::Utf8(window_name).c_str(),
                         style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND window) {
  auto& s = Sys();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
  }
  std::vector<HWND> order;
  qor::win32::DestroyTree(window, order);
  for (HWND handle : order) {
    qor::win32::Call(handle, WM_NCDESTROY, 0, 0);
    std::unique_ptr<Window> gone;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      auto it = s.windows.find(handle);
      if (it == s.windows.end()) continue;
      gone = std::move(it->second);
      s.windows.erase(it);
      if (Window* p = Find(s, gone->parent)) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), handle), p->children.end());
      }
      if (gone->region) s.gdi.erase(gone->region);
      for (auto n = s.device_notices.begin(); n != s.device_notices.end();) {
        n = n->second.first == handle ? s.device_notices.erase(n) : std::next(n);
      }
      if (s.foreground == handle) s.foreground = nullptr;
      if (s.focus == handle) s.focus = nullptr;
    }
  }
  qor::win32::GeometryChanged();
  return TRUE;
}

BOOL IsWindow(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return Find(s, window) != nullptr;
}

BOOL IsWindowVisible(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  for (Window* w = Find(s, window); w; w = Find(s, w->parent)) {
    if (!w->visible) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w && w->enabled;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool was_disabled;
  {
    auto& s = Sys();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, window);
    if (!w) return FALSE;
    was_disabled = !w->enabled;
    w->enabled = enable != FALSE;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  qor::win32::Call(window, WM_ENABLE, enable, 0);
  return was_disabled;
}

BOOL IsZoomed(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w && w->zoomed;
}

BOOL IsIconic(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w && w->iconic;
}

HWND GetParent(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w && (w->style & WS_CHILD) ? w->parent : nullptr;
}

HWND SetParent(HWND child, HWND new_parent) {
  auto& s = Sys();
  std::unique_lock<std::mutex> guard(s.lock);
  Window* w = Find(s, child);
  if (!w) return nullptr;
  HWND old = w->parent;
  if (Window* p = Find(s, old)) p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
  w->parent = new_parent;
  if (Window* p = Find(s, new_parent)) p->children.push_back(child);
  guard.unlock();
  qor::win32::GeometryChanged();
  return old;
}

HWND GetAncestor(HWND window, UINT flags) {
  if (!IsWindow(window)) return nullptr;
  if (flags == GA_PARENT) return GetParent(window);
  HWND current = window;
  while (HWND parent = GetParent(current)) current = parent;
  return current;
}

namespace {
bool EnumTree(HWND parent, WNDENUMPROC callback, LPARAM value) {
  std::vector<HWND> children;
  {
    auto& s = Sys();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, parent);
    if (!w) return true;
    children = w->children;
  }
  for (HWND child : children) {
    if (!IsWindow(child)) continue;
    if (!callback(child, value)) return false;
    if (!EnumTree(child, callback, value)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM value) {
  if (!callback) return FALSE;
  EnumTree(parent, callback, value);
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) return 0;
  if (process_id) *process_id = static_cast<DWORD>(getpid());
  return w->thread;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    case GWLP_USERDATA: return w->user_data;
    default: return 0;
  }
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetWindowLongPtrW(window, index); }

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) {
    SetLastError(1400);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
      w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
      w->visible = (static_cast<DWORD>(value) & WS_VISIBLE) != 0;
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->ex_style);
      w->ex_style = static_cast<DWORD>(value);
      break;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) { return SetWindowLongPtrW(window, index, value); }

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM w, LPARAM l) {
  return proc ? proc(window, message, w, l) : DefWindowProcW(window, message, w, l);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM w, LPARAM l) {
  return CallWindowProcA(proc, window, message, w, l);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto& s = Sys();
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_NCCALCSIZE: {
      if (!w || !l) return 0;
      auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(l);
      DWORD style;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* win = Find(s, window);
        if (!win) return 0;
        style = win->style;
      }
      RECT insets = qor::win32::DefaultInsets(style);
      params->rgrc[0].left += insets.left;
      params->rgrc[0].top += insets.top;
      params->rgrc[0].right -= insets.right;
      params->rgrc[0].bottom -= insets.bottom;
      return 0;
    }
    case WM_NCHITTEST: {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* win = Find(s, window);
      if (!win) return HTNOWHERE;
      RECT screen = qor::win32::ScreenRect(s, *win);
      const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
      if (!qor::win32::InRect(screen, x, y)) return HTNOWHERE;
      RECT client{screen.left + win->insets.left, screen.top + win->insets.top, screen.right - win->insets.right,
                  screen.bottom - win->insets.bottom};
      if (qor::win32::InRect(client, x, y)) return HTCLIENT;
      if ((win->style & WS_CAPTION) == WS_CAPTION && y < client.top && y >= client.top - kCaptionHeight) return HTCAPTION;
      return HTBORDER;
    }
    case WM_NCACTIVATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> guard(s.lock);
      if (Window* win = Find(s, window)) win->text = l ? reinterpret_cast<const char*>(l) : "";
      return TRUE;
    }
    default: return 0;
  }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM w, LPARAM l) { return DefWindowProcW(window, message, w, l); }

BOOL SetPropA(HWND window, const char* name, HANDLE value) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !name) return FALSE;
  w->props[name] = value;
  return TRUE;
}

HANDLE GetPropA(HWND window, const char* name) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND window, const char* name) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  HANDLE value = it->second;
  w->props.erase(it);
  return value;
}

BOOL SetWindowTextA(HWND window, const char* text) {
  if (!IsWindow(window)) return FALSE;
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  return TRUE;
}

BOOL SetWindowTextW(HWND window, const wchar_t* text) {
  return SetWindowTextA(window, qor::win32::Utf8(text).c_str());
}

int GetWindowTextA(HWND window, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const std::string text = qor::win32::GetWindowTextUtf8(window);
  const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

HMENU GetMenu(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  return w ? w->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) return FALSE;
  w->menu = menu;
  return TRUE;
}

HMODULE GetModuleHandleA(const char*) { return reinterpret_cast<HMODULE>(1); }
HICON LoadIconA(HINSTANCE, const char* name) { return reinterpret_cast<HICON>(const_cast<char*>(name)); }
HCURSOR LoadCursorA(HINSTANCE, const char* name) { return reinterpret_cast<HCURSOR>(const_cast<char*>(name)); }

BOOL GetWindowRect(HWND window, RECT* rect) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !rect) return FALSE;
  *rect = qor::win32::ScreenRect(s, *w);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !rect) return FALSE;
  LPARAM size = qor::win32::ClientSize(*w);
  *rect = RECT{0, 0, LOWORD(static_cast<std::uintptr_t>(size)), HIWORD(static_cast<std::uintptr_t>(size))};
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !point) return FALSE;
  RECT screen = qor::win32::ScreenRect(s, *w);
  point->x -= screen.left + w->insets.left;
  point->y -= screen.top + w->insets.top;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w || !point) return FALSE;
  RECT screen = qor::win32::ScreenRect(s, *w);
  point->x += screen.left + w->insets.left;
  point->y += screen.top + w->insets.top;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  auto& s = Sys();
  bool moved = false, sized = false, show = false, hide = false, zoomed = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = r.left != x || r.top != y;
      r.right += x - r.left;
      r.bottom += y - r.top;
      r.left = x;
      r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      cx = std::max(0, cx);
      cy = std::max(0, cy);
      sized = r.right - r.left != cx || r.bottom - r.top != cy;
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    if (!(flags & SWP_NOZORDER)) {
      if (insert_after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
      if (insert_after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
    }
    w->rect = r;
    if (moved || sized) {
      w->iconic = false;
      zoomed = w->zoomed = false;
    }
    show = (flags & SWP_SHOWWINDOW) && !w->visible;
    hide = (flags & SWP_HIDEWINDOW) && w->visible;
    if (flags & SWP_SHOWWINDOW) w->visible = true;
    if (flags & SWP_HIDEWINDOW) w->visible = false;
  }
  (void)zoomed;
  if (sized || (flags & SWP_FRAMECHANGED)) qor::win32::RecomputeInsets(window);
  if (show) qor::win32::Call(window, WM_SHOWWINDOW, TRUE, 0);
  if (hide) qor::win32::Call(window, WM_SHOWWINDOW, FALSE, 0);
  if (moved) {
    LPARAM origin;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = Find(s, window);
      if (!w) return TRUE;
      origin = MAKELPARAM(w->rect.left + w->insets.left, w->rect.top + w->insets.top);
    }
    qor::win32::Call(window, WM_MOVE, 0, origin);
  }
  if (sized || (flags & SWP_FRAMECHANGED)) {
    LPARAM size;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = Find(s, window);
      if (!w) return TRUE;
      size = qor::win32::ClientSize(*w);
    }
    qor::win32::Call(window, WM_SIZE, SIZE_RESTORED, size);
  }
  if (show && !(flags & SWP_NOACTIVATE)) qor::win32::Activate(window);
  qor::win32::GeometryChanged();
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND window, int command) {
  auto& s = Sys();
  bool was_visible;
  WPARAM size_kind = SIZE_RESTORED;
  bool send_size = false, activate = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = Find(s, window);
    if (!w) return FALSE;
    was_visible = w->visible;
    switch (command) {
      case SW_HIDE: w->visible = false; break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
        if (!w->iconic && !w->zoomed) w->restore_rect = w->rect;
        w->iconic = true;
        w->visible = true;
        size_kind = SIZE_MINIMIZED;
        send_size = true;
        activate = command == SW_SHOWMINIMIZED;
        break;
      case SW_SHOWMAXIMIZED: {
        if (!w->iconic && !w->zoomed) w->restore_rect = w->rect;
        const auto& monitors = qor::win32::MonitorsLocked(s);
        w->rect = monitors.front().work;
        w->zoomed = true;
        w->iconic = false;
        w->visible = true;
        size_kind = SIZE_MAXIMIZED;
        send_size = true;
        activate = true;
        break;
      }
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        if (w->iconic || w->zoomed) {
          w->rect = w->restore_rect;
          send_size = true;
        }
        w->iconic = w->zoomed = false;
        w->visible = true;
        activate = true;
        break;
      case SW_SHOWNOACTIVATE:
        if (w->iconic || w->zoomed) {
          w->rect = w->restore_rect;
          send_size = true;
        }
        w->iconic = w->zoomed = false;
        w->visible = true;
        break;
      default:  // SW_SHOW and the rest
        w->visible = true;
        activate = true;
        break;
    }
  }
  const bool visible = command != SW_HIDE;
  if (visible != was_visible) qor::win32::Call(window, WM_SHOWWINDOW, visible, 0);
  if (send_size) {
    if (size_kind != SIZE_MINIMIZED) qor::win32::RecomputeInsets(window);
    LPARAM size;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = Find(s, window);
      if (!w) return was_visible;
      size = qor::win32::ClientSize(*w);
    }
    qor::win32::Call(window, WM_SIZE, size_kind, size);
  }
  if (activate) qor::win32::Activate(window);
  qor::win32::GeometryChanged();
  return was_visible;
}

BOOL UpdateWindow(HWND window) { return IsWindow(window); }

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  RECT insets = qor::win32::DefaultInsets(style);
  rect->left -= insets.left;
  rect->top -= insets.top;
  rect->right += insets.right;
  rect->bottom += insets.bottom;
  return TRUE;
}

namespace {
struct DeferBatch {
  struct Item {
    HWND window;
    HWND after;
    int x, y, cx, cy;
    UINT flags;
  };
  std::vector<Item> items;
};
}  // namespace

HDWP BeginDeferWindowPos(int count) {
  auto* batch = new DeferBatch;
  batch->items.reserve(count > 0 ? count : 0);
  return reinterpret_cast<HDWP>(batch);
}

HDWP DeferWindowPos(HDWP batch, HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  if (!batch) return nullptr;
  reinterpret_cast<DeferBatch*>(batch)->items.push_back({window, insert_after, x, y, cx, cy, flags});
  return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
  std::unique_ptr<DeferBatch> owned(reinterpret_cast<DeferBatch*>(batch));
  if (!owned) return FALSE;
  for (const auto& item : owned->items) SetWindowPos(item.window, item.after, item.x, item.y, item.cx, item.cy, item.flags);
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint) *paint = PAINTSTRUCT{};
  return GetDC(window);
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

void SwitchToThisWindow(HWND window, BOOL) {
  if (IsWindow(window)) qor::win32::Activate(window);
}

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  qor::win32::Activate(window);
  return TRUE;
}

HWND GetForegroundWindow() {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.foreground;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

HWND SetFocus(HWND window) {
  HWND previous;
  {
    auto& s = Sys();
    std::lock_guard<std::mutex> guard(s.lock);
    if (window && !Find(s, window)) return nullptr;
    previous = s.focus;
    s.focus = window;
  }
  if (previous && previous != window) qor::win32::Call(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && previous != window) qor::win32::Call(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.focus;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto& s = Sys();
  std::shared_ptr<qor::win32::SentItem> item;
  DWORD target = 0;
  {
    std::unique_lock<std::mutex> guard(s.lock);
    Window* win = Find(s, window);
    if (!win) return 0;
    if (win->thread != ::GetCurrentThreadId()) {
      item = std::make_shared<qor::win32::SentItem>();
      item->msg.hwnd = window;
      item->msg.message = message;
      item->msg.wParam = w;
      item->msg.lParam = l;
      qor::win32::QueueLocked(s, win->thread).sent.push_back(item);
      s.wake.notify_all();
      target = win->thread;
    }
  }
  if (!item) return qor::win32::Call(window, message, w, l);
  qor::win32::NotifyQueue(target);
  // Wait, handling messages sent to this thread meanwhile, as Windows does.
  for (;;) {
    qor::win32::HandleSent();
    std::unique_lock<std::mutex> guard(s.lock);
    if (item->done) return item->result;
    if (!qor::win32::QueueLocked(s, ::GetCurrentThreadId()).sent.empty()) continue;
    s.wake.wait(guard);
    if (item->done) return item->result;
  }
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM w, LPARAM l) { return SendMessageW(window, message, w, l); }

BOOL PostMessageW(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto& s = Sys();
  DWORD target = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* win = Find(s, window);
    if (!win) {
      SetLastError(1400);
      return FALSE;
    }
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = w;
    msg.lParam = l;
    qor::win32::QueueLocked(s, win->thread).posted.push_back(msg);
    target = win->thread;
  }
  s.wake.notify_all();
  qor::win32::NotifyQueue(target);
  return TRUE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM w, LPARAM l) { return PostMessageW(window, message, w, l); }

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM w, LPARAM l) {
  auto& s = Sys();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    MSG msg;
    msg.message = message;
    msg.wParam = w;
    msg.lParam = l;
    qor::win32::QueueLocked(s, thread_id).posted.push_back(msg);
  }
  s.wake.notify_all();
  qor::win32::NotifyQueue(thread_id);
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  PostThreadMessageW(::GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exit_code), 0);
}

BOOL GetMessageW(MSG* message, HWND window, UINT, UINT) {
  auto& s = Sys();
  for (;;) {
    qor::win32::HandleSent();
    if (qor::win32::TakePosted(message, window, true)) return message->message == WM_QUIT ? FALSE : TRUE;
    std::unique_lock<std::mutex> guard(s.lock);
    qor::win32::ThreadQueue& q = qor::win32::QueueLocked(s, ::GetCurrentThreadId());
    if (!q.sent.empty() || !q.posted.empty()) continue;
    s.wake.wait(guard);
  }
}

BOOL PeekMessageW(MSG* message, HWND window, UINT, UINT, UINT remove) {
  qor::win32::HandleSent();
  return qor::win32::TakePosted(message, window, remove & PM_REMOVE) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  if (!message->hwnd) {
    std::function<void(const MSG&)> handler;
    {
      auto& s = Sys();
      std::lock_guard<std::mutex> guard(s.lock);
      handler = qor::win32::QueueLocked(s, ::GetCurrentThreadId()).thread_handler;
    }
    if (handler) handler(*message);
    return 0;
  }
  return qor::win32::Call(message->hwnd, message->message, message->wParam, message->lParam);
}

namespace qor::win32 {
namespace {
HDC ScreenDc() {
  static int marker;
  return reinterpret_cast<HDC>(&marker);
}

int MonitorIndexForRect(System& s, const RECT& r, DWORD flags) {
  const auto& monitors = MonitorsLocked(s);
  long best_area = 0;
  int best = -1;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const RECT& m = monitors[i].monitor;
    const long w = std::min(r.right, m.right) - std::max(r.left, m.left);
    const long h = std::min(r.bottom, m.bottom) - std::max(r.top, m.top);
    if (w > 0 && h > 0 && w * h > best_area) {
      best_area = w * h;
      best = static_cast<int>(i);
    }
  }
  if (best >= 0) return best;
  if (flags == MONITOR_DEFAULTTONULL) return -1;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return 0;
  // Nearest by distance from the rectangle's centre.
  const long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  long best_distance = -1;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const RECT& m = monitors[i].monitor;
    const long dx = cx < m.left ? m.left - cx : (cx >= m.right ? cx - m.right + 1 : 0);
    const long dy = cy < m.top ? m.top - cy : (cy >= m.bottom ? cy - m.bottom + 1 : 0);
    const long d = dx * dx + dy * dy;
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

HMONITOR MonitorHandle(int index) {
  return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1));
}
}  // namespace
}  // namespace qor::win32

HDC GetDC(HWND) { return qor::win32::ScreenDc(); }

int ReleaseDC(HWND, HDC) { return 1; }

int GetDeviceCaps(HDC dc, int index) {
  if (dc != qor::win32::ScreenDc()) return 0;
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  if (index == LOGPIXELSX || index == LOGPIXELSY) return s.screen_dpi;
  return 0;
}

int GetSystemMetrics(int index) {
  if (index == SM_SERVERR2) return qor::win32::CurrentOsVersionRecord().serverR2 ? 1 : 0;
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  const RECT& primary = qor::win32::MonitorsLocked(s).front().monitor;
  if (index == SM_CXSCREEN) return primary.right - primary.left;
  if (index == SM_CYSCREEN) return primary.bottom - primary.top;
  return 0;
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : qor::win32::MonitorHandle(0);
  return qor::win32::MonitorHandle(qor::win32::MonitorIndexForRect(s, qor::win32::ScreenRect(s, *w), flags));
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return qor::win32::MonitorHandle(
      qor::win32::MonitorIndexForRect(s, RECT{point.x, point.y, point.x + 1, point.y + 1}, flags));
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  const auto& monitors = qor::win32::MonitorsLocked(s);
  const std::size_t index = reinterpret_cast<std::uintptr_t>(monitor);
  if (!info || index == 0 || index > monitors.size()) return FALSE;
  info->rcMonitor = monitors[index - 1].monitor;
  info->rcWork = monitors[index - 1].work;
  info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  *point = s.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  s.cursor = POINT{x, y};
  return TRUE;
}

UINT GetDpiForWindow(HWND window) {
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  const auto& monitors = qor::win32::MonitorsLocked(s);
  const std::size_t index = reinterpret_cast<std::uintptr_t>(monitor);
  if (index == 0 || index > monitors.size()) return 96;
  return static_cast<UINT>(monitors[index - 1].dpi);
}

long GetProcessDpiAwareness(HANDLE, int* awareness) {
  if (!awareness) return E_INVALIDARG;
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  *awareness = s.dpi_awareness;
  return 0;
}

long SetProcessDpiAwareness(int awareness) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  s.dpi_awareness = awareness;
  return 0;
}

BOOL EnableNonClientDpiScaling(HWND window) { return IsWindow(window); }

BOOL EnableChildWindowDpiMessage(HWND window, BOOL) { return IsWindow(window); }


namespace qor::win32 {
namespace {
HRGN NewRegion(std::shared_ptr<const Region> shape) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  void* handle = NewHandle(s);
  auto object = std::make_unique<GdiObject>();
  object->kind = GdiObject::kRegion;
  object->region = std::move(shape);
  s.gdi[handle] = std::move(object);
  return static_cast<HRGN>(handle);
}

std::shared_ptr<const Region> RegionOf(System& s, HRGN region) {
  auto it = s.gdi.find(region);
  if (it == s.gdi.end() || it->second->kind != GdiObject::kRegion) return nullptr;
  return it->second->region;
}

RECT Ordered(int l, int t, int r, int b) { return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

int Complexity(const Region& region) {
  RECT box = RegionBox(region);
  if (box.right <= box.left || box.bottom <= box.top) return NULLREGION;
  return region.kind == Region::kRect ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace
}  // namespace qor::win32

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto shape = std::make_shared<qor::win32::Region>();
  shape->kind = qor::win32::Region::kRect;
  shape->rect = qor::win32::Ordered(left, top, right, bottom);
  return qor::win32::NewRegion(shape);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipse_width, int ellipse_height) {
  auto shape = std::make_shared<qor::win32::Region>();
  shape->kind = qor::win32::Region::kRound;
  shape->rect = qor::win32::Ordered(left, top, right, bottom);
  shape->ew = ellipse_width;
  shape->eh = ellipse_height;
  return qor::win32::NewRegion(shape);
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  auto a = qor::win32::RegionOf(s, source1);
  auto b = mode == RGN_COPY ? nullptr : qor::win32::RegionOf(s, source2);
  auto it = s.gdi.find(destination);
  if (!a || (mode != RGN_COPY && !b) || it == s.gdi.end() || it->second->kind != qor::win32::GdiObject::kRegion) {
    return RGN_ERROR;
  }
  auto shape = std::make_shared<qor::win32::Region>();
  shape->kind = qor::win32::Region::kCombine;
  shape->mode = mode;
  shape->a = a;
  shape->b = b;
  it->second->region = shape;
  return qor::win32::Complexity(*shape);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.gdi.find(region);
  if (it == s.gdi.end() || it->second->kind != qor::win32::GdiObject::kRegion) return FALSE;
  auto shape = std::make_shared<qor::win32::Region>();
  shape->kind = qor::win32::Region::kRect;
  shape->rect = qor::win32::Ordered(left, top, right, bottom);
  it->second->region = shape;
  return TRUE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  auto shape = qor::win32::RegionOf(s, region);
  return shape && qor::win32::RegionContains(*shape, x, y);
}

int GetRgnBox(HRGN region, RECT* box) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  auto shape = qor::win32::RegionOf(s, region);
  if (!shape || !box) return RGN_ERROR;
  *box = qor::win32::RegionBox(*shape);
  return qor::win32::Complexity(*shape);
}

int SetWindowRgn(HWND window, HRGN region, BOOL) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) return 0;
  if (w->region && w->region != region) s.gdi.erase(w->region);
  w->region = region;
  return 1;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  void* handle = qor::win32::NewHandle(s);
  auto object = std::make_unique<qor::win32::GdiObject>();
  object->kind = qor::win32::GdiObject::kBrush;
  object->color = color;
  s.gdi[handle] = std::move(object);
  return static_cast<HBRUSH>(handle);
}

HFONT CreateFontA(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  const char*) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  void* handle = qor::win32::NewHandle(s);
  auto object = std::make_unique<qor::win32::GdiObject>();
  object->kind = qor::win32::GdiObject::kFont;
  object->height = height;
  s.gdi[handle] = std::move(object);
  return static_cast<HFONT>(handle);
}

BOOL DeleteObject(HGDIOBJ object) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.gdi.erase(object) ? TRUE : FALSE;
}

BOOL WTSRegisterSessionNotification(HWND window, DWORD) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) return FALSE;
  w->session_notices = true;
  return TRUE;
}

BOOL WTSUnRegisterSessionNotification(HWND window) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, window);
  if (!w) return FALSE;
  w->session_notices = false;
  return TRUE;
}

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, void* filter, DWORD) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = Find(s, static_cast<HWND>(recipient));
  auto* record = static_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
  if (s.device_failure || !w || !record || record->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  w->device_classes.push_back(record->dbcc_classguid);
  void* handle = qor::win32::NewHandle(s);
  s.device_notices[handle] = {w->handle, record->dbcc_classguid};
  return handle;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.device_notices.find(notification);
  if (it == s.device_notices.end()) return FALSE;
  if (Window* w = Find(s, it->second.first)) {
    auto& classes = w->device_classes;
    auto c = std::find_if(classes.begin(), classes.end(), [&](const GUID& g) {
      return std::memcmp(&g, &it->second.second, sizeof(GUID)) == 0;
    });
    if (c != classes.end()) classes.erase(c);
  }
  s.device_notices.erase(it);
  return TRUE;
}

short GetKeyState(int virtual_key) {
  auto& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.keys_down.count(virtual_key) ? static_cast<short>(0x8000) : 0;
}

namespace qor::win32 {
namespace {
std::mutex g_dialog_lock;
OpenFileDialogProvider g_dialog_provider;
}  // namespace

void SetOpenFileDialogProvider(OpenFileDialogProvider provider) {
  std::lock_guard<std::mutex> guard(g_dialog_lock);
  g_dialog_provider = std::move(provider);
}
}  // namespace qor::win32

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) {
  if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) return FALSE;
  qor::win32::OpenFileDialogProvider provider;
  {
    std::lock_guard<std::mutex> guard(qor::win32::g_dialog_lock);
    provider = qor::win32::g_dialog_provider;
  }
  std::string path;
  if (!provider || !provider(*dialog, path)) return FALSE;
  const std::wstring wide = qor::win32::Utf8ToWide(path);
  if (wide.size() + 1 > dialog->nMaxFile) return FALSE;  // the buffer is too small
  std::copy(wide.begin(), wide.end(), dialog->lpstrFile);
  dialog->lpstrFile[wide.size()] = L'\0';
  return TRUE;
}
