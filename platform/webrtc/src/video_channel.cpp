/*
 * Carries one video channel in both directions. Captured frames are rate limited, scaled and
 * encoded under encoderLock_, and the Encoded callback splits the result into RTP packets that
 * leave through SendWire. Incoming packets are filtered by source, given unwrapped numbers and
 * held in held_ until AssembleLocked finds a whole frame, which is decoded and handed to the
 * renderers from inside Decode. Process does the timed work: reports, NACK retries, keep-alives
 * and the bandwidth probe. Locks nest in the order encoderLock_, lock_, sendLock_; what SendWire
 * reads is changed with both lock_ and sendLock_ held.
 */
#include "video_channel.h"

#include <algorithm>
#include <ctime>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

#include "render_manager.h"
#include "rtp_video.h"
#include "video_frames.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

// Steady clock, so the intervals measured with it do not jump when the wall clock is set. Its
// epoch is arbitrary: use the value for differences, not as a date. NowSec gives the wall time for
// the traffic counts.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t MonotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One generator serves the whole process, and channels may be made on different threads, so the
// mutex guards its state. RTP wants the SSRC, the first sequence number and the timestamp offset
// to be random, which makes two senders unlikely to share an SSRC.
uint32_t RandomU32() {
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return generator();
}

// A table entry with shared defaults: 352x288, 30 frames a second, rates in kbit/s. The
// constructor files entries in receiveCodecs_ by payload type, so of two entries with the same one
// only the later would remain.
VideoCodec MakeCodec(VideoCodecType type, const char* name, uint8_t payloadType) {
  VideoCodec c;
  c.codecType = type;
  std::strncpy(c.plName, name, sizeof(c.plName) - 1);
  c.plType = payloadType;
  c.width = 352;
  c.height = 288;
  c.startBitrate = 300;
  c.maxBitrate = 2000;
  c.minBitrate = 50;
  c.maxFramerate = 30;
  return c;
}

// The NAL units of an Annex B stream (start codes of 3 or 4 bytes).
std::vector<NalUnit> SplitAnnexB(const uint8_t* data, size_t length) {
  // The units point into `data` instead of copying it, so the buffer must outlive them. `start` is
  // SIZE_MAX until the first start code is found; bytes before that belong to no unit and are
  // skipped.
  std::vector<NalUnit> out;
  size_t i = 0, start = SIZE_MAX;
  while (i + 3 <= length) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != SIZE_MAX) {
        size_t end = i;
        // A 4-byte start code is matched at its last three bytes, so its leading zero looks like
        // the end of the unit before. In 67 AA 00 00 00 01 the match is at index 3, and `end`
        // drops from 3 to 2, which leaves 67 AA.
        if (end > start && data[end - 1] == 0) --end;
        out.push_back({data + start, end - start});
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX && start < length) out.push_back({data + start, length - start});
  return out;
}

// Stretches the chroma away from grey: more saturated colour.
void EnhanceColour(I420VideoFrame* frame) {
  for (int p = 1; p < 3; ++p) {
    // Planes 1 and 2 are the chroma, at half size rounded up: a width of 353 has 177 columns. Rows
    // are addressed by stride, which may be larger than that.
    const int rows = (frame->height() + 1) / 2, cols = (frame->width() + 1) / 2;
    for (int r = 0; r < rows; ++r) {
      uint8_t* row = frame->buffer(p) + static_cast<size_t>(r) * frame->stride(p);
      // Moves each value a quarter further from neutral 128 and clamps it to 16..240: 200 becomes
      // 128 + 90 = 218, 100 becomes 128 - 35 = 93, and 230 would reach 255 but stops at 240. The
      // division truncates towards zero, so values within 3 of 128 stay as they are.
      for (int c = 0; c < cols; ++c) row[c] = static_cast<uint8_t>(std::clamp(128 + (row[c] - 128) * 5 / 4, 16, 240));
    }
  }
}

// Null stands for the steady clock. Atomic because SetTmmbrClockForTest takes no lock while a
// channel may be reading the pointer on another thread.
std::atomic<int64_t (*)()> g_tmmbrClock{nullptr};

// Most significant byte first, the network order RTCP uses; Get32 reads it back.
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int shift = 24; shift >= 0; shift -= 8) v->push_back(static_cast<uint8_t>(x >> shift));
}
uint32_t Get32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// RFC 5104 TMMBR: one FCI entry for `media`, the rate as 6-bit exponent and
// 17-bit mantissa, no measured overhead.
std::vector<uint8_t> BuildTmmbr(uint32_t sender, uint32_t media, uint32_t bitrate) {
  // The mantissa has 17 bits, so a larger rate is halved until it fits, which drops low bits.
  // 300000 becomes 75000 with exponent 2, read back as 75000 << 2 = 300000; rates below 131072
  // keep exponent 0.
  uint32_t exponent = 0, mantissa = bitrate;
  while (mantissa >= (1u << 17)) {
    mantissa >>= 1;
    ++exponent;
  }
  // Version 2 with feedback format 3, packet type 205, and a length of 4. The length counts 32-bit
  // words less one, so it says 5 words or 20 bytes; adding a field means changing it too.
  std::vector<uint8_t> v = {0x83, 205, 0, 4};
  Put32(&v, sender);
  // The media SSRC of the common header is 0 in a TMMBR. The stream it concerns is named in the
  // entry that follows.
  Put32(&v, 0);
  Put32(&v, media);
  Put32(&v, (exponent << 26) | (mantissa << 9));
  return v;
}

}  // namespace

void SetTmmbrClockForTest(int64_t (*clock)()) { g_tmmbrClock = clock; }

// Time for the TMMBR requests alone, so a test can step their resends without moving the channel's
// other timers.
int64_t TmmbrClockMs() {
  auto* clock = g_tmmbrClock.load();
  return clock != nullptr ? clock() : NowMs();
}

const std::vector<VideoCodec>& VideoCodecList() {
  // The two H264 entries share a name; the codec type and the payload type, 96 or 97, tell them
  // apart. The list is built once, at the first call, and the reference stays good for the rest of
  // the run.
  static const std::vector<VideoCodec> list = {MakeCodec(kVideoCodecVP8, "VP8", 120),
                                               MakeCodec(kVideoCodecH264, "H264", 96),
                                               MakeCodec(kVideoCodecH264High, "H264", 97)};
  return list;
}

VideoChannel::VideoChannel(int id, int32_t engineId, int flag, RenderManager* renders, Clock* clock)
    : id_(id),
      engineId_(engineId),
      flag_(flag),
      renders_(renders),
      clock_(clock),
      transport_(UdpTransport::Create(engineId + id)),
      localSsrc_(RandomU32()),
      seq_(static_cast<uint16_t>(RandomU32())),
      timestampOffset_(RandomU32()),
      srtp_(engineId + id, id) {
  // Lets the channel decode the built-in codecs before SetReceiveCodec is called. ReceiveRtpLocked
  // drops packets whose payload type is not in this map.
  for (const VideoCodec& c : VideoCodecList()) receiveCodecs_[c.plType] = c;
}

VideoChannel::~VideoChannel() { Close(); }

// The order matters: clear the flags so that packet and frame callbacks return early, leave the
// transport, and only then drop the dumps, the decoder and the encoder. lock_ is released before
// encoderLock_ is taken, because OnCapturedFrame takes lock_ while it holds encoderLock_ and the
// opposite nesting here could deadlock.
void VideoChannel::Close() {
  std::shared_ptr<UdpTransport> transport;
  {
    std::lock_guard<std::mutex> guard(lock_);
    sending_ = receiving_ = false;
    transport = transport_;
  }
  // Outside the lock: the receive thread may be waiting for it. A transport
  // shared with other conference channels stays theirs.
  if (transport->DetachReceiver(this) == 0) UdpTransport::Remove(transport);
  {
    std::lock_guard<std::mutex> guard(lock_);
    dumpIn_.Stop();
    dumpOut_.Stop();
    decoder_.reset();
  }
  std::lock_guard<std::mutex> guard(encoderLock_);
  encoder_.reset();
}

// ------------------------------------------------------------ transport

int VideoChannel::SetLocalReceiver(int rtpPort, int rtcpPort, bool ipv6, const char* ip) {
  std::lock_guard<std::mutex> guard(lock_);
  // The sockets are not set up again under a running receiver. The transport is asked as well as
  // the flag, because it may be listening just for a sender's feedback, as StartSend arranges.
  if (receiving_ || transport_->Receiving()) return kViENetworkAlreadyReceiving;
  if (rtpPort < 0 || rtpPort > 65535 || rtcpPort < 0 || rtcpPort > 65535) return kViENetworkInvalidArgument;
  transport_->EnableIPv6(ipv6 || ipv6_);
  const char* bindIp = ip != nullptr && ip[0] != '\0' ? ip : nullptr;
  if (transport_->InitializeReceiveSockets(this, static_cast<uint16_t>(rtpPort), static_cast<uint16_t>(rtcpPort),
                                           bindIp) != 0) {
    return kViENetworkUnknownError;
  }
  return 0;
}

