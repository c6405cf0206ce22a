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

// The join and leave code in ConferenceLive.cpp reports failed and audience joins through its own
// constant of the same value, so the two must stay equal.
constexpr int kSlotMemberJoin = 139;
// Every bit but the four media-state bits the update names.
constexpr int kMediaStateMask = -3145797;

// Uses status as the printf format, so it must hold exactly one %s and no other percent sign. A
// null callid is written as NULL, and the result is cut at 511 characters.
std::string WithCallId(const std::string& status, const char* callid) {
  char text[512];
  std::snprintf(text, sizeof text, status.c_str(), OrNull(callid));
  return text;
}

// The words also go unquoted into the mediaState JSON of MediaOnline, so they must remain valid
// JSON literals.
const char* Bool(bool on) { return on ? "true" : "false"; }

// One step of the answered media call: its "[VideoLive]" trace line and,
// when the log manager is on, its twin in the "Conference" category log.
#define STEP_LINE(trace_level, category_level, conf, call, text)                             \
  do {                                                                                       \
    const std::string step_text_ = (text);                                                   \
    QUV_LOG(trace_level, "[VideoLive] <%s> <%s> %s", conf, call, step_text_.c_str());        \
    CONF_LOG(category_level, "ProcessCallAnswered: In conference ({}), callid=({}) {}", conf, \
             call, step_text_);                                                              \
  } while (0)
// The text argument is evaluated once and handed to both logs as a value, so braces or percent
// signs in it are not read as format marks.
#define STEP(conf, call, text) STEP_LINE(::vantor::kTraceInfo, info, conf, call, text)
#define STEP_ERR(conf, call, text) STEP_LINE(::vantor::kTraceErr, err, conf, call, text)

}  // namespace

// Inserts the call id before the last closing brace: {"a":1} with callid c1 becomes
// {"a":1,"callid":"c1"}. Anything after that brace is dropped. An empty answer, one without a
// brace, or a null callid gives the answer back unchanged.
std::string QorserviceConference::JoinAnswerWithCallId(const std::string& answer, const char* callid) {
  const size_t brace = answer.rfind('}');
  if (answer.empty() || callid == nullptr || brace == std::string::npos) return answer;
  return answer.substr(0, brace) + ",\"callid\":\"" + callid + "\"}";
}

// Sends the state together with kMediaStateMask for the signed-in user. An empty confId is refused
// before anything is sent. The serial is logged again after the send because the send gets the
// cell and may have changed it.
int QorserviceConference::AsynUpdateMemberMediaState(uint32_t* clientno, const char* confId, int state) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u, confId=%s, mediaState=%d", Serial(clientno), OrEmpty(confId), state);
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

// The return value tells whether the room is in the map, not whether the server accepted the
// update; a refusal goes out through ReportClassLiveError.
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

