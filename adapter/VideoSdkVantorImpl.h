#pragma once
// The in-house back-end over the signalling SDK's conference and the player
// kit. As yet it joins no channel: each operation logs its call and answers
// with failure.

#include <log4cplus/logger.h>

#include <atomic>

#include "IVideoSdk.h"

namespace vantor {

class CVideoSdkVantorImpl : public IVideoSdk {
 public:
  // Made on first use.
  static CVideoSdkVantorImpl* GetSdkInstance();
  // Nothing without a singleton.
  static void DestroySdkInstance();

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

  // The back-end's own logs.
  bool SetLogFilter(unsigned int level, const char* path);

 private:
  CVideoSdkVantorImpl();
  ~CVideoSdkVantorImpl() override;

  log4cplus::Logger logger_;
  std::atomic<IVideoSdkEventHandler*> handler_{nullptr};
  std::atomic<int> role_{CLIENT_ROLE_AUDIENCE};
};

}  // namespace vantor
