// The conference service of the service core: numbered REST requests on
// the signalling link, their answers routed to the handler of the request
// recorded under each serial, and the joined conferences and their members.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Utility/event.h"
#include "serviceConference/ConferenceRecords.h"

namespace vantor {

class ServiceCore;
class ConferenceArgs;

constexpr int kConferenceNotSupported = 171005;
constexpr int kConferenceNotFound = 171600;
constexpr int kConferenceBadParameter = 171550;
constexpr int kConferenceNotEncoded = 171132;
constexpr int kConferenceBadBody = 171559;
constexpr int kConferenceShareNotAllowed = 171554;

// Members one member list or member update may name, and members the
// member map holds: a class has a few hundred on its media at most. The
// members beyond are refused (logged, and a list answer then reports
// 171132).
constexpr size_t kMaxConferenceMembers = 5000;

constexpr int CONF_TYPE_CLASS_LIVE = 1;
constexpr int CLIENT_ROLE_BROADCASTER = 1;
constexpr int CLIENT_ROLE_AUDIENCE = 2;

// The waits of the conference media path, in milliseconds; tests shorten
// them.
struct ConferenceTimings {
  int makeCallWaitMs = 15000;     // synchronous stage-up, for the answer
  int stopLiveWaitMs = 1000;      // for the stop-live answer
  int roleReleaseWaitMs = 5000;   // synchronous stage-down, for the release
  int joinReleaseWaitMs = 3000;   // a leftover call released by a join
  int quitReleaseWaitMs = 8000;   // a quit from the stage
  int releasePauseMs = 200;       // asynchronous stage-down, stop live to release
  int localAnswerDelayMs = 1000;  // a share without a conference, to its answer
};

// The answer made up for a screen share without a conference, handed whole
// to the thread that delivers it.
struct DelayedLocalAnswer {
  int requestType = 65;
  uint32_t serial = 0;
  std::string confId;
  int reason = 200;
  std::string json;
  ServiceCore* core = nullptr;
  // The core slot, read when the share started.
  void (*callback)(ServiceCore*, uint32_t, const char*, int, const char*) = nullptr;
  int delayMs = 1000;
};

class QorserviceConference {
 public:
  explicit QorserviceConference(ServiceCore* core);
  ~QorserviceConference();
  QorserviceConference(const QorserviceConference&) = delete;
  QorserviceConference& operator=(const QorserviceConference&) = delete;

  // Forgets joined conferences and their members; requests in flight stay.
  int WipeCache();
  // The logged-in user's member id as the server lists it.
  std::string GetSelfMemberId();
  // The signed-in user's 64-bit id as decimal text, as the live, media-state,
  // history and kick-out bodies carry it; empty before a sign-in gave one.
  std::string SignedInUserId() const;
  // The conference of the last successful join (a copy).
  std::string currentConfId() const;

  // Numbers the request (a non-zero cell is kept, else a new serial is
  // written back), records it when tracked, and queues it at the service
  // manager. A request that is not queued leaves no record.
  int SendConferenceRequest(uint32_t* serial, const char* path, const char* json, int requestType,
                            const char* confId, int requestParam, bool track, ConfRequest request);
  int RegisterRequestSerial(uint32_t* serial, int requestType, const char* confId, uint32_t* serialOut, bool track,
                            int requestParam, ConfRequest request);

