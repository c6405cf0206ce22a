// Publishing the local camera and microphone and sharing the screen in a
// class-live conference: outside the conference media the wish is kept for
// the answered media call; in it the local media change at once and the
// server is told.
#include <string>
#include <thread>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "servicecore/CoreCallbackTable.h"
#include "serviceConference/ConferenceLines.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

using conf_text::IsEmpty;
using conf_text::OrEmpty;
using conf_text::OrNull;
using conf_text::Serial;

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

constexpr int kInMedia = 11;
constexpr int kShareScreenPermission = 4;
constexpr int kSlotStartScreenSharing = 157;
constexpr int kSlotStopPublishVoice = 160;
using WithConfFn = void (*)(ServiceCore*, uint32_t, const char*, int, const char*);

const char* kStartVideoPath = "/REST/Conference/MediaControl/StartPublishVideo?source=SDK";
const char* kStopVideoPath = "/REST/Conference/MediaControl/StopPublishVideo?source=SDK";
const char* kMuteVideoPath = "/REST/Conference/MediaControl/MuteVideo?source=SDK";
const char* kMuteAudioPath = "/REST/Conference/MediaControl/MuteAudio?source=SDK";
const char* kStartVoicePath = "/REST/Conference/MediaControl/StartPublishVoice?source=SDK";
const char* kStopVoicePath = "/REST/Conference/MediaControl/StopPublishVoice?source=SDK";
const char* kStartSharePath = "/REST/Conference/MediaControl/StartScreenSharing?source=SDK";
const char* kStopSharePath = "/REST/Conference/MediaControl/StopScreenSharing?source=SDK";

std::string ConfIdBody(const char* confId) {
  std::string body;
  serviceConfJsonParse::ConferenceStartPublishVideoJson(&body, confId);
  return body;
}

const char* JsonOrNull(const char* json, std::string* keep) {
  if (json == nullptr) return "NULL";
  *keep = TraceJson(json);
  return keep->c_str();
}

}  // namespace

// --- camera ---

int QorserviceConference::AsynConferenceStartPublishVideo(uint32_t* clientno, const char* confId, int /*reserved*/) {
  QUV_LOG_INFO("[VideoLive] <%s> tcpMsgIdOut=%u,confId=%s", OrNull(confId), Serial(clientno), OrNull(confId));
  CONF_LOG(info, "AsynConferenceStartPublishVideo, clientno=({}), confId=({})", Serial(clientno), OrNull(confId));
  if (confId == nullptr) return kConferenceBadParameter;
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    QUV_LOG_INFO("[VideoLive] State: Not In Conf [%s] Open Global Open Camera State, 打开摄像头(未加入会议，全局设置)",
                 confId);
    CONF_LOG(info, "State: Not in conf ({}), open global camera state", confId);
    bEnableLocalVideo = true;
    if (machine != nullptr) machine->m_bEnableLocalCamera = true;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Conference, SDK在会议中");
  CONF_LOG(info, "State: In conference ({})", confId);
  QUV_LOG_INFO("[VideoLive] State: In Media Signal, SDK信令媒体在线,当前角色主持人");
  CONF_LOG(info, "State: In media ({}), broadcaster", confId);
  if (machine != nullptr) {
    const int ret = machine->setLocalCamera(info.callId, true);
    QUV_LOG_INFO("[VideoLive] Start Open Local Camera, ret=%d", ret);
    CONF_LOG(info, "Start open local camera ({}), ret=({})", info.callId, ret);
    machine->m_bConnectCameraToChannel = true;
    int channel = -1, capture = -1;
    if (machine->CurrentSessionVideo(&channel, &capture)) {
      QUV_LOG_INFO("[VideoLive] Start connect capture device");
      CONF_LOG(info, "Start connect capture device ({}) to channel ({})", capture, channel);
      machine->stopPushImageVideo();
      machine->mediaLayer()->QuvML_connect_capture_device(capture, channel);
    }
  }
  QUV_LOG_INFO("[VideoLive] Send Open Camera Signal, 打开摄像头");
  CONF_LOG(info, "Send open camera signal ({})", confId);
  return SendConferenceRequest(clientno, kStartVideoPath, ConfIdBody(confId).c_str(), 9, confId, 1, true,
                               ConfRequest::kStartPublishVideo);
}

