#include "business/questionManager.h"

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"

namespace vantor {

QuestionManager* QuestionManager::GetInstance() {
  static QuestionManager instance;
  return &instance;
}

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
    QUV_CATEGORY_LOG("Question", spdlog::level::err, "Receive question response error, decode message error, clientno=({})",
                     clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  QUV_LOG_ERR("Interactive : UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Question", spdlog::level::err,
                   "Receive question response, UNKNOWN reponse/notification subType=({}), clientno=({})", type,
                   clientno);
  return ERR_BIZ_UNKNOWN_TYPE;
}

int32_t QuestionManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t /*code*/) {
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Question : Handle response error: data is (null).\n");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) return ERR_BIZ_CODEC;
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  QUV_LOG_ERR("Interactive : UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Question", spdlog::level::err, "Receive question response, UNKNOWN reponse/notification subType=({})",
                   type);
  return ERR_BIZ_UNKNOWN_TYPE;
}

}  // namespace vantor
