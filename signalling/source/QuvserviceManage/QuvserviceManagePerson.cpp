// Person information, user state and presence requests and their answers.
#include <cinttypes>

#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "base/MsgData.pb.h"
#include "login/GetUserState.pb.h"
#include "login/GetUserStateResp.pb.h"
#include "login/PersonInfo.pb.h"
#include "login/PersonInfoResp.pb.h"
#include "login/PublishPresence.pb.h"
#include "login/QueryPersonInfo.pb.h"
#include "login/SetUserState.pb.h"

namespace vantor {

using namespace family;

namespace {

constexpr uint32_t kSetPersonInfoType = 9998;
constexpr uint32_t kGetPersonInfoType = 9999;
constexpr uint32_t kGetUserStateType = 71;
constexpr uint32_t kSetUserStateType = 88;
constexpr uint32_t kPublishPresenceType = 12;
constexpr uint32_t kPublishPresenceRxType = 70;

unsigned LogSerial(const int32_t* clientNo) { return clientNo ? static_cast<unsigned>(*clientNo) : ~0u; }

void AddUserState(cJSON* array, const GetUserStateRespInner& user) {
  cJSON* o = cJSON_CreateObject();
  if (user.has_useracc()) AddText(o, "useracc", user.useracc());
  if (user.has_network()) AddNumber(o, "network", user.network());
  if (user.has_state()) AddNumber(o, "state", user.state());
  if (user.has_substate()) AddNumber(o, "substate", user.substate());
  if (user.has_device()) AddNumber(o, "device", user.device());
  cJSON_AddItemToArray(array, o);
}

}  // namespace

int QuvserviceManage::QueueOwnProtoType(int32_t* clientNo, int protoType,
                                        const google::protobuf::MessageLite& message) {
  int result = 0;
  const std::string bytes = EncodePayload(message, &result);
  if (result != 0) return kErrCoding;
  return MsgLiteProtobufAndPutReqMessage(clientNo, protoType, bytes.data(), static_cast<unsigned>(bytes.size()), 0,
                                         0, 0);
}

int QuvserviceManage::AsynSetPersonInfo(int32_t* clientNo, const char* nickName, int sex, const char* birth,
                                        const char* sign, const char* region, const char* phoneNumber) {
  // Names, birth dates and phone numbers are personal: only their presence is logged.
  QUV_LOG_INFO("clientno=%u,nickName=%s,birth=%s,sign=%s,sex=%d,region=%s,phoneNumber=%s", LogSerial(clientNo),
               Masked(nickName), Masked(birth), Masked(sign), sex, Masked(region), Masked(phoneNumber));
  if (!nickName && !birth && !sign && !region && !phoneNumber && sex < 0) return kErrMissing;
  PersonInfoInner message;
  if (nickName) message.set_nickname(nickName);
  if (sex >= 0) message.set_sex(static_cast<uint32_t>(sex));
  if (birth) message.set_birth(birth);
  if (sign) message.set_sign(sign);
  if (region) message.set_region(region);
  if (phoneNumber) message.set_phonenumber(phoneNumber);
  return QueueOwnProtoType(clientNo, kSetPersonInfoType, message);
}

int QuvserviceManage::AsynGetPersonInfo(int32_t* clientNo, const char* userName) {
  QUV_LOG_INFO("clientno=%u,username=%s", LogSerial(clientNo), OrNull(userName));
  if (!NonEmpty(userName)) return kErrMissing;
  QueryPersonInfoInner message;
  message.set_username(userName);
  return QueueOwnProtoType(clientNo, kGetPersonInfoType, message);
}

int QuvserviceManage::AsynGetUserState(int32_t* clientNo, const char* const* members, int memberCount) {
  QUV_LOG_INFO("clientno=%u,membercount=%d", LogSerial(clientNo), memberCount);
  if (memberCount < 1 || members == nullptr) return kErrMissing;
  for (int i = 0; i < memberCount; ++i) {
    if (members[i] == nullptr) return kErrMissing;
  }
  {
    std::lock_guard<std::mutex> guard(user_state_lock_);
    const int64_t now = static_cast<int64_t>(NowMs() / 1000);
    // Signed: a clock set back blocks as well.
    if (now - last_user_state_query_ < kUserStateIntervalSeconds) return kErrUserStateTooSoon;
    last_user_state_query_ = now;
  }
  GetUserStateInner message;
  for (int i = 0; i < memberCount; ++i) {
    QUV_LOG_INFO("members[%d]=%s", i, members[i]);
    message.add_members(members[i]);
  }
  return QueueOwnProtoType(clientNo, kGetUserStateType, message);
}

int QuvserviceManage::AsynSetUserState(int32_t* clientNo, int substate) {
  QUV_LOG_INFO("clientno=%u,substate=%d", LogSerial(clientNo), substate);
  SetUserStateInner message;
  message.set_substate(static_cast<uint32_t>(substate));
  return QueueOwnProtoType(clientNo, kSetUserStateType, message);
}

int QuvserviceManage::AsynPublishPresence(int32_t* clientNo, int type, int subtype, int network,
                                          const char* userdata) {
  QUV_LOG_INFO("clientno=%u,type=%d,subtype=%d,network=%d,userdata=%s", LogSerial(clientNo), type, subtype, network,
               userdata ? TracePairs(userdata).c_str() : "NULL");
  PublishPresenceInner message;
  message.set_type(static_cast<uint32_t>(type));
  message.set_subtype(static_cast<uint32_t>(subtype));
  message.set_network(static_cast<uint32_t>(network));
  if (NonEmpty(userdata)) message.set_userdata(userdata);
  return QueueOwnProtoType(clientNo, kPublishPresenceType, message);
}

int QuvserviceManage::AsynPublishPresence_RX(int32_t* clientNo, int type, int subtype, int network,
                                             const char* userdata) {
  QUV_LOG_INFO("clientno=%u,type=%d,subtype=%d,network=%d,userdata=%s", LogSerial(clientNo), type, subtype, network,
               userdata ? TracePairs(userdata).c_str() : "NULL");
  PublishPresenceInner message;
  message.set_type(static_cast<uint32_t>(type));
  message.set_subtype(static_cast<uint32_t>(subtype));
  message.set_network(static_cast<uint32_t>(network));
  if (NonEmpty(userdata)) message.set_userdata(userdata);
  return QueueOwnProtoType(clientNo, kPublishPresenceRxType, message);
}

int QuvserviceManage::onAsynSetPersonInfo(const MsgLiteInner& envelope) {
  int reason = 0;
  PersonInfoRespInner answer;
  const uint64_t version = DecodeAnswer(envelope, &answer, &reason) ? answer.version() : 0;
  CallSlot<U64SlotFn>(core_, 4, envelope.protoclientno(), reason, version);
  return reason;
}

int QuvserviceManage::onAsynGetPersonInfo(const MsgLiteInner& envelope) {
  int reason = 0;
  PersonInfoRespInner answer;
  std::string json;
  if (DecodeAnswer(envelope, &answer, &reason)) {
    Json root;
    cJSON* o = root.get();
    if (answer.has_nickname()) AddText(o, "nickname", answer.nickname());
    if (answer.has_birth()) AddText(o, "birth", answer.birth());
    if (answer.has_sign()) AddText(o, "sign", answer.sign());
    if (answer.has_sex()) AddNumber(o, "sex", answer.sex());
    if (answer.has_version()) AddNumber(o, "version", static_cast<double>(answer.version()));
    if (answer.has_region()) AddText(o, "region", answer.region());
    if (answer.has_phonenumber()) AddText(o, "phoneNumber", answer.phonenumber());
    json = root.Print();
  }
  // The profile is personal data: its length only.
  QUV_LOG_INFO("jsonString=%zu bytes", json.size());
  CallSlot<JsonSlotFn>(core_, 5, envelope.protoclientno(), reason, json.empty() ? nullptr : json.c_str());
  return reason;
}

int QuvserviceManage::onAsynGetUserState(const MsgLiteInner& envelope) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  std::string json;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    GetMultiUserStateRespInner list;
    Json root;
    cJSON* users = cJSON_AddArrayToObject(root.get(), "users");
    if (DecodePayload(envelope.protodata(), &list)) {
      for (const auto& user : list.users()) AddUserState(users, user);
      json = root.Print();
    } else {
      reason = kErrCoding;
      GetUserStateRespInner single;
      if (DecodePayload(envelope.protodata(), &single)) {
        AddUserState(users, single);
        json = root.Print();
        reason = kReasonOk;
      }
    }
  }
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<JsonSlotFn>(core_, 6, envelope.protoclientno(), reason, json.empty() ? nullptr : json.c_str());
  return reason;
}

