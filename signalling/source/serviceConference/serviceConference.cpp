#include "serviceConference/serviceConference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

using WithConfFn = void (*)(ServiceCore*, uint32_t, const char*, int, const char*);
using PlainFn = void (*)(ServiceCore*, uint32_t, int, const char*);

// The core callback each request's answer ends at; 0: none.
struct AnswerRoute {
  int slot;
  bool withConf;
};

AnswerRoute RouteOf(ConfRequest request) {
  switch (request) {
    case ConfRequest::kCreate: return {119, false};
    case ConfRequest::kDelete: return {120, true};
    case ConfRequest::kUpdate: return {121, true};
    case ConfRequest::kUpdateHistory: return {122, true};
    case ConfRequest::kInfo: return {123, true};
    case ConfRequest::kStartLive: return {124, true};
    case ConfRequest::kStopLive: return {125, true};
    case ConfRequest::kGetPlayUrl: return {126, true};
    case ConfRequest::kSwitchMembers: return {127, true};
    case ConfRequest::kInfoList: return {128, false};
    case ConfRequest::kHistoryInfoList: return {129, false};
    case ConfRequest::kRecordList: return {130, true};
    case ConfRequest::kLock: return {131, true};
    case ConfRequest::kRoomInfoList: return {132, false};
    case ConfRequest::kCreateRoom: return {133, false};
    case ConfRequest::kUpdateRoom: return {134, false};
    case ConfRequest::kAbstractList: return {135, false};
    case ConfRequest::kUpdateAbstract: return {136, false};
    case ConfRequest::kDeleteAbstract: return {137, false};
    case ConfRequest::kSummaryList: return {138, false};
    case ConfRequest::kMemberJoin: return {139, true};
    case ConfRequest::kMemberQuit: return {140, true};
    case ConfRequest::kUpdateMember: return {141, true};
    case ConfRequest::kMemberInfo: return {142, true};
    case ConfRequest::kMemberInfoList: return {143, true};
    case ConfRequest::kInviteMember: return {144, true};
    case ConfRequest::kAcceptInvitation: return {145, true};
    case ConfRequest::kRejectInvitation: return {146, true};
    case ConfRequest::kKickoutMember: return {147, true};
    case ConfRequest::kSetMemberRole: return {148, true};
    case ConfRequest::kHistoryMemberInfoList: return {149, true};
    case ConfRequest::kSendCmd: return {150, true};
    case ConfRequest::kGetAppSetting: return {151, true};
    case ConfRequest::kMediaControl: return {152, true};
    case ConfRequest::kRecord: return {153, true};
    case ConfRequest::kAudioPlay: return {154, true};
    case ConfRequest::kStartPublishVideo: return {155, true};
    case ConfRequest::kStopPublishVideo: return {156, true};
    case ConfRequest::kStartScreenSharing: return {157, true};
    case ConfRequest::kStopScreenSharing: return {158, true};
    case ConfRequest::kStartPublishVoice: return {159, true};
    case ConfRequest::kStopPublishVoice: return {160, true};
    case ConfRequest::kStartRecordP2P: return {168, true};
    case ConfRequest::kStopRecordP2P: return {169, true};
    case ConfRequest::kRecordP2pSwitchMember: return {170, true};
    case ConfRequest::kRecordP2pGetFileList: return {171, true};
    case ConfRequest::kRecordP2pDelete: return {172, true};
    default: return {0, false};
  }
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

QorserviceConference::QorserviceConference(ServiceCore* core) : core_(core) {}

QorserviceConference::~QorserviceConference() {
  SerialNumberInfoMapClear();
  ConfIdInfoMapClear();
  ConfMemberInfoMapClear();
}

int QorserviceConference::WipeCache() {
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace, "WipeCache");
  ConfIdInfoMapClear();
  ConfMemberInfoMapClear();
  std::lock_guard<std::mutex> guard(m_CurrentConfIdLock);
  m_CurrentConfId.clear();
  return 0;
}

