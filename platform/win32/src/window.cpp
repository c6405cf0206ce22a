#include "win32/window.h"

#include <atomic>

namespace qor::win32 {
namespace {
std::atomic<int> g_screen_dpi{96};
// The screen's device context; there is one screen until monitors exist.
HDC ScreenDc() { return reinterpret_cast<HDC>(&g_screen_dpi); }
}  // namespace

void SetScreenDpi(int dpi) { g_screen_dpi = dpi > 0 ? dpi : 96; }

}  // namespace qor::win32

BOOL IsWindow(HWND) { return FALSE; }

void SwitchToThisWindow(HWND, BOOL) {}

BOOL SetWindowPos(HWND window, HWND, int, int, int, int, UINT) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL SetForegroundWindow(HWND window) { return IsWindow(window); }

HDC GetDC(HWND) { return qor::win32::ScreenDc(); }

int ReleaseDC(HWND, HDC) { return 1; }

int GetDeviceCaps(HDC dc, int index) {
  if (dc != qor::win32::ScreenDc()) return 0;
  if (index == LOGPIXELSX || index == LOGPIXELSY) return qor::win32::g_screen_dpi.load();
  return 0;
}