int VideoChannel::SetSendDestination(const char* rtpIp, int rtpPort, const char* rtcpIp, int rtcpPort,
                                     int sourceRtpPort) {
  std::lock_guard<std::mutex> guard(lock_);
  if (rtpIp == nullptr || rtpPort <= 0 || rtpPort > 65535 || rtcpPort < 0 || rtcpPort > 65535) {
    return kViENetworkInvalidArgument;
  }
  // Parsed only as a check: a malformed RTP address is refused before the transport's send sockets
  // are touched.
  sockaddr_storage probe{};
  socklen_t probeLength = 0;
  if (!ParseUdpAddress(rtpIp, 0, &probe, &probeLength)) return kViENetworkInvalidArgument;
  // Without an RTCP address the RTP one serves. RTCP port 0 stands for the port after RTP's: with
  // RTP on 5004, rtcpSource_ below expects reports from 5005.
  const char* rtcp = rtcpIp != nullptr && rtcpIp[0] != '\0' ? rtcpIp : rtpIp;
  if (transport_->InitializeSendSockets(rtpIp, static_cast<uint16_t>(rtpPort), rtcp, static_cast<uint16_t>(rtcpPort),
                                        static_cast<uint16_t>(sourceRtpPort)) != 0) {
    return kViENetworkUnknownError;
  }
  source_.SetDestination(rtpIp, static_cast<uint16_t>(rtpPort));
  // The far end reports from its RTCP address, as the transport aims at it.
  rtcpSource_.SetDestination(rtcp, static_cast<uint16_t>(rtcpPort != 0 ? rtcpPort : rtpPort + 1));
  return 0;
}

int VideoChannel::StartSend() {
  std::lock_guard<std::mutex> guard(lock_);
  if (sending_) return kViEBaseAlreadySending;
  if (externalTransport_ == nullptr && !transport_->SendSocketsInitialized()) return kViENetworkSendDestinationNotSet;
  sending_ = true;
  // A receiver can begin decoding only at a key frame, so the first picture after a start has to
  // be one. The zero in nextRtcpMs_ lets the next Process tick report at once instead of waiting
  // out an interval.
  keyFrameRequested_ = true;
  nextRtcpMs_ = 0;
  // A sender hears the feedback (NACK, PLI, FIR) of its receivers.
  if (transport_->ReceiveSocketsInitialized() && !transport_->Receiving()) transport_->StartReceiving();
  return 0;
}

int VideoChannel::StopSend() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!sending_) return kViEBaseNotSending;
  sending_ = false;
  return 0;
}

bool VideoChannel::Sending() {
  std::lock_guard<std::mutex> guard(lock_);
  return sending_;
}

int VideoChannel::StartReceive() {
  std::lock_guard<std::mutex> guard(lock_);
  if (receiving_) return kViEBaseAlreadyReceiving;
  if (!transport_->ReceiveSocketsInitialized()) return kViENetworkLocalReceiverNotSet;
  // Set before the transport starts, since IncomingRTPPacket drops packets while it is false;
  // taken back if the start fails.
  receiving_ = true;
  // Forgets the earlier stream. A restarted sender may come with another SSRC and any sequence
  // number, and old packets or NACKs would be mixed into its frames. highest_ = -1 means no packet
  // has been numbered yet, and a false haveRemote_ lets the next SSRC seen be adopted.
  synced_ = false;
  held_.clear();
  nackPending_.clear();
  highest_ = -1;
  haveRemote_ = false;
  source_.Reset();
  rtcpSource_.Reset();
  if (!transport_->Receiving() && transport_->StartReceiving() != 0) {
    receiving_ = false;
    return kViENetworkUnknownError;
  }
  return 0;
}

int VideoChannel::StopReceive() {
  std::lock_guard<std::mutex> guard(lock_);
  receiving_ = false;
  held_.clear();
  nackPending_.clear();
  entryPending_.clear();
  // The socket keeps listening while the channel sends, for its feedback.
  return 0;
}

int VideoChannel::SetMtu(unsigned int mtu) {
  // The lower bound leaves at least 64 bytes of payload behind the 12-byte RTP header.
  // MaxPayloadLocked subtracts without a check and relies on it, as do the probe packets in
  // Process, which write 16 bytes into a buffer of mtu_ - kIpUdpOverhead.
  if (mtu < kIpUdpOverhead + 12 + 64 || mtu > 9000) return kViENetworkInvalidArgument;
  std::lock_guard<std::mutex> guard(lock_);
  mtu_ = mtu;
  return 0;
}

int VideoChannel::StartNetworkEstimate(int seconds, int kbps, int param) {
  if (kbps <= 0) return kViENetworkInvalidArgument;
  std::lock_guard<std::mutex> guard(lock_);
  if (externalTransport_ == nullptr && !transport_->SendSocketsInitialized()) return kViENetworkSendDestinationNotSet;
  const int64_t now = NowMs();
  // `active` ends when Process sees the time run out, while `started` stays true until
  // StopNetworkEstimate. Stopping a probe that has already finished therefore succeeds, and
  // stopping when none was begun fails.
  probe_.started = probe_.active = true;
  probe_.startMs = now;
  // A negative duration counts as 0. Such a probe has no bytes due and ends at the next Process
  // tick.
  probe_.endMs = now + static_cast<int64_t>(seconds < 0 ? 0 : seconds) * 1000;
  probe_.kbps = kbps;
  probe_.param = static_cast<uint32_t>(param);
  probe_.bytes = 0;
  return 0;
}

int VideoChannel::StopNetworkEstimate() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!probe_.started) return kViENetworkOperationFailed;
  probe_ = NetworkProbe{};
  return 0;
}

int VideoChannel::SendUdpPacket(const void* data, unsigned int length, bool rtcpSocket, unsigned short port,
                                const char* ip) {
  if (data == nullptr || length == 0) return -1;
  // A reference of its own keeps the transport alive while it sends without lock_, even if
  // ShareTransport replaces transport_ meanwhile.
  std::shared_ptr<UdpTransport> transport;
  {
    std::lock_guard<std::mutex> guard(lock_);
    transport = transport_;
  }
  return transport->SendRaw(data, length, rtcpSocket, port, ip);
}

int VideoChannel::EnableIPv6() {
  std::lock_guard<std::mutex> guard(lock_);
  // The address family has to be settled before the receive sockets exist, so a later call is
  // refused. ipv6_ is remembered because SetLocalReceiver combines it with its own argument.
  if (transport_->ReceiveSocketsInitialized()) return kViENetworkAlreadyReceiving;
  ipv6_ = true;
  transport_->EnableIPv6(true);
  return 0;
}

bool VideoChannel::IPv6Enabled() {
  std::lock_guard<std::mutex> guard(lock_);
  return ipv6_;
}

namespace {
int64_t NowSec() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

ChannelTraffic VideoChannel::Traffic() {
  std::lock_guard<std::mutex> guard(lock_);
  return traffic_;
}

void VideoChannel::SetNetworkType(bool wifi) {
  std::lock_guard<std::mutex> guard(lock_);
  wifi_ = wifi;
}

void VideoChannel::SetMixMediaStream(bool enable, int streamId, bool audioToo) {
  std::lock_guard<std::mutex> guard(lock_);
  mixEnabled_ = enable;
  mixStream_ = streamId;
  mixAudio_ = audioToo;
}

void VideoChannel::GetMixMediaStream(bool* enable, int* streamId, bool* audioToo) {
  std::lock_guard<std::mutex> guard(lock_);
  *enable = mixEnabled_;
  *streamId = mixStream_;
  *audioToo = mixAudio_;
}

void VideoChannel::SetConferenceFlag(const ViEConferenceFlag& flag) {
  std::lock_guard<std::mutex> guard(lock_);
  conference_ = flag;
  // Conference mode lets RequestRemoteSSRC and CancelRemoteSSRC do their work, and lets
  // ReceiveRtpLocked follow another SSRC at once instead of waiting for the present one to fall
  // silent.
  conferenceMode_ = true;
  transport_->SetConferenceMode(true);
}

bool VideoChannel::InConference() {
  std::lock_guard<std::mutex> guard(lock_);
  return conferenceMode_;
}

std::shared_ptr<UdpTransport> VideoChannel::SocketTransport() {
  std::lock_guard<std::mutex> guard(lock_);
  return transport_;
}

void VideoChannel::ShareTransport(const std::shared_ptr<UdpTransport>& transport) {
  std::shared_ptr<UdpTransport> own;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // With both locks held, neither a send under lock_ nor a resend that holds just sendLock_ can
    // be using transport_ while it is exchanged.
    std::lock_guard<std::mutex> sending(sendLock_);
    if (transport == transport_) return;
    own = transport_;
    transport_ = transport;
  }
  // Done without the locks for the reason given in Close: the receive thread may be waiting for
  // lock_. `own` keeps the former transport alive until this channel has left it, and it is
  // removed when no receiver remains.
  transport->AttachReceiver(this);
  if (own->DetachReceiver(this) == 0) UdpTransport::Remove(own);
}

// SendWire uses srtp_ under sendLock_, for resends without lock_, while IncomingRTPPacket uses it
// under lock_. A change therefore needs both locks, here and in the five SRTP methods that follow.
SrtpResult VideoChannel::InitSrtp() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.Init();
}

SrtpResult VideoChannel::ShutdownSrtp() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.Shutdown();
}

SrtpResult VideoChannel::EnableSrtpSend(int cryptType, const char* key) {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.EnableSend(cryptType, key, localSsrc_);
}

SrtpResult VideoChannel::EnableSrtpReceive(int cryptType, const char* key) {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.EnableReceive(cryptType, key);
}

SrtpResult VideoChannel::DisableSrtpSend() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.DisableSend();
}

SrtpResult VideoChannel::DisableSrtpReceive() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.DisableReceive();
}

int VideoChannel::SetSocks5SendData(const void* data, int length, bool rtcp) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!transport_) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_ + id_, "ViEChannel::SetSocks5SendData socket_transport_ is NULL");
    return -1;
  }
  if (externalTransport_ != nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_ + id_, "%s: external transport registered",
                 "vantor_rtc::ViEChannel::SetSocks5SendData");
    return -1;
  }
  return transport_->SetSocks5SendData(data, length, rtcp);
}

