/*
 * Draws a window of known colours over its own X connection, for tests to look at. The constructor
 * opens the connection and maps the window, and the other methods reuse both, so they need ok() to
 * be true. Each change ends in XSync, so the server has processed it by the time the method
 * returns.
 */
#include "TestWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pushertest {

TestWindow::TestWindow(int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  display_ = d;
  if (!d) return;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, w, h, 0, 0, 0);
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  // Must precede mapping: a window manager checks this flag when the window is mapped.
  XChangeWindowAttributes(d, window_, CWOverrideRedirect, &attrs);
  XStoreName(d, window_, "pusher test window");
  XMapRaised(d, window_);
  XSync(d, False);
  Paint(w, h);
}

TestWindow::~TestWindow() {
  Display* d = static_cast<Display*>(display_);
  if (!d) return;
  // The child goes first, as destroying the frame would destroy it too and leave a stale id.
  XDestroyWindow(d, window_);
  if (frame_) XDestroyWindow(d, frame_);
  XCloseDisplay(d);
}

void TestWindow::Paint(int w, int h) {
  Display* d = static_cast<Display*>(display_);
  GC gc = XCreateGC(d, window_, 0, nullptr);
  XSetForeground(d, gc, 0x00FF00);
  XFillRectangle(d, window_, gc, 0, 0, w, h / 4);
  XSetForeground(d, gc, 0xFF0000);
  XFillRectangle(d, window_, gc, 0, h / 4, w / 2, h - h / 4);
  XSetForeground(d, gc, 0x0000FF);
  // Takes the odd pixel: w = 101 gives 50 red columns and 51 blue.
  XFillRectangle(d, window_, gc, w / 2, h / 4, w - w / 2, h - h / 4);
  XFreeGC(d, gc);
  XSync(d, False);
}

}  // namespace pushertest

namespace pushertest {

void TestWindow::Move(int x, int y) {
  Display* d = static_cast<Display*>(display_);
  // Coordinates are relative to the parent, which is the frame after PutInFrame.
  XMoveWindow(d, window_, x, y);
  XSync(d, False);
}

void TestWindow::SetUtf8Title(const std::string& title) {
  Display* d = static_cast<Display*>(display_);
  XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XDeleteProperty(d, window_, XA_WM_NAME);
  XSync(d, False);
}

void TestWindow::PutInFrame() {
  Display* d = static_cast<Display*>(display_);
  XWindowAttributes a{};
  XGetWindowAttributes(d, window_, &a);
  // 4 pixels of border left, right and below, 24 above: 100x100 gets a 108x128 frame.
  frame_ = XCreateSimpleWindow(d, DefaultRootWindow(d), a.x, a.y, a.width + 8, a.height + 28, 0, 0, 0x404040);
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  XChangeWindowAttributes(d, frame_, CWOverrideRedirect, &attrs);
  XReparentWindow(d, window_, frame_, 4, 24);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  // Xlib takes format 32 data as longs, even where a long has 64 bits.
  long state[2] = {NormalState, 0};
  XChangeProperty(d, window_, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
  XMapRaised(d, frame_);
  XMapWindow(d, window_);
  XSync(d, False);
  Paint(a.width, a.height);
}

void TestWindow::Resize(int w, int h) {
  Display* d = static_cast<Display*>(display_);
  XResizeWindow(d, window_, w, h);
  XSync(d, False);
  // Resizing can discard the contents, and no Expose handler redraws them.
  Paint(w, h);
}

}  // namespace pushertest

namespace pushertest {

// A global, so that the leak checker sees the connection as reachable.
Display* g_heldXServer = nullptr;

void HoldXServer() {
  // Later calls keep the first connection; a failed open is retried.
  if (!g_heldXServer) g_heldXServer = XOpenDisplay(nullptr);
}

}  // namespace pushertest
