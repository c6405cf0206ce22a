// Call and media events that are not call states: pauses, missing devices
// and peer-to-peer recording answers go through the callback queue; DTMF,
// media frames, energy, ratios, floor status and the make-callback result
// reach the VoIP structure at once. The frame forwarders run once per media
// frame: one member test, one call, no line unless the member is missing.
#include <string>

#include "Utility/SdkLog.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/SdkAdapters.h"
#include "client/SnMgr.h"

namespace quvsdk {
namespace {

#define CALL_NAME(name) "quvsdk::CClientQor::" name

const char* Show(const char* text) { return text != nullptr ? text : "null"; }

const VoIPCallBackInterface* Voip() { return g_VoipCallBackInterface.load(std::memory_order_acquire); }

void Queue(CCallBackEvent& event) {
  CClientQor& client = CClientQor::instance();
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

// The table and member of a queued adapter: false (with its line) when
// either is missing.
template <typename Member>
bool HasMember(const VoIPCallBackInterface* voip, Member VoIPCallBackInterface::*member, const char* name,
               const char* memberName) {
  if (!CheckCallBackInterface(voip, kGroupVoip)) return false;
  if (voip->*member == nullptr) {
    WriteSdkLog(__LINE__, "      %s %s == NULL", name, memberName);
    return false;
  }
  return true;
}

void QueueCallEvent(uint32_t code, const char* callId, int type, int reason) {
  CCallBackEvent event;
  event.code = code;
  event.text6 = callId != nullptr ? callId : "";
  event.type = static_cast<uint32_t>(type);
  event.reason = reason;
  Queue(event);
}

void QueueRecordAnswer(uint32_t code, const char* name, uint32_t matchKey, const char* callId, int reason,
                       const char* jsonContent) {
  WriteSdkLog(__LINE__, "      %s matchKey:%u, callId:%s, reason:%d, jsonContent:%s", name, matchKey, Show(callId),
              reason, Show(jsonContent));
  CCallBackEvent event;
  event.code = code;
  event.clientNo = matchKey;
  event.text6 = callId != nullptr ? callId : "";
  event.reason = reason;
  event.text9 = jsonContent != nullptr ? jsonContent : "";
  Queue(event);
}

using RecordMember = void (*VoIPCallBackInterface::*)(int, const char*, int, const char*);

void DeliverRecordAnswer(const CCallBackEvent& event, const char* name, RecordMember member, const char* memberName) {
  WriteSdkLog(__LINE__, "      %s matchKey:%u, callId:%s, reason:%d", name, event.clientNo, event.text6.c_str(),
              event.reason);
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, member, name, memberName)) return;
  (voip->*member)(static_cast<int>(event.clientNo), event.text6.c_str(), event.reason, event.text9.c_str());
}

}  // namespace

// --- queued adapters ---

void CClientQor::onCallPaused(const char* callId, int type, int reason) {
  static constexpr const char* kName = CALL_NAME("onCallPaused");
  WriteSdkLog(__LINE__, "      %s callId:%s, type:%d, reason:%d", kName, Show(callId), type, reason);
  if (!HasMember(Voip(), &VoIPCallBackInterface::pfonCallPaused, kName, "pfonCallPaused")) return;
  QueueCallEvent(kEvtCallPaused, callId, type, reason);
}

void CClientQor::onCallResumed(const char* callId, int type, int reason) {
  static constexpr const char* kName = CALL_NAME("onCallResumed");
  WriteSdkLog(__LINE__, "      %s callId:%s, type:%d, reason:%d", kName, Show(callId), type, reason);
  if (!HasMember(Voip(), &VoIPCallBackInterface::pfonCallResumed, kName, "pfonCallResumed")) return;
  QueueCallEvent(kEvtCallResumed, callId, type, reason);
}

void CClientQor::onNoCamera(const char* callId) {
  static constexpr const char* kName = CALL_NAME("onNoCamera");
  WriteSdkLog(__LINE__, "      %s callId:%s", kName, Show(callId));
  if (!HasMember(Voip(), &VoIPCallBackInterface::pfonNoCamera, kName, "pfonNoCamera")) return;
  QueueCallEvent(kEvtNoCamera, callId, 0, 0);
}

void CClientQor::onNoMicRecording(const char* callId, int reason) {
  static constexpr const char* kName = CALL_NAME("onNoMicRecording");
  WriteSdkLog(__LINE__, "      %s callId:%s, reason:%d", kName, Show(callId), reason);
  if (!HasMember(Voip(), &VoIPCallBackInterface::pfonNoMicRecording, kName, "pfonNoMicRecording")) return;
  QueueCallEvent(kEvtNoMicRecording, callId, 0, reason);
}

