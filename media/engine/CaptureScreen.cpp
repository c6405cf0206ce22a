#include "CaptureScreen.h"

#include <cstring>

namespace gdi = qor::gdi;

void MonitorRect::Set(int l, int r, int t, int b) {
  if (l >= r || t >= b) return;
  left = l;
  right = r;
  top = t;
  bottom = b;
  width = r - l;
  height = b - t;
}

CaptureScreen::CaptureScreen() {
  monitorCount_ = gdi::GetSystemMetrics(gdi::SM_CMONITORS);
  // One entry per monitor counted, so that a fourth monitor is not lost.
  monitors_ = new MonitorRect[monitorCount_ > 0 ? monitorCount_ : 1];
  gdi::EnumDisplayMonitors(nullptr, nullptr, &CaptureScreen::MonitorEnumProc, reinterpret_cast<LPARAM>(this));
}

CaptureScreen::~CaptureScreen() {
  FreeDib();
  delete[] monitors_;
}

BOOL CaptureScreen::MonitorEnumProc(HMONITOR monitor, HDC dc, RECT*, LPARAM data) {
  auto* self = reinterpret_cast<CaptureScreen*>(data);
  // A monitor added since the count has no entry.
  if (self->enumIndex_ + 1 >= self->monitorCount_) return FALSE;
  ++self->enumIndex_;
  gdi::MONITORINFOEXW info;
  info.cbSize = sizeof(info);
  if (!gdi::GetMonitorInfoW(monitor, &info)) return FALSE;
  MonitorRect& entry = self->monitors_[self->enumIndex_];
  entry.Set(info.rcMonitor.left, info.rcMonitor.right, info.rcMonitor.top, info.rcMonitor.bottom);
  entry.monitor = monitor;
  entry.dc = dc;
  return TRUE;
}

int CaptureScreen::GetMonitors(MonitorRect** table) {
  if (table != nullptr) *table = monitors_;
  return monitorCount_;
}

void CaptureScreen::FreeDib() {
  if (image_ == nullptr) return;
  gdi::GlobalUnlock(image_);
  gdi::GlobalFree(image_);
  image_ = nullptr;
}

HCURSOR CaptureScreen::GetCursorHandle() {
  gdi::CURSORINFO info{};
  info.cbSize = sizeof(info);
  if (gdi::GetCursorInfo(&info)) return info.hCursor;
  return gdi::GetCursor();
}

gdi::HGLOBAL CaptureScreen::BitmapToDib(gdi::HBITMAP bitmap, int bits) {
  gdi::BITMAP bm{};
  if (gdi::GetObjectW(bitmap, sizeof(bm), &bm) == 0) return nullptr;
  const uint32_t palette = bits <= 8 ? (1u << bits) : 0;
  const uint32_t stride = ((static_cast<uint32_t>(bits) * static_cast<uint32_t>(bm.bmWidth) + 31) / 32) * 4;
  const size_t total = sizeof(gdi::BITMAPINFOHEADER) + palette * 4 + static_cast<size_t>(stride) * bm.bmHeight;
  gdi::HGLOBAL memory = gdi::GlobalAlloc(gdi::GMEM_MOVEABLE | gdi::GMEM_ZEROINIT, total);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<gdi::BITMAPINFOHEADER*>(gdi::GlobalLock(memory));
  header->biSize = sizeof(gdi::BITMAPINFOHEADER);
  header->biWidth = bm.bmWidth;
  header->biHeight = bm.bmHeight;
  header->biPlanes = 1;
  header->biBitCount = static_cast<uint16_t>(bits);
  header->biCompression = gdi::BI_RGB;
  header->biSizeImage = stride * static_cast<uint32_t>(bm.bmHeight);
  header->biClrUsed = palette;
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  gdi::GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight),
                 reinterpret_cast<uint8_t*>(header) + header->biSize + palette * 4,
                 reinterpret_cast<gdi::BITMAPINFO*>(header), gdi::DIB_RGB_COLORS);
  gdi::DeleteDC(dc);
  gdi::GlobalUnlock(memory);
  return memory;
}

void* CaptureScreen::CaptureToDib(HWND window, int left, int top, int width, int height) {
  HDC screen = gdi::GetDC(window);
  HDC memory = gdi::CreateCompatibleDC(screen);
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = gdi::SelectObject(memory, bitmap);
  const DWORD rop = layeredWindows_ ? (gdi::SRCCOPY | gdi::CAPTUREBLT) : gdi::SRCCOPY;
  gdi::BitBlt(memory, 0, 0, width, height, screen, left, top, rop);
  if (drawCursor_) {
    POINT position;
    gdi::GetCursorPos(&position);
    position.x -= left;
    position.y -= top;
    cursor_ = GetCursorHandle();
    gdi::ICONINFO icon{};
    if (gdi::GetIconInfo(reinterpret_cast<HICON>(cursor_), &icon)) {
      position.x -= static_cast<LONG>(icon.xHotspot);
      position.y -= static_cast<LONG>(icon.yHotspot);
      if (icon.hbmMask != nullptr) gdi::DeleteObject(icon.hbmMask);
      if (icon.hbmColor != nullptr) gdi::DeleteObject(icon.hbmColor);
    }
    gdi::DrawIconEx(memory, position.x, position.y, reinterpret_cast<HICON>(cursor_), 0, 0, 0, nullptr,
                    gdi::DI_NORMAL | gdi::DI_COMPAT | gdi::DI_DEFAULTSIZE);
  }
  gdi::SelectObject(memory, previous);
  image_ = BitmapToDib(bitmap, bitsPerPixel_);
  void* locked = image_ != nullptr ? gdi::GlobalLock(image_) : nullptr;
  gdi::DeleteObject(bitmap);
  gdi::DeleteDC(memory);
  gdi::ReleaseDC(window, screen);
  return locked;
}

int CaptureScreen::Capture(uint8_t** pixels, int* imageSize, int* width, int* height, int left, int top,
                           int captureWidth, int captureHeight) {
  FreeDib();
  auto* header =
      static_cast<gdi::BITMAPINFOHEADER*>(CaptureToDib(nullptr, left, top, captureWidth, captureHeight));
  if (header == nullptr) return kNoImage;
  *width = header->biWidth;
  *height = header->biHeight;
  *imageSize = static_cast<int>(header->biSizeImage);
  *pixels = reinterpret_cast<uint8_t*>(header) + header->biSize + header->biClrUsed * 4;
  return 0;
}
