// One video channel: its UDP transport (or the caller's), the send codec
// and encoder fed by the capture devices connected to it, H.264 and VP8
// RTP packetization within the MTU, RTCP reports, PLI and FIR, NACK with
// retransmission, keep-alive, RTP dumps; on the receive side a frame
// assembler that waits for retransmissions, the decoders and the render
// stream of the channel.
//
// Threads: capture threads call OnCapturedFrame (encoding runs there,
// serialised by `encoderLock_`); the transport's receive thread delivers
// packets, assembles, decodes and paints; the engine's process thread runs
// Process every 10 ms; the media thread sets everything else. `lock_`
// guards the state; `encoderLock_` is always taken before `lock_`, and
// `sendLock_`, held while a packet goes out, after it: a NACK's resends
// go out with `sendLock_` alone, so that they never hold up capture or
// the receive path.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channel_hooks.h"
#include "channel_srtp.h"
#include "nack_history.h"
#include "rtp_rtcp.h"
#include "stream_source.h"
#include "webrtc/frame_rate_limiter.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/udp_transport.h"
#include "webrtc/video_codec.h"
#include "webrtc/video_engine.h"

namespace vantor_rtc {

// The RTP clock of every video payload.
constexpr int kVideoClockRate = 90000;

class RenderManager;

constexpr int kVideoRtcpIntervalMs = 1000;
constexpr unsigned int kDefaultMtu = 1500;
constexpr uint8_t kNetworkProbePayloadType = 127;
// IP and UDP headers within the MTU.
constexpr unsigned int kIpUdpOverhead = 28;
constexpr size_t kVideoNackHistory = 1200;
constexpr int kVideoNackRetryMs = 60;
constexpr int kVideoNackRetries = 10;
// A frame with a hole is given up after this long, and a key frame asked.
constexpr int kFrameWaitMs = 1500;
// Packets the receiver holds at most.
constexpr size_t kMaxHeldPackets = 4096;
// Between two key-frame requests of a receiver that waits for one.
constexpr int kKeyFrameRequestMs = 300;
// A single TMMBR (remote-stream request) is sent this many times at once,
// then again every kTmmbrResendMs while no more than kTmmbrPendingMs have
// passed since the request.
constexpr int kTmmbrBurst = 3;
constexpr int64_t kTmmbrResendMs = 1000;
constexpr int64_t kTmmbrPendingMs = 10000;

// The clock of the TMMBR schedule (monotonic milliseconds); tests set their
// own, null restores the real one.
void SetTmmbrClockForTest(int64_t (*clock)());
int64_t TmmbrClockMs();

// The engine's codec list: VP8, H.264, H.264 high profile.
const std::vector<VideoCodec>& VideoCodecList();

struct VideoChannelProtection {
  bool nack = false, fec = false, hybrid = false;
  uint8_t redPayloadType = 0, fecPayloadType = 0;
};

class VideoChannel : public UdpTransportReceiver, public EncodedImageCallback, public DecodedImageCallback {
 public:
  // `clock`: the time of its RTCP feedback (the tests' own, or the real one).
  VideoChannel(int id, int32_t engineId, int flag, RenderManager* renders,
               Clock* clock = Clock::GetRealTimeClock());
  ~VideoChannel() override;

  int id() const { return id_; }
  int flag() const { return flag_; }

