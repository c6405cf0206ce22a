// Setting up a call session: the outgoing side's INVITE, local receivers,
// camera and early media until the far end answers, and the answering side
// from the incoming INVITE through ringing and our 200 OK to the ACK or the
// refusal.
#include "call/Quvcallsession.h"

#include <strings.h>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineSdpRead.h"
#include "call/QuvcallProtobufLayer.h"

namespace vantor {

// --- outgoing set-up ---

namespace {
// Set-up timers when the machine has no set-up time-out of its own.
constexpr int kInviteWaitMs = 90000;
constexpr int kAlertingWaitMs = 70001;
constexpr uint32_t kUserInviteStatus = 0;
// A local receiver refused on its first port tries this many more.
constexpr int kLocalReceiverRetries = 50;
// An internal call's media is never timed out (one day).
constexpr int kInternalPacketTimeoutS = 86400;
constexpr int kUserAnswerWaitMs = 60000;
constexpr int kAckWaitMs = 20000;
// The SIP codes for a request time-out and a decline. The first answers an invite the user left
// ringing; the second is sent when the ACK doesn't come, or for a refusal that carries no status
// of its own.
constexpr uint32_t kRequestTimeoutStatus = 408;
constexpr uint32_t kDeclineStatus = 603;

// "confpwd=" values are not written to the trace.
std::string HidePassword(const std::string& text) {
  // Works on a copy, so the caller's text keeps its passwords. "a=1;confpwd=x;b=2" becomes
  // "a=1;confpwd=***;b=2"; a value without a closing ';' is masked to the end of the text.
  std::string out = text;
  size_t at = 0;
  while ((at = out.find("confpwd=", at)) != std::string::npos) {
    // Steps over the 8 characters of the key. Without this the next search would find the same key
    // again and the loop would not end.
    at += 8;
    const size_t end = out.find(';', at);
    out.replace(at, (end == std::string::npos ? out.size() : end) - at, "***");
  }
  return out;
}
}  // namespace

int Quvcallsession::HandleEnterOutSendInviteWaitCTAlerting(CallMsg& message) {
  QUV_CATEGORY_LOG("CallSession", spdlog::level::debug, "Enter out send invite wait alerting, msgid=({})",
                   message.GetId());
  m_isInternalCall = message.m_isInternalCall;
  // A called name containing "conf" is used as the conference id. A filled m_confId later skips
  // the microphone permission check, and lets the camera start at set-up just when videoLive()
  // holds. Outside a conference, a RED setting of 2 turns audio RED off for the call.
  if (m_Called.find("conf") != std::string::npos) {
    m_confId = m_Called;
  } else {
    int red = 0;
    m_pCallMod->getCodecRed(&red);
    if (red == 2) m_bAudioRed = false;
  }
  CallMsg invite(CallMsg_User_Invite, kUserInviteStatus);
  invite.m_callid = m_callid;
  invite.m_Caller = m_Caller;
  invite.m_Called = m_Called;
  invite.m_disnumber = m_disnumber;
  invite.m_toThird = message.m_toThird;
  invite.m_clientRole = message.m_clientRole;
  // Local types from 3 up are sent as 1, so 7 goes out as 1 while 0, 1 and 2 are sent unchanged.
  // The BFCP mark set below sets types 6 to 8 apart from a plain type 1.
  invite.m_CallType = m_CallType >= 3 ? 1 : m_CallType;
  invite.m_isInternalCall = m_isInternalCall;
  std::string user_data = inviteUserData;
  if (strcasecmp(m_pCallMod->srtpProfile().c_str(), "RTP/SAVP") == 0) {
    // Entries end with ';', so a missing one is added first: "a=1" becomes "a=1;rtpprofile=1;".
    // Without it the new entry would run into the last value.
    if (!user_data.empty() && user_data.back() != ';') user_data += ';';
    user_data += "rtpprofile=1;";
    QUV_LOG_INFO("<%-64s>m_UserDataForInvite=%s", m_callid.c_str(), HidePassword(user_data).c_str());
  }
  invite.m_UserDataForInvite = user_data;
  if (m_CallType == 6 || m_CallType == 7 || m_CallType == 8) invite.m_isBfcp = 1;
  invite.m_pData = std::make_unique<SdpSession>();
  // Must come before the description is built, because binding may move the call to other local
  // ports. On failure the internal error is already queued and is handled on leaving this state,
  // so neither the invite nor the timer is started.
  if (!SetUpOutgoingMedia(message.m_bIPv6)) return 0;
  m_pCallMod->BuilderSdpRequest(invite.m_pData.get(),
                                HaveVideo() ? QuvCallStateMachine::kSdpMediaAudio | QuvCallStateMachine::kSdpMediaVideo
                                            : QuvCallStateMachine::kSdpMediaAudio,
                                this);
  if (!m_protoRouter.empty()) invite.m_protoRouter = m_protoRouter;
  QuvProtolBufCallLayer layer;
  const uint32_t clientno = m_pCallMod->GetTCPmsgId();
  layer.SendDataProcess(clientno, invite);
  PutReqMessage(layer.m_req, invite);
  QUV_CATEGORY_LOG("CallSession", spdlog::level::info, "Send call invite, clientno=({})", clientno);
  QUV_LOG_INFO("<%-64s>HandleEnterOutSendInviteWaitCTAlerting,m_CallType=%d\r\n", m_callid.c_str(), m_CallType);
  // Early media starts before an answer, with codec entry 0 and the remote address the session
  // holds at this point. The exit handler stops it, and the alerting state starts it again. The
  // codec is a copy, so nothing written through the pointer reaches the machine's entry.
  if (invite.m_CallType == 2) {
    QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
    if (const QuvMediaAudioCodec* entry = m_pCallMod->GetCodecInst(0)) {
      QuvMediaAudioCodec codec = *entry;
      media->QuvML_set_send_codec_audio(m_channelid, &codec);
      media->QuvML_set_receive_playloadType_audio(m_channelid, &codec);
    }
    media->QuvML_audio_set_send_destination(m_channelid, m_RemoteAudioPort, m_RemoteAudioIP.c_str(), -1,
                                            m_RemoteAudioRtcpPort, m_RemoteAudioRtcpIP.c_str());
    media->QuvML_set_VAD_status(m_channelid, m_pCallMod->vadOn());
    StartEarlyMedia();
  }
  const int timeout = m_pCallMod->sipCallTimeoutMs();
  // A positive time-out from the machine replaces the default; 0 or less gives 90 seconds.
  StartCallTimer(timeout > 0 ? timeout : kInviteWaitMs);
  return 0;
}

int Quvcallsession::BindLocalReceiver(int32_t channel, bool video, uint16_t* port, bool ipv6) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  auto bind = [&] {
    // Video binds a pair of ports, such as 5004 and 5005, while audio passes the same number
    // twice.
    return video ? media->QuvML_video_set_local_receiver(channel, *port, *port + 1, ipv6)
                 : media->QuvML_set_local_receiver(channel, *port, *port, ipv6);
  };
  int ret = bind();
  // With the first try this makes at most 51 binds, and a nonzero result leads to another port.
  // *port holds the last port tried, even after failure, so callers must copy it after this call
  // and not before.
  for (int retry = 0; ret != 0 && retry < kLocalReceiverRetries; ++retry) {
    *port = static_cast<uint16_t>(m_pCallMod->GetLocalRtpPort(0));
    ret = bind();
  }
  return ret;
}

