// The video engine and its sub-interfaces; references as for the voice
// engine (voice_engine.h). Sub-interfaces return 0 or -1 and keep the last
// error (engine_errors.h, 12000-12999).
//
// Ids: video channels count from 0, capture devices from kViECaptureIdBase,
// so that a render id names either without doubt; a capture id is never
// reused in the process.
//
// Threads: every capture device has its own capture thread, which encodes
// for the channels it feeds and draws its local renderers; each channel's
// UDP transport thread receives, decodes and draws the channel's renderers;
// one process thread per engine sends RTCP, NACK retries and keep-alive
// packets and watches the cameras. Observers and transports are called on
// those threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "webrtc/channel_callbacks.h"
#include "webrtc/common_types.h"
#include "webrtc/statistics_sources.h"
#include "webrtc/video_codec.h"
#include "webrtc/vie_watermark.h"

namespace vantor_rtc {

class VoiceEngine;

constexpr int kViECaptureIdBase = 0x1001;
constexpr int kViEMaxCaptureDevices = 256;

class VideoEngine {
 public:
  static VideoEngine* Create();
  static VideoEngine* Create(const Config& config);
  static bool Delete(VideoEngine*& videoEngine);
  // The Android host's objects; this platform has no Android set-up.
  static int SetAndroidObjects(void* javaVM, void* env, void* context);

 protected:
  VideoEngine() = default;
  virtual ~VideoEngine() = default;
};

class ViEBase {
 public:
  static ViEBase* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;

  virtual int Init() = 0;
  // Links the voice engine for lip sync; null unlinks it.
  virtual int SetVoiceEngine(VoiceEngine* voiceEngine) = 0;
  // Flag 0 makes a media channel, flag 1 a network probe channel (sends and
  // receives like any other; it is marked so that statistics can tell it).
  virtual int CreateChannel(int& videoChannel, int flag = 0) = 0;
  virtual int DeleteChannel(int videoChannel) = 0;
  virtual int StartSend(int videoChannel) = 0;
  virtual int StopSend(int videoChannel) = 0;
  virtual int StartReceive(int videoChannel) = 0;
  virtual int StopReceive(int videoChannel) = 0;
  virtual int LastError() = 0;
  // Stops and deletes every UDP transport of the process-wide table.
  virtual int ReleaseAll() = 0;
  // A channel that only receives: it shares the encoder of
  // `originalChannel` and has none of its own.
  virtual int CreateReceiveChannel(int& videoChannel, int originalChannel) = 0;
  // Copies of the channel's decoded pictures (channel_callbacks.h); -1 for
  // an unknown channel.
  virtual int SetRemoteI420FrameCallback(int videoChannel, I420FrameCallback callback) = 0;
  virtual int SetRemoteRGBAFrameCallback(int videoChannel, RgbaFrameCallback callback) = 0;
  // The channel's statistics proxies (statistics_sources.h), made on first
  // use and kept by the engine; null for an unknown channel.
  virtual std::shared_ptr<SendStatisticsProxy> GetSendStatisticsProxy(int videoChannel) = 0;
  virtual std::shared_ptr<ReceiveStatisticsProxy> GetReceiveStatisticsProxy(int videoChannel) = 0;
  // The channel's encoder load goes to `observer` until it is deregistered
  // (once that returns no call is in flight); -1 for an unknown channel.
  virtual int RegisterCpuOveruseObserver(int videoChannel, CpuOveruseObserver* observer) = 0;
  virtual int DeregisterCpuOveruseObserver(int videoChannel) = 0;
  // The channel tells the proxy what it encodes and drops, or decodes, for
  // as long as the proxy lives (the channel keeps no owning reference);
  // null stops it. -1 for an unknown channel.
  virtual int RegisterSendStatisticsProxy(int videoChannel, std::shared_ptr<SendStatisticsProxy> proxy) = 0;
  virtual int RegisterReceiveStatisticsProxy(int videoChannel, std::shared_ptr<ReceiveStatisticsProxy> proxy) = 0;

