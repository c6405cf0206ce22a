// Trampolines of the calls, their media and the member-video results: the
// call state machine raises them, most on a thread started for the event.
#include "QorClient/CoreCallbackHandlers.h"

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "QorClient/TrampolineCommon.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/serviceConference.h"

namespace vantor {

void incoming_call(ServiceCore* core, int callType, int confType, const char* callid, const char* caller) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onIncomingCallReceived);
  QUV_LOG(kTraceInfo, "onIncomingCallReceived=%p,callType=%d,confType=%d,callid=%s,caller=%s", reinterpret_cast<void*>(fn), callType, confType, EmptyIfNull(callid), EmptyIfNull(caller));
  if (fn != nullptr) fn(callType, confType, EmptyIfNull(callid), EmptyIfNull(caller));
}

void call_proceeding(ServiceCore* core, const char* callid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallProceeding);
  QUV_LOG(kTraceInfo, "onCallProceeding=%p,callid=%s", reinterpret_cast<void*>(fn), EmptyIfNull(callid));
  if (fn != nullptr) fn(EmptyIfNull(callid));
}

void call_alering(ServiceCore* core, const char* callid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallAlerting);
  QUV_LOG(kTraceInfo, "onCallAlerting=%p,callid=%s", reinterpret_cast<void*>(fn), EmptyIfNull(callid));
  if (fn != nullptr) fn(EmptyIfNull(callid));
}

void call_answered(ServiceCore* core, const char* callid, int bInternalCall) {
  auto fn = LoadMember(g_cbInterface.onCallAnswered);
  QUV_LOG_INFO("onCallAnswered=%p,callid=%s,bInternalCall=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid),
               bInternalCall);
  if (bInternalCall) {
    if (core != nullptr) core->conference()->ProcessCallAnswered(EmptyIfNull(callid));
  } else if (fn != nullptr) {
    fn(EmptyIfNull(callid));
  }
}

void call_released(ServiceCore* core, const char* callid, int reason, int state, int CallEvent, int bInternalCall) {
  auto fn = LoadMember(g_cbInterface.onCallReleased);
  QUV_LOG(LevelForReason(reason), "onCallReleased=%p,callid=%s,reason=%d,state=%d,CallEvent=%d,bInternalCall=%d",
          reinterpret_cast<void*>(fn), EmptyIfNull(callid), reason, state, CallEvent, bInternalCall);
  if (bInternalCall) {
    if (core != nullptr) core->conference()->ProcessCallReleased(EmptyIfNull(callid), reason, state, CallEvent);
  } else if (fn != nullptr) {
    fn(EmptyIfNull(callid), reason, state, CallEvent);
  }
}

void call_dtmfReceived(ServiceCore* core, const char* callid, int dtmf) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onDtmfReceived);
  QUV_LOG(kTraceInfo, "onDtmfReceived=%p,callid=%s,dtmf=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), dtmf);
  if (fn != nullptr) fn(EmptyIfNull(callid), dtmf);
}

void call_switchMediaTypeRequest(ServiceCore* core, const char* callid, int video, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSwitchCallMediaTypeRequest);
  QUV_LOG(LevelForReason(reason), "onSwitchCallMediaTypeRequest=%p,callid=%s,video=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), video, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), video, reason);
}

void call_switchMediaTypeResponse(ServiceCore* core, const char* callid, int video, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onSwitchCallMediaTypeResponse);
  QUV_LOG(LevelForReason(reason), "onSwitchCallMediaTypeResponse=%p,callid=%s,video=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), video, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), video, reason);
}

void call_Paused(ServiceCore* core, const char* callid, int type, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallPaused);
  QUV_LOG(LevelForReason(reason), "onCallPaused=%p,callid=%s,type=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), type, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), type, reason);
}

void call_Resumed(ServiceCore* core, const char* callid, int type, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onCallResumed);
  QUV_LOG(LevelForReason(reason), "onCallResumed=%p,callid=%s,type=%d,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), type, reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), type, reason);
}

void call_AudioData(ServiceCore* core, const char* callid, const void* data, int length, int sampleRate, int channels, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onAudioData);
  QUV_LOG(kTraceInfo, "onAudioData=%p,callid=%s,data=%p,length=%d,sampleRate=%d,channels=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(data), length, sampleRate, channels, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), data, length, sampleRate, channels, flag);
}

void call_VideoData(ServiceCore* core, const char* callid, const void* data, int length, int width, int height, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onVideoData);
  QUV_LOG(kTraceInfo, "onVideoData=%p,callid=%s,data=%p,length=%d,width=%d,height=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(data), length, width, height, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), data, length, width, height, flag);
}

