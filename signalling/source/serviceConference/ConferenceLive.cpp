// Joining and leaving a class-live conference and its live stream: the
// join answer places the broadcaster's media call, the quit takes the user
// off the media first; the live start answer keeps the session id that the
// stop names.
#include <cjson/cJSON.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"
#include "pulvar/PulvarHelper.h"
#include "serviceConference/ConferenceLines.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

using conf_text::IsEmpty;
using conf_text::OrEmpty;
using conf_text::OrNull;
using conf_text::Serial;

namespace body = serviceConfJsonParse;

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

using WithConfFn = void (*)(ServiceCore*, uint32_t, const char*, int, const char*);
using ClassLiveErrorFn = void (*)(ServiceCore*, const char*, int, const char*);

constexpr int kSlotMemberJoin = 139;
constexpr int kSlotMemberQuit = 140;
constexpr int kSlotGetPlayUrl = 126;
constexpr int kSlotClassLiveError = 164;
// Goes to the class-live error callback in place of the server's reason, which is reported as
// error_code in the status event instead.
constexpr int kLiveStartFailed = 171565;

// cJSON allocates the printed text, so it is released with cJSON_free once copied. A failed print
// gives an empty object, which keeps the report valid JSON.
std::string Printed(cJSON* object) {
  std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(object), cJSON_free);
  return text ? std::string(text.get()) : std::string("{}");
}

// The limit of 15 digits keeps the later conversion to double exact, as a double holds whole
// numbers without loss up to 9007199254740992, which has 16 digits. Empty text is refused, so
// std::stod is not called on it.
bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 15) return false;
  for (char c : text) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char
    // above 127 can have.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

// The level tells the events apart: in these calls 1 and 3 to 7 mark steps that went well, while
// 101, 102 and 105 mark failures.
void QorserviceConference::ReportStatus(int level, const std::string& status) {
  QUV_LOG_INFO("[PULVAR]: report pulvar str=%s", status.c_str());
  pulvarsdk::PulvarHelper::SendPulvarEvent("Native-Common-SDK", "Sdk_Media", "", 0, "", 3020032, level, "", status);
}

// A null confId reaches the callback as an empty string, but text is passed as it is, and a failed
// stop does pass null. Without a core or a registered callback the error is dropped.
void QorserviceConference::ReportClassLiveError(const char* confId, int reason, const char* text) {
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<ClassLiveErrorFn>(core_->callbackSlot(kSlotClassLiveError))) {
    fn(core_, OrEmpty(confId), reason, text);
  }
}

// Unlike ReportClassLiveError, this hands on confId and json untouched, null included. The slot
// must hold a callback of the WithConfFn signature, because the cast is chosen here and not by the
// slot number.
void QorserviceConference::ReportWithConf(int slot, uint32_t clientno, const char* confId, int reason,
                                          const char* json) {
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<WithConfFn>(core_->callbackSlot(slot))) fn(core_, clientno, confId, reason, json);
}

// Replaces the limits for the waits in the join answer and in the quit. No lock is taken, so set
// them before either one runs.
void QorserviceConference::SetTimingsForTest(const ConferenceTimings& timings) { timings_ = timings; }

// --- live stream ---

int QorserviceConference::AsynConferenceStartLive(uint32_t* clientno, const char* appId, const char* userId,
                                                  const char* confId, int isRecord, int model) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s,appId=%s", Serial(clientno), OrNull(confId), OrNull(appId));
  CONF_LOG(info, "AsynConferenceStartLive, clientno=({}), confId=({}), appId=({})", Serial(clientno),
           OrNull(confId), OrNull(appId));
  if (IsEmpty(appId) || IsEmpty(userId) || IsEmpty(confId)) return kConferenceBadParameter;
  // Stays 0 when there is no call state machine, and the member id is then sent as "0".
  uint32_t ssrc = 0;
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  if (machine != nullptr) machine->GetCurrentSession(nullptr, &ssrc);
  char memberId[32];
  // Written as a signed number: an ssrc of 3000000000 becomes "-1294967296".
  std::snprintf(memberId, sizeof memberId, "%d", static_cast<int>(ssrc));
  std::string json;
  body::AsynConferenceStartLive(&json, confId, appId, userId, isRecord, model, memberId);
  const int ret = SendConferenceRequest(clientno, "/REST/Conference/Live/Start?source=SDK", json.c_str(), 11, confId,
                                        1, true, ConfRequest::kStartLive);
  CONF_LOG(info, "AsynConferenceStartLive, clientno=({}), confId=({}), appId=({})", Serial(clientno), confId, appId);
  return ret;
}

