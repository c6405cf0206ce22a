#pragma once
// ffmpeg publishing a lavfi picture source (H.264, 25 pictures a second,
// a key picture each second) and, when asked, a 440 Hz tone (AAC, stereo,
// 44.1 kHz) as FLV to an RTMP URL, for `seconds` at the source's pace; it
// publishes again whenever a run ends or fails (nginx down or restarted),
// until the object goes. Or any lavfi picture and sound, either of them
// left out, with a key picture every `keyInterval` pictures exactly.

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qortest {

struct FfmpegStream {
  std::string picture;  // a lavfi source; empty: no video
  std::string sound;    // a lavfi source; empty: no audio
  int keyInterval = 25;
  int seconds = 60;
};

class FfmpegPublisher {
 public:
  FfmpegPublisher(const std::string& url, const FfmpegStream& stream);
  // `picture`: a lavfi source, e.g. "color=c=red:size=320x240:rate=25".
  FfmpegPublisher(const std::string& url, const std::string& picture, bool tone, int seconds);
  ~FfmpegPublisher();
  FfmpegPublisher(const FfmpegPublisher&) = delete;
  FfmpegPublisher& operator=(const FfmpegPublisher&) = delete;

 private:
  void Run(std::vector<std::string> args);

  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<pid_t> pid_{0};
  std::thread thread_;
};

}  // namespace qortest