void call_AudioCaptureData(ServiceCore* core, const char* callid, const int16_t* samples, int length, int sampleRate, int channels, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onAudioCaptureData);
  QUV_LOG(kTraceInfo, "onAudioCaptureData=%p,callid=%s,samples=%p,length=%d,sampleRate=%d,channels=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(samples), length, sampleRate, channels, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), samples, length, sampleRate, channels, flag);
}

void call_VideoCaptureData(ServiceCore* core, const char* callid, const void* data, int length, int width, int height, int stride, int flag) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onVideoCaptureData);
  QUV_LOG(kTraceInfo, "onVideoCaptureData=%p,callid=%s,data=%p,length=%d,width=%d,height=%d,stride=%d,flag=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), static_cast<const void*>(data), length, width, height, stride, flag);
  if (fn != nullptr) fn(EmptyIfNull(callid), data, length, width, height, stride, flag);
}

void call_VideoRemoteData(ServiceCore*, const char* callid, const void* data, int length, int width, int height,
                          int stride, int flag) {
  if (auto fn = g_onVideoRemoteData.load()) fn(EmptyIfNull(callid), data, length, width, height, stride, flag);
}

void call_audioEnergyFeedback(ServiceCore* core, int averageEnergy) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onAudioEnergyFeedback);
  QUV_LOG(kTraceInfo, "onAudioEnergyFeedback=%p,averageEnergy=%d", reinterpret_cast<void*>(fn), averageEnergy);
  if (fn != nullptr) fn(averageEnergy);
}

void call_PushRemoteCandidate(ServiceCore* core, const char* pJson) {
  QUV_LOG_INFO("pJson=%s", TraceJson(pJson).c_str());
  if (core != nullptr) core->callStateMachine()->PushRemoteCandidate(pJson);
}

void call_MediaDestinationChanged(ServiceCore* core, const char* callid, int mediaType, const char* ip, int port, int type) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onMediaDestinationChanged);
  QUV_LOG(kTraceInfo, "onMediaDestinationChanged=%p,callid=%s,mediaType=%d,ip=%s,port=%d,type=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), mediaType, EmptyIfNull(ip), port, type);
  if (fn != nullptr) fn(EmptyIfNull(callid), mediaType, EmptyIfNull(ip), port, type);
}

void call_FloorStatusNotify(ServiceCore* core, const char* callid, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onFloorStatusNotify);
  QUV_LOG(LevelForReason(reason), "onFloorStatusNotify=%p,callid=%s,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), reason);
}

void call_FloorEventNotify(ServiceCore* core, const char* callId, int callType, int event, int bInternalCall) {
  auto fn = LoadMember(g_cbInterface.onFloorEventNotify);
  QUV_LOG_INFO("onFloorEventNotify=%p,callid=%s,callType=%d,event=%d,bInternalCall=%d", reinterpret_cast<void*>(fn),
               EmptyIfNull(callId), callType, event, bInternalCall);
  if (bInternalCall) {
    if (core != nullptr) core->conference()->ProcessFloorEventNotify(EmptyIfNull(callId), callType, event);
  } else if (fn != nullptr) {
    fn(EmptyIfNull(callId), callType, event);
  }
}

void call_NoCamera(ServiceCore* core, const char* callid) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onNoCamera);
  QUV_LOG(kTraceInfo, "onNoCamera=%p,callid=%s", reinterpret_cast<void*>(fn), EmptyIfNull(callid));
  if (fn != nullptr) fn(EmptyIfNull(callid));
}

void call_NoMicRecording(ServiceCore* core, const char* callid, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onNoMicRecording);
  QUV_LOG(LevelForReason(reason), "onNoMicRecording=%p,callid=%s,reason=%d", reinterpret_cast<void*>(fn), EmptyIfNull(callid), reason);
  if (fn != nullptr) fn(EmptyIfNull(callid), reason);
}

void LiveStream_Play_NetworkStatus(ServiceCore*, int handle, int status) {
  auto fn = g_onPlayLiveStreamNetworkStatus_Qor.load();
  QUV_LOG_INFO("g_onPlayLiveStreamNetworkStatus_Qor=%p handle=%d,status=%d", reinterpret_cast<void*>(fn), handle,
               status);
  if (fn != nullptr) fn(status);
}

void LiveStream_Push_NetworkStatus(ServiceCore*, int handle, int status) {
  auto fn = g_onPushLiveStreamNetworkStatus_Qor.load();
  QUV_LOG_INFO("g_onPushLiveStreamNetworkStatus_Qor=%p handle=%d,status=%d", reinterpret_cast<void*>(fn), handle,
               status);
  if (fn != nullptr) fn(status);
}

void core_live_stream_resolution(ServiceCore* core, int handle, int width, int height) {
  (void)core;
  (void)handle;
  (void)width;
  (void)height;
}

