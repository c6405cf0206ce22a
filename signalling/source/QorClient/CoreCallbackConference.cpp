// Trampolines of the conference service's answers, its pushed notifications
// and its own media events; they call the conference handler table, the
// recording answers the general one. Each writes its trace line, then calls
// its member when that is set.
#include "QorClient/CoreCallbackHandlers.h"

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "QorClient/TrampolineCommon.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"

namespace vantor {

void Conference_ReceivedNotification_cb(ServiceCore*, int var, const char* jsonString) {
  QUV_LOG_INFO("onReceivedConferenceNotification=0x%p,var=%u,jsonString=%s",
               HandlerAddress(LoadMember(g_conference_cbInterface.onReceivedConferenceNotification)),
               static_cast<unsigned>(var), jsonString != nullptr ? TraceJson(jsonString).c_str() : "NULL");
  if (auto fn = LoadMember(g_conference_cbInterface.onReceivedConferenceNotification)) fn(var, EmptyIfNull(jsonString));
}

void Conference_ReceiveThreePartNotifyMessage_cb(ServiceCore*, const char* confId, int callType, int event) {
  QUV_LOG_INFO("onReceivedThreePartNotification=0x%p,confId=%s,callType=%d, event=%d",
               HandlerAddress(LoadMember(g_conference_cbInterface.onReceivedThreePartNotification)),
               EmptyIfNull(confId), callType, event);
  if (auto fn = LoadMember(g_conference_cbInterface.onReceivedThreePartNotification)) {
    fn(EmptyIfNull(confId), callType, event);
  }
}

void Conference_Create_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onCreateConference=0x%p,clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onCreateConference)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onCreateConference)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_Delete_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onDeleteConference=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onDeleteConference)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onDeleteConference)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_Update_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onUpdateConference=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onUpdateConference)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onUpdateConference)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_UpdateHistory_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onUpdateHistoryConference=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onUpdateHistoryConference)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onUpdateHistoryConference)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_GetInfo_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetConferenceInfo=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceInfo)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceInfo)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_ConferenceStartLive_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "ConferenceStartLive=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.ConferenceStartLive)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.ConferenceStartLive)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_ConferenceStopLive_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)jsonString;
  QUV_LOG(LevelForReason(reason), "ConferenceStopLive=0x%p,clientno=%u,confId=%s,reason=%d", HandlerAddress(LoadMember(g_conference_cbInterface.ConferenceStopLive)),
          clientno, NullAsText(confId), reason);
  if (auto fn = LoadMember(g_conference_cbInterface.ConferenceStopLive)) fn(clientno, confId, reason);
}

void Conference_ConferenceGetPlayUrl_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)jsonString;
  QUV_LOG(LevelForReason(reason), "ConferenceGetPlayUrl=0x%p,clientno=%u,confId=%s,reason=%d", HandlerAddress(LoadMember(g_conference_cbInterface.ConferenceGetPlayUrl)),
          clientno, NullAsText(confId), reason);
  if (auto fn = LoadMember(g_conference_cbInterface.ConferenceGetPlayUrl)) fn(clientno, confId, reason, jsonString);
}

void Conference_ConferenceSwitchMembers_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)jsonString;
  QUV_LOG(LevelForReason(reason), "ConferenceSwitchMembers=0x%p,clientno=%u,confId=%s,reason=%d", HandlerAddress(LoadMember(g_conference_cbInterface.ConferenceSwitchMembers)),
          clientno, NullAsText(confId), reason);
  if (auto fn = LoadMember(g_conference_cbInterface.ConferenceSwitchMembers)) fn(clientno, reason);
}