int QorserviceConference::AsynConferenceStopPublishVideo(uint32_t* clientno, const char* confId, int /*reserved*/) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s", Serial(clientno), OrNull(confId));
  CONF_LOG(info, "Asyn stop push conference video, clientno=({}), confId=({})", Serial(clientno), OrNull(confId));
  if (confId == nullptr) return kConferenceBadParameter;
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    QUV_LOG_INFO("[VideoLive] State:  Not In Conf [%s] Global EnableLocalVideo(Stop Camera), "
                 "关闭摄像头捕捉(未加入会议，全局设置)",
                 confId);
    CONF_LOG(info, "State: Not in conf ({}), stop camera", confId);
    bEnableLocalVideo = false;
    if (machine != nullptr) machine->m_bEnableLocalCamera = false;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Conference, SDK在会议中");
  CONF_LOG(info, "State: In conference ({})", confId);
  QUV_LOG_INFO("[VideoLive] <%s> State: In Media Signal, SDK信令媒体在线", info.callId);
  CONF_LOG(info, "State: In media ({}), call ({})", confId, info.callId);
  const int ret = machine != nullptr ? machine->setLocalCamera(info.callId, false) : -1;
  QUV_LOG_INFO("[VideoLive] Stop Open Local Camera, ret=%d", ret);
  CONF_LOG(info, "Stop open local camera ({}), ret=({})", info.callId, ret);
  bLocalCameraOpened = false;
  if (machine != nullptr) {
    machine->m_bConnectCameraToChannel = false;
    int channel = -1;
    if (machine->CurrentSessionVideo(&channel, nullptr)) {
      QUV_LOG_INFO("[VideoLive] Start disconnect capture device");
      CONF_LOG(info, "Start disconnect capture device from channel ({})", channel);
      machine->mediaLayer()->QuvML_disconnect_capture_device(channel);
      machine->startPushImageVideo();
    }
  }
  return SendConferenceRequest(clientno, kStopVideoPath, ConfIdBody(confId).c_str(), 10, confId, 1, true,
                               ConfRequest::kStopPublishVideo);
}

int QorserviceConference::onAsynConferenceStartPublishVideo(uint32_t clientno, const char* confId, int reason,
                                                            const char* jsonContent) {
  std::string json;
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s, reason=%d, jsonContent=%s", clientno, OrNull(confId), reason,
               JsonOrNull(jsonContent, &json));
  CONF_LOG(info, "onAsynConferenceStartPublishVideo, clientno=({}), confId=({}), reason=({}), jsonContent=({})",
           clientno, OrNull(confId), reason, TraceJson(jsonContent));
  ConfIdInfo info;
  const int found = ConfIdInfoMapFind(OrEmpty(confId), &info);
  if (reason == 200) return found;
  CONF_LOG(err, "Start publish video failed, close camera, errorcode=({})", reason);
  QUV_LOG_ERR("[VideoLive] Start Publish Video Faild, 发布视频失败，关闭摄像头");
  if (found == 0 && core_ != nullptr) core_->parlix_setLocalCamera(info.callId, false);
  ReportClassLiveError(info.confId, reason, OrEmpty(jsonContent));
  return found;
}

int QorserviceConference::onAsynConferenceStopPublishVideo(uint32_t clientno, const char* confId, int reason,
                                                           const char* jsonContent) {
  std::string json;
  QUV_LOG_INFO("[VideoLive] confId=%s, reason=%d, jsonContent:%s", OrNull(confId), reason,
               JsonOrNull(jsonContent, &json));
  CONF_LOG(info, "onAsynConferenceStopPublishVideo, confType is CONF_TYPE_CLASS_LIVE");
  CONF_LOG(info, "onAsynConferenceStopPublishVideo, clientno=({}), confId=({}), reason=({})", clientno,
           OrNull(confId), reason);
  if (reason != 200) {
    QUV_LOG_ERR("[VideoLive] StopPublishVideo Failed, 关闭摄像头失败");
    CONF_LOG(err, "Stop publish failed, open camera error");
    ReportClassLiveError(confId, reason, "Internal Error, Stop PublishVideo");
  }
  m_StopLiveEvent.Set();
  return 0;
}

// --- local video and audio sending ---

