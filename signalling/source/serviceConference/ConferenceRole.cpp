// The local user's live role: going on stage places the conference media
// call, leaving it stops the live stream and releases the call; in the
// synchronous mode the caller waits for the call's answer or release.
#include <chrono>
#include <string>
#include <thread>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "serviceConference/ConferenceLines.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

using RoleChangedFn = void (*)(ServiceCore*, int, int);
// The index and the RoleChangedFn signature belong together: the slot's content is called as that
// function type, so changing one requires checking the other.
constexpr int kSlotClientRoleChanged = 167;

// Serves the trace lines. A role other than broadcaster is printed as AUDIENCE, whatever its
// number.
const char* RoleName(int role) { return role == CLIENT_ROLE_BROADCASTER ? "BROADCAST" : "AUDIENCE"; }

}  // namespace

void QorserviceConference::AsynClienRoleChangeCallBack(int oldRole, int changeRole) {
  QUV_LOG_DEBUG("[VideoLive] oldRole:%d, changeRole:%d", oldRole, changeRole);
  CONF_LOG(debug, "AsynClienRoleChangeCallBack, oldRole=({}), changeRole=({})", oldRole, changeRole);
  // Stored before the thread starts, so a callback that reads the role already finds this change.
  m_nClientRole = changeRole;
  // The slot is read here: nothing waits for the thread, which may outlive
  // the service and its core.
  ServiceCore* core = core_;
  const RoleChangedFn fn =
      core != nullptr ? CoreSlotAs<RoleChangedFn>(core->callbackSlot(kSlotClientRoleChanged)) : nullptr;
  // The application's function runs on its own thread, so a slow callback does not hold up the
  // role change. With no function registered the thread just logs and ends.
  std::thread([core, fn, oldRole, changeRole] {
    QUV_LOG_DEBUG("[VideoLive] std::thread lambda(oldRole:%d, changeRole:%d)", oldRole, changeRole);
    if (fn != nullptr) fn(core, oldRole, changeRole);
  }).detach();
}

int QorserviceConference::setClientRole(int role, const char* lpPermissionKey, int asynchronous) {
  (void)lpPermissionKey;  // accepted, never used or logged
  // Loaded once, so that all the branches below judge the same value even if a callback changes
  // the role meanwhile.
  const int current = m_nClientRole.load();
  QUV_LOG_INFO("[VideoLive] ====Start==== m_nClientRole=%d, role=%d, bAsynchronousCall=%d", current, role,
               asynchronous);
  CONF_LOG(info, "Set client role, current role=({}), new role=({}), bAsynchronousCall=({})", current, role,
           asynchronous);
  // The stage methods get the mode as an argument; the member keeps it after this call has
  // returned.
  bAsynchronousCall = asynchronous != 0;
  CONF_LOG(debug, "Set client role, current role is {}", RoleName(current));
  CONF_LOG(debug, "Set client role, new role is {}", RoleName(role));
  int ret = 0;
  // Only a real change between broadcaster and audience touches the media call. From broadcaster
  // to broadcaster, or audience to audience, the role is stored and reported again and the result
  // is 0.
  if (current == CLIENT_ROLE_BROADCASTER && role == CLIENT_ROLE_AUDIENCE) {
    ret = LeaveStage(asynchronous != 0);
  } else if (current != CLIENT_ROLE_BROADCASTER && role == CLIENT_ROLE_BROADCASTER) {
    ret = GoOnStage(asynchronous != 0);
  } else if (current == CLIENT_ROLE_BROADCASTER) {
    QUV_LOG_WARN("[VideoLive] SetClientRole Success, The Same As Sdk ClientRole");
    CONF_LOG(warn, "SetClientRole, the same as sdk clientrole");
    AsynClienRoleChangeCallBack(current, role);
  } else {
    QUV_LOG_WARN("[VideoLive] SetClientRole Success, Not In Conference The Same As Sdk ClientRole(未在会议中,全局设置)");
    CONF_LOG(warn, "SetClientRole Success, Not In Conference The Same As Sdk ClientRole (not in conference, set global)");
    AsynClienRoleChangeCallBack(current, role);
  }
  QUV_LOG_DEBUG("[VideoLive] ====END==== SetClientRole Success, ret=%d", ret);
  CONF_LOG(debug, "Set client role end, ret=({})", ret);
  return ret;
}