// Names the session that the last usable start answer left behind; if there was none, the id is
// sent empty. When a parameter is empty nothing is sent, so no answer will come to set
// m_StopLiveEvent.
int QorserviceConference::AsynConferenceStopLive(uint32_t* clientno, const char* appId, const char* userId,
                                                 const char* confId) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s,appId=%s", Serial(clientno), OrNull(confId), OrNull(appId));
  CONF_LOG(info, "AsynConferenceStopLive, clientno=({}), confId=({}), appId=({})", Serial(clientno), OrNull(confId),
           OrNull(appId));
  if (IsEmpty(appId) || IsEmpty(userId) || IsEmpty(confId)) {
    CONF_LOG(err, "AsynConferenceStopLive, bad parameter");
    return kConferenceBadParameter;
  }
  const std::string session = LiveSessionId();
  std::string json;
  body::AsynConferenceStopLive(&json, confId, appId, userId, session.c_str());
  return SendConferenceRequest(clientno, "/REST/Conference/Live/Stop?source=SDK", json.c_str(), 12, confId, 1, true,
                               ConfRequest::kStopLive);
}

int QorserviceConference::AsynConferenceGetPlayUrl(uint32_t* clientno, const char* appId, const char* userId,
                                                   const char* confId) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,appId=%s", Serial(clientno), OrNull(confId), OrNull(appId));
  if (IsEmpty(appId) || IsEmpty(userId) || IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  body::AsynConferenceGetPlayUrl(&json, confId, appId, userId);
  return SendConferenceRequest(clientno, "/REST/Conference/Live/GetPlayUrl?source=SDK", json.c_str(), 102, confId,
                               1, true, ConfRequest::kGetPlayUrl);
}

// The members text is required here as well, and goes to the body builder unparsed.
int QorserviceConference::AsynConferenceSwitchMembers(uint32_t* clientno, const char* appId, const char* userId,
                                                      const char* confId, const char* members) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,appId=%s", Serial(clientno), OrNull(confId), OrNull(appId));
  if (IsEmpty(appId) || IsEmpty(userId) || IsEmpty(confId) || IsEmpty(members)) return kConferenceBadParameter;
  std::string json;
  body::AsynConferenceSwitchMembers(&json, confId, appId, userId, members);
  return SendConferenceRequest(clientno, "/REST/Conference/Live/SwitchMember?source=SDK", json.c_str(), 103, confId,
                               1, true, ConfRequest::kSwitchMembers);
}

// Returns a copy made under the lock, so the caller can go on using it while a new start answer
// replaces the stored id.
std::string QorserviceConference::LiveSessionId() const {
  std::lock_guard<std::mutex> guard(m_LiveSessionIdLock);
  return m_LiveSessionId;
}

