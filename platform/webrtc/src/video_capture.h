// One capture device: a virtual camera (test pattern or Y4M file) or a Y4M
// file source, its capture thread, rotation and image effects, the latest
// frame for snapshots, and its observer.
//
// Threads: the capture thread makes frames at the started frame rate, runs
// the beauty and watermark filters and hands each frame to the connected
// channels (which encode it there) and to the device's render stream; the engine's process thread calls Watch for the
// observer's alarms; the media thread sets everything else. `lock_` guards
// the state, `observerLock_` is held while the observer runs so that
// DeregisterObserver never returns while it is being called;
// `filterLock_` is held while the filters run and while they are replaced.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/CameraFrames.h"
#include "beauty_filter.h"
#include "devices/VirtualDevices.h"
#include "webrtc/video_codec.h"
#include "webrtc/video_engine.h"

namespace vantor_rtc {

class RenderManager;
class VideoChannel;

class CaptureDevice {
 public:
  // A camera of the device table.
  CaptureDevice(int id, devices::Camera camera, RenderManager* renders);
  // A Y4M file; `ok` is false when it cannot be read.
  CaptureDevice(int id, const std::string& file, const std::string& splitText, RenderManager* renders);
  ~CaptureDevice();

  int id() const { return id_; }
  const std::string& uniqueId() const { return uniqueId_; }
  bool ok() const { return ok_; }

  // 0 or an engine error code (capture range).
  int Start(const CaptureCapability& capability);
  int Stop();
  bool Capturing();
  // The capability it captures with (the file's own for a file source).
  CaptureCapability Capability();

  void SetRotation(int degrees);
  void EnableBrightnessAlarm(bool enable);
  void EnableDeflickering(bool enable);
  void SetFilter(int type);
  int Filter();
  // Takes the watermark filter (replacing an earlier one); 0.
  int AttachWaterMark(std::unique_ptr<vie_watermark> filter);
  bool WaterMark(WaterMarkInfo* out);
  void EnableBeauty(bool on);
  bool BeautyAvailable();
  void SetBeautyFace(bool on);
  void SetObserver(ViECaptureObserver* observer);
  bool HasObserver();
  // False when `observer` is already (or, to remove, not) registered.
  bool AddStatisticsObserver(ViECaptureObserver* observer);
  bool RemoveStatisticsObserver(ViECaptureObserver* observer);

  void Connect(const std::shared_ptr<VideoChannel>& channel);
  bool Disconnect(int channelId);
  bool ConnectedTo(int channelId);
  // False before the first frame; a started device is given up to
  // `waitMs` for its first.
  bool LatestFrame(I420VideoFrame* out, int waitMs = 0);
  // Process thread: alarms, frame rate and unplugging.
  void Watch(int64_t nowMs);

 private:
  void Run(int width, int height, int fps);
  bool MakeFrame(int width, int height, I420VideoFrame* out);
  void Deliver(I420VideoFrame& frame);
  // Under observerLock_: `f` for every observer.
  template <class F>
  void EachObserverLocked(F f) {
    if (observer_ != nullptr) f(observer_);
    for (ViECaptureObserver* o : statisticsObservers_) f(o);
  }
  // Under filterLock_.
  void BeautifyLocked(I420VideoFrame* frame);
  bool WaterMarkLocked(I420VideoFrame* frame);

  const int id_;
  std::string uniqueId_;
  std::string file_;
  std::function<void(int, int, devices::I420Picture*)> source_;
  std::string splitText_;
  bool ok_ = true;
  RenderManager* renders_;
  std::vector<devices::CameraMode> modes_;

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable frameReady_;
  bool capturing_ = false, stop_ = false;
  std::thread thread_;
  CaptureCapability capability_;
  int rotation_ = 0;
  bool brightnessAlarm_ = false, deflicker_ = false;
  int filter_ = 0;
  double deflickerMean_ = 0;
  std::vector<std::shared_ptr<VideoChannel>> channels_;
  I420VideoFrame latest_;
  bool haveLatest_ = false;
  int64_t lastFrameMs_ = 0, startedMs_ = 0;
  int framesThisSecond_ = 0;
  int lastWidth_ = 0, lastHeight_ = 0;
  bool sizeReported_ = true;
  int64_t nextRateMs_ = 0;

  std::mutex filterLock_;
  // Under filterLock_.
  std::unique_ptr<vie_watermark> watermark_;
  std::unique_ptr<BeautyFilter> beauty_;
  bool beautyFace_ = false;
  std::vector<uint8_t> filterBuffer_, rgb_, skin_;

  std::mutex observerLock_;
  // Under observerLock_.
  bool alarmRaised_ = false;
  // The device's first start raises the alarm before its first picture;
  // later starts do not.
  bool startupAlarmDue_ = true;
  bool removedReported_ = false;
  Brightness brightness_ = Normal;
  ViECaptureObserver* observer_ = nullptr;
  std::vector<ViECaptureObserver*> statisticsObservers_;

  // Capture thread only.
  devices::I420Picture picture_;
  std::unique_ptr<devices::Y4mReader> reader_;
  int64_t pluggedCheckMs_ = 0;
  bool plugged_ = true;
};

}  // namespace vantor_rtc
