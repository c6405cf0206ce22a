#include "webrtc/desktop_capture.h"

#include <algorithm>
#include <atomic>

#include "gdi/desktop.h"

namespace vantor_rtc {
namespace {

std::atomic<bool> g_screenFails{false};
std::atomic<bool> g_windowFails{false};

}  // namespace

void SetDesktopCapturerCreationFails(bool screen, bool window) {
  g_screenFails = screen;
  g_windowFails = window;
}

DesktopFrame::DesktopFrame(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0)) {}

// ------------------------------------------------------------------ screen

ScreenCapturerWinGdi::ScreenCapturerWinGdi() : desktop_(std::make_unique<qor::gdi::XDesktop>()) {}
ScreenCapturerWinGdi::~ScreenCapturerWinGdi() = default;

ScreenCapturerWinGdi* ScreenCapturerWinGdi::Create(const DesktopCaptureOptions&) {
  if (g_screenFails) return nullptr;
  auto* capturer = new ScreenCapturerWinGdi();
  if (!capturer->desktop_->ok()) {
    delete capturer;
    return nullptr;
  }
  return capturer;
}

void ScreenCapturerWinGdi::Start(Callback* callback) { callback_ = callback; }

bool ScreenCapturerWinGdi::Rect(int id, int* x, int* y, int* width, int* height) {
  qor::gdi::DesktopRect r;
  if (id == kFullDesktopScreenId) {
    r = desktop_->Root();
  } else {
    const auto monitors = desktop_->Monitors();
    if (id < 0 || static_cast<size_t>(id) >= monitors.size()) return false;
    r = monitors[static_cast<size_t>(id)];
  }
  if (r.empty()) return false;
  *x = r.x;
  *y = r.y;
  *width = r.width;
  *height = r.height;
  return true;
}

void ScreenCapturerWinGdi::Capture(const DesktopRegion&) {
  if (callback_ == nullptr) return;
  int x = 0, y = 0, w = 0, h = 0;
  if (!Rect(screen_, &x, &y, &w, &h)) {
    callback_->OnCaptureCompleted(nullptr, kDesktopCaptureFailed, nullptr);
    return;
  }
  auto* frame = new DesktopFrame(w, h);
  frame->top_left = {x, y};
  if (!desktop_->Grab({x, y, w, h}, frame->pixels(), w)) {
    delete frame;
    callback_->OnCaptureCompleted(nullptr, kDesktopCaptureFailed, nullptr);
    return;
  }
  callback_->OnCaptureCompleted(frame, kDesktopCaptureOk, nullptr);
}

bool ScreenCapturerWinGdi::GetScreenList(std::vector<int>* screens) {
  const size_t count = desktop_->Monitors().size();
  for (size_t i = 0; i < count; ++i) screens->push_back(static_cast<int>(i));
  return true;
}

bool ScreenCapturerWinGdi::SelectScreen(int id) {
  if (id != kFullDesktopScreenId && (id < 0 || static_cast<size_t>(id) >= desktop_->Monitors().size())) {
    return false;
  }
  screen_ = id;
  return true;
}

bool ScreenCapturerWinGdi::GetScreenRect(int& width, int& height) {
  int x = 0, y = 0;
  return Rect(screen_, &x, &y, &width, &height);
}

void ScreenCapturerWinGdi::ReleaseBuffers() { desktop_->ReleaseBuffers(); }

// ------------------------------------------------------------------ window

CroppingWindowCapturer::CroppingWindowCapturer() : desktop_(std::make_unique<qor::gdi::XDesktop>()) {}
CroppingWindowCapturer::~CroppingWindowCapturer() = default;

CroppingWindowCapturer* CroppingWindowCapturer::Create(const DesktopCaptureOptions&) {
  if (g_windowFails) return nullptr;
  auto* capturer = new CroppingWindowCapturer();
  if (!capturer->desktop_->ok()) {
    delete capturer;
    return nullptr;
  }
  return capturer;
}

void CroppingWindowCapturer::Start(Callback* callback) { callback_ = callback; }

void CroppingWindowCapturer::Capture(const DesktopRegion&) {
  if (callback_ == nullptr) return;
  if (window_ == 0) {
    callback_->OnCaptureCompleted(nullptr, kDesktopCaptureFailed, nullptr);
    return;
  }
  qor::gdi::DesktopRect r;
  switch (desktop_->State(window_, &r)) {
    case qor::gdi::WindowState::kGone:
      callback_->OnCaptureCompleted(nullptr, kDesktopCaptureWindowGone, nullptr);
      return;
    case qor::gdi::WindowState::kIconic:
      callback_->OnCaptureCompleted(nullptr, kDesktopCaptureMinimized, nullptr);
      return;
    case qor::gdi::WindowState::kHidden:
      callback_->OnCaptureCompleted(nullptr, kDesktopCaptureWindowHidden, nullptr);
      return;
    case qor::gdi::WindowState::kNormal:
      break;
  }
  if (r.empty()) {
    callback_->OnCaptureCompleted(nullptr, kDesktopCaptureFailed, nullptr);
    return;
  }
  // The window's area of the screen image: what covers it is captured too.
  auto* frame = new DesktopFrame(r.width, r.height);
  frame->top_left = {r.x, r.y};
  if (!desktop_->Grab(r, frame->pixels(), r.width)) {
    delete frame;
    callback_->OnCaptureCompleted(nullptr, kDesktopCaptureFailed, nullptr);
    return;
  }
  callback_->OnCaptureCompleted(frame, kDesktopCaptureOk, nullptr);
}

