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
    s->m_RemoteVideoRtcpPort = static_cast<uint16_t>(video_port + 1);
    if (share_port > 0) {
      s->m_RemoteSharePort = static_cast<uint16_t>(share_port);
      s->m_RemoteShareRtcpPort = static_cast<uint16_t>(share_port + 1);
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
    s->m_bVideoNack = GetFeedBack(sdp, chosen, kVideo) && s->m_bVideoNack;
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
      s->m_RemoteShareRtcpPort = static_cast<uint16_t>(share_port + 1);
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
