// Call and media adapters of the client object: the service core calls
// them on the thread that reports the event. Events of one call arrive on
// threads of their own and may overlap, so the call fields change together
// under m_callLock.
#include <cstdlib>
#include <cstring>
#include <string>

#include "QorClient/QorClient.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkStrings.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/MessageHandlers.h"
#include "client/QuvsdkDeviceExports.h"
#include "client/QuvsdkShareExports.h"
#include "client/SdkAdapters.h"
#include "client/SnMgr.h"
#include "client/SnMgrRecords.h"

namespace quvsdk {
namespace {

constexpr int kErrNoRecord = 170098;
constexpr int kReasonBusy = 175486;
constexpr int kCallOk = 200;
constexpr int kOrdinaryCall = -1;  // the conference type of a call without a meeting

constexpr int32_t kEventProceeding = 0;
constexpr int32_t kEventAlerting = 1;
constexpr int32_t kEventAnswered = 3;
constexpr int32_t kEventReleased = 4;

// Meeting kinds of a cached call record.
constexpr int32_t kMeetingCreate = 200;
constexpr int32_t kMeetingJoin = 201;
constexpr int32_t kMeetingLeave = 202;
constexpr int32_t kMeetingInterphone = 203;
// Call types below this one are voice and video calls, which ring back.
constexpr int32_t kFirstSilentCallType = 2;

constexpr int32_t kIncomingUserData = 2;
constexpr int32_t kAnsweredUserData = 3;
constexpr int kUserDataBytes = 4097;

// Released call ids kept to recognise a late answer.
constexpr size_t kReleasedCallsKept = 256;

const char* Show(const char* text) { return text != nullptr ? text : "null"; }

const VoIPCallBackInterface* Voip() { return g_VoipCallBackInterface.load(std::memory_order_acquire); }
const MeetingCallBackInterface* Meeting() { return g_MeetingCallBackInterface.load(std::memory_order_acquire); }

VoIPCallMsg CallMessage(int32_t event, const char* callId, const VoIPCallMsg& record) {
  VoIPCallMsg msg{};
  msg.callEvent = event;
  msg.callType = record.callType;
  CopyIfShorter(msg.callId, callId);
  CopyIfShorter(msg.caller, record.caller);
  CopyIfShorter(msg.called, record.called);
  return msg;
}

std::string UserData(int32_t type, const char* callId) {
  char* buffer = static_cast<char*>(std::calloc(kUserDataBytes, 1));
  if (buffer == nullptr) return std::string();
  getUserData(type, buffer, kUserDataBytes, callId, nullptr);
  buffer[kUserDataBytes - 1] = '\0';
  std::string text = buffer;
  std::free(buffer);
  return text;
}

// Proceeding and alerting share everything but the event and the tone.
void ReportProgress(const char* name, const char* callId, int32_t event) {
  const VoIPCallBackInterface* voip = Voip();
  if (!CheckCallBackInterface(voip, kGroupVoip)) return;
  WriteSdkLog(__LINE__, "      %s callId:%s", name, Show(callId));
  VoIPCallMsg record{};
  if (!CSnMgr::instance().CopyMediaCallInfo(callId, &record)) {
    if (voip->pfnonCallEvents != nullptr) voip->pfnonCallEvents(kErrNoRecord, nullptr);
    return;
  }
  if (record.callType == kMeetingCreate || record.callType == kMeetingJoin || record.callType == kMeetingInterphone) {
    WriteSdkLog(__LINE__, "      %s callId:%s,Meeting", name, Show(callId));
    return;
  }
  if (voip->pfnonCallEvents == nullptr) {
    WriteSdkLog(__LINE__, "      %s ,pfnonCallEvents= nullptr", name);
    return;
  }
  const VoIPCallMsg msg = CallMessage(event, callId, record);
  if (event == kEventAlerting && record.callType < kFirstSilentCallType) CClientQor::instance().PlayRingback();
  voip->pfnonCallEvents(kCallOk, &msg);
}

// The meeting request of a meeting number, taken out of the cache.
CacheEntry* TakeMeetingRequest(const char* meetingNo) { return CSnMgr::instance().GetMeetingCache(meetingNo, true); }

const MeetingOpParam* RequestOf(const CacheEntry* entry) {
  return entry != nullptr ? static_cast<const MeetingOpParam*>(entry->record) : nullptr;
}

}  // namespace

bool CClientQor::SetCurrentCall(const char* callId) {
  const std::string id = callId != nullptr ? callId : "";
  std::lock_guard<std::mutex> guard(m_callLock);
  for (const std::string& released : m_releasedCalls) {
    if (released == id) return false;
  }
  m_sCurrentCallId = id;
  return true;
}

std::string CClientQor::GetCurrentCall() {
  std::lock_guard<std::mutex> guard(m_callLock);
  return m_sCurrentCallId;
}

void CClientQor::onIncomingCallReceived(int callType, int confType, const char* callId, const char* caller) {
  static constexpr const char* kName = "quvsdk::CClientQor::onIncomingCallReceived";
  WriteSdkLog(__LINE__, "      %s :%d, confType:%d, callId:%s, caller:%s", kName, callType, confType, Show(callId),
              Show(caller));
  CClientQor& client = instance();
  if (client.GetInCall()) {
    if (callId != nullptr) {
      WriteSdkLog(__LINE__, "      %s :releaseCall,reason=175486", kName);
      client.m_nRefusedBusy.store(1);
      releaseCall(callId, kReasonBusy);
    }
    return;
  }
  if (callId == nullptr) return;
  CSnMgr::instance().SetMediaCallInfo(callId, callType, client.GetAccount().c_str(), caller);
  if (!client.InJoinedConference()) client.PlayRing();
  const std::string userData = UserData(kIncomingUserData, callId);
  {
    std::lock_guard<std::mutex> guard(client.m_callLock);
    client.m_sIncomingUserData = userData;
  }
  client.AlertingCall(callId);
  if (confType == kOrdinaryCall) {
    const VoIPCallBackInterface* voip = Voip();
    if (!CheckCallBackInterface(voip, kGroupVoip) || voip->pfonCallIncoming == nullptr) return;
    CallIncomingInfo info{};
    ParseCallUserData(userData.c_str(), &info);
    info.callType = callType;
    CopyIfShorter(info.callid, callId);
    CopyIfShorter(info.caller, caller);
    voip->pfonCallIncoming(&info);
    return;
  }
  const MeetingCallBackInterface* meeting = Meeting();
  if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
  if (meeting->pfonMeetingIncoming == nullptr) {
    WriteSdkLog(__LINE__, "      %s : pfonConfIncoming", kName);
    return;
  }
  auto* info = AllocRecord<MeetingIncomingInfo>();
  ParseMeetingUserData(userData.c_str(), info);
  info->confType = confType;
  CopyIfShorter(info->callid, callId);
  CopyIfShorter(info->caller, caller);
  meeting->pfonMeetingIncoming(info);
  std::free(info);
}

void CClientQor::onCallProceeding(const char* callId) {
  ReportProgress("quvsdk::CClientQor::onCallProceeding", callId, kEventProceeding);
}

void CClientQor::onCallAlerting(const char* callId) {
  ReportProgress("quvsdk::CClientQor::onCallAlerting", callId, kEventAlerting);
}

void CClientQor::onCallAnswered(const char* callId) {
  static constexpr const char* kName = "quvsdk::CClientQor::onCallAnswered";
  WriteSdkLog(__LINE__, "      %s callId:%s", kName, Show(callId));
  CClientQor& client = instance();
  client.StopPlay();
  const std::string userData = UserData(kAnsweredUserData, callId);
  {
    // A release that overtook this answer has ended the call: it must not
    // become current again, or the client would stay busy for good.
    std::lock_guard<std::mutex> guard(client.m_callLock);
    const std::string id = callId != nullptr ? callId : "";
    for (const std::string& released : client.m_releasedCalls) {
      if (released == id) {
        WriteSdkLog(__LINE__, "      %s callId:%s already released", kName, id.c_str());
        return;
      }
    }
    client.m_sCurrentCallId = id;
    client.m_AnsweredUserData = userData;
  }
  WriteSdkLog(__LINE__, "      %s, m_AnsweredUserData:%s", kName, userData.c_str());
  VoIPCallMsg record{};
  if (!CSnMgr::instance().CopyMediaCallInfo(callId, &record)) return;
  WriteSdkLog(__LINE__, "      %s callId:%s type:%d ", kName, Show(callId), record.callType);
  const char* meetingNo = record.called;
  switch (record.callType) {
    case kMeetingCreate: {
      const MeetingCallBackInterface* meeting = Meeting();
      if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
      if (meeting->pfonCreateMultimediaMeeting == nullptr) {
        WriteSdkLog(__LINE__, "      %s, pfonCreateMultimediaMeeting= nullptr", kName);
        return;
      }
      CacheEntry* entry = TakeMeetingRequest(meetingNo);
      if (entry == nullptr) {
        meeting->pfonCreateMultimediaMeeting(-1, kErrNoRecord, nullptr);
        return;
      }
      MeetingOpParam* info = CopyMeetingRecord(RequestOf(entry));
      meeting->pfonCreateMultimediaMeeting(RequestOf(entry)->serialNo, kCallOk,
                                           reinterpret_cast<const MeetingInfo*>(info));
      std::free(info);
      CSnMgr::DestroyCache(entry);
      return;
    }
    case kMeetingJoin: {
      const MeetingCallBackInterface* meeting = Meeting();
      if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
      if (meeting->pfonJoinMeeting == nullptr) {
        WriteSdkLog(__LINE__, "      %s, pfonJoinMeeting= nullptr", kName);
        return;
      }
      meeting->pfonJoinMeeting(kCallOk, meetingNo);
      return;
    }
    case kMeetingInterphone: {
      const MeetingCallBackInterface* meeting = Meeting();
      if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
      if (meeting->pfonCreateInterphoneMeeting == nullptr) {
        WriteSdkLog(__LINE__, "      %s pfonCreateInterphoneMeeting=null", kName);
        return;
      }
      CacheEntry* entry = TakeMeetingRequest(meetingNo);
      if (entry == nullptr) {
        meeting->pfonCreateInterphoneMeeting(-1, kErrNoRecord, nullptr);
        return;
      }
      meeting->pfonCreateInterphoneMeeting(RequestOf(entry)->serialNo, kCallOk, meetingNo);
      CSnMgr::DestroyCache(entry);
      return;
    }
    default: {
      const VoIPCallBackInterface* voip = Voip();
      if (!CheckCallBackInterface(voip, kGroupVoip)) return;
      if (voip->pfnonCallEvents == nullptr) {
        WriteSdkLog(__LINE__, "      %s, pfnonCallEvents= nullptr", kName);
        return;
      }
      const VoIPCallMsg msg = CallMessage(kEventAnswered, callId, record);
      voip->pfnonCallEvents(kCallOk, &msg);
      return;
    }
  }
}

void CClientQor::onCallReleased(const char* callId, int reason, int state, int callEvent) {
  static constexpr const char* kName = "quvsdk::CClientQor::onCallReleased";
  WriteSdkLog(__LINE__, "      %s reason:%d,callId:%s, state:%d, callEvent:%d", kName, reason, Show(callId), state,
              callEvent);
  CClientQor& client = instance();
  const std::string id = callId != nullptr ? callId : "";
  bool wasCurrent = false;
  std::string videoConference;
  {
    std::lock_guard<std::mutex> guard(client.m_callLock);
    if (!id.empty()) {
      client.m_releasedCalls.push_back(id);
      if (client.m_releasedCalls.size() > kReleasedCallsKept) client.m_releasedCalls.pop_front();
    }
    if (id == client.m_sCurrentCallId) {
      wasCurrent = true;
      videoConference.swap(client.m_sVideoConferenceId);
      client.m_sIncomingUserData.clear();
      client.m_AnsweredUserData.clear();
      client.m_sCurrentCallId.clear();
    }
    if (client.m_sCurrentCallId.empty()) client.SetInCall(false);
  }
  if (wasCurrent) {
    if (!videoConference.empty()) {
      releaseCallVideoConference(videoConference.c_str(), ShortenConfId(videoConference).c_str());
    }
    if (GetMuteStatus()) SetMute(false);
    StopRecordScreen(id.c_str());
    StopRecordLocalVideo(id.c_str());
    StopRecordRemoteVideo(id.c_str());
  }
  client.StopPlay();

  CacheEntry* entry = CSnMgr::instance().GetMediaCallInfo(callId, true);
  if (entry == nullptr) return;
  const VoIPCallMsg record = *static_cast<const VoIPCallMsg*>(entry->record);
  CSnMgr::DestroyCache(entry);
  WriteSdkLog(__LINE__, "      %s, type:%d", kName, record.callType);
  const char* meetingNo = record.called;
  switch (record.callType) {
    case kMeetingCreate: {
      ReleaseVideoConference(meetingNo);
      if (reason == 0) return;
      const MeetingCallBackInterface* meeting = Meeting();
      if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
      if (meeting->pfonCreateMultimediaMeeting == nullptr) {
        WriteSdkLog(__LINE__, "      %s, pfonCreateMultimediaMeeting= nullptr ", kName);
        return;
      }
      CacheEntry* request = TakeMeetingRequest(meetingNo);
      if (request != nullptr) {
        MeetingOpParam* info = CopyMeetingRecord(RequestOf(request));
        meeting->pfonCreateMultimediaMeeting(RequestOf(request)->serialNo, reason,
                                             reinterpret_cast<const MeetingInfo*>(info));
        std::free(info);
        CSnMgr::DestroyCache(request);
      } else if (meeting->pfonExitMeeting != nullptr) {
        meeting->pfonExitMeeting(meetingNo);
      }
      return;
    }
    case kMeetingJoin: {
      ReleaseVideoConference(meetingNo);
      if (reason == 0) return;
      const MeetingCallBackInterface* meeting = Meeting();
      if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
      if (meeting->pfonJoinMeeting == nullptr) {
        WriteSdkLog(__LINE__, "      %s, pfonJoinMeeting= nullptr", kName);
        return;
      }
      meeting->pfonJoinMeeting(reason, meetingNo);
      WriteSdkLog(__LINE__, "      %s, pfonJoinMeeting= %d", kName, reason);
      if (meeting->pfonExitMeeting != nullptr) meeting->pfonExitMeeting(meetingNo);
      return;
    }
    case kMeetingInterphone: {
      ReleaseVideoConference(meetingNo);
      const MeetingCallBackInterface* meeting = Meeting();
      if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
      if (meeting->pfonCreateInterphoneMeeting == nullptr) {
        WriteSdkLog(__LINE__, "      %s pfonCreateInterphoneMeeting=null", kName);
        return;
      }
      CacheEntry* request = TakeMeetingRequest(meetingNo);
      if (request != nullptr) {
        // The creation failed with the release: its reason is the result (a
        // clean release, 0, is a success).
        meeting->pfonCreateInterphoneMeeting(RequestOf(request)->serialNo, reason != 0 ? reason : kCallOk,
                                             meetingNo);
        CSnMgr::DestroyCache(request);
        return;
      }
      if (meeting->pfonExitInterphoneMeeting != nullptr) meeting->pfonExitInterphoneMeeting(meetingNo);
      if (meeting->pfonExitMeeting != nullptr) meeting->pfonExitMeeting(meetingNo);
      return;
    }
    case kMeetingLeave: {
      ReleaseVideoConference(meetingNo);
      WriteSdkLog(__LINE__, "      %s, ExitMeeting ", kName);
      const MeetingCallBackInterface* meeting = Meeting();
      if (!CheckCallBackInterface(meeting, kGroupMeeting)) return;
      if (meeting->pfonExitMeeting != nullptr) meeting->pfonExitMeeting(meetingNo);
      return;
    }
    default: {
      const VoIPCallBackInterface* voip = Voip();
      if (!CheckCallBackInterface(voip, kGroupVoip)) return;
      if (voip->pfnonCallEvents == nullptr) {
        WriteSdkLog(__LINE__, "      %s, pfnonCallEvents= nullptr", kName);
        return;
      }
      const VoIPCallMsg msg = CallMessage(kEventReleased, callId, record);
      voip->pfnonCallEvents(reason != 0 ? reason : kCallOk, &msg);
      return;
    }
  }
}

void CClientQor::onShareDesktopCaptureErrCode(const char* callId, const char* conferenceId, int errCode) {
  static constexpr const char* kName = "quvsdk::CClientQor::onShareDesktopCaptureErrCode";
  WriteSdkLog(__LINE__, "      %s onShareDesktopCaptureErrCode ", kName);
  const VoIPCallBackInterface* table = g_VoipCallBackInterface.load(std::memory_order_acquire);
  if (!CheckCallBackInterface(table, kGroupVoip)) return;
  if (table->pfonShareDesktopCaptureErrCode == nullptr) {
    WriteSdkLog(__LINE__, "      %s, pfonShareDesktopCaptureErrCode == NULL", kName);
    return;
  }
  WriteSdkLog(__LINE__, "      pfonShareDesktopCaptureErrCode%s, ", kName);
  table->pfonShareDesktopCaptureErrCode(callId, conferenceId, errCode);
}

void InstallCallAdapters(vantor::QorGeneralCallbacks& handlers) {
  auto install = [](auto& member, auto adapter) { __atomic_store_n(&member, adapter, __ATOMIC_RELEASE); };
  install(handlers.onIncomingCallReceived, &CClientQor::onIncomingCallReceived);
  install(handlers.onCallProceeding, &CClientQor::onCallProceeding);
  install(handlers.onCallAlerting, &CClientQor::onCallAlerting);
  install(handlers.onCallAnswered, &CClientQor::onCallAnswered);
  install(handlers.onCallReleased, &CClientQor::onCallReleased);
  install(handlers.onCallPaused, &CClientQor::onCallPaused);
  install(handlers.onCallResumed, &CClientQor::onCallResumed);
  install(handlers.onNoCamera, &CClientQor::onNoCamera);
  install(handlers.onNoMicRecording, &CClientQor::onNoMicRecording);
  install(handlers.onStartRecordP2P, &CClientQor::onStartRecordP2P);
  install(handlers.onStopRecordP2P, &CClientQor::onStopRecordP2P);
  install(handlers.onRecordP2pSwitchMember, &CClientQor::onRecordP2pSwitchMember);
  install(handlers.onRecordP2pGetFileList, &CClientQor::onRecordP2pGetFileList);
  install(handlers.onRecordP2pDelete, &CClientQor::onRecordP2pDelete);
  install(handlers.onMakeCallBack, &CClientQor::onMakeCallBack);
  install(handlers.onDtmfReceived, &CClientQor::onDtmfReceived);
  install(handlers.onAudioData, &CClientQor::onAudioData);
  install(handlers.onVideoData, &CClientQor::onVideoData);
  install(handlers.onAudioCaptureData, &CClientQor::onAudioCaptureData);
  install(handlers.onVideoCaptureData, &CClientQor::onVideoCaptureData);
  install(handlers.onAudioEnergyFeedback, &CClientQor::onAudioEnergyFeedback);
  install(handlers.onRemoteVideoRatio, &CClientQor::onRemoteVideoRatio);
  install(handlers.onFloorStatusNotify, &CClientQor::onFloorStatusNotify);
}

}  // namespace quvsdk
