// The peer's SDP while a call talks: its renegotiation kind, audio
// direction, candidates, video and second-stream ports, codecs, SRTP,
// SSRCs, labels and RTCP, read into the session for the talking handler.
#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineSdpRead.h"

namespace vantor {
namespace {

using namespace sdpread;

constexpr int kAudio = 1;
constexpr int kVideo = 2;
constexpr const char* kZeroAddress = "0.0.0.0";

struct Directions {
  bool inactive = false, sendonly = false, recvonly = false, sendrecv = false;
  // 1 inactive, 2 send-only, 3 receive-only, else 0.
  int code() const { return inactive ? 1 : sendonly ? 2 : recvonly ? 3 : 0; }
};

// The flags of the first line of a type, and of the last later one.
void ReadDirections(const SdpSession& sdp, int type, Directions* first, Directions* later) {
  Directions unused;
  Directions* other = later != nullptr ? later : &unused;
  first->inactive = QuvCallStateMachine::GetSdpMediaFlag(sdp, type, "inactive", &other->inactive);
  first->sendonly = QuvCallStateMachine::GetSdpMediaFlag(sdp, type, "sendonly", &other->sendonly);
  first->recvonly = QuvCallStateMachine::GetSdpMediaFlag(sdp, type, "recvonly", &other->recvonly);
  first->sendrecv = QuvCallStateMachine::GetSdpMediaFlag(sdp, type, "sendrecv", &other->sendrecv);
}

bool HasCandidates(const SdpSession& sdp, int type) {
  std::string values;
  return QuvCallStateMachine::FindSdpAttrName(sdp, type, "candidate", &values) ||
         QuvCallStateMachine::FindSdpAttrName(sdp, type, "remote-candidates", &values);
}

// SSRCs, labels and rtcp-mux of the main and the second video line.
void VideoIdentities(const SdpSession& sdp, QuvcallSessionSdp* s, bool is_offer) {
  std::string values;
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "ssrc", 0, &values)) {
    ReadSsrcs(values, &s->m_LocalVideoSSRC, &s->m_RemoteVideoSSRC, "Video");
  }
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "ssrc", 1, &values)) {
    ReadSsrcs(values, &s->m_LocalShareSSRC, &s->m_RemoteShareSSRC, "Share");
  }
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "label", 0, &values)) {
    const std::string text = SingleValue(values);
    s->m_RemoteVideoLabel = static_cast<int32_t>(std::strtoul(text.c_str(), nullptr, 0));
    QUV_LOG_INFO("SetRemoteVideoLabel strLabel=%s,nLabel=%u", text.c_str(),
                 static_cast<unsigned>(s->m_RemoteVideoLabel));
  }
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "label", 1, &values)) {
    const std::string text = SingleValue(values);
    s->m_RemoteShareLabel = static_cast<int32_t>(std::strtoul(text.c_str(), nullptr, 0));
    QUV_LOG_INFO("SetRemoteShareVideoLabel strLabel=%s,nLabel=%u", text.c_str(),
                 static_cast<unsigned>(s->m_RemoteShareLabel));
  }
  if (QuvCallStateMachine::GetSdpMediaFlag(sdp, kVideo, "rtcp-mux")) {
    s->m_VideoRtcpMux = true;
    s->m_ShareRtcpMux = true;
    QUV_LOG_INFO("RemoteVideo m_isoffer=%d,rtcpmux=%d\r\n", is_offer ? 1 : 0, 1);
  }
}

}  // namespace

