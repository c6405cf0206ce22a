// Trampolines of the calls, their media and the member-video results: the
// call state machine raises them, most on a thread started for the event,
// the frame trampolines once per frame on the media engine's threads.
//
// A handler is read once for the trace line and again for the call; only
// the value that was tested is called.
#include <cstdint>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "QorClient/TrampolineCommon.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/serviceConference.h"

namespace vantor {

namespace {

// The frame road never allocates: a missing call id is this text.
constexpr const char kNoCallId[] = "";
inline const char* FrameCallId(const char* callid) { return callid != nullptr ? callid : kNoCallId; }

}  // namespace

void incoming_call(ServiceCore*, int callType, int confType, const char* callid, const char* caller) {
  QUV_LOG_INFO("onIncomingCallReceived=0x%p callType=%d,confType=%d,callid=%s,caller=%s \n",
               HandlerAddress(LoadMember(g_cbInterface.onIncomingCallReceived)), callType, confType,
               EmptyIfNull(callid), EmptyIfNull(caller));
  if (auto fn = LoadMember(g_cbInterface.onIncomingCallReceived)) {
    fn(callType, confType, EmptyIfNull(callid), EmptyIfNull(caller));
  }
}

void call_proceeding(ServiceCore*, const char* callid) {
  QUV_LOG_INFO("onCallProceeding=0x%p,callid=%s\n", HandlerAddress(LoadMember(g_cbInterface.onCallProceeding)),
               EmptyIfNull(callid));
  if (auto fn = LoadMember(g_cbInterface.onCallProceeding)) fn(EmptyIfNull(callid));
}

void call_alering(ServiceCore*, const char* callid) {
  QUV_LOG_INFO("onCallAlerting=0x%p,callid=%s\n", HandlerAddress(LoadMember(g_cbInterface.onCallAlerting)),
               EmptyIfNull(callid));
  if (auto fn = LoadMember(g_cbInterface.onCallAlerting)) fn(EmptyIfNull(callid));
}

// The conference service's own media calls go back to it, not to the
// application.
void call_answered(ServiceCore* core, const char* callid, int bInternalCall) {
  QUV_LOG_INFO("onCallAnswered=0x%p,callid=%s,bInternalCall=%d\n",
               HandlerAddress(LoadMember(g_cbInterface.onCallAnswered)), EmptyIfNull(callid), bInternalCall);
  if (bInternalCall != 0) {
    (void)core;
    ServiceCore* owner = FlatLayerCore();
    if (owner != nullptr) owner->conference()->ProcessCallAnswered(callid);
  } else if (auto fn = LoadMember(g_cbInterface.onCallAnswered)) {
    fn(EmptyIfNull(callid));
  }
}

void call_released(ServiceCore* core, const char* callid, int reason, int state, int CallEvent, int bInternalCall) {
  QUV_LOG(LevelForReason(reason), "onCallReleased=0x%p,callid=%s,reason=%d,state=%d,CallEvent=%d,bInternalCall=%d\n",
          HandlerAddress(LoadMember(g_cbInterface.onCallReleased)), EmptyIfNull(callid), reason, state, CallEvent,
          bInternalCall);
  if (bInternalCall != 0) {
    (void)core;
    ServiceCore* owner = FlatLayerCore();
    if (owner != nullptr) owner->conference()->ProcessCallReleased(callid, reason, state, CallEvent);
  } else if (auto fn = LoadMember(g_cbInterface.onCallReleased)) {
    fn(EmptyIfNull(callid), reason, state, CallEvent);
  }
}

void call_dtmfReceived(ServiceCore*, const char* callid, char dtmf) {
  QUV_LOG_INFO("onDtmfReceived=0x%p,callid=%s,dtmf=%d\n", HandlerAddress(LoadMember(g_cbInterface.onDtmfReceived)),
               EmptyIfNull(callid), static_cast<int>(static_cast<signed char>(dtmf)));
  if (auto fn = LoadMember(g_cbInterface.onDtmfReceived)) fn(EmptyIfNull(callid), static_cast<uint8_t>(dtmf));
}

void call_switchMediaTypeRequest(ServiceCore*, const char* callid, int video, int reason) {
  reason = ZeroAs200(reason);
  QUV_LOG(LevelForReason(reason), "onSwitchCallMediaTypeRequest=0x%p, callid=%s,video=%d,reason=%d\n",
          HandlerAddress(LoadMember(g_cbInterface.onSwitchCallMediaTypeRequest)), EmptyIfNull(callid), video, reason);
  if (auto fn = LoadMember(g_cbInterface.onSwitchCallMediaTypeRequest)) fn(EmptyIfNull(callid), video, reason);
}

void call_switchMediaTypeResponse(ServiceCore*, const char* callid, int video, int reason) {
  reason = ZeroAs200(reason);
  QUV_LOG(LevelForReason(reason), "onSwitchCallMediaTypeResponse=0x%p, callid=%s,video=%d,reason=%d\n",
          HandlerAddress(LoadMember(g_cbInterface.onSwitchCallMediaTypeResponse)), EmptyIfNull(callid), video,
          reason);
  if (auto fn = LoadMember(g_cbInterface.onSwitchCallMediaTypeResponse)) fn(EmptyIfNull(callid), video, reason);
}

void call_Paused(ServiceCore*, const char* callid, int type, int reason) {
  reason = ZeroAs200(reason);
  QUV_LOG(LevelForReason(reason), "onCallPaused=0x%p,callid=%s,type=%d,reason=%d\n",
          HandlerAddress(LoadMember(g_cbInterface.onCallPaused)), EmptyIfNull(callid), type, reason);
  if (auto fn = LoadMember(g_cbInterface.onCallPaused)) fn(EmptyIfNull(callid), type, reason);
}

void call_Resumed(ServiceCore*, const char* callid, int type, int reason) {
  reason = ZeroAs200(reason);
  QUV_LOG(LevelForReason(reason), "onCallResumed=0x%p,callid=%s,type=%d,reason=%d\n",
          HandlerAddress(LoadMember(g_cbInterface.onCallResumed)), EmptyIfNull(callid), type, reason);
  if (auto fn = LoadMember(g_cbInterface.onCallResumed)) fn(EmptyIfNull(callid), type, reason);
}

void call_AudioData(ServiceCore*, const char* callid, const void* data, int length, int sampleRate, int channels,
                    int flag) {
  if (auto fn = LoadMember(g_cbInterface.onAudioData)) {
    fn(FrameCallId(callid), data, length, sampleRate, channels, static_cast<uint8_t>(flag));
  }
}

void call_VideoData(ServiceCore*, const char* callid, const void* data, int length, int width, int height, int flag) {
  if (auto fn = LoadMember(g_cbInterface.onVideoData)) {
    fn(FrameCallId(callid), data, length, width, height, static_cast<uint8_t>(flag));
  }
}

void call_AudioCaptureData(ServiceCore*, const char* callid, const int16_t* samples, int length, int sampleRate,
                           int channels, int flag) {
  if (auto fn = LoadMember(g_cbInterface.onAudioCaptureData)) {
    fn(FrameCallId(callid), samples, length, sampleRate, channels, flag);
  }
}

void call_VideoCaptureData(ServiceCore*, const char* callid, const void* data, int length, int width, int height,
                           int stride, int flag) {
  if (auto fn = LoadMember(g_cbInterface.onVideoCaptureData)) {
    fn(FrameCallId(callid), data, length, width, height, stride, flag);
  }
}

void call_VideoRemoteData(ServiceCore*, const char* callid, const void* data, int length, int width, int height,
                          int stride, int flag) {
  if (auto fn = g_onVideoRemoteData.load()) fn(FrameCallId(callid), data, length, width, height, stride, flag);
}

void call_audioEnergyFeedback(int averageEnergy) {
  QUV_LOG_INFO("averageEnergy=%d", averageEnergy);
  if (auto fn = LoadMember(g_cbInterface.onAudioEnergyFeedback)) {
    QUV_LOG_INFO("callback test onAudioEnergyFeedback");
    fn(averageEnergy);
  }
}

void call_PushRemoteCandidate(ServiceCore* core, const char* pJson) {
  QUV_LOG_INFO("pJson=%s", TraceJson(pJson).c_str());
  if (core != nullptr) core->callStateMachine()->PushRemoteCandidate(pJson);
}

void call_MediaDestinationChanged(ServiceCore*, const char* callid, int mediaType, const char* ip, int port, int type) {
  QUV_LOG_INFO("onMediaDestinationChanged=0x%p callid=%s,mediaType=%d,ip=%s,port=%d,type=%d",
               HandlerAddress(LoadMember(g_cbInterface.onMediaDestinationChanged)), EmptyIfNull(callid), mediaType,
               EmptyIfNull(ip), port, type);
  if (auto fn = LoadMember(g_cbInterface.onMediaDestinationChanged)) {
    fn(EmptyIfNull(callid), mediaType, EmptyIfNull(ip), port, type);
  }
}

// 902 and 903 are the floor's ordinary states; anything else is worth an
// error line.
void call_FloorStatusNotify(ServiceCore*, const char* callid, int reason) {
  const int level = reason == 902 || reason == 903 ? kTraceInfo : kTraceErr;
  QUV_LOG(level, "onFloorStatusNotify=0x%p callid=%s,reason=%d",
          HandlerAddress(LoadMember(g_cbInterface.onFloorStatusNotify)), EmptyIfNull(callid), reason);
  if (auto fn = LoadMember(g_cbInterface.onFloorStatusNotify)) fn(EmptyIfNull(callid), reason);
}

void call_FloorEventNotify(ServiceCore* core, const char* callId, int callType, int event, int bInternalCall) {
  QUV_LOG_INFO("call_FloorEventNotify, callId=%s, callType=%d, event=%d, bInternalCall=%d", EmptyIfNull(callId),
               callType, event, bInternalCall);
  if (bInternalCall != 0) {
    (void)core;
    ServiceCore* owner = FlatLayerCore();
    if (owner != nullptr) owner->conference()->ProcessFloorEventNotify(callId, callType, event);
  } else if (auto fn = LoadMember(g_cbInterface.onFloorEventNotify)) {
    QUV_LOG_INFO("onFloorEventNotify callback");
    fn(EmptyIfNull(callId), callType, event);
  }
}

void call_NoCamera(ServiceCore*, const char* callid) {
  QUV_LOG_INFO("onNoCamera=0x%p callid=%s", HandlerAddress(LoadMember(g_cbInterface.onNoCamera)), EmptyIfNull(callid));
  if (auto fn = LoadMember(g_cbInterface.onNoCamera)) fn(EmptyIfNull(callid));
}

void call_NoMicRecording(ServiceCore*, const char* callid, int reason) {
  QUV_LOG_INFO("NoMicRecording=0x%p callid=%s reason=%d", HandlerAddress(LoadMember(g_cbInterface.onNoMicRecording)),
               EmptyIfNull(callid), reason);
  if (auto fn = LoadMember(g_cbInterface.onNoMicRecording)) fn(EmptyIfNull(callid), reason);
}

void LiveStream_Play_NetworkStatus(ServiceCore*, int handle, int status) {
  QUV_LOG_INFO("g_onPlayLiveStreamNetworkStatus_Qor=0x%p handle=%d,status=%d",
               HandlerAddress(g_onPlayLiveStreamNetworkStatus_Qor.load()), handle, status);
  if (auto fn = g_onPlayLiveStreamNetworkStatus_Qor.load()) fn(status);
}

void LiveStream_Push_NetworkStatus(ServiceCore*, int handle, int status) {
  QUV_LOG_INFO("g_onPushLiveStreamNetworkStatus_Qor=0x%p handle=%d,status=%d",
               HandlerAddress(g_onPushLiveStreamNetworkStatus_Qor.load()), handle, status);
  if (auto fn = g_onPushLiveStreamNetworkStatus_Qor.load()) fn(status);
}

void LiveStream_VideoResolution(ServiceCore*, int, int, int) {}

void conference_RequestConferenceMemberVideo(ServiceCore*, const char* conferenceId, const char* member, int reason,
                                             const char* ip, int port, int internalUsed, int mediaSourceType,
                                             const char* originalConferenceId, const char* originalMember) {
  const int level = LevelForReason(reason);
  QUV_LOG(level,
          "onConferenceRequestMemberVideo conferenceId=%s,member=%s,reason=%d,ip=%s,port=%d,internalUsed=%d,"
          "mediaSourceType=%d,originalConferenceId=%s,originalMember=%s\n",
          EmptyIfNull(conferenceId), EmptyIfNull(member), reason, EmptyIfNull(ip), port, internalUsed,
          mediaSourceType, NullAsText(originalConferenceId), NullAsText(originalMember));
  const int forwarded = ZeroAs200(reason);
  if (internalUsed <= 0) {
    QUV_LOG(level, "onRequestConferenceMemberVideo=0x%p\n",
            HandlerAddress(LoadMember(g_cbInterface.onRequestConferenceMemberVideo)));
    if (auto fn = LoadMember(g_cbInterface.onRequestConferenceMemberVideo)) {
      fn(forwarded, EmptyIfNull(conferenceId), EmptyIfNull(member), ip, port);
    }
  } else if (internalUsed == 1) {
    QUV_LOG(level, "onConferenceRequestMemberVideo=0x%p\n",
            HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceRequestMemberVideo)));
    if (auto fn = LoadMember(g_conference_cbInterface.onConferenceRequestMemberVideo)) {
      fn(forwarded, EmptyIfNull(conferenceId), EmptyIfNull(member), mediaSourceType);
    }
  }
}

