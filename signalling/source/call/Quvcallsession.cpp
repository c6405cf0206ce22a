#include "call/Quvcallsession.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "call/QuvcallProtobufLayer.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr uint32_t kPingReceived = 14;

constexpr char kInfoStreamFormat[] = "<media_stream> %s < / media_stream>";
constexpr char kInfoBodyFormat[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><media_control><vc_primitive><to_encoder><picture_fast_update> "
    "%s</picture_fast_update>   </to_encoder>  </vc_primitive></media_control>";

}  // namespace

// --- the machine's additions for the call session ---

QuvserviceManage* QuvCallStateMachine::callRequestQueue() const {
  if (QuvserviceManage* own = call_request_queue_.load()) return own;
  return core_ != nullptr ? core_->serviceManager() : nullptr;
}

uint32_t QuvCallStateMachine::GetTCPmsgId() {
  QuvserviceManage* queue = callRequestQueue();
  return queue != nullptr ? static_cast<uint32_t>(queue->getTCPmsgId()) : 0;
}

// --- construction ---

Quvcallsession::Quvcallsession(int object_id, QuvCallStateMachine* machine, const fsm::CFsmTable* table,
                               std::string call_id)
    : fsm::CFsmObject<CallMsg>(object_id, table), m_callid(std::move(call_id)), m_pCallMod(machine) {
  state = GetCurState();
  if (machine == nullptr) return;
  m_sdpLogId = m_callid;
  machine->CopyCodecSwitches(this);
  m_bAudioNack = machine->audio_nack_ != 0;
  m_bVideoNack = machine->video_nack_ != 0;
  m_bProtoRouter = machine->proto_router_;
  m_bRequestKeyFrameByInfo = machine->key_frame_mode_ != 0;
}

Quvcallsession::~Quvcallsession() {
  m_pP2P.reset();
  m_pP2PRetired.reset();
  if (m_pCallMod != nullptr) m_pCallMod->ForgetDataChannels(m_callid);
  // Only a video channel this call still holds: channel 0 may belong to
  // another owner (the machine's member video).
  if (m_pCallMod != nullptr && m_channelidVideo >= 0) {
    m_pCallMod->mediaLayer()->QuvML_set_local_rgba_frame_callback(m_channelidVideo, nullptr);
  }
}

// --- state entry and exit ---

bool Quvcallsession::OnStateEnter(CallMsg& message) {
  StopCallTimer();
  const int cur = GetCurState();
  const std::string state_name = table_ != nullptr ? table_->GetStateName(static_cast<uint32_t>(cur)) : "";
  const std::string msg_name = m_pCallMod->GetMsgName(message.GetId());
  QUV_LOG_INFO("<%-64s> --- enter state: <%d:%s>,msgid:<%d:%s>", m_callid.c_str(), cur, state_name.c_str(),
               message.GetId(), msg_name.c_str());
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug, "State Enter, callid=({}), state=({}:{}), msg=({}:{})",
                   m_callid, cur, state_name, message.GetId(), msg_name);
  if (message.GetId() == CallMsg_User_BYE || message.GetId() == CallMsg_User_Cancel) {
    releaseReason = static_cast<int>(message.GetStatus());
    releaseState = GetPrevState();
  }
  m_pCallMod->FollowTalkingClocks(this);
  // Others see the new state once its entry has run: a call in state 8 has
  // its channels, one in talk its media.
  struct Publish {
    std::atomic<int>& state;
    int value;
    ~Publish() { state = value; }
  } publish{state, cur};
  switch (cur) {
    case stOutSendInviteWaitCTAlerting:
      HandleEnterOutSendInviteWaitCTAlerting(message);
      return true;
    case stOutRecv180WaitCTAnswer:
      HandleEnterOutRecv180WaitCTAnswer(message);
      return true;
    case stVoipTalking:
      HandleEnterVoipTalking(message);
      return true;
    case stSend100TryWaitUserAlerting:
      HandleEnterSend100TryWaitUserAlerting(message);
      return true;
    case stSend180WaitUserAnswer:
      HandleEnterSend180WaitUserAnswer(message);
      return true;
    case stSend200WaitACK:
      HandleEnterSend200WaitACK(message);
      return true;
    case stSendRefuseWaitACK:
      HandleEnterSendRefuseWaitACK(message);
      return true;
    case stSendCancelWait200:
      HandleEnterSendCancelWait200(message);
      return true;
    case stContinueWaitBye200:
      HandleEnterContinueWaitBye200(message);
      return true;
    case stEnd:
      HandleEnterEnd(message);
      if (endReported) return true;
      break;
    default:
      break;
  }
  // What the set-up and talk handlers will do is still the machine's.
  m_pCallMod->OnSessionEnter(this, message);
  return true;
}

bool Quvcallsession::OnStateExit(CallMsg& message) {
  const int cur = GetCurState();
  const std::string state_name = table_ != nullptr ? table_->GetStateName(static_cast<uint32_t>(cur)) : "";
  QUV_LOG_INFO("<%-64s> --- exit state: <%d:%s>,msgid:<%d:%s>", m_callid.c_str(), cur, state_name.c_str(),
               message.GetId(), m_pCallMod->GetMsgName(message.GetId()).c_str());
  switch (cur) {
    case stIdle:
      HandleExitIdle(message);
      break;
    case stSendRefuseWaitACK:
      HandleExitSendRefuseWaitACK(message);
      break;
    case stSend100TryWaitUserAlerting:
      HandleExitSend100TryWaitUserAlerting(message);
      break;
    case stSend180WaitUserAnswer:
      HandleExitSend180WaitUserAnswer(message);
      break;
    case stSend200WaitACK:
      HandleExitSend200WaitACK(message);
      break;
    case stOutSendInviteWaitCTAlerting:
      HandleExitOutSendInviteWaitCTAlerting(message);
      break;
    case stOutRecv180WaitCTAnswer:
      HandleExitOutRecv180WaitCTAnswer(message);
      break;
    case stVoipTalking:
      HandleExitVoipTalking(message);
      break;
    case stSendCancelWait200:
      HandleExitSendCancelWait200(message);
      break;
    case stContinueWaitBye200:
      HandleExitContinueWaitBye200(message);
      break;
    case stEnd:
      HandleExitEnd(message);
      break;
    default:
      break;
  }
  return true;
}

bool Quvcallsession::OnUnexpectedEvent(CallMsg& message) {
  const int cur = GetCurState();
  const std::string state_name = table_ != nullptr ? table_->GetStateName(static_cast<uint32_t>(cur)) : "";
  const uint32_t id = static_cast<uint32_t>(message.GetId());
  QUV_LOG_INFO("<%s>OnUnexpectedEvent,msgid=[%u,<%s>]<%d> at state<%s> TalkSubStat=%d", m_callid.c_str(), id,
               m_pCallMod->GetMsgName(message.GetId()).c_str(), message.GetSubId(), state_name.c_str(), TalkSubStat);
  switch (id) {
    case CallMsg_ProtoBuf_Info: {
      QUV_LOG_INFO("<%s>CallMsg_ProtoBuf_Info()", m_callid.c_str());
      const int read = m_pCallMod->ProcessInfoToSession(message, this);
      if (read == 1) {
        QUV_LOG_INFO("<%s>QuvML_send_key_frame()", m_callid.c_str());
        m_pCallMod->mediaLayer()->QuvML_send_key_frame(m_channelidVideo);
        m_pCallMod->mediaLayer()->QuvML_send_key_frame(m_channelidShare);
      } else if (read == 2 || read == 3) {
        QUV_LOG_INFO("<%s>CallEvt_%s type=1", message.m_callid.c_str(), read == 2 ? "Paused" : "Resumed");
        if (read == 2) {
          m_pCallMod->CallEvt_Paused(message.m_callid.c_str(), 1, 0);
        } else {
          m_pCallMod->CallEvt_Resumed(message.m_callid.c_str(), 1, 0);
        }
      }
      break;
    }
    case kPingReceived: {
      CallMsg ping = MakeEvent(CallMsg_User_Ping);
      ping.m_Cause = "0";
      SendEvent(ping, false);
      break;
    }
    case CallMsg_User_BYE:
      ReportHangup(0, cur, CallMsg_User_BYE);
      break;
    case CallMsg_User_Refuse:
      break;
    case CallMsg_Connector_Resp200:
      if (m_isInternalCall == 0 && cur == stOutSendInviteWaitCTAlerting) {
        QUV_LOG_INFO("<%s>CallEvt_Proceeding", m_callid.c_str());
        m_pCallMod->CallEvt_Proceeding(m_callid.c_str());
      }
      break;
    case CallSessionTimer_Expired:
      if (m_pP2P != nullptr && m_pP2P->m_timerId == message.m_timerId) m_pP2P->set_stat(QuvcallP2P::kTimedOut);
      break;
    default:
      QUV_LOG_INFO("<%s>[warnning] Recv Unexpected msg", m_callid.c_str());
      break;
  }
  return true;
}

