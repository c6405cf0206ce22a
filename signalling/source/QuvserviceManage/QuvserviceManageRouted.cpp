// Conference carrier, Agora live, call and chatroom answers, and the small
// account, telephony, report and customer-service requests.
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "base/MsgData.pb.h"
#include "call/CallBackAction.pb.h"
#include "call/RestCMD.pb.h"
#include "call/ThreePartConf.pb.h"
#include "login/GetTopContactResp.pb.h"
#include "login/IpSpeedResult.pb.h"
#include "login/MCEvent.pb.h"
#include "login/MCSendMsg.pb.h"
#include "login/MsgOperation.pb.h"
#include "login/MultiDeviceNotify.pb.h"
#include "login/QueryMsgReceipt.pb.h"
#include "login/QueryMsgReceiptResp.pb.h"
#include "login/SetTopContact.pb.h"
#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"

namespace vantor {

using namespace family;

namespace {

enum RoutedProtoType : int {
  kIpSpeedResultType = 5,
  kMultiDeviceType = 11,
  kConferenceType = 30,
  kAgoraLiveType = 35,
  kMakeCallBackType = 56,
  kOperateMessageType = 72,
  kSetTopContactType = 77,
  kGetTopContactType = 78,
  kQueryMsgReceiptType = 79,
  kEventMessageType = 89,
  kServiceMessageType = 90,
  kCmdToRestType = 125,
  kMediaStatisticsType = 128,
  kThreePartConfType = 300,
};

constexpr int kAddMediaInfoMediaType = 2;

unsigned LogSerial(const int32_t* clientNo) { return clientNo ? static_cast<unsigned>(*clientNo) : ~0u; }
const char* OrEmpty(const char* text) { return text ? text : ""; }

int SimpleAnswer(ServiceManagerPeers* core, const MsgLiteInner& envelope, int slot) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  CallSlot<SimpleSlotFn>(core, slot, envelope.protoclientno(), reason);
  return reason;
}

// The JSON answers: built only for a 200 answer whose list has entries.
template <class Answer, class Render>
int JsonAnswer(ServiceManagerPeers* core, const MsgLiteInner& envelope, int slot, Render render) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  std::string json;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    Answer answer;
    if (!DecodePayload(envelope.protodata(), &answer)) {
      reason = kErrCoding;
    } else {
      json = render(answer);
    }
  }
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<JsonSlotFn>(core, slot, envelope.protoclientno(), reason, json.empty() ? nullptr : json.c_str());
  return reason;
}

// The wrapped answer of a conference or Agora live request: the text that
// its res field carries in Base64. False with reason 171132 when a layer
// does not decode; `has_res` tells whether the field was there. A res
// whose text would pass `maxText` bytes is not decoded: *text is left
// empty and its Base64 size goes to `*tooLong`.
template <class Answer>
bool WrappedResText(const MsgLiteInner& envelope, int* msgType, std::string* text, bool* has_res,
                    size_t maxText = SIZE_MAX, size_t* tooLong = nullptr) {
  *has_res = false;
  comm::MsgDataInner wrapper;
  if (!DecodePayload(envelope.protodata(), &wrapper)) return false;
  if (wrapper.has_msgtype()) *msgType = static_cast<int>(wrapper.msgtype());
  QUV_LOG_DEBUG("Conference: msgType=%d", wrapper.has_msgtype() ? static_cast<int>(wrapper.msgtype()) : -1);
  Answer answer;
  if (!DecodePayload(wrapper.data(), &answer)) return false;
  if (!answer.has_res()) return true;
  *has_res = true;
  if (tooLong != nullptr && answer.res().size() / 4 > maxText / 3) {
    *tooLong = answer.res().size();
    return true;
  }
  // A text that is no Base64 is no answer either.
  return proto::Base64Decode(answer.res(), text);
}

}  // namespace

int QuvserviceManage::AsynManageConference(int32_t* clientNo, const char* protoRouter, int msgType, const char* path,
                                           const char* content) {
  const long long logged = clientNo ? static_cast<long long>(static_cast<uint32_t>(*clientNo)) : -1;
  // The body is logged by size: it may carry passwords of the conference.
  QUV_LOG_INFO("clientno=%lld,protorouter=%s,msgType=%d,path=%s,content=%zu bytes", logged, OrEmpty(protoRouter),
               msgType, OrEmpty(path), content ? std::strlen(content) : 0);
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug,
                   "AsynManageConference, clientno=({}), protorouter=({}), msgType=({}), path=({}), content=({} bytes)",
                   logged, OrEmpty(protoRouter), msgType, OrEmpty(path), content ? std::strlen(content) : 0);
  if (!NonEmpty(path)) return kErrMissing;
  ConferenceMessageInner message;
  message.set_path(path);
  if (NonEmpty(content)) message.set_content(proto::Base64Encode(content));
  const std::string bytes = proto::EncodeDelimited(message);
  return PacketSerializeMsgDataToReq(clientNo, kConferenceType, msgType, bytes.data(), static_cast<int>(bytes.size()),
                                     protoRouter, true, 0, true);
}

