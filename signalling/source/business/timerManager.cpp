/*
 * Sends the begin and end requests of class timers and turns what comes back into callbacks. Each
 * send method checks its arguments, builds a protobuf message and hands it to EncodeAndSendData,
 * which gets the caller's pointer for the serial number. ReceiveMessageResp and ReceiveMessageNtf
 * unwrap incoming bytes and switch on msgType, where 301 is begin and 302 is end, the same numbers
 * the requests carry. Replies reach the callbacks as serial and status alone; notifications are
 * decoded, printed as JSON and passed on as text. A reply of another type goes to the question
 * manager.
 */
#include "business/timerManager.h"

#include <cstring>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "business/questionManager.h"
#include "interactive/interactivemsg.pb.h"

namespace vantor {
namespace {

// Both send methods pass this, so begin and end requests go out with the same setting.
constexpr bool kCheckTimeOut = true;

// The casts to long long make the arguments match %lld on platforms where int64_t is another type.
void LogIdentity(const char* label, int64_t user, int64_t cls, const std::string& school) {
  QUV_LOG_DEBUG("%s :           request userId : %lld\n", label, static_cast<long long>(user));
  QUV_LOG_DEBUG("%s :           request classId : %lld\n", label, static_cast<long long>(cls));
  QUV_LOG_DEBUG("%s :           request schoolId : %s\n", label, school.c_str());
}

}  // namespace

// The static is built on the first call, and the language makes that first construction
// thread-safe; later calls return the same pointer.
TimerManager* TimerManager::GetInstance() {
  static TimerManager instance;
  return &instance;
}

// Makes the timer's uuid itself and gives it to the caller through uuidOut, so that the timer can
// later be ended by it. The returned code is that of the send; the server's answer comes later
// through ReceiveMessageResp.
int32_t TimerManager::sendBeginTimerReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                                        const std::string& classCode, int32_t style, int64_t delay, int64_t duration,
                                        char* uuidOut) {
  const int64_t user = UserId();
  LogIdentity("Begin timer request", user, classId, schoolId);
  QUV_LOG_DEBUG("Timer: >>>>> begin timer : classId=%lld schoolId=%s classCode=%s style=%d delay=%lld duration=%lld\n",
                static_cast<long long>(classId), schoolId.c_str(), classCode.c_str(), style,
                static_cast<long long>(delay), static_cast<long long>(duration));
  // A refusal here comes before either output is written. classCode, style, delay and duration are
  // not checked and go out as given.
  if (user == kUnsetId || classId == kUnsetId || schoolId.empty() || uuidOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  const std::string uuid = createGuid();
  // Copies 37 bytes, the 36 characters and the closing zero, so the caller's buffer must be at
  // least that long. It is filled before the send, so the caller has the uuid by the time a reply
  // can arrive.
  std::memcpy(uuidOut, uuid.c_str(), kTimerUuidBytes);
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", "Begin timer request", uuid.c_str());
  auto m = std::make_shared<businesspb::BeginTimerReq>();
  // set_allocated_timer takes ownership of the raw pointer, hence the release(): the message frees
  // the timer, and a smart pointer still holding it would free it twice.
  m->set_allocated_timer(
      MakeTimer(uuid, UserIdentity{user, classId, classCode, schoolId}, style, delay, duration).release());
  QUV_LOG_DEBUG("Timer: >>>>> send begin timer request : %lld %s\n", static_cast<long long>(classId), schoolId.c_str());
  const int32_t ret = EncodeAndSendData(tcpMsgIdOut, 301, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Timer", spdlog::level::info, "Send begin timer request, classid=({}), clientno=({}), uuid=({})",
                   classId, *tcpMsgIdOut, uuid);
  return ret;
}

// Needs the uuid that sendBeginTimerReq wrote out, together with the class identity. On bad
// arguments tcpMsgIdOut is left unwritten.
int32_t TimerManager::sendEndTimerReq(int32_t* tcpMsgIdOut, const std::string& uuid, int64_t classId,
                                      const std::string& schoolId, const std::string& classCode) {
  const int64_t user = UserId();
  LogIdentity("End timer request", user, classId, schoolId);
  if (user == kUnsetId || classId == kUnsetId || schoolId.empty() || uuid.empty()) {
    QUV_LOG_ERR("Timer: >>>>> send end timer request bad parameter.\n");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", "End timer request", uuid.c_str());
  auto m = std::make_shared<businesspb::StopTimerReq>();
  m->set_uuid(uuid);
  m->set_allocated_useridext(MakeUserIdExtClass(UserIdentity{user, classId, classCode, schoolId}).release());
  QUV_LOG_DEBUG("Timer: >>>>> send end timer request : %lld %s\n", static_cast<long long>(classId), schoolId.c_str());
  const int32_t ret = EncodeAndSendData(tcpMsgIdOut, 302, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Timer", spdlog::level::info, "Send end timer request, classid=({}), clientno=({}), uuid=({})",
                   classId, *tcpMsgIdOut, uuid);
  return ret;
}

// A reply that is empty or does not decode still reaches the caller through notifyCommonRsp,
// because its type, and so its own callback, cannot be known. For 301 and 302 the result is 0
// whatever the status says; the status goes to the callback.
int32_t TimerManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  QUV_LOG_DEBUG("Timer: <<<<< Receive timer response.\n");
  QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive timer response, clientno=({})", clientno);
  // Refused before any callback, so the callbacks run from here get a serial of zero or above.
  if (clientno < 0) {
    QUV_LOG_ERR("Timer : Bad parameter (serial number).\n");
    QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer response error, bad clientno=({})", clientno);
    return ERR_BIZ_BAD_ARGUMENT;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Timer : <<<<< Receive Response error: data is (null).\n");
    QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer response error, clientno=({}), data is null",
                     clientno);
    // The code is worked out once from the incoming status and the local error, then both notified
    // and returned, so callback and caller see the same value.
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Timer : <<<<< Receive Response error: decode msg data.\n");
    QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer response, clientno=({}), decode msg error", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  switch (type) {
    case 301:
      QUV_LOG_DEBUG("Timer: <<<<< Receive begin timer response.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive begin timer response, clientno=({})", clientno);
      handleBeginTimerRsp(clientno, nullptr, status);
      return 0;
    case 302:
      QUV_LOG_DEBUG("Timer: <<<<< Receive end timer response.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive end timer response, clientno=({})", clientno);
      handleEndTimerRsp(clientno, nullptr, status);
      return 0;
    default:
      QUV_LOG_ERR("Timer : UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Question", spdlog::level::err,
                       "Receive timer response, UNKNOWN reponse/notification subType=({}), clientno=({})", type,
                       clientno);
      // Both managers use protoType 28, so a question's reply can land here. The raw bytes are
      // passed on, not the wrapper decoded above, since the other manager takes the same arguments
      // as this method.
      return QuestionManager::GetInstance()->ReceiveMessageResp(clientno, data, length, status);
  }
}