// --- sending ---

CallMsg Quvcallsession::MakeEvent(int32_t id) const {
  CallMsg msg(id, 0);
  msg.m_callid = m_callid;
  msg.m_Caller = m_Caller;
  msg.m_Called = m_Called;
  if (!m_protoRouter.empty()) msg.m_protoRouter = m_protoRouter;
  return msg;
}

CallMsg Quvcallsession::MakeEvent(int32_t id, uint32_t status) const {
  CallMsg msg = MakeEvent(id);
  msg.SetStatus(status);
  return msg;
}

void Quvcallsession::SendEvent(const CallMsg& message, bool back) {
  QuvProtolBufCallLayer layer;
  layer.SendDataProcess(m_pCallMod->GetTCPmsgId(), message);
  if (back) {
    PutBackReqMessage(layer.m_req, message);
  } else {
    PutReqMessage(layer.m_req, message);
  }
}

void Quvcallsession::PutReqMessage(std::shared_ptr<ReqMessage> request, const CallMsg& message) {
  if (QuvserviceManage* queue = m_pCallMod->callRequestQueue()) {
    if (request != nullptr && !request->frameData.empty()) queue->PutReqMessage(std::move(request));
  }
  QUV_LOG_INFO("<%s> --> %-30s  status<%d> Send msg ", message.m_callid.c_str(),
               m_pCallMod->GetMsgName(message.GetId()).c_str(), message.GetSubId());
}

void Quvcallsession::PutBackReqMessage(std::shared_ptr<ReqMessage> request, const CallMsg& message) {
  if (QuvserviceManage* queue = m_pCallMod->callRequestQueue()) {
    if (request != nullptr && !request->frameData.empty()) queue->PutBackReqMessage(std::move(request));
  }
  QUV_LOG_INFO("<%s> --> %-30s  status<%d> Send msg ", message.m_callid.c_str(),
               m_pCallMod->GetMsgName(message.GetId()).c_str(), message.GetSubId());
}

void Quvcallsession::SendInternalError(int32_t code) {
  CallMsg msg(CallSessionEvt_InterError, static_cast<uint32_t>(code));
  msg.m_callid = m_callid;
  QUV_LOG_INFO("<%-64s> --> %-30s status<%d> Send to Myself", m_callid.c_str(),
               m_pCallMod->GetMsgName(CallSessionEvt_InterError).c_str(), code);
  m_pCallMod->PushCallMsg(msg);
}

void Quvcallsession::SendReconnectOK() { SendEvent(MakeEvent(CallMsg_User_reconnectOK), false); }

// --- timer ---

int Quvcallsession::StartCallTimer(int32_t ms) {
  m_timerId = static_cast<uint32_t>(m_pCallMod->StartTimer(m_callid, ms));
  return static_cast<int>(m_timerId);
}

void Quvcallsession::StopCallTimer() {
  if (m_timerId != 0) m_pCallMod->KillTimer(static_cast<int>(m_timerId));
}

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
constexpr uint32_t kRequestTimeoutStatus = 408;
constexpr uint32_t kDeclineStatus = 603;
constexpr uint32_t kRemoteSsrcFlag = 0x40;

// "confpwd=" values are not written to the trace.
std::string HidePassword(const std::string& text) {
  std::string out = text;
  size_t at = 0;
  while ((at = out.find("confpwd=", at)) != std::string::npos) {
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
  invite.m_CallType = m_CallType >= 3 ? 1 : m_CallType;
  invite.m_isInternalCall = m_isInternalCall;
  std::string user_data = inviteUserData;
  if (strcasecmp(m_pCallMod->srtpProfile().c_str(), "RTP/SAVP") == 0) {
    if (!user_data.empty() && user_data.back() != ';') user_data += ';';
    user_data += "rtpprofile=1;";
    QUV_LOG_INFO("<%-64s>m_UserDataForInvite=%s", m_callid.c_str(), HidePassword(user_data).c_str());
  }
  invite.m_UserDataForInvite = user_data;
  if (m_CallType == 6 || m_CallType == 7 || m_CallType == 8) invite.m_isBfcp = 1;
  invite.m_pData = std::make_unique<SdpSession>();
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
  StartCallTimer(timeout > 0 ? timeout : kInviteWaitMs);
  return 0;
}

int Quvcallsession::BindLocalReceiver(int32_t channel, bool video, uint16_t* port, bool ipv6) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  auto bind = [&] {
    return video ? media->QuvML_video_set_local_receiver(channel, *port, *port + 1, ipv6)
                 : media->QuvML_set_local_receiver(channel, *port, *port, ipv6);
  };
  int ret = bind();
  for (int retry = 0; ret != 0 && retry < kLocalReceiverRetries; ++retry) {
    *port = static_cast<uint16_t>(m_pCallMod->GetLocalRtpPort(0));
    ret = bind();
  }
  return ret;
}

bool Quvcallsession::OpenVideoChannel(int32_t* channel, const char* failure_line) {
  if (*channel >= 0) return true;  // the machine opened it with the call
  const int ret = m_pCallMod->mediaLayer()->QuvML_audio_create_channel(channel, true);
  if (ret >= 0 && *channel >= 0) return true;
  QUV_LOG_ERR(failure_line, m_callid.c_str(), ret);
  SendInternalError(0);
  return false;
}

bool Quvcallsession::SetUpOutgoingMedia(bool ipv6) { return SetUpCallMedia(ipv6, false); }

bool Quvcallsession::SetUpCallMedia(bool ipv6, bool answering) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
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
    media->QuvML_set_packet_timeout_noti(m_channelid, !answering && m_isInternalCall != 0
                                                          ? kInternalPacketTimeoutS
                                                          : m_pCallMod->mediaPacketTimeout());
    m_LocalAudioPort = static_cast<uint16_t>(m_pCallMod->GetLocalRtpPort(1));
    const int ret = BindLocalReceiver(m_channelid, false, &m_LocalAudioPort, ipv6);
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
  const bool camera = m_CallType == 1 || (m_CallType >= 5 && m_CallType <= 8);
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
    const bool wanted = answering ? m_bHasSdp : (m_confId.empty() || m_pCallMod->videoLive());
    if (wanted) SetUpCamera(answering);
  } else if (m_CallType == 3 || m_CallType == 4) {
    if (!OpenVideoChannel(&m_channelidShare, share_failure)) return false;
    const int scale = media->QuvML_set_frame_scale_type(m_channelidShare, 1);
    QUV_LOG_INFO("<%-64s>set_frame_scale_type,share,type=1,ret=%d", m_callid.c_str(), scale);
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
  if (info == nullptr) return;
  std::string id;
  int index = 0;
  {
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
  media->QuvML_set_no_camera_capture_cb(m_deviceidVideo, &QuvCallStateMachine::OnNoCameraCapture);
  media->QuvML_enable_EnableBeautyFilter(m_deviceidVideo, beauty ? 1 : 0);
  media->QuvML_connect_capture_device(m_deviceidVideo, m_channelidVideo);
  int orientation = rotation;
  media->QuvML_getOrientation(id.c_str(), &orientation);
  media->QuvML_set_rotate_captured_frames(m_deviceidVideo, rotation == -1 ? orientation : rotation);
  if (local_view != 0) {
    show_local(media->QuvML_set_local_video_window(m_deviceidVideo, reinterpret_cast<void*>(local_view)));
  }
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
  if (record != 0) m_pCallMod->CallEvt_NoMicRecording(m_channelid, m_callid.c_str(), 2, record);
  media->QuvML_set_voe_cb(m_channelid, &QuvCallStateMachine::AdapterMicError);
}

void Quvcallsession::ReleaseSetUp() {
  if (HaveVideo() && m_deviceidVideo >= 0) m_pCallMod->mediaLayer()->QuvML_stop_capture(m_deviceidVideo);
  DeleteChannel();
}

bool Quvcallsession::DeclinesAudio(const CallMsg& message) const {
  if (message.m_pData == nullptr || m_CallType == 3) return false;
  int port = -1;
  std::vector<int32_t> formats;
  bool not_receiving = false;
  std::string transport;
  return QuvCallStateMachine::GetSdpAudioMedia(*message.m_pData, &port, &formats, &not_receiving, &transport) &&
         port == 0;
}

void Quvcallsession::TakeAnswer(const CallMsg& message) {
  m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
  if (m_pP2P == nullptr) m_pP2P = std::make_unique<QuvcallP2P>();
  SendEvent(MakeEvent(CallMsg_User_ACK), false);
  m_AnsweredUserData = message.m_UserDataForInvite;
  answerUserData = m_AnsweredUserData;
  if (message.m_isBfcp != 0) m_isBfcp = message.m_isBfcp;
}

int Quvcallsession::HandleExitOutSendInviteWaitCTAlerting(CallMsg& message) {
  QUV_LOG_INFO("<%-64s>m_CallType=%d\r\n", m_callid.c_str(), m_CallType);
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  if (m_CallType == 2) {
    media->QuvML_audio_stop_playout(m_channelid);
    media->QuvML_audio_stop_receive(m_channelid);
    media->QuvML_audio_stop_send(m_channelid);
  }
  const int status = static_cast<int>(message.GetStatus());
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
    default:
      break;
  }
  return 0;
}