void Conference_GetInfoList_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetConferenceInfoList=0x%p,clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceInfoList)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceInfoList)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_GetHistoryInfoList_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetHistoryConferenceInfoList=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetHistoryConferenceInfoList)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetHistoryConferenceInfoList)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_GetRecordList_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetConferenceRecordList=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceRecordList)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceRecordList)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_Lock_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onLockConference=0x%p, clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onLockConference)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onLockConference)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_GetConfRoomList_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetConferenceRoomList=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceRoomList)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceRoomList)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_CreateConfRoom_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onCreateConferenceRoom=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onCreateConferenceRoom)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onCreateConferenceRoom)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_UpdateConfRoom_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onUpdateConferenceRoom=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onUpdateConferenceRoom)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onUpdateConferenceRoom)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_AbstractList_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetConferenceAbstractList=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceAbstractList)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceAbstractList)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_AbstractUpdate_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onUpdateConferenceAbstract=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onUpdateConferenceAbstract)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onUpdateConferenceAbstract)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_AbstractDelete_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onDeleteConferenceAbstract=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onDeleteConferenceAbstract)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onDeleteConferenceAbstract)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_SummaryList_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "Conference_SummaryList_cb=0x%p, clientno=%u,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceSummaryList)), clientno, reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceSummaryList)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_MemberJoin_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onMemberJoinConference=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onMemberJoinConference)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onMemberJoinConference)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_MemberQuit_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onMemberQuitConference=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onMemberQuitConference)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onMemberQuitConference)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_UpdateMember_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onUpdateConferenceMember=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onUpdateConferenceMember)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onUpdateConferenceMember)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_GetMemberInfo_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetConferenceMemberInfo=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceMemberInfo)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceMemberInfo)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_GetMemberInfoList_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetConferenceMemberInfoList=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetConferenceMemberInfoList)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetConferenceMemberInfoList)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_InviteMember_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceInviteMember=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceInviteMember)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceInviteMember)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_MemberAcceptInvitation_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "Conference_MemberAcceptInvitation_cb=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceMemberAcceptInvitation)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceMemberAcceptInvitation)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_MemberRejectInvitation_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceMemberRejectInvitation=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceMemberRejectInvitation)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceMemberRejectInvitation)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_KickoutMember_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceKickoutMember=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceKickoutMember)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceKickoutMember)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_SetMemberRole_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onSetConferenceMemberRole=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onSetConferenceMemberRole)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onSetConferenceMemberRole)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_GetHistoryMemberInfoList_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGetHistoryConferenceMemberInfoList=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGetHistoryConferenceMemberInfoList)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGetHistoryConferenceMemberInfoList)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_SendCmd_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceSendCmd=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceSendCmd)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceSendCmd)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_GetAppSetting_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceGetAppSetting=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceGetAppSetting)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceGetAppSetting)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_MediaControl_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceMediaControl=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceMediaControl)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceMediaControl)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_Record_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceRecord=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceRecord)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceRecord)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_AudioPlay_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceAudioPlay=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceAudioPlay)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceAudioPlay)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StartPublishVideo_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceStartPublishVideo=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStartPublishVideo)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStartPublishVideo)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StopPublishVideo_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceStopPublishVideo=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStopPublishVideo)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStopPublishVideo)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StartScreenSharing_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceStartScreenSharing=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStartScreenSharing)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStartScreenSharing)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StopScreenSharing_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceStopScreenSharing=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStopScreenSharing)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStopScreenSharing)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StartPublishVoice_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceStartPublishVoice=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStartPublishVoice)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStartPublishVoice)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StopPublishVoice_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceStopPublishVoice=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStopPublishVoice)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStopPublishVoice)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StartWhiteboardSharing_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "Conference_StartWhiteboardSharing_cb=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStartWhiteboardSharing)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStartWhiteboardSharing)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_StopWhiteboardSharing_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "Conference_StopWhiteboardSharing_cb=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceStopWhiteboardSharing)), clientno, NullAsText(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceStopWhiteboardSharing)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_ConferenceParticipant_cb(ServiceCore*, const char* confId, const char* jsonString) {
  QUV_LOG_INFO("jsonString=%s", TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceParticipant)) {
    QUV_LOG_INFO("g_conference_cbInterface onConferenceParticipant=%p", HandlerAddress(fn));
    fn(confId, jsonString);
  }
}

// Errors of the media orchestration are reports, not failures of this road.
void Conference_ClassLiveErrorOther_cb(ServiceCore*, const char* confId, int reason, const char* jsonString) {
  QUV_LOG_INFO("confId=%s, reason=%d, jsonString=%s", EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onClassLiveErrorOther)) {
    QUV_LOG_INFO("g_conference_cbInterface onClassLiveErrorOther=%p", HandlerAddress(fn));
    fn(confId, reason, jsonString);
  }
}

void Conference_ClassLive_AgoraLive_cb(ServiceCore*, uint32_t clientno, int msgType, int reason,
                                       const char* jsonString) {
  QUV_LOG_INFO("clientNo=%u, msgType=%d, reason=%d, jsonString=%s", clientno, msgType, reason,
               TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onAgoraLiveCallBack)) {
    QUV_LOG_INFO("g_conference_cbInterface onAgoraLiveCallBack=%p", HandlerAddress(fn));
    fn(clientno, msgType, reason, jsonString);
  }
}

// Once per frame: no line, no copy.
void Conference_MediaVideoStream_cb(ServiceCore*, const char* memberId, const uint8_t* data, int length, int width,
                                    int height, int stride) {
  if (auto fn = LoadMember(g_conference_cbInterface.onMediaVideoStream)) {
    fn(memberId, data, length, width, height, stride);
  }
}

void Conference_ClientRoleChanged_cb(ServiceCore*, int oldRole, int newRole) {
  auto fn = LoadMember(g_conference_cbInterface.onClientRoleChanged);
  QUV_LOG_INFO("g_conference_cbInterface onClientRoleChanged=%p, oldRole:%d, newRole:%d", HandlerAddress(fn), oldRole,
               newRole);
  if (fn != nullptr) fn(oldRole, newRole);
}

