// Desktop share inside the video engine: the capturer (a frame provider fed
// by the platform capturers of desktop_capture.h), the manager of the
// capturers and their ids, and the sub-interface.
//
// Locks: the manager's map lock guards the map and the id pool; every
// sub-interface operation holds a read scope of the manager's reader-writer
// lock, and a capturer is deleted only under its write side. On the capture
// thread: capture lock -> state lock -> callback lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine_refs.h"
#include "webrtc/desktop_capture.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/video_codec.h"
#include "webrtc/vie_desktop_share.h"

namespace vantor_rtc {

class RenderManager;
class VideoChannel;
class VideoEngineImpl;

class VieDesktopCapturer : public DesktopCapturer::Callback {
 public:
  VieDesktopCapturer(int captureId, int engineId, RenderManager* renders);
  ~VieDesktopCapturer() override;

  // The factory's part: the platform capturers of `type`; false when the
  // one of that type cannot be made.
  bool Create(int type);
  int id() const { return captureId_; }

  // Frame provider: channels whose encoders take the frames.
  bool RegisterFrameCallback(const std::shared_ptr<VideoChannel>& channel);
  bool DeregisterFrameCallback(const VideoChannel* channel);
  bool IsFrameCallbackRegistered(const VideoChannel* channel);

  int Start(int fps);
  int Stop();
  int IntervalMs();

  bool GetScreenList(std::vector<int>& screens);
  bool SelectScreen(int screenId);
  bool GetWindowList(std::vector<DesktopWindowEntry>& windows);
  bool SelectWindow(int windowId);
  bool GetRect(int& width, int& height);
  int SetActivity(int activity);

  void SetErrorCallback(int userValue, DesktopShareErrorCallback callback);
  void SetWindowChangeCallback(int userValue, DesktopShareWindowChangeCallback callback);

 private:
  static bool Run(void* self);
  bool Cycle();
  void OnCaptureCompleted(DesktopFrame* frame, int code, void* extra) override;
  bool CreateScreenCapturer();
  bool CreateWindowCapturer();

  const int captureId_;
  const int engineId_;
  RenderManager* renders_;

  std::mutex captureLock_;
  int intervalMs_ = 100;  // under captureLock_
  std::unique_ptr<EventWrapper> timer_;
  std::mutex threadLock_;  // innermost
  std::unique_ptr<ThreadWrapper> thread_;  // under threadLock_

  std::mutex stateLock_;
  // Under stateLock_.
  bool started_ = false;
  int type_ = -1;
  bool hasFrame_ = false;
  int lastWidth_ = 0, lastHeight_ = 0;
  int64_t lastFrameMs_ = 0;
  I420VideoFrame current_;
  ScreenCapturer* screen_ = nullptr;  // owned by its composer
  WindowCapturer* window_ = nullptr;
  std::unique_ptr<DesktopAndCursorComposer> screenComposer_;
  std::unique_ptr<DesktopAndCursorComposer> windowComposer_;

  std::mutex callbackLock_;
  // Under callbackLock_.
  DesktopShareErrorCallback errorCallback_ = nullptr;
  DesktopShareWindowChangeCallback windowChangeCallback_ = nullptr;
  int userValue_ = 0;

  std::mutex providerLock_;
  std::vector<std::shared_ptr<VideoChannel>> callbacks_;  // under providerLock_
};

class ViEDesktopShareManager {
 public:
  ViEDesktopShareManager(int engineId, RenderManager* renders);
  ~ViEDesktopShareManager();

  // 0, 12307 (no free id) or 12310 (the capturer could not be made).
  int CreateDesktopCapturer(int& captureId, int type);
  int DestroyDesktopCapture(int captureId);
  // Valid while the caller holds a read scope of rwLock().
  VieDesktopCapturer* FindDesktopCapturer(int captureId);
  VieDesktopCapturer* DesktopFrameProvider(const VideoChannel* channel);
  RWLockWrapper& rwLock() { return rwLock_; }
  // Disconnects the channel from every capturer (the channel goes).
  void DisconnectChannel(const VideoChannel* channel);

 private:
  bool GetFreeDesktopCaptureId(int& captureId);
  void ReturnDesktopCaptureId(int captureId);

  const int engineId_;
  RenderManager* renders_;
  std::recursive_mutex mapLock_;
  RWLockWrapper rwLock_;
  std::map<int, std::unique_ptr<VieDesktopCapturer>> capturers_;
  bool freeIds_[kViEDesktopCaptureIdCount];
};

class ViEDesktopShareImpl : public SubInterface<ViEDesktopShare> {
 public:
  explicit ViEDesktopShareImpl(VideoEngineImpl* engine);
  int Release() override;
  int AllocateDesktopShareCapturer(int& captureId, int captureType) override;
  int ReleaseDesktopShareCapturer(int captureId) override;
  int ConnectDesktopCaptureDevice(int captureId, int videoChannel) override;
  int DisConnectDesktopCaptureDevice(int videoChannel) override;
  int NumberOfWindow(int captureId) override;
  int NumberOfScreen(int captureId) override;
  bool GetDesktopShareCaptureRect(int captureId, int& width, int& height) override;
  bool GetScreenList(int captureId, std::vector<int>& screens) override;
  bool SelectScreen(int captureId, int screenId) override;
  bool GetWindowList(int captureId, std::vector<DesktopWindowEntry>& windows) override;
  bool SelectWindow(int captureId, int windowId) override;
  int StartDesktopShareCapture(int captureId, int fps) override;
  int StopDesktopShareCapture(int captureId) override;
  int setCaptureErrCb(int captureId, int userValue, DesktopShareErrorCallback callback) override;
  int setShareWindowChangeCb(int captureId, int userValue, DesktopShareWindowChangeCallback callback) override;
  int SetScreenShareActivity(int captureId, int activity) override;
  int IntervalMs(int captureId);

 private:
  VieDesktopCapturer* Find(int captureId, const char* name);
  VideoEngineImpl* e_;
};

}  // namespace vantor_rtc