int QuvserviceManage::onAsynSetUserState(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  CallSlot<SimpleSlotFn>(core_, 7, envelope.protoclientno(), reason);
  return reason;
}

int QuvserviceManage::onAsynPublishPresence(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  CallSlot<SimpleSlotFn>(core_, 13, envelope.protoclientno(), reason);
  return reason;
}

int QuvserviceManage::onAsynPublishPresence_RX(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  CallSlot<SimpleSlotFn>(core_, 9, envelope.protoclientno(), reason);
  return reason;
}

void QuvserviceManage::HandleFamilyAnswer(ResponseRoute route, const MsgLiteInner& envelope) {
  switch (route) {
    case ResponseRoute::kSetPersonInfo: onAsynSetPersonInfo(envelope); break;
    case ResponseRoute::kGetPersonInfo: onAsynGetPersonInfo(envelope); break;
    case ResponseRoute::kGetUserState: onAsynGetUserState(envelope); break;
    case ResponseRoute::kSetUserState: onAsynSetUserState(envelope); break;
    case ResponseRoute::kPublishPresence: onAsynPublishPresence(envelope); break;
    case ResponseRoute::kPublishPresenceRx: onAsynPublishPresence_RX(envelope); break;
    case ResponseRoute::kGroupMessageManage: onGroupMessageManage(envelope); break;
    case ResponseRoute::kSendMessage: onAsyncSendMessage(envelope); break;
    case ResponseRoute::kCustomerService: onAsynSendMcmMessage(envelope); break;
    case ResponseRoute::kSetDisturb: onAsynSetMuteNotification(envelope); break;
    case ResponseRoute::kPushDetail: onAsynSetPushDisplayDetail(envelope); break;
    case ResponseRoute::kSyncMessage: onAsynSyncMessage(envelope); break;
    case ResponseRoute::kReplyJoinGroup:
    case ResponseRoute::kInviteJoinGroup:
    case ResponseRoute::kReplyInviteJoinGroup:
    case ResponseRoute::kModifyGroup:
    case ResponseRoute::kQueryMemberCard:
    case ResponseRoute::kModifyMemberCard:
    case ResponseRoute::kSetGroupMessageRule: onGroupOwnProtoTypeAnswer(route, envelope); break;
    default: break;
  }
}

void QuvserviceManage::HandleFamilyNotification(ResponseRoute route, const MsgLiteInner& envelope,
                                                const comm::MsgDataInner& payload) {
  if (route != ResponseRoute::kGroupNotify) return;
  onGroupNotify(payload.has_version() ? payload.version() : 0, static_cast<int>(envelope.prototype()),
                payload.has_msgtype() ? static_cast<int>(payload.msgtype()) : -1, payload.data(),
                envelope.has_protoplainlen() ? envelope.protoplainlen() : 0);
}

void QuvserviceManage::setLoginUserName(const std::string& name) {
  std::lock_guard<std::mutex> guard(login_name_lock_);
  login_user_name_ = name.substr(0, 127);
}

std::string QuvserviceManage::loginUserName() const {
  std::lock_guard<std::mutex> guard(login_name_lock_);
  return login_user_name_;
}

}  // namespace vantor