void CClientQor::onStartRecordP2P(uint32_t matchKey, const char* callId, int reason, const char* jsonContent) {
  QueueRecordAnswer(kEvtStartRecordP2P, CALL_NAME("onStartRecordP2P"), matchKey, callId, reason, jsonContent);
}
void CClientQor::onStopRecordP2P(uint32_t matchKey, const char* callId, int reason, const char* jsonContent) {
  QueueRecordAnswer(kEvtStopRecordP2P, CALL_NAME("onStopRecordP2P"), matchKey, callId, reason, jsonContent);
}
void CClientQor::onRecordP2pSwitchMember(uint32_t matchKey, const char* callId, int reason, const char* jsonContent) {
  QueueRecordAnswer(kEvtRecordP2pSwitchMember, CALL_NAME("onRecordP2pSwitchMember"), matchKey, callId, reason,
                    jsonContent);
}
void CClientQor::onRecordP2pGetFileList(uint32_t matchKey, const char* callId, int reason, const char* jsonContent) {
  QueueRecordAnswer(kEvtRecordP2pGetFileList, CALL_NAME("onRecordP2pGetFileList"), matchKey, callId, reason,
                    jsonContent);
}
void CClientQor::onRecordP2pDelete(uint32_t matchKey, const char* callId, int reason, const char* jsonContent) {
  QueueRecordAnswer(kEvtRecordP2pDelete, CALL_NAME("onRecordP2pDelete"), matchKey, callId, reason, jsonContent);
}

// --- their procedures, on a delivery thread ---

void CClientQor::onCallPausedProc(CClientQor*, CCallBackEvent& event) {
  static constexpr const char* kName = CALL_NAME("onCallPausedProc");
  WriteSdkLog(__LINE__, "      %s callId:%s", kName, event.text6.c_str());
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonCallPaused, kName, "pfonCallPaused")) return;
  voip->pfonCallPaused(event.text6.c_str(), static_cast<int>(event.type), event.reason, nullptr);
}

void CClientQor::onCallResumedProc(CClientQor*, CCallBackEvent& event) {
  static constexpr const char* kName = CALL_NAME("onCallResumedProc");
  WriteSdkLog(__LINE__, "      %s callId:%s", kName, event.text6.c_str());
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonCallResumed, kName, "pfonCallResumed")) return;
  voip->pfonCallResumed(event.text6.c_str(), static_cast<int>(event.type), event.reason, nullptr);
}

void CClientQor::onNoCameraProc(CClientQor*, CCallBackEvent& event) {
  static constexpr const char* kName = CALL_NAME("onNoCameraProc");
  WriteSdkLog(__LINE__, "      %s callId:%s", kName, event.text6.c_str());
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonNoCamera, kName, "pfonNoCamera")) return;
  voip->pfonNoCamera(event.text6.c_str());
}

void CClientQor::onNoMicRecordingProc(CClientQor*, CCallBackEvent& event) {
  static constexpr const char* kName = CALL_NAME("onNoMicRecordingProc");
  WriteSdkLog(__LINE__, "      %s callId:%s", kName, event.text6.c_str());
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonNoMicRecording, kName, "pfonNoMicRecording")) return;
  voip->pfonNoMicRecording(event.text6.c_str(), event.reason);
}

void CClientQor::onStartRecordP2PProc(CClientQor*, CCallBackEvent& event) {
  DeliverRecordAnswer(event, CALL_NAME("onStartRecordP2PProc"), &VoIPCallBackInterface::pfonStartRecordP2P,
                      "pfonStartRecordP2P");
}
void CClientQor::onStopRecordP2PProc(CClientQor*, CCallBackEvent& event) {
  DeliverRecordAnswer(event, CALL_NAME("onStopRecordP2PProc"), &VoIPCallBackInterface::pfonStopRecordP2P,
                      "pfonStopRecordP2P");
}
void CClientQor::onRecordP2pSwitchMemberProc(CClientQor*, CCallBackEvent& event) {
  DeliverRecordAnswer(event, CALL_NAME("onRecordP2pSwitchMemberProc"),
                      &VoIPCallBackInterface::pfonRecordP2pSwitchMember, "pfonRecordP2pSwitchMember");
}
void CClientQor::onRecordP2pGetFileListProc(CClientQor*, CCallBackEvent& event) {
  DeliverRecordAnswer(event, CALL_NAME("onRecordP2pGetFileListProc"),
                      &VoIPCallBackInterface::pfonRecordP2pGetFileList, "pfonRecordP2pGetFileList");
}
void CClientQor::onRecordP2pDeleteProc(CClientQor*, CCallBackEvent& event) {
  DeliverRecordAnswer(event, CALL_NAME("onRecordP2pDeleteProc"), &VoIPCallBackInterface::pfonRecordP2pDelete,
                      "pfonRecordP2pDelete");
}

