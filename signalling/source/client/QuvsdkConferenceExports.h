/*
 * Server-managed conferences and their members, the server recording of a
 * two-party call, and the media of a joined conference. Requests store a
 * fresh serial through serialOut (when given) before they are sent; their
 * answers arrive with that serial on the conference callback structure (the
 * recordings' on the VoIP structure). 171003 before initialisation; the
 * conference service's codes (171550 for a missing conference id, ...) are
 * returned as they come. Member ids are read up to their 260-character
 * field, names and numbers up to their 257-character fields.
 */
#ifndef QUVSDK_CONFERENCE_EXPORTS_H
#define QUVSDK_CONFERENCE_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An idType or roleId of -1 means "not given". */
typedef struct _QuvConfMemberInfo {
  char memberId[260];
  int32_t idType;
  int32_t roleId;
  char userName[257];
  char phoneNumber[257];
} _QuvConfMemberInfo;

/* memberDevice above 0 is sent as memberId + "@" + memberDevice. */
typedef struct _QuvConfInviteMember {
  char memberId[260];
  int32_t idType;
  int32_t roleId;
  char userName[257];
  char phoneNumber[257];
  int32_t memberDevice;
} _QuvConfInviteMember;

typedef struct _QuvConfMemberRef {
  char memberId[260];
  int32_t idType;
  int32_t memberDevice;
} _QuvConfMemberRef;

typedef struct _QuvConfRecordMember {
  char memberId[260];
  int32_t idType;
} _QuvConfRecordMember;

QUVSDK_EXPORT int CreateConference(int* serialOut, const char* ownerPassword, const char* password,
                                   const char* confName, int confType, int maxMember, int voiceMode,
                                   const char* appData, int autoClose, const char* moderator, const char* startTime,
                                   const _QuvConfMemberInfo* members, int membersCount, int duration,
                                   int sendInvitation, int sendReserveNote, int remindBeforeStart, int remindBeforeEnd,
                                   int mediaType, int reserveEnable, const char* confTopic, int joinState,
                                   const char* confRoomId, int allowCallOut, int chatInConf);
QUVSDK_EXPORT int UpdateConference(int* serialOut, const char* confId, const char* ownerPassword,
                                   const char* password, const char* confName, int confType, int maxMember,
                                   int voiceMode, const char* appData, int autoClose, const char* moderator,
                                   const _QuvConfMemberInfo* members, int count, const char* startTime, int duration,
                                   int sendInvitation, int remindBeforeStart, int remindBeforeEnd, int mediaType,
                                   int reserveEnable, const char* confTopic, int joinState, int allowCallOut);
QUVSDK_EXPORT int DeleteConference(int* serialOut, const char* confId, const char* appData);
QUVSDK_EXPORT int UpdateHistoryConference(int* serialOut, const char* confId, const char* confTopic,
                                          const char* appData);
QUVSDK_EXPORT int GetConferenceInfo(int* serialOut, const char* confId);
QUVSDK_EXPORT int GetConferenceInfoList(int* serialOut, const char* createTimeBegin, const char* createTimeEnd,
                                        const char* memberId, int memberIdType, int confType, int searchType,
                                        int pageNo, int pageSize, int reserveEnable, int stateInProcess,
                                        int mediaType, const char* keyword);
QUVSDK_EXPORT int GetHistoryConferenceInfoList(int* serialOut, const char* createTimeBegin,
                                               const char* createTimeEnd, int confType, int searchByMember,
                                               int pageNo, int pageSize, const char* confId, int reserveEnable,
                                               int stateInProcess, int mediaType, const char* keyword);
QUVSDK_EXPORT int GetConferenceMemberInfo(int* serialOut, const char* confId, const char* memberId, int idType);
QUVSDK_EXPORT int GetConferenceMemberInfoList(int* serialOut, const char* confId, int pageNo, int pageSize);
QUVSDK_EXPORT int GetHistoryConferenceMemberInfoList(int* serialOut, const char* confId, const char* memberId,
                                                     int memberIdType, int pageNo, int pageSize,
                                                     int returnDuplicate);
QUVSDK_EXPORT int GetConferenceRecordList(int* serialOut, const char* confId, int historyConf, int pageNo,
                                          int pageSize);
QUVSDK_EXPORT int GetConferenceRoomList(int* serialOut, int memberIdType, const char* memberId,
                                        const char* confRoomId);
QUVSDK_EXPORT int GetConferenceSummaryList(int* serialOut, const char* confId, int pageNo, int pageSize);
QUVSDK_EXPORT int LockConference(int* serialOut, const char* confId, int action);
QUVSDK_EXPORT int MemberJoinConference(int* serialOut, const char* confId, const char* password,
                                       const char* userName, const char* inviter, int inviterIdType,
                                       const char* appData, int mediaType, int roleId, const char* phoneNumber,
                                       int joinState, const char* terminalUA);
