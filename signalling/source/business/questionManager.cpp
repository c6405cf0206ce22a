#include "business/questionManager.h"

#include <cstring>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "interactive/interactivemsg.pb.h"

namespace vantor {
namespace {

constexpr bool kCheckTimeOut = true;
constexpr const char* kBeginLabel = "Begin question request";

void LogIdentity(const char* label, int64_t user, int64_t cls, const std::string& school) {
  QUV_LOG_DEBUG("%s :           request userId : %lld\n", label, static_cast<long long>(user));
  QUV_LOG_DEBUG("%s :           request classId : %lld\n", label, static_cast<long long>(cls));
  QUV_LOG_DEBUG("%s :           request schoolId : %s\n", label, school.c_str());
}

bool Refused(int64_t user, int64_t cls, const std::string& school) {
  return user == kUnsetId || cls == kUnsetId || school.empty();
}

// {"<key>": converted} printed; the caller frees it.
template <typename Message, typename Convert>
JsonText OneKey(const char* key, const Message& m, Convert convert) {
  JsonPtr root(cJSON_CreateObject());
  cJSON_AddItemToObject(root.get(), key, convert(m));
  JsonText text = PrintJson(root.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  return text;
}

}  // namespace

QuestionManager* QuestionManager::GetInstance() {
  static QuestionManager instance;
  return &instance;
}

// --- requests ---

int32_t QuestionManager::SendBegin(int32_t* serial, const std::string& uuid,
                                   std::unique_ptr<businesspb::QuestionInfo> info, int64_t classId,
                                   const std::string& schoolId) {
  auto m = std::make_shared<businesspb::BeginQuestionReq>();
  QUV_LOG_DEBUG("Question: >>>>> send begin question request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  m->set_allocated_info(info.release());
  const int32_t ret = EncodeAndSendData(serial, 1, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Send begin question request, classId=({}), uuid=({}), clientno=({})",
                   classId, uuid, *serial);
  return ret;
}

int32_t QuestionManager::sendBeginQuestionReq(int32_t* serial, int32_t status, int64_t classId,
                                              const std::string& classCode, const std::string& schoolId,
                                              int32_t category, int64_t itemId, int32_t itemType,
                                              const std::string& itemName, const std::vector<std::string>& urls,
                                              const std::string& correctAnswer, int32_t questionCategory,
                                              char* uuidOut) {
  const int64_t user = UserId();
  LogIdentity(kBeginLabel, user, classId, schoolId);
  if (Refused(user, classId, schoolId) || uuidOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  const std::string uuid = createGuid();
  std::memcpy(uuidOut, uuid.c_str(), kQuestionUuidBytes);
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", kBeginLabel, uuid.c_str());
  const CloudDriverItemRecord item{static_cast<uint64_t>(itemId), itemType, itemName, urls};
  return SendBegin(serial, uuid,
                   MakeQuestionInfo(uuid, status, UserIdentity{user, classId, classCode, schoolId}, category, item,
                                    correctAnswer, questionCategory),
                   classId, schoolId);
}

int32_t QuestionManager::sendBeginQuestionReq(int32_t* serial, int32_t status, int64_t classId,
                                              const std::string& classCode, const std::string& schoolId,
                                              int32_t category, const std::string& contents,
                                              const std::string& correctAnswer, int32_t questionCategory,
                                              char* uuidOut) {
  const int64_t user = UserId();
  LogIdentity(kBeginLabel, user, classId, schoolId);
  if (Refused(user, classId, schoolId) || uuidOut == nullptr) {
    QUV_CATEGORY_LOG("Question", spdlog::level::err, "Begin question request error, bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  const std::string uuid = createGuid();
  std::memcpy(uuidOut, uuid.c_str(), kQuestionUuidBytes);
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", kBeginLabel, uuid.c_str());
  return SendBegin(serial, uuid,
                   MakeQuestionInfo(uuid, status, UserIdentity{user, classId, classCode, schoolId}, category,
                                    contents, correctAnswer, questionCategory),
                   classId, schoolId);
}

namespace {

template <typename Request>
int32_t SendUuid(QuestionManager* manager, int32_t* serial, const std::string& uuid, int32_t msgType,
                 const char* label, const char* send_line, const char* category_line) {
  if (uuid.empty()) return ERR_BIZ_BAD_ARGUMENT;
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", label, uuid.c_str());
  auto m = std::make_shared<Request>();
  QUV_LOG_DEBUG(send_line, uuid.c_str());
  m->set_uuid(uuid);
  const int32_t ret = manager->EncodeAndSendData(serial, msgType, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, fmt::runtime(category_line), uuid, *serial);
  return ret;
}

}  // namespace

int32_t QuestionManager::sendCollectQuestionReq(int32_t* serial, const std::string& uuid) {
  return SendUuid<businesspb::CollectQuestionReq>(this, serial, uuid, 2, "Collect question request",
                                                  "Question: >>>>> send collect question request : %s\n",
                                                  "Send collect question request, uuid=({}), clientno=({})");
}

int32_t QuestionManager::sendEndCollectQuestionReq(int32_t* serial, const std::string& uuid) {
  return SendUuid<businesspb::EndQuestionReq>(this, serial, uuid, 3, "End collect question request",
                                              "Question: >>>>> send end question request : %s\n",
                                              "Send end collect question request, uuid=({}), clientno=({})");
}

int32_t QuestionManager::sendQuestionStatusReq(int32_t* serial, const std::string& uuid) {
  return SendUuid<businesspb::QuestionStatusReq>(this, serial, uuid, 201, "Question status request",
                                                 "Question: >>>>> send question status request : %s\n",
                                                 "Send question status request, uuid=({}), clientno=({})");
}

int32_t QuestionManager::sendSubmitAnswerReq(int32_t* serial, const std::string& uuid, int64_t classId,
                                             const std::string& classCode, const std::string& schoolId,
                                             const std::string& answer) {
  const int64_t user = UserId();
  LogIdentity("Submit answer request", user, classId, schoolId);
  QUV_LOG_DEBUG("Question: >>>>> send submit answers request : %s\n", answer.c_str());
  if (Refused(user, classId, schoolId) || uuid.empty()) return ERR_BIZ_BAD_ARGUMENT;
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", "Submit answer request", uuid.c_str());
  auto item = MakeAnswerItem(uuid, UserIdentity{user, classId, classCode, schoolId}, answer);
  auto m = std::make_shared<businesspb::SubmitAnswerReq>();
  QUV_LOG_DEBUG("Question: >>>>> send submit answers request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  m->set_allocated_answer(item.release());
  const int32_t ret = EncodeAndSendData(serial, 101, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Send submit answer request, classId=({}), uuid=({}), clientno=({})",
                   classId, uuid, *serial);
  return ret;
}

// --- replies and notifications ---

int32_t QuestionManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  QUV_LOG_DEBUG("Question: <<<<< Receive question response.\n");
  QUV_CATEGORY_LOG("Question", spdlog::level::debug, "Receive question response, clientno=({})", clientno);
  if (clientno < 0) {
    QUV_LOG_ERR("Question : Bad parameter (serial number).\n");
    QUV_CATEGORY_LOG("Question", spdlog::level::err, "Receive question response error, bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Question : <<<<< Receive Response error: data is (null).\n");
    QUV_CATEGORY_LOG("Question", spdlog::level::err, "Receive question response error, data is null");
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Question : <<<<< Receive Response error: decode msg data.\n");
    QUV_CATEGORY_LOG("Question", spdlog::level::err,
                     "Receive question response error, decode message error, clientno=({})", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());

  // Replies 1 and 201 carry a body that is decoded on 200.
  auto body = [&](auto message, auto handle) -> int32_t {
    if (status != kBusinessStatusOk) return handle(static_cast<decltype(&message)>(nullptr), status);
    if (!DecodeBody(wrapper, &message)) {
      printfHex(data, static_cast<unsigned>(length));
      handle(static_cast<decltype(&message)>(nullptr), ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    return handle(&message, status);
  };
  switch (type) {
    case 1:
      QUV_LOG_DEBUG("Question: <<<<< Receive begin question response.\n");
      QUV_CATEGORY_LOG("Question", spdlog::level::debug, "Receive begin question response, clientno=({})", clientno);
      return body(businesspb::BeginQuestionResp(),
                  [&](auto* m, int32_t c) { return handleBeginQuestionRsp(clientno, m, c); });
    case 2:
      QUV_LOG_DEBUG("Question: <<<<< Receive collect question response.\n");
      QUV_CATEGORY_LOG("Question", spdlog::level::debug, "Receive collect question response, clientno=({})",
                       clientno);
      handleCollectQuestionRsp(clientno, nullptr, status);
      return 0;
    case 3:
      QUV_LOG_DEBUG("Question: <<<<< Receive end question response.\n");
      QUV_CATEGORY_LOG("Question", spdlog::level::debug, "Receive end question response, clientno=({})", clientno);
      handleEndQuestionRsp(clientno, nullptr, status);
      return 0;
    case 101:
      QUV_LOG_DEBUG("Question: <<<<< Receive submit answer response.\n");
      QUV_CATEGORY_LOG("Question", spdlog::level::debug, "Receive submit answer response, clientno=({})", clientno);
      handleSubmitAnswerRsp(clientno, nullptr, status);
      return 0;
    case 201:
      QUV_LOG_DEBUG("Question: <<<<< Receive question status response.\n");
      QUV_CATEGORY_LOG("Question", spdlog::level::debug, "Receive question status response, clientno=({})",
                       clientno);
      return body(businesspb::QuestionStatusResp(),
                  [&](auto* m, int32_t c) { return handleQuestionStatusRsp(clientno, m, c); });
    default:
      QUV_LOG_ERR("Interactive : UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Question", spdlog::level::err,
                       "Receive question response, UNKNOWN reponse/notification subType=({}), clientno=({})", type,
                       clientno);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

int32_t QuestionManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t code) {
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Question : Handle response error: data is (null).\n");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) return ERR_BIZ_CODEC;
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());

  auto run = [&](auto message, const char* receipt, const char* category, auto handle) -> int32_t {
    QUV_LOG_DEBUG("%s", receipt);
    QUV_CATEGORY_LOG("Question", spdlog::level::debug, fmt::runtime(category));
    if (!DecodeBody(wrapper, &message)) {
      handle(static_cast<decltype(&message)>(nullptr), ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    return handle(&message, code);
  };
  switch (type) {
    case 1:
      return run(businesspb::BeginQuestionNotification(), "Question: <<<<< Receive begin question notification.\n",
                 "Receive begin question notification", [&](auto* m, int32_t c) { return handleBeginQuestionNtf(m, c); });
    case 2:
      return run(businesspb::CollectQuestionNotification(), "Question: <<<<< Receive collect question notification.\n",
                 "Receive collect question notification",
                 [&](auto* m, int32_t c) { return handleCollectQuestionNtf(m, c); });
    case 3:
      return run(businesspb::EndQuestionNotification(), "Question: <<<<< Receive end question notification.\n",
                 "Receive end question notification", [&](auto* m, int32_t c) { return handleEndQuestionNtf(m, c); });
    case 101:
      return run(businesspb::SubmitAnswerNotification(), "Question: <<<<< Receive submit answer notification.\n",
                 "Receive submit answer notification", [&](auto* m, int32_t c) { return handleSubmitAnswerNtf(m, c); });
    default:
      QUV_LOG_ERR("Interactive : UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Question", spdlog::level::err,
                       "Receive question response, UNKNOWN reponse/notification subType=({})", type);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

int32_t QuestionManager::handleBeginQuestionRsp(int32_t serial, const businesspb::BeginQuestionResp* resp,
                                                int32_t code) {
  if (resp == nullptr) {
    NotifyQuestion(&QuestionBusinessCallbacks::onBeginQuestionRsp, serial, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonText text = OneKey("info", resp->info(), QuestionInfoToJson);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Process begin question response, clientno=({}), data=({})", serial,
                   text.get());
  NotifyQuestion(&QuestionBusinessCallbacks::onBeginQuestionRsp, serial, text.get(), code);
  return 0;
}

int32_t QuestionManager::handleCollectQuestionRsp(int32_t serial, const void*, int32_t code) {
  NotifyQuestion(&QuestionBusinessCallbacks::onCollectQuestionRsp, serial, nullptr, code);
  return 0;
}

int32_t QuestionManager::handleEndQuestionRsp(int32_t serial, const void*, int32_t code) {
  NotifyQuestion(&QuestionBusinessCallbacks::onEndQuestionRsp, serial, nullptr, code);
  return 0;
}

int32_t QuestionManager::handleSubmitAnswerRsp(int32_t serial, const void*, int32_t code) {
  NotifyQuestion(&QuestionBusinessCallbacks::onSubmitAnswerRsp, serial, nullptr, code);
  return 0;
}

int32_t QuestionManager::handleQuestionStatusRsp(int32_t serial, const businesspb::QuestionStatusResp* resp,
                                                 int32_t code) {
  if (resp == nullptr) {
    NotifyQuestion(&QuestionBusinessCallbacks::onQuestionStatusRsp, serial, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonText text = OneKey("status", resp->status(), QuestionStatusToJson);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Process question status response, clientno=({}), data=({})",
                   serial, text.get());
  NotifyQuestion(&QuestionBusinessCallbacks::onQuestionStatusRsp, serial, text.get(), code);
  return 0;
}

int32_t QuestionManager::handleBeginQuestionNtf(const businesspb::BeginQuestionNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyQuestion(&QuestionBusinessCallbacks::onBeginQuestionNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonText text = OneKey("info", ntf->info(), QuestionInfoToJson);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Process begin question notification, data=({})", text.get());
  NotifyQuestion(&QuestionBusinessCallbacks::onBeginQuestionNtf, text.get(), code);
  return 0;
}

int32_t QuestionManager::handleCollectQuestionNtf(const businesspb::CollectQuestionNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyQuestion(&QuestionBusinessCallbacks::onCollectQuestionNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonText text = OneKey("status", ntf->status(), QuestionStatusToJson);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Process collect question notification, data=({})", text.get());
  NotifyQuestion(&QuestionBusinessCallbacks::onCollectQuestionNtf, text.get(), code);
  return 0;
}

int32_t QuestionManager::handleEndQuestionNtf(const businesspb::EndQuestionNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyQuestion(&QuestionBusinessCallbacks::onEndQuestionNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonText text = OneKey("status", ntf->status(), QuestionStatusToJson);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Process end question notification, data=({})", text.get());
  NotifyQuestion(&QuestionBusinessCallbacks::onEndQuestionNtf, text.get(), code);
  return 0;
}

int32_t QuestionManager::handleSubmitAnswerNtf(const businesspb::SubmitAnswerNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    NotifyQuestion(&QuestionBusinessCallbacks::onSubmitAnswerNtf, nullptr, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonText text = OneKey("answer", ntf->answer(), AnswerItemToJson);
  QUV_CATEGORY_LOG("Question", spdlog::level::info, "Process submit answer notification, data=({})", text.get());
  NotifyQuestion(&QuestionBusinessCallbacks::onSubmitAnswerNtf, ntf->answer().questionuuid().c_str(), text.get(),
                 code);
  return 0;
}

}  // namespace vantor