bool Quvcallsession::OpenVideoChannel(int32_t* channel, const char* failure_line) {
  if (*channel >= 0) return true;  // the machine opened it with the call
  // Despite its name this call opens video channels too; the second argument, true here and false
  // for audio, makes the difference.
  const int ret = m_pCallMod->mediaLayer()->QuvML_audio_create_channel(channel, true);
  if (ret >= 0 && *channel >= 0) return true;
  // The line is used as a printf format, so a caller's text must take a string and then an int:
  // the call id and the result.
  QUV_LOG_ERR(failure_line, m_callid.c_str(), ret);
  SendInternalError(0);
  return false;
}

bool Quvcallsession::SetUpOutgoingMedia(bool ipv6) { return SetUpCallMedia(ipv6, false); }

bool Quvcallsession::SetUpCallMedia(bool ipv6, bool answering) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // Call type 3 has no audio, so it skips the audio channel, the permission check and the audio
  // port. DeclinesAudio makes the same exception.
  if (m_CallType != 3) {
    if (m_channelid < 0) {
      const int ret = media->QuvML_audio_create_channel(&m_channelid, false);
      if (ret < 0 || m_channelid < 0) {
        QUV_LOG_ERR("<%-64s>QuvML_audio_create_channel,audio,ret=%d", m_callid.c_str(), ret);
        if (!answering) {
          QUV_CATEGORY_LOG("CallSession", spdlog::level::err, "callid ({}) Create audio channel failed, ret=({})",
                           m_callid, ret);
        }
        SendInternalError(0);
        return false;
      }
    }
    // Applies to outgoing calls outside a conference. The code queued on failure becomes the
    // hang-up reason in HandleExitOutSendInviteWaitCTAlerting: 171514 is reported as it is,
    // whereas an internal error queued with 0 is reported as 171505.
    if (!answering && m_confId.empty()) {
      bool permitted = true;
      const int ret = media->QuvML_Check_Record_Permission(&permitted);
      if (ret < 0 || !permitted) {
        QUV_LOG_ERR("<%-64s>,checkRecordPermission,audio,ret=%d,bRecordEnabled=%d", m_callid.c_str(), ret,
                    permitted ? 1 : 0);
        SendInternalError(171514);
        return false;
      }
    }
    // The one-day limit covers an internal call on the outgoing side alone; the answering side
    // uses the machine's time-out even when the call is internal.
    media->QuvML_set_packet_timeout_noti(m_channelid, !answering && m_isInternalCall != 0
                                                          ? kInternalPacketTimeoutS
                                                          : m_pCallMod->mediaPacketTimeout());
    m_LocalAudioPort = static_cast<uint16_t>(m_pCallMod->GetLocalRtpPort(1));
    const int ret = BindLocalReceiver(m_channelid, false, &m_LocalAudioPort, ipv6);
    // Copied after the bind, since a refused port may have been replaced. The description has to
    // name the port that was really bound.
    m_nAudioPort = m_LocalAudioPort;
    audioRtpPort = m_LocalAudioPort;
    if (ret < 0) {
      QUV_LOG_ERR("<%-64s>QuvML_set_local_receiver,audio,ret=%d", m_callid.c_str(), ret);
      SendInternalError(0);
      return false;
    }
  }
  if (!HaveVideo()) return true;
  m_LocalVideoPort = static_cast<uint16_t>(m_pCallMod->GetLocalRtpPort(2));
  m_nVideoPort = m_LocalVideoPort;
  videoRtpPort = m_LocalVideoPort;
  // Types 1 and 5 to 8 open the camera channel, and types 3 and 4 the share channel alone. Types 5
  // to 8 also open the share channel further down, as a second stream.
  const bool camera = m_CallType == 1 || (m_CallType >= 5 && m_CallType <= 8);
  // An outgoing call with video needs H.264, its high profile or VP8 before it may offer video.
  // The answering side skips this check.
  const bool no_video_codec = !answering && !m_HasX264 && !m_HasX264_HIGH && !m_HasVP8;
  const char* share_failure = answering
                                  ? "<%-64s>HandleEnterSend200WaitACK,QuvML_audio_create_channel,video,ret=%d"
                                  : "<%-64s>HandleEnterOutSendInviteWaitCTAlerting,QuvML_audio_create_channel,video,ret=%d";
  if (camera) {
    if (!OpenVideoChannel(&m_channelidVideo, answering ? "<%-64s>QuvML_audio_create_channel,video,ret=%d"
                                                       : "<%-64s>HQuvML_audio_create_channel,video,ret=%d")) {
      return false;
    }
    const int ret = BindLocalReceiver(m_channelidVideo, true, &m_LocalVideoPort, ipv6);
    m_nVideoPort = m_LocalVideoPort;
    videoRtpPort = m_LocalVideoPort;
    if (ret < 0) {
      QUV_LOG_ERR("<%-64s>QuvML_video_set_local_receiver,video,ret=%d", m_callid.c_str(), ret);
      SendInternalError(0);
      return false;
    }
    if (no_video_codec) {
      QUV_LOG_ERR("<%-64s>HaveVideo=%d,m_HasX264=%d,m_HasVP8=%d,m_HasX264_HIGH=%d", m_callid.c_str(), 1, 0, 0, 0);
      SendInternalError(0);
      return false;
    }
    // An answered call whose invite had no SDP doesn't open its camera yet: what the far end
    // accepts is known when the ACK brings its description, and HandleExitSend200WaitACK then
    // calls SetUpCamera. In an outgoing conference call the camera waits on videoLive().
    const bool wanted = answering ? m_bHasSdp : (m_confId.empty() || m_pCallMod->videoLive());
    if (wanted) SetUpCamera(answering);
  } else if (m_CallType == 3 || m_CallType == 4) {
    if (!OpenVideoChannel(&m_channelidShare, share_failure)) return false;
    const int scale = media->QuvML_set_frame_scale_type(m_channelidShare, 1);
    QUV_LOG_INFO("<%-64s>set_frame_scale_type,share,type=1,ret=%d", m_callid.c_str(), scale);
    // In types 3 and 4 the share is the call's one video stream, so it receives on the video port.
    // Types 5 to 8 already use that port for the camera and take a separate one for the share
    // below.
    BindLocalReceiver(m_channelidShare, true, &m_LocalVideoPort, ipv6);
    m_nVideoPort = m_LocalVideoPort;
    videoRtpPort = m_LocalVideoPort;
    if (no_video_codec) {
      QUV_LOG_ERR("<%-64s>HandleEnterOutSendInviteWaitCTAlerting,ERR,HaveVideo=%d,m_HasX264=%d,m_HasVP8=%d,"
                  "m_HasX264_HIGH=%d",
                  m_callid.c_str(), 1, 0, 0, 0);
      SendInternalError(0);
      return false;
    }
  }
  if (m_CallType >= 5 && m_CallType <= 8) {
    if (!OpenVideoChannel(&m_channelidShare, share_failure)) return false;
    media->QuvML_set_frame_scale_type(m_channelidShare, 1);
    m_LocalSharePort = static_cast<uint16_t>(m_pCallMod->GetLocalRtpPort(0));
    BindLocalReceiver(m_channelidShare, true, &m_LocalSharePort, ipv6);
    m_nSharePort = m_LocalSharePort;
  }
  return true;
}