// In the synchronous mode 0 means that the call was answered with 200 and the role is now
// broadcaster. In the asynchronous mode it means only that the call was placed, and the role is
// not changed here. Outside a conference there is no room to call, so the role is recorded and
// reported without media.
int QorserviceConference::GoOnStage(bool asynchronous) {
  const std::string confId = currentConfId();
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    QUV_LOG_WARN("[VideoLive] <%s> SetClientRole Success, Not In Conference, Set Defalut Role = CLIENT_ROLE_BROADCASTER",
                 confId.c_str());
    CONF_LOG(warn, "Set conference ({}) client role success, not in conference, set default role CLIENT_ROLE_BROADCASTER",
             confId);
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_BROADCASTER);
    return 0;
  }
  CONF_LOG(debug, "Set client role, confId find in map");
  QUV_LOG_DEBUG("[VideoLive] <%s> setClientRole, 主持人上麦, RTC Start MakeCall", confId.c_str());
  CONF_LOG(info, "User ({}) in Conference ({}), start up microphone, RTC start makecall", GetSelfMemberId(), confId);
  ConfIdInfoMapSetOperateType(confId, 1);
  // Both must be cleared before the call is placed. Clearing them afterwards could wipe out an
  // answer that arrived quickly, and the wait would then run to its timeout.
  if (!asynchronous) {
    m_nCallResult = -1;
    m_CallEvent.Reset();
  }
  // Stays null when there is no core, which is why it passes through OrEmpty before becoming a
  // std::string.
  const char* made = nullptr;
  if (core_ != nullptr) {
    core_->parlix_makeCall(&made, conf_call_type_.load(), info.roomId, 1, "", confId.c_str(), false, 3);
  }
  const std::string callId = conf_text::OrEmpty(made);
  QUV_LOG_DEBUG("[VideoLive] <%s> <%s> setClientRole, 开始上麦=====RTC Start MakeCall", confId.c_str(),
                callId.c_str());
  CONF_LOG(info, "User ({}) in Conference ({}), start up microphone, RTC start makecall, callid=({})",
           GetSelfMemberId(), confId, callId);
  // LeaveStage later takes the call id from this conference's record to release the call, so it
  // has to be stored as soon as the call exists, in both modes.
  ConfIdInfoMapSetCallid(confId, callId);
  ReportStatus(2, R"({"status": "start on wheat, make call send invite", "callid": ")" + callId + R"(" })");
  if (asynchronous) {
    CONF_LOG(err, "bAsynchronousCall");
    return 0;
  }
  CONF_LOG(debug, "Wait make call");
  // False means that no answer came within makeCallWaitMs. The role stays as it was and the caller
  // gets -1.
  if (!m_CallEvent.Wait(timings_.makeCallWaitMs, "Wait MakCall")) {
    ReportStatus(106, R"({"status": "on wheat failed, makeCall failed,maybe network timeout"})");
    QUV_LOG_ERR("[VideoLive] <%s> <%s> Wait MakeCall Failed, MayBe Network Timeout, 上麦失败(信令网络超时)",
                confId.c_str(), callId.c_str());
    CONF_LOG(err, "Conference ({}) make call ({}) failed, maybe time out error, up microphone failed", confId, callId);
    // Left up, an answer arriving later would put camera and microphone
    // online while the role stays audience.
    if (core_ != nullptr) core_->parlix_releaseCall(callId.c_str(), 0, 1);
    ReportClassLiveError(confId.c_str(), kConferenceNotFound,
                         "[VideoLive] Set ClientRole Error, Wait MakeCall Failed, MayBe Network Timeout, 上麦失败");
    return -1;
  }
  // The wait ends on any signalled outcome, so the code decides. The starting value -1, or an
  // answer such as 500, counts as failure and leaves the role unchanged.
  if (m_nCallResult.load() != 200) {
    QUV_LOG_DEBUG(R"({ "status": "on wheat failed, Signaling negotiations failed" })");
    QUV_LOG_DEBUG("[VideoLive] <%s> <%s> Wait MakeCall Failed, Maybe Signal Server Internal Error, 上麦失败(信令协商失败)",
                  confId.c_str(), callId.c_str());
    CONF_LOG(info, "Conference ({}) make call ({}) failed, maybe signal server internal error, up microphone failed",
             confId, callId);
    ReportClassLiveError(confId.c_str(), kConferenceNotFound,
                         "[VideoLive] Wait MakeCall Failed, Maybe Signal Server Internal Error, 上麦失败(信令协商失败)");
    return -1;
  }
  QUV_LOG_DEBUG("[VideoLive] <%s> <%s> Wait MakeCall Success, 上麦成功", confId.c_str(), callId.c_str());
  CONF_LOG(info, "Conference ({}) make call ({}) success, up microphone success", confId, callId);
  // Set directly and not through AsynClienRoleChangeCallBack, so this path sends no role-changed
  // notification; the caller learns the outcome from the return value.
  m_nClientRole = CLIENT_ROLE_BROADCASTER;
  return 0;
}

