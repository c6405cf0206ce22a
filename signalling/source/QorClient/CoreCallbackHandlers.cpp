/*
 * Links the signalling core to the application. BuildCoreCallbackTable fills a table of slots with
 * the handlers below, and the core reports results and pushed events through them. A typical
 * handler reads the registered callback pointer once, traces it with the arguments, then calls it
 * if it is not null. Some handlers do more: login, logout and upload reports also drive the core's
 * own state, and internal calls go to the conference object instead of the application. The shared
 * state is the set of registered callbacks, mainly in g_cbInterface, g_conference_cbInterface and
 * g_chatroom_cbInterface, plus the connection flags used for login reports.
 */
#include "QorClient/CoreCallbackHandlers.h"

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"
#include "http/FileClient.h"
#include "serviceConference/serviceConference.h"

namespace vantor {
namespace {

// Replaces the reason of a login report when the connection is down and g_bLoggedOut is set. It is
// tested first, so it wins over the background and no-network codes.
constexpr int kReasonLoggedOut = 171006;
// Replaces the reason when the connection is down, g_bLoggedOut is clear and g_bBackground is set.
constexpr int kReasonBackground = 171007;
// Used only when a report says 200 although g_bConnected is false and neither the logged-out nor
// the background flag is set, so that the application is not told of a success it does not have.
constexpr int kReasonNoNetwork = 171004;
// Compared with the reason after the authentication step has had its chance to change it. A match
// only adds an error line to the trace; the code itself still travels on to the callback unless
// one of the flag checks replaces it.
constexpr int kReasonAllConnectorsFailed = 171151;

// Both 0 and 200 count as success, since reports arrive with either value. So reason 0 or 200 is
// traced at info level, while 171004 or any other value, negative ones included, is traced as an
// error. It picks the trace level only and has no effect on what the callback receives.
int LevelForReason(int reason) { return reason == 0 || reason == 200 ? kTraceInfo : kTraceErr; }

// Lets callbacks and %s arguments work with text that the core left out, because a null pointer
// for %s is undefined behaviour in printf-style formatting. The returned literal has static
// storage, so the pointer stays valid after the call. A null and an empty string look the same to
// the receiver afterwards.
const char* EmptyIfNull(const char* text) { return text != nullptr ? text : ""; }

// Gives the application a single success value: 0 becomes 200, while 200 and failures such as
// 171004 pass unchanged. Only some handlers use it, among them the uploads, the REST reply and the
// member video reports; the others hand over the core's raw reason, so a 0 reaches those callbacks
// as 0.
int ZeroAs200(int reason) { return reason == 0 ? 200 : reason; }

}  // namespace

// Assigns slots 0 to 193 in order, so the table needs room for at least 194 entries. The index is
// the contract with the core. ToCoreSlot takes handlers of many different signatures and yields
// one common slot type, so swapping two lines still compiles, yet the core would then call a
// handler with the wrong arguments. When a handler is added or moved, its index and its parameter
// list both have to match what the core passes for that slot.
void BuildCoreCallbackTable(CoreCallbackTable* t) {
  // Clearing comes first so that a slot without an assignment below holds null rather than
  // whatever the caller's memory contained. Run after the assignments, it would wipe them.
  for (auto& s : t->slot) s = nullptr;
  // Slot 0 gets a handler with an empty body, so the slot is not null although nothing happens
  // when it is called.
  t->slot[0] = ToCoreSlot(&core_keepalive_hook);
  // Login reports arrive here. This handler can change the reason or stop the report before the
  // application sees it.
  t->slot[1] = ToCoreSlot(&registrationStateChanged);
  t->slot[2] = ToCoreSlot(&logout_StateCb);
  t->slot[3] = ToCoreSlot(&Will_Close_Tcp_Cb);
  t->slot[4] = ToCoreSlot(&setPersonInfo_state_cb);
  t->slot[5] = ToCoreSlot(&getPersonInfo_state_cb);
  t->slot[6] = ToCoreSlot(&getUserState_state_cb);
  t->slot[7] = ToCoreSlot(&setUserState_state_cb);
  t->slot[8] = ToCoreSlot(&getMultiDevice_state_cb);
  // Slots 9 and 13 carry two presence results with the same signature. The RX one goes to
  // onPublishPresence_RX and the other to onPublishPresence, so exchanging them would compile and
  // run but notify the wrong callback.
  t->slot[9] = ToCoreSlot(&publishPresence_state_cb_RX);
  t->slot[10] = ToCoreSlot(&setTopContact_state_cb);
  t->slot[11] = ToCoreSlot(&getTopContact_state_cb);
  t->slot[12] = ToCoreSlot(&queryMsgReceipt_state_cb);
  t->slot[13] = ToCoreSlot(&publishPresence_state_cb);
  t->slot[14] = ToCoreSlot(&reportDetailInfo_state_cb);
  t->slot[15] = ToCoreSlot(&setmutenotification_state_cb);
  t->slot[16] = ToCoreSlot(&setpushdisplaydetail_state_cb);
  t->slot[17] = ToCoreSlot(&sync_message_result);
  t->slot[18] = ToCoreSlot(&sendmessage_state_cb);
  t->slot[19] = ToCoreSlot(&sendGroupMessage_state_cb);
  t->slot[20] = ToCoreSlot(&sendMCMmessage_state_cb);
  t->slot[21] = ToCoreSlot(&getRedpacketToken_state_cb);
  t->slot[22] = ToCoreSlot(&sendEventMessage_state_cb);
  t->slot[23] = ToCoreSlot(&sendServiceMessage_state_cb);
  t->slot[24] = ToCoreSlot(&createGroup_state_cb);
  t->slot[25] = ToCoreSlot(&dismissGroup_state_cb);
  t->slot[26] = ToCoreSlot(&quitGroup_state_cb);
  t->slot[27] = ToCoreSlot(&joinGroup_state_cb);
  t->slot[28] = ToCoreSlot(&replyRequestJoinGroup_state_cb);
  t->slot[29] = ToCoreSlot(&inviteJoinGroup_state_cb);
  t->slot[30] = ToCoreSlot(&replyInviteJoinGroup_state_cb);
  t->slot[31] = ToCoreSlot(&queryOwnGroup_state_cb);
  t->slot[32] = ToCoreSlot(&queryGroupDetail_state_cb);
  t->slot[33] = ToCoreSlot(&queryGroupMemberDetail_state_cb);
  t->slot[34] = ToCoreSlot(&modifyGroup_state_cb);
  // The handler in slot 35 only writes a trace line; no application callback is attached to it.
  t->slot[35] = ToCoreSlot(&getPublicGroups_state_cb);
  t->slot[36] = ToCoreSlot(&searchPublicGroups_state_cb);
  t->slot[37] = ToCoreSlot(&queryGroupMember_state_cb);
  t->slot[38] = ToCoreSlot(&deleteGroupMember_state_cb);
  t->slot[39] = ToCoreSlot(&queryGroupMemberCard_state_cb);
  t->slot[40] = ToCoreSlot(&modifyGroupMemberCard_state_cb);
  t->slot[41] = ToCoreSlot(&forbidMemberSpeak_state_cb);
  t->slot[42] = ToCoreSlot(&setGroupMessageRule_state_cb);
  t->slot[43] = ToCoreSlot(&setGroupMemberRole_state_cb);
  t->slot[44] = ToCoreSlot(&makecallback_state_cb);
  t->slot[45] = ToCoreSlot(&receiveMultimediaMeeting_message_cb);
  t->slot[46] = ToCoreSlot(&createMultimediaMeeting_state_cb);
  t->slot[47] = ToCoreSlot(&setconfmember_state_cb);
  t->slot[48] = ToCoreSlot(&setspeaklisten_state_cb);
  t->slot[49] = ToCoreSlot(&sharedata_state_cb);
  t->slot[50] = ToCoreSlot(&cancelsharedata_state_cb);
  // Slots 51 and 52 hold separate handlers, but both end in the same application callback,
  // onQueryMeetingMembers.
  t->slot[51] = ToCoreSlot(&queryMultiMeetingMembers_state_cb);
  t->slot[52] = ToCoreSlot(&queryInterphoneMembers_state_cb);
  t->slot[53] = ToCoreSlot(&dismissMultiMediaMeeting_state_cb);
  t->slot[54] = ToCoreSlot(&queryMultiMediaMeetings_state_cb);
  t->slot[55] = ToCoreSlot(&inviteJoinMultiMediaMeeting_state_cb);
  t->slot[56] = ToCoreSlot(&deleteMemberMultiMediaMeeting_state_cb);
  t->slot[57] = ToCoreSlot(&createInterphoneMeeting_state_cb);
  t->slot[58] = ToCoreSlot(&controlInterphoneMic_state_cb);
  t->slot[59] = ToCoreSlot(&publishvideo_state_cb);
  t->slot[60] = ToCoreSlot(&unpublishvideo_state_cb);
  t->slot[61] = ToCoreSlot(&sendcmdtorest_state_cb);
  t->slot[62] = ToCoreSlot(&operatemessage_state_cb);
  // Keeps the numbering unbroken: slot 63 holds an empty handler instead of null, and the pushed
  // events start at slot 64.
  t->slot[63] = ToCoreSlot(&core_unused_slot63);
  // Slots 64 to 71 are pushed events. Their handlers take neither a request number nor a reason,
  // because they do not answer anything the application asked for.
  t->slot[64] = ToCoreSlot(&receive_push_mcmmessage);
  t->slot[65] = ToCoreSlot(&receive_push_mcmCMDmessage);
  t->slot[66] = ToCoreSlot(&receive_push_message);
  t->slot[67] = ToCoreSlot(&receive_push_nover_message);
  t->slot[68] = ToCoreSlot(&receive_push_msgversion);
  t->slot[69] = ToCoreSlot(&receive_push_publishpresence_RX);
  t->slot[70] = ToCoreSlot(&receive_push_publishpresence);
  t->slot[71] = ToCoreSlot(&receive_push_multidevicestate);
  t->slot[72] = ToCoreSlot(&get_msg_version);
  // Slots 73 to 77 deal with file transfers and are keyed by a file id instead of clientno. The
  // two uploads also inform the core before the application; the downloads and the progress report
  // go straight to the callback.
  t->slot[73] = ToCoreSlot(&upload_file);
  t->slot[74] = ToCoreSlot(&upload_logfile);
  t->slot[75] = ToCoreSlot(&download_file);
  t->slot[76] = ToCoreSlot(&download_config_file);
  t->slot[77] = ToCoreSlot(&rate_progress_attachfile);
  t->slot[78] = ToCoreSlot(&receive_server_enable_trace);
  // The handlers in slots 79 and 80 ignore the host and port they are given.
  t->slot[79] = ToCoreSlot(&LVS_for_Download);
  t->slot[80] = ToCoreSlot(&FileServer_for_Upload);
  // Slots 81 and 82 feed results back into the core object. These handlers call no application
  // callback themselves.
  t->slot[81] = ToCoreSlot(&check_network_stat);
  t->slot[82] = ToCoreSlot(&get_error_describe);
  t->slot[83] = ToCoreSlot(&upload_VTM_FileOrBuf);
  // The callback for slot 84 is fetched by file id for the one request, not read from a shared
  // callback table.
  t->slot[84] = ToCoreSlot(&Rest_Common_Function);
  t->slot[85] = ToCoreSlot(&incoming_call);
  t->slot[86] = ToCoreSlot(&call_proceeding);
  t->slot[87] = ToCoreSlot(&call_alering);
  // Slots 88, 89 and 104 carry a bInternalCall flag. When it is set, the event goes to the
  // conference object and the application's callback is not called from here.
  t->slot[88] = ToCoreSlot(&call_answered);
  t->slot[89] = ToCoreSlot(&call_released);
  t->slot[90] = ToCoreSlot(&call_dtmfReceived);
  t->slot[91] = ToCoreSlot(&call_switchMediaTypeRequest);
  t->slot[92] = ToCoreSlot(&call_switchMediaTypeResponse);
  t->slot[93] = ToCoreSlot(&call_Paused);
  t->slot[94] = ToCoreSlot(&call_Resumed);
  t->slot[95] = ToCoreSlot(&call_AudioData);
  t->slot[96] = ToCoreSlot(&call_VideoData);
  t->slot[97] = ToCoreSlot(&call_AudioCaptureData);
  t->slot[98] = ToCoreSlot(&call_VideoCaptureData);
  // Slot 99 uses a callback held in its own global instead of a member of g_cbInterface, as do
  // slots 107 and 108.
  t->slot[99] = ToCoreSlot(&call_VideoRemoteData);
  t->slot[100] = ToCoreSlot(&call_audioEnergyFeedback);
  t->slot[101] = ToCoreSlot(&call_PushRemoteCandidate);
  t->slot[102] = ToCoreSlot(&call_MediaDestinationChanged);
  t->slot[103] = ToCoreSlot(&call_FloorStatusNotify);
  t->slot[104] = ToCoreSlot(&call_FloorEventNotify);
  t->slot[105] = ToCoreSlot(&call_NoCamera);
  t->slot[106] = ToCoreSlot(&call_NoMicRecording);
  t->slot[107] = ToCoreSlot(&LiveStream_Play_NetworkStatus);
  t->slot[108] = ToCoreSlot(&LiveStream_Push_NetworkStatus);
  t->slot[109] = ToCoreSlot(&core_live_stream_resolution);
  // Slots 110 and 111 choose between the general and the conference callback table by their
  // internalUsed argument.
  t->slot[110] = ToCoreSlot(&conference_RequestConferenceMemberVideo);
  t->slot[111] = ToCoreSlot(&conference_CancelConferenceMemberVideo);
  t->slot[112] = ToCoreSlot(&call_conference_RemoteVideoRatio);
  t->slot[113] = ToCoreSlot(&call_conference_ShareWindowSizeChange);
  t->slot[114] = ToCoreSlot(&call_conference_ShareDesktopCaptureErrCode);
  // Slots 115 and 116 still report through g_cbInterface. From slot 117 on, the conference
  // handlers use g_conference_cbInterface, apart from the recording group at 168 to 172 and the
  // two empty handlers at 181 and 182.
  t->slot[115] = ToCoreSlot(&inviteJoin_ThreePartConf_cb);
  t->slot[116] = ToCoreSlot(&received_ThreePartConf_message_cb);
  t->slot[117] = ToCoreSlot(&Conference_ReceivedNotification_cb);
  t->slot[118] = ToCoreSlot(&Conference_ReceiveThreePartNotifyMessage_cb);
  t->slot[119] = ToCoreSlot(&Conference_Create_cb);
  t->slot[120] = ToCoreSlot(&Conference_Delete_cb);
  t->slot[121] = ToCoreSlot(&Conference_Update_cb);
  t->slot[122] = ToCoreSlot(&Conference_UpdateHistory_cb);
  t->slot[123] = ToCoreSlot(&Conference_GetInfo_cb);
  t->slot[124] = ToCoreSlot(&Conference_ConferenceStartLive_cb);
  t->slot[125] = ToCoreSlot(&Conference_ConferenceStopLive_cb);
  t->slot[126] = ToCoreSlot(&Conference_ConferenceGetPlayUrl_cb);
  t->slot[127] = ToCoreSlot(&Conference_ConferenceSwitchMembers_cb);
  t->slot[128] = ToCoreSlot(&Conference_GetInfoList_cb);
  t->slot[129] = ToCoreSlot(&Conference_GetHistoryInfoList_cb);
  t->slot[130] = ToCoreSlot(&Conference_GetRecordList_cb);
  t->slot[131] = ToCoreSlot(&Conference_Lock_cb);
  t->slot[132] = ToCoreSlot(&Conference_GetConfRoomList_cb);
  t->slot[133] = ToCoreSlot(&Conference_CreateConfRoom_cb);
  t->slot[134] = ToCoreSlot(&Conference_UpdateConfRoom_cb);
  t->slot[135] = ToCoreSlot(&Conference_AbstractList_cb);
  t->slot[136] = ToCoreSlot(&Conference_AbstractUpdate_cb);
  t->slot[137] = ToCoreSlot(&Conference_AbstractDelete_cb);
  t->slot[138] = ToCoreSlot(&Conference_SummaryList_cb);
  t->slot[139] = ToCoreSlot(&Conference_MemberJoin_cb);
  t->slot[140] = ToCoreSlot(&Conference_MemberQuit_cb);
  t->slot[141] = ToCoreSlot(&Conference_UpdateMember_cb);
  t->slot[142] = ToCoreSlot(&Conference_GetMemberInfo_cb);
  t->slot[143] = ToCoreSlot(&Conference_GetMemberInfoList_cb);
  t->slot[144] = ToCoreSlot(&Conference_InviteMember_cb);
  t->slot[145] = ToCoreSlot(&Conference_MemberAcceptInvitation_cb);
  t->slot[146] = ToCoreSlot(&Conference_MemberRejectInvitation_cb);
  t->slot[147] = ToCoreSlot(&Conference_KickoutMember_cb);
  t->slot[148] = ToCoreSlot(&Conference_SetMemberRole_cb);
  t->slot[149] = ToCoreSlot(&Conference_GetHistoryMemberInfoList_cb);
  t->slot[150] = ToCoreSlot(&Conference_SendCmd_cb);
  t->slot[151] = ToCoreSlot(&Conference_GetAppSetting_cb);
  t->slot[152] = ToCoreSlot(&Conference_MediaControl_cb);
  t->slot[153] = ToCoreSlot(&Conference_Record_cb);
  t->slot[154] = ToCoreSlot(&Conference_AudioPlay_cb);
  t->slot[155] = ToCoreSlot(&Conference_StartPublishVideo_cb);
  t->slot[156] = ToCoreSlot(&Conference_StopPublishVideo_cb);
  t->slot[157] = ToCoreSlot(&Conference_StartScreenSharing_cb);
  t->slot[158] = ToCoreSlot(&Conference_StopScreenSharing_cb);
  t->slot[159] = ToCoreSlot(&Conference_StartPublishVoice_cb);
  t->slot[160] = ToCoreSlot(&Conference_StopPublishVoice_cb);
  t->slot[161] = ToCoreSlot(&Conference_StartWhiteboardSharing_cb);
  t->slot[162] = ToCoreSlot(&Conference_StopWhiteboardSharing_cb);
  t->slot[163] = ToCoreSlot(&Conference_ConferenceParticipant_cb);
  t->slot[164] = ToCoreSlot(&Conference_ClassLiveErrorOther_cb);
  t->slot[165] = ToCoreSlot(&Conference_ClassLive_AgoraLive_cb);
  t->slot[166] = ToCoreSlot(&Conference_MediaVideoStream_cb);
  t->slot[167] = ToCoreSlot(&Conference_ClientRoleChanged_cb);
  // Despite their Conference_ prefix, the handlers in slots 168 to 172 look up their callbacks in
  // g_cbInterface and are identified by a call id, not a conference id.
  t->slot[168] = ToCoreSlot(&Conference_StartRecordP2P_cb);
  t->slot[169] = ToCoreSlot(&Conference_StopRecordP2P_cb);
  t->slot[170] = ToCoreSlot(&Conference_RecordP2pSwitchMember_cb);
  t->slot[171] = ToCoreSlot(&Conference_RecordP2pGetFileList_cb);
  t->slot[172] = ToCoreSlot(&Conference_RecordP2pDelete_cb);
  t->slot[173] = ToCoreSlot(&Conference_OpenWhiteboard_cb);
  t->slot[174] = ToCoreSlot(&Conference_CloseWhiteboard_cb);
  t->slot[175] = ToCoreSlot(&Conference_AutoShareDoc_cb);
  t->slot[176] = ToCoreSlot(&Conference_SwitchWhiteboardOrDoc_cb);
  t->slot[177] = ToCoreSlot(&Conference_ClearWhiteboardCurrentPage_cb);
  t->slot[178] = ToCoreSlot(&Conference_GotoWhiteboardPage_cb);
  t->slot[179] = ToCoreSlot(&Conference_DrawUndoWhiteboard_cb);
  t->slot[180] = ToCoreSlot(&Conference_DrawRedoWhiteboard_cb);
  // Slots 181 and 182 are filled with handlers that do nothing with the request pointer.
  t->slot[181] = ToCoreSlot(&Conference_tavlaRePaint_cb);
  t->slot[182] = ToCoreSlot(&Conference_CallLtavlaLoadPngImage_cb);
  // Slots 183 to 193 are the chatroom group, and their callbacks live in a third table,
  // g_chatroom_cbInterface.
  t->slot[183] = ToCoreSlot(&receive_chatroom_push_nover_message);
  t->slot[184] = ToCoreSlot(&chatroom_sendMessage_cb);
  t->slot[185] = ToCoreSlot(&chatroom_enter_cb);
  t->slot[186] = ToCoreSlot(&chatroom_exit_cb);
  t->slot[187] = ToCoreSlot(&chatroom_fetchChatroomInfo_cb);
  t->slot[188] = ToCoreSlot(&chatroom_fetchChatroomMembers_cb);
  t->slot[189] = ToCoreSlot(&chatroom_kickMember_cb);
  t->slot[190] = ToCoreSlot(&chatroom_updateChatroomInfo_cb);
  t->slot[191] = ToCoreSlot(&chatroom_updateMemberOption_cb);
  t->slot[192] = ToCoreSlot(&chatroom_updateChatRoomMemberRole_cb);
  t->slot[193] = ToCoreSlot(&chatroom_updateMyChatroomMemberInfo_cb);
}

// Takes the on flag and the interval but acts on neither. The casts to void only keep the compiler
// quiet about unused parameters. Installed in slot 0.
void core_keepalive_hook(ServiceCore* core, int on, int intervalMs) {
  (void)core;
  (void)on;
  (void)intervalMs;
}

// The simplest form of the pattern used throughout: the callback has no arguments, so the call
// itself is the whole message.
void Will_Close_Tcp_Cb(ServiceCore* core) {
  (void)core;
  // The pointer is copied into a local once, and the trace, the null test and the call all use
  // that copy. Reading the member again for the call could give a different value from the one
  // tested if the application changed its callbacks in between.
  auto fn = LoadMember(g_cbInterface.onWillCloseTcp);
  // Traced before the null test, so a report that arrives with no callback registered still leaves
  // a line, recognisable by its null pointer value. The cast is needed because %p expects a void
  // pointer, not a function pointer.
  QUV_LOG(kTraceInfo, "onWillCloseTcp=%p", reinterpret_cast<void*>(fn));
  // An unregistered callback is a normal case: the event is then traced and dropped, with no error
  // and no later delivery.
  if (fn != nullptr) fn();
}

// Reports the result together with a 64-bit version. The reason is passed on raw, so the callback
// has to accept 0 as well as 200 as success.
void setPersonInfo_state_cb(ServiceCore* core, uint32_t clientno, int reason, uint64_t version) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetPersonInfo);
  // The cast to unsigned long long makes the argument match %llu on each platform, since uint64_t
  // is plain unsigned long on some of them. The other 64-bit values in these trace lines are cast
  // for the same reason.
  QUV_LOG(LevelForReason(reason), "onSetPersonInfo=%p,clientno=%u,reason=%d,version=%llu", reinterpret_cast<void*>(fn), clientno, reason, static_cast<unsigned long long>(version));
  if (fn != nullptr) fn(clientno, reason, version);
}