std::string QorserviceConference::currentConfId() const {
  std::lock_guard<std::mutex> guard(m_CurrentConfIdLock);
  return m_CurrentConfId;
}

std::string QorserviceConference::GetSelfMemberId() {
  QuvserviceManage* manager = core_ != nullptr ? core_->serviceManager() : nullptr;
  if (manager == nullptr) return {};
  const std::string user = manager->loginUserName();
  if (m_nSelfMemberIdType.load() != 1) return user;
  char id[250];
  std::snprintf(id, sizeof id, "%s@%d", user.c_str(), std::atoi(manager->loginDeviceNumber().c_str()));
  return id;
}

std::string QorserviceConference::SignedInUserId() const {
  QuvserviceManage* manager = core_ != nullptr ? core_->serviceManager() : nullptr;
  const uint64_t id = manager != nullptr ? manager->accountNumber() : 0;
  return id != 0 ? std::to_string(id) : std::string();
}

int QorserviceConference::RegisterRequestSerial(uint32_t* serial, int requestType, const char* confId,
                                                uint32_t* serialOut, bool track, int requestParam,
                                                ConfRequest request) {
  uint32_t number = serial != nullptr ? *serial : 0;
  if (number == 0 && core_ != nullptr) number = core_->parlix_getTcpMsgId();
  if (serial != nullptr) *serial = number;
  if (serialOut != nullptr) *serialOut = number;
  if (!track) return 0;
  SerialNumberInfo info;
  info.requestType = requestType;
  info.requestParam = requestParam;
  info.request = request;
  CopyField(info.confId, confId);
  return SerialNumberInfoMapInsert(number, info);
}

int QorserviceConference::SendConferenceRequest(uint32_t* serial, const char* path, const char* json,
                                                int requestType, const char* confId, int requestParam, bool track,
                                                ConfRequest request) {
  if (core_ == nullptr) return kConferenceNotSupported;
  uint32_t number = 0;
  RegisterRequestSerial(serial, requestType, confId, &number, track, requestParam, request);
  const int ret = core_->parlix_manageConference(&number, confId, requestType, path, json);
  if (serial != nullptr) *serial = number;
  // Nothing was queued, so no answer or time-out will ever come for it.
  if (ret != 0 && track) SerialNumberInfoMapErase(number);
  return ret;
}