int Quvcallsession::HandleEnterOutRecv180WaitCTAnswer(CallMsg& message) {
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
  if (m_CallType == 2) {
    QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
    if (message.m_pData != nullptr) {
      m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
      if (const QuvMediaAudioCodec* entry = m_pCallMod->GetCodecInst(m_RtpAudioCodec)) {
        QuvMediaAudioCodec codec = *entry;
        media->QuvML_set_send_codec_audio(m_channelid, &codec);
        media->QuvML_audio_set_ssrc(m_channelid, m_LocalAudioSSRC,
                                    m_LocalAudioSSRC != 0 ? (m_LocalAudioSSRC | kRemoteSsrcFlag) : 0);
        media->QuvML_set_receive_playloadType_audio(m_channelid, &codec);
      }
      media->QuvML_audio_set_send_destination(m_channelid, m_RemoteAudioPort, m_RemoteAudioIP.c_str(), -1,
                                              m_RemoteAudioRtcpPort, m_RemoteAudioRtcpIP.c_str());
      media->QuvML_set_VAD_status(m_channelid, m_pCallMod->vadOn());
    }
    StartEarlyMedia();
  }
  const int timeout = m_pCallMod->sipCallTimeoutMs();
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
      m_bHasSdp = false;
      m_bHaveVideo = true;
      m_CallType = 7;
    }
    int red = 0;
    m_pCallMod->getCodecRed(&red);
    if (red == 2) m_bAudioRed = false;
  } else {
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
  if (m_bHasSdp) {
    if (!m_pCallMod->BuilderSdpResponse(answer.m_pData.get(), flags, this)) {
      QUV_LOG_ERR("<%-64s>BuilderSdpResponse,ret=%d", m_callid.c_str(), 0);
      SendInternalError(0);
    }
  } else {
    // The invite had no offer: the answer carries ours.
    m_pCallMod->BuilderSdpRequest(answer.m_pData.get(), flags, this);
    if (m_CallType == 6 || m_CallType == 7 || m_CallType == 8) answer.m_isBfcp = 1;
  }
  if (!m_UserDataFor200OK.empty()) {
    answer.m_UserDataForInvite = m_UserDataFor200OK;
    m_AnsweredUserData = m_UserDataFor200OK;
  }
  SendEvent(answer, false);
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
      ReportHangup(171505, GetCurState(), id);
      ReleaseSetUp();
      break;
    case CallMsg_ProtoBuf_BYE:
    case CallMsg_ProtoBuf_Cancel:
      SendEvent(MakeEvent(CallMsg_User_200OK), false);
      ReportHangup(0, GetCurState(), id);
      ReleaseSetUp();
      break;
    case CallMsg_User_BYE:
      SendEvent(MakeEvent(CallMsg_User_BYE), false);
      ReportHangup(0, GetCurState(), id);
      ReleaseSetUp();
      break;
    case CallMsg_ProtoBuf_ACK:
      if (message.m_pData != nullptr && !m_bHasSdp) {
        // Our 200 OK carried the offer; the ACK carries the answer.
        m_isoffer = true;
        m_pCallMod->DecodeSdpToSession(message.m_pData.get(), this);
        if (HaveVideo() && (m_CallType == 1 || m_CallType == 5 || m_CallType == 7)) {
          if (m_RemoteSharePort == 0) m_CallType = 1;
          if (message.m_isBfcp != 0) m_isBfcp = message.m_isBfcp;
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
  const uint32_t status = message.GetStatus() != 0 ? message.GetStatus() : kDeclineStatus;
  SendEvent(MakeEvent(CallMsg_User_Refuse, status), false);
  ReportHangup(0, GetCurState(), CallMsg_User_Refuse);
  StartCallTimer(kAckWaitMs);
  return 0;
}

// --- talking ---

namespace {
constexpr int kOfferTelephoneEventPT = 106;
constexpr uint32_t kRemoteSsrcBit = 0x40;
constexpr int kSlotAudioLevelId = 1;
constexpr int kP2PWaitMs = 60000;
// The camera is captured at this size (the machine's capture size).
constexpr int kCameraCaptureWidth = 640;
constexpr int kCameraCaptureHeight = 480;

bool IsSavp(const std::string& transport) { return strcasecmp(transport.c_str(), "RTP/SAVP") == 0; }

// Messages that keep the call in talk: the exit is no exit for them.
bool StaysInTalk(int id) {
  static constexpr int kSelf[] = {114, 0, 115, 4, 117, 118, 119, 15, 120, 16, 17, 121, 18};
  for (int self : kSelf) {
    if (self == id) return true;
  }
  return false;
}
}  // namespace

int Quvcallsession::HandleEnterVoipTalking(CallMsg& message) {
  const int last = GetPrevState();
  const int cur = GetCurState();
  auto name = [this](int st) { return table_ != nullptr ? table_->GetStateName(static_cast<uint32_t>(st)) : ""; };
  QUV_LOG_INFO("<%-64s>eventid=[%d,%s],laststat=[%d,%s],stat=[%d,%s],m_CallType=%d,TalkSubStat=%d", m_callid.c_str(),
               message.GetId(), m_pCallMod->GetMsgName(message.GetId()).c_str(), last, name(last).c_str(), cur,
               name(cur).c_str(), m_CallType, TalkSubStat);
  if (last == stVoipTalking) {
    HandleReEnterVoipTalking(message);
    QUV_LOG_INFO("HandleEnterVoipTalking");
    return 0;
  }
  if (answerRefused) {
    // Passed through on the way to the end: the application never hears
    // that the call talked.
    QUV_LOG_INFO("<%-64s>the answer was refused: no media, not answered", m_callid.c_str());
    return 0;
  }
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  if (m_CallType != 3 && !SetUpTalkAudio()) return -1;
  if (HaveVideo() && !SetUpTalkVideo()) return -1;
  if (m_CallType != 3) {
    media->QuvML_audio_start_receive(m_channelid);
    // Talk starts with sending stopped until the application asks for it.
    media->QuvML_audio_stop_send(m_channelid);
    if (m_pCallMod->play_default_) media->QuvML_audio_start_playout(m_channelid);
    const int record = media->QuvML_audio_start_record();
    if (record != 0) m_pCallMod->CallEvt_NoMicRecording(m_channelid, m_callid.c_str(), 2, record);
    media->QuvML_set_voe_cb(m_channelid, &QuvCallStateMachine::AdapterMicError);
  }
  m_pCallMod->CallEvt_Answered(m_callid.c_str(), m_isInternalCall);
  bool lan = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    lan = m_pCallMod->network_wifi_;
  }
  if (m_pCallMod->natTraversal() && (m_CallType == 0 || m_CallType == 1) && m_confId.empty() && lan &&
      m_pP2P != nullptr) {
    P2PCallView view;
    view.hasVideo = HaveVideo();
    view.audioRtcpFb = m_bAudioRtcpFb;
    view.videoRtcpFb = m_bVideoRtcpFb;
    view.isOffer = m_isoffer;
    view.confId = m_confId;
    view.caller = m_Caller;
    view.called = m_Called;
    view.sdpCallid = m_SdpCallid;
    view.sdpCaller = m_SdpCaller;
    view.audioChannel = m_channelid;
    view.videoChannel = m_channelidVideo;
    view.audioPort = m_nAudioPort;
    view.videoPort = m_nVideoPort;
    view.localIp = m_pCallMod->localIP();
    {
      std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
      view.stunHost = m_pCallMod->stun_server_;
    }
    view.stunPort = static_cast<uint32_t>(m_pCallMod->stun_port_.load());
    m_pP2P->init(&view);
    m_pP2P->setHooks(MakeP2PHooks());
    m_pP2P->start_gather_candidate();
    m_pP2P->m_timerId = static_cast<uint32_t>(StartCallTimer(kP2PWaitMs));
  }
  if (m_CallType == 6) {
    QUV_LOG_INFO("<%-64s>POLYCOM_DOUBLE_CURRENT_CALL, reinvite", m_callid.c_str());
    CallMsg invite = MakeEvent(CallMsg_User_Invite);
    invite.m_CallType = 1;
    invite.m_isBfcp = 1;
    invite.m_pData = std::make_unique<SdpSession>();
    m_pCallMod->BuilderTalkingDoubleCurrenSdpRequest(invite.m_pData.get(), this);
    SendEvent(invite, false);
  }
  QUV_LOG_INFO("<%-64s>TalkSubStat=%d", m_callid.c_str(), TalkSubStat);
  QUV_LOG_INFO("HandleEnterVoipTalking");
  return 0;
}

P2PHooks Quvcallsession::MakeP2PHooks() {
  P2PHooks hooks;
  QuvCallStateMachine* machine = m_pCallMod;
  SetMediaLayerStunSender(&hooks, machine->mediaLayer(), m_channelid, m_channelidVideo);
  // The call's channels hand their STUN datagrams to the machine, which
  // passes them on to the current call's P2P object.
  machine->mediaLayer()->QuvML_set_stun_cb(m_channelid, &QuvCallStateMachine::AdapterStun);
  if (HaveVideo() && m_channelidVideo >= 0) {
    machine->mediaLayer()->QuvML_set_stun_cb_video(m_channelidVideo, &QuvCallStateMachine::AdapterStun);
  }
  hooks.nextClientNo = [machine] { return machine->GetTCPmsgId(); };
  hooks.sendMessage = [machine](uint32_t clientno, const std::string& json, const std::string& receiver) {
    uint32_t serial = clientno;
    return machine->SendLocalCandidate(&serial, json.c_str(), receiver.c_str());
  };
  // The P2P object calls these from the engine's threads: the session acts
  // on the call-event thread, if the call still exists.
  const std::string id = m_callid;
  auto on_worker = [machine, id](std::function<void(Quvcallsession*)> fn) {
    CallMsg task(CallMsg_Common);
    task.event = kCommonTask;
    task.m_callid = id;
    task.fun = [machine, id, fn] {
      if (Quvcallsession* s = machine->FindSession(id)) fn(s);
    };
    machine->PushCallMsg(task);
  };
  hooks.sendP2PReinvite = [on_worker] { on_worker([](Quvcallsession* s) { s->SendP2PReinvite(); }); };
  hooks.alterUdpSendP2P = [on_worker](bool to_p2p) {
    on_worker([to_p2p](Quvcallsession* s) { s->alterUdpSendP2P(to_p2p); });
  };
  return hooks;
}

bool Quvcallsession::SetUpTalkAudio() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  const QuvMediaAudioCodec* entry = m_pCallMod->GetCodecInst(m_RtpAudioCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>audioCodec0 === NULL,RtpAudio=%d", m_callid.c_str(), m_RtpAudioCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaAudioCodec codec = *entry;  // the machine's entry stays as it is
  QUV_LOG_INFO("<%-64s>audioCodec,pltype=%d,plname=%s,plfreq=%d", m_callid.c_str(), codec.pltype, codec.plname,
               codec.plfreq);
  media->QuvML_set_dtmf_cb(m_channelid, &QuvCallStateMachine::AdapterDtmf);
  media->QuvML_set_send_telephone_event_payload_type(
      m_channelid, static_cast<unsigned char>(m_isoffer ? kOfferTelephoneEventPT : m_TelephoneEventPT));
  media->QuvML_set_recv_telephone_event_payload_type(m_channelid, static_cast<unsigned char>(m_TelephoneEventPT));
  media->QuvML_set_media_packet_timeout_cb(m_channelid, &QuvCallStateMachine::AdapterPacketTimeout);
  if (m_pCallMod->processAudioData() || m_pCallMod->captureAudioData()) {
    m_pCallMod->RegisterDataChannels(m_callid, m_channelid, -1, codec.plfreq, codec.channels);
  }
  if (m_pCallMod->processAudioData()) {
    const int ret = media->QuvML_set_audio_data_cb(m_channelid, &QuvCallStateMachine::AdapterAudioData);
    QUV_LOG_INFO("<%-64s>QuvML_set_audio_data_cb,m_channelid=%d,ret=%d", m_callid.c_str(), m_channelid, ret);
  }
  if (m_pCallMod->captureAudioData()) {
    const int ret = media->QuvML_set_pcm_audio_data_cb(m_channelid, &QuvCallStateMachine::AdapterCapturePcm);
    QUV_LOG_INFO("<%-64s>QuvML_set_pcm_audio_data_cb,m_channelid=%d,ret=%d", m_callid.c_str(), m_channelid, ret);
  }
  bool wifi;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    wifi = m_pCallMod->network_wifi_;
  }
  media->QuvML_set_network_type(m_channelid, m_channelidVideo, wifi);
  media->QuvML_audio_set_ssrc(m_channelid, m_LocalAudioSSRC,
                              m_LocalAudioSSRC != 0 ? (m_LocalAudioSSRC | kRemoteSsrcBit) : 0);
  if (m_bAudioRed && m_RemoteRedPT > 0 && m_LocalRedPT > 0 && !m_RemoteRedPayload.empty() &&
      !m_LocalRedPayload.empty()) {
    if (const QuvMediaAudioCodec* red_entry = m_pCallMod->GetCodecInst(m_LocalRedPT)) {
      media->QuvML_setAudioRed(m_channelid, true, m_RemoteRedPT);
      QuvMediaAudioCodec red = *red_entry;
      red.pltype = m_RemoteRedPT;
      media->QuvML_set_send_codec_audio(m_channelid, &red);
      red.pltype = m_isoffer ? m_LocalRedPT : m_RemoteRedPT;
      media->QuvML_set_receive_playloadType_audio(m_channelid, &red);
    } else {
      QUV_LOG_ERR("<%-64s>audioCodecRed == NULL,paylaod=%d", m_callid.c_str(), 116);
    }
  }
  const float scale = m_pCallMod->audioCodecPacsizeScale();
  if (scale > 0.0f) {
    QUV_LOG_INFO("<%-64s> begin audioCodec->pacsize=%d", m_callid.c_str(), codec.pacsize);
    codec.pacsize = static_cast<int>(static_cast<float>(codec.pacsize) * scale);
    QUV_LOG_INFO("<%-64s> end audioCodec->pacsize=%d", m_callid.c_str(), codec.pacsize);
  }
  codec.pltype = m_RemoteRtpAudioPT;
  media->QuvML_set_send_codec_audio(m_channelid, &codec);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_audio_rtp_keepalive(m_channelid, codec.pltype, true, keepalive_audio);
  codec.pltype = m_isoffer ? m_RtpAudioCodec : m_RemoteRtpAudioPT;
  media->QuvML_set_receive_playloadType_audio(m_channelid, &codec);
  // Protected before the channel has a destination: its first keep-alive
  // leaves as soon as it has one.
  if (IsSavp(m_sAudioLocalTransport) && IsSavp(m_sAudioRemoteTransport)) {
    m_sAudioSrtpTransport = m_sAudioLocalTransport;
    media->QuvML_init_srtp_audio(m_channelid);
    media->QuvML_enable_srtp_send_audio(m_channelid, m_nAudioLocalCryptoType, m_sAudioLocalCryptokey.c_str());
    media->QuvML_enable_srtp_recv_audio(m_channelid, m_nAudioRemoteCryptoType, m_sAudioRemoteCryptokey.c_str());
    QUV_LOG_INFO("srtp ,m_channelid=%d,m_nAudioLocalCryptoType=%d,m_nAudioRemoteCryptoType=%d", m_channelid,
                 m_nAudioLocalCryptoType, m_nAudioRemoteCryptoType);
  }
  const int rtcp = m_AudioRtcpMux ? m_RemoteAudioPort : m_RemoteAudioRtcpPort;
  media->QuvML_audio_set_send_destination(m_channelid, m_RemoteAudioPort, m_RemoteAudioIP.c_str(), -1, rtcp,
                                          m_RemoteAudioRtcpIP.c_str());
  if (ServiceCore* core = m_pCallMod->core_) {
    const ServiceCore::ProxySettings proxy = core->proxySettings();
    if (!proxy.host.empty() && proxy.proxyType == 0) {
      m_pCallProxy = std::make_unique<QuvcallProxy>();
      m_pCallProxy->setProxy(proxy.host.c_str(), static_cast<uint32_t>(proxy.port),
                             static_cast<uint32_t>(proxy.authType), proxy.user.c_str(), proxy.password.c_str());
      const QuvcallProxy::MediaSocket& rtp = m_pCallProxy->m_sockets[QuvcallProxy::kAudioRtp];
      const QuvcallProxy::MediaSocket& rtcp_relay = m_pCallProxy->m_sockets[QuvcallProxy::kAudioRtcp];
      uint8_t header[QuvcallProxy::kUdpHeaderBytes];
      const uint16_t port = m_RemoteAudioPort;
      if (m_AudioRtcpMux) {
        if (m_pCallProxy->connectAudio(m_LocalAudioPort, 0) != 0) {
          SendInternalError(171512);
          return false;
        }
        // One relay socket: RTCP goes to the RTP relay address.
        media->QuvML_audio_set_send_destination(m_channelid, rtp.m_relayPort, rtp.m_relayIp.c_str(), -1,
                                                rtp.m_relayPort, rtp.m_relayIp.c_str());
        m_pCallProxy->setData(m_RemoteAudioIP.c_str(), port, header, sizeof header);
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), false);
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), true);
      } else {
        if (m_pCallProxy->connectAudio(m_LocalAudioPort, static_cast<uint16_t>(m_LocalAudioPort + 1)) != 0) {
          SendInternalError(171512);
          return false;
        }
        media->QuvML_audio_set_send_destination(m_channelid, rtp.m_relayPort, rtp.m_relayIp.c_str(), -1,
                                                rtcp_relay.m_relayPort, rtcp_relay.m_relayIp.c_str());
        m_pCallProxy->setData(m_RemoteAudioIP.c_str(), port, header, sizeof header);
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), false);
        m_pCallProxy->setData(m_RemoteAudioIP.c_str(), static_cast<uint16_t>(port + 1), header, sizeof header);
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), true);
      }
    }
  }
  media->QuvML_set_VAD_status(m_channelid, m_pCallMod->vadOn());
  media->QuvML_set_send_audiolevel_status(m_channelid, m_pCallMod->audio_level_send_.load(), kSlotAudioLevelId);
  media->QuvML_set_receive_audiolevel_status(m_channelid, m_pCallMod->audio_level_recv_.load(), kSlotAudioLevelId);
  // The call starts with the microphone muted.
  media->QuvML_set_mute_status(true);
  return true;
}