// Model for the handlers that return JSON. The core's text pointer is handed straight to the
// callback without a copy, so nothing here extends its lifetime; a receiver that needs the text
// later has to copy it.
void getPersonInfo_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onGetPersonInfo);
  // The JSON goes through TraceJson for the trace line only. The object it returns is a temporary
  // that lives until the end of the full expression, which is long enough for c_str() to be read
  // by the logging call.
  QUV_LOG(LevelForReason(reason), "onGetPersonInfo=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  // The callback gets the core's original text, not the form made for the trace. If the core
  // passed null, for instance with a failed request, the callback sees an empty string and can go
  // without a null check.
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Here the JSON answer to a state query is delivered; setUserState_state_cb reports the matching
// change and has no text to deliver.
void getUserState_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onGetUserState);
  QUV_LOG(LevelForReason(reason), "onGetUserState=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// The callback is named onSetOnlineSubState, unlike the handler, so searching for the handler's
// name will not lead to the application side.
void setUserState_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetOnlineSubState);
  QUV_LOG(LevelForReason(reason), "onSetOnlineSubState=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Answers a query made by this client. Unrequested changes of the same kind arrive through
// receive_push_multidevicestate, which has no clientno or reason.
void getMultiDevice_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onGetOnlineMultiDevice);
  QUV_LOG(LevelForReason(reason), "onGetOnlineMultiDevice=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Separate from publishPresence_state_cb although the arguments are identical. Each has its own
// callback, and registering one does not cover the other.
void publishPresence_state_cb_RX(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onPublishPresence_RX);
  QUV_LOG(LevelForReason(reason), "onPublishPresence_RX=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Success or failure of the change only; the list itself comes back through
// getTopContact_state_cb.
void setTopContact_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetTopContact);
  QUV_LOG(LevelForReason(reason), "onSetTopContact=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void getTopContact_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onGetTopContact);
  QUV_LOG(LevelForReason(reason), "onGetTopContact=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// A failing reason does not stop the delivery: the callback runs with the reason and whatever text
// came along, or an empty string.
void queryMsgReceipt_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryMessageReceipt);
  QUV_LOG(LevelForReason(reason), "onQueryMessageReceipt=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Counterpart of the RX variant, with its own member in g_cbInterface. Both hand over clientno and
// reason unchanged.
void publishPresence_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onPublishPresence);
  QUV_LOG(LevelForReason(reason), "onPublishPresence=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// With no text in this report, the reason is the only detail the application gets about a failure.
void setmutenotification_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetMuteNotification);
  QUV_LOG(LevelForReason(reason), "onSetMuteNotification=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setpushdisplaydetail_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetPushDisplayDetail);
  QUV_LOG(LevelForReason(reason), "onSetPushDisplayDetail=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Asks the core first, and a negative result ends the handling before the trace line, so such
// messages leave no onSendMessage entry. Zero or more means the result belongs to the application.
// With a null core the question cannot be asked and the result is delivered. Skipping this step
// would show the application clientno values for messages it never sent.
void sendmessage_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  // The call state machine's own candidate messages are not the application's.
  if (core != nullptr && core->parlix_onSendMessageResult(clientno, reason) < 0) return;
  auto fn = LoadMember(g_cbInterface.onSendMessage);
  QUV_LOG(LevelForReason(reason), "onSendMessage=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Group messages skip the check made in sendmessage_state_cb, so each result that arrives here is
// offered to the callback.
void sendGroupMessage_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSendGroupMessage);
  QUV_LOG(LevelForReason(reason), "onSendGroupMessage=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Also delivered without asking the core; only sendmessage_state_cb filters results in that way.
void sendMCMmessage_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSendMcmMessage);
  QUV_LOG(LevelForReason(reason), "onSendMcmMessage=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// The reply text is traced through TraceJson like the other JSON answers, while the callback
// receives it unaltered. Keep the token reply on that path rather than printing jsonString
// directly.
void getRedpacketToken_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onGetRedpacketToken);
  QUV_LOG(LevelForReason(reason), "onGetRedpacketToken=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Reports acceptance or failure only, with no JSON, unlike the three message results above it.
void sendEventMessage_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSendEventMessage);
  QUV_LOG(LevelForReason(reason), "onSendEventMessage=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void sendServiceMessage_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSendServiceMessage);
  QUV_LOG(LevelForReason(reason), "onSendServiceMessage=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// A 64-bit group id takes the place of the JSON text. It is passed along whatever the reason is,
// so the receiver has to look at the reason before using the id.
void createGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason, uint64_t groupId) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCreateGroup);
  QUV_LOG(LevelForReason(reason), "onCreateGroup=%p,clientno=%u,reason=%d,groupId=%llu", reinterpret_cast<void*>(fn), clientno, reason, static_cast<unsigned long long>(groupId));
  if (fn != nullptr) fn(clientno, reason, groupId);
}

void dismissGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onDismissGroup);
  QUV_LOG(LevelForReason(reason), "onDismissGroup=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void quitGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQuitGroup);
  QUV_LOG(LevelForReason(reason), "onQuitGroup=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Tells how the join request itself went. Replies to someone else's request are reported by
// replyRequestJoinGroup_state_cb.
void joinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onJoinGroup);
  QUV_LOG(LevelForReason(reason), "onJoinGroup=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void replyRequestJoinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReplyRequestJoinGroup);
  QUV_LOG(LevelForReason(reason), "onReplyRequestJoinGroup=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Has a JSON answer, whereas the reply to an invitation just below reports a reason alone. The two
// callback types therefore differ and cannot share a registration.
void inviteJoinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onInviteJoinGroup);
  QUV_LOG(LevelForReason(reason), "onInviteJoinGroup=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void replyInviteJoinGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReplyInviteJoinGroup);
  QUV_LOG(LevelForReason(reason), "onReplyInviteJoinGroup=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// The JSON is forwarded as one string. Nothing here parses it or checks that it is well formed, so
// that is up to the callback.
void queryOwnGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryOwnGroup);
  QUV_LOG(LevelForReason(reason), "onQueryOwnGroup=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryGroupDetail_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryGroupDetail);
  QUV_LOG(LevelForReason(reason), "onQueryGroupDetail=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryGroupMemberDetail_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryGroupMemberDetail);
  QUV_LOG(LevelForReason(reason), "onQueryGroupMemberDetail=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void modifyGroup_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onModifyGroup);
  QUV_LOG(LevelForReason(reason), "onModifyGroup=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Traces the result and stops. The application is not notified, so a caller waiting for a callback
// on this query gets nothing from here. The trace line has no pointer value for the same reason.
void getPublicGroups_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  QUV_LOG(LevelForReason(reason), "getPublicGroups,clientno=%u,reason=%d,jsonString=%s", clientno, reason, TraceJson(jsonString).c_str());
}

// In contrast to getPublicGroups_state_cb, the result of a search does reach the application. The
// callback name is singular, onSearchPublicGroup.
void searchPublicGroups_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSearchPublicGroup);
  QUV_LOG(LevelForReason(reason), "onSearchPublicGroup=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryGroupMember_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryGroupMember);
  QUV_LOG(LevelForReason(reason), "onQueryGroupMember=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// The removed member is not named in the report; the receiver has to remember what it asked for
// under this clientno.
void deleteGroupMember_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onDeleteGroupMember);
  QUV_LOG(LevelForReason(reason), "onDeleteGroupMember=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Delivers the card as JSON, and modifyGroupMemberCard_state_cb confirms a change with a reason
// only.
void queryGroupMemberCard_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryGroupMemberCard);
  QUV_LOG(LevelForReason(reason), "onQueryGroupMemberCard=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void modifyGroupMemberCard_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onModifyGroupMemberCard);
  QUV_LOG(LevelForReason(reason), "onModifyGroupMemberCard=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// The text is handled as a plain message, not as JSON: it goes into the trace through EmptyIfNull
// instead of TraceJson. The replacement is needed twice, once for %s and once for the callback.
void forbidMemberSpeak_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* retMessage) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onForbidMemberSpeakGroup);
  QUV_LOG(LevelForReason(reason), "onForbidMemberSpeakGroup=%p,clientno=%u,reason=%d,retMessage=%s", reinterpret_cast<void*>(fn), clientno, reason, EmptyIfNull(retMessage));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(retMessage));
}

void setGroupMessageRule_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetGroupMessageRule);
  QUV_LOG(LevelForReason(reason), "onSetGroupMessageRule=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setGroupMemberRole_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetGroupMemberRole);
  QUV_LOG(LevelForReason(reason), "onSetGroupMemberRole=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Reports the outcome of the request only. The progress of a call is reported separately by the
// handlers that take a callid.
void makecallback_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onMakeCallBack);
  QUV_LOG(LevelForReason(reason), "onMakeCallBack=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// An unrequested meeting event, so there is no reason to judge and the trace level is fixed at
// info. The value var is passed through without interpretation.
void receiveMultimediaMeeting_message_cb(ServiceCore* core, int var, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveMultimediaMeetingMessage);
  QUV_LOG(kTraceInfo, "onReceiveMultimediaMeetingMessage=%p,var=%d,jsonString=%s", reinterpret_cast<void*>(fn), var, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(var, EmptyIfNull(jsonString));
}

// The last argument is a plain meeting id. It is an empty string when the core has none to give,
// which a receiver should tell apart from a usable id by looking at the reason.
void createMultimediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* meetingid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCreateMultimediaMeeting);
  QUV_LOG(LevelForReason(reason), "onCreateMultimediaMeeting=%p,clientno=%u,reason=%d,meetingid=%s", reinterpret_cast<void*>(fn), clientno, reason, EmptyIfNull(meetingid));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(meetingid));
}

void setconfmember_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetConfMemberState);
  QUV_LOG(LevelForReason(reason), "onSetConfMemberState=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setspeaklisten_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSetSpeakListen);
  QUV_LOG(LevelForReason(reason), "onSetSpeakListen=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// The share and its cancellation have separate callbacks, so an application that follows the state
// has to register both.
void sharedata_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onShareData);
  QUV_LOG(LevelForReason(reason), "onShareData=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void cancelsharedata_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCancelShareData);
  QUV_LOG(LevelForReason(reason), "onCancelShareData=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Shares onQueryMeetingMembers with queryInterphoneMembers_state_cb.
void queryMultiMeetingMembers_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryMeetingMembers);
  QUV_LOG(LevelForReason(reason), "onQueryMeetingMembers=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Reaches the same callback with the same kinds of argument as queryMultiMeetingMembers_state_cb,
// and even the trace label is the same. Neither the callback nor the trace line says which of the
// two queries was answered, so the receiver has to work it out from the clientno or from the JSON.
void queryInterphoneMembers_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryMeetingMembers);
  QUV_LOG(LevelForReason(reason), "onQueryMeetingMembers=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Handles the outcome of a dismissal requested under clientno. Events pushed by a meeting come in
// through receiveMultimediaMeeting_message_cb.
void dismissMultiMediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onDismissMultiMediaMeeting);
  QUV_LOG(LevelForReason(reason), "onDismissMultiMediaMeeting=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void queryMultiMediaMeetings_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onQueryMultiMediaMeetings);
  QUV_LOG(LevelForReason(reason), "onQueryMultiMediaMeetings=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// An invitation and a removal differ only in the callback they use, since both reports hold
// nothing beyond clientno and reason.
void inviteJoinMultiMediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onInviteJoinMultiMediaMeeting);
  QUV_LOG(LevelForReason(reason), "onInviteJoinMultiMediaMeeting=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void deleteMemberMultiMediaMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onDeleteMemberMultiMediaMeeting);
  QUV_LOG(LevelForReason(reason), "onDeleteMemberMultiMediaMeeting=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Same shape as createMultimediaMeeting_state_cb, but it goes to a callback of its own, with an
// interphone id in place of the meeting id.
void createInterphoneMeeting_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* interphoneid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCreateInterphoneMeeting);
  QUV_LOG(LevelForReason(reason), "onCreateInterphoneMeeting=%p,clientno=%u,reason=%d,interphoneid=%s", reinterpret_cast<void*>(fn), clientno, reason, EmptyIfNull(interphoneid));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(interphoneid));
}

// The controller text is forwarded on failure as well as on success, and a null becomes an empty
// string, so an empty controller means that the core supplied none.
void controlInterphoneMic_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* controller) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onControlInterphoneMic);
  QUV_LOG(LevelForReason(reason), "onControlInterphoneMic=%p,clientno=%u,reason=%d,controller=%s", reinterpret_cast<void*>(fn), clientno, reason, EmptyIfNull(controller));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(controller));
}

// Older counterpart in g_cbInterface of Conference_StartPublishVideo_cb, which uses the conference
// table and also carries a conference id and JSON.
void publishvideo_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onPublishVideo);
  QUV_LOG(LevelForReason(reason), "onPublishVideo=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void unpublishvideo_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onUnpublishVideo);
  QUV_LOG(LevelForReason(reason), "onUnpublishVideo=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Confirms that a command was handled, with a reason only. Replies with text to REST requests come
// in through Rest_Common_Function.
void sendcmdtorest_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSendCmdToRest);
  QUV_LOG(LevelForReason(reason), "onSendCmdToRest=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void operatemessage_state_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onOperateMessage);
  QUV_LOG(LevelForReason(reason), "onOperateMessage=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Does nothing on purpose of filling slot 63, so the table has no null entry between its
// neighbours.
void core_unused_slot63(ServiceCore* core) {
  (void)core;
}

// The first pushed event: ver comes before the JSON and both are passed on unchanged. There is no
// reason, so the trace level is info regardless of the content.
void receive_push_mcmmessage(ServiceCore* core, uint64_t ver, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveMcmMessage);
  QUV_LOG(kTraceInfo, "onReceiveMcmMessage=%p,ver=%llu,jsonString=%s", reinterpret_cast<void*>(fn), static_cast<unsigned long long>(ver), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(ver, EmptyIfNull(jsonString));
}

// The 64-bit number is called event here and ver in the two neighbouring push handlers. The
// signatures are identical, so a mix-up of their slots would not be caught by the compiler.
void receive_push_mcmCMDmessage(ServiceCore* core, uint64_t event, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveMcmCmdMessage);
  QUV_LOG(kTraceInfo, "onReceiveMcmCmdMessage=%p,event=%llu,jsonString=%s", reinterpret_cast<void*>(fn), static_cast<unsigned long long>(event), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(event, EmptyIfNull(jsonString));
}

// Does no ordering, gap detection or removal of duplicates by ver. Each message goes to the
// callback in the order in which the core calls this handler.
void receive_push_message(ServiceCore* core, uint64_t ver, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveMessage);
  QUV_LOG(kTraceInfo, "onReceiveMessage=%p,ver=%llu,jsonString=%s", reinterpret_cast<void*>(fn), static_cast<unsigned long long>(ver), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(ver, EmptyIfNull(jsonString));
}

// For messages that come without a version number, which is why the callback receives nothing but
// the JSON.
void receive_push_nover_message(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveNoVersionMessage);
  QUV_LOG(kTraceInfo, "onReceiveNoVersionMessage=%p,jsonString=%s", reinterpret_cast<void*>(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

// Announces a version number without any message content. get_msg_version has the same signature
// but goes to onGetMsgVersion.
void receive_push_msgversion(ServiceCore* core, uint64_t ver) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveMsgVersion);
  QUV_LOG(kTraceInfo, "onReceiveMsgVersion=%p,ver=%llu", reinterpret_cast<void*>(fn), static_cast<unsigned long long>(ver));
  if (fn != nullptr) fn(ver);
}

// As with the publish results, pushed presence has an RX and a plain variant with separate
// callbacks. The friends' JSON is delivered unparsed in both.
void receive_push_publishpresence_RX(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveFriendsPublishPresence_RX);
  QUV_LOG(kTraceInfo, "onReceiveFriendsPublishPresence_RX=%p,jsonString=%s", reinterpret_cast<void*>(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void receive_push_publishpresence(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveFriendsPublishPresence);
  QUV_LOG(kTraceInfo, "onReceiveFriendsPublishPresence=%p,jsonString=%s", reinterpret_cast<void*>(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

// Delivers a change that was not asked for. The answer to an explicit query goes through
// getMultiDevice_state_cb instead.
void receive_push_multidevicestate(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveMultiDeviceState);
  QUV_LOG(kTraceInfo, "onReceiveMultiDeviceState=%p,jsonString=%s", reinterpret_cast<void*>(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

// Has no clientno or reason, so a failed lookup cannot be reported through this handler.
void get_msg_version(ServiceCore* core, uint64_t version) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onGetMsgVersion);
  QUV_LOG(kTraceInfo, "onGetMsgVersion=%p,version=%llu", reinterpret_cast<void*>(fn), static_cast<unsigned long long>(version));
  if (fn != nullptr) fn(version);
}

// Sizes are 64-bit, so files above 4 GB are reported without wrapping. They are passed on as they
// come, with no percentage computed, so a receiver that divides by fileSize has to allow for zero.
void rate_progress_attachfile(ServiceCore* core, uint32_t fileIdOut, uint64_t rateSize, uint64_t fileSize) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onRateOfProgressAttach);
  QUV_LOG(kTraceInfo, "onRateOfProgressAttach=%p,fileIdOut=%u,rateSize=%llu,fileSize=%llu", reinterpret_cast<void*>(fn), fileIdOut, static_cast<unsigned long long>(rateSize), static_cast<unsigned long long>(fileSize));
  if (fn != nullptr) fn(fileIdOut, rateSize, fileSize);
}

// Only informs the application; no trace setting is changed here. upload_logfile calls the same
// callback with enable set to 0, so the callback can be triggered from two places.
void receive_server_enable_trace(ServiceCore* core, int enable, int level, int policy, int64_t timeOutStamp) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveServerEnableTrace);
  QUV_LOG(kTraceInfo, "onReceiveServerEnableTrace=%p,enable=%d,level=%d,policy=%d,timeOutStamp=%lld", reinterpret_cast<void*>(fn), enable, level, policy, static_cast<long long>(timeOutStamp));
  if (fn != nullptr) fn(enable, level, policy, timeOutStamp);
}

// The new host and port are ignored, so calling this changes nothing.
void LVS_for_Download(ServiceCore* core, const char* host, int port) {
  (void)core;
  (void)host;
  (void)port;
}

// Ignores its arguments in the same way as LVS_for_Download.
void FileServer_for_Upload(ServiceCore* core, const char* host, int port) {
  (void)core;
  (void)host;
  (void)port;
}

// Differs from upload_file in three ways: pInfo goes to the callback as an opaque pointer without
// being read, the reason is not converted from 0 to 200, and the core is not told about the
// result.
void upload_VTM_FileOrBuf(ServiceCore* core, uint32_t fileIdOut, int reason, const void* pInfo, const char* downurl) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onUploadVTMFileOrBuf);
  QUV_LOG(LevelForReason(reason), "onUploadVTMFileOrBuf=%p,fileIdOut=%u,reason=%d,pInfo=%p,downurl=%s", reinterpret_cast<void*>(fn), fileIdOut, reason, static_cast<const void*>(pInfo), EmptyIfNull(downurl));
  if (fn != nullptr) fn(fileIdOut, reason, pInfo, EmptyIfNull(downurl));
}

// There is no flag for internal calls here, in contrast to the answered and released events. Each
// report goes to the application, with the call id and the caller never null.
void incoming_call(ServiceCore* core, int callType, int confType, const char* callid, const char* caller) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onIncomingCallReceived);
  QUV_LOG(kTraceInfo, "onIncomingCallReceived=%p,callType=%d,confType=%d,callid=%s,caller=%s", reinterpret_cast<void*>(fn), callType, confType, EmptyIfNull(callid), EmptyIfNull(caller));
  if (fn != nullptr) fn(callType, confType, EmptyIfNull(callid), EmptyIfNull(caller));
}

