#include "voice_channel.h"

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

uint32_t RandomU32() {
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return generator();
}

// RFC 6464: the level in -dBov, 0 (loudest) to 127 (silence).
int AudioLevel(const int16_t* pcm, size_t count) {
  if (count == 0) return 127;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  const double rms = std::sqrt(sum / count) / 32768.0;
  if (rms <= 0) return 127;
  const int level = static_cast<int>(-20.0 * std::log10(rms));
  return level < 0 ? 0 : level > 127 ? 127 : level;
}

// RFC 2198: the primary block of a RED payload.
bool RedPrimary(const uint8_t* data, size_t length, uint8_t* pt, const uint8_t** payload, size_t* payloadLength) {
  size_t pos = 0, redundant = 0;
  while (pos < length && (data[pos] & 0x80) != 0) {
    if (pos + 4 > length) return false;
    redundant += ((data[pos + 2] & 0x03) << 8) | data[pos + 3];
    pos += 4;
  }
  if (pos >= length) return false;
  *pt = data[pos] & 0x7F;
  pos += 1;
  if (pos + redundant > length) return false;
  *payload = data + pos + redundant;
  *payloadLength = length - pos - redundant;
  return true;
}

}  // namespace

VoiceChannel::VoiceChannel(int id, int32_t engineId, Clock* clock)
    : id_(id),
      engineId_(engineId),
      clock_(clock),
      transport_(UdpTransport::Create(engineId + id)),
      localSsrc_(RandomU32()),
      seq_(static_cast<uint16_t>(RandomU32())),
      timestamp_(RandomU32()),
      seqLog_(kSeqLogRun, kTraceVoice, engineId + id),
      srtp_(engineId + id, id) {
  for (const CodecInst& c : AudioCodecList()) {
    if (!IsFeatureCodec(c)) recPayloadTypes_[static_cast<uint8_t>(c.pltype)] = c;
  }
  stats_.localSSRC = localSsrc_;
}

VoiceChannel::~VoiceChannel() { Close(); }

void VoiceChannel::Close() {
  std::shared_ptr<UdpTransport> transport;
  {
    std::lock_guard<std::mutex> guard(lock_);
    receiving_ = sending_ = playing_ = false;
    transport = transport_;
  }
  // Outside the lock: the receive thread may be waiting for it.
  UdpTransport::Remove(transport);
  std::lock_guard<std::mutex> guard(lock_);
  dumpIn_.Stop();
  dumpOut_.Stop();
  playoutRecording_.reset();
}

int VoiceChannel::SetLocalReceiver(int rtpPort, int rtcpPort, bool ipv6, const char* ip) {
  std::lock_guard<std::mutex> guard(lock_);
  if (receiving_) return kVoeAlreadyListening;
  if (rtpPort < 0 || rtpPort > 65535 || rtcpPort < 0 || rtcpPort > 65535) return kVoeInvalidPort;
  const bool v6 = ipv6 || ipv6_;
  transport_->EnableIPv6(v6);
  const char* bindIp = ip != nullptr && ip[0] != '\0' ? ip : nullptr;
  if (transport_->InitializeReceiveSockets(this, static_cast<uint16_t>(rtpPort), static_cast<uint16_t>(rtcpPort),
                                           bindIp) != 0) {
    return kVoeBindFailed;
  }
  return 0;
}

int VoiceChannel::SetSendDestination(int rtpPort, const char* ip, int sourcePort, int rtcpPort, const char* rtcpIp) {
  std::lock_guard<std::mutex> guard(lock_);
  if (ip == nullptr || rtpPort <= 0 || rtpPort > 65535 || rtcpPort < 0 || rtcpPort > 65535 || sourcePort < 0 ||
      sourcePort > 65535) {
    return kVoeInvalidPort;
  }
  sockaddr_storage probe{};
  socklen_t probeLength = 0;
  if (!ParseUdpAddress(ip, 0, &probe, &probeLength)) return kVoeInvalidIpAddress;
  if (transport_->InitializeSendSockets(ip, static_cast<uint16_t>(rtpPort), rtcpIp, static_cast<uint16_t>(rtcpPort),
                                        static_cast<uint16_t>(sourcePort)) != 0) {
    return kVoeSocketError;
  }
  source_.SetDestination(ip, static_cast<uint16_t>(rtpPort));
  // The far end reports from its RTCP address, as the transport aims at it.
  rtcpSource_.SetDestination(rtcpIp != nullptr && rtcpIp[0] != '\0' ? rtcpIp : ip,
                             static_cast<uint16_t>(rtcpPort != 0 ? rtcpPort : rtpPort + 1));
  return 0;
}

int VoiceChannel::StartReceive() {
  std::lock_guard<std::mutex> guard(lock_);
  if (receiving_) return 0;
  if (!transport_->ReceiveSocketsInitialized()) return kVoeInvalidPort;
  receiving_ = true;
  lastRtpReceivedMs_ = 0;
  source_.Reset();
  rtcpSource_.Reset();
  newSource_ = NewSource{};
  if (transport_->StartReceiving() != 0) {
    receiving_ = false;
    return kVoeSocketError;
  }
  return 0;
}

int VoiceChannel::StopReceive() {
  std::shared_ptr<UdpTransport> transport;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!receiving_) return 0;
    receiving_ = false;
    transport = transport_;
  }
  transport->StopReceiving();
  return 0;
}

SrtpResult VoiceChannel::InitSrtp() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.Init();
}

SrtpResult VoiceChannel::ShutdownSrtp() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.Shutdown();
}

SrtpResult VoiceChannel::EnableSrtpSend(int cryptType, const char* key) {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.EnableSend(cryptType, key, localSsrc_);
}

SrtpResult VoiceChannel::EnableSrtpReceive(int cryptType, const char* key) {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.EnableReceive(cryptType, key);
}

SrtpResult VoiceChannel::DisableSrtpSend() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.DisableSend();
}

SrtpResult VoiceChannel::DisableSrtpReceive() {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  return srtp_.DisableReceive();
}

void VoiceChannel::SetExternalTransport(Transport* transport) {
  Transport* old = nullptr;
  {
    // Once this returns, no resend goes through the old transport.
    std::lock_guard<std::mutex> guard(lock_);
    std::lock_guard<std::mutex> sending(sendLock_);
    old = externalTransport_;
    externalTransport_ = transport;
  }
  // The receive entry goes with the transport.
  if (old != nullptr && old != transport) old->SetRtpData(id_, nullptr, 0);
  if (transport != nullptr && transport != old) transport->SetRtpData(id_, &entry_, 0);
}

int32_t VoiceChannel::Entry::OnReceivedPayloadData(const uint8_t* payload, size_t size, const RtpEntryHeader& header,
                                                   int) {
  if (payload == nullptr && size > 0) return -1;
  std::vector<uint8_t> packet(kRtpHeaderBytes + size);
  packet[0] = 0x80;
  packet[1] = static_cast<uint8_t>((header.markerBit ? 0x80 : 0) | (header.payloadType & 0x7F));
  packet[2] = static_cast<uint8_t>(header.sequenceNumber >> 8);
  packet[3] = static_cast<uint8_t>(header.sequenceNumber);
  for (int i = 0; i < 4; ++i) {
    packet[4 + i] = static_cast<uint8_t>(header.timestamp >> (24 - 8 * i));
    packet[8 + i] = static_cast<uint8_t>(header.ssrc >> (24 - 8 * i));
  }
  if (size > 0) std::memcpy(packet.data() + kRtpHeaderBytes, payload, size);
  std::lock_guard<std::mutex> guard(channel_->lock_);
  if (!channel_->receiving_) return -1;
  channel_->ReceiveRtpLocked(packet.data(), packet.size());
  return 0;
}

bool VoiceChannel::HasExternalTransport() {
  std::lock_guard<std::mutex> guard(lock_);
  return externalTransport_ != nullptr;
}

int VoiceChannel::SetSocks5SendData(const void* data, int length, bool rtcp) {
  std::lock_guard<std::mutex> guard(lock_);
  VANTOR_TRACE(kTraceInfo, kTraceVoice, engineId_ + id_, "Channel::SetSocks5SendData()");
  if (externalTransport_ != nullptr) return kVoeExternalTransportEnabled;
  return transport_->SetSocks5SendData(data, length, rtcp) == 0 ? 0 : kVoeInvalidArgument;
}