int VideoChannel::SendTmmbrOnceLocked() {
  // The flag travels as a bitrate in kbit/s: a request passes 1 and asks for 1000 bit/s, a cancel
  // passes 0.
  const std::vector<uint8_t> packet = BuildTmmbr(localSsrc_, tmmbr_.remoteSsrc, tmmbr_.flag * 1000);
  VANTOR_TRACE(kTraceStateInfo, kTraceRtpRtcp, engineId_ + id_,
               "RTCPSender::SendSingleTMMBR bandwidth %u remote_ssrc %d max_packet_size %d", tmmbr_.flag,
               static_cast<int>(tmmbr_.remoteSsrc), static_cast<int>(mtu_ - kIpUdpOverhead));
  if (SendRtcpLocked(packet) <= 0) return -1;
  if (rtcpObserver_ != nullptr) rtcpObserver_->OnTmmbrSent(id_, tmmbr_.remoteSsrc);
  return 0;
}

// SendTmmbrOnceLocked reads its target from tmmbr_, so the new one is stored first and the
// previous state comes back if the whole burst fails; an earlier pending request then goes on
// undisturbed. After a success Process repeats the packet until kTmmbrPendingMs have passed since
// the request.
int VideoChannel::SendSingleTmmbrLocked(uint32_t flag, uint32_t remoteSsrc) {
  VANTOR_TRACE(kTraceStateInfo, kTraceRtpRtcp, engineId_ + id_, "SendSingleTMMBR bandwidth:%u ssrc:%u remote_ssrc:%u",
               flag, localSsrc_, remoteSsrc);
  const Tmmbr previous = tmmbr_;
  tmmbr_.flag = flag;
  tmmbr_.remoteSsrc = remoteSsrc;
  int result = -1;
  // One packet of the burst getting out is enough: a success sets the result to 0, and a later
  // failure leaves it there.
  for (int i = 0; i < kTmmbrBurst; ++i) result = SendTmmbrOnceLocked() == 0 ? 0 : result;
  if (result != 0) {
    tmmbr_ = previous;
    return -1;
  }
  tmmbr_.pending = true;
  tmmbr_.requestMs = tmmbr_.lastSentMs = TmmbrClockMs();
  return 0;
}

int VideoChannel::RequestRemoteSSRC(uint32_t ssrc) {
  std::shared_ptr<UdpTransport> transport;
  uint32_t previous = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const int32_t traceId = engineId_ + id_;
    if (!conferenceMode_) {
      VANTOR_TRACE(kTraceWarning, kTraceVideo, traceId, "ViEChannel::RequestRemoteSSRC not svc channel, return 0");
      return 0;
    }
    if (ssrc == 0) {
      VANTOR_TRACE(kTraceWarning, kTraceVideo, traceId, "request ssrc is 0");
      return 0;
    }
    // One member's streams share a group, so groups are compared: asking for any stream of the
    // local group would be asking for this side's own video.
    if (SsrcGroup(ssrc) == SsrcGroup(localSsrc_)) {
      VANTOR_TRACE(kTraceWarning, kTraceVideo, traceId, "request self video");
      return 0;
    }
    if (!transport_) {
      VANTOR_TRACE(kTraceError, kTraceVideo, traceId, "ViEChannel::RequestRemoteSSRC socket_transport_ is NULL");
      return -1;
    }
    if (SendSingleTmmbrLocked(1, ssrc) != 0) {
      VANTOR_TRACE(kTraceError, kTraceVideo, traceId, "SendSingleTMMBR request remote failed");
      return -1;
    }
    // Noted only after the request went out. If sending fails, the function has returned already,
    // and the member requested earlier stays routed to this channel.
    previous = requestedSsrc_;
    requestedSsrc_ = ssrc;
    transport = transport_;
  }
  // The table is changed outside the channel's lock: the receive thread
  // holds the table while it delivers into the channel. Only a group this
  // channel holds is given up.
  if (previous != 0 && transport->ReceiverOfGroup(previous) == this) transport->SubReceiveChannel(previous);
  transport->AddReceiveChannel(ssrc, this);
  return 0;
}

int VideoChannel::CancelRemoteSSRC() {
  std::shared_ptr<UdpTransport> transport;
  uint32_t previous = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!conferenceMode_) return 0;
    if (!transport_) {
      VANTOR_TRACE(kTraceError, kTraceVideo, engineId_ + id_, "ViEChannel::CancelRemoteSSRC socket_transport_ is NULL");
      return -1;
    }
    // When the cancel cannot be sent, requestedSsrc_ and the transport's table stay as they are,
    // so the caller can try again.
    if (SendSingleTmmbrLocked(0, requestedSsrc_) != 0) {
      VANTOR_TRACE(kTraceError, kTraceVideo, engineId_ + id_, "SendSingleTMMBR cancel remote failed");
      return -1;
    }
    previous = requestedSsrc_;
    requestedSsrc_ = 0;
    transport = transport_;
  }
  if (previous != 0 && transport->ReceiverOfGroup(previous) == this) transport->SubReceiveChannel(previous);
  return 0;
}

void VideoChannel::HandleTmmbnLocked(const uint8_t* packet, size_t length) {
  // RFC 5104 TMMBN: sender SSRC, media SSRC 0, then 8-byte entries.
  const uint32_t sender = Get32(packet + 4);
  if (rtcpObserver_ != nullptr) rtcpObserver_->OnTmmbnReceived(id_, sender);
  // The fixed part takes 12 bytes and an entry 8, so anything under 20 bytes carries no entry. The
  // observer has been told by then, because it hears of the answer itself and not of its entries.
  if (length < 20) {
    VANTOR_TRACE(kTraceStateInfo, kTraceRtpRtcp, engineId_ + id_,
                 "RTCPReceiver::HandleTmmbn recv tmmbn but info is empty ssrc %u ", sender);
    return;
  }
  for (size_t at = 12; at + 8 <= length; at += 8) {
    const uint32_t ssrc = Get32(packet + at);
    const uint32_t word = Get32(packet + at + 4);
    // Undoes the packing of BuildTmmbr: exponent in the top 6 bits, mantissa in the next 17,
    // overhead in the low 9. Mantissa 75000 with exponent 2 gives 300000. The value is widened to
    // 64 bits because the shift can pass 32 bits; the trace caps it.
    const uint64_t bitrate = static_cast<uint64_t>((word >> 9) & 0x1FFFF) << (word >> 26);
    VANTOR_TRACE(kTraceStateInfo, kTraceRtpRtcp, engineId_ + id_,
                 "RTCPReceiver::HandleTmmbn recv tmmbn ssrc %u bitrate_bps %u", ssrc,
                 static_cast<uint32_t>(std::min<uint64_t>(bitrate, UINT32_MAX)));
  }
}

void VideoChannel::SetShieldMosaic(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  shieldMosaic_ = on;
}

bool VideoChannel::ShieldMosaic() {
  std::lock_guard<std::mutex> guard(lock_);
  return shieldMosaic_;
}

uint64_t VideoChannel::PicturesRendered() {
  std::lock_guard<std::mutex> guard(lock_);
  return rendered_;
}

uint64_t VideoChannel::PicturesHidden() {
  std::lock_guard<std::mutex> guard(lock_);
  return hidden_;
}

uint64_t VideoChannel::PicturesConcealed() {
  std::lock_guard<std::mutex> guard(lock_);
  return concealed_;
}

ViEConferenceFlag VideoChannel::ConferenceFlag() {
  std::lock_guard<std::mutex> guard(lock_);
  return conference_;
}

void VideoChannel::SetExternalTransport(Transport* transport) {
  Transport* old = nullptr;
  {
    // Once this returns, no resend goes through the old transport.
    std::lock_guard<std::mutex> guard(lock_);
    std::lock_guard<std::mutex> sending(sendLock_);
    old = externalTransport_;
    externalTransport_ = transport;
    // Payloads gathered from the old transport must not be completed into a frame by a marker that
    // comes through the new one.
    entryPending_.clear();
  }
  // The receive entry goes with the transport.
  if (old != nullptr && old != transport) old->SetRtpData(id_, nullptr, 1);
  if (transport != nullptr && transport != old) transport->SetRtpData(id_, &entry_, 1);
}

// Turns payloads that a transport delivers without RTP headers back into packets, so they take the
// same path through ReceiveRtpLocked as packets from a socket. They wait in entryPending_ until
// one with the marker bit completes the frame. A payload that is merely stored also returns 0; -1
// means no data or a channel that is not receiving.
int32_t VideoChannel::Entry::OnReceivedPayloadData(const uint8_t* payload, size_t size, const RtpEntryHeader& header,
                                                   int) {
  if (payload == nullptr || size == 0) return -1;
  constexpr size_t kMaxPending = 64;
  std::lock_guard<std::mutex> guard(channel_->lock_);
  if (!channel_->receiving_) return -1;
  auto& pending = channel_->entryPending_;
  // If no marker comes the list would grow without end, so at the cap the oldest payload makes
  // room for the new one.
  if (pending.size() >= kMaxPending) pending.erase(pending.begin());
  pending.push_back({header, std::vector<uint8_t>(payload, payload + size)});
  if (!header.markerBit) return 0;
  std::vector<uint8_t> packet;
  for (EntryPayload& p : pending) {
    packet.assign(kRtpHeaderBytes, 0);
    packet[0] = 0x80;
    packet[1] = static_cast<uint8_t>((p.header.markerBit ? 0x80 : 0) | (p.header.payloadType & 0x7F));
    packet[2] = static_cast<uint8_t>(p.header.sequenceNumber >> 8);
    packet[3] = static_cast<uint8_t>(p.header.sequenceNumber);
    for (int i = 0; i < 4; ++i) {
      // Uses the timestamp of the payload that closed the frame, not the payload's own:
      // AssembleLocked joins packets into a frame only when their timestamps are equal.
      packet[4 + i] = static_cast<uint8_t>(header.timestamp >> (24 - 8 * i));
      packet[8 + i] = static_cast<uint8_t>(p.header.ssrc >> (24 - 8 * i));
    }
    packet.insert(packet.end(), p.payload.begin(), p.payload.end());
    channel_->dumpIn_.Dump(packet.data(), packet.size(), false);
    channel_->ReceiveRtpLocked(packet.data(), packet.size());
  }
  pending.clear();
  return 0;
}