namespace {
constexpr int kVideoSizeAlignment = 8;
constexpr int kKeyFrameRequests = 5;
constexpr int kVp8CodecType = 0;
constexpr int kScreenShareMode = 1;

void LogVideoCodec(const char* prefix, const QuvMediaVideoCodec& c) {
  QUV_LOG_INFO("%splType=%d,codecType=%d,width=%d ,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,maxBitrate=%u\n",
               prefix, c.plType, c.codecType, c.width, c.height, c.maxFramerate, c.startBitrate, c.minBitrate,
               c.maxBitrate);
}

void SetSimulcastStream(QuvMediaVideoCodec* c, int i, int width, int height, uint32_t max, uint32_t target,
                        uint32_t min) {
  c->simulcastStream[i].width = static_cast<uint16_t>(width);
  c->simulcastStream[i].height = static_cast<uint16_t>(height);
  c->simulcastStream[i].numberOfTemporalLayers = 2;
  c->simulcastStream[i].maxBitrate = max;
  c->simulcastStream[i].targetBitrate = target;
  c->simulcastStream[i].minBitrate = min;
}
}  // namespace

void Quvcallsession::SetVideoRates(QuvMediaVideoCodec* codec, int width, int height, int fps) const {
  codec->maxFramerate = static_cast<unsigned char>(fps);
  const int configured = m_pCallMod->video_bitrate_;
  if (configured < 1) {
    const uint32_t start = QuvCallStateMachine::SetVideoCodeStartBitrate(
        static_cast<uint16_t>(width), static_cast<uint16_t>(height), static_cast<uint8_t>(fps));
    codec->startBitrate = start;
    codec->minBitrate = start >> 1;
    codec->maxBitrate = start * 3 >> 1;
  } else {
    codec->startBitrate = static_cast<uint32_t>(configured);
    codec->minBitrate = static_cast<uint32_t>(configured / 2);
    codec->maxBitrate = static_cast<uint32_t>(configured * 3 / 2);
  }
}