void Quvcallsession::SetUpCamera(bool answering) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  intptr_t local_view = 0;
  std::string file;
  int rotation = -1;
  bool beauty = false;
  {
    // The settings are copied together under lock_, which is released before the media calls. The
    // rest of the method works from these copies, so a change made meanwhile doesn't reach this
    // set-up.
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    local_view = m_pCallMod->views_[1];
    file = m_pCallMod->capture_source_file_;
    rotation = m_pCallMod->camera_rotate_;
    beauty = m_pCallMod->video_filter_ == 1;
  }
  auto show_local = [&](int ret) {
    QUV_LOG_INFO("QuvML_set_local_video_window,ret=%d,deviceid=%d,m_localView=%d", ret, m_deviceidVideo,
                 static_cast<int>(local_view));
  };
  // In mode 1 a file feeds the video channel in place of a camera. This path returns early: it
  // needs no camera record, applies no rotation or beauty filter, and leaves capture_id_ alone.
  if (m_pCallMod->capture_source_mode_ == 1) {
    media->QuvML_allocate_capture_file(&m_deviceidVideo, file.c_str());
    media->QuvML_connect_capture_device(m_deviceidVideo, m_channelidVideo);
    if (local_view != 0) {
      const int ret = media->QuvML_set_local_video_window(m_deviceidVideo, reinterpret_cast<void*>(local_view));
      if (answering) {
        QUV_LOG_INFO("QuvML_set_local_video_window,deviceid=%d,m_localView=%d", m_deviceidVideo,
                     static_cast<int>(local_view));
      } else {
        show_local(ret);
      }
    }
    return;
  }
  const CameraInfo* info = m_pCallMod->GetCurrentCameraInfo();
  // Without a current camera the call goes on with its video channel but no capture device; this
  // is not reported as an error.
  if (info == nullptr) return;
  std::string id;
  int index = 0;
  {
    // The id and index are copied under lock_, so the calls below don't read the machine's camera
    // record while another thread changes it.
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    id = info->id;
    index = info->index;
  }
  QUV_LOG_INFO("cameraInfo,m_channelidVideo=%d,index=%d,id=%s", m_channelidVideo, index, id.c_str());
  media->QuvML_allocate_capture_device(id.c_str(), static_cast<int>(id.size()), &m_deviceidVideo);
  {
    // The machine's camera operations act on the call's camera.
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    m_pCallMod->capture_id_ = m_deviceidVideo;
  }
  media->QuvML_set_no_camera_capture_cb(m_deviceidVideo, &QuvCallStateMachine::AdapterNoCamera);
  media->QuvML_enable_EnableBeautyFilter(m_deviceidVideo, beauty ? 1 : 0);
  media->QuvML_connect_capture_device(m_deviceidVideo, m_channelidVideo);
  // A set rotation wins over the reported orientation. With camera_rotate_ at 90 the frames turn
  // by 90; with -1 and a reported 270 they turn by 270.
  int orientation = rotation;
  media->QuvML_getOrientation(id.c_str(), &orientation);
  media->QuvML_set_rotate_captured_frames(m_deviceidVideo, rotation == -1 ? orientation : rotation);
  if (local_view != 0) {
    show_local(media->QuvML_set_local_video_window(m_deviceidVideo, reinterpret_cast<void*>(local_view)));
  }
  // Without a capability, or with the camera disabled, the device stays allocated and connected to
  // the channel but capture isn't started here.
  if (m_pCallMod->GetCurrentCameraCapability() != nullptr && m_pCallMod->enable_local_camera_) {
    m_pCallMod->StartCameraCapture(m_deviceidVideo, m_callid);
  }
}