// --- direct forwarders ---

void CClientQor::onMakeCallBack(uint32_t clientNo, int reason) {
  static constexpr const char* kName = CALL_NAME("onMakeCallBack");
  const FinalAnswerRecord stored(clientNo);
  WriteSdkLog(__LINE__, "      %s  clientNo:%d, reason:%d", kName, static_cast<int>(clientNo), reason);
  const VoIPCallBackInterface* voip = Voip();
  if (!CheckCallBackInterface(voip, kGroupVoip)) return;
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  if (entry->record != nullptr && voip->pfonMakeCallBack != nullptr) {
    voip->pfonMakeCallBack(clientNo, reason, static_cast<const CallBackInfo*>(entry->record));
  }
  CSnMgr::DestroyCache(entry);
}

void CClientQor::onDtmfReceived(const char* callId, int digit) {
  static constexpr const char* kName = CALL_NAME("onDtmfReceived");
  WriteSdkLog(__LINE__, "      %s  callID:%s", kName, Show(callId));
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonDtmfReceived, kName, "pfonDtmfReceived")) return;
  voip->pfonDtmfReceived(callId, static_cast<unsigned char>(digit));
}

void CClientQor::onAudioData(const char* callId, const void* data, int length, int sampleRate, int channels,
                             int flag) {
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonAudioData, CALL_NAME("onAudioData"), "pfonAudioData")) return;
  voip->pfonAudioData(callId, data, length, sampleRate, channels, static_cast<unsigned char>(flag));
}

void CClientQor::onVideoData(const char* callId, const void* data, int length, int width, int height, int flag) {
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonVideoData, CALL_NAME("onVideoData"), "pfonVideoData")) return;
  voip->pfonVideoData(callId, data, length, width, height, static_cast<unsigned char>(flag));
}

void CClientQor::onAudioCaptureData(const char* callId, const int16_t* samples, int length, int sampleRate,
                                    int channels, int flag) {
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonAudioCaptureData, CALL_NAME("onAudioCaptureData"),
                 "pfonAudioCaptureData")) {
    return;
  }
  voip->pfonAudioCaptureData(callId, samples, length, sampleRate, channels, flag);
}

void CClientQor::onVideoCaptureData(const char* callId, const void* data, int length, int width, int height,
                                    int stride, int flag) {
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonVideoCaptureData, CALL_NAME("onVideoCaptureData"),
                 "pfonVideoCaptureData")) {
    return;
  }
  voip->pfonVideoCaptureData(callId, data, length, width, height, stride, flag);
}

void CClientQor::onAudioEnergyFeedback(int averageEnergy) {
  static constexpr const char* kName = CALL_NAME("onAudioEnergyFeedback");
  WriteSdkLog(__LINE__, "      %s test ", kName);
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonAudioEnergyFeedback, kName, "pfonAudioEnergyFeedback")) return;
  WriteSdkLog(__LINE__, "      pfonAudioEnergyFeedback%s, ", kName);
  voip->pfonAudioEnergyFeedback(averageEnergy);
}

void CClientQor::onRemoteVideoRatio(const char* id, int width, int height, int isVideoConference, const char* member,
                                    const char* /*ip*/, int /*port*/) {
  static constexpr const char* kName = CALL_NAME("onRemoteVideoRatio");
  WriteSdkLog(__LINE__, "      %s  ", kName);
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonRemoteVideoRatio, kName, "pfonRemoteVideoRatio")) return;
  WriteSdkLog(__LINE__, "g_VoipCallBackInterface->pfonRemoteVideoRatio ====== 0x%p",
              reinterpret_cast<void*>(voip->pfonRemoteVideoRatio));
  voip->pfonRemoteVideoRatio(id, width, height, isVideoConference, member);
}

void CClientQor::onFloorStatusNotify(const char* callId, int reason) {
  static constexpr const char* kName = CALL_NAME("onFloorStatusNotify");
  WriteSdkLog(__LINE__, "      %s  ", kName);
  const VoIPCallBackInterface* voip = Voip();
  if (!HasMember(voip, &VoIPCallBackInterface::pfonFloorStatusNotify, kName, "pfonFloorStatusNotify")) return;
  voip->pfonFloorStatusNotify(callId, reason);
}

}  // namespace quvsdk
