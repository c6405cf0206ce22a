// Flat media settings: audio processing, codecs, H.264 level and profile,
// views and bit rates, statistics, snapshots and recordings of a call.
#include <string>
#include <vector>

#include "QorClient/FlatCallShape.h"
#include "call/QuvCallStateMachine.h"

using vantor::ERR_FLAT_NO_CORE;
using vantor::flatcall::Level;
using vantor::flatcall::Text;

void setSrcExtIp(const char* ip) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return;
  core->parlix_core_setSrcExtIp(ip);
  QUV_LOG_INFO("ip=%s \n", Text(ip));
}

int setAudioConfigEnabled(int32_t type, bool enabled, int32_t mode) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setAudioConfigEnabled(type, enabled, mode);
  QUV_LOG(Level(ret), "ret=%d,type=%d,enabled=%d,mode=%d \n", ret, type, enabled ? 1 : 0, mode);
  return ret;
}

int getAudioConfigEnabled(int32_t type, bool* enabled, int32_t* mode) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getAudioConfigEnabled(type, enabled, mode);
  QUV_LOG(Level(ret), "ret=%d,type=%d,enabled=%d,mode=%d\n", ret, type,
          enabled != nullptr ? (*enabled ? 1 : 0) : -1, mode != nullptr ? *mode : -1);
  return ret;
}

int setCodecEnabled(int32_t type, bool enabled) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setCodecEnabled(type, enabled);
  QUV_LOG(Level(ret), "ret=%d,type=%d,enabled=%d \n", ret, type, enabled ? 1 : 0);
  return ret;
}

bool getCodecEnabled(int32_t type) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) {
    QUV_LOG_INFO("ret=%d", 0);
    return false;
  }
  const bool on = core->callStateMachine()->getCodecEnabled(type);
  QUV_LOG_INFO("ret=%d,type=%d \n", on ? 1 : 0, type);
  return on;
}

int setCodecEnabledPolicy(int32_t policy) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setCodecEnabledPolicy(policy);
  QUV_LOG(Level(ret), "ret=%d,type=%d\n", ret, policy);
  return ret;
}

int setCodecNack(int32_t bAudioNack, int32_t bVideoNack) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setCodecNack(bAudioNack, bVideoNack);
  QUV_LOG(Level(ret), "ret=%d,bAudioNack=%d,bVideoNack=%d\n", ret, bAudioNack, bVideoNack);
  return ret;
}

int getCodecNack(int32_t* bAudioNack, int32_t* bVideoNack) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getCodecNack(bAudioNack, bVideoNack);
  QUV_LOG(Level(ret), "ret=%d,bAudioNack=%d,bVideoNack=%d\n", ret, bAudioNack != nullptr ? *bAudioNack : -1,
          bVideoNack != nullptr ? *bVideoNack : -1);
  return ret;
}

int setCodecRed(int32_t bAudioRed) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setCodecRed(bAudioRed);
  QUV_LOG(Level(ret), "ret=%d,bAudioRed=%d\n", ret, bAudioRed);
  return ret;
}

int getCodecRed(int32_t* bAudioRed) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getCodecRed(bAudioRed);
  QUV_LOG(Level(ret), "ret=%d,bAudioRed=%d\n", ret, bAudioRed != nullptr ? *bAudioRed : -1);
  return ret;
}

int setRequestKeyFrameMode(int32_t mode) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setRequestKeyFrameMode(mode);
  QUV_LOG(Level(ret), "ret=%d,mode=%d\n", ret, mode);
  return ret;
}

int setLevelIdc(int32_t width, int32_t height, float fps, int32_t level) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setLevelIdc(width, height, fps, level);
  QUV_LOG(Level(ret), "ret=%d,width=%d,height=%d,fps=%f,level=%d\n", ret, width, height, static_cast<double>(fps),
          level);
  return ret;
}

int setSDPProfile(int32_t profileIndication, int32_t profileCompatibility) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setSDPProfile(profileIndication, profileCompatibility);
  QUV_LOG(Level(ret), "ret=%d,profileIndication=%02X,profileCompatibility=%02X\n", ret,
          static_cast<unsigned>(profileIndication), static_cast<unsigned>(profileCompatibility));
  return ret;
}

int setProtoRouter(bool enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setProtoRouter(enable);
  QUV_LOG(Level(ret), "ret=%d,enable=%d\n", ret, enable ? 1 : 0);
  return ret;
}

int getCallStatistics(const char* callid, bool bVideo, vantor::CallStatistics* statistics) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getCallStatistics(callid, bVideo, statistics);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,bVideo=%d,statistics=%p\n", ret, Text(callid), bVideo ? 1 : 0,
          static_cast<void*>(statistics));
  return ret;
}

int getStatsReports(const char** reportsJsonOut) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  thread_local std::string t_report;
  std::string copy;
  const int ret = machine->getStatsReports(nullptr, &copy);
  t_report.swap(copy);
  if (reportsJsonOut != nullptr) *reportsJsonOut = t_report.c_str();
  QUV_LOG(Level(ret), "ret=%d,reportsJsonOut=%p\n", ret, static_cast<const void*>(reportsJsonOut));
  return ret;
}

int setVideoView(int32_t view, int32_t localView, int32_t remoteShareView, int32_t localShareView) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setVideoView(view, localView, remoteShareView, localShareView);
  QUV_LOG(Level(ret), "ret=%d,view=%d,localView=%d,remoteShareview=%d,localShareView=%d \n", ret, view, localView,
          remoteShareView, localShareView);
  return ret;
}

