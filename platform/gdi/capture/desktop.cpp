#include "gdi/desktop.h"

#include "gdi/x_client_windows.h"
#include "gdi/x_display_guard.h"

#include <X11/Xatom.h>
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

namespace qor::gdi {
namespace {

Display* D(void* d) { return static_cast<Display*>(d); }

// Errors of a request arrive asynchronously; this handler only notes them.
// Xlib's handler is process-wide, so one thread at a time installs it.
std::mutex g_trapLock;
std::atomic<bool> g_trapped{false};
int NoteError(Display*, XErrorEvent*) {
  g_trapped = true;
  return 0;
}

class Trap {
 public:
  explicit Trap(Display* d) : guard_(g_trapLock), d_(d) {
    XSync(d_, False);
    g_trapped = false;
    previous_ = XSetErrorHandler(&NoteError);
  }
  ~Trap() { XSetErrorHandler(previous_); }
  // Whether a request since construction failed.
  bool Failed() {
    XSync(d_, False);
    return g_trapped.load();
  }

 private:
  std::lock_guard<std::mutex> guard_;
  Display* d_;
  XErrorHandler previous_ = nullptr;
};

uint32_t Scale(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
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
      row[x] = 0xFF000000u | Scale(p, image->red_mask) << 16 | Scale(p, image->green_mask) << 8 |
               Scale(p, image->blue_mask);
    }
  }
}

long WmState(Display* d, Window w) {
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(d, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count >= 1) {
    state = reinterpret_cast<long*>(data)[0];
  }
  if (data != nullptr) XFree(data);
  return state;
}

std::string Title(Display* d, Window w) {
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 8) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// Cuts to `max` UTF-8 characters.
std::string Cut(const std::string& text, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

}  // namespace

struct XDesktop::Shm {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  int width = 0, height = 0;
};

XDesktop::XDesktop() {
  Display* d = XOpenDisplay(nullptr);
  display_ = d;
  // Xlib would end the process when the server goes away: the display is
  // marked lost instead, and every later call on it fails.
  if (d != nullptr) GuardXDisplay(d, &lost_);
}

XDesktop::~XDesktop() {
  ReleaseBuffers();
  if (display_ != nullptr) {
    XCloseDisplay(D(display_));
    UnguardXDisplay(display_);
  }
}

DesktopRect XDesktop::Root() {
  std::lock_guard<std::mutex> guard(lock_);
  if (display_ == nullptr || lost_) return {};
  Display* d = D(display_);
  const int screen = DefaultScreen(d);
  return {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

std::vector<DesktopRect> XDesktop::Monitors() {
  std::vector<DesktopRect> out;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (display_ == nullptr || lost_) return out;
    Display* d = D(display_);
    int event = 0, error = 0;
    if (XRRQueryExtension(d, &event, &error) != False) {
      int count = 0;
      XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
      for (int i = 0; monitors != nullptr && i < count; ++i) {
        out.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
      }
      if (monitors != nullptr) XRRFreeMonitors(monitors);
    }
  }
  if (out.empty()) out.push_back(Root());
  return out;
}

void XDesktop::ReleaseBuffers() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!shm_) return;
  Display* d = D(display_);
  XShmDetach(d, &shm_->info);
  XSync(d, False);
  shmdt(shm_->info.shmaddr);
  shm_->image->data = nullptr;
  XDestroyImage(shm_->image);
  shm_.reset();
}