  // Transport; 0 or an engine error code (video range).
  int SetLocalReceiver(int rtpPort, int rtcpPort, bool ipv6, const char* ip);
  int SetSendDestination(const char* rtpIp, int rtpPort, const char* rtcpIp, int rtcpPort, int sourceRtpPort);
  int StartSend();
  int StopSend();
  bool Sending();
  int StartReceive();
  int StopReceive();
  int SetMtu(unsigned int mtu);
  // The network estimate: RTP of payload type kNetworkProbePayloadType at
  // `kbps` to the send destination for `seconds`, paced by Process. The
  // probe parameter leads each payload (4 bytes, network order). Stop is 0
  // once a probe was started, also after it ran out.
  int StartNetworkEstimate(int seconds, int kbps, int param);
  int StopNetworkEstimate();
  int SendUdpPacket(const void* data, unsigned int length, bool rtcpSocket, unsigned short port, const char* ip);
  int EnableIPv6();
  bool IPv6Enabled();
  void SetNetworkType(bool wifi);
  ChannelTraffic Traffic();
  void SetMixMediaStream(bool enable, int streamId, bool audioToo);
  void GetMixMediaStream(bool* enable, int* streamId, bool* audioToo);
  void SetConferenceFlag(const ViEConferenceFlag& flag);
  ViEConferenceFlag ConferenceFlag();
  void SetExternalTransport(Transport* transport);
  void SetExternalPacketization(ViEExternalPacketization* packetization);
  // Encoded pictures to `callback` instead of RTP; null removes it.
  void SetPacketizationCallback(VCMPacketizationCallback* callback);
  // Sees every encoded picture while the channel sends. Once a change
  // returns, no call to the previous observer is in flight.
  void SetEncoderObserver(VCMPacketizationCallback* observer);
  // Every assembled picture before decoding; as the observer.
  void SetFrameStorage(VCMFrameStorageCallback* callback);
  // SRTP of the channel's RTP packets.
  SrtpResult InitSrtp();
  SrtpResult ShutdownSrtp();
  SrtpResult EnableSrtpSend(int cryptType, const char* key);
  SrtpResult EnableSrtpReceive(int cryptType, const char* key);
  SrtpResult DisableSrtpSend();
  SrtpResult DisableSrtpReceive();
  // Prefix of a SOCKS5 relay for every RTP (or RTCP) packet; 0 or -1.
  int SetSocks5SendData(const void* data, int length, bool rtcp);
  // Conference mode: once the conference identity is given.
  bool InConference();
  std::shared_ptr<UdpTransport> SocketTransport();
  // Receives and sends through `transport`, another conference channel's,
  // instead of its own.
  void ShareTransport(const std::shared_ptr<UdpTransport>& transport);
  // Which remote member's video the media server forwards (RFC 5104 TMMBR).
  int RequestRemoteSSRC(uint32_t ssrc);
  int CancelRemoteSSRC();
  // Hides pictures decoded from incomplete frames until the next key frame.
  void SetShieldMosaic(bool on);
  bool ShieldMosaic();
  // Pictures handed to the renderers, held back by the shield mosaic, and
  // decoded after a loss before the next key frame.
  uint64_t PicturesRendered();
  uint64_t PicturesHidden();
  uint64_t PicturesConcealed();
  void Close();

  // Codecs.
  int SetSendCodec(const VideoCodec& codec);
  int GetSendCodec(VideoCodec* codec);
  int SetReceiveCodec(const VideoCodec& codec);
  int GetReceiveCodec(VideoCodec* codec);
  void RequestKeyFrameFromEncoder();
  void SetQmMode(int mode);
  void SetScaleType(int type);
  int ScaleType();
  void SetRates(int minKbit, int startKbit, int maxKbit);
  void EnableColorEnhancement(bool enable);

  // RTP features.
  void SetLocalSSRC(uint32_t ssrc);
  uint32_t LocalSSRC();
  uint32_t RemoteSSRC();
  void SetNack(bool enable);
  void SetFec(bool enable, uint8_t red, uint8_t fec);
  void SetHybrid(bool enable, uint8_t red, uint8_t fec);
  VideoChannelProtection Protection();
  void SetRtcpMode(ViERTCPMode mode);
  ViERTCPMode RtcpMode();
  void SetKeepAlive(bool enable, uint8_t payloadType, unsigned int seconds);
  int SendPli();
  int StartDump(const char* file, RTPDirections direction);
  int StopDump(RTPDirections direction);

