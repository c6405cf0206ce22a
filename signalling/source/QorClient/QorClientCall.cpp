// Flat call functions: placing, answering, holding and ending calls, their
// user data, loudspeaker, mute and camera switches.
#include <cstring>
#include <string>

#include "QorClient/FlatCallShape.h"
#include "QuvMedia.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"

using vantor::ERR_FLAT_NO_CORE;
using vantor::flatcall::Level;
using vantor::flatcall::Text;

int setAndroidObjects(void* javaVM, void* env, void* context) {
  QUV_LOG_INFO("javaVM=%p,env=%p,context=%p \n", javaVM, env, context);
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr && core->callStateMachine() != nullptr) {
    return core->callStateMachine()->do_QuvMedia_set_android_objects(javaVM, env, context);
  }
  return QuvMedia_set_android_objects(javaVM, env, context);
}

int makeCallBack(uint32_t* clientno, const char* caller, const char* called, const char* callerDisplay,
                 const char* calledDisplay, const char* userdata, int32_t maxCallTime) {
  QOR_FLAT_CORE(core);
  const int ret =
      core->parlix_makeCallBack(clientno, caller, called, callerDisplay, calledDisplay, userdata, maxCallTime);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,caller=%s,called=%s,callerDisplay=%s,calledDisplay=%s,userdata=%s,maxCallTime=%d \n",
          ret, vantor::flatcall::ClientNo(clientno), Text(caller), Text(called), vantor::TraceHidden(callerDisplay),
          vantor::TraceHidden(calledDisplay), vantor::TracePairs(userdata).c_str(), maxCallTime);
  return ret;
}

int makeCall(const char** OutCallid, int32_t callType, const char* called, const char* toThird, bool flag) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_makeCall(OutCallid, callType, called, 0, toThird, "", flag, 3);
  QUV_LOG(Level(ret), "ret=%d,callType=%d,OutCallid=%s,called=%s \n", ret, callType,
          Text(OutCallid != nullptr ? *OutCallid : nullptr), Text(called));
  return ret;
}

int acceptCall(const char* callid, int32_t callType) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_acceptCall(callid, callType);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,callType=%d \n", ret, Text(callid), callType);
  return ret;
}

int alertingCall(const char* callid) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_alertingCall(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}

int releaseCall(const char* callid, int32_t reason) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_releaseCall(callid, reason, 0);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,reason=%d \n", ret, Text(callid), reason);
  return ret;
}

int pauseCall(const char* callid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->pauseCall(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}

int resumeCall(const char* callid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->resumeCall(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}

void setSipCallTimeout(int32_t seconds) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr) core->callStateMachine()->setSipCallTimeout(seconds);
}

int sendDTMF(const char* callid, char dtmf) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->sendDTMF(callid, dtmf);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,dtmf=%c\n", ret, Text(callid), dtmf);
  return ret;
}

int setUserData(int32_t type, const char* data) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setUserData(type, data, false);
  QUV_LOG(Level(ret), "ret=%d,type=%d,data=%s\n", ret, type, vantor::TracePairs(data).c_str());
  return ret;
}

int appendUserData(int32_t type, const char* data) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setUserData(type, data, true);
  QUV_LOG(Level(ret), "ret=%d,type=%d,data=%s\n", ret, type, vantor::TracePairs(data).c_str());
  return ret;
}

int getUserData(int32_t type, char* buffer, int32_t buflen, const char* callid, const char** outBuf) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  thread_local std::string t_text;
  std::string copy;
  const int ret = machine->getUserData(type, buffer, buflen, callid, nullptr, outBuf != nullptr ? &copy : nullptr);
  if (outBuf != nullptr && ret == 0 && (type == 2 || type == 3)) {
    t_text.swap(copy);
    *outBuf = t_text.c_str();
  }
  // The buffer is the caller's output: it holds text only after a success,
  // and never more than buflen bytes.
  const std::string written =
      ret == 0 && buffer != nullptr && buflen > 0 ? std::string(buffer, strnlen(buffer, static_cast<size_t>(buflen))) : "";
  QUV_LOG(Level(ret), "ret=%d,type=%d,buffer=%s,buflen=%d,callid=%s,outBuf=%p\n", ret, type,
          vantor::TracePairs(written.c_str()).c_str(), buflen, Text(callid), static_cast<const void*>(outBuf));
  return ret;
}

const char* getCurrentCall() {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) {
    QUV_LOG_INFO("ret=%d", 0);
    return nullptr;
  }
  thread_local std::string t_callid;
  std::string id;
  if (!core->callStateMachine()->currentCallId(&id)) return nullptr;
  t_callid.swap(id);
  return t_callid.c_str();
}

int enableLoudsSpeaker(bool enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->enableLoudsSpeaker(enable);
  QUV_LOG(Level(ret), "ret=%d,enable=%d \n", ret, enable ? 1 : 0);
  return ret;
}

bool getLoudsSpeakerStatus() {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) {
    QUV_LOG_INFO("ret=%d", 0);
    return false;
  }
  const bool on = core->callStateMachine()->getLoudsSpeakerStatus();
  QUV_LOG_INFO("ret=%d \n", on ? 1 : 0);
  return on;
}

int setMute(bool enable) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_setMute(enable);
  QUV_LOG(Level(ret), "ret=%d,enable=%d \n", ret, enable ? 1 : 0);
  return ret;
}

bool getMuteStatus() {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) {
    QUV_LOG_INFO("ret=%d", 0);
    return false;
  }
  const bool mute = core->callStateMachine()->getMuteStatus();
  QUV_LOG_INFO("ret=%d \n", mute ? 1 : 0);
  return mute;
}

int setSoftMute(const char* callid, bool enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setSoftMute(callid, enable);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,enable=%d \n", ret, Text(callid), enable ? 1 : 0);
  return ret;
}

int getSoftMuteStatus(const char* callid, bool* bMute) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getSoftMuteStatus(callid, bMute);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,bMute=%d \n", ret, Text(callid), bMute != nullptr ? (*bMute ? 1 : 0) : -1);
  return ret;
}

int resetMicCapture(const char* callid, bool enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setMicCapture(callid, enable);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,enable=%d \n", ret, Text(callid), enable ? 1 : 0);
  return ret;
}

int setSoftSpeak(const char* callid, bool enable) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_setSoftSpeak(callid, enable);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,enable=%d \n", ret, Text(callid), enable ? 1 : 0);
  return ret;
}

int setLocalCamera(const char* callid, bool enable) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("callid=%s, enable=%d \n", Text(callid), enable ? 1 : 0);
  const int ret = core->parlix_setLocalCamera(callid, enable);
  QUV_LOG(Level(ret), "ret=%d", ret);
  return ret;
}

int getLocalCamera(bool* enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getLocalCamera(enable);
  QUV_LOG(Level(ret), "ret=%d,enable=%d \n", ret, enable != nullptr ? (*enable ? 1 : 0) : -1);
  return ret;
}
