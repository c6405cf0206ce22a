// The end of the conference media call, the release of a conference's or a
// member's media, and the active speakers named by the mixed stream's
// contributing sources.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "serviceConference/ConferenceLines.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

using conf_text::IsEmpty;
using conf_text::OrEmpty;

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

using ParticipantFn = void (*)(ServiceCore*, const char*, const char*);
constexpr int kSlotMemberJoin = 139;
constexpr int kSlotParticipant = 163;

// Call events of the server's side: BYE, cancel, refusal.
bool EndedByServer(int callEvent) { return callEvent == 7 || callEvent == 8 || callEvent == 10; }

}  // namespace

int QorserviceConference::ProcessCallReleased(const char* callid, int reason, int state, int callEvent) {
  CONF_LOG(info, "ProcessCallReleased: In callId ({}), reason=({}), state=({}), CallEvent=({}),", OrEmpty(callid),
           reason, state, callEvent);
  if (state < 0) {
    QUV_LOG_INFO("[VideoLive] <%s>, state is < 0 return, not process", OrEmpty(callid));
    return 0;
  }
  char text[512];
  std::snprintf(text, sizeof text,
                R"({"status": "receive bye's 200ok", "callid": "%s", "reason": %d, "state:": %d, "call_event": %d })",
                OrEmpty(callid), reason, state, callEvent);
  ReportStatus(12, text);
  ConfIdInfo info;
  const int found = ConfIdInfoMapFindByCallid(OrEmpty(callid), &info);
  if (found != 0) {
    CONF_LOG(info, "ProcessCallReleased, not found conference ({}:{})", OrEmpty(callid), found);
    ReportClassLiveError("", kConferenceNotFound, "Internal Error, Release Call Success, But Not Found Conference");
    AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
  } else {
    CONF_LOG(info, "ProcessCallReleased: In callId ({}), Set Current Role to CLIENT_ROLE_AUDIENCE", OrEmpty(callid));
    if (info.callStat == 10 && info.OperateType == 0) {
      CONF_LOG(info, "ProcessCallReleased: In callId ({}), host MemberJoinConference Failed，reason=({}), state=({})",
               OrEmpty(callid), reason, state);
      std::snprintf(text, sizeof text,
                    R"({"status": "broadcaster role join media room failed, signaling negotiations failed", "callid": "%s"})",
                    OrEmpty(callid));
      ReportStatus(103, text);
      CONF_LOG(info, "ProcessCallReleased: In callId ({}), onMemberJoinConference(reason=({}))", OrEmpty(callid),
               reason);
      ReportWithConf(kSlotMemberJoin, info.requestSerial, info.confId, reason, info.joinAnswer.c_str());
    } else if (info.callStat == 10) {
      std::snprintf(text, sizeof text,
                    R"({"status": "%s, the make call was interrupted", "callid": "%s", "reason": %d, "state:": %d, "call_event": %d })",
                    m_nJoinClientRole.load() == CLIENT_ROLE_AUDIENCE
                        ? "on wheat failed"
                        : "host join media room success and signal not finsh",
                    OrEmpty(callid), reason, state, callEvent);
      ReportStatus(104, text);
      if (bAsynchronousCall.load()) {
        AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
      } else {
        m_nCallResult = reason;
      }
      CONF_LOG(info, "ProcessCallReleased: In callId ({}), setClientRole(Host) Failed, reason=({})", OrEmpty(callid),
               reason);
    } else if (info.callStat == 11) {
      if (core_ != nullptr) core_->parlix_releaseVideoConference(info.confId);
      if (EndedByServer(callEvent)) {
        std::snprintf(text, sizeof text,
                      R"({"status": "down wheat success, receive server bye or cancel", "callid": "%s" })",
                      OrEmpty(callid));
        ReportStatus(13, text);
        CONF_LOG(info, "ProcessCallReleased: In callId ({}) ({}), Signal is Hang up Bye Server, errror or kick out",
                 OrEmpty(callid), info.confId);
        ConfIdInfoMapSetCallStat(info.confId, 10);
        ReportClassLiveError(info.confId, kConferenceNotFound, "Internal Error, Release Call  By Server");
        AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
      } else if (info.isUserCall) {
        std::snprintf(text, sizeof text, R"({"status": "down wheat success, app call quit media room", "callid": "%s" })",
                      OrEmpty(callid));
        ReportStatus(14, text);
        CONF_LOG(info, "ProcessCallReleased: In callId ({}) ({}),  App isUserCall QuitConfernece", OrEmpty(callid),
                 info.confId);
        ConfIdInfoMapSetCallStat(info.confId, 2);
        ConfIdInfoMapErase(info.confId);
      } else {
        std::snprintf(text, sizeof text,
                      R"j({"status": "down wheat success, app call setClinetRole(audience)", "callid": "%s" })j",
                      OrEmpty(callid));
        ReportStatus(15, text);
        CONF_LOG(info, "ProcessCallReleased: In callId ({}) ({}), SetClientRole(2) Relase Call, down microphone",
                 OrEmpty(callid), info.confId);
        ConfIdInfoMapSetCallStat(info.confId, 10);
        if (bAsynchronousCall.load()) AsynClienRoleChangeCallBack(m_nClientRole.load(), CLIENT_ROLE_AUDIENCE);
      }
    }
    m_nClientRole = CLIENT_ROLE_AUDIENCE;
  }
  CONF_LOG(info, "ProcessCallReleased callId ({}) End", OrEmpty(callid));
  m_CallEvent.Set();
  return found;
}