bool CroppingWindowCapturer::GetWindowList(std::vector<Window>* windows) {
  for (const auto& w : desktop_->Windows(kMaxTitleLength)) {
    windows->push_back({static_cast<int>(w.id), w.title});
  }
  return true;
}

bool CroppingWindowCapturer::SelectWindow(int id) {
  const auto window = static_cast<unsigned long>(static_cast<unsigned int>(id));
  qor::gdi::WindowState state = desktop_->State(window, nullptr);
  if (state == qor::gdi::WindowState::kIconic) {
    if (!desktop_->Restore(window)) return false;
    state = desktop_->State(window, nullptr);
  }
  if (state != qor::gdi::WindowState::kNormal) return false;
  window_ = window;
  return true;
}

bool CroppingWindowCapturer::BringSelectedWindowToFront() { return window_ != 0 && desktop_->Raise(window_); }

bool CroppingWindowCapturer::GetWindowRect(int& width, int& height) {
  qor::gdi::DesktopRect r;
  if (window_ == 0 || desktop_->State(window_, &r) != qor::gdi::WindowState::kNormal || r.empty()) return false;
  width = r.width;
  height = r.height;
  return true;
}

// ------------------------------------------------------------------ cursor

MouseCursorMonitorWin::MouseCursorMonitorWin() : desktop_(std::make_unique<qor::gdi::XDesktop>()) {}
MouseCursorMonitorWin::~MouseCursorMonitorWin() = default;

MouseCursorMonitorWin* MouseCursorMonitorWin::Create(int) {
  auto* monitor = new MouseCursorMonitorWin();
  if (!monitor->desktop_->ok()) {
    delete monitor;
    return nullptr;
  }
  return monitor;
}

bool MouseCursorMonitorWin::Capture(MouseCursor* cursor) {
  qor::gdi::DesktopCursor c;
  if (!desktop_->Cursor(&c)) return false;
  cursor->width = c.width;
  cursor->height = c.height;
  cursor->hotspot = {c.xhot, c.yhot};
  cursor->position = {c.x, c.y};
  cursor->argb = std::move(c.argb);
  return true;
}

// ------------------------------------------------------------------ composer

DesktopAndCursorComposer::DesktopAndCursorComposer(DesktopCapturer* capturer, MouseCursorMonitor* monitor)
    : capturer_(capturer), monitor_(monitor) {}
DesktopAndCursorComposer::~DesktopAndCursorComposer() = default;

void DesktopAndCursorComposer::Start(DesktopCapturer::Callback* callback) {
  callback_ = callback;
  capturer_->Start(this);
}

void DesktopAndCursorComposer::Capture(const DesktopRegion& region) { capturer_->Capture(region); }

void DesktopAndCursorComposer::OnCaptureCompleted(DesktopFrame* frame, int code, void* extra) {
  MouseCursor cursor;
  if (frame != nullptr && monitor_ && monitor_->Capture(&cursor)) {
    // Premultiplied "over": dst = src + dst * (1 - alpha).
    const int left = cursor.position.x - cursor.hotspot.x - frame->top_left.x;
    const int top = cursor.position.y - cursor.hotspot.y - frame->top_left.y;
    for (int cy = 0; cy < cursor.height; ++cy) {
      const int y = top + cy;
      if (y < 0 || y >= frame->height()) continue;
      uint32_t* row = frame->pixels() + static_cast<size_t>(y) * frame->width();
      for (int cx = 0; cx < cursor.width; ++cx) {
        const int x = left + cx;
        if (x < 0 || x >= frame->width()) continue;
        const uint32_t src = cursor.argb[static_cast<size_t>(cy) * cursor.width + cx];
        const uint32_t alpha = src >> 24;
        if (alpha == 0) continue;
        const uint32_t dst = row[x];
        uint32_t out = 0xFF000000u;
        for (int shift : {16, 8, 0}) {
          const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
          out |= std::min<uint32_t>(255, s + d * (255 - alpha) / 255) << shift;
        }
        row[x] = out;
      }
    }
  }
  if (callback_ != nullptr) {
    callback_->OnCaptureCompleted(frame, code, extra);
  } else {
    delete frame;
  }
}

}  // namespace vantor_rtc