 protected:
  virtual ~ViEBase() = default;
};

// --------------------------------------------------------------- capture

enum RawVideoType {
  kVideoI420 = 0,
  kVideoYV12 = 1,
  kVideoYUY2 = 2,
  kVideoUYVY = 3,
  kVideoIYUV = 4,
  kVideoARGB = 5,
  kVideoRGB24 = 6,
  kVideoRGB565 = 7,
  kVideoARGB4444 = 8,
  kVideoARGB1555 = 9,
  kVideoMJPEG = 10,
  kVideoNV12 = 11,
  kVideoNV21 = 12,
  kVideoBGRA = 13,
  kVideoUnknown = 99,
};

// The engine's capability record; the function interface copies only the
// first three fields.
struct CaptureCapability {
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxFPS = 0;
  RawVideoType rawType = kVideoI420;
  VideoCodecType codecType = kVideoCodecUnknown;
  int32_t expectedCaptureDelay = 0;
  bool interlaced = false;
};

enum RotateCapturedFrame {
  RotateCapturedFrame_0 = 0,
  RotateCapturedFrame_90 = 90,
  RotateCapturedFrame_180 = 180,
  RotateCapturedFrame_270 = 270,
};

enum Brightness { Normal = 0, Bright = 1, Dark = 2 };
enum CaptureAlarm { AlarmRaised = 0, AlarmCleared = 1 };

// Five capture events, on the engine's threads.
class ViECaptureObserver {
 public:
  // The mean luminance left or entered the normal range (switch on with
  // EnableBrightnessAlarm).
  virtual void BrightnessAlarm(int captureId, Brightness brightness) = 0;
  // Frames delivered in the last second, once a second while capturing.
  virtual void CapturedFrameRate(int captureId, unsigned char frameRate) = 0;
  // Raised at a camera's first start, before its first picture, and when a
  // started camera delivers no picture for kNoPictureAlarmMs; cleared when
  // pictures come (again).
  virtual void NoPictureAlarm(int captureId, CaptureAlarm alarm) = 0;
  // The delivered picture size changed (a start, a rotation).
  virtual void CapturedFrameSize(int captureId, int width, int height) = 0;
  // The camera was unplugged while allocated.
  virtual void CaptureDeviceRemoved(int captureId) = 0;

 protected:
  virtual ~ViECaptureObserver() = default;
};

constexpr int kNoPictureAlarmMs = 1000;

class ViECapture {
 public:
  static ViECapture* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;