void conference_CancelConferenceMemberVideo(ServiceCore*, const char* conferenceId, const char* member, int reason,
                                            int window, const char* ip, int port, int internalUsed,
                                            int mediaSourceType, const char* originalConferenceId,
                                            const char* originalMember) {
  const int level = LevelForReason(reason);
  QUV_LOG(level,
          "onCancelConferenceMemberVideo conferenceId=%s,member=%s,reason=%d,window=%d,ip=%s,port=%d,"
          "internalUsed=%d,mediaSourceType=%d,originalConferenceId=%s,originalMember=%s\n",
          EmptyIfNull(conferenceId), EmptyIfNull(member), reason, window, EmptyIfNull(ip), port, internalUsed,
          mediaSourceType, NullAsText(originalConferenceId), NullAsText(originalMember));
  const int forwarded = ZeroAs200(reason);
  if (internalUsed <= 0) {
    QUV_LOG(level, "onCancelConferenceMemberVideo=0x%p\n",
            HandlerAddress(LoadMember(g_cbInterface.onCancelConferenceMemberVideo)));
    if (auto fn = LoadMember(g_cbInterface.onCancelConferenceMemberVideo)) {
      fn(forwarded, EmptyIfNull(conferenceId), EmptyIfNull(member), window, EmptyIfNull(ip), port);
    }
  } else if (internalUsed == 1) {
    QUV_LOG(level, "onConferenceCancelMemberVideo=0x%p\n",
            HandlerAddress(LoadMember(g_conference_cbInterface.onConferenceCancelMemberVideo)));
    if (auto fn = LoadMember(g_conference_cbInterface.onConferenceCancelMemberVideo)) {
      fn(forwarded, EmptyIfNull(conferenceId), EmptyIfNull(member), mediaSourceType, window);
    }
  }
}