QUVSDK_EXPORT int MemberQuitConference(int* serialOut, const char* confId, const char* appData);
/* reserved is not read. */
QUVSDK_EXPORT int UpdateConferenceMember(int* serialOut, const char* confId, const char* memberId,
                                         const char* userName, int idType, const char* appData, int reserved,
                                         int memberDevice);
QUVSDK_EXPORT int SetConferenceMemberRole(int* serialOut, const char* confId, const char* memberId,
                                          int memberIdType, int roleId);
QUVSDK_EXPORT int ConferenceInviteMember(int* serialOut, const char* confId, const _QuvConfInviteMember* members,
                                         int count, int callImmediately, const char* appData);
QUVSDK_EXPORT int ConferenceMemberAcceptInvitation(int* serialOut, const char* confId, const char* cause);
QUVSDK_EXPORT int ConferenceMemberRejectInvitation(int* serialOut, const char* confId, const char* invitationId,
                                                   const char* cause);
QUVSDK_EXPORT int ConferenceKickoutMember(int* serialOut, const char* confId, const _QuvConfMemberRef* members,
                                          int count, const char* appData);
/* allMember true sends no member list. */
QUVSDK_EXPORT int ConferenceMediaControl(int* serialOut, const char* confId, int unchangeable, bool allMember,
                                         const _QuvConfMemberRef* members, int count, int action,
                                         const char* appData);
/* The command travels in Base64; one of more than 375 bytes gives 170001
 * and is not sent. */
QUVSDK_EXPORT int ConferenceSendCmd(int* serialOut, const char* confId, bool allMember,
                                    const _QuvConfMemberRef* members, int count, const char* cmdData);
QUVSDK_EXPORT int ConferenceRecord(int* serialOut, const char* confId, const _QuvConfRecordMember* members,
                                   int count, int action);
QUVSDK_EXPORT int ConferenceAudioPlay(int* serialOut, const char* confId, const char* fileUrl, int action,
                                      int loop);
QUVSDK_EXPORT int ConferenceGetAppSetting(int* serialOut);
QUVSDK_EXPORT int ConferenceMuteLocalAudio(int* serialOut, const char* confId, bool mute);
QUVSDK_EXPORT int ConferenceMuteLocalVideo(int* serialOut, const char* confId, bool mute);
QUVSDK_EXPORT int ConferenceStartPublishVideo(int* serialOut, const char* confId);
QUVSDK_EXPORT int ConferenceStopPublishVideo(int* serialOut, const char* confId);
QUVSDK_EXPORT int ConferenceStartPublishVoice(int* serialOut, const char* confId, int exclusively);
QUVSDK_EXPORT int ConferenceStopPublishVoice(int* serialOut, const char* confId, int exclusively);
QUVSDK_EXPORT int ConferenceStartScreenSharing(int* serialOut, const char* confId);
QUVSDK_EXPORT int ConferenceStopScreenSharing(int* serialOut, const char* confId);

/* Server recording of a two-party call; answers on the VoIP structure. */
QUVSDK_EXPORT int StartRecordP2P(int* serialOut, const char* callId, const char* recordType, const char* outputPath,
                                 const char* outputFilename, const char* layoutIdx, const char* resolutionIdx,
                                 const char* model, const char* members, const char* rtmpPushUrl);
QUVSDK_EXPORT int StopRecordP2P(int* serialOut, const char* callId, const char* sessionId);
QUVSDK_EXPORT int RecordP2pSwitchMember(int* serialOut, const char* callId, const char* sessionId,
                                        const char* layoutIdx, const char* model, const char* members);
QUVSDK_EXPORT int RecordP2pGetFileList(int* serialOut, const char* callId, const char* sessionId);
QUVSDK_EXPORT int RecordP2pDelete(int* serialOut, const char* callId, const char* sessionId, const char* fileName,
                                  const char* prefix);

/* Media of a joined conference, without a serial. reserved is not read. */
QUVSDK_EXPORT int ConferenceRequestMemberVideo(const char* confId, const char* confPasswd, const char* member,
                                               void* view, int mediaSourceType, int width, int height, int reserved,
                                               int memberDevice);
QUVSDK_EXPORT int ConferenceCancelMemberVideo(const char* confId, const char* confPasswd, const char* member,
                                              int mediaSourceType, int reserved, int memberDevice);
QUVSDK_EXPORT int ConferenceResetMemberView(const char* confId, const char* member, void* view,
                                            int mediaSourceType, int width, int height, int reserved,
                                            int memberDevice);
QUVSDK_EXPORT int SetConferenceAutoMediaControl(bool autoMediaControl);
QUVSDK_EXPORT int SetConferenceCallType(int confCallType);
QUVSDK_EXPORT int SetConferenceLiveClientRole(int role);
QUVSDK_EXPORT int SetConferenceParticipantCallbackTimeInterVal(int timeInterVal);

#ifdef __cplusplus
}
#endif

#endif
