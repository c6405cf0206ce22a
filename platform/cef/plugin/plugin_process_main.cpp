// The plug-in process: loads one plug-in library, makes an instance for
// each element the browser names, hands it the element's view, focus, input
// and page messages, and shows what it flushes in an X11 window of its own
// that follows the element's rectangle. What the instances post and the
// cursors they set go back to the browser.
//
//   qor_plugin_process LIBRARY FD [--completions-by-browser]
//
// FD is this end of the browser's stream socket. Flush completions run one
// frame interval after the flush was shown, as a display's refresh would,
// or, with the switch, when the browser says (tests pace the paint loop).
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "plugin_wire.h"
#include "ppapi/host.h"

namespace {

using namespace qor::cef::plugin;
using Clock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// A parent of this value: the element has no window (its page is drawn
// off screen).
constexpr uint64_t kNoWindow = ~uint64_t{0};

// The page's window may go before the element's (its browser closed): the
// requests on the element's window then fail, which is no reason to end.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Element {
  PP_Instance instance = 0;
  Window window = 0;
  Window parent = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float scale = 1.0f;
  int flushes = 0;  // the host's count when last shown
  int cursor_sets = 0;
  Cursor cursor = 0;  // the X cursor shown over the window, ours
};

class Process {
 public:
  Process(int fd, bool paced) : fd_(fd), paced_by_browser_(paced) {}
  ~Process() {
    for (auto& [id, e] : elements_) CloseWindow(&e);
    if (display_) XCloseDisplay(display_);
  }

  bool Start(const char* library) {
    XSetErrorHandler(&IgnoreXError);
    display_ = XOpenDisplay(nullptr);
    // The host turns each flushed picture into the window's pixels as it
    // takes it: one pass from the plug-in's image to the window.
    depth_ = display_ ? DefaultDepth(display_, DefaultScreen(display_)) : 0;
    host_.set_surface_order(depth_ == 32 ? qor::ppapi::PluginHost::SurfaceOrder::kBgraOpaque
                                         : qor::ppapi::PluginHost::SurfaceOrder::kBgra);
    const bool loaded = host_.Load(library);
    Send(Record(kReady).Put<int32_t>(loaded ? 1 : 0));
    return loaded;
  }

