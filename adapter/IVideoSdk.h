#pragma once
// The video half of the adapter: the class's channel, the members' video and
// the choice of back-end. The kit calls these through their virtual tables,
// so the order of the virtual operations is binding.

#include <atomic>
#include <cstdint>

#include "KelvaneExport.h"

namespace morva_media_kit {
struct MorvaVideoFrame;
}

namespace vantor {

struct VideoCanvas {
  void* view = nullptr;
  int mode = 1;
  unsigned int uid = 0;
  void* context = nullptr;
};

// Field names follow the page's JSON object.
struct VideoEncoderConfiguration {
  int width = 640;
  int height = 480;
  int frameRate = 15;
  int minFrameRate = -1;
  int bitrate = 0;
  int minBitrate = -1;
  int orientationMode = 0;
  int degradationPreference = 0;
};

enum CLIENT_ROLE_TYPE {
  CLIENT_ROLE_BROADCASTER = 1,
  CLIENT_ROLE_AUDIENCE = 2,
};

enum USER_OFFLINE_REASON_TYPE_ {
  USER_OFFLINE_QUIT = 0,
  USER_OFFLINE_DROPPED = 1,
  USER_OFFLINE_BECOME_AUDIENCE = 2,
};

struct RtcStats_ {
  uint32_t duration = 0;
  uint32_t txBytes = 0;
  uint32_t rxBytes = 0;
  uint16_t txKBitRate = 0;
  uint16_t rxKBitRate = 0;
  uint16_t rxAudioKBitRate = 0;
  uint16_t txAudioKBitRate = 0;
  uint16_t rxVideoKBitRate = 0;
  uint16_t txVideoKBitRate = 0;
  uint16_t lastmileDelay = 0;
  uint32_t userCount = 0;
  double cpuAppUsage = 0;
  double cpuTotalUsage = 0;
};

struct AudioVolumeInfo {
  uint32_t uid = 0;
  uint32_t volume = 0;
};

// Implemented by the kit; called on the back-ends' threads for every picture.
class IVideoFrameObserver {
 public:
  // `pixels` is packed RGBA (pixelBytes = width * height * 4; 0: no
  // picture) and valid during the call only.
  struct VideoFrame {
    int32_t frameType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t strideY = 0;
    int32_t strideU = 0;
    int32_t strideV = 0;
    void* planeY = nullptr;
    void* planeU = nullptr;
    void* planeV = nullptr;
    int32_t rotation = 0;
    void* pixels = nullptr;
    int32_t pixelBytes = 0;
    int64_t timestampMs = 0;
  };
  virtual bool onCaptureVideoFrame(VideoFrame& frame) = 0;
  // uid 0 is the local user.
  virtual bool onRenderVideoFrame(unsigned int uid, VideoFrame& frame) = 0;
};

// The video events; each does nothing unless overridden. Called on the
// back-ends' own threads: copy what you keep.
class KELVANE_API IVideoSdkEventHandler {
 public:
  virtual void onWarning(int code, const char* text);
  virtual void onError(int code, const char* text);
  virtual void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed);
  virtual void onRejoinChannelSuccess(const char* channel, unsigned int uid, int elapsed);
  virtual void onLeaveChannel(const RtcStats_& stats);
  virtual void onClientRoleChanged(CLIENT_ROLE_TYPE oldRole, CLIENT_ROLE_TYPE newRole);
  virtual void onUserJoined(unsigned int uid, int elapsed, int role);
  virtual void onUserOffline(unsigned int uid, USER_OFFLINE_REASON_TYPE_ reason);
  virtual void onUserEnableLocalVideo(unsigned int uid, bool enabled);
  virtual void onUserMuteVideo(unsigned int uid, bool muted);
  virtual void onUserMuteAudio(unsigned int uid, bool muted);
  virtual void onAudioInputVolumeIndication(const AudioVolumeInfo* speakers, unsigned int speakerNumber,
                                            int totalVolume);
  virtual void onClientRoleChange(int oldRole, int newRole);
  virtual void onNetworkQuality(int quality);
  virtual void onLastmileProbeResult(int state, int bandwidth, int lossPercent, int rtt);
  virtual void onUserResolution(unsigned int uid);
};

class KELVANE_API IVideoSdk {
 protected:
  IVideoSdk();
  virtual ~IVideoSdk();

 public:
  IVideoSdk(const IVideoSdk&) = delete;
  IVideoSdk& operator=(const IVideoSdk&) = delete;

  virtual bool SetVideoEncoderConfiguration(const VideoEncoderConfiguration& config) = 0;
  virtual bool JoinChannel(const char* channelName, unsigned int uid, const char* key) = 0;
  // True when a leave was started; its end comes as onLeaveChannel.
  virtual bool LeaveChannel() = 0;
  virtual bool SetClientRole(CLIENT_ROLE_TYPE role, const char* key) = 0;
  virtual CLIENT_ROLE_TYPE GetClientRole() = 0;
  virtual int SetupLocalVideo(const VideoCanvas& canvas) = 0;
  virtual int SetupRemoteVideo(const VideoCanvas& canvas) = 0;
  // Null unregisters.
  virtual int registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;
  virtual int StartPreview() = 0;
  virtual int StopPreview() = 0;
  virtual bool EnableLocalVideo(bool enable) = 0;
  virtual bool MuteLocalAudio(bool mute) = 0;
  virtual bool MuteLocalVideo(bool mute) = 0;
  virtual bool MuteRemoteAudio(unsigned int uid, bool mute) = 0;
  virtual bool MuteRemoteVideo(unsigned int uid, bool mute) = 0;
  virtual int SetUrl(unsigned int uid, int first, int second) = 0;
  virtual int SetEnableSyncTimeStamp(bool enable) = 0;
  // The frame sink bound to the in-house back-end's players.
  virtual void onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame& frame, void* userData) = 0;
  // Publishes the local stream to an RTMP address as well; the kit ignores
  // the result.
  virtual int addPublishStreamUrl(const char* url, bool transcoding) = 0;
  virtual int setLiveTranscoding(unsigned int uid, bool enable, const char* backgroundImageUrl) = 0;
  virtual void Initialize(IVideoSdkEventHandler* handler) = 0;

  // Level not 0: the adapter's daily log beside `path` (set up once); 0
  // closes it. Then both go to the selected back-ends' own logs. Uses no
  // member: callable on any back-end the getter handed out.
  bool SetLogFilter(unsigned int level, const char* path);
  const char* GetSDKVersion();

  // 0 the outside engine's back-end, 1 the own one; any other type selects
  // none. Always true.
  static bool SetSdkType(int type);
  static int GetSdkType();
  // The selected back-end's singleton, made on first use; null when the
  // type selects none.
  static IVideoSdk* GetIVideoSdk();
  static void CloseIVideoSdk();
  // Type 0 only: the outside engine's application id.
  static bool SetAppId(const char* appId);
  // Tests: the back-end GetIVideoSdk returns whatever the type (null
  // restores the selection).
  static void SetIVideoSdkForTesting(IVideoSdk* sdk);

  static std::atomic<int> m_nSdkType;
};

}  // namespace vantor
