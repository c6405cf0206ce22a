// The call session's frame: the machine's hooks for it, construction, the
// dispatch of state entry, exit and unexpected events to the phase handlers
// (QuvcallsessionSetUp, QuvcallsessionTalk, QuvcallsessionEnding), sending
// and the call timer. Channels, the P2P path and INFO: QuvcallsessionChannels.
#include "call/Quvcallsession.h"

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvcallProtobufLayer.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr uint32_t kPingReceived = 14;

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
  m_bAUDIO_RTCP_NACK = machine->audio_nack_ != 0;
  m_bVIDEO_RTCP_NACK = machine->video_nack_ != 0;
  m_bAudioNack = m_bAUDIO_RTCP_NACK;
  m_bVideoNack = m_bVIDEO_RTCP_NACK;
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

}  // namespace vantor
