// Trampolines of the conference service's answers and events; they call the
// conference handler table.
#include "QorClient/CoreCallbackHandlers.h"

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "QorClient/TrampolineCommon.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"

namespace vantor {

void Conference_ReceivedNotification_cb(ServiceCore* core, int var, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onReceivedConferenceNotification);
  QUV_LOG(kTraceInfo, "onReceivedConferenceNotification=%p,var=%d,jsonString=%s", reinterpret_cast<void*>(fn), var, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(var, EmptyIfNull(jsonString));
}

void Conference_ReceiveThreePartNotifyMessage_cb(ServiceCore* core, const char* confId, int callType, int event) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onReceivedThreePartNotification);
  QUV_LOG(kTraceInfo, "onReceivedThreePartNotification=%p,confId=%s,callType=%d,event=%d", reinterpret_cast<void*>(fn), EmptyIfNull(confId), callType, event);
  if (fn != nullptr) fn(EmptyIfNull(confId), callType, event);
}

void Conference_Create_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onCreateConference);
  QUV_LOG(LevelForReason(reason), "onCreateConference=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_Delete_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onDeleteConference);
  QUV_LOG(LevelForReason(reason), "onDeleteConference=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_Update_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onUpdateConference);
  QUV_LOG(LevelForReason(reason), "onUpdateConference=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_UpdateHistory_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onUpdateHistoryConference);
  QUV_LOG(LevelForReason(reason), "onUpdateHistoryConference=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_GetInfo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetConferenceInfo);
  QUV_LOG(LevelForReason(reason), "onGetConferenceInfo=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_ConferenceStartLive_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.ConferenceStartLive);
  QUV_LOG(LevelForReason(reason), "ConferenceStartLive=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_ConferenceStopLive_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.ConferenceStopLive);
  QUV_LOG(LevelForReason(reason), "ConferenceStopLive=%p,clientno=%u,confId=%s,reason=%d", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason);
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason);
}

void Conference_ConferenceGetPlayUrl_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.ConferenceGetPlayUrl);
  QUV_LOG(LevelForReason(reason), "ConferenceGetPlayUrl=%p,clientno=%u,confId=%s,reason=%d", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason);
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason);
}

void Conference_ConferenceSwitchMembers_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.ConferenceSwitchMembers);
  QUV_LOG(LevelForReason(reason), "ConferenceSwitchMembers=%p,clientno=%u,confId=%s,reason=%d", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason);
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason);
}

