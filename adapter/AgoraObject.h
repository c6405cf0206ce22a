#pragma once
// The back-end over an outside video engine. Nothing in the product
// supplies the engine: without one the object still exists, registers its
// signalling callbacks and fails every engine operation.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "IVideoSdk.h"
#include "RTMPGuesterEventImpl.h"
#include "agora/AgoraEngine.h"

class RTMPGuester;

namespace vantor {

// I420 to 4-byte pixels stored blue, green, red, 0 (BT.601 studio range,
// table driven); odd widths and heights convert their last column and row.
void AgoraI420ToBgr0(const agora_engine::Picture& picture, uint8_t* out);
// The same, then swapped to red, green, blue, 255.
void AgoraI420ToRgba(const agora_engine::Picture& picture, uint8_t* out);

// Receives every engine event; forwards to the page's handler when one is
// registered.
class CAGEngineEventHandler : public agora_engine::IEventHandler {
 public:
  void onWarning(int code, const char* text) override;
  void onError(int code, const char* text) override;
  void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override;
  void onRejoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override;
  void onLeaveChannel(const agora_engine::SessionStats& stats) override;
  void onUserJoined(unsigned int uid, int elapsed) override;
  void onUserOffline(unsigned int uid, int reason) override;
  void onUserEnableVideo(unsigned int uid, bool enabled) override;
  void onUserMuteVideo(unsigned int uid, bool muted) override;
  void onUserMuteAudio(unsigned int uid, bool muted) override;
  void onAudioVolumeIndication(const agora_engine::SpeakerVolume* speakers, unsigned int speakerNumber,
                               int totalVolume) override;
};

class CAgoraObject : public IVideoSdk, public agora_engine::IPictureObserver {
 public:
  // Made on first use.
  static CAgoraObject* GetAgoraObject();
  // Nothing without a singleton.
  static void CloseAgoraObject();
  // The engine; null (the product's case) unless a caller supplies one
  // before the object is made.
  static agora_engine::IEngine* Engine();
  static void SetEngineForTesting(agora_engine::IEngine* engine);

  bool SetVideoEncoderConfiguration(const VideoEncoderConfiguration& config) override;
  bool JoinChannel(const char* channelName, unsigned int uid, const char* key) override;
  bool LeaveChannel() override;
  bool SetClientRole(CLIENT_ROLE_TYPE role, const char* key) override;
  CLIENT_ROLE_TYPE GetClientRole() override;
  int SetupLocalVideo(const VideoCanvas& canvas) override;
  int SetupRemoteVideo(const VideoCanvas& canvas) override;
  int registerVideoFrameObserver(IVideoFrameObserver* observer) override;
  int StartPreview() override;
  int StopPreview() override;
  bool EnableLocalVideo(bool enable) override;
  bool MuteLocalAudio(bool mute) override;
  bool MuteLocalVideo(bool mute) override;
  bool MuteRemoteAudio(unsigned int uid, bool mute) override;
  bool MuteRemoteVideo(unsigned int uid, bool mute) override;
  int SetUrl(unsigned int uid, int first, int second) override;
  int SetEnableSyncTimeStamp(bool enable) override;
  void onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame& frame, void* userData) override;
  int addPublishStreamUrl(const char* url, bool transcoding) override;
  int setLiveTranscoding(unsigned int uid, bool enable, const char* backgroundImageUrl) override;
  void Initialize(IVideoSdkEventHandler* handler) override;

  // Further operations, in slot order. The engine's log file (the
  // program's "AgoraSDK.log" when no file exists at `path`).
  virtual bool SetLogFile(const char* path);
  virtual const char* GetChannelName();
  // The engine has no text to give here: always "".
  virtual const char* GetEngineText(int code);
  virtual bool EnableVideo(bool enable);
  virtual bool IsVideoEnabled();
  // Off stops the capture; on captures the window or, without one, the
  // screen area (the rectangle given, else the window's or the screen's).
  virtual bool EnableScreenCapture(void* window, int frameRate, const agora_engine::Rectangle* region, bool on,
                                   int bitrate);
  virtual bool IsScreenCaptureEnabled();
  virtual bool IsLocalVideoEnabled();
  virtual bool IsLocalAudioMuted();
  virtual bool IsLocalVideoMuted();
  virtual bool EnableChannelProfile(bool enable);
  virtual int GetChannelProfile();
  virtual bool LocalVideoPreview(void* window, bool on);
  virtual bool SetLogFilter(unsigned int level, const char* path);
  // Stored whatever the engine answers.
  virtual bool EnableSecondStream(bool enable);
  virtual bool IsSecondStreamEnabled();
  virtual const char* GetSDKVersion();

  // The engine's pictures, converted for the page's observer.
  bool onCaptureVideoFrame(agora_engine::Picture& picture) override;
  bool onRenderVideoFrame(unsigned int uid, agora_engine::Picture& picture) override;

  // The engine's application id ("null" in the log for a null id).
  void SetAppId(const char* appId);
  std::string AppId();
  static IVideoSdkEventHandler* Handler();
  static int ClientRole();

 private:
  CAgoraObject();
  ~CAgoraObject() override;
  bool SetParameters(const std::string& json);
  bool Deliver(unsigned int uid, agora_engine::Picture& picture);

  log4cplus::Logger logger_;
  std::mutex lock_;
  std::string app_id_;        // guarded by lock_
  std::string channel_name_;  // guarded by lock_
  std::atomic<bool> video_enabled_{false};
  std::atomic<bool> second_stream_{true};
  std::atomic<bool> local_video_enabled_{false};
  std::atomic<bool> local_audio_muted_{false};
  std::atomic<bool> local_video_muted_{false};
  std::atomic<bool> screen_capture_{false};
  std::atomic<int> channel_profile_{0};
  std::atomic<IVideoFrameObserver*> m_pFrameObserver{nullptr};
  // Two live-kit guests with their sinks, made and destroyed with the
  // object; nothing starts them.
  std::unique_ptr<RTMPGuesterEventImpl> sinks_[2];
  RTMPGuester* guests_[2] = {nullptr, nullptr};
};

// Agora's signalling callbacks: only logged, and nothing registers them.
class CSingleCallBack {
 public:
  virtual ~CSingleCallBack() = default;
  virtual void onLoginSuccess(unsigned int uid, int fd);
  virtual void onLoginFailed(int code);
  virtual void onLogout(int code);
  virtual void onChannelJoined(const char* channel);
  virtual void onChannelLeaved(const char* channel, int code);
};

}  // namespace vantor
