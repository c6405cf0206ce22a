// The local answer to the peer's offer: one codec per medium, chosen from
// what the decoder stored of the offer, the peer's RED and telephone-event
// numbers and an SRTP suite taken from the peer's crypto values.
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "call/QuvCallStateMachine.h"

namespace vantor {
namespace {

constexpr int kRedPayloadType = 116;
constexpr int kVp8PayloadType = 120;
constexpr int kH264PayloadType = 96;
constexpr int kH264HighPayloadType = 97;
constexpr int kH264HighProfileIndication = 100;
constexpr int kDoubleCurrentCallType = 7;
constexpr const char* kSavp = "RTP/SAVP";

struct AnswerAudio {
  int payloadType;
  const char* name;
  int clockRate;  // 0: looked up by name alone
  bool QuvcallSessionSdp::*enabled;
};

constexpr AnswerAudio kOpus48{124, "OPUS", 48000, &QuvcallSessionSdp::m_HasOPUS48K};
constexpr AnswerAudio kOpus16{122, "OPUS", 16000, &QuvcallSessionSdp::m_HasOPUS16K};
constexpr AnswerAudio kOpus8{121, "OPUS", 8000, &QuvcallSessionSdp::m_HasOPUS8K};
constexpr AnswerAudio kPcmu{0, "PCMU", 0, &QuvcallSessionSdp::m_HasPCMU};
constexpr AnswerAudio kG729{18, "G729", 0, &QuvcallSessionSdp::m_HasG729};
constexpr AnswerAudio kOrder1[] = {kOpus48, kOpus16, kOpus8, kPcmu, kG729};
constexpr AnswerAudio kOrder2[] = {kOpus8, kG729, kOpus16, kOpus48, kPcmu};
// PCMA comes before iLBC here, unlike the offer's tail.
constexpr AnswerAudio kAnswerTail[] = {{113, "SILK", 16000, &QuvcallSessionSdp::m_HasAudioPT113},
                                       {111, "SILK", 8000, &QuvcallSessionSdp::m_HasAudioPT111},
                                       {8, "PCMA", 0, &QuvcallSessionSdp::m_HasPCMA},
                                       {97, "ilbc", 0, &QuvcallSessionSdp::m_HasAudioPT97},
                                       {105, "AMR", 0, &QuvcallSessionSdp::m_HasAudioPT105}};

bool Found(const QuvRemoteCodec& codec) { return codec.clockRate != 0; }

void AddAttribute(MediaAttributes* attributes, const char* name, const std::string& value) {
  attributes->addAttribute(std::make_unique<SdpAttribute>(name, value.c_str()));
}

void AddCodec(SdpMedia* media, MediaAttributes* attributes, int payload_type, const std::string& name,
              int clock_rate) {
  media->addFormat(std::to_string(payload_type));
  SdpRtpMap map;
  map.setPayloadType(payload_type);
  map.setEncodingName(name.c_str());
  map.setClockRate(clock_rate);
  attributes->addRtpMap(map);
}

std::string H264Fmtp(int payload_type, int indication, int compatibility, int level) {
  char text[96];
  std::snprintf(text, sizeof text, "%d profile-level-id=%02X%02X%02X; packetization-mode=1", payload_type,
                indication & 0xFF, compatibility & 0xFF, level & 0xFF);
  return text;
}

// Whether the "/"-separated list holds the payload type as a whole entry.
bool ListHolds(const std::string& list, int payload_type) {
  const std::string wanted = std::to_string(payload_type);
  size_t from = 0;
  while (from <= list.size()) {
    const size_t end = list.find('/', from);
    const std::string entry = list.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (entry == wanted) return true;
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return false;
}

struct VideoChoice {
  const QuvRemoteCodec* remote = nullptr;
  int local = -1;
  std::string fmtp_profile;  // empty: no fmtp
};

}  // namespace

namespace {

// The suite the machine prefers when the peer offers it, else the first of
// 1 to 4 the peer offers; the peer's key ends at its first "|" or ";".
bool NegotiateCrypto(QuvCallStateMachine& machine, int preferred, const std::string& remote, int* suite,
                     std::string* suite_name, std::string* peer_key) {
  std::string name;
  size_t at = std::string::npos;
  int chosen = 0;
  if (machine.CryptoTypeInt2String(preferred, &name) == 0) at = remote.find(name);
  if (at != std::string::npos) {
    chosen = preferred;
  } else {
    for (int n = 1; n <= 4 && at == std::string::npos; ++n) {
      std::string candidate;
      if (machine.CryptoTypeInt2String(n, &candidate) != 0) continue;
      at = remote.find(candidate);
      if (at != std::string::npos) {
        chosen = n;
        name = candidate;
      }
    }
  }
  if (at == std::string::npos) return false;
  const size_t inline_at = remote.find("inline:", at);
  if (inline_at == std::string::npos) return false;
  const std::string key = remote.substr(inline_at + 7);
  if (key.find(';') == std::string::npos) return false;
  *peer_key = key.substr(0, key.find_first_of(";|"));
  *suite = chosen;
  *suite_name = name;
  return true;
}

}  // namespace

bool QuvCallStateMachine::BuilderSdpResponse(SdpSession* sdp, int media_flags, Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return false;
  const char* id = s->callId.c_str();
  if (!s->HaveAudio() && !s->HaveVideo()) {
    QUV_LOG_ERR("<%-64s>audio,HaveAudio=%d,HaveVideo=%d", id, s->HaveAudio() ? 1 : 0, s->HaveVideo() ? 1 : 0);
    return false;
  }
  BuilderSdpSessionPart(sdp);
  QUV_LOG_INFO("session->HaveAudio()=%d\n", s->HaveAudio() ? 1 : 0);
  const std::string transport = srtpProfile();
  const bool savp = strcasecmp(transport.c_str(), kSavp) == 0;
  MediaAttributes attributes;  // shared by all media but the slides

  auto srtp = [&](SdpMedia* media, const std::string& remote_transport, const std::string& remote_keys,
                  bool audio) {
    if (!savp || strcasecmp(remote_transport.c_str(), kSavp) != 0 || remote_keys.empty()) return;
    int suite = 0;
    std::string suite_name, peer_key, local_key;
    if (!NegotiateCrypto(*this, srtp_crypto_, remote_keys, &suite, &suite_name, &peer_key)) return;
    CryptokeyGenerate(&local_key, suite == 1 || suite == 2 ? 30 : 46, true);
    AddAttribute(&attributes, "crypto", "1 " + suite_name + " inline:" + local_key);
    media->setTransportByName(transport);
    if (audio) {
      s->SetAudioLocalSrtp(transport, suite, local_key);
      s->SetAudioRemoteSrtp(transport, suite, peer_key);
    } else {
      s->SetVideoLocalSrtp(transport, suite, local_key);
      s->SetVideoRemoteSrtp(transport, suite, peer_key);
    }
    QUV_LOG_INFO("<%s>%s srtp,transport=%s,suite=%d", id, audio ? "audio" : "video", transport.c_str(), suite);
  };

  if ((media_flags & kSdpMediaAudio) && s->HaveAudio()) {
    SdpMedia media;
    media.clearFormats();
    media.setMediaType(1);
    media.setPort(s->m_LocalAudioPort);
    media.setTransport(SdpMedia::kRtpAvp);
    attributes.clearRtpMaps();

    bool wifi;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      wifi = network_wifi_;
    }
    const int policy = codec_policy_;
    const bool order1 = policy == 1 || (policy == 0 && wifi && s->m_AudioCodecPreference != 2);
    const AnswerAudio* taken = nullptr;
    const QuvRemoteCodec* remote = nullptr;
    auto consider = [&](const AnswerAudio& c) {
      if (taken != nullptr || !(s->*c.enabled) || GetCodecInst(c.payloadType) == nullptr) return;
      const QuvRemoteCodec& r =
          c.clockRate > 0 ? s->findMatchingCodecbyStrAndRate(c.name, c.clockRate) : s->findMatchingCodecbyStr(c.name);
      if (c.payloadType == 0) {
        QUV_LOG_INFO(order1 ? "session->m_HasG711 finCodec.mRate=%d\r\n" : " session->m_HasG711 finCodec.mRate=%d\r\n",
                     r.clockRate);
      }
      if (!Found(r)) return;
      taken = &c;
      remote = &r;
    };
    for (const AnswerAudio& c : order1 ? kOrder1 : kOrder2) consider(c);
    for (const AnswerAudio& c : kAnswerTail) consider(c);
    if (taken == nullptr) {
      QUV_LOG_ERR("<%-64s>audio,setflag=%d", id, 0);
      return false;
    }
    s->m_RemoteRtpAudioPT = remote->payloadType;
    s->m_RtpAudioCodec = taken->payloadType;
    AddCodec(&media, &attributes, s->m_RemoteRtpAudioPT, taken->name, remote->clockRate);
    if (s->m_bAUDIO_RTCP_NACK && remote->nack) {
      AddAttribute(&attributes, "rtcp-fb", std::to_string(s->m_RemoteRtpAudioPT) + " nack");
      s->m_bAudioNack = true;
    }
    if (s->m_bAudioRed && GetCodecInst(kRedPayloadType) != nullptr && s->m_RemoteRedPT > 0 &&
        ListHolds(s->m_RemoteRedPayload, s->m_RemoteRtpAudioPT)) {
      AddCodec(&media, &attributes, s->m_RemoteRedPT, "red", 8000);
      AddAttribute(&attributes, "fmtp",
                   std::to_string(s->m_RemoteRedPT) + " " + std::to_string(s->m_RemoteRtpAudioPT));
      s->SetLocalRed(kRedPayloadType, std::to_string(s->m_RtpAudioCodec));
    }
    const QuvRemoteCodec& event = s->findMatchingCodecbyStr("telephone-event");
    if (Found(event)) {
      s->m_TelephoneEventPT = event.payloadType;
      AddCodec(&media, &attributes, s->m_TelephoneEventPT, "telephone-event", 8000);
    }
    AddAttribute(&attributes, "callid", s->callId);
    srtp(&media, s->m_sAudioRemoteTransport, s->m_sAudioRemoteCryptokey, true);
    attributes.setSendRecv();
    media.setAttributes(attributes);
    sdp->addMedia(media);
  }