int setVideoViewAttribute(int32_t width, int32_t height) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setVideoViewAttribute(width, height);
  QUV_LOG(Level(ret), "ret=%d,width=%d,height=%d \n", ret, width, height);
  return ret;
}

int setVideoAutoMode(int32_t width, int32_t height, int32_t targetBitrate) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setVideoAutoMode(width, height, targetBitrate);
  QUV_LOG(Level(ret), "ret=%d,width=%d,height=%d,targetBitrate=%d\n", ret, width, height, targetBitrate);
  return ret;
}

int resetVideoView(const char* callid, int32_t view, int32_t localView) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->resetVideoViews(callid, view, localView);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,view=%d,localView=%d \n", ret, Text(callid), view, localView);
  return ret;
}

void setVideoBitRates(int32_t bitrates) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr) core->callStateMachine()->setVideoBitRates(bitrates);
}

void setAudioCodecPacsizeScale(float scale) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr) core->callStateMachine()->setAudioCodecPacsizeScale(scale);
}

int setNatTraversal(bool bNatP2P) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setNatTraversal(bNatP2P);
  QUV_LOG(Level(ret), "ret=%d,bNatP2P=%d\n", ret, bNatP2P ? 1 : 0);
  return ret;
}

int getNatTraversal(bool* bNatP2P) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getNatTraversal(bNatP2P);
  QUV_LOG(Level(ret), "ret=%d,bNatP2P=%d\n", ret, bNatP2P != nullptr ? (*bNatP2P ? 1 : 0) : -1);
  return ret;
}

int setStunServer(const char* server, int32_t port) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setStunServer(server, port);
  QUV_LOG(Level(ret), "ret=%d,server=%s,port=%d\n", ret, Text(server), port);
  return ret;
}

int requestSwitchCallMediaType(const char* callid, int32_t video) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->requestSwitchCallMediaType(callid, video);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,video=%d\n", ret, Text(callid), video);
  return ret;
}

int responseSwitchCallMediaType(const char* callid, int32_t video) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->responseSwitchCallMediaType(callid, video);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,video=%d\n", ret, Text(callid), video);
  return ret;
}

int getCallType(const char* callid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getCallType(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}

int getLocalVideoSnapshot(const char* callid, const char* fileName) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->saveLocalVideoSnapshot(callid, fileName);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,fileName=%s\n", ret, Text(callid), Text(fileName));
  return ret;
}

int getLocalVideoSnapshotEx(const char* callid, unsigned char** buf, int32_t* size, int32_t* width,
                            int32_t* height) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  thread_local std::vector<unsigned char> t_picture;
  const int ret = machine->getLocalVideoSnapshot(callid, buf, size, width, height, &t_picture);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,buf=%p,size=%d,width=%d,height=%d\n", ret, Text(callid),
          static_cast<void*>(buf), size != nullptr ? *size : -1, width != nullptr ? *width : -1,
          height != nullptr ? *height : -1);
  return ret;
}

int getRemoteVideoSnapshot(const char* callid, const char* fileName) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->saveRemoteVideoSnapshot(callid, fileName);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,fileName=%s\n", ret, Text(callid), Text(fileName));
  return ret;
}

int getRemoteVideoSnapshotEx(const char* callid, unsigned char** buf, int32_t* size, int32_t* width,
                             int32_t* height) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  thread_local std::vector<unsigned char> t_picture;
  const int ret = machine->getRemoteVideoSnapshot(callid, buf, size, width, height, &t_picture);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,buf=%p,size=%d,width=%d,height=%d\n", ret, Text(callid),
          static_cast<void*>(buf), size != nullptr ? *size : -1, width != nullptr ? *width : -1,
          height != nullptr ? *height : -1);
  return ret;
}

int startRecordRemoteVideo(const char* callid, const char* fileName) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRecordRemoteVideo(callid, fileName);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,fileName=%s\n", ret, Text(callid), Text(fileName));
  return ret;
}

int stopRecordRemoteVideo(const char* callid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopRecordRemoteVideo(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}

int startRecordLocalVideo(const char* callid, const char* fileName) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRecordLocalVideo(callid, fileName);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,fileName=%s\n", ret, Text(callid), Text(fileName));
  return ret;
}

int stopRecordLocalVideo(const char* callid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopRecordLocalVideo(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}

int startRecordScreen(const char* callid, const char* fileName, int32_t bitrate, int32_t fps, int32_t type) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRecordScreen(callid, fileName, bitrate, fps, type);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,fileName=%s,bitrate=%d,fps=%d,type=%d\n", ret, Text(callid), Text(fileName),
          bitrate, fps, type);
  return ret;
}

int startRecordScreenEx(const char* callid, const char* fileName, int32_t bitrate, int32_t fps, int32_t type,
                        int32_t left, int32_t top, int32_t width, int32_t height) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRecordScreenEx(callid, fileName, bitrate, fps, type, left, top, width, height);
  QUV_LOG(Level(ret),
          "ret=%d,callid=%s,fileName=%s,bitrate=%d,fps=%d,type=%d,left=%d,top=%d,width=%d,height=%d\n", ret,
          Text(callid), Text(fileName), bitrate, fps, type, left, top, width, height);
  return ret;
}

int stopRecordScreen(const char* callid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopRecordScreen(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}