// Success is decided by reason alone: with 200 the status event goes out even if the body is
// missing or can't be parsed, and those cases are just logged. Both outcomes return 0.
int QorserviceConference::onAsynConferenceStartLive(uint32_t clientno, const char* confId, int reason,
                                                    const char* jsonContent) {
  CONF_LOG(info, "onAsynConferenceStartLive, clientno=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
           OrEmpty(confId), reason, TraceJson(jsonContent));
  ConfIdInfo info;
  ConfIdInfoMapFind(OrEmpty(confId), &info);
  QUV_LOG_INFO("[VideoLive] <%s> <%s> reason=%d, json=%s", OrEmpty(confId), info.callId, reason,
               TraceJson(jsonContent).c_str());
  CONF_LOG(debug, "onAsynConferenceStartLive, m_nConfType is CONF_TYPE_CLASS_LIVE");
  std::unique_ptr<cJSON, void (*)(cJSON*)> status(cJSON_CreateObject(), cJSON_Delete);
  if (reason == 200) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> parsed(jsonContent != nullptr ? cJSON_Parse(jsonContent) : nullptr,
                                                   cJSON_Delete);
    if (jsonContent == nullptr) {
      QUV_LOG_ERR("[LiveVideo] jsonString is NULL");
      CONF_LOG(err, "onAsynConferenceStartLive, json is NULL");
    } else if (!parsed) {
      QUV_LOG_ERR("[LiveVideo] jsonString Parse Failed");
      CONF_LOG(err, "onAsynConferenceStartLive, json parse failed");
    } else if (const cJSON* live = cJSON_GetObjectItem(parsed.get(), "liveData"); cJSON_IsArray(live)) {
      // The first entry of liveData is the one used; further entries are ignored.
      const cJSON* first = cJSON_GetArrayItem(live, 0);
      const cJSON* session = first != nullptr ? cJSON_GetObjectItem(first, "sessionId") : nullptr;
      if (first == nullptr) {
        QUV_LOG_ERR("[LiveVideo] sessionId not found");
        CONF_LOG(err, "onAsynConferenceStartLive, sessionId not found");
      } else if (cJSON_IsString(session)) {
        {
          // The inner block ends the lock before the logging below. valuestring belongs to the
          // parsed tree, so it is copied into the member rather than kept as a pointer.
          std::lock_guard<std::mutex> guard(m_LiveSessionIdLock);
          m_LiveSessionId = session->valuestring;
        }
        QUV_LOG_DEBUG("[LiveVideo] sessionId:%s", session->valuestring);
        CONF_LOG(debug, "onAsynConferenceStartLive, sessionId=({})", session->valuestring);
      }
    }
    // A server-chosen id goes in as a number only when it is one.
    const std::string session = LiveSessionId();
    cJSON_AddStringToObject(status.get(), "status", "startLive success");
    cJSON_AddStringToObject(status.get(), "roomId", OrEmpty(confId));
    // The id comes from the stored member, not straight from this answer, so an answer without a
    // sessionId reports the id kept before, or an empty string. For example 12345 goes in as a
    // number, 12a45 as a string.
    if (AllDigits(session)) {
      cJSON_AddNumberToObject(status.get(), "live_sesson_id", std::stod(session));
    } else {
      cJSON_AddStringToObject(status.get(), "live_sesson_id", session.c_str());
    }
    ReportStatus(6, Printed(status.get()));
    return 0;
  }
  QUV_LOG_INFO("[VideoLive] StartLive Failed, 打开直播失败");
  CONF_LOG(err, "onAsynConferenceStartLive,  ({}:{}) startlive Failed", info.callId, OrEmpty(confId));
  // The record's id, empty without one, as for a failed publish.
  ReportClassLiveError(info.confId, kLiveStartFailed, OrEmpty(jsonContent));
  // This event uses the confId of the answer, while the callback above got the record's id, so it
  // names the room even when the map has no record of it.
  cJSON_AddStringToObject(status.get(), "status", "startLive failed");
  cJSON_AddNumberToObject(status.get(), "error_code", reason);
  cJSON_AddStringToObject(status.get(), "roomId", OrEmpty(confId));
  ReportStatus(105, Printed(status.get()));
  return 0;
}

// Wakes a join or quit that is waiting for the stop. The event is set after a failed stop as well,
// since the caller has to release its call either way.
int QorserviceConference::onAsynConferenceStopLive(uint32_t clientno, const char* confId, int reason) {
  QUV_LOG_INFO("[VideoLive] confId=%s, reason=%d,", OrEmpty(confId), reason);
  CONF_LOG(info, "onAsynConferenceStopLive, clientno=({}), confId=({}), reason=({})", clientno, OrEmpty(confId),
           reason);
  if (reason != 200) {
    QUV_LOG_INFO("[VideoLive] StopLive Failed, 关闭直播失败");
    ReportClassLiveError(confId, reason, nullptr);
  }
  m_StopLiveEvent.Set();
  return 0;
}