int QorserviceConference::AysnConferenceMuteLocalVideo(uint32_t* clientno, const char* confId, int bMute) {
  const bool mute = bMute != 0;
  QUV_LOG_INFO("[VideoLive] <%s> tcpMsgIdOut=%u,confId=%s,bMute=%d", OrNull(confId), Serial(clientno),
               OrNull(confId), mute);
  CONF_LOG(info, "AysnConferenceMuteLocalVideo, clientno=({}), confId=({}), bMute=({})", Serial(clientno),
           OrNull(confId), mute);
  if (confId == nullptr) {
    CONF_LOG(err, "AysnConferenceMuteLocalVideo, confId is NULL");
    return kConferenceBadParameter;
  }
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    if (mute) {
      QUV_LOG_INFO("[VideoLive] State: Not In Conf [%s] Global Close Publish Video State, "
                   "关闭视频推流发布状态(未加入会议，全局设置)",
                   confId);
      CONF_LOG(info, "State: Not in conf ({}), close publish video state", confId);
    } else {
      QUV_LOG_INFO("[VideoLive] State: Not In Conf [%s] Global Open Publish Video State, "
                   "打开视频推流发布状态(未加入会议，全局设置)",
                   confId);
      CONF_LOG(info, "State: Not in conf ({}), open publish video state", confId);
    }
    bMuteLocalVideo = mute;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Conference, SDK在会议中");
  CONF_LOG(info, "State: In conference ({})", confId);
  if (info.callStat != kInMedia) {
    if (mute) {
      QUV_LOG_INFO("[VideoLive] State: In Audience Global Close Publish Video State, 关闭视频推流发布状态(当前观众)");
      CONF_LOG(info, "State: In audience ({}), close publish video state", confId);
    } else {
      QUV_LOG_INFO("[VideoLive] State: In Audience Global Open Publish Video State, 打开视频推流发布状态(当前观众)");
      CONF_LOG(info, "State: In audience ({}), open publish video state", confId);
    }
    bMuteLocalVideo = mute;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Media Signal, SDK信令媒体在线,当前角色主持人");
  CONF_LOG(info, "State: In media ({}), broadcaster", confId);
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  if (!mute) {
    if (!bLocalVideoSendStopped.load()) {
      QUV_LOG_INFO("[VideoLive] State: Current State is Publishing Video, SDK正在推视频流, Do Nothing");
      CONF_LOG(info, "State: Publishing video ({}), do nothing", confId);
      return 0;
    }
    QUV_LOG_INFO("[VideoLive] State: Current State is Not Publishing Video, Begin Publish Video, "
                 "SDK当前无视频发布,开始推流");
    CONF_LOG(info, "State: Not publishing video ({}), begin publish video", confId);
    if (machine != nullptr) machine->StartSendChannelVideo(info.callId);
    bLocalVideoSendStopped = false;
    QUV_LOG_INFO("[VideoLive] Send Publish Video Signal, 发送发布视频信令");
    CONF_LOG(info, "Send publish video signal ({})", confId);
    return SendConferenceRequest(clientno, kMuteVideoPath, ConfIdBody(confId).c_str(), 13, confId, 1, true,
                                 ConfRequest::kMuteLocalVideo);
  }
  if (bLocalVideoSendStopped.load()) {
    QUV_LOG_INFO("[VideoLive] State: In Not Publish Video, SDK当前没有发布视频");
    CONF_LOG(info, "State: Not publishing video ({})", confId);
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] <%s> State: Currnet is Publishing Video, Begin Stop Publish Video, "
               "SDK当前正在发布视频,准备停止发布视频",
               info.callId);
  CONF_LOG(info, "State: Publishing video ({}), begin stop publish video", confId);
  if (machine != nullptr) machine->StopSendChannelVideo(info.callId);
  bLocalVideoSendStopped = true;
  return SendConferenceRequest(clientno, kMuteVideoPath, ConfIdBody(confId).c_str(), 14, confId, 1, true,
                               ConfRequest::kMuteLocalVideo);
}

