#include "video_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "live_tick.h"

namespace vantor_live_kit {

void VideoFilter::AddSink(vantor_live_rtc::VideoSinkInterface* sink) {
  std::lock_guard<std::mutex> guard(lock_);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void VideoFilter::RemoveSink(vantor_live_rtc::VideoSinkInterface* sink) {
  std::lock_guard<std::mutex> guard(lock_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void VideoFilter::OnFrame(const vantor_live_rtc::VideoFrame& frame) {
  if (frame.buffer == nullptr || frame.buffer->IsZeroSize()) return;
  const vantor_rtc::I420VideoFrame& in = *frame.buffer;
  const int W = in.width(), H = in.height();
  int w = W;
  const int h = H;
  // A portrait picture narrower than 9:16 has too few columns to cut from:
  // it passes uncut.
  if (W < H && H * 9 / 16 <= W) w = H * 9 / 16;
  std::lock_guard<std::mutex> guard(lock_);
  output_.CreateEmptyFrame(w, h, w, (w + 1) / 2, (w + 1) / 2);
  output_.set_timestamp(LiveTickMs());
  output_.set_render_time_ms(LiveNowMs());
  const int dx = std::abs(w - W) / 2;
  for (int row = 0; row < h; ++row) {
    std::memcpy(output_.buffer(vantor_rtc::kYPlane) + row * output_.stride(vantor_rtc::kYPlane),
                in.buffer(vantor_rtc::kYPlane) + row * in.stride(vantor_rtc::kYPlane) + dx, static_cast<size_t>(w));
  }
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  for (int plane : {vantor_rtc::kUPlane, vantor_rtc::kVPlane}) {
    for (int row = 0; row < ch; ++row) {
      std::memcpy(output_.buffer(plane) + row * output_.stride(plane),
                  in.buffer(plane) + row * in.stride(plane) + dx / 2, static_cast<size_t>(cw));
    }
  }
  vantor_live_rtc::VideoFrame out;
  out.buffer = &output_;
  out.timestampNs = output_.render_time_ms() * 1000000;
  for (vantor_live_rtc::VideoSinkInterface* sink : sinks_) sink->OnFrame(out);
}

}  // namespace vantor_live_kit