// Hands on success and failure alike, with the server's reason and body unchanged.
int QorserviceConference::onAsynConferenceGetPlayUrl(uint32_t clientno, const char* confId, int reason,
                                                     const char* jsonContent) {
  ReportWithConf(kSlotGetPlayUrl, clientno, confId, reason, jsonContent);
  return 0;
}

// A successful switch is silent; a failure shows up as a class-live error.
int QorserviceConference::onAsynConferenceSwitchMembers(uint32_t clientno, const char* confId, int reason,
                                                        const char* jsonContent) {
  (void)clientno, (void)jsonContent;
  if (reason != 200) ReportClassLiveError(confId, reason, "Internal Error, Stop Live");
  return 0;
}

// --- join and quit ---

int QorserviceConference::AsynMemberJoinConference(uint32_t* clientno, const char* confId, const char* password,
                                                   const char* inviter, int inviterIdType, const char* userName,
                                                   const char* appData, int mediaType, int roleId,
                                                   const char* phoneNumber, int joinState, const char* terminalUA,
                                                   const char* deviceUserId, const char* masterUserId) {
  QUV_LOG_INFO(
      "[VideoLive] tcpMsgIdOut=%u,confId=%s,inviter=%s,inviterIdType=%d,userName=%s,appData=%s,mediaType=%d,"
      "roleId=%d,phoneNumber=%s,joinState=%d,terminalUA=%s",
      Serial(clientno), OrNull(confId), OrNull(inviter), inviterIdType, OrNull(userName), OrNull(appData), mediaType,
      roleId, OrNull(phoneNumber), joinState, OrNull(terminalUA));
  CONF_LOG(info,
           "AsynMemberJoinConference, clientno=({}), confId=({}), inviter=({}), inviterIdType=({}), userName=({}), "
           "appData=({}), mediaType=({}), roleId=({}), phoneNumber=({}), joinState=({}), terminalUA=({})",
           Serial(clientno), OrNull(confId), OrNull(inviter), inviterIdType, OrNull(userName), OrNull(appData),
           mediaType, roleId, OrNull(phoneNumber), joinState, OrNull(terminalUA));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  body::AsynMemberJoinConference(&json, confId, inviter, password, userName, appData, inviterIdType, roleId,
                                 phoneNumber, deviceUserId, masterUserId, joinState, terminalUA);
  return SendConferenceRequest(clientno, "/REST/Conference/Member/Join?source=SDK", json.c_str(), 3, confId,
                               mediaType, true, ConfRequest::kMemberJoin);
}

// Fills in the app and user id of the current login. The serial is local and thrown away, so
// callers learn of the answer through m_StopLiveEvent. If either id is empty,
// kConferenceBadParameter comes back and nothing is sent.
int QorserviceConference::StopLiveOf(const std::string& confId) {
  QuvserviceManage* manager = core_ != nullptr ? core_->serviceManager() : nullptr;
  const std::string appId = manager != nullptr ? manager->loginAppId() : std::string();
  const std::string userId = SignedInUserId();
  uint32_t serial = 0;
  return AsynConferenceStopLive(&serial, appId.c_str(), userId.c_str(), confId.c_str());
}

