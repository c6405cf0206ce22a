#include "business/interactiveManager.h"

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"
#include "business/questionManager.h"

namespace vantor {

InteractiveManager* InteractiveManager::GetInstance() {
  static InteractiveManager instance;
  return &instance;
}

int32_t InteractiveManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  QUV_LOG_DEBUG("Interactive: <<<<< Receive interactive response.\n");
  QUV_CATEGORY_LOG("Business", spdlog::level::debug, "Receive business interactive common response, clientno=({})",
                   clientno);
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
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  return QuestionManager::GetInstance()->ReceiveMessageResp(clientno, data, length, status);
}

int32_t InteractiveManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t code) {
  QUV_CATEGORY_LOG("Business", spdlog::level::info, "Receive business interactive common notification");
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Interactive : Handle response error: data is (null).\n");
    QUV_CATEGORY_LOG("Business", spdlog::level::err, "Business common notification data is null");
    return ERR_BIZ_NO_DATA;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) return ERR_BIZ_CODEC;
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  return QuestionManager::GetInstance()->ReceiveMessageNtf(data, length, code);
}

}  // namespace vantor