void call_conference_RemoteVideoRatio(ServiceCore*, const char* CallidOrConferenceId, int width, int height,
                                      int isVideoConference, const char* member, const char* ip, int port) {
  QUV_LOG_INFO(
      "onRemoteVideoRatio=0x%p,CallidOrConferenceId=%s,width=%d,height=%d,isVideoConference=%d,member=%s,ip=%s,"
      "port=%d\n",
      HandlerAddress(LoadMember(g_cbInterface.onRemoteVideoRatio)), EmptyIfNull(CallidOrConferenceId), width, height,
      isVideoConference, EmptyIfNull(member), EmptyIfNull(ip), port);
  if (auto fn = LoadMember(g_cbInterface.onRemoteVideoRatio)) {
    fn(EmptyIfNull(CallidOrConferenceId), width, height, isVideoConference, EmptyIfNull(member), EmptyIfNull(ip),
       port);
  }
}

// A missing scale is logged as 0 and passed on as missing: nothing reads
// through it here.
void call_conference_ShareWindowSizeChange(ServiceCore*, const char* Callid, const char* ConferenceId, int width,
                                           int height, float* sendCodecScale) {
  QUV_LOG_INFO("onShareWindowSizeChange=0x%p Callid=%s,ConferenceId=%s,width=%d,height=%d,sendCodecScale=%f\n",
               HandlerAddress(LoadMember(g_cbInterface.onShareWindowSizeChange)), EmptyIfNull(Callid),
               EmptyIfNull(ConferenceId), width, height,
               sendCodecScale != nullptr ? static_cast<double>(*sendCodecScale) : 0.0);
  if (auto fn = LoadMember(g_cbInterface.onShareWindowSizeChange)) {
    QUV_LOG_DEBUG("[CALLBACK] onShareWindowSizeChange");
    fn(Callid, ConferenceId, width, height, sendCodecScale);
  }
}