// A failed join and an audience join are reported at once. For a broadcaster this places the media
// call and returns without reporting; MediaOnline reports the join when the call is answered. The
// return value is 0 or the result of stopping a leftover stream, not that of the new call.
int QorserviceConference::onAsynMemberJoinConference(uint32_t clientno, const char* confId, int reason,
                                                     const char* jsonContent, int requestParam) {
  QUV_LOG_DEBUG("[VideoLive] <%s> reason=%d, jsonContent=%s", OrEmpty(confId), reason, TraceJson(jsonContent).c_str());
  CONF_LOG(info, "onAsynMemberJoinConference, clientno=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
           OrEmpty(confId), reason, TraceJson(jsonContent));
  if (reason != 200) {
    QUV_LOG_ERR("[VideoLive] Join Conference Failed, 加入会议失败");
    CONF_LOG(err, "onAsynMemberJoinConference, join conference failed");
    ReportWithConf(kSlotMemberJoin, clientno, confId, reason, jsonContent);
    return 0;
  }
  // Read once, so the role that is logged, stored in m_nJoinClientRole and used for the branch
  // below is the same one.
  const int role = m_nClientRole.load();
  CONF_LOG(debug, "onAsynMemberJoinConference, join conference ({}) success, m_nClientRole=({})", OrEmpty(confId),
           role);
  QUV_LOG_DEBUG("[VideoLive] Join Conference Success, m_nClientRole=%d", role);
  ConfIdInfo info;
  // Kept in the record because a broadcaster's join is answered later, from MediaOnline, under
  // this serial.
  info.requestSerial = clientno;
  // ProcessCallAnswered accepts an answered call in this state alone; MediaOnline then turns it
  // into 11.
  info.callStat = 10;
  CopyField(info.confId, confId);
  info.joinAnswer = OrEmpty(jsonContent);
  body::ParseJoinAnswer(jsonContent, &info);
  // The call is placed to this name: conference 77 is dialled as nconf77.
  std::snprintf(info.roomId, sizeof info.roomId, "nconf%s", info.confId);
  info.mediaType = requestParam;
  m_nSelfMemberIdType = info.multiTerminal;
  std::string previous;
  {
    // Old and new id are swapped in one step under the lock. The old one is needed below, because
    // a leftover call belongs to the room joined before.
    std::lock_guard<std::mutex> guard(m_CurrentConfIdLock);
    previous = m_CurrentConfId;
    m_CurrentConfId = info.confId;
  }
  m_nJoinClientRole = role;
  if (role != CLIENT_ROLE_BROADCASTER) {
    QUV_LOG_DEBUG("[VideoLive] ClientRole: CLIENT_ROLE_AUDIENCE, NOT RTC");
    CONF_LOG(debug, "onAsynMemberJoinConference, CLIENT_ROLE_AUDIENCE NOT RTC");
    // An audience member has no call, but the record must exist or a later
    // AsynMemberQuitConference would fail with kConfMapNotFound.
    ConfIdInfoMapInsert(info.confId, info);
    ReportWithConf(kSlotMemberJoin, clientno, confId, reason, jsonContent);
    return 0;
  }
  ReportStatus(1, R"({"status": "broadcaster role join media room success, start makecall" })");
  int ret = 0;
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  std::string leftover;
  // The old stream and call are taken down before the new call is placed, in this order: stop the
  // live stream, release the video conference, release the call, clear the session. This blocks
  // the thread that delivers the join answer for up to the two wait limits.
  if (machine != nullptr && machine->GetCurrentSession(&leftover, nullptr)) {
    QUV_LOG_INFO("[VideoLive] Already Found Last CallSession,发现已经存在呼叫,释放并从新推流");
    m_nCallResult = -1;
    // Reset before the stop is sent: a signal left from earlier would end the wait too soon, and a
    // reset after sending could wipe out a quick answer.
    m_StopLiveEvent.Reset();
    // Given the previous id explicitly, as currentConfId() already names the new room.
    ret = StopLiveOf(previous);
    QUV_LOG_INFO(
        "[VideoLive] Already Found Last CallSession, 发现已存在呼叫, Relase Media Signal And Release Remote Video "
        "Request Member");
    core_->parlix_releaseVideoConference(previous.c_str());
    m_StopLiveEvent.Wait(timings_.stopLiveWaitMs, "Wait StopLive");
    // Written before the release so that they are in place when it takes effect. A user's own quit
    // stores 0 and true instead of 1 and false, which keeps the two kinds of release apart.
    ConfIdInfoMapSetOperateType(previous, 1);
    ConfIdInfoMapSetUserQuit(previous, false);
    m_CallEvent.Reset();
    core_->parlix_releaseCall(leftover.c_str(), 0, 1);
    m_CallEvent.Wait(timings_.joinReleaseWaitMs, "Wait ReleaseCall");
    // Runs whether the wait was signalled or timed out, so the new call does not start with the
    // old session still recorded.
    machine->ClearCurrentSession();
    QUV_LOG_INFO("[VideoLive] Already Found Last CallSession, 已经完成资源释放");
  }
  QUV_LOG_DEBUG("[VideoLive] ClientRole: CLIENT_ROLE_BROADCASTER, RTC Start MakeCall");
  CONF_LOG(debug, "onAsynMemberJoinConference, CLIENT_ROLE_BROADCASTER RTC Start MakeCall");
  ConfIdInfoMapSetOperateType(info.confId, 0);
  // Set in the local record as well, because that is the copy inserted below. MediaOnline reads 0
  // as a join to be reported.
  info.OperateType = 0;
  if (core_ != nullptr) {
    const char* callId = nullptr;
    core_->parlix_makeCall(&callId, conf_call_type_.load(), info.roomId, 1, nullptr, info.confId, false, 2);
    // Copied into the record so that ProcessCallAnswered can find the room by call id.
    CopyField(info.callId, callId);
  }
  // Placed after the call because the record has to carry the call id, which is known from here
  // on.
  ConfIdInfoMapInsert(info.confId, info);
  return ret;
}

