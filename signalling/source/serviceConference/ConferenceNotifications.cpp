// Conference notifications pushed by the server: members' media addresses,
// kicked members, media-control actions; floor events of the conference
// call and the answer of the outside live requests.
#include <cjson/cJSON.h>
#include <strings.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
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

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

constexpr int kSlotReceivedNotification = 117;
constexpr int kSlotThreePartNotify = 118;
constexpr int kSlotAgoraLive = 165;
using NotificationFn = void (*)(ServiceCore*, int, const char*);
using ThreePartFn = void (*)(ServiceCore*, const char*, int, int);
using AgoraLiveFn = void (*)(ServiceCore*, uint32_t, int, int, const char*);
using JsonPtr = std::unique_ptr<cJSON, void (*)(cJSON*)>;

std::string Text(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItem(object, key);
  return cJSON_IsString(item) ? item->valuestring : std::string();
}

bool Number(const cJSON* object, const char* key, int* out) {
  const cJSON* item = cJSON_GetObjectItem(object, key);
  if (!cJSON_IsNumber(item)) return false;
  *out = item->valueint;
  return true;
}

// Decimal, "0x" hexadecimal or leading-zero octal; 0 when not a number.
uint32_t SsrcOf(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  return end != nullptr && *end == '\0' ? static_cast<uint32_t>(value) : 0;
}

// Whether the walk of a member list may take one more entry; the first
// time it may not, the rest is refused with a line.
bool TakesMember(size_t* taken, const char* what) {
  if (*taken < kMaxConferenceMembers) {
    ++*taken;
    return true;
  }
  QUV_LOG_ERR("%s: the members beyond the first %zu are refused", what, kMaxConferenceMembers);
  return false;
}

// "<host>:<port>" cut at its first ':'; without one the whole text is both.
void SplitSource(const std::string& source, std::string* host, int* port) {
  const size_t colon = source.find(':');
  *host = colon == std::string::npos ? source : source.substr(0, colon);
  *port = std::atoi((colon == std::string::npos ? source : source.substr(colon + 1)).c_str());
}

}  // namespace

int QorserviceConference::ReceivedConferenceNotification(int var, const char* json) {
  const char* text = OrEmpty(json);
  QUV_LOG_INFO("Conference: var=%d,json=%zu bytes", var, std::string(text).size());
  int ret = 0;
  ConfNotifyInfo notify;
  switch (var) {
    case 1:
      serviceConfJsonParse::ParseConferenceNotification(text, &notify);
      ReleaseMedia(notify.confId.c_str());
      break;
    case 3: {
      serviceConfJsonParse::ParseConferenceNotification(text, &notify);
      QuvserviceManage* manager = core_ != nullptr ? core_->serviceManager() : nullptr;
      const std::string self = manager != nullptr ? manager->loginUserName() : std::string();
      if (!notify.memberId.empty() && strcasecmp(notify.memberId.c_str(), self.c_str()) == 0) {
        ReleaseMedia(notify.confId.c_str());
      } else {
        ReleaseMember(notify.confId.c_str(), notify.memberId.c_str());
      }
      break;
    }
    case 4:
      processNotifyKickoutMemberInfo(json);
      break;
    case 5:
      processNotifyUpdateMemberInfo(json);
      break;
    case 21: {
      serviceConfJsonParse::ParseConferenceNotification(text, &notify);
      ConfIdInfo info;
      if (!notify.confId.empty() && !notify.ssSource.empty() && ConfIdInfoMapFind(notify.confId, &info) == 0) {
        QuvserviceManage* manager = core_ != nullptr ? core_->serviceManager() : nullptr;
        const std::string self = manager != nullptr ? manager->loginUserName() : std::string();
        // The share stream's description, kept in the log only.
        JsonPtr description(cJSON_CreateObject(), cJSON_Delete);
        cJSON_AddStringToObject(description.get(), "roomid", info.roomId);
        cJSON_AddStringToObject(description.get(), "datasource", notify.ssSource.c_str());
        cJSON_AddStringToObject(description.get(), "who",
                                ((notify.voipPrefix.empty() ? "" : notify.voipPrefix + "$") + self).c_str());
        if (!notify.ssSsrc.empty()) cJSON_AddStringToObject(description.get(), "shareSSRC", notify.ssSsrc.c_str());
        std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(description.get()), cJSON_free);
        CONF_LOG(debug, "ReceivedConferenceNotification, share stream ({})", printed ? printed.get() : "");
        if (!notify.voipPrefix.empty() && core_ != nullptr) {
          core_->parlix_setVideoConferenceLocalNamePrefix((notify.voipPrefix + "$").c_str());
        }
      }
      return 0;  // never reported
    }
    case 22:
      serviceConfJsonParse::ParseConferenceNotification(text, &notify);
      ret = ApplyMediaControl(notify);
      break;
    default:
      break;
  }
  if (core_ != nullptr) {
    if (auto fn = CoreSlotAs<NotificationFn>(core_->callbackSlot(kSlotReceivedNotification))) fn(core_, var, text);
  }
  return ret;
}

