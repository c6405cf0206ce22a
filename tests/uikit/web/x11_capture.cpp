/*
 * Copies a rectangle of an X11 window into a row-major vector, fetching it from the X server as
 * one image and masking each pixel to 24 bits.
 */
#include "x11_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "win32/window.h"

namespace qortest {

bool CaptureX11Window(unsigned long window, int x, int y, int width, int height, std::vector<unsigned>& pixels) {
  auto* display = static_cast<Display*>(qor::win32::GetX11Display());
  if (!display || !window) return false;
  XSync(display, False);
  XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  // Resized only once the image has arrived, so a failed read leaves the caller's old contents in
  // place.
  pixels.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      pixels[static_cast<size_t>(row) * width + column] = XGetPixel(image, column, row) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace qortest
