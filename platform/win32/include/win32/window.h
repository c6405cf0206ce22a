#pragma once
// The window calls of the entry road. The window system itself grows with
// the root windows; until a window exists these calls act on nothing.

#include "win32/base.h"

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

BOOL IsWindow(HWND window);
void SwitchToThisWindow(HWND window, BOOL alt_tab);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL SetForegroundWindow(HWND window);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);

namespace qor::win32 {
// Logical pixels per inch of the primary screen (96 until set).
void SetScreenDpi(int dpi);
}  // namespace qor::win32
