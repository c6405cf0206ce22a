// The no-camera observer of a capture device, and the process-wide registry
// that keeps one per capture id from QuvMedia_set_no_camera_capture_cb
// until its use count (1 + starts - stops) reaches 0, so that it outlives
// stopping and starting the camera.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "webrtc/video_engine.h"

extern "C" {
typedef void (*QuvMediaNoCameraCallback)(int capture_id, int alarm);
}

class QuvViECaptureObserver : public vantor_rtc::ViECaptureObserver {
 public:
  explicit QuvViECaptureObserver(QuvMediaNoCameraCallback callback) : callback_(callback) {}
  void BrightnessAlarm(int, vantor_rtc::Brightness) override { IgnoreCaptureEvent(); }
  void CapturedFrameRate(int, unsigned char) override { IgnoreCaptureEvent(); }
  void NoPictureAlarm(int captureId, vantor_rtc::CaptureAlarm alarm) override {
    OnCameraAlarm(captureId, static_cast<int>(alarm));
  }
  void CapturedFrameSize(int, int, int) override { IgnoreCaptureEvent(); }
  void CaptureDeviceRemoved(int) override { IgnoreCaptureEvent(); }
  ~QuvViECaptureObserver() override = default;

  // The first alarm 0 after creation is dropped; then (id, 0 for a raised
  // alarm, the camera gives no picture, 1 for a cleared one). On the
  // engine's capture thread.
  void OnCameraAlarm(int captureId, int alarm);
  // Whether the first alarm 0 is still to come.
  bool FirstAlarmPending() {
    std::lock_guard<std::mutex> guard(lock_);
    return firstAlarm_;
  }

 private:
  static void IgnoreCaptureEvent() {}
  std::mutex lock_;
  bool firstAlarm_ = true;
  QuvMediaNoCameraCallback callback_;
};

class CaptureObserverRegistry {
 public:
  static CaptureObserverRegistry& Instance();
  // False for an id <= 0, a null callback or an id already held (the first
  // callback stays).
  bool Add(int captureId, QuvMediaNoCameraCallback callback);
  // The id's observer with its use count raised, or null. The observer
  // lives until the matching Release that brings the count to 0.
  QuvViECaptureObserver* Attach(int captureId);
  // True when the entry was removed.
  bool Release(int captureId);
  void Clear();
  ~CaptureObserverRegistry() { Clear(); }

 private:
  struct Entry {
    int useCount = 1;
    QuvMediaNoCameraCallback callback = nullptr;
    std::unique_ptr<QuvViECaptureObserver> observer;
  };
  std::mutex lock_;
  std::map<int, Entry> entries_;
};
