#include "GdiGrab.h"

#include "gdi/x_client_windows.h"
#include "gdi/x_display_guard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/time.h>
}

#include <libyuv/scale_argb.h>

namespace nimboLivePusher {
namespace {

// The wall clock in microseconds and the pacing sleep; tests inject both.
std::atomic<int64_t (*)()> g_clock{nullptr};
std::atomic<void (*)(int64_t)> g_sleep{nullptr};

int64_t Now() {
  auto clock = g_clock.load();
  return clock ? clock() : av_gettime();
}

void Sleep(int64_t us) {
  auto sleep = g_sleep.load();
  if (sleep) {
    sleep(us);
  } else {
    av_usleep(static_cast<unsigned>(us));
  }
}

constexpr int kBmpHeaderBytes = 54;

struct GdiGrab {
  const AVClass* avclass;
  int draw_mouse;
  int show_region;
  AVRational framerate;
  int width, height;  // video_size
  int offset_x, offset_y;
  int enable_scale;
  int scale_width, scale_height;

  Display* display;
  Window window;         // captured window ("title=", "winid=")
  Window captureWindow;  // remembered window of "desktop="
  AVFormatContext* grab;
  int grabX, grabY, grabW, grabH;
  int screenW, screenH;
  int outW, outH;  // the packet's picture
  int stride;
  int frameSize;
  AVRational timeBase;
  int64_t nextFrame;  // in millionths of the time base
  AVPacket* grabbed;  // the grab's last picture, kept for reuse
  AVBufferPool* packets;  // the packets' frames
  std::vector<uint8_t>* canvas;  // a window partly off the screen, with its black
  int canvasW, canvasH;
  // The X server went away under the capture (gdi/x_display_guard.h).
  std::atomic<bool> lost;
};

#define OFFSET(x) offsetof(GdiGrab, x)
#define DEC AV_OPT_FLAG_DECODING_PARAM
const AVOption kOptions[] = {
    {"draw_mouse", "draw the mouse pointer", OFFSET(draw_mouse), AV_OPT_TYPE_INT, {.i64 = 1}, 0, 1, DEC, nullptr},
    {"show_region", "draw border around capture area", OFFSET(show_region), AV_OPT_TYPE_INT, {.i64 = 0}, 0, 1, DEC,
     nullptr},
    {"framerate", "set video frame rate", OFFSET(framerate), AV_OPT_TYPE_VIDEO_RATE, {.str = "ntsc"}, 0, INT_MAX, DEC,
     nullptr},
    {"video_size", "set video frame size", OFFSET(width), AV_OPT_TYPE_IMAGE_SIZE, {.str = nullptr}, 0, 0, DEC, nullptr},
    {"offset_x", "capture area x offset", OFFSET(offset_x), AV_OPT_TYPE_INT, {.i64 = 0}, INT_MIN, INT_MAX, DEC, nullptr},
    {"offset_y", "capture area y offset", OFFSET(offset_y), AV_OPT_TYPE_INT, {.i64 = 0}, INT_MIN, INT_MAX, DEC, nullptr},
    {"enable_scale", "enable scale mode", OFFSET(enable_scale), AV_OPT_TYPE_BOOL, {.i64 = 0}, 0, 1, DEC, nullptr},
    {"scale_width", "scale width", OFFSET(scale_width), AV_OPT_TYPE_INT, {.i64 = 1280}, INT_MIN, INT_MAX, DEC, nullptr},
    {"scale_height", "scale height", OFFSET(scale_height), AV_OPT_TYPE_INT, {.i64 = 720}, INT_MIN, INT_MAX, DEC,
     nullptr},
    {nullptr, nullptr, 0, AV_OPT_TYPE_INT, {.i64 = 0}, 0, 0, 0, nullptr},
};

const AVClass kClass = [] {
  AVClass c{};
  c.class_name = "GDIgrab indev";
  c.item_name = av_default_item_name;
  c.option = kOptions;
  c.version = LIBAVUTIL_VERSION_INT;
  c.category = AV_CLASS_CATEGORY_DEVICE_VIDEO_INPUT;
  return c;
}();

bool WindowExists(Display* d, Window w, XWindowAttributes* attrs) {
  if (w == 0) return false;
  // An unknown id raises an X error; the default handler would exit.
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Status ok = XGetWindowAttributes(d, w, attrs);
  XSync(d, False);
  XSetErrorHandler(old);
  return ok != 0;
}

// The window's UTF-8 title (_NET_WM_NAME), empty when it has none.
std::string NetTitle(Display* d, Window w) {
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (type == utf8 && format == 8) title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

// WM_NAME in UTF-8, whatever encoding the window stored it in.
std::string WmTitle(Display* d, Window w) {
  XTextProperty property{};
  if (!XGetWMName(d, w, &property) || !property.value) return {};
  std::string title;
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(d, &property, &list, &count) >= Success && list && count > 0) title = list[0];
  if (list) XFreeStringList(list);
  XFree(property.value);
  return title;
}

// The top-level window whose title, as either property holds it, is
// `title` (UTF-8). Under a window manager that is a client inside a frame.
Window FindByTitle(Display* d, const std::string& title) {
  // Windows may vanish during the search; the default handler would exit.
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window found = 0;
  for (unsigned long w : qor::gdi::ClientWindows(d)) {
    if (NetTitle(d, w) == title || WmTitle(d, w) == title) {
      found = w;
      break;
    }
  }
  XSync(d, False);
  XSetErrorHandler(old);
  return found;
}

// The window's rectangle on the root window.
bool WindowRect(Display* d, Window w, int* x, int* y, int* width, int* height) {
  XWindowAttributes a;
  if (!WindowExists(d, w, &a)) return false;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
  *width = a.width;
  *height = a.height;
  return true;
}

void CloseGrab(GdiGrab* g) {
  if (g->grabbed) av_packet_unref(g->grabbed);
  avformat_close_input(&g->grab);
}

int OpenGrab(AVFormatContext* s, GdiGrab* g, Window window, int x, int y, int w, int h) {
  CloseGrab(g);
  avdevice_register_all();
  const AVInputFormat* x11 = av_find_input_format("x11grab");
  if (!x11) {
    av_log(s, AV_LOG_ERROR, "x11grab not available\n");
    return AVERROR(EIO);
  }
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "framerate", "1000", 0);
  av_dict_set_int(&opts, "draw_mouse", g->draw_mouse, 0);
  if (window) av_dict_set_int(&opts, "window_id", static_cast<int64_t>(window), 0);
  av_dict_set_int(&opts, "grab_x", x, 0);
  av_dict_set_int(&opts, "grab_y", y, 0);
  if (w > 0 && h > 0) av_dict_set(&opts, "video_size", (std::to_string(w) + "x" + std::to_string(h)).c_str(), 0);
  if (g->show_region) av_dict_set_int(&opts, "show_region", 1, 0);
  // The display the capture opened, not the one DISPLAY names by now.
  const char* display = g->display ? DisplayString(g->display) : getenv("DISPLAY");
  int ret = avformat_open_input(&g->grab, display ? display : ":0", x11, &opts);
  av_dict_free(&opts);
  if (ret < 0) {
    av_log(s, AV_LOG_ERROR, "Failed to capture image (error %li)\n", static_cast<long>(ret));
    return AVERROR(EIO);
  }
  g->grabX = x;
  g->grabY = y;
  g->grabW = g->grab->streams[0]->codecpar->width;
  g->grabH = g->grab->streams[0]->codecpar->height;
  return 0;
}

void WriteHeader(uint8_t* p, int fileSize, int width, int height) {
  auto put16 = [&](int off, uint16_t v) { memcpy(p + off, &v, 2); };
  auto put32 = [&](int off, int32_t v) { memcpy(p + off, &v, 4); };
  memset(p, 0, kBmpHeaderBytes);
  put16(0, 0x4D42);
  put32(2, fileSize);
  put32(10, kBmpHeaderBytes);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put16(26, 1);
  put16(28, 32);
}

int ReadHeaderInner(AVFormatContext* s) {
  auto* g = static_cast<GdiGrab*>(s->priv_data);
  g->canvas = new std::vector<uint8_t>();
  const std::string target = s->url ? s->url : "";
  g->display = XOpenDisplay(nullptr);
  if (g->display) qor::gdi::GuardXDisplay(g->display, &g->lost);
  if (!g->display) {
    av_log(s, AV_LOG_ERROR, "Couldn't get window device context (error %li)\n", 0L);
    return AVERROR(EIO);
  }
  Display* d = g->display;
  g->screenW = DisplayWidth(d, DefaultScreen(d));
  g->screenH = DisplayHeight(d, DefaultScreen(d));
  XWindowAttributes attrs;
  bool windowForm = true;
  std::string name;
  if (target.rfind("title=", 0) == 0) {
    name = target.substr(6);
    g->window = FindByTitle(d, name);
    if (!g->window) {
      av_log(s, AV_LOG_ERROR, "Can't find window '%s', aborting.\n", name.c_str());
      return AVERROR(EIO);
    }
  } else if (target.rfind("winid=", 0) == 0 || target.rfind("desktop=", 0) == 0) {
    const bool desktop = target[0] == 'd';
    name = target.substr(desktop ? 8 : 6);
    const Window w = static_cast<Window>(strtoull(name.c_str(), nullptr, 10));
    if (!WindowExists(d, w, &attrs)) {
      av_log(s, AV_LOG_ERROR, "Can't find window '%s', aborting.\n", name.c_str());
      return AVERROR(EIO);
    }
    if (desktop) {
      g->captureWindow = w;
      av_log(s, AV_LOG_WARNING, "Find capture GPU window '%s', \n", name.c_str());
    } else {
      g->window = w;
      av_log(s, AV_LOG_WARNING, "Find capture window '%s', \n", name.c_str());
    }
  } else if (target == "desktop") {
    windowForm = false;
  } else {
    av_log(s, AV_LOG_ERROR, "Please use \"desktop\" or \"title=<windowname>\" to specify your target.\n");
    return AVERROR(EIO);
  }
  if (windowForm && g->show_region) {
    av_log(s, AV_LOG_WARNING, "Can't show region when grabbing a window.\n");
    g->show_region = 0;
  }
  // The window area: the client area of a window, else the screen.
  int areaW = g->screenW, areaH = g->screenH;
  if (g->window) {
    WindowExists(d, g->window, &attrs);
    areaW = attrs.width;
    areaH = attrs.height;
  }
  int x = 0, y = 0, w = areaW, h = areaH;
  if (g->width > 0 && g->height > 0) {
    x = g->offset_x;
    y = g->offset_y;
    w = g->width;
    h = g->height;
    if (x < 0 || y < 0 || x + w > areaW || y + h > areaH) {
      av_log(s, AV_LOG_ERROR, "Capture area (%li,%li),(%li,%li) extends outside window area (%li,%li),(%li,%li)",
             static_cast<long>(x), static_cast<long>(y), static_cast<long>(x + w), static_cast<long>(y + h), 0L, 0L,
             static_cast<long>(areaW), static_cast<long>(areaH));
      return AVERROR(EIO);
    }
  }
  if (windowForm) {
    av_log(s, AV_LOG_INFO, "Found window %s, capturing %lix%lix%i at (%li,%li)\n", name.c_str(), static_cast<long>(w),
           static_cast<long>(h), 32, static_cast<long>(x), static_cast<long>(y));
  } else {
    av_log(s, AV_LOG_INFO, "Capturing whole desktop as %lix%lix%i at (%li,%li)\n", static_cast<long>(w),
           static_cast<long>(h), 32, static_cast<long>(x), static_cast<long>(y));
  }
  if (w <= 0 || h <= 0) {
    av_log(s, AV_LOG_ERROR, "Invalid properties, aborting\n");
    return AVERROR(EIO);
  }
  const bool followWindow = g->enable_scale && g->captureWindow;
  if (!followWindow) {
    int ret = OpenGrab(s, g, g->window, x, y, w, h);
    if (ret < 0) return ret;
  }
  g->outW = g->enable_scale ? g->scale_width : w;
  g->outH = g->enable_scale ? g->scale_height : h;
  g->stride = g->outW * 4;
  g->frameSize = g->stride * g->outH;

  AVStream* st = avformat_new_stream(s, nullptr);
  if (!st) return AVERROR(ENOMEM);
  st->time_base = AVRational{1, 1000000};
  // Clock stamps use all 64 bits: the library must not take them for 33-bit
  // stamps and "correct" a wrap (it does when the first falls in the last
  // minute of a 33-bit cycle).
  st->pts_wrap_bits = 64;
  st->avg_frame_rate = g->framerate;
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_BMP;
  st->codecpar->bit_rate =
      static_cast<int64_t>(kBmpHeaderBytes + g->frameSize) * 8 * g->framerate.num / std::max(1, g->framerate.den);
  g->timeBase = av_inv_q(g->framerate);
  g->nextFrame = static_cast<int64_t>(Now() / av_q2d(g->timeBase));
  return 0;
}

// The grab's next picture, bgr0 rows of grabW x 4 bytes, in g->grabbed
// (the grab reads into shared memory it reuses); null on failure.
const uint8_t* Grab(AVFormatContext* s, GdiGrab* g) {
  if (!g->grabbed) g->grabbed = av_packet_alloc();
  if (!g->grabbed) return nullptr;
  av_packet_unref(g->grabbed);
  const int ret = av_read_frame(g->grab, g->grabbed);
  if (ret < 0 || g->grabbed->size < g->grabW * g->grabH * 4) {
    av_log(s, AV_LOG_ERROR, "Failed to capture image (error %li)\n", static_cast<long>(ret < 0 ? ret : AVERROR(EIO)));
    return nullptr;
  }
  return g->grabbed->data;
}

int ReadPacket(AVFormatContext* s, AVPacket* pkt) {
  auto* g = static_cast<GdiGrab*>(s->priv_data);
  if (g->lost) {
    av_log(s, AV_LOG_ERROR, "The X display went away\n");
    return AVERROR(EIO);
  }
  const double tb = av_q2d(g->timeBase);
  int64_t due = g->nextFrame + 1000000;
  for (;;) {
    const int64_t delay = static_cast<int64_t>(due * tb) - Now();
    if (delay <= 0) {
      if (delay < -static_cast<int64_t>(1000000 * tb)) due += 1000000;
      break;
    }
    if (s->flags & AVFMT_FLAG_NONBLOCK) return AVERROR(EAGAIN);
    Sleep(delay);
  }
  // Packets come from a pool of whole frames: a fresh frame of memory costs
  // the kernel a fault and a cleared page per 4 KiB, more than the grab.
  const int size = kBmpHeaderBytes + g->frameSize;
  if (!g->packets) g->packets = av_buffer_pool_init(size + AV_INPUT_BUFFER_PADDING_SIZE, av_buffer_alloc);
  AVBufferRef* buffer = g->packets ? av_buffer_pool_get(g->packets) : nullptr;
  if (!buffer) return AVERROR(ENOMEM);
  av_packet_unref(pkt);
  pkt->buf = buffer;
  pkt->data = buffer->data;
  pkt->size = size;
  memset(pkt->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  int ret = 0;
  pkt->pts = Now();
  uint8_t* pixels = pkt->data + kBmpHeaderBytes;

  if (!g->enable_scale) {
    const uint8_t* grabbed = Grab(s, g);
    if (!grabbed) return AVERROR(EIO);
    memcpy(pixels, grabbed, std::min<size_t>(g->frameSize, static_cast<size_t>(g->grabW) * g->grabH * 4));
    WriteHeader(pkt->data, kBmpHeaderBytes + g->frameSize, g->outW, -g->outH);
  } else {
    int w = 0, h = 0;
    const uint8_t* from = nullptr;
    if (g->captureWindow) {
      int x, y;
      if (!WindowRect(g->display, g->captureWindow, &x, &y, &w, &h) || w <= 0 || h <= 0) {
        av_log(s, AV_LOG_ERROR, "Failed to GetWindowRect of GPU (error %li)\n", 0L);
        return AVERROR(EIO);
      }
      // The part of the window on the screen; the rest stays black.
      const int cx = std::max(0, x), cy = std::max(0, y);
      const int cw = std::min(g->screenW, x + w) - cx, ch = std::min(g->screenH, y + h) - cy;
      if (w != g->canvasW || h != g->canvasH) {
        av_log(s, AV_LOG_WARNING, "create new dest hdc session!");
        g->canvasW = w;
        g->canvasH = h;
      }
      const uint8_t* part = nullptr;
      if (cw > 0 && ch > 0) {
        if (!g->grab || cx != g->grabX || cy != g->grabY || cw != g->grabW || ch != g->grabH) {
          ret = OpenGrab(s, g, 0, cx, cy, cw, ch);
          if (ret < 0) return ret;
        }
        part = Grab(s, g);
        if (!part) return AVERROR(EIO);
      }
      if (part && cw == w && ch == h) {
        from = part;  // all of it on the screen: scaled straight from the grab
      } else {
        g->canvas->assign(static_cast<size_t>(w) * h * 4, 0);
        for (int row = 0; part && row < ch; ++row) {
          memcpy(g->canvas->data() + (static_cast<size_t>(cy - y + row) * w + (cx - x)) * 4,
                 part + static_cast<size_t>(row) * cw * 4, static_cast<size_t>(cw) * 4);
        }
        from = g->canvas->data();
      }
    } else {
      // A window target is read at its size of this frame.
      XWindowAttributes attrs;
      if (g->window && WindowExists(g->display, g->window, &attrs) &&
          (attrs.width != g->grabW || attrs.height != g->grabH)) {
        ret = OpenGrab(s, g, g->window, 0, 0, attrs.width, attrs.height);
        if (ret < 0) return ret;
      }
      from = Grab(s, g);
      if (!from) return AVERROR(EIO);
      w = g->grabW;
      h = g->grabH;
    }
    // Bilinear, straight into the packet; rows bottom-up: the source is
    // read from its last row (a negative height), so the packet's first row
    // is the picture's bottom.
    libyuv::ARGBScale(from, w * 4, w, -h, pixels, g->stride, g->outW, g->outH, libyuv::kFilterBilinear);
    WriteHeader(pkt->data, kBmpHeaderBytes + g->frameSize, g->outW, g->outH);
  }
  if (g->lost) {
    av_log(s, AV_LOG_ERROR, "The X display went away\n");
    return AVERROR(EIO);
  }
  g->nextFrame = due;
  return pkt->size;
}

int ReadClose(AVFormatContext* s) {
  auto* g = static_cast<GdiGrab*>(s->priv_data);
  if (!g) return 0;
  CloseGrab(g);
  av_packet_free(&g->grabbed);
  // Frames still held by packets go when those packets do.
  av_buffer_pool_uninit(&g->packets);
  delete g->canvas;
  g->canvas = nullptr;
  if (g->display) {
    XCloseDisplay(g->display);
    qor::gdi::UnguardXDisplay(g->display);
  }
  g->display = nullptr;
  return 0;
}

// A failed open leaves nothing behind.
int ReadHeader(AVFormatContext* s) {
  int ret = ReadHeaderInner(s);
  if (ret < 0) ReadClose(s);
  return ret;
}

AVInputFormat MakeGdiGrab() {
  AVInputFormat f{};
  f.name = "gdigrab";
  f.long_name = "GDI API Windows frame grabber";
  f.flags = AVFMT_NOFILE;
  f.priv_class = &kClass;
  f.priv_data_size = sizeof(GdiGrab);
  f.read_header = ReadHeader;
  f.read_packet = ReadPacket;
  f.read_close = ReadClose;
  return f;
}

}  // namespace

void SetGdiGrabClockForTest(int64_t (*now)(), void (*sleep)(int64_t us)) {
  g_clock = now;
  g_sleep = sleep;
}

const AVInputFormat* GdiGrabInputFormat() {
  static const AVInputFormat format = MakeGdiGrab();
  return &format;
}

const AVInputFormat* FindInputFormat(const char* name) {
  if (!name) return nullptr;
  if (strcmp(name, "gdigrab") == 0) return GdiGrabInputFormat();
  if (strcmp(name, "mmdevice") == 0) return MmDeviceInputFormat();
  avdevice_register_all();
  return av_find_input_format(name);
}

}  // namespace nimboLivePusher
