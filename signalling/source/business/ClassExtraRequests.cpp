#include "business/ClassExtraRequests.h"

#include <mutex>
#include <string>

#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/classManager.h"
#include "business/common/BusinessErrors.h"
#include "business/common/RequestProtoBase.h"
#include "class/classextra.pb.h"

namespace vantor {
namespace {

constexpr bool kCheckTimeOut = true;
constexpr int32_t kFirstAnswerType = kClassExtraGetGroupInitInfoRsq;
constexpr int32_t kLastAnswerType = kClassExtraQueryInteractiveReq;
constexpr int32_t kFirstNotificationType = kClassExtraUserDataNotification;
constexpr int32_t kLastNotificationType = kClassExtraEOLPersonalGloryOpenNtf;

std::mutex g_lock;
ClassExtraCallbacks g_callbacks{};  // guarded by g_lock

ClassExtraCallbacks Installed() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_callbacks;
}

// The JSON text of an answer or notification; false when it does not decode.
template <typename Message>
bool DecodeJson(const comm::MsgDataInner& wrapper, std::string* json) {
  Message message;
  if (!DecodeBody(wrapper, &message)) return false;
  *json = message.json();
  return true;
}

bool AnswerJson(int32_t type, const comm::MsgDataInner& wrapper, std::string* json) {
  switch (type) {
    case kClassExtraGetGroupInitInfoRsq: return DecodeJson<businesspb::ClassGetGroupInitInfoRsqAnswer>(wrapper, json);
    case kClassExtraGetGroupIconMetaRsq: return DecodeJson<businesspb::ClassGetGroupIconMetaRsqAnswer>(wrapper, json);
    case kClassExtraSetHeadIconRsq: return DecodeJson<businesspb::ClassSetHeadIconRsqAnswer>(wrapper, json);
    case kClassExtraGetUserGroupIconInfoRsq: return DecodeJson<businesspb::ClassGetUserGroupIconInfoRsqAnswer>(wrapper, json);
    case kClassExtraGetCurrentUserGroupRsq: return DecodeJson<businesspb::ClassGetCurrentUserGroupRsqAnswer>(wrapper, json);
    case kClassExtraMatchUserGroupingReq: return DecodeJson<businesspb::ClassMatchUserGroupingReqAnswer>(wrapper, json);
    case kClassExtraConfirmGroupReq: return DecodeJson<businesspb::ClassConfirmGroupReqAnswer>(wrapper, json);
    case kClassExtraGroupAggrInfoReq: return DecodeJson<businesspb::ClassGroupAggrInfoReqAnswer>(wrapper, json);
    case kClassExtraGroupListInfoReq: return DecodeJson<businesspb::ClassGroupListInfoReqAnswer>(wrapper, json);
    case kClassExtraGetClassmateReq: return DecodeJson<businesspb::ClassGetClassmateReqAnswer>(wrapper, json);
    case kClassExtraGetSwitchReq: return DecodeJson<businesspb::ClassGetSwitchReqAnswer>(wrapper, json);
    case kClassExtraGetThumbUpReq: return DecodeJson<businesspb::ClassGetThumbUpReqAnswer>(wrapper, json);
    case kClassExtraGetPokeReq: return DecodeJson<businesspb::ClassGetPokeReqAnswer>(wrapper, json);
    case kClassExtraGiveLovePCReq: return DecodeJson<businesspb::ClassGiveLovePCReqAnswer>(wrapper, json);
    case kClassExtraGetVideoInfoReq: return DecodeJson<businesspb::ClassGetVideoInfoReqAnswer>(wrapper, json);
    case kClassExtraSendRedEnvelopeReq: return DecodeJson<businesspb::ClassSendRedEnvelopeReqAnswer>(wrapper, json);
    case kClassExtraGrabRedEnvelopeReq: return DecodeJson<businesspb::ClassGrabRedEnvelopeReqAnswer>(wrapper, json);
    case kClassExtraRedEnvelopeInfoReq: return DecodeJson<businesspb::ClassRedEnvelopeInfoReqAnswer>(wrapper, json);
    case kClassExtraEOLAwardOpenReq: return DecodeJson<businesspb::ClassEOLAwardOpenReqAnswer>(wrapper, json);
    case kClassExtraEOLPersonalGloryOpenReq: return DecodeJson<businesspb::ClassEOLPersonalGloryOpenReqAnswer>(wrapper, json);
    case kClassExtraGetEOLGloryStatisticsReq: return DecodeJson<businesspb::ClassGetEOLGloryStatisticsReqAnswer>(wrapper, json);
    case kClassExtraGetScoreRankReq: return DecodeJson<businesspb::ClassGetScoreRankReqAnswer>(wrapper, json);
    case kClassExtraGetEOLPersonalGloryReq: return DecodeJson<businesspb::ClassGetEOLPersonalGloryReqAnswer>(wrapper, json);
    case kClassExtraGetEOLGroupGloryReq: return DecodeJson<businesspb::ClassGetEOLGroupGloryReqAnswer>(wrapper, json);
    case kClassExtraGetEOLAwardReq: return DecodeJson<businesspb::ClassGetEOLAwardReqAnswer>(wrapper, json);
    case kClassExtraLivePlatformAuthReq: return DecodeJson<businesspb::ClassLivePlatformAuthReqAnswer>(wrapper, json);
    case kClassExtraLivePlatformMuteReq: return DecodeJson<businesspb::ClassLivePlatformMuteReqAnswer>(wrapper, json);
    case kClassExtraSendPointReq: return DecodeJson<businesspb::ClassSendPointReqAnswer>(wrapper, json);
    case kClassExtraSignInReq: return DecodeJson<businesspb::ClassSignInReqAnswer>(wrapper, json);
    case kClassExtraInteractiveReqV2: return DecodeJson<businesspb::ClassInteractiveReqV2Answer>(wrapper, json);
    case kClassExtraQueryInteractiveReq: return DecodeJson<businesspb::ClassQueryInteractiveReqAnswer>(wrapper, json);
    default: return false;
  }
}

bool NotificationJson(int32_t type, const comm::MsgDataInner& wrapper, std::string* json) {
  switch (type) {
    case kClassExtraUserDataNotification: return DecodeJson<businesspb::ClassUserDataNotification>(wrapper, json);
    case kClassExtraGroupDataNotification: return DecodeJson<businesspb::ClassGroupDataNotification>(wrapper, json);
    case kClassExtraUserStatusNotification: return DecodeJson<businesspb::ClassUserStatusNotification>(wrapper, json);
    case kClassExtraGrabRedEnvelopeNotify: return DecodeJson<businesspb::ClassGrabRedEnvelopeNotify>(wrapper, json);
    case kClassExtraGroupListNtf: return DecodeJson<businesspb::ClassGroupListNtf>(wrapper, json);
    case kClassExtraEOLAwardAndCallDramaNtf: return DecodeJson<businesspb::ClassEOLAwardAndCallDramaNtf>(wrapper, json);
    case kClassExtraEOLPersonalGloryOpenNtf: return DecodeJson<businesspb::ClassEOLPersonalGloryOpenNtf>(wrapper, json);
    default: return false;
  }
}

}  // namespace

