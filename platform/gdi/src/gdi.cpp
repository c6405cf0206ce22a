#include "gdi/gdi.h"

#include "gdi/screen.h"
#include "x_screen.h"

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
  bool screen = false;  // GetDC(nullptr): the X root, read by BitBlt only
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
  HDC screen = nullptr;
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
  if (d->second.screen) return nullptr;
  auto b = o.bitmaps.find(d->second.bitmap);
  if (b == o.bitmaps.end()) return nullptr;
  *width = b->second.width;
  *height = b->second.height;
  *surface = nullptr;
  return b->second.pixels.data();
}

}  // namespace

HDC GetDC(HWND window) {
  Objects& o = O();
  if (window == nullptr) {
    std::lock_guard<std::mutex> guard(o.lock);
    if (o.screen == nullptr) {
      o.screen = NewHandle<HDC>(o);
      o.dcs[o.screen].screen = true;
    }
    return o.screen;
  }
  if (!IsWindow(window)) return nullptr;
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
  if (window == nullptr) return dc != nullptr && dc == o.screen ? 1 : 0;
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
  if (d == o.dcs.end() || d->second.window != nullptr || d->second.screen) return FALSE;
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
  if (d == o.dcs.end() || d->second.window != nullptr || d->second.screen || b == o.bitmaps.end()) return nullptr;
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

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  if (o.dcs.count(dc) == 0) return nullptr;
  return NewBitmapLocked(o, width, height, nullptr);
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  if ((rop & ~CAPTUREBLT) != SRCCOPY || width <= 0 || height <= 0) return FALSE;
  bool fromScreen = false;
  {
    Objects& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    fromScreen = source != nullptr && source == o.screen;
  }
  if (!fromScreen) return StretchBlt(destination, x, y, width, height, source, sourceX, sourceY, width, height, SRCCOPY);
  // The grab runs outside the lock: it talks to the X server.
  std::vector<uint32_t> grabbed(static_cast<size_t>(width) * height);
  if (!xscreen::Grab(sourceX, sourceY, width, height, grabbed.data())) return FALSE;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  int dw = 0, dh = 0;
  Surface* surface = nullptr;
  uint32_t* to = TargetLocked(o, destination, &dw, &dh, &surface);
  if (to == nullptr) return FALSE;
  for (int row = 0; row < height; ++row) {
    const int dy = y + row;
    if (dy < 0 || dy >= dh) continue;
    for (int col = 0; col < width; ++col) {
      const int dx = x + col;
      if (dx < 0 || dx >= dw) continue;
      to[static_cast<size_t>(dy) * dw + dx] = grabbed[static_cast<size_t>(row) * width + col];
    }
  }
  if (surface != nullptr) ++surface->draws;
  return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  uint64_t serial = 0;
  xscreen::Cursor cursor;
  if (info == nullptr || !xscreen::SerialOf(icon, &serial) || !xscreen::Cached(serial, &cursor)) return FALSE;
  if (cursor.width <= 0 || cursor.height <= 0) return FALSE;
  std::vector<uint32_t> mask(cursor.argb.size());
  // Windows masks are white where the screen shows through.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (cursor.argb[i] >> 24) == 0 ? 0xFFFFFFFFu : 0xFF000000u;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  info->fIcon = FALSE;
  info->xHotspot = static_cast<DWORD>(cursor.xhot);
  info->yHotspot = static_cast<DWORD>(cursor.yhot);
  info->hbmColor = NewBitmapLocked(o, cursor.width, cursor.height, cursor.argb.data());
  info->hbmMask = NewBitmapLocked(o, cursor.width, cursor.height, mask.data());
  return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
  uint64_t serial = 0;
  xscreen::Cursor cursor;
  if (!xscreen::SerialOf(icon, &serial) || !xscreen::Cached(serial, &cursor)) return FALSE;
  if ((flags & DI_NORMAL) == 0) return TRUE;
  if (width == 0 || (flags & DI_DEFAULTSIZE) != 0) width = cursor.width;
  if (height == 0 || (flags & DI_DEFAULTSIZE) != 0) height = cursor.height;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  int dw = 0, dh = 0;
  Surface* surface = nullptr;
  uint32_t* to = TargetLocked(o, dc, &dw, &dh, &surface);
  if (to == nullptr) return FALSE;
  for (int row = 0; row < height; ++row) {
    const int dy = y + row;
    const int sy = static_cast<int>(static_cast<int64_t>(row) * cursor.height / height);
    if (dy < 0 || dy >= dh) continue;
    for (int col = 0; col < width; ++col) {
      const int dx = x + col;
      if (dx < 0 || dx >= dw) continue;
      const int sx = static_cast<int>(static_cast<int64_t>(col) * cursor.width / width);
      const uint32_t src = cursor.argb[static_cast<size_t>(sy) * cursor.width + sx];
      const uint32_t alpha = src >> 24;
      if (alpha == 0) continue;
      uint32_t& dst = to[static_cast<size_t>(dy) * dw + dx];
      uint32_t out = 0xFF000000u;
      // The cursor's pixels are premultiplied.
      for (int shift : {16, 8, 0}) {
        const uint32_t s = (src >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, s + d * (255 - alpha) / 255) << shift;
      }
      dst = out;
    }
  }
  if (surface != nullptr) ++surface->draws;
  return TRUE;
}