bool QuvCallStateMachine::DecodeTalkingSdpToSession(const SdpSession* sdp_model, Quvcallsession* s) {
  if (s == nullptr || sdp_model == nullptr) return false;
  const SdpSession& sdp = *sdp_model;
  const bool offerer = s->isOffer;

  int audio_port = 0;
  std::vector<int32_t> audio_formats;
  bool hold = false;
  std::string audio_transport;
  if (GetSdpAudioMedia(sdp, &audio_port, &audio_formats, &hold, &audio_transport)) {
    Directions audio;
    ReadDirections(sdp, kAudio, &audio, nullptr);
    QUV_LOG_INFO("%s m_isoffer=%d,isHold=%d,port=%d,inactive=%d,sendonly=%d,recvonly=%d,sendrecv=%d\r\n",
                 offerer ? "" : "Audio", offerer ? 1 : 0, hold ? 1 : 0, audio_port, audio.inactive ? 1 : 0,
                 audio.sendonly ? 1 : 0, audio.recvonly ? 1 : 0, audio.sendrecv ? 1 : 0);
    s->m_AudioInactive = audio_port == 0 || audio.inactive || hold ? 1 : audio.sendonly ? 2 : audio.recvonly ? 3 : 0;
    if (HasCandidates(sdp, kAudio)) s->m_P2PState = 1;
    std::string values;
    s->m_CallSecondTalkType = FindSdpAttrName(sdp, kAudio, "CallSecondTalk", &values) ? SingleValue(values) : "";
  }

  int video_port = 0, share_port = 0;
  std::vector<int32_t> video_formats;
  std::string address, video_transport;
  const bool video = GetSdpVideoMedia(sdp, &video_port, &share_port, &video_formats, &address, &video_transport);
  if (video && offerer) {
    s->m_VideoFormatlist.clear();
    if (address != kZeroAddress) {
      s->m_RemoteVideoIP = s->m_RemoteShareIP = address;
      s->m_RemoteVideoRtcpIP = s->m_RemoteShareRtcpIP = address;
    }
    s->m_RemoteVideoPort = static_cast<uint16_t>(video_port);
    s->m_RemoteVideoRtcpPort = RtcpPortAfter(video_port);
    if (share_port > 0) {
      s->m_RemoteSharePort = static_cast<uint16_t>(share_port);
      s->m_RemoteShareRtcpPort = RtcpPortAfter(share_port);
    }
    QUV_LOG_INFO(" RemoteVideoPort=%d,RemoteSharePort=%d", s->m_RemoteVideoPort, s->m_RemoteSharePort);
    s->m_VideoFormatlist = video_formats;

    int chosen = -1;
    auto choose = [&](int index, int pt, int codec) {
      if (index == 0) {
        chosen = pt;
        s->SetRemoteRtpVideoPT(pt);
        s->SetRtpVideoCodec(codec);
      } else {
        s->SetRemoteRtpSharePT(pt);
        s->SetRtpShareCodec(codec);
      }
    };
    for (int index = 0; index < 2 && s->m_HasX264; ++index) {
      const int pt = FindPayloadByNameInMedia(sdp, "H264", kVideo, index);
      if (pt >= 0) choose(index, pt, 96);
    }
    if (s->m_HasX264_HIGH) {
      std::string fmtp;
      FindSdpAttrName(sdp, kVideo, "fmtp", &fmtp);
      for (int index = 0; index < 2; ++index) {
        const int pt = FindPayloadByNameInMedia(sdp, "H264", kVideo, index);
        std::string profile;
        if (pt < 0 || !ProfileOf(fmtp, pt, &profile)) continue;
        QUV_LOG_INFO("sFmtp=%s", profile.c_str());
        if (profile.find("profile-level-id=6400") != std::string::npos) choose(index, pt, 97);
      }
    }
    for (int index = 0; index < 2 && s->m_HasVP8; ++index) {
      const int pt = FindPayloadByNameInMedia(sdp, "VP8", kVideo, index);
      if (pt >= 0) choose(index, pt, 120);
    }
    s->m_bVideoNack = GetFeedBack(sdp, chosen, kVideo) && s->m_bVIDEO_RTCP_NACK;
    if (video_port == 0 || GetSdpMediaFlag(sdp, kVideo, "inactive")) s->callType = 0;
    std::string values;
    if (strcasecmp(video_transport.c_str(), "RTP/SAVP") == 0 &&
        strcasecmp(s->m_sVideoLocalTransport.c_str(), "RTP/SAVP") == 0 &&
        FindSdpAttrName(sdp, kVideo, "crypto", &values)) {
      int suite = 0;
      std::string key;
      if (ParseCrypto(values, &suite, &key)) {
        s->SetVideoRemoteSrtp(video_transport, suite, key);
        QUV_LOG_INFO("SetVideoRemoteSrtp strTransportTyp=%s,mediaKeyType=%d,key=%s", video_transport.c_str(), suite,
                     "***");
      }
    }
    VideoIdentities(sdp, s, true);
    if (FindSdpAttrName(sdp, kVideo, "rtcp", 0, &values)) {
      ReadRtcp(values, &s->m_RemoteVideoRtcpIP, &s->m_RemoteVideoRtcpPort, "SetRemoteVideoRtcpIP rtcpIP=%s",
               "SetRemoteVideoRtcpPort rtcpPort=%d");
    }
    if (FindSdpAttrName(sdp, kVideo, "rtcp", 1, &values)) {
      ReadRtcp(values, &s->m_RemoteShareRtcpIP, &s->m_RemoteShareRtcpPort, "SetRemoteShareRtcpIP rtcpIP=%s",
               "SetRemoteShareRtcpPort rtcpPort=%d");
    }
  } else if (video) {
    if (address != kZeroAddress) s->m_RemoteShareIP = s->m_RemoteShareRtcpIP = address;
    if (HasCandidates(sdp, kVideo)) s->m_P2PState = s->m_P2PState == 1 ? 3 : 2;
    if (share_port > 0) {
      s->m_RemoteSharePort = static_cast<uint16_t>(share_port);
      s->m_RemoteShareRtcpPort = RtcpPortAfter(share_port);
    }
    QUV_LOG_INFO("RemoteVideoPort=%d,RemoteSharePort=%d", s->m_RemoteVideoPort, s->m_RemoteSharePort);
    int index = 0;
    for (const auto& media : sdp.media) {
      if (media->mediaType != kVideo || media->port == 0 || media->attributes == nullptr) continue;
      if (index > 0) {
        for (const auto& map : media->attributes->rtpMaps) {
          QuvRemoteCodec codec;
          codec.name = map->getEncodingName();
          codec.payloadType = map->getPayloadType();
          codec.clockRate = map->getClockRate();
          codec.nack = GetFeedBack(sdp, codec.payloadType, kVideo);
          codec.mediaIndex = index;
          s->m_RemoteCodecList.push_back(codec);
        }
      }
      ++index;
    }
  } else if (!s->m_bInviteHasSdp) {
    s->callType = 0;
  }
  Directions first, second;
  ReadDirections(sdp, kVideo, &first, &second);
  const int sends_video = !video || video_port == 0 || first.inactive ? 0 : 1;
  (offerer ? s->m_ShareActive : s->m_VideoActive) = sends_video;
  QUV_LOG_INFO("%s m_isoffer=%d,port=%d,inactive=%d,sendonly=%d,recvonly=%d,sendrecv=%d\r\n", "Video",
               offerer ? 1 : 0, video_port, first.inactive ? 1 : 0, first.sendonly ? 1 : 0, first.recvonly ? 1 : 0,
               first.sendrecv ? 1 : 0);
  QUV_LOG_INFO("%s m_isoffer=%d,share_port=%d,share_inactive=%d,share_sendonly=%d,share_recvonly=%d,"
               "share_sendrecv=%d\r\n",
               "Share", offerer ? 1 : 0, share_port, second.inactive ? 1 : 0, second.sendonly ? 1 : 0,
               second.recvonly ? 1 : 0, second.sendrecv ? 1 : 0);
  s->m_TalkVideoPort = video_port;
  s->m_TalkVideoInactive = first.code();
  s->m_TalkSharePort = share_port;
  s->m_TalkShareInactive = second.code();

  if (!offerer) {
    VideoIdentities(sdp, s, false);
    std::string values;
    if (FindSdpAttrName(sdp, kVideo, "rtcp", 1, &values)) {
      ReadRtcp(values, &s->m_RemoteShareRtcpIP, &s->m_RemoteShareRtcpPort, "SetRemoteShareRtcpIP rtcpIP=%s",
               "SetRemoteShareRtcpPort rtcpPort=%d");
    }
  }
  return true;
}

}  // namespace vantor

