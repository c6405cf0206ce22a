// The video engine's shared state and its sub-interfaces. The engine lock
// guards the channel and capture tables; channels and capture devices have
// locks of their own, never taken while calling back into the engine.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine_refs.h"
#include "render_manager.h"
#include "vie_desktop_share_impl.h"
#include "webrtc/common_types.h"
#include "webrtc/video_engine.h"

namespace vantor_rtc {

class VideoEngineImpl;
class VideoChannel;
class CaptureDevice;

#define VIE_SUB(Name, Base)                  \
  class Name : public SubInterface<Base> {   \
   public:                                   \
    explicit Name(VideoEngineImpl* engine);  \
    int LastError() override;                \
                                             \
   private:                                  \
    VideoEngineImpl* e_;                     \
                                             \
   public:

VIE_SUB(ViEBaseImpl, ViEBase)
  int StartNetworkEstimate(int videoChannel, int durationSeconds, int bitrateKbps, int param);
  int StopNetworkEstimate(int videoChannel);
  int Init() override;
  int SetVoiceEngine(VoiceEngine* voiceEngine) override;
  int CreateChannel(int& videoChannel, int flag) override;
  int DeleteChannel(int videoChannel) override;
  int StartSend(int videoChannel) override;
  int StopSend(int videoChannel) override;
  int StartReceive(int videoChannel) override;
  int StopReceive(int videoChannel) override;
  int ReleaseAll() override;
  // vie_callbacks_impl.cpp
  int CreateReceiveChannel(int& videoChannel, int originalChannel) override;
  int SetRemoteI420FrameCallback(int videoChannel, I420FrameCallback callback) override;
  int SetRemoteRGBAFrameCallback(int videoChannel, RgbaFrameCallback callback) override;
  // statistics_sources.cpp
  std::shared_ptr<SendStatisticsProxy> GetSendStatisticsProxy(int videoChannel) override;
  std::shared_ptr<ReceiveStatisticsProxy> GetReceiveStatisticsProxy(int videoChannel) override;
  int RegisterCpuOveruseObserver(int videoChannel, CpuOveruseObserver* observer) override;
  int DeregisterCpuOveruseObserver(int videoChannel) override;
  int RegisterSendStatisticsProxy(int videoChannel, std::shared_ptr<SendStatisticsProxy> proxy) override;
  int RegisterReceiveStatisticsProxy(int videoChannel, std::shared_ptr<ReceiveStatisticsProxy> proxy) override;
};

VIE_SUB(ViECaptureImpl, ViECapture)
  int NumberOfCaptureDevices() override;
  int GetCaptureDevice(unsigned int listNumber, char* deviceNameUTF8, unsigned int deviceNameUTF8Length,
                       char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length) override;
  int AllocateCaptureDevice(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length, int& captureId,
                            void* module) override;
  int AllocateCaptureFile(int& captureId, const char* fileNameUTF8, const char* splitText) override;
  int ReleaseCaptureDevice(int captureId) override;
  int ConnectCaptureDevice(int captureId, int videoChannel) override;
  int DisconnectCaptureDevice(int videoChannel) override;
  int StartCapture(int captureId, const CaptureCapability& capability) override;
  int StopCapture(int captureId) override;
  int SetRotateCapturedFrames(int captureId, RotateCapturedFrame rotation) override;
  int NumberOfCapabilities(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length) override;
  int GetCaptureCapability(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length, unsigned int capabilityNumber,
                           CaptureCapability& capability) override;
  int GetCaptureDeviceCapability(int captureId, CaptureCapability& capability) override;
  int GetOrientation(const char* uniqueIdUTF8, RotateCapturedFrame& orientation) override;
  int EnableBrightnessAlarm(int captureId, bool enable) override;
  int SetVideoFilter(int captureId, int filterType) override;
  int GetVideoFilter(int captureId, int& filterType) override;
  int RegisterObserver(int captureId, ViECaptureObserver& observer) override;
  int DeregisterObserver(int captureId) override;
  int RegisterStatisticsObserver(int captureId, ViECaptureObserver& observer) override;
  int DeregisterStatisticsObserver(int captureId, ViECaptureObserver& observer) override;
  int SetLocalVideoWindow(int captureId, void* window) override;
  bool IsCapturing(int captureId) override;
  int AllocateWaterMark(int captureId, const WaterMarkInfo& watermark, int width, int height) override;
  int GetWaterMark(int captureId, WaterMarkInfo& watermark) override;
  int EnableBeautyFilter(int captureId, bool enable) override;
  int setBeautyFace(int captureId, bool enable) override;
};

VIE_SUB(ViEImageProcessImpl, ViEImageProcess)
  int EnableColorEnhancement(int videoChannel, bool enable) override;
  int EnableDeflickering(int captureId, bool enable) override;
  int EnableDenoising(int captureId, bool enable) override;
};

