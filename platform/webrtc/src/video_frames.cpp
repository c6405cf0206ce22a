#include "video_frames.h"

#include <jpeglib.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

void Allocate(I420VideoFrame* frame, int width, int height) {
  if (frame->width() != width || frame->height() != height || frame->stride(kYPlane) != width) {
    frame->CreateEmptyFrame(width, height, width, (width + 1) / 2, (width + 1) / 2);
  }
}

void CopyTimes(const I420VideoFrame& from, I420VideoFrame* to) {
  to->set_timestamp(from.timestamp());
  to->set_ntp_time_ms(from.ntp_time_ms());
  to->set_render_time_ms(from.render_time_ms());
}

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(error->jump, 1);
}

}  // namespace

void CopyPicture(const devices::I420Picture& picture, I420VideoFrame* out) {
  Allocate(out, picture.width, picture.height);
  std::memcpy(out->buffer(kYPlane), picture.y.data(), picture.y.size());
  std::memcpy(out->buffer(kUPlane), picture.u.data(), picture.u.size());
  std::memcpy(out->buffer(kVPlane), picture.v.data(), picture.v.size());
}

void ScaleFrame(const I420VideoFrame& src, int width, int height, I420VideoFrame* out) {
  Allocate(out, width, height);
  libyuv::I420Scale(src.buffer(kYPlane), src.stride(kYPlane), src.buffer(kUPlane), src.stride(kUPlane),
                    src.buffer(kVPlane), src.stride(kVPlane), src.width(), src.height(), out->buffer(kYPlane),
                    out->stride(kYPlane), out->buffer(kUPlane), out->stride(kUPlane), out->buffer(kVPlane),
                    out->stride(kVPlane), width, height, libyuv::kFilterBilinear);
  CopyTimes(src, out);
}

void RotateFrame(const I420VideoFrame& src, int degrees, I420VideoFrame* out) {
  libyuv::RotationMode mode = libyuv::kRotate0;
  if (degrees == 90) mode = libyuv::kRotate90;
  if (degrees == 180) mode = libyuv::kRotate180;
  if (degrees == 270) mode = libyuv::kRotate270;
  const bool swap = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
  Allocate(out, swap ? src.height() : src.width(), swap ? src.width() : src.height());
  libyuv::I420Rotate(src.buffer(kYPlane), src.stride(kYPlane), src.buffer(kUPlane), src.stride(kUPlane),
                     src.buffer(kVPlane), src.stride(kVPlane), out->buffer(kYPlane), out->stride(kYPlane),
                     out->buffer(kUPlane), out->stride(kUPlane), out->buffer(kVPlane), out->stride(kVPlane),
                     src.width(), src.height(), mode);
  CopyTimes(src, out);
}

void MirrorFrame(const I420VideoFrame& src, bool yAxis, bool xAxis, I420VideoFrame* out) {
  const int w = src.width(), h = src.height();
  Allocate(out, w, h);
  // libyuv mirrors left to right; a negative height reads upside down.
  const int height = xAxis ? -h : h;
  if (yAxis) {
    libyuv::I420Mirror(src.buffer(kYPlane), src.stride(kYPlane), src.buffer(kUPlane), src.stride(kUPlane),
                       src.buffer(kVPlane), src.stride(kVPlane), out->buffer(kYPlane), out->stride(kYPlane),
                       out->buffer(kUPlane), out->stride(kUPlane), out->buffer(kVPlane), out->stride(kVPlane), w,
                       height);
  } else {
    libyuv::I420Copy(src.buffer(kYPlane), src.stride(kYPlane), src.buffer(kUPlane), src.stride(kUPlane),
                     src.buffer(kVPlane), src.stride(kVPlane), out->buffer(kYPlane), out->stride(kYPlane),
                     out->buffer(kUPlane), out->stride(kUPlane), out->buffer(kVPlane), out->stride(kVPlane), w,
                     height);
  }
  CopyTimes(src, out);
}

int MeanLuma(const I420VideoFrame& frame) {
  if (frame.IsZeroSize()) return 0;
  uint64_t sum = 0;
  for (int r = 0; r < frame.height(); ++r) {
    const uint8_t* row = frame.buffer(kYPlane) + static_cast<size_t>(r) * frame.stride(kYPlane);
    for (int c = 0; c < frame.width(); ++c) sum += row[c];
  }
  return static_cast<int>(sum / (static_cast<uint64_t>(frame.width()) * frame.height()));
}

bool EncodeJpeg(const I420VideoFrame& frame, std::vector<uint8_t>* out) {
  if (frame.IsZeroSize() || out == nullptr) return false;
  const int w = frame.width(), h = frame.height();
  // libyuv's RAW is R, G, B in memory, as libjpeg takes it.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  libyuv::I420ToRAW(frame.buffer(kYPlane), frame.stride(kYPlane), frame.buffer(kUPlane), frame.stride(kUPlane),
                    frame.buffer(kVPlane), frame.stride(kVPlane), rgb.data(), w * 3, w, h);
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(info.next_scanline) * w * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out->assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

}  // namespace vantor_rtc
