// The screen as GDI sees it: the X server's root window, pointer, cursor
// and RandR monitors, for code that grabs the desktop (never the in-process
// window system's test-set monitors and cursor).
//
// GetDC(nullptr) (gdi.h) is the screen's device context; BitBlt from it
// copies the root window (XShm) into a memory device context's bitmap.
// Cursor handles name XFixes cursor images, which stay known to the
// process once seen. Every call opens its own connection to the display
// named by DISPLAY; without one monitors are none and grabs fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gdi/gdi.h"

namespace qor::gdi {

using HGLOBAL = void*;
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, RECT*, LPARAM);

constexpr int SM_CMONITORS = 80;
constexpr DWORD CAPTUREBLT = 0x40000000;
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_COMPAT = 0x0004;
constexpr UINT DI_DEFAULTSIZE = 0x0008;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr DWORD CURSOR_SHOWING = 0x00000001;
constexpr int CCHDEVICENAME = 32;

// The extended monitor information: 104 bytes as on Windows (UTF-16 name).
struct MONITORINFOEXW : MONITORINFO {
  char16_t szDevice[CCHDEVICENAME] = {};
};
static_assert(sizeof(MONITORINFOEXW) == 104, "the extended monitor information");

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the DIB header");

struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;
};

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

// On Windows 20 bytes in 32-bit programs; here the handle is 8 bytes.
struct CURSORINFO {
  DWORD cbSize;
  DWORD flags;
  HCURSOR hCursor;
  POINT ptScreenPos;
};

// SM_CMONITORS: the X server's RandR monitors (1 for a server without
// them, 0 without a display); any other index is the window system's.
int GetSystemMetrics(int index);
// Calls `callback` for each RandR monitor in the server's order, with its
// full rectangle; `dc` and `clip` must be null. FALSE without a display.
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
// A handle of EnumDisplayMonitors: rectangle and work area (the same here),
// MONITORINFOF_PRIMARY, and with cbSize 104 the monitor's name.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

// A black 32-bit bitmap; `dc` may be the screen or a memory device context.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// SRCCOPY, optionally with CAPTUREBLT; the source is the screen or a memory
// device context. Screen parts outside the root come out black.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

BOOL GetCursorPos(POINT* point);
// cbSize must be sizeof(CURSORINFO).
BOOL GetCursorInfo(CURSORINFO* info);
HCURSOR GetCursor();
// The cursor's hot spot, its colour bitmap and a mask bitmap (both 32-bit,
// the caller deletes them). FALSE for a handle this layer did not give.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// Blends the cursor's image over the device context's bitmap at (x, y);
// sizes 0 with DI_DEFAULTSIZE take its own size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH brush, UINT flags);

// BITMAP of a bitmap: its size and 32 bits per pixel. The bytes written, or
// 0 for an unknown object or a short buffer.
int GetObjectW(HANDLE object, int size, void* out);
// Lines of `bitmap` as a DIB of info's bit count (24 or 32; bottom-up for a
// positive height); with null `bits` only the header is filled. The lines
// copied, or 0.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
// Null when freed, else the handle.
HGLOBAL GlobalFree(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);

}  // namespace qor::gdi
