#pragma once
// The back-end over an outside video engine. No engine is supplied yet:
// each operation logs its call and answers with failure.

#include <log4cplus/logger.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "IVideoSdk.h"
#include "RTMPGuesterEventImpl.h"

class RTMPGuester;

namespace vantor {

class CAgoraObject : public IVideoSdk {
 public:
  // Made on first use.
  static CAgoraObject* GetAgoraObject();
  // Nothing without a singleton.
  static void CloseAgoraObject();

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

  // The engine's log.
  bool SetLogFilter(unsigned int level, const char* path);
  // The engine's application id ("null" in the log for a null id).
  void SetAppId(const char* appId);
  std::string AppId();

 private:
  CAgoraObject();
  ~CAgoraObject() override;

  log4cplus::Logger logger_;
  std::atomic<IVideoSdkEventHandler*> handler_{nullptr};
  std::mutex lock_;
  std::string app_id_;  // guarded by lock_
  std::atomic<int> role_{0};
  // Two live-kit guests with their sinks, made and destroyed with the
  // object; nothing starts them.
  std::unique_ptr<RTMPGuesterEventImpl> sinks_[2];
  RTMPGuester* guests_[2] = {nullptr, nullptr};
};

}  // namespace vantor