// Proceeding and alerting carry only the call id. The application has to keep its own state per
// call if it needs to know which stage came before.
void call_proceeding(ServiceCore* core, const char* callid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallProceeding);
  QUV_LOG(kTraceInfo, "onCallProceeding=%p,callid=%s", reinterpret_cast<void*>(fn), EmptyIfNull(callid));
  if (fn != nullptr) fn(EmptyIfNull(callid));
}

// The handler and the callback spell the name differently: call_alering here, onCallAlerting in
// g_cbInterface.
void call_alering(ServiceCore* core, const char* callid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallAlerting);
  QUV_LOG(kTraceInfo, "onCallAlerting=%p,callid=%s", reinterpret_cast<void*>(fn), EmptyIfNull(callid));
  if (fn != nullptr) fn(EmptyIfNull(callid));
}

// The digit is passed as an int, unchanged and without a range check.
void call_dtmfReceived(ServiceCore* core, const char* callid, int dtmf) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onDtmfReceived);
  QUV_LOG(kTraceInfo, "onDtmfReceived=%p,callid=%s,dtmf=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), dtmf);
  if (fn != nullptr) fn(EmptyIfNull(callid), dtmf);
}

// Request and response have identical arguments but separate callbacks: one concerns a change that
// is being asked for, the other the answer to it. Registering the callbacks the wrong way round
// would compile without complaint.
void call_switchMediaTypeRequest(ServiceCore* core, const char* callid, int video, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSwitchCallMediaTypeRequest);
  QUV_LOG(LevelForReason(reason), "onSwitchCallMediaTypeRequest=%p,callid=%s,video=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), video, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), video, reason);
}

