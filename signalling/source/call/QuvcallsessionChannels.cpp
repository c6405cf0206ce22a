// A call session's media channels outside the state handlers: deleting them
// with their devices, moving the sending to and from the P2P path, and the
// INFO key-frame requests and NACK settings, with the dual-stream thread that
// repeats the INFO while a share lasts.
#include "call/Quvcallsession.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"

namespace vantor {
namespace {

// A label of 12 gives "<media_stream> 12 < / media_stream>". BuildINFO puts the result into the %s
// of the body below.
constexpr char kInfoStreamFormat[] = "<media_stream> %s < / media_stream>";
constexpr char kInfoBodyFormat[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><media_control><vc_primitive><to_encoder><picture_fast_update> "
    "%s</picture_fast_update>   </to_encoder>  </vc_primitive></media_control>";

}  // namespace

// --- deleting the channels ---

void Quvcallsession::DeleteChannel() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // Held until the function returns, so code taking the same lock can't run between two of these
  // steps. lock_ is taken inside it twice below; code that needs both must take them in this
  // order, or two threads can deadlock.
  std::lock_guard<std::recursive_mutex> exit_guard(m_pCallMod->session_exit_lock_);
  media->QuvML_audio_stop_send(m_channelid);
  media->QuvML_audio_stop_receive(m_channelid);
  // The recording is stopped without a channel id, so it isn't tied to one channel. A second run
  // finds m_channelid at -1 and leaves the recording alone.
  if (m_channelid != -1) media->QuvML_audio_stop_record();
  media->QuvML_audio_stop_playout(m_channelid);
  if (HaveVideo()) {
    media->QuvML_stop_record_screen(m_channelid);
    media->QuvML_stop_record_remote_video(m_channelid, m_channelidVideo);
    media->QuvML_stop_record_local_video(m_channelid, m_channelidVideo);
    media->QuvML_video_stop_receive(m_channelidVideo);
    media->QuvML_video_stop_send(m_channelidVideo);
    if (m_deviceidVideo > 0) {
      QUV_LOG_INFO("m_deviceidVideo > 0, Relase Camera Resource");
      media->QuvML_stop_render(m_channelidVideo, m_deviceidVideo);
      media->QuvML_enable_EnableBeautyFilter(m_deviceidVideo, 0);
      media->QuvML_stop_capture(m_deviceidVideo);
      media->QuvML_release_capture_device(m_deviceidVideo);
      {
        std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
        // capture_id_ is cleared just when it still names this call's camera, so a device stored
        // there since then is kept.
        if (m_pCallMod->capture_id_ == m_deviceidVideo) m_pCallMod->capture_id_ = -1;
      }
      m_deviceidVideo = -1;
    }
    media->QuvML_video_stop_receive(m_channelidShare);
    media->QuvML_video_stop_send(m_channelidShare);
    if (m_deviceidShare >= 0) {
      media->QuvML_stop_render(m_channelidShare, m_deviceidShare);
      media->QuvML_disconnect_desktop_captureDevice(m_channelidShare);
      QUV_LOG_INFO("QuvML_stop_desktop_share_capture before");
      media->QuvML_stop_desktop_capture(m_deviceidShare);
      m_pCallMod->local_share_ = false;
      QUV_LOG_INFO("QuvML_stop_desktop_share_capture end,m_bEnableLocalShare=false");
    }
    m_deviceidShare = -1;
    QUV_LOG_INFO("channelId=%d\n", m_channelidVideo);
    // The id is passed by address, then set to -1 below whatever was written through the pointer.
    // OpenVideoChannel takes an id of 0 or more as an open channel, so a stale one would be used
    // again after its deletion.
    media->QuvML_delete_channel(&m_channelidVideo, true);
    QUV_LOG_INFO("channelId=%d\n", m_channelidShare);
    media->QuvML_delete_channel(&m_channelidShare, true);
    m_channelidVideo = -1;
    m_channelidShare = -1;
    m_bIsPolyomShareing = false;
  }
  media->QuvML_delete_channel(&m_channelid, false);
  m_channelid = -1;
  // The views are shared with the machine, so they change under lock_. The local view at index 1
  // keeps its value, and SetUpCamera reads it when it attaches a camera.
  std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
  // views_: remote, local, remote share, local share.
  m_pCallMod->views_[3] = 0;
  m_pCallMod->views_[0] = 0;
}

// --- P2P path ---

void Quvcallsession::alterUdpSendP2P(bool to_p2p) {
  // Sending stops on the call's media, gets a new destination and starts again; receiving is left
  // alone. Audio and video choose separately, so audio can go to the P2P address while video,
  // lacking a usable one, stays on the negotiated address.
  QUV_LOG_INFO("<%s> bP2P=%d", m_callid.c_str(), to_p2p ? 1 : 0);
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // Type is 0 for audio and 1 for video. The p2p value tells which path was taken, not which was
  // asked for: with to_p2p true but no selected address it is 0.
  auto report = [&](int type, const std::string& ip, int port, int p2p) {
    QUV_LOG_INFO("<%s>CallEvt_MediaDestinationChanged type=%d,ip=%s,port=%d,p2p=%d", m_callid.c_str(), type,
                 ip.c_str(), port, p2p);
    m_pCallMod->CallEvt_MediaDestinationChanged(m_callid.c_str(), type, ip.c_str(), port, p2p);
  };
  media->QuvML_audio_stop_send(m_channelid);
  if (HaveVideo()) media->QuvML_video_stop_send(m_channelidVideo);
  QuvcallP2P::Addresses addresses;
  if (m_pP2P != nullptr) addresses = m_pP2P->addresses();
  const P2PAddress* selected = m_pP2P != nullptr ? addresses.selected : nullptr;
  // In the selected addresses, indexes 1 and 2 are audio RTP and RTCP, and 3 and 4 are video RTP
  // and RTCP.
  if (to_p2p && selected != nullptr && selected[1].port > 0 && !selected[1].ip.empty()) {
    media->QuvML_audio_set_send_destination(m_channelid, selected[1].port, selected[1].ip.c_str(), -1,
                                            selected[2].port, selected[2].ip.c_str());
    report(0, selected[1].ip, selected[1].port, 1);
  } else {
    // With rtcp-mux, RTCP shares the RTP port: a remote port of 5004 is used for both. Without it
    // the separately negotiated RTCP port applies.
    const int rtcp = m_AudioRtcpMux ? m_RemoteAudioPort : m_RemoteAudioRtcpPort;
    media->QuvML_audio_set_send_destination(m_channelid, m_RemoteAudioPort, m_RemoteAudioIP.c_str(), -1, rtcp,
                                            m_RemoteAudioRtcpIP.c_str());
    report(0, m_RemoteAudioIP, m_RemoteAudioPort, 0);
  }
  media->QuvML_set_packet_timeout_noti(m_channelid, m_pCallMod->mediaPacketTimeout());
  media->QuvML_audio_start_send(m_channelid);
  if (!HaveVideo()) return;
  if (to_p2p && selected != nullptr && selected[3].port > 0 && !selected[3].ip.empty()) {
    media->QuvML_video_set_send_destination(m_channelidVideo, selected[3].ip.c_str(),
                                            static_cast<uint16_t>(selected[3].port),
                                            static_cast<uint16_t>(selected[4].port), selected[4].ip.c_str());
    report(1, selected[3].ip, selected[3].port, 1);
  } else {
    const int rtcp = m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoRtcpPort;
    media->QuvML_video_set_send_destination(m_channelidVideo, m_RemoteVideoIP.c_str(), m_RemoteVideoPort,
                                            static_cast<uint16_t>(rtcp), m_RemoteVideoRtcpIP.c_str());
    report(1, m_RemoteVideoIP, m_RemoteVideoPort, 0);
  }
  media->QuvML_video_start_send(m_channelidVideo);
}

void Quvcallsession::SendP2PReinvite() {
  // Values other than 0 and 5 are kept, so a call whose second stream is up (6 or 7) doesn't lose
  // that mark by sending this re-INVITE.
  if (TalkSubStat == 0 || TalkSubStat == 5) TalkSubStat = 5;
  CallMsg invite = MakeEvent(CallMsg_User_Invite);
  // Types above 2 go out as 1, so a call of type 7 is sent as 1 while m_CallType itself stays 7.
  invite.m_CallType = m_CallType > 2 ? 1 : m_CallType;
  invite.m_pData = std::make_unique<SdpSession>();
  m_pCallMod->BuilderTalkingP2PSdpRequest(invite.m_pData.get(), this);
  SendEvent(invite, false);
}

// --- INFO and NACK ---

void Quvcallsession::BuildINFO(bool share) {
  QUV_LOG_INFO("<%s>", m_callid.c_str());
  CallMsg info = MakeEvent(CallMsg_User_Info);
  info.m_Cause = "1";
  // Stays empty when neither label is known, and the body then has no media_stream element. If
  // just the other stream has a label, the element is sent with blank text.
  char stream[64] = {};
  if (m_RemoteVideoLabel > 0 || m_RemoteShareLabel > 0) {
    const int label = share ? m_RemoteShareLabel : m_RemoteVideoLabel;
    char text[16] = {};
    if (label > 0) std::snprintf(text, sizeof text, "%d", label);
    std::snprintf(stream, sizeof stream, kInfoStreamFormat, text);
  }
  // The fixed text and the longest label come to under 220 characters, so nothing is cut off.
  char body[500];
  std::snprintf(body, sizeof body, kInfoBodyFormat, stream);
  QUV_LOG_INFO("customdata=<%s>", body);
  info.m_QorCustomData = body;
  SendEvent(info, true);
}

void Quvcallsession::SetNackStatus(int32_t channel) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  const int nack = m_pCallMod->video_nack_;
  const bool mosaic = m_pCallMod->shieldMosaic();
  // NACK goes on when video has no rtcp-fb, when the setting is 2, or when it is 1 in a
  // conference. With rtcp-fb and a setting of 1, a call with an empty m_confId therefore gets it
  // off.
  if (!m_bVideoRtcpFb || nack == 2 || (nack == 1 && !m_confId.empty())) {
    QUV_LOG_INFO("channelid %d NACK start", channel);
    media->QuvML_set_NACK_status_video(channel, true);
    media->QuvML_set_RTCP_status_video(channel, 2);
    if (mosaic) {
      QUV_LOG_INFO("m_pCallMod->m_bShieldMosaic 1 is ture");
      media->QuvML_set_shield_mosaic(channel, true);
    } else {
      media->QuvML_set_shield_mosaic(channel, false);
    }
    return;
  }
  // Off on the channel given: the camera channel is not always the one.
  media->QuvML_set_NACK_status_video(channel, false);
  QUV_LOG_INFO("m_pCallMod->m_bShieldMosaic 2 is ture");
  // Without NACK the shield goes on whatever shieldMosaic() returned; that setting counts just in
  // the branch above.
  media->QuvML_set_shield_mosaic(channel, true);
}

unsigned DoPolycomSendInfoProcessTherad(void* arg) {
  auto* session = static_cast<Quvcallsession*>(arg);
  QUV_LOG_INFO("DoPolycomSendInfoProcessTherad Start, m_bIsPolyomShareing=%d\n",
               session->m_bIsPolyomShareing.load() ? 1 : 0);
  while (session->m_bIsPolyomShareing) {
    session->BuildINFO(true);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    session->BuildINFO(false);
    std::this_thread::sleep_for(std::chrono::seconds(9));
  }
  QUV_LOG_INFO("m_bIsPolyomShareing=PROCESS_STATUS_OVER\n");
  return 0;
}

}  // namespace vantor