  virtual int NumberOfCaptureDevices() = 0;
  // Name and unique id of the camera at `listNumber`, cut to the buffers.
  virtual int GetCaptureDevice(unsigned int listNumber, char* deviceNameUTF8, unsigned int deviceNameUTF8Length,
                               char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length) = 0;
  // `uniqueIdUTF8Length` bytes of the id count (a NUL within them ends it).
  virtual int AllocateCaptureDevice(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length, int& captureId,
                                    void* module = nullptr) = 0;
  // A capture device that reads its frames from a Y4M file. The split text
  // is kept with the device; this engine reads the file whole.
  virtual int AllocateCaptureFile(int& captureId, const char* fileNameUTF8, const char* splitText) = 0;
  virtual int ReleaseCaptureDevice(int captureId) = 0;
  virtual int ConnectCaptureDevice(int captureId, int videoChannel) = 0;
  virtual int DisconnectCaptureDevice(int videoChannel) = 0;
  // Size and frame rate of the capability; zeros take the device's first
  // mode.
  virtual int StartCapture(int captureId, const CaptureCapability& capability = CaptureCapability()) = 0;
  virtual int StopCapture(int captureId) = 0;
  virtual int SetRotateCapturedFrames(int captureId, RotateCapturedFrame rotation) = 0;
  virtual int NumberOfCapabilities(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length) = 0;
  virtual int GetCaptureCapability(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length,
                                   unsigned int capabilityNumber, CaptureCapability& capability) = 0;
  // What an allocated device (a file's size and rate) captures with.
  virtual int GetCaptureDeviceCapability(int captureId, CaptureCapability& capability) = 0;
  // Virtual cameras are mounted upright: 0.
  virtual int GetOrientation(const char* uniqueIdUTF8, RotateCapturedFrame& orientation) = 0;
  virtual int EnableBrightnessAlarm(int captureId, bool enable) = 0;
  virtual int SetVideoFilter(int captureId, int filterType) = 0;
  virtual int GetVideoFilter(int captureId, int& filterType) = 0;
  virtual int RegisterObserver(int captureId, ViECaptureObserver& observer) = 0;
  virtual int DeregisterObserver(int captureId) = 0;
  // Further observers of the device beside the one above (the statistics
  // collector's); each is registered once.
  virtual int RegisterStatisticsObserver(int captureId, ViECaptureObserver& observer) = 0;
  virtual int DeregisterStatisticsObserver(int captureId, ViECaptureObserver& observer) = 0;
  // Shows the camera in `window` (z order 0, the whole window) and starts
  // that renderer; a null window removes it.
  virtual int SetLocalVideoWindow(int captureId, void* window) = 0;
  virtual bool IsCapturing(int captureId) = 0;
  // Burns the watermark into the device's frames of width x height before
  // they are encoded (and, for a camera that only feeds a renderer, shown).
  virtual int AllocateWaterMark(int captureId, const WaterMarkInfo& watermark, int width, int height) = 0;
  // The description of the device's installed watermark filter; -1 when
  // there is none.
  virtual int GetWaterMark(int captureId, WaterMarkInfo& watermark) = 0;
  // Skin smoothing of the device's frames.
  virtual int EnableBeautyFilter(int captureId, bool enable) = 0;
  virtual int setBeautyFace(int captureId, bool enable) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViECapture() = default;
};

// --------------------------------------------------------------- image process

class ViEImageProcess {
 public:
  static ViEImageProcess* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  // Stretches the chroma of what the channel sends (more saturated colour).
  virtual int EnableColorEnhancement(int videoChannel, bool enable) = 0;
  // Evens the mean luminance of the camera's frames against a running mean.
  virtual int EnableDeflickering(int captureId, bool enable) = 0;
  // Not supported: -1.
  virtual int EnableDenoising(int captureId, bool enable) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViEImageProcess() = default;
};

// --------------------------------------------------------------- file

// A picture the engine hands out; FreePicture gives its bytes back.
struct ViEPicture {
  unsigned char* data = nullptr;
  unsigned int size = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  RawVideoType type = kVideoUnknown;
};

class ViEFile {
 public:
  static ViEFile* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  // The capture device's latest frame; type kVideoMJPEG gives a JPEG
  // picture, kVideoI420 the raw planes.
  virtual int GetCaptureDeviceSnapshot(int captureId, ViEPicture& picture, RawVideoType type) = 0;
  virtual int GetCaptureDeviceSnapshot(int captureId, const char* fileNameUTF8) = 0;
  // The channel's last decoded (rendered) frame.
  virtual int GetRenderSnapshot(int videoChannel, ViEPicture& picture, RawVideoType type) = 0;
  virtual int GetRenderSnapshot(int videoChannel, const char* fileNameUTF8) = 0;
  virtual int FreePicture(ViEPicture& picture) = 0;
  // Every picture the channel receives, before decoding; null removes it.
  // Once it returns, no call to the previous callback is in flight.
  virtual int RegisterVideoFrameStorageCallBack(int videoChannel, VCMFrameStorageCallback* callback) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViEFile() = default;
};

// --------------------------------------------------------------- network

// Takes the channel's encoded frames instead of its RTP packetizer.
class ViEExternalPacketization {
 public:
  virtual int Packetize(int channel, const EncodedImage& image, const RTPFragmentationHeader* fragmentation) = 0;

