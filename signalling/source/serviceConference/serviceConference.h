// The conference service of the service core. Its requests and answers
// arrive with the conference subsystem; until then the recording requests
// of a two-party call are refused as not supported.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantor {

class ServiceCore;
class ConferenceArgs;

constexpr int kConferenceNotSupported = 171005;
constexpr int kConferenceNotFound = 171600;
constexpr int kConferenceBadParameter = 171550;
constexpr int kConferenceNotEncoded = 171132;

class QorserviceConference {
 public:
  explicit QorserviceConference(ServiceCore* core) : core_(core) {}
  QorserviceConference(const QorserviceConference&) = delete;
  QorserviceConference& operator=(const QorserviceConference&) = delete;

  void WipeCache() {}
  int AsynStartRecordP2P(uint32_t* clientno, const char* callid, const char* recordType, const char* outputPath,
                         const char* outputFilename, const char* layoutIdx, const char* resolutionIdx,
                         const char* model, const char* members, const char* rtmpPushUrl);
  int AsynStopRecordP2P(uint32_t* clientno, const char* callid, const char* sessionId);
  int AsynRecordP2pSwitchMember(uint32_t* clientno, const char* callid, const char* sessionId, const char* layoutIdx,
                                const char* model, const char* members);
  int AsynRecordP2pGetFileList(uint32_t* clientno, const char* callid, const char* sessionId);
  int AsynRecordP2pDelete(uint32_t* clientno, const char* callid, const char* sessionId, const char* fileName,
                          const char* prefix);
  // Events of the media calls that this service placed. No conference is
  // held yet, so an answered call finds no owner and is reported as an
  // internal error (171600) to the conference handlers.
  // Conference requests. Each writes its arguments to one trace line
  // (passwords and keys as "***"). The REST requests whose request type is
  // settled go out through the service manager's conference carrier and
  // answer 0 once queued; the member, media and live requests are not served
  // yet and answer 171005.
  int AsynCreateConference(uint32_t* clientno, const char* ownerPassword, const char* password, const char* confName, int confType, int maxMember, int voiceMode, const char* appData, int autoClose, const char* moderator, const char* startTime, const char* members, int duration, int sendInvitation, int sendReserveNote, int remindBeforeStart, int remindBeforeEnd, int mediaType, int autoRecord, int reserveEnable, const char* confTopic, int joinState, const char* confRoomId, int allowCallOut, int chatInConf, const char* version, int contentType);
  int AsynDeleteConference(uint32_t* clientno, const char* confId, const char* appData);
  int AsynUpdateConference(uint32_t* clientno, const char* confId, const char* ownerPassword, const char* password, const char* confName, int confType, int maxMember, int voiceMode, const char* appData, int autoClose, const char* moderator, const char* startTime, const char* members, int duration, int sendInvitation, int remindBeforeStart, int remindBeforeEnd, int mediaType, int autoRecord, int reserveEnable, const char* confTopic, int joinState, int allowCallOut);
  int AsynGetConferenceInfo(uint32_t* clientno, const char* confId, const char* appData);
  int AsynGetConferenceInfoList(uint32_t* clientno, const char* createTimeBegin, const char* createTimeEnd, const char* memberId, int memberIdType, int confType, int searchByMember, int pageNo, int pageSize, int reserveEnable, int stateInProcess, int mediaType, const char* keyword, const char* confRoomId);
  int AsynGetHistoryConferenceInfoList(uint32_t* clientno, const char* confId, const char* startTimeBegin, const char* startTimeEnd, int confType, int searchByMember, int pageNo, int pageSize, int reserveEnable, int stateInProcess, int mediaType, const char* keyword, const char* appData, const char* confRoomId);
  int AsynLockConference(uint32_t* clientno, const char* confId, int action, const char* appData);
  int AsynGetConferenceRoomInfoList(uint32_t* clientno, int memberIdType, const char* memberId, const char* confRoomId);
  int AsynCreateConferenceRoom(uint32_t* clientno, int joinState, const char* confRoomName, const char* confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType, const char* telNumList, const char* appData);
  int AsynUpdateConferenceRoom(uint32_t* clientno, const char* confRoomId, int joinState, const char* confRoomName, const char* confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType, const char* telNumList, const char* appData);
  int AsynGetConferenceAbstractList(uint32_t* clientno, const char* confId, int historyConf, int pageNo, int pageSize);
  int AsynUpdateConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf, const char* abstractId, const char* abstractData, int abstractType);
  int AsynDeleteConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf, const char* abstractIds);
  int AsynUpdateHistoryConference(uint32_t* clientno, const char* confId, const char* confTopic, const char* appData);
  int AsynGetConferenceRecordList(uint32_t* clientno, const char* confId, int historyConf, int pageNo, int pageSize);
  int AsynGetConferenceSummaryList(uint32_t* clientno, const char* confId, int pageNo, int pageSize);
  int AsynMemberJoinConference(uint32_t* clientno, const char* confId, const char* password, const char* inviter, int inviterIdType, const char* userName, const char* appData, int mediaType, int roleId, const char* phoneNumber, int joinState, const char* terminalUA, const char* deviceUserId, const char* masterUserId);
  int AsynMemberQuitConference(uint32_t* clientno, const char* confId, const char* appData);
  int AsynUpdateConferenceMember(uint32_t* clientno, const char* confId, const char* memberId, const char* userName, int idType, const char* appData);
  int AsynGetConferenceMemberInfo(uint32_t* clientno, const char* confId, const char* memberId, int idType, const char* appData);
  int AsynGetConferenceMemberInfoList(uint32_t* clientno, const char* confId, int pageNo, int pageSize, const char* appData);
  int AsynConferenceInviteMember(uint32_t* clientno, const char* confId, int callImmediately, const char* inviteMembers, const char* displayNumber, const char* appData);
  int AsynConferenceMemberAcceptInvitation(uint32_t* clientno, const char* confId, const char* cause);
  int AsynConferenceMemberRejectInvitation(uint32_t* clientno, const char* confId, const char* invitationId, const char* cause);
  int AsynConferenceKickoutMember(uint32_t* clientno, const char* confId, const char* kickMembers, const char* appData);
  int AsynSetConferenceMemberRole(uint32_t* clientno, const char* confId, const char* memberId, int memberIdType, int roleId, const char* appData);
  int AsynGetHistoryConferenceMemberInfoList(uint32_t* clientno, const char* confId, const char* memberId, int memberIdType, int pageNo, int pageSize, int returnDuplicate);
  int AsynConferenceSendCmd(uint32_t* clientno, const char* confId, int bAllMember, const char* members, const char* appData);
  int AsynConferenceGetAppSetting(uint32_t* clientno);
  int AsynConferenceMediaControl(uint32_t* clientno, const char* confId, int unchangable, int bAllMember, const char* members, int action, const char* appData);
  int AsynConferenceRecord(uint32_t* clientno, const char* confId, int action, const char* members);
  int AsynConferenceAudioPlay(uint32_t* clientno, const char* confId, const char* fileUrl, int action, int loop);
  int AsynConferenceStartPublishVideo(uint32_t* clientno, const char* confId, int reserved);
  int AsynConferenceStopPublishVideo(uint32_t* clientno, const char* confId, int reserved);
  int AysnConferenceMuteLocalVideo(uint32_t* clientno, const char* confId, int bMute);
  int AsynConferenceMuteLocalAudio(uint32_t* clientno, const char* confId, int bMute);
  int AsynConferenceStartLive(uint32_t* clientno, const char* appId, const char* userId, const char* confId, int isRecord, int model);
  int AsynConferenceStopLive(uint32_t* clientno, const char* appId, const char* userId, const char* confId);
  int AsynConferenceGetPlayUrl(uint32_t* clientno, const char* appId, const char* userId, const char* confId);
  int AsynConferenceSwitchMembers(uint32_t* clientno, const char* appId, const char* userId, const char* confId, const char* members);
  int AsynAgoraStartLive(uint32_t* clientno, const char* agoraAppId, const char* channelName);
  int AsynAgoraStopLive(uint32_t* clientno, const char* agoraAppId, const char* channelName);
  int AsynConferenceStartScreenSharing(uint32_t* clientno, const char* confId);
  int AsynConferenceStopScreenSharing(uint32_t* clientno, const char* confId);
  int AsynConferenceStartPublishVoice(uint32_t* clientno, const char* confId, int exclusively);
  int AsynConferenceStopPublishVoice(uint32_t* clientno, const char* confId, int exclusively);
  int conferenceRequestMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType, void* window, int width, int height);
  int conferenceStopMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType);
  int conferenceResetMemberView(const char* confId, const char* member, int mediaSourceType, void* window, int width, int height);
  int conferenceStartMemberRtpDump(const char* confId, const char* member, int mediaSourceType, const char* fileName);
  int conferenceStopMemberRtpDump(const char* confId, const char* member, int mediaSourceType);
  int conferenceResetVideoView(const char* confId, void* remoteWindow, void* localWindow);
  int conferenceSendDTMF(const char* confId, char dtmf);
  int setClientRole(int role, const char* lpPermissionKey, int bAsynchronousCall);
  void setAutoMediaControl(bool on);
  bool autoMediaControl() const { return auto_media_control_; }
  // 6, 7 or 8; anything else is refused with -1.
  int setConferenceCallType(int type);
  int conferenceCallType() const { return conf_call_type_; }

  void ProcessCallAnswered(const char* callid);
  void ProcessCallReleased(const char* callid, int reason, int state, int callEvent);
  void ProcessFloorEventNotify(const char* callid, int callType, int event);

  // Answers and pushes handed on by the service manager. No conference
  // request of this service is in flight yet, so they are only logged.
  // Members of a conference named by the contributing sources of a stream;
  // the conference service has no member table to look them up in.
  int GetConfMemberListFromCSRCS(const char* conference_data, const uint32_t* csrcs, int count) {
    (void)conference_data, (void)csrcs, (void)count;
    return kConferenceNotSupported;
  }
  int ManageConferenceResp(uint32_t clientno, int reason, const char* json);
  int onAsynAgoraLiveResp(uint32_t clientno, int msgType, int reason, const char* json);
  int ReceivedConferenceNotification(int var, const char* json);

 private:
  int Send(uint32_t* clientno, const char* router, int type, const char* path, const ConferenceArgs& args);
  int SendAgoraLive(uint32_t* clientno, int msgType, const char* agoraAppId, const char* channelName);

  ServiceCore* const core_;
  std::atomic<bool> auto_media_control_{false};
  std::atomic<int> conf_call_type_{1};
};

}  // namespace vantor