void Conference_GetInfoList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetConferenceInfoList);
  QUV_LOG(LevelForReason(reason), "onGetConferenceInfoList=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_GetHistoryInfoList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetHistoryConferenceInfoList);
  QUV_LOG(LevelForReason(reason), "onGetHistoryConferenceInfoList=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_GetRecordList_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetConferenceRecordList);
  QUV_LOG(LevelForReason(reason), "onGetConferenceRecordList=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_Lock_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onLockConference);
  QUV_LOG(LevelForReason(reason), "onLockConference=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_GetConfRoomList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetConferenceRoomList);
  QUV_LOG(LevelForReason(reason), "onGetConferenceRoomList=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_CreateConfRoom_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onCreateConferenceRoom);
  QUV_LOG(LevelForReason(reason), "onCreateConferenceRoom=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_UpdateConfRoom_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onUpdateConferenceRoom);
  QUV_LOG(LevelForReason(reason), "onUpdateConferenceRoom=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_AbstractList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetConferenceAbstractList);
  QUV_LOG(LevelForReason(reason), "onGetConferenceAbstractList=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_AbstractUpdate_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onUpdateConferenceAbstract);
  QUV_LOG(LevelForReason(reason), "onUpdateConferenceAbstract=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_AbstractDelete_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onDeleteConferenceAbstract);
  QUV_LOG(LevelForReason(reason), "onDeleteConferenceAbstract=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_SummaryList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.Conference_SummaryList_cb);
  QUV_LOG(LevelForReason(reason), "Conference_SummaryList_cb=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void Conference_MemberJoin_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onMemberJoinConference);
  QUV_LOG(LevelForReason(reason), "onMemberJoinConference=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_MemberQuit_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onMemberQuitConference);
  QUV_LOG(LevelForReason(reason), "onMemberQuitConference=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_UpdateMember_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onUpdateConferenceMember);
  QUV_LOG(LevelForReason(reason), "onUpdateConferenceMember=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_GetMemberInfo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetConferenceMemberInfo);
  QUV_LOG(LevelForReason(reason), "onGetConferenceMemberInfo=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_GetMemberInfoList_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetConferenceMemberInfoList);
  QUV_LOG(LevelForReason(reason), "onGetConferenceMemberInfoList=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_InviteMember_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceInviteMember);
  QUV_LOG(LevelForReason(reason), "onConferenceInviteMember=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_MemberAcceptInvitation_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.Conference_MemberAcceptInvitation_cb);
  QUV_LOG(LevelForReason(reason), "Conference_MemberAcceptInvitation_cb=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_MemberRejectInvitation_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceMemberRejectInvitation);
  QUV_LOG(LevelForReason(reason), "onConferenceMemberRejectInvitation=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_KickoutMember_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceKickoutMember);
  QUV_LOG(LevelForReason(reason), "onConferenceKickoutMember=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_SetMemberRole_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onSetConferenceMemberRole);
  QUV_LOG(LevelForReason(reason), "onSetConferenceMemberRole=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_GetHistoryMemberInfoList_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGetHistoryConferenceMemberInfoList);
  QUV_LOG(LevelForReason(reason), "onGetHistoryConferenceMemberInfoList=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_SendCmd_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceSendCmd);
  QUV_LOG(LevelForReason(reason), "onConferenceSendCmd=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_GetAppSetting_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceGetAppSetting);
  QUV_LOG(LevelForReason(reason), "onConferenceGetAppSetting=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_MediaControl_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceMediaControl);
  QUV_LOG(LevelForReason(reason), "onConferenceMediaControl=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_Record_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceRecord);
  QUV_LOG(LevelForReason(reason), "onConferenceRecord=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_AudioPlay_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceAudioPlay);
  QUV_LOG(LevelForReason(reason), "onConferenceAudioPlay=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StartPublishVideo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceStartPublishVideo);
  QUV_LOG(LevelForReason(reason), "onConferenceStartPublishVideo=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StopPublishVideo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceStopPublishVideo);
  QUV_LOG(LevelForReason(reason), "onConferenceStopPublishVideo=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StartScreenSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceStartScreenSharing);
  QUV_LOG(LevelForReason(reason), "onConferenceStartScreenSharing=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StopScreenSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceStopScreenSharing);
  QUV_LOG(LevelForReason(reason), "onConferenceStopScreenSharing=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StartPublishVoice_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceStartPublishVoice);
  QUV_LOG(LevelForReason(reason), "onConferenceStartPublishVoice=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StopPublishVoice_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceStopPublishVoice);
  QUV_LOG(LevelForReason(reason), "onConferenceStopPublishVoice=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StartWhiteboardSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.Conference_StartWhiteboardSharing_cb);
  QUV_LOG(LevelForReason(reason), "Conference_StartWhiteboardSharing_cb=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_StopWhiteboardSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.Conference_StopWhiteboardSharing_cb);
  QUV_LOG(LevelForReason(reason), "Conference_StopWhiteboardSharing_cb=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_ConferenceParticipant_cb(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceParticipant);
  QUV_LOG(kTraceInfo, "onConferenceParticipant=%p,jsonString=%s", reinterpret_cast<void*>(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void Conference_ClassLiveErrorOther_cb(ServiceCore* core, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onClassLiveErrorOther);
  QUV_LOG(LevelForReason(reason), "onClassLiveErrorOther=%p,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_ClassLive_AgoraLive_cb(ServiceCore* core, uint32_t clientno, int msgType, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onAgoraLiveCallBack);
  QUV_LOG(LevelForReason(reason), "onAgoraLiveCallBack=%p,clientno=%u,msgType=%d,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, msgType, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, msgType, reason, EmptyIfNull(jsonString));
}

void Conference_MediaVideoStream_cb(ServiceCore* core, const char* memberId, const uint8_t* data, int length, int width, int height, int stride) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onMediaVideoStream);
  QUV_LOG(kTraceInfo, "onMediaVideoStream=%p,memberId=%s,data=%p,length=%d,width=%d,height=%d,stride=%d", reinterpret_cast<void*>(fn), EmptyIfNull(memberId), static_cast<const void*>(data), length, width, height, stride);
  if (fn != nullptr) fn(EmptyIfNull(memberId), data, length, width, height, stride);
}

void Conference_ClientRoleChanged_cb(ServiceCore* core, int oldRole, int newRole) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onClientRoleChanged);
  QUV_LOG(kTraceInfo, "onClientRoleChanged=%p,oldRole=%d,newRole=%d", reinterpret_cast<void*>(fn), oldRole, newRole);
  if (fn != nullptr) fn(oldRole, newRole);
}

void Conference_StartRecordP2P_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onStartRecordP2P);
  QUV_LOG(LevelForReason(reason), "onStartRecordP2P=%p,clientno=%u,callid=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(callid), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(callid), reason, EmptyIfNull(jsonString));
}

void Conference_StopRecordP2P_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onStopRecordP2P);
  QUV_LOG(LevelForReason(reason), "onStopRecordP2P=%p,clientno=%u,callid=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(callid), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(callid), reason, EmptyIfNull(jsonString));
}

void Conference_RecordP2pSwitchMember_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onRecordP2pSwitchMember);
  QUV_LOG(LevelForReason(reason), "onRecordP2pSwitchMember=%p,clientno=%u,callid=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(callid), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(callid), reason, EmptyIfNull(jsonString));
}

void Conference_RecordP2pGetFileList_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onRecordP2pGetFileList);
  QUV_LOG(LevelForReason(reason), "onRecordP2pGetFileList=%p,clientno=%u,callid=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(callid), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(callid), reason, EmptyIfNull(jsonString));
}

void Conference_RecordP2pDelete_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onRecordP2pDelete);
  QUV_LOG(LevelForReason(reason), "onRecordP2pDelete=%p,clientno=%u,callid=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(callid), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(callid), reason, EmptyIfNull(jsonString));
}

void Conference_OpenWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceOpenWhiteboard);
  QUV_LOG(LevelForReason(reason), "onConferenceOpenWhiteboard=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_CloseWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceCloseWhiteboard);
  QUV_LOG(LevelForReason(reason), "onConferenceCloseWhiteboard=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_AutoShareDoc_cb(ServiceCore* core, uint32_t clientno, int reason, int state, const char* docId, int currentPageIndex, int pageNum) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onAutoShareDoc);
  QUV_LOG(LevelForReason(reason), "onAutoShareDoc=%p,clientno=%u,reason=%d,state=%d,docId=%s,currentPageIndex=%d,pageNum=%d", reinterpret_cast<void*>(fn), clientno, reason, state, EmptyIfNull(docId), currentPageIndex, pageNum);
  if (fn != nullptr) fn(clientno, reason, state, EmptyIfNull(docId), currentPageIndex, pageNum);
}

void Conference_SwitchWhiteboardOrDoc_cb(ServiceCore* core, uint32_t clientno, int reason, int currentPageIndex, int pageNum) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onSwitchWhiteboardOrDoc);
  QUV_LOG(LevelForReason(reason), "onSwitchWhiteboardOrDoc=%p,clientno=%u,reason=%d,currentPageIndex=%d,pageNum=%d", reinterpret_cast<void*>(fn), clientno, reason, currentPageIndex, pageNum);
  if (fn != nullptr) fn(clientno, reason, currentPageIndex, pageNum);
}

void Conference_ClearWhiteboardCurrentPage_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onClearWhiteboardCurrentPage);
  QUV_LOG(LevelForReason(reason), "onClearWhiteboardCurrentPage=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_GotoWhiteboardPage_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onGotoWhiteboardPage);
  QUV_LOG(LevelForReason(reason), "onGotoWhiteboardPage=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_DrawUndoWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onDrawUndoWhiteboard);
  QUV_LOG(LevelForReason(reason), "onDrawUndoWhiteboard=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_DrawRedoWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onDrawRedoWhiteboard);
  QUV_LOG(LevelForReason(reason), "onDrawRedoWhiteboard=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

void Conference_tavlaRePaint_cb(ServiceCore* core, const void* request) {
  (void)core;
  (void)request;
}

void Conference_CallLtavlaLoadPngImage_cb(ServiceCore* core, const void* request) {
  (void)core;
  (void)request;
}

}  // namespace vantor