// ------------------------------------------------------------ in-call offers
// and answers. Each builds the session part, an audio medium (own codec and
// telephone-event) and, per kind, the video media; the payload numbers are
// the own ones for the offerer and in conferences, the peer's otherwise.
namespace vantor {
namespace {

constexpr int kH264 = 96;
constexpr int kVp8 = 120;
constexpr int kMaxKeyLength = 255;
constexpr size_t kCandidateBytes = 128;

void AddTalkAttribute(MediaAttributes* attributes, const char* name, const std::string& value) {
  attributes->addAttribute(std::make_unique<SdpAttribute>(name, value.c_str()));
}

void AddTalkCodec(SdpMedia* media, MediaAttributes* attributes, int payload_type, const char* name, int clock_rate) {
  media->addFormat(std::to_string(payload_type));
  SdpRtpMap map;
  map.setPayloadType(payload_type);
  map.setEncodingName(name);
  map.setClockRate(clock_rate);
  attributes->addRtpMap(map);
}

void AddTalkNack(MediaAttributes* attributes, int payload_type) {
  AddTalkAttribute(attributes, "rtcp-fb", std::to_string(payload_type) + " nack");
}

// 1 inactive, 2 send-only, 3 receive-only, others send and receive.
void SetDirection(MediaAttributes* attributes, int code) {
  switch (code) {
    case 1: attributes->setInactive(); break;
    case 2: attributes->setSendOnly(); break;
    case 3: attributes->setRecvOnly(); break;
    default: attributes->setSendRecv(); break;
  }
}

bool OwnNumbers(const Quvcallsession* s) { return s->isOffer || !s->confId.empty(); }
int AudioPt(const Quvcallsession* s) { return OwnNumbers(s) ? s->m_RtpAudioCodec : s->m_RemoteRtpAudioPT; }
int VideoPt(const Quvcallsession* s) { return OwnNumbers(s) ? s->m_RtpVideoCodec : s->m_RemoteRtpVideoPT; }
bool DoubleCurrentWithLabels(int call_type) { return call_type == 6 || call_type == 8; }
bool DoubleCurrent(int call_type) { return call_type >= 6 && call_type <= 8; }

std::string Hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

}  // namespace

// How one builder's audio medium differs: its NACK flag, the kind, the
// direction, whether the crypto rule applies and whether P2P candidates
// come before the kind.
struct QuvCallStateMachine::TalkingMedia {
  bool nack = false;
  const char* kind = nullptr;
  int direction = 0;
  bool crypto = false;
  bool candidates = false;
  bool answer = false;
};

void QuvCallStateMachine::TalkingCrypto(MediaAttributes* attributes, SdpMedia* media, Quvcallsession* s, bool video) {
  const std::string& transport = video ? s->m_sVideoLocalTransport : s->m_sAudioLocalTransport;
  if (strcasecmp(transport.c_str(), "RTP/SAVP") != 0) return;
  std::string suite;
  CryptoTypeInt2String(video ? s->m_nVideoLocalCryptoType : s->m_nAudioLocalCryptoType, &suite);
  std::string key = video ? s->m_sVideoLocalCryptokey : s->m_sAudioLocalCryptokey;
  if (key.size() > static_cast<size_t>(kMaxKeyLength)) key.resize(kMaxKeyLength);
  AddTalkAttribute(attributes, "crypto", "1 " + suite + " inline:" + key);
  media->setTransportByName(transport);
}

void QuvCallStateMachine::TalkingCandidates(MediaAttributes* attributes, const Quvcallsession* s, bool video,
                                            bool answer) {
  if (s->m_pP2P == nullptr) return;
  // The object's threads change the addresses meanwhile: a copy.
  const QuvcallP2P::Addresses a = s->m_pP2P->addresses();
  const QuvcallP2P::Addresses* p2p = &a;
  const int rtp = video ? 3 : 1;
  const int local_port = video ? p2p->videoPort : p2p->audioPort;
  char text[kCandidateBytes];
  std::snprintf(text, sizeof text, "2 1 UDP 2 %s %d typ srflx raddr %s rport %d", p2p->mapped[rtp].ip.c_str(),
                p2p->mapped[rtp].port, p2p->localIp.c_str(), local_port);
  AddTalkAttribute(attributes, "candidate", text);
  std::snprintf(text, sizeof text, "2 2 UDP 2 %s %d typ srflx raddr %s rport %d",
                p2p->mapped[rtp + 1].ip.c_str(), p2p->mapped[rtp + 1].port, p2p->localIp.c_str(),
                local_port + 1);
  AddTalkAttribute(attributes, "candidate", text);
  // An answer lists the peer's audio pair only once the checks chose one.
  if (answer && !video && p2p->selected[rtp].port <= 0) return;
  std::snprintf(text, sizeof text, "1 %s %d 2 %s %d", p2p->selected[rtp].ip.c_str(), p2p->selected[rtp].port,
                p2p->selected[rtp + 1].ip.c_str(), p2p->selected[rtp + 1].port);
  AddTalkAttribute(attributes, "remote-candidates", text);
}

void QuvCallStateMachine::TalkingAudio(SdpSession* sdp, Quvcallsession* s, const TalkingMedia& how) {
  BuilderSdpSessionPart(sdp);
  const int pt = AudioPt(s);
  SdpMedia media;
  media.clearFormats();
  media.setMediaType(1);
  media.setPort(s->m_LocalAudioPort);
  media.setTransportByName("RTP/AVP");
  MediaAttributes attributes;
  attributes.clearRtpMaps();
  // The engine's codec entry is found by the own number whatever is written.
  if (const QuvMediaAudioCodec* codec = GetCodecInst(s->m_RtpAudioCodec)) {
    AddTalkCodec(&media, &attributes, pt, codec->plname, codec->plfreq);
  } else {
    media.addFormat(std::to_string(pt));
  }
  AddTalkCodec(&media, &attributes, s->m_TelephoneEventPT, "telephone-event", 8000);
  if (how.nack) AddTalkNack(&attributes, pt);
  if (how.candidates) TalkingCandidates(&attributes, s, false, how.answer);
  if (how.kind != nullptr && !how.candidates && how.crypto) TalkingCrypto(&attributes, &media, s, false);
  if (how.kind != nullptr) AddTalkAttribute(&attributes, "CallSecondTalk", how.kind);
  if (how.candidates && how.crypto) TalkingCrypto(&attributes, &media, s, false);
  SetDirection(&attributes, how.direction);
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

void QuvCallStateMachine::BuilderTalkingSwitchCallMediaSdpRequest(SdpSession* sdp, int want_video,
                                                                  Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  TalkingMedia how;
  how.nack = s->m_bAudioNack;
  how.kind = want_video != 0 ? "Audio2Video" : "Video2Audio";
  TalkingAudio(sdp, s, how);

  const int pt = VideoPt(s);
  const bool nack = s->m_bVIDEO_RTCP_NACK;
  SdpMedia media;
  media.clearFormats();
  media.setMediaType(2);
  media.setPort(want_video != 0 ? s->m_LocalVideoPort : 0);
  media.setTransportByName("RTP/AVP");
  MediaAttributes attributes;
  attributes.clearRtpMaps();
  if (s->m_RtpVideoCodec == kH264) {
    // The fmtp keeps the own number even where the rtpmap uses the peer's.
    AddTalkAttribute(&attributes, "fmtp", std::to_string(s->m_RtpVideoCodec) + " profile-level-id=428014");
    AddTalkCodec(&media, &attributes, pt, "H264", 90000);
    if (nack) AddTalkNack(&attributes, pt);
  } else if (s->m_RtpVideoCodec == kVp8) {
    AddTalkCodec(&media, &attributes, pt, "VP8", 90000);
    if (nack) AddTalkNack(&attributes, pt);
  }
  SetDirection(&attributes, want_video != 0 ? 0 : 1);
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

void QuvCallStateMachine::BuilderTalkingSwitchCallMediaSdpResponse(SdpSession* sdp, int with_video,
                                                                   Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  QUV_LOG_INFO("BuilderTalkingSwitchCallMediaSdpResponse,session->HaveAudio()=%d\n", s->HaveAudio() ? 1 : 0);
  TalkingMedia how;
  how.nack = s->m_bAUDIO_RTCP_NACK;
  how.kind = with_video != 0 ? "Audio2Video" : "Video2Audio";
  TalkingAudio(sdp, s, how);

  const int pt = VideoPt(s);
  const QuvMediaVideoCodec* codec = GetCodecInstVideo(s->m_RtpVideoCodec);
  SdpMedia media;
  media.clearFormats();
  media.setMediaType(2);
  media.setPort(with_video != 0 ? s->m_LocalVideoPort : 0);
  media.setTransportByName("RTP/AVP");
  MediaAttributes attributes;
  attributes.clearRtpMaps();
  AddTalkCodec(&media, &attributes, pt, codec != nullptr ? codec->plName : "", 90000);
  if (s->m_bVideoNack) AddTalkNack(&attributes, pt);
  SetDirection(&attributes, with_video != 0 ? 0 : 1);
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

namespace {

// The video medium of the hold and P2P kinds: the call's video codec only.
SdpMedia PlainVideo(const QuvCallStateMachine& m, const Quvcallsession* s, MediaAttributes* attributes) {
  SdpMedia media;
  media.clearFormats();
  media.setMediaType(2);
  media.setPort(s->m_LocalVideoPort);
  media.setTransportByName("RTP/AVP");
  attributes->clearRtpMaps();
  const QuvMediaVideoCodec* codec = m.GetCodecInstVideo(s->m_RtpVideoCodec);
  AddTalkCodec(&media, attributes, VideoPt(s), codec != nullptr ? codec->plName : "", 90000);
  return media;
}

int HoldDirection(int hold_type) { return hold_type == 1 ? 1 : (hold_type == 2 || hold_type == 3) ? 2 : 0; }

}  // namespace

void QuvCallStateMachine::BuilderTalkingHoldSdpRequest(SdpSession* sdp, int hold_type, Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  const bool hold = hold_type >= 1 && hold_type <= 3;
  TalkingMedia how;
  how.nack = s->m_bAudioNack;
  how.kind = hold ? "Hold" : "UnHold";
  how.direction = HoldDirection(hold_type);
  how.crypto = true;
  TalkingAudio(sdp, s, how);
  if (!s->HaveVideo()) return;
  MediaAttributes attributes;
  SdpMedia media = PlainVideo(*this, s, &attributes);
  if (s->m_bVideoNack) AddTalkNack(&attributes, VideoPt(s));
  TalkingCrypto(&attributes, &media, s, true);
  SetDirection(&attributes, how.direction);
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

void QuvCallStateMachine::BuilderTalkingHoldSdpResponse(SdpSession* sdp, Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  QUV_LOG_INFO("BuilderTalkingHoldSdpResponse,HaveAudio()=%d,HaveVideo()=%d\n", s->HaveAudio() ? 1 : 0,
               s->HaveVideo() ? 1 : 0);
  const int peer = s->m_AudioInactive;
  const bool hold = peer >= 1 && peer <= 3;
  TalkingMedia how;
  how.nack = s->m_bAUDIO_RTCP_NACK;
  how.kind = hold ? "Hold" : "UnHold";
  // A held peer is answered inactive or receive-only.
  how.direction = peer == 1 ? 1 : hold ? 3 : 0;
  how.crypto = true;
  TalkingAudio(sdp, s, how);
  if (!s->HaveVideo()) return;
  MediaAttributes attributes;
  SdpMedia media = PlainVideo(*this, s, &attributes);
  if (s->m_bVideoNack) AddTalkNack(&attributes, VideoPt(s));
  TalkingCrypto(&attributes, &media, s, true);
  SetDirection(&attributes, how.direction);
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

void QuvCallStateMachine::BuilderTalkingP2PSdpRequest(SdpSession* sdp, Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  TalkingMedia how;
  how.nack = s->m_bAudioNack;
  how.kind = "P2P";
  how.crypto = true;
  how.candidates = true;
  TalkingAudio(sdp, s, how);
  if (!s->HaveVideo()) return;
  MediaAttributes attributes;
  SdpMedia media = PlainVideo(*this, s, &attributes);
  if (s->m_bVideoNack) AddTalkNack(&attributes, VideoPt(s));
  TalkingCandidates(&attributes, s, true, false);
  TalkingCrypto(&attributes, &media, s, true);
  attributes.setSendRecv();
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

void QuvCallStateMachine::BuilderTalkingP2PSdpResponse(SdpSession* sdp, Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  QUV_LOG_INFO("%s,HaveAudio()=%d,HaveVideo()=%d\n", "", s->HaveAudio() ? 1 : 0, s->HaveVideo() ? 1 : 0);
  TalkingMedia how;
  how.nack = s->m_bAUDIO_RTCP_NACK;
  how.kind = "P2P";
  how.crypto = true;
  how.candidates = true;
  how.answer = true;
  TalkingAudio(sdp, s, how);
  if (!s->HaveVideo()) return;
  MediaAttributes attributes;
  SdpMedia media = PlainVideo(*this, s, &attributes);
  if (s->m_bVideoNack) AddTalkNack(&attributes, VideoPt(s));
  TalkingCandidates(&attributes, s, true, true);
  TalkingCrypto(&attributes, &media, s, true);
  attributes.setSendRecv();
  media.setAttributes(attributes);
  sdp->addMedia(media);
}

void QuvCallStateMachine::BuilderTalkingDoubleCurrenSdpRequest(SdpSession* sdp, Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  TalkingMedia how;
  how.nack = s->m_bAudioNack;
  TalkingAudio(sdp, s, how);
  if (!s->HaveVideo()) return;

  const std::string profile = Hex2(profile_indication_) + Hex2(profile_compatibility_) + Hex2(level_idc_);
  const std::string fmtp_tail = " profile-level-id=" + profile + "; packetization-mode=1";
  const bool labels = DoubleCurrentWithLabels(s->callType);
  const int pt = VideoPt(s);
  MediaAttributes attributes;
  SdpMedia media = PlainVideo(*this, s, &attributes);
  if (labels) {
    AddTalkAttribute(&attributes, "content", "main");
    AddTalkAttribute(&attributes, "label", "1");
  }
  AddTalkAttribute(&attributes, "fmtp", std::to_string(pt) + fmtp_tail);
  if (s->m_bVideoNack) AddTalkNack(&attributes, pt);
  attributes.setSendRecv();
  media.setAttributes(attributes);
  sdp->addMedia(media);
  if (!labels) return;

  SdpMedia slides;
  slides.clearFormats();
  slides.setMediaType(2);
  slides.setPort(s->m_LocalSharePort);
  slides.setTransportByName(srtpProfile());
  MediaAttributes slide_attributes;
  slide_attributes.clearRtpMaps();
  AddTalkAttribute(&slide_attributes, "content", "slides");
  AddTalkAttribute(&slide_attributes, "label", "3");
  if (s->m_HasX264 && GetCodecInstVideo(kH264) != nullptr) {
    AddTalkAttribute(&slide_attributes, "fmtp", std::to_string(kH264) + fmtp_tail);
    AddTalkCodec(&slides, &slide_attributes, kH264, "H264", 90000);
    if (s->m_bVIDEO_RTCP_NACK) AddTalkNack(&slide_attributes, kH264);
  }
  slide_attributes.setSendRecv();
  slides.setAttributes(slide_attributes);
  sdp->addMedia(slides);
}

void QuvCallStateMachine::BuilderTalkingDoubleCurrenSdpResponse(SdpSession* sdp, Quvcallsession* s) {
  if (sdp == nullptr || s == nullptr) return;
  QUV_LOG_INFO("HaveAudio()=%d,HaveVideo()=%d\n", s->HaveAudio() ? 1 : 0, s->HaveVideo() ? 1 : 0);
  TalkingMedia how;
  how.nack = s->m_bAUDIO_RTCP_NACK;
  TalkingAudio(sdp, s, how);
  if (!s->HaveVideo()) return;
  QUV_LOG_INFO("vidioPort=%d,videoInactive=%d\n", s->m_TalkVideoPort, s->m_TalkVideoInactive);

  const std::string fmtp_tail = " profile-level-id=42C0" + Hex2(level_idc_) + "; packetization-mode=1";
  const bool codecs = s->m_HasX264 || s->m_HasVP8;
  const int pt = VideoPt(s);
  MediaAttributes attributes;
  SdpMedia media = PlainVideo(*this, s, &attributes);
  media.setPort(codecs && s->m_TalkVideoPort != 0 ? s->m_LocalVideoPort : 0);
  if (DoubleCurrent(s->callType)) AddTalkAttribute(&attributes, "content", "main");
  const QuvMediaVideoCodec* codec = GetCodecInstVideo(s->m_RtpVideoCodec);
  if (codec != nullptr && strcasecmp(codec->plName, "H264") == 0) {
    AddTalkAttribute(&attributes, "fmtp", std::to_string(pt) + fmtp_tail);
  }
  if (s->m_bVideoNack) AddTalkNack(&attributes, pt);
  SetDirection(&attributes, s->m_TalkVideoInactive);
  media.setAttributes(attributes);
  sdp->addMedia(media);
  if (!DoubleCurrent(s->callType)) return;

  QUV_LOG_INFO("sharePort=%d,shareInactive=%d\n", s->m_TalkSharePort, s->m_TalkShareInactive);
  SdpMedia slides;
  slides.clearFormats();
  slides.setMediaType(2);
  slides.setPort(codecs && s->m_TalkSharePort != 0 ? s->m_LocalSharePort : 0);
  slides.setTransportByName("RTP/AVP");
  MediaAttributes slide_attributes;
  slide_attributes.clearRtpMaps();
  AddTalkAttribute(&slide_attributes, "content", "slides");
  s->SetRemoteRtpSharePT(kH264);
  AddTalkAttribute(&slide_attributes, "fmtp", std::to_string(kH264) + fmtp_tail);
  AddTalkCodec(&slides, &slide_attributes, kH264, "H264", 90000);
  SetDirection(&slide_attributes, s->m_TalkShareInactive);
  slides.setAttributes(slide_attributes);
  sdp->addMedia(slides);
}

void QuvCallStateMachine::QueueTalkingP2PSdpRequest(const std::string& call_id,
                                                    std::function<void(Quvcallsession*, SdpSession*)> send) {
  CallMsg msg(CallMsg_Common);
  msg.event = kCommonTask;
  msg.m_callid = call_id;
  msg.fun = [this, call_id, send = std::move(send)] {
    Quvcallsession* s = FindSession(call_id);
    if (s == nullptr) {
      QUV_LOG_ERR("<%-64s>P2P reinvite, Not Found Call Session\n", call_id.c_str());
      return;
    }
    if (s->TalkSubStat == 0 || s->TalkSubStat == 5) s->TalkSubStat = 5;
    auto sdp = std::make_unique<SdpSession>();
    BuilderTalkingP2PSdpRequest(sdp.get(), s);
    if (send) send(s, sdp.get());
  };
  PushCallMsg(msg);
}

}  // namespace vantor
