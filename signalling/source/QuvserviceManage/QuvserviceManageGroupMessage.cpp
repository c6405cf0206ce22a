// Group messages, group notifications and message sync.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "ProtobufCoder.h"
#include "base/MsgData.pb.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageResults.h"
#include "Quvprotobuf/OutgoingText.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "login/SyncMsg.pb.h"
#include "login/SyncMsgResp.pb.h"
#include "notice/PushGroupMsg.pb.h"

namespace vantor {

using namespace family;

namespace {

constexpr int kGroupProtoType = 14;
constexpr int kOpSendGroupMessage = 3;
constexpr int kSyncMessageType = 1127;
constexpr uint32_t kDomainAsIsType = 9;
constexpr uint32_t kP2PMessageType = 13;

using PushMessageFn = void (*)(ServiceCore*, uint64_t, const char*);
using CandidateFn = void (*)(ServiceCore*, const char*);
using SyncResultFn = void (*)(ServiceCore*, uint32_t, int, const char*, int);

unsigned LogSerial(const int32_t* clientNo) { return clientNo ? static_cast<unsigned>(*clientNo) : ~0u; }

// Received contents always reach the application in Base64; a content that
// does not inflate goes as it came.
bool ContentText(bool has, const std::string& stored, uint32_t plainLength, std::string* out,
                 proto::InflateBudget* budget) {
  if (!has) {
    out->clear();
    return true;
  }
  return proto::ContentToBase64(stored, plainLength, out, proto::kMaxInflateBytes, budget) == proto::kResultOk;
}

std::string Domain(uint32_t msgType, const std::string& domain) {
  return msgType == kDomainAsIsType ? domain : proto::Base64Encode(domain);
}

}  // namespace

int QuvserviceManage::AsyncSendGroupMessage(int32_t* clientNo, const char* groupId, int msgType,
                                            const char* msgContent, char* msgId, const char* nickName,
                                            const char* msgReceiver, const char* msgDomain, bool isAnonymity,
                                            const char* extOpts) {
  // Contents and nick names stay out of the log.
  QUV_LOG_INFO(
      " clientno=%u,groupId=%s,msgType=%d,msgContent=%zu bytes,msgId=%s,nickName=%s,msgReceiver=%s,msgDomain=%s,"
      "isAnonymity=%d,extOpts=%s",
      LogSerial(clientNo), groupId ? groupId : "", msgType, msgContent ? std::strlen(msgContent) : 0,
      msgId ? msgId : "", nickName ? "***" : "", msgReceiver ? msgReceiver : "", msgDomain ? "***" : "",
      isAnonymity ? 1 : 0, extOpts ? extOpts : "");
  QUV_CATEGORY_LOG("Group", spdlog::level::info,
                   "Async send group message, clientno=({}), groupId=({}), msgType=({}), msgContent=({}), msgId=({}), "
                   "nickName=({}), msgReceiver=({}), msgDomain=({}), isAnonymity=({}), extOpts=({})",
                   LogSerial(clientNo), groupId ? groupId : "", msgType, TraceLength(msgContent), msgId ? msgId : "",
                   TraceHidden(nickName), msgReceiver ? msgReceiver : "", TraceHidden(msgDomain), isAnonymity ? 1 : 0,
                   extOpts ? extOpts : "");
  if (clientNo == nullptr) return ERR_SRVMGR_BAD_ARGUMENT;
  if (!IsDecimalId(groupId)) return kErrMissing;
  if (NonEmpty(msgReceiver) && !IsDecimalId(msgReceiver)) return kErrMissing;
  if (*clientNo == 0) *clientNo = getTCPmsgId();
  std::string id;
  if (msgId != nullptr) {
    if (msgId[0] == '\0') {
      std::snprintf(msgId, kMessageIdBytes, "%" PRIu64 "|%" PRIu64 "|%u", accountNumber(), NowMs(),
                    static_cast<unsigned>(*clientNo));
    }
    id = msgId;
  }
  proto::OutgoingGroupText in;
  in.msgType = static_cast<uint32_t>(msgType);
  in.groupId = groupId;
  in.sender = accountNumber();
  in.receiver = msgReceiver ? msgReceiver : "";
  in.msgId = msgId ? &id : nullptr;
  in.domain = msgDomain ? msgDomain : "";
  in.anonymous = isAnonymity;
  in.options = extOpts ? extOpts : "";
  in.nickName = nickName ? nickName : "";
  std::string content;
  if (msgContent != nullptr) {
    content = msgContent;
    in.content = &content;
  }
  group::SendGroupMsgInner message;
  if (proto::FillSendGroupMsg(in, core_->messageCompressLevel(), &message) != proto::kResultOk) return kErrMissing;
  int result = 0;
  const std::string bytes = EncodePayload(message, &result);
  if (result != 0) return kErrCoding;
  result = PacketSerializeMsgDataToReq(clientNo, kGroupProtoType, kOpSendGroupMessage, bytes.data(),
                                       static_cast<int>(bytes.size()), groupId, true, 0, false);
  QUV_LOG_INFO("AsyncSendMessage,errcode=%d,protoclientno=%u,msglen=%d \n", result, LogSerial(clientNo),
               static_cast<int>(bytes.size()));
  QUV_CATEGORY_LOG("Group", spdlog::level::info, "Async send group message, clientno=({}), errcode=({}), msglen=({})",
                   LogSerial(clientNo), result, bytes.size());
  return result;
}

void QuvserviceManage::onGroupNotify(uint64_t version, int, int msgType, const std::string& data,
                                     uint32_t plainLength) {
  QUV_LOG_INFO("onGroupNotify, msgType=%d", msgType);
  QUV_CATEGORY_LOG("Group", spdlog::level::info, "Receive group notify, msgType=({})", msgType);
  if (msgType == 1) {
    QUV_CATEGORY_LOG("Group", spdlog::level::info, "Receive group message notify");
    onGroupMessageReceive(version, data, plainLength);
  } else if (msgType == 2) {
    QUV_CATEGORY_LOG("Group", spdlog::level::info, "Receive group manage notify");
    onGroupManageNotify(version, data);
  } else {
    QUV_LOG_INFO("onGroupMessageReceive, msgType undefine error");
    QUV_CATEGORY_LOG("Group", spdlog::level::warn, "Receive group notify, msgType ({}) undefine error", msgType);
    QUV_CATEGORY_LOG("Group", spdlog::level::warn, "Process group push message, UNKNOWN grouop message");
  }
}

void QuvserviceManage::onGroupManageNotify(uint64_t, const std::string& data) {
  QUV_LOG_INFO("onGroupManageNotify, length=%d", static_cast<int>(data.size()));
}

void QuvserviceManage::onGroupMessageReceive(uint64_t version, const std::string& data, uint32_t plainLength) {
  QUV_LOG_INFO("onGroupMessageReceive, version=%" PRIu64 ", length=%d", version, static_cast<int>(data.size()));
  QUV_CATEGORY_LOG("Group", spdlog::level::info, "Receive group message, version=({}), length=({})", version,
                   data.size());
  if (data.empty()) {
    QUV_CATEGORY_LOG("Group", spdlog::level::warn, "Receive Unknown Group Message");
    return;
  }
  MsgLiteInner carrier;
  carrier.set_protodata(data);
  if (plainLength != 0) carrier.set_protoplainlen(plainLength);
  std::string payload;
  notice::PushGroupMsgInner message;
  if (!PlainPayload(carrier, &payload) || !DecodePayload(payload, &message)) {
    QUV_LOG_ERR("Group: PushGroupMsgInner Decode Error");
    QUV_CATEGORY_LOG("Group", spdlog::level::err, "Process group push message, PushGroupMsgInner Decode error");
    return;
  }
  const uint32_t type = message.has_msgtype() ? message.msgtype() : 1u;
  Json root;
  cJSON* o = root.get();
  if (message.has_groupid()) {
    AddU64Text(o, "groupId", message.groupid());
    AddU64Text(o, "msgReceiver", message.groupid());
  }
  AddNumber(o, "version", static_cast<double>(version));
  AddNumber(o, "msgType", type);
  // The inflated text is the message itself: the lines carry its size.
  auto logInflated = [&](int inflated, size_t plain_size) {
    QUV_LOG_INFO(" uncompress ret=%d,destlen=%lu,sourlen=%d\r\n", inflated, static_cast<unsigned long>(plain_size),
                 static_cast<int>(message.msgcontent().size()));
    QUV_CATEGORY_LOG("Group", spdlog::level::info,
                     "Process group push message, uncompress ret=({}), destlen=({}), sourlen=({}), dest=({})",
                     inflated, plain_size, message.msgcontent().size(), "<" + std::to_string(plain_size) + " bytes>");
  };
  // Inflated straight into the printed text, unless a helper did it ahead.
  bool inflateInText = false;
  if (message.has_msgcontent() && message.msgcontentlen() != 0) {
    const PreparedContent* prepared = CurrentPreparedContent();
    if (prepared != nullptr && prepared->ready && prepared->length == message.msgcontentlen() &&
        prepared->budget == inflateBudget() && prepared->source == message.msgcontent()) {
      CurrentPreparedContent() = nullptr;
      logInflated(prepared->inflated, prepared->plainSize);
      AddBase64Text(o, "msgContent", prepared->base64);
    } else {
      inflateInText = true;
      cJSON_AddItemToObject(o, "msgContent", ContentPlaceholder());
    }
  } else {
    std::string content;
    ContentText(message.has_msgcontent(), message.msgcontent(), message.msgcontentlen(), &content, nullptr);
    AddBase64Text(o, "msgContent", content);
  }
  if (message.has_msgdatecreated()) AddText(o, "msgDateCreated", message.msgdatecreated());
  if (message.has_msgdomain()) AddText(o, "msgDomain", Domain(type, message.msgdomain()));
  if (message.has_msgfilename()) AddText(o, "msgFileName", message.msgfilename());
  if (message.has_msgfileurl()) AddText(o, "msgFileUrl", message.msgfileurl());
  if (message.has_msgfilesize()) AddText(o, "msgFileSize", message.msgfilesize());
  if (message.has_msgid()) AddText(o, "msgId", message.msgid());
  if (message.has_msgsender()) AddU64Text(o, "msgSender", message.msgsender());
  if (message.has_msgsendernick()) AddText(o, "msgSenderNick", message.msgsendernick());
  if (message.has_extopts()) AddText(o, "extOpts", message.extopts());
  if (message.has_extopts() && message.has_msgdomain() &&
      proto::IsP2PSignal(message.has_msgtype() ? message.msgtype() : 1u, message.extopts())) {
    CallSlot<CandidateFn>(core_, 101, message.msgdomain().c_str());
  }
  std::string json;
  if (inflateInText) {
    proto::InflateBudget budget(inflateBudget());
    std::vector<proto::AppendedContent> done;
    json = PrintWithContents(root, {JsonContent{&message.msgcontent(), message.msgcontentlen()}}, &budget, &done);
    if (!done.empty()) logInflated(done[0].result, done[0].plainSize);
  } else {
    json = root.Print();
  }
  QUV_LOG_INFO("onPushMessage,jsonString=%s \n", TraceJson(json.c_str()).c_str());
  QUV_CATEGORY_LOG("Group", spdlog::level::info, "Process group push message, jsonString=({})",
                   MaskedJson(json.c_str()));
  CallSlot<PushMessageFn>(core_, 66, version, json.c_str());
}

int QuvserviceManage::AsynSyncMessage(int32_t* clientNo, const char* version) {
  QUV_LOG_INFO("clientno=%u,version=%s", LogSerial(clientNo), OrNull(version));
  if (!NonEmpty(version)) return kErrMissing;
  SyncMsgInner message;
  message.set_version(version);
  return QueueOwnProtoType(clientNo, kSyncMessageType, message);
}

int QuvserviceManage::onAsynSyncMessage(const MsgLiteInner& envelope) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  const uint32_t clientNo = envelope.protoclientno();
  int count = 0;
  std::string json;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    std::string payload;
    SyncMsgRespInner answer;
    if (!PlainPayload(envelope, &payload) || !DecodePayload(payload, &answer)) {
      reason = kErrCoding;
    } else if (answer.messages_size() > 0) {
      count = answer.messages_size();
      Json root;
      cJSON* list = cJSON_AddArrayToObject(root.get(), "messages");
      // The contents go into the printed text straight from their frame.
      static const std::string kNone;
      std::vector<JsonContent> contents;
      for (const InstantMessage& m : answer.messages()) {
        cJSON* o = cJSON_CreateObject();
        const uint32_t type = m.has_msgtype() ? m.msgtype() : 1u;
        cJSON_AddItemToObject(o, "msgContent", ContentPlaceholder());
        contents.push_back({m.has_msgcontent() ? &m.msgcontent() : &kNone, m.has_msgcontent() ? m.msgcontentlen() : 0});
        if (m.has_msgdatecreated()) AddText(o, "msgDateCreated", m.msgdatecreated());
        if (m.has_msgdomain()) AddText(o, "msgDomain", Domain(type, m.msgdomain()));
        if (m.has_msgfilename()) AddText(o, "msgFileName", m.msgfilename());
        if (m.has_msgfileurl()) AddText(o, "msgFileUrl", m.msgfileurl());
        if (m.has_msgfilesize()) AddText(o, "msgFileSize", m.msgfilesize());
        if (m.has_msgid()) AddText(o, "msgId", m.msgid());
        if (m.has_msgreceiver()) AddText(o, "msgReceiver", m.msgreceiver());
        if (m.has_msgsender()) AddText(o, "msgSender", m.msgsender());
        if (m.has_msgsendernick()) AddText(o, "msgSenderNick", m.msgsendernick());
        if (m.has_extopts()) AddText(o, "extOpts", m.extopts());
        AddNumber(o, "msgType", type);
        AddNumber(o, "mcmEvent", m.has_mcmevent() ? m.mcmevent() : 0);
        if (m.has_version()) AddNumber(o, "version", static_cast<double>(m.version()));
        cJSON_AddItemToArray(list, o);
      }
      // One budget for the whole answer: a frame of small messages that each
      // inflate far cannot add up past it.
      proto::InflateBudget budget(inflateBudget());
      std::vector<proto::AppendedContent> done;
      json = PrintWithContents(root, contents, &budget, &done);
      for (const proto::AppendedContent& c : done) {
        if (c.result != proto::kResultOk) reason = proto::kErrorInflate;
      }
    }
  }
  QUV_LOG_INFO("clientno=%u,errcode=%d,jsonstr=%zu bytes msgCount=%u\n", clientNo, reason, json.size(),
               static_cast<unsigned>(count));
  CallSlot<SyncResultFn>(core_, 17, clientNo, reason, json.empty() ? nullptr : json.c_str(), count);
  return reason;
}

