#pragma once
// ffmpeg publishing a lavfi picture source (H.264, 25 pictures a second,
// a key picture each second) and, when asked, a 440 Hz tone (AAC, stereo,
// 44.1 kHz) as FLV to an RTMP URL, for `seconds` at the source's pace; it
// publishes again whenever a run ends or fails (nginx down or restarted),
// until the object goes.

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

namespace qortest {

class FfmpegPublisher {
 public:
  // `picture`: a lavfi source, e.g. "color=c=red:size=320x240:rate=25".
  FfmpegPublisher(const std::string& url, const std::string& picture, bool tone, int seconds);
  ~FfmpegPublisher();
  FfmpegPublisher(const FfmpegPublisher&) = delete;
  FfmpegPublisher& operator=(const FfmpegPublisher&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<pid_t> pid_{0};
  std::thread thread_;
};

}  // namespace qortest