int QorserviceConference::ApplyMediaControl(const ConfNotifyInfo& notify) {
  ConfIdInfo info;
  int ret = ConfIdInfoMapFind(notify.confId, &info);
  const bool locked = notify.unchangable != 0;
  const char* callId = info.callId;  // empty when the conference is not joined
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  CONF_LOG(info, "ReceivedConferenceNotification, media control, confId=({}), action=({}), unchangable=({})",
           notify.confId, notify.action, notify.unchangable);
  int bit = -1;
  bool set = false;
  switch (notify.action) {
    case 0:
    case 1:
      if (core_ != nullptr) core_->parlix_setSoftSpeak(callId, notify.action == 1);
      break;
    case 2:
      bit = 0;
      if (core_ != nullptr) core_->parlix_setMute(true);
      break;
    case 3:
      bit = 0;
      set = true;
      if (core_ != nullptr) core_->parlix_setMute(false);
      break;
    case 78:
      if (core_ != nullptr) core_->parlix_setMute(false);
      break;
    case 10:
    case 11:
      if (machine != nullptr) machine->setRemoteShowSides(callId, notify.action == 11 ? 1 : 0, -1);
      conferenceSetVideoConfShow(notify.confId.c_str(), 1, notify.action == 11);
      break;
    case 20:
    case 21:
      if (machine != nullptr) machine->setRemoteShowSides(callId, -1, notify.action == 21 ? 1 : 0);
      conferenceSetVideoConfShow(notify.confId.c_str(), 2, notify.action == 21);
      break;
    case 12:
    case 13:
      bit = 1;
      set = notify.action == 13;
      if (auto_media_control_.load() && core_ != nullptr) {
        if (set) QUV_LOG_INFO("parlix_setLocalCamera(true)");
        core_->parlix_setLocalCamera(callId, set);
      }
      break;
    case 22:
    case 23:
      bit = 2;
      set = notify.action == 23;
      if (core_ != nullptr) core_->parlix_setLocalShareDevice(callId, set);
      break;
    case 32:
    case 33:
      bit = 3;
      set = notify.action == 33;
      break;
    default:
      break;
  }
  if (bit >= 0 && locked) {
    if (set) {
      info.mediaPermission |= 1 << bit;
    } else {
      info.mediaPermission &= ~(1 << bit);
    }
    ret = ConfIdInfoMapUpdate(notify.confId, info);
  }
  return ret;
}

int QorserviceConference::processNotifyUpdateMemberInfo(const char* json) {
  if (IsEmpty(json)) return kConferenceBadParameter;
  JsonPtr root(cJSON_Parse(json), cJSON_Delete);
  int action = 0;
  if (!root || !Number(root.get(), "action", &action)) return 0;
  if (action != 13 && action != 23 && action != -1) return 0;
  QUV_LOG_DEBUG("insert or update confmap");
  const std::string confId = Text(root.get(), "confId");
  const std::string prefix = Text(root.get(), "voipPrefix");
  const cJSON* members = cJSON_GetObjectItem(root.get(), "members");
  const cJSON* entry = nullptr;
  size_t taken = 0;
  cJSON_ArrayForEach(entry, members) {
    if (!TakesMember(&taken, "processNotifyUpdateMemberInfo")) break;
    int idType = 0;
    if (!Number(entry, "memberIdType", &idType) || (idType != 1 && idType != 2)) continue;
    // Each entry starts afresh, so one member's keys never fill another's.
    ConfNotifyInfo info;
    info.type = 5;
    info.action = action;
    info.confId = confId;
    info.voipPrefix = prefix;
    info.memberIdType = idType;
    info.memberId = Text(entry, "memberId");
    info.videoSource = Text(entry, "videoSource");
    info.videoCodec = Text(entry, "videoCodec");
    info.videoSsrc = Text(entry, "videoSsrc");
    info.ssSource = Text(entry, "ssSource");
    info.ssCodec = Text(entry, "ssCodec");
    info.ssSsrc = Text(entry, "ssSsrc");
    Number(entry, "version", &info.version);
    QUV_LOG_DEBUG("infoOut.memberIdType=%d", info.memberIdType);
    UpdateConfMemberMap(&info, action == 23 ? 2 : 1);
  }
  return 0;
}

