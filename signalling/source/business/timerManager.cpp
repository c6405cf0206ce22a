#include "business/timerManager.h"

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"
#include "business/questionManager.h"

namespace vantor {

TimerManager* TimerManager::GetInstance() {
  static TimerManager instance;
  return &instance;
}

int32_t TimerManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  QUV_LOG_DEBUG("Timer: <<<<< Receive timer response.\n");
  QUV_CATEGORY_LOG("Timer", spdlog::level::debug, "Receive timer response, clientno=({})", clientno);
  if (clientno < 0) {
    QUV_LOG_ERR("Timer : Bad parameter (serial number).\n");
    QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer response error, bad clientno=({})", clientno);
    return ERR_BIZ_BAD_ARGUMENT;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Timer : <<<<< Receive Response error: data is (null).\n");
    QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer response error, clientno=({}), data is null",
                     clientno);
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
  QUV_LOG_ERR("Timer : UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Question", spdlog::level::err,
                   "Receive timer response, UNKNOWN reponse/notification subType=({}), clientno=({})", type, clientno);
  return QuestionManager::GetInstance()->ReceiveMessageResp(clientno, data, length, status);
}

int32_t TimerManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t /*code*/) {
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
  QUV_LOG_ERR("Timer : UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Timer", spdlog::level::err, "Receive timer notification, UNKNOWN response/notification sub type=({})",
                   type);
  return ERR_BIZ_UNKNOWN_TYPE;
}

}  // namespace vantor
