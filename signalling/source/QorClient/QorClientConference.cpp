// Flat conference functions: each hands its request to the conference
// service (a few switches to the call state machine) and writes one result
// line. Passwords, conference passwords and permission keys are passed on
// and never written.
#include <cstdint>

#include "QorClient/FlatCallShape.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/serviceConference.h"

using vantor::flatcall::ClientNo;
using vantor::flatcall::StrictLevel;

namespace {

inline const char* E(const char* text) { return text != nullptr ? text : ""; }
inline const char* N(const char* text) { return text != nullptr ? text : "NULL"; }
inline const char* L(const char* text) { return text != nullptr ? text : "null"; }
// Window handles in "%d" fields: their low 32 bits.
inline int Low32(void* handle) { return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))); }

}  // namespace

int createConference(uint32_t* clientno, const char* ownerPassword, const char* password, const char* confName, int confType, int maxMember, int voiceMode, const char* appData, int autoClose, const char* moderator, const char* startTime, const char* members, int duration, int sendInvitation, int sendReserveNote, int remindBeforeStart, int remindBeforeEnd, int mediaType, int reserveEnable, const char* confTopic, int joinState, const char* confRoomId, int allowCallOut, int chatInConf, const char* version, int contentType) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynCreateConference(clientno, ownerPassword, password, confName, confType, maxMember, voiceMode, appData, autoClose, moderator, startTime, members, duration, sendInvitation, sendReserveNote, remindBeforeStart, remindBeforeEnd, mediaType, -1, reserveEnable, confTopic, joinState, confRoomId, allowCallOut, chatInConf, version, contentType);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confName=%s,confType=%d,maxMember=%d,voiceMode=%d,appData=%s,autoClose=%d,moderator=%s,startTime=%s,members=%s,duration=%d,sendInvitation=%d,sendReserveNote=%d,remindBeforeStart=%d,remindBeforeEnd=%d,mediaType=%d,reserveEnable=%d,confTopic=%s,joinState=%d,confRoomId=%s,chatInConf=%d,version=%s,contentType=%d\n", ret, ClientNo(clientno), E(confName), confType, maxMember, voiceMode, E(appData), autoClose, E(moderator), E(startTime), E(members), duration, sendInvitation, sendReserveNote, remindBeforeStart, remindBeforeEnd, mediaType, reserveEnable, E(confTopic), joinState, E(confRoomId), chatInConf, E(version), contentType);
  return ret;
}

int deleteConference(uint32_t* clientno, const char* confId, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynDeleteConference(clientno, confId, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,appData=%s\n", ret, ClientNo(clientno), E(confId), E(appData));
  return ret;
}

int updateConference(uint32_t* clientno, const char* confId, const char* ownerPassword, const char* password, const char* confName, int confType, int maxMember, int voiceMode, const char* appData, int autoClose, const char* moderator, const char* startTime, const char* members, int duration, int sendInvitation, int remindBeforeStart, int remindBeforeEnd, int mediaType, int reserveEnable, const char* confTopic, int joinState, int allowCallOut) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynUpdateConference(clientno, confId, ownerPassword, password, confName, confType, maxMember, voiceMode, appData, autoClose, moderator, startTime, members, duration, sendInvitation, remindBeforeStart, remindBeforeEnd, mediaType, -1, reserveEnable, confTopic, joinState, allowCallOut);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,confName=%s,confType=%d,maxMember=%d,voiceMode=%d,appData=%s,autoClose=%d,moderator=%s,startTime=%s,members=%s,duration=%d,sendInvitation=%d,remindBeforeStart=%d,remindBeforeEnd=%d,mediaType=%d,reserveEnable=%d,confTopic=%s,joinState=%d\n", ret, ClientNo(clientno), E(confId), E(confName), confType, maxMember, voiceMode, E(appData), autoClose, E(moderator), E(startTime), E(members), duration, sendInvitation, remindBeforeStart, remindBeforeEnd, mediaType, reserveEnable, E(confTopic), joinState);
  return ret;
}

