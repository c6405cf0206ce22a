// The host's camera: a capturer over one of the process's virtual cameras
// (test pattern or Y4M file), its supported formats, the best one for a
// wanted format, and a capture thread handing I420 frames to its sinks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtmp_video_sink.h"

namespace vantor_live_kit {

constexpr size_t kMaxCameraNameLength = 255;
constexpr int64_t kWantedFrameIntervalNs = 33333333;

struct CaptureFormat {
  int width = 0;
  int height = 0;
  int64_t intervalNs = 0;
  uint32_t fourcc = 0;
  int fps() const { return intervalNs > 0 ? static_cast<int>(1000000000 / intervalNs) : 0; }
};

// The four characters of a pixel format code, as text.
std::string FourccText(uint32_t fourcc);
constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kFourccNV12 = MakeFourcc('N', 'V', '1', '2');
constexpr uint32_t kFourccI420 = MakeFourcc('I', '4', '2', '0');

class LiveCapturer {
 public:
  // The names of the cameras, in enumeration order, cut to 255 characters.
  static std::vector<std::string> DeviceNames();
  // Null when no camera has that name.
  static std::unique_ptr<LiveCapturer> Create(const std::string& name);
  ~LiveCapturer();

  const std::vector<CaptureFormat>& SupportedFormats() const { return formats_; }
  // The supported format nearest to `wanted`; false when none fits (no
  // format with a size and a frame rate).
  bool GetBestCaptureFormat(const CaptureFormat& wanted, CaptureFormat* best) const;
  bool Start(const CaptureFormat& format);
  void Stop();
  bool IsRunning() const { return running_; }
  void AddSink(vantor_live_rtc::VideoSinkInterface* sink);
  void RemoveSink(vantor_live_rtc::VideoSinkInterface* sink);

 private:
  LiveCapturer() = default;
  void Run(CaptureFormat format);

  std::string y4mFile_;
  std::vector<CaptureFormat> formats_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex sinkLock_;
  std::vector<vantor_live_rtc::VideoSinkInterface*> sinks_;
};

}  // namespace vantor_live_kit