int VoiceChannel::SetSending(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  if (on == sending_) return 0;
  if (on) {
    if (externalTransport_ == nullptr && !transport_->SendSocketsInitialized()) return kVoeInvalidIpAddress;
    if (!haveSendCodec_) {
      // A channel sends its first codec until it is given one.
      sendCodec_ = AudioCodecList().front();
      encoder_ = AudioEncoder::Create(sendCodec_);
      haveSendCodec_ = encoder_ != nullptr;
    }
    encodeBuffer_.clear();
    markerNext_ = true;
    nextRtcpMs_ = 0;
  }
  sending_ = on;
  return 0;
}

bool VoiceChannel::Sending() {
  std::lock_guard<std::mutex> guard(lock_);
  return sending_;
}

int VoiceChannel::SetPlaying(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  playing_ = on;
  return 0;
}

bool VoiceChannel::Playing() {
  std::lock_guard<std::mutex> guard(lock_);
  return playing_;
}

int VoiceChannel::EnableIPv6() {
  std::lock_guard<std::mutex> guard(lock_);
  if (transport_->ReceiveSocketsInitialized()) return kVoeFuncNotSupported;
  ipv6_ = true;
  transport_->EnableIPv6(true);
  return 0;
}

bool VoiceChannel::IPv6Enabled() {
  std::lock_guard<std::mutex> guard(lock_);
  return ipv6_;
}

namespace {
int64_t NowSec() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

ChannelTraffic VoiceChannel::Traffic() {
  std::lock_guard<std::mutex> guard(lock_);
  return traffic_;
}

void VoiceChannel::SetNetworkType(bool wifi) {
  std::lock_guard<std::mutex> guard(lock_);
  wifi_ = wifi;
}

int VoiceChannel::SendRaw(const void* data, int length, bool rtcp, unsigned short port, const char* ip) {
  if (data == nullptr || length <= 0) return -1;
  std::shared_ptr<UdpTransport> transport;
  {
    std::lock_guard<std::mutex> guard(lock_);
    transport = transport_;
  }
  return transport->SendRaw(data, static_cast<size_t>(length), rtcp, port, ip);
}

// ------------------------------------------------------------ codecs

int VoiceChannel::SetSendCodec(const CodecInst& codec) {
  const CodecInst* known = FindAudioCodec(codec.plname, codec.plfreq);
  if (known == nullptr || IsFeatureCodec(*known)) return kVoeInvalidPayloadName;
  if (codec.pltype < 0 || codec.pltype > 127) return kVoeInvalidPayloadType;
  // Capture is mono; L16 may carry it on two channels.
  if (codec.channels != 1 && !(codec.channels == 2 && SameName(codec.plname, "L16"))) return kVoeInvalidChannels;
  const int tenMs = codec.plfreq / 100;
  if (codec.pacsize <= 0 || codec.pacsize % tenMs != 0 || codec.pacsize > tenMs * 12) return kVoeInvalidPacketSize;
  if (SameName(codec.plname, "G729") && codec.pacsize % 80 != 0) return kVoeInvalidPacketSize;
  if (SameName(codec.plname, "opus") && codec.pacsize != tenMs && codec.pacsize != 2 * tenMs &&
      codec.pacsize != 4 * tenMs && codec.pacsize != 6 * tenMs) {
    return kVoeInvalidPacketSize;
  }
  CodecInst use = codec;
  std::memset(use.reserved, 0, sizeof(use.reserved));
  auto encoder = AudioEncoder::Create(use);
  if (!encoder) return kVoeCodecError;
  std::lock_guard<std::mutex> guard(lock_);
  sendCodec_ = use;
  encoder_ = std::move(encoder);
  encodeBuffer_.clear();
  haveSendCodec_ = true;
  return 0;
}

int VoiceChannel::GetSendCodec(CodecInst* codec) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!haveSendCodec_) return kVoeCodecError;
  *codec = sendCodec_;
  return 0;
}

int VoiceChannel::SendCodecRate() {
  std::lock_guard<std::mutex> guard(lock_);
  return haveSendCodec_ ? sendCodec_.plfreq : 0;
}

int VoiceChannel::GetRecCodec(CodecInst* codec) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!haveRecCodec_) return kVoeCodecError;
  *codec = recCodec_;
  return 0;
}

int VoiceChannel::SetRecPayloadType(const CodecInst& codec) {
  const CodecInst* known = FindAudioCodec(codec.plname, codec.plfreq);
  if (known == nullptr) return kVoeInvalidPayloadName;
  std::lock_guard<std::mutex> guard(lock_);
  if (receiving_) return kVoeAlreadyListening;
  if (SameName(known->plname, "telephone-event")) {
    if (codec.pltype < 0 || codec.pltype > 127) return kVoeInvalidPayloadType;
    recvEventPayloadType_ = static_cast<uint8_t>(codec.pltype);
    return 0;
  }
  if (SameName(known->plname, "red")) {
    if (codec.pltype < 0 || codec.pltype > 127) return kVoeInvalidPayloadType;
    redPayloadType_ = codec.pltype;
    return 0;
  }
  for (auto it = recPayloadTypes_.begin(); it != recPayloadTypes_.end();) {
    if (SameName(it->second.plname, known->plname) && it->second.plfreq == known->plfreq) {
      decoders_.erase(it->first);
      it = recPayloadTypes_.erase(it);
    } else {
      ++it;
    }
  }
  if (codec.pltype == -1) return 0;  // no longer received
  if (codec.pltype < 0 || codec.pltype > 127) return kVoeInvalidPayloadType;
  CodecInst entry = *known;
  entry.pltype = codec.pltype;
  decoders_.erase(static_cast<uint8_t>(codec.pltype));
  recPayloadTypes_[static_cast<uint8_t>(codec.pltype)] = entry;
  return 0;
}

int VoiceChannel::GetRecPayloadType(CodecInst* codec) {
  const CodecInst* known = FindAudioCodec(codec->plname, codec->plfreq);
  if (known == nullptr) return kVoeInvalidPayloadName;
  std::lock_guard<std::mutex> guard(lock_);
  if (SameName(known->plname, "telephone-event")) {
    codec->pltype = recvEventPayloadType_;
    return 0;
  }
  if (SameName(known->plname, "red")) {
    codec->pltype = redPayloadType_;
    return 0;
  }
  codec->pltype = -1;
  for (const auto& entry : recPayloadTypes_) {
    if (SameName(entry.second.plname, known->plname) && entry.second.plfreq == known->plfreq) {
      codec->pltype = entry.first;
    }
  }
  return 0;
}

void VoiceChannel::SetVad(bool enable, VadModes mode, bool disableDtx) {
  std::lock_guard<std::mutex> guard(lock_);
  vad_ = enable;
  vadMode_ = mode;
  dtxDisabled_ = disableDtx;
}

void VoiceChannel::GetVad(bool* enable, VadModes* mode, bool* disableDtx) {
  std::lock_guard<std::mutex> guard(lock_);
  *enable = vad_;
  *mode = vadMode_;
  *disableDtx = dtxDisabled_;
}

// ------------------------------------------------------------ RTP features

void VoiceChannel::SetLocalSSRC(uint32_t ssrc) {
  std::lock_guard<std::mutex> guard(lock_);
  localSsrc_ = ssrc;
  stats_.localSSRC = ssrc;
}

uint32_t VoiceChannel::LocalSSRC() {
  std::lock_guard<std::mutex> guard(lock_);
  return localSsrc_;
}

void VoiceChannel::SetRemoteSSRC(uint32_t ssrc) {
  std::lock_guard<std::mutex> guard(lock_);
  remoteSsrc_ = ssrc;
  remoteSsrcFixed_ = true;
  stats_.remoteSSRC = ssrc;
  newSource_ = NewSource{};
}

void VoiceChannel::NewSourceMayStart(uint32_t ssrc) {
  std::lock_guard<std::mutex> guard(lock_);
  newSource_ = NewSource{};
  newSource_.expected = true;
  newSource_.ssrc = ssrc;
}