void Quvcallsession::StartEarlyMedia() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  media->QuvML_audio_start_send(m_channelid);
  media->QuvML_audio_start_receive(m_channelid);
  media->QuvML_audio_start_playout(m_channelid);
  const int record = media->QuvML_audio_start_record();
  // A microphone that can't record doesn't end the call: the application is told, and sending,
  // receiving and playout stay started.
  if (record != 0) m_pCallMod->CallEvt_NoMicRecording(m_channelid, m_callid.c_str(), 2, record);
  media->QuvML_set_voe_cb(m_channelid, &QuvCallStateMachine::AdapterMicError);
}

void Quvcallsession::ReleaseSetUp() {
  // Capture stops before DeleteChannel takes down the channel the device feeds. With no video or
  // no device, just the channels are deleted.
  if (HaveVideo() && m_deviceidVideo >= 0) m_pCallMod->mediaLayer()->QuvML_stop_capture(m_deviceidVideo);
  DeleteChannel();
}

int Quvcallsession::AnswerAudioPort(const CallMsg& message) {
  if (message.m_pData == nullptr) return -1;
  // GetSdpAudioMedia has to fill several outputs, but the port alone is used. Three results matter
  // to callers: -1 for no audio described, 0 for audio declined, and a positive port for audio
  // offered.
  int port = -1;
  std::vector<int32_t> formats;
  bool not_receiving = false;
  std::string transport;
  return QuvCallStateMachine::GetSdpAudioMedia(*message.m_pData, &port, &formats, &not_receiving, &transport) ? port
                                                                                                              : -1;
}

