// Instant messages, peer-to-peer candidates, customer-service messages and
// notification settings, with the answers they get.
#include <cinttypes>
#include <cstring>
#include <vector>

#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageResults.h"
#include "Quvprotobuf/OutgoingText.h"
#include "Quvprotobuf/RequestArgs.h"
#include "Utility/common/Scrambler.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "login/MCMEventData.pb.h"
#include "login/SendMsg.pb.h"
#include "login/SendMsgBlackWordResp.pb.h"
#include "login/SetDisturb.pb.h"
#include "login/SetPushDetail.pb.h"

namespace vantor {

using namespace family;

namespace {

constexpr int kSendMessageType = 1129;
constexpr int kMcmType = 126;
constexpr int kSetDisturbType = 86;
constexpr int kPushDetailType = 172;
constexpr int kErrMcmEvent = 171149;
constexpr uint32_t kP2PMessageType = 13;

unsigned LogSerial(const int32_t* clientNo) { return clientNo ? static_cast<unsigned>(*clientNo) : ~0u; }

bool EventIn(int event, std::initializer_list<int> list) {
  for (int e : list) {
    if (e == event) return true;
  }
  return false;
}

// Parameter lookups are case-insensitive (cJSON_GetObjectItem).
struct McmParameters {
  explicit McmParameters(const char* json) : root(json ? cJSON_Parse(json) : nullptr) {
    if (root != nullptr && !cJSON_IsObject(root)) {
      cJSON_Delete(root);
      root = nullptr;
    }
  }
  ~McmParameters() { cJSON_Delete(root); }
  McmParameters(const McmParameters&) = delete;
  McmParameters& operator=(const McmParameters&) = delete;
  const cJSON* Item(const char* key) const { return root ? cJSON_GetObjectItem(root, key) : nullptr; }
  bool Has(const char* key) const { return Item(key) != nullptr; }
  uint32_t Number(const char* key) const {
    const cJSON* item = Item(key);
    return item && cJSON_IsNumber(item) ? static_cast<uint32_t>(item->valueint) : 0u;
  }
  std::string Text(const char* key) const {
    const cJSON* item = Item(key);
    return item && cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
  }
  cJSON* root;
};

}  // namespace

void QuvserviceManage::setMessageContentKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(key_lock_);
  message_key_ = key;
}

namespace {

// The frame of a message payload under its serial, enciphered with `key`
// when `encrypt` is set. 0, kErrMissing for a key the cipher refuses, or
// kErrCoding.
int BuildMessageFrame(int protoType, int32_t serial, const std::string& payload, bool encrypt,
                      const std::string& key, std::string* frame) {
  MsgLiteInner envelope;
  envelope.set_prototype(static_cast<uint32_t>(protoType));
  if (encrypt) {
    const int n = static_cast<int>(payload.size());
    std::string cipher(static_cast<size_t>(ScramblePaddedLength(n)), '\0');
    const int written = ScrambleEncrypt(reinterpret_cast<const unsigned char*>(payload.data()), n,
                                        reinterpret_cast<unsigned char*>(&cipher[0]), key.c_str());
    // Without a key the message is not sent at all, never in clear.
    if (written < 0) return kErrMissing;
    cipher.resize(static_cast<size_t>(written));
    envelope.set_protodata(std::move(cipher));
    envelope.set_protoplainlen(static_cast<uint32_t>(n));
  } else {
    envelope.set_protodata(payload);
  }
  envelope.set_protoclientno(static_cast<uint32_t>(serial));
  TProtobufCoder coder;
  if (coder.EncodeMessage(&envelope) != 0) return kErrCoding;
  frame->assign(coder.data(), coder.size());
  return 0;
}

// Whether the cipher takes the key (it refuses before looking at any byte).
bool KeyUsable(const std::string& key) { return ScrambleEncrypt(nullptr, 0, nullptr, key.c_str()) >= 0; }

}  // namespace

