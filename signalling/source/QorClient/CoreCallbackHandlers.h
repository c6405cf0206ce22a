// Handlers of the core callback table. Each is given the core first and the
// reported values after it, writes one trace line and calls the
// application's member named by its slot when that member is set. A null
// text reaches the application as the empty text. They run on the reporting
// thread.
#pragma once

#include <cstdint>

#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

// Fills every slot with its handler; slots keep their handler for the life
// of the core.
void BuildCoreCallbackTable(CoreCallbackTable* table);

void core_keepalive_hook(ServiceCore* core, int on, int intervalMs);  // slot 0
void registrationStateChanged(ServiceCore* core, uint32_t clientno, int reason, int authState, const char* text);  // slot 1
void logout_StateCb(ServiceCore* core, uint32_t clientno, int reason);  // slot 2
void Will_Close_Tcp_Cb(ServiceCore* core);  // slot 3
void setPersonInfo_state_cb(ServiceCore* core, uint32_t clientno, int reason, uint64_t version);  // slot 4
void getPersonInfo_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 5
void getUserState_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 6
void setUserState_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 7
void getMultiDevice_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 8
void publishPresence_state_cb_RX(ServiceCore* core, uint32_t clientno, int reason);  // slot 9
void setTopContact_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 10
void getTopContact_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 11
void queryMsgReceipt_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 12
void publishPresence_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 13
void reportDetailInfo_state_cb(ServiceCore* core, uint32_t msgId, int result);  // slot 14
void setmutenotification_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 15
void setpushdisplaydetail_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 16
void sync_message_result(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString, int msgCount);  // slot 17
void sendmessage_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 18
void sendGroupMessage_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 19
void sendMCMmessage_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 20
void getRedpacketToken_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 21
void sendEventMessage_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 22
void sendServiceMessage_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 23
void createGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* groupId);  // slot 24
void dismissGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 25
void quitGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 26
void joinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 27
void replyRequestJoinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 28
void inviteJoinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 29
void replyInviteJoinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 30
void queryOwnGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 31
void queryGroupDetail_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 32
void queryGroupMemberDetail_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 33
void modifyGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 34
void getPublicGroups_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 35
void searchPublicGroups_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 36
void queryGroupMember_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 37
void deleteGroupMember_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 38
void queryGroupMemberCard_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 39
void modifyGroupMemberCard_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 40
void forbidMemberSpeak_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* retMessage);  // slot 41
void setGroupMessageRule_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 42
void setGroupMemberRole_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 43
void makecallback_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 44
void receiveMultimediaMeeting_message_cb(ServiceCore* core, int var, const char* jsonString);  // slot 45
void createMultimediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* meetingid);  // slot 46
void setconfmember_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 47
void setspeaklisten_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 48
void sharedata_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 49
void cancelsharedata_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 50
void queryMultiMeetingMembers_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 51
void queryInterphoneMembers_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 52
void dismissMultiMediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 53
void queryMultiMediaMeetings_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 54
void inviteJoinMultiMediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 55
void deleteMemberMultiMediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 56
void createInterphoneMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* interphoneid);  // slot 57
void controlInterphoneMic_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* controller);  // slot 58
void publishvideo_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 59
void unpublishvideo_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 60
void sendcmdtorest_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 61
void operatemessage_state_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 62
void core_unused_slot63(ServiceCore* core);  // slot 63
void receive_push_mcmmessage(ServiceCore* core, uint64_t ver, const char* jsonString);  // slot 64
void receive_push_mcmCMDmessage(ServiceCore* core, uint64_t event, const char* jsonString);  // slot 65
void receive_push_message(ServiceCore* core, uint64_t ver, const char* jsonString);  // slot 66
void receive_push_nover_message(ServiceCore* core, const char* jsonString);  // slot 67
void receive_push_msgversion(ServiceCore* core, uint64_t ver);  // slot 68
void receive_push_publishpresence_RX(ServiceCore* core, const char* jsonString);  // slot 69
void receive_push_publishpresence(ServiceCore* core, const char* jsonString);  // slot 70
void receive_push_multidevicestate(ServiceCore* core, const char* jsonString);  // slot 71
void get_msg_version(ServiceCore* core, uint64_t* version);  // slot 72
void upload_file(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const void* pInfo, const char* fileUrl);  // slot 73
void upload_logfile(ServiceCore* core, uint32_t fileIdOut, int reason);  // slot 74
void download_file(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const DownloadFileRecord* pInfo);  // slot 75
// pInfo: the server-file record the download was queued with, or null.
void download_config_file(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const void* pInfo);  // slot 76
void rate_progress_attachfile(ServiceCore* core, uint32_t fileIdOut, uint64_t rateSize, uint64_t fileSize);  // slot 77
void receive_server_enable_trace(ServiceCore* core, int enable, int level, int policy, int64_t timeOutStamp);  // slot 78
void LVS_for_Download(ServiceCore* core, const char* host, int port);  // slot 79
void FileServer_for_Upload(ServiceCore* core, const char* host, int port);  // slot 80
void check_network_stat(ServiceCore* core, uint32_t clientno, int reason, float loss, int average, int minimum, int maximum, const void* record);  // slot 81
void get_error_describe(ServiceCore* core, uint32_t clientno, int reason, int errCode, const char* describe);  // slot 82
void upload_VTM_FileOrBuf(ServiceCore* core, uint32_t fileIdOut, int reason, const void* pInfo, const char* downurl);  // slot 83
void Rest_Common_Function(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const char* fileUrl, const char* text);  // slot 84
void incoming_call(ServiceCore* core, int callType, int confType, const char* callid, const char* caller);  // slot 85
void call_proceeding(ServiceCore* core, const char* callid);  // slot 86
void call_alering(ServiceCore* core, const char* callid);  // slot 87
void call_answered(ServiceCore* core, const char* callid, int bInternalCall);  // slot 88
void call_released(ServiceCore* core, const char* callid, int reason, int state, int CallEvent, int bInternalCall);  // slot 89
void call_dtmfReceived(ServiceCore* core, const char* callid, char dtmf);  // slot 90
void call_switchMediaTypeRequest(ServiceCore* core, const char* callid, int video, int reason);  // slot 91
void call_switchMediaTypeResponse(ServiceCore* core, const char* callid, int video, int reason);  // slot 92
void call_Paused(ServiceCore* core, const char* callid, int type, int reason);  // slot 93
void call_Resumed(ServiceCore* core, const char* callid, int type, int reason);  // slot 94
void call_AudioData(ServiceCore* core, const char* callid, const void* data, int length, int sampleRate, int channels, int flag);  // slot 95
void call_VideoData(ServiceCore* core, const char* callid, const void* data, int length, int width, int height, int flag);  // slot 96
void call_AudioCaptureData(ServiceCore* core, const char* callid, const int16_t* samples, int length, int sampleRate, int channels, int flag);  // slot 97
void call_VideoCaptureData(ServiceCore* core, const char* callid, const void* data, int length, int width, int height, int stride, int flag);  // slot 98
void call_VideoRemoteData(ServiceCore* core, const char* callid, const void* data, int length, int width, int height, int stride, int flag);  // slot 99
// Called without a core.
void call_audioEnergyFeedback(int averageEnergy);  // slot 100
void call_PushRemoteCandidate(ServiceCore* core, const char* pJson);  // slot 101
void call_MediaDestinationChanged(ServiceCore* core, const char* callid, int mediaType, const char* ip, int port, int type);  // slot 102
void call_FloorStatusNotify(ServiceCore* core, const char* callid, int reason);  // slot 103
void call_FloorEventNotify(ServiceCore* core, const char* callId, int callType, int event, int bInternalCall);  // slot 104
void call_NoCamera(ServiceCore* core, const char* callid);  // slot 105
void call_NoMicRecording(ServiceCore* core, const char* callid, int reason);  // slot 106
void LiveStream_Play_NetworkStatus(ServiceCore* core, int handle, int status);  // slot 107
void LiveStream_Push_NetworkStatus(ServiceCore* core, int handle, int status);  // slot 108
void LiveStream_VideoResolution(ServiceCore* core, int handle, int width, int height);  // slot 109
void conference_RequestConferenceMemberVideo(ServiceCore* core, const char* conferenceId, const char* member, int reason, const char* ip, int port, int internalUsed, int mediaSourceType, const char* originalConferenceId, const char* originalMember);  // slot 110
void conference_CancelConferenceMemberVideo(ServiceCore* core, const char* conferenceId, const char* member, int reason, int window, const char* ip, int port, int internalUsed, int mediaSourceType, const char* originalConferenceId, const char* originalMember);  // slot 111
void call_conference_RemoteVideoRatio(ServiceCore* core, const char* CallidOrConferenceId, int width, int height, int isVideoConference, const char* member, const char* ip, int port);  // slot 112
void call_conference_ShareWindowSizeChange(ServiceCore* core, const char* Callid, const char* ConferenceId, int width, int height, float* sendCodecScale);  // slot 113
void call_conference_ShareDesktopCaptureErrCode(ServiceCore* core, const char* Callid, const char* ConferenceId, int errCode);  // slot 114
void inviteJoin_ThreePartConf_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 115
void received_ThreePartConf_message_cb(ServiceCore* core, int var, const char* jsonString);  // slot 116
void Conference_ReceivedNotification_cb(ServiceCore* core, int var, const char* jsonString);  // slot 117
void Conference_ReceiveThreePartNotifyMessage_cb(ServiceCore* core, const char* confId, int callType, int event);  // slot 118
void Conference_Create_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 119
void Conference_Delete_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 120
void Conference_Update_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 121
void Conference_UpdateHistory_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 122
void Conference_GetInfo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 123
void Conference_ConferenceStartLive_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 124
void Conference_ConferenceStopLive_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 125
void Conference_ConferenceGetPlayUrl_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 126
void Conference_ConferenceSwitchMembers_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 127
void Conference_GetInfoList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 128
void Conference_GetHistoryInfoList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 129
void Conference_GetRecordList_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 130
void Conference_Lock_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 131
void Conference_GetConfRoomList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 132
void Conference_CreateConfRoom_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 133
void Conference_UpdateConfRoom_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 134
void Conference_AbstractList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 135
void Conference_AbstractUpdate_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 136
void Conference_AbstractDelete_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 137
void Conference_SummaryList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 138
void Conference_MemberJoin_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 139
void Conference_MemberQuit_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 140
void Conference_UpdateMember_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 141
void Conference_GetMemberInfo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 142
void Conference_GetMemberInfoList_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 143
void Conference_InviteMember_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 144
void Conference_MemberAcceptInvitation_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 145
void Conference_MemberRejectInvitation_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 146
void Conference_KickoutMember_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 147
void Conference_SetMemberRole_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 148
void Conference_GetHistoryMemberInfoList_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 149
void Conference_SendCmd_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 150
void Conference_GetAppSetting_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 151
void Conference_MediaControl_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 152
void Conference_Record_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 153
void Conference_AudioPlay_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 154
void Conference_StartPublishVideo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 155
void Conference_StopPublishVideo_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 156
void Conference_StartScreenSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 157
void Conference_StopScreenSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 158
void Conference_StartPublishVoice_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 159
void Conference_StopPublishVoice_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 160
void Conference_StartWhiteboardSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 161
void Conference_StopWhiteboardSharing_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 162
void Conference_ConferenceParticipant_cb(ServiceCore* core, const char* confId, const char* jsonString);  // slot 163
void Conference_ClassLiveErrorOther_cb(ServiceCore* core, const char* confId, int reason, const char* jsonString);  // slot 164
void Conference_ClassLive_AgoraLive_cb(ServiceCore* core, uint32_t clientno, int msgType, int reason, const char* jsonString);  // slot 165
void Conference_MediaVideoStream_cb(ServiceCore* core, const char* memberId, const uint8_t* data, int length, int width, int height, int stride);  // slot 166
void Conference_ClientRoleChanged_cb(ServiceCore* core, int oldRole, int newRole);  // slot 167
void Conference_StartRecordP2P_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString);  // slot 168
void Conference_StopRecordP2P_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString);  // slot 169
void Conference_RecordP2pSwitchMember_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString);  // slot 170
void Conference_RecordP2pGetFileList_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString);  // slot 171
void Conference_RecordP2pDelete_cb(ServiceCore* core, uint32_t clientno, const char* callid, int reason, const char* jsonString);  // slot 172
void Conference_OpenWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 173
void Conference_CloseWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 174
void Conference_AutoShareDoc_cb(ServiceCore* core, uint32_t clientno, int reason, int state, int docId, int currentPageIndex, int pageNum);  // slot 175
void Conference_SwitchWhiteboardOrDoc_cb(ServiceCore* core, uint32_t clientno, int reason, int state, int docId, int currentPageIndex, int pageNum);  // slot 176
void Conference_ClearWhiteboardCurrentPage_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 177
void Conference_GotoWhiteboardPage_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 178
void Conference_DrawUndoWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 179
void Conference_DrawRedoWhiteboard_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString);  // slot 180
void Conference_tavlaRePaint_cb(ServiceCore* core);  // slot 181
void Conference_CallLtavlaLoadPngImage_cb(ServiceCore* core);  // slot 182
void receive_chatroom_push_nover_message(ServiceCore* core, const char* jsonString);  // slot 183
void chatroom_sendMessage_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 184
void chatroom_enter_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 185
void chatroom_exit_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 186
void chatroom_fetchChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 187
void chatroom_fetchChatroomMembers_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString);  // slot 188
void chatroom_kickMember_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 189
void chatroom_updateChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 190
void chatroom_updateMemberOption_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 191
void chatroom_updateChatRoomMemberRole_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 192
void chatroom_updateMyChatroomMemberInfo_cb(ServiceCore* core, uint32_t clientno, int reason);  // slot 193

// Telemetry reports of the SDK's own parts (the courseware play thread):
// one debug line, then the application's onPulvarReport when it is set.
void pulvarReport_cb(const char* tag, int level, int code, const char* msg, const char* extData);

}  // namespace vantor