uint32_t VoiceChannel::RemoteSSRC() {
  std::lock_guard<std::mutex> guard(lock_);
  return remoteSsrc_;
}

int VoiceChannel::SetRed(bool enable, int payloadType) {
  std::lock_guard<std::mutex> guard(lock_);
  if (enable && (payloadType < 0 || payloadType > 127)) payloadType = redPayloadType_;
  red_ = enable;
  if (payloadType >= 0 && payloadType <= 127) redPayloadType_ = payloadType;
  lastPayload_.clear();
  return 0;
}

void VoiceChannel::GetRed(bool* enable, int* payloadType) {
  std::lock_guard<std::mutex> guard(lock_);
  *enable = red_;
  *payloadType = redPayloadType_;
}

void VoiceChannel::SetNack(bool enable, int maxPackets) {
  std::lock_guard<std::mutex> guard(lock_);
  nack_ = enable;
  nackHistory_ = enable && maxPackets > 0 ? static_cast<size_t>(maxPackets) : 0;
  if (!enable) {
    history_.Clear();
    nackPending_.clear();
  }
}

void VoiceChannel::SetRtcp(bool enable) {
  std::lock_guard<std::mutex> guard(lock_);
  rtcp_ = enable;
}

bool VoiceChannel::Rtcp() {
  std::lock_guard<std::mutex> guard(lock_);
  return rtcp_;
}

void VoiceChannel::SetSendAudioLevel(bool enable, int id) {
  std::lock_guard<std::mutex> guard(lock_);
  sendLevelId_ = enable ? id : 0;
}

void VoiceChannel::SetReceiveAudioLevel(bool enable, int id) {
  std::lock_guard<std::mutex> guard(lock_);
  recvLevelId_ = enable ? id : 0;
}

void VoiceChannel::SetKeepAlive(bool enable, uint8_t payloadType, int seconds) {
  std::lock_guard<std::mutex> guard(lock_);
  keepAlive_ = enable;
  keepAlivePayloadType_ = payloadType;
  keepAliveSeconds_ = seconds;
}

void VoiceChannel::GetKeepAlive(bool* enable, uint8_t* payloadType, int* seconds) {
  std::lock_guard<std::mutex> guard(lock_);
  *enable = keepAlive_;
  *payloadType = keepAlivePayloadType_;
  *seconds = keepAliveSeconds_;
}

void VoiceChannel::SetPacketTimeout(bool enable, int seconds) {
  std::lock_guard<std::mutex> guard(lock_);
  packetTimeoutSeconds_ = enable ? seconds : 0;
  packetTimeout_ = false;
}

void VoiceChannel::GetPacketTimeout(bool* enable, int* seconds) {
  std::lock_guard<std::mutex> guard(lock_);
  *enable = packetTimeoutSeconds_ > 0;
  *seconds = packetTimeoutSeconds_;
}

int VoiceChannel::StartDump(const char* file, RTPDirections direction) {
  if (file == nullptr || file[0] == '\0') return kVoeBadFile;
  RtpDump& dump = direction == kRtpIncoming ? dumpIn_ : dumpOut_;
  return dump.Start(file) ? 0 : kVoeBadFile;
}

int VoiceChannel::StopDump(RTPDirections direction) {
  RtpDump& dump = direction == kRtpIncoming ? dumpIn_ : dumpOut_;
  if (!dump.IsActive()) return kVoeBadFile;
  dump.Stop();
  return 0;
}

bool VoiceChannel::DumpActive(RTPDirections direction) {
  return (direction == kRtpIncoming ? dumpIn_ : dumpOut_).IsActive();
}

ChannelStatistics VoiceChannel::Statistics() {
  std::lock_guard<std::mutex> guard(lock_);
  ChannelStatistics s = stats_;
  s.localSSRC = localSsrc_;
  s.remoteSSRC = remoteSsrc_;
  s.packetTimedOut = packetTimeout_;
  s.fractionLost = receiveStats_.fractionLost();
  s.cumulativeLost = receiveStats_.cumulativeLost();
  s.extendedHighestSeq = receiveStats_.extendedHighest();
  s.jitter = receiveStats_.jitter();
  return s;
}

// ------------------------------------------------------------ telephone events

int VoiceChannel::SendTelephoneEvent(int event, int lengthMs, int attenuationDb) {
  if (event < 0 || event > 15 || lengthMs < 100 || lengthMs > 60000 || attenuationDb < 0 || attenuationDb > 36) {
    return kVoeDtmfOutOfRange;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (!sending_) return kVoeNotSending;
  if (eventCode_ >= 0) return kVoeAlreadySending;
  eventCode_ = event;
  eventAttenuation_ = attenuationDb;
  eventTimestamp_ = timestamp_;
  eventDurationUnits_ = static_cast<uint32_t>(lengthMs) * 8;
  eventSentUnits_ = std::min<uint32_t>(kTelephoneEventPacketMs * 8, eventDurationUnits_);
  eventEndsLeft_ = 0;
  markerNext_ = true;
  SendTelephoneEventPacketLocked(false);
  nextEventMs_ = NowMs() + kTelephoneEventPacketMs;
  return 0;
}

void VoiceChannel::SendTelephoneEventPacketLocked(bool end) {
  uint8_t packet[32];
  const size_t h = WriteRtpHeader(packet, markerNext_, sendEventPayloadType_, seq_++, eventTimestamp_, localSsrc_);
  markerNext_ = false;
  packet[h] = static_cast<uint8_t>(eventCode_);
  packet[h + 1] = static_cast<uint8_t>((end ? 0x80 : 0) | (eventAttenuation_ & 0x3F));
  const uint32_t duration = end ? eventDurationUnits_ : eventSentUnits_;
  packet[h + 2] = static_cast<uint8_t>(duration >> 8);
  packet[h + 3] = static_cast<uint8_t>(duration);
  SendRtpLocked(packet, h + 4, true);
}

void VoiceChannel::SetSendTelephoneEventPayloadType(uint8_t type) {
  std::lock_guard<std::mutex> guard(lock_);
  sendEventPayloadType_ = type & 0x7F;
}

uint8_t VoiceChannel::SendTelephoneEventPayloadType() {
  std::lock_guard<std::mutex> guard(lock_);
  return sendEventPayloadType_;
}

void VoiceChannel::SetRecvTelephoneEventPayloadType(uint8_t type) {
  std::lock_guard<std::mutex> guard(lock_);
  recvEventPayloadType_ = type & 0x7F;
}

// ------------------------------------------------------------ files

int VoiceChannel::StartPlayingFile(const char* file, bool loop, float volume) {
  devices::WavData wav;
  if (file == nullptr || !devices::ReadWav(file, &wav)) return kVoeBadFile;
  std::vector<int16_t> mono = devices::ToMono(wav, 48000);
  if (volume != 1.0f) {
    for (int16_t& s : mono) s = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, s * volume)));
  }
  std::lock_guard<std::mutex> guard(lock_);
  file_ = std::move(mono);
  filePos_ = 0;
  fileLoop_ = loop;
  filePlaying_ = !file_.empty();
  return 0;
}

int VoiceChannel::StopPlayingFile() {
  std::lock_guard<std::mutex> guard(lock_);
  filePlaying_ = false;
  file_.clear();
  return 0;
}

bool VoiceChannel::PlayingFile() {
  std::lock_guard<std::mutex> guard(lock_);
  return filePlaying_;
}

int VoiceChannel::StartRecordingPlayout(const char* file) {
  auto writer = std::make_unique<devices::WavWriter>();
  if (file == nullptr || !writer->Open(file, 48000, 1)) return kVoeBadFile;
  std::lock_guard<std::mutex> guard(lock_);
  playoutRecording_ = std::move(writer);
  return 0;
}

int VoiceChannel::StopRecordingPlayout() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!playoutRecording_) return kVoeNotRecording;
  playoutRecording_.reset();
  return 0;
}

// ------------------------------------------------------------ send

