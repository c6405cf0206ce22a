/*
 * Sends class interaction requests and turns their replies, and the matching notifications, into
 * JSON or a bare status for the ClassBusinessCallbacks slots. A request checks its ids, fills a
 * protobuf message and sends it under a message type number; the id written to tcpMsgIdOut is what
 * the logs call clientno, and a reply is reported under its clientno. Incoming data is unwrapped
 * once to read that type number, which selects the case. Timer types 301 and 302 go undecoded to
 * TimerManager, and unlisted types go to QuestionManager, so a type added here is taken away from
 * the latter.
 */
#include "business/interactiveManager.h"

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "business/questionManager.h"
#include "business/timerManager.h"
#include "interactive/interactivemsg.pb.h"

namespace vantor {
namespace {

// The last argument of all the sends below, named so that they stay alike.
constexpr bool kCheckTimeOut = true;

// Called before the parameter check, so the log also shows the ids of a request that is then
// refused. The casts are there because %lld needs long long, while int64_t is plain long on some
// platforms.
void LogIdentity(const char* label, int64_t user, int64_t cls, const std::string& school) {
  QUV_LOG_DEBUG("%s :           request userId : %lld\n", label, static_cast<long long>(user));
  QUV_LOG_DEBUG("%s :           request classId : %lld\n", label, static_cast<long long>(cls));
  QUV_LOG_DEBUG("%s :           request schoolId : %s\n", label, school.c_str());
}

}  // namespace

// For log text only: an unlisted category such as 5 gives UNKNOWN and is still sent as it is. The
// result is a string literal, so it is not null and must not be freed.
const char* InteractiveCategoryName(int32_t category) {
  switch (category) {
    case 1: return "Start Join microphone";
    case 2: return "Hands up";
    case 3: return "Cancel Join microphone";
    case 4: return "Cancel hands up";
    case 10: return "Join microphone";
    case 11: return "Leave microphone";
    case 12: return "Like";
    default: return "UNKNOWN";
  }
}

// Created on the first call, which C++ makes safe between threads, and kept until the process
// ends. Callers must not delete it.
InteractiveManager* InteractiveManager::GetInstance() {
  static InteractiveManager instance;
  return &instance;
}

// --- requests ---

int32_t InteractiveManager::InteractiveRequest(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                                               const std::string& classCode,
                                               const std::vector<int64_t>& targetUserIds, int32_t category,
                                               int64_t sourceUserClassId, const std::string& sourceUserClassName,
                                               const std::string& sourceUserUserName,
                                               const char* sourceUserRealName,
                                               const InteractiveDeviceStatus* device) {
  // Read once, so the id that is checked is also the one that is logged and sent.
  const int64_t user = UserId();
  LogIdentity("Interactive request", user, classId, schoolId);
  // A refused request returns before tcpMsgIdOut is written, so the caller must not read an id
  // after this error. An empty classCode or an empty target list is not refused.
  if (user == kUnsetId || classId == kUnsetId || schoolId.empty()) {
    QUV_LOG_DEBUG("Interactive: >>>>> send interactive request bad parameter.\n");
    QUV_CATEGORY_LOG("Interactive", spdlog::level::err, "Send interactive request error: bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  InteractiveRequestRecord record;
  // A new uuid for each call, so calling again with the same arguments makes a separate request.
  // It is logged here and after the send, which ties the two log entries together.
  record.uuid = createGuid();
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", "Interactive request", record.uuid.c_str());
  record.source = UserIdentity{user, classId, classCode, schoolId};
  record.targetUserIds = targetUserIds;
  record.category = category;
  record.sourceUserClassId = sourceUserClassId;
  record.sourceUserClassName = sourceUserClassName;
  record.sourceUserUserName = sourceUserUserName;
  // A std::string must not be built from null, so a null name leaves the record's field untouched.
  // An empty name is still assigned.
  if (sourceUserRealName != nullptr) record.sourceUserRealName = std::string(sourceUserRealName);
  // Passed on without a check, null included.
  record.device = device;
  auto m = std::make_shared<businesspb::InteractiveMessageReq>();
  // release gives up ownership and set_allocated_msg takes it over, so the message is freed once,
  // by its parent. Using get here would free it twice.
  m->set_allocated_msg(MakeInteractiveMessage(record).release());
  const int32_t ret = EncodeAndSendData(tcpMsgIdOut, 401, m, kCheckTimeOut);
  QUV_LOG_DEBUG("Interactive: >>>>> send interactive request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  QUV_LOG_DEBUG("Interactive: >>>>> send interactive request : category %d\n", category);
  // Reads tcpMsgIdOut whatever the send returned, so the pointer must not be null. The send's
  // result goes back to the caller unchanged.
  QUV_CATEGORY_LOG("Interactive", spdlog::level::info,
                   "Send interactive request, category=({}), clientno=({}), classid=({}), uuid=({})",
                   InteractiveCategoryName(category), *tcpMsgIdOut, classId, record.uuid);
  return ret;
}

int32_t InteractiveManager::GetHandupMemberRankRequest(int32_t* tcpMsgIdOut, int64_t classId, int64_t pageNum,
                                                       int64_t pageSize) {
  QUV_LOG_DEBUG("Interactive: >>>>> classid=%lld, pagenum=%lld, pageSize=%lld .\n", static_cast<long long>(classId),
                static_cast<long long>(pageNum), static_cast<long long>(pageSize));
  // The user id has to be set although the message does not carry it. No school is needed for this
  // query, and the page number and size go out as given, zero or negative included.
  if (UserId() == kUnsetId || classId == kUnsetId) {
    QUV_LOG_DEBUG("Interactive: >>>>> send get handup Member Rank request bad parameter.\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, " send get handup Member Rank request error, bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto m = std::make_shared<businesspb::GetHandsupMembersRankReq>();
  m->set_classid(classId);
  m->set_pagenum(pageNum);
  m->set_pagesize(pageSize);
  // This query and the random pick below go out through EncodeAndSendDataUnder, the other requests
  // through EncodeAndSendData. Keep the two apart when copying a request. The reply comes back as
  // case 402 in ReceiveMessageResp.
  return EncodeAndSendDataUnder(tcpMsgIdOut, 402, m, kCheckTimeOut);
}

int32_t InteractiveManager::GetHandupMemberRandomOneRequest(int32_t* tcpMsgIdOut, int64_t classId) {
  QUV_LOG_DEBUG("Interactive: >>>>> classid=%lld\n", static_cast<long long>(classId));
  // The same check as for the rank query. The class id is the only thing sent, so the pick itself
  // is left to the receiver.
  if (UserId() == kUnsetId || classId == kUnsetId) {
    QUV_LOG_DEBUG("Interactive: >>>>> send get handup Member Random One request bad parameter.\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, " send get handup Member Random One  request error, bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto m = std::make_shared<businesspb::GetHandsupMembersRandomOneReq>();
  m->set_classid(classId);
  return EncodeAndSendDataUnder(tcpMsgIdOut, 403, m, kCheckTimeOut);
}

int32_t InteractiveManager::ChangeMediaTypeRequest(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                                                   const std::string& classCode, int32_t mediaType) {
  const int64_t user = UserId();
  LogIdentity("Change media type request", user, classId, schoolId);
  // User, class and school are required because all three go into the identity block of the
  // message. The class code goes in too but may be empty, and mediaType is not range checked.
  if (user == kUnsetId || classId == kUnsetId || schoolId.empty()) {
    QUV_LOG_DEBUG("Interactive: >>>>> send change media type request bad parameter.\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, "Send change media type error, bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto m = std::make_shared<businesspb::ChangeMediaTypeReq>();
  // The message takes over the released identity block and frees it together with itself.
  m->set_allocated_useridext(MakeUserIdExtClass(UserIdentity{user, classId, classCode, schoolId}).release());
  m->set_mediatype(mediaType);
  QUV_LOG_DEBUG("Interactive: >>>>> send change media type : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  const int32_t ret = EncodeAndSendData(tcpMsgIdOut, 501, m, kCheckTimeOut);
  // Dereferences tcpMsgIdOut after the send, so this request also needs a valid pointer, even when
  // the send fails.
  QUV_CATEGORY_LOG("Business", spdlog::level::info, "Send change media type request, classId=({}), clientno=({})",
                   classId, *tcpMsgIdOut);
  return ret;
}

int32_t InteractiveManager::AddMediaInfoRequest(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                                                const std::string& classCode, int32_t mediaType,
                                                const std::string& mediaInfo) {
  const int64_t user = UserId();
  LogIdentity("Add media info request", user, classId, schoolId);
  // Tests the same three ids as the media type change. mediaInfo is not looked at, so an empty
  // text is sent as it is.
  if (user == kUnsetId || classId == kUnsetId || schoolId.empty()) {
    QUV_LOG_DEBUG("Interactive: >>>>> send add media info request bad parameter.\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, "Send add media info error, bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto m = std::make_shared<businesspb::AddMediaInfoReq>();
  m->set_allocated_useridext(MakeUserIdExtClass(UserIdentity{user, classId, classCode, schoolId}).release());
  m->set_mediatype(mediaType);
  m->set_mediainfo(mediaInfo);
  QUV_LOG_DEBUG("Interactive: >>>>> send add media info : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  const int32_t ret = EncodeAndSendData(tcpMsgIdOut, 502, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Business", spdlog::level::info, "Send add media info request, classId=({}), clientno=({})",
                   classId, *tcpMsgIdOut);
  return ret;
}

int32_t InteractiveManager::AddMarkReq(int32_t* tcpMsgIdOut, int64_t classId, int32_t markType, int32_t reasonType) {
  // Needs no school, because the message holds plain class and user ids instead of an identity
  // block. markType and reasonType are passed on unchecked.
  if (UserId() == kUnsetId || classId == kUnsetId) {
    QUV_LOG_DEBUG("ClassMarkOperation: >>>>> add class mark request bad parameter.\n");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto m = std::make_shared<businesspb::AddClassMarkReq>();
  m->set_classid(classId);
  m->set_userid(UserId());
  m->set_marktype(markType);
  m->set_reasontype(reasonType);
  QUV_LOG_DEBUG("ClassMarkOperation: >>>>> add class mark, classId=%lld, markType=%d, reasonType=%d\n",
                static_cast<long long>(classId), markType, reasonType);
  return EncodeAndSendData(tcpMsgIdOut, 601, m, kCheckTimeOut);
}

int32_t InteractiveManager::DelMarkReq(int32_t* tcpMsgIdOut, int64_t classId, const char* uuid) {
  // The null test protects set_uuid, which would otherwise build a string from a null pointer. An
  // empty uuid passes. The user id must be set but is not part of the message.
  if (UserId() == kUnsetId || classId == kUnsetId || uuid == nullptr) {
    QUV_LOG_DEBUG("ClassMarkOperation: >>>>> Delete class mark request bad parameter.\n");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto m = std::make_shared<businesspb::DeleteClassMarkReq>();
  m->set_classid(classId);
  m->set_uuid(uuid);
  return EncodeAndSendData(tcpMsgIdOut, 602, m, kCheckTimeOut);
}

// --- replies ---

int32_t InteractiveManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  QUV_LOG_DEBUG("Interactive: <<<<< Receive interactive response.\n");
  QUV_CATEGORY_LOG("Business", spdlog::level::debug, "Receive business interactive common response, clientno=({})",
                   clientno);
  // A negative number is refused before the data is looked at. With no type known yet, the failure
  // goes to the common reply slot, and the code that ReplyCode picks from the status and the local
  // error is both reported and returned.
  if (clientno < 0) {
    QUV_LOG_ERR("Interactive : Bad parameter (serial number).\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, "Bad parameter (clientno)");
    const int32_t code = ReplyCode(status, ERR_BIZ_BAD_ARGUMENT);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Interactive : <<<<< Receive Response error: decode msg data.\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, "Decode message data ({}) error", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  // Here no slot is called, not even the common one; the caller sees only the returned code.
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  // Used by the two hands-up queries, whose bodies are read only on success. The other cases
  // handled here pass the raw status to their slot.
  const bool ok = status == kBusinessStatusOk;
  switch (type) {
    // The timer manager gets the whole original buffer, not the unwrapped body, so it can decode
    // the envelope itself. Its result is dropped and 0 returned, unlike the question manager's in
    // the default case.
    case 301:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive begin timer response.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive begin timer response, clientno=({})", clientno);
      TimerManager::GetInstance()->ReceiveMessageResp(clientno, data, length, status);
      return 0;
    case 302:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive end timer response.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive end timer response, clientno=({})", clientno);
      TimerManager::GetInstance()->ReceiveMessageResp(clientno, data, length, status);
      return 0;
    // The body is not decoded, as the listener gets only the clientno and the status. The same
    // holds for 501, 502 and 602.
    case 401:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive interactive response.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::info, "Receive interactive response, clientno=({})", clientno);
      NotifyClass(&ClassBusinessCallbacks::onInteractiveRsp, clientno, nullptr, status);
      return 0;
    case 402: {
      QUV_LOG_DEBUG("Interactive: <<<<< Receive  get handup member response.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::debug, "Receive get handup member  response, clientno=({})",
                       clientno);
      constexpr auto slot = &ClassBusinessCallbacks::onGetHandupMemberRsp;
      // A failed query is reported with its own status and null text. Decoding first could replace
      // that status with a codec error.
      if (!ok) {
        NotifyClass(slot, clientno, nullptr, status);
        return 0;
      }
      businesspb::GetHandsupMembersRankResp resp;
      if (!DecodeBody(wrapper, &resp)) {
        QUV_LOG_ERR("get handup member  error, decode msg data.");
        // The reply type is known by now, so a bad body is reported to this query's own slot and
        // not to the common one.
        NotifyClass(slot, clientno, nullptr, ERR_BIZ_CODEC);
        return ERR_BIZ_CODEC;
      }
      JsonPtr root(cJSON_CreateObject());
      // Absent parts leave no key: a total of 0 with no members gives only membersTotal, and a
      // reply with neither gives an empty object. Listeners must not expect handsupMember to be
      // there.
      if (resp.has_memberstotal()) AddInt64(root.get(), "membersTotal", resp.memberstotal());
      if (resp.handsupmember_size() > 0) AddArray(root.get(), "handsupMember", resp.handsupmember(), HandsupMemberToJson);
      JsonText text = PrintJson(root.get());
      QUV_LOG_DEBUG("data:%s\n", text.get());
      NotifyClass(slot, clientno, text.get(), status);
      return 0;
    }
    case 403: {
      QUV_LOG_DEBUG("Interactive: <<<<< Receive  get handup member  random one response.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::debug,
                       "Receive get handup member  random one   response, clientno=({})", clientno);
      constexpr auto slot = &ClassBusinessCallbacks::onGethandupmemberOneRsp;
      if (!ok) {
        NotifyClass(slot, clientno, nullptr, status);
        return 0;
      }
      businesspb::GetHandsupMembersRandomOneResp resp;
      if (!DecodeBody(wrapper, &resp)) {
        QUV_LOG_ERR("get handup member  random one error, decode msg data.");
        NotifyClass(slot, clientno, nullptr, ERR_BIZ_CODEC);
        return ERR_BIZ_CODEC;
      }
      JsonPtr root(cJSON_CreateObject());
      // If nobody was picked, the listener gets an empty object with a success status, not null
      // text.
      if (resp.has_handsupmember()) {
        cJSON_AddItemToObject(root.get(), "handsupMember", HandsupMemberToJson(resp.handsupmember()));
      }
      JsonText text = PrintJson(root.get());
      QUV_LOG_DEBUG("data:%s\n", text.get());
      NotifyClass(slot, clientno, text.get(), status);
      return 0;
    }
    case 501:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive change media type response.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::debug, "Receive change media type response, clientno=({})",
                       clientno);
      NotifyClass(&ClassBusinessCallbacks::onChangeMediaTypeRsp, clientno, nullptr, status);
      return 0;
    case 502:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive add media info response.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::debug, "Receive add media info response, clientno=({})",
                       clientno);
      NotifyClass(&ClassBusinessCallbacks::onAddMediaInfoRsp, clientno, nullptr, status);
      return 0;
    // Unlike the hands-up queries, this decodes the body whatever the status is. If that fails,
    // the common reply slot is told instead of onAddClassMarkRsp, with the code from ReplyCode. A
    // failed status with a readable body still reaches the mark slot, along with that status.
    case 601: {
      businesspb::AddClassMarkResp resp;
      if (!DecodeBody(wrapper, &resp)) {
        QUV_LOG_ERR("AddClassMarkResp error, decode msg data.");
        const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
        notifyCommonRsp(clientno, code);
        return code;
      }
      JsonPtr root(cJSON_CreateObject());
      // Without a uuid in the reply the text is an empty object.
      if (resp.has_uuid()) AddString(root.get(), "uuid", resp.uuid());
      JsonText text = PrintJson(root.get());
      NotifyClass(&ClassBusinessCallbacks::onAddClassMarkRsp, clientno, text.get(), status);
      return 0;
    }
    case 602:
      QUV_LOG_ERR("Delete ClassMarkResp");
      NotifyClass(&ClassBusinessCallbacks::onDelClassMarkRsp, clientno, nullptr, status);
      return 0;
    default:
      // Unlisted types are not an error here. The question manager gets the same buffer and its
      // result becomes this method's result.
      return QuestionManager::GetInstance()->ReceiveMessageResp(clientno, data, length, status);
  }
}

// --- notifications ---

int32_t InteractiveManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t code) {
  QUV_CATEGORY_LOG("Business", spdlog::level::info, "Receive business interactive common notification");
  // Null or empty data, a bad envelope and a missing type all return before a slot is known, so
  // the listener hears nothing of them.
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Interactive : Handle response error: data is (null).\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, "Business common notification data is null");
    return ERR_BIZ_NO_DATA;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) return ERR_BIZ_CODEC;
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  // The empty message passed in fixes the type to decode. On a bad body the handler is called with
  // a typed null, so that its slot still fires, and ERR_BIZ_CODEC replaces the handler's result.
  // Otherwise the handler's result is returned.
  auto run = [&](auto message, auto handle) -> int32_t {
    if (!DecodeBody(wrapper, &message)) {
      handle(static_cast<decltype(&message)>(nullptr), ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    return handle(&message, code);
  };
  switch (type) {
    case 401:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive interactive notification.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::info, "Receive interactive notification");
      return run(businesspb::InteractiveMessageNotification(), [&](auto* m, int32_t c) {
        // Only adds a log entry; the null goes on to the handler, which reports it to the slot.
        if (m == nullptr) {
          QUV_CATEGORY_LOG("Interactive", spdlog::level::warn, "Decode interactive message notification error");
        }
        return handleInteractiveNtf(m, c);
      });
    case 211:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive continue win count notification.\n");
      return run(businesspb::ContinueWinCountNotification(),
                 [&](auto* m, int32_t c) { return handleContinueWinCntNtf(m, c); });
    case 501:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive change media type notification.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::debug, "Receive change media type notification");
      return run(businesspb::ChangeMediaTypeNotification(),
                 [&](auto* m, int32_t c) { return handleChangeMediaTypeNtf(m, c); });
    case 502:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive add media info notification.\n");
      QUV_CATEGORY_LOG("Interactive", spdlog::level::debug, "Receive add media info notification");
      return run(businesspb::AddMediaInfoNotification(),
                 [&](auto* m, int32_t c) { return handleAddMediaInfoNtf(m, c); });
    // As with timer replies, the untouched buffer is handed over and the result is ignored, so
    // this returns 0 even if the timer manager fails.
    case 301:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive begin timer notification.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive begin timer notification");
      TimerManager::GetInstance()->ReceiveMessageNtf(data, length, code);
      return 0;
    case 302:
      QUV_LOG_DEBUG("Interactive: <<<<< Receive end timer notification.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive end timer notification");
      TimerManager::GetInstance()->ReceiveMessageNtf(data, length, code);
      return 0;
    default:
      // The question manager decides about types not listed above, including whether they are
      // unknown.
      return QuestionManager::GetInstance()->ReceiveMessageNtf(data, length, code);
  }
}

namespace {

// Takes ownership of root and frees it after the slot has returned. The text is freed then too, so
// a listener that needs it longer has to copy it.
int32_t Report(BusinessNtfSlot ClassBusinessCallbacks::*slot, const char* category_line, cJSON* root, int32_t code) {
  JsonPtr owned(root);
  JsonText text = PrintJson(owned.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  // Null means no category log, as for the win count. Other lines need one {} for the JSON;
  // fmt::runtime is required because the format is not known at compile time.
  if (category_line != nullptr) QUV_CATEGORY_LOG("Interactive", spdlog::level::info, fmt::runtime(category_line), text.get());
  NotifyClass(slot, text.get(), code);
  return 0;
}

}  // namespace

// On null the slot gets null text and the code from the caller, ERR_BIZ_CODEC when decoding
// failed. The three handlers below treat null the same way.
int32_t InteractiveManager::handleInteractiveNtf(const businesspb::InteractiveMessageNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyClass(&ClassBusinessCallbacks::onInteractiveNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  // Written without a presence test: an unset message is converted from protobuf's default object,
  // so the msg key is there either way.
  cJSON_AddItemToObject(root, "msg", InteractiveMessageToJson(ntf->msg()));
  return Report(&ClassBusinessCallbacks::onInteractiveNtf, "Interactive message data: {}", root, code);
}

int32_t InteractiveManager::handleContinueWinCntNtf(const businesspb::ContinueWinCountNotification* ntf,
                                                    int32_t code) {
  if (ntf == nullptr) {
    NotifyClass(&ClassBusinessCallbacks::onContinueWinCntNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  // Each value is written only if it was sent, which keeps a real 0 apart from an absent count.
  // isMVP becomes the number 1 or 0, not a JSON boolean, so false gives 0 and unset gives no key.
  if (ntf->has_continuewincount()) AddInt(root, "continueWinCount", ntf->continuewincount());
  if (ntf->has_wincount()) AddInt(root, "winCount", ntf->wincount());
  if (ntf->has_ismvp()) AddInt(root, "isMVP", ntf->ismvp() ? 1 : 0);
  if (ntf->has_notificationtype()) AddInt(root, "notificationType", ntf->notificationtype());
  return Report(&ClassBusinessCallbacks::onContinueWinCntNtf, nullptr, root, code);
}

int32_t InteractiveManager::handleChangeMediaTypeNtf(const businesspb::ChangeMediaTypeNotification* ntf,
                                                     int32_t code) {
  if (ntf == nullptr) {
    NotifyClass(&ClassBusinessCallbacks::onChangeMediaTypeNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  // No presence test here, so an unset media type shows up as the field's default and cannot be
  // told from a sent one.
  AddInt(root, "mediaType", ntf->mediatype());
  return Report(&ClassBusinessCallbacks::onChangeMediaTypeNtf, "Change media type message data: {}", root, code);
}

int32_t InteractiveManager::handleAddMediaInfoNtf(const businesspb::AddMediaInfoNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyClass(&ClassBusinessCallbacks::onAddMediaInfoNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  AddInt(root, "mediaType", ntf->mediatype());
  AddString(root, "mediaInfo", ntf->mediainfo());
  // Role is the one optional key in this JSON; the three above it are written even when the sender
  // left them unset.
  if (ntf->has_role()) AddString(root, "role", ntf->role());
  return Report(&ClassBusinessCallbacks::onAddMediaInfoNtf, "Add media info message data: {}", root, code);
}

}  // namespace vantor