void QorserviceConference::UpdateConfMemberMap(ConfNotifyInfo* info, int mode) {
  if (info == nullptr || info->confId.empty() || info->memberId.empty()) return;
  char roomId[128];
  if (ConfIdInfoMapFindRoomId(info->confId, roomId) != 0) return;
  const std::string key = info->confId + "_" + info->memberId;
  ConfMemberInfo member;
  const bool known = ConfMemberInfoMapFind(key, &member) == 0;
  const uint32_t videoSsrc = SsrcOf(info->videoSsrc);
  if ((info->action == 13 || info->action == -1) && member.videoSSRC != 0 && videoSsrc != member.videoSSRC) {
    QUV_LOG_INFO("[VideoLive] the member ssrc is changed, maybee reinvite, clear old res");
    CONF_LOG(debug, "UpdateConfMemberMap, local has the ssrc, clear video ssrc resouse");
    conferenceStopMemberVideo(member.confId, "", member.memberId, 1);
  }
  member.memberIdType = info->memberIdType;
  CopyField(member.roomId, roomId);
  if (!info->voipPrefix.empty()) CopyField(member.voipPrefix, info->voipPrefix.c_str());
  if ((mode & 1) != 0 && !info->videoSource.empty()) {
    std::string host;
    SplitSource(info->videoSource, &host, &member.videoPort);
    info->videoSource = host;
    CopyField(member.videoAddress, host.c_str());
    member.videoSSRC = videoSsrc;
    CopyField(member.videoCodec, info->videoCodec.c_str());
  }
  if ((mode & 2) != 0 && !info->ssSource.empty()) {
    std::string host;
    SplitSource(info->ssSource, &host, &member.sharePort);
    info->ssSource = host;
    CopyField(member.shareAddress, host.c_str());
    member.shareSSRC = SsrcOf(info->ssSsrc);
    CopyField(member.shareCodec, info->ssCodec.c_str());
  }
  member.version = info->version;
  QUV_LOG_DEBUG("videoCodec=%s,shareCodec=%s", member.videoCodec, member.shareCodec);
  CONF_LOG(debug, "UpdateConfMemberMap, videoCodec=({}), shareCodec=({})", member.videoCodec, member.shareCodec);
  if (known) {
    ConfMemberInfoMapUpdate(key, member);
    return;
  }
  CopyField(member.confId, info->confId.c_str());
  CopyField(member.memberId, info->memberId.c_str());
  ConfMemberInfoMapInsert(key, member);
  QUV_LOG_INFO("test insert ssrc %d", static_cast<int>(member.videoSSRC));
  CONF_LOG(info, "UpdateConfMemberMap, test insert ssrc ({})", member.videoSSRC);
}

namespace {

// The media sources of one member of an information answer.
void ReadMemberSources(const cJSON* entry, ConfNotifyInfo* info) {
  info->memberId = Text(entry, "memberId");
  info->videoSource = Text(entry, "videoSource");
  info->ssSource = Text(entry, "ssSource");
  info->voipPrefix = Text(entry, "voipPrefix");
  info->ssSsrc = Text(entry, "ssSsrc");
  info->videoSsrc = Text(entry, "videoSsrc");
}

}  // namespace

int QorserviceConference::onAsynUpdateConferenceMember(uint32_t clientno, const char* confId, int reason,
                                                       const char* jsonContent) {
  CONF_LOG(info, "onAsynUpdateConferenceMember, clientno=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
           OrEmpty(confId), reason, TraceJson(jsonContent));
  PassAnswer(ConfRequest::kUpdateMember, clientno, confId, reason, jsonContent);
  return 0;
}

int QorserviceConference::onAsynGetConferenceMemberInfo(uint32_t clientno, const char* confId, int reason,
                                                        const char* jsonContent) {
  CONF_LOG(info, "onAsynGetConferenceMemberInfo, clientno=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
           OrEmpty(confId), reason, TraceJson(jsonContent));
  JsonPtr root(IsEmpty(jsonContent) ? nullptr : cJSON_Parse(jsonContent), cJSON_Delete);
  int idType = 0;
  if (root && Number(root.get(), "idType", &idType) && idType == 2) {
    ConfNotifyInfo info;
    info.confId = OrEmpty(confId);
    ReadMemberSources(root.get(), &info);
    UpdateConfMemberMap(&info, 3);
  }
  PassAnswer(ConfRequest::kMemberInfo, clientno, confId, reason, jsonContent);
  return 0;
}