void call_switchMediaTypeResponse(ServiceCore* core, const char* callid, int video, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSwitchCallMediaTypeResponse);
  QUV_LOG(LevelForReason(reason), "onSwitchCallMediaTypeResponse=%p,callid=%s,video=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), video, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), video, reason);
}

// The order of arguments differs from the request results: the call id comes first, and the reason
// last. The same order is used by call_Resumed.
void call_Paused(ServiceCore* core, const char* callid, int type, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallPaused);
  QUV_LOG(LevelForReason(reason), "onCallPaused=%p,callid=%s,type=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), type, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), type, reason);
}

void call_Resumed(ServiceCore* core, const char* callid, int type, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallResumed);
  QUV_LOG(LevelForReason(reason), "onCallResumed=%p,callid=%s,type=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), type, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), type, reason);
}

// The sample buffer is lent to the callback for the duration of the call: nothing here copies it
// or takes ownership. The trace prints the address and length, not the content.
void call_AudioData(ServiceCore* core, const char* callid, const void* data, int length, int sampleRate, int channels, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onAudioData);
  QUV_LOG(kTraceInfo, "onAudioData=%p,callid=%s,data=%p,length=%d,sampleRate=%d,channels=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(data), length, sampleRate, channels, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), data, length, sampleRate, channels, flag);
}