// Takes the user off the media first and then sends the quit request. With media up it blocks the
// caller for up to stopLiveWaitMs plus quitReleaseWaitMs. An unknown room ends all calls, reports
// an error and returns kConfMapNotFound without telling the server.
int QorserviceConference::AsynMemberQuitConference(uint32_t* clientno, const char* confId, const char* appData) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s,appData=%s", Serial(clientno), OrNull(confId), OrNull(appData));
  CONF_LOG(info, "AsynMemberQuitConference, clientno=({}), confId=({}), appData=({})", Serial(clientno),
           OrNull(confId), OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    QUV_LOG_ERR("<%s> Not In Conference. 当前不在会议中", confId);
    CONF_LOG(err, "AsynMemberQuitConference, Not in conference");
    QUV_LOG_INFO("[VideoLive] memberquit exception, force all callsession 2");
    if (machine != nullptr) machine->releaseAllCalls();
    ReportClassLiveError(confId, kConfMapNotFound, "MemberQuit Error, Not In Conference");
    return kConfMapNotFound;
  }
  // 11 means MediaOnline has run for this room, so there is a live stream to stop as well as a
  // call to release. info is a copy, so its callId stays usable through the waits below.
  if (info.callStat == 11) {
    QUV_LOG_INFO("[VideoLive] <%s> State: signal in media, 当前正在麦上，开始下麦", confId);
    CONF_LOG(info, "AsynMemberQuitConference, in confId ({}), State: singal in media, now is on microphone, down mic",
             confId);
    QUV_LOG_INFO("[VideoLive] <%s> Send Stop Live Signal, 发送停止直播信令", info.callId);
    CONF_LOG(info, "AsynMemberQuitConference, in confId ({}), Send stop live signal", confId);
    m_nCallResult = -1;
    m_StopLiveEvent.Reset();
    StopLiveOf(currentConfId());
    QUV_LOG_INFO("[VideoLive] Relase Media Signal And Release Remote Video Request Member");
    CONF_LOG(info,
             "AsynMemberQuitConference, in confId ({}), Relase Media Signal And Release Remote Video Request Member",
             info.callId);
    // core_ is used without a test on this path, which relies on callStat 11 being reached with a
    // core in place.
    core_->parlix_releaseVideoConference(confId);
    m_StopLiveEvent.Wait(timings_.stopLiveWaitMs, "Wait StopLive");
    ConfIdInfoMapSetOperateType(confId, 0);
    ConfIdInfoMapSetUserQuit(confId, true);
    m_CallEvent.Reset();
    // Comes after the stop has been answered or has timed out, so the server can end the stream
    // while the call still exists.
    core_->parlix_releaseCall(info.callId, 0, 1);
    m_CallEvent.Wait(timings_.quitReleaseWaitMs, "Wait ReleaseCall");
  } else {
    QUV_LOG_INFO("[VideoLive] memberquit exception, force all callsession 1");
    // Covers an audience member and a broadcaster whose call has not been answered yet; there is
    // no published stream to stop in either case.
    if (machine != nullptr) machine->releaseAllCalls();
  }
  QUV_LOG_INFO("[VideoLive] Start Send Quit Signal To Server, 发送退出会议信令");
  CONF_LOG(info, "AsynMemberQuitConference, in confId ({}), Start Send Quit Signal To Server", confId);
  std::string json;
  body::AsynMemberQuitConference(&json, confId, appData);
  return SendConferenceRequest(clientno, "/REST/Conference/Member/Quit?source=SDK", json.c_str(), 4, confId, 1, true,
                               ConfRequest::kMemberQuit);
}