namespace {
// Contents inflated ahead of the response thread: at most this many at once,
// each at most this long, so that a burst of large messages cannot pile up
// inflated text faster than it is handled.
constexpr int kPreparedAheadMax = 64;
constexpr uint32_t kPreparedContentMaxBytes = 1024 * 1024;
}  // namespace

void QuvserviceManage::PrepareGroupContent(ReqMessage* item) {
  const MsgLiteInner& envelope = *item->envelope;
  if (envelope.prototype() != 15 || envelope.has_protoclientno() || !envelope.has_protodata()) return;
  if (prepared_ahead_->load(std::memory_order_relaxed) >= kPreparedAheadMax) return;
  // With nothing ahead of it the response thread takes the frame at once, and
  // a helper would only add a hand-over.
  if (response_queue_.Size() == 0) return;
  comm::MsgDataInner payload;
  const std::string& data = envelope.protodata();
  if (TProtobufCoder::DecodeMessage(&payload, data.data(), static_cast<int>(data.size())) != 0) return;
  if (!payload.has_msgtype() || payload.msgtype() != 1 || payload.data().empty()) return;
  MsgLiteInner carrier;
  carrier.set_protodata(payload.data());
  if (envelope.has_protoplainlen() && envelope.protoplainlen() != 0) carrier.set_protoplainlen(envelope.protoplainlen());
  std::string plain_payload;
  notice::PushGroupMsgInner message;
  if (!PlainPayload(carrier, &plain_payload) || !DecodePayload(plain_payload, &message)) return;
  if (!message.has_msgcontent() || message.msgcontentlen() == 0 ||
      message.msgcontentlen() > kPreparedContentMaxBytes) {
    return;
  }
  auto prepared = std::make_shared<PreparedContent>();
  prepared->length = message.msgcontentlen();
  prepared->budget = inflateBudget();
  prepared->source = std::move(*message.mutable_msgcontent());
  std::shared_ptr<std::atomic<int>> ahead = prepared_ahead_;
  ahead->fetch_add(1);
  prepared->ticket = std::shared_ptr<void>(nullptr, [ahead](void*) { ahead->fetch_sub(1); });
  item->prepared = prepared;
  item->preparing = std::make_shared<PendingFrame>([prepared] {
    std::string plain;
    proto::InflateBudget budget(prepared->budget);
    prepared->inflated =
        proto::InflateContent(prepared->source, prepared->length, &plain, proto::kMaxInflateBytes, &budget);
    prepared->plainSize = plain.size();
    prepared->base64 = proto::Base64Encode(plain);
    prepared->ready = true;
    return std::string();
  });
  content_builders_.Submit(item->preparing);
}

}  // namespace vantor