int QorserviceConference::ManageConferenceResp(uint32_t clientno, int reason, const char* json) {
  SerialNumberInfo info;
  const bool found = SerialNumberInfoMapFind(clientno, &info) == 0;
  const int result = found ? serviceConfJsonParse::ParseStatusCode(reason, json) : reason;
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace,
                   "ManageConferenceResp, clientno=({}), reason=({}), type=({}), json=({})", clientno, reason,
                   info.requestType, TraceJson(json));
  // Erased before the handler runs, so a duplicate answer finds nothing.
  SerialNumberInfoMapErase(clientno);
  if (!found) return 0;
  const char* text = OrEmpty(json);
  switch (info.request) {
    case ConfRequest::kSendCmd:
      onAsynConferenceSendCmd(clientno, info.confId, result, text);
      break;
    case ConfRequest::kGetAppSetting:
      onAsynConferenceGetAppSetting(clientno, result, text);
      break;
    case ConfRequest::kMediaControl:
      onAsynConferenceMediaControl(clientno, info.confId, result, text);
      break;
    case ConfRequest::kRecord:
      onAsynConferenceRecord(clientno, info.confId, result, text);
      break;
    case ConfRequest::kRecordList:
      onAsynGetConferenceRecordList(clientno, info.confId, result, text);
      break;
    case ConfRequest::kAudioPlay:
      onAsynConferenceAudioPlay(clientno, info.confId, result, text);
      break;
    case ConfRequest::kCreate:
      onAsynCreateConference(clientno, result, text);
      break;
    case ConfRequest::kDelete:
      onAsynDeleteConference(clientno, info.confId, result, text);
      break;
    case ConfRequest::kUpdate:
      onAsynUpdateConference(clientno, info.confId, result, text);
      break;
    case ConfRequest::kInfo:
      onAsynGetConferenceInfo(clientno, info.confId, result, text);
      break;
    case ConfRequest::kInfoList:
      onAsynGetConferenceInfoList(clientno, result, text);
      break;
    case ConfRequest::kHistoryInfoList:
      onAsynGetHistoryConferenceInfoList(clientno, result, text);
      break;
    case ConfRequest::kLock:
      onAsynLockConference(clientno, info.confId, result, text);
      break;
    case ConfRequest::kRoomInfoList:
      onAsynGetConferenceRoomInfoList(clientno, result, text);
      break;
    case ConfRequest::kCreateRoom:
      onAsynCreateConferenceRoom(clientno, result, text);
      break;
    case ConfRequest::kUpdateRoom:
      onAsynUpdateConferenceRoom(clientno, result, text);
      break;
    case ConfRequest::kAbstractList:
      onAsynGetConferenceAbstractList(clientno, result, text);
      break;
    case ConfRequest::kUpdateAbstract:
      onAsynUpdateConferenceAbstract(clientno, result, text);
      break;
    case ConfRequest::kDeleteAbstract:
      onAsynDeleteConferenceAbstract(clientno, result, text);
      break;
    case ConfRequest::kUpdateHistory:
      onAsynUpdateHistoryConference(clientno, info.confId, result, text);
      break;
    case ConfRequest::kSummaryList:
      onAsynGetConferenceSummaryList(clientno, result, text);
      break;
    case ConfRequest::kStartRecordP2P:
      onAsynStartRecordP2P(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStopRecordP2P:
      onAsynStopRecordP2P(clientno, info.confId, result, text);
      break;
    case ConfRequest::kRecordP2pSwitchMember:
      onAsynRecordP2pSwitchMember(clientno, info.confId, result, text);
      break;
    case ConfRequest::kRecordP2pGetFileList:
      onAsynRecordP2pGetFileList(clientno, info.confId, result, text);
      break;
    case ConfRequest::kRecordP2pDelete:
      onAsynRecordP2pDelete(clientno, info.confId, result, text);
      break;
    case ConfRequest::kInviteMember:
      onAsynConferenceInviteMember(clientno, info.confId, result, text);
      break;
    case ConfRequest::kKickoutMember:
      onAsynConferenceKickoutMember(clientno, info.confId, result, text);
      break;
    case ConfRequest::kAcceptInvitation:
      onAsynConferenceMemberAcceptInvitation(clientno, info.confId, result, text);
      break;
    case ConfRequest::kRejectInvitation:
      onAsynConferenceMemberRejectInvitation(clientno, info.confId, result, text);
      break;
    case ConfRequest::kSetMemberRole:
      onAsynSetConferenceMemberRole(clientno, info.confId, result, text);
      break;
    case ConfRequest::kHistoryMemberInfoList:
      onAsynGetHistoryConferenceMemberInfoList(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStartLive:
      onAsynConferenceStartLive(clientno, info.confId, result, json);
      break;
    case ConfRequest::kStopLive:
      onAsynConferenceStopLive(clientno, info.confId, result);
      break;
    case ConfRequest::kGetPlayUrl:
      onAsynConferenceGetPlayUrl(clientno, info.confId, result, text);
      break;
    case ConfRequest::kSwitchMembers:
      onAsynConferenceSwitchMembers(clientno, info.confId, result, text);
      break;
    case ConfRequest::kMemberJoin:
      onAsynMemberJoinConference(clientno, info.confId, result, text, info.requestParam);
      break;
    case ConfRequest::kMemberQuit:
      onAsynMemberQuitConference(clientno, info.confId, result, text);
      break;
    case ConfRequest::kUpdateMemberMediaState:
      onAsynUpdateMemberMediaState(clientno, info.confId, result, text);
      break;
    case ConfRequest::kUpdateMember:
      onAsynUpdateConferenceMember(clientno, info.confId, result, text);
      break;
    case ConfRequest::kMemberInfo:
      onAsynGetConferenceMemberInfo(clientno, info.confId, result, text);
      break;
    case ConfRequest::kMemberInfoList:
      onAsynGetConferenceMemberInfoList(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStartPublishVideo:
      onAsynConferenceStartPublishVideo(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStopPublishVideo:
      onAsynConferenceStopPublishVideo(clientno, info.confId, result, text);
      break;
    case ConfRequest::kMuteLocalVideo:
      onAysnConferenceMuteLocalVideo(clientno, info.confId, result, text);
      break;
    case ConfRequest::kMuteLocalAudio:
      onAsynConferenceMuteLocalAudio(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStartPublishVoice:
      onAsynConferenceStartPublishVoice(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStopPublishVoice:
      onAsynConferenceStopPublishVoice(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStartScreenSharing:
      onAsynConferenceStartScreenSharing(clientno, info.confId, result, text);
      break;
    case ConfRequest::kStopScreenSharing:
      onAsynConferenceStopScreenSharing(clientno, info.confId, result, text);
      break;
    default:
      PassAnswer(info.request, clientno, info.confId, result, text);
      break;
  }
  return 0;
}

void QorserviceConference::PassAnswer(ConfRequest request, uint32_t clientno, const char* confId, int reason,
                                      const char* json) {
  const AnswerRoute route = RouteOf(request);
  if (core_ == nullptr || route.slot == 0) return;
  if (route.withConf) {
    if (auto fn = CoreSlotAs<WithConfFn>(core_->callbackSlot(route.slot))) fn(core_, clientno, confId, reason, json);
  } else if (auto fn = CoreSlotAs<PlainFn>(core_->callbackSlot(route.slot))) {
    fn(core_, clientno, reason, json);
  }
}

int QorserviceConference::onAsynConferenceSendCmd(uint32_t clientno, const char* confId, int reason,
                                                  const char* jsonContent) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace,
                   "onAsynConferenceSendCmd, clientno=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
                   OrEmpty(confId), reason, TraceJson(jsonContent));
  PassAnswer(ConfRequest::kSendCmd, clientno, confId, reason, jsonContent);
  return 0;
}

int QorserviceConference::onAsynConferenceGetAppSetting(uint32_t clientno, int reason, const char* jsonContent) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace,
                   "onAsynConferenceGetAppSetting, clientno=({}), reason=({}), jsonContent=({})", clientno, reason,
                   TraceJson(jsonContent));
  PassAnswer(ConfRequest::kGetAppSetting, clientno, "", reason, jsonContent);
  return 0;
}

int QorserviceConference::onAsynConferenceMediaControl(uint32_t clientno, const char* confId, int reason,
                                                       const char* jsonContent) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace,
                   "onAsynConferenceMediaControl, clientno=({}), confId=({}), reason=({}), jsonContent=({})",
                   clientno, OrEmpty(confId), reason, TraceJson(jsonContent));
  PassAnswer(ConfRequest::kMediaControl, clientno, confId, reason, jsonContent);
  return 0;
}

int QorserviceConference::onAsynConferenceRecord(uint32_t clientno, const char* confId, int reason,
                                                 const char* jsonContent) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace,
                   "onAsynConferenceRecord, clientnp=({}), confId=({}), reason=({}), jsonContent=({})", clientno,
                   OrEmpty(confId), reason, TraceJson(jsonContent));
  PassAnswer(ConfRequest::kRecord, clientno, confId, reason, jsonContent);
  return 0;
}

int QorserviceConference::onAsynGetConferenceRecordList(uint32_t clientno, const char* confId, int reason,
                                                        const char* jsonContent) {
  PassAnswer(ConfRequest::kRecordList, clientno, confId, reason, jsonContent);
  return 0;
}

int QorserviceConference::onAsynConferenceAudioPlay(uint32_t clientno, const char* confId, int reason,
                                                    const char* jsonContent) {
  PassAnswer(ConfRequest::kAudioPlay, clientno, confId, reason, jsonContent);
  return 0;
}




}  // namespace vantor