int updateHistoryConference(uint32_t* clientno, const char* confId, const char* confTopic, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynUpdateHistoryConference(clientno, confId, confTopic, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,confTopic=%s,appData=%s", ret, ClientNo(clientno), E(confId), L(confTopic), L(appData));
  return ret;
}

int getConferenceInfo(uint32_t* clientno, const char* confId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceInfo(clientno, confId, nullptr);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int getConferenceInfoList(uint32_t* clientno, const char* createTimeBegin, const char* createTimeEnd, const char* memberId, int memberIdType, int confType, int searchType, int pageNo, int pageSize, int reserveEnable, int stateInProcess, int mediaType, const char* keyword, const char* confRoomId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceInfoList(clientno, createTimeBegin, createTimeEnd, memberId, memberIdType, confType, searchType, pageNo, pageSize, reserveEnable, stateInProcess, mediaType, keyword, confRoomId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,createTimeBegin=%s,createTimeEnd=%s,memberId=%s,memberIdType=%d,confType=%d,searchType=%d,pageNo=%d,pageSize=%d,keyword=%s\n", ret, ClientNo(clientno), E(createTimeBegin), E(createTimeEnd), E(memberId), memberIdType, confType, searchType, pageNo, pageSize, E(keyword));
  return ret;
}

int getHistoryConferenceInfoList(uint32_t* clientno, const char* confId, const char* createTimeBegin, const char* createTimeEnd, int confType, int searchType, int pageNo, int pageSize, int reserveEnable, int stateInProcess, int mediaType, const char* keyword, const char* confRoomId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetHistoryConferenceInfoList(clientno, confId, createTimeBegin, createTimeEnd, confType, searchType, pageNo, pageSize, reserveEnable, stateInProcess, mediaType, keyword, nullptr, confRoomId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,createTimeBegin=%s,createTimeEnd=%s,confType=%d,searchType=%d,pageNo=%d,pageSize=%d\n", ret, ClientNo(clientno), E(confId), E(createTimeBegin), E(createTimeEnd), confType, searchType, pageNo, pageSize);
  return ret;
}

int lockConference(uint32_t* clientno, const char* confId, int action) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynLockConference(clientno, confId, action, nullptr);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,action=%d\n", ret, ClientNo(clientno), N(confId), action);
  return ret;
}

int memberJoinConference(uint32_t* clientno, const char* confId, const char* password, const char* userName, const char* inviter, int inviterIdType, const char* appData, int mediaType, int roleId, const char* phoneNumber, int joinState, const char* terminalUA, const char* deviceUserId, const char* masterUserId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynMemberJoinConference(clientno, confId, password, inviter, inviterIdType, userName, appData, mediaType, roleId, phoneNumber, joinState, terminalUA, deviceUserId, masterUserId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,userName=%s,inviter=%s,inviterIdType=%d,appData=%s,mediaType=%d,roleId=%d,phoneNumber=%s,joinState=%d,terminalUA=%s\n", ret, ClientNo(clientno), E(confId), E(userName), E(inviter), inviterIdType, E(appData), mediaType, roleId, E(phoneNumber), joinState, E(terminalUA));
  return ret;
}

int memberQuitConference(uint32_t* clientno, const char* confId, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynMemberQuitConference(clientno, confId, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,appData=%s\n", ret, ClientNo(clientno), E(confId), E(appData));
  return ret;
}

int updateConferenceMember(uint32_t* clientno, const char* confId, const char* memberId, const char* userName, int idType, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynUpdateConferenceMember(clientno, confId, memberId, userName, idType, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,memberId=%s,userName=%s,idType=%d,appData=%s\n", ret, ClientNo(clientno), E(confId), E(memberId), E(userName), idType, E(appData));
  return ret;
}

int getConferenceMemberInfo(uint32_t* clientno, const char* confId, const char* memberId, int idType) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceMemberInfo(clientno, confId, memberId, idType, nullptr);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,memberId=%s,idType=%d\n", ret, ClientNo(clientno), E(confId), E(memberId), idType);
  return ret;
}

int getConferenceMemberInfoList(uint32_t* clientno, const char* confId, int pageNo, int pageSize) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceMemberInfoList(clientno, confId, pageNo, pageSize, nullptr);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,pageNo=%d,pageSize=%d\n", ret, ClientNo(clientno), E(confId), pageNo, pageSize);
  return ret;
}

int conferenceInviteMember(uint32_t* clientno, const char* confId, int callImmediately, const char* inviteMembers, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceInviteMember(clientno, confId, callImmediately, inviteMembers, "", appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,callImmediately=%d,inviteMembers=%s,appData=%s\n", ret, ClientNo(clientno), E(confId), callImmediately, E(inviteMembers), E(appData));
  return ret;
}

int conferenceMemberAcceptInvitation(uint32_t* clientno, const char* confId, const char* cause) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceMemberAcceptInvitation(clientno, confId, cause);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,cause=%s\n", ret, ClientNo(clientno), E(confId), E(cause));
  return ret;
}

int conferenceMemberRejectInvitation(uint32_t* clientno, const char* confId, const char* invitationId, const char* cause) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceMemberRejectInvitation(clientno, confId, invitationId, cause);
  return ret;
}

int conferenceKickoutMember(uint32_t* clientno, const char* confId, const char* kickMembers, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceKickoutMember(clientno, confId, kickMembers, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,kickMembers=%s,appData=%s\n", ret, ClientNo(clientno), E(confId), E(kickMembers), E(appData));
  return ret;
}

int setConferenceMemberRole(uint32_t* clientno, const char* confId, const char* memberId, int memberIdType, int roleId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynSetConferenceMemberRole(clientno, confId, memberId, memberIdType, roleId, nullptr);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,memberId=%s,memberIdType=%d,roleId=%d\n", ret, ClientNo(clientno), N(confId), E(memberId), memberIdType, roleId);
  return ret;
}

int getHistoryConferenceMemberInfoList(uint32_t* clientno, const char* confId, const char* memberId, int memberIdType, int pageNo, int pageSize, int returnDuplicate) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetHistoryConferenceMemberInfoList(clientno, confId, memberId, memberIdType, pageNo, pageSize, returnDuplicate);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,memberId=%s,memberIdType=%d,pageNo=%d,pageSize=%d,returnDuplicate=%d\n", ret, ClientNo(clientno), N(confId), E(memberId), memberIdType, pageNo, pageSize, returnDuplicate);
  return ret;
}

int conferenceSendCmd(uint32_t* clientno, const char* confId, int bAllMember, const char* members, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceSendCmd(clientno, confId, bAllMember, members, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,bAllMember=%d,members=%s,appData=%s\n", ret, ClientNo(clientno), N(confId), bAllMember, E(members), N(appData));
  return ret;
}

int conferenceGetAppSetting(uint32_t* clientno) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceGetAppSetting(clientno);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u\n", ret, ClientNo(clientno));
  return ret;
}

int conferenceMediaControl(uint32_t* clientno, const char* confId, int unchangable, int bAllMember, const char* members, int action, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceMediaControl(clientno, confId, unchangable, bAllMember, members, action, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,unchangable=%d,bAllMember=%d,members=%s,action=%d,appData=%s\n", ret, ClientNo(clientno), E(confId), unchangable, bAllMember, E(members), action, E(appData));
  return ret;
}

int conferenceRecord(uint32_t* clientno, const char* confId, int action, const char* members) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceRecord(clientno, confId, action, members);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,action=%d\n", ret, ClientNo(clientno), E(confId), action);
  return ret;
}

int getConferenceRecordList(uint32_t* clientno, const char* confId, int historyConf, int pageNo, int pageSize) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceRecordList(clientno, confId, historyConf, pageNo, pageSize);
  QUV_LOG(StrictLevel(ret), "ret=%d,confId=%s,historyConf=%d,pageNo=%d,pageSize=%d", ret, L(confId), historyConf, pageNo, pageSize);
  return ret;
}

int conferenceAudioPlay(uint32_t* clientno, const char* confId, const char* fileUrl, int action, int loop) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceAudioPlay(clientno, confId, fileUrl, action, loop);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,fileUrl=%s,action=%d,loop=%d\n", ret, ClientNo(clientno), E(confId), E(fileUrl), action, loop);
  return ret;
}

int conferenceMuteLocalVideo(uint32_t* clientno, const char* confId, int bMute) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AysnConferenceMuteLocalVideo(clientno, confId, bMute);
  QUV_LOG(StrictLevel(ret), "ret=%d, clientno=%u,confId=%s, bMute=%d\n", ret, ClientNo(clientno), E(confId), bMute);
  return ret;
}