void conference_RequestConferenceMemberVideo(ServiceCore*, const char* conferenceId, const char* member, int reason,
                                             const char* ip, int port, int internalUsed, int mediaSourceType,
                                             const char* originalConferenceId, const char* originalMember) {
  QUV_LOG(LevelForReason(reason),
          "onConferenceRequestMemberVideo conferenceId=%s,member=%s,reason=%d,ip=%s,port=%d,internalUsed=%d,"
          "mediaSourceType=%d,originalConferenceId=%s,originalMember=%s\n",
          EmptyIfNull(conferenceId), EmptyIfNull(member), reason, EmptyIfNull(ip), port, internalUsed,
          mediaSourceType, originalConferenceId ? originalConferenceId : "NULL",
          originalMember ? originalMember : "NULL");
  if (internalUsed < 1) {
    if (auto fn = LoadMember(g_cbInterface.onRequestConferenceMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), ip, port);
    }
  } else if (internalUsed == 1) {
    if (auto fn = LoadMember(g_conference_cbInterface.onConferenceRequestMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), mediaSourceType);
    }
  }
}

void conference_CancelConferenceMemberVideo(ServiceCore*, const char* conferenceId, const char* member, int reason,
                                            int window, const char* ip, int port, int internalUsed,
                                            int mediaSourceType, const char* originalConferenceId,
                                            const char* originalMember) {
  QUV_LOG(LevelForReason(reason),
          "onCancelConferenceMemberVideo conferenceId=%s,member=%s,reason=%d,window=%d,ip=%s,port=%d,"
          "internalUsed=%d,mediaSourceType=%d,originalConferenceId=%s,originalMember=%s\n",
          EmptyIfNull(conferenceId), EmptyIfNull(member), reason, window, EmptyIfNull(ip), port, internalUsed,
          mediaSourceType, originalConferenceId ? originalConferenceId : "NULL",
          originalMember ? originalMember : "NULL");
  if (internalUsed < 1) {
    if (auto fn = LoadMember(g_cbInterface.onCancelConferenceMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), EmptyIfNull(ip), port);
    }
  } else if (internalUsed == 1) {
    if (auto fn = LoadMember(g_conference_cbInterface.onConferenceCancelMemberVideo)) {
      fn(ZeroAs200(reason), EmptyIfNull(conferenceId), EmptyIfNull(member), mediaSourceType);
    }
  }
}

void call_conference_RemoteVideoRatio(ServiceCore* core, const char* CallidOrConferenceId, int width, int height, int isVideoConference, const char* member, const char* ip, int port) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onRemoteVideoRatio);
  QUV_LOG(kTraceInfo, "onRemoteVideoRatio=%p,CallidOrConferenceId=%s,width=%d,height=%d,isVideoConference=%d,member=%s,ip=%s,port=%d", reinterpret_cast<void*>(fn), EmptyIfNull(CallidOrConferenceId), width, height, isVideoConference, EmptyIfNull(member), EmptyIfNull(ip), port);
  if (fn != nullptr) fn(EmptyIfNull(CallidOrConferenceId), width, height, isVideoConference, EmptyIfNull(member), EmptyIfNull(ip), port);
}

void call_conference_ShareWindowSizeChange(ServiceCore* core, const char* Callid, const char* ConferenceId, int width, int height, int sendCodecScale) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onShareWindowSizeChange);
  QUV_LOG(kTraceInfo, "onShareWindowSizeChange=%p,Callid=%s,ConferenceId=%s,width=%d,height=%d,sendCodecScale=%d", reinterpret_cast<void*>(fn), EmptyIfNull(Callid), EmptyIfNull(ConferenceId), width, height, sendCodecScale);
  if (fn != nullptr) fn(EmptyIfNull(Callid), EmptyIfNull(ConferenceId), width, height, sendCodecScale);
}

void call_conference_ShareDesktopCaptureErrCode(ServiceCore* core, const char* Callid, const char* ConferenceId, int errCode) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onShareDesktopCaptureErrCode);
  QUV_LOG(kTraceInfo, "onShareDesktopCaptureErrCode=%p,Callid=%s,ConferenceId=%s,errCode=%d", reinterpret_cast<void*>(fn), EmptyIfNull(Callid), EmptyIfNull(ConferenceId), errCode);
  if (fn != nullptr) fn(EmptyIfNull(Callid), EmptyIfNull(ConferenceId), errCode);
}

void inviteJoin_ThreePartConf_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onInviteJoinThreePartConf);
  QUV_LOG(LevelForReason(reason), "onInviteJoinThreePartConf=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void received_ThreePartConf_message_cb(ServiceCore* core, int var, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_cbInterface.onReceiveThreePartConfNotification);
  QUV_LOG(kTraceInfo, "onReceiveThreePartConfNotification=%p,var=%d,jsonString=%s", reinterpret_cast<void*>(fn), var, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(var, EmptyIfNull(jsonString));
}

}  // namespace vantor