// Matches the answered call to its room by call id and brings media online only while the record
// still has callStat 10, the value the join answer stores. An unknown call or another state is
// reported as an error and as a change back to the audience role.
int QorserviceConference::ProcessCallAnswered(const char* callid) {
  ReportStatus(3, WithCallId(R"({"status": "receive invite's 200Ok", "callid": "%s" })", callid));
  QUV_LOG_INFO("[VideoLive] ProcessCallAnswered, callid=%s", OrNull(callid));
  CONF_LOG(info, "ProcessCallAnswered, callid=({})", OrNull(callid));
  const char* call = OrNull(callid);
  ConfIdInfo info;
  const int found = ConfIdInfoMapFindByCallid(OrEmpty(callid), &info);
  if (found != 0) {
    ReportStatus(101, WithCallId(R"({"status": "receive 200OK,but not join media room", "callid": "%s" })", callid));
    STEP_ERR("", call, "not found confId, internal error, return");
    ReportClassLiveError("", kConferenceNotFound, "Internal Error, Make Call Success, But Not Found Conference");
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
  } else {
    STEP(info.confId, call, "Receive media signal 200 OK, and found confId info");
    STEP(info.confId, call, "Media is Online, signal success, start update media status");
    // MediaOnline moves the record from 10 to 11, so a second answer for the same call ends up in
    // this error branch.
    if (info.callStat != 10) {
      ReportStatus(102, WithCallId(R"({"status": "current signal state is in mediaonline, local call not release, internal exception", "callid": "%s" })",
                                   callid));
      STEP_ERR(info.confId, call, "current signal state is in media, internal error, return");
      ReportClassLiveError(info.confId, kConferenceNotFound,
                           "Internal Error, Make Call Success, But Not Found Conference");
      AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
    } else {
      MediaOnline(info, callid);
    }
  }
  STEP(info.confId, call, "process end");
  // Set on the failing paths too, and after MediaOnline has stored its results, so a thread
  // waiting on the event goes on in each case and finds them complete.
  m_CallEvent.Set();
  return found;
}

void QorserviceConference::MediaOnline(const ConfIdInfo& info, const char* callid) {
  const char* conf = info.confId;
  const char* call = OrNull(callid);
  const std::string joinAnswer = info.joinAnswer;
  // Done first because AsynMemberQuitConference tests for 11 to decide whether the live stream and
  // the call have to be taken down one by one.
  ConfIdInfoMapSetCallStat(conf, 11);
  // Each flag is read once, so the channels, the state sent to the server and the reported JSON
  // agree even if a flag changes meanwhile.
  const bool enableVideo = bEnableLocalVideo.load(), enableAudio = bEnableLocalAudio.load();
  const bool muteVideo = bMuteLocalVideo.load(), muteAudio = bMuteLocalAudio.load();
  STEP(conf, call, "OperateType=(" + std::to_string(info.OperateType) + ")");
  STEP(conf, call,
       std::string("(bEnableLocalVideo:") + Bool(enableVideo) + " bEnableLocalAudio:" + Bool(enableAudio) +
           " bMuteLocalVideo:" + Bool(muteVideo) + ", bMuteLocalAudio:" + Bool(muteAudio) + ")");
  // The enable bits are set when a device is on, the two high bits when a stream is not muted.
  // Camera and microphone on, video sent and audio muted gives 0x4 + 0x40 + 0x100000 = 0x100044.
  // All four bits together are 3145796, and kMediaStateMask is the complement of that.
  int state = 0;
  if (enableVideo) state |= 0x4;
  if (enableAudio) state |= 0x40;
  if (!muteVideo) state |= 0x100000;
  if (!muteAudio) state |= 0x200000;

  bLocalCameraOpened = enableVideo;
  STEP(conf, call, enableVideo ? "Open Local Camera" : "Not Open Local Camera");
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  // Enabling and publishing are separate choices: this follows bEnableLocalAudio, while the send
  // channel below follows bMuteLocalAudio.
  if (machine != nullptr) machine->setMute(!enableAudio);
  bLocalMicOpened = enableAudio;
  STEP(conf, call, enableAudio ? "Open Local Microphone" : "Not Open Local Microphone, reason=(bEnableLocalAudio false)");
  if (!muteVideo) {
    STEP(conf, call, "Publish Video, Send Video Stream");
    if (machine != nullptr) machine->StartSendChannelVideo(callid);
    bLocalVideoSendStopped = false;
  } else {
    STEP(conf, call, "Not Publish Video, Not Send Video Stream");
    bLocalVideoSendStopped = true;
  }
  if (!muteAudio) {
    STEP(conf, call, "Publish Audio, Send Audio Stream");
    if (machine != nullptr) machine->StartSendChannelAudio(callid);
    bLocalAudioSendStopped = false;
  } else {
    STEP(conf, call, "Not Publish Audio, Not Send Audio Stream");
    bLocalAudioSendStopped = true;
  }

  STEP(conf, call, "Start Update User All MeidaState，State=(" + std::to_string(state) + ")");
  uint32_t serial = 0;
  AsynUpdateMemberMediaState(&serial, conf, state);
  char media[160];
  // With four times false the text has 104 characters, so it fits the buffer whole.
  std::snprintf(media, sizeof media,
                R"({"enableLocalVideo": %s, "enableLocalAudio": %s, "muteLocalVideo": %s, "muteLocalAudio": %s})",
                Bool(enableVideo), Bool(enableAudio), Bool(muteVideo), Bool(muteAudio));
  ReportStatus(4, std::string(R"({"status": "update local media state and startlive", "mediaState": )") + media +
                      R"(, "callid": ")" + call + "\"}");
  STEP(conf, call, "Start live");
  QuvserviceManage* manager = core_ != nullptr ? core_->serviceManager() : nullptr;
  const std::string appId = manager != nullptr ? manager->loginAppId() : std::string();
  const std::string userId = SignedInUserId();
  // Cleared so that the start-live request does not reuse what the media-state request may have
  // left in the cell.
  serial = 0;
  // Takes the room from currentConfId(), which the join answer sets. Without a service manager
  // appId is empty and the call returns kConferenceBadParameter with nothing sent; that result is
  // not looked at here.
  AsynConferenceStartLive(&serial, appId.c_str(), userId.c_str(), currentConfId().c_str(), 0, 0);

  // OperateType 0 is what the join answer stores before placing the call. The joining caller gets
  // its 200 here, under the serial kept from the join answer, since a broadcaster's join counts as
  // done once media is up.
  if (info.OperateType == 0) {
    STEP(conf, call, "Hoster Join MakeCall Success, CallBack");
    const std::string answer = JoinAnswerWithCallId(joinAnswer, callid);
    ReportWithConf(kSlotMemberJoin, info.requestSerial, conf, 200, answer.c_str());
    ReportStatus(5, WithCallId(R"({"status": "broadcaster role join media room success", "callid": "%s"})", callid));
    return;
  }
  ReportStatus(7, WithCallId(R"({"status": "on wheate success", "callid": "%s" })", callid));
  STEP(conf, call, "Audience MakeCall signal Success, CallBack");
  if (bAsynchronousCall.load()) {
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_BROADCASTER);
  } else {
    // The join and quit code puts -1 here before it takes a call down. The value is written before
    // ProcessCallAnswered sets m_CallEvent, so whoever wakes on that event can read it.
    m_nCallResult = 200;
  }
}

#undef STEP_ERR
#undef STEP
#undef STEP_LINE

}  // namespace vantor
