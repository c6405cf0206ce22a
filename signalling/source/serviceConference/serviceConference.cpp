#include "serviceConference/serviceConference.h"

#include <cstring>

#include "Utility/common/TraceLog.h"

namespace vantor {

int QorserviceConference::AsynStartRecordP2P(uint32_t*, const char*, const char*, const char*, const char*,
                                             const char*, const char*, const char*, const char*, const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::AsynStopRecordP2P(uint32_t*, const char*, const char*) { return kConferenceNotSupported; }

int QorserviceConference::AsynRecordP2pSwitchMember(uint32_t*, const char*, const char*, const char*, const char*,
                                                    const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::AsynRecordP2pGetFileList(uint32_t*, const char*, const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::AsynRecordP2pDelete(uint32_t*, const char*, const char*, const char*, const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::ManageConferenceResp(uint32_t clientno, int reason, const char* json) {
  QUV_LOG_INFO("Conference: clientno=%u,reason=%d,json=%zu bytes", clientno, reason, json ? std::strlen(json) : 0);
  return 0;
}

int QorserviceConference::onAsynAgoraLiveResp(uint32_t clientno, int msgType, int reason, const char* json) {
  QUV_LOG_INFO("Conference: clientno=%u,msgType=%d,reason=%d,json=%zu bytes", clientno, msgType, reason,
               json ? std::strlen(json) : 0);
  return 0;
}

int QorserviceConference::ReceivedConferenceNotification(int var, const char* json) {
  QUV_LOG_INFO("Conference: var=%d,json=%zu bytes", var, json ? std::strlen(json) : 0);
  return 0;
}

}  // namespace vantor
