#include "business/classManager.h"

#include <cinttypes>
#include <cstdio>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"

namespace vantor {

ClassManager* ClassManager::GetInstance() {
  static ClassManager instance;
  return &instance;
}

void ClassManager::GetRouter(std::string* router) const {
  const int64_t class_id = classId_.load();
  if (class_id == kUnsetId) {
    router->clear();
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(class_id));
  *router = text;
}

std::string ClassManager::SchoolId() const {
  std::lock_guard<std::mutex> guard(textLock_);
  return schoolId_;
}

std::string ClassManager::ClassCode() const {
  std::lock_guard<std::mutex> guard(textLock_);
  return classCode_;
}

int32_t ClassManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  if (clientno < 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response Bad serial number (%d).\n", clientno);
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive response bad clientno");
    return ERR_BIZ_BAD_SERIAL;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: data is (null).\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive response ({}) error, data is null", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: decode msg data.\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive response ({}) error, decode message error", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  QUV_LOG_ERR("Class : UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Class", spdlog::level::warn, "Receive reponse, UNKNOWN response, sub type=({})", type);
  return ERR_BIZ_UNKNOWN_TYPE;
}

int32_t ClassManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t /*code*/) {
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Class: <<<<< Handle notification error: data is (null).\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive class notification data is null");
    return ERR_BIZ_NO_DATA;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Class: <<<<< Receive notification error : decode msg data.\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive class error, decode message data error");
    printfHex(data, static_cast<unsigned>(length));
    return ERR_BIZ_CODEC;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  QUV_LOG_ERR("Class : UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Class", spdlog::level::warn, "Receive notification, UNKNOWN response, sub type=({})", type);
  return ERR_BIZ_UNKNOWN_TYPE;
}

}  // namespace vantor