 protected:
  virtual ~ViEExternalPacketization() = default;
};

// The member-video identity of a channel. The password is kept, never
// traced.
struct ViEConferenceFlag {
  char selfUserId[128] = {};
  char memberAccount[128] = {};
  char conferenceNo[128] = {};
  char password[128] = {};
  int serverPortNetworkOrder = 0;
  char serverIp[64] = {};
};

class ViENetwork {
 public:
  static ViENetwork* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  virtual int SetLocalReceiver(int videoChannel, unsigned short rtpPort, unsigned short rtcpPort, bool ipv6,
                               const char* ipAddress = nullptr) = 0;
  // RTCP port 0 sends RTCP to RTP port + 1; source ports 0 take any.
  virtual int SetSendDestination(int videoChannel, const char* rtpIp, unsigned short rtpPort, const char* rtcpIp,
                                 unsigned short rtcpPort, unsigned short sourceRtpPort,
                                 unsigned short sourceRtcpPort) = 0;
  // Largest IP packet: RTP datagrams stay within mtu - 28 bytes.
  virtual int SetMTU(int videoChannel, unsigned int mtu) = 0;
  virtual int SendUDPPacket(int videoChannel, const void* data, unsigned int length, int& transmittedBytes,
                            bool useRtcpSocket, unsigned short port, const char* ip) = 0;
  virtual int EnableIPv6(int videoChannel) = 0;
  virtual bool IsIPv6Enabled(int videoChannel) = 0;
  // Kept and read back; what a mixed stream means is the server's.
  virtual int SetMixMediaStream(int videoChannel, bool enable, int streamId, bool audioToo) = 0;
  virtual int GetMixMediaStream(int videoChannel, bool& enable, int& streamId, bool& audioToo) = 0;
  virtual int SetVideoConferenceFlag(int videoChannel, const char* selfUserId, const char* memberAccount,
                                     const char* conferenceNo, const char* password, int serverPortNetworkOrder,
                                     const char* serverIp) = 0;
  virtual int GetVideoConferenceFlag(int videoChannel, ViEConferenceFlag& flag) = 0;
  virtual int SetNetworkType(int videoChannel, bool wifi) = 0;
  virtual int RegisterSendTransport(int videoChannel, Transport& transport) = 0;
  virtual int DeregisterSendTransport(int videoChannel) = 0;
  virtual int RegisterExternalPacketization(int videoChannel, ViEExternalPacketization* packetization) = 0;
  // The encoded pictures go to `packetization` instead of RTP.
  virtual int RegisterExternalPacketization(int videoChannel, VCMPacketizationCallback* packetization) = 0;
  // Removes either kind of external packetization.
  virtual int DeRegisterExternalPacketization(int videoChannel) = 0;
  // `observer` sees every picture the channel encodes while it sends, as
  // the packetizer gets it. Once the deregistration returns, no call to it
  // is in flight.
  virtual int RegisterEncoderDataObserver(int videoChannel, VCMPacketizationCallback& observer) = 0;
  virtual int DeregisterEncoderDataObserver(int videoChannel) = 0;
  // A SOCKS5 relay's prefix for every RTP (or RTCP) packet the channel
  // sends through its UDP transport.
  virtual int SetSocks5SendData(int videoChannel, const void* data, int length, bool rtcp) = 0;
  // Hides pictures decoded from incomplete frames until the next key frame.
  virtual int setShieldMosaic(int videoChannel, bool enable) = 0;
  // The application's packet callbacks (channel_callbacks.h); 12500 for an
  // unknown channel.
  virtual int setStunCb(int videoChannel, StunCallback callback) = 0;
  virtual int setVideoConfCb(int videoChannel, VideoConfCallback callback) = 0;
  virtual int setVideoDataCb(int videoChannel, MediaDataCallback callback) = 0;
  virtual int GetTrafficStatistics(int videoChannel, ChannelTraffic& traffic) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViENetwork() = default;
};

// --------------------------------------------------------------- encryption

// SRTP of a channel's RTP packets, as VoEEncryption.
class ViEEncryption {
 public:
  static ViEEncryption* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  virtual int InitSrtp(int videoChannel) = 0;
  virtual int ShutdownSrtp(int videoChannel) = 0;
  virtual int EnableSRTPSend(int videoChannel, int cryptType, const char* key) = 0;
  virtual int DisableSRTPSend(int videoChannel) = 0;
  virtual int EnableSRTPReceive(int videoChannel, int cryptType, const char* key) = 0;
  virtual int DisableSRTPReceive(int videoChannel) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViEEncryption() = default;
};

// --------------------------------------------------------------- RTP/RTCP

enum ViERTCPMode { kRtcpNone = 0, kRtcpCompound_RFC4585 = 1, kRtcpNonCompound_RFC5506 = 2 };
enum StreamType { kViEStreamTypeNormal = 0, kViEStreamTypeRtx = 1 };

// What a channel's RTCP tells of remote-SSRC requests (RFC 5104): every
// TMMBR that went out, with the SSRC it names, and every TMMBN that came
// in, with its sender's SSRC. Called on the channel's threads under its
// lock: it must not call back into the engine.
class ViERTCPObserver {
 public:
  virtual void OnTmmbrSent(int videoChannel, unsigned int remoteSsrc) = 0;
  virtual void OnTmmbnReceived(int videoChannel, unsigned int senderSsrc) = 0;

