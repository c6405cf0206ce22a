#pragma once
// Pointer, touch and wheel input of the window system, with the paint state
// of windows: the messages and calls a window that takes pen input uses.
//
// What the system offers is set by tests: whether the touch functions exist
// (looked up by name), whether a window may register for touch, the extra
// information of the messages that follow and the touch points a WM_TOUCH
// message refers to.

#include <cstdint>
#include <vector>

#include "win32/base.h"
#include "win32/window.h"

// Messages.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_TOUCH = 0x0240;
constexpr UINT WM_POINTERUPDATE = 0x0245;
constexpr UINT WM_POINTERDOWN = 0x0246;
constexpr UINT WM_POINTERUP = 0x0247;
constexpr UINT WM_POINTERLEAVE = 0x024A;
constexpr UINT WM_POINTERACTIVATE = 0x024B;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_APP = 0x8000;

constexpr int VK_UP = 0x26;
constexpr int VK_DOWN = 0x28;
constexpr int WHEEL_DELTA = 120;

inline short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }
inline WORD GET_POINTERID_WPARAM(WPARAM w) { return LOWORD(w); }

// Mouse tracking.
constexpr DWORD TME_LEAVE = 0x00000002;
struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = 0;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// Touch input. Co-ordinates are screen pixels in hundredths.
using HTOUCHINPUT = struct HTOUCHINPUT__*;
using ULONG = unsigned long;
constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
constexpr DWORD TOUCHEVENTF_UP = 0x0004;
struct TOUCHINPUT {
  long x = 0;
  long y = 0;
  HANDLE hSource = nullptr;
  DWORD dwID = 0;
  DWORD dwFlags = 0;
  DWORD dwMask = 0;
  DWORD dwTime = 0;
  std::uintptr_t dwExtraInfo = 0;
  DWORD cxContact = 0;
  DWORD cyContact = 0;
};
BOOL RegisterTouchWindow(HWND window, ULONG flags);
BOOL UnregisterTouchWindow(HWND window);
// The extra information of the message being handled.
LPARAM GetMessageExtraInfo();
// Copies up to `count` points of the handle; fails (ERROR_INVALID_HANDLE)
// for a handle that is not open, and with a bad size or count.
BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* points, int size);
BOOL CloseTouchInputHandle(HTOUCHINPUT input);

// Paint state: a window is invalid from InvalidateRect until ValidateRect.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);

namespace qor::win32 {

// The address of a function of the user-interface library by its name, as
// the system's lookup by name answers it; null for names it does not
// offer (the touch functions while touch is switched off).
void* GetUser32ProcAddress(const char* name);

// Whether the five touch functions exist, and whether RegisterTouchWindow
// succeeds. Both true by default.
void SetTouchFunctionsPresent(bool present);
void SetTouchRegistrationWorks(bool works);
bool IsTouchWindow(HWND window);
// The extra information GetMessageExtraInfo answers from now on.
void SetMessageExtraInfo(LPARAM info);
// A touch handle for a WM_TOUCH message's lParam, open until closed.
HTOUCHINPUT CreateTouchInput(const std::vector<TOUCHINPUT>& points);
bool IsTouchInputOpen(HTOUCHINPUT input);
// Makes CloseTouchInputHandle fail (or work again).
void SetTouchCloseFailure(bool fail);

// Whether a leave notice is asked for the window, and the pointer leaving
// it: posts WM_MOUSELEAVE to a window that asked for one and ends the
// request. False when none was asked for.
bool IsMouseLeaveRequested(HWND window);
int MouseLeaveRequests(HWND window);
bool SimulateMouseLeave(HWND window);

// Whether the window was invalidated since it was last validated.
bool IsWindowInvalid(HWND window);
// Validations of the window so far.
int ValidationCount(HWND window);

// Forgets every input and paint setting and state; for tests.
void ResetInput();

}  // namespace qor::win32