// With media still up this releases the conference and the call and returns the release result,
// without calling the quit callback itself. Otherwise the answer goes straight to that callback,
// even for an unknown room, and the return value is the map lookup's.
int QorserviceConference::onAsynMemberQuitConference(uint32_t clientno, const char* confId, int reason,
                                                     const char* jsonContent) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut=%u,confId=%s,reason=%d, jsonContent=%s", clientno != 0 ? clientno : 0xFFFFFFFFu,
               OrNull(confId), reason, jsonContent != nullptr ? TraceJson(jsonContent).c_str() : "NULL");
  CONF_LOG(info, "onAsynMemberQuitConference, clientno=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
           OrEmpty(confId), reason, TraceJson(jsonContent));
  ConfIdInfo info;
  const int found = ConfIdInfoMapFind(OrEmpty(confId), &info);
  if (found == 0) {
    // Reason and serial are saved before any release starts, so the record holds what is needed to
    // answer this quit after the branch below has returned.
    info.quitReason = reason;
    info.requestSerial = clientno;
    ConfIdInfoMapUpdate(confId, info);
  }
  if (found == 0 && info.callStat == 11) {
    QUV_LOG_INFO("[VideoLive] <%s> CLIENT_ROLE_BROADCASTER MemberQuitConf, 当前为主持人。开始释放资源", confId);
    CONF_LOG(debug,
             "onAsynMemberQuitConference, in confId ({}),  current role is CLIENT_ROLE_BROADCASTER, quit conference, "
             "start release resourse",
             confId);
    const int ret = core_ != nullptr ? core_->parlix_releaseVideoConference(confId) : 0;
    QUV_LOG_INFO("<%s> CLIENT_ROLE_BROADCASTER MemberQuitConf, Release Remote Video Conference, ret=%d", confId, ret);
    CONF_LOG(debug,
             "onAsynMemberQuitConference, in confId ({}), current role is CLIENT_ROLE_BROADCASTER, quit conference, "
             "release resourse end, ret=({})",
             confId, ret);
    if (core_ != nullptr) core_->parlix_releaseCall(info.callId, 0, 1);
    ConfIdInfoMapSetUserQuit(confId, true);
    return ret;
  }
  QUV_LOG_INFO("<%s> CLIENT_ROLE_AUDIENCE MemberQuitConf, tcpMsgIdOut=%u,confId=%s,reason=%d, jsonContent=%s",
               OrEmpty(confId), clientno, OrNull(confId), reason,
               jsonContent != nullptr ? TraceJson(jsonContent).c_str() : "NULL");
  CONF_LOG(debug,
           "onAsynMemberQuitConference, in confId ({}), current role is CLIENT_ROLE_AUDIENCE, clientno=({}), "
           "confId=({}), reason=({}), jsonContent=({})",
           OrEmpty(confId), clientno, OrEmpty(confId), reason, TraceJson(jsonContent));
  ReportWithConf(kSlotMemberQuit, clientno, confId, reason, jsonContent);
  return found;
}

}  // namespace vantor
