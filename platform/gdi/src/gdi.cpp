#include "gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace qor::gdi {
namespace {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  HDC selectedInto = nullptr;
};

struct Dc {
  HWND window = nullptr;        // a window's device context
  HBITMAP bitmap = nullptr;     // a memory device context's bitmap
  HBITMAP ownBitmap = nullptr;  // the 1 x 1 bitmap it starts with
  int stretchMode = BLACKONWHITE;
};

struct WindowSurface {
  Surface surface;
  HDC dc = nullptr;
};

struct Objects {
  std::mutex lock;
  std::uintptr_t next = 0x7000;
  std::map<HDC, Dc> dcs;
  std::map<HBITMAP, Bitmap> bitmaps;
  std::map<HWND, WindowSurface> windows;
};

Objects& O() {
  static auto* objects = new Objects;  // renderers may draw until the process ends
  return *objects;
}

template <class H>
H NewHandle(Objects& o) {
  o.next += 8;
  return reinterpret_cast<H>(o.next);
}

HBITMAP NewBitmapLocked(Objects& o, int width, int height, const void* bits) {
  HBITMAP handle = NewHandle<HBITMAP>(o);
  Bitmap& b = o.bitmaps[handle];
  b.width = width;
  b.height = height;
  b.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  if (bits != nullptr) std::memcpy(b.pixels.data(), bits, b.pixels.size() * 4);
  return handle;
}

// The pixels a device context draws into, with their size; null when it
// has none. A window's surface follows its client area.
uint32_t* TargetLocked(Objects& o, HDC dc, int* width, int* height, Surface** surface) {
  auto d = o.dcs.find(dc);
  if (d == o.dcs.end()) return nullptr;
  if (d->second.window != nullptr) {
    RECT client;
    if (!IsWindow(d->second.window) || !GetClientRect(d->second.window, &client)) return nullptr;
    const int w = std::max<LONG>(0, client.right - client.left);
    const int h = std::max<LONG>(0, client.bottom - client.top);
    Surface& s = o.windows[d->second.window].surface;
    if (s.width != w || s.height != h) {
      s.width = w;
      s.height = h;
      s.pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    }
    *width = w;
    *height = h;
    *surface = &s;
    return s.pixels.data();
  }
  auto b = o.bitmaps.find(d->second.bitmap);
  if (b == o.bitmaps.end()) return nullptr;
  *width = b->second.width;
  *height = b->second.height;
  *surface = nullptr;
  return b->second.pixels.data();
}

}  // namespace

HDC GetDC(HWND window) {
  if (window == nullptr || !IsWindow(window)) return nullptr;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  WindowSurface& w = o.windows[window];
  if (w.dc == nullptr) {
    w.dc = NewHandle<HDC>(o);
    o.dcs[w.dc].window = window;
  }
  return w.dc;
}

int ReleaseDC(HWND window, HDC dc) {
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto w = o.windows.find(window);
  if (w == o.windows.end() || w->second.dc != dc || dc == nullptr) return 0;
  // A window that is gone takes its surface with it.
  if (!IsWindow(window)) {
    o.dcs.erase(dc);
    o.windows.erase(w);
  }
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  if (dc != nullptr && o.dcs.count(dc) == 0) return nullptr;
  HDC handle = NewHandle<HDC>(o);
  Dc& d = o.dcs[handle];
  d.ownBitmap = NewBitmapLocked(o, 1, 1, nullptr);
  d.bitmap = d.ownBitmap;
  o.bitmaps[d.ownBitmap].selectedInto = handle;
  return handle;
}

BOOL DeleteDC(HDC dc) {
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto d = o.dcs.find(dc);
  if (d == o.dcs.end() || d->second.window != nullptr) return FALSE;
  auto selected = o.bitmaps.find(d->second.bitmap);
  if (selected != o.bitmaps.end()) selected->second.selectedInto = nullptr;
  o.bitmaps.erase(d->second.ownBitmap);
  o.dcs.erase(d);
  return TRUE;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || bitsPerPixel != 32) return nullptr;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  return NewBitmapLocked(o, width, height, bits);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto d = o.dcs.find(dc);
  auto b = o.bitmaps.find(static_cast<HBITMAP>(object));
  if (d == o.dcs.end() || d->second.window != nullptr || b == o.bitmaps.end()) return nullptr;
  if (b->second.selectedInto != nullptr && b->second.selectedInto != dc) return nullptr;
  HBITMAP previous = d->second.bitmap;
  auto p = o.bitmaps.find(previous);
  if (p != o.bitmaps.end()) p->second.selectedInto = nullptr;
  d->second.bitmap = b->first;
  b->second.selectedInto = dc;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto b = o.bitmaps.find(static_cast<HBITMAP>(object));
  if (b == o.bitmaps.end() || b->second.selectedInto != nullptr) return FALSE;
  o.bitmaps.erase(b);
  return TRUE;
}

int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto d = o.dcs.find(dc);
  if (d == o.dcs.end()) return 0;
  const int previous = d->second.stretchMode;
  d->second.stretchMode = mode;
  return previous;
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
  if (rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return FALSE;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  int dw = 0, dh = 0, sw = 0, sh = 0;
  Surface* surface = nullptr;
  Surface* unused = nullptr;
  const uint32_t* from = TargetLocked(o, source, &sw, &sh, &unused);
  // Copied first: source and destination may be one bitmap.
  if (from == nullptr) return FALSE;
  const std::vector<uint32_t> src(from, from + static_cast<size_t>(sw) * sh);
  uint32_t* to = TargetLocked(o, destination, &dw, &dh, &surface);
  if (to == nullptr) return FALSE;
  for (int row = 0; row < height; ++row) {
    const int dy = y + row;
    if (dy < 0 || dy >= dh) continue;
    const int sy = sourceY + static_cast<int>(static_cast<int64_t>(row) * sourceHeight / height);
    if (sy < 0 || sy >= sh) continue;
    for (int col = 0; col < width; ++col) {
      const int dx = x + col;
      if (dx < 0 || dx >= dw) continue;
      const int sx = sourceX + static_cast<int>(static_cast<int64_t>(col) * sourceWidth / width);
      if (sx < 0 || sx >= sw) continue;
      to[static_cast<size_t>(dy) * dw + dx] = src[static_cast<size_t>(sy) * sw + sx];
    }
  }
  if (surface != nullptr) ++surface->draws;
  return TRUE;
}

bool ReadWindowSurface(HWND window, Surface* out) {
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto w = o.windows.find(window);
  if (w == o.windows.end() || w->second.surface.draws == 0 || out == nullptr) return false;
  *out = w->second.surface;
  return true;
}

}  // namespace qor::gdi