std::string QuvserviceManage::MessageKey() {
  std::lock_guard<std::mutex> guard(key_lock_);
  return message_key_;
}

int QuvserviceManage::QueueMessagePayload(int32_t* clientNo, int protoType, const std::string& payload, bool front) {
  if (clientNo == nullptr) return ERR_SRVMGR_BAD_ARGUMENT;
  const bool encrypt = core_->messageEncryptEnabled();
  const std::string key = encrypt ? MessageKey() : std::string();
  if (encrypt && !KeyUsable(key)) return kErrMissing;
  if (*clientNo == 0) *clientNo = getTCPmsgId();
  auto request = std::make_shared<ReqMessage>();
  const int result = BuildMessageFrame(protoType, *clientNo, payload, encrypt, key, &request->frameData);
  if (result != 0) return result;
  request->clientNo = *clientNo;
  request->protoType = protoType;
  if (front) {
    PutReqMessage(std::move(request));
  } else {
    PutBackReqMessage(std::move(request));
  }
  return 0;
}

bool QuvserviceManage::PlainPayload(const MsgLiteInner& envelope, std::string* payload) {
  const std::string& data = envelope.protodata();
  if (!envelope.has_protoplainlen() || envelope.protoplainlen() == 0) {
    *payload = data;
    return true;
  }
  std::string key;
  {
    std::lock_guard<std::mutex> guard(key_lock_);
    key = message_key_;
  }
  std::string plain(data.size() + 8, '\0');
  const int written = ScrambleDecrypt(reinterpret_cast<const unsigned char*>(data.data()),
                                      static_cast<int>(data.size()), reinterpret_cast<unsigned char*>(&plain[0]),
                                      key.c_str());
  if (written < 0) return false;
  plain.resize(static_cast<size_t>(written));
  return proto::TakePlainPayload(plain, envelope.protoplainlen(), payload);
}

int QuvserviceManage::AsyncSendMessage(int32_t* clientNo, int msgType, const char* msgContent,
                                       const char* msgReceiver, const char* msgDomain, int isAnonymity,
                                       const char* extOpts) {
  // Contents stay out of the log: their length only.
  const size_t length = msgContent ? std::strlen(msgContent) : 0;
  QUV_LOG_INFO(" clientno=%u,msgType=%d,msgContent=%zu bytes,msgReceiver=%s,msgDomain=%s,isAnonymity=%d,extOpts=%s",
               LogSerial(clientNo), msgType, length, msgReceiver ? msgReceiver : "", msgDomain ? "***" : "",
               isAnonymity, extOpts ? extOpts : "");
  if (!NonEmpty(msgReceiver)) return kErrMissing;
  proto::OutgoingText in;
  in.msgType = static_cast<uint32_t>(msgType);
  in.receiver = msgReceiver;
  in.domain = msgDomain ? msgDomain : "";
  in.anonymous = isAnonymity != 0;
  in.options = extOpts ? extOpts : "";
  std::string content(msgContent ? msgContent : "", length);
  const int level = core_->messageCompressLevel();
  // The message as its payload; compression, when the content is long, is
  // the slow part.
  auto payloadOf = [level](proto::OutgoingText& text, const std::string* body, std::string* payload) {
    text.content = body;
    SendMsgInner message;
    if (proto::FillSendMsg(text, level, &message) != proto::kResultOk) return kErrMissing;
    if (message.has_msgcontentlen()) {
      QUV_LOG_INFO("AsyncSendMessage, compress ret=%d,destlen=%lu,sourlen=%d\r\n", 0,
                   static_cast<unsigned long>(message.msgcontent().size()), static_cast<int>(body->size()));
    }
    int result = 0;
    *payload = EncodePayload(message, &result);
    return result != 0 ? kErrCoding : 0;
  };
  const std::string* body = msgContent != nullptr ? &content : nullptr;
  if (length <= proto::kPlainContentMaxBytes) {
    std::string payload;
    const int result = payloadOf(in, body, &payload);
    if (result != 0) return result;
    return QueueMessagePayload(clientNo, kSendMessageType, payload, true);
  }
  // Compressed beside the caller: the request keeps its place in the queue
  // and goes out once its frame is made. Every refusal is known now.
  if (clientNo == nullptr) return ERR_SRVMGR_BAD_ARGUMENT;
  const bool encrypt = core_->messageEncryptEnabled();
  std::string key = encrypt ? MessageKey() : std::string();
  if (encrypt && !KeyUsable(key)) return kErrMissing;
  if (*clientNo == 0) *clientNo = getTCPmsgId();
  const int32_t serial = *clientNo;
  auto request = std::make_shared<ReqMessage>();
  request->clientNo = serial;
  request->protoType = kSendMessageType;
  request->pending = std::make_shared<PendingFrame>(
      [payloadOf, in = std::move(in), content = std::move(content), serial, encrypt, key = std::move(key)]() mutable {
        std::string payload, frame;
        if (payloadOf(in, &content, &payload) != 0) return std::string();
        if (BuildMessageFrame(kSendMessageType, serial, payload, encrypt, key, &frame) != 0) return std::string();
        return frame;
      });
  std::shared_ptr<PendingFrame> pending = request->pending;
  PutReqMessage(std::move(request));
  builders_.Submit(std::move(pending));
  return 0;
}