  // The three maps; every read copies out, a miss leaves the out record.
  int SerialNumberInfoMapInsert(uint32_t serial, const SerialNumberInfo& info);
  int SerialNumberInfoMapErase(uint32_t serial);
  int SerialNumberInfoMapClear();
  int SerialNumberInfoMapFind(uint32_t serial, SerialNumberInfo* out);
  int ConfIdInfoMapInsert(const std::string& confId, const ConfIdInfo& info);
  int ConfIdInfoMapErase(const std::string& confId);
  int ConfIdInfoMapClear();
  int ConfIdInfoMapFind(const std::string& confId, ConfIdInfo* out);
  int ConfIdInfoMapFindByCallid(const std::string& callId, ConfIdInfo* out);
  int ConfIdInfoMapSetCallid(const std::string& confId, const std::string& callId);
  int ConfIdInfoMapSetCallStat(const std::string& confId, int callStat);
  int ConfIdInfoMapSetRequestSerial(const std::string& confId, uint32_t serial);
  int ConfIdInfoMapSetJoinState(const std::string& confId, int joinState);
  int ConfIdInfoMapSetOperateType(const std::string& confId, int operateType);
  int ConfIdInfoMapSetUserQuit(const std::string& confId, bool userQuit);
  int ConfIdInfoMapUpdate(const std::string& confId, const ConfIdInfo& info);
  int ConfMemberInfoMapInsert(const std::string& key, const ConfMemberInfo& info);
  int ConfMemberInfoMapErase(const std::string& key);
  int ConfMemberInfoMapClear();
  int ConfMemberInfoMapClearByConfId(const std::string& confId);
  int ConfMemberInfoMapFind(const std::string& key, ConfMemberInfo* out);
  int ConfMemberInfoMapUpdate(const std::string& key, const ConfMemberInfo& info);
  int AsynStartRecordP2P(uint32_t* clientno, const char* callid, const char* recordType, const char* outputPath,
                         const char* outputFilename, const char* layoutIdx, const char* resolutionIdx,
                         const char* model, const char* members, const char* rtmpPushUrl);
  int AsynStopRecordP2P(uint32_t* clientno, const char* callid, const char* sessionId);
  int AsynRecordP2pSwitchMember(uint32_t* clientno, const char* callid, const char* sessionId, const char* layoutIdx,
                                const char* model, const char* members);
  int AsynRecordP2pGetFileList(uint32_t* clientno, const char* callid, const char* sessionId);
  int AsynRecordP2pDelete(uint32_t* clientno, const char* callid, const char* sessionId, const char* fileName,
                          const char* prefix);
  // Conference requests: 0 once queued, else the refusal or the send's
  // code. Passwords never reach a log line.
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
  // The own member's media state; -1 sends no state (nor mask).
  int AsynUpdateMemberMediaState(uint32_t* clientno, const char* confId, int state);
  int onAsynUpdateMemberMediaState(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int AsynGetConferenceMemberInfo(uint32_t* clientno, const char* confId, const char* memberId, int idType, const char* appData);
  int AsynGetConferenceMemberInfoList(uint32_t* clientno, const char* confId, int pageNo, int pageSize, const char* appData);
  int onAsynUpdateConferenceMember(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  // The information answers merge members of id type 2 into the member map
  // (camera and share), then report the answer as received.
  int onAsynGetConferenceMemberInfo(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynGetConferenceMemberInfoList(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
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
  // Answers of the publishing and screen-sharing requests.
  int onAsynConferenceStartPublishVideo(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceStopPublishVideo(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAysnConferenceMuteLocalVideo(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceMuteLocalAudio(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceStartPublishVoice(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceStopPublishVoice(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceStartScreenSharing(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceStopScreenSharing(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  // Sleeps, delivers the record's answer through its core slot and frees
  // the record.
  static unsigned DelayedLocalAnswerThread(void* param);
  // Test access to the publishing flags.
  struct PublishFlags {
    bool enableLocalVideo, localCameraOpened, enableLocalAudio, localMicOpened, muteLocalVideo, muteLocalAudio,
        localVideoSendStopped, localAudioSendStopped;
  };
  PublishFlags publishFlagsForTest() const {
    return {bEnableLocalVideo.load(), bLocalCameraOpened.load(), bEnableLocalAudio.load(), bLocalMicOpened.load(),
            bMuteLocalVideo.load(),   bMuteLocalAudio.load(),    bLocalVideoSendStopped.load(),
            bLocalAudioSendStopped.load()};
  }
  void SetSendStoppedForTest(bool video, bool audio) {
    bLocalVideoSendStopped = video;
    bLocalAudioSendStopped = audio;
  }
  int conferenceRequestMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType, void* window, int width, int height);
  int conferenceStopMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType);
  int conferenceResetMemberView(const char* confId, const char* member, int mediaSourceType, void* window, int width, int height);
  int conferenceStartMemberRtpDump(const char* confId, const char* member, int mediaSourceType, const char* fileName);
  int conferenceStopMemberRtpDump(const char* confId, const char* member, int mediaSourceType);
  int conferenceResetVideoView(const char* confId, void* remoteWindow, void* localWindow);
  int conferenceSendDTMF(const char* confId, char dtmf);
  // Shows or hides that source of every member of the conference.
  int conferenceSetVideoConfShow(const char* confId, int mediaSourceType, bool show);
  int setClientRole(int role, const char* lpPermissionKey, int bAsynchronousCall);
  // Stores the role and reports the change from a detached thread.
  void AsynClienRoleChangeCallBack(int oldRole, int changeRole);
  int clientRole() const { return m_nClientRole.load(); }
  std::string LiveSessionId() const;
  void SetTimingsForTest(const ConferenceTimings& timings);
  // Releases the conference's member videos and, when one exists or is
  // being set up, its media call; the record stays.
  int ReleaseMedia(const char* confId);
  void setAutoMediaControl(bool on);
  bool autoMediaControl() const { return auto_media_control_; }
  // 6, 7 or 8; anything else is refused with -1.
  int setConferenceCallType(int type);
  int conferenceCallType() const { return conf_call_type_; }

  int ProcessCallAnswered(const char* callid);
  // The join answer with "callid" appended as its last member; unchanged
  // when empty, without a closing brace, or for a null call id.
  static std::string JoinAnswerWithCallId(const std::string& answer, const char* callid);
  // Test access to the local media choices.
  void SetLocalMediaForTest(bool enableVideo, bool enableAudio, bool muteVideo, bool muteAudio) {
    bEnableLocalVideo = enableVideo;
    bEnableLocalAudio = enableAudio;
    bMuteLocalVideo = muteVideo;
    bMuteLocalAudio = muteAudio;
  }
  bool localVideoSendStopped() const { return bLocalVideoSendStopped.load(); }
  bool localAudioSendStopped() const { return bLocalAudioSendStopped.load(); }
  int ProcessCallReleased(const char* callid, int reason, int state, int callEvent);
  int ProcessFloorEventNotify(const char* callid, int callType, int event);
  int processNotifyUpdateMemberInfo(const char* json);
  // Merges a member's stream addresses (mode 1 camera, 2 share) into the
  // member map; the sources are cut to their hosts.
  void UpdateConfMemberMap(ConfNotifyInfo* info, int mode);
  int processNotifyKickoutMemberInfo(const char* json);

  // Answers and pushes handed on by the service manager. No conference
  // request of this service is in flight yet, so they are only logged.
  // Reports the members whose camera SSRC each contributing source of the
  // mixed audio names, in that order, once every source is known.
  int GetConfMemberListFromCSRCS(const char* confId, const uint32_t* csrcs, int count);
  // The member's SSRC and a CSRC name the same source: bits 7 and up.
  static bool CompareCSRCS(uint32_t memberSsrc, uint32_t csrc);
  // The call machine's member-video result as the service returns it.
  enum class MemberVideoOp { kRequest, kStop, kReset };
  static int MemberVideoResult(MemberVideoOp op, int ret);
  // Drops one member's videos and record.
  int ReleaseMember(const char* confId, const char* memberId);
  // Routes an answer to the handler of the request recorded under its
  // serial, with the server's status code as its result.
  int ManageConferenceResp(uint32_t clientno, int reason, const char* json);
  int onAsynConferenceSendCmd(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceGetAppSetting(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynConferenceMediaControl(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceRecord(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynGetConferenceRecordList(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceAudioPlay(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  // Answers of the management, invitation and P2P recording requests.
  int onAsynCreateConference(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynDeleteConference(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynUpdateConference(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynGetConferenceInfo(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynGetConferenceInfoList(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynGetHistoryConferenceInfoList(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynLockConference(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynGetConferenceRoomInfoList(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynCreateConferenceRoom(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynUpdateConferenceRoom(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynGetConferenceAbstractList(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynUpdateConferenceAbstract(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynDeleteConferenceAbstract(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynUpdateHistoryConference(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynGetConferenceSummaryList(uint32_t clientno, int reason, const char* jsonContent);
  int onAsynStartRecordP2P(uint32_t clientno, const char* callid, int reason, const char* jsonContent);
  int onAsynStopRecordP2P(uint32_t clientno, const char* callid, int reason, const char* jsonContent);
  int onAsynRecordP2pSwitchMember(uint32_t clientno, const char* callid, int reason, const char* jsonContent);
  int onAsynRecordP2pGetFileList(uint32_t clientno, const char* callid, int reason, const char* jsonContent);
  int onAsynRecordP2pDelete(uint32_t clientno, const char* callid, int reason, const char* jsonContent);
  int onAsynConferenceInviteMember(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceKickoutMember(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceMemberAcceptInvitation(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceMemberRejectInvitation(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynSetConferenceMemberRole(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynGetHistoryConferenceMemberInfoList(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceStartLive(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceStopLive(uint32_t clientno, const char* confId, int reason);
  int onAsynConferenceGetPlayUrl(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynConferenceSwitchMembers(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynMemberJoinConference(uint32_t clientno, const char* confId, int reason, const char* jsonContent,
                                 int requestParam);
  int onAsynMemberQuitConference(uint32_t clientno, const char* confId, int reason, const char* jsonContent);
  int onAsynAgoraLiveResp(uint32_t clientno, int msgType, int reason, const char* json);
  int ReceivedConferenceNotification(int var, const char* json);

 private:
  // An answer whose handler is not built yet: passed on unchanged to the
  // core callback of its request.
  void PassAnswer(ConfRequest request, uint32_t clientno, const char* confId, int reason, const char* json);
  template <typename Change>
  int ChangeConference(const std::string& confId, Change change);
  int SendAgoraLive(uint32_t* clientno, int msgType, const char* agoraAppId, const char* channelName);
  // The conference record's room id alone, as ConfIdInfoMapFind finds the
  // record: member updates need no copy of the rest (the join answer).
  int ConfIdInfoMapFindRoomId(const std::string& confId, char (&roomId)[128]);
  // Under m_ConfIdInfoMapLock: the record, or null once the miss is logged.
  const ConfIdInfo* ConfIdInfoLocked(const std::string& confId);
  // The member's record under conference id + "_" + member id.
  int FindMember(const char* confId, const char* memberId, ConfMemberInfo* out);
  int MemberRtpDump(const char* confId, const char* member, int mediaSourceType, bool start, const char* fileName);
  // A media-control notification's action; the record's permission bit
  // is written back when the notification locks it.
  int ApplyMediaControl(const ConfNotifyInfo& notify);
  // Switches the desktop share of the current call.
  void SetCurrentCallShare(bool on);
  // The locally made share answer of type 65 or 66, from a short-lived
  // thread after the delay.
  void StartDelayedLocalAnswer(uint32_t serial, const char* confId, int requestType = 65);
  // Sends a built body, or 171559 when it failed to build.
  int SendBuilt(uint32_t* clientno, bool built, const std::string& json, const char* path, int type,
                const char* router, ConfRequest request);
  // The call state machine's recording conference and gateway ids.
  bool RecordingValues(std::string* recordConfId, std::string* gatewayId);
  int onManagementAnswer(ConfRequest request, uint32_t clientno, const char* router, int reason, const char* json);
  // Telemetry status text, also written to the trace.
  void ReportStatus(int level, const std::string& status);
  void ReportClassLiveError(const char* confId, int reason, const char* text);
  void ReportWithConf(int slot, uint32_t clientno, const char* confId, int reason, const char* json);
  // The stop-live request for a conference with the signed-in account.
  int StopLiveOf(const std::string& confId);
  int GoOnStage(bool asynchronous);
  // The answered media call's steps for a conference joined in state 10.
  void MediaOnline(const ConfIdInfo& info, const char* callid);
  int LeaveStage(bool asynchronous);

  ServiceCore* const core_;
  std::atomic<bool> auto_media_control_{true};  // bAutoMediaControl
  std::atomic<int> conf_call_type_{1};          // m_nConfCallType

  std::map<uint32_t, SerialNumberInfo> m_SerialNumberInfoMap;  // guarded by its lock
  std::recursive_mutex m_SerialNumberInfoMapLock;
  std::map<std::string, ConfIdInfo> m_ConfIdInfoMap;  // guarded by its lock
  std::recursive_mutex m_ConfIdInfoMapLock;
  std::map<std::string, ConfMemberInfo> m_ConfMemberInfoMap;  // guarded by its lock
  std::recursive_mutex m_ConfMemberInfoMapLock;

  mutable std::mutex m_CurrentConfIdLock;
  std::string m_CurrentConfId;  // guarded by m_CurrentConfIdLock
  std::atomic<int> m_nSelfMemberIdType{0};
  std::atomic<int> m_nConfType{CONF_TYPE_CLASS_LIVE};
  std::atomic<int> m_nClientRole{CLIENT_ROLE_AUDIENCE};
  std::atomic<bool> bEnableLocalVideo{true};
  std::atomic<bool> bLocalCameraOpened{false};
  std::atomic<bool> bEnableLocalAudio{true};
  std::atomic<bool> bLocalMicOpened{false};
  std::atomic<bool> bMuteLocalVideo{false};
  std::atomic<bool> bMuteLocalAudio{false};
  std::atomic<bool> bLocalVideoSendStopped{true};
  std::atomic<bool> bLocalAudioSendStopped{true};
  mutable std::mutex m_LiveSessionIdLock;
  std::string m_LiveSessionId;  // guarded by m_LiveSessionIdLock
  ConferenceTimings timings_;
  Event m_CallEvent{true, false};
  Event m_StopLiveEvent{true, false};
  std::atomic<int> m_nCallResult{-1};
  std::atomic<bool> bAsynchronousCall{true};
  std::atomic<int> m_nJoinClientRole{CLIENT_ROLE_AUDIENCE};
};

}  // namespace vantor
