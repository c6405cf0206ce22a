// Between the camera and the encoder: portrait pictures are cut to 9:16
// around their vertical centre line, others pass as a copy, to every sink
// attached.
#pragma once

#include <mutex>
#include <vector>

#include "rtmp_video_sink.h"

namespace vantor_live_kit {

class VideoFilter : public vantor_live_rtc::VideoSinkInterface {
 public:
  void OnFrame(const vantor_live_rtc::VideoFrame& frame) override;
  void AddSink(vantor_live_rtc::VideoSinkInterface* sink);
  void RemoveSink(vantor_live_rtc::VideoSinkInterface* sink);

 private:
  std::mutex lock_;  // the sinks and the output frame
  std::vector<vantor_live_rtc::VideoSinkInterface*> sinks_;
  vantor_rtc::I420VideoFrame output_;
};

}  // namespace vantor_live_kit