bool XDesktop::Grab(const DesktopRect& rect, uint32_t* out, int stride) {
  if (rect.empty() || out == nullptr) return false;
  Display* d = nullptr;
  DesktopRect root = Root();
  if (root.empty()) return false;
  for (int y = 0; y < rect.height; ++y) {
    std::fill(out + static_cast<size_t>(y) * stride, out + static_cast<size_t>(y) * stride + rect.width, 0xFF000000u);
  }
  const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.width, root.width), bottom = std::min(rect.y + rect.height, root.height);
  if (left >= right || top >= bottom) return true;
  uint32_t* at = out + static_cast<size_t>(top - rect.y) * stride + (left - rect.x);
  const int w = right - left, h = bottom - top;
  std::lock_guard<std::mutex> guard(lock_);
  if (lost_) return false;
  d = D(display_);
  const Window rootWindow = DefaultRootWindow(d);
  if (XShmQueryExtension(d) != False) {
    if (shm_ && (shm_->width < w || shm_->height < h)) {
      XShmDetach(d, &shm_->info);
      XSync(d, False);
      shmdt(shm_->info.shmaddr);
      shm_->image->data = nullptr;
      XDestroyImage(shm_->image);
      shm_.reset();
    }
    if (!shm_) {
      // One segment of the root's size serves every grab.
      auto shm = std::make_unique<Shm>();
      const int screen = DefaultScreen(d);
      shm->image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                                   ZPixmap, nullptr, &shm->info, static_cast<unsigned>(root.width),
                                   static_cast<unsigned>(root.height));
      if (shm->image != nullptr) {
        shm->info.shmid =
            shmget(IPC_PRIVATE, static_cast<size_t>(shm->image->bytes_per_line) * shm->image->height, IPC_CREAT | 0600);
        bool attached = false;
        if (shm->info.shmid >= 0) {
          shm->info.shmaddr = shm->image->data = static_cast<char*>(shmat(shm->info.shmid, nullptr, 0));
          shm->info.readOnly = False;
          if (shm->info.shmaddr != reinterpret_cast<char*>(-1)) {
            Trap trap(d);
            attached = XShmAttach(d, &shm->info) != False && !trap.Failed();
            if (!attached) shmdt(shm->info.shmaddr);
          }
          // Marked for removal now: it goes when both sides detach.
          shmctl(shm->info.shmid, IPC_RMID, nullptr);
        }
        if (attached) {
          shm->width = root.width;
          shm->height = root.height;
          shm_ = std::move(shm);
        } else {
          shm->image->data = nullptr;
          XDestroyImage(shm->image);
        }
      }
    }
    if (shm_) {
      // The segment serves a smaller grab as an image of that size: the
      // server writes its rows packed for the asked width.
      XImage* image = shm_->image;
      const int fullW = image->width, fullH = image->height, fullStride = image->bytes_per_line;
      image->width = w;
      image->height = h;
      image->bytes_per_line = (w * image->bits_per_pixel + image->bitmap_pad - 1) / image->bitmap_pad *
                              (image->bitmap_pad / 8);
      bool ok;
      {
        Trap trap(d);
        ok = XShmGetImage(d, rootWindow, image, left, top, AllPlanes) != False && !trap.Failed();
      }
      if (ok) CopyImage(image, w, h, at, stride);
      image->width = fullW;
      image->height = fullH;
      image->bytes_per_line = fullStride;
      if (ok && !lost_) return true;
    }
  }
  XImage* image = XGetImage(d, rootWindow, left, top, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  if (image == nullptr || lost_) {
    if (image != nullptr) XDestroyImage(image);
    return false;
  }
  CopyImage(image, w, h, at, stride);
  XDestroyImage(image);
  return true;
}

std::vector<DesktopWindow> XDesktop::Windows(size_t maxTitle) {
  std::vector<DesktopWindow> out;
  std::lock_guard<std::mutex> guard(lock_);
  if (display_ == nullptr || lost_) return out;
  Display* d = D(display_);
  Trap trap(d);
  for (unsigned long w : ClientWindows(d)) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable || a.c_class != InputOutput) continue;
    std::string title = Title(d, w);
    if (title.empty()) continue;
    out.push_back({w, Cut(title, maxTitle)});
  }
  return out;
}

WindowState XDesktop::State(unsigned long window, DesktopRect* rect) {
  std::lock_guard<std::mutex> guard(lock_);
  if (display_ == nullptr || lost_ || window == 0) return WindowState::kGone;
  Display* d = D(display_);
  Trap trap(d);
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, window, &a) == 0 || trap.Failed()) return WindowState::kGone;
  if (WmState(d, window) == IconicState) return WindowState::kIconic;
  if (a.map_state != IsViewable) return WindowState::kHidden;
  if (rect != nullptr) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    *rect = {x, y, a.width, a.height};
  }
  return WindowState::kNormal;
}

bool XDesktop::Restore(unsigned long window) {
  std::lock_guard<std::mutex> guard(lock_);
  if (display_ == nullptr || lost_) return false;
  Display* d = D(display_);
  Trap trap(d);
  if (WmState(d, window) != IconicState) return !trap.Failed();
  // Without a window manager the state is ours to set back to normal.
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  long state[2] = {NormalState, 0};
  XChangeProperty(d, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
  XMapWindow(d, window);
  return !trap.Failed();
}

bool XDesktop::Raise(unsigned long window) {
  std::lock_guard<std::mutex> guard(lock_);
  if (display_ == nullptr || lost_) return false;
  Display* d = D(display_);
  Trap trap(d);
  XRaiseWindow(d, window);
  return !trap.Failed();
}

bool XDesktop::Cursor(DesktopCursor* out) {
  std::lock_guard<std::mutex> guard(lock_);
  if (display_ == nullptr || lost_ || out == nullptr) return false;
  Display* d = D(display_);
  int event = 0, error = 0;
  if (XFixesQueryExtension(d, &event, &error) == False) return false;
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (image == nullptr) return false;
  out->x = image->x;
  out->y = image->y;
  out->xhot = image->xhot;
  out->yhot = image->yhot;
  out->width = image->width;
  out->height = image->height;
  out->argb.resize(static_cast<size_t>(image->width) * image->height);
  // XFixes hands 32-bit pixels in longs.
  for (size_t i = 0; i < out->argb.size(); ++i) out->argb[i] = static_cast<uint32_t>(image->pixels[i]);
  XFree(image);
  return true;
}

}  // namespace qor::gdi
