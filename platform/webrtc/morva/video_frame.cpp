/*
 * Holds pictures as planar I420 and draws them in a window or converts them to another pixel
 * format. Copy and Wrap check the geometry first and return null if it is bad. Copy then owns its
 * planes in one block, while Wrap points into memory that a shared owner keeps alive. Readers use
 * the same plane pointers and strides either way, as ConvertFromI420 and the window renderer do.
 */
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

#include <cstring>

#include "gdi/gdi.h"
#include "webrtc/morva_video_frame.h"

namespace morva_media_kit {

bool I420Buffer::Valid(int width, int height, const uint8_t* y, int strideY, const uint8_t* u, int strideU,
                       const uint8_t* v, int strideV) {
  // Chroma is half size, rounded up: a width of 5 needs chroma strides of at least 3. Plane
  // lengths are not known here, so the caller answers for them.
  return y != nullptr && u != nullptr && v != nullptr && width > 0 && height > 0 && strideY > 0 && strideU > 0 &&
         strideV > 0 && width <= kMaxI420Stride && height <= kMaxI420Stride && strideY <= kMaxI420Stride &&
         strideU <= kMaxI420Stride && strideV <= kMaxI420Stride && strideY >= width && strideU >= (width + 1) / 2 &&
         strideV >= (width + 1) / 2;
}

std::shared_ptr<I420Buffer> I420Buffer::Copy(int width, int height, const uint8_t* y, int strideY, const uint8_t* u,
                                             int strideU, const uint8_t* v, int strideV) {
  if (!Valid(width, height, y, strideY, u, strideU, v, strideV)) return nullptr;
  auto b = std::make_shared<I420Buffer>();
  b->width_ = width;
  b->height_ = height;
  b->strideY_ = strideY;
  b->strideU_ = strideU;
  b->strideV_ = strideV;
  const size_t chromaRows = static_cast<size_t>((height + 1) / 2);
  const size_t sizeY = static_cast<size_t>(strideY) * height;
  const size_t sizeU = static_cast<size_t>(strideU) * chromaRows;
  const size_t sizeV = static_cast<size_t>(strideV) * chromaRows;
  b->data_.resize(sizeY + sizeU + sizeV);
  // Whole strides are copied, padding included, so each source plane must be readable to the end
  // of its last row's stride.
  std::memcpy(b->data_.data(), y, sizeY);
  std::memcpy(b->data_.data() + sizeY, u, sizeU);
  std::memcpy(b->data_.data() + sizeY + sizeU, v, sizeV);
  // Set only after the resize, which decides where the block lies.
  b->y_ = b->data_.data();
  b->u_ = b->data_.data() + sizeY;
  b->v_ = b->data_.data() + sizeY + sizeU;
  return b;
}

std::shared_ptr<I420Buffer> I420Buffer::Wrap(int width, int height, const uint8_t* y, int strideY, const uint8_t* u,
                                             int strideU, const uint8_t* v, int strideV,
                                             std::shared_ptr<const void> owner) {
  // An owner is required because nothing else would keep the borrowed planes alive as long as the
  // buffer.
  if (!owner || !Valid(width, height, y, strideY, u, strideU, v, strideV)) return nullptr;
  auto b = std::make_shared<I420Buffer>();
  b->width_ = width;
  b->height_ = height;
  b->strideY_ = strideY;
  b->strideU_ = strideU;
  b->strideV_ = strideV;
  b->y_ = y;
  b->u_ = u;
  b->v_ = v;
  b->owner_ = std::move(owner);
  return b;
}

int ConvertFromI420(const VideoFrame& frame, uint32_t fourcc, int dstStride, uint8_t* dst) {
  const auto& b = frame.video_frame_buffer();
  if (!b || dst == nullptr) return -1;
  return libyuv::ConvertFromI420(b->DataY(), b->StrideY(), b->DataU(), b->StrideU(), b->DataV(), b->StrideV(), dst,
                                 dstStride, b->width(), b->height(), fourcc);
}

namespace {

namespace gdi = qor::gdi;

class WindowRenderer : public VideoRenderer {
 public:
  explicit WindowRenderer(void* window) : window_(static_cast<HWND>(window)) {}
  void OnFrame(const VideoFrame& frame) override {
    const auto& b = frame.video_frame_buffer();
    if (!b) return;
    HDC dc = gdi::GetDC(window_);
    if (dc == nullptr) return;  // no surface: the frame is dropped
    const int w = b->width(), h = b->height();
    // Kept between frames so that a steady size needs no new allocation; 640 x 480 takes 1,228,800
    // bytes.
    pixels_.resize(static_cast<size_t>(w) * h * 4);
    // libyuv's ARGB lies in memory as B, G, R, A, the order of a 32-bit Windows bitmap.
    libyuv::I420ToARGB(b->DataY(), b->StrideY(), b->DataU(), b->StrideU(), b->DataV(), b->StrideV(), pixels_.data(),
                       w * 4, w, h);
    gdi::HBITMAP bitmap = gdi::CreateBitmap(w, h, 1, 32, pixels_.data());
    HDC memory = gdi::CreateCompatibleDC(dc);
    HGDIOBJ previous = gdi::SelectObject(memory, bitmap);
    RECT rect;
    GetClientRect(window_, &rect);
    gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
    gdi::StretchBlt(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, w, h, gdi::SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context, so the previous
    // one goes back first.
    gdi::SelectObject(memory, previous);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(memory);
    gdi::ReleaseDC(window_, dc);
  }

 private:
  HWND window_;
  std::vector<uint8_t> pixels_;
};

class DroppingRenderer : public VideoRenderer {
 public:
  void OnFrame(const VideoFrame&) override {}
};

}  // namespace

VideoRenderer* VideoRenderer::Create(void* window, size_t, size_t) {
  // A null or dead window still yields a renderer, one that ignores its frames. Either result
  // comes from new and belongs to the caller.
  if (window == nullptr || !IsWindow(static_cast<HWND>(window))) return new DroppingRenderer;
  return new WindowRenderer(window);
}

}  // namespace morva_media_kit