int QorserviceConference::AsynConferenceMuteLocalAudio(uint32_t* clientno, const char* confId, int bMute) {
  const bool mute = bMute != 0;
  QUV_LOG_INFO("[VideoLive] <%s> tcpMsgIdOut=%u,confId=%s,bMute=%d", OrNull(confId), Serial(clientno),
               OrNull(confId), mute);
  CONF_LOG(info, "AsynConferenceMuteLocalAudio, clientno=({}), confId=({}), bMute=({})", Serial(clientno),
           OrNull(confId), mute);
  if (confId == nullptr) return kConferenceBadParameter;
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    if (mute) {
      QUV_LOG_INFO("[VideoLive] State: Not In Conf [%s] Global Close Publish Audio State, "
                   "关闭音频推流发布状态(未加入会议，全局设置)",
                   confId);
      CONF_LOG(info, "State: Not in conf ({}), close publish audio state", confId);
    } else {
      QUV_LOG_INFO("[VideoLive] State: Not In Conf [%s] Global Open Publish Audio State, "
                   "打开音频推流发布状态(未加入会议，全局设置)",
                   confId);
      CONF_LOG(info, "State: Not in conf ({}), open publish audio state", confId);
    }
    bMuteLocalAudio = mute;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Conference, SDK在会议中");
  CONF_LOG(info, "State: In conference ({})", confId);
  if (info.callStat != kInMedia) {
    if (mute) {
      QUV_LOG_INFO("[VideoLive] State: In Audience Global Close Publish Audio State, 关闭音频推流发布状态(当前观众)");
      CONF_LOG(info, "State: In audience ({}), close publish audio state", confId);
    } else {
      QUV_LOG_INFO("[VideoLive] State: In Audience Global Open Publish Audio State, 打开音频推流发布状态(当前观众)");
      CONF_LOG(info, "State: In audience ({}), open publish audio state", confId);
    }
    bMuteLocalAudio = mute;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Media Signal, SDK信令媒体在线,当前角色主持人");
  CONF_LOG(info, "State: In media ({}), broadcaster", confId);
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  if (!mute) {
    if (!bLocalAudioSendStopped.load()) {
      QUV_LOG_INFO("[VideoLive] State: Current State is Publishing Audio, SDK正在推音频流, Do Nothing");
      CONF_LOG(info, "State: Publishing audio ({}), do nothing", confId);
      return 0;
    }
    QUV_LOG_INFO("[VideoLive] State: Current State is Not Publishing Audio, Begin Publish Audio, "
                 "SDK当前无音频发布,开始推流");
    CONF_LOG(info, "State: Not publishing audio ({}), begin publish audio", confId);
    if (machine != nullptr) machine->StartSendChannelAudio(info.callId);
    bLocalAudioSendStopped = false;
    QUV_LOG_INFO("[VideoLive] Send Publish Video Signal, 发送音频推流信令");
    CONF_LOG(info, "Send publish audio signal ({})", confId);
    return SendConferenceRequest(clientno, kMuteAudioPath, ConfIdBody(confId).c_str(), 15, confId, 1, true,
                                 ConfRequest::kMuteLocalAudio);
  }
  if (bLocalAudioSendStopped.load()) {
    QUV_LOG_INFO("[VideoLive] State: In Not Publish Video, SDK当前没有发布音频");
    CONF_LOG(info, "State: Not publishing audio ({})", confId);
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] <%s> State: Currnet is Publishing Audio, Begin Stop Publish Audio, "
               "SDK当前正在发布音频,准备停止发布音频流",
               info.callId);
  CONF_LOG(info, "State: Publishing audio ({}), begin stop publish audio", confId);
  if (machine != nullptr) machine->StopSendChannelAudio(info.callId);
  bLocalAudioSendStopped = true;
  return SendConferenceRequest(clientno, kMuteAudioPath, ConfIdBody(confId).c_str(), 16, confId, 1, true,
                               ConfRequest::kMuteLocalAudio);
}

int QorserviceConference::onAysnConferenceMuteLocalVideo(uint32_t clientno, const char* confId, int reason,
                                                         const char* jsonContent) {
  std::string json;
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u, confId=%s, reason=%d, jsonContent=%s", clientno, OrNull(confId), reason,
               JsonOrNull(jsonContent, &json));
  CONF_LOG(info, "onAysnConferenceMuteLocalVideo, clientno=({}), confId=({}), reason=({}), jsonContent=({})",
           clientno, OrNull(confId), reason, TraceJson(jsonContent));
  ConfIdInfo info;
  const int found = ConfIdInfoMapFind(OrEmpty(confId), &info);
  if (reason != 200) {
    QUV_LOG_ERR("[VideoLive] Mute Local Video Faild, Mute Operate Error");
    CONF_LOG(err, "onAysnConferenceMuteLocalVideo, Mute Local Video Faild, Mute Operate Error, ret=({})", found);
    ReportClassLiveError(info.confId, reason, OrEmpty(jsonContent));
  }
  return found;
}