VIE_SUB(ViEFileImpl, ViEFile)
  int GetCaptureDeviceSnapshot(int captureId, ViEPicture& picture, RawVideoType type) override;
  int GetCaptureDeviceSnapshot(int captureId, const char* fileNameUTF8) override;
  int GetRenderSnapshot(int videoChannel, ViEPicture& picture, RawVideoType type) override;
  int GetRenderSnapshot(int videoChannel, const char* fileNameUTF8) override;
  int RegisterVideoFrameStorageCallBack(int videoChannel, VCMFrameStorageCallback* callback) override;
  int FreePicture(ViEPicture& picture) override;
};

VIE_SUB(ViENetworkImpl, ViENetwork)
  int SetLocalReceiver(int videoChannel, unsigned short rtpPort, unsigned short rtcpPort, bool ipv6,
                       const char* ipAddress) override;
  int SetSendDestination(int videoChannel, const char* rtpIp, unsigned short rtpPort, const char* rtcpIp,
                         unsigned short rtcpPort, unsigned short sourceRtpPort, unsigned short sourceRtcpPort) override;
  int SetMTU(int videoChannel, unsigned int mtu) override;
  int SendUDPPacket(int videoChannel, const void* data, unsigned int length, int& transmittedBytes,
                    bool useRtcpSocket, unsigned short port, const char* ip) override;
  int EnableIPv6(int videoChannel) override;
  bool IsIPv6Enabled(int videoChannel) override;
  int SetMixMediaStream(int videoChannel, bool enable, int streamId, bool audioToo) override;
  int GetMixMediaStream(int videoChannel, bool& enable, int& streamId, bool& audioToo) override;
  int SetVideoConferenceFlag(int videoChannel, const char* selfUserId, const char* memberAccount,
                             const char* conferenceNo, const char* password, int serverPortNetworkOrder,
                             const char* serverIp) override;
  int GetVideoConferenceFlag(int videoChannel, ViEConferenceFlag& flag) override;
  int SetNetworkType(int videoChannel, bool wifi) override;
  int RegisterSendTransport(int videoChannel, Transport& transport) override;
  int DeregisterSendTransport(int videoChannel) override;
  int RegisterExternalPacketization(int videoChannel, ViEExternalPacketization* packetization) override;
  int DeRegisterExternalPacketization(int videoChannel) override;
  int SetSocks5SendData(int videoChannel, const void* data, int length, bool rtcp) override;
  int RegisterExternalPacketization(int videoChannel, VCMPacketizationCallback* packetization) override;
  int RegisterEncoderDataObserver(int videoChannel, VCMPacketizationCallback& observer) override;
  int DeregisterEncoderDataObserver(int videoChannel) override;
  int setShieldMosaic(int videoChannel, bool enable) override;
  // vie_callbacks_impl.cpp
  int setStunCb(int videoChannel, StunCallback callback) override;
  int setVideoConfCb(int videoChannel, VideoConfCallback callback) override;
  int setVideoDataCb(int videoChannel, MediaDataCallback callback) override;
  int GetTrafficStatistics(int videoChannel, ChannelTraffic& traffic) override;
};

VIE_SUB(ViERTP_RTCPImpl, ViERTP_RTCP)
  int SetLocalSSRC(int videoChannel, unsigned int ssrc, StreamType usage, unsigned char simulcastIdx,
                   bool flag) override;
  int GetLocalSSRC(int videoChannel, unsigned int& ssrc) override;
  int GetRemoteSSRC(int videoChannel, unsigned int& ssrc) override;
  int ChannelOfSSRC(unsigned int ssrc) override;
  int SetNACKStatus(int videoChannel, bool enable) override;
  int SetFECStatus(int videoChannel, bool enable, unsigned char payloadTypeRED, unsigned char payloadTypeFEC) override;
  int SetHybridNACKFECStatus(int videoChannel, bool enable, unsigned char payloadTypeRED,
                             unsigned char payloadTypeFEC) override;
  int GetProtection(int videoChannel, bool& nack, bool& fec, bool& hybrid, unsigned char& payloadTypeRED,
                    unsigned char& payloadTypeFEC) override;
  int SetRTCPStatus(int videoChannel, ViERTCPMode mode) override;
  int GetRTCPStatus(int videoChannel, ViERTCPMode& mode) override;
  int SetRTPKeepAliveStatus(int videoChannel, bool enable, unsigned char unknownPayloadType,
                            unsigned int deltaTransmitTimeSeconds) override;
  int RequestKeyFrame(int videoChannel) override;
  int StartRTPDump(int videoChannel, const char* fileNameUTF8, RTPDirections direction) override;
  int StopRTPDump(int videoChannel, RTPDirections direction) override;
  int RequestRemoteSSRC(int videoChannel, unsigned int ssrc) override;
  int CancelRemoteSSRC(int videoChannel) override;
  int RegisterRTCPObserver(int videoChannel, ViERTCPObserver* observer) override;
};