int QorserviceConference::ReleaseMember(const char* confId, const char* memberId) {
  if (IsEmpty(confId) || IsEmpty(memberId)) return kConferenceBadParameter;
  conferenceStopMemberVideo(confId, nullptr, memberId, 1);
  conferenceStopMemberVideo(confId, nullptr, memberId, 2);
  QUV_LOG_ERR("confId=%s,member=%s", confId, memberId);
  ConfMemberInfoMapErase(std::string(confId) + "_" + memberId);
  return 0;
}

bool QorserviceConference::CompareCSRCS(uint32_t memberSsrc, uint32_t csrc) {
  const uint32_t a = memberSsrc >> 6;
  const uint32_t b = (csrc >> 6) & ~1u;
  QUV_LOG_DEBUG("a=%0x, b=%0x", a, b);
  return a == b;
}

int QorserviceConference::GetConfMemberListFromCSRCS(const char* confId, const uint32_t* csrcs, int count) {
  CONF_LOG(info, "GetConfMemberListFromCSRCS, confId=({}), count=({})", OrEmpty(confId), count);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  int result = 0;
  std::vector<std::pair<std::string, int>> members;
  {
    std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
    if (m_ConfMemberInfoMap.empty()) {
      CONF_LOG(info, "GetConfMemberListFromCSRCS, ConfMemberInfoMap.size()<=0");
      result = kConfMapEmpty;
    } else if (csrcs != nullptr) {
      for (int i = 0; i < count; ++i) {
        for (const auto& entry : m_ConfMemberInfoMap) {
          if (!CompareCSRCS(entry.second.videoSSRC, csrcs[i])) continue;
          CONF_LOG(info, "GetConfMemberListFromCSRCS, pushback member: ({})", entry.second.memberId);
          CONF_LOG(info, "GetConfMemberListFromCSRCS, info.memberIdTye: ({})", entry.second.memberIdType);
          members.emplace_back(entry.second.memberId, entry.second.memberIdType);
        }
      }
    }
    CONF_LOG(info, "GetConfMemberListFromCSRCS, vecMembers.size()=({}), count=({})", members.size(), count);
    if (static_cast<int>(members.size()) != count) {
      CONF_LOG(info, "Not Found all ssrc, return wait callback");
      return 0;
    }
  }
  std::string ids;
  for (const auto& member : members) ids += member.first + "-";
  QUV_LOG_DEBUG("vecMember:%s", ids.c_str());
  std::string json;
  serviceConfJsonParse::ConferenceMembersJson(&json, members);
  if (core_ != nullptr) {
    if (auto fn = CoreSlotAs<ParticipantFn>(core_->callbackSlot(kSlotParticipant))) fn(core_, confId, json.c_str());
  }
  return result;
}

}  // namespace vantor
