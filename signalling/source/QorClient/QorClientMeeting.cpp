// Flat member-video, live-stream and meeting functions.
#include "QorClient/FlatCallShape.h"
#include "call/QuvCallStateMachine.h"
#include "Utility/common/TraceMask.h"

using vantor::ERR_FLAT_NO_CORE;
using vantor::flatcall::ClientNo;
using vantor::flatcall::Level;
using vantor::flatcall::StrictLevel;
using vantor::flatcall::Text;

// Member video. Passwords and crypto keys never reach a line.

int setVideoConferenceLocalNamePrefix(const char* prefix) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_setVideoConferenceLocalNamePrefix(prefix);
  QUV_LOG(Level(ret), "ret=%d,prefix=%s\n", ret, Text(prefix));
  return ret;
}

int requestMemberVideo(const char* conferenceNo, const char* confPasswd, const char* member, void* videoWindow,
                       const char* ip, int32_t port, const char* cryptoSuite, const char* cryptoKey) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_requestMemberVideo(conferenceNo, confPasswd, member, videoWindow, ip, port, cryptoSuite,
                                                  cryptoKey, 0, -1, nullptr, nullptr);
  QUV_LOG(Level(ret), "ret=%d,conferenceNo=%s,member=%s,videoWindow=%p,ip=%s,port=%d\n", ret, Text(conferenceNo),
          Text(member), videoWindow, Text(ip), port);
  return ret;
}

int stopMemberVideo(const char* conferenceNo, const char* confPasswd, const char* member, const char* ip,
                    int32_t port) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_stopMemberVideo(conferenceNo, confPasswd, member, ip, port);
  QUV_LOG(Level(ret), "ret=%d,conferenceNo=%s,member=%s,ip=%s,port=%d\n", ret, Text(conferenceNo), Text(member),
          Text(ip), port);
  return ret;
}

int resetVideoConfWindow(const char* conferenceNo, const char* member, void* videoWindow, const char* ip,
                         int32_t port) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_resetVideoConfWindow(conferenceNo, member, videoWindow, ip, port);
  QUV_LOG(Level(ret), "ret=%d,conferenceNo=%s,member=%s,videoWindow=%p,ip=%s,port=%d\n", ret, Text(conferenceNo),
          Text(member), videoWindow, Text(ip), port);
  return ret;
}

int releaseVideoConference(const char* conferenceNo) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_releaseVideoConference(conferenceNo);
  QUV_LOG(Level(ret), "ret=%d,conferenceNo=%s\n", ret, Text(conferenceNo));
  return ret;
}

int releaseCallVideoConference(const char* conferenceNo, const char* memberVideoNo) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_releaseCallVideoConference(conferenceNo, memberVideoNo);
  QUV_LOG(Level(ret), "ret=%d,conferenceNo=%s,memberVideoNo=%s\n", ret, Text(conferenceNo), Text(memberVideoNo));
  return ret;
}

// Live streams: 200 is no success here.

int createLiveStream(void** handle) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->createLiveStream(handle);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p\n", ret, static_cast<void*>(handle));
  return ret;
}

int playLiveStream(void* handle, const char* url, vantor::LiveStreamNetworkStatusCallback back) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  vantor::g_onPlayLiveStreamNetworkStatus_Qor = back;
  const int ret = machine->playLiveStream(handle, url);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,url=%s,back=%p\n", ret, handle, vantor::TraceUrl(url).c_str(),
          reinterpret_cast<void*>(back));
  return ret;
}

int pushLiveStream(void* handle, const char* url, vantor::LiveStreamNetworkStatusCallback back) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  vantor::g_onPushLiveStreamNetworkStatus_Qor = back;
  const int ret = machine->pushLiveStream(handle, url);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,url=%s,back=%p\n", ret, handle, vantor::TraceUrl(url).c_str(),
          reinterpret_cast<void*>(back));
  return ret;
}

int stopLiveStream(void* handle) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopLiveStream(handle);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p\n", ret, handle);
  return ret;
}

int releaseLiveStream(void* handle) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->releaseLiveStream(handle);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p\n", ret, handle);
  return ret;
}

int setLiveStreamViewer(void* handle, void* view) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setLiveStreamViewer(handle, view);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,view=%p\n", ret, handle, view);
  return ret;
}