// The callback runs directly inside the core's call, so time spent in it delays the return to the
// core. No stride is passed here, unlike in the capture and remote video variants.
void call_VideoData(ServiceCore* core, const char* callid, const void* data, int length, int width, int height, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onVideoData);
  QUV_LOG(kTraceInfo, "onVideoData=%p,callid=%s,data=%p,length=%d,width=%d,height=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(data), length, width, height, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), data, length, width, height, flag);
}

// Samples are typed as 16-bit here, while call_AudioData passes an untyped pointer. The unit of
// length is not converted or checked in this handler.
void call_AudioCaptureData(ServiceCore* core, const char* callid, const int16_t* samples, int length, int sampleRate, int channels, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onAudioCaptureData);
  QUV_LOG(kTraceInfo, "onAudioCaptureData=%p,callid=%s,samples=%p,length=%d,sampleRate=%d,channels=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(samples), length, sampleRate, channels, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), samples, length, sampleRate, channels, flag);
}

// Passes stride as well as width. A receiver walking the image row by row should step by stride,
// because rows may be padded beyond the visible width.
void call_VideoCaptureData(ServiceCore* core, const char* callid, const void* data, int length, int width, int height, int stride, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onVideoCaptureData);
  QUV_LOG(kTraceInfo, "onVideoCaptureData=%p,callid=%s,data=%p,length=%d,width=%d,height=%d,stride=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(data), length, width, height, stride, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), data, length, width, height, stride, flag);
}

// Identifies no call: the callback learns the value but not where it belongs.
void call_audioEnergyFeedback(ServiceCore* core, int averageEnergy) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onAudioEnergyFeedback);
  QUV_LOG(kTraceInfo, "onAudioEnergyFeedback=%p,averageEnergy=%d", reinterpret_cast<void*>(fn), averageEnergy);
  if (fn != nullptr) fn(averageEnergy);
}

// Both strings are replaced if null, so the callback can read callid and ip without a check. port
// and type are forwarded as received.
void call_MediaDestinationChanged(ServiceCore* core, const char* callid, int mediaType, const char* ip, int port, int type) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onMediaDestinationChanged);
  QUV_LOG(kTraceInfo, "onMediaDestinationChanged=%p,callid=%s,mediaType=%d,ip=%s,port=%d,type=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), mediaType, EmptyIfNull(ip), port, type);
  if (fn != nullptr) fn(EmptyIfNull(callid), mediaType, EmptyIfNull(ip), port, type);
}

// Goes straight to the application, whereas call_FloorEventNotify first looks at whether the call
// is internal.
void call_FloorStatusNotify(ServiceCore* core, const char* callid, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onFloorStatusNotify);
  QUV_LOG(LevelForReason(reason), "onFloorStatusNotify=%p,callid=%s,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), reason);
}

void call_NoCamera(ServiceCore* core, const char* callid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onNoCamera);
  QUV_LOG(kTraceInfo, "onNoCamera=%p,callid=%s", reinterpret_cast<void*>(fn), EmptyIfNull(callid));
  if (fn != nullptr) fn(EmptyIfNull(callid));
}

// A reason is included here but not in call_NoCamera, so the trace level can become an error for
// this event while the camera event stays at info.
void call_NoMicRecording(ServiceCore* core, const char* callid, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onNoMicRecording);
  QUV_LOG(LevelForReason(reason), "onNoMicRecording=%p,callid=%s,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), reason);
}

// Accepts the new size of a stream and ignores it, so the application gets no notification of a
// resolution change from here.
void core_live_stream_resolution(ServiceCore* core, int handle, int width, int height) {
  (void)core;
  (void)handle;
  (void)width;
  (void)height;
}

// The first argument can be either a call id or a conference id, and isVideoConference is passed
// along with it for the callback to tell the two cases apart. All three strings are made non-null;
// the size and port are left alone.
void call_conference_RemoteVideoRatio(ServiceCore* core, const char* CallidOrConferenceId, int width, int height, int isVideoConference, const char* member, const char* ip, int port) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onRemoteVideoRatio);
  QUV_LOG(kTraceInfo, "onRemoteVideoRatio=%p,CallidOrConferenceId=%s,width=%d,height=%d,isVideoConference=%d,member=%s,ip=%s,port=%d", reinterpret_cast<void*>(fn), EmptyIfNull(CallidOrConferenceId), width, height, isVideoConference, EmptyIfNull(member), EmptyIfNull(ip), port);
  if (fn != nullptr) fn(EmptyIfNull(CallidOrConferenceId), width, height, isVideoConference, EmptyIfNull(member), EmptyIfNull(ip), port);
}

// Takes both a call id and a conference id. Whichever the core leaves null reaches the callback as
// an empty string.
void call_conference_ShareWindowSizeChange(ServiceCore* core, const char* Callid, const char* ConferenceId, int width, int height, int sendCodecScale) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onShareWindowSizeChange);
  QUV_LOG(kTraceInfo, "onShareWindowSizeChange=%p,Callid=%s,ConferenceId=%s,width=%d,height=%d,sendCodecScale=%d", reinterpret_cast<void*>(fn), EmptyIfNull(Callid), EmptyIfNull(ConferenceId), width, height, sendCodecScale);
  if (fn != nullptr) fn(EmptyIfNull(Callid), EmptyIfNull(ConferenceId), width, height, sendCodecScale);
}

// errCode is not run through LevelForReason, so the trace level is info for each value, and the
// callback has to judge the code itself.
void call_conference_ShareDesktopCaptureErrCode(ServiceCore* core, const char* Callid, const char* ConferenceId, int errCode) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onShareDesktopCaptureErrCode);
  QUV_LOG(kTraceInfo, "onShareDesktopCaptureErrCode=%p,Callid=%s,ConferenceId=%s,errCode=%d", reinterpret_cast<void*>(fn), EmptyIfNull(Callid), EmptyIfNull(ConferenceId), errCode);
  if (fn != nullptr) fn(EmptyIfNull(Callid), EmptyIfNull(ConferenceId), errCode);
}