int conferenceMuteLocalAudio(uint32_t* clientno, const char* confId, int bMute) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceMuteLocalAudio(clientno, confId, bMute);
  QUV_LOG(StrictLevel(ret), "ret=%d, clientno=%u,confId=%s, bMute=%d\n", ret, ClientNo(clientno), E(confId), bMute);
  return ret;
}

int conferenceStartLive(uint32_t* clientno, const char* appId, const char* userId, const char* confId, int isRecord, int model) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceStartLive(clientno, appId, userId, confId, isRecord, model);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceStopLive(uint32_t* clientno, const char* appId, const char* userId, const char* confId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceStopLive(clientno, appId, userId, confId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceGetPlayUrl(uint32_t* clientno, const char* appId, const char* userId, const char* confId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceGetPlayUrl(clientno, appId, userId, confId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceSwitchMember(uint32_t* clientno, const char* appId, const char* userId, const char* confId, const char* members) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceSwitchMembers(clientno, appId, userId, confId, members);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceStartScreenSharing(uint32_t* clientno, const char* confId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceStartScreenSharing(clientno, confId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceStopScreenSharing(uint32_t* clientno, const char* confId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceStopScreenSharing(clientno, confId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceStartPublishVoice(uint32_t* clientno, const char* confId, int exclusively) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceStartPublishVoice(clientno, confId, exclusively);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceStopPublishVoice(uint32_t* clientno, const char* confId, int exclusively) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynConferenceStopPublishVoice(clientno, confId, exclusively);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceCancelMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->conferenceStopMemberVideo(confId, confPasswd, member, mediaSourceType);
  QUV_LOG(StrictLevel(ret), "ret=%d,confId=%s,member=%s,mediaSourceType=%d\n", ret, E(confId), E(member), mediaSourceType);
  return ret;
}

int conferenceResetMemberView(const char* confId, const char* member, int mediaSourceType, void* view, int width, int height) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->conferenceResetMemberView(confId, member, mediaSourceType, view, width, height);
  QUV_LOG(StrictLevel(ret), "ret=%d,confId=%s,member=%s,mediaSourceType=%d,view=%p,width=%d,height=%d\n", ret, E(confId), E(member), mediaSourceType, view, width, height);
  return ret;
}

int conferenceStartMemberRtpDump(const char* confId, const char* member, int mediaSourceType, const char* fileName) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->conferenceStartMemberRtpDump(confId, member, mediaSourceType, fileName);
  QUV_LOG(StrictLevel(ret), "ret=%d,confId=%s,member=%s,mediaSourceType=%d,fileName=%s\n", ret, E(confId), E(member), mediaSourceType, E(fileName));
  return ret;
}

int conferenceStopMemberRtpDump(const char* confId, const char* member, int mediaSourceType) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->conferenceStopMemberRtpDump(confId, member, mediaSourceType);
  QUV_LOG(StrictLevel(ret), "ret=%d,confId=%s,member=%s,mediaSourceType=%d\n", ret, E(confId), E(member), mediaSourceType);
  return ret;
}

int conferenceResetVideoView(const char* confId, void* view, void* localView) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->conferenceResetVideoView(confId, view, localView);
  QUV_LOG(StrictLevel(ret), "ret=%d,confId=%s,view=%d,localView=%d\n", ret, E(confId), Low32(view), Low32(localView));
  return ret;
}

int conferenceSendDTMF(const char* confId, char dtmf) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->conferenceSendDTMF(confId, dtmf);
  QUV_LOG(StrictLevel(ret), "ret=%d,confId=%s,dtmf=%c\n", ret, E(confId), dtmf);
  return ret;
}

int getConferenceRoomList(uint32_t* clientno, int memberIdType, const char* memberId, const char* confRoomId) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceRoomInfoList(clientno, memberIdType, memberId, confRoomId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,memberIdType=%d,memberId=%s,confRoomId=%s\n", ret, ClientNo(clientno), memberIdType, E(memberId), E(confRoomId));
  return ret;
}

int createConferenceRoom(uint32_t* clientno, int joinState, const char* confRoomName, const char* confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType, const char* telNumList, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynCreateConferenceRoom(clientno, joinState, confRoomName, confRoomDesc, maxMember, maxDuration, allowCallOut, confRoomType, telNumList, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,joinState=%d,confRoomName=%s,confRoomDesc=%s,maxMember=%d,maxDuration=%d,allowCallOut=%d,confRoomType=%d,telNumList=%s,appData=%s\n", ret, ClientNo(clientno), joinState, E(confRoomName), E(confRoomDesc), maxMember, maxDuration, allowCallOut, confRoomType, E(telNumList), E(appData));
  return ret;
}

int updateConferenceRoom(uint32_t* clientno, const char* confRoomId, int joinState, const char* confRoomName, const char* confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType, const char* telNumList, const char* appData) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynUpdateConferenceRoom(clientno, confRoomId, joinState, confRoomName, confRoomDesc, maxMember, maxDuration, allowCallOut, confRoomType, telNumList, appData);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confRoomId=%s,joinState=%d,confRoomName=%s,confRoomDesc=%s,maxMember=%d,maxDuration=%d,allowCallOut=%d,confRoomType=%d,telNumList=%s,appData=%s\n", ret, ClientNo(clientno), E(confRoomId), joinState, E(confRoomName), E(confRoomDesc), maxMember, maxDuration, allowCallOut, confRoomType, E(telNumList), E(appData));
  return ret;
}

int getConferenceAbstractList(uint32_t* clientno, const char* confId, int historyConf, int pageNo, int pageSize) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceAbstractList(clientno, confId, historyConf, pageNo, pageSize);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,historyConf=%d,pageNo=%d,pageSize=%d\n", ret, ClientNo(clientno), E(confId), historyConf, pageNo, pageSize);
  return ret;
}

int updateConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf, const char* abstractId, const char* abstractData, int abstractType) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynUpdateConferenceAbstract(clientno, confId, historyConf, abstractId, abstractData, abstractType);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,historyConf=%d,abstractId=%s,abstractData=%s,abstractType=%d\n", ret, ClientNo(clientno), E(confId), historyConf, L(abstractId), L(abstractData), abstractType);
  return ret;
}

int deleteConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf, const char* abstractIds) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynDeleteConferenceAbstract(clientno, confId, historyConf, abstractIds);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,confId=%s,historyConf=%d,abstractIds=%s\n", ret, ClientNo(clientno), E(confId), historyConf, L(abstractIds));
  return ret;
}

int conferenceStartPublishVideo(uint32_t* clientno, const char* confId) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("[VideoLive] confId=%s\n", E(confId));
  const int ret = core->conference()->AsynConferenceStartPublishVideo(clientno, confId, 0);
  QUV_LOG(StrictLevel(ret), "[VideoLive] ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int conferenceStopPublishVideo(uint32_t* clientno, const char* confId) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("[VideoLive] confId=%s\n", E(confId));
  const int ret = core->conference()->AsynConferenceStopPublishVideo(clientno, confId, 0);
  QUV_LOG(StrictLevel(ret), "[VideoLive] ret=%d,clientno=%u,confId=%s\n", ret, ClientNo(clientno), E(confId));
  return ret;
}

int agoraStartLive(uint32_t* clientno, const char* agoraAppId, const char* channelName) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("clientno=%u,agoraAppId=%s,channelName=%s\n", ClientNo(clientno), E(agoraAppId), E(channelName));
  const int ret = core->conference()->AsynAgoraStartLive(clientno, agoraAppId, channelName);
  QUV_LOG_INFO("ret=%d\n", ret);
  return ret;
}