void call_conference_ShareDesktopCaptureErrCode(ServiceCore*, const char* Callid, const char* ConferenceId,
                                                int errCode) {
  QUV_LOG_INFO("call_conference_ShareDesktopCaptureErrCode=0x%p Callid=%s,ConferenceId=%s,errCode=%d\n",
               HandlerAddress(LoadMember(g_cbInterface.onShareDesktopCaptureErrCode)), EmptyIfNull(Callid),
               EmptyIfNull(ConferenceId), errCode);
  if (auto fn = LoadMember(g_cbInterface.onShareDesktopCaptureErrCode)) {
    QUV_LOG_DEBUG("[CALLBACK] onShareDesktopCaptureErrCode");
    fn(Callid, ConferenceId, errCode);
  }
}

void inviteJoin_ThreePartConf_cb(ServiceCore*, uint32_t clientno, int reason) {
  QUV_LOG(LevelForReason(reason), "onInviteJoinThreePartConf=0x%p clientNo=%u,reason=%d",
          HandlerAddress(LoadMember(g_cbInterface.onInviteJoinThreePartConf)), clientno, reason);
  if (auto fn = LoadMember(g_cbInterface.onInviteJoinThreePartConf)) fn(clientno, reason);
}

void received_ThreePartConf_message_cb(ServiceCore*, int var, const char* jsonString) {
  QUV_LOG_INFO("onReceiveThreePartConfNotification=0x%p var=%u,jsonString=%s",
               HandlerAddress(LoadMember(g_cbInterface.onReceiveThreePartConfNotification)),
               static_cast<unsigned>(var), TraceJson(jsonString).c_str());
  if (auto fn = LoadMember(g_cbInterface.onReceiveThreePartConfNotification)) fn(var, EmptyIfNull(jsonString));
}

}  // namespace vantor