int VoiceChannel::SendWire(const uint8_t* packet, size_t length) {
  const uint8_t* wire = packet;
  size_t wireLength = length;
  if (srtp_.Sending() && (wire = srtp_.Protect(packet, length, &wireLength)) == nullptr) return -1;
  if (dataCb_ != nullptr && wireLength > kRtpHeaderBytes &&
      (wire = sendHook_.Run(dataCb_, id_, 1, wire, wireLength, &wireLength, engineId_ + id_, kTraceVoice)) ==
          nullptr) {
    return -1;
  }
  const int sent = externalTransport_ != nullptr ? externalTransport_->SendPacket(id_, wire, wireLength)
                                                 : transport_->SendRTPPacket(wire, wireLength);
  return sent < 0 ? -1 : static_cast<int>(wireLength);
}

void VoiceChannel::CountSentLocked(const uint8_t* packet, size_t length, int wireLength) {
  traffic_.Count(true, wifi_, static_cast<size_t>(wireLength), NowSec());
  dumpOut_.Dump(packet, length, false);
  ++stats_.rtpPacketsSent;
  stats_.rtpBytesSent += length;
  ++packetsSent_;
  octetsSent_ += length;
  lastRtpSentMs_ = NowMs();
}

void VoiceChannel::SendRtpLocked(const uint8_t* packet, size_t length, bool keepInHistory) {
  int wireLength = -1;
  {
    std::lock_guard<std::mutex> sending(sendLock_);
    wireLength = SendWire(packet, length);
  }
  if (wireLength < 0) return;
  CountSentLocked(packet, length, wireLength);
  if (keepInHistory && nack_ && nackHistory_ > 0) {
    history_.Keep(packet, length, nackHistory_);
  }
}

void VoiceChannel::SendRtcpLocked(const std::vector<uint8_t>& packet) {
  int sent = -1;
  {
    // A transport takes one packet at a time: resends go out meanwhile.
    std::lock_guard<std::mutex> sending(sendLock_);
    sent = externalTransport_ != nullptr ? externalTransport_->SendRTCPPacket(id_, packet.data(), packet.size())
                                         : transport_->SendRTCPPacket(packet.data(), packet.size());
  }
  if (sent < 0) return;
  traffic_.Count(true, wifi_, packet.size(), NowSec());
  dumpOut_.Dump(packet.data(), packet.size(), true);
  ++stats_.rtcpPacketsSent;
}

void VoiceChannel::SendEncodedLocked(const uint8_t* payload, size_t length, uint32_t timestamp, int level) {
  if (externalPacketization_ != nullptr) {
    externalPacketization_->SendData(kAudioFrameSpeech, static_cast<uint8_t>(sendCodec_.pltype), timestamp, payload,
                                     length, nullptr);
    return;
  }
  uint8_t packet[1500];
  const size_t h = WriteRtpHeader(packet, markerNext_, static_cast<uint8_t>(red_ ? redPayloadType_ : sendCodec_.pltype),
                                  seq_++, timestamp, localSsrc_, sendLevelId_, level, level < 127);
  markerNext_ = false;
  size_t pos = h;
  if (red_) {
    const uint32_t offset = timestamp - lastPayloadTimestamp_;
    const bool withRedundant = !lastPayload_.empty() && lastPayload_.size() < 1024 && offset < (1u << 14) &&
                               h + 5 + lastPayload_.size() + length <= sizeof(packet);
    if (withRedundant) {
      packet[pos++] = static_cast<uint8_t>(0x80 | sendCodec_.pltype);
      packet[pos++] = static_cast<uint8_t>(offset >> 6);
      packet[pos++] = static_cast<uint8_t>(((offset & 0x3F) << 2) | (lastPayload_.size() >> 8));
      packet[pos++] = static_cast<uint8_t>(lastPayload_.size());
    }
    packet[pos++] = static_cast<uint8_t>(sendCodec_.pltype & 0x7F);
    if (withRedundant) {
      std::memcpy(packet + pos, lastPayload_.data(), lastPayload_.size());
      pos += lastPayload_.size();
    }
    lastPayload_.assign(payload, payload + length);
    lastPayloadTimestamp_ = timestamp;
  }
  if (pos + length > sizeof(packet)) return;
  std::memcpy(packet + pos, payload, length);
  SendRtpLocked(packet, pos + length, true);
}

void VoiceChannel::SendAudio(const int16_t* pcm, size_t count, int rate, const int16_t* raw, size_t rawCount,
                             int rawRate) {
  std::vector<int16_t> processed;
  {
    std::lock_guard<std::mutex> hold(processLock_);
    if (recordingProcess_ != nullptr && Sending()) {
      processed.assign(pcm, pcm + count);
      recordingProcess_->Process(id_, kRecordingPerChannel, processed.data(), static_cast<int>(count), rate, false);
      pcm = processed.data();
    }
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (!sending_ || !haveSendCodec_ || !encoder_) return;
  const std::vector<int16_t> resampled = Resample(pcm, count, rate, sendCodec_.plfreq);
  if (pcmCb_ != nullptr) {
    const std::vector<int16_t> unprocessed = Resample(raw, rawCount, rawRate, sendCodec_.plfreq);
    const int samples = static_cast<int>(unprocessed.size());
    pcmCb_(id_, unprocessed.data(), 2 * samples, samples, sendCodec_.plfreq, 1);
  }
  encodeBuffer_.insert(encodeBuffer_.end(), resampled.begin(), resampled.end());
  const size_t frame = static_cast<size_t>(sendCodec_.pacsize);
  const uint32_t step = static_cast<uint32_t>(static_cast<int64_t>(sendCodec_.pacsize) * RtpClockRate(sendCodec_) /
                                              sendCodec_.plfreq);
  while (encodeBuffer_.size() >= frame) {
    uint8_t payload[1400];
    const int n = encoder_->Encode(encodeBuffer_.data(), payload, sizeof(payload));
    const int level = AudioLevel(encodeBuffer_.data(), frame);
    encodeBuffer_.erase(encodeBuffer_.begin(), encodeBuffer_.begin() + static_cast<long>(frame));
    if (n > 0) SendEncodedLocked(payload, static_cast<size_t>(n), timestamp_, level);
    timestamp_ += step;
  }
}

// ------------------------------------------------------------ receive

void VoiceChannel::IncomingRTPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!receiving_) return;
  traffic_.Count(false, wifi_, length, NowSec());
  if (stunCb_ != nullptr && IsStunPacket(packet, length)) {
    // Unlocked: the receiver answers a check by sending on this channel.
    const auto stun = stunCb_;
    const int id = id_;
    guard.unlock();
    stun(id, packet, static_cast<int>(length), fromIp != nullptr ? fromIp : "", fromPort, 0, 0);
    return;
  }
  // Before anything costs: another sender's packet goes no further, nor
  // one far from the stream.
  const int64_t nowMs = NowMs();
  bool newSource = false;
  if (!source_.Accepts(fromIp, fromPort, nowMs) || (length >= 12 && ForeignSsrcLocked(packet, nowMs, &newSource))) {
    ++stats_.rtpPacketsFromOthers;
    return;
  }
  StreamFit fit = StreamFit::kInStream;
  if (length >= 12) {
    const uint32_t timestamp = (uint32_t{packet[4]} << 24) | (packet[5] << 16) | (packet[6] << 8) | packet[7];
    fit = FitStreamLocked(RawSsrc(packet), static_cast<uint16_t>((packet[2] << 8) | packet[3]), timestamp,
                          packet[1] & 0x7F, nowMs);
    if (fit == StreamFit::kOutside) {
      ++stats_.rtpPacketsFromOthers;
      return;
    }
  }
  // A telephone event's code is read where the payload is in the clear:
  // on plain RTP at once, under SRTP once the packet is authenticated and
  // decrypted, so that a packet failing its check tells nothing.
  if (srtp_.Receiving() && (packet = srtp_.Unprotect(packet, length, &length)) == nullptr) return;
  if (TelephoneEventLocked(packet, length)) {
    // The event's number is the stream's newest all the same.
    if (lastRtpReceivedMs_ > 0 && highest_ >= 0 && RawSsrc(packet) == remoteSsrc_ &&
        static_cast<int16_t>(((packet[2] << 8) | packet[3]) - newestSeq_) > 0) {
      newestSeq_ = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
    }
    return;
  }
  if (dataCb_ != nullptr && length > static_cast<size_t>(kRtpHeaderBytes) &&
      (packet = recvHook_.Run(dataCb_, id_, 0, packet, length, &length, engineId_ + id_, kTraceVoice)) == nullptr) {
    return;
  }
  const uint64_t taken = stats_.rtpPacketsReceived;
  ReceiveRtpLocked(packet, length, fit == StreamFit::kNewStart, newSource);
  if (stats_.rtpPacketsReceived != taken) source_.Took(fromIp, fromPort, nowMs);
}

