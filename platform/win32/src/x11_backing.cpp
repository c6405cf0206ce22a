// Real X11 windows behind the windows that something draws into.
//
// The window system stays the source of truth: an X11 window is made for a
// window on first request and then only follows it. After every change the
// window system reports (the geometry hook), each backed window's place,
// size, visibility and parent are read again and what differs is applied.
// The backing has its own display connection; X11 resolves windows by id,
// so toolkits on other connections may draw into them. Everything here is
// guarded by one lock; Xlib runs with its thread support on.

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "win32/window.h"

namespace qor::win32 {
namespace {

struct Backing {
  ::Window xid = 0;
  HWND parent = nullptr;  // the window whose X11 window holds this one
  RECT frame{};
  bool mapped = false;
};

struct Backings {
  std::mutex lock;
  Display* display = nullptr;
  bool tried = false;
  std::map<HWND, Backing> windows;
};

Backings& B() {
  static auto* backings = new Backings;  // used until the process ends
  return *backings;
}

// X11 has no empty windows: a window of no area is unmapped instead.
int Extent(LONG value) { return value > 0 ? static_cast<int>(value) : 1; }

bool HasArea(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

Display* DisplayLocked(Backings& b) {
  if (!b.tried) {
    b.tried = true;
    if (std::getenv("DISPLAY")) {
      XInitThreads();
      b.display = XOpenDisplay(nullptr);
    }
  }
  return b.display;
}

void SyncLocked(Backings& b);

::Window MakeLocked(Backings& b, HWND window) {
  auto found = b.windows.find(window);
  if (found != b.windows.end()) return found->second.xid;
  WindowPlacement placement;
  if (!GetWindowPlacement(window, &placement)) return 0;
  Display* display = b.display;
  ::Window parent_xid = DefaultRootWindow(display);
  if (placement.parent) {
    parent_xid = MakeLocked(b, placement.parent);
    if (!parent_xid) return 0;
  }
  XSetWindowAttributes attributes;
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  attributes.bit_gravity = NorthWestGravity;
  const RECT& r = placement.frame;
  const ::Window xid =
      XCreateWindow(display, parent_xid, r.left, r.top, Extent(r.right - r.left), Extent(r.bottom - r.top), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWBitGravity, &attributes);
  Backing& backing = b.windows[window];
  backing.xid = xid;
  backing.parent = placement.parent;
  backing.frame = r;
  if (placement.shown && HasArea(r)) {
    XMapWindow(display, xid);
    backing.mapped = true;
  }
  return xid;
}

void SyncLocked(Backings& b) {
  Display* display = b.display;
  if (!display || b.windows.empty()) return;
  std::vector<HWND> gone;
  for (auto& [window, backing] : b.windows) {
    WindowPlacement placement;
    if (!GetWindowPlacement(window, &placement)) {
      gone.push_back(window);
      continue;
    }
    if (placement.parent != backing.parent) {
      ::Window parent_xid = DefaultRootWindow(display);
      auto parent = b.windows.find(placement.parent);
      if (placement.parent && parent != b.windows.end()) parent_xid = parent->second.xid;
      XReparentWindow(display, backing.xid, parent_xid, placement.frame.left, placement.frame.top);
      backing.parent = placement.parent;
      backing.frame = RECT{};
    }
    const RECT& r = placement.frame;
    const RECT& old = backing.frame;
    if (r.left != old.left || r.top != old.top || r.right != old.right || r.bottom != old.bottom) {
      XMoveResizeWindow(display, backing.xid, r.left, r.top, Extent(r.right - r.left), Extent(r.bottom - r.top));
      backing.frame = r;
    }
    const bool map = placement.shown && HasArea(r);
    if (map != backing.mapped) {
      if (map) XMapWindow(display, backing.xid);
      else XUnmapWindow(display, backing.xid);
      backing.mapped = map;
    }
  }
  // A destroyed parent took its X11 children with it: children go first.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    auto found = b.windows.find(*it);
    if (found == b.windows.end()) continue;
    bool parent_gone = false;
    for (HWND other : gone) parent_gone |= other == found->second.parent && other != *it;
    if (!parent_gone) XDestroyWindow(display, found->second.xid);
  }
  for (HWND window : gone) b.windows.erase(window);
  XFlush(display);
}

void OnGeometryChanged() {
  Backings& b = B();
  std::lock_guard<std::mutex> guard(b.lock);
  SyncLocked(b);
}

}  // namespace

unsigned long GetX11Window(HWND window) {
  Backings& b = B();
  std::lock_guard<std::mutex> guard(b.lock);
  if (!DisplayLocked(b) || !IsWindow(window)) return 0;
  SetGeometryHook(&OnGeometryChanged);
  const ::Window xid = MakeLocked(b, window);
  // Others draw into it on their own connections: it must exist there now.
  XSync(b.display, False);
  return xid;
}

void* GetX11Display() {
  Backings& b = B();
  std::lock_guard<std::mutex> guard(b.lock);
  return DisplayLocked(b);
}

// The screen of the X display the process would draw on: its size, and
// the work area a window manager publishes (_NET_WORKAREA), or the whole
// screen without one. False without a display.
bool X11ScreenArea(RECT* monitor, RECT* work) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int screen = DefaultScreen(display);
  *monitor = RECT{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  *work = *monitor;
  const Atom area = XInternAtom(display, "_NET_WORKAREA", True);
  if (area != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), area, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
      const auto* values = reinterpret_cast<const long*>(data);
      const RECT published{static_cast<LONG>(values[0]), static_cast<LONG>(values[1]),
                           static_cast<LONG>(values[0] + values[2]), static_cast<LONG>(values[1] + values[3])};
      if (published.right > published.left && published.bottom > published.top) *work = published;
    }
    if (data) XFree(data);
  }
  XCloseDisplay(display);
  return true;
}

}  // namespace qor::win32