int QorserviceConference::onAsynGetConferenceMemberInfoList(uint32_t clientno, const char* confId, int reason,
                                                            const char* jsonContent) {
  CONF_LOG(info, "onAsynGetConferenceMemberInfoList, clientno=({}), confId=({}), reason=({}), jsonContent=({})",
           clientno, OrEmpty(confId), reason, TraceJson(jsonContent));
  JsonPtr root(IsEmpty(jsonContent) ? nullptr : cJSON_Parse(jsonContent), cJSON_Delete);
  const cJSON* members = root ? cJSON_GetObjectItem(root.get(), "members") : nullptr;
  const cJSON* entry = nullptr;
  size_t taken = 0;
  cJSON_ArrayForEach(entry, members) {
    if (!TakesMember(&taken, "onAsynGetConferenceMemberInfoList")) {
      reason = kConferenceNotEncoded;  // the list was not taken whole
      break;
    }
    int idType = 0;
    if (!Number(entry, "idType", &idType) || idType != 2) continue;
    ConfNotifyInfo info;
    info.confId = OrEmpty(confId);
    info.memberIdType = idType;
    QUV_LOG_DEBUG("infoOut.memberIdType=%d", info.memberIdType);
    CONF_LOG(debug, "onAsynGetConferenceMemberInfoList, infoOut.memberIdType=({})", info.memberIdType);
    ReadMemberSources(entry, &info);
    Number(entry, "version", &info.version);
    UpdateConfMemberMap(&info, 3);
  }
  PassAnswer(ConfRequest::kMemberInfoList, clientno, confId, reason, jsonContent);
  return 0;
}

int QorserviceConference::processNotifyKickoutMemberInfo(const char* json) {
  QUV_LOG_INFO("[VideoLive] jsonContent=%s", TraceJson(json).c_str());
  if (IsEmpty(json)) return kConferenceBadParameter;
  JsonPtr root(cJSON_Parse(json), cJSON_Delete);
  if (!root) return 0;
  const std::string confId = Text(root.get(), "confId");
  const bool byDevice = m_nSelfMemberIdType.load() == 1;
  const std::string self = byDevice ? GetSelfMemberId() : SignedInUserId();
  const cJSON* entry = nullptr;
  size_t taken = 0;
  cJSON_ArrayForEach(entry, cJSON_GetObjectItem(root.get(), "kickedMembers")) {
    if (!TakesMember(&taken, "processNotifyKickoutMemberInfo")) break;
    int idType = 0;
    const std::string memberId = Text(entry, "memberId");
    if (!Number(entry, "memberIdType", &idType) || idType != 2 || memberId.empty()) continue;
    if (!byDevice) QUV_LOG_INFO("[VideoLive] being kicked memberId=%s, self memberId=%s", memberId.c_str(), self.c_str());
    if (strcasecmp(memberId.c_str(), self.c_str()) == 0) {
      if (!byDevice) {
        QUV_LOG_INFO("[VideoLive] Start the wheat, 开始下麦");
        JsonPtr status(cJSON_CreateObject(), cJSON_Delete);
        cJSON_AddStringToObject(status.get(), "status",
                                "receive media server kick member notify, self will be kicked, start down wheat");
        cJSON_AddStringToObject(status.get(), "roomId", confId.c_str());
        std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(status.get()), cJSON_free);
        ReportStatus(10, printed ? printed.get() : "");
      }
      ReleaseMedia(confId.c_str());
      break;
    }
    ReleaseMember(confId.c_str(), memberId.c_str());
  }
  return 0;
}

int QorserviceConference::ProcessFloorEventNotify(const char* callid, int callType, int event) {
  QUV_LOG_INFO("callid=%s, callType=%d, event=%d", OrNull(callid), callType, event);
  ConfIdInfo info;
  const int found = ConfIdInfoMapFindByCallid(OrEmpty(callid), &info);
  if (found == 0 && core_ != nullptr) {
    if (auto fn = CoreSlotAs<ThreePartFn>(core_->callbackSlot(kSlotThreePartNotify))) {
      fn(core_, info.confId, callType, event);
    }
  }
  return found;
}

int QorserviceConference::onAsynAgoraLiveResp(uint32_t clientno, int msgType, int reason, const char* json) {
  QUV_LOG_INFO("[VideoLive] tcpMsgIdOut:%u, msgType:%d, reason:%d, jsonString:%s", clientno, msgType, reason,
               TraceJson(OrEmpty(json)).c_str());
  if (core_ != nullptr) {
    if (auto fn = CoreSlotAs<AgoraLiveFn>(core_->callbackSlot(kSlotAgoraLive))) {
      fn(core_, clientno, msgType, reason, OrEmpty(json));
    }
  }
  return 0;
}

}  // namespace vantor