bool VoiceChannel::TelephoneEventLocked(const uint8_t* packet, size_t length) {
  if (length < 16 || (packet[1] & 0x7F) != recvEventPayloadType_) return false;
  // The first packet of a telephone event is reported and goes no further;
  // its repetitions (same timestamp) go on as events.
  const uint32_t timestamp = (uint32_t{packet[4]} << 24) | (packet[5] << 16) | (packet[6] << 8) | packet[7];
  if (haveEventTimestamp_ && timestamp == lastEventTimestamp_) return false;
  if (packet[12] < 18) {
    if (dtmfCb_ != nullptr) dtmfCb_(id_, DtmfKey(packet[12]));
    haveEventTimestamp_ = true;
    lastEventTimestamp_ = timestamp;
  }
  return true;
}

bool VoiceChannel::ForeignSsrcLocked(const uint8_t* packet, int64_t nowMs, bool* newSource) {
  const uint32_t ssrc = RawSsrc(packet);
  if (ssrc == remoteSsrc_) {
    if (newSource_.expected && newSource_.ssrc == 0) {
      // The stream goes on: past a run of another source beside it (a late
      // packet of the stream's does not tell that), or for long after the
      // call layer told, the far end kept its source.
      const uint16_t seq = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
      const bool forward = highest_ < 0 || static_cast<int16_t>(seq - newestSeq_) > 0;
      if (newSource_.streamSinceMs == 0) newSource_.streamSinceMs = nowMs;
      if ((newSource_.run > 0 && forward) || nowMs - newSource_.streamSinceMs >= kNewSourceWindowMs) {
        newSource_ = NewSource{};
      }
    }
    newSource_.run = 0;
    return false;
  }
  if (newSource_.expected) {
    if (newSource_.ssrc != 0) {
      *newSource = ssrc == newSource_.ssrc;
      if (*newSource) return false;
    } else {
      // Any new source, once its packets follow each other in number and
      // time stamp with none of the stream's among them: a forged source
      // beside a live stream never gets that far.
      const uint16_t seq = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
      const uint32_t timestamp = (uint32_t{packet[4]} << 24) | (packet[5] << 16) | (packet[6] << 8) | packet[7];
      const uint32_t step = timestamp - newSource_.timestamp;
      const bool follows = newSource_.run > 0 && ssrc == newSource_.candidate && seq == newSource_.next &&
                           step >= kMinTicksPerPacket && step <= kMaxTicksPerPacket;
      newSource_.run = follows ? newSource_.run + 1 : 1;
      newSource_.candidate = ssrc;
      newSource_.next = static_cast<uint16_t>(seq + 1);
      newSource_.timestamp = timestamp;
      const int64_t periodMs = std::max<int64_t>(kMinPacketMs, static_cast<int64_t>(lastFrameSamples48_ / 48));
      const bool stopped =
          lastRtpReceivedMs_ == 0 || nowMs - lastRtpReceivedMs_ >= kNewSourceStoppedPeriods * periodMs;
      *newSource = newSource_.run >= kNewSourcePackets && stopped;
      if (*newSource) return false;
    }
  }
  if (remoteSsrcFixed_) return true;
  // lastRtpReceivedMs_: the stream's last packet, 0 before the first.
  return lastRtpReceivedMs_ > 0 && nowMs - lastRtpReceivedMs_ < kSourceSilenceMs;
}

VoiceChannel::StreamFit VoiceChannel::FitStreamLocked(uint32_t ssrc, uint16_t seq, uint32_t timestamp,
                                                     uint8_t payloadType, int64_t nowMs) {
  // No stream yet, or another source's (ForeignSsrcLocked let it in): it
  // starts its own sequence.
  if (lastRtpReceivedMs_ == 0 || highest_ < 0 || ssrc != remoteSsrc_) return StreamFit::kInStream;
  const int delta = static_cast<int16_t>(seq - newestSeq_);
  const int64_t since = std::max<int64_t>(0, nowMs - lastRtpReceivedMs_);
  const int ahead = static_cast<int>(std::min<int64_t>(kMaxSeqAhead, kSeqAheadSlack + since / kMinPacketMs));
  if (delta >= -kMaxMisorder && delta <= ahead &&
      TimestampFitsLocked(seq, timestamp, payloadType == recvEventPayloadType_, nowMs)) {
    return StreamFit::kInStream;
  }
  if (starts_.empty()) starts_.resize(kStartSlots);
  const StartCandidate& before = starts_[seq % kStartSlots];
  const uint32_t step = timestamp - before.timestamp;
  const bool next = before.used && before.next == seq && step >= kMinTicksPerPacket && step <= kMaxTicksPerPacket;
  const bool follows =
      next && (step == ticksPerPacket_ || (before.step > 0 && step * 2 >= before.step && step <= before.step * 2));
  // The run goes on from here until the stream starts in it: under SRTP
  // this packet may still fail its check.
  StartCandidate& after = starts_[static_cast<uint16_t>(seq + 1) % kStartSlots];
  after.used = true;
  after.next = static_cast<uint16_t>(seq + 1);
  after.timestamp = timestamp;
  after.step = next ? step : 0;
  return follows ? StreamFit::kNewStart : StreamFit::kOutside;
}

bool VoiceChannel::TimestampFitsLocked(uint16_t seq, uint32_t timestamp, bool event, int64_t nowMs) const {
  const int steps = static_cast<int16_t>(seq - referenceSeq_);
  const int64_t moved = static_cast<int32_t>(timestamp - lastTimestamp_);
  const int64_t step = ticksPerPacket_;
  const int64_t most = step > 0 ? 2 * step : int64_t{kMaxTicksPerPacket};
  const int64_t ahead =
      steps > 0 ? most * steps + int64_t{kMaxTicksPerMs} * (std::max<int64_t>(0, nowMs - referenceMs_) + kMaxTimestampLeadMs)
                : 0;
  if (event) {
    // A repetition of the event last told, or one that began about when
    // the stream's audio was.
    return (haveEventTimestamp_ && timestamp == lastEventTimestamp_) ||
           (moved >= -int64_t{kMaxEventLagTicks} && moved <= ahead);
  }
  if (steps > 0) return moved >= 0 && moved <= ahead;
  if (havePrevious_) {
    // Between the newest audio packet and the one before it, which a
    // silence may part: the last packet of a talk spurt, late behind the
    // first of the next. Its time stamp lies between theirs, at least a
    // step from each for each number.
    const int after = static_cast<int16_t>(seq - previousSeq_);
    const int64_t fromPrevious = static_cast<int32_t>(timestamp - previousTimestamp_);
    const int64_t least = step > 0 ? step - step / 4 : int64_t{kMinTicksPerPacket};
    if (after > 0 && steps < 0 && fromPrevious >= least * after && -moved >= least * -steps) return true;
  }
  if (step == 0) return moved <= 0 && moved >= most * steps;
  return moved >= step * steps - step / 4 && moved <= step * steps + step / 4;
}