// One of the two three-party handlers that use g_cbInterface. The later
// Conference_ReceiveThreePartNotifyMessage_cb uses the conference table.
void inviteJoin_ThreePartConf_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onInviteJoinThreePartConf);
  QUV_LOG(LevelForReason(reason), "onInviteJoinThreePartConf=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void received_ThreePartConf_message_cb(ServiceCore* core, int var, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveThreePartConfNotification);
  QUV_LOG(kTraceInfo, "onReceiveThreePartConfNotification=%p,var=%d,jsonString=%s", reinterpret_cast<void*>(fn), var, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(var, EmptyIfNull(jsonString));
}

// First handler that reads from g_conference_cbInterface. An application that filled in only the
// general table gets none of these events, and they end in the trace.
void Conference_ReceivedNotification_cb(ServiceCore* core, int var, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onReceivedConferenceNotification);
  QUV_LOG(kTraceInfo, "onReceivedConferenceNotification=%p,var=%d,jsonString=%s", reinterpret_cast<void*>(fn), var, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(var, EmptyIfNull(jsonString));
}

// Delivers separate fields instead of JSON: the conference id, the call type and the event number.
void Conference_ReceiveThreePartNotifyMessage_cb(ServiceCore* core, const char* confId, int callType, int event) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onReceivedThreePartNotification);
  QUV_LOG(kTraceInfo, "onReceivedThreePartNotification=%p,confId=%s,callType=%d,event=%d", reinterpret_cast<void*>(fn), EmptyIfNull(confId), callType, event);
  if (fn != nullptr) fn(EmptyIfNull(confId), callType, event);
}

// Takes no conference id argument, unlike the operations on an existing conference below. Any
// detail about the new conference has to come from the JSON.
void Conference_Create_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onCreateConference);
  QUV_LOG(LevelForReason(reason), "onCreateConference=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Sets the argument order for operations on an existing conference: clientno, conference id,
// reason, JSON. The reason is third here but second in handlers without a conference id, so the
// two kinds of callback must not be confused.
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

// Uses a different callback from Conference_Update_cb, so changes to past and current conferences
// are reported apart.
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

// The table member is called ConferenceStartLive, without the on prefix that most members have.
void Conference_ConferenceStartLive_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.ConferenceStartLive);
  QUV_LOG(LevelForReason(reason), "ConferenceStartLive=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

// Has no JSON argument, in contrast to the start report above, so its callback takes three
// arguments instead of four.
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

// Concerns a list and not one conference, so no conference id is passed and the reason moves up to
// second place.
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

// The report does not have a separate argument for locked or unlocked; a receiver has to know what
// it requested under clientno or look into the JSON.
void Conference_Lock_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onLockConference);
  QUV_LOG(LevelForReason(reason), "onLockConference=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

// The room handlers take no conference id and follow the shorter order of clientno, reason, JSON.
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

// The three abstract handlers share one signature, and only the member they read decides which
// operation the application hears about.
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

// The member in the table has the same name as this function. The access through
// g_conference_cbInterface selects the member, so there is no recursion.
void Conference_SummaryList_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.Conference_SummaryList_cb);
  QUV_LOG(LevelForReason(reason), "Conference_SummaryList_cb=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Reports the result of a request made under clientno. Joins and departures announced by the
// server have their own way in, through notifications without a clientno.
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

// Inviting, accepting and rejecting are reported by separate handlers, each with its own callback,
// so a full picture of an invitation needs three registrations.
void Conference_InviteMember_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceInviteMember);
  QUV_LOG(LevelForReason(reason), "onConferenceInviteMember=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

// Member and function share a name here too, while the rejecting counterpart uses
// onConferenceMemberRejectInvitation.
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

// Has the same arguments as Conference_MemberQuit_cb but another callback, so the application can
// tell a removal from a voluntary departure.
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

// The command's answer is handed over unparsed, and a failing reason does not hold it back.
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

// The trace and the callback both get the core's reason as it is, so 0 and 200 have to be treated
// alike by the receiver.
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

// Uses the same four arguments as Conference_Record_cb, so the callback member is the one thing
// that keeps playing and recording results apart.
void Conference_AudioPlay_cb(ServiceCore* core, uint32_t clientno, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceAudioPlay);
  QUV_LOG(LevelForReason(reason), "onConferenceAudioPlay=%p,clientno=%u,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

// Starting and stopping are separate callbacks for video, screen and voice alike. A failed start
// still calls the start callback, so being called is no proof that publishing is under way; the
// reason decides.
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

// The conference id lets a receiver match the report to a conference when several are in use, and
// it is empty rather than null if the core left it out.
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

// Reads a member with the same name as the function. The whiteboard sharing pair differs in this
// from the screen sharing pair, whose members begin with on.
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

// An announcement with a JSON text only: no clientno, conference id or reason, and therefore a
// fixed info level.
void Conference_ConferenceParticipant_cb(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onConferenceParticipant);
  QUV_LOG(kTraceInfo, "onConferenceParticipant=%p,jsonString=%s", reinterpret_cast<void*>(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

// Has no clientno, since it does not answer a request. The conference id comes first, and the
// reason still sets the trace level.
void Conference_ClassLiveErrorOther_cb(ServiceCore* core, const char* confId, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onClassLiveErrorOther);
  QUV_LOG(LevelForReason(reason), "onClassLiveErrorOther=%p,confId=%s,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), EmptyIfNull(confId), reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(confId), reason, EmptyIfNull(jsonString));
}

// msgType stands between clientno and reason, so the reason is the third argument although there
// is no conference id.
void Conference_ClassLive_AgoraLive_cb(ServiceCore* core, uint32_t clientno, int msgType, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onAgoraLiveCallBack);
  QUV_LOG(LevelForReason(reason), "onAgoraLiveCallBack=%p,clientno=%u,msgType=%d,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, msgType, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, msgType, reason, EmptyIfNull(jsonString));
}

// The frame belongs to a member, not to a call id. The bytes stay the core's: they are passed by
// pointer without a copy, so a receiver that shows them later has to copy them during the call.
void Conference_MediaVideoStream_cb(ServiceCore* core, const char* memberId, const uint8_t* data, int length, int width, int height, int stride) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onMediaVideoStream);
  QUV_LOG(kTraceInfo, "onMediaVideoStream=%p,memberId=%s,data=%p,length=%d,width=%d,height=%d,stride=%d", reinterpret_cast<void*>(fn), EmptyIfNull(memberId), static_cast<const void*>(data), length, width, height, stride);
  if (fn != nullptr) fn(EmptyIfNull(memberId), data, length, width, height, stride);
}

// Both roles are passed so that the receiver sees the transition without keeping the previous
// role. Equal values are not filtered out here.
void Conference_ClientRoleChanged_cb(ServiceCore* core, int oldRole, int newRole) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onClientRoleChanged);
  QUV_LOG(kTraceInfo, "onClientRoleChanged=%p,oldRole=%d,newRole=%d", reinterpret_cast<void*>(fn), oldRole, newRole);
  if (fn != nullptr) fn(oldRole, newRole);
}

// First of the five recording handlers that use g_cbInterface. The arguments have the shape of the
// conference reports, but the string is a call id, and a callback registered in the conference
// table will not be reached.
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

// The call id names the recorded call. Details of the switch are not passed as separate arguments,
// so they can only be in the JSON.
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

// Distinct from Conference_StartWhiteboardSharing_cb: opening a whiteboard and sharing it are
// reported through different callbacks.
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

// Fields are passed one by one instead of as JSON. reason comes before state, and as both are
// ints, exchanging them would not be noticed by the compiler. The page values are forwarded
// without a check that currentPageIndex lies within pageNum.
void Conference_AutoShareDoc_cb(ServiceCore* core, uint32_t clientno, int reason, int state, const char* docId, int currentPageIndex, int pageNum) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onAutoShareDoc);
  QUV_LOG(LevelForReason(reason), "onAutoShareDoc=%p,clientno=%u,reason=%d,state=%d,docId=%s,currentPageIndex=%d,pageNum=%d", reinterpret_cast<void*>(fn), clientno, reason, state, EmptyIfNull(docId), currentPageIndex, pageNum);
  if (fn != nullptr) fn(clientno, reason, state, EmptyIfNull(docId), currentPageIndex, pageNum);
}

// The same page values as in Conference_AutoShareDoc_cb, but with no document id, so the report
// does not name the document.
void Conference_SwitchWhiteboardOrDoc_cb(ServiceCore* core, uint32_t clientno, int reason, int currentPageIndex, int pageNum) {
  (void)core;
  auto fn = LoadMember(g_conference_cbInterface.onSwitchWhiteboardOrDoc);
  QUV_LOG(LevelForReason(reason), "onSwitchWhiteboardOrDoc=%p,clientno=%u,reason=%d,currentPageIndex=%d,pageNum=%d", reinterpret_cast<void*>(fn), clientno, reason, currentPageIndex, pageNum);
  if (fn != nullptr) fn(clientno, reason, currentPageIndex, pageNum);
}

// Clearing, page changes, undo and redo are confirmed with the same four arguments but through
// four callbacks, which lets a receiver act on each without parsing the JSON.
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

// Ignores the request pointer; nothing is drawn and nothing is written to it.
void Conference_tavlaRePaint_cb(ServiceCore* core, const void* request) {
  (void)core;
  (void)request;
}

// Ignores the request as the repaint handler does, so no image is loaded as a result of this call.
void Conference_CallLtavlaLoadPngImage_cb(ServiceCore* core, const void* request) {
  (void)core;
  (void)request;
}