int QuvserviceManage::AsynSendMessageLite(int32_t* clientNo, int protoType,
                                          const google::protobuf::MessageLite* message) {
  if (message == nullptr) return ERR_SRVMGR_BAD_ARGUMENT;
  return QueueOwnProtoType(clientNo, protoType, *message);
}

int QuvserviceManage::AsynOperateMessage(int32_t* clientNo, const char* version, const char* msgId, int type) {
  QUV_LOG_INFO("clientno=%u,version=%s,msgId=%s,type=%d", LogSerial(clientNo), OrNull(version), OrNull(msgId), type);
  if (!NonEmpty(version) && !NonEmpty(msgId)) return kErrMissing;
  MsgOperationInner message;
  if (NonEmpty(version)) message.set_version(version);
  if (NonEmpty(msgId)) message.set_msgid(msgId);
  if (type > 0) message.set_type(static_cast<uint32_t>(type));
  return QueueOwnProtoType(clientNo, kOperateMessageType, message);
}

int QuvserviceManage::AsynGetOnlineMultiDevice(int32_t* clientNo) {
  QUV_LOG_INFO("clientno=%u", LogSerial(clientNo));
  return MsgLiteProtobufAndPutReqMessage(clientNo, kMultiDeviceType, nullptr, 0, 0, 0, 0);
}

int QuvserviceManage::AsynSendCmdToRest(int32_t* clientNo, int cmdId, const char* cmdData, const char* userData) {
  QUV_LOG_INFO("clientno=%u,cmdid=%d,cmdData=%s,userData=%s", LogSerial(clientNo), cmdId,
               cmdData ? TracePairs(cmdData).c_str() : "NULL", userData ? TracePairs(userData).c_str() : "NULL");
  RestCDMDataInner message;
  message.set_cmdid(static_cast<uint32_t>(cmdId));
  if (NonEmpty(cmdData)) message.set_cmddata(cmdData);
  return QueueOwnProtoType(clientNo, kCmdToRestType, message);
}

int QuvserviceManage::AsynSetTopContact(int32_t* clientNo, const char* contact, bool isTop) {
  QUV_LOG_INFO("clientno=%u,contact=%s,isTop=%d", LogSerial(clientNo), OrNull(contact), isTop ? 1 : 0);
  if (!NonEmpty(contact)) return kErrMissing;
  SetTopContactInner message;
  message.set_contact(contact);
  message.set_istop(isTop ? 1u : 2u);
  return QueueOwnProtoType(clientNo, kSetTopContactType, message);
}

int QuvserviceManage::AsynGetTopContact(int32_t* clientNo) {
  QUV_LOG_INFO("clientno=%u", LogSerial(clientNo));
  return MsgLiteProtobufAndPutReqMessage(clientNo, kGetTopContactType, nullptr, 0, 0, 0, 0);
}

int QuvserviceManage::AsynQueryMsgReceipt(int32_t* clientNo, const char* messageId, const char* version) {
  QUV_LOG_INFO("clientno=%u,messageId=%s,version=%s", LogSerial(clientNo), OrNull(messageId), OrNull(version));
  if (!NonEmpty(messageId) && !NonEmpty(version)) return kErrMissing;
  QueryMsgReceiptInner message;
  if (NonEmpty(messageId)) {
    message.set_messageid(messageId);
  } else {
    message.set_version(version);
  }
  return QueueOwnProtoType(clientNo, kQueryMsgReceiptType, message);
}

int QuvserviceManage::AsynMakeCallBack(int32_t* clientNo, const char* caller, const char* called,
                                       const char* callerDisplay, const char* calledDisplay, const char* userdata,
                                       int maxCallTime) {
  QUV_LOG_INFO("clientno=%u,caller=%s,called=%s,callerDisplay=%s,calledDisplay=%s,userdata=%s,maxCallTime=%d",
               LogSerial(clientNo), OrNull(caller), OrNull(called), TraceHidden(callerDisplay),
               TraceHidden(calledDisplay), userdata ? TracePairs(userdata).c_str() : "NULL", maxCallTime);
  if (!NonEmpty(caller) || !NonEmpty(called)) return kErrMissing;
  CallBackActionInner message;
  message.set_called(called);
  message.set_caller(caller);
  if (NonEmpty(callerDisplay)) message.set_callerdisplay(callerDisplay);
  if (NonEmpty(calledDisplay)) message.set_calleddisplay(calledDisplay);
  return QueueOwnProtoType(clientNo, kMakeCallBackType, message);
}