bool Quvcallsession::SetUpTalkVideo() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  if (m_CallType != 6 && m_bRequestKeyFrameByInfo) BuildINFO(false);
  int working = -1;
  if (m_CallType == 1 || (m_CallType >= 5 && m_CallType <= 8)) {
    if (!SetUpCameraVideo()) return false;
    working = m_channelidVideo;
  } else if (m_CallType == 3 || m_CallType == 4) {
    if (!SetUpShareVideo()) return false;
    working = m_channelidShare;
  }
  if (working >= 0) {
    media->QuvML_video_start_receive(working);
    SetNackStatus(working);
  }
  if (!m_confId.empty() && m_CallType == 7 && !SetUpSecondStream()) return false;
  for (int i = 0; m_CallType != 6 && i < kKeyFrameRequests; ++i) {
    if (m_bRequestKeyFrameByInfo) BuildINFO(false);
    media->QuvML_send_key_frame(m_channelidVideo);
    media->QuvML_send_key_frame(m_channelidShare);
  }
  if (!m_pCallMod->enable_local_camera_) {
    media->QuvML_disconnect_capture_device(m_channelidVideo);
    media->QuvML_stop_capture(m_deviceidVideo);
    m_pCallMod->startPushImageVideo();
  }
  return true;
}

bool Quvcallsession::SetUpCameraVideo() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  const QuvMediaVideoCodec* entry = m_pCallMod->GetCodecInstVideo(m_RtpVideoCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>HandleEnterVoipTalking,videoCodec0 == NULL,codectype=%d", m_callid.c_str(), m_RtpVideoCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaVideoCodec codec = *entry;
  LogVideoCodec("", codec);
  const bool process = m_pCallMod->processVideoData(), local = m_pCallMod->captureVideoData(),
             remote = m_pCallMod->remoteDataCallbackEnabled();
  if (process || local || remote) m_pCallMod->RegisterDataChannels(m_callid, -1, m_channelidVideo, 0, 0);
  if (process) {
    const int ret = media->QuvML_set_video_data_cb(m_channelidVideo, &QuvCallStateMachine::AdapterVideoData);
    QUV_LOG_INFO("<%-64s>QuvML_set_video_data_cb,m_channelidVideo=%d,ret=%d", m_callid.c_str(), m_channelidVideo, ret);
  }
  if (local) {
    const int ret = media->QuvML_set_i420_framecallback(m_channelidVideo, &QuvCallStateMachine::AdapterLocalI420);
    QUV_LOG_INFO("<%-64s>QuvML_set_i420_framecallback,m_channelidVideo=%d,ret=%d", m_callid.c_str(), m_channelidVideo,
                 ret);
  }
  if (remote) {
    const int ret =
        media->QuvML_set_remote_i420_framecallback(m_channelidVideo, &QuvCallStateMachine::AdapterRemoteI420);
    QUV_LOG_INFO("<%-64s>QuvML_set_remote_i420_framecallback,m_channelidVideo=%d,ret=%d", m_callid.c_str(),
                 m_channelidVideo, ret);
  }
  if (IsSavp(m_sVideoLocalTransport) && IsSavp(m_sVideoRemoteTransport)) {
    m_sVideoSrtpTransport = m_sVideoLocalTransport;
    media->QuvML_init_srtp_video(m_channelidVideo);
    media->QuvML_enable_srtp_send_video(m_channelidVideo, m_nVideoLocalCryptoType, m_sVideoLocalCryptokey.c_str());
    media->QuvML_enable_srtp_recv_video(m_channelidVideo, m_nVideoRemoteCryptoType, m_sVideoRemoteCryptokey.c_str());
    QUV_LOG_INFO("srtp ,m_channelidVideo=%d,m_nVideoLocalCryptoType=%d,m_nVideoRemoteCryptoType=%d", m_channelidVideo,
                 m_nVideoLocalCryptoType, m_nVideoRemoteCryptoType);
  }
  if (m_isoffer || m_confId.empty()) codec.plType = static_cast<unsigned char>(m_RemoteRtpVideoPT);
  int fps = 0, rotation = -1;
  float scale = 1.0f;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    fps = m_pCallMod->camera_fps_;
    rotation = m_pCallMod->camera_rotate_;
    scale = m_pCallMod->camera_scale_;
  }
  int width = 0, height = 0;
  auto size_and_rates = [&](int w, int h, int r) {
    if (r == 90 || r == 270) std::swap(w, h);
    width = static_cast<int>(static_cast<float>(w) * scale);
    height = static_cast<int>(static_cast<float>(h) * scale);
    width -= width % kVideoSizeAlignment;
    height -= height % kVideoSizeAlignment;
    // The copy carries the computed size until the send codec takes the
    // encoder's.
    codec.width = static_cast<uint16_t>(width);
    codec.height = static_cast<uint16_t>(height);
    SetVideoRates(&codec, width, height, fps);
    LogVideoCodec("set,", codec);
  };
  if (m_pCallMod->capture_source_mode_ == 1) {
    QuvMediaCaptureCapability capability{};
    media->QuvML_get_file_capture_capability(m_deviceidVideo, &capability);
    size_and_rates(capability.width, capability.height, rotation);
  } else {
    const CameraInfo* info = m_pCallMod->GetCurrentCameraInfo();
    std::string id;
    int index = 0;
    if (info != nullptr) {
      std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
      id = info->id;
      index = info->index;
    }
    if (info == nullptr) {
      if (!SetUpNoCameraVideo(&codec)) return false;
    } else {
      QUV_LOG_INFO("cameraInfo,m_channelidVideo=%d,index=%d,id=%s", m_channelidVideo, index, id.c_str());
      if (m_pCallMod->GetCurrentCameraCapability() != nullptr) {
        int orientation = rotation;
        media->QuvML_getOrientation(id.c_str(), &orientation);
        const int used = rotation == -1 ? orientation : rotation;
        size_and_rates(kCameraCaptureWidth, kCameraCaptureHeight, used);
        rotation = used;
      }
      if (!SetUpCameraSend(&codec, width, height, fps, rotation)) return false;
    }
  }
  // The pictures go to the application's frame callback, or else the far
  // end's into the remote window.
  if (m_pCallMod->videoFrameCallBackEnabled()) {
    media->QuvML_set_local_rgba_frame_callback(m_channelidVideo, &QuvCallStateMachine::AdapterFrame);
    media->QuvML_set_remote_rgba_frame_callback(m_channelidVideo, &QuvCallStateMachine::AdapterFrame);
  } else {
    intptr_t window = 0;
    {
      std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
      window = m_pCallMod->views_[0];
    }
    if (window != 0) {
      media->QuvML_add_render(m_channelidVideo, reinterpret_cast<void*>(window),
                              &QuvCallStateMachine::AdapterRemoteVideoSize);
    }
  }
  if (m_RemoteVideoSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_RemoteVideoSSRC, 1);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_RemoteVideoSSRC, static_cast<uint16_t>(m_pCallMod->view_width_.load()),
                                               static_cast<uint16_t>(m_pCallMod->view_height_.load()),
                                               static_cast<uint8_t>(fps));
    media->QuvML_video_request_remote_ssrc(m_channelidVideo, m_RemoteVideoSSRC);
  }
  if (m_bRequestKeyFrameByInfo) {
    // The engine's own key-frame requests become INFO requests to the far end.
    const QuvMediaKeyFrameRequestCallback request = &QuvCallStateMachine::AdapterKeyFrame;
    media->QuvML_set_key_frame_request_cb(m_channelidVideo, request, false);
    QUV_LOG_DEBUG("<%-64s> QuvML_set_key_frame_request_cb\uFF0C%p,%p", m_callid.c_str(),
                  reinterpret_cast<void*>(request), reinterpret_cast<void*>(request));
  }
  codec.plType = static_cast<unsigned char>(m_isoffer || !m_confId.empty() ? m_RtpVideoCodec : m_RemoteRtpVideoPT);
  codec.numberOfSimulcastStreams = 0;
  media->QuvML_set_receive_codec_video(m_channelidVideo, &codec);
  return true;
}

