// Reading the peer's session description into a call session, the INFO
// bodies of received calls and the recording identifiers of call events.
#include <strings.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Utility/common/NestingDepth.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineSdpRead.h"

namespace vantor {
namespace {

using namespace sdpread;

constexpr int kAudio = 1;
constexpr int kVideo = 2;
constexpr const char* kSavp = "RTP/SAVP";
constexpr const char* kZeroAddress = "0.0.0.0";

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool HasAttributes(const SdpMedia& media) { return media.attributes != nullptr; }

// Media of a type with attributes, and with a port unless `any_port`.
template <class Fn>
void ForMedia(const SdpSession& sdp, int type, bool any_port, Fn&& fn) {
  for (const auto& media : sdp.media) {
    if (media->mediaType != type || !HasAttributes(*media)) continue;
    if (!any_port && media->port == 0) continue;
    fn(*media);
  }
}

}  // namespace

// --- queries ---

bool QuvCallStateMachine::GetSdpConnectionAddress(const SdpSession& sdp, std::string* address) {
  if (sdp.connection && !sdp.connection->address.empty()) {
    *address = sdp.connection->address;
    return true;
  }
  for (const auto& media : sdp.media) {
    if (media->mediaType == kAudio && media->connection && !media->connection->address.empty()) {
      *address = media->connection->address;
      return true;
    }
  }
  return false;
}

bool QuvCallStateMachine::GetSdpAudioMedia(const SdpSession& sdp, int* port, std::vector<int32_t>* formats,
                                           bool* not_receiving, std::string* transport) {
  *port = 0;
  transport->clear();
  for (const auto& media : sdp.media) {
    if (media->mediaType != kAudio || !HasAttributes(*media)) continue;
    *port = media->port;
    *formats = media->formatNumbers;
    *not_receiving = media->attributes->isSendOnly() || media->attributes->isInactive();
    *transport = media->getTransportName();
    return true;
  }
  return false;
}

bool QuvCallStateMachine::GetSdpVideoMedia(const SdpSession& sdp, int* port, int* share_port,
                                           std::vector<int32_t>* formats, std::string* address,
                                           std::string* transport) {
  *address = kZeroAddress;
  *port = 0;
  *share_port = 0;
  transport->clear();
  bool found = false;
  ForMedia(sdp, kVideo, true, [&](const SdpMedia& media) {
    if (media.connection && !media.connection->address.empty()) *address = media.connection->address;
    if (!found) {
      *port = media.port;
      *transport = media.getTransportName();
      *formats = media.formatNumbers;
      found = true;
    } else {
      *share_port = media.port;
    }
  });
  return found;
}

int QuvCallStateMachine::FindPayloadByNameAndRate(const SdpSession& sdp, const char* name, int clock_rate) {
  for (const auto& media : sdp.media) {
    if ((media->mediaType != kAudio && media->mediaType != kVideo) || media->port == 0 || !HasAttributes(*media)) {
      continue;
    }
    for (const auto& map : media->attributes->rtpMaps) {
      if (Same(map->getEncodingName(), name) && (clock_rate < 0 || map->getClockRate() == clock_rate)) {
        return map->getPayloadType();
      }
    }
  }
  return -1;
}

int QuvCallStateMachine::FindPayloadByName(const SdpSession& sdp, const char* name) {
  return FindPayloadByNameAndRate(sdp, name, -1);
}

int QuvCallStateMachine::FindPayloadByNameInMedia(const SdpSession& sdp, const char* name, int media_type,
                                                  int media_index) {
  int count = 0;
  int found = -1;
  ForMedia(sdp, media_type, false, [&](const SdpMedia& media) {
    if (count++ != media_index || found >= 0) return;
    for (const auto& map : media.attributes->rtpMaps) {
      if (Same(map->getEncodingName(), name)) {
        found = map->getPayloadType();
        return;
      }
    }
  });
  return found;
}

bool QuvCallStateMachine::IsPayloadInFormats(const std::vector<int32_t>* formats, int payload_type) {
  if (formats == nullptr) return false;
  for (int32_t format : *formats) {
    if (format == payload_type) return true;
  }
  return false;
}

bool QuvCallStateMachine::GetFeedBack(const SdpSession& sdp, int payload_type, int media_type) {
  const std::string own = std::to_string(payload_type) + " nack";
  bool found = false;
  ForMedia(sdp, media_type, false, [&](const SdpMedia& media) {
    for (const auto& attribute : media.attributes->entries) {
      if (found) return;
      QUV_LOG_DEBUG("attr=%s,attrValue=%s", attribute->getName(), attribute->getValue());
      if (Same(attribute->getName(), "rtcp-fb") &&
          (own == attribute->getValue() || std::string("* nack") == attribute->getValue())) {
        found = true;
      }
    }
  });
  return found;
}

bool QuvCallStateMachine::HasRtcpFeedback(const SdpSession& sdp, int payload_type, int media_type,
                                          const char* word) {
  const std::string wanted = std::to_string(payload_type) + " " + (word != nullptr ? word : "");
  bool found = false;
  ForMedia(sdp, media_type, false, [&](const SdpMedia& media) {
    for (const auto& attribute : media.attributes->entries) {
      if (Same(attribute->getName(), "rtcp-fb") && wanted == attribute->getValue()) found = true;
    }
  });
  return found;
}

bool QuvCallStateMachine::HasSdpAttribute(const SdpSession& sdp, int media_type, const char* name,
                                          const char* value) {
  bool found = false;
  ForMedia(sdp, media_type, true, [&](const SdpMedia& media) {
    for (const auto& attribute : media.attributes->entries) {
      if (Same(attribute->getName(), name) && std::strcmp(attribute->getValue(), value) == 0) found = true;
    }
  });
  return found;
}

bool QuvCallStateMachine::FindSdpAttrName(const SdpSession& sdp, int media_type, const char* name,
                                          std::string* values) {
  values->clear();
  bool found = false;
  ForMedia(sdp, media_type, true, [&](const SdpMedia& media) {
    for (const auto& attribute : media.attributes->entries) {
      if (!Same(attribute->getName(), name)) continue;
      values->append(attribute->getValue()).push_back(';');
      found = true;
    }
  });
  QUV_LOG_DEBUG("ret=%d,mediaType=%d,attrName=%s,attrValues=%s", found ? 1 : 0, media_type, name,
                Same(name, "crypto") ? "***" : values->c_str());
  return found;
}

bool QuvCallStateMachine::FindSdpAttrName(const SdpSession& sdp, int media_type, const char* name, int media_index,
                                          std::string* values) {
  values->clear();
  bool found = false;
  int count = 0;
  ForMedia(sdp, media_type, true, [&](const SdpMedia& media) {
    if (count++ != media_index) return;
    for (const auto& attribute : media.attributes->entries) {
      if (!Same(attribute->getName(), name)) continue;
      values->append(attribute->getValue()).push_back(';');
      found = true;
    }
  });
  QUV_LOG_DEBUG("mediaIndex=%d,ret=%d,mediaType=%d,attrName=%s,attrValues=%s", media_index, found ? 1 : 0,
                media_type, name, Same(name, "crypto") ? "***" : values->c_str());
  return found;
}

bool QuvCallStateMachine::GetSdpMediaFlag(const SdpSession& sdp, int media_type, const char* flag, bool* later) {
  static const char* const kFlags[] = {"recvonly", "sendonly", "sendrecv", "inactive", "rtcp-mux"};
  int which = -1;
  for (int i = 0; i < 5; ++i) {
    if (Same(flag, kFlags[i])) which = i;
  }
  if (which < 0) return false;
  auto read = [which](const SdpAttributes& a) {
    switch (which) {
      case 0: return a.isRecvOnly();
      case 1: return a.isSendOnly();
      case 2: return a.isSendRecv();
      case 3: return a.isInactive();
      default: return a.isRtcpMux();
    }
  };
  bool first = false, seen = false;
  ForMedia(sdp, media_type, true, [&](const SdpMedia& media) {
    if (!seen) {
      first = read(*media.attributes);
      seen = true;
    } else if (later != nullptr) {
      *later = read(*media.attributes);
    }
  });
  return first;
}

// --- the decoder ---

bool QuvCallStateMachine::DecodeSdpToSession(const SdpSession* sdp, Quvcallsession* s) {
  if (s == nullptr || sdp == nullptr) return false;
  std::string address;
  if (GetSdpConnectionAddress(*sdp, &address)) {
    s->m_RemoteAudioIP = s->m_RemoteVideoIP = s->m_RemoteShareIP = address;
    s->m_RemoteAudioRtcpIP = s->m_RemoteVideoRtcpIP = s->m_RemoteShareRtcpIP = address;
  }
  if (s->isOffer) {
    SdpDecodeAnswer(*sdp, s);
  } else {
    SdpDecodeOffer(*sdp, s);
  }
  return true;
}

namespace {

// SRTP of one medium of an answer: the peer's suite and key.
void AnswerSrtp(const SdpSession& sdp, int media_type, const std::string& transport, const std::string& local,
                QuvcallSessionSdp* s) {
  std::string crypto;
  if (transport != kSavp || local != kSavp ||
      !QuvCallStateMachine::FindSdpAttrName(sdp, media_type, "crypto", &crypto)) {
    return;
  }
  int suite = 0;
  std::string key;
  if (!ParseCrypto(crypto, &suite, &key)) return;
  if (media_type == kAudio) {
    s->SetAudioRemoteSrtp(transport, suite, key);
    QUV_LOG_INFO("SetAudioRemoteSrtp strTransportTyp=%s,mediaKeyType=%d,key=%s", transport.c_str(), suite, "***");
  } else {
    s->SetVideoRemoteSrtp(transport, suite, key);
    QUV_LOG_INFO("SetVideoRemoteSrtp strTransportTyp=%s,mediaKeyType=%d,key=%s", transport.c_str(), suite, "***");
  }
}

// SSRCs, rtcp-mux and RTCP of the audio media.
void AudioTail(const SdpSession& sdp, QuvcallSessionSdp* s, bool is_offer) {
  std::string values;
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kAudio, "ssrc", &values)) {
    ReadSsrcs(values, &s->m_LocalAudioSSRC, &s->m_RemoteAudioSSRC, "Audio");
  }
  if (QuvCallStateMachine::GetSdpMediaFlag(sdp, kAudio, "rtcp-mux")) {
    s->m_AudioRtcpMux = true;
    QUV_LOG_INFO("RemoteAudio m_isoffer=%d,rtcpmux=%d\r\n", is_offer ? 1 : 0, 1);
  }
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kAudio, "rtcp", &values)) {
    ReadRtcp(values, &s->m_RemoteAudioRtcpIP, &s->m_RemoteAudioRtcpPort, "SetRemoteRtcpIP rtcpip=%s",
             "SetRemoteAudioRtcpPort rtcpPort=%d");
  }
}