int QuvserviceManage::AsynInviteJoinThreePartConf(int32_t* clientNo, const char* callSid, const char* member,
                                                  const char* disName) {
  QUV_LOG_INFO("clientno=%u,callSid=%s,member=%s,disName=%s", LogSerial(clientNo), OrNull(callSid), OrNull(member),
               OrNull(disName));
  if (!NonEmpty(callSid) || member == nullptr) return kErrMissing;
  ThreePartConfInner message;
  if (NonEmpty(disName)) message.set_disname(disName);
  message.set_callsid(callSid);
  if (NonEmpty(member)) message.set_member(member);
  return QueueOwnProtoType(clientNo, kThreePartConfType, message);
}

int QuvserviceManage::AsynReportMediaStatistics(int32_t* clientNo, const char* data, int datalen) {
  QUV_LOG_INFO("clientno=%u,data=%p,datalen=%d", LogSerial(clientNo), static_cast<const void*>(data), datalen);
  if (data == nullptr || datalen < 0) return kErrMissing;
  return MsgLiteProtobufAndPutReqMessage(clientNo, kMediaStatisticsType, data, static_cast<unsigned>(datalen), 0, 0,
                                         0);
}

int QuvserviceManage::AsynIpSpeedResult(int32_t* clientNo, int networkType, int subnet, const char* host, int port,
                                        int lost, int averageDelay, int minDelay, int maxDelay) {
  QUV_LOG_INFO(
      "clientno=%u,networkType=%d,subnet=%d,host=%s,port=%d,lost=%d,averageDelay=%d,minDelay=%d,maxDelay=%d",
      LogSerial(clientNo), networkType, subnet, OrNull(host), port, lost, averageDelay, minDelay, maxDelay);
  if (clientNo == nullptr) return ERR_SRVMGR_BAD_ARGUMENT;
  IpSpeedResultInner message;
  if (host != nullptr) message.set_host(host);
  message.set_port(static_cast<uint32_t>(port));
  message.set_lost(static_cast<uint32_t>(lost));
  if (averageDelay >= 0) message.set_averagedelay(static_cast<uint32_t>(averageDelay));
  if (minDelay >= 0) message.set_mindelay(static_cast<uint32_t>(minDelay));
  if (maxDelay >= 0) message.set_maxdelay(static_cast<uint32_t>(maxDelay));
  message.set_networktype(static_cast<uint32_t>(networkType));
  if (*clientNo == 0) *clientNo = getTCPmsgId();
  MsgLiteInner envelope;
  envelope.set_prototype(kIpSpeedResultType);
  envelope.set_protodata(proto::EncodeDelimited(message));
  envelope.set_protoclientno(static_cast<uint32_t>(*clientNo));
  auto request = std::make_shared<ReqMessage>();
  request->frameData = proto::EncodeDelimited(envelope);
  request->clientNo = *clientNo;
  request->protoType = kIpSpeedResultType;
  QUV_LOG_INFO("protoclientno=%u \n", static_cast<unsigned>(*clientNo));
  PutReqMessage(std::move(request));
  return 0;
}

int QuvserviceManage::AsynSendEventMsg(int32_t* clientNo, int eventType, const char* userAccount, const char* agentId,
                                       const char* osUnityAccount) {
  QUV_LOG_INFO("clientno=%u,eventType=%d,userAccount=%s,agentId=%s,osUnityAccount=%s", LogSerial(clientNo),
               eventType, OrNull(userAccount), OrNull(agentId), OrNull(osUnityAccount));
  MCEventInner message;
  message.set_eventtype(static_cast<uint32_t>(eventType));
  if (NonEmpty(userAccount)) message.set_useraccount(userAccount);
  if (NonEmpty(agentId)) message.set_agentid(agentId);
  if (NonEmpty(osUnityAccount)) message.set_osunityaccount(osUnityAccount);
  return QueueOwnProtoType(clientNo, kEventMessageType, message);
}

