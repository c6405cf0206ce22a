// The conference media call answered: media online with the stored camera
// and microphone choices, the server told the media state and asked to
// start the live stream, the join or stage-up reported.
#include <cstdio>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"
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

constexpr int kSlotMemberJoin = 139;
// Every bit but the four media-state bits the update names.
constexpr int kMediaStateMask = -3145797;

std::string WithCallId(const std::string& status, const char* callid) {
  char text[512];
  std::snprintf(text, sizeof text, status.c_str(), OrNull(callid));
  return text;
}

const char* Bool(bool on) { return on ? "true" : "false"; }

}  // namespace

std::string QorserviceConference::JoinAnswerWithCallId(const std::string& answer, const char* callid) {
  const size_t brace = answer.rfind('}');
  if (answer.empty() || callid == nullptr || brace == std::string::npos) return answer;
  return answer.substr(0, brace) + ",\"callid\":\"" + callid + "\"}";
}

int QorserviceConference::AsynUpdateMemberMediaState(uint32_t* clientno, const char* confId, int state) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u, confId=%s, mediaState=%d", Serial(clientno), OrNull(confId), state);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  const std::string self = SignedInUserId();
  std::string json;
  serviceConfJsonParse::AsynUpdateMemberMediaState(&json, confId, self.c_str(), state, kMediaStateMask);
  const int ret = SendConferenceRequest(clientno, "/REST/Conference/Member/Update?source=SDK", json.c_str(), 17, confId,
                                        1, true, ConfRequest::kUpdateMemberMediaState);
  CONF_LOG(info, "AsynUpdateMemberMediaState, clientno=({}), confId=({}), mediaState=({})", Serial(clientno), confId,
           state);
  return ret;
}

int QorserviceConference::onAsynUpdateMemberMediaState(uint32_t clientno, const char* confId, int reason,
                                                       const char* jsonContent) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u, confId=%s, reason=%d, jsonContent=%s", clientno, OrNull(confId), reason,
               jsonContent != nullptr ? TraceJson(jsonContent).c_str() : "NULL");
  CONF_LOG(info, "onAsynUpdateMemberMediaState, clientno=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
           OrEmpty(confId), reason, TraceJson(jsonContent));
  ConfIdInfo info;
  const int found = ConfIdInfoMapFind(OrEmpty(confId), &info);
  if (reason != 200) {
    QUV_LOG_ERR("[VideoLive] Update Member Media State Error");
    CONF_LOG(err, "onAsynUpdateMemberMediaState, Update Member Media State Error, ret=({})", found);
    ReportClassLiveError(info.confId, reason, OrEmpty(jsonContent));
  }
  return found;
}