int setLiveStreamConfig(void* handle, int32_t fps, int32_t cameraIndex, bool autoBitrate, int32_t resolution,
                        int32_t frmaeDegree) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setVideoProfileLiveStream(handle, fps, cameraIndex, autoBitrate, resolution, frmaeDegree);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,fps=%d,cameraIndex=%d,autoBitrate=%d,resolution=%d,frmaeDegree=%d\n",
          ret, handle, fps, cameraIndex, autoBitrate ? 1 : 0, resolution, frmaeDegree);
  return ret;
}

int switchLiveStreamCamera(void* handle, int32_t cameraIndex) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->switchLiveStreamCamera(handle, cameraIndex);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,cameraIndex=%d\n", ret, handle, cameraIndex);
  return ret;
}

int setLiveVideoFrameDegree(void* handle, int32_t degree) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setLiveVideoFrameDegree(handle, degree);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,degree=%d\n", ret, handle, degree);
  return ret;
}

// Meetings.

int inviteJoinThreePartConf(uint32_t* clientno, const char* callid, const char* member, const char* disName) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_inviteJoinThreePartConf(clientno, callid, member, disName);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,callid=%s,member=%s,disName=%s\n", ret, ClientNo(clientno), Text(callid),
          Text(member), Text(disName));
  return ret;
}

// Meeting requests: 200 is no success here.

int createMultimediaMeeting(uint32_t* clientno, int32_t voiceOrVideo, const char* meetingName, const char* password,
                            const char* keywords, int32_t voiceMode, int32_t square, bool autoClose, bool autoDelete,
                            const char* domain, int32_t callbackmode, const char* asUserdata, bool isPrivate) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_createMultimediaMeeting(clientno, voiceOrVideo, meetingName, password, keywords,
                                                       voiceMode, square, autoClose, autoDelete, domain, callbackmode,
                                                       asUserdata, isPrivate);
  QUV_LOG(StrictLevel(ret),
          "ret=%d,clientno=%u,voiceOrVideo=%d,meetingName=%s,keywords=%s,voiceMode=%d,square=%d,autoClose=%d,"
          "autoDelete=%d,domain=%s,callbackmode=%d,asUserdata=%s,isPrivate=%d\n",
          ret, ClientNo(clientno), voiceOrVideo, Text(meetingName), Text(keywords), voiceMode, square,
          autoClose ? 1 : 0, autoDelete ? 1 : 0, Text(domain), callbackmode, Text(asUserdata), isPrivate ? 1 : 0);
  return ret;
}

int setConfMemberState(uint32_t* clientno, int32_t meetingType, const char* meetingId, int32_t authority,
                       const char* useracc, bool isVoIP, const char* state, const char* userdata) {
  QOR_FLAT_CORE(core);
  const int ret =
      core->parlix_setConfMemberState(clientno, meetingType, meetingId, authority, useracc, isVoIP, state, userdata);
  QUV_LOG(StrictLevel(ret),
          "ret=%d,clientno=%u,meetingType=%d,meetingId=%s,authority=%d,useracc=%s,isVoIP=%d,state=%s,userdata=%s\n",
          ret, ClientNo(clientno), meetingType, Text(meetingId), authority, Text(useracc), isVoIP ? 1 : 0, Text(state),
          Text(userdata));
  return ret;
}

int setSpeakListen(uint32_t* clientno, int32_t meetingType, const char* meetingId, const char* useracc, bool isVoIP,
                   int32_t option) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_setSpeakListen(clientno, meetingType, meetingId, useracc, isVoIP, option);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,meetingType=%d,meetingId=%s,useracc=%s,isVoIP=%d,option=%d\n", ret,
          ClientNo(clientno), meetingType, Text(meetingId), Text(useracc), isVoIP ? 1 : 0, option);
  return ret;
}

namespace {

constexpr int kShareProtoType = 132;
constexpr int kCancelShareProtoType = 133;
constexpr int kPublishProtoType = 57;
constexpr int kUnpublishProtoType = 58;

int ShareData(uint32_t* clientno, int32_t meetingType, const char* meetingId, const char* useracc, int protoType) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_shareData(clientno, meetingType, meetingId, useracc, protoType);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,meetingType=%d,meetingId=%s,useracc=%s\n", ret, ClientNo(clientno),
          meetingType, Text(meetingId), Text(useracc));
  return ret;
}