int QuvserviceManage::AsynSendServiceMessage(int32_t* clientNo, int senderType, int msgType, const char* msgContent,
                                             const char* msgReceiver, const char* msgDomain,
                                             const char* osUnityAccount, const char* extOpts) {
  // Contents stay out of the log: their length only.
  QUV_LOG_INFO(
      "clientno=%u,senderType=%d,msgType=%d,msgContent=%zu bytes,msgReceiver=%s,msgDomain=%s,osUnityAccount=%s,"
      "extOpts=%s",
      LogSerial(clientNo), senderType, msgType, msgContent ? std::strlen(msgContent) : 0, OrNull(msgReceiver),
      msgDomain ? "***" : "NULL", OrNull(osUnityAccount), OrNull(extOpts));
  MCSendMsgInner message;
  message.set_sendertype(static_cast<uint32_t>(senderType));
  message.set_msgtype(static_cast<uint32_t>(msgType));
  if (msgContent != nullptr) {
    const std::string content(msgContent);
    proto::SetMessageContent(&message, content, core_->messageCompressLevel());
    if (message.has_msgcontentlen()) {
      QUV_LOG_INFO("AsynSendServiceMessage, compress ret=%d,destlen=%lu,sourlen=%d\r\n", 0,
                   static_cast<unsigned long>(message.msgcontent().size()), static_cast<int>(content.size()));
    }
  }
  if (NonEmpty(msgReceiver)) message.set_msgreceiver(msgReceiver);
  if (NonEmpty(msgDomain)) message.set_msgdomain(msgDomain);
  if (NonEmpty(osUnityAccount)) message.set_osunityaccount(osUnityAccount);
  if (NonEmpty(extOpts)) message.set_extopts(proto::Base64Encode(extOpts));
  return QueueOwnProtoType(clientNo, kServiceMessageType, message);
}

// --- answers ---

int QuvserviceManage::onAsynManageConference(const MsgLiteInner& envelope) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  const uint32_t clientNo = envelope.protoclientno();
  std::string text;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    int msgType = -1;
    bool has_res = false;
    size_t tooLong = 0;  // the Base64 bytes of a res refused undecoded
    if (!WrappedResText<ConferenceMessageRespInner>(envelope, &msgType, &text, &has_res, kMaxConferenceTextBytes,
                                                    &tooLong)) {
      reason = kErrCoding;
      text.clear();
    } else if (tooLong != 0 || text.size() > kMaxConferenceTextBytes) {
      QUV_LOG_ERR("Conference: clientno=%u, res of %zu bytes is over %zu: refused", clientNo,
                  tooLong != 0 ? tooLong / 4 * 3 : text.size(), kMaxConferenceTextBytes);
      reason = kErrCoding;
      text.clear();
    }
    QUV_LOG_INFO("Conference: clientno=%u,reason=%d,res=%zu bytes", clientNo, reason, text.size());
  } else {
    QUV_LOG_DEBUG("Conference: msgLite protodata error or errorcode is not 200");
  }
  core_->parlix_onManageConference(clientNo, reason, text);
  return reason;
}

int QuvserviceManage::onAsynManageAgoraLive(const MsgLiteInner& envelope) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  const uint32_t clientNo = envelope.protoclientno();
  int msgType = -1;
  std::string text;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    bool has_res = false;
    if (!WrappedResText<AgoraLiveMessage::AgoraLiveMessageRespInner>(envelope, &msgType, &text, &has_res) ||
        !has_res) {
      reason = kErrCoding;
      text.clear();
    }
    QUV_LOG_INFO("Conference: clientno=%u,reason=%d,res=%zu bytes", clientNo, reason, text.size());
  } else {
    QUV_LOG_DEBUG("Conference: msgLite protodata error or errorcode is not 200");
  }
  // The class business hears of every live answer, a failed one included.
  core_->AddMediaInfoRequest(kAddMediaInfoMediaType, text);
  core_->onAsynAgoraLiveResp(clientNo, msgType, reason, text);
  return reason;
}

int QuvserviceManage::onAsynManageCall(const MsgLiteInner& envelope, const std::string& callId) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  QUV_LOG_INFO("clientno=%u,reason=%d,callid=%s,", envelope.protoclientno(), reason,
               callId.empty() ? "NULL" : callId.c_str());
  core_->PostCallIdMessage(callId, reason == kReasonOk ? 200 : 203);
  return 0;
}

int QuvserviceManage::onAsynManageChatroom(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  const uint32_t clientNo = envelope.protoclientno();
  const int type = static_cast<int>(envelope.prototype());
  QUV_LOG_INFO("clientno=%u,reason=%d,protoType=%d", clientNo, reason, type);
  const std::string& data = envelope.protodata();
  return core_->parlix_onManageChatroom(clientNo, reason, type, data.data(), static_cast<int>(data.size()));
}