int QorserviceConference::onAsynConferenceMuteLocalAudio(uint32_t clientno, const char* confId, int reason,
                                                         const char* jsonContent) {
  std::string json;
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u, confId=%s, reason=%d, jsonContent=%s", clientno, OrNull(confId), reason,
               JsonOrNull(jsonContent, &json));
  CONF_LOG(info, "onAsynConferenceMuteLocalAudio, clientno=({}), confId=({}), reason=({}), jsonContent=({})",
           clientno, OrNull(confId), reason, TraceJson(jsonContent));
  ConfIdInfo info;
  const int found = ConfIdInfoMapFind(OrEmpty(confId), &info);
  if (reason != 200) {
    QUV_LOG_ERR("[VideoLive] Mute Local Audio Faild, Mute Operate Error");
    CONF_LOG(err, "onAsynConferenceMuteLocalAudio, Mute Local Audio Faild, Mute Operate Error, ret=({})", found);
    ReportClassLiveError(info.confId, reason, OrEmpty(jsonContent));
  }
  return found;
}

// --- microphone ---

int QorserviceConference::AsynConferenceStartPublishVoice(uint32_t* clientno, const char* confId, int exclusively) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s,exclusively:%d", Serial(clientno), OrNull(confId), exclusively);
  if (confId == nullptr) return kConferenceBadParameter;
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    QUV_LOG_INFO("[VideoLive] State: Not In Conference. 未在会议中,打开音频推流发布状态(全局设置)");
    bEnableLocalAudio = true;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Conference, 当前在会议中");
  if (info.callStat != kInMedia) {
    QUV_LOG_INFO("[VideoLive] State: In Audience Open Publish Audio , 打开音频发布状态(当前观众)");
    bEnableLocalAudio = true;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Media Signal, SDK信令媒体在线");
  QUV_LOG_INFO("[VideoLive] State: NOt In Publishing Audio, Start SDK Audio, SDK当前未发布音频, 发布音频");
  if (core_ != nullptr) core_->parlix_setMute(false);
  bLocalMicOpened = true;
  std::string body;
  serviceConfJsonParse::AsynConferenceStartPublishVoice(&body, confId, exclusively, 0);
  return SendConferenceRequest(clientno, kStartVoicePath, body.c_str(), 7, confId, 1, true,
                               ConfRequest::kStartPublishVoice);
}

int QorserviceConference::AsynConferenceStopPublishVoice(uint32_t* clientno, const char* confId, int exclusively) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s", Serial(clientno), OrNull(confId));
  if (confId == nullptr) return kConferenceBadParameter;
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    QUV_LOG_INFO("[VideoLive] State: Not In Conference. Close Device Mic, 未在会议中,关闭关闭麦克风(全局设置)");
    bEnableLocalAudio = false;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Conference, 当前在会议中");
  if (info.callStat != kInMedia) {
    QUV_LOG_INFO("[VideoLive] State: In Audience Close Device Mic, 关闭麦克风(当前观众)");
    bEnableLocalAudio = false;
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] State: In Media Signal, SDK信令媒体在线");
  QUV_LOG_INFO("[VideoLive] Close Device Mic, 关闭麦克风(当前主持人)");
  if (core_ != nullptr) core_->parlix_setMute(true);
  bLocalMicOpened = false;
  std::string body;
  serviceConfJsonParse::AsynConferenceStartPublishVoice(&body, confId, exclusively, -1);
  return SendConferenceRequest(clientno, kStopVoicePath, body.c_str(), 8, confId, 1, true,
                               ConfRequest::kStopPublishVoice);
}

int QorserviceConference::onAsynConferenceStartPublishVoice(uint32_t clientno, const char* confId, int reason,
                                                            const char* jsonContent) {
  std::string json;
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s,reason=%d,jsonContent=%s", clientno, OrNull(confId), reason,
               JsonOrNull(jsonContent, &json));
  if (reason != 200) {
    QUV_LOG_ERR("[VideoLive] Start Audio Failed, 发布音频失败");
    ReportClassLiveError(confId, reason, OrEmpty(jsonContent));
  }
  return 0;
}

int QorserviceConference::onAsynConferenceStopPublishVoice(uint32_t clientno, const char* confId, int reason,
                                                           const char* jsonContent) {
  std::string json;
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s,reason=%d,jsonContent=%s", clientno, OrNull(confId), reason,
               JsonOrNull(jsonContent, &json));
  ReportWithConf(kSlotStopPublishVoice, clientno, OrEmpty(confId), reason, OrEmpty(jsonContent));
  return 0;
}

// --- screen sharing ---