void VoiceChannel::ReceiveRtpLocked(const uint8_t* packet, size_t length, bool newStart, bool newSource) {
  RtpHeader h;
  if (!ParseRtpHeader(packet, length, recvLevelId_, &h)) return;
  dumpIn_.Dump(packet, length, false);
  if (remoteSsrcFixed_ && h.ssrc != remoteSsrc_ && !newSource) {
    ++stats_.rtpPacketsFromOthers;
    return;
  }
  if (newSource) {
    // The new source is the stream's from now on; one the SDP named stays
    // the only one taken.
    if (newSource_.ssrc != 0) remoteSsrcFixed_ = true;
    newSource_ = NewSource{};
  }
  ++stats_.rtpPacketsReceived;
  stats_.rtpBytesReceived += length;
  stats_.remoteSSRC = h.ssrc;
  lastRtpReceivedMs_ = NowMs();
  packetTimeout_ = false;
  timeoutReported_ = false;
  if (h.audioLevel >= 0) stats_.lastReceivedAudioLevel = h.audioLevel;
  if (participantCb_ != nullptr) {
    // ParseRtpHeader has checked that the list fits.
    for (size_t i = 0, n = packet[0] & 0x0F; i < n && participants_.size() < kMaxParticipants; ++i) {
      const uint8_t* c = packet + 12 + 4 * i;
      const int csrc = static_cast<int>((uint32_t{c[0]} << 24) | (uint32_t{c[1]} << 16) | (c[2] << 8) | c[3]);
      if (std::find(participants_.begin(), participants_.end(), csrc) == participants_.end()) {
        participants_.push_back(csrc);
      }
    }
  }
  bool restart = h.ssrc != remoteSsrc_ || !haveExpected_ || newStart;
  if (!restart && highest_ >= 0) {
    // A packet far behind what was seen is a sender that started its
    // sequence again, once the next one follows it; a lone one is stray.
    const int delta = static_cast<int16_t>(h.sequenceNumber - lastSeq_);
    if (delta < -kMaxMisorder) {
      if (!restartCandidate_ || h.sequenceNumber != static_cast<uint16_t>(restartSeq_ + 1)) {
        restartCandidate_ = true;
        restartSeq_ = h.sequenceNumber;
        return;
      }
      restart = true;
    }
  }
  restartCandidate_ = false;
  if (restart) {
    // A new source starts its own sequence; the one told of has come.
    if (h.ssrc != remoteSsrc_) newSource_ = NewSource{};
    remoteSsrc_ = h.ssrc;
    haveExpected_ = false;
    highest_ = -1;
    reorder_.clear();
    nackPending_.clear();
    lastSeq_ = h.sequenceNumber;
    starvedSamples48_ = 0;
    std::fill(starts_.begin(), starts_.end(), StartCandidate{});
    seqLog_.Flush();
    seqCounter_ = 0;
    receiveStats_.Reset();
  }
  if (Trace::Enabled(kTraceInfo)) {
    char text[128];
    std::snprintf(text, sizeof(text), "vantor_rtc::voe::Channel::IncomingRTPPacket seq: %u, ssrc: %u",
                  h.sequenceNumber, h.ssrc);
    seqLog_.Report(h.sequenceNumber, seqPrevious_, seqCounter_, text);
  }
  seqPrevious_ = h.sequenceNumber;
  ++seqCounter_;

  const int64_t base = highest_ >= 0 ? highest_ : static_cast<int64_t>(h.sequenceNumber) + (int64_t{1} << 16);
  const uint16_t reference = highest_ >= 0 ? lastSeq_ : h.sequenceNumber;
  const int64_t unwrapped = base + static_cast<int16_t>(h.sequenceNumber - reference);
  if (unwrapped > highest_) lastSeq_ = h.sequenceNumber;
  if (restart || static_cast<int16_t>(h.sequenceNumber - newestSeq_) > 0) newestSeq_ = h.sequenceNumber;
  // Time stamps are judged against the newest audio packet: an event keeps
  // its start's while it lasts.
  const bool event = h.payloadType == recvEventPayloadType_;
  const int newer = static_cast<int16_t>(h.sequenceNumber - referenceSeq_);
  if (restart || (!event && (!audioReference_ || newer > 0)) || (!audioReference_ && newer > 0)) {
    const uint32_t step = h.timestamp - lastTimestamp_;
    if (!restart && !event && audioReference_ && newer == 1 && step >= kMinTicksPerPacket &&
        step <= kMaxTicksPerPacket) {
      ticksPerPacket_ = step;
    }
    havePrevious_ = !restart && !event && audioReference_ && newer > 0;
    previousSeq_ = referenceSeq_;
    previousTimestamp_ = lastTimestamp_;
    audioReference_ = !event;
    referenceSeq_ = h.sequenceNumber;
    lastTimestamp_ = h.timestamp;
    referenceMs_ = lastRtpReceivedMs_;
  }
  {
    auto rate = recPayloadTypes_.find(h.payloadType);
    receiveStats_.OnPacket(unwrapped, h.timestamp, lastRtpReceivedMs_,
                           rate != recPayloadTypes_.end() ? rate->second.plfreq : 8000);
  }

  const uint8_t* payload = packet + h.headerLength;
  uint8_t pt = h.payloadType;
  size_t payloadLength = h.payloadLength;
  if (pt == recvEventPayloadType_) {
    // Events share the sequence space: a place holder keeps the audio's
    // order without a gap.
    HandleMediaLocked(pt, h.timestamp, nullptr, 0, unwrapped);
    return;
  }
  if (pt == redPayloadType_) {
    const uint8_t* primary = nullptr;
    if (!RedPrimary(payload, payloadLength, &pt, &primary, &payloadLength)) return;
    payload = primary;
  }
  HandleMediaLocked(pt, h.timestamp, payload, payloadLength, unwrapped);
}

void VoiceChannel::HandleMediaLocked(uint8_t payloadType, uint32_t timestamp, const uint8_t* payload,
                                     size_t length, int64_t unwrapped) {
  if (haveExpected_ && unwrapped < expected_) return;  // played or given up
  if (!haveExpected_) {
    expected_ = unwrapped;
    haveExpected_ = true;
  }
  if (highest_ >= 0 && unwrapped > highest_ + 1 && nack_) {
    for (int64_t s = highest_ + 1; s < unwrapped && s < highest_ + 1 + 64; ++s) nackPending_.emplace(s, 0);
    RequestNackLocked(NowMs());
  }
  if (unwrapped > highest_) highest_ = unwrapped;
  nackPending_.erase(unwrapped);
  Received r;
  r.payloadType = payloadType;
  r.timestamp = timestamp;
  if (payload != nullptr) r.payload.assign(payload, payload + length);
  else r.payloadType = 0xFF;  // a telephone event
  reorder_[unwrapped] = std::move(r);
  while (reorder_.size() > 64) {
    expected_ = reorder_.begin()->first + 1;
    reorder_.erase(reorder_.begin());
  }
}

void VoiceChannel::RequestNackLocked(int64_t nowMs) {
  std::vector<uint16_t> lost;
  for (auto& entry : nackPending_) {
    if (entry.first < expected_) continue;
    if (entry.second != 0 && nowMs - entry.second < 100) continue;
    entry.second = nowMs;
    lost.push_back(static_cast<uint16_t>(entry.first & 0xFFFF));
  }
  for (auto it = nackPending_.begin(); it != nackPending_.end();) {
    it = it->first < expected_ ? nackPending_.erase(it) : std::next(it);
  }
  if (lost.empty() || !transport_->SendSocketsInitialized()) return;
  SendRtcpLocked(BuildNack(localSsrc_, remoteSsrc_, lost));
  stats_.nacksSent += lost.size();
}

AudioDecoder* VoiceChannel::DecoderFor(uint8_t payloadType, CodecInst* codec) {
  auto type = recPayloadTypes_.find(payloadType);
  if (type == recPayloadTypes_.end()) return nullptr;
  *codec = type->second;
  auto& decoder = decoders_[payloadType];
  if (!decoder) decoder = AudioDecoder::Create(type->second);
  return decoder.get();
}

void VoiceChannel::DecodeInto(const Received& packet) {
  if (packet.payloadType == 0xFF) return;
  CodecInst codec{};
  AudioDecoder* decoder = DecoderFor(packet.payloadType, &codec);
  if (decoder == nullptr) return;
  std::vector<int16_t> pcm;
  if (!decoder->Decode(packet.payload.data(), packet.payload.size(), &pcm) || pcm.empty()) return;
  const std::vector<int16_t> at48 = Resample(pcm.data(), pcm.size(), codec.plfreq, 48000);
  playout_.insert(playout_.end(), at48.begin(), at48.end());
  lastFrameSamples48_ = at48.size();
  recCodec_ = codec;
  haveRecCodec_ = true;
}

