#pragma once
// Reads what the X display shows inside an X11 window, as a user would see
// it (the window's children included); for the browser tests.

#include <vector>

namespace qortest {

// Rows of 0xRRGGBB pixels of the rectangle, relative to the window; false
// when the window cannot be read.
bool CaptureX11Window(unsigned long window, int x, int y, int width, int height, std::vector<unsigned>& pixels);

}  // namespace qortest
