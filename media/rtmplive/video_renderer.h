// The guest's window renderer: draws every second decoded picture it
// receives into its window through the GDI layer; without a window it
// drops every picture.
#pragma once

#include <atomic>
#include <memory>

#include "rtmp_video_sink.h"

namespace vantor_live_kit {

class VideoRenderer : public vantor_live_rtc::VideoSinkInterface {
 public:
  // A null window gives the renderer that drops every frame.
  static std::unique_ptr<VideoRenderer> Create(void* window, int width, int height);
  ~VideoRenderer() override = default;
  int received() const { return received_.load(); }
  int drawn() const { return drawn_.load(); }

 protected:
  std::atomic<int> received_{0};
  std::atomic<int> drawn_{0};
};

}  // namespace vantor_live_kit