// Works on a copy of the conference record taken at the start, so the ids used for the releases
// stay the same throughout, even if the record changes during the waits. Outside a conference the
// role is simply recorded as audience and 0 is returned.
int QorserviceConference::LeaveStage(bool asynchronous) {
  const std::string confId = currentConfId();
  ConfIdInfo info;
  if (ConfIdInfoMapFind(confId, &info) != 0) {
    ReportStatus(107, R"({"status": "start down wheat failed, not in media room"})");
    QUV_LOG_WARN("[VideoLive] <%s> SetClientRole Success, Not In Conference, Set Defalut Role CLIENT_ROLE_AUDIENCE",
                 confId.c_str());
    CONF_LOG(warn, "Set client role success, user not in conference ({}), set default role CLIENT_ROLE_AUDIENCE",
             confId);
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
    return 0;
  }
  CONF_LOG(debug, "Set client role, confId find in map");
  ReportStatus(11, R"({"status": "start down wheat self, release call"})");
  // Without a call in state 11 there is nothing to stop or release. The role still becomes
  // audience and is reported, but the return value is -1.
  if (info.callStat != 11) {
    QUV_LOG_ERR("[VideoLive] <%s> <%s> User State Is Not In Signal Media, return", confId.c_str(), info.callId);
    CONF_LOG(info, "Conference ({}) : callid ({}) is not in signal media, return", confId, info.callId);
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
    return -1;
  }
  QUV_LOG_INFO("[VideoLive] <%s> <%s> User State is Talk, 开始下麦=====RTC Release Call", confId.c_str(), info.callId);
  CONF_LOG(info, "User ({}) in Conference ({}) state is talk, start down microphone, RTC release call",
           GetSelfMemberId(), confId);
  ConfIdInfoMapSetOperateType(confId, 1);
  QUV_LOG_INFO("[VideoLive] <%s> State: Send Stop Live Signal, 发送停止直播信令", info.callId);
  // The asynchronous path sends the stop, pauses briefly so that it goes ahead of the releases,
  // then releases without waiting for answers. The pause blocks the caller for releasePauseMs. The
  // result is that of the stop request, and the role is not changed here.
  if (asynchronous) {
    CONF_LOG(debug, "Callid ({}) state: Async send stop live signal", info.callId);
    const int ret = StopLiveOf(confId);
    std::this_thread::sleep_for(std::chrono::milliseconds(timings_.releasePauseMs));
    if (core_ != nullptr) {
      core_->parlix_releaseVideoConference(info.confId);
      core_->parlix_releaseCall(info.callId, 0, 1);
    }
    return ret;
  }
  CONF_LOG(debug, "Callid ({}) state: Sync send stop live signal", info.callId);
  m_nCallResult = -1;
  // Reset before the stop request goes out, so that its answer cannot arrive first and be lost.
  m_StopLiveEvent.Reset();
  StopLiveOf(confId);
  m_StopLiveEvent.Wait(timings_.stopLiveWaitMs, "Wait StopLive");
  if (core_ != nullptr) core_->parlix_releaseVideoConference(info.confId);
  // The result and event are cleared again right before the call is released, so that a signal
  // left from the earlier steps does not end the second wait too soon.
  m_nCallResult = -1;
  m_CallEvent.Reset();
  if (core_ != nullptr) core_->parlix_releaseCall(info.callId, 0, 1);
  m_CallEvent.Wait(timings_.roleReleaseWaitMs, "Wait ReleaseCall");
  // Neither wait decides the outcome: after a timeout the sequence goes on, the role becomes
  // audience and 0 is returned.
  m_nClientRole = CLIENT_ROLE_AUDIENCE;
  return 0;
}

}  // namespace vantor