int QorserviceConference::ProcessCallAnswered(const char* callid) {
  ReportStatus(3, WithCallId(R"({"status": "receive invite's 200Ok", "callid": "%s" })", callid));
  CONF_LOG(info, "ProcessCallAnswered, callid=({})", OrNull(callid));
  ConfIdInfo info;
  const int found = ConfIdInfoMapFindByCallid(OrEmpty(callid), &info);
  if (found != 0) {
    ReportStatus(101, WithCallId(R"({"status": "receive 200OK,but not join media room", "callid": "%s" })", callid));
    QUV_LOG_ERR("[VideoLive] <%s> not found confId, internal error, return", OrNull(callid));
    CONF_LOG(err, "ProcessCallAnswered: In conference ({}), callid=({}) not found confId, internal error, return", "",
             OrNull(callid));
    ReportClassLiveError("", kConferenceNotFound, "Internal Error, Make Call Success, But Not Found Conference");
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
  } else if (info.callStat != 10) {
    CONF_LOG(info,
             "ProcessCallAnswered: In conference ({}), callid=({}) Receive media signal 200 OK, and found confId info",
             info.confId, OrNull(callid));
    CONF_LOG(info,
             "ProcessCallAnswered: In conference ({}), callid=({}) Media is Online, signal success, start update media "
             "status",
             info.confId, OrNull(callid));
    ReportStatus(102, WithCallId(R"({"status": "current signal state is in mediaonline, local call not release, internal exception", "callid": "%s" })",
                                 callid));
    QUV_LOG_ERR("[VideoLive] <%s> <%s> current signal state is in media, internal error, return", info.confId,
                OrNull(callid));
    CONF_LOG(err, "ProcessCallAnswered: In conference ({}), callid=({}) current signal state is in media, internal error, return",
             info.confId, OrNull(callid));
    ReportClassLiveError(info.confId, kConferenceNotFound, "Internal Error, Make Call Success, But Not Found Conference");
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
  } else {
    MediaOnline(info, callid);
  }
  QUV_LOG_INFO("[VideoLive] <%s> <%s> process end", info.confId, OrNull(callid));
  CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) process end", info.confId, OrNull(callid));
  m_CallEvent.Set();
  return found;
}

void QorserviceConference::MediaOnline(const ConfIdInfo& info, const char* callid) {
  const char* conf = info.confId;
  const char* call = OrNull(callid);
  CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Receive media signal 200 OK, and found confId info",
           conf, call);
  CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Media is Online, signal success, start update media status",
           conf, call);
  const std::string joinAnswer = info.joinAnswer;
  ConfIdInfoMapSetCallStat(conf, 11);
  const bool enableVideo = bEnableLocalVideo.load(), enableAudio = bEnableLocalAudio.load();
  const bool muteVideo = bMuteLocalVideo.load(), muteAudio = bMuteLocalAudio.load();
  QUV_LOG_INFO("[VideoLive] <%s> <%s> OperateType=%d, bEnableLocalVideo:%d bEnableLocalAudio:%d bMuteLocalVideo:%d, "
               "bMuteLocalAudio:%d",
               conf, call, info.OperateType, enableVideo, enableAudio, muteVideo, muteAudio);
  CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) OperateType=({})", conf, call, info.OperateType);
  CONF_LOG(info,
           "ProcessCallAnswered: In conference ({}), callid=({}) (bEnableLocalVideo:{} bEnableLocalAudio:{} "
           "bMuteLocalVideo:{}, bMuteLocalAudio:{})",
           conf, call, enableVideo, enableAudio, muteVideo, muteAudio);
  int state = 0;
  if (enableVideo) state |= 0x4;
  if (enableAudio) state |= 0x40;
  if (!muteVideo) state |= 0x100000;
  if (!muteAudio) state |= 0x200000;

  bLocalCameraOpened = enableVideo;
  CONF_LOG(info, enableVideo ? "ProcessCallAnswered: In conference ({}), callid=({}) Open Local Camera"
                             : "ProcessCallAnswered: In conference ({}), callid=({}) Not Open Local Camera",
           conf, call);
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  if (machine != nullptr) machine->setMute(!enableAudio);
  bLocalMicOpened = enableAudio;
  if (enableAudio) {
    CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Open Local Microphone", conf, call);
  } else {
    CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Not Open Local Microphone, reason=({})", conf,
             call, "bEnableLocalAudio false");
  }
  if (!muteVideo) {
    CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Publish Video, Send Video Stream", conf, call);
    if (machine != nullptr) machine->StartSendChannelVideo(callid);
    bLocalVideoSendStopped = false;
  } else {
    CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Not Publish Video, Not Send Video Stream",
             conf, call);
    bLocalVideoSendStopped = true;
  }
  if (!muteAudio) {
    CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Publish Audio, Send Audio Stream", conf, call);
    if (machine != nullptr) machine->StartSendChannelAudio(callid);
    bLocalAudioSendStopped = false;
  } else {
    CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Not Publish Audio, Not Send Audio Stream",
             conf, call);
    bLocalAudioSendStopped = true;
  }

  CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Start Update User All MeidaState，State=({})", conf,
           call, state);
  uint32_t serial = 0;
  AsynUpdateMemberMediaState(&serial, conf, state);
  char media[160];
  std::snprintf(media, sizeof media,
                R"({"enableLocalVideo": %s, "enableLocalAudio": %s, "muteLocalVideo": %s, "muteLocalAudio": %s})",
                Bool(enableVideo), Bool(enableAudio), Bool(muteVideo), Bool(muteAudio));
  ReportStatus(4, std::string(R"({"status": "update local media state and startlive", "mediaState": )") + media +
                      R"(, "callid": ")" + call + "\"}");
  CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Start live", conf, call);
  QuvserviceManage* manager = core_ != nullptr ? core_->serviceManager() : nullptr;
  const std::string appId = manager != nullptr ? manager->loginAppId() : std::string();
  const std::string userId = SignedInUserId();
  serial = 0;
  AsynConferenceStartLive(&serial, appId.c_str(), userId.c_str(), currentConfId().c_str(), 0, 0);

  if (info.OperateType == 0) {
    CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Hoster Join MakeCall Success, CallBack", conf,
             call);
    const std::string answer = JoinAnswerWithCallId(joinAnswer, callid);
    ReportWithConf(kSlotMemberJoin, info.requestSerial, conf, 200, answer.c_str());
    ReportStatus(5, WithCallId(R"({"status": "broadcaster role join media room success", "callid": "%s"})", callid));
    return;
  }
  ReportStatus(7, WithCallId(R"({"status": "on wheate success", "callid": "%s" })", callid));
  CONF_LOG(info, "ProcessCallAnswered: In conference ({}), callid=({}) Audience MakeCall signal Success, CallBack", conf,
           call);
  if (bAsynchronousCall.load()) {
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_BROADCASTER);
  } else {
    m_nCallResult = 200;
  }
}

}  // namespace vantor