bool Quvcallsession::DeclinesAudio(const CallMsg& message) const {
  // A missing description gives -1 and so counts as not declined. The 200 OK handlers therefore
  // need their own test for null m_pData after this one.
  return m_CallType != 3 && AnswerAudioPort(message) == 0;
}

bool Quvcallsession::OffersEarlyAudio(const CallMsg& message) const {
  const int port = AnswerAudioPort(message);
  // The range shuts out both -1 and 0, and also a number no UDP port can have, such as 70000.
  return port >= 1 && port <= 65535;
}

void Quvcallsession::TakeAnswer(const CallMsg& message) {
  // The description must not be null; both callers test it first. It is read into the session
  // before the ACK is sent, and an existing P2P object is kept.
  m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
  if (m_pP2P == nullptr) m_pP2P = std::make_unique<QuvcallP2P>();
  SendEvent(MakeEvent(CallMsg_User_ACK), false);
  m_AnsweredUserData = message.m_UserDataForInvite;
  answerUserData = m_AnsweredUserData;
  // An answer without the mark leaves the earlier m_isBfcp value standing, so it can't clear what
  // was set before.
  if (message.m_isBfcp != 0) m_isBfcp = message.m_isBfcp;
}

int Quvcallsession::HandleExitOutSendInviteWaitCTAlerting(CallMsg& message) {
  QUV_LOG_INFO("<%-64s>m_CallType=%d\r\n", m_callid.c_str(), m_CallType);
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // Runs whatever message ends the state, so early media doesn't carry over by itself. The
  // alerting or talking state has to start audio again.
  if (m_CallType == 2) {
    media->QuvML_audio_stop_playout(m_channelid);
    media->QuvML_audio_stop_receive(m_channelid);
    media->QuvML_audio_stop_send(m_channelid);
  }
  const int status = static_cast<int>(message.GetStatus());
  // The message is the one that moves the call on. For an ending, the far end gets its reply first
  // (CANCEL on time-out, ACK for a refusal, 200 OK for a BYE), then the hang-up is reported and
  // the set-up released. A connector or internal error sends nothing.
  switch (message.GetId()) {
    case CallSessionTimer_Expired:
      SendEvent(MakeEvent(CallMsg_User_Cancel), false);
      ReportHangup(171504, GetCurState(), CallSessionTimer_Expired);
      ReleaseSetUp();
      break;
    case CallMsg_ProtoBuf_Refuse:
      SendEvent(MakeEvent(CallMsg_User_ACK), false);
      ReportHangup(status, GetCurState(), CallMsg_ProtoBuf_Refuse);
      ReleaseSetUp();
      break;
    case CallMsg_ProtoBuf_BYE:
      SendEvent(MakeEvent(CallMsg_User_200OK), false);
      ReportHangup(status, GetCurState(), CallMsg_ProtoBuf_BYE);
      ReleaseSetUp();
      break;
    case CallMsg_Connector_Err:
      ReportHangup(171506, GetCurState(), CallMsg_Connector_Err);
      ReleaseSetUp();
      break;
    case CallSessionEvt_InterError:
      ReportHangup(status != 0 ? status : 171505, GetCurState(), CallSessionEvt_InterError);
      ReleaseSetUp();
      break;
    case CallMsg_ProtoBuf_200OK:
      if (DeclinesAudio(message)) {
        QUV_LOG_ERR("<%-64s>the answer declines audio (port 0)", m_callid.c_str());
        answerRefused = true;
        // The error is posted to the queue, so it is handled as a later message. Until then
        // answerRefused tells the state entered next not to treat the call as answered.
        SendInternalError(ERR_CALL_LAYER_SDP);
        ReleaseSetUp();
      } else if (message.m_pData != nullptr) {
        TakeAnswer(message);
      } else {
        // Its status names a refused description (171502), else 0.
        QUV_LOG_ERR("<%-64s>msg.m_pData == NULL", m_callid.c_str());
        answerRefused = true;
        SendInternalError(static_cast<int32_t>(message.GetStatus()));
        ReleaseSetUp();
      }
      break;
    // Other messages, such as the far end's alerting, leave the channels open for the next state.
    default:
      break;
  }
  return 0;
}