// Unlike a reply, a notification has no serial to answer to: with no data, a bad wrapper or an
// unknown type it only returns an error. Once the type is known, a body that does not decode is
// also reported to that type's callback.
int32_t TimerManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t code) {
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Timer : <<<<< Receive notification error: data is (null).\n");
    QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer notification error, data is null");
    return ERR_BIZ_NO_DATA;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer notification error, decode msg data error");
    return ERR_BIZ_CODEC;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  switch (type) {
    case 301: {
      QUV_LOG_DEBUG("Timer: <<<<< Receive begin timer notification.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive begin timer notification");
      businesspb::TimerNotification ntf;
      if (!DecodeBody(wrapper, &ntf)) {
        QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive begin timer notification, decode message error");
        printfHex(data, static_cast<unsigned>(length));
        // The null makes the handler call back without text but with the codec error. Its own
        // result, ERR_BIZ_NO_DATA, is dropped in favour of the more exact code returned below.
        handleBeginTimerNtf(nullptr, ERR_BIZ_CODEC);
        return ERR_BIZ_CODEC;
      }
      return handleBeginTimerNtf(&ntf, code);
    }
    case 302: {
      QUV_LOG_DEBUG("Timer: <<<<< Receive end timer notification.\n");
      QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive end timer notification");
      businesspb::StopTimerNotification ntf;
      if (!DecodeBody(wrapper, &ntf)) {
        QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive end timer notification, decode message error");
        printfHex(data, static_cast<unsigned>(length));
        handleEndTimerNtf(nullptr, ERR_BIZ_CODEC);
        return ERR_BIZ_CODEC;
      }
      return handleEndTimerNtf(&ntf, code);
    }
    default:
      QUV_LOG_ERR("Timer : UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Timer", spdlog::level::err,
                       "Receive timer notification, UNKNOWN response/notification sub type=({})", type);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

// The body is never looked at: the callback gets a null text and must judge by the status.
int32_t TimerManager::handleBeginTimerRsp(int32_t clientno, const void*, int32_t status) {
  NotifyTimer(&TimerBusinessCallbacks::onBeginTimerRsp, clientno, nullptr, status);
  return 0;
}

int32_t TimerManager::handleEndTimerRsp(int32_t clientno, const void*, int32_t status) {
  NotifyTimer(&TimerBusinessCallbacks::onEndTimerRsp, clientno, nullptr, status);
  return 0;
}

// A null notification means the body did not decode; the callback still runs, with null text and
// the error code.
int32_t TimerManager::handleBeginTimerNtf(const businesspb::TimerNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyTimer(&TimerBusinessCallbacks::onBeginTimerNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonPtr root(cJSON_CreateObject());
  // The root takes over the object TimerToJson returns and frees it with itself. An unset timer
  // field reads as protobuf's default instance, so the reference is valid even then.
  cJSON_AddItemToObject(root.get(), "timer", TimerToJson(ntf->timer()));
  JsonText text = PrintJson(root.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Process begin timer notification, data=({})", text.get());
  // The callback gets a bare pointer into text, which is held only until this method returns.
  NotifyTimer(&TimerBusinessCallbacks::onBeginTimerNtf, text.get(), code);
  return 0;
}

// Here the uuid sits at the top level of the JSON, as in {"uuid":"..."}, whereas a begin nests its
// fields under "timer".
int32_t TimerManager::handleEndTimerNtf(const businesspb::StopTimerNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyTimer(&TimerBusinessCallbacks::onEndTimerNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonPtr root(cJSON_CreateObject());
  AddString(root.get(), "uuid", ntf->uuid());
  JsonText text = PrintJson(root.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Process end timer notification, data=({})", text.get());
  NotifyTimer(&TimerBusinessCallbacks::onEndTimerNtf, text.get(), code);
  return 0;
}

}  // namespace vantor
