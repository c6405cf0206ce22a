// One-to-one calls and their options.
#include "client/QuvsdkCallExports.h"

#include <cstring>
#include <mutex>
#include <string>

#include "Utility/SdkStrings.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallTypes.h"
#include "client/ClientQor.h"
#include "client/QuvsdkDeviceExports.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkShareExports.h"
#include "client/SnMgr.h"

namespace {

constexpr int kLogPointBase = 57000;

using quvsdk::exports::CoreResult;
using quvsdk::exports::Flag;
using quvsdk::exports::Text;

constexpr int kErrCallBusy = 170486;
constexpr int kErrNullArgument = 170002;
constexpr int kErrNoSuchKey = 170005;
constexpr int32_t kOutgoingUserData = 2;
constexpr int32_t kClearedCallType = -1;
static_assert(sizeof(_QuvCallStatistics) == sizeof(vantor::CallStatistics), "the record passes whole");

// Stops a ring or ring-back tone that may be playing.
void StopRing() { quvsdk::CClientQor::instance().StopPlay(); }

// A new call starts with the microphone on.
void UnmuteForCall(const char* function) {
  const bool muted = GetMuteStatus();
  QUVSDK_LOG("      %s, isMute:%d", function, Flag(muted));
  if (muted) SetMute(false);
}

int PlaceCall(const char* function, char** callIdOut, int callType, const char* called, const char* toThird) {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  if (!client.TryEnterCall()) return kErrCallBusy;
  UnmuteForCall(function);
  const std::string pairs = "tel=" + client.m_sSelfPhoneNumber + ";" + "nickname=" + client.m_sSelfName + ";";
  setUserData(kOutgoingUserData, pairs.c_str());
  appendUserData(kOutgoingUserData, client.m_sUserCustomData.c_str());
  const char* callId = nullptr;
  const int ret = makeCall(&callId, callType, called, toThird != nullptr ? toThird : "", false);
  if (callIdOut != nullptr) *callIdOut = const_cast<char*>(callId);
  if (toThird == nullptr) {
    QUVSDK_LOG("      %s nRet:%d,callType:%d,called:%s ", function, ret, callType, Text(called));
  } else {
    QUVSDK_LOG("      %s nRet:%d,callType:%d,called:%s, toThird:%s ", function, ret, callType, Text(called), toThird);
  }
  if (ret != 0) {
    client.SetInCall(false);
  } else if (callId != nullptr) {
    const std::string user = client.GetUserId();
    quvsdk::CSnMgr::instance().SetMediaCallInfo(callId, callType, called != nullptr ? called : "", user.c_str());
  }
  return ret;
}

// The value of `key` among ";"-closed "key=value" pairs; false when no pair
// has that key.
bool FindPair(const std::string& text, const std::string& key, std::string* value) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const size_t eq = text.find('=', start);
    if (eq != std::string::npos && eq < end && text.compare(start, eq - start, key) == 0 && eq - start == key.size()) {
      *value = text.substr(eq + 1, end - eq - 1);
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

QUVSDK_API int MakeCall(char** callIdOut, int callType, const char* called) {
  return PlaceCall(__FUNCTION__, callIdOut, callType, called, nullptr);
}

QUVSDK_API int MakeCallEx(char** callIdOut, int callType, const char* called, const char* toThird) {
  return PlaceCall(__FUNCTION__, callIdOut, callType, called, toThird != nullptr ? toThird : "");
}

QUVSDK_API int MakeCallBack(int* serialOut, const char* caller, const char* called, const char* callerDisplay,
                            const char* calledDisplay) {
  int32_t serial = quvsdk::CSnMgr::instance().SetMakeCallBack(caller, called, callerDisplay, calledDisplay);
  if (serialOut != nullptr) *serialOut = serial;
  const int ret = makeCallBack(quvsdk::exports::AsClientNo(&serial), caller, called, callerDisplay, calledDisplay,
                               nullptr, 0);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,caller:%s,called:%s", __FUNCTION__, ret, serial, Text(caller),
             Text(called));
  return ret;
}

QUVSDK_API int AcceptCall(const char* callId) {
  QUVSDK_LOG("      %s  callId:%s ", __FUNCTION__, Text(callId));
  StopRing();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  if (!client.TryEnterCall()) return kErrCallBusy;
  const int ret = acceptCall(callId, 0);
  // No call was taken, so no release will come to free the flag.
  if (ret != 0) client.SetInCall(false);
  return ret;
}

QUVSDK_API int ReleaseCall(const char* callId, int reason) {
  QUVSDK_LOG("      %s  callId:%s  reason:%d ", __FUNCTION__, Text(callId), reason);
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  bool current = false;
  std::string conference;
  {
    std::lock_guard<std::mutex> guard(client.m_callLock);
    if (callId != nullptr && !client.m_sCurrentCallId.empty() && client.m_sCurrentCallId == callId) {
      current = true;
      conference.swap(client.m_sVideoConferenceId);
    }
  }
  if (current) {
    if (!conference.empty()) {
      releaseCallVideoConference(conference.c_str(), quvsdk::ShortenConfId(conference).c_str());
    }
    UnmuteForCall(__FUNCTION__);
    StopRecordScreen(callId);
    StopRecordLocalVideo(callId);
    StopRecordRemoteVideo(callId);
  }
  StopRing();
  if (callId != nullptr) {
    const std::string user = client.GetUserId();
    quvsdk::CSnMgr::instance().SetMediaCallInfo(callId, kClearedCallType, "", user.c_str());
  }
  return releaseCall(callId, reason);
}

QUVSDK_API int PauseCall(const char* callId) {
  const int ret = pauseCall(callId);
  QUVSDK_LOG("      %s nRet:%d, callId:%s", __FUNCTION__, ret, Text(callId));
  return ret;
}

QUVSDK_API int ResumeCall(const char* callId) {
  const int ret = resumeCall(callId);
  QUVSDK_LOG("      %s nRet:%d, callId:%s", __FUNCTION__, ret, Text(callId));
  return ret;
}

QUVSDK_API int SendDTMF(const char* callId, char dtmf) {
  const int ret = sendDTMF(callId, dtmf);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, dtmf:%c", __FUNCTION__, ret, Text(callId), dtmf);
  return ret;
}

QUVSDK_API int RequestSwitchCallMediaType(const char* callId, int video) {
  const int ret = requestSwitchCallMediaType(callId, video);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, video:%d", __FUNCTION__, ret, Text(callId), video);
  return ret;
}

QUVSDK_API int ResponseSwitchCallMediaType(const char* callId, int video) {
  const int ret = responseSwitchCallMediaType(callId, video);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, video:%d", __FUNCTION__, ret, Text(callId), video);
  return ret;
}

namespace {

// A looked-up value as the trace may show it.
std::string Shown(const char* key, const std::string& value) {
  if (vantor::IsSecretKey(key)) return vantor::TraceHidden(value.c_str());
  if (vantor::IsPersonalKey(key)) return vantor::TraceLength(value.c_str());
  return value;
}

}  // namespace

QUVSDK_API int GetCallData(const char* key, char* valueOut) {
  if (key == nullptr || valueOut == nullptr) {
    QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, kErrNullArgument);
    return kErrNullArgument;
  }
  const std::string data = quvsdk::CClientQor::instance().m_AnsweredUserData;
  // The peer's data may carry the meeting password ("confpwd=") and other
  // secrets: the trace shows them as the rest of the SDK does.
  const std::string shown = vantor::TracePairs(data.c_str());
  QUVSDK_LOG("      %s, bugString===:%s", __FUNCTION__, shown.c_str());
  if (data.find(key) == std::string::npos) {
    QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, kErrNoSuchKey);
    return kErrNoSuchKey;
  }
  std::string value;
  if (FindPair(data, key, &value)) {
    const size_t length = value.size() < QUVSDK_CALL_DATA_MAX ? value.size() : QUVSDK_CALL_DATA_MAX;
    std::memcpy(valueOut, value.data(), length);
    valueOut[length] = '\0';
  }
  QUVSDK_LOG("      %s nRet:%d,bugString:%s, key:%s, valueData:%s", __FUNCTION__, 0, shown.c_str(), key,
             Shown(key, value).c_str());
  return 0;
}