VIE_SUB(ViEEncryptionImpl, ViEEncryption)
  int InitSrtp(int videoChannel) override;
  int ShutdownSrtp(int videoChannel) override;
  int EnableSRTPSend(int videoChannel, int cryptType, const char* key) override;
  int DisableSRTPSend(int videoChannel) override;
  int EnableSRTPReceive(int videoChannel, int cryptType, const char* key) override;
  int DisableSRTPReceive(int videoChannel) override;
};

VIE_SUB(ViECodecImpl, ViECodec)
  int NumberOfCodecs() const override;
  int GetCodec(unsigned char listNumber, VideoCodec& videoCodec) const override;
  int SetSendCodec(int videoChannel, const VideoCodec& videoCodec) override;
  int GetSendCodec(int videoChannel, VideoCodec& videoCodec) const override;
  int SetReceiveCodec(int videoChannel, const VideoCodec& videoCodec) override;
  int GetReceiveCodec(int videoChannel, VideoCodec& videoCodec) const override;
  int SendKeyFrame(int videoChannel) override;
  int SetVideoSendQmMode(int videoChannel, int mode) override;
  int SetFrameScaleType(int videoChannel, int scaleType) override;
  int GetFrameScaleType(int videoChannel, int& scaleType) override;
  int SetGccBitrate(int minBitrateBps, int startBitrateBps, int maxBitrateBps) override;
  // vie_callbacks_impl.cpp
  int AddI420FrameCallback(int videoChannel, I420FrameCallback callback) override;
  int AddRGBAFrameCallback(int videoChannel, RgbaFrameCallback callback) override;
  int SetKeyFrameRequestCb(int videoChannel, bool flag, KeyFrameRequestCallback callback) override;
};

VIE_SUB(ViERenderImpl, ViERender)
  int AddRenderer(int renderId, void* window, unsigned int zOrder, float left, float top, float right, float bottom,
                  int mode) override;
  int RemoveRenderer(int renderId) override;
  int SetRenderSizeCallback(int renderId, RenderSizeCallback callback) override;
  int SetRenderStatisticsCallback(int videoChannel, FrameRenderedCallback* callback) override;
  int StartRender(int renderId) override;
  int StopRender(int renderId) override;
  int ChangeWindow(int renderId, void* window) override;
  int MirrorRenderStream(int renderId, bool enable, bool mirrorXAxis, bool mirrorYAxis) override;
};

#undef VIE_SUB

class VideoEngineImpl : public VideoEngine, public EngineRefs {
 public:
  VideoEngineImpl();
  ~VideoEngineImpl() override;

  // Traces the error and keeps it for LastError; returns -1.
  int Fail(int code, const char* text);
  // Keeps the code for LastError (the caller traced its own line).
  void SetLastError(int code);
  int LastError();
  bool initialized();

  std::shared_ptr<VideoChannel> Channel(int id);
  std::shared_ptr<CaptureDevice> Capture(int id);

  std::recursive_mutex lock;
  const int32_t id;
  RenderManager renders;
  std::map<int, std::shared_ptr<VideoChannel>> channels;
  std::map<int, std::shared_ptr<CaptureDevice>> captures;
  std::map<unsigned int, int> ssrcChannels;
  int nextChannelId = 0;
  // Capture ids are never reused in a process, not even by a later engine:
  // what callers keep per capture id (the no-camera observers) outlives an
  // engine. They never meet the desktop capturers' ids.
  static int NextCaptureId();
  // Statistics proxies per channel id; channel ids are never reused.
  std::map<int, std::shared_ptr<SendStatisticsProxy>> sendProxies;
  std::map<int, std::shared_ptr<ReceiveStatisticsProxy>> receiveProxies;

  ViEBaseImpl base;
  ViECaptureImpl capture;
  ViEImageProcessImpl image;
  ViEFileImpl file;
  ViENetworkImpl network;
  ViERTP_RTCPImpl rtp;
  ViECodecImpl codec;
  ViERenderImpl render;
  ViEEncryptionImpl encryption;
  // Before the sub-interface that uses it; deleted first on destruction.
  std::unique_ptr<ViEDesktopShareManager> desktop;
  ViEDesktopShareImpl desktopShare;

 private:
  friend class ViEBaseImpl;
  void ProcessLoop();

  int lastError_ = 0;
  bool initialized_ = false;
  VoiceEngine* voiceEngine_ = nullptr;
  std::mutex processLock_;
  std::condition_variable processWake_;
  bool processStop_ = false;
  std::thread process_;
};

}  // namespace vantor_rtc
