// GDI drawing for the windows of platform/win32.
//
// A window's device context draws into the window's surface: 32-bit pixels
// (B, G, R, A bytes), rows top to bottom, sized to the window's client area
// at the time of each drawing call. A memory device context draws into the
// bitmap selected into it. Bitmaps are 32 bits per pixel.
//
// Handles of this layer are its own: GetDC here hands out one device
// context per window (platform/win32's GetDC answers the screen for every
// window). Every function may be called from any thread; a surface is read
// whole or not at all, never half drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "win32/window.h"

namespace qor::gdi {

using HBITMAP = struct HBITMAP__*;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr DWORD SRCCOPY = 0x00CC0020;

// The window's device context, or null when `window` is not a window.
HDC GetDC(HWND window);
// 1 when `dc` was the window's device context and is now released, else 0.
int ReleaseDC(HWND window, HDC dc);
// A memory device context; `dc` may be any device context of this layer or
// null. It holds a 1 x 1 bitmap until another is selected.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A bitmap of `width` x `height`; `bits` (32 bits per pixel, rows top to
// bottom) may be null for a black one. Only 1 plane of 32 bits is offered.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Selects a bitmap into a memory device context; the previous one, or null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap that no device context holds.
BOOL DeleteObject(HGDIOBJ object);
// The previous mode, or 0 for an unknown device context or mode.
int SetStretchBltMode(HDC dc, int mode);
// Copies the source rectangle onto the destination rectangle, stretched
// (nearest pixel; the modes differ only when shrinking, as on Windows they
// blend or drop lines). Only SRCCOPY is offered.
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);

// What the window shows: false when nothing was ever drawn into it.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB per pixel, rows top to bottom
  uint64_t draws = 0;            // drawing calls that reached the surface
};
bool ReadWindowSurface(HWND window, Surface* out);

}  // namespace qor::gdi
