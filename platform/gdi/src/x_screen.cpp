#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace qor::gdi::xscreen {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr Open() { return DisplayPtr(XOpenDisplay(nullptr)); }

// X errors of an XShm attach arrive asynchronously: a handler that only
// notes them is installed around the attach, one thread at a time.
std::mutex g_trapLock;
std::atomic<bool> g_trapped{false};
int NoteError(Display*, XErrorEvent*) {
  g_trapped = true;
  return 0;
}

int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = MaskShift(mask);
  const unsigned long max = mask >> shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

void CopyImage(XImage* image, int width, int height, uint32_t* out, int stride) {
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF && image->byte_order == LSBFirst;
  for (int y = 0; y < height; ++y) {
    uint32_t* row = out + static_cast<size_t>(y) * stride;
    if (direct) {
      const auto* src = reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
      for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (src[x] & 0xFFFFFF);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      row[x] = 0xFF000000u | Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
               Channel(p, image->blue_mask);
    }
  }
}

// The part of the root inside the rectangle through XShm; false when the
// server does not share memory with this process.
bool GrabShm(Display* d, Window root, int x, int y, int width, int height, uint32_t* out, int stride) {
  if (XShmQueryExtension(d) == False) return false;
  const int screen = DefaultScreen(d);
  XShmSegmentInfo info{};
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                                  ZPixmap, nullptr, &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return false;
  info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  if (info.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  bool ok = false;
  if (info.shmaddr != reinterpret_cast<char*>(-1)) {
    std::lock_guard<std::mutex> guard(g_trapLock);
    g_trapped = false;
    XErrorHandler previous = XSetErrorHandler(&NoteError);
    if (XShmAttach(d, &info) != False) {
      XSync(d, False);
      if (!g_trapped) {
        ok = XShmGetImage(d, root, image, x, y, AllPlanes) != False;
        XSync(d, False);
        ok = ok && !g_trapped;
        XShmDetach(d, &info);
        XSync(d, False);
      }
    }
    XSetErrorHandler(previous);
    if (ok) CopyImage(image, width, height, out, stride);
    shmdt(info.shmaddr);
  }
  shmctl(info.shmid, IPC_RMID, nullptr);
  image->data = nullptr;
  XDestroyImage(image);
  return ok;
}

bool GrabPlain(Display* d, Window root, int x, int y, int width, int height, uint32_t* out, int stride) {
  XImage* image = XGetImage(d, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return false;
  CopyImage(image, width, height, out, stride);
  XDestroyImage(image);
  return true;
}

struct CursorCache {
  std::mutex lock;
  std::map<uint64_t, Cursor> cursors;
};

CursorCache& Cache() {
  static auto* cache = new CursorCache;  // handles stay valid until the process ends
  return *cache;
}

// Cursors kept at most; the oldest serials go first.
constexpr size_t kMaxCachedCursors = 64;

}  // namespace

std::vector<Monitor> Monitors() {
  std::vector<Monitor> out;
  DisplayPtr d = Open();
  if (!d) return out;
  const Window root = DefaultRootWindow(d.get());
  int event = 0, error = 0;
  if (XRRQueryExtension(d.get(), &event, &error) != False) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d.get(), root, True, &count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
      Monitor m;
      m.rect = RECT{monitors[i].x, monitors[i].y, monitors[i].x + monitors[i].width,
                    monitors[i].y + monitors[i].height};
      m.primary = monitors[i].primary != 0;
      if (char* name = XGetAtomName(d.get(), monitors[i].name)) {
        m.name = name;
        XFree(name);
      }
      out.push_back(m);
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
  }
  if (out.empty()) {
    const int screen = DefaultScreen(d.get());
    Monitor m;
    m.rect = RECT{0, 0, DisplayWidth(d.get(), screen), DisplayHeight(d.get(), screen)};
    m.primary = true;
    m.name = "screen";
    out.push_back(m);
  }
  return out;
}

bool Grab(int x, int y, int width, int height, uint32_t* out) {
  if (width <= 0 || height <= 0 || out == nullptr) return false;
  DisplayPtr d = Open();
  if (!d) return false;
  std::fill(out, out + static_cast<size_t>(width) * height, 0xFF000000u);
  const int screen = DefaultScreen(d.get());
  const int rootWidth = DisplayWidth(d.get(), screen);
  const int rootHeight = DisplayHeight(d.get(), screen);
  // Only the part inside the root can be read; the rest stays black.
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + width, rootWidth), bottom = std::min(y + height, rootHeight);
  if (left >= right || top >= bottom) return true;
  uint32_t* at = out + static_cast<size_t>(top - y) * width + (left - x);
  const Window root = DefaultRootWindow(d.get());
  return GrabShm(d.get(), root, left, top, right - left, bottom - top, at, width) ||
         GrabPlain(d.get(), root, left, top, right - left, bottom - top, at, width);
}

bool Pointer(POINT* point) {
  DisplayPtr d = Open();
  if (!d || point == nullptr) return false;
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (XQueryPointer(d.get(), DefaultRootWindow(d.get()), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask) ==
      False) {
    return false;
  }
  point->x = rootX;
  point->y = rootY;
  return true;
}

bool Current(Cursor* cursor) {
  DisplayPtr d = Open();
  if (!d || cursor == nullptr) return false;
  int event = 0, error = 0;
  if (XFixesQueryExtension(d.get(), &event, &error) == False) return false;
  XFixesCursorImage* image = XFixesGetCursorImage(d.get());
  if (image == nullptr) return false;
  Cursor c;
  c.serial = image->cursor_serial;
  c.width = image->width;
  c.height = image->height;
  c.xhot = image->xhot;
  c.yhot = image->yhot;
  c.position.x = image->x;
  c.position.y = image->y;
  c.argb.resize(static_cast<size_t>(c.width) * c.height);
  // XFixes hands 32-bit pixels in longs.
  for (size_t i = 0; i < c.argb.size(); ++i) c.argb[i] = static_cast<uint32_t>(image->pixels[i]);
  XFree(image);
  {
    CursorCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.cursors.size() >= kMaxCachedCursors && cache.cursors.count(c.serial) == 0) {
      cache.cursors.erase(cache.cursors.begin());
    }
    cache.cursors[c.serial] = c;
  }
  *cursor = std::move(c);
  return true;
}

bool Cached(uint64_t serial, Cursor* cursor) {
  CursorCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto found = cache.cursors.find(serial);
  if (found == cache.cursors.end()) return false;
  *cursor = found->second;
  return true;
}

}  // namespace qor::gdi::xscreen