int QuvserviceManage::AsynSendP2PCandidate(int32_t* clientNo, const char* candidate, const char* msgReceiver) {
  if (!NonEmpty(candidate) || !NonEmpty(msgReceiver)) return kErrMissing;
  return AsyncSendMessage(clientNo, static_cast<int>(kP2PMessageType), "", msgReceiver, candidate, 0, "P2P");
}

int QuvserviceManage::setMcmOsUintAccount(const char* osUnityAccount) {
  QUV_LOG_INFO("osUnityAccount=%s", OrNull(osUnityAccount));
  std::lock_guard<std::mutex> guard(mcm_lock_);
  os_unity_account_ = osUnityAccount ? osUnityAccount : "";
  return 0;
}

int QuvserviceManage::AsynSendMcmMessage(int32_t* clientNo, int event, const char* osUnityAccount,
                                         const char* msgContent, const char* msgUserdata, const char* msgJsonData,
                                         const char* parameterJsonData, const char* qorCustomData) {
  QUV_LOG_INFO(
      "clientno=%u,event=%d,osUnityAccount=%s,msgContent=%zu bytes,msgUserdata=%s,msgJsonData=%s,"
      "parameterJsonData=%s,qorCustomData=%s",
      LogSerial(clientNo), event, OrNull(osUnityAccount), msgContent ? std::strlen(msgContent) : 0,
      Masked(msgUserdata), Masked(msgJsonData), Masked(parameterJsonData), Masked(qorCustomData));
  std::lock_guard<std::mutex> guard(mcm_lock_);
  const McmParameters params(parameterJsonData);
  MCMDataInner message;
  if (!os_unity_account_.empty()) message.set_osunityaccount(os_unity_account_);
  const bool account = NonEmpty(osUnityAccount);
  if (event == 1) {
    if (!account) return kErrMissing;
    message.set_osunityaccount(osUnityAccount);
  } else if (event == 3 || event == 53) {
    if (!NonEmpty(msgContent) || !account) return kErrMissing;
    MSGDataInner* data = message.add_msgdata();
    data->set_msgtype(params.Has("msgType") ? params.Number("msgType") : 1u);
    data->set_msgcontent(msgContent);
    if (event == 3) {
      message.set_osunityaccount(osUnityAccount);
    } else {
      message.set_useraccount(osUnityAccount);
    }
  } else if (EventIn(event, {55, 57, 67, 68, 69, 70, 71, 72, 73, 75, 87, 92, 105, 114, 118, 123})) {
    if (!account) return kErrMissing;
    message.set_useraccount(osUnityAccount);
  } else if (event == 133) {
    if (params.Has("replyType") && params.Has("replyLanguage")) {
      message.mutable_replyinfo()->set_replytype(params.Number("replyType"));
      message.mutable_replyinfo()->set_replylanguage(params.Text("replyLanguage"));
    }
    if (!message.has_replyinfo()) return kErrMissing;
  }
  if (event < 0 || !proto::IsAcceptedMcmEvent(static_cast<uint32_t>(event))) return kErrMcmEvent;
  message.set_mcmevent(static_cast<uint32_t>(event));
  if (NonEmpty(msgUserdata)) message.set_userdata(msgUserdata);
  if (NonEmpty(msgJsonData)) {
    message.set_msgjsondata(msgJsonData);
  } else if (event == 21) {
    return kErrMissing;
  }
  if (NonEmpty(qorCustomData)) message.set_qorcustomdata(qorCustomData);
  const bool agent_event = EventIn(event, {49, 65, 66, 67, 75, 87, 100, 102, 114, 123});
  if (agent_event || event == 92) {
    if (params.Has("agentId")) agent_id_ = params.Text("agentId");
    if (agent_id_.empty()) return kErrMissing;
    if (agent_event) {
      message.set_agentid(agent_id_);
    } else {
      message.set_fromagentid(agent_id_);
    }
  }
  message.set_ccstype(0);
  if (params.root != nullptr) {
    if (params.Has("userPhone")) message.set_userphone(params.Text("userPhone"));
    if (params.Has("nickName")) message.set_nickname(params.Text("nickName"));
    if (params.Has("CCSType")) message.set_ccstype(params.Number("CCSType"));
    if (params.Has("serviceCap")) message.set_servicecap(params.Number("serviceCap"));
    if (params.Has("chanType")) message.set_chantype(params.Text("chanType"));
    if (event == 47) {
      AgentInfoInner* info = message.mutable_agentinfo();
      if (params.Has("queueType")) info->set_queuetype(params.Text("queueType"));
      if (params.Has("agentId")) {
        info->set_agentid(params.Text("agentId"));
        message.set_agentid(params.Text("agentId"));
        agent_id_ = params.Text("agentId");
      }
      if (params.Has("imState")) info->set_imstate(params.Number("imState"));
      if (params.Has("telState")) info->set_telstate(params.Number("telState"));
      if (params.Has("number")) info->set_number(params.Text("number"));
      if (params.Has("pushVoipacc")) info->set_pushvoipacc(params.Text("pushVoipacc"));
      if (params.Has("userInfoCallbackurl")) info->set_userinfocallbackurl(params.Text("userInfoCallbackurl"));
      if (params.Has("delayCall")) info->set_delaycall(params.Number("delayCall"));
      if (params.Has("answerTimeout")) info->set_answertimeout(params.Number("answerTimeout"));
      if (params.Has("queuePriority")) info->set_queuepriority(params.Text("queuePriority"));
      if (params.Has("maxImUser")) info->set_maximuser(params.Number("maxImUser"));
      if (params.Has("agentServerMode")) info->set_agentservermode(params.Number("agentServerMode"));
    } else {
      if (params.Has("queueType")) message.set_queuetype(params.Number("queueType"));
      if (EventIn(event, {70, 92, 114, 118})) {
        if (!params.Has("agentId")) return kErrMissing;
        message.set_agentid(params.Text("agentId"));
      }
      if (event == 55 || event == 92) {
        if (!params.Has("transAgentId")) return kErrMissing;
        message.set_transagentid(params.Text("transAgentId"));
      }
      if (event == 1) {
        if (!params.Has("serviceUpgradeQueueType")) return kErrMissing;
        message.set_serviceupgradequeuetype(params.Number("serviceUpgradeQueueType"));
      }
    }
  }
  int result = 0;
  const std::string payload = EncodePayload(message, &result);
  if (result != 0) return kErrCoding;
  result = QueueMessagePayload(clientNo, kMcmType, payload, false);
  QUV_LOG_INFO("AsynSendMcmMessage,errcode=%d,protoclientno=%u \n", result, LogSerial(clientNo));
  return result;
}