void VideoChannel::SetExternalPacketization(ViEExternalPacketization* packetization) {
  std::lock_guard<std::mutex> guard(lock_);
  externalPacketization_ = packetization;
}

// ------------------------------------------------------------ codecs

int VideoChannel::SetSendCodec(const VideoCodec& codec) {
  if (codec.codecType != kVideoCodecVP8 && codec.codecType != kVideoCodecH264 &&
      codec.codecType != kVideoCodecH264High) {
    return kViECodecInvalidCodec;
  }
  // The payload type has to fit RTP's 7 bits. A maxBitrate of 0 skips the comparison with
  // startBitrate.
  if (codec.width == 0 || codec.height == 0 || codec.maxFramerate == 0 || codec.plType > 127 ||
      (codec.maxBitrate > 0 && codec.maxBitrate < codec.startBitrate)) {
    return kViECodecInvalidArgument;
  }
  auto encoder = VideoCodecDatabase::CreateEncoder(codec.codecType);
  if (!encoder) return kViECodecInvalidCodec;
  // The new encoder is fully set up before it replaces the present one, so a call that fails
  // leaves the channel encoding as before. encoderLock_ keeps OnCapturedFrame out during the
  // exchange.
  std::lock_guard<std::mutex> encoding(encoderLock_);
  size_t maxPayload;
  {
    std::lock_guard<std::mutex> guard(lock_);
    maxPayload = MaxPayloadLocked();
  }
  if (encoder->InitEncode(&codec, CpuInfo::DetectNumberOfCores(), static_cast<uint32_t>(maxPayload)) != kVideoCodecOk) {
    return kViECodecInvalidCodec;
  }
  encoder->RegisterEncodeCompleteCallback(this);
  encoder_ = std::move(encoder);
  encoderSettings_ = codec;
  encoderRate_.SetRate(codec.maxFramerate);
  std::lock_guard<std::mutex> guard(lock_);
  sendCodec_ = codec;
  haveSendCodec_ = true;
  // Frames from the new encoder do not build on pictures of the old one, so the far end needs a
  // key frame to go on.
  keyFrameRequested_ = true;
  return 0;
}

int VideoChannel::GetSendCodec(VideoCodec* codec) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!haveSendCodec_) return kViECodecInvalidCodec;
  *codec = sendCodec_;
  return 0;
}

int VideoChannel::SetReceiveCodec(const VideoCodec& codec) {
  if (codec.codecType != kVideoCodecVP8 && codec.codecType != kVideoCodecH264 &&
      codec.codecType != kVideoCodecH264High) {
    return kViECodecInvalidCodec;
  }
  if (codec.plType > 127) return kViECodecInvalidArgument;
  std::lock_guard<std::mutex> guard(lock_);
  receiveCodecs_[codec.plType] = codec;
  // The decoder was initialised with the settings just replaced. Dropping it makes
  // DecodeFrameLocked build another from the new ones at the next frame of this payload type.
  if (decoderPayloadType_ == codec.plType) decoder_.reset();
  return 0;
}

int VideoChannel::GetReceiveCodec(VideoCodec* codec) {
  std::lock_guard<std::mutex> guard(lock_);
  // The codec of the last frame given to the decoder comes first, since Decoded corrects its size
  // to the real picture. Before any frame, an entry of the receive table stands in.
  if (haveLastReceiveCodec_) {
    *codec = lastReceiveCodec_;
    return 0;
  }
  if (receiveCodecs_.empty()) return kViECodecInvalidCodec;
  *codec = receiveCodecs_.begin()->second;
  return 0;
}

void VideoChannel::RequestKeyFrameFromEncoder() {
  std::lock_guard<std::mutex> guard(lock_);
  keyFrameRequested_ = true;
}

void VideoChannel::SetQmMode(int mode) {
  std::lock_guard<std::mutex> guard(lock_);
  qmMode_ = mode;
}

void VideoChannel::SetScaleType(int type) {
  std::lock_guard<std::mutex> guard(lock_);
  scaleType_ = type;
}

int VideoChannel::ScaleType() {
  std::lock_guard<std::mutex> guard(lock_);
  return scaleType_;
}

void VideoChannel::SetRates(int minKbit, int startKbit, int maxKbit) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  // Rates are applied to a live encoder and are not remembered, so call this after SetSendCodec.
  // Negative values are passed on as 0.
  if (!encoder_) return;
  encoder_->SetRates(static_cast<uint32_t>(std::max(startKbit, 0)), encoderSettings_.maxFramerate,
                     static_cast<uint32_t>(std::max(minKbit, 0)), static_cast<uint32_t>(std::max(maxKbit, 0)));
}

void VideoChannel::EnableColorEnhancement(bool enable) {
  std::lock_guard<std::mutex> guard(lock_);
  colorEnhancement_ = enable;
}

// ------------------------------------------------------------ RTP features

void VideoChannel::SetLocalSSRC(uint32_t ssrc) {
  std::lock_guard<std::mutex> guard(lock_);
  localSsrc_ = ssrc;
}

uint32_t VideoChannel::LocalSSRC() {
  std::lock_guard<std::mutex> guard(lock_);
  return localSsrc_;
}

uint32_t VideoChannel::RemoteSSRC() {
  std::lock_guard<std::mutex> guard(lock_);
  return remoteSsrc_;
}

void VideoChannel::SetNack(bool enable) {
  std::lock_guard<std::mutex> guard(lock_);
  protection_.nack = enable;
  // Hybrid protection resends as well, so the packet history and the open requests are dropped
  // only when neither mode needs them.
  if (!enable && !protection_.hybrid) {
    history_.Clear();
    nackPending_.clear();
  }
}

void VideoChannel::SetFec(bool enable, uint8_t red, uint8_t fec) {
  std::lock_guard<std::mutex> guard(lock_);
  protection_.fec = enable;
  protection_.redPayloadType = red;
  protection_.fecPayloadType = fec;
}

void VideoChannel::SetHybrid(bool enable, uint8_t red, uint8_t fec) {
  std::lock_guard<std::mutex> guard(lock_);
  protection_.hybrid = enable;
  protection_.redPayloadType = red;
  protection_.fecPayloadType = fec;
}

VideoChannelProtection VideoChannel::Protection() {
  std::lock_guard<std::mutex> guard(lock_);
  return protection_;
}

void VideoChannel::SetRtcpMode(ViERTCPMode mode) {
  std::lock_guard<std::mutex> guard(lock_);
  rtcpMode_ = mode;
}

ViERTCPMode VideoChannel::RtcpMode() {
  std::lock_guard<std::mutex> guard(lock_);
  return rtcpMode_;
}

void VideoChannel::SetKeepAlive(bool enable, uint8_t payloadType, unsigned int seconds) {
  std::lock_guard<std::mutex> guard(lock_);
  keepAlive_ = enable;
  // The top bit of that byte in the RTP header is the marker, so the type is cut to 7 bits.
  keepAlivePayloadType_ = payloadType & 0x7F;
  keepAliveSeconds_ = seconds;
}

int VideoChannel::SendPli() {
  std::lock_guard<std::mutex> guard(lock_);
  if (externalTransport_ == nullptr && !transport_->SendSocketsInitialized()) return kViENetworkSendDestinationNotSet;
  SendRtcpLocked(BuildPli(localSsrc_, remoteSsrc_));
  lastKeyRequestMs_ = NowMs();
  return 0;
}

int VideoChannel::StartDump(const char* file, RTPDirections direction) {
  if (file == nullptr || file[0] == '\0') return kViERtpRtcpInvalidArgument;
  RtpDump& dump = direction == kRtpIncoming ? dumpIn_ : dumpOut_;
  return dump.Start(file) ? 0 : kViERtpRtcpInvalidArgument;
}

int VideoChannel::StopDump(RTPDirections direction) {
  RtpDump& dump = direction == kRtpIncoming ? dumpIn_ : dumpOut_;
  if (!dump.IsActive()) return kViERtpRtcpUnknownError;
  dump.Stop();
  return 0;
}

bool VideoChannel::LastDecoded(I420VideoFrame* out) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!haveDecoded_) return false;
  *out = lastDecoded_;
  return true;
}

// ------------------------------------------------------------ send

size_t VideoChannel::MaxPayloadLocked() const { return mtu_ - kIpUdpOverhead - 12; }

void VideoChannel::SetSendStatistics(std::shared_ptr<SendStatisticsProxy> proxy) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  sendStatistics_ = proxy;
}

void VideoChannel::SetReceiveStatistics(std::shared_ptr<ReceiveStatisticsProxy> proxy) {
  std::lock_guard<std::mutex> guard(lock_);
  receiveStatistics_ = proxy;
}

void VideoChannel::SetRtcpObserver(ViERTCPObserver* observer) {
  std::lock_guard<std::mutex> guard(lock_);
  rtcpObserver_ = observer;
}

void VideoChannel::SetRenderStatistics(FrameRenderedCallback* callback) {
  std::lock_guard<std::mutex> guard(lock_);
  renderStatistics_ = callback;
}

void VideoChannel::SetOveruseObserver(CpuOveruseObserver* observer) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  overuseObserver_ = observer;
  overuseWidth_ = overuseHeight_ = 0;
}

