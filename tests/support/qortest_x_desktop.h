// A desktop of the test's own: a private Xvfb whose RandR monitors the test
// sets, with named windows of known colour. DISPLAY points at it while the
// object lives (the previous value comes back after). Link X11 and Xrandr.
// Include last: Xlib's macros clash with many headers.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qortest_xvfb.h"

namespace qortest {

class XDesktop {
 public:
  // `screen` is Xvfb's "WxHxD"; `monitors` the RandR rectangles {x, y, w, h}
  // in their order (none: the server's own single monitor).
  XDesktop(const char* screen, const std::vector<std::array<int, 4>>& monitors) : server_(screen) {
    if (server_.display().empty()) return;
    if (const char* before = std::getenv("DISPLAY")) previous_ = before;
    setenv("DISPLAY", server_.display().c_str(), 1);
    display_ = XOpenDisplay(server_.display().c_str());
    if (display_ != nullptr && !monitors.empty() && !SetMonitors(monitors)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
  }
  ~XDesktop() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (previous_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previous_.c_str(), 1);
    }
  }
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  // A mapped, undecorated top-level window of that colour (0xRRGGBB) and
  // title; its id is the engine's window id.
  Window Make(int x, int y, int width, int height, uint32_t rgb, const char* title) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = rgb;
    const Window w = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel, &a);
    if (title != nullptr) XStoreName(display_, w, title);
    XMapRaised(display_, w);
    XClearWindow(display_, w);
    XSync(display_, False);
    return w;
  }
  void Destroy(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
  }

 private:
  bool SetMonitors(const std::vector<std::array<int, 4>>& rects) {
    const Window root = DefaultRootWindow(display_);
    int count = 0;
    XRRMonitorInfo* current = XRRGetMonitors(display_, root, True, &count);
    RROutput output = None;
    for (int i = 0; i < count; ++i) {
      if (current[i].noutput > 0 && output == None) output = current[i].outputs[0];
    }
    if (current != nullptr) XRRFreeMonitors(current);
    for (size_t i = 0; i < rects.size(); ++i) {
      XRRMonitorInfo* m = XRRAllocateMonitor(display_, 1);
      m->name = XInternAtom(display_, ("TEST-" + std::to_string(i)).c_str(), False);
      m->x = rects[i][0];
      m->y = rects[i][1];
      m->width = rects[i][2];
      m->height = rects[i][3];
      m->mwidth = rects[i][2] / 4;
      m->mheight = rects[i][3] / 4;
      // The first takes the screen's output, so no default monitor stays.
      m->noutput = i == 0 && output != None ? 1 : 0;
      m->outputs[0] = output;
      XRRSetMonitor(display_, root, m);
      XFree(m);
    }
    XSync(display_, False);
    int now = 0;
    XRRMonitorInfo* set = XRRGetMonitors(display_, root, True, &now);
    if (set != nullptr) XRRFreeMonitors(set);
    return now == static_cast<int>(rects.size());
  }

  XvfbServer server_;
  Display* display_ = nullptr;
  std::string previous_;
};

}  // namespace qortest