void VoiceChannel::ConcealOne() {
  ++stats_.concealedFrames;
  std::vector<int16_t> pcm;
  if (haveRecCodec_) {
    auto it = decoders_.find(static_cast<uint8_t>(recCodec_.pltype));
    if (it != decoders_.end() && it->second) {
      it->second->Conceal(lastFrameSamples48_ * recCodec_.plfreq / 48000, &pcm);
      const std::vector<int16_t> at48 = Resample(pcm.data(), pcm.size(), recCodec_.plfreq, 48000);
      playout_.insert(playout_.end(), at48.begin(), at48.end());
      return;
    }
  }
  playout_.insert(playout_.end(), lastFrameSamples48_, 0);
}

void VoiceChannel::GiveBackSurplusLocked(size_t period) {
  if (period == 0) return;
  // Queued: what is decoded and the packets that follow it without a gap.
  size_t queued = playout_.size();
  int64_t next = expected_;
  for (auto it = reorder_.lower_bound(expected_); haveExpected_ && it != reorder_.end() && it->first == next;
       ++it, ++next) {
    if (it->second.payloadType != 0xFF) queued += lastFrameSamples48_;
  }
  played48_ += period;
  if (cutOpen_ && played48_ - lastCut48_ >= kSurplusRegretSamples) {
    surplusSpan48_ = std::max(surplusSpan48_ / 2, kSurplusSpanSamples);
    cutOpen_ = false;
  }
  if (queued < period) {
    surplusSince48_ = played48_;
    surplusLeast_.clear();
    return;
  }
  while (!surplusLeast_.empty() && surplusLeast_.back().second >= queued) surplusLeast_.pop_back();
  surplusLeast_.emplace_back(played48_, queued);
  while (surplusLeast_.front().first + surplusSpan48_ <= played48_) surplusLeast_.pop_front();
  if (played48_ - surplusSince48_ < surplusSpan48_) return;
  const size_t surplus = surplusLeast_.front().second / period * period;
  cutOpen_ = true;
  lastCut48_ = played48_;
  // What the span queued, less the cut: from the last period that would
  // have left less than a period on, the next span runs.
  for (auto& entry : surplusLeast_) entry.second -= surplus;
  while (!surplusLeast_.empty() && surplusLeast_.front().second < period) {
    surplusSince48_ = surplusLeast_.front().first;
    surplusLeast_.pop_front();
  }
  while (playout_.size() < surplus + kSurplusFadeSamples && haveExpected_ && !reorder_.empty() &&
         reorder_.begin()->first == expected_) {
    DecodeInto(reorder_.begin()->second);
    reorder_.erase(reorder_.begin());
    ++expected_;
    starvedSamples48_ = 0;
  }
  const size_t cut = std::min(surplus, playout_.size());
  const size_t fade = std::min(kSurplusFadeSamples, playout_.size() - cut);
  for (size_t i = 0; i < fade; ++i) {
    const int32_t before = playout_[i], after = playout_[cut + i];
    playout_[cut + i] = static_cast<int16_t>((before * static_cast<int32_t>(fade - i) + after * static_cast<int32_t>(i)) /
                                             static_cast<int32_t>(fade));
  }
  playout_.erase(playout_.begin(), playout_.begin() + static_cast<long>(cut));
}

void VoiceChannel::LatePacketLocked() {
  if (!cutOpen_) return;
  surplusSpan48_ = std::min(surplusSpan48_ * 2, kMaxSurplusSpanSamples);
  cutOpen_ = false;
}

bool VoiceChannel::GetPlayout(int16_t* out, size_t count, int rate) {
  if (!MixPlayout(out, count, rate)) return false;
  std::lock_guard<std::mutex> hold(processLock_);
  if (playbackProcess_ != nullptr) {
    playbackProcess_->Process(id_, kPlaybackPerChannel, out, static_cast<int>(count), rate, false);
  }
  return true;
}

bool VoiceChannel::MixPlayout(int16_t* out, size_t count, int rate) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!playing_) return false;
  const size_t need = count * 48000 / static_cast<size_t>(rate);
  while (playout_.size() < need && haveExpected_ && !reorder_.empty()) {
    auto first = reorder_.begin();
    if (first->first < expected_) {
      reorder_.erase(first);
      continue;
    }
    if (first->first == expected_) {
      // Silence longer than the playout holds was a pause of the far end.
      if (starvedSamples48_ > 0 && starvedSamples48_ <= kMaxPlayoutSamples) LatePacketLocked();
      DecodeInto(first->second);
      reorder_.erase(first);
      ++expected_;
      starvedSamples48_ = 0;
      continue;
    }
    // The next packet is missing and a later one is here. Packets whose
    // time went by while silence played are past: concealing them now would
    // only push what follows later, so playout goes on with the packet at
    // hand. That is also the way out of an outage or a jump of the sequence.
    const int64_t missing = first->first - expected_;
    const int64_t silenced = static_cast<int64_t>(starvedSamples48_ / std::max<size_t>(lastFrameSamples48_, 1));
    if (missing > static_cast<int64_t>(kReorderPackets) || silenced > 0) {
      const int64_t skip = missing > static_cast<int64_t>(kReorderPackets) ? missing : std::min(missing, silenced);
      expected_ += skip;
      starvedSamples48_ -= std::min(starvedSamples48_, static_cast<size_t>(skip) * lastFrameSamples48_);
      for (auto it = nackPending_.begin(); it != nackPending_.end() && it->first < expected_;) {
        it = nackPending_.erase(it);
      }
      continue;
    }
    if (reorder_.size() >= kReorderPackets) {
      // The missing packet is given up: conceal it and play on.
      ConcealOne();
      nackPending_.erase(expected_);
      ++expected_;
      continue;
    }
    break;
  }
  std::vector<int16_t> at48(need, 0);
  const size_t have = std::min(need, playout_.size());
  std::copy(playout_.begin(), playout_.begin() + static_cast<long>(have), at48.begin());
  playout_.erase(playout_.begin(), playout_.begin() + static_cast<long>(have));
  if (have < need && haveExpected_) starvedSamples48_ += need - have;
  GiveBackSurplusLocked(need);
  while (playout_.size() > kMaxPlayoutSamples) playout_.pop_front();
  if (filePlaying_) {
    for (size_t i = 0; i < need && filePlaying_; ++i) {
      at48[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, at48[i] + file_[filePos_])));
      if (++filePos_ >= file_.size()) {
        filePos_ = 0;
        if (!fileLoop_) filePlaying_ = false;
      }
    }
  }
  const std::vector<int16_t> result = Resample(at48.data(), at48.size(), 48000, rate);
  std::copy(result.begin(), result.begin() + static_cast<long>(std::min(count, result.size())), out);
  if (playoutRecording_) playoutRecording_->Write(at48.data(), at48.size());
  return true;
}

void VoiceChannel::IncomingRTCPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!receiving_) return;
  traffic_.Count(false, wifi_, length, NowSec());
  if (stunCb_ != nullptr && IsStunPacket(packet, length)) {
    const auto stun = stunCb_;
    const int id = id_;
    guard.unlock();
    stun(id, packet, static_cast<int>(length), fromIp != nullptr ? fromIp : "", fromPort, 1, 0);
    return;
  }
  // Only the far end's reports and feedback count: every RTP packet sent
  // tells anyone the local SSRC a NACK names.
  const int64_t nowMs = NowMs();
  const bool farEndSsrc = (remoteSsrcFixed_ || stats_.rtpPacketsReceived > 0) &&
                          StreamSource::CarriesSsrc(packet, length, remoteSsrc_);
  if (!rtcpSource_.AcceptsReport(fromIp, fromPort, nowMs, farEndSsrc)) return;
  std::vector<RtcpPacket> packets;
  if (!ParseRtcp(packet, length, &packets)) return;
  rtcpSource_.TookReport(fromIp, fromPort, nowMs, farEndSsrc);
  dumpIn_.Dump(packet, length, true);
  ++stats_.rtcpPacketsReceived;
  std::vector<uint8_t> named;  // a bit per number the datagram's NACKs name
  for (const RtcpPacket& p : packets) {
    for (const ReportBlock& b : p.blocks) {
      if (b.sourceSsrc != localSsrc_) continue;
      stats_.haveRemoteReport = true;
      stats_.remoteFractionLost = b.fractionLost;
      stats_.remoteCumulativeLost = b.cumulativeLost;
      stats_.remoteExtendedHighestSeq = b.extendedHighestSeq;
      stats_.remoteJitter = b.jitter;
      const int64_t rtt = RoundTripMs(b, NtpNow());
      if (rtt >= 0) stats_.rttMs = rtt;
    }
    if (p.type == 200) {
      lastSrNtp_ = p.ntpMid;
      lastSrArrivalMs_ = NowMs();
    } else if (p.type == 205 && p.count == 1 && p.mediaSsrc == localSsrc_) {
      ++stats_.nacksReceived;
      MarkNacked(p.nacked, &named);
    }
  }
  if (named.empty()) return;
  const std::vector<std::vector<uint8_t>> resends = history_.Resends(named, nackHistory_, nowMs);
  if (resends.empty()) return;
  // The resends go out without lock_, one at a time, so that playout and
  // capture go on meanwhile.
  SendResends(&guard, &sendLock_, resends,
              [this](const std::vector<uint8_t>& p) { return SendWire(p.data(), p.size()); },
              [this](const std::vector<uint8_t>& p, int wire) {
                CountSentLocked(p.data(), p.size(), wire);
                ++stats_.retransmitted;
              });
}

