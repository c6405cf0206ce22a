/*
 * Draws a coloured block pattern in an X11 window and then polls the root window until the pattern
 * can be read back from the screen. The constructor does all of this in order: create, map, wait
 * for exposure, paint, confirm. The painting and ColourAt share BlockColour and the same edge
 * widths, so a change to one must be matched in the other. The two pointer functions open a
 * display connection of their own for the length of the call.
 */
#include "x11_pattern.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace qortest {
namespace {

constexpr unsigned kColours[] = {0xC01010, 0x10A010, 0x1010C0, 0xB0B020, 0x109090, 0x901090};
constexpr unsigned kWhite = 0xFFFFFF;
constexpr auto kShowLimit = std::chrono::seconds(20);

}  // namespace

// A null display means the connection failed, and the destructor then has nothing to release.
struct PatternWindow::State {
  Display* display = nullptr;
  Window window = 0;
};

// One block right moves one colour on and one block down moves two, so neighbouring blocks differ.
// At (45, 85) the block is column 1, row 2, giving 1 + 2 * 2 = 5, which is 0x901090.
static unsigned BlockColour(int x, int y) { return kColours[(x / PatternWindow::kBlock + 2 * (y / PatternWindow::kBlock)) % 6]; }

unsigned PatternWindow::ColourAt(int x, int y, int width, int height) {
  // Must agree with the four white rectangles the constructor fills: one pixel at the top and
  // left, four at the right and bottom. With a width of 200, columns 196 to 199 are white.
  if (x == 0 || y == 0 || x >= width - 4 || y >= height - 4) return kWhite;
  return BlockColour(x, y);
}

PatternWindow::PatternWindow(int x, int y, int width, int height, const PatternWindow* parent) : state_(new State) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  state_->display = display;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Window above = parent && parent->state_->window ? parent->state_->window : root;
  XSetWindowAttributes attributes{};
  // Keeps a window manager from moving, resizing or framing the window, so it stays at the
  // requested place.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.event_mask = ExposureMask;
  const Window window = XCreateWindow(display, above, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  state_->window = window;
  XMapRaised(display, window);
  XEvent event;
  // Blocks until the first Expose event. Anything drawn before the window is viewable could be
  // lost.
  XWindowEvent(display, window, ExposureMask, &event);
  GC gc = XCreateGC(display, window, 0, nullptr);
  // Blocks, then the white edges over them.
  for (int top = 0; top < height; top += kBlock) {
    for (int left = 0; left < width; left += kBlock) {
      XSetForeground(display, gc, BlockColour(left, top));
      XFillRectangle(display, window, gc, left, top, kBlock, kBlock);
    }
  }
  XSetForeground(display, gc, kWhite);
  XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), 1);
  XFillRectangle(display, window, gc, 0, 0, 1, static_cast<unsigned>(height));
  XFillRectangle(display, window, gc, width - 4, 0, 4, static_cast<unsigned>(height));
  XFillRectangle(display, window, gc, 0, height - 4, static_cast<unsigned>(width), 4);
  XFreeGC(display, gc);
  XSync(display, False);
  // Shown once the screen has it at both corners.
  Window unused = 0;
  // Overwrites x and y with root coordinates. With a parent they were relative to that parent,
  // while the capture below reads from the root.
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &unused);
  const auto end = std::chrono::steady_clock::now() + kShowLimit;
  while (!shown_ && std::chrono::steady_clock::now() < end) {
    XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image) {
      // In a 200 x 120 window the samples are (20, 20), colour 0, and (180, 100), colour (4 + 2 *
      // 2) % 6 = 2. If they don't match before the limit, shown_ stays false.
      shown_ = (XGetPixel(image, 20, 20) & 0xFFFFFF) == ColourAt(20, 20, width, height) &&
               (XGetPixel(image, width - 20, height - 20) & 0xFFFFFF) ==
                   ColourAt(width - 20, height - 20, width, height);
      XDestroyImage(image);
    }
    if (!shown_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

PatternWindow::~PatternWindow() {
  if (!state_->display) return;
  // A child must go before its parent, because destroying an X window also destroys its
  // subwindows.
  if (state_->window) XDestroyWindow(state_->display, state_->window);
  XCloseDisplay(state_->display);
}

bool MovePointer(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // With the root as destination, x and y are absolute screen positions. The XSync makes sure the
  // server has handled the move before the connection closes.
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool WindowUnderPointer() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // For the root, child is the direct child that holds the pointer, or zero when the pointer is
  // over the bare root.
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
  XCloseDisplay(display);
  return child != 0;
}

}  // namespace qortest
