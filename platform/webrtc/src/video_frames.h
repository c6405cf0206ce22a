// Picture helpers of the video engine: copies, rotation, mirroring,
// scaling and JPEG encoding of I420 frames (libyuv, libjpeg).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/CameraFrames.h"
#include "webrtc/video_codec.h"

namespace vantor_rtc {

// Copies a tightly packed picture into `out` (strides = widths).
void CopyPicture(const devices::I420Picture& picture, I420VideoFrame* out);
// `src` scaled to `width` x `height` (a plain copy when the size is equal).
void ScaleFrame(const I420VideoFrame& src, int width, int height, I420VideoFrame* out);
// Rotated clockwise by 90, 180 or 270 degrees; any other value copies.
void RotateFrame(const I420VideoFrame& src, int degrees, I420VideoFrame* out);
// Mirrored about the y axis (left to right) and/or the x axis (upside down).
void MirrorFrame(const I420VideoFrame& src, bool yAxis, bool xAxis, I420VideoFrame* out);
// Mean of the luma plane.
int MeanLuma(const I420VideoFrame& frame);

// A JPEG of the frame (quality 90); false when encoding failed.
bool EncodeJpeg(const I420VideoFrame& frame, std::vector<uint8_t>* out);

}  // namespace vantor_rtc