  // The application's callbacks (channel_callbacks.h). The data hook is
  // stored on the sender and the receiver once their buffers are had.
  void SetStunCallback(StunCallback callback);
  void SetConfCallback(VideoConfCallback callback);
  void SetDataCallback(MediaDataCallback callback);
  void SetRequestKeyFrameCb(bool flag, KeyFrameRequestCallback callback);
  void SetRemoteI420Callback(I420FrameCallback callback);
  void SetRemoteRgbaCallback(RgbaFrameCallback callback);
  // The encoder's picture callbacks; false when the RGBA one was already
  // this callback.
  bool SetLocalRgbaCallback(RgbaFrameCallback callback);
  void SetLocalI420Callback(I420FrameCallback callback);
  // A receive-only channel has no encoder of its own.
  void MarkReceiveOnly() { receiveOnly_ = true; }
  bool ReceiveOnly() const { return receiveOnly_; }

  // What the channel counted, for its statistics proxies.
  struct Counters {
    uint32_t localSsrc = 0, remoteSsrc = 0;
    bool haveRemote = false;
    uint64_t packetsSent = 0, octetsSent = 0, retransmitted = 0;
    uint64_t framesEncoded = 0, keyFramesEncoded = 0;
    uint64_t packetsReceived = 0, payloadBytesReceived = 0;
    // RTP datagrams dropped as another source's: from another address than
    // the far end's, or of another SSRC than the stream's.
    uint64_t packetsFromOthers = 0;
    uint64_t framesDecoded = 0, framesRendered = 0;
    uint32_t firSent = 0, nackSent = 0, firReceived = 0, nackReceived = 0;
    // The numbers the NACKs sent and received name, each naming and each
    // number once.
    NackRequestCounter nackRequestsSent, nackRequestsReceived;
    bool haveSendCodec = false;
    VideoCodec sendCodec{};
    bool haveReceiveCodec = false;
    VideoCodec receiveCodec{};
    int captureWidth = 0, captureHeight = 0;
    int64_t lastDecodeMs = 0, maxDecodeMs = 0;
    // RFC 3550 figures of the received stream (jitter in 90 kHz units).
    uint8_t fractionLost = 0;
    int32_t cumulativeLost = 0;
    uint32_t extendedHighestSeq = 0;
    uint32_t jitter = 0;
    // The far end's last report about the sent stream; round trip in ms.
    bool haveRemoteReport = false;
    uint8_t remoteFractionLost = 0;
    int32_t remoteCumulativeLost = 0;
    uint32_t remoteJitter = 0;
    int64_t rttMs = -1;
  };
  Counters GetCounters();

  // The last decoded frame; false before the first.
  bool LastDecoded(I420VideoFrame* out);