int QuvserviceManage::onAsynOperateMessage(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 62); }
int QuvserviceManage::onAsynSendCmdToRest(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 61); }
int QuvserviceManage::onAsynSetTopContact(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 10); }
int QuvserviceManage::onAsynMakeCallBack(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 44); }
int QuvserviceManage::onAsynInviteJoinThreePartConf(const MsgLiteInner& envelope) {
  return SimpleAnswer(core_, envelope, 115);
}
int QuvserviceManage::onAsynSendEventMsg(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 22); }
int QuvserviceManage::onAsynSendServiceMessage(const MsgLiteInner& envelope) {
  return SimpleAnswer(core_, envelope, 23);
}

int QuvserviceManage::onAsynReportMediaStatistics(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  QUV_LOG_INFO("clientno=%u,reason=%d", envelope.protoclientno(), reason);
  return reason;
}

int QuvserviceManage::onAsynMultiDeviceOnline(const MsgLiteInner& envelope) {
  return JsonAnswer<MultiDeviceNotifyInner>(core_, envelope, 8, MultiDeviceJson);
}

int QuvserviceManage::onAsynGetTopContact(const MsgLiteInner& envelope) {
  return JsonAnswer<GetTopContactRespInner>(core_, envelope, 11, [](const GetTopContactRespInner& a) {
    if (a.contacts_size() == 0) return std::string();
    Json root;
    cJSON* list = cJSON_AddArrayToObject(root.get(), "contacts");
    for (const std::string& c : a.contacts()) cJSON_AddItemToArray(list, CreateWholeString(c));
    return root.Print();
  });
}

int QuvserviceManage::onAsynQueryMsgReceipt(const MsgLiteInner& envelope) {
  return JsonAnswer<QueryMsgReceiptRespInner>(core_, envelope, 12, [](const QueryMsgReceiptRespInner& a) {
    if (a.unread_size() == 0 && a.haveread_size() == 0) return std::string();
    Json root;
    auto add_list = [&](const char* key, const google::protobuf::RepeatedPtrField<UserReceiptInfoInner>& list) {
      if (list.empty()) return;
      cJSON* array = cJSON_AddArrayToObject(root.get(), key);
      for (const UserReceiptInfoInner& r : list) {
        cJSON* o = cJSON_CreateObject();
        if (r.has_useracc()) {
          AddText(o, "useracc", r.useracc());
          if (r.has_time()) AddText(o, "time", r.time());
        }
        cJSON_AddItemToArray(array, o);
      }
    };
    add_list("unread", a.unread());
    add_list("haveread", a.haveread());
    return root.Print();
  });
}

void QuvserviceManage::HandleRoutedAnswer(ResponseRoute route, const MsgLiteInner& envelope, const ReqMessage& item) {
  switch (route) {
    case ResponseRoute::kManageMeeting: onAsynManageMeeting(envelope); break;
    case ResponseRoute::kManageConference: onAsynManageConference(envelope); break;
    case ResponseRoute::kManageAgoraLive: onAsynManageAgoraLive(envelope); break;
    case ResponseRoute::kManageCall: onAsynManageCall(envelope, item.extraData); break;
    case ResponseRoute::kManageChatroom: onAsynManageChatroom(envelope); break;
    case ResponseRoute::kOperateMessage: onAsynOperateMessage(envelope); break;
    case ResponseRoute::kMultiDeviceOnline: onAsynMultiDeviceOnline(envelope); break;
    case ResponseRoute::kSetTopContact: onAsynSetTopContact(envelope); break;
    case ResponseRoute::kGetTopContact: onAsynGetTopContact(envelope); break;
    case ResponseRoute::kQueryMsgReceipt: onAsynQueryMsgReceipt(envelope); break;
    case ResponseRoute::kMakeCallBack: onAsynMakeCallBack(envelope); break;
    case ResponseRoute::kRestCommand: onAsynSendCmdToRest(envelope); break;
    case ResponseRoute::kMediaStatistics: onAsynReportMediaStatistics(envelope); break;
    case ResponseRoute::kThreePartConference: onAsynInviteJoinThreePartConf(envelope); break;
    case ResponseRoute::kEventMessage:
      if (envelope.prototype() == kServiceMessageType) {
        onAsynSendServiceMessage(envelope);
      } else {
        onAsynSendEventMsg(envelope);
      }
      break;
    default: break;
  }
}

}  // namespace vantor