int Quvcallsession::HandleEnterOutRecv180WaitCTAnswer(CallMsg& message) {
  // An empty router in the message is ignored, so it can't erase the one already held.
  if (m_bProtoRouter && !message.m_protoRouter.empty()) m_protoRouter = message.m_protoRouter;
  if (m_isInternalCall == 0) {
    QUV_LOG_INFO("<%s>CallEvt_Alerting", m_callid.c_str());
    m_pCallMod->CallEvt_Alerting(m_callid.c_str());
  }
  QUV_LOG_INFO("<%-64s>m_CallType=%d,eventID=%u,m_protoRouter=%s,msg.m_protoRouter=%s\r\n", m_callid.c_str(),
               m_CallType, static_cast<unsigned>(message.GetId()), m_protoRouter.c_str(),
               message.m_protoRouter.c_str());
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug,
                   "Enter 180 wait answer, callid=({}), callType=({}), eventID=({})", m_callid, m_CallType,
                   message.GetId());
  // An early answer that declines audio, or whose description was refused,
  // gives no destination: nothing starts, and the final answer decides.
  const bool refused = message.m_pData == nullptr && message.GetStatus() == static_cast<uint32_t>(ERR_CALL_LAYER_SDP);
  if (m_CallType == 2 && (refused || (message.m_pData != nullptr && !OffersEarlyAudio(message)))) {
    QUV_LOG_ERR("<%-64s>the early answer offers no audio port, no early media", m_callid.c_str());
  } else if (m_CallType == 2) {
    QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
    // Without a description this block is skipped, and early media starts with the codec and
    // destination set when the invite was sent.
    if (message.m_pData != nullptr) {
      m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
      if (const QuvMediaAudioCodec* entry = m_pCallMod->GetCodecInst(m_RtpAudioCodec)) {
        QuvMediaAudioCodec codec = *entry;
        media->QuvML_set_send_codec_audio(m_channelid, &codec);
        // The receive SSRC isn't read from the message here: RemoteAudioSsrcOf derives it from the
        // local one.
        media->QuvML_audio_set_ssrc(m_channelid, m_LocalAudioSSRC,
                                    sdpread::RemoteAudioSsrcOf(m_LocalAudioSSRC));
        media->QuvML_set_receive_playloadType_audio(m_channelid, &codec);
      }
      media->QuvML_audio_set_send_destination(m_channelid, m_RemoteAudioPort, m_RemoteAudioIP.c_str(), -1,
                                              m_RemoteAudioRtcpPort, m_RemoteAudioRtcpIP.c_str());
      media->QuvML_set_VAD_status(m_channelid, m_pCallMod->vadOn());
    }
    StartEarlyMedia();
  }
  const int timeout = m_pCallMod->sipCallTimeoutMs();
  // Ringing gets a wait of its own: the machine's time-out when positive, otherwise 70001 ms.
  StartCallTimer(timeout > 0 ? timeout : kAlertingWaitMs);
  return 0;
}

int Quvcallsession::HandleExitOutRecv180WaitCTAnswer(CallMsg& message) {
  QUV_LOG_INFO("<%-64s>m_CallType=%d,eventID=%u\r\n", m_callid.c_str(), m_CallType,
               static_cast<unsigned>(message.GetId()));
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  if (m_CallType == 2) {
    media->QuvML_audio_stop_playout(m_channelid);
    media->QuvML_audio_stop_receive(m_channelid);
    media->QuvML_audio_stop_send(m_channelid);
  }
  const int status = static_cast<int>(message.GetStatus());
  // Unlike the exit from the invite state, this one deletes the channels before reporting a
  // hang-up, so they are gone when the application hears of it. Messages not listed leave them
  // open; the cancel and end states do their own deletion.
  switch (message.GetId()) {
    case CallMsg_ProtoBuf_200OK:
      if (DeclinesAudio(message)) {
        DeleteChannel();
        QUV_LOG_ERR("<%-64s>the answer declines audio (port 0)", m_callid.c_str());
        answerRefused = true;
        SendInternalError(ERR_CALL_LAYER_SDP);
      } else if (message.m_pData != nullptr) {
        TakeAnswer(message);
      } else {
        DeleteChannel();
        QUV_LOG_ERR("<%-64s>msg.m_pData == NULL", m_callid.c_str());
        answerRefused = true;
        SendInternalError(static_cast<int32_t>(message.GetStatus()));
      }
      break;
    case CallSessionTimer_Expired:
      SendEvent(MakeEvent(CallMsg_User_Cancel), false);
      DeleteChannel();
      ReportHangup(171504, GetCurState(), CallSessionTimer_Expired);
      break;
    case CallMsg_ProtoBuf_Refuse:
      SendEvent(MakeEvent(CallMsg_User_ACK), false);
      DeleteChannel();
      ReportHangup(status, GetCurState(), CallMsg_ProtoBuf_Refuse);
      break;
    case CallMsg_ProtoBuf_BYE:
      SendEvent(MakeEvent(CallMsg_User_200OK), false);
      DeleteChannel();
      ReportHangup(status, GetCurState(), CallMsg_ProtoBuf_BYE);
      break;
    default:
      break;
  }
  return 0;
}