// The chatroom version of receive_push_nover_message. It reads g_chatroom_cbInterface, so
// registering the general callback does not deliver chatroom messages.
void receive_chatroom_push_nover_message(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_Chatroom_ReceiveNoVersionMessage);
  QUV_LOG(kTraceInfo, "on_wob_Chatroom_ReceiveNoVersionMessage=%p,jsonString=%s", reinterpret_cast<void*>(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

// A plain result without the check that sendmessage_state_cb makes for ordinary messages.
void chatroom_sendMessage_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_sendChatRoomMessage);
  QUV_LOG(LevelForReason(reason), "on_wob_sendChatRoomMessage=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Entering returns JSON along with the reason, while leaving through chatroom_exit_cb returns the
// reason alone.
void chatroom_enter_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_enterChatroom);
  QUV_LOG(LevelForReason(reason), "on_wob_enterChatroom=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void chatroom_exit_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_exitChatroom);
  QUV_LOG(LevelForReason(reason), "on_wob_exitChatroom=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Information and member list are two separate queries with separate callbacks; both give an empty
// string when the core supplies no text.
void chatroom_fetchChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_fetchChatroomInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_fetchChatroomInfo=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void chatroom_fetchChatroomMembers_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_fetchChatroomMembers);
  QUV_LOG(LevelForReason(reason), "on_wob_fetchChatroomMembers=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

// Confirms the removal without naming the room or the member, so the caller has to link clientno
// to its own request.
void chatroom_kickMember_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_kickMember);
  QUV_LOG(LevelForReason(reason), "on_wob_kickMember=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// The updates from here to the end of the chatroom group return no new data. A receiver that wants
// the changed state has to know what it sent or fetch it again.
void chatroom_updateChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateChatroomInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_updateChatroomInfo=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateMemberOption_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateMemberOption);
  QUV_LOG(LevelForReason(reason), "on_wob_updateMemberOption=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateChatRoomMemberRole_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateChatRoomMemberRole);
  QUV_LOG(LevelForReason(reason), "on_wob_updateChatRoomMemberRole=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Concerns the user's own entry, whereas chatroom_updateMemberOption_cb and
// chatroom_updateChatRoomMemberRole_cb have callbacks of their own.
void chatroom_updateMyChatroomMemberInfo_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateMyChatroomMemberInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_updateMyChatroomMemberInfo=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

// Passes a login or connection report through three stages: the core's authentication step may
// change or stop it, the connection flags may then replace the reason, and what is left goes to
// onConnect. The order matters, because the flags have to act on the reason that the
// authentication step leaves behind, and the application should see only the final value.
void registrationStateChanged(ServiceCore* core, uint32_t clientno, int reason, int authState, const char* text) {
  // Traces the reason exactly as the core sent it. The later callback line may show a different
  // number; comparing the two reveals whether the steps in between changed it. authState appears
  // only here.
  QUV_LOG(LevelForReason(reason), "[network] onConnect=%p,clientno=%u,reason=%d,authState=%d",
          reinterpret_cast<void*>(LoadMember(g_cbInterface.onConnect)), clientno, reason, authState);
  // The authentication state machine decides whether the report goes on and
  // with which auto-reconnect flag.
  int autoReconnect = -1;
  // reason and autoReconnect are passed by address, so the step can rewrite both. A false result
  // ends the handling, and the application hears nothing of this report. With a null core the step
  // is skipped: the reason stays as it arrived and autoReconnect keeps its starting value of -1.
  if (core != nullptr && !core->parlix_core_process_auth_state(clientno, &reason, authState, text, &autoReconnect)) {
    return;
  }
  // Adds to the trace only. Control goes on, so the application is still informed after the
  // retries have run out.
  if (reason == kReasonAllConnectorsFailed) {
    QUV_LOG_ERR("[network] Network error : The maximum number of retries for all connectors has been reached.\n");
  }
  // Read again here, after the authentication step, so the callback used is the one registered at
  // this point, not the one printed in the first trace line.
  auto fn = LoadMember(g_cbInterface.onConnect);
  // Applies only while the connection is down, and only if there is somebody to tell. For example,
  // 200 with no other flag set becomes 171004, and 171151 stays 171151. In the background 171151
  // becomes 171007, and with g_bLoggedOut set it becomes 171006, whether or not the background
  // flag is set.
  if (fn != nullptr && !g_bConnected) {
    // Checked first because the two flags can both be set, and being logged out is then the state
    // that is reported. It overrides failures as well as a 200.
    if (g_bLoggedOut) {
      reason = kReasonLoggedOut;
    } else if (g_bBackground) {
      // Also replaces whatever reason came in, so the original cause can be found only in the
      // earlier trace line.
      reason = kReasonBackground;
    } else if (reason == 200) {
      // Other failures keep their own code here, as it says more than the general one. Only a 200,
      // which would contradict the missing connection, is replaced.
      reason = kReasonNoNetwork;
    }
    QUV_LOG_INFO("[network] onConnect,reason=%d,not auto relogin\n", reason);
  }
  // Shows the values the callback is about to receive. It is written even if no callback is
  // registered, in which case the flag checks above were skipped and the reason is the one left by
  // the authentication step.
  QUV_LOG_INFO("[network] [callback] onConnect,clientno=%u,reason=%d,autoReconnect=%d\n", clientno, reason,
               autoReconnect);
  // text is the core's own string; the authentication step saw it with a possible null, while the
  // callback gets an empty string instead.
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(text), autoReconnect);
}

// Clears the local login state and pauses the network before telling the application, so code
// running inside onLogOut already finds both done. Were the callback first, anything it started
// would then be hit by the pause. This happens for each reason, including a failed logout.
void logout_StateCb(ServiceCore* core, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onLogOut);
  QUV_LOG(LevelForReason(reason), "onLogOut=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  // Cleared before the core is paused and before the callback, so neither of them sees the session
  // as still authenticated.
  g_bAuthState = false;
  QUV_LOG_INFO("onLogout,not auto relogin\n");
  // Skipped for a null core, while the flag and the callback are handled all the same.
  if (core != nullptr) core->parlix_core_pause_network();
  if (fn != nullptr) fn(clientno, reason);
}

// result takes the role that reason has elsewhere. The trace shows it raw and the callback gets
// the converted value: a result of 0 is logged as 0 and delivered as 200.
void reportDetailInfo_state_cb(ServiceCore*, uint32_t msgId, int result) {
  auto fn = LoadMember(g_cbInterface.onReportDevice);
  QUV_LOG(LevelForReason(result), "onReportDevice=%p,msgId=%u,result=%d", reinterpret_cast<void*>(fn), msgId, result);
  if (fn != nullptr) fn(msgId, ZeroAs200(result));
}

// The trace line leaves out the JSON and shows just the count. The callback gets the text and a
// constant 0 as its last argument, so a receiver must not take that argument for the number of
// messages.
void sync_message_result(ServiceCore*, uint32_t clientno, int reason, const char* jsonString, int msgCount) {
  auto fn = LoadMember(g_cbInterface.onSyncMessage);
  QUV_LOG(LevelForReason(reason), "onSyncMessage=%p,clientno=%u,reason=%d,msgCount=%d", reinterpret_cast<void*>(fn),
          clientno, reason, msgCount);
  // The count is logged only.
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString), 0);
}

// Unpacks the transfer record for the application, informs the core and then calls back. The core
// is told the raw reason, while the application gets 200 in place of 0, so the conversion must
// stay out of the first call.
void upload_file(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const void* pInfo,
                 const char* fileUrl) {
  // The record of the file client's upload: its resume state and status text.
  const auto* record = static_cast<const MediaThreadInfo*>(pInfo);
  // Points into the string held by the record, without a copy. It is valid only as long as the
  // record exists and that string is unchanged, so the callback must copy what it wants to keep. A
  // null record gives an empty string.
  const char* offsetJson = record != nullptr ? record->media.offsetJson.c_str() : "";
  const char* statusMsg = record != nullptr ? record->media.statusMsg.c_str() : "";
  auto fn = LoadMember(g_cbInterface.onUploadFile);
  QUV_LOG(LevelForReason(reason), "onUploadFile=%p,fileId=%u,reason=%d,offset=%llu,fileUrl=%s",
          reinterpret_cast<void*>(fn), fileIdOut, reason, static_cast<unsigned long long>(offset),
          EmptyIfNull(fileUrl));
  // Comes before the callback, so the core has already taken note of the result when application
  // code runs. The call does not depend on whether a callback is registered.
  if (core != nullptr) core->parlix_core_process_fileserver_state(fileIdOut, reason);
  // Three values describe a resumable transfer: the offset, the record's offsetJson and its status
  // text. They are passed for failed uploads too.
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason), offset, EmptyIfNull(fileUrl), offsetJson, statusMsg);
}

// Reports the upload like upload_file, then tells the application through a second callback that
// tracing is off. Both callbacks are optional and tested separately, so either can be registered
// without the other.
void upload_logfile(ServiceCore* core, uint32_t fileIdOut, int reason) {
  auto fn = LoadMember(g_cbInterface.onUploadLogFile);
  QUV_LOG(LevelForReason(reason), "onUploadLogFile=%p,fileId=%u,reason=%d", reinterpret_cast<void*>(fn), fileIdOut,
          reason);
  if (core != nullptr) core->parlix_core_process_fileserver_state(fileIdOut, reason);
  // The upload result is delivered before the trace notification below, and with 0 turned into
  // 200.
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason));
  // A copy of the settings is taken after the upload callback has returned, so changes which that
  // callback makes to them are included.
  const TraceSettings settings = GetTraceSettings();
  // Runs for a failed upload as well, because the reason is not consulted. The first argument 0
  // stands for enable, and the current level, policy and time stamp fill the rest, in the order
  // that receive_server_enable_trace uses.
  if (auto trace = LoadMember(g_cbInterface.onReceiveServerEnableTrace)) {
    trace(0, settings.level, settings.policy, settings.timeOutStamp);
  }
}

// Unlike the upload, a reason of 0 stays 0 and the core is not informed. The record pointer goes
// to the callback as it is, without being opened here, and remains the core's property as far as
// this handler is concerned.
void download_file(ServiceCore*, uint32_t fileIdOut, int reason, uint64_t offset, const DownloadFileRecord* pInfo) {
  auto fn = LoadMember(g_cbInterface.onDownloadFile);
  QUV_LOG(LevelForReason(reason), "onDownloadFile=%p,fileId=%u,reason=%d,offset=%llu", reinterpret_cast<void*>(fn),
          fileIdOut, reason, static_cast<unsigned long long>(offset));
  if (fn != nullptr) fn(fileIdOut, reason, offset, pInfo);
}

// Kept apart from download_file so that configuration files reach a callback of their own; the
// arguments and the raw reason are the same.
void download_config_file(ServiceCore*, uint32_t fileIdOut, int reason, uint64_t offset,
                          const DownloadFileRecord* pInfo) {
  auto fn = LoadMember(g_cbInterface.onDownloadConfigFile);
  QUV_LOG(LevelForReason(reason), "onDownloadConfigFile=%p,fileId=%u,reason=%d,offset=%llu",
          reinterpret_cast<void*>(fn), fileIdOut, reason, static_cast<unsigned long long>(offset));
  if (fn != nullptr) fn(fileIdOut, reason, offset, pInfo);
}

