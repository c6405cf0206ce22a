// The window-input state of the whiteboard's window-message handler: one
// per loaded library, touched only by BindWindows, OffScreenBindWindows and
// handleWindowsProc (the host calls the handler from the window's thread
// alone). tavlaUninitialize leaves it as it is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "RenderMsg.h"
#include "win32/input.h"

// Touch offered by the system and the bound window registered for it.
extern int32_t g_bSupportTouch;
// Set between WM_POINTERACTIVATE and WM_POINTERLEAVE: WM_TOUCH then repeats
// what the pointer messages carry.
extern uint8_t win8_touch_flag;
// The two tracked pointers, -1 when free.
extern int32_t g_pointerId;
extern int32_t g_pointerId1;

namespace tavla {

// Extra information of mouse messages synthesised from touch.
constexpr uint32_t kTouchSignatureMask = 0xFF515700u;
// Up and down arrows move the view by this many pixels.
constexpr int32_t kKeyScrollStep = 10;
// Wheel steps become a scale ratio of this much per notch.
constexpr float kWheelScaleStep = 0.05f;

// The waits of the synchronous render calls; tests shorten them.
struct WindowInputTimings {
  std::chrono::milliseconds offScreenBindWait = kOffScreenBindWait;
  std::chrono::milliseconds resizeRepaintWait = kResizeWait;
};
WindowInputTimings& CurrentWindowInputTimings();

// The rest of the state, for tests.
struct WindowInputState {
  int32_t pointerX = 0, pointerY = 0;    // first pointer's last client position
  int32_t pointer1X = 0, pointer1Y = 0;  // second pointer's
  int32_t keyScrollOffset = 0;
  uint8_t mouseTracking = 0;
  uint8_t offScreen = 0;
};
WindowInputState& CurrentWindowInputState();
// Back to the state at load; for tests only.
void ResetWindowInputForTesting();

}  // namespace tavla