// --- answering side ---

int Quvcallsession::HandleEnterSend100TryWaitUserAlerting(CallMsg& message) {
  const int type = message.m_CallType;
  int reported = type;
  const bool has_sdp = message.m_pData != nullptr;
  // This type value says nothing of the media, so the local type comes from the description. Video
  // gives 1, a BFCP mark raises it to 8, and a remote share port then sets 7 even over 8. Audio
  // alone leaves m_CallType as it was.
  if (type == 999999) {
    if (has_sdp) {
      m_bHasSdp = true;
      m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
      if (HaveVideo()) {
        m_CallType = 1;
        if (message.m_isBfcp != 0) {
          m_CallType = 8;
          m_isBfcp = message.m_isBfcp;
        }
        if (m_RemoteSharePort != 0) m_CallType = 7;
      }
    } else {
      // With no offer to read, the call prepares for the widest case, video with a share. The
      // ACK's description can lower it to type 1 later.
      m_bHasSdp = false;
      m_bHaveVideo = true;
      m_CallType = 7;
    }
    int red = 0;
    m_pCallMod->getCodecRed(&red);
    if (red == 2) m_bAudioRed = false;
  } else {
    // Types in the message differ from the local ones: 0 and 1 become 0, 2 and 3 become 1, and 4
    // to 6 drop by one, so 5 becomes 4. The application gets both numbers; the reported one is 1
    // or 2 for the first two groups and unchanged otherwise.
    if (type == 0 || type == 1) {
      m_CallType = 0;
      reported = 1;
    } else if (type == 2 || type == 3) {
      m_CallType = 1;
      reported = 2;
    } else if (type >= 4 && type <= 6) {
      m_CallType = type - 1;
    }
    if (has_sdp) {
      m_bHasSdp = true;
      m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
    } else {
      m_bHasSdp = false;
      m_bHaveVideo = true;
    }
    const size_t at = message.m_UserDataForInvite.find("confid=");
    if (at != std::string::npos) {
      // Skips the 7 characters of "confid=". From "confid=42;x=1" the id is "42"; without a ';' it
      // runs to the end of the text.
      const size_t from = at + 7;
      const size_t end = message.m_UserDataForInvite.find(';', from);
      m_confId = message.m_UserDataForInvite.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
  }
  SendEvent(MakeEvent(CallMsg_User_100Try), false);
  QUV_LOG_INFO("<%s>CallEvt_Incoming calltype=%d,type=%d,called=%s", message.m_callid.c_str(), m_CallType, reported,
               message.m_Called.c_str());
  m_pCallMod->CallEvt_Incoming(m_CallType, reported, message.m_callid.c_str(), message.m_Called.c_str());
  return 0;
}

int Quvcallsession::HandleExitSend100TryWaitUserAlerting(CallMsg& message) {
  const int id = message.GetId();
  // Just the far end's CANCEL or BYE ends the call here. Any other message, such as the user's
  // alerting, passes with the session unchanged.
  if (id == CallMsg_ProtoBuf_Cancel || id == CallMsg_ProtoBuf_BYE) {
    SendEvent(MakeEvent(CallMsg_User_200OK), false);
    DeleteChannel();
    ReportHangup(0, GetCurState(), id);
  }
  return 0;
}

int Quvcallsession::HandleEnterSend180WaitUserAnswer(CallMsg&) {
  SendEvent(MakeEvent(CallMsg_User_180Ring), false);
  const int timeout = m_pCallMod->sipCallTimeoutMs();
  // A positive machine time-out is used as given; otherwise the user has 60 seconds to answer.
  StartCallTimer(timeout > 0 ? timeout : kUserAnswerWaitMs);
  return 0;
}

int Quvcallsession::HandleExitSend180WaitUserAnswer(CallMsg& message) {
  const int id = message.GetId();
  if (id == CallMsg_ProtoBuf_Cancel || id == CallMsg_ProtoBuf_BYE) {
    SendEvent(MakeEvent(CallMsg_User_200OK), false);
    DeleteChannel();
    ReportHangup(0, GetCurState(), id);
  } else if (id == CallSessionTimer_Expired) {
    // The user never answered: the channels stay for the end state.
    SendEvent(MakeEvent(CallMsg_User_Refuse, kRequestTimeoutStatus), false);
    ReportHangup(171504, GetCurState(), CallSessionTimer_Expired);
  }
  return 0;
}

int Quvcallsession::HandleEnterSend200WaitACK(CallMsg& message) {
  // Replaces any P2P object the session held, where TakeAnswer on the outgoing side keeps an
  // existing one.
  m_pP2P = std::make_unique<QuvcallP2P>();
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    m_pCallMod->m_pCurrentSession = this;
  }
  // The user's answer stands where the caller's invite does: it carries the
  // IPv6 choice for the local receivers.
  if (!SetUpCallMedia(message.m_bIPv6, true)) return 0;
  CallMsg answer = MakeEvent(CallMsg_User_200OK);
  answer.m_pData = std::make_unique<SdpSession>();
  const int flags = HaveVideo() ? QuvCallStateMachine::kSdpMediaAudio | QuvCallStateMachine::kSdpMediaVideo
                                : QuvCallStateMachine::kSdpMediaAudio;
  // The invite's SDP decides the role. With an offer, our description is a response to it; without
  // one, this side makes the offer in the 200 OK and the far end answers in the ACK.
  if (m_bHasSdp) {
    if (!m_pCallMod->BuilderSdpResponse(answer.m_pData.get(), flags, this)) {
      QUV_LOG_ERR("<%-64s>BuilderSdpResponse,ret=%d", m_callid.c_str(), 0);
      SendInternalError(0);
    }
  } else {
    // The invite had no offer: the answer carries ours.
    m_pCallMod->BuilderSdpRequest(answer.m_pData.get(), flags, this);
    // Marked just where we make the offer, since the far end can't yet know that the call wants a
    // second stream.
    if (m_CallType == 6 || m_CallType == 7 || m_CallType == 8) answer.m_isBfcp = 1;
  }
  if (!m_UserDataFor200OK.empty()) {
    answer.m_UserDataForInvite = m_UserDataFor200OK;
    m_AnsweredUserData = m_UserDataFor200OK;
  }
  SendEvent(answer, false);
  // The ACK has 20 seconds to arrive. On expiry the exit handler refuses the call with 603 and
  // releases its media.
  StartCallTimer(kAckWaitMs);
  return 0;
}