int GetObjectW(HANDLE object, int size, void* out) {
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto b = o.bitmaps.find(static_cast<HBITMAP>(object));
  if (b == o.bitmaps.end()) return 0;
  if (out == nullptr) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bitmap{};
  bitmap.bmWidth = b->second.width;
  bitmap.bmHeight = b->second.height;
  bitmap.bmWidthBytes = b->second.width * 4;
  bitmap.bmPlanes = 1;
  bitmap.bmBitsPixel = 32;
  std::memcpy(out, &bitmap, sizeof(bitmap));
  return sizeof(BITMAP);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  Objects& o = O();
  std::lock_guard<std::mutex> guard(o.lock);
  auto b = o.bitmaps.find(bitmap);
  if (b == o.bitmaps.end() || o.dcs.count(dc) == 0) return 0;
  const int width = b->second.width;
  const int height = b->second.height;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (bits == nullptr) {
    if (h.biBitCount == 0) {
      h.biWidth = width;
      h.biHeight = height;
      h.biPlanes = 1;
      h.biBitCount = 32;
      h.biCompression = BI_RGB;
      h.biSizeImage = static_cast<DWORD>(width) * 4 * static_cast<DWORD>(height);
    }
    return height;
  }
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight == 0) {
    return 0;
  }
  const int bytes = h.biBitCount / 8;
  const int dibWidth = h.biWidth;
  const int dibHeight = h.biHeight > 0 ? h.biHeight : -h.biHeight;
  const size_t stride = ((static_cast<size_t>(h.biBitCount) * dibWidth + 31) / 32) * 4;
  auto* out = static_cast<uint8_t*>(bits);
  UINT copied = 0;
  for (UINT line = start; line < start + lines && static_cast<int>(line) < dibHeight; ++line) {
    // DIB line 0 is the bottom line of a bottom-up picture.
    const int sourceRow = h.biHeight > 0 ? dibHeight - 1 - static_cast<int>(line) : static_cast<int>(line);
    uint8_t* row = out + static_cast<size_t>(line - start) * stride;
    for (int x = 0; x < dibWidth; ++x) {
      uint32_t p = 0;
      if (sourceRow < height && x < width) p = b->second.pixels[static_cast<size_t>(sourceRow) * width + x];
      row[x * bytes] = static_cast<uint8_t>(p);
      row[x * bytes + 1] = static_cast<uint8_t>(p >> 8);
      row[x * bytes + 2] = static_cast<uint8_t>(p >> 16);
      if (bytes == 4) row[x * bytes + 3] = 0;
    }
    ++copied;
  }
  return static_cast<int>(copied);
}

}  // namespace qor::gdi
