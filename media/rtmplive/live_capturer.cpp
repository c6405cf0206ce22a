/*
 * Lists the process's cameras and makes a capturer for one of them, whose thread sends pictures to
 * the sinks at the chosen format's interval. Create fills in the formats, GetBestCaptureFormat
 * picks one, and Start runs the thread until Stop joins it. Sinks are called on that thread with
 * sinkLock_ held.
 */
#include "live_capturer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "devices/CameraFrames.h"
#include "devices/VirtualDevices.h"
#include "webrtc/video_codec.h"

namespace vantor_live_kit {

// The lowest byte comes first, as MakeFourcc packs it, so kFourccI420 gives "I420".
std::string FourccText(uint32_t fourcc) {
  std::string text;
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>((fourcc >> (8 * i)) & 0xFF));
  return text;
}

std::vector<std::string> LiveCapturer::DeviceNames() {
  std::vector<std::string> names;
  for (const devices::Camera& camera : devices::Cameras()) names.push_back(camera.name.substr(0, kMaxCameraNameLength));
  return names;
}

std::unique_ptr<LiveCapturer> LiveCapturer::Create(const std::string& name) {
  for (const devices::Camera& camera : devices::Cameras()) {
    // Compared after the same cut as in DeviceNames, so a listed name finds its camera; of two
    // equal names the first wins.
    if (camera.name.substr(0, kMaxCameraNameLength) != name) continue;
    std::unique_ptr<LiveCapturer> capturer(new LiveCapturer);
    capturer->y4mFile_ = camera.y4mFile;
    for (const devices::CameraMode& mode : camera.modes) {
      CaptureFormat f;
      f.width = mode.width;
      f.height = mode.height;
      // 30 fps gives 33333333 ns. A mode without a rate gets 0, which GetBestCaptureFormat skips
      // and Start refuses.
      f.intervalNs = mode.maxFps > 0 ? 1000000000LL / mode.maxFps : 0;
      f.fourcc = kFourccI420;
      capturer->formats_.push_back(f);
    }
    return capturer;
  }
  return nullptr;
}

// A std::thread destroyed while still joinable ends the process, so the join comes first.
LiveCapturer::~LiveCapturer() { Stop(); }

bool LiveCapturer::GetBestCaptureFormat(const CaptureFormat& wanted, CaptureFormat* best) const {
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (const CaptureFormat& f : formats_) {
    if (f.width <= 0 || f.height <= 0 || f.intervalNs <= 0) continue;
    // Size first (a smaller picture counts worse), then the rate.
    const int64_t dw = f.width - wanted.width, dh = f.height - wanted.height;
    // For a wanted 640x480, 1280x720 scores 640 + 240 = 880, while 320x240 scores (320 + 240) * 4
    // = 2240, so the larger one wins. The factor of 1000 below lets the rate decide between equal
    // sizes.
    int64_t distance = (std::abs(dw) + std::abs(dh)) * (dw < 0 || dh < 0 ? 4 : 1);
    distance = distance * 1000 + std::abs(f.intervalNs - wanted.intervalNs) / 1000000;
    if (distance < bestDistance) {
      bestDistance = distance;
      *best = f;
    }
  }
  return bestDistance != std::numeric_limits<int64_t>::max();
}

void LiveCapturer::AddSink(vantor_live_rtc::VideoSinkInterface* sink) {
  std::lock_guard<std::mutex> guard(sinkLock_);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

// Once this returns, the sink gets no more frames, since Run holds the lock throughout its calls.
// For the same reason a sink must not call this from OnFrame.
void LiveCapturer::RemoveSink(vantor_live_rtc::VideoSinkInterface* sink) {
  std::lock_guard<std::mutex> guard(sinkLock_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

bool LiveCapturer::Start(const CaptureFormat& format) {
  if (running_ || format.width <= 0 || format.height <= 0 || format.intervalNs <= 0) return false;
  running_ = true;
  thread_ = std::thread([this, format] { Run(format); });
  return true;
}

void LiveCapturer::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void LiveCapturer::Run(CaptureFormat format) {
  devices::Y4mReader reader;
  const bool fromFile = !y4mFile_.empty() && reader.Open(y4mFile_);
  devices::I420Picture picture;
  if (!fromFile) devices::DrawTestPattern(format.width, format.height, &picture);
  vantor_rtc::I420VideoFrame frame;
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    // When the reader runs out, running_ stays set, so a new Start needs a Stop first.
    if (fromFile && !reader.Next(&picture)) break;
    // Chroma width rounds up: 641 gives 321.
    const int cw = (picture.width + 1) / 2;
    frame.CreateEmptyFrame(picture.width, picture.height, picture.width, cw, cw);
    std::copy(picture.y.begin(), picture.y.end(), frame.buffer(vantor_rtc::kYPlane));
    std::copy(picture.u.begin(), picture.u.end(), frame.buffer(vantor_rtc::kUPlane));
    std::copy(picture.v.begin(), picture.v.end(), frame.buffer(vantor_rtc::kVPlane));
    vantor_live_rtc::VideoFrame out;
    out.buffer = &frame;
    {
      std::lock_guard<std::mutex> guard(sinkLock_);
      for (vantor_live_rtc::VideoSinkInterface* sink : sinks_) sink->OnFrame(out);
    }
    // Counting from the last deadline, not from now, keeps the time spent in the sinks from adding
    // to the interval.
    next += std::chrono::nanoseconds(format.intervalNs);
    std::this_thread::sleep_until(next);
  }
}

}  // namespace vantor_live_kit