int agoraStopLive(uint32_t* clientno, const char* agoraAppId, const char* channelName) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("clientno=%u,agoraAppId=%s,channelName=%s\n", ClientNo(clientno), E(agoraAppId), E(channelName));
  const int ret = core->conference()->AsynAgoraStopLive(clientno, agoraAppId, channelName);
  QUV_LOG_INFO("ret=%d\n", ret);
  return ret;
}

int conferenceRequestMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType,
                                 void* view, int width, int height) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("confId=%s,member=%s,mediaSourceType=%d,view=%p,width=%d,height=%d\n", E(confId), E(member),
               mediaSourceType, view, width, height);
  const int ret =
      core->conference()->conferenceRequestMemberVideo(confId, confPasswd, member, mediaSourceType, view, width, height);
  QUV_LOG_INFO("ret=%d\n", ret);
  return ret;
}

int setClientRole(int role, const char* lpPermissionKey, int bAsynchronousCall) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->setClientRole(role, lpPermissionKey, bAsynchronousCall);
  QUV_LOG(StrictLevel(ret), "ret=%d,role=%d\n", ret, role);
  return ret;
}

int setConferenceAutoMediaControl(bool bAutoMediaControl) {
  QOR_FLAT_CORE(core);
  core->conference()->setAutoMediaControl(bAutoMediaControl);
  QUV_LOG_INFO("bAutoMediaControl=%d", bAutoMediaControl);
  return 0;
}

int getConferenceSummaryList(uint32_t* clientno, const char* confId, int pageNo, int pageSize) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->AsynGetConferenceSummaryList(clientno, confId, pageNo, pageSize);
  QUV_LOG(StrictLevel(ret), "clientno=%u,confId=%s, pageNo=%d, pageSize=%d\n", ClientNo(clientno), E(confId), pageNo,
          pageSize);
  return ret;
}

int setConferenceParticipantCallbackTimeInterVal(int timeInterVal) {
  QOR_FLAT_CORE(core);
  const int ret = core->callStateMachine()->setConferenceParticipantCallbackTimeInterVal(timeInterVal);
  QUV_LOG(StrictLevel(ret), "timeInterVa%d\n", timeInterVal);
  return ret;
}

int setConferenceCallType(int confCallType) {
  QOR_FLAT_CORE(core);
  const int ret = core->conference()->setConferenceCallType(confCallType);
  QUV_LOG(StrictLevel(ret), "confCallType%d\n", confCallType);
  return ret;
}

int enableVideoFrameCallBack(bool bEnable) {
  QOR_FLAT_CORE(core);
  const int ret = core->callStateMachine()->enableVideoFrameCallBack(bEnable);
  QUV_LOG_INFO("bEnable:%d", bEnable);
  return ret;
}
