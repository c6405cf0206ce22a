// The screen grabber of the call recorder: a rectangle of the desktop with
// the mouse cursor drawn in, as a 24-bit bottom-up DIB, and the table of
// the monitors read once at construction.
//
// Not safe for concurrent use: the recorder makes it on the thread that
// starts a screen recording and then uses it only from its capture thread.
#pragma once

#include <cstdint>

#include "gdi/screen.h"

// One monitor's full rectangle in desktop coordinates; zero when unset.
struct MonitorRect {
  int left = 0, right = 0, top = 0, bottom = 0;
  int width = 0, height = 0;
  HMONITOR monitor = nullptr;
  HDC dc = nullptr;
  // Keeps the entry as it was for an empty rectangle.
  void Set(int l, int r, int t, int b);
};

class CaptureScreen {
 public:
  static constexpr int kNoImage = -198;

  CaptureScreen();
  ~CaptureScreen();
  CaptureScreen(const CaptureScreen&) = delete;
  CaptureScreen& operator=(const CaptureScreen&) = delete;

  // The monitor count; *table gets the grabber's table (one entry per
  // monitor counted), valid while the grabber lives.
  int GetMonitors(MonitorRect** table);
  // 0, or kNoImage when no image could be made. *pixels points into the
  // grabber's last image: valid until the next capture or its destruction.
  int Capture(uint8_t** pixels, int* imageSize, int* width, int* height, int left, int top, int captureWidth,
              int captureHeight);

 private:
  static BOOL MonitorEnumProc(HMONITOR monitor, HDC dc, RECT* rect, LPARAM data);
  // The locked DIB of the grab, or null.
  void* CaptureToDib(HWND window, int left, int top, int width, int height);
  qor::gdi::HGLOBAL BitmapToDib(qor::gdi::HBITMAP bitmap, int bits);
  HCURSOR GetCursorHandle();
  void FreeDib();

  int monitorCount_ = 0;
  MonitorRect* monitors_ = nullptr;
  int enumIndex_ = -1;
  qor::gdi::HGLOBAL image_ = nullptr;
  HCURSOR cursor_ = nullptr;
  const int bitsPerPixel_ = 24;
  const bool drawCursor_ = true;
  const bool layeredWindows_ = true;
};
