// The application's callback tables. Filled by copying: the general table
// by servicecoreInitialize, the conference and chatroom tables by their
// registration functions. Every member may be null; a handler skips a null
// member and only logs its report. Members are called on the reporting
// thread (the service manager's response thread, the TCP client's report
// thread, the call and file threads); the texts they receive are valid only
// during the call.
#pragma once

#include <cstdint>

namespace vantor {

// g_cbInterface: 114 members in this order.
struct QorGeneralCallbacks {
  // Reached through TraceLineHook, which servicecoreInitialize installs before it copies this
  // table; until the copy is done the member is null and lines are skipped. The same hook is
  // handed to the media trace, so its lines can arrive here as well. The hook runs under the trace
  // log's lock, so a handler must not call a function that writes a log line, and nearly all flat
  // functions write one.
  void (*logLine)(const char* line);  // 0
  // A slot's number times the pointer size is its byte offset: with 8-byte pointers this member,
  // slot 1, sits at byte 8. The table is copied pointer by pointer by position, so an application
  // built with another member order would have its functions land in the wrong slots, and no check
  // would notice as long as the total size stays the same.
  void (*onConnect)(uint32_t clientno, int reason, const char* text, int autoReconnect);  // 1
  void (*onLogOut)(uint32_t clientno, int reason);  // 2
  void (*onWillCloseTcp)();  // 3
  // The first argument is a msgId, not a clientno, although both are uint32_t and the compiler
  // accepts one handler for either meaning.
  void (*onReportDevice)(uint32_t msgId, int result);  // 4
  void (*onPublishPresence)(uint32_t clientno, int reason);  // 5
  void (*onReceiveFriendsPublishPresence)(const char* jsonString);  // 6
  void (*onPublishPresence_RX)(uint32_t clientno, int reason);  // 7
  // Has exactly the signature of slot 6. Swapping two such members in a positional initializer
  // still compiles, so fill the table by member name or count the slots with care.
  void (*onReceiveFriendsPublishPresence_RX)(const char* jsonString);  // 8
  // The version is 64 bits wide and comes after the reason. A handler declared with a 32-bit
  // version does not match this type and must not be forced in with a cast.
  void (*onSetPersonInfo)(uint32_t clientno, int reason, uint64_t version);  // 9
  void (*onGetPersonInfo)(uint32_t clientno, int reason, const char* jsonString);  // 10
  void (*onGetUserState)(uint32_t clientno, int reason, const char* jsonString);  // 11
  void (*onSetOnlineSubState)(uint32_t clientno, int reason);  // 12
  void (*onGetOnlineMultiDevice)(uint32_t clientno, int reason, const char* jsonString);  // 13
  void (*onReceiveMultiDeviceState)(const char* jsonString);  // 14
  void (*onSetTopContact)(uint32_t clientno, int reason);  // 15
  void (*onGetTopContact)(uint32_t clientno, int reason, const char* jsonString);  // 16
  void (*onQueryMessageReceipt)(uint32_t clientno, int reason, const char* jsonString);  // 17
  void (*onSetMuteNotification)(uint32_t clientno, int reason);  // 18
  void (*onSetPushDisplayDetail)(uint32_t clientno, int reason);  // 19
  void (*onSendMessage)(uint32_t clientno, int reason, const char* jsonString);  // 20
  void (*onSendGroupMessage)(uint32_t clientno, int reason, const char* jsonString);  // 21
  // The version comes first as a 64-bit value, and there is neither a clientno nor a reason.
  void (*onReceiveMessage)(uint64_t ver, const char* jsonString);  // 22
  void (*onReceiveMsgVersion)(uint64_t ver);  // 23
  void (*onReceiveNoVersionMessage)(const char* jsonString);  // 24
  // The pointer is not const: the handler answers by writing the version through it. Besides the
  // scale in slot 83, this is the one argument of the table through which a handler can hand a
  // value back.
  void (*onGetMsgVersion)(uint64_t* version);  // 25
  void (*onSyncMessage)(uint32_t clientno, int reason, const char* jsonString);  // 26
  // Slots 27 to 32 are keyed by a file id instead of a clientno. The offset is 64 bits wide
  // because a 32-bit one ends at 4294967295, one byte short of 4 GiB.
  void (*onUploadFile)(uint32_t fileIdOut, int reason, uint64_t offset, const char* fileUrl, const char* extension, const char* statusMsg);  // 27
  void (*onUploadLogFile)(uint32_t fileIdOut, int reason);  // 28
  void (*onDownloadFile)(uint32_t fileIdOut, int reason, uint64_t offset);  // 29
  void (*onDownloadConfigFile)(uint32_t fileIdOut, int reason, uint64_t offset);  // 30
  // Both sizes are 64-bit and there is no reason argument. Nothing in the types rules out a
  // fileSize of 0, so a handler that works out a percentage has to test it before dividing.
  void (*onRateOfProgressAttach)(uint32_t fileIdOut, uint64_t rateSize, uint64_t fileSize);  // 31
  void (*onUploadVTMFileOrBuf)(uint32_t fileIdOut, int reason, const char* downurl);  // 32
  // level, policy and timeOutStamp have the types that setTraceFlag takes under the same names,
  // but enable is an int here and a bool there.
  void (*onReceiveServerEnableTrace)(int enable, int level, int policy, int64_t timeOutStamp);  // 33
  // Slots 34 and 35 hold places so that the members after them keep their positions:
  // onOperateMessage stays slot 36, byte 288 with 8-byte pointers. Removing one would shift all
  // later members by one and break the size check below the struct.
  void (*reserved34)();  // 34
  void (*reserved35)();  // 35
  // Carries just a number and a reason. The version, messageId and type given to operateMessage do
  // not come back, so a handler that needs them has to remember them under the clientno.
  void (*onOperateMessage)(uint32_t clientno, int reason);  // 36
  // The new group's id as decimal text, "" when the answer has none; valid
  // only during the call.
  void (*onCreateGroup)(uint32_t clientno, int reason, const char* groupId);  // 37
  void (*onDismissGroup)(uint32_t clientno, int reason);  // 38
  void (*onQuitGroup)(uint32_t clientno, int reason);  // 39
  void (*onJoinGroup)(uint32_t clientno, int reason);  // 40
  void (*onReplyRequestJoinGroup)(uint32_t clientno, int reason);  // 41
  void (*onInviteJoinGroup)(uint32_t clientno, int reason, const char* jsonString);  // 42
  void (*onReplyInviteJoinGroup)(uint32_t clientno, int reason);  // 43
  void (*onQueryOwnGroup)(uint32_t clientno, int reason, const char* jsonString);  // 44
  void (*onQueryGroupDetail)(uint32_t clientno, int reason, const char* jsonString);  // 45
  void (*onQueryGroupMemberDetail)(uint32_t clientno, int reason, const char* jsonString);  // 46
  void (*onModifyGroup)(uint32_t clientno, int reason);  // 47
  void (*onSearchPublicGroup)(uint32_t clientno, int reason, const char* jsonString);  // 48
  void (*onQueryGroupMember)(uint32_t clientno, int reason, const char* jsonString);  // 49
  void (*onDeleteGroupMember)(uint32_t clientno, int reason);  // 50
  void (*onQueryGroupMemberCard)(uint32_t clientno, int reason, const char* jsonString);  // 51
  void (*onModifyGroupMemberCard)(uint32_t clientno, int reason);  // 52
  void (*onForbidMemberSpeakGroup)(uint32_t clientno, int reason, const char* retMessage);  // 53
  void (*onSetGroupMessageRule)(uint32_t clientno, int reason);  // 54
  void (*onSetGroupMemberRole)(uint32_t clientno, int reason);  // 55
  void (*onGetRedpacketToken)(uint32_t clientno, int reason, const char* jsonString);  // 56
  void (*onSendMcmMessage)(uint32_t clientno, int reason, const char* jsonString);  // 57
  void (*onReceiveMcmMessage)(uint64_t ver, const char* jsonString);  // 58
  void (*onReceiveMcmCmdMessage)(uint64_t event, const char* jsonString);  // 59
  void (*onSendEventMessage)(uint32_t clientno, int reason);  // 60
  void (*onSendServiceMessage)(uint32_t clientno, int reason);  // 61
  void (*onMakeCallBack)(uint32_t clientno, int reason);  // 62
  // Call events are keyed by a callid text rather than a clientno. It is the third argument here
  // but the first in slots 64 to 72, so a handler written for one of those does not fit this slot.
  void (*onIncomingCallReceived)(int callType, int confType, const char* callid, const char* caller);  // 63
  void (*onCallProceeding)(const char* callid);  // 64
  void (*onCallAlerting)(const char* callid);  // 65
  void (*onCallAnswered)(const char* callid);  // 66
  // The three ints after the callid look alike to the compiler: reason, then state, then
  // CallEvent. A handler that declares them in another order compiles and reads the wrong values.
  void (*onCallReleased)(const char* callid, int reason, int state, int CallEvent);  // 67
  void (*onDtmfReceived)(const char* callid, int dtmf);  // 68
  void (*onCallPaused)(const char* callid, int type, int reason);  // 69
  void (*onCallResumed)(const char* callid, int type, int reason);  // 70
  void (*onSwitchCallMediaTypeRequest)(const char* callid, int video, int reason);  // 71
  void (*onSwitchCallMediaTypeResponse)(const char* callid, int video, int reason);  // 72
  // One text serves calls and conferences alike, so a handler has to look at isVideoConference
  // before it treats the text as a callid.
  void (*onRemoteVideoRatio)(const char* CallidOrConferenceId, int width, int height, int isVideoConference, const char* member, const char* ip, int port);  // 73
  // The reason comes first and no clientno is passed, so an event is told apart by its
  // conferenceId and member.
  void (*onRequestConferenceMemberVideo)(int reason, const char* conferenceId, const char* member, const char* ip, int port);  // 74
  // Differs from slot 74 by the window between member and ip, so one function cannot serve both
  // slots.
  void (*onCancelConferenceMemberVideo)(int reason, const char* conferenceId, const char* member, int window, const char* ip, int port);  // 75
  // The samples come untyped, with a length, rate and channel count beside them. Slot 78 hands
  // over int16_t samples instead, so the two need separate handlers even though the other
  // arguments agree.
  void (*onAudioData)(const char* callid, const void* data, int length, int sampleRate, int channels, int flag);  // 76
  void (*onVideoData)(const char* callid, const void* data, int length, int width, int height, int flag);  // 77
  void (*onAudioCaptureData)(const char* callid, const int16_t* samples, int length, int sampleRate, int channels, int flag);  // 78
  // Has a stride that slot 77 lacks. A handler that walks the picture row by row has to step by
  // the stride, since rows may be wider in memory than the visible width.
  void (*onVideoCaptureData)(const char* callid, const void* data, int length, int width, int height, int stride, int flag);  // 79
  void (*onMediaDestinationChanged)(const char* callid, int mediaType, const char* ip, int port, int type);  // 80
  void (*onFloorStatusNotify)(const char* callid, int reason);  // 81
  void (*onFloorEventNotify)(const char* callId, int callType, int event);  // 82
  // The handler may change the scale it points to; it may be null.
  void (*onShareWindowSizeChange)(const char* Callid, const char* ConferenceId, int width, int height, float* sendCodecScale);  // 83
  void (*onShareDesktopCaptureErrCode)(const char* Callid, const char* ConferenceId, int errCode);  // 84
  void (*onNoCamera)(const char* callid);  // 85
  void (*onNoMicRecording)(const char* callid, int reason);  // 86
  // Slots 87 to 91 follow the five flat functions startRecordP2P, stopRecordP2P,
  // recordP2pSwitchMember, recordP2pGetFileList and recordP2pDelete in that order. They carry both
  // a clientno and a callid, the first two arguments of those functions, ahead of the reason.
  void (*onStartRecordP2P)(uint32_t clientno, const char* callid, int reason, const char* jsonString);  // 87
  void (*onStopRecordP2P)(uint32_t clientno, const char* callid, int reason, const char* jsonString);  // 88
  void (*onRecordP2pSwitchMember)(uint32_t clientno, const char* callid, int reason, const char* jsonString);  // 89
  void (*onRecordP2pGetFileList)(uint32_t clientno, const char* callid, int reason, const char* jsonString);  // 90
  void (*onRecordP2pDelete)(uint32_t clientno, const char* callid, int reason, const char* jsonString);  // 91
  void (*onReceiveThreePartConfNotification)(int var, const char* jsonString);  // 92
  void (*onInviteJoinThreePartConf)(uint32_t clientno, int reason);  // 93
  void (*onReceiveMultimediaMeetingMessage)(int var, const char* jsonString);  // 94
  void (*onCreateMultimediaMeeting)(uint32_t clientno, int reason, const char* meetingid);  // 95
  void (*onQueryMeetingMembers)(uint32_t clientno, int reason, const char* jsonString);  // 96
  void (*onDismissMultiMediaMeeting)(uint32_t clientno, int reason);  // 97
  void (*onQueryMultiMediaMeetings)(uint32_t clientno, int reason, const char* jsonString);  // 98
  void (*onDeleteMemberMultiMediaMeeting)(uint32_t clientno, int reason);  // 99
  void (*onInviteJoinMultiMediaMeeting)(uint32_t clientno, int reason);  // 100
  void (*onCreateInterphoneMeeting)(uint32_t clientno, int reason, const char* interphoneid);  // 101
  void (*onControlInterphoneMic)(uint32_t clientno, int reason, const char* controller);  // 102
  void (*onPublishVideo)(uint32_t clientno, int reason);  // 103
  void (*onUnpublishVideo)(uint32_t clientno, int reason);  // 104
  void (*onSetConfMemberState)(uint32_t clientno, int reason);  // 105
  void (*onSetSpeakListen)(uint32_t clientno, int reason);  // 106
  void (*onShareData)(uint32_t clientno, int reason);  // 107
  void (*onCancelShareData)(uint32_t clientno, int reason);  // 108
  // No JSON text comes with it, in contrast to most query answers: a handler gets the clientno and
  // the reason and has to keep the cmdid itself if it needs it.
  void (*onSendCmdToRest)(uint32_t clientno, int reason);  // 109
  void (*onAudioEnergyFeedback)(int averageEnergy);  // 110
  void (*onPulvarReport)(const char* tag, int level, int code, const char* msg, const char* extData);  // 111
  // recvRawMsgFromServer passes its three arguments on unchanged. The body has no length beside
  // it, so a handler can find its end only by the terminating zero.
  void (*onRecvRawMsgFromServer)(int protoType, int msgType, const char* body);  // 112
  void (*onRecvRawMsg2)(int first, int second, int third);  // 113
};
// The copy in servicecoreInitialize treats the struct as an array of void*, which works only if
// there is no padding and no member that is not one pointer wide. With 8-byte pointers the size
// has to be 114 * 8 = 912 bytes. The check sees the total and not the order, so a new member needs
// a new count here and belongs at the end.
static_assert(sizeof(QorGeneralCallbacks) == 114 * sizeof(void*), "114 pointers, natural layout");

// g_conference_cbInterface: 61 members.
struct QorConferenceCallbacks {
  void (*onReceivedConferenceNotification)(int var, const char* jsonString);  // 0
  // A confId and two ints: the second argument is a callType, not a reason, and no clientno is
  // passed.
  void (*onReceivedThreePartNotification)(const char* confId, int callType, int event);  // 1
  // No separate confId argument here, in contrast to slots 3 to 9, where it stands between
  // clientno and reason.
  void (*onCreateConference)(uint32_t clientno, int reason, const char* jsonString);  // 2
  void (*onDeleteConference)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 3
  void (*onUpdateConference)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 4
  void (*onUpdateHistoryConference)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 5
  void (*onGetConferenceInfo)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 6
  void (*ConferenceStartLive)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 7
  void (*ConferenceGetPlayUrl)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 8
  // The one member of the live group, slots 7 to 9, that has no JSON text.
  void (*ConferenceStopLive)(uint32_t clientno, const char* confId, int reason);  // 9
  // Has neither a confId nor a JSON text, so the clientno is the only link to a particular
  // request.
  void (*ConferenceSwitchMembers)(uint32_t clientno, int reason);  // 10
  void (*onGetConferenceInfoList)(uint32_t clientno, int reason, const char* jsonString);  // 11
  void (*onGetHistoryConferenceInfoList)(uint32_t clientno, int reason, const char* jsonString);  // 12
  void (*onLockConference)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 13
  void (*onGetConferenceRoomList)(uint32_t clientno, int reason, const char* jsonString);  // 14
  void (*onCreateConferenceRoom)(uint32_t clientno, int reason, const char* jsonString);  // 15
  void (*onUpdateConferenceRoom)(uint32_t clientno, int reason, const char* jsonString);  // 16
  void (*onGetConferenceAbstractList)(uint32_t clientno, int reason, const char* jsonString);  // 17
  void (*onUpdateConferenceAbstract)(uint32_t clientno, int reason, const char* jsonString);  // 18
  void (*onDeleteConferenceAbstract)(uint32_t clientno, int reason, const char* jsonString);  // 19
  void (*onGetConferenceSummaryList)(uint32_t clientno, int reason, const char* jsonString);  // 20
  void (*onMemberJoinConference)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 21
  void (*onMemberQuitConference)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 22
  void (*onUpdateConferenceMember)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 23
  void (*onGetConferenceMemberInfo)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 24
  void (*onGetConferenceMemberInfoList)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 25
  void (*onConferenceInviteMember)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 26
  void (*onConferenceMemberAcceptInvitation)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 27
  void (*onConferenceMemberRejectInvitation)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 28
  void (*onConferenceKickoutMember)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 29
  void (*onSetConferenceMemberRole)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 30
  void (*onGetHistoryConferenceMemberInfoList)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 31
  void (*onConferenceSendCmd)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 32
  void (*onConferenceGetAppSetting)(uint32_t clientno, int reason, const char* jsonString);  // 33
  void (*onConferenceMediaControl)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 34
  void (*onConferenceRecord)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 35
  void (*onGetConferenceRecordList)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 36
  void (*onConferenceAudioPlay)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 37
  void (*onConferenceStartPublishVideo)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 38
  void (*onConferenceStopPublishVideo)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 39
  void (*onConferenceStartScreenSharing)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 40
  void (*onConferenceStopScreenSharing)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 41
  void (*onConferenceStartPublishVoice)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 42
  void (*onConferenceStopPublishVoice)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 43
  // Breaks the pattern of its neighbours: the reason comes first and there is no clientno. Slot 45
  // adds a window at the end, so the two are not interchangeable.
  void (*onConferenceRequestMemberVideo)(int reason, const char* conferenceId, const char* member, int mediaSourceType);  // 44
  void (*onConferenceCancelMemberVideo)(int reason, const char* conferenceId, const char* member, int mediaSourceType, int window);  // 45
  void (*onConferenceStartWhiteboardSharing)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 46
  void (*onConferenceStopWhiteboardSharing)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 47
  void (*onConferenceOpenWhiteboard)(uint32_t clientno, const char* confId, int reason, const char* jsonString);  // 48
  // Opening in slot 48 delivers a JSON text, closing does not.
  void (*onConferenceCloseWhiteboard)(uint32_t clientno, const char* confId, int reason);  // 49
  // Four ints follow the reason. In slot 51 just the last two of them remain, so the third
  // argument is a state here and a page index there.
  void (*onAutoShareDoc)(uint32_t clientno, int reason, int state, int docId, int currentPageIndex, int pageNum);  // 50
  void (*onSwitchWhiteboardOrDoc)(uint32_t clientno, int reason, int currentPageIndex, int pageNum);  // 51
  void (*onClearWhiteboardCurrentPage)(uint32_t clientno, int reason);  // 52
  void (*onGotoWhiteboardPage)(uint32_t clientno, int reason, const char* jsonString);  // 53
  void (*onDrawUndoWhiteboard)(uint32_t clientno, int reason);  // 54
  void (*onDrawRedoWhiteboard)(uint32_t clientno, int reason);  // 55
  void (*onConferenceParticipant)(const char* confId, const char* jsonString);  // 56
  void (*onClassLiveErrorOther)(const char* confId, int reason, const char* jsonString);  // 57
  // The msgType stands before the reason, where the other members that start with a clientno have
  // the reason or a confId.
  void (*onAgoraLiveCallBack)(uint32_t clientno, int msgType, int reason, const char* jsonString);  // 58
  // Raw picture bytes keyed by a memberId, without clientno or reason. The stride, not the width,
  // is the distance from one row to the next.
  void (*onMediaVideoStream)(const char* memberId, const uint8_t* data, int length, int width, int height, int stride);  // 59
  void (*onClientRoleChanged)(int oldRole, int newRole);  // 60
};
// Guards the pointer-wise copy in servicecoreConferenceInterface and the clearing loop in
// servicecoreInitialize; with 8-byte pointers the size is 61 * 8 = 488 bytes.
static_assert(sizeof(QorConferenceCallbacks) == 61 * sizeof(void*), "61 pointers, natural layout");

// g_chatroom_cbInterface: 11 members.
struct QorChatroomCallbacks {
  // The order of the members here is repeated by hand in the name list of
  // servicecoreChatroomInterface. Reordering one without the other makes the log show pointers
  // under wrong names.
  void (*on_wob_sendChatRoomMessage)(uint32_t clientno, int reason);  // 0
  void (*on_wob_enterChatroom)(uint32_t clientno, int reason, const char* jsonString);  // 1
  void (*on_wob_exitChatroom)(uint32_t clientno, int reason);  // 2
  void (*on_wob_fetchChatroomInfo)(uint32_t clientno, int reason, const char* jsonString);  // 3
  void (*on_wob_fetchChatroomMembers)(uint32_t clientno, int reason, const char* jsonString);  // 4
  void (*on_wob_kickMember)(uint32_t clientno, int reason);  // 5
  void (*on_wob_updateChatroomInfo)(uint32_t clientno, int reason);  // 6
  void (*on_wob_updateChatRoomMemberRole)(uint32_t clientno, int reason);  // 7
  void (*on_wob_updateMemberOption)(uint32_t clientno, int reason);  // 8
  void (*on_wob_updateMyChatroomMemberInfo)(uint32_t clientno, int reason);  // 9
  // The one member of this table without a clientno and a reason: it reports something received,
  // not the answer to a request.
  void (*on_wob_Chatroom_ReceiveNoVersionMessage)(const char* jsonString);  // 10
};
// With 8-byte pointers 11 * 8 = 88 bytes. The name list in servicecoreChatroomInterface is checked
// against the same count, so a new member has to be added in both places.
static_assert(sizeof(QorChatroomCallbacks) == 11 * sizeof(void*), "11 pointers, natural layout");

// The three tables start with null members and outlive the core. unInitialize leaves them filled;
// the next successful pass through the checks of servicecoreInitialize replaces this one and
// clears the other two.
extern QorGeneralCallbacks g_cbInterface;
extern QorConferenceCallbacks g_conference_cbInterface;
extern QorChatroomCallbacks g_chatroom_cbInterface;

// Reads one member while another thread may replace the table.
template <typename Fn>
Fn LoadMember(const Fn& member) {
  // The acquire load pairs with the release stores of the copying functions. Load once into a
  // local variable and use that for both the null test and the call: a second read could return
  // null after the test has passed. The parameter is a reference so that the atomic load reads the
  // table itself and not a copy made for the call.
  return __atomic_load_n(&member, __ATOMIC_ACQUIRE);
}

}  // namespace vantor