void VideoChannel::OnCapturedFrame(const I420VideoFrame& frame) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  std::vector<VideoFrameType> types(1, kDeltaFrame);
  bool enhance;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!sending_ || !encoder_) return;
    if (keyFrameRequested_) types[0] = kKeyFrame;
    // Cleared before the frame is encoded, so a request that arrives while Encode runs is still
    // there for the next frame.
    keyFrameRequested_ = false;
    enhance = colorEnhancement_;
  }
  // The local callbacks get the picture in its captured size, and also get frames that the rate
  // limit below drops. They run with encoderLock_ held and must not call a method that takes it,
  // such as SetSendCodec, or the thread would deadlock.
  DeliverLocalPictures(id_, frame, localI420_, localRgba_, &pictureBuffer_);
  {
    std::lock_guard<std::mutex> guard(lock_);
    counters_.captureWidth = frame.width();
    counters_.captureHeight = frame.height();
  }
  if (!encoderRate_.Pass(frame.render_time_ms() > 0 ? frame.render_time_ms() : NowMs())) {
    // A key frame asked for goes with the next frame that is encoded.
    if (types[0] == kKeyFrame) {
      std::lock_guard<std::mutex> guard(lock_);
      keyFrameRequested_ = true;
    }
    if (auto statistics = sendStatistics_.lock()) statistics->FrameDropped();
    return;
  }
  // The encoder takes pictures of the send codec's size.
  const I420VideoFrame* input = &frame;
  if (frame.width() != encoderSettings_.width || frame.height() != encoderSettings_.height) {
    ScaleFrame(frame, encoderSettings_.width, encoderSettings_.height, &scaled_);
    input = &scaled_;
  }
  if (enhance) {
    // Works on a copy, because the caller's frame is const and goes to other connected channels
    // too.
    enhanced_ = *input;
    EnhanceColour(&enhanced_);
    input = &enhanced_;
  }
  const int64_t startUs = MonotonicUs();
  // Encoded runs inside this call and takes lock_, so lock_ must not be held here.
  encoder_->Encode(*input, nullptr, &types);
  MeasureLoadLocked(frame, startUs, MonotonicUs());
}

// Runs under encoderLock_, after a frame has been encoded. Frames dropped by the rate limit do not
// reach it, so the interval it measures lies between encoded frames.
void VideoChannel::MeasureLoadLocked(const I420VideoFrame& frame, int64_t startUs, int64_t endUs) {
  // Exponential means over about the last 16 frames.
  constexpr double kWeight = 1.0 / 16;
  const double encodeMs = static_cast<double>(endUs - startUs) / 1000.0;
  // An average of 0 means there is no sample yet, and the first one is taken whole. Later samples
  // move it by a sixteenth of the difference: from 8 ms, a frame that takes 24 ms gives 9 ms.
  encodeMsAverage_ = encodeMsAverage_ == 0 ? encodeMs : encodeMsAverage_ + (encodeMs - encodeMsAverage_) * kWeight;
  if (lastCaptureUs_ > 0) {
    const double intervalMs = static_cast<double>(startUs - lastCaptureUs_) / 1000.0;
    captureIntervalAverage_ = captureIntervalAverage_ == 0
                                  ? intervalMs
                                  : captureIntervalAverage_ + (intervalMs - captureIntervalAverage_) * kWeight;
  }
  lastCaptureUs_ = startUs;
  if (overuseObserver_ == nullptr) return;
  if (frame.width() != overuseWidth_ || frame.height() != overuseHeight_) {
    overuseWidth_ = frame.width();
    overuseHeight_ = frame.height();
    overuseObserver_->CapturedSizeChanged(overuseWidth_, overuseHeight_);
  }
  // Percentage of the frame interval spent encoding, rounded: 10 ms of work every 40 ms is 25.
  // With a single frame there is no interval yet, and 0 is reported.
  const int usage =
      captureIntervalAverage_ > 0 ? static_cast<int>(encodeMsAverage_ * 100.0 / captureIntervalAverage_ + 0.5) : 0;
  overuseObserver_->EncodeUsage(static_cast<int>(encodeMsAverage_ + 0.5), usage);
}

// Decides who gets the encoded frame. encoderObserver_ sees it in addition; then
// packetizationCallback_, externalPacketization_ or the RTP packetizer below takes it, in that
// order of preference. The first two pointers are copied under lock_ and called without it, so
// those receivers may use channel methods that take lock_.
int32_t VideoChannel::Encoded(const EncodedImage& image, const CodecSpecificInfo*,
                              const RTPFragmentationHeader* fragmentation) {
  ViEExternalPacketization* external = nullptr;
  VCMPacketizationCallback* callback = nullptr;
  RTPVideoHeader header;
  uint8_t payloadType = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!sending_) return 0;
    external = externalPacketization_;
    callback = packetizationCallback_;
    payloadType = sendCodec_.plType;
    header.codec = sendCodec_.codecType;
  }
  header.width = static_cast<uint16_t>(image._encodedWidth);
  header.height = static_cast<uint16_t>(image._encodedHeight);
  // Both run under encoderLock_, which their setters take.
  if (auto statistics = sendStatistics_.lock()) statistics->FrameEncoded(image._frameType == kKeyFrame);
  const RTPFragmentationHeader none;
  if (encoderObserver_ != nullptr) {
    encoderObserver_->SendData(payloadType, image, fragmentation != nullptr ? *fragmentation : none, &header);
  }
  if (callback != nullptr) {
    return callback->SendData(payloadType, image, fragmentation != nullptr ? *fragmentation : none, &header);
  }
  if (external != nullptr) return external->Packetize(id_, image, fragmentation);
  std::lock_guard<std::mutex> guard(lock_);
  const size_t maxPayload = MaxPayloadLocked();
  std::vector<std::vector<uint8_t>> payloads;
  if (sendCodec_.codecType == kVideoCodecVP8) {
    payloads = PacketizeVp8(image._buffer, image._length, maxPayload);
  } else {
    std::vector<NalUnit> nals;
    if (fragmentation != nullptr && fragmentation->fragmentationVectorSize() > 0) {
      for (size_t i = 0; i < fragmentation->fragmentationVectorSize(); ++i) {
        const size_t offset = fragmentation->fragmentationOffset[i];
        const size_t length = fragmentation->fragmentationLength[i];
        // A range that reaches past the end of the image is left out instead of being read.
        if (offset + length <= image._length) nals.push_back({image._buffer + offset, length});
      }
    } else {
      nals = SplitAnnexB(image._buffer, image._length);
    }
    payloads = PacketizeH264(nals, maxPayload);
  }
  // The random offset is added modulo 2^32, so the timestamp may wrap; differences between frames
  // stay those of the encoder.
  const uint32_t timestamp = timestampOffset_ + image._timeStamp;
  lastTimestamp_ = timestamp;
  ++counters_.framesEncoded;
  if (image._frameType == kKeyFrame) ++counters_.keyFramesEncoded;
  std::vector<uint8_t> packet;
  for (size_t i = 0; i < payloads.size(); ++i) {
    packet.resize(12 + payloads[i].size());
    // The marker goes on the last packet alone. AssembleLocked on a receiving channel takes it as
    // the end of the frame, and without it the frame would wait until it timed out.
    WriteRtpHeader(packet.data(), i + 1 == payloads.size(), sendCodec_.plType, seq_++, timestamp, localSsrc_);
    std::memcpy(packet.data() + 12, payloads[i].data(), payloads[i].size());
    SendRtpLocked(packet.data(), packet.size(), true);
  }
  return 0;
}

// Needs sendLock_. `wire` and its length are replaced step by step: by SRTP, then by the
// application's hook, which is skipped for packets shorter than an RTP header. Null from either
// step means the packet is not sent. The result is the length after these steps, not the
// transport's own return value, so the traffic counts match what went out.
int VideoChannel::SendWire(const uint8_t* packet, size_t length) {
  const uint8_t* wire = packet;
  size_t wireLength = length;
  if (srtp_.Sending() && (wire = srtp_.Protect(packet, length, &wireLength)) == nullptr) return -1;
  if (sendDataCb_ != nullptr && wireLength >= static_cast<size_t>(kRtpHeaderBytes) &&
      (wire = sendHook_.Run(sendDataCb_, id_, 1, wire, wireLength, &wireLength, engineId_ + id_, kTraceVideo)) ==
          nullptr) {
    return -1;
  }
  const int sent = externalTransport_ != nullptr ? externalTransport_->SendPacket(id_, wire, wireLength)
                                                 : transport_->SendRTPPacket(wire, wireLength);
  return sent < 0 ? -1 : static_cast<int>(wireLength);
}

void VideoChannel::CountSentLocked(const uint8_t* packet, size_t length, int wireLength) {
  traffic_.Count(true, wifi_, static_cast<size_t>(wireLength), NowSec());
  // The outgoing dump gets the packet as it was built, before protection, whereas the incoming RTP
  // dump keeps it as it arrived.
  dumpOut_.Dump(packet, length, false);
  ++packetsSent_;
  octetsSent_ += length;
  lastRtpSentMs_ = NowMs();
}

void VideoChannel::SendRtpLocked(const uint8_t* packet, size_t length, bool keepInHistory) {
  int wireLength = -1;
  {
    std::lock_guard<std::mutex> sending(sendLock_);
    wireLength = SendWire(packet, length);
  }
  if (wireLength < 0) return;
  CountSentLocked(packet, length, wireLength);
  // What is kept is the unprotected packet; a resend goes through SendWire again and is protected
  // there. A packet that failed to go out is not kept, and keep-alives and probe packets pass
  // false because nobody needs them again.
  if (keepInHistory && (protection_.nack || protection_.hybrid)) {
    history_.Keep(packet, length, kVideoNackHistory);
  }
}

