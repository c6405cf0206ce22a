// The player kit's decoded pictures: an I420 buffer that owns a copy of
// its planes or holds a decoder's planes in place, a frame that adds rotation and time stamp, the conversion to
// packed pixels, and the window renderer. A frame is read on the thread
// that holds it; buffers are shared and never changed after they are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace morva_media_kit {

// Line sizes and sizes above this are refused by Copy.
constexpr int kMaxI420Stride = 4096;

class I420Buffer {
 public:
  // Copies height rows of Y and (height + 1) / 2 rows of U and V. Null for
  // a missing plane, a zero size or line size, or any above kMaxI420Stride.
  static std::shared_ptr<I420Buffer> Copy(int width, int height, const uint8_t* y, int strideY, const uint8_t* u,
                                          int strideU, const uint8_t* v, int strideV);
  // The planes in place, without a copy: `owner` keeps them alive and
  // unchanged for as long as the buffer lives. The same checks as Copy.
  static std::shared_ptr<I420Buffer> Wrap(int width, int height, const uint8_t* y, int strideY, const uint8_t* u,
                                          int strideU, const uint8_t* v, int strideV, std::shared_ptr<const void> owner);
  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* DataY() const { return y_; }
  const uint8_t* DataU() const { return u_; }
  const uint8_t* DataV() const { return v_; }
  int StrideY() const { return strideY_; }
  int StrideU() const { return strideU_; }
  int StrideV() const { return strideV_; }

 private:
  static bool Valid(int width, int height, const uint8_t* y, int strideY, const uint8_t* u, int strideU,
                    const uint8_t* v, int strideV);
  int width_ = 0, height_ = 0, strideY_ = 0, strideU_ = 0, strideV_ = 0;
  const uint8_t* y_ = nullptr;
  const uint8_t* u_ = nullptr;
  const uint8_t* v_ = nullptr;
  std::vector<uint8_t> data_;  // a copy's planes
  std::shared_ptr<const void> owner_;  // a wrap's planes
};

class VideoFrame {
 public:
  VideoFrame(std::shared_ptr<I420Buffer> buffer, int rotation, int64_t timestamp)
      : buffer_(std::move(buffer)), rotation_(rotation), timestamp_(timestamp) {}
  int width() const { return buffer_ ? buffer_->width() : 0; }
  int height() const { return buffer_ ? buffer_->height() : 0; }
  const std::shared_ptr<I420Buffer>& video_frame_buffer() const { return buffer_; }
  int rotation() const { return rotation_; }
  int64_t timestamp() const { return timestamp_; }

 private:
  std::shared_ptr<I420Buffer> buffer_;
  int rotation_;
  int64_t timestamp_;
};

// libyuv's ConvertFromI420 into `dst` (rows of `dstStride` bytes) in the
// layout of `fourcc` (FOURCC_ABGR stores R, G, B, A bytes). 0 on success.
int ConvertFromI420(const VideoFrame& frame, uint32_t fourcc, int dstStride, uint8_t* dst);

// Draws frames into a window of platform/win32 (through platform/gdi),
// stretched over its client area. Frames are dropped while the window has
// no surface. OnFrame is called on one thread at a time.
class VideoRenderer {
 public:
  // Always a renderer; one for a window that cannot be drawn into drops
  // every frame.
  static VideoRenderer* Create(void* window, size_t width, size_t height);
  virtual ~VideoRenderer() = default;
  virtual void OnFrame(const VideoFrame& frame) = 0;
};

}  // namespace morva_media_kit