bool Quvcallsession::SetUpCameraSend(QuvMediaVideoCodec* codec, int width, int height, int fps, int rotation) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  if (m_LocalVideoSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_LocalVideoSSRC, 1);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_LocalVideoSSRC, static_cast<uint16_t>(width),
                                               static_cast<uint16_t>(height), static_cast<uint8_t>(fps));
    codec->numberOfSimulcastStreams = codec->codecType == kVp8CodecType ? 2 : 0;
  }
  codec->initFlag = 0;
  if (m_pCallMod->simulcastOn()) {
    // Stream 1 is twice stream 0 in both dimensions.
    const int w0 = m_pCallMod->simulcastWidth(), h0 = m_pCallMod->simulcastHeight();
    const int rate = m_pCallMod->simulcastRate();
    const uint8_t frame_rate = static_cast<uint8_t>(fps);
    const uint32_t t0 = rate > 0 ? static_cast<uint32_t>(rate)
                                 : QuvCallStateMachine::SetVideoCodeStartBitrate(
                                       static_cast<uint16_t>(w0), static_cast<uint16_t>(h0), frame_rate);
    SetSimulcastStream(codec, 0, w0, h0, t0 * 3 >> 1, t0, t0 >> 1);
    const uint32_t t1 = QuvCallStateMachine::SetVideoCodeStartBitrate(static_cast<uint16_t>(w0 * 2),
                                                                      static_cast<uint16_t>(h0 * 2), frame_rate);
    SetSimulcastStream(codec, 1, w0 * 2, h0 * 2, t1 * 3 >> 1, t1, t1 >> 1);
  } else {
    // Stream 1 is 480 wide and 640 high, as the fixed table has it.
    SetSimulcastStream(codec, 0, 320, 240, 300, 250, 200);
    SetSimulcastStream(codec, 1, 480, 640, 1000, 800, 600);
  }
  QUV_LOG_INFO("tr=%d, videoCodec->simulcastStream[0]=(%d, %d)\n", rotation, codec->simulcastStream[0].width,
               codec->simulcastStream[0].height);
  media->QuvML_video_set_local_ssrc(m_channelidVideo, m_LocalVideoSSRC);
  const int enc_width = m_pCallMod->encoder_width_, enc_height = m_pCallMod->encoder_height_;
  QUV_LOG_INFO("[VideoLive]: set video codec, height=%d, width=%d, videoChannelid=%d\n", enc_width, enc_height,
               m_channelidVideo);
  codec->width = static_cast<uint16_t>(enc_width);
  codec->height = static_cast<uint16_t>(enc_height);
  QUV_LOG_INFO("set send codec video,m_channelidVideo=%d, plName=%s, plType=%d,codecType=%d,\n", m_channelidVideo,
               codec->plName, codec->plType, codec->codecType);
  const int ret = media->QuvML_set_send_codec_video(m_channelidVideo, codec);
  QUV_LOG_INFO("QuvML_set_send_codec_video,m_channelidVideo=%d,ret=%d", m_channelidVideo, ret);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_video_rtp_keepalive(m_channelidVideo, codec->plType, keepalive_video);
  const int rtcp = m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidVideo, m_RemoteVideoIP.c_str(), m_RemoteVideoPort,
                                          static_cast<uint16_t>(rtcp), m_RemoteVideoRtcpIP.c_str());
  if (!ConnectVideoProxy(nullptr)) return false;
  // Video starts with sending stopped, as the audio does.
  media->QuvML_video_stop_send(m_channelidVideo);
  return true;
}

bool Quvcallsession::SetUpNoCameraVideo(QuvMediaVideoCodec* codec) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  QUV_LOG_WARN("cameraInfo is NULL,m_channelidVideo=%d", m_channelidVideo);
  if (m_LocalVideoSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_LocalVideoSSRC, 1);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_LocalVideoSSRC, codec->width, codec->height, codec->maxFramerate);
    codec->numberOfSimulcastStreams = codec->codecType == kVp8CodecType ? 2 : 0;
  }
  media->QuvML_video_set_local_ssrc(m_channelidVideo, m_LocalVideoSSRC);
  const int enc_width = m_pCallMod->encoder_width_, enc_height = m_pCallMod->encoder_height_;
  QUV_LOG_INFO("[VideoLive]: not camera set video codec, height=%d, width=%d\n", enc_width, enc_height);
  codec->width = static_cast<uint16_t>(enc_width);
  codec->height = static_cast<uint16_t>(enc_height);
  QUV_LOG_INFO("my-set_send_codec_video,m_channelidVideo=%d,plName=%s, plType=%d,codecType=%d,\n", m_channelidVideo,
               codec->plName, codec->plType, codec->codecType);
  media->QuvML_set_send_codec_video(m_channelidVideo, codec);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_video_rtp_keepalive(m_channelidVideo, codec->plType, keepalive_video);
  const int rtcp = m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidVideo, m_RemoteVideoIP.c_str(), m_RemoteVideoPort,
                                          static_cast<uint16_t>(rtcp), m_RemoteVideoRtcpIP.c_str());
  auto* task = new ImitatePacketTask;
  if (!ConnectVideoProxy(task)) {
    delete task;
    return false;
  }
  // Imitation packets keep the far end's media path open without a camera.
  task->machine = m_pCallMod;
  task->channel = m_channelidVideo;
  task->payloadType = codec->plType;
  if (task->prefixLength == 0) {
    task->port = m_RemoteVideoPort;
    std::snprintf(task->address, sizeof task->address, "%s", m_RemoteVideoIP.c_str());
  }
  std::snprintf(task->callId, sizeof task->callId, "%s", m_callid.c_str());
  m_pCallMod->BeginImitation();
  std::thread sender = CreateKubThread(task, &QuvCallStateMachine::ImitatePacketThread, 0);
  if (sender.joinable()) {
    sender.detach();
  } else {
    delete task;
    m_pCallMod->EndImitation();
  }
  m_pCallMod->CallEvt_NoCamera(m_deviceidVideo, m_callid.c_str(), 3);
  return true;
}