// SSRCs, rtcp-mux and RTCP of the main and the second video media.
void VideoTail(const SdpSession& sdp, QuvcallSessionSdp* s, bool is_offer) {
  std::string values;
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "ssrc", 0, &values)) {
    ReadSsrcs(values, &s->m_LocalVideoSSRC, &s->m_RemoteVideoSSRC, "Video");
  }
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "ssrc", 1, &values)) {
    ReadSsrcs(values, &s->m_LocalShareSSRC, &s->m_RemoteShareSSRC, "Share");
  }
  if (QuvCallStateMachine::GetSdpMediaFlag(sdp, kVideo, "rtcp-mux")) {
    s->m_VideoRtcpMux = true;
    s->m_ShareRtcpMux = true;
    QUV_LOG_INFO("RemoteVideo m_isoffer=%d,rtcpmux=%d\r\n", is_offer ? 1 : 0, 1);
  }
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "rtcp", 0, &values)) {
    ReadRtcp(values, &s->m_RemoteVideoRtcpIP, &s->m_RemoteVideoRtcpPort, "SetRemoteVideoRtcpIP rtcpIP=%s",
             "SetRemoteVideoRtcpPort rtcpPort=%d");
  }
  if (QuvCallStateMachine::FindSdpAttrName(sdp, kVideo, "rtcp", 1, &values)) {
    ReadRtcp(values, &s->m_RemoteShareRtcpIP, &s->m_RemoteShareRtcpPort, "SetRemoteShareRtcpIP rtcpIP=%s",
             "SetRemoteShareRtcpPort rtcpPort=%d");
  }
}

