// Bodies of the conference requests and the readers of conference JSON.
// A builder writes cJSON's formatted print of the body into `out` and says
// whether the body may be sent; a string argument that is null or empty and
// an integer of -1 stay out unless the request always carries the key.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "serviceConference/ConferenceRecords.h"

namespace vantor::serviceConfJsonParse {

using Text = const char*;

bool AsynCreateConference(std::string* out, Text ownerPassword, Text password, Text confName, Text appData,
                          Text moderator, Text startTime, Text members, int confType, int mediaType, int maxMember,
                          int voiceMode, int reserveEnable, int autoClose, int duration, int sendInvitation,
                          int sendReserveNote, int remindBeforeStart, int remindBeforeEnd, int autoRecord,
                          Text confTopic, int joinState, Text confRoomId, int allowCallOut, int chatInConf,
                          Text version, int contentType);
bool AsynUpdateConference(std::string* out, Text confId, Text ownerPassword, Text password, Text confName,
                          Text appData, Text moderator, Text startTime, Text members, int confType, int maxMember,
                          int voiceMode, int mediaType, int autoClose, int duration, int sendInvitation,
                          int remindBeforeStart, int remindBeforeEnd, int autoRecord, int reserveEnable,
                          Text confTopic, int joinState, int allowCallOut);
bool AsynDeleteConference(std::string* out, Text confId, Text appData);
bool AsynGetConferenceInfo(std::string* out, Text confId, Text appData);
bool AsynGetConferenceInfoList(std::string* out, Text createTimeBegin, Text createTimeEnd, Text memberId,
                               int memberIdType, int confType, int pageNo, int pageSize, int searchByMember,
                               int reserveEnable, int stateInProcess, int mediaType, Text keyword, Text confRoomId);
bool AsynGetHistoryConferenceInfoList(std::string* out, Text confId, Text startTimeBegin, Text startTimeEnd,
                                      Text memberId, Text appData, int memberIdType, int confType, int pageNo,
                                      int pageSize, int searchByMember, int reserveEnable, int stateInProcess,
                                      int mediaType, Text keyword, Text confRoomId);
bool AsynUpdateHistoryConference(std::string* out, Text confId, Text confTopic, Text appData);
bool AsynLockConference(std::string* out, Text confId, int action, Text appData);
bool AsynGetConferenceRoomInfoList(std::string* out, int memberIdType, Text memberId, Text confRoomId);
bool AsynCreateConferenceRoom(std::string* out, int joinState, Text confRoomName, Text confRoomDesc, int maxMember,
                              int maxDuration, int allowCallOut, int confRoomType, Text telNumList, Text appData);
bool AsynUpdateConferenceRoom(std::string* out, Text confRoomId, int joinState, Text confRoomName,
                              Text confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType,
                              Text telNumList, Text appData);
bool AsynGetConferenceAbstractList(std::string* out, Text confId, int historyConf, int pageNo, int pageSize);
bool AsynGetConferenceRecordList(std::string* out, Text confId, int historyConf, int pageNo, int pageSize);
bool AsynUpdateConferenceAbstract(std::string* out, Text confId, int historyConf, Text abstractId,
                                  Text abstractData, int abstractType);
bool AsynDeleteConferenceAbstract(std::string* out, Text confId, int historyConf, Text abstractIds);
bool AsynGetConferenceSummaryList(std::string* out, Text confId, int pageNo, int pageSize);
bool AsynMemberJoinConference(std::string* out, Text confId, Text inviter, Text password, Text userName,
                              Text appData, int inviterIdType, int roleId, Text phoneNumber, Text deviceUserId,
                              Text masterUserId, int joinState, Text terminalUA);
bool AsynMemberQuitConference(std::string* out, Text confId, Text appData);
bool AsynUpdateConferenceMember(std::string* out, Text confId, Text memberId, Text userName, Text appData,
                                int idType);
bool AsynUpdateMemberMediaState(std::string* out, Text confId, Text memberId, int state, int mask);
bool AsynGetConferenceMemberInfo(std::string* out, Text confId, Text memberId, Text appData, int idType);
bool AsynGetConferenceMemberInfoList(std::string* out, Text confId, Text appData, int pageNo, int pageSize);
bool AsynConferenceInviteMember(std::string* out, Text confId, int callImmediately, Text inviteMembers,
                                Text displayNumber, Text appData);
bool AsynConferenceMemberAcceptInvitation(std::string* out, Text confId, Text cause);
bool AsynConferenceMemberRejectInvitation(std::string* out, Text confId, Text invitationId, Text cause);
bool AsynConferenceKickoutMember(std::string* out, Text confId, Text kickMembers, Text appData);
bool AsynSetConferenceMemberRole(std::string* out, Text confId, Text memberId, int idType, int roleId,
                                 Text appData);
bool AsynGetHistoryConferenceMemberInfoList(std::string* out, Text confId, Text memberId, int memberIdType,
                                            int pageNo, int pageSize, int returnDuplicate);
bool AsynConferenceStartLive(std::string* out, Text confId, Text appId, Text userId, int isRecord, int model,
                             Text memberId);
bool AsynConferenceStopLive(std::string* out, Text confId, Text appId, Text userId, Text sessionId);
bool AsynConferenceGetPlayUrl(std::string* out, Text confId, Text appId, Text userId);
bool AsynConferenceSwitchMembers(std::string* out, Text confId, Text appId, Text userId, Text members);
bool AsynConferenceSendCmd(std::string* out, Text confId, Text members, Text appData, int bAllMember);
bool AsynConferenceMediaControl(std::string* out, Text confId, Text members, Text appData, int bAllMember,
                                int action, int unchangable);
bool AsynConferenceRecord(std::string* out, Text confId, Text members, int action);
bool AsynConferenceAudioPlay(std::string* out, Text confId, Text fileUrl, int action, int loop);
bool ConferenceStartPublishVideoJson(std::string* out, Text confId);
bool AsynConferenceStartPublishVoice(std::string* out, Text confId, int exclusively, int voiceChannel);
// One {memberIdType, memberId} per entry: member id -> its id type.
bool ConferenceMembersJson(std::string* out, const std::map<std::string, int>& members);
// The same from a list: (member id, id type) in its order, repeats kept.
bool ConferenceMembersJson(std::string* out, const std::vector<std::pair<std::string, int>>& members);
bool AsynStartRecordP2P(std::string* out, Text msConfId, Text crgwId, Text recordType, Text outputPath,
                        Text outputFilename, Text layoutIdx, Text resolutionIdx, Text model, Text rtmpPushUrl,
                        Text members);
bool AsynStopRecordP2P(std::string* out, Text confId, Text crgwId, Text sessionId);
bool AsynRecordP2pSwitchMember(std::string* out, Text confId, Text crgwId, Text sessionId, Text layoutIdx,
                               Text model, Text members);
bool AsynRecordP2pGetFileList(std::string* out, Text confId, Text crgwId, Text sessionId);
bool AsynRecordP2pDelete(std::string* out, Text confId, Text crgwId, Text sessionId, Text filename, Text prefix);

// 200 with a "statusCode" text: that number, 0 read as 200. Any other code
// stays.
int ParseStatusCode(int code, Text json);
void ParseConferenceNotification(Text json, ConfNotifyInfo* info);
void ParseJoinAnswer(Text json, ConfIdInfo* info);

}  // namespace vantor::serviceConfJsonParse