void setClassExtraCallbacks(const ClassExtraCallbacks* table) {
  if (table == nullptr) return;
  std::lock_guard<std::mutex> guard(g_lock);
  g_callbacks = *table;
}

int32_t sendClassExtraRequest(int32_t* tcpMsgIdOut, int32_t msgType,
                              const std::shared_ptr<google::protobuf::MessageLite>& message) {
  if (tcpMsgIdOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return ClassManager::GetInstance()->EncodeAndSendData(tcpMsgIdOut, msgType, message, kCheckTimeOut);
}

bool IsClassExtraAnswerType(int32_t msgType) { return msgType >= kFirstAnswerType && msgType <= kLastAnswerType; }

bool IsClassExtraNotificationType(int32_t msgType) {
  return msgType >= kFirstNotificationType && msgType <= kLastNotificationType;
}

int32_t ReceiveClassExtraAnswer(int32_t clientno, const comm::MsgDataInner& wrapper, int32_t status) {
  const int32_t type = static_cast<int32_t>(wrapper.msgtype());
  const ClassExtraCallbacks callbacks = Installed();
  if (status != kBusinessStatusOk) {
    if (callbacks.onRsp != nullptr) callbacks.onRsp(type, clientno, nullptr, status);
    return 0;
  }
  std::string json;
  if (!AnswerJson(type, wrapper, &json)) {
    QUV_LOG_ERR("Class : <<<<< Receive response (%d) error : decode msg lite.\n", type);
    if (callbacks.onRsp != nullptr) callbacks.onRsp(type, clientno, nullptr, ERR_BIZ_CODEC);
    return ERR_BIZ_CODEC;
  }
  QUV_LOG_DEBUG("Class: <<<<< Receive response %d, clientno=%d.\n", type, clientno);
  if (callbacks.onRsp != nullptr) callbacks.onRsp(type, clientno, json.c_str(), status);
  return 0;
}

int32_t ReceiveClassExtraNotification(const comm::MsgDataInner& wrapper, int32_t code) {
  const int32_t type = static_cast<int32_t>(wrapper.msgtype());
  std::string json;
  if (!NotificationJson(type, wrapper, &json)) {
    QUV_LOG_ERR("Class : <<<<< Receive notification (%d) error : decode msg lite.\n", type);
    return ERR_BIZ_CODEC;
  }
  const ClassExtraCallbacks callbacks = Installed();
  if (callbacks.onNtf != nullptr) callbacks.onNtf(type, json.c_str(), code);
  return 0;
}

}  // namespace vantor