int VideoChannel::SendRtcpLocked(const std::vector<uint8_t>& packet) {
  // With RTCP off, whatever is built on this method fails as well: reports, PLI, NACK and TMMBR.
  if (rtcpMode_ == kRtcpNone) return -1;
  int sent = -1;
  {
    // A transport takes one packet at a time: resends go out meanwhile.
    std::lock_guard<std::mutex> sending(sendLock_);
    sent = externalTransport_ != nullptr ? externalTransport_->SendRTCPPacket(id_, packet.data(), packet.size())
                                         : transport_->SendRTCPPacket(packet.data(), packet.size());
  }
  if (sent >= 0) {
    traffic_.Count(true, wifi_, packet.size(), NowSec());
    dumpOut_.Dump(packet.data(), packet.size(), true);
  }
  return sent;
}

void VideoChannel::SendReportLocked(int64_t nowMs) {
  ReportBlock block;
  // A report block describes a source that has been heard. Before the first accepted packet the
  // report goes out without one.
  const bool haveBlock = haveRemote_ && packetsReceived_ > 0;
  if (haveBlock) {
    block.sourceSsrc = remoteSsrc_;
    block.extendedHighestSeq = static_cast<uint32_t>(highest_ < 0 ? 0 : highest_);
    receiveStats_.FillBlock(&block);
    block.lastSr = lastSrNtp_;
    // RTCP counts this delay in units of 1/65536 second: 500 ms gives 32768. 0 says that no sender
    // report has arrived yet.
    block.delaySinceLastSr =
        lastSrArrivalMs_ > 0 ? static_cast<uint32_t>((nowMs - lastSrArrivalMs_) * 65536 / 1000) : 0;
  }
  const bool sender = sending_ && packetsSent_ > 0;
  SendRtcpLocked(BuildReport(sender, localSsrc_, NtpNow(), lastTimestamp_, static_cast<uint32_t>(packetsSent_),
                             static_cast<uint32_t>(octetsSent_), haveBlock ? &block : nullptr, "vantor_rtc"));
}

// ------------------------------------------------------------ receive

VideoCodecType VideoChannel::TypeOfLocked(uint8_t payloadType) {
  auto it = receiveCodecs_.find(payloadType);
  return it == receiveCodecs_.end() ? kVideoCodecUnknown : it->second.codecType;
}

bool VideoChannel::StartsKeyLocked(uint8_t payloadType, const uint8_t* payload, size_t length) {
  const VideoCodecType type = TypeOfLocked(payloadType);
  if (type == kVideoCodecVP8) return Vp8StartsKeyFrame(payload, length);
  if (type == kVideoCodecH264 || type == kVideoCodecH264High) return H264StartsKeyFrame(payload, length);
  return false;
}

// True means the packet was used up and the caller must return at once. In the STUN case lock_ has
// also been released, so the caller may not touch channel state afterwards. confCb_ is called with
// lock_ still held, so it must not call a method that takes lock_.
bool VideoChannel::TakenByCallbackLocked(std::unique_lock<std::mutex>* guard, const uint8_t* packet, size_t length,
                                         const char* fromIp, uint16_t fromPort, bool rtcp) {
  if (stunCb_ != nullptr && IsStunPacket(packet, length)) {
    const auto stun = stunCb_;
    const int id = id_;
    guard->unlock();
    stun(id, packet, static_cast<int>(length), fromIp != nullptr ? fromIp : "", fromPort, rtcp ? 1 : 0, 1);
    return true;
  }
  int first = 0, second = 0;
  if (confCb_ != nullptr && ReadResultText(packet, length, &first, &second)) {
    confCb_(id_, first, second);
    return true;
  }
  return false;
}

void VideoChannel::IncomingRTPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!receiving_) return;
  traffic_.Count(false, wifi_, length, NowSec());
  if (TakenByCallbackLocked(&guard, packet, length, fromIp, fromPort, false)) return;
  // As it came from the network: still protected, and kept even when it
  // fails to decrypt.
  dumpIn_.Dump(packet, length, false);
  if (srtp_.Receiving() && (packet = srtp_.Unprotect(packet, length, &length)) == nullptr) return;
  if (recvDataCb_ != nullptr && length >= static_cast<size_t>(kRtpHeaderBytes) &&
      (packet = recvHook_.Run(recvDataCb_, id_, 0, packet, length, &length, engineId_ + id_, kTraceVideo)) ==
          nullptr) {
    return;
  }
  const int64_t nowMs = NowMs();
  if (!source_.Accepts(fromIp, fromPort, nowMs)) {
    ++counters_.packetsFromOthers;  // another sender's, while the stream goes on
    return;
  }
  // ReceiveRtpLocked raises this count when it accepts a packet. The comparison below tells
  // source_ of the address only if that happened, so a packet with an unknown payload type or a
  // foreign SSRC does not establish its sender as the source.
  const uint64_t taken = packetsReceived_;
  ReceiveRtpLocked(packet, length);
  if (packetsReceived_ != taken) source_.Took(fromIp, fromPort, nowMs);
}

void VideoChannel::ReceiveRtpLocked(const uint8_t* packet, size_t length) {
  RtpHeader h;
  if (!ParseRtpHeader(packet, length, 0, &h)) return;
  if (receiveCodecs_.count(h.payloadType) == 0) return;  // keep-alive or unknown
  // In a conference the shared transport hands over a member's SSRC group,
  // whose streams may follow each other at once.
  if (!conferenceMode_ && haveRemote_ && h.ssrc != remoteSsrc_ && NowMs() - lastSourceMs_ < kSourceSilenceMs) {
    ++counters_.packetsFromOthers;  // another sender's, while the stream goes on
    return;
  }
  if (!haveRemote_ || h.ssrc != remoteSsrc_) {
    // A new source: its own sequence and frames.
    remoteSsrc_ = h.ssrc;
    haveRemote_ = true;
    highest_ = -1;
    held_.clear();
    nackPending_.clear();
    synced_ = false;
    receiveStats_.Reset();
  }
  ++packetsReceived_;
  const int64_t nowMs = NowMs();
  lastSourceMs_ = nowMs;
  int64_t unwrapped;
  // Widens the 16-bit number so that order survives a wrap. The first packet is placed one cycle
  // up, so that packets sent shortly before it stay positive: 10 becomes 65546, and a late 8
  // becomes 65544. Later ones use the signed 16-bit distance: after 65534, a 2 is 4 further on.
  if (highest_ < 0) {
    unwrapped = static_cast<int64_t>(h.sequenceNumber) + (int64_t{1} << 16);
  } else {
    unwrapped = highest_ + static_cast<int16_t>(h.sequenceNumber - highestSeq_);
  }
  // Counted before the check for late packets, so one that comes too late to be decoded still
  // enters the loss and jitter figures.
  receiveStats_.OnPacket(unwrapped, h.timestamp, nowMs, kVideoClockRate);
  if (synced_ && unwrapped < nextSeq_) return;  // decoded or given up
  if (highest_ >= 0 && unwrapped > highest_ + 1 && (protection_.nack || protection_.hybrid)) {
    // Each number skipped becomes a request: after 100, the arrival of 104 adds 101, 102 and 103.
    // After a big jump just the newest 256 are asked for. emplace leaves an entry that exists
    // alone, so its tries are not reset, and a count of 0 makes RequestNackLocked ask at once.
    for (int64_t s = std::max(highest_ + 1, unwrapped - 256); s < unwrapped; ++s) nackPending_.emplace(s, std::make_pair(0, 0));
    RequestNackLocked(nowMs);
  }
  if (unwrapped > highest_) {
    highest_ = unwrapped;
    highestSeq_ = h.sequenceNumber;
  }
  // The packet is here, perhaps as a resend, so it need not be asked for again.
  nackPending_.erase(unwrapped);
  Held held;
  held.payloadType = h.payloadType;
  held.timestamp = h.timestamp;
  held.marker = h.marker;
  held.arrivalMs = nowMs;
  held.payload.assign(packet + h.headerLength, packet + h.headerLength + h.payloadLength);
  counters_.payloadBytesReceived += h.payloadLength;
  held.startsKey = StartsKeyLocked(h.payloadType, held.payload.data(), held.payload.size());
  // A duplicate overwrites the packet with the same number. Beyond kMaxHeldPackets the oldest go
  // first; if that tears a hole at nextSeq_, the wait in AssembleLocked deals with it.
  held_[unwrapped] = std::move(held);
  while (held_.size() > kMaxHeldPackets) held_.erase(held_.begin());
  AssembleLocked(nowMs);
}

