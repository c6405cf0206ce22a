#include "video_renderer.h"

#include <libyuv.h>

#include <vector>

#include "gdi/gdi.h"
#include "win32/window.h"

namespace vantor_live_kit {
namespace {

class NullRenderer : public VideoRenderer {
 public:
  void OnFrame(const vantor_live_rtc::VideoFrame&) override { ++received_; }
};

class WindowRenderer : public VideoRenderer {
 public:
  explicit WindowRenderer(HWND window) : window_(window) {}
  void OnFrame(const vantor_live_rtc::VideoFrame& frame) override {
    // Only the second, fourth, ... picture is drawn.
    if (++received_ % 2 != 0 || frame.buffer == nullptr) return;
    const vantor_rtc::I420VideoFrame& f = *frame.buffer;
    const int w = f.width(), h = f.height();
    if (w <= 0 || h <= 0) return;
    pixels_.resize(static_cast<size_t>(w) * h);
    // libyuv's "ARGB" is B, G, R, A in memory, the bitmap's order.
    libyuv::I420ToARGB(f.buffer(vantor_rtc::kYPlane), f.stride(vantor_rtc::kYPlane), f.buffer(vantor_rtc::kUPlane),
                       f.stride(vantor_rtc::kUPlane), f.buffer(vantor_rtc::kVPlane), f.stride(vantor_rtc::kVPlane),
                       reinterpret_cast<uint8_t*>(pixels_.data()), w * 4, w, h);
    RECT client{};
    if (!GetClientRect(window_, &client)) return;
    HDC dc = qor::gdi::GetDC(window_);
    if (dc == nullptr) return;
    HDC memory = qor::gdi::CreateCompatibleDC(dc);
    auto bitmap = qor::gdi::CreateBitmap(w, h, 1, 32, pixels_.data());
    HGDIOBJ previous = qor::gdi::SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
    qor::gdi::SetStretchBltMode(dc, qor::gdi::COLORONCOLOR);
    qor::gdi::StretchBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, memory, 0, 0, w, h,
                         qor::gdi::SRCCOPY);
    qor::gdi::SelectObject(memory, previous);
    qor::gdi::DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    qor::gdi::DeleteDC(memory);
    qor::gdi::ReleaseDC(window_, dc);
    ++drawn_;
  }

 private:
  HWND window_;
  std::vector<uint32_t> pixels_;
};

}  // namespace

std::unique_ptr<VideoRenderer> VideoRenderer::Create(void* window, int, int) {
  if (window == nullptr) return std::make_unique<NullRenderer>();
  return std::make_unique<WindowRenderer>(static_cast<HWND>(window));
}

}  // namespace vantor_live_kit
