// The conference and meeting adapters of the client object: what the
// service core's conference table and its meeting, member-video and
// three-party handlers point at, and the procedures of the events they
// queue.
#pragma once

#include <cstdint>
#include <string>

#include "QorClient/QorCallbackTables.h"
#include "client/ClientQor.h"

namespace quvsdk {

// Conference answers and pushes (log names "quvsdk::CClientQor::...").
struct CClientQorConference {
  static void onCreateConference(uint32_t clientNo, int reason, const char* json);
  static void onDeleteConference(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onUpdateConference(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onGetConferenceInfo(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onGetConferenceInfoList(uint32_t clientNo, int reason, const char* json);
  static void onMemberJoinConference(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onMemberQuitConference(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onUpdateConferenceMember(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onGetConferenceMemberInfo(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onGetConferenceMemberInfoList(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceInviteMember(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceKickoutMember(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceMediaControl(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceRecord(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceAudioPlay(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceStartPublishVideo(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceStopPublishVideo(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceStartScreenSharing(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceStopScreenSharing(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceRequestMemberVideo(int reason, const char* conferenceId, const char* member,
                                             int mediaSourceType);
  static void onConferenceCancelMemberVideo(int reason, const char* conferenceId, const char* member,
                                            int mediaSourceType, int window);
  static void onReceivedConferenceNotification(int var, const char* json);
  static void onConferenceMemberRejectInvitation(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceOpenWhiteboard(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceCloseWhiteboard(uint32_t clientNo, const char* confId, int reason);
  static void onClearWhiteboardCurrentPage(uint32_t clientNo, int reason);
  static void onGotoWhiteboardPage(uint32_t clientNo, int reason, const char* json);
  static void onDrawUndoWhiteboard(uint32_t clientNo, int reason);
  static void onDrawRedoWhiteboard(uint32_t clientNo, int reason);
  static void onConferenceStartPublishVoice(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceStopPublishVoice(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onAutoShareDoc(uint32_t clientNo, int reason, int state, int docId, int currentPageIndex, int pageNum);
  static void onSwitchWhiteboardOrDoc(uint32_t clientNo, int reason, int currentPageIndex, int pageNum);
  static void onGetHistoryConferenceInfoList(uint32_t clientNo, int reason, const char* json);
  static void onLockConference(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onSetConferenceMemberRole(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceSendCmd(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onGetHistoryConferenceMemberInfoList(uint32_t clientNo, const char* confId, int reason,
                                                   const char* json);
  static void onConferenceGetAppSetting(uint32_t clientNo, int reason, const char* json);
  static void onConferenceParticipant(const char* confId, const char* json);
  static void onConferenceMemberAcceptInvitation(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onGetConferenceRoomList(uint32_t clientNo, int reason, const char* json);
  static void onGetConferenceRecordList(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceStartWhiteboardSharing(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onConferenceStopWhiteboardSharing(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onUpdateHistoryConference(uint32_t clientNo, const char* confId, int reason, const char* json);
  static void onGetConferenceSummaryList(uint32_t clientNo, int reason, const char* json);
  static void onClassLiveErrorOther(const char* confId, int reason, const char* json);
  static void onAgoraCallBack(uint32_t clientNo, int msgType, int reason, const char* json);
  // Call the application at once.
  static void onReceivedConferenceThreePartNotification(const char* confId, int callType, int event);
  static void onClientRoleChanged(int oldRole, int newRole);
  static void onMediaVideoStream(const char* memberId, const uint8_t* data, int length, int width, int height,
                                 int stride);
};

// Meeting answers and pushes, member video and three-party conferences.
struct CClientQorMeeting {
  static void onCreateMultimediaMeeting(uint32_t clientNo, int reason, const char* meetingId);
  static void onCreateInterphoneMeeting(uint32_t clientNo, int reason, const char* interphoneId);
  static void onControlInterphoneMic(uint32_t clientNo, int reason, const char* controller);
  static void onQueryMeetingMembers(uint32_t clientNo, int reason, const char* json);
  static void onQueryMultiMediaMeetings(uint32_t clientNo, int reason, const char* json);
  static void onDismissMultiMediaMeeting(uint32_t clientNo, int reason);
  static void onDeleteMemberMultiMediaMeeting(uint32_t clientNo, int reason);
  static void onInviteJoinMultiMediaMeeting(uint32_t clientNo, int reason);
  static void onPublishVideo(uint32_t clientNo, int reason);
  static void onUnpublishVideo(uint32_t clientNo, int reason);
  static void onSetSpeakListen(uint32_t clientNo, int reason);
  static void onSetConfMemberState(uint32_t clientNo, int reason);
  static void onShareData(uint32_t clientNo, int reason);
  static void onCancelShareData(uint32_t clientNo, int reason);
  static void onReceiveMultimediaMeetingMessage(int var, const char* json);
  static void onRequestConferenceMemberVideo(int reason, const char* conferenceId, const char* member, const char* ip,
                                             int port);
  static void onCancelConferenceMemberVideo(int reason, const char* conferenceId, const char* member, int window,
                                            const char* ip, int port);
  static void onInviteJoinThreePartConf(uint32_t clientNo, int reason);
  static void onReceiveThreePartConfNotification(int var, const char* json);
};

// The conference handler table with every adapter in it.
vantor::QorConferenceCallbacks ConferenceAdapterTable();
// Fills the meeting, member-video and three-party handlers.
void InstallMeetingAdapters(vantor::QorGeneralCallbacks& handlers);
// The procedure of a conference or meeting event code; null for others.
EventProc FindConferenceProc(uint32_t code);
EventProc FindMeetingProc(uint32_t code);
// The VoIP prefix that member queries and video-meeting messages carried.
std::string GetVoipPrefix();

}  // namespace quvsdk
