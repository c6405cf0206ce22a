#pragma once
// The frame sink: members' video and the local picture drawn into canvases
// of the page. The adapter hands frames in on its own threads; the newest
// frame of each registered user is kept and drawn on the renderer thread by
// a short script run in the user's page context.
//
// Locks: the sink's lock guards the map only; an entry's lock its pixels
// and time. Never both at once. The first-frame notice runs under the
// sink's lock and must not call back into the sink.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IVideoSdk.h"
#include "cef/cef_v8.h"
#include "native/media/PagePixelBuffer.h"

namespace client {

class V8VideoFrameObserver : public vantor::IVideoFrameObserver,
                             public std::enable_shared_from_this<V8VideoFrameObserver> {
 public:
  static constexpr std::int64_t kFrameIntervalMs = 50;
  static constexpr int kMaxPendingFrames = 11;
  static constexpr std::int64_t kSlowDrawMs = 10;
  static constexpr std::int64_t kSizeLogPeriodMs = 10000;

  struct V8VideoFrameInfo {
    std::uint32_t uid = 0;
    std::uint64_t contextId = 0;
    CefString canvasName;
    std::mutex lock;
    // A frame the page buffer cannot take (none yet, or another size); the
    // drawing moves it there.
    std::vector<std::uint8_t> rgba;
    // Wall-clock milliseconds; 0 is the zero time point.
    std::int64_t lastFrameTime = 0;
    bool firstFrame = true;
    // Once it exists, frames of its size go straight into it: the one copy
    // of an accepted frame, which the drawing script reads in place.
    std::unique_ptr<PagePixelBuffer> page = std::make_unique<PagePixelBuffer>();
    bool pageCurrent = false;  // page holds the newest frame, not rgba

    V8VideoFrameInfo() = default;
    ~V8VideoFrameInfo();
    V8VideoFrameInfo(const V8VideoFrameInfo&) = delete;
    V8VideoFrameInfo& operator=(const V8VideoFrameInfo&) = delete;
  };

  struct VideoFrameInfo {
    std::uint32_t uid = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
  };

  V8VideoFrameObserver();
  bool onCaptureVideoFrame(VideoFrame& frame) override;
  bool onRenderVideoFrame(unsigned int uid, VideoFrame& frame) override;
  virtual ~V8VideoFrameObserver();

  bool AddVideoFrameInfo(std::shared_ptr<V8VideoFrameInfo> info);
  bool RemoveVideoFrameInfo(std::uint32_t uid);

  // Draws the user's newest frame; moves itself to the renderer thread.
  static void CaptureVideoFrame(std::shared_ptr<V8VideoFrameObserver> sink, VideoFrameInfo info);

  // The drawing script for a canvas and a frame size.
  static std::string DrawScript(const std::string& canvas, int width, int height);

  // The process-wide sink that initV8VideoSDK makes and registers (null
  // before).
  static std::shared_ptr<V8VideoFrameObserver> Instance();
  static std::shared_ptr<V8VideoFrameObserver> CreateInstance();

  int PendingFrames() const { return pendingFrames.load(); }
  // Frames each throttle dropped so far (the 50 ms one, the pending one).
  std::int64_t DroppedByInterval() const { return dropped_interval_.load(); }
  std::int64_t DroppedByPending() const { return dropped_pending_.load(); }
  // Processor time the page's drawing scripts took so far, in nanoseconds
  // of the renderer thread: the page's share of a draw, apart from the
  // sink's own.
  std::int64_t ScriptCpuNs() const { return script_cpu_ns_.load(); }

  // Milliseconds; null restores the system clock (wall) or the steady clock.
  using Clock = std::int64_t (*)();
  static void SetClocksForTesting(Clock wall, Clock steady);

 private:
  bool Accept(std::uint32_t uid, VideoFrame& frame, bool render);

  std::mutex lock_;
  std::map<std::uint32_t, std::shared_ptr<V8VideoFrameInfo>> frameInfos;
  log4cplus::Logger logger_;
  std::atomic<std::int32_t> pendingFrames{0};
  std::atomic<std::int64_t> dropped_interval_{0};
  std::atomic<std::int64_t> dropped_pending_{0};
  std::atomic<std::int64_t> script_cpu_ns_{0};
};

}  // namespace client