bool Quvcallsession::ConnectVideoProxy(ImitatePacketTask* keepalive) {
  ServiceCore* core = m_pCallMod->core_;
  if (core == nullptr || m_pCallProxy == nullptr) return true;
  const ServiceCore::ProxySettings proxy = core->proxySettings();
  if (proxy.host.empty() || proxy.proxyType != 0) return true;
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  const int connected = m_VideoRtcpMux
                            ? m_pCallProxy->connectVideo(m_LocalVideoPort, 0)
                            : m_pCallProxy->connectVideo(m_LocalVideoPort, static_cast<uint16_t>(m_LocalVideoPort + 1));
  if (connected != 0) {
    SendInternalError(171512);
    return false;
  }
  const QuvcallProxy::MediaSocket& rtp = m_pCallProxy->m_sockets[QuvcallProxy::kVideoRtp];
  const QuvcallProxy::MediaSocket& rtcp = m_pCallProxy->m_sockets[QuvcallProxy::kVideoRtcp];
  if (m_VideoRtcpMux) {
    media->QuvML_video_set_send_destination(m_channelidVideo, rtp.m_relayIp.c_str(),
                                            static_cast<uint16_t>(rtp.m_relayPort),
                                            static_cast<uint16_t>(rtp.m_relayPort), rtp.m_relayIp.c_str());
  } else {
    media->QuvML_video_set_send_destination(m_channelidVideo, rtp.m_relayIp.c_str(),
                                            static_cast<uint16_t>(rtp.m_relayPort),
                                            static_cast<uint16_t>(rtcp.m_relayPort), rtcp.m_relayIp.c_str());
  }
  uint8_t header[QuvcallProxy::kUdpHeaderBytes];
  m_pCallProxy->setData(m_RemoteVideoIP.c_str(), m_RemoteVideoPort, header, sizeof header);
  media->QuvML_video_set_socks5_send_data(m_channelidVideo, header, static_cast<int>(sizeof header), false);
  if (keepalive != nullptr) {
    keepalive->port = rtp.m_relayPort;
    std::snprintf(keepalive->address, sizeof keepalive->address, "%s", rtp.m_relayIp.c_str());
    std::memcpy(keepalive->prefix, header, sizeof header);
    keepalive->prefixLength = static_cast<int>(sizeof header);
  }
  uint8_t rtcp_header[QuvcallProxy::kUdpHeaderBytes];
  m_pCallProxy->setData(m_RemoteVideoIP.c_str(),
                        static_cast<uint16_t>(m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoPort + 1), rtcp_header,
                        sizeof rtcp_header);
  media->QuvML_video_set_socks5_send_data(m_channelidVideo, rtcp_header, static_cast<int>(sizeof rtcp_header), true);
  return true;
}

bool Quvcallsession::SetUpSecondStream() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  m_deviceidShare = m_pCallMod->shareDeviceId();
  const QuvMediaVideoCodec* entry = m_pCallMod->GetCodecInstVideo(m_RtpShareCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>CISCO_DOUBLE_CURRENT_CALL videoCodec0 == NULL,codectype=%d", m_callid.c_str(), m_RtpShareCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaVideoCodec codec = *entry;
  LogVideoCodec("CISCO_DOUBLE_CURRENT_CALL ", codec);
  int width = 0, height = 0;
  ShareSize(&width, &height);
  QUV_LOG_INFO("CISCO_DOUBLE_CURRENT_CALL QuvML_get_desktop_capture_size,m_deviceidShare=%d,width=%d,height=%d\n",
               m_deviceidShare, width, height);
  const int fps = m_pCallMod->share_fps_;
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  SetVideoRates(&codec, width, height, fps);
  codec.mode = kScreenShareMode;
  if (m_isoffer || m_confId.empty()) codec.plType = static_cast<unsigned char>(m_RemoteRtpSharePT);
  LogVideoCodec("CISCO_DOUBLE_CURRENT_CALL set,", codec);
  if (m_pCallMod->local_share_) media->QuvML_start_desktop_capture(m_deviceidShare, fps);
  intptr_t share_view = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    share_view = m_pCallMod->views_[3];
  }
  if (share_view != 0) media->QuvML_set_local_video_window(m_deviceidShare, reinterpret_cast<void*>(share_view));
  media->QuvML_set_desktop_share_window_change_cb(m_deviceidShare, m_channelidShare,
                                                  &QuvCallStateMachine::OnShareWindowChange);
  if (m_LocalShareSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_LocalShareSSRC, 2);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_LocalShareSSRC, codec.width, codec.height, codec.maxFramerate);
    codec.numberOfSimulcastStreams = codec.codecType == kVp8CodecType ? 2 : 0;
  }
  media->QuvML_video_set_local_ssrc(m_channelidShare, m_LocalShareSSRC);
  const int ret = media->QuvML_set_send_codec_video(m_channelidShare, &codec);
  QUV_LOG_INFO("CISCO_DOUBLE_CURRENT_CALL QuvML_set_send_codec_video,m_channelidShare=%d,ret=%d", m_channelidShare, ret);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_video_rtp_keepalive(m_channelidShare, codec.plType, keepalive_video);
  codec.plType = static_cast<unsigned char>(m_isoffer || !m_confId.empty() ? m_RtpShareCodec : m_RemoteRtpSharePT);
  if (m_RemoteShareSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_RemoteShareSSRC, 2);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_RemoteShareSSRC, static_cast<uint16_t>(m_pCallMod->view_width_.load()),
                                               static_cast<uint16_t>(m_pCallMod->view_height_.load()),
                                               static_cast<uint8_t>(fps));
    media->QuvML_video_request_remote_ssrc(m_channelidShare, m_RemoteShareSSRC);
  }
  media->QuvML_set_receive_codec_video(m_channelidShare, &codec);
  const int rtcp = m_ShareRtcpMux ? m_RemoteSharePort : m_RemoteShareRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidShare, m_RemoteShareIP.c_str(), m_RemoteSharePort,
                                          static_cast<uint16_t>(rtcp), m_RemoteShareRtcpIP.c_str());
  media->QuvML_video_start_receive(m_channelidShare);
  SetNackStatus(m_channelidShare);
  media->QuvML_set_desktop_share_err_code_cb(m_deviceidShare, m_channelidShare, &QuvCallStateMachine::AdapterShareError);
  QUV_LOG_INFO("<%-64s>TalkSubStat=%d", m_callid.c_str(), TalkSubStat);
  if (TalkSubStat == 0 || TalkSubStat == 7) TalkSubStat = 7;
  return true;
}

void Quvcallsession::ShareSize(int* width, int* height, int startWidth, int startHeight) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  media->QuvML_connect_desktop_captureDevice(m_deviceidShare, m_channelidShare);
  // Kept when the desktop's size cannot be read.
  *width = startWidth;
  *height = startHeight;
  media->QuvML_get_desktop_capture_size(m_deviceidShare, width, height);
  if (m_pCallMod->share_fixed_size_) {
    *width = m_pCallMod->share_width_;
    *height = m_pCallMod->share_height_;
  } else {
    const float scale = m_pCallMod->share_scale_;
    *width = static_cast<int>(static_cast<float>(*width) * scale);
    *height = static_cast<int>(static_cast<float>(*height) * scale);
  }
  const int division = m_pCallMod->share_division_ > 0 ? m_pCallMod->share_division_.load() : 1;
  *width -= *width % division;
  *height -= *height % division;
}

bool Quvcallsession::SetUpShareVideo() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  m_deviceidShare = m_pCallMod->shareDeviceId();
  const QuvMediaVideoCodec* entry = m_pCallMod->GetCodecInstVideo(m_RtpVideoCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>videoCodec0 == NULL,codectype=%d", m_callid.c_str(), m_RtpVideoCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaVideoCodec codec = *entry;
  LogVideoCodec("", codec);
  int width = 0, height = 0;
  ShareSize(&width, &height);
  QUV_LOG_INFO("QuvML_get_desktop_capture_size,m_deviceidShare=%d,width=%d,height=%d\n", m_deviceidShare, width,
               height);
  const int fps = m_pCallMod->share_fps_;
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  SetVideoRates(&codec, width, height, fps);
  codec.mode = kScreenShareMode;
  if (m_isoffer || m_confId.empty()) codec.plType = static_cast<unsigned char>(m_RemoteRtpVideoPT);
  LogVideoCodec("set,", codec);
  if (m_pCallMod->local_share_) media->QuvML_start_desktop_capture(m_deviceidShare, fps);
  media->QuvML_set_desktop_share_window_change_cb(m_deviceidShare, m_channelidShare,
                                                  &QuvCallStateMachine::OnShareWindowChange);
  media->QuvML_video_set_local_ssrc(m_channelidShare, m_LocalShareSSRC);
  QUV_LOG_INFO("my-set_send_codec_video,m_channelidShare=%d, plName=%s, plType=%d,codecType=%d,\n", m_channelidShare,
               codec.plName, codec.plType, codec.codecType);
  const int ret = media->QuvML_set_send_codec_video(m_channelidShare, &codec);
  QUV_LOG_INFO("QuvML_set_send_codec_video,m_channelidShare=%d,ret=%d", m_channelidShare, ret);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_video_rtp_keepalive(m_channelidShare, codec.plType, keepalive_video);
  codec.plType = static_cast<unsigned char>(m_isoffer || !m_confId.empty() ? m_RtpVideoCodec : m_RemoteRtpVideoPT);
  media->QuvML_set_receive_codec_video(m_channelidShare, &codec);
  const int rtcp = m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidShare, m_RemoteVideoIP.c_str(), m_RemoteVideoPort,
                                          static_cast<uint16_t>(rtcp), m_RemoteVideoRtcpIP.c_str());
  return true;
}