// ------------------------------------------------------------ process

void VoiceChannel::SendReportLocked(int64_t nowMs) {
  ReportBlock block;
  const bool haveBlock = remoteSsrc_ != 0 && stats_.rtpPacketsReceived > 0;
  if (haveBlock) {
    block.sourceSsrc = remoteSsrc_;
    block.extendedHighestSeq = static_cast<uint32_t>(highest_ < 0 ? 0 : highest_);
    receiveStats_.FillBlock(&block);
    block.lastSr = lastSrNtp_;
    block.delaySinceLastSr =
        lastSrArrivalMs_ > 0 ? static_cast<uint32_t>((nowMs - lastSrArrivalMs_) * 65536 / 1000) : 0;
  }
  const bool sender = sending_ && packetsSent_ > 0;
  SendRtcpLocked(BuildReport(sender, localSsrc_, NtpNow(), timestamp_, static_cast<uint32_t>(packetsSent_),
                             static_cast<uint32_t>(octetsSent_), haveBlock ? &block : nullptr, "vantor_rtc"));
}

void VoiceChannel::Process(int64_t nowMs) {
  ConferenceParticipantCallback participantCb = nullptr;
  std::vector<int> participants;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ProcessLocked(nowMs);
    if (participantCb_ != nullptr && participantIntervalMs_ > 0 && nowMs >= nextParticipantMs_) {
      nextParticipantMs_ = nowMs + participantIntervalMs_;
      participants.swap(participants_);
      if (!participants.empty() || participantsReported_) participantCb = participantCb_;
      participantsReported_ = !participants.empty();
    } else if (participantCb_ == nullptr) {
      participants_.clear();
    }
  }
  // Outside the lock: the application may call back into the engine.
  if (participantCb != nullptr) participantCb(participants.data(), static_cast<int>(participants.size()));
}

void VoiceChannel::ProcessLocked(int64_t nowMs) {
  const bool canSend = externalTransport_ != nullptr || transport_->SendSocketsInitialized();
  if (rtcp_ && canSend && (sending_ || receiving_) && nowMs >= nextRtcpMs_) {
    SendReportLocked(nowMs);
    nextRtcpMs_ = nowMs + kRtcpIntervalMs;
  }
  if (eventCode_ >= 0 && nowMs >= nextEventMs_ && sending_) {
    if (eventEndsLeft_ == 0 && eventSentUnits_ < eventDurationUnits_) {
      eventSentUnits_ = std::min(eventDurationUnits_, eventSentUnits_ + kTelephoneEventPacketMs * 8);
      if (eventSentUnits_ < eventDurationUnits_) {
        SendTelephoneEventPacketLocked(false);
      } else {
        eventEndsLeft_ = 3;
      }
    }
    if (eventEndsLeft_ > 0) {
      // The end packet goes three times, as RFC 4733 advises.
      while (eventEndsLeft_ > 0) {
        SendTelephoneEventPacketLocked(true);
        --eventEndsLeft_;
      }
      eventCode_ = -1;
    }
    nextEventMs_ = nowMs + kTelephoneEventPacketMs;
  } else if (eventCode_ >= 0 && !sending_) {
    eventCode_ = -1;
  }
  if (keepAlive_ && keepAliveSeconds_ > 0 && canSend && !sending_ &&
      nowMs - lastRtpSentMs_ >= static_cast<int64_t>(keepAliveSeconds_) * 1000) {
    uint8_t packet[12];
    WriteRtpHeader(packet, false, keepAlivePayloadType_, seq_++, timestamp_, localSsrc_);
    SendRtpLocked(packet, sizeof(packet), false);
  }
  if (packetTimeoutSeconds_ > 0 && !timeoutReported_ && lastRtpReceivedMs_ > 0 &&
      nowMs - lastRtpReceivedMs_ > static_cast<int64_t>(packetTimeoutSeconds_) * 1000) {
    timeoutReported_ = true;
    OnPacketTimeoutLocked();
  }
  if (nack_ && !nackPending_.empty()) RequestNackLocked(nowMs);
}

}  // namespace vantor_rtc

namespace vantor_rtc {

// ------------------------------------------------------------ application callbacks

void VoiceChannel::OnPacketTimeoutLocked() {
  const int32_t traceId = engineId_ + id_;
  VANTOR_TRACE(kTraceStateInfo, kTraceVoice, traceId, "Channel::OnPacketTimeout(id=%d)", id_);
  // Only a channel that plays or receives misses its packets.
  if (!playing_ && !receiving_) return;
  if (observer_ != nullptr) {
    packetTimeout_ = true;
    VANTOR_TRACE(kTraceWarning, kTraceVoice, traceId,
                 "Channel::OnPacketTimeout() voice receive packet timeout channelId %d remote ssrc %u local ssrc %u",
                 id_, remoteSsrc_, localSsrc_);
    observer_->CallbackOnError(id_, kVoeReceivePacketTimeout);
  }
  if (timeoutCb_ != nullptr) {
    packetTimeout_ = true;
    VANTOR_TRACE(kTraceStateInfo, kTraceVoice, traceId,
                 "Channel::OnPacketTimeout() => voice receive packet timeout meida callbackchannelId %d remote ssrc "
                 "%u local ssrc %u",
                 id_, remoteSsrc_, localSsrc_);
    timeoutCb_(id_);
  }
}

void VoiceChannel::SetStunCallback(StunCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  stunCb_ = callback;
}

void VoiceChannel::SetDataCallback(MediaDataCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> sending(sendLock_);
  dataCb_ = callback;
}

void VoiceChannel::SetDtmfCallback(DtmfCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  dtmfCb_ = callback;
}

void VoiceChannel::SetPcmCallback(PcmAudioCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  pcmCb_ = callback;
}

void VoiceChannel::SetTimeoutCallback(MediaTimeoutCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  timeoutCb_ = callback;
}

void VoiceChannel::SetParticipantCallback(ConferenceParticipantCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  participantCb_ = callback;
}

void VoiceChannel::SetParticipantInterval(int intervalMs) {
  std::lock_guard<std::mutex> guard(lock_);
  participantIntervalMs_ = intervalMs;
  nextParticipantMs_ = 0;
}

bool VoiceChannel::SetStatisticsSource(bool send, const void* source) {
  std::lock_guard<std::mutex> guard(lock_);
  const void*& slot = send ? sendStatistics_ : recvStatistics_;
  if (slot != nullptr || source == nullptr) return false;
  slot = source;
  return true;
}

bool VoiceChannel::RemoveStatisticsSource(bool send, const void* source) {
  std::lock_guard<std::mutex> guard(lock_);
  const void*& slot = send ? sendStatistics_ : recvStatistics_;
  if (slot == nullptr || slot != source) return false;
  slot = nullptr;
  return true;
}

void VoiceChannel::SetEngineObserver(VoiceEngineObserver* observer) {
  std::lock_guard<std::mutex> guard(lock_);
  observer_ = observer;
}

}  // namespace vantor_rtc