QUVSDK_API int GetCallMemberUUID(const char** selfUuidOut, const char** partnerUuidOut) {
  const char* self = nullptr;
  const char* partner = nullptr;
  const int ret = getCallMemberUUID(&self, &partner);
  if (ret == 0) {
    if (selfUuidOut != nullptr) *selfUuidOut = self;
    if (partnerUuidOut != nullptr) *partnerUuidOut = partner;
  }
  QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, ret);
  return ret;
}

QUVSDK_API int GetCallStatistics(const char* callId, bool bVideo, _QuvCallStatistics* statistics) {
  vantor::CallStatistics got{};
  const int ret = getCallStatistics(callId, bVideo, &got);
  if (ret == 0 && statistics != nullptr) std::memcpy(statistics, &got, sizeof got);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, bVideo:%d", __FUNCTION__, ret, Text(callId), Flag(bVideo));
  return ret;
}

QUVSDK_API int GetCallType(const char* callId) {
  const int type = getCallType(callId);
  QUVSDK_LOG("      %s nRet:%d, callId:%s", __FUNCTION__, type, Text(callId));
  return type;
}

QUVSDK_API const char* GetCurrentCall() {
  const char* callId = getCurrentCall();
  QUVSDK_LOG("      %s callId:%s", __FUNCTION__, Text(callId));
  return callId;
}

QUVSDK_API int SetSipCallTimeout(int timeout) {
  QUVSDK_LOG("      %s timeout:%d", __FUNCTION__, timeout);
  setSipCallTimeout(timeout);
  return CoreResult();
}

QUVSDK_API int SetRing(const char* fileName) {
  if (fileName == nullptr) return kErrNullArgument;
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sRingFileName = fileName;
  QUVSDK_LOG("      %s  m_sRingFileName:%s", __FUNCTION__, client.m_sRingFileName.c_str());
  return 0;
}

QUVSDK_API int SetRingback(const char* fileName) {
  if (fileName == nullptr) return kErrNullArgument;
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sRingbackFileName = fileName;
  QUVSDK_LOG("      %s  m_sRingbackFileName:%s", __FUNCTION__, client.m_sRingbackFileName.c_str());
  return 0;
}

QUVSDK_API int SetSDPProfile(int profileIndication, int profileCompatibility) {
  const int ret = setSDPProfile(profileIndication, profileCompatibility);
  QUVSDK_LOG("      %s nRet:%d, profileIndication:%d, profileCompatibility:%d", __FUNCTION__, ret,
             profileIndication, profileCompatibility);
  return ret;
}

QUVSDK_API int SetNatTraversal(bool bNatP2P) {
  const int ret = setNatTraversal(bNatP2P);
  QUVSDK_LOG("      %s nRet:%d, bNatP2P:%d", __FUNCTION__, ret, Flag(bNatP2P));
  return ret;
}

QUVSDK_API int SetMediaPacketTimeout(int timeout) {
  QUVSDK_LOG("      %s timeout:%d", __FUNCTION__, timeout);
  setMediaPacketTimeout(timeout);
  return CoreResult();
}