  // The encoder load's observer; null removes it, and once that returns no
  // call to the previous one is in flight.
  void SetOveruseObserver(CpuOveruseObserver* observer);
  // Statistics proxies told what the channel encodes, drops, decodes and
  // renders (statistics_sources.h); null stops each.
  void SetSendStatistics(std::shared_ptr<SendStatisticsProxy> proxy);
  void SetReceiveStatistics(std::shared_ptr<ReceiveStatisticsProxy> proxy);
  void SetRenderStatistics(FrameRenderedCallback* callback);
  void SetRtcpObserver(ViERTCPObserver* observer);
  // Capture thread: one captured frame.
  void OnCapturedFrame(const I420VideoFrame& frame);
  // Process thread, every 10 ms.
  void Process(int64_t nowMs);

  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo* info,
                  const RTPFragmentationHeader* fragmentation) override;
  int32_t Decoded(I420VideoFrame& frame) override;
  void IncomingRTPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) override;
  void IncomingRTCPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) override;

 private:
  struct Held {
    uint8_t payloadType = 0;
    uint32_t timestamp = 0;
    bool marker = false;
    bool startsKey = false;
    int64_t arrivalMs = 0;
    std::vector<uint8_t> payload;
  };

  // The receive entry handed to an external transport. Payloads without
  // the marker bit wait for the one with it; the picture's payloads then
  // enter with its timestamp, so that parameter sets delivered apart reach
  // the decoder with the picture after them.
  class Entry : public RtpData {
   public:
    explicit Entry(VideoChannel* channel) : channel_(channel) {}
    int32_t OnReceivedPayloadData(const uint8_t* payload, size_t size, const RtpEntryHeader& header,
                                  int isFirstPacket) override;

   private:
    VideoChannel* channel_;
  };
  struct EntryPayload {
    RtpEntryHeader header;
    std::vector<uint8_t> payload;
  };

  // The part of the receive path after the network's hooks and SRTP.
  void ReceiveRtpLocked(const uint8_t* packet, size_t length);
  void SendRtpLocked(const uint8_t* packet, size_t length, bool keepInHistory);
  // With sendLock_ held: the packet through SRTP, the send hook and the
  // transport; the bytes that went out, or -1.
  int SendWire(const uint8_t* packet, size_t length);
  void CountSentLocked(const uint8_t* packet, size_t length, int wireLength);
  // Under encoderLock_: the encoder load after one frame.
  void MeasureLoadLocked(const I420VideoFrame& frame, int64_t startUs, int64_t endUs);
  // A STUN packet or a result text goes to its callback and no further. A
  // STUN packet's callback runs with `guard` released (it may answer on
  // this channel).
  bool TakenByCallbackLocked(std::unique_lock<std::mutex>* guard, const uint8_t* packet, size_t length,
                             const char* fromIp, uint16_t fromPort, bool rtcp);
  int SendRtcpLocked(const std::vector<uint8_t>& packet);
  int SendSingleTmmbrLocked(uint32_t flag, uint32_t remoteSsrc);
  int SendTmmbrOnceLocked();
  void HandleTmmbnLocked(const uint8_t* packet, size_t length);
  bool SkipIncompleteFrameLocked();
  void SendReportLocked(int64_t nowMs);
  void RequestNackLocked(int64_t nowMs);
  void RequestKeyFrameLocked(int64_t nowMs);
  void AssembleLocked(int64_t nowMs);
  void DecodeFrameLocked(int64_t first, int64_t last);
  void StoreFrameLocked(uint8_t payloadType, VideoCodecType type, const EncodedImage& image);
  bool StartsKeyLocked(uint8_t payloadType, const uint8_t* payload, size_t length);
  VideoCodecType TypeOfLocked(uint8_t payloadType);
  size_t MaxPayloadLocked() const;

  const int id_;
  const int32_t engineId_;
  const int flag_;
  RenderManager* renders_;
  Clock* const clock_;

  std::mutex encoderLock_;
  // Under encoderLock_.
  std::unique_ptr<VideoEncoder> encoder_;
  VideoCodec encoderSettings_{};
  // Captured frames beyond the send codec's frame rate never reach the
  // encoder.
  FrameRateLimiter encoderRate_;
  std::weak_ptr<SendStatisticsProxy> sendStatistics_;
  VCMPacketizationCallback* encoderObserver_ = nullptr;
  CpuOveruseObserver* overuseObserver_ = nullptr;
  // Encoder load: smoothed encode time and capture interval in ms, the
  // last capture's time and size.
  double encodeMsAverage_ = 0, captureIntervalAverage_ = 0;
  int64_t lastCaptureUs_ = 0;
  int overuseWidth_ = 0, overuseHeight_ = 0;
  I420VideoFrame scaled_, enhanced_;
  I420FrameCallback localI420_ = nullptr;
  RgbaFrameCallback localRgba_ = nullptr;
  std::vector<uint8_t> pictureBuffer_;
  std::atomic<bool> receiveOnly_{false};

  std::mutex lock_;
  // Written under lock_ and sendLock_, read under either: transport_,
  // externalTransport_, sendDataCb_, srtp_'s state.
  std::mutex sendLock_;
  std::shared_ptr<UdpTransport> transport_;
  Transport* externalTransport_ = nullptr;
  Entry entry_{this};
  std::vector<EntryPayload> entryPending_;
  ViEExternalPacketization* externalPacketization_ = nullptr;
  VCMPacketizationCallback* packetizationCallback_ = nullptr;
  VCMFrameStorageCallback* frameStorage_ = nullptr;
  bool ipv6_ = false, wifi_ = false;
  ChannelTraffic traffic_;
  bool sending_ = false, receiving_ = false;
  unsigned int mtu_ = kDefaultMtu;
  bool mixEnabled_ = false, mixAudio_ = false;
  int mixStream_ = 0;
  ViEConferenceFlag conference_;
  int qmMode_ = 0, scaleType_ = 0;
  bool colorEnhancement_ = false;

  // Send side.
  bool haveSendCodec_ = false;
  VideoCodec sendCodec_{};
  bool keyFrameRequested_ = true;
  uint32_t localSsrc_;
  uint16_t seq_;
  uint32_t timestampOffset_;
  uint32_t lastTimestamp_ = 0;
  uint64_t packetsSent_ = 0, octetsSent_ = 0;
  int64_t lastRtpSentMs_ = 0;
  struct NetworkProbe {
    bool started = false, active = false;
    int64_t startMs = 0, endMs = 0;
    int kbps = 0;
    uint32_t param = 0;
    uint64_t bytes = 0;
  } probe_;
  VideoChannelProtection protection_;
  NackHistory history_;
  ViERTCPMode rtcpMode_ = kRtcpCompound_RFC4585;
  int64_t nextRtcpMs_ = 0;
  uint8_t firSequence_ = 0;
  bool keepAlive_ = false;
  uint8_t keepAlivePayloadType_ = 0;
  unsigned int keepAliveSeconds_ = 0;
  RtpDump dumpIn_, dumpOut_;

  // Receive side.
  std::map<uint8_t, VideoCodec> receiveCodecs_;
  std::unique_ptr<VideoDecoder> decoder_;
  uint8_t decoderPayloadType_ = 0;
  VideoCodec lastReceiveCodec_{};
  bool haveLastReceiveCodec_ = false;
  uint32_t remoteSsrc_ = 0;
  bool haveRemote_ = false;
  int64_t highest_ = -1;
  // Under lock_: told on the receive thread.
  std::weak_ptr<ReceiveStatisticsProxy> receiveStatistics_;
  FrameRenderedCallback* renderStatistics_ = nullptr;
  ViERTCPObserver* rtcpObserver_ = nullptr;
  uint16_t highestSeq_ = 0;
  std::map<int64_t, Held> held_;
  bool synced_ = false;
  int64_t nextSeq_ = 0;
  int64_t waitingSinceMs_ = 0;
  std::map<int64_t, std::pair<int64_t, int>> nackPending_;  // seq -> time of last request, requests
  int64_t lastKeyRequestMs_ = 0;
  std::vector<uint8_t> assembled_;
  I420VideoFrame lastDecoded_;
  bool haveDecoded_ = false;
  uint32_t lastSrNtp_ = 0;
  int64_t lastSrArrivalMs_ = 0;
  ReceiveStatistician receiveStats_;
  uint64_t packetsReceived_ = 0;
  // When the stream's last packet came; 0 before the first.
  int64_t lastSourceMs_ = 0;
  StreamSource source_;
  StreamSource rtcpSource_{kRtcpSourceSilenceMs};

  // Conference.
  bool conferenceMode_ = false;
  uint32_t requestedSsrc_ = 0;
  struct Tmmbr {
    bool pending = false;
    uint32_t flag = 0;
    uint32_t remoteSsrc = 0;
    int64_t requestMs = 0;
    int64_t lastSentMs = 0;
  } tmmbr_;

  ChannelSrtp srtp_;

  // The application's callbacks.
  StunCallback stunCb_ = nullptr;
  VideoConfCallback confCb_ = nullptr;
  MediaDataCallback sendDataCb_ = nullptr, recvDataCb_ = nullptr;
  PacketHook sendHook_{kVideoHookBufferBytes}, recvHook_{kVideoHookBufferBytes};
  bool keyFrameFlag_ = false;
  KeyFrameRequestCallback keyFrameCb_ = nullptr;
  I420FrameCallback remoteI420_ = nullptr;
  RgbaFrameCallback remoteRgba_ = nullptr;

  Counters counters_;

  // Shield mosaic.
  bool shieldMosaic_ = false;
  bool corrupted_ = false;
  uint64_t rendered_ = 0, hidden_ = 0, concealed_ = 0;
};

}  // namespace vantor_rtc
