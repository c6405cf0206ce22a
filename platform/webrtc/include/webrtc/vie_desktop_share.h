// Desktop share: the screen, one monitor or one top-level window as a
// video source of the video engine, fed to channels like a camera.
//
// Capture ids come from 8208 to 8217 (the lowest free one); a render
// stream may take a capture id as its source. Each started capturer grabs
// on its own thread ("ViEDesktopCaptureThread") at the asked frame rate and
// calls the callbacks there, with the callback lock held: they must not
// call the setters of the same capturer. Failures keep their code as the
// video engine's last error (ViEBase::LastError).
#pragma once

#include <string>
#include <vector>

namespace vantor_rtc {

class VideoEngine;

constexpr int kViEDesktopCaptureIdBase = 0x2010;
constexpr int kViEDesktopCaptureIdCount = 10;
// Provider ids treated as desktop capturers.
constexpr int kViEDesktopCaptureIdMax = 0x20FF;

typedef void (*DesktopShareErrorCallback)(int userValue, int errorCode);
typedef void (*DesktopShareWindowChangeCallback)(int userValue, int width, int height);

struct DesktopWindowEntry {
  int id = 0;
  std::string title;
};

class ViEDesktopShare {
 public:
  static ViEDesktopShare* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  // Type 0 captures a screen, 1 a window.
  virtual int AllocateDesktopShareCapturer(int& captureId, int captureType) = 0;
  virtual int ReleaseDesktopShareCapturer(int captureId) = 0;
  virtual int ConnectDesktopCaptureDevice(int captureId, int videoChannel) = 0;
  virtual int DisConnectDesktopCaptureDevice(int videoChannel) = 0;
  virtual int NumberOfWindow(int captureId) = 0;
  virtual int NumberOfScreen(int captureId) = 0;
  virtual bool GetDesktopShareCaptureRect(int captureId, int& width, int& height) = 0;
  // Appends the screen ids (0, 1, ... for the monitors; -1 is the whole desktop).
  virtual bool GetScreenList(int captureId, std::vector<int>& screens) = 0;
  virtual bool SelectScreen(int captureId, int screenId) = 0;
  virtual bool GetWindowList(int captureId, std::vector<DesktopWindowEntry>& windows) = 0;
  virtual bool SelectWindow(int captureId, int windowId) = 0;
  // fps <= 0 is refused.
  virtual int StartDesktopShareCapture(int captureId, int fps) = 0;
  virtual int StopDesktopShareCapture(int captureId) = 0;
  // One user value serves both callbacks: the last setter's.
  virtual int setCaptureErrCb(int captureId, int userValue, DesktopShareErrorCallback callback) = 0;
  virtual int setShareWindowChangeCb(int captureId, int userValue, DesktopShareWindowChangeCallback callback) = 0;
  virtual int SetScreenShareActivity(int captureId, int activity) = 0;

 protected:
  virtual ~ViEDesktopShare() = default;
};

// Outside the interface's slots (its failures go to ViEBase::LastError):
// the capture interval in ms that a capturer is paced by; -1 for an
// unknown id.
int DesktopCaptureIntervalMs(ViEDesktopShare* share, int captureId);

}  // namespace vantor_rtc
