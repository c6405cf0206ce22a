// The class manager's notifications (protoType 25).
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/classManager.h"
#include "business/common/BusinessCallbacks.h"

namespace vantor {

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