// HandleReEnterVoipTalking: QuvCallStatesTalkRenegotiation.cpp.

int Quvcallsession::HandleExitVoipTalking(CallMsg& message) {
  const int id = message.GetId();
  QUV_LOG_INFO("<%-64s>eventid=%d,laststat=%d,stat=%d", m_callid.c_str(), id, GetPrevState(), GetCurState());
  if (StaysInTalk(id)) return 0;
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // The channels' data hooks deliver nothing more for this call.
  m_pCallMod->ForgetDataChannels(m_callid);
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->session_exit_lock_);
    if (m_pP2P != nullptr) {
      m_pP2P->set_stat(QuvcallP2P::kStopped);
      m_pP2P->uninit();
      m_pP2PRetired = std::move(m_pP2P);
    }
  }
  if (m_pCallProxy != nullptr) {
    m_pCallProxy->closeAll();
    m_pCallProxy.reset();
  }
  if (HaveVideo()) {
    if (m_RemoteVideoSSRC != 0) media->QuvML_video_cancel_remote_ssrc(m_channelidVideo);
    m_pCallMod->stopPushImageVideo();
    media->QuvML_stop_record_remote_video(m_channelid, m_channelidVideo);
    media->QuvML_stop_record_local_video(m_channelid, m_channelidVideo);
    media->QuvML_stop_record_screen(m_channelid);
    media->QuvML_video_stop_receive(m_channelidVideo);
    media->QuvML_video_stop_send(m_channelidVideo);
    media->QuvML_stop_render(m_channelidVideo, m_deviceidVideo);
    if (IsSavp(m_sVideoSrtpTransport)) {
      media->QuvML_shutdown_srtp_video(m_channelidVideo);
      if (m_bShareSrtp) media->QuvML_shutdown_srtp_video(m_channelidShare);
    }
    media->QuvML_enable_EnableBeautyFilter(m_deviceidVideo, 0);
    media->QuvML_stop_capture(m_deviceidVideo);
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
  }
  media->QuvML_audio_stop_playout(m_channelid);
  media->QuvML_audio_stop_record();
  media->QuvML_audio_stop_send(m_channelid);
  media->QuvML_audio_stop_receive(m_channelid);
  if (IsSavp(m_sAudioSrtpTransport)) media->QuvML_shutdown_srtp_audio(m_channelid);
  const int status = static_cast<int>(message.GetStatus());
  switch (id) {
    case CallMsg_ProtoBuf_BYE:
      SendEvent(MakeEvent(CallMsg_User_200OK), false);
      DeleteChannel();
      ReportHangup(0, GetCurState(), CallMsg_ProtoBuf_BYE);
      break;
    case CallMsg_User_BYE:
      DeleteChannel();
      ReportHangup(status, GetCurState(), CallMsg_User_BYE);
      break;
    case CallSessionEvt_InterError:
      // The far end still talks: it gets the release that ends the call
      // here (a refused proxy, a codec without an entry).
      SendEvent(MakeEvent(CallMsg_User_BYE), false);
      DeleteChannel();
      ReportHangup(status != 0 ? status : 171505, GetCurState(), CallSessionEvt_InterError);
      break;
    case CallMsg_ProtoBuf_Cancel:
      DeleteChannel();
      ReportHangup(status, GetCurState(), CallMsg_ProtoBuf_Cancel);
      break;
    default:
      break;
  }
  std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
  if (m_channelidVideo >= 0) media->QuvML_set_remote_rgba_frame_callback(m_channelidVideo, nullptr);
  if (m_pCallMod->m_pCurrentSession == this) m_pCallMod->m_pCurrentSession = nullptr;
  return 0;
}

// --- closing states ---

void Quvcallsession::ReportHangup(int reason, int at_state, int event) {
  endReported = true;
  m_pCallMod->CallEvt_Hangup(m_callid.c_str(), reason, at_state, event, m_isInternalCall);
}

bool Quvcallsession::WaitsForTheFarEnd() const {
  // Without a request queue the release never left, so no answer can come.
  return m_pCallMod->closingStatesWait() && m_pCallMod->callRequestQueue() != nullptr;
}

int Quvcallsession::HandleEnterContinueWaitBye200(CallMsg&) {
  SendEvent(MakeEvent(CallMsg_User_BYE), false);
  if (!WaitsForTheFarEnd()) {
    m_pCallMod->PostFrontCallMsg(m_callid.c_str(), CallSessionTimer_Expired);
    return 0;
  }
  StartCallTimer(m_pCallMod->closingWaitMs());
  return 0;
}

int Quvcallsession::HandleExitContinueWaitBye200(CallMsg& message) {
  if (message.GetId() == CallMsg_ProtoBuf_BYE) SendEvent(MakeEvent(CallMsg_User_200OK), false);
  return 0;
}

int Quvcallsession::HandleEnterSendCancelWait200(CallMsg&) {
  SendEvent(MakeEvent(CallMsg_User_Cancel), true);
  DeleteChannel();
  // A call released before the answer ends as cancelled: reason 0,
  // whatever reason the release carried.
  ReportHangup(0, GetCurState(), CallMsg_User_Cancel);
  if (!WaitsForTheFarEnd()) {
    m_pCallMod->PostFrontCallMsg(m_callid.c_str(), CallSessionTimer_Expired);
    return 0;
  }
  StartCallTimer(m_pCallMod->closingWaitMs());
  return 0;
}

int Quvcallsession::HandleEnterEnd(CallMsg&) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  media->QuvML_delete_channel(&m_channelid, false);
  m_channelid = -1;
  if (HaveVideo()) {
    QUV_LOG_INFO("channelId=%d\n", m_channelidVideo);
    media->QuvML_delete_channel(&m_channelidVideo, true);
    QUV_LOG_INFO("channelId=%d\n", m_channelidShare);
    media->QuvML_delete_channel(&m_channelidShare, true);
    m_channelidVideo = -1;
    m_deviceidVideo = -1;
    m_channelidShare = -1;
    m_deviceidShare = -1;
  }
  return 0;
}

void Quvcallsession::DeleteChannel() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  std::lock_guard<std::recursive_mutex> exit_guard(m_pCallMod->session_exit_lock_);
  media->QuvML_audio_stop_send(m_channelid);
  media->QuvML_audio_stop_receive(m_channelid);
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
    media->QuvML_delete_channel(&m_channelidVideo, true);
    QUV_LOG_INFO("channelId=%d\n", m_channelidShare);
    media->QuvML_delete_channel(&m_channelidShare, true);
    m_channelidVideo = -1;
    m_channelidShare = -1;
    m_bIsPolyomShareing = false;
  }
  media->QuvML_delete_channel(&m_channelid, false);
  m_channelid = -1;
  std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
  // views_: remote, local, remote share, local share.
  m_pCallMod->views_[3] = 0;
  m_pCallMod->views_[0] = 0;
}

// --- P2P path ---

void Quvcallsession::alterUdpSendP2P(bool to_p2p) {
  QUV_LOG_INFO("<%s> bP2P=%d", m_callid.c_str(), to_p2p ? 1 : 0);
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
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
  if (to_p2p && selected != nullptr && selected[1].port > 0 && !selected[1].ip.empty()) {
    media->QuvML_audio_set_send_destination(m_channelid, selected[1].port, selected[1].ip.c_str(), -1,
                                            selected[2].port, selected[2].ip.c_str());
    report(0, selected[1].ip, selected[1].port, 1);
  } else {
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
  if (TalkSubStat == 0 || TalkSubStat == 5) TalkSubStat = 5;
  CallMsg invite = MakeEvent(CallMsg_User_Invite);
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
  char stream[64] = {};
  if (m_RemoteVideoLabel > 0 || m_RemoteShareLabel > 0) {
    const int label = share ? m_RemoteShareLabel : m_RemoteVideoLabel;
    char text[16] = {};
    if (label > 0) std::snprintf(text, sizeof text, "%d", label);
    std::snprintf(stream, sizeof stream, kInfoStreamFormat, text);
  }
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
