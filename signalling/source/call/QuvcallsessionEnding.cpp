// Ending a call session: the hang-up report, the release and cancel states
// that wait for the far end's answer (or do not, without a request queue)
// and the end state that deletes what channels remain.
#include "call/Quvcallsession.h"

#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"

namespace vantor {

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

}  // namespace vantor
