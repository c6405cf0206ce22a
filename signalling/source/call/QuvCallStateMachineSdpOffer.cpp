// The local offer: the session part every local description shares and the
// audio, video and second-video media of an outgoing call.
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "call/QuvCallStateMachine.h"

namespace vantor {
namespace {

constexpr int kRedPayloadType = 116;
constexpr int kTelephoneEventPayloadType = 106;
constexpr int kOpus8kPayloadType = 121;
constexpr int kOpus16kPayloadType = 122;
constexpr int kVp8PayloadType = 120;
constexpr int kH264PayloadType = 96;
constexpr int kH264HighPayloadType = 97;
constexpr int kH264HighProfileIndication = 100;
constexpr int kDoubleCurrentCallType = 7;  // CISCO_DOUBLE_CURRENT_CALL

struct OfferedAudio {
  int payloadType;
  bool QuvcallSessionSdp::*enabled;
};

// Order 1 prefers the wide-band codecs, order 2 the narrow ones; both end
// with the same tail.
constexpr OfferedAudio kOrder1[] = {{124, &QuvcallSessionSdp::m_HasOPUS48K},
                                    {122, &QuvcallSessionSdp::m_HasOPUS16K},
                                    {121, &QuvcallSessionSdp::m_HasOPUS8K},
                                    {0, &QuvcallSessionSdp::m_HasPCMU},
                                    {18, &QuvcallSessionSdp::m_HasG729}};
constexpr OfferedAudio kOrder2[] = {{121, &QuvcallSessionSdp::m_HasOPUS8K},
                                    {18, &QuvcallSessionSdp::m_HasG729},
                                    {122, &QuvcallSessionSdp::m_HasOPUS16K},
                                    {124, &QuvcallSessionSdp::m_HasOPUS48K},
                                    {0, &QuvcallSessionSdp::m_HasPCMU}};
constexpr OfferedAudio kOfferTail[] = {{113, &QuvcallSessionSdp::m_HasAudioPT113},
                                       {111, &QuvcallSessionSdp::m_HasAudioPT111},
                                       {97, &QuvcallSessionSdp::m_HasAudioPT97},
                                       {8, &QuvcallSessionSdp::m_HasPCMA},
                                       {105, &QuvcallSessionSdp::m_HasAudioPT105}};

void AddAttribute(MediaAttributes* attributes, const char* name, const std::string& value) {
  attributes->addAttribute(std::make_unique<SdpAttribute>(name, value.c_str()));
}

void AddCodec(SdpMedia* media, MediaAttributes* attributes, int payload_type, const char* name, int clock_rate) {
  media->addFormat(std::to_string(payload_type));
  SdpRtpMap map;
  map.setPayloadType(payload_type);
  map.setEncodingName(name);
  map.setClockRate(clock_rate);
  attributes->addRtpMap(map);
}

void AddNack(MediaAttributes* attributes, int payload_type) {
  AddAttribute(attributes, "rtcp-fb", std::to_string(payload_type) + " nack");
}

std::string H264Fmtp(int payload_type, int indication, int compatibility, int level) {
  char text[96];
  std::snprintf(text, sizeof text, "%d profile-level-id=%02X%02X%02X; packetization-mode=1", payload_type,
                indication & 0xFF, compatibility & 0xFF, level & 0xFF);
  return text;
}

void StartMedia(SdpMedia* media, int type, int port, const std::string& transport) {
  media->clearFormats();
  media->setMediaType(type);
  media->setPort(port);
  media->setTransportByName(transport);
}

}  // namespace

void QuvCallStateMachine::BuilderSdpSessionPart(SdpSession* sdp) {
  const std::string user = loginUserId();
  if (!user.empty()) sdp->setOriginUser(user);
  sdp->setSessionVersion(0);
  const std::string ip = localIP();
  sdp->setOriginAddress(ip);
  sdp->setSessionName(mediaVersion());
  SdpConnection connection;
  connection.addrType = 1;
  connection.address = ip;
  sdp->setConnection(connection);
}

void QuvCallStateMachine::BuilderSdpRequest(SdpSession* sdp, int media_flags, Quvcallsession* session) {
  if (sdp == nullptr || session == nullptr) return;
  BuilderSdpSessionPart(sdp);
  if (media_flags & kSdpMediaAudio) SdpAddOfferAudio(sdp, session);
  if (media_flags & kSdpMediaVideo) SdpAddOfferVideo(sdp, session);
}

void QuvCallStateMachine::SdpAddOfferAudio(SdpSession* sdp, Quvcallsession* s) {
  const std::string transport = srtpProfile();
  SdpMedia media;
  StartMedia(&media, 1, s->m_LocalAudioPort, transport);
  MediaAttributes attributes;
  attributes.clearRtpMaps();

  bool wifi;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    wifi = network_wifi_;
  }
  const int policy = codec_policy_;
  const bool order1 = policy == 1 || (policy == 0 && wifi);
  std::string red_list;
  auto offer = [&](const OfferedAudio& codec) {
    if (!(s->*codec.enabled)) return;
    const QuvMediaAudioCodec* inst = GetCodecInst(codec.payloadType);
    if (inst == nullptr) return;
    AddCodec(&media, &attributes, codec.payloadType, inst->plname, inst->plfreq);
    if (s->m_bAudioNack) AddNack(&attributes, codec.payloadType);
    if (codec.payloadType == kOpus16kPayloadType || codec.payloadType == kOpus8kPayloadType) {
      if (!red_list.empty()) red_list += '/';
      red_list += std::to_string(codec.payloadType);
    }
  };
  for (const OfferedAudio& codec : order1 ? kOrder1 : kOrder2) offer(codec);
  for (const OfferedAudio& codec : kOfferTail) offer(codec);

