// Flat member-video, live-stream and meeting functions.
#include "QorClient/FlatCallShape.h"
#include "call/QuvCallStateMachine.h"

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
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,url=%s,back=%p\n", ret, handle, Text(url),
          reinterpret_cast<void*>(back));
  return ret;
}

int pushLiveStream(void* handle, const char* url, vantor::LiveStreamNetworkStatusCallback back) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  vantor::g_onPushLiveStreamNetworkStatus_Qor = back;
  const int ret = machine->pushLiveStream(handle, url);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,url=%s,back=%p\n", ret, handle, Text(url),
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