  const bool conference = !s->confId.empty();
  const int level = level_idc_;
  auto write_video = [&](SdpMedia* media, MediaAttributes* set, const VideoChoice& choice, int remote_pt) {
    const int number = conference ? choice.local : remote_pt;
    if (!choice.fmtp_profile.empty()) {
      const int indication = choice.local == kH264HighPayloadType ? kH264HighProfileIndication : profile_indication_.load();
      const int compatibility = choice.local == kH264HighPayloadType ? 0 : profile_compatibility_.load();
      AddAttribute(set, "fmtp", H264Fmtp(number, indication, compatibility, level));
    }
    AddCodec(media, set, number, choice.local == kVp8PayloadType ? "VP8" : "H264", 90000);
    if (s->m_bVIDEO_RTCP_NACK && choice.remote->nack) {
      AddAttribute(set, "rtcp-fb", std::to_string(number) + " nack");
      s->m_bVideoNack = true;
    }
  };

  const bool any_video_codec = s->m_HasX264 || s->m_HasVP8 || s->m_HasX264_HIGH;
  if ((media_flags & kSdpMediaVideo) && s->HaveVideo() && any_video_codec) {
    SdpMedia media;
    media.clearFormats();
    media.setMediaType(2);
    media.setPort(s->m_LocalVideoPort);
    media.setTransport(SdpMedia::kRtpAvp);
    attributes.clearRtpMaps();
    attributes.clearAttributes();
    if (s->callType == kDoubleCurrentCallType) AddAttribute(&attributes, "content", "main");
    VideoChoice choice;
    const QuvRemoteCodec* last = &QuvcallSessionSdp::emptyCodec();
    auto pick = [&](const QuvRemoteCodec& r, bool enabled, int local, bool fmtp) {
      if (choice.remote != nullptr) return;
      last = &r;
      if (!Found(r) || !enabled || GetCodecInstVideo(local) == nullptr) return;
      choice.remote = &r;
      choice.local = local;
      choice.fmtp_profile = fmtp ? "h264" : "";
    };
    pick(s->findMatchingCodecbyProfile("H264", 0, kH264HighProfileIndication, 0), s->m_HasX264_HIGH,
         kH264HighPayloadType, true);
    pick(s->findMatchingCodecbyStr("VP8"), s->m_HasVP8, kVp8PayloadType, false);
    pick(s->findMatchingCodecbyStrAndIndex("H264", 0), s->m_HasX264, kH264PayloadType, true);
    if (choice.remote == nullptr) {
      QUV_LOG_ERR("<%-64s>video,setflag=%d,m_HasX264=%d,m_HasVP8=%d,finCodec.mRate=%lu,m_HasX264_HIGH=%d", id, 0,
                  s->m_HasX264 ? 1 : 0, s->m_HasVP8 ? 1 : 0, static_cast<unsigned long>(last->clockRate),
                  s->m_HasX264_HIGH ? 1 : 0);
      return false;
    }
    s->SetRemoteRtpVideoPT(choice.remote->payloadType);
    s->SetRtpVideoCodec(choice.local);
    write_video(&media, &attributes, choice, choice.remote->payloadType);
    srtp(&media, s->m_sVideoRemoteTransport, s->m_sVideoRemoteCryptokey, false);
    attributes.setSendRecv();
    media.setAttributes(attributes);
    sdp->addMedia(media);
    QUV_LOG_INFO("<%-64s>video,setflag=%d", id, 1);

    if (s->callType == kDoubleCurrentCallType) {
      SdpMedia slides;
      slides.clearFormats();
      slides.setMediaType(2);
      slides.setPort(s->m_HasX264 || s->m_HasVP8 ? s->m_LocalSharePort : 0);
      slides.setTransport(SdpMedia::kRtpAvp);
      MediaAttributes slide_attributes;
      AddAttribute(&slide_attributes, "content", "slides");
      VideoChoice share;
      auto pick_share = [&](const QuvRemoteCodec& r, bool enabled, int local, bool fmtp) {
        if (share.remote != nullptr || !Found(r) || !enabled || GetCodecInstVideo(local) == nullptr) return;
        share.remote = &r;
        share.local = local;
        share.fmtp_profile = fmtp ? "h264" : "";
      };
      pick_share(s->findMatchingCodecbyStrAndIndex("H264", 1), s->m_HasX264, kH264PayloadType, true);
      pick_share(s->findMatchingCodecbyStrAndIndex("VP8", 1), s->m_HasVP8, kVp8PayloadType, false);
      pick_share(s->findMatchingCodecbyProfile("H264", 1, kH264HighProfileIndication, 0), s->m_HasX264_HIGH,
                 kH264HighPayloadType, true);
      if (share.remote == nullptr) {
        QUV_LOG_INFO("ERR,<%-64s>BuilderSdpResponse,share,setflag=%d", id, 0);
        return false;
      }
      s->SetRemoteRtpSharePT(share.remote->payloadType);
      s->SetRtpShareCodec(share.local);
      write_video(&slides, &slide_attributes, share, share.remote->payloadType);
      slide_attributes.setSendRecv();
      slides.setAttributes(slide_attributes);
      sdp->addMedia(slides);
    }
  } else if (!s->m_VideoFormatlist.empty()) {
    // The peer offered video this answer does not take: its first format is
    // repeated so the peer's video line has an answer.
    const int format = s->m_VideoFormatlist.front();
    SdpMedia media;
    media.clearFormats();
    media.setPort(s->m_LocalVideoPort);
    media.setMediaType(2);
    media.setTransport(SdpMedia::kRtpAvp);
    attributes.clearRtpMaps();
    attributes.clearAttributes();
    const QuvRemoteCodec& r = s->findMatchingCodecbyPT(format);
    AddCodec(&media, &attributes, format, r.name, r.clockRate);
    s->SetRemoteRtpVideoPT(format);
    s->SetRtpVideoCodec(format);
    if (s->m_bVIDEO_RTCP_NACK && r.nack) {
      AddAttribute(&attributes, "rtcp-fb", std::to_string(format) + " nack");
      s->m_bVideoNack = true;
    }
    attributes.setSendRecv();
    media.setAttributes(attributes);
    sdp->addMedia(media);
    QUV_LOG_INFO("<%-64s>video not support,m_VideoFormatlist.size=%d", id,
                 static_cast<int>(s->m_VideoFormatlist.size()));
  }
  return true;
}

}  // namespace vantor