// Hands the measurements to the core and has no application callback of its own. The record
// pointer is forwarded unread. With a null core, the trace line is all that remains of the result.
void check_network_stat(ServiceCore* core, uint32_t clientno, int reason, float loss, int average, int minimum,
                        int maximum, const void* record) {
  // Prints loss with %f, which takes a double; the cast spells out the promotion that a float gets
  // anyway in a variable argument list.
  QUV_LOG(LevelForReason(reason), "check_network_stat,clientno=%u,reason=%d,loss=%f,avg=%d,min=%d,max=%d", clientno,
          reason, static_cast<double>(loss), average, minimum, maximum);
  if (core != nullptr) core->parlix_core_process_ping_server(clientno, reason, loss, average, minimum, maximum, record);
}

// Gives the description to the core, which receives both the reason of the lookup and the errCode
// that was looked up. Only the reason decides the trace level, and the description is not traced.
void get_error_describe(ServiceCore* core, uint32_t clientno, int reason, int errCode, const char* describe) {
  QUV_LOG(LevelForReason(reason), "get_error_describe,clientno=%u,reason=%d,errCode=%d", clientno, reason, errCode);
  if (core != nullptr) core->parlix_process_onget_error_describe(clientno, reason, errCode, describe);
}

// The two unnamed parameters are not used, so the callback gets the id, the reason and the text
// only.
void Rest_Common_Function(ServiceCore*, uint32_t fileIdOut, int reason, uint64_t, const char*, const char* text) {
  // The callback belongs to a single request and is found by its file id. It is fetched once,
  // before the trace, and the local copy is used from then on; do not fetch it a second time for
  // the call.
  auto fn = TakeRestCommonCallback(fileIdOut);
  QUV_LOG(LevelForReason(reason), "restCommonFunction=%p,fileId=%u,reason=%d", reinterpret_cast<void*>(fn), fileIdOut,
          reason);
  // 0 is delivered as 200, so REST callbacks can test for one success value. If no callback was
  // found for the id, the reply is dropped after the trace.
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason), EmptyIfNull(text));
}

// Sends the event to one receiver only. The flag alone decides: an internal call goes to the
// conference object even if the application has registered onCallAnswered, and an ordinary call
// does not touch the conference object.
void call_answered(ServiceCore* core, const char* callid, int bInternalCall) {
  auto fn = LoadMember(g_cbInterface.onCallAnswered);
  QUV_LOG_INFO("onCallAnswered=%p,callid=%s,bInternalCall=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid),
               bInternalCall);
  // An internal call with a null core ends here. It does not fall through to the application,
  // which would otherwise be told about a call it did not make.
  if (bInternalCall) {
    if (core != nullptr) core->conference()->ProcessCallAnswered(EmptyIfNull(callid));
  } else if (fn != nullptr) {
    fn(EmptyIfNull(callid));
  }
}

// Uses the same routing as call_answered, so a call that was answered internally is also released
// internally, provided the core sends the same flag both times. Both receivers get the same four
// values, with the reason left raw.
void call_released(ServiceCore* core, const char* callid, int reason, int state, int CallEvent, int bInternalCall) {
  auto fn = LoadMember(g_cbInterface.onCallReleased);
  QUV_LOG(LevelForReason(reason), "onCallReleased=%p,callid=%s,reason=%d,state=%d,CallEvent=%d,bInternalCall=%d",
          reinterpret_cast<void*>(fn), EmptyIfNull(callid), reason, state, CallEvent, bInternalCall);
  // The test on the flag encloses the test on core, so the else branch belongs to the flag.
  // Joining the two conditions into one would let internal releases reach the application when
  // core is null.
  if (bInternalCall) {
    if (core != nullptr) core->conference()->ProcessCallReleased(EmptyIfNull(callid), reason, state, CallEvent);
  } else if (fn != nullptr) {
    fn(EmptyIfNull(callid), reason, state, CallEvent);
  }
}

// Third handler with the internal routing. callType and event are passed unchanged to whichever
// side receives the event.
void call_FloorEventNotify(ServiceCore* core, const char* callId, int callType, int event, int bInternalCall) {
  auto fn = LoadMember(g_cbInterface.onFloorEventNotify);
  QUV_LOG_INFO("onFloorEventNotify=%p,callid=%s,callType=%d,event=%d,bInternalCall=%d", reinterpret_cast<void*>(fn),
               EmptyIfNull(callId), callType, event, bInternalCall);
  if (bInternalCall) {
    if (core != nullptr) core->conference()->ProcessFloorEventNotify(EmptyIfNull(callId), callType, event);
  } else if (fn != nullptr) {
    fn(EmptyIfNull(callId), callType, event);
  }
}

// Writes no trace line, in contrast to the other media handlers, so frames passing through here
// leave nothing in the trace.
void call_VideoRemoteData(ServiceCore*, const char* callid, const void* data, int length, int width, int height,
                          int stride, int flag) {
  // The pointer is loaded once from its atomic-style global into fn, and the test and the call
  // both use that copy. The frame data is lent for the length of the call, and stride gives the
  // distance between rows.
  if (auto fn = g_onVideoRemoteData.load()) fn(EmptyIfNull(callid), data, length, width, height, stride, flag);
}

// Input for the call state machine, not for the application. The machine is reached through core,
// so a null core means that the candidate is traced and dropped.
void call_PushRemoteCandidate(ServiceCore* core, const char* pJson) {
  QUV_LOG_INFO("pJson=%s", TraceJson(pJson).c_str());
  // pJson is handed over as received; the TraceJson form above is for the trace line only.
  if (core != nullptr) core->callStateMachine()->PushRemoteCandidate(pJson);
}

// The handle appears in the trace but not in the callback. An application playing several streams
// cannot tell from the callback which of them the status concerns.
void LiveStream_Play_NetworkStatus(ServiceCore*, int handle, int status) {
  auto fn = g_onPlayLiveStreamNetworkStatus_Qor.load();
  QUV_LOG_INFO("g_onPlayLiveStreamNetworkStatus_Qor=%p handle=%d,status=%d", reinterpret_cast<void*>(fn), handle,
               status);
  if (fn != nullptr) fn(status);
}

// The publishing side has its own global pointer, so play and push statuses do not mix even though
// both callbacks take a single status value.
void LiveStream_Push_NetworkStatus(ServiceCore*, int handle, int status) {
  auto fn = g_onPushLiveStreamNetworkStatus_Qor.load();
  QUV_LOG_INFO("g_onPushLiveStreamNetworkStatus_Qor=%p handle=%d,status=%d", reinterpret_cast<void*>(fn), handle,
               status);
  if (fn != nullptr) fn(status);
}

// Delivers the result to the general or to the conference callback table, depending on
// internalUsed. 0 or less picks the general table, 1 picks the conference table, and 2 or more
// ends after the trace. The two callbacks take different arguments: the general one gets the
// address and port, the conference one the media source type.
void conference_RequestConferenceMemberVideo(ServiceCore*, const char* conferenceId, const char* member, int reason,
                                             const char* ip, int port, int internalUsed, int mediaSourceType,
                                             const char* originalConferenceId, const char* originalMember) {
  // The two original ids are printed as NULL when missing, so the trace can tell a missing value
  // from an empty one. They are used for the trace alone and reach neither callback.
  QUV_LOG(LevelForReason(reason),
          "onConferenceRequestMemberVideo conferenceId=%s,member=%s,reason=%d,ip=%s,port=%d,internalUsed=%d,"
          "mediaSourceType=%d,originalConferenceId=%s,originalMember=%s\n",
          EmptyIfNull(conferenceId), EmptyIfNull(member), reason, EmptyIfNull(ip), port, internalUsed,
          mediaSourceType, originalConferenceId ? originalConferenceId : "NULL",
          originalMember ? originalMember : "NULL");
  // If the general callback is not registered, the result is dropped. There is no fallback to the
  // conference table, since the else belongs to the value of internalUsed.
  if (internalUsed < 1) {
    if (auto fn = LoadMember(g_cbInterface.onRequestConferenceMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), ip, port);
    }
  } else if (internalUsed == 1) {
    if (auto fn = LoadMember(g_conference_cbInterface.onConferenceRequestMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), mediaSourceType);
    }
  }
}

// Mirror image of the request handler, with the same three-way choice on internalUsed: for
// example, 0 leads to onCancelConferenceMemberVideo, 1 to onConferenceCancelMemberVideo and 2 to
// neither. A change to the routing in one handler belongs in the other as well, or a request and
// its cancellation would end up with different receivers.
void conference_CancelConferenceMemberVideo(ServiceCore*, const char* conferenceId, const char* member, int reason,
                                            int window, const char* ip, int port, int internalUsed,
                                            int mediaSourceType, const char* originalConferenceId,
                                            const char* originalMember) {
  // window is recorded here and nowhere else; neither callback has a parameter for it.
  QUV_LOG(LevelForReason(reason),
          "onCancelConferenceMemberVideo conferenceId=%s,member=%s,reason=%d,window=%d,ip=%s,port=%d,"
          "internalUsed=%d,mediaSourceType=%d,originalConferenceId=%s,originalMember=%s\n",
          EmptyIfNull(conferenceId), EmptyIfNull(member), reason, window, EmptyIfNull(ip), port, internalUsed,
          mediaSourceType, originalConferenceId ? originalConferenceId : "NULL",
          originalMember ? originalMember : "NULL");
  // The conversion of 0 to 200 is applied in both branches, so the two receivers see the same
  // success value, while this trace line keeps the raw reason.
  if (internalUsed < 1) {
    if (auto fn = LoadMember(g_cbInterface.onCancelConferenceMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), EmptyIfNull(ip), port);
    }
  } else if (internalUsed == 1) {
    // The conference callback gets mediaSourceType so that it can tell which of a member's sources
    // was cancelled; the address and port are left out.
    if (auto fn = LoadMember(g_conference_cbInterface.onConferenceCancelMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), mediaSourceType);
    }
  }
}

// Takes no core pointer and is not installed by BuildCoreCallbackTable, so it has to be registered
// by some other route. level and code are the reporter's own values: the trace line is written at
// debug level whatever they say.
void pulvarReport_cb(const char* tag, int level, int code, const char* msg, const char* extData) {
  auto fn = LoadMember(g_cbInterface.onPulvarReport);
  QUV_LOG(kTraceDebug, "onPulvarReport=0x%p {tag:%s, level:%d, code:%d, msg:%s, extData:%s}",
          reinterpret_cast<void*>(fn), tag != nullptr ? tag : "", level, code, msg != nullptr ? msg : "",
          extData != nullptr ? extData : "");
  // The callback receives the pointers exactly as they came in. The empty strings used for the
  // trace line do not apply here, so a callback has to be ready for a null tag, msg or extData.
  if (fn != nullptr) fn(tag, level, code, msg, extData);
}

}  // namespace vantor
