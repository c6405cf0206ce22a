#include "business/SignInManager.h"

#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"

namespace vantor {

SignInManager* SignInManager::GetInstance() {
  static SignInManager instance;
  return &instance;
}

int32_t SignInManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  QUV_LOG_ERR("Signin : <<<<< Receive Response error: decode msg data. serialnum=%d errorCode:%d\n", clientno, status);
  if (clientno < 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response Bad serial number (%d).\n", clientno);
    return ERR_BIZ_BAD_SERIAL;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: data is (null).\n");
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: decode msg data.\n");
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return 0;
  QUV_LOG_ERR("Class : UNKNOWN response/notification sub type %d.\n", static_cast<int>(wrapper.msgtype()));
  return ERR_BIZ_UNKNOWN_TYPE;
}

int32_t SignInManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t /*code*/) {
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Signin: <<<<< Handle notification error: data is (null).\n");
    return ERR_BIZ_NO_DATA;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Signin: <<<<< Receive notification error : decode msg data.\n");
    printfHex(data, static_cast<unsigned>(length));
    return ERR_BIZ_CODEC;
  }
  if (!wrapper.has_msgtype()) return 0;
  QUV_LOG_ERR("Signin : UNKNOWN response/notification sub type %d.\n", static_cast<int>(wrapper.msgtype()));
  return ERR_BIZ_UNKNOWN_TYPE;
}

}  // namespace vantor