int QuvserviceManage::AsynSetMuteNotification(int32_t* clientNo, const char* user, int type) {
  QUV_LOG_INFO("clientno=%u,user=%s,type=%d", LogSerial(clientNo), OrNull(user), type);
  if (!NonEmpty(user)) return kErrMissing;
  SetDisturbInner message;
  message.set_user(user);
  message.set_type(static_cast<uint32_t>(type));
  const int result = QueueOwnProtoType(clientNo, kSetDisturbType, message);
  QUV_LOG_INFO("clientno=%u,user=%s,type=%d,MsgLiteProtobufAndPutReqMessage=%d", LogSerial(clientNo), user, type,
               result);
  return result;
}

int QuvserviceManage::AsynSetPushDisplayDetail(int32_t* clientNo, int displayDetail) {
  QUV_LOG_INFO("clientno=%u,displayDetail=%d", LogSerial(clientNo), displayDetail);
  SetPushDetailInner message;
  message.set_displaydetail(static_cast<uint32_t>(displayDetail));
  const int result = QueueOwnProtoType(clientNo, kPushDetailType, message);
  QUV_LOG_INFO("clientno=%u,displayDetail=%d,MsgLiteProtobufAndPutReqMessage=%d", LogSerial(clientNo), displayDetail,
               result);
  return result;
}