int PublishVideo(uint32_t* clientno, const char* meetingId, int protoType) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_publishVideo(clientno, meetingId, protoType);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,meetingId=%s\n", ret, ClientNo(clientno), Text(meetingId));
  return ret;
}

}  // namespace

int shareData(uint32_t* clientno, int32_t meetingType, const char* meetingId, const char* useracc) {
  return ShareData(clientno, meetingType, meetingId, useracc, kShareProtoType);
}

int cancelShareData(uint32_t* clientno, int32_t meetingType, const char* meetingId, const char* useracc) {
  return ShareData(clientno, meetingType, meetingId, useracc, kCancelShareProtoType);
}

int queryMeetingMembers(uint32_t* clientno, int32_t meetingType, const char* meetingId) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_queryMeetingMembers(clientno, meetingType, meetingId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,meetingType=%d,meetingId=%s\n", ret, ClientNo(clientno), meetingType,
          Text(meetingId));
  return ret;
}

int dismissMultiMediaMeeting(uint32_t* clientno, int32_t voiceOrVideo, const char* meetingId) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_dismissMultiMediaMeeting(clientno, voiceOrVideo, meetingId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,voiceOrVideo=%d,meetingId=%s\n", ret, ClientNo(clientno),
          voiceOrVideo, Text(meetingId));
  return ret;
}

int queryMultiMediaMeetings(uint32_t* clientno, int32_t voiceOrVideo, const char* keywords, int32_t page,
                            int32_t pageSize, bool isAsc) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_queryMultiMediaMeetings(clientno, voiceOrVideo, keywords, page, pageSize, isAsc);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,voiceOrVideo=%d,keywords=%s,page=%d,pageSize=%d,isAsc=%d\n", ret,
          ClientNo(clientno), voiceOrVideo, Text(keywords), page, pageSize, isAsc ? 1 : 0);
  return ret;
}

int inviteJoinMultiMediaMeeting(uint32_t* clientno, const char* meetingId, const char* members, bool isSpeak,
                                bool isListen, const char* disNumber, const char* sdkuserdata,
                                const char* serveruserdata, const char* serverjsondata) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_inviteJoinMultiMediaMeeting(clientno, meetingId, members, isSpeak, isListen, disNumber,
                                                           sdkuserdata, serveruserdata, serverjsondata);
  QUV_LOG(StrictLevel(ret),
          "ret=%d,clientno=%u,meetingId=%s,members=%s,isSpeak=%d,isListen=%d,disNumber=%s,sdkuserdata=%s,"
          "serveruserdata=%s,serverjsondata=%s\n",
          ret, ClientNo(clientno), Text(meetingId), Text(members), isSpeak ? 1 : 0, isListen ? 1 : 0, Text(disNumber),
          Text(sdkuserdata), Text(serveruserdata), Text(serverjsondata));
  return ret;
}

int deleteMemberMultiMediaMeeting(uint32_t* clientno, int32_t voiceOrVideo, const char* meetingId,
                                  const char* member, bool isVoIP) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_deleteMemberMultiMediaMeeting(clientno, voiceOrVideo, meetingId, member, isVoIP);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,voiceOrVideo=%d,meetingId=%s,member=%s,isVoIP=%d\n", ret,
          ClientNo(clientno), voiceOrVideo, Text(meetingId), Text(member), isVoIP ? 1 : 0);
  return ret;
}

int createInterphoneMeeting(uint32_t* clientno, const char** members, int32_t membercount, int32_t voiceMode,
                            bool autoDelete) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_createInterphoneMeeting(clientno, members, membercount, voiceMode, autoDelete);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,members=%p,membercount=%d,voiceMode=%d,autoDelete=%d\n", ret,
          ClientNo(clientno), static_cast<const void*>(members), membercount, voiceMode, autoDelete ? 1 : 0);
  return ret;
}

int controlInterphoneMic(uint32_t* clientno, bool isControl, const char* meetingId) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_controlInterphoneMic(clientno, isControl, meetingId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,isControl=%d,meetingId=%s\n", ret, ClientNo(clientno),
          isControl ? 1 : 0, Text(meetingId));
  return ret;
}

int publishVideo(uint32_t* clientno, const char* meetingId) {
  return PublishVideo(clientno, meetingId, kPublishProtoType);
}

int unpublishVideo(uint32_t* clientno, const char* meetingId) {
  return PublishVideo(clientno, meetingId, kUnpublishProtoType);
}
