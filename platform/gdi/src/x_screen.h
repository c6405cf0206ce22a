// The X server behind the screen device context: root grabs, RandR
// monitors, the pointer and XFixes cursor images. Each call opens its own
// connection to DISPLAY.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/window.h"

namespace qor::gdi::xscreen {

struct Monitor {
  RECT rect;
  bool primary = false;
  std::string name;
};

// The server's active RandR monitors in its order; the whole root when it
// has none; empty without a display.
std::vector<Monitor> Monitors();

// width x height pixels (0xFFRRGGBB, rows top to bottom) of the root from
// (x, y); what lies outside the root is black. False without a display.
bool Grab(int x, int y, int width, int height, uint32_t* out);

bool Pointer(POINT* point);

struct Cursor {
  uint64_t serial = 0;
  int width = 0, height = 0;
  int xhot = 0, yhot = 0;
  POINT position;
  std::vector<uint32_t> argb;  // premultiplied, rows top to bottom
};

// The cursor shown now; it is kept for Cached.
bool Current(Cursor* cursor);
// A cursor seen before, by its serial.
bool Cached(uint64_t serial, Cursor* cursor);

// Cursor handles carry the serial, away from the handles of other objects.
constexpr uintptr_t kCursorHandleBase = uintptr_t{1} << 44;
inline HCURSOR CursorHandle(uint64_t serial) {
  return reinterpret_cast<HCURSOR>(kCursorHandleBase + static_cast<uintptr_t>(serial) * 16);
}
inline bool SerialOf(const void* handle, uint64_t* serial) {
  const auto h = reinterpret_cast<uintptr_t>(handle);
  if (h < kCursorHandleBase || (h - kCursorHandleBase) % 16 != 0) return false;
  *serial = (h - kCursorHandleBase) / 16;
  return true;
}

}  // namespace qor::gdi::xscreen