int Quvcallsession::HandleExitSend200WaitACK(CallMsg& message) {
  const int id = message.GetId();
  switch (id) {
    case CallSessionTimer_Expired:
      SendEvent(MakeEvent(CallMsg_User_Refuse, kDeclineStatus), false);
      ReportHangup(171504, GetCurState(), id);
      ReleaseSetUp();
      break;
    case CallMsg_Connector_Err:
      ReportHangup(171506, GetCurState(), id);
      ReleaseSetUp();
      break;
    case CallSessionEvt_InterError:
      // The status isn't looked at here: 171505 is reported for every internal error in this
      // state, unlike the outgoing invite state, which passes on a nonzero status.
      ReportHangup(171505, GetCurState(), id);
      ReleaseSetUp();
      break;
    case CallMsg_ProtoBuf_BYE:
    case CallMsg_ProtoBuf_Cancel:
      SendEvent(MakeEvent(CallMsg_User_200OK), false);
      ReportHangup(0, GetCurState(), id);
      ReleaseSetUp();
      break;
    // The user hung up before the ACK came. Our 200 OK has already gone, so the far end is sent a
    // BYE and not a refusal.
    case CallMsg_User_BYE:
      SendEvent(MakeEvent(CallMsg_User_BYE), false);
      ReportHangup(0, GetCurState(), id);
      ReleaseSetUp();
      break;
    case CallMsg_ProtoBuf_ACK:
      // The description is read just when the invite had none. If the invite did carry the offer,
      // a description in the ACK is ignored.
      if (message.m_pData != nullptr && !m_bHasSdp) {
        // Our 200 OK carried the offer; the ACK carries the answer.
        m_isoffer = true;
        m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
        if (HaveVideo() && (m_CallType == 1 || m_CallType == 5 || m_CallType == 7)) {
          // An answer without a share port means the far end takes no second stream, so a type 7
          // assumed for an invite without SDP falls back to 1.
          if (m_RemoteSharePort == 0) m_CallType = 1;
          if (message.m_isBfcp != 0) m_isBfcp = message.m_isBfcp;
          // Makes up for the camera that SetUpCallMedia left out because m_bHasSdp was false.
          SetUpCamera(true);
        }
      }
      break;
    default:
      break;
  }
  return 0;
}

int Quvcallsession::HandleEnterSendRefuseWaitACK(CallMsg& message) {
  // A refusal with its own status keeps it, so 486 goes out as 486; a status of 0 becomes 603.
  const uint32_t status = message.GetStatus() != 0 ? message.GetStatus() : kDeclineStatus;
  SendEvent(MakeEvent(CallMsg_User_Refuse, status), false);
  // The application hears of the end at once, with reason 0 whatever status was sent. The timer
  // that follows just bounds the wait for the far end's ACK.
  ReportHangup(0, GetCurState(), CallMsg_User_Refuse);
  StartCallTimer(kAckWaitMs);
  return 0;
}

}  // namespace vantor
