#include <libyuv/convert_argb.h>

#include "gdi/gdi.h"
#include "webrtc/trace.h"
#include "webrtc/video_render.h"

namespace vantor_rtc {

namespace gdi = qor::gdi;

// ------------------------------------------------------------ module

VideoRenderWindowsImpl::VideoRenderWindowsImpl(int32_t id, void* window, bool fullScreen)
    : id_(id), window_(window), fullScreen_(fullScreen), type_(kRenderDirect3D9) {
  // No Direct3D 9 object can be made on this platform.
  VANTOR_TRACE(kTraceWarning, kTraceVideoRenderer, id_, "%s Not support 3D9",
               "vantor_rtc::VideoRenderWindowsImpl::VideoRenderWindowsImpl");
  type_ = kRenderGDI;
}

VideoRenderWindowsImpl::~VideoRenderWindowsImpl() = default;

int32_t VideoRenderWindowsImpl::Init() {
  if (type_ == kRenderGDI) renderer_ = std::make_unique<VideoRenderGDI>(window_, fullScreen_);
  if (!renderer_) return -1;
  return renderer_->Init();
}

// ------------------------------------------------------------ channel

GDIChannel::GDIChannel(void* window, uint32_t zOrder, float left, float top, float right, float bottom)
    : zOrder_(zOrder),
      left_(left),
      top_(top),
      right_(right),
      bottom_(bottom),
      window_(window),
      dc_(gdi::GetDC(static_cast<HWND>(window))) {}

GDIChannel::~GDIChannel() {
  if (dc_ != nullptr) gdi::ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(dc_));
}

void GDIChannel::SetStreamSettings(uint32_t zOrder, float left, float top, float right, float bottom) {
  zOrder_ = zOrder;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

void GDIChannel::GetStreamSettings(uint32_t& zOrder, float& left, float& top, float& right, float& bottom) const {
  zOrder = zOrder_;
  left = left_;
  top = top_;
  right = right_;
  bottom = bottom_;
}

int32_t GDIChannel::RenderFrame(uint32_t, I420VideoFrame& frame) {
  if (dc_ == nullptr) return -1;
  const int w = frame.width(), h = frame.height();
  const int64_t size = static_cast<int64_t>(w) * 4 * h;
  if (size <= 0) return -1;
  if (size != bufferSize_) {
    buffer_.assign(static_cast<size_t>(size) + 1, 0);
    bufferSize_ = size;
    ++allocations_;
  }
  libyuv::I420ToARGB(frame.buffer(kYPlane), frame.stride(kYPlane), frame.buffer(kUPlane), frame.stride(kUPlane),
                     frame.buffer(kVPlane), frame.stride(kVPlane), buffer_.data(), w * 4, w, h);
  HDC windowDc = static_cast<HDC>(dc_);
  gdi::HBITMAP bitmap = gdi::CreateBitmap(w, h, 1, 32, buffer_.data());
  HDC memory = gdi::CreateCompatibleDC(windowDc);
  HGDIOBJ previous = gdi::SelectObject(memory, bitmap);
  RECT rect;
  GetClientRect(static_cast<HWND>(window_), &rect);
  gdi::SetStretchBltMode(windowDc, gdi::COLORONCOLOR);
  gdi::StretchBlt(windowDc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, w, h, gdi::SRCCOPY);
  gdi::SelectObject(memory, previous);
  gdi::DeleteObject(bitmap);
  gdi::DeleteDC(memory);
  return 0;
}

// ------------------------------------------------------------ renderer

VideoRenderGDI::VideoRenderGDI(void* window, bool fullScreen) : window_(window), fullScreen_(fullScreen) {}

VideoRenderGDI::~VideoRenderGDI() {
  std::lock_guard<std::mutex> guard(lock_);
  channels_.clear();
  zOrders_.clear();
}

int32_t VideoRenderGDI::Init() { return window_ != nullptr ? 0 : -1; }

VideoRenderCallback* VideoRenderGDI::CreateChannel(uint32_t streamId, uint32_t zOrder, float left, float top,
                                                   float right, float bottom) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint16_t id = static_cast<uint16_t>(streamId);
  if (channels_.count(id) != 0) {
    for (auto it = zOrders_.begin(); it != zOrders_.end();) it = it->second == id ? zOrders_.erase(it) : std::next(it);
    channels_.erase(id);
  }
  auto channel = std::make_unique<GDIChannel>(window_, zOrder, left, top, right, bottom);
  GDIChannel* out = channel.get();
  channels_[id] = std::move(channel);
  zOrders_.emplace(zOrder, id);
  return out;
}

int32_t VideoRenderGDI::DeleteChannel(uint32_t streamId) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint16_t id = static_cast<uint16_t>(streamId);
  for (auto it = zOrders_.begin(); it != zOrders_.end();) it = it->second == id ? zOrders_.erase(it) : std::next(it);
  auto found = channels_.find(id);
  if (found == channels_.end()) return -1;
  channels_.erase(found);
  return 0;
}

int32_t VideoRenderGDI::GetStreamSettings(uint32_t, uint16_t streamId, uint32_t& zOrder, float& left, float& top,
                                          float& right, float& bottom) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = channels_.find(streamId);
  if (found == channels_.end()) {
    VANTOR_TRACE(kTraceError, kTraceVideoRenderer, -1, "Direct3D render failed to find channel");
    return -1;
  }
  found->second->GetStreamSettings(zOrder, left, top, right, bottom);
  return 0;
}

static int32_t NotSupported(int32_t result) {
  VANTOR_TRACE(kTraceWarning, kTraceVideoRenderer, -1, "Not supported.");
  return result;
}

int32_t VideoRenderGDI::StartRender() { return NotSupported(0); }
int32_t VideoRenderGDI::StopRender() { return NotSupported(0); }
bool VideoRenderGDI::IsFullScreen() { return fullScreen_; }
int32_t VideoRenderGDI::SetCropping(uint32_t, uint16_t, float, float, float, float) { return NotSupported(0); }

int32_t VideoRenderGDI::ConfigureRenderer(uint32_t, uint16_t streamId, unsigned int zOrder, float left, float top,
                                          float right, float bottom) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = channels_.find(streamId);
  if (found == channels_.end()) {
    VANTOR_TRACE(kTraceError, kTraceVideoRenderer, -1, "Direct3D render failed to find channel");
    return -1;
  }
  found->second->SetStreamSettings(zOrder, left, top, right, bottom);
  for (auto it = zOrders_.begin(); it != zOrders_.end();) it = it->second == streamId ? zOrders_.erase(it) : std::next(it);
  zOrders_.emplace(zOrder, streamId);
  return 0;
}

int32_t VideoRenderGDI::SetTransparentBackground(bool) { return NotSupported(0); }
int32_t VideoRenderGDI::SetText(uint8_t, const uint8_t*, int32_t, uint32_t, uint32_t, float, float, float, float) {
  return NotSupported(0);
}
int32_t VideoRenderGDI::SetBitmap(const void*, uint8_t, const void*, float, float, float, float) {
  return NotSupported(0);
}
int32_t VideoRenderGDI::ChangeWindow(void*) { return NotSupported(-1); }

int32_t VideoRenderGDI::GetGraphicsMemory(uint64_t& totalMemory, uint64_t& availableMemory) {
  totalMemory = 0;
  availableMemory = 0;
  return 0;
}

}  // namespace vantor_rtc
