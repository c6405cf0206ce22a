#include "business/coursewareManager.h"

#include <chrono>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"

namespace vantor {

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

CoursewareManager* CoursewareManager::GetInstance() {
  static CoursewareManager instance;
  return &instance;
}

void CoursewareManager::SetSequence(uint32_t n) {
  sendSequence_.store(n);
  playSequence_.store(n);
}

uint32_t CoursewareManager::GetSequence() const { return playSequence_.load(); }

void CoursewareManager::SetServerTime(int64_t server_time_ms) { clockOffset_.store(server_time_ms - WallClockMs()); }

int64_t CoursewareManager::currentTimeMs() const { return WallClockMs() + clockOffset_.load(); }

int32_t CoursewareManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  if (clientno < 0) {
    QUV_LOG_ERR("Course ware : Bad parameter (serial number).\n");
    QUV_CATEGORY_LOG("Courseware", spdlog::level::err, "Receive course ware message response, bad clientno=({})",
                     clientno);
    return ERR_BIZ_BAD_SERIAL;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Course ware : <<<<< Receive Response error: data is (null).\n");
    QUV_CATEGORY_LOG("Courseware", spdlog::level::err,
                     "Receive course ware message response, clientno=({}), data is null", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Course ware : Decode msg data error.\n");
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  QUV_LOG_ERR("Course ware: UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Courseware", spdlog::level::err,
                   "Receive courseware response, UNKNOWN reponse/notification subType=({}), clientno=({})", type,
                   clientno);
  return ERR_BIZ_UNKNOWN_TYPE;
}

int32_t CoursewareManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t /*code*/) {
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) return ERR_BIZ_CODEC;
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  QUV_LOG_ERR("Course ware: UNKNOWN response/notification sub type %d.\n", type);
  QUV_CATEGORY_LOG("Courseware", spdlog::level::err,
                   "Receive courseware response, UNKNOWN reponse/notification subType=({})", type);
  return ERR_BIZ_UNKNOWN_TYPE;
}

}  // namespace vantor