// Decodes as many complete frames as held_ contains, in order. It runs after a packet is stored
// and also from Process, because the wait for a hole has to run out even when nothing arrives.
// While synced_ is true, nextSeq_ is where the next frame begins, and what lies before it has been
// decoded or given up.
void VideoChannel::AssembleLocked(int64_t nowMs) {
  for (;;) {
    if (held_.empty()) return;
    if (!synced_) {
      // Decoding starts at a key frame that begins a new timestamp.
      auto start = held_.end();
      for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (!it->second.startsKey) continue;
        auto previous = held_.find(it->first - 1);
        // Several packets of one key frame may look like a start, so the packet before must have
        // ended another frame or have another timestamp. If that packet is not held, startsKey
        // alone decides.
        if (previous == held_.end() || previous->second.marker || previous->second.timestamp != it->second.timestamp) {
          start = it;
          break;
        }
      }
      if (start == held_.end()) {
        // The spacing keeps each arriving packet from sending another request while the key frame
        // is on its way.
        if (nowMs - lastKeyRequestMs_ >= kKeyFrameRequestMs) RequestKeyFrameLocked(nowMs);
        return;
      }
      held_.erase(held_.begin(), start);
      nextSeq_ = start->first;
      synced_ = true;
      waitingSinceMs_ = 0;
    }
    // The frame from nextSeq_: consecutive packets of one timestamp up to
    // the marker.
    auto first = held_.find(nextSeq_);
    // -1 can mean "not complete" because the unwrapped numbers in held_ are positive. With 70000
    // and 70001 held and the marker on 70002, the walk sets 70002; if 70001 is missing it stops
    // there and -1 remains.
    int64_t last = -1;
    if (first != held_.end()) {
      const uint32_t timestamp = first->second.timestamp;
      int64_t expected = first->first;
      for (auto it = first; it != held_.end() && it->first == expected; ++it, ++expected) {
        if (it->second.timestamp != timestamp) break;
        if (it->second.marker) {
          last = it->first;
          break;
        }
      }
    }
    if (last < 0) {
      // A hole: wait for its retransmission, but not for ever.
      if (waitingSinceMs_ == 0) waitingSinceMs_ = nowMs;
      // The wait also covers a frame whose last packets simply have not arrived yet. Until it is
      // over, NACKs can still bring the missing ones.
      if (nowMs - waitingSinceMs_ < kFrameWaitMs) return;
      RequestKeyFrameLocked(nowMs);
      // Decoding goes on from the next frame, whose picture is concealed
      // (or hidden by the shield mosaic) until a key frame comes.
      if (SkipIncompleteFrameLocked()) continue;
      // No later frame start is held, so decoding needs a key frame again. Packets after nextSeq_
      // stay, in case one of them begins a key frame.
      synced_ = false;
      held_.erase(held_.begin(), held_.upper_bound(nextSeq_));
      continue;
    }
    waitingSinceMs_ = 0;
    DecodeFrameLocked(nextSeq_, last);
    held_.erase(held_.begin(), held_.upper_bound(last));
    nextSeq_ = last + 1;
    // Requests for packets before the new nextSeq_ would bring data that ReceiveRtpLocked
    // discards.
    for (auto it = nackPending_.begin(); it != nackPending_.end();) {
      it = it->first < nextSeq_ ? nackPending_.erase(it) : std::next(it);
    }
  }
}

// Moves nextSeq_ to the next held packet that begins a frame and drops what lies before it. False
// means there is none, and nothing has changed.
bool VideoChannel::SkipIncompleteFrameLocked() {
  for (auto it = held_.upper_bound(nextSeq_); it != held_.end(); ++it) {
    auto before = held_.find(it->first - 1);
    // If the packet before is held, its marker or another timestamp shows that a frame begins
    // here. Across a gap, a timestamp unlike that of the nearest earlier packet counts as the
    // start. With nothing earlier to compare, only a packet that starts a key frame will do.
    bool starts;
    if (before != held_.end()) {
      starts = before->second.marker || before->second.timestamp != it->second.timestamp;
    } else if (it != held_.begin()) {
      starts = std::prev(it)->second.timestamp != it->second.timestamp;
    } else {
      starts = it->second.startsKey;
    }
    if (!starts) continue;
    nextSeq_ = it->first;
    held_.erase(held_.begin(), it);
    // Later delta frames build on the lost picture, so the mark stays until DecodeFrameLocked
    // meets a key frame. Decoded reads it to count or hide pictures.
    corrupted_ = true;
    waitingSinceMs_ = 0;
    return true;
  }
  return false;
}

void VideoChannel::DecodeFrameLocked(int64_t first, int64_t last) {
  auto begin = held_.find(first);
  const uint8_t payloadType = begin->second.payloadType;
  const VideoCodecType type = TypeOfLocked(payloadType);
  assembled_.clear();
  bool ok = true;
  for (auto it = begin; it != held_.end() && it->first <= last; ++it) {
    const Held& p = it->second;
    if (type == kVideoCodecVP8) {
      ok = ok && DepacketizeVp8(p.payload.data(), p.payload.size(), &assembled_, nullptr);
    } else {
      ok = ok && DepacketizeH264(p.payload.data(), p.payload.size(), &assembled_);
    }
  }
  if (!ok || assembled_.empty()) return;
  // The decoder is made when a frame needs it and replaced when the payload type changes. If
  // making or initialising it fails, this frame is skipped and the next one tries again.
  if (!decoder_ || decoderPayloadType_ != payloadType) {
    decoder_ = VideoCodecDatabase::CreateDecoder(type);
    decoderPayloadType_ = payloadType;
    if (!decoder_) return;
    const VideoCodec& settings = receiveCodecs_[payloadType];
    if (decoder_->InitDecode(&settings, 1) != kVideoCodecOk) {
      decoder_.reset();
      return;
    }
    decoder_->RegisterDecodeCompleteCallback(this);
  }
  // Has to come before Decode: Decoded runs inside it and writes the picture's real size into
  // lastReceiveCodec_.
  lastReceiveCodec_ = receiveCodecs_[payloadType];
  haveLastReceiveCodec_ = true;
  EncodedImage image;
  // The image borrows assembled_, which keeps its content until the next call of this method
  // clears it.
  image._buffer = assembled_.data();
  image._length = assembled_.size();
  image._size = assembled_.size();
  image._timeStamp = begin->second.timestamp;
  image._frameType = begin->second.startsKey ? kKeyFrame : kDeltaFrame;
  image._completeFrame = true;
  // A key frame needs no earlier picture. The mark is cleared before Decode because Decoded looks
  // at it during that call.
  if (image._frameType == kKeyFrame) corrupted_ = false;
  image.lowSeqNum = static_cast<uint16_t>(first);
  image.highSeqNum = static_cast<uint16_t>(last);
  if (frameStorage_ != nullptr) StoreFrameLocked(payloadType, type, image);
  // After a failed delta frame the following ones would lack their reference, so a key frame is
  // requested right away.
  if (decoder_->Decode(image, false, nullptr, nullptr, 0) < 0 && image._frameType != kKeyFrame) {
    RequestKeyFrameLocked(NowMs());
  }
}

int32_t VideoChannel::Decoded(I420VideoFrame& frame) {
  // Runs inside Decode, with lock_ held by the receive thread. A hidden
  // picture leaves the last good one on the renderers and in snapshots.
  DeliverRemotePictures(id_, frame, remoteI420_, remoteRgba_);
  ++counters_.framesDecoded;
  if (auto statistics = receiveStatistics_.lock()) statistics->FrameDecoded();
  // A damaged picture that is not hidden is rendered like any other, so it counts in concealed_
  // and in rendered_. A hidden one counts in concealed_ and hidden_ and returns before the
  // renderers and lastDecoded_ are touched.
  if (corrupted_) {
    ++concealed_;
    if (shieldMosaic_) {
      ++hidden_;
      return 0;
    }
  }
  ++rendered_;
  ++counters_.framesRendered;
  lastDecoded_ = frame;
  haveDecoded_ = true;
  if (lastReceiveCodec_.width != frame.width() || lastReceiveCodec_.height != frame.height()) {
    lastReceiveCodec_.width = static_cast<uint16_t>(frame.width());
    lastReceiveCodec_.height = static_cast<uint16_t>(frame.height());
  }
  renders_->Deliver(id_, frame);
  if (renderStatistics_ != nullptr) renderStatistics_->FrameRendered(frame.width(), frame.height());
  return 0;
}

// Goes through the missing packets and sends those that are due in one NACK: new ones at once,
// others again after kVideoNackRetryMs. An entry is dropped after kVideoNackRetries tries, or when
// decoding has moved past it.
void VideoChannel::RequestNackLocked(int64_t nowMs) {
  std::vector<uint16_t> lost;
  for (auto it = nackPending_.begin(); it != nackPending_.end();) {
    auto& [lastMs, count] = it->second;
    if (count >= kVideoNackRetries || (synced_ && it->first < nextSeq_)) {
      it = nackPending_.erase(it);
      continue;
    }
    if (count == 0 || nowMs - lastMs >= kVideoNackRetryMs) {
      lastMs = nowMs;
      ++count;
      // The keys are unwrapped numbers, while a NACK carries 16 bits: 65546 goes out as 10.
      lost.push_back(static_cast<uint16_t>(it->first & 0xFFFF));
    }
    ++it;
  }
  if (lost.empty()) return;
  if (externalTransport_ == nullptr && !transport_->SendSocketsInitialized()) return;
  if (SendRtcpLocked(BuildNack(localSsrc_, remoteSsrc_, lost)) >= 0) {
    ++counters_.nackSent;
    counters_.nackRequestsSent.Count(lost, static_cast<uint32_t>(lost.size()));
  }
}

void VideoChannel::RequestKeyFrameLocked(int64_t nowMs) {
  // Noted before the ways out below, so that AssembleLocked spaces its requests even when none
  // could be sent.
  lastKeyRequestMs_ = nowMs;
  if (keyFrameCb_ != nullptr && !keyFrameFlag_) {
    // The application asks the sender its own way.
    keyFrameCb_(id_);
    return;
  }
  if (!haveRemote_) return;
  if (externalTransport_ == nullptr && !transport_->SendSocketsInitialized()) return;
  SendRtcpLocked(BuildPli(localSsrc_, remoteSsrc_));
}

