#include "TestWindow.h"

#include <X11/Xlib.h>

namespace pushertest {

TestWindow::TestWindow(int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  display_ = d;
  if (!d) return;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, w, h, 0, 0, 0);
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  XChangeWindowAttributes(d, window_, CWOverrideRedirect, &attrs);
  XStoreName(d, window_, "pusher test window");
  XMapRaised(d, window_);
  XSync(d, False);
  Paint(w, h);
}

TestWindow::~TestWindow() {
  Display* d = static_cast<Display*>(display_);
  if (!d) return;
  XDestroyWindow(d, window_);
  XCloseDisplay(d);
}

void TestWindow::Paint(int w, int h) {
  Display* d = static_cast<Display*>(display_);
  GC gc = XCreateGC(d, window_, 0, nullptr);
  XSetForeground(d, gc, 0xFF0000);
  XFillRectangle(d, window_, gc, 0, 0, w / 2, h);
  XSetForeground(d, gc, 0x0000FF);
  XFillRectangle(d, window_, gc, w / 2, 0, w - w / 2, h);
  XFreeGC(d, gc);
  XSync(d, False);
}

}  // namespace pushertest