 protected:
  virtual ~ViERTCPObserver() = default;
};

class ViERTP_RTCP {
 public:
  static ViERTP_RTCP* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  // With `flag` false the engine also indexes the channel by its SSRC.
  virtual int SetLocalSSRC(int videoChannel, unsigned int ssrc, StreamType usage = kViEStreamTypeNormal,
                           unsigned char simulcastIdx = 0, bool flag = false) = 0;
  virtual int GetLocalSSRC(int videoChannel, unsigned int& ssrc) = 0;
  virtual int GetRemoteSSRC(int videoChannel, unsigned int& ssrc) = 0;
  // The channel of that local SSRC, or -1.
  virtual int ChannelOfSSRC(unsigned int ssrc) = 0;
  virtual int SetNACKStatus(int videoChannel, bool enable) = 0;
  virtual int SetFECStatus(int videoChannel, bool enable, unsigned char payloadTypeRED,
                           unsigned char payloadTypeFEC) = 0;
  virtual int SetHybridNACKFECStatus(int videoChannel, bool enable, unsigned char payloadTypeRED,
                                     unsigned char payloadTypeFEC) = 0;
  // NACK on, FEC on, hybrid on, and the RED and FEC payload types.
  virtual int GetProtection(int videoChannel, bool& nack, bool& fec, bool& hybrid, unsigned char& payloadTypeRED,
                            unsigned char& payloadTypeFEC) = 0;
  virtual int SetRTCPStatus(int videoChannel, ViERTCPMode mode) = 0;
  virtual int GetRTCPStatus(int videoChannel, ViERTCPMode& mode) = 0;
  virtual int SetRTPKeepAliveStatus(int videoChannel, bool enable, unsigned char unknownPayloadType,
                                    unsigned int deltaTransmitTimeSeconds) = 0;
  // Asks the sender for a key frame (RTCP PLI).
  virtual int RequestKeyFrame(int videoChannel) = 0;
  virtual int StartRTPDump(int videoChannel, const char* fileNameUTF8, RTPDirections direction) = 0;
  virtual int StopRTPDump(int videoChannel, RTPDirections direction) = 0;
  // Conference channels: which member's video (SSRC group) the media
  // server forwards to this channel (RFC 5104 TMMBR).
  virtual int RequestRemoteSSRC(int videoChannel, unsigned int ssrc) = 0;
  virtual int CancelRemoteSSRC(int videoChannel) = 0;
  // The channel's observer until replaced (null stops it); it must stay
  // valid until then or the channel is deleted.
  virtual int RegisterRTCPObserver(int videoChannel, ViERTCPObserver* observer) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViERTP_RTCP() = default;
};

// --------------------------------------------------------------- codec

class ViECodec {
 public:
  static ViECodec* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  // VP8 (type 0, payload 120), H.264 (type 2, payload 96), H.264 high
  // profile (type 4, payload 97).
  virtual int NumberOfCodecs() const = 0;
  virtual int GetCodec(unsigned char listNumber, VideoCodec& videoCodec) const = 0;
  virtual int SetSendCodec(int videoChannel, const VideoCodec& videoCodec) = 0;
  virtual int GetSendCodec(int videoChannel, VideoCodec& videoCodec) const = 0;
  // Payload type of received packets to decoder; a later call for the same
  // payload type replaces the earlier.
  virtual int SetReceiveCodec(int videoChannel, const VideoCodec& videoCodec) = 0;
  // The codec of the last decoded frame, else the first receive codec.
  virtual int GetReceiveCodec(int videoChannel, VideoCodec& videoCodec) const = 0;
  virtual int SendKeyFrame(int videoChannel) = 0;
  // Kept per channel; the coders here do not scale by quality.
  virtual int SetVideoSendQmMode(int videoChannel, int mode) = 0;
  virtual int SetFrameScaleType(int videoChannel, int scaleType) = 0;
  virtual int GetFrameScaleType(int videoChannel, int& scaleType) = 0;
  // Congestion control's rates in bit/s for every sending channel.
  virtual int SetGccBitrate(int minBitrateBps, int startBitrateBps, int maxBitrateBps) = 0;
  // Copies of the pictures that reach the channel's encoder; a null
  // callback is stored (delivery stops). 12106 for a receive-only channel.
  virtual int AddI420FrameCallback(int videoChannel, I420FrameCallback callback) = 0;
  virtual int AddRGBAFrameCallback(int videoChannel, RgbaFrameCallback callback) = 0;
  // With `flag` false the decoder's key-frame requests go to `callback`
  // instead of out as RTCP. 12104 for an unknown channel.
  virtual int SetKeyFrameRequestCb(int videoChannel, bool flag, KeyFrameRequestCallback callback) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViECodec() = default;
};

// --------------------------------------------------------------- render

class ViERender {
 public:
  static ViERender* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;
  // `renderId` is a channel or a capture id. Edges are fractions of the
  // window; the mode is kept on the stream.
  virtual int AddRenderer(int renderId, void* window, unsigned int zOrder, float left, float top, float right,
                          float bottom, int mode = 0) = 0;
  virtual int RemoveRenderer(int renderId) = 0;
  // Told (width, height, renderId) on the delivering thread whenever the
  // size of the frames the renderer shows changes; null stops it.
  typedef void (*RenderSizeCallback)(int width, int height, int renderId);
  virtual int SetRenderSizeCallback(int renderId, RenderSizeCallback callback) = 0;
  // Told (width, height) on the receive thread for every picture the
  // channel hands its renderers; it must stay valid until replaced (null
  // stops it) or the channel is deleted. -1 for an unknown channel.
  virtual int SetRenderStatisticsCallback(int videoChannel, FrameRenderedCallback* callback) = 0;
  virtual int StartRender(int renderId) = 0;
  virtual int StopRender(int renderId) = 0;
  virtual int ChangeWindow(int renderId, void* window) = 0;
  // Mirrors what the stream shows about the x axis (upside down) and the y
  // axis (left to right).
  virtual int MirrorRenderStream(int renderId, bool enable, bool mirrorXAxis, bool mirrorYAxis) = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~ViERender() = default;
};

}  // namespace vantor_rtc