void Conference_StartRecordP2P_cb(ServiceCore*, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onStartRecordP2P=0x%p,clientno=%u,callid=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_cbInterface.onStartRecordP2P)), clientno, EmptyIfNull(callid), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_cbInterface.onStartRecordP2P)) fn(clientno, callid, reason, EmptyIfNull(jsonString));
}

void Conference_StopRecordP2P_cb(ServiceCore*, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onStopRecordP2P=0x%p,clientno=%u,callid=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_cbInterface.onStopRecordP2P)), clientno, EmptyIfNull(callid), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_cbInterface.onStopRecordP2P)) fn(clientno, callid, reason, EmptyIfNull(jsonString));
}

void Conference_RecordP2pSwitchMember_cb(ServiceCore*, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onRecordP2pSwitchMember=0x%p,clientno=%u,callid=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_cbInterface.onRecordP2pSwitchMember)), clientno, EmptyIfNull(callid), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_cbInterface.onRecordP2pSwitchMember)) fn(clientno, callid, reason, EmptyIfNull(jsonString));
}

void Conference_RecordP2pGetFileList_cb(ServiceCore*, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onRecordP2pGetFileList=0x%p,clientno=%u,callid=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_cbInterface.onRecordP2pGetFileList)), clientno, EmptyIfNull(callid), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_cbInterface.onRecordP2pGetFileList)) fn(clientno, callid, reason, EmptyIfNull(jsonString));
}

void Conference_RecordP2pDelete_cb(ServiceCore*, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onRecordP2pDelete=0x%p,clientno=%u,callid=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_cbInterface.onRecordP2pDelete)), clientno, EmptyIfNull(callid), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_cbInterface.onRecordP2pDelete)) fn(clientno, callid, reason, EmptyIfNull(jsonString));
}

void Conference_OpenWhiteboard_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceOpenWhiteboard=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceOpenWhiteboard)), clientno, NullAsText(confId), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceOpenWhiteboard)) fn(clientno, confId, reason, EmptyIfNull(jsonString));
}

void Conference_CloseWhiteboard_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onConferenceCloseWhiteboard=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceCloseWhiteboard)), clientno, NullAsText(confId), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onConferenceCloseWhiteboard)) fn(clientno, confId, reason);
}

void Conference_ClearWhiteboardCurrentPage_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onClearWhiteboardCurrentPage=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onClearWhiteboardCurrentPage)), clientno, NullAsText(confId), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onClearWhiteboardCurrentPage)) fn(clientno, reason);
}

void Conference_GotoWhiteboardPage_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onGotoWhiteboardPage=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onGotoWhiteboardPage)), clientno, NullAsText(confId), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onGotoWhiteboardPage)) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_DrawUndoWhiteboard_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onDrawUndoWhiteboard=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onDrawUndoWhiteboard)), clientno, NullAsText(confId), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onDrawUndoWhiteboard)) fn(clientno, reason);
}

void Conference_DrawRedoWhiteboard_cb(ServiceCore*, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "onDrawRedoWhiteboard=0x%p,clientno=%u,confId=%s,reason=%d,jsonString=%s\n",
          HandlerAddress(LoadMember(g_conference_cbInterface.onDrawRedoWhiteboard)), clientno, NullAsText(confId), reason,
          TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_conference_cbInterface.onDrawRedoWhiteboard)) fn(clientno, reason);
}

void Conference_AutoShareDoc_cb(ServiceCore*, uint32_t clientno, int reason, int state, int docId,
                                int currentPageIndex, int pageNum) {
  QUV_LOG_INFO("onAutoShareDoc=0x%p,clientno=%u,reason=%d,state=%d,docId=%d,currentPageIndex=%d, pageNum=%d\n",
               HandlerAddress(LoadMember(g_conference_cbInterface.onAutoShareDoc)), clientno, reason, state, docId,
               currentPageIndex, pageNum);
  if (auto fn = LoadMember(g_conference_cbInterface.onAutoShareDoc)) {
    fn(clientno, reason, state, docId, currentPageIndex, pageNum);
  }
}

void Conference_SwitchWhiteboardOrDoc_cb(ServiceCore*, uint32_t clientno, int reason, int state, int docId,
                                         int currentPageIndex, int pageNum) {
  (void)state, (void)docId;
  QUV_LOG_INFO("onSwitchWhiteboardOrDoc=0x%p,clientno=%u,reason=%d,currentPageIndex=%d,pageNum=%d\n",
               HandlerAddress(LoadMember(g_conference_cbInterface.onSwitchWhiteboardOrDoc)), clientno, reason,
               currentPageIndex, pageNum);
  if (auto fn = LoadMember(g_conference_cbInterface.onSwitchWhiteboardOrDoc)) {
    fn(clientno, reason, currentPageIndex, pageNum);
  }
}

void Conference_tavlaRePaint_cb(ServiceCore*) {}

void Conference_CallLtavlaLoadPngImage_cb(ServiceCore*) {}

}  // namespace vantor