int QorserviceConference::AsynConferenceStartScreenSharing(uint32_t* clientno, const char* confId) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s", Serial(clientno), OrNull(confId));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  if (confId[0] == '0') {
    if (std::string(confId).size() <= 3) return kConferenceBadParameter;
    uint32_t serial = clientno != nullptr ? *clientno : 0;
    if (serial == 0 && core_ != nullptr) serial = core_->parlix_getTcpMsgId();
    if (clientno != nullptr) *clientno = serial;
    SetCurrentCallShare(true);
    StartDelayedLocalAnswer(serial, confId);
    return 0;
  }
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) return kConfMapNotFound;
  if ((info.mediaPermission & kShareScreenPermission) == 0) return kConferenceShareNotAllowed;
  if (core_ != nullptr) core_->parlix_setLocalShareDevice(info.callId, true);
  return SendConferenceRequest(clientno, kStartSharePath, ConfIdBody(confId).c_str(), 65, confId, 1, true,
                               ConfRequest::kStartScreenSharing);
}

int QorserviceConference::AsynConferenceStopScreenSharing(uint32_t* clientno, const char* confId) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s", Serial(clientno), OrNull(confId));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  // A share started without a conference ends the same way it began: on
  // the current call, with a local answer a moment later.
  if (confId[0] == '0') {
    if (std::string(confId).size() <= 3) return kConferenceBadParameter;
    uint32_t serial = clientno != nullptr ? *clientno : 0;
    if (serial == 0 && core_ != nullptr) serial = core_->parlix_getTcpMsgId();
    if (clientno != nullptr) *clientno = serial;
    SetCurrentCallShare(false);
    StartDelayedLocalAnswer(serial, confId, 66);
    return 0;
  }
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) return kConfMapNotFound;
  if (core_ != nullptr) core_->parlix_setLocalShareDevice(info.callId, false);
  return SendConferenceRequest(clientno, kStopSharePath, ConfIdBody(confId).c_str(), 66, confId, 1, true,
                               ConfRequest::kStopScreenSharing);
}

void QorserviceConference::SetCurrentCallShare(bool on) {
  if (core_ == nullptr) return;
  std::string callId;
  QuvCallStateMachine* machine = core_->callStateMachine();
  if (machine != nullptr) machine->currentCallId(&callId);
  core_->parlix_setLocalShareDevice(callId.c_str(), on);
}

void QorserviceConference::StartDelayedLocalAnswer(uint32_t serial, const char* confId, int requestType) {
  auto* answer = new DelayedLocalAnswer;
  answer->requestType = requestType;
  answer->serial = serial;
  answer->confId = confId;
  answer->reason = 200;
  answer->core = core_;
  answer->delayMs = timings_.localAnswerDelayMs;
  // The slot is read now: nothing waits for the thread, which may outlive
  // the service.
  if (core_ != nullptr) {
    const int slot = requestType == 66 ? kSlotStartScreenSharing + 1 : kSlotStartScreenSharing;
    answer->callback = CoreSlotAs<WithConfFn>(core_->callbackSlot(slot));
  }
  std::thread thread = CreateKubThread(answer, &QorserviceConference::DelayedLocalAnswerThread, 0);
  if (thread.joinable()) {
    thread.detach();
  } else {
    delete answer;
  }
}

unsigned QorserviceConference::DelayedLocalAnswerThread(void* param) {
  auto* answer = static_cast<DelayedLocalAnswer*>(param);
  SleepMicroseconds(static_cast<unsigned>((answer != nullptr ? answer->delayMs : 1000) * 1000));
  if (answer == nullptr) return 0;
  if ((answer->requestType == 65 || answer->requestType == 66) && answer->callback != nullptr) {
    answer->callback(answer->core, answer->serial, answer->confId.c_str(), answer->reason, answer->json.c_str());
  }
  delete answer;
  return 0;
}

int QorserviceConference::onAsynConferenceStartScreenSharing(uint32_t clientno, const char* confId, int reason,
                                                             const char* jsonContent) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,reason=%d", clientno, OrNull(confId), reason);
  if (reason != 200) {
    ConfIdInfo info;
    if (ConfIdInfoMapFind(OrEmpty(confId), &info) == 0 && core_ != nullptr) {
      core_->parlix_setLocalShareDevice(info.callId, false);
    }
  }
  ReportWithConf(kSlotStartScreenSharing, clientno, OrEmpty(confId), reason, OrEmpty(jsonContent));
  return 0;
}

int QorserviceConference::onAsynConferenceStopScreenSharing(uint32_t clientno, const char* confId, int reason,
                                                            const char* jsonContent) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,reason=%d", clientno, OrNull(confId), reason);
  ReportWithConf(kSlotStartScreenSharing + 1, clientno, OrEmpty(confId), reason, OrEmpty(jsonContent));
  return 0;
}

}  // namespace vantor