// Addresses, ports and the first format list of the video media; false
// without video.
bool VideoAddresses(const SdpSession& sdp, QuvcallSessionSdp* s, int* port, std::string* transport) {
  int share_port = 0;
  std::vector<int32_t> formats;
  std::string address;
  if (!QuvCallStateMachine::GetSdpVideoMedia(sdp, port, &share_port, &formats, &address, transport)) return false;
  s->m_VideoFormatlist.clear();
  if (address != kZeroAddress) {
    s->m_RemoteVideoIP = s->m_RemoteShareIP = address;
    s->m_RemoteVideoRtcpIP = s->m_RemoteShareRtcpIP = address;
  }
  s->m_RemoteVideoPort = static_cast<uint16_t>(*port);
  s->m_RemoteVideoRtcpPort = RtcpPortAfter(*port);
  if (share_port >= 1) {
    s->m_RemoteSharePort = static_cast<uint16_t>(share_port);
    s->m_RemoteShareRtcpPort = RtcpPortAfter(share_port);
  }
  QUV_LOG_INFO(" RemoteVideoPort=%d,RemoteSharePort=%d", s->m_RemoteVideoPort, s->m_RemoteSharePort);
  s->m_VideoFormatlist = formats;
  return true;
}

}  // namespace

void QuvCallStateMachine::SdpDecodeAnswer(const SdpSession& sdp, Quvcallsession* s) {
  int port = 0;
  std::vector<int32_t> formats;
  bool not_receiving = false;
  std::string transport;
  if (GetSdpAudioMedia(sdp, &port, &formats, &not_receiving, &transport)) {
    s->m_RemoteAudioPort = static_cast<uint16_t>(port);
    s->m_RemoteAudioRtcpPort = RtcpPortAfter(port);
    int payload = -1;
    static constexpr int kFixedOrder[] = {111, 113, 97, 8, 0, 18, 121, 122, 124};
    for (int pt : kFixedOrder) {
      if (IsPayloadInFormats(&formats, pt)) {
        s->m_RemoteRtpAudioPT = s->m_RtpAudioCodec = payload = pt;
        s->m_bHaveAudio = true;
        break;
      }
    }
    if (payload < 0) {
      struct ByName {
        const char* name;
        int rate;  // -1: any
        int codec;
      };
      static constexpr ByName kByName[] = {{"ilbc", -1, 97},    {"AMR", -1, 105},     {"SILK", 8000, 111},
                                           {"SILK", 16000, 113}, {"PCMA", -1, 8},      {"PCMU", -1, 0},
                                           {"G729", -1, 18},    {"OPUS", 8000, 121},  {"OPUS", 16000, 122},
                                           {"OPUS", 48000, 124}};
      for (const ByName& row : kByName) {
        payload = FindPayloadByNameAndRate(sdp, row.name, row.rate);
        if (payload >= 0) {
          s->m_RemoteRtpAudioPT = payload;
          s->m_RtpAudioCodec = row.codec;
          s->m_bHaveAudio = true;
          break;
        }
      }
    }
    s->m_bAudioNack = s->m_bAUDIO_RTCP_NACK && GetFeedBack(sdp, payload, kAudio);
    const int event_pt = FindPayloadByName(sdp, "telephone-event");
    if (event_pt >= 0) s->m_TelephoneEventPT = event_pt;
    std::string values;
    if (FindSdpAttrName(sdp, kAudio, "callid", &values)) s->m_SdpCallid = SingleValue(values);
    AnswerSrtp(sdp, kAudio, transport, s->m_sAudioLocalTransport, s);
    QUV_LOG_INFO("RemoteRtpAudioPT=%d,RtpAudioCodec=%d", s->m_RemoteRtpAudioPT, s->m_RtpAudioCodec);
    const int red = FindPayloadByName(sdp, "red");
    if (red >= 0) {
      s->m_RemoteRedPT = red;
      s->m_RemoteRedPayload = std::to_string(s->m_RemoteRtpAudioPT);
      QUV_LOG_INFO("red payload=%d,audio sPayload=%s", red, s->m_RemoteRedPayload.c_str());
    }
    AudioTail(sdp, s, true);
  }

  int video_port = 0;
  std::string video_transport;
  if (!VideoAddresses(sdp, s, &video_port, &video_transport)) {
    if (!s->m_bInviteHasSdp) s->callType = 0;
    return;
  }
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
  for (int index = 0; index < 2; ++index) {
    if (!s->m_HasX264) continue;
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
  for (int index = 0; index < 2; ++index) {
    if (!s->m_HasVP8) continue;
    const int pt = FindPayloadByNameInMedia(sdp, "VP8", kVideo, index);
    if (pt >= 0) choose(index, pt, 120);
  }
  s->m_bVideoNack = GetFeedBack(sdp, chosen, kVideo) && s->m_bVIDEO_RTCP_NACK;
  if (video_port == 0 || GetSdpMediaFlag(sdp, kVideo, "inactive")) s->callType = 0;
  AnswerSrtp(sdp, kVideo, video_transport, s->m_sVideoLocalTransport, s);
  VideoTail(sdp, s, true);
}

void QuvCallStateMachine::SdpDecodeOffer(const SdpSession& sdp, Quvcallsession* s) {
  int port = 0;
  std::vector<int32_t> formats;
  bool not_receiving = false;
  std::string transport;
  if (GetSdpAudioMedia(sdp, &port, &formats, &not_receiving, &transport)) {
    int pos121 = 0, pos122 = 0, pos18 = 0, pos0 = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
      const int pt = formats[i];
      QUV_LOG_DEBUG("formatList i=%d,rtpPayload=%d", static_cast<int>(i), pt);
      int* position = pt == 121 ? &pos121 : pt == 122 ? &pos122 : pt == 18 ? &pos18 : pt == 0 ? &pos0 : nullptr;
      if (position != nullptr && *position == 0) *position = static_cast<int>(i) + 1;
    }
    if (pos121 > 0 && pos122 > 0) {
      if (pos121 < pos122) s->m_AudioCodecPreference = 2;
    } else if (pos18 > 0 && pos0 > 0) {
      if (pos18 < pos0) s->m_AudioCodecPreference = 2;
    }
    s->m_RemoteAudioPort = static_cast<uint16_t>(port);
    s->m_RemoteAudioRtcpPort = RtcpPortAfter(port);
    s->m_RemoteCodecList.clear();

    std::string fmtp;
    FindSdpAttrName(sdp, kAudio, "fmtp", &fmtp);
    ForMedia(sdp, kAudio, false, [&](const SdpMedia& media) {
      for (const auto& map : media.attributes->rtpMaps) {
        const int pt = map->getPayloadType();
        if (!Same(map->getEncodingName(), "red")) {
          QuvRemoteCodec codec;
          codec.name = map->getEncodingName();
          codec.clockRate = map->getClockRate();
          codec.payloadType = pt;
          codec.nack = GetFeedBack(sdp, pt, kAudio);
          s->m_RemoteCodecList.push_back(codec);
          s->m_bHaveAudio = true;
          continue;
        }
        // The red fmtp value: its payload type, a blank and the list.
        const std::string marker = std::to_string(pt) + " ";
        for (size_t at = 0; (at = fmtp.find(marker, at)) != std::string::npos; at += marker.size()) {
          if (at != 0 && fmtp[at - 1] != ';') continue;
          const size_t from = at + marker.size();
          const size_t end = fmtp.find(';', from);
          s->m_RemoteRedPT = pt;
          s->m_RemoteRedPayload = fmtp.substr(from, end == std::string::npos ? std::string::npos : end - from);
          QUV_LOG_INFO("red payload=%d,audio sPayload=%s", pt, s->m_RemoteRedPayload.c_str());
          break;
        }
      }
    });
    struct Static {
      const char* name;
      int pt;
      int rate;
    };
    static constexpr Static kStatic[] = {{"PCMU", 0, 8000},   {"PCMA", 8, 8000},    {"G729", 18, 8000},
                                         {"SILK", 111, 8000}, {"SILK", 113, 16000}, {"OPUS", 121, 8000},
                                         {"OPUS", 122, 16000}, {"OPUS", 124, 48000}};
    for (const Static& row : kStatic) {
      if (!IsPayloadInFormats(&formats, row.pt) || s->hasCodecPT(row.pt)) continue;
      if (row.pt == 0) QUV_LOG_INFO("DecodeSdpToSession: rtpPayloadPCMU in\r\n");
      QuvRemoteCodec codec;
      codec.name = row.name;
      codec.clockRate = row.rate;
      codec.payloadType = row.pt;
      codec.nack = GetFeedBack(sdp, row.pt, kAudio);
      s->m_RemoteCodecList.push_back(codec);
      s->m_bHaveAudio = true;
    }
    std::string values;
    if (FindSdpAttrName(sdp, kAudio, "callid", &values)) s->m_SdpCallid = SingleValue(values);
    if (FindSdpAttrName(sdp, kAudio, "caller", &values)) s->m_SdpCaller = SingleValue(values);
    if (transport == kSavp && FindSdpAttrName(sdp, kAudio, "crypto", &values)) {
      s->SetAudioRemoteSrtp(transport, 0, values);
      QUV_LOG_INFO("SetAudioRemoteSrtp strTransportTyp=%s,mediaKeyType=%d,key=%s", transport.c_str(), 0, "***");
    }
    AudioTail(sdp, s, false);
  }

  int video_port = 0;
  std::string video_transport;
  if (VideoAddresses(sdp, s, &video_port, &video_transport)) {
    std::string fmtp;
    FindSdpAttrName(sdp, kVideo, "fmtp", &fmtp);
    int index = 0;
    for (const auto& media : sdp.media) {
      if (media->mediaType != kVideo || !HasAttributes(*media)) continue;
      if (media->port == 0) {
        s->m_bHaveVideo = false;
        continue;
      }
      for (const auto& map : media->attributes->rtpMaps) {
        QuvRemoteCodec codec;
        codec.name = map->getEncodingName();
        codec.clockRate = map->getClockRate();
        codec.payloadType = map->getPayloadType();
        codec.nack = GetFeedBack(sdp, codec.payloadType, kVideo);
        codec.mediaIndex = index;
        std::string profile;
        if (Same(codec.name.c_str(), "H264") && ProfileOf(fmtp, codec.payloadType, &profile)) {
          unsigned indication = 0, compatibility = 0;
          const size_t at = profile.find('=');
          if (std::sscanf(profile.c_str() + at + 1, "%02X%02X", &indication, &compatibility) == 2) {
            codec.profileIndication = static_cast<int32_t>(indication);
            codec.profileCompatibility = static_cast<int32_t>(compatibility);
          }
          QUV_LOG_INFO("PayloadType=%d,sFmtp=%s,mProfileIndication=%02X,mProfileCompatibility=%02X",
                       codec.payloadType, profile.c_str(), indication, compatibility);
        }
        s->m_RemoteCodecList.push_back(codec);
        s->m_bHaveVideo = true;
      }
      ++index;
    }
    struct StaticVideo {
      const char* name;
      int pt;
      int indication;
    };
    static constexpr StaticVideo kStaticVideo[] = {{"H264", 96, 0}, {"VP8", 120, 0}, {"H264", 97, 100}};
    for (const StaticVideo& row : kStaticVideo) {
      // A closed first video line lists formats it will not receive.
      if (video_port == 0) break;
      if (!IsPayloadInFormats(&s->m_VideoFormatlist, row.pt) || s->hasCodecPT(row.pt)) continue;
      QuvRemoteCodec codec;
      codec.name = row.name;
      codec.clockRate = 90000;
      codec.payloadType = row.pt;
      codec.nack = GetFeedBack(sdp, row.pt, kVideo);
      codec.profileIndication = row.indication;
      s->m_RemoteCodecList.push_back(codec);
      s->m_bHaveVideo = true;
    }
    std::string values;
    if (video_transport == kSavp && FindSdpAttrName(sdp, kVideo, "crypto", &values)) {
      s->SetVideoRemoteSrtp(video_transport, 0, values);
      QUV_LOG_INFO("SetVideoRemoteSrtp strTransportTyp=%s,mediaKeyType=%d,key=%s", video_transport.c_str(), 0,
                   "***");
    }
  }
  VideoTail(sdp, s, false);
}