void VideoChannel::IncomingRTCPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) {
  std::unique_lock<std::mutex> guard(lock_);
  // A channel that only sends also needs this path, for the NACKs, PLIs and FIRs of its receivers.
  if (!receiving_ && !sending_) return;
  traffic_.Count(false, wifi_, length, NowSec());
  if (TakenByCallbackLocked(&guard, packet, length, fromIp, fromPort, true)) return;
  dumpIn_.Dump(packet, length, true);
  // Only the far end's reports and feedback count: every RTP packet sent
  // tells anyone the local SSRC a NACK or PLI names.
  const int64_t nowMs = clock_->TimeInMilliseconds();
  const bool farEndSsrc = haveRemote_ && StreamSource::CarriesSsrc(packet, length, remoteSsrc_);
  if (!rtcpSource_.AcceptsReport(fromIp, fromPort, nowMs, farEndSsrc)) return;
  std::vector<RtcpPacket> packets;
  if (!ParseRtcp(packet, length, &packets)) return;
  rtcpSource_.TookReport(fromIp, fromPort, nowMs, farEndSsrc);
  std::vector<uint8_t> named;  // a bit per number the datagram's NACKs name
  for (size_t at = 0; at + 8 <= length;) {
    // The length field counts 32-bit words less one, so 4 stands for 20 bytes. A step is at least
    // 4 bytes, so the walk through a compound datagram comes to an end.
    const size_t size = (static_cast<size_t>((packet[at + 2] << 8) | packet[at + 3]) + 1) * 4;
    if (packet[at + 1] == 205 && (packet[at] & 0x1F) == 4) HandleTmmbnLocked(packet + at, size);
    at += size;
  }
  for (const RtcpPacket& p : packets) {
    for (const ReportBlock& b : p.blocks) {
      if (b.sourceSsrc != localSsrc_) continue;
      counters_.haveRemoteReport = true;
      counters_.remoteFractionLost = b.fractionLost;
      counters_.remoteCumulativeLost = b.cumulativeLost;
      counters_.remoteJitter = b.jitter;
      const int64_t rtt = RoundTripMs(b, NtpNow());
      if (rtt >= 0) counters_.rttMs = rtt;
    }
    if (p.type == 200) {
      // Kept for SendReportLocked, which returns it with the time elapsed since; from the two the
      // far end can work out the round trip.
      lastSrNtp_ = p.ntpMid;
      lastSrArrivalMs_ = NowMs();
    } else if (p.type == 205 && p.count == 1 && p.mediaSsrc == localSsrc_) {
      ++counters_.nackReceived;
      counters_.nackRequestsReceived.Count(p.nacked, p.namings);
      MarkNacked(p.nacked, &named);
    } else if (p.type == 206 && p.count == 1 && p.mediaSsrc == localSsrc_) {
      keyFrameRequested_ = true;  // PLI
    } else if (p.type == 206 && p.count == 4) {
      ++counters_.firReceived;
      // A FIR names its targets in its entries, so each is compared with the local SSRC. The `or`
      // keeps a request that is already waiting.
      for (uint32_t ssrc : p.firSsrcs) keyFrameRequested_ = keyFrameRequested_ || ssrc == localSsrc_;
    }
  }
  if (named.empty()) return;
  // Looked up once, after the whole datagram has been read, so a number named by several of its
  // NACKs is marked in `named` just once.
  const std::vector<std::vector<uint8_t>> resends = history_.Resends(named, kVideoNackHistory, nowMs);
  if (resends.empty()) return;
  // The resends go out without lock_, one at a time, so that capture and
  // the receive path go on meanwhile.
  SendResends(&guard, &sendLock_, resends,
              [this](const std::vector<uint8_t>& p) { return SendWire(p.data(), p.size()); },
              [this](const std::vector<uint8_t>& p, int wire) {
                CountSentLocked(p.data(), p.size(), wire);
                ++counters_.retransmitted;
              });
}

// ------------------------------------------------------------ process

void VideoChannel::Process(int64_t nowMs) {
  std::lock_guard<std::mutex> guard(lock_);
  if (tmmbr_.pending) {
    const int64_t now = TmmbrClockMs();
    // The request is repeated every kTmmbrResendMs, as a single packet and not a burst, and lapses
    // kTmmbrPendingMs after it was made.
    if (now - tmmbr_.requestMs > kTmmbrPendingMs) {
      tmmbr_.pending = false;
    } else if (now - tmmbr_.lastSentMs >= kTmmbrResendMs) {
      tmmbr_.lastSentMs = now;
      SendTmmbrOnceLocked();
    }
  }
  const bool canSend = externalTransport_ != nullptr || transport_->SendSocketsInitialized();
  if (rtcpMode_ != kRtcpNone && canSend && (sending_ || receiving_) && nowMs >= nextRtcpMs_) {
    SendReportLocked(nowMs);
    nextRtcpMs_ = nowMs + kVideoRtcpIntervalMs;
  }
  if (receiving_) {
    // Both steps depend on time as well as on arrivals: retries fall due and the wait for a hole
    // runs out even when the stream has stopped.
    if (!nackPending_.empty()) RequestNackLocked(nowMs);
    AssembleLocked(nowMs);
  }
  // Runs only while the channel does not send, when no video packets go out of their own accord. A
  // successful send updates lastRtpSentMs_ and so starts the next interval; after a failed one the
  // next tick tries again.
  if (keepAlive_ && keepAliveSeconds_ > 0 && canSend && !sending_ &&
      nowMs - lastRtpSentMs_ >= static_cast<int64_t>(keepAliveSeconds_) * 1000) {
    uint8_t keepAlive[12];
    WriteRtpHeader(keepAlive, false, keepAlivePayloadType_, seq_++, lastTimestamp_, localSsrc_);
    SendRtpLocked(keepAlive, sizeof(keepAlive), false);
  }
  if (probe_.active) {
    const int64_t until = std::min(nowMs, probe_.endMs);
    // kbit/s are bytes per 8 ms; the credit catches up after a late tick.
    const uint64_t due = static_cast<uint64_t>(until - probe_.startMs) * static_cast<uint64_t>(probe_.kbps) / 8;
    const size_t size = mtu_ - kIpUdpOverhead;
    std::vector<uint8_t> packet(size, 0);
    while (canSend && probe_.bytes < due) {
      // 90 ticks per millisecond, the 90 kHz clock of RTP video. Packets of one tick share the
      // timestamp.
      const uint32_t timestamp = static_cast<uint32_t>((until - probe_.startMs) * 90);
      WriteRtpHeader(packet.data(), false, kNetworkProbePayloadType, seq_++, timestamp, localSsrc_);
      packet[12] = static_cast<uint8_t>(probe_.param >> 24);
      packet[13] = static_cast<uint8_t>(probe_.param >> 16);
      packet[14] = static_cast<uint8_t>(probe_.param >> 8);
      packet[15] = static_cast<uint8_t>(probe_.param);
      SendRtpLocked(packet.data(), packet.size(), false);
      // Counted whether or not the send succeeded; otherwise a failing transport would keep this
      // loop going with lock_ held.
      probe_.bytes += size;
    }
    if (nowMs >= probe_.endMs) probe_.active = false;
  }
}

}  // namespace vantor_rtc

namespace vantor_rtc {

// ------------------------------------------------------------ application callbacks

void VideoChannel::SetStunCallback(StunCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  stunCb_ = callback;
}

void VideoChannel::SetConfCallback(VideoConfCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  confCb_ = callback;
}

void VideoChannel::SetDataCallback(MediaDataCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  // Null switches a direction off and needs no buffer. A new callback is installed in a direction
  // only if that hook could allocate its buffer; otherwise the former one stays. Both locks are
  // needed because SendWire may read sendDataCb_ under sendLock_ alone.
  if (callback == nullptr || sendHook_.Allocate()) sendDataCb_ = callback;
  if (callback == nullptr || recvHook_.Allocate()) recvDataCb_ = callback;
}

void VideoChannel::SetRequestKeyFrameCb(bool flag, KeyFrameRequestCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  VANTOR_TRACE(kTraceInfo, kTraceVideo, engineId_ + id_, "%s,_isVideoConf:%d, channel:%d,_cb:%p",
               "vantor_rtc::ViEChannel::SetRequestKeyFrameCb", keyFrameFlag_ ? 1 : 0, id_,
               reinterpret_cast<void*>(keyFrameCb_));
  // RequestKeyFrameLocked calls the callback in place of a PLI only while this flag is false; with
  // the flag set, PLIs are sent even if a callback is present.
  keyFrameFlag_ = flag;
  keyFrameCb_ = callback;
}

void VideoChannel::SetRemoteI420Callback(I420FrameCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  remoteI420_ = callback;
}

void VideoChannel::SetRemoteRgbaCallback(RgbaFrameCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  remoteRgba_ = callback;
}

bool VideoChannel::SetLocalRgbaCallback(RgbaFrameCallback callback) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  // Guarded by encoderLock_, as OnCapturedFrame reads the local callbacks under it. The result
  // tells the caller whether the callback differs from the one before.
  const bool changed = localRgba_ != callback;
  localRgba_ = callback;
  return changed;
}

void VideoChannel::SetLocalI420Callback(I420FrameCallback callback) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  localI420_ = callback;
}

}  // namespace vantor_rtc

namespace vantor_rtc {

// Fills a copy of counters_ with the figures kept in other members, all under one hold of lock_,
// so the values belong to the same moment. extendedHighestSeq is 0 when no packet has been
// numbered.
VideoChannel::Counters VideoChannel::GetCounters() {
  std::lock_guard<std::mutex> guard(lock_);
  Counters c = counters_;
  c.localSsrc = localSsrc_;
  c.remoteSsrc = remoteSsrc_;
  c.haveRemote = haveRemote_;
  c.packetsSent = packetsSent_;
  c.octetsSent = octetsSent_;
  c.packetsReceived = packetsReceived_;
  c.fractionLost = receiveStats_.fractionLost();
  c.cumulativeLost = receiveStats_.cumulativeLost();
  c.extendedHighestSeq = static_cast<uint32_t>(highest_ < 0 ? 0 : highest_);
  c.jitter = receiveStats_.jitter();
  c.haveSendCodec = haveSendCodec_;
  c.sendCodec = sendCodec_;
  c.haveReceiveCodec = haveLastReceiveCodec_;
  c.receiveCodec = lastReceiveCodec_;
  return c;
}

}  // namespace vantor_rtc