  if (s->m_bAudioRed) {
    if (const QuvMediaAudioCodec* red = GetCodecInst(kRedPayloadType)) {
      AddCodec(&media, &attributes, kRedPayloadType, red->plname, red->plfreq);
      AddAttribute(&attributes, "fmtp", std::to_string(kRedPayloadType) + " " + red_list);
      s->SetLocalRed(kRedPayloadType, red_list);
    }
  }
  const QuvRemoteCodec& peer_event = s->findMatchingCodecbyStr("telephone-event");
  const int event_pt = peer_event.payloadType >= 0 ? peer_event.payloadType : kTelephoneEventPayloadType;
  AddCodec(&media, &attributes, event_pt, "telephone-event", 8000);
  AddAttribute(&attributes, "callid", s->callId);
  AddAttribute(&attributes, "caller", s->caller);

  if (strcasecmp(transport.c_str(), "RTP/SAVP") == 0) {
    const int suite = srtp_crypto_;
    std::string suite_name, key;
    CryptoTypeInt2String(suite, &suite_name);
    CryptokeyGenerate(&key, suite == 1 || suite == 2 ? 30 : 46, true);
    AddAttribute(&attributes, "crypto", "1 " + suite_name + " inline:" + key);
    s->SetAudioLocalSrtp(transport, suite, key);
  }
  attributes.setSendRecv();
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

void QuvCallStateMachine::SdpAddOfferVideo(SdpSession* sdp, Quvcallsession* s) {
  const std::string transport = srtpProfile();
  const int level = level_idc_;
  const std::string fmtp_main = H264Fmtp(kH264PayloadType, profile_indication_, profile_compatibility_, level);
  const std::string fmtp_high = H264Fmtp(kH264HighPayloadType, kH264HighProfileIndication, 0, level);
  auto add_vp8 = [&](SdpMedia* media, MediaAttributes* attributes) {
    if (!s->m_HasVP8 || GetCodecInstVideo(kVp8PayloadType) == nullptr) return;
    AddCodec(media, attributes, kVp8PayloadType, "VP8", 90000);
    if (s->m_bVideoNack) AddNack(attributes, kVp8PayloadType);
  };
  auto add_h264 = [&](SdpMedia* media, MediaAttributes* attributes, bool high) {
    const int pt = high ? kH264HighPayloadType : kH264PayloadType;
    if (!(high ? s->m_HasX264_HIGH : s->m_HasX264) || GetCodecInstVideo(pt) == nullptr) return;
    AddAttribute(attributes, "fmtp", high ? fmtp_high : fmtp_main);
    AddCodec(media, attributes, pt, "H264", 90000);
    if (s->m_bVideoNack) AddNack(attributes, pt);
  };
  const bool double_current = s->callType == kDoubleCurrentCallType;

  SdpMedia media;
  StartMedia(&media, 2, s->m_LocalVideoPort, transport);
  MediaAttributes attributes;
  attributes.clearRtpMaps();
  if (double_current) {
    AddAttribute(&attributes, "content", "main");
    AddAttribute(&attributes, "label", "1");
  }
  add_vp8(&media, &attributes);
  add_h264(&media, &attributes, false);
  add_h264(&media, &attributes, true);
  if (strcasecmp(transport.c_str(), "RTP/SAVP") == 0) {
    const int suite = srtp_crypto_;
    std::string suite_name, key;
    CryptoTypeInt2String(suite, &suite_name);
    CryptokeyGenerate(&key, suite == 1 || suite == 2 ? 30 : 46, true);
    AddAttribute(&attributes, "crypto", "1 " + suite_name + " inline:" + key);
    s->SetVideoLocalSrtp(transport, suite, key);
  }
  attributes.setSendRecv();
  media.setAttributes(attributes);
  sdp->addMedia(media);

  if (!double_current) return;
  SdpMedia slides;
  StartMedia(&slides, 2, s->m_LocalSharePort, transport);
  MediaAttributes slide_attributes;
  slide_attributes.clearRtpMaps();
  AddAttribute(&slide_attributes, "content", "slides");
  AddAttribute(&slide_attributes, "label", "3");
  add_h264(&slides, &slide_attributes, false);
  add_vp8(&slides, &slide_attributes);
  add_h264(&slides, &slide_attributes, true);
  slide_attributes.setSendRecv();
  slides.setAttributes(slide_attributes);
  sdp->addMedia(slides);
}

}  // namespace vantor