  int Run() {
    std::string buffer;
    char chunk[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {display_ ? ConnectionNumber(display_) : -1, POLLIN, 0}};
      int timeout = -1;
      if (host_.pending_completions() > 0 && !paced_by_browser_) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_completion_ - Clock::now());
        timeout = static_cast<int>(std::max<int64_t>(0, wait.count()));
      }
      if (poll(fds, 2, timeout) < 0 && errno != EINTR) return 1;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return 0;  // the browser is gone
        if (n > 0) buffer.append(chunk, static_cast<size_t>(n));
        std::string body;
        bool bad = false;
        while (TakeRecord(&buffer, &body, &bad)) Handle(body);
        if (bad) return 1;
      }
      if (display_) {
        while (XPending(display_)) {
          XEvent event;
          XNextEvent(display_, &event);
          if (event.type == Expose) RepaintWindow(event.xexpose.window);
          else WindowInput(event);
        }
      }
      if (!paced_by_browser_ && host_.pending_completions() > 0 && Clock::now() >= next_completion_) {
        host_.RunCompletions();
      }
      Forward();
    }
  }

 private:
  void Send(Record& record) { WriteAll(fd_, record.Sealed()); }
  void Send(Record&& record) { WriteAll(fd_, record.Sealed()); }

  void Handle(const std::string& body) {
    Reader in(body);
    int32_t id = 0;
    in.Get(&id);
    switch (in.kind()) {
      case kCreate: {
        const PP_Instance instance = elements_.count(id) ? 0 : host_.Create();
        if (instance != 0) elements_[id].instance = instance;
        Send(Record(kCreated).Put(id).Put<int32_t>(instance != 0));
        break;
      }
      case kDestroy: {
        auto it = elements_.find(id);
        if (it == elements_.end()) break;
        host_.Destroy(it->second.instance);
        CloseWindow(&it->second);
        elements_.erase(it);
        break;
      }
      case kView: {
        Element* e = Find(id);
        uint64_t parent = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
        float scale = 1.0f;
        in.Get(&parent), in.Get(&x), in.Get(&y), in.Get(&width), in.Get(&height), in.Get(&scale);
        if (!e || width < 0 || height < 0 || !(scale > 0.0f)) break;
        // A view no surface can hold keeps the one before; the instance
        // never sees it.
        if (!PP_QorSurfaceFits(static_cast<double>(width) * scale, static_cast<double>(height) * scale)) {
          std::fprintf(stderr, "qor_plugin_process: element %d: a view of %dx%d at scale %g is refused\n", id, width,
                       height, static_cast<double>(scale));
          break;
        }
        e->x = x, e->y = y, e->width = width, e->height = height, e->scale = scale;
        e->parent = static_cast<Window>(parent);
        PlaceWindow(e);
        host_.ChangeView(e->instance, width, height, scale);
        break;
      }
      case kFocus: {
        Element* e = Find(id);
        int32_t has = 0;
        in.Get(&has);
        if (e) host_.ChangeFocus(e->instance, has != 0);
        break;
      }
      case kInput: {
        Element* e = Find(id);
        PP_QorInputEvent event{};
        if (!in.Get(&event)) break;
        const bool handled = e && host_.Input(e->instance, event);
        Send(Record(kHandled).Put(id).Put<int32_t>(handled ? 1 : 0));
        break;
      }
      case kMessage: {
        Element* e = Find(id);
        int32_t is_string = 0;
        in.Get(&is_string);
        const std::string text = in.Rest();
        if (!e) break;
        if (is_string) host_.Message(e->instance, text);
        else host_.NonStringMessage(e->instance);
        break;
      }
      case kGetSurface: {
        Element* e = Find(id);
        const qor::ppapi::PluginHost::Surface s = e ? host_.surface(e->instance) : qor::ppapi::PluginHost::Surface();
        Send(Record(kSurface).Put(id).Put(s.width).Put(s.height).PutBytes(s.pixels.data(), s.pixels.size()));
        break;
      }
      case kRunCompletions: {
        const int ran = host_.RunCompletions();
        // What the completions flushed is shown before the answer.
        Forward();
        Send(Record(kCompleted).Put<int32_t>(0).Put<int32_t>(ran));
        break;
      }
      default: break;
    }
  }

  Element* Find(int32_t id) {
    auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : &it->second;
  }

  // What the instances did since the last look: posted texts, cursors and
  // flushes, each shown and reported once.
  void Forward() {
    bool flushed = false;
    for (auto& [id, e] : elements_) {
      for (const std::string& text : host_.TakePosted(e.instance)) {
        Send(Record(kPosted).Put(id).PutBytes(text.data(), text.size()));
      }
      const qor::ppapi::PluginHost::Cursor c = host_.cursor(e.instance);
      if (c.sets != e.cursor_sets) {
        e.cursor_sets = c.sets;
        ShowCursor(&e, c);
        Send(Record(kCursor).Put(id).Put(c.type).Put(c.width).Put(c.height).Put(c.hot_x).Put(c.hot_y).PutBytes(
            c.pixels.data(), c.pixels.size()));
      }
      const qor::ppapi::PluginHost::Surface* s = host_.find_surface(e.instance);
      if (s && s->flushes != e.flushes) {
        e.flushes = s->flushes;
        Paint(e, *s);
        Send(Record(kPainted).Put(id).Put(s->width).Put(s->height).Put(s->flushes).Put<uint64_t>(e.window));
        flushed = true;
      }
    }
    if (flushed && host_.pending_completions() > 0) next_completion_ = Clock::now() + kFrameInterval;
  }

  void PlaceWindow(Element* e) {
    if (!display_) return;
    if (e->parent == kNoWindow) {
      CloseWindow(e);
      return;
    }
    // An element without a size (hidden, or not laid out) shows nothing.
    const bool shown = e->width > 0 && e->height > 0;
    const int w = std::max(1, static_cast<int>(e->width * e->scale));
    const int h = std::max(1, static_cast<int>(e->height * e->scale));
    const int x = static_cast<int>(e->x * e->scale), y = static_cast<int>(e->y * e->scale);
    const Window parent = e->parent ? e->parent : DefaultRootWindow(display_);
    if (e->window && parent != current_parent_[e->window]) CloseWindow(e);
    if (!e->window) {
      XSetWindowAttributes attributes{};
      attributes.override_redirect = True;
      attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
      // The window covers the element, so the pointer and keys over it are
      // the element's.
      attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                              EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
      e->window = XCreateWindow(display_, parent, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
      current_parent_[e->window] = parent;
      ShowCursor(e, host_.cursor(e->instance));
      if (shown) XMapRaised(display_, e->window);
    } else {
      XMoveResizeWindow(display_, e->window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
      if (shown) XMapRaised(display_, e->window);
      else XUnmapWindow(display_, e->window);
    }
    XFlush(display_);
  }

  // The instance's cursor over its window: a custom image with its hot
  // spot, nothing for "none", and the page's own pointer otherwise.
  void ShowCursor(Element* e, const qor::ppapi::PluginHost::Cursor& c) {
    if (!display_ || !e->window) return;
    Cursor shown = 0;
    const bool custom = c.type == PP_MOUSECURSOR_TYPE_CUSTOM && c.width > 0 && c.height > 0 &&
                        c.pixels.size() >= static_cast<size_t>(c.width) * c.height * 4;
    if (custom || c.type == PP_MOUSECURSOR_TYPE_NONE) {
      const int w = custom ? c.width : 1, h = custom ? c.height : 1;
      XcursorImage* image = XcursorImageCreate(w, h);
      if (image) {
        image->xhot = static_cast<XcursorDim>(custom ? std::clamp(c.hot_x, 0, w - 1) : 0);
        image->yhot = static_cast<XcursorDim>(custom ? std::clamp(c.hot_y, 0, h - 1) : 0);
        for (int i = 0; i < w * h; ++i) {
          // BGRA bytes, premultiplied, as X wants them.
          const uint8_t* p = custom ? &c.pixels[static_cast<size_t>(i) * 4] : nullptr;
          image->pixels[i] = p ? (XcursorPixel{p[3]} << 24) | (XcursorPixel{p[2]} << 16) | (XcursorPixel{p[1]} << 8) | p[0]
                               : 0;
        }
        shown = XcursorImageLoadCursor(display_, image);
        XcursorImageDestroy(image);
      }
    }
    XDefineCursor(display_, e->window, shown);
    if (e->cursor) XFreeCursor(display_, e->cursor);
    e->cursor = shown;
    XFlush(display_);
  }

  void CloseWindow(Element* e) {
    if (display_ && e->cursor) {
      XFreeCursor(display_, e->cursor);
      e->cursor = 0;
    }
    if (display_ && e->window) {
      current_parent_.erase(e->window);
      XDestroyWindow(display_, e->window);
      XFlush(display_);
    }
    e->window = 0;
  }

  Element* ByWindow(Window window) {
    for (auto& [id, e] : elements_) {
      if (e.window == window) return &e;
    }
    return nullptr;
  }

  // Pointer, wheel and key events of an element's window, in the view's
  // logical pixels, to its instance.
  void WindowInput(const XEvent& x) {
    Element* e = ByWindow(x.xany.window);
    if (!e) return;
    PP_QorInputEvent event{};
    event.button = PP_INPUTEVENT_MOUSEBUTTON_NONE;
    auto at = [&](int px, int py) {
      event.x = static_cast<float>(px) / e->scale;
      event.y = static_cast<float>(py) / e->scale;
    };
    auto button = [](unsigned b) {
      return b == Button1 ? PP_INPUTEVENT_MOUSEBUTTON_LEFT
             : b == Button2 ? PP_INPUTEVENT_MOUSEBUTTON_MIDDLE
                            : PP_INPUTEVENT_MOUSEBUTTON_RIGHT;
    };
    switch (x.type) {
      case FocusIn:
      case FocusOut:
        if (x.xfocus.mode == NotifyNormal || x.xfocus.mode == NotifyWhileGrabbed) {
          host_.ChangeFocus(e->instance, x.type == FocusIn);
        }
        return;
      case ButtonPress:
      case ButtonRelease:
        // A click gives the element the keyboard, as a plug-in's click does.
        if (x.type == ButtonPress) XSetInputFocus(display_, e->window, RevertToParent, CurrentTime);
        at(x.xbutton.x, x.xbutton.y);
        if (x.xbutton.button == Button4 || x.xbutton.button == Button5) {
          if (x.type == ButtonRelease) return;
          event.type = PP_INPUTEVENT_TYPE_WHEEL;
          event.wheel_y = x.xbutton.button == Button4 ? 1.0f : -1.0f;
          break;
        }
        event.type = x.type == ButtonPress ? PP_INPUTEVENT_TYPE_MOUSEDOWN : PP_INPUTEVENT_TYPE_MOUSEUP;
        event.button = button(x.xbutton.button);
        break;
      case MotionNotify:
        at(x.xmotion.x, x.xmotion.y);
        event.type = PP_INPUTEVENT_TYPE_MOUSEMOVE;
        if (x.xmotion.state & Button1Mask) event.button = PP_INPUTEVENT_MOUSEBUTTON_LEFT;
        break;
      case EnterNotify:
      case LeaveNotify:
        at(x.xcrossing.x, x.xcrossing.y);
        event.type = x.type == EnterNotify ? PP_INPUTEVENT_TYPE_MOUSEENTER : PP_INPUTEVENT_TYPE_MOUSELEAVE;
        break;
      case KeyPress:
      case KeyRelease: {
        KeySym sym = XLookupKeysym(const_cast<XKeyEvent*>(&x.xkey), 0);
        // Latin-1 key symbols are their upper-case key codes.
        if (sym >= 'a' && sym <= 'z') sym -= 'a' - 'A';
        event.type = x.type == KeyPress ? PP_INPUTEVENT_TYPE_KEYDOWN : PP_INPUTEVENT_TYPE_KEYUP;
        event.key_code = sym < 256 ? static_cast<uint32_t>(sym) : 0;
        break;
      }
      default: return;
    }
    host_.Input(e->instance, event);
  }

  void RepaintWindow(Window window) {
    for (auto& [id, e] : elements_) {
      const qor::ppapi::PluginHost::Surface* s = e.window == window ? host_.find_surface(e.instance) : nullptr;
      if (s) Paint(e, *s);
    }
  }

  // The surface, kept in the window's pixel order, into the window,
  // clipped to it.
  void Paint(const Element& e, const qor::ppapi::PluginHost::Surface& s) {
    if (!display_ || !e.window || s.width <= 0 || s.height <= 0) return;
    if (depth_ != 24 && depth_ != 32) return;
    const int screen = DefaultScreen(display_);
    const int w = std::min(s.width, std::max(1, static_cast<int>(e.width * e.scale)));
    const int h = std::min(s.height, std::max(1, static_cast<int>(e.height * e.scale)));
    if (s.pixels.size() < static_cast<size_t>(s.width) * s.height * 4) return;
    // Rows of the whole surface, of which the window shows its part.
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint8_t*>(s.pixels.data())),
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, s.width * 4);
    if (!image) return;
    XPutImage(display_, e.window, DefaultGC(display_, screen), image, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    image->data = nullptr;  // the bytes are the host's
    XDestroyImage(image);
    XSync(display_, False);
  }

  int fd_;
  bool paced_by_browser_;
  Display* display_ = nullptr;
  qor::ppapi::PluginHost host_;
  std::map<int32_t, Element> elements_;
  std::map<Window, Window> current_parent_;
  int depth_ = 0;
  Clock::time_point next_completion_ = Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
  const bool paced = argc == 4 && std::string(argv[3]) == "--completions-by-browser";
  if (argc != 3 && !paced) {
    std::fprintf(stderr, "usage: %s LIBRARY FD [--completions-by-browser]\n", argv[0]);
    return 2;
  }
  Process process(std::atoi(argv[2]), paced);
  if (!process.Start(argv[1])) return 1;
  return process.Run();
}