int QuvserviceManage::AsynGetRedpacketToken(int32_t*) { return kErrNotSupported; }

int QuvserviceManage::onAsyncSendMessage(const MsgLiteInner& envelope) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  std::string json;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    SendMsgBlackWordResp answer;
    if (DecodePayload(envelope.protodata(), &answer)) {
      Json root;
      if (answer.has_extopts()) AddText(root.get(), "extOpts", answer.extopts());
      json = root.Print();
    } else {
      reason = kErrCoding;
    }
  }
  QUV_LOG_INFO("onAsyncSendMessage,errcode=%d,protoclientno=%u,jsonString=%s \n", reason, envelope.protoclientno(),
               TraceJson(json.c_str()).c_str());
  CallSlot<JsonSlotFn>(core_, 18, envelope.protoclientno(), reason, json.empty() ? nullptr : json.c_str());
  return reason;
}

int QuvserviceManage::onAsynSendMcmMessage(const MsgLiteInner& envelope) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  std::string json;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    std::string payload;
    MCMDataInner answer;
    if (PlainPayload(envelope, &payload) && DecodePayload(payload, &answer)) {
      if (answer.mcmevent() == 98) {
        Json root;
        if (answer.has_queuecount()) AddNumber(root.get(), "queuecount", answer.queuecount());
        if (answer.has_idlecount()) AddNumber(root.get(), "idlecount", answer.idlecount());
        json = root.Print();
      }
    } else {
      reason = kErrCoding;
    }
  }
  QUV_LOG_INFO("onAsynSendMcmMessage,errcode=%d,protoclientno=%u jsonString=%s\n", reason, envelope.protoclientno(),
               TraceJson(json.c_str()).c_str());
  CallSlot<JsonSlotFn>(core_, 20, envelope.protoclientno(), reason, json.empty() ? nullptr : json.c_str());
  return reason;
}

int QuvserviceManage::onAsynSetMuteNotification(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  QUV_LOG_INFO("onAsynSetMuteNotification,errcode=%d,protoclientno=%u \n", reason, envelope.protoclientno());
  CallSlot<SimpleSlotFn>(core_, 15, envelope.protoclientno(), reason);
  return reason;
}

int QuvserviceManage::onAsynSetPushDisplayDetail(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  QUV_LOG_INFO("onAsynSetPushDisplayDetail,errcode=%d,protoclientno=%u \n", reason, envelope.protoclientno());
  CallSlot<SimpleSlotFn>(core_, 16, envelope.protoclientno(), reason);
  return reason;
}

}  // namespace vantor