// --- INFO bodies and user data ---

int QuvCallStateMachine::ProcessInfoToSession(const CallMsg& msg, Quvcallsession* session) {
  if (session == nullptr) return -1;
  if (msg.GetId() != CallMsg_ProtoBuf_Info) return -2;
  int ret = 0;
  if (msg.m_Cause == "0") {
    // A far end's body reaches the recursive reader only within its depth;
    // UTF-8 is read as written, other text byte by byte with its
    // references as UTF-8.
    const std::string body(WithoutUtf8Bom(msg.m_QorCustomData));
    const bool readable = XmlDepthAllowed(body);
    TiXmlDocument document;
    if (readable && IsValidUtf8(body)) {
      document.Parse(body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    } else if (readable) {
      document.Parse(XmlReferencesAsUtf8(body).c_str(), nullptr, TIXML_ENCODING_LEGACY);
    }
    if (!readable || document.Error()) {
      ret = -3;
    } else if (const TiXmlElement* root = document.RootElement()) {
      const std::string name = root->Value() != nullptr ? root->Value() : "";
      if (name == "media_control") {
        for (const TiXmlElement* vc = root->FirstChildElement("vc_primitive"); vc != nullptr && ret == 0;
             vc = vc->NextSiblingElement("vc_primitive")) {
          for (const TiXmlElement* to = vc->FirstChildElement("to_encoder"); to != nullptr && ret == 0;
               to = to->NextSiblingElement("to_encoder")) {
            if (to->FirstChildElement("picture_fast_update") != nullptr) ret = 1;
          }
        }
      } else if (name == "hold_info") {
        for (const TiXmlElement* status = root->FirstChildElement("status"); status != nullptr;
             status = status->NextSiblingElement("status")) {
          const char* text = status->GetText();
          if (text == nullptr) continue;
          if (std::strcmp(text, "Hold") == 0) {
            ret = 2;
            break;
          }
          if (std::strcmp(text, "Unhold") == 0) {
            ret = 3;
            break;
          }
        }
      }
    } else {
      ret = -3;
    }
  }
  QUV_LOG_INFO("ProcessInfoToSession ret=%d\r\n", ret);
  return ret;
}

void QuvCallStateMachine::ProcessCallEvtUserData(const std::string& text) {
  if (text.empty()) return;
  std::map<std::string, std::string> items;
  ParseKeyValueList(text, items, false);
  auto value = [&items](const char* key) {
    auto it = items.find(key);
    return it == items.end() ? std::string() : it->second;
  };
  std::lock_guard<std::mutex> guard(record_ids_lock_);
  m_recordConfId = value("conf");
  m_selfuuid = value("selfuuid");
  m_partneruuid = value("partneruuid");
  QUV_LOG_INFO("m_recordConfId=%s,m_selfuuid=%s,m_partneruuid=%s\r\n", m_recordConfId.c_str(), m_selfuuid.c_str(),
               m_partneruuid.c_str());
}

void QuvCallStateMachine::GetRecordIds(std::string* conf, std::string* self, std::string* partner,
                                       std::string* gateway) const {
  std::lock_guard<std::mutex> guard(record_ids_lock_);
  if (conf != nullptr) *conf = m_recordConfId;
  if (self != nullptr) *self = m_selfuuid;
  if (partner != nullptr) *partner = m_partneruuid;
  if (gateway != nullptr) *gateway = crgwId;
}

void QuvCallStateMachine::SetRecordGateway(const std::string& gateway) {
  std::lock_guard<std::mutex> guard(record_ids_lock_);
  crgwId = gateway;
}

}  // namespace vantor
